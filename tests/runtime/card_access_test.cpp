// Card memory access, faders, belts, DMX input levels and the console
// displays, driven through a simulated console card.
#include "runtime/card_access.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>
#include <string>

#include "memories/master_faders.h"
#include "memories/memory_index.h"
#include "platform/machine.h"
#include "playback/playback_faders.h"
#include "playback/playback_wing.h"
#include "runtime/card_discovery.h"
#include "runtime/config_records.h"
#include "setup/dmx_inputs.h"
#include "rig/rig.h"

namespace {

using runtime::console_config;

// Every CardBus helper of the fixture addresses this slot, which SetUp ties to configuration slot
// 1 and makes the console card.
constexpr int kSlot = 0;  // the console card at C800h
// A display line with nothing written on it: twenty spaces, the width of every line that lcd()
// returns.
const std::string kBlank(20, ' ');

// Each test gets its own simulated machine with one console card, found and mapped as at start-up.
// console_config and the runtime tables are globals, so the looped case below clears the one
// record it depends on before each step.
class CardAccess : public ::testing::Test {
protected:
    void SetUp() override {
        // The machine is installed before anything reaches the card bus, so every runtime call
        // below works on this fixture's card.
        platform::install_machine(machine_.get());
        cards().fit(kSlot);
        // Configuration slot 1 gets segment C800h (the word at 0x008), and the console card is
        // named as slot 1 (the word at 0x010); without both, discovery leaves
        // console_card_selector at 0.
        console_config.set_u16(0x008, 0xC800);
        console_config.set_u16(0x010, 1);
        // DMX card 1 takes choice 1, the first half of the card at C800h.
        console_config.set_u8(0x0FC, 1);
        // The jitter filter's threshold: a reversal must exceed 3 steps before a reading is
        // followed, which the fader cases below count against.
        runtime::analogue_threshold = 3;
        // Discovery comes first because it finds the selectors through which read_card_memory_map
        // reads the card's offsets.
        runtime::discover_cards();
        runtime::read_card_memory_map();
        // A zero selector would make every access read 0 and write nothing, so the cases below
        // could not tell a refusal from a missing card.
        ASSERT_NE(runtime::console_card_selector, 0);
    }
    // The machine is uninstalled before the fixture, and the KeptMachine with it, is destroyed.
    void TearDown() override { platform::install_machine(nullptr); }

    platform::CardBus& cards() { return machine_->cards; }
    // The text of one line (0..3) of one display, as the card holds it, twenty characters.
    std::string lcd(int display, int line) { return cards().lcd_line(kSlot, display, line); }
    // Byte 20 of a display line: the carriage return after the text.
    uint8_t line_end(int display, int line) {
        return cards().peek_byte(kSlot, 0x3600 + 85 * static_cast<uint32_t>(display) + 21 * static_cast<uint32_t>(line) + 20);
    }

    // Turns calibration on (byte 0x0D6) and stores the maximum reading of master 1..4 as a word
    // from 0x0D7, two bytes to a master; a reading is then scaled so that this maximum gives 255.
    static void calibrate_master(int master, uint16_t maximum) {
        console_config.set_u8(0x0D6, 1);
        console_config.set_u16(0x0D7 + 2 * static_cast<size_t>(master - 1), maximum);
    }
    // The same for playbacks, words from 0x0DF; only playbacks 1..10 are scaled, as the playback
    // case shows.
    static void calibrate_playback(int playback, uint16_t maximum) {
        console_config.set_u8(0x0D6, 1);
        console_config.set_u16(0x0DF + 2 * static_cast<size_t>(playback - 1), maximum);
    }

