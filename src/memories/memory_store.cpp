/*
 * Stores the programmer into memories and recalls memories into it. gather_memory_items flattens
 * the programmer's five arrays (values, generator bytes, figure bytes, times and time flags) into
 * (kind, index, value) items; pack_memory counts them, allocates and fills a list, and commits it
 * to disk while playback jobs still see the former list, only then freeing the old one and
 * updating the used flag, used count, free counter and playbacks. store_memory_confirmed adds the
 * replace prompt, name clean-up and optional naming, and store_to_next_memory and
 * find_quick_store_memory choose targets. recall_memory unpacks through the work buffers into the
 * programmer and sends the resolved values to the stage. Every change of a memory's list bumps
 * memory_list_version.
 */
#include "memories/memory_store.h"

#include <algorithm>
#include <cstring>

#include "datafiles/memory_file.h"
#include "memcheck/memcheck.h"
#include "memories/commands.h"
#include "memories/memories.h"
#include "memories/memory_index.h"
#include "memories/memory_list.h"
#include "memories/memory_names.h"
#include "memories/presets.h"
#include "playback/playback_jobs.h"
#include "playback/playback_loading.h"
#include "programmer/channel_generators.h"
#include "programmer/commands.h"
#include "programmer/fader_panel.h"
#include "programmer/fixture_pages.h"
#include "programmer/pantilt_figures.h"
#include "programmer/programmer_values.h"
#include "runtime/config_records.h"
#include "runtime/console_flags.h"
#include "runtime/console_state.h"
#include "runtime/fixture_tables.h"
#include "runtime/key_codes.h"
#include "runtime/key_leds.h"
#include "runtime/key_reader.h"
#include "runtime/long_work.h"
#include "runtime/one_based.h"
#include "runtime/show_tables.h"
#include "setup/setup_data.h"
#include "sync/midi_events.h"
#include "sync/sync_services.h"
#include "sync/timecode_record.h"
#include "ui/counters.h"
#include "ui/helpers.h"
#include "ui/memory_access.h"
#include "ui/message_line.h"
#include "ui/panels.h"
#include "ui/value_table.h"

