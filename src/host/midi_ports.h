// The SMPTE/MIDI card's MIDI IN and OUT on the host: one input and one output
// port named after the program, on the ALSA sequencer, or on a running JACK
// server when no ALSA sequencer can be opened.
//
// ALSA: clients "<program>-in" and "<program>-out", each with the port
// "midi" (connect a keyboard with aconnect, watch the output with aseqdump).
// JACK: the ports "<program>-in:midi" and "<program>-out:midi" (jack_connect).
// What arrives is kept by the input's own thread, which wakes the host
// (midi_input_wake_fd); the host's pump feeds it to the card's MIDI IN as
// bytes, and what the console sent on MIDI OUT leaves as messages. With neither, or BRAVINOX_MIDI=off, there are no ports; that is
// said once and the console runs on.
#pragma once
#include <cstdint>
#include <span>
#include <string>

#include "platform/sync_card.h"

namespace host {

// Opens the ports (nothing when they cannot be had) and says which it opened.
void open_midi_ports(const char* program_name);
// Moves what waits between the ports and the card; true when anything moved.
// Messages MIDI IN lost (the ports' arrivals full, or the card's store) are
// said on the terminal, at most once a second.
bool pump_midi_ports(platform::SyncCard& card);
void close_midi_ports();
// For the host's sleep: a descriptor that turns readable when MIDI arrives
// (already readable when it waits to be pumped); -1 without ports.
int midi_input_wake_fd();

// What MIDI IN lost and what of it the terminal was told.
struct MidiLossNotice {
    uint64_t told = 0;         // messages lost that a line has told of
    int64_t told_at_ms = -1;   // when the last line was said; -1: never
};
// The line that tells of the messages lost since the last line (lost_total
// counts from the start), or "" when none were, or the last line is less
// than a second old (those lost meanwhile are told by the next line).
std::string midi_loss_line(MidiLossNotice& notice, uint64_t lost_total, int64_t now_ms);

// The next MIDI message of the bytes the console sent, from `at` on (each
// starts at a status byte; data bytes before any status are dropped); `at`
// moves past it. Empty when no message is left.
std::span<const uint8_t> next_midi_message(std::span<const uint8_t> bytes, size_t& at);

// Where the console's MIDI OUT messages go: the output port in a real run.
using MidiMessageSink = void (*)(void* context, std::span<const uint8_t> message);
// Takes what the console sent on the card's MIDI OUT and hands it to the
// sink message by message; true when there was any. Allocates nothing (the
// bytes pass through a buffer of the host's).
bool send_midi_out(platform::SyncCard& card, MidiMessageSink sink, void* context);

}  // namespace host
