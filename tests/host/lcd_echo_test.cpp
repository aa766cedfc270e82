// Headless, the console's LCD text printed as it changes.
#include "host/lcd_echo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "platform/card_bus.h"
#include "platform/machine.h"
#include "../setup/demo_rig_files.h"
#include "rig/console.h"
#include "rig/program_dir.h"
#include "rig/rig.h"

namespace {

// Display d (1..9), line l (1..4) of the card window, as the card lays them out.
void put_lcd(platform::CardBus& cards, int d, int l, std::string_view text) {
    const uint32_t start = 13824 + 85 * static_cast<uint32_t>(d - 1) + 21 * static_cast<uint32_t>(l - 1);
    for (uint32_t i = 0; i < 20; ++i) {
        cards.poke_byte(0, start + i, static_cast<uint8_t>(i < text.size() ? text[i] : ' '));
    }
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
    std::vector<std::string> lines = echo.changes(cards);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "MESSAGE: MEMORY 12 STORED IN PLAYBACK 3");
    EXPECT_EQ(lines[1], "DISPLAY 3: *TEST-DISPLAY-SEQ.B* |  |  | END");

    EXPECT_TRUE(echo.changes(cards).empty()) << "unchanged: nothing again";
    put_lcd(cards, 1, 2, "PLAYBACK 4");
    lines = echo.changes(cards);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "MESSAGE: MEMORY 12 STORED IN PLAYBACK 4");

    // Cleared: nothing printed; the same text again is a change once more.
    for (int l = 1; l <= 4; ++l) put_lcd(cards, 1, l, "");
    EXPECT_TRUE(echo.changes(cards).empty());
    put_lcd(cards, 1, 1, "MEMORY 12 STORED IN");
    lines = echo.changes(cards);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "MESSAGE: MEMORY 12 STORED IN");
}

// The message display holds 40 characters of a longer message line: while
// it shows the start of the line's whole text, the whole text is printed.
TEST(LcdEcho, PrintsTheWholeMessageLineThatTheMessageDisplayBegins) {
    platform::CardBus cards;
    host::LcdEcho echo;
    ASSERT_TRUE(cards.fit(0));
    const std::string whole = "MSHOW.DAT: WRONG SIZE (1000 BYTES), DEFAULTS USED, COPY IN MSHOW.K01";
    echo.message_shown(whole);
    put_lcd(cards, 1, 2, "MSHOW.DAT: WRONG");
    put_lcd(cards, 1, 3, "SIZE (1000 BYTES), D");
    EXPECT_EQ(echo.changes(cards), std::vector<std::string>{"MESSAGE: " + whole});
    EXPECT_TRUE(echo.changes(cards).empty()) << "unchanged: nothing again";

    // Another whole text behind the same 40 characters is printed too.
    const std::string other = "MSHOW.DAT: WRONG SIZE (1000 BYTES), DEFAULTS USED, COPY IN MSHOW.K02";
    echo.message_shown(other);
    EXPECT_EQ(echo.changes(cards), std::vector<std::string>{"MESSAGE: " + other});

    // Displays written apart from the message line print as they show.
    put_lcd(cards, 1, 2, "FIXTURE SETUP");
    put_lcd(cards, 1, 3, "");
    EXPECT_EQ(echo.changes(cards), std::vector<std::string>{"MESSAGE: FIXTURE SETUP"});
}

// What the echo printed when the console wrote its displays, as the
// headless host wires it.
struct Printed {
    host::LcdEcho echo;
    std::vector<std::string> lines;
};
Printed* printed = nullptr;

void on_displays_written(void*) {
    for (std::string& line : printed->echo.changes(platform::machine().cards)) printed->lines.push_back(std::move(line));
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
    seen.echo.changes(rig.machine().cards);  // what start-up left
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

}  // namespace
