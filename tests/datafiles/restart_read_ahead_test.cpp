// A LOAD's restart builds the new show from files read ahead while the old
// show still ran: from the Enter to the restarted show's main loop no file
// or folder of the program directory is opened or closed on the console's
// thread (where a disk slow to open a file would stand the stage), the show
// runs its frames while the files are read, a read that lasts is said, a
// quit in it ends the program at once, and the show that comes up is the one
// a start from the disk builds.
#include <gtest/gtest.h>

#include <sys/inotify.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "../programmer/programmer_test_rig.h"
#include "datafiles/memory_file.h"
#include "datafiles/show_files.h"
#include "datafiles/whole_files.h"
#include "memories/memory_index.h"
#include "memories/memory_store.h"
#include "platform/card_bus.h"
#include "platform/preloaded_files.h"
#include "platform/work_steps.h"
#include "rig/rig.h"
#include "runtime/key_codes.h"
#include "runtime/main_loop.h"
#include "runtime/show_tables.h"
#include "runtime/startup.h"
#include "setup/setup_data.h"
#include "ui/message_line.h"

namespace {

using namespace runtime::keys;
namespace fs = std::filesystem;

constexpr uint32_t kSettle_ms = 60;
constexpr uint32_t kLoadLimit_ms = 600'000;
constexpr int16_t kMemStored = 120;

// Every open and close of a file or folder below a folder, seen through the
// kernel's notices (whoever opens them: the console's code of any module):
// those that come while the disk's worker makes a call are its own, taken
// as each call returns; what is left came from the console's thread.
class OpensOutsideTheWorker {
public:
    explicit OpensOutsideTheWorker(const fs::path& folder) : notices_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        watch(folder, "");
        for (const auto& entry : fs::recursive_directory_iterator(folder)) {
            if (entry.is_directory() && !entry.is_symlink()) {
                watch(entry.path(), fs::relative(entry.path(), folder).string() + "/");
            }
        }
        take(nullptr);
        platform::set_disk_call_done_watch(&call_done, this);
    }
    ~OpensOutsideTheWorker() {
        stop();
        close(notices_);
    }
    OpensOutsideTheWorker(const OpensOutsideTheWorker&) = delete;
    OpensOutsideTheWorker& operator=(const OpensOutsideTheWorker&) = delete;

    void stop() { platform::set_disk_call_done_watch(nullptr, nullptr); }
    // The opens and closes since the worker's last call ("open data/mem.dat"), the first few.
    std::string outside() {
        std::string seen;
        take(&seen);
        return seen;
    }

private:
    void watch(const fs::path& folder, const std::string& shown) {
        const int w = inotify_add_watch(notices_, folder.c_str(), IN_OPEN | IN_CLOSE);
        ASSERT_GE(w, 0) << folder;
        if (static_cast<size_t>(w) >= folders_.size()) folders_.resize(static_cast<size_t>(w) + 1);
        folders_[static_cast<size_t>(w)] = shown;
    }
    void take(std::string* seen) {
        const std::lock_guard lock(lock_);
        alignas(inotify_event) std::array<char, 8192> buffer{};
        for (;;) {
            const ssize_t got = read(notices_, buffer.data(), buffer.size());
            if (got <= 0) return;
            for (ssize_t at = 0; at < got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer.data() + at);
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
                if (seen == nullptr || seen->size() > 400) continue;
                const std::string name = event->len > 0 ? std::string(event->name) : std::string(".");
                *seen += std::string((event->mask & IN_OPEN) != 0 ? "open " : "close ") +
                         folders_[static_cast<size_t>(event->wd)] + name + "; ";
            }
        }
    }
    static void call_done(void* self) { static_cast<OpensOutsideTheWorker*>(self)->take(nullptr); }

    int notices_;
    std::mutex lock_;
    std::vector<std::string> folders_;
};

void slow_call(void*) { std::this_thread::sleep_for(std::chrono::milliseconds(3)); }

