// The program directory's own files held by what is no plain file (a FIFO, a
// socket, a link to a device, a folder) or grown far past what the console
// writes or ships. No start waits on one or reads one to its end: the two
// files the console can't run without end the start with their frame, which
// a key closes; any other is passed over (its defaults used) and the show
// runs; a text file grown past its bound is read to the bound, and the start
// says so once.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "datafiles/definition_files.h"
#include "datafiles/load_report.h"
#include "platform/key_layout_file.h"
#include "rig/console.h"
#include "rig/program_dir.h"
#include "rig/rig.h"
#include "rig/unix_socket.h"
#include "runtime/config_records.h"
#include "runtime/main_loop.h"
#include "runtime/startup.h"

namespace {

namespace fs = std::filesystem;

enum class Holder { fifo, socket, device_link, folder, grown };

constexpr uint64_t kPast4GiB = (uint64_t{4} << 30) + 1;
// Past each bound by more than a text stream's CR LF pairs take away.
constexpr uint64_t kPastTheBound = 1024;

struct ProgramFile {
    const char* name;
    uint64_t grown_bytes;     // its size when grown
    const char* grown_report; // what the start says of it grown; nullptr: nothing
};

// The files the console reads in its program directory and can start
// without: each one passed over when no plain file holds its name.
const ProgramFile kRunsWithout[] = {
    {"bravinox.ini", runtime::kIniMaxBytes + kPastTheBound, "BRAVINOX.INI: READ TO ITS FIRST 4 KB"},
    {"macro.def", datafiles::kMacroFileMaxBytes + kPastTheBound, "MACRO.DEF: READ TO ITS FIRST 512 KB"},
    {"midispec.cfg", datafiles::kMidiSpecMaxBytes + kPastTheBound, "MIDISPEC.CFG: READ TO ITS FIRST 64 KB"},
    {"soundin.cfg", datafiles::kSoundinMaxBytes + kPastTheBound, "SOUNDIN.CFG: READ TO ITS FIRST 16 KB"},
    // Fixed tables: read to their size, whatever follows.
    {"DEFAULT.FNT", kPast4GiB, nullptr},
    {"SMALL.FNT", kPast4GiB, nullptr},
    {"logo", kPast4GiB, nullptr},
};

const char* holder_label(Holder holder) {
    switch (holder) {
        case Holder::fifo: return "Fifo";
        case Holder::socket: return "Socket";
        case Holder::device_link: return "LinkToADevice";
        case Holder::folder: return "Folder";
        case Holder::grown: return "Grown";
    }
    return "";
}

void PrintTo(Holder holder, std::ostream* os) { *os << holder_label(holder); }

class ProgramDirFiles : public ::testing::Test {
protected:
    fs::path host(const std::string& name) const { return dir_.folder() / name; }

    // The holder at the name (a grown file keeps its bytes and gains
    // zeros, a sparse tail); false when the host refuses to make it.
    bool hold(const std::string& name, Holder holder, uint64_t grown_bytes) {
        const fs::path path = host(name);
        std::error_code error;
        if (holder == Holder::grown) {
            fs::resize_file(path, grown_bytes, error);
            return !error;
        }
        fs::remove(path, error);
        switch (holder) {
            case Holder::fifo: return ::mkfifo(path.c_str(), 0666) == 0;
            case Holder::socket: {
                const int s = rig::bind_unix_socket(path);
                if (s >= 0) sockets_.push_back(s);
                return s >= 0;
            }
            case Holder::device_link: fs::create_symlink("/dev/zero", path, error); return !error;
            case Holder::folder: return fs::create_directory(path, error);
            case Holder::grown: break;
        }
        return false;
    }
    void TearDown() override {
        rig_.reset();
        for (int s : sockets_) ::close(s);
    }

