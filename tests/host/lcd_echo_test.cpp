// Headless, the console's LCD text printed as it changes.
#include "host/lcd_echo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/card_bus.h"
#include "platform/dos_files.h"
#include "platform/machine.h"
#include "programmer/fixture_groups.h"
#include "../setup/demo_rig_files.h"
#include "rig/console.h"
#include "rig/program_dir.h"
#include "rig/rig.h"
#include "ui/message_line.h"

namespace {

// Display d (1..9), line l (1..4) of the card window, as the card lays them out.
void put_lcd(platform::CardBus& cards, int d, int l, std::string_view text) {
    const uint32_t start = 13824 + 85 * static_cast<uint32_t>(d - 1) + 21 * static_cast<uint32_t>(l - 1);
    for (uint32_t i = 0; i < 20; ++i) {
        cards.poke_byte(0, start + i, static_cast<uint8_t>(i < text.size() ? text[i] : ' '));
    }
}

std::vector<std::string> changes_of(host::LcdEcho& echo, const platform::CardBus& cards, std::string_view message = {}) {
    const std::span<const std::string> lines = echo.changes(cards, message);
    return {lines.begin(), lines.end()};
}

TEST(LcdEcho, PrintsTheMessageDisplayAsOneLineAndOthersByLineOnlyWhenTheyChange) {
    platform::CardBus cards;
    host::LcdEcho echo;
    EXPECT_TRUE(echo.changes(cards).empty()) << "no card";
    ASSERT_TRUE(cards.fit(0));
    EXPECT_TRUE(echo.changes(cards).empty()) << "blank displays print nothing";

    // The message line split over the display at spaces.
    put_lcd(cards, 1, 1, "MEMORY 12 STORED IN");
    put_lcd(cards, 1, 2, "PLAYBACK 3");
    put_lcd(cards, 3, 1, "*TEST-DISPLAY-SEQ.B*");
    put_lcd(cards, 3, 4, "  END");
    std::vector<std::string> lines = changes_of(echo, cards);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "MESSAGE: MEMORY 12 STORED IN PLAYBACK 3");
    EXPECT_EQ(lines[1], "DISPLAY 3: *TEST-DISPLAY-SEQ.B* |  |  | END");

    EXPECT_TRUE(echo.changes(cards).empty()) << "unchanged: nothing again";
    put_lcd(cards, 1, 2, "PLAYBACK 4");
    lines = changes_of(echo, cards);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "MESSAGE: MEMORY 12 STORED IN PLAYBACK 4");

    // Cleared: nothing printed; the same text again is a change once more.
    for (int l = 1; l <= 4; ++l) put_lcd(cards, 1, l, "");
    EXPECT_TRUE(echo.changes(cards).empty());
    put_lcd(cards, 1, 1, "MEMORY 12 STORED IN");
    lines = changes_of(echo, cards);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "MESSAGE: MEMORY 12 STORED IN");
}

// The display holds 40 characters of a message at most, split at a space:
// where it shows the start of the console's message text, the whole text is
// printed; a display that shows something else prints what it shows.
TEST(LcdEcho, PrintsTheWholeMessageTextWhereTheDisplayShowsItsStart) {
    platform::CardBus cards;
    ASSERT_TRUE(cards.fit(0));
    host::LcdEcho echo;
    const std::string whole = "MSHOW.DAT: WRONG SIZE (1000 BYTES), DEFAULTS USED, COPY IN MSHOW.K01";
    put_lcd(cards, 1, 2, "MSHOW.DAT: WRONG");
    put_lcd(cards, 1, 3, "SIZE (1000 BYTES), D");
    EXPECT_EQ(changes_of(echo, cards, whole), std::vector<std::string>{"MESSAGE: " + whole});
    EXPECT_TRUE(echo.changes(cards, whole).empty()) << "unchanged: nothing again";

    // Another text that starts the same: the display did not change, the text did.
    const std::string other = "MSHOW.DAT: WRONG SIZE (1000 BYTES), DEFAULTS USED, FILE LEFT AS IT WAS";
    EXPECT_EQ(changes_of(echo, cards, other), std::vector<std::string>{"MESSAGE: " + other});

    // Runs of spaces match where the display was split.
    put_lcd(cards, 1, 2, "P 1 C 7.0  R 7.0");
    put_lcd(cards, 1, 3, "");
    EXPECT_EQ(changes_of(echo, cards, "P 1 C 7.0  R 7.0"), std::vector<std::string>{"MESSAGE: P 1 C 7.0  R 7.0"});

    // The display written by someone else: what it shows.
    put_lcd(cards, 1, 2, "LCD TEST 1");
    EXPECT_EQ(changes_of(echo, cards, "P 1 C 7.0  R 7.0"), std::vector<std::string>{"MESSAGE: LCD TEST 1"});
    EXPECT_TRUE(echo.changes(cards, "ANOTHER MESSAGE").empty()) << "a text the display does not show";
}

