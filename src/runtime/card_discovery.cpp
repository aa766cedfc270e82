/*
 * Finds the interface cards at start-up and records where their buffers lie, in globals that the
 * card access code and the rest of the console read. discover_cards maps each configured segment
 * to a selector through DPMI and keeps only cards carrying the signature. It also picks the
 * console card and the clock card, and binds each DMX card to a slot and a half.
 * read_card_memory_map then turns the cards' pointer tables into window offsets, reading through
 * those selectors, so it must run after discover_cards. watch_wing is called again and again: it
 * follows the wing connection bit and runs the timed notice.
 */
#include "runtime/card_discovery.h"

#include <array>
#include <string>
#include <string_view>

#include "platform/colours.h"
#include "platform/interrupts.h"
#include "platform/machine.h"
#include "platform/text_screen.h"
#include "playback/playback_wing.h"
#include "runtime/card_access.h"
#include "runtime/config_records.h"
#include "runtime/key_codes.h"
#include "runtime/key_leds.h"
#include "runtime/show_tables.h"
#include "runtime/timers.h"
#include "ui/helpers.h"
#include "ui/memory_access.h"
#include "ui/message_line.h"
#include "ui/panels.h"

namespace runtime {

// Indexed by slot 1..kCardSlots. An entry is 0 when the slot has no segment, the host refused the
// mapping or the signature did not match.
std::array<uint16_t, kCardSlots + 1> card_segment_selectors{};
uint16_t console_card_selector = 0;
// The slot number of the console card, which is 0 when there is none.
uint16_t console_card_number = 0;
// A selector, not a slot number: that of the first slot holding a valid card. The fader and belt
// pointers are read from this card.
uint16_t clock_card = 0;
std::array<uint16_t, kCardSlots + 1> dmx_card_selectors{};
// 1 or 2 per bound DMX card: an odd configured choice gives half 1 and an even one gives half 2.
std::array<uint16_t, kCardSlots + 1> dmx_card_half{};
uint16_t sync_interface_selector = 0;
uint8_t sound_input_present = 0;
// Index 0 holds the console card's version and indexes 1.. hold the DMX cards' versions.
std::array<uint16_t, kCardSlots + 1> card_firmware_versions{};
int16_t function_record_capacity = kFunctionRecordCapacity;
uint8_t interface_card_count = kCardSlots;
HwOptionFlags hw_option_flags;

std::array<DmxCardOffsets, kCardSlots + 1> dmx_card_offsets{};
ConsoleCardOffsets console_offsets;
std::array<uint16_t, kSyncRegisters> sync_register_offsets{};
std::array<uint16_t, kMidiRingRegisters> midi_ring_offsets{};

void reset_card_discovery_globals() {
    card_segment_selectors = {};
    console_card_selector = 0;
    console_card_number = 0;
    clock_card = 0;
    dmx_card_selectors = {};
    dmx_card_half = {};
    sync_interface_selector = 0;
    sound_input_present = 0;
    card_firmware_versions = {};
    function_record_capacity = kFunctionRecordCapacity;
    interface_card_count = kCardSlots;
    hw_option_flags = {};
    dmx_card_offsets = {};
    console_offsets = {};
    sync_register_offsets = {};
    midi_ring_offsets = {};
}

namespace {

// Pointer cells of the card's pointer table.
constexpr uint32_t kDmxOutPointerCell = 1024;
// Index 0 is unused; indexes 1..4 are the pointer cells of word tables 1..4.
constexpr std::array<uint32_t, 5> kWordTablePointerCells = {0, 1026, 1028, 1030, 1032};  // tables 1..4
constexpr uint32_t kChannelWordPointerCell = 1034;
constexpr uint32_t kDmxInPointerCell = 1036;
constexpr uint32_t kReadBackPointerCell = 1038;
constexpr uint32_t kFaderPointerCell = 1072;
constexpr uint32_t kSequenceBeltPointerCell = 1168;
constexpr uint32_t kFunctionBeltPointerCell = 1170;

// A pointer holds a card address; the window offset is 4000h less, and a
// second-half card's buffers lie 200h (bytes) or 400h (word tables) higher.
// A pointer below 4000h gives an offset beyond every window (reads 0).
constexpr uint32_t kCardAddressBase = 0x4000;
// Pointer 4200h of a second-half card gives 4200h - 4000h + 200h = 400h for a byte buffer and 600h
// for a word table.
constexpr uint32_t kSecondHalfByteShift = 0x200;
constexpr uint32_t kSecondHalfWordShift = 0x400;
// Indexed by half: half 1 uses cell 1136 and half 2 uses cell 1138.
constexpr std::array<uint32_t, 3> kStatusCells = {0, 1136, 1138};  // by half

// Fixed cells of the console and clock card.
constexpr uint32_t kDisplayCell = 0x3672;
constexpr uint32_t kKeyFifoBaseCell = 1056;
constexpr uint32_t kKeyFifoReadCell = 1058;
constexpr uint32_t kKeyFifoWriteCell = 1060;
// Written to the base, read and write cells of the key FIFO when its base cell reads 0, so all
// three start out equal.
constexpr uint16_t kEmptyKeyFifo = 0x7F40;
constexpr uint32_t kLedRingBaseCell = 1064;
constexpr uint32_t kLedRingReadCell = 1066;
constexpr uint32_t kLedRingWriteCell = 1068;
constexpr uint32_t kVersionBase = 0x4E0;
constexpr uint32_t kParameterByteCell = 1188;
constexpr uint32_t kClockCell = 1190;
constexpr uint32_t kOptionCell = 1126;
constexpr uint32_t kOptionCell2 = 1127;
constexpr uint32_t kFirmwareVersionCell = 1258;
// Cards from firmware 335 on have a read-back pointer of their own, and second-half cards always
// use it.
constexpr uint16_t kFirstReadBackVersion = 335;

// Console option bits of cells 1126 and 1127.
constexpr uint8_t kOptionAnalogueSection = 0x01;
constexpr uint8_t kOptionFunctionBelts = 0x02;
constexpr uint8_t kOptionSequenceBelts = 0x04;
constexpr uint8_t kOptionDisplays = 0x08;
constexpr uint8_t kOptionHardwareKeys = 0x10;
constexpr uint8_t kOptionWing = 0x40;
// Bit 40h of cell 1127 shows whether the wing is connected at this moment, and watch_wing polls
// it.
constexpr uint8_t kWingConnected = 0x40;

// The SMPTE/MIDI interface: its driver's probe and the registers of its window.
constexpr uint8_t kSyncDriverInterrupt = 0x68;
// Passed in AX to interrupt 68h. The driver answers with a segment in AX, which is then mapped and
// checked for the "SMPTE" signature.
constexpr uint16_t kSyncDriverProbe = 0x55AA;
constexpr std::array<uint16_t, kSyncRegisters> kSyncRegisterOffsets = {
    0x110, 0x113, 0x112, 0x115, 0x114, 0x116, 0x160, 0x150, 0x11E, 0x120, 0x158, 0x154};
constexpr std::array<uint16_t, kMidiRingRegisters> kMidiRingOffsets = {0x120, 0x122, 0x124, 0x12E};
constexpr uint32_t kSyncSignatureCell = 0x160;
constexpr std::string_view kSyncSignature = "SMPTE";
// The sound input counts as present only when this byte of a verified interface reads 'C'.
constexpr uint32_t kSoundInputMarkerCell = 0x155;
constexpr uint8_t kSoundInputMarker = 'C';

constexpr int kProtocols = 4;

constexpr int kWingBeepHz = 400;
constexpr uint32_t kWingBeepMs = 2000;

constexpr std::string_view kWingDetected = "WING DETECTED AND ENABLED";
constexpr std::string_view kWingLost = "WING CONNECTION LOST....";

// The wing's notice: its message stays for 2000 ms with the tone (a job's
// tone: silent with the beeper off), then the memory panel comes back. The
// console runs on meanwhile; the poll ends the tone and the wing watch
// brings the panel back.
struct WingNotice {
    bool shown = false;         // the memory panel is still to come back
    uint32_t start_ms = 0;      // millisecond clock when the notice began
    std::string_view text;
};
WingNotice wing_notice;

bool wing_notice_over() {
    // The notice runs for 2000 ms after it starts, checked against the millisecond clock each time
    // this is called.
    const uint32_t now_ms = get_time_ms();
    // A clock that went back (the card clock restarted) ends it too.
    return now_ms < wing_notice.start_ms || now_ms - wing_notice.start_ms >= kWingBeepMs;
}

void start_wing_notice(std::string_view text) {
    // "%.*s" is used because a string_view need not end with a zero byte.
    ui::show_message("%.*s", static_cast<int>(text.size()), text.data());
    ui::sound_job_tone(kWingBeepHz, kWingBeepMs);
    // The text is kept so that the end of the notice can tell whether the message line still shows
    // it.
    wing_notice = {true, get_time_ms(), text};
}

// The memory panel comes back once the notice is over, unless another
// message has taken the line meanwhile.
void end_wing_notice_when_due() {
    if (!wing_notice.shown || !wing_notice_over()) return;
    wing_notice.shown = false;
    // Matching the current message against the notice text leaves a newer message on the line
    // untouched.
    if (ui::current_message() == wing_notice.text) ui::redraw_memory_panel();
}

constexpr int kFailureColumn = 15;
constexpr int kFailureRow = 10;
constexpr int kFailureBeepHz = 400;
constexpr uint32_t kFailureBeepMs = 1000;
using namespace platform::colours;
constexpr std::array<const char*, 4> kMemoryFailureLines = {
    " ------------- CHECKING MEMORYALLOCATION ------------ ",
    " NOT ENOUGH MEMORY !                                  ",
    " PRESS ANY KEY TO RETURN TO DOS ...                   ",
    " ---------------------------------------------------- ",
};

// DPMI segment to descriptor; 0 when the host refuses.
uint16_t map_segment(uint16_t segment) {
    // DPMI function 0002h of interrupt 31h turns a real-mode segment into a descriptor, and a set
    // carry flag means the host refused.
    platform::Regs regs;
    regs.set_ax(0x0002);
    regs.set_bx(segment);
    platform::int386(0x31, regs);
    return regs.carry ? 0 : regs.ax();
}

// The three version characters of a card as a number: leading blanks and a
// sign allowed, conversion stops at the first non-digit; negative gives 0.
uint16_t read_firmware_version(uint16_t selector) {
    // Three bytes, so the value never exceeds 999. "335" gives 335, " 42" gives 42, "3a5" gives 3
    // and "-12" gives 0.
    std::array<uint8_t, 3> digits{};
    for (uint32_t i = 0; i < digits.size(); ++i) digits[i] = peek_card_byte(selector, kFirmwareVersionCell + i);
    size_t i = 0;
    while (i < digits.size() && (digits[i] == ' ' || (digits[i] >= '\t' && digits[i] <= '\r'))) ++i;
    bool negative = false;
    if (i < digits.size() && (digits[i] == '+' || digits[i] == '-')) {
        negative = digits[i] == '-';
        ++i;
    }
    uint16_t value = 0;
    for (; i < digits.size() && digits[i] >= '0' && digits[i] <= '9'; ++i) {
        value = static_cast<uint16_t>(value * 10 + (digits[i] - '0'));
    }
    return negative ? 0 : value;
}

uint32_t buffer_offset(uint16_t pointer, uint32_t shift) { return uint32_t{pointer} - kCardAddressBase + shift; }

uint32_t pointer_offset(uint16_t selector, uint32_t cell, uint32_t shift) {
    return buffer_offset(peek_card_word(selector, cell), shift);
}

// The protocol names as the configuration gives them, [protocol][slot] 1..4,
// taken before any DMX card takes over the names of another slot.
using ProtocolNames = std::array<std::array<std::string, kCardSlots + 1>, kProtocols + 1>;

// All names are read first, because copy_protocol_names writes to card indexes that may be slots
// not yet read.
ProtocolNames configured_protocol_names() {
    ProtocolNames names{};
    for (int protocol = 1; protocol <= kProtocols; ++protocol) {
        for (int slot = 1; slot <= kCardSlots; ++slot) {
            names[static_cast<size_t>(protocol)][static_cast<size_t>(slot)] =
                console_config.protocol_name(protocol, slot);
        }
    }
    return names;
}

void copy_protocol_names(const ProtocolNames& configured, int card, int slot) {
    for (int protocol = 1; protocol <= kProtocols; ++protocol) {
        console_config.set_protocol_name(protocol, card,
                                         configured[static_cast<size_t>(protocol)][static_cast<size_t>(slot)]);
    }
}

void read_dmx_card_offsets(int card) {
    DmxCardOffsets& offsets = dmx_card_offsets[static_cast<size_t>(card)];
    // Cleared first, so a card without a selector, or with a half other than 1 or 2, keeps the
    // default offsets.
    offsets = DmxCardOffsets{};
    const uint16_t selector = dmx_card_selectors[static_cast<size_t>(card)];
    const uint16_t half = dmx_card_half[static_cast<size_t>(card)];
    if (selector == 0 || half < 1 || half > 2) return;
    const uint32_t byte_shift = half == 2 ? kSecondHalfByteShift : 0;
    const uint32_t word_shift = half == 2 ? kSecondHalfWordShift : 0;
    const bool has_read_back = half == 2 || read_firmware_version(selector) >= kFirstReadBackVersion;
    offsets.input_buffer = pointer_offset(selector, kDmxInPointerCell, byte_shift);
    offsets.output_buffer = pointer_offset(selector, kDmxOutPointerCell, byte_shift);
    // An older first-half card has no read-back pointer, so its read-back offset equals its output
    // buffer.
    offsets.read_back_buffer =
        pointer_offset(selector, has_read_back ? kReadBackPointerCell : kDmxOutPointerCell, byte_shift);
    offsets.channel_word_table = pointer_offset(selector, kChannelWordPointerCell, word_shift);
    for (size_t table = 1; table < kWordTablePointerCells.size(); ++table) {
        offsets.word_tables[table] = pointer_offset(selector, kWordTablePointerCells[table], word_shift);
    }
    offsets.status_cell = kStatusCells[half];
}

void read_console_offsets() {
    ConsoleCardOffsets& offsets = console_offsets;
    offsets = ConsoleCardOffsets{};
    midi_ring_offsets = {};
    // Without a clock card every offset stays at its default and the MIDI ring offsets stay empty.
    if (clock_card == 0) return;
    offsets.fader_buffer = pointer_offset(clock_card, kFaderPointerCell, 0);
    offsets.function_belts = pointer_offset(clock_card, kFunctionBeltPointerCell, 0);
    offsets.sequence_belts = pointer_offset(clock_card, kSequenceBeltPointerCell, 0);
    // The DMX input buffer comes from the console card, while the faders and belts come from the
    // clock card.
    offsets.input_buffer = pointer_offset(console_card_selector, kDmxInPointerCell, 0);
    offsets.display_cell = kDisplayCell;
    offsets.key_fifo_base_cell = kKeyFifoBaseCell;
    offsets.key_fifo_read_cell = kKeyFifoReadCell;
    offsets.key_fifo_write_cell = kKeyFifoWriteCell;
    offsets.led_ring_base_cell = kLedRingBaseCell;
    offsets.led_ring_read_cell = kLedRingReadCell;
    offsets.led_ring_write_cell = kLedRingWriteCell;
    offsets.version_base = kVersionBase;
    offsets.parameter_byte_cell = kParameterByteCell;
    offsets.clock_cell = kClockCell;
    offsets.option_cell = kOptionCell;
    midi_ring_offsets = kMidiRingOffsets;
}

uint8_t bit_set(uint8_t byte, uint8_t bit) { return (byte & bit) != 0 ? 1 : 0; }

// Both commands reach the card: the LED goes to the other state first.
void refresh_transparency_led(int16_t key, uint8_t mode) {
    // Mode 1 turns the LED on, mode 2 makes it blink, and any other mode turns it off.
    uint8_t state = LED_OFF;
    if (mode == 1) state = LED_ON;
    if (mode == 2) state = LED_BLINK;
    set_key_led(key, state == LED_OFF ? LED_ON : LED_OFF);
    set_key_led(key, state);
}

void show_memory_failure() {
    // Shows a red notice, beeps, waits for a key, restores the colour text mode and ends the
    // program with status 1, so it never returns.
    platform::_setcursortype(platform::kCursorHidden);
    platform::textbackground(kBlack);
    platform::clrscr();
    platform::textbackground(kRed);
    platform::textcolor(kYellow);
    for (size_t i = 0; i < kMemoryFailureLines.size(); ++i) {
        platform::gotoxy(kFailureColumn, kFailureRow + static_cast<int>(i));
        platform::cputs(kMemoryFailureLines[i]);
    }
    ui::beep(kFailureBeepHz, kFailureBeepMs);
    platform::getch();
    platform::_setcursortype(platform::kCursorNormal);
    platform::textmode(platform::kTextModeColour80);
    platform::exit_program(1);
}

}  // namespace

void discover_cards() {
    // Every result is cleared first, so a second call does not keep cards that were found before.
    function_record_capacity = kFunctionRecordCapacity;
    interface_card_count = kCardSlots;
    card_segment_selectors = {};
    dmx_card_selectors = {};
    dmx_card_half = {};
    console_card_selector = 0;
    console_card_number = 0;
    clock_card = 0;

    const uint16_t console_slot = console_config.console_card_slot();
    for (int slot = 1; slot <= kCardSlots; ++slot) {
        const uint16_t segment = console_config.card_segment(slot);
        // A slot with segment 0 is not configured, and its selector stays 0.
        if (segment == 0) continue;
        const uint16_t selector = map_segment(segment);
        card_segment_selectors[static_cast<size_t>(slot)] = selector;
        if (console_slot == slot) {
            console_card_selector = selector;
            console_card_number = static_cast<uint16_t>(slot);
        }
    }

    // Slot selectors whose cards lack the signature are zeroed. Index 0 is always 0 and is
    // skipped.
    for (uint16_t& selector : card_segment_selectors) {
        if (selector != 0 && !check_card_signature(selector)) selector = 0;
    }
    // The console card is checked on its own, because its selector was copied before the slots
    // were checked.
    if (console_card_selector != 0 && !check_card_signature(console_card_selector)) {
        console_card_number = 0;
        console_card_selector = 0;
    }

    // Takes the first non-zero slot selector: with slot 1 empty and slot 2 valid, the clock card
    // is slot 2's selector.
    for (int slot = 1; slot <= kCardSlots && clock_card == 0; ++slot) {
        clock_card = card_segment_selectors[static_cast<size_t>(slot)];
    }

    const ProtocolNames configured = configured_protocol_names();
    for (int card = 1; card <= kCardSlots; ++card) {
        const uint8_t choice = console_config.dmx_card_choice(card);
        // Choice c names slot (c + 1) / 2 and half 1 when odd, half 2 when even: choice 3 is slot
        // 2, half 1, and choice 4 is slot 2, half 2. Choice 0, or one above 2*kCardSlots, leaves
        // the card unbound.
        if (choice == 0 || choice > 2 * kCardSlots) continue;
        const int slot = (choice + 1) / 2;
        // The segment comes from the fixed kCardSlotSegments table, not from the configured card
        // segment.
        const uint16_t selector = map_segment(kCardSlotSegments[static_cast<size_t>(slot)]);
        if (selector == 0 || !check_card_signature(selector)) continue;
        // A card takes its slot's protocol names only once the slot's card has passed the
        // signature check.
        copy_protocol_names(configured, card, slot);
        dmx_card_selectors[static_cast<size_t>(card)] = selector;
        dmx_card_half[static_cast<size_t>(card)] = (choice % 2 == 1) ? 1 : 2;
    }
}

void read_card_memory_map() {
    for (int card = 1; card <= kCardSlots; ++card) read_dmx_card_offsets(card);
    read_console_offsets();
    // With no console card the read gives 0 and the writes are dropped.
    if (peek_card_word(console_card_selector, kKeyFifoBaseCell) == 0) {
        poke_card_word(console_card_selector, kKeyFifoBaseCell, kEmptyKeyFifo);
        poke_card_word(console_card_selector, kKeyFifoReadCell, kEmptyKeyFifo);
        poke_card_word(console_card_selector, kKeyFifoWriteCell, kEmptyKeyFifo);
    }
}

void probe_interface_driver() {
    platform::Regs regs;
    regs.set_ax(kSyncDriverProbe);
    platform::int386(kSyncDriverInterrupt, regs);
    sync_interface_selector = map_segment(regs.ax());
    // The register offsets are set even when the interface turns out to be absent.
    sync_register_offsets = kSyncRegisterOffsets;
    for (uint32_t i = 0; i < kSyncSignature.size(); ++i) {
        // A refused mapping leaves selector 0, whose reads give 0, so the signature fails and the
        // interface counts as absent.
        if (peek_card_byte(sync_interface_selector, kSyncSignatureCell + i) != static_cast<uint8_t>(kSyncSignature[i])) {
            sync_interface_selector = 0;
            break;
        }
    }
    sound_input_present =
        (sync_interface_selector != 0 && peek_card_byte(sync_interface_selector, kSoundInputMarkerCell) == kSoundInputMarker)
            ? 1
            : 0;
}

void read_eprom_versions() {
    card_firmware_versions = {};
    for (int card = 1; card <= kCardSlots; ++card) {
        const uint16_t selector = dmx_card_selectors[static_cast<size_t>(card)];
        if (selector != 0) card_firmware_versions[static_cast<size_t>(card)] = read_firmware_version(selector);
    }
    if (console_card_selector != 0) card_firmware_versions[0] = read_firmware_version(console_card_selector);
}

void read_console_options() {
    const uint8_t options = peek_card_byte(console_card_selector, kOptionCell);
    const uint8_t playbacks_configured = console_config.analogue_playbacks() != 0 ? 1 : 0;
    HwOptionFlags& flags = hw_option_flags;
    // Each flag is 0 or 1, because bit_set and the configuration tests give only those values.
    flags.analogue_section = bit_set(options, kOptionAnalogueSection);
    // Without the analogue section the masters, playbacks and wing are off, but the wing port
    // check further down can turn the playback wing back on.
    if (flags.analogue_section == 0) {
        flags.analogue_masters = 0;
        flags.analogue_playbacks = 0;
        flags.playback_wing = 0;
    } else {
        flags.analogue_masters = console_config.analogue_masters() != 0 ? 1 : 0;
        flags.analogue_playbacks = playbacks_configured;
        flags.playback_wing = playbacks_configured != 0 ? bit_set(options, kOptionWing) : 0;
    }
    // A belt, display or key option needs both the card's bit and the configuration's switch.
    flags.function_belts = bit_set(options, kOptionFunctionBelts) & (console_config.function_belts() != 0 ? 1 : 0);
    flags.sequence_belts = bit_set(options, kOptionSequenceBelts) & (console_config.sequence_belts() != 0 ? 1 : 0);
    flags.displays = bit_set(options, kOptionDisplays) & (console_config.displays() != 0 ? 1 : 0);
    flags.hardware_keys = bit_set(options, kOptionHardwareKeys) & (console_config.hardware_keys() != 0 ? 1 : 0);
    flags.wing_port = bit_set(peek_card_byte(console_card_selector, kOptionCell2), kWingConnected);
    // A connected wing enables the playback wing whenever analogue playbacks are configured, even
    // without the analogue section bit.
    if (flags.wing_port != 0 && playbacks_configured != 0) flags.playback_wing = 1;
    flags.small_console_keys = console_config.small_console_keys() != 0 ? 1 : 0;
}

void check_memory() {
    if (!allocate_show_tables()) show_memory_failure();
}

void watch_wing() {
    // A notice that is due to end is ended first, on every call, even when the connection has not
    // changed.
    end_wing_notice_when_due();
    const uint8_t connected = bit_set(peek_card_byte(console_card_selector, kOptionCell2), kWingConnected);
    if (connected == hw_option_flags.wing_port) return;
    // On any change, including a loss, the playback wing stays enabled when analogue playbacks are
    // configured.
    if (console_config.analogue_playbacks() != 0) hw_option_flags.playback_wing = 1;
    hw_option_flags.wing_port = connected;
    start_wing_notice(connected != 0 ? kWingDetected : kWingLost);
    const uint8_t shown_bank = playback::wing_bank;
    // Selects the other bank and then the bank that was shown, so the shown bank is selected anew.
    playback::select_wing_lcd_bank(shown_bank == 0 ? 1 : 0);
    playback::select_wing_lcd_bank(shown_bank);
    // The two transparency key LEDs are set again to match the current modes.
    refresh_transparency_led(KEY_TRANSPARENT_PLB, playback::playback_transparent_mode);
    refresh_transparency_led(KEY_TRANSPARENT_SEQ, playback::sequence_transparent_mode);
}

}  // namespace runtime
