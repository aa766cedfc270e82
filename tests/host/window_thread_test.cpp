// The window on a thread of its own: a display that is held (an X server
// grabbed by a screenshot tool) holds neither the console's frames nor its
// DMX; once the display is back the window shows the latest picture, not the
// ones the console handed over in between. The display here is a stand-in
// whose present the test can hold; tools/measure-display-hold.sh measures the
// same on the program in a window under a held X server.
#include "host/window/window_thread.h"

#include <poll.h>
#include <pthread.h>
#include <sched.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "host/dmx_output.h"
#include "platform/machine.h"
#include "rig/rig.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr host::Size kLayout{64, 48};
constexpr host::Rect kLevelCell{0, 0, 8, 8};  // where the console draws the fade's level
// The stand-in display answers its open at once (unless the test holds it).
constexpr auto kOpenWait = 10s;

uint32_t colour_of(uint8_t level) { return 0xFF000000u | level; }

// A display whose present the test can hold, as an X server held by a
// grab holds whoever draws.
struct HeldDisplay {
    struct Present {
        Clock::time_point at;
        Clock::time_point returned;
        uint8_t level;
        bool whole;
        size_t parts;
        int core;  // where the window thread presented it
    };

    std::mutex mutex;
    std::condition_variable released_cv;
    bool hold_next = false;  // the next present blocks until released
    bool held = false;       // a present is blocked now
    std::vector<Present> presents;
    std::deque<host::WindowEvent> waiting_events;
    bool expose_next = false;
    bool open_succeeds = true;
    bool hold_open = false;  // the open blocks until released, as on a display gone during it
    bool closed = false;
    std::atomic<bool> gone{false};  // the display's server went away
    // How long the window thread takes to end once it meets the loss (its
    // stack unwinding through the display library).
    std::chrono::milliseconds unwinding{0};

    host::WindowDisplay functions() {
        return host::WindowDisplay{
            .open = [this](host::Size) -> std::optional<std::chrono::milliseconds> {
                std::unique_lock lock(mutex);
                released_cv.wait(lock, [this] { return !hold_open; });
                if (!open_succeeds) return std::nullopt;
                return 16ms;
            },
            .present =
                [this](const host::Canvas& picture, std::span<const host::Rect> parts, bool whole) {
                    const auto at = Clock::now();
                    const auto level = static_cast<uint8_t>(picture.at(0, 0) & 0xFF);
                    std::unique_lock lock(mutex);
                    if (hold_next) {
                        hold_next = false;
                        held = true;
                        released_cv.wait(lock, [this] { return !held; });
                    }
                    presents.push_back({at, Clock::now(), level, whole, parts.size(), sched_getcpu()});
                },
            .take_events =
                [this](host::WindowEventQueue& queue) {
                    if (gone.load()) std::this_thread::sleep_for(unwinding);
                    std::lock_guard lock(mutex);
                    while (!waiting_events.empty() && queue.push(waiting_events.front())) waiting_events.pop_front();
                    return std::exchange(expose_next, false);
                },
            .hide_host_pointer = [](bool) {},
            .connection_fd = [] { return -1; },  // the thread looks each frame period
            .close =
                [this] {
                    std::lock_guard lock(mutex);
                    closed = true;
                },
            .lost = [this] { return gone.load(); },
        };
    }

    void hold() {
        std::lock_guard lock(mutex);
        hold_next = true;
    }
    void release() {
        {
            std::lock_guard lock(mutex);
            held = false;
            hold_open = false;
        }
        released_cv.notify_all();
    }
    bool is_held() {
        std::lock_guard lock(mutex);
        return held;
    }
    std::vector<Present> taken() {
        std::lock_guard lock(mutex);
        return presents;
    }
    bool wait_for(const std::function<bool(const std::vector<Present>&)>& seen, std::chrono::milliseconds limit) {
        const auto end = Clock::now() + limit;
        while (Clock::now() < end) {
            if (seen(taken())) return true;
            std::this_thread::sleep_for(2ms);
        }
        return false;
    }
    void add_events(const std::vector<host::WindowEvent>& events) {
        std::lock_guard lock(mutex);
        waiting_events.insert(waiting_events.end(), events.begin(), events.end());
    }
};

// A DMX frame as the console's thread handed it over and the sender sent it.
struct Frame {
    Clock::time_point at;
    uint8_t level;
};

