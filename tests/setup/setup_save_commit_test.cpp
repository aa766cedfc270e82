// The setup's SAVE after a rig change as one commit, through the console on
// the demo rig: memories stored with TO-MEM, fixture 1 erased, SAVE, the
// program stopped (or its renames failing) after each rename the save
// makes, then a show start from what is on disk. The show files are either
// all the old ones or all the new ones, the backup the older one or the new
// one, and every memory recalls onto the channels of the rig that setup.dat
// holds. The show LOAD and the update of a saved show are cut the same way;
// and what a start does with the left-overs of cut operations.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <tuple>
#include <vector>

#include "datafiles/load_report.h"
#include "datafiles/show_archive.h"
#include "datafiles/show_files.h"
#include "demo_rig_files.h"
#include "memories/memory_index.h"
#include "playback/cue_tables.h"
#include "platform/dos_files.h"
#include "platform/machine.h"
#include "platform/screen_text.h"
#include "platform/work_steps.h"
#include "rig/clean_start.h"
#include "rig/console.h"
#include "rig/open_files_watch.h"
#include "rig/program_dir.h"
#include "rig/rig.h"
#include "runtime/console_flags.h"
#include "runtime/console_state.h"
#include "runtime/key_codes.h"
#include "runtime/main_loop.h"
#include "runtime/startup.h"
#include "runtime/timers.h"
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
const char* const kSavedFiles[] = {"data/mem.dat",     "data/memcues.dat", "data/cuemem.dat",  "data/presets.dat", "data/memthrsh.dat",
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
// The files of a folder by name.
using Folder = std::vector<std::pair<std::string, std::vector<uint8_t>>>;

enum class OnDisk { old_set, new_set, mixed };

// Renames the demo's save of ERASE FIXTURE 1 makes: the backup's 16 copies
// staged in data\backup (each renamed into place), the backup's commit
// record, its 16 renames; the save's commit record, the 14 files.
constexpr uint32_t kSaveRenames = 48;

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
        rig_->machine().dos.drive_a_root = floppy_.path();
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
    void erase_fixture_1_and_save(DosReplaceFault fault, uint32_t replaces_before,
                                  const std::function<void()>& before_save = {}) {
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
        if (before_save) before_save();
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
    // The saved files, their names matched without regard to case (a load
    // brings a file the data folder did not hold under its name in capitals).
    // Only those files are read: the data folder holds megabytes besides.
    FileSet files() const {
        FileSet set;
        std::vector<std::string> names;
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(dir_->folder() / "data", error)) {
            if (entry.is_regular_file()) names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        for (const char* name : kSavedFiles) {
            const std::string wanted = lower(std::string(name).substr(5));
            const auto found = std::find_if(names.begin(), names.end(), [&](const auto& f) { return lower(f) == wanted; });
            set.push_back(found == names.end() ? std::vector<uint8_t>{} : dir_->read_file("data/" + *found));
        }
        return set;
    }
    static std::string lower(std::string text) {
        for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return text;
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

    // Every file of a folder of the program directory ("data/backup").
    Folder folder(const std::string& name) const {
        Folder all;
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(dir_->folder() / name, error)) {
            if (!entry.is_regular_file()) continue;
            all.emplace_back(entry.path().filename().string(), dir_->read_file(name + "/" + entry.path().filename().string()));
        }
        std::sort(all.begin(), all.end());
        return all;
    }
    void lay_out(const std::string& name, const Folder& files) const {
        std::filesystem::create_directories(dir_->folder() / name);
        for (const auto& [file, bytes] : files) dir_->write_file(name + "/" + file, bytes);
    }
    // SAVE or LOAD held past its second, 1 (internal) or 2 (floppy), the name typed.
    void open_show_dialog(int16_t key, const std::string& name, int medium = 1) {
        rig_->hold(key, 1100);
        rig_->release(key, 60);
        tap(digit_key(medium));
        rig_->run_ms(60);
        for (size_t i = 0; i < datafiles::kShowNameChars; ++i) tap(KEY_BACK);
        rig_->type(name);
        rig_->run_ms(60);
    }
    // Lets a requested show restart run until the main loop is back.
    void wait_restart() {
        const uint64_t passes = runtime::main_loop_passes;
        rig_->run_until([passes] { return runtime::restart_requested == 0 && runtime::main_loop_passes > passes + 1; },
                        60'000);
    }
    void arm(DosReplaceFault fault, uint32_t replaces_before) {
        rig_->machine().dos.replace_fault = fault;
        rig_->machine().dos.replaces_before_fault = replaces_before;
        replaced_before_save_ = rig_->machine().dos.files_replaced;
    }
    uint32_t replaced_since_armed() const { return rig_->machine().dos.files_replaced - replaced_before_save_; }
    // Names of work files a cut operation may leave.
    static bool is_work_file(const std::string& name) {
        std::string upper = name;
        for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        for (const char* end : {".DA", ".DE", ".LS", ".$$C", ".$$$"}) {
            if (upper.ends_with(end)) return true;
        }
        return upper == "TEMP.CMP" || upper == "COMMIT.REC";
    }
    void expect_no_work_files(const std::string& name) const {
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(dir_->folder() / name, error)) {
            if (!entry.is_regular_file()) continue;
            const std::string file = entry.path().filename().string();
            EXPECT_FALSE(is_work_file(file)) << name << "/" << file;
        }
    }

    std::unique_ptr<rig::ProgramDir> dir_;
    std::unique_ptr<rig::Rig> rig_;
    rig::TempDir floppy_;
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
    Folder old_backup;  // of another rig
    Folder new_backup;
};

// An older backup of another rig: its setup and memories, and a file the
// new backup does not hold.
Folder older_backup() {
    return {{"mem.dat", std::vector<uint8_t>(300, 7)},
            {"older.dat", std::vector<uint8_t>(5, 7)},
            {"setup.dat", std::vector<uint8_t>(200, 7)}};
}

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
        show->old_backup = older_backup();
        lay_out("data/backup", show->old_backup);
        erase_fixture_1_and_save(DosReplaceFault::none, 0);
        ASSERT_EQ(setup::fixture_count, 11);
        ASSERT_FALSE(dir_->has_file("data/commit.rec"));
        show->new_set = files();
        show->new_backup = folder("data/backup");
        show->renames = rig_->machine().dos.files_replaced - replaced_before_save_;
        stored() = std::move(show);
    }
    // A fresh program directory with the stored show, started.
    void start_stored_show() {
        new_program_dir();
        for (const auto& [name, bytes] : stored()->data_folder) dir_->write_file(name, bytes);
        lay_out("data/backup", stored()->old_backup);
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
        // A save not made runs on the old rig; one that was recorded, on the
        // new one. (A backup whose renames fail keeps its own record: no save.)
        EXPECT_EQ(setup::fixture_count, k > kSaveRenames - std::size(kSavedFiles) - 1 ? 11 : 12);
    }
    start();
    const OnDisk state = on_disk(stored()->old_set, stored()->new_set);
    ASSERT_NE(state, OnDisk::mixed);
    EXPECT_EQ(state == OnDisk::new_set, k > kSaveRenames - std::size(kSavedFiles) - 1);
    EXPECT_EQ(setup::fixture_count, state == OnDisk::new_set ? 11 : 12);
    EXPECT_FALSE(dir_->has_file("data/commit.rec"));
    // The backup is the older one or the new one whole, never two rigs mixed.
    const Folder backup = folder("data/backup");
    EXPECT_TRUE(backup == stored()->old_backup || backup == stored()->new_backup) << "cut after rename " << k;
    expect_no_work_files("data");
    expect_no_work_files("data/backup");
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
// new rig; the operator is told that GROUPS.DAT waits and why. The next
// start sets the folder aside as a kept copy (it is no file), puts the saved
// groups in place and says the save is finished.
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
    EXPECT_EQ(datafiles::load_reports(),
              (std::vector<std::string>{"GROUPS.DAT: A FOLDER, NOT A FILE, SET ASIDE AS GROUPS.K01",
                                        "THE LAST SETUP SAVE WAS FINISHED AT THIS START"}));
    EXPECT_EQ(dir_->read_file("data/groups.dat"), saved_groups);
    bool folder_kept = false;
    for (const auto& entry : std::filesystem::directory_iterator(dir_->folder() / "data")) {
        std::string name = entry.path().filename().string();
        for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        folder_kept = folder_kept || (name == "GROUPS.K01" && entry.is_directory());
    }
    EXPECT_TRUE(folder_kept) << "the folder kept as GROUPS.K01";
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
    EXPECT_EQ(level, 229);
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
    EXPECT_TRUE(said("SAVE FAILED: SETUP.DAT NOT WRITTEN"));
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

