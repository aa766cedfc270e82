// When the card universes leave the console: all at once when output
// starts, at the DMX frame rate while levels change, once a second while
// they stay; from whole frames the console hands over, on the sender's own
// clock, so a console that is late does not thin the stream.
#include "host/dmx_output.h"

#include <pthread.h>
#include <sched.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/machine.h"
#include "rig/rig.h"

namespace {

struct Sent {
    uint64_t at_ms;
    uint16_t universe;
    uint8_t first_level;
};

class DmxOutput : public ::testing::Test {
protected:
    void SetUp() override {
        platform::install_machine(machine.get());
        machine->cards.fit(0);
        machine->cards.fit(2);
        output.hand_over(*machine);  // as the host opens the output
    }
    void TearDown() override { platform::install_machine(nullptr); }

    // The sender ticks once a frame period; here its clock is the machine's
    // and the time the console stood still.
    uint64_t sender_ms() const { return machine->clock.now_ms + stalled_ms; }
    void tick_if_due() {
        if (sender_ms() % platform::kDmxFramePeriodMs == 0) sender.tick(sender_ms());
    }
    // The host's pump every millisecond for a while.
    void run_ms(uint32_t ms) {
        for (uint32_t i = 0; i < ms; ++i) {
            machine->advance_ms(1);
            output.hand_over(*machine);
            tick_if_due();
        }
    }
    // The console busy elsewhere (drawing, a file): its clock stands and it
    // hands nothing over, while the sender's clock goes on.
    void stall_ms(uint32_t ms) {
        for (uint32_t i = 0; i < ms; ++i) {
            ++stalled_ms;
            tick_if_due();
        }
    }
    // Writes a level into the output buffer of card 0, half 1, channel 1.
    void set_level(uint8_t level) {
        const uint16_t pointer = machine->cards.peek_word(0, 0x400);
        machine->cards.poke_byte(0, pointer - platform::kCardAddressBase, level);
    }
    std::vector<uint64_t> times_of(uint16_t universe) const {
        std::vector<uint64_t> times;
        for (const Sent& s : sent) {
            if (s.universe == universe) times.push_back(s.at_ms);
        }
        return times;
    }

