// The configuration test (menu item C) and the automatic test procedure (A).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hwtest/auto_test.h"
#include "hwtest/smpte_test.h"
#include "hwtest/test_menu.h"
#include "platform/cd_drive.h"
#include "platform/sync_card.h"
#include "platform/colours.h"
#include "quandrix_rig.h"

namespace {

using quandrix_rig::card_with;
using quandrix_rig::Quandrix;
using namespace platform::colours;
using quandrix_rig::text_at;
using quandrix_rig::text_on_line;

// The status line while the configuration test waits for the technician to answer the question
// about the number of linkcards.
constexpr const char* kQuestionStatus =
    "++++ CHECK THE LINKCARDS AND ANSWER QUESTION WITH [Y]ES OR [N]O (ESC=CANCEL) ++++";

// The layout is written first and the cards are fitted before start, so the console finds them in
// place when it starts; a card fitted after start would come too late for that start.
void start_with(Quandrix& q, const std::vector<std::pair<int, platform::CardSettings>>& cards) {
    q.write_layout();
    for (const auto& [slot, card] : cards) q.cards().fit(slot, card);
    q.start();
}

// --- the configuration screen -----------------------------------------------------------

TEST(ConfigurationTest, ShowsWhatTheCardsReport) {
    Quandrix q;
    // These options go to slot 0's card only; the card in slot 2 gets none and version 412.
    const uint8_t options = quandrix_rig::kAnalogueFaders | quandrix_rig::kDisplays | quandrix_rig::kHardwareKeys;
    // Two linkcards are shown as 1024 channels, 512 each, as the one-card case in
    // ASignatureWithoutVersionDigitsIsNoLinkcard reads "1 (512 CHANNELS)".
    start_with(q, {{0, card_with(options, "338")}, {2, card_with(0, "412")}});
    q.type("C");
    const platform::Machine& m = q.machine();

    EXPECT_EQ(text_at(m, 230, 107), "CHECKING CONFIGURATION");
    EXPECT_EQ(text_at(m, 210, 135), "LINKCARDS :");
    EXPECT_EQ(text_at(m, 305, 135), "2 (1024 CHANNELS)");
    EXPECT_EQ(text_at(m, 210, 155), "EPROMS :");
    // One row per slot 0 to 3, 20 pixels apart from y 155; the empty slots 1 and 3 read version
    // "0".
    const std::vector<std::string> windows = {"- C800 =", "- CC00 =", "- D000 =", "- D400 ="};
    const std::vector<std::string> versions = {"338", "0", "412", "0"};
    for (int i = 0; i < 4; ++i) {
        const int y = 155 + 20 * i;
        EXPECT_EQ(text_at(m, 280, y), windows[static_cast<size_t>(i)]);
        EXPECT_EQ(text_at(m, 353, y), versions[static_cast<size_t>(i)]);
        // Slot 0 holds the first card found, so only row 0 carries the M and the T.
        EXPECT_EQ(text_at(m, 400, y), i == 0 ? "M" : "") << "the console card";
        EXPECT_EQ(text_at(m, 412, y), i == 0 ? "T" : "") << "the card whose pointer table was read";
    }
    // The option rows follow slot 0's card: its options lack both belt bits, so both belt rows
    // read DISABLED.
    const std::vector<std::pair<std::string, std::string>> rows = {
        {"ANALOGUE FADERS :", "ENABLED"},  {"DIGITAL BELTS FUNCTIONS :", "DISABLED"},
        {"DIGITAL BELTS SEQUENCES :", "DISABLED"}, {"DISPLAYS :", "ENABLED"},
        {"KEYS :", "ENABLED"},
    };
    // The value is found by its line, not by a fixed x, and must start past its label at 8 pixels
    // a letter: "ANALOGUE FADERS :" has 17 letters, so its value starts past x 345.
    for (size_t i = 0; i < rows.size(); ++i) {
        const int y = 235 + 20 * static_cast<int>(i);
        EXPECT_EQ(text_at(m, 210, y), rows[i].first);
        const quandrix_rig::DrawnText value = text_on_line(m, y);
        EXPECT_EQ(value.text, rows[i].second);
        EXPECT_GT(value.x, 210 + 8 * static_cast<int>(rows[i].first.size()) - 1) << "after its label";
    }

    // Nothing is missing: the technician confirms the number of cards.
    EXPECT_EQ(text_at(m, 180, 348), "ARE ONLY 2 LINKCARDS INSTALLED? (Y/N)");
    // The question is drawn in a light green box from (170, 340) to (470, 360), and the console
    // sounds an 800 Hz tone for 200 ms.
    EXPECT_EQ(q.status_text(), kQuestionStatus);
    EXPECT_EQ(q.rig.pixel(170, 340), kLightGreen);
    EXPECT_EQ(q.rig.pixel(470, 360), kLightGreen);
    ASSERT_FALSE(q.rig.tones().empty());
    EXPECT_EQ(q.rig.tones().back().freq_hz, 800);
    EXPECT_EQ(q.rig.tones().back().duration_ms, 200u);
}

// With cards only in slots 1 and 3, row 1 is the first card found and carries the marks. The
// question still counts both cards.
TEST(ConfigurationTest, TheFirstCardFoundCarriesTheMarks) {
    Quandrix q;
    // The 0x1F options sit on slot 3's card, which is not the console card.
    start_with(q, {{1, card_with(0, "335")}, {3, card_with(0x1F, "338")}});
    q.type("C");
    for (int i = 0; i < 4; ++i) {
        const int y = 155 + 20 * i;
        EXPECT_EQ(text_at(q.machine(), 400, y), i == 1 ? "M" : "") << "row " << i;
        EXPECT_EQ(text_at(q.machine(), 412, y), i == 1 ? "T" : "") << "row " << i;
    }
    // The console card's options count, not the other card's: nothing is expected.
    EXPECT_EQ(text_on_line(q.machine(), 315).text, "DISABLED");
    EXPECT_EQ(text_at(q.machine(), 180, 348), "ARE ONLY 2 LINKCARDS INSTALLED? (Y/N)");
}

// "abc" has no version digits, so the card is not counted: with no other card the test fails at
// once without the question. Next to a "338" card, the count is one, shown as 512 channels, and
// the question is in the singular.
TEST(ConfigurationTest, ASignatureWithoutVersionDigitsIsNoLinkcard) {
    {
        Quandrix q;
        start_with(q, {{0, card_with(0, "abc")}});
        q.type("C");
        EXPECT_EQ(text_at(q.machine(), 305, 135), "0 (0 CHANNELS)");
        EXPECT_EQ(text_at(q.machine(), 353, 155), "0");
        EXPECT_EQ(text_at(q.machine(), 400, 155), "M") << "it is still the console card";
        EXPECT_EQ(q.result_text(), "ERROR : LINKCARDS NOT FOUND!");
    }
    {
        Quandrix q;
        start_with(q, {{0, card_with(0, "abc")}, {1, card_with(0, "338")}});
        q.type("C");
        EXPECT_EQ(text_at(q.machine(), 305, 135), "1 (512 CHANNELS)");
        EXPECT_EQ(text_at(q.machine(), 180, 348), "IS ONLY 1 LINKCARD INSTALLED? (Y/N)");
    }
}

// The cases put the checks in this order: hardware keys, analogue faders, linkcards, displays,
// sequence belts, then function belts. The first one that fails gives the result. "abc" with
// displays alone fails on the keys before the linkcards. "abc" with keys and faders fails on the
// linkcards before the displays. With options 0 no panel part is expected, and one belt kind
// without the other fails on the missing kind.
TEST(ConfigurationTest, ChecksInTheirOrder) {
    using namespace quandrix_rig;
    struct Case {
        bool card;
        const char* version;
        uint8_t options;
        const char* result;  // after the answer Y where the question comes
    };
    const std::vector<Case> cases = {
        {true, "338", kAllOptions, "TEST OK"},
        {true, "338", 0, "TEST OK"},
        {false, "", 0, "ERROR : LINKCARDS NOT FOUND!"},
        {true, "338", kDisplays, "ERROR : HARDWARE-KEYS NOT FOUND!"},
        {true, "abc", kDisplays, "ERROR : HARDWARE-KEYS NOT FOUND!"},
        {true, "338", kHardwareKeys | kDisplays, "ERROR : ANALOGUE FADERS NOT FOUND!"},
        {true, "abc", kHardwareKeys | kAnalogueFaders, "ERROR : LINKCARDS NOT FOUND!"},
        {true, "338", kHardwareKeys | kAnalogueFaders, "ERROR : DISPLAYS NOT FOUND!"},
        {true, "338", kAllOptions & ~kSequenceBelts, "ERROR : DIGITAL BELTS SEQUENCES NOT FOUND!"},
        {true, "338", kFunctionBelts, "ERROR : DIGITAL BELTS SEQUENCES NOT FOUND!"},
        {true, "338", kSequenceBelts, "ERROR : DIGITAL BELTS FUNCTIONS NOT FOUND!"},
        {true, "338", kFunctionBelts | kSequenceBelts, "TEST OK"},
    };
    // Each case gets a fresh console. Y answers the question where it comes, and Space leaves the
    // result; the pass flag is set only when the result was TEST OK.
    for (const Case& c : cases) {
        Quandrix q;
        if (c.card) {
            start_with(q, {{0, card_with(c.options, c.version)}});
        } else {
            // No card at all: the linkcard check fails before any question.
            start_with(q, {});
        }
        q.type("C");
        q.type("Y");
        EXPECT_EQ(q.result_text(), c.result) << int{c.options} << " " << c.version;
        q.type(" ");
        EXPECT_EQ(hwtest::test_pass_flags[hwtest::kTestConfiguration] != 0, std::string(c.result) == "TEST OK")
            << int{c.options} << " " << c.version;
    }
}

TEST(ConfigurationTest, AnswersToTheQuestion) {
    struct Case {
        std::string keys;
        std::string result;
    };
    // In the first case, letters other than y or n, digits, space and CR leave the question open
    // until the y. n fails the test with missing linkcards, and Esc ends it as not completed.
    const std::vector<Case> cases = {
        {"a1 \ry", "TEST OK"},
        {"n", "ERROR : MISSING LINKCARDS!"},
        {"\x1b", "ERROR : CONFIGURATION-TEST NOT COMPLETED!"},
    };
    for (const Case& c : cases) {
        Quandrix q;
        start_with(q, {{0, card_with(0)}});
        q.type("C");
        q.machine().text.push_extended_key(0x59);  // shift F6: 0, then the code of 'Y'
        // The shifted F6 must not count as the 'Y' whose code it shares, so the question is still
        // open after it.
        q.rig.run_ms(50);
        EXPECT_EQ(q.result_text(), "") << "still asking";
        q.type(c.keys);
        EXPECT_EQ(q.result_text(), c.result);
        // The question box is painted over with the panel.
        EXPECT_EQ(platform::count_pixels(kLightGreen, {170, 340, 470, 360}), 0) << c.result;
        q.type(" ");
        EXPECT_EQ(hwtest::test_pass_flags[hwtest::kTestConfiguration] != 0, c.result == "TEST OK");
    }
}

// --- the automatic procedure --------------------------------------------------------------

TEST(AutomaticTest, AFailingConfigurationEndsTheRunThere) {
    // Every item of the log passes, but with no card the configuration fails. The run stops there,
    // and only item 0's flag reads 0; the others keep the marks loaded from the log.
    Quandrix q;
    q.write_layout();
    std::string log;
    for (const char* name : {"CONFIGURATION", "LEDS", "KEYS", "ANALOGUE FADERS", "DIGITAL FADERS", "DISPLAYS",
                             "TRACKERBALL", "SMPTE", "CDROM", "RAM", "HARDDISK", "DISKDRIVE"}) {
        log += std::string(name) + " : TEST OK\r\n";
    }
    q.dir.write_text("quandrix.log", log);
    q.start();  // no card at all
    q.type("a");
    EXPECT_EQ(q.result_text(), "ERROR : LINKCARDS NOT FOUND!");
    q.type(" ");
    for (int item = 0; item < hwtest::kTestItems; ++item) {
        EXPECT_EQ(hwtest::test_pass_flags[static_cast<size_t>(item)], item == 0 ? 0 : 1) << "item " << item;
    }
    // Q saves the log. Only its first line changes, to the configuration's failure, and the lines
    // of the other items are written back as they were read.
    q.type("Q");
    const std::string saved = q.dir.read_text("quandrix.log");
    EXPECT_EQ(saved.substr(0, saved.find("\r\n")), "CONFIGURATION : NOT TESTED OR ERROR");
    EXPECT_EQ(saved.substr(saved.find("\r\n") + 2), log.substr(log.find("\r\n") + 2));
}

// After the configuration test passes, the steps that do not apply to the
// console are skipped and keep their marks; the first step that applies runs
// (and clears its own mark as it starts); the run goes no further while it
// has not passed.
TEST(AutomaticTest, StepsFollowTheConsoleKind) {
    using namespace quandrix_rig;
    // first_step is the one item whose flag should read 0 after the configuration passes, because
    // it has started and cleared its own mark.
    struct Case {
        uint8_t options;
        bool smpte_card;
        int first_step;  // the item that runs after C
    };
    // A console with keys, faders and displays starts at the LEDs. Belts alone start at the
    // digital faders. No options starts at SMPTE with the SMPTE card, and at RAM without it.
    const std::vector<Case> cases = {
        {kAllOptions, false, hwtest::kTestLeds},
        {kHardwareKeys | kAnalogueFaders | kDisplays, false, hwtest::kTestLeds},
        {kFunctionBelts | kSequenceBelts, false, hwtest::kTestDigitalFaders},
        {0, true, hwtest::kTestSmpte},
        {0, false, hwtest::kTestRam},
    };
    for (const Case& c : cases) {
        Quandrix q;
        q.write_layout();
        // The log marks the configuration as failed and every other item as passed. This way a
        // skipped step keeps its 1, and only the step that starts shows a 0.
        std::string log = "CONFIGURATION : NOT TESTED OR ERROR\r\n";
        for (int item = 1; item < hwtest::kTestItems; ++item) log += "X : TEST OK\r\n";
        q.dir.write_text("quandrix.log", log);
        q.cards().fit(0, card_with(c.options));
        if (c.smpte_card) q.machine().sync.fit();
        q.machine().cdrom.installed = false;  // no CD-ROM drive: its test would wait for Esc
        q.start();
        // The card selector is nonzero exactly when the SMPTE/MIDI card is fitted, which the SMPTE
        // case relies on.
        EXPECT_EQ(hwtest::smpte_card_selector != 0, c.smpte_card);

        q.type("A");
        q.type("Y");
        // Nothing after this point means anything unless the configuration passed, so a failure
        // stops the case here.
        ASSERT_EQ(q.result_text(), "TEST OK") << int{c.options};
        q.type(" ");
        EXPECT_EQ(hwtest::test_pass_flags[hwtest::kTestConfiguration], 1);
        for (int item = 1; item < hwtest::kTestItems; ++item) {
            EXPECT_EQ(hwtest::test_pass_flags[static_cast<size_t>(item)], item == c.first_step ? 0 : 1)
                << "item " << item << ", options " << int{c.options};
        }
    }
}

// The automatic procedure on a console with no panel, the SMPTE/MIDI card
// fed by an outside generator at 25 frames and a CD in the drive, as the demo
// machine has them: after the configuration the SMPTE test runs, Space
// switches it to SMPTE-IN, and the CD-ROM test follows.
TEST(AutomaticTest, TheSmpteStepSwitchesToInputOnSpaceAndTheCdromStepFollows) {
    Quandrix q;
    q.write_layout();
    q.cards().fit(0, card_with(0));
    q.machine().sync.fit();
    q.machine().sync.smpte_in = platform::SmpteInput{true, 1, 0};
    platform::Machine& m = q.machine();
    // Two 60-second audio tracks. The drive's handler serves the program's CD requests from the
    // simulated drive.
    platform::insert_cd(m.cd_drive, platform::audio_disc(std::vector<uint32_t>{60, 60}));
    m.cdrom.handler = &platform::cd_drive_request;
    m.cdrom.handler_context = &m.cd_drive;
    q.start();

    q.type("A");
    q.type("Y");
    ASSERT_EQ(q.result_text(), "TEST OK");
    // The SMPTE test opens on output at 24 frames. Space switches it to input, where it shows the
    // outside generator's 25.
    q.type(" ", 500);
    EXPECT_EQ(text_at(q.machine(), 195, 107), "CHECKING SMPTE");
    EXPECT_EQ(text_at(q.machine(), 320, 107), "[SMPTE-OUT - 24]");
    q.rig.run_ms(2000);
    q.rig.type(" ");
    q.rig.run_ms(300);
    EXPECT_EQ(text_at(q.machine(), 320, 107), "[SMPTE-IN - 25]");
    q.rig.run_ms(2000);
    // Esc ends the SMPTE test, which passes once it has run, and Space moves the procedure on to
    // the CD-ROM test.
    q.type("\x1b", 300);
    EXPECT_EQ(q.result_text(), "TEST OK");
    q.type(" ", 500);
    EXPECT_EQ(hwtest::test_pass_flags[hwtest::kTestSmpte], 1);

    EXPECT_EQ(text_at(q.machine(), 270, 107), "CHECKING CDROM");
    q.rig.run_ms(3000);
    q.type("\x1b", 300);
    EXPECT_EQ(q.result_text(), "TEST OK");
    q.type(" ", 300);
    EXPECT_EQ(hwtest::test_pass_flags[hwtest::kTestCdrom], 1);
}

}  // namespace