// A point cue whose cue memory held only fixture 1: the save that erases
// fixture 1 empties that cue memory, and the point cue lets it go in the
// same commit. Nothing is left for the check after the save or for the next
// start to mend: no copy kept, no report.
TEST_F(SaveCommit, ARigChangeThatEmptiesAPointCuesCueMemoryLeavesNothingToMend) {
    new_program_dir();
    start();
    // Fixture 1's INTENSITY at 200, stored as cue 2 (TO-MEM held, CUE, cue key 2, ENTER twice).
    for (const int16_t key : {fixture_key(1), fader_key(14), KEY_EDIT_VALUE, KEY_DIGIT_2, KEY_DIGIT_0, KEY_DIGIT_0,
                              KEY_ENTER}) {
        tap(key);
        rig_->run_ms(60);
    }
    rig_->hold(KEY_TO_MEM, 200);
    tap(KEY_CUE);
    rig_->release(KEY_TO_MEM, 100);
    for (const int16_t key : {fixture_key(2), KEY_ENTER, KEY_ENTER}) {
        tap(key);
        rig_->run_ms(300);
    }
    const int slot = playback::cue_slot_of(1, 2, 1);
    ASSERT_NE(playback::programmed_pointcue(slot), nullptr);
    tap(KEY_BANK_DOWN);  // the fixture page again
    rig_->run_ms(100);

    erase_fixture_1_and_save(DosReplaceFault::none, 0);
    rig_->run_ms(3000);
    ASSERT_EQ(setup::fixture_count, 11);
    EXPECT_EQ(playback::programmed_pointcue(slot), nullptr) << "its look was fixture 1 only";
    EXPECT_FALSE(dir_->has_file("data/cuemem.k01"));
    EXPECT_FALSE(dir_->has_file("data/memcues.k01"));
    for (const std::string& text : messages_) EXPECT_EQ(text.find("COPY IN"), std::string::npos) << text;

    start();
    for (const std::string& report : datafiles::load_reports()) {
        EXPECT_EQ(report.find("CUEMEM.DAT"), std::string::npos) << report;
        EXPECT_EQ(report.find("MEMCUES.DAT"), std::string::npos) << report;
    }
    EXPECT_EQ(playback::programmed_pointcue(slot), nullptr);
}

