// A data file the show start can't take as it is, on the demo show: the start
// keeps it as NAME.K01 before defaults or a mend replace it (or the show runs
// without it), and the message line names what was found and the copy.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "../setup/demo_rig_files.h"
#include "archive_bytes.h"
#include "datafiles/case_twins.h"
#include "datafiles/group_files.h"
#include "datafiles/load_report.h"
#include "programmer/fixture_groups.h"
#include "runtime/config_records.h"
#include "runtime/console_flags.h"
#include "runtime/console_state.h"
#include "runtime/key_codes.h"
#include "runtime/main_loop.h"
#include "runtime/startup.h"
#include "rig/console.h"
#include "rig/program_dir.h"
#include "rig/rig.h"
#include "rig/unix_socket.h"
#include "setup/setup_data.h"
#include "sync/timecode_lists.h"
#include "ui/message_line.h"

namespace {

struct DamagedFile {
    const char* name;  // in data\, as written
    std::function<std::vector<uint8_t>(const rig::ProgramDir&)> bytes;
    const char* copy;  // the copy kept, in data\ (the file's name as the console writes it, .k01)
    const char* message;
    bool vouch_for_groupings = false;  // the demo rig, its setup.dat saying groupa.dat was saved
    const char* label = nullptr;       // the test's name where one file has two cases
};

void PrintTo(const DamagedFile& c, std::ostream* os) { *os << c.name; }

std::vector<uint8_t> filled(size_t size, uint8_t byte) { return std::vector<uint8_t>(size, byte); }

std::vector<uint8_t> flipped_group_file(const rig::ProgramDir&) {
    std::vector<uint8_t> bytes(22764, 0);
    std::memcpy(bytes.data(), "WERSION 6.30", 12);  // one bit of "VERSION 6.30" flipped
    bytes[12 + 4] = 1;                               // group 1, fixture 5
    return bytes;
}

std::vector<uint8_t> setup_one_byte_short(const rig::ProgramDir&) {
    std::vector<uint8_t> bytes = setup_test::demo_rig_file("data/setup.dat");
    if (!bytes.empty()) bytes.pop_back();
    return bytes;
}

// The demo's list with lines after its END that no list is written with: one
// that is no "T" line, and a "T" line whose time and event can't be read.
std::vector<uint8_t> list_with_a_damaged_tail(const rig::ProgramDir& dir) {
    std::vector<uint8_t> bytes = dir.read_file("data/load.lst");
    const std::string tail = "\xC7\x05\x9A\x3E\r\nT \xFF\x13\n\x80\x81\n";
    bytes.insert(bytes.end(), tail.begin(), tail.end());
    return bytes;
}

const DamagedFile kCases[] = {
    {"values.def", [](const rig::ProgramDir&) { return filled(4095, 77); }, "values.k01",
     "VALUES.DEF: WRONG SIZE (4095 BYTES), DEFAULTS REBUILT, COPY IN VALUES.K01"},
    {"curve.dat", [](const rig::ProgramDir&) { return filled(4097, 255); }, "curve.k01",
     "CURVE.DAT: WRONG SIZE (4097 BYTES), LINEAR CURVES USED, COPY IN CURVE.K01"},
    {"ch-patch.dat", [](const rig::ProgramDir&) { return filled(36863, 3); }, "ch-patch.k01",
     "CH-PATCH.DAT: WRONG SIZE (36863 BYTES), PATCH 1:1 USED, COPY IN CH-PATCH.K01"},
    {"dimpatch.dat", [](const rig::ProgramDir&) { return filled(2047, 1); }, "dimpatch.k01",
     "DIMPATCH.DAT: WRONG SIZE (2047 BYTES), 2047 ENTRIES READ, COPY IN DIMPATCH.K01"},
    {"groups.dat", flipped_group_file, "groups.k01",
     "GROUPS.DAT: UNKNOWN VERSION, READ BY ITS SIZE, COPY IN GROUPS.K01"},
    {"groups.dat", [](const rig::ProgramDir&) { return filled(22000, 1); }, "groups.k01",
     "GROUPS.DAT: WRONG SIZE (22000 BYTES), NO GROUPS LOADED, COPY IN GROUPS.K01", false, "groupsdatWrongSize"},
    {"DEF-COL.dat", [](const rig::ProgramDir&) { return filled(279, 7); }, "DEF-COL.k01",
     "DEF-COL.DAT: WRONG SIZE (279 BYTES), DEFAULTS USED, COPY IN DEF-COL.K01"},
    {"cueseq.dat", [](const rig::ProgramDir&) { return filled(224012, 0xFF); }, "cueseq.k01",
     "CUESEQ.DAT: UNKNOWN VERSION, COPY IN CUESEQ.K01"},
    {"presets.dat", [](const rig::ProgramDir&) { return filled(18492, 0xFF); }, "presets.k01",
     "PRESETS.DAT: UNKNOWN VERSION, REWRITTEN, COPY IN PRESETS.K01"},
    {"memthrsh.dat", [](const rig::ProgramDir&) { return filled(7069, 0xFF); }, "memthrsh.k01",
     "MEMTHRSH.DAT: CUT SHORT AFTER ENTRY 69, COPY IN MEMTHRSH.K01"},
    {"setup.dat", setup_one_byte_short, "setup.k01", "SETUP.DAT: UNKNOWN FORMAT, EMPTY RIG USED, COPY IN SETUP.K01"},
    {"groupa.dat", [](const rig::ProgramDir&) { return filled(29199, 0); }, "groupa.k01",
     "GROUPA.DAT: ERROR IN SUBGROUPS, EMPTY GROUPINGS USED, COPY IN GROUPA.K01", true},
    {"load.lst", list_with_a_damaged_tail, "load.k01", "LOAD.LST: 3 LINES NOT READ, COPY IN LOAD.K01"},
    {"submast.dat", [](const rig::ProgramDir&) { return filled(1413, 1); }, "submast.k01",
     "SUBMAST.DAT: WRONG SIZE (1413 BYTES), NO SUBMASTERS LOADED, COPY IN SUBMAST.K01"},
    // Of the current size, its version text gone: read as the older form and rewritten.
    {"submast.dat", [](const rig::ProgramDir&) { return filled(1412, 0); }, "submast.k01",
     "SUBMAST.DAT: UNKNOWN VERSION, READ AS THE OLDER FORM, COPY IN SUBMAST.K01", false, "submastdatZeroed"},
};

class DamagedFiles : public ::testing::TestWithParam<DamagedFile> {
protected:
    rig::Rig rig_;
    rig::ProgramDir dir_ = rig::ProgramDir::demo();
};

TEST_P(DamagedFiles, IsKeptAsACopyAndNamedOnTheMessageLine) {
    const DamagedFile& c = GetParam();
    if (c.vouch_for_groupings) {
        setup_test::lay_out_demo_rig(dir_);
        std::vector<uint8_t> setup = dir_.read_file("data/setup.dat");
        setup.at(12 + setup::kSetupGroupingsSaved) = 1;
        dir_.write_file("data/setup.dat", setup);
    }
    const std::vector<uint8_t> damaged = c.bytes(dir_);
    dir_.write_file(std::string("data/") + c.name, damaged);
    rig::start_console(rig_, dir_);
    ASSERT_FALSE(rig_.finished());

    EXPECT_EQ(datafiles::load_reports(), std::vector<std::string>{c.message});
    EXPECT_EQ(ui::current_message(), c.message);
    ASSERT_TRUE(dir_.has_file(std::string("data/") + c.copy));
    EXPECT_EQ(dir_.read_file(std::string("data/") + c.copy), damaged);
}

INSTANTIATE_TEST_SUITE_P(EachFile, DamagedFiles, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<DamagedFile>& info) {
                             if (info.param.label != nullptr) return std::string(info.param.label);
                             std::string name;
                             for (const char* p = info.param.name; *p != '\0'; ++p) {
                                 if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
                             }
                             return name;
                         });

