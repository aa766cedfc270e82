// What the checker writes to standard output and standard error (a crash
// report; the log's lines when the log cannot be opened) never waits for a
// reader that does not read: what the output cannot take at once is
// dropped, and the program goes on (or, after a fault, on to its end). Run
// in a child process, whose alarm ends a write that waits.
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

#include "memcheck/log.h"
#include "memcheck/memcheck.h"
#include "memcheck_fixture.h"

namespace {

// An address no page is mapped at, read where the optimiser does not follow
// it: a write through it faults.
int* volatile unmapped_address = reinterpret_cast<int*>(16);

using namespace memcheck;
using mctest::MemcheckTest;

constexpr unsigned kHangGuard_s = 20;  // ends a child whose write waits
constexpr int kPipeBytes = 4096;

// A pipe of one page onto target (the target keeps the pipe's blocking
// mode), filled first when full; its read end stays open and unread.
struct UnreadPipe {
    int read_end = -1;
    size_t filled = 0;  // bytes put in before
};
UnreadPipe unread_pipe_on(int target, bool full) {
    int fds[2] = {-1, -1};
    if (::pipe(fds) != 0) _exit(90);
    ::fcntl(fds[1], F_SETPIPE_SZ, kPipeBytes);
    UnreadPipe pipe{fds[0], 0};
    if (full) {
        ::fcntl(fds[1], F_SETFL, O_NONBLOCK);
        while (::write(fds[1], "x", 1) == 1) ++pipe.filled;
        ::fcntl(fds[1], F_SETFL, 0);
    }
    if (::dup2(fds[1], target) != target) _exit(91);
    ::close(fds[1]);
    return pipe;
}

// What the pipe holds now.
std::string take(int read_end) {
    std::string got;
    char bytes[kPipeBytes];
    pollfd ready{read_end, POLLIN, 0};
    while (::poll(&ready, 1, 0) > 0) {
        const ssize_t count = ::read(read_end, bytes, sizeof bytes);
        if (count <= 0) break;
        got.append(bytes, static_cast<size_t>(count));
    }
    return got;
}

McSettings with_exceptions() {
    McSettings s = mctest::test_settings();
    s.flags |= kSetExceptionHandling;
    return s;
}

// The log cannot be opened (a folder has its name), so its lines go to
// standard error, a pipe nobody reads: far more lines than it takes, and
// the child goes on to its end. With room in the pipe, it holds the first
// lines whole.
TEST_F(MemcheckTest, LogLinesOnAnUnreadStandardErrorNeverHoldTheProgram) {
    ASSERT_EQ(::mkdir(memcheck_log(), 0755), 0);
    configure(mctest::test_settings());
    for (const bool full : {true, false}) {
        SCOPED_TRACE(full ? "a full pipe" : "a pipe with room");
        const mctest::ChildRun run = mctest::run_in_child([full] {
            alarm(kHangGuard_s);
            const UnreadPipe pipe = unread_pipe_on(STDERR_FILENO, full);
            mc_startcheck(nullptr, 1, "TEST");
            for (int i = 0; i < 1000; ++i) mc_log_line("line %04d of the log that cannot be opened\n", i);
            // What the pipe took, then whether the shared descriptor kept
            // its blocking mode.
            const std::string got = take(pipe.read_end).substr(pipe.filled);
            const bool blocking = (::fcntl(STDERR_FILENO, F_GETFL) & O_NONBLOCK) == 0;
            std::printf("%sblocking %d\n", got.c_str(), blocking ? 1 : 0);
        });
        ASSERT_TRUE(WIFEXITED(run.status)) << "the child was ended by signal " << WTERMSIG(run.status);
        EXPECT_EQ(WEXITSTATUS(run.status), 0);
        // A full pipe takes nothing; one of a page why, then the lines that fit, whole.
        std::string fitted = full ? "" : "MEMCHECK.LOG is not a file, not written into: the log follows here\n";
        for (int i = 0; !full; ++i) {
            std::array<char, 64> line{};
            std::snprintf(line.data(), line.size(), "line %04d of the log that cannot be opened\n", i);
            if (fitted.size() + std::strlen(line.data()) > kPipeBytes) break;
            fitted += line.data();
        }
        EXPECT_EQ(run.out, fitted + "blocking 1\n");
    }
}

// A FIFO at the log's name, with no reader and with one that never reads:
// the log is not opened there (no wait at the open, no line into it), its
// lines go to standard error, and the FIFO stays as it was.
TEST_F(MemcheckTest, AFifoAtTheLogsNameIsNoLogAndNeverHoldsTheProgram) {
    ASSERT_EQ(::mkfifo(memcheck_log(), 0644), 0);
    configure(mctest::test_settings());
    for (const bool reader : {false, true}) {
        SCOPED_TRACE(reader ? "a reader that never reads" : "no reader");
        const int held = reader ? ::open(memcheck_log(), O_RDONLY | O_NONBLOCK) : -1;
        const mctest::ChildRun run = mctest::run_in_child([] {
            alarm(kHangGuard_s);
            mc_startcheck(nullptr, 1, "TEST");
            for (int i = 0; i < 1000; ++i) mc_log_line("line %04d of a log at a FIFO's name\n", i);
            std::printf("ended\n");
        });
        if (held >= 0) {
            EXPECT_EQ(take(held), "") << "a line went into the FIFO";
            ::close(held);
        }
        ASSERT_TRUE(WIFEXITED(run.status)) << "the child was ended by signal " << WTERMSIG(run.status);
        EXPECT_EQ(WEXITSTATUS(run.status), 0);
        EXPECT_EQ(run.out, "ended\n");
        struct stat what {};
        ASSERT_EQ(::lstat(memcheck_log(), &what), 0);
        EXPECT_TRUE(S_ISFIFO(what.st_mode));
    }
}

// A link or a second name at the log's name: nothing is written, emptied
// or made through it (a file outside, the target of a dangling link, the
// file of another name in other letter case), the link stays, and the lines
// go to standard error after a line that says why.
TEST_F(MemcheckTest, ALinkAtTheLogsNameIsNeverWrittenThrough) {
    namespace fs = std::filesystem;
    std::string pattern = (fs::temp_directory_path() / "mcoutside.XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const fs::path outside_folder = pattern;
    const fs::path outside = outside_folder / "kept.txt";
    const fs::path nowhere = outside_folder / "made.txt";
    const std::string kept = "the operator's own file\n";
    const std::string is_a_link = "MEMCHECK.LOG is a link, not written into: the log follows here\n";
    const std::string has_another = "MEMCHECK.LOG has another link, not written into: the log follows here\n";
    const struct {
        const char* label;
        std::function<void()> make;
        const std::string& said;
        fs::path untouched;  // a file that keeps its bytes
    } cases[] = {
        {"a symbolic link to a file outside", [&] { fs::create_symlink(outside, memcheck_log()); }, is_a_link, outside},
        {"a dangling link", [&] { fs::create_symlink(nowhere, memcheck_log()); }, is_a_link, outside},
        {"a link to itself", [&] { fs::create_symlink(memcheck_log(), memcheck_log()); }, is_a_link, outside},
        {"a link to its name in other letter case",
         [&] {
             mctest::write_file("memcheck.log", {kept.begin(), kept.end()});
             fs::create_symlink("memcheck.log", memcheck_log());
         },
         is_a_link, "memcheck.log"},
        {"a second name in other letter case",
         [&] {
             mctest::write_file("memcheck.log", {kept.begin(), kept.end()});
             fs::create_hard_link("memcheck.log", memcheck_log());
         },
         has_another, "memcheck.log"},
        {"a hard link to a file outside", [&] { fs::create_hard_link(outside, memcheck_log()); }, has_another, outside},
    };
    configure(mctest::test_settings());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        mctest::write_file(outside.string(), {kept.begin(), kept.end()});
        std::error_code error;
        fs::remove(memcheck_log(), error);
        fs::remove("memcheck.log", error);
        c.make();
        const fs::file_type held_by = fs::symlink_status(memcheck_log()).type();
        const mctest::ChildRun run = mctest::run_in_child([] {
            alarm(kHangGuard_s);
            const UnreadPipe pipe = unread_pipe_on(STDERR_FILENO, false);
            mc_startcheck(nullptr, 1, "TEST");
            mc_log_line("a line of the log\n");
            mc_at_exit();
            std::printf("%s", take(pipe.read_end).c_str());
        });
        ASSERT_TRUE(WIFEXITED(run.status)) << "the child was ended by signal " << WTERMSIG(run.status);
        EXPECT_EQ(run.out.substr(0, c.said.size()), c.said);
        EXPECT_NE(run.out.find("a line of the log\n"), std::string::npos) << run.out;
        EXPECT_EQ(mctest::read_file(c.untouched.string()), kept);
        EXPECT_FALSE(fs::exists(fs::symlink_status(nowhere))) << "made through the link";
        EXPECT_EQ(fs::symlink_status(memcheck_log()).type(), held_by);
    }
    std::error_code error;
    fs::remove_all(outside_folder, error);
}

// A fault while standard output is a pipe nobody reads: the report goes to
// the log whole, and the fault reaches its default end.
TEST_F(MemcheckTest, ACrashReportOnAnUnreadStandardOutputReachesItsEnd) {
    configure(with_exceptions());
    const mctest::ChildRun run = mctest::run_in_child([] {
        alarm(kHangGuard_s);
        unread_pipe_on(STDOUT_FILENO, true);
        mc_startcheck(nullptr, 1, "TEST");
        mc_note_location(31, "UNREAD");
        *unmapped_address = 1;
    });
    // Its end is the fault's (the sanitizers' report, or SIGSEGV), not the alarm's.
    EXPECT_FALSE(WIFSIGNALED(run.status) && WTERMSIG(run.status) == SIGALRM) << "the report waited for the reader";
    EXPECT_FALSE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0);
    EXPECT_TRUE(log_has("    Exception occurred at UNREAD(31)."));
    const int comment = log_find("  Comment: Trace leading to processor exception");
    EXPECT_GT(comment, 0);
    EXPECT_GT(log_find("End of run summary:", comment), comment);
}

}  // namespace
