// Undo on the demo rig: UNDO held and a fixture or fader key gives the chosen
// entries back from the current memory, or in cue mode from the live cue's
// cue memory, in the programmer only.
#include "memories/programmer_undo.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "../programmer/programmer_test_rig.h"
#include "memories/memories.h"
#include "memories/memory_store.h"
#include "playback/cue_tables.h"
#include "playback/key_groups.h"
#include "programmer/commands.h"
#include "programmer/fixture_groups.h"
#include "runtime/console_state.h"
#include "runtime/key_codes.h"
#include "runtime/show_tables.h"
#include "setup/setup_data.h"
#include "ui/memory_access.h"

namespace {

using namespace runtime;

constexpr uint16_t kNotSet = 65535;
constexpr uint8_t kByteNotSet = 255;

size_t generator(int record, int p) { return static_cast<size_t>((record - 1) * 6 + p); }
size_t figure(int fixture, int p) { return static_cast<size_t>((fixture - 1) * 10 + p); }
size_t slot(int record, int s) { return static_cast<size_t>((record - 1) * 15 + s); }

class ProgrammerUndo : public programmer_test::DemoRig {
protected:
    void SetUp() override {
        DemoRig::SetUp();
        programmer_test::empty_programmer_with_default_times();
        for (size_t s = 1; s <= kShowTimeSlots; ++s) {
            programmer_times[s] = ui::default_times[(s - 1) % 5 + 1];
        }
    }

    // Memory 20 holds fixture 3 (SPOT16, records 33..48): pan 120, pan's
    // SWING 40, X-SWING 60, pan's fade in 77 and its delay out at the
    // default 13 (stored, flagged).
    static void store_memory_20() {
        programmer_values[33] = 120;
        programmer_generators[generator(33, 1)] = 40;
        programmer_figures[figure(3, 1)] = 60;
        programmer_times[slot(33, 2)] = 77;
        programmer_time_set[slot(33, 2)] = 1;
        programmer_times[slot(33, 3)] = 13;
        programmer_time_set[slot(33, 3)] = 1;
        ASSERT_TRUE(memories::store_memory_confirmed(20));
        memories::current_memory = 20;
        memories::programmer_from_cue = 0;
    }

    // The operator's edits after the recall.
    static void edit_fixture_3() {
        programmer_values[33] = 5;
        programmer_values[34] = 9;
        programmer_generators[generator(33, 1)] = 3;
        programmer_generators[generator(34, 2)] = 4;
        programmer_figures[figure(3, 1)] = 1;
        programmer_times[slot(33, 2)] = 88;
        programmer_times[slot(34, 1)] = 99;
        programmer_time_set[slot(34, 1)] = 1;
    }

