// The settings editors as an operator opens and works them: SHIFT (246) held
// with CUE, STEP, MODE or a cue-page key, or SETUP held then 2. Each stores on
// ENTER only (the setup file on disk, the transparency entries) and changes
// nothing on ESC.
#include "ui/settings_editors.h"

#include <gtest/gtest.h>
#include "runtime/key_leds.h"
#include "runtime/config_records.h"

#include <algorithm>
#include <array>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "datafiles/data_files.h"
#include "datafiles/small_tables.h"
#include "datafiles/setup_file.h"
#include "datafiles/whole_files.h"
#include "platform/dos_files.h"
#include "platform/machine.h"
#include "playback/key_groups.h"
#include "playback/playback_wing.h"
#include "programmer/programmer_jobs.h"
#include "rig/console.h"
#include "rig/started_console.h"
#include "runtime/console_state.h"
#include "runtime/key_codes.h"
#include "runtime/step_log.h"
#include "setup/setup_data.h"
#include "ui/message_line.h"

namespace {

using namespace runtime::keys;

constexpr uint32_t kSettle_ms = 20;
constexpr size_t kSetupFileHeader = 12;  // "VERSION 7.01"
const std::string kSetupFile = "data/setup.dat";

uint8_t edit_mode() { return static_cast<uint8_t>((runtime::mode_flags & runtime::MODE_EDIT_MODE) >> 30); }

class SettingsEditors : public rig::StartedConsole {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(StartedConsole::SetUp());
        runtime::display_mode = 2;
        runtime::mode_flags &= ~runtime::MODE_CUE_SCREEN;
        rig.run_ms(kSettle_ms);
        runtime::clear_step_log();
    }

    // SHIFT held, the key pressed: its editor opens; SHIFT stays held.
    void open_with_shift(int16_t key) {
        rig.hold(KEY_SHIFT, kSettle_ms);
        rig.press(key, 10);
        ASSERT_NE(runtime::option_flags & runtime::OPT_SETTINGS_EDITOR, 0u) << key;
    }
    void keys(std::initializer_list<int16_t> pressed) {
        for (const int16_t key : pressed) rig.press(key, 5);
    }
    // The last key (ENTER or ESC) closes the editor; SHIFT goes up.
    void close_with(int16_t key) {
        rig.press(key, 10);
        EXPECT_EQ(runtime::option_flags & runtime::OPT_SETTINGS_EDITOR, 0u);
        rig.release(KEY_SHIFT, kSettle_ms);
    }

    // Entry i of transp.dat as written: playbacks, sequences.
    std::array<uint8_t, 2> transp_file_entry(size_t i) const {
        const std::vector<uint8_t> file = dir.read_file("data/transp.dat");
        return {file.at((i - 1) * 2), file.at((i - 1) * 2 + 1)};
    }

    uint8_t setup_file_byte(size_t offset) const { return dir.read_file(kSetupFile).at(kSetupFileHeader + offset); }
    uint16_t setup_file_word(size_t offset) const {
        const std::vector<uint8_t> file = dir.read_file(kSetupFile);
        return static_cast<uint16_t>(file.at(kSetupFileHeader + offset) | (file.at(kSetupFileHeader + offset + 1) << 8));
    }
};

// --- transparent modes ----------------------------------------------------------------

TEST_F(SettingsEditors, TransparentModesAreStoredOnEnter) {
    playback::current_cue_page = 1;
    playback::current_cue = 2;
    playback::current_cue_point = 1;  // slot 11
    datafiles::transp_show_default = 0x0101;  // both show defaults OFF
    datafiles::transp_table[11] = {2, 2};     // both DEFAULT
    open_with_shift(KEY_CUE);
    keys({KEY_EDIT_ITEM,                                  // row 1: playbacks default OFF -> ON
          KEY_DOWN, KEY_DOWN,                             // row 3
          KEY_EDIT_ITEM, KEY_EDIT_ITEM, KEY_EDIT_ITEM,    // DEFAULT, OFF, ON, DEFAULT: back where it was
          KEY_DOWN, KEY_EDIT_ITEM, KEY_EDIT_ITEM});       // row 4: DEFAULT, OFF, ON
    close_with(KEY_ENTER);
    EXPECT_EQ(datafiles::transp_show_default, 0x0100);  // playbacks ON (0), sequences OFF (1)
    EXPECT_EQ(runtime::mode_flags & runtime::MODE_AUTO_PLAYBACKS, 0u);
    EXPECT_NE(runtime::mode_flags & runtime::MODE_AUTO_SEQUENCES, 0u);
    EXPECT_EQ(datafiles::transp_table[11], (std::array<uint8_t, 2>{2, 1}));  // sequences ON, playbacks DEFAULT
    EXPECT_EQ(playback::playback_transparent_mode, 2);
    EXPECT_EQ(playback::sequence_transparent_mode, 1);
    EXPECT_EQ(transp_file_entry(11201), (std::array<uint8_t, 2>{0, 1}));
    EXPECT_EQ(transp_file_entry(11), (std::array<uint8_t, 2>{2, 1}));
    // The info line's LEDs: playbacks DEFAULT blink, sequences ON lit.
    EXPECT_EQ(runtime::key_led_cache[static_cast<size_t>(KEY_TRANSPARENT_PLB)], runtime::LED_BLINK);
    EXPECT_EQ(runtime::key_led_cache[static_cast<size_t>(KEY_TRANSPARENT_SEQ)], runtime::LED_ON);
}

