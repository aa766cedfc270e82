#include "platform/work_steps.h"

#include <pthread.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>

namespace platform {

namespace {

StepHook step_hook = nullptr;
void* step_context = nullptr;
DiskWaitHook disk_wait_hook = nullptr;
DiskCallWatch disk_call_watch = nullptr;
DiskWaitStep disk_wait_step = nullptr;
const char* named_file = nullptr;
void* disk_call_watch_context = nullptr;
DiskCallWatch disk_call_done_watch = nullptr;
void* disk_call_done_watch_context = nullptr;

// The worker of the durable steps: one call at a time, handed over and
// taken back under the lock. Plain POSIX objects, statically initialised:
// nothing is allocated per step, and nothing is torn down at the program's
// end while the worker may still sit in a call (the end waits for no disk).
struct DiskCall {
    int (*call)(void*) = nullptr;
    void* context = nullptr;
    DiskCallWatch watch = nullptr;
    void* watch_context = nullptr;
    DiskCallWatch done_watch = nullptr;
    void* done_watch_context = nullptr;
    int result = 0;
    int error = 0;
};

pthread_mutex_t disk_lock = PTHREAD_MUTEX_INITIALIZER;
pthread_cond_t call_handed = PTHREAD_COND_INITIALIZER;
pthread_cond_t call_returned;  // on the monotonic clock, made with the worker
DiskCall* handed_call = nullptr;  // waiting for the worker, or in its hands
bool call_done = false;
bool worker_running = false;
bool worker_refused = false;  // the host gave no thread: steps run in place
bool in_disk_wait = false;
// Set on the worker: a call it makes that asks for the disk in turn (a look
// that resolves a name) makes it in place.
thread_local bool on_disk_worker = false;
unsigned long waits_beside_steps = 0;
int wait_run_depth = 0;        // DiskWaitRun scopes open
bool wait_run_waited = false;  // a call of the run went beside the steps: its end is told
long worker_thread_id = 0;
// When the hook next has work; unset (the epoch) before each step, so only
// a hook that says it sleeps longer.
std::chrono::steady_clock::time_point next_step_at{};

void* run_disk_calls(void*) {
    on_disk_worker = true;
    pthread_setname_np(pthread_self(), "disk-worker");  // as ps and /proc name it
    pthread_mutex_lock(&disk_lock);
    worker_thread_id = static_cast<long>(gettid());
    for (;;) {
        while (handed_call == nullptr || call_done) pthread_cond_wait(&call_handed, &disk_lock);
        DiskCall& c = *handed_call;
        pthread_mutex_unlock(&disk_lock);
        if (c.watch != nullptr) c.watch(c.watch_context);
        c.result = c.call(c.context);
        c.error = errno;
        if (c.done_watch != nullptr) c.done_watch(c.done_watch_context);
        pthread_mutex_lock(&disk_lock);
        call_done = true;
        pthread_cond_signal(&call_returned);
    }
    return nullptr;
}

// The scheduling the program was started under, read before any thread of
// it is raised: the worker runs under it (SCHED_OTHER unless the user chose
// another), never under the real-time share of the thread that happens to
// make it (which would then run the disk's calls real-time without a bound).
struct StartScheduling {
    int policy = SCHED_OTHER;
    sched_param param{};
    StartScheduling() {
        const int started = sched_getscheduler(0);
        if (started < 0 || sched_getparam(0, &param) != 0) {
            param = sched_param{};
            return;
        }
        policy = started & ~SCHED_RESET_ON_FORK;
    }
};
const StartScheduling start_scheduling;

// The worker made with the scheduling given explicitly, not inherited.
bool start_worker(pthread_attr_t& attributes, int policy, const sched_param& param) {
    pthread_attr_setinheritsched(&attributes, PTHREAD_EXPLICIT_SCHED);
    pthread_attr_setschedpolicy(&attributes, policy);
    pthread_attr_setschedparam(&attributes, &param);
    pthread_t thread;
    return pthread_create(&thread, &attributes, &run_disk_calls, nullptr) == 0;
}

bool worker_ready() {
    if (worker_running) return true;
    if (worker_refused) return false;
    pthread_condattr_t attributes;
    pthread_condattr_init(&attributes);
    pthread_condattr_setclock(&attributes, CLOCK_MONOTONIC);
    pthread_cond_init(&call_returned, &attributes);
    pthread_condattr_destroy(&attributes);
    pthread_attr_t thread_attributes;
    pthread_attr_init(&thread_attributes);
    pthread_attr_setdetachstate(&thread_attributes, PTHREAD_CREATE_DETACHED);
    // Room for a stream's flush down its layers (a text stream's write
    // through a room stream's), with a sanitizer's frames too.
    pthread_attr_setstacksize(&thread_attributes, 256 * 1024);
    // The start's policy; where the system refuses it now, an ordinary thread.
    worker_running = start_worker(thread_attributes, start_scheduling.policy, start_scheduling.param) ||
                     start_worker(thread_attributes, SCHED_OTHER, sched_param{});
    pthread_attr_destroy(&thread_attributes);
    if (!worker_running) {
        pthread_cond_destroy(&call_returned);
        worker_refused = true;
    }
    return worker_running;
}

// How long the console's thread may sleep before its next step: until the
// time the hook said, at least a millisecond and at most kLongestStepSleep.
std::chrono::nanoseconds sleep_before_next_step() {
    using std::chrono::nanoseconds;
    const nanoseconds said = next_step_at - std::chrono::steady_clock::now();
    return std::clamp<nanoseconds>(said, std::chrono::milliseconds(1), kLongestStepSleep);
}

// Until the call has returned, or the next step is due, so that it comes at
// its time; a thread asleep in a slow call wakes no more often than the show
// needs it. True once the call has returned.
bool call_returned_before_next_step() {
    const long sleep_ns = static_cast<long>(sleep_before_next_step().count());
    timespec until{};
    clock_gettime(CLOCK_MONOTONIC, &until);
    until.tv_nsec += sleep_ns;
    while (until.tv_nsec >= 1'000'000'000) {
        until.tv_nsec -= 1'000'000'000;
        ++until.tv_sec;
    }
    pthread_mutex_lock(&disk_lock);
    while (!call_done && pthread_cond_timedwait(&call_returned, &disk_lock, &until) == 0) {
    }
    const bool done = call_done;
    pthread_mutex_unlock(&disk_lock);
    return done;
}

// Takes the call back from the worker; on every way out of a wait (a test's
// stop unwinds through the step hook), so that the descriptor is never
// closed under the worker's call.
struct CallTakenBack {
    ~CallTakenBack() {
        pthread_mutex_lock(&disk_lock);
        while (!call_done) pthread_cond_wait(&call_returned, &disk_lock);
        handed_call = nullptr;
        pthread_mutex_unlock(&disk_lock);
        in_disk_wait = false;
        if (wait_run_depth > 0) {
            wait_run_waited = true;
        } else if (disk_wait_step != nullptr) {
            disk_wait_step(named_file, DiskWaitPhase::ended);
        }
    }
};

}  // namespace

void set_step_hook(StepHook hook, void* context) {
    step_hook = hook;
    step_context = context;
}

void between_steps() {
    next_step_at = {};
    if (step_hook != nullptr) step_hook(step_context);
}

void set_next_step_at(std::chrono::steady_clock::time_point at) { next_step_at = at; }

void set_disk_wait_hook(DiskWaitHook show_may_run) { disk_wait_hook = show_may_run; }

void set_disk_wait_step(DiskWaitStep step) { disk_wait_step = step; }

DiskFileNamed::DiskFileNamed(const char* dos_path) : named_(named_file == nullptr) {
    if (named_) named_file = dos_path;
}

DiskFileNamed::~DiskFileNamed() {
    if (named_) named_file = nullptr;
}

DiskWaitRun::DiskWaitRun() { ++wait_run_depth; }

DiskWaitRun::~DiskWaitRun() {
    if (--wait_run_depth > 0 || !wait_run_waited) return;
    wait_run_waited = false;
    if (disk_wait_step != nullptr) disk_wait_step(named_file, DiskWaitPhase::ended);
}

int wait_for_disk(int (*call)(void* context), void* context) {
    if (on_disk_worker || in_disk_wait || step_hook == nullptr || disk_wait_hook == nullptr || !disk_wait_hook() || !worker_ready()) {
        return call(context);
    }
    DiskCall c{call, context, disk_call_watch, disk_call_watch_context, disk_call_done_watch,
               disk_call_done_watch_context};
    // Told before any step: what the console changed since the last call
    // is its own, what changes in the steps the show's.
    if (disk_wait_step != nullptr) disk_wait_step(named_file, DiskWaitPhase::begins);
    in_disk_wait = true;
    {
        const CallTakenBack taken_back;
        pthread_mutex_lock(&disk_lock);
        handed_call = &c;
        call_done = false;
        pthread_cond_signal(&call_handed);
        pthread_mutex_unlock(&disk_lock);
        ++waits_beside_steps;
        // At least one step, so that a test's hook sees each wait.
        do {
            between_steps();
            if (disk_wait_step != nullptr) disk_wait_step(named_file, DiskWaitPhase::step);
        } while (!call_returned_before_next_step());
    }
    errno = c.error;
    return c.result;
}

unsigned long disk_waits_beside_steps() { return waits_beside_steps; }

long disk_worker_thread_id() {
    pthread_mutex_lock(&disk_lock);
    const long id = worker_thread_id;
    pthread_mutex_unlock(&disk_lock);
    return id;
}

void set_disk_call_watch(DiskCallWatch watch, void* context) {
    disk_call_watch = watch;
    disk_call_watch_context = context;
}

void set_disk_call_done_watch(DiskCallWatch watch, void* context) {
    disk_call_done_watch = watch;
    disk_call_done_watch_context = context;
}

}  // namespace platform
