// The output path of the full rig (700 fixtures, 2048 function records):
// every record sends a new level per iteration, as the generator pass sends
// it when every level changes (dimmers and strobes through the masters'
// scaling, the other records straight to the channel level setter), down to
// the byte in the card's output buffer.
//   SendEveryRecord: GRAND full, every record on its own output;
//   SendEveryRecordMultipatched: the same with a second output per channel
//     (patch slot 1) and a dimmer curve on every channel.
#include <benchmark/benchmark.h>

#include "bench_console.h"
#include "bench_rig.h"

#include <memory>

#include "memories/master_output.h"
#include "platform/machine.h"
#include "runtime/channel_levels.h"
#include "runtime/fixture_tables.h"
#include "runtime/main_loop.h"
#include "runtime/show_tables.h"
#include "setup/fixture_type.h"
#include "setup/patch_tables.h"
#include "setup/setup_data.h"

namespace {

struct OutputRig {
    std::unique_ptr<platform::Machine> machine;
    std::unique_ptr<setup::FixtureTypeDef> wide = bench::make_rig_type(bench::kWideChannels);
    std::unique_ptr<setup::FixtureTypeDef> narrow = bench::make_rig_type(bench::kNarrowChannels);

    explicit OutputRig(benchmark::State& state) : machine(bench::start_console(state)) {
        setup::fixture_type_defs[1] = wide.get();
        setup::fixture_type_defs[2] = narrow.get();
        bench::lay_out_full_rig(setup::setup_data);
        setup::fixture_count = bench::kRigFixtures;
        setup::fixture_type_count = 2;
        runtime::init_fixture_tables();
        machine->cards.set_master_fader(0, 1, 255);
        runtime::run_background();
    }
    ~OutputRig() {
        runtime::free_tables();
        setup::fixture_type_defs[1] = nullptr;
        setup::fixture_type_defs[2] = nullptr;
        setup::reset_patch_tables_globals();
        platform::install_machine(nullptr);
    }
};

void send_every_record(benchmark::State& state) {
    const int records = runtime::function_record_count;
    int pass = 0;
    for (auto _ : state) {
        ++pass;
        for (int r = 1; r <= records; ++r) {
            const auto record = static_cast<int16_t>(r);
            const auto level = static_cast<uint16_t>((r + pass) & 255);
            const runtime::FunctionRecord& entry = runtime::function_record_table[r];
            if (entry.dimmer != 0 || entry.strobe != 0) {
                memories::output_function_value_with_masters(record, level);
            } else {
                runtime::set_channel_level(record, static_cast<uint8_t>(level), 0, 0);
                runtime::last_sent_values[r] = level;
            }
        }
        benchmark::ClobberMemory();
    }
    state.counters["records"] = records;
}

void BM_SendEveryRecord(benchmark::State& state) {
    OutputRig rig(state);
    send_every_record(state);
}

void BM_SendEveryRecordMultipatched(benchmark::State& state) {
    OutputRig rig(state);
    for (size_t c = 1; c <= setup::kPatchPositions; ++c) {
        setup::channel_patch_tables[1][c] = static_cast<uint16_t>((c + 255) % setup::kPatchPositions + 1);
        setup::dimmer_patch_table[c] = static_cast<uint8_t>(c % setup::kDimmerCurves + 1);
    }
    ++setup::patch_table_builds;
    send_every_record(state);
}

}  // namespace

BENCHMARK(BM_SendEveryRecord)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SendEveryRecordMultipatched)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