// Files cut to no bytes at all, setup.dat among them: setup.dat is kept as
// it was, so the rig's files are not written, and each table file left as
// it is is named all the same; an empty timecode list is said to be empty.
TEST(ZeroLengthFiles, EachIsNamedAlsoWhileSetupDatIsKeptAsItWas) {
    rig::Rig rig;
    rig::ProgramDir dir = rig::ProgramDir::demo();
    const char* const names[] = {"setup.dat", "transp.dat", "mshow.dat", "soft.dat", "groupa.dat", "load.lst"};
    for (const char* name : names) dir.write_file(std::string("data/") + name, std::vector<uint8_t>{});
    rig::start_console(rig, dir);
    ASSERT_FALSE(rig.finished());
    const std::vector<std::string>& reports = datafiles::load_reports();
    const auto said = [&reports](const std::string& text) {
        return std::find(reports.begin(), reports.end(), text) != reports.end();
    };
    std::string all;
    for (const std::string& report : reports) all += report + "\n";
    EXPECT_TRUE(said("TRANSP.DAT: WRONG SIZE (0 BYTES), DEFAULTS USED, FILE LEFT AS IT WAS")) << all;
    EXPECT_TRUE(said("MSHOW.DAT: WRONG SIZE (0 BYTES), DEFAULTS USED, FILE LEFT AS IT WAS")) << all;
    EXPECT_TRUE(said("SOFT.DAT: WRONG SIZE (0 BYTES), DEFAULTS USED, FILE LEFT AS IT WAS")) << all;
    EXPECT_TRUE(said("GROUPA.DAT: NOT VOUCHED FOR BY SETUP.DAT")) << all;
    EXPECT_TRUE(said("GROUPA.DAT: EMPTY GROUPINGS USED, FILE LEFT AS IT WAS")) << all;
    EXPECT_TRUE(said("LOAD.LST: EMPTY (0 BYTES), NO EVENTS")) << all;
    for (const char* name : names) EXPECT_TRUE(dir.read_file(std::string("data/") + name).empty()) << name;
}

// The groups of a groups.dat whose version text is damaged are read by the
// file's size (the 22764-byte layout), not as the older 140-fixture form.
TEST(DamagedGroupsFile, IsReadByItsSize) {
    rig::Rig rig;
    rig::ProgramDir dir = rig::ProgramDir::demo();
    dir.write_file("data/groups.dat", flipped_group_file(dir));
    rig::start_console(rig, dir);
    ASSERT_FALSE(rig.finished());
    EXPECT_EQ(programmer::group_table[1][5], 1);
    const std::vector<uint8_t> rewritten = dir.read_file("data/groups.dat");
    ASSERT_EQ(rewritten.size(), 22764u);
    EXPECT_EQ(std::string(rewritten.begin(), rewritten.begin() + 12), "VERSION 6.30");
    EXPECT_EQ(rewritten[12 + 4], 1);
}

// What holds a data file's name when it is no plain file. The start never
// waits on it: it is set aside as NAME.K01 and named with its kind (a
// missing mem.dat or presets.dat is then asked for, Y typed).
enum class Holder { fifo, socket, folder, device_link, dangling_link };

struct SpecialFile {
    const char* label;
    const char* name;  // in data\, as written
    Holder holder;
    bool asked;        // the start asks to initialise the file once it is set aside
    const char* aside;  // what the name's holder is found as, in data\, after the start
    const char* message;
};

void PrintTo(const SpecialFile& c, std::ostream* os) { *os << c.label; }

const SpecialFile kSpecialFiles[] = {
    {"FifoAtMemDat", "mem.dat", Holder::fifo, true, "mem.k01", "MEM.DAT: A FIFO, NOT A FILE, SET ASIDE AS MEM.K01"},
    {"SocketAtPresetsDat", "presets.dat", Holder::socket, true, "presets.k01",
     "PRESETS.DAT: A SOCKET, NOT A FILE, SET ASIDE AS PRESETS.K01"},
    {"FolderAtCurveDat", "curve.dat", Holder::folder, false, "curve.k01",
     "CURVE.DAT: A FOLDER, NOT A FILE, SET ASIDE AS CURVE.K01"},
    {"LinkToADeviceAtValuesDef", "values.def", Holder::device_link, false, "values.k01",
     "VALUES.DEF: A LINK TO A DEVICE, NOT A FILE, SET ASIDE AS VALUES.K01"},
    {"DanglingLinkAtCurveDat", "curve.dat", Holder::dangling_link, false, "curve.k01",
     "CURVE.DAT: A LINK THAT LEADS NOWHERE, NOT A FILE, SET ASIDE AS CURVE.K01"},
};

