// MIDI input from the SMPTE/MIDI card: the ring of words its driver fills,
// assembled into messages one word per call, MIDI Show Control GO and
// OPEN_CUE_LIST decoded from System Exclusive, and the card's MIDI clock
// count turned into beats (one per 24 clocks).
#pragma once
#include <cstddef>
#include <cstdint>

namespace synchro {

// Special event statuses (the high byte of the event's word 1).
constexpr uint8_t kMidiEventShowGo = 0xF0;    // word 2: the cue slot
constexpr uint8_t kMidiEventOpenList = 0xF1;  // word 2: the list number 0..127
constexpr uint8_t kMidiEventBeat = 0xF8;
constexpr int kSysexBufferBytes = 256;

// One ring word; true when midi_event holds a new event (the poll then
// raises the MIDI input flag). False at once without the card.
bool poll_midi_input();

// While the show's commands are held (runtime/long_work.h), MIDI is still
// taken off the card, so that its store never fills and pushes messages
// out: keep_midi_input takes every word the ring holds, then the clock's
// count (its beats), into a queue of finished events that keeps their
// order. A show-control field refused meanwhile is said where its message
// stands in the queue, not in the hold. When the queue is full the words
// wait on the card. The queue is a fixed ring: nothing is allocated.
constexpr size_t kKeptMidiEvents = 1024;
void keep_midi_input();
// True while the queue holds an entry.
bool kept_midi_input_waits();
// The oldest entry: its refused fields said, its event (when it has one)
// put in midi_event. True when midi_event holds an event.
bool take_kept_midi_event();
// Drops every word waiting in the ring, and the events kept through a hold.
void reset_midi_input();

// Every global of this module back to its value at program load (a clean start for each test).
void reset_midi_input_globals();

}  // namespace synchro
