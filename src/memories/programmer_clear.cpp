/*
 * Runs the CLEAR command, which either empties programmer entries or hands them to playback to be
 * released, for whatever the operator names in the shared selection dialog. run_clear_programmer
 * fills a SelectionCommand with this file's callbacks and passes control to
 * run_programmer_selection. Each choice comes back through clear_choice, which reads the held
 * FIGURE, TIMING and LIVE EDIT keys to pick a mode. The mode decides what is touched: values,
 * generator bytes, figure bytes and time slots for kClearAll, only effects or only times for the
 * narrower modes, and the playback release calls for kClearRelease. The LED callbacks share
 * saved_pantilt_led, which show_clear_leds fills and restore_clear_leds reads back. After the
 * dialog closes, a second CLEAR inside the window clears every selected fixture completely.
 */
#include "memories/programmer_clear.h"

#include "memories/programmer_selection.h"
#include "playback/output_merge.h"
#include "programmer/fader_panel.h"
#include "programmer/fixture_functions.h"
#include "programmer/function_timings.h"
#include "runtime/config_records.h"
#include "runtime/console_flags.h"
#include "runtime/console_state.h"
#include "runtime/fixture_tables.h"
#include "runtime/key_codes.h"
#include "runtime/key_leds.h"
#include "runtime/key_reader.h"
#include "runtime/main_loop.h"
#include "runtime/one_based.h"
#include "runtime/show_tables.h"
#include "runtime/timers.h"
#include "setup/setup_data.h"
#include "ui/memory_access.h"
#include "ui/value_table.h"

