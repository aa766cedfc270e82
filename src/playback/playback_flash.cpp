/*
 * Turns each playback's hardware fader, on-screen level, DMX input and flash key into its 16-bit
 * output level once per scan, and starts or stops a memory playback as that level crosses 5.
 * scan_playback_faders steps any flash fade with run_flash_fade, reads the new source level, lets
 * a fader passing the flash level take over, then publishes playback_levels and calls
 * apply_playback_fader when the 8-bit level changed or a refresh is forced. A flash moves through
 * fading in to the flash master, holding, fading out to the fader and reaching the fader, kept in
 * playback_flash_state with its start time and from-level. handle_flash_key, also driven by the
 * sound trigger, starts and ends flashes according to each playback's flash mode.
 */
#include "playback/playback_flash.h"

#include <algorithm>

#include "memories/master_state.h"
#include "memories/masters.h"
#include "memories/memory_index.h"
#include "playback/cue_editing.h"
#include "playback/cue_tables.h"
#include "playback/output_merge.h"
#include "playback/playback_labels.h"
#include "playback/playback_loading.h"
#include "playback/playback_record.h"
#include "programmer/slave_consoles.h"
#include "runtime/card_access.h"
#include "runtime/card_discovery.h"
#include "runtime/mouse_input.h"
#include "runtime/one_based.h"
#include "runtime/timers.h"
#include "setup/dmx_inputs.h"
#include "setup/setup_data.h"
#include "sync/midi_events.h"
#include "sync/midi_output.h"
#include "sync/sync_services.h"
#include "ui/edit_keys.h"
#include "ui/fader_widget.h"

