#include "playback/pointcue_programming.h"

#include <algorithm>
#include <array>
#include <new>

#include "datafiles/cue_files.h"
#include "datafiles/cue_memory_file.h"
#include "datafiles/load_report.h"
#include "memcheck/memcheck.h"
#include "memories/memories.h"
#include "memories/memory_store.h"
#include "playback/cue_copy.h"
#include "playback/cue_memory_changes.h"
#include "playback/playback_record.h"
#include "runtime/one_based.h"
#include "runtime/show_tables.h"
#include "ui/counters.h"
#include "ui/helpers.h"
#include "ui/memory_access.h"
#include "ui/message_line.h"

namespace playback {

void reset_pointcue_programming_globals() {}

namespace {


using runtime::at;
using memories::StoreEnd;
bool valid_cue_memory(int n) { return n >= 1 && n <= datafiles::kCueMemories; }
bool in_use(const PointcueRecord& r) { return (r.flags & CUE_RECORD_IN_CUE) != 0; }
bool buffer_empty() { return memories::pack_count <= 0 || memories::pack_buffer == nullptr; }

// A refusal said with the error tone, which any input ends early.
void report(const char* message) {
    ui::show_message("%s", message);
    ui::beep_interruptible(ui::kErrorTone_hz, ui::kErrorTone_ms);
}

// The lowest cue memory not in use; 0 when all 2000 are.
int16_t lowest_free_cue_memory() {
    for (int n = 1; n <= datafiles::kCueMemories; ++n) {
        if (datafiles::memcue_used[at(n)] == 0) return static_cast<int16_t>(n);
    }
    return 0;
}

PointcueRecord* new_record() {
    void* block = runtime::show_table_allocator(sizeof(PointcueRecord), __FILE__, __LINE__);
    return block != nullptr ? new (block) PointcueRecord{} : nullptr;
}

// The slot's learned MIDI code (and bit 1) stays with the slot whatever is stored over it.
void keep_midi_code(PointcueRecord& r, const PointcueRecord& slot_record) {
    r.flags = static_cast<uint8_t>((r.flags & ~CUE_RECORD_MIDI) | (slot_record.flags & CUE_RECORD_MIDI));
    r.midi_code = slot_record.midi_code;
}

// What a store changes in memory before the files take it: the slot's
// record and the cue memories it touches, each as it was. A store the disk
// refuses puts them back, so that the console holds what the files hold.
struct StoreChanges {
    datafiles::CueSlotBefore before;  // the slot as it was, which the jobs read until the files take the store
    CueMemoryChanges memories;
    bool whole_cue = false;  // the slot's name, sequence and playback records go with it

