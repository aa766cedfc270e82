// The setup's SAVE after a rig change as one commit, through the console on
// the demo rig: memories stored with TO-MEM, fixture 1 erased, SAVE, the
// program stopped (or its renames failing) after each rename the save
// makes, then a show start from what is on disk. The show files are either
// all the old ones or all the new ones, and every memory recalls onto the
// channels of the rig that setup.dat holds.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "datafiles/load_report.h"
#include "demo_rig_files.h"
#include "memories/memory_index.h"
#include "platform/dos_files.h"
#include "platform/machine.h"
#include "rig/clean_start.h"
#include "rig/console.h"
#include "rig/program_dir.h"
#include "rig/rig.h"
#include "runtime/console_flags.h"
#include "runtime/console_state.h"
#include "runtime/key_codes.h"
#include "runtime/show_tables.h"
#include "setup/fixture_type.h"
#include "setup/setup_data.h"
#include "setup/stage_plan_items.h"
#include "setup_screen_rig.h"
#include "ui/message_line.h"

namespace {

using namespace runtime::keys;
using platform::DosReplaceFault;

// The files of the show the save replaces, converted ones and the rig's own.
const char* const kSavedFiles[] = {"data/mem.dat",     "data/memcues.dat", "data/presets.dat", "data/memthrsh.dat",
                                   "data/groups.dat",  "data/submast.dat", "data/groupa.dat",  "data/values.def",
                                   "data/soft.dat",    "data/ch-patch.dat", "data/dimpatch.dat", "data/ch-curve.dat",
                                   "data/setup.dat"};

// A memory holding one fixture's intensity, and where that goes out.
struct StoredLevel {
    int memory;
    int fixture;  // its number on the demo rig
    int percent;
    int universe;
    int address;
};
// Spots' intensity is their channel 14; the dimmers have one channel.
const StoredLevel kStored[] = {
    {11, 1, 50, 1, 14},   // erased by the save
    {12, 4, 60, 1, 62},
    {13, 7, 70, 2, 14},
    {14, 12, 80, 2, 58},
};

using FileSet = std::vector<std::vector<uint8_t>>;

enum class OnDisk { old_set, new_set, mixed };

// Renames the demo's save of ERASE FIXTURE 1 makes: the backup's copies into
// data\backup (each renamed into place), the commit record, the 13 files.
constexpr uint32_t kSaveRenames = 30;

class SaveCommit : public ::testing::Test {
protected:
    void TearDown() override { rig_.reset(); }

