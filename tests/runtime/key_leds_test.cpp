/*
 * Exercises runtime::set_key_led and the two key-release waits on a simulated console card.
 * set_key_led keeps a per-key state cache. It turns each change into 16-bit command words written
 * to the card's LED ring, a circular buffer whose base, read and write pointers sit in card cells.
 * For the small console's keys it also sends device bytes. Most tests start the console and hold
 * the ring so the firmware does not drain it, then read the unsent words themselves with
 * ring_words and call take to let the firmware apply them before checking the rig's LEDs; the
 * KeyReleaseWait tests time the waits against actions the rig schedules.
 */
#include "runtime/key_leds.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/card_bus.h"
#include "platform/machine.h"
#include "programmer/commands.h"
#include "../setup/demo_rig_files.h"
#include "rig/console.h"
#include "rig/started_console.h"
#include "runtime/card_discovery.h"
#include "runtime/config_records.h"
#include "runtime/key_reader.h"
#include "runtime/timers.h"
#include "ui/helpers.h"

namespace {

using namespace runtime::keys;

using platform::LedState;
using Words = std::vector<uint16_t>;

// The card slot every test fits the demo console card into; all ring cells below are read from
// this slot.
constexpr int kConsoleSlot = 0;
// Card cells holding the LED ring's base, read and write pointers. The pointers are card
// addresses, which ring_words turns into peek offsets by subtracting 0x4000.
constexpr uint32_t kBaseCell = 0x428;
constexpr uint32_t kReadCell = 0x42A;
constexpr uint32_t kWriteCell = 0x42C;
// Ring size in bytes, 48 words; FullRingGivesUpWithoutTouchingTheCache shows the ring refusing a
// 45th word once 44 words (88 bytes) are unsent.
constexpr uint32_t kRingBytes = 96;

// Demo layout: key 33 is column 2, row 3; its second LED is 8 rows below.
constexpr int16_t kKey33 = 33;
constexpr int kKey33Row = 3;
constexpr int kKey33Column = 2;
// Row 3 plus the demo layout's row offset 8; the column offset there is 0, so both LEDs of key 33
// share column 2.
constexpr int kKey33SecondRow = 11;
// A code the demo layout leaves without a key.
constexpr int16_t kKeyWithoutLed = 519;
// The console key that KeyReleaseWait schedules to cut a wait short.
constexpr int16_t kEsc = runtime::KEY_ESC;

// The offsets line of keyboard.cfg in the demo layout.
const std::string kDemoOffsetsLine = " 0                               8";

// Builds an offsets line in the demo format: a space, the column, padding to 33 characters, then
// the row. offsets_line(5, 2) gives " 5", 31 spaces and "2".
std::string offsets_line(int column, int row) {
    std::string line = " " + std::to_string(column);
    line.resize(33, ' ');
    return line + std::to_string(row);
}

// Fixture for the LED tests: a fresh rig and demo program directory per test, with helpers that
// read the console slot's card cells.
class KeyLeds : public ::testing::Test {
protected:
    rig::Rig rig;
    rig::ProgramDir dir = rig::ProgramDir::demo();

    platform::CardBus& cards() { return rig.machine().cards; }
    // Reads one 16-bit word of the console card at a peek offset, not at a card address.
    uint16_t cell(uint32_t offset) { return cards().peek_word(kConsoleSlot, offset); }

    // Tests that change the card's options or firmware version pass their card here, so it is
    // fitted before the console starts. Holding the ring afterwards keeps the firmware from
    // draining it, so each test sees exactly the words its own calls wrote.
    void start(const platform::CardSettings& card = rig::demo_console_card()) {
        cards().fit(kConsoleSlot, card);
        rig::start_console(rig, dir, false);
        ASSERT_FALSE(rig.finished());
        // Whatever start-up sent is taken; tests then read the ring themselves.
        cards().consume_led_ring(kConsoleSlot);
        cards().hold_led_ring(kConsoleSlot, true);
    }

