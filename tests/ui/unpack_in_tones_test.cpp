// A damaged list (an item out of range, a count with no list) makes an
// unpack sound its tone, and the show's jobs run in every tone. The jobs
// here unpack other memories themselves: a sequence stepping every 0.1 s, a
// playback loading at a follow GO, a one-cue chase following itself with
// tracking (its GO empties the trace cache). Whatever runs in the tone, a
// command takes the values of its own memory, and the console runs on.
//
// Demo rig records: fixture 1 focus 9, fixture 11 (DIMMER) intensity 145.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <new>
#include <string>
#include <vector>

#include "../programmer/programmer_test_rig.h"
#include "datafiles/cue_memory_file.h"
#include "memcheck/memcheck.h"
#include "memories/cue_memories.h"
#include "memories/memories.h"
#include "memories/memory_index.h"
#include "memories/memory_store.h"
#include "playback/cue_fades.h"
#include "playback/cue_tables.h"
#include "playback/key_groups.h"
#include "playback/playback_jobs.h"
#include "playback/playback_state.h"
#include "playback/sequence_engine.h"
#include "runtime/console_flags.h"
#include "runtime/console_state.h"
#include "runtime/show_tables.h"
#include "runtime/timers.h"
#include "setup/setup_data.h"
#include "ui/memory_access.h"

namespace {

using datafiles::MemoryItem;

constexpr int16_t kFocus = 9;
constexpr int16_t kDimmer11 = 145;
constexpr uint16_t kNotSet = runtime::kValueNotSet;

// The damaged lists and what their commands must take from them.
constexpr int16_t kDamagedCueMemory = 7;  // run by cue 2/1.1
constexpr int16_t kDamagedMemory = 30;
constexpr uint16_t kOwnFocus = 77;
constexpr uint16_t kOwnDimmer = 66;

// What the jobs unpack.
constexpr int16_t kStepMemoryA = 11;  // sequence 4's two steps
constexpr int16_t kStepMemoryB = 12;
constexpr int16_t kPlaybackMemory = 13;  // the chase cue's playback 1
constexpr int16_t kChaseCueMemory = 8;  // run by cue 1/2.1
constexpr int kSequence = 4;

enum class Reader { cue_memory_recall, memory_recall, go, trace };
enum class Cause { item_out_of_range, count_without_list };
enum class Job { sequence_steps, playback_loads, chase_follows };

struct Row {
    Reader reader;
    Cause cause;
    Job job;
};

std::string row_name(const testing::TestParamInfo<Row>& info) {
    static const char* const readers[] = {"CueMemoryRecall", "MemoryRecall", "Go", "Trace"};
    static const char* const causes[] = {"ItemOutOfRange", "CountWithoutList"};
    static const char* const jobs[] = {"SequenceSteps", "PlaybackLoads", "ChaseFollows"};
    const Row& r = info.param;
    return std::string(readers[static_cast<int>(r.reader)]) + "_" + causes[static_cast<int>(r.cause)] + "_" +
           jobs[static_cast<int>(r.job)];
}

int read_slot() { return playback::cue_slot_of(2, 1, 1); }
int chase_slot() { return playback::cue_slot_of(1, 2, 1); }

class UnpackInATone : public programmer_test::DemoRig, public testing::WithParamInterface<Row> {
protected:
    void SetUp() override {
        DemoRig::SetUp();
        runtime::mode_flags |= runtime::MODE_CUE_TIMING;
        runtime::show_time_frozen = 0;
        // Page 1 traces its cues.
        setup::setup_data.set_u8(setup::kSetupCuePageTracing, 1);
        setup::setup_data.set_u8(setup::kSetupAutotrace, 0);
        setup::setup_data.set_u8(setup::kSetupAutoprepare, 0);

        // Cue 2/1.1 runs the damaged cue memory: focus 77, dimmer 66 and
        // one value of a record no console has; or a count with no list.
        if (GetParam().cause == Cause::item_out_of_range) {
            set_cue_memory(kDamagedCueMemory, {{0, kFocus, kOwnFocus}, {0, 60000, 5}, {0, kDimmer11, kOwnDimmer}});
        } else {
            datafiles::memcue_index[kDamagedCueMemory].count = 3;
        }
        program_point(read_slot(), kDamagedCueMemory);
        memories::memory_index[kDamagedMemory].count = 2;
        memories::memory_used[kDamagedMemory] = 1;

        store(kStepMemoryA, {{kFocus, 10}, {kDimmer11, 200}});
        store(kStepMemoryB, {{kFocus, 20}, {kDimmer11, 210}});
        store(kPlaybackMemory, {{kFocus, 40}, {kDimmer11, 220}});
        start_job(GetParam().job);
        rig_.run_ms(600);
        ASSERT_TRUE(job_runs());
    }

