// The message line on the running console: the box's pixels, the graphics
// calls it makes, the console's message display, and the memory and cue state.
#include "ui/message_line.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "platform/graphics.h"
#include "platform/machine.h"
#include "memories/memories.h"
#include "memories/memory_index.h"
#include "playback/cue_tables.h"
#include "playback/key_groups.h"
#include "rig/console.h"
#include "runtime/console_state.h"
#include "ui/helpers.h"

namespace {

using platform::Rect;

// The message box's outer frame in inclusive pixel coordinates; clear_message draws it with
// _rectangle(1,455,221,479).
constexpr Rect kFrame{1, 455, 221, 479};
// The strip the text sits on: 3 pixels in from the frame at the sides and 4 at top and bottom,
// filled by _bar(4,459,218,475).
constexpr Rect kStrip{4, 459, 218, 475};
constexpr int kRed = 4;
constexpr int kYellow = 14;
constexpr int kLightGrey = 7;
// Index handed to rig_.lcd to pick the display the message is copied to.
constexpr int kMessageDisplay = 0;
// One empty display line: the display is read back 20 columns wide.
const std::string kBlankLine(20, ' ');

// Both edges are inclusive, so kStrip counts (218-4+1) × (475-459+1) = 215 × 17 = 3655 pixels.
int area(const Rect& r) { return (r.x2 - r.x1 + 1) * (r.y2 - r.y1 + 1); }

// Pads to the 20 columns rig_.lcd returns. Text longer than 20 would be cut by resize, so callers
// pass text that already fits.
std::string padded(std::string text) {
    text.resize(20, ' ');
    return text;
}

// The console started on the demo program directory; the message line is
// then driven from the test thread while the console waits in its main loop.
class MessageLine : public ::testing::Test {
protected:
    // The memory table, cue flags, cue headers and mode bits are globals that outlive a test, so
    // each is reset here. With current memory 1 and nothing used, clear_message shows "MEMORY 1 IS
    // EMPTY". The device and call log are cleared last so a test sees only its own drawing.
    void SetUp() override {
        rig::start_console(rig_, dir_);
        ASSERT_FALSE(rig_.finished());
        platform::_cleardevice();
        graphics().clear_call_log();
        memories::current_memory = 1;
        memories::memory_used.fill(0);
        playback::cue_point_flags.fill(0);
        for (auto& header : playback::cue_header_table) header.programmed = 0;
        runtime::mode_flags &= ~runtime::MODE_CUE_SCREEN;
    }

    platform::Graphics& graphics() { return rig_.machine().graphics; }
    std::string lcd(int line) const { return rig_.lcd(kMessageDisplay, line); }
    std::vector<std::string> calls() { return graphics().call_log(); }

    // Matches only the exact _outtextxy call at the text origin (6,464) with the whole text, so a
    // shortened or differently cut text does not count.
    bool drew_text(const std::string& text) {
        const std::string call = "_outtextxy(6,464,\"" + text + "\")";
        const std::vector<std::string> log = calls();
        return std::find(log.begin(), log.end(), call) != log.end();
    }

    // Writes over the message display, so a test can see whether it is written again.
    void scribble_on_display() {
        // Fills 4 lines of 20 columns with '#'. In card 0 the lines start 21 bytes apart from
        // 0x3600, and lcd reads them back, so a line still all '#' proves nothing rewrote it.
        for (uint32_t line = 0; line < 4; ++line) {
            for (uint32_t column = 0; column < 20; ++column) {
                rig_.machine().cards.poke_byte(0, 0x3600 + 21 * line + column, '#');
            }
        }
    }

    // With MODE_CUE_SCREEN set, the state line describes the current cue page, cue and point
    // instead of the current memory.
    static void set_cue_screen(int16_t page, int16_t cue, int16_t point) {
        runtime::mode_flags |= runtime::MODE_CUE_SCREEN;
        playback::current_cue_page = page;
        playback::current_cue = cue;
        playback::current_cue_point = point;
    }

