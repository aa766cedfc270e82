// The programmer stored as the next step of sequence A (TO-MEM held and the
// sequence key: the first free memory of the sequences' block, 3001, and the
// step), cut at each file operation of the store, then a start from what is
// on disk: memory 3001 is stored exactly when sequence A has it as its step,
// the start reads no damage, and no work file is left. Cut at every rename
// (the program stopped there, or the renames failing from there on) and
// inside the writes of the new copies (the disk taking no more bytes).
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "../setup/demo_rig_files.h"
#include "datafiles/load_report.h"
#include "memories/memory_index.h"
#include "platform/dos_files.h"
#include "platform/machine.h"
#include "playback/cue_tables.h"
#include "rig/clean_start.h"
#include "rig/console.h"
#include "rig/program_dir.h"
#include "rig/rig.h"
#include "runtime/key_codes.h"

namespace {

using namespace runtime::keys;
using platform::DosReplaceFault;

constexpr int kIntensity1 = 14;  // fixture 1's INTENSITY: universe 1, address 14
constexpr int kStepMemory = 3001;
constexpr size_t kSequenceAOfCue1 = 1;  // cue slot 1, sequence 1

using Folder = std::vector<std::pair<std::string, std::vector<uint8_t>>>;

// How a store is cut: at a rename, or after so many bytes written.
struct Cut {
    DosReplaceFault fault = DosReplaceFault::none;
    uint32_t renames_before = 0;
    int64_t bytes_before = -1;
};

class SequenceStoreCut : public ::testing::TestWithParam<Cut> {
protected:
    void TearDown() override { rig_.reset(); }

    void new_program_dir() {
        rig_.reset();
        dir_ = std::make_unique<rig::ProgramDir>(rig::ProgramDir::demo());
        setup_test::lay_out_demo_rig(*dir_);
    }
    void start() {
        rig_.reset();
        rig::reset_global_state();
        rig_ = std::make_unique<rig::Rig>();
        rig::start_console(*rig_, *dir_);
        ASSERT_FALSE(rig_->finished());
        rig_->run_ms(10);
    }
    void tap(int16_t key) {
        rig_->press(key);
        rig_->run_ms(60);
    }
    // Fixture 1's INTENSITY at 200 in the programmer, then TO-MEM held and
    // SEQUENCE A, with the cut armed; the renames the store made.
    uint32_t store_step(const Cut& cut) {
        tap(fixture_key(1));
        tap(fader_key(kIntensity1));
        tap(KEY_EDIT_VALUE);
        for (const int16_t digit : {2, 0, 0}) tap(digit_key(digit));
        tap(KEY_ENTER);
        platform::DosFiles& dos = rig_->machine().dos;
        const uint32_t before = dos.files_replaced;
        dos.replace_fault = cut.fault;
        dos.replaces_before_fault = cut.renames_before;
        dos.drive_c_write_bytes_left = cut.bytes_before;
        rig_->hold(KEY_TO_MEM, 200);
        tap(KEY_SEQUENCE_A);
        rig_->release(KEY_TO_MEM, 300);
        return dos.files_replaced - before;
    }
    Folder data_folder() const {
        Folder files;
        for (const auto& entry : std::filesystem::directory_iterator(dir_->folder() / "data")) {
            if (!entry.is_regular_file()) continue;
            const std::string name = entry.path().filename().string();
            files.emplace_back(name, dir_->read_file("data/" + name));
        }
        std::sort(files.begin(), files.end());
        return files;
    }
    void lay_out(const Folder& files) const {
        for (const auto& [name, bytes] : files) dir_->write_file("data/" + name, bytes);
    }
    static bool step_is_stored() {
        const playback::SequenceRecord* a = playback::cue_sequence_table[kSequenceAOfCue1];
        return a != nullptr && a->loop_length == 1 && a->loop_memories[1] == kStepMemory;
    }
    static bool memory_is_stored() { return memories::memory_used[kStepMemory] == 1; }

    // The demo show as a cold start leaves it, and the renames of a store
    // made without a cut.
    struct Stored {
        Folder before;
        uint32_t renames = 0;
    };
    static std::unique_ptr<Stored>& stored() {
        static std::unique_ptr<Stored> made;
        return made;
    }
    static void TearDownTestSuite() { stored().reset(); }
    void make_stored() {
        if (stored() != nullptr) return;
        new_program_dir();
        start();
        auto made = std::make_unique<Stored>();
        made->before = data_folder();
        made->renames = store_step({});
        ASSERT_TRUE(memory_is_stored());
        ASSERT_TRUE(step_is_stored());
        stored() = std::move(made);
    }

    std::unique_ptr<rig::ProgramDir> dir_;
    std::unique_ptr<rig::Rig> rig_;
};

TEST_P(SequenceStoreCut, AfterTheNextStartTheMemoryIsStoredExactlyWhenItIsTheStep) {
    const Cut cut = GetParam();
    make_stored();
    ASSERT_NE(stored(), nullptr);
    ASSERT_EQ(stored()->renames, 3u) << "the commit record and the two files: the cut points follow them";
    new_program_dir();
    lay_out(stored()->before);
    start();
    store_step(cut);
    const bool refused = cut.bytes_before >= 0 || (cut.fault == DosReplaceFault::fail && cut.renames_before == 0);
    if (refused) {  // the console holds what the disk holds
        EXPECT_FALSE(memory_is_stored());
        EXPECT_FALSE(step_is_stored());
    }
    start();  // the program ended at the cut, or was ended after it

    for (const std::string& report : datafiles::load_reports()) {
        EXPECT_EQ(report.find("COPY IN"), std::string::npos) << report;
    }
    for (const auto& [name, bytes] : data_folder()) {
        std::string upper = name;
        for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        EXPECT_FALSE(upper.ends_with(".$$$") || upper.ends_with(".K01") || upper == "COMMIT.REC" ||
                     upper == "ENTRY.REC")
            << name;
    }
    const bool recorded = cut.fault != DosReplaceFault::none && cut.renames_before >= 1;
    const bool whole = cut.fault == DosReplaceFault::none && cut.bytes_before < 0;
    EXPECT_EQ(memory_is_stored(), recorded || whole);
    EXPECT_EQ(step_is_stored(), memory_is_stored());
}

std::string cut_name(const ::testing::TestParamInfo<Cut>& info) {
    const Cut& c = info.param;
    if (c.bytes_before >= 0) return "WritesStopAfter" + std::to_string(c.bytes_before) + "Bytes";
    if (c.fault == DosReplaceFault::none) return "NotCut";
    return std::string(c.fault == DosReplaceFault::stop ? "Stop" : "Fail") + "AfterRename" +
           std::to_string(c.renames_before);
}

// cueseq.dat's copy is 224,012 bytes and a record, mem.dat's 132,012 and
// the demo's memories: the byte cuts fall into the first copy, between the
// two and into the second.
INSTANTIATE_TEST_SUITE_P(Points, SequenceStoreCut,
                         ::testing::Values(Cut{}, Cut{DosReplaceFault::stop, 0}, Cut{DosReplaceFault::stop, 1},
                                           Cut{DosReplaceFault::stop, 2}, Cut{DosReplaceFault::fail, 0},
                                           Cut{DosReplaceFault::fail, 1}, Cut{DosReplaceFault::fail, 2},
                                           Cut{DosReplaceFault::none, 0, 0}, Cut{DosReplaceFault::none, 0, 100000},
                                           Cut{DosReplaceFault::none, 0, 224500},
                                           Cut{DosReplaceFault::none, 0, 300000}),
                         cut_name);

}  // namespace
