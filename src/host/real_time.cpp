#include "host/real_time.h"

#include <sched.h>

namespace host {

namespace {

// The calling thread runs the SCHED_FIFO that raise_own_priority set.
thread_local bool raised_here = false;

bool real_time_policy(int policy) { return policy == SCHED_FIFO || policy == SCHED_RR; }

}  // namespace

bool policy_set_outside() {
    if (raised_here) return false;
    const int policy = sched_getscheduler(0);
    return policy >= 0 && (policy & ~SCHED_RESET_ON_FORK) != SCHED_OTHER;
}

bool runs_real_time(pthread_t thread) {
    int policy = SCHED_OTHER;
    sched_param param{};
    return pthread_getschedparam(thread, &policy, &param) == 0 && real_time_policy(policy & ~SCHED_RESET_ON_FORK);
}

bool raise_own_priority(int priority) {
    if (policy_set_outside()) return runs_real_time(pthread_self());
    const sched_param param{priority};
    raised_here = pthread_setschedparam(pthread_self(), SCHED_FIFO, &param) == 0;
    return raised_here;
}

void lower_own_priority() {
    if (!raised_here) return;
    const sched_param param{0};
    if (pthread_setschedparam(pthread_self(), SCHED_OTHER, &param) == 0) raised_here = false;
}

bool raise_started_thread(pthread_t thread, int priority) {
    if (policy_set_outside()) return runs_real_time(thread);
    const sched_param param{priority};
    return pthread_setschedparam(thread, SCHED_FIFO, &param) == 0;
}

}  // namespace host
