// Channel generators on the demo rig: the waves that reach the DMX output
// through the merge, the shared phases that keep equal speeds in step, the
// records the engine leaves alone, the setter and the wheel handler.
#include "programmer/channel_generators.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "programmer/fixture_functions.h"
#include "programmer/programmer_values.h"
#include "programmer_test_rig.h"
#include "runtime/console_flags.h"
#include "runtime/fixture_tables.h"
#include "runtime/show_tables.h"
#include "runtime/step_log.h"
#include "runtime/timers.h"
#include "setup/fixture_type.h"
#include "setup/setup_data.h"
#include "ui/fader_widget.h"

namespace {

using programmer::kDelay;
using programmer::kMode;
using programmer::kShift;
using programmer::kSpeed;
using programmer::kSwing;
using programmer::kWait;

constexpr int16_t kFocus1 = 9;    // fixture 1 (universe 1 at 1), a plain 8-bit channel
constexpr int16_t kFocus2 = 25;   // fixture 2 (universe 1 at 17)
constexpr int16_t kIris1 = 11;    // fixture 1: the library inverts IRIS
constexpr int16_t kColour1 = 5;   // fixture 1: colour wheel, sub-functions 0-9, 10-19 ... 128-255
constexpr int16_t kPan1 = 1;      // fixture 1, coarse pan
constexpr int16_t kDimmer11 = 145;  // fixture 11, a dimmer

// MODE bytes of the classes used below.
constexpr uint8_t kSine = 0;
constexpr uint8_t kHump = 8;
constexpr uint8_t kPulseUp = 32;
constexpr uint8_t kPulseDown = 40;

int16_t byte_of(int16_t record, int param) { return static_cast<int16_t>((record - 1) * 6 + param); }

class Generators : public programmer_test::DemoRig {
protected:
    // The base value and the generator, as the operator's live edits set them.
    void run_generator(int16_t record, uint8_t base, uint8_t swing, uint8_t speed, uint8_t mode, uint8_t wait = 0) {
        programmer::set_function_value(record, base);
        const uint8_t values[] = {swing, speed, mode, 0, 0, wait};
        for (int k = kSwing; k <= kWait; ++k) programmer::set_generator_param(byte_of(record, k), values[k - 1]);
    }

    // The DMX level of universe 1 channel `channel` every `step_ms` for `run_ms`.
    std::vector<int> sample(int channel, uint32_t run_ms, uint32_t step_ms = 4) {
        std::vector<int> levels;
        for (uint32_t t = 0; t < run_ms; t += step_ms) {
            rig_.run_ms(step_ms);
            levels.push_back(rig_.dmx(1, channel));
        }
        return levels;
    }
};

TEST_F(Generators, PulseClassesHoldTheBasePlusOrMinusTwiceTheSwing) {
    run_generator(kFocus1, 50, 60, 170, kPulseUp);
    run_generator(kFocus2, 200, 50, 170, kPulseDown);
    rig_.run_ms(100);
    const std::vector<int> up = sample(9, 400);
    const std::vector<int> down = sample(25, 400);
    // Only the instant a wave starts gives the base.
    EXPECT_GE(std::count(up.begin(), up.end(), 170), static_cast<long>(up.size()) - 2);
    EXPECT_GE(std::count(down.begin(), down.end(), 100), static_cast<long>(down.size()) - 2);
}

TEST_F(Generators, SineSwingsBothWaysAroundTheBase) {
    run_generator(kFocus1, 128, 50, 170, kSine);
    const std::vector<int> levels = sample(9, 600, 2);
    EXPECT_GE(*std::max_element(levels.begin(), levels.end()), 222);
    EXPECT_LE(*std::min_element(levels.begin(), levels.end()), 34);
    EXPECT_LE(*std::max_element(levels.begin(), levels.end()), 228);
    EXPECT_GE(*std::min_element(levels.begin(), levels.end()), 28);
}

TEST_F(Generators, WaitFourMakesAHalfDutyPulse) {
    // SPEED 170: a wave of about 136 ms, then a pause as long.
    run_generator(kFocus1, 40, 30, 170, kPulseUp, 4);
    const std::vector<int> levels = sample(9, 1088, 4);
    const auto high = std::count(levels.begin(), levels.end(), 100);
    const auto base = std::count(levels.begin(), levels.end(), 40);
    EXPECT_EQ(high + base, static_cast<long>(levels.size()));
    EXPECT_NEAR(static_cast<double>(high) / static_cast<double>(levels.size()), 0.5, 0.06);
}

TEST_F(Generators, InvertFlagSwingsTheOtherWay) {
    ASSERT_NE(runtime::channel_flags[kIris1] & runtime::FLAG_INVERTED, 0);
    run_generator(kIris1, 128, 40, 170, kHump);
    const std::vector<int> levels = sample(11, 400);
    EXPECT_LE(*std::max_element(levels.begin(), levels.end()), 128);
    EXPECT_LE(*std::min_element(levels.begin(), levels.end()), 50);
}

TEST_F(Generators, SwingIsScaledIntoTheRecordsRangeAndClamped) {
    runtime::function_record_table[kColour1].range_min = 100;
    runtime::function_record_table[kColour1].range_max = 150;
    run_generator(kColour1, 120, 10, 170, kPulseUp);  // 2 * 10 scaled by 50/255: 3
    rig_.run_ms(100);
    EXPECT_EQ(rig_.dmx(1, 5), 123);
    run_generator(kColour1, 120, 127, 170, kPulseUp);  // 254 scaled: 49, past 150
    rig_.run_ms(100);
    EXPECT_EQ(rig_.dmx(1, 5), 150);
}

TEST_F(Generators, ABaseOutsideTheRangeSwingsInItsSubFunction) {
    runtime::function_record_table[kColour1].range_min = 60;
    runtime::function_record_table[kColour1].range_max = 127;
    run_generator(kColour1, 15, 50, 170, kPulseUp);  // 100 scaled into 10..19: 3
    rig_.run_ms(100);
    EXPECT_EQ(rig_.dmx(1, 5), 18);
    run_generator(kColour1, 15, 50, 170, kPulseDown);  // -3, held at 10 at most
    rig_.run_ms(100);
    EXPECT_EQ(rig_.dmx(1, 5), 12);
}

// A narrower range keeps (hi - lo) / 255 of the offset, truncated: the exact
// share, where a double division falls one short.
TEST_F(Generators, ANarrowRangeKeepsTheExactShareOfTheSwing) {
    struct Case {
        uint8_t lo, hi, base, swing, mode;
        int level;
    };
    const Case cases[] = {
        {10, 157, 20, 85, kPulseUp, 20 + 98},     // 147 of 170
        {10, 157, 150, 85, kPulseDown, 150 - 98},
        {0, 155, 40, 51, kPulseUp, 40 + 62},      // 155 of 102
        {0, 155, 20, 102, kPulseUp, 20 + 124},    // 155 of 204
        {50, 237, 60, 75, kPulseUp, 60 + 110},    // 187 of 150
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int{c.lo} << ".." << int{c.hi} << " swing " << int{c.swing});
        runtime::function_record_table[kColour1].range_min = c.lo;
        runtime::function_record_table[kColour1].range_max = c.hi;
        run_generator(kColour1, c.base, c.swing, 170, c.mode);
        rig_.run_ms(100);
        EXPECT_EQ(rig_.dmx(1, 5), c.level);
    }
}

