// MIDI input from the SMPTE/MIDI card: the ring of words its driver fills,
// assembled into messages one word per call, MIDI Show Control GO and
// OPEN_CUE_LIST decoded from System Exclusive, and the card's MIDI clock
// count turned into beats (one per 24 clocks).
#pragma once
#include <cstddef>
#include <cstdint>

#include "sync/midi_events.h"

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
// out: keep_midi_input takes every word the ring holds into a queue of
// finished events that keeps their order, each with the stamp of the poll
// that kept it (so that the runtime takes what several sources kept in one
// order). The clock is followed (its count taken, its stop seen), but the
// beats it gives in the hold are not kept: played after it, a hold's worth
// of beats would come in a burst. A show-control field refused meanwhile is
// said where its message stands in the queue, not in the hold.
//
// The queue keeps kKeptMidiOthers events of any kind; past them only
// commands (those is_command names: a show GO, a cue call) and refusals, up
// to kKeptMidiEvents in all, so that a cable's full rate through a long hold
// does not push a GO out. What finds no room is lost, counted, and said
// ("MIDI IN: 12 MESSAGES LOST IN A WAIT") where it would have stood in the
// queue. The queue is a fixed ring: nothing is allocated.
constexpr size_t kKeptMidiOthers = 4096;
constexpr size_t kKeptMidiEvents = kKeptMidiOthers + 256;
using MidiCommandTest = bool (*)(const MidiEvent& event);
void keep_midi_input(uint64_t stamp, MidiCommandTest is_command);
// True while the queue holds an entry.
bool kept_midi_input_waits();
// The stamp of the oldest entry (only while one waits).
uint64_t oldest_kept_midi_stamp();
// The oldest entry: the loss before it and its refused fields said, its
// event (when it has one) put in midi_event. True when midi_event holds an
// event.
bool take_kept_midi_event();
// Drops every word waiting in the ring, and the events kept through a hold
// and what was lost of them, unsaid.
void reset_midi_input();

// Every global of this module back to its value at program load (a clean start for each test).
void reset_midi_input_globals();

}  // namespace synchro
