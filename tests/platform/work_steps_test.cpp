#include "platform/work_steps.h"

#include <gtest/gtest.h>
#include <sched.h>

#include <cstdlib>

namespace {

// The disk's worker made by a thread that runs under another policy than
// the program was started under (as the console's thread does inside its
// real-time share): the worker runs under the start's policy, never the
// maker's. In a process of its own, so that the worker is made there.
TEST(DiskWorker, RunsUnderTheProgramsStartPolicyNotUnderItsMakers) {
    const int start_policy = sched_getscheduler(0) & ~SCHED_RESET_ON_FORK;
    if (start_policy == SCHED_IDLE) GTEST_SKIP() << "started as idle work: no other policy to make the worker under";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            const sched_param none{};
            if (sched_setscheduler(0, SCHED_IDLE, &none) != 0) std::_Exit(100);
            platform::set_step_hook([](void*) {}, nullptr);
            platform::set_disk_wait_hook([] { return true; });
            auto policy_on_worker = [] { return sched_getscheduler(0) & ~SCHED_RESET_ON_FORK; };
            const int policy = platform::wait_for_disk_call(policy_on_worker);
            std::_Exit(platform::disk_worker_thread_id() != 0 ? policy : 101);
        },
        ::testing::ExitedWithCode(start_policy), "");
}

}  // namespace
