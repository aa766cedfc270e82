// When the console's passes run and which time each DMX frame shows.
//
// The console calls its input step (the host's poll hook) in every idle
// loop. The host answers each call with one pass: it pumps (clock, DMX
// hand-over, input, window, terminal), then either returns at once or sleeps
// first. Its contract:
//
// - The show's periodic work runs once a DMX frame of the console card (its
//   timed frames: the bytes of a fixture upload, which go out as frames of
//   their own, are none), in the frame's pass, and never twice for one frame. The frame's pass starts
//   a lead (kFrameLeadRealTime or
//   kFrameLeadOrdinary) before the card's frame time, with the virtual clock set to
//   one millisecond short of the frame, whatever the real time is (early by
//   the lead, or late because the system woke the thread late). The work
//   reads the time the previous frame's work measured at its end, so every
//   frame is computed from a time exactly one frame period after the one
//   before: fades and effects move by the same step each frame.
// - The pass after the frame's work moves the clock to the frame (ahead of
//   the real time by up to the lead), so the card takes the frame and the
//   host hands it to the senders at once, early enough for their tick 4 ms
//   after the frame even when the work started late.
// - Input (keys, MIDI, console keys) wakes the host at once. While the
//   program takes waiting input, and until it has done with it (it asks
//   whether the work is due again), the passes run back to back with the
//   clock following the real time and the work not due, so a burst is read
//   as fast as it came; the frame's pass then computes the input's result.
//   A value a key set goes out in the next frame, and a fade a GO starts
//   takes its first step there (its positions are taken at the clock of the
//   frame's work, which is a frame on from the show time the work reads).
//   While input keeps coming across a frame, the work still runs once for
//   every frame the card sends.
// - The console's thread runs at real-time priority where the system grants
//   it in the host's wait for the frame's pass and through the frame's work,
//   until the next pass, so a busy machine does not wake it late. While it
//   takes input (keys, MIDI, and what they start: drawing, a dialog, a LOAD)
//   it keeps that priority for kInputRealTimeEachFrame of its time on a core
//   each frame, so that a key among busy cores does not leave the frame's
//   pass waiting for a CPU; past that share (counted also through work that
//   makes no pass) it runs as any thread, so what a key starts holds no core
//   from other programs for long, and input that still waits in a pass then
//   waits for the frame's pass as a plain pass does, the thread raised and
//   asleep until its time: a thread that ran as any thread would take the
//   frame's work late on a busy machine. A frame
//   without input changes no priority (no system call). The share is
//   renewed once a frame, in its pass (work offered again in later passes
//   of the frame, while keys keep coming, renews nothing). Its bound is set
//   once as the thread starts taking input and holds from pass to pass (a
//   pass only looks whether it ran out): a key makes no system call for it.
// - Under the system's limit on a thread's run at real-time priority without
//   a sleep (RLIMIT_RTTIME, limit_real_time_runs at the open), the thread
//   sleeps at real-time priority in every frame's pass (its wait for the
//   frame, else a rest of kRealTimeRest) and runs real-time between two such
//   sleeps for at most the limit less kRealTimeRunMargin, bounded as the
//   input's share also through the frame's work: the system's count starts
//   again at each sleep and never reaches the limit, and a show whose work
//   takes longer runs as any thread past it. A limit that leaves less than
//   kShortestRealTimeRun keeps the thread an ordinary one.
// - A pass that returns to the program with input sets the clock to the
//   real time as it returns (short of a frame whose work has not run), so a
//   fade a key starts begins when the key is taken.
// - Input the program does not take within kPassesToTakeInput passes and
//   kTimeToTakeInput (a dialog that reads no keys) waits for the frame's
//   pass. A key's own work may poll several times before the next key is
//   read (a long draw keeps the show running): those passes do not wait.
// - The program runs the frame's work when it is offered whatever input
//   waits (platform::show_work_offered), so keys that keep coming are
//   taken between frames and hold no fade. A plain delay (a tone, a
//   message's pause) runs the frame's work at its time too (run_delay).
// - In a plain delay the thread sleeps raised between its pumps, as a pass
//   waits for its frame, and runs the frame's work so; after the delay it
//   runs as any thread, or ahead of ordinary work under the bound of the
//   frame's input share: never real-time without a bound.
//
// The host's own steps are reached through host_pass.h (a test gives a fake);
// everything here runs on the console's thread.
#pragma once
#include <chrono>
#include <cstdint>
#include <optional>

#include "host/host_pass.h"
#include "host/real_time.h"
#include "platform/machine.h"