class WindowThread : public ::testing::Test {
protected:
    void SetUp() override {
        platform::install_machine(machine.get());
        machine->cards.fit(0);
        output.hand_over(*machine);
    }
    void TearDown() override { platform::install_machine(nullptr); }

    // The console's level into card 0's output, as the show's work writes it.
    void set_level(uint8_t level) {
        const uint16_t pointer = machine->cards.peek_word(0, 0x400);
        machine->cards.poke_byte(0, pointer - platform::kCardAddressBase, level);
    }

    rig::KeptMachine machine = rig::make_kept_machine();
    std::vector<Frame> sent;
    host::DmxExchange exchange;
    host::DmxOutput output{exchange};
    host::DmxSender sender{exchange, [this](uint16_t universe, std::span<const uint8_t> levels) {
                               if (universe == 1) sent.push_back({Clock::now(), levels[0]});
                           }};
    HeldDisplay display;
};

// The console's thread runs a 2 s fade from 0 to 255 in real time, a DMX
// frame at a time: the level from the time gone by, the frame handed to the
// sender, the level drawn on the window's picture and handed over. The
// display is held from 0.5 s into the fade until 1 s after its present
// blocked (let go by a thread of the test's, as the grab of another program).
TEST_F(WindowThread, AHeldDisplayHoldsNoFrameAndShowsTheLatestPictureOnceBack) {
    host::WindowThread window(kLayout, display.functions());
    ASSERT_EQ(window.start(kOpenWait), host::WindowOpen::open);
    constexpr auto kFade = 2000ms;
    constexpr auto kFramePeriod = std::chrono::milliseconds(platform::kDmxFramePeriodMs);
    std::atomic<bool> fade_over{false};
    std::atomic<int64_t> released_at_ns{0};
    std::thread releaser([&] {
        while (!display.is_held() && !fade_over.load()) std::this_thread::sleep_for(1ms);
        if (!display.is_held()) return;
        std::this_thread::sleep_for(1s);
        released_at_ns.store((Clock::now() - Clock::time_point{}).count());
        display.release();
    });
    struct Handed {
        Clock::time_point at;
        uint8_t level;
    };
    std::vector<Handed> handed;
    handed.reserve(200);
    const auto start = Clock::now();
    Clock::duration longest_hand_over{};
    bool hold_asked = false;
    uint64_t ms = 0;
    for (auto frame_at = start;; frame_at += kFramePeriod) {
        std::this_thread::sleep_until(frame_at);
        const auto elapsed = Clock::now() - start;
        const auto level = static_cast<uint8_t>(std::min<int64_t>(255, 255 * elapsed / kFade));
        set_level(level);
        ms += platform::kDmxFramePeriodMs;
        machine->advance_ms(platform::kDmxFramePeriodMs);
        output.hand_over(*machine);
        sender.tick(ms);
        window.canvas().fill(kLevelCell, colour_of(level));
        const auto before = Clock::now();
        window.hand_over({&kLevelCell, 1});
        window.hand_over_waiting();
        longest_hand_over = std::max(longest_hand_over, Clock::now() - before);
        handed.push_back({before, level});
        if (!hold_asked && elapsed >= 500ms) {
            display.hold();
            hold_asked = true;
        }
        if (level == 255) break;
    }
    fade_over.store(true);
    releaser.join();
    ASSERT_NE(released_at_ns.load(), 0) << "the display's present never blocked";
    const Clock::time_point released_at = Clock::time_point{} + Clock::duration(released_at_ns.load());
    const auto fade_took = sent.back().at - start;

    // The console's thread went on: every frame stepped, the fade took its
    // time. (The bounds leave room for a loaded machine; a console held
    // with the display would stand still for the whole second.)
    EXPECT_LT(longest_hand_over, 500ms);
    EXPECT_LT(fade_took, kFade + 700ms);
    ASSERT_GE(sent.size(), 60u);
    int largest_step = 0;
    Clock::duration largest_gap{};
    for (size_t i = 1; i < sent.size(); ++i) {
        largest_step = std::max(largest_step, sent[i].level - sent[i - 1].level);
        largest_gap = std::max(largest_gap, sent[i].at - sent[i - 1].at);
    }
    EXPECT_LT(largest_step, 100) << "a level held for the display would jump ahead";
    EXPECT_LT(largest_gap, 700ms);

    // Once back, the window shows the fade's end.
    ASSERT_TRUE(display.wait_for([](const auto& p) { return !p.empty() && p.back().level == 255; }, 2000ms));
    const std::vector<HeldDisplay::Present> presents = display.taken();
    // One present was held for the second; the next shows the picture of
    // the release (or later), not one of the pictures handed over meanwhile.
    const auto held = std::find_if(presents.begin(), presents.end(),
                                   [&](const auto& p) { return p.returned - p.at >= 900ms; });
    ASSERT_NE(held, presents.end());
    uint8_t level_at_release = 0;
    for (const Handed& h : handed) {
        if (h.at < released_at) level_at_release = h.level;
    }
    EXPECT_LE(held->level + 20, level_at_release);
    ASSERT_NE(held + 1, presents.end());
    EXPECT_GE((held + 1)->level, level_at_release);
    EXPECT_GT(window.pictures_handed_over(), presents.size() + 30);
}

