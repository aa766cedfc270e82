#include "host/pass_pacing.h"

#include <algorithm>
#include <utility>

#include "host/console_card.h"

namespace host {

InputMark input_mark(const platform::Machine& m) {
    const int slot = console_surface_slot(m.cards);
    return InputMark{m.text.key_head,
                     m.text.key_count,
                     m.sync.midi_read_index(),
                     m.sync.midi_write_index(),
                     m.sync.pending_midi_words(),
                     slot >= 0 && m.cards.keys_unread(slot),
                     slot >= 0 ? m.cards.key_backlog(slot) : 0};
}

bool input_waits(const platform::Machine& m) {
    const int slot = console_surface_slot(m.cards);
    return m.text.pending_keys() > 0 || m.sync.midi_input_waiting() || (slot >= 0 && m.cards.keys_unread(slot));
}

std::chrono::milliseconds frame_lead(const PassPacing& pacing) {
    return pacing.real_time_refused ? kFrameLeadOrdinary : kFrameLeadRealTime;
}

namespace {

MonotonicClock::time_point monotonic_at(const PassHost& host, uint64_t virtual_ms) {
    return host.clock_origin() + std::chrono::milliseconds(virtual_ms);
}

uint64_t real_ms(const PassHost& host, MonotonicClock::time_point now) {
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now - host.clock_origin()).count());
}

uint64_t real_ms(const PassHost& host) { return real_ms(host, host.now()); }

// The frame's wait and work run ahead of ordinary work where the system
// allows it (as the DMX senders do); the rest of the program runs as any
// thread. Each change is a system call: none while it stands.
void raise_priority(PassPacing& pacing, PassHost& host) {
    if (pacing.real_time || pacing.real_time_refused) return;
    pacing.real_time = host.set_real_time(true);
    pacing.real_time_refused = !pacing.real_time;
}

void lower_priority(PassPacing& pacing, PassHost& host) {
    if (!pacing.real_time) return;
    host.set_real_time(false);
    pacing.real_time = false;
}

// The thread's time under the bound counts against what it bounded (the
// frame's input share, the run left under a limit); a bound that ran out has
// lowered the thread.
void end_bound(PassPacing& pacing, PassHost& host) {
    if (pacing.bound == PassPacing::Bound::none) return;
    bool lowered = false;
    const std::chrono::microseconds spent = host.end_real_time_bound(lowered);
    constexpr std::chrono::microseconds kNone{0};
    if (pacing.bound == PassPacing::Bound::input) {
        pacing.input_real_time_left = std::max(pacing.input_real_time_left - spent, kNone);
    }
    if (pacing.bound == PassPacing::Bound::restart) {
        pacing.restart_real_time_left = std::max(pacing.restart_real_time_left - spent, kNone);
    }
    if (pacing.real_time_run) pacing.real_time_run_left = std::max(pacing.real_time_run_left - spent, kNone);
    pacing.bound = PassPacing::Bound::none;
    if (lowered) pacing.real_time = false;
}

// The thread, raised, held to `cpu` more at real-time priority.
void hold_to(PassPacing& pacing, PassHost& host, PassPacing::Bound bound, std::chrono::microseconds cpu) {
    if (!pacing.real_time) return;
    host.bound_real_time(cpu);
    pacing.bound = bound;
}

bool run_left(const PassPacing& pacing) {
    return !pacing.real_time_run || pacing.real_time_run_left > std::chrono::microseconds(0);
}

// In a restart, the thread raised under what is left of its time (and of
// the run, under a limit); true when the restart holds the thread so. A
// bound already set holds from pass to pass.
bool hold_for_restart(PassPacing& pacing, PassHost& host) {
    if (!pacing.restarting) return false;
    if (pacing.bound == PassPacing::Bound::restart) return true;
    end_bound(pacing, host);
    if (pacing.restart_real_time_left <= std::chrono::microseconds(0) || !run_left(pacing)) return false;
    raise_priority(pacing, host);
    if (!pacing.real_time) return false;
    hold_to(pacing, host, PassPacing::Bound::restart,
            pacing.real_time_run ? std::min(pacing.restart_real_time_left, pacing.real_time_run_left)
                                 : pacing.restart_real_time_left);
    return true;
}

// A sleep of the raised thread starts the system's count of its run again;
// true when it slept so.
bool note_sleep(PassPacing& pacing, PassHost& host, long slept_before) {
    if (!pacing.real_time || host.times_slept() == slept_before) return false;
    if (pacing.real_time_run) pacing.real_time_run_left = *pacing.real_time_run;
    return true;
}

