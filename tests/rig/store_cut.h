// For the tests that cut a store at each of its file operations and start
// the console again from what is on disk: the cut points, a program
// directory of the demo rig with a console started anew on it, its data
// folder read and laid out again, and what every start after a cut must
// find (no copy to take in, no work file left).
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "datafiles/load_report.h"
#include "platform/dos_files.h"
#include "platform/machine.h"
#include "rig/clean_start.h"
#include "rig/console.h"
#include "rig/program_dir.h"
#include "rig/rig.h"
#include "setup/demo_rig_files.h"

namespace rig {

// How a store is cut: at a rename (the program stopped there, or the
// renames failing from there on), or after so many bytes written (the disk
// taking no more).
struct StoreCut {
    platform::DosReplaceFault fault = platform::DosReplaceFault::none;
    uint32_t renames_before = 0;
    int64_t bytes_before = -1;
};

// No cut, a stop and a failure at each of the three renames of a commit
// (its record and two files), and the disk full after each byte count.
inline std::vector<StoreCut> store_cut_points(std::initializer_list<int64_t> byte_cuts) {
    std::vector<StoreCut> cuts = {StoreCut{}};
    for (const platform::DosReplaceFault fault : {platform::DosReplaceFault::stop, platform::DosReplaceFault::fail}) {
        for (uint32_t renames = 0; renames < 3; ++renames) cuts.push_back(StoreCut{fault, renames});
    }
    for (const int64_t bytes : byte_cuts) cuts.push_back(StoreCut{platform::DosReplaceFault::none, 0, bytes});
    return cuts;
}

inline std::string store_cut_name(const ::testing::TestParamInfo<StoreCut>& info) {
    const StoreCut& c = info.param;
    if (c.bytes_before >= 0) return "WritesStopAfter" + std::to_string(c.bytes_before) + "Bytes";
    if (c.fault == platform::DosReplaceFault::none) return "NotCut";
    return std::string(c.fault == platform::DosReplaceFault::stop ? "Stop" : "Fail") + "AfterRename" +
           std::to_string(c.renames_before);
}

// The files of a folder by name, sorted.
using DataFolder = std::vector<std::pair<std::string, std::vector<uint8_t>>>;

// The demo as a cold start leaves it, and the renames a store makes without
// a cut.
struct StoreBaseline {
    DataFolder before;
    uint32_t renames = 0;
};

class StoreCutTest : public ::testing::Test {
protected:
    void TearDown() override { rig_.reset(); }

    // A fresh program directory with the demo rig.
    void new_program_dir() {
        rig_.reset();
        dir_ = std::make_unique<ProgramDir>(ProgramDir::demo());
        setup_test::lay_out_demo_rig(*dir_);
    }
    // A program start of its own on the program directory (the console
    // before ends first); master 1 at full where master_full_ says so.
    void start() {
        rig_.reset();
        reset_global_state();
        rig_ = std::make_unique<Rig>();
        start_console(*rig_, *dir_);
        ASSERT_FALSE(rig_->finished());
        if (master_full_) rig_->set_master_fader(1, 255);
        rig_->run_ms(10);
    }
    void tap(int16_t key) {
        rig_->press(key);
        rig_->run_ms(60);
    }
    DataFolder data_folder() const {
        DataFolder files;
        for (const auto& entry : std::filesystem::directory_iterator(dir_->folder() / "data")) {
            if (!entry.is_regular_file()) continue;
            const std::string name = entry.path().filename().string();
            files.emplace_back(name, dir_->read_file("data/" + name));
        }
        std::sort(files.begin(), files.end());
        return files;
    }
    void lay_out(const DataFolder& files) const {
        for (const auto& [name, bytes] : files) dir_->write_file("data/" + name, bytes);
    }
    // Arms the cut for what the console writes next.
    void arm(const StoreCut& cut) {
        platform::DosFiles& dos = rig_->machine().dos;
        dos.replace_fault = cut.fault;
        dos.replaces_before_fault = cut.renames_before;
        dos.drive_c_write_bytes_left = cut.bytes_before;
    }
    // The files the console has replaced (renamed into place) so far.
    uint32_t renames() const { return rig_->machine().dos.files_replaced; }
    // A start after any cut: no report of a copy taken in, no work file left.
    void expect_no_copy_and_no_work_file() const {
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
    }

    bool master_full_ = false;
    std::unique_ptr<ProgramDir> dir_;
    std::unique_ptr<Rig> rig_;
};

// A suite (Suite, which derives from it) that cuts one store at every point
// (Base: a StoreCutTest with the suite's own steps). Its first test makes the
// suite's baseline: a cold start of the demo, its data folder, and the store
// made without a cut; every test then starts from that folder, before the
// store.
template <class Suite, class Base = StoreCutTest>
class StoreCutPoints : public Base, public ::testing::WithParamInterface<StoreCut> {
public:
    static void TearDownTestSuite() { baseline().reset(); }

protected:
    // The store with the cut armed; the renames it made.
    virtual uint32_t cut_store(const StoreCut& cut) = 0;
    // True when the console holds what the store stored.
    virtual bool store_is_held() const = 0;

    // A fresh program directory with the data folder of the baseline,
    // started; renames: those of the store without a cut (the cut points
    // follow them). Call through ASSERT_NO_FATAL_FAILURE.
    void start_before_the_store(uint32_t renames) {
        if (baseline() == nullptr) {
            this->new_program_dir();
            this->start();
            auto made = std::make_unique<StoreBaseline>();
            made->before = this->data_folder();
            made->renames = cut_store({});
            ASSERT_TRUE(store_is_held());
            baseline() = std::move(made);
        }
        ASSERT_EQ(baseline()->renames, renames) << "the cut points follow the renames of the store";
        this->new_program_dir();
        this->lay_out(baseline()->before);
        this->start();
    }

private:
    static std::unique_ptr<StoreBaseline>& baseline() {
        static std::unique_ptr<StoreBaseline> made;
        return made;
    }
};

}  // namespace rig
