// The per-record show tables: allocated once, refilled at every show start,
// the setup's tables kept while the fixture setup is open.
#include "runtime/show_tables.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "memcheck/heap_use.h"
#include "memcheck/memcheck.h"
#include "runtime/console_state.h"
#include "runtime/lamp_commands.h"

namespace {

using runtime::kShowFigureBytes;
using runtime::kShowGeneratorBytes;
using runtime::kShowRecords;

// Each table is allocated with one element more than its size, so the size itself is the last
// index the tests write; a record table, for example, holds kShowRecords + 1 entries and index
// 2048 is its last.
constexpr size_t kLastRecord = kShowRecords;              // 2048
constexpr size_t kLastGeneratorByte = kShowGeneratorBytes;  // 12288
constexpr size_t kLastFigureByte = kShowFigureBytes;       // 7000

// An allocator that records the sizes asked for and fails from a given call on.
std::vector<size_t> requested_sizes;
size_t failing_call = 0;  // 1-based; 0 = never fails

// Takes the place of the table allocator in the tests that set it. Each size is logged before the
// failure check, so requested_sizes also holds the request that failed; the other requests pass on
// to memcheck::mc_malloc_at with the caller's file and line.
void* recording_allocator(size_t size, const char* file, unsigned line) {
    requested_sizes.push_back(size);
    // The count is taken after the push. With failing_call = 48, calls 1 to 47 succeed, and call
    // 48 and every later call return nullptr.
    if (failing_call != 0 && requested_sizes.size() >= failing_call) return nullptr;
    return memcheck::mc_malloc_at(size, file, line);
}

// Counts allocations against the global show_table_allocations, which keeps growing from test to
// test. TearDown frees the tables and puts the memcheck allocator back. That way a test that
// swapped in the recording allocator, or made it fail, still leaves the next test with no tables
// and a working allocator.
class ShowTables : public ::testing::Test {
protected:
    void SetUp() override {
        // requested_sizes and failing_call are globals shared by every test, so each test starts
        // them empty and never failing.
        requested_sizes.clear();
        failing_call = 0;
        allocations_before = runtime::show_table_allocations;
    }
    void TearDown() override {
        runtime::free_tables();
        runtime::show_table_allocator = memcheck::mc_malloc_at;
    }
    // This is the number of allocations made since SetUp, found as the difference from the
    // counter's value at that moment.
    uint32_t allocated() const { return runtime::show_table_allocations - allocations_before; }