// A sleep of `length` at real-time priority where the system grants it, so
// that a busy machine does not wake the thread late; true when it slept so
// (counted only under a limit, where a sleep starts the run again).
bool sleep_raised(PassPacing& pacing, PassHost& host, MonotonicClock::duration length) {
    end_bound(pacing, host);
    raise_priority(pacing, host);
    if (!pacing.real_time_run) {
        host.sleep(length);
        return pacing.real_time;
    }
    const long slept_before = host.times_slept();
    host.sleep(length);
    return note_sleep(pacing, host, slept_before);
}

// The wait for input or the time; true when the thread slept in it at
// real-time priority under a limit.
bool wait_until(PassPacing& pacing, PassHost& host, MonotonicClock::time_point until) {
    if (!pacing.real_time_run) {
        host.wait_for_input(until);
        return false;
    }
    const long slept = host.times_slept();
    host.wait_for_input(until);
    return note_sleep(pacing, host, slept);
}

// A new frame's pass: the input's share anew; under a limit, the thread
// sleeps at real-time priority in it (slept: it did, in its wait).
void begin_frame(PassPacing& pacing, PassHost& host, uint64_t frame_ms, bool slept) {
    if (frame_ms == pacing.share_frame_ms) return;  // offered again: the same frame
    pacing.share_frame_ms = frame_ms;
    end_bound(pacing, host);
    pacing.input_real_time_left = kInputRealTimeEachFrame;
    if (!pacing.real_time_run || slept) return;
    raise_priority(pacing, host);
    if (!pacing.real_time) return;
    const long slept_before = host.times_slept();
    host.rest();
    note_sleep(pacing, host, slept_before);
}

// The thread has taken the frame's share at real-time priority for input
// (or, under a limit, what is left of its run): the input waits for the
// frame's pass. Never so for a thread the system does not raise.
bool input_share_spent(const PassPacing& pacing) {
    return !pacing.real_time_refused &&
           (pacing.input_real_time_left <= std::chrono::microseconds(0) || !run_left(pacing));
}

// Follows what the program took of its input since the last pass.
void watch_input(PassPacing& pacing, const platform::Machine& m, MonotonicClock::time_point now) {
    if (m.show_work_asks != pacing.work_asks_seen) {
        pacing.work_asks_seen = m.show_work_asks;
        pacing.input_settled = true;
    }
    const InputMark mark = input_mark(m);
    pacing.passes_without_taking = mark == pacing.input_mark ? pacing.passes_without_taking + 1 : 0;
    pacing.input_mark = mark;
    if (pacing.passes_without_taking == 0) {
        pacing.input_settled = false;
        pacing.input_moved_at = now;
    }
}

// The frame the card sends next is computed already (the work ran for it).
bool frame_computed(const PassPacing& pacing, const platform::Machine& m, int slot) {
    return slot >= 0 && pacing.computed_frame == m.cards.timed_frames(slot) + 1;
}

// Offers the show's work to this pass when the frame's pass is due: the
// clock set just short of the frame, whatever the real time is.
bool offer_work_if_due(PassPacing& pacing, platform::Machine& m, PassHost& host, int slot, uint64_t frame_ms,
                       MonotonicClock::time_point now) {
    if (now < monotonic_at(host, frame_ms) - frame_lead(pacing) || frame_computed(pacing, m, slot)) {
        return false;
    }
    host.move_clock_to(frame_ms - 1);
    m.show_work_due = true;
    pacing.offer = WorkOffer{m.show_work_asks, slot >= 0 ? m.cards.timed_frames(slot) + 1 : 0, frame_ms};
    return true;
}

// Back to the program: ahead of ordinary work to run the work offered, and
// to take input (with input waiting, the program takes it first) for what is
// left of the frame's share, bounded by the host; past it, as any thread.
// Under a limit, either only for what is left of the run, bounded so.
void priority_for_program(PassPacing& pacing, const platform::Machine& m, PassHost& host) {
    using Bound = PassPacing::Bound;
    if (hold_for_restart(pacing, host)) return;
    const bool work = pacing.offer && !input_waits(m);
    if (work && run_left(pacing)) {
        if (pacing.bound == Bound::input) end_bound(pacing, host);
        raise_priority(pacing, host);
        if (pacing.real_time_run && pacing.bound == Bound::none) {
            hold_to(pacing, host, Bound::run, pacing.real_time_run_left);
        }
    } else if (!work && run_left(pacing) && pacing.input_real_time_left > std::chrono::microseconds(0)) {
        if (pacing.bound == Bound::input) return;  // set as the input began: it holds
        end_bound(pacing, host);
        raise_priority(pacing, host);
        hold_to(pacing, host, Bound::input,
                pacing.real_time_run ? std::min(pacing.input_real_time_left, pacing.real_time_run_left)
                                     : pacing.input_real_time_left);
    } else {
        end_bound(pacing, host);
        lower_priority(pacing, host);
    }
}

