// The library index built at the show start when lib\fulllib.dat is missing:
// every type file of lib\set read and checked, each with its drawing in
// lib\drw, then the upload files of lib\xu3. The time should grow with the
// number of type files, not with its square: run with 1000 and 3000 files and
// compare the time per file.
//
//   BM_BuildLibraryIndex/1000   build_library_index over 1000 types
//   BM_BuildLibraryIndex/3000   the same over 3000
#include <benchmark/benchmark.h>

#include "bench_files.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "datafiles/library_files.h"
#include "platform/machine.h"
#include "runtime/config_records.h"
#include "setup/fixture_type.h"

namespace {

namespace fs = std::filesystem;

using bench::write_bytes;

std::string stem_of(int i) {
    // Eight characters, a DOS name's stem, for i below 10,000,000; room for any int.
    char stem[16];
    std::snprintf(stem, sizeof stem, "T%07d", i);
    return stem;
}

// A library of n types, each with its drawing, written in lower case as a
// library copied from another system may be.
struct Libraries {
    fs::path root = fs::temp_directory_path() / ("bravinox_bench_index_" + std::to_string(::getpid()));
    fs::path home = root / "BRAVINOX";
    std::unique_ptr<platform::Machine> machine = std::make_unique<platform::Machine>();

    explicit Libraries(int n) {
        std::vector<uint8_t> type(setup::kFixtureTypeDefBytes, 0);
        const std::vector<uint8_t> drawing(setup::kFixtureDrawingBytes, 1);
        std::memcpy(&type[setup::kTypeName], "BENCH TYPE", 10);
        type[setup::kTypeChannelCount] = 12;
        for (int i = 1; i <= n; ++i) {
            write_bytes(home / "lib" / "set" / (stem_of(i) + ".set"), type);
            write_bytes(home / "lib" / "drw" / (stem_of(i) + ".drw"), drawing);
        }
        machine->dos.drive_c_root = root;
        platform::install_machine(machine.get());
        runtime::home_directory = "C:\\BRAVINOX";
    }
    ~Libraries() {
        platform::install_machine(nullptr);
        std::error_code error;
        fs::remove_all(root, error);
    }
};

void BM_BuildLibraryIndex(benchmark::State& state) {
    const auto n = static_cast<int>(state.range(0));
    Libraries libraries(n);
    const fs::path index = libraries.home / "lib" / "fulllib.dat";
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove(index);
        state.ResumeTiming();
        datafiles::build_library_index();
    }
    const uintmax_t expected = 2 + datafiles::kLibraryEntryBytes * static_cast<uintmax_t>(n);
    if (!fs::exists(index) || fs::file_size(index) != expected) state.SkipWithError("the index does not hold every type");
    state.SetItemsProcessed(state.iterations() * n);
}

}  // namespace

BENCHMARK(BM_BuildLibraryIndex)->Arg(1000)->Arg(3000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_MAIN();