    // Puts a raw byte on the card and returns what read_master_fader makes of it after scaling and
    // the jitter filter. The filter keeps its state in memories::master_records, so successive
    // calls on one master depend on each other.
    uint8_t master_after(int master, uint8_t raw) {
        cards().set_master_fader(kSlot, master, raw);
        return runtime::read_master_fader(static_cast<int16_t>(master));
    }

private:
    rig::KeptMachine machine_ = rig::make_kept_machine();
};

// --- byte, word and double-word access --------------------------------------------------

TEST_F(CardAccess, ValuesAreLittleEndianThroughTheSelector) {
    // A dword read from 0x2412 takes the upper two bytes, 0xA1B2, so the word and dword paths
    // agree on byte order.
    const uint16_t selector = runtime::console_card_selector;
    runtime::poke_card_word(selector, 0x2400, 0x1234);
    EXPECT_EQ(cards().peek_byte(kSlot, 0x2400), 0x34);
    EXPECT_EQ(cards().peek_byte(kSlot, 0x2401), 0x12);
    runtime::poke_card_dword(selector, 0x2410, 0xA1B2C3D4);
    EXPECT_EQ(cards().peek_byte(kSlot, 0x2410), 0xD4);
    EXPECT_EQ(cards().peek_byte(kSlot, 0x2413), 0xA1);
    EXPECT_EQ(runtime::peek_card_dword(selector, 0x2410), 0xA1B2C3D4u);
    EXPECT_EQ(runtime::peek_card_word(selector, 0x2412), 0xA1B2);
    runtime::poke_card_byte(selector, 0x2420, 7);
    EXPECT_EQ(runtime::peek_card_byte(selector, 0x2420), 7);
}

TEST_F(CardAccess, SelectorZeroReadsZeroAndWritesNothing) {
    // Selector 0 stands for no card: reads give 0 and writes are dropped, so the card's bytes at
    // 0x2400 stay 0 after all three pokes.
    EXPECT_EQ(runtime::peek_card_byte(0, 6), 0);
    EXPECT_EQ(runtime::peek_card_word(0, 6), 0);
    EXPECT_EQ(runtime::peek_card_dword(0, 6), 0u);
    runtime::poke_card_byte(0, 0x2400, 1);
    runtime::poke_card_word(0, 0x2400, 0x0101);
    runtime::poke_card_dword(0, 0x2400, 0x01010101);
    EXPECT_EQ(cards().peek_dword(kSlot, 0x2400), 0u);
}

TEST_F(CardAccess, SignatureMarksACard) {
    // The check reads a signature text in the card's memory; selector 0 never passes, and changing
    // one character makes a real card fail too.
    EXPECT_TRUE(runtime::check_card_signature(runtime::console_card_selector));
    EXPECT_FALSE(runtime::check_card_signature(0));
    cards().poke_byte(kSlot, 13, 'T');  // "ZELKCART"
    EXPECT_FALSE(runtime::check_card_signature(runtime::console_card_selector));
}

TEST_F(CardAccess, ConsoleFlagIsBit5AndLeavesTheOtherBits) {
    // 0x81 has bit 5 clear, and setting it gives 0xA1 (0x81 | 0x20). A second set changes nothing,
    // and clearing gives 0x81 back, so no other bit of the byte at 0x4DF is touched.
    cards().poke_byte(kSlot, 0x4DF, 0x81);
    runtime::set_console_flag();
    EXPECT_EQ(cards().peek_byte(kSlot, 0x4DF), 0xA1);
    runtime::set_console_flag();
    EXPECT_EQ(cards().peek_byte(kSlot, 0x4DF), 0xA1);
    runtime::clear_console_flag();
    EXPECT_EQ(cards().peek_byte(kSlot, 0x4DF), 0x81);
}

// --- analogue faders ---------------------------------------------------------------------

TEST_F(CardAccess, CalibratedFaderScalesToItsMaximum) {
    struct Case {
        uint8_t calibration_on;
        uint16_t maximum;
        uint8_t raw;
        uint8_t level;
    };
    // Worked values with a maximum of 200: raw 100 gives 100·255/200 = 127.5, cut to 127; raw 50
    // gives 63.75, cut to 63; raw 230 is above the maximum and gives 255 rather than 293.
    const std::array<Case, 7> cases = {{
        {1, 200, 200, 255},
        {1, 200, 230, 255},
        {1, 200, 100, 127},
        {1, 200, 50, 63},
        {1, 255, 100, 100},  // 255: not calibrated
        {0, 200, 100, 100},  // calibration off
        {1, 0, 10, 255},     // a zero maximum never divides
    }};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int{c.calibration_on} << " " << c.maximum << " " << int{c.raw});
        // The record is cleared so that each case starts the jitter filter from 0; otherwise a
        // level left by the case before would hold back a reading within 3 of it.
        memories::master_records[2] = {};
        // calibrate_master turns calibration on, so the case's own switch has to be written after
        // it to take effect.
        calibrate_master(2, c.maximum);
        console_config.set_u8(0x0D6, c.calibration_on);
        EXPECT_EQ(master_after(2, c.raw), c.level);
        // The record's raw field keeps the scaled reading, not the card byte.
        EXPECT_EQ(memories::master_records[2].raw, c.level);
    }
}

