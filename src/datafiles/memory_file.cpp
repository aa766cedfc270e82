/*
 * Keeps the memory list in its file by handing the shared item-list routines the memory tables:
 * the index, the used flags, and two callbacks that store a memory's items in show-table memory
 * and read them back. last_load holds what the last load found, so saves know whether the file was
 * cut short or damaged. Saves can be held: hold_memory_saves, then held_memory_image before the
 * commit, held_memory_committed after it, and release_memory_saves, which writes the memory still
 * waiting. A refused commit puts back the index as it stood when the image was taken.
 */
#include "datafiles/memory_file.h"

#include <algorithm>
#include <array>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "datafiles/load_report.h"
#include "datafiles/record_files.h"
#include "datafiles/whole_files.h"
#include "memcheck/memcheck.h"
#include "memories/memory_index.h"
#include "runtime/show_tables.h"
#include "runtime/one_based.h"
#include "runtime/long_work.h"
#include "ui/helpers.h"

namespace datafiles {

namespace {

using memories::kMemories;
using memories::memory_index;
using memories::memory_items;
using memories::memory_used;

// Saves, renames and compaction check it; clear_memory_index and the reset empty it.
ItemListLoad last_load;

// The hold of the memory saves (hold_memory_saves).
struct HeldMemorySave {
    bool held = false;
    int16_t memory = 0;     // the memory that waits for its commit, 0 none
    bool refused = false;   // the commit that took it was refused
    // Taken by held_memory_image; put back into memory_index when the commit is refused.
    std::unique_ptr<std::array<MemoryIndexEntry, kMemories + 1>> index_before;
};
HeldMemorySave held_save;

constexpr int32_t kMemoryConversionBeepHz = 400;
constexpr uint32_t kConversionBeep_ms = 1000;

using runtime::at;

// Copies the items into a new show-table block; on a failed allocation the memory keeps its old
// list and false goes back. Bumping memory_list_version tells readers the lists changed.
bool take_memory_items(int32_t m, std::span<const MemoryItem> items) {
    auto* list = static_cast<MemoryItem*>(
        runtime::show_table_allocator(items.size() * sizeof(MemoryItem), __FILE__, __LINE__));
    if (list == nullptr) return false;
    std::copy(items.begin(), items.end(), list);
    memory_items[at(m)] = list;
    ++memories::memory_list_version;
    return true;
}

std::span<const MemoryItem> memory_items_of(int32_t m, std::vector<MemoryItem>&) {
    const MemoryItem* items = memory_items[at(m)];
    const int32_t count = memory_index[at(m)].count;
    // No list or a count of zero or less gives an empty view.
    if (items == nullptr || count <= 0) return {};
    return std::span<const MemoryItem>(items, at(count));
}

ItemListTables<MemoryIndexEntry> memory_tables() {
    return {memory_index, memory_used, take_memory_items, memory_items_of};
}

}  // namespace

void reset_memory_file_globals() {
    free_memory_items();
    last_load = {};
    held_save = {};
}

void clear_memory_index() {
    memory_index.fill(MemoryIndexEntry{});
    last_load = {};
}

void free_memory_items() {
    for (MemoryItem*& items : memory_items) {
        // Each pointer is set to null, so a second call frees nothing twice.
        if (items != nullptr) memcheck::mc_free_at(items, __FILE__, __LINE__);
        items = nullptr;
    }
}

bool memory_load_incomplete() { return last_load.incomplete(); }

void load_memory_file() {
    free_memory_items();
    last_load = load_item_list_file(kMemoryList, memory_tables(), ItemListRewrite::never);
    // Slot 0 is skipped because memories are numbered from 1 (the tables hold kMemories + 1
    // entries).
    memories::memory_used_count =
        static_cast<uint16_t>(std::count(memory_used.begin() + 1, memory_used.end(), uint8_t{1}));
    report_values_beyond_a_level(kMemoryList, memory_tables(), kMemories, "MEMORY", "MEMORIES");
}

bool save_memory_record(int16_t m) {
    // A whole mem.dat can be written: the memory waits for the commit.
    if (held_save.held && m >= 1 && m <= kMemories && !last_load.incomplete() &&
        (!last_load.damaged() || !last_load.kept_copy.empty() || copy_kept_before_write(record_file_path(kMemoryFile)))) {
        held_save.memory = m;
        return true;
    }
    // A memory outside 1..kMemories is not saved and is reported as such.
    const bool saved = m >= 1 && m <= kMemories &&
                       save_item_list_record(kMemoryList, memory_tables(), last_load, m, memory_items[at(m)]);
    return written_or_reported(record_file_path(kMemoryFile), saved);
}

bool save_memory_name(int16_t m) {
    if (m < 1 || m > kMemories) return false;
    EntryName& name = memory_index[at(m)].name;
    // The last byte is forced to '\0', so a full-length name is still written terminated.
    name[kEntryNameBytes - 1] = '\0';
    std::array<uint8_t, kEntryNameBytes> bytes{};
    std::copy(name.begin(), name.end(), bytes.begin());
    const std::string path = record_file_path(kMemoryFile);
    // The name is whole in the table: the show runs while the disk commits it.
    const runtime::LongWork long_work;
    // A file its load left damaged takes the name with the whole file.
    const bool written = whole_store_wanted(path) ? rewrite_item_list_file(kMemoryList, memory_tables(), last_load)
                                                  : write_index_field(kMemoryFile, m, 0, bytes);
    return written_or_reported(path, written);
}

bool compact_memory_file(bool replace) {
    return compact_item_list_file(kMemoryList, memory_tables(), last_load, replace);
}

bool memory_file_image(FileImage& image) { return item_list_file_image(kMemoryList, memory_tables(), image); }

void hold_memory_saves() {
    held_save = {};
    held_save.held = true;
}

bool memory_save_waits() { return held_save.held && held_save.memory != 0; }

bool held_memory_image(FileImage& image) {
    // The snapshot comes before the image, so a refused commit restores the index the image was
    // made from.
    held_save.index_before = std::make_unique<std::array<MemoryIndexEntry, kMemories + 1>>(memory_index);
    return memory_file_image(image);
}

void held_memory_committed(bool committed) {
    if (!committed && held_save.index_before != nullptr) memory_index = *held_save.index_before;
    held_save.index_before.reset();
    held_save.refused = !committed;
    held_save.memory = 0;
}

bool release_memory_saves() {
    const int16_t waiting = held_save.memory;
    const bool refused = held_save.refused;
    // Clearing the hold first makes save_memory_record write the file instead of holding the
    // memory again.
    held_save = {};
    if (waiting != 0) {
        // The memory is whole in the tables since its store: the show runs
        // while the disk commits it.
        const runtime::LongWork long_work;
        return save_memory_record(waiting);
    }
    return !refused;
}

void convert_memory_time_items() {
    int32_t converted = 0;
    for (int32_t m = 1; m <= kMemories; ++m) converted += convert_time_items(memory_items[at(m)], memory_index[at(m)].count);
    if (converted == 0) return;
    ++memories::memory_list_version;
    // One beep for the whole conversion, however many items changed; compacting with replace then
    // rewrites the file with the converted items.
    ui::beep(kMemoryConversionBeepHz, kConversionBeep_ms);
    compact_memory_file(true);
}

void init_memory_file() {
    clear_memory_index();
    create_record_file(kMemoryFile);
}

}  // namespace datafiles
