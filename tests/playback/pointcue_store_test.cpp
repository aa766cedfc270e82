// Storing point cues on the demo rig: a new point memory takes the lowest
// free cue memory, every refusal leaves records and cue memories as they
// were, an emptied point cue frees its cue memory, learned MIDI codes and
// links stay with their slot, and the quick store takes the programmer's
// default times.
#include "playback/pointcue_programming.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <new>
#include <string>
#include <vector>

#include "../memories/cue_memory_items.h"
#include "../programmer/programmer_test_rig.h"
#include "datafiles/cue_files.h"
#include "datafiles/cue_memory_file.h"
#include "memcheck/memcheck.h"
#include "memories/cue_memories.h"
#include "memories/memories.h"
#include "platform/speaker.h"
#include "playback/cue_tables.h"
#include "runtime/show_tables.h"
#include "ui/memory_access.h"
#include "ui/message_line.h"

namespace {

using datafiles::MemoryItem;
using playback::CUE_RECORD_IN_CUE;
using playback::CUE_RECORD_MIDI;
using playback::PointcueRecord;
using cue_memory_test::Items;
using cue_memory_test::cue_memory_items;
using cue_memory_test::use_cue_memory;

// The quick-store tests pass 12, 4, 2 to store_pointcue_with_defaults and then read the record at
// this slot, so both calls must land on the same table index.
constexpr int kSlot = playback::cue_slot_of(2, 12, 4);  // 814

// Returns a reference into the pointcue table, so a test can read a slot's record, plant one, or
// set the slot back to null without going through the store.
PointcueRecord*& slot_record(int slot) { return playback::cue_pointcue_table[static_cast<size_t>(slot)]; }

class PointcueStore : public programmer_test::DemoRig {
protected:
    // Marks every programmer value, generator, figure and time slot as not set, each array across
    // its full +1 length, so the pack sees only what a test sets itself; pack_two_values then
    // yields exactly two items.
    void SetUp() override {
        DemoRig::SetUp();
        std::fill_n(runtime::programmer_values, runtime::kShowRecords + 1, runtime::kValueNotSet);
        std::fill_n(runtime::programmer_generators, runtime::kShowGeneratorBytes + 1, uint8_t{255});
        std::fill_n(runtime::programmer_figures, runtime::kShowFigureBytes + 1, uint8_t{255});
        std::fill_n(runtime::programmer_time_set, runtime::kShowTimeSlots + 1, uint8_t{0});
    }