// The show's defaults and the cue's modes changed together reach transp.dat as
// one commit. A disk that takes two more bytes and then no more (a crash right
// after the first entry's write) leaves both entries as they were, never the
// show's new beside the cue's old; with room again the same keys store both.
TEST_F(SettingsEditors, TransparentModesChangedTogetherAreOneCommit) {
    playback::current_cue_page = 1;
    playback::current_cue = 2;
    playback::current_cue_point = 1;  // slot 11
    datafiles::transp_show_default = 0x0101;
    datafiles::transp_table[datafiles::kTranspShowDefault] = {1, 1};  // both show defaults OFF
    datafiles::transp_table[11] = {2, 2};                              // both DEFAULT
    ASSERT_TRUE(datafiles::save_transp_file());
    const std::vector<uint8_t> before = dir.read_file("data/transp.dat");
    const auto change_both = [&] {
        open_with_shift(KEY_CUE);
        keys({KEY_EDIT_ITEM,                        // row 1: playbacks default OFF -> ON
              KEY_DOWN, KEY_DOWN, KEY_DOWN,         // row 4
              KEY_EDIT_ITEM});                      // the cue's sequences: DEFAULT no more
        close_with(KEY_ENTER);
    };

    rig.machine().dos.drive_c_write_bytes_left = 2;
    change_both();
    rig.machine().dos.drive_c_write_bytes_left = -1;
    EXPECT_EQ(dir.read_file("data/transp.dat"), before);
    EXPECT_EQ(datafiles::transp_show_default, 0x0101);
    EXPECT_EQ(datafiles::transp_table[11], (std::array<uint8_t, 2>{2, 2}));

    change_both();
    EXPECT_EQ(transp_file_entry(datafiles::kTranspShowDefault), (std::array<uint8_t, 2>{0, 1}));
    EXPECT_EQ(transp_file_entry(11), (std::array<uint8_t, 2>{2, 0}));
}

TEST_F(SettingsEditors, TransparentEditorEscChangesNothing) {
    playback::current_cue = 3;
    datafiles::transp_show_default = 0x0001;
    datafiles::transp_table[21] = {0, 1};
    const std::vector<uint8_t> before = dir.read_file("data/transp.dat");
    constexpr uint32_t kAutoBits = runtime::MODE_AUTO_PLAYBACKS | runtime::MODE_AUTO_SEQUENCES;
    runtime::mode_flags = (runtime::mode_flags & ~kAutoBits) | runtime::MODE_AUTO_PLAYBACKS;
    open_with_shift(KEY_CUE);
    for (int row = 1; row <= 4; ++row) keys({KEY_EDIT_ITEM, KEY_DOWN});
    close_with(KEY_ESC);
    EXPECT_EQ(datafiles::transp_show_default, 0x0001);
    EXPECT_EQ(datafiles::transp_table[21], (std::array<uint8_t, 2>{0, 1}));
    EXPECT_EQ(runtime::mode_flags & kAutoBits, runtime::MODE_AUTO_PLAYBACKS);
    EXPECT_EQ(dir.read_file("data/transp.dat"), before);
}

