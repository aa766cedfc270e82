// Files read ahead of a show's start and served from memory: what a hostile
// folder may hold at the names read (FIFOs, devices, folders, links in and
// out, files far larger than any show file, a folder full of files) costs
// no wait and no more memory than the read ahead's bounds, opens nothing but
// plain files, and every file reads as the disk holds it now.
#include "platform/preloaded_files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/dos_files.h"
#include "platform/machine.h"
#include "rig/rig.h"

namespace {

namespace fs = std::filesystem;

void write_file(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

// A file of the size whose bytes are all zero, taking no room on the disk.
void sparse_file(const fs::path& path, uint64_t size_bytes) {
    write_file(path, "");
    fs::resize_file(path, size_bytes);
}

// The file's bytes through the console's open, as a start reads them; the
// text "(none)" when it does not open.
std::string dos_read(const std::string& dos_path) {
    FILE* f = platform::dos_fopen(dos_path.c_str(), "rb");
    if (f == nullptr) return "(none)";
    std::string bytes;
    std::array<char, 65536> block{};
    for (size_t got = 0; (got = std::fread(block.data(), 1, block.size(), f)) > 0;) bytes.append(block.data(), got);
    std::fclose(f);
    return bytes;
}

// Drive C: is <base>/c with the program directory "bravinox" in it; what
// lies outside it is <base>/outside.
class PreloadedFiles : public testing::Test {
protected:
    void SetUp() override {
        platform::install_machine(m.get());
        fs::create_directories(data());
        fs::create_directories(outside());
        m->dos.drive_c_root = base.path() / "c";
        platform::reset_preloaded_files();
    }
    void TearDown() override {
        platform::reset_preloaded_files();
        platform::install_machine(nullptr);
    }

    fs::path data() const { return base.path() / "c" / "bravinox" / "data"; }
    fs::path outside() const { return base.path() / "outside"; }
    static std::string dos_data(const std::string& name) { return "C:\\BRAVINOX\\DATA\\" + name; }

    // A start that read the names (noted as it read them), then the read
    // ahead of data\ whole.
    size_t read_ahead_after_start_reading(const std::vector<std::string>& read_by_start) const {
        platform::note_start_reads(true);
        for (const std::string& name : read_by_start) platform::note_start_file(data() / name);
        platform::note_start_reads(false);
        return platform::preload_start_files({"C:\\BRAVINOX\\DATA"});
    }

    rig::TempDir base;
    rig::KeptMachine m = rig::make_kept_machine();
};

// What may hold a name of data\, whether a start read it or not. The read
// ahead holds the plain files only, none through a link, and waits on none;
// served, each name reads as the disk gives it.
TEST_F(PreloadedFiles, NothingButThePlainFilesOfTheFolderIsHeldAndEachNameReadsAsOnTheDisk) {
    write_file(data() / "mem.dat", "MEMORIES");
    write_file(data() / "MEM.DAT", "TWIN");  // a second file of the name in other letter case
    write_file(outside() / "secret", "OUTSIDE THE PROGRAM DIRECTORY");
    sparse_file(outside() / "huge", 15u << 20);
    ASSERT_EQ(::mkfifo((data() / "fifo.dat").c_str(), 0666), 0);
    fs::create_symlink("/dev/zero", data() / "zero.dat");
    fs::create_directory(data() / "folder.dat");
    sparse_file(data() / "grown.dat", (4ull << 30) + 1);
    sparse_file(data() / "big.dat", 256u << 20);
    fs::create_symlink(outside() / "secret", data() / "out.dat");
    fs::create_symlink("mem.dat", data() / "in.dat");
    fs::create_symlink(outside() / "made", data() / "dangling.dat");
    // Twenty names of one file outside, each within the bound of a file.
    for (int i = 0; i < 20; ++i) fs::create_symlink(outside() / "huge", data() / ("h" + std::to_string(i) + ".dat"));
    // Read whole by the console, from the disk (the large ones by size only).
    const std::vector<std::string> names = {"mem.dat", "fifo.dat",     "zero.dat", "folder.dat", "out.dat",
                                            "in.dat",  "dangling.dat", "MEM.DAT",  "Mem.Dat",    "missing.dat"};
    std::vector<std::string> from_disk;
    for (const std::string& name : names) from_disk.push_back(dos_read(dos_data(name)));

    const auto began = std::chrono::steady_clock::now();
    read_ahead_after_start_reading({"fifo.dat", "zero.dat", "folder.dat", "grown.dat", "big.dat"});
    EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(30)) << "waited on a name";
    EXPECT_EQ(platform::preloaded_file_count(), 2u) << "mem.dat and MEM.DAT alone";
    EXPECT_EQ(platform::preloaded_byte_count(), 12u);

    platform::serve_preloaded_files(true);
    for (size_t i = 0; i < names.size(); ++i) EXPECT_EQ(dos_read(dos_data(names[i])), from_disk[i]) << names[i];
    EXPECT_EQ(dos_read(dos_data("h7.dat")).size(), 15u << 20);
    FILE* grown = platform::dos_fopen(dos_data("grown.dat").c_str(), "rb");
    ASSERT_NE(grown, nullptr);
    ASSERT_EQ(std::fseek(grown, 0, SEEK_END), 0);
    EXPECT_EQ(static_cast<uint64_t>(ftello(grown)), (4ull << 30) + 1) << "the disk's file, its whole size";
    std::fclose(grown);
}

// A start that read a link out of the program directory reads it through the
// link again: read ahead, it is what the disk gives.
TEST_F(PreloadedFiles, ALinkAStartReadIsReadAheadAsTheDiskGivesIt) {
    write_file(outside() / "secret", "LINKED");
    fs::create_symlink(outside() / "secret", data() / "out.dat");
    read_ahead_after_start_reading({"out.dat"});
    EXPECT_EQ(platform::preloaded_byte_count(), 6u);
    platform::serve_preloaded_files(true);
    EXPECT_EQ(dos_read(dos_data("out.dat")), "LINKED");
}

// A folder full of large files (kept copies, files of no show) holds no
// more than the bound; the files a start read come first, and every file
// reads whole, from memory or from the disk.
TEST_F(PreloadedFiles, AFolderOfLargeFilesHoldsNoMoreThanTheBoundAndTheStartsFilesFirst) {
    constexpr int kFiles = 12;
    constexpr uint64_t kEach = 6u << 20;
    for (int i = 0; i < kFiles; ++i) sparse_file(data() / ("a" + std::to_string(i) + ".k01"), kEach);
    write_file(data() / "mem.dat", "MEMORIES");
    read_ahead_after_start_reading({"mem.dat"});
    EXPECT_LE(platform::preloaded_byte_count(), platform::kPreloadTotalMaxBytes);
    EXPECT_GE(platform::preloaded_byte_count(), platform::kPreloadTotalMaxBytes - kEach);
    EXPECT_TRUE(platform::preloaded_file_held(data() / "mem.dat"));
    platform::serve_preloaded_files(true);
    EXPECT_EQ(dos_read(dos_data("mem.dat")), "MEMORIES");
    for (int i = 0; i < kFiles; ++i) {
        FILE* f = platform::dos_fopen(dos_data("a" + std::to_string(i) + ".k01").c_str(), "rb");
        ASSERT_NE(f, nullptr) << i;
        EXPECT_EQ(std::fseek(f, 0, SEEK_END), 0);
        EXPECT_EQ(static_cast<uint64_t>(ftello(f)), kEach) << i;
        std::fclose(f);
    }
}

// A file written again in place, of the same size, its modification time put
// back: its status change time tells it changed, and the disk's bytes are read.
TEST_F(PreloadedFiles, AFileRewrittenInPlaceWithItsTimeSetBackReadsAsTheDiskHoldsIt) {
    const fs::path mem = data() / "mem.dat";
    write_file(mem, "OLD BYTES");
    struct stat before {};
    ASSERT_EQ(::stat(mem.c_str(), &before), 0);
    read_ahead_after_start_reading({"mem.dat"});
    ASSERT_EQ(platform::preloaded_byte_count(), 9u);

    // Written until the clock of the file's status has moved on (it ticks
    // in steps of milliseconds), each time with its old times put back.
    const std::array<timespec, 2> times = {before.st_atim, before.st_mtim};
    struct stat now {};
    const auto began = std::chrono::steady_clock::now();
    do {
        const int fd = ::open(mem.c_str(), O_WRONLY);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::pwrite(fd, "NEW BYTES", 9, 0), 9);
        ASSERT_EQ(::futimens(fd, times.data()), 0);
        ::close(fd);
        ASSERT_EQ(::stat(mem.c_str(), &now), 0);
    } while (now.st_ctim.tv_sec == before.st_ctim.tv_sec && now.st_ctim.tv_nsec == before.st_ctim.tv_nsec &&
             std::chrono::steady_clock::now() - began < std::chrono::seconds(5));
    ASSERT_EQ(now.st_ino, before.st_ino);
    ASSERT_EQ(now.st_size, before.st_size);
    ASSERT_EQ(now.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    ASSERT_EQ(now.st_mtim.tv_sec, before.st_mtim.tv_sec);

    platform::serve_preloaded_files(true);
    EXPECT_EQ(dos_read(dos_data("mem.dat")), "NEW BYTES");
}

// A name a start read, held now by a FIFO: the read ahead does not open it
// (an open of a device may act on it), nor waits.
TEST_F(PreloadedFiles, ANameNoLongerAPlainFileIsNotOpened) {
    write_file(data() / "mem.dat", "MEMORIES");
    platform::note_start_reads(true);
    EXPECT_EQ(dos_read(dos_data("mem.dat")), "MEMORIES");
    platform::note_start_reads(false);
    fs::remove(data() / "mem.dat");
    ASSERT_EQ(::mkfifo((data() / "mem.dat").c_str(), 0666), 0);

    const int notices = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(notices, 0);
    ASSERT_GE(inotify_add_watch(notices, data().c_str(), IN_OPEN), 0);
    platform::preload_start_files({});
    std::array<char, 4096> events{};
    std::string opened;
    for (ssize_t got = 0; (got = ::read(notices, events.data(), events.size())) > 0;) {
        for (ssize_t at = 0; at < got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(events.data() + at);
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            if (event->len > 0) opened += std::string(event->name) + " ";
        }
    }
    ::close(notices);
    EXPECT_EQ(opened, "");
    EXPECT_EQ(platform::preloaded_file_count(), 0u);
}

}  // namespace