    // Index into cue_header_table: 700 slots per page and 10 per cue, with the point added as
    // given. For example, page 2, cue 5, point 3 gives 700 + 40 + 3 = 743.
    static int cue_slot(int page, int cue, int point) { return (page - 1) * 700 + (cue - 1) * 10 + point; }

    rig::ProgramDir dir_ = rig::ProgramDir::demo();
    rig::Rig rig_;
};

TEST_F(MessageLine, MessageIsDrawnInTheRedStripInYellowFromItsLeftEdge) {
    ui::show_message("MEMORY %d STORED", 12);

    EXPECT_EQ(ui::current_message(), "MEMORY 12 STORED");
    const int red = platform::count_pixels(kRed, kStrip);
    const int yellow = platform::count_pixels(kYellow, kStrip);
    EXPECT_GT(yellow, 0);
    // Red and yellow together fill the strip, so the background reaches every pixel the text does
    // not.
    EXPECT_EQ(red + yellow, area(kStrip));  // the strip is red except for the text
    const auto ink = platform::ink_bounds(kRed, kStrip);
    ASSERT_TRUE(ink.has_value());
    EXPECT_EQ(ink->x1, 6);
    EXPECT_EQ(ink->y1, 464);
    // The ink starts at the text origin: rows 464 to 470 are the 7 rows that capitals and digits
    // take.
    EXPECT_EQ(ink->y2, 470);  // capitals and digits take 7 rows at size 4
    // The last ink column falls short of the text's advance width measured from x = 6.
    EXPECT_LT(ink->x2, 6 + platform::text_width_px(platform::kSmallFont, 4, "MEMORY 12 STORED"));
    // Nothing outside the strip is touched.
    EXPECT_EQ(platform::count_pixels(0, kFrame), area(kFrame) - area(kStrip));

    // The style, fill and colour are left as the message set them.
    EXPECT_EQ(graphics().text.font, platform::kSmallFont);
    EXPECT_EQ(graphics().text.direction, platform::kHorizontalText);
    EXPECT_EQ(graphics().text.char_size, 4);
    EXPECT_EQ(graphics().fill_pattern, platform::kSolidFill);
    EXPECT_EQ(graphics().fill_colour, kRed);
    EXPECT_EQ(graphics().colour, kYellow);
}

TEST_F(MessageLine, MessageIsCopiedToTheMessageDisplaySplitAtTheLastSpaceWithinTwentyCharacters) {
    struct Case {
        const char* text;
        const char* line_a;
        const char* line_b;
    };
    // The split point is the last space among the first 20 characters. In "WING CONNECTION
    // LOST....", spaces sit at 4 and 15, so the cut is at 15. In the last case the only space is
    // at 22, so the first line stays empty and the second gets the text cut to 20.
    const Case cases[] = {
        {"SELECT CUES MULTISELECTED", "SELECT CUES", "MULTISELECTED"},  // last space at position 12
        {"NOT ENOUGH MEMORY", "NOT ENOUGH MEMORY", ""},
        {"WING CONNECTION LOST....", "WING CONNECTION", "LOST...."},
        {"ABCDEFGHIJKLMNOPQRSTUV WX", "", "ABCDEFGHIJKLMNOPQRSTUV WX"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ui::show_message("%s", c.text);
        EXPECT_EQ(lcd(0), kBlankLine);
        EXPECT_EQ(lcd(1), padded(c.line_a));
        // The second line is cut to the display's 20 columns.
        EXPECT_EQ(lcd(2), padded(std::string(c.line_b).substr(0, 20)));
        EXPECT_EQ(lcd(3), kBlankLine);
    }
}

// The comparison is on the formatted text, so a different format string giving the same words is
// still a repeat.
TEST_F(MessageLine, SameMessageTwiceIsDrawnAndSentOnce) {
    ui::show_message("GIVE MEMORY NUMBER");
    EXPECT_TRUE(drew_text("GIVE MEMORY NUMBER"));
    graphics().clear_call_log();
    // Scribbled after the first message so that a rewrite of the display would replace the '#'.
    scribble_on_display();

    ui::show_message("GIVE %s NUMBER", "MEMORY");
    EXPECT_TRUE(calls().empty());
    EXPECT_EQ(lcd(1), std::string(20, '#'));

    // Capitals and small letters are distinct.
    ui::show_message("Give memory number");
    EXPECT_TRUE(drew_text("Give memory number"));
    EXPECT_EQ(lcd(1), padded("Give memory number"));
}

// A refusal given again in the same words with the error tone: the line
// and the display already show it and are not written again; whoever
// echoes the display is told it once more. Without the tone, not even that.
TEST_F(MessageLine, ARefusalGivenAgainWithTheErrorToneIsToldToTheEchoOnly) {
    ui::show_message("ERROR SAVING GROUPS.DAT");
    scribble_on_display();
    graphics().clear_call_log();
    // Count of messages sent to the echo before the repeat, so only the repeat's effect is
    // measured.
    const uint64_t said = rig_.machine().messages_said;
    // The repeat and its tone run through rig_.at and are carried out by run_ms, which waits out
    // the tone plus 100 ms.
    rig_.at(0, [] {
        ui::show_message("ERROR SAVING GROUPS.DAT");
        ui::beep(ui::kErrorTone_hz, ui::kErrorTone_ms);
    });
    rig_.run_ms(ui::kErrorTone_ms + 100);
    EXPECT_EQ(lcd(1), std::string(20, '#'));
    EXPECT_FALSE(drew_text("ERROR SAVING GROUPS.DAT"));
    // The tone makes the repeated text go to the echo once more, while the box and display stay as
    // they were.
    EXPECT_EQ(rig_.machine().messages_said, said + 1);
    EXPECT_EQ(rig_.machine().message_text, "ERROR SAVING GROUPS.DAT");

    // The same repeat with no tone changes neither the echo count nor the display.
    rig_.at(0, [] { ui::show_message("ERROR SAVING GROUPS.DAT"); });
    rig_.run_ms(10);
    EXPECT_EQ(rig_.machine().messages_said, said + 1);
    EXPECT_EQ(lcd(1), std::string(20, '#'));
}

// Words aside go with their message to the echo only, while they are given.
TEST_F(MessageLine, AnAsideGoesToTheEchoWithItsOwnMessageOnly) {
    {
        // The aside lives only in this scope. While it does, only a message equal to its first
        // text gets the second text appended in parentheses on the echo; the box and the display
        // get the plain message.
        const ui::MessageAside aside("ERROR : ILLEGAL SHOW-NAME", "NEWSHOW: FOLDER NOT MADE");
        ui::show_message("OPTIMIZING DATA...");
        EXPECT_EQ(rig_.machine().message_text, "OPTIMIZING DATA...");
        ui::show_message("ERROR : ILLEGAL SHOW-NAME");
        EXPECT_EQ(rig_.machine().message_text, "ERROR : ILLEGAL SHOW-NAME (NEWSHOW: FOLDER NOT MADE)");
        EXPECT_EQ(ui::current_message(), "ERROR : ILLEGAL SHOW-NAME");
        EXPECT_EQ(lcd(1), padded("ERROR : ILLEGAL"));
    }
    // clear_message forgets the shown text and replaces it with the memory state, so the next call
    // is a new message and is sent again, now without the aside.
    ui::clear_message();
    ui::show_message("ERROR : ILLEGAL SHOW-NAME");
    EXPECT_EQ(rig_.machine().message_text, "ERROR : ILLEGAL SHOW-NAME");
}

TEST_F(MessageLine, ClearMessageDrawsTheEmptyBoxAndThenTheMemoryState) {
    // Cleared first so that the check afterwards proves clear_message sets the flag.
    runtime::option_flags &= ~runtime::OPT_MEMORY_STATE_SHOWN;
    ui::clear_message();

    EXPECT_NE(runtime::option_flags & runtime::OPT_MEMORY_STATE_SHOWN, 0u);
    const std::vector<std::string> log = calls();
    // Gives the call's position in the log, or the log size when it is absent; hence presence is
    // asserted before order is compared.
    const auto at = [&](const std::string& call) { return std::find(log.begin(), log.end(), call) - log.begin(); };
    const auto end = static_cast<long>(log.size());
    ASSERT_LT(at("_rectangle(1,455,221,479)"), end);
    ASSERT_LT(at("_bar(3,457,219,477)"), end);
    ASSERT_LT(at("_bar(4,459,218,475)"), end);
    EXPECT_LT(at("_rectangle(1,455,221,479)"), at("_bar(3,457,219,477)"));
    EXPECT_LT(at("_bar(3,457,219,477)"), at("_bar(4,459,218,475)"));

    // Grey frame, yellow border inside it, red strip with the state text.
    EXPECT_EQ(rig_.pixel(1, 455), kLightGrey);
    EXPECT_EQ(rig_.pixel(221, 479), kLightGrey);
    EXPECT_EQ(rig_.pixel(110, 455), kLightGrey);
    // The gap between frame and border is left at colour 0.
    EXPECT_EQ(rig_.pixel(2, 456), 0);
    EXPECT_EQ(rig_.pixel(3, 457), kYellow);
    EXPECT_EQ(rig_.pixel(219, 477), kYellow);
    EXPECT_EQ(rig_.pixel(4, 459), kRed);
    EXPECT_EQ(ui::current_message(), "MEMORY 1 IS EMPTY");
    EXPECT_EQ(lcd(1), padded("MEMORY 1 IS EMPTY"));
}

TEST_F(MessageLine, ClearMessageForgetsTheTextSoTheSameTextIsDrawnAndSentAgain) {
    ui::show_message("MEMORY %d IS EMPTY", 1);
    graphics().clear_call_log();
    scribble_on_display();

    // The text is still drawn and sent, which shows that clearing forgets the last text before the
    // state line is shown.
    ui::clear_message();  // the state line is the very text that was shown

    EXPECT_TRUE(drew_text("MEMORY 1 IS EMPTY"));
    EXPECT_EQ(lcd(1), padded("MEMORY 1 IS EMPTY"));
}

TEST_F(MessageLine, MessageAClearAndMessageAAgainIsDrawnAgain) {
    ui::show_message("STORE TO MEMORY");
    ui::clear_message();
    graphics().clear_call_log();
    scribble_on_display();

    ui::show_message("STORE TO MEMORY");

    EXPECT_TRUE(drew_text("STORE TO MEMORY"));
    EXPECT_EQ(lcd(1), padded("STORE TO MEMORY"));
}

TEST_F(MessageLine, MemoryStateShowsWhetherTheCurrentMemoryIsProgrammed) {
    // Without this flag, show_in_use_status leaves the line alone (see the dialog-prompt test), so
    // it is set to get a state line at all.
    runtime::option_flags |= runtime::OPT_MEMORY_STATE_SHOWN;
    memories::current_memory = 250;
    memories::memory_used[250] = 1;
    ui::show_in_use_status();
    EXPECT_EQ(ui::current_message(), "MEMORY 250 IS IN USE");

    memories::current_memory = 251;
    // The neighbours are marked used so that the result for 251 depends on its own entry only.
    memories::memory_used[250] = 1;
    memories::memory_used[252] = 1;
    ui::show_in_use_status();
    EXPECT_EQ(ui::current_message(), "MEMORY 251 IS EMPTY");

    memories::current_memory = 4000;
    // 4000 is still inside the table; 4001 is not.
    memories::memory_used[4000] = 1;
    ui::show_in_use_status();
    EXPECT_EQ(ui::current_message(), "MEMORY 4000 IS IN USE");
}

TEST_F(MessageLine, MemoryOutsideTheTableReadsAsEmpty) {
    // Every entry reads as used, yet out-of-table numbers still come out EMPTY, so the bounds are
    // checked before the table is read.
    memories::memory_used.fill(1);
    ui::show_memory_in_use(0);
    EXPECT_EQ(ui::current_message(), "MEMORY 0 IS EMPTY");
    ui::show_memory_in_use(4001);
    EXPECT_EQ(ui::current_message(), "MEMORY 4001 IS EMPTY");
    ui::show_memory_in_use(-1);
    EXPECT_EQ(ui::current_message(), "MEMORY -1 IS EMPTY");
}

TEST_F(MessageLine, CueStateOnTheCueScreen) {
    struct Case {
        int16_t page, cue, point;
        std::initializer_list<int> programmed_slots;
        int point_flags_cue;  // whole cue whose point flags are 2, 0 none
        const char* expected;
    };
    // In these cases point 1 names the bare cue and point n names cue.(n-1): point 4 of cue 12
    // reads 12.3. The number in parentheses is (page-1) × 70 + cue, so page 16, cue 70 gives 1120.
    // A point-flag value of 2 on the whole cue turns an empty point 1 into HAS POINTCUES and a
    // programmed one into .0.
    const Case cases[] = {
        // Point 1 empty, point 3 programmed.
        {2, 5, 1, {cue_slot(2, 5, 3)}, 75, "CUE 5 (P 2) HAS POINTCUES (75)"},
        {1, 12, 4, {cue_slot(1, 12, 4)}, 0, "CUE 12.3 (PAGE 1) IS IN USE (12.3)"},
        {1, 9, 1, {cue_slot(1, 9, 1)}, 9, "CUE 9.0 (PAGE 1) IS IN USE (9.0)"},
        {3, 7, 1, {cue_slot(3, 6, 10), cue_slot(3, 7, 2)}, 0, "CUE 7 (PAGE 3) IS EMPTY (147)"},
        {3, 7, 3, {cue_slot(3, 7, 2), cue_slot(3, 7, 4)}, 147, "CUE 7.2 (PAGE 3) IS EMPTY (147.2)"},
        {16, 70, 10, {cue_slot(16, 70, 10)}, 0, "CUE 70.9 (PAGE 16) IS IN USE (1120.9)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        // The tables are shared by all cases, so each case starts from nothing programmed.
        for (auto& header : playback::cue_header_table) header.programmed = 0;
        playback::cue_point_flags.fill(0);
        for (int slot : c.programmed_slots) playback::cue_header_table[static_cast<size_t>(slot)].programmed = 1;
        if (c.point_flags_cue != 0) playback::cue_point_flags[static_cast<size_t>(c.point_flags_cue)] = 2;
        set_cue_screen(c.page, c.cue, c.point);

        // clear_message ends by showing the state line, which on the cue screen is the cue's.
        ui::clear_message();

        EXPECT_EQ(ui::current_message(), c.expected);
    }
}

TEST_F(MessageLine, WithTheStateFlagClearedTheDialogPromptStays) {
    ui::show_message("SELECT RELATIVE MODE [1..7]");
    runtime::option_flags &= ~(runtime::OPT_MEMORY_STATE_SHOWN | runtime::OPT_CUE_PANEL);
    graphics().clear_call_log();

    // With both flags off, the call draws nothing and the open dialog's prompt stays current.
    ui::show_in_use_status();

    EXPECT_TRUE(calls().empty());
    EXPECT_EQ(ui::current_message(), "SELECT RELATIVE MODE [1..7]");
}

TEST_F(MessageLine, RedrawCuePanelPutsTheCueStateBackOnTheLine) {
    set_cue_screen(1, 3, 1);
    ui::show_message("GIVE POINTCUE");
    runtime::option_flags &= ~runtime::OPT_MEMORY_STATE_SHOWN;

    ui::redraw_cue_panel();

    EXPECT_NE(runtime::option_flags & runtime::OPT_MEMORY_STATE_SHOWN, 0u);
    EXPECT_EQ(ui::current_message(), "CUE 3 (PAGE 1) IS EMPTY (3)");
    // The last space within 20 is at 17 ("CUE 3 (PAGE 1) IS"), because "EMPTY" would end at 22.
    EXPECT_EQ(lcd(1), padded("CUE 3 (PAGE 1) IS"));
    EXPECT_EQ(lcd(2), padded("EMPTY (3)"));
}

TEST_F(MessageLine, MessageEqualToTheStateLineFromAnotherCallerIsNotRedrawn) {
    ui::clear_message();
    ASSERT_EQ(ui::current_message(), "MEMORY 1 IS EMPTY");
    graphics().clear_call_log();
    scribble_on_display();

    ui::show_message("MEMORY %d IS %s", 1, "EMPTY");

    EXPECT_TRUE(calls().empty());
    EXPECT_EQ(lcd(1), std::string(20, '#'));
}

TEST_F(MessageLine, TextWrittenByTheFixtureSetupBoxCountsAsShown) {
    // show_message compares with this buffer, so text that another box writes here counts as
    // already shown.
    std::strcpy(ui::last_message_text.data(), "FIXTURE SETUP SAVED");
    scribble_on_display();

    ui::show_message("FIXTURE SETUP SAVED");

    EXPECT_TRUE(calls().empty());
    EXPECT_EQ(lcd(1), std::string(20, '#'));
}

TEST_F(MessageLine, LongMessageIsKeptTo79CharactersAndRunsOnPastTheStrip) {
    std::string long_text;
    // Each "WORDn " is 6 characters, so 15 of them make 90.
    for (int i = 0; i < 15; ++i) long_text += "WORD" + std::to_string(i % 10) + " ";  // 90 characters
    // 90 + " AND MORE " (10) + 90 formats to 190 characters.
    ui::show_message("%s AND MORE %s", long_text.c_str(), long_text.c_str());  // 190 formatted

    const std::string kept = long_text.substr(0, 79);
    EXPECT_EQ(ui::current_message(), kept);
    // The buffer keeps 79 characters plus the terminator.
    EXPECT_EQ(ui::last_message_text[79], '\0');
    // "WORD0 WORD1 WORD2" is 17 characters, and WORD3 would end at 22, so the second line starts
    // at 18.
    EXPECT_EQ(lcd(1), padded("WORD0 WORD1 WORD2"));
    EXPECT_EQ(lcd(2), padded(kept.substr(18, 20)));
    // The whole text is drawn from the strip's left edge and runs on past
    // the strip in yellow, over what lies beside the box.
    EXPECT_TRUE(drew_text(kept)) << ::testing::PrintToString(calls());
    // The last column of the text's advance, counted from the origin at x = 6.
    const int text_right = 6 + platform::text_width_px(platform::kSmallFont, 4, kept) - 1;
    ASSERT_GT(text_right, 400);
    // The area from just right of the strip to x = 639, beside the box.
    const auto beyond = platform::ink_bounds(0, Rect{219, 455, 639, 479});
    ASSERT_TRUE(beyond.has_value());
    // The last letter's ink ends within 6 columns of the advance's end.
    EXPECT_GE(beyond->x2, text_right - 6);  // the last letter's ink
    EXPECT_LE(beyond->x2, text_right);
    // Everything that is not background beside the box is text ink.
    EXPECT_EQ(platform::count_pixels(kYellow, Rect{219, 455, 639, 479}),
              area(Rect{219, 455, 639, 479}) - platform::count_pixels(0, Rect{219, 455, 639, 479}));
    EXPECT_EQ(platform::count_pixels(kRed, kStrip) + platform::count_pixels(kYellow, kStrip), area(kStrip));

    // A message that differs only after the 79th character is the same message.
    graphics().clear_call_log();
    // The text is cut to 79 before the comparison, so the added characters leave it equal to the
    // last message.
    ui::show_message("%sXYZ", kept.c_str());
    EXPECT_TRUE(calls().empty());
}

TEST_F(MessageLine, SeventyNineCharactersAreKeptWhole) {
    const std::string text(79, 'A');
    // Exactly 79 characters is the longest text kept without loss.
    ui::show_message("%s", text.c_str());
    EXPECT_EQ(ui::current_message(), text);
}

}  // namespace