TEST_F(CardAccess, PlaybacksOneToTenAreCalibratedTheOthersNot) {
    // Playback 10 at 100 of a maximum of 200 gives 127, like a master; playbacks 11 and 42 return
    // the card byte as it stands even with calibration on.
    calibrate_playback(10, 200);
    cards().set_playback_fader(kSlot, 10, 100);
    EXPECT_EQ(runtime::read_playback_fader(10), 127);
    EXPECT_EQ(playback::playback_fader_states[10].raw, 127);

    cards().set_playback_fader(kSlot, 11, 100);
    EXPECT_EQ(runtime::read_playback_fader(11), 100);
    cards().set_playback_fader(kSlot, 42, 60);
    EXPECT_EQ(runtime::read_playback_fader(42), 60);
    // The state of playback 42 records its level and that it last moved up, from 0 to 60.
    EXPECT_EQ(playback::playback_fader_states[42].value, 60);
    EXPECT_EQ(playback::playback_fader_states[42].direction, 1);
}

TEST_F(CardAccess, ReadingAbove251IsFull) {
    // Card bytes 252..255 are taken as full, both as the level and in the record's raw field.
    EXPECT_EQ(master_after(1, 252), 255);
    EXPECT_EQ(memories::master_records[1].raw, 255);
    EXPECT_EQ(master_after(1, 251), 251);  // a fall of 4 passes the threshold of 3
}

TEST_F(CardAccess, ReversalMustExceedTheThreshold) {
    // Traced with threshold 3: 50 and 100 are followed, moving up (direction 1). 99, 98 and 97
    // reverse by 1..3 and are held at 100, though raw follows the card. 96 reverses by 4 and is
    // taken, and the direction turns to 0. Later steps down follow at once, 96 after 94 reverses
    // by only 2 and is held, and 98 reverses by 4 and is taken.
    EXPECT_EQ(master_after(1, 50), 50);
    EXPECT_EQ(master_after(1, 100), 100);
    EXPECT_EQ(memories::master_records[1].direction, 1);
    EXPECT_EQ(master_after(1, 99), 100);
    EXPECT_EQ(master_after(1, 98), 100);
    EXPECT_EQ(master_after(1, 97), 100);
    EXPECT_EQ(memories::master_records[1].raw, 97);
    EXPECT_EQ(master_after(1, 96), 96);
    EXPECT_EQ(memories::master_records[1].direction, 0);
    EXPECT_EQ(master_after(1, 95), 95);  // moving on down follows every step
    EXPECT_EQ(master_after(1, 94), 94);
    EXPECT_EQ(master_after(1, 96), 94);  // back up by 2: jitter
    EXPECT_EQ(master_after(1, 98), 98);
    EXPECT_EQ(master_after(1, 99), 99);
}

TEST_F(CardAccess, FirstSmallReadingIsHeldAsJitter) {
    // A fresh record starts at 0: a first reading of 3 is within the threshold and is held at 0,
    // while 4 exceeds it.
    EXPECT_EQ(master_after(3, 3), 0);
    EXPECT_EQ(master_after(3, 4), 4);
}