namespace memories {

uint8_t quick_store_block_playbacks() { return setup::setup_data.u8(setup::kSetupQuickStorePlaybacks); }
uint8_t quick_store_block_sequences() { return setup::setup_data.u8(setup::kSetupQuickStoreSequences); }
// 1 opens the name editor after a store leaves a memory used but unnamed.
uint8_t ask_memory_name() { return setup::setup_data.u8(setup::kSetupAskMemoryName); }

namespace {

constexpr size_t kGeneratorParams = runtime::kGeneratorBytesPerRecord;
constexpr size_t kFigureParams = runtime::kFigureBytesPerFixture;
constexpr size_t kTimeSlots = runtime::kTimeSlotsPerRecord;
constexpr uint16_t kNotSet = runtime::kValueNotSet;
constexpr uint8_t kByteNotSet = runtime::kByteNotSet;
// Values from 1001 up refer to value presets: 1001 is preset 1.
constexpr int kFirstValueReference = 1001;
constexpr int kFirstEffectReference = 181;
constexpr int kLastEffectReference = 250;
// Block b starts at memory 500 b - 499; 4000 / 500 gives blocks 1..8.
constexpr int kMemoriesPerBlock = 500;
constexpr int kLastQuickStoreBlock = kMemories / kMemoriesPerBlock;

using runtime::at;
bool valid_memory(int m) { return m >= 1 && m <= kMemories; }
// The stored counts are clamped to the table sizes so a count beyond them never drives a loop past
// the tables.
size_t records() { return at(std::clamp<int>(runtime::function_record_count, 0, static_cast<int>(runtime::kShowRecords))); }
size_t fixtures() { return at(std::clamp<int>(setup::fixture_count, 0, static_cast<int>(runtime::kShowFixtures))); }

bool list_shown() { return (runtime::option_flags & runtime::OPT_MEMORY_LIST) != 0; }

// Waits for ESC or ENTER with both keys' LEDs blinking; true for ENTER.
bool ask_enter_or_esc() {
    const uint8_t esc_led = runtime::key_led_cache[at(runtime::KEY_ESC)];
    const uint8_t enter_led = runtime::key_led_cache[at(runtime::KEY_ENTER)];
    runtime::set_key_led(runtime::KEY_ESC, runtime::LED_BLINK);
    runtime::set_key_led(runtime::KEY_ENTER, runtime::LED_BLINK);
    ui::beep_interruptible(400, 250);
    int16_t key = 0;
    bool enter = false;
    for (;;) {
        key = 0;
        if (!runtime::get_key(&key)) continue;
        if (key == runtime::KEY_ESC) break;
        if (key == runtime::KEY_ENTER) {
            enter = true;
            break;
        }
    }
    runtime::set_key_led(runtime::KEY_ESC, esc_led);
    runtime::set_key_led(runtime::KEY_ENTER, enter_led);
    return enter;
}

// A fixture outside 1..kFixtures counts as unselected.
bool fixture_selected(int fixture) {
    return fixture >= 1 && fixture <= programmer::kFixtures && programmer::fixture_selected[at(fixture)] == 1;
}

// All six tables must exist; store and recall do nothing otherwise.
bool programmer_ready() {
    return runtime::programmer_values != nullptr && runtime::programmer_generators != nullptr &&
           runtime::programmer_figures != nullptr && runtime::programmer_times != nullptr &&
           runtime::programmer_time_set != nullptr && runtime::function_record_table != nullptr;
}

}  // namespace

// kNotSet is tested first so it is never taken for a reference. A reference 1003 reads preset 3's
// value for the record, itself possibly kNotSet; a preset past kValuePresets, a record past
// kPresetFunctionRecords or an absent preset table give kNotSet, and the channel is then skipped.
uint16_t resolve_recalled_value(size_t record, uint16_t v) {
    if (v == kNotSet || v < kFirstValueReference) return v;
    const int preset = v - (kFirstValueReference - 1);
    if (preset > kValuePresets || record > static_cast<size_t>(kPresetFunctionRecords)) return kNotSet;
    const uint16_t* table = value_preset_table[at(preset)];
    return table != nullptr ? table[record] : kNotSet;
}

// FLAG_MANUAL is added only when live edit is on outside blind and the fixture is selected.
void mark_live_edit(uint16_t& flags, int fixture) {
    const bool live = (runtime::run_flags & runtime::RUN_BLIND) == 0 && (runtime::run_flags & runtime::RUN_LIVE_EDIT) != 0;
    if (live && fixture_selected(fixture)) flags |= runtime::FLAG_MANUAL;
}

namespace {

// Each set entry of the five arrays as an item (kind, index, value), in the
// packing order, given to take; the limits are read once, record by record.
template <typename Take>
void for_each_packed_item(const uint16_t* values, const uint8_t* generators, const uint8_t* figures,
                          const uint16_t* times, const uint8_t* time_set, Take take) {
    const size_t record_count = records();
    const size_t fixture_count = fixtures();
    // Kind 0: a value, indexed by record; an entry equal to kNotSet is left out.
    for (size_t r = 1; values != nullptr && r <= record_count; ++r) {
        if (values[r] != kNotSet) take(0, r, values[r]);
    }
    for (size_t r = 1; generators != nullptr && r <= record_count; ++r) {
        // Record r's bytes sit one-based at (r - 1) * kGeneratorParams + 1..kGeneratorParams; the
        // kind is 10 p, the index the record.
        const uint8_t* bytes = generators + (r - 1) * kGeneratorParams;
        for (size_t p = 1; p <= kGeneratorParams; ++p) {
            if (bytes[p] != kByteNotSet) take(10 * p, r, bytes[p]);
        }
    }
    for (size_t f = 1; figures != nullptr && f <= fixture_count; ++f) {
        const uint8_t* bytes = figures + (f - 1) * kFigureParams;
        for (size_t p = 1; p <= kFigureParams; ++p) {
            // Figure bytes are per fixture, not per record; kind 90 + 10 p.
            if (bytes[p] != kByteNotSet) take(90 + 10 * p, f, bytes[p]);
        }
    }
    for (size_t r = 1; times != nullptr && time_set != nullptr && r <= record_count; ++r) {
        const size_t first = (r - 1) * kTimeSlots;
        for (size_t s = 1; s <= kTimeSlots; ++s) {
            // A time goes in only when its flag is 1, whatever its value; kind 200 + s. Any null
            // array is skipped.
            if (time_set[first + s] == 1) take(200 + s, r, times[first + s]);
        }
    }
}

}  // namespace

// A null list only counts. The caller sizes the list from a counting pass over the same arrays,
// with the counts unchanged between passes, as pack_memory does.
size_t gather_memory_items(MemoryItem* list, const uint16_t* values, const uint8_t* generators, const uint8_t* figures,
                           const uint16_t* times, const uint8_t* time_set) {
    size_t n = 0;
    if (list == nullptr) {
        for_each_packed_item(values, generators, figures, times, time_set, [&n](size_t, size_t, uint16_t) { ++n; });
        return n;
    }
    for_each_packed_item(values, generators, figures, times, time_set, [&](size_t kind, size_t index, uint16_t value) {
        list[n++] = MemoryItem{static_cast<uint8_t>(kind), static_cast<uint16_t>(index), value};
    });
    return n;
}

// An absent buffer resets that programmer array to unset; absent times cycle the five defaults,
// slot i taking default_times[(i - 1) % 5 + 1], so slot 6 takes default 1. The whole tables are
// written, not only the records in use.
void take_work_buffers_into_programmer() {
    const ui::MemoryWorkBuffers& b = ui::memory_work_buffers;
    const size_t n = runtime::kShowRecords + 1;
    if (b.values != nullptr) std::copy_n(b.values, n, runtime::programmer_values);
    else std::fill_n(runtime::programmer_values, n, kNotSet);
    if (b.generators != nullptr) std::copy_n(b.generators, runtime::kShowGeneratorBytes + 1, runtime::programmer_generators);
    else std::fill_n(runtime::programmer_generators, runtime::kShowGeneratorBytes + 1, runtime::kByteNotSet);
    if (b.figures != nullptr) std::copy_n(b.figures, runtime::kShowFigureBytes + 1, runtime::programmer_figures);
    else std::fill_n(runtime::programmer_figures, runtime::kShowFigureBytes + 1, runtime::kByteNotSet);
    for (size_t i = 1; i <= runtime::kShowTimeSlots; ++i) {
        runtime::programmer_times[i] = b.times != nullptr ? b.times[i] : ui::default_times[(i - 1) % 5 + 1];
        runtime::programmer_time_set[i] = b.time_flags != nullptr ? b.time_flags[i] : 0;
    }
}

// Each set entry is resolved before it is sent; one that resolves to unset is skipped. Generator
// byte i belongs to record (i - 1) / kGeneratorParams + 1 and figure byte i to fixture (i - 1) /
// kFigureParams + 1, whose selection decides the live-edit mark.
void send_programmer_to_stage() {
    for (size_t r = 1; r <= records(); ++r) {
        const uint16_t v = resolve_recalled_value(r, runtime::programmer_values[r]);
        if (v == kNotSet) continue;
        mark_live_edit(runtime::channel_flags[r], runtime::function_record_table[r].fixture);
        programmer::set_function_value(static_cast<int16_t>(r), v);
    }
    for (size_t i = 1; i <= records() * kGeneratorParams; ++i) {
        const uint8_t v = resolve_generator_reference(static_cast<int>(i), runtime::programmer_generators[i]);
        if (v == runtime::kByteNotSet) continue;
        mark_live_edit(runtime::generator_flags[i], runtime::function_record_table[(i - 1) / kGeneratorParams + 1].fixture);
        programmer::set_generator_param(static_cast<int16_t>(i), v);
    }
    for (size_t i = 1; i <= fixtures() * kFigureParams; ++i) {
        const uint8_t v = resolve_figure_reference(static_cast<int>(i), runtime::programmer_figures[i]);
        if (v == runtime::kByteNotSet) continue;
        mark_live_edit(runtime::figure_flags[i], static_cast<int>((i - 1) / kFigureParams + 1));
        programmer::set_figure_param(static_cast<int16_t>(i), v);
    }
}

namespace {

// A memory's list and count as they were, swapped into its table entry for
// each pass of the jobs while a store's commit waits (runtime::ChangeKeptFromJobs).
struct FormerListForJobs {
    int16_t memory;
    MemoryItem* items;
    int32_t count;

