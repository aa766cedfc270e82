// The console program headless with a standard output nobody reads (a pipe
// left unread, as `| less` left unscrolled) or that nobody reads any more
// (the reader closed it, as `| head -3`): the show runs on, a cue's fade
// steps to its end, and the quit key or Ctrl-C end the program through its
// own end (exit code 1, each universe's stream-terminated packets). The
// program runs in a process of its own on a program directory of its own,
// sending to a loopback port of this test alone.
#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>

#include "../setup/demo_rig_files.h"
#include "console_process.h"
#include "readme_cue_keys.h"
#include "host/sacn.h"
#include "rig/program_dir.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr std::chrono::seconds kLimit{60};
constexpr int kIntensityAddress = 14;   // fixture 1 of the demo rig, universe 1
constexpr int kFixture2Intensity = 30;  // fixture 2's
// Value entries typed while the output stands still: far more output than
// the pipe and the program's buffer hold (each prints two message lines).
constexpr int kValueEntries = 600;

enum class Reader { unread, closed };
enum class End { quit_key, ctrl_c };

struct Case {
    const char* name;
    Reader reader;
    End end;
};

class StalledOutput : public host_test::ConsoleProcessTest {
protected:
    StalledOutput() : ConsoleProcessTest(20000) {}
    void TearDown() override {
        ConsoleProcessTest::TearDown();
        if (read_end >= 0) ::close(read_end);
    }
    fs::path output_path() const { return dir.folder() / "output.txt"; }
    std::string output() const { return read_text(output_path()); }
    fs::path errors_path() const { return dir.folder() / "errors.txt"; }
    // Takes what waits on the receiver: universe 1's levels, the levels
    // address 14 went through, the stream-terminated packets.
    void receive() {
        host::SacnPacket p{};
        while (::recv(receiver, p.data(), p.size(), MSG_DONTWAIT) == static_cast<ssize_t>(p.size())) {
            const int universe = p[113] << 8 | p[114];
            if ((p[host::kSacnOptionsOffset] & host::kSacnOptionStreamTerminated) != 0) {
                ++terminated[universe];
                continue;
            }
            ++packets[universe];
            if (universe != 1) continue;
            for (size_t a = 0; a < universe1.size(); ++a) universe1[a] = p[126 + a];
            intensities.insert(universe1[kIntensityAddress - 1]);
        }
    }
    template <typename Condition>
    bool wait_for(Condition condition) {
        const auto end = Clock::now() + kLimit;
        while (Clock::now() < end) {
            receive();
            if (condition()) return true;
            ::usleep(5000);
        }
        receive();
        return condition();
    }
    uint8_t level(int address) const { return universe1[static_cast<size_t>(address - 1)]; }
    // Waits for the program's end; its exit code, -1 when it did not end.
    int wait_for_end() {
        int status = 0;
        const bool ended = wait_for([&] { return ::waitpid(child, &status, WNOHANG) == child; });
        if (!ended) return -1;
        child = -1;
        receive();
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // The README's cue 2, stored with its point cue (fixture 1's INTENSITY
    // at 255, a 2 s fade-in), with the output to a file; the program ends.
    void store_cue_2() {
        ASSERT_NO_FATAL_FAILURE(start(output_path().string()));
        ASSERT_TRUE(wait_for([&] { return output().find("MESSAGE: ") != std::string::npos; })) << output();
        type(std::string(host_test::kReadmeCue2StoredAndRun));
        ASSERT_TRUE(wait_for([&] { return output().find("CUE 2.0 (PAGE 1) IS IN USE") != std::string::npos; }))
            << output();
        type("K*999");
        ASSERT_EQ(wait_for_end(), 1);
        ::close(key_pipe);
        key_pipe = -1;
    }

    // The program folder as it is, without the program and its output.
    void keep_program_folder(const fs::path& kept) const {
        for (const fs::directory_entry& entry : fs::directory_iterator(dir.folder())) {
            const fs::path name = entry.path().filename();
            if (name == "bravinox" || name == output_path().filename()) continue;
            fs::copy(entry.path(), kept / name, fs::copy_options::recursive);
        }
    }
    // A program directory of its own, with what keep_program_folder kept and the program.
    void lay_out_kept_folder(const fs::path& kept) {
        dir = rig::ProgramDir();
        fs::copy(kept, dir.folder(), fs::copy_options::recursive);
        host_test::place_program(dir.folder());
    }

    // Starts the program with its standard output a pipe of one page that
    // nobody reads, or whose reader has gone.
    void start_with_stalled_output(Reader reader) {
        int out[2] = {-1, -1};
        ASSERT_EQ(::pipe2(out, O_CLOEXEC), 0);
        ::fcntl(out[1], F_SETPIPE_SZ, 4096);
        read_end = out[0];
        if (reader == Reader::closed) {
            ::close(read_end);
            read_end = -1;
        }
        start({}, errors_path().string(), false, out[1]);
        ::close(out[1]);
    }

    int read_end = -1;
    std::array<uint8_t, 512> universe1{};
    std::set<uint8_t> intensities;
    std::map<int, int> packets;
    std::map<int, int> terminated;
};

TEST_F(StalledOutput, TheFadeRunsAndTheProgramEndsThroughItsEnd) {
    const Case cases[] = {
        {"unread, quit key", Reader::unread, End::quit_key},
        {"unread, Ctrl-C", Reader::unread, End::ctrl_c},
        {"reader gone, quit key", Reader::closed, End::quit_key},
    };
    // Cue 2 stored once; each case starts from a copy of that program folder.
    store_cue_2();
    if (HasFatalFailure()) return;
    const rig::TempDir stored;
    keep_program_folder(stored.path());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        lay_out_kept_folder(stored.path());

        start_with_stalled_output(c.reader);
        if (HasFatalFailure()) return;
        ASSERT_TRUE(wait_for([&] { return packets[1] > 0 && packets[2] > 0; }));
        // Output that fills the pipe many times over: fixture 2's intensity
        // set again and again, last to 77, which the stage shows.
        std::string entries = "K*077K*002K*134";
        for (int i = 0; i < kValueEntries; ++i) entries += "K*183" + std::to_string(100 + i % 100) + "\n";
        entries += "K*183077\n";
        type(entries);
        ASSERT_TRUE(wait_for([&] { return level(kFixture2Intensity) == 77; }))
            << "the keys after the stalled output were not taken";
        // Cue 2 fades fixture 1's intensity in from nothing, frame by frame.
        ASSERT_EQ(level(kIntensityAddress), 0);
        intensities.clear();
        type("K*077K*073K*002");
        ASSERT_TRUE(wait_for([&] { return level(kIntensityAddress) == 255; })) << "the fade did not reach its end";
        EXPECT_GE(intensities.size(), 20U) << "the fade went in " << intensities.size() << " steps";
        terminated.clear();
        if (c.end == End::quit_key) {
            type("K*999");
        } else {
            ::kill(child, SIGINT);
        }
        EXPECT_EQ(wait_for_end(), 1);
        EXPECT_EQ(terminated[1], host::kSacnTerminationPackets);
        EXPECT_EQ(terminated[2], host::kSacnTerminationPackets);
        // The lines the unread pipe never took are counted on standard
        // error; a reader that has gone is not told.
        const std::string errors = read_text(errors_path());
        const bool said = errors.find(" lines of output not written at the end: the reader is slow\n") != std::string::npos;
        EXPECT_EQ(said, c.reader == Reader::unread) << errors;
        end_program();
        if (read_end >= 0) ::close(read_end);
        read_end = -1;
        packets.clear();
        intensities.clear();
        universe1 = {};
    }
}

}  // namespace