    uint32_t allocations_before = 0;
};

TEST_F(ShowTables, AllocatedInOrderWithOneElementMoreThanTheirSize) {
    runtime::show_table_allocator = recording_allocator;
    ASSERT_TRUE(runtime::allocate_show_tables());
    // At least 135 requests must exist: 5 sequence buffers, three sets of 42 playback tables, and
    // 4 cue fade lists. The tables after these are checked only through the last request.
    ASSERT_GE(requested_sizes.size(), 5u + 3 * 42 + 4);
    const size_t n = kShowRecords + 1;
    const size_t n6 = kShowGeneratorBytes + 1;
    const size_t figures = kShowFigureBytes + 1;
    size_t i = 0;
    for (int s = 1; s <= 5; ++s, ++i) EXPECT_EQ(requested_sizes[i], n) << "sequence run buffer " << s;
    for (int p = 1; p <= 42; ++p, ++i) EXPECT_EQ(requested_sizes[i], n) << "playback channel bytes " << p;
    for (int p = 1; p <= 42; ++p, ++i) EXPECT_EQ(requested_sizes[i], n6) << "playback generator bytes " << p;
    for (int p = 1; p <= 42; ++p, ++i) EXPECT_EQ(requested_sizes[i], figures) << "playback figure bytes " << p;
    // The four cue fade lists follow the record, generator and figure counts, except the third
    // list, which asks for 701 bytes.
    EXPECT_EQ(requested_sizes[i++], n);        // cue fade lists
    EXPECT_EQ(requested_sizes[i++], n6);
    EXPECT_EQ(requested_sizes[i++], 701u);
    EXPECT_EQ(requested_sizes[i++], figures);
    // The dark fixture list comes last and is sized in bytes, as n entries of DarkFixtureEntry.
    EXPECT_EQ(requested_sizes.back(), n * sizeof(runtime::DarkFixtureEntry));
    // Every request succeeded, and each one raised the counter once.
    EXPECT_EQ(allocated(), requested_sizes.size());
}

TEST_F(ShowTables, ASecondAllocationAndEveryResetKeepTheSameTables) {
    // A second allocate_show_tables allocates nothing. The counter stays put, and the three
    // pointers, one from each kind of table, do not move across either reset.
    ASSERT_TRUE(runtime::allocate_show_tables());
    const uint32_t allocations = runtime::show_table_allocations;
    uint16_t* const layer = runtime::layer_values[42];
    runtime::FunctionRecord* const records = runtime::function_record_table;
    runtime::CueFadeRecord* const extras = runtime::cue_fade_records.extras;

    runtime::reset_show_tables();
    ASSERT_TRUE(runtime::allocate_show_tables());
    runtime::reset_show_tables();
    EXPECT_EQ(runtime::show_table_allocations, allocations);
    EXPECT_EQ(runtime::layer_values[42], layer);
    EXPECT_EQ(runtime::function_record_table, records);
    EXPECT_EQ(runtime::cue_fade_records.extras, extras);
}

// A clean start keeps the cue fade tables' storage for the next start: it
// comes back filled as fresh storage, and the heap's figure is the same.
TEST_F(ShowTables, TheNextStartAfterACleanStartHasFreshCueFadeTablesAndTheSameHeapFigure) {
    ASSERT_TRUE(runtime::allocate_show_tables());
    runtime::CueFadeRecord* const subs = runtime::cue_fade_records.sub_channels;
    // The test writes at both ends of the sub-channel table, so the checks after the next start
    // cover the whole kept block and not just its beginning.
    subs[kLastGeneratorByte].running_cue = 77;
    subs[1].running_delay_out = 5;
    const uint64_t used = memcheck::mc_heap_use().used_bytes;
    const uint32_t allocations = runtime::show_table_allocations;

    runtime::reset_show_tables_globals();
    EXPECT_EQ(runtime::cue_fade_records.sub_channels, nullptr);
    // While the storage is set aside it no longer counts as used. used_bytes falls here and
    // returns to the same figure once allocate_show_tables hands the block back.
    EXPECT_LT(memcheck::mc_heap_use().used_bytes, used);
    ASSERT_TRUE(runtime::allocate_show_tables());
    EXPECT_EQ(runtime::cue_fade_records.sub_channels, subs);  // the storage kept
    EXPECT_EQ(memcheck::mc_heap_use().used_bytes, used);
    EXPECT_EQ(runtime::show_table_allocations, allocations);  // counted as at the first start
    // Both fields read 0 here, whereas a reset sets running_delay_out to 3,200,000, as
    // ResetGivesTheInitialValues shows. The kept storage therefore comes back as fresh storage,
    // not as reset tables.
    EXPECT_EQ(subs[kLastGeneratorByte].running_cue, 0);
    EXPECT_EQ(subs[1].running_delay_out, 0u);
}

TEST_F(ShowTables, AllocationStopsAtTheFirstFailureAndEarlierTablesStay) {
    runtime::show_table_allocator = recording_allocator;
    failing_call = 48;  // the first generator table of playback 1
    EXPECT_FALSE(runtime::allocate_show_tables());
    // Allocation stops at the failed call: 48 requests, 47 of them counted.
    EXPECT_EQ(requested_sizes.size(), 48u);
    EXPECT_EQ(allocated(), 47u);
    EXPECT_NE(runtime::sequence_run_buffer[1], nullptr);
    EXPECT_NE(runtime::playback_channel_bytes[42], nullptr);
    EXPECT_EQ(runtime::playback_generator_bytes[1], nullptr);
    // The dark fixture list is the last table requested, so the early stop never reached it.
    EXPECT_EQ(runtime::dark_fixture_list, nullptr);
    runtime::reset_show_tables();  // passes over the tables that are missing
    // Playback 42's channel bytes were allocated before the failure, and the reset still refills
    // them, down to the last index.
    EXPECT_EQ(runtime::playback_channel_bytes[42][kLastRecord], 0);

    failing_call = 0;
    uint8_t* const kept = runtime::sequence_run_buffer[1];
    // The retry requests only the missing tables. The buffer that already exists keeps its
    // address.
    EXPECT_TRUE(runtime::allocate_show_tables());
    EXPECT_EQ(runtime::sequence_run_buffer[1], kept);
    // Every request across both runs succeeded except the 48th. The count is therefore one below
    // the requests: 47 from the first run plus each request of the retry.
    EXPECT_EQ(allocated(), requested_sizes.size() - 1);
    EXPECT_NE(runtime::dark_fixture_list, nullptr);
}

TEST_F(ShowTables, ResetGivesTheInitialValues) {
    ASSERT_TRUE(runtime::allocate_show_tables());
    runtime::reset_show_tables();
    // Scribble over every kind of table, then a show start again.
    runtime::layer_values[0][1] = 5;
    runtime::layer_values[17][kLastRecord] = 5;
    runtime::layer_generators[42][kLastGeneratorByte] = 5;
    runtime::layer_figures[1][kLastFigureByte] = 5;
    runtime::manual_values[kLastRecord] = 5;
    runtime::programmer_values[1] = 5;
    // The programmer time table is indexed in steps of 15 per record, up to 15 * kLastRecord =
    // 30720.
    runtime::programmer_times[15 * kLastRecord] = 5;
    runtime::programmer_time_set[1] = 1;
    runtime::sequence_step_buffers[6].current_values[kLastRecord] = 5;
    runtime::sequence_step_buffers[1].previous_values[1] = 5;
    runtime::sequence_step_buffers[3].current_figures[kLastFigureByte] = 5;
    runtime::cue_fade_records.channels[1].state = 4;
    runtime::cue_fade_records.extras[kLastFigureByte].running_delay_out = 10;
    runtime::last_sent_values[kLastRecord] = 5;
    runtime::playback_thresholds[42][kLastRecord] = 5;
    runtime::generator_states[kLastRecord].parameters[0] = 9;
    runtime::dirty_extras[kLastFigureByte] = 1;
    runtime::reset_show_tables();

    // Initial values differ by table. Layer, manual, programmer, step-current and last-sent values
    // start at 65535, and generator and figure bytes start at 255. Previous-step buffers,
    // thresholds, generator states, dirty flags and time-set flags start at 0. Cue fade records
    // get state 0 and a running_delay_out of 3,200,000.
    EXPECT_EQ(runtime::layer_values[0][1], 65535);
    EXPECT_EQ(runtime::layer_values[17][kLastRecord], 65535);
    EXPECT_EQ(runtime::layer_generators[42][kLastGeneratorByte], 255);
    EXPECT_EQ(runtime::layer_figures[1][kLastFigureByte], 255);
    EXPECT_EQ(runtime::layer_figures_extra[kLastFigureByte], 0);
    EXPECT_EQ(runtime::manual_values[kLastRecord], 65535);
    EXPECT_EQ(runtime::manual_generators[1], 255);
    EXPECT_EQ(runtime::manual_figures[kLastFigureByte], 255);
    EXPECT_EQ(runtime::programmer_values[1], 65535);
    EXPECT_EQ(runtime::output_image_generators[kLastGeneratorByte], 255);
    EXPECT_EQ(runtime::programmer_times[15 * kLastRecord], 65535);
    EXPECT_EQ(runtime::programmer_time_set[1], 0);
    EXPECT_EQ(runtime::output_base_values[kLastRecord], 0);
    EXPECT_EQ(runtime::sequence_step_buffers[6].current_values[kLastRecord], 65535);
    EXPECT_EQ(runtime::sequence_step_buffers[1].previous_values[1], 0);
    EXPECT_EQ(runtime::sequence_step_buffers[2].current_generators[kLastGeneratorByte], 255);
    EXPECT_EQ(runtime::sequence_step_buffers[2].previous_generators[kLastGeneratorByte], 0);
    EXPECT_EQ(runtime::sequence_step_buffers[3].current_figures[kLastFigureByte], 255);
    EXPECT_EQ(runtime::sequence_step_buffers[3].previous_figures[kLastFigureByte], 0);
    EXPECT_EQ(runtime::sequence_step_buffers[3].previous_figure_fractions[1], 0);
    EXPECT_EQ(runtime::cue_fade_records.channels[1].state, 0);
    EXPECT_EQ(runtime::cue_fade_records.channels[1].running_delay_out, 3'200'000u);
    EXPECT_EQ(runtime::cue_fade_records.sub_channels[kLastGeneratorByte].running_delay_out, 3'200'000u);
    EXPECT_EQ(runtime::cue_fade_records.extras[kLastFigureByte].running_delay_out, 3'200'000u);
    EXPECT_EQ(runtime::last_sent_values[kLastRecord], 65535);
    EXPECT_EQ(runtime::playback_thresholds[42][kLastRecord], 0);
    EXPECT_EQ(runtime::generator_states[kLastRecord].parameters[0], 0);
    EXPECT_EQ(runtime::dirty_extras[kLastFigureByte], 0);
}

TEST_F(ShowTables, WhileTheSetupIsOpenTheOperatorsTablesStay) {
    ASSERT_TRUE(runtime::allocate_show_tables());
    runtime::reset_show_tables();
    runtime::layer_values[0][3] = 400;
    runtime::layer_generators[0][3] = 40;
    runtime::layer_figures[0][3] = 41;
    runtime::layer_figures_extra[3] = 42;
    runtime::programmer_values[3] = 400;
    runtime::output_image_values[3] = 400;
    runtime::programmer_figures[3] = 43;
    runtime::programmer_time_aux2[3] = 1;
    runtime::output_base_values[3] = 400;
    runtime::figure_states[700].previous_speed = 9;
    runtime::layer_values[1][3] = 400;
    runtime::manual_values[3] = 400;

    // With MODE_IN_SETUP set, the reset leaves layer 0, the programmer and output image tables,
    // output_base_values and figure_states as they are. It still refills the playback layers from
    // 1 up and the manual values.
    runtime::mode_flags = runtime::MODE_IN_SETUP;
    runtime::reset_show_tables();
    EXPECT_EQ(runtime::layer_values[0][3], 400);
    EXPECT_EQ(runtime::layer_generators[0][3], 40);
    EXPECT_EQ(runtime::layer_figures[0][3], 41);
    EXPECT_EQ(runtime::layer_figures_extra[3], 42);
    EXPECT_EQ(runtime::programmer_values[3], 400);
    EXPECT_EQ(runtime::output_image_values[3], 400);
    EXPECT_EQ(runtime::programmer_figures[3], 43);
    EXPECT_EQ(runtime::programmer_time_aux2[3], 1);
    EXPECT_EQ(runtime::output_base_values[3], 400);
    EXPECT_EQ(runtime::figure_states[700].previous_speed, 9);
    EXPECT_EQ(runtime::layer_values[1][3], 65535);  // the playback layers start again
    EXPECT_EQ(runtime::manual_values[3], 65535);

    // Once the setup flag is cleared, the next reset refills the operator's tables too, including
    // layer_figures_extra and figure_states, back to 0.
    runtime::mode_flags = 0;
    runtime::reset_show_tables();
    EXPECT_EQ(runtime::layer_values[0][3], 65535);
    EXPECT_EQ(runtime::programmer_values[3], 65535);
    EXPECT_EQ(runtime::layer_figures_extra[3], 0);
    EXPECT_EQ(runtime::figure_states[700].previous_speed, 0);
}

TEST_F(ShowTables, TablesBuiltElsewhereAreLeftByTheReset) {
    ASSERT_TRUE(runtime::allocate_show_tables());
    // These three tables are written after allocation and come through the reset unchanged.
    runtime::function_record_table[kLastRecord].fixture = 700;
    runtime::channel_flags[1] = 3;
    runtime::wheel_last_values[1] = 255;
    runtime::reset_show_tables();
    EXPECT_EQ(runtime::function_record_table[kLastRecord].fixture, 700);
    EXPECT_EQ(runtime::channel_flags[1], 3);
    EXPECT_EQ(runtime::wheel_last_values[1], 255);
}

TEST_F(ShowTables, ResetEmptiesTheLampCommandQueueAndKeepsItsReserve) {
    ASSERT_TRUE(runtime::allocate_show_tables());
    runtime::lamp_event_queue = static_cast<runtime::LampEvent*>(
        memcheck::mc_malloc_at(2 * sizeof(runtime::LampEvent), __FILE__, __LINE__));
    // The reset sets the count to 0 but keeps both the queue block and its capacity. TearDown's
    // free_tables is what releases the block.
    runtime::lamp_event_capacity = 2;
    runtime::lamp_event_count = 2;
    runtime::reset_show_tables();
    EXPECT_NE(runtime::lamp_event_queue, nullptr);
    EXPECT_EQ(runtime::lamp_event_capacity, 2);
    EXPECT_EQ(runtime::lamp_event_count, 0);
}

TEST_F(ShowTables, FreeTablesReleasesEverythingAndClearsThePointers) {
    ASSERT_TRUE(runtime::allocate_show_tables());
    runtime::lamp_event_queue = static_cast<runtime::LampEvent*>(
        memcheck::mc_malloc_at(sizeof(runtime::LampEvent), __FILE__, __LINE__));
    runtime::lamp_event_capacity = 1;
    runtime::lamp_event_count = 1;
    // free_tables also releases the lamp command queue, and it zeroes its count and capacity along
    // with clearing every table pointer.
    runtime::free_tables();
    EXPECT_EQ(runtime::sequence_run_buffer[1], nullptr);
    EXPECT_EQ(runtime::layer_figures[0], nullptr);
    EXPECT_EQ(runtime::cue_fade_records.channels, nullptr);
    EXPECT_EQ(runtime::sequence_step_buffers[6].current_figures, nullptr);
    EXPECT_EQ(runtime::dark_fixture_list, nullptr);
    EXPECT_EQ(runtime::lamp_event_queue, nullptr);
    EXPECT_EQ(runtime::lamp_event_count, 0);
    EXPECT_EQ(runtime::lamp_event_capacity, 0);
    runtime::free_tables();  // a second time finds nothing to free
    const uint32_t allocations = allocated();
    ASSERT_TRUE(runtime::allocate_show_tables());
    // free_tables does not lower the counter. Every table is requested again rather than reused,
    // so the count since SetUp doubles.
    EXPECT_EQ(allocated(), 2 * allocations);
}

}  // namespace