TEST_F(WindowThread, EventsWakeTheConsoleAndComeInTheirOrder) {
    host::WindowThread window(kLayout, display.functions());
    ASSERT_EQ(window.start(kOpenWait), host::WindowOpen::open);
    // More than the queue holds: the rest waits with the display.
    const size_t count = host::WindowEventQueue::kCapacity * 2 + 10;
    std::vector<host::WindowEvent> events(count);
    for (size_t i = 0; i < count; ++i) {
        events[i].kind = host::WindowEvent::Kind::key_down;
        events[i].key = static_cast<int32_t>(i);
    }
    display.add_events(events);
    std::vector<int32_t> keys;
    const auto end = Clock::now() + 20s;
    while (keys.size() < count && Clock::now() < end) {
        pollfd ready{window.events_fd(), POLLIN, 0};
        ASSERT_EQ(::poll(&ready, 1, 1000), 1) << "no wake with " << keys.size() << " events taken";
        window.take_events([&](const host::WindowEvent& event) { keys.push_back(event.key); });
    }
    ASSERT_EQ(keys.size(), count);
    for (size_t i = 0; i < count; ++i) ASSERT_EQ(keys[i], static_cast<int32_t>(i));
    pollfd ready{window.events_fd(), POLLIN, 0};
    EXPECT_EQ(::poll(&ready, 1, 50), 0);  // all taken: nothing wakes the console
}

TEST_F(WindowThread, AnExposedWindowShowsTheWholePictureWithoutTheConsole) {
    host::WindowThread window(kLayout, display.functions());
    ASSERT_EQ(window.start(kOpenWait), host::WindowOpen::open);
    window.canvas().fill(kLevelCell, colour_of(77));
    window.hand_over({&kLevelCell, 1});
    ASSERT_TRUE(display.wait_for([](const auto& p) { return !p.empty(); }, 2000ms));
    {
        std::lock_guard lock(display.mutex);
        display.expose_next = true;
    }
    ASSERT_TRUE(display.wait_for([](const auto& p) { return p.size() >= 2; }, 2000ms));
    const std::vector<HeldDisplay::Present> presents = display.taken();
    EXPECT_TRUE(presents.front().whole);  // the first picture: everything
    EXPECT_TRUE(presents[1].whole);
    EXPECT_EQ(presents[1].level, 77);
    EXPECT_EQ(window.pictures_handed_over(), 1u);
}

// The picture of a pass is presented on the core of the console's thread (no
// other core woken for it), and the window thread follows that thread to
// another core.
TEST_F(WindowThread, ThePictureIsPresentedOnTheCoreOfTheConsolesThread) {
    cpu_set_t allowed;
    ASSERT_EQ(pthread_getaffinity_np(pthread_self(), sizeof allowed, &allowed), 0);
    std::vector<int> cores;
    for (int core = 0; core < CPU_SETSIZE; ++core) {
        if (CPU_ISSET(core, &allowed)) cores.push_back(core);
    }
    if (cores.size() < 2) GTEST_SKIP() << "one core only";
    // The test's thread gets its cores back however the test ends.
    struct Restore {
        cpu_set_t cores;
        ~Restore() { pthread_setaffinity_np(pthread_self(), sizeof cores, &cores); }
    } restore{allowed};
    const auto run_on = [](int core) {
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(core, &one);
        return pthread_setaffinity_np(pthread_self(), sizeof one, &one) == 0;
    };

    host::WindowThread window(kLayout, display.functions());
    ASSERT_EQ(window.start(kOpenWait), host::WindowOpen::open);
    const int first = cores.front();
    const int second = cores.back();
    for (const int core : {first, second, first}) {
        ASSERT_TRUE(run_on(core));
        const size_t before = display.taken().size();
        window.canvas().fill(kLevelCell, colour_of(static_cast<uint8_t>(core)));
        window.hand_over({&kLevelCell, 1});
        ASSERT_TRUE(display.wait_for([before](const auto& p) { return p.size() > before; }, 2000ms));
        EXPECT_EQ(display.taken().back().core, core);
    }
}

