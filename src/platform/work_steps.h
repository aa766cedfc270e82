// The steps of long foreground work (a sort, a save's files) and whoever
// runs the show between them: the host in a real run, a test that wants it.
// Without a hook a step does nothing.
//
// The disk's calls of a commit (a file's commit: its flushes and its fsync;
// a replacement: its rename and its folder's fsync; a new copy made,
// written and closed; a name removed or renamed) wait as a tone does:
// where the console's hook says the show may run (its tables whole for the
// jobs), the step's call runs on a small worker thread while the console's
// thread runs steps (the step hook) until the call returns. A slow disk
// then holds the command, not the stage. The order of the calls on the
// disk stays the console's: its thread goes on only once the call has
// returned, so a cut at any instant leaves what it would have left.
#pragma once
#include <chrono>
#include <cstdint>

namespace platform {

using StepHook = void (*)(void* context);

// Where the frame's time has come, the hook runs the show's work as in a
// plain delay; otherwise it returns at once, having only looked at the time.
void set_step_hook(StepHook hook, void* context);
void between_steps();

// Said by the hook at each step: when it next has work (its frame's pass).
// A wait for the disk then sleeps until that time or the call's return
// (within kLongestStepSleep), where it would otherwise look every
// millisecond; a hook that says nothing gets the millisecond.
constexpr auto kLongestStepSleep = std::chrono::milliseconds(50);
void set_next_step_at(std::chrono::steady_clock::time_point at);

// Asked at each durable step: true when the show may run while it waits.
// Installed by the console; without it every durable step runs in place.
using DiskWaitHook = bool (*)();
void set_disk_wait_hook(DiskWaitHook show_may_run);

// What the console is told of a wait beside the show's steps, on its own
// thread: a call begins (handed to the worker, before any step runs), each
// step of the wait (after the show's step), and the wait's end (the call
// returned; of a DiskWaitRun, once as the run ends). With it, the file the
// disk works on (DiskFileNamed; nullptr when none is named): the console
// says a wait that lasts and takes a quit asked meanwhile. Installed by the
// console.
enum class DiskWaitPhase : uint8_t { begins, step, ended };
using DiskWaitStep = void (*)(const char* file, DiskWaitPhase phase);
void set_disk_wait_step(DiskWaitStep step);

// Names the file whose calls follow (a DOS path), for the words of a wait,
// while the scope lasts; an outer scope's name stands (the file a store
// replaces, not its new copy). The path must outlive the scope.
class DiskFileNamed {
public:
    explicit DiskFileNamed(const char* dos_path);
    ~DiskFileNamed();
    DiskFileNamed(const DiskFileNamed&) = delete;
    DiskFileNamed& operator=(const DiskFileNamed&) = delete;

private:
    bool named_ = false;
};

// A run of calls told as one wait (a file's copy: its opens, blocks and
// closes, each short): while the scope lasts, a wait's end is told once, as
// the scope ends, so that the time between its calls counts as the run's.
// Runs nest; the outermost one ends the wait.
class DiskWaitRun {
public:
    DiskWaitRun();
    ~DiskWaitRun();
    DiskWaitRun(const DiskWaitRun&) = delete;
    DiskWaitRun& operator=(const DiskWaitRun&) = delete;
};

// call(context), errno as it left it; run beside the show's steps where
// the hook allows, else in place. A call asked from inside such a wait (the
// show's work itself, or the worker's call) runs in place. The call touches only what its context
// names: the jobs that run meanwhile open, write and close no file of it.
int wait_for_disk(int (*call)(void* context), void* context);

// wait_for_disk for a callable (a lambda that takes what it needs by
// reference): its int result, errno as it left it. Nothing is allocated.
template <typename Call>
int wait_for_disk_call(Call& call) {
    return wait_for_disk([](void* context) { return (*static_cast<Call*>(context))(); }, &call);
}

// Durable steps that ran beside the show's steps so far (test side).
unsigned long disk_waits_beside_steps();

// The system's id of the disk's worker thread, 0 before it is made. It runs
// under the scheduling the program was started under (SCHED_OTHER unless
// the user chose another), never under a real-time priority it would
// otherwise take from the thread that made it.
long disk_worker_thread_id();

// Called on the worker just before each call it makes (test side), with the
// context given here: a test holds the call there to see what the disk
// holds when it begins and that the console's steps go on meanwhile.
using DiskCallWatch = void (*)(void* context);
void set_disk_call_watch(DiskCallWatch watch, void* context);
// Called on the worker just after each call it makes returns (test side):
// with the watch before it, a test sees what a call did (a stream it closed).
void set_disk_call_done_watch(DiskCallWatch watch, void* context);

}  // namespace platform
