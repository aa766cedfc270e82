// The host pass's contract (pass_pacing.h), scenario by scenario, on a
// machine with a console card and a fake host: a clock of its own that moves
// only when the fake program spends time or the host waits, keys that come
// at set times, and a record of every priority change. The fake program
// runs its main loop as the console does: the input step, the show's work
// when the host offers the frame's (whatever input waits) or says it is due
// with no input waiting, then a waiting key (the polls of its own drawing,
// a plain delay such as a refused key's tone); the work measures the clock
// at its end, and the next frame's work shows that time. How often a frame stands still on a busy
// machine is measured, not tested: tools/measure-beside-peer.sh --keys.
#include "host/pass_pacing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/card_bus.h"
#include "platform/machine.h"
#include "platform/text_screen.h"

namespace {

using host::MonotonicClock;
using std::chrono::duration_cast;
using std::chrono::microseconds;
using ms = std::chrono::milliseconds;
using Micros = std::chrono::microseconds;

constexpr int64_t kPeriod = platform::kDmxFramePeriodMs;

uint8_t key_code(size_t n) { return static_cast<uint8_t>(1 + n % 250); }

// A machine whose host paces the show's work by the frame, as the real one.
void pace(platform::Machine& m) {
    m.show_work_paced = true;
    platform::install_machine(&m);
}

class FakeHost final : public host::PassHost {
public:
    // ordinary_wait: a busy machine: each time the thread runs as an
    // ordinary thread again (lowered, or woken from a sleep as one), and
    // after each kOrdinarySlice it runs as one, it waits that long for a core.
    FakeHost(platform::Machine& m, bool grant_real_time, ms wake_late, Micros ordinary_wait = Micros(0))
        : m_(m), grant_(grant_real_time), wake_late_(wake_late), ordinary_wait_(ordinary_wait) {}

    MonotonicClock::time_point now() const override { return t_; }
    MonotonicClock::time_point clock_origin() const override { return origin_; }
    void move_clock_to(uint64_t at_ms) override {
        if (at_ms > m_.clock.now_ms) m_.advance_ms(static_cast<uint32_t>(at_ms - m_.clock.now_ms));
    }
    void pump() override {
        deliver();
        pumps.push_back({elapsed(), m_.cards.timed_frames(0)});
    }
    void wait_for_input(MonotonicClock::time_point until) override {
        ++waits;
        if (!real_time) ++waits_ordinary;
        const MonotonicClock::time_point input = keys_.empty() ? MonotonicClock::time_point::max() : origin_ + keys_.front();
        const MonotonicClock::time_point before = t_;
        if (input <= until) {
            t_ = std::max(t_, input);  // input wakes the host at once
        } else {
            t_ = std::max(t_, until + wake_late_);
        }
        if (t_ > before) slept();
    }
    void sleep(MonotonicClock::duration length) override {
        t_ += length;
        if (!real_time) t_ += ordinary_wait_;
        ++sleeps;
        slept();
    }
    void take_woken_input() override { deliver(); }
    bool escape_waits() const override { return false; }
    bool set_real_time(bool on) override {
        ++priority_calls;
        if (on && !grant_) return false;
        const bool lowered = real_time && !on;
        real_time = on;
        if (lowered) wait_for_a_core();
        return true;
    }
    void bound_real_time(Micros cpu) override {
        ++bounds_set;
        if (!real_time) return;
        bound_ = cpu;
        bound_spent_ = Micros(0);
        bound_lowered_ = false;
    }
    bool real_time_bound_ran_out() const override { return bound_lowered_; }
    Micros end_real_time_bound(bool& lowered) override {
        lowered = std::exchange(bound_lowered_, false);
        bound_.reset();
        return std::exchange(bound_spent_, Micros(0));
    }
    long times_slept() const override { return sleeps_; }
    void rest() override {
        t_ += host::kRealTimeRest;
        ++rests;
        slept();
    }

