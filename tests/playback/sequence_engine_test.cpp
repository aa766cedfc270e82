// The sequence engine on the demo rig: the order of steps in every
// direction, loop counting, random draws, stops, linked cues, the step
// images, and through the poll the crossfade progress, wait delays, GO,
// SYNC groups, sound beats, tap tempo, the LEDs and the stage output.
#include "playback/sequence_engine.h"
#include "playback/sequence_programming.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "../programmer/programmer_test_rig.h"
#include "datafiles/small_tables.h"
#include "datafiles/threshold_file.h"
#include "memories/memory_store.h"
#include "playback/cue_tables.h"
#include "playback/key_groups.h"
#include "playback/live_layer.h"
#include "playback/playback_jobs.h"
#include "playback/output_merge.h"
#include "playback/sequence_controls.h"
#include "runtime/console_state.h"
#include "runtime/fixture_tables.h"
#include "runtime/config_records.h"
#include "runtime/key_codes.h"
#include "runtime/key_leds.h"
#include "runtime/show_tables.h"
#include "runtime/step_log.h"
#include "runtime/timers.h"
#include "sync/sync_services.h"
#include "ui/edit_keys.h"

namespace {

using playback::sequence_table;
// Fill for every record a memory leaves unset; an emptied step buffer reads back as this value
// too.
constexpr uint16_t kNotSet = runtime::kValueNotSet;
constexpr int16_t kFocus = 9;       // fixture 1, fades
constexpr int16_t kDimmer11 = 145;  // fixture 11's intensity, DMX universe 2 address 57
constexpr int kDimmer11Address = 57;

// Memories 101.. hold the dimmer of fixture 11 and the focus of fixture 1.
constexpr int16_t kMemA = 101, kMemB = 102, kMemC = 103, kMemD = 104, kStartMem = 110, kEndMem = 111;

// Draws handed out, in order, by scripted_random once a test points playback::random_source at it.
std::deque<int> scripted_draws;
// Counts every call, including calls made after the queue ran dry, so a test can check how many
// draws the engine needed.
int scripted_draw_count = 0;
int scripted_random() {
    ++scripted_draw_count;
    // Once the script is used up each further draw is 0.
    if (scripted_draws.empty()) return 0;
    const int v = scripted_draws.front();
    scripted_draws.pop_front();
    return v;
}


// Demo rig with six memories stored on top. The engine's tables are globals, so each test programs
// and starts the sequences it needs.
class SequenceEngine : public programmer_test::DemoRig {
protected:
    void SetUp() override {
        DemoRig::SetUp();
        // A to D give the dimmer four distinct levels (255, 0, 128, 64) and the focus four
        // distinct values, so a loaded step shows which memory it came from. The start and end
        // memories use 1/1 and 2/2.
        store(kMemA, 255, 10);
        store(kMemB, 0, 20);
        store(kMemC, 128, 30);
        store(kMemD, 64, 40);
        store(kStartMem, 1, 1);
        store(kEndMem, 2, 2);
        // Shared state is reset here because it outlives a test: the random script, its count, and
        // the step log.
        scripted_draws.clear();
        scripted_draw_count = 0;
        runtime::clear_step_log();
    }

    // Builds kShowRecords + 1 values, so a record number indexes the vector directly. Only the two
    // test channels get values; every other record stays kNotSet. A failed pack ends only this
    // helper, through ASSERT_TRUE, and the test goes on.
    static void store(int16_t memory, uint16_t dimmer, uint16_t focus) {
        std::vector<uint16_t> values(runtime::kShowRecords + 1, kNotSet);
        values[kDimmer11] = dimmer;
        values[kFocus] = focus;
        ASSERT_TRUE(memories::pack_memory(memory, values.data(), nullptr, nullptr, nullptr, nullptr));
    }

    // Sequence s programmed with the loop memories; mode bits as given.
    static playback::SequenceRecord& program(int s, std::vector<uint16_t> loop, uint16_t loop_count,
                                             uint8_t direction = playback::kDirectionForward,
                                             uint8_t trigger = playback::kTriggerAutomatic, uint16_t start = 0,
                                             uint16_t end = 0) {
        playback::SequenceRecord& r = sequence_table[static_cast<size_t>(s)];
        // Starts from a blank record so nothing from an earlier case survives: no link, no sound
        // band, no step modes.
        r = playback::SequenceRecord{};
        r.flags = 1;
        r.start_memory = start;
        r.end_memory = end;
        // Loop memories are 1-based; entry i plays as step i + 1, because step 1 is the start
        // memory.
        for (size_t i = 0; i < loop.size(); ++i) r.loop_memories[i + 1] = loop[i];
        r.loop_length = static_cast<uint8_t>(loop.size());
        r.loop_count = loop_count;
        // 100 stands for 1 s in these tests (50 is 0.5 s, 20 is 0.2 s).
        r.fade_time = 100;
        r.wait_delay = 100;
        // Only direction and trigger are packed in. The run field is left at 0, so a programmed
        // sequence stays stopped until start() sets it.
        r.mode = static_cast<uint8_t>((direction << playback::kSequenceDirectionShift) | (trigger << playback::kSequenceTriggerShift));
        return r;
    }

    // Started as the start key starts it: step 0, no loops, progress 0.
    static void start(int s) {
        const auto i = static_cast<size_t>(s);
        // Keeps every mode bit outside kSequenceFieldMask (direction, trigger, sync) and sets the
        // run field to 1.
        sequence_table[i].mode = static_cast<uint8_t>((sequence_table[i].mode & ~playback::kSequenceFieldMask) | 1);
        playback::sequence_current_step[i] = 0;
        playback::sequence_loops_done[i] = 0;
        playback::sequence_bounce_backward[i] = 0;
        // A fresh crossfade record: progress 0 and not running.
        playback::sequence_crossfade[i] = playback::SequenceCrossfade{};
    }