    std::unique_ptr<rig::Rig> rig_ = std::make_unique<rig::Rig>();
    rig::ProgramDir dir_ = rig::ProgramDir::demo();
    std::vector<int> sockets_;
};

// --- the files the show runs without ------------------------------------------

class EveryFileHeldBy : public ProgramDirFiles, public ::testing::WithParamInterface<Holder> {};

TEST_P(EveryFileHeldBy, TheShowRunsAndNothingIsMadeInItsPlace) {
    const Holder holder = GetParam();
    for (const ProgramFile& file : kRunsWithout) {
        if (!hold(file.name, holder, file.grown_bytes)) GTEST_SKIP() << "the host refused " << file.name;
    }
    std::vector<fs::file_type> held_by;
    for (const ProgramFile& file : kRunsWithout) held_by.push_back(fs::symlink_status(host(file.name)).type());

    rig::start_console(*rig_, dir_);
    ASSERT_FALSE(rig_->finished()) << rig_->text_row(11);
    ASSERT_GT(runtime::main_loop_passes, 0u) << "the show is running";

    const std::vector<std::string>& reports = datafiles::load_reports();
    std::string all;
    for (const std::string& report : reports) all += report + "\n";
    for (size_t i = 0; i < std::size(kRunsWithout); ++i) {
        const ProgramFile& file = kRunsWithout[i];
        EXPECT_EQ(fs::symlink_status(host(file.name)).type(), held_by[i]) << file.name << " is as it was";
        if (holder != Holder::grown) continue;
        EXPECT_EQ(fs::file_size(host(file.name)), file.grown_bytes) << file.name;
        if (file.grown_report == nullptr) continue;
        EXPECT_EQ(std::count(reports.begin(), reports.end(), file.grown_report), 1) << "said once\n" << all;
    }
}

INSTANTIATE_TEST_SUITE_P(EachKind, EveryFileHeldBy,
                         ::testing::Values(Holder::fifo, Holder::socket, Holder::device_link, Holder::folder,
                                           Holder::grown),
                         [](const ::testing::TestParamInfo<Holder>& info) { return std::string(holder_label(info.param)); });

// --- the files the console can't start without ----------------------------------

struct Refused {
    const char* label;
    const char* name;
    Holder holder;
    const char* frame_row;  // on row 11, in the frame that ends the start
};

void PrintTo(const Refused& c, std::ostream* os) { *os << c.label; }

constexpr const char* kRecordRow = "HIDDEN FILE 'BRAVINOX.CFG' COULD NOT BE OPENED !";
constexpr const char* kLayoutRow = "HIDDEN FILE 'KEYBOARD.CFG' COULD NOT BE OPENED !";

const Refused kRefused[] = {
    {"FifoAtTheRecord", "bravinox.cfg", Holder::fifo, kRecordRow},
    {"SocketAtTheRecord", "bravinox.cfg", Holder::socket, kRecordRow},
    {"LinkToADeviceAtTheRecord", "bravinox.cfg", Holder::device_link, kRecordRow},
    {"FolderAtTheRecord", "bravinox.cfg", Holder::folder, kRecordRow},
    {"GrownRecord", "bravinox.cfg", Holder::grown, kRecordRow},
    {"FifoAtTheLayout", "keyboard.cfg", Holder::fifo, kLayoutRow},
    {"SocketAtTheLayout", "keyboard.cfg", Holder::socket, kLayoutRow},
    {"LinkToADeviceAtTheLayout", "keyboard.cfg", Holder::device_link, kLayoutRow},
    {"FolderAtTheLayout", "keyboard.cfg", Holder::folder, kLayoutRow},
};

class StartRefused : public ProgramDirFiles, public ::testing::WithParamInterface<Refused> {};

TEST_P(StartRefused, ItsFrameShowsAndAKeyEndsTheProgram) {
    const Refused& c = GetParam();
    if (!hold(c.name, c.holder, kPast4GiB)) GTEST_SKIP() << "the host refused " << c.label;
    dir_.map_drive(rig_->machine());
    rig_->machine().cards.fit(0, rig::demo_console_card());
    rig_->start([] { runtime::console_main(rig::ProgramDir::program_path().c_str()); });
    ASSERT_TRUE(rig_->run_until([&] { return rig_->text_row(11).find(c.frame_row) != std::string::npos; }, 5'000))
        << rig_->text_row(11);
    rig_->run_ms(500);
    ASSERT_FALSE(rig_->finished()) << "the frame waits for a key";
    rig_->machine().text.push_key('x');
    rig_->run_ms(10);
    ASSERT_TRUE(rig_->finished());
    EXPECT_EQ(rig_->exit_code(), 1);
}

INSTANTIATE_TEST_SUITE_P(EachKind, StartRefused, ::testing::ValuesIn(kRefused),
                         [](const ::testing::TestParamInfo<Refused>& info) { return std::string(info.param.label); });

// A key layout grown past its bound: the start reads it to the bound, runs,
// and says so once.
TEST_F(ProgramDirFiles, AGrownKeyLayoutIsReadToItsBoundAndNamedOnce) {
    ASSERT_TRUE(hold("keyboard.cfg", Holder::grown, platform::kKeyLayoutMaxBytes + kPastTheBound));
    rig::start_console(*rig_, dir_);
    ASSERT_FALSE(rig_->finished()) << rig_->text_row(11);
    ASSERT_GT(runtime::main_loop_passes, 0u);
    const std::vector<std::string>& reports = datafiles::load_reports();
    EXPECT_EQ(std::count(reports.begin(), reports.end(), "KEYBOARD.CFG: READ TO ITS FIRST 128 KB"), 1);
    EXPECT_NE(runtime::key_matrix, decltype(runtime::key_matrix){}) << "the layout's keys are read";
}

}  // namespace