    void add_key(Micros at) { keys_.push_back(at); }
    // The program's time on a core: a bound that runs out lowers the thread,
    // which then waits for a core.
    void spend(Micros time) {
        t_ += time;
        if (!real_time) {
            ordinary_run_ += time;
            if (ordinary_run_ >= kOrdinarySlice) wait_for_a_core();
        }
        if (real_time) {
            real_time_run_ += bound_ ? std::min(time, *bound_ - bound_spent_) : time;
            longest_real_time_run = std::max(longest_real_time_run, real_time_run_);
        }
        if (!bound_) return;
        bound_spent_ += time;
        if (bound_spent_ < *bound_) return;
        bound_.reset();
        bound_lowered_ = true;
        real_time = false;
        ++bounds_run_out;
        wait_for_a_core();
    }
    // A bound is set on the thread: its real-time priority ends with it.
    bool bounded() const { return bound_.has_value(); }
    Micros elapsed() const { return duration_cast<Micros>(t_ - origin_); }

    struct Pump {
        Micros at;
        uint32_t timed_frames;
    };
    std::vector<Pump> pumps;
    int waits = 0;
    int sleeps = 0;
    int waits_ordinary = 0;
    int priority_calls = 0;
    int bounds_run_out = 0;
    int bounds_set = 0;
    int rests = 0;
    bool real_time = false;
    // The longest time the thread ran at real-time priority between two
    // sleeps at that priority (the system's count of RLIMIT_RTTIME).
    Micros longest_real_time_run{0};

private:
    // How long an ordinary thread runs on a busy machine before another
    // takes its core.
    static constexpr Micros kOrdinarySlice{3000};

    // A sleep at real-time priority starts the system's count again; one as
    // an ordinary thread does not.
    void slept() {
        ++sleeps_;
        ordinary_run_ = Micros(0);
        if (real_time) real_time_run_ = Micros(0);
    }
    void wait_for_a_core() {
        t_ += ordinary_wait_;
        ordinary_run_ = Micros(0);
    }

    // Keys that have come by now go to the keyboard queue as far as it takes
    // them, each with a code of its own (1 to 250 in turn).
    void deliver() {
        while (!keys_.empty() && origin_ + keys_.front() <= t_ && m_.text.push_key(key_code(delivered_))) {
            keys_.pop_front();
            ++delivered_;
        }
    }

    platform::Machine& m_;
    bool grant_;
    ms wake_late_;
    Micros ordinary_wait_;
    std::optional<Micros> bound_;
    Micros bound_spent_{0};
    Micros real_time_run_{0};
    Micros ordinary_run_{0};  // since the thread last waited for a core or slept
    long sleeps_ = 0;
    bool bound_lowered_ = false;
    MonotonicClock::time_point origin_ = MonotonicClock::time_point{} + std::chrono::hours(1);
    MonotonicClock::time_point t_ = origin_;
    std::deque<Micros> keys_;
    size_t delivered_ = 0;
};

// What the fake program does with its time.
struct Program {
    bool takes_keys = true;  // false: a dialog that reads no keys
    Micros key_cost{100};
    int polls_per_key = 0;   // a key's own drawing polls this often
    Micros poll_cost{0};
    Micros work_cost{1000};
    Micros pass_cost{20};    // the rest of a main loop's pass
    bool uploads = false;    // sends a fixture upload's byte in every pass
    uint32_t delay_ms = 0;   // a plain delay after each key (a refused key's tone)
    // After each key a show's restart (a LOAD's), in restart_parts of
    // restart_cost each with a pass after it (its drawing polls), no frame's
    // work in it.
    int restart_parts = 0;
    Micros restart_cost{0};
};

struct Work {
    Micros started;
    uint64_t clock_ms;  // the virtual clock while it ran
    uint32_t frame;     // the card's timed frame it computes
    uint64_t shown_ms;  // the time it shows: what the work before it measured
    bool real_time;
};

struct Key {
    Micros taken;
    bool real_time;
    int waits_before;  // the host's waits before it was taken
    uint64_t clock_ms;  // the virtual clock when it was taken
    int code;
};

class FakeConsole {
public:
    // real_time_limit: the system's limit on a run at real-time priority.
    FakeConsole(platform::Machine& m, FakeHost& host, Program program,
                std::optional<Micros> real_time_limit = std::nullopt)
        : m_(m), host_(host), program_(program) {
        host::limit_real_time_runs(pacing_, real_time_limit);
        running = this;
    }
    ~FakeConsole() { running = nullptr; }