TEST_F(CardAccess, EachFaderReadsItsOwnByte) {
    // Distinct values on every fader show that no two numbers read the same byte; each value is
    // more than 3 above the starting level of 0, so the jitter filter passes it.
    for (int master = 1; master <= 4; ++master) cards().set_master_fader(kSlot, master, static_cast<uint8_t>(10 * master));
    for (int p = 1; p <= 42; ++p) cards().set_playback_fader(kSlot, p, static_cast<uint8_t>(100 + p));
    for (int master = 1; master <= 4; ++master) {
        EXPECT_EQ(runtime::read_master_fader(static_cast<int16_t>(master)), 10 * master);
    }
    for (int p = 1; p <= 42; ++p) EXPECT_EQ(runtime::read_playback_fader(static_cast<int16_t>(p)), 100 + p);
}

TEST_F(CardAccess, FaderNumbersOutOfRangeAreRefused) {
    cards().set_playback_fader(kSlot, 1, 200);
    // Out-of-range numbers return 0 before any record is touched, so entry 0 of the master and
    // playback records stays 0.
    EXPECT_EQ(runtime::read_master_fader(0), 0);
    EXPECT_EQ(runtime::read_master_fader(5), 0);  // would read playback 1's byte
    EXPECT_EQ(runtime::read_playback_fader(0), 0);
    EXPECT_EQ(runtime::read_playback_fader(43), 0);
    EXPECT_EQ(memories::master_records[0].value, 0);
    EXPECT_EQ(playback::playback_fader_states[0].value, 0);
}

// --- DMX input levels -----------------------------------------------------------------------

TEST_F(CardAccess, DmxInputBlocksCarryPlaybacksAndMasters) {
    // Block 1 starts at input channel 100: playbacks 1..10 on channels 100..109 and masters 1..4
    // on 110..113, filled here with 1..14. Wing levels 1..32 come from block 2, channels 200..231.
    setup::dmx_in1_start = 100;
    setup::dmx_in2_start = 200;
    for (int i = 0; i < 14; ++i) cards().set_dmx_input(kSlot, 1, 100 + i, static_cast<uint8_t>(1 + i));
    cards().set_dmx_input(kSlot, 1, 200, 51);
    cards().set_dmx_input(kSlot, 1, 231, 82);
    EXPECT_EQ(runtime::read_dmx_in_playback_level(1), 1);   // channel s
    EXPECT_EQ(runtime::read_dmx_in_playback_level(10), 10);  // s + 9
    EXPECT_EQ(runtime::read_dmx_in_master_level(1), 11);     // s + 10
    EXPECT_EQ(runtime::read_dmx_in_master_level(4), 14);     // s + 13
    EXPECT_EQ(runtime::read_dmx_in_wing_level(1), 51);
    EXPECT_EQ(runtime::read_dmx_in_wing_level(32), 82);
}

TEST_F(CardAccess, DmxInputOutOfRangeReadsZero) {
    // With block 2 at 496, wing level n reads channel 495 + n. Level 17 reads channel 512, the
    // last input channel; level 18 would need 513 and reads 0 rather than the byte after the
    // buffer.
    setup::dmx_in1_start = 1;
    setup::dmx_in2_start = 496;
    cards().set_dmx_input(kSlot, 1, 512, 77);
    cards().set_dmx_input(kSlot, 2, 1, 88);   // the byte after the input buffer
    cards().set_dmx_input(kSlot, 2, 15, 99);
    EXPECT_EQ(runtime::read_dmx_in_wing_level(17), 77);  // position 511, the last input channel
    EXPECT_EQ(runtime::read_dmx_in_wing_level(18), 0);
    EXPECT_EQ(runtime::read_dmx_in_wing_level(32), 0);   // position 526
    // With block 1 at channel 1, master 4 reads channel 14 (start + 13).
    cards().set_dmx_input(kSlot, 1, 14, 9);
    EXPECT_EQ(runtime::read_dmx_in_master_level(4), 9);
    // Numbers outside masters 1..4, playbacks 1..10 and wing levels 1..32 give 0.
    EXPECT_EQ(runtime::read_dmx_in_master_level(0), 0);
    EXPECT_EQ(runtime::read_dmx_in_master_level(5), 0);
    EXPECT_EQ(runtime::read_dmx_in_playback_level(0), 0);
    EXPECT_EQ(runtime::read_dmx_in_playback_level(11), 0);
    EXPECT_EQ(runtime::read_dmx_in_wing_level(0), 0);
    EXPECT_EQ(runtime::read_dmx_in_wing_level(33), 0);
}