    // Each call exchanges the table's list and count with the kept pair, so an even number of
    // calls leaves the table as it was.
    static void swap(void* context) {
        auto& former = *static_cast<FormerListForJobs*>(context);
        std::swap(memory_items[at(former.memory)], former.items);
        std::swap(memory_index[at(former.memory)].count, former.count);
    }
};

}  // namespace

// False for a memory outside 1..4000, a failed allocation (message and error tone) or a refused
// save. An empty programmer gives a count of 0 and a null list, so the memory becomes unused.
bool pack_memory(int16_t memory, const uint16_t* values, const uint8_t* generators, const uint8_t* figures,
                 const uint16_t* times, const uint8_t* time_set) {
    if (!valid_memory(memory)) return false;
    const size_t n = gather_memory_items(nullptr, values, generators, figures, times, time_set);
    MemoryItem* list = nullptr;
    if (n > 0) {
        list = static_cast<MemoryItem*>(runtime::show_table_allocator(n * sizeof(MemoryItem), __FILE__, __LINE__));
        if (list == nullptr) {
            ui::show_message("NOT ENOUGH MEMORY");
            ui::beep_interruptible(ui::kErrorTone_hz, ui::kErrorTone_ms);
            return false;
        }
        gather_memory_items(list, values, generators, figures, times, time_set);
    }
    // The new list replaces the old one only once mem.dat holds it: a store
    // the disk refused (a full disk) leaves the memory as the file has it.
    MemoryItem*& items = memory_items[at(memory)];
    int32_t& count = memory_index[at(memory)].count;
    MemoryItem* const former_items = items;
    const int32_t former_count = count;
    // save_memory_record gets only the memory number, so the new list must be in the table when it
    // runs.
    items = list;
    count = static_cast<int32_t>(n);
    // The list and its count are whole: the show runs while the disk commits
    // them, its jobs placing the former list until then (and in the refusal's
    // tone), so that a playback or a step they load never takes a list the
    // file refused.
    bool saved = false;
    {
        FormerListForJobs former{memory, former_items, former_count};
        const runtime::ChangeKeptFromJobs kept(&FormerListForJobs::swap, &former);
        const runtime::LongWork long_work;
        saved = datafiles::save_memory_record(memory);
    }
    // Refused: the former list goes back and the new one is freed.
    if (!saved) {
        items = former_items;
        count = former_count;
        if (list != nullptr) memcheck::mc_free_at(list, __FILE__, __LINE__);
        ++memory_list_version;  // a later list at the same place is a new one
        return false;
    }
    if (former_items != nullptr) memcheck::mc_free_at(former_items, __FILE__, __LINE__);
    ++memory_list_version;
    uint8_t& used = memory_used[at(memory)];
    // The old used flag is taken off before the new one is added, so replacing a used memory
    // leaves the count unchanged.
    if (used == 1 && memory_used_count > 0) --memory_used_count;
    used = n > 0 ? 1 : 0;
    if (used == 1) ++memory_used_count;
    // Free memories are 4000 minus the used count.
    ui::draw_free_memory_count(static_cast<int16_t>(kMemories - memory_used_count));
    playback::reload_playbacks_for_memory(memory);
    return true;
}

// Drops the memory's list and marks it unused, with the same bookkeeping as a store, but writes
// nothing to file and keeps the name.
void take_back_unsaved_memory(int16_t memory) {
    if (!valid_memory(memory)) return;
    MemoryItem*& items = memory_items[at(memory)];
    if (items != nullptr) memcheck::mc_free_at(items, __FILE__, __LINE__);
    items = nullptr;
    memory_index[at(memory)].count = 0;
    ++memory_list_version;
    uint8_t& used = memory_used[at(memory)];
    if (used == 1 && memory_used_count > 0) --memory_used_count;
    used = 0;
    ui::draw_free_memory_count(static_cast<int16_t>(kMemories - memory_used_count));
    playback::reload_playbacks_for_memory(memory);
}

// Both LEDs end off, whatever they showed before.
bool confirm_replace_memory() {
    ui::show_message("REPLACE MEMORY:ENTER=Y ESC=N");
    const bool enter = ask_enter_or_esc();
    runtime::set_key_led(runtime::KEY_ESC, runtime::LED_OFF);
    runtime::set_key_led(runtime::KEY_ENTER, runtime::LED_OFF);
    return enter;
}

// kDeclined for an invalid memory, a programmer not ready or a replace turned down; kRefused when
// the pack fails; otherwise kStored.
StoreEnd store_memory_confirmed(int16_t memory) {
    if (!valid_memory(memory) || !programmer_ready()) return kDeclined;
    if (memory_used[at(memory)] == 1) {
        ui::show_message("REPLACE MEMORY %d : ENTER=Y ESC=N", memory);
        if (!ask_enter_or_esc()) return kDeclined;
    }
    ui::show_message("WRITING MEMORY TO DISK...");
    if (!pack_memory(memory, runtime::programmer_values, runtime::programmer_generators, runtime::programmer_figures,
                     runtime::programmer_times, runtime::programmer_time_set)) {
        return kRefused;
    }
    StoreEnd end = kStored;
    auto& name = memory_index[at(memory)].name;
    // A store of nothing leaves the memory unused, so any name it had is cleared on screen and on
    // file.
    if (memory_used[at(memory)] == 0 && name[0] != '\0') {
        name.fill('\0');
        if (list_shown() && memory_list_page_of(memory) == memory_list_page) {
            draw_memory_list_cell(memory, kListCellBackground, kListCellText);
        }
        // Stored, but the file keeps the old name: said ("ERROR SAVING MEM.DAT").
        end.said = !datafiles::save_memory_name(memory);
    }
    // current_memory points at the stored memory only while the name editor runs, then goes back.
    if (ask_memory_name() == 1 && memory_used[at(memory)] == 1 && name[0] == '\0') {
        const int16_t former = current_memory;
        current_memory = memory;
        edit_memory_name(memory);
        current_memory = former;
    }
    return end;
}

// A block outside 1..8 counts as 1; block 3 starts at 500 * 3 - 499 = 1001. Searches from the
// start up to 4000, then wraps from 1; 0 when all 4000 are used.
int16_t find_quick_store_memory(uint8_t block) {
    const int b = block >= 1 && block <= kLastQuickStoreBlock ? block : 1;
    const int start = kMemoriesPerBlock * b - (kMemoriesPerBlock - 1);
    for (int m = start; m <= kMemories; ++m) {
        if (memory_used[at(m)] == 0) return static_cast<int16_t>(m);
    }
    for (int m = 1; m < start; ++m) {
        if (memory_used[at(m)] == 0) return static_cast<int16_t>(m);
    }
    return 0;
}

// The page is updated before the cells are marked: a page change redraws every cell plain, and the
// marking then highlights the new one.
void make_current_memory(int16_t memory) {
    if (!valid_memory(memory)) return;
    const int16_t former = current_memory;
    current_memory = memory;
    update_memory_list_page();
    mark_current_memory(former, memory);
    programmer_from_cue = 0;
}

// Refused while programmer_from_cue is set. At memory 4000 there is no next memory and nothing is
// stored.
void store_to_next_memory() {
    if (programmer_from_cue != 0) {
        ui::show_message("NO SAVE TO NEXT CUEMEM");
        ui::beep_interruptible(ui::kErrorTone_hz, ui::kErrorTone_ms);
        ui::redraw_memory_panel();
        return;
    }
    runtime::run_flags |= runtime::RUN_MEMORY_COMMAND;
    runtime::set_key_led(runtime::KEY_STORE_NEXT, runtime::LED_ON);
    const auto next = static_cast<int16_t>(current_memory + 1);
    if (valid_memory(next) && store_memory_confirmed(next)) make_current_memory(next);
    programmer_from_cue = 0;
    ui::redraw_cue_panel();
    ui::redraw_memory_panel();
    runtime::set_key_led(runtime::KEY_STORE_NEXT, runtime::LED_OFF);
    runtime::run_flags &= ~runtime::RUN_MEMORY_COMMAND;
}

void show_recalled_programmer() {
    if ((runtime::run_flags & runtime::RUN_DEFAULT_MODE) != 0) return;
    programmer::refresh_faders();
    ui::draw_table_cells();
}

// With RUN_TEXT_EDIT set, or timecode mode 2 and no record, the memory is loaded but
// current_memory stays. Order: unpack into the work buffers, copy those into the programmer, then
// send them to the stage.
void recall_memory(int16_t memory, uint8_t record) {
    if (!valid_memory(memory) || !programmer_ready()) return;
    // The recall is whole before a tone of its unpack sounds: a follow GO in
    // the tone may recall a cue memory into the programmer.
    const ui::HeldMemoryTones tones_after_the_recall;
    const int16_t former = current_memory;
    const bool keep_current = (runtime::run_flags & runtime::RUN_TEXT_EDIT) != 0 ||
                              (synchro::timecode_mode == 2 && record == 0);
    if (!keep_current) current_memory = memory;
    // Records current_memory, which is the former memory whenever keep_current holds.
    if (record != 0) synchro::record_memory_event(current_memory);
    ui::unpack_memory(memory);
    take_work_buffers_into_programmer();
    send_programmer_to_stage();
    if (current_memory != former) {
        update_memory_list_page();
        mark_current_memory(former, current_memory);
        programmer::update_fixture_key_leds();
        if ((runtime::mode_flags & runtime::MODE_CUE_SCREEN) == 0) ui::redraw_memory_panel();
    }
    // The programmer was replaced whole, also when the same memory came back.
    show_recalled_programmer();
}

namespace {

// Also when nothing was recalled: the panel's label then says "MEM" again.
void leave_cue_memory_mode() {
    programmer_from_cue = 0;
    ui::draw_current_memory_panel();  // drawn only while the cue panel is shown
}

}  // namespace

// Recalls the first used memory above the current one; with none, nothing is recalled but cue
// memory mode is still left.
void recall_next_memory() {
    runtime::set_key_led(runtime::KEY_NEXT, runtime::LED_ON);
    for (int m = current_memory + 1; m <= kMemories; ++m) {
        if (m >= 1 && memory_used[at(m)] == 1) {
            recall_memory(static_cast<int16_t>(m), 1);
            break;
        }
    }
    leave_cue_memory_mode();
    runtime::set_key_led(runtime::KEY_NEXT, runtime::LED_OFF);
}

void recall_previous_memory() {
    runtime::set_key_led(runtime::KEY_LAST, runtime::LED_ON);
    // The start is clamped to 4000 so a current memory past the range still scans down; from
    // memory 1 nothing is found.
    for (int m = std::min<int>(current_memory - 1, kMemories); m >= 1; --m) {
        if (memory_used[at(m)] == 1) {
            recall_memory(static_cast<int16_t>(m), 1);
            break;
        }
    }
    leave_cue_memory_mode();
    runtime::set_key_led(runtime::KEY_LAST, runtime::LED_OFF);
}

}  // namespace memories
