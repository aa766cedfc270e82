/*
 * Runs sequences 1..4 once per poll through run_sequences. The poll advances the wait timers and
 * tap-tempo phases, then applies the trigger rules (manual, automatic, or the SYNC group), which
 * turn GO, beat, wait and stop requests into advance requests and the crossfade's running flag. It
 * then advances each requested sequence, lights the GO and run keys, and moves each running
 * crossfade on from its anchor. An advance picks the next memory from the record's start, loop,
 * end and linked cue, and loads the step images into that sequence's step-source buffers. The
 * fading-channel list rebuild those loads need is owed and paid once per poll. The state lives in
 * arrays indexed by sequence 1..4, beside sequence_table and sequence_crossfade.
 */
#include "playback/sequence_engine.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "datafiles/threshold_file.h"
#include "playback/cue_fades.h"
#include "playback/cue_tables.h"
#include "playback/live_layer.h"
#include "playback/playback_jobs.h"
#include "playback/sequence_commands.h"
#include "playback/sequence_controls.h"
#include "platform/graphics.h"
#include "runtime/card_access.h"
#include "runtime/card_discovery.h"
#include "runtime/console_flags.h"
#include "runtime/console_state.h"
#include "runtime/fixture_tables.h"
#include "runtime/key_codes.h"
#include "runtime/key_leds.h"
#include "runtime/one_based.h"
#include "runtime/show_tables.h"
#include "runtime/timers.h"
#include "setup/fixture_type.h"
#include "sync/sync_services.h"
#include "ui/edit_keys.h"
#include "ui/helpers.h"
#include "ui/memory_access.h"

