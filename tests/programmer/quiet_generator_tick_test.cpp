// The generator pass on an idle demo rig: once every record is quiet (SWING
// 0) the pass is skipped, and a change of anything the pass reads still
// reaches the DMX output exactly as a pass that is not skipped sends it.
#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "memories/master_output.h"
#include "memories/submaster_cells.h"
#include "programmer/channel_generators.h"
#include "programmer/programmer_values.h"
#include "programmer_test_rig.h"
#include "runtime/channel_levels.h"
#include "runtime/console_flags.h"
#include "runtime/fixture_tables.h"
#include "runtime/show_tables.h"
#include "runtime/timers.h"
#include "setup/fixture_type.h"

namespace {

constexpr int16_t kFocus1 = 9;      // fixture 1, a plain channel: universe 1 at 9
constexpr int16_t kDimmer11 = 145;  // fixture 11, a dimmer: universe 2 at 57
constexpr int kFixture11 = 11;
constexpr uint8_t kFocusBase = 60;
constexpr uint8_t kDimmerBase = 200;

class QuietGeneratorTick : public programmer_test::DemoRig {
protected:
    void SetUp() override {
        DemoRig::SetUp();
        programmer::set_function_value(kFocus1, kFocusBase);
        programmer::set_function_value(kDimmer11, kDimmerBase);
        rig_.run_ms(20);
    }

    uint8_t focus() const { return rig_.dmx(1, 9); }
    uint8_t dimmer() const { return rig_.dmx(2, 57); }

    // Both universes and the effect state of every record in use.
    struct Image {
        std::vector<uint8_t> dmx;
        std::vector<uint8_t> generators;
        bool operator==(const Image&) const = default;
    };
    Image image() const {
        Image i;
        for (int u = 1; u <= 2; ++u) {
            for (int c = 1; c <= 512; ++c) i.dmx.push_back(rig_.dmx(u, c));
        }
        const auto* bytes = reinterpret_cast<const uint8_t*>(runtime::generator_states);
        for (int r = 1; r <= runtime::function_record_count; ++r) {
            // The phase's value bytes, the previous speed and the parameters.
            const uint8_t* g = bytes + static_cast<size_t>(r) * sizeof(runtime::GeneratorState);
            i.generators.insert(i.generators.end(), g, g + 10);
            i.generators.insert(i.generators.end(), g + offsetof(runtime::GeneratorState, previous_speed),
                                g + offsetof(runtime::GeneratorState, parameters) + 6);
        }
        return i;
    }