    void tap(int16_t key) { rig_->press(key); }
    void press_number(int n) {
        for (const char c : std::to_string(n)) tap(digit_key(c - '0'));
    }
    static void clear_programmer() {
        std::fill_n(runtime::programmer_values, runtime::kShowRecords + 1, runtime::kValueNotSet);
    }
    // A program start of its own on the program directory.
    void start() {
        rig_.reset();  // the console before ends first
        rig::reset_global_state();
        rig_ = std::make_unique<rig::Rig>();
        rig::start_console(*rig_, *dir_);
        ASSERT_FALSE(rig_->finished());
        rig_->set_master_fader(1, 255);
        rig_->run_ms(10);
    }
    void new_program_dir() {
        rig_.reset();
        dir_ = std::make_unique<rig::ProgramDir>(rig::ProgramDir::demo());
        setup_test::lay_out_demo_rig(*dir_);
    }
    // The demo rig with one memory per stored level, each level as the
    // console sent it.
    void store_memories() {
        new_program_dir();
        start();
        levels_.clear();
        for (const StoredLevel& s : kStored) {
            levels_.push_back(store_level(s));
            ASSERT_GT(levels_.back(), 0) << "fixture " << s.fixture;
            ASSERT_EQ(memories::memory_used[static_cast<size_t>(s.memory)], 1);
        }
    }
    // The level set from the dimmer command line and stored with TO-MEM;
    // the level the console sent.
    uint8_t store_level(const StoredLevel& s) {
        clear_programmer();
        tap(KEY_DIMMER);
        press_number(s.fixture);
        tap(KEY_EDIT_VALUE);
        press_number(s.percent);
        tap(KEY_ENTER);
        rig_->run_ms(50);
        const uint8_t level = rig_->dmx(s.universe, s.address);
        tap(KEY_TO_MEM);
        rig_->run_ms(20);
        press_number(s.memory);
        tap(KEY_ENTER);
        rig_->run_ms(50);
        return level;
    }
    // SETUP, ERASE FIXTURE on fixture 1, then SAVE with the fault armed.
    void erase_fixture_1_and_save(DosReplaceFault fault, uint32_t replaces_before) {
        rig_->press(KEY_SETUP, setup_test::kLongHold_ms);
        rig_->press(KEY_DIGIT_1, 20);
        rig_->run_ms(50);
        ASSERT_NE(runtime::mode_flags & runtime::MODE_IN_SETUP, 0u);
        const setup::FixtureRecord first = setup::read_fixture(setup::setup_edit_copy, 1);
        int16_t x = first.x;
        int16_t y = first.y;
        setup::convert_stage_to_screen(x, y);
        rig_->click_at(270, 445, setup_test::kLeft);  // ERASE FIXTURE
        rig_->click_at(static_cast<int16_t>(x + 15), static_cast<int16_t>(y + 15), setup_test::kLeft);
        rig_->click_at(300, 300, setup_test::kLeft);  // LMB=KILL
        rig_->click_at(300, 300, setup_test::kRight);
        ASSERT_EQ(setup::setup_edit_copy.i16(setup::kSetupFixtureCount), 11);
        rig_->machine().dos.replace_fault = fault;
        rig_->machine().dos.replaces_before_fault = replaces_before;
        replaced_before_save_ = rig_->machine().dos.files_replaced;
        rig_->press(KEY_SETUP, setup_test::kLongHold_ms);
        watch_messages();
        rig_->press(KEY_DIGIT_1, 20);
        rig_->run_ms(50);
    }
    // The texts of the message and status line while the save runs, as the
    // operator reads them (each stays at least as long as a beep).
    void watch_messages() {
        messages_.clear();
        constexpr uint32_t kWatch_ms = 20000;
        constexpr uint32_t kStep_ms = 10;
        for (uint32_t t = 0; t < kWatch_ms; t += kStep_ms) {
            rig_->at(t, [this] {
                const std::string text = ui::last_message_text.data();
                if (messages_.empty() || messages_.back() != text) messages_.push_back(text);
            });
        }
    }
    bool said(const std::string& text) const {
        return std::find(messages_.begin(), messages_.end(), text) != messages_.end();
    }
    FileSet files() const {
        FileSet set;
        for (const char* name : kSavedFiles) set.push_back(dir_->has_file(name) ? dir_->read_file(name) : std::vector<uint8_t>{});
        return set;
    }
    // Every file of the data folder (the backup aside), by name.
    std::vector<std::pair<std::string, std::vector<uint8_t>>> data_folder() const {
        std::vector<std::pair<std::string, std::vector<uint8_t>>> all;
        for (const auto& entry : std::filesystem::directory_iterator(dir_->folder() / "data")) {
            if (!entry.is_regular_file()) continue;
            const std::string name = "data/" + entry.path().filename().string();
            all.emplace_back(name, dir_->read_file(name));
        }
        return all;
    }
    OnDisk on_disk(const FileSet& old_set, const FileSet& new_set) const {
        const FileSet now = files();
        if (now == old_set) return OnDisk::old_set;
        if (now == new_set) return OnDisk::new_set;
        for (size_t i = 0; i < now.size(); ++i) {
            ADD_FAILURE() << kSavedFiles[i] << (now[i] == old_set[i] ? " old" : now[i] == new_set[i] ? " new" : " neither");
        }
        return OnDisk::mixed;
    }
    // Every stored memory, recalled with GET, reaches its fixture's
    // channel; the erased fixture's memory is empty in the new rig.
    void recall_every_memory(bool new_rig) {
        for (size_t i = 0; i < std::size(kStored); ++i) {
            const StoredLevel& s = kStored[i];
            if (new_rig && s.fixture == 1) {
                EXPECT_EQ(memories::memory_used[static_cast<size_t>(s.memory)], 0);
                continue;
            }
            clear_programmer();
            tap(KEY_GET_MEMORY);
            rig_->run_ms(20);
            press_number(s.memory);
            tap(KEY_ENTER);
            rig_->run_ms(50);
            EXPECT_EQ(rig_->dmx(s.universe, s.address), levels_[i]) << "memory " << s.memory;
        }
    }

