// Real-time scheduling of the program's timing threads (the console's
// frame pass, the DMX senders), where the system grants it.
//
// A scheduling policy the program was started under (`chrt -b 0`,
// `chrt -i 0`, `chrt -f 20 ./bravinox`) is the user's choice: a thread that
// runs under any policy but SCHED_OTHER that these switches did not set
// keeps it, and the switches change nothing about it.
//
// The system may limit how long a thread runs at real-time priority without
// sleeping (RLIMIT_RTTIME: a SIGXCPU at the soft limit, SIGKILL for the
// whole process at the hard one). It counts that time in whole ticks of its
// clock while the thread runs real-time, and starts the count again only
// when the thread wakes from a sleep at real-time priority (lowering the
// thread and raising it again does not). A thread is raised only where its
// runs fit the soft limit (the hard one is never lower).
#pragma once
#include <pthread.h>
#include <signal.h>
#include <time.h>

#include <chrono>
#include <optional>

namespace host {

// The longest tick of the system's clock (100 Hz): a run at real-time
// priority is counted up to one tick longer than it took.
constexpr auto kLongestSystemTick = std::chrono::milliseconds(10);
// The longest run between two sleeps of a thread that wakes for a few
// copies or sends (a DMX sender's tick, a JACK client's cycle).
constexpr auto kShortRealTimeRun = std::chrono::milliseconds(1);

// The system's limit on a thread's run at real-time priority without a
// sleep (RLIMIT_RTTIME's soft limit); none: no limit.
std::optional<std::chrono::microseconds> real_time_run_limit();
// True when a thread whose runs between two sleeps take at most `run` may
// run real-time under that limit (always without one).
bool real_time_run_allowed(std::chrono::microseconds run);

// True when the calling thread runs under a policy set from outside: any
// but SCHED_OTHER, and not the SCHED_FIFO that raise_own_priority set.
bool policy_set_outside();
// True when the calling thread runs under SCHED_FIFO or SCHED_RR (asked of
// the system, not of a copy the thread library keeps).
bool runs_real_time();

// The calling thread to SCHED_FIFO at the priority; true when it then runs
// real-time (granted, or a real-time policy set outside). A policy set
// outside stays as it is.
bool raise_own_priority(int priority);
// The calling thread back to SCHED_OTHER after raise_own_priority; a policy
// set outside stays as it is.
void lower_own_priority();

// Another thread, started by the calling thread (it inherited the caller's
// policy), to SCHED_FIFO at the priority, unless the caller runs under a
// policy set outside, which the thread then keeps, or the system's limit
// on real-time runs is too small for kShortRealTimeRun; true when the
// thread runs real-time afterwards.
bool raise_started_thread(pthread_t thread, int priority);

// The signal a RealTimeBound sends the thread it bounds. The same signal
// sent for any other reason (RLIMIT_CPU, RLIMIT_RTTIME, `kill -XCPU`) changes
// no thread's scheduling but the bounded one's while its bound runs, which
// it then lowers as its own timer would.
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
    // The bound set last ran out and lowered the thread (no system call:
    // it may be asked at every pass).
    bool ran_out() const;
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
    std::chrono::microseconds cpu_{};     // the bound set last, while armed
    std::chrono::microseconds set_at_{};  // the thread's time when set, unarmed
};

}  // namespace host
