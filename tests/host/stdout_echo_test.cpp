// The echo of standard output and error: a reader that does not read never
// holds the writer's caller, loses the oldest lines (said once, with their
// number) and gets the newest; a reader that has gone gets nothing more.
#include "host/stdout_echo.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr size_t kSmallBuffer = 1024;
constexpr std::chrono::seconds kLimit{30};

struct Pipe {
    int read = -1;
    int write = -1;
    Pipe() {
        int fds[2] = {-1, -1};
        if (::pipe2(fds, O_CLOEXEC) != 0) return;
        read = fds[0];
        write = fds[1];
        ::fcntl(write, F_SETPIPE_SZ, 4096);
    }
    ~Pipe() {
        if (read >= 0) ::close(read);
        if (write >= 0) ::close(write);
    }
    // What the pipe holds now.
    std::string take() const {
        std::string got;
        char bytes[4096];
        pollfd ready{read, POLLIN, 0};
        while (::poll(&ready, 1, 0) > 0) {
            const ssize_t count = ::read(read, bytes, sizeof bytes);
            if (count <= 0) break;
            got.append(bytes, static_cast<size_t>(count));
        }
        return got;
    }
};

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

TEST(StreamEcho, AReaderThatDoesNotReadLosesTheOldestLinesToldOnceAndGetsTheNewest) {
    Pipe pipe;
    ASSERT_GE(pipe.read, 0);
    host::StreamEcho echo(pipe.write, kSmallBuffer);
    constexpr int kLines = 2000;  // far more than the pipe and the buffer hold
    for (int i = 0; i < kLines; ++i) echo.write("line " + std::to_string(i) + "\n");
    EXPECT_GT(echo.dropped_lines(), 0U);
    EXPECT_FALSE(echo.take_caught_up()) << "nothing read yet";

    std::string got;
    const auto end = std::chrono::steady_clock::now() + kLimit;
    while (!echo.drain(std::chrono::milliseconds(10)) && std::chrono::steady_clock::now() < end) got += pipe.take();
    got += pipe.take();
    const std::vector<std::string> lines = lines_of(got);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "line " + std::to_string(kLines - 1));
    // The lines before the notice are the first ones, those after it the last ones, in order.
    const std::string notice = "... " + std::to_string(echo.dropped_lines()) +
                               " lines of output dropped: the reader is slow";
    size_t at = 0;
    while (at < lines.size() && lines[at] != notice) ++at;
    ASSERT_LT(at, lines.size()) << got.substr(0, 2000);
    for (size_t i = 0; i < at; ++i) EXPECT_EQ(lines[i], "line " + std::to_string(i));
    const size_t after = lines.size() - at - 1;
    for (size_t i = 0; i < after; ++i) {
        EXPECT_EQ(lines[at + 1 + i], "line " + std::to_string(kLines - after + i));
    }
    EXPECT_EQ(at + after + echo.dropped_lines(), static_cast<size_t>(kLines));
    EXPECT_TRUE(echo.take_caught_up()) << "the reader has taken all: time to print the state again";
    EXPECT_FALSE(echo.take_caught_up());
}

TEST(StreamEcho, WhenNothingStallsEveryLineGoesOutAsWritten) {
    Pipe pipe;
    ASSERT_GE(pipe.read, 0);
    host::StreamEcho echo(pipe.write, kSmallBuffer);
    std::string written;
    std::string got;
    for (int i = 0; i < 300; ++i) {
        const std::string line = "MESSAGE: " + std::to_string(i) + "\n";
        echo.write(line);
        written += line;
        ASSERT_TRUE(echo.drain(kLimit));
        got += pipe.take();
    }
    EXPECT_EQ(got, written);
    EXPECT_EQ(echo.dropped_lines(), 0U);
    EXPECT_FALSE(echo.take_caught_up());
}

TEST(StreamEcho, AReaderThatHasGoneGetsNothingMoreAndTheWriterRunsOn) {
    ::signal(SIGPIPE, SIG_IGN);  // as the program does: a closed pipe is a failed write
    Pipe pipe;
    ASSERT_GE(pipe.read, 0);
    host::StreamEcho echo(pipe.write, kSmallBuffer);
    ::close(pipe.read);
    pipe.read = -1;
    const auto end = std::chrono::steady_clock::now() + kLimit;
    while (!echo.reader_gone() && std::chrono::steady_clock::now() < end) {
        echo.write("to nobody\n");
        echo.drain(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(echo.reader_gone());
    for (int i = 0; i < 10000; ++i) echo.write("still to nobody\n");
    EXPECT_TRUE(echo.drain(std::chrono::milliseconds(0))) << "nothing waits for a reader that has gone";
}

}  // namespace
