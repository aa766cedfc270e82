// The console thread's switch to real-time scheduling and back: a policy
// the program was started under (chrt) stays through both; a thread of
// ordinary scheduling goes back to it.
#include "host/real_time.h"

#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <optional>
#include <thread>

namespace {

struct Switched {
    bool set = false;          // the starting policy could be set
    bool raised = false;       // what raise_own_priority answered
    int while_raised = -1;     // the policy after the raise
    int after_lowering = -1;   // the policy after the lowering
    int priority_after = -1;   // the priority after the lowering
};

// In a thread of its own, started under the policy: the switch up, then down.
Switched switch_up_and_down(int policy, int priority = 0) {
    Switched seen;
    std::thread thread([&] {
        const sched_param start{priority};
        seen.set = sched_setscheduler(0, policy, &start) == 0;
        if (!seen.set) return;
        seen.raised = host::raise_own_priority(sched_get_priority_min(SCHED_FIFO));
        seen.while_raised = sched_getscheduler(0);
        host::lower_own_priority();
        seen.after_lowering = sched_getscheduler(0);
        sched_param after{};
        if (sched_getparam(0, &after) == 0) seen.priority_after = after.sched_priority;
    });
    thread.join();
    return seen;
}

TEST(RealTimeSwitch, APolicyTheProgramWasStartedUnderStaysThroughTheSwitch) {
    for (const int policy : {SCHED_BATCH, SCHED_IDLE}) {
        SCOPED_TRACE(policy == SCHED_BATCH ? "SCHED_BATCH" : "SCHED_IDLE");
        const Switched seen = switch_up_and_down(policy);
        ASSERT_TRUE(seen.set);
        EXPECT_FALSE(seen.raised) << "the thread does not run real-time";
        EXPECT_EQ(seen.while_raised, policy);
        EXPECT_EQ(seen.after_lowering, policy);
    }
}

// chrt -f 20: the thread runs real-time at the user's priority, which the
// switch neither lowers to its own nor drops at its end.
TEST(RealTimeSwitch, ARealTimePolicySetOutsideKeepsItsPriority) {
    constexpr int kUsersPriority = 20;
    const Switched seen = switch_up_and_down(SCHED_FIFO, kUsersPriority);
    if (!seen.set) GTEST_SKIP() << "this process may not run a thread real-time";
    EXPECT_TRUE(seen.raised);
    EXPECT_EQ(seen.while_raised, SCHED_FIFO);
    EXPECT_EQ(seen.after_lowering, SCHED_FIFO);
    EXPECT_EQ(seen.priority_after, kUsersPriority);
}

// Ordinary scheduling: raised where the system grants it, and back to
// ordinary scheduling after (not left real-time).
TEST(RealTimeSwitch, AnOrdinaryThreadIsRaisedWhereGrantedAndComesBack) {
    const Switched seen = switch_up_and_down(SCHED_OTHER);
    ASSERT_TRUE(seen.set);
    EXPECT_EQ(seen.while_raised, seen.raised ? SCHED_FIFO : SCHED_OTHER);
    EXPECT_EQ(seen.after_lowering, SCHED_OTHER);
}

// The thread's own time on a core.
std::chrono::microseconds cpu_time() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return std::chrono::seconds(now.tv_sec) +
           std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::nanoseconds(now.tv_nsec));
}

// A raised thread that computes without a system call past its bound runs
// as an ordinary thread again (lowered from the bound's timer); one that
// ends its bound in time stays raised. A policy set outside is left alone.
TEST(RealTimeBound, AThreadPastItsBoundRunsAsAnOrdinaryThread) {
    struct Seen {
        bool raised = false;
        int after_spin = -1;
        bool lowered = false;
        std::chrono::microseconds spent{};
        int after_short = -1;
        bool lowered_short = true;
    } seen;
    constexpr std::chrono::microseconds kBound{5000};
    std::thread thread([&] {
        host::RealTimeBound bound;
        seen.raised = host::raise_own_priority(sched_get_priority_min(SCHED_FIFO));
        if (!seen.raised) return;
        bound.set(kBound);
        // Spins on the thread's own time, well past the bound (the timer
        // goes off at a tick of the system's clock after it).
        const auto from = cpu_time();
        volatile uint64_t sum = 0;
        while (cpu_time() - from < 20 * kBound && sched_getscheduler(0) == SCHED_FIFO) sum = sum + 1;
        seen.after_spin = sched_getscheduler(0);
        seen.spent = bound.end(seen.lowered);
        host::raise_own_priority(sched_get_priority_min(SCHED_FIFO));
        bound.set(kBound);
        bound.end(seen.lowered_short);
        seen.after_short = sched_getscheduler(0);
        host::lower_own_priority();
    });
    thread.join();
    if (!seen.raised) GTEST_SKIP() << "this process may not run a thread real-time";
    EXPECT_EQ(seen.after_spin, SCHED_OTHER);
    EXPECT_TRUE(seen.lowered);
    EXPECT_GE(seen.spent, kBound);
    EXPECT_LT(seen.spent, 20 * kBound);
    EXPECT_FALSE(seen.lowered_short);
    EXPECT_EQ(seen.after_short, SCHED_FIFO);
}