TEST_F(SettingsEditors, TransparentEditorRowsStopAtTheFirstAndLast) {
    datafiles::transp_show_default = 0x0101;
    datafiles::transp_table[1] = {0, 0};
    open_with_shift(KEY_CUE);
    keys({KEY_UP, KEY_EDIT_ITEM});                                          // still row 1
    keys({KEY_DOWN, KEY_DOWN, KEY_DOWN, KEY_DOWN, KEY_DOWN, KEY_EDIT_ITEM});  // row 4: OFF -> ON
    close_with(KEY_ENTER);
    EXPECT_EQ(datafiles::transp_show_default, 0x0100);
    EXPECT_EQ(datafiles::transp_table[1], (std::array<uint8_t, 2>{0, 1}));
}

TEST_F(SettingsEditors, NoEditorOpensWhileTheTimecodeScreenIsOpen) {
    runtime::option_flags |= runtime::OPT_TIMECODE_SCREEN;
    rig.hold(KEY_SHIFT, kSettle_ms);
    for (const int16_t key : {KEY_CUE, KEY_STEP, KEY_MODE}) {
        rig.press(key, 10);
        EXPECT_EQ(runtime::option_flags & runtime::OPT_SETTINGS_EDITOR, 0u) << key;
    }
    rig.release(KEY_SHIFT, kSettle_ms);
    runtime::option_flags &= ~runtime::OPT_TIMECODE_SCREEN;
}

TEST_F(SettingsEditors, TransparentModeKeysCycleZeroOneTwo) {
    playback::sequence_transparent_mode = 1;
    rig.press(KEY_TRANSPARENT_SEQ, 10);
    EXPECT_EQ(playback::sequence_transparent_mode, 2);
    EXPECT_EQ(runtime::key_led_cache[static_cast<size_t>(KEY_TRANSPARENT_SEQ)], runtime::LED_BLINK);  // the info line's LED follows
    rig.press(KEY_TRANSPARENT_SEQ, 10);
    EXPECT_EQ(playback::sequence_transparent_mode, 0);
    EXPECT_EQ(runtime::key_led_cache[static_cast<size_t>(KEY_TRANSPARENT_SEQ)], runtime::LED_OFF);
    playback::playback_transparent_mode = 7;
    rig.press(KEY_TRANSPARENT_PLB, 10);
    EXPECT_EQ(playback::playback_transparent_mode, 0);
    EXPECT_EQ(runtime::key_led_cache[static_cast<size_t>(KEY_TRANSPARENT_PLB)], runtime::LED_OFF);
}

// --- tracing mode ---------------------------------------------------------------------

TEST_F(SettingsEditors, TracingModeOfACuePageIsWrittenToTheSetupFile) {
    runtime::mode_flags |= runtime::MODE_CUE_SCREEN;
    setup::setup_data.set_u8(setup::kSetupCuePageTracing + 3, 1);  // page 4 traces
    open_with_shift(group_key(4));
    keys({KEY_DOWN, KEY_EDIT_ITEM,                                // global trace OFF -> ON
          KEY_DOWN, KEY_DOWN, KEY_EDIT_ITEM, KEY_EDIT_ITEM});     // page 4 trace: ON, OFF, DEFAULT
    close_with(KEY_ENTER);
    EXPECT_EQ(setup::setup_data.u8(0xC39F), 1);
    EXPECT_EQ(setup::setup_data.u8(setup::kSetupCuePageTracing + 3), 0);
    EXPECT_EQ(setup_file_byte(0xC39F), 1);
    EXPECT_EQ(setup_file_byte(0xC368 + 4), 0);
}

TEST_F(SettingsEditors, TracingEditorEscWritesNothing) {
    runtime::mode_flags |= runtime::MODE_CUE_SCREEN;
    const std::vector<uint8_t> before = dir.read_file(kSetupFile);
    open_with_shift(group_key(16));
    keys({KEY_EDIT_ITEM, KEY_DOWN, KEY_EDIT_ITEM, KEY_DOWN, KEY_EDIT_ITEM, KEY_DOWN, KEY_EDIT_ITEM});
    close_with(KEY_ESC);
    EXPECT_EQ(dir.read_file(kSetupFile), before);
    EXPECT_EQ(setup::setup_data.u8(0xC39E), before.at(kSetupFileHeader + 0xC39E));
    EXPECT_EQ(setup::setup_data.u8(0xC378 + 16), before.at(kSetupFileHeader + 0xC378 + 16));
}

// --- solo memory ----------------------------------------------------------------------

