// The rig reports INFO1.TXT and INFO2.TXT: DIP values and texts, the type
// report and the output report of small rigs written by the INFO window of
// the LINK menu, long information texts, unreadable libraries, soft-patched
// fixtures, and a rig without types.
#include "setup/setup_reports.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rig_builder.h"
#include "runtime/card_discovery.h"
#include "setup/address_state.h"
#include "setup/fixture_type.h"
#include "setup/patch_conflicts.h"
#include "setup/soft_patch.h"
#include "setup_screen_rig.h"

namespace setup_test {
namespace {

using setup::setup_edit_copy;

const std::string kDashes(70, '-');
const std::string kStars(70, '*');
const std::string kTypeTitle = "STAGE SETTINGS /TYPE                         ZELK Showlight Controller";
const std::string kOutputTitle = "STAGE SETTINGS /OUTPUTLINE                   ZELK Showlight Controller";

// dip_value reads as (address − 1) × step / channels + base in integer division, kept to 16 bits.
// For example, 512 with step 32767 gives 511 × 32767, which does not fit and wraps as the int16_t
// cast shows. dip_text lists the switches whose bits are set, with switch 1 as the lowest bit, and
// only up to the given switch count; a value with no switch on reads "All off " with a trailing
// space.
TEST(DipSwitches, ValueAndTextFollowTheTypesStepBaseAndSwitchCount) {
    struct Case {
        int address, step, channels, base;
        int value;
    };
    const Case values[] = {
        {37, 12, 12, 1, 37},  // (36 x 12) / 12 + 1
        {1, 12, 12, 1, 1},
        {13, 1, 12, 0, 1},    // (12 x 1) / 12
        {12, 1, 12, 0, 0},    // truncated
        {5, 16, 0, 7, 7},     // a type of 0 channels divides by nothing
        {512, 32767, 1, 0, static_cast<int16_t>(511 * 32767)},  // kept in 16 bits
    };
    // The address is streamed into the failure message so a failing row can be told apart.
    for (const Case& c : values) EXPECT_EQ(setup::dip_value(c.address, c.step, c.channels, c.base), c.value) << c.address;

    struct Text {
        int value, switches;
        const char* text;
    };
    // 37 is binary 100101, so with 9 switches it reads 1,3,6. With 5 switches it reads 1,3,
    // because bit 6 is past the count. With 0 switches it reads all off. 0xFFF with 12 switches is
    // expected to list only 1 to 10.
    const Text texts[] = {
        {37, 9, "1,3,6 on"}, {3, 10, "1,2 on"}, {4, 10, "3 on"},     {0, 9, "All off "},
        {37, 0, "All off "}, {37, 5, "1,3 on"}, {0xFFF, 12, "1,2,3,4,5,6,7,8,9,10 on"},
    };
    for (const Text& t : texts) EXPECT_EQ(setup::dip_text(t.value, t.switches), t.text) << t.value << "/" << t.switches;
}

// A library file with what the reports read of it.
std::vector<uint8_t> type_file(int channels, int dip_switches, int dip_base, int dip_step, const std::string& info) {
    // Every byte the reports don't look at stays zero, including the ones after the copied info
    // text. Each count is stored as one byte, so a value above 255 would wrap.
    std::vector<uint8_t> bytes(setup::kFixtureTypeDefBytes, 0);
    bytes[setup::kTypeChannelCount] = static_cast<uint8_t>(channels);
    bytes[setup::kTypeDipCount] = static_cast<uint8_t>(dip_switches);
    bytes[setup::kTypeDipBase] = static_cast<uint8_t>(dip_base);
    bytes[setup::kTypeAddressStep] = static_cast<uint8_t>(dip_step);
    std::copy(info.begin(), info.end(), bytes.begin() + setup::kTypeInfoText);
    return bytes;
}

// Every line, the last one too, ends in CR LF, so a whole report file can be compared as one
// string.
std::string crlf(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    return text;
}

class Reports : public SetupScreen {
protected:
    // Two types: a 12-channel DMX dimmer (9 switches, base 1, step 12) and a
    // 20-channel MARTIN scanner (10 switches), one fixture each.
    void use_two_type_rig() {
        // The dimmer type has an info text and the scanner's has none, so only the dimmer's block
        // gets a text line under its name.
        dir_.write_file("lib/set/DIM12.SET", type_file(12, 9, 1, 12, "TWELVE CHANNEL DIMMER"));
        dir_.write_file("lib/set/MSCAN20.SET", type_file(20, 10, 0, 0, ""));
        setup_edit_copy = make_rig({{"DIMMER12", 12, {}, "DIM12"}, {"MSCAN20", 20, {}, "MSCAN20"}},
                                   {{1, 1, 1, 0, 37, 1}, {2, 2, 5, 0, 33, 1}});
        set_protocol(1, setup::kProtocolDmxOut);
        set_protocol(2, setup::kProtocolMartin);
    }
    static void set_protocol(int f, const char* protocol) {
        setup_edit_copy.set_text(setup::SetupData::fixture_field(f, setup::kFixtureProtocol), setup::kProtocolNameBytes, protocol);
    }
    // LINK > INFO writes both reports; RMB leaves.
    void open_info() {
        // Cleared first, so a count left by an earlier step can't carry into these reports.
        setup::patch_conflict_count = 0;
        click(120, 445);
        click(120, 378);
        // Gives the INFO window time to draw and to write both files before the title is checked.
        rig_.run_ms(20);
        ASSERT_TRUE(drawn("STAGE OUTPUT INFORMATION"));
        click(600, 300, kRight);
    }
    // n == 1 reads the type report; any other n reads the output report.
    std::string info(int n) const { return dir_.read_text(n == 1 ? "lib/INFO1.TXT" : "lib/INFO2.TXT"); }
};

TEST_F(Reports, TheTypeReportListsEachTypeWithItsFixturesAndDipSwitches) {
    open();
    use_two_type_rig();
    open_info();
    // Address 37 on the 12-channel, step 12, base 1 type gives DIP value 36 × 12 / 12 + 1 = 37,
    // which is switches 1, 3 and 6. Type names and info texts are padded to 21 columns.
    EXPECT_EQ(info(1), crlf({
                           kTypeTitle,
                           kDashes,
                           "DIMMER12             ",
                           "TWELVE CHANNEL DIMMER",
                           kDashes,
                           "  FIXT.PAGE:  1.1 DMX OUT  1  ADDR: 37   DIPSW: 1,3,6 on",
                           kDashes,
                           "MSCAN20              ",
                           kDashes,
                           "  FIXT.PAGE:  5.2 MARTIN   1  ADDR: 3    DIPSW: 1,2 on",
                           "                                ADDR: 4    DIPSW: 3 on",
                       }));
    // Both titles are exactly as wide as the 70-character rule lines.
    EXPECT_EQ(kTypeTitle.size(), 70u);
    EXPECT_EQ(kOutputTitle.size(), 70u);
}

// The reports take a type's channel count from its library file, not from
// the setup: the file says 6 where the setup says 12 (the DIP value of
// address 37 is 36 * 12 / 6 + 1 = 73) and 3 where the setup says 2 (a
// multipatched fixture's function 3 is listed).
TEST_F(Reports, TheChannelCountIsTheLibraryFilesOwn) {
    open();
    dir_.write_file("lib/set/DIM12.SET", type_file(6, 9, 1, 12, ""));
    dir_.write_file("lib/set/SPLIT.SET", type_file(3, 9, 1, 12, ""));
    setup_edit_copy = make_rig({{"DIMMER12", 12, {}, "DIM12"}, {"SPLIT", 2, {}, "SPLIT"}},
                               {{1, 1, 1, 0, 37, 1}, {2, 2, 2, 0, 0, 1}});
    set_protocol(1, setup::kProtocolDmxOut);
    // The entries are given with function 3 first. The report lists them by function number, so
    // function 1 (address 30) comes before function 3 (address 40).
    setup::soft_patch_list = {{2, 3, 1, 40}, {2, 1, 1, 30}};
    open_info();
    const std::string report = info(1);
    // The switch text comes from dip_text(73, 9), so this line checks the DIP value the report
    // used, not a text written out by hand.
    EXPECT_NE(report.find("  FIXT.PAGE:  1.1 DMX OUT  1  ADDR: 37   DIPSW: " + setup::dip_text(73, 9) + "\r\n"),
              std::string::npos)
        << report;
    EXPECT_NE(report.find("    FUNCTION :  1 DMX OUT 1  ADDR: 30 \r\n    FUNCTION :  3 DMX OUT 1  ADDR: 40 \r\n"),
              std::string::npos)
        << report;
}

TEST_F(Reports, TheOutputReportListsInstalledCardsAndTheirOutputLines) {
    open();
    use_two_type_rig();
    // Index 0 is unused; outputs 1 to 4 of card 1 get these names.
    setup::address_state.protocol_names[1] = {"", "DMX OUT ", "MARTIN  ", "NONE    ", "NONE    "};
    // 14 used channels leave 512 − 14 = 498 free, the number on the card header line.
    setup::address_state.used_channels[1] = 14;
    open_info();
    std::vector<std::string> expected = {
        kOutputTitle,
        kStars,
        "ZELKCARD: 1  USED CHANNELS: 14  FREE CHANNELS: 498",
        kStars,
        kDashes,
        "OUTPUT DMX OUT  1",
        kDashes,
        "  DIMMER12             ",
        "  TWELVE CHANNEL DIMMER",
        "       FIXT.PAGE:  1.1  ADDR: 37   DIPSW: 1,3,6 on",
        kDashes,
        "OUTPUT MARTIN   1",
        kDashes,
        "  MSCAN20              ",
        "       FIXT.PAGE:  5.2  ADDR: 3    DIPSW: 1,2 on",
        "                        ADDR: 4    DIPSW: 3 on",
        kDashes,
        "OUTPUT NONE     1",
        kDashes,
        "     NO FIXTURES",
        kDashes,
        "OUTPUT NONE     1",
        kDashes,
        "     NO FIXTURES",
    };
    // The card count is global state, so the blocks of cards 2 and up are built from the same
    // arrays the report reads.
    ASSERT_GE(runtime::interface_card_count, 1);
    for (int c = 2; c <= runtime::interface_card_count; ++c) {
        // No fixture on the other cards: each output says so.
        const int used = setup::address_state.used_channels[static_cast<size_t>(c)];
        expected.push_back(kStars);
        expected.push_back("ZELKCARD: " + std::to_string(c) + "  USED CHANNELS: " + std::to_string(used) +
                           "  FREE CHANNELS: " + std::to_string(512 - used));
        expected.push_back(kStars);
        for (int p = 1; p <= 4; ++p) {
            expected.push_back(kDashes);
            // An output line is the output's protocol name followed by its card number.
            expected.push_back("OUTPUT " + setup::address_state.protocol_names[static_cast<size_t>(c)][static_cast<size_t>(p)] + " " +
                               std::to_string(c));
            expected.push_back(kDashes);
            expected.push_back("     NO FIXTURES");
        }
    }
    EXPECT_EQ(info(2), crlf(expected));
}

TEST_F(Reports, SoftAndMultipatchedFixturesListTheirEntries) {
    open();
    // The library file gives this type 2 channels, not the setup's count.
    dir_.write_file("lib/set/DIM12.SET", type_file(2, 9, 1, 12, ""));
    // The first fixture sits at the soft-patch address. The second has address 0 but soft-patch
    // entries, and both are listed as SOFTPATCHED.
    setup_edit_copy = make_rig({{"SPLIT", 2, {}, "DIM12"}}, {{1, 1, 3, 0, setup::kSoftPatchAddress, 1}, {1, 1, 4, 0, 0, 1}});
    // Fixture 2's entries are given as function 2, then function 1 on card 2, then function 1 on
    // card 1. The report lists function 1 first and keeps the card 2 entry ahead of the card 1
    // one, in list order.
    setup::soft_patch_list = {{1, 101, 1, 11}, {1, 50, 1, 10}, {2, 2, 1, 21}, {2, 1, 2, 30}, {2, 1, 1, 20}};
    setup::address_state.protocol_names[1] = {"", "DMX OUT ", "NONE    ", "NONE    ", "NONE    "};
    open_info();
    EXPECT_EQ(info(1), crlf({
                           kTypeTitle,
                           kDashes,
                           "SPLIT                ",
                           kDashes,
                           "  FIXT.PAGE:  3.1 SOFTPATCHED",
                           "    FUNCTION : DIMMER    DMX OUT 1  ADDR: 10 ",
                           "    FUNCTION : 2 -> 1    DMX OUT 1  ADDR: 11 ",
                           "  FIXT.PAGE:  4.1 SOFTPATCHED",
                           "    FUNCTION :  1 DMX OUT 2  ADDR: 30 ",
                           "    FUNCTION :  1 DMX OUT 1  ADDR: 20 ",
                           "    FUNCTION :  2 DMX OUT 1  ADDR: 21 ",
                       }));
    // Under output 1 of card 1: the block of one channel (101) is left out,
    // and the multipatch lists card 1's entries only, by function.
    const std::string outputs = info(2);
    // In the output report the multipatched fixture's function lines are indented two columns more
    // than in the type report, and the entry on card 2 (address 30) is not under card 1.
    EXPECT_NE(outputs.find("OUTPUT DMX OUT  1\r\n" + kDashes + "\r\n"
                           "  SPLIT                \r\n"
                           "    FIXT.PAGE:  3.1 SOFTPATCHED\r\n"
                           "    FUNCTION : DIMMER    DMX OUT 1  ADDR: 10 \r\n"
                           "    FIXT.PAGE:  4.1 SOFTPATCHED\r\n"
                           "      FUNCTION :  1 DMX OUT 1  ADDR: 20 \r\n"
                           "      FUNCTION :  2 DMX OUT 1  ADDR: 21 \r\n" +
                           kDashes + "\r\nOUTPUT NONE     1\r\n"),
              std::string::npos)
        << outputs;
}

TEST_F(Reports, LongTextsAreCutAndAnUnreadableLibraryShowsNoOtherTypesData) {
    open();
    const std::string long_info(159, 'X');
    dir_.write_file("lib/set/LONG.SET", type_file(12, 9, 1, 12, long_info));
    // Both fixtures use types whose library file NOFILE is never written, and the LONG type sits
    // between them. If a failed read reused LONG's data, address 37 would show switches 1,3,6
    // instead of all off.
    setup_edit_copy = make_rig({{"MISSING", 12, {}, "NOFILE"}, {"LONG", 12, {}, "LONG"}, {"MISSING2", 12, {}, "NOFILE"}},
                               {{1, 1, 1, 0, 37, 1}, {3, 1, 2, 0, 49, 1}});
    set_protocol(1, setup::kProtocolDmxOut);
    set_protocol(2, setup::kProtocolDmxOut);
    open_info();
    const std::string report = info(1);
    // The 159-character info text is cut to one line of exactly 148 characters.
    EXPECT_NE(report.find("\r\n" + std::string(148, 'X') + "\r\n"), std::string::npos);
    // No run of 149 X's anywhere shows that nothing past the cut is kept on that line.
    EXPECT_EQ(report.find(std::string(149, 'X')), std::string::npos);
    // Neither missing library borrows the LONG type's switches.
    EXPECT_NE(report.find("  FIXT.PAGE:  1.1 DMX OUT  1  ADDR: 37   DIPSW: All off \r\n"), std::string::npos) << report;
    EXPECT_NE(report.find("  FIXT.PAGE:  2.1 DMX OUT  1  ADDR: 49   DIPSW: All off \r\n"), std::string::npos) << report;
}

TEST_F(Reports, ARigWithoutTypesHasATitleAndNoFixturesUnderEveryOutput) {
    open();
    const setup::SetupData empty;
    const std::vector<std::string> types = setup::build_stage_type_report(empty);
    EXPECT_EQ(types, std::vector<std::string>{kTypeTitle});
    const std::vector<std::string> outputs = setup::build_stage_output_report(empty, setup::address_state);
    // One title line, plus three header lines for each card (stars, counts, stars), plus four
    // outputs of four lines each (rule, name, rule, NO FIXTURES) for each card.
    ASSERT_EQ(outputs.size(), 1u + 3u * runtime::interface_card_count + 16u * runtime::interface_card_count);
    EXPECT_EQ(std::count(outputs.begin(), outputs.end(), "     NO FIXTURES"), 4 * runtime::interface_card_count);
    // With one card installed the report is 1 + 3 + 16 = 20 lines.
    runtime::interface_card_count = 1;
    EXPECT_EQ(setup::build_stage_output_report(empty, setup::address_state).size(), 1u + 3u + 16u)
        << "a card that is not installed has no block";
}

}  // namespace
}  // namespace setup_test
