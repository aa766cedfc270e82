// Clearing and copying cue slots: learned MIDI codes stay with their slot,
// emptied records leave the tables and the files, cue memories are released
// or duplicated, and the live playbacks and sequences that came from a
// cleared cue are reloaded unless frozen.
#include "playback/cue_copy.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <new>
#include <string>

#include "datafiles/cue_files.h"
#include "datafiles/cue_memory_file.h"
#include "memcheck/memcheck.h"
#include "merge_test_rig.h"
#include "playback/cue_editing.h"
#include "playback/cue_tables.h"
#include "playback/playback_loading.h"
#include "playback/key_groups.h"
#include "playback/playback_record.h"
#include "playback/playback_state.h"
#include "runtime/console_flags.h"
#include "runtime/console_state.h"
#include "runtime/key_codes.h"
#include "runtime/show_tables.h"
#include "runtime/step_log.h"
#include "ui/edit_keys.h"
#include "ui/message_line.h"

namespace {

using playback::CUE_RECORD_IN_CUE;
using playback::CUE_RECORD_MIDI;
using playback::PlaybackRecord;
using playback::PointcueRecord;
using playback::SequenceRecord;

// Slot numbers come from playback::cue_index; kCue5 + 1 is used below as point 1 of the same cue,
// so the points of a cue sit in consecutive slots.
const int16_t kCue5 = static_cast<int16_t>(playback::cue_index(1, 5, 1));  // cue 5.0
const int16_t kCue7 = static_cast<int16_t>(playback::cue_index(1, 7, 1));  // cue 7.0

// Flattens a (slot, playback) pair into an index of the per-slot tables, kPlaybacks entries per
// slot: slot 1, playback 3 gives 3; slot 2, playback 3 gives kPlaybacks + 3.
size_t playback_at(int slot, int p) { return static_cast<size_t>((slot - 1) * playback::kPlaybacks + p); }
size_t sequence_at(int slot, int s) { return static_cast<size_t>((slot - 1) * playback::kSequences + s); }
// Returns a reference to the table entry so that a test can read it and make() can store a new
// record through it.
PlaybackRecord*& cue_playback(int slot, int p) { return playback::cue_playback_table[playback_at(slot, p)]; }
SequenceRecord*& cue_sequence(int slot, int s) { return playback::cue_sequence_table[sequence_at(slot, s)]; }
PointcueRecord*& pointcue(int slot) { return playback::cue_pointcue_table[static_cast<size_t>(slot)]; }

// Builds a record in place in a block from runtime::show_table_allocator, the same allocator the
// code under test releases cue records with, value-initialises it, and stores the pointer into the
// given table entry before setting its flags.
template <typename Record>
Record* make(Record*& entry, uint8_t flags) {
    void* block = runtime::show_table_allocator(sizeof(Record), __FILE__, __LINE__);
    entry = new (block) Record{};
    entry->flags = flags;
    return entry;
}

// The rig supplies the machine (its DOS drive can be made read-only to fail saves) and the key
// presses used by the dialog test.
class CueCopy : public merge_test::MergeRig {
protected:
    // A programmed cue slot with a name.
    static void program_slot(int slot, const char* name) {
        // Marks the header programmed and sets its name; name_of reads this name back as a C
        // string.
        auto& header = playback::cue_header_table[static_cast<size_t>(slot)];
        header.programmed = 1;
        // Zeroes the whole name first so that a name shorter than the field ends in a terminator.
        header.name = {};
        // Copies at most 20 characters; a longer name is cut off.
        std::copy_n(name, std::min<size_t>(std::char_traits<char>::length(name), 20), header.name.begin());
    }
    // Non-zero memory and fade_in let a test see a clear reset them to 0; a non-zero
    // midi_first_word adds CUE_RECORD_MIDI and the learned code {first, 60, 127}.
    static PlaybackRecord* playback_with(int slot, int p, int16_t memory, uint16_t midi_first_word = 0) {
        PlaybackRecord* record = make(cue_playback(slot, p), CUE_RECORD_IN_CUE);
        record->memory = memory;
        record->fade_in = 30;
        if (midi_first_word != 0) {
            record->flags |= CUE_RECORD_MIDI;
            record->midi_code.words = {midi_first_word, 60, 127};
        }
        return record;
    }
    // Cue memory n in use with count items.
    static void use_memcue(int n, int count) {
        const auto at = static_cast<size_t>(n);
        // The items come from the show-table allocator, the same allocator the cue-memory code
        // frees them with.
        auto* items = static_cast<datafiles::MemoryItem*>(
            runtime::show_table_allocator(static_cast<size_t>(count) * sizeof(datafiles::MemoryItem), __FILE__, __LINE__));
        // Item i gets index 100 + i and value 200 + i, so a copied list can be told apart and
        // checked: item 2 of any list made here has index 102.
        for (int i = 0; i < count; ++i) items[i] = {1, static_cast<uint16_t>(100 + i), static_cast<uint16_t>(200 + i)};
        datafiles::memcue_items[at] = items;
        datafiles::memcue_index[at].count = count;
        datafiles::memcue_used[at] = 1;
        // The used flag and the count are raised together; calling this twice for the same n would
        // count it twice.
        ++datafiles::memcue_used_count;
    }
    static std::string name_of(int slot) { return playback::cue_header_table[static_cast<size_t>(slot)].name.data(); }
    // Counts how often one call name appears in the runtime's step log.
    static int calls_of(const std::string& call) {
        const auto calls = runtime::logged_calls();
        return static_cast<int>(std::count(calls.begin(), calls.end(), call));
    }
};

// A learned MIDI code keeps its playback record, cut down to CUE_RECORD_MIDI with its times and
// memory cleared and still on file. A record without a code leaves the table and the file. The
// cue's point-cue record and its cue memory go, and the name is emptied.
TEST_F(CueCopy, ClearingACueKeepsLearnedCodesAndReleasesItsCueMemory) {
    program_slot(kCue5, "OPENING");
    playback_with(kCue5, 3, 11, 0x90);
    playback_with(kCue5, 4, 12);
    make(cue_sequence(kCue5, 2), CUE_RECORD_IN_CUE)->start_memory = 5;
    use_memcue(7, 2);
    make(pointcue(kCue5), CUE_RECORD_IN_CUE)->point_memory = 7;
    playback_with(kCue5 + 1, 1, 13);  // point 1 of the same cue
    // Taken after use_memcue, so the clear must bring the count down by exactly one.
    const uint16_t used_before = datafiles::memcue_used_count;

    playback::clear_cue(kCue5);

    ASSERT_NE(cue_playback(kCue5, 3), nullptr) << "a record with a learned code stays";
    EXPECT_EQ(cue_playback(kCue5, 3)->flags, CUE_RECORD_MIDI);
    EXPECT_EQ(cue_playback(kCue5, 3)->midi_code.words[0], 0x90);
    EXPECT_EQ(cue_playback(kCue5, 3)->memory, 0);
    EXPECT_EQ(cue_playback(kCue5, 3)->fade_in, 0);
    EXPECT_EQ(playback::cue_playback_index[playback_at(kCue5, 3)].present, 1) << "and is on file";
    EXPECT_EQ(cue_playback(kCue5, 4), nullptr);
    EXPECT_EQ(playback::cue_playback_index[playback_at(kCue5, 4)].present, 0);
    EXPECT_EQ(cue_sequence(kCue5, 2), nullptr);
    EXPECT_EQ(pointcue(kCue5), nullptr);
    EXPECT_EQ(datafiles::memcue_used[7], 0);
    EXPECT_EQ(datafiles::memcue_items[7], nullptr);
    EXPECT_EQ(datafiles::memcue_index[7].count, 0);
    EXPECT_EQ(datafiles::memcue_used_count, used_before - 1);
    EXPECT_EQ(name_of(kCue5), "");
    ASSERT_NE(cue_playback(kCue5 + 1, 1), nullptr) << "the point cues of the cue are not touched";
    EXPECT_EQ(cue_playback(kCue5 + 1, 1)->memory, 13);
}

// Live sequences whose origin page, cue and point are 1, 5, 1, and live playbacks whose cue origin
// is kCue5, are reloaded by the clear. Because the cue is now empty, the reload clears them unless
// they are frozen.
TEST_F(CueCopy, ClearingACueReloadsWhatCameFromItUnlessFrozen) {
    program_slot(kCue5, "A");
    playback_with(kCue5, 6, 11);
    for (int s : {1, 2}) {
        playback::sequence_table[static_cast<size_t>(s)].flags = 1;
        playback::sequence_origin_page[static_cast<size_t>(s)] = 1;
        playback::sequence_origin_cue[static_cast<size_t>(s)] = 5;
        playback::sequence_origin_point[static_cast<size_t>(s)] = 1;
    }
    ui::sequence_freeze[1] = 1;
    for (int p : {6, 7}) {
        playback::playback_table[static_cast<size_t>(p)].flags = 1;
        playback::playback_cue_origin[static_cast<size_t>(p)] = kCue5;
    }
    playback::playback_table[8].flags = 1;
    // Playback 8 only waits for cue 5.0 through its link; its origin is not kCue5, so the clear
    // leaves it alone.
    playback::playback_linked_cue[8] = static_cast<uint16_t>(kCue5);  // waits for cue 5.0, came from elsewhere
    ui::playback_freeze[7] = 1;
    runtime::clear_step_log();
    playback::clear_cue(kCue5);
    // Sequence 2 finds the cue empty and is cleared; frozen 1 keeps its record.
    EXPECT_EQ(playback::sequence_table[2].flags, 0);
    EXPECT_EQ(playback::sequence_table[1].flags, 1) << "frozen";
    // Playback 6 finds the cue empty and is cleared; frozen 7 keeps its record.
    EXPECT_EQ(playback::playback_table[6].flags, 0);
    // The reload leaves the origin pointing at the cleared cue.
    EXPECT_EQ(playback::playback_cue_origin[6], kCue5);
    EXPECT_EQ(playback::playback_table[7].flags, 1) << "frozen";
    EXPECT_EQ(playback::playback_table[8].flags, 1) << "not from this cue";

    playback::playback_table[6].flags = 1;
    // Under RUN_BLIND the same clear reloads no live playback, so the flag set again on playback 6
    // stays.
    runtime::run_flags |= runtime::RUN_BLIND;
    playback::clear_cue(kCue5);
    EXPECT_EQ(playback::playback_table[6].flags, 1) << "blind";
    runtime::run_flags &= ~runtime::RUN_BLIND;
}

TEST_F(CueCopy, ClearingOnePartLeavesTheRest) {
    program_slot(kCue5, "PARTS");
    playback_with(kCue5, 2, 11);
    playback_with(kCue5, 9, 12, 0x91);
    make(cue_sequence(kCue5, 3), CUE_RECORD_IN_CUE);
    use_memcue(4, 1);
    make(pointcue(kCue5), CUE_RECORD_IN_CUE | CUE_RECORD_MIDI)->point_memory = 4;

    // Playback 2 has no learned code, so its record is freed outright.
    playback::clear_cue_playback(kCue5, 2);
    EXPECT_EQ(cue_playback(kCue5, 2), nullptr);
    EXPECT_NE(cue_playback(kCue5, 9), nullptr);
    // Playback 9 carries a learned code, so its record stays with only CUE_RECORD_MIDI.
    playback::clear_cue_playback(kCue5, 9);
    ASSERT_NE(cue_playback(kCue5, 9), nullptr);
    EXPECT_EQ(cue_playback(kCue5, 9)->flags, CUE_RECORD_MIDI);

    // Frees the point cue's cue memory 4. The point-cue record survives only because its flags
    // include CUE_RECORD_MIDI.
    playback::clear_cue_memory(kCue5);
    ASSERT_NE(pointcue(kCue5), nullptr) << "its MIDI code keeps the point cue";
    EXPECT_EQ(pointcue(kCue5)->flags, CUE_RECORD_MIDI);
    EXPECT_EQ(pointcue(kCue5)->point_memory, 0);
    EXPECT_EQ(datafiles::memcue_used[4], 0);
    EXPECT_NE(cue_sequence(kCue5, 3), nullptr);

    playback::clear_cue_sequence(kCue5, 3);
    EXPECT_EQ(cue_sequence(kCue5, 3), nullptr);
    EXPECT_EQ(name_of(kCue5), "PARTS") << "a part's clear keeps the name";
}

// Cue 5.0 onto 7.0: 7.0 has playbacks 1 and 2, 5.0 only playback 1.
TEST_F(CueCopy, CopyingLaysTheSourcesPartsOverTheDestination) {
    program_slot(kCue5, "FIVE");
    playback_with(kCue5, 1, 51, 0x95);
    use_memcue(7, 3);
    PointcueRecord* source_point = make(pointcue(kCue5), CUE_RECORD_IN_CUE);
    source_point->point_memory = 7;
    source_point->fade_in = 45;
    program_slot(kCue7, "SEVEN");
    playback_with(kCue7, 1, 71, 0x97);
    playback_with(kCue7, 2, 72);
    const uint16_t used_before = datafiles::memcue_used_count;

    playback::copy_cue(kCue5, kCue7);

    ASSERT_NE(cue_playback(kCue7, 1), nullptr);
    EXPECT_EQ(cue_playback(kCue7, 1)->memory, 51) << "5.0's playback 1";
    // The source's 0x95 is not carried over; the destination slot keeps the code it had learned.
    EXPECT_EQ(cue_playback(kCue7, 1)->midi_code.words[0], 0x97) << "with 7.0's own MIDI code";
    EXPECT_EQ(cue_playback(kCue7, 1)->flags, CUE_RECORD_IN_CUE | CUE_RECORD_MIDI);
    ASSERT_NE(cue_playback(kCue7, 2), nullptr);
    EXPECT_EQ(cue_playback(kCue7, 2)->memory, 72) << "7.0's own playback 2 stays";
    EXPECT_EQ(name_of(kCue7), "FIVE");

    ASSERT_NE(pointcue(kCue7), nullptr);
    const int16_t n = pointcue(kCue7)->point_memory;
    // The copy takes a fresh cue memory rather than sharing 7. Only 7 is in use here, so the
    // lowest free one is 1.
    EXPECT_EQ(n, 1) << "the lowest free cue memory";
    EXPECT_EQ(pointcue(kCue7)->flags & CUE_RECORD_IN_CUE, CUE_RECORD_IN_CUE);
    EXPECT_EQ(pointcue(kCue7)->fade_in, 45);
    EXPECT_EQ(datafiles::memcue_index[1].count, 3);
    ASSERT_NE(datafiles::memcue_items[1], nullptr);
    EXPECT_NE(datafiles::memcue_items[1], datafiles::memcue_items[7]) << "a list of its own";
    // Item 2 of cue memory 7 had index 102, so this shows the items were copied into the new list.
    EXPECT_EQ(datafiles::memcue_items[1][2].index, 102);
    EXPECT_EQ(datafiles::memcue_used_count, used_before + 1);
    EXPECT_EQ(source_point->point_memory, 7) << "the source keeps its own";
    EXPECT_EQ(cue_playback(kCue5, 1)->midi_code.words[0], 0x95);
}

// Nothing is copied when the source's header is not programmed, even though a playback record
// exists in its table.
TEST_F(CueCopy, CopyingFromAnUnprogrammedCueChangesNothing) {
    playback_with(kCue7, 2, 72);
    make(cue_playback(kCue5, 2), CUE_RECORD_IN_CUE)->memory = 52;  // a record, but the cue is not programmed
    playback::copy_cue(kCue5, kCue7);
    EXPECT_EQ(cue_playback(kCue7, 2)->memory, 72);
    EXPECT_EQ(pointcue(kCue7), nullptr);
}

TEST_F(CueCopy, WithoutAFreeCueMemoryTheCopyKeepsNoPointMemory) {
    program_slot(kCue5, "FULL");
    use_memcue(7, 2);
    PointcueRecord* source = make(pointcue(kCue5), CUE_RECORD_IN_CUE);
    source->point_memory = 7;
    source->hold = 80;
    // The destination's learned code keeps its point-cue record.
    make(pointcue(kCue7), CUE_RECORD_MIDI)->midi_code.words = {0x99, 1, 2};
    // Every cue memory is marked in use, so the copy finds none free for the point memory.
    datafiles::memcue_used.fill(1);
    playback::copy_cue(kCue5, kCue7);
    EXPECT_EQ(ui::current_message(), "MAXIMUM 2000 POINTCUEMEMORIES !");
    ASSERT_NE(pointcue(kCue7), nullptr);
    // Without a cue memory the copied point cue keeps no memory, and CUE_RECORD_IN_CUE is not set.
    // Only the destination's learned code keeps the record.
    EXPECT_EQ(pointcue(kCue7)->point_memory, playback::kNoPointMemory);
    EXPECT_EQ(pointcue(kCue7)->flags, CUE_RECORD_MIDI) << "not in use";
    EXPECT_EQ(pointcue(kCue7)->hold, 80) << "the times are copied";
    EXPECT_EQ(pointcue(kCue7)->midi_code.words[0], 0x99);
    datafiles::memcue_used.fill(0);
}

// No memory for a new sequence record: that record is skipped, the
// playbacks are still copied.
void* refuse_sequence_records(size_t size, const char* file, unsigned line) {
    if (size == sizeof(SequenceRecord)) return nullptr;
    return memcheck::mc_malloc_at(size, file, line);
}

TEST_F(CueCopy, ARecordWithoutMemoryIsSkippedAndTheRestCopied) {
    program_slot(kCue5, "TIGHT");
    make(cue_sequence(kCue5, 1), CUE_RECORD_IN_CUE)->start_memory = 9;
    playback_with(kCue5, 4, 54);
    // The allocator is swapped only around copy_cue and restored before the assertions run.
    const auto allocator = runtime::show_table_allocator;
    runtime::show_table_allocator = refuse_sequence_records;
    playback::copy_cue(kCue5, kCue7);
    runtime::show_table_allocator = allocator;
    // Only the sequence record failed, yet the message is still shown while the copy goes on with
    // the playbacks.
    EXPECT_EQ(ui::current_message(), "NOT ENOUGH MEMORY");
    EXPECT_EQ(cue_sequence(kCue7, 1), nullptr);
    ASSERT_NE(cue_playback(kCue7, 4), nullptr);
    EXPECT_EQ(cue_playback(kCue7, 4)->memory, 54);
}

// The two arrays are selection flags indexed by live sequence and playback number. A selected live
// item is stored in the cue. A selected but unprogrammed playback clears the cue's record down to
// its learned code. An unselected item is not stored, even if programmed.
TEST_F(CueCopy, LiveItemsGoIntoACueAsSelected) {
    playback::sequence_table[1].flags = 1;
    playback::sequence_table[1].start_memory = 21;
    playback::playback_table[2].flags = 0;  // not programmed: clears the cue's record, its code kept
    playback::playback_table[3].flags = 1;  // not selected
    playback::playback_table[3].memory = 33;
    playback_with(kCue7, 2, 72, 0x92);
    // The arrays are sized kSequences + 1 and kPlaybacks + 1 so that numbers 1..k can index them
    // directly.
    std::array<uint8_t, playback::kSequences + 1> sequences{};
    std::array<uint8_t, playback::kPlaybacks + 1> playbacks{};
    sequences[1] = 1;
    playbacks[2] = 1;
    playback::store_live_items_in_cue(kCue7, sequences, playbacks);
    ASSERT_NE(cue_sequence(kCue7, 1), nullptr);
    EXPECT_EQ(cue_sequence(kCue7, 1)->start_memory, 21);
    ASSERT_NE(cue_playback(kCue7, 2), nullptr);
    EXPECT_EQ(cue_playback(kCue7, 2)->flags, CUE_RECORD_MIDI);
    EXPECT_EQ(cue_playback(kCue7, 2)->memory, 0);
    EXPECT_EQ(cue_playback(kCue7, 3), nullptr);
}

TEST_F(CueCopy, OneLivePlaybackOntoAnotherOfTheLiveCue) {
    // The live cue is page 1, cue 7, point 1, the slot kCue7 names, so copy_playback_in_cue writes
    // into kCue7's table.
    playback::current_cue_page = 1;
    playback::current_cue = 7;
    playback::current_cue_point = 1;
    playback::playback_table[5].flags = 1;
    playback::playback_table[5].memory = 55;
    runtime::clear_step_log();
    // The live playback carries code 0x95. The copy into an empty slot entry must not take it.
    playback::playback_table[5].flags |= CUE_RECORD_MIDI;  // a code the live record carries along
    playback::playback_table[5].midi_code.words = {0x95, 5, 5};
    playback_with(kCue7, 9, 79, 0x99);
    // Playback 6 becomes an exact copy of 5, code included, to be the source of the second copy.
    playback::playback_table[6] = playback::playback_table[5];
    runtime::clear_step_log();
    playback::copy_playback_in_cue(5, 8);
    ASSERT_NE(cue_playback(kCue7, 8), nullptr);
    EXPECT_EQ(cue_playback(kCue7, 8)->memory, 55);
    // The new record gets only CUE_RECORD_IN_CUE: a code is never copied from the live playback.
    EXPECT_EQ(cue_playback(kCue7, 8)->flags, CUE_RECORD_IN_CUE) << "no code of its own, none taken";
    EXPECT_EQ(playback::playback_cue_origin[8], kCue7) << "playback 8 loads from the live cue";
    // Onto a record with a learned code: the destination keeps its code.
    playback::copy_playback_in_cue(6, 9);
    ASSERT_NE(cue_playback(kCue7, 9), nullptr);
    EXPECT_EQ(cue_playback(kCue7, 9)->memory, 55);
    EXPECT_EQ(cue_playback(kCue7, 9)->flags, CUE_RECORD_IN_CUE | CUE_RECORD_MIDI);
    EXPECT_EQ(cue_playback(kCue7, 9)->midi_code.words[0], 0x99);
    EXPECT_EQ(playback::playback_midi_codes[9].words[0], 0x99) << "the live playback answers the cue's code";
}

// A point cue that only links to another cue (no point memory) is copied
// with its link and times.
TEST_F(CueCopy, ALinkOnlyPointCueIsCopiedWithItsLink) {
    program_slot(kCue5, "LINK");
    PointcueRecord* source = make(pointcue(kCue5), CUE_RECORD_IN_CUE);
    // No point memory: the point cue only links to kCue7, with its times.
    source->point_memory = playback::kNoPointMemory;
    source->link_mode = 1;
    source->linked_cue = kCue7;
    source->hold = 50;
    // Brings the cue header's programmed flag in line with the point-cue record just made.
    playback::update_cue_programmed_flag(kCue5);
    // The destination is raw slot 31; its header must come out programmed from the copy alone.
    playback::copy_cue(kCue5, 31);
    ASSERT_NE(pointcue(31), nullptr);
    EXPECT_EQ(pointcue(31)->flags, CUE_RECORD_IN_CUE);
    EXPECT_EQ(pointcue(31)->linked_cue, kCue7);
    EXPECT_EQ(pointcue(31)->hold, 50);
    EXPECT_EQ(pointcue(31)->point_memory, playback::kNoPointMemory);
    EXPECT_EQ(playback::cue_header_table[31].programmed, 1);
}

// A clear or a copy whose point cue the disk refuses leaves the point cue on
// its cue memory, as cuemem.dat holds it, with that cue memory still in use
// and its items; a cue memory taken for a refused copy goes again.
TEST_F(CueCopy, APointCueTheDiskRefusesKeepsItsCueMemory) {
    program_slot(kCue5, "FIVE");
    use_memcue(7, 2);
    make(pointcue(kCue5), CUE_RECORD_IN_CUE)->point_memory = 7;
    program_slot(kCue7, "SEVEN");
    use_memcue(9, 3);
    make(pointcue(kCue7), CUE_RECORD_IN_CUE)->point_memory = 9;
    // Both cue memories and both point cues are written to disk first, so the files hold what the
    // refused saves must leave in place.
    for (const int16_t n : {7, 9}) ASSERT_TRUE(datafiles::save_memcue_record(n));
    ASSERT_TRUE(datafiles::save_pointcue_record(5, 1, 1));
    ASSERT_TRUE(datafiles::save_pointcue_record(7, 1, 1));
    const uint16_t used_before = datafiles::memcue_used_count;

    struct Case {
        const char* what;
        // Captureless lambdas convert to this plain function pointer.
        void (*act)();
    };
    const Case cases[] = {
        {"the whole cue cleared", [] { playback::clear_cue(kCue7); }},
        {"its cue memory cleared", [] { playback::clear_cue_memory(kCue7); }},
        {"cue 5 copied over it", [] { playback::copy_cue(kCue5, kCue7); }},
    };
    // The cases run one after another on the same state, so each one also checks that the refused
    // case before it changed nothing.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Drive C is read-only only around the action, so that the save fails inside it and
        // nothing else is affected.
        rig_.machine().dos.drive_c_read_only = true;
        c.act();
        rig_.machine().dos.drive_c_read_only = false;
        // rfind with position 0 matches only at the start, so this checks that the message begins
        // with "ERROR SAVING ".
        EXPECT_EQ(std::string(ui::current_message()).rfind("ERROR SAVING ", 0), 0u) << ui::current_message();
        ASSERT_NE(pointcue(kCue7), nullptr);
        EXPECT_EQ(pointcue(kCue7)->point_memory, 9);
        EXPECT_EQ(datafiles::memcue_used[9], 1);
        ASSERT_NE(datafiles::memcue_items[9], nullptr);
        EXPECT_EQ(datafiles::memcue_index[9].count, 3);
        EXPECT_EQ(datafiles::memcue_items[9][2].index, 102);
        // A refused clear must not free cue memory 9, and a refused copy must give back the memory
        // it took.
        EXPECT_EQ(datafiles::memcue_used_count, used_before) << "no cue memory freed or taken";
    }
}