TEST_F(SettingsEditors, SoloMemoryOutOfRangeBecomesNone) {
    struct Case {
        std::vector<int16_t> typed;  // digits, then how the field closes
        int16_t stored;
    };
    const std::vector<Case> cases = {
        {{digit_key(2), digit_key(5), digit_key(0), digit_key(0), KEY_ENTER}, 2500},
        {{digit_key(4), digit_key(0), digit_key(0), digit_key(1), KEY_ENTER}, 0},
        {{digit_key(4), digit_key(0), digit_key(0), digit_key(0), KEY_ENTER}, 4000},
        {{digit_key(0), KEY_ENTER}, 0},
        {{digit_key(6), digit_key(5), digit_key(5), digit_key(3), digit_key(7), KEY_ENTER}, 0},  // no wrap to 1
        {{digit_key(7), KEY_ESC}, 0},
        {{KEY_ENTER}, 0},
    };
    for (const Case& c : cases) {
        setup::setup_data.set_i16(setup::kSetupSoloMemory, 12);
        open_with_shift(KEY_STEP);
        rig.press(KEY_EDIT_ITEM, 10);
        for (const int16_t key : c.typed) rig.press(key, 5);
        close_with(KEY_ENTER);
        EXPECT_EQ(setup::setup_data.i16(setup::kSetupSoloMemory), c.stored);
        EXPECT_EQ(static_cast<int16_t>(setup_file_word(0xC34B)), c.stored);
        EXPECT_EQ((runtime::mode_flags & runtime::MODE_SOLO_MEMORY) != 0, c.stored >= 1) << c.stored;
    }
}

TEST_F(SettingsEditors, SoloMemoryEscKeepsTheStoredMemory) {
    setup::setup_data.set_i16(setup::kSetupSoloMemory, 12);
    runtime::mode_flags &= ~runtime::MODE_SOLO_MEMORY;
    const std::vector<uint8_t> before = dir.read_file(kSetupFile);
    open_with_shift(KEY_STEP);
    keys({KEY_EDIT_ITEM, digit_key(9), KEY_ENTER});
    close_with(KEY_ESC);
    EXPECT_EQ(setup::setup_data.i16(setup::kSetupSoloMemory), 12);
    EXPECT_EQ(dir.read_file(kSetupFile), before);
    EXPECT_NE(runtime::mode_flags & runtime::MODE_SOLO_MEMORY, 0u);  // from the unchanged memory
}

// A disk that refuses setup.dat: each editor says so with the file's name,
// and the settings go back to what the file holds, in the console too.
TEST_F(SettingsEditors, SettingsTheDiskRefusesGoBackToTheSetupFile) {
    struct Case {
        const char* editor;
        std::function<void()> open;
        size_t field;  // a byte the editor changes
    };
    const Case cases[] = {
        {"tracing", [this] {
             runtime::mode_flags |= runtime::MODE_CUE_SCREEN;
             open_with_shift(group_key(4));
             keys({KEY_DOWN, KEY_EDIT_ITEM});  // global trace toggled
         }, 0xC39F},
        {"solo memory", [this] {
             open_with_shift(KEY_STEP);
             keys({KEY_EDIT_ITEM, digit_key(7), KEY_ENTER});
         }, setup::kSetupSoloMemory},
        {"global settings", [this] {
             rig.press(KEY_SETUP, 1500);
             rig.press(digit_key(2), 10);
             keys({KEY_UP, KEY_EDIT_ITEM});  // row 26: cue tracking
         }, 0xC364},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.editor);
        const std::vector<uint8_t> before = dir.read_file(kSetupFile);
        ASSERT_EQ(setup::setup_data.u8(c.field), before.at(kSetupFileHeader + c.field));
        rig.machine().dos.drive_c_read_only = true;
        c.open();
        if (runtime::option_flags & runtime::OPT_SETTINGS_EDITOR) {
            close_with(KEY_ENTER);
        } else {
            keys({KEY_ENTER});
        }
        rig.machine().dos.drive_c_read_only = false;
        EXPECT_EQ(std::string(ui::last_message_text.data()), "ERROR SAVING SETUP.DAT");
        EXPECT_EQ(dir.read_file(kSetupFile), before);
        EXPECT_TRUE(std::equal(setup::setup_data.bytes.begin(), setup::setup_data.bytes.end(),
                               before.begin() + kSetupFileHeader))
            << "the console holds the setup as the file does";
        rig.run_ms(2500);  // the error tone
    }
}