namespace memories {

namespace {

using runtime::at;

// Each record owns kGenerators generator bytes, and each fixture owns kFigures figure bytes. Both
// blocks are 1-based: record r owns bytes (r-1)*kGenerators+1 through r*kGenerators.
constexpr size_t kGenerators = runtime::kGeneratorBytesPerRecord;
constexpr size_t kFigures = runtime::kFigureBytesPerFixture;
// The window is measured from the moment the dialog opens, not from when it closes.
constexpr uint32_t kClearAllWindow_ms = 500;
// A record's time slots are kTimeRuns runs of kTimeKinds kinds each. Slot run*5+kind of the
// record's block belongs to kind 1..5 in run 0..2.
constexpr int kTimeKinds = 5;
constexpr int kTimeRuns = 3;

bool key_down(int16_t key) { return runtime::key_down_table[at(key)] != 0; }

bool clears_effects(int16_t mode) {
    return mode == kClearAll || mode == kClearEffects || mode == kClearEffectsAndTimes;
}
bool clears_times(int16_t mode) { return mode == kClearAll || mode == kClearTimes || mode == kClearEffectsAndTimes; }

// The mode the held keys give at this moment.
int16_t current_clear_mode() {
    if (key_down(runtime::KEY_LIVE_EDIT)) return kClearRelease;
    const bool figure = key_down(runtime::KEY_FIGURE);
    const bool timing = key_down(runtime::KEY_TIMING);
    if (figure && timing) return kClearEffectsAndTimes;
    if (figure) return kClearEffects;
    if (timing) return kClearTimes;
    return kClearAll;
}

// Only kClearAll and kClearRelease change the value itself. The effects and times modes leave it
// as it is.
void clear_value(int16_t record, int16_t mode) {
    if (mode == kClearAll) runtime::programmer_values[record] = runtime::kValueNotSet;
    if (mode == kClearRelease) playback::release_programmer_value(record);
}

// Release mode passes the flat byte index to playback. The effects modes write kByteNotSet, and
// kClearAll counts as an effects mode here. kClearTimes leaves the byte untouched.
void clear_generator_byte(size_t i, int16_t mode) {
    if (mode == kClearRelease) playback::release_programmer_sub_attribute_value(static_cast<int>(i));
    else if (clears_effects(mode)) runtime::programmer_generators[i] = runtime::kByteNotSet;
}

void clear_figure_byte(size_t i, int16_t mode) {
    if (mode == kClearRelease) playback::release_programmer_extra_value(static_cast<int>(i));
    else if (clears_effects(mode)) runtime::programmer_figures[i] = runtime::kByteNotSet;
}

void clear_generators(int16_t record, int16_t mode) {
    // For example, record 3 covers bytes 2*kGenerators+1 through 3*kGenerators.
    const size_t first = (static_cast<size_t>(record) - 1) * kGenerators;
    for (size_t p = 1; p <= kGenerators; ++p) clear_generator_byte(first + p, mode);
}

void clear_figures(int16_t fixture, int16_t mode) {
    const size_t first = (static_cast<size_t>(fixture) - 1) * kFigures;
    for (size_t p = 1; p <= kFigures; ++p) clear_figure_byte(first + p, mode);
}

// The record whose time slots stand for a pan/tilt function: the fixture's PAN.
int16_t pan_record(int16_t fixture) {
    return static_cast<int16_t>(runtime::fixture_pantilt_table[at(fixture)].pan.record);
}

// Effects and times of record r of fixture f: a pan/tilt function acts on the
// fixture's figure bytes and its PAN function's slots.
void clear_effects_and_times(int16_t fixture, int16_t record, int16_t mode) {
    // The effects of a pan/tilt function live in the fixture's figure bytes rather than in the
    // record's own generator bytes.
    const bool pantilt = is_pantilt_record(record);
    if (pantilt) clear_figures(fixture, mode);
    else clear_generators(record, mode);
    const int16_t timed = pantilt ? pan_record(fixture) : record;
    // A fixture whose pan/tilt table holds no PAN record gives 0, and its times are then left
    // alone.
    if (clears_times(mode) && timed != 0) reset_time_slots(timed);
}

// The colour class leaves out dimmer records even when they carry the colour flag. An unknown
// class matches nothing.
bool in_class(int16_t record, int16_t clear_class) {
    switch (clear_class) {
        case kClassPanTilt: return is_pantilt_record(record);
        case kClassColour: return has_colour_preset_flag(record) && !is_dimmer_record(record);
        case kClassGobo: return has_gobo_preset_flag(record);
        case kClassAll: return true;
        default: return false;
    }
}

void refresh_after_clear() {
    // In default mode neither the faders nor the table cells are redrawn.
    if ((runtime::run_flags & runtime::RUN_DEFAULT_MODE) != 0) return;
    programmer::refresh_faders();
    ui::draw_table_cells();  // the cleared cells drawn empty
}

// Every entry of fixture f, selected or not.
void clear_fixture(int16_t fixture, int16_t mode) {
    // A fixture outside the show also gives 0 channels, so it is skipped. The fixture's records
    // are contiguous, from first through first+channels-1.
    const int16_t channels = fixture_channel_count(fixture);
    if (channels == 0) return;
    const int16_t first = programmer::get_function_record_index(fixture, 1);
    for (int16_t r = first; r < first + channels; ++r) {
        clear_value(r, mode);
        if (mode == kClearRelease || clears_effects(mode)) clear_generators(r, mode);
        if (clears_times(mode)) reset_time_slots(r);
    }
    // Figure bytes belong to the fixture, so they are cleared once after the record loop and not
    // once per record.
    if (mode == kClearRelease || clears_effects(mode)) clear_figures(fixture, mode);
}

// Time kind k of record r in every shown time run.
void reset_time_kind(int16_t record, int kind) {
    const size_t first = (static_cast<size_t>(record) - 1) * runtime::kTimeSlotsPerRecord;
    for (int run = 0; run < kTimeRuns; ++run) {
        // Only runs whose timing group flag is exactly 1 are reset.
        if (programmer::timing_group_flags[at(run)] != 1) continue;
        // For example, kind 2 in run 1 lands on the record's slot 1*5+2 = 7.
        const size_t slot = first + at(run * kTimeKinds + kind);
        runtime::programmer_times[slot] = ui::default_times[at(kind)];
        runtime::programmer_time_set[slot] = 0;
    }
}

// The selected function of the current fixture's type (bank 1's fader 1).
int16_t selected_function() {
    // This is the function number of the selected fader on the function page. For example, page 2
    // with fader 3 selected gives 32+3-16 = 19.
    return static_cast<int16_t>(runtime::function_page * 16 + runtime::selected_fader_bank0 - 16);
}

// Each k names a fader, and what it means depends on the fader bank. In bank 0 it is a function,
// mapped onto each selected fixture's own record.
void clear_faders(int16_t first, int16_t last, int16_t mode) {
    const int16_t fixtures = setup::fixture_count;
    for (int16_t f = 1; f <= fixtures; ++f) {
        if (!fixture_is_selected(f)) continue;
        for (int16_t k = first; k <= last; ++k) {
            switch (runtime::fader_bank) {
                case 0: {
                    const int16_t r = mapped_function_record(f, k);
                    if (r == 0) break;
                    clear_value(r, mode);
                    clear_effects_and_times(f, r, mode);
                    break;
                }
                // In bank 1, fader 1 is the selected function's value and faders 2.. are its
                // generator bytes 1... The mode is forced to release or effects, so kClearAll and
                // kClearTimes still empty the byte.
                case 1: {
                    const int16_t r = mapped_function_record(f, selected_function());
                    if (r == 0) break;
                    if (k == 1) clear_value(r, mode);
                    else clear_generator_byte((static_cast<size_t>(r) - 1) * kGenerators + at(k - 1),
                                              mode == kClearRelease ? kClearRelease : kClearEffects);
                    break;
                }
                // In bank 2, fader k is the fixture's figure byte k, whatever the selected
                // function is.
                case 2:
                    clear_figure_byte((static_cast<size_t>(f) - 1) * kFigures + at(k),
                                      mode == kClearRelease ? kClearRelease : kClearEffects);
                    break;
                // In bank 3, fader k is time kind k-1 of the selected function, and fader 1 has no
                // time kind.
                case 3: {
                    const int16_t r = mapped_function_record(f, selected_function());
                    if (r != 0 && k >= 2) reset_time_kind(r, k - 1);
                    break;
                }
                default: break;
            }
        }
    }
}

// Whether a fader range suits the bank (both ends already ordered).
bool fader_range_allowed(int16_t first, int16_t last) {
    // The accepted ranges match what clear_faders reads: bank 1 takes 1..7, bank 2 takes 1..10,
    // and bank 3 takes 2..6, which is time kinds 1..5.
    switch (runtime::fader_bank) {
        case 0: return first >= 1 && last <= current_function_count();
        case 1: return first >= 1 && last < 8;
        case 2: return first >= 1 && last < 11;
        case 3: return first >= 2 && last <= 6;
        default: return false;
    }
}

void clear_choice(const ProgrammerChoice& choice) {
    const int16_t mode = current_clear_mode();
    switch (choice.kind) {
        case ChoiceKind::functions: {
            // Outside bank 0 a fader select key names its fader, whatever the function page.
            const int16_t page_offset =
                runtime::fader_bank == 0 ? int16_t{0} : static_cast<int16_t>((runtime::function_page - 1) * 16);
            // For example, with page 2 shown and bank 2 active, the third fader key gives function
            // 19, and subtracting 16 gives fader 3.
            const int16_t first = static_cast<int16_t>(choice.first - page_offset);
            const int16_t last = static_cast<int16_t>(choice.last - page_offset);
            if (!runtime::fixture_is_current() || !fader_range_allowed(first, last)) return;
            clear_faders(first, last, mode);
            return;
        }
        case ChoiceKind::single_key: {
            const int16_t key = choice.key;
            // The class keys never clear values through PRESET_4. It clears effects only, or
            // effects and times while LIVE EDIT is held. Any other key does nothing.
            if (key == runtime::KEY_PRESET_1 || key == runtime::KEY_TRACKERBALL_PANTILT) clear_class_entries(kClassPanTilt, mode);
            else if (key == runtime::KEY_PRESET_3) clear_class_entries(kClassColour, mode);
            else if (key == runtime::KEY_PRESET_2) clear_class_entries(kClassGobo, mode);
            else if (key == runtime::KEY_PRESET_4) {
                clear_class_entries(kClassAll, key_down(runtime::KEY_LIVE_EDIT) ? kClearEffectsAndTimes : kClearEffects);
            }
            return;
        }
        default: {
            // Fixture keys, groups and ALL each clear whole fixtures. A fixture named more than
            // once is marked only once.
            FixtureMarks chosen{};
            mark_chosen_fixtures(choice, chosen);
            for (int16_t f = 1; f <= setup::fixture_count; ++f) {
                if (chosen[at(f)] == 1) clear_fixture(f, mode);
            }
            return;
        }
    }
}

bool offers_class_key(int16_t key) {
    // Outside bank 0, or with no current fixture, these keys are not offered, so kind_of treats
    // them as ordinary keys.
    if (runtime::fader_bank != 0 || !runtime::fixture_is_current()) return false;
    return key == runtime::KEY_TRACKERBALL_PANTILT || (key >= runtime::KEY_PRESET_1 && key <= runtime::KEY_PRESET_4);
}

bool live_edit_on() { return (runtime::run_flags & runtime::RUN_LIVE_EDIT) != 0; }

// This holds the trackerball pan/tilt LED as it was before the dialog blinked it.
// restore_clear_leds puts it back.
uint8_t saved_pantilt_led = 0;

// FIGURE and TIMING (fader bank 0) blink while up and light while held; with
// live edit on, the release key held lights and darkens both, else it blinks.
void show_held_key_leds() {
    // Release counts only while live edit is running and LIVE EDIT is held. Holding the key with
    // live edit off still gives the ordinary modifiers.
    const bool releasing = key_down(runtime::KEY_LIVE_EDIT) && live_edit_on();
    if (runtime::fader_bank == 0) {
        for (const int16_t key : {runtime::KEY_FIGURE, runtime::KEY_TIMING}) {
            const uint8_t state = releasing ? runtime::LED_OFF : key_down(key) ? runtime::LED_ON : runtime::LED_BLINK;
            runtime::set_key_led(key, state);
        }
    }
    const uint8_t live = releasing ? runtime::LED_ON : live_edit_on() ? runtime::LED_BLINK : runtime::LED_OFF;
    runtime::set_key_led(runtime::KEY_LIVE_EDIT, live);
}

// The dialog runs this last, after its own blinking, so these states win.
void show_clear_leds() {
    saved_pantilt_led = runtime::key_led_cache[at(runtime::KEY_TRACKERBALL_PANTILT)];
    if (runtime::fixture_is_current()) {
        // The fader keys of the other banks: generator parameters, figure
        // parameters, time kinds.
        int from = 0;
        // from=0 and to=-1 leave the loop empty in bank 0, where fader keys blink through the
        // shared dialog instead.
        int to = -1;
        if (runtime::fader_bank == 1) to = 7, from = 1;
        if (runtime::fader_bank == 2) to = 10, from = 1;
        if (runtime::fader_bank == 3) to = 6, from = 2;
        for (int k = from; k <= to; ++k) runtime::set_key_led(runtime::fader_key(k), runtime::LED_BLINK);
    }
    if (runtime::fader_bank == 0 && runtime::fixture_is_current()) {
        runtime::set_key_led(runtime::KEY_TRACKERBALL_PANTILT, runtime::LED_BLINK);
        for (int16_t k = runtime::KEY_PRESET_1; k <= runtime::KEY_PRESET_4; ++k) runtime::set_key_led(k, runtime::LED_BLINK);
    }
    show_held_key_leds();
}

void restore_clear_leds() {
    // The fader keys are not restored here. The shared dialog re-reads them after this callback
    // returns.
    if (runtime::fader_bank == 0) {
        runtime::set_key_led(runtime::KEY_TIMING, runtime::LED_OFF);
        runtime::set_key_led(runtime::KEY_FIGURE, runtime::LED_OFF);
        for (int16_t k = runtime::KEY_PRESET_1; k <= runtime::KEY_PRESET_4; ++k) runtime::set_key_led(k, runtime::LED_OFF);
    }
    runtime::set_key_led(runtime::KEY_TRACKERBALL_PANTILT, saved_pantilt_led);
    runtime::set_key_led(runtime::KEY_LIVE_EDIT, live_edit_on() ? runtime::LED_ON : runtime::LED_OFF);
}

}  // namespace

void clear_function_entries(int16_t fixture, int16_t channel, int16_t mode) {
    // This only runs in fader bank 0. Out-of-range records are ignored, so callers may pass any
    // channel.
    if (runtime::fader_bank != 0) return;
    const int16_t record = programmer::get_function_record_index(fixture, channel);
    if (record < 1 || record > runtime::function_record_count) return;
    clear_value(record, mode);
    // Effects and times are touched only for pan/tilt records or channels that lie within the
    // fixture's channel count.
    if (is_pantilt_record(record) || (channel >= 1 && channel <= fixture_channel_count(fixture))) {
        clear_effects_and_times(fixture, record, mode);
    }
    if (mode == kClearAll) {
        // The cell empties, with the function's marks (as the clear left them)
        // while the faders show the programmer.
        const bool programmer_shown = (runtime::option_flags & runtime::OPT_FADERS_FOLLOW_OUTPUT) == 0;
        ui::refresh_preset_cells(record, 0, ui::kCellEmpty, programmer_shown ? ui::get_function_cell_colour(record) : 0,
                                 programmer_shown ? ui::get_library_cell_colour(record) : 0);
    }
}

void clear_class_entries(int16_t clear_class, int16_t mode) {
    for (int16_t f = 1; f <= setup::fixture_count; ++f) {
        if (!fixture_is_selected(f)) continue;
        const int16_t channels = fixture_channel_count(f);
        for (int16_t c = 1; c <= channels; ++c) {
            const int16_t r = programmer::get_function_record_index(f, c);
            // Each matching function goes through clear_function_entries, which does nothing
            // outside bank 0.
            if (in_class(r, clear_class)) clear_function_entries(f, c, mode);
        }
    }
    // The faders and table are redrawn once, after every fixture has been cleared.
    refresh_after_clear();
}

void run_clear_programmer() {
    const uint32_t opened_ms = runtime::get_time_ms();
    SelectionCommand command;
    command.key = runtime::KEY_CLEAR;
    command.title = "SELECT FIXTURES/ FUNCTIONS TO CLEAR";
    // This lets fader keys choose functions in banks 1..3 too, where clear_faders reads them as
    // generator, figure or time faders.
    command.functions_in_any_bank = true;
    command.offers_single_key = offers_class_key;
    command.show_leds = show_clear_leds;
    command.restore_leds = restore_clear_leds;
    command.follow_held_keys = show_held_key_leds;
    command.act = clear_choice;
    run_programmer_selection(command);
    // CLEAR pressed again within 500 ms of opening: the whole selection.
    while (runtime::get_time_ms() - opened_ms < kClearAllWindow_ms) {
        int16_t key = 0;
        if (!runtime::is_input_pending()) {
            // The show keeps running while this waits for a key.
            runtime::run_background();
            continue;
        }
        if (!runtime::get_key(&key)) continue;
        if (key != runtime::KEY_CLEAR) {
            runtime::pushed_back_key = key;  // another command: it runs next
            break;
        }
        for (int16_t f = 1; f <= setup::fixture_count; ++f) {
            // The second CLEAR always uses kClearAll, whatever keys are held.
            if (fixture_is_selected(f)) clear_fixture(f, kClearAll);
        }
        refresh_after_clear();
        break;
    }
}

}  // namespace memories