    rig::KeptMachine machine = rig::make_kept_machine();
    uint64_t stalled_ms = 0;
    std::vector<Sent> sent;
    host::DmxExchange exchange;
    host::DmxOutput output{exchange};
    host::DmxSender sender{exchange, [this](uint16_t universe, std::span<const uint8_t> levels) {
                               sent.push_back(Sent{sender_ms(), universe, levels[0]});
                           }};
};

TEST_F(DmxOutput, EveryUniverseGoesOutAtTheFirstTickThoughItsLevelsAreZero) {
    sender.tick(0);
    ASSERT_EQ(sent.size(), 4u);
    for (size_t i = 0; i < sent.size(); ++i) {
        EXPECT_EQ(sent[i].at_ms, 0u);
        EXPECT_EQ(sent[i].universe, (std::vector<uint16_t>{1, 2, 5, 6})[i]);
        EXPECT_EQ(sent[i].first_level, 0);
    }
    host::DmxExchange empty;
    host::DmxSender before_any_picture{empty, [&](uint16_t, std::span<const uint8_t>) { ADD_FAILURE(); }};
    before_any_picture.tick(0);  // nothing handed over yet: nothing to send
}

TEST_F(DmxOutput, SteadyUniversesGoOutOnceASecond) {
    sender.tick(0);
    run_ms(3500);
    for (const uint16_t universe : {1, 2, 5, 6}) {
        const std::vector<uint64_t> times = times_of(universe);
        ASSERT_EQ(times.size(), 4u) << universe;
        for (size_t i = 1; i < times.size(); ++i) {
            EXPECT_GE(times[i] - times[i - 1], host::kDmxRefresh_ms) << universe;
            EXPECT_LT(times[i] - times[i - 1], host::kDmxRefresh_ms + platform::kDmxFramePeriodMs) << universe;
        }
    }
    EXPECT_TRUE(times_of(3).empty());  // no card at CC00h
}

// A slow fade changes a universe every few frames only: between its changes
// and for three frames after the last, the universe still goes out with
// every frame; then once a second.
TEST_F(DmxOutput, ChangingLevelsGoOutWithEveryFrameAndThreeFramesAfter) {
    run_ms(1100);
    sent.clear();
    for (int frame = 1; frame <= 20; ++frame) {
        if (frame % 3 != 0) set_level(static_cast<uint8_t>(frame));
        run_ms(platform::kDmxFramePeriodMs);
    }
    run_ms(10 * platform::kDmxFramePeriodMs);
    const std::vector<uint64_t> times = times_of(1);
    ASSERT_EQ(times.size(), 20u + host::kDmxStillFrames);
    for (size_t i = 1; i < times.size(); ++i) EXPECT_EQ(times[i] - times[i - 1], platform::kDmxFramePeriodMs);
    EXPECT_EQ(sent.back().first_level, 20);
    EXPECT_TRUE(times_of(2).empty());  // the other half stayed as it was
}

// The console stops handing over (a slow draw, a file save): a universe in
// motion goes on at the frame rate with its last whole frame, a steady one
// keeps its once a second; once the console is back and its frames stay the
// same, the repeats stop.
TEST_F(DmxOutput, AConsoleThatIsLateThinsNoMovingStream) {
    run_ms(1100);
    for (int frame = 1; frame <= 5; ++frame) {
        set_level(static_cast<uint8_t>(frame));
        run_ms(platform::kDmxFramePeriodMs);
    }
    sent.clear();
    stall_ms(10 * platform::kDmxFramePeriodMs);
    std::vector<uint64_t> times = times_of(1);
    ASSERT_EQ(times.size(), 10u);
    for (size_t i = 1; i < times.size(); ++i) EXPECT_EQ(times[i] - times[i - 1], platform::kDmxFramePeriodMs);
    EXPECT_TRUE(std::all_of(sent.begin(), sent.end(), [](const Sent& s) { return s.universe != 1 || s.first_level == 5; }));
    EXPECT_TRUE(times_of(2).empty()) << "a steady universe is not repeated";

    sent.clear();
    run_ms(20 * platform::kDmxFramePeriodMs);  // back, with the same levels
    EXPECT_EQ(times_of(1).size(), static_cast<size_t>(host::kDmxStillFrames))
        << "its still frames, then only the refresh";
}

// The picture is one hand-over: a sender on its own thread, taking pictures
// while the console hands over new ones as fast as it can, only ever sends a
// universe whose 512 levels come from one picture.
TEST(DmxSendingThread, SendsOnlyWholeFramesWhileTheConsoleHandsOverNewOnes) {
    host::DmxExchange exchange;
    std::atomic<int> sends{0};
    std::atomic<int> torn{0};
    host::DmxSender sender{exchange, [&](uint16_t, std::span<const uint8_t> levels) {
                               if (!std::all_of(levels.begin(), levels.end(), [&](uint8_t b) { return b == levels[0]; })) ++torn;
                               ++sends;
                           }};
    auto picture = std::make_unique<host::DmxPicture>();
    picture->fitted.fill(true);
    host::DmxSendingThread thread{sender, std::chrono::microseconds(200)};
    for (int k = 0; k < 2'000'000 && sends.load() < 400; ++k) {
        for (host::DmxLevels& levels : picture->levels) levels.fill(static_cast<uint8_t>(k));
        ++picture->card_frames[0];
        exchange.publish(*picture);
    }
    thread.stop();
    EXPECT_GE(sends.load(), 400);
    EXPECT_EQ(torn.load(), 0);
}

TEST_F(DmxOutput, EndingHandsEachSentUniverseOverOnceWithItsLastLevels) {
    host::DmxExchange empty;
    host::DmxSender fresh{empty, [](uint16_t, std::span<const uint8_t>) {}};
    std::vector<uint16_t> ended_fresh;
    fresh.end_streams([&](uint16_t universe, std::span<const uint8_t>) { ended_fresh.push_back(universe); });
    EXPECT_TRUE(ended_fresh.empty()) << "nothing went out, nothing to end";

    set_level(77);
    run_ms(1100);
    std::vector<Sent> ended;
    const auto record = [&](uint16_t universe, std::span<const uint8_t> levels) {
        ended.push_back(Sent{machine->clock.now_ms, universe, levels[0]});
    };
    sender.end_streams(record);
    ASSERT_EQ(ended.size(), 4u);
    EXPECT_EQ(ended[0].universe, 1);
    EXPECT_EQ(ended[0].first_level, 77);
    EXPECT_EQ(ended[1].universe, 2);
    EXPECT_EQ(ended[2].universe, 5);
    EXPECT_EQ(ended[3].universe, 6);

    // Ended is ended: no second ending, and no data after it.
    sender.end_streams(record);
    EXPECT_EQ(ended.size(), 4u);
    sent.clear();
    set_level(78);
    run_ms(1500);
    EXPECT_TRUE(sent.empty());
}

// A tick that comes late goes out at once; the one after it keeps the
// original schedule, however late the late one was.
TEST(DmxSendingThread, ALateTickIsFollowedByTheNextTickOfTheOriginalSchedule) {
    using us = std::chrono::microseconds;
    const us period{23000};
    const struct {
        int64_t due_us;
        int64_t now_us;
        int64_t next_us;
    } cases[] = {
        {0, 0, 23000},            // on time
        {23000, 23400, 46000},    // a little late
        {23000, 45000, 46000},    // late by most of a period
        {23000, 46000, 69000},    // a whole period late: it stands for the slot it fell on
        {23000, 50000, 69000},    // more than a period late
        {23000, 120000, 138000},  // several periods late
    };
    for (const auto& c : cases) {
        EXPECT_EQ(host::next_tick_due(us(c.due_us), us(c.now_us), period), us(c.next_us)) << c.due_us << " " << c.now_us;
    }
}

// Two threads tick the sender: a frame the first does not come to, the backup
// sends. Universe 1 here goes out at every tick (its levels changed once and
// its card sends no newer frame, so the line repeats them), from the thread
// the sink records by name.
// How long a test waits for what takes a few periods on a quiet machine: it
// only ends a test that would otherwise hang.
constexpr std::chrono::seconds kPatience{30};

class SendingThreads : public ::testing::Test {
protected:
    using Clock = std::chrono::steady_clock;
    struct Frame {
        Clock::time_point at;
        std::string thread;
    };
    SendingThreads() {
        auto picture = std::make_unique<host::DmxPicture>();
        picture->fitted[0] = true;
        picture->levels[0].fill(9);
        exchange.publish(*picture);
    }
    // Waits (at most kPatience) until the frames sent satisfy done.
    template <typename Done>
    bool wait_for(Done done) {
        std::unique_lock lock(mutex);
        return sent_cv.wait_for(lock, kPatience, [&] { return done(frames); });
    }
    size_t count() {
        const std::lock_guard lock(mutex);
        return frames.size();
    }