// --- fan mode -------------------------------------------------------------------------

TEST_F(SettingsEditors, FanShapeIsChosenOnEnterOnly) {
    runtime::mode_flags &= ~runtime::MODE_EDIT_MODE;  // absolute
    programmer::fan_shape = 3;
    open_with_shift(KEY_MODE);
    keys({KEY_DOWN, KEY_DOWN, KEY_DOWN});  // 4, 5, still 5
    close_with(KEY_ENTER);
    EXPECT_EQ(edit_mode(), 2);
    EXPECT_EQ(programmer::fan_shape, 5);

    runtime::mode_flags &= ~runtime::MODE_EDIT_MODE;
    programmer::fan_shape = 3;
    open_with_shift(KEY_MODE);
    keys({KEY_DOWN, KEY_DOWN});
    close_with(KEY_ESC);
    EXPECT_EQ(edit_mode(), 0);
    EXPECT_EQ(programmer::fan_shape, 3);

    programmer::fan_shape = 1;
    open_with_shift(KEY_MODE);
    keys({KEY_UP});
    close_with(KEY_ENTER);
    EXPECT_EQ(programmer::fan_shape, 1);
}

// The two sine pictograms are arcs from 180 to 0 degrees: counter-clockwise
// through 270, the half below each centre ((145, 421) and (145, 435), radius 6).
TEST_F(SettingsEditors, TheSinePictogramsAreTheLowerHalvesOfTheirCircles) {
    open_with_shift(KEY_MODE);
    const auto black_in = [this](int x, int top, int bottom) {
        for (int y = top; y <= bottom; ++y) {
            if (rig.pixel(x, y) == 0) return true;
        }
        return false;
    };
    EXPECT_TRUE(black_in(145, 422, 428)) << "SINE: below its centre";
    EXPECT_FALSE(black_in(145, 414, 420)) << "SINE: nothing above";
    EXPECT_TRUE(black_in(141, 436, 441)) << "INVERSE SINE: below its centre";
    EXPECT_FALSE(black_in(141, 430, 434)) << "INVERSE SINE: nothing above";
    close_with(KEY_ESC);
}

// --- global settings ------------------------------------------------------------------

TEST(GlobalSettingsValues, RowTextsAsTheEditorShowsThem) {
    ui::GlobalSettingsCopy copy;
    copy.show_defaults = {1, 0};
    copy.settings[0] = 1;   // row 3 MODE
    copy.settings[1] = 7;   // row 4 VIEWMODE, a stray value
    copy.settings[6] = 1;   // row 9 CUEFADING
    copy.settings[7] = 0;   // row 10 VALUES
    copy.times = {32000, 605, 0, 30000, 599};
    copy.extras = {1, 9, 0, 0, 0};
    struct Case {
        uint8_t row;
        const char* text;
    };
    const Case cases[] = {
        {1, "OFF"}, {2, "ON"}, {3, "CUE"}, {4, "VALUES"}, {5, "OFF"}, {9, "OFF"}, {10, "DIGIT."},
        {20, "ON"}, {21, "infinite"}, {22, " 1m 0.5s"}, {23, " 0m 0.0s"}, {24, "50m 0.0s"}, {25, " 0m59.9s"},
        {26, "DISABLED"},
    };
    for (const Case& c : cases) {
        char text[16]{};
        ui::global_settings_value_text(copy, c.row, text, sizeof text);
        EXPECT_STREQ(text, c.text) << int{c.row};
    }
}

TEST(GlobalSettingsValues, AutomaticMemoryNumbersStepEightTimesBackToOne) {
    ui::GlobalSettingsCopy copy;
    copy.settings[12] = 1;  // row 15
    std::vector<std::string> shown;
    for (int i = 0; i <= 8; ++i) {
        char text[16]{};
        ui::global_settings_value_text(copy, 15, text, sizeof text);
        shown.emplace_back(text);
        ui::change_global_setting(copy, 15);
    }
    EXPECT_EQ(shown, (std::vector<std::string>{"1", "501", "1001", "1501", "2001", "2501", "3001", "3501", "1"}));
}

