// The programmer stored as the next step of sequence A (TO-MEM held and the
// sequence key: the first free memory of the sequences' block, 3001, and the
// step), cut at each file operation of the store, then a start from what is
// on disk: memory 3001 is stored exactly when sequence A has it as its step,
// the start reads no damage, and no work file is left. Cut at every rename
// (the program stopped there, or the renames failing from there on) and
// inside the writes of the new copies (the disk taking no more bytes).
#include <gtest/gtest.h>

#include <memory>

#include "memories/memory_index.h"
#include "platform/dos_files.h"
#include "playback/cue_tables.h"
#include "rig/store_cut.h"
#include "runtime/key_codes.h"

namespace {

using namespace runtime::keys;
using platform::DosReplaceFault;
using rig::StoreCut;

constexpr int kIntensity1 = 14;  // fixture 1's INTENSITY: universe 1, address 14
constexpr int kStepMemory = 3001;
constexpr size_t kSequenceAOfCue1 = 1;  // cue slot 1, sequence 1

class SequenceStoreCut : public rig::StoreCutPoints<SequenceStoreCut> {
protected:
    // Fixture 1's INTENSITY at 200 in the programmer, then TO-MEM held and
    // SEQUENCE A, with the cut armed; the renames the store made.
    uint32_t cut_store(const StoreCut& cut) override {
        tap(fixture_key(1));
        tap(fader_key(kIntensity1));
        tap(KEY_EDIT_VALUE);
        for (const int16_t digit : {2, 0, 0}) tap(digit_key(digit));
        tap(KEY_ENTER);
        const uint32_t before = renames();
        arm(cut);
        rig_->hold(KEY_TO_MEM, 200);
        tap(KEY_SEQUENCE_A);
        rig_->release(KEY_TO_MEM, 300);
        return renames() - before;
    }
    bool store_is_held() const override { return memory_is_stored() && step_is_stored(); }
    static bool step_is_stored() {
        const playback::SequenceRecord* a = playback::cue_sequence_table[kSequenceAOfCue1];
        return a != nullptr && a->loop_length == 1 && a->loop_memories[1] == kStepMemory;
    }
    static bool memory_is_stored() { return memories::memory_used[kStepMemory] == 1; }
};

TEST_P(SequenceStoreCut, AfterTheNextStartTheMemoryIsStoredExactlyWhenItIsTheStep) {
    const StoreCut cut = GetParam();
    ASSERT_NO_FATAL_FAILURE(start_before_the_store(3));  // the commit record and the two files
    cut_store(cut);
    const bool refused = cut.bytes_before >= 0 || (cut.fault == DosReplaceFault::fail && cut.renames_before == 0);
    if (refused) {  // the console holds what the disk holds
        EXPECT_FALSE(memory_is_stored());
        EXPECT_FALSE(step_is_stored());
    }
    start();  // the program ended at the cut, or was ended after it

    expect_no_copy_and_no_work_file();
    const bool recorded = cut.fault != DosReplaceFault::none && cut.renames_before >= 1;
    const bool whole = cut.fault == DosReplaceFault::none && cut.bytes_before < 0;
    EXPECT_EQ(memory_is_stored(), recorded || whole);
    EXPECT_EQ(step_is_stored(), memory_is_stored());
}

// cueseq.dat's copy is 224,012 bytes and a record, mem.dat's 132,012 and
// the demo's memories: the byte cuts fall into the first copy, between the
// two and into the second.
INSTANTIATE_TEST_SUITE_P(Points, SequenceStoreCut,
                         ::testing::ValuesIn(rig::store_cut_points({0, 100000, 224500, 300000})),
                         rig::store_cut_name);

}  // namespace