// ERASE ALL empties the setup block, the flags that vouch for the show's
// per-cue transparency and MIDI lists with it: the SAVE writes both tables
// at their defaults, keeps the old files, and says so in words of the rig;
// the next start reads the defaults as saved and reports nothing of them.
TEST_F(SaveCommit, EraseAllAndSaveSaysTheTablesGoBackToDefaultsAndTheStartFindsNoDamage) {
    new_program_dir();
    start();
    ASSERT_NE(setup::setup_data.u8(setup::kSetupTransparencySaved), 0);
    ASSERT_NE(setup::setup_data.u8(setup::kSetupMidiShowSaved), 0);
    const std::vector<uint8_t> transparency = dir_->read_file("data/transp.dat");
    rig_->press(KEY_SETUP, setup_test::kLongHold_ms);
    rig_->press(KEY_DIGIT_1, 20);
    rig_->run_ms(50);
    ASSERT_NE(runtime::mode_flags & runtime::MODE_IN_SETUP, 0u);
    rig_->click_at(318, 445, setup_test::kLeft);  // ERASE ALL
    rig_->click_at(300, 300, setup_test::kLeft);  // LMB=CLEAR
    ASSERT_EQ(setup::setup_edit_copy.i16(setup::kSetupFixtureCount), 0);
    rig_->press(KEY_SETUP, setup_test::kLongHold_ms);
    watch_messages();
    rig_->press(KEY_DIGIT_1, 20);
    rig_->run_ms(5000);
    ASSERT_EQ(runtime::mode_flags & runtime::MODE_IN_SETUP, 0u);
    EXPECT_TRUE(said("NEW RIG: TRANSPARENCY AND MIDI LISTS AT DEFAULTS; OLD IN TRANSP.K01, MSHOW.K01"))
        << ui::last_message_text.data();
    EXPECT_EQ(dir_->read_file("data/transp.k01"), transparency);

    start();
    for (const std::string& report : datafiles::load_reports()) {
        EXPECT_EQ(report.find("TRANSP.DAT"), std::string::npos) << report;
        EXPECT_EQ(report.find("MSHOW.DAT"), std::string::npos) << report;
    }
    EXPECT_FALSE(dir_->has_file("data/transp.k02"));
    EXPECT_FALSE(dir_->has_file("data/mshow.k02"));
}

// ---------------------------------------------------------------- LOAD and UPDATE