TEST(TimeEntry, CancelKeepsTheTimeAndBeyondFiftyMinutesGivesTheDefault) {
    struct Case {
        uint16_t answer;
        uint16_t current;
        uint8_t kind;
        uint16_t result;
    };
    const Case cases[] = {
        {63000, 77, 2, 77},      // cancelled
        {30000, 5, 2, 30000},    // 50 minutes is accepted
        {30001, 5, 2, 20},       // fade in default
        {32000, 5, 3, 32000},    // delay out default: infinite
        {40000, 5, 1, 0},        // delay in default
        {31000, 5, 5, 32000},    // hold default
        {0, 5, 4, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ui::time_entry_result(c.answer, c.current, c.kind), c.result) << c.answer << " kind " << int{c.kind};
    }
}

class GlobalSettings : public SettingsEditors {
protected:
    void open() {
        rig.press(KEY_SETUP, 1500);
        rig.press(digit_key(2), 10);
    }
};

TEST_F(GlobalSettings, RowsWrapAndEnterWritesTheSetupFile) {
    datafiles::transp_show_default = 0x0101;
    setup::setup_data.set_u8(0xC364, 0);   // cue tracking NORMAL
    setup::setup_data.set_u8(0xC3A0, 8);   // automatic playback memories from 3501
    open();
    keys({KEY_UP, KEY_EDIT_ITEM});         // row 26: NORMAL -> FULL
    keys({KEY_DOWN, KEY_EDIT_ITEM});       // row 1: playbacks OFF -> ON
    for (int i = 0; i < 14; ++i) keys({KEY_DOWN});
    keys({KEY_EDIT_ITEM});                 // row 15: 8 -> 1
    keys({KEY_ENTER});
    EXPECT_EQ(setup_file_byte(0xC364), 1);
    EXPECT_EQ(setup_file_byte(0xC3A0), 1);
    EXPECT_EQ(datafiles::transp_show_default, 0x0100);
    EXPECT_EQ(runtime::mode_flags & runtime::MODE_AUTO_PLAYBACKS, 0u);
    EXPECT_EQ(transp_file_entry(11201), (std::array<uint8_t, 2>{0, 1}));
    EXPECT_EQ(runtime::option_flags & runtime::OPT_SETTINGS_EDITOR, 0u);
}

TEST_F(GlobalSettings, DefaultTimeRowsTakeTheTimeEntry) {
    setup::setup_data.set_u16(setup::kSetupDefaultTimes + 2, 55);  // fade in 5.5 s
    open();
    keys({KEY_UP, KEY_UP, KEY_UP, KEY_UP, KEY_UP});  // row 22: fade in
    keys({KEY_EDIT_ITEM});
    // The time entry asks for the minutes; ENTER on no digits answers the
    // row's default (2.0 s), and the editor's ENTER writes it.
    EXPECT_EQ(ui::current_message(), "EDIT Timing (Minutes)");
    keys({KEY_ENTER});
    keys({KEY_ENTER});
    EXPECT_EQ(setup_file_word(0xC38B), 20);
}

// The time entry's box reaches into the editor's title bar: once the entry
// is closed, answered or cancelled, the page is as the editor drew it, with
// only the time changed.
TEST_F(GlobalSettings, TheTimeEntryLeavesTheTitleBarWhole) {
    constexpr platform::Rect kTitleBar{229, 237, 639, 269};
    open();
    const std::string drawn = platform::region_text(kTitleBar);
    keys({KEY_UP, KEY_UP, KEY_UP, KEY_UP, KEY_UP});  // row 22: fade in
    keys({KEY_EDIT_ITEM});
    ASSERT_EQ(ui::current_message(), "EDIT Timing (Minutes)");
    ASSERT_TRUE(platform::region_text(kTitleBar) != drawn) << "the entry's box is up";
    keys({KEY_ESC});
    EXPECT_TRUE(platform::region_text(kTitleBar) == drawn) << "cancelled";
    keys({KEY_EDIT_ITEM, digit_key(1), KEY_ENTER});  // 1 minute
    EXPECT_TRUE(platform::region_text(kTitleBar) == drawn) << "answered";
    keys({KEY_ESC});
}

// The title stands inside its green bar, (230,250)-(630,266), clear of the
// panel's first headers below it.
TEST_F(GlobalSettings, TheTitleFitsItsBar) {
    open();
    constexpr uint8_t kYellow = 14;
    int inside = 0;
    int outside = 0;
    for (int y = 245; y < 275; ++y) {
        for (int x = 229; x < 640; ++x) {
            if (rig.pixel(x, y) != kYellow) continue;
            const bool in_bar = x >= 230 && x <= 630 && y >= 250 && y <= 266;
            (in_bar ? inside : outside) += 1;
        }
    }
    EXPECT_GT(inside, 50);
    EXPECT_EQ(outside, 0);
    keys({KEY_ESC});
}

