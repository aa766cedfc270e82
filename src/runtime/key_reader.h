// The key reader: the one routine through which the system reads input.
//
// `get_key` waits, running the background poll, until a source has an event,
// takes exactly one event from the first pending source and either returns it
// as a console key code or acts on it itself. Five physical sources share one
// key-code space: the PC keyboard, the console's key matrix (a FIFO of words
// on the console card), the keys of the small console (the keyboard ring),
// a remote cue call received on DMX input 1, and MIDI; the sixth is the key
// a dialog pushed back. The sequence, master and playback flash keys, the
// key macros and the blind key act inside the reader, so the show can be
// played while any dialog waits. While the show's commands are held (a
// question inside a store's kept change, long_work.h) a remote cue call and
// MIDI are kept, in one order across the two, and taken by the first reads
// after it: a kept event that acts on the show as the next, those that act
// on nothing (notes no playback or sequence has learned, say) at once, up to
// the next that acts.
//
// Also here: the pollers the background poll asks for input, the flush of
// all key buffers, the handlers of the hardware key groups and the key macros.
#pragma once
#include <cstddef>
#include <cstdint>

#include "runtime/key_codes.h"
#include "sync/midi_events.h"

namespace runtime {

// Console FIFO word: bit 15 press, bits 8-14 matrix row, bits 0-7 column.
constexpr uint16_t KEY_FIFO_PRESS = 0x8000;

// The key groups that act inside the reader are the sequence keys of the
// sequence belts, the master and playback flash keys, the key macros and
// the blind key (key_codes.h).
constexpr uint8_t kKeyMacros = 15;

// Card address of the first word of the console key FIFO, read at the
// first `get_key` call.
extern uint16_t key_fifo_base;

// A PC key arrives as a press and, at the next call, as its release.
extern int16_t pc_release_pending;
extern int16_t pc_pending_key;

// The bytes of the previous remote-cue poll.
struct RemoteCueBytes {
    uint8_t trigger = 0;
    uint8_t page = 0;
    uint8_t cue = 0;
    uint8_t point = 0;
};
extern RemoteCueBytes remote_cue_last;
// The bytes of the remote cue call taken next (as they were at its edge).
extern RemoteCueBytes remote_cue_call;

// Events the reader has taken that act on the show: a key press it returns,
// a press or release the key groups, the key macros or the blind key take
// inside, a remote cue call, a MIDI event.
extern uint64_t key_events_acted;

// Every global of this module back to its value at program load (a clean start for each test).
void reset_key_reader_globals();

// Waits (running the background poll) for one input event; true for a key
// press the caller is to act on, with the key code in *key (0 on entry).
bool get_key(int16_t* key);

// The background poll's input sources.
bool is_console_key_pending();  // the console FIFO holds a word
bool is_pc_key_pending();       // the keyboard ring holds a word
bool poll_remote_cue_input();   // a remote cue call arrived on DMX input 1

// While the show's commands are held: the remote cue input is polled all
// the same and each call seen is kept (its bytes, and the stamp of the poll
// that kept it, so that MIDI kept beside it goes in one order with it),
// oldest first, up to kKeptRemoteCueCalls, so that a call raised and let go
// during the hold is still taken after it. A call past them is lost, and
// said as the next kept call is taken ("REMOTE CUE: 2 CALLS LOST IN A WAIT").
constexpr size_t kKeptRemoteCueCalls = 256;
void keep_remote_cue_call(uint64_t stamp);
bool kept_remote_cue_call_waits();
// The oldest kept call into remote_cue_call; false when none is kept.
bool take_kept_remote_cue_call();
// The kept MIDI event goes before the kept remote cue call (none waits, or
// it was kept by a later poll); false when no MIDI is kept.
bool kept_midi_goes_next();
// Drops the kept calls, and what was lost of them, unsaid (a restart: the
// new show plays nothing given to the old one).
void drop_kept_remote_cue_calls();

// A MIDI event that calls a cue (a show GO, a learned cue call) or opens a
// list: kept through a hold before notes and clocks.
bool midi_event_is_command(const synchro::MidiEvent& event);

// Keys typed while the disk held a command, as the wait ends: they are
// taken one a frame (keys_one_a_frame, long_work.h) until the characters
// and words the keyboards held then have been read; keys typed after them
// come as fast as they are read.
void take_keys_of_the_wait_one_a_frame();
bool keys_of_the_wait_left();
// Empties the key FIFOs of all cards and clears `key_down_table`.
void flush_key_buffers();

// The hardware key groups (press 1, release 0) and the key macros 1..15.
void handle_sequence_key(int16_t key, uint8_t press);
void handle_master_key(int16_t key, uint8_t press);
void handle_playback_key(int16_t key, uint8_t press);
void run_key_macro(uint8_t macro);

// A remote cue byte as a number: itself in DIGITAL mode, byte / 2.55 rounded
// half up in PERCENTAGE mode.
uint8_t decode_remote_cue_byte(uint8_t value, uint8_t mode);
// Cue slot of a remote cue call: page 1..16, cue 1..70, point 0..9; 0 when
// any is out of range.
uint16_t remote_cue_slot(uint8_t page, uint8_t cue, uint8_t point);

}  // namespace runtime
