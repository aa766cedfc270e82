#include "playback/cue_copy.h"

#include <array>
#include <new>

#include "datafiles/cue_files.h"
#include "datafiles/cue_memory_file.h"
#include "memcheck/memcheck.h"
#include "playback/cue_editing.h"
#include "playback/cue_memory_changes.h"
#include "playback/commands.h"
#include "playback/key_groups.h"
#include "playback/playback_jobs.h"
#include "playback/playback_record.h"
#include "playback/playback_state.h"
#include "playback/pointcue_programming.h"
#include "runtime/config_records.h"
#include "runtime/console_flags.h"
#include "runtime/console_state.h"
#include "runtime/show_tables.h"
#include "ui/counters.h"
#include "ui/helpers.h"
#include "ui/message_line.h"

namespace playback {

namespace {

constexpr int32_t kCopyBeep_hz = 800;
constexpr uint32_t kCopyBeep_ms = 100;
constexpr uint8_t kRunStateBits = 0x03;

struct SlotPlace {
    int16_t page = 0, cue = 0, point = 0;
};
SlotPlace place_of(int slot) {
    return {static_cast<int16_t>(cue_slot_page(slot)), static_cast<int16_t>(cue_slot_cue(slot)),
            static_cast<int16_t>(cue_slot_point(slot))};
}

bool valid_slot(int slot) { return slot >= 1 && slot <= kCueSlots; }
bool valid_memcue(int n) { return n >= 1 && n <= datafiles::kCueMemories; }

void error_beep() { ui::beep_interruptible(ui::kErrorTone_hz, ui::kErrorTone_ms); }
void not_enough_memory() {
    ui::show_message("NOT ENOUGH MEMORY");
    error_beep();
}

size_t sequence_entry(int slot, int s) { return static_cast<size_t>((slot - 1) * kSequences + s); }
size_t playback_entry(int slot, int p) { return static_cast<size_t>((slot - 1) * kPlaybacks + p); }

SequenceRecord new_sequence_record() {
    SequenceRecord record{};
    record.loop_count = kInfiniteLoops;
    return record;
}

// Copies a programmed source record over the slot's entry (allocated when
// missing, with initial as its content), keeping the entry's MIDI code.
template <typename Record>
void lay_over(Record*& entry, const Record& source, const Record& initial) {
    if (entry == nullptr) entry = new_cue_record(initial);
    if (entry != nullptr) copy_keeping_midi_code(*entry, source);
}

bool grid_shown() { return (runtime::option_flags & runtime::OPT_CUE_GRID) != 0; }

// The files a cue copy writes with cuemem.dat.
constexpr uint8_t kCopyFiles = datafiles::kCommitCueMemories | datafiles::kCommitSequences | datafiles::kCommitPlaybacks;

// What a cue copy changes in memory before the files take it: the
// destination's point cue and the cue memories it touches, each as it was,
// so that a copy the disk refuses puts them back and the console holds
// what the files hold.
struct CopyChanges {
    bool whole = false;  // the files are written as one commit (else in place, the point cue last)
    datafiles::CueSlotBefore before;  // the destination as it was, which the jobs read until the files take the copy
    int16_t taken = 0;   // the cue memory holding the copied list (0: none)
    int16_t let_go = 0;  // the destination's own, which the copy no longer names (0: none)
    bool let_go_now = false;  // freed in memory with the commit (else once the point cue is saved)
    CueMemoryChanges memories;  // taken and, let go now, let_go
};

// A cue memory of its own for a copied point cue: a copy of the source's
// items in the lowest free cue memory. Where the files go as one commit the
// destination's own (own, let go by the copy) counts as free: a cut leaves
// the old point cue on its old list or the new one on the new list. Written
// in place, the copy's list must never go under the number the old point
// cue names on file, and only a free one is taken. Nothing taken when none
// is free, the source has no items or the list cannot be had (each reported
// but the empty source).
void copy_memcue(int source, int16_t own, CopyChanges& changes) {
    const int32_t count = datafiles::memcue_index[static_cast<size_t>(source)].count;
    const datafiles::MemoryItem* items = datafiles::memcue_items[static_cast<size_t>(source)];
    int n = 1;
    while (n <= datafiles::kCueMemories && datafiles::memcue_used[static_cast<size_t>(n)] != 0 &&
           !(changes.whole && n == own)) {
        ++n;
    }
    if (n > datafiles::kCueMemories) {
        ui::show_message("MAXIMUM 2000 POINTCUEMEMORIES !");
        error_beep();
        return;
    }
    if (count < 1 || items == nullptr) return;
    const size_t bytes = static_cast<size_t>(count) * sizeof(datafiles::MemoryItem);
    auto* list = static_cast<datafiles::MemoryItem*>(runtime::show_table_allocator(bytes, __FILE__, __LINE__));
    if (list == nullptr) {
        not_enough_memory();
        return;
    }
    for (int32_t i = 0; i < count; ++i) list[i] = items[i];
    changes.taken = static_cast<int16_t>(n);
    // The first cue memory of the copy: there is always room.
    [[maybe_unused]] const bool changed = changes.memories.change(changes.taken, {list, count, 1});
}

// The source's point cue over the destination's, with a cue memory of its
// own; the destination's former cue memory is let go.
void copy_pointcue(int source, int destination, CopyChanges& changes) {
    const PointcueRecord* from = programmed_pointcue(source);
    if (from == nullptr) return;
    PointcueRecord*& to = cue_pointcue_table[static_cast<size_t>(destination)];
    int16_t own = 0;
    if (to == nullptr) {
        to = new_cue_record(PointcueRecord{});
        if (to == nullptr) return;
    } else if ((to->flags & CUE_RECORD_IN_CUE) != 0 && valid_memcue(to->point_memory)) {
        own = to->point_memory;
    }
    copy_keeping_midi_code(*to, *from);
    drop_point_memory(*to);
    if (valid_memcue(from->point_memory)) copy_memcue(from->point_memory, own, changes);
    if (changes.taken != 0) {
        to->flags |= CUE_RECORD_IN_CUE;
        to->point_memory = changes.taken;
    }
    if (own == 0 || own == changes.taken) return;
    changes.let_go = own;
    changes.let_go_now = changes.whole;
    if (!changes.let_go_now) return;
    // The second and last cue memory of the copy.
    [[maybe_unused]] const bool changed = changes.memories.change(own, {});
}

// The copy saved: the lists the cue memories held before go; written in
// place, the destination's former cue memory goes now that the point cue no
// longer names it on file.
void release_former_lists(CopyChanges& changes) {
    changes.memories.release_former_lists();
    if (changes.let_go != 0 && !changes.let_go_now) free_memcue(changes.let_go);
}

// The copy refused: the destination's point cue and the cue memories back
// as they were.
void put_back(CopyChanges& changes, int destination) {
    changes.memories.put_back();
    cue_header_table[static_cast<size_t>(destination)].name = changes.before.header.name;
    PointcueRecord*& entry = cue_pointcue_table[static_cast<size_t>(destination)];
    if (!changes.before.had_pointcue) {
        if (entry != nullptr) free_cue_record_block(entry);
        entry = nullptr;
        return;
    }
    if (entry == nullptr) entry = new_cue_record(PointcueRecord{});
    if (entry != nullptr) *entry = changes.before.pointcue;
}

void save_sequences_and_playbacks(int slot) {
    const SlotPlace at = place_of(slot);
    for (int s = 1; s <= kSequences; ++s) {
        free_cue_record_if_empty(cue_sequence_table[sequence_entry(slot, s)]);
        datafiles::save_cue_sequence_record(at.cue, at.point, at.page, static_cast<int16_t>(s));
    }
    for (int p = 1; p <= kPlaybacks; ++p) {
        free_cue_record_if_empty(cue_playback_table[playback_entry(slot, p)]);
        datafiles::save_cue_playback_record(at.cue, at.point, at.page, static_cast<int16_t>(p));
    }
}

void refresh(int slot) {
    const SlotPlace at = place_of(slot);
    refresh_stored_cue(at.cue, at.page, at.point);
}

}  // namespace

void* new_cue_record_block(size_t bytes) {
    void* block = runtime::show_table_allocator(bytes, __FILE__, __LINE__);
    if (block == nullptr) not_enough_memory();
    return block;
}

void free_cue_record_block(void* record) { memcheck::mc_free_at(record, __FILE__, __LINE__); }

int16_t live_cue_slot() {
    if (current_cue_page < 1 || current_cue < 1 || current_cue_point < 1) return 0;
    return static_cast<int16_t>(cue_index(current_cue_page, current_cue, current_cue_point));
}

void free_memcue(int16_t n) {
    if (!valid_memcue(n)) return;
    const auto at = static_cast<size_t>(n);
    if (datafiles::memcue_used[at] == 1) {
        --datafiles::memcue_used_count;
        datafiles::memcue_used[at] = 0;
    }
    datafiles::memcue_index[at].count = 0;
    if (datafiles::memcue_items[at] != nullptr) memcheck::mc_free_at(datafiles::memcue_items[at], __FILE__, __LINE__);
    datafiles::memcue_items[at] = nullptr;
    datafiles::save_memcue_record(n);
    ui::draw_free_cuemem_count(static_cast<int16_t>(datafiles::kCueMemories - datafiles::memcue_used_count));
}

void copy_cue(int16_t source, int16_t destination) {
    ui::beep_interruptible(kCopyBeep_hz, kCopyBeep_ms);
    if (!valid_slot(source) || !valid_slot(destination) || source == destination) return;
    if (cue_header_table[static_cast<size_t>(source)].programmed == 0) return;
    CopyChanges changes;
    changes.whole = datafiles::cue_slot_commits_whole(kCopyFiles);
    datafiles::keep_cue_slot_before(destination, changes.before);
    copy_pointcue(source, destination, changes);
    for (int s = 1; s <= kSequences; ++s) {
        const SequenceRecord* from = cue_sequence_table[sequence_entry(source, s)];
        if (from == nullptr || (from->flags & CUE_RECORD_IN_CUE) == 0) continue;
        lay_over(cue_sequence_table[sequence_entry(destination, s)], *from, new_sequence_record());
    }
    for (int p = 1; p <= kPlaybacks; ++p) {
        const PlaybackRecord* from = cue_playback_table[playback_entry(source, p)];
        if (from == nullptr || (from->flags & CUE_RECORD_IN_CUE) == 0) continue;
        lay_over(cue_playback_table[playback_entry(destination, p)], *from, PlaybackRecord{});
    }
    cue_header_table[static_cast<size_t>(destination)].name = cue_header_table[static_cast<size_t>(source)].name;
    refresh(destination);
    for (int s = 1; s <= kSequences; ++s) free_cue_record_if_empty(cue_sequence_table[sequence_entry(destination, s)]);
    for (int p = 1; p <= kPlaybacks; ++p) free_cue_record_if_empty(cue_playback_table[playback_entry(destination, p)]);
    free_cue_record_if_empty(cue_pointcue_table[static_cast<size_t>(destination)]);
    // The point cue, its name, its sequence and playback records and the cue
    // memories as one commit: a cut leaves the destination old or new whole.
    const SlotPlace at = place_of(destination);
    changes.memories.keep_before(changes.before);
    const datafiles::PointcueStoreWrite write =
        datafiles::save_cue_slot_together(at.cue, at.point, at.page, kCopyFiles, changes.memories.numbers,
                                          datafiles::CommitOperation::cue_copy, &changes.before);
    if (write == datafiles::PointcueStoreWrite::saved) {
        release_former_lists(changes);
    } else {
        put_back(changes, destination);
        // Written in place before a later write was refused: the cue memory back on file too.
        if (write == datafiles::PointcueStoreWrite::refused_partly) changes.memories.write_back();
        refresh(destination);
    }
    if (grid_shown()) draw_cue_grid();
}

LiveRecords live_records_now() { return LiveRecords{sequence_table, playback_table}; }

void store_live_items_in_cue(int16_t slot, const std::array<uint8_t, kSequences + 1>& sequences,
                             const std::array<uint8_t, kPlaybacks + 1>& playbacks, const LiveRecords& live_records) {
    // The records taken by the caller: a cue change or a sequence in the
    // tone may load the live ones anew.
    const auto& live_sequences = live_records.sequences;
    const auto& live_playbacks = live_records.playbacks;
    ui::beep_interruptible(kCopyBeep_hz, kCopyBeep_ms);
    if (!valid_slot(slot)) return;
    for (int s = 1; s <= kSequences; ++s) {
        if (sequences[static_cast<size_t>(s)] != 1) continue;
        const SequenceRecord& live = live_sequences[static_cast<size_t>(s)];
        SequenceRecord*& entry = cue_sequence_table[sequence_entry(slot, s)];
        if ((live.flags & CUE_RECORD_IN_CUE) != 0) {
            lay_over(entry, live, new_sequence_record());
        } else if (entry != nullptr) {
            copy_keeping_midi_code(*entry, live);
        }
    }
    for (int p = 1; p <= kPlaybacks; ++p) {
        if (playbacks[static_cast<size_t>(p)] != 1) continue;
        const PlaybackRecord& live = live_playbacks[static_cast<size_t>(p)];
        PlaybackRecord*& entry = cue_playback_table[playback_entry(slot, p)];
        if ((live.flags & CUE_RECORD_IN_CUE) != 0) {
            lay_over(entry, live, PlaybackRecord{});
        } else if (entry != nullptr) {
            copy_keeping_midi_code(*entry, live);
        }
    }
    refresh(slot);
    save_sequences_and_playbacks(slot);
    if (grid_shown()) draw_cue_grid();
}

void copy_sequence_in_cue(int16_t source, int16_t destination) {
    const int slot = live_cue_slot();
    const bool valid = source >= 1 && source <= kSequences && destination >= 1 && destination <= kSequences && slot != 0;
    // The live cue and sequence as the destination was chosen: a cue change
    // in the tone moves the one and reloads the other.
    const SequenceRecord live = valid ? sequence_table[static_cast<size_t>(source)] : SequenceRecord{};
    ui::beep_interruptible(kCopyBeep_hz, kCopyBeep_ms);
    if (!valid) return;
    SequenceRecord*& entry = cue_sequence_table[sequence_entry(slot, destination)];
    if ((live.flags & CUE_RECORD_IN_CUE) != 0) {
        lay_over(entry, live, new_sequence_record());
    } else if (entry != nullptr) {
        copy_keeping_midi_code(*entry, live);
    }
    refresh(slot);
    free_cue_record_if_empty(entry);
    const SlotPlace at = place_of(slot);
    datafiles::save_cue_sequence_record(at.cue, at.point, at.page, destination);
    load_sequence_from_cue(static_cast<int16_t>(slot), destination, 0);
    const SequenceRecord& now = sequence_table[static_cast<size_t>(destination)];
    if ((now.mode & kRunStateBits) == 1 && (now.flags & CUE_RECORD_IN_CUE) == 0) toggle_sequence_run(destination, 0);
}

void copy_playback_in_cue(int16_t source, int16_t destination) {
    const int slot = live_cue_slot();
    const bool valid = source >= 1 && source <= kPlaybacks && destination >= 1 && destination <= kPlaybacks && slot != 0;
    // The live cue and playback as the destination was chosen (see above).
    const PlaybackRecord live = valid ? playback_table[static_cast<size_t>(source)] : PlaybackRecord{};
    ui::beep_interruptible(kCopyBeep_hz, kCopyBeep_ms);
    if (!valid) return;
    store_playback_in_cue(destination, slot, live);
    load_playback_from_cue(static_cast<int16_t>(slot), destination);
}

}  // namespace playback