    // Refused: everything back as it was.
    void put_back() {
        memories.put_back();
        PointcueRecord*& entry = cue_pointcue_table[at(before.slot)];
        if (!before.had_pointcue) {
            if (entry != nullptr) memcheck::mc_free_at(entry, __FILE__, __LINE__);
            entry = nullptr;
            return;
        }
        if (entry == nullptr) entry = new_record();
        if (entry != nullptr) *entry = before.pointcue;
    }
};

// A store that would change a third cue memory (CueMemoryChanges): refused
// whole, with this said, rather than saved without it.
void report_too_many_cue_memories() { report("TOO MANY CUEMEMORIES IN ONE STORE"); }

// Cue memory n := the pack buffer, in memory; false (the cue memory as it
// was, said on the message line) when the list cannot be had.
bool take_work_buffer(int16_t n, StoreChanges& changes) {
    datafiles::MemoryItem* list = nullptr;
    const auto count = static_cast<size_t>(std::max(memories::pack_count, 0));
    if (!buffer_empty()) {
        list = static_cast<datafiles::MemoryItem*>(
            runtime::show_table_allocator(count * sizeof(datafiles::MemoryItem), __FILE__, __LINE__));
        if (list == nullptr) {
            report("NOT ENOUGH MEMORY");
            return false;
        }
        std::copy_n(memories::pack_buffer, count, list);
    }
    if (changes.memories.change(n, {list, list != nullptr ? static_cast<int32_t>(count) : 0,
                                      static_cast<uint8_t>(list != nullptr ? 1 : 0)})) {
        return true;
    }
    if (list != nullptr) memcheck::mc_free_at(list, __FILE__, __LINE__);
    report_too_many_cue_memories();
    return false;
}

// First of a store with bit 0 set: the point memory settled against the
// pack buffer. False when the store is abandoned (no free cue memory). end
// tells what was said: a refusal, or stored with "CUEMEMORY EMPTY !".
bool settle_point_memory(PointcueRecord& r, StoreChanges& changes, StoreEnd& end) {
    if (r.point_memory == kNewPointMemory) {
        const int16_t n = lowest_free_cue_memory();
        if (n == 0) {
            report("MAXIMUM 2000 POINTCUEMEMORIES !");
            end = memories::kRefused;
            return false;
        }
        if (buffer_empty()) {
            report("CUEMEMORY EMPTY !");
            end.said = true;
            drop_point_memory(r);
        } else if (take_work_buffer(n, changes)) {
            r.point_memory = n;
        } else {
            end = memories::kRefused;
            drop_point_memory(r);
        }
        return true;
    }
    if (!valid_cue_memory(r.point_memory)) {
        if (buffer_empty() && r.linked_cue == 0) r.flags = static_cast<uint8_t>(r.flags & ~CUE_RECORD_IN_CUE);
        return true;
    }
    const bool emptied = buffer_empty();
    if (!take_work_buffer(r.point_memory, changes)) {
        end = memories::kRefused;
    } else if (emptied) {
        drop_point_memory(r);
    }
    return true;
}

// Writes the slot with the cue memories the store changed, as one commit;
// refused, the changes go back (and, where the files were written in place
// one after the other, the cue memories are written back as they were).
bool save_store(StoreChanges& changes) {
    const auto cue = static_cast<int16_t>(cue_slot_cue(changes.before.slot));
    const auto point = static_cast<int16_t>(cue_slot_point(changes.before.slot));
    const auto page = static_cast<int16_t>(cue_slot_page(changes.before.slot));
    // The count of programmed cues goes by the header as it was before this
    // store, and the save marks the header programmed: count first.
    refresh_stored_cue(cue, page, point);
    const uint8_t files = changes.whole_cue ? datafiles::kCommitCueMemories | datafiles::kCommitSequences |
                                                  datafiles::kCommitPlaybacks
                                            : datafiles::kCommitCueMemories;
    const datafiles::CommitOperation operation =
        changes.whole_cue ? datafiles::CommitOperation::cue_clear : datafiles::CommitOperation::pointcue_store;
    changes.memories.keep_before(changes.before);
    const datafiles::PointcueStoreWrite write =
        datafiles::save_cue_slot_together(cue, point, page, files, changes.memories.numbers, operation, &changes.before);
    if (write == datafiles::PointcueStoreWrite::saved) {
        changes.memories.release_former_lists();
        return true;
    }
    changes.put_back();
    if (write == datafiles::PointcueStoreWrite::refused_partly) changes.memories.write_back();
    refresh_stored_cue(cue, page, point);
    return false;
}

}  // namespace

void drop_point_memory(PointcueRecord& r) {
    r.point_memory = kNoPointMemory;
    if (r.linked_cue == 0) r.flags = static_cast<uint8_t>(r.flags & ~CUE_RECORD_IN_CUE);
}

void store_work_buffer_in_cue_memory(int16_t cue_memory) {
    if (!valid_cue_memory(cue_memory)) return;
    StoreChanges changes;
    if (!take_work_buffer(cue_memory, changes)) return;
    bool saved = false;
    {
        // The jobs read the cue memory as it was until the file takes it.
        datafiles::CueSlotBefore before;
        changes.memories.keep_before(before);
        const datafiles::JobsReadCueSlotAsGiven kept(0, &before);
        saved = datafiles::save_memcue_record(cue_memory);  // also empties the trace cache
    }
    if (saved) {
        changes.memories.release_former_lists();
        return;
    }
    changes.memories.put_back();
}

StoreEnd store_pointcue_in_cue(int16_t slot, PointcueRecord& record) {
    if (!valid_cue_slot(slot)) return memories::kDeclined;
    PointcueRecord*& entry = cue_pointcue_table[at(slot)];
    StoreChanges changes;
    datafiles::keep_cue_slot_before(slot, changes.before);
    // The cue memory the slot holds now: freed with this store when the
    // stored record no longer names it.
    const int16_t previous = entry != nullptr && in_use(*entry) && valid_cue_memory(entry->point_memory)
                                 ? entry->point_memory
                                 : int16_t{0};
    StoreEnd end = memories::kStored;
    bool written = false;
    if (in_use(record)) {
        if (entry == nullptr) entry = new_record();
        if (entry == nullptr) {
            report("NOT ENOUGH MEMORY");
            end = memories::kRefused;
        } else if (settle_point_memory(record, changes, end)) {
            keep_midi_code(record, *entry);
            *entry = record;
            written = true;
        }
    } else if (entry != nullptr) {
        keep_midi_code(record, *entry);
        *entry = record;
        written = true;
    }
    if (written && previous != 0 && !(in_use(*entry) && entry->point_memory == previous) &&
        !changes.memories.change(previous, {})) {
        changes.put_back();
        report_too_many_cue_memories();
        return memories::kRefused;
    }
    if (entry != nullptr && (entry->flags & (CUE_RECORD_IN_CUE | CUE_RECORD_MIDI)) == 0) {
        memcheck::mc_free_at(entry, __FILE__, __LINE__);
        entry = nullptr;
    }
    const datafiles::NotOnDiskMark mark = datafiles::not_on_disk_mark();
    if (!save_store(changes)) return memories::kRefused;
    // Stored, but a file of it may not be on the disk: the line keeps saying so.
    if (!datafiles::said_not_on_disk_since(mark).empty()) end.said = true;
    return end;
}

bool save_pointcue_freeing(const datafiles::CueSlotBefore& before, int16_t released, bool whole_cue) {
    if (!valid_cue_slot(before.slot)) return false;
    StoreChanges changes;
    changes.before = before;
    changes.whole_cue = whole_cue;
    if (valid_cue_memory(released) && !changes.memories.change(released, {})) return false;  // one: always room
    return save_store(changes);
}

StoreEnd store_pointcue_with_defaults(int16_t cue, int16_t point, int16_t page) {
    ui::beep(800, 100);
    const int slot = cue_slot_of(page, cue, point);
    if (!valid_cue_slot(slot) || cue < 1 || cue > kCuesPerPage || point < 1 || point > kPointsPerCue) {
        return memories::kDeclined;
    }
    PointcueRecord& r = pointcue_edit_record;
    const PointcueRecord* stored = programmed_pointcue(slot);
    if (stored == nullptr) {
        r = PointcueRecord{};
        r.point_memory = kNewPointMemory;
    } else {
        r = *stored;
        if (!valid_cue_memory(r.point_memory)) r.point_memory = kNewPointMemory;
    }
    r.flags |= CUE_RECORD_IN_CUE;
    // The live cue keeps the times it holds: the default times are those of
    // the last cue memory unpacked, which for the optimiser is an earlier cue
    // it traced.
    if (stored == nullptr || slot != current_cue_slot()) {
        const std::array<uint16_t, ui::kTimeKinds + 1>& times = ui::default_times;
        r.delay_in = times[1];
        r.fade_in = times[2];
        r.delay_out = times[3];
        r.fade_out = times[4];
        r.hold = times[5];
    }
    return store_pointcue_in_cue(static_cast<int16_t>(slot), r);
}

}  // namespace playback
