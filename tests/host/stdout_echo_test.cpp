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
    // The reader has not read what the pipe holds: it is full before the
    // echo starts, so the echo's thread can write nothing, however soon it runs.
    const int flags = ::fcntl(pipe.write, F_GETFL);
    ::fcntl(pipe.write, F_SETFL, flags | O_NONBLOCK);
    size_t unread = 0;
    while (::write(pipe.write, "\n", 1) == 1) ++unread;
    ::fcntl(pipe.write, F_SETFL, flags);
    ASSERT_GT(unread, 0U);
    host::StreamEcho echo(pipe.write, kSmallBuffer);
    constexpr int kLines = 2000;  // far more than the buffer holds
    for (int i = 0; i < kLines; ++i) echo.write("line " + std::to_string(i) + "\n");
    EXPECT_GT(echo.dropped_lines(), 0U);
    EXPECT_FALSE(echo.take_caught_up()) << "nothing read yet";

    std::string got;
    const auto end = std::chrono::steady_clock::now() + kLimit;
    while (!echo.drain(std::chrono::milliseconds(10)) && std::chrono::steady_clock::now() < end) got += pipe.take();
    got += pipe.take();
    ASSERT_GE(got.size(), unread);
    EXPECT_EQ(got.substr(0, unread), std::string(unread, '\n'));
    const std::vector<std::string> lines = lines_of(got.substr(unread));
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "line " + std::to_string(kLines - 1));
    // Each line the reader got is a line written, in order, or a notice that
    // names exactly how many lines were dropped between the lines around it
    // (when the echo's thread took its first lines is up to the system).
    const std::string notice_start = "... ";
    const std::string notice_end = " lines of output dropped: the reader is slow";
    int last = -1;
    uint64_t told = 0;
    uint64_t untold = 0;  // dropped since the last notice
    int notices = 0;
    for (const std::string& line : lines) {
        if (line.starts_with(notice_start) && line.ends_with(notice_end)) {
            ASSERT_EQ(untold, 0U) << "a notice follows a notice: " << line;
            untold = std::stoull(line.substr(notice_start.size()));
            told += untold;
            ++notices;
            continue;
        }
        ASSERT_TRUE(line.starts_with("line ")) << line;
        const int number = std::stoi(line.substr(5));
        EXPECT_EQ(static_cast<uint64_t>(number - last - 1), untold) << "before " << line;
        last = number;
        untold = 0;
    }
    EXPECT_GE(notices, 1);
    EXPECT_EQ(told, echo.dropped_lines());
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