    // Swaps the demo keyboard.cfg offsets line for a new one before start, so the console loads
    // different second-LED offsets. If the demo layout lacks the expected line, the ASSERT fails
    // the test and start is never reached.
    void start_with_offsets(int column, int row) {
        std::string layout = rig::demo_keyboard_config();
        const size_t at = layout.find(kDemoOffsetsLine);
        ASSERT_NE(at, std::string::npos);
        layout.replace(at, kDemoOffsetsLine.size(), offsets_line(column, row));
        dir.write_text("keyboard.cfg", layout);
        start();
    }

    // The words between the read and the write pointer, oldest first.
    Words ring_words() {
        const uint32_t base = cell(kBaseCell);
        uint32_t read = cell(kReadCell);
        const uint32_t write = cell(kWriteCell);
        Words words;
        // Walks from read towards write two bytes at a time, wrapping to base at base + 96. The
        // 48-word limit ends the loop when write is never met, as with a write pointer outside the
        // ring.
        for (uint32_t n = 0; read != write && n < kRingBytes / 2; ++n) {
            // Pointers hold card addresses; peek offsets are 0x4000 lower.
            words.push_back(cell(read - 0x4000));
            read += 2;
            if (read >= base + kRingBytes) read = base;
        }
        return words;
    }

    // Lets the firmware take every word now in the ring; this applies them to the rig's LEDs and
    // frees the ring.
    void take() { cards().consume_led_ring(kConsoleSlot); }

