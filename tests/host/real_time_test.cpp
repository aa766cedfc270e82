// The console thread's switch to real-time scheduling and back: a policy
// the program was started under (chrt) stays through both; a thread of
// ordinary scheduling goes back to it.
#include "host/real_time.h"

#include <pthread.h>
#include <sched.h>

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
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

}  // namespace