// The clock to the real time as the pass returns to the program (short of
// the card's next frame, which the next pass hands over): what a key starts
// is timed from when it is taken, not from the pass's start.
void clock_to_return(const platform::Machine& m, PassHost& host, uint64_t now_ms) {
    host.move_clock_to(std::min(now_ms, next_frame_ms(m) - 1));
}

// The work offered to the last pass ran when the program asked for it; not
// asked (input came first, a dialog that runs no work), it is offered again
// (true: declined). Until its work has run, the clock stays short of the
// card's next frame (the card would send the levels before): as long as the
// senders wait for the frame, no longer; unless held_only_when_taken and the
// program passed it up. The frame the work computed is taken by the card
// now, and handed over.
bool take_last_offer(PassPacing& pacing, platform::Machine& m, PassHost& host, int slot, bool held_only_when_taken) {
    const bool offer_declined = pacing.offer && m.show_work_asks == pacing.offer->asks;
    if (pacing.offer && !offer_declined) {
        pacing.computed_frame = pacing.offer->frame;
        pacing.clock_floor_ms = pacing.offer->frame_ms;
    }
    pacing.offer.reset();
    m.show_work_due = false;
    const uint64_t held_frame_ms = next_frame_ms(m);
    const uint64_t now_ms = real_ms(host);
    const bool hold = !(held_only_when_taken && offer_declined) && !frame_computed(pacing, m, slot) && slot >= 0 &&
                      now_ms < held_frame_ms + kFrameHold.count();
    host.move_clock_to(std::min(std::max(now_ms, std::exchange(pacing.clock_floor_ms, 0)),
                                hold ? held_frame_ms - 1 : UINT64_MAX));
    return offer_declined;
}

}  // namespace

// The clock is read once before the pump and once after it (and after a
// wait): a pass of a burst of keys reads it twice.
void run_pass(PassPacing& pacing, platform::Machine& m, PassHost& host) {
    if (pacing.bound != PassPacing::Bound::none && host.real_time_bound_ran_out()) end_bound(pacing, host);
    const int slot = console_surface_slot(m.cards);
    const bool offer_declined = take_last_offer(pacing, m, host, slot, false);
    host.pump();
    const MonotonicClock::time_point pumped = host.now();
    watch_input(pacing, m, pumped);
    const uint64_t frame_ms = next_frame_ms(m);
    // The next pass at once while input waits (also for an escape that the
    // next read tells from the Esc key), and for the pass or two after a
    // loop that read its key itself, which still find the key's input
    // flags; the frame's work is offered in them once it is due.
    const bool taking = pacing.passes_without_taking <= kPassesToTakeInput ||
                        pumped - pacing.input_moved_at < kTimeToTakeInput;
    if ((taking && (input_waits(m) || !pacing.input_settled)) || host.escape_waits()) {
        // Keys that keep coming past the frame's share wait for the frame's
        // pass as a plain pass does: raised, asleep until its time, so the
        // frame's work does not wait for a core behind ordinary work.
        MonotonicClock::time_point at = pumped;
        bool slept = false;
        if (input_waits(m) && input_share_spent(pacing) && !frame_computed(pacing, m, slot)) {
            const MonotonicClock::time_point pass_time = monotonic_at(host, frame_ms) - frame_lead(pacing);
            if (pass_time > at) {
                slept = sleep_raised(pacing, host, pass_time - at);
                at = host.now();
            }
        }
        if (offer_work_if_due(pacing, m, host, slot, frame_ms, at)) begin_frame(pacing, host, frame_ms, slept);
        priority_for_program(pacing, m, host);
        clock_to_return(m, host, real_ms(host, at));
        return;
    }
    // Sleep until the frame's pass (or, when the program passed the work up,
    // until the frame goes without it), or until input comes; the time
    // asleep counts against no bound.
    end_bound(pacing, host);
    raise_priority(pacing, host);
    const MonotonicClock::time_point pass_time = offer_declined
                                                     ? monotonic_at(host, frame_ms) + kFrameHold
                                                     : monotonic_at(host, frame_ms) - frame_lead(pacing);
    const bool slept = wait_until(pacing, host, pass_time);
    const MonotonicClock::time_point woken = host.now();
    if (offer_work_if_due(pacing, m, host, slot, frame_ms, woken)) {
        begin_frame(pacing, host, frame_ms, slept);
    } else {
        host.move_clock_to(std::min(real_ms(host, woken), frame_ms - 1));  // woken by input: the frame's pass comes at its time
    }
    host.take_woken_input();
    priority_for_program(pacing, m, host);
    if (input_waits(m)) clock_to_return(m, host, real_ms(host));
}

