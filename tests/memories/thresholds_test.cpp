// Thresholds on the demo rig: the whole-percent grid, programming through the
// THRESHOLDS screen with a typed percentage, the pan/tilt rule and the all-zero
// store, no memory for a new table, ESC, refused numbers, and the tables
// loaded back from the file as at a show start.
#include "memories/thresholds.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "../programmer/programmer_test_rig.h"
#include "datafiles/threshold_file.h"
#include "memories/commands.h"
#include "memories/memories.h"
#include "memories/memory_store.h"
#include "platform/graphics.h"
#include "playback/cue_tables.h"
#include "playback/playback_state.h"
#include "runtime/config_records.h"
#include "runtime/console_flags.h"
#include "runtime/fixture_tables.h"
#include "runtime/key_codes.h"
#include "runtime/key_leds.h"
#include "runtime/show_tables.h"
#include "runtime/step_log.h"
#include "ui/value_table.h"
#include "ui/message_line.h"

namespace {

using namespace runtime::keys;

// Every request fails, so a store that needs a new table meets an allocation failure; installed
// only in the no-memory test and put back by TearDown.
void* failing_allocator(size_t, const char*, unsigned) { return nullptr; }

// The field is zeroed before at most 19 characters are copied, so a shorter name such as "HALF" is
// followed by NUL bytes and leaves no old characters behind.
void name_threshold(int t, const char* name) {
    auto& field = datafiles::threshold_index[static_cast<size_t>(t)].name;
    field.fill('\0');
    std::copy_n(name, std::min<size_t>(std::char_traits<char>::length(name), 19), field.begin());
}

// The allocator is saved when the fixture is built, before a test body can change it, and restored
// in TearDown so a test that swaps it leaves the next test unaffected.
class Thresholds : public programmer_test::DemoRig {
protected:
    void TearDown() override { runtime::show_table_allocator = saved_allocator_; }

    // EDIT ITEM held across a THRESHOLD press is the chord the tests expect to raise "SELECT
    // THRESHOLD (1..70)" and set RUN_THRESHOLD_MODE.
    void open_threshold_screen() {
        rig_.hold(KEY_EDIT_ITEM, 20);
        rig_.press(KEY_THRESHOLD);
        rig_.release(KEY_EDIT_ITEM, 50);
    }
    // Presses the decimal digits most significant first: 150 presses 1, 5, then 0.
    void type_digits(int n) {
        for (const char c : std::to_string(n)) rig_.press(digit_key(c - '0'));
    }
    // The LED state of a key as the console names it (0 off, 1 and 2 the
    // colours, 3 both, 10, 20, 30 the same blinking), from its two LEDs.
    uint8_t led(int16_t key) const {
        const int row = runtime::key_led_row[static_cast<size_t>(key)];
        const int column = runtime::key_led_column[static_cast<size_t>(key)];
        const platform::LedState first = rig_.led(row, column);
        const platform::LedState second =
            rig_.led(row + runtime::second_led_offsets.row, column + runtime::second_led_offsets.column);
        // Either LED blinking makes the whole key blink: first off and second blinking gives
        // colours 2, returned as 20.
        const bool blinking = first == platform::LedState::blinking || second == platform::LedState::blinking;
        const int colours = (first != platform::LedState::off ? 1 : 0) + (second != platform::LedState::off ? 2 : 0);
        return static_cast<uint8_t>(blinking ? colours * 10 : colours);
    }
    // Scans every call logged since the last clear_step_log, so tests clear the log just before
    // the step they check.
    static bool called(const std::string& call) {
        const auto calls = runtime::logged_calls();
        return std::find(calls.begin(), calls.end(), call) != calls.end();
    }
    // Null while threshold t has no stored table; work() is the table the screen edits and
    // store_threshold reads.
    static uint8_t* table(int t) { return datafiles::threshold_tables[static_cast<size_t>(t)]; }
    static uint8_t* work() { return runtime::threshold_levels; }