namespace playback {

// Memory loaded by the last advance, or 0 for an empty step (the run LED then blinks).
std::array<int16_t, kSequences + 1> sequence_current_memory{};
// Step position: kStepNotStarted, kStepStart, a loop step 2..n + 1 (which plays loop memory step −
// 1), or kStepEnd.
std::array<int16_t, kSequences + 1> sequence_current_step{};
// Random direction only: the step before the current one, which draws avoid when the loop has at
// least four steps.
std::array<int16_t, kSequences + 1> sequence_previous_step{};
// Fade mode of the loaded step, or 0 for an empty step; kSnapFull makes the crossfade complete at
// once.
std::array<uint8_t, kSequences + 1> sequence_step_fade_mode{};
// Set by the trigger rules and cleared by the advance.
std::array<uint8_t, kSequences + 1> sequence_advance_request{};
// 1 is a GO (key or tap tempo); 2 is a step with the crossfade halted (the back half of the
// control's stroke).
std::array<uint8_t, kSequences + 1> sequence_go_request{};
// Nonzero while a stop is pending: the next advance goes to the end memory, and the one after
// stops the sequence.
std::array<uint8_t, kSequences + 1> sequence_stop_request{};
// Running flag seen at the last anchor check, so that starting or halting re-anchors the progress.
std::array<uint8_t, kSequences + 1> sequence_crossfade_running_before{};
// Loops completed; the random direction counts one per step.
std::array<int16_t, kSequences + 1> sequence_loops_done{};
// 1 while a bounce loop runs backward.
std::array<int16_t, kSequences + 1> sequence_bounce_backward{};
// Progress, clock and fade time at the last anchor. The progress grows from the anchored value, at
// the fade-time rate, since the anchored clock.
std::array<int32_t, kSequences + 1> sequence_fade_anchor_progress{};
std::array<uint32_t, kSequences + 1> sequence_fade_anchor_time{};
std::array<uint16_t, kSequences + 1> sequence_fade_anchor_fade_time{};
// Milliseconds run since the wait was last reset; the automatic and SYNC rules compare it with the
// wait delay.
std::array<uint32_t, kSequences + 1> sequence_wait_timer{};
// Beat trigger state: the period from the taps, the time into the current beat, and 1 while that
// period stands.
std::array<uint32_t, kSequences + 1> sequence_tap_period{};
std::array<uint32_t, kSequences + 1> sequence_tap_phase{};
std::array<uint8_t, kSequences + 1> sequence_tap_valid{};
// Sound beat count last seen, so that each count is acted on once.
std::array<uint32_t, kSequences + 1> sequence_last_beat_count{};
// 1 while an automatic SYNC member waits out its delay for the group.
std::array<uint8_t, kSequences + 1> sequence_sync_waiting{};
// 1 for each sequence that stepped in this poll; the anchoring pass reads it.
std::array<uint8_t, kSequences + 1> sequence_advanced_this_poll{};
// 1 when the last recalled cue left the sequence running; its linked cue is then not followed.
std::array<uint8_t, kSequences + 1> sequence_transparent{};

namespace {
// The default random source; reset_sequence_engine_globals puts it back if random_source was
// pointed elsewhere.
int c_library_random() { return std::rand(); }

// The fading lists owed by a poll's step burst: each load leaves them to be
// rebuilt once after the advances (one rebuild for four sequences stepping
// together, not one per sequence). They are rebuilt as the last load left
// the state, with that sequence's crossfade progress from before its step
// (the advance resets it after the load); anything else that changes what
// the lists read settles the debt first.
struct ListsOwed {
    int sequence = 0;  // 0: none owed
    // The owing sequence's progress at its load, from before the advance zeroed it.
    uint32_t progress = 0;
};
ListsOwed lists_owed;
}  // namespace

RandomSource random_source = c_library_random;

void reset_sequence_engine_globals() {
    sequence_current_memory = {};
    sequence_current_step = {};
    sequence_previous_step = {};
    sequence_step_fade_mode = {};
    sequence_advance_request = {};
    sequence_go_request = {};
    sequence_stop_request = {};
    sequence_crossfade_running_before = {};
    sequence_loops_done = {};
    sequence_bounce_backward = {};
    sequence_fade_anchor_progress = {};
    sequence_fade_anchor_time = {};
    sequence_fade_anchor_fade_time = {};
    sequence_wait_timer = {};
    sequence_tap_period = {};
    sequence_tap_phase = {};
    sequence_tap_valid = {};
    sequence_last_beat_count = {};
    sequence_sync_waiting = {};
    sequence_advanced_this_poll = {};
    sequence_transparent = {};
    random_source = c_library_random;
    lists_owed = {};
}

namespace {

using runtime::at;
// A wait timer above 2,000,000,000 ms restarts from 0.
constexpr uint32_t kWaitTimerLimit = 2'000'000'000;
// After this many passes over empty memories and links, choose_next_memory settles for an empty
// step.
constexpr int kMaxStepPasses = 200;
constexpr int kRandomDraws = 10;
// Threshold table numbers above 70 count as none.
constexpr uint8_t kHighestThresholdTable = 70;
constexpr int kSoundBands = 5;
constexpr uint8_t kLedWaitingForGo = runtime::LED_ON;
constexpr uint8_t kLedRunningWithMemory = runtime::LED_ON;
constexpr uint8_t kLedRunningEmpty = runtime::LED_BLINK_BOTH;
// The step label box of the sequence panel.
constexpr int kLabelLeft = 157, kLabelWidth = 23, kLabelTop = 131, kLabelBottom = 140, kLabelTextTop = 134;
constexpr int16_t kLabelFill = 0, kLabelColour = 12;
// Command and dialog bits under which a sequence does not recall its linked cue.
constexpr uint32_t kNoLinkFollowRuns = runtime::RUN_CUE_COPY_DIALOG | runtime::RUN_SEQUENCE_KEYS_TAKEN |
                                       runtime::RUN_PLAYBACK_KEYS_TAKEN | runtime::RUN_MIDI_EDIT |
                                       runtime::RUN_FREEZE_SWITCHES | runtime::RUN_POINTCUE_EDIT;

SequenceRecord& record_of(int s) { return sequence_table[at(s)]; }
SequenceCrossfade& crossfade_of(int s) { return sequence_crossfade[at(s)]; }
bool runs(int s) { return sequence_run_state(record_of(s)) == 1; }
bool programmed(int s) { return (record_of(s).flags & 1) != 0; }
bool stop_asked(int s) { return sequence_stop_request[at(s)] != 0; }
bool complete(int s) { return crossfade_of(s).progress >= kCrossfadeComplete; }
// Wait delay in hundredths of a second converted to ms: 150 → 1500.
uint32_t wait_delay_ms(int s) { return record_of(s).wait_delay * 10u; }

// The loop length in use: a damaged record's length above 100 is cut.
int loop_length(const SequenceRecord& r) { return std::min<int>(r.loop_length, kLoopMemories); }

// A sound band outside 1..5 counts as none.
int sound_band(const SequenceRecord& r) { return r.sound_band <= kSoundBands ? r.sound_band : 0; }

void set_running(int s, bool on) { crossfade_of(s).running = on ? 1 : 0; }

void request_advance(int s) { sequence_advance_request[at(s)] = 1; }

// The manual rule: GO requests, the crossfade control and stop requests of a
// manual or beat sequence.
void apply_manual_rule(int s) {
    uint8_t& go = sequence_go_request[at(s)];
    SequenceCrossfade& x = crossfade_of(s);
    // A GO steps only a crossfade that is running or complete. A crossfade halted part-way, or not
    // yet started, is just set running toward the step already loaded.
    if (go == 1) {
        go = 0;
        if (x.running != 0 || complete(s)) request_advance(s);
        set_running(s, true);
    } else if (go == 2) {
        go = 0;
        set_running(s, false);
        request_advance(s);
    } else if (complete(s)) {
        if (stop_asked(s)) {
            set_running(s, true);
            request_advance(s);
        } else {
            set_running(s, false);
        }
    } else if (stop_asked(s)) {
        set_running(s, true);
    }
}

void apply_automatic_rule(int s) {
    // GO is ignored here: either the sound band or the wait delay steps the sequence.
    sequence_go_request[at(s)] = 0;
    const int band = sound_band(record_of(s));
    if (band != 0) {
        const uint32_t beats = synchro::audio_beat_counters[at(band)];
        if (beats != sequence_last_beat_count[at(s)]) {
            sequence_last_beat_count[at(s)] = beats;
            // Steps on every (beats_per_step + 1)th beat: with 3, on counts 4, 8, 12 and so on.
            // The running flag is otherwise left as it stands.
            if (beats % (record_of(s).beats_per_step + 1u) == 0) {
                set_running(s, true);
                request_advance(s);
            }
        }
        return;
    }
    // The timer is held at 0 while fading, so the wait is measured from the poll in which the
    // crossfade stops running.
    if (crossfade_of(s).running != 0) sequence_wait_timer[at(s)] = 0;
    if (!complete(s)) {
        set_running(s, true);
    } else if (sequence_wait_timer[at(s)] < wait_delay_ms(s) && !stop_asked(s)) {
        set_running(s, false);
    } else {
        set_running(s, true);
        request_advance(s);
    }
}

bool is_sync(int s) { return sequence_sync(record_of(s)) == 1; }
bool is_automatic(int s) { return sequence_trigger(record_of(s)) == kTriggerAutomatic; }

// The SYNC group: automatic members start their waits together once every
// automatic member has completed its crossfade; a GO on a hand-stepped
// member steps every idle automatic member with it.
void run_sync_group() {
    bool group_stepped = false;
    bool hand_stepped_member = false;
    std::array<bool, kSequences + 1> group_complete{};
    const auto any_member_waiting = [] {
        for (int m = 1; m <= kSequences; ++m) {
            if (runs(m) && is_sync(m) && sequence_sync_waiting[at(m)] != 0) return true;
        }
        return false;
    };
    const auto automatic_member_fading = [] {
        for (int m = 1; m <= kSequences; ++m) {
            if (runs(m) && is_sync(m) && is_automatic(m) && !complete(m)) return true;
        }
        return false;
    };
    // First pass: sequences that are not SYNC drop any wait, automatic members halt at completion,
    // and hand-stepped members follow the manual rule and mark the group.
    for (int s = 1; s <= kSequences; ++s) {
        if (!runs(s)) continue;
        if (!is_sync(s)) {
            sequence_sync_waiting[at(s)] = 0;
            continue;
        }
        if (is_automatic(s)) {
            if (!complete(s)) {
                set_running(s, true);
            } else {
                set_running(s, false);
                // While no member is waiting, each completed automatic member's timer is held at
                // 0. It marks group_complete only when no automatic member is still fading, so the
                // waits start together.
                if (!any_member_waiting()) {
                    sequence_wait_timer[at(s)] = 0;
                    group_complete[at(s)] = !automatic_member_fading();
                }
            }
        } else {
            sequence_sync_waiting[at(s)] = 0;
            hand_stepped_member = true;
            if (sequence_go_request[at(s)] != 0) group_stepped = true;
            apply_manual_rule(s);
        }
    }
    // Second pass: a hand-stepped member cancels every wait, so the automatic members then step
    // only with its GO or on a stop.
    for (int s = 1; s <= kSequences; ++s) {
        if (!runs(s) || !is_sync(s) || !is_automatic(s)) continue;
        uint8_t& waiting = sequence_sync_waiting[at(s)];
        if (group_complete[at(s)]) waiting = 1;
        if (hand_stepped_member) waiting = 0;
        // Each member waits out its own delay, counted from the poll in which the group completed.
        const bool wait_over = waiting != 0 && sequence_wait_timer[at(s)] >= wait_delay_ms(s) && !hand_stepped_member;
        if (crossfade_of(s).running == 0 && (wait_over || group_stepped || stop_asked(s))) {
            waiting = 0;
            set_running(s, true);
            request_advance(s);
        }
    }
}

// Restarts the progress interpolation from the present progress and clock.
void anchor(int s) {
    sequence_fade_anchor_progress[at(s)] = static_cast<int32_t>(crossfade_of(s).progress);
    sequence_fade_anchor_time[at(s)] = runtime::clock_ms;
}

// The step label of the sequence panel and the sequence's console display.
void draw_step_label(int s, int16_t memory) {
    char* label = sequence_step_labels[at(s)][0].data();
    // The label keeps at most 9 characters.
    std::snprintf(label, kStepLabelBytes, "%d", memory);
    if ((runtime::option_flags & runtime::OPT_SEQUENCE_PANEL) != 0) {
        const int left = 100 * s + kLabelLeft;
        ui::fill_box(static_cast<int16_t>(left), kLabelTop, static_cast<int16_t>(left + kLabelWidth), kLabelBottom, kLabelFill);
        ui::set_text_style(2, 0, 4);
        platform::_setcolor(kLabelColour);
        // Centred in the 23 px box at x 100s + 157.
        platform::_outtextxy(left + (kLabelWidth - platform::_textwidth(label)) / 2, kLabelTextTop, label);
    }
    if (runtime::hw_option_flags.displays != 0) runtime::show_console_name(static_cast<int16_t>(s), label);
}

// The step after `step` in a forward, backward or bounce loop of n steps
// (2..n+1), counting the loops done.
int16_t next_loop_step(int s, int16_t step, int n, uint8_t direction, uint16_t loop_count) {
    int16_t& loops = sequence_loops_done[at(s)];
    const auto count_loop = [&loops, loop_count] {
        // kInfiniteLoops holds the count at 0 instead of raising it.
        loops = loop_count == kInfiniteLoops ? 0 : static_cast<int16_t>(loops + 1);
    };
    const int last = n + 1;
    if (direction == kDirectionRandom) {
        // Up to 10 draws of 2..n + 1. With n = 1 the first draw is taken; with n ≤ 3 the current
        // step is redrawn; with n ≥ 4 the previous step is redrawn too. After ten misses the last
        // draw stands.
        int16_t c = 0;
        for (int draw = 1; draw <= kRandomDraws; ++draw) {
            c = static_cast<int16_t>(get_random_below(n) + 2);
            if (n == 1) break;
            if (n <= 3 && c != step) break;
            if (n >= 4 && c != step && c != sequence_previous_step[at(s)]) break;
        }
        sequence_previous_step[at(s)] = step;
        // Random counts a loop on every step; choose_next_memory multiplies loop_count by n to
        // match.
        count_loop();
        return c;
    }
    int16_t& backward = sequence_bounce_backward[at(s)];
    const bool going_back = direction == kDirectionBackward || (direction == kDirectionBounce && backward != 0);
    // Steps wrap between 2 and n + 1. Forward counts a loop on reaching n + 1 and backward on
    // reaching 2. With n = 3 a bounce goes 2, 3, 4 (counted, turns), 3, 2 (counted, turns), 3 and
    // so on.
    int next = going_back ? step - 1 : step + 1;
    if (next < 2) next = last;
    if (next > last) next = 2;
    if (direction == kDirectionForward && next == last) count_loop();
    if (direction == kDirectionBackward && next == 2) count_loop();
    if (direction == kDirectionBounce && ((!going_back && next == last) || (going_back && next == 2))) {
        count_loop();
        backward = going_back ? 0 : 1;
    }
    return static_cast<int16_t>(next);
}

// The linked cue of a sequence at its end, when it is to be followed: not
// by a frozen sequence, which the cues leave alone, nor by one that the
// last recalled cue left running (its link belongs to an earlier cue).
bool follows_link(int s, bool followed) {
    // followed is set once a link has been taken in this choice, so one choice follows at most one
    // link.
    const int link = record_of(s).linked_cue;
    return link != 0 && valid_cue_slot(link) && link != current_cue_slot() &&
           ui::sequence_freeze[at(s)] != ui::kSequenceFrozen && sequence_transparent[at(s)] != 1 &&
           (runtime::run_flags & kNoLinkFollowRuns) == 0 && !followed;
}

// Only the last load's sequence and progress are kept.
void owe_lists(int s, uint32_t progress_at_load) { lists_owed = {s, progress_at_load}; }

void rebuild_lists_owed() {
    if (lists_owed.sequence == 0) return;
    SequenceCrossfade& x = crossfade_of(lists_owed.sequence);
    const uint32_t progress = x.progress;
    // The list is built with the owing sequence's pre-step progress; its present, reset progress
    // is then put back.
    x.progress = lists_owed.progress;
    rebuild_fading_channel_list();
    x.progress = progress;
    lists_owed = {};
}

// Chooses the memory of the sequence's next step (0 for an empty step);
// false when the sequence stopped instead.
bool choose_next_memory(int s, int16_t& memory) {
    bool followed = false;
    // Each pass moves the step on; a pass that finds no memory (an empty start, loop or end
    // memory) continues to the next pass.
    for (int pass = 1; pass <= kMaxStepPasses; ++pass) {
        SequenceRecord& r = record_of(s);
        int16_t& step = sequence_current_step[at(s)];
        if (stop_asked(s)) {
            // A stop at the end, or one with no end memory, pays the owed lists first and then
            // hands the sequence to toggle_sequence_run; no step is loaded.
            if (step == kStepEnd || r.end_memory == 0) {
                rebuild_lists_owed();
                toggle_sequence_run(static_cast<int16_t>(s), 0);
                return false;
            }
            // Otherwise the stop plays the end memory first.
            step = kStepEnd;
            memory = static_cast<int16_t>(r.end_memory);
            return true;
        }
        if (step == kStepNotStarted) {
            step = kStepStart;
            if (r.start_memory != 0) {
                memory = static_cast<int16_t>(r.start_memory);
                return true;
            }
            continue;
        }
        if (step >= kStepStart && step < kStepEnd) {
            const int n = loop_length(r);
            const uint8_t direction = sequence_direction(r);
            // Random counts per step, so 2 loops of 5 steps make 10 random steps.
            const int32_t turns = direction == kDirectionRandom ? r.loop_count * n : r.loop_count;
            // Loops used up, or an empty loop: the end step, with its memory, or the end handling
            // on the next pass when there is none.
            if (turns <= sequence_loops_done[at(s)] || n == 0) {
                step = kStepEnd;
                if (r.end_memory != 0) {
                    memory = static_cast<int16_t>(r.end_memory);
                    return true;
                }
                continue;
            }
            step = next_loop_step(s, step, n, direction, r.loop_count);
            const uint16_t loop_memory = r.loop_memories[at(step - 1)];
            if (loop_memory != 0) {
                memory = static_cast<int16_t>(loop_memory);
                return true;
            }
            continue;
        }
        // The end: the linked cue reloads the sequences and this one starts again.
        if (follows_link(s, followed)) {
            followed = true;
            rebuild_lists_owed();
            go_to_cue(static_cast<uint16_t>(r.linked_cue), 0, 0);
            // The record plays again from its start. Its loops start anew
            // only when the cue reloaded it: a record the cue left as it was
            // (transparent, or blind) keeps the loops it has done.
            step = kStepNotStarted;
            if (programmed(s)) continue;
        }
        // No link to follow, or the cue left the record unprogrammed: an empty step. Without a
        // link the step stays at the end, so each further advance gives an empty step.
        memory = 0;
        return true;
    }
    // 200 passes without finding a memory give an empty step.
    memory = 0;
    return true;
}

void advance_without_lists(int16_t sequence);
bool load_step_images(int16_t source, int16_t memory, int16_t threshold);

}  // namespace

void run_sequences() {
    // 1. Wait timers.
    for (int s = 1; s <= kSequences; ++s) {
        if (!runs(s)) continue;
        uint32_t& timer = sequence_wait_timer[at(s)];
        // clock_delta is added only for running sequences.
        timer += runtime::clock_delta;
        if (timer > kWaitTimerLimit) timer = 0;
    }
    // 2. Tap tempo.
    for (int s = 1; s <= kSequences; ++s) {
        // Only a running beat-triggered sequence keeps a tap tempo.
        if (!runs(s) || sequence_trigger(record_of(s)) != kTriggerBeat) {
            sequence_tap_valid[at(s)] = 0;
            continue;
        }
        if (sequence_tap_valid[at(s)] == 0) continue;
        uint32_t& phase = sequence_tap_phase[at(s)];
        phase += runtime::clock_delta;
        // The phase keeps the overshoot so beats do not drift: period 500, phase 480 and a delta
        // of 30 give a GO and leave a phase of 10.
        if (phase >= sequence_tap_period[at(s)]) {
            phase -= sequence_tap_period[at(s)];
            sequence_go_request[at(s)] = 1;
        }
    }
    // 3. Triggers of the sequences that run alone.
    bool sync_group = false;
    for (int s = 1; s <= kSequences; ++s) {
        if (!runs(s)) {
            // A stopped sequence drops its crossfade run, requests and wait.
            set_running(s, false);
            sequence_go_request[at(s)] = 0;
            sequence_advance_request[at(s)] = 0;
            sequence_wait_timer[at(s)] = 0;
            sequence_sync_waiting[at(s)] = 0;
            continue;
        }
        if (is_sync(s)) {
            sync_group = true;
        } else if (is_automatic(s)) {
            apply_automatic_rule(s);
        } else {
            // Beat sequences take the manual rule, with their GO coming from the tap tempo.
            apply_manual_rule(s);
        }
    }
    // 4. The SYNC group.
    if (sync_group) run_sync_group();
    // 5. The first step of a started sequence.
    for (int s = 1; s <= kSequences; ++s) {
        if (!runs(s) || !programmed(s) || sequence_current_step[at(s)] != kStepNotStarted) continue;
        // A programmed sequence not yet started loads its first step at once when automatic;
        // otherwise it waits until its crossfade progress rises above 0.
        if (is_automatic(s) || crossfade_of(s).progress > 0) request_advance(s);
    }
    // 6. Advance.
    for (int s = 1; s <= kSequences; ++s) {
        if (sequence_advance_request[at(s)] == 0) {
            sequence_advanced_this_poll[at(s)] = 0;
            continue;
        }
        sequence_advanced_this_poll[at(s)] = 1;
        advance_without_lists(static_cast<int16_t>(s));
        // A step left at kStepStart has loaded the start memory, so its fade is set running.
        if (sequence_current_step[at(s)] == kStepStart) set_running(s, true);
    }
    // One rebuild covers every sequence that loaded a step in this poll.
    rebuild_lists_owed();
    // 7.
    update_sequence_go_leds();
    // 8. Anchoring and progress.
    for (int s = 1; s <= kSequences; ++s) {
        const uint16_t fade_time = record_of(s).fade_time;
        // A step, a change of fade time, or a start or halt re-anchors, so the progress goes on
        // from where it stands at the current rate.
        if (sequence_advanced_this_poll[at(s)] != 0) {
            anchor(s);
        } else if (fade_time != sequence_fade_anchor_fade_time[at(s)]) {
            anchor(s);
            sequence_fade_anchor_fade_time[at(s)] = fade_time;
        } else if (crossfade_of(s).running != sequence_crossfade_running_before[at(s)]) {
            anchor(s);
            sequence_crossfade_running_before[at(s)] = crossfade_of(s).running;
        }
        if (crossfade_of(s).running != 0) update_sequence_crossfade(static_cast<int16_t>(s));
    }
}

// Advances one sequence outside run_sequences and rebuilds the owed lists at once.
void advance_sequence_step(int16_t sequence) {
    advance_without_lists(sequence);
    rebuild_lists_owed();
}

namespace {

// The advance with the fading lists left owed (run_sequences rebuilds them
// once for all the sequences that step in the poll).
void advance_without_lists(int16_t sequence) {
    if (sequence < 1 || sequence > kSequences) return;
    const int s = sequence;
    int16_t memory = 0;
    // An unprogrammed sequence always gets an empty step.
    if (programmed(s) && !choose_next_memory(s, memory)) {
        sequence_advance_request[at(s)] = 0;  // stopped: nothing is loaded
        return;
    }
    sequence_current_memory[at(s)] = memory;
    int16_t threshold = 0;
    if (memory != 0) {
        const SequenceRecord& r = record_of(s);
        // The step is clamped to kStepStart..kStepEnd to index the per-step fade modes and
        // thresholds.
        const auto step = static_cast<size_t>(std::clamp<int16_t>(sequence_current_step[at(s)], kStepStart, kStepEnd));
        const uint8_t mode = r.step_fade_modes[step];
        // An unknown fade mode becomes kFadeWithPermission; a threshold table above 70 becomes 0,
        // meaning none.
        sequence_step_fade_mode[at(s)] = mode <= kLastFadeMode ? mode : kFadeWithPermission;
        build_step_fade_modes(sequence);
        const uint8_t table = r.step_thresholds[step];
        threshold = table <= kHighestThresholdTable ? table : 0;
    } else {
        sequence_step_fade_mode[at(s)] = 0;
    }
    draw_step_label(s, memory);
    // An empty step clears the buffers directly, so any debt is paid before that.
    if (memory == 0) {
        rebuild_lists_owed();
        clear_sequence_step(static_cast<uint8_t>(s));
    } else if (load_step_images(sequence, memory, threshold)) {
        // Owed with the progress as it stands before it is reset below; a failed load owes
        // nothing.
        owe_lists(s, crossfade_of(s).progress);
    }
    SequenceCrossfade& x = crossfade_of(s);
    if (x.running == 0) {
        // The manual crossfade control goes back to its start with the progress.
        sequence_control_positions[at(s)][kControlCrossfade] = 0;
        // A delta of 0 re-applies position 0: the bar, the card, and progress 0.
        set_sequence_control(sequence, kControlCrossfade, 0);
    }
    x.progress = 0;
    x.inverse_progress = kCrossfadeComplete;
    sequence_advance_request[at(s)] = 0;
}

// previous[1..n] := layer 0's shown[1..n], 0 where it holds not-set.
template <typename T>
void take_shown(const T* shown, T* previous, int n, T not_set) {
    for (int i = 1; i <= n; ++i) previous[i] = shown[i] == not_set ? T{0} : shown[i];
}

// current[1..n] := the unpacked part, all `absent` when there is none.
template <typename T>
void take_unpacked(const T* unpacked, T* current, int n, T absent) {
    // Indices 1..n; n ≤ 0 changes nothing, and a null part fills every entry with absent.
    if (n <= 0) return;
    if (unpacked != nullptr) {
        std::copy_n(unpacked + 1, n, current + 1);
    } else {
        std::fill_n(current + 1, n, absent);
    }
}

// The step images and thresholds of a load, without the list rebuild; false
// when a table is missing (nothing loaded).
bool load_step_images(int16_t source, int16_t memory, int16_t threshold) {
    // Any missing table or buffer loads nothing and returns false, so no debt is owed.
    if (source < 1 || source > runtime::kStepSources || runtime::function_record_table == nullptr ||
        runtime::layer_values[0] == nullptr || runtime::layer_generators[0] == nullptr ||
        runtime::layer_figures[0] == nullptr || runtime::layer_figures_extra == nullptr) {
        return false;
    }
    const runtime::SequenceStepBuffer& b = runtime::sequence_step_buffers[at(source)];
    uint16_t* dimmer_values = runtime::sequence_dimmer_values[at(source)];
    uint8_t* thresholds = runtime::sequence_thresholds[at(source)];
    if (b.previous_values == nullptr || b.current_values == nullptr || b.previous_generators == nullptr ||
        b.current_generators == nullptr || b.previous_figures == nullptr || b.previous_figure_fractions == nullptr ||
        b.current_figures == nullptr || dimmer_values == nullptr || thresholds == nullptr) {
        return false;
    }
    ui::unpack_memory(memory);
    const ui::MemoryWorkBuffers& work = ui::memory_work_buffers;
    // The record count is kept within 0..kShowRecords; each record has kGeneratorBytesPerRecord
    // generator bytes.
    const int records = std::clamp<int>(runtime::function_record_count, 0, static_cast<int>(runtime::kShowRecords));
    const int generators = records * static_cast<int>(runtime::kGeneratorBytesPerRecord);
    const int figures = static_cast<int>(runtime::kShowFigureBytes);
    // Previous image: what layer 0 shows now (a dimmer: what this source gave it).
    const uint16_t* shown_values = runtime::layer_values[0];
    const runtime::FunctionRecord* function_records = runtime::function_record_table;
    uint16_t* previous_values = b.previous_values;
    for (int r = 1; r <= records; ++r) {
        // A dimmer channel's previous value is this source's own dimmer output rather than layer
        // 0's mix; other channels take layer 0's value, with not-set read as 0.
        previous_values[r] = function_records[r].dimmer != 0 ? dimmer_values[r]
                               : shown_values[r] == runtime::kValueNotSet ? uint16_t{0}
                                                                          : shown_values[r];
    }
    take_shown(runtime::layer_generators[0], b.previous_generators, generators, runtime::kByteNotSet);
    take_shown(runtime::layer_figures[0], b.previous_figures, figures, runtime::kByteNotSet);
    const uint8_t* shown_figures = runtime::layer_figures[0];
    const uint8_t* shown_fractions = runtime::layer_figures_extra;
    uint8_t* previous_fractions = b.previous_figure_fractions;
    for (int i = 1; i <= figures; ++i) {
        // A fraction is kept only where its figure byte is set.
        previous_fractions[i] = shown_figures[i] != runtime::kByteNotSet ? shown_fractions[i] : uint8_t{0};
    }
    // Current image: the unpacked memory.
    take_unpacked(work.values, b.current_values, records, runtime::kValueNotSet);
    take_unpacked(work.generators, b.current_generators, generators, runtime::kByteNotSet);
    take_unpacked(work.figures, b.current_figures, figures, runtime::kByteNotSet);
    // Tables 1..kThresholds are used; 0 or any number beyond gives all-zero thresholds.
    const uint8_t* table = threshold >= 1 && threshold <= datafiles::kThresholds
                               ? datafiles::threshold_tables[at(threshold)]
                               : nullptr;
    take_unpacked(table, thresholds, records, uint8_t{0});
    return true;
}

}  // namespace

void load_sequence_step(int16_t source, int16_t memory, int16_t threshold) {
    // A failed load skips the rebuild.
    if (load_step_images(source, memory, threshold)) rebuild_fading_channel_list();
}

void clear_sequence_step(uint8_t source) {
    // The source indexes the buffers directly. Entries 0..kShowRecords are cleared: previous
    // values to 0, current values and bytes to not-set, thresholds to 0.
    if (source < 1 || source > runtime::kStepSources) return;
    const runtime::SequenceStepBuffer& b = runtime::sequence_step_buffers[source];
    const size_t records = runtime::kShowRecords + 1;
    if (b.previous_values != nullptr) std::fill_n(b.previous_values, records, uint16_t{0});
    if (b.current_values != nullptr) std::fill_n(b.current_values, records, runtime::kValueNotSet);
    if (b.current_generators != nullptr) std::fill_n(b.current_generators, runtime::kShowGeneratorBytes + 1, runtime::kByteNotSet);
    if (b.current_figures != nullptr) std::fill_n(b.current_figures, runtime::kShowFigureBytes + 1, runtime::kByteNotSet);
    if (runtime::sequence_thresholds[source] != nullptr) std::fill_n(runtime::sequence_thresholds[source], records, uint8_t{0});
    if (source != runtime::kStepSources) return;
    // The point-cue source: the armed follow and every fade record go idle
    // (the pending fade mode and times stay).
    pointcue_follow_cue = 0;
    const auto idle = [](runtime::CueFadeRecord* records_of_kind, size_t count) {
        if (records_of_kind == nullptr) return;
        // Entries 0..count are all set, count included.
        for (size_t i = 0; i <= count; ++i) {
            runtime::CueFadeRecord& c = records_of_kind[i];
            c.state = 0;
            c.phase_base = 0;
            c.pending_start = 0;
            c.running_fade_mode = 0;
            c.running_delay_in = 0;
            c.running_fade_in = 0;
            c.running_fade_out = 0;
            c.hold_end = 0;
            c.hold = 0;
            c.linked_cue = 0;
            c.running_delay_out = runtime::kEndlessTime_ms;
            c.running_cue = runtime::kValueNotSet;
            c.pending_cue = runtime::kValueNotSet;
        }
    };
    idle(runtime::cue_fade_records.channels, runtime::kShowRecords);
    idle(runtime::cue_fade_records.sub_channels, runtime::kShowGeneratorBytes);
    idle(runtime::cue_fade_records.extras, runtime::kShowFigureBytes);
}

void update_sequence_crossfade(int16_t sequence) {
    if (sequence < 1 || sequence > kSequences) return;
    const int s = sequence;
    SequenceCrossfade& x = crossfade_of(s);
    uint32_t elapsed = 0;
    // A clock earlier than the anchor re-anchors and leaves elapsed at 0.
    if (runtime::clock_ms < sequence_fade_anchor_time[at(s)]) {
        anchor(s);  // the clock restarted
    } else {
        elapsed = runtime::clock_ms - sequence_fade_anchor_time[at(s)];
    }
    if (sequence_step_fade_mode[at(s)] == kSnapFull) {
        x.progress = kCrossfadeComplete;
    } else {
        const uint32_t fade_ms = record_of(s).fade_time * 10u;
        // Elapsed at or past the fade time, a fade time of 0 included, completes the fade.
        // Example: fade time 200 (2 s), anchor progress 10000, 1000 ms elapsed gives delta 32767
        // and progress 42767, which puts the control at 42767 / 257 → 166.
        const uint32_t delta = elapsed >= fade_ms
                                   ? kCrossfadeComplete
                                   : static_cast<uint32_t>(static_cast<double>(elapsed) / fade_ms * 65535.0);
        const int64_t progress = static_cast<int64_t>(sequence_fade_anchor_progress[at(s)]) + delta;
        x.progress = static_cast<uint32_t>(std::clamp<int64_t>(progress, 0, kCrossfadeComplete));
    }
    x.inverse_progress = kCrossfadeComplete - x.progress;
    // The crossfade control follows the progress.
    sequence_control_positions[at(s)][kControlCrossfade] = static_cast<uint16_t>(x.progress / 257.0);
    follow_sequence_control(sequence, kControlCrossfade);
}

void update_sequence_go_leds() {
    std::array<bool, kSequences + 1> waits{};
    bool sync_member_fading = false;
    for (int s = 1; s <= kSequences; ++s) {
        // A running non-beat SYNC member that is fading keeps every manual SYNC member's GO dark.
        if (runs(s) && is_sync(s) && sequence_trigger(record_of(s)) != kTriggerBeat && crossfade_of(s).running != 0) {
            sync_member_fading = true;
        }
    }
    for (int s = 1; s <= kSequences; ++s) {
        if (!runs(s)) continue;
        const uint8_t trigger = sequence_trigger(record_of(s));
        // Beat waits while no tap tempo stands; manual waits while its crossfade is halted (a SYNC
        // member, while no member fades); automatic never waits.
        if (trigger == kTriggerBeat) {
            waits[at(s)] = sequence_tap_valid[at(s)] == 0;
        } else if (trigger == kTriggerManual) {
            waits[at(s)] = is_sync(s) ? !sync_member_fading : crossfade_of(s).running == 0;
        }
    }
    const bool belts = runtime::hw_option_flags.sequence_belts != 0;
    // Display modes 5..8 show sequences 1..4; the shown sequence's state also drives the shared GO
    // and run keys.
    const int shown = runtime::display_mode >= 5 && runtime::display_mode <= 8 ? runtime::display_mode - 4 : 0;
    if (belts) {
        for (int s = 1; s <= kSequences; ++s) {
            runtime::set_key_led(runtime::sequence_key(s, runtime::SequenceKey::go),
                                 waits[at(s)] ? kLedWaitingForGo : runtime::LED_OFF);
        }
        if (shown != 0) runtime::set_key_led(runtime::KEY_SEQUENCE_GO, waits[at(shown)] ? kLedWaitingForGo : runtime::LED_OFF);
    }
    // Run states other than 1 count as stopped, as the sequence panel shows them.
    for (int s = 1; s <= kSequences; ++s) {
        if (!runs(s)) continue;
        const uint8_t state = sequence_current_memory[at(s)] != 0 ? kLedRunningWithMemory : kLedRunningEmpty;
        if (belts) runtime::set_key_led(runtime::sequence_key(s, runtime::SequenceKey::run), state);
        // While the cue key is held, the shared run key is left alone.
        if (s == shown && (runtime::run_flags & runtime::RUN_CUE_KEY_HELD) == 0) {
            runtime::set_key_led(runtime::KEY_SEQUENCE_RUN, state);
        }
    }
}

int32_t get_random_below(int32_t n) {
    if (n <= 0) return 0;
    // Gives 0..n − 1 from random_source; n ≤ 0 gives 0.
    return random_source() % n;
}

}  // namespace playback