    // Builds a zeroed record in memory from the same show-table allocator the store uses and puts
    // it in the slot, so the store can keep, replace or free it as one of its own.
    static PointcueRecord* put_record(int slot, uint8_t flags, int16_t point_memory) {
        void* block = runtime::show_table_allocator(sizeof(PointcueRecord), __FILE__, __LINE__);
        PointcueRecord* record = new (block) PointcueRecord{};
        record->flags = flags;
        record->point_memory = point_memory;
        slot_record(slot) = record;
        return record;
    }
    // Sets the MIDI flag and a fixed three-word code, which the tests compare word for word after
    // a store to prove the code survived.
    static void learn_midi(PointcueRecord& record) {
        record.flags |= CUE_RECORD_MIDI;
        record.midi_code.words = {0x90, 61, 127};
    }
    // The programmer with two values packed into the pack buffer.
    static void pack_two_values() {
        // These two settings become the items {0, 5, 100} and {0, 9, 200} that the tests expect in
        // whichever cue memory the store fills.
        runtime::programmer_values[5] = 100;
        runtime::programmer_values[9] = 200;
        ASSERT_TRUE(memories::pack_cue_work_buffer());
        ASSERT_EQ(memories::pack_count, 2);
    }
    // kNewPointMemory asks the store to choose a cue memory itself; fade_in 25 lets a test check
    // that the caller's times reach the stored record.
    static PointcueRecord new_content() {
        PointcueRecord record;
        record.flags = CUE_RECORD_IN_CUE;
        record.point_memory = playback::kNewPointMemory;
        record.fade_in = 25;
        return record;
    }
};

TEST_F(PointcueStore, NewContentTakesTheLowestFreeCueMemory) {
    // Cue memories 1, 2 and 4 are taken with one item each, so the lowest free one is 3 and the
    // used count rises from 3 to 4.
    for (int n : {1, 2, 4}) use_cue_memory(n, {{0, 1, 1}});
    pack_two_values();
    PointcueRecord record = new_content();
    playback::store_pointcue_in_cue(kSlot, record);

    ASSERT_NE(slot_record(kSlot), nullptr);
    EXPECT_EQ(slot_record(kSlot)->point_memory, 3);
    EXPECT_EQ(slot_record(kSlot)->fade_in, 25);
    EXPECT_EQ(record.point_memory, 3) << "the caller sees the number given";
    EXPECT_EQ(cue_memory_items(3), (Items{{0, 5, 100}, {0, 9, 200}}));
    EXPECT_EQ(datafiles::memcue_used[3], 1);
    EXPECT_EQ(datafiles::memcue_used_count, 4);
    EXPECT_EQ(playback::cue_header_table[kSlot].programmed, 1);

    // Both files hold it: a fresh load finds the record and its items.
    datafiles::load_memcue_file();
    datafiles::load_pointcue_file();
    ASSERT_NE(slot_record(kSlot), nullptr);
    EXPECT_EQ(slot_record(kSlot)->point_memory, 3);
    EXPECT_EQ(cue_memory_items(3), (Items{{0, 5, 100}, {0, 9, 200}}));
}

// The free-cue counter: each newly programmed slot counts once, also when
// other cues are programmed already (the save marks the header itself).
TEST_F(PointcueStore, EachNewlyProgrammedSlotCountsOnce) {
    // Taken as a baseline, since the demo rig may already have programmed cues; only the
    // difference is checked.
    const uint16_t cues_before = playback::cue_used_count;
    for (const int slot : {kSlot, kSlot + 1}) {
        pack_two_values();
        PointcueRecord record = new_content();
        playback::store_pointcue_in_cue(static_cast<int16_t>(slot), record);
    }
    EXPECT_EQ(playback::cue_used_count, cues_before + 2);
    // A copy of the stored record already names its cue memory, so this store rewrites an already
    // programmed slot instead of adding one.
    PointcueRecord again = *slot_record(kSlot);
    playback::store_pointcue_in_cue(kSlot, again);
    EXPECT_EQ(playback::cue_used_count, cues_before + 2) << "storing a programmed slot again counts nothing";
}

TEST_F(PointcueStore, WithEveryCueMemoryUsedNothingChanges) {
    // Every cue memory is marked used and the count set to the 2000 limit, so the store has no
    // free memory to give new content.
    datafiles::memcue_used.fill(1);
    datafiles::memcue_used_count = 2000;
    PointcueRecord* old = put_record(kSlot, CUE_RECORD_IN_CUE, 0);
    old->linked_cue = 40;
    old->hold = 70;
    pack_two_values();
    PointcueRecord record = new_content();
    playback::store_pointcue_in_cue(kSlot, record);
    EXPECT_EQ(ui::current_message(), "MAXIMUM 2000 POINTCUEMEMORIES !");
    // The refusal leaves the slot holding the very same record, with its point memory, link and
    // hold untouched.
    ASSERT_EQ(slot_record(kSlot), old);
    EXPECT_EQ(old->point_memory, 0);
    EXPECT_EQ(old->linked_cue, 40);
    EXPECT_EQ(old->hold, 70);
    EXPECT_EQ(datafiles::memcue_used_count, 2000);
    // The rig records each tone played; a 400 Hz tone is expected to go with the refusal.
    const auto tones = rig_.tones();
    EXPECT_TRUE(std::any_of(tones.begin(), tones.end(), [](const platform::Tone& t) { return t.freq_hz == 400; }));
    // The tables are put back to empty, so the full state does not carry into what runs next.
    datafiles::memcue_used.fill(0);
    datafiles::memcue_used_count = 0;
}

// A disk that refuses the cue memory's list: the store is said, and the
// cue memory stays as memcues.dat holds it, for a rewrite and a new one.
TEST_F(PointcueStore, ACueMemoryTheDiskRefusesStaysAsTheFileHoldsIt) {
    pack_two_values();
    PointcueRecord first = new_content();
    playback::store_pointcue_in_cue(kSlot, first);
    ASSERT_EQ(first.point_memory, 1);
    const Items stored = cue_memory_items(1);
    ASSERT_EQ(stored, (Items{{0, 5, 100}, {0, 9, 200}}));
    const uint16_t used = datafiles::memcue_used_count;

    // Room on drive C is set to zero, so any file write fails.
    rig_.machine().dos.drive_c_room_bytes = 0;
    runtime::programmer_values[5] = 50;
    runtime::programmer_values[7] = 60;
    ASSERT_TRUE(memories::pack_cue_work_buffer());
    // The copy names cue memory 1, so the store tries to rewrite it with the new pack (values 5, 7
    // and 9); the failed write must leave the old two items in place.
    PointcueRecord again = *slot_record(kSlot);
    EXPECT_FALSE(playback::store_pointcue_in_cue(kSlot, again));
    // The commit's first new copy, memcues.dat's, finds no room: named.
    EXPECT_EQ(ui::current_message(), "ERROR SAVING MEMCUES.DAT");
    EXPECT_EQ(cue_memory_items(1), stored);
    // A new-content store to the next slot on the same full disk must not claim cue memory 2 or
    // change the used count either.
    PointcueRecord other = new_content();
    playback::store_pointcue_in_cue(kSlot + 1, other);
    EXPECT_EQ(datafiles::memcue_used[2], 0);
    EXPECT_EQ(datafiles::memcue_used_count, used);

    // The room is set back before reloading, so the load reads memcues.dat as the failed stores
    // left it and shows nothing was half written.
    rig_.machine().dos.drive_c_room_bytes = -1;
    datafiles::load_memcue_file();
    EXPECT_EQ(cue_memory_items(1), stored);
    EXPECT_EQ(datafiles::memcue_used[2], 0);
    EXPECT_EQ(datafiles::memcue_used_count, used);
}

// cuemem.dat held by a link: the store's commit is refused before anything
// is written, and the refusal names cuemem.dat and why, not the commit's
// first file.
TEST_F(PointcueStore, ALinkAtCueMemDatIsNamedWhenTheStoreIsRefused) {
    namespace fs = std::filesystem;
    // cuemem.dat is moved outside the data folder and replaced by a link to it; the checks after
    // the refused store show the link is still a link and the outside file's bytes are unchanged.
    const fs::path cuemem = dir_.folder() / "data" / "cuemem.dat";
    const fs::path outside = dir_.drive_c() / "outside.dat";
    fs::copy_file(cuemem, outside);
    const std::vector<uint8_t> outside_bytes = rig::read_host_file(outside);
    fs::remove(cuemem);
    fs::create_symlink(outside, cuemem);
    pack_two_values();
    PointcueRecord record = new_content();
    EXPECT_FALSE(playback::store_pointcue_in_cue(kSlot, record));
    EXPECT_EQ(ui::current_message(), "ERROR SAVING CUEMEM.DAT");
    EXPECT_TRUE(fs::is_symlink(cuemem));
    EXPECT_EQ(rig::read_host_file(outside), outside_bytes);
}

TEST_F(PointcueStore, NewContentWithAnEmptyBufferIsNotStored) {
    // With the work buffer freed, new content has nothing to store: no record is made and no cue
    // memory is counted.
    memories::free_cue_work_buffer();
    PointcueRecord record = new_content();
    playback::store_pointcue_in_cue(kSlot, record);
    EXPECT_EQ(ui::current_message(), "CUEMEMORY EMPTY !");
    EXPECT_EQ(slot_record(kSlot), nullptr);
    EXPECT_EQ(datafiles::memcue_used_count, 0);
}

// An empty buffer frees the point cue's cue memory; the record goes unless
// it keeps a learned MIDI code or a link.
TEST_F(PointcueStore, AnEmptiedPointCueFreesItsCueMemory) {
    // flags_after is checked only when the record stays: the MIDI case keeps only the MIDI flag,
    // while the link case keeps CUE_RECORD_IN_CUE.
    struct Case {
        const char* what;
        bool midi;
        int16_t linked_cue;
        bool record_stays;
        uint8_t flags_after;
    };
    const Case cases[] = {
        {"nothing else: the record goes", false, 0, false, 0},
        {"a learned MIDI code keeps the record", true, 0, true, CUE_RECORD_MIDI},
        {"a link keeps the record in use", false, 33, true, CUE_RECORD_IN_CUE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from cue memory 7 holding two items and owned by the slot's record.
        use_cue_memory(7, {{0, 1, 50}, {0, 2, 60}});
        PointcueRecord* old = put_record(kSlot, CUE_RECORD_IN_CUE, 7);
        if (c.midi) learn_midi(*old);
        old->linked_cue = c.linked_cue;
        // The count is read after use_cue_memory, so the expected drop of one is measured per
        // case.
        const uint16_t used = datafiles::memcue_used_count;
        memories::free_cue_work_buffer();
        PointcueRecord record = *old;
        playback::store_pointcue_in_cue(kSlot, record);

        EXPECT_EQ(datafiles::memcue_used[7], 0);
        EXPECT_EQ(datafiles::memcue_items[7], nullptr);
        EXPECT_EQ(datafiles::memcue_used_count, used - 1);
        ASSERT_EQ(slot_record(kSlot) != nullptr, c.record_stays);
        if (c.record_stays) {
            EXPECT_EQ(slot_record(kSlot)->flags, c.flags_after);
            EXPECT_EQ(slot_record(kSlot)->point_memory, playback::kNoPointMemory) << "it names no freed memory";
            EXPECT_EQ(slot_record(kSlot)->linked_cue, c.linked_cue);
        }
        // A kept record is freed through memcheck and the slot nulled, so the next case's
        // put_record starts from an empty slot.
        if (slot_record(kSlot) != nullptr) memcheck::mc_free_at(slot_record(kSlot), __FILE__, __LINE__);
        slot_record(kSlot) = nullptr;
    }
}

// A clear (bit 0 clear) keeps the slot's MIDI code and frees the cue memory
// the slot held.
TEST_F(PointcueStore, ClearingKeepsTheLearnedCodeAndFreesTheCueMemory) {
    for (const bool midi : {true, false}) {
        SCOPED_TRACE(midi ? "with a MIDI code" : "without");
        use_cue_memory(12, {{0, 3, 9}});
        PointcueRecord* old = put_record(kSlot, CUE_RECORD_IN_CUE, 12);
        if (midi) learn_midi(*old);
        PointcueRecord cleared;  // all zero: no MIDI code of its own
        cleared.point_memory = playback::kNoPointMemory;
        // Flags of 0 mean bit 0 is clear, which the store treats as a clear of the slot.
        playback::store_pointcue_in_cue(kSlot, cleared);
        EXPECT_EQ(datafiles::memcue_used[12], 0);
        if (midi) {
            ASSERT_NE(slot_record(kSlot), nullptr);
            EXPECT_EQ(slot_record(kSlot)->flags, CUE_RECORD_MIDI);
            EXPECT_EQ(slot_record(kSlot)->midi_code.words, (std::array<uint16_t, 3>{0x90, 61, 127}));
            memcheck::mc_free_at(slot_record(kSlot), __FILE__, __LINE__);
            slot_record(kSlot) = nullptr;
        } else {
            EXPECT_EQ(slot_record(kSlot), nullptr);
        }
    }
}

// Row 1 cleared in the dialog (point memory -1, a link kept): the old cue
// memory is not left in use without an owner.
TEST_F(PointcueStore, ARecordThatNoLongerNamesItsCueMemoryFreesIt) {
    // Cue memory 5 is the only one in use, so freeing it brings the used count from 1 to 0.
    use_cue_memory(5, {{0, 3, 9}});
    PointcueRecord* old = put_record(kSlot, CUE_RECORD_IN_CUE, 5);
    old->linked_cue = 20;
    pack_two_values();  // what the dialog loaded: it is not written anywhere
    PointcueRecord record = *old;
    record.point_memory = playback::kNoPointMemory;
    playback::store_pointcue_in_cue(kSlot, record);
    ASSERT_NE(slot_record(kSlot), nullptr);
    EXPECT_EQ(slot_record(kSlot)->flags, CUE_RECORD_IN_CUE);
    EXPECT_EQ(slot_record(kSlot)->linked_cue, 20);
    EXPECT_EQ(datafiles::memcue_used[5], 0);
    EXPECT_EQ(datafiles::memcue_used_count, 0);
}

TEST_F(PointcueStore, TheFirstStoreOntoAMidiOnlySlotKeepsItsCode) {
    // A record with flags 0 and only a learned code: the store must add CUE_RECORD_IN_CUE, keep
    // the MIDI flag and code, and take cue memory 1, since none is in use.
    PointcueRecord* midi_only = put_record(kSlot, 0, 0);
    learn_midi(*midi_only);
    pack_two_values();
    PointcueRecord record = new_content();  // begun from zeros, as the dialog does
    playback::store_pointcue_in_cue(kSlot, record);
    ASSERT_NE(slot_record(kSlot), nullptr);
    EXPECT_EQ(slot_record(kSlot)->flags, CUE_RECORD_IN_CUE | CUE_RECORD_MIDI);
    EXPECT_EQ(slot_record(kSlot)->midi_code.words, (std::array<uint16_t, 3>{0x90, 61, 127}));
    EXPECT_EQ(slot_record(kSlot)->point_memory, 1);
}

TEST_F(PointcueStore, NoRoomForTheItemsLeavesTheCueMemoryFree) {
    pack_two_values();
    PointcueRecord record = new_content();
    // The real allocator is saved here and put back right after the store, whatever the store did.
    const auto allocator = runtime::show_table_allocator;
    // The record itself can be had; the item list cannot.
    static int calls = 0;
    // A captureless lambda is needed to convert to the allocator's function pointer, so the call
    // counter is static and is reset here for each run of the test.
    calls = 0;
    // The first allocation succeeds through memcheck and every later one returns null.
    runtime::show_table_allocator = [](size_t bytes, const char* file, unsigned line) -> void* {
        return ++calls == 1 ? memcheck::mc_malloc_at(bytes, file, line) : nullptr;
    };
    playback::store_pointcue_in_cue(kSlot, record);
    runtime::show_table_allocator = allocator;
    EXPECT_EQ(ui::current_message(), "NOT ENOUGH MEMORY");
    // Cue memory 1 is left unclaimed and the count stays 0, so the failed item list is not counted
    // as a stored memory.
    EXPECT_EQ(datafiles::memcue_used[1], 0);
    EXPECT_EQ(datafiles::memcue_used_count, 0);
    EXPECT_EQ(slot_record(kSlot), nullptr) << "no record names a cue memory that holds nothing";
}

TEST_F(PointcueStore, QuickStoreOnAnEmptySlotTakesTheDefaultTimes) {
    // Index 0 is not checked here; indexes 1 to 5 land in delay_in 5, fade_in 20, delay_out 32000,
    // fade_out 40 and hold 32000, as the checks below show.
    ui::default_times = {0, 5, 20, 32000, 40, 32000};
    pack_two_values();
    // On an empty slot the quick store takes cue memory 1 and leaves fade mode, link mode and
    // linked cue at 0.
    playback::store_pointcue_with_defaults(12, 4, 2);
    const PointcueRecord* r = slot_record(kSlot);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->flags, CUE_RECORD_IN_CUE);
    EXPECT_EQ(r->point_memory, 1);
    EXPECT_EQ(r->fade_mode, 0);
    EXPECT_EQ(r->link_mode, 0);
    EXPECT_EQ(r->linked_cue, 0);
    EXPECT_EQ(r->delay_in, 5);
    EXPECT_EQ(r->fade_in, 20);
    EXPECT_EQ(r->delay_out, 32000);
    EXPECT_EQ(r->fade_out, 40);
    EXPECT_EQ(r->hold, 32000);
    EXPECT_EQ(cue_memory_items(1), (Items{{0, 5, 100}, {0, 9, 200}}));
}

TEST_F(PointcueStore, QuickStoreRewritesTheSlotsCueMemoryAndKeepsItsSettings) {
    // Cue memory 17 starts with three items and is the only one in use, so a rewrite in place
    // leaves the count at 1 and the items become the new pair.
    use_cue_memory(17, {{0, 1, 1}, {0, 2, 2}, {0, 3, 3}});
    PointcueRecord* old = put_record(kSlot, CUE_RECORD_IN_CUE, 17);
    learn_midi(*old);
    old->fade_mode = 3;
    old->link_mode = 1;
    old->linked_cue = 55;
    // With defaults {0, 1, 2, 3, 4, 5}, the slot's times become delay_in 1, delay_out 3 and hold
    // 5, while fade mode 3, link mode 1, link 55 and the MIDI code stay from the old record.
    ui::default_times = {0, 1, 2, 3, 4, 5};
    pack_two_values();
    playback::store_pointcue_with_defaults(12, 4, 2);
    const PointcueRecord* r = slot_record(kSlot);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->point_memory, 17);
    EXPECT_EQ(cue_memory_items(17), (Items{{0, 5, 100}, {0, 9, 200}}));
    EXPECT_EQ(datafiles::memcue_used_count, 1);
    EXPECT_EQ(r->fade_mode, 3);
    EXPECT_EQ(r->link_mode, 1);
    EXPECT_EQ(r->linked_cue, 55);
    EXPECT_EQ(r->flags, CUE_RECORD_IN_CUE | CUE_RECORD_MIDI);
    EXPECT_EQ(r->midi_code.words, (std::array<uint16_t, 3>{0x90, 61, 127}));
    EXPECT_EQ(r->delay_in, 1);
    EXPECT_EQ(r->hold, 5);
    EXPECT_EQ(r->delay_out, 3);
}

}  // namespace