// --- belts ------------------------------------------------------------------------------------

TEST_F(CardAccess, BeltRegistersAreReadAndWritten) {
    // Belt numbers run 1..16 with register 0 or 1; runtime reads and writes reach the same card
    // bytes that the CardBus helpers set and inspect.
    cards().set_function_belt(kSlot, 16, 1, 0x5A);
    cards().set_sequence_belt(kSlot, 12, 0, 0x3C);
    EXPECT_EQ(runtime::read_function_belt(16, 1), 0x5A);
    EXPECT_EQ(runtime::read_sequence_belt(12, 0), 0x3C);
    runtime::write_function_belt(1, 0, 7);
    runtime::write_sequence_belt(2, 1, 9);
    EXPECT_EQ(cards().function_belt(kSlot, 1, 0), 7);
    EXPECT_EQ(cards().sequence_belt(kSlot, 2, 1), 9);
}

TEST_F(CardAccess, BeltNumbersOutOfRangeAreRefused) {
    // Function belt 1 is preset so that a stray write would show. Every call below is refused: the
    // belt bytes keep their values and the out-of-range reads give 0.
    cards().set_function_belt(kSlot, 1, 0, 0x11);
    runtime::write_sequence_belt(17, 0, 0x99);  // would land on function belt 1
    runtime::write_sequence_belt(1, 2, 0x99);   // would land on sequence belt 2
    runtime::write_sequence_belt(0, 0, 0x99);
    runtime::write_function_belt(17, 0, 0x99);
    EXPECT_EQ(cards().function_belt(kSlot, 1, 0), 0x11);
    EXPECT_EQ(cards().sequence_belt(kSlot, 2, 0), 0);
    EXPECT_EQ(runtime::read_sequence_belt(17, 0), 0);
    EXPECT_EQ(runtime::read_function_belt(1, 2), 0);
    EXPECT_EQ(runtime::read_function_belt(0, 0), 0);
}

// --- message display ----------------------------------------------------------------------------

TEST_F(CardAccess, MessageSplitsAtTheLastSpaceOfItsFirstTwentyCharacters) {
    struct Case {
        const char* message;
        const char* line_1;
        const char* line_2;
    };
    const std::array<Case, 5> cases = {{
        {"READY", "READY", ""},
        {"EXACTLY TWENTY CHARS", "EXACTLY TWENTY CHARS", ""},
        {"STORE CUE 5 INTOSLOTS1234", "STORE CUE 5", "INTOSLOTS1234"},  // 25, last space at 12
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZ 123", "", "ABCDEFGHIJKLMNOPQRST"},  // 30, no space in 20
        {"", "", ""},
    }};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        runtime::show_console_message(c.message);
        // Expected texts must be at most 20 characters, or the padding count would wrap round.
        auto padded = [](std::string text) { return text + std::string(20 - text.size(), ' '); };
        EXPECT_EQ(lcd(0, 0), kBlank);
        EXPECT_EQ(lcd(0, 1), padded(c.line_1));
        EXPECT_EQ(lcd(0, 2), padded(c.line_2));
        EXPECT_EQ(lcd(0, 3), kBlank);
        for (int line = 0; line < 4; ++line) EXPECT_EQ(line_end(0, line), 13);
    }
}