// The offset is 2 * SWING * w truncated exactly: a wave just below 1/254
// gives no step at SWING 127, though the float product rounds up to 1.
TEST_F(Generators, TheSwingOffsetIsTruncatedExactly) {
    run_generator(kFocus1, 128, 127, 170, kSine);
    rig_.run_ms(10);
    programmer::set_generator_param(byte_of(kFocus1, kSpeed), 0);  // frozen where it stands
    rig_.run_ms(10);
    runtime::GeneratorState& g = runtime::generator_states[kFocus1];
    ASSERT_EQ(g.previous_speed, 170);
    ASSERT_EQ(g.parameters[kSpeed - 1], 0);

    const float w = 0x1.020408p-8f;  // the float just below 1/254
    ASSERT_LT(254.0L * w, 1.0L);
    ASSERT_EQ(static_cast<int>(254.0f * w), 1);
    const long double phase = std::asin(static_cast<long double>(w)) * 1000.0L / (170.0L * 170.0L * 0.0016L);
    long double probe = phase;
    ASSERT_EQ(programmer::compute_generator_value(170, 0, kSine, 0, 0, 0, &probe), w);
    g.phase = phase;
    rig_.run_ms(2);
    EXPECT_EQ(g.phase, phase);
    EXPECT_EQ(rig_.dmx(1, 9), 128);
}

// The range a record swings in follows its type's sub-function table as it
// is when the pass runs: sub-functions taken away between passes free the
// whole byte, given back they hold the record's own range again.
TEST_F(Generators, TheSwingRangeFollowsTheTypesSubFunctionsPassByPass) {
    runtime::function_record_table[kColour1].range_min = 100;
    runtime::function_record_table[kColour1].range_max = 150;
    const runtime::FunctionRecord& entry = runtime::function_record_table[kColour1];
    setup::FixtureTypeDef* type = setup::fixture_type_defs[static_cast<size_t>(entry.type) + 1];
    ASSERT_NE(type, nullptr);
    const int function = runtime::type_channel_function[static_cast<size_t>(entry.type) + 1][entry.channel - 1u] + 1;
    uint8_t& count = type->bytes[setup::FixtureTypeDef::sub_table(function) + setup::kSubCount];
    const uint8_t kept = count;
    ASSERT_GT(kept, 0);
    run_generator(kColour1, 120, 127, 170, kPulseUp);  // 254 past 150
    rig_.run_ms(100);
    EXPECT_EQ(rig_.dmx(1, 5), 150);
    count = 0;
    rig_.run_ms(20);
    EXPECT_EQ(rig_.dmx(1, 5), 255) << "no sub-functions: the whole byte";
    count = kept;
    rig_.run_ms(20);
    EXPECT_EQ(rig_.dmx(1, 5), 150);
}