    // Returns the step number after each call. Step 1 is the start memory, 2..n+1 are the loop
    // entries, and 102 is the end memory.
    static std::vector<int> advance(int s, int times) {
        std::vector<int> steps;
        for (int n = 0; n < times; ++n) {
            playback::advance_sequence_step(static_cast<int16_t>(s));
            steps.push_back(playback::sequence_current_step[static_cast<size_t>(s)]);
        }
        return steps;
    }

    static int step(int s) { return playback::sequence_current_step[static_cast<size_t>(s)]; }
    static int memory(int s) { return playback::sequence_current_memory[static_cast<size_t>(s)]; }
    static uint32_t progress(int s) { return playback::sequence_crossfade[static_cast<size_t>(s)].progress; }

    // What the poll's cue-fade runner does each pass: layer 0 of the fading
    // elements, then the merge sends it.
    void show_on_stage() {
        // Must run before the rig's 2 ms. The rig time is what lets the merge send the faded
        // values to the DMX universes that rig_.dmx reads.
        playback::run_fading_elements();
        rig_.run_ms(2);
    }
};

// ------------------------------------------------------------------ order of steps

struct OrderCase {
    const char* what;
    uint8_t direction;
    int loop_length;
    // The step after each advance, starting from step 0.
    std::vector<int> steps;
};

TEST_F(SequenceEngine, EveryDirectionWalksItsLoop) {
    // Forward from step 0 runs 1, 2, 3, 4 and wraps to 2. Backward enters the loop at its last
    // step, 4. Bounce turns at 4 and at 2 without repeating either. A bounce over one step stays
    // on 2.
    const std::vector<OrderCase> cases = {
        {"forward", playback::kDirectionForward, 3, {1, 2, 3, 4, 2, 3, 4, 2}},
        {"backward", playback::kDirectionBackward, 3, {1, 4, 3, 2, 4, 3, 2, 4}},
        {"bounce", playback::kDirectionBounce, 3, {1, 2, 3, 4, 3, 2, 3, 4, 3, 2}},
        {"bounce of one", playback::kDirectionBounce, 1, {1, 2, 2, 2}},
    };
    for (const OrderCase& c : cases) {
        // Every entry is memory A, so only the direction decides the order. Infinite loops keep
        // the end from coming.
        std::vector<uint16_t> loop(static_cast<size_t>(c.loop_length), kMemA);
        program(1, loop, playback::kInfiniteLoops, c.direction, playback::kTriggerAutomatic, kStartMem);
        start(1);
        EXPECT_EQ(advance(1, static_cast<int>(c.steps.size())), c.steps) << c.what;
    }
}

struct LoopCase {
    const char* what;
    uint8_t direction;
    int loop_length;
    uint16_t loop_count;
    std::vector<int> steps;  // up to and including the end
};

TEST_F(SequenceEngine, LoopsAreCountedUntilTheEndMemory) {
    // Loop count 0 goes from the start straight to the end. In "backward twice" (two steps) the
    // passes 3,2 and 3,2 each count once. In "bounce twice" the turn at 4 counts as one loop and
    // the turn at 2 as the second, so 102 follows the second 2.
    const std::vector<LoopCase> cases = {
        {"no loops: start, then end", playback::kDirectionForward, 2, 0, {1, 102}},
        {"forward once", playback::kDirectionForward, 2, 1, {1, 2, 3, 102}},
        {"backward twice", playback::kDirectionBackward, 2, 2, {1, 3, 2, 3, 2, 102}},
        {"bounce twice counts at each turn", playback::kDirectionBounce, 3, 2, {1, 2, 3, 4, 3, 2, 102}},
    };
    for (const LoopCase& c : cases) {
        std::vector<uint16_t> loop(static_cast<size_t>(c.loop_length), kMemA);
        program(1, loop, c.loop_count, c.direction, playback::kTriggerAutomatic, kStartMem, kEndMem);
        start(1);
        EXPECT_EQ(advance(1, static_cast<int>(c.steps.size())), c.steps) << c.what;
        // On reaching step 102 the end memory is loaded.
        EXPECT_EQ(memory(1), kEndMem) << c.what;
    }
}

TEST_F(SequenceEngine, AfterTheEndWithoutALinkTheStepIsEmptyAndTheSequenceRuns) {
    // With no start memory (start 0) the first advance goes directly to loop step 2.
    program(1, {kMemA}, 1, playback::kDirectionForward, playback::kTriggerAutomatic, 0, kEndMem);
    start(1);
    // Once past the end, later advances stay on 102.
    EXPECT_EQ(advance(1, 3), (std::vector<int>{2, 102, 102}));
    // The end memory was passed, so the step is emptied: memory 0, no values, and a "0" label,
    // while the run state stays 1.
    EXPECT_EQ(memory(1), 0);
    EXPECT_EQ(runtime::sequence_step_buffers[1].current_values[kDimmer11], kNotSet);
    EXPECT_EQ(playback::sequence_run_state(sequence_table[1]), 1);
    EXPECT_STREQ(playback::sequence_step_labels[1][0].data(), "0");
}

TEST_F(SequenceEngine, EndlessLoopsNeverReachTheEnd) {
    program(1, {kMemA, kMemB}, playback::kInfiniteLoops, playback::kDirectionForward, playback::kTriggerAutomatic, 0,
            kEndMem);
    start(1);
    // 250 advances over two entries go round the loop 125 times without reaching 102. The loop
    // counter also stays at 0, so endless loops are not counted.
    const std::vector<int> steps = advance(1, 250);
    EXPECT_EQ(std::count(steps.begin(), steps.end(), 102), 0);
    EXPECT_EQ(playback::sequence_loops_done[1], 0);
}

TEST_F(SequenceEngine, EmptyLoopEntriesAreSkippedAndAnEmptyRecordEndsItsSearch) {
    // The 0 entry (step 3) is skipped both ways round: 2, 4, and then 2 again.
    program(1, {kMemA, 0, kMemC}, playback::kInfiniteLoops);
    start(1);
    EXPECT_EQ(advance(1, 3), (std::vector<int>{2, 4, 2}));

    // A loop holding nothing but empty entries: the single advance below still returns, leaving
    // the step with memory 0.
    program(1, {0, 0, 0}, playback::kInfiniteLoops);
    start(1);
    advance(1, 1);  // 200 passes, then the step is emptied
    EXPECT_EQ(memory(1), 0);
    EXPECT_EQ(runtime::sequence_step_buffers[1].current_values[kFocus], kNotSet);
}

TEST_F(SequenceEngine, ADamagedLoopLengthIsCutToOneHundred) {
    playback::SequenceRecord& r = program(1, std::vector<uint16_t>(100, kMemA), 1, playback::kDirectionForward,
                                          playback::kTriggerAutomatic, 0, kEndMem);
    // The byte claims 200 entries, but only 100 are programmed. The steps that come back show the
    // engine plays 100 (steps 2..101) and then goes to the end.
    r.loop_length = 200;
    // Step 2's mode and threshold are out of range. The second start below shows what the engine
    // uses in their place: kFadeWithPermission and no threshold (0).
    r.step_fade_modes[2] = 9;   // no such fade mode
    r.step_thresholds[2] = 99;  // no such threshold
    start(1);
    const std::vector<int> steps = advance(1, 101);
    // steps.end() - 1 leaves out the 101st advance, which must already be the end step.
    EXPECT_EQ(*std::max_element(steps.begin(), steps.end() - 1), 101);
    EXPECT_EQ(steps.back(), 102);
    start(1);
    advance(1, 1);
    EXPECT_EQ(playback::sequence_step_fade_mode[1], playback::kFadeWithPermission);
    EXPECT_EQ(runtime::sequence_thresholds[1][kFocus], 0);
}

// ------------------------------------------------------------------ random

struct RandomCase {
    const char* what;
    int loop_length;
    int16_t current;
    int16_t previous;
    std::vector<int> draws;
    int expected_step;
    // Draws consumed, counting rejected ones.
    int expected_draws;
};

TEST_F(SequenceEngine, RandomStepsAvoidTheLastOnesUntilTenDrawsFail) {
    const std::vector<RandomCase> cases = {
        {"one step repeats", 1, 2, 0, {0}, 2, 1},
        {"of three: not the current", 3, 2, 0, {0, 0, 1}, 3, 3},
        {"of three: the previous may come again", 3, 2, 3, {1}, 3, 1},
        {"of four: neither current nor previous", 4, 3, 2, {1, 0, 2}, 4, 3},
        {"ten failed draws: the last is taken", 4, 3, 2, {1, 1, 1, 1, 1, 1, 1, 1, 1, 0}, 2, 10},
    };
    // Routes the engine's draws through the script for all cases below.
    playback::random_source = scripted_random;
    for (const RandomCase& c : cases) {
        std::vector<uint16_t> loop(static_cast<size_t>(c.loop_length), kMemA);
        program(1, loop, playback::kInfiniteLoops, playback::kDirectionRandom);
        start(1);
        // The current and previous steps are set by hand so each case starts from the pair it
        // names.
        playback::sequence_current_step[1] = c.current;
        playback::sequence_previous_step[1] = c.previous;
        scripted_draws.assign(c.draws.begin(), c.draws.end());
        scripted_draw_count = 0;
        advance(1, 1);
        EXPECT_EQ(step(1), c.expected_step) << c.what;
        EXPECT_EQ(scripted_draw_count, c.expected_draws) << c.what;
        // Every random step moves the old current step into previous.
        EXPECT_EQ(playback::sequence_previous_step[1], c.current) << c.what;
    }
}

TEST_F(SequenceEngine, RandomPlaysLoopCountTimesLengthStepsBeforeTheEnd) {
    playback::random_source = scripted_random;
    // Draws 0, 1, 2 pick steps 2, 3, 4. None of them hits the current or previous step, so each
    // draw is accepted at once.
    scripted_draws.assign({0, 1, 2, 0, 1, 2});
    program(1, {kMemA, kMemB, kMemC}, 2, playback::kDirectionRandom, playback::kTriggerAutomatic, kStartMem, kEndMem);
    start(1);
    // Loop count 2 times length 3 gives six random steps between the start (1) and the end (102).
    EXPECT_EQ(advance(1, 8), (std::vector<int>{1, 2, 3, 4, 2, 3, 4, 102}));
}

TEST_F(SequenceEngine, RandomBelowIsZeroForNothingToDraw) {
    playback::random_source = scripted_random;
    scripted_draws.assign({17});
    // A draw of 17 below 5 comes back as 2, which is 17 mod 5.
    EXPECT_EQ(playback::get_random_below(5), 2);
    // A bound of 0 gives 0.
    EXPECT_EQ(playback::get_random_below(0), 0);
}

// ------------------------------------------------------------------ stop and link

TEST_F(SequenceEngine, AStopPlaysTheEndMemoryThenStops) {
    program(1, {kMemA, kMemB}, playback::kInfiniteLoops, playback::kDirectionForward, playback::kTriggerAutomatic, 0,
            kEndMem);
    start(1);
    advance(1, 1);
    // The stop is honoured on the next advance, not when it is requested.
    playback::sequence_stop_request[1] = 1;
    // This advance leaves loop step 2 for the end step rather than going to step 3.
    advance(1, 1);
    EXPECT_EQ(step(1), 102);
    EXPECT_EQ(memory(1), kEndMem);
    EXPECT_EQ(playback::sequence_run_state(playback::sequence_table[1]), 1) << "still running on its end memory";
    // One more advance after the end memory played stops the sequence. It loads nothing, so the
    // memory stays kEndMem.
    advance(1, 1);
    EXPECT_EQ(playback::sequence_run_state(playback::sequence_table[1]), 0) << "stopped";
    EXPECT_EQ(memory(1), kEndMem);  // nothing more is loaded
}

TEST_F(SequenceEngine, AStopWithoutAnEndMemoryStopsAtOnce) {
    program(1, {kMemA, kMemB}, playback::kInfiniteLoops);
    start(1);
    advance(1, 1);
    playback::sequence_stop_request[1] = 1;
    // With no end memory the same advance stops the sequence, and memory A from step 2 stays the
    // last memory loaded.
    advance(1, 1);
    EXPECT_EQ(playback::sequence_run_state(playback::sequence_table[1]), 0) << "stopped";
    EXPECT_EQ(memory(1), kMemA);
}

TEST_F(SequenceEngine, TheEndFollowsALinkedCueOnlyWhenItIsAnother) {
    playback::current_cue_page = 1;
    playback::current_cue = 1;
    playback::current_cue_point = 1;
    // here is the slot of page 1, cue 1, point 1, which the console is on. other is cue 5 on the
    // same page.
    const int here = playback::current_cue_slot();
    const int other = playback::cue_slot_of(1, 5, 1);

    // The link names the cue the console is in: not called again.
    program(1, {kMemA}, 1).linked_cue = static_cast<uint16_t>(here);
    start(1);
    // Step 2, then the end, then the end again: a link to the cue already live is ignored and the
    // sequence stays on 102.
    advance(1, 3);
    EXPECT_EQ(step(1), 102);
    EXPECT_EQ(playback::current_cue, 1);

    // Otherwise the cue is called, loads its own record of the sequence (the
    // same steps here) and the sequence starts again from its start.
    program(1, {kMemA}, 1).linked_cue = static_cast<uint16_t>(other);
    // Cue 5 holds the same record, so reloading from it changes no steps.
    playback::store_sequence_in_cue(1, other, playback::sequence_table[1]);
    start(1);
    // The first advance plays loop step 2. The second reaches the end, calls cue 5, and the
    // reloaded sequence has no start memory, so it is back on step 2 with memory A.
    advance(1, 2);
    EXPECT_EQ(playback::current_cue, 5);
    EXPECT_EQ(step(1), 2);
    EXPECT_EQ(memory(1), kMemA);
}

// The freeze switch of the sequence, stepped with FREEZE held and the
// sequence key: 0 off, 1 frozen, 2 times kept. A frozen sequence that plays
// to its end stays there; the others call their linked cue.
TEST_F(SequenceEngine, AFrozenSequenceDoesNotFollowItsLinkedCue) {
    struct Case {
        const char* what;
        uint8_t freeze;
        int16_t cue_after;  // the live cue once the sequence has played its end
    };
    const Case cases[] = {
        {"freeze off", 0, 5},
        {"frozen", 1, 1},
        {"times kept", 2, 5},
    };
    const int other = playback::cue_slot_of(1, 5, 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each press of the sequence key with FREEZE held moves the switch on by one. The loop
        // presses until it shows the case's value, whatever the previous case left.
        while (ui::sequence_freeze[1] != c.freeze) {
            rig_.hold(runtime::KEY_FREEZE, 30);
            rig_.press(runtime::KEY_SEQUENCE_A, 50);
            rig_.release(runtime::KEY_FREEZE, 30);
        }
        playback::current_cue_page = 1;
        playback::current_cue = 1;
        playback::current_cue_point = 1;
        playback::SequenceRecord& r = program(1, {kMemA}, 1);
        r.linked_cue = static_cast<uint16_t>(other);
        // With zero fade and wait the poll walks to the end within the 100 ms below.
        r.fade_time = 0;
        r.wait_delay = 0;
        start(1);
        rig_.run_ms(100);
        EXPECT_EQ(playback::current_cue, c.cue_after);
        if (c.cue_after == 1) {
            // A frozen sequence's link is not followed, and it stays on its end step.
            EXPECT_EQ(step(1), 102);
        }
    }
}

// Sequence A comes from cue 1 and links to cue 3. A cue that leaves A as it
// was (transparent for the sequences, without an A of its own) takes the
// link from it: A ends there and the console stays on that cue. A cue that
// loads its own A follows that A's link.
TEST_F(SequenceEngine, ASequenceACueLeftRunningDoesNotFollowItsOldLink) {
    const int cue1 = playback::cue_slot_of(1, 1, 1);
    const int cue2 = playback::cue_slot_of(1, 2, 1);
    const int cue3 = playback::cue_slot_of(1, 3, 1);
    struct Case {
        const char* what;
        bool cue2_has_a;
        int16_t cue_after;
    };
    const Case cases[] = {
        {"cue 2 transparent, without an A", false, 2},
        {"cue 2 transparent, with an A linked to cue 3", true, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Column 1 of the transparency table is the cue's setting for the sequences. Cue 1 is
        // opaque (it loads its A); cue 2 is transparent.
        datafiles::transp_table[static_cast<size_t>(cue1)][1] = datafiles::kTranspOff;
        datafiles::transp_table[static_cast<size_t>(cue2)][1] = datafiles::kTranspOn;
        program(1, {kMemA}, 1).linked_cue = static_cast<uint16_t>(cue3);
        playback::store_sequence_in_cue(1, cue1, sequence_table[1]);
        if (c.cue2_has_a) {
            playback::store_sequence_in_cue(1, cue2, sequence_table[1]);
        } else {
            // An empty record for cue 2: a cue without an A of its own.
            playback::store_sequence_in_cue(1, cue2, playback::SequenceRecord{});
        }
        // Going to cue 1 loads its A, which links to cue 3.
        playback::go_to_cue(static_cast<uint16_t>(cue1), 0, 0);
        start(1);
        // A plays one step under cue 1 before the console moves to cue 2.
        advance(1, 1);
        playback::go_to_cue(static_cast<uint16_t>(cue2), 0, 0);
        // Three advances take the one-entry loop through its count to the end, where the link is
        // or is not followed.
        advance(1, 3);
        EXPECT_EQ(playback::current_cue, c.cue_after);
    }
}

// After a link to a cue that leaves the sequence as it was (transparent for
// it, or blind), the sequence starts again from its start memory with the
// loops it has done: a loop of count 1 plays once, then the end step.
TEST_F(SequenceEngine, ALinkThatReloadsNothingKeepsTheLoopsDone) {
    const int cue1 = playback::cue_slot_of(1, 1, 1);
    const int cue3 = playback::cue_slot_of(1, 3, 1);
    struct Case {
        const char* what;
        uint8_t cue3_transparency;
        bool blind;
    };
    const Case cases[] = {
        {"cue 3 transparent", datafiles::kTranspOn, false},
        {"blind", datafiles::kTranspOff, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Blind is console-wide state. Each case clears it before going to cue 1 so that cue 1
        // loads A normally.
        runtime::run_flags &= ~runtime::RUN_BLIND;
        datafiles::transp_table[static_cast<size_t>(cue1)][1] = datafiles::kTranspOff;
        playback::go_to_cue(static_cast<uint16_t>(cue1), 0, 0);
        datafiles::transp_table[static_cast<size_t>(cue3)][1] = c.cue3_transparency;
        program(1, {kMemA}, 1, playback::kDirectionForward, playback::kTriggerAutomatic, kStartMem, kEndMem).linked_cue =
            static_cast<uint16_t>(cue3);
        // Blind is set only after cue 1 was reached, so it acts on the link to cue 3 alone.
        if (c.blind) runtime::run_flags |= runtime::RUN_BLIND;
        start(1);
        // start, loop, end, the link: start again, end, and no second link.
        EXPECT_EQ(advance(1, 6), (std::vector<int>{1, 2, 102, 1, 102, 102}));
        EXPECT_EQ(playback::current_cue, 3);
        // The end step emptied the step after playing the end memory.
        EXPECT_EQ(memory(1), 0);
    }
    // Cleared so the flag does not carry over to later tests on the same rig.
    runtime::run_flags &= ~runtime::RUN_BLIND;
}

TEST_F(SequenceEngine, ALinkedCueIsNotFollowedWhileADialogHasTheSequenceKeys) {
    playback::current_cue_page = 1;
    playback::current_cue = 1;
    playback::current_cue_point = 1;
    program(1, {kMemA}, 1).linked_cue = static_cast<uint16_t>(playback::cue_slot_of(1, 5, 1));
    // The flag that marks the sequence keys as held by a dialog; with it set the end is played but
    // its link is not called.
    runtime::run_flags |= runtime::RUN_SEQUENCE_KEYS_TAKEN;
    start(1);
    advance(1, 3);
    EXPECT_EQ(playback::current_cue, 1);
    EXPECT_EQ(memory(1), 0);
}

// ------------------------------------------------------------------ step images

TEST_F(SequenceEngine, ALoadedStepStartsFromWhatLayerZeroShows) {
    // Layer 0 gives the focus a value and leaves the next record unset, so the load shows both
    // sources of a previous value.
    runtime::layer_values[0][kFocus] = 77;
    runtime::layer_values[0][kFocus + 1] = kNotSet;
    // A dimmer's previous value comes from sequence 2's own dimmer table (33), not from the 200 in
    // layer 0.
    runtime::sequence_dimmer_values[2][kDimmer11] = 33;
    runtime::layer_values[0][kDimmer11] = 200;  // a dimmer starts from what this source gave it
    // Threshold table 7 holds 128 for the focus; the load copies it into sequence 2's thresholds.
    uint8_t* table = datafiles::allocate_threshold_table(7);
    ASSERT_NE(table, nullptr);
    table[kFocus] = 128;

    playback::load_sequence_step(2, kMemC, 7);
    const runtime::SequenceStepBuffer& b = runtime::sequence_step_buffers[2];
    EXPECT_EQ(b.previous_values[kFocus], 77);
    // A record unset in layer 0 starts from 0, while its new value stays unset because memory C
    // does not set it either.
    EXPECT_EQ(b.previous_values[kFocus + 1], 0);
    EXPECT_EQ(b.previous_values[kDimmer11], 33);
    // The current values are memory C's: focus 30 and dimmer 128.
    EXPECT_EQ(b.current_values[kFocus], 30);
    EXPECT_EQ(b.current_values[kDimmer11], 128);
    EXPECT_EQ(b.current_values[kFocus + 1], kNotSet);
    EXPECT_EQ(runtime::sequence_thresholds[2][kFocus], 128);

    // The previous focus is still taken from layer 0 (77), not from the 30 just loaded. Threshold
    // 0 clears the thresholds.
    playback::load_sequence_step(2, kMemD, 0);  // no threshold
    EXPECT_EQ(b.previous_values[kFocus], 77);
    EXPECT_EQ(runtime::sequence_thresholds[2][kFocus], 0);
}

// ------------------------------------------------------------------ through the poll

TEST_F(SequenceEngine, AnAutomaticSequenceCrossfadesWaitsAndStepsOnStage) {
    program(1, {kMemA, kMemB}, playback::kInfiniteLoops).fade_time = 100;  // 1 s
    sequence_table[1].wait_delay = 50;                                     // 0.5 s
    // Without FLAG_FADES the dimmer would not fade, so the stage value at half time would not be
    // about 128.
    runtime::channel_flags[kDimmer11] |= runtime::FLAG_FADES;
    // Memory A: dimmer 255; from dark it fades in over the second.
    start(1);
    // With no start memory, 2 ms of poll take the first loop step and start its crossfade.
    rig_.run_ms(2);
    EXPECT_EQ(step(1), 2);
    rig_.run_ms(500);
    // 500 ms of a 1 s fade is about half of 65535. 1500 allows for the poll's timing.
    EXPECT_NEAR(progress(1), 32768, 1500);
    show_on_stage();
    // From 0 toward 255, half-way gives about 128 on universe 2, address 57.
    EXPECT_NEAR(rig_.dmx(2, kDimmer11Address), 128, 8);

    rig_.run_ms(600);  // complete, waiting
    // 1.1 s in: the crossfade is full, and the 0.5 s wait now runs from its completion.
    EXPECT_EQ(progress(1), 65535u);
    EXPECT_EQ(step(1), 2);
    show_on_stage();
    EXPECT_EQ(rig_.dmx(2, kDimmer11Address), 255);

    rig_.run_ms(500);  // the wait delay ends: memory B
    EXPECT_EQ(step(1), 3);
    EXPECT_EQ(memory(1), kMemB);
    // The label shows the memory number of the new step, 102 for memory B.
    EXPECT_STREQ(playback::sequence_step_labels[1][0].data(), "102");
}

TEST_F(SequenceEngine, FadeModeFourCompletesAtOnceAndTheWaitStartsThen) {
    playback::SequenceRecord& r = program(1, {kMemA, kMemB}, playback::kInfiniteLoops);
    r.fade_time = 1000;
    r.wait_delay = 30;  // 0.3 s
    r.step_fade_modes[2] = playback::kSnapFull;
    r.step_fade_modes[3] = playback::kSnapFull;
    start(1);
    rig_.run_ms(3);
    // kSnapFull sets progress to 65535 within a few ms, despite a 10 s fade time.
    EXPECT_EQ(progress(1), 65535u);
    // At 253 ms the 0.3 s wait, which started when the snap completed, has not run out.
    rig_.run_ms(250);
    EXPECT_EQ(step(1), 2);
    rig_.run_ms(100);
    // At 353 ms it has, so the next snapped step is on.
    EXPECT_EQ(step(1), 3);
}

TEST_F(SequenceEngine, AWaitDelayOfZeroStepsInThePollAfterTheCrossfade) {
    playback::SequenceRecord& r = program(1, {kMemA, kMemB}, playback::kInfiniteLoops);
    r.fade_time = 0;
    r.wait_delay = 0;
    start(1);
    int changes = 0;
    int last = step(1);
    for (int ms = 0; ms < 10; ++ms) {
        rig_.run_ms(1);
        changes += step(1) != last ? 1 : 0;
        last = step(1);
    }
    // Zero fade and wait still take a poll to complete the crossfade and another to step, so ten
    // polls give about five changes.
    EXPECT_GE(changes, 4);  // a step every other poll
}

TEST_F(SequenceEngine, GoCutsARunningManualCrossfadeAndStartsTheNextAfterACompleteOne) {
    playback::SequenceRecord& r = program(1, {kMemA, kMemB, kMemC}, playback::kInfiniteLoops,
                                          playback::kDirectionForward, playback::kTriggerManual);
    r.fade_time = 100;
    start(1);
    rig_.run_ms(5);
    // A manual trigger takes no step by itself, not even the first.
    EXPECT_EQ(step(1), 0) << "a manual sequence waits for its crossfade control";
    playback::sequence_go_request[1] = 1;
    rig_.run_ms(10);
    EXPECT_EQ(step(1), 2);
    rig_.run_ms(300);
    EXPECT_GT(progress(1), 0u);
    EXPECT_LT(progress(1), 65535u);
    // A GO on a running crossfade moves to the next step at once instead of waiting for it to
    // finish.
    playback::sequence_go_request[1] = 1;  // during the crossfade: the next step at once
    rig_.run_ms(2);
    EXPECT_EQ(step(1), 3);
    rig_.run_ms(1200);
    EXPECT_EQ(progress(1), 65535u);
    EXPECT_EQ(step(1), 3) << "a complete manual crossfade waits for GO";
    playback::sequence_go_request[1] = 1;
    rig_.run_ms(2);
    EXPECT_EQ(step(1), 4);
    // GO after a complete crossfade starts the next step's crossfade running.
    EXPECT_EQ(playback::sequence_crossfade[1].running, 1);
}

TEST_F(SequenceEngine, TheCrossfadeControlStepsAManualSequenceWithoutRunningIt) {
    program(1, {kMemA, kMemB}, playback::kInfiniteLoops, playback::kDirectionForward, playback::kTriggerManual);
    start(1);
    playback::sequence_go_request[1] = 1;
    rig_.run_ms(10);
    ASSERT_EQ(step(1), 2);
    // A go request of 2 steps the sequence without starting a crossfade: progress stays at 0 and
    // the crossfade control is at 0.
    playback::sequence_go_request[1] = 2;
    rig_.run_ms(2);
    EXPECT_EQ(step(1), 3);
    EXPECT_EQ(playback::sequence_crossfade[1].running, 0);
    EXPECT_EQ(progress(1), 0u);
    EXPECT_EQ(playback::sequence_control_positions[1][playback::kControlCrossfade], 0);
}

TEST_F(SequenceEngine, SyncMembersStartTheirWaitsTogetherAndEachStepsAfterItsOwn) {
    playback::SequenceRecord& a = program(1, {kMemA, kMemB}, playback::kInfiniteLoops);
    a.fade_time = 50;    // 0.5 s
    a.wait_delay = 100;  // 1 s
    // The sync bit puts both sequences in one group.
    a.mode |= 1 << playback::kSequenceSyncShift;
    playback::SequenceRecord& b = program(2, {kMemC, kMemD}, playback::kInfiniteLoops);
    b.fade_time = 100;  // 1 s
    b.wait_delay = 20;  // 0.2 s
    b.mode |= 1 << playback::kSequenceSyncShift;
    start(1);
    start(2);
    // Sequence 1's 0.5 s fade ends first, but its wait starts only when sequence 2's 1 s fade is
    // complete too.
    rig_.run_ms(1100);  // both complete at about 1.0 s: the waits start together
    EXPECT_EQ(step(1), 2);
    EXPECT_EQ(step(2), 2);
    // Sequence 1 has finished its fade and now waits on the group.
    EXPECT_EQ(playback::sequence_sync_waiting[1], 1);
    rig_.run_ms(200);  // 1.3 s: sequence 2's wait is over
    // Sequence 2's 0.2 s wait runs from about 1.0 s, so it steps by 1.3 s, while sequence 1 is
    // still in its 1 s wait.
    EXPECT_EQ(step(2), 3);
    EXPECT_EQ(step(1), 2);
    rig_.run_ms(800);  // 2.1 s: sequence 1's too
    // Sequence 1's 1 s wait from about 1.0 s has ended by 2.1 s.
    EXPECT_EQ(step(1), 3);
}

TEST_F(SequenceEngine, AGoOnAHandSteppedSyncMemberStepsTheIdleAutomaticOnes) {
    playback::SequenceRecord& a = program(1, {kMemA, kMemB}, playback::kInfiniteLoops);
    a.fade_time = 10;
    // A 100 s wait, so only the sync GO below can step sequence 1 within the test.
    a.wait_delay = 10000;
    a.mode |= 1 << playback::kSequenceSyncShift;
    playback::SequenceRecord& b = program(2, {kMemC, kMemD}, playback::kInfiniteLoops, playback::kDirectionForward,
                                          playback::kTriggerManual);
    b.fade_time = 10;
    b.mode |= 1 << playback::kSequenceSyncShift;
    start(1);
    start(2);
    // The first GO takes the manual member's first step. The automatic member takes its own first
    // step.
    playback::sequence_go_request[2] = 1;
    rig_.run_ms(500);
    ASSERT_EQ(step(1), 2);
    ASSERT_EQ(step(2), 2);
    playback::sequence_go_request[2] = 1;
    rig_.run_ms(3);
    EXPECT_EQ(step(2), 3);
    // The GO on the manual member also steps the automatic member, which is idle in its long wait.
    EXPECT_EQ(step(1), 3);
}

TEST_F(SequenceEngine, ASoundBandStepsOnEveryNthBeat) {
    playback::SequenceRecord& r = program(1, {kMemA, kMemB, kMemC}, playback::kInfiniteLoops);
    r.sound_band = 2;
    r.beats_per_step = 2;  // every third beat
    start(1);
    rig_.run_ms(2);
    // A sound-triggered sequence still takes its first step without waiting for a beat.
    ASSERT_EQ(step(1), 2);  // the first step is taken at once
    std::vector<int> steps;
    for (uint32_t beat = 1; beat <= 6; ++beat) {
        // The band's beat counter is raised directly, one beat per pass, as a beat detector would
        // raise it.
        synchro::audio_beat_counters[2] = beat;
        rig_.run_ms(3);
        steps.push_back(step(1));
    }
    // Beats 1 and 2 leave step 2; beat 3 steps to 3; beats 4 and 5 do nothing; beat 6 steps to 4.
    EXPECT_EQ(steps, (std::vector<int>{2, 2, 3, 3, 3, 4}));
}

TEST_F(SequenceEngine, TapTempoStepsABeatSequence) {
    program(1, {kMemA, kMemB, kMemC, kMemD}, playback::kInfiniteLoops, playback::kDirectionForward,
            playback::kTriggerBeat);
    start(1);
    // A beat-triggered sequence takes its first step on a GO.
    playback::sequence_go_request[1] = 1;
    rig_.run_ms(10);
    ASSERT_EQ(step(1), 2);
    playback::sequence_tap_period[1] = 300;
    playback::sequence_tap_phase[1] = 0;
    // The tap tempo is set as tapping would set it: a 300 ms period from phase 0, marked valid.
    playback::sequence_tap_valid[1] = 1;
    rig_.run_ms(310);
    EXPECT_EQ(step(1), 3);
    rig_.run_ms(300);
    // Each further 300 ms period takes one more step.
    EXPECT_EQ(step(1), 4);
}

TEST_F(SequenceEngine, AStoppedSequenceKeepsNoRequestsOrTimers) {
    // Programmed but never started: the run field is 0.
    program(1, {kMemA}, playback::kInfiniteLoops);
    playback::sequence_go_request[1] = 1;
    playback::sequence_advance_request[1] = 1;
    playback::sequence_wait_timer[1] = 500;
    playback::sequence_crossfade[1].running = 1;
    // A single poll pass clears every pending request and timer of a stopped sequence.
    rig_.run_ms(2);
    EXPECT_EQ(playback::sequence_go_request[1], 0);
    EXPECT_EQ(playback::sequence_advance_request[1], 0);
    EXPECT_EQ(playback::sequence_wait_timer[1], 0u);
    EXPECT_EQ(playback::sequence_crossfade[1].running, 0);
    EXPECT_EQ(step(1), 0);
}

// Sequence 1 steps, after its crossfade completed, to the level the dimmer
// already shows through sequence 2 (highest takes precedence): the step
// finds the dimmer settled and shown, so it stays there, even in a fade
// mode where the latest value takes precedence.
TEST_F(SequenceEngine, AStepAfterACompleteCrossfadeLeavesADimmerAtTheLevelItShows) {
    constexpr int16_t kLow = 120, kHigh = 121;
    // Focus is left unset so that only the dimmer differs between the two memories: 100 and 150.
    store(kLow, 100, kNotSet);
    store(kHigh, 150, kNotSet);
    playback::SequenceRecord& first = program(1, {kLow, kHigh}, playback::kInfiniteLoops);
    first.fade_time = 10;   // 0.1 s
    first.wait_delay = 20;  // 0.2 s
    // Step 3 (memory kHigh) uses the fade mode in which, per the comment above, the latest value
    // takes precedence.
    first.step_fade_modes[3] = playback::kFadeLtpDimmers;
    playback::SequenceRecord& second = program(2, {kHigh}, playback::kInfiniteLoops);
    second.fade_time = 10;
    // Sequence 2 holds the dimmer at 150 and never steps again within the test.
    second.wait_delay = 10000;
    runtime::channel_flags[kDimmer11] |= runtime::FLAG_FADES;
    start(1);
    start(2);
    rig_.run_ms(150);
    show_on_stage();
    ASSERT_EQ(step(1), 2);
    ASSERT_EQ(progress(1), 65535u);
    // Sequence 1's 100 is below sequence 2's 150, so the stage shows 150.
    EXPECT_EQ(rig_.dmx(2, kDimmer11Address), 150);

    // Polls 1 ms at a time, at most 400, until sequence 1 steps to kHigh, so the checks below see
    // the first passes after the step.
    for (int ms = 0; ms < 400 && step(1) == 2; ++ms) rig_.run_ms(1);
    ASSERT_EQ(memory(1), kHigh);
    // The step puts no fade for the dimmer on the cue fade list.
    EXPECT_EQ(runtime::cue_fade_lists.channels[kDimmer11], 0);
    for (int n = 0; n < 6; ++n) {
        show_on_stage();
        EXPECT_EQ(rig_.dmx(2, kDimmer11Address), 150) << "poll " << n;
        rig_.run_ms(8);
    }
}

TEST_F(SequenceEngine, AClockThatRestartedReanchorsTheCrossfade) {
    // 600 ms of clock first, so the anchor set 500 ms back below is still after the clock started.
    rig_.run_ms(600);
    program(1, {kMemA}, playback::kInfiniteLoops).fade_time = 100;
    playback::sequence_crossfade[1].progress = 20000;
    playback::sequence_fade_anchor_progress[1] = 10000;
    // An anchor 5 s ahead of the clock looks like a clock that restarted.
    playback::sequence_fade_anchor_time[1] = runtime::clock_ms + 5000;
    playback::update_sequence_crossfade(1);
    EXPECT_EQ(progress(1), 20000u);
    // The update keeps the progress and anchors again at the current time. Going by the next
    // result, it also anchors at progress 20000, not the 10000 set above.
    EXPECT_EQ(playback::sequence_fade_anchor_time[1], runtime::clock_ms);
    EXPECT_EQ(playback::sequence_crossfade[1].inverse_progress, 65535u - 20000u);
    // 500 ms into a 1 s fade from the anchor: half of the rest.
    playback::sequence_fade_anchor_time[1] = runtime::clock_ms - 500;
    playback::update_sequence_crossfade(1);
    // 500 ms of the 1 s fade add 65535 * 500 / 1000 = 32767 to the anchor's 20000.
    EXPECT_EQ(progress(1), 20000u + 32767u);
    // The crossfade control shows progress / 257 on a 0..255 scale: 52767 / 257 = 205.
    EXPECT_EQ(playback::sequence_control_positions[1][playback::kControlCrossfade], (20000 + 32767) / 257);
}

TEST_F(SequenceEngine, TheGoAndStartKeysShowWhatEachSequenceWaitsFor) {
    // Per-sequence GO and RUN keys exist on this rig only when the sequence_belts option is set.
    ASSERT_NE(runtime::hw_option_flags.sequence_belts, 0);
    const int16_t go_a = runtime::sequence_key(1, runtime::SequenceKey::go);
    const int16_t run_a = runtime::sequence_key(1, runtime::SequenceKey::run);
    const int16_t go_b = runtime::sequence_key(2, runtime::SequenceKey::go);
    program(1, {kMemA, kMemB}, playback::kInfiniteLoops, playback::kDirectionForward, playback::kTriggerManual);
    program(2, {kMemC}, playback::kInfiniteLoops);
    start(1);
    start(2);
    // 20 ms of poll let the LEDs follow: sequence 2 has taken its step, and manual sequence 1
    // still waits.
    rig_.run_ms(20);
    EXPECT_EQ(runtime::key_led_cache[static_cast<size_t>(go_a)], runtime::LED_ON) << "manual, no crossfade running";
    EXPECT_EQ(runtime::key_led_cache[static_cast<size_t>(go_b)], runtime::LED_OFF) << "automatic";
    EXPECT_EQ(runtime::key_led_cache[static_cast<size_t>(run_a)], runtime::LED_BLINK_BOTH) << "no memory yet";
    playback::sequence_go_request[1] = 1;
    rig_.run_ms(5);
    EXPECT_EQ(runtime::key_led_cache[static_cast<size_t>(go_a)], runtime::LED_OFF) << "its crossfade runs";
    // The RUN key goes steady once the GO has loaded a memory into sequence 1.
    EXPECT_EQ(runtime::key_led_cache[static_cast<size_t>(run_a)], runtime::LED_ON);
}

}  // namespace
