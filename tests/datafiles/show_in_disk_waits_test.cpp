// The show runs where long file work and the disk's commits now wait: with
// the rig running the show's work at each step (as the host does where a
// frame's time has come), a sequence steps on and a follow GO goes during a
// SAVE with OPTIMIZE, a LOAD and a store's commit; afterwards the files hold
// what the tables hold and the tables are whole. The questions of SAVE run
// outside the long work, so that what their key reads start never runs in it.
#include <gtest/gtest.h>

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <set>
#include <thread>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <thread>
#include <vector>

#include "../programmer/programmer_test_rig.h"
#include "data_dir.h"
#include "rig/open_files_watch.h"
#include "rig/rig.h"
#include "datafiles/cue_files.h"
#include "datafiles/cue_memory_file.h"
#include "datafiles/default_values.h"
#include "datafiles/group_files.h"
#include "datafiles/memory_file.h"
#include "datafiles/record_files.h"
#include "datafiles/setup_file.h"
#include "datafiles/show_files.h"
#include "datafiles/small_tables.h"
#include "datafiles/threshold_file.h"
#include "datafiles/whole_files.h"
#include "host/pass_pacing.h"
#include "memcheck/memcheck.h"
#include "memories/memory_index.h"
#include "memories/cue_memories.h"
#include "memories/master_state.h"
#include "memories/memories.h"
#include "memories/memory_store.h"
#include "memories/presets.h"
#include "memories/submaster_cells.h"
#include "memories/submaster_editor.h"
#include "memories/thresholds.h"
#include "platform/card_bus.h"
#include "platform/dos_files.h"
#include "platform/screen_text.h"
#include "platform/work_steps.h"
#include "ui/settings_editors.h"
#include "playback/cue_copy.h"
#include "playback/cue_editing.h"
#include "playback/cue_fades.h"
#include "playback/cue_tables.h"
#include "playback/playback_flash.h"
#include "playback/playback_jobs.h"
#include "playback/playback_state.h"
#include "playback/pointcue_programming.h"
#include "playback/sequence_engine.h"
#include "playback/sequence_programming.h"
#include "programmer/default_values_screen.h"
#include "programmer/fixture_groups.h"
#include "programmer/fixture_selection.h"
#include "runtime/console_flags.h"
#include "runtime/fixture_tables.h"
#include "runtime/console_state.h"
#include "runtime/key_codes.h"
#include "runtime/long_work.h"
#include "runtime/main_loop.h"
#include "runtime/show_tables.h"
#include "runtime/startup.h"
#include "runtime/timers.h"
#include "setup/dmx_inputs.h"
#include "sync/midi_codes.h"
#include "sync/sync_services.h"
#include "sync/timecode_lists.h"
#include "sync/timecode_player.h"
#include "sync/timecode_record.h"
#include "ui/cue_selection.h"
#include "ui/cue_time_editors.h"
#include "ui/memory_access.h"
#include "ui/message_line.h"

namespace {

// Each millisecond a commit really waits for the disk is a step here, and a
// step moves the rig's clock by its length (a frame's): a slow disk on a busy
// machine makes a store take many seconds of the rig's clock. The limits
// only end a store that never ends.
constexpr uint32_t kDiskWaitLimit_ms = 120'000;

using datafiles::MemoryItem;
using playback::MidiCode;
using namespace runtime::keys;
using playback::sequence_table;
namespace fs = std::filesystem;

constexpr int16_t kFocus = 9;       // fixture 1's focus: universe 1, address 9
constexpr int16_t kDimmer11 = 145;  // fixture 11's intensity: universe 2, address 57
constexpr int kDimmer11Address = 57;
constexpr int16_t kMemA = 101, kMemB = 102, kMemStored = 120;
constexpr int kFollowFrom = 1, kFollowTo = 2;  // cue slots: 1 follows into 2
constexpr uint32_t kSettle_ms = 60;

class ShowInDiskWaits : public programmer_test::DemoRig {
protected:
    void SetUp() override {
        DemoRig::SetUp();
        store(kMemA, 255);
        store(kMemB, 0);
        runtime::channel_flags[kDimmer11] |= runtime::FLAG_FADES;
        runtime::mode_flags |= runtime::MODE_CUE_TIMING;
        // Sequence 1 steps between the two memories, a step a frame.
        playback::SequenceRecord& r = sequence_table[1];
        r = playback::SequenceRecord{};
        r.flags = 1;
        r.loop_memories[1] = kMemA;
        r.loop_memories[2] = kMemB;
        r.loop_length = 2;
        r.loop_count = playback::kInfiniteLoops;
        r.fade_time = 0;
        r.wait_delay = 1;
        r.mode = static_cast<uint8_t>((playback::kDirectionForward << playback::kSequenceDirectionShift) |
                                      (playback::kTriggerAutomatic << playback::kSequenceTriggerShift));
        program_point(kFollowFrom, 50);
        program_point(kFollowTo, 80);
    }
    void TearDown() override { rig_.stop_show_at_steps(); }

    static void store(int16_t memory, uint16_t dimmer) {
        std::vector<uint16_t> values(runtime::kShowRecords + 1, runtime::kValueNotSet);
        values[kDimmer11] = dimmer;
        ASSERT_TRUE(memories::pack_memory(memory, values.data(), nullptr, nullptr, nullptr, nullptr));
    }

    // Cue slot s's point cue runs cue memory s, which puts fixture 1's focus
    // at the level; cue 1 holds half a second and follows into cue 2.
    static void program_point(int slot, uint16_t focus) {
        MemoryItem*& list = datafiles::memcue_items[static_cast<size_t>(slot)];
        list = static_cast<MemoryItem*>(memcheck::mc_malloc_at(sizeof(MemoryItem), __FILE__, __LINE__));
        *list = MemoryItem{0, static_cast<uint16_t>(kFocus), focus};
        datafiles::memcue_index[static_cast<size_t>(slot)].count = 1;
        playback::PointcueRecord*& entry = playback::cue_pointcue_table[static_cast<size_t>(slot)];
        if (entry == nullptr) {
            void* block = runtime::show_table_allocator(sizeof(playback::PointcueRecord), __FILE__, __LINE__);
            entry = new (block) playback::PointcueRecord{};
        }
        playback::PointcueRecord& r = *entry;
        r.flags = playback::CUE_RECORD_IN_CUE;
        r.point_memory = static_cast<int16_t>(slot);
        r.fade_mode = 1;
        r.delay_out = playback::kEndlessTenths;
        r.hold = slot == kFollowFrom ? 5 : playback::kEndlessTenths;
        if (slot == kFollowTo) {  // times of its own
            r.delay_in = 3;
            r.fade_in = 4;
            r.delay_out = 5;
            r.fade_out = 6;
        }
        r.linked_cue = slot == kFollowFrom ? static_cast<int16_t>(kFollowTo) : int16_t{0};
        r.link_mode = slot == kFollowFrom ? 1 : 0;
        playback::update_cue_programmed_flag(static_cast<int16_t>(slot));
    }

    // The sequence started and cue 1 gone, its follow armed; from here on
    // each step of long work and each commit's wait runs the show's work
    // and notes what the stage and the tables show.
    void run_the_show_at_steps(uint32_t step_ms = 1) {
        sequence_table[1].mode = static_cast<uint8_t>((sequence_table[1].mode & ~playback::kSequenceFieldMask) | 1);
        playback::sequence_current_step[1] = 0;
        playback::sequence_loops_done[1] = 0;
        playback::sequence_crossfade[1] = playback::SequenceCrossfade{};
        playback::start_cue_fade(kFollowFrom, 0);
        ASSERT_EQ(playback::pointcue_follow_cue, kFollowTo);
        steps_seen.clear();
        followed_at_step = 0;
        tables_whole = true;
        rig_.run_show_at_steps([this] { note_step(); }, step_ms);
    }

    void note_step() {
        // A load's restart takes the show down: nothing of it is read there.
        if (at_step) at_step();
        if (runtime::restart_requested != 0 && at_restart) at_restart();
        if (runtime::restart_requested != 0 || !runtime::show_is_up()) return;
        steps_seen.push_back(playback::sequence_current_step[1]);
        if (followed_at_step == 0 && playback::current_cue_slot() == kFollowTo) {
            followed_at_step = rig_.show_frames_at_steps();
        }
        // What the jobs read: each used memory's list and count together,
        // each point cue's cue memory with its list.
        for (int16_t m : {kMemA, kMemB, kMemStored}) {
            const bool listed = memories::memory_items[static_cast<size_t>(m)] != nullptr;
            const int32_t count = memories::memory_index[static_cast<size_t>(m)].count;
            if (listed != (count > 0)) tables_whole = false;
        }
        for (int slot : {kFollowFrom, kFollowTo}) {
            if (datafiles::memcue_items[static_cast<size_t>(slot)] == nullptr) tables_whole = false;
        }
    }

    // The sequence took at least two steps and then the follow went (the
    // cue it goes to holds no sequence: the sequence ends there) while the
    // work ran, the tables whole at every step.
    void expect_the_show_ran() {
        std::string seen;
        for (size_t i = 0; i < steps_seen.size() && i < 40; ++i) seen += std::to_string(steps_seen[i]) + " ";
        SCOPED_TRACE("steps seen: " + seen + "; message: " + message());
        ASSERT_GE(steps_seen.size(), 3u);
        EXPECT_NE(followed_at_step, 0u) << "the follow GO went in the work";
        size_t changes = 0;
        for (size_t i = 1; i < steps_seen.size() && i < followed_at_step; ++i) {
            changes += steps_seen[i] != steps_seen[i - 1];
        }
        EXPECT_GE(changes, 2u) << "the sequence stepped on in the work";
        EXPECT_TRUE(tables_whole);
    }