    static constexpr std::chrono::microseconds period{5000};
    std::mutex mutex;
    std::condition_variable sent_cv;
    std::vector<Frame> frames;
    host::DmxExchange exchange;
    host::DmxSender sender{exchange, [this](uint16_t, std::span<const uint8_t>) {
                               std::array<char, 16> name{};
                               pthread_getname_np(pthread_self(), name.data(), name.size());
                               const std::lock_guard lock(mutex);
                               frames.push_back(Frame{Clock::now(), name.data()});
                               sent_cv.notify_all();
                           }};
};

// This process's threads by name.
std::map<std::string, pid_t> tasks_by_name() {
    std::map<std::string, pid_t> tasks;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(entry.path() / "comm");
        std::string name;
        if (std::getline(comm, name)) tasks[name] = std::stoi(entry.path().filename().string());
    }
    return tasks;
}

TEST_F(SendingThreads, TheBackupSendsEachFrameTheFirstThreadMissesAndNoFrameGoesOutTwice) {
    bool hold_first = false;  // under mutex
    // The threads are ready by the first tick: a late start would hide an
    // early frame.
    const Clock::time_point first_tick = Clock::now() + std::chrono::milliseconds(50);
    host::DmxSendingThread threads{sender, period, false, first_tick, [&](host::DmxSendingThread::Role role, std::chrono::microseconds) {
                                       if (role != host::DmxSendingThread::Role::first) return;
                                       std::unique_lock lock(mutex);
                                       sent_cv.wait(lock, [&] { return !hold_first; });
                                   }};
    ASSERT_TRUE(wait_for([](const std::vector<Frame>& f) { return f.size() >= 3; }));
    size_t held_from = 0;
    {
        const std::lock_guard lock(mutex);
        hold_first = true;  // the first thread stands still at its next wake
        held_from = frames.size();
    }
    // Twenty frame periods and more while the first thread stands.
    const bool backup_went_on = wait_for([&](const std::vector<Frame>& f) { return f.size() >= held_from + 20; });
    size_t released_at = 0;
    {
        const std::lock_guard lock(mutex);
        hold_first = false;
        released_at = frames.size();
        sent_cv.notify_all();
    }
    ASSERT_TRUE(backup_went_on) << "frames sent while the first thread stood: " << count() - held_from;
    // Back on its feet, the first thread sends again.
    EXPECT_TRUE(wait_for([&](const std::vector<Frame>& f) {
        return std::any_of(f.begin() + static_cast<std::ptrdiff_t>(released_at), f.end(),
                           [](const Frame& frame) { return frame.thread == host::kDmxSenderThreadName; });
    }));
    threads.stop();

    const std::lock_guard lock(mutex);
    // At most one frame (the one it may have been sending) from the first
    // thread after it was held; the rest are the backup's.
    size_t by_backup = 0;
    for (size_t i = held_from; i < released_at; ++i) by_backup += frames[i].thread == host::kDmxBackupThreadName;
    EXPECT_GE(by_backup + 1, released_at - held_from);
    // Each due tick went out once at most, in order: frame n (from 0) goes
    // out at its due time n periods after the first or later, never before.
    for (size_t n = 0; n < frames.size(); ++n) {
        EXPECT_GE(frames[n].at - first_tick, n * period) << "frame " << n << " from " << frames[n].thread;
    }
}