TEST_F(CardAccess, LongMessageIsCutAtTheLineEnd) {
    // The first 20 characters break after "FIRST PART THEN A"; the remainder is longer than a line
    // and is cut at 20, so "T OF IT" is never shown and display 1 is not written into.
    runtime::show_console_message("FIRST PART THEN A VERY LONG SECOND PART OF IT");
    EXPECT_EQ(lcd(0, 1), "FIRST PART THEN A   ");
    EXPECT_EQ(lcd(0, 2), "VERY LONG SECOND PAR");
    EXPECT_EQ(line_end(0, 2), 13);
    EXPECT_EQ(lcd(1, 0), kBlank);  // the next display is untouched
}

// --- sequence displays ----------------------------------------------------------------------------

TEST_F(CardAccess, SequenceDisplayTemplates) {
    // The same four-line template is written on displays 1..4, one for each sequence A..D, while
    // display 0 (messages) and display 5 (playback names) stay blank.
    runtime::init_console_displays();
    const std::array<char, 4> letters = {'A', 'B', 'C', 'D'};
    for (int d = 1; d <= 4; ++d) {
        EXPECT_EQ(lcd(d, 0), std::string("SEQ ") + letters[static_cast<size_t>(d - 1)] + " P: **  C: **.*");
        EXPECT_EQ(lcd(d, 1), "**** MEMORYNAME ****");
        EXPECT_EQ(lcd(d, 2), "MEMORY F.TIME W.TIME");
        EXPECT_EQ(lcd(d, 3), "****    ****    ****");
    }
    EXPECT_EQ(lcd(0, 0), kBlank);
    EXPECT_EQ(lcd(5, 0), kBlank);
}

TEST_F(CardAccess, CueNumberFillsThePageCueAndPointFields) {
    runtime::init_console_displays();
    // The arguments are display, page, cue and point. Point 1 leaves the point field blank and
    // point n > 1 shows n - 1 (10 gives .9, 2 gives .1); page and cue take two digits with a
    // leading zero, and a longer page such as 123 shows its first two characters.
    runtime::show_console_cue_number(1, 3, 12, 1);
    EXPECT_EQ(lcd(1, 0), "SEQ A P: 03  C: 12  ");
    runtime::show_console_cue_number(4, 16, 70, 10);
    EXPECT_EQ(lcd(4, 0), "SEQ D P: 16  C: 70.9");
    runtime::show_console_cue_number(2, 123, 5, 2);  // only two characters of each field
    EXPECT_EQ(lcd(2, 0), "SEQ B P: 12  C: 05.1");
    // Displays 0 and 5 are outside the sequence displays 1..4 and are refused.
    runtime::show_console_cue_number(0, 1, 1, 1);
    runtime::show_console_cue_number(5, 1, 1, 1);
    EXPECT_EQ(lcd(0, 0), kBlank);
    EXPECT_EQ(lcd(5, 0), kBlank);
}

TEST_F(CardAccess, NameShowsTheMemoryNumberAndName) {
    runtime::init_console_displays();
    // memory_index is global; entries 12 and 4000 get names, and entry 13 has none.
    std::strcpy(memories::memory_index[12].name.data(), "FRONT WASH");
    std::strcpy(memories::memory_index[4000].name.data(), "TWENTY CHARACTERS OK");

    runtime::show_console_name(1, "12");
    EXPECT_EQ(lcd(1, 1), "FRONT WASH          ");
    EXPECT_EQ(lcd(1, 3), "  12    ****    ****");

    runtime::show_console_name(1, "13");
    EXPECT_EQ(lcd(1, 1), "***    NO NAME   ***");
    EXPECT_EQ(lcd(1, 3), "  13    ****    ****");

    runtime::show_console_name(2, "0");
    EXPECT_EQ(lcd(2, 1), "--------------------");
    EXPECT_EQ(lcd(2, 3), "   0    ****    ****");

    runtime::show_console_name(3, "4000");
    // A name of exactly 20 characters fills the line; 4001 shows the no-name text.
    EXPECT_EQ(lcd(3, 1), "TWENTY CHARACTERS OK");
    runtime::show_console_name(3, "4001");
    EXPECT_EQ(lcd(3, 1), "***    NO NAME   ***");
}