    std::unique_ptr<rig::ProgramDir> dir_;
    std::unique_ptr<rig::Rig> rig_;
    std::vector<uint8_t> levels_;
    uint32_t replaced_before_save_ = 0;
    std::vector<std::string> messages_;
};

// The show with its memories stored, and the save made without a fault:
// the data folder before it, the old and the new set, the renames it made.
// Made once a test program and laid into each fresh program directory.
struct StoredShow {
    std::vector<std::pair<std::string, std::vector<uint8_t>>> data_folder;
    std::vector<uint8_t> levels;
    FileSet old_set;
    FileSet new_set;
    uint32_t renames = 0;
};

class SaveCut : public SaveCommit, public ::testing::WithParamInterface<std::tuple<DosReplaceFault, uint32_t>> {
protected:
    static std::unique_ptr<StoredShow>& stored() {
        static std::unique_ptr<StoredShow> show;
        return show;
    }
    static void TearDownTestSuite() { stored().reset(); }
    void make_stored_show() {
        if (stored() != nullptr) return;
        store_memories();
        auto show = std::make_unique<StoredShow>();
        show->data_folder = data_folder();
        show->levels = levels_;
        show->old_set = files();
        erase_fixture_1_and_save(DosReplaceFault::none, 0);
        ASSERT_EQ(setup::fixture_count, 11);
        ASSERT_FALSE(dir_->has_file("data/commit.rec"));
        show->new_set = files();
        show->renames = rig_->machine().dos.files_replaced - replaced_before_save_;
        stored() = std::move(show);
    }
    // A fresh program directory with the stored show, started.
    void start_stored_show() {
        new_program_dir();
        for (const auto& [name, bytes] : stored()->data_folder) dir_->write_file(name, bytes);
        levels_ = stored()->levels;
        start();
    }
};

TEST_P(SaveCut, AfterTheNextStartTheShowIsTheOldOneOrTheNewOneWhole) {
    const auto [fault, k] = GetParam();
    make_stored_show();
    ASSERT_NE(stored(), nullptr);
    ASSERT_EQ(stored()->renames, kSaveRenames) << "every rename of the save is cut: the range of k follows it";
    start_stored_show();
    erase_fixture_1_and_save(fault, k);
    if (fault == DosReplaceFault::stop) {
        EXPECT_EQ(rig_->finished(), k < kSaveRenames);
    } else {
        // A save not made runs on the old rig; one that was recorded, on the new one.
        EXPECT_EQ(setup::fixture_count, dir_->has_file("data/commit.rec") || k == kSaveRenames ? 11 : 12);
    }
    start();
    const OnDisk state = on_disk(stored()->old_set, stored()->new_set);
    ASSERT_NE(state, OnDisk::mixed);
    EXPECT_EQ(state == OnDisk::new_set, k > kSaveRenames - std::size(kSavedFiles) - 1);
    EXPECT_EQ(setup::fixture_count, state == OnDisk::new_set ? 11 : 12);
    EXPECT_FALSE(dir_->has_file("data/commit.rec"));
    recall_every_memory(state == OnDisk::new_set);
}

INSTANTIATE_TEST_SUITE_P(EveryRename, SaveCut,
                         ::testing::Combine(::testing::Values(DosReplaceFault::stop, DosReplaceFault::fail),
                                            ::testing::Range(uint32_t{0}, kSaveRenames + 1)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param) == DosReplaceFault::stop ? "Stop" : "Fail") +
                                    "After" + std::to_string(std::get<1>(info.param));
                         });