class SpecialDataFiles : public ::testing::TestWithParam<SpecialFile> {
protected:
    std::filesystem::path host(const std::string& name) const {
        return dir_.folder() / "data" / name;
    }
    // The holder at the file's name; false (the row skipped) when the host refuses it.
    bool make(const SpecialFile& c) {
        const std::filesystem::path path = host(c.name);
        std::error_code error;
        std::filesystem::remove(path, error);
        switch (c.holder) {
            case Holder::fifo: return ::mkfifo(path.c_str(), 0666) == 0;
            case Holder::socket: return bind_socket(path);
            case Holder::folder: return std::filesystem::create_directory(path, error);
            case Holder::device_link: std::filesystem::create_symlink("/dev/zero", path, error); return !error;
            case Holder::dangling_link: std::filesystem::create_symlink(path.parent_path() / "made", path, error); return !error;
        }
        return false;
    }
    bool bind_socket(const std::filesystem::path& path) {
        socket_ = rig::bind_unix_socket(path);
        return socket_ >= 0;
    }
    void start(bool asked) {
        rig_ = std::make_unique<rig::Rig>();
        if (asked) rig_->machine().text.push_key('Y');
        rig::start_console(*rig_, dir_);
    }
    void TearDown() override {
        rig_.reset();
        if (socket_ >= 0) ::close(socket_);
    }
    std::unique_ptr<rig::Rig> rig_;
    rig::ProgramDir dir_ = rig::ProgramDir::demo();
    int socket_ = -1;
};

TEST_P(SpecialDataFiles, AreSetAsideAndTheShowStarts) {
    const SpecialFile& c = GetParam();
    if (!make(c)) GTEST_SKIP() << "the temp folder's file system refused " << c.label;
    const std::filesystem::file_type held_by = std::filesystem::symlink_status(host(c.name)).type();
    start(c.asked);
    ASSERT_FALSE(rig_->finished());
    ASSERT_GT(runtime::main_loop_passes, 0u) << "the show is running";
    const std::vector<std::string>& reports = datafiles::load_reports();
    std::string all;
    for (const std::string& report : reports) all += report + "\n";
    EXPECT_NE(std::find(reports.begin(), reports.end(), c.message), reports.end()) << all;
    for (const std::string& report : reports) {
        EXPECT_LT(report.size(), static_cast<size_t>(ui::kMessageTextBytes)) << "each report fits the line whole";
    }
    ASSERT_TRUE(std::filesystem::exists(std::filesystem::symlink_status(host(c.aside))));
    EXPECT_EQ(std::filesystem::symlink_status(host(c.aside)).type(), held_by) << "set aside as it was";
    EXPECT_NE(std::filesystem::symlink_status(host(c.name)).type(), held_by);
}

// A file set aside that the start then asks for: what was found and done is
// on the screen above the question before the question is asked.
class SpecialDataFilesAskedFor : public SpecialDataFiles {};

std::vector<SpecialFile> asked_for() {
    std::vector<SpecialFile> cases;
    std::copy_if(std::begin(kSpecialFiles), std::end(kSpecialFiles), std::back_inserter(cases),
                 [](const SpecialFile& c) { return c.asked; });
    return cases;
}

