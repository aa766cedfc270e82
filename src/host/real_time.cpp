#include "host/real_time.h"

#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <limits>
#include <utility>

namespace host {

namespace {

// The calling thread runs the SCHED_FIFO that raise_own_priority set.
thread_local bool raised_here = false;

bool real_time_policy(int policy) { return policy == SCHED_FIFO || policy == SCHED_RR; }

// The calling thread's policy as the system has it. The thread library's
// own answer (pthread_getschedparam) is a copy it keeps of what it set, which
// a change through sched_setscheduler (the bound's signal) does not update.
int own_policy() {
    const int policy = sched_getscheduler(0);
    return policy < 0 ? SCHED_OTHER : policy & ~SCHED_RESET_ON_FORK;
}

bool set_own_policy(int policy, int priority) {
    const sched_param param{priority};
    return sched_setscheduler(0, policy, &param) == 0;
}

}  // namespace

std::optional<std::chrono::microseconds> real_time_run_limit() {
    rlimit limit{};
    if (getrlimit(RLIMIT_RTTIME, &limit) != 0) return std::nullopt;
    if (limit.rlim_cur == RLIM_INFINITY) return std::nullopt;
    constexpr auto kLongest = static_cast<rlim_t>(std::numeric_limits<int64_t>::max());
    return std::chrono::microseconds(static_cast<int64_t>(std::min(limit.rlim_cur, kLongest)));
}

// The system counts a run in whole ticks, up to one more than it took.
bool real_time_run_allowed(std::chrono::microseconds run) {
    const std::optional<std::chrono::microseconds> limit = real_time_run_limit();
    return !limit || run + kLongestSystemTick <= *limit;
}

bool policy_set_outside() { return !raised_here && own_policy() != SCHED_OTHER; }

bool runs_real_time() { return real_time_policy(own_policy()); }

bool raise_own_priority(int priority) {
    if (policy_set_outside()) return runs_real_time();
    raised_here = set_own_policy(SCHED_FIFO, priority);
    return raised_here;
}

void lower_own_priority() {
    if (raised_here && set_own_policy(SCHED_OTHER, 0)) raised_here = false;
}

// The thread inherited the caller's policy: under a policy set outside it
// runs as the caller does.
bool raise_started_thread(pthread_t thread, int priority) {
    if (policy_set_outside()) return runs_real_time();
    if (!real_time_run_allowed(kShortRealTimeRun)) return false;
    const sched_param param{priority};
    return pthread_setschedparam(thread, SCHED_FIFO, &param) == 0;
}

namespace {

// The thread (its id in the system) whose bound runs now, 0 while none does:
// the signal lowers that thread only, and only while its bound runs.
std::atomic<pid_t> bounded_thread{0};
static_assert(std::atomic<pid_t>::is_always_lock_free);

// Set by the bound's signal once it has lowered the bounded thread.
volatile std::sig_atomic_t bound_ran_out = 0;

// The bound's timer signals the bounded thread itself, and only while it
// runs (it counts the thread's time on a core): the signal lowers it at
// once, whatever it is doing. The same signal sent to the process (or
// another thread) for another reason lowers no other thread; the bounded
// one it lowers as its own timer would, which its bound's end then says.
void on_bound_run_out(int) {
    const int saved_errno = errno;
    if (gettid() == bounded_thread.load(std::memory_order_relaxed) && set_own_policy(SCHED_OTHER, 0)) {
        bound_ran_out = 1;
    }
    errno = saved_errno;
}

}  // namespace

RealTimeBound::RealTimeBound() {
    if (pthread_getcpuclockid(pthread_self(), &cpu_clock_) != 0) return;
    struct sigaction action {};
    action.sa_handler = &on_bound_run_out;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    if (sigaction(kRealTimeBoundSignal, &action, nullptr) != 0) return;
    sigevent event{};
    event.sigev_notify = SIGEV_THREAD_ID;
    event.sigev_signo = kRealTimeBoundSignal;
    event._sigev_un._tid = gettid();
    have_timer_ = timer_create(cpu_clock_, &event, &timer_) == 0;
}

RealTimeBound::~RealTimeBound() {
    if (have_timer_) timer_delete(timer_);
}

std::chrono::microseconds RealTimeBound::cpu_now() const {
    timespec now{};
    clock_gettime(cpu_clock_, &now);
    return std::chrono::seconds(now.tv_sec) + std::chrono::duration_cast<std::chrono::microseconds>(
                                                   std::chrono::nanoseconds(now.tv_nsec));
}

// The timer runs from the thread's time now (no reading of that time: one
// system call).
void RealTimeBound::set(std::chrono::microseconds cpu) {
    bound_ran_out = 0;
    lowered_ = false;
    if (!raised_here) {  // a policy set outside, or none raised: only the time is counted
        set_at_ = cpu_now();
        return;
    }
    cpu_ = std::max(cpu, std::chrono::microseconds(1));  // a time of zero would disarm it
    if (have_timer_) {
        itimerspec when{};
        when.it_value.tv_sec = static_cast<time_t>(cpu_.count() / 1'000'000);
        when.it_value.tv_nsec = static_cast<long>(cpu_.count() % 1'000'000 * 1000);
        bounded_thread.store(gettid(), std::memory_order_relaxed);
        armed_ = timer_settime(timer_, 0, &when, nullptr) == 0;
        if (!armed_) bounded_thread.store(0, std::memory_order_relaxed);
    }
    if (!armed_) {
        set_at_ = cpu_now();
        lower_own_priority();
        lowered_ = true;
    }
}

bool RealTimeBound::ran_out() const { return bound_ran_out != 0; }

// A signal of the timer that went off before the disarming is delivered as
// the disarming returns (the thread is still the bounded one then): the
// flag is read after it. What the timer had left gives the time spent.
std::chrono::microseconds RealTimeBound::end(bool& lowered) {
    std::chrono::microseconds spent{};
    if (armed_) {
        const itimerspec off{};
        itimerspec left{};
        timer_settime(timer_, 0, &off, &left);
        bounded_thread.store(0, std::memory_order_relaxed);
        armed_ = false;
        spent = cpu_ - (std::chrono::seconds(left.it_value.tv_sec) +
                        std::chrono::duration_cast<std::chrono::microseconds>(
                            std::chrono::nanoseconds(left.it_value.tv_nsec)));
    } else {
        spent = cpu_now() - set_at_;
    }
    lowered = std::exchange(lowered_, false) || bound_ran_out != 0;
    // Lowered by the signal: the flag follows what the system says now.
    if (bound_ran_out != 0) raised_here = own_policy() == SCHED_FIFO;
    bound_ran_out = 0;
    return spent;
}

}  // namespace host
