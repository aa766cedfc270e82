/*
 * Holds the timecode mode and source and the audio-input setup and beat counters, each with its
 * reset. It also sends commands to the SMPTE/MIDI card: the command word is written into the
 * card's register, then interrupt 68h is raised with AX.
 */
#include "sync/sync_services.h"

#include "platform/dos_files.h"
#include "platform/interrupts.h"
#include "platform/selectors.h"
#include "runtime/card_discovery.h"
#include "runtime/config_records.h"
#include "runtime/step_log.h"

namespace synchro {

namespace {

constexpr uint32_t kCommandRegister = 0x150;
constexpr uint16_t kCommandMidiInputOn = 0x11;
constexpr uint16_t kCommandAudioOff = 0x16;

}  // namespace

void send_card_command(uint16_t command, uint16_t ax) {
    const uint16_t selector = runtime::sync_interface_selector;
    // A selector of 0 means no card was found, so nothing is written or raised.
    if (selector == 0) return;
    platform::far_poke_word(selector, kCommandRegister, command);
    platform::Regs regs;
    regs.set_ax(ax);
    platform::int386(0x68, regs);
}

uint8_t timecode_mode = 0;
// 1 is PC-TIMER, the source the reset returns to.
uint8_t timecode_source = 1;
std::array<uint32_t, kAudioBands + 1> audio_beat_counters{};

std::array<uint8_t, kAudioInputParameters + 1> audio_input_setup = kAudioInputDefaults;

void reset_sync_services_globals() {
    audio_input_setup = kAudioInputDefaults;
    timecode_mode = 0;
    timecode_source = 1;
    audio_beat_counters = {};
}

void stop_audio_inputs() { send_card_command(kCommandAudioOff); }

void enable_card_midi() { send_card_command(kCommandMidiInputOn); }

}  // namespace synchro