// The two threads are told apart by name, kept on different cores where the
// process has more than one, share the real-time right, and both end at stop.
TEST_F(SendingThreads, BothThreadsRunApartUntilStopEndsBoth) {
    host::DmxSendingThread threads{sender, period, true};
    ASSERT_TRUE(wait_for([](const std::vector<Frame>& f) { return f.size() >= 2; }));
    const std::map<std::string, pid_t> tasks = tasks_by_name();
    ASSERT_EQ(tasks.count(host::kDmxSenderThreadName), 1u);
    ASSERT_EQ(tasks.count(host::kDmxBackupThreadName), 1u);
    const pid_t first = tasks.at(host::kDmxSenderThreadName);
    const pid_t backup = tasks.at(host::kDmxBackupThreadName);
    cpu_set_t allowed, on_first, on_backup, shared;
    ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
    ASSERT_EQ(sched_getaffinity(first, sizeof on_first, &on_first), 0);
    ASSERT_EQ(sched_getaffinity(backup, sizeof on_backup, &on_backup), 0);
    CPU_AND(&shared, &on_first, &on_backup);
    if (CPU_COUNT(&allowed) >= 2) {
        EXPECT_EQ(CPU_COUNT(&shared), 0) << "the two threads may meet on one core";
        EXPECT_GT(CPU_COUNT(&on_first), 0);
        EXPECT_GT(CPU_COUNT(&on_backup), 0);
    }
    if (threads.real_time()) {
        EXPECT_EQ(sched_getscheduler(first), SCHED_FIFO);
        EXPECT_EQ(sched_getscheduler(backup), SCHED_FIFO);
    }

    threads.stop();
    const size_t at_stop = count();
    bool gone = false;
    for (const auto limit = Clock::now() + kPatience; !gone && Clock::now() < limit;) {
        const std::map<std::string, pid_t> left = tasks_by_name();
        gone = left.count(host::kDmxSenderThreadName) == 0 && left.count(host::kDmxBackupThreadName) == 0;
        if (!gone) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_TRUE(gone) << "a sending thread outlived stop()";
    std::this_thread::sleep_for(3 * period);
    EXPECT_EQ(count(), at_stop) << "frames sent after stop()";
}

// While the first thread keeps time, the backup's timer is moved on at each
// tick and the backup never wakes: it costs the machine nothing. With the
// backup looking a second after each due time (a backup that woke to look
// would wake for every tick from the first second on), the first thread
// would have to stand still for a second for the backup to wake here.
TEST_F(SendingThreads, TheBackupSleepsWhileTheFirstThreadKeepsTime) {
    using Role = host::DmxSendingThread::Role;
    using us = std::chrono::microseconds;
    constexpr us look_after{1'000'000};
    constexpr size_t kTicks = 300;  // 1.5 s of 5 ms periods
    std::atomic<int> backup_wakes{0};
    {
        host::DmxSendingThread threads{sender,     period, false, Clock::now(),
                                       [&](Role role, us) { backup_wakes += role == Role::backup; },
                                       {},         look_after};
        // The fixture's universe 1 is in motion: it goes out at every tick.
        ASSERT_TRUE(wait_for([](const std::vector<Frame>& f) { return f.size() >= kTicks; }));
        // How often the backup thread slept and ran again, as the system counts it.
        const std::map<std::string, pid_t> tasks = tasks_by_name();
        ASSERT_EQ(tasks.count(host::kDmxBackupThreadName), 1u);
        std::ifstream status("/proc/self/task/" + std::to_string(tasks.at(host::kDmxBackupThreadName)) + "/status");
        long switches = -1;
        for (std::string line; std::getline(status, line);) {
            if (line.starts_with("voluntary_ctxt_switches:")) switches = std::stol(line.substr(line.find(':') + 1));
        }
        ASSERT_GE(switches, 0);
        EXPECT_LT(switches, 10) << "in " << kTicks << " ticks";
    }
    EXPECT_EQ(backup_wakes.load(), 0);
    const std::lock_guard lock(mutex);
    EXPECT_TRUE(std::all_of(frames.begin(), frames.end(),
                            [](const Frame& frame) { return frame.thread == host::kDmxSenderThreadName; }));
}

// While nothing is in motion a missed tick loses no frame, so the backup
// looks at every fourth tick only; while a universe is in motion, at each.
// The first thread stands at its first wake throughout, so that every tick
// is the backup's. Told from the ticks the backup woke for, not from how
// often it woke in a while (a busy machine wakes it late and changes that):
// at rest each is at least four periods after the one before; in motion, as
// a rule, the next tick (only a tick that came so late that the schedule
// moved on is followed by a later one).
TEST_F(SendingThreads, TheBackupLooksAtEveryTickOnlyWhileAUniverseIsInMotion) {
    using Role = host::DmxSendingThread::Role;
    using us = std::chrono::microseconds;
    constexpr us slow_period{10000};
    // Runs the threads until the backup has woken for 20 ticks: those ticks.
    const auto backup_ticks = [this](host::DmxSender& ticked) {
        std::vector<us> dues;  // under mutex
        bool first_stands = true;  // under mutex
        {
            host::DmxSendingThread threads{ticked, slow_period, false, Clock::now(), [&](Role role, us due) {
                                               std::unique_lock lock(mutex);
                                               if (role == Role::first) {
                                                   sent_cv.wait(lock, [&] { return !first_stands; });
                                                   return;
                                               }
                                               dues.push_back(due);
                                               sent_cv.notify_all();
                                           }};
            std::unique_lock lock(mutex);
            sent_cv.wait_for(lock, kPatience, [&] { return dues.size() >= 20; });
            first_stands = false;
            sent_cv.notify_all();
        }  // the threads stopped before the ticks are read
        return dues;
    };
    // No universe fitted: the sender rests from its first tick. (The backup
    // may wake for the tick after the first before it sees the rest.)
    host::DmxExchange resting_exchange;
    host::DmxSender resting{resting_exchange, [](uint16_t, std::span<const uint8_t>) {}};
    const std::vector<us> at_rest = backup_ticks(resting);
    ASSERT_GE(at_rest.size(), 20u);
    for (size_t i = 2; i < at_rest.size(); ++i) {
        EXPECT_GE(at_rest[i] - at_rest[i - 1], host::kDmxBackupRestingTicks * slow_period)
            << "tick " << i << " at " << at_rest[i].count() << " us";
    }

    // The fixture's universe 1 stays in motion (its card sends no newer frame).
    const std::vector<us> in_motion = backup_ticks(sender);
    ASSERT_GE(in_motion.size(), 20u);
    size_t next_tick = 0;
    for (size_t i = 1; i < in_motion.size(); ++i) {
        next_tick += in_motion[i] - in_motion[i - 1] < host::kDmxBackupRestingTicks * slow_period;
    }
    EXPECT_GT(2 * next_tick, in_motion.size() - 1) << next_tick << " of " << in_motion.size() - 1;
}

}  // namespace