// Two shows of the demo: the old one (12 fixtures, the memories stored) in
// the data folder, the new one (fixture 1 erased and saved) as show SHOW1,
// and an older backup of the other rig. Made once a test program.
struct TwoShows {
    Folder old_data;
    Folder new_data;
    Folder old_backup;
    Folder new_backup;  // after a whole LOAD of SHOW1: the old show
    Folder new_show;    // SHOW1 after a whole UPDATE from the old show
    FileSet old_set;
    FileSet new_set;
    std::vector<uint8_t> levels;
    uint32_t load_renames = 0;
    uint32_t update_renames = 0;
    uint32_t update_copies = 0;  // the staging copies an UPDATE makes
};

class ShowCut : public SaveCommit, public ::testing::WithParamInterface<std::tuple<DosReplaceFault, int>> {
protected:
    static std::unique_ptr<TwoShows>& shows() {
        static std::unique_ptr<TwoShows> made;
        return made;
    }
    static void TearDownTestSuite() { shows().reset(); }

    void load_show1() {
        open_show_dialog(KEY_LOAD, "SHOW1");
        tap(KEY_ENTER);
        rig_->run_ms(100);
        if (!rig_->finished() && runtime::restart_requested != 0) wait_restart();
    }
    // SAVE SHOW1 over the show folder: UPDATE, no optimizing.
    void update_show1() {
        open_show_dialog(KEY_SAVE, "SHOW1");
        tap(KEY_ENTER);
        rig_->run_ms(400);
        tap(KEY_ENTER);  // update
        rig_->run_ms(400);
        tap(KEY_ESC);  // no optimizing
        rig_->run_ms(100);
    }
    // The old show in the data folder, the new one as SHOW1, the older backup.
    void lay_out_for_load() {
        new_program_dir();
        lay_out("data", shows()->old_data);
        lay_out("data/SHOW1", shows()->new_data);
        lay_out("data/backup", shows()->old_backup);
        levels_ = shows()->levels;
        start();
    }
    // The new show in the data folder, the old one as SHOW1.
    void lay_out_for_update() {
        new_program_dir();
        lay_out("data", shows()->new_data);
        lay_out("data/SHOW1", shows()->old_data);
        levels_ = shows()->levels;
        start();
    }
    void make_shows() {
        if (shows() != nullptr) return;
        auto made = std::make_unique<TwoShows>();
        store_memories();
        made->old_data = folder("data");
        made->old_set = files();
        made->levels = levels_;
        erase_fixture_1_and_save(DosReplaceFault::none, 0);
        ASSERT_EQ(setup::fixture_count, 11);
        made->new_data = folder("data");
        made->new_set = files();
        made->old_backup = older_backup();
        shows() = std::move(made);

        lay_out_for_load();
        arm(DosReplaceFault::none, 0);
        load_show1();
        ASSERT_EQ(setup::fixture_count, 11);
        ASSERT_EQ(files(), shows()->new_set);
        shows()->load_renames = replaced_since_armed();
        shows()->new_backup = folder("data/backup");

        lay_out_for_update();
        arm(DosReplaceFault::none, 0);
        update_show1();
        shows()->update_renames = replaced_since_armed();
        shows()->new_show = folder("data/SHOW1");
        for (const auto& [name, bytes] : folder("data")) shows()->update_copies += datafiles::matches_selected_pattern(name);
        ASSERT_NE(shows()->new_show, shows()->old_data);
    }
    // The cut points: a fraction of the way to the commit record, the
    // record itself, and a fraction of the renames after it.
    static uint32_t point(int which, uint32_t before_record, uint32_t total) {
        switch (which) {
            case 0: return 0;
            case 1: return before_record / 2;
            case 2: return before_record - 1;
            case 3: return before_record;       // every copy whole, no record
            case 4: return before_record + 1;   // the record, no rename
            case 5: return before_record + 3;
            case 6: return (before_record + 1 + total) / 2;
            case 7: return total - 1;
            default: return total;              // nothing cut
        }
    }
};

// LOAD SHOW1 cut at a point: after the next start the data folder holds the
// old show or the new one whole, the backup the older one or the old show
// whole, no work file is left, and every memory lights its rig's addresses.
TEST_P(ShowCut, ALoadCutAnywhereLeavesTheOldShowOrTheNewOne) {
    const auto [fault, which] = GetParam();
    make_shows();
    ASSERT_NE(shows(), nullptr);
    const uint32_t total = shows()->load_renames;
    ASSERT_EQ(total % 2, 1u) << "each copy staged, the record, each copy renamed";
    const uint32_t before_record = (total - 1) / 2;
    const uint32_t k = point(which, before_record, total);
    lay_out_for_load();
    arm(fault, k);
    load_show1();
    start();
    const bool now_new = k > before_record;
    const OnDisk state = on_disk(shows()->old_set, shows()->new_set);
    ASSERT_NE(state, OnDisk::mixed) << "cut after rename " << k;
    EXPECT_EQ(state == OnDisk::new_set, now_new) << "cut after rename " << k;
    EXPECT_EQ(folder("data/backup"), now_new ? shows()->new_backup : shows()->old_backup) << "cut after rename " << k;
    EXPECT_EQ(setup::fixture_count, now_new ? 11 : 12);
    expect_no_work_files("data");
    expect_no_work_files("data/backup");
    recall_every_memory(now_new);
}