    void press(int16_t key) {
        rig_.press(key);
        rig_.run_ms(kSettle_ms);
    }
    void open_save_or_load(int16_t key) {
        rig_.hold(key, 1100);
        rig_.release(key, kSettle_ms);
        press(digit_key(1));
    }
    void enter_name(const std::string& name) {
        for (size_t i = 0; i < datafiles::kShowNameChars; ++i) press(KEY_BACK);
        rig_.type(name);
        rig_.run_ms(kSettle_ms);
        press(KEY_ENTER);
    }
    std::string message() const { return std::string(ui::current_message()); }
    // Every file of the show folder, byte for byte as the data folder holds it.
    void expect_show_folder_equals_data(const std::string& show) const {
        size_t files = 0;
        for (const auto& entry : fs::directory_iterator(dir_.folder() / "data" / show)) {
            const std::string name = entry.path().filename().string();
            EXPECT_EQ(dir_.read_file("data/" + show + "/" + name), dir_.read_file("data/" + name)) << name;
            ++files;
        }
        EXPECT_GT(files, 5u);
    }
    // mem.dat and memcues.dat as a compaction of the tables writes them.
    void expect_compacted_files_hold_the_tables() const {
        datafiles::FileImage image;
        ASSERT_TRUE(datafiles::memory_file_image(image));
        EXPECT_TRUE(image.bytes == dir_.read_file("data/mem.dat"));
        datafiles::FileImage cue_memories;
        ASSERT_TRUE(datafiles::memcue_file_image(cue_memories));
        EXPECT_TRUE(cue_memories.bytes == dir_.read_file("data/memcues.dat"));
    }

