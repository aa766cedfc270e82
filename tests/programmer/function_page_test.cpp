// The keys around the fader panel, pressed on the demo rig: function pages,
// fader select per bank, the timing-group toggles, the trackerball pan/tilt
// key, PREDEFINED and COLOR.
#include "programmer/function_page.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "playback/cue_screen.h"
#include "programmer/fader_panel.h"
#include "programmer/fixture_selection.h"
#include "programmer/function_timings.h"
#include "programmer/library_values.h"
#include "programmer_test_rig.h"
#include "runtime/config_records.h"
#include "runtime/console_state.h"
#include "runtime/key_codes.h"
#include "runtime/key_leds.h"
#include "runtime/main_loop.h"
#include "setup/fixture_type.h"
#include "ui/message_line.h"

namespace {

using runtime::fader_key;

class FunctionPage : public programmer_test::DemoRig {
protected:
    void SetUp() override {
        DemoRig::SetUp();
        rig_.press(1);  // a SPOT16 of 16 functions
        ASSERT_EQ(runtime::current_fixture, 1);
        ASSERT_EQ(runtime::function_count, 16);
    }
    // Reads the cached LED state with the key code as the index, so the key code must not be
    // negative.
    static uint8_t led(int16_t key) { return runtime::key_led_cache[static_cast<size_t>(key)]; }
    // A type of 24 functions on the current fixture, for the second page.
    static void pretend_24_functions() {
        // Only the count is overwritten, not the fixture type, so build_fader_panel must run
        // afterwards for the fader keys to follow 24 functions.
        runtime::function_count = 24;
        programmer::build_fader_panel();
    }
};

// With 16 functions the page-2 key is refused and the page stays at 1.
TEST_F(FunctionPage, PageTwoNeedsMoreThanSixteenFunctions) {
    rig_.press(runtime::KEY_FUNCTION_PAGE_2);
    EXPECT_EQ(runtime::function_page, 1);
}

TEST_F(FunctionPage, ChangingPagesChoosesTheFaderOfTheSelectedFunctionOrAnEnd) {
    pretend_24_functions();
    // Pan/tilt mode is turned off and no function is selected, so the page change has no function
    // to follow and falls back to an end fader.
    runtime::mode_flags &= ~runtime::MODE_TRACKERBALL_PANTILT;
    runtime::selected_function = 0;
    rig_.press(runtime::KEY_FUNCTION_PAGE_2);
    EXPECT_EQ(runtime::function_page, 2);
    // With 24 functions, page 2's faders 1 to 8 stand for functions 17 to 24, so fader 1 is lit
    // and fader 9, which would be function 25, stays dark.
    EXPECT_EQ(runtime::selected_fader_bank0, 1) << "page 1 to 2 without a mapped function: fader 1";
    EXPECT_EQ(led(fader_key(1)), runtime::LED_ON_2);
    EXPECT_EQ(led(fader_key(9)), runtime::LED_OFF) << "function 25 does not exist";
    rig_.press(runtime::KEY_FUNCTION_PAGE_1);
    // Going down a page picks the last fader, 16, while going up picked the first.
    EXPECT_EQ(runtime::selected_fader_bank0, 16) << "page 2 to 1: fader 16";

    // A selected function on the new page keeps its fader.
    rig_.press(fader_key(5));
    // Fader 5 on page 1 is function 5, so after going to page 2 and back the selection still finds
    // fader 5.
    ASSERT_EQ(runtime::selected_function, 5);
    rig_.press(runtime::KEY_FUNCTION_PAGE_2);
    rig_.press(runtime::KEY_FUNCTION_PAGE_1);
    EXPECT_EQ(runtime::selected_fader_bank0, 5);
    EXPECT_EQ(programmer::remembered_page[1], 1);
}

TEST_F(FunctionPage, FaderKeysSelectWithinTheBank) {
    pretend_24_functions();
    rig_.press(runtime::KEY_FUNCTION_PAGE_2);
    // bank is written to fader_bank before each press, and bank0 and bank2 are the faders expected
    // to be selected in banks 0 and 2 afterwards.
    struct Step {
        const char* what;
        int16_t bank;
        int16_t fader;
        int16_t bank0;
        int16_t bank2;
    };
    // Steps run in order on shared state, so a refused press is seen as an unchanged value: fader
    // 9 on page 2 leaves bank 0 at 8.
    const Step steps[] = {
        {"a function of page 2", 0, 8, 8, 1},
        {"page 2 fader 9 is function 25, beyond the 24: ignored", 0, 9, 8, 1},
        {"the figure bank takes 10", 2, 10, 8, 10},
        {"but not 11", 2, 11, 8, 10},
        {"and 16", 2, 16, 8, 16},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        runtime::fader_bank = s.bank;
        rig_.press(fader_key(s.fader));
        EXPECT_EQ(runtime::selected_fader_bank0, s.bank0);
        EXPECT_EQ(runtime::selected_fader_bank2, s.bank2);
    }
    // The last bank-0 press was page 2's fader 8, which is function 16 + 8 = 24, and it is also
    // the fader held in remembered_fader[1].
    EXPECT_EQ(runtime::selected_function, 24);
    EXPECT_EQ(runtime::selected_function_type, 0);
    EXPECT_EQ(programmer::remembered_fader[1], 8);
    EXPECT_EQ(runtime::display_mode, 2);
}

// A fader key takes the wheel from another mode: that mode's title goes
// back to light blue and its keys go dark, as any change of wheel mode does.
TEST_F(FunctionPage, AFaderKeyTakesTheWheelFromASequence) {
    rig_.press(runtime::KEY_SEQUENCE_A);
    // SEQ-A puts the display in mode 5, and the fader key is then expected to move it to mode 2.
    ASSERT_EQ(runtime::display_mode, 5);
    // Counts pixels of colour 14 (yellow) and 9 (light blue) over x 275 to 315 and y 111 to 118,
    // with both counters reset on each call so the before and after counts do not mix.
    auto title_colours = [this](int& yellow, int& light_blue) {
        yellow = light_blue = 0;
        for (int y = 111; y <= 118; ++y) {
            for (int x = 275; x <= 275 + 5 * 8; ++x) {
                yellow += rig_.pixel(x, y) == 14 ? 1 : 0;
                light_blue += rig_.pixel(x, y) == 9 ? 1 : 0;
            }
        }
    };
    int yellow = 0, light_blue = 0;
    title_colours(yellow, light_blue);
    ASSERT_GT(yellow, 0) << "SEQ-A highlighted";
    ASSERT_EQ(led(runtime::KEY_SEQUENCE_A), runtime::LED_ON_2);

    rig_.press(fader_key(6));
    EXPECT_EQ(runtime::display_mode, 2);
    title_colours(yellow, light_blue);
    EXPECT_EQ(yellow, 0) << "SEQ-A still highlighted";
    EXPECT_GT(light_blue, 0);
    // Every sequence key, not only SEQ-A, has to go dark once the wheel leaves the sequence.
    for (const int16_t key : {runtime::KEY_SEQUENCE_A, runtime::KEY_SEQUENCE_RUN, runtime::KEY_SEQUENCE_DIRECTION,
                              runtime::KEY_SEQUENCE_SYNC, runtime::KEY_SEQUENCE_TRIGGER, runtime::KEY_SEQUENCE_GO}) {
        EXPECT_EQ(led(key), runtime::LED_OFF) << key;
    }
}

TEST_F(FunctionPage, TimingGroupTogglesKeepAnActiveGroupInStateOne) {
    // Each of the four bytes holds a group's state, where 0 means absent and 1 or 2 are the
    // toggled states; the fourth byte holds the number of the active group, or 0 for none.
    struct Case {
        const char* what;
        std::array<uint8_t, 4> before;  // groups 1..3, then the active group
        int group;
        std::array<uint8_t, 4> after;
    };
    // Tracing the third case: group 1 goes from 1 to 2, group 2 is absent, and group 3 is the
    // first left in state 1, so the active group becomes 3.
    const Case cases[] = {
        {"to state 1: the group becomes active", {2, 1, 0, 2}, 1, {1, 1, 0, 1}},
        {"the active group leaves state 1: the first in state 1", {1, 1, 0, 1}, 1, {2, 1, 0, 2}},
        {"also when group 2 is absent", {1, 0, 1, 1}, 1, {2, 0, 1, 3}},
        {"none left in state 1: no active group", {1, 2, 0, 1}, 1, {2, 2, 0, 0}},
        {"another group leaving state 1 leaves the active one", {1, 1, 0, 1}, 2, {1, 2, 0, 1}},
        {"an absent group stays absent", {1, 1, 0, 1}, 3, {1, 1, 0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case sets the flags afresh, so no case depends on the one before it.
        programmer::timing_group_flags = c.before;
        programmer::toggle_timing_group(c.group);
        EXPECT_EQ(programmer::timing_group_flags, c.after);
    }
    // Fader keys 9..11 of the timing bank toggle groups 1..3.
    runtime::fader_bank = programmer::kTimingBank;
    programmer::timing_group_flags = {1, 1, 0, 1};
    // In the timing bank, fader key 10 is group 2; its state goes from 1 to 2 and the active group
    // stays 1.
    rig_.press(fader_key(10));
    EXPECT_EQ(programmer::timing_group_flags, (std::array<uint8_t, 4>{1, 2, 0, 1}));
    // A group in state 2 shows LED_ON_BOTH and a group in state 1 shows LED_ON_2.
    EXPECT_EQ(led(fader_key(10)), runtime::LED_ON_BOTH);
    EXPECT_EQ(led(fader_key(9)), runtime::LED_ON_2);
}

TEST_F(FunctionPage, TrackerballPanTiltKey) {
    // A function is selected first so the test can check that turning on pan/tilt mode sets
    // selected_function back to 0.
    rig_.press(fader_key(5));
    ASSERT_EQ(runtime::mode_flags & runtime::MODE_TRACKERBALL_PANTILT, 0u);
    rig_.press(runtime::KEY_TRACKERBALL_PANTILT);
    EXPECT_NE(runtime::mode_flags & runtime::MODE_TRACKERBALL_PANTILT, 0u);
    EXPECT_EQ(runtime::selected_function, 0);
    EXPECT_EQ(led(runtime::KEY_TRACKERBALL_PANTILT), runtime::LED_ON);
    // A dimmer has no pan and tilt.
    rig_.press(1);
    rig_.press(11);
    // The mode is forced off so that the next press has to turn it on, which fails when the
    // fixture chosen by keys 1 and 11 has no pan and tilt.
    runtime::mode_flags &= ~runtime::MODE_TRACKERBALL_PANTILT;
    rig_.press(runtime::KEY_TRACKERBALL_PANTILT);
    EXPECT_EQ(runtime::mode_flags & runtime::MODE_TRACKERBALL_PANTILT, 0u);
}

TEST_F(FunctionPage, PredefinedEndsOnEscAndHandsOtherKeysOn) {
    rig_.press(fader_key(5));
    // Pressed twice within 500 ms, the picker stays open.
    rig_.press(runtime::KEY_PREDEFINED);
    rig_.press(runtime::KEY_PREDEFINED);
    EXPECT_EQ(led(runtime::KEY_PREDEFINED), runtime::LED_ON);
    EXPECT_NE(runtime::option_flags & runtime::OPT_PICKER_GRID, 0u);
    // ESC ends it and is not passed on.
    rig_.press(runtime::KEY_ESC);
    EXPECT_EQ(led(runtime::KEY_PREDEFINED), runtime::LED_OFF);
    // A pushed_back_key of 0 means ESC was swallowed rather than handed to the main loop.
    EXPECT_EQ(runtime::pushed_back_key, 0);

    // Any other key ends it and is handled by the main loop: ALL selects all.
    rig_.press(runtime::KEY_PREDEFINED);
    rig_.press(runtime::KEY_PREDEFINED);
    rig_.press(runtime::KEY_ALL);
    // The 50 ms give the main loop time to handle the ALL key passed on from the picker; fixture
    // 12 being selected shows that it did.
    rig_.run_ms(50);
    EXPECT_EQ(led(runtime::KEY_PREDEFINED), runtime::LED_OFF);
    EXPECT_EQ(programmer::fixture_selected[12], 1);

    // The timing bank has no picker.
    runtime::fader_bank = programmer::kTimingBank;
    // The grid flag is cleared by hand, so a value left over from the picker above cannot satisfy
    // the check that follows.
    runtime::option_flags &= ~runtime::OPT_PICKER_GRID;
    // The key is held for 50 ms and only then released, so the check covers the time while the key
    // is down.
    rig_.hold(runtime::KEY_PREDEFINED, 50);
    EXPECT_EQ(led(runtime::KEY_PREDEFINED), runtime::LED_OFF);
    EXPECT_EQ(runtime::option_flags & runtime::OPT_PICKER_GRID, 0u);
    rig_.release(runtime::KEY_PREDEFINED, 50);
}

// On the cue screen the picker gives the left column back to the cue keys:
// the point-cue panel as a whole redraw draws it, not the fixture keys.
TEST_F(FunctionPage, PredefinedOnTheCueScreenGivesTheCueKeysBack) {
    rig_.press(fader_key(5));
    rig_.press(runtime::KEY_CUE);
    ASSERT_NE(runtime::mode_flags & runtime::MODE_CUE_SCREEN, 0u);
    rig_.press(runtime::KEY_PREDEFINED);
    rig_.press(runtime::KEY_PREDEFINED);
    ASSERT_NE(runtime::option_flags & runtime::OPT_PICKER_OPEN, 0u);
    rig_.press(runtime::KEY_ESC);
    // Leaving the picker on the cue screen sets the point-cue panel flag and not the fixture panel
    // flag.
    EXPECT_NE(runtime::option_flags & runtime::OPT_POINTCUE_PANEL, 0u);
    EXPECT_EQ(runtime::option_flags & runtime::OPT_FIXTURE_PANEL, 0u);
    // Takes a snapshot of the 222 by 236 pixel left column, so that a fresh point-cue panel redraw
    // can be compared with what was shown before it.
    auto left_column = [this] {
        std::vector<uint8_t> out;
        for (int y = 0; y <= 235; ++y) {
            for (int x = 0; x <= 221; ++x) out.push_back(rig_.pixel(x, y));
        }
        return out;
    };
    const std::vector<uint8_t> shown = left_column();
    playback::draw_point_cue_panel();
    EXPECT_TRUE(shown == left_column()) << "the left column is not the point-cue panel";
}

TEST_F(FunctionPage, ColorNeedsRedGreenAndBlue) {
    struct Case {
        const char* what;
        int16_t fixture_key;
        bool drop_blue;
        const char* message;
    };
    const Case cases[] = {
        {"a spot without colour channels", 1, false, "NO COLORCHANNELS SPECIFIED"},
        {"a wash with red and green but no blue", 5, true, "NO COLORCHANNELS SPECIFIED"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        rig_.press(runtime::KEY_NONE);
        rig_.press(c.fixture_key);
        if (c.drop_blue) {
            // This edits the shared type definition in place, and only in the second case, so the
            // wash keeps red and green but loses blue.
            setup::FixtureTypeDef* wash = setup::fixture_type_defs[2];
            wash->bytes[setup::kTypeNamedSlots + static_cast<size_t>(setup::NamedFunction::blue)] = 0;
        }
        std::string during;
        // The message is sampled 400 ms into the run while it should still be on screen, and after
        // 1000 ms it must be gone.
        rig_.at(400, [&during] { during = std::string(ui::current_message()); });
        rig_.press(runtime::KEY_COLOR);
        rig_.run_ms(1000);
        EXPECT_EQ(during, c.message);
        EXPECT_NE(std::string(ui::current_message()), c.message) << "cleared at the end";
        // Slot 2 of last_color stays 0 here, while a successful COLOR on a wash sets it to 1, as
        // the next test expects.
        EXPECT_EQ(programmer::last_color[2], 0) << "no colour applied";
        bool tone = false;
        // At least one recorded tone must be 400 Hz lasting 800 ms.
        for (const platform::Tone& t : rig_.tones()) tone |= t.freq_hz == 400 && t.duration_ms == 800;
        EXPECT_TRUE(tone);
    }
}

TEST_F(FunctionPage, ColorOnAWashOpensTheColourScreen) {
    rig_.press(1);
    rig_.press(5);
    // Keys 1 then 5 choose a fixture of type 1, the wash that has all three colour channels.
    ASSERT_EQ(runtime::current_fixture_type, 1);
    rig_.press(runtime::KEY_COLOR);
    EXPECT_EQ(led(runtime::KEY_COLOR), runtime::LED_ON);
    EXPECT_EQ(std::string(ui::current_message()), "PROGRAM RGB-COLORS (ESC=CANCEL)");
    EXPECT_EQ(programmer::last_color[2], 1);
    // ESC turns the COLOR LED off and clears the prompt.
    rig_.press(runtime::KEY_ESC);
    EXPECT_EQ(led(runtime::KEY_COLOR), runtime::LED_OFF);
    EXPECT_NE(std::string(ui::current_message()), "PROGRAM RGB-COLORS (ESC=CANCEL)") << "cleared at the end";
}

}  // namespace