// SAVE over SHOW1 (UPDATE) cut at a point: after the next start the show
// folder holds the old show or the new one whole, and no staging folder.
TEST_P(ShowCut, AnUpdateCutAnywhereLeavesTheOldShowFolderOrTheNewOne) {
    const auto [fault, which] = GetParam();
    make_shows();
    ASSERT_NE(shows(), nullptr);
    const uint32_t total = shows()->update_renames;
    const uint32_t copies = shows()->update_copies;
    ASSERT_GE(total, 2 * copies + 1);
    const uint32_t before_record = total - copies - 1;  // the list saved with the show, the copies
    const uint32_t k = point(which, before_record, total);
    lay_out_for_update();
    arm(fault, k);
    update_show1();
    start();
    const Folder show = folder("data/SHOW1");
    EXPECT_TRUE(show == shows()->old_data || show == shows()->new_show) << "cut after rename " << k;
    EXPECT_EQ(show == shows()->new_show, k > before_record) << "cut after rename " << k;
    EXPECT_FALSE(std::filesystem::exists(dir_->folder() / "data" / "SHOW1.$$$"));
    expect_no_work_files("data");
}

INSTANTIATE_TEST_SUITE_P(Points, ShowCut,
                         ::testing::Combine(::testing::Values(DosReplaceFault::stop, DosReplaceFault::fail),
                                            ::testing::Range(0, 9)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param) == DosReplaceFault::stop ? "Stop" : "Fail") +
                                    "AtPoint" + std::to_string(std::get<1>(info.param));
                         });

// ---------------------------------------------------------------- a disk that holds a call of the save

// The save's disk calls, counted on the disk's worker from the save's key:
// the one numbered `hold_call` is held while `holding` stays set (until 10 s
// of real time pass without a frame of the console, so that a fault fails the
// test and does not hang it, and a loaded machine never cuts it). Once each call
// returns, the operation byte of the data folder's commit record is noted
// (0: no record).
std::atomic<int> disk_calls{0};
std::atomic<int> hold_call{0};
std::atomic<bool> holding{false};
std::filesystem::path commit_record;
std::vector<uint8_t> record_after_call;

std::atomic<unsigned> frames_in_the_hold{0};  // the console's frames: a hold ends 10 s after the last

void count_and_hold(void*) {
    if (++disk_calls != hold_call) return;
    holding = true;
    unsigned frames = frames_in_the_hold;
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (holding && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        if (frames_in_the_hold != frames) {
            frames = frames_in_the_hold;
            until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        }
    }
}

void note_record(void*) {
    std::ifstream in(commit_record, std::ios::binary);
    std::array<char, 11> head{};
    record_after_call.push_back(in.read(head.data(), head.size()) ? static_cast<uint8_t>(head[10]) : 0);
}

// The texts the screen says (the setup's status line), with the clock at each.
std::vector<std::pair<std::string, uint32_t>> screen_texts;
void note_screen_text(void*) { screen_texts.emplace_back(platform::screen_said(), runtime::get_time_ms()); }

// The program's exit as the rig takes it: noted, and the held call let go.
void (*rig_exit)(void*, int) = nullptr;
bool ended_with_the_call_held = false;
uint32_t ended_at_ms = 0;
void note_exit(void* context, int code) {
    ended_with_the_call_held = holding;
    ended_at_ms = runtime::get_time_ms();
    holding = false;
    rig_exit(context, code);
}

constexpr uint8_t kSaveRecord = 1;    // the record's operation byte: the setup's SAVE
constexpr uint8_t kBackupRecord = 2;  // the backup before it

// The main screen's message box, where a wait is said outside the setup.
std::vector<uint8_t> message_box_pixels() {
    std::vector<uint8_t> pixels;
    for (int y = 455; y <= 479; ++y) {
        for (int x = 1; x <= 221; ++x) pixels.push_back(platform::machine().graphics.pixel(x, y));
    }
    return pixels;
}

