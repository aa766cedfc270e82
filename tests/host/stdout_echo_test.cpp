// The echo of standard output and error: a reader that does not read never
// holds the writer's caller, loses the oldest lines (said once, with their
// number) and gets the newest; a reader that has gone gets nothing more.
#include "host/stdout_echo.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "memcheck/safe_format.h"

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

// Standard output, standard error and the memory checker into one pipe
// (`2>&1`) read slowly: every line arrives whole, none spliced into another,
// and every line dropped on the way is counted in a notice of its writer.
TEST(StreamEcho, OutputErrorAndTheCheckerIntoOnePipeReadSlowlyKeepEveryLineWhole) {
    Pipe pipe;
    ASSERT_GE(pipe.read, 0);
    host::StreamEcho error(pipe.write, host::kEchoBufferBytes, nullptr, "standard error");
    host::StreamEcho output(pipe.write, host::kEchoBufferBytes, &error);
    const int checker = memcheck::mc_unwaiting_descriptor(pipe.write);
    const uint64_t checker_untold_before = memcheck::mc_unwritten_lines();
    std::atomic<bool> writing{true};
    constexpr int kLines = 600;
    // The reader looks away until this many lines of each writer are written:
    // more than a ring holds, so that lines of both kinds of writer are lost
    // however the threads are scheduled on a busy machine.
    constexpr int kLinesBeforeReading = 550;
    std::atomic<int> lines_written{0};
    std::string got;
    std::thread reader([&] {
        while (lines_written.load() < kLinesBeforeReading) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // A slow reader: a little at a time, until the writers are done and
        // everything is in.
        char bytes[97];
        for (;;) {
            pollfd ready{pipe.read, POLLIN, 0};
            if (::poll(&ready, 1, 200) <= 0) {
                if (!writing.load()) return;
                continue;
            }
            const ssize_t count = ::read(pipe.read, bytes, sizeof bytes);
            if (count <= 0) return;
            got.append(bytes, static_cast<size_t>(count));
            std::this_thread::sleep_for(std::chrono::microseconds(300));
        }
    });
    // Lines of many lengths, so that no write falls on a line's end by chance.
    const auto line = [](const char* who, int i) {
        return std::string(who) + " " + std::to_string(i) + " " + std::string(static_cast<size_t>(i * 37 % 150), 'x') + " end\n";
    };
    int checker_lines = 0;
    for (int i = 0; i < kLines; ++i) {
        output.write(line("out", i));
        error.write(line("err", i));
        if (i % 10 == 0) {
            const std::string text = line("chk", i);
            memcheck::mc_write_unwaiting(checker, text.data(), text.size());
            ++checker_lines;
        }
        if (i % 50 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        lines_written = i + 1;
    }
    output.drain(kLimit);
    error.drain(kLimit);
    memcheck::mc_say_unwritten_lines(checker, 20000);
    writing = false;
    reader.join();
    memcheck::mc_close_unwaiting(checker, pipe.write);

    std::map<std::string, int> arrived;
    uint64_t echo_told = 0;
    uint64_t checker_told = 0;
    const std::string echo_notice = " lines of output dropped: the reader is slow";
    const std::string checker_notice = " lines of memory checker output dropped: the reader is slow";
    for (const std::string& text : lines_of(got)) {
        // "... 3 lines of ..." or "... 1 line of ...".
        const auto count = [&](const std::string& end) -> uint64_t {
            const std::string one = " line " + end.substr(std::string(" lines ").size());
            return text.starts_with("... ") && (text.ends_with(end) || text.ends_with(one)) ? std::stoull(text.substr(4))
                                                                                          : 0;
        };
        if (const uint64_t n = count(checker_notice); n > 0) {
            checker_told += n;
            continue;
        }
        if (const uint64_t n = count(echo_notice); n > 0) {
            echo_told += n;
            continue;
        }
        const std::string who = text.substr(0, 3);
        ASSERT_TRUE(who == "out" || who == "err" || who == "chk") << "spliced: " << text;
        const int i = std::stoi(text.substr(4));
        ASSERT_EQ(text + "\n", line(who.c_str(), i)) << "spliced";
        ++arrived[who];
    }
    // The reader was slow enough to lose lines of both kinds of writer.
    EXPECT_GT(echo_told, 0U);
    EXPECT_GT(checker_told, 0U);
    EXPECT_EQ(arrived["out"] + arrived["err"] + static_cast<int>(echo_told), 2 * kLines);
    EXPECT_EQ(echo_told, output.dropped_lines() + error.dropped_lines());
    EXPECT_EQ(static_cast<uint64_t>(arrived["chk"]) + checker_told, static_cast<uint64_t>(checker_lines));
    EXPECT_EQ(memcheck::mc_unwritten_lines(), checker_untold_before);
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

// Standard output a file on a full disk (/dev/full refuses every write as
// such a disk does): the output is not taken for a reader that has gone;
// standard error says so once, however much more is refused.
TEST(StreamEcho, AnOutputThatRefusesWritesIsSaidOnceOnStandardError) {
    Pipe errors;
    ASSERT_GE(errors.read, 0);
    const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(full, 0);
    {
        host::StreamEcho error_echo(errors.write, kSmallBuffer, nullptr, "standard error");
        host::StreamEcho echo(full, kSmallBuffer, &error_echo, "standard output");
        for (int round = 0; round < 3; ++round) {
            for (int i = 0; i < 50; ++i) echo.write("MESSAGE: " + std::to_string(i) + "\n");
            ASSERT_TRUE(echo.drain(kLimit));
        }
        EXPECT_TRUE(echo.write_failed());
        EXPECT_FALSE(echo.reader_gone());
        ASSERT_TRUE(error_echo.drain(kLimit));
        const std::vector<std::string> said = lines_of(errors.take());
        ASSERT_EQ(said.size(), 1u);
        EXPECT_TRUE(said[0].ends_with(": standard output: No space left on device; what it refuses is lost")) << said[0];
    }
    ::close(full);
}

// The writer waits inside a write for a reader that has stopped reading
// (it took one page of the output, then nothing more): the program's
// thread echoes on without waiting, and the echo's stop still ends the
// writer.
TEST(StreamEcho, AStopEndsAWriterThatWaitsForAStalledReader) {
    Pipe pipe;
    ASSERT_GE(pipe.read, 0);
    // The pipe full before the echo starts, as in the test above.
    const int flags = ::fcntl(pipe.write, F_GETFL);
    ::fcntl(pipe.write, F_SETFL, flags | O_NONBLOCK);
    while (::write(pipe.write, "\n", 1) == 1) {
    }
    ::fcntl(pipe.write, F_SETFL, flags);
    auto echo = std::make_unique<host::StreamEcho>(pipe.write, 4 * host::kEchoWriteBytes);
    // More than the buffer and the writer's chunk hold together (the writer
    // may take its chunk before or after these writes): lines are dropped,
    // and the writer's next write carries the notice of the dropped lines
    // and a whole write's bytes, more than the one page the pipe has room
    // for once the reader takes a page.
    for (int i = 0; i < 4000; ++i) echo->write("line " + std::to_string(i) + "\n");
    ASSERT_GT(echo->dropped_lines(), 0u);
    char page[4096];
    ASSERT_EQ(::read(pipe.read, page, sizeof page), static_cast<ssize_t>(sizeof page));
    // The writer has written into the page it was given: it now waits for
    // more room, which the stalled reader never gives.
    pollfd written{pipe.read, POLLIN, 0};
    ASSERT_EQ(::poll(&written, 1, static_cast<int>(std::chrono::milliseconds(kLimit).count())), 1);
    // Meanwhile the program's thread echoes on, each line at once: the
    // buffer keeps the newest, and counts the rest dropped.
    const uint64_t dropped_before = echo->dropped_lines();
    constexpr int kMore = 2000;
    for (int i = 0; i < kMore; ++i) echo->write("more " + std::to_string(1000 + i) + "\n");
    const uint64_t kept_at_most = 4 * host::kEchoWriteBytes / std::string("more 1000\n").size();
    EXPECT_GE(echo->dropped_lines() - dropped_before, kMore - kept_at_most);
    std::atomic<bool> stopped{false};
    std::thread stopper([&] {
        echo.reset();
        stopped = true;
    });
    // Wait for the stop to end; past the limit the reader reads again,
    // so that a writer that did not stop lets the test end.
    for (const auto end = std::chrono::steady_clock::now() + kLimit; !stopped && std::chrono::steady_clock::now() < end;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    const bool stopped_while_stalled = stopped;
    while (!stopped) pipe.take();
    stopper.join();
    EXPECT_TRUE(stopped_while_stalled) << "the stop waited for the reader";
}

// At the end a reader that read slowly and stalled: every line written is
// one the reader got whole, one a notice counted as dropped, or one the
// stop counts as unwritten (a line cut in its write among them).
TEST(StreamEcho, AStopCountsEveryLineItLeavesUnwritten) {
    for (const size_t taken_before_stop : {size_t{0}, size_t{4096}, size_t{3 * 4096}}) {
        SCOPED_TRACE(taken_before_stop);
        Pipe pipe;
        ASSERT_GE(pipe.read, 0);
        auto echo = std::make_unique<host::StreamEcho>(pipe.write, 4 * host::kEchoWriteBytes);
        constexpr uint64_t kLines = 3000;
        for (uint64_t i = 0; i < kLines; ++i) echo->write("line " + std::to_string(i) + "\n");
        std::string got;
        while (got.size() < taken_before_stop) {
            pollfd ready{pipe.read, POLLIN, 0};
            ASSERT_EQ(::poll(&ready, 1, static_cast<int>(std::chrono::milliseconds(kLimit).count())), 1);
            char page[4096];
            const ssize_t count = ::read(pipe.read, page, std::min(sizeof page, taken_before_stop - got.size()));
            ASSERT_GT(count, 0);
            got.append(page, static_cast<size_t>(count));
        }
        // Whatever the writer does meanwhile (it may have written the page
        // just taken), the stop counts what it leaves.
        const uint64_t unwritten = echo->stop_and_count_unwritten();
        got += pipe.take();
        uint64_t whole = 0;
        uint64_t told = 0;
        for (const std::string& line : lines_of(got.substr(0, got.rfind('\n') + 1))) {
            if (line.starts_with("... ")) {
                told += std::stoull(line.substr(4));
            } else {
                ASSERT_TRUE(line.starts_with("line ")) << line;
                ++whole;
            }
        }
        EXPECT_GT(unwritten, 0U);
        EXPECT_LE(told, echo->dropped_lines());
        EXPECT_EQ(whole + told + unwritten, kLines)
            << whole << " read whole, " << told << " told dropped, " << unwritten << " counted unwritten";
    }
}

// Started with standard output (or input, or error) closed, `>&-`: the
// descriptor is /dev/null before anything else can take its number, so
// the next descriptor opened (here an eventfd, as the echo opens) is no
// standard one and what is printed goes nowhere instead of into it. In a
// child, whose descriptors are its own.
TEST(StandardDescriptors, OneTheProgramWasStartedWithoutIsNullNotTheNextOpened) {
    for (const int closed : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
        SCOPED_TRACE(closed);
        std::fflush(nullptr);
        const pid_t child = ::fork();
        if (child == 0) {
            ::close(closed);
            host::hold_standard_descriptors();
            struct stat held {};
            struct stat null {};
            if (::fstat(closed, &held) != 0 || ::stat("/dev/null", &null) != 0) ::_exit(2);
            if (held.st_rdev != null.st_rdev || !S_ISCHR(held.st_mode)) ::_exit(3);
            const int next = ::eventfd(0, 0);
            ::_exit(next > STDERR_FILENO ? 0 : 4);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << "2: not open, 3: not /dev/null, 4: the next descriptor took its number";
    }
}

}  // namespace