namespace {

// One pump of a plain delay; true when the show's work is due now (never
// without a program's work to run). With work to run, the thread is raised
// for it as in the frame's pass, within the system's limit on a real-time
// run (slept: it slept raised since the last pump); not again for a
// program that passed the work up (it runs none in this delay).
bool pump_raising_for_work(PassPacing& pacing, platform::Machine& m, PassHost& host, bool has_work, bool slept) {
    if (pacing.bound != PassPacing::Bound::none && host.real_time_bound_ran_out()) end_bound(pacing, host);
    const int slot = console_surface_slot(m.cards);
    // As in a pass; the clock is not held for a program that passed the
    // work up.
    const bool offer_declined = take_last_offer(pacing, m, host, slot, true);
    host.pump();
    const uint64_t frame_ms = next_frame_ms(m);
    if (!has_work || !offer_work_if_due(pacing, m, host, slot, frame_ms, host.now())) return false;
    begin_frame(pacing, host, frame_ms, slept);
    if (!offer_declined && run_left(pacing)) {
        raise_priority(pacing, host);
        if (pacing.real_time_run) {
            end_bound(pacing, host);
            hold_to(pacing, host, PassPacing::Bound::run, pacing.real_time_run_left);
        }
    }
    return true;
}

// The sleep between two pumps of a delay: a pump step, shortened to the
// frame's pass or the delay's end where either comes first. With work to
// run the thread sleeps raised, as a plain pass waits for its frame: a busy
// machine wakes it on time for the frame's work. True: it slept raised.
bool sleep_in_delay(PassPacing& pacing, const platform::Machine& m, PassHost& host, bool has_work,
                    uint64_t end_ms) {
    const MonotonicClock::time_point now = host.now();
    MonotonicClock::time_point until = now + kDelayPumpStep;
    for (const MonotonicClock::time_point sooner :
         {monotonic_at(host, end_ms), monotonic_at(host, next_frame_ms(m)) - frame_lead(pacing)}) {
        if (sooner > now) until = std::min(until, sooner);
    }
    const MonotonicClock::duration length = until - now;
    if (has_work) return sleep_raised(pacing, host, length);
    host.sleep(length);
    return false;
}

// Back to the program after a delay: at real-time priority only under the
// bound of the frame's input share (the command's work after its tone is
// the input's), else as any thread.
void priority_after_delay(PassPacing& pacing, PassHost& host) {
    if (hold_for_restart(pacing, host)) return;
    end_bound(pacing, host);
    if (pacing.real_time && run_left(pacing) && pacing.input_real_time_left > std::chrono::microseconds(0)) {
        hold_to(pacing, host, PassPacing::Bound::input,
                pacing.real_time_run ? std::min(pacing.input_real_time_left, pacing.real_time_run_left)
                                     : pacing.input_real_time_left);
        return;
    }
    lower_priority(pacing, host);
}

}  // namespace

void run_delay(PassPacing& pacing, platform::Machine& m, PassHost& host, uint32_t delay_ms, void (*work)()) {
    const bool has_work = work != nullptr;
    const uint64_t target_ms = m.clock.now_ms + delay_ms;
    if (!has_work) {
        end_bound(pacing, host);
        lower_priority(pacing, host);
    }
    bool slept = false;
    while (m.clock.now_ms < target_ms) {
        if (pump_raising_for_work(pacing, m, host, has_work, slept)) work();
        if (m.clock.now_ms >= target_ms) break;
        slept = sleep_in_delay(pacing, m, host, has_work, target_ms);
    }
    priority_after_delay(pacing, host);
}

void begin_restart(PassPacing& pacing, PassHost& host) {
    pacing.restarting = true;
    pacing.restart_real_time_left = kRestartRealTime;
    if (!hold_for_restart(pacing, host)) lower_priority(pacing, host);
}

void end_restart(PassPacing& pacing, PassHost& host) {
    if (!pacing.restarting) return;
    pacing.restarting = false;
    end_bound(pacing, host);
    lower_priority(pacing, host);
}

void limit_real_time_runs(PassPacing& pacing, std::optional<std::chrono::microseconds> limit) {
    pacing.real_time_run.reset();
    if (!limit) return;
    const std::chrono::microseconds run = *limit - kRealTimeRunMargin;
    if (run < kShortestRealTimeRun) {
        pacing.real_time_refused = true;
        return;
    }
    pacing.real_time_run = run;
    pacing.real_time_run_left = run;
}

}  // namespace host