namespace host {

// How long before the card's frame time its pass starts: the margin that a
// thread woken late, and the work itself, may take before the senders tick
// (4 ms after the frame, and the first waits up to 3 ms more for it). At
// real-time priority the thread wakes on time; as an ordinary thread on a
// busy machine it often wakes some milliseconds late, and the pass starts
// earlier (a key then misses the frame if it comes in its last lead).
constexpr auto kFrameLeadRealTime = std::chrono::milliseconds(3);
constexpr auto kFrameLeadOrdinary = std::chrono::milliseconds(10);
// Of each frame, the console's thread's time on a core at real-time priority
// while it takes input and does what the input starts; the frame's work is
// not counted. A key and its drawing take well under a millisecond.
constexpr auto kInputRealTimeEachFrame = std::chrono::microseconds(6000);
// Under the system's limit on a run at real-time priority: what the
// console's thread keeps of it, the stretches at real-time priority between
// two sleeps (up to three a frame: the raise before the frame's sleep, input
// and the frame's work) each counted up to a tick of the system's clock
// longer than they took.
constexpr auto kRealTimeRunMargin = 3 * kLongestSystemTick;
// The restart of a show (a LOAD's new records, the screen drawn anew): its
// time on a core at real-time priority. No frame is computed while it runs,
// so the stage holds the old show's last frame until it ends; from the
// files read ahead it takes about 10 ms, and past this bound it runs as any
// thread.
constexpr auto kRestartRealTime = std::chrono::microseconds(100000);
// The least run between two sleeps that is worth real-time priority: a
// frame's work and a key.
constexpr auto kShortestRealTimeRun = std::chrono::microseconds(2000);
// The rest at real-time priority of a frame's pass that did not sleep (keys
// kept it taking them): a sleep the system counts as one.
constexpr auto kRealTimeRest = std::chrono::microseconds(50);
// Passes the program may make without taking waiting input before the host
// waits again (a pass that acts on an input polls no new one).
constexpr int kPassesToTakeInput = 3;
// Nor before this long after the program last took input: the polls of a
// draw come within a few milliseconds, a loop that reads no keys goes on.
constexpr auto kTimeToTakeInput = std::chrono::milliseconds(20);

// What the console has taken of its input, and what waits: when it changes
// from one pass to the next while input waits, the console is taking it.
struct InputMark {
    int key_head = 0;
    int key_count = 0;
    uint16_t midi_read = 0;
    uint16_t midi_write = 0;
    size_t midi_pending = 0;
    bool console_keys = false;
    int console_backlog = 0;
    bool operator==(const InputMark&) const = default;
};

InputMark input_mark(const platform::Machine& m);
bool input_waits(const platform::Machine& m);

// How long a plain delay sleeps between two pumps.
constexpr auto kDelayPumpStep = std::chrono::milliseconds(1);

// How long after the card's frame time the clock waits for the frame's work
// at most: the senders send the frame 4 ms after its time, and the first
// waits up to 3 ms more for it.
constexpr auto kFrameHold = std::chrono::milliseconds(7);

// The show's work offered to a pass: the program's asks then (it ran when
// they moved), the frame it computes (the card's timed frame once sent) and
// that frame's time.
struct WorkOffer {
    uint64_t asks = 0;
    uint32_t frame = 0;
    uint64_t frame_ms = 0;
};

// The pacing's state, from one pass to the next.
struct PassPacing {
    InputMark input_mark{};
    int passes_without_taking = 0;  // passes since the input mark last changed
    MonotonicClock::time_point input_moved_at{};  // when it last changed
    // The program has asked for the work since it last took input (its
    // loops have done with the input).
    bool input_settled = true;
    uint64_t work_asks_seen = 0;  // machine.show_work_asks as last seen
    std::optional<WorkOffer> offer;  // the work offered to the last pass
    uint32_t computed_frame = 0;  // the frame the work last computed
    // The clock the next pump moves to at least: the frame the work computed.
    uint64_t clock_floor_ms = 0;
    // The console's thread runs at real-time priority; the system refused
    // it once (no CAP_SYS_NICE, no rtprio limit), or its limit on real-time
    // runs is too small for it, so it is not asked again.
    bool real_time = false;
    bool real_time_refused = false;
    // What is left of the frame's kInputRealTimeEachFrame, for the frame at
    // that time.
    std::chrono::microseconds input_real_time_left = kInputRealTimeEachFrame;
    uint64_t share_frame_ms = UINT64_MAX;
    // A show restarts (begin_restart to end_restart), and what is left of
    // its kRestartRealTime.
    bool restarting = false;
    std::chrono::microseconds restart_real_time_left{};
    // What a bound of the host holds the thread's real-time priority to now:
    // the input's share (and the run left, under a limit), the run left
    // alone (the frame's work under a limit), or the restart's time left.
    enum class Bound : uint8_t { none, input, run, restart };
    Bound bound = Bound::none;
    // Under the system's limit: the longest run at real-time priority between
    // two sleeps at that priority (none: no limit), and what is left of it
    // since the last.
    std::optional<std::chrono::microseconds> real_time_run;
    std::chrono::microseconds real_time_run_left{};
};

// The lead of the frame's pass before the card's frame time (its time is
// next_frame_ms, console_card.h): kFrameLeadOrdinary for a thread the system
// does not raise, else kFrameLeadRealTime.
std::chrono::milliseconds frame_lead(const PassPacing& pacing);

// The system's limit on a run at real-time priority without a sleep (none:
// no limit), as the host reads it at the open.
void limit_real_time_runs(PassPacing& pacing, std::optional<std::chrono::microseconds> limit);

// One pass: the host's poll hook.
void run_pass(PassPacing& pacing, platform::Machine& m, PassHost& host);
// A plain delay of delay_ms on the virtual clock (it polls nothing, so the
// program takes no input in it): a pump each millisecond, the clock
// following the real time. The show's work still runs once a frame, as in
// the frame's pass (the clock just short of the frame, ahead of ordinary
// work): `work` runs it, asking platform::show_work_due() where it does, and
// the next pump hands the frame over. With work to run, the thread sleeps
// at real-time priority between the pumps (where granted) and wakes at the
// frame's pass; without, it runs as any thread. The delay lasts its length
// all the same, and hands the program back as any thread or under the
// input share's bound.
void run_delay(PassPacing& pacing, platform::Machine& m, PassHost& host, uint32_t delay_ms, void (*work)());

// A show's restart runs as the frame's work does: ahead of ordinary work
// (where granted, within the system's limit on a run), through the passes
// and delays it makes, for kRestartRealTime of its time on a core, so that
// a busy machine does not hold the stage longer than the restart's work.
// Its end hands the thread back as any thread; the next pass raises it for
// its frame.
void begin_restart(PassPacing& pacing, PassHost& host);
void end_restart(PassPacing& pacing, PassHost& host);

}  // namespace host
