/*
 * Emulates the SMPTE/MIDI card's side of its 4 KB register window, which the console reads and
 * writes through selectors. power_on, run by the constructor and by fit, clears the window and
 * writes the signature, the ring registers and the optional sound marker; many entry points do
 * nothing until fitted is set. Incoming MIDI bytes go through feed_midi_byte into ring words,
 * overflowing into a fixed pending store that move_pending_midi_words drains as bytes arrive and
 * the clock moves. run_command logs each command, collects MIDI OUT bytes, switches sound and
 * passes timecode codes on; both those codes and elapse_ms end in follow_timecode, which rewrites
 * the reader registers.
 */
#include "platform/sync_card.h"

#include <algorithm>

#include "platform/machine.h"

namespace platform {

namespace {

// Offsets past the window are dropped silently; every register offset used here lies below 0x1000.
void put_byte(std::span<uint8_t> s, uint32_t offset, uint8_t value) {
    if (offset < s.size()) s[offset] = value;
}

// Words are read and written whole or not at all.
bool fits(std::span<const uint8_t> s, uint32_t offset, uint32_t bytes) {
    // The size test comes first so that size - bytes cannot wrap; with 0x1000 bytes, a word at
    // 0xFFE fits and one at 0xFFF does not.
    return s.size() >= bytes && offset <= s.size() - bytes;
}

// Low byte first, the order far_peek_word uses when the console reads the same register.
void put_word(std::span<uint8_t> s, uint32_t offset, uint16_t value) {
    if (!fits(s, offset, 2)) return;
    s[offset] = static_cast<uint8_t>(value);
    s[offset + 1] = static_cast<uint8_t>(value >> 8);
}

uint8_t get_byte(std::span<const uint8_t> s, uint32_t offset) { return offset < s.size() ? s[offset] : 0; }

uint16_t get_word(std::span<const uint8_t> s, uint32_t offset) {
    if (!fits(s, offset, 2)) return 0;
    return static_cast<uint16_t>(s[offset] | (s[offset + 1] << 8));
}

// The ring registers can be written by the console, so each index is checked: with base 0x200,
// 0x27E is valid while 0x280 and 0x201 are not.
bool inside_ring(uint32_t index, uint32_t base) {
    return index >= base && index < base + kMidiRingBytes && (index - base) % 2 == 0;
}

}  // namespace

// The window is filled here but fitted stays false, so window() is empty until fit.
SyncCard::SyncCard() { power_on(false); }

// Leaves the ring empty, with its read and write indexes both at its base.
void SyncCard::power_on(bool sound_inputs) {
    std::fill(memory_.begin(), memory_.end(), uint8_t{0});
    command_log_.clear();
    timecode_ = Timecode{};
    constexpr std::array<char, 5> kSignature = {'S', 'M', 'P', 'T', 'E'};
    for (uint32_t i = 0; i < kSignature.size(); ++i) {
        put_byte(memory_, kSyncSignature + i, static_cast<uint8_t>(kSignature[i]));
    }
    // read_port answers only while this 'C' is in place.
    if (sound_inputs) put_byte(memory_, kSyncSoundInputMarker, 'C');
    put_word(memory_, kMidiRingBaseRegister, kMidiRingOffset);
    put_word(memory_, kMidiReadIndex, kMidiRingOffset);
    put_word(memory_, kMidiWriteIndex, kMidiRingOffset);
    midi_in_ = {};
    midi_in_pending_.first = 0;
    midi_in_pending_.count = 0;
    midi_in_lost_ = 0;
    midi_out_log_.clear();
    midi_out_pending_.clear();
    // With room for the whole cap reserved, run_command's push_back never allocates.
    midi_out_pending_.reserve(kMidiOutPendingBytes);
    sound_on_ = false;
    if (sound_inputs) put_word(memory_, kSoundPortBaseRegister, kSoundPortBase);
}

// Fitting again powers on again, clearing the window, the logs and any waiting MIDI.
void SyncCard::fit(bool sound_inputs) {
    power_on(sound_inputs);
    fitted = true;
}

// The memory is kept; only window() and the fitted checks change.
void SyncCard::remove() { fitted = false; }

std::span<uint8_t> SyncCard::window() { return fitted ? std::span<uint8_t>(memory_) : std::span<uint8_t>(); }

bool SyncCard::append_midi_word(uint16_t word) {
    if (!fitted) return false;
    // Read afresh on each call because the console moves the read index.
    const uint32_t base = get_word(memory_, kMidiRingBaseRegister);
    const uint32_t read = get_word(memory_, kMidiReadIndex);
    const uint32_t write = get_word(memory_, kMidiWriteIndex);
    if (base + kMidiRingBytes > memory_.size() || !inside_ring(read, base) || !inside_ring(write, base)) {
        return false;
    }
    // Wraps to the base: with base 0x200, a write index of 0x27E moves to 0x200.
    const uint32_t next = write + 2 >= base + kMidiRingBytes ? base : write + 2;
    if (next == read) return false;  // full: one position stays free so full never looks empty
    put_word(memory_, write, word);
    put_word(memory_, kMidiWriteIndex, static_cast<uint16_t>(next));
    return true;
}

// ------------------------------------------------------------------ MIDI in

namespace {

constexpr uint8_t kStatusBit = 0x80;
constexpr uint8_t kSysexStart = 0xF0;
constexpr uint8_t kSysexEnd = 0xF7;
constexpr uint8_t kMidiClock = 0xF8;
constexpr uint8_t kNoteOff = 0x80;
constexpr uint8_t kNoteOn = 0x90;
constexpr uint16_t kLoneSysexEnd = 0xF700;

}  // namespace

// For channel messages only the high nibble counts: 0xC3 needs 1 data byte, 0x93 needs 2.
int midi_data_bytes(uint8_t status) {
    if (status < 0xF0) return (status & 0xF0) == 0xC0 || (status & 0xF0) == 0xD0 ? 1 : 2;
    switch (status) {
        case 0xF1:
        case 0xF3:
            return 1;
        case 0xF2:
            return 2;
        case 0xF6:
            return 0;
        default:
            return -1;
    }
}

// With base 0x200, read 0x210 and write 0x208: (0x208 + 128 - 0x210) % 128 = 120 bytes, 60 words
// used, 64 - 1 - 60 = 3 free. Invalid registers give 0, so every word then waits in the card.
uint32_t SyncCard::ring_free_words() const {
    const uint32_t base = get_word(memory_, kMidiRingBaseRegister);
    const uint32_t read = get_word(memory_, kMidiReadIndex);
    const uint32_t write = get_word(memory_, kMidiWriteIndex);
    if (base + kMidiRingBytes > memory_.size() || !inside_ring(read, base) || !inside_ring(write, base)) return 0;
    const uint32_t used = (write + kMidiRingBytes - read) % kMidiRingBytes / 2;
    return kMidiRingBytes / 2 - 1 - used;  // one position stays free
}

bool SyncCard::midi_input_waiting() const {
    if (!fitted) return false;
    // Waiting words count as input, since they reach the ring later.
    return midi_in_pending_.count > 0 || get_word(memory_, kMidiReadIndex) != get_word(memory_, kMidiWriteIndex);
}

uint16_t SyncCard::midi_read_index() const { return get_word(memory_, kMidiReadIndex); }
uint16_t SyncCard::midi_write_index() const { return get_word(memory_, kMidiWriteIndex); }

bool SyncCard::queue_midi_words(std::span<const uint16_t> words) {
    PendingWords& p = midi_in_pending_;
    // The ring is written directly only while nothing waits, so new words never overtake older
    // ones.
    if (p.count == 0 && ring_free_words() >= words.size()) {
        for (const uint16_t word : words) append_midi_word(word);
        return true;
    }
    // All or none: a message is never split between stored and dropped.
    if (p.words.size() - p.count < words.size()) return false;
    for (const uint16_t word : words) p.words[(p.first + p.count++) % p.words.size()] = word;
    return true;
}

void SyncCard::move_pending_midi_words() {
    PendingWords& p = midi_in_pending_;
    // Stops at the first word the ring refuses, keeping the rest in order.
    while (p.count > 0 && append_midi_word(p.words[p.first])) {
        p.first = (p.first + 1) % p.words.size();
        --p.count;
    }
}

bool SyncCard::append_midi_message(uint16_t status_word, uint16_t data_word, bool with_data) {
    const std::array<uint16_t, 2> words = {status_word, data_word};
    if (queue_midi_words(std::span<const uint16_t>(words.data(), with_data ? 2 : 1))) return true;
    ++midi_in_lost_;
    return false;
}

void SyncCard::feed_midi_bytes(std::span<const uint8_t> bytes) {
    if (!fitted) return;
    // Waiting words are moved first so they take ring room before the new bytes do.
    move_pending_midi_words();
    for (const uint8_t byte : bytes) feed_midi_byte(byte);
}

void SyncCard::feed_midi_byte(uint8_t byte) {
    MidiInParser& p = midi_in_;
    // A clock is counted even in the middle of a message and leaves the parser as it was.
    if (byte == kMidiClock) {
        count_midi_clocks(1);
        return;
    }
    if (byte > kMidiClock) return;  // other real-time bytes pass through messages unseen
    if (byte == kSysexStart) {
        // in_sysex is set only when the start word was stored, so a SysEx whose start was lost
        // passes none of its data.
        p = MidiInParser{};
        p.in_sysex = append_midi_message(static_cast<uint16_t>(kSysexStart << 8), 0, false);
        return;
    }
    if (byte == kSysexEnd) {
        if (p.in_sysex) {
            // An odd last byte shares its word with F7: F0 41 F7 gives F000h then 41F7h, while F0
            // 41 10 F7 gives F000h, 4110h, F700h.
            append_midi_message(p.sysex_half ? static_cast<uint16_t>(p.sysex_byte << 8 | kSysexEnd) : kLoneSysexEnd, 0,
                                false);
        }
        p = MidiInParser{};  // a stray End of Exclusive is dropped
        return;
    }
    if ((byte & kStatusBit) != 0) {
        // Running status is cleared too, so an undefined status leaves later data bytes stray; F6h
        // becomes the single word F600h.
        p = MidiInParser{};  // any status ends an unfinished SysEx or message
        const int needed = midi_data_bytes(byte);
        if (needed < 0) return;
        if (needed == 0) {
            append_midi_message(static_cast<uint16_t>(byte << 8), 0, false);
            return;
        }
        p.running_status = byte;
        p.needed = static_cast<uint8_t>(needed);
        return;
    }
    if (p.in_sysex) {
        if (p.sysex_half) {
            // A SysEx that lost a word is not passed on cut: the rest of it is dropped.
            if (!append_midi_message(static_cast<uint16_t>(p.sysex_byte << 8 | byte), 0, false)) p = MidiInParser{};
            // Also runs after the reset above, leaving a fresh parser outside any SysEx, so later
            // data bytes are stray.
            p.sysex_half = false;
        } else {
            p.sysex_byte = byte;
            p.sysex_half = true;
        }
        return;
    }
    if (p.running_status == 0) return;  // data without a status
    // Only the first data byte is kept; the last one is the current byte.
    if (p.have == 0) p.data1 = byte;
    if (++p.have < p.needed) return;
    // 93 3C 00 gives status 8003h and data 3C00h; C2 05 gives C002h and 0500h, data 2 being 0.
    const uint8_t data2 = p.needed == 2 ? byte : 0;
    uint16_t status_word = static_cast<uint16_t>(p.running_status << 8);
    if (p.running_status < 0xF0) {
        uint8_t kind = p.running_status & 0xF0;
        if (kind == kNoteOn && data2 == 0) kind = kNoteOff;
        status_word = static_cast<uint16_t>(kind << 8 | (p.running_status & 0x0F));
    }
    append_midi_message(status_word, static_cast<uint16_t>(p.data1 << 8 | data2), true);
    // Channel statuses stay open, so further data bytes form further messages of the same kind.
    p.have = 0;
    if (p.running_status >= 0xF0) p.running_status = 0;  // system common keeps no running status
}

// ------------------------------------------------------------------ MIDI out

std::vector<uint8_t> SyncCard::midi_out_log() const { return midi_out_log_.to_vector(); }

std::vector<uint8_t> SyncCard::take_midi_out() {
    // Sized to everything waiting, so the span overload takes it all.
    std::vector<uint8_t> out(midi_out_pending_.size());
    out.resize(take_midi_out(out));
    return out;
}

size_t SyncCard::take_midi_out(std::span<uint8_t> into) {
    const size_t count = std::min(into.size(), midi_out_pending_.size());
    std::copy_n(midi_out_pending_.begin(), count, into.begin());
    // Erasing keeps the store's room: the next bytes need no new block.
    midi_out_pending_.erase(midi_out_pending_.begin(), midi_out_pending_.begin() + static_cast<std::ptrdiff_t>(count));
    return count;
}

// ------------------------------------------------------------------ sound inputs

void SyncCard::set_band_levels(const std::array<uint8_t, kSoundBands>& levels) { band_levels_ = levels; }

// The clock restarts, so each band begins its first beat in the high quarter.
void SyncCard::set_sound_pulses(const std::array<uint16_t, kSoundBands>& bpm) {
    pulse_bpm_ = bpm;
    pulse_clock_ms_ = 0;
}

void SyncCard::follow_sound_pulses(uint32_t ms) {
    pulse_clock_ms_ += ms;
    for (size_t band = 0; band < pulse_bpm_.size(); ++band) {
        if (pulse_bpm_[band] == 0) continue;
        // 120 bpm gives a 500 ms period, high for the first 125 ms; bands at 0 bpm are skipped
        // before the division.
        const uint64_t period_ms = 60000u / pulse_bpm_[band];
        band_levels_[band] = pulse_clock_ms_ % period_ms < period_ms / 4 ? kPulseHighLevel : kPulseLowLevel;
    }
}

bool SyncCard::read_port(uint16_t port, uint8_t& value) const {
    if (!fitted || get_byte(memory_, kSyncSoundInputMarker) != 'C') return false;
    const uint16_t base = get_word(memory_, kSoundPortBaseRegister);
    // With base 300h, ports 304h..308h map to bands [0..4]; a known port still reads 0 while sound
    // is off.
    if (port < base + 4 || port > base + 3 + kSoundBands) return false;
    value = sound_on_ ? band_levels_[static_cast<size_t>(port - base - 4)] : 0;
    return true;
}

void SyncCard::count_midi_clocks(uint16_t clocks) {
    if (!fitted) return;
    // The 16-bit cast makes the count wrap, as the header says.
    put_word(memory_, kMidiClockCount, static_cast<uint16_t>(get_word(memory_, kMidiClockCount) + clocks));
}

uint8_t SyncCard::peek_byte(uint32_t offset) const { return get_byte(memory_, offset); }

uint16_t SyncCard::peek_word(uint32_t offset) const { return get_word(memory_, offset); }

void SyncCard::run_command(uint16_t ax) {
    if (!fitted) return;
    // The command comes from the register, not from AX; every call is logged, unknown codes
    // included.
    const uint16_t code = get_word(memory_, kSyncCommandRegister);
    command_log_.push(SyncCommand{code, ax});
    if (code == kSyncCommandMidiByte) {
        const auto byte = static_cast<uint8_t>(ax);
        midi_out_log_.push(byte);
        // Past the cap, bytes still reach the log but not the host.
        if (midi_out_pending_.size() < kMidiOutPendingBytes) midi_out_pending_.push_back(byte);
    } else if (code == kSyncCommandSoundOn) {
        sound_on_ = true;
    } else if (code == kSyncCommandSoundOff) {
        sound_on_ = false;
    }
    // Every code is also offered to the timecode side, which ignores codes it does not know.
    run_timecode_command(code);
}

// ---- Timecode ----

namespace {
constexpr uint32_t kFramesPerDaySeconds = 86400;
}

SmpteTime smpte_time_of_frame(uint32_t frame, uint32_t fps) {
    // Frames wrap at a day: at 25 fps, frame 90061 is 1:00:02, frame 11.
    const uint32_t in_day = frame % (kFramesPerDaySeconds * fps);
    const uint32_t seconds = in_day / fps;
    return SmpteTime{static_cast<uint8_t>(seconds / 3600), static_cast<uint8_t>(seconds / 60 % 60),
                     static_cast<uint8_t>(seconds % 60), static_cast<uint8_t>(in_day % fps)};
}

void SyncCard::run_timecode_command(uint16_t code) {
    Timecode& t = timecode_;
    switch (code) {
        case kSmpteStopReader: t.reader_running = false; break;
        case kSmpteStartReader: t.reader_running = true; break;
        case kSmptePrepareGenerator:
            t.generator_running = false;
            // The generator's rate is read 20h above the reader's rate register, at 136h, and kept
            // within 0..3.
            t.generator_rate = get_byte(memory_, kSmpteReaderRate + kSmpteGeneratorOffset) % kSmpteRateCodes;
            break;
        case kSmpteLoadGeneratorTime: {
            const uint32_t fps = smpte_frames_per_second(t.generator_rate);
            const uint32_t h = get_byte(memory_, kSmpteReaderHours + kSmpteGeneratorOffset);
            const uint32_t m = get_byte(memory_, kSmpteReaderMinutes + kSmpteGeneratorOffset);
            const uint32_t s = get_byte(memory_, kSmpteReaderSeconds + kSmpteGeneratorOffset);
            const uint32_t f = get_byte(memory_, kSmpteReaderFrames + kSmpteGeneratorOffset);
            // Frames are clamped to the rate: 1:00:00:30 at 25 fps loads 3600 * 25 + 24 = 90024.
            t.generator_start_frame = ((h * 60 + m) * 60 + s) * fps + std::min(f, fps - 1);
            break;
        }
        case kSmpteStartGenerator:
            t.generator_running = true;
            // The generator starts from the loaded frame each time command 3 runs.
            t.generator_ms = 0;
            break;
        case kSmpteStopGenerator: t.generator_running = false; break;
        // Other codes return before follow_timecode, leaving the reader registers as they were.
        default: return;
    }
    follow_timecode();
}

void SyncCard::elapse_ms(uint32_t ms) {
    if (!fitted) return;
    move_pending_midi_words();
    timecode_.power_on_ms += ms;
    // power_on_ms always advances, since the outside generator keeps running; generator_ms only
    // while the generator runs.
    if (timecode_.generator_running) timecode_.generator_ms += ms;
    follow_timecode();
}

// The reader registers take what the reader hears now: the running
// generator, else SMPTE IN while the reader is started.
void SyncCard::follow_timecode() {
    const Timecode& t = timecode_;
    if (reader_by_test) return;
    if (t.generator_running) {
        const uint32_t fps = smpte_frames_per_second(t.generator_rate);
        // At 25 fps, 2000 ms after command 3 the reader shows the start frame plus 50.
        show_reader_frame(static_cast<uint32_t>(t.generator_start_frame + t.generator_ms * fps / 1000),
                          t.generator_rate);
    } else if (t.reader_running && smpte_in.outside) {
        const uint32_t fps = smpte_frames_per_second(smpte_in.rate_code);
        show_reader_frame(static_cast<uint32_t>(smpte_in.start_frame + t.power_on_ms * fps / 1000),
                          smpte_in.rate_code);
    }
}

void SyncCard::show_reader_frame(uint32_t frame, uint8_t rate_code) {
    Timecode& t = timecode_;
    // Unchanged frame and rate write nothing, so the counter moves once per new frame.
    if (t.last_frame == static_cast<int64_t>(frame) && t.last_rate == rate_code) return;
    t.last_frame = frame;
    t.last_rate = rate_code;
    const SmpteTime time = smpte_time_of_frame(frame, smpte_frames_per_second(rate_code));
    put_byte(memory_, kSmpteReaderHours, time.hours);
    put_byte(memory_, kSmpteReaderMinutes, time.minutes);
    put_byte(memory_, kSmpteReaderSeconds, time.seconds);
    put_byte(memory_, kSmpteReaderFrames, time.frames);
    put_byte(memory_, kSmpteReaderRate, rate_code);
    uint16_t counter = static_cast<uint16_t>(get_word(memory_, kSmpteFrameCounter) + 1);
    if (counter == 0) counter = 1;  // 0 means "no time yet" to the reader's users
    put_word(memory_, kSmpteFrameCounter, counter);
}

std::vector<SyncCommand> SyncCard::commands() const { return command_log_.to_vector(); }

void sync_driver_interrupt(Regs& regs) {
    SyncCard& card = machine().sync;
    if (!card.fitted) return;
    // The probe answers the window's segment without touching the command register or the log.
    if (regs.ax() == kSyncProbe) {
        regs.set_ax(card.segment);
        return;
    }
    card.run_command(regs.ax());
}

}  // namespace platform