    // Returns the keyboard device bytes sent after the given running total. The log keeps only its
    // last size() bytes, so byte i of the total sits at position i - (total - size) in it.
    std::vector<uint8_t> device_bytes_since(uint64_t total) {
        const auto& log = rig.machine().keyboard.device_bytes;
        std::vector<uint8_t> bytes;
        for (uint64_t i = total; i < log.total; ++i) bytes.push_back(log.at(static_cast<size_t>(i - (log.total - log.size()))));
        return bytes;
    }
};

// --- per-colour command words ---------------------------------------------

struct Transition {
    // One case: the state set first, the state under test, the ring words the change must produce,
    // and the expected first and second LED of key 33.
    uint8_t from;
    uint8_t to;
    Words words;
    LedState first;
    LedState second;
};

// States 1 and 2 light the first or the second LED, and 3 lights both; 10, 20 and 30 blink the
// first, the second or both. A word is 0x8000 for lit, 0xC000 for blinking or 0 for off, ORed with
// row << 8 and the column: 0x8302 is key 33's first LED (row 3, column 2) lit, and 0x8B02 its
// second at row 11. Between steady states only a changed LED gets a word; any change into or out
// of a blink state sends both, as 0 -> 10 shows.
TEST_F(KeyLeds, EachCallSendsOneWordPerColourThatChanges) {
    start();
    const std::vector<Transition> cases = {
        {0, 1, {0x8302}, LedState::lit, LedState::off},
        {1, 1, {}, LedState::lit, LedState::off},
        {1, 3, {0x8B02}, LedState::lit, LedState::lit},
        {3, 0, {0x0302, 0x0B02}, LedState::off, LedState::off},
        {3, 1, {0x0B02}, LedState::lit, LedState::off},
        {0, 2, {0x8B02}, LedState::off, LedState::lit},
        {2, 0, {0x0B02}, LedState::off, LedState::off},
        {1, 2, {0x0302, 0x8B02}, LedState::off, LedState::lit},
        {0, 10, {0xC302, 0x0B02}, LedState::blinking, LedState::off},
        {10, 10, {}, LedState::blinking, LedState::off},
        {1, 10, {0xC302, 0x0B02}, LedState::blinking, LedState::off},
        {0, 20, {0x0302, 0xCB02}, LedState::off, LedState::blinking},
        {0, 30, {0xC302, 0xCB02}, LedState::blinking, LedState::blinking},
        {30, 3, {0x8302, 0x8B02}, LedState::lit, LedState::lit},
        {10, 20, {0x0302, 0xCB02}, LedState::off, LedState::blinking},
        {20, 10, {0xC302, 0x0B02}, LedState::blinking, LedState::off},
        {30, 0, {0x0302, 0x0B02}, LedState::off, LedState::off},
    };
    for (const Transition& c : cases) {
        SCOPED_TRACE(std::to_string(c.from) + " -> " + std::to_string(c.to));
        // Setting the start state and taking its words first leaves an empty ring and a cache
        // holding c.from, so the next call is measured alone.
        runtime::set_key_led(kKey33, c.from);
        take();
        runtime::set_key_led(kKey33, c.to);
        EXPECT_EQ(ring_words(), c.words);
        take();
        EXPECT_EQ(rig.led(kKey33Row, kKey33Column), c.first);
        EXPECT_EQ(rig.led(kKey33SecondRow, kKey33Column), c.second);
        // The cache holds the raw state number passed in, not the two LED states.
        EXPECT_EQ(runtime::key_led_cache[kKey33], c.to);
    }
}

// Here the ring is not held, so the firmware drains it while the rig runs 2 ms. Key 5's second LED
// is at (8, 4) and key 6's at (8, 5): the demo offsets put it 8 rows below the first, in the same
// column.
TEST_F(KeyLeds, FirmwareTakesTheWordsAsTheConsoleRuns) {
    start();
    cards().hold_led_ring(kConsoleSlot, false);
    runtime::set_key_led(5, runtime::LED_ON_BOTH);
    runtime::set_key_led(6, runtime::LED_BLINK_2);
    rig.run_ms(2);
    EXPECT_EQ(rig.key_led(5), LedState::lit);
    EXPECT_EQ(rig.led(8, 4), LedState::lit);
    EXPECT_EQ(rig.key_led(6), LedState::off);
    EXPECT_EQ(rig.led(8, 5), LedState::blinking);

    // Repeated calls with the same states stay off the ring.
    const uint16_t write = cell(kWriteCell);
    for (int i = 0; i < 10; ++i) {
        runtime::set_key_led(5, runtime::LED_ON_BOTH);
        runtime::set_key_led(6, runtime::LED_BLINK_2);
    }
    // An unchanged write pointer shows no word was queued; the cache alone stops the repeats.
    EXPECT_EQ(cell(kWriteCell), write);
}

// With offsets column 5 and row 2, key 33's second LED moves from (11, 2) to (3 + 2, 2 + 5) = (5,
// 7). That gives the word 0x8507 after the first LED's 0x8302, and row 11 stays dark.
TEST_F(KeyLeds, SecondLedLiesAtTheOffsetsOfTheKeyLayout) {
    start_with_offsets(5, 2);
    runtime::set_key_led(kKey33, runtime::LED_ON_BOTH);
    EXPECT_EQ(ring_words(), (Words{0x8302, 0x8507}));
    take();
    EXPECT_EQ(rig.led(5, 7), LedState::lit);
    EXPECT_EQ(rig.led(kKey33SecondRow, kKey33Column), LedState::off);
}

// A second LED that no command word can address (row 3 + 70) is left out;
// its row would otherwise spill into the flag bits.
TEST_F(KeyLeds, SecondLedBeyondTheWordIsNotSent) {
    start_with_offsets(0, 70);
    runtime::set_key_led(kKey33, runtime::LED_ON_BOTH);
    // Row 73 shifted by 8 is 0x4900, whose 0x4000 bit is the one that marks blinking; only the
    // first LED's word goes out.
    EXPECT_EQ(ring_words(), (Words{0x8302}));
    // The cache still takes the new state, though only one of the two words was sent.
    EXPECT_EQ(runtime::key_led_cache[kKey33], runtime::LED_ON_BOTH);
}

TEST_F(KeyLeds, KeyWithoutLedOnlyUpdatesTheCache) {
    start();
    // kNoLed in key_led_column marks a key without an LED: set_key_led stores its state and writes
    // no word.
    ASSERT_EQ(runtime::key_led_column[kKeyWithoutLed], runtime::kNoLed);
    runtime::set_key_led(kKeyWithoutLed, runtime::LED_BLINK);
    EXPECT_TRUE(ring_words().empty());
    EXPECT_EQ(runtime::key_led_cache[kKeyWithoutLed], runtime::LED_BLINK);
    // Codes outside 0..519 are ignored.
    runtime::set_key_led(-1, runtime::LED_ON);
    runtime::set_key_led(520, runtime::LED_ON);
    runtime::set_key_led(32767, runtime::LED_ON);
    EXPECT_TRUE(ring_words().empty());
}

// The cache still records the state: dialogs read it to toggle and restore LEDs.
TEST_F(KeyLeds, WithoutTheHardwareKeysOptionNothingIsSentButTheStateIsKept) {
    platform::CardSettings card = rig::demo_console_card();
    card.options = 0x0F;  // no hardware keys
    start(card);
    // The console derives hardware_keys from the card's options during start-up.
    ASSERT_EQ(runtime::hw_option_flags.hardware_keys, 0);
    runtime::set_key_led(kKey33, runtime::LED_ON);
    runtime::set_key_led(KEY_BANK_DOWN, runtime::LED_ON);
    // Neither key 33 nor the small console's BANK DOWN puts a word on the ring, yet both cache
    // entries take LED_ON.
    EXPECT_TRUE(ring_words().empty());
    EXPECT_EQ(runtime::key_led_cache[kKey33], runtime::LED_ON);
    EXPECT_EQ(runtime::key_led_cache[KEY_BANK_DOWN], runtime::LED_ON);
    EXPECT_TRUE(rig.machine().keyboard.led(1));  // the small console's LEDs work on
    // A toggle reads the kept state: the small console's CUE LED toggled
    // twice (as a held key blinks it) goes back to what it showed.
    const bool cue_lit = rig.machine().keyboard.led(3);
    // The first blink must flip the CUE LED away from its start-up state, and the second must flip
    // it back.
    for (const bool lit : {!cue_lit, cue_lit}) {
        uint32_t blink_mark_ms = runtime::clock_ms + 1;  // a blink is due
        ui::blink_held_key_led(KEY_CUE, blink_mark_ms);
        EXPECT_EQ(rig.machine().keyboard.led(3), lit);
    }
}

// EVEN and ODD undo themselves by their own LED's state: on a console
// without console keys (keys typed on the PC) the kept state still does it.
TEST_F(KeyLeds, WithoutTheHardwareKeysOptionEvenPressedTwicePutsTheSelectionBack) {
    platform::CardSettings card = rig::demo_console_card();
    card.options = 0x0F;  // no hardware keys
    setup_test::lay_out_demo_rig(dir);
    start(card);
    ASSERT_EQ(runtime::hw_option_flags.hardware_keys, 0);
    // Shows which of fixtures 1 to 4 are selected, '1' selected and '.' not, e.g. "1111" when all
    // four are.
    const auto selected = [] {
        std::string text;
        for (size_t f = 1; f <= 4; ++f) text += programmer::fixture_selected[f] != 0 ? '1' : '.';
        return text;
    };
    // Numeric entry: K*, then a three-digit code, presses the console key with that number, here
    // fixture keys 1 to 4.
    rig.type("K*001K*002K*003K*004");
    rig.run_ms(50);
    ASSERT_EQ(selected(), "1111");
    // Code 382 is the key this test drives as EVEN. It leaves fixtures 2 and 4 selected, and a
    // second press reads the kept LED state and restores all four.
    rig.type("K*382");
    rig.run_ms(50);
    EXPECT_EQ(selected(), ".1.1");
    rig.type("K*382");
    rig.run_ms(50);
    EXPECT_EQ(selected(), "1111");
}

// --- firmware versions ------------------------------------------------------

struct FirmwareCase {
    // One firmware case: the card's three-character version, the key pressed, its LED column in
    // row 4, and whether its word reaches the ring.
    std::string version;
    int16_t key;
    int column;
    bool sent;
};

// gtest calls this to print a parameter in failure messages instead of dumping its raw bytes.
void PrintTo(const FirmwareCase& c, std::ostream* out) {
    *out << "firmware " << c.version << ", key " << c.key << " in column " << c.column;
}

// Names each instance from its version and column, e.g. firmware337column40. gtest needs these
// names unique and made only of letters, digits and underscores.
std::string firmware_case_name(const ::testing::TestParamInfo<FirmwareCase>& info) {
    return "firmware" + info.param.version + "column" + std::to_string(info.param.column);
}

class KeyLedFirmware : public KeyLeds, public ::testing::WithParamInterface<FirmwareCase> {};

TEST_P(KeyLedFirmware, OldFirmwareDropsColumnsAbove39) {
    const FirmwareCase c = GetParam();
    platform::CardSettings card = rig::demo_console_card();
    // Each character of the version string goes into the card as one byte, e.g. "337" as the bytes
    // of '3', '3' and '7'.
    card.firmware_version = {static_cast<uint8_t>(c.version[0]), static_cast<uint8_t>(c.version[1]),
                             static_cast<uint8_t>(c.version[2])};
    start(card);
    // Guards the case data: the layout must put the key in the expected column.
    ASSERT_EQ(runtime::key_led_column[static_cast<size_t>(c.key)], c.column);
    runtime::set_key_led(c.key, runtime::LED_ON);
    // LED_ON lights only the first LED, so there is one word: the lit flag, row 4 and the column.
    const uint16_t word = static_cast<uint16_t>(0x8000 | 4 << 8 | c.column);
    // On firmware 337, column 39 is sent and column 40 is left off the ring; 338 and 400 send
    // column 40.
    EXPECT_EQ(ring_words(), c.sent ? Words{word} : Words{});
    take();
    EXPECT_EQ(rig.key_led(c.key), c.sent ? LedState::lit : LedState::off);
    // Whether or not a word was sent, the cache takes the new state.
    EXPECT_EQ(runtime::key_led_cache[static_cast<size_t>(c.key)], runtime::LED_ON);
}

// FREEZE and CLR sit in row 4, columns 39 and 40.
INSTANTIATE_TEST_SUITE_P(Versions, KeyLedFirmware,
                         ::testing::Values(FirmwareCase{"337", KEY_FREEZE, 39, true},
                                           FirmwareCase{"337", KEY_CLR, 40, false},
                                           FirmwareCase{"338", KEY_CLR, 40, true},
                                           FirmwareCase{"400", KEY_CLR, 40, true}),
                         firmware_case_name);

// --- the ring ---------------------------------------------------------------

TEST_F(KeyLeds, FullRingGivesUpWithoutTouchingTheCache) {
    start();
    runtime::reset_led_rings();  // every cache entry 0: each LED_ON below is one word
    take();
    const uint16_t read = cell(kReadCell);
    // Keys 1 to 44 each add one word, 88 of the ring's 96 bytes; with the ring held, the read
    // pointer stays where it was.
    for (int16_t key = 1; key <= 44; ++key) runtime::set_key_led(key, runtime::LED_ON);
    EXPECT_EQ(ring_words().size(), 44u);
    EXPECT_EQ(runtime::key_led_cache[44], runtime::LED_ON);
    EXPECT_EQ(cell(kReadCell), read);

    const uint16_t write = cell(kWriteCell);
    runtime::set_key_led(45, runtime::LED_ON);  // 88 bytes ahead: no room
    EXPECT_EQ(cell(kWriteCell), write);
    // A refused call leaves the cache at its old state, so the same call made after the ring
    // drains counts as a change and is sent.
    EXPECT_EQ(runtime::key_led_cache[45], runtime::LED_OFF);

    take();
    EXPECT_EQ(rig.key_led(44), LedState::lit);
    EXPECT_EQ(rig.key_led(45), LedState::off);
    runtime::set_key_led(45, runtime::LED_ON);  // room again
    // Key 45 is row 4, column 4, lit.
    EXPECT_EQ(ring_words(), (Words{0x8404}));
    EXPECT_EQ(runtime::key_led_cache[45], runtime::LED_ON);
}

// Two fillings of a held ring cross its end at least once: every word lands
// inside the ring and the firmware takes them all in order.
TEST_F(KeyLeds, RingWrapsAtItsEnd) {
    start();
    runtime::reset_led_rings();
    take();
    const uint32_t base = cell(kBaseCell);
    const size_t consumed_before = cards().led_words_consumed(kConsoleSlot).size();
    Words sent;
    // Two rounds of 44 words are 176 bytes through a 96-byte ring, with a take after each round to
    // free it.
    for (int round = 0; round < 2; ++round) {
        const uint8_t state = round == 0 ? runtime::LED_ON : runtime::LED_OFF;
        for (int16_t key = 1; key <= 44; ++key) {
            const uint32_t write = cell(kWriteCell);
            runtime::set_key_led(key, state);
            // Each call must move the write pointer two bytes on, or back to base when it reaches
            // base + 96. The word just written is then read back at the old pointer.
            const uint32_t expected = write + 2 == base + kRingBytes ? base : write + 2;
            ASSERT_EQ(cell(kWriteCell), expected) << "round " << round << " key " << key;
            sent.push_back(cell(write - 0x4000));
        }
        take();
    }
    const Words consumed = cards().led_words_consumed(kConsoleSlot);
    ASSERT_EQ(consumed.size(), consumed_before + sent.size());
    // The firmware's log must hold exactly the words read back, in the order they were written.
    EXPECT_EQ(Words(consumed.begin() + static_cast<long>(consumed_before), consumed.end()), sent);
    EXPECT_EQ(rig.key_led(1), LedState::off);
    EXPECT_EQ(sent.front(), 0x8000);
    EXPECT_EQ(sent.back(), 0x0403);  // key 44 off: column 3, row 4
}

TEST_F(KeyLeds, InvalidRingPointersLeaveRingAndCacheAlone) {
    start();
    const uint16_t base = cell(kBaseCell);
    // A write pointer of 0 lies outside the ring: the call writes nothing and the cache keeps
    // LED_OFF.
    cards().poke_word(kConsoleSlot, kWriteCell, 0x0000);
    runtime::set_key_led(kKey33, runtime::LED_ON);
    EXPECT_EQ(runtime::key_led_cache[kKey33], runtime::LED_OFF);

    // A write pointer past the ring's end: nothing is written there.
    const uint32_t past_end = base + kRingBytes;
    cards().poke_word(kConsoleSlot, kReadCell, static_cast<uint16_t>(past_end));
    cards().poke_word(kConsoleSlot, kWriteCell, static_cast<uint16_t>(past_end));
    // The word just past the ring is sampled first so the test can show it unchanged.
    const uint16_t beyond = cell(past_end - 0x4000);
    runtime::set_key_led(kKey33, runtime::LED_ON);
    EXPECT_EQ(cell(past_end - 0x4000), beyond);
    EXPECT_EQ(cell(kWriteCell), past_end);
    EXPECT_EQ(runtime::key_led_cache[kKey33], runtime::LED_OFF);
}

// reset_led_rings throws away the words queued in a held ring and leaves only its own word 0x7000
// for the firmware. In the setup, key 2's LED_BLINK gives 0xC001 to blink its first LED and 0x0801
// to switch its second LED, at row 8, off.
TEST_F(KeyLeds, ResetDropsUnsentWordsAndSwitchesEveryLedOff) {
    start();
    cards().hold_led_ring(kConsoleSlot, false);
    runtime::set_key_led(3, runtime::LED_ON);
    runtime::set_key_led(KEY_BANK_DOWN, runtime::LED_ON);
    rig.run_ms(2);
    ASSERT_EQ(rig.key_led(3), LedState::lit);
    cards().hold_led_ring(kConsoleSlot, true);
    runtime::set_key_led(1, runtime::LED_ON);
    runtime::set_key_led(2, runtime::LED_BLINK);
    ASSERT_EQ(ring_words(), (Words{0x8000, 0xC001, 0x0801}));
    const uint64_t device_total = rig.machine().keyboard.device_bytes.total;
    const size_t consumed_before = cards().led_words_consumed(kConsoleSlot).size();

    runtime::reset_led_rings();
    EXPECT_EQ(ring_words(), (Words{0x7000}));
    take();
    const Words consumed = cards().led_words_consumed(kConsoleSlot);
    EXPECT_EQ(Words(consumed.begin() + static_cast<long>(consumed_before), consumed.end()), (Words{0x7000}));
    EXPECT_EQ(rig.key_led(1), LedState::off);
    EXPECT_EQ(rig.key_led(2), LedState::off);
    EXPECT_EQ(rig.key_led(3), LedState::off);
    // Every cache entry goes back to 0, so the next call for any key counts as a change.
    for (size_t key = 0; key < runtime::key_led_cache.size(); ++key) ASSERT_EQ(runtime::key_led_cache[key], 0) << key;
    // The reset also sends the small console its own two bytes, and that console's LED 1 goes
    // dark.
    EXPECT_EQ(device_bytes_since(device_total), (std::vector<uint8_t>{0xC0, 0x65}));
    EXPECT_FALSE(rig.machine().keyboard.led(1));

    // Both caches start again: the same states are sent once more.
    runtime::set_key_led(3, runtime::LED_ON);
    runtime::set_key_led(KEY_BANK_DOWN, runtime::LED_ON);  // column 10, row 0 on the console too
    EXPECT_EQ(ring_words(), (Words{0x8002, 0x800A}));
    // BANK DOWN reaches both outputs: a ring word, and the same two device bytes it sends in
    // SmallConsoleKeysDriveTheDeviceLeds.
    EXPECT_EQ(device_bytes_since(device_total), (std::vector<uint8_t>{0xC0, 0x65, 0xE5, 0x48}));
}

// --- small console LEDs -------------------------------------------------------

TEST_F(KeyLeds, SmallConsoleKeysDriveTheDeviceLeds) {
    start();
    runtime::reset_led_rings();  // whatever start-up lit is forgotten
    struct Case {
        int16_t key;
        uint8_t state;
        std::vector<uint8_t> bytes;
    };
    // Each case lists the device bytes one call must add. A call that leaves the device LED as it
    // already is sends nothing: once PRESET 2 has lit the preset LED, PRESET 4 adds no bytes, and
    // PRESET 3 set off darkens it.
    const std::vector<Case> cases = {
        {KEY_BANK_DOWN, runtime::LED_ON, {0xE5, 0x48}},
        {KEY_BANK_DOWN, runtime::LED_ON, {}},           // unchanged
        {KEY_BANK_DOWN, runtime::LED_ON_BOTH, {}},      // only states 0 and 1 reach the device
        {KEY_BANK_DOWN, runtime::LED_BLINK, {}},
        {KEY_BANK_UP, runtime::LED_ON, {0xE5, 0x50}},
        {KEY_CUE, runtime::LED_ON, {0xE5, 0x58}},
        {KEY_PRESET_2, runtime::LED_ON, {0xE5, 0x60}},
        {KEY_PRESET_4, runtime::LED_ON, {}},          // the four preset keys share LED 4
        {KEY_PRESET_3, runtime::LED_OFF, {0xE5, 0x20}},
        {KEY_PREDEFINED, runtime::LED_ON, {0xE5, 0x68}},
        {KEY_MODE, runtime::LED_ON, {}},
        {KEY_BANK_DOWN, runtime::LED_OFF, {0xE5, 0x08}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("key " + std::to_string(c.key) + " state " + std::to_string(c.state));
        const uint64_t total = rig.machine().keyboard.device_bytes.total;
        runtime::set_key_led(c.key, c.state);
        EXPECT_EQ(device_bytes_since(total), c.bytes);
    }
    // LED 1 ends off after BANK DOWN's last case, LED 3 on from CUE, and LED 4 off from PRESET 3.
    const auto& keyboard = rig.machine().keyboard;
    EXPECT_FALSE(keyboard.led(1));
    EXPECT_TRUE(keyboard.led(2));
    EXPECT_TRUE(keyboard.led(3));
    EXPECT_FALSE(keyboard.led(4));
    EXPECT_TRUE(keyboard.led(5));
    // The console LEDs of those keys follow as usual.
    take();
    EXPECT_EQ(rig.key_led(KEY_BANK_UP), LedState::lit);
}

// --- key-release waits --------------------------------------------------------

// The waits run on the test's own thread; the rig's timed actions work the
// keys meanwhile.
class KeyReleaseWait : public rig::StartedConsole {
protected:
    // A press of the key that the console has read: the key is held.
    void hold_read(int16_t key) {
        // Reading the press through get_key marks the key in key_down_table. An unmarked key makes
        // the waits return at once, as KeyNotHeldReturnsAtOnce shows.
        rig.hold(key);
        int16_t read = 0;
        ASSERT_TRUE(runtime::get_key(&read));
        ASSERT_EQ(read, key);
        ASSERT_EQ(runtime::key_down_table[static_cast<size_t>(key)], 1);
    }

    // Returns the rig time, in ms, that the wait took; actions set with rig.at fire while it runs.
    uint64_t timed_wait(void (*wait)(int16_t), int16_t key) {
        const uint64_t start_ms = rig.now_ms();
        wait(key);
        return rig.now_ms() - start_ms;
    }

    // Compares the console card's key FIFO read and write cells; equal cells mean every word was
    // read.
    bool fifo_empty() {
        return rig.machine().cards.peek_word(kConsoleSlot, 0x422) == rig.machine().cards.peek_word(kConsoleSlot, 0x424);
    }
};

TEST_F(KeyReleaseWait, KeyNotHeldReturnsAtOnce) {
    // An unchanged poll count shows that neither wait read the card for a key that was not down.
    const uint64_t polls = rig.polls();
    EXPECT_EQ(timed_wait(&runtime::wait_key_release, 1), 0u);
    EXPECT_EQ(timed_wait(&runtime::wait_key_release_long, 1), 0u);
    EXPECT_EQ(rig.polls(), polls);
}

TEST_F(KeyReleaseWait, ReleaseEndsTheWait) {
    hold_read(1);
    rig.at(300, [this] { rig.release(1); });
    const uint64_t waited = timed_wait(&runtime::wait_key_release, 1);
    // The release fires at 300 ms; the wait must notice it within 10 ms.
    EXPECT_GE(waited, 300u);
    EXPECT_LE(waited, 310u);
    EXPECT_EQ(runtime::key_down_table[1], 0);
}

TEST_F(KeyReleaseWait, HeldKeyEndsTheWaitAfterOneSecond) {
    hold_read(1);
    const uint64_t waited = timed_wait(&runtime::wait_key_release, 1);
    // With no release, the short wait gives up just past 1000 ms and leaves the key marked down.
    EXPECT_GT(waited, 1000u);
    EXPECT_LE(waited, 1005u);
    EXPECT_EQ(runtime::key_down_table[1], 1);
}

TEST_F(KeyReleaseWait, LongWaitEndsAfterTwoSeconds) {
    hold_read(1);
    const uint64_t waited = timed_wait(&runtime::wait_key_release_long, 1);
    // The long wait's limit is 2000 ms, with the same 5 ms margin.
    EXPECT_GT(waited, 2000u);
    EXPECT_LE(waited, 2005u);
}

TEST_F(KeyReleaseWait, EscOnTheConsoleEndsTheWait) {
    hold_read(1);
    rig.at(200, [this] { rig.hold(kEsc); });
    const uint64_t waited = timed_wait(&runtime::wait_key_release_long, 1);
    EXPECT_GE(waited, 200u);
    EXPECT_LE(waited, 210u);
    // ESC ends the wait but does not release key 1.
    EXPECT_EQ(runtime::key_down_table[1], 1);
}

TEST_F(KeyReleaseWait, EscOnThePcKeyboardEndsTheWait) {
    hold_read(1);
    // The escape character typed on the PC keyboard ends the wait like the console's ESC.
    rig.at(150, [this] { rig.type("\x1b"); });
    const uint64_t waited = timed_wait(&runtime::wait_key_release_long, 1);
    EXPECT_GE(waited, 150u);
    EXPECT_LE(waited, 160u);
}

TEST_F(KeyReleaseWait, OtherKeysAreConsumedWithoutEndingTheWait) {
    hold_read(1);
    rig.at(100, [this] { rig.hold(5); });
    rig.at(150, [this] { rig.release(5); });
    rig.at(400, [this] { rig.release(1); });
    const uint64_t waited = timed_wait(&runtime::wait_key_release, 1);
    EXPECT_GE(waited, 400u);
    EXPECT_LE(waited, 410u);
    // Key 5's press and release are read and thrown away during the wait, which leaves the FIFO
    // empty and key 5 not down; only key 1's release at 400 ms ends the wait.
    EXPECT_TRUE(fifo_empty());
    EXPECT_EQ(runtime::key_down_table[5], 0);
}

}  // namespace