class SaveHeldByTheDisk : public SaveCut {
protected:
    void TearDown() override {
        holding = false;
        platform::set_disk_call_watch(nullptr, nullptr);
        platform::set_disk_call_done_watch(nullptr, nullptr);
        if (rig_ != nullptr) rig_->stop_show_at_steps();
        SaveCut::TearDown();
    }
    // ERASE FIXTURE 1 and SAVE on the stored show, the save's disk calls
    // waiting beside the show's steps (a frame a step) and call k held (0:
    // none); at each frame of the hold `during` runs with the time it has
    // lasted.
    void save_holding_call(int k, const std::function<void(uint32_t)>& during = {}) {
        make_stored_show();
        ASSERT_NE(stored(), nullptr);
        start_stored_show();
        screen_texts.clear();
        held_since_ms_.reset();
        wait_began_ms_.reset();
        ended_with_the_call_held = false;
        ended_at_ms = 0;
        rig_->run_show_at_steps(
            [this, during] {
                ++frames_in_the_hold;
                // The held call's wait begins at its first step: the rig's
                // time then, whenever the disk's worker gets to the call.
                if (!wait_began_ms_ && hold_call > 0 &&
                    platform::disk_waits_beside_steps() - waits_before_ >= static_cast<unsigned long>(hold_call)) {
                    wait_began_ms_ = runtime::get_time_ms();
                }
                if (!holding) return;
                if (!held_since_ms_) held_since_ms_ = runtime::get_time_ms();
                if (during) during(runtime::get_time_ms() - *held_since_ms_);
            },
            platform::kDmxFramePeriodMs);
        erase_fixture_1_and_save(DosReplaceFault::none, 0, [this, k] {
            disk_calls = 0;
            hold_call = k;
            waits_before_ = platform::disk_waits_beside_steps();
            commit_record = dir_->folder() / "data" / "commit.rec";
            record_after_call.clear();
            platform::set_disk_call_watch(&count_and_hold, nullptr);
            platform::set_disk_call_done_watch(&note_record, nullptr);
            rig_->machine().hooks.displays = &note_screen_text;
            rig_exit = rig_->machine().hooks.exit;
            rig_->machine().hooks.exit = &note_exit;
        });
        rig_->run_ms(100);
        platform::set_disk_call_watch(nullptr, nullptr);
        platform::set_disk_call_done_watch(nullptr, nullptr);
    }
    // The commit record after each call of a save that no call holds (made
    // once a test program).
    const std::vector<uint8_t>& records_of_the_save() {
        static std::vector<uint8_t> records;
        if (records.empty()) {
            save_holding_call(0);
            records = record_after_call;
        }
        return records;
    }
    // The first call made while the record of the operation stands.
    int first_call_under(uint8_t operation) {
        const std::vector<uint8_t>& records = records_of_the_save();
        const auto found = std::find(records.begin(), records.end(), operation);
        return found == records.end() ? 0 : static_cast<int>(found - records.begin()) + 2;
    }
    // The wait's words and when they were said on the rig's clock, from the
    // held call's wait began; -1 when not said.
    std::pair<std::string, int64_t> wait_said() const {
        for (const auto& [text, at_ms] : screen_texts) {
            if (text.rfind("WAITING FOR THE DISK", 0) == 0 && wait_began_ms_) {
                return {text, static_cast<int64_t>(at_ms) - *wait_began_ms_};
            }
        }
        return {"", -1};
    }
    // "WAITING FOR THE DISK: SOFT.DAT, KEYS WAIT" (the file when one is named).
    static bool is_wait_text(const std::string& text) {
        return text.rfind("WAITING FOR THE DISK", 0) == 0 && text.ends_with(", KEYS WAIT");
    }

    std::optional<uint32_t> held_since_ms_;
    std::optional<uint32_t> wait_began_ms_;
    unsigned long waits_before_ = 0;
};

