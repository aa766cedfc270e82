// The name browser run by the console's thread while the test works the
// keys: the name field, the pages of the list, deleting, the data items,
// and the names each medium lists.
#include "datafiles/name_browser.h"
#include "platform/screen_text.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "datafiles/commands.h"
#include "platform/graphics.h"
#include "rig/console.h"
#include "runtime/key_codes.h"
#include "ui/message_line.h"

namespace {

using namespace runtime::keys;
using Names = std::vector<std::string>;
namespace fs = std::filesystem;

// Rig time run after each key, typed text and close check, so the browser's thread has handled the
// input before the test reads globals, messages or pixels.
constexpr uint32_t kSettle_ms = 60;
// The page markers of the shows' box: a red strip at the list's bottom right
// and top left.
constexpr int kDownMarkerX = 235 + 250 - 62;
constexpr int kDownMarkerY = 443;
constexpr int kUpMarkerX = 235 + 28 + 2;
constexpr int kUpMarkerY = 343;
// red_strip accepts either of these two values at the probed pixel.
constexpr uint8_t kRed = 4;
constexpr uint8_t kYellow = 14;

// Fixture that runs browse_names on the console's thread and drives it with keys. The thread sets
// started just before browse_names and done just after it returns, and result keeps the return
// value. The helpers read the browser's globals and screen pixels only after the rig has run for
// the settle time.
class NameBrowser : public ::testing::Test {
protected:
    // Opens the browser for the operation and medium.
    void open(uint8_t operation, uint8_t medium) {
        // The program directory, console card and drive A: root are set before rig.start, so drive
        // A: holds whatever files a test puts in floppy.
        dir.map_drive(rig.machine());
        rig.machine().cards.fit(0, rig::demo_console_card());
        rig.machine().dos.drive_a_root = floppy.path();
        // The medium and operation globals are written on the browser's own thread before started
        // is set, so the test never sees started while they are unset.
        rig.start([this, operation, medium] {
            rig::start_console_parts();
            datafiles::show_file_operation = operation;
            datafiles::show_file_medium = medium;
            started = true;
            result = datafiles::browse_names();
            done = true;
        });
        // ASSERT inside this void helper only returns from open(), so the calling test goes on and
        // its later checks fail instead.
        ASSERT_TRUE(rig.run_until([this] { return started; }, 60'000));
        rig.run_ms(kSettle_ms);
    }
    void press(int16_t key) {
        rig.press(key);
        rig.run_ms(kSettle_ms);
    }
    void keys(std::initializer_list<int16_t> pressed) {
        for (const int16_t key : pressed) press(key);
    }
    void type(const std::string& text) {
        rig.type(text);
        rig.run_ms(kSettle_ms);
    }
    // Runs the settle time first, so a key pressed just before has been handled when done is read.
    bool closed() {
        rig.run_ms(kSettle_ms);
        return done;
    }
    // Creates empty folders S101, S102 and so on, so shows(16) gives S101 to S116. The suffixes
    // stay three digits up to 899 shows, so their text order is also their number order.
    void shows(int count) const {
        for (int i = 1; i <= count; ++i) fs::create_directories(dir.folder() / "data" / ("S" + std::to_string(100 + i)));
    }
    // The browser's name table is 1-based: index 0 is never read, and the list ends at
    // browser_name_count.
    static Names listed() {
        Names names;
        for (int n = 1; n <= datafiles::browser_name_count; ++n) names.emplace_back(datafiles::browser_names[static_cast<size_t>(n)].data());
        return names;
    }
    // Indexed by medium. The tests read index 1 after internal choices and index 3 after list
    // choices.
    static std::string chosen(int medium) { return datafiles::selected_file_names[static_cast<size_t>(medium)].data(); }
    bool red_strip(int x, int y) const { return rig.pixel(x, y) == kRed || rig.pixel(x, y) == kYellow; }

    rig::Rig rig;
    rig::ProgramDir dir = rig::ProgramDir::demo();
    rig::TempDir floppy;
    bool started = false;
    bool done = false;
    // Starts at 9, which no test expects, so a browse_names that never returned cannot pass for 0
    // or 1.
    uint8_t result = 9;
};

TEST_F(NameBrowser, TypedNameIsConfirmedWithEnter) {
    open(datafiles::kOperationSave, datafiles::kMediumInternal);
    EXPECT_EQ(ui::current_message(), "EDIT A SHOW-NAME (ESC=CANCEL)");
    type("show-1x");  // capitals; the dash is no name character
    press(KEY_ENTER);
    ASSERT_TRUE(closed());
    // Enter in the name field returns 1 and stores the upper-cased name, here SHOW1X, under medium
    // 1.
    EXPECT_EQ(result, 1);
    EXPECT_EQ(chosen(1), "SHOW1X");
}

// Headless, the field is seen only through what the screen says: the name
// it already holds when it opens, then each change typed after it.
TEST_F(NameBrowser, TheNameFieldSaysTheNameItHoldsAndEachChange) {
    // One show, so Down has a name to land on.
    shows(1);
    open(datafiles::kOperationSave, datafiles::kMediumInternal);
    // A fresh field says only its label, with nothing after the colon.
    EXPECT_EQ(platform::screen_said(), "SHOW-NAME: ");
    press(KEY_DOWN);   // into the list, on S101
    press(KEY_ENTER);  // picked: back in the name field, which holds it
    EXPECT_EQ(platform::screen_said(), "SHOW-NAME: S101");
    type("A");
    EXPECT_EQ(platform::screen_said(), "SHOW-NAME: S101A");
    press(KEY_BACK);
    EXPECT_EQ(platform::screen_said(), "SHOW-NAME: S101");
    press(KEY_ESC);
    ASSERT_TRUE(closed());
}

TEST_F(NameBrowser, ANinthCharacterChangesNothingAndBackRemovesTheLast) {
    open(datafiles::kOperationSave, datafiles::kMediumInternal);
    type("ABCDEFGHI");
    press(KEY_BACK);
    type("Z");
    press(KEY_ENTER);
    ASSERT_TRUE(closed());
    EXPECT_EQ(chosen(1), "ABCDEFGZ");
}

// Esc returns 0 even when the field holds typed text.
TEST_F(NameBrowser, EscInTheNameFieldCancels) {
    open(datafiles::kOperationLoad, datafiles::kMediumInternal);
    type("X");
    press(KEY_ESC);
    ASSERT_TRUE(closed());
    EXPECT_EQ(result, 0);
}

TEST_F(NameBrowser, InternalShowsAreTheFoldersOfDataSortedInCapitals) {
    // The names are shown upper-cased and sorted as text, so 9LIVES comes before ALPHA. The plain
    // file PLAIN is not listed.
    fs::create_directories(dir.folder() / "data" / "zeta");
    fs::create_directories(dir.folder() / "data" / "ALPHA");
    fs::create_directories(dir.folder() / "data" / "backup");
    fs::create_directories(dir.folder() / "data" / "9LIVES");
    dir.write_file("data/PLAIN", std::vector<uint8_t>{1});  // a file, not a show
    open(datafiles::kOperationLoad, datafiles::kMediumInternal);
    EXPECT_EQ(listed(), (Names{"9LIVES", "ALPHA", "BACKUP", "ZETA"}));
    press(KEY_DOWN);   // into the list, on 9LIVES
    press(KEY_DOWN);   // ALPHA
    // Enter on a listed name only fills the field. The second Enter confirms it.
    press(KEY_ENTER);  // picked: back in the name field
    EXPECT_EQ(ui::current_message(), "EDIT A SHOW-NAME (ESC=CANCEL)");
    press(KEY_ENTER);
    ASSERT_TRUE(closed());
    EXPECT_EQ(chosen(1), "ALPHA");
}

TEST_F(NameBrowser, ListsAndArchivesAreFilesNotFolders) {
    // The list medium shows .lst files as upper-case stems. The folder DIR.LST and tour.dat are
    // not listed, and LOAD comes from the demo directory.
    dir.write_file("data/tour.lst", std::vector<uint8_t>{1});
    dir.write_file("data/AUTOSAVE.LST", std::vector<uint8_t>{1});
    fs::create_directories(dir.folder() / "data" / "DIR.LST");
    dir.write_file("data/tour.dat", std::vector<uint8_t>{1});
    open(datafiles::kOperationLoad, datafiles::kMediumList);
    EXPECT_EQ(listed(), (Names{"AUTOSAVE", "LOAD", "TOUR"}));  // LOAD: the demo's list
    press(KEY_ESC);
    ASSERT_TRUE(closed());

    // The archives of drive A:.
    for (const char* name : {"b.cmp", "A.CMP"}) std::ofstream(floppy.path() / name) << "x";
    fs::create_directories(floppy.path() / "C.CMP");
    // Rebuilt without reopening the browser: with the medium global set to external,
    // build_browser_names lists the .cmp files of drive A: as A and B, and skips the folder C.CMP.
    datafiles::show_file_medium = datafiles::kMediumExternal;
    datafiles::build_browser_names();
    EXPECT_EQ(listed(), (Names{"A", "B"}));
    // With an empty drive A: root, the rebuilt list is empty.
    rig.machine().dos.drive_a_root.clear();  // no disk: no shows
    datafiles::build_browser_names();
    EXPECT_TRUE(listed().empty());
}

TEST_F(NameBrowser, FifteenNamesFillOnePageAndASixteenthMakesASecond) {
    // A page holds 15 names: three columns of five rows, since the next test finds S115 at column
    // 3, row 5. The first Page Down enters the list, and the second has no page to go to.
    shows(15);
    open(datafiles::kOperationLoad, datafiles::kMediumInternal);
    EXPECT_FALSE(red_strip(kDownMarkerX, kDownMarkerY));
    keys({KEY_PAGE_DOWN, KEY_PAGE_DOWN});  // into the list, then nothing
    EXPECT_EQ(datafiles::browser_page, 1);
    keys({KEY_ESC, KEY_ESC});
    ASSERT_TRUE(closed());
}

TEST_F(NameBrowser, ASixteenthNameIsOnPageTwo) {
    // The 16th name makes a second page. The down marker shows on page 1. On page 2 only the up
    // marker shows.
    shows(16);
    open(datafiles::kOperationLoad, datafiles::kMediumInternal);
    EXPECT_TRUE(red_strip(kDownMarkerX, kDownMarkerY));
    keys({KEY_PAGE_DOWN, KEY_PAGE_DOWN});
    EXPECT_EQ(datafiles::browser_page, 2);
    EXPECT_TRUE(red_strip(kUpMarkerX, kUpMarkerY));
    EXPECT_FALSE(red_strip(kDownMarkerX, kDownMarkerY));
    press(KEY_DOWN);  // no name follows S116
    EXPECT_EQ(datafiles::browser_cursor_row, 1);
    // Up from row 1 of page 2 goes to the last name of page 1: column 3, row 5, which is S115, the
    // 15th name.
    keys({KEY_UP});   // back to row 5 of column 3 of page 1
    EXPECT_EQ(datafiles::browser_page, 1);
    EXPECT_EQ(datafiles::browser_cursor_column, 3);
    EXPECT_EQ(datafiles::browser_cursor_row, 5);
    press(KEY_ENTER);
    press(KEY_ENTER);
    ASSERT_TRUE(closed());
    EXPECT_EQ(chosen(1), "S115");
}

TEST_F(NameBrowser, TheListStopsAt512Names) {
    // With 520 folders, only the first 512 names are taken.
    shows(520);
    open(datafiles::kOperationLoad, datafiles::kMediumInternal);
    EXPECT_EQ(datafiles::browser_name_count, 512);
    press(KEY_ESC);
    ASSERT_TRUE(closed());
}

TEST_F(NameBrowser, ProtectedShowsCannotBeDeleted) {
    fs::create_directories(dir.folder() / "data" / "backup");
    fs::create_directories(dir.folder() / "data" / "EMPTY");
    open(datafiles::kOperationLoad, datafiles::kMediumInternal);
    // BACKUP sorts before EMPTY, so the first Down lands on it. Neither delete removes anything,
    // and both names stay listed.
    press(KEY_DOWN);
    press(KEY_DEL);
    EXPECT_EQ(ui::current_message(), "ERROR : 'BACKUP' IS A PROTECTED NAME");
    rig.run_ms(2100);
    press(KEY_DOWN);
    press(KEY_DEL);
    EXPECT_EQ(ui::current_message(), "ERROR : 'EMPTY' IS A PROTECTED NAME");
    rig.run_ms(2100);
    EXPECT_EQ(datafiles::browser_name_count, 2);
    EXPECT_TRUE(fs::exists(dir.folder() / "data" / "backup"));
    keys({KEY_ESC, KEY_ESC});
    ASSERT_TRUE(closed());
}

TEST_F(NameBrowser, DeletingTheOnlyShowReturnsToTheNameField) {
    dir.write_file("data/OLD/MEM.DAT", std::vector<uint8_t>{1, 2, 3});
    open(datafiles::kOperationLoad, datafiles::kMediumInternal);
    press(KEY_DOWN);
    press(KEY_DEL);
    // Delete asks first. Esc keeps the folder and its file, and Del followed by Enter removes
    // them.
    EXPECT_EQ(ui::current_message(), "DELETE 'OLD'? (ENTER=Y ESC=N)");
    press(KEY_ESC);
    EXPECT_TRUE(fs::exists(dir.folder() / "data" / "OLD" / "MEM.DAT"));
    press(KEY_DEL);
    press(KEY_ENTER);
    EXPECT_FALSE(fs::exists(dir.folder() / "data" / "OLD"));
    // Once the last name is gone, the browser goes back to the name field, and Down no longer
    // enters an empty list.
    EXPECT_EQ(datafiles::browser_name_count, 0);
    EXPECT_EQ(ui::current_message(), "EDIT A SHOW-NAME (ESC=CANCEL)");
    press(KEY_DOWN);  // no names: the list is not entered
    EXPECT_EQ(ui::current_message(), "EDIT A SHOW-NAME (ESC=CANCEL)");
    press(KEY_ESC);
    ASSERT_TRUE(closed());
}

TEST_F(NameBrowser, AShowHoldingAFolderCannotBeDeleted) {
    // DEEP holds a folder. Deleting it removes the file directly inside it, but the show stays
    // listed and the error names it.
    fs::create_directories(dir.folder() / "data" / "DEEP" / "INNER");
    dir.write_file("data/DEEP/MEM.DAT", std::vector<uint8_t>{1});
    open(datafiles::kOperationLoad, datafiles::kMediumInternal);
    keys({KEY_DOWN, KEY_DEL, KEY_ENTER});
    EXPECT_EQ(ui::current_message(), "ERROR : 'DEEP' CAN'T BE DELETED");
    rig.run_ms(2100);
    EXPECT_EQ(datafiles::browser_name_count, 1);
    EXPECT_FALSE(fs::exists(dir.folder() / "data" / "DEEP" / "MEM.DAT"));  // the files directly in it went
    keys({KEY_ESC, KEY_ESC});
    ASSERT_TRUE(closed());
}

TEST_F(NameBrowser, DataItemsToggleAndEscReturnsToThePartBefore) {
    open(datafiles::kOperationSave, datafiles::kMediumInternal);
    type("A");
    // Right leaves the name field for the data items. Enter toggles the item under the cursor, and
    // Up from the first item wraps to the last one.
    press(KEY_RIGHT);
    EXPECT_EQ(ui::current_message(), "SELECT DATA-ITEMS (ESC=CANCEL)");
    keys({KEY_ENTER, KEY_UP, KEY_ENTER});  // SETUP off, then (wrapping) LISTS off
    // Esc in the data items goes back to the name field without cancelling, so the later Enter
    // still returns 1.
    press(KEY_ESC);                         // back to the name field
    EXPECT_EQ(ui::current_message(), "EDIT A SHOW-NAME (ESC=CANCEL)");
    press(KEY_ENTER);
    ASSERT_TRUE(closed());
    EXPECT_EQ(result, 1);
    // The two toggled items read 0 at indices 1 and 8. Indices 2 to 7 and 9 stay 1, and index 0 is
    // 0.
    const std::array<uint8_t, 10> expected = {0, 0, 1, 1, 1, 1, 1, 1, 0, 1};
    EXPECT_EQ(datafiles::data_item_selected, expected);
}

TEST_F(NameBrowser, RightAtTheLastColumnOfListsDoesNothing) {
    // L11 to L21 plus the demo's LOAD make 12 names, five rows to a column. Column 3 holds L21 and
    // LOAD, and Right from row 1 of column 1 reaches L21 in two steps.
    for (int i = 1; i <= 11; ++i) dir.write_file("data/L" + std::to_string(10 + i) + ".lst", std::vector<uint8_t>{1});
    open(datafiles::kOperationLoad, datafiles::kMediumList);
    keys({KEY_DOWN, KEY_RIGHT, KEY_RIGHT});
    EXPECT_EQ(datafiles::browser_cursor_column, 3);
    press(KEY_RIGHT);
    EXPECT_EQ(datafiles::browser_cursor_column, 3);
    EXPECT_EQ(ui::current_message(), "SELECT A LIST-NAME (ESC=CANCEL)");
    keys({KEY_ENTER, KEY_ENTER});
    ASSERT_TRUE(closed());
    EXPECT_EQ(chosen(3), "L21");
}

TEST_F(NameBrowser, TheScreenUnderTheBoxComesBack) {
    open(datafiles::kOperationLoad, datafiles::kMediumList);
    // The pixel at 100,100 lies outside the box and the one at 300,300 inside it. After closing,
    // the inside pixel matches the outside one again.
    const uint8_t outside = rig.pixel(100, 100);  // the screen as start-up left it
    EXPECT_NE(rig.pixel(300, 300), outside);
    press(KEY_ESC);
    ASSERT_TRUE(closed());
    EXPECT_EQ(rig.pixel(300, 300), outside);
}

}  // namespace
