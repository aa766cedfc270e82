/*
 * Turns moves of the function belts into edits and writes the belts back so that each rests at the
 * value of the fader it stands under. Each poll reads a belt's status register, acknowledges the
 * move, and sends the turn to a target. The target depends on macro mode, fader bank and page:
 * channel values, generator parameters, figure parameters, times or macro faders. The per-bank
 * selected fader drives the frame highlighting, and the trackerball edits that fader, or the pan
 * and tilt channels, through the same edit routines as the belts.
 */
#include "programmer/function_belts.h"

#include <algorithm>

#include "memories/commands.h"
#include "memories/thresholds.h"
#include "programmer/attribute_delta.h"
#include "programmer/channel_generators.h"
#include "programmer/fixture_functions.h"
#include "programmer/fixture_selection.h"
#include "programmer/function_timings.h"
#include "programmer/macro_panel.h"
#include "programmer/pantilt_figures.h"
#include "programmer/programmer_jobs.h"
#include "runtime/card_access.h"
#include "runtime/card_discovery.h"
#include "runtime/console_state.h"
#include "runtime/fixture_tables.h"
#include "runtime/mouse_input.h"
#include "runtime/show_tables.h"
#include "setup/fixture_type.h"
#include "setup/setup_data.h"
#include "ui/fader_widget.h"