    runtime::ShowTableAllocator saved_allocator_ = runtime::show_table_allocator;
};

// Quantising never rounds up and only rounds down to a whole-percent level: 3 to 5 fall to 3 (1
// %), 128 to 130 fall to 128 (50 %), 2 falls to 0, and 255 stays.
TEST(ThresholdLevels, WholePercentGrid) {
    struct Case {
        int level;
        uint8_t stored;
    };
    for (const Case c : {Case{2, 0}, Case{3, 3}, Case{5, 3}, Case{128, 128}, Case{130, 128}, Case{254, 253},
                         Case{255, 255}, Case{0, 0}}) {
        EXPECT_EQ(memories::quantise_threshold_level(c.level), c.stored) << c.level;
    }
    // These levels fit p × 255 / 100 rounded half up: 50 gives 127.5, stored as 128.
    EXPECT_EQ(memories::threshold_percent_level(1), 3);
    EXPECT_EQ(memories::threshold_percent_level(50), 128);
    EXPECT_EQ(memories::threshold_percent_level(100), 255);
    // Every level lands on the grid and stays there when quantised again.
    for (int b = 0; b <= 255; ++b) {
        const uint8_t q = memories::quantise_threshold_level(b);
        EXPECT_EQ(memories::quantise_threshold_level(q), q) << b;
        EXPECT_LE(q, b) << b;
    }
}

TEST_F(Thresholds, APercentageTypedForASelectedFunctionIsStoredAndNamed) {
    // Playback 2 runs memory 30 with threshold 4: it takes the new table.
    runtime::programmer_values[14] = 200;
    // Stores memory 30 so playback 2 has a memory to run before the threshold it uses is
    // programmed.
    ASSERT_TRUE(memories::store_memory_confirmed(30));
    playback::playback_table[2] = {};
    playback::playback_table[2].flags = playback::CUE_RECORD_IN_CUE;
    playback::playback_table[2].memory = 30;
    playback::playback_table[2].threshold = 4;
    open_threshold_screen();
    EXPECT_EQ(ui::current_message(), "SELECT THRESHOLD (1..70)");
    EXPECT_NE(runtime::run_flags & runtime::RUN_THRESHOLD_MODE, 0u);
    // At the select prompt a fixture key picks the threshold number, here 4, not a fixture.
    rig_.press(fixture_key(4));
    EXPECT_EQ(ui::current_message(), "PROGRAM THRESHOLD (ESC=CANCEL)");
    EXPECT_EQ(memories::current_threshold, 4);
    rig_.press(fixture_key(1));  // SPOT16 fixture 1
    rig_.press(fixture_key(2));  // and fixture 2
    ASSERT_GE(runtime::current_fixture_type, 0);
    rig_.press(fader_key(14));  // function 14, the intensity
    EXPECT_EQ(led(fader_key(14)), runtime::LED_ON_2);
    rig_.press(KEY_EDIT_VALUE);
    EXPECT_EQ(ui::current_message(), "GIVE THRESHOLD-PERCENTAGE");
    type_digits(50);
    rig_.press(KEY_ENTER);
    // Records run sixteen to a fixture on this rig: the intensity is record 14 for fixture 1, 30
    // for fixture 2 and 46 for fixture 3.
    EXPECT_EQ(work()[14], 128);
    EXPECT_EQ(work()[30], 128) << "fixture 2's intensity";
    runtime::clear_step_log();
    // A second THRESHOLD press stores the work table; threshold 4 has no name yet, so the name
    // prompt follows.
    rig_.press(KEY_THRESHOLD);
    EXPECT_EQ(ui::current_message(), "GIVE THE NAME OF THRESHOLD 4");
    rig_.type("HALF\r");
    rig_.run_ms(300);  // past the confirmation beep
    ASSERT_NE(table(4), nullptr);
    EXPECT_EQ(table(4)[14], 128);
    EXPECT_EQ(table(4)[30], 128);
    EXPECT_EQ(table(4)[46], 0) << "fixture 3 was not selected";
    EXPECT_EQ(datafiles::threshold_programmed[4], 1);
    EXPECT_STREQ(datafiles::threshold_index[4].name.data(), "HALF");
    // Playback 2 names threshold 4, so the store reloads its copy; record 46 stays 0 there as
    // well.
    ASSERT_NE(runtime::playback_thresholds[2], nullptr);
    EXPECT_EQ(runtime::playback_thresholds[2][14], 128) << "playback 2 reloaded with the new table";
    EXPECT_EQ(runtime::playback_thresholds[2][46], 0);
    EXPECT_EQ(runtime::run_flags & runtime::RUN_THRESHOLD_MODE, 0u);

    // At the next show start the file gives the same table and name back.
    datafiles::free_threshold_tables();
    // Clearing the flags and names as well as the tables shows that the values checked next come
    // back from the file.
    datafiles::threshold_programmed = {};
    datafiles::threshold_index = {};
    datafiles::load_threshold_file();
    ASSERT_NE(table(4), nullptr);
    EXPECT_EQ(table(4)[14], 128);
    EXPECT_EQ(datafiles::threshold_programmed[4], 1);
    EXPECT_STREQ(datafiles::threshold_index[4].name.data(), "HALF");
}

// TEXT held with THRESHOLD names a threshold; ESC keeps the old name, with
// the low tone at its full length though ESC is let go at once.
TEST_F(Thresholds, EscInTheNameEntryKeepsTheNameWithTheWholeLowTone) {
    name_threshold(3, "OLD");
    memories::current_threshold = 3;
    // TEXT held across THRESHOLD opens the name entry for current_threshold without programming
    // any levels.
    rig_.hold(KEY_TEXT, 50);
    rig_.press(KEY_THRESHOLD);
    rig_.release(KEY_TEXT, 50);
    EXPECT_EQ(ui::current_message(), "GIVE THE NAME OF THRESHOLD 3");
    rig_.type("NEW");
    rig_.press(KEY_ESC, 10);
    rig_.run_ms(300);
    EXPECT_STREQ(datafiles::threshold_index[3].name.data(), "OLD");
    const auto heard = rig_.tones();
    ASSERT_FALSE(heard.empty());
    // The last tone heard is the one ESC gave: 400 Hz for the full 150 ms, though the key was held
    // only 10.
    EXPECT_EQ(heard.back().freq_hz, 400);
    EXPECT_EQ(heard.back().duration_ms, 150u);
}

TEST_F(Thresholds, PercentagesAboveOneHundredAreIgnored) {
    open_threshold_screen();
    rig_.press(fixture_key(7));
    rig_.press(fixture_key(1));
    rig_.press(fader_key(14));
    rig_.press(KEY_EDIT_VALUE);
    type_digits(150);
    rig_.press(KEY_ENTER);
    // 150 % is dropped, not clamped: the intensity keeps its level of 0, and ESC then leaves
    // threshold 7 without a table.
    EXPECT_EQ(work()[14], 0);
    rig_.press(KEY_ESC);
    EXPECT_EQ(table(7), nullptr);
    EXPECT_EQ(runtime::run_flags & runtime::RUN_THRESHOLD_MODE, 0u);
}

TEST_F(Thresholds, TheTrackerballMovesEveryMarkedFunction) {
    open_threshold_screen();
    rig_.press(fixture_key(6));
    rig_.press(fixture_key(1));  // SPOT16 fixtures 1 and 2
    rig_.press(fixture_key(2));
    rig_.press(fader_key(9));    // focus
    rig_.press(fader_key(14));   // intensity, the selected fader is neither
    rig_.press(KEY_EDIT_VALUE);
    type_digits(50);
    rig_.press(KEY_ENTER);
    // Focus and intensity of fixtures 1 and 2 are records 9, 14, 25 and 30; all four took the
    // typed 50 %.
    for (int r : {9, 14, 25, 30}) ASSERT_EQ(work()[r], 128) << r;
    rig_.move_trackerball(0, -40);
    rig_.run_ms(50);
    const uint8_t moved = work()[9];
    EXPECT_NE(moved, 128) << "the trackerball moves the marked functions";
    // All marked records moved by the same amount; records 10 and 13 of fixture 1 were never
    // marked and stay at 0.
    for (int r : {14, 25, 30}) EXPECT_EQ(work()[r], moved) << r;
    EXPECT_EQ(work()[10], 0) << "zoom is not marked";
    EXPECT_EQ(work()[13], 0) << "nor is the strobe";
    rig_.press(KEY_ESC);
}

TEST_F(Thresholds, StoreQuantisesAndGivesPanTiltTheOrientedPansLevel) {
    const runtime::PanTiltRecord& pt = runtime::fixture_pantilt_table[3];
    ASSERT_NE(pt.kind, 0);
    // The record of fixture 3's oriented pan, whose level the store gives to all four pan and tilt
    // records.
    const int pan = pt.oriented_pan.record;
    // Clears records 0 to kShowRecords so only the levels set below can reach the stored table.
    std::fill_n(work(), runtime::kShowRecords + 1, uint8_t{0});
    for (int r = 33; r <= 36; ++r) work()[r] = 200;  // pan, pan fine, tilt, tilt fine of fixture 3
    work()[pan] = 130;
    work()[14] = 2;    // rounds down to 0 %
    work()[9] = 255;
    name_threshold(5, "PT");
    ASSERT_TRUE(memories::store_threshold(5));
    // Records 33 to 36 held 200 each, yet all store 128: the oriented pan's 130, quantised down.
    for (int r = 33; r <= 36; ++r) EXPECT_EQ(table(5)[r], 128) << r;
    EXPECT_EQ(table(5)[14], 0);
    EXPECT_EQ(table(5)[9], 255);
    EXPECT_EQ(datafiles::threshold_programmed[5], 1);

    // All zero: the table goes and the flag with it; the name stays.
    std::fill_n(work(), runtime::kShowRecords + 1, uint8_t{2});
    ASSERT_TRUE(memories::store_threshold(5));
    EXPECT_EQ(table(5), nullptr);
    EXPECT_EQ(datafiles::threshold_programmed[5], 0);
    EXPECT_STREQ(datafiles::threshold_index[5].name.data(), "PT");
    datafiles::free_threshold_tables();
    datafiles::load_threshold_file();
    EXPECT_EQ(table(5), nullptr);
    EXPECT_EQ(datafiles::threshold_programmed[5], 0);
}

TEST_F(Thresholds, NoMemoryForANewTableFlagsItWithoutATable) {
    std::fill_n(work(), runtime::kShowRecords + 1, uint8_t{0});
    work()[14] = 255;
    name_threshold(9, "NINE");
    runtime::show_table_allocator = failing_allocator;
    runtime::clear_step_log();
    // With allocation failing the store returns false and shows the message; the programmed flag
    // is still set, and the cleared step log shows no playback reload for threshold 9.
    EXPECT_FALSE(memories::store_threshold(9));
    EXPECT_EQ(ui::current_message(), "NOT ENOUGH MEMORY");
    EXPECT_EQ(table(9), nullptr);
    EXPECT_EQ(datafiles::threshold_programmed[9], 1) << "the flag says programmed, the table stays null";
    EXPECT_FALSE(called("playback::reload_playbacks_for_threshold(9)"));
}

TEST_F(Thresholds, EscLeavesAProgrammedTableAsItWas) {
    std::fill_n(work(), runtime::kShowRecords + 1, uint8_t{0});
    work()[14] = 77;
    name_threshold(6, "SIX");
    ASSERT_TRUE(memories::store_threshold(6));
    // Read back rather than assumed, because 77 is quantised on the way into the table.
    const uint8_t stored = table(6)[14];
    open_threshold_screen();
    rig_.press(fixture_key(6));
    // Choosing threshold 6 copies its stored table into the work table.
    EXPECT_EQ(work()[14], stored) << "the work table starts as a copy";
    rig_.press(fixture_key(1));
    rig_.press(fader_key(14));
    rig_.press(KEY_EDIT_VALUE);
    type_digits(90);
    rig_.press(KEY_ENTER);
    // 90 % gives 229.5, stored as 230.
    ASSERT_EQ(work()[14], 230);
    rig_.press(KEY_ESC);
    // ESC discards the edit: the stored table keeps its level and the THRESHOLD key LED goes out.
    EXPECT_EQ(table(6)[14], stored);
    EXPECT_EQ(led(KEY_THRESHOLD), runtime::LED_OFF);
}

// A store the disk refuses ("ERROR SAVING MEMTHRSH.DAT") asks no name and
// writes none: the threshold stays as the file holds it, and the refusal
// stays on the message line when the cue screen comes back.
TEST_F(Thresholds, AStoreTheDiskRefusesAsksNoNameAndLeavesTheThresholdAsOnFile) {
    // The cue screen is up first, so the test can check it returns after the refused save.
    rig_.press(KEY_CUE);
    ASSERT_NE(runtime::mode_flags & runtime::MODE_CUE_SCREEN, 0u);
    open_threshold_screen();
    rig_.press(fixture_key(7));
    rig_.press(fixture_key(1));
    rig_.press(fader_key(14));
    rig_.press(KEY_EDIT_VALUE);
    type_digits(50);
    rig_.press(KEY_ENTER);
    ASSERT_EQ(work()[14], 128);
    // With no room on drive C the save of the threshold file fails; room is set back to -1 after
    // the key is let go, before the checks.
    rig_.machine().dos.drive_c_room_bytes = 0;
    rig_.hold(KEY_THRESHOLD);
    // THRESHOLD held until the refusal shows, waiting at most 3000 ms.
    EXPECT_TRUE(rig_.run_until([] { return std::string(ui::current_message()) == "ERROR SAVING MEMTHRSH.DAT"; }, 3000));
    rig_.release(KEY_THRESHOLD, 2500);
    rig_.machine().dos.drive_c_room_bytes = -1;
    EXPECT_EQ(ui::current_message(), "ERROR SAVING MEMTHRSH.DAT");
    EXPECT_NE(runtime::mode_flags & runtime::MODE_CUE_SCREEN, 0u);
    EXPECT_EQ(table(7), nullptr);
    EXPECT_EQ(datafiles::threshold_programmed[7], 0);
    EXPECT_EQ(datafiles::threshold_index[7].name[0], '\0');
    EXPECT_EQ(runtime::run_flags & runtime::RUN_THRESHOLD_MODE, 0u);
}

TEST_F(Thresholds, ProgrammingANamedThresholdAsksNoName) {
    std::fill_n(work(), runtime::kShowRecords + 1, uint8_t{0});
    name_threshold(2, "TWO");
    open_threshold_screen();
    rig_.press(fixture_key(2));
    rig_.press(fixture_key(1));
    rig_.press(fader_key(14));
    rig_.press(KEY_EDIT_VALUE);
    type_digits(10);
    rig_.press(KEY_ENTER);
    rig_.press(KEY_THRESHOLD);
    rig_.run_ms(50);
    // Threshold 2 already has a name, so the store runs at once; 10 % gives 25.5, stored as 26.
    EXPECT_NE(ui::current_message(), "GIVE THE NAME OF THRESHOLD 2");
    ASSERT_NE(table(2), nullptr);
    EXPECT_EQ(table(2)[14], 26);
    EXPECT_EQ(runtime::run_flags & runtime::RUN_THRESHOLD_MODE, 0u);
}

TEST_F(Thresholds, NumbersOutsideOneToSeventyAreRefused) {
    std::fill_n(work(), runtime::kShowRecords + 1, uint8_t{0});
    work()[14] = 255;
    // 0, 71 and -1 all lie outside 1..70: store_threshold refuses each, and program_threshold
    // leaves the work table and current_threshold untouched.
    for (const int16_t t : {int16_t{0}, int16_t{71}, int16_t{-1}}) {
        EXPECT_FALSE(memories::store_threshold(t)) << t;
        memories::program_threshold(t);  // returns at once
    }
    EXPECT_EQ(work()[14], 255);
    EXPECT_EQ(memories::current_threshold, 0);
}

TEST_F(Thresholds, TheWheelHandlerSetsAbsoluteOrRelativeLevels) {
    std::fill_n(work(), runtime::kShowRecords + 1, uint8_t{0});
    rig_.press(fixture_key(1));
    rig_.press(fixture_key(2));
    ASSERT_EQ(runtime::current_fixture, 2);
    work()[14] = 100;
    work()[30] = 40;
    runtime::wheel_states.functions[14].value = 60;
    runtime::mode_flags &= ~runtime::MODE_EDIT_MODE;  // absolute
    // The delta is subtracted from the wheel level: 60 minus -20 gives 80, and in absolute mode
    // both selected fixtures take it.
    memories::decrease_function_level(14, -20);  // absolute: both take the wheel level
    EXPECT_EQ(runtime::wheel_states.functions[14].value, 80);
    EXPECT_EQ(work()[14], 80);
    EXPECT_EQ(work()[30], 80);
    runtime::mode_flags |= 1u << 30;  // relative
    work()[14] = 100;
    // Relative mode: the current fixture 2 takes the wheel level 80 - 10 = 70, while fixture 1
    // moves from 100 by the same 10, to 90.
    memories::decrease_function_level(14, 10);
    EXPECT_EQ(work()[30], 70) << "the current fixture takes the wheel level";
    EXPECT_EQ(work()[14], 90) << "the other fixture moves by the delta";
    // 90 - 200 would be negative, so the level stops at 0.
    memories::decrease_function_level(14, 200);
    EXPECT_EQ(work()[14], 0) << "clamped";
    runtime::mode_flags &= ~runtime::MODE_EDIT_MODE;
}

TEST_F(Thresholds, TheWheelRedrawsTheCellsOfTheShownTableInItsColours) {
    // The table shows the threshold percentages of fixtures 1 and 2; the
    // wheel of function 14 moves both cells, as a full redraw shows them.
    std::fill_n(work(), runtime::kShowRecords + 1, uint8_t{0});
    rig_.press(KEY_PANEL_3);
    rig_.press(fixture_key(1));
    rig_.press(fixture_key(2));
    runtime::run_flags |= runtime::RUN_THRESHOLD_MODE;
    runtime::mode_flags &= ~runtime::MODE_EDIT_MODE;
    ui::draw_table_view(1);
    // Column 14 starts at x = 249 + 23 × 14 = 571; the box runs from 570 to 591 and from y 130 to
    // 148, taking in the cells of rows 1 and 2.
    const platform::Rect cells{249 + 23 * 14 - 1, 130, 249 + 23 * 14 + 20, 148};  // column 14, rows 1 and 2
    auto pixels = [this, &cells] {
        std::vector<uint8_t> out;
        for (int y = cells.y1; y <= cells.y2; ++y) {
            for (int x = cells.x1; x <= cells.x2; ++x) out.push_back(rig_.pixel(x, y));
        }
        return out;
    };
    struct Step {
        int16_t delta;
        uint8_t level;
        int colour;  // of the text: 0 % grey, else light green
    };
    // From 0 a delta of -2 gives level 2, below the 1 % level of 3, so the cells show 0 % in grey;
    // a further -78 gives 80, shown in light green.
    for (const Step& step : {Step{-2, 2, 7}, Step{-78, 80, 10}}) {
        memories::decrease_function_level(14, step.delta);
        ASSERT_EQ(work()[14], step.level);
        EXPECT_GT(platform::count_pixels(step.colour, cells), 0) << int{step.level};
        const std::vector<uint8_t> drawn = pixels();
        ui::draw_table_view(1);
        // Pixels drawn by the wheel step must equal those of a full redraw of the same view.
        EXPECT_EQ(drawn, pixels()) << "level " << int{step.level} << ": the cells as a full redraw draws them";
    }
    // Threshold mode was set by hand for this view and is cleared again, with nothing else to undo
    // it.
    runtime::run_flags &= ~runtime::RUN_THRESHOLD_MODE;
}

}  // namespace