    void undo_with(int16_t key) {
        rig_.hold(KEY_UNDO, 30);
        rig_.press(key, 20);
        rig_.release(KEY_UNDO, 50);
    }
};

TEST_F(ProgrammerUndo, AFixtureGetsBackTheCurrentMemoryAndTheStageStays) {
    store_memory_20();
    edit_fixture_3();
    programmer_values[49] = 7;  // fixture 4 is not chosen
    const uint8_t pan_on_stage = rig_.dmx(1, 33);
    undo_with(fixture_key(3));
    EXPECT_EQ(programmer_values[33], 120);
    EXPECT_EQ(programmer_values[34], kNotSet);
    EXPECT_EQ(programmer_generators[generator(33, 1)], 40);
    EXPECT_EQ(programmer_generators[generator(34, 2)], kByteNotSet);
    EXPECT_EQ(programmer_figures[figure(3, 1)], 60);
    EXPECT_EQ(programmer_times[slot(33, 2)], 77);
    EXPECT_EQ(programmer_time_set[slot(33, 2)], 1);
    EXPECT_EQ(programmer_times[slot(33, 3)], 13);
    EXPECT_EQ(programmer_time_set[slot(33, 3)], 0) << "a time equal to its default is not stored again";
    EXPECT_EQ(programmer_times[slot(34, 1)], 11);
    EXPECT_EQ(programmer_time_set[slot(34, 1)], 0);
    EXPECT_EQ(programmer_values[49], 7);
    rig_.run_ms(30);
    EXPECT_EQ(rig_.dmx(1, 33), pan_on_stage);
}

TEST_F(ProgrammerUndo, AFaderRangeUndoesThoseFunctionsOfTheSelection) {
    store_memory_20();
    edit_fixture_3();
    programmer_values[35] = 44;  // tilt, channel 3: not chosen
    programmer::fixture_selected[3] = 1;
    current_fixture = 3;
    function_page = 1;
    fader_bank = 0;
    rig_.hold(KEY_UNDO, 30);
    rig_.hold(fader_key(2), 20);
    rig_.press(fader_key(1), 20);
    rig_.release(fader_key(2), 20);
    rig_.release(KEY_UNDO, 50);
    EXPECT_EQ(programmer_values[33], 120);
    EXPECT_EQ(programmer_values[34], kNotSet);
    EXPECT_EQ(programmer_figures[figure(3, 1)], 60) << "pan brings the fixture's figure";
    EXPECT_EQ(programmer_values[35], 44);
}

TEST_F(ProgrammerUndo, ACueWithoutCueMemoryLeavesNothingSetAndDefaultTimes) {
    edit_fixture_3();
    memories::programmer_from_cue = 1;
    memories::programmer_cue_page = 1;
    memories::programmer_cue_number = 2;
    memories::programmer_cue_point = 1;
    memories::programmer_cue_memory = -1;
    undo_with(fixture_key(3));
    for (int r = 33; r <= 48; ++r) {
        EXPECT_EQ(programmer_values[r], kNotSet) << r;
        EXPECT_EQ(programmer_generators[generator(r, 1)], kByteNotSet) << r;
        EXPECT_EQ(programmer_time_set[slot(r, 1)], 0) << r;
    }
    EXPECT_EQ(programmer_times[slot(34, 1)], 11);
    EXPECT_EQ(programmer_figures[figure(3, 1)], kByteNotSet);
}

// In cue mode the source is the live cue, not the cue the programmer was
// last loaded from: cue 2 holds pan 120 and cue 3 pan 77; GET CUE 3 loads
// the programmer, and UNDO takes fixture 3 back to the live cue's memory,
// or to nothing set while the live cue has none.
TEST_F(ProgrammerUndo, InCueModeTheLiveCueIsTheSource) {
    const auto store_cue = [this](int cue, uint16_t pan) {
        programmer_values[33] = pan;
        rig_.hold(KEY_TO_MEM, 30);
        rig_.press(KEY_CUE, 30);
        rig_.release(KEY_TO_MEM, 50);
        rig_.press(fixture_key(cue), 30);
        rig_.press(KEY_ENTER, 300);  // the cue: the point cue's own dialog opens
        rig_.press(KEY_ENTER, 300);  // stored
        ASSERT_NE(playback::programmed_pointcue(playback::cue_slot_of(1, cue, 1)), nullptr) << cue;
    };
    store_cue(2, 120);
    store_cue(3, 77);
    struct Case {
        int live_cue;
        uint16_t pan;
    };
    for (const Case c : {Case{1, kNotSet}, Case{2, 120}}) {
        SCOPED_TRACE(c.live_cue);
        rig_.press(KEY_CUE, 30);
        rig_.run_ms(300);  // past the double-tap time
        rig_.press(fixture_key(c.live_cue), 30);
        rig_.run_ms(50);
        ASSERT_EQ(playback::current_cue, c.live_cue);
        rig_.hold(KEY_GET_MEMORY, 30);
        rig_.press(KEY_CUE, 30);
        rig_.release(KEY_GET_MEMORY, 50);
        rig_.press(fixture_key(3), 30);
        rig_.press(KEY_ENTER, 300);
        ASSERT_EQ(memories::programmer_cue_number, 3);
        ASSERT_EQ(programmer_values[33], 77);
        programmer_values[33] = 5;
        undo_with(fixture_key(3));
        EXPECT_EQ(programmer_values[33], c.pan);
    }
}

// A group key undoes every fixture of the group (3 and 4 here) and no other.
TEST_F(ProgrammerUndo, AGroupKeyUndoesEveryFixtureOfTheGroup) {
    store_memory_20();
    edit_fixture_3();
    programmer_values[49] = 7;  // fixture 4's pan: memory 20 has none
    programmer_generators[generator(50, 1)] = 6;
    programmer_values[69] = 8;  // fixture 5: in no chosen group
    programmer::group_table[1][3] = 1;
    programmer::group_table[1][4] = 1;
    const uint8_t pan_on_stage = rig_.dmx(1, 33);
    undo_with(group_key(1));
    EXPECT_EQ(programmer_values[33], 120);
    EXPECT_EQ(programmer_values[34], kNotSet);
    EXPECT_EQ(programmer_generators[generator(33, 1)], 40);
    EXPECT_EQ(programmer_figures[figure(3, 1)], 60);
    EXPECT_EQ(programmer_times[slot(33, 2)], 77);
    EXPECT_EQ(programmer_values[49], kNotSet);
    EXPECT_EQ(programmer_generators[generator(50, 1)], kByteNotSet);
    EXPECT_EQ(programmer_values[69], 8);
    rig_.run_ms(30);
    EXPECT_EQ(rig_.dmx(1, 33), pan_on_stage) << "undo leaves the stage";
}

}  // namespace
