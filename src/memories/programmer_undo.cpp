/*
 * Runs the UNDO command, which sets the chosen programmer entries back to what a source holds
 * instead of emptying them. undo_choice builds one UndoSource per choice. In memory mode the
 * source is the current memory. In cue mode it is the cue memory and times of the live cue. Every
 * entry is read through source_value using a kind code: 0 for the value, 10*p for generator byte
 * p, 90+10*p for figure byte p, and 200+s for time slot s. run_undo_screen supplies only a key, a
 * title, an LED restore and the action. This means fader keys choose only in bank 0 and no class
 * keys are offered.
 */
#include "memories/programmer_undo.h"

#include <array>

#include "memories/memories.h"
#include "memories/programmer_selection.h"
#include "playback/cue_tables.h"
#include "programmer/fader_panel.h"
#include "programmer/fixture_functions.h"
#include "runtime/config_records.h"
#include "runtime/console_flags.h"
#include "runtime/console_state.h"
#include "runtime/key_codes.h"
#include "runtime/key_leds.h"
#include "runtime/one_based.h"
#include "runtime/show_tables.h"
#include "setup/setup_data.h"
#include "ui/memory_access.h"

namespace memories {

namespace {

using runtime::at;

constexpr size_t kGenerators = runtime::kGeneratorBytesPerRecord;
constexpr size_t kFigures = runtime::kFigureBytesPerFixture;
constexpr size_t kSlots = runtime::kTimeSlotsPerRecord;
constexpr int kTimeKinds = 5;
constexpr uint16_t kGeneratorKindStep = 10;  // kinds 10..60: generator parameters 1..6
constexpr uint16_t kFigureKindBase = 90;     // kinds 100..190: figure parameters 1..10
constexpr uint16_t kTimeKindBase = 200;      // kinds 201..215: time slots 1..15

// Where the undone entries come from: in memory mode the current memory; in
// cue mode the cue memory of the live cue (not of the cue the programmer was
// last loaded from). A live cue without cue memory holds nothing.
struct UndoSource {
    bool from_cue = false;
    // This is false when the live cue has no programmed pointcue. Every entry then comes back as
    // not set.
    bool has_values = true;
    int16_t cue_memory = 0;
    int16_t slot = 0;
    // A time that equals the reference of its kind is written unflagged.
    std::array<uint16_t, kTimeKinds + 1> reference{};  // the times that count as unchanged
};

UndoSource undo_source() {
    UndoSource source;
    source.from_cue = programmer_from_cue != 0;
    // In memory mode the reference times are the default times. Cue mode replaces kinds 1..5 with
    // the live cue's own times.
    source.reference = ui::default_times;
    if (!source.from_cue) return source;
    source.slot = static_cast<int16_t>(playback::current_cue_slot());
    const playback::PointcueRecord* record = playback::programmed_pointcue(source.slot);
    source.has_values = record != nullptr;
    if (!source.has_values) return source;
    source.cue_memory = record->point_memory;
    const std::array<uint16_t, kTimeKinds> times = playback::pointcue_times(*record);
    for (int k = 1; k <= kTimeKinds; ++k) source.reference[at(k)] = times[at(k - 1)];
    return source;
}

uint16_t source_value(const UndoSource& source, int16_t index, uint16_t kind) {
    // With no values, kind 0 gives kValueNotSet and every other kind gives kByteNotSet.
    if (!source.has_values) return kind == 0 ? runtime::kValueNotSet : runtime::kByteNotSet;
    if (!source.from_cue) return ui::get_cue_channel_value(index, kind);
    return static_cast<uint16_t>(
        ui::trace_cue_values(source.cue_memory, index, static_cast<int16_t>(kind), source.slot, 0));
}

void undo_value(const UndoSource& source, int16_t record) {
    runtime::programmer_values[record] = source_value(source, record, 0);
}

void undo_generators(const UndoSource& source, int16_t record) {
    const size_t first = (static_cast<size_t>(record) - 1) * kGenerators;
    for (size_t p = 1; p <= kGenerators; ++p) {
        // For example, generator byte 3 reads kind 30.
        const uint16_t v = source.has_values ? source_value(source, record, static_cast<uint16_t>(kGeneratorKindStep * p))
                                             : runtime::kByteNotSet;
        runtime::programmer_generators[first + p] = static_cast<uint8_t>(v);
    }
}

void undo_figures(const UndoSource& source, int16_t fixture) {
    const size_t first = (static_cast<size_t>(fixture) - 1) * kFigures;
    for (size_t p = 1; p <= kFigures; ++p) {
        // Figure bytes are read by fixture number rather than by record. For example, byte 1 reads
        // kind 100 and byte 10 reads kind 190.
        const uint16_t v = source_value(source, fixture, static_cast<uint16_t>(kFigureKindBase + kGeneratorKindStep * p));
        runtime::programmer_figures[first + p] = static_cast<uint8_t>(v);
    }
}

// The 15 slots: the source's times, flagged where they differ from the
// reference of their kind; defaults with flags 0 when the source has none.
void undo_times(const UndoSource& source, int16_t record) {
    const size_t first = (static_cast<size_t>(record) - 1) * kSlots;
    for (size_t s = 1; s <= kSlots; ++s) {
        const size_t kind = (s - 1) % kTimeKinds + 1;
        uint16_t time = ui::default_times[kind];
        uint8_t flag = 0;
        if (source.has_values) {
            // For example, slot 7 reads kind 207 and is flagged only if it differs from
            // reference[2], because its kind is (7-1)%5+1 = 2.
            time = source_value(source, record, static_cast<uint16_t>(kTimeKindBase + s));
            flag = time != source.reference[kind] ? 1 : 0;
        }
        runtime::programmer_times[first + s] = time;
        runtime::programmer_time_set[first + s] = flag;
    }
}

void undo_fixture(const UndoSource& source, int16_t fixture) {
    const int16_t channels = fixture_channel_count(fixture);
    const int16_t first = programmer::get_function_record_index(fixture, 1);
    for (int16_t r = first; r < first + channels; ++r) {
        undo_value(source, r);
        undo_generators(source, r);
        undo_times(source, r);
    }
    // Figure bytes are undone even for a fixture with no channels.
    undo_figures(source, fixture);
}

void undo_function(const UndoSource& source, int16_t fixture, int16_t record) {
    undo_value(source, record);
    undo_generators(source, record);
    // The times come from the record's own slots, even for a pan/tilt function.
    undo_times(source, record);
    if (is_pantilt_record(record)) undo_figures(source, fixture);
}

void undo_choice(const ProgrammerChoice& choice) {
    // Every value is traced before a tone of the traces sounds: the jobs in
    // a tone may empty the trace cache, which would be unpacked, with its
    // tone, again for the next value.
    const ui::HeldMemoryTones tones_after_the_undo;
    const UndoSource source = undo_source();
    if (choice.kind == ChoiceKind::functions) {
        // Fader keys reach this only in bank 0, so first and last are already function numbers on
        // the current fixture's type.
        if (choice.first < 1 || choice.last > current_function_count()) return;
        for (int16_t f = 1; f <= setup::fixture_count; ++f) {
            if (!fixture_is_selected(f)) continue;
            for (int16_t n = choice.first; n <= choice.last; ++n) {
                const int16_t r = mapped_function_record(f, n);
                if (r != 0) undo_function(source, f, r);
            }
        }
    } else {
        FixtureMarks chosen{};
        mark_chosen_fixtures(choice, chosen);
        for (int16_t f = 1; f <= setup::fixture_count; ++f) {
            if (chosen[at(f)] == 1) undo_fixture(source, f);
        }
    }
    // The faders are redrawn only for function and group choices.
    const bool refresh = choice.kind == ChoiceKind::functions || choice.kind == ChoiceKind::groups;
    if (refresh && (runtime::run_flags & runtime::RUN_DEFAULT_MODE) == 0) programmer::refresh_faders();
    ui::free_cue_buffers();
}

void restore_undo_leds() {
    if (runtime::fader_bank == 0) {
        // Only the bank 0 modifier and preset keys are darkened. LIVE EDIT then goes back to
        // showing whether live edit is running.
        for (int16_t k : {runtime::KEY_TIMING, runtime::KEY_FIGURE}) runtime::set_key_led(k, runtime::LED_OFF);
        for (int16_t k = runtime::KEY_PRESET_1; k <= runtime::KEY_PRESET_4; ++k) runtime::set_key_led(k, runtime::LED_OFF);
    }
    const bool live = (runtime::run_flags & runtime::RUN_LIVE_EDIT) != 0;
    runtime::set_key_led(runtime::KEY_LIVE_EDIT, live ? runtime::LED_ON : runtime::LED_OFF);
}

}  // namespace

void run_undo_screen() {
    SelectionCommand command;
    command.key = runtime::KEY_UNDO;
    command.title = "SELECT FIXTURES/ FUNCTIONS TO UNDO";
    command.restore_leds = restore_undo_leds;
    command.act = undo_choice;
    run_programmer_selection(command);
}

}  // namespace memories
