/*
 * Tests for a conio-style 80×25 colour text screen. Each test gets its own Machine, installed in
 * SetUp so the free platform calls (gotoxy, cputs, textcolor, getch and the rest) act on that
 * machine's TextScreen. Results are read back through row_text, attribute_at and the cursor
 * queries. Output is checked for attributes, wrapping, scrolling, line-feed rules and the stdout
 * path; input is checked for the key queue and its poll hook; and the revision counter and ANSI
 * rendering are checked last.
 */
#include "platform/text_screen.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/machine.h"

namespace {

using platform::Machine;

class TextScreenTest : public testing::Test {
protected:
    // m is built by its initializer before SetUp runs, so m.get() is already valid here; TearDown
    // uninstalls it so no pointer to this test's Machine stays installed once the fixture is
    // destroyed.
    void SetUp() override { platform::install_machine(m.get()); }
    void TearDown() override { platform::install_machine(nullptr); }
    platform::TextScreen& screen() { return m->text; }

    std::unique_ptr<Machine> m = std::make_unique<Machine>();
};

// The framed failure screen of a missing configuration record: hidden cursor,
// screen cleared in black, yellow on red at column 15, rows 10 to 14.
TEST_F(TextScreenTest, FramedFailureMessageShowsInRowsAndAttributes) {
    // Each line is 54 characters, so written from column 15 it fills columns 15 to 68 and leaves
    // the cursor at 15 + 54 = 69, as checked below.
    const std::vector<std::string> lines = {
        " --------------- CHECKING CONFIGURATION ------------- ",
        " HIDDEN FILE 'BRAVINOX.CFG' COULD NOT BE OPENED !     ",
        " PLEASE RUN 'CONFIG.EXE' TO CONFIGURE BRAVINOX .      ",
        " PRESS ANY KEY TO RETURN TO DOS ...                   ",
        " ---------------------------------------------------- ",
    };
    platform::_setcursortype(platform::kCursorHidden);
    platform::textbackground(0);
    platform::clrscr();
    platform::textbackground(4);
    platform::textcolor(14);
    for (int i = 0; i < 5; ++i) {
        platform::gotoxy(15, 10 + i);
        platform::cprintf("%s", lines[static_cast<size_t>(i)].c_str());
    }

    for (int i = 0; i < 5; ++i) {
        const int row = 10 + i;
        const std::string text = screen().row_text(row, true);
        ASSERT_EQ(text.size(), 80u);
        EXPECT_EQ(text.substr(0, 14), std::string(14, ' ')) << "row " << row;
        EXPECT_EQ(text.substr(14, 54), lines[static_cast<size_t>(i)]) << "row " << row;
        EXPECT_EQ(text.substr(68), std::string(12, ' ')) << "row " << row;
        // Column 14 keeps 0x07 from the clrscr done with background 0 and the default grey;
        // columns 15 to 68 take 0x4E, which is background 4 in the high nibble and colour 14
        // (yellow) in the low nibble.
        EXPECT_EQ(screen().attribute_at(14, row), 0x07) << "row " << row;
        EXPECT_EQ(screen().attribute_at(15, row), 0x4E) << "row " << row;
        EXPECT_EQ(screen().attribute_at(68, row), 0x4E) << "row " << row;
        EXPECT_EQ(screen().attribute_at(69, row), 0x07) << "row " << row;
    }
    // Without the second argument row_text drops trailing blanks, so the line's last space is
    // gone; a blank row comes back as an empty string.
    EXPECT_EQ(screen().row_text(10), std::string(14, ' ') + " --------------- CHECKING CONFIGURATION -------------");
    EXPECT_EQ(screen().row_text(9), "");
    EXPECT_EQ(screen().row_text(15), "");
    EXPECT_EQ(screen().cursor_shape, platform::kCursorHidden);
    EXPECT_EQ(platform::wherex(), 69);
    EXPECT_EQ(platform::wherey(), 14);
}

// The data-file check: a question with intensity on, then the blue
// information box, and the page number formatted into the text.
TEST_F(TextScreenTest, QuestionAndInformationBoxesOfTheDataFileCheck) {
    platform::highvideo();
    platform::textbackground(4);
    platform::textcolor(14);
    platform::gotoxy(15, 11);
    platform::cprintf(" FILE 'GEN-%04d.DAT' NOT FOUND !                      ", 250);
    EXPECT_EQ(screen().row_text(11), std::string(14, ' ') + " FILE 'GEN-0250.DAT' NOT FOUND !");
    EXPECT_EQ(screen().attribute_at(15, 11), 0x4E);

    platform::textbackground(0);
    platform::clrscr();
    platform::textbackground(1);
    platform::textcolor(15);
    platform::gotoxy(15, 12);
    platform::cputs(" PLEASE WAIT ...                                     ");
    EXPECT_EQ(screen().row_text(11), "");
    EXPECT_EQ(screen().row_text(12), std::string(14, ' ') + " PLEASE WAIT ...");
    EXPECT_EQ(screen().attribute_at(15, 12), 0x1F);
    // clrscr fills cells with the whole current attribute, so it takes the yellow foreground still
    // set from the first box: background 0 with colour 14 gives 0x0E.
    EXPECT_EQ(screen().attribute_at(1, 12), 0x0E);  // cleared with the black background and yellow
}

// The attribute is background << 4 | foreground; highvideo sets bit 3 of the foreground, so 0x07
// becomes 0x0F and 0x17 becomes 0x1F, and out-of-range colours leave the attribute unchanged.
TEST_F(TextScreenTest, AttributeCalls) {
    struct Case {
        const char* what;
        std::function<void()> calls;
        uint8_t expected;
    };
    const std::vector<Case> cases = {
        {"start", [] {}, 0x07},
        {"highvideo on grey", [] { platform::highvideo(); }, 0x0F},
        {"yellow on red", [] { platform::textbackground(4); platform::textcolor(14); }, 0x4E},
        {"highvideo keeps the background", [] { platform::textbackground(1); platform::highvideo(); }, 0x1F},
        {"normvideo", [] { platform::textbackground(4); platform::textcolor(14); platform::normvideo(); }, 0x07},
        {"foreground 16 ignored", [] { platform::textcolor(2); platform::textcolor(16); }, 0x02},
        {"negative foreground ignored", [] { platform::textcolor(-1); }, 0x07},
        {"background 8 ignored", [] { platform::textbackground(3); platform::textbackground(8); }, 0x37},
    };
    for (const Case& c : cases) {
        // Each case starts from the normal attribute, so one case's calls cannot carry over into
        // the next.
        screen().attribute = platform::kNormalTextAttribute;
        c.calls();
        EXPECT_EQ(screen().attribute, c.expected) << c.what;
    }
}

TEST_F(TextScreenTest, ConioTextWrapsAtColumn80) {
    // Columns 75 to 80 take "ABCDEF"; the next character wraps to column 1 of row 4, so after
    // "GHIJ" the cursor stands at column 5.
    platform::gotoxy(75, 3);
    platform::cputs("ABCDEFGHIJ");
    EXPECT_EQ(screen().row_text(3), std::string(74, ' ') + "ABCDEF");
    EXPECT_EQ(screen().row_text(4), "GHIJ");
    EXPECT_EQ(platform::wherex(), 5);
    EXPECT_EQ(platform::wherey(), 4);
}

TEST_F(TextScreenTest, ConioLineFeedKeepsTheColumnAndCarriageReturnGoesToColumn1) {
    platform::gotoxy(10, 5);
    // After "AB" the cursor is at column 12; a bare '\n' moves down a row but keeps that column,
    // so "CD" starts in column 12 (11 blanks), while "\r\n" returns to column 1.
    platform::cputs("AB\nCD\r\nEF");
    EXPECT_EQ(screen().row_text(5), std::string(9, ' ') + "AB");
    EXPECT_EQ(screen().row_text(6), std::string(11, ' ') + "CD");
    EXPECT_EQ(screen().row_text(7), "EF");
    // Backspace moves the cursor one column left without erasing, so 'X' overwrites 'F'.
    platform::putch('\b');
    platform::putch('X');
    EXPECT_EQ(screen().row_text(7), "EX");
}

TEST_F(TextScreenTest, ConioScrollsAtRow25WithTheCurrentAttribute) {
    for (int row = 1; row <= 25; ++row) {
        platform::gotoxy(1, row);
        platform::cprintf("ROW%02d", row);
    }
    platform::textbackground(1);
    // The cursor is on row 25 after "ROW25", so the line feed scrolls everything up one row and
    // the freed bottom row is blanked with the current attribute, 0x17.
    platform::cputs("\r\nNEW");
    EXPECT_EQ(screen().row_text(1), "ROW02");
    EXPECT_EQ(screen().row_text(24), "ROW25");
    EXPECT_EQ(screen().row_text(25), "NEW");
    EXPECT_EQ(screen().attribute_at(80, 25), 0x17);  // the new row is blanked in the current attribute
    EXPECT_EQ(screen().attribute_at(80, 24), 0x07);
    EXPECT_EQ(platform::wherey(), 25);
}

TEST_F(TextScreenTest, WritingTheLastCellScrollsAtOnce) {
    platform::gotoxy(1, 1);
    platform::cputs("TOP");
    platform::gotoxy(80, 25);
    // Filling cell 80,25 scrolls at once rather than on the next character: "TOP" leaves the
    // screen, 'X' ends on row 24 and the cursor goes to column 1 of row 25.
    platform::putch('X');
    EXPECT_EQ(screen().row_text(1), "");
    EXPECT_EQ(screen().row_text(24), std::string(79, ' ') + "X");
    EXPECT_EQ(screen().row_text(25), "");
    EXPECT_EQ(platform::wherex(), 1);
    EXPECT_EQ(platform::wherey(), 25);
}

TEST_F(TextScreenTest, GotoxyOffTheScreenIsIgnored) {
    platform::gotoxy(7, 8);
    // Each pair has a coordinate outside 1–80 or 1–25, and the cursor must stay at 7,8 for every
    // one.
    const int bad[][2] = {{0, 5}, {81, 5}, {5, 0}, {5, 26}, {-1, -1}};
    for (const auto& p : bad) {
        platform::gotoxy(p[0], p[1]);
        EXPECT_EQ(platform::wherex(), 7) << p[0] << "," << p[1];
        EXPECT_EQ(platform::wherey(), 8) << p[0] << "," << p[1];
    }
    platform::gotoxy(80, 25);
    EXPECT_EQ(platform::wherex(), 80);
    EXPECT_EQ(platform::wherey(), 25);
}

TEST_F(TextScreenTest, StandardOutputStartsNewLinesAndKeepsCellAttributes) {
    platform::textbackground(4);
    platform::clrscr();
    platform::textcolor(14);
    platform::gotoxy(5, 2);
    // The standard-output path keeps each cell's existing attribute, so the text shows 0x47 from
    // clrscr rather than the yellow set by textcolor; its trailing space is trimmed by row_text.
    platform::stdout_printf("%d:%d ", 3, 255);
    // Here '\n' goes to column 1 of the next row, unlike conio output; stdout_puts then ends its
    // text with a new line, so the cursor stands at 1,4.
    platform::stdout_printf("\n");
    platform::stdout_puts("ERROR");
    EXPECT_EQ(screen().row_text(2), "    3:255");
    EXPECT_EQ(screen().row_text(3), "ERROR");
    EXPECT_EQ(screen().attribute_at(5, 2), 0x47);
    EXPECT_EQ(screen().attribute_at(1, 3), 0x47);
    EXPECT_EQ(platform::wherex(), 1);
    EXPECT_EQ(platform::wherey(), 4);
}

TEST_F(TextScreenTest, FormattedTextLongerThanTheScreenIsWrittenWhole) {
    const std::string long_text(2100, 'Z');
    platform::cprintf("%sEND", long_text.c_str());
    // 2103 characters from 1,1: 2000 fill the screen, 80 more a scrolled row,
    // the last 23 start the bottom row.
    std::string bottom_row(20, 'Z');
    bottom_row += "END";
    EXPECT_EQ(screen().row_text(25), bottom_row);
    EXPECT_EQ(screen().row_text(1), std::string(80, 'Z'));
}

// push_after names the poll call on which the key is pushed; key_waiting_while_polled records
// whether the hook ever ran while a key was already queued.
struct PollCounter {
    Machine* machine = nullptr;
    int calls = 0;
    int push_after = 0;
    bool key_waiting_while_polled = false;
};

// Used as the machine's poll hook, which getch calls while the key queue is empty; kbhit is
// checked before the push, so a true result means getch polled once too often.
void poll_pushing_a_key(void* context) {
    auto* p = static_cast<PollCounter*>(context);
    ++p->calls;
    if (platform::kbhit()) p->key_waiting_while_polled = true;
    if (p->calls == p->push_after) p->machine->text.push_key('y');
}

TEST_F(TextScreenTest, GetchOnAnEmptyQueuePollsUntilAKeyArrives) {
    PollCounter counter{m.get(), 0, 7, false};
    m->hooks.context = &counter;
    m->hooks.poll = &poll_pushing_a_key;
    platform::gotoxy(3, 3);
    const uint64_t revision = screen().revision;

    // Polls 1 to 6 find nothing and poll 7 pushes 'y'; getch then returns it without an eighth
    // poll and without writing it to the screen.
    EXPECT_EQ(platform::getch(), 'y');
    EXPECT_EQ(counter.calls, 7);
    EXPECT_FALSE(counter.key_waiting_while_polled);
    EXPECT_EQ(screen().revision, revision);  // no echo
    EXPECT_EQ(screen().row_text(3), "");
    EXPECT_EQ(platform::kbhit(), 0);
}

TEST_F(TextScreenTest, GetchWithAKeyWaitingDoesNotPoll) {
    PollCounter counter{m.get(), 0, 1, false};
    m->hooks.context = &counter;
    m->hooks.poll = &poll_pushing_a_key;
    screen().push_key('N');
    EXPECT_EQ(platform::getch(), 'N');
    EXPECT_EQ(counter.calls, 0);
}

TEST_F(TextScreenTest, ExtendedKeysGiveZeroThenTheCode) {
    EXPECT_EQ(platform::kbhit(), 0);
    screen().push_extended_key(0x3B);  // F1
    screen().push_key('A');
    EXPECT_NE(platform::kbhit(), 0);
    EXPECT_EQ(platform::getch(), 0);
    EXPECT_EQ(platform::getch(), 0x3B);
    EXPECT_EQ(platform::getch(), 'A');
    EXPECT_EQ(platform::kbhit(), 0);
}

TEST_F(TextScreenTest, FullQueueDropsKeysAndNeverSplitsAnExtendedKey) {
    // The queue holds kKeyQueueSize keys; after kKeyQueueSize - 1 single keys only one slot is
    // free.
    for (int i = 0; i < platform::kKeyQueueSize - 1; ++i) {
        ASSERT_TRUE(screen().push_key(static_cast<uint8_t>('a' + i % 26)));
    }
    // An extended key needs two slots (0 and the code), so it is refused whole rather than split,
    // and the pending count shows nothing partial went in.
    EXPECT_FALSE(screen().push_extended_key(0x48));
    EXPECT_EQ(screen().pending_keys(), platform::kKeyQueueSize - 1);
    EXPECT_TRUE(screen().push_key('!'));
    EXPECT_FALSE(screen().push_key('?'));

    // The queue wraps: take two, an extended key fits again, order is kept.
    EXPECT_EQ(platform::getch(), 'a');
    EXPECT_EQ(platform::getch(), 'b');
    EXPECT_TRUE(screen().push_extended_key(0x48));
    // Takes the letters at positions 2 to kKeyQueueSize - 2, which leaves '!' and then the
    // extended key, in the order they were pushed.
    for (int i = 2; i < platform::kKeyQueueSize - 1; ++i) platform::getch();
    EXPECT_EQ(platform::getch(), '!');
    EXPECT_EQ(platform::getch(), 0);
    EXPECT_EQ(platform::getch(), 0x48);
    EXPECT_EQ(platform::kbhit(), 0);
}

TEST_F(TextScreenTest, RevisionMovesOnVisibleChangesOnly) {
    uint64_t last = screen().revision;
    auto moved = [&] {
        const bool changed = screen().revision != last;
        last = screen().revision;
        return changed;
    };
    // Changing only the attribute moves no revision; the visible changes below (a character, the
    // cursor position, the cursor shape, a clear) each do, and key-queue traffic does not.
    platform::textcolor(4);
    platform::textbackground(2);
    platform::highvideo();
    EXPECT_FALSE(moved());
    platform::putch('A');
    EXPECT_TRUE(moved());
    platform::gotoxy(10, 10);
    EXPECT_TRUE(moved());
    platform::_setcursortype(platform::kCursorHidden);
    EXPECT_TRUE(moved());
    platform::clrscr();
    EXPECT_TRUE(moved());
    screen().push_key('k');
    platform::getch();
    EXPECT_FALSE(moved());
}

TEST_F(TextScreenTest, TextModeResetsTheScreenAndRefusesOtherModes) {
    platform::_setcursortype(platform::kCursorHidden);
    platform::textbackground(4);
    platform::textcolor(14);
    platform::gotoxy(15, 10);
    platform::cputs("BOX");

    // Modes other than the 80-column colour mode are ignored and leave the screen as it was.
    platform::textmode(1);  // 40 columns: not this screen
    EXPECT_EQ(screen().row_text(10), std::string(14, ' ') + "BOX");

    // The 80-column colour mode clears the cells and resets the attribute, the cursor shape and
    // the position to 1,1.
    platform::textmode(platform::kTextModeColour80);
    EXPECT_EQ(screen().row_text(10), "");
    EXPECT_EQ(screen().attribute_at(15, 10), 0x07);
    EXPECT_EQ(screen().attribute, 0x07);
    EXPECT_EQ(screen().cursor_shape, platform::kCursorNormal);
    EXPECT_EQ(platform::wherex(), 1);
    EXPECT_EQ(platform::wherey(), 1);
}

TEST_F(TextScreenTest, ReadersRefuseCellsOffTheScreen) {
    platform::cputs("Q");
    EXPECT_EQ(screen().character_at(1, 1), 'Q');
    // Column 0 and 81 and row 26 are off the screen: the character and attribute readers give 0
    // and row_text gives an empty string.
    EXPECT_EQ(screen().character_at(0, 1), 0);
    EXPECT_EQ(screen().character_at(81, 1), 0);
    EXPECT_EQ(screen().attribute_at(1, 26), 0);
    EXPECT_EQ(screen().row_text(0), "");
    EXPECT_EQ(screen().row_text(26), "");
}

TEST_F(TextScreenTest, AnsiRenderingCarriesColoursAndCursor) {
    platform::_setcursortype(platform::kCursorHidden);
    platform::textbackground(4);
    platform::textcolor(14);
    platform::gotoxy(15, 10);
    platform::cputs("HELLO");
    std::string ansi = screen().render_ansi();
    // 93 is bright yellow and 41 red in the ANSI colour codes; after the text the rendering falls
    // back to 37;40 for grey on black.
    EXPECT_NE(ansi.find("\x1b[0;93;41mHELLO\x1b[0;37;40m"), std::string::npos);  // yellow on red, then grey on black
    // After "HELLO" from column 15 the cursor is at column 20 of row 10, rendered as an ANSI
    // cursor-position sequence.
    EXPECT_NE(ansi.find("\x1b[10;20H"), std::string::npos);
    EXPECT_EQ(ansi.find("\x1b[?25h"), std::string::npos);
    size_t rows = 1;
    // Rows are joined by "\r\n", so 25 rows give 24 separators and the count starts at 1.
    for (size_t at = ansi.find("\r\n"); at != std::string::npos; at = ansi.find("\r\n", at + 2)) ++rows;
    EXPECT_EQ(rows, 25u);

    // The show-cursor sequence appears only while the cursor shape is not hidden.
    platform::_setcursortype(platform::kCursorNormal);
    ansi = screen().render_ansi();
    EXPECT_NE(ansi.find("\x1b[?25h"), std::string::npos);
}

}  // namespace