namespace {

// Two universes in motion: each picture handed over is a new card frame.
std::unique_ptr<host::DmxPicture> moving_picture(uint8_t level, uint32_t frame) {
    auto picture = std::make_unique<host::DmxPicture>();
    picture->fitted[0] = picture->fitted[1] = true;
    picture->levels[0].fill(level);
    picture->levels[1].fill(level);
    picture->card_frames[0] = frame;
    return picture;
}

// A thread stopped in the middle of a tick, inside the send of universe 1,
// holds back no other universe: the backup goes on sending universe 2 at
// every tick, and once the first thread goes on, each universe's frames
// keep their order.
TEST(DmxSendingThread, AFirstThreadStoppedInsideASendHoldsBackNoOtherUniverse) {
    using Clock = std::chrono::steady_clock;
    host::DmxExchange exchange;
    std::mutex mutex;
    std::condition_variable cv;
    bool hold_first = false;
    bool first_held = false;
    std::map<uint16_t, std::vector<Clock::time_point>> sent;
    host::DmxSender sender{exchange, [&](uint16_t universe, std::span<const uint8_t>) {
                               std::array<char, 16> name{};
                               pthread_getname_np(pthread_self(), name.data(), name.size());
                               std::unique_lock lock(mutex);
                               if (universe == 1 && hold_first && std::string(name.data()) == host::kDmxSenderThreadName) {
                                   first_held = true;
                                   cv.notify_all();
                                   cv.wait(lock, [&] { return !hold_first; });
                               }
                               sent[universe].push_back(Clock::now());
                               cv.notify_all();
                           }};
    exchange.publish(*moving_picture(1, 1));
    const auto period = std::chrono::milliseconds(5);
    host::DmxSendingThread threads{sender, period};
    {
        std::unique_lock lock(mutex);
        ASSERT_TRUE(cv.wait_for(lock, kPatience, [&] { return sent[2].size() >= 2; }));
        hold_first = true;
    }
    {
        std::unique_lock lock(mutex);
        ASSERT_TRUE(cv.wait_for(lock, kPatience, [&] { return first_held; }));
    }
    // Universe 2 stays in motion (the line repeats it) while universe 1 is held.
    size_t before = 0;
    {
        const std::lock_guard lock(mutex);
        before = sent[2].size();
    }
    {
        std::unique_lock lock(mutex);
        EXPECT_TRUE(cv.wait_for(lock, kPatience, [&] { return sent[2].size() >= before + 10; }))
            << "universe 2 went on while the first thread stood in universe 1's send";
        hold_first = false;
        cv.notify_all();
    }
    threads.stop();
}

// A console woken a little late hands a frame over after its tick's due
// time: while a universe is in motion the sender waits for it (up to the
// time it is given) and sends it, instead of repeating the frame before and
// jumping a frame after; a sender at rest, or one whose frame is there,
// does not wait.
TEST(DmxSendingThread, AFrameTheConsoleHandsOverShortlyAfterTheTickGoesOutInThatTick) {
    using Clock = std::chrono::steady_clock;
    host::DmxExchange exchange;
    std::vector<uint8_t> levels_sent;
    host::DmxSender sender{exchange, [&](uint16_t universe, std::span<const uint8_t> levels) {
                               if (universe == 1) levels_sent.push_back(levels[0]);
                           }};
    exchange.publish(*moving_picture(1, 1));
    sender.tick(0);
    ASSERT_EQ(levels_sent, std::vector<uint8_t>{1});
    for (uint8_t k = 2; k <= 6; ++k) {
        // The frame comes 5 ms into the wait.
        std::thread console([&exchange, k] {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            exchange.publish(*moving_picture(k, k));
        });
        const auto waited_from = Clock::now();
        sender.wait_for_frame(Clock::now() + std::chrono::seconds(10));
        const auto waited = Clock::now() - waited_from;
        sender.tick(23u * k);
        console.join();
        EXPECT_EQ(levels_sent.back(), k) << "the frame that came during the wait went out";
        EXPECT_LT(waited, std::chrono::seconds(5)) << "the wait ended when the frame came";
    }
    // Nothing comes: the wait ends at its time, and the line repeats the frame.
    const auto bounded_from = Clock::now();
    sender.wait_for_frame(Clock::now() + std::chrono::milliseconds(30));
    EXPECT_GE(Clock::now() - bounded_from, std::chrono::milliseconds(29));
    sender.tick(200);
    EXPECT_EQ(levels_sent.back(), 6);
    // At rest (no universe in motion): no wait.
    host::DmxExchange quiet;
    host::DmxSender resting{quiet, [](uint16_t, std::span<const uint8_t>) {}};
    const auto resting_from = Clock::now();
    resting.wait_for_frame(Clock::now() + std::chrono::seconds(10));
    EXPECT_LT(Clock::now() - resting_from, std::chrono::seconds(5));
}

// The descriptors this process holds open now.
size_t open_descriptors() {
    size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++count;
    return count;
}

// No thread to spare for the backup: the program does not end, and the
// first thread sends alone; none for the first either: the start throws
// and leaves nothing running.
TEST(DmxSendingThread, AThreadThatCannotStartEndsNothingElse) {
    using Role = host::DmxSendingThread::Role;
    host::DmxExchange exchange;
    std::atomic<int> sends{0};
    host::DmxSender sender{exchange, [&](uint16_t, std::span<const uint8_t>) { ++sends; }};
    exchange.publish(*moving_picture(1, 1));
    const auto refuse = [](Role refused) {
        return [refused](Role role, std::function<void()> body) {
            if (role == refused) throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
            return std::thread(std::move(body));
        };
    };
    {
        host::DmxSendingThread alone{sender, std::chrono::milliseconds(2), false,
                                     std::chrono::steady_clock::now(), {}, refuse(Role::backup)};
        EXPECT_FALSE(alone.backup_running());
        for (const auto limit = std::chrono::steady_clock::now() + kPatience;
             sends.load() < 5 && std::chrono::steady_clock::now() < limit;) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        EXPECT_GE(sends.load(), 5) << "the first thread sends alone";
    }
    // Each refused start leaves no descriptor behind (a console retrying
    // would otherwise run out of them).
    const size_t open_before = open_descriptors();
    for (int i = 0; i < 100; ++i) {
        EXPECT_THROW((host::DmxSendingThread{sender, std::chrono::milliseconds(2), false,
                                             std::chrono::steady_clock::now(), {}, refuse(Role::first)}),
                     std::system_error);
    }
    EXPECT_EQ(open_descriptors(), open_before);
}

// Started under a policy of the user's (chrt -b, chrt -i): the senders
// keep it, however ahead of others the program would have them run.
TEST(DmxSendingThread, APolicyTheProgramWasStartedUnderStays) {
    for (const int policy : {SCHED_BATCH, SCHED_IDLE}) {
        SCOPED_TRACE(policy == SCHED_BATCH ? "SCHED_BATCH" : "SCHED_IDLE");
        host::DmxExchange exchange;
        host::DmxSender sender{exchange, [](uint16_t, std::span<const uint8_t>) {}};
        exchange.publish(*moving_picture(1, 1));
        bool set = false;
        bool real_time = true;
        std::map<std::string, int> policies;  // each sender's policy, by its thread's name
        // The thread that starts the senders runs under the user's policy,
        // as the program's thread does under chrt.
        std::thread starter([&] {
            const sched_param none{0};
            set = sched_setscheduler(0, policy, &none) == 0;
            if (!set) return;
            host::DmxSendingThread threads{sender, std::chrono::milliseconds(2), true};
            real_time = threads.real_time();
            for (const auto& [name, task] : tasks_by_name()) {
                if (name == host::kDmxSenderThreadName || name == host::kDmxBackupThreadName) {
                    policies[name] = sched_getscheduler(task);
                }
            }
        });
        starter.join();
        ASSERT_TRUE(set) << "the policy could not be set";
        EXPECT_FALSE(real_time);
        ASSERT_EQ(policies.count(host::kDmxSenderThreadName), 1u);
        EXPECT_EQ(policies[host::kDmxSenderThreadName], policy);
        ASSERT_EQ(policies.count(host::kDmxBackupThreadName), 1u);
        EXPECT_EQ(policies[host::kDmxBackupThreadName], policy);
    }
}

// The threads sleep towards their next tick without a lock; stop() wakes
// them there at once, however far the tick is (here an hour away: a stop
// that did not wake them would hold the test that long).
TEST(DmxSendingThread, StopWakesThreadsThatSleepTowardsAFarTick) {
    using Clock = std::chrono::steady_clock;
    using Role = host::DmxSendingThread::Role;
    host::DmxExchange exchange;
    std::atomic<int> sends{0};
    host::DmxSender sender{exchange, [&](uint16_t, std::span<const uint8_t>) { ++sends; }};
    exchange.publish(*moving_picture(1, 1));
    std::atomic<int> first_wakes{0};
    std::atomic<int> backup_wakes{0};
    const auto watch = [&](Role role, std::chrono::microseconds) { ++(role == Role::first ? first_wakes : backup_wakes); };
    host::DmxSendingThread threads{sender, std::chrono::hours(1), false, Clock::now(), watch};
    // The tick at once: the first thread wakes for it (the backup too where
    // the first came to it late: on a loaded machine it may send it before
    // the first runs), then both sleep towards the next.
    const auto woken = [&] { return sends.load() > 0 && first_wakes.load() > 0; };
    for (const auto limit = Clock::now() + kPatience; !woken() && Clock::now() < limit;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // The backup's look at the tick, where it has one, is over 4 ms after it.
    std::this_thread::sleep_for(2 * host::kDmxBackupDelay);
    ASSERT_GT(sends.load(), 0);
    ASSERT_EQ(first_wakes.load(), 1);
    const int backup_woken = backup_wakes.load();
    ASSERT_LE(backup_woken, 1);
    const auto asked = Clock::now();
    threads.stop();
    EXPECT_LT(Clock::now() - asked, kPatience);
    EXPECT_EQ(first_wakes.load(), 1);
    EXPECT_EQ(backup_wakes.load(), backup_woken) << "woken to end, not to tick";
}

}  // namespace