// SIGXCPU sent for another reason (RLIMIT_CPU, RLIMIT_RTTIME on another
// thread, `kill -XCPU`): to a DMX sender at real-time priority, to the
// process while the bounded thread runs its bound (another thread takes it),
// or to the bounded thread itself. No thread but the bounded one changes
// its scheduling, and that one only while its bound runs, as its own timer
// would: its bound says so, and the thread is raised, bounded and lowered
// again as before (never left at real-time priority).
TEST(RealTimeBound, AStraySignalLowersNoOtherThreadAndLeavesTheBoundedOneBounded) {
    struct Seen {
        bool raised = false;
        int sender_after_signal = -1;
        bool process_signal_taken = false;
        int after_process_signal = -1;
        bool lowered_by_process_signal = true;
        int after_unbounded_signal = -1;
        int after_lowering = -1;
        bool lowered_by_own_signal = false;
        int after_own_signal = -1;
        bool raised_again = false;
        bool lowered_after = true;
        int after_last_lowering = -1;
    } seen;
    constexpr std::chrono::microseconds kLongBound{10'000'000};
    std::thread console([&] {
        host::RealTimeBound bound;
        seen.raised = host::raise_own_priority(sched_get_priority_min(SCHED_FIFO));
        if (!seen.raised) return;
        bound.set(kLongBound);
        // A sender started now runs at real-time priority as this thread
        // does (it inherits the policy); the signal goes to it.
        std::thread sender([&] {
            pthread_kill(pthread_self(), host::kRealTimeBoundSignal);
            seen.sender_after_signal = sched_getscheduler(0);
        });
        sender.join();
        // To the process: with the signal held back here, another thread
        // takes it (as soon as a busy machine runs it).
        sigset_t xcpu;
        sigemptyset(&xcpu);
        sigaddset(&xcpu, host::kRealTimeBoundSignal);
        pthread_sigmask(SIG_BLOCK, &xcpu, nullptr);
        kill(getpid(), host::kRealTimeBoundSignal);
        const auto taken = [] {
            sigset_t pending;
            return sigpending(&pending) == 0 && sigismember(&pending, host::kRealTimeBoundSignal) == 0;
        };
        for (const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
             !taken() && std::chrono::steady_clock::now() < limit;) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        seen.process_signal_taken = taken();
        pthread_sigmask(SIG_UNBLOCK, &xcpu, nullptr);
        seen.after_process_signal = sched_getscheduler(0);
        bound.end(seen.lowered_by_process_signal);
        // Raised without a bound (the frame's work): the signal leaves it.
        pthread_kill(pthread_self(), host::kRealTimeBoundSignal);
        seen.after_unbounded_signal = sched_getscheduler(0);
        host::lower_own_priority();
        seen.after_lowering = sched_getscheduler(0);
        // Raised and bounded: the signal lowers it, as the bound would.
        host::raise_own_priority(sched_get_priority_min(SCHED_FIFO));
        bound.set(kLongBound);
        pthread_kill(pthread_self(), host::kRealTimeBoundSignal);
        seen.after_own_signal = sched_getscheduler(0);
        bound.end(seen.lowered_by_own_signal);
        seen.raised_again = host::raise_own_priority(sched_get_priority_min(SCHED_FIFO));
        bound.set(kLongBound);
        bound.end(seen.lowered_after);
        host::lower_own_priority();
        seen.after_last_lowering = sched_getscheduler(0);
    });
    console.join();
    if (!seen.raised) GTEST_SKIP() << "this process may not run a thread real-time";
    EXPECT_EQ(seen.sender_after_signal, SCHED_FIFO);
    ASSERT_TRUE(seen.process_signal_taken) << "no other thread took the signal sent to the process";
    EXPECT_EQ(seen.after_process_signal, SCHED_FIFO);
    EXPECT_FALSE(seen.lowered_by_process_signal);
    EXPECT_EQ(seen.after_unbounded_signal, SCHED_FIFO);
    EXPECT_EQ(seen.after_lowering, SCHED_OTHER) << "not left at real-time priority";
    EXPECT_EQ(seen.after_own_signal, SCHED_OTHER);
    EXPECT_TRUE(seen.lowered_by_own_signal);
    EXPECT_TRUE(seen.raised_again);
    EXPECT_FALSE(seen.lowered_after);
    EXPECT_EQ(seen.after_last_lowering, SCHED_OTHER);
}

// The system's limit on a run at real-time priority without a sleep
// (RLIMIT_RTTIME): its soft limit (the lower), none when unlimited; a
// thread of short runs (a DMX sender) is raised only where a run and a tick
// of the system's clock fit it. Each limit is set in a child process (a
// lowered hard limit may not be raised again).
TEST(RealTimeBound, TheSystemsLimitOnARealTimeRunIsItsSoftLimit) {
    struct Row {
        rlim_t soft;
        rlim_t hard;
        std::optional<std::chrono::microseconds> limit;
        bool short_runs_allowed;
    };
    const Row rows[] = {
        {RLIM_INFINITY, RLIM_INFINITY, std::nullopt, true},
        {50'000, 300'000, std::chrono::microseconds(50'000), true},
        {200'000, RLIM_INFINITY, std::chrono::microseconds(200'000), true},
        {10'000, 10'000, std::chrono::microseconds(10'000), false},
        {0, 0, std::chrono::microseconds(0), false},
    };
    rlimit now{};
    ASSERT_EQ(getrlimit(RLIMIT_RTTIME, &now), 0);
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.soft << ":" << row.hard);
        if (now.rlim_max != RLIM_INFINITY && row.hard > now.rlim_max) continue;  // not this process's to set
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            const rlimit limit{row.soft, row.hard};
            if (setrlimit(RLIMIT_RTTIME, &limit) != 0) _exit(3);
            if (host::real_time_run_limit() != row.limit) _exit(4);
            _exit(host::real_time_run_allowed(host::kShortRealTimeRun) == row.short_runs_allowed ? 0 : 5);
        }
        int status = -1;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << "3: not set, 4: another limit read, 5: short runs judged wrong";
    }
}

}  // namespace
