// Real-time scheduling of the program's timing threads (the console's
// frame pass, the DMX senders), where the system grants it.
//
// A scheduling policy the program was started under (`chrt -b 0`,
// `chrt -i 0`, `chrt -f 20 ./bravinox`) is the user's choice: a thread that
// runs under any policy but SCHED_OTHER that these switches did not set
// keeps it, and the switches change nothing about it.
#pragma once
#include <pthread.h>

namespace host {

// True when the calling thread runs under a policy set from outside: any
// but SCHED_OTHER, and not the SCHED_FIFO that raise_own_priority set.
bool policy_set_outside();
// True when the thread runs under SCHED_FIFO or SCHED_RR.
bool runs_real_time(pthread_t thread);

// The calling thread to SCHED_FIFO at the priority; true when it then runs
// real-time (granted, or a real-time policy set outside). A policy set
// outside stays as it is.
bool raise_own_priority(int priority);
// The calling thread back to SCHED_OTHER after raise_own_priority; a policy
// set outside stays as it is.
void lower_own_priority();

// Another thread, started by the calling thread (it inherited the caller's
// policy), to SCHED_FIFO at the priority, unless the caller runs under a
// policy set outside, which the thread then keeps; true when the thread
// runs real-time afterwards.
bool raise_started_thread(pthread_t thread, int priority);

}  // namespace host