// A folder named groups.dat: the save is made and the console runs on the
// new rig; the operator is told that GROUPS.DAT waits and why; the next
// start with the folder still there says so again, and once it is gone the
// start puts the saved groups in place.
TEST_F(SaveCommit, AFileThatCannotBeReplacedNowIsReplacedByTheNextStart) {
    store_memories();
    const std::filesystem::path groups = dir_->folder() / "data" / "groups.dat";
    std::filesystem::remove(groups);
    std::filesystem::create_directories(groups);
    erase_fixture_1_and_save(DosReplaceFault::none, 0);
    EXPECT_EQ(runtime::mode_flags & runtime::MODE_IN_SETUP, 0u);
    EXPECT_EQ(setup::fixture_count, 11);
    EXPECT_TRUE(said("SAVED; GROUPS.DAT FOLLOWS AT NEXT START (FOLDER IN THE WAY)"));
    recall_every_memory(true);
    const std::vector<uint8_t> saved_groups = dir_->read_file("data/groups.$$$");
    EXPECT_TRUE(dir_->has_file("data/commit.rec"));

    start();
    EXPECT_EQ(setup::fixture_count, 11);
    const auto& reports = datafiles::load_reports();
    EXPECT_NE(std::find(reports.begin(), reports.end(),
                        "GROUPS.DAT: NOT YET REPLACED BY THE LAST SETUP SAVE (FOLDER IN THE WAY)"),
              reports.end());
    recall_every_memory(true);

    std::filesystem::remove(groups);
    start();
    EXPECT_TRUE(datafiles::load_reports().empty());
    EXPECT_EQ(dir_->read_file("data/groups.dat"), saved_groups);
    EXPECT_FALSE(dir_->has_file("data/commit.rec"));
    recall_every_memory(true);
}

// While the saved mem.dat waits for its rename, a memory store can't be
// written into the old file (the next start would rename the saved copy over
// it): the store is refused and said. Once the renames can be made, the next
// store finishes the commit first, and what it stores is kept.
TEST_F(SaveCommit, AStoreIntoAFileThatWaitsForTheSaveIsRefusedNotLost) {
    store_memories();
    // The backup's copies and the record are renamed; every file's rename fails.
    erase_fixture_1_and_save(DosReplaceFault::fail, kSaveRenames - std::size(kSavedFiles));
    ASSERT_EQ(setup::fixture_count, 11);
    ASSERT_TRUE(dir_->has_file("data/commit.rec"));
    ASSERT_TRUE(dir_->has_file("data/mem.$$$"));

    const StoredLevel later{20, 3, 90, 1, 62};  // the rig's fixture 4 is fixture 3 without fixture 1
    watch_messages();
    store_level(later);
    rig_->run_ms(2500);  // the error beep
    EXPECT_EQ(memories::memory_used[20], 0);
    EXPECT_TRUE(said("ERROR SAVING MEM.DAT"));

    rig_->machine().dos.replace_fault = DosReplaceFault::none;
    const uint8_t level = store_level(later);
    EXPECT_EQ(level, 230);
    EXPECT_EQ(memories::memory_used[20], 1);
    EXPECT_FALSE(dir_->has_file("data/commit.rec"));

    start();
    ASSERT_EQ(setup::fixture_count, 11);
    EXPECT_EQ(memories::memory_used[20], 1);
    clear_programmer();
    tap(KEY_GET_MEMORY);
    rig_->run_ms(20);
    press_number(later.memory);
    tap(KEY_ENTER);
    rig_->run_ms(50);
    EXPECT_EQ(rig_->dmx(later.universe, later.address), level);
    recall_every_memory(true);
}

// The backup in data\backup is refreshed only by a save that goes ahead:
// one whose new files can't be written leaves the older backup.
TEST_F(SaveCommit, ASaveThatDoesNotGoAheadLeavesTheOlderBackup) {
    store_memories();
    const std::filesystem::path backup = dir_->folder() / "data" / "backup";
    std::filesystem::create_directories(backup);
    dir_->write_file("data/backup/older.dat", std::vector<uint8_t>(3, 1));
    std::filesystem::create_directories(dir_->folder() / "data" / "setup.$$$");  // its new copy can't be written
    erase_fixture_1_and_save(DosReplaceFault::none, 0);
    EXPECT_EQ(setup::fixture_count, 12);
    EXPECT_TRUE(said("SAVE FAILED"));
    EXPECT_TRUE(dir_->has_file("data/backup/older.dat"));
    EXPECT_FALSE(dir_->has_file("data/backup/mem.dat"));

    std::filesystem::remove(dir_->folder() / "data" / "setup.$$$");
    rig_->press(KEY_SETUP, setup_test::kLongHold_ms);  // still in the setup: SAVE again
    rig_->press(KEY_DIGIT_1, 20);
    rig_->run_ms(50);
    EXPECT_EQ(setup::fixture_count, 11);
    EXPECT_FALSE(dir_->has_file("data/backup/older.dat"));
    EXPECT_TRUE(dir_->has_file("data/backup/mem.dat"));
}

}  // namespace