TEST_F(CardAccess, NumberLongerThanItsFieldStaysOnItsLine) {
    runtime::init_console_displays();
    const uint8_t before = line_end(1, 2);
    runtime::show_console_name(1, "123456");
    EXPECT_EQ(lcd(1, 3), "3456    ****    ****");
    EXPECT_EQ(lcd(1, 2), "MEMORY F.TIME W.TIME");
    EXPECT_EQ(line_end(1, 2), before);
}

TEST_F(CardAccess, TimeFieldsAreRightAligned) {
    runtime::init_console_displays();
    // Each field covers eight columns, 4..11 and 12..19, and its text is right-aligned at the
    // field's end, so "2.5" lands in columns 9..11 and the template's stars are blanked. A
    // five-character text starts at column 7, and an empty text blanks the whole second field.
    runtime::show_sequence_display(2, "2.5");
    runtime::show_sequence_display_second_field(2, "0.0");
    EXPECT_EQ(lcd(2, 3), "****     2.5     0.0");
    runtime::show_sequence_display(2, "12.50");  // five characters reach left of the field
    runtime::show_sequence_display_second_field(2, "");
    EXPECT_EQ(lcd(2, 3), "****   12.50        ");
    // Displays 0 and 5 are outside 1..4 and stay untouched.
    runtime::show_sequence_display(0, "9.9");
    runtime::show_sequence_display_second_field(5, "9.9");
    EXPECT_EQ(lcd(0, 3), kBlank);
    EXPECT_EQ(lcd(5, 3), kBlank);
}

// --- playback name displays ------------------------------------------------------------------------

TEST_F(CardAccess, PlaybacksOneAndSeventeenShareTheFirstLineOfDisplay5) {
    // Names come from playback::wing_lcd_texts; playbacks n and n + 16 share one line, so the last
    // one shown is what stays.
    std::strcpy(playback::wing_lcd_texts[1].data(), "11 FRONT");
    std::strcpy(playback::wing_lcd_texts[17].data(), "27 BACK");
    runtime::show_playback_name(1);
    EXPECT_EQ(lcd(5, 0), "11 FRONT            ");
    runtime::show_playback_name(17);
    EXPECT_EQ(lcd(5, 0), "27 BACK             ");
    EXPECT_EQ(line_end(5, 0), 13);
}

TEST_F(CardAccess, PlaybackNamePlaces) {
    struct Case {
        int16_t playback;
        int display;
        int line;
    };
    const std::array<Case, 5> cases = {{{4, 5, 3}, {5, 6, 0}, {16, 8, 3}, {20, 5, 3}, {32, 8, 3}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.playback);
        const std::string text = "LINE " + std::to_string(c.playback);
        std::strcpy(playback::wing_lcd_texts[static_cast<size_t>(c.playback)].data(), text.c_str());
        runtime::show_playback_name(c.playback);
        EXPECT_EQ(lcd(c.display, c.line), text + std::string(20 - text.size(), ' '));
    }
}

TEST_F(CardAccess, PlaybackNameIsCutToTwentyCharacters) {
    // stored refers to the global entry, so filling it changes what show_playback_name reads;
    // without a terminator the display still takes only 20 characters and keeps its carriage
    // return.
    auto& stored = playback::wing_lcd_texts[2];
    stored.fill('X');  // 21 characters, no terminator
    runtime::show_playback_name(2);
    EXPECT_EQ(lcd(5, 1), std::string(20, 'X'));
    EXPECT_EQ(line_end(5, 1), 13);
}

TEST_F(CardAccess, PlaybackNameNumbersOutOfRangeAreRefused) {
    // Playbacks 0 and 33 are refused, and all nine displays, 0..8, still read blank.
    runtime::show_playback_name(0);
    runtime::show_playback_name(33);
    for (int d = 0; d < 9; ++d) {
        for (int l = 0; l < 4; ++l) EXPECT_EQ(lcd(d, l), kBlank);
    }
}

}  // namespace
