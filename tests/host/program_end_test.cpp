// The console program ending while sACN receivers listen: however it ends (its
// quit key, Ctrl-C), each universe it sent gets the stream-terminated packets,
// so the receivers release it at once. The program runs headless in a process
// of its own, on a program directory of its own, sending to a loopback address
// of this test alone.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include "host/sacn.h"
#include "console_process.h"
#include "rig/program_dir.h"

namespace {

namespace fs = std::filesystem;

constexpr std::chrono::seconds kStartLimit{60};
constexpr std::chrono::seconds kEndLimit{30};

// Where an address's level lies in a packet: the start code, then address 1.
constexpr size_t kSacnLevelsOffset = 126;
constexpr int kLeveledAddress = 14;  // fixture 1's intensity in the demo

struct Received {
    std::map<int, int> data;        // packets by universe
    std::map<int, int> terminated;  // stream-terminated packets by universe
    int data_full_on_14 = 0;        // data packets of universe 1 with address 14 at 255
    int terminated_full_on_14 = 0;  // and stream-terminated ones
};

// Takes what waits on the receiver into got.
void receive(int receiver, Received& got) {
    host::SacnPacket p{};
    while (::recv(receiver, p.data(), p.size(), 0) == static_cast<ssize_t>(p.size())) {
        const int universe = p[113] << 8 | p[114];
        const bool full_on_14 = universe == 1 && p[kSacnLevelsOffset + kLeveledAddress - 1] == 255;
        if ((p[host::kSacnOptionsOffset] & host::kSacnOptionStreamTerminated) != 0) {
            ++got.terminated[universe];
            if (full_on_14) ++got.terminated_full_on_14;
        } else {
            EXPECT_EQ(got.terminated[universe], 0) << "data after the end of universe " << universe;
            ++got.data[universe];
            if (full_on_14) ++got.data_full_on_14;
        }
    }
}

// The program takes its own folder as its program directory: the demo's,
// without its rig.
class ProgramEnd : public host_test::ConsoleProcessTest {
protected:
    ProgramEnd() : ConsoleProcessTest(200000, false) {}

    // Starts the program headless with a pipe for its keys.
    void start(const std::string& output = "/dev/null") { ConsoleProcessTest::start(output); }
    // Waits, receiving, until what the program printed holds text.
    bool wait_for_printed(const fs::path& output, const std::string& text) {
        const auto limit = std::chrono::steady_clock::now() + kStartLimit;
        while (std::chrono::steady_clock::now() < limit) {
            receive(receiver, got);
            if (read_text(output).find(text) != std::string::npos) return true;
        }
        return false;
    }
    // Waits until both universes of the card went out.
    bool wait_for_output() {
        const auto limit = std::chrono::steady_clock::now() + kStartLimit;
        while (std::chrono::steady_clock::now() < limit) {
            receive(receiver, got);
            if (got.data[1] > 0 && got.data[2] > 0) return true;
        }
        return false;
    }
    // Waits for the program's end; its exit code, -1 when it did not end.
    int wait_for_end() {
        const auto limit = std::chrono::steady_clock::now() + kEndLimit;
        int status = 0;
        while (std::chrono::steady_clock::now() < limit) {
            receive(receiver, got);
            if (::waitpid(child, &status, WNOHANG) == child) {
                child = -1;
                receive(receiver, got);
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
        }
        return -1;
    }

    Received got;
};

TEST_F(ProgramEnd, TheQuitKeyEndsBothUniversesWithThreeTerminatedPackets) {
    start();
    ASSERT_TRUE(wait_for_output());
    const std::string quit = "K*999";
    ASSERT_EQ(::write(key_pipe, quit.data(), quit.size()), static_cast<ssize_t>(quit.size()));
    EXPECT_EQ(wait_for_end(), 1);
    ::close(key_pipe);
    EXPECT_EQ(got.terminated[1], host::kSacnTerminationPackets);
    EXPECT_EQ(got.terminated[2], host::kSacnTerminationPackets);
}

// The README's first level and the quit key right behind it, in one write:
// the quit comes before any frame's work has computed the level, which
// still goes out in a data packet before the streams end.
TEST_F(ProgramEnd, TheLevelTheLastKeysSetGoesOutBeforeTheStreamsEnd) {
    setup_test::lay_out_demo_rig(dir);  // the demo's fixtures: fixture 1's intensity at address 14
    start();
    ASSERT_TRUE(wait_for_output());
    const std::string keys = "K*001K*143K*143K*134K*183255\nK*999";
    ASSERT_EQ(::write(key_pipe, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
    EXPECT_EQ(wait_for_end(), 1);
    ::close(key_pipe);
    EXPECT_GE(got.data_full_on_14, 1) << "address 14 never went out at 255";
    EXPECT_EQ(got.terminated_full_on_14, host::kSacnTerminationPackets);
    EXPECT_EQ(got.terminated[1], host::kSacnTerminationPackets);
}

TEST_F(ProgramEnd, CtrlCEndsBothUniversesWithThreeTerminatedPackets) {
    start();
    ASSERT_TRUE(wait_for_output());
    ::kill(child, SIGINT);
    EXPECT_EQ(wait_for_end(), 1);
    ::close(key_pipe);
    EXPECT_EQ(got.terminated[1], host::kSacnTerminationPackets);
    EXPECT_EQ(got.terminated[2], host::kSacnTerminationPackets);
}

// With the timecode screen open (EDIT opens it with its table editor),
// SIGTERM and the quit key end the program at once, through its end.
TEST_F(ProgramEnd, SigtermAndTheQuitKeyEndTheProgramWithTheTimecodeScreenOpen) {
    for (const bool quit_key : {false, true}) {
        SCOPED_TRACE(quit_key ? "quit key" : "SIGTERM");
        got = Received{};
        const fs::path output = dir.folder() / "output.txt";
        start(output.string());
        ASSERT_TRUE(wait_for_output());
        const std::string edit = "K*214";
        ASSERT_EQ(::write(key_pipe, edit.data(), edit.size()), static_cast<ssize_t>(edit.size()));
        ASSERT_TRUE(wait_for_printed(output, "MESSAGE: EDIT TIMECODE-TABLE (ESC=CANCEL)"));
        if (quit_key) {
            const std::string quit = "K*999";
            ASSERT_EQ(::write(key_pipe, quit.data(), quit.size()), static_cast<ssize_t>(quit.size()));
        } else {
            ::kill(child, SIGTERM);
        }
        EXPECT_EQ(wait_for_end(), 1);
        ::close(key_pipe);
        EXPECT_EQ(got.terminated[1], host::kSacnTerminationPackets);
        EXPECT_EQ(got.terminated[2], host::kSacnTerminationPackets);
    }
}

}  // namespace
