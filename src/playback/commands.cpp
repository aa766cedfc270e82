/*
 * Handles the cue-stepping and sequence-control commands. LAST and NEXT search the cue header
 * table for the nearest programmed slot. The control selectors keep one chosen control per
 * sequence in sequence_selected_control and show it on the panel marker and the key LEDs. The
 * trackerball and the time editor both read that stored control and do nothing while it lies
 * outside 1..kSequenceControls, so a control has to be selected first. Where sequence belts are
 * fitted, both also send the control's new position through write_sequence_control.
 */
#include "playback/commands.h"

#include <array>
#include <cmath>
#include <cstdlib>

#include "platform/graphics.h"
#include "playback/cue_tables.h"
#include "playback/playback_jobs.h"
#include "runtime/key_codes.h"
#include "runtime/key_leds.h"
#include "playback/sequence_commands.h"
#include "playback/sequence_engine.h"
#include "playback/sequence_controls.h"
#include "playback/sequence_programming.h"
#include "runtime/card_discovery.h"
#include "runtime/console_flags.h"
#include "runtime/console_state.h"
#include "runtime/mouse_input.h"
#include "ui/helpers.h"
#include "ui/message_line.h"
#include "ui/panels.h"
#include "ui/text_entry.h"

namespace playback {

namespace {

// Colours passed to draw_sequence_control_marker: the erase colour goes over the old marker before
// the selection changes, and the active colour draws the new one.
constexpr int16_t kMarkerErase = 7, kMarkerActive = 14;
// The typed sequence time: the entry box over the memory / cue panel, a red
// title part and a light green field holding six large characters of seconds.
constexpr int16_t kTimeTitleRight = 124, kTimeFieldLeft = 126, kTimeBoxTop = 282, kTimeBoxBottom = 314;
constexpr int16_t kTimeBoxLeft = 2, kTimeBoxRight = 220;
constexpr int16_t kTimeTitle_x = 23, kTimeEntry_x = 130, kTimeEntry_y = 288;
constexpr uint8_t kTimeTitleColour = 4, kTimeTextColour = 7, kTimeFieldColour = 10, kTimeDigitColour = 4;
constexpr int16_t kTimeEntryChars = 6;
// Ceiling for the parsed value: typed_time_hundredths refuses anything above it, and
// edit_sequence_times beeps for values between kLongestTime_hundredths and this.
constexpr long kLongestTypedTime_hundredths = 600000;  // 6000 s
// The largest value the uint16_t fade_time and wait_delay fields hold, in hundredths of a second.
constexpr long kLongestTime_hundredths = 65535;
// Keys switched off for the whole entry; edit_sequence_times does not light them again when it
// ends.
constexpr int16_t kTimeEntryDarkKeys[] = {runtime::KEY_CLR,  runtime::KEY_THRESHOLD, runtime::KEY_FADE_MODE,
                                          runtime::KEY_ADD_EVENTS, runtime::KEY_LAST, runtime::KEY_NEXT,
                                          runtime::KEY_GET_MEMORY};

// LAST or NEXT: the nearest programmed slot in that direction from the live
// cue, gone to with the key lit meanwhile; nothing past slot 1 or 11200.
void go_to_nearest_programmed_cue(int16_t key, int step) {
    // The key is lit before the search and switched off after it, whether or not a programmed cue
    // was found.
    runtime::set_key_led(key, runtime::LED_ON);
    // The search starts one step from the live slot and stops at the first slot valid_cue_slot
    // rejects. For example, from slot 5 with step +1 it tries 6, 7 and so on, up to the first
    // programmed slot.
    for (int slot = current_cue_slot() + step; valid_cue_slot(slot); slot += step) {
        if (cue_header_table[static_cast<size_t>(slot)].programmed == 1) {
            go_to_cue(static_cast<uint16_t>(slot), 1, 0);
            break;
        }
    }
    runtime::set_key_led(key, runtime::LED_OFF);
}

}  // namespace

void go_to_previous_cue() { go_to_nearest_programmed_cue(runtime::KEY_LAST, -1); }
void go_to_next_cue() { go_to_nearest_programmed_cue(runtime::KEY_NEXT, +1); }

void store_sequences_in_cue() { store_live_sequences_in_cue(); }

// Out-of-range arguments are ignored. The panel marker follows the option flag for any sequence,
// but the key LEDs change only when this sequence is the selected one.
void select_sequence_control(int16_t sequence, int16_t control) {
    if (sequence < 1 || sequence > kSequences || control < 1 || control > kSequenceControls) return;
    const auto s = static_cast<size_t>(sequence);
    const bool selected = selected_sequence() == sequence;
    const bool panel = (runtime::option_flags & runtime::OPT_SEQUENCE_PANEL) != 0;
    if (selected) {
        // draw_sequence_control_marker takes only the sequence, so the erase must run while the
        // old control is still stored, before the assignment below.
        if (panel) draw_sequence_control_marker(kMarkerErase, sequence);
        const int old = sequence_selected_control[s];
        // A stored 0 means no control was selected yet, so there is no LED to switch off.
        if (old >= 1 && old <= kSequenceControls) {
            // Control LEDs are addressed as KEY_SEQUENCE_GO plus the control number, e.g. control
            // 2 is KEY_SEQUENCE_GO + 2.
            runtime::set_key_led(static_cast<int16_t>(runtime::KEY_SEQUENCE_GO + old), runtime::LED_OFF);
        }
    }
    sequence_selected_control[s] = static_cast<uint8_t>(control);
    if (panel) draw_sequence_control_marker(kMarkerActive, sequence);
    if (selected) runtime::set_key_led(static_cast<int16_t>(runtime::KEY_SEQUENCE_GO + control), runtime::LED_ON);
}

void select_previous_sequence_control(int16_t sequence) {
    if (sequence < 1 || sequence > kSequences) return;
    const int c = sequence_selected_control[static_cast<size_t>(sequence)];
    // Stays at control 1 when already there or when nothing is selected.
    if (c > 1) select_sequence_control(sequence, static_cast<int16_t>(c - 1));
}

void select_next_sequence_control(int16_t sequence) {
    if (sequence < 1 || sequence > kSequences) return;
    const int c = sequence_selected_control[static_cast<size_t>(sequence)];
    // From no selection (0) this picks control 1, and from the last control nothing changes; e.g.
    // 1 becomes 2.
    if (c < kSequenceControls) select_sequence_control(sequence, static_cast<int16_t>(c < 1 ? 1 : c + 1));
}

void apply_trackerball_to_sequence(int16_t sequence) {
    if (sequence < 1 || sequence > kSequences) return;
    // A reading with no movement changes nothing, so idle polling leaves the crossfade and tap
    // state alone.
    if (runtime::mouse_x == 0 && runtime::mouse_y == 0) return;
    const auto s = static_cast<size_t>(sequence);
    const int control = sequence_selected_control[s];
    if (control < 1 || control > kSequenceControls) return;
    const bool automatic = sequence_mode_field(sequence_table[s].mode, kSequenceTriggerShift) == kTriggerAutomatic;
    SequenceCrossfade& crossfade = sequence_crossfade[s];
    if (control == kControlCrossfade) {
        // In automatic trigger mode a running crossfade is not moved by the trackerball.
        if (automatic && crossfade.running != 0) return;
        if (!automatic) {
            // In manual mode, moving the crossfade control stops any running crossfade and clears
            // the tap timing.
            crossfade.running = 0;
            // Pushing on from a complete crossfade steps to the next memory.
            if (crossfade.progress == 65535 && runtime::mouse_y < 0) sequence_go_request[s] = 2;
            sequence_tap_valid[s] = 0;
        }
    }
    // Only the vertical movement is passed on as the step.
    set_sequence_control(sequence, static_cast<int16_t>(control), runtime::mouse_y);
    if (runtime::hw_option_flags.sequence_belts != 0) {
        // Belt index counts controls across all sequences: with three controls per sequence,
        // sequence 2 control 3 gives 3 * 1 + 3 = 6.
        write_sequence_control(static_cast<int16_t>(kSequenceControls * (sequence - 1) + control),
                               static_cast<uint8_t>(sequence_control_positions[s][static_cast<size_t>(control)]));
    }
}

// Accepts digits with at most one '.'; a second '.' fails the digit test. Examples: "2.5" gives
// 250, "." or "" give -1, "1.2.3" gives -1.
long typed_time_hundredths(const char* text) {
    bool digits = false;
    bool point = false;
    for (const char* c = text; *c != '\0'; ++c) {
        if (*c == '.' && !point) {
            point = true;
            continue;
        }
        if (*c < '0' || *c > '9') return -1;
        digits = true;
    }
    // Rejects text holding only a point, which strtod would read as 0.
    if (!digits) return -1;
    // Read as a binary number and truncated: "0.29" is 28.99.. hundredths, so 28.
    const long double seconds = std::strtod(text, nullptr);
    // Compared before truncation, so 6000.001 s is refused even though it would truncate to
    // 600000.
    if (seconds * 100.0L > kLongestTypedTime_hundredths) return -1;  // far past any time: refused anyway
    return static_cast<long>(std::trunc(seconds * 100.0L));
}

// Draws a title and entry box over the panel, reads up to kTimeEntryChars characters, and stores
// the value only when it is confirmed, non-empty, parseable and no more than 655.35 s.
void edit_sequence_times() {
    const int16_t sequence = selected_sequence();
    // Nothing happens when no sequence is selected.
    if (sequence < 1) return;
    const auto s = static_cast<size_t>(sequence);
    const int control = sequence_selected_control[s];
    // Only the fade-time and wait-delay controls have typed times.
    if (control != kControlFadeTime && control != kControlWaitDelay) return;
    using runtime::set_key_led;
    set_key_led(runtime::KEY_EDIT_VALUE, runtime::LED_ON);
    // Relies on the key codes from KEY_DIGIT_0 through KEY_BACK being contiguous; all of them
    // blink as the keys usable during entry.
    for (int16_t key = runtime::KEY_DIGIT_0; key <= runtime::KEY_BACK; ++key) set_key_led(key, runtime::LED_BLINK);
    set_key_led(runtime::KEY_ESC, runtime::LED_BLINK);
    set_key_led(runtime::KEY_ENTER, runtime::LED_BLINK);
    for (const int16_t key : kTimeEntryDarkKeys) set_key_led(key, runtime::LED_OFF);
    // The panel flags are cleared because the entry box is drawn over the cue and memory panel;
    // redraw_cue_panel at the end brings the panel back.
    runtime::option_flags &= ~(runtime::OPT_CUE_PANEL | runtime::OPT_MEMORY_STATE_SHOWN);
    const bool fade = control == kControlFadeTime;
    ui::fill_box(kTimeBoxLeft, kTimeBoxTop, kTimeTitleRight, kTimeBoxBottom, kTimeTitleColour);
    platform::_setcolor(kTimeTextColour);
    platform::_line(kTimeTitleRight + 1, kTimeBoxTop, kTimeTitleRight + 1, kTimeBoxBottom);
    ui::set_text_style(ui::kEntryFont, platform::kHorizontalText, ui::kEntryLargeSize);
    platform::_outtextxy(kTimeTitle_x, kTimeEntry_y, fade ? "FADE TIME" : "WAIT DELAY");
    ui::set_text_style(ui::kEntryFont, platform::kHorizontalText, ui::kEntrySmallSize);
    ui::fill_box(kTimeFieldLeft, kTimeBoxTop, kTimeBoxRight, kTimeBoxBottom, kTimeFieldColour);
    ui::show_message(fade ? "EDIT FADE TIME" : "EDIT WAIT DELAY");
    // Zero-filled so the entry starts empty, with one extra byte for the terminator.
    std::array<char, kTimeEntryChars + 1> text{};
    const uint8_t confirmed = ui::edit_text_line(text.data(), kTimeEntry_x, kTimeEntry_y, kTimeEntryChars,
                                                 kTimeFieldColour, kTimeDigitColour, 1);
    // A cancelled or empty entry leaves the stored times untouched.
    if (confirmed != 0 && text[0] != '\0') {
        const long hundredths = typed_time_hundredths(text.data());
        if (hundredths >= 0 && hundredths <= kLongestTypedTime_hundredths) {
            // For example, "700" gives 70000 hundredths, which passes the typed limit but not the
            // field's, so it only beeps.
            if (hundredths > kLongestTime_hundredths) {
                // The time field holds at most 655.35 s.
                ui::beep(ui::kErrorTone_hz, ui::kErrorTone_ms);
            } else {
                SequenceRecord& r = sequence_table[s];
                (fade ? r.fade_time : r.wait_delay) = static_cast<uint16_t>(hundredths);
                // The stored time is applied before the belt is written, so the belt position read
                // just after already reflects it.
                apply_sequence_time(sequence, static_cast<int16_t>(control));
                if (runtime::hw_option_flags.sequence_belts != 0) {
                    write_sequence_control(static_cast<int16_t>(kSequenceControls * (sequence - 1) + control),
                                           static_cast<uint8_t>(sequence_control_positions[s][static_cast<size_t>(control)]));
                }
            }
        }
    }
    // These LEDs go off on every outcome, whether stored, refused or cancelled.
    for (int16_t key = runtime::KEY_DIGIT_0; key <= runtime::KEY_BACK; ++key) set_key_led(key, runtime::LED_OFF);
    set_key_led(runtime::KEY_ESC, runtime::LED_OFF);
    set_key_led(runtime::KEY_ENTER, runtime::LED_OFF);
    ui::redraw_cue_panel();
    set_key_led(runtime::KEY_EDIT_VALUE, runtime::LED_OFF);
}

}  // namespace playback
