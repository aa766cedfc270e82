// The millisecond clock, the show clock and the timers, driven by the
// machine's clock with and without an interface card.
#include "runtime/timers.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>

#include "memories/master_state.h"
#include "platform/machine.h"
#include "playback/playback_state.h"
#include "runtime/card_discovery.h"
#include "rig/rig.h"

namespace {

// Index of the card slot at segment C800h, passed both to `cards.fit` and to `peek_dword`.
constexpr int kSlotC800 = 0;
// 86,400,000 ms in a day minus 1000: the BIOS time of day at 23:59:59.
constexpr uint32_t kOneSecondBeforeMidnight_ms = 86'399'000;

class Timers : public ::testing::Test {
protected:
    // The machine is installed before anything reads a clock. Clearing `clock_card` makes each
    // test start on the BIOS-tick path until it calls `fit_clock_card`.
    void SetUp() override {
        platform::install_machine(machine_.get());
        runtime::clock_card = 0;
    }
    // Uninstalled here so that nothing keeps pointing at this fixture's machine once `machine_` is
    // destroyed.
    void TearDown() override { platform::install_machine(nullptr); }

    platform::Machine& machine() { return *machine_; }

    // A card at C800h whose counter is the clock.
    void fit_clock_card() {
        machine().cards.fit(kSlotC800);
        bool carry = false;
        runtime::clock_card = platform::dpmi_segment_to_selector(0xC800, carry);
        ASSERT_FALSE(carry);
    }
    // Reads the counter cell straight off the card, bypassing `get_time_ms`, so a reset can be
    // checked at its source.
    uint32_t card_counter() { return machine().cards.peek_dword(kSlotC800, runtime::kClockCounterCell); }