// The save's first disk call held 3 s: within about a second the setup's
// status line says the wait (not the main screen's message box, which the
// setup's screen covers), the save goes on to the new rig once the disk
// answers, and the line shows the save's own words again at its end.
TEST_F(SaveHeldByTheDisk, AHeldCallIsSaidOnTheStatusLineWithinASecondAndTheSaveGoesOnWhenTheDiskAnswers) {
    std::vector<uint8_t> box_before;
    bool box_kept = true;
    bool status_shows_it = false;
    save_holding_call(1, [&](uint32_t held_ms) {
        if (box_before.empty()) box_before = message_box_pixels();
        if (held_ms >= 1'500) {
            box_kept = box_kept && message_box_pixels() == box_before;
            status_shows_it = status_shows_it || setup_test::status_drawn(ui::last_message_text.data());
        }
        if (held_ms >= 3'000) holding = false;
    });
    rig_->run_ms(3'000);
    ASSERT_FALSE(rig_->finished());
    const auto [said, after_ms] = wait_said();
    EXPECT_EQ(said, "WAITING FOR THE DISK: MEM.DAT, KEYS WAIT");  // the first file the commit replaces, no work file
    // Within a second of the rig's clock into the hold, at the first frame
    // after it: the save's calls before it count toward the second too.
    EXPECT_GE(after_ms, 0);
    EXPECT_LT(after_ms, 1'000 + platform::kDmxFramePeriodMs);
    EXPECT_TRUE(status_shows_it) << "the setup's status line shows the wait";
    EXPECT_TRUE(box_kept) << "the main screen's message box is not drawn over the setup";
    // Said until the save's work ends (its further calls name their files),
    // the line then shows the save's own last words.
    const auto at = std::find_if(screen_texts.begin(), screen_texts.end(), [](const auto& t) { return is_wait_text(t.first); });
    ASSERT_TRUE(at != screen_texts.end() && at != screen_texts.begin());
    const auto after = std::find_if(at, screen_texts.end(), [](const auto& t) { return !is_wait_text(t.first); });
    ASSERT_TRUE(after != screen_texts.end());
    EXPECT_EQ(after->first, "UPDATING DATA AND LIBRARIES...") << "the line shows the save's own words again";
    EXPECT_EQ(setup::fixture_count, 11);
    EXPECT_EQ(runtime::mode_flags & runtime::MODE_IN_SETUP, 0u);
    EXPECT_EQ(on_disk(stored()->old_set, stored()->new_set), OnDisk::new_set);
}

// The libraries read again once the save is made (each type's definition
// and drawing, the symbols, the filter catalogue) are opened, read and
// closed on the disk's worker, as the save's own files are: a slow disk
// holds the save, not the stage. (The type files were read and closed on
// the console's thread.)
TEST_F(SaveHeldByTheDisk, TheLibrariesAreReadAgainOnTheDisksWorker) {
    make_stored_show();
    ASSERT_NE(stored(), nullptr);
    start_stored_show();
    std::optional<rig::OpenFilesWatch> watch;
    // Steps that take no time of the rig's clock: the save is not said,
    // and its reload's words stand on the status line as the reload's
    // first call begins.
    rig_->run_show_at_steps([] {}, 0);
    erase_fixture_1_and_save(DosReplaceFault::none, 0, [&] {
        watch.emplace(dir_->folder(), false);
        watch->arm_when([] { return std::string_view(ui::last_message_text.data()) == "UPDATING DATA AND LIBRARIES..."; });
    });
    rig_->run_ms(100);
    ASSERT_TRUE(watch.has_value());
    watch->stop();
    EXPECT_EQ(watch->changed_between(), "");
    EXPECT_GT(watch->armed_calls(), 10) << "the reload's calls were watched";
    EXPECT_EQ(setup::fixture_count, 11);
    EXPECT_EQ(runtime::mode_flags & runtime::MODE_IN_SETUP, 0u);
}

// Ctrl-C while the disk holds a call of the save, 1.5 s into the hold: the
// wait was said, the program's end begins at once with the call still held,
// and the next start finds the old show or the new one whole, as the record
// stood: a call before the save's record leaves the old show, one after it
// the new (the start finishes it).
TEST_F(SaveHeldByTheDisk, AQuitInAHeldCallEndsTheProgramAtOnceAndTheNextStartHasTheOldShowOrTheNew) {
    const struct {
        const char* call;
        int k;
        OnDisk after;
    } cases[] = {
        {"the save's first call", 1, OnDisk::old_set},
        {"a rename of the backup", first_call_under(kBackupRecord), OnDisk::old_set},
        {"a rename of the save's files", first_call_under(kSaveRecord), OnDisk::new_set},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.call);
        ASSERT_GT(c.k, 0) << "the save makes such a call";
        uint32_t quit_at_ms = 0;
        save_holding_call(c.k, [&](uint32_t held_ms) {
            if (quit_at_ms == 0 && held_ms >= 1'500) {
                quit_at_ms = runtime::get_time_ms();
                runtime::quit_console(0);
            }
        });
        ASSERT_TRUE(rig_->finished());
        EXPECT_TRUE(ended_with_the_call_held) << "the end began while the disk held its call";
        EXPECT_LE(ended_at_ms - quit_at_ms, 2 * platform::kDmxFramePeriodMs) << "the end began at once";
        const auto [said, after_ms] = wait_said();
        EXPECT_TRUE(is_wait_text(said)) << said;
        EXPECT_LE(after_ms, 1'100);
        start();
        EXPECT_EQ(on_disk(stored()->old_set, stored()->new_set), c.after);
        EXPECT_EQ(setup::fixture_count, c.after == OnDisk::new_set ? 11 : 12);
        EXPECT_FALSE(dir_->has_file("data/commit.rec"));
        const Folder backup = folder("data/backup");
        EXPECT_TRUE(backup == stored()->old_backup || backup == stored()->new_backup);
        expect_no_work_files("data");
        recall_every_memory(c.after == OnDisk::new_set);
    }
}

// ---------------------------------------------------------------- what a start finds

// The left-overs of cut operations go at the next start: new copies beside
// their files, the staging copies and folders of a load, an update and a
// backup, scratch copies on C: and on the floppy, the archive work file.
TEST_F(SaveCommit, TheNextStartRemovesWhatCutOperationsLeft) {
    new_program_dir();
    const std::vector<uint8_t> some(40, 3);
    const char* const kLeftOvers[] = {"data/mem.$$$", "data/new.$$$", "data/MEM.DA",  "data/VALUES.DE",     "data/SHOW1.LS",
                                      "data/MEM.$$C", "data/temp.cmp", "data/backup/MEM.DA", "data/backup/mem.$$C",
                                      "data/SHOW1.$$$/MEM.DAT"};
    for (const char* name : kLeftOvers) dir_->write_file(name, some);
    std::filesystem::create_directories(floppy_.path());
    {
        std::ofstream scratch(floppy_.path() / "SHOWF.$$C", std::ios::binary);
        scratch << "cut";
    }
    start();
    for (const char* name : kLeftOvers) EXPECT_FALSE(dir_->has_file(name)) << name;
    EXPECT_FALSE(std::filesystem::exists(dir_->folder() / "data" / "SHOW1.$$$"));
    EXPECT_FALSE(std::filesystem::exists(floppy_.path() / "SHOWF.$$C"));
    EXPECT_TRUE(dir_->has_file("data/mem.dat"));
}

// A floppy save cut while it wrote the new archive over the old one (no room
// for both): the start finds the old archive kept on C: and puts it back; a
// copy an earlier version kept as temp.old is never deleted, and named.
TEST_F(SaveCommit, AFloppySaveCutInPlaceGetsTheOldArchiveBackAtTheNextStart) {
    new_program_dir();
    start();
    // SHOWF saved to the floppy: the old archive.
    open_show_dialog(KEY_SAVE, "SHOWF", 2);
    tap(KEY_ENTER);
    rig_->run_ms(400);
    tap(KEY_ESC);  // no optimizing
    rig_->run_ms(2000);
    const std::filesystem::path archive = floppy_.path() / "SHOWF.cmp";
    ASSERT_TRUE(std::filesystem::exists(archive));
    std::vector<uint8_t> old_archive(std::filesystem::file_size(archive));
    {
        std::ifstream in(archive, std::ios::binary);
        in.read(reinterpret_cast<char*>(old_archive.data()), static_cast<std::streamsize>(old_archive.size()));
    }
    // What the cut leaves: the old archive kept where the save keeps it, the
    // floppy's archive opened anew and cut short; and a temp.old of before.
    const std::string kept = "data/" + datafiles::shown_file_name(datafiles::kept_archive_path("SHOWF"));
    dir_->write_file(kept, old_archive);
    std::filesystem::resize_file(archive, 0);
    dir_->write_file("data/temp.old", old_archive);
    watch_messages();
    start();
    rig_->run_ms(200);
    std::vector<uint8_t> now(std::filesystem::file_size(archive));
    {
        std::ifstream in(archive, std::ios::binary);
        in.read(reinterpret_cast<char*>(now.data()), static_cast<std::streamsize>(now.size()));
    }
    EXPECT_EQ(now, old_archive);
    EXPECT_FALSE(dir_->has_file(kept));
    EXPECT_TRUE(dir_->has_file("data/temp.old"));
    const auto& reports = datafiles::load_reports();
    EXPECT_NE(std::find(reports.begin(), reports.end(), "SHOWF.KEP: OLD ARCHIVE PUT BACK ON THE FLOPPY AS SHOWF.CMP"),
              reports.end());
    EXPECT_NE(std::find(reports.begin(), reports.end(), "TEMP.OLD: AN OLD FLOPPY ARCHIVE, KEPT IN DATA\\TEMP.OLD"),
              reports.end());
    start();  // and the start after that leaves temp.old too
    EXPECT_TRUE(dir_->has_file("data/temp.old"));
}

}  // namespace