    static void set_cue_memory(int16_t m, const std::vector<MemoryItem>& items) {
        auto* list = static_cast<MemoryItem*>(memcheck::mc_malloc_at(items.size() * sizeof(MemoryItem), __FILE__, __LINE__));
        std::copy(items.begin(), items.end(), list);
        datafiles::memcue_items[static_cast<size_t>(m)] = list;
        datafiles::memcue_index[static_cast<size_t>(m)].count = static_cast<int32_t>(items.size());
        datafiles::memcue_used[static_cast<size_t>(m)] = 1;
    }

    template <typename Record>
    static Record& put_record(Record*& entry) {
        if (entry != nullptr) memcheck::mc_free_at(entry, __FILE__, __LINE__);
        entry = new (memcheck::mc_malloc_at(sizeof(Record), __FILE__, __LINE__)) Record{};
        entry->flags = playback::CUE_RECORD_IN_CUE;
        return *entry;
    }

    // A programmed cue slot whose point cue runs cue memory m, ending at once.
    static playback::PointcueRecord& program_point(int slot, int16_t m) {
        playback::PointcueRecord& r = put_record(playback::cue_pointcue_table[static_cast<size_t>(slot)]);
        r.point_memory = m;
        r.fade_mode = 1;
        r.delay_out = playback::kEndlessTenths;
        r.hold = playback::kEndlessTenths;
        playback::cue_header_table[static_cast<size_t>(slot)].programmed = 1;
        playback::update_cue_programmed_flag(static_cast<int16_t>(slot));
        return r;
    }

    static void store(int16_t memory, std::initializer_list<std::pair<int, uint16_t>> values) {
        std::vector<uint16_t> v(runtime::kShowRecords + 1, kNotSet);
        for (const auto& [record, value] : values) v[static_cast<size_t>(record)] = value;
        ASSERT_TRUE(memories::pack_memory(memory, v.data(), nullptr, nullptr, nullptr, nullptr));
    }

    void start_job(Job job) {
        if (job == Job::sequence_steps) {
            // Sequence 4 steps between two memories every 0.1 s.
            playback::SequenceRecord& r = playback::sequence_table[kSequence];
            r = playback::SequenceRecord{};
            r.flags = 1;
            // Five steps to a loop: the step a run of 400 ms ends on differs
            // from the one it began on.
            for (int i = 1; i <= 5; ++i) r.loop_memories[i] = i % 2 == 1 ? kStepMemoryA : kStepMemoryB;
            r.loop_length = 5;
            r.loop_count = playback::kInfiniteLoops;
            r.fade_time = 5;
            r.wait_delay = 5;
            r.mode = 1;  // automatic, forward, running
            playback::sequence_current_step[kSequence] = 0;
            playback::sequence_loops_done[kSequence] = 0;
            playback::sequence_crossfade[kSequence] = playback::SequenceCrossfade{};
            return;
        }
        // Cue 1/2.1 follows itself after a hold of 0.2 s, on a page that traces.
        set_cue_memory(kChaseCueMemory, {{0, kFocus, 30}});
        playback::PointcueRecord& chase = program_point(chase_slot(), kChaseCueMemory);
        chase.hold = 2;
        chase.linked_cue = static_cast<int16_t>(chase_slot());
        chase.link_mode = 1;
        if (job == Job::playback_loads) {
            // The chase cue loads playback 1, which runs with another memory
            // in the same modes: the load compares the two by an unpack.
            playback::PlaybackRecord& stored = put_record(
                playback::cue_playback_table[static_cast<size_t>((chase_slot() - 1) * playback::kPlaybacks + 1)]);
            stored.flags |= playback::kProgrammed;
            stored.memory = kPlaybackMemory;
            programmer_test::load_playback_with_memory(1, kStepMemoryA);
            rig_.set_playback_fader(1, 255);
        }
        playback::go_to_cue(static_cast<uint16_t>(chase_slot()), 0, 0);
    }

