// The timecode table on a list of 10000 events: a whole page of 14 rows
// drawn (what the table does when the fired event leaves the page while a
// list plays), with memory and cue texts; and one pass of the background
// poll while that list plays on the PC timer with the timecode screen and
// its table shown: the player's tick with the clock digits, an event fired
// every 25th poll, and every other periodic job.
#include <benchmark/benchmark.h>

#include "bench_console.h"

#include <cstdio>

#include "platform/graphics.h"
#include "runtime/console_flags.h"
#include "runtime/console_state.h"
#include "runtime/main_loop.h"
#include "sync/sync_services.h"
#include "sync/timecode_clock.h"
#include "sync/timecode_lists.h"
#include "sync/timecode_player.h"
#include "sync/timecode_table.h"

namespace {

constexpr int kEvents = 10000;

constexpr double kEventSpacingS = 0.5;
constexpr uint32_t kPollMs = 20;  // 25 polls between two events

// Events kEventSpacingS apart from kEventSpacingS on, memories and point cues in turn.
void fill_list(benchmark::State& state) {
    synchro::timecode_list.count = 0;
    char text[synchro::kEventTextBytes];
    for (int i = 1; i <= kEvents; ++i) {
        if (i % 2 == 0) {
            std::snprintf(text, sizeof text, "M %d", i % 4000 + 1);
        } else {
            std::snprintf(text, sizeof text, "P %d %d %d", i % 16 + 1, i % 70 + 1, i % 10 + 1);
        }
        if (!synchro::insert_timecode_event(i, i * kEventSpacingS, text)) state.SkipWithError("no memory for the list");
    }
}

void start_graphics() {
    int driver = platform::kVgaDriver;
    int mode = platform::kVgaHiMode;
    platform::_initgraph(driver, mode, "");
}

void BM_TimecodeTablePage(benchmark::State& state) {
    auto machine = bench::start_console(state);
    machine->graphics.log_calls = false;
    start_graphics();
    synchro::timecode_source = synchro::kTimecodeSourcePcTimer;
    fill_list(state);
    synchro::draw_timecode_table_frame();
    int16_t first = 1;
    for (auto _ : state) {
        synchro::redraw_timecode_list_rows(first, 1, synchro::kTimeColumn, 0);
        first = static_cast<int16_t>(first + synchro::kTableRows > kEvents ? 1 : first + synchro::kTableRows);
        benchmark::ClobberMemory();
    }
    synchro::free_timecode_list();
    runtime::free_tables();
    platform::install_machine(nullptr);
}

// The list played from its start, locked on the PC timer at list time 0.
void play_from_start() {
    synchro::anchor_pc_timer(0.0);
    synchro::reset_timecode_player();
    synchro::timecode_player.unlocked = 0;
    synchro::timecode_player.next_event = 1;
    synchro::timecode_mode = synchro::kTimecodePlay;
}

void BM_BackgroundPollWhileAListPlaysWithTheTable(benchmark::State& state) {
    auto machine = bench::start_console(state);
    machine->graphics.log_calls = false;
    start_graphics();
    synchro::timecode_source = synchro::kTimecodeSourcePcTimer;
    synchro::timecode_frame_rate = 2;
    fill_list(state);
    runtime::option_flags |= runtime::OPT_TIMECODE_SCREEN;
    synchro::draw_timecode_table_frame();
    synchro::redraw_timecode_list_rows(1, 1, synchro::kTimeColumn, 0);
    play_from_start();
    int64_t fired = 0;
    for (auto _ : state) {
        machine->advance_ms(kPollMs);
        const int32_t last = synchro::timecode_player.last_event;
        runtime::run_background();
        fired += synchro::timecode_player.last_event != last ? 1 : 0;
        if (synchro::timecode_player.next_event > kEvents) {
            state.PauseTiming();
            play_from_start();
            state.ResumeTiming();
        }
        benchmark::ClobberMemory();
    }
    if (synchro::timecode_player.unlocked != 0) state.SkipWithError("the player lost lock");
    if (state.iterations() >= 100 && fired == 0) state.SkipWithError("no event fired");
    state.counters["events_fired"] = static_cast<double>(fired);
    synchro::timecode_mode = synchro::kTimecodeIdle;
    runtime::option_flags &= ~(runtime::OPT_TIMECODE_SCREEN | runtime::OPT_TIMECODE_PLAYING);
    synchro::free_timecode_list();
    runtime::free_tables();
    platform::install_machine(nullptr);
}

}  // namespace

BENCHMARK(BM_TimecodeTablePage);
BENCHMARK(BM_BackgroundPollWhileAListPlaysWithTheTable);
BENCHMARK_MAIN();