// Until the window thread has gone back to sleep twice (a whole pass of its
// loop after whatever it was doing), with what it presented by then.
size_t presents_once_idle(host::WindowThread& window, HeldDisplay& display) {
    const uint64_t idle = window.idle_waits();
    const auto limit = Clock::now() + 20s;
    while (window.idle_waits() < idle + 2 && Clock::now() < limit) std::this_thread::sleep_for(1ms);
    EXPECT_GE(window.idle_waits(), idle + 2) << "the window thread never went back to sleep";
    return display.taken().size();
}

TEST_F(WindowThread, NothingIsPresentedBeforeTheFirstPictureNorWhenNothingChanged) {
    host::WindowThread window(kLayout, display.functions());
    ASSERT_EQ(window.start(kOpenWait), host::WindowOpen::open);
    EXPECT_EQ(presents_once_idle(window, display), 0u);
    window.canvas().fill(kLevelCell, colour_of(5));
    window.hand_over({&kLevelCell, 1});
    ASSERT_TRUE(display.wait_for([](const auto& p) { return p.size() == 1; }, 2000ms));
    EXPECT_EQ(presents_once_idle(window, display), 1u);
    window.hand_over({});  // nothing drawn
    EXPECT_EQ(presents_once_idle(window, display), 1u);
}

// A stop asked while the display holds the window thread returns at its
// limit, the display still held, and a later one ends the thread once the
// display lets it go.
TEST_F(WindowThread, AStopWaitsForAHeldDisplayOnlyAsLongAsItsLimit) {
    host::WindowThread window(kLayout, display.functions());
    ASSERT_EQ(window.start(kOpenWait), host::WindowOpen::open);
    display.hold();
    window.canvas().fill(kLevelCell, colour_of(1));
    window.hand_over({&kLevelCell, 1});
    ASSERT_TRUE([&] {
        for (int i = 0; i < 10000 && !display.is_held(); ++i) std::this_thread::sleep_for(2ms);
        return display.is_held();
    }());
    std::future<bool> stopped = std::async(std::launch::async, [&] { return window.stop(100ms); });
    const bool returned = stopped.wait_for(10s) == std::future_status::ready;
    if (!returned) display.release();  // else the stop would hold the test for good
    ASSERT_TRUE(returned) << "the stop waited for the display beyond its limit";
    EXPECT_FALSE(stopped.get());
    EXPECT_TRUE(display.is_held());
    display.release();
    EXPECT_TRUE(window.stop(20000ms));
    std::lock_guard lock(display.mutex);
    EXPECT_TRUE(display.closed);
}