    // The row's job went on in the last run.
    bool job_runs() {
        const auto seen = progress();
        rig_.run_ms(400);
        return progress() != seen;
    }
    std::pair<uint32_t, uint32_t> progress() const {
        if (GetParam().job == Job::sequence_steps) {
            return {playback::sequence_crossfade[kSequence].progress, static_cast<uint32_t>(playback::sequence_current_step[kSequence])};
        }
        return {playback::pointcue_follow_time, static_cast<uint32_t>(playback::last_pointcue_started)};
    }

    uint16_t own_focus() const { return GetParam().cause == Cause::item_out_of_range ? kOwnFocus : kNotSet; }
    uint16_t own_dimmer() const { return GetParam().cause == Cause::item_out_of_range ? kOwnDimmer : kNotSet; }
};

TEST_P(UnpackInATone, TheCommandTakesItsOwnValuesAndTheConsoleRunsOn) {
    const Row row = GetParam();
    const uint64_t before_ms = rig_.now_ms();
    switch (row.reader) {
        case Reader::cue_memory_recall:
            memories::recall_cue_memory(1, 1, 2);
            EXPECT_EQ(runtime::programmer_values[kFocus], own_focus());
            EXPECT_EQ(runtime::programmer_values[kDimmer11], own_dimmer());
            break;
        case Reader::memory_recall:
            memories::recall_memory(kDamagedMemory, 0);
            EXPECT_EQ(runtime::programmer_values[kFocus], kNotSet);
            EXPECT_EQ(runtime::programmer_values[kDimmer11], kNotSet);
            break;
        case Reader::go: {
            // The chase's own GOs set focus; the dimmer is this GO's alone.
            playback::go_pointcue(kDamagedCueMemory, static_cast<uint16_t>(read_slot()), 0, 0);
            const runtime::SequenceStepBuffer& targets = runtime::sequence_step_buffers[6];
            EXPECT_EQ(targets.current_values[kDimmer11], own_dimmer());
            if (row.job == Job::sequence_steps) {
                EXPECT_EQ(targets.current_values[kFocus], own_focus());
            }
            break;
        }
        case Reader::trace:
            EXPECT_EQ(static_cast<uint16_t>(ui::trace_cue_values(kDamagedCueMemory, kFocus, ui::ITEM_VALUE,
                                                                 static_cast<int16_t>(read_slot()), 0)),
                      own_focus());
            EXPECT_EQ(static_cast<uint16_t>(ui::trace_cue_values(kDamagedCueMemory, kDimmer11, ui::ITEM_VALUE,
                                                                 static_cast<int16_t>(read_slot()), 0)),
                      own_dimmer());
            break;
    }
    // The damaged list sounded its tone, in which the job ran.
    EXPECT_GE(rig_.now_ms() - before_ms, ui::kSkippedItemBeep_ms);
    EXPECT_FALSE(rig_.finished());
    EXPECT_TRUE(job_runs());
}

constexpr Row kRows[] = {
    {Reader::cue_memory_recall, Cause::item_out_of_range, Job::sequence_steps},
    {Reader::cue_memory_recall, Cause::item_out_of_range, Job::playback_loads},
    {Reader::cue_memory_recall, Cause::item_out_of_range, Job::chase_follows},
    {Reader::cue_memory_recall, Cause::count_without_list, Job::sequence_steps},
    {Reader::memory_recall, Cause::count_without_list, Job::sequence_steps},
    {Reader::memory_recall, Cause::count_without_list, Job::playback_loads},
    {Reader::memory_recall, Cause::count_without_list, Job::chase_follows},
    {Reader::go, Cause::item_out_of_range, Job::sequence_steps},
    {Reader::go, Cause::item_out_of_range, Job::chase_follows},
    {Reader::go, Cause::count_without_list, Job::sequence_steps},
    {Reader::trace, Cause::item_out_of_range, Job::chase_follows},
    {Reader::trace, Cause::count_without_list, Job::chase_follows},
};

INSTANTIATE_TEST_SUITE_P(Rows, UnpackInATone, testing::ValuesIn(kRows), row_name);

}  // namespace