    std::vector<int> steps_seen;
    std::function<void()> at_restart;  // at each step once a load's restart is asked
    std::function<void()> at_step;     // at each step
    uint64_t followed_at_step = 0;
    bool tables_whole = true;
};

TEST_F(ShowInDiskWaits, TheShowRunsThroughASaveWithOptimizeAndItsQuestionsStandOutsideTheWork) {
    open_save_or_load(KEY_SAVE);
    enter_name("RUNNING");
    ASSERT_EQ(message(), "OPTIMIZE SHOWDATA? (ENTER=Y ESC=N)");
    // The question's key read runs what comes (a MIDI list, a store): never
    // inside the save's long work.
    EXPECT_FALSE(runtime::show_may_run_in_disk_waits());
    run_the_show_at_steps();
    const unsigned long waits_before = platform::disk_waits_beside_steps();
    press(KEY_ENTER);
    ASSERT_TRUE(rig_.run_until([] { return (runtime::run_flags & runtime::RUN_SHOW_FILE_BUSY) == 0; }, kDiskWaitLimit_ms));
    rig_.stop_show_at_steps();
    expect_the_show_ran();
    EXPECT_GT(platform::disk_waits_beside_steps(), waits_before) << "the commits waited beside the show";
    expect_show_folder_equals_data("RUNNING");
    expect_compacted_files_hold_the_tables();
}

// The looks of a SAVE before each of its questions (the folder's names for
// the name list, what holds the name, the show folder found or made) wait
// for the disk beside the show's frames as its file work does, and each
// question is asked outside them.
TEST_F(ShowInDiskWaits, TheSavesLooksBeforeItsQuestionsWaitBesideTheShow) {
    open_save_or_load(KEY_SAVE);
    enter_name("KEPT");
    press(KEY_ESC);  // a show to update
    ASSERT_EQ(runtime::run_flags & runtime::RUN_SHOW_FILE_BUSY, 0u);
    struct Step {
        const char* label;
        std::function<void()> keys;
        const char* question;  // on the message line after the keys, or nullptr
    };
    const Step steps[] = {
        {"the name list as the dialog opens", [this] { open_save_or_load(KEY_SAVE); }, nullptr},
        {"a saved show's name, before UPDATE", [this] { enter_name("KEPT"); }, "UPDATE 'KEPT'? (ENTER=Y ESC=N)"},
        {"its folder looked at again, before OPTIMIZE", [this] { press(KEY_ENTER); },
         "OPTIMIZE SHOWDATA? (ENTER=Y ESC=N)"},
        {"the update saved without OPTIMIZE", [this] { press(KEY_ESC); }, nullptr},
        {"the name list again", [this] { open_save_or_load(KEY_SAVE); }, nullptr},
        {"a new show's name and its folder made, before OPTIMIZE", [this] { enter_name("FRESH"); },
         "OPTIMIZE SHOWDATA? (ENTER=Y ESC=N)"},
    };
    run_the_show_at_steps();
    for (const Step& step : steps) {
        SCOPED_TRACE(step.label);
        const unsigned long waits_before = platform::disk_waits_beside_steps();
        step.keys();
        EXPECT_GT(platform::disk_waits_beside_steps(), waits_before);
        if (step.question != nullptr) {
            EXPECT_EQ(message(), step.question);
            EXPECT_FALSE(runtime::show_may_run_in_disk_waits());
        }
    }
    press(KEY_ESC);
    ASSERT_TRUE(rig_.run_until([] { return (runtime::run_flags & runtime::RUN_SHOW_FILE_BUSY) == 0; }, kDiskWaitLimit_ms));
    rig_.stop_show_at_steps();
    EXPECT_TRUE(tables_whole);
    expect_show_folder_equals_data("KEPT");
    expect_show_folder_equals_data("FRESH");
}

TEST_F(ShowInDiskWaits, TheShowRunsThroughALoadUntilItsRestart) {
    open_save_or_load(KEY_SAVE);
    enter_name("TOLOAD");
    press(KEY_ESC);  // no OPTIMIZE
    ASSERT_EQ(runtime::run_flags & runtime::RUN_SHOW_FILE_BUSY, 0u);
    // A memory stored since: the load takes the show back to the saved one.
    store(kMemStored, 99);
    ASSERT_NE(dir_.read_file("data/mem.dat"), dir_.read_file("data/TOLOAD/mem.dat"));
    rig_.run_ms(500);
    open_save_or_load(KEY_LOAD);
    for (size_t i = 0; i < datafiles::kShowNameChars; ++i) press(KEY_BACK);
    rig_.type("TOLOAD");
    rig_.run_ms(kSettle_ms);
    run_the_show_at_steps();
    const unsigned long waits_before = platform::disk_waits_beside_steps();
    const uint64_t passes = runtime::main_loop_passes;
    press(KEY_ENTER);  // the load, then the show's restart
    ASSERT_TRUE(rig_.run_until(
        [passes] { return runtime::restart_requested == 0 && runtime::main_loop_passes > passes + 1; }, 60'000));
    rig_.stop_show_at_steps();
    expect_the_show_ran();
    EXPECT_GT(platform::disk_waits_beside_steps(), waits_before) << "the commits waited beside the show";
    expect_show_folder_equals_data("TOLOAD");
    EXPECT_EQ(memories::memory_items[kMemStored], nullptr) << "the saved show is loaded";
}

// SAVE under a new name, its UPDATE and LOAD of it, each from its last key
// to its end (the LOAD's to its restart): every file of the program
// directory is opened and closed on the disk's worker, and the show runs on.
TEST_F(ShowInDiskWaits, SaveUpdateAndLoadOpenAndCloseEveryFileBesideTheShow) {
    struct Command {
        const char* label;
        std::function<void()> keys;  // up to the last key
        int16_t last_key;
        bool restarts;
    };
    const Command commands[] = {
        {"SAVE under a new name", [this] { open_save_or_load(KEY_SAVE); enter_name("SLOW"); }, KEY_ESC, false},
        {"its UPDATE",
         [this] {
             open_save_or_load(KEY_SAVE);
             enter_name("SLOW");
             ASSERT_EQ(message(), "UPDATE 'SLOW'? (ENTER=Y ESC=N)");
             press(KEY_ENTER);
         },
         KEY_ESC, false},
        {"LOAD of it",
         [this] {
             open_save_or_load(KEY_LOAD);
             for (size_t i = 0; i < datafiles::kShowNameChars; ++i) press(KEY_BACK);
             rig_.type("SLOW");
             rig_.run_ms(kSettle_ms);
         },
         KEY_ENTER, true},
    };
    for (const Command& command : commands) {
        SCOPED_TRACE(command.label);
        command.keys();
        if (!command.restarts) {
            ASSERT_EQ(message(), "OPTIMIZE SHOWDATA? (ENTER=Y ESC=N)");
        }
        run_the_show_at_steps(platform::kDmxFramePeriodMs);
        rig::OpenFilesWatch watch(dir_.folder());
        // The start after a load's restart reads the files it loads in place, as every start does.
        at_restart = [&watch] { watch.stop(); };
        const uint64_t passes = runtime::main_loop_passes;
        const uint64_t frames = rig_.show_frames_at_steps();
        rig_.press(command.last_key);
        ASSERT_TRUE(rig_.run_until(
            [&command, passes] {
                return command.restarts ? runtime::restart_requested == 0 && runtime::main_loop_passes > passes + 1
                                        : (runtime::run_flags & runtime::RUN_SHOW_FILE_BUSY) == 0;
            },
            kDiskWaitLimit_ms));
        watch.stop();
        at_restart = nullptr;
        const uint64_t frames_in_command = rig_.show_frames_at_steps() - frames;
        rig_.stop_show_at_steps();
        EXPECT_EQ(watch.changed_between(), "");
        EXPECT_GT(watch.calls(), 50);
        EXPECT_GT(frames_in_command, 50u) << "the show ran at the disk's calls";
        EXPECT_TRUE(tables_whole);
        if (!command.restarts) expect_show_folder_equals_data("SLOW");
    }
}

// A copy of a SAVE is many short calls of the disk (its opens, blocks,
// closes, commit and compare): on a disk slow at each of them the save's
// calls last, and are said as a long call is, with the file the disk works
// on. Once said, the wait stays said through the save's further copies: the
// line never goes back to "SAVING TO INTERNAL DISK..." between them (it did
// at the end of each copy, and said the wait again a second later); it shows
// the save's own words again once the save ends.
void slow_call(void*) { std::this_thread::sleep_for(std::chrono::milliseconds(5)); }

TEST_F(ShowInDiskWaits, ASavesShortCallsAreSaidAsOneWaitUntilItsEnd) {
    open_save_or_load(KEY_SAVE);
    enter_name("SAID");
    ASSERT_EQ(message(), "OPTIMIZE SHOWDATA? (ENTER=Y ESC=N)");
    std::vector<std::string> said;
    std::vector<std::string> lines;  // each change of the line at the save's steps
    at_step = [&] {
        const std::string now = message();
        if (now.rfind("WAITING FOR THE DISK", 0) == 0 && (said.empty() || said.back() != now)) said.push_back(now);
        if (lines.empty() || lines.back() != now) lines.push_back(now);
    };
    run_the_show_at_steps(platform::kDmxFramePeriodMs);
    platform::set_disk_call_watch(&slow_call, nullptr);
    press(KEY_ESC);
    const bool ended =
        rig_.run_until([] { return (runtime::run_flags & runtime::RUN_SHOW_FILE_BUSY) == 0; }, kDiskWaitLimit_ms);
    platform::set_disk_call_watch(nullptr, nullptr);
    at_step = nullptr;
    rig_.stop_show_at_steps();
    ASSERT_TRUE(ended);
    ASSERT_FALSE(said.empty());
    EXPECT_NE(std::find(said.begin(), said.end(), "WAITING FOR THE DISK: MEM.DAT, KEYS WAIT"), said.end());
    const auto first_said = std::find_if(lines.begin(), lines.end(), [](const std::string& line) {
        return line.rfind("WAITING FOR THE DISK", 0) == 0;
    });
    std::string after_said;
    for (auto line = first_said; line != lines.end(); ++line) {
        if (line->rfind("WAITING FOR THE DISK", 0) != 0) after_said += *line + "; ";
    }
    EXPECT_EQ(after_said, "") << "the line went back from the wait before the save's end";
    EXPECT_EQ(message().rfind("WAITING FOR THE DISK", 0), std::string::npos);
    expect_show_folder_equals_data("SAID");
}

// A SAVE to the floppy, from its last key to its end: every file of its
// archive (the show's files read, the work file written, the copy to the
// floppy and its compare) is opened, written and closed on the disk's
// worker, and the floppy's folders are walked there for its free room; the
// show runs on. (The archive's files were closed on the console's thread.)
TEST_F(ShowInDiskWaits, AFloppySaveOpensAndClosesEveryFileBesideTheShow) {
    const fs::path floppy = dir_.folder() / "floppy";
    fs::create_directories(floppy / "OLD");
    { std::ofstream(floppy / "OLD" / "NOTES.TXT") << "an older disk's file"; }
    rig_.machine().dos.drive_a_root = floppy;
    rig_.hold(KEY_SAVE, 1100);
    rig_.release(KEY_SAVE, kSettle_ms);
    press(digit_key(2));
    enter_name("FLOP");
    ASSERT_EQ(message(), "OPTIMIZE SHOWDATA? (ENTER=Y ESC=N)");
    run_the_show_at_steps(platform::kDmxFramePeriodMs);
    rig::OpenFilesWatch watch(dir_.folder());
    const uint64_t frames = rig_.show_frames_at_steps();
    rig_.press(KEY_ESC);
    ASSERT_TRUE(rig_.run_until([] { return (runtime::run_flags & runtime::RUN_SHOW_FILE_BUSY) == 0; },
                               kDiskWaitLimit_ms));
    watch.stop();
    const uint64_t frames_in_command = rig_.show_frames_at_steps() - frames;
    rig_.stop_show_at_steps();
    EXPECT_EQ(watch.changed_between(), "");
    EXPECT_GT(watch.calls(), 50);
    EXPECT_GT(frames_in_command, 50u) << "the show ran at the disk's calls";
    EXPECT_TRUE(tables_whole);
    EXPECT_GT(fs::file_size(floppy / "FLOP.cmp"), 100u);
    EXPECT_FALSE(dir_.has_file("data/temp.cmp")) << "the work file went";
}

TEST_F(ShowInDiskWaits, TheShowRunsWhileAStoreCommitsAndTheFileHoldsTheStoredList) {
    // A store's commit is a few waits for the disk, each a frame's step
    // here: the sequence steps at each, and the follow is due at the fourth.
    run_the_show_at_steps(platform::kDmxFramePeriodMs);
    rig_.run_ms(100);  // under way
    const uint64_t steps_before = rig_.show_frames_at_steps();
    ASSERT_EQ(steps_before, 0u);
    playback::start_cue_fade(kFollowFrom, 0);
    std::vector<uint16_t> values(runtime::kShowRecords + 1, runtime::kValueNotSet);
    values[kDimmer11] = 77;
    values[kFocus] = 33;
    bool stored = false;
    bool done = false;
    rig_.at(0, [&] {
        playback::pointcue_follow_time = runtime::show_time + 3 * platform::kDmxFramePeriodMs;
        stored = memories::pack_memory(kMemStored, values.data(), nullptr, nullptr, nullptr, nullptr);
        done = true;
    });
    ASSERT_TRUE(rig_.run_until([&] { return done; }, kDiskWaitLimit_ms));
    rig_.stop_show_at_steps();
    ASSERT_TRUE(stored);
    expect_the_show_ran();
    // mem.dat holds the stored list, as the table does.
    std::vector<MemoryItem> on_file;
    ASSERT_TRUE(datafiles::reread_item_list_record(datafiles::kMemoryList, std::span<datafiles::MemoryIndexEntry>(memories::memory_index),
                                                   kMemStored, on_file));
    const MemoryItem* list = memories::memory_items[kMemStored];
    ASSERT_EQ(on_file.size(), static_cast<size_t>(memories::memory_index[kMemStored].count));
    ASSERT_EQ(on_file.size(), 2u);
    for (size_t i = 0; i < on_file.size(); ++i) {
        EXPECT_EQ(on_file[i].kind, list[i].kind);
        EXPECT_EQ(on_file[i].index, list[i].index);
        EXPECT_EQ(on_file[i].value, list[i].value);
    }
}

// Every other store of the console: its commit is a few waits for the
// disk, each a frame's step here. The show runs in them (the sequence steps
// on), what the jobs read holds the store whole at each of those frames, and
// afterwards the file holds what was stored.
struct StoreCase {
    const char* store;
    std::function<void()> prepare;              // before the show runs at steps
    std::function<bool()> run;                  // the store, on the console's thread
    std::function<bool()> whole;                // at each frame of the store
    std::function<void()> expect_on_file;
    const char* written_in_place = nullptr;     // a file under data the store writes in place and closes
};

// An entry of a file's index as the file stores it.
template <size_t N, typename Entry>
std::vector<uint8_t> entry_bytes(const Entry& entry) {
    std::array<uint8_t, N> bytes{};
    datafiles::encode(entry, std::span<uint8_t, N>(bytes));
    return {bytes.begin(), bytes.end()};
}

// Whether the process holds the host file open, from the disk's worker
// around each of its calls: a stream open as a call begins and closed once
// it returns was closed by that call, beside the show.
class CloseWatch {
public:
    explicit CloseWatch(const fs::path& file) : file_(fs::weakly_canonical(file).string()) {
        platform::set_disk_call_watch(&before_call, this);
        platform::set_disk_call_done_watch(&after_call, this);
    }
    ~CloseWatch() {
        platform::set_disk_call_watch(nullptr, nullptr);
        platform::set_disk_call_done_watch(nullptr, nullptr);
    }
    CloseWatch(const CloseWatch&) = delete;
    CloseWatch& operator=(const CloseWatch&) = delete;
    bool closed_beside() const { return closed_beside_; }

private:
    bool file_open() const {
        DIR* fds = opendir("/proc/self/fd");
        if (fds == nullptr) return false;
        bool open = false;
        for (dirent* fd = readdir(fds); fd != nullptr && !open; fd = readdir(fds)) {
            // Each entry is a link to what the descriptor holds, read
            // relative to the listed folder.
            std::array<char, 4096> target{};
            const ssize_t n = readlinkat(dirfd(fds), fd->d_name, target.data(), target.size() - 1);
            open = n > 0 && file_ == std::string_view(target.data(), static_cast<size_t>(n));
        }
        closedir(fds);
        return open;
    }
    static void before_call(void* self) {
        auto& watch = *static_cast<CloseWatch*>(self);
        watch.open_before_ = watch.file_open();
    }
    static void after_call(void* self) {
        auto& watch = *static_cast<CloseWatch*>(self);
        if (watch.open_before_ && !watch.file_open()) watch.closed_beside_ = true;
    }

    std::string file_;
    bool open_before_ = false;
    std::atomic<bool> closed_beside_{false};
};

bool holds(const std::vector<uint8_t>& bytes, const std::string& text) {
    return std::search(bytes.begin(), bytes.end(), text.begin(), text.end()) != bytes.end();
}

template <size_t N>
void put_name(std::array<char, N>& name, const std::string& text) {
    name.fill('\0');
    std::copy(text.begin(), text.end(), name.begin());
}

// Record n of a cue file's bytes under its entry; false when the entry
// shows none or the bytes end first.
template <typename Entry, size_t kEntry, size_t kRecord, typename Record>
bool record_on_file(const std::vector<uint8_t>& bytes, const datafiles::RecordFileLayout& layout, int32_t n,
                    Record& record) {
    const auto at = static_cast<size_t>(datafiles::index_position(layout, n));
    if (bytes.size() < at + kEntry) return false;
    Entry entry;
    datafiles::decode(std::span<const uint8_t, kEntry>(bytes.data() + at, kEntry), entry);
    if (entry.present != 1 || entry.offset < 0) return false;
    const auto record_at = static_cast<size_t>(entry.offset) + datafiles::tag_chars(layout);
    if (bytes.size() < record_at + kRecord) return false;
    datafiles::decode(std::span<const uint8_t, kRecord>(bytes.data() + record_at, kRecord), record);
    return true;
}

TEST_F(ShowInDiskWaits, EveryOtherStoreRunsTheShowWhileItsCommitWaitsAndTheFileHoldsIt) {
    constexpr int kNamedSlot = kFollowTo;
    constexpr int kClearedSlot = 3;
    constexpr int kCodedSlot = 4;
    constexpr int kTimedSlot = 5;
    constexpr int16_t kStoredThreshold = 3;
    constexpr int kSequencedSlot = 6;
    constexpr size_t kSequencedRecord = (kSequencedSlot - 1) * playback::kSequences + 2;  // its sequence 2
    constexpr size_t kTranspEntry = 7;
    constexpr size_t kTranspEntryInPlace = 8;  // written in its two bytes
    constexpr size_t kMidiShowEntry = 9;
    constexpr uint32_t kMask = 0x00A5'5A01;
    constexpr int16_t kGroup = 5;
    constexpr size_t kSubmasterFixture = 7;
    constexpr size_t kDefaultRecord = kFocus;
    constexpr uint16_t kDefaultValue = 171;
    constexpr synchro::MidiCode kCode{{0x9000, 0x3C00, 0}};
    constexpr size_t kAutoprepare = setup::kSetupGlobalSettings + 10;  // item 11
    uint8_t tracing_before = 0;
    const auto slot_cue = [](int slot) { return static_cast<int16_t>(playback::cue_slot_cue(slot)); };
    const auto slot_point = [](int slot) { return static_cast<int16_t>(playback::cue_slot_point(slot)); };
    const auto slot_page = [](int slot) { return static_cast<int16_t>(playback::cue_slot_page(slot)); };
    std::vector<uint8_t> named_entry;  // a name store's entry as the store begins
    // cuemem.dat as the tables give it: the whole-cue commits write it whole.
    const auto pointcues_on_file = [this] {
        datafiles::FileImage image;
        ASSERT_TRUE(datafiles::pointcue_file_image(image));
        EXPECT_TRUE(image.bytes == dir_.read_file("data/cuemem.dat"));
    };
    const std::vector<StoreCase> cases = {
        // A name store: the jobs read the entry whole, with the new name
        // and its place on file as the store found it, until it ends.
        {"cue name", [] {},
         [&] {
             put_name(playback::cue_header_table[kNamedSlot].name, "FOLLOWED CUE");
             named_entry = entry_bytes<datafiles::kCueHeaderBytes>(playback::cue_header_table[kNamedSlot]);
             return datafiles::save_pointcue_name(slot_cue(kNamedSlot), slot_point(kNamedSlot), slot_page(kNamedSlot));
         },
         [&] { return entry_bytes<datafiles::kCueHeaderBytes>(playback::cue_header_table[kNamedSlot]) == named_entry; },
         [&] { EXPECT_TRUE(holds(dir_.read_file("data/cuemem.dat"), "FOLLOWED CUE")); }, "cuemem.dat"},
        {"preset name", [] {},
         [&] {
             put_name(memories::preset_index[1].name, "WIDE PAN");
             named_entry = entry_bytes<datafiles::kMemoryIndexEntryBytes>(memories::preset_index[1]);
             return datafiles::save_preset_name(datafiles::kPanTiltPresets, 1);
         },
         [&] { return entry_bytes<datafiles::kMemoryIndexEntryBytes>(memories::preset_index[1]) == named_entry; },
         [&] { EXPECT_TRUE(holds(dir_.read_file("data/presets.dat"), "WIDE PAN")); }, "presets.dat"},
        {"threshold name", [] {},
         [&] {
             put_name(datafiles::threshold_index[2].name, "LOW SIDE");
             named_entry = entry_bytes<datafiles::kThresholdIndexEntryBytes>(datafiles::threshold_index[2]);
             return datafiles::save_threshold_name(2);
         },
         [&] { return entry_bytes<datafiles::kThresholdIndexEntryBytes>(datafiles::threshold_index[2]) == named_entry; },
         [&] { EXPECT_TRUE(holds(dir_.read_file("data/memthrsh.dat"), "LOW SIDE")); }, "memthrsh.dat"},
        {"threshold", [] {
             std::fill_n(runtime::threshold_levels, runtime::kShowRecords + 1, uint8_t{0});
             runtime::threshold_levels[kDimmer11] = 255;
             put_name(datafiles::threshold_index[kStoredThreshold].name, "STORED");  // no name question
         },
         [] { return memories::store_threshold(kStoredThreshold); },
         // The jobs load the threshold as it was, not programmed, until the file takes it.
         [] {
             return datafiles::threshold_tables[kStoredThreshold] == nullptr &&
                    datafiles::threshold_programmed[kStoredThreshold] == 0;
         },
         [] {
             datafiles::free_threshold_tables();
             datafiles::load_threshold_file();
             ASSERT_NE(datafiles::threshold_tables[kStoredThreshold], nullptr);
             EXPECT_EQ(datafiles::threshold_tables[kStoredThreshold][kDimmer11], 255);
         }},
        {"transparency table", [] {},
         [] {
             datafiles::transp_table[kTranspEntry] = {datafiles::kTranspOn, datafiles::kTranspOff};
             return datafiles::save_transp_file();
         },
         [] { return datafiles::transp_table[kTranspEntry][0] == datafiles::kTranspOn; },
         [&] {
             const std::vector<uint8_t> bytes = dir_.read_file("data/transp.dat");
             ASSERT_GE(bytes.size(), 2 * kTranspEntry);
             EXPECT_EQ(bytes[2 * (kTranspEntry - 1)], datafiles::kTranspOn);
         }},
        {"transparency entry", [] {},
         [] {
             datafiles::transp_table[kTranspEntryInPlace] = {datafiles::kTranspOn, datafiles::kTranspOn};
             return datafiles::save_transp_entry(kTranspEntryInPlace);
         },
         [] { return datafiles::transp_table[kTranspEntryInPlace][1] == datafiles::kTranspOn; },
         [&] {
             const std::vector<uint8_t> bytes = dir_.read_file("data/transp.dat");
             ASSERT_GE(bytes.size(), 2 * kTranspEntryInPlace);
             EXPECT_EQ(bytes[2 * (kTranspEntryInPlace - 1)], datafiles::kTranspOn);
             EXPECT_EQ(bytes[2 * (kTranspEntryInPlace - 1) + 1], datafiles::kTranspOn);
         },
         "transp.dat"},
        {"MIDI show list", [] {},
         [] {
             datafiles::midi_show_table[kMidiShowEntry].fill('M');
             return datafiles::save_midi_show_file();
         },
         [] { return datafiles::midi_show_table[kMidiShowEntry][0] == 'M'; },
         [&] { EXPECT_TRUE(holds(dir_.read_file("data/mshow.dat"), std::string(datafiles::kMidiShowEntryBytes, 'M'))); }},
        {"groupings", [] {},
         [] {
             put_name(programmer::grouping_table[2].name, "SIDES");
             return datafiles::save_subgroup_file(false);
         },
         [] { return std::string(programmer::grouping_table[2].name.data()) == "SIDES"; },
         [&] { EXPECT_TRUE(dir_.read_file("data/groupa.dat") == datafiles::grouping_file_bytes()); }},
        {"preset masks", [] {},
         [] {
             datafiles::preset_channel_masks[datafiles::kGoboPresets][1] = kMask;
             return datafiles::save_default_preset_file(datafiles::kGoboPresets);
         },
         [] { return datafiles::preset_channel_masks[datafiles::kGoboPresets][1] == kMask; },
         [&] {
             const std::vector<uint8_t> bytes = dir_.read_file("data/DEF-GOB.dat");
             ASSERT_GE(bytes.size(), 4u);
             EXPECT_EQ(bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<uint32_t>(bytes[3]) << 24, kMask);
         }},
        {"submaster", [] { memories::begin_submaster_edit(1); },
         [] {
             memories::submaster_table[1][kSubmasterFixture] = 1;  // the editor's key
             memories::keep_submaster_edit(1);
             return memories::submaster_table[1][kSubmasterFixture] == 1;
         },
         [] { return memories::submaster_table[1][kSubmasterFixture] == 1; },
         [&] {
             EXPECT_TRUE(dir_.read_file("data/submast.dat") == datafiles::submaster_file_bytes());
             EXPECT_EQ(dir_.read_file("data/submast.dat").at(12 + kSubmasterFixture - 1), 1);
         }},
        {"group", [] {
             programmer::fixture_selected.fill(0);
             programmer::fixture_selected[2] = programmer::fixture_selected[11] = 1;
         },
         [] {
             programmer::store_group(kGroup);
             return programmer::group_table[kGroup][2] == 1;
         },
         [] {
             const auto& members = programmer::group_table[kGroup];
             return members[2] == 1 && members[11] == 1 && std::count(members.begin() + 1, members.end(), 1) == 2;
         },
         [&] {
             EXPECT_TRUE(dir_.read_file("data/groups.dat") == datafiles::group_file_bytes());
             EXPECT_EQ(dir_.read_file("data/groups.dat").at(12 + (kGroup - 1) * programmer::kGroupFixtures + 10), 1);
         }},
        {"default values", [] {},
         [] {
             datafiles::default_values[kDefaultRecord] = kDefaultValue;  // the screen's belts
             return programmer::keep_default_values();
         },
         [] { return datafiles::default_values[kDefaultRecord] == kDefaultValue; },
         [&] {
             const std::vector<uint8_t> bytes = dir_.read_file("data/values.def");
             ASSERT_GE(bytes.size(), 2 * kDefaultRecord);
             EXPECT_EQ(bytes[2 * (kDefaultRecord - 1)] | bytes[2 * (kDefaultRecord - 1) + 1] << 8, kDefaultValue);
         }},
        {"timecode autosave", [] {},
         [] {
             // STOP has ended the recording, which added an event; a flash
             // the list played is still on.
             const int32_t count_before = synchro::timecode_list.count;
             EXPECT_TRUE(synchro::insert_timecode_event(count_before + 1, 12.5, "M 120"));
             memories::master_timecode_flash[1] = 1;
             synchro::end_timecode_recording(count_before);
             return true;
         },
         [] { return memories::master_timecode_flash[1] == 0 && synchro::timecode_mode == synchro::kTimecodeIdle; },
         [&] { EXPECT_TRUE(holds(dir_.read_file("data/autosave.lst"), "T 00012.500\r\nM 120\r\n")); }},
        {"setup record (cue tracing settings)", [] {},
         [&] {
             // EDIT ITEM toggles the autoprepare row, ENTER keeps it.
             tracing_before = setup::setup_data.u8(kAutoprepare);
             rig_.type("K*228\r");
             ui::edit_tracing_mode(1);
             return setup::setup_data.u8(kAutoprepare) != tracing_before;
         },
         [&] { return setup::setup_data.u8(kAutoprepare) != tracing_before; },
         [&] { EXPECT_TRUE(dir_.read_file("data/setup.dat") == datafiles::setup_file_bytes()); }},
        {"MIDI codes", [] { program_point(kCodedSlot, 70); },
         [&] {
             synchro::MidiCodeEditBuffer buffer;
             buffer.flags = synchro::kEditBufferHasCodes;
             buffer.rows[synchro::kCueSelectionRow] = kCode;
             return synchro::store_cue_midi_codes(kCodedSlot, buffer);
         },
         // The jobs read the cue as it was, with no learned code, until the files take the codes.
         [] {
             const playback::PointcueRecord* r = playback::cue_pointcue_table[kCodedSlot];
             return r != nullptr && r->point_memory == kCodedSlot && (r->flags & playback::CUE_RECORD_MIDI) == 0 &&
                    !synchro::code_present(r->midi_code);
         },
         pointcues_on_file},
        {"cue time (HOLD of the multiselected cues)",
         [] {
             program_point(kTimedSlot, 40);
             playback::cue_pointcue_table[kTimedSlot]->hold = 70;
             ui::multiselect_list = {kTimedSlot - 1};
         },
         [&] {
             rig_.type("K*171K*181K*172K*173K*181K*176\r");  // 0.12.5, ENTER
             ui::edit_multiselect_cue_time(KEY_HOLD);
             return playback::cue_pointcue_table[kTimedSlot]->hold == 125;
         },
         // The jobs read the cue's former time until the file takes the new one.
         [] { return playback::cue_pointcue_table[kTimedSlot]->hold == 70; },
         [&] {
             playback::PointcueRecord stored;
             ASSERT_TRUE((record_on_file<datafiles::CueHeader, datafiles::kCueHeaderBytes, playback::kPointcueRecordBytes>(
                 dir_.read_file("data/cuemem.dat"), datafiles::kPointcueFile, kTimedSlot, stored)));
             EXPECT_EQ(stored.hold, 125);
         },
         "cuemem.dat"},
        {"sequence in a cue", [] { program_point(kSequencedSlot, 30); },
         [] {
             playback::SequenceRecord record = sequence_table[1];
             record.flags = playback::CUE_RECORD_IN_CUE;
             playback::store_sequence_in_cue(2, kSequencedSlot, record);
             return playback::cue_sequence_table[kSequencedRecord] != nullptr;
         },
         // The jobs read the cue as it was, without the sequence, until the file takes it.
         [] { return playback::cue_sequence_table[kSequencedRecord] == nullptr; },
         [&] {
             playback::SequenceRecord stored;
             ASSERT_TRUE((record_on_file<datafiles::CueRecordIndexEntry, datafiles::kCueRecordIndexEntryBytes,
                                         playback::kSequenceRecordBytes>(dir_.read_file("data/cueseq.dat"),
                                                                         datafiles::kCueSequenceFile,
                                                                         static_cast<int32_t>(kSequencedRecord), stored)));
             EXPECT_EQ(stored.loop_memories[1], kMemA);
             EXPECT_EQ(stored.loop_length, 2);
         },
         "cueseq.dat"},
        {"whole-cue clear", [] { program_point(kClearedSlot, 60); },
         [] {
             playback::clear_cue(kClearedSlot);
             return playback::cue_header_table[kClearedSlot].programmed == 0;
         },
         // The jobs read the cue whole as it was until the files take the clear.
         [] {
             const playback::PointcueRecord* r = playback::cue_pointcue_table[kClearedSlot];
             return r != nullptr && r->point_memory == kClearedSlot &&
                    playback::cue_header_table[kClearedSlot].programmed == 1 &&
                    datafiles::memcue_items[kClearedSlot] != nullptr;
         },
         pointcues_on_file},
    };
    // The sequence steps a step a frame from here on.
    sequence_table[1].mode = static_cast<uint8_t>((sequence_table[1].mode & ~playback::kSequenceFieldMask) | 1);
    for (const StoreCase& c : cases) {
        SCOPED_TRACE(c.store);
        c.prepare();
        std::vector<int> steps;
        bool whole = true;
        bool storing = false;
        rig_.run_show_at_steps([&] { steps.push_back(playback::sequence_current_step[1]); },
                               platform::kDmxFramePeriodMs);
        size_t looks = 0;
        const rig::JobsView jobs_view([&] {
            if (!storing) return;
            ++looks;
            whole = whole && c.whole();
        });
        std::optional<CloseWatch> close_watch;
        if (c.written_in_place != nullptr) close_watch.emplace(dir_.folder() / "data" / c.written_in_place);
        bool stored = false;
        bool done = false;
        int step_before = 0;
        rig_.at(0, [&] {
            step_before = playback::sequence_current_step[1];
            storing = true;
            stored = c.run();
            storing = false;
            done = true;
        });
        ASSERT_TRUE(rig_.run_until([&] { return done; }, kDiskWaitLimit_ms));
        rig_.stop_show_at_steps();
        EXPECT_TRUE(stored) << ui::current_message();
        EXPECT_FALSE(steps.empty()) << "the show ran in the commit";
        EXPECT_TRUE(std::any_of(steps.begin(), steps.end(), [&](int step) { return step != step_before; }))
            << "the sequence stepped on in it";
        EXPECT_GT(looks, 0u) << "the jobs ran in the store";
        EXPECT_TRUE(whole);
        if (close_watch) {
            EXPECT_TRUE(close_watch->closed_beside()) << c.written_in_place << " closed beside the show";
        }
        close_watch.reset();
        c.expect_on_file();
        rig_.run_ms(kSettle_ms);
    }
}

// Memory 101 stored while sequence 1 steps between memories 101 and 102 a
// step a frame, the disk refusing the commit: each step onto memory 101
// during the commit and after it takes the list the show holds, never the
// refused one.
TEST_F(ShowInDiskWaits, ASequenceSteppingOntoAMemoryDuringItsRefusedStoreTakesTheMemoryAsTheShowHoldsIt) {
    sequence_table[1].mode = static_cast<uint8_t>((sequence_table[1].mode & ~playback::kSequenceFieldMask) | 1);
    const uint16_t* const step_values = runtime::sequence_step_buffers[1].current_values;
    int steps_onto_stored = 0;
    bool refused_list_loaded = false;
    rig_.run_show_at_steps(
        [&] {
            if (!runtime::show_may_run_in_disk_waits() || playback::sequence_current_memory[1] != kMemA) return;
            ++steps_onto_stored;
            refused_list_loaded = refused_list_loaded || step_values[kDimmer11] == 40;
        },
        platform::kDmxFramePeriodMs);
    rig_.machine().dos.directory_commit_fails = true;
    std::vector<uint16_t> values(runtime::kShowRecords + 1, runtime::kValueNotSet);
    values[kDimmer11] = 40;
    bool stored = true;
    bool done = false;
    rig_.at(0, [&] {
        stored = memories::pack_memory(kMemA, values.data(), nullptr, nullptr, nullptr, nullptr);
        done = true;
    });
    ASSERT_TRUE(rig_.run_until([&] { return done; }, kDiskWaitLimit_ms));
    rig_.stop_show_at_steps();
    rig_.machine().dos.directory_commit_fails = false;
    ASSERT_FALSE(stored);
    ASSERT_GT(steps_onto_stored, 0) << "the sequence stepped onto memory 101 while the commit waited";
    EXPECT_FALSE(refused_list_loaded) << "a step took the list the disk refused";
    ASSERT_TRUE(rig_.run_until([] { return playback::sequence_current_memory[1] == kMemA; }, 1'000));
    EXPECT_EQ(step_values[kDimmer11], 255);
}

// The jobs unpack into work buffers and default times of their own. A
// point cue stored with the default times (as OPTIMIZE on the cue screen
// stores each cue after recalling it) takes the times the foreground's
// unpack left, also when a follow GO in its tone unpacks a cue of other
// times.
using JobWorkBuffers = ShowInDiskWaits;

TEST_F(JobWorkBuffers, APointCueStoredWithTheDefaultsKeepsTheForegroundsTimesThroughAFollowInItsTone) {
    constexpr int kStoredSlot = 3;
    program_point(kStoredSlot, 60);
    playback::PointcueRecord& own = *playback::cue_pointcue_table[kStoredSlot];
    own.delay_in = 21;
    own.fade_in = 22;
    own.delay_out = 23;
    own.fade_out = 24;
    own.hold = 25;
    playback::start_cue_fade(kFollowFrom, 0);
    bool done = false;
    std::array<uint16_t, ui::kTimeKinds + 1> foreground{};
    rig_.at(0, [&] {
        // The recall and the pack, as OPTIMIZE makes them: the cue's own times.
        memories::recall_cue_memory(static_cast<int16_t>(playback::cue_slot_cue(kStoredSlot)),
                                    static_cast<int16_t>(playback::cue_slot_point(kStoredSlot)),
                                    static_cast<int16_t>(playback::cue_slot_page(kStoredSlot)));
        memories::pack_cue_work_buffer();
        foreground = ui::default_times;
        playback::pointcue_follow_time = runtime::show_time;  // the follow goes in the store's tone
        playback::store_pointcue_with_defaults(static_cast<int16_t>(playback::cue_slot_cue(kStoredSlot)),
                                               static_cast<int16_t>(playback::cue_slot_point(kStoredSlot)),
                                               static_cast<int16_t>(playback::cue_slot_page(kStoredSlot)));
        done = true;
    });
    ASSERT_TRUE(rig_.run_until([&] { return done; }, kDiskWaitLimit_ms));
    ASSERT_EQ(playback::current_cue_slot(), kFollowTo) << "the follow went";
    EXPECT_EQ(foreground[1], 21);
    const playback::PointcueRecord& stored = *playback::cue_pointcue_table[kStoredSlot];
    EXPECT_EQ(stored.delay_in, 21);
    EXPECT_EQ(stored.fade_in, 22);
    EXPECT_EQ(stored.delay_out, 23);
    EXPECT_EQ(stored.fade_out, 24);
    EXPECT_EQ(stored.hold, 25);
}

// A cue that a job goes to while a change of that cue waits for the disk
// loads the cue as it was: the disk then refuses the change, and the stage
// and the loaded sequence and playback show the cue the show holds.
// A point cue store goes record by record, in place, while the last load of
// memcues.dat left cue memories unloaded (memory ran out).
enum class CueChange { point_cue_store, point_cue_store_in_place, cue_copy, cue_clear };

class RefusedCueChange : public ShowInDiskWaits, public ::testing::WithParamInterface<CueChange> {
protected:
    static constexpr int kSource = 3;  // copied over cue 2
    static constexpr int kUnloaded = 4;  // a cue memory the in-place case's load leaves on file
    static constexpr int16_t kSequence = 2, kPlayback = 1;
    static constexpr int16_t kIntensity = 14;  // fixture 1's: universe 1, address 14

    void SetUp() override {
        ShowInDiskWaits::SetUp();
        // Cue 1 brings fixture 1's intensity to 50, cue 2 to 80, cue 3 to
        // 33; cue 2 and cue 3 each load sequence 2 and playback 1 with a
        // memory of their own.
        program_point(kSource, 0);
        playback::cue_pointcue_table[kFollowTo]->delay_out = playback::kEndlessTenths;  // cue 2's look stays
        for (const auto& [slot, level] : {std::pair{kFollowFrom, 50}, std::pair{kFollowTo, 80}, std::pair{kSource, 33}}) {
            datafiles::memcue_items[static_cast<size_t>(slot)][0] = MemoryItem{0, kIntensity, static_cast<uint16_t>(level)};
            datafiles::memcue_used[static_cast<size_t>(slot)] = 1;
            ++datafiles::memcue_used_count;
        }
        program_records(kFollowTo, kMemA);
        program_records(kSource, kMemB);
        // As the files hold them: a refusal puts the records back from there.
        for (int slot : {kFollowTo, kSource}) {
            const auto cue = static_cast<int16_t>(playback::cue_slot_cue(slot));
            const auto point = static_cast<int16_t>(playback::cue_slot_point(slot));
            const auto page = static_cast<int16_t>(playback::cue_slot_page(slot));
            ASSERT_TRUE(datafiles::save_memcue_record(static_cast<int16_t>(slot)));
            ASSERT_TRUE(datafiles::save_cue_sequence_record(cue, point, page, kSequence));
            ASSERT_TRUE(datafiles::save_cue_playback_record(cue, point, page, kPlayback));
            ASSERT_TRUE(datafiles::save_pointcue_record(cue, point, page));
        }
    }

    template <typename Record>
    static Record& cue_record(Record*& record) {
        if (record == nullptr) {
            void* block = runtime::show_table_allocator(sizeof(Record), __FILE__, __LINE__);
            record = new (block) Record{};
        }
        return *record;
    }
    static void program_records(int slot, int16_t memory) {
        auto& sequence = cue_record(
            playback::cue_sequence_table[static_cast<size_t>((slot - 1) * playback::kSequences + kSequence)]);
        sequence.flags = playback::CUE_RECORD_IN_CUE;
        sequence.loop_memories[1] = static_cast<uint16_t>(memory);
        sequence.loop_length = 1;
        auto& playback = cue_record(
            playback::cue_playback_table[static_cast<size_t>((slot - 1) * playback::kPlaybacks + kPlayback)]);
        playback.flags = playback::CUE_RECORD_IN_CUE;
        playback.memory = memory;
        playback::update_cue_programmed_flag(static_cast<int16_t>(slot));
    }

    // Cue 1 live with its follow into cue 2 armed: the follow goes at the
    // first frame the show runs in a disk wait of the change's commit, and
    // `seen` is asked at each frame after it. `refuse` puts the disk's fault
    // on before the change and takes it off after. True when the change
    // ended and `seen` held at a frame of its commit.
    bool seen_while_the_follow_goes_in_a_refused_commit(const std::function<void()>& change,
                                                       const std::function<bool()>& seen,
                                                       const std::function<void(bool)>& refuse) {
        bool armed = false;
        bool seen_in_wait = false;
        rig_.run_show_at_steps(
            [&] {
                if (!runtime::show_may_run_in_disk_waits()) return;
                if (armed && seen()) seen_in_wait = true;
                if (!armed) playback::pointcue_follow_time = runtime::show_time;
                armed = true;
            },
            platform::kDmxFramePeriodMs);
        refuse(true);
        bool done = false;
        rig_.at(0, [&] {
            change();
            done = true;
        });
        const bool ended = rig_.run_until([&] { return done; }, kDiskWaitLimit_ms);
        rig_.stop_show_at_steps();
        refuse(false);
        EXPECT_TRUE(ended) << message();
        return ended && seen_in_wait;
    }
    void refuse_replaces(bool on) {
        rig_.machine().dos.replace_fault = on ? platform::DosReplaceFault::fail : platform::DosReplaceFault::none;
        rig_.machine().dos.replaces_before_fault = 0;
    }

    // The change of cue 2 that the test's CueChange names, the disk
    // refusing its commit.
    static void change_cue_2() { change_cue_2(GetParam()); }
    static void change_cue_2(CueChange change) {
        switch (change) {
        case CueChange::point_cue_store:
        case CueChange::point_cue_store_in_place: {
            // The programmer's intensity at 33 into cue 2's own cue memory.
            std::array<MemoryItem, 1> packed{MemoryItem{0, kIntensity, 33}};
            MemoryItem* const buffer = memories::pack_buffer;
            const int32_t count = memories::pack_count;
            memories::pack_buffer = packed.data();
            memories::pack_count = 1;
            playback::PointcueRecord record = *playback::cue_pointcue_table[kFollowTo];
            playback::store_pointcue_in_cue(kFollowTo, record);
            memories::pack_buffer = buffer;
            memories::pack_count = count;
            break;
        }
        case CueChange::cue_copy:
            playback::copy_cue(kSource, kFollowTo);
            break;
        case CueChange::cue_clear:
            playback::clear_cue(kFollowTo);
            break;
        }
    }
};

TEST_P(RefusedCueChange, AFollowIntoTheCueDuringItsCommitShowsTheCueAsItWasOnceTheDiskRefusedIt) {
    const bool in_place = GetParam() == CueChange::point_cue_store_in_place;
    if (in_place) {
        // memcues.dat loaded again with room for cue memories 1 to 3 only.
        ASSERT_TRUE(datafiles::save_memcue_record(kFollowFrom));
        datafiles::memcue_items[kUnloaded] = datafiles::memcue_items[kSource];
        datafiles::memcue_index[kUnloaded].count = 1;
        ASSERT_TRUE(datafiles::save_memcue_record(kUnloaded));
        datafiles::memcue_items[kUnloaded] = nullptr;
        {
            const datafiles_test::AllocationLimit limit(kUnloaded - 1);
            datafiles::load_memcue_file();
        }
        ASSERT_TRUE(datafiles::memcue_load_incomplete());
        ASSERT_FALSE(datafiles::cue_slot_commits_whole(datafiles::kCommitCueMemories));
        ASSERT_EQ(datafiles::memcue_items[kFollowTo][0].value, 80);
    }
    // Cue 1 live, its follow into cue 2 armed at the first disk wait of the change's commit.
    playback::go_to_cue(kFollowFrom, 0, 1);
    ASSERT_EQ(playback::pointcue_follow_cue, kFollowTo);
    playback::pointcue_follow_time = UINT32_MAX;
    rig_.run_ms(1'000);
    ASSERT_EQ(rig_.dmx(1, kIntensity), 50);
    // Written in place, the cue memory's entry is refused at its folder's commit.
    const auto refuse = [this, in_place](bool on) {
        if (in_place) rig_.machine().dos.directory_commit_fails = on;
        else refuse_replaces(on);
    };
    const bool followed_in_wait = seen_while_the_follow_goes_in_a_refused_commit(
        [] { change_cue_2(); }, [] { return playback::current_cue_slot() == kFollowTo; }, refuse);
    ASSERT_EQ(message().rfind("ERROR SAVING", 0), 0u) << message();
    ASSERT_TRUE(followed_in_wait) << "the follow went while the commit waited";
    rig_.run_ms(1'000);  // cue 2's fade (0.3 s + 0.4 s) ends
    EXPECT_EQ(playback::current_cue_slot(), kFollowTo);
    EXPECT_EQ(rig_.dmx(1, kIntensity), 80) << "the stage shows cue 2 as the show holds it";
    EXPECT_EQ(playback::sequence_table[kSequence].loop_memories[1], kMemA);
    EXPECT_EQ(playback::playback_table[kPlayback].memory, kMemA);
    // The show holds cue 2 as it was.
    EXPECT_EQ(datafiles::memcue_items[kFollowTo][0].value, 80);
    EXPECT_EQ(playback::cue_pointcue_table[kFollowTo]->point_memory, kFollowTo);
}

// A point cue store whose cue memory another point cue holds asks its
// warning between the change and the commit. A MIDI show GO of the cue
// that comes while the warning waits goes only once the store has ended:
// the disk refusing the commit, the GO takes the cue as the show holds it.
class WarningInAStore : public RefusedCueChange {
protected:
    static constexpr int kSharing = 5;  // cue 1.4 holds cue 2's cue memory too

    void fit_hardware() override { rig_.machine().sync.fit(); }
    // GO of cue 1, point 2 (cue 2 here), page 1 as MIDI show control sends it.
    void send_show_go_of_cue_2() {
        std::vector<uint8_t> bytes = {0xF0, 0x7F, 0x01, 0x02, 0x01, 0x01, '1', 0, '1', 0, '2', 0xF7};
        rig_.machine().sync.feed_midi_bytes(bytes);
    }
};

TEST_F(WarningInAStore, AMidiGoDuringTheWarningGoesAfterTheStoreAndShowsTheCueAsTheShowHoldsIt) {
    program_point(kSharing, 0);
    playback::cue_pointcue_table[kSharing]->point_memory = static_cast<int16_t>(kFollowTo);
    playback::go_to_cue(kFollowFrom, 0, 1);
    playback::pointcue_follow_time = UINT32_MAX;  // no follow: only the GO goes to cue 2
    rig_.run_ms(1'000);
    ASSERT_EQ(rig_.dmx(1, kIntensity), 50);
    refuse_replaces(true);
    bool done = false;
    rig_.at(0, [&] {
        change_cue_2(CueChange::point_cue_store);  // the programmer's 33 into cue 2's cue memory
        done = true;
    });
    const std::string warning = "CUE 1.4 Page 1 uses an illegal cuememory which is illegal! Press a Key!";
    ASSERT_TRUE(rig_.run_until([&] { return platform::screen_said() == warning; }, 5'000)) << platform::screen_said();
    send_show_go_of_cue_2();
    rig_.run_ms(1'000);
    EXPECT_EQ(playback::current_cue_slot(), kFollowFrom) << "the GO waits for the store's end";
    EXPECT_EQ(rig_.dmx(1, kIntensity), 50);
    rig_.type("x");
    ASSERT_TRUE(rig_.run_until([] { return platform::screen_said() == "(SAME AS CUE 1.1 Page 1) ! Press a Key!"; },
                               5'000));
    rig_.type("x");
    ASSERT_TRUE(rig_.run_until([&] { return done; }, kDiskWaitLimit_ms));
    refuse_replaces(false);
    ASSERT_EQ(message().rfind("ERROR SAVING", 0), 0u) << message();
    rig_.run_ms(1'500);  // the GO, then cue 2's fade (0.3 s + 0.4 s)
    EXPECT_EQ(playback::current_cue_slot(), kFollowTo) << "the GO went after the store";
    EXPECT_EQ(rig_.dmx(1, kIntensity), 80) << "the stage shows cue 2 as the show holds it";
    EXPECT_EQ(datafiles::memcue_items[kFollowTo][0].value, 80);
}

// A remote cue call raised and let go while the warning waits is kept
// (the input is still read in the hold) and goes once the store has ended.
TEST_F(WarningInAStore, ARemoteCueCallRaisedAndLetGoDuringTheWarningGoesAfterTheStore) {
    constexpr int kStart = 100;  // channels 115 page, 116 cue, 117 trigger, 118 point
    setup::dmx_in1_enabled = 1;
    setup::dmx_in1_mode = setup::DMX_IN_DIGITAL;
    setup::dmx_in1_start = kStart;
    const auto send = [this](uint8_t trigger) {
        rig_.set_dmx_input(1, kStart + 14, 1);  // page 1
        rig_.set_dmx_input(1, kStart + 15, 1);  // cue 1
        rig_.set_dmx_input(1, kStart + 16, trigger);
        rig_.set_dmx_input(1, kStart + 17, 1);  // point 1: cue slot 2
    };
    program_point(kSharing, 0);
    playback::cue_pointcue_table[kSharing]->point_memory = static_cast<int16_t>(kFollowTo);
    playback::go_to_cue(kFollowFrom, 0, 1);
    playback::pointcue_follow_time = UINT32_MAX;
    rig_.run_ms(1'000);
    bool done = false;
    rig_.at(0, [&] {
        change_cue_2(CueChange::point_cue_store);
        done = true;
    });
    const std::string warning = "CUE 1.4 Page 1 uses an illegal cuememory which is illegal! Press a Key!";
    ASSERT_TRUE(rig_.run_until([&] { return platform::screen_said() == warning; }, 5'000)) << platform::screen_said();
    send(255);
    rig_.run_ms(500);
    send(0);
    rig_.run_ms(500);
    EXPECT_EQ(playback::current_cue_slot(), kFollowFrom) << "the call waits for the store's end";
    rig_.type("x");
    ASSERT_TRUE(rig_.run_until([] { return platform::screen_said() == "(SAME AS CUE 1.1 Page 1) ! Press a Key!"; },
                               5'000));
    rig_.type("x");
    ASSERT_TRUE(rig_.run_until([&] { return done; }, kDiskWaitLimit_ms));
    rig_.run_ms(100);
    EXPECT_EQ(playback::current_cue_slot(), kFollowTo) << "the call went after the store";
}

// The disk's calls held on its worker while disk_held_for_input stays set.
// The test ends the hold by the rig's time; the worker lets go by itself only
// when the console has shown no frame for 10 s of real time, so that a fault
// fails the test instead of hanging it, while a loaded machine, however slow
// its frames, never cuts a hold short.
std::atomic<bool> disk_held_for_input{false};
std::atomic<unsigned> frames_in_the_hold{0};

void hold_disk_for_input(void*) {
    unsigned frames = frames_in_the_hold;
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (disk_held_for_input && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        if (frames_in_the_hold != frames) {
            frames = frames_in_the_hold;
            until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        }
    }
}

// Input that comes while a store waits for a disk that does not answer: the
// show runs at each frame of the wait (a step a frame).
class InputInADiskWait : public WarningInAStore {
protected:
    void SetUp() override {
        WarningInAStore::SetUp();
        disk_held_for_input = false;
        platform::set_disk_call_watch(&hold_disk_for_input, nullptr);
    }
    void TearDown() override {
        disk_held_for_input = false;
        platform::set_disk_call_watch(nullptr, nullptr);
        WarningInAStore::TearDown();
    }
    // `store` begun with the disk's calls held; `during` runs at each frame
    // of the wait with the rig's time since the store began, and the disk
    // answers once it returns true. took_ms_: the rig's time the store took,
    // once it has ended.
    void begin_store_while_the_disk_holds(std::function<bool(uint32_t)> during, std::function<void()> store) {
        during_ = std::move(during);
        store_ = std::move(store);
        rig_.run_show_at_steps(
            [this] {
                ++frames_in_the_hold;
                if (disk_held_for_input && during_(runtime::get_time_ms() - began_ms_)) disk_held_for_input = false;
            },
            platform::kDmxFramePeriodMs);
        took_ms_.reset();
        rig_.at(0, [this] {
            began_ms_ = runtime::get_time_ms();
            disk_held_for_input = true;
            store_();
            took_ms_ = runtime::get_time_ms() - began_ms_;
        });
    }
    // The same, run until the store has ended: true when it did.
    bool store_while_the_disk_holds(std::function<bool(uint32_t)> during, std::function<void()> store) {
        begin_store_while_the_disk_holds(std::move(during), std::move(store));
        return rig_.run_until([this] { return took_ms_.has_value(); }, kDiskWaitLimit_ms);
    }
    std::function<bool(uint32_t)> during_;
    std::function<void()> store_;
    uint32_t began_ms_ = 0;
    std::optional<uint32_t> took_ms_;
    static void store_memory() { store(kMemStored, 1); }
    // MIDI timecode's quarter frames at 25 frames a second (a message each
    // 10 ms), as many as are due by the time.
    void send_quarter_frames_until(uint32_t at_ms) {
        for (; quarter_frames_sent_ * 10 < at_ms; ++quarter_frames_sent_) {
            const uint8_t piece = static_cast<uint8_t>(quarter_frames_sent_ % 8);
            const std::array<uint8_t, 2> bytes{0xF1, static_cast<uint8_t>(piece << 4)};
            rig_.machine().sync.feed_midi_bytes(bytes);
        }
    }
    uint32_t quarter_frames_sent_ = 0;
};

// 30 s of MIDI timecode while the store waits, then a show GO of cue 2:
// MIDI is still taken off the card in the wait, so nothing is lost (before,
// the card's store filled in about 21 s and pushed the GO out), and the GO
// goes once the store has ended.
TEST_F(InputInADiskWait, ThirtySecondsOfMidiTimecodeLoseNothingAndAShowGoAfterThemGoesOnceTheStoreEnds) {
    playback::go_to_cue(kFollowFrom, 0, 1);
    playback::pointcue_follow_time = UINT32_MAX;
    rig_.run_ms(1'000);
    bool go_sent = false;
    bool went_in_the_wait = false;
    ASSERT_TRUE(store_while_the_disk_holds(
        [&](uint32_t waited_ms) {
            send_quarter_frames_until(waited_ms);
            went_in_the_wait = went_in_the_wait || playback::current_cue_slot() != kFollowFrom;
            if (waited_ms >= 30'000 && !go_sent) {
                send_show_go_of_cue_2();
                go_sent = true;
            }
            return waited_ms >= 31'000;
        },
        &store_memory));
    EXPECT_GE(*took_ms_, 31'000u);
    EXPECT_FALSE(went_in_the_wait) << "the GO waits for the store's end";
    rig_.run_ms(200);
    EXPECT_EQ(rig_.machine().sync.lost_midi_messages(), 0u);
    EXPECT_EQ(playback::current_cue_slot(), kFollowTo) << "the GO went after the store";
}

// A store the disk refuses says so with a 2 s tone. A MIDI show GO that
// came in the store's wait ends the tone as a key does, and goes at once
// after the store (before, the tone ran its 2 s while MIDI was held).
TEST_F(InputInADiskWait, AMidiGoThatCameInARefusedStoreEndsItsToneAndGoesRightAfterIt) {
    playback::go_to_cue(kFollowFrom, 0, 1);
    playback::pointcue_follow_time = UINT32_MAX;
    rig_.run_ms(1'000);
    refuse_replaces(true);
    begin_store_while_the_disk_holds(
        [&](uint32_t waited_ms) {
            if (waited_ms == platform::kDmxFramePeriodMs) send_show_go_of_cue_2();
            return waited_ms >= 500;
        },
        [] { change_cue_2(CueChange::point_cue_store); });
    ASSERT_TRUE(rig_.run_until([&] { return message().rfind("ERROR SAVING", 0) == 0; }, kDiskWaitLimit_ms))
        << message();
    const uint64_t refused_at_ms = rig_.now_ms();
    EXPECT_EQ(playback::current_cue_slot(), kFollowFrom) << "the GO waits for the store's end";
    ASSERT_TRUE(rig_.run_until([] { return playback::current_cue_slot() == kFollowTo; }, 5'000));
    EXPECT_LT(rig_.now_ms() - refused_at_ms, 300u) << "the tone ended on the GO and the GO went after the store";
    ASSERT_TRUE(rig_.run_until([this] { return took_ms_.has_value(); }, kDiskWaitLimit_ms));
    refuse_replaces(false);
}

// Cue 1's GO and cue 2's, typed on the PC while the store waits 6 s; the
// host reads them only in its pass. Once the disk answers they are taken
// one a frame: a frame of the show's jobs sees cue 1 (before, the first
// pass after the wait found no key and both went in one frame).
TEST_F(InputInADiskWait, CueGosTypedInTheWaitThroughTheHostEachShowForAFrame) {
    playback::go_to_cue(kSource, 0, 1);
    rig_.run_ms(1'000);
    std::vector<int> cues_seen_by_frames;
    const rig::JobsView jobs_view([&] {
        const int slot = playback::current_cue_slot();
        if (cues_seen_by_frames.empty() || cues_seen_by_frames.back() != slot) cues_seen_by_frames.push_back(slot);
    });
    bool typed = false;
    ASSERT_TRUE(store_while_the_disk_holds(
        [&](uint32_t waited_ms) {
            if (waited_ms >= 1'500 && !typed) {
                rig_.type_at_host("K*073K*001K*002");
                typed = true;
            }
            return waited_ms >= 6'000;
        },
        &store_memory));
    const int cue_2 = playback::cue_slot_of(1, 2, 1);
    ASSERT_TRUE(rig_.run_until([&] { return playback::current_cue_slot() == cue_2; }, 2'000))
        << playback::current_cue_slot();
    rig_.run_ms(100);
    std::string seen;
    for (const int slot : cues_seen_by_frames) seen += std::to_string(slot) + " ";
    const auto cue_1_at = std::find(cues_seen_by_frames.begin(), cues_seen_by_frames.end(), kFollowFrom);
    EXPECT_NE(cue_1_at, cues_seen_by_frames.end()) << "a frame showed cue 1; frames saw " << seen;
    EXPECT_EQ(cues_seen_by_frames.back(), cue_2) << seen;
}

// The cue key, twenty GOs of cue 1 and one of cue 2, typed on the PC while
// the store waits: once the disk answers, each key waits for a frame of the
// show's jobs and is taken right after it, with no input step while it
// waits. A host takes steps that leave waiting keys untaken for a loop that
// reads none, past kPassesToTakeInput of them, and paces the steps that
// follow by the frame: a key's own steps before its first character then
// took a frame each. Before, the keys waited for the jobs in input steps: on
// the host each took four frames (5,480 bytes piped in a wait played out
// 4.9 s after it, 0.4 s without one), and here the jobs ran at once, in
// steps that left a key untaken four times in a row, a key in less than a
// frame.
TEST_F(InputInADiskWait, KeysTypedInTheWaitEachTakeAFrameAndNoStepsWhileTheyWait) {
    playback::go_to_cue(kSource, 0, 1);
    rig_.run_ms(1'000);
    constexpr int kGoes = 20;
    std::string typed = "K*073";
    for (int i = 0; i < kGoes; ++i) typed += "K*001";
    typed += "K*002";
    ASSERT_LT(typed.size(), static_cast<size_t>(platform::kKeyQueueSize)) << "all in the queue at the wait's end";
    bool given = false;
    ASSERT_TRUE(store_while_the_disk_holds(
        [&](uint32_t waited_ms) {
            if (waited_ms >= 1'500 && !given) {
                rig_.type_at_host(typed);
                given = true;
            }
            return waited_ms >= 3'000;
        },
        &store_memory));
    const platform::TextScreen& queue = rig_.machine().text;
    const uint64_t ended_ms = rig_.now_ms();
    const int left_at_the_end = queue.key_count;
    ASSERT_GE(left_at_the_end, static_cast<int>(typed.size()) - 5) << "at most the cue key taken";
    // At each input step, the steps in a row that left the waiting keys
    // untaken; from the second GO on (the cue key's own drawing polls).
    uint64_t polls = rig_.polls();
    int head = queue.key_head;
    int untaken = 0;
    int most_untaken = 0;
    const int cue_2 = playback::cue_slot_of(1, 2, 1);
    ASSERT_TRUE(rig_.run_until(
        [&] {
            if (rig_.polls() != polls) {
                polls = rig_.polls();
                untaken = queue.key_count > 0 && queue.key_head == head ? untaken + 1 : 0;
                head = queue.key_head;
                if (left_at_the_end - queue.key_count >= 10) most_untaken = std::max(most_untaken, untaken);
            }
            return playback::current_cue_slot() == cue_2;
        },
        5'000));
    EXPECT_LE(most_untaken, host::kPassesToTakeInput);
    // A frame for each GO, and no more.
    const uint64_t took_ms = rig_.now_ms() - ended_ms;
    EXPECT_GE(took_ms, kGoes * platform::kDmxFramePeriodMs);
    EXPECT_LE(took_ms, (kGoes + 3) * platform::kDmxFramePeriodMs);
}

// Playback 1's flash key pressed and let go on the console in the wait:
// the reader acts on it itself, and still the press takes a frame of its
// own once the disk answers, so a frame sees the flash (before, the press
// and the release went in one frame).
TEST_F(InputInADiskWait, AFlashKeyPressedAndLetGoInTheWaitShowsTheFlashForAFrame) {
    bool flash_seen = false;
    const rig::JobsView jobs_view([&] {
        const uint8_t state = playback::playback_flash_state[kPlayback];
        flash_seen = flash_seen || state == playback::kFlashFadingIn || state == playback::kFlashHolding;
    });
    int key_actions = 0;
    ASSERT_TRUE(store_while_the_disk_holds(
        [&](uint32_t waited_ms) {
            if (waited_ms >= 1'500 && key_actions < 2) {
                key_actions == 0 ? rig_.hold(KEY_PLAYBACK_1) : rig_.release(KEY_PLAYBACK_1);
                ++key_actions;
            }
            return waited_ms >= 3'000;
        },
        &store_memory));
    EXPECT_FALSE(flash_seen) << "the keys waited for the disk";
    rig_.run_ms(200);
    EXPECT_TRUE(flash_seen) << "a frame saw the flash";
}

INSTANTIATE_TEST_SUITE_P(EachChange, RefusedCueChange,
                         ::testing::Values(CueChange::point_cue_store, CueChange::point_cue_store_in_place,
                                           CueChange::cue_copy, CueChange::cue_clear),
                         [](const ::testing::TestParamInfo<CueChange>& info) {
                             switch (info.param) {
                             case CueChange::point_cue_store: return std::string("PointCueStore");
                             case CueChange::point_cue_store_in_place: return std::string("PointCueStoreInPlace");
                             case CueChange::cue_copy: return std::string("CueCopy");
                             case CueChange::cue_clear: return std::string("CueClear");
                             }
                             return std::string();
                         });

// Other stores the disk refuses while cue 1 follows into cue 2 (which loads
// playback 1 with memory 101) during their commit.
class RefusedStoreDuringAFollow : public RefusedCueChange {};

// Memory 101 stored: the disk refuses it after its first wait. Playback 1,
// which cue 2 loads while the commit waits, takes memory 101 as the show
// holds it, never the refused list.

TEST_F(RefusedStoreDuringAFollow, APlaybackLoadedDuringTheCommitHoldsTheMemoryAsItWasOnceTheDiskRefusedIt) {
    playback::go_to_cue(kFollowFrom, 0, 1);
    ASSERT_EQ(playback::pointcue_follow_cue, kFollowTo);
    playback::pointcue_follow_time = UINT32_MAX;
    rig_.run_ms(1'000);
    ASSERT_EQ(runtime::layer_values[kPlayback][kDimmer11], runtime::kValueNotSet);
    std::vector<uint16_t> values(runtime::kShowRecords + 1, runtime::kValueNotSet);
    values[kDimmer11] = 40;
    bool stored = true;
    bool refused_list_loaded = false;
    // The list goes to the file, then the switch of its entry is refused.
    const bool loaded_in_wait = seen_while_the_follow_goes_in_a_refused_commit(
        [&] { stored = memories::pack_memory(kMemA, values.data(), nullptr, nullptr, nullptr, nullptr); },
        [&] {
            refused_list_loaded = refused_list_loaded || runtime::layer_values[kPlayback][kDimmer11] == 40;
            return runtime::layer_values[kPlayback][kDimmer11] == 255;
        },
        [this](bool on) { rig_.machine().dos.directory_commit_fails = on; });
    ASSERT_FALSE(stored);
    ASSERT_EQ(message().rfind("ERROR SAVING", 0), 0u) << message();
    ASSERT_TRUE(loaded_in_wait) << "cue 2 loaded playback 1 while the commit waited";
    EXPECT_FALSE(refused_list_loaded) << "a job loaded the list the disk refused";
    rig_.run_ms(200);
    EXPECT_EQ(playback::playback_table[kPlayback].memory, kMemA);
    EXPECT_EQ(memories::memory_items[kMemA][0].value, 255);
    EXPECT_EQ(runtime::layer_values[kPlayback][kDimmer11], 255) << "playback 1 holds memory 101 as the show holds it";
    rig_.set_playback_fader(kPlayback, 255);
    rig_.run_ms(500);
    EXPECT_EQ(rig_.dmx(2, kDimmer11Address), 255) << "playback 1 raised shows memory 101 as the show holds it";
}

// Learned MIDI codes stored for cue 2 while a follow goes into it: cue 2
// loads playback 1 with the code the show holds, and the disk then refuses
// the store. Playback 1 answers to that code, not the refused one.
TEST_F(RefusedStoreDuringAFollow, AFollowIntoTheCueDuringAMidiCodeStoreLoadsTheCodeTheShowHoldsOnceTheDiskRefusedIt) {
    const MidiCode held{{static_cast<uint16_t>(synchro::kMidiNoteOn << 8 | 1), static_cast<uint16_t>(60 << 8 | 100), 0}};
    const MidiCode refused{{static_cast<uint16_t>(synchro::kMidiNoteOn << 8 | 1), static_cast<uint16_t>(61 << 8 | 100), 0}};
    auto& record = *playback::cue_playback_table[static_cast<size_t>((kFollowTo - 1) * playback::kPlaybacks + kPlayback)];
    record.flags |= playback::CUE_RECORD_MIDI;
    record.midi_code = held;
    ASSERT_TRUE(datafiles::save_cue_playback_record(static_cast<int16_t>(playback::cue_slot_cue(kFollowTo)),
                                                    static_cast<int16_t>(playback::cue_slot_point(kFollowTo)),
                                                    static_cast<int16_t>(playback::cue_slot_page(kFollowTo)), kPlayback));
    playback::go_to_cue(kFollowFrom, 0, 1);
    ASSERT_EQ(playback::pointcue_follow_cue, kFollowTo);
    playback::pointcue_follow_time = UINT32_MAX;
    rig_.run_ms(1'000);
    synchro::MidiCodeEditBuffer buffer;
    synchro::load_cue_midi_codes(kFollowTo, buffer);
    ASSERT_EQ(buffer.rows[static_cast<size_t>(synchro::kFirstPlaybackRow + kPlayback - 1)].words, held.words);
    buffer.rows[static_cast<size_t>(synchro::kFirstPlaybackRow + kPlayback - 1)] = refused;
    const bool followed_in_wait = seen_while_the_follow_goes_in_a_refused_commit(
        [&] { ASSERT_EQ(synchro::store_edited_midi_codes(kFollowTo, buffer, MidiCode{}), 0); },
        [] { return playback::current_cue_slot() == kFollowTo; }, [this](bool on) { refuse_replaces(on); });
    ASSERT_EQ(message().rfind("ERROR SAVING", 0), 0u) << message();
    ASSERT_TRUE(followed_in_wait) << "the follow went while the commit waited";
    rig_.run_ms(200);
    EXPECT_EQ(playback::current_cue_slot(), kFollowTo);
    EXPECT_EQ(playback::playback_table[kPlayback].memory, kMemA);
    EXPECT_EQ(playback::playback_midi_codes[kPlayback].words, held.words) << "playback 1 answers to cue 2's code";
    EXPECT_EQ(record.midi_code.words, held.words);
}

}  // namespace