TEST_P(SpecialDataFilesAskedFor, WhatWasSetAsideIsShownBeforeTheQuestion) {
    const SpecialFile& c = GetParam();
    if (!make(c)) GTEST_SKIP() << "the temp folder's file system refused " << c.label;
    rig_ = std::make_unique<rig::Rig>();
    dir_.map_drive(rig_->machine());
    rig_->machine().cards.fit(0, rig::demo_console_card());
    rig_->start([] { runtime::console_main(rig::ProgramDir::program_path().c_str()); });
    // The question's row names the file in capitals ("FILE 'MEM.DAT' NOT FOUND !").
    std::string asked = "'";
    asked.append(c.message, std::strlen(c.name));
    asked += "' NOT FOUND";
    ASSERT_TRUE(rig_->run_until([&] { return rig_->text_row(11).find(asked) != std::string::npos; }, 20'000))
        << rig_->text_row(11);
    std::vector<std::string> above;
    for (int row = 1; row < 10; ++row) above.push_back(rig_->text_row(row));
    EXPECT_NE(std::find(above.begin(), above.end(), c.message), above.end()) << ::testing::PrintToString(above);
    rig_->type("y");
    ASSERT_TRUE(rig_->run_until([] { return runtime::main_loop_passes > 0; }, 20'000));
    const std::vector<std::string>& reports = datafiles::load_reports();
    EXPECT_NE(std::find(reports.begin(), reports.end(), c.message), reports.end()) << "named again at the show start";
}

// A data file that does not open for reading (no read permission) is no
// missing file: asked for as missing and made anew, it would lose the show's
// memories without a copy. It is set aside as NAME.K01 with its bytes and
// named; the start then asks for the file as for any that went.
// Root reads whatever the permissions say: the start then runs without the
// capabilities that let it (the console's thread takes them from the thread
// that starts it), so that a file of mode 0 does not open, as for any user.
class WithoutReadOverride {
public:
    WithoutReadOverride() {
        if (::syscall(SYS_capget, &header_, saved_.data()) != 0) return;
        std::array<__user_cap_data_struct, 2> dropped = saved_;
        dropped[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
        dropped_ = ::syscall(SYS_capset, &header_, dropped.data()) == 0;
    }
    ~WithoutReadOverride() { back(); }
    void back() {
        if (dropped_ && ::syscall(SYS_capset, &header_, saved_.data()) == 0) dropped_ = false;
    }
    // True when the file does not open for reading from this thread now.
    static bool unreadable(const std::filesystem::path& path) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) ::close(fd);
        return fd < 0 && errno == EACCES;
    }

private:
    __user_cap_header_struct header_{_LINUX_CAPABILITY_VERSION_3, 0};
    std::array<__user_cap_data_struct, 2> saved_{};
    bool dropped_ = false;
};

// mem.dat given bytes of this show's own (its last byte changed): its bytes.
std::vector<uint8_t> own_show_in_mem_dat(rig::ProgramDir& dir) {
    std::vector<uint8_t> show = dir.read_file("data/mem.dat");
    show.at(show.size() - 1) ^= 0x5A;
    dir.write_file("data/mem.dat", show);
    return show;
}

TEST(UnreadableDataFile, IsSetAsideWithItsBytesNotMadeAnewOverTheShow) {
    rig::Rig rig;
    rig::ProgramDir dir = rig::ProgramDir::demo();
    const std::vector<uint8_t> show = own_show_in_mem_dat(dir);
    ASSERT_EQ(::chmod((dir.folder() / "data" / "mem.dat").c_str(), 0), 0);
    {
        WithoutReadOverride rights;
        if (!WithoutReadOverride::unreadable(dir.folder() / "data" / "mem.dat")) GTEST_SKIP() << "the file still reads";
        rig.machine().text.push_key('Y');  // the file that went is asked for
        rig::start_console(rig, dir);
        rights.back();
        ASSERT_FALSE(rig.finished());
        ASSERT_GT(runtime::main_loop_passes, 0u) << "the show is running";
    }
    const std::vector<std::string>& reports = datafiles::load_reports();
    std::string all;
    for (const std::string& report : reports) all += report + "\n";
    EXPECT_NE(std::find(reports.begin(), reports.end(), "MEM.DAT: NOT READABLE, SET ASIDE AS MEM.K01"), reports.end())
        << all;
    ASSERT_TRUE(dir.has_file("data/mem.k01"));
    EXPECT_EQ(rig::read_host_file(dir.folder() / "data" / "mem.k01"), show);
}

// With every kept name taken it stays at its name, and the start's question
// answered Y makes no new file over it.
TEST(UnreadableDataFile, WithNoFreeKeptNameIsLeftAsItWas) {
    rig::Rig rig;
    rig::ProgramDir dir = rig::ProgramDir::demo();
    const std::vector<uint8_t> show = own_show_in_mem_dat(dir);
    for (int k = 1; k <= 99; ++k) {
        const std::string kept = std::string("data/mem.k") + (k < 10 ? "0" : "") + std::to_string(k);
        dir.write_file(kept, std::vector<uint8_t>{1});
    }
    ASSERT_EQ(::chmod((dir.folder() / "data" / "mem.dat").c_str(), 0), 0);
    {
        WithoutReadOverride rights;
        if (!WithoutReadOverride::unreadable(dir.folder() / "data" / "mem.dat")) GTEST_SKIP() << "the file still reads";
        rig.machine().text.push_key('Y');
        rig::start_console(rig, dir);
        rights.back();
        ASSERT_FALSE(rig.finished());
    }
    const std::vector<std::string>& reports = datafiles::load_reports();
    std::string all;
    for (const std::string& report : reports) all += report + "\n";
    EXPECT_NE(std::find(reports.begin(), reports.end(), "MEM.DAT: NOT READABLE, LEFT AS IT WAS"), reports.end()) << all;
    EXPECT_EQ(rig::read_host_file(dir.folder() / "data" / "mem.dat"), show);
}

// The old copy NAME.$$O of a missing data file (an earlier version's
// replacement cut short) that does not open for reading: put back, it would
// be taken for missing and made anew over. It is set aside as NAME.K01 with
// its bytes and named before any question; the file is then asked for or
// made as any that went.
struct UnreadableOldCopy {
    const char* name;  // in data\, as the demo writes it
    bool asked;        // the start asks for it when it went
    const char* message;
};

void PrintTo(const UnreadableOldCopy& c, std::ostream* os) { *os << c.name; }

const UnreadableOldCopy kUnreadableOldCopies[] = {
    {"mem.dat", true, "MEM.$$O: NOT READABLE, NOT PUT BACK, SET ASIDE AS MEM.K01"},
    {"presets.dat", true, "PRESETS.$$O: NOT READABLE, NOT PUT BACK, SET ASIDE AS PRESETS.K01"},
    {"memthrsh.dat", true, "MEMTHRSH.$$O: NOT READABLE, NOT PUT BACK, SET ASIDE AS MEMTHRSH.K01"},
};

class UnreadableOldCopies : public ::testing::TestWithParam<UnreadableOldCopy> {};

TEST_P(UnreadableOldCopies, AreSetAsideWithTheirBytesAndNamedBeforeTheQuestion) {
    const UnreadableOldCopy& c = GetParam();
    rig::Rig rig;
    rig::ProgramDir dir = rig::ProgramDir::demo();
    const std::string stem = std::string(c.name).substr(0, std::string(c.name).find('.'));
    const std::vector<uint8_t> show = dir.read_file(std::string("data/") + c.name);
    std::filesystem::rename(dir.folder() / "data" / c.name, dir.folder() / "data" / (stem + ".$$o"));
    ASSERT_EQ(::chmod((dir.folder() / "data" / (stem + ".$$o")).c_str(), 0), 0);
    std::vector<std::string> above;
    {
        WithoutReadOverride rights;
        if (!WithoutReadOverride::unreadable(dir.folder() / "data" / (stem + ".$$o"))) GTEST_SKIP() << "the file still reads";
        dir.map_drive(rig.machine());
        rig.machine().cards.fit(0, rig::demo_console_card());
        rig.start([] { runtime::console_main(rig::ProgramDir::program_path().c_str()); });
        if (c.asked) {
            ASSERT_TRUE(rig.run_until([&] { return rig.text_row(11).find("NOT FOUND") != std::string::npos; }, 20'000))
                << rig.text_row(11);
            for (int row = 1; row < 10; ++row) above.push_back(rig.text_row(row));
            rig.type("y");
        }
        ASSERT_TRUE(rig.run_until([] { return runtime::main_loop_passes > 0; }, 20'000));
        rights.back();
    }
    if (c.asked) {
        EXPECT_NE(std::find(above.begin(), above.end(), c.message), above.end()) << ::testing::PrintToString(above);
    }
    const std::vector<std::string>& reports = datafiles::load_reports();
    std::string all;
    for (const std::string& report : reports) all += report + "\n";
    EXPECT_NE(std::find(reports.begin(), reports.end(), c.message), reports.end()) << all;
    ASSERT_TRUE(dir.has_file("data/" + stem + ".k01"));
    EXPECT_EQ(rig::read_host_file(dir.folder() / "data" / (stem + ".k01")), show) << "the old copy's bytes kept";
}

INSTANTIATE_TEST_SUITE_P(EachFile, UnreadableOldCopies, ::testing::ValuesIn(kUnreadableOldCopies),
                         [](const ::testing::TestParamInfo<UnreadableOldCopy>& info) {
                             std::string name = info.param.name;
                             std::replace(name.begin(), name.end(), '.', '_');
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

// An ini file the console's user may not read: its settings (here AUTOPLAY
// YES) are unknown to the start, which names it and runs on the defaults;
// those are never written over it. A list saved under a new name is saved
// alone, the ini file left as it was, said.
TEST(UnreadableIniFile, IsNamedAtStartAndNotWrittenOverByAListSave) {
    rig::Rig rig;
    rig::ProgramDir dir = rig::ProgramDir::demo();
    dir.write_text("bravinox.ini", "LIST LOAD\r\nAUTOPLAY YES\r\n");
    const std::vector<uint8_t> ini = dir.read_file("bravinox.ini");
    ASSERT_EQ(::chmod((dir.folder() / "bravinox.ini").c_str(), 0), 0);
    {
        WithoutReadOverride rights;
        if (!WithoutReadOverride::unreadable(dir.folder() / "bravinox.ini")) GTEST_SKIP() << "the file still reads";
        rig::start_console(rig, dir);
        rights.back();
        ASSERT_FALSE(rig.finished());
    }
    const std::vector<std::string>& reports = datafiles::load_reports();
    std::string all;
    for (const std::string& report : reports) all += report + "\n";
    EXPECT_NE(std::find(reports.begin(), reports.end(), "BRAVINOX.INI: NOT READABLE, ITS SETTINGS NOT TAKEN"),
              reports.end())
        << all;
    std::string unsaved;
    EXPECT_TRUE(synchro::save_timecode_list("other", unsaved));
    EXPECT_EQ(ui::current_message(), "BRAVINOX.INI: NOT READABLE AT START, NOT WRITTEN OVER");
    EXPECT_TRUE(dir.has_file("data/other.lst"));
    EXPECT_EQ(runtime::current_list_name, "OTHER");
    EXPECT_FALSE(runtime::save_ini_file());
    EXPECT_EQ(rig::read_host_file(dir.folder() / "bravinox.ini"), ini) << "the settings not written over";
}

// A second file of a data file's name in other letter case beside it ("MEM.DAT"
// beside the demo's "mem.dat", a folder copied by hand from a case-sensitive
// disk): reads, stores, saves and loads would each take one of the two. The
// start sets the second aside as NAME.K01 and names it; the show reads the
// file it read before, the only one of the name left.
struct CaseTwin {
    const char* name;  // in data\, as the demo writes it
    const char* twin;  // beside it, holding other bytes
    const char* message;
    // The twin a second (hard) name of the file: nothing of its own, so the
    // name goes and the show's file has no other name left.
    bool hard_link = false;
    const char* taken = nullptr;  // a kept name already taken (in data)
};

void PrintTo(const CaseTwin& c, std::ostream* os) { *os << c.twin; }

const CaseTwin kCaseTwins[] = {
    {"mem.dat", "MEM.DAT", "MEM.DAT: A SECOND FILE IN OTHER LETTER CASE, SET ASIDE AS MEM.K01"},
    {"presets.dat", "Presets.Dat", "PRESETS.DAT: A SECOND FILE IN OTHER LETTER CASE, SET ASIDE AS PRESETS.K01"},
    {"setup.dat", "SETUP.DAT", "SETUP.DAT: A SECOND FILE IN OTHER LETTER CASE, SET ASIDE AS SETUP.K01"},
    {"cueplayb.dat", "CUEPLAYB.DAT", "CUEPLAYB.DAT: A SECOND FILE IN OTHER LETTER CASE, SET ASIDE AS CUEPLAYB.K01"},
    {"memcues.dat", "MemCues.dat", "MEMCUES.DAT: A SECOND FILE IN OTHER LETTER CASE, SET ASIDE AS MEMCUES.K02", false,
     "memcues.k01"},
    {"mem.dat", "Mem.Dat", "MEM.DAT: A SECOND NAME OF THE SAME FILE IN OTHER LETTER CASE, REMOVED", true},
};

class CaseTwins : public ::testing::TestWithParam<CaseTwin> {
protected:
    // The entries of data\ whose name is the given one in any letter case.
    std::vector<std::string> spellings_of(const std::string& name) const {
        std::vector<std::string> found;
        for (const auto& entry : std::filesystem::directory_iterator(dir_.folder() / "data")) {
            const std::string f = entry.path().filename().string();
            if (f.size() == name.size() && std::equal(f.begin(), f.end(), name.begin(), [](char a, char b) {
                    return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
                })) {
                found.push_back(f);
            }
        }
        return found;
    }
    rig::Rig rig_;
    rig::ProgramDir dir_ = rig::ProgramDir::demo();
};

TEST_P(CaseTwins, TheSecondIsSetAsideAndNamedAndTheShowKeepsItsFile) {
    const CaseTwin& c = GetParam();
    setup_test::lay_out_demo_rig(dir_);  // a rig, so that setup.dat is there
    const std::string name = std::string("data/") + c.name;
    const std::vector<uint8_t> show_bytes = dir_.read_file(name);
    ASSERT_FALSE(show_bytes.empty());
    const std::vector<uint8_t> twin_bytes(show_bytes.size(), 0x5A);
    const std::filesystem::path data = dir_.folder() / "data";
    if (c.hard_link) {
        std::filesystem::create_hard_link(data / c.name, data / c.twin);
    } else {
        dir_.write_file(std::string("data/") + c.twin, twin_bytes);
    }
    if (c.taken != nullptr) dir_.write_file(std::string("data/") + c.taken, std::vector<uint8_t>{1, 2, 3});
    ASSERT_EQ(spellings_of(c.name).size(), 2u) << "the temp folder's file system tells letter case apart";
    rig::start_console(rig_, dir_);
    ASSERT_FALSE(rig_.finished());
    ASSERT_GT(runtime::main_loop_passes, 0u) << "the show is running";
    const std::vector<std::string>& reports = datafiles::load_reports();
    EXPECT_NE(std::find(reports.begin(), reports.end(), c.message), reports.end()) << ::testing::PrintToString(reports);
    EXPECT_EQ(spellings_of(c.name), std::vector<std::string>{c.name}) << "one file of the name, the show's";
    // The show's file (the start may write setup.dat anew): its version text, not the twin's bytes.
    const std::vector<uint8_t> kept_file = dir_.read_file(name);
    ASSERT_GE(kept_file.size(), 12u);
    EXPECT_TRUE(std::equal(show_bytes.begin(), show_bytes.begin() + 12, kept_file.begin()));
    if (c.hard_link) {
        EXPECT_EQ(std::filesystem::hard_link_count(data / c.name), 1u) << "no other name left";
        EXPECT_TRUE(spellings_of(std::string(c.name).substr(0, std::string(c.name).find('.')) + ".k01").empty());
        return;
    }
    const std::string aside = std::string(c.message).substr(std::string(c.message).rfind(' ') + 1);
    const std::vector<std::string> kept = spellings_of(aside);
    ASSERT_EQ(kept.size(), 1u) << aside;
    EXPECT_EQ(kept.front(), aside) << "spelled as the message names it";
    EXPECT_EQ(dir_.read_file("data/" + kept.front()), twin_bytes) << "the second kept as it was";
}

// Many spellings of one data file (a name of ten letters has 1,023 other
// spellings): each set aside takes the next free kept name from one look
// through the folder; the looks do not grow with the number of twins (one
// for the twins, one for the free kept names, one for each rename's new
// name), and the twins past NAME.K99 are named and left as they were.
TEST(ManyCaseTwins, AreSetAsideInLooksThatDoNotGrowWithTheirNumber) {
    rig::Rig rig;
    rig::ProgramDir dir = rig::ProgramDir::demo();
    rig::start_console(rig, dir);
    ASSERT_FALSE(rig.finished());
    constexpr int kTwins = 300;
    const std::string name = "presets.dat";
    int made = 0;
    for (unsigned bits = 1; made < kTwins; ++bits) {
        std::string spelling = name;
        for (size_t i = 0, letter = 0; i < spelling.size(); ++i) {
            if (spelling[i] == '.') continue;
            if ((bits >> letter++ & 1u) != 0) spelling[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(spelling[i])));
        }
        dir.write_file("data/" + spelling, std::vector<uint8_t>{1});
        ++made;
    }
    const uint64_t looks_before = rig.machine().dos.folder_looks;
    const datafiles::TwinsSettled settled = datafiles::settle_data_folder_twins();
    const uint64_t looks = rig.machine().dos.folder_looks - looks_before;
    EXPECT_LE(looks, 99u + 2u);
    EXPECT_EQ(settled.reports.size(), static_cast<size_t>(kTwins));
    EXPECT_EQ(settled.left, "PRESETS.DAT IN TWO LETTER CASES");
    EXPECT_EQ(settled.reports.front(), "PRESETS.DAT: A SECOND FILE IN OTHER LETTER CASE, SET ASIDE AS PRESETS.K01");
    EXPECT_EQ(settled.reports[98], "PRESETS.DAT: A SECOND FILE IN OTHER LETTER CASE, SET ASIDE AS PRESETS.K99");
    EXPECT_EQ(settled.reports.back(), "PRESETS.DAT: A SECOND FILE IN OTHER LETTER CASE, LEFT AS IT WAS");
    for (int k = 1; k <= 99; ++k) {
        char kept[32];
        std::snprintf(kept, sizeof kept, "data/PRESETS.K%02d", k);
        EXPECT_TRUE(std::filesystem::exists(dir.folder() / kept)) << kept;
    }
    EXPECT_FALSE(dir.read_file("data/presets.dat").empty()) << "the show's file stays";
}

INSTANTIATE_TEST_SUITE_P(EachFile, CaseTwins, ::testing::ValuesIn(kCaseTwins),
                         [](const ::testing::TestParamInfo<CaseTwin>& info) {
                             std::string label = info.param.twin;
                             label.erase(std::remove(label.begin(), label.end(), '.'), label.end());
                             if (info.param.hard_link) label += "HardLink";
                             if (info.param.taken != nullptr) label += "BesideAKeptCopy";
                             return label;
                         });

INSTANTIATE_TEST_SUITE_P(EachHolder, SpecialDataFiles, ::testing::ValuesIn(kSpecialFiles),
                         [](const ::testing::TestParamInfo<SpecialFile>& info) { return std::string(info.param.label); });
INSTANTIATE_TEST_SUITE_P(EachHolder, SpecialDataFilesAskedFor, ::testing::ValuesIn(asked_for()),
                         [](const ::testing::TestParamInfo<SpecialFile>& info) { return std::string(info.param.label); });

}  // namespace

// A file grown far past what it holds, by something other than the console
// (a stray write gigabytes past the end), as a sparse file: the start keeps
// its first 64 MiB as NAME.K01 and names it on one line, its size said in
// gigabytes where the bytes would not fit the line. Groupings read whole
// from such a file are kept and the file is written anew at its length.
struct GrownFile {
    const char* label;
    const char* name;  // in data\, as written
    uint64_t size_bytes;
    const char* message;
};

void PrintTo(const GrownFile& c, std::ostream* os) { *os << c.label; }

constexpr uint64_t kGiB = uint64_t{1} << 30;

const GrownFile kGrownFiles[] = {
    {"SubmastDat", "submast.dat", 4 * kGiB + 1,
     "SUBMAST.DAT: WRONG SIZE (OVER 4 GB), NO SUBMASTERS LOADED, COPY IN SUBMAST.K01"},
    {"ChPatchDat", "ch-patch.dat", 4 * kGiB + 1, "CH-PATCH.DAT: WRONG SIZE (OVER 4 GB), PATCH 1:1 USED, COPY IN CH-PATCH.K01"},
    {"DimpatchDat", "dimpatch.dat", 4 * kGiB + 1,
     "DIMPATCH.DAT: WRONG SIZE (OVER 4 GB), 2048 ENTRIES READ, COPY IN DIMPATCH.K01"},
    // Whole bytes where the line holds them.
    {"CurveDat", "curve.dat", kGiB, "CURVE.DAT: WRONG SIZE (1073741824 BYTES), LINEAR CURVES USED, COPY IN CURVE.K01"},
    // 29200 bytes of groupings and a gigabyte after them.
    {"GroupaDat", "groupa.dat", 0, "GROUPA.DAT: WRONG SIZE (1073771028 BYTES), REWRITTEN, COPY IN GROUPA.K01"},
};

class GrownFiles : public ::testing::TestWithParam<GrownFile> {
protected:
    rig::Rig rig_;
    rig::ProgramDir dir_ = rig::ProgramDir::demo();
};

TEST_P(GrownFiles, AreKeptAndNamedOnOneLine) {
    const GrownFile& c = GetParam();
    const std::string path = std::string("data/") + c.name;
    const bool groupings = std::string(c.name) == "groupa.dat";
    std::vector<uint8_t> held;
    uint64_t size_bytes = c.size_bytes;
    if (groupings) {
        setup_test::lay_out_demo_rig(dir_);
        std::vector<uint8_t> setup = dir_.read_file("data/setup.dat");
        setup.at(12 + setup::kSetupGroupingsSaved) = 1;
        dir_.write_file("data/setup.dat", setup);
        // Grouping 1 holds fixtures 3 and 5 in its first subgroup.
        programmer::grouping_table[1].subgroup_count = 1;
        programmer::grouping_table[1].member_counts[1] = 2;
        programmer::grouping_members[1] = {3, 5};
        held = datafiles::grouping_file_bytes();
        programmer::grouping_table[1] = {};
        programmer::grouping_members[1].clear();
        size_bytes = held.size() + kGiB;
    }
    dir_.write_file(path, held);
    std::filesystem::resize_file(dir_.folder() / path, size_bytes);
    rig::start_console(rig_, dir_);
    ASSERT_FALSE(rig_.finished());

    EXPECT_EQ(datafiles::load_reports(), std::vector<std::string>{c.message});
    EXPECT_EQ(ui::current_message(), c.message);
    const std::string copy = "data/" + std::string(c.name).substr(0, std::string(c.name).find('.')) + ".k01";
    EXPECT_EQ(std::filesystem::file_size(dir_.folder() / copy), 64u << 20);
    if (groupings) {
        EXPECT_EQ(programmer::grouping_members[1], (std::vector<int16_t>{3, 5}));
        EXPECT_EQ(dir_.read_file(path), held);
    }
}

INSTANTIATE_TEST_SUITE_P(EachFile, GrownFiles, ::testing::ValuesIn(kGrownFiles),
                         [](const ::testing::TestParamInfo<GrownFile>& info) { return std::string(info.param.label); });

namespace {

// A SAVE of a show whose file was grown far past what the console reads of
// it takes what the console reads, not the gigabyte: the saved show loads
// as the running one does. A file the console read as nothing is left out
// (a LOAD of the show then keeps the file it has, where an empty copy would
// be refused as of the wrong size at every LOAD). A file the console has
// written anew since (a store, the start) is saved whole. The backup a LOAD
// makes and an archive on the floppy take the same.
constexpr int64_t kBytesBefore = -1;  // the file's bytes before it was grown
constexpr int64_t kLeftOut = -2;      // no copy at all
constexpr int64_t kWrittenAnew = -3;  // the console wrote the file anew: a copy takes it whole

struct GrownSave {
    const char* label;
    const char* name;           // in data\, as written
    int64_t saved_bytes;        // of a copy: a count, kBytesBefore, kLeftOut or kWrittenAnew
    bool stored_since = false;  // the file written anew (its store) before the save
};

// The first count bytes of a file (a grown one is never read whole).
std::vector<uint8_t> first_bytes(const std::filesystem::path& file, size_t count) {
    std::vector<uint8_t> bytes(count);
    FILE* f = std::fopen(file.c_str(), "rb");
    if (f == nullptr) return {};
    bytes.resize(std::fread(bytes.data(), 1, count, f));
    std::fclose(f);
    return bytes;
}

void PrintTo(const GrownSave& c, std::ostream* os) { *os << c.label; }

const GrownSave kGrownSaves[] = {
    {"SubmastDat", "submast.dat", kLeftOut},
    {"GroupsDat", "groups.dat", kLeftOut},
    {"ChPatchDat", "ch-patch.dat", kWrittenAnew},  // by the patch built at the start
    {"ChCurveDat", "ch-curve.dat", kLeftOut},
    {"DimpatchDat", "dimpatch.dat", kWrittenAnew},  // at the start
    {"SetupDat", "setup.dat", kLeftOut},
    {"DefPanDat", "def-pan.dat", kLeftOut},  // a preset mask file: defaults used
    {"MemthrshDat", "memthrsh.dat", kBytesBefore},
    // The SAVE writes the list anew before it copies the show's files.
    {"LoadLst", "load.lst", kWrittenAnew},
    // A list the console does not read (not the one the ini file names):
    // what a load of it would read.
    {"OtherLst", "show2.lst", int64_t{16} << 20},
    // Written anew at the start, as linear curves.
    {"CurveDat", "curve.dat", kWrittenAnew},
    {"SubmastDatStoredSince", "submast.dat", kWrittenAnew, true},
};

std::string upper_name(std::string name) {
    for (char& ch : name) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    return name;
}

class GrownFileSaves : public ::testing::TestWithParam<GrownSave> {
protected:
    // The row's file grown by a gigabyte (made of four bytes when the demo
    // has none), the console started on it and the row's store made; with
    // a rig of fixtures (a LOAD backs its show up only then).
    void start_on_grown_file(bool with_rig = false) {
        const GrownSave& c = GetParam();
        const std::string path = data_file();
        if (with_rig) setup_test::lay_out_demo_rig(dir_);
        if (std::filesystem::exists(dir_.folder() / path)) {
            before_ = dir_.read_file(path);
        } else {
            before_ = {1, 2, 3, 4};
            dir_.write_file(path, before_);
        }
        std::filesystem::resize_file(dir_.folder() / path, before_.size() + kGiB);
        rig::start_console(rig_, dir_);
        ASSERT_FALSE(rig_.finished());
        if (c.stored_since) rig_.at(0, [] { datafiles::save_submaster_file(); });
        rig_.run_ms(100);
    }

    std::string data_file() const { return std::string("data/") + GetParam().name; }

    // What a copy of the row's file holds, the data folder's file as it is
    // now; none when the file is left out.
    std::optional<std::vector<uint8_t>> expected_copy() const {
        const GrownSave& c = GetParam();
        const std::filesystem::path file = dir_.folder() / data_file();
        const bool grown = std::filesystem::file_size(file) >= kGiB;
        if (c.saved_bytes == kWrittenAnew) {
            EXPECT_FALSE(grown) << "written anew";
            return dir_.read_file(data_file());
        }
        EXPECT_TRUE(grown) << "left as it was";
        if (c.saved_bytes == kBytesBefore) return before_;
        if (c.saved_bytes == kLeftOut) return std::nullopt;
        return first_bytes(file, static_cast<size_t>(c.saved_bytes));
    }

    // SAVE to the internal disk (medium 1) or the floppy (2), no optimizing.
    void save_show(const std::string& name, int medium = 1) {
        rig_.hold(runtime::keys::KEY_SAVE, 1100);
        rig_.release(runtime::keys::KEY_SAVE, 60);
        rig_.press(runtime::keys::digit_key(medium));
        rig_.run_ms(60);
        type_name(name);
        ASSERT_EQ(std::string(ui::current_message()), "OPTIMIZE SHOWDATA? (ENTER=Y ESC=N)");
        rig_.press(runtime::keys::KEY_ESC);
        ASSERT_TRUE(rig_.run_until([] { return (runtime::run_flags & runtime::RUN_SHOW_FILE_BUSY) == 0; }, 120'000));
    }

    // LOAD from the internal disk, until the show it restarts runs.
    void load_show(const std::string& name) {
        rig_.hold(runtime::keys::KEY_LOAD, 1100);
        rig_.release(runtime::keys::KEY_LOAD, 60);
        rig_.press(runtime::keys::digit_key(1));
        rig_.run_ms(60);
        const uint64_t passes = runtime::main_loop_passes;
        type_name(name);
        ASSERT_TRUE(rig_.run_until(
            [passes] { return runtime::restart_requested == 0 && runtime::main_loop_passes > passes + 1; }, 120'000))
            << ui::current_message();
    }

    void type_name(const std::string& name) {
        for (size_t i = 0; i < 8; ++i) rig_.press(runtime::keys::KEY_BACK);
        rig_.type(name);
        rig_.run_ms(60);
        rig_.press(runtime::keys::KEY_ENTER);
        rig_.run_ms(60);
    }

    // The copy under folder (data\GROWN, data\backup) against what it must hold.
    void expect_copy_in(const std::string& folder, const std::optional<std::vector<uint8_t>>& expected) {
        const std::filesystem::path copy = dir_.folder() / "data" / folder / GetParam().name;
        if (!expected) {
            EXPECT_FALSE(std::filesystem::exists(copy)) << "left out";
            return;
        }
        ASSERT_TRUE(std::filesystem::exists(copy));
        ASSERT_EQ(std::filesystem::file_size(copy), expected->size());
        EXPECT_EQ(dir_.read_file("data/" + folder + "/" + GetParam().name), *expected);
    }

    rig::Rig rig_;
    rig::ProgramDir dir_ = rig::ProgramDir::demo();
    std::vector<uint8_t> before_;
};

TEST_P(GrownFileSaves, ASaveTakesWhatTheConsoleReads) {
    start_on_grown_file();
    if (HasFatalFailure()) return;
    save_show("GROWN");
    if (HasFatalFailure()) return;

    expect_copy_in("GROWN", expected_copy());
    // Every other file of the show is saved whole.
    EXPECT_EQ(dir_.read_file("data/GROWN/mem.dat"), dir_.read_file("data/mem.dat"));
}

// The backup a LOAD makes of the running show takes the same; with no
// fixture in the rig (a setup.dat read as nothing: an empty rig) none is
// made.
TEST_P(GrownFileSaves, ALoadsBackupTakesWhatTheConsoleReads) {
    start_on_grown_file(true);
    if (HasFatalFailure()) return;
    const bool empty_rig = std::string(GetParam().name) == "setup.dat";
    ASSERT_EQ(setup::fixture_count == 0, empty_rig);
    save_show("GROWN");
    if (HasFatalFailure()) return;
    const std::optional<std::vector<uint8_t>> expected = expected_copy();
    const std::vector<uint8_t> memories = dir_.read_file("data/mem.dat");
    load_show("GROWN");
    if (HasFatalFailure()) return;

    if (empty_rig) {
        EXPECT_FALSE(std::filesystem::exists(dir_.folder() / "data" / "backup"));
        return;
    }
    expect_copy_in("backup", expected);
    EXPECT_EQ(dir_.read_file("data/backup/mem.dat"), memories);
}

// The same for a SAVE to the floppy: the archive's entry of the file holds
// what the console reads of it; a file read as nothing has no entry.
TEST_P(GrownFileSaves, AnArchiveTakesWhatTheConsoleReads) {
    rig::TempDir floppy;
    rig_.machine().dos.drive_a_root = floppy.path();
    start_on_grown_file();
    if (HasFatalFailure()) return;
    save_show("GROWN", 2);
    if (HasFatalFailure()) return;

    const std::optional<std::vector<uint8_t>> expected = expected_copy();
    const std::vector<uint8_t> archive = first_bytes(floppy.path() / "GROWN.cmp", size_t{64} << 20);
    ASSERT_LT(archive.size(), size_t{4} << 20);
    const std::vector<archive_test::Entry> entries = archive_test::entries_of(archive);
    const auto entry = std::find_if(entries.begin(), entries.end(), [&](const archive_test::Entry& e) {
        return e.name == upper_name(GetParam().name);
    });
    const std::vector<std::string> names = archive_test::names_of(entries);
    EXPECT_NE(std::find(names.begin(), names.end(), "MEM.DAT"), names.end()) << "the other files saved";
    if (!expected) {
        EXPECT_EQ(entry, entries.end()) << "left out";
        return;
    }
    ASSERT_NE(entry, entries.end());
    EXPECT_EQ(entry->header.uncompressed_size, expected->size());
    EXPECT_EQ(entry->plain, *expected);
}

INSTANTIATE_TEST_SUITE_P(EachFile, GrownFileSaves, ::testing::ValuesIn(kGrownSaves),
                         [](const ::testing::TestParamInfo<GrownSave>& info) { return std::string(info.param.label); });

}  // namespace
