// Start-up, main menu, result box and results log of the test program.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "hwtest/card_scan.h"
#include "hwtest/screen_text.h"
#include "hwtest/test_menu.h"
#include "platform/graphics.h"
#include "platform/colours.h"
#include "quandrix_rig.h"

namespace {

using quandrix_rig::card_with;
using quandrix_rig::Quandrix;
using namespace platform::colours;
using quandrix_rig::text_at;


// These are the main menu rows, top to bottom, drawn at y = 127 + 20 * row. There is no B item, so
// the letters jump from A to C.
const std::vector<std::string> kMenuItems = {
    "A> AUTOMATIC TEST-PROCEDURE", "C> CHECKING CONFIGURATION", "D> CHECKING LEDS",
    "E> CHECKING KEYS",            "F> CHECKING ANALOGUE FADERS", "G> CHECKING DIGITAL FADERS",
    "H> CHECKING DISPLAYS",        "I> CHECKING TRACKERBALL",   "J> CHECKING SMPTE",
    "K> CHECKING CDROM",           "L> CHECKING RAM",           "M> CHECKING HARDDISK",
    "N> CHECKING DISKDRIVE",
};
// Holds one results-log line per test item, C to N, in the order of test_pass_flags. A has no
// line.
const std::vector<std::string> kLogNames = {
    "CONFIGURATION", "LEDS",  "KEYS",  "ANALOGUE FADERS", "DIGITAL FADERS", "DISPLAYS",
    "TRACKERBALL",   "SMPTE", "CDROM", "RAM",             "HARDDISK",       "DISKDRIVE",
};
// This status line is shown in the main menu, and again after a result box closes.
constexpr const char* kMenuStatus =
    "++++++++++++++++++++++++ A..N=SELECT TEST  --  Q=QUIT ++++++++++++++++++++++++++";

// The results log with the given items (0 = C ... 11 = N) passed.
std::string results_log(const std::vector<int>& passed) {
    // Builds the log the program is expected to write. For example, passed {0, 5} marks
    // CONFIGURATION and DISPLAYS as TEST OK and the other ten as NOT TESTED OR ERROR, every line
    // ending in CRLF.
    std::string log;
    for (size_t i = 0; i < kLogNames.size(); ++i) {
        const bool ok = std::find(passed.begin(), passed.end(), static_cast<int>(i)) != passed.end();
        log += kLogNames[i] + (ok ? " : TEST OK\r\n" : " : NOT TESTED OR ERROR\r\n");
    }
    return log;
}

// Whether the green OK box of item 0..11 (C..N) is on the screen.
bool pass_mark_shown(Quandrix& q, int item) {
    // Item 0 (C) sits on menu row 1, since row 0 is A. Item 0 therefore gives y = 147, and the
    // corners (183,144) and (202,156) and the text at (185,147) are checked.
    const int y = 127 + 20 * (item + 1);
    return q.rig.pixel(183, y - 3) == kLightGreen && q.rig.pixel(202, y + 9) == kLightGreen &&
           text_at(q.machine(), 185, y) == "OK";
}

std::vector<bool> pass_marks(Quandrix& q) {
    std::vector<bool> marks;
    // Returns one entry per test item, indexed like test_pass_flags.
    for (int item = 0; item < hwtest::kTestItems; ++item) marks.push_back(pass_mark_shown(q, item));
    return marks;
}

std::vector<bool> flags(std::initializer_list<int> passed) {
    // All items start clear except those listed. Every listed index must be below kTestItems.
    std::vector<bool> result(hwtest::kTestItems, false);
    for (const int item : passed) result[static_cast<size_t>(item)] = true;
    return result;
}

// --- start-up ----------------------------------------------------------------------

TEST(QuandrixStartUp, DrawsTheMainMenu) {
    Quandrix q;
    q.write_layout();
    q.cards().fit(0, card_with(quandrix_rig::kAllOptions));
    q.start();
    // The program keeps running in its main menu after start().
    ASSERT_FALSE(q.rig.finished());

    const std::vector<std::string> log = q.machine().graphics.call_log();
    // _initgraph must appear in the call log with the arguments 9 and 2 and an empty path.
    EXPECT_NE(std::find(log.begin(), log.end(), "_initgraph(9,2,\"\")"), log.end());
    const platform::Machine& m = q.machine();
    EXPECT_EQ(text_at(m, 18, 25), std::string(76, '-'));
    EXPECT_EQ(text_at(m, 18, 40), "-- VORTANEX ---------- TEST ZELK-CONSOLES ---------- VERSION 3.2 --");
    EXPECT_EQ(text_at(m, 18, 55), std::string(76, '-'));
    EXPECT_EQ(text_at(m, 280, 107), "MAIN-MENU");
    for (size_t row = 0; row < kMenuItems.size(); ++row) {
        EXPECT_EQ(text_at(m, 210, 127 + 20 * static_cast<int>(row)), kMenuItems[row]);
    }
    EXPECT_EQ(q.status_text(), kMenuStatus);

    // These are the corners of the light grey background, then points on the light cyan header
    // frame and the white panel.
    EXPECT_EQ(q.rig.pixel(0, 0), kLightGrey);
    EXPECT_EQ(q.rig.pixel(630, 450), kLightGrey);
    EXPECT_EQ(q.rig.pixel(17, 20), kLightCyan);
    EXPECT_EQ(q.rig.pixel(623, 70), kLightCyan);
    EXPECT_EQ(q.rig.pixel(150, 100), kWhite);
    EXPECT_EQ(q.rig.pixel(490, 120), kWhite);
    EXPECT_EQ(q.rig.pixel(152, 136), kBlue) << "the panel's grid";
    // The pixel beside the blue grid line keeps colour 0.
    EXPECT_EQ(q.rig.pixel(153, 137), 0);
    // The bottom rows, from y = 460 down to 479, are the red status bar.
    EXPECT_EQ(q.rig.pixel(0, 460), kRed);
    EXPECT_EQ(q.rig.pixel(639, 479), kRed);
    // No quandrix.log exists, so no item shows an OK box.
    EXPECT_EQ(pass_marks(q), flags({})) << "no results log: nothing passed";
}

TEST(QuandrixStartUp, ResetsLedsKeysAndTheBeltsItsOptionsName) {
    struct Case {
        uint8_t options;
        bool sequence_belts_cleared;
        bool function_belts_cleared;
    };
    // Each belt kind is cleared only when its option bit is on, so kHardwareKeys alone clears
    // neither.
    const std::vector<Case> cases = {
        {quandrix_rig::kAllOptions, true, true},
        {quandrix_rig::kSequenceBelts, true, false},
        {quandrix_rig::kFunctionBelts, false, true},
        {quandrix_rig::kHardwareKeys, false, false},
    };
    for (const Case& c : cases) {
        Quandrix q;
        q.write_layout();
        q.cards().fit(0, card_with(c.options));
        // The non-zero belt values and the key pressed before start show what start-up clears.
        q.cards().set_sequence_belt(0, 12, 1, 99);
        q.cards().set_sequence_belt(0, 1, 0, 98);
        q.cards().set_function_belt(0, 16, 0, 42);
        q.cards().set_function_belt(0, 1, 1, 41);
        q.cards().press(0, 0, 0);
        q.start();

        EXPECT_FALSE(hwtest::is_console_key_pending_for_test()) << "the key FIFO is flushed";
        const std::vector<uint16_t> words = q.cards().led_words_consumed(0);
        // Start-up sends exactly one LED word, 0x7000.
        EXPECT_EQ(words, std::vector<uint16_t>{0x7000}) << "all LEDs off";
        EXPECT_EQ(q.cards().sequence_belt(0, 12, 1), c.sequence_belts_cleared ? 0 : 99) << int{c.options};
        EXPECT_EQ(q.cards().sequence_belt(0, 1, 0), c.sequence_belts_cleared ? 0 : 98) << int{c.options};
        EXPECT_EQ(q.cards().function_belt(0, 16, 0), c.function_belts_cleared ? 0 : 42) << int{c.options};
        EXPECT_EQ(q.cards().function_belt(0, 1, 1), c.function_belts_cleared ? 0 : 41) << int{c.options};
    }
}

TEST(QuandrixStartUp, TrackerballPresentIsTheMouseResetsAnswer) {
    for (const bool installed : {true, false}) {
        Quandrix q;
        q.write_layout();
        q.machine().mouse.installed = installed;
        q.start();
        // trackerball_present is 0xFFFF when the mouse reports itself installed and 0 otherwise.
        EXPECT_EQ(hwtest::trackerball_present, installed ? 0xFFFF : 0);
    }
}

TEST(QuandrixStartUp, ProgramDirectoryIsTheDriveAndDirectoryOfItsPath) {
    struct Case {
        const char* path;
        const char* directory;
    };
    // The directory is the path up to its last backslash, without the backslash. With no backslash
    // it is only the drive and colon, and a bare name or an empty path gives an empty string.
    const std::vector<Case> cases = {
        {"C:\\BRAVINOX\\QUANDRIX.EXE", "C:\\BRAVINOX"},
        {"C:\\TOOLS\\TEST\\QUANDRIX.EXE", "C:\\TOOLS\\TEST"},
        {"C:\\QUANDRIX.EXE", "C:"},
        {"C:QUANDRIX.EXE", "C:"},
        {"QUANDRIX.EXE", ""},
        {"", ""},
    };
    for (const Case& c : cases) {
        // get_program_dir stores its result in the global program_directory, which is read right
        // after.
        hwtest::get_program_dir(c.path);
        EXPECT_EQ(hwtest::program_directory, c.directory) << c.path;
    }
}

// --- results log -------------------------------------------------------------------

TEST(QuandrixLog, PassMarksFollowTheLinesThatSayTestOk) {
    struct Case {
        std::string log;
        std::vector<bool> marks;
    };
    // 90 dots plus " TEST OK" make a 98-character line.
    const std::string long_line = std::string(90, '.') + " TEST OK\r\n";
    const std::vector<Case> cases = {
        {results_log({0, 2, 11}), flags({0, 2, 11})},
        {results_log({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}), flags({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11})},
        // Any line that contains "TEST OK" counts, in capitals only.
        {"xxTEST OKxx\r\nLEDS : test ok\r\nTEST  OK\r\n  TEST OK", flags({0, 3})},
        // Fewer than twelve lines leave the later items clear.
        {"CONFIGURATION : TEST OK\nLEDS : TEST OK\n", flags({0, 1})},
        // A line is read 79 characters at a time: the long line counts as two.
        {"C\r\n" + long_line + "x\r\nTEST OK\r\n", flags({2, 4})},
        // A thirteenth line is not read.
        {results_log({}) + "TEST OK\r\n", flags({})},
        {"", flags({})},
    };
    for (const Case& c : cases) {
        Quandrix q;
        q.write_layout();
        // The log is written before start(), so it is there when start-up reads it.
        q.dir.write_text("quandrix.log", c.log);
        q.start();
        EXPECT_EQ(pass_marks(q), c.marks) << c.log;
        for (size_t i = 0; i < c.marks.size(); ++i) {
            // The pass flags must agree with the marks drawn.
            EXPECT_EQ(hwtest::test_pass_flags[i] != 0, c.marks[i]) << "item " << i << " of " << c.log;
        }
    }
}

TEST(QuandrixLog, QuitWritesTwelveLinesAndEndsWithExitCode1) {
    Quandrix q;
    q.write_layout();
    q.cards().fit(0, card_with(quandrix_rig::kAllOptions));
    // This log has six lines with items 0 and 5 passed. Quitting rewrites all twelve lines.
    q.dir.write_text("quandrix.log", "CONFIGURATION : TEST OK\r\nx\r\nx\r\nx\r\nx\r\nDISPLAYS : TEST OK\r\n");
    q.start();
    // A small q quits as well as Q.
    q.type("q");

    ASSERT_TRUE(q.rig.finished());
    EXPECT_EQ(q.rig.exit_code(), 1);
    EXPECT_EQ(q.dir.read_text("quandrix.log"), results_log({0, 5}));
    EXPECT_FALSE(q.machine().graphics.open);
    q.cards().consume_led_ring(0);  // what the card takes after the program ended
    const std::vector<uint16_t> words = q.cards().led_words_consumed(0);
    EXPECT_EQ(std::count(words.begin(), words.end(), 0x7000), 2) << "LEDs off at start and at the end";
}

// The log is written through a new copy and a rename: a write cut short
// (the disk stops taking bytes) leaves the old log whole.
TEST(QuandrixLog, AWriteCutShortLeavesTheOldLogWhole) {
    Quandrix q;
    q.write_layout();
    q.cards().fit(0, card_with(0));
    const std::string old_log = results_log({0, 5});
    q.dir.write_text("quandrix.log", old_log);
    q.start();
    // Only 10 more bytes can be written to drive C, which cuts the log write short.
    q.machine().dos.drive_c_write_bytes_left = 10;
    q.type("q");
    ASSERT_FALSE(q.rig.finished()) << "the technician is told first";
    EXPECT_EQ(q.status_text(),
              "+++++ ERROR : RESULTS NOT SAVED - QUANDRIX.LOG CANNOT BE WRITTEN (ANY KEY) +++++");
    q.type(" ");
    ASSERT_TRUE(q.rig.finished());
    // The limit is set back before the log is read.
    q.machine().dos.drive_c_write_bytes_left = -1;
    EXPECT_EQ(q.dir.read_text("quandrix.log"), old_log);
    // The failed write leaves no quandrix.$$$ copy behind.
    EXPECT_FALSE(q.dir.has_file("quandrix.$$$"));
}

TEST(QuandrixLog, WrittenOnlyWhenTheMenuIsLeftWithQ) {
    Quandrix q;
    q.write_layout();
    q.cards().fit(0, card_with(0));
    q.start();
    // These keys run the configuration test with one card: Y answers its question and passes, and
    // the space closes the result box.
    q.type("C");
    q.type("Y");
    q.type(" ");
    EXPECT_TRUE(pass_mark_shown(q, hwtest::kTestConfiguration));
    // A pass marks the menu but writes no log yet.
    EXPECT_FALSE(q.dir.has_file("quandrix.log"));

    q.type("Q");
    ASSERT_TRUE(q.rig.finished());
    EXPECT_EQ(q.dir.read_text("quandrix.log"), results_log({0}));
}

TEST(QuandrixLog, AnUnwritableLogIsReportedWithTheErrorBeepBeforeTheProgramEnds) {
    Quandrix q;
    q.write_layout();
    q.cards().fit(0, card_with(0));
    std::filesystem::create_directory(q.dir.folder() / "quandrix.log");  // no file can be written there
    q.start();
    // Types c, its answer y and a space to close the result box, all before quitting.
    q.type("cy ");
    q.type("q");
    ASSERT_FALSE(q.rig.finished()) << "the technician is told first";
    EXPECT_EQ(q.status_text(),
              "+++++ ERROR : RESULTS NOT SAVED - QUANDRIX.LOG CANNOT BE WRITTEN (ANY KEY) +++++");
    // Two seconds on, the program is still waiting, and its last tone is the 400 Hz, 2000 ms error
    // beep.
    q.rig.run_ms(2000);
    ASSERT_FALSE(q.rig.finished()) << "waiting for a key";
    const std::vector<platform::Tone> tones = q.machine().speaker.tones.to_vector();
    ASSERT_FALSE(tones.empty());
    EXPECT_EQ(tones.back().freq_hz, 400);
    EXPECT_EQ(tones.back().duration_ms, 2000u);

    q.type(" ");
    ASSERT_TRUE(q.rig.finished());
    EXPECT_EQ(q.rig.exit_code(), 1);
    // The directory is still there, because nothing replaced it.
    EXPECT_TRUE(std::filesystem::is_directory(q.dir.folder() / "quandrix.log"));
}

// --- menu keys ---------------------------------------------------------------------

TEST(QuandrixMenu, OtherKeysAreIgnoredWithoutRedrawing) {
    Quandrix q;
    q.write_layout();
    q.start();
    // The counts are cleared after start-up so only the keys below are measured.
    q.machine().graphics.clear_call_counts();
    // None of these keys has a menu item: b, B, z, Z, the digit, space and Enter.
    q.type("bBzZ1 \r");
    q.type("\x1b");
    q.machine().text.push_extended_key(0x48);  // arrow up: 0, then the code of 'H'
    q.machine().text.push_extended_key(0x50);  // arrow down: 'P'
    // The second bytes 'H' and 'P' must not be read as menu letters, since H would start the
    // displays test.
    q.rig.run_ms(100);
    // No bar or text drawn means nothing was redrawn.
    EXPECT_EQ(q.machine().graphics.call_count(platform::GraphicsCall::bar), 0u);
    EXPECT_EQ(q.machine().graphics.call_count(platform::GraphicsCall::outtextxy), 0u);
    EXPECT_FALSE(q.rig.finished());
}

TEST(QuandrixMenu, SmallLettersWorkLikeCapitals) {
    Quandrix q;
    q.write_layout();
    q.cards().fit(0, card_with(0));
    q.start();
    // A lower-case c starts the configuration test, and a lower-case y answers its question.
    q.type("c");
    EXPECT_EQ(text_at(q.machine(), 230, 107), "CHECKING CONFIGURATION");
    q.type("y");
    EXPECT_EQ(q.result_text(), "TEST OK");
}

TEST(QuandrixMenu, AFailedTestClearsItsMarkAtTheNextRedraw) {
    Quandrix q;
    q.write_layout();
    q.cards().fit(0, card_with(0));
    // Items 0 and 1 start as passed.
    q.dir.write_text("quandrix.log", results_log({0, 1}));
    q.start();
    ASSERT_EQ(pass_marks(q), flags({0, 1}));
    q.type("C");
    // Answering N to the question fails the configuration test when only one card is fitted.
    q.type("N");
    EXPECT_EQ(q.result_text(), "ERROR : MISSING LINKCARDS!");
    q.type(" ");
    // Only the failed item loses its mark, and item 1 keeps its own.
    EXPECT_EQ(pass_marks(q), flags({1}));
    EXPECT_EQ(q.status_text(), kMenuStatus);
    q.type("Q");
    // The log follows the flags, so the failed item is written as not passed.
    EXPECT_EQ(q.dir.read_text("quandrix.log"), results_log({1}));
}

// --- result box --------------------------------------------------------------------

TEST(QuandrixResultBox, CentredBeepedAndTheScreenRestoredAfterAKey) {
    struct Case {
        uint8_t options;
        std::string answer;
        std::string text;
        int beep_hz;
    };
    // The second case reaches its result without any answer being typed.
    const std::vector<Case> cases = {
        {0, "Y", "TEST OK", 800},
        {quandrix_rig::kFunctionBelts, "", "ERROR : DIGITAL BELTS SEQUENCES NOT FOUND!", 400},
    };
    for (const Case& c : cases) {
        Quandrix q;
        q.write_layout();
        q.cards().fit(0, card_with(c.options));
        q.start();
        q.type("C");
        if (!c.answer.empty()) q.type(c.answer);

        // The box is 8 pixels per character plus 20, centred on 640. "TEST OK" gives w = 76 and x
        // = 282, so the box spans x = 282 to 358.
        const int w = 8 * static_cast<int>(c.text.size()) + 20;
        const int x = (640 - w) / 2;
        const platform::Rect box{x, 405, x + w, 455};
        EXPECT_EQ(text_at(q.machine(), x + 10, 425), c.text);
        EXPECT_EQ(q.rig.pixel(x, 430), kYellow);
        EXPECT_EQ(q.rig.pixel(x + w, 430), kYellow);
        EXPECT_EQ(q.rig.pixel(x - 1, 430), kLightGrey);
        EXPECT_EQ(q.rig.pixel(x + w + 1, 430), kLightGrey);
        // Down the left edge the box is red from 405 to 415, yellow from 416 to 444, then red
        // again from 445 to 455.
        EXPECT_EQ(q.rig.pixel(x + 1, 405), kRed);
        EXPECT_EQ(q.rig.pixel(x + 1, 415), kRed);
        EXPECT_EQ(q.rig.pixel(x + 1, 416), kYellow);
        EXPECT_EQ(q.rig.pixel(x + 1, 444), kYellow);
        EXPECT_EQ(q.rig.pixel(x + 1, 445), kRed);
        EXPECT_EQ(q.rig.pixel(x + 1, 455), kRed);
        EXPECT_EQ(q.rig.pixel(x + 1, 456), kLightGrey);
        EXPECT_GT(platform::count_pixels(kRed, {x + 10, 425, x + w - 10, 432}), 0) << "the text in red";
        EXPECT_EQ(q.status_text(),
                  "+++++++++++++++++++++++++ PRESS ANY KEY TO CONTINUE... +++++++++++++++++++++++++++++++");
        ASSERT_FALSE(q.rig.tones().empty());
        // The beep is 800 Hz for a pass and 400 Hz for an error, each 50 ms.
        EXPECT_EQ(q.rig.tones().back().freq_hz, c.beep_hz);
        EXPECT_EQ(q.rig.tones().back().duration_ms, 50u);

        q.type("x");
        // The box corners are inclusive, hence the +1 on each side.
        const int area = (box.x2 - box.x1 + 1) * (box.y2 - box.y1 + 1);
        // After a key, every pixel of the box is light grey again.
        EXPECT_EQ(platform::count_pixels(kLightGrey, box), area) << c.text;
        EXPECT_EQ(q.status_text(), kMenuStatus);
    }
}

// --- the screen's text ----------------------------------------------------------------

// What the screen shows as text, row by row, and the rows that changed since
// the last look: the menu, a test's question and result, the menu again.
TEST(QuandrixScreenText, TheMenuATestAndItsResultAsRowsOfText) {
    Quandrix q;
    q.write_layout();
    q.cards().fit(0, card_with(0));
    q.start();
    std::vector<std::string> menu = {std::string(76, '-'),
                                     "-- VORTANEX ---------- TEST ZELK-CONSOLES ---------- VERSION 3.2 --",
                                     std::string(76, '-'), "MAIN-MENU"};
    menu.insert(menu.end(), kMenuItems.begin(), kMenuItems.end());
    menu.push_back("++++++++++++++++++++++++ A..N=SELECT TEST  --  Q=QUIT ++++++++++++++++++++++++++");
    // The rows are the three header lines, MAIN-MENU, the thirteen items and the status line.
    EXPECT_EQ(hwtest::screen_text_rows(), menu);
    // The first look reports every row as changed, and the next, with nothing redrawn, reports
    // none.
    EXPECT_EQ(hwtest::screen_text_changes(), menu);
    EXPECT_EQ(hwtest::screen_text_changes(), std::vector<std::string>{});

    q.type("C");
    const std::vector<std::string> asked = hwtest::screen_text_changes();
    EXPECT_NE(std::find(asked.begin(), asked.end(), "CHECKING CONFIGURATION"), asked.end());
    EXPECT_NE(std::find(asked.begin(), asked.end(), "IS ONLY 1 LINKCARD INSTALLED? (Y/N)"), asked.end());
    const std::vector<std::string> rows = hwtest::screen_text_rows();
    EXPECT_EQ(std::find(rows.begin(), rows.end(), "MAIN-MENU"), rows.end()) << "the test's panel covers the menu";

    q.type("Y");
    const std::vector<std::string> result = hwtest::screen_text_changes();
    EXPECT_NE(std::find(result.begin(), result.end(), "TEST OK"), result.end());
    // The status line asking for a key is the last row to change.
    EXPECT_EQ(result.back(), "+++++++++++++++++++++++++ PRESS ANY KEY TO CONTINUE... +++++++++++++++++++++++++++++++");

    q.type(" ");
    std::vector<std::string> again = menu;
    // Row 5 is C's menu item, after the three header rows, MAIN-MENU and A. Its pass puts OK in
    // front of it.
    again[5] = "OK " + again[5];  // C passed
    EXPECT_EQ(hwtest::screen_text_rows(), again);
}

}  // namespace
