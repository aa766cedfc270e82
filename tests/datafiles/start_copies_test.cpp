// The copies a start keeps and the folders a load writes into: a kept copy
// takes its name only whole, a start cut short is named by the next one, a
// load writes nothing through a linked backup folder, and what the start
// says fits the message line without losing a report's name.
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "data_dir.h"
#include "datafiles/data_files.h"
#include "datafiles/definition_files.h"
#include "datafiles/file_moves.h"
#include "datafiles/library_files.h"
#include "datafiles/load_report.h"
#include "datafiles/show_files.h"
#include "datafiles/warning_bar.h"
#include "datafiles/whole_files.h"
#include "rig/clean_start.h"
#include "rig/console.h"
#include "rig/program_dir.h"
#include "rig/rig.h"
#include "runtime/startup.h"
#include "setup/setup_data.h"
#include "ui/message_line.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

Bytes text_bytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

std::string upper(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// The message line as a string: a failure prints what an expected text
// holds, not its address.
std::string message_shown() { return std::string(ui::current_message()); }

// The names of a folder, sorted (each entry itself, links not followed).
std::vector<std::string> names_in(const fs::path& folder) {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Every change the kernel sees in one folder while it lives: what was made,
// written, renamed in or out, or removed, by name.
class FolderWatch {
public:
    static constexpr uint32_t kChanges =
        IN_CREATE | IN_MODIFY | IN_CLOSE_WRITE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE | IN_ATTRIB;

    explicit FolderWatch(const fs::path& folder) : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        if (fd_ >= 0) watching_ = inotify_add_watch(fd_, folder.c_str(), kChanges) >= 0;
    }
    ~FolderWatch() {
        if (fd_ >= 0) ::close(fd_);
    }
    FolderWatch(const FolderWatch&) = delete;
    FolderWatch& operator=(const FolderWatch&) = delete;

    bool watching() const { return watching_; }
    // The events so far, each "NAME:KIND"; the watch's own queue drained.
    std::vector<std::string> events() {
        std::vector<std::string> seen;
        alignas(inotify_event) std::array<char, 8192> buffer{};
        for (;;) {
            const ssize_t got = ::read(fd_, buffer.data(), buffer.size());
            if (got <= 0) break;
            for (ssize_t at = 0; at < got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer.data() + at);
                const std::string name = event->len > 0 ? event->name : "";
                seen.push_back(upper(name) + ":" + kind(event->mask));
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
        return seen;
    }

private:
    static std::string kind(uint32_t mask) {
        if ((mask & IN_CREATE) != 0) return "CREATE";
        if ((mask & IN_MODIFY) != 0) return "MODIFY";
        if ((mask & IN_CLOSE_WRITE) != 0) return "CLOSE_WRITE";
        if ((mask & IN_MOVED_FROM) != 0) return "MOVED_FROM";
        if ((mask & IN_MOVED_TO) != 0) return "MOVED_TO";
        if ((mask & IN_DELETE) != 0) return "DELETE";
        return "ATTRIB";
    }
    int fd_ = -1;
    bool watching_ = false;
};

// ------------------------------------------------------------------ a load through a linked backup folder

class LinkedBackup : public datafiles_test::DataDir {
protected:
    void SetUp() override {
        DataDir::SetUp();
        runtime::restart_requested = 0;
        setup::fixture_count = 3;  // a rig: the load backs the current show up first
    }
    static void load(const std::string& show, std::initializer_list<int> items) {
        datafiles::data_item_selected = {};
        for (const int item : items) datafiles::data_item_selected[static_cast<size_t>(item)] = 1;
        datafiles::build_data_item_patterns();
        datafiles::show_file_medium = datafiles::kMediumInternal;
        datafiles::selected_file_names[1] = {};
        std::copy(show.begin(), show.end(), datafiles::selected_file_names[1].begin());
        datafiles::load_show_internal();
    }
};

// data\backup a link to a folder outside the program directory: the load is
// refused before anything is written, and the outside folder sees no file
// made, written, renamed or removed.
TEST_F(LinkedBackup, ALoadWritesNothingIntoTheFolderTheLinkLeadsTo) {
    rig::TempDir outside;
    const fs::path elsewhere = outside.path() / "elsewhere";
    fs::create_directories(elsewhere);
    {
        std::ofstream kept(elsewhere / "notes.txt", std::ios::binary);
        kept << "the operator's own file";
    }
    const auto listed_before = names_in(elsewhere);
    const auto changed_before = fs::last_write_time(elsewhere);
    fs::create_directory_symlink(elsewhere, dir_.folder() / "data" / "backup");
    write("data/mem.dat", text_bytes("current memories"));
    write("data/memthrsh.dat", text_bytes("current thresholds"));
    write("data/SHOW1/MEM.DAT", text_bytes("show one"));
    write("data/SHOW1/MEMTHRSH.DAT", text_bytes("show one thresholds"));
    FolderWatch watch(elsewhere);
    ASSERT_TRUE(watch.watching());

    load("SHOW1", {3, 4});

    EXPECT_EQ(watch.events(), std::vector<std::string>{}) << "nothing written outside";
    EXPECT_EQ(names_in(elsewhere), listed_before);
    EXPECT_EQ(fs::last_write_time(elsewhere), changed_before);
    EXPECT_EQ(runtime::restart_requested, 0);
    EXPECT_EQ(message_shown(), "ERROR OCCURED DURING LOADING... (BACKUP IS A LINK)");
    EXPECT_EQ(read("data/mem.dat"), text_bytes("current memories"));
    EXPECT_EQ(read("data/memthrsh.dat"), text_bytes("current thresholds"));
    for (const std::string& name : names_in(dir_.folder() / "data")) {
        EXPECT_FALSE(upper(name).ends_with(".DA") || upper(name).ends_with(".$$C")) << name;
    }
}

// A show name held by a link, to a folder outside the program directory
// (holding a show of its own), leading nowhere, or at the backup's name
// (LOAD BACKUP): the load is refused and says so before anything is read
// through it or written; the running show stays and no backup is made.
TEST_F(LinkedBackup, ALoadOfAShowFolderThatIsALinkIsRefused) {
    const struct {
        const char* label;
        const char* show;
        bool leads_somewhere;
    } cases[] = {
        {"a folder outside", "SHOW1", true},
        {"nowhere", "SHOW1", false},
        {"the backup's name", "BACKUP", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        fs::remove_all(dir_.folder() / "data");
        rig::TempDir outside;
        const fs::path elsewhere = outside.path() / "elsewhere";
        fs::create_directories(elsewhere);
        {
            std::ofstream shown(elsewhere / "mem.dat", std::ios::binary);
            shown << "23 bytes from outside.";
        }
        write("data/mem.dat", text_bytes("current memories"));
        write("data/memthrsh.dat", text_bytes("current thresholds"));
        fs::create_directory_symlink(c.leads_somewhere ? elsewhere : outside.path() / "gone",
                                     dir_.folder() / "data" / c.show);
        FolderWatch watch(elsewhere);
        ASSERT_TRUE(watch.watching());

        load(c.show, {3, 4});

        EXPECT_EQ(runtime::restart_requested, 0);
        EXPECT_EQ(message_shown(), "ERROR OCCURED DURING LOADING... (" + std::string(c.show) + " IS A LINK)");
        EXPECT_EQ(read("data/mem.dat"), text_bytes("current memories"));
        EXPECT_EQ(read("data/memthrsh.dat"), text_bytes("current thresholds"));
        EXPECT_EQ(names_in(dir_.folder() / "data"), (std::vector<std::string>{c.show, "mem.dat", "memthrsh.dat"}))
            << "no staged copy, no backup";
        EXPECT_EQ(watch.events(), std::vector<std::string>{}) << "nothing written outside";
    }
}

// A load on a full disk says which copy failed: the backup's, or with no
// backup to make (no rig), the staged copy of the show's file; the current
// show stays and nothing restarts.
TEST_F(LinkedBackup, ALoadOnAFullDiskNamesTheFileItCouldNotCopy) {
    const struct {
        const char* label;
        int16_t fixtures;
        const char* said;
    } cases[] = {
        {"the backup", 3, "ERROR OCCURED DURING LOADING... (MEM.DAT NOT COPIED TO BACKUP)"},
        {"the show's file", 0, "ERROR OCCURED DURING LOADING... (MEM.DAT NOT COPIED FROM SHOW1)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        fs::remove_all(dir_.folder() / "data");
        write("data/mem.dat", text_bytes("current memories"));
        write("data/SHOW1/MEM.DAT", text_bytes("show one"));
        setup::fixture_count = c.fixtures;
        machine_->dos.drive_c_room_bytes = 0;
        load("SHOW1", {3});
        machine_->dos.drive_c_room_bytes = -1;
        EXPECT_EQ(message_shown(), c.said);
        EXPECT_EQ(runtime::restart_requested, 0);
        EXPECT_EQ(read("data/mem.dat"), text_bytes("current memories"));
    }
}

// A file of the show held by what is no file is passed over by a directory
// search: the load is refused and says what holds the name, before anything
// is written (no backup made).
TEST_F(LinkedBackup, AShowFileThatIsNoFileRefusesTheLoadAndSaysWhatItIs) {
    const struct {
        const char* label;
        std::function<bool(const fs::path&)> make;
        const char* message;
    } cases[] = {
        {"fifo", [](const fs::path& p) { return ::mkfifo(p.c_str(), 0666) == 0; },
         "ERROR : SHOW 'SHOW1': MEM.DAT IS A FIFO, NOT A FILE"},
        {"folder", [](const fs::path& p) { return fs::create_directory(p); },
         "ERROR : SHOW 'SHOW1': MEM.DAT IS A FOLDER, NOT A FILE"},
        {"device link",
         [](const fs::path& p) {
             std::error_code error;
             fs::create_symlink("/dev/zero", p, error);
             return !error;
         },
         "ERROR : SHOW 'SHOW1': MEM.DAT IS A LINK TO A DEVICE, NOT A FILE"},
        {"dangling link",
         [](const fs::path& p) {
             std::error_code error;
             fs::create_symlink(p.parent_path() / "made", p, error);
             return !error;
         },
         "ERROR : SHOW 'SHOW1': MEM.DAT IS A LINK THAT LEADS NOWHERE, NOT A FILE"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        fs::remove_all(dir_.folder() / "data");
        write("data/mem.dat", text_bytes("current memories"));
        write("data/memthrsh.dat", text_bytes("current thresholds"));
        write("data/SHOW1/MEMTHRSH.DAT", text_bytes("show one thresholds"));
        if (!c.make(dir_.folder() / "data" / "SHOW1" / "MEM.DAT")) GTEST_SKIP() << "the host refused " << c.label;
        load("SHOW1", {3, 4});
        EXPECT_EQ(runtime::restart_requested, 0);
        EXPECT_EQ(message_shown(), c.message);
        EXPECT_EQ(read("data/mem.dat"), text_bytes("current memories"));
        EXPECT_EQ(read("data/memthrsh.dat"), text_bytes("current thresholds"));
        EXPECT_FALSE(fs::exists(dir_.folder() / "data" / "backup"));
    }
}

// Files of one name in other letter case in the folders a load moves files
// between: one beside the show's mem.dat in data\ (made while the show
// ran), one in the show's folder, one in the backup. The load leaves one
// mem.dat in each: data\ holds the show's, the backup the memories in use;
// every other is set aside under a name spelled as its report names it,
// and named by the start the load restarts.
class CaseTwinsAtALoad : public LinkedBackup {};

TEST_F(CaseTwinsAtALoad, EachFolderKeepsOneFileOfTheNameAndEveryTwinIsNamed) {
    write("data/mem.dat", text_bytes("memories in use"));
    write("data/MEM.DAT", text_bytes("made beside them while the show ran"));
    write("data/SHOW1/mem.dat", text_bytes("show one"));
    write("data/SHOW1/Mem.Dat", text_bytes("show one's twin"));
    write("data/backup/mem.dat", text_bytes("older backup"));
    write("data/backup/MEM.DAT", text_bytes("older backup's twin"));
    load("SHOW1", {3});
    ASSERT_EQ(runtime::restart_requested, 1) << message_shown();
    const auto spellings = [&](const std::string& folder) {
        std::vector<std::string> found;
        for (const std::string& name : names_in(dir_.folder() / folder)) {
            if (upper(name) == "MEM.DAT") found.push_back(name);
        }
        return found;
    };
    EXPECT_EQ(spellings("data"), std::vector<std::string>{"mem.dat"});
    EXPECT_EQ(read("data/mem.dat"), text_bytes("show one"));
    EXPECT_EQ(spellings("data/backup"), std::vector<std::string>{"mem.dat"});
    EXPECT_EQ(read("data/backup/mem.dat"), text_bytes("memories in use"));
    EXPECT_EQ(read("data/MEM.K01"), text_bytes("made beside them while the show ran"));
    EXPECT_EQ(read("data/SHOW1/MEM.K01"), text_bytes("show one's twin"));
    EXPECT_EQ(read("data/SHOW1/mem.dat"), text_bytes("show one"));
    EXPECT_EQ(read("data/backup/MEM.K01"), text_bytes("older backup's twin"));
    datafiles::clear_load_reports();  // the start the load restarts
    const std::vector<std::string> expected = {
        "MEM.DAT: A SECOND FILE IN OTHER LETTER CASE, SET ASIDE AS MEM.K01",
        "SHOW1\\MEM.DAT: A SECOND FILE IN OTHER LETTER CASE, SET ASIDE AS MEM.K01",
        "BACKUP\\MEM.DAT: A SECOND FILE IN OTHER LETTER CASE, SET ASIDE AS MEM.K01",
    };
    EXPECT_EQ(datafiles::load_reports(), expected);
}

// A twin that can't be set aside (every kept name taken) refuses the load
// before anything is written, and is named.
TEST_F(CaseTwinsAtALoad, ATwinWithNoFreeKeptNameRefusesTheLoad) {
    write("data/mem.dat", text_bytes("memories in use"));
    write("data/SHOW1/mem.dat", text_bytes("show one"));
    write("data/SHOW1/MEM.DAT", text_bytes("show one's twin"));
    for (int k = 1; k <= 99; ++k) {
        char name[32];
        std::snprintf(name, sizeof name, "data/SHOW1/mem.k%02d", k);
        write(name, text_bytes("kept"));
    }
    load("SHOW1", {3});
    EXPECT_EQ(runtime::restart_requested, 0);
    EXPECT_EQ(message_shown(), "ERROR OCCURED DURING LOADING... (SHOW1\\MEM.DAT IN TWO LETTER CASES)");
    EXPECT_EQ(read("data/mem.dat"), text_bytes("memories in use"));
    EXPECT_EQ(read("data/SHOW1/MEM.DAT"), text_bytes("show one's twin"));
    EXPECT_FALSE(fs::exists(dir_.folder() / "data" / "backup" / "mem.dat")) << "no backup made";
}

// The data folder's mem.dat or setup.dat a link: the load is refused, and
// says which file and why.
TEST_F(LinkedBackup, ALoadOverALinkedFileNamesIt) {
    for (const char* name : {"mem.dat", "setup.dat"}) {
        SCOPED_TRACE(name);
        fs::remove_all(dir_.folder() / "data");
        rig::TempDir outside;
        write("data/SHOW1/mem.dat", text_bytes("show one"));
        write("data/SHOW1/setup.dat", text_bytes("show one's setup"));
        write("data/mem.dat", text_bytes("memories in use"));
        write("data/setup.dat", text_bytes("setup in use"));
        const fs::path linked = dir_.folder() / "data" / name;
        {
            std::ofstream target(outside.path() / "v", std::ios::binary);
            target << "outside";
        }
        fs::remove(linked);
        fs::create_symlink(outside.path() / "v", linked);
        load("SHOW1", {1, 3});
        EXPECT_EQ(runtime::restart_requested, 0);
        EXPECT_EQ(message_shown(), "ERROR OCCURED DURING LOADING... (" + upper(name) + " IS A LINK)");
        EXPECT_TRUE(fs::is_symlink(linked));
        EXPECT_EQ(rig::read_host_file(outside.path() / "v"), text_bytes("outside"));
    }
}

// ------------------------------------------------------------------ kept copies written whole

using KeptCopies = datafiles_test::DataDir;

// The copy is written under a work name and takes its own name by a rename
// once whole: NAME.K01 is never made, written or left partial under its name.
TEST_F(KeptCopies, ACopyTakesItsNameOnlyWhole) {
    Bytes damaged(300000, 0);
    for (size_t i = 0; i < damaged.size(); ++i) damaged[i] = static_cast<uint8_t>(i * 7 + 1);
    write("data/values.def", damaged);
    FolderWatch watch(dir_.folder() / "data");
    ASSERT_TRUE(watch.watching());

    const std::string kept = datafiles::keep_copy(datafiles::data_path("values.def"));

    ASSERT_EQ(datafiles::shown_file_name(kept), "VALUES.K01");
    EXPECT_EQ(read("data/values.k01"), damaged);
    std::vector<std::string> on_the_copy;
    for (const std::string& event : watch.events()) {
        if (event.starts_with("VALUES.K01:")) on_the_copy.push_back(event);
    }
    EXPECT_EQ(on_the_copy, std::vector<std::string>{"VALUES.K01:MOVED_TO"});
    EXPECT_EQ(names_in(dir_.folder() / "data"), (std::vector<std::string>{"values.def", "values.k01"}));
}

// A copy the disk cut short leaves neither its name nor its work file; a
// kill between any two of its writes (nothing cleaned up after it) leaves
// no copy under its name, only the work file (NAME.$$K), which the next
// start's clean-up removes, also while a commit waits, and never a kept
// copy or a file of the show.
TEST_F(KeptCopies, ACopyCutShortLeavesNothingAndTheNextStartRemovesItsWorkFile) {
    {
        // Four blocks: the copy takes four writes.
        Bytes long_damaged(200000, 0);
        for (size_t i = 0; i < long_damaged.size(); ++i) long_damaged[i] = static_cast<uint8_t>(i * 7 + 1);
        write("data/mem.dat", long_damaged);
        machine_->dos.drive_c_room_bytes = int64_t{1} << 30;  // every write seen
        int writes = 0;
        machine_->dos.before_write = [&] {
            ++writes;
            const auto names = names_in(dir_.folder() / "data");
            for (const std::string& name : names) {
                if (upper(name) == "MEM.K01") ADD_FAILURE() << "a kill before write " << writes << " leaves a partial MEM.K01";
            }
        };
        EXPECT_EQ(datafiles::keep_copy(datafiles::data_path("mem.dat")), datafiles::data_path("mem.k01"));
        machine_->dos.before_write = nullptr;
        machine_->dos.drive_c_room_bytes = -1;
        EXPECT_GE(writes, 4);
        EXPECT_EQ(read("data/mem.k01"), long_damaged);
        remove("data/mem.k01");
    }
    const Bytes damaged(1500, 9);
    write("data/mem.dat", damaged);
    cut_after_every_byte([this] { remove("data/mem.k01"); },
                         [] { return !datafiles::keep_copy(datafiles::data_path("mem.dat")).empty(); },
                         [&](int64_t k, bool kept) {
                             const auto names = names_in(dir_.folder() / "data");
                             if (kept) {
                                 EXPECT_EQ(read("data/mem.k01"), damaged) << k;
                             } else {
                                 EXPECT_EQ(names, std::vector<std::string>{"mem.dat"}) << k;
                             }
                         },
                         20000);
    write("data/mem.$$k", Bytes(1000, 9));  // a copy killed while it was written
    write("data/values.$$K", Bytes(10, 9));
    write("data/commit.rec", text_bytes("a record that waits"));  // the rest of the clean-up waits for it
    datafiles::remove_left_over_work_files();
    EXPECT_EQ(names_in(dir_.folder() / "data"), (std::vector<std::string>{"commit.rec", "mem.dat", "mem.k01"}));
}

// A first build of the library index cut short leaves its new copy and no
// index: the next build takes the library again and keeps no copy of it
// that nothing names.
TEST_F(KeptCopies, ALibraryIndexCutShortLeavesNoCopyThatNothingNames) {
    write("lib/fulllib.$$$", Bytes(37, 0x55));
    datafiles::build_library_index();
    EXPECT_EQ(read("lib/fulllib.dat"), (Bytes{0, 0}));
    EXPECT_EQ(names_in(dir_.folder() / "lib"), std::vector<std::string>{"fulllib.dat"});
}

// ------------------------------------------------------------------ a start cut short, and the start after it

// A start cut short at each replacement it makes (the program ends there,
// as a kill would end it), on a show with a record the start refuses and a
// defaults file of the wrong size: whatever the cut left kept, the next
// start names; a copy under its name always holds what was kept.
TEST(CutStart, TheNextStartNamesEveryCopyTheCutStartKept) {
    const Bytes wrong_size(4095, 77);
    const Bytes record = text_bytes("no record of the console");
    bool went_through = false;
    int cuts = 0;
    for (uint32_t replaces = 0; !went_through; ++replaces) {
        ASSERT_LT(replaces, 60u) << "the start never went through";
        SCOPED_TRACE("cut before replacement " + std::to_string(replaces + 1));
        rig::ProgramDir dir = rig::ProgramDir::demo();
        dir.write_file("data/values.def", wrong_size);
        dir.write_file("data/commit.rec", record);
        {
            rig::reset_global_state();
            rig::Rig first;
            first.machine().dos.replace_fault = platform::DosReplaceFault::stop;
            first.machine().dos.replaces_before_fault = replaces;
            rig::start_console(first, dir);
            went_through = !first.finished();
        }
        if (went_through) break;
        ++cuts;
        rig::reset_global_state();
        rig::Rig next;
        rig::start_console(next, dir);
        ASSERT_FALSE(next.finished());
        std::string all;
        for (const std::string& report : datafiles::load_reports()) all += report + "\n";
        for (const char* copy : {"commit.k01", "values.k01"}) {
            if (!dir.has_file(std::string("data/") + copy)) continue;
            const std::string shown = upper(copy);
            EXPECT_NE(all.find(shown), std::string::npos) << shown << " unnamed; said:\n" << all;
        }
        if (dir.has_file("data/values.k01")) {
            EXPECT_EQ(dir.read_file("data/values.k01"), wrong_size);
        }
        if (dir.has_file("data/commit.k01")) {
            EXPECT_EQ(dir.read_file("data/commit.k01"), record);
        }
        EXPECT_FALSE(dir.has_file("data/values.k02")) << "kept once";
        EXPECT_FALSE(dir.has_file("data/start.rep")) << "the journal goes once the start has said it all";
    }
    EXPECT_GT(cuts, 2) << "the start makes replacements of its own";
}

// ------------------------------------------------------------------ a journal a cut start left, as input

// data\start.rep as a cut start might have left it, or as anyone may write
// it: the reports the next start brings back from it.
class CutStartJournal : public datafiles_test::DataDir {
protected:
    std::vector<std::string> brought_back(const std::string& journal) {
        write("data/start.rep", text_bytes(journal));
        datafiles::open_start_journal();
        datafiles::clear_load_reports();
        datafiles::show_load_reports();
        return datafiles::load_reports();
    }
};

// Only what a start writes comes back: a copy under a kept copy's name
// (NAME.K01 to NAME.K99) that is there, and no more reports than a start writes.
TEST_F(CutStartJournal, OnlyWhatAStartWritesComesBack) {
    for (const char* name : {"mem.dat", "mem.k01", "mem.k00", "mem.k1", "longname9.k01", "setup.dat"}) {
        write(std::string("data/") + name, text_bytes("x"));
    }
    const struct {
        const char* journal;
        std::vector<std::string> reports;
    } cases[] = {
        {"K DATA\\MEM.K01\r\n", {"DATA\\MEM.K01: KEPT BY A START CUT SHORT"}},
        {"K DATA\\MEM.DAT\r\nK DATA\\SETUP.DAT\r\n", {}},
        {"K DATA\\MEM.K00\r\nK DATA\\MEM.K1\r\nK DATA\\LONGNAME9.K01\r\nK DATA\\..\\DATA\\MEM.K01\r\n", {}},
        {"K DATA\\MEM.K02\r\n", {}},  // not there
    };
    for (const auto& c : cases) {
        datafiles::reset_load_report_globals();
        EXPECT_EQ(brought_back(c.journal), c.reports) << c.journal;
    }
    std::string forged;
    for (int i = 1; i <= 256; ++i) forged += "R FORGED REPORT " + std::to_string(i) + "\r\n";
    datafiles::reset_load_report_globals();
    EXPECT_EQ(brought_back(forged).size(), datafiles::kJournalMostReports);
    forged.clear();
    for (int i = 1; i <= 99; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "F%03d.K01", i);
        write(std::string("data/") + name, text_bytes("x"));
        forged += std::string("K DATA\\") + name + "\r\n";
    }
    datafiles::reset_load_report_globals();
    EXPECT_EQ(brought_back(forged).size(), datafiles::kJournalMostCopies);
}

// A cut start's report said again with its mark keeps its file's name and
// every number: one too long for the line with the mark is said as the
// start said a long one, what was found and then what was done.
TEST_F(CutStartJournal, AReportSaidAgainKeepsItsNameAndItsNumbers) {
    EXPECT_EQ(brought_back("R CURVE.DAT: WRONG SIZE (4097 BYTES), LINEAR CURVES USED, COPY IN CURVE.K01\r\n"),
              (std::vector<std::string>{"CURVE.DAT: WRONG SIZE (4097 BYTES) (START CUT SHORT)",
                                        "CURVE.DAT: LINEAR CURVES USED, COPY IN CURVE.K01 (START CUT SHORT)"}));
    // One clause too long for the line: cut after a whole word, the name and the mark kept.
    datafiles::reset_load_report_globals();
    const std::string clause = "MEMTHRSH.DAT: THE NAMES OF ITS THRESHOLDS WERE WRITTEN BY A PROGRAM OF ANOTHER VERSION";
    ASSERT_EQ(brought_back("R " + clause + "\r\n").size(), 1u);
    const std::string said(ui::current_message());
    EXPECT_LT(said.size(), static_cast<size_t>(ui::kMessageTextBytes)) << said;
    EXPECT_TRUE(said.starts_with("MEMTHRSH.DAT: THE NAMES")) << said;
    EXPECT_TRUE(said.ends_with("... (START CUT SHORT)")) << said;
}

// What holds the journal's names and is no file would turn the journal off at
// every start: it is set aside and named, and the journal is written again.
TEST_F(CutStartJournal, AFifoAtTheJournalsNewCopyIsSetAsideAndNamed) {
    ASSERT_EQ(::mkfifo((dir_.folder() / "data" / "start.$$$").c_str(), 0666), 0);
    datafiles::open_start_journal();
    datafiles::note_copy_to_keep(datafiles::data_path("values.k01"));
    const Bytes journal = read("data/start.rep");
    EXPECT_NE(std::string(journal.begin(), journal.end()).find("K DATA\\VALUES.K01\r\n"), std::string::npos)
        << "the journal is written";
    datafiles::clear_load_reports();
    const std::vector<std::string> reports = datafiles::load_reports();
    EXPECT_NE(std::find(reports.begin(), reports.end(), "START.$$$: A FIFO, NOT A FILE, SET ASIDE AS START.K01"),
              reports.end())
        << ::testing::PrintToString(reports);
    EXPECT_EQ(fs::symlink_status(dir_.folder() / "data" / "start.k01").type(), fs::file_type::fifo);
}

// ------------------------------------------------------------------ what the start says

using StartWords = datafiles_test::DataDir;

// The reports joined on the message line at the start's end: whole reports
// only, as many as fit, and how many more there were.
TEST_F(StartWords, TheJoinedLineHoldsWholeReportsAndSaysHowManyMore) {
    const struct {
        std::vector<std::string> reports;
        std::string joined;
    } cases[] = {
        {{"SETUP.DAT: UNKNOWN FORMAT, EMPTY RIG USED, COPY IN SETUP.K01", "GROUPA.DAT: NOT VOUCHED FOR BY SETUP.DAT",
          "GROUPA.DAT: EMPTY GROUPINGS USED, FILE LEFT AS IT WAS"},
         "SETUP.DAT: UNKNOWN FORMAT, EMPTY RIG USED, COPY IN SETUP.K01; 2 MORE REPORTS"},
        {{"CURVE.DAT: 1 RECORD REFUSED", "SOFT.DAT: 2 RECORDS REFUSED", "MEM.DAT: CUT SHORT"},
         "CURVE.DAT: 1 RECORD REFUSED; SOFT.DAT: 2 RECORDS REFUSED; MEM.DAT: CUT SHORT"},
        {{"CURVE.DAT: 1 RECORD REFUSED", "SOFT.DAT: 2 RECORDS REFUSED", "MEM.DAT: 3 RECORDS REFUSED"},
         "CURVE.DAT: 1 RECORD REFUSED; SOFT.DAT: 2 RECORDS REFUSED; 1 MORE REPORT"},
        {{"CURVE.DAT: 1 RECORD REFUSED", "SOFT.DAT: 2 RECORDS REFUSED", "MEM.DAT: 3 RECORDS REFUSED",
          "MEMTHRSH.DAT: 4 RECORDS REFUSED"},
         "CURVE.DAT: 1 RECORD REFUSED; SOFT.DAT: 2 RECORDS REFUSED; 2 MORE REPORTS"},
    };
    for (const auto& c : cases) {
        datafiles::clear_load_reports();
        for (const std::string& report : c.reports) datafiles::report_file({}, report, {});
        datafiles::show_load_reports();
        EXPECT_EQ(message_shown(), c.joined);
        EXPECT_LT(c.joined.size(), static_cast<size_t>(ui::kMessageTextBytes));
    }
}

// A refusal too long for the line keeps the record's name with its folder
// (which of lib\rgb or data it lies in), and cuts what was found instead.
TEST_F(StartWords, ALongRefusalKeepsTheRecordsFolder) {
    datafiles::show_load_reports();  // the show runs: a report goes to the message line
    const struct {
        const char* text;
        const char* kept;
        const char* shown;
    } cases[] = {
        {"DATA\\COMMIT.REC: A STEP ITS OPERATION NEVER MAKES (CUEPLAYB.DAT), REFUSED", "commit.k01",
         "DATA\\COMMIT.REC: A STEP ITS OPERATION NEVER..., REFUSED, COPY IN COMMIT.K01"},
        {"LIB\\RGB\\ENTRY.REC: A SECOND RECORD IN OTHER LETTER CASE, REFUSED", "entry.k01",
         "LIB\\RGB\\ENTRY.REC: A SECOND RECORD IN OTHER..., REFUSED, COPY IN ENTRY.K01"},
    };
    for (const auto& c : cases) {
        datafiles::report_file_or_say({}, c.text, datafiles::data_path(c.kept));
        EXPECT_EQ(message_shown(), c.shown);
    }
}

// CRC-32 of the bytes, from the standard polynomial, bit by bit.
uint32_t crc32(const Bytes& bytes) {
    uint32_t crc = 0xFFFFFFFFu;
    for (uint8_t b : bytes) {
        crc ^= b;
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

void put32(Bytes& out, uint32_t v) {
    for (int s = 0; s < 32; s += 8) out.push_back(static_cast<uint8_t>(v >> s));
}

// A show load's record of one rename, "mem.da" over "mem.dat", of these bytes.
Bytes load_record_of(const Bytes& copy) {
    Bytes record = text_bytes("COMMIT 3");
    record.insert(record.end(), {1, 0, static_cast<uint8_t>(datafiles::CommitOperation::show_load), 1});
    for (const char* path : {"mem.da", "mem.dat"}) {
        Bytes field(datafiles::kCommitPathBytes, 0);
        std::copy_n(path, std::strlen(path), field.begin());
        record.insert(record.end(), field.begin(), field.end());
    }
    put32(record, static_cast<uint32_t>(copy.size()));
    put32(record, crc32(copy));
    put32(record, crc32(record));
    return record;
}

// What a start says of a commit it closes is what happened: finished now,
// found finished, or a new copy there that is not the recorded one, not used.
TEST_F(StartWords, ARecordClosedSaysWhatBecameOfItsCopies) {
    const Bytes recorded = text_bytes("the loaded memories");
    const struct {
        const char* label;
        std::optional<Bytes> copy;
        const char* note;
        Bytes mem_after;
    } cases[] = {
        {"the recorded copy", recorded, "THE LAST SHOW LOAD WAS FINISHED AT THIS START", recorded},
        {"no copy", std::nullopt, "THE LAST SHOW LOAD WAS FOUND FINISHED, ITS RECORD REMOVED", text_bytes("current")},
        {"another copy", text_bytes("the loaded memoriez"),
         "THE LAST SHOW LOAD: NEW COPY MEM.DA NOT AS RECORDED, NOT USED, RECORD REMOVED", text_bytes("current")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        write("data/mem.dat", text_bytes("current"));
        write("data/commit.rec", load_record_of(recorded));
        remove("data/mem.da");
        if (c.copy) write("data/mem.da", *c.copy);
        const datafiles::StartRecords records = datafiles::finish_work_records(datafiles::program_path("data"));
        EXPECT_TRUE(records.waiting.empty());
        ASSERT_EQ(records.notes.size(), 1u);
        EXPECT_EQ(records.notes[0].text, c.note);
        EXPECT_EQ(read("data/mem.dat"), c.mem_after);
        EXPECT_FALSE(has("data/commit.rec"));
    }
}

// A cue file of another version that can't be kept (every name K01-K99
// taken) is not rewritten, and no store writes into it: the start says so.
TEST(CueFileNotKept, IsSaidToBeLeftAsItWas) {
    rig::Rig rig;
    rig::ProgramDir dir = rig::ProgramDir::demo();
    const Bytes other_version(224012, 0xFF);
    dir.write_file("data/cueseq.dat", other_version);
    for (int k = 1; k <= 99; ++k) {
        char name[32];
        std::snprintf(name, sizeof name, "data/cueseq.k%02d", k);
        dir.write_file(name, text_bytes("an older copy"));
    }
    rig::start_console(rig, dir);
    ASSERT_FALSE(rig.finished());
    const std::vector<std::string>& reports = datafiles::load_reports();
    EXPECT_NE(std::find(reports.begin(), reports.end(), "CUESEQ.DAT: UNKNOWN VERSION, FILE LEFT AS IT WAS"), reports.end());
    EXPECT_EQ(dir.read_file("data/cueseq.dat"), other_version);
}

// A definition file of the program directory held by what is no file is
// named as what it is, as the data files are, not as missing.
TEST_F(StartWords, ADefinitionFileThatIsNoFileIsNamedAsWhatItIs) {
    const struct {
        const char* name;
        const char* what;
        void (*load)();
    } files[] = {
        {"macro.def", "EFFECT-MACRO FILE 'MACRO.DEF'", &datafiles::load_macro_file},
        {"midispec.cfg", "MIDI-CONFIGURATION FILE 'MIDISPEC.CFG'", &datafiles::load_midi_spec_file},
        {"soundin.cfg", "SOUNDIN-CONFIGURATION FILE 'SOUNDIN.CFG'", &datafiles::load_soundin_config},
    };
    for (const auto& file : files) {
        const fs::path path = dir_.folder() / file.name;
        const struct {
            const char* label;
            std::function<bool()> make;
            const char* said;
        } cases[] = {
            {"missing", [] { return true; }, " NOT FOUND !"},
            {"fifo", [&] { return ::mkfifo(path.c_str(), 0666) == 0; }, " IS A FIFO, NOT A FILE !"},
            {"folder", [&] { return fs::create_directory(path); }, " IS A FOLDER, NOT A FILE !"},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(file.name) + ", " + c.label);
            fs::remove_all(path);
            if (!c.make()) GTEST_SKIP() << "the host refused " << c.label;
            datafiles::reset_definition_files_globals();
            datafiles::reset_warning_bar_globals();
            file.load();
            EXPECT_EQ(datafiles::warning_bar_texts, std::vector<std::string>{std::string("WARNING : ") + file.what + c.said});
        }
    }
}

}  // namespace