TEST_F(Generators, SpeedChangeKeepsThePositionInTheCycle) {
    struct Case {
        int16_t previous, speed;
        long double phase_in, phase_out;
    };
    const Case cases[] = {
        {60, 120, 4000.0L, 1000.0L},
        {120, 60, 1000.0L, 4000.0L},
        {0, 60, 500.0L, 500.0L},   // no previous speed: nothing to rescale
        {60, 0, 500.0L, 500.0L},   // SPEED 0 freezes the wave where it stands
    };
    for (const Case& c : cases) {
        programmer::shared_phase_valid = {};
        long double phase = c.phase_in;
        programmer::compute_generator_value(c.previous, c.speed, kSine, 0, 0, 0, &phase);
        EXPECT_DOUBLE_EQ(static_cast<double>(phase), static_cast<double>(c.phase_out));
    }
    // No speed at all: the plain base value, the phase untouched.
    long double phase = 1234.0L;
    EXPECT_EQ(programmer::compute_generator_value(0, 0, kSine, 0, 0, 0, &phase), 0.0f);
    EXPECT_EQ(phase, 1234.0L);
}

TEST_F(Generators, EqualSpeedsDriftIntoStepAndStayThere) {
    run_generator(kFocus1, 128, 50, 100, kSine);
    rig_.run_ms(1000);
    run_generator(kFocus2, 128, 50, 100, kSine);
    rig_.run_ms(20);
    const long double a = runtime::generator_states[kFocus1].phase;
    const long double b = runtime::generator_states[kFocus2].phase;
    // Moved by whole cycles to lie at most one cycle below the first one.
    const long double cycle = 2.0L * std::acos(-1.0L) / (100.0L * 100.0L * 0.0016L) * 1000.0L;
    EXPECT_LE(b, a);
    EXPECT_GT(b, a - cycle - 1.0L);
    rig_.run_ms(static_cast<uint32_t>(cycle / 0.6L) + 200);
    EXPECT_EQ(runtime::generator_states[kFocus1].phase, runtime::generator_states[kFocus2].phase);
    rig_.run_ms(500);
    EXPECT_EQ(runtime::generator_states[kFocus1].phase, runtime::generator_states[kFocus2].phase);
    EXPECT_EQ(rig_.dmx(1, 9), rig_.dmx(1, 25));
}

