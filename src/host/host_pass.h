// What a pass of pass_pacing.h reaches of the host: the time, the virtual
// clock, the pump, the wait for input and the thread's priority. host.cpp
// gives the real steps (the window, standard input, MIDI and DMX output live
// there); a test gives a fake with a clock of its own.
#pragma once
#include <chrono>
#include <cstdint>

namespace host {

using MonotonicClock = std::chrono::steady_clock;

class PassHost {
public:
    virtual ~PassHost() = default;
    // The monotonic time now.
    virtual MonotonicClock::time_point now() const = 0;
    // The monotonic time at which the virtual clock read 0.
    virtual MonotonicClock::time_point clock_origin() const = 0;
    // The virtual clock moves on to at_ms (never back), whatever the real time.
    virtual void move_clock_to(uint64_t at_ms) = 0;
    // The host's steps at the clock where it stands: DMX hand-over, keys,
    // MIDI, window, sound, terminal, quitting.
    virtual void pump() = 0;
    // Sleeps until the time, or until a key, MIDI or a window event
    // arrives (the window may bring the time nearer: it looks once a
    // display frame).
    virtual void wait_for_input(MonotonicClock::time_point until) = 0;
    // Sleeps that long, whatever arrives (a step of a plain delay).
    virtual void sleep(MonotonicClock::duration length) = 0;
    // Takes what woke the host: keys, MIDI and window events.
    virtual void take_woken_input() = 0;
    // An escape waits on standard input that the next read tells from the Esc key.
    virtual bool escape_waits() const = 0;
    // The console's thread at real-time priority (true: the system granted
    // it) or back to ordinary scheduling.
    virtual bool set_real_time(bool real_time) = 0;
    // The console's thread, raised by set_real_time, keeps its priority for
    // at most `cpu` more of its time on a core, also through work that makes
    // no pass: then it runs as an ordinary thread.
    virtual void bound_real_time(std::chrono::microseconds cpu) = 0;
    // The bound set last has run out: the thread runs as an ordinary one.
    // Asked at every pass: no system call.
    virtual bool real_time_bound_ran_out() const = 0;
    // Ends the bound set last: the time on a core the thread spent since it
    // was set; lowered: the bound ran out, the thread runs as an ordinary one.
    virtual std::chrono::microseconds end_real_time_bound(bool& lowered) = 0;
    // How often the console's thread has slept (blocked in a wait) so far.
    virtual long times_slept() const = 0;
    // The console's thread sleeps for a moment (kRealTimeRest).
    virtual void rest() = 0;
};

}  // namespace host
