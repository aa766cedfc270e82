// The effect wizard driven from the console keys, the trackerball and clicks
// on the demo rig: the start without fixtures, the NEXT and LAST ring, picks
// by fixture key and by click, the tuning steps and ESC.
#include "programmer/effect_wizard.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "effect_macro_fixture.h"
#include "platform/colours.h"
#include "programmer/effect_macros.h"
#include "programmer/macro_panel.h"
#include "programmer_edit_rig.h"
#include "runtime/config_records.h"
#include "runtime/console_state.h"
#include "runtime/key_codes.h"
#include "runtime/key_leds.h"
#include "runtime/mouse_input.h"
#include "runtime/step_log.h"
#include "ui/message_line.h"
#include "ui/panel_modes.h"

namespace {

using namespace programmer_test;
using programmer::macro_states;
using runtime::KEY_ESC;
using runtime::KEY_LAST;
using runtime::KEY_NEXT;

// The macro cell used throughout; SetUp gives it a dimmer block, so picking it changes the
// intensity of the selected fixtures.
constexpr int kMacro = 2;

class EffectWizard : public EditRig {
protected:
    void SetUp() override {
        EditRig::SetUp();
        // Macro 2 is cleared and given one dimmer block: centre 128, swing 120, speed 40, mode 0.
        // The pick tests read these values back on channel 14.
        datafiles::EffectMacro& macro = clear_macro(kMacro);
        set_block(macro, kDimmerBlock, {{kCenter, 128}, {kSwingW, 120}, {kSpeedW, 40}, {kModeW, 0}});
    }
    void TearDown() override {
        // Leaves the wizard with ESC if a test ended inside it, so its LEDs and panel are restored
        // before the next test.
        if (runtime::macro_mode == 1) rig_.press(KEY_ESC);
    }
    void start_wizard() {
        // Holding SHIFT around the FIGURE press opens the wizard instead of a bank; macro_mode 1
        // marks the wizard as open.
        rig_.hold(runtime::KEY_SHIFT, 20);
        rig_.press(runtime::KEY_FIGURE);
        rig_.release(runtime::KEY_SHIFT, 20);
        ASSERT_EQ(runtime::macro_mode, 1);
    }
    static std::string message() { return std::string(ui::current_message()); }
    static uint8_t led(int16_t key) { return runtime::key_led_cache[static_cast<size_t>(key)]; }
    static bool option(uint32_t bit) { return (runtime::option_flags & bit) != 0; }
    // Centre of picker cell n on the screen.
    static void cell_centre(int n, int16_t row_height, int16_t& x, int16_t& y) {
        // Cells run six to a row from 1: cell n sits in column (n - 1) % 6 and row (n - 1) / 6.
        // For example, cell 13 is column 0, row 2. The point is 34 pixels into the cell and half a
        // row down.
        x = static_cast<int16_t>(programmer::kGridLeft + ((n - 1) % 6) * programmer::kCellWidth + 34);
        y = static_cast<int16_t>(programmer::kGridTop + ((n - 1) / 6) * row_height + row_height / 2);
    }
};

TEST_F(EffectWizard, WithoutFixturesItAsksForThemThenOffersTheMacros) {
    start_wizard();
    EXPECT_EQ(message(), "SELECT FIXTURES");
    EXPECT_TRUE(option(runtime::OPT_FIXTURE_PANEL));
    EXPECT_FALSE(option(runtime::OPT_PICKER_GRID));
    EXPECT_EQ(led(KEY_NEXT), runtime::LED_OFF);

    // With no fixture selected, a fixture key selects one; only then does the macro picker open.
    rig_.press(runtime::fixture_key(1));
    EXPECT_EQ(runtime::current_fixture, 1);
    EXPECT_EQ(message(), "SELECT EFFECT-MACRO AND PRESS NEXT");
    EXPECT_TRUE(option(runtime::OPT_PICKER_GRID));
    EXPECT_TRUE(option(runtime::OPT_PICKER_OPEN));
    EXPECT_EQ(led(runtime::fixture_key(1)), runtime::LED_ON_2) << "no macro yet: cell 1 marked";
    EXPECT_EQ(led(KEY_NEXT), runtime::LED_BLINK);
}

TEST_F(EffectWizard, NextAndLastWalkTheRing) {
    select({1});
    start_wizard();
    struct Step {
        int16_t key;
        int16_t step;
        const char* prompt;
    };
    // NEXT walks the ring 1, 16, 5, 6, 4, 3, back to 1, and LAST walks it backwards. Fader keys
    // jump straight to steps 2 and 7; fader 8 has no step and leaves step 1 in place.
    const Step walk[] = {
        {KEY_NEXT, 16, "SELECT GROUPING"},
        {KEY_NEXT, 5, "SELECT WAVE-EFFECT AND PRESS NEXT"},
        {KEY_NEXT, 6, "SELECT LOOP-EFFECT AND PRESS NEXT"},
        {KEY_NEXT, 4, "SELECT DIRECTION AND FADE-MODE"},
        {KEY_NEXT, 3, "SELECT EFFECT-SPEED AND PRESS NEXT"},
        {KEY_NEXT, 1, "SELECT EFFECT-MACRO AND PRESS NEXT"},
        {KEY_LAST, 3, "SELECT EFFECT-SPEED AND PRESS NEXT"},
        {KEY_LAST, 4, "SELECT DIRECTION AND FADE-MODE"},
        {KEY_LAST, 6, "SELECT LOOP-EFFECT AND PRESS NEXT"},
        {runtime::fader_key(2), 2, "SELECT EFFECT-SWING"},
        {KEY_LAST, 1, "SELECT EFFECT-MACRO AND PRESS NEXT"},
        {runtime::fader_key(7), 7, "SELECT EFFECT-WAIT"},
        {KEY_NEXT, 1, "SELECT EFFECT-MACRO AND PRESS NEXT"},
        {runtime::fader_key(8), 1, "SELECT EFFECT-MACRO AND PRESS NEXT"},  // no such step
    };
    for (const Step& s : walk) {
        rig_.press(s.key);
        EXPECT_EQ(runtime::macro_fader, s.step) << s.prompt;
        EXPECT_EQ(message(), s.prompt);
    }
    // Steps 2 and 7 lie off the ring: from either one, NEXT and LAST both lead back to step 1.
    EXPECT_EQ(programmer::next_wizard_step(2), 1);
    EXPECT_EQ(programmer::previous_wizard_step(7), 1);
}

TEST_F(EffectWizard, FixtureKeysPickCellsWhileAPickerIsShown) {
    select({1});
    start_wizard();
    // The log is cleared so that the group-key check below sees only calls made after this point.
    runtime::clear_step_log();
    rig_.press(runtime::fixture_key(kMacro));
    EXPECT_EQ(macro_states[1][1], kMacro);
    // The pick applies SetUp's dimmer block to fixture 1's channel 14: value 128 and generator 1
    // at 120.
    EXPECT_EQ(value(record_of(1, 14)), 128);
    EXPECT_EQ(generator(record_of(1, 14), 1), 120);
    EXPECT_EQ(led(runtime::fixture_key(kMacro)), runtime::LED_ON_2);
    EXPECT_EQ(led(runtime::fixture_key(1)), runtime::LED_ON_BOTH) << "the cell marked before";
    EXPECT_EQ(programmer::fixture_selected[2], 0) << "the key picked a cell, not a fixture";
    EXPECT_EQ(runtime::wheel_states.macro_faders[1].raw, kMacro) << "the faders show the new macro";

    rig_.press(runtime::group_key(1));
    // A group key pressed while the picker is shown must not reach handle_group_key.
    for (const std::string& call : runtime::logged_calls()) EXPECT_EQ(call.find("handle_group_key"), std::string::npos);
    rig_.press(runtime::fixture_key(70));  // cell 70: a macro without blocks
    EXPECT_EQ(macro_states[1][1], kMacro) << "an empty macro changes nothing";
}

TEST_F(EffectWizard, TheMarkFollowsAPickAnywhereInTheSeventyCells) {
    select({1});
    start_wizard();
    int16_t marked = 1;
    for (const int16_t cell : {int16_t{kMacro}, int16_t{40}, int16_t{70}, int16_t{37}}) {
        // The list includes cell 70, an empty macro: the pick changes no values, yet the mark
        // still moves there.
        rig_.press(runtime::fixture_key(cell));
        EXPECT_EQ(led(runtime::fixture_key(cell)), runtime::LED_ON_2) << "cell " << cell << " marked";
        EXPECT_EQ(led(runtime::fixture_key(marked)), runtime::LED_ON_BOTH) << "cell " << marked << " left";
        marked = cell;
    }
}

TEST_F(EffectWizard, PlaybackFadersDoNotDrawOverThePickerThatCoversThem) {
    rig_.press(runtime::KEY_PANEL_1);
    // The panel key may need a second press to reach the analogue panel, depending on which panel
    // was showing.
    if (ui::shown_panel() != ui::kPanelAnalogue) rig_.press(runtime::KEY_PANEL_1);
    ASSERT_EQ(ui::shown_panel(), ui::kPanelAnalogue);
    select({1});
    start_wizard();
    rig_.run_ms(20);
    // Snapshots the right panel, x 229..639 and y 107..479, while the picker covers it.
    auto right_panel = [this] {
        std::vector<uint8_t> out;
        for (int y = 107; y <= 479; ++y) {
            for (int x = 229; x <= 639; ++x) out.push_back(rig_.pixel(x, y));
        }
        return out;
    };
    const std::vector<uint8_t> picker = right_panel();
    // Playback and master faders are moved under the picker; the snapshot must stay identical.
    rig_.set_playback_fader(1, 250);
    rig_.set_playback_fader(20, 120);
    rig_.set_master_fader(2, 200);
    rig_.run_ms(100);
    EXPECT_EQ(right_panel(), picker) << "no fader bar on the picker";
}

TEST_F(EffectWizard, ModeCellTwoSetsTheModeFaderToSevenAndTheGeneratorsToFour) {
    // Two fixtures are selected, so the mode pick can be checked to reach both.
    select({1, 2});
    start_wizard();
    rig_.press(runtime::fixture_key(kMacro));
    rig_.press(runtime::fader_key(4));
    ASSERT_EQ(message(), "SELECT DIRECTION AND FADE-MODE");
    // Cell 13 lies outside the 12 mode cells and must leave generator 3 at 0.
    rig_.press(runtime::fixture_key(13));  // not one of the 12 modes
    EXPECT_EQ(generator(record_of(1, 14), 3), 0);
    rig_.press(runtime::fixture_key(2));
    // Mode cell 2 must set the mode fader to 7, and set generator 3 and macro_states slot 4 to 4
    // on each selected fixture.
    EXPECT_EQ(runtime::wheel_states.macro_faders[4].value, 7);
    for (const int f : {1, 2}) {
        EXPECT_EQ(generator(record_of(f, 14), 3), 4) << f;
        EXPECT_EQ(macro_states[static_cast<size_t>(f)][4], 4) << f;
    }
}

TEST_F(EffectWizard, ClicksOnTheGridPickAndUnusedCellsDoNothing) {
    select({1});
    start_wizard();
    int16_t x = 0, y = 0;
    // The macro picker uses short rows and the mode picker tall rows, so cell centres differ
    // between the two steps.
    cell_centre(kMacro, programmer::kShortRow, x, y);
    rig_.click_at(x, y, runtime::kMouseBitLeft);
    rig_.run_ms(20);
    ASSERT_EQ(macro_states[1][1], kMacro);

    rig_.press(runtime::fader_key(4));
    cell_centre(13, programmer::kTallRow, x, y);  // "NOT USED"
    rig_.click_at(x, y, runtime::kMouseBitLeft);
    rig_.run_ms(20);
    EXPECT_EQ(generator(record_of(1, 14), 3), 0);
    cell_centre(4, programmer::kTallRow, x, y);
    rig_.click_at(x, y, runtime::kMouseBitLeft);
    rig_.run_ms(20);
    EXPECT_EQ(generator(record_of(1, 14), 3), 12) << "mode cell 4: waveform 4";
}

TEST_F(EffectWizard, TuningStepsGiveTheFixturePanelAndTheTrackerballTheFader) {
    select({1});
    start_wizard();
    rig_.press(runtime::fixture_key(kMacro));
    rig_.press(runtime::fader_key(2));
    // On a tuning step the grid is hidden and the fixture panel is shown.
    EXPECT_FALSE(option(runtime::OPT_PICKER_GRID));
    EXPECT_TRUE(option(runtime::OPT_FIXTURE_PANEL));
    const int before = runtime::wheel_states.macro_faders[2].value;

    rig_.move_trackerball(0, -5 * 20);  // 20 steps up: the fader rises by 20
    rig_.run_ms(50);
    const int after = runtime::wheel_states.macro_faders[2].value;
    EXPECT_EQ(after, before + 20);
    // Generator 1 follows the fader as 120 × value / 255, truncated; with the fader at 255 it
    // would be 120.
    EXPECT_EQ(generator(record_of(1, 14), 1), static_cast<int>(120 * (after / 255.0)));

    rig_.press(runtime::fixture_key(3));
    EXPECT_EQ(programmer::fixture_selected[3], 1) << "the fixture keys select again";
}

TEST_F(EffectWizard, GroupingStepChoosesAGroupingAndIgnoresWaveWithoutOne) {
    select({1});
    start_wizard();
    rig_.press(runtime::fixture_key(kMacro));
    rig_.press(KEY_NEXT);
    // From step 1, NEXT reaches the grouping step.
    ASSERT_EQ(runtime::macro_fader, programmer::kGroupingStep);
    EXPECT_EQ(led(runtime::fixture_key(21)), runtime::LED_ON_2) << "NONE marked";
    EXPECT_EQ(led(runtime::KEY_EDIT_ITEM), runtime::LED_BLINK);

    rig_.press(runtime::fixture_key(25));  // WAVE: no grouping current
    // WAVE with no grouping current must leave macro slot 5 at 0.
    EXPECT_EQ(macro_states[1][5], 0);
    // Every pick moves the mark, the command cells' picks too: the key lit,
    // the frame yellow; NONE, the grouping's cell, loses it.
    for (const int16_t cell : {int16_t{23}, int16_t{25}, int16_t{28}}) {
        SCOPED_TRACE(cell);
        rig_.press(runtime::fixture_key(cell));
        EXPECT_EQ(led(runtime::fixture_key(cell)), runtime::LED_ON_2);
        EXPECT_EQ(led(runtime::fixture_key(21)), runtime::LED_ON_BOTH);
        // The frame's top row sits one pixel inside the grid, in tall rows; its middle column is
        // 34 pixels into the cell.
        const int frame_top = programmer::kGridTop + 1 + ((cell - 1) / 6) * programmer::kTallRow;
        const int middle_x = programmer::kGridLeft + 1 + ((cell - 1) % 6) * programmer::kCellWidth + 34;
        EXPECT_EQ(rig_.pixel(middle_x, frame_top), platform::colours::kYellow);
    }
    rig_.press(runtime::fixture_key(22));  // not a cell of this picker
    // Cell 22 is not a cell of this picker, so the grouping must stay as it was.
    EXPECT_NE(runtime::current_grouping, 22);
    rig_.press(runtime::fixture_key(3));
    EXPECT_EQ(runtime::current_grouping, 3);
    EXPECT_EQ(led(runtime::fixture_key(3)), runtime::LED_ON_2);
}

TEST_F(EffectWizard, EscRestoresTheLedsAndTheRightPanel) {
    select({1});
    // Panel mode 2, LAST on and NEXT off are set before the wizard starts; ESC must bring back
    // exactly these.
    ui::set_panel_mode(2);
    rig_.run_ms(10);
    runtime::set_key_led(KEY_LAST, runtime::LED_ON);
    runtime::set_key_led(KEY_NEXT, runtime::LED_OFF);
    start_wizard();
    // While the wizard is open it shows panel 1 and blinks LAST and ESC.
    EXPECT_EQ(ui::shown_panel(), 1);
    EXPECT_EQ(led(KEY_LAST), runtime::LED_BLINK);
    EXPECT_EQ(led(KEY_ESC), runtime::LED_BLINK);

    rig_.press(KEY_ESC);
    EXPECT_EQ(runtime::macro_mode, 0);
    EXPECT_EQ(led(KEY_LAST), runtime::LED_ON);
    EXPECT_EQ(led(KEY_NEXT), runtime::LED_OFF);
    EXPECT_EQ(led(KEY_ESC), runtime::LED_OFF);
    EXPECT_EQ(ui::shown_panel(), 2);
    EXPECT_FALSE(option(runtime::OPT_PICKER_GRID));
}

}  // namespace