// With every cue memory in use, the copy takes the destination's own (freed
// by the copy in any case): the destination keeps a point cue on it, with
// the source's items once cuemem.dat holds the copy, and its own items when
// the disk refuses the copy.
TEST_F(CueCopy, AtTheLimitTheCopyTakesTheDestinationsOwnCueMemory) {
    // With every cue memory in use, the copy must reuse cue memory 9, the destination's own.
    // Saved, 9 ends with the source's 2 items, first index 100 from use_memcue. Refused, 9 keeps
    // its own 3 items, renumbered from 300.
    struct Case {
        const char* what;
        bool refused;
        int32_t count;     // items of cue memory 9 afterwards
        uint16_t first;    // the first item's index
    };
    const Case cases[] = {
        {"saved", false, 2, 100},
        {"refused", true, 3, 300},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        program_slot(kCue5, "FIVE");
        use_memcue(7, 2);
        PointcueRecord* source = make(pointcue(kCue5), CUE_RECORD_IN_CUE);
        source->point_memory = 7;
        source->hold = 80;
        program_slot(kCue7, "SEVEN");
        use_memcue(9, 3);
        // Renumbers cue memory 9's items so that its own list can be told apart from the copied
        // one.
        for (int i = 0; i < 3; ++i) datafiles::memcue_items[9][i].index = static_cast<uint16_t>(300 + i);
        make(pointcue(kCue7), CUE_RECORD_IN_CUE)->point_memory = 9;
        for (const int16_t n : {7, 9}) ASSERT_TRUE(datafiles::save_memcue_record(n));
        ASSERT_TRUE(datafiles::save_pointcue_record(5, 1, 1));
        ASSERT_TRUE(datafiles::save_pointcue_record(7, 1, 1));
        // Fills every other cue memory and keeps memcue_used_count in step, so the count ends at
        // kCueMemories.
        for (int n = 1; n <= datafiles::kCueMemories; ++n) {
            if (datafiles::memcue_used[static_cast<size_t>(n)] == 0) {
                datafiles::memcue_used[static_cast<size_t>(n)] = 1;
                ++datafiles::memcue_used_count;
            }
        }
        // Clears the message line so the check below sees only what the copy printed.
        ui::clear_message();

        rig_.machine().dos.drive_c_read_only = c.refused;
        playback::copy_cue(kCue5, kCue7);
        rig_.machine().dos.drive_c_read_only = false;

        EXPECT_NE(ui::current_message(), "MAXIMUM 2000 POINTCUEMEMORIES !");
        ASSERT_NE(pointcue(kCue7), nullptr);
        EXPECT_EQ(pointcue(kCue7)->point_memory, 9);
        EXPECT_EQ(pointcue(kCue7)->flags & CUE_RECORD_IN_CUE, CUE_RECORD_IN_CUE);
        EXPECT_EQ(datafiles::memcue_used[9], 1);
        EXPECT_EQ(datafiles::memcue_used_count, datafiles::kCueMemories) << "none freed, none more taken";
        ASSERT_NE(datafiles::memcue_items[9], nullptr);
        EXPECT_EQ(datafiles::memcue_index[9].count, c.count);
        EXPECT_EQ(datafiles::memcue_items[9][0].index, c.first);
        EXPECT_EQ(source->point_memory, 7) << "the source keeps its own";
        EXPECT_EQ(datafiles::memcue_index[7].count, 2);
        // The next case starts from no cue memory in use and no point cue.
        datafiles::memcue_used.fill(0);
        datafiles::memcue_used_count = 0;
        // Only 7 and 9 have item lists; the others were marked used without items, so clearing the
        // flags above is enough for them.
        for (const int16_t n : {7, 9}) playback::free_memcue(n);
        for (const int16_t slot : {kCue5, kCue7}) {
            // The point-cue records came from show_table_allocator through make(); they are freed
            // through memcheck and the entries nulled so the next case builds them again.
            memcheck::mc_free_at(pointcue(slot), __FILE__, __LINE__);
            pointcue(slot) = nullptr;
        }
    }
}

}  // namespace

