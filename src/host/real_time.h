// Real-time scheduling of the program's timing threads (the console's
// frame pass, the DMX senders), where the system grants it.
//
// A scheduling policy the program was started under (`chrt -b 0`,
// `chrt -i 0`, `chrt -f 20 ./bravinox`) is the user's choice: a thread that
// runs under any policy but SCHED_OTHER that these switches did not set
// keeps it, and the switches change nothing about it.
#pragma once
#include <pthread.h>
#include <signal.h>
#include <time.h>

#include <chrono>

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

// The signal a RealTimeBound sends the thread it bounds.
constexpr int kRealTimeBoundSignal = SIGXCPU;

// A bound on the real-time priority that raise_own_priority gave the thread
// that makes the bound (one thread of the process): once the thread has run
// a set time more on a core, it runs as an ordinary thread, lowered by a
// timer's signal to itself (so also in the middle of work that makes no
// system call). A policy set outside is left as it is; only the time is
// counted then.
class RealTimeBound {
public:
    RealTimeBound();
    ~RealTimeBound();
    RealTimeBound(const RealTimeBound&) = delete;
    RealTimeBound& operator=(const RealTimeBound&) = delete;
    // The bound from now: cpu more of the thread's time on a core. Without a
    // timer (the system gave none) the thread is lowered at once.
    void set(std::chrono::microseconds cpu);
    // Ends the bound: the thread's time on a core since it was set; lowered:
    // the bound ran out (or could not be set) and lowered the thread.
    std::chrono::microseconds end(bool& lowered);

private:
    std::chrono::microseconds cpu_now() const;
    clockid_t cpu_clock_{};
    timer_t timer_{};
    bool have_timer_ = false;
    bool armed_ = false;
    bool lowered_ = false;
    std::chrono::microseconds set_at_{};
};

}  // namespace host
