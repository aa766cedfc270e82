// The default values on the demo rig: the DEFAULTMEMORY screen opened with
// EDIT ITEM and SELECT FUNCTIONS, belts and the wheel handler moving the
// selected fixtures' defaults (relative pan with its remainder, absolute
// through each type's ranges), copies of the stage output, library resets,
// ESC restoring the defaults from before and key 143 writing values.def and
// setup.dat.
#include <gtest/gtest.h>

#include <vector>

#include "datafiles/default_values.h"
#include "memcheck/memcheck.h"
#include "programmer/default_values_screen.h"
#include "programmer/fixture_groups.h"
#include "programmer/function_belts.h"
#include "programmer_edit_rig.h"
#include "runtime/card_access.h"
#include "runtime/config_records.h"
#include "runtime/mouse_input.h"
#include "runtime/console_flags.h"
#include "runtime/console_state.h"
#include "runtime/key_codes.h"
#include "runtime/key_leds.h"
#include "runtime/show_tables.h"
#include "setup/setup_data.h"
#include "ui/message_line.h"

namespace {

using datafiles::default_values;
using programmer::kEditAbsolute;
using programmer::kEditRelative;
using programmer_test::kWash5Intensity;
using programmer_test::kWash5Pan;
using programmer_test::kWash6Pan;

// Tests the default values held in the shared default_values table, which the screen and the wheel
// handler change in place while the programmer's own values stay put. The fixture adds three
// helpers to EditRig: open_screen holds EDIT ITEM, taps SELECT FUNCTIONS and checks that
// RUN_DEFAULT_MODE is set, turn_belt writes a belt position and then its moved flag, and
// values_file reads data/values.def back. Some tests call apply_wheel_to_functions or
// apply_trackerball_to_pantilt directly, and others go through keys. Opening the screen keeps a
// backup of the defaults in default_values_backup so that ESC can put them back.
class DefaultValueScreen : public programmer_test::EditRig {
protected:
    void SetUp() override {
        EditRig::SetUp();
        // Every test writes through this pointer, so it has to be allocated before any of them
        // run.
        ASSERT_NE(default_values, nullptr);
        // The limits below, such as a pan clamped at 255, are the ones seen at this resolution.
        set_resolution(8);
    }
    // EDIT ITEM held, SELECT FUNCTIONS pressed: the screen opens.
    void open_screen() {
        rig_.hold(runtime::KEY_EDIT_ITEM);
        // EDIT ITEM has to be held before SELECT FUNCTIONS arrives and released after it, so the
        // console reads the two keys as one combination.
        rig_.run_ms(300);
        rig_.press(runtime::KEY_SELECT_FUNCTIONS);
        rig_.release(runtime::KEY_EDIT_ITEM, 50);
        ASSERT_EQ(std::string(ui::current_message()), "PROGRAM DEFAULT VALUES (ESC=CANCEL)");
        ASSERT_NE(runtime::run_flags & runtime::RUN_DEFAULT_MODE, 0u);
    }
    void turn_belt(int belt, uint8_t position) {
        // The position goes in first and the moved flag after it, so the console never sees the
        // flag with the old position. The 5 ms run gives it time to read the belt.
        rig_.set_function_belt(belt, 0, position);
        rig_.set_function_belt(belt, 1, programmer::kBeltMoved);
        rig_.run_ms(5);
    }
    // Tests compare the whole file, which shows whether anything was written.
    std::vector<uint8_t> values_file() const { return dir_.read_file("data/values.def"); }
};

TEST_F(DefaultValueScreen, RelativePanRemembersTheOvershootOfAFixtureAtItsLimit) {
    set_edit_mode(kEditRelative);
    select({5, 6});
    default_values[kWash5Pan] = 10;
    default_values[kWash6Pan] = 200;
    fader(1).value = 10;
    const uint16_t programmer_before = value(kWash6Pan);
    // A negative wheel delta moves the value up. Fixture 5 goes from 10 to 70. Fixture 6 would
    // reach 260, so it stops at 255 and keeps the 5 it is owed, as -5.
    programmer::apply_wheel_to_functions(1, -60, 1);  // up by 60
    EXPECT_EQ(default_values[kWash5Pan], 70);
    EXPECT_EQ(default_values[kWash6Pan], 255);
    EXPECT_EQ(programmer::limit_overflow(kWash6Pan), -5) << "owes 5 beyond the top";
    EXPECT_EQ(programmer::pan_limit_direction, 0) << "fixture 5 moved freely";
    // Fixture 5 goes from 70 to 67, while fixture 6 only works its owed 5 down to 2.
    programmer::apply_wheel_to_functions(1, 3, 1);  // down by 3: the overshoot is worked off first
    EXPECT_EQ(default_values[kWash5Pan], 67);
    EXPECT_EQ(default_values[kWash6Pan], 255);
    // Fixture 6 uses up the 2 it still owes, then moves 3 from 255 to 252. Fixture 5 moves the
    // full 5, from 67 to 62.
    programmer::apply_wheel_to_functions(1, 5, 1);  // down by 8 in all
    EXPECT_EQ(default_values[kWash5Pan], 62);
    EXPECT_EQ(default_values[kWash6Pan], 252);
    EXPECT_EQ(value(kWash6Pan), programmer_before) << "the programmer is not touched";
}

TEST_F(DefaultValueScreen, EveryFixtureClampedStopsTheAxisAndNoneCountsAsZero) {
    set_edit_mode(kEditRelative);
    select({5, 6});
    default_values[kWash5Pan] = 250;
    // A record with no default moves as if it had started at 0.
    default_values[kWash6Pan] = datafiles::kNoDefaultValue;
    fader(1).value = 250;
    programmer::apply_wheel_to_functions(1, -10, 1);
    EXPECT_EQ(default_values[kWash5Pan], 255);
    EXPECT_EQ(default_values[kWash6Pan], 10) << "no default starts from 0";
    programmer::apply_wheel_to_functions(1, 20, 1);
    // 10 - 20 stops at 0.
    EXPECT_EQ(default_values[kWash6Pan], 0);
    select({6, 5});
    // A change of 300 clamps both fixtures at 0. Because every selected fixture is at a limit,
    // pan_limit_direction records the bottom.
    programmer::apply_wheel_to_functions(1, 300, 1);
    EXPECT_EQ(default_values[kWash5Pan], 0);
    EXPECT_EQ(programmer::pan_limit_direction, -1) << "both at the bottom";
    const uint16_t before = default_values[kWash5Pan];
    // With the axis stopped at its bottom, a further downward move leaves the value as it was.
    programmer::apply_wheel_to_functions(1, 4, 1);  // further down: refused
    EXPECT_EQ(default_values[kWash5Pan], before);
}

TEST_F(DefaultValueScreen, AbsoluteGivesEverySelectedFixtureTheSameFaderPosition) {
    set_edit_mode(kEditAbsolute);
    select({5, 6});
    const int16_t wash6_intensity = record(6, 11);
    default_values[kWash5Intensity] = 5;
    default_values[wash6_intensity] = 250;
    fader(11).value = 100;
    // The fader moves from 100 to 120, and each default then takes the fader's 120, whatever it
    // held before (5 and 250).
    programmer::apply_wheel_to_functions(11, -20, 1);
    EXPECT_EQ(fader(11).value, 120);
    EXPECT_EQ(default_values[kWash5Intensity], 120);
    EXPECT_EQ(default_values[wash6_intensity], 120) << "the same position, not the same movement";
}

TEST_F(DefaultValueScreen, BeltsOnTheScreenMoveTheDefaultsAndEscPutsThemBack) {
    set_edit_mode(kEditAbsolute);
    select({5});
    default_values[kWash5Intensity] = 17;
    const std::vector<uint8_t> file_before = values_file();
    open_screen();
    EXPECT_EQ(runtime::key_led_cache[runtime::KEY_SELECT_FUNCTIONS], runtime::LED_ON);
    EXPECT_EQ(runtime::key_led_cache[runtime::KEY_TAKE_OUTPUT], runtime::LED_BLINK);
    // Opening the screen loads the selected fixture's default onto its fader.
    ASSERT_EQ(fader(11).value, 17) << "the faders show the defaults";
    turn_belt(11, 40);
    EXPECT_EQ(default_values[kWash5Intensity], 40);
    EXPECT_EQ(value(kWash5Intensity), runtime::kValueNotSet) << "the programmer keeps its value";
    rig_.press(runtime::KEY_ESC);
    EXPECT_EQ(default_values[kWash5Intensity], 17);
    EXPECT_EQ(runtime::run_flags & runtime::RUN_DEFAULT_MODE, 0u);
    // Leaving with ESC frees the backup as well as restoring from it.
    EXPECT_EQ(programmer::default_values_backup, nullptr);
    EXPECT_EQ(runtime::key_led_cache[runtime::KEY_SELECT_FUNCTIONS], runtime::LED_OFF);
    EXPECT_EQ(values_file(), file_before) << "nothing written before 143";
}

// The trackerball moves PAN on the screen and rewrites its belt: the next
// belt step goes on from where the ball left PAN.
TEST_F(DefaultValueScreen, TheTrackerballRewritesThePanBelt) {
    set_edit_mode(kEditAbsolute);
    select({5});
    default_values[kWash5Pan] = 100;
    open_screen();
    ASSERT_EQ(fader(1).value, 100);
    rig_.set_function_belt(1, 0, 100);
    runtime::mouse_x = 4;
    // A mouse_x of 4 moves PAN from 100 down to 96. It is set back to 0 right after so that later
    // runs of the rig do not move PAN again.
    programmer::apply_trackerball_to_pantilt();
    runtime::mouse_x = 0;
    EXPECT_EQ(default_values[kWash5Pan], 96);
    EXPECT_EQ(runtime::read_function_belt(1, 0), 96);
    // Because the belt was rewritten to 96, one step up gives 97 and not a jump from the belt's
    // old position of 100.
    turn_belt(1, static_cast<uint8_t>(runtime::read_function_belt(1, 0) + 1));  // one step up
    EXPECT_EQ(default_values[kWash5Pan], 97);
    rig_.press(runtime::KEY_ESC);
}

TEST_F(DefaultValueScreen, CopiedOutputIsUndoneByEscAndKept143WritesTheFiles) {
    select({5});
    set(kWash5Intensity, 200);
    // The 20 ms run lets the programmer value reach output_base_values, which TAKE OUTPUT copies
    // from.
    rig_.run_ms(20);
    ASSERT_EQ(runtime::output_base_values[kWash5Intensity], 200);
    default_values[kWash5Intensity] = 17;
    default_values[kWash6Pan] = 3;

    open_screen();
    rig_.press(runtime::KEY_TAKE_OUTPUT);
    EXPECT_EQ(std::string(ui::current_message()), "SELECT FIXTURES/FUNCTIONS TO COPY");
    // ALL copies every fixture's output, so the pan of wash 6 is overwritten as well.
    rig_.press(runtime::KEY_ALL);
    rig_.press(runtime::KEY_TAKE_OUTPUT);
    EXPECT_EQ(default_values[kWash5Intensity], 200);
    EXPECT_EQ(default_values[kWash6Pan], runtime::output_base_values[kWash6Pan]);
    EXPECT_EQ(std::string(ui::current_message()), "PROGRAM DEFAULT VALUES (ESC=CANCEL)");
    rig_.press(runtime::KEY_ESC);
    EXPECT_EQ(default_values[kWash5Intensity], 17) << "ESC after a copy restores the defaults";
    EXPECT_EQ(default_values[kWash6Pan], 3);

    // The flag is cleared first, so the check further down shows that leaving the screen set it.
    setup::setup_data.set_u8(setup::kSetupDefaultValuesSaved, 0);
    open_screen();
    rig_.press(runtime::KEY_TAKE_OUTPUT);
    // Only fixture 5 is copied, so the pan default of wash 6 keeps its 3.
    rig_.press(runtime::fixture_key(5));  // fixture 5 alone
    rig_.press(runtime::KEY_TAKE_OUTPUT);
    EXPECT_EQ(default_values[kWash5Intensity], 200);
    EXPECT_EQ(default_values[kWash6Pan], 3);
    rig_.press(runtime::KEY_SELECT_FUNCTIONS);
    EXPECT_EQ(runtime::run_flags & runtime::RUN_DEFAULT_MODE, 0u);
    const std::vector<uint8_t> file = values_file();
    ASSERT_EQ(file.size(), 4096u);
    // values.def holds 16-bit little-endian values, with record r at byte 2 * (r - 1). Its 4096
    // bytes hold 2048 records.
    const size_t at = 2 * (kWash5Intensity - 1);
    EXPECT_EQ(file[at] | file[at + 1] << 8, 200);
    EXPECT_EQ(setup::setup_data.u8(setup::kSetupDefaultValuesSaved), 1);
    const std::vector<uint8_t> setup_file = dir_.read_file("data/setup.dat");
    // In setup.dat the flag sits 12 bytes further in than its index in setup_data.
    ASSERT_GT(setup_file.size(), 12 + setup::kSetupDefaultValuesSaved);
    EXPECT_EQ(setup_file[12 + setup::kSetupDefaultValuesSaved], 1);
}

// A disk that refuses values.def: 143 says so with the file's name, and the
// defaults go back to what the file holds, in the console too.
TEST_F(DefaultValueScreen, DefaultsTheDiskRefusesGoBackToValuesDef) {
    set_edit_mode(kEditAbsolute);
    select({5});
    const std::vector<uint8_t> file_before = values_file();
    ASSERT_EQ(file_before.size(), 4096u);
    const size_t at = 2 * (kWash5Intensity - 1);
    const uint16_t on_file = static_cast<uint16_t>(file_before[at] | file_before[at + 1] << 8);
    ASSERT_EQ(default_values[kWash5Intensity], on_file);
    open_screen();
    // Choosing between 40 and 41 makes sure the belt always changes the value, whatever the file
    // holds.
    turn_belt(11, on_file == 40 ? 41 : 40);
    ASSERT_NE(default_values[kWash5Intensity], on_file);
    rig_.machine().dos.drive_c_read_only = true;
    rig_.hold(runtime::KEY_SELECT_FUNCTIONS);
    // The save can take time, so the test waits up to 3000 ms for the error message.
    EXPECT_TRUE(rig_.run_until(
        [] { return std::string(ui::current_message()) == "ERROR SAVING VALUES.DEF"; }, 3000));
    rig_.release(runtime::KEY_SELECT_FUNCTIONS, 50);
    // The drive is made writable again before the checks, so values_file reads the real file.
    rig_.machine().dos.drive_c_read_only = false;
    EXPECT_EQ(runtime::run_flags & runtime::RUN_DEFAULT_MODE, 0u);
    EXPECT_EQ(default_values[kWash5Intensity], on_file);
    EXPECT_EQ(values_file(), file_before);
}

TEST_F(DefaultValueScreen, WithoutMemoryForTheBackupTheScreenDoesNotOpen) {
    // ESC could not undo the edits: the screen refuses rather than run without.
    runtime::show_table_allocator = [](size_t, const char*, unsigned) -> void* { return nullptr; };
    rig_.hold(runtime::KEY_EDIT_ITEM);
    rig_.run_ms(300);
    rig_.press(runtime::KEY_SELECT_FUNCTIONS);
    rig_.release(runtime::KEY_EDIT_ITEM, 50);
    // The real allocator is put back before anything else runs.
    runtime::show_table_allocator = memcheck::mc_malloc_at;
    EXPECT_EQ(std::string(ui::current_message()), "NOT ENOUGH MEMORY");
    EXPECT_EQ(runtime::run_flags & runtime::RUN_DEFAULT_MODE, 0u);
    // The console goes on: a belt moves the programmer, not the defaults.
    set_edit_mode(kEditAbsolute);
    select({5});
    default_values[kWash5Intensity] = 17;
    fader(11).value = 17;
    turn_belt(11, 40);
    EXPECT_EQ(default_values[kWash5Intensity], 17);
    EXPECT_EQ(value(kWash5Intensity), 40);
}

TEST_F(DefaultValueScreen, ResetPutsTheLibraryDefaultsBackByFixtureAndGroup) {
    const uint8_t library = programmer::get_library_default_value(5, 11);
    // Adding 50 and 60 keeps each default apart from the library value, so a reset shows up as a
    // change.
    default_values[kWash5Intensity] = static_cast<uint16_t>(library + 50);
    const int16_t wash6_intensity = record(6, 11);
    default_values[wash6_intensity] = static_cast<uint16_t>(library + 60);
    // This puts fixture 6 into group 2, so the group key resets it.
    programmer::group_table[2][6] = 1;
    open_screen();
    rig_.press(runtime::KEY_CLEAR);
    EXPECT_EQ(std::string(ui::current_message()), "SELECT FIXTURES TO RESET");
    rig_.press(runtime::fixture_key(5));
    EXPECT_EQ(default_values[kWash5Intensity], library);
    EXPECT_EQ(default_values[wash6_intensity], library + 60);
    rig_.press(runtime::group_key(2));
    EXPECT_EQ(default_values[wash6_intensity], library);
    rig_.press(runtime::KEY_CLEAR);
    // After a second CLEAR the key's LED is left blinking rather than off.
    EXPECT_EQ(runtime::key_led_cache[runtime::KEY_CLEAR], runtime::LED_BLINK);
    rig_.press(runtime::KEY_ESC);
    // ESC also undoes the resets, so wash 6 is back at library + 60.
    EXPECT_EQ(default_values[wash6_intensity], library + 60);
}

}  // namespace
