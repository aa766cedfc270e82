/*
 * Runs the REC command of the timecode screen. record_timecode_events refuses the MANUAL source
 * and sorts the list. With MIDI or SMPTE it waits for a bare key; with other sources it waits for
 * the key that ends the start-time edit. It then starts the source, runs the record loop and stops
 * the source. The loop keeps the poll, the wheels and the output values running for as long as
 * timecode_mode stays at record, and routes each key read meanwhile.
 */
#include "sync/record_command.h"

#include "runtime/key_codes.h"
#include "runtime/key_dispatch.h"
#include "runtime/key_reader.h"
#include "runtime/main_loop.h"
#include "runtime/mouse_input.h"
#include "sync/cd_keys.h"
#include "sync/cd_requests.h"
#include "sync/sync_services.h"
#include "sync/timecode_clock.h"
#include "sync/timecode_display.h"
#include "sync/timecode_lists.h"
#include "sync/timecode_player.h"
#include "sync/timecode_record.h"
#include "ui/helpers.h"
#include "ui/message_line.h"
#include "ui/value_table.h"

namespace synchro {

namespace {

using namespace runtime::keys;

constexpr int32_t kConfirmHz = 800;
constexpr int32_t kErrorHz = 400;
constexpr const char* kStopPrompt = "PRESS 'STOP' TO STOP RECORDING...";

// On the CDROM source with a disc these move the disc; otherwise they are
// the console's own keys.
bool is_cd_position_key(int16_t key) { return key >= KEY_EDIT_VALUE && key <= KEY_MINUS; }

// The loop drops these keys unseen (the three load keys, COPY, and the PLAY to MODE range) instead
// of dispatching them.
bool key_left_to_recording(int16_t key) {
    return key == KEY_LOAD || key == KEY_LOAD + 1 || key == KEY_LOAD + 2 || key == KEY_COPY ||
           (key >= KEY_PLAY && key <= KEY_TIMECODE_MODE);
}

}  // namespace

void record_timecode_events() {
    if (timecode_source == kTimecodeSourceManual) {
        ui::show_message("PLEASE SELECT ANOTHER MODE...");
        ui::beep_interruptible(ui::kErrorTone_hz, ui::kErrorTone_ms);
        return;
    }
    sort_timecode_events();
    int16_t key = 0;
    if (timecode_source == kTimecodeSourceMidi || timecode_source == kTimecodeSourceSmpte) {
        ui::show_message("PRESS 'REC' TO START RECORDING...");
        ui::beep(kConfirmHz, 200);
        // Any key ends the wait; anything but REC or ENTER cancels below.
        while (!runtime::get_key(&key)) {
        }
    } else {
        ui::show_message("EDIT TIME AND PRESS 'REC'...");
        ui::beep(kConfirmHz, 200);
        key = edit_start_time();
    }
    if (key != KEY_REC && key != KEY_ENTER) {
        ui::show_message("RECORDING CANCELLED");
        ui::beep(kErrorHz, 800);
        return;
    }
    ui::show_message(kStopPrompt);
    start_timecode_source();
    run_timecode_record_loop();
    stop_timecode_source();
    draw_timecode_digits(display_time);
    ui::show_message("END OF RECORDING...");
    ui::beep(kConfirmHz, 400);
}

bool run_timecode_record_loop() {
    // Taken before recording starts, so that end_timecode_recording knows the list's size before
    // this take.
    const int32_t count_before = timecode_list.count;
    if (!start_timecode_recording()) return false;
    // Only a change of timecode_mode ends the loop; STOP reaches it through
    // finish_timecode_recording.
    while (timecode_mode == kTimecodeRecord) {
        runtime::read_trackerball(0);
        runtime::step_mode_wheels();
        runtime::run_background();
        ui::show_output_values();
        // No key waiting: the poll runs again rather than blocking on get_key.
        if (!runtime::is_input_pending()) continue;
        int16_t key = 0;
        if (!runtime::get_key(&key)) continue;
        if (key == KEY_STOP) {
            finish_timecode_recording();
        } else if (is_cd_position_key(key) && timecode_source == kTimecodeSourceCdrom && cd_state.disc_ready != 0) {
            edit_cd_trigger_time(key);
        } else if (!key_left_to_recording(key)) {
            runtime::dispatch_key(key);
            // The dispatched key may have replaced the message line, so the stop prompt is put
            // back.
            ui::show_message(kStopPrompt);
        }
    }
    end_timecode_recording(count_before);
    return true;
}

}  // namespace synchro