// What the echo printed when the console wrote its displays, as the
// headless host wires it.
struct Printed {
    host::LcdEcho echo;
    std::vector<std::string> lines;
};
Printed* printed = nullptr;

void on_displays_written(void*) {
    const platform::Machine& m = platform::machine();
    for (const std::string& line : printed->echo.changes(m.cards, m.message_text, m.messages_said)) {
        printed->lines.push_back(line);
    }
}

// The keypad value entry of the README, typed at once: the box's message
// stands for a few polls only, and is printed all the same, once, before
// the message that follows it.
TEST(LcdEcho, EveryMessageOfTheConsoleIsPrintedOnceInOrderHoweverShortItStands) {
    rig::Rig rig;
    const rig::ProgramDir dir = rig::ProgramDir::demo();
    setup_test::lay_out_demo_rig(dir);  // the demo's twelve fixtures
    rig::start_console(rig, dir);
    rig.set_master_fader(1, 255);
    Printed seen;
    printed = &seen;
    // What start-up left, as the host saw it.
    seen.echo.changes(rig.machine().cards, rig.machine().message_text, rig.machine().messages_said);
    rig.machine().hooks.displays = &on_displays_written;
    // In pieces, as the PC keyboard's buffer takes them; nothing runs between
    // the box's opening and the digits typed into it.
    for (const char* keys : {"K*001", "K*143K*143", "K*134"}) {
        rig.type(keys);
        rig.run_ms(100);
    }
    rig.type("K*183255\r");
    rig.run_ms(1000);
    rig.machine().hooks.displays = nullptr;
    printed = nullptr;
    // Each message as it was shown, in order, each change once.
    EXPECT_EQ(seen.lines, (std::vector<std::string>{"MESSAGE: SELECT FIXTURES/FUNCTIONS", "MESSAGE: MEMORY 1 IS EMPTY",
                                                    "MESSAGE: EDIT DIGITAL CHANNEL-VALUE", "MESSAGE: MEMORY 1 IS EMPTY"}));
    EXPECT_EQ(rig.dmx(1, 14), 255);
}

// A damaged table file at start: the message line's text is printed whole,
// not as the 40 characters the message display holds.
TEST(LcdEcho, TheStartsReportOfADamagedFileIsPrintedWhole) {
    rig::Rig rig;
    const rig::ProgramDir dir = rig::ProgramDir::demo();
    dir.write_file("data/mshow.dat", std::vector<uint8_t>(1000, 'X'));
    Printed seen;
    printed = &seen;
    rig.machine().hooks.displays = &on_displays_written;
    rig::start_console(rig, dir);
    rig.run_ms(100);
    rig.machine().hooks.displays = nullptr;
    printed = nullptr;
    const std::string whole = "MESSAGE: MSHOW.DAT: WRONG SIZE (1000 BYTES), DEFAULTS USED, COPY IN MSHOW.K01";
    EXPECT_EQ(std::count(seen.lines.begin(), seen.lines.end(), whole), 1) << ::testing::PrintToString(seen.lines);
}

// A store the disk refuses twice: the second refusal, in the same words as
// the first (the message line already shows them), is printed again with
// its error tone. The same words given again without the tone print nothing.
TEST(LcdEcho, EachRefusalIsPrintedThoughItsWordsAreTheLinesAlready) {
    rig::Rig rig;
    const rig::ProgramDir dir = rig::ProgramDir::demo();
    rig::start_console(rig, dir);
    rig.machine().dos.replace_fault = platform::DosReplaceFault::fail;  // each replacement a disk error
    Printed seen;
    printed = &seen;
    seen.echo.changes(rig.machine().cards, rig.machine().message_text, rig.machine().messages_said);
    rig.machine().hooks.displays = &on_displays_written;
    std::string refusal;
    for (int store = 1; store <= 2; ++store) {
        rig.at(0, [&] {
            programmer::store_group(5);
            refusal = "MESSAGE: " + std::string(ui::current_message());
        });
        rig.run_ms(2'500);  // the error tone
    }
    rig.at(0, [&] { ui::show_message("%s", refusal.substr(9).c_str()); });
    rig.run_ms(100);
    rig.machine().hooks.displays = nullptr;
    printed = nullptr;
    ASSERT_EQ(refusal.rfind("MESSAGE: ERROR SAVING GROUPS.DAT", 0), 0u) << refusal;
    EXPECT_EQ(seen.lines, (std::vector<std::string>{refusal, refusal}));
}

}  // namespace