TEST_F(Generators, RecordsTheEngineLeavesAlone) {
    struct Case {
        const char* name;
        void (*arrange)();
    };
    const Case cases[] = {
        {"pan channel", [] { runtime::function_record_table[kFocus1].pantilt_role = 1; }},
        {"slave console on AUTO",
         [] {
             runtime::function_record_table[kFocus1].slave_group = 2;
             setup::setup_data.set_u8(setup::kSetupAutoManual + 1, 0);
         }},
        {"effects stopped", [] { runtime::run_flags &= ~runtime::RUN_EFFECTS_RUNNING; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        programmer::set_function_value(kFocus1, 60);
        rig_.run_ms(50);
        ASSERT_EQ(rig_.dmx(1, 9), 60);
        c.arrange();
        run_generator(kFocus1, 60, 50, 170, kPulseUp);
        rig_.run_ms(200);
        EXPECT_EQ(rig_.dmx(1, 9), 60);
        // Put the record back for the next case.
        runtime::function_record_table[kFocus1].pantilt_role = 0;
        runtime::function_record_table[kFocus1].slave_group = 0;
        runtime::run_flags |= runtime::RUN_EFFECTS_RUNNING;
        programmer::set_generator_param(byte_of(kFocus1, kSwing), 0);
        rig_.run_ms(50);
    }
    // A slave console group on MANUAL runs.
    runtime::function_record_table[kFocus1].slave_group = 2;
    setup::setup_data.set_u8(setup::kSetupAutoManual + 1, 1);
    run_generator(kFocus1, 60, 50, 170, kPulseUp);
    rig_.run_ms(200);
    EXPECT_EQ(rig_.dmx(1, 9), 160);
}

TEST_F(Generators, PanChannelsNeverRunAChannelGenerator) {
    programmer::set_function_value(kPan1, 90);
    run_generator(kPan1, 90, 50, 170, kPulseUp);
    rig_.run_ms(200);
    EXPECT_EQ(rig_.dmx(1, 1), 90);
}

TEST_F(Generators, DimmerLevelsGoOutWithTheWave) {
    // Fixture 11, a dimmer on universe 2 at 57, goes out by the masters' path.
    run_generator(kDimmer11, 20, 10, 170, kPulseUp);
    rig_.run_ms(100);
    EXPECT_EQ(rig_.dmx(2, 57), 40);
}

TEST_F(Generators, RunningParametersOutOfRangeAreHeldToTheirLimits) {
    // Bytes the merge could bring from a damaged memory: the engine must
    // not index its phase tables with them.
    programmer::set_function_value(kFocus1, 50);
    rig_.run_ms(50);
    runtime::generator_states[kFocus1].parameters = {60, 250, 255, 255, 255, 255};
    rig_.run_ms(500);
    EXPECT_LE(rig_.dmx(1, 9), 170);
    EXPECT_EQ(runtime::generator_states[kFocus1].previous_speed, 170);
}

TEST_F(Generators, SetterLayersAndRefusals) {
    struct Case {
        const char* name;
        void (*arrange)();
        uint8_t live, manual, colour;
    };
    const Case cases[] = {
        {"live", [] {}, 77, 0, programmer::kColourReachesStage},
        {"blind", [] { runtime::run_flags |= runtime::RUN_BLIND; }, 255, 0, programmer::kColourHeldBack},
        {"frozen", [] { runtime::generator_flags[byte_of(kFocus1, kSpeed)] |= runtime::FLAG_FROZEN; }, 255, 0,
         programmer::kColourHeldBack},
        {"sequence running", [] { playback::sequence_table[2].mode = 1; }, 255, 0, programmer::kColourHeldBack},
        {"manual and selected",
         [] {
             runtime::generator_flags[byte_of(kFocus1, kSpeed)] |= runtime::FLAG_MANUAL;
             programmer::fixture_selected[1] = 1;
         },
         255, 77, programmer::kColourReachesStage},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int16_t byte = byte_of(kFocus1, kSpeed);
        runtime::layer_generators[0][byte] = 255;
        runtime::manual_generators[byte] = 0;
        runtime::generator_flags[byte] = 0;
        runtime::run_flags &= ~runtime::RUN_BLIND;
        playback::sequence_table[2].mode = 0;
        programmer::fixture_selected[1] = 0;
        c.arrange();
        programmer::set_generator_param(byte, 77);
        EXPECT_EQ(runtime::layer_generators[0][byte], c.live);
        EXPECT_EQ(runtime::manual_generators[byte], c.manual);
        EXPECT_EQ(programmer::get_generator_param_colour(byte), c.colour);
    }
    runtime::run_flags &= ~runtime::RUN_BLIND;
    // Bytes outside the records in use are refused.
    programmer::set_generator_param(0, 5);
    programmer::set_generator_param(static_cast<int16_t>(runtime::function_record_count * 6 + 1), 5);
    EXPECT_EQ(runtime::layer_generators[0][0], 255);
}

TEST_F(Generators, WheelSetsTheSelectedFunctionOfEverySelectedFixture) {
    programmer::fixture_selected[1] = 1;
    programmer::fixture_selected[2] = 1;
    runtime::current_fixture_type = runtime::function_record_table[kFocus1].type;
    runtime::function_page = 1;
    runtime::selected_fader_bank0 = 9;  // FOCUS
    runtime::fader_bank = 1;
    runtime::run_flags |= runtime::RUN_LIVE_EDIT;
    runtime::clear_step_log();
    programmer::apply_wheel_to_generator_param(kSpeed, -30);  // fader up by 30
    const auto& wheel = runtime::wheel_states.generator_params[kSpeed];
    EXPECT_EQ(wheel.value, 30);
    EXPECT_EQ(wheel.raw, 20);  // 30 fader units of two thirds of a step
    // The generator's SPEED sits on fader widget 3, at 30 / 3.
    EXPECT_EQ(wheel.shown, 10);
    const ui::FaderWidget& widget = ui::function_fader_widgets[3];
    EXPECT_TRUE(widget.level == 10 || widget.saved_level == 10);
    for (int16_t record : {kFocus1, kFocus2}) {
        const int16_t byte = byte_of(record, kSpeed);
        EXPECT_EQ(runtime::programmer_generators[byte], 20);
        EXPECT_NE(runtime::generator_flags[byte] & runtime::FLAG_MANUAL, 0);
        EXPECT_EQ(runtime::manual_generators[byte], 20);
    }
    // The fader stops at 255; SWING is held to 127.
    programmer::apply_wheel_to_generator_param(kSwing, -400);
    EXPECT_EQ(runtime::wheel_states.generator_params[kSwing].value, 255);
    EXPECT_EQ(runtime::programmer_generators[byte_of(kFocus1, kSwing)], 127);
}

// The float sine and cosine round as the extended-precision functions do:
// on the double path, at the boundary cases that take the extended one and
// past the angle limit.
TEST(EffectSines, RoundAsTheExtendedPrecisionFunctions) {
    const long double pi = std::acos(-1.0L);
    std::vector<long double> angles = {0.0L, 1e-30L, -1e-12L, pi, -pi, pi / 2, 2 * pi, 12 * pi, 999.9L, 1000.1L, 1e7L};
    for (int i = 0; i < 20000; ++i) angles.push_back(-45.0L + 90.0L * i / 20000.0L + 1e-7L * (i % 7));
    // Angles whose sine lies a hair from the midpoint of two floats: the
    // double sine rounds the other way for some of them.
    for (int k = 0; k < 4000; ++k) {
        const float f = 0.05f + static_cast<float>(k) * 0.0002f;
        const long double midpoint = f + (static_cast<long double>(std::nextafter(f, 2.0f)) - f) / 2;
        angles.push_back(std::asin(midpoint));
        angles.push_back(std::acos(midpoint));
    }
    for (long double a : angles) {
        EXPECT_EQ(programmer::sine_as_float(a), static_cast<float>(std::sin(a))) << static_cast<double>(a);
        EXPECT_EQ(programmer::cosine_as_float(a), static_cast<float>(std::cos(a))) << static_cast<double>(a);
    }
    EXPECT_TRUE(std::signbit(programmer::sine_as_float(-0.0L)));
    EXPECT_FALSE(std::signbit(programmer::sine_as_float(0.0L)));
}

// A record's wave is kept while its inputs hold (a clock that did not move,
// SPEED 0). Every pass of a schedule that stops the clock, changes speeds,
// delays, swings and bases, must leave the phases and levels a pass with no
// kept waves leaves.
TEST_F(Generators, KeptWavesMatchAFreshComputationEveryPass) {
    std::vector<int16_t> records;
    for (int16_t r = 1; r <= runtime::function_record_count && records.size() < 5; ++r) {
        const runtime::FunctionRecord& e = runtime::function_record_table[r];
        if (e.pantilt_role == 0 && e.dimmer == 0 && e.strobe == 0 && e.slave_group == 0) records.push_back(r);
    }
    ASSERT_EQ(records.size(), 5u);
    struct Snapshot {
        std::vector<runtime::GeneratorState> states;
        std::vector<uint16_t> bases, sent;
        std::array<std::array<long double, runtime::kEffectSpeeds>, runtime::kEffectDirections> shared{};
    };
    const auto take = [&records] {
        Snapshot s;
        for (int16_t r : records) {
            s.states.push_back(runtime::generator_states[r]);
            s.bases.push_back(runtime::output_base_values[r]);
            s.sent.push_back(runtime::last_sent_values[r]);
        }
        s.shared = runtime::shared_phases;
        return s;
    };
    const auto put = [&records](const Snapshot& s) {
        for (size_t i = 0; i < records.size(); ++i) {
            runtime::generator_states[records[i]] = s.states[i];
            runtime::output_base_values[records[i]] = s.bases[i];
            runtime::last_sent_values[records[i]] = s.sent[i];
        }
        runtime::shared_phases = s.shared;
    };
    const auto params = [&records](size_t i) -> std::array<uint8_t, 6>& {
        return runtime::generator_states[records[i]].parameters;
    };
    // SWING, SPEED, MODE, DELAY, SHIFT, WAIT: records 0 and 1 share a speed,
    // record 2 swings at SPEED 0 (a frozen wave), 3 and 4 run backward.
    const std::array<std::array<uint8_t, 6>, 5> start = {{{40, 60, 0, 0, 0, 0},
                                                          {50, 60, 8, 30, 1, 2},
                                                          {60, 0, 0, 40, 0, 0},
                                                          {30, 90, 4, 0, 0, 1},
                                                          {70, 90, 28, 85, 0, 0}}};
    for (size_t i = 0; i < records.size(); ++i) {
        runtime::generator_states[records[i]] = {};
        runtime::generator_states[records[i]].previous_speed = 60;
        params(i) = start[i];
        runtime::output_base_values[records[i]] = static_cast<uint16_t>(60 + 30 * i);
    }
    runtime::generator_states[records[1]].phase = 5000.0L;  // pulled toward record 0
    runtime::generator_states[records[2]].phase = 777.0L;
    const Snapshot initial = take();
    runtime::run_flags |= runtime::RUN_EFFECTS_RUNNING;

    // The poll's time and the edits before pass n.
    const auto arrange = [&params, &records](int n) {
        runtime::clock_delta = n % 3 == 0 ? 7 : 0;
        if (n == 12) params(0)[1] = 40;                        // the first of speed 60 leaves it
        if (n == 18) params(0)[1] = 60;                        // and comes back, rescaled
        if (n == 22) params(1)[3] = 120;                       // DELAY with the clock stopped
        if (n == 23) runtime::generator_states[records[0]].phase += 10000.0L;  // moves record 1's reference
        if (n == 25) runtime::output_base_values[records[3]] = 200;
        if (n == 28) params(3) = {0, 60, 0, 0, 0, 0};          // stopped: follows the phase of record 0
        if (n == 31) params(3)[0] = 30;
        if (n == 34) params(2)[2] = 8;                         // the frozen wave changes class
        if (n == 37) params(4)[1] = 60;                        // joins speed 60 backward
    };
    constexpr int kPasses = 45;
    std::vector<Snapshot> kept, fresh;
    for (bool keep : {true, false}) {
        put(initial);
        programmer::reset_channel_generators_globals();
        for (int n = 0; n < kPasses; ++n) {
            arrange(n);
            if (!keep) programmer::reset_channel_generators_globals();
            programmer::shared_phase_valid = {};  // a new pass, as the figure engine starts it
            programmer::run_generators_tick();
            (keep ? kept : fresh).push_back(take());
        }
    }
    std::set<std::vector<uint16_t>> distinct;
    for (int n = 0; n < kPasses; ++n) {
        for (size_t i = 0; i < records.size(); ++i) {
            EXPECT_EQ(kept[n].states[i].phase, fresh[n].states[i].phase) << "pass " << n << " record " << i;
            EXPECT_EQ(kept[n].states[i].previous_speed, fresh[n].states[i].previous_speed) << "pass " << n;
            EXPECT_EQ(kept[n].sent[i], fresh[n].sent[i]) << "pass " << n << " record " << i;
        }
        distinct.insert(kept[n].sent);
    }
    EXPECT_GT(distinct.size(), 10u);  // the levels move
}

}  // namespace

namespace {

// The wave as its formula reads, every step in extended precision with the
// library's floor and sine: the engine's cheaper arithmetic must give the
// same float and leave the same phase and shared phase, bit for bit.
float reference_wave(int previous, int speed, int mode, int delay, int shift, int wait, long double* phase) {
    const int s = std::clamp(speed, 0, 170);
    const int p = std::clamp(previous, 0, 170);
    const int v = s != 0 ? s : p;
    if (v == 0) return 0.0f;
    const int c = std::min(std::max(mode, 0) / 4 + 1, 12);
    const size_t d = c % 2 == 0 ? 1 : 0;
    const auto s2 = static_cast<long double>(v * v);
    const long double period = 2.0L * std::acos(-1.0L) / (s2 * programmer::kEffectAngularScale) * 1000.0L;
    const long double shift_ms = shift * period;
    const long double wait_ms = wait * period / 4.0L;
    const long double delay_ms = period * (static_cast<long double>(delay) / 170.0L);
    const long double cycle = period + wait_ms;

    long double& ph = *phase;
    if (s != 0 && p != 0 && s != p) ph = ph * static_cast<long double>(p * p) / static_cast<long double>(s * s);
    const long double ref = runtime::shared_phases[d][static_cast<size_t>(s)];
    uint8_t& valid = programmer::shared_phase_valid[d][static_cast<size_t>(s)];
    if (ref != ph && s != 0 && valid == 1) {
        ph += cycle * std::floor((ref - ph) / cycle);
        const long double step = 0.6L * static_cast<long double>(runtime::clock_delta);
        if (ref > ph) {
            ph = std::min(ph + step, ref);
        } else if (ref < ph) {
            ph = std::max(ph - step, ref);
        }
    }
    if (valid == 0) {
        valid = 1;
        runtime::shared_phases[d][static_cast<size_t>(s)] = ph;
    }
    const long double x = ph - delay_ms - shift_ms;
    long double t = std::fabs(x - std::floor(x / cycle) * cycle);
    if (t > period) t = 0.0L;
    if (c == 1 || c == 2 || c == 7 || c == 8) return static_cast<float>(std::sin(s2 * programmer::kEffectAngularScale * t / 1000.0L));
    const float a = std::fabs(static_cast<float>(std::sin(s2 * (programmer::kEffectAngularScale / 2) * t / 1000.0L)));
    return c == 3 || c == 4 || c == 9 || c == 10 ? a : -a;
}

bool same_bits(long double a, long double b) {
    const auto* x = reinterpret_cast<const unsigned char*>(&a);
    return std::equal(x, x + 10, reinterpret_cast<const unsigned char*>(&b));
}

TEST(EffectFloor, EqualsTheLibraryFloor) {
    std::vector<long double> values = {0.0L, -0.0L, 0.5L, -0.5L, 1.5L, 2.5L, -2.5L, 3.0L, -3.0L, 1e-300L, -1e-300L,
                                       0x1p62L, -0x1p62L, 0x1p63L, 1e30L, -1e30L, 4611686018427387903.5L};
    for (long double base : {1.0L, 7.0L, 1e6L, 123456789.0L, 0x1p61L}) {
        for (long double v : {base, -base}) {
            values.push_back(v);
            values.push_back(std::nextafter(v, 0.0L));
            values.push_back(std::nextafter(v, v * 2));
            values.push_back(v + 0.5L);
        }
    }
    values.push_back(std::numeric_limits<long double>::infinity());
    for (long double v : values) {
        EXPECT_TRUE(same_bits(programmer::floor_exact(v), std::floor(v))) << static_cast<double>(v);
    }
    EXPECT_TRUE(std::isnan(programmer::floor_exact(std::numeric_limits<long double>::quiet_NaN())));
}

// The wave and the phases it leaves equal the extended-precision formula at
// its hard cases: phases on and one step either side of a cycle boundary and
// of the start of the pause, huge and negative phases, speed changes (the
// phase rescaled), shared phases a few cycles or one step away (the pull),
// and sines a hair from a float rounding boundary.
TEST_F(Generators, WavesEqualTheExtendedPrecisionFormula) {
    struct Shared {
        bool valid;
        long double offset;  // the shared phase less the record's
    };
    const auto check = [](int previous, int speed, int mode, int delay, int shift, int wait, long double phase,
                                   Shared shared) {
        const int c = std::min(mode / 4 + 1, 12);
        const size_t d = c % 2 == 0 ? 1 : 0;
        const auto s = static_cast<size_t>(std::clamp(speed, 0, 170));
        long double phases[2] = {phase, phase};
        float waves[2] = {};
        long double shared_after[2] = {};
        for (int k = 0; k < 2; ++k) {
            programmer::shared_phase_valid = {};
            runtime::shared_phases = {};
            if (shared.valid) {
                programmer::shared_phase_valid[d][s] = 1;
                runtime::shared_phases[d][s] = phase + shared.offset;
            }
            waves[k] = k == 0 ? reference_wave(previous, speed, mode, delay, shift, wait, &phases[k])
                              : programmer::compute_generator_value(static_cast<int16_t>(previous), static_cast<int16_t>(speed),
                                                                    static_cast<int16_t>(mode), static_cast<int16_t>(delay),
                                                                    static_cast<int16_t>(shift), static_cast<int16_t>(wait), &phases[k]);
            shared_after[k] = runtime::shared_phases[d][s];
        }
        const std::string where = "speed " + std::to_string(previous) + "->" + std::to_string(speed) + " mode " +
                                  std::to_string(mode) + " delay " + std::to_string(delay) + " shift " +
                                  std::to_string(shift) + " wait " + std::to_string(wait) + " phase " +
                                  std::to_string(static_cast<double>(phase));
        EXPECT_EQ(std::bit_cast<uint32_t>(waves[0]), std::bit_cast<uint32_t>(waves[1])) << where;
        EXPECT_TRUE(same_bits(phases[0], phases[1])) << where;
        EXPECT_TRUE(same_bits(shared_after[0], shared_after[1])) << where;
    };
    runtime::clock_delta = 5;
    const long double pi = std::acos(-1.0L);
    for (int speed : {1, 60, 113, 170}) {
        const long double period = programmer::wave_period_s(speed) * 1000.0L;
        for (int wait : {0, 1, 170}) {
            for (int delay : {0, 85}) {
                for (int shift : {0, 170}) {
                    const long double cycle = period + wait * period / 4.0L;
                    const long double start = period * (static_cast<long double>(delay) / 170.0L) + shift * period;
                    std::vector<long double> phases = {0.0L, 5.0L, -5.0L, 1999999995.0L, -1999999995.0L, 1234.5678L};
                    for (long double k : {0.0L, 1.0L, 3.0L, 100000.0L, -2.0L}) {
                        for (long double edge : {start + k * cycle, start + k * cycle + period}) {
                            phases.insert(phases.end(), {edge, std::nextafter(edge, -1e30L), std::nextafter(edge, 1e30L)});
                        }
                    }
                    for (long double phase : phases) {
                        for (int mode : {0, 4, 8, 20, 44}) check(speed, speed, mode, delay, shift, wait, phase, {false, 0});
                        check(speed, speed, 0, delay, shift, wait, phase, {true, 0});
                        check(speed, speed, 4, delay, shift, wait, phase, {true, 3 * cycle + 2.0L});
                        check(speed, speed, 0, delay, shift, wait, phase, {true, -2.5L * cycle});
                        check(speed, speed, 0, delay, shift, wait, phase, {true, std::nextafter(2 * cycle, 0.0L)});
                        check(1 + speed % 170, speed, 8, delay, shift, wait, phase, {false, 0});
                        check(1 + speed % 170, speed, 0, delay, shift, wait, phase, {true, 17.5L});
                        check(speed, 0, 36, delay, shift, wait, phase, {false, 0});
                    }
                }
            }
        }
        // Phases whose sine lies a hair from the midpoint of two floats.
        const long double rate = static_cast<long double>(speed * speed) * programmer::kEffectAngularScale;
        for (int k = 0; k < 100; ++k) {
            const float f = 0.05f + static_cast<float>(k) * 0.0094f;
            const long double midpoint = f + (static_cast<long double>(std::nextafter(f, 2.0f)) - f) / 2;
            for (long double angle : {std::asin(midpoint), pi - std::asin(midpoint), pi + std::asin(midpoint)}) {
                check(speed, speed, 0, 0, 0, 0, angle * 1000.0L / rate, {false, 0});
                check(speed, speed, 8, 0, 0, 0, angle * 2000.0L / rate, {false, 0});
            }
        }
    }
}

// Records whose wave inputs are the same take one computation; any input
// that differs (the phase by one step, the previous speed, DELAY, the class,
// the direction) gives its own. Each record's phase and level equal a
// computation of its own, with the shared phases of its speed set before the
// pass so that the order of the records does not matter.
TEST_F(Generators, RecordsWithTheSameInputsShareAWave) {
    std::vector<int16_t> records;
    for (int16_t r = 1; r <= runtime::function_record_count && records.size() < 9; ++r) {
        const runtime::FunctionRecord& e = runtime::function_record_table[r];
        int lo = 0, hi = 0;
        programmer::function_range(r, lo, hi);
        const bool plain = e.pantilt_role == 0 && e.dimmer == 0 && e.strobe == 0 && e.slave_group == 0;
        if (plain && lo == 0 && hi == 255 && (runtime::channel_flags[r] & runtime::FLAG_INVERTED) == 0) records.push_back(r);
    }
    ASSERT_EQ(records.size(), 9u);
    struct Start {
        std::array<uint8_t, 6> params;  // SWING, SPEED, MODE, DELAY, SHIFT, WAIT
        long double phase;
        uint8_t previous_speed;
    };
    const Start starts[] = {
        {{50, 60, 0, 30, 1, 2}, 5000.0L, 60},
        {{20, 60, 0, 30, 1, 2}, 5000.0L, 60},                           // another SWING: the same wave
        {{50, 60, 0, 30, 1, 2}, std::nextafter(5000.0L, 0.0L), 60},     // one step of the phase away
        {{50, 60, 0, 30, 1, 2}, 5000.0L, 90},                           // rescaled from another speed
        {{50, 60, 0, 31, 1, 2}, 5000.0L, 60},                           // another DELAY
        {{50, 60, 8, 30, 1, 2}, 5000.0L, 60},                           // humps, forward
        {{50, 60, 4, 30, 1, 2}, 5000.0L, 60},                           // backward
        {{50, 60, 0, 30, 2, 2}, 5000.0L, 60},                           // another SHIFT
        {{50, 60, 0, 30, 1, 3}, 5000.0L, 60},                           // another WAIT
    };
    for (size_t i = 0; i < records.size(); ++i) {
        runtime::GeneratorState& g = runtime::generator_states[records[i]];
        g = {};
        g.parameters = starts[i].params;
        g.phase = starts[i].phase;
        g.previous_speed = starts[i].previous_speed;
        runtime::output_base_values[records[i]] = 128;
    }
    runtime::run_flags |= runtime::RUN_EFFECTS_RUNNING;
    runtime::clock_delta = 5;
    std::set<uint16_t> levels;
    for (int pass = 0; pass < 6; ++pass) {
        // Both directions' shared phase of speed 60 set, far from the records'.
        programmer::shared_phase_valid = {};
        for (size_t d = 0; d < 2; ++d) {
            programmer::shared_phase_valid[d][60] = 1;
            runtime::shared_phases[d][60] = 100000.0L + 250.0L * pass;
        }
        std::vector<long double> expected_phase;
        std::vector<uint16_t> expected_level;
        for (int16_t r : records) {
            const runtime::GeneratorState& g = runtime::generator_states[r];
            const bool backward = g.parameters[2] == 4;
            long double phase = g.phase + (backward ? -5.0L : 5.0L);
            const float w = programmer::compute_generator_value(
                g.previous_speed, g.parameters[1], g.parameters[2], g.parameters[3], g.parameters[4], g.parameters[5], &phase);
            const float shaped = g.parameters[2] == 8 ? std::max(w, 0.0f) : w;
            expected_phase.push_back(phase);
            expected_level.push_back(static_cast<uint16_t>(std::clamp(128 + static_cast<int>(2.0f * g.parameters[0] * shaped), 0, 255)));
        }
        programmer::run_generators_tick();
        for (size_t i = 0; i < records.size(); ++i) {
            EXPECT_TRUE(same_bits(runtime::generator_states[records[i]].phase, expected_phase[i])) << "pass " << pass << " record " << i;
            EXPECT_EQ(runtime::last_sent_values[records[i]], expected_level[i]) << "pass " << pass << " record " << i;
            levels.insert(runtime::last_sent_values[records[i]]);
        }
    }
    EXPECT_GT(levels.size(), 10u);  // the waves differ and move
}

}  // namespace
