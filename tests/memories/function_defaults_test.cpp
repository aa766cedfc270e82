// SELECT FUNCTIONS (set to default) on the demo rig with group keys and the
// class keys: the chosen functions take their channels' default values at
// once, in the programmer and on stage; FIGURE held stops effects instead.
#include "memories/function_defaults.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <tuple>

#include "../programmer/programmer_test_rig.h"
#include "programmer/fixture_groups.h"
#include "programmer/programmer_values.h"
#include "runtime/config_records.h"
#include "runtime/console_state.h"
#include "runtime/key_codes.h"
#include "runtime/key_leds.h"
#include "runtime/show_tables.h"

namespace {

using namespace runtime;

// Demo rig records: fixture 3 (SPOT16, universe 1 from 33) 33..48: pan 33,
// pan fine 34, tilt 35, tilt fine 36, colour wheel 37 (default 0), gobo
// wheel 38 (0), focus 41 (128), strobe 45 (255), intensity 46 (0).
// Fixture 4: 49..64. Fixture 5 (WASHCMY, universe 1 from 65) 65..76: pan 65,
// cyan 69, magenta 70, yellow 71, CTO 72, zoom 73 (128), intensity 75.
constexpr uint16_t kProgrammed = 100;
constexpr uint8_t kSwing = 7, kFigureSwing = 9;

size_t generator(int record, int p) { return static_cast<size_t>((record - 1) * 6 + p); }
size_t figure(int fixture, int p) { return static_cast<size_t>((fixture - 1) * 10 + p); }

class DefaultValueKeys : public programmer_test::DemoRig {
protected:
    void SetUp() override {
        DemoRig::SetUp();
        programmer_test::empty_programmer_with_default_times();
        // Fixtures 3, 4 and 5 at 100 with an effect running, on stage.
        for (const auto& [fixture, first, count] : {std::tuple{3, 33, 16}, std::tuple{4, 49, 16}, std::tuple{5, 65, 12}}) {
            for (int r = first; r < first + count; ++r) {
                programmer::set_function_value(static_cast<int16_t>(r), kProgrammed);
                programmer_values[r] = kProgrammed;
                programmer_generators[generator(r, 1)] = kSwing;
            }
            programmer_figures[figure(fixture, 1)] = kFigureSwing;
            programmer_figures[figure(fixture, 2)] = kFigureSwing;
        }
        rig_.run_ms(50);
    }
    // SELECT FUNCTIONS held, the key, let go (the 500 ms window passes).
    void default_with(int16_t key, bool figure_held = false) {
        rig_.hold(KEY_SELECT_FUNCTIONS, 30);
        if (figure_held) rig_.hold(KEY_FIGURE, 20);
        rig_.press(key, 20);
        if (figure_held) rig_.release(KEY_FIGURE, 20);
        rig_.release(KEY_SELECT_FUNCTIONS, 600);
    }
    static void select(std::initializer_list<int> fixtures) {
        programmer::fixture_selected.fill(0);
        for (int f : fixtures) programmer::fixture_selected[static_cast<size_t>(f)] = 1;
        current_fixture = static_cast<int16_t>(*fixtures.begin());
    }
    static uint16_t value(int r) { return programmer_values[r]; }
};

// A group key: every function but pan and tilt of the group's fixtures.
TEST_F(DefaultValueKeys, AGroupKeyResetsTheGroupsFixturesButPanAndTilt) {
    programmer::group_table[2][3] = 1;
    programmer::group_table[2][4] = 1;
    default_with(group_key(2));
    for (const int first : {33, 49}) {
        EXPECT_EQ(value(first + 4), 0) << first << ": colour wheel";
        EXPECT_EQ(value(first + 8), 128) << first << ": focus";
        EXPECT_EQ(value(first + 12), 255) << first << ": strobe";
        EXPECT_EQ(value(first + 13), 0) << first << ": intensity";
        for (int pt = 0; pt < 4; ++pt) EXPECT_EQ(value(first + pt), kProgrammed) << first << ": pan/tilt " << pt;
        EXPECT_EQ(programmer_generators[generator(first + 8, 1)], kSwing) << "FIGURE up: the effect runs on";
    }
    EXPECT_EQ(value(73), kProgrammed) << "fixture 5 is in no chosen group";
    rig_.run_ms(50);
    EXPECT_EQ(rig_.dmx(1, 41), 128) << "fixture 3's focus on stage at once";
    EXPECT_EQ(rig_.dmx(1, 45), 255) << "fixture 3's strobe";
    EXPECT_EQ(rig_.dmx(1, 73), kProgrammed) << "fixture 5's zoom stays";

    // FIGURE held with the group: the effects stop, the values stay. Its LED
    // blinks while it is up and is lit while it is held.
    programmer_values[41] = kProgrammed;
    rig_.hold(KEY_SELECT_FUNCTIONS, 30);
    EXPECT_EQ(key_led_cache[KEY_FIGURE], LED_BLINK);
    rig_.hold(KEY_FIGURE, 20);
    EXPECT_EQ(key_led_cache[KEY_FIGURE], LED_ON);
    rig_.release(KEY_FIGURE, 20);
    EXPECT_EQ(key_led_cache[KEY_FIGURE], LED_BLINK);
    rig_.release(KEY_SELECT_FUNCTIONS, 600);
    default_with(group_key(2), true);
    EXPECT_EQ(value(41), kProgrammed);
    EXPECT_EQ(programmer_generators[generator(41, 1)], 0);
    EXPECT_EQ(programmer_generators[generator(57, 1)], 0);
    EXPECT_EQ(programmer_generators[generator(73, 1)], kSwing);
}

// The class keys act on the selected fixtures only: 153 colour (never the
// dimmer), 152 the beam (gobo, focus, zoom ...), 151 pan and tilt; FIGURE held with 151 stops the
// figure and keeps the values.
TEST_F(DefaultValueKeys, ClassKeysResetTheirFunctionsOfTheSelection) {
    select({5, 3});
    default_with(KEY_PRESET_3);
    for (int r : {69, 70, 71, 72}) EXPECT_EQ(value(r), 0) << r;
    EXPECT_EQ(value(75), kProgrammed) << "the intensity is a dimmer";
    EXPECT_EQ(value(65), kProgrammed);
    EXPECT_EQ(value(37), 0) << "the spot's colour wheel";
    EXPECT_EQ(value(53), kProgrammed) << "fixture 4 is not selected";
    EXPECT_EQ(value(38), kProgrammed) << "the gobo wheel is no colour";
    rig_.run_ms(50);
    EXPECT_EQ(rig_.dmx(1, 69), 0) << "fixture 5's cyan on stage at once";
    EXPECT_EQ(rig_.dmx(1, 53), kProgrammed) << "fixture 4's colour wheel stays";

    // The beam functions: gobo, focus and zoom among them.
    default_with(KEY_PRESET_2);
    EXPECT_EQ(value(38), 0) << "the spot's gobo wheel";
    EXPECT_EQ(value(41), 128) << "the spot's focus";
    EXPECT_EQ(value(73), 128) << "the wash's zoom";
    EXPECT_EQ(value(54), kProgrammed) << "fixture 4 is not selected";
    EXPECT_EQ(value(45), kProgrammed) << "the strobe is no beam function";
    EXPECT_EQ(value(33), kProgrammed) << "nor is pan";

    default_with(KEY_PRESET_1, true);
    EXPECT_EQ(value(33), kProgrammed) << "FIGURE held: the values stay";
    EXPECT_EQ(programmer_figures[figure(3, 1)], 0);
    EXPECT_EQ(programmer_figures[figure(3, 2)], 0);
    EXPECT_EQ(programmer_figures[figure(5, 1)], 0);
    EXPECT_EQ(programmer_figures[figure(4, 1)], kFigureSwing);

    default_with(KEY_PRESET_1);
    for (int r : {33, 35, 65, 67}) EXPECT_EQ(value(r), 128) << r;
    for (int r : {34, 36}) EXPECT_EQ(value(r), 0) << r;
    EXPECT_EQ(value(49), kProgrammed) << "fixture 4 is not selected";
    EXPECT_EQ(value(45), kProgrammed) << "the strobe is no pan/tilt";
}

// Opened while the faders show the effect bank, the command brings them back
// to the function values: its fader keys choose functions, as their LEDs say.
TEST_F(DefaultValueKeys, TheEffectBankGivesWayToTheFunctionValues) {
    rig_.press(fixture_key(3));
    rig_.run_ms(50);
    ASSERT_EQ(current_fixture, 3);
    rig_.press(KEY_FIGURE);
    rig_.run_ms(50);
    ASSERT_NE(fader_bank, 0);
    ASSERT_EQ(key_led_cache[KEY_FIGURE], LED_ON);
    rig_.hold(KEY_SELECT_FUNCTIONS, 30);
    EXPECT_EQ(fader_bank, 0);
    EXPECT_EQ(key_led_cache[KEY_FIGURE], LED_BLINK) << "FIGURE now chooses the effects only";
    EXPECT_EQ(key_led_cache[fader_key(14)], LED_BLINK_BOTH) << "function 14 can be chosen";
    rig_.press(fader_key(14), 20);
    rig_.release(KEY_SELECT_FUNCTIONS, 600);
    EXPECT_EQ(value(46), 0) << "fixture 3's intensity at its default";
    EXPECT_EQ(value(41), kProgrammed) << "its focus was not chosen";
}

}  // namespace
