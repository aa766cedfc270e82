/*
 * Tests the start-up configuration readers: the binary console record, the keyboard layout text
 * file and the ini file, along with the home directory they are read from. Failure tests run the
 * start-up steps inside a rig program. They check the framed error screen, the speaker, the pause
 * and the exit code once a key is pressed. The ConfigRecords fixture instead loads on the test
 * thread, after mapping the demo program directory and setting the home directory. The global
 * tables the loaders fill are then checked directly. Helpers build keyboard.cfg lines and whole
 * layout files with the fixed field columns the loader reads.
 */
#include "runtime/config_records.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "datafiles/load_report.h"
#include "platform/machine.h"
#include "rig/program_dir.h"
#include "rig/rig.h"

namespace {

using rig::ProgramDir;

// Compared whole against each framed cell; elsewhere only the high nibble, the background, is
// checked against 0.
constexpr uint8_t kYellowOnRed = 0x4E;

// Every line is exactly 54 characters, a width that expect_framed_screen asserts, so an edited
// message must keep its padding.
const std::vector<std::string> kConfigRecordScreen = {
    " --------------- CHECKING CONFIGURATION ------------- ",
    " HIDDEN FILE 'BRAVINOX.CFG' COULD NOT BE OPENED !     ",
    " PLEASE RUN 'CONFIG.EXE' TO CONFIGURE BRAVINOX .      ",
    " PRESS ANY KEY TO RETURN TO DOS ...                   ",
    " ---------------------------------------------------- ",
};
// Without the line naming the configuration program, this frame is one row shorter: rows 10 to 13.
const std::vector<std::string> kKeyLayoutScreen = {
    " --------------- CHECKING CONFIGURATION ------------- ",
    " HIDDEN FILE 'KEYBOARD.CFG' COULD NOT BE OPENED !     ",
    " PRESS ANY KEY TO RETURN TO DOS ...                   ",
    " ---------------------------------------------------- ",
};

// The start-up steps that read the program directory.
void start_reading_configuration(rig::Rig& rig) {
    // The home directory is set first because the loaders resolve their file names against it, as
    // home_path shows below.
    rig.start([] {
        // set_home_directory keeps only the drive and directory of this path.
        runtime::set_home_directory(ProgramDir::program_path().c_str());
        runtime::load_console_config();
        runtime::load_keyboard_config();
        runtime::load_ini_file();
    });
}

// Rows 10 onwards hold the framed lines at column 15, yellow on red, on an
// otherwise black and empty screen with the cursor hidden.
void expect_framed_screen(const platform::TextScreen& text, const std::vector<std::string>& lines) {
    // A frame of n lines covers rows 10 to 9+n, so the five-line screen ends at row 14.
    const int first_row = 10;
    for (int row = 1; row <= platform::kTextRows; ++row) {
        // i is negative above the frame and at least lines.size() below it; both kinds of row must
        // hold no text.
        const int i = row - first_row;
        if (i < 0 || i >= static_cast<int>(lines.size())) {
            EXPECT_EQ(text.row_text(row), "") << "row " << row;
            continue;
        }
        // Guards the 14 + 54 + 12 = 80-character comparison below, so a mis-sized expected line
        // fails here instead of as a confusing row diff.
        ASSERT_EQ(lines[static_cast<size_t>(i)].size(), 54u);
        EXPECT_EQ(text.row_text(row, true), std::string(14, ' ') + lines[static_cast<size_t>(i)] + std::string(12, ' '))
            << "row " << row;
        int framed_cells = 0;
        // Columns 15 to 68 are the 54 framed cells; each must carry the exact yellow-on-red
        // attribute.
        for (int column = 15; column < 15 + 54; ++column) framed_cells += text.attribute_at(column, row) == kYellowOnRed;
        EXPECT_EQ(framed_cells, 54) << "row " << row;
        // Columns 14 and 69 sit just outside the frame, and their background must be black, so the
        // red does not spill over.
        EXPECT_EQ(text.attribute_at(14, row) >> 4, 0) << "row " << row;
        EXPECT_EQ(text.attribute_at(69, row) >> 4, 0) << "row " << row;
    }
    // The top-left cell stands for the rest of the screen, whose background must also be black.
    EXPECT_EQ(text.attribute_at(1, 1) >> 4, 0);
    EXPECT_EQ(text.cursor_shape, platform::kCursorHidden);
}

// The program waits for a key, then restores the text mode and ends with 1.
void expect_key_ends_program(rig::Rig& rig) {
    // Half a second with no key; a program that ended here would not have waited for the key
    // press.
    rig.run_ms(500);
    ASSERT_FALSE(rig.finished()) << "the program did not wait for a key";
    rig.machine().text.push_key('x');
    // 10 ms is enough for the waiting program to see the key and return.
    rig.run_ms(10);
    ASSERT_TRUE(rig.finished());
    EXPECT_EQ(rig.exit_code(), 1);
    // After the key, the cursor is visible again, the colour text mode is set and the frame is
    // gone from row 10.
    EXPECT_EQ(rig.machine().text.cursor_shape, platform::kCursorNormal);
    EXPECT_EQ(rig.machine().text.mode, platform::kTextModeColour80);
    EXPECT_EQ(rig.machine().text.row_text(10), "");
}

// With no record file there is no beeper flag to read, so the one-second pause passes in silence.
TEST(ConfigurationFailure, MissingRecordShowsTheFrameSilentlyForOneSecondAndEndsOnAKey) {
    rig::Rig rig;
    ProgramDir dir = ProgramDir::demo();
    dir.remove_file("bravinox.cfg");
    dir.map_drive(rig.machine());
    start_reading_configuration(rig);

    // The console hands over first inside the failure beep's pause.
    EXPECT_EQ(rig.now_ms(), 1000u);
    expect_framed_screen(rig.machine().text, kConfigRecordScreen);
    // Not sounding at the moment the frame is checked, and no tone recorded afterwards either
    // (checked below).
    EXPECT_FALSE(rig.machine().speaker.sounding());
    expect_key_ends_program(rig);
    EXPECT_TRUE(rig.machine().speaker.tones.empty());
}

TEST(ConfigurationFailure, RecordOfAnyOtherSizeThan319EndsTheProgram) {
    // 318 and 320 lie on either side of the accepted 319 bytes; 0 is an empty file.
    for (const size_t size : {size_t{318}, size_t{320}, size_t{0}}) {
        SCOPED_TRACE(size);
        rig::Rig rig;
        ProgramDir dir = ProgramDir::demo();
        std::vector<uint8_t> record = rig::demo_config_record();
        record.resize(size, 0);  // the demo's beeper flag stays on where the record keeps it
        dir.write_file("bravinox.cfg", record);
        dir.map_drive(rig.machine());
        start_reading_configuration(rig);

        expect_framed_screen(rig.machine().text, kConfigRecordScreen);
        expect_key_ends_program(rig);
        // A record that is refused is not read, so its beeper flag does not count.
        EXPECT_TRUE(rig.machine().speaker.tones.empty());
        // console_config reporting 0 shows that the refused bytes were never copied into it.
        EXPECT_EQ(runtime::console_config.beeper(), 0);
    }
}

// The demo record loads and has its beeper flag set, so this failure sounds 400 Hz while the frame
// shows. Exactly one Tone {400, 0, 1000} is recorded by the end.
TEST(ConfigurationFailure, MissingKeyLayoutShowsItsFrameAndBeepsWhenTheRecordSaysSo) {
    rig::Rig rig;
    ProgramDir dir = ProgramDir::demo();
    dir.remove_file("keyboard.cfg");
    dir.map_drive(rig.machine());
    start_reading_configuration(rig);

    expect_framed_screen(rig.machine().text, kKeyLayoutScreen);
    EXPECT_EQ(rig.machine().speaker.freq_hz, 400);
    expect_key_ends_program(rig);
    const std::vector<platform::Tone> tones = rig.machine().speaker.tones.to_vector();
    ASSERT_EQ(tones.size(), 1u);
    EXPECT_EQ(tones[0], (platform::Tone{400, 0, 1000}));
}

// The demo program directory copied into a folder of drive C: of that name,
// and the start's configuration steps on the program started from there.
void start_from_folder(rig::Rig& rig, const ProgramDir& dir, const std::string& folder) {
    // Once the copy is made and the original removed, the program can find its files only through
    // the new folder name.
    std::filesystem::copy(dir.folder(), dir.drive_c() / folder, std::filesystem::copy_options::recursive);
    std::filesystem::remove_all(dir.folder());  // the copy is the only one to read
    dir.map_drive(rig.machine());
    // DOS-style path in capitals, for example "my show" gives "C:\MY SHOW\BRAVINOX.EXE".
    std::string program_path = "C:\\" + folder + "\\BRAVINOX.EXE";
    std::transform(program_path.begin(), program_path.end(), program_path.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    // program_path is captured by value because the lambda runs later, inside the rig, after this
    // function has returned.
    rig.start([program_path] {
        runtime::set_home_directory(program_path.c_str());
        runtime::load_console_config();
        runtime::load_keyboard_config();
        runtime::load_ini_file();
    });
}

// A space, '=' or ';' in the folder name is refused. The over-long name is cut to "THE SHOW OF
// ..." so that the message still fits the 54-character line.
TEST(ConfigurationFailure, ProgramFolderNameDosRefusesIsNamedInsteadOfTheConfigurationProgram) {
    struct Case {
        const char* folder;
        const char* line;
    };
    for (const Case& c : {
             Case{"my show", " FOLDER NAME 'MY SHOW' IS NOT ALLOWED IN DOS !        "},
             Case{"a=b", " FOLDER NAME 'A=B' IS NOT ALLOWED IN DOS !            "},
             Case{"stage;left", " FOLDER NAME 'STAGE;LEFT' IS NOT ALLOWED IN DOS !     "},
             Case{"the show of the year", " FOLDER NAME 'THE SHOW OF ...' IS NOT ALLOWED IN DOS !"},
         }) {
        SCOPED_TRACE(c.folder);
        rig::Rig rig;
        ProgramDir dir = ProgramDir::demo();
        start_from_folder(rig, dir, c.folder);
        std::vector<std::string> screen = kConfigRecordScreen;
        // Row 2, the line naming the configuration program, is replaced by the folder message; the
        // other rows of the record screen stay.
        screen[2] = c.line;
        expect_framed_screen(rig.machine().text, screen);
        expect_key_ends_program(rig);
    }
}

TEST(ConfigurationFailure, ProgramFolderOfAnyNameDosAllowsStarts) {
    // A hyphen, an underscore, a long name, a dot and a non-ASCII letter all pass. Finishing with
    // no exit code means that every step returned normally.
    for (const char* folder : {"show-2", "lighting_show_2026", "old.show", "ünter"}) {
        SCOPED_TRACE(folder);
        rig::Rig rig;
        ProgramDir dir = ProgramDir::demo();
        start_from_folder(rig, dir, folder);
        rig.run_ms(10);
        EXPECT_TRUE(rig.finished());
        EXPECT_EQ(rig.exit_code(), std::nullopt);
    }
}

TEST(ConfigurationFailure, DemoProgramDirectoryPassesEveryStep) {
    rig::Rig rig;
    ProgramDir dir = ProgramDir::demo();
    dir.map_drive(rig.machine());
    start_reading_configuration(rig);
    rig.run_ms(10);
    EXPECT_TRUE(rig.finished());
    EXPECT_EQ(rig.exit_code(), std::nullopt);
    // Time still at 0 ms: when every step passes, no pause is taken.
    EXPECT_EQ(rig.now_ms(), 0u);
}

// Loading on the test thread, with the demo program directory mapped.
class ConfigRecords : public ::testing::Test {
protected:
    // The drive is mapped before the home directory is set, so every load in a test resolves to
    // the demo directory.
    void SetUp() override {
        dir.map_drive(rig.machine());
        runtime::set_home_directory(ProgramDir::program_path().c_str());
    }
    // run_catching_exit yields the exit code of a step that ended the program; expecting nullopt
    // makes any such failure path fail the test.
    void load(void (*step)()) { EXPECT_EQ(rig::run_catching_exit(step), std::nullopt); }
    // Each call rewrites bravinox.cfg before loading, so a test can reload with changed bytes in
    // one record.
    void load_record(const std::vector<uint8_t>& record) {
        dir.write_file("bravinox.cfg", record);
        load(runtime::load_console_config);
    }

    rig::Rig rig;
    ProgramDir dir = ProgramDir::demo();
};

// The file name is dropped. Examples: "C:\BRAVINOX.EXE" gives "C:" with no trailing backslash,
// "C:PROGRAM.EXE" keeps just the drive, and a bare name or empty path gives "".
TEST(HomeDirectory, IsTheProgramPathsDriveAndDirectory) {
    struct Case {
        const char* program_path;
        const char* home;
    };
    for (const Case& c : {Case{"C:\\SHOW\\PROGRAM.EXE", "C:\\SHOW"}, Case{"C:\\BRAVINOX.EXE", "C:"},
                          Case{"C:\\A\\B\\C.EXE", "C:\\A\\B"}, Case{"C:PROGRAM.EXE", "C:"},
                          Case{"PROGRAM.EXE", ""}, Case{"", ""}}) {
        runtime::set_home_directory(c.program_path);
        EXPECT_EQ(runtime::home_directory, c.home) << c.program_path;
    }
    runtime::set_home_directory("C:\\SHOW\\PROGRAM.EXE");
    // home_path joins the home directory and the relative name with a single backslash.
    EXPECT_EQ(runtime::home_path("data\\mem.dat"), "C:\\SHOW\\data\\mem.dat");
}

TEST_F(ConfigRecords, DemoRecordDescribesTheDemoConsole) {
    load(runtime::load_console_config);
    const runtime::ConsoleConfig& cfg = runtime::console_config;
    EXPECT_EQ(cfg.dmx_channel_count(), 2048);
    EXPECT_EQ(cfg.card_segment(1), 0xC800);
    EXPECT_EQ(cfg.card_segment(2), 0);
    EXPECT_EQ(cfg.console_card_slot(), 1);
    EXPECT_EQ(cfg.dmx_card_choice(1), 1);
    EXPECT_EQ(cfg.dmx_card_choice(2), 2);
    EXPECT_EQ(cfg.dmx_card_choice(3), 0);
    EXPECT_EQ(cfg.protocol_name(1, 1), "DMX OUT ");
    EXPECT_EQ(cfg.protocol_name(1, 2), "DMX OUT ");
    EXPECT_EQ(cfg.protocol_name(2, 1), "NONE    ");
    EXPECT_EQ(cfg.protocol_name(4, 4), "NONE    ");
    for (uint8_t option : {cfg.analogue_masters(), cfg.analogue_playbacks(), cfg.function_belts(),
                           cfg.sequence_belts(), cfg.displays(), cfg.hardware_keys(), cfg.beeper()}) {
        EXPECT_EQ(option, 1);
    }
    EXPECT_EQ(cfg.fader_calibration(), 0);
    EXPECT_EQ(cfg.master_full_scale(4), 255);
    EXPECT_EQ(cfg.playback_full_scale(10), 255);
    EXPECT_EQ(cfg.threshold_setting(), 13);
    // analogue_threshold is derived from threshold_setting 13 as 13 - 10 = 3, by the rule tested
    // further down.
    EXPECT_EQ(runtime::analogue_threshold, 3);
}

// Every field read at its own offset, little-endian, from a record whose
// byte i holds i mod 256.
TEST_F(ConfigRecords, FieldsAreReadAtTheirOffsetsLittleEndian) {
    std::vector<uint8_t> record(runtime::kConsoleConfigSize);
    // With byte i holding i & 0xFF, a 16-bit field at offset o reads (o+1)<<8 | o. For example,
    // dmx_channel_count 0x0100 is offsets 0 and 1, and card_segment n is at 8 + 2(n-1).
    for (size_t i = 0; i < record.size(); ++i) record[i] = static_cast<uint8_t>(i & 0xFF);
    load_record(record);
    const runtime::ConsoleConfig& cfg = runtime::console_config;
    EXPECT_EQ(cfg.dmx_channel_count(), 0x0100);
    EXPECT_EQ(cfg.hardware_keys(), 0x07);
    EXPECT_EQ(cfg.card_segment(1), 0x0908);
    EXPECT_EQ(cfg.card_segment(4), 0x0F0E);
    // console_card_slot is a 16-bit field at 0x10, right after the four card segments at 0x08 to
    // 0x0F.
    EXPECT_EQ(cfg.console_card_slot(), 0x1110);
    EXPECT_EQ(cfg.protocol_name(1, 1), "\x12\x13\x14\x15\x16\x17\x18\x19");
    EXPECT_EQ(cfg.protocol_name(2, 3), "HIJKLMNO");  // 0x012 + 36 + 18 = 0x048
    // Card parameters begin at 0xA2 for (0, 1) and reach 0xD0 for (5, 4).
    EXPECT_EQ(cfg.card_parameter(0, 1), 0xA3A2);
    EXPECT_EQ(cfg.card_parameter(5, 4), 0xD1D0);
    // Single bytes at 0xD2, 0xD3 and 0xD4, then fader_calibration at 0xD6.
    EXPECT_EQ(cfg.small_console_keys(), 0xD2);
    EXPECT_EQ(cfg.beeper(), 0xD3);
    EXPECT_EQ(cfg.card_parameter_byte(), 0xD4);
    EXPECT_EQ(cfg.fader_calibration(), 0xD6);
    EXPECT_EQ(cfg.master_full_scale(1), 0xD8D7);  // unaligned
    // Masters 1 to 4 occupy 0xD7 to 0xDE and playbacks start at 0xDF, two bytes each, so playback
    // 10 is at 0xDF + 18 = 0xF1.
    EXPECT_EQ(cfg.playback_full_scale(10), 0xF2F1);
    EXPECT_EQ(cfg.timecode_entered_time_current(), 0xF3);
    // DMX card choices 1 to 4 end at 0xFF, so choice 4 is the last byte before the threshold
    // setting.
    EXPECT_EQ(cfg.dmx_card_choice(4), 0xFF);
    // Offset 0x101 is 257, which the i & 0xFF pattern wraps to 1; the threshold test below writes
    // this same byte.
    EXPECT_EQ(cfg.threshold_setting(), 0x01);
    EXPECT_EQ(cfg.multiselect_playback_snapshots(), 0x02);
    EXPECT_EQ(cfg.multiselect_sequence_snapshots(), 0x03);
    // Indexes out of range read 0.
    EXPECT_EQ(cfg.card_segment(0), 0);
    EXPECT_EQ(cfg.card_segment(5), 0);
    EXPECT_EQ(cfg.protocol_name(5, 1), "");
    EXPECT_EQ(cfg.card_parameter(6, 1), 0);
    EXPECT_EQ(cfg.master_full_scale(5), 0);
    EXPECT_EQ(cfg.playback_full_scale(0), 0);
    EXPECT_EQ(cfg.dmx_card_choice(5), 0);
    // A two-byte read starting at the last byte has no second byte and reads 0.
    EXPECT_EQ(cfg.u16(runtime::kConsoleConfigSize - 1), 0);
}

// A card parameter byte of 0 is read as 176; any other value, such as 42, is kept as it is.
TEST_F(ConfigRecords, CardParameterByteZeroIsReadAs176) {
    std::vector<uint8_t> record = rig::demo_config_record();
    record[0x0D4] = 0;
    load_record(record);
    EXPECT_EQ(runtime::console_config.card_parameter_byte(), 176);
    record[0x0D4] = 42;
    load_record(record);
    EXPECT_EQ(runtime::console_config.card_parameter_byte(), 42);
}

TEST_F(ConfigRecords, ThresholdIsTheSettingLessTenFrom10To18Else5) {
    struct Case {
        uint8_t setting;
        uint8_t threshold;
    };
    std::vector<uint8_t> record = rig::demo_config_record();
    // Settings 10 to 18 give setting - 10, for example 18 gives 8. Both neighbours, 9 and 19, and
    // the extremes 0 and 255 give 5.
    for (const Case& c : {Case{9, 5}, Case{10, 0}, Case{11, 1}, Case{18, 8}, Case{19, 5}, Case{0, 5}, Case{255, 5}}) {
        record[0x101] = c.setting;
        load_record(record);
        EXPECT_EQ(runtime::analogue_threshold, c.threshold) << "setting " << int{c.setting};
    }
}

// --- key layout ------------------------------------------------------------

// A keyboard.cfg line with fields at bytes 1, 33, 49 and 65.
std::string fields(const std::string& a, const std::string& b, const std::string& c = "", const std::string& d = "") {
    // Pads but never cuts: a field longer than its width pushes every later field off its column.
    auto pad = [](std::string s, size_t width) {
        s.resize(std::max(s.size(), width), ' ');
        return s;
    };
    // Appended field by field: " " + a temporary string inserts in front of
    // it, where GCC 12's optimiser warns of an overlap that cannot happen.
    std::string line = " ";
    // a fills bytes 1 to 32, b bytes 33 to 48 and c bytes 49 to 64, leaving d to start at byte 65.
    line += pad(a, 32);
    line += pad(b, 16);
    line += pad(c, 16);
    return line + d;
}

// A layout file: twelve lines of text, line 13 the offsets, four more lines
// of text, then the given lines from line 18 on.
std::string layout_file(const std::string& offsets, const std::vector<std::string>& lines_from_18) {
    std::string text;
    // CR LF line ends, as a DOS editor writes them.
    for (int line = 1; line <= 12; ++line) text += "header " + std::to_string(line) + "\r\n";
    text += offsets + "\r\n";
    for (int line = 14; line <= 17; ++line) text += fields("1", "0", "0", "1") + "\r\n";  // free text, never read
    for (const std::string& line : lines_from_18) text += line + "\r\n";
    return text;
}

TEST_F(ConfigRecords, KeyLinesSetMatrixLedsAndExternalCodesAndSkipWhatIsOutOfRange) {
    // Only the even lines from 18 on are read, each as key code, LED column, LED row and external
    // code. The checks below trace these lines in order.
    const std::vector<std::string> lines = {
        fields("5", "100", "0", "7"),  // 18: column out of range, external code still set
        "  a comment",                 // 19
        fields("6", "2", "16", "8"),   // 20: row out of range
        fields("99", "9", "9", "99"),  // 21: odd line, ignored
        fields("7", "4", "3"),         // 22: no external code
        "",                            // 23
        fields("9", "4", "3", "12"),   // 24: the same cell, later wins
        "",                            // 25
        fields("520", "5", "5", "9"),  // 26: key code out of range
        "",                            // 27
        fields("0", "5", "6", "10"),   // 28: key code 0
        "",                            // 29
        "  no numbers at all",         // 30
        "",                            // 31
        fields("11", "60", "15", "200"),  // 32: high column and row; external code out of range
        "",                               // 33
        fields("12", "1", "2", "0"),      // 34: external code 0 is a valid index
    };
    // A negative row offset is accepted as it stands.
    dir.write_text("keyboard.cfg", layout_file(fields("3", "-2"), lines));
    // Stale values left in the tables, so the checks at the end can show that loading cleared
    // them.
    runtime::key_matrix[47][7] = 77;
    runtime::key_down_table[5] = 1;
    runtime::key_led_cache[5] = 3;
    load(runtime::load_keyboard_config);

    EXPECT_EQ(runtime::second_led_offsets.column, 3);
    EXPECT_EQ(runtime::second_led_offsets.row, -2);
    EXPECT_EQ(runtime::external_key_table[7], 5);
    EXPECT_EQ(runtime::key_led_column[5], runtime::kNoLed);
    EXPECT_EQ(runtime::key_led_row[5], runtime::kNoLed);
    EXPECT_EQ(runtime::external_key_table[8], 6);
    EXPECT_EQ(runtime::key_led_column[6], runtime::kNoLed);
    EXPECT_EQ(runtime::key_matrix[2][0], 0);
    EXPECT_EQ(runtime::key_led_column[99], runtime::kNoLed);
    EXPECT_EQ(runtime::external_key_table[99], 0);
    EXPECT_EQ(runtime::key_matrix[4][3], 9);
    EXPECT_EQ(runtime::key_led_column[7], 4);  // the overwritten key keeps its LED
    EXPECT_EQ(runtime::key_led_row[7], 3);
    EXPECT_EQ(runtime::external_key_table[12], 9);
    EXPECT_EQ(runtime::key_matrix[5][5], 0);
    EXPECT_EQ(runtime::external_key_table[9], 0);
    EXPECT_EQ(runtime::key_matrix[5][6], 0);
    EXPECT_EQ(runtime::external_key_table[10], 0);
    EXPECT_EQ(runtime::key_matrix[60][15], 11);
    EXPECT_EQ(runtime::key_led_column[11], 60);
    EXPECT_EQ(runtime::key_led_row[11], 15);
    EXPECT_EQ(runtime::external_key_table[0], 12);
    // Loading starts from cleared tables.
    EXPECT_EQ(runtime::key_matrix[47][7], 0);
    EXPECT_EQ(runtime::key_down_table[5], 0);
    EXPECT_EQ(runtime::key_led_cache[5], 0);
    EXPECT_EQ(runtime::key_led_column[1], runtime::kNoLed);  // free-text lines 14-17 are not read
}

TEST_F(ConfigRecords, KeyLayoutReadsLinesOfLfAndKeepsCountingPastLongLines) {
    const std::vector<std::string> lines = {
        fields("20", "1", "1", "20"),              // 18
        "  " + std::string(150, '-'),              // 19: one line, however long
        fields("21", "2", "1", "21"),              // 20
    };
    std::string text = layout_file(fields("0", "8"), lines);
    std::string lf;
    // Strips every CR to leave LF-only line ends.
    for (char c : text) {
        if (c != '\r') lf += c;
    }
    dir.write_text("keyboard.cfg", lf);
    load(runtime::load_keyboard_config);
    // Row offset 8 from the line-13 fields("0", "8") shows that the header was counted correctly
    // without CRs.
    EXPECT_EQ(runtime::second_led_offsets.row, 8);
    EXPECT_EQ(runtime::key_matrix[1][1], 20);
    EXPECT_EQ(runtime::key_matrix[2][1], 21);
    EXPECT_EQ(runtime::external_key_table[21], 21);
}

// Every key code the console uses.
std::vector<int> console_key_codes() {
    std::vector<int> codes;
    auto add = [&](int first, int last) {
        // Both range ends are included, for example add(1, 77) adds 77 codes.
        for (int code = first; code <= last; ++code) codes.push_back(code);
    };
    add(1, 77), add(81, 96), add(101, 102), add(111, 114), add(121, 139), add(141, 148), add(151, 157);
    add(161, 164), add(171, 186), add(191, 207), add(211, 215), add(221, 250), add(251, 274), add(281, 284);
    add(291, 332), add(374, 400), add(501, 515);
    return codes;
}

TEST_F(ConfigRecords, DemoLayoutGivesEveryKeyAPlaceAndTheMacrosTheirKeys) {
    load(runtime::load_keyboard_config);
    EXPECT_EQ(runtime::second_led_offsets.row, 8);
    EXPECT_EQ(runtime::second_led_offsets.column, 0);

    bool led_at_column_40_or_more = false;
    // Each console key must have an LED cell inside the matrix whose entry points back to that
    // same key.
    for (int code : console_key_codes()) {
        const uint16_t column = runtime::key_led_column[static_cast<size_t>(code)];
        const uint16_t row = runtime::key_led_row[static_cast<size_t>(code)];
        ASSERT_LT(column, runtime::kReleaseColumns) << "key " << code;
        ASSERT_LT(row, 8) << "key " << code;
        EXPECT_EQ(runtime::key_matrix[column][row], code);
        led_at_column_40_or_more = led_at_column_40_or_more || column >= 40;
    }
    // At least one LED at column 40 or beyond, so the wide part of the matrix is in use.
    EXPECT_TRUE(led_at_column_40_or_more);

    // Key macros: CUE, cue page 1, cue key n; macro 15 PLAY, DEL, PLAY.
    EXPECT_EQ(runtime::key_matrix[10][2], 73);
    EXPECT_EQ(runtime::key_matrix[18][1], 81);
    // Keys 1 to 10 sit in row 0 at columns 0 to 9, and keys 11 to 14 in row 1 at columns 0 to 3.
    for (int n = 1; n <= 10; ++n) EXPECT_EQ(runtime::key_matrix[static_cast<size_t>(n - 1)][0], n);
    for (int n = 11; n <= 14; ++n) EXPECT_EQ(runtime::key_matrix[static_cast<size_t>(n - 11)][1], n);
    EXPECT_EQ(runtime::key_matrix[23][0], 211);  // PLAY, also for the TIMECODE PLAY start-up setting
    EXPECT_EQ(runtime::key_matrix[32][3], 204);

    // The small console's keys, among them those with LEDs of their own.
    for (int code : {71, 72, 73, 114, 151, 152, 153, 154, 164, 291, 295, 300}) {
        int found = 0;
        for (size_t external = 1; external < runtime::kExternalCodes; ++external) {
            found += runtime::external_key_table[external] == code;
        }
        EXPECT_EQ(found, 1) << "key " << code;
    }
    EXPECT_EQ(runtime::external_key_table[0], 0);
}

// --- ini file ----------------------------------------------------------------

TEST_F(ConfigRecords, IniKeysAndValuesAreReadInAnyCase) {
    struct Case {
        const char* text;
        const char* list;
        bool autoplay;
    };
    for (const Case& c : {
             // Case 4 expects LOAD after case 3 left ABCDEFGH, so each load starts from the
             // defaults LOAD and no autoplay. A LIST without a value keeps the default, and an
             // AUTOPLAY value other than yes reads as no.
             Case{"LIST LOAD\r\nAUTOPLAY NO\r\n", "LOAD", false},
             Case{"list show\nAutoPlay yes\n", "SHOW", true},
             Case{"LIST abcdefghijkl\n", "ABCDEFGH", false},      // cut to 8 characters
             Case{"AUTOPLAY YES\nAUTOPLAY maybe\n", "LOAD", false},  // the later line wins
             Case{"COLOUR RED\nLIST\n", "LOAD", false},            // unknown key, key without value
             Case{"  LIST   first  \nLIST second", "SECOND", false},
         }) {
        dir.write_text("bravinox.ini", c.text);
        load(runtime::load_ini_file);
        EXPECT_EQ(runtime::current_list_name, c.list) << c.text;
        EXPECT_EQ(runtime::autoplay_flag, c.autoplay) << c.text;
    }
}

// The list is read from and saved to data\NAME.LST: a LIST value that is a
// path (a way up out of data\, a drive, a folder), has an extension or a
// wildcard, or names a device (PRN, CON, NUL...) is refused and named, and the list named before it stays.
TEST_F(ConfigRecords, AnIniListNameThatIsNoPlainFileNameIsRefusedAndNamed) {
    struct Case {
        const char* text;
        const char* list;
    };
    for (const Case& c : {
             // Every case here ends with the single refusal report, checked after the load.
             Case{"LIST ..\\..\\OUT\r\n", "LOAD"},
             Case{"LIST ../../OUT\r\n", "LOAD"},
             Case{"LIST C:OUT\r\n", "LOAD"},
             Case{"LIST \\OUT\r\n", "LOAD"},
             Case{"LIST SHOW.LST\r\n", "LOAD"},
             Case{"LIST A*\r\n", "LOAD"},
             Case{"LIST prn\r\n", "LOAD"},  // a device, whatever the folder
             Case{"LIST Con\r\n", "LOAD"},
             Case{"LIST NUL\r\n", "LOAD"},
             Case{"LIST LPT1\r\n", "LOAD"},
             Case{"LIST TOUR\r\nLIST ..\\TOUR\r\n", "TOUR"},  // the earlier name stays
         }) {
        // Reset for each case so that only that case's report is compared.
        datafiles::reset_load_report_globals();
        dir.write_text("bravinox.ini", c.text);
        load(runtime::load_ini_file);
        EXPECT_EQ(runtime::current_list_name, c.list) << c.text;
        datafiles::clear_load_reports();
        EXPECT_EQ(datafiles::load_reports(),
                  std::vector<std::string>{"BRAVINOX.INI: THE LIST NAME IS NO PLAIN FILE NAME, REFUSED"})
            << c.text;
    }
    datafiles::reset_load_report_globals();
    // Names a list file may have on the disk are taken as they are.
    dir.write_text("bravinox.ini", "LIST A-B_$1\r\n");
    load(runtime::load_ini_file);
    EXPECT_EQ(runtime::current_list_name, "A-B_$1");
    datafiles::clear_load_reports();
    EXPECT_TRUE(datafiles::load_reports().empty());
    datafiles::reset_load_report_globals();
}

// Stale values set first, so the test shows the defaults are restored rather than left over.
TEST_F(ConfigRecords, MissingIniGivesTheDefaults) {
    runtime::current_list_name = "OTHER";
    runtime::autoplay_flag = true;
    dir.remove_file("bravinox.ini");
    load(runtime::load_ini_file);
    EXPECT_EQ(runtime::current_list_name, "LOAD");
    EXPECT_FALSE(runtime::autoplay_flag);
    // A missing ini file is not created by loading.
    EXPECT_FALSE(dir.has_file("bravinox.ini"));
}

TEST_F(ConfigRecords, SavedIniIsWrittenInCapitalsWithCrLf) {
    // Lower-case input, LF line ends and the values saved from it show that saving writes capitals
    // and CR LF.
    dir.write_text("bravinox.ini", "list show\nautoplay yes\n");
    load(runtime::load_ini_file);
    runtime::save_ini_file();
    EXPECT_EQ(dir.read_text("bravinox.ini"), "LIST SHOW\r\nAUTOPLAY YES\r\n");
    // save_ini_file writes the current globals, not what was last read from the file.
    runtime::autoplay_flag = false;
    runtime::current_list_name = "TOUR";
    runtime::save_ini_file();
    EXPECT_EQ(dir.read_text("bravinox.ini"), "LIST TOUR\r\nAUTOPLAY NO\r\n");
    // Reading back the saved file round-trips the list name.
    load(runtime::load_ini_file);
    EXPECT_EQ(runtime::current_list_name, "TOUR");
}

TEST_F(ConfigRecords, IniThatCannotBeWrittenIsLeftAlone) {
    dir.remove_file("bravinox.ini");
    // A folder under the file's name makes the write fail; the test checks that saving leaves it
    // there.
    std::filesystem::create_directory(dir.folder() / "bravinox.ini");
    runtime::save_ini_file();
    EXPECT_TRUE(std::filesystem::is_directory(dir.folder() / "bravinox.ini"));
}

}  // namespace
