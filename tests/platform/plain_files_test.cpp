// Host files read only as plain files and only to a bound: whatever else
// holds the name is refused at once (a FIFO without a writer would make a
// plain open wait for good, a device would be read without end), and a file
// grown far past the bound costs no more than the bound.
#include "platform/plain_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <future>
#include <optional>
#include <string>

#include "platform/key_layout_file.h"
#include "rig/rig.h"
#include "rig/unix_socket.h"

namespace {

namespace fs = std::filesystem;
using platform::PlainRead;

constexpr auto kNoWait = std::chrono::seconds(20);

void write_bytes(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

enum class Holder { file, none, dangling_link, fifo, socket, folder, zero_link, urandom_link, fifo_link };

struct HolderCase {
    const char* label;
    Holder holder;
    PlainRead result;
};

void PrintTo(const HolderCase& c, std::ostream* os) { *os << c.label; }

class PlainFileHolders : public ::testing::TestWithParam<HolderCase> {
protected:
    // Makes the holder at "held"; false (the row skipped) when the host refuses it.
    bool make(Holder holder) {
        std::error_code error;
        switch (holder) {
            case Holder::file: write_bytes(path_, "A FILE"); return true;
            case Holder::none: return true;
            case Holder::dangling_link: fs::create_symlink("nowhere", path_, error); return !error;
            case Holder::fifo: return ::mkfifo(path_.c_str(), 0666) == 0;
            case Holder::socket: socket_ = rig::bind_unix_socket(path_); return socket_ >= 0;
            case Holder::folder: return fs::create_directory(path_, error);
            case Holder::zero_link: fs::create_symlink("/dev/zero", path_, error); return !error;
            case Holder::urandom_link: fs::create_symlink("/dev/urandom", path_, error); return !error;
            case Holder::fifo_link:
                if (::mkfifo((dir_.path() / "pipe").c_str(), 0666) != 0) return false;
                fs::create_symlink("pipe", path_, error);
                return !error;
        }
        return false;
    }
    void TearDown() override {
        if (socket_ >= 0) ::close(socket_);
    }
    rig::TempDir dir_;
    fs::path path_ = dir_.path() / "held";
    int socket_ = -1;
};

// What read(path) gives, run on a thread; nothing, and the test failed, when
// it has not returned within kNoWait (a read waiting in the open of a FIFO
// is then let go by a writer, so that the thread ends).
template <typename Read>
auto without_wait(const fs::path& path, Read read) -> std::optional<decltype(read(path))> {
    auto result = std::async(std::launch::async, [&path, &read] { return read(path); });
    if (result.wait_for(kNoWait) == std::future_status::ready) return result.get();
    const int release = ::open(path.c_str(), O_RDWR | O_NONBLOCK);
    if (release >= 0) ::close(release);  // the open went on: what it reads then ends at once
    result.wait();
    ADD_FAILURE() << "the read waits";
    return std::nullopt;
}

TEST_P(PlainFileHolders, AreReadOrRefusedAtOnce) {
    const HolderCase& c = GetParam();
    if (!make(c.holder)) GTEST_SKIP() << "the host refused to make " << c.label;
    const auto got = without_wait(path_, [](const fs::path& p) { return platform::read_plain_file(p, 1024); });
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(got->result, c.result);
    EXPECT_EQ(got->text, c.result == PlainRead::read ? "A FILE" : "");
    EXPECT_FALSE(got->cut);

    const auto layout = without_wait(path_, [](const fs::path& p) { return platform::read_key_layout_file(p); });
    ASSERT_TRUE(layout.has_value());
    EXPECT_EQ(*layout, c.result == PlainRead::read ? "A FILE" : "");
}

const HolderCase kHolders[] = {
    {"APlainFile", Holder::file, PlainRead::read},
    {"Nothing", Holder::none, PlainRead::missing},
    {"ALinkToNothing", Holder::dangling_link, PlainRead::missing},
    {"AFifo", Holder::fifo, PlainRead::not_plain},
    {"ASocket", Holder::socket, PlainRead::not_plain},
    {"AFolder", Holder::folder, PlainRead::not_plain},
    {"ALinkToDevZero", Holder::zero_link, PlainRead::not_plain},
    {"ALinkToDevUrandom", Holder::urandom_link, PlainRead::not_plain},
    {"ALinkToAFifo", Holder::fifo_link, PlainRead::not_plain},
};

INSTANTIATE_TEST_SUITE_P(EachHolder, PlainFileHolders, ::testing::ValuesIn(kHolders),
                         [](const ::testing::TestParamInfo<HolderCase>& info) { return std::string(info.param.label); });

TEST(PlainFiles, AreReadToTheBoundAndSayWhetherMoreFollows) {
    rig::TempDir dir;
    const fs::path path = dir.path() / "text";
    std::string bytes;
    for (int i = 0; bytes.size() < 10'000; ++i) bytes += "line " + std::to_string(i) + "\r\n";
    write_bytes(path, bytes.substr(0, 10'000));
    struct Case {
        size_t bound;
        size_t got;
        bool cut;
    };
    // Block sizes of the reader (4096) and one either side of the file's size.
    for (const Case& c : {Case{10'000, 10'000, false}, Case{10'001, 10'000, false}, Case{9'999, 9'999, true},
                          Case{4'096, 4'096, true}, Case{0, 0, true}}) {
        SCOPED_TRACE(c.bound);
        const platform::PlainFileText got = platform::read_plain_file(path, c.bound);
        EXPECT_EQ(got.result, PlainRead::read);
        EXPECT_EQ(got.text, bytes.substr(0, c.got));
        EXPECT_EQ(got.cut, c.cut);
    }
}

// A sparse file of 4 GiB + 1 costs its bound: the key layout's read takes
// the first kKeyLayoutMaxBytes and not one more.
TEST(PlainFiles, AFileGrownTo4GiBIsReadToItsBound) {
    rig::TempDir dir;
    const fs::path path = dir.path() / "keyboard.cfg";
    write_bytes(path, "LAYOUT\n");
    std::error_code error;
    fs::resize_file(path, (uint64_t{4} << 30) + 1, error);
    if (error) GTEST_SKIP() << "the temp folder's file system refuses a sparse file of 4 GiB + 1";
    const std::string layout = platform::read_key_layout_file(path);
    ASSERT_EQ(layout.size(), platform::kKeyLayoutMaxBytes);
    EXPECT_EQ(layout.substr(0, 7), "LAYOUT\n");
    const platform::PlainFileText got = platform::read_plain_file(path, 64 * 1024);
    EXPECT_TRUE(got.cut);
    EXPECT_EQ(got.text.size(), 64u * 1024);
}

}  // namespace