    // A pass that cannot be skipped (its memory of the last quiet pass
    // dropped) must find nothing left to do.
    void expect_a_full_pass_changes_nothing() {
        const Image before = image();
        programmer::reset_channel_generators_globals();
        rig_.run_ms(1);
        EXPECT_TRUE(image() == before);
    }
};

TEST_F(QuietGeneratorTick, AnIdleRigSkipsThePass) {
    const uint64_t skipped = programmer::generator_ticks_skipped;
    rig_.run_ms(50);
    EXPECT_GE(programmer::generator_ticks_skipped - skipped, 45u);
    EXPECT_EQ(focus(), kFocusBase);
    EXPECT_EQ(dimmer(), kDimmerBase);
    expect_a_full_pass_changes_nothing();
}

// Each case changes one input of the pass while the rig idles, then checks
// the level it must bring and that a pass which is not skipped agrees.
TEST_F(QuietGeneratorTick, EachInputChangeReachesTheOutput) {
    const auto scaled_dimmer = [](int closed) {
        return memories::scale_dimmer_value(kDimmerBase, closed, memories::master_factor(kFixture11));
    };
    setup::FixtureTypeDef* dimmer_type =
        setup::fixture_type_defs[static_cast<size_t>(runtime::function_record_table[kDimmer11].type) + 1];
    ASSERT_NE(dimmer_type, nullptr);
    const uint8_t closed = dimmer_type->bytes[setup::kTypeDimmerClosed];
    const uint8_t open = dimmer_type->bytes[setup::kTypeDimmerClosed + 1];
    struct Case {
        const char* name;
        std::function<void()> change;
        std::function<int()> level;  // universe 1 or 2 level that must go out
        std::function<int()> expected;
    };
    const std::function<int()> focus_level = [this] { return focus(); };
    const std::function<int()> dimmer_level = [this] { return dimmer(); };
    const Case cases[] = {
        {"the merge brings a new base", [] { programmer::set_function_value(kFocus1, 77); }, focus_level,
         [] { return 77; }},
        {"GRAND moved", [this] { rig_.set_master_fader(1, 128); }, dimmer_level,
         [&] { return scaled_dimmer(closed); }},
        {"the fixture joins submaster 1",
         [this] {
             rig_.set_master_fader(3, 100);
             rig_.run_ms(5);  // SUB1 alone does not touch fixture 11
             ASSERT_EQ(dimmer(), kDimmerBase);
             memories::submaster_table[1][kFixture11] = 1;
         },
         dimmer_level, [&] { return scaled_dimmer(closed); }},
        {"the type's dimmer turned round under GRAND 128",
         [&, this] {
             rig_.set_master_fader(1, 128);
             rig_.run_ms(5);
             dimmer_type->bytes[setup::kTypeDimmerClosed] = 255;
             dimmer_type->bytes[setup::kTypeDimmerClosed + 1] = 0;
         },
         dimmer_level, [&] { return scaled_dimmer(255); }},
        {"another path sent a level and noted it",
         [] {
             runtime::set_channel_level(kFocus1, 200, 0, 0);
             runtime::last_sent_values[kFocus1] = 200;
         },
         focus_level, [] { return kFocusBase; }},
        {"another path sent a level without noting it", [] { runtime::set_channel_level(kFocus1, 200, 0, 0); },
         focus_level, [] { return 200; }},
        {"fixture step holds the unselected dimmer closed",
         [] { runtime::mode_flags |= runtime::MODE_FIXTURE_STEP; }, dimmer_level, [&] { return closed; }},
        {"a running engine moved the shared phase",
         [] { runtime::shared_phases[0][0] = 5000.0L; }, focus_level, [] { return kFocusBase; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rig_.run_ms(10);  // idle: the pass is being skipped
        const uint64_t skipped = programmer::generator_ticks_skipped;
        rig_.run_ms(5);
        ASSERT_GE(programmer::generator_ticks_skipped - skipped, 5u);
        c.change();
        rig_.run_ms(5);
        EXPECT_EQ(c.level(), c.expected());
        expect_a_full_pass_changes_nothing();
        // Back to the idle start for the next case.
        runtime::mode_flags &= ~runtime::MODE_FIXTURE_STEP;
        dimmer_type->bytes[setup::kTypeDimmerClosed] = closed;
        dimmer_type->bytes[setup::kTypeDimmerClosed + 1] = open;
        memories::submaster_table[1][kFixture11] = 0;
        rig_.set_master_fader(1, 255);
        rig_.set_master_fader(3, 255);
        programmer::set_function_value(kFocus1, kFocusBase);
        rig_.run_ms(5);
        runtime::set_channel_level(kFocus1, kFocusBase, 0, 0);
        rig_.run_ms(5);
        ASSERT_EQ(focus(), kFocusBase);
        ASSERT_EQ(dimmer(), kDimmerBase);
    }
    // The shared phase reached the quiet record's own phase.
    EXPECT_EQ(runtime::generator_states[kFocus1].phase, 5000.0L);
}

// A generator started on an idle rig runs at once.
TEST_F(QuietGeneratorTick, AGeneratorStartedOnAnIdleRigRuns) {
    rig_.run_ms(20);
    ASSERT_GT(programmer::generator_ticks_skipped, 0u);
    const int16_t first = (kFocus1 - 1) * 6;
    programmer::set_generator_param(static_cast<int16_t>(first + programmer::kSpeed), 170);
    programmer::set_generator_param(static_cast<int16_t>(first + programmer::kMode), 32);  // pulses up
    programmer::set_generator_param(static_cast<int16_t>(first + programmer::kSwing), 50);
    rig_.run_ms(50);
    EXPECT_EQ(focus(), kFocusBase + 100);
}

}  // namespace