class RestartReadAhead : public programmer_test::DemoRig {
protected:
    void TearDown() override {
        platform::set_disk_call_watch(nullptr, nullptr);
        rig_.stop_show_at_steps();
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
    void type_name(const std::string& name) {
        for (size_t i = 0; i < datafiles::kShowNameChars; ++i) press(KEY_BACK);
        rig_.type(name);
        rig_.run_ms(kSettle_ms);
    }
    std::string message() const { return std::string(ui::current_message()); }

    // The demo show saved as SAVED, then a memory stored that it lacks: a
    // load of SAVED takes the console back to the saved show, and backs the
    // current one (with the memory) up in BACKUP.
    void save_and_change() {
        open_save_or_load(KEY_SAVE);
        type_name("SAVED");
        press(KEY_ENTER);
        ASSERT_EQ(message(), "OPTIMIZE SHOWDATA? (ENTER=Y ESC=N)");
        press(KEY_ESC);
        ASSERT_EQ(runtime::run_flags & runtime::RUN_SHOW_FILE_BUSY, 0u);
        std::vector<uint16_t> values(runtime::kShowRecords + 1, runtime::kValueNotSet);
        values[5] = 99;
        ASSERT_TRUE(memories::pack_memory(kMemStored, values.data(), nullptr, nullptr, nullptr, nullptr));
        rig_.run_ms(500);
    }

    // The LOAD dialog with the name typed, up to its Enter.
    void up_to_load_of(const std::string& name) {
        open_save_or_load(KEY_LOAD);
        type_name(name);
    }

    // Enter, then until the restarted show's main loop runs.
    bool load_and_restart() {
        const uint64_t passes = runtime::main_loop_passes;
        rig_.press(KEY_ENTER);
        return rig_.run_until(
            [passes] { return runtime::restart_requested == 0 && runtime::main_loop_passes > passes + 2; },
            kLoadLimit_ms);
    }

    // What the show that is up holds and sends: its memories as a compaction
    // writes them, its setup, the stage's levels and the message line.
    std::string show_held() const {
        datafiles::FileImage memories_image;
        EXPECT_TRUE(datafiles::memory_file_image(memories_image));
        std::string held(memories_image.bytes.begin(), memories_image.bytes.end());
        held += "|fixtures " + std::to_string(setup::fixture_count) + "|";
        for (int universe = 1; universe <= 2; ++universe) {
            for (int address = 1; address <= 512; ++address) held += static_cast<char>(rig_.dmx(universe, address));
        }
        return held + "|" + message();
    }

    // A restart from the disk, as the first start reads: the main loop ends
    // on a key once a restart is asked, with nothing read ahead.
    void restart_from_the_disk() {
        runtime::restart_requested = 1;
        const uint64_t passes = runtime::main_loop_passes;
        rig_.press(KEY_CLEAR);
        ASSERT_TRUE(rig_.run_until(
            [passes] { return runtime::restart_requested == 0 && runtime::main_loop_passes > passes + 2; },
            kLoadLimit_ms));
        rig_.run_ms(200);
    }
};

// What the console told whoever runs it of its restarts: begun or ended,
// and whether a show was up then.
struct RestartSaid {
    bool begins;
    bool show_up;
    bool operator==(const RestartSaid&) const = default;
};
std::vector<RestartSaid> restarts_said;
void note_restart(void*, bool begins) { restarts_said.push_back({begins, runtime::show_is_up()}); }

// LOAD of a saved show and LOAD BACKUP (the show the first load set aside).
// The host is told of the restart as the old show's records are let go and
// once the new show is up, so that it runs what lies between ahead of
// ordinary work.
TEST_F(RestartReadAhead, ALoadsRestartOpensNoFileOutsideTheDisksCallsAndBuildsTheShowADiskStartBuilds) {
    save_and_change();
    for (const char* name : {"SAVED", "BACKUP"}) {
        SCOPED_TRACE(name);
        up_to_load_of(name);
        size_t frames_reading = 0;
        size_t files_read = 0;
        rig_.run_show_at_steps(
            [&] {
                // Folders are read first: from then on the files are read.
                if (platform::preloaded_folder_count() == 0) return;
                ++frames_reading;
                files_read = std::max(files_read, platform::preloaded_file_count());
            },
            platform::kDmxFramePeriodMs);
        OpensOutsideTheWorker watch(dir_.folder());
        restarts_said.clear();
        rig_.machine().hooks.restart = &note_restart;
        ASSERT_TRUE(load_and_restart());
        rig_.machine().hooks.restart = nullptr;
        EXPECT_EQ(restarts_said, (std::vector<RestartSaid>{{true, true}, {false, true}}));
        const std::string outside = watch.outside();
        watch.stop();
        rig_.stop_show_at_steps();
        EXPECT_EQ(outside, "") << "opened or closed on the console's thread";
        EXPECT_GT(files_read, 30u) << "the start's files read ahead";
        EXPECT_GE(frames_reading, files_read) << "the show's frames ran while they were read";
        EXPECT_EQ(platform::preloaded_file_count(), 0u) << "let go once the show is up";
        const bool stored_memory_listed = memories::memory_items[kMemStored] != nullptr;
        EXPECT_EQ(stored_memory_listed, std::string(name) == "BACKUP") << "the loaded show is up";
        rig_.run_ms(200);
        const std::string read_ahead = show_held();
        restart_from_the_disk();
        EXPECT_TRUE(show_held() == read_ahead) << "the show a start from the disk builds";
    }
}

// On a disk slow at every call the reading lasts: it is said, with the file
// it reads, and the line shows again what it showed once it ends.
TEST_F(RestartReadAhead, AReadAheadThatLastsIsSaid) {
    save_and_change();
    up_to_load_of("SAVED");
    std::vector<std::string> said;
    rig_.run_show_at_steps(
        [&] {
            if (platform::preloaded_folder_count() == 0) return;
            const std::string now = message();
            if (said.empty() || said.back() != now) said.push_back(now);
        },
        platform::kDmxFramePeriodMs);
    platform::set_disk_call_watch(&slow_call, nullptr);
    ASSERT_TRUE(load_and_restart());
    platform::set_disk_call_watch(nullptr, nullptr);
    ASSERT_FALSE(said.empty());
    std::string all;
    for (const std::string& line : said) all += line + "; ";
    // The LOAD's own words, or its wait already said: the LOAD's calls before
    // the reading count toward the wait's second too.
    EXPECT_TRUE(said.front() == "LOADING NEW SHOW..." || said.front().starts_with("WAITING FOR THE DISK")) << all;
    bool named = false;
    for (const std::string& line : said) {
        named = named || (line.starts_with("WAITING FOR THE DISK: ") && line.ends_with(", KEYS WAIT") &&
                          line.size() > std::string("WAITING FOR THE DISK: , KEYS WAIT").size());
    }
    EXPECT_TRUE(named) << all;
    EXPECT_EQ(message().rfind("WAITING FOR THE DISK", 0), std::string::npos);
}

// Ctrl-C while the files are read ahead begins the console's end at once:
// the program ends before the reading is through, the new show on the disk.
TEST_F(RestartReadAhead, AQuitWhileTheFilesAreReadEndsTheProgramAtOnce) {
    save_and_change();
    up_to_load_of("SAVED");
    size_t read_at_quit = 0;
    rig_.run_show_at_steps(
        [&] {
            if (read_at_quit != 0 || platform::preloaded_file_count() < 3) return;
            read_at_quit = platform::preloaded_file_count();
            runtime::quit_console(0);
        },
        platform::kDmxFramePeriodMs);
    platform::set_disk_call_watch(&slow_call, nullptr);
    rig_.press(KEY_ENTER);
    ASSERT_TRUE(rig_.run_until([&] { return rig_.exit_code().has_value(); }, kLoadLimit_ms));
    platform::set_disk_call_watch(nullptr, nullptr);
    EXPECT_EQ(rig_.exit_code(), 1);
    ASSERT_NE(read_at_quit, 0u);
    EXPECT_LE(platform::preloaded_file_count(), read_at_quit + 1) << "the end did not wait for the reading";
    EXPECT_EQ(dir_.read_file("data/mem.dat"), dir_.read_file("data/SAVED/mem.dat")) << "the load's commit stands";
}

}  // namespace