// A display that does not answer the open (held by another client) holds the
// start only as long as its limit; the window is there once the open answers,
// or ends without one when the open fails.
TEST_F(WindowThread, AStartWaitsForTheOpenOnlyAsLongAsItsLimit) {
    for (const bool succeeds : {true, false}) {
        SCOPED_TRACE(succeeds ? "the open succeeds" : "the open fails");
        HeldDisplay held;
        held.hold_open = true;
        held.open_succeeds = succeeds;
        host::WindowThread window(kLayout, held.functions());
        std::future<host::WindowOpen> started = std::async(std::launch::async, [&] { return window.start(50ms); });
        const bool returned = started.wait_for(10s) == std::future_status::ready;
        if (!returned) held.release();  // else the start would hold the test for good
        ASSERT_TRUE(returned) << "the start waited for the open beyond its limit";
        EXPECT_EQ(started.get(), host::WindowOpen::waiting);
        EXPECT_EQ(window.opened(), host::WindowOpen::waiting);
        window.canvas().fill(kLevelCell, colour_of(9));
        window.hand_over({&kLevelCell, 1});  // handed over before the window is there
        held.release();
        host::WindowOpen answer = host::WindowOpen::waiting;
        for (const auto limit = Clock::now() + 20s; answer == host::WindowOpen::waiting && Clock::now() < limit;) {
            answer = window.opened();
            std::this_thread::sleep_for(1ms);
        }
        if (succeeds) {
            ASSERT_EQ(answer, host::WindowOpen::open);
            EXPECT_EQ(window.frame_period(), 16ms);
            ASSERT_TRUE(held.wait_for([](const auto& p) { return !p.empty(); }, 20000ms));
            EXPECT_EQ(held.taken().front().level, 9);
            EXPECT_TRUE(window.stop(20000ms));
        } else {
            EXPECT_EQ(answer, host::WindowOpen::none);
            EXPECT_EQ(window.opened(), host::WindowOpen::none);
            EXPECT_TRUE(held.taken().empty());
        }
        std::lock_guard lock(held.mutex);
        EXPECT_TRUE(held.closed);
    }
}

TEST_F(WindowThread, NoDisplayNoWindow) {
    display.open_succeeds = false;
    host::WindowThread window(kLayout, display.functions());
    EXPECT_EQ(window.start(kOpenWait), host::WindowOpen::none);
    std::lock_guard lock(display.mutex);
    EXPECT_TRUE(display.closed);  // what the open left is closed
}

// The display's server goes away: the thread touches the display no more
// (no present, no close: every call would fail) and ends, and the console's
// wait wakes to see it.
TEST_F(WindowThread, ALostDisplayEndsTheThreadWithoutClosingItAndWakesTheConsole) {
    host::WindowThread window(kLayout, display.functions());
    ASSERT_EQ(window.start(kOpenWait), host::WindowOpen::open);
    window.canvas().fill(kLevelCell, colour_of(1));
    window.hand_over({&kLevelCell, 1});
    ASSERT_TRUE(display.wait_for([](const auto& p) { return p.size() == 1; }, 2000ms));
    EXPECT_FALSE(window.display_lost());
    window.take_events([](const host::WindowEvent&) {});  // the wake of the events so far taken

    display.gone = true;
    pollfd ready{window.events_fd(), POLLIN, 0};
    EXPECT_EQ(::poll(&ready, 1, 5000), 1) << "the console was not woken";
    EXPECT_TRUE(window.display_lost());
    EXPECT_TRUE(window.stop(5000ms));  // it ended by itself
    window.canvas().fill(kLevelCell, colour_of(2));
    window.hand_over({&kLevelCell, 1});
    EXPECT_EQ(display.taken().size(), 1u);
    std::lock_guard lock(display.mutex);
    EXPECT_FALSE(display.closed);
}

// The console sees the loss while the window thread is still on its way
// out of the display library: a stop with no time of its own waits for that
// a moment, so the thread is joined, not left running to the process's end.
TEST_F(WindowThread, AStopJoinsTheThreadOfALostDisplayOnItsWayOut) {
    display.unwinding = 50ms;
    host::WindowThread window(kLayout, display.functions());
    ASSERT_EQ(window.start(kOpenWait), host::WindowOpen::open);
    display.gone = true;
    ASSERT_TRUE(window.display_lost());
    const auto asked = Clock::now();
    EXPECT_TRUE(window.stop(0ms));
    EXPECT_LT(Clock::now() - asked, 5s);
    std::lock_guard lock(display.mutex);
    EXPECT_FALSE(display.closed);
}

// Lost while it opens, the display may never answer the open: the start
// does not wait for it, and the thread ends once the open returns.
TEST_F(WindowThread, AStartDoesNotWaitForAnOpenOnALostDisplay) {
    display.hold_open = true;
    display.open_succeeds = false;
    host::WindowThread window(kLayout, display.functions());
    std::thread losing([this] {
        std::this_thread::sleep_for(100ms);
        display.gone = true;
    });
    EXPECT_EQ(window.start(kOpenWait), host::WindowOpen::none);
    losing.join();
    EXPECT_FALSE(window.stop(0ms));  // still in the open
    display.release();
    EXPECT_TRUE(window.stop(5000ms));
    std::lock_guard lock(display.mutex);
    EXPECT_FALSE(display.closed);
}

}  // namespace