    void run_until(Micros end) {
        while (host_.elapsed() < end) {
            background();
            if (!program_.takes_keys || platform::kbhit() == 0) continue;
            keys.push_back({host_.elapsed(), host_.real_time, host_.waits, m_.clock.now_ms, platform::getch()});
            host_.spend(program_.key_cost);
            if (program_.delay_ms > 0) {
                const uint64_t from_ms = m_.clock.now_ms;
                host::run_delay(pacing_, m_, host_, program_.delay_ms, &work_in_delay);
                delays_ms.push_back(m_.clock.now_ms - from_ms);
                if (host_.real_time && !host_.bounded()) ++delays_left_real_time_unbounded;
            }
            if (program_.restart_parts > 0) restart();
            for (int i = 0; i < program_.polls_per_key; ++i) {
                const bool key_waits = platform::kbhit() != 0;
                const int waits = host_.waits;
                background();
                if (key_waits) waits_in_key_polls += host_.waits - waits;
                host_.spend(program_.poll_cost);
            }
        }
    }

    struct Restart {
        Micros began;
        Micros ended;
        bool real_time_throughout;
        bool real_time_after;  // the thread's priority as the restart handed it back
    };

    std::vector<Work> works;
    std::vector<Key> keys;
    std::vector<Restart> restarts;
    std::vector<uint64_t> delays_ms;  // how long each plain delay lasted on the clock
    // Delays that handed the program back at real-time priority with no bound.
    int delays_left_real_time_unbounded = 0;
    int passes = 0;
    int waits_in_key_polls = 0;  // while the next key waited

private:
    // The input step, then the show's work when the host offers the frame's,
    // or when no input waits and it is due.
    void background() {
        ++passes;
        host::run_pass(pacing_, m_, host_);
        host_.spend(program_.pass_cost);
        if (program_.uploads) send_upload_byte();
        if (restarting_ || (platform::kbhit() != 0 && !platform::show_work_offered())) return;
        if (platform::show_work_due()) work();
    }
    void restart() {
        Restart r{host_.elapsed(), {}, true, false};
        restarting_ = true;
        host::begin_restart(pacing_, host_);
        for (int part = 0; part < program_.restart_parts; ++part) {
            r.real_time_throughout = r.real_time_throughout && host_.real_time;
            host_.spend(program_.restart_cost);
            r.real_time_throughout = r.real_time_throughout && host_.real_time;
            background();
        }
        host::end_restart(pacing_, host_);
        restarting_ = false;
        r.ended = host_.elapsed();
        r.real_time_after = host_.real_time;
        restarts.push_back(r);
    }
    void work() {
        works.push_back({host_.elapsed(), m_.clock.now_ms, m_.cards.timed_frames(0) + 1, measured_ms_, host_.real_time});
        host_.spend(program_.work_cost);
        measured_ms_ = m_.clock.now_ms;
    }
    static void work_in_delay() {
        if (platform::show_work_due()) running->work();
    }
    static inline FakeConsole* running = nullptr;

    // The byte goes out on line 1 at once, as a frame of its own.
    void send_upload_byte() {
        constexpr uint32_t kDataCell = 0x488;
        constexpr uint32_t kCommandCell = 0x3FE0;
        constexpr uint8_t kTakeByte = 4;
        m_.cards.program_write_byte(0, kDataCell, static_cast<uint8_t>(passes));
        m_.cards.program_write_byte(0, kCommandCell, kTakeByte);
    }