    // The machine's clock moves on, then one timer step.
    void step(uint32_t ms) {
        // `step(0)` only runs `update_timers` without moving the clock. Tests use it to make a
        // changed speed or freeze flag take effect.
        machine().advance_ms(ms);
        runtime::update_timers();
    }

private:
    rig::KeptMachine machine_ = rig::make_kept_machine();
};

// --- the clock source ------------------------------------------------------------

TEST_F(Timers, ClockIsTheCardCounterAndResetZeroesIt) {
    fit_clock_card();
    machine().advance_ms(1234);
    EXPECT_EQ(runtime::get_time_ms(), 1234u);
    // Resetting zeroes the counter itself, so later readings count from the reset: 7 ms on gives
    // 7.
    runtime::reset_card_clock();
    EXPECT_EQ(card_counter(), 0u);
    EXPECT_EQ(runtime::get_time_ms(), 0u);
    machine().advance_ms(7);
    EXPECT_EQ(runtime::get_time_ms(), 7u);
}

TEST_F(Timers, WithoutCardTheClockIsTheBiosTicksInMilliseconds) {
    struct Case {
        uint32_t time_of_day_ms;
        // Worked example: 55 ms holds 1 tick, and 1 / 18.2 × 1000 = 54.9 truncates to 54. 1000 ms
        // holds 18 ticks, giving 989.01, so 989.
        uint32_t clock_ms;  // trunc(ticks / 18.2 * 1000)
    };
    const Case cases[] = {
        {0, 0},
        {54, 0},                 // no tick yet
        {55, 54},                // 1 tick
        {1000, 989},             // 18 ticks
        {10'000, 10'000},        // 182 ticks
        {86'399'999, 86'399'945},  // 1,572,479 ticks, the last before midnight
    };
    for (const Case& c : cases) {
        // Changing the start time of day moves what the BIOS tick count reads without advancing
        // the machine's elapsed time.
        machine().clock.time_of_day_at_start_ms = c.time_of_day_ms;
        EXPECT_EQ(runtime::get_time_ms(), c.clock_ms) << c.time_of_day_ms;
    }
    // The clock still reads the last case's time, since without a card the reset has nothing to
    // zero.
    runtime::reset_card_clock();  // nothing to reset without a card
    EXPECT_EQ(runtime::get_time_ms(), 86'399'945u);
}

TEST_F(Timers, WithoutCardTheClockMovesInStepsOfOneTick) {
    runtime::init_timers();
    std::set<uint32_t> deltas;
    int moves = 0;
    for (int ms = 0; ms < 550; ++ms) {
        step(1);
        // A tick lasts about 54.9 ms, so most 1 ms steps leave `clock_delta` at 0.
        if (runtime::clock_delta != 0) {
            deltas.insert(runtime::clock_delta);
            ++moves;
        }
    }
    EXPECT_EQ(moves, 10);  // 550 ms hold 10 ticks of 54.9 ms
    // Truncating the running total gives steps of both sizes: 1 tick reads 54, 2 ticks read 109
    // (from 109.89), a delta of 55.
    EXPECT_EQ(deltas, (std::set<uint32_t>{54, 55}));
}

// --- the clock running back or too far -----------------------------------------------

TEST_F(Timers, MidnightOnTheBiosClockRestartsTheClockAndTheShowTimeGoesOn) {
    machine().clock.time_of_day_at_start_ms = kOneSecondBeforeMidnight_ms;
    runtime::init_timers();
    // The timer and counter start above zero so the test can see them advance and then hold.
    runtime::general_timers[3] = 100;
    runtime::free_counter_b = 100;
    step(500);
    const uint32_t before_midnight = runtime::show_time;
    const int32_t timer_before = runtime::general_timers[3];
    EXPECT_GT(timer_before, 100);

    // On the step where the clock runs back, the delta is 0. The show time and timers then keep
    // their values instead of taking a huge unsigned difference.
    step(700);  // the tick count returns to 0 at midnight
    EXPECT_EQ(runtime::clock_delta, 0u);
    EXPECT_EQ(runtime::clock_ms, 0u);
    EXPECT_EQ(runtime::show_time, before_midnight);
    EXPECT_EQ(runtime::general_timers[3], timer_before);

    // 1200 / 54.945 gives 21 ticks, and 21 / 18.2 × 1000 = 1153.8, so 1153. The delta is all of it
    // because the clock restarted from 0.
    step(1000);  // 1200 ms after midnight: 21 ticks
    EXPECT_EQ(runtime::clock_ms, 1153u);
    EXPECT_EQ(runtime::clock_delta, 1153u);
    EXPECT_EQ(runtime::show_time, before_midnight + 1153);
    EXPECT_EQ(runtime::general_timers[3], timer_before + static_cast<int32_t>(runtime::clock_delta));
}

TEST_F(Timers, CardClockBeyondTheLimitIsZeroedWithAZeroDelta) {
    fit_clock_card();
    runtime::init_timers();
    // Brought to 10 ms short of the limit, so the next 20 ms cross it.
    machine().advance_ms(runtime::kClockLimit_ms - 10);
    runtime::update_timers();
    const uint32_t show_time = runtime::show_time;
    // Set only after the last update before the limit, so the zeroing step can be seen not to
    // count it down.
    runtime::slave_trigger_countdown = 200;

    step(20);  // the counter passes 2,000,000,000
    EXPECT_EQ(card_counter(), 0u);
    EXPECT_EQ(runtime::clock_ms, 0u);
    EXPECT_EQ(runtime::clock_delta, 0u);
    EXPECT_EQ(runtime::show_time, show_time);
    EXPECT_EQ(runtime::slave_trigger_countdown, 200);

    step(40);
    EXPECT_EQ(runtime::clock_delta, 40u);
    EXPECT_EQ(runtime::show_time, show_time + 40);
    // Counting resumes from the zeroed counter: 200 − 40.
    EXPECT_EQ(runtime::slave_trigger_countdown, 160);
}

TEST_F(Timers, CountersBeyondTheLimitRestartAtZero) {
    fit_clock_card();
    runtime::init_timers();
    runtime::free_counter_a = 1'999'999'990;
    runtime::free_counter_b = 1'999'999'980;
    runtime::general_timers[1] = 1'999'999'995;
    runtime::general_timers[20] = 1'999'999'990;
    // Worked example: a = 1,999,999,990 + 10 equals the limit and is kept. Timer 1 reaches
    // 2,000,000,005, past the limit, and restarts at 0 rather than at the 5 ms overshoot.
    step(10);
    EXPECT_EQ(runtime::free_counter_a, 2'000'000'000);  // at the limit: kept
    EXPECT_EQ(runtime::free_counter_b, 1'999'999'990);
    EXPECT_EQ(runtime::general_timers[1], 0);
    EXPECT_EQ(runtime::general_timers[20], 2'000'000'000);
    step(1);
    // One ms more takes counter a and timer 20 from exactly the limit to past it, so they restart
    // at 0.
    EXPECT_EQ(runtime::free_counter_a, 0);
    EXPECT_EQ(runtime::general_timers[1], 1);
    EXPECT_EQ(runtime::general_timers[20], 0);
}

// --- the show clock --------------------------------------------------------------------

TEST_F(Timers, SpeedChangesReAnchorSoTheShowTimeIsContinuous) {
    fit_clock_card();
    runtime::init_timers();
    EXPECT_EQ(runtime::show_time, 0u);
    struct Phase {
        int16_t speed;
        uint32_t run_ms;
        uint32_t show_time;  // at the end of the phase
    };
    const Phase phases[] = {
        {100, 1000, 1000}, {50, 1000, 1500}, {200, 500, 2500}, {0, 800, 2500}, {100, 10, 2510}, {1000, 3, 2540},
    };
    for (const Phase& p : phases) {
        runtime::show_speed = p.speed;
        step(0);  // the change is seen: re-anchored, no jump
        uint32_t previous = runtime::show_time;
        for (uint32_t ms = 0; ms < p.run_ms; ++ms) {
            step(1);
            // The show time must never step backwards within a phase.
            EXPECT_GE(runtime::show_time, previous);
            previous = runtime::show_time;
        }
        EXPECT_EQ(runtime::show_time, p.show_time) << "speed " << p.speed;
        EXPECT_EQ(runtime::show_speed_effective, p.speed);
    }
}

TEST_F(Timers, FrozenShowTimeHoldsAndContinuesWithoutJump) {
    fit_clock_card();
    runtime::init_timers();
    step(300);
    EXPECT_EQ(runtime::show_time, 300u);
    runtime::show_time_frozen = 1;
    // The freeze is first seen on a step that advances 1000 ms. The anchor is taken at the clock
    // it reads, 1300, so none of those 1000 ms reach the show time.
    step(1000);  // the step that sees the freeze re-anchors at the clock it reads
    EXPECT_EQ(runtime::show_speed_effective, 0);
    // Freezing zeroes only the effective speed. The requested speed stays at 100, ready for the
    // unfreeze.
    EXPECT_EQ(runtime::show_speed, 100);
    EXPECT_EQ(runtime::show_time, 300u);
    step(1000);
    EXPECT_EQ(runtime::show_time, 300u);
    EXPECT_EQ(runtime::clock_ms, 2300u);
    runtime::show_time_frozen = 0;
    // The unfreeze re-anchors at clock 2300, so 250 ms later the show time is 300 + 250.
    step(0);
    EXPECT_EQ(runtime::show_time, 300u);
    step(250);
    EXPECT_EQ(runtime::show_time, 550u);
}

TEST_F(Timers, ShowTimeRunsOnWhereA32BitSpeedProductWouldWrap) {
    fit_clock_card();
    runtime::init_timers();
    runtime::show_speed = 1000;
    step(0);
    // (clock - anchor) x 1000 passes 2^32 after 4,294,967 ms: the show time
    // must go on at ten times the clock, not stall there.
    step(4'294'967);
    const uint32_t before = runtime::show_time;
    // 4,294,967 ms × 10 = 42,949,670.
    EXPECT_EQ(before, 42'949'670u);
    step(1);
    // Here (clock − anchor) × 1000 is 4,294,968,000, past 2^32 = 4,294,967,296. The show time must
    // still gain 10.
    EXPECT_EQ(runtime::show_time, before + 10);
    step(1);
    EXPECT_EQ(runtime::show_time, before + 20);
}

// --- countdowns ----------------------------------------------------------------------

TEST_F(Timers, TimecodeOverridesCountDownUntilBelowZero) {
    fit_clock_card();
    runtime::init_timers();
    memories::master_timecode_flash[2] = 1;
    memories::master_timecode_remaining_s[2] = 0.3;
    memories::master_timecode_remaining_s[3] = 0.3;  // flag clear: not counted
    playback::playback_timecode_flash[42] = 1;
    // A remaining time of exactly 0.0 with its flag set is still counted. Only values below zero
    // stop.
    playback::playback_timecode_remaining_s[42] = 0.0;
    playback::playback_timecode_flash[1] = 1;
    playback::playback_timecode_remaining_s[1] = -0.5;

    step(250);
    // 0.3 − 0.25 = 0.05.
    EXPECT_NEAR(memories::master_timecode_remaining_s[2], 0.05, 1e-9);
    EXPECT_DOUBLE_EQ(memories::master_timecode_remaining_s[3], 0.3);
    EXPECT_NEAR(playback::playback_timecode_remaining_s[42], -0.25, 1e-9);
    EXPECT_DOUBLE_EQ(playback::playback_timecode_remaining_s[1], -0.5);

    step(250);
    // 0.05 − 0.25 = −0.2. From here on the value is below zero and is held.
    EXPECT_NEAR(memories::master_timecode_remaining_s[2], -0.2, 1e-9);
    EXPECT_NEAR(playback::playback_timecode_remaining_s[42], -0.25, 1e-9);  // below 0.0: no longer counted

    step(250);
    EXPECT_NEAR(memories::master_timecode_remaining_s[2], -0.2, 1e-9);
}

TEST_F(Timers, SlaveTriggerCountdownMayEndBelowZero) {
    fit_clock_card();
    runtime::init_timers();
    runtime::slave_trigger_countdown = 200;
    step(150);
    EXPECT_EQ(runtime::slave_trigger_countdown, 50);
    step(80);
    // 50 − 80 = −30. The countdown is not clamped at 0 and, once negative, is held.
    EXPECT_EQ(runtime::slave_trigger_countdown, -30);
    step(80);
    EXPECT_EQ(runtime::slave_trigger_countdown, -30);
}

TEST_F(Timers, InitTimersRestartsEverythingFromTheClockNow) {
    fit_clock_card();
    machine().advance_ms(5000);
    runtime::init_timers();
    runtime::show_speed = 300;
    runtime::free_counter_a = 77;
    runtime::general_timers[7] = 77;
    runtime::slave_trigger_countdown = 77;
    runtime::shared_phases[1][170] = 12.5L;
    runtime::preview_phases[0] = 3.0L;
    step(1000);

    runtime::init_timers();
    EXPECT_EQ(runtime::show_speed, 100);
    // The clock was at 5000 and moved on by 1000.
    EXPECT_EQ(runtime::clock_ms, 6000u);
    EXPECT_EQ(runtime::clock_last, 6000u);
    // The counters start from 0 and take the step of the cleared clock, the
    // whole clock value.
    EXPECT_EQ(runtime::clock_delta, 6000u);
    EXPECT_EQ(runtime::free_counter_a, 6000);
    EXPECT_EQ(runtime::general_timers[7], 6000);
    // The countdown is reset to 0. Unlike the counters, it does not take the 6000 ms delta, so a
    // countdown at 0 is not counted.
    EXPECT_EQ(runtime::slave_trigger_countdown, 0);
    EXPECT_EQ(runtime::shared_phases[1][170], 0.0L);
    EXPECT_EQ(runtime::preview_phases[0], 0.0L);
    step(3);
    EXPECT_EQ(runtime::clock_delta, 3u);
    // After re-initialising, deltas are ordinary again: 6000 + 3.
    EXPECT_EQ(runtime::free_counter_a, 6003);
}

}  // namespace