// The settings (setup.dat) and the show's transparent modes (transp.dat) are
// one commit. Cut at each rename (the renames failing from there on) or in
// the writes of the new copies, what the next start finishes is both files
// old, with the console back on them, or both new.
TEST_F(GlobalSettings, SettingsAndTheShowsModesAreOneCommitWhereverCut) {
    struct Cut {
        platform::DosReplaceFault fault;
        uint32_t renames_before;
        int64_t bytes_before;
        bool stored;
    };
    using platform::DosReplaceFault;
    // transp.dat's copy is 22,402 bytes, setup.dat's 115,207.
    const Cut cuts[] = {
        {DosReplaceFault::fail, 0, -1, false}, {DosReplaceFault::fail, 1, -1, true},
        {DosReplaceFault::fail, 2, -1, true},  {DosReplaceFault::none, 0, 0, false},
        {DosReplaceFault::none, 0, 22500, false},
    };
    for (const Cut& cut : cuts) {
        SCOPED_TRACE("renames " + std::to_string(cut.renames_before) + ", bytes " + std::to_string(cut.bytes_before));
        datafiles::transp_show_default = 0x0101;
        datafiles::transp_table[datafiles::kTranspShowDefault] = {1, 1};
        setup::setup_data.set_u8(0xC364, 0);  // cue tracking NORMAL
        ASSERT_TRUE(datafiles::save_transp_file());
        ASSERT_TRUE(datafiles::save_setup_file());
        const std::vector<uint8_t> setup_before = dir.read_file(kSetupFile);
        const std::vector<uint8_t> transp_before = dir.read_file("data/transp.dat");
        platform::DosFiles& dos = rig.machine().dos;
        dos.replace_fault = cut.fault;
        dos.replaces_before_fault = cut.renames_before;
        dos.drive_c_write_bytes_left = cut.bytes_before;
        open();
        keys({KEY_UP, KEY_EDIT_ITEM});    // row 26: NORMAL -> FULL
        keys({KEY_DOWN, KEY_EDIT_ITEM});  // row 1: playbacks OFF -> ON
        keys({KEY_ENTER});
        dos.replace_fault = DosReplaceFault::none;
        dos.drive_c_write_bytes_left = -1;
        rig.run_ms(2500);  // the error tone of a refusal
        if (!cut.stored) {
            EXPECT_EQ(datafiles::transp_show_default, 0x0101);
            EXPECT_EQ(setup::setup_data.u8(0xC364), 0);
        }
        datafiles::finish_recorded_commit(datafiles::program_path("data"));  // as the next start does
        EXPECT_EQ(setup_file_byte(0xC364), cut.stored ? 1 : 0);
        EXPECT_EQ(transp_file_entry(11201), cut.stored ? (std::array<uint8_t, 2>{0, 1}) : (std::array<uint8_t, 2>{1, 1}));
        if (!cut.stored) {
            EXPECT_EQ(dir.read_file(kSetupFile), setup_before);
            EXPECT_EQ(dir.read_file("data/transp.dat"), transp_before);
        }
    }
}

TEST_F(GlobalSettings, EscWritesNothing) {
    const std::vector<uint8_t> before = dir.read_file(kSetupFile);
    const std::vector<uint8_t> transp_before = dir.read_file("data/transp.dat");
    const uint16_t show_default = datafiles::transp_show_default;
    const uint32_t mode_flags = runtime::mode_flags & (runtime::MODE_AUTO_PLAYBACKS | runtime::MODE_AUTO_SEQUENCES);
    open();
    for (int row = 1; row <= 20; ++row) keys({KEY_EDIT_ITEM, KEY_DOWN});
    keys({KEY_ESC});
    EXPECT_EQ(dir.read_file(kSetupFile), before);
    EXPECT_EQ(datafiles::transp_show_default, show_default);
    EXPECT_EQ(runtime::mode_flags & (runtime::MODE_AUTO_PLAYBACKS | runtime::MODE_AUTO_SEQUENCES), mode_flags);
    EXPECT_EQ(dir.read_file("data/transp.dat"), transp_before);
    EXPECT_EQ(runtime::option_flags & runtime::OPT_SETTINGS_EDITOR, 0u);
}

}  // namespace