    platform::Machine& m_;
    FakeHost& host_;
    Program program_;
    host::PassPacing pacing_;
    uint64_t measured_ms_ = 0;
    bool restarting_ = false;
};

struct Scenario {
    const char* name;
    bool grant_real_time;
    ms wake_late;
    Program program;
    std::vector<Micros> keys;  // when they come
    // The keys take more of a frame than its real-time share for input.
    bool keys_spend_the_share = false;
    // The system's limit on a run at real-time priority without a sleep.
    std::optional<Micros> real_time_limit{};
    // Every core busy: an ordinary thread waits this long for a core (FakeHost).
    Micros ordinary_wait{0};
    // How long it runs (keys past the frame's share wait for its pass).
    int frames = 30;
};

// Real-time priority is taken under the limit: it leaves a run worth it.
bool real_time_fits(const std::optional<Micros>& limit) {
    return !limit || *limit - host::kRealTimeRunMargin >= host::kShortestRealTimeRun;
}

Micros at_ms(double value) { return Micros(static_cast<int64_t>(value * 1000)); }

// Keys every `step` from `from` for `count`.
std::vector<Micros> key_run(double from, double step, int count) {
    std::vector<Micros> keys;
    for (int i = 0; i < count; ++i) keys.push_back(at_ms(from + step * i));
    return keys;
}

const Program kConsole{};
const Program kDrawingKeys{true, Micros(100), 5, Micros(2000), Micros(1000), Micros(20)};
const Program kUploading{true, Micros(100), 0, Micros(0), Micros(1000), Micros(20), true};
const Program kRefusedKeys{true, Micros(100), 0, Micros(0), Micros(1000), Micros(20), false, 25};  // a 25 ms tone a key
const Program kLongTone{true, Micros(100), 0, Micros(0), Micros(1000), Micros(20), false, 400};
const Program kDialog{false, Micros(100), 0, Micros(0), Micros(1000), Micros(20)};
constexpr double kPass = kPeriod - 3;  // the frame's pass of frame 1 at real-time priority

const Scenario kScenarios[] = {
    {"idle at real-time priority", true, ms(0), kConsole, {}},
    {"idle, real-time priority refused", false, ms(0), kConsole, {}},
    {"woken 5 ms late", true, ms(5), kConsole, {}},
    {"refused and woken 8 ms late", false, ms(8), kConsole, {}},
    {"a key in the middle of a frame", true, ms(0), kConsole, {at_ms(5 * kPeriod + 10)}},
    {"a key just before the frame's pass", true, ms(0), kConsole, {at_ms(6 * kPeriod + kPass - 1)}},
    {"a key with the frame's pass", true, ms(0), kConsole, {at_ms(7 * kPeriod + kPass)}},
    {"a key right after the frame's work", true, ms(0), kConsole, {at_ms(7 * kPeriod + kPass + 1.5)}},
    {"a key every 2 ms across frames", true, ms(0), kConsole, key_run(100, 2, 150)},
    {"a key every 2 ms, refused and woken late", false, ms(6), kConsole, key_run(100, 2, 150)},
    {"a fixture upload sending a byte in every pass", true, ms(0), kUploading, {}},
    {"an upload while keys come", false, ms(3), kUploading, key_run(100, 7, 40)},
    {"a paste of 40 keys at once", true, ms(0), kConsole, key_run(200, 0, 40)},
    {"a burst of 2,000 keys at once", true, ms(0), kConsole, key_run(100, 0, 2000), true, {}, {}, 60},
    {"a burst of 2,000 keys, refused and woken late", false, ms(6), kConsole, key_run(100, 0, 2000), true},
    {"keys that wait while each key's drawing polls five times", true, ms(0), kDrawingKeys, key_run(100, 1, 20), true,
     {}, {}, 90},
    {"idle under a real-time limit of 50 ms", true, ms(0), kConsole, {}, false, ms(50)},
    {"a key every 2 ms under a real-time limit of 50 ms", true, ms(0), kConsole, key_run(100, 2, 150), false, ms(50)},
    {"a paste of 40 keys under a real-time limit of 50 ms", true, ms(0), kConsole, key_run(200, 0, 40), false, ms(50)},
    {"a key every 2 ms under a limit too small for real-time priority", true, ms(0), kConsole, key_run(100, 2, 150),
     false, ms(31)},
    {"a key whose tone holds the thread 400 ms", true, ms(0), kLongTone, {at_ms(3 * kPeriod + 10)}},
    {"a 400 ms tone, refused and woken late", false, ms(4), kLongTone, {at_ms(3 * kPeriod + 10)}},
    {"keys that come faster than their 25 ms tones", true, ms(0), kRefusedKeys, key_run(100, 10, 20)},
    {"a 400 ms tone under a real-time limit of 50 ms", true, ms(0), kLongTone, {at_ms(3 * kPeriod + 10)}, false,
     ms(50)},
    // Every core busy: an ordinary thread waits 10 ms for a core.
    {"a 400 ms tone among busy cores", true, ms(0), kLongTone, {at_ms(3 * kPeriod + 10)}, false, {}, ms(10)},
    {"keys faster than their 25 ms tones among busy cores", true, ms(0), kRefusedKeys, key_run(100, 10, 20), false,
     {}, ms(10)},
    {"a burst of 2,000 keys among busy cores", true, ms(0), kConsole, key_run(100, 0, 2000), true, {}, ms(10), 60},
    {"keys that wait while each key's drawing polls five times, among busy cores", true, ms(0), kDrawingKeys,
     key_run(100, 1, 20), true, {}, ms(10), 90},
};

constexpr int kFrames = 30;  // how long a test runs

TEST(HostPass, KeepsItsContractInEveryScenario) {
    for (const Scenario& s : kScenarios) {
        SCOPED_TRACE(s.name);
        platform::Machine m;
        ASSERT_TRUE(m.cards.fit(0));
        pace(m);
        FakeHost host(m, s.grant_real_time, s.wake_late, s.ordinary_wait);
        for (const Micros key : s.keys) host.add_key(key);
        FakeConsole console(m, host, s.program, s.real_time_limit);
        console.run_until(ms(s.frames * kPeriod));
        platform::install_machine(nullptr);
        const bool real_time = s.grant_real_time && real_time_fits(s.real_time_limit);
        const int64_t lead = (real_time ? host::kFrameLeadRealTime : host::kFrameLeadOrdinary).count();

        // The work once for each frame, in the frame's pass, with the clock
        // one millisecond short of the frame; each work shows the time the
        // work before it measured (one period earlier, frame after frame).
        const uint32_t last_frame = m.cards.timed_frames(0);
        if (s.program.uploads) {
            EXPECT_GT(m.cards.frames_sent(0), last_frame + s.frames) << "the upload's bytes went out";
        }
        ASSERT_GE(last_frame, static_cast<uint32_t>(s.frames - 2));
        for (uint32_t frame = 2; frame <= last_frame; ++frame) {
            const auto runs = std::count_if(console.works.begin(), console.works.end(),
                                            [&](const Work& w) { return w.frame == frame; });
            EXPECT_EQ(runs, 1) << "frame " << frame;
        }
        for (size_t i = 0; i < console.works.size(); ++i) {
            const Work& w = console.works[i];
            const int64_t frame_ms = kPeriod * w.frame;
            EXPECT_EQ(w.clock_ms, static_cast<uint64_t>(frame_ms - 1)) << "frame " << w.frame;
            EXPECT_GE(w.started, ms(frame_ms - lead)) << "frame " << w.frame;
            // Not late for its pass, busy cores or not, in a delay or under
            // keys that keep coming: late only by the system's wake-up, by
            // the program's step under way (a key, a poll of its drawing)
            // and, where keys spend the share, by the wait for a core of
            // the thread its bound lowered in the middle of a key.
            EXPECT_LE(w.started, ms(frame_ms - lead) + s.wake_late + std::max(s.program.key_cost, s.program.poll_cost) +
                                     s.program.pass_cost + host::kRealTimeRest +
                                     (s.keys_spend_the_share ? s.ordinary_wait : Micros(0)))
                << "frame " << w.frame;
            // (Keys that spend the frame's share leave the work to run as any thread.)
            if (!s.keys_spend_the_share) {
                EXPECT_EQ(w.real_time, real_time) << "frame " << w.frame;
            }
            if (i > 0) {
                EXPECT_EQ(w.shown_ms, console.works[i - 1].clock_ms) << "frame " << w.frame;
            }
            if (s.keys.empty()) {
                EXPECT_EQ(w.started, ms(frame_ms - lead) + s.wake_late + s.program.pass_cost) << "frame " << w.frame;
            }
            // The pass after the work hands the frame over at once, ahead
            // of the real time when the work started early.
            const auto next_pump = std::find_if(host.pumps.begin(), host.pumps.end(),
                                                [&](const FakeHost::Pump& p) { return p.at > w.started; });
            if (next_pump == host.pumps.end()) continue;  // the run ended in its work
            EXPECT_EQ(next_pump->timed_frames, w.frame) << "frame " << w.frame;
            if (s.wake_late.count() == 0 && s.keys.empty()) {
                EXPECT_LT(next_pump->at, ms(frame_ms)) << "frame " << w.frame;
            }
        }

        // Keys are taken as they come, back to back (each after the tone
        // of the one before), all of them and in order, ahead of ordinary
        // work where granted (a key's drawing of 10 ms spends the frame's
        // share); what a key set is computed by the next frame's work.
        // Past the frame's share the keys wait for the frame's pass: a key
        // takes a frame for each share of its work, and up to two more.
        const Micros key_work = s.program.key_cost + s.program.poll_cost * s.program.polls_per_key;
        const Micros past_share = s.keys_spend_the_share ? ms(kPeriod * (2 + key_work / host::kInputRealTimeEachFrame))
                                                         : Micros(0);
        ASSERT_EQ(console.keys.size(), s.keys.size());
        for (size_t k = 0; k < console.keys.size(); ++k) {
            const Key& key = console.keys[k];
            EXPECT_EQ(key.code, key_code(k)) << "key " << k;
            const Micros came = std::max(s.keys[k], k > 0 ? console.keys[k - 1].taken : Micros(0));
            EXPECT_LE(key.taken - came, s.wake_late + s.program.work_cost + s.program.key_cost +
                                            s.program.poll_cost * s.program.polls_per_key +
                                            ms(k > 0 ? s.program.delay_ms + 2 : 0) + past_share)
                << "key " << k;
            if (!s.keys_spend_the_share && s.program.delay_ms == 0) {
                EXPECT_EQ(key.real_time, real_time) << "key " << k;
            }
            const auto next_work = std::find_if(console.works.begin(), console.works.end(),
                                                [&](const Work& w) { return w.started > key.taken; });
            if (next_work == console.works.end()) continue;
            EXPECT_LE(next_work->frame * kPeriod * 1000 - key.taken.count(), (kPeriod + lead) * 1000) << "key " << k;
        }
        if (!s.keys_spend_the_share) {
            EXPECT_EQ(console.waits_in_key_polls, 0);  // past the share, they wait for the frame's pass
        }
        // After every delay the program runs as any thread, or ahead of
        // ordinary work under a bound: never real-time without one.
        EXPECT_EQ(console.delays_left_real_time_unbounded, 0) << "of " << console.delays_ms.size() << " delays";
        // A plain delay lasts its length on the clock (to the milliseconds
        // of its last pump and work), whatever work ran in it.
        for (const uint64_t delay_ms : console.delays_ms) {
            EXPECT_GE(delay_ms, s.program.delay_ms);
            EXPECT_LE(delay_ms, s.program.delay_ms + 3);
        }

        // Real-time priority asked once and kept while keys come (no system
        // call a frame), unless a key's work spends the frame's share;
        // refused, never asked again; under a limit too small, never asked.
        // Under a limit the thread sleeps at real-time priority before its
        // run comes near it.
        if (s.program.delay_ms > 0) {
            // The frame's work in a delay is ahead of ordinary work, the
            // delay's own time as any thread's: a few calls a frame at most.
            if (!s.grant_real_time) {
                EXPECT_EQ(host.priority_calls, 1);
            }
            EXPECT_LE(host.priority_calls, 3 * static_cast<int>(last_frame) + 1);
        } else if (!s.grant_real_time) {
            EXPECT_EQ(host.priority_calls, 1);
        } else if (!real_time) {
            EXPECT_EQ(host.priority_calls, 0);
        } else if (!s.keys_spend_the_share) {
            EXPECT_EQ(host.priority_calls, 1);
            EXPECT_EQ(host.waits_ordinary, 0);
        } else {
            EXPECT_GT(host.bounds_run_out, 0);
        }
        if (s.real_time_limit) {
            EXPECT_LE(host.longest_real_time_run + host::kRealTimeRunMargin, *s.real_time_limit);
        }
    }
}

// Every core busy: an ordinary thread waits 10 ms for a core whenever it
// runs as one again. A key about once a frame keeps the console's thread
// ahead of ordinary work, so every frame's work runs once, in its pass, and
// each key is taken with the clock at the time it is taken (a fade it starts
// begins then, not at a clock read before a wait for a core).
TEST(HostPass, AKeyAFrameAmongBusyCoresLeavesNoFrameWithoutItsWork) {
    platform::Machine m;
    ASSERT_TRUE(m.cards.fit(0));
    pace(m);
    FakeHost host(m, true, ms(0), ms(10));
    const std::vector<Micros> keys = key_run(100, kPeriod + 0.7, 60);
    for (const Micros key : keys) host.add_key(key);
    FakeConsole console(m, host, kConsole);
    constexpr int kBusyFrames = 70;
    console.run_until(ms(kBusyFrames * kPeriod));
    platform::install_machine(nullptr);
    ASSERT_GE(m.cards.timed_frames(0), static_cast<uint32_t>(kBusyFrames - 2));
    for (uint32_t frame = 2; frame <= m.cards.timed_frames(0); ++frame) {
        const auto runs = std::count_if(console.works.begin(), console.works.end(),
                                        [&](const Work& w) { return w.frame == frame; });
        EXPECT_EQ(runs, 1) << "frame " << frame;
    }
    ASSERT_EQ(console.keys.size(), keys.size());
    for (size_t k = 0; k < console.keys.size(); ++k) {
        const Key& key = console.keys[k];
        EXPECT_TRUE(key.real_time) << "key " << k;
        // Not behind the time it is taken; ahead by the frame's lead at most
        // (taken in the frame's pass, whose clock stands at the frame).
        const int64_t behind = duration_cast<ms>(key.taken).count() - static_cast<int64_t>(key.clock_ms);
        EXPECT_LE(behind, 1) << "key " << k << " taken at " << key.taken.count() << " us";
        EXPECT_GE(behind, -host::kFrameLeadRealTime.count()) << "key " << k;
    }
}

// A key whose work runs long without a pass (a LOAD writing its files): the
// thread runs ahead of ordinary work for the frame's share only, then as
// any thread; the frames after it are ahead again.
TEST(HostPass, AKeysLongWorkRunsAheadOfOtherWorkForTheFramesShareOnly) {
    platform::Machine m;
    ASSERT_TRUE(m.cards.fit(0));
    pace(m);
    FakeHost host(m, true, ms(0));
    host.add_key(at_ms(5 * kPeriod + 4));
    Program loading = kConsole;
    loading.key_cost = Micros(200'000);
    FakeConsole console(m, host, loading);
    console.run_until(ms(20 * kPeriod));
    platform::install_machine(nullptr);
    ASSERT_EQ(console.keys.size(), 1U);
    EXPECT_EQ(host.bounds_run_out, 1);
    ASSERT_FALSE(console.works.empty());
    EXPECT_TRUE(console.works.back().real_time);
    EXPECT_GT(console.works.back().started, console.keys[0].taken + loading.key_cost);
}

// Keys that come faster than the console takes them (a pipe of `yes`), a
// key's long work (a LOAD) and a frame's work longer than its share, with
// and without the system's limit on a run at real-time priority without a
// sleep (RLIMIT_RTTIME, which kills the process at its hard limit): under
// it the thread sleeps at real-time priority in every frame's pass and
// never runs real-time near the limit between two sleeps; a limit too small
// keeps it an ordinary thread. The input's bound is set about once a frame,
// not once a key (each setting is a system call).
TEST(HostPass, KeysThatNeverStopRunRealTimeWithinTheSystemsLimit) {
    struct Case {
        const char* name;
        std::optional<Micros> limit;
        Program program;
        std::vector<Micros> keys;
    };
    Program loading = kConsole;
    loading.key_cost = Micros(200'000);
    Program long_work = kConsole;
    long_work.work_cost = Micros(30'000);
    const std::vector<Micros> endless = key_run(100, 0.05, 14'000);
    const Case cases[] = {
        {"endless keys without a limit", std::nullopt, kConsole, endless},
        {"endless keys under a limit of 50 ms", ms(50), kConsole, endless},
        {"endless keys under a limit of 200 ms", ms(200), kConsole, endless},
        {"a key's work of 200 ms under a limit of 50 ms", ms(50), loading, {at_ms(5 * kPeriod + 4)}},
        {"a frame's work of 30 ms under a limit of 50 ms", ms(50), long_work, key_run(100, 5, 60)},
        {"endless keys under a limit of 20 ms", ms(20), kConsole, endless},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        platform::Machine m;
        ASSERT_TRUE(m.cards.fit(0));
        platform::install_machine(&m);
        FakeHost host(m, true, ms(0));
        for (const Micros key : c.keys) host.add_key(key);
        FakeConsole console(m, host, c.program, c.limit);
        console.run_until(ms(kFrames * kPeriod));
        platform::install_machine(nullptr);
        ASSERT_FALSE(console.keys.empty());
        if (!real_time_fits(c.limit)) {
            EXPECT_EQ(host.priority_calls, 0);
            EXPECT_EQ(host.longest_real_time_run, Micros(0));
            continue;
        }
        // Keys are taken ahead of ordinary work for a share of each frame
        // they come in, to the end.
        std::set<int64_t> frames_with_keys;
        std::set<int64_t> frames_real_time;
        for (const Key& key : console.keys) {
            const int64_t frame = key.taken.count() / (kPeriod * 1000);
            frames_with_keys.insert(frame);
            if (key.real_time) frames_real_time.insert(frame);
        }
        EXPECT_GE(frames_real_time.size() + 1, frames_with_keys.size());
        if (c.limit) {
            EXPECT_LE(host.longest_real_time_run + host::kRealTimeRunMargin, *c.limit);
        }
        EXPECT_LE(host.bounds_set, 3 * kFrames) << console.keys.size() << " keys";
    }
}

// A dialog that reads no keys: the keys wait, and so do the passes (back to
// back for kTimeToTakeInput, then a few a frame); the card's frames go on.
TEST(HostPass, InputNobodyTakesWaitsForTheFramesPass) {
    platform::Machine m;
    ASSERT_TRUE(m.cards.fit(0));
    pace(m);
    FakeHost host(m, true, ms(0));
    host.add_key(at_ms(5 * kPeriod + 4));
    FakeConsole console(m, host, kDialog);
    console.run_until(ms(7 * kPeriod) + host::kTimeToTakeInput);
    const int passes_taking = console.passes;
    console.run_until(ms(kFrames * kPeriod));
    platform::install_machine(nullptr);
    EXPECT_EQ(m.text.pending_keys(), 1);
    EXPECT_GE(m.cards.timed_frames(0), static_cast<uint32_t>(kFrames - 1));
    EXPECT_LE(console.passes - passes_taking, 3 * (kFrames - 7));
}

// A LOAD's key, whose work spends the frame's input share, then the show's
// restart: no frame is computed in it, so it runs ahead of ordinary work
// through its passes, for kRestartRealTime at most, within the system's
// limit on a run; the restart hands the thread back as any thread. Among
// busy cores (an ordinary thread waits 20 ms for a core) a restart lowered
// with the key's share would hold the stage those waits longer.
TEST(HostPass, AShowsRestartRunsAheadOfOrdinaryWorkForItsTime) {
    struct Case {
        const char* name;
        bool grant_real_time;
        std::optional<Micros> limit;
        int parts;
        Micros part_cost;
        bool real_time_throughout;
    };
    const Case cases[] = {
        {"a restart of 15 ms", true, std::nullopt, 5, Micros(3000), true},
        {"a restart of 15 ms under a limit of 50 ms", true, ms(50), 5, Micros(3000), true},
        {"a restart of 150 ms, past its bound", true, std::nullopt, 10, Micros(15'000), false},
        {"a restart of 15 ms, real-time priority refused", false, std::nullopt, 5, Micros(3000), false},
    };
    constexpr Micros kCoreWait = ms(20);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        platform::Machine m;
        ASSERT_TRUE(m.cards.fit(0));
        pace(m);
        FakeHost host(m, c.grant_real_time, ms(0), kCoreWait);
        host.add_key(at_ms(5 * kPeriod + 4));
        Program loading = kConsole;
        loading.key_cost = Micros(10'000);
        loading.restart_parts = c.parts;
        loading.restart_cost = c.part_cost;
        FakeConsole console(m, host, loading, c.limit);
        console.run_until(ms(20 * kPeriod));
        platform::install_machine(nullptr);
        ASSERT_EQ(console.restarts.size(), 1U);
        const FakeConsole::Restart& r = console.restarts[0];
        EXPECT_EQ(r.real_time_throughout, c.real_time_throughout);
        EXPECT_FALSE(r.real_time_after);
        const Micros work = c.parts * (c.part_cost + kConsole.pass_cost);
        if (c.real_time_throughout) {
            // No wait for a core: the stage holds for the restart's work
            // (and a pass's wait for its frame) alone.
            EXPECT_LT(r.ended - r.began, work + ms(kPeriod));
        } else if (c.grant_real_time) {
            // Past its bound it runs as any thread.
            EXPECT_EQ(host.bounds_run_out, 2);  // the key's share, then the restart's
            EXPECT_GE(r.ended - r.began, work + kCoreWait);
        }
        if (c.limit) {
            EXPECT_LE(host.longest_real_time_run + host::kRealTimeRunMargin, *c.limit);
        }
        // The frames after it run ahead of ordinary work again, where granted.
        ASSERT_FALSE(console.works.empty());
        EXPECT_GT(console.works.back().started, r.ended);
        EXPECT_EQ(console.works.back().real_time, c.grant_real_time);
    }
}

}  // namespace
