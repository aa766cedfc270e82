/*
 * Keeps the cue memories' item lists in the header's tables and hands them to record_files'
 * item-list engine for loading, saving, compacting and imaging. memcue_tables bundles the tables
 * with two callbacks: one copies a loaded list into its own block, the other gives a memory's list
 * back as a span. last_load holds what the last load found, and save and compaction read it. A
 * load frees every list before it reads the file.
 */
#include "datafiles/cue_memory_file.h"

#include <algorithm>
#include <span>
#include <vector>

#include "datafiles/load_report.h"
#include "datafiles/record_files.h"
#include "memcheck/memcheck.h"
#include "runtime/long_work.h"
#include "runtime/one_based.h"
#include "runtime/show_tables.h"
#include "ui/helpers.h"
#include "ui/memory_access.h"
#include "ui/message_line.h"

namespace datafiles {

namespace {

constexpr int16_t kCounterX = 430;  // beside the memories' counter on the same line
constexpr ItemListFile kMemCueList{kMemCueFile, "memcues.da", true, kCounterX, "%d MEMORY FULL !!!"};

// Result of the last load, kept for saves and compaction; clear_memcue_index resets it.
ItemListLoad last_load;

constexpr int32_t kCueMemoryConversionBeepHz = 600;
constexpr uint32_t kConversionBeep_ms = 1000;

using runtime::at;

// Copies the loaded list into a new block of exactly items.size() items. On allocation failure it
// returns false and leaves slot n unchanged.
bool take_memcue_items(int32_t n, std::span<const MemoryItem> items) {
    auto* list = static_cast<MemoryItem*>(
        runtime::show_table_allocator(items.size() * sizeof(MemoryItem), __FILE__, __LINE__));
    if (list == nullptr) return false;
    std::copy(items.begin(), items.end(), list);
    memcue_items[at(n)] = list;
    return true;
}

// Returns an empty span when memory n has no list or a count of zero or less; otherwise a span of
// count items over the stored list.
std::span<const MemoryItem> memcue_items_of(int32_t n, std::vector<MemoryItem>&) {
    const MemoryItem* items = memcue_items[at(n)];
    const int32_t count = memcue_index[at(n)].count;
    if (items == nullptr || count <= 0) return {};
    return std::span<const MemoryItem>(items, at(count));
}

ItemListTables<MemCueIndexEntry> memcue_tables() {
    return {memcue_index, memcue_used, take_memcue_items, memcue_items_of};
}

}  // namespace

void clear_memcue_index() {
    memcue_index.fill(MemCueIndexEntry{});
    last_load = {};
}

void free_memcue_items() {
    for (MemoryItem*& items : memcue_items) {
        if (items != nullptr) memcheck::mc_free_at(items, __FILE__, __LINE__);
        items = nullptr;
    }
}

void reset_cue_memory_file_globals() {
    free_memcue_items();
    clear_memcue_index();
    memcue_used.fill(0);
    memcue_used_count = 0;
}

void load_memcue_file() {
    free_memcue_items();
    memcue_used_count = 0;
    last_load = load_item_list_file(kMemCueList, memcue_tables(), ItemListRewrite::never);
    // Counts only flags equal to 1 and starts at index 1, so the unused slot 0 never counts; three
    // flagged memories give 3.
    memcue_used_count = static_cast<uint16_t>(std::count(memcue_used.begin() + 1, memcue_used.end(), uint8_t{1}));
    report_values_beyond_a_level(kMemCueList, memcue_tables(), kCueMemories, "CUE MEMORY", "CUE MEMORIES");
}

bool memcue_load_incomplete() { return last_load.incomplete(); }

bool save_memcue_record(int16_t n) {
    // Only 1..kCueMemories is accepted; any other n skips the write, and written_or_reported
    // reports the failure.
    bool saved = n >= 1 && n <= kCueMemories;
    if (saved) {
        ui::free_cue_buffers();
        // The list is whole in its table: the show runs while the disk commits it.
        const runtime::LongWork long_work;
        saved = save_item_list_record(kMemCueList, memcue_tables(), last_load, n, memcue_items[at(n)]);
    }
    return written_or_reported(record_file_path(kMemCueFile), saved);
}

bool compact_memcue_file(bool replace) {
    return compact_item_list_file(kMemCueList, memcue_tables(), last_load, replace);
}

bool memcue_file_image(FileImage& image) { return item_list_file_image(kMemCueList, memcue_tables(), image); }

void convert_memcue_time_items() {
    int32_t converted = 0;
    for (int32_t n = 1; n <= kCueMemories; ++n) converted += convert_time_items(memcue_items[at(n)], memcue_index[at(n)].count);
    // When no item was converted, there is no beep and no rewrite.
    if (converted == 0) return;
    ui::beep(kCueMemoryConversionBeepHz, kConversionBeep_ms);
    compact_memcue_file(true);
}

void init_memcue_file() {
    reset_cue_memory_file_globals();
    create_record_file(kMemCueFile);
}

}  // namespace datafiles
