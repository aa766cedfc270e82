#include "host/real_time.h"

#include <sched.h>
#include <unistd.h>

#include <csignal>

#include <utility>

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

namespace {

// Set by the bound's signal once it has lowered the thread it was sent to.
volatile std::sig_atomic_t bound_ran_out = 0;

// The signal of a bound that ran out, in the bound thread itself: it runs
// when the thread runs (the timer goes off only while it does), so it
// lowers the thread at once, whatever it is doing.
void on_bound_run_out(int) {
    const sched_param param{0};
    if (sched_setscheduler(0, SCHED_OTHER, &param) == 0) bound_ran_out = 1;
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

void RealTimeBound::set(std::chrono::microseconds cpu) {
    set_at_ = cpu_now();
    bound_ran_out = 0;
    lowered_ = false;
    if (!raised_here) return;  // a policy set outside, or none raised: nothing to bound
    if (have_timer_) {
        const std::chrono::microseconds at = set_at_ + cpu;
        itimerspec when{};
        when.it_value.tv_sec = static_cast<time_t>(at.count() / 1'000'000);
        when.it_value.tv_nsec = static_cast<long>(at.count() % 1'000'000 * 1000);
        armed_ = timer_settime(timer_, TIMER_ABSTIME, &when, nullptr) == 0;
    }
    if (!armed_) {
        lower_own_priority();
        lowered_ = true;
    }
}

// A signal of the timer that went off before the disarming is delivered as
// the disarming returns: the flag is read after it.
std::chrono::microseconds RealTimeBound::end(bool& lowered) {
    if (armed_) {
        const itimerspec off{};
        timer_settime(timer_, 0, &off, nullptr);
        armed_ = false;
    }
    lowered = std::exchange(lowered_, false) || bound_ran_out != 0;
    if (bound_ran_out != 0) raised_here = false;
    bound_ran_out = 0;
    return cpu_now() - set_at_;
}

}  // namespace host