namespace programmer {

void reset_function_belts_globals() {}

namespace {

constexpr int kBelts = runtime::kFunctionBelts;  // 16
constexpr int kGeneratorFaders = 7;               // fader 1 the channel, 2..7 the parameters
constexpr int kFigureFaders = 10;
constexpr int kTimingFaders = 6;                  // fader 1 the channel, 2..6 the times
constexpr int kMacroFaders = 7;
constexpr int16_t kFrameColour = 7;
constexpr int16_t kFrameSelected = 10;
constexpr int16_t kLabelPlain = 10;
constexpr int16_t kLabelBright = 15;

bool belts_installed() { return runtime::hw_option_flags.function_belts != 0; }

bool has_current_type() {
    return runtime::fixture_is_current() && runtime::current_fixture <= setup::fixture_count &&
           setup::type_def_of_index(runtime::current_fixture_type) != nullptr;
}

// Clamps a fader value into a belt register byte: 300 gives 255 and -4 gives 0.
uint8_t fader_byte(int16_t value) { return static_cast<uint8_t>(std::clamp<int>(value, 0, 255)); }

// A belt position is one byte, 0..255; a reading on the far half of the range from a fader end
// means the belt wrapped past that end.
constexpr int kBeltTop = 255;
constexpr int kBeltPositions = 256;
constexpr int kBeltHalf = 128;

// The turn of a channel belt read at position p, against the fader's value
// that the belt was last written with: value - p. A belt turned on past an
// end of its register stays at that end, or wraps round to the other; the
// turn still goes on towards the end (one step where the register stands
// still), so that a 16-bit pair reaches 0/0 and 255/255.
int16_t channel_belt_turn(int16_t value, uint8_t p) {
    // Fader at the bottom: p of 0 means the register did not move, so the turn is 1; p of 250
    // means it wrapped down six steps, so the turn is 256 - 250 = 6.
    if (value <= 0 && (p == 0 || p >= kBeltHalf)) return static_cast<int16_t>(p == 0 ? 1 : kBeltPositions - p);
    // Fader at the top: p of 255 gives -1, and p of 5 (wrapped up six steps) gives -(5 + 1) = -6.
    if (value >= kBeltTop && (p == kBeltTop || p < kBeltHalf)) return static_cast<int16_t>(p == kBeltTop ? -1 : -(p + 1));
    return static_cast<int16_t>(value - p);
}

// Page 1 shows channels 1..kBelts and page 2 the next kBelts; no other page value matches.
bool on_current_page(int16_t ch) {
    return (runtime::function_page == 1 && ch >= 1 && ch <= kBelts) ||
           (runtime::function_page == 2 && ch > kBelts && ch <= 2 * kBelts);
}

// True when channel ch of the current type carries its PAN function
// (compared through the type's channel map, not by number).
bool is_pan_channel(int16_t ch) {
    const setup::FixtureTypeDef* type = setup::type_def_of_index(runtime::current_fixture_type);
    if (type == nullptr || ch < 1 || ch > runtime::kTypeChannels) return false;
    const uint8_t pan = type->named(setup::NamedFunction::pan);
    // The channel-function table is indexed by type + 1 and a 0-based channel, and holds 0-based
    // functions, hence the + 1 before comparing with the 1-based named function; a pan of 0 means
    // the type names no PAN.
    const int lib = runtime::type_channel_function[static_cast<size_t>(runtime::current_fixture_type + 1)]
                                                  [static_cast<size_t>(ch - 1)] + 1;
    return pan != 0 && lib == pan;
}

// Belt i edits a channel value: every belt of bank 0, belt 1 of bank 1, and
// belt 1 of bank 3 unless the selected channel is the PAN channel.
bool is_channel_value_belt(int i) {
    if (runtime::fader_bank == 0) return true;
    if (i != 1) return false;
    if (runtime::fader_bank == 1) return true;
    return runtime::fader_bank == 3 && !is_pan_channel(runtime::selected_function);
}

bool record_manual(int16_t r) {
    return r >= 1 && r <= runtime::function_record_count && runtime::channel_flags != nullptr &&
           (runtime::channel_flags[r] & runtime::FLAG_MANUAL) != 0;
}

bool live_edit() { return (runtime::run_flags & runtime::RUN_LIVE_EDIT) != 0; }

// Looks the record up through the channel as oriented for the current fixture, not by the raw
// fader channel.
int16_t current_record(int16_t ch) {
    return get_function_record_index(runtime::current_fixture, oriented_channel(runtime::current_fixture, ch));
}

// After a channel edit: the channel's belt, and the belt of the other half of
// a 16-bit pair that the edit also changed (bank 0 only).
void rewrite_belts_after(int16_t ch, int16_t result) {
    // The plain-path result needs no belt rewrite; a non-negative result names the fine half of a
    // pair, and its belt is rewritten only in bank 0, where it has a belt of its own.
    if (result == kDeltaPlainPath) return;
    rewrite_channel_belt(ch);
    if (result >= 0 && runtime::fader_bank == 0) rewrite_channel_belt(fine_fader_channel(result));
}

void poll_channel_belt(int i, uint8_t p) {
    // In bank 0 the belt number picks the channel on the page: belt 3 of page 2 is channel
    // kBelts*1 + 3; other banks edit the selected function.
    const int16_t ch = runtime::fader_bank == 0 ? static_cast<int16_t>((runtime::function_page - 1) * kBelts + i)
                                                : runtime::selected_function;
    if (!has_current_type() || ch < 1 || ch > runtime::function_count || ch > runtime::kFunctionWheels) {
        set_function_belt(static_cast<int16_t>(i), 0);
        return;
    }
    runtime::WheelState& w = runtime::wheel_states.functions[static_cast<size_t>(ch)];
    // Threshold mode takes the raw difference w.value - p, with none of the end handling of
    // channel_belt_turn.
    if ((runtime::run_flags & runtime::RUN_THRESHOLD_MODE) != 0) {
        memories::decrease_function_level(ch, static_cast<int16_t>(w.value - p));
        return;
    }
    const int16_t r = current_record(ch);
    // Under live edit the belt is put back to the fader value unless the record is held manual;
    // the turn is still measured against the old fader value.
    if (live_edit() && !record_manual(r)) set_function_belt(static_cast<int16_t>(i), fader_byte(w.value));
    const int16_t d = channel_belt_turn(w.value, p);
    // The record's limit-overflow state is cleared before each new turn is applied.
    set_limit_overflow(r, 0);
    // Default mode edits the channel directly and rewrites only its own belt.
    if ((runtime::run_flags & runtime::RUN_DEFAULT_MODE) != 0) {
        apply_wheel_to_functions(ch, d, 1);
        rewrite_channel_belt(ch);
        return;
    }
    rewrite_belts_after(ch, apply_delta_to_selected_functions(ch, d, kSelectionUnlessCurrentOnly, 1, 1));
}

void poll_generator_belt(int i, uint8_t p) {
    if (i < 2 || i > kGeneratorFaders) {
        set_function_belt(static_cast<int16_t>(i), 0);
        return;
    }
    const int16_t ch = runtime::selected_function;
    if (!has_current_type() || ch < 1 || ch > runtime::function_count) {
        set_function_belt(static_cast<int16_t>(i), 0);
        return;
    }
    // Belts 2..7 map to generator parameters 1..6; belt 1 of bank 1 is the channel-value belt and
    // never reaches here.
    const int k = i - 1;
    runtime::WheelState& w = runtime::wheel_states.generator_params[static_cast<size_t>(k)];
    const int16_t r = current_record(ch);
    // A parameter counts as held when the generator flag for this record and parameter carries
    // FLAG_MANUAL; an out-of-range record is never held.
    const bool held = r >= 1 && r <= runtime::function_record_count && runtime::generator_flags != nullptr &&
                      (runtime::generator_flags[(r - 1) * 6 + k] & runtime::FLAG_MANUAL) != 0;
    if (live_edit() && !held) set_function_belt(static_cast<int16_t>(i), fader_byte(w.value));
    apply_wheel_to_generator_param(static_cast<int16_t>(k), static_cast<int16_t>(w.value - p));
}

void poll_figure_belt(int i, uint8_t p) {
    if (i > kFigureFaders || !has_current_type()) {
        set_function_belt(static_cast<int16_t>(i), 0);
        return;
    }
    runtime::WheelState& w = runtime::wheel_states.figure_params[static_cast<size_t>(i)];
    // The figure flag is found per fixture and belt, and an index past the end of the flags counts
    // as not held.
    const size_t byte = static_cast<size_t>((runtime::current_fixture - 1) * runtime::kFigureFlagsPerFixture + i);
    const bool held = byte < runtime::figure_flags.size() && (runtime::figure_flags[byte] & runtime::FLAG_MANUAL) != 0;
    if (live_edit() && !held) set_function_belt(static_cast<int16_t>(i), fader_byte(w.value));
    apply_wheel_to_figure_param(static_cast<int16_t>(i), static_cast<int16_t>(w.value - p));
}

void poll_timing_belt(int i, uint8_t p) {
    const int16_t ch = runtime::selected_function;
    if (i < 2 || i > kTimingFaders || !has_current_type() || ch < 1 || ch > runtime::function_count) {
        set_function_belt(static_cast<int16_t>(i), 0);
        return;
    }
    // Timing belts have no fader value: they rest at kTimingBeltCentre and each turn is read from
    // there, belts 2..6 giving times 1..5.
    if (live_edit() && !record_manual(current_record(ch))) set_function_belt(static_cast<int16_t>(i), kTimingBeltCentre);
    edit_times_by_wheel(static_cast<int16_t>(i - 1), static_cast<int16_t>(kTimingBeltCentre - p));
}

void poll_macro_belt(int i, uint8_t p) {
    if (i >= 8 || !runtime::fixture_is_current()) {
        set_function_belt(static_cast<int16_t>(i), 0);
        return;
    }
    const runtime::WheelState& w = runtime::wheel_states.macro_faders[static_cast<size_t>(i)];
    // Only macro belts 2, 3 and 7 edit; the other belts below 8 are forced back to their fader
    // value, so turning them does nothing.
    if (i == 2 || i == 3 || i == 7) {
        apply_macro_wheel(static_cast<int16_t>(i), static_cast<int16_t>(w.value - p));
    } else {
        set_function_belt(static_cast<int16_t>(i), fader_byte(w.value));
    }
}

// The value belt i rests at under its fader, in the routing of the poll:
// what the poll measures a turn from; 0 where the poll sets the belt to 0.
uint8_t resting_belt_value(int i) {
    // Must route exactly as poll_function_belts does, or a rewritten belt would sit away from the
    // value the next poll measures from.
    const int16_t selected = runtime::selected_function;
    const bool selected_ok = has_current_type() && selected >= 1 && selected <= runtime::function_count;
    // Every macro belt below 8 rests at its macro fader value, including the ones the poll never
    // applies.
    if (runtime::macro_mode == 1) {
        if (i >= 8 || !runtime::fixture_is_current()) return 0;
        return fader_byte(runtime::wheel_states.macro_faders[static_cast<size_t>(i)].value);
    }
    if (is_channel_value_belt(i)) {
        const int16_t ch = runtime::fader_bank == 0 ? static_cast<int16_t>((runtime::function_page - 1) * kBelts + i)
                                                    : selected;
        if (!has_current_type() || ch < 1 || ch > runtime::function_count || ch > runtime::kFunctionWheels) return 0;
        return fader_byte(runtime::wheel_states.functions[static_cast<size_t>(ch)].value);
    }
    switch (runtime::fader_bank) {
        case 1:
            if (i < 2 || i > kGeneratorFaders || !selected_ok) return 0;
            return fader_byte(runtime::wheel_states.generator_params[static_cast<size_t>(i - 1)].value);
        case 2:
            if (i > kFigureFaders || !has_current_type()) return 0;
            return fader_byte(runtime::wheel_states.figure_params[static_cast<size_t>(i)].value);
        case 3: return i >= 2 && i <= kTimingFaders && selected_ok ? kTimingBeltCentre : 0;
        default: return 0;
    }
}

// Returns the variable holding the selection, so callers can change it in place; macro mode takes
// priority over the bank.
int16_t* selected_fader_of_bank() {
    if (runtime::macro_mode == 1) return &runtime::macro_fader;
    switch (runtime::fader_bank) {
        case 1: return &runtime::selected_fader_bank1;
        case 2: return &runtime::selected_fader_bank2;
        case 3: return &runtime::selected_fader_bank3;
        default: return &runtime::selected_fader_bank0;
    }
}

// After a bank-0 selection: the fader is remembered for the type and becomes
// the selected channel.
void note_bank0_selection() {
    if (runtime::macro_mode == 1 || runtime::fader_bank != 0) return;
    const int t = runtime::current_fixture_type + 1;
    // The remembered fader is stored by type + 1, and only when that index lies inside the table.
    if (t >= 1 && t < static_cast<int>(remembered_fader.size())) {
        remembered_fader[static_cast<size_t>(t)] = static_cast<uint8_t>(runtime::selected_fader_bank0);
    }
    // The selected function follows the page: fader 5 on page 2 selects channel kBelts + 5.
    runtime::selected_function = static_cast<int16_t>((runtime::function_page - 1) * kBelts + runtime::selected_fader_bank0);
    runtime::selected_function_type = runtime::current_fixture_type;
}

// The highest selectable fader of the bank now.
int16_t last_fader_of_bank() {
    if (runtime::macro_mode == 1) return kMacroFaders;
    switch (runtime::fader_bank) {
        case 0: {
            const int first = (runtime::function_page - 1) * kBelts;
            // Page 1 with 20 channels gives kBelts faders and page 2 gives 20 - 16 = 4; the clamp
            // keeps at least 1 even on an empty page.
            return static_cast<int16_t>(std::clamp(runtime::function_count - first, 1, kBelts));
        }
        case 1: return kGeneratorFaders;
        case 2: return kFigureFaders;
        case 3: return kTimingFaders;
        default: return 1;
    }
}

void step_selected_fader(int step) {
    // The old frame is cleared before the selection moves, and the new one is framed after, so
    // only one fader is highlighted.
    highlight_selected_fader(kFrameColour);
    int16_t* fader = selected_fader_of_bank();
    const int next = *fader + step;
    // A step past the first or last fader is ignored, with no wrapping round.
    if (next >= 1 && next <= last_fader_of_bank()) *fader = static_cast<int16_t>(next);
    highlight_selected_fader(kFrameSelected);
    note_bank0_selection();
}

// The channel-value fader takes the trackerball: bank 0, or fader 1 of bank
// 1, or fader 1 of bank 3 under the PAN rule of the belts.
bool trackerball_on_channel_value() {
    if (runtime::fader_bank == 0) return true;
    if (runtime::fader_bank == 1) return runtime::selected_fader_bank1 == 1;
    // Bank 3 fader 1 follows the same PAN rule as is_channel_value_belt, so ball and belt agree on
    // whether it edits a channel value.
    return runtime::fader_bank == 3 && runtime::selected_fader_bank3 == 1 && !is_pan_channel(runtime::selected_function);
}

// One axis of the trackerball in pan/tilt mode: channel ch moved by d.
void apply_pantilt_axis(int16_t ch, int16_t d) {
    // A zero channel means the fixture has no channel for that axis.
    if (ch == 0 || d == 0) return;
    if ((runtime::run_flags & runtime::RUN_DEFAULT_MODE) != 0) {
        apply_wheel_to_functions(ch, d, 1);
        if (runtime::fader_bank == 0) rewrite_channel_belt(ch);
        return;
    }
    // Unlike the belts, the ball uses belt_fine() and passes 0 for the last argument.
    const int16_t result = apply_delta_to_selected_functions(ch, d, kSelectionUnlessCurrentOnly, belt_fine(), 0);
    // Belts are rewritten only in bank 0, where each channel has its own belt.
    if (runtime::fader_bank != 0) return;
    rewrite_channel_belt(ch);
    if (result >= 0) rewrite_channel_belt(fine_fader_channel(result));
}

}  // namespace

void poll_function_belts() {
    if (!belts_installed()) return;
    for (int i = 1; i <= kBelts; ++i) {
        const auto belt = static_cast<int16_t>(i);
        // Register 1 holds the belt status and register 0 its position; a belt that has not
        // reported a move is skipped.
        if (runtime::read_function_belt(belt, 1) != kBeltMoved) continue;
        const uint8_t p = runtime::read_function_belt(belt, 0);
        // The move is acknowledged before routing, so each report is handled once even when
        // routing only resets the belt.
        runtime::write_function_belt(belt, 1, kBeltAcknowledged);
        // While the wheels are inactive any turn is discarded and the belt is zeroed.
        if ((runtime::run_flags & runtime::RUN_WHEELS_INACTIVE) != 0) {
            set_function_belt(belt, 0);
            continue;
        }
        // The order of the tests fixes the routing: macro mode first, then the channel-value belt,
        // then the bank.
        if (runtime::macro_mode == 1) {
            poll_macro_belt(i, p);
        } else if (is_channel_value_belt(i)) {
            poll_channel_belt(i, p);
        } else if (runtime::fader_bank == 1) {
            poll_generator_belt(i, p);
        } else if (runtime::fader_bank == 2) {
            poll_figure_belt(i, p);
        } else if (runtime::fader_bank == 3) {
            poll_timing_belt(i, p);
        } else {
            set_function_belt(belt, 0);
        }
    }
}

void set_function_belt(int16_t belt, uint8_t value) {
    // Out-of-range belts and consoles without belts are ignored; the position is written before
    // the status marks the belt as written.
    if (belt < 1 || belt > kBelts || !belts_installed()) return;
    runtime::write_function_belt(belt, 0, value);
    runtime::write_function_belt(belt, 1, kBeltWritten);
}

void set_fader_widget_value(int16_t fader, int16_t level) {
    if (fader < 1 || fader > ui::kFunctionFaderWidgets) return;
    ui::set_fader_widget_level(ui::function_fader_widgets[static_cast<size_t>(fader)], level);
}

void rewrite_channel_belt(int16_t ch) {
    if (ch < 1 || ch > runtime::kFunctionWheels) return;
    const uint8_t value = fader_byte(runtime::wheel_states.functions[static_cast<size_t>(ch)].value);
    if (runtime::fader_bank == 0) {
        // In bank 0 a channel is written only while its page is shown: channel 20 on page 2 goes
        // to belt 4.
        if (on_current_page(ch)) set_function_belt(static_cast<int16_t>((ch - 1) % kBelts + 1), value);
    } else if ((runtime::fader_bank == 1 || runtime::fader_bank == 3) && ch == runtime::selected_function) {
        set_function_belt(1, value);
    }
}

void rewrite_belts_to_faders() {
    // Resets every belt to its resting value, e.g. after a bank, page or mode change alters the
    // routing.
    for (int i = 1; i <= kBelts; ++i) set_function_belt(static_cast<int16_t>(i), resting_belt_value(i));
}

void select_next_fader() { step_selected_fader(1); }
void select_previous_fader() { step_selected_fader(-1); }

bool selected_fader_highlighted() {
    // Macro mode 1 always highlights; any other non-zero macro mode never does.
    if (runtime::macro_mode == 1) return true;
    const bool threshold = (runtime::run_flags & runtime::RUN_THRESHOLD_MODE) != 0;
    const bool pantilt = (runtime::mode_flags & runtime::MODE_TRACKERBALL_PANTILT) != 0;
    return runtime::macro_mode == 0 && !threshold && !pantilt;
}

void highlight_selected_fader(int16_t colour) {
    auto& widgets = ui::function_fader_widgets;
    for (int i = 1; i <= ui::kFunctionFaderWidgets; ++i) {
        ui::set_fader_widget_frame_colour(widgets[static_cast<size_t>(i)], kFrameColour);
    }
    const int16_t selected = *selected_fader_of_bank();
    if (selected >= 1 && selected <= ui::kFunctionFaderWidgets) {
        // Any colour other than kFrameColour frames the selected fader as kFrameSelected; passing
        // kFrameColour leaves every frame plain.
        ui::set_fader_widget_frame_colour(widgets[static_cast<size_t>(selected)],
                                          colour == kFrameColour ? kFrameColour : kFrameSelected);
    }
    // A bright label stays readable on the highlighted frame and the reverse.
    for (int i = 1; i <= ui::kFunctionFaderWidgets; ++i) {
        ui::FaderWidget& widget = widgets[static_cast<size_t>(i)];
        if (widget.label_colour == kLabelPlain && widget.frame_colour == kFrameColour) {
            ui::set_fader_widget_label_colour(widget, kLabelBright);
        } else if (widget.label_colour == kLabelBright && widget.frame_colour == kFrameSelected) {
            ui::set_fader_widget_label_colour(widget, kLabelPlain);
        }
    }
}

void apply_trackerball_to_fader() {
    const int16_t dy = runtime::mouse_y;
    // The horizontal axis only wakes the handler; every edit below uses dy alone.
    if (runtime::mouse_x == 0 && dy == 0) return;
    const int16_t ch = runtime::selected_function;
    if ((runtime::run_flags & runtime::RUN_THRESHOLD_MODE) != 0) {
        // Every channel marked for the threshold moves, not only the selected one.
        for (int16_t n = 1; n <= runtime::function_count && n <= runtime::kFunctionWheels; ++n) {
            if (!memories::threshold_channel_marked(n)) continue;
            memories::decrease_function_level(n, dy);
            rewrite_channel_belt(n);
        }
        return;
    }
    // Default mode edits the channel directly, and only in bank 0.
    if ((runtime::run_flags & runtime::RUN_DEFAULT_MODE) != 0 && runtime::fader_bank == 0) {
        apply_wheel_to_functions(ch, dy, 1);
        rewrite_channel_belt(ch);
        return;
    }
    if (trackerball_on_channel_value()) {
        const int16_t result = apply_delta_to_selected_functions(ch, dy, kSelectionUnlessCurrentOnly, belt_fine(), 0);
        rewrite_channel_belt(ch);
        if (result >= 0 && runtime::fader_bank == 0) rewrite_channel_belt(fine_fader_channel(result));
        return;
    }
    // Each parameter bank edits its selected fader and rewrites that one belt; the fader number is
    // checked against the bank's range first.
    if (runtime::fader_bank == 1 && runtime::selected_fader_bank1 >= 2 && runtime::selected_fader_bank1 <= kGeneratorFaders) {
        const int16_t fader = runtime::selected_fader_bank1;
        apply_wheel_to_generator_param(static_cast<int16_t>(fader - 1), dy);
        set_function_belt(fader, fader_byte(runtime::wheel_states.generator_params[static_cast<size_t>(fader - 1)].value));
    } else if (runtime::fader_bank == 2 && runtime::selected_fader_bank2 >= 1 && runtime::selected_fader_bank2 <= kFigureFaders) {
        const int16_t fader = runtime::selected_fader_bank2;
        apply_wheel_to_figure_param(fader, dy);
        set_function_belt(fader, fader_byte(runtime::wheel_states.figure_params[static_cast<size_t>(fader)].value));
    } else if (runtime::fader_bank == 3 && runtime::selected_fader_bank3 >= 2 && runtime::selected_fader_bank3 <= kTimingFaders) {
        const int16_t fader = runtime::selected_fader_bank3;
        edit_times_by_wheel(static_cast<int16_t>(fader - 1), dy);
        // The timing belt goes back to its centre, since times have no fader value to rest at.
        set_function_belt(fader, kTimingBeltCentre);
    }
}

void apply_trackerball_to_pantilt() {
    if (!has_current_type()) return;
    // Indexed by current_fixture, which has_current_type has just bounded by the fixture count.
    const runtime::PanTiltRecord& pt = runtime::fixture_pantilt_table[static_cast<size_t>(runtime::current_fixture)];
    // The ball moves the value: right lowers PAN, a positive y raises TILT.
    apply_pantilt_axis(pt.pan.channel, runtime::mouse_x);
    apply_pantilt_axis(pt.tilt.channel, static_cast<int16_t>(-runtime::mouse_y));
}

}  // namespace programmer