namespace {

// The COPY dialog on the cue screen: cue 5 copied onto cue 7 (COPY held with
// cue key 5, TO-ITEM held with cue key 7 and ENTER). A copy the disk
// refuses leaves its words on the message line when the dialog closes; a
// copy that goes through leaves the line to the cue's state.
TEST_F(CueCopy, ACopyTheDiskRefusesStaysOnTheMessageLineAfterTheDialog) {
    using namespace runtime::keys;
    program_slot(kCue5, "FIVE");
    playback_with(kCue5, 1, 51);
    // Refreshes stored cue 5 after its tables were changed directly.
    playback::refresh_stored_cue(5, 1, 1);
    // KEY_CUE opens the cue screen, where the COPY dialog works.
    rig_.press(KEY_CUE);
    ASSERT_NE(runtime::mode_flags & runtime::MODE_CUE_SCREEN, 0u);
    struct Case {
        bool refused;
        std::string message;
    };
    // The refused case runs first and the accepted one second, on the same rig. The accepted copy
    // ends with the cue screen's own state on the message line.
    for (const Case& c : {Case{true, "ERROR SAVING MEMCUES.DAT"}, Case{false, "CUE 1 (PAGE 1) IS EMPTY (1)"}}) {
        SCOPED_TRACE(c.message);
        rig_.machine().dos.drive_c_read_only = c.refused;
        // COPY is held while cue key 5 picks the source, then released. TO-ITEM is held while cue
        // key 7 and ENTER pick the destination and confirm.
        rig_.hold(KEY_COPY, 300);
        rig_.press(fixture_key(5));
        rig_.release(KEY_COPY, 300);
        rig_.hold(KEY_TO_ITEM, 300);
        rig_.press(fixture_key(7));
        rig_.press(KEY_ENTER);
        // Gives the dialog 2.5 s so that its beeps, or the error beep, run out before the line is
        // read.
        rig_.run_ms(2500);  // the beeps run out, or the error beep
        rig_.release(KEY_TO_ITEM, 300);
        rig_.machine().dos.drive_c_read_only = false;
        // The dialog must be closed in both cases.
        EXPECT_EQ(runtime::run_flags & runtime::RUN_CUE_COPY_DIALOG, 0u);
        EXPECT_EQ(ui::current_message(), c.message);
        const PlaybackRecord* copied = cue_playback(kCue7, 1);
        // The destination's playback 1 is in the cue only when the copy reached the disk.
        EXPECT_EQ(copied != nullptr && (copied->flags & CUE_RECORD_IN_CUE) != 0, !c.refused);
    }
}

}  // namespace