namespace playback {

// Source level of the current scan as 16 bits (8-bit reading times 257); the next array keeps the
// previous scan's value, which apply_pick_up compares against.
std::array<int32_t, kPlaybacks + 1> playback_fader_levels{};
std::array<int32_t, kPlaybacks + 1> playback_previous_fader_levels{};
// Rewritten each scan as 65535 minus the output level.
std::array<int32_t, kPlaybacks + 1> playback_inverse_levels{};
std::array<uint8_t, kPlaybacks + 1> playback_flash_state{};
std::array<int32_t, kPlaybacks + 1> playback_flash_levels{};
// Start time and start level of the current fade phase; both are reset whenever a phase starts and
// when the clock goes back.
std::array<uint32_t, kPlaybacks + 1> playback_flash_start_times{};
std::array<int32_t, kPlaybacks + 1> playback_flash_from_levels{};
// The audio beat counter value last answered with a press, and the number of polls since that
// press.
std::array<uint32_t, kPlaybacks + 1> playback_beat_counts{};
std::array<uint8_t, kPlaybacks + 1> playback_beat_hold_counts{};

void reset_playback_flash_globals() {
    playback_fader_levels = {};
    playback_previous_fader_levels = {};
    playback_inverse_levels = {};
    playback_flash_state = {};
    playback_flash_levels = {};
    playback_flash_start_times = {};
    playback_flash_from_levels = {};
    playback_beat_counts = {};
    playback_beat_hold_counts = {};
}

namespace {

constexpr int kConsolePlaybacks = 10;
// DMX inputs are read only when their start channel lies in 1..496.
constexpr int16_t kLastDmxInStart = 496;
constexpr int32_t kLevelScale = 257;
constexpr int16_t kStartLevel = 5;
constexpr int kFaderEventBase = 100;  // the recorder numbers playbacks 101..142
constexpr uint8_t kBeatHoldPolls = 5;
constexpr uint8_t kBeatReleased = 2;
constexpr uint8_t kBeatJustPressed = 1;

using runtime::at;

bool valid_playback(int p) { return p >= 1 && p <= kPlaybacks; }
bool runs_a_memory(const PlaybackRecord& r) { return r.memory >= 1 && r.memory <= memories::kMemories; }

int32_t flash_master_level() {
    // The master's 8-bit level scaled to 16 bits: 255 gives 65535 and 128 gives 32896.
    return std::clamp<int32_t>(memories::master_levels[memories::kFlashMaster], 0, 255) * kLevelScale;
}

bool has_hardware_fader(int p) {
    const runtime::HwOptionFlags& hw = runtime::hw_option_flags;
    return p <= kConsolePlaybacks ? hw.analogue_playbacks != 0 : hw.playback_wing != 0;
}

// One step of a flash phase towards target; true on arrival.
bool fade_towards(int p, int32_t target, uint16_t time_tenths, uint32_t elapsed_ms) {
    // Example: fade time 20 tenths gives 2000 ms; after 500 ms the step is 0.25 of 65535,
    // truncated to 16383. A time of 0 steps the full 65535 at once, so the phase arrives on its
    // first poll.
    const uint32_t duration_ms = static_cast<uint32_t>(time_tenths) * 100;
    const auto step = elapsed_ms < duration_ms
                          ? static_cast<int32_t>(static_cast<double>(elapsed_ms) / duration_ms * 65535.0)
                          : int32_t{65535};
    const int32_t from = playback_flash_from_levels[at(p)];
    int32_t& level = playback_flash_levels[at(p)];
    if (from < target) {
        level = from + step;
        if (level < target) return false;
    } else {
        level = from - step;
        if (level > target) return false;
    }
    // Any overshoot is clamped to the target; a from-level already equal to the target arrives at
    // once.
    level = target;
    return true;
}

// A beat flashes the playback for four polls: press on the beat, release on
// the fifth poll without one. A beat on the poll right after a press
// releases first, and the next poll presses again.
void run_sound_trigger(int p, uint8_t band) {
    const uint32_t beats = synchro::audio_beat_counters[at(band)];
    uint8_t& hold = playback_beat_hold_counts[at(p)];
    const auto fader = static_cast<int16_t>(kFaderEventBase + p);
    // No new beat: count the poll, and on reaching 5 send one release and drop the count to 2.
    if (beats == playback_beat_counts[at(p)]) {
        hold = static_cast<uint8_t>(std::min<int>(hold + 1, 255));
        if (hold == kBeatHoldPolls) {
            handle_flash_key(static_cast<int16_t>(p), kFlashRelease);
            synchro::record_fader_event(fader, 0);
            hold = kBeatReleased;
        }
    } else if (hold == kBeatJustPressed) {
        handle_flash_key(static_cast<int16_t>(p), kFlashRelease);
        synchro::record_fader_event(fader, 0);
        hold = kBeatReleased;
    } else {
        playback_beat_counts[at(p)] = beats;
        handle_flash_key(static_cast<int16_t>(p), kFlashPress);
        synchro::record_fader_event(fader, 1);
        hold = kBeatJustPressed;
    }
}

int32_t source_level(int p) {
    int32_t s = 0;
    // Only hardware faders take sound triggers; on-screen playbacks use the stored screen level.
    if (has_hardware_fader(p)) {
        const uint8_t band = get_playback_sound_band(playback_table[at(p)]);
        if (band != 0) run_sound_trigger(p, band);
        s = runtime::read_playback_fader(static_cast<int16_t>(p));
    } else {
        s = std::clamp<int32_t>(playback_fader_states[at(p)].screen_level, 0, 255);
    }
    // DMX input is merged highest-takes-precedence: playbacks 1..10 read input 1, wing playbacks
    // 11..42 read input 2 at index p - 10.
    if (p <= kConsolePlaybacks) {
        if (setup::dmx_in1_enabled == 1 && setup::dmx_in1_start >= 1 && setup::dmx_in1_start <= kLastDmxInStart) {
            s = std::max<int32_t>(s, runtime::read_dmx_in_playback_level(static_cast<int16_t>(p)));
        }
    } else if (setup::dmx_in2_enabled == 1 && setup::dmx_in2_start >= 1 && setup::dmx_in2_start <= kLastDmxInStart) {
        s = std::max<int32_t>(s, runtime::read_dmx_in_wing_level(static_cast<int16_t>(p - kConsolePlaybacks)));
    }
    return s;
}

// A flash is picked up when the fader moves through or onto its level.
void apply_pick_up(int p) {
    uint8_t& state = playback_flash_state[at(p)];
    if (state == kFlashIdle) return;
    const int32_t previous = playback_previous_fader_levels[at(p)];
    const int32_t flash = playback_flash_levels[at(p)];
    const int32_t now = playback_fader_levels[at(p)];
    // Example: previous 0, flash 32896, now 33153 is a pass through, so the flash ends and the
    // fader takes over. A fader that has not moved never picks up.
    const bool through = (previous < flash && flash < now) || (now < flash && flash < previous);
    const bool onto = previous != now && now == flash;
    if (through || onto || state == kFlashReachedFader) state = kFlashIdle;
}

int16_t bar_colour(uint8_t state) {
    if (state == kFlashIdle) return kBarIdle;
    // Fading-in and holding are drawn as flash-on; the fading-out and reached-fader states as
    // flash-out.
    return state <= kFlashHolding ? kBarFlashOn : kBarFlashOut;
}

bool same_cue_record(int p, int q) {
    const int origin = playback_cue_origin[at(p)];
    // Both playbacks must come from the same cue slot, and q must hold an entry in that slot's row
    // of cue_playback_table.
    if (origin < 1 || origin > kCueSlots || playback_cue_origin[at(q)] != origin) return false;
    return cue_playback_table[at((origin - 1) * kPlaybacks + q)] != nullptr;
}

void start_flash(int p) {
    playback_flash_start_times[at(p)] = runtime::get_time_ms();
    // Each phase fades from the current output level, so a flash started or ended mid-fade
    // continues from where the output is.
    playback_flash_from_levels[at(p)] = playback_levels[at(p)];
    playback_flash_state[at(p)] = kFlashFadingIn;
}

void end_flash(int p) {
    playback_flash_start_times[at(p)] = runtime::get_time_ms();
    playback_flash_from_levels[at(p)] = playback_levels[at(p)];
    playback_flash_state[at(p)] = kFlashFadingOut;
}

bool ends_flash(uint8_t action, uint8_t mode) {
    // Flash mode ends on release; toggle and kill modes end on the next press; a kill from another
    // playback ends only kill-mode flashes.
    switch (action) {
    case kFlashRelease: return mode == kFlashModeFlash;
    case kFlashPress: return mode == kFlashModeToggle || mode == kFlashModeKill;
    case kFlashKilled: return mode == kFlashModeKill;
    default: return false;
    }
}

// The playback stopped: a load that waited for it happens now.
void after_stop(int p) {
    const int16_t linked = static_cast<int16_t>(playback_linked_cue[at(p)]);
    // Without a linked cue, a pending reload is loaded; with one, the cue loads unless the
    // playback is frozen, in which case the link is dropped.
    if (linked == 0) {
        if (playback_reload_pending[at(p)] != 0) load_pending_playback(static_cast<int16_t>(p));
        else draw_playback_label(static_cast<int16_t>(p), 0, kLabelNormal);
    } else if (ui::playback_freeze[at(p)] == 0) {
        load_playback_from_cue(linked, static_cast<int16_t>(p));
    } else {
        playback_linked_cue[at(p)] = 0;
        draw_playback_label(static_cast<int16_t>(p), 1, kLabelNormal);
    }
}

// The time since the flash's fade began; a clock that went back restarts it.
uint32_t flash_elapsed_ms(int p) {
    const uint32_t now = runtime::get_time_ms();
    // The phase restarts from the present flash level so the unsigned difference below cannot
    // wrap.
    if (now < playback_flash_start_times[at(p)]) {
        playback_flash_start_times[at(p)] = now;
        playback_flash_from_levels[at(p)] = playback_flash_levels[at(p)];
    }
    return now - playback_flash_start_times[at(p)];
}

}  // namespace

void run_flash_fade(int16_t p) {
    if (!valid_playback(p)) return;
    const PlaybackRecord& record = playback_table[at(p)];
    uint8_t& state = playback_flash_state[at(p)];
    // Only a fade reads the clock: an idle or holding flash costs no card read.
    const bool fading = state == kFlashFadingIn || state == kFlashFadingOut;
    const uint32_t elapsed = fading ? flash_elapsed_ms(p) : 0;
    // The fade-out target is the fader level of the previous scan, since scan_playback_faders
    // reads the new source only after this call.
    switch (state) {
    case kFlashFadingIn:
        if (fade_towards(p, flash_master_level(), record.fade_in, elapsed)) state = kFlashHolding;
        break;
    case kFlashHolding: playback_flash_levels[at(p)] = flash_master_level(); break;
    case kFlashFadingOut:
        if (fade_towards(p, playback_fader_levels[at(p)], record.fade_out, elapsed)) state = kFlashReachedFader;
        break;
    case kFlashReachedFader: playback_flash_levels[at(p)] = playback_fader_levels[at(p)]; break;
    // An idle flash keeps its level at 0.
    default: playback_flash_levels[at(p)] = 0; break;
    }
}

void scan_playback_faders(uint8_t force) {
    for (int p = 1; p <= kPlaybacks; ++p) {
        run_flash_fade(static_cast<int16_t>(p));
        playback_fader_levels[at(p)] = source_level(p) * kLevelScale;
        apply_pick_up(p);
        const uint8_t state = playback_flash_state[at(p)];
        // While idle or after the flash has reached the fader, the fader drives the output;
        // otherwise the flash level does.
        const int32_t level = state == kFlashIdle || state == kFlashReachedFader ? playback_fader_levels[at(p)]
                                                                                 : playback_flash_levels[at(p)];
        playback_levels[at(p)] = level;
        playback_inverse_levels[at(p)] = 65535 - level;
        ui::FaderWidget& widget = ui::playback_fader_widgets[at(p)];
        const int16_t colour = bar_colour(state);
        if (ui::get_fader_widget_bar_colour(widget) != colour) ui::set_fader_widget_bar_colour(widget, colour);
        // Example: level 33153 gives 8-bit 129; apply_playback_fader runs only when this differs
        // from the stored value or force is 1.
        const auto effective = static_cast<int16_t>(level / kLevelScale);
        PlaybackFaderRecord& fader = playback_fader_states[at(p)];
        if (effective != fader.effective_level || force == 1) {
            fader.effective_level = effective;
            apply_playback_fader(static_cast<int16_t>(p));
        }
        // Kept for the next scan's pick-up test.
        playback_previous_fader_levels[at(p)] = playback_fader_levels[at(p)];
    }
}

void handle_flash_key(int16_t p, uint8_t action) {
    if (!valid_playback(p)) return;
    const uint8_t mode = get_playback_flash_mode(playback_table[at(p)]);
    const uint8_t state = playback_flash_state[at(p)];
    // A running flash is only ended here, never restarted; during fade-out or at the fader a press
    // starts a new fade-in from the current output.
    if (state == kFlashFadingIn || state == kFlashHolding) {
        if (ends_flash(action, mode)) end_flash(p);
        return;
    }
    if (action != kFlashPress) return;
    start_flash(p);
    if (mode != kFlashModeKill) return;
    // A kill-mode press ends the flashes of every other kill-mode playback sharing its cue slot;
    // the killed action never starts a flash, so the recursion goes one level deep.
    for (int q = 1; q <= kPlaybacks; ++q) {
        if (q == p || get_playback_flash_mode(playback_table[at(q)]) != kFlashModeKill) continue;
        if (same_cue_record(p, q)) handle_flash_key(static_cast<int16_t>(q), kFlashKilled);
    }
}

void apply_playback_fader(int16_t p) {
    if (!valid_playback(p)) return;
    const uint8_t selected = selected_playback;
    // apply_playback_fader_level works on selected_playback, so it is swapped to p for the call
    // and then restored.
    selected_playback = static_cast<uint8_t>(p);
    apply_playback_fader_level();
    selected_playback = selected;
}

void apply_playback_fader_level() {
    const int p = selected_playback;
    if (!valid_playback(p)) return;
    const int16_t e = playback_fader_states[at(p)].effective_level;
    ui::FaderWidget& widget = ui::playback_fader_widgets[at(p)];
    // The widget bar runs 0..113: e = 255 gives 113, e = 128 gives 56.
    const auto bar = static_cast<int16_t>(e * 113 / 255);
    if (ui::get_fader_widget_level(widget) != bar) ui::set_fader_widget_level(widget, bar);
    const PlaybackRecord& record = playback_table[at(p)];
    bool stopped = false;
    if (runs_a_memory(record)) {
        // A playback running a memory starts at effective level 5 or more and stops below 5, each
        // with its playback MIDI code; the fade-mode table is built at start, before any merge
        // reads it.
        if (e >= kStartLevel && playback_active[at(p)] == 0) {
            synchro::send_playback_midi_code(static_cast<int16_t>(p), 1);
            playback_active[at(p)] = 1;
            build_playback_fade_modes(static_cast<int16_t>(p));
            draw_playback_label(static_cast<int16_t>(p), 0, kLabelNormal);
        } else if (e < kStartLevel && playback_active[at(p)] != 0) {
            synchro::send_playback_midi_code(static_cast<int16_t>(p), 0);
            playback_active[at(p)] = 0;
            // The targets are marked before the stop loads the layer anew;
            // marking the new layer below would only repeat the sweep, as a
            // stopped playback takes no part in the merge.
            mark_playback_channels_dirty(static_cast<int16_t>(p));
            stopped = true;
            after_stop(p);
        }
    }
    // Slave consoles get the level only when the auto-manual setting is 0.
    if (programmer::slave_consoles != 0 && setup::setup_data.u8(setup::kSetupAutoManual) == 0) {
        programmer::send_slave_value(static_cast<int16_t>(p), static_cast<uint8_t>(std::clamp<int>(e, 0, 255)));
    }
    // A stopped playback was already marked before after_stop reloaded its layer.
    if (!stopped) mark_playback_channels_dirty(static_cast<int16_t>(p));
}

void apply_trackerball_to_playback() {
    // Only vertical movement changes the level; an on-screen fader moves down as mouse_y grows,
    // clamped to 0..255, and hardware faders ignore the trackerball.
    if (runtime::mouse_x == 0 && runtime::mouse_y == 0) return;
    const int p = selected_playback;
    if (!valid_playback(p) || has_hardware_fader(p)) return;
    int16_t& level = playback_fader_states[at(p)].screen_level;
    level = static_cast<int16_t>(std::clamp(level - runtime::mouse_y, 0, 255));
}

}  // namespace playback
