/*
 * Owns the show's large per-record tables as global pointers: it allocates them at a show's start,
 * fills them with their starting values and frees them. Every table goes through
 * visit_show_tables, which walks them in one fixed order and hands each pointer and its size to a
 * visitor. Allocate creates any missing table with value-initialized elements, and Release frees
 * each table and nulls it. reset_show_tables then writes the starting values, and it leaves the
 * operator's tables as they are while the setup is open. On a clean start the cue fade record
 * storage is set aside, and the next allocation reuses it instead of asking the heap afresh.
 */
#include "runtime/show_tables.h"

#include <algorithm>
#include <memory>
#include <source_location>
#include <cstdlib>
#include <type_traits>
#include <utility>

#include "memcheck/heap_use.h"
#include "memcheck/memcheck.h"
#include "memcheck/settings.h"
#include "platform/host_heap.h"
#include "programmer/lamp_control.h"
#include "runtime/console_state.h"
#include "runtime/lamp_commands.h"

namespace runtime {

// Each of these arrays has one slot more than its count. Slots 1..count are visited and slot 0
// stays null; the layer arrays below are the exception.
std::array<uint8_t*, kStepSources + 1> sequence_run_buffer{};
std::array<uint8_t*, kShowPlaybacks + 1> playback_channel_bytes{};
std::array<uint8_t*, kShowPlaybacks + 1> playback_generator_bytes{};
std::array<uint8_t*, kShowPlaybacks + 1> playback_figure_bytes{};
CueFadeLists cue_fade_lists{};
// Each plain pointer is null until allocate_show_tables and again after free_tables. fill_table
// passes over a null table, so a reset before allocation leaves it alone.
uint8_t* dirty_channels = nullptr;
uint8_t* dirty_sub_channels = nullptr;
uint8_t* dirty_fixtures = nullptr;
uint8_t* dirty_extras = nullptr;
// Its three tables are the ones whose storage a clean start keeps (KeptStorage below). A reset
// gives each of their elements running_delay_out = kEndlessTime_ms.
CueFadeRecordTables cue_fade_records{};
std::array<SequenceStepBuffer, kStepBuffers + 1> sequence_step_buffers{};
uint8_t* layer_figures_extra = nullptr;
// Layer arrays use slot 0 too: visit_show_tables allocates 0..kShowLayers, while reset_show_tables
// refills only 1..kShowLayers. Slot 0 is refilled only by reset_setup_tables, so with the setup
// open it keeps its values.
std::array<uint16_t*, kShowLayers + 1> layer_values{};
std::array<uint8_t*, kShowLayers + 1> layer_generators{};
std::array<uint8_t*, kShowLayers + 1> layer_figures{};
uint16_t* manual_values = nullptr;
uint8_t* manual_generators = nullptr;
uint8_t* manual_figures = nullptr;
uint16_t* programmer_values = nullptr;
uint16_t* output_image_values = nullptr;
uint8_t* programmer_generators = nullptr;
uint8_t* output_image_generators = nullptr;
uint8_t* programmer_figures = nullptr;
uint8_t* output_image_figures = nullptr;
uint16_t* programmer_times = nullptr;
uint16_t* programmer_time_aux = nullptr;
uint8_t* programmer_time_set = nullptr;
uint8_t* programmer_time_aux2 = nullptr;
uint16_t* output_base_values = nullptr;
GeneratorState* generator_states = nullptr;
FigureState* figure_states = nullptr;
uint16_t* channel_flags = nullptr;
uint16_t* generator_flags = nullptr;
std::array<uint8_t*, kStepSources + 1> sequence_thresholds{};
std::array<uint8_t*, kShowPlaybacks + 1> playback_thresholds{};
uint8_t* threshold_levels = nullptr;
std::array<uint16_t*, kSequenceDimmerTables + 1> sequence_dimmer_values{};
uint16_t* last_sent_values = nullptr;
std::array<uint16_t*, kStepRemainderTables + 1> step_remainders{};
uint16_t* wheel_last_values = nullptr;
std::array<uint16_t*, kCounterTables + 1> counter_tables{};
// Read by FixtureRecordRanges::gather. It is allocated with kShowRecords + 1 elements, like
// dark_fixture_list.
FunctionRecord* function_record_table = nullptr;

// Rebuilds first and count for each fixture from records 1..records; clear() runs first, so
// fixtures no record names end up empty.
void FixtureRecordRanges::gather(int records, uint32_t builds) {
    clear();
    for (int r = 1; function_record_table != nullptr && r <= records; ++r) {
        const int16_t f = function_record_table[r].fixture;
        // A record that names no fixture in 1..kShowFixtures is skipped, and so is every record
        // when the table is not allocated.
        if (f < 1 || f > static_cast<int>(kShowFixtures)) continue;
        const auto fx = static_cast<size_t>(f);
        // A first of 0 marks a fixture not seen yet; records are numbered from 1, so 0 never names
        // one.
        if (first[fx] == 0) first[fx] = static_cast<int16_t>(r);
        // The count runs from the fixture's first record to this one. Records 5, 6 and 7 give
        // first 5 and count 3, and records 5 and 9 give count 5, taking in the records between
        // them.
        count[fx] = static_cast<int16_t>(r - first[fx] + 1);
    }
    // The table pointer, the build count and the record count are stamped, so gather_if_rebuilt
    // can tell whether the ranges are stale.
    gathered_table = function_record_table;
    gathered_builds = builds;
    gathered_records = records;
}

// Gathers again only when the table was reallocated, the build count changed or the record count
// differs from the last gather. It returns true when it gathered.
bool FixtureRecordRanges::gather_if_rebuilt(int records, uint32_t builds) {
    if (gathered_table == function_record_table && gathered_builds == builds && gathered_records == records) return false;
    gather(records, builds);
    return true;
}
DarkFixtureEntry* dark_fixture_list = nullptr;

// Every table allocation passes through here with its byte count and call site.
// reset_show_tables_globals puts mc_malloc_at back, and kept storage is reused only while this is
// still mc_malloc_at.
ShowTableAllocator show_table_allocator = memcheck::mc_malloc_at;
// Counts the tables created since the last clean start, those placed on kept storage included. A
// table already present is not counted.
uint32_t show_table_allocations = 0;

namespace {

// The storage of the cue fade record tables, the largest (about 1.5 MB),
// kept by a clean start for their next allocation: storage taken afresh is
// mapped and faulted in page by page. Only plain heap blocks are kept, and
// the heap's figure counts them as given back until taken again.
struct KeptStorage {
    // The address of the table pointer whose storage is kept, which is how take_kept_storage finds
    // the entry.
    CueFadeRecord** table;
    // The kept storage, or null when none is kept.
    void* block;
};
std::array<KeptStorage, 3> kept_fade_storage = {{{&cue_fade_records.channels, nullptr},
                                                 {&cue_fade_records.sub_channels, nullptr},
                                                 {&cue_fade_records.extras, nullptr}}};

// Checked blocks are never kept: with checking wanted, free_tables gives them back through the
// checker as usual.
void keep_fade_storage() {
    if (memcheck::mc_checking_wanted()) return;  // a checked block goes back through the checker
    for (KeptStorage& kept : kept_fade_storage) {
        // Only an allocated table whose entry holds nothing yet is moved, so calling this twice
        // keeps each block once.
        if (*kept.table == nullptr || kept.block != nullptr) continue;
        // The heap's figure counts the block as given back while it sits here. Nulling the table
        // afterwards makes the following free_tables pass over it instead of freeing it.
        memcheck::mc_plain_heap_gave(memcheck::mc_plain_block_bytes(*kept.table));
        kept.block = *kept.table;
        *kept.table = nullptr;
    }
}

// The kept storage of a table, taken as the memory-checked allocation would
// take a block; null when none is kept, or when the allocation must be asked
// (a test's allocator or refusal in place, or checking on: the storage goes).
void* take_kept_storage(CueFadeRecord* const& table) {
    // Only the three cue fade record tables can match an entry. A matching block always leaves its
    // entry, so a kept block is used at most once.
    for (KeptStorage& kept : kept_fade_storage) {
        if (kept.table != &table || kept.block == nullptr) continue;
        void* block = std::exchange(kept.block, nullptr);
        // The block is returned, and the heap's figure counts it taken again, only under the
        // default allocator with no refusal in place and checking off. Otherwise it is freed, the
        // loop finds no other match, and the allocation falls to show_table_allocator.
        if (show_table_allocator == memcheck::mc_malloc_at && memcheck::mc_malloc_refusal == nullptr &&
            !memcheck::mc_checking_wanted()) {
            return memcheck::mc_plain_heap_took(block);
        }
        std::free(block);
    }
    return nullptr;
}

}  // namespace

// keep_fade_storage must come before free_tables, or Release would free the storage it is meant to
// keep.
void reset_show_tables_globals() {
    keep_fade_storage();
    free_tables();
    show_table_allocator = memcheck::mc_malloc_at;
    show_table_allocations = 0;
}

namespace {

// Short names for the sizes the tables are visited with: records, generator bytes, figure bytes,
// fixtures.
constexpr size_t n = kShowRecords;
constexpr size_t n6 = kShowGeneratorBytes;
constexpr size_t kFigures = kShowFigureBytes;
constexpr size_t kFixtures = kShowFixtures;

// Each table has one element more than its size: element 0 stays unused.
constexpr size_t elements(size_t size) { return size + 1; }

// Puts count default elements into fresh storage. A plain record is copied
// from one default element in doubling blocks: a few block copies instead of
// an element-by-element loop over the largest tables at every show start.
template <typename T>
void construct_defaults(T* table, size_t count) {
    // Element 0 is value-initialized by construct_at and then doubled into the rest. For count 5
    // the copies are 1, 2 and 1 elements long, bringing done to 2, 4 and 5.
    if constexpr (std::is_trivially_copyable_v<T>) {
        if (count == 0) return;
        std::construct_at(table);
        for (size_t done = 1; done < count;) {
            // The last block is cut to what is left, and every source element [0, block) is
            // already built.
            const size_t block = std::min(done, count - done);
            std::uninitialized_copy_n(table, block, table + done);
            done += block;
        }
    } else {
        // A type that is not trivially copyable is value-constructed one element at a time.
        std::uninitialized_value_construct_n(table, count);
    }
}

// Allocates one table unless it is there already; its elements start at 0.
struct Allocate {
    template <typename T>
    bool operator()(T*& table, size_t size, std::source_location where = std::source_location::current()) const {
        // A table already present keeps its values, so a second call after a refusal allocates
        // only the tables still missing.
        if (table != nullptr) return true;
        void* block = nullptr;
        if constexpr (std::is_same_v<T, CueFadeRecord>) block = take_kept_storage(table);
        // A table of size n takes (n + 1) * sizeof(T) bytes. The call site passed on is the
        // visit's line in visit_show_tables, where the default argument is evaluated.
        if (block == nullptr) block = show_table_allocator(elements(size) * sizeof(T), where.file_name(), where.line());
        // A refusal returns false and ends visit_show_tables here. Tables before this one stay
        // allocated, and those after it stay null.
        if (block == nullptr) return false;
        table = static_cast<T*>(block);
        construct_defaults(table, elements(size));
        ++show_table_allocations;
        return true;
    }
};

struct Release {
    template <typename T>
    bool operator()(T*& table, size_t /*size*/, std::source_location where = std::source_location::current()) const {
        // It always returns true, so the release walks every table.
        if (table != nullptr) memcheck::mc_free_at(table, where.file_name(), where.line());
        table = nullptr;
        return true;
    }
};

// Every table in the order of allocation; stops at the first the visit refuses.
template <typename Visit>
bool visit_show_tables(const Visit& visit) {
    // The order decides which tables a refused allocation leaves null: those after it in this
    // list.
    for (int s = 1; s <= kStepSources; ++s) {
        if (!visit(sequence_run_buffer[static_cast<size_t>(s)], n)) return false;
    }
    for (int p = 1; p <= kShowPlaybacks; ++p) {
        if (!visit(playback_channel_bytes[static_cast<size_t>(p)], n)) return false;
    }
    for (int p = 1; p <= kShowPlaybacks; ++p) {
        if (!visit(playback_generator_bytes[static_cast<size_t>(p)], n6)) return false;
    }
    for (int p = 1; p <= kShowPlaybacks; ++p) {
        if (!visit(playback_figure_bytes[static_cast<size_t>(p)], kFigures)) return false;
    }
    if (!visit(cue_fade_lists.channels, n) || !visit(cue_fade_lists.sub_channels, n6) ||
        !visit(cue_fade_lists.fixtures, kFixtures) || !visit(cue_fade_lists.extras, kFigures)) {
        return false;
    }
    if (!visit(dirty_channels, n) || !visit(dirty_sub_channels, n6) || !visit(dirty_fixtures, kFixtures) ||
        !visit(dirty_extras, kFigures)) {
        return false;
    }
    if (!visit(cue_fade_records.channels, n) || !visit(cue_fade_records.sub_channels, n6) ||
        !visit(cue_fade_records.extras, kFigures)) {
        return false;
    }
    for (int s = 1; s <= kStepBuffers; ++s) {
        SequenceStepBuffer& b = sequence_step_buffers[static_cast<size_t>(s)];
        if (!visit(b.previous_values, n) || !visit(b.current_values, n) || !visit(b.previous_generators, n6) ||
            !visit(b.current_generators, n6)) {
            return false;
        }
    }
    for (int s = 1; s <= kStepBuffers; ++s) {
        SequenceStepBuffer& b = sequence_step_buffers[static_cast<size_t>(s)];
        if (!visit(b.previous_figures, kFigures) || !visit(b.previous_figure_fractions, kFigures) ||
            !visit(b.current_figures, kFigures)) {
            return false;
        }
    }
    for (int l = 0; l <= kShowLayers; ++l) {
        if (!visit(layer_values[static_cast<size_t>(l)], n)) return false;
    }
    for (int l = 0; l <= kShowLayers; ++l) {
        if (!visit(layer_generators[static_cast<size_t>(l)], n6)) return false;
    }
    if (!visit(layer_figures_extra, kFigures)) return false;
    for (int l = 0; l <= kShowLayers; ++l) {
        if (!visit(layer_figures[static_cast<size_t>(l)], kFigures)) return false;
    }
    if (!visit(manual_values, n) || !visit(manual_generators, n6) || !visit(manual_figures, kFigures)) return false;
    if (!visit(programmer_values, n) || !visit(output_image_values, n)) return false;
    if (!visit(programmer_generators, n6) || !visit(output_image_generators, n6)) return false;
    if (!visit(programmer_figures, kFigures) || !visit(output_image_figures, kFigures)) return false;
    if (!visit(programmer_times, kShowTimeSlots) || !visit(programmer_time_aux, kShowTimeSlots)) return false;
    if (!visit(programmer_time_set, kShowTimeSlots) || !visit(programmer_time_aux2, kShowTimeSlots)) return false;
    if (!visit(output_base_values, n)) return false;
    if (!visit(generator_states, n)) return false;
    if (!visit(figure_states, kFixtures)) return false;
    if (!visit(channel_flags, n) || !visit(generator_flags, n6)) return false;
    for (int s = 1; s <= kStepSources; ++s) {
        if (!visit(sequence_thresholds[static_cast<size_t>(s)], n)) return false;
    }
    for (int p = 1; p <= kShowPlaybacks; ++p) {
        if (!visit(playback_thresholds[static_cast<size_t>(p)], n)) return false;
    }
    if (!visit(threshold_levels, n)) return false;
    for (int t = 1; t <= kSequenceDimmerTables; ++t) {
        if (!visit(sequence_dimmer_values[static_cast<size_t>(t)], n)) return false;
    }
    if (!visit(last_sent_values, n)) return false;
    for (int t = 1; t <= kStepRemainderTables; ++t) {
        if (!visit(step_remainders[static_cast<size_t>(t)], n)) return false;
    }
    if (!visit(wheel_last_values, n)) return false;
    for (int t = 1; t <= kCounterTables; ++t) {
        if (!visit(counter_tables[static_cast<size_t>(t)], n)) return false;
    }
    if (!visit(function_record_table, n)) return false;
    return visit(dark_fixture_list, n);
}

// Sets every element of a table (a table never allocated is passed over).
template <typename T>
void fill_table(T* table, size_t size, T value) {
    // The fill covers element 0 as well as elements 1..size.
    if (table != nullptr) std::fill_n(table, elements(size), value);
}

void reset_cue_fade_records(CueFadeRecord* table, size_t size) {
    // Every field but running_delay_out keeps its default.
    CueFadeRecord initial;
    initial.running_delay_out = kEndlessTime_ms;
    fill_table(table, size, initial);
}

// The tables that a rebuild from the fixture setup leaves to the operator.
void reset_setup_tables() {
    // Layer 0 and the programmer, output image, time, base and state tables, which the setup's
    // rebuild leaves as the operator set them.
    fill_table(layer_values[0], n, kValueNotSet);
    fill_table(layer_generators[0], n6, kByteNotSet);
    fill_table(layer_figures_extra, kFigures, uint8_t{0});
    fill_table(layer_figures[0], kFigures, kByteNotSet);
    fill_table(programmer_values, n, kValueNotSet);
    fill_table(output_image_values, n, kValueNotSet);
    fill_table(programmer_generators, n6, kByteNotSet);
    fill_table(output_image_generators, n6, kByteNotSet);
    fill_table(programmer_figures, kFigures, kByteNotSet);
    fill_table(output_image_figures, kFigures, kByteNotSet);
    fill_table(programmer_times, kShowTimeSlots, kValueNotSet);
    fill_table(programmer_time_aux, kShowTimeSlots, kValueNotSet);
    fill_table(programmer_time_set, kShowTimeSlots, uint8_t{0});
    fill_table(programmer_time_aux2, kShowTimeSlots, uint8_t{0});
    fill_table(output_base_values, n, uint16_t{0});
    fill_table(generator_states, n, GeneratorState{});
    fill_table(figure_states, kFixtures, FigureState{});
}

}  // namespace

// platform::keep_freed_heap_memory is called before any table is taken. The result is false when
// any allocation was refused.
bool allocate_show_tables() {
    platform::keep_freed_heap_memory();
    return visit_show_tables(Allocate{});
}

void reset_show_tables() {
    for (int s = 1; s <= kStepSources; ++s) fill_table(sequence_run_buffer[static_cast<size_t>(s)], n, uint8_t{0});
    for (int p = 1; p <= kShowPlaybacks; ++p) {
        const auto i = static_cast<size_t>(p);
        fill_table(playback_channel_bytes[i], n, uint8_t{0});
        fill_table(playback_generator_bytes[i], n6, uint8_t{0});
        fill_table(playback_figure_bytes[i], kFigures, uint8_t{0});
    }
    fill_table(cue_fade_lists.channels, n, uint8_t{0});
    fill_table(cue_fade_lists.sub_channels, n6, uint8_t{0});
    fill_table(cue_fade_lists.fixtures, kFixtures, uint8_t{0});
    fill_table(cue_fade_lists.extras, kFigures, uint8_t{0});
    fill_table(dirty_channels, n, uint8_t{0});
    fill_table(dirty_sub_channels, n6, uint8_t{0});
    fill_table(dirty_fixtures, kFixtures, uint8_t{0});
    fill_table(dirty_extras, kFigures, uint8_t{0});
    reset_cue_fade_records(cue_fade_records.channels, n);
    reset_cue_fade_records(cue_fade_records.sub_channels, n6);
    reset_cue_fade_records(cue_fade_records.extras, kFigures);
    for (int s = 1; s <= kStepBuffers; ++s) {
        SequenceStepBuffer& b = sequence_step_buffers[static_cast<size_t>(s)];
        fill_table(b.previous_values, n, uint16_t{0});
        // Each step buffer starts with its previous tables at 0 and its current ones marked not
        // set.
        fill_table(b.current_values, n, kValueNotSet);
        fill_table(b.previous_generators, n6, uint8_t{0});
        fill_table(b.current_generators, n6, kByteNotSet);
        fill_table(b.previous_figures, kFigures, uint8_t{0});
        fill_table(b.previous_figure_fractions, kFigures, uint8_t{0});
        fill_table(b.current_figures, kFigures, kByteNotSet);
    }
    for (int l = 1; l <= kShowLayers; ++l) {
        const auto i = static_cast<size_t>(l);
        fill_table(layer_values[i], n, kValueNotSet);
        fill_table(layer_generators[i], n6, kByteNotSet);
        fill_table(layer_figures[i], kFigures, kByteNotSet);
    }
    fill_table(manual_values, n, kValueNotSet);
    fill_table(manual_generators, n6, kByteNotSet);
    fill_table(manual_figures, kFigures, kByteNotSet);
    // With the setup open, reset_setup_tables is skipped and those tables keep what the operator
    // set.
    if ((mode_flags & MODE_IN_SETUP) == 0) reset_setup_tables();
    for (int s = 1; s <= kStepSources; ++s) fill_table(sequence_thresholds[static_cast<size_t>(s)], n, uint8_t{0});
    for (int p = 1; p <= kShowPlaybacks; ++p) fill_table(playback_thresholds[static_cast<size_t>(p)], n, uint8_t{0});
    fill_table(threshold_levels, n, uint8_t{0});
    for (int t = 1; t <= kSequenceDimmerTables; ++t) {
        fill_table(sequence_dimmer_values[static_cast<size_t>(t)], n, uint16_t{0});
    }
    fill_table(last_sent_values, n, kValueNotSet);
    for (int t = 1; t <= kStepRemainderTables; ++t) fill_table(step_remainders[static_cast<size_t>(t)], n, uint16_t{0});
    for (int t = 1; t <= kCounterTables; ++t) fill_table(counter_tables[static_cast<size_t>(t)], n, uint16_t{0});
    // The lamp commands end with their queue: no release step of theirs will
    // come, so every channel they held is let go and no fixture keeps a
    // command running (a held channel would ignore the show for good).
    programmer::end_lamp_commands();
}

// The tables are freed in visiting order, then the lamp event queue and the lamp macro steps. Fade
// storage kept by a clean start is already out of the tables and is not freed here.
void free_tables() {
    visit_show_tables(Release{});
    free_lamp_event_queue();
    free_lamp_macro_steps();
}

}  // namespace runtime
