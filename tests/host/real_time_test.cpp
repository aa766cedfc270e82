// The console thread's switch to real-time scheduling and back: a policy
// the program was started under (chrt) stays through both; a thread of
// ordinary scheduling goes back to it.
#include "host/real_time.h"

#include <pthread.h>
#include <sched.h>

#include <gtest/gtest.h>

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

}  // namespace
