// What the operator is told when the disk fails a store after its rename,
// and while it does not answer.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "datafiles/cue_files.h"
#include "datafiles/group_files.h"
#include "datafiles/small_tables.h"
#include "datafiles/threshold_file.h"
#include "sync/timecode_lists.h"
#include "memories/memory_store.h"
#include "memories/submaster_editor.h"
#include "platform/work_steps.h"
#include "programmer/fixture_groups.h"
#include "memories/submaster_cells.h"
#include "programmer/commands.h"
#include "../programmer/programmer_test_rig.h"
#include "rig/rig.h"
#include "runtime/key_codes.h"
#include "runtime/long_work.h"
#include "runtime/main_loop.h"
#include "runtime/show_tables.h"
#include "runtime/startup.h"
#include "runtime/timers.h"
#include "ui/message_line.h"

namespace {

using namespace runtime::keys;

constexpr int16_t kGroup = 1;
constexpr int16_t kSubmaster = 1;
constexpr uint32_t kSettle_ms = 60;

class DiskFaultsSaid : public programmer_test::DemoRig {
protected:
    void TearDown() override {
        rig_.machine().dos.directory_commit_fails = false;
        platform::set_disk_call_watch(nullptr, nullptr);
        rig_.stop_show_at_steps();
    }
    std::string message() const { return std::string(ui::current_message()); }
};

// ---------------------------------------------------------------- a folder that is not committed after a rename

// The file is renamed into place, then its folder's commit fails (an EIO of
// the folder's fsync): the name holds the new file, which a restart loads,
// so the console keeps the store as the file holds it, and says that it may
// not be on the disk (before, nothing was said).
struct NotOnDiskCase {
    const char* name;
    const char* file;          // under the program directory
    void (*store)(rig::Rig&);  // as the operator makes it
    bool (*held)();            // the console holds the store
    std::vector<uint8_t> (*bytes)();  // the file as the tables give it
};

TEST_F(DiskFaultsSaid, AStoreWhoseFolderIsNotCommittedAfterItsRenameIsSaidAndKeptAsTheFileHoldsIt) {
    const NotOnDiskCase cases[] = {
        {"group store", "data/groups.dat",
         [](rig::Rig& rig) {
             programmer::fixture_selected.fill(0);
             programmer::fixture_selected[2] = 1;
             rig.hold(KEY_GROUP_STORE, kSettle_ms);
             rig.press(group_key(kGroup));
             rig.run_ms(kSettle_ms);
             rig.release(KEY_GROUP_STORE, kSettle_ms);
         },
         [] { return programmer::group_table[kGroup][2] == 1; }, &datafiles::group_file_bytes},
        {"submaster store", "data/submast.dat",
         [](rig::Rig& rig) {
             rig.at(0, [] {
                 memories::begin_submaster_edit(kSubmaster);
                 memories::submaster_table[kSubmaster][7] = 1;
                 memories::keep_submaster_edit(kSubmaster);
             });
             rig.run_ms(kSettle_ms);
         },
         [] { return memories::submaster_table[kSubmaster][7] == 1; }, &datafiles::submaster_file_bytes},
    };
    for (const NotOnDiskCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Twice in a row: the second, in the same words, is said again on
        // the message display (the headless echo prints it).
        for (int store = 1; store <= 2; ++store) {
            SCOPED_TRACE("store " + std::to_string(store));
            const uint64_t said_before = rig_.machine().messages_said;
            rig_.machine().dos.directory_commit_fails = true;
            c.store(rig_);
            rig_.machine().dos.directory_commit_fails = false;
            std::string upper = c.file + std::string("data/").size();
            std::transform(upper.begin(), upper.end(), upper.begin(), ::toupper);
            EXPECT_EQ(message(), "ERROR SAVING " + upper + ": MAY NOT BE ON THE DISK");
            EXPECT_GT(rig_.machine().messages_said, said_before) << "said on the message display";
            EXPECT_EQ(rig_.machine().message_text, message());
            EXPECT_TRUE(c.held()) << "the console holds what the file holds";
            EXPECT_TRUE(dir_.read_file(c.file) == c.bytes());
            rig_.run_ms(2'100);  // the error tone
        }
        ui::show_message("%s", "");
    }
}

// ---------------------------------------------------------------- a disk that does not answer

// The disk's calls held on its worker while `held` stays set. The test ends
// the hold by the rig's time; the worker lets go by itself only when the
// console has shown no frame for 10 s of real time (a fault fails the test
// instead of hanging it; a loaded machine's slow frames never cut a hold).
std::atomic<bool> held{false};
std::atomic<unsigned> frames_in_the_hold{0};

void hold_while_held(void*) {
    unsigned frames = frames_in_the_hold;
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (held && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        if (frames_in_the_hold != frames) {
            frames = frames_in_the_hold;
            until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        }
    }
}

class DiskNotAnswering : public DiskFaultsSaid {
protected:
    void SetUp() override {
        DiskFaultsSaid::SetUp();
        held = false;
        platform::set_disk_call_watch(&hold_while_held, nullptr);
        programmer::fixture_selected.fill(0);
        programmer::fixture_selected[2] = 1;
    }
    void TearDown() override {
        held = false;
        DiskFaultsSaid::TearDown();
    }
    // The group store begun with the disk's calls held; `during` runs at each
    // frame of the wait with the rig's time since the store began; the disk
    // answers once `during` returns true.
    void store_while_the_disk_holds(std::function<bool(uint32_t)> during,
                                    std::function<void()> store = [] { programmer::store_group(kGroup); }) {
        during_ = std::move(during);
        store_ = std::move(store);
        rig_.run_show_at_steps(
            [this] {
                ++frames_in_the_hold;
                if (held && during_(runtime::get_time_ms() - began_ms_)) held = false;
            },
            platform::kDmxFramePeriodMs);
        rig_.at(0, [this] {
            began_ms_ = runtime::get_time_ms();
            held = true;
            store_();
        });
    }
    std::function<bool(uint32_t)> during_;
    std::function<void()> store_;
    uint32_t began_ms_ = 0;
};

// One call held 3 s: within about a second the message line says the wait,
// which file, and that keys wait; the line shows again what it showed once
// the disk answers. Three fixture keys typed in the wait are then taken one
// a frame, in order: the stage's frames see fixture 1 alone selected, then
// 1 and 2 (before, they all went in one frame).
TEST_F(DiskNotAnswering, TheWaitIsSaidWithinASecondAndTheKeysTypedInItAreTakenOneAFrame) {
    ui::show_message("%s", "BEFORE THE STORE");
    programmer::fixture_selected.fill(0);
    int32_t said_at_ms = -1;
    std::string said;
    bool keys_typed = false;
    int key_actions = 0;
    store_while_the_disk_holds([&](uint32_t waited_ms) {
        if (said_at_ms < 0 && message().rfind("WAITING FOR THE DISK", 0) == 0) {
            said_at_ms = static_cast<int32_t>(waited_ms);
            said = message();
        }
        // Fixture keys 1, 2 and 3 typed a frame down and a frame up each.
        if (waited_ms >= 1'500 && key_actions < 6) {
            const int16_t key = fixture_key(key_actions / 2 + 1);
            key_actions % 2 == 0 ? rig_.hold(key) : rig_.release(key);
            keys_typed = ++key_actions == 6;
        }
        return waited_ms >= 3'000;
    });
    std::vector<std::array<uint8_t, 3>> seen_by_frames;
    const rig::JobsView jobs_view([&] {
        seen_by_frames.push_back({programmer::fixture_selected[1], programmer::fixture_selected[2],
                                  programmer::fixture_selected[3]});
    });
    ASSERT_TRUE(rig_.run_until([] { return !held && programmer::fixture_selected[3] == 1; }, 10'000))
        << "held " << held << " typed " << keys_typed << " selected " << int(programmer::fixture_selected[1])
        << int(programmer::fixture_selected[2]) << int(programmer::fixture_selected[3]) << " frames "
        << seen_by_frames.size() << " said " << said << " at " << said_at_ms;
    rig_.run_ms(kSettle_ms);
    EXPECT_GE(said_at_ms, 0) << "the wait was said";
    EXPECT_LE(said_at_ms, 1'100);
    EXPECT_EQ(said, "WAITING FOR THE DISK: GROUPS.DAT, KEYS WAIT");
    EXPECT_EQ(message().rfind("WAITING", 0), std::string::npos) << "the line no longer says the wait";
    const auto seen = [&](std::array<uint8_t, 3> state) {
        return std::find(seen_by_frames.begin(), seen_by_frames.end(), state) != seen_by_frames.end();
    };
    EXPECT_TRUE(seen({1, 0, 0})) << "a frame showed fixture 1's key alone";
    EXPECT_TRUE(seen({1, 1, 0})) << "a frame showed the first two keys";
    EXPECT_TRUE(dir_.read_file("data/groups.dat") == datafiles::group_file_bytes());
}

// When the wait ends the line shows again what it showed before, unless a
// job gave a message during the wait: that message stays to be read.
TEST_F(DiskNotAnswering, AJobsMessageGivenInTheWaitStaysWhenTheWaitEnds) {
    struct Case {
        const char* job_message;  // nullptr: none
        const char* after;
    };
    const Case cases[] = {{nullptr, "BEFORE THE STORE"}, {"CD REACHED END...", "CD REACHED END..."}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.after);
        ui::show_message("%s", "BEFORE THE STORE");
        std::string said;
        bool job_spoke = false;
        store_while_the_disk_holds([&](uint32_t waited_ms) {
            if (said.empty() && message().rfind("WAITING FOR THE DISK", 0) == 0) said = message();
            if (!said.empty() && c.job_message != nullptr && !job_spoke) {
                ui::show_message("%s", c.job_message);  // in the show's work, as a job gives it
                job_spoke = true;
            }
            return waited_ms >= 2'000;
        });
        ASSERT_TRUE(rig_.run_until([] { return !held; }, 10'000)) << "said " << said;
        rig_.run_ms(kSettle_ms);
        EXPECT_EQ(said, "WAITING FOR THE DISK: GROUPS.DAT, KEYS WAIT");
        EXPECT_EQ(message(), c.after);
    }
}

// Each call of the disk held on its worker until the rig's clock has gone
// on a given time since it began (the frame that sees it let go of it): a
// disk whose every call is slow, none of them long.
std::atomic<int> calls_begun{0};
std::atomic<int> calls_let_go{0};

void hold_until_let_go(void*) {
    const int call = ++calls_begun;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (calls_let_go < call && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
}

// A store whose every call takes 0.9 s: no call lasts a second, but the
// keys have waited a second once the second call is under way. The wait is
// said then, and stays said through the store's further calls, the line not
// going back to what it showed between them; once the store is done it
// shows again what it showed. (Before, each call was timed on its own and
// the store was never said, however long it held the keys.)
TEST_F(DiskFaultsSaid, AStoreOfCallsThatEachTakeLessThanASecondIsSaidOnceTheKeysHaveWaitedASecond) {
    constexpr uint32_t kCall_ms = 900;
    ui::show_message("%s", "BEFORE THE STORE");
    programmer::fixture_selected.fill(0);
    programmer::fixture_selected[2] = 1;
    calls_begun = 0;
    calls_let_go = 0;
    platform::set_disk_call_watch(&hold_until_let_go, nullptr);
    int timed_call = 0;
    uint32_t call_began_ms = 0;
    uint32_t store_began_ms = 0;
    int32_t said_at_ms = -1;
    std::string said;
    std::vector<std::string> lines;  // each change of the line once said
    bool stored = false;
    rig_.run_show_at_steps(
        [&] {
            const uint32_t now_ms = runtime::get_time_ms();
            const int begun = calls_begun;
            if (begun > calls_let_go) {
                if (begun != timed_call) {
                    timed_call = begun;
                    call_began_ms = now_ms;
                } else if (now_ms - call_began_ms >= kCall_ms) {
                    calls_let_go = begun;
                }
            }
            if (said_at_ms < 0 && message().starts_with("WAITING FOR THE DISK")) {
                said_at_ms = static_cast<int32_t>(now_ms - store_began_ms);
                said = message();
            }
            if (said_at_ms >= 0 && !stored && (lines.empty() || lines.back() != message())) lines.push_back(message());
        },
        platform::kDmxFramePeriodMs);
    rig_.at(0, [&] {
        store_began_ms = runtime::get_time_ms();
        programmer::store_group(kGroup);
        stored = true;
    });
    ASSERT_TRUE(rig_.run_until([&] { return stored; }, 60'000));
    rig_.run_ms(kSettle_ms);
    platform::set_disk_call_watch(nullptr, nullptr);
    ASSERT_GE(calls_begun.load(), 3) << "a store of several calls";
    EXPECT_EQ(said, "WAITING FOR THE DISK: GROUPS.DAT, KEYS WAIT");
    EXPECT_GE(said_at_ms, 1'000);
    EXPECT_LE(said_at_ms, 1'200);
    for (const std::string& line : lines) EXPECT_TRUE(line.starts_with("WAITING FOR THE DISK")) << line;
    EXPECT_EQ(message(), "BEFORE THE STORE");
    EXPECT_TRUE(dir_.read_file("data/groups.dat") == datafiles::group_file_bytes());
}

// A memory store's wait names the record file it writes in place.
TEST_F(DiskNotAnswering, AMemoryStoresWaitNamesItsFile) {
    constexpr int16_t kMemory = 150;
    std::string said;
    bool stored = false;
    store_while_the_disk_holds(
        [&](uint32_t waited_ms) {
            if (said.empty() && message().rfind("WAITING FOR THE DISK", 0) == 0) said = message();
            return waited_ms >= 1'500;
        },
        [&] {
            std::vector<uint16_t> values(runtime::kShowRecords + 1, runtime::kValueNotSet);
            values[1] = 99;
            stored = memories::pack_memory(kMemory, values.data(), nullptr, nullptr, nullptr, nullptr);
        });
    ASSERT_TRUE(rig_.run_until([&] { return !held && stored; }, 10'000)) << "said " << said;
    EXPECT_EQ(said, "WAITING FOR THE DISK: MEM.DAT, KEYS WAIT");
}

// Each disk call held until its wait is said, so that every wait of a
// command is said and the files they name can be read off the line (once
// said, the wait names the file of each further call as it begins).
std::atomic<bool> call_freed{false};

void hold_until_freed(void*) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!call_freed && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    call_freed = false;
}

// Every wait of a store names a file the store replaces (or writes in
// place), never its new copy NAME.$$$ or the record: the point cue store,
// the settings, a list saved under a new name, the threshold store.
TEST_F(DiskFaultsSaid, EveryWaitOfAStoreNamesAFileItReplaces) {
    struct Case {
        const char* name;
        bool (*store)();
        std::set<std::string> files;
    };
    const Case cases[] = {
        {"point cue store",
         [] {
             return datafiles::save_cue_slot_together(1, 1, 1, datafiles::kCommitCueMemories, {},
                                                     datafiles::CommitOperation::pointcue_store, nullptr) ==
                    datafiles::PointcueStoreWrite::saved;
         },
         {"MEMCUES.DAT", "CUEMEM.DAT"}},
        {"settings", [] { return datafiles::save_transp_file_with_setup(); }, {"TRANSP.DAT", "SETUP.DAT"}},
        {"list under a new name", [] { return synchro::save_timecode_list("L0"); }, {"L0.LST", "BRAVINOX.INI"}},
        {"threshold store", [] { return datafiles::save_threshold_record(1); }, {"MEMTHRSH.DAT"}},
    };
    platform::set_disk_call_watch(&hold_until_freed, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> said;
        std::string line_before;
        rig_.run_show_at_steps(
            [&] {
                const std::string line = message();
                if (line.starts_with("WAITING FOR THE DISK")) {
                    if (line != line_before) said.push_back(line);
                    call_freed = true;
                }
                line_before = line;
            },
            platform::kDmxFramePeriodMs);
        bool done = false;
        bool stored = false;
        rig_.at(0, [&] {
            const runtime::LongWork long_work;
            stored = c.store();
            done = true;
        });
        ASSERT_TRUE(rig_.run_until([&] { return done; }, 600'000));
        rig_.stop_show_at_steps();
        EXPECT_TRUE(stored);
        ASSERT_FALSE(said.empty());
        std::set<std::string> named;
        for (const std::string& line : said) {
            const std::string head = "WAITING FOR THE DISK: ";
            const std::string tail = ", KEYS WAIT";
            const bool with_name = line.starts_with(head) && line.ends_with(tail);
            named.insert(with_name ? line.substr(head.size(), line.size() - head.size() - tail.size()) : line);
        }
        std::string order;  // the names in the order said, each run of one name once
        for (size_t i = 0; i < said.size(); ++i) {
            if (i == 0 || said[i] != said[i - 1]) order += said[i] + "; ";
        }
        EXPECT_EQ(named, c.files) << order;
    }
    platform::set_disk_call_watch(nullptr, nullptr);
}

// A staged copy, named one letter short, is said as the file it replaces.
TEST(WaitedFileName, AStagedCopyIsSaidAsTheFileItReplaces) {
    const std::pair<const char*, const char*> cases[] = {
        {"C:\\BRAVINOX\\data\\setup.da", "SETUP.DAT"},     {"C:\\BRAVINOX\\data\\backup\\values.de", "VALUES.DEF"},
        {"C:\\BRAVINOX\\data\\load.ls", "LOAD.LST"},       {"C:\\BRAVINOX\\data\\groups.dat", "GROUPS.DAT"},
        {"C:\\BRAVINOX\\data\\SHOW1.$$$\\mem.dat", "MEM.DAT"}, {"C:\\BRAVINOX\\data\\.da", ".DA"},
    };
    for (const auto& [path, shown] : cases) EXPECT_EQ(runtime::waited_file_name(path), shown) << path;
}

// The program's exit as the rig takes it, once the end has run: noted, and
// the disk's call let go (the end takes the call back from the worker).
void (*rig_exit)(void*, int) = nullptr;
bool ended_with_the_call_held = false;
uint32_t ended_at_ms = 0;

void note_exit(void* context, int code) {
    ended_with_the_call_held = held;
    ended_at_ms = runtime::get_time_ms();
    held = false;
    rig_exit(context, code);
}

// Ctrl-C in the wait begins the console's end at once, not at the quit's
// 2 s grace: the program ends while the disk still holds the call.
TEST_F(DiskNotAnswering, AQuitInTheWaitEndsTheProgramAtOnce) {
    rig_exit = rig_.machine().hooks.exit;
    rig_.machine().hooks.exit = &note_exit;
    ended_with_the_call_held = false;
    uint32_t quit_at_ms = 0;
    uint32_t began_ms = 0;
    store_while_the_disk_holds([&](uint32_t waited_ms) {
        if (quit_at_ms == 0 && waited_ms >= 500) {
            quit_at_ms = waited_ms;
            began_ms = runtime::get_time_ms() - waited_ms;
            runtime::quit_console(0);
        }
        return waited_ms >= 8'000;
    });
    ASSERT_TRUE(rig_.run_until([&] { return rig_.exit_code().has_value(); }, 10'000));
    EXPECT_TRUE(ended_with_the_call_held) << "the end began while the disk held its call";
    EXPECT_LE(ended_at_ms - began_ms - quit_at_ms, 100u) << "the end began at once";
}

}  // namespace
