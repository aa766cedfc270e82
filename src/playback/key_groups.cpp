/*
 * Keeps the live cue position, the cue fade phase and the per-sequence and per-playback MIDI state
 * as module globals, and carries out GO, direction, sync and trigger commands on sequences 1..4.
 * Direction, sync and trigger each rewrite one field of the sequence record's mode byte. Each then
 * redraws the panel words when the sequence panel option is set and sets the belt key LED when
 * belts are fitted, plus the matching selected-sequence key LED. With a nonzero mode it also
 * records a timecode event. GO leaves the mode byte alone: it sends the sequence's MIDI code and
 * raises its go request.
 */
#include "playback/key_groups.h"

#include "platform/colours.h"
#include "playback/commands.h"
#include "playback/sequence_commands.h"
#include "playback/sequence_engine.h"
#include "playback/sequence_controls.h"
#include "runtime/card_discovery.h"
#include "runtime/console_flags.h"
#include "runtime/console_state.h"
#include "runtime/key_codes.h"
#include "runtime/key_leds.h"
#include "runtime/one_based.h"
#include "sync/midi_output.h"
#include "sync/sync_services.h"
#include "ui/helpers.h"

namespace playback {

int16_t current_cue_page = 1;
int16_t current_cue = 1;
int16_t current_cue_point = 1;
uint8_t cue_fade_phase = 10;
int16_t last_pointcue_started = 0;
std::array<MidiCode, kSequences + 1> sequence_midi_codes{};
std::array<uint8_t, kPlaybacks + 1> playback_note_flags{};

// Must give the same values as the definitions above; a global added to this module needs a line
// in both places.
void reset_key_groups_globals() {
    current_cue_page = 1;
    current_cue = 1;
    current_cue_point = 1;
    cue_fade_phase = 10;
    last_pointcue_started = 0;
    sequence_midi_codes = {};
    playback_note_flags = {};
}

namespace {

using namespace platform::colours;
// The action number each command passes to record_sequence_event, next to the sequence and the new
// field value.
constexpr int16_t kActionDirection = 2, kActionSync = 3, kActionTrigger = 4, kActionGo = 5;
// Indexed by the direction field value 0..3, as is kDirectionTextX below.
constexpr const char* kDirectionTexts[] = {"-->", "<--", "<-->", "..."};
// Where each direction text starts in the sequence's column, as the panel
// draws it: the four-character "<-->" two pixels left of the others.
constexpr int16_t kDirectionTextX[] = {238, 238, 236, 238};

using runtime::at;
bool valid_sequence(int s) { return s >= 1 && s <= kSequences; }
bool panel_shown() { return (runtime::option_flags & runtime::OPT_SEQUENCE_PANEL) != 0; }
bool has_belts() { return runtime::hw_option_flags.sequence_belts != 0; }
// Each sequence has a panel column 100 pixels wide: sequence 1 at x 0, sequence 4 at x 300.
int16_t x0(int s) { return static_cast<int16_t>((s - 1) * 100); }
uint8_t led(bool on) { return on ? runtime::LED_ON : runtime::LED_OFF; }

// Draws nothing while the sequence panel is hidden; the active word is yellow, the other light
// blue.
void word(int s, int16_t dx, int16_t y, bool active, const char* text) {
    if (panel_shown()) ui::draw_small_text(static_cast<int16_t>(x0(s) + dx), y, active ? kYellow : kLightBlue, text);
}

// A hardware sequence key's LED, and the selected-sequence key's when s is selected.
void sequence_leds(int s, runtime::SequenceKey which, int16_t selected_key, uint8_t state) {
    // The selected-sequence key shows the state of whichever sequence is selected, so it is set
    // only when s is that sequence.
    if (has_belts()) runtime::set_key_led(runtime::sequence_key(s, which), state);
    if (selected_sequence() == s) runtime::set_key_led(selected_key, state);
}

bool running(int s) { return sequence_mode_field(sequence_table[at(s)].mode, kSequenceRunShift) == 1; }
uint8_t trigger(int s) { return sequence_mode_field(sequence_table[at(s)].mode, kSequenceTriggerShift); }

}  // namespace

void go_sequence(int16_t sequence, uint8_t mode) {
    // Sequence 0 is the GO for all: each running sequence that is not automatic gets the request
    // and its MIDI code.
    if (sequence == 0) {
        bool recorded = false;
        for (int s = 1; s <= kSequences; ++s) {
            if (!running(s)) continue;
            if (trigger(s) != kTriggerAutomatic) {
                synchro::send_sequence_midi_code(static_cast<int16_t>(s));
                sequence_go_request[at(s)] = 1;
                // However many sequences the GO reaches, one event is recorded, under sequence 0,
                // rather than one per sequence.
                if (mode != 0 && !recorded) synchro::record_sequence_event(0, kActionGo, 1);
                recorded = true;
            }
            if (trigger(s) == kTriggerBeat && mode != 0) tap_sequence_tempo(static_cast<int16_t>(s));
        }
        return;
    }
    // A single sequence outside 1..4, stopped or automatic, is left unchanged and nothing is sent
    // or recorded.
    if (!valid_sequence(sequence) || !running(sequence) || trigger(sequence) == kTriggerAutomatic) return;
    synchro::send_sequence_midi_code(sequence);
    sequence_go_request[at(sequence)] = 1;
    if (mode != 0) synchro::record_sequence_event(sequence, kActionGo, 1);
    if (trigger(sequence) == kTriggerBeat && mode != 0) tap_sequence_tempo(sequence);
}

void set_sequence_direction(int16_t sequence, uint8_t mode, int16_t direction) {
    if (!valid_sequence(sequence) || direction < -1 || direction > kDirectionRandom) return;
    SequenceRecord& r = sequence_table[at(sequence)];
    // Direction -1 steps the field by one and wraps with & 3: 0 to 1 to 2 to 3 to 0, so field 3
    // becomes 0.
    const uint8_t now = direction == -1 ? static_cast<uint8_t>((sequence_mode_field(r.mode, kSequenceDirectionShift) + 1) & 3)
                                        : static_cast<uint8_t>(direction);
    r.mode = with_sequence_mode_field(r.mode, kSequenceDirectionShift, now);
    if (panel_shown()) {
        // Clears the direction text's box in the column before drawing, so a shorter text such as
        // "-->" leaves nothing of the wider "<-->".
        ui::fill_box(static_cast<int16_t>(x0(sequence) + 236), 149, static_cast<int16_t>(x0(sequence) + 253), 157, kBlack);
        ui::draw_small_text(static_cast<int16_t>(x0(sequence) + kDirectionTextX[now]), 151, kYellow,
                            kDirectionTexts[now]);
    }
    // Bounce lights both keys: the direction key for backward or bounce, the second key for
    // forward or bounce.
    sequence_leds(sequence, runtime::SequenceKey::direction, runtime::KEY_SEQUENCE_DIRECTION,
                  led(now == kDirectionBackward || now == kDirectionBounce));
    sequence_leds(sequence, runtime::SequenceKey::spare, runtime::KEY_SEQUENCE_DIRECTION_2,
                  led(now == kDirectionForward || now == kDirectionBounce));
    if (mode != 0) synchro::record_sequence_event(sequence, kActionDirection, now);
}

void toggle_sequence_sync(int16_t sequence, uint8_t mode) {
    if (!valid_sequence(sequence)) return;
    SequenceRecord& r = sequence_table[at(sequence)];
    // sync is the new state: true when the field was 0, so each call flips it.
    const bool sync = sequence_mode_field(r.mode, kSequenceSyncShift) == 0;
    r.mode = with_sequence_mode_field(r.mode, kSequenceSyncShift, sync ? 1 : 0);
    // Both words are redrawn on each toggle with one highlighted, so the panel shows the current
    // state.
    word(sequence, 236, 175, sync, "SYNC");
    word(sequence, 236, 188, !sync, "ASYN");
    sequence_leds(sequence, runtime::SequenceKey::sync, runtime::KEY_SEQUENCE_SYNC, led(sync));
    if (mode != 0) synchro::record_sequence_event(sequence, kActionSync, sync ? 1 : 0);
}

void set_sequence_trigger_mode(int16_t sequence, uint8_t mode, int16_t trigger_mode) {
    if (!valid_sequence(sequence) || trigger_mode < -1 || trigger_mode > kTriggerBeat) return;
    SequenceRecord& r = sequence_table[at(sequence)];
    // -1 cycles modulo 3 through the three trigger modes, so mode 2 wraps to 0.
    const uint8_t now = trigger_mode == -1
                            ? static_cast<uint8_t>((sequence_mode_field(r.mode, kSequenceTriggerShift) + 1) % 3)
                            : static_cast<uint8_t>(trigger_mode);
    r.mode = with_sequence_mode_field(r.mode, kSequenceTriggerShift, now);
    // A beat trigger highlights both MANU and AUTO; automatic highlights only AUTO, manual only
    // MANU.
    word(sequence, 236, 211, now != kTriggerAutomatic, "MANU");
    word(sequence, 236, 221, now != kTriggerManual, "AUTO");
    // The trigger key's LED is on for automatic, off for manual and blinking for beat.
    const uint8_t state = now == kTriggerAutomatic ? runtime::LED_ON : now == kTriggerManual ? runtime::LED_OFF
                                                                                           : runtime::LED_BLINK;
    sequence_leds(sequence, runtime::SequenceKey::trigger, runtime::KEY_SEQUENCE_TRIGGER, state);
    if (mode != 0) synchro::record_sequence_event(sequence, kActionTrigger, now);
    // With the panel shown, a manual sequence gets its crossfade control selected, the others
    // their fade time control.
    if (panel_shown()) select_sequence_control(sequence, now == kTriggerManual ? kControlCrossfade : kControlFadeTime);
}

}  // namespace playback
