#include "runtime/main_loop.h"

#include "memories/memories.h"
#include "platform/graphics.h"
#include "platform/machine.h"
#include "platform/text_screen.h"
#include "programmer/fader_panel.h"
#include "programmer/function_belts.h"
#include "programmer/programmer_jobs.h"
#include "programmer/slave_consoles.h"
#include "playback/output_merge.h"
#include "playback/playback_jobs.h"
#include "runtime/card_discovery.h"
#include "runtime/console_state.h"
#include "runtime/key_dispatch.h"
#include "runtime/key_reader.h"
#include "runtime/long_work.h"
#include "runtime/mouse_input.h"
#include "runtime/startup.h"
#include "runtime/step_log.h"
#include "runtime/timers.h"
#include "sync/cd_keys.h"
#include "sync/cd_requests.h"
#include "sync/audio_bands.h"
#include "sync/midi_input.h"
#include "sync/sync_services.h"
#include "ui/helpers.h"
#include "ui/memory_access.h"
#include "ui/mode_keys.h"
#include "ui/screens.h"
#include "ui/value_table.h"

namespace runtime {

int16_t input_pending_pc_key = 0;
int16_t input_pending_console_key = 0;
int16_t input_pending_key_ring = 0;
int16_t input_pending_remote_cue = 0;
int16_t input_pending_midi = 0;
int16_t pushed_back_key = 0;
uint64_t main_loop_passes = 0;

namespace {
// Set while the periodic jobs run, from the audio read to the last job.
bool jobs_running = false;
// Passes of the periodic jobs, and their count when the main loop last took a key.
uint64_t job_passes = 0;
uint64_t job_passes_at_last_key = 0;
// Polls that kept held input: the stamp of what each kept.
uint64_t held_input_polls = 0;
// Input kept through a hold has been handed over since the main loop last
// found none waiting: it is taken one a frame, as keys of a disk wait are.
bool kept_input_one_a_frame = false;
}  // namespace

void reset_main_loop_globals() {
    input_pending_pc_key = 0;
    input_pending_console_key = 0;
    input_pending_key_ring = 0;
    input_pending_remote_cue = 0;
    input_pending_midi = 0;
    pushed_back_key = 0;
    main_loop_passes = 0;
    jobs_running = false;
    job_passes = 0;
    job_passes_at_last_key = 0;
    held_input_polls = 0;
    kept_input_one_a_frame = false;
}

namespace {

// The remote cue input and MIDI while the show's commands are held: a
// remote cue call seen is kept, MIDI is taken off the card into its queue
// (its clock followed), each stamped with this poll, for the first polls
// after the hold.
void keep_held_input() {
    ++held_input_polls;
    keep_remote_cue_call(held_input_polls);
    synchro::keep_midi_input(held_input_polls, &midi_event_is_command);
}

// What the remote cue input and MIDI kept through a hold, an entry a poll,
// the oldest of the two sources first; true when an entry was taken (a MIDI
// entry may only have said a refused field).
bool kept_input_taken() {
    if (!held_input_waits()) return false;
    kept_input_one_a_frame = true;
    if (kept_midi_goes_next()) {
        if (synchro::take_kept_midi_event()) input_pending_midi = 1;
        return true;
    }
    if (!take_kept_remote_cue_call()) return false;
    input_pending_remote_cue = 1;
    return true;
}

// A remote cue call the input raises now.
bool remote_cue_call_arrived() {
    if (!poll_remote_cue_input()) return false;
    remote_cue_call = remote_cue_last;
    return true;
}

// Asks the sources in order; the first that answers sets its flag. While
// the show's commands are held (long_work.h) the remote cue input and MIDI
// are not asked here: run_background keeps what they bring for after the
// hold, when these polls hand it over, in the order it came, before they
// ask the two inputs again.
void poll_input() {
    if (platform::kbhit() != 0) {
        input_pending_pc_key = 1;
    } else if (is_console_key_pending()) {
        input_pending_console_key = 1;
    } else if (is_pc_key_pending()) {
        input_pending_key_ring = 1;
    } else if (show_commands_held() || kept_input_taken()) {
        return;
    } else if (remote_cue_call_arrived()) {
        input_pending_remote_cue = 1;
    } else if (synchro::poll_midi_input()) {
        input_pending_midi = 1;
    }
}

void poll_cd_when_due() {
    if ((option_flags & OPT_TIMECODE_SCREEN) == 0 || synchro::cd_state.drive == synchro::kNoCdDrive ||
        synchro::timecode_source != synchro::kTimecodeSourceCdrom) {
        return;
    }
    STEP(synchro::poll_cd_status());
}

// The tables as they were before a change the disk does not hold yet,
// for one pass of the jobs (long_work.h).
struct ChangesHiddenFromJobs {
    ChangesHiddenFromJobs() { hide_changes_from_jobs(); }
    ~ChangesHiddenFromJobs() { show_changes_after_jobs(); }
    ChangesHiddenFromJobs(const ChangesHiddenFromJobs&) = delete;
    ChangesHiddenFromJobs& operator=(const ChangesHiddenFromJobs&) = delete;
};

void run_periodic_jobs() {
    // The jobs may run between a command's unpack and its read of the work
    // buffers (in a tone, a pause, a dialog's poll): they unpack into their own.
    const ui::JobWorkBuffers job_work_buffers;
    const ChangesHiddenFromJobs changes_hidden;
    jobs_running = true;
    STEP(synchro::poll_audio_inputs());
    mode_flags &= ~MODE_BACKGROUND_READY;
    if ((synchro::timecode_mode == 1 || synchro::timecode_mode == 2) &&
        synchro::timecode_source != synchro::kTimecodeSourceManual && synchro::cd_keys_active == 0) {
        STEP(synchro::run_timecode_tick());
    }
    STEP(playback::run_sequences());
    STEP(ui::cycle_rate_step());
    STEP(memories::update_masters(0));
    STEP(playback::scan_playback_faders(0));
    STEP(playback::read_sequence_controls());
    STEP(programmer::poll_function_belts());
    STEP(playback::run_cue_fades());
    STEP(playback::update_dirty_outputs());
    STEP(playback::premove_dark_fixtures());
    STEP(programmer::run_lamp_command_queue());
    if (programmer::slave_consoles > 0 && programmer::slave_trigger_armed == 1 && slave_trigger_countdown <= 0) {
        STEP(programmer::send_slave_trigger(0));
    }
    STEP(programmer::follow_live_values());
    poll_cd_when_due();
    STEP(watch_wing());
    STEP(update_timers());
    STEP(ui::check_memory_status());
    mode_flags |= MODE_BACKGROUND_READY;
    jobs_running = false;
    ++job_passes;
}

}  // namespace

bool held_input_waits() { return kept_remote_cue_call_waits() || synchro::kept_midi_input_waits(); }

bool is_input_pending() {
    const bool commands = (input_pending_remote_cue != 0 || input_pending_midi != 0) && !show_commands_held();
    return input_pending_pc_key != 0 || input_pending_console_key != 0 || input_pending_key_ring != 0 || commands ||
           pushed_back_key != 0;
}

void clear_input_pending_flags() {
    input_pending_pc_key = 0;
    input_pending_console_key = 0;
    input_pending_key_ring = 0;
    input_pending_remote_cue = 0;
    pushed_back_key = 0;
    input_pending_midi = 0;
}

namespace {

// The periodic jobs may run: no restart waits, the setup is closed and no
// pass of them is running (a job that waits polls too).
bool periodic_jobs_may_run() {
    return restart_requested == 0 && (mode_flags & MODE_IN_SETUP) == 0 && (mode_flags & MODE_BACKGROUND_READY) != 0;
}

}  // namespace

bool periodic_jobs_running() { return jobs_running; }

void run_background() {
    const ui::DrawingState kept = ui::keep_drawing_state();
    // The host's or the rig's turn: window, time, hand-over. Not from inside
    // the jobs (a job's long draw): the show's work is running already, and
    // the host's pass would sleep to the next frame, holding the stage.
    if (!jobs_running) platform::idle_poll();
    // A quit asked while a screen, dialog or editor waits ends the program
    // here, from whichever loop polls; the main loop returns on it itself.
    if (quit_requested != 0 && program_ending == 0) end_program();
    // On every pass, also while input waits or the setup is open.
    ui::end_or_start_job_tone_when_due();
    if (show_commands_held()) keep_held_input();
    if (!is_input_pending()) poll_input();
    // The host paces the periodic work by the DMX frame: passes that only
    // take waiting input leave it to the frame's pass, which runs it however
    // much input waits (the input is taken between frames). Unpaced (a
    // test's machine), it is offered at every pass and waiting input goes first.
    if (periodic_jobs_may_run() && (!is_input_pending() || platform::show_work_offered()) &&
        platform::show_work_due()) {
        run_periodic_jobs();
    }
    ui::restore_drawing_state(kept);
}

void run_show_work_in_delay() {
    ui::end_or_start_job_tone_when_due();
    // A long work's steps and its disk waits come here: what the held
    // inputs bring is kept as in a poll.
    if (show_commands_held() && !jobs_running && program_ending == 0) keep_held_input();
    if (show_is_up() && program_ending == 0 && periodic_jobs_may_run() && platform::show_work_due()) {
        // The jobs run inside whatever waits: its drawing state is kept.
        const ui::DrawingState kept = ui::keep_drawing_state();
        run_periodic_jobs();
        ui::restore_drawing_state(kept);
    }
}

namespace {

// Input held for the frame's jobs waits for them in plain delays, which run
// them at the frame's time, and makes no input step meanwhile: a host takes
// steps that leave waiting input untaken for a loop that reads none, and
// paces the steps that follow by the frame, so the next key's own steps
// would take a frame each. Not past a quit, nor where the jobs do not run.
void wait_for_the_frames_jobs() {
    const uint64_t passes = job_passes;
    while (job_passes == passes && quit_requested == 0 && program_ending == 0 && show_is_up() &&
           periodic_jobs_may_run()) {
        platform::delay_ms(1);
    }
}

}  // namespace

void run_main_loop() {
    clear_input_pending_flags();
    STEP(synchro::enable_card_midi());
    for (;;) {
        ++main_loop_passes;
        ui::show_output_values();
        if (display_mode == 1) {
            read_mouse(0);
            handle_mouse_click();
        } else {
            read_trackerball(0);
            step_mode_wheels();
        }
        run_background();
        if (keys_one_a_frame && !keys_of_the_wait_left()) keys_one_a_frame = false;
        if (!is_input_pending()) {
            keys_one_a_frame = false;
            kept_input_one_a_frame = false;
            continue;
        }
        // Keys that waited for the disk, and input kept through a hold: each
        // once a frame of the jobs has run since the one before (also where
        // waiting input goes first), and at once then.
        if ((keys_one_a_frame || kept_input_one_a_frame) && job_passes == job_passes_at_last_key) {
            wait_for_the_frames_jobs();
            if (job_passes == job_passes_at_last_key) continue;
        }
        // Each event that acts takes a frame of its own then: also one the
        // reader acts on itself (a sequence GO, a flash, a macro).
        const uint64_t acted_before = key_events_acted;
        int16_t key = 0;
        const bool pressed = get_key(&key);
        if (key_events_acted != acted_before) job_passes_at_last_key = job_passes;
        if (pressed && key != 0) {
            dispatch_key(key);
            if (restart_requested != 0 || quit_requested != 0) return;
        }
    }
}

}  // namespace runtime
