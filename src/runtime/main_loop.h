// The main loop and the background poll.
//
// The console has one thread and no event queue. The main loop runs while a
// show is loaded; the background poll is called by it, by the key reader and
// by every wait of every dialog, so the show keeps running while any dialog
// waits. Each poll looks for one new input event and, when none waits or
// the host says the DMX frame's work is due, runs every periodic job of the
// show once. Plain delays run the jobs at their frames too
// (run_show_work_in_delay).
#pragma once
#include <cstdint>

namespace runtime {

// The six input-pending flags; an input is pending when any is non-zero.
extern int16_t input_pending_pc_key;
extern int16_t input_pending_console_key;
extern int16_t input_pending_key_ring;
extern int16_t input_pending_remote_cue;
extern int16_t input_pending_midi;
extern int16_t pushed_back_key;

extern uint64_t main_loop_passes;  // passes of the main loop since the program started

// Every global of this module back to its value at program load (a clean start for each test).
void reset_main_loop_globals();

// Input waits to be taken; a remote cue call or a MIDI event only while the
// show's commands are not held (long_work.h, show_commands_held).
bool is_input_pending();
// A remote cue call or MIDI kept through a hold of the show's commands
// waits for the polls after it (a tone ends on it as on a key).
bool held_input_waits();
void clear_input_pending_flags();

void run_main_loop();
// One pass of the background poll. Asked from inside the periodic jobs, it
// polls the input but hands no turn to the host (which would sleep to the
// next frame) and runs no job again.
void run_background();
// True while the periodic jobs run. A job never waits: a tone it asks for
// sounds on by itself (ui::sound_job_tone) while the show goes on.
bool periodic_jobs_running();
// The show's periodic jobs from inside a plain delay of the console's thread
// (a tone, a message's pause), when the host says the frame's work is due:
// fades, sequences, effects and the output go on while the delay lasts. Only
// where the background poll would run them, once a show is up; no input is
// taken, so no foreground code runs inside the delay (while the show's
// commands are held, the remote cue input and MIDI are kept for after, as
// the poll keeps them).
void run_show_work_in_delay();

}  // namespace runtime
