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

namespace {

// The virtual time of the console card's next frame.
uint64_t next_frame_ms(const platform::Machine& m) {
    const int slot = console_surface_slot(m.cards);
    return m.clock.now_ms + (slot >= 0 ? m.cards.ms_to_next_frame(slot) : platform::kDmxFramePeriodMs);
}

MonotonicClock::time_point monotonic_at(const PassHost& host, uint64_t virtual_ms) {
    return host.clock_origin() + std::chrono::milliseconds(virtual_ms);
}

uint64_t real_ms(const PassHost& host) {
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(host.now() - host.clock_origin()).count());
}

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

// The thread's time taking input since the last pass counts against the
// frame's share; a bound that ran out has lowered the thread.
void end_input_bound(PassPacing& pacing, PassHost& host) {
    if (!pacing.input_bound) return;
    pacing.input_bound = false;
    bool lowered = false;
    const std::chrono::microseconds spent = host.end_real_time_bound(lowered);
    pacing.input_real_time_left = std::max(pacing.input_real_time_left - spent, std::chrono::microseconds(0));
    if (lowered) pacing.real_time = false;
}

std::chrono::milliseconds frame_lead(const PassPacing& pacing) {
    return pacing.real_time_refused ? kFrameLeadOrdinary : kFrameLeadRealTime;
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
bool offer_work_if_due(PassPacing& pacing, platform::Machine& m, PassHost& host, int slot, uint64_t frame_ms) {
    if (host.now() < monotonic_at(host, frame_ms) - frame_lead(pacing) || frame_computed(pacing, m, slot)) {
        return false;
    }
    host.move_clock_to(frame_ms - 1);
    m.show_work_due = true;
    pacing.input_real_time_left = kInputRealTimeEachFrame;
    pacing.offer = WorkOffer{m.show_work_asks, slot >= 0 ? m.cards.timed_frames(slot) + 1 : 0, frame_ms};
    return true;
}

// Back to the program: ahead of ordinary work to run the work offered, and
// to take input (with input waiting, the program takes it first) for what is
// left of the frame's share, bounded by the host; past it, as any thread.
void priority_for_program(PassPacing& pacing, const platform::Machine& m, PassHost& host) {
    if (pacing.offer && !input_waits(m)) {
        raise_priority(pacing, host);
    } else if (pacing.input_real_time_left > std::chrono::microseconds(0)) {
        raise_priority(pacing, host);
        if (pacing.real_time) {
            host.bound_real_time(pacing.input_real_time_left);
            pacing.input_bound = true;
        }
    } else {
        lower_priority(pacing, host);
    }
}

// The clock to the real time as the pass returns to the program (short of
// the card's next frame, which the next pass hands over): what a key starts
// is timed from when it is taken, not from the pass's start.
void clock_to_return(const platform::Machine& m, PassHost& host) {
    host.move_clock_to(std::min(real_ms(host), next_frame_ms(m) - 1));
}

}  // namespace

void run_pass(PassPacing& pacing, platform::Machine& m, PassHost& host) {
    end_input_bound(pacing, host);
    const int slot = console_surface_slot(m.cards);
    // The work offered to the last pass ran when the program asked for it;
    // not asked (input came first, a dialog that runs no work), it is
    // offered again.
    const bool offer_declined = pacing.offer && m.show_work_asks == pacing.offer->asks;
    if (pacing.offer && !offer_declined) {
        pacing.computed_frame = pacing.offer->frame;
        pacing.clock_floor_ms = pacing.offer->frame_ms;
    }
    pacing.offer.reset();
    m.show_work_due = false;
    // Until its work has run, the clock stays short of the card's next
    // frame (the card would send the levels before): as long as the senders
    // wait for the frame, no longer. The frame the work computed is taken by
    // the card now, and handed over.
    const uint64_t held_frame_ms = next_frame_ms(m);
    const uint64_t now_ms = real_ms(host);
    const bool hold = !frame_computed(pacing, m, slot) && slot >= 0 && now_ms < held_frame_ms + kFrameHold.count();
    host.move_clock_to(std::min(std::max(now_ms, std::exchange(pacing.clock_floor_ms, 0)),
                                hold ? held_frame_ms - 1 : UINT64_MAX));
    host.pump();
    watch_input(pacing, m, host.now());
    const uint64_t frame_ms = next_frame_ms(m);
    // The next pass at once while input waits (also for an escape that the
    // next read tells from the Esc key), and for the pass or two after a
    // loop that read its key itself, which still find the key's input
    // flags; the frame's work is offered in them once it is due.
    const bool taking = pacing.passes_without_taking <= kPassesToTakeInput ||
                        host.now() - pacing.input_moved_at < kTimeToTakeInput;
    if ((taking && (input_waits(m) || !pacing.input_settled)) || host.escape_waits()) {
        offer_work_if_due(pacing, m, host, slot, frame_ms);
        priority_for_program(pacing, m, host);
        clock_to_return(m, host);
        return;
    }
    // Sleep until the frame's pass (or, when the program passed the work up,
    // until the frame goes without it), or until input comes.
    raise_priority(pacing, host);
    const MonotonicClock::time_point pass_time = offer_declined
                                                     ? monotonic_at(host, frame_ms) + kFrameHold
                                                     : monotonic_at(host, frame_ms) - frame_lead(pacing);
    host.wait_for_input(pass_time);
    if (!offer_work_if_due(pacing, m, host, slot, frame_ms)) {
        host.move_clock_to(std::min(real_ms(host), frame_ms - 1));  // woken by input: the frame's pass comes at its time
    }
    host.take_woken_input();
    priority_for_program(pacing, m, host);
    if (input_waits(m)) clock_to_return(m, host);
}

namespace {

// One pump of a plain delay; true when the show's work is due now (never
// without a program's work to run).
bool pump_in_delay(PassPacing& pacing, platform::Machine& m, PassHost& host, bool has_work) {
    end_input_bound(pacing, host);
    lower_priority(pacing, host);
    const int slot = console_surface_slot(m.cards);
    // As in a pass: the work offered last ran when the program asked for it.
    // Until it has run the clock stays short of the frame, unless the
    // program passed it up (it runs none in this delay).
    const bool offer_declined = pacing.offer && m.show_work_asks == pacing.offer->asks;
    if (pacing.offer && !offer_declined) {
        pacing.computed_frame = pacing.offer->frame;
        pacing.clock_floor_ms = pacing.offer->frame_ms;
    }
    pacing.offer.reset();
    m.show_work_due = false;
    const uint64_t held_frame_ms = next_frame_ms(m);
    const uint64_t now_ms = real_ms(host);
    const bool hold = !offer_declined && !frame_computed(pacing, m, slot) && slot >= 0 &&
                      now_ms < held_frame_ms + kFrameHold.count();
    host.move_clock_to(std::min(std::max(now_ms, std::exchange(pacing.clock_floor_ms, 0)),
                                hold ? held_frame_ms - 1 : UINT64_MAX));
    host.pump();
    if (!has_work || !offer_work_if_due(pacing, m, host, slot, next_frame_ms(m))) return false;
    // The frame's work ahead of ordinary work, as in its pass; not again
    // for a program that passed it up (it runs none in this delay).
    if (!offer_declined) raise_priority(pacing, host);
    return true;
}

}  // namespace

void run_delay(PassPacing& pacing, platform::Machine& m, PassHost& host, uint32_t delay_ms, void (*work)()) {
    const uint64_t target_ms = m.clock.now_ms + delay_ms;
    while (m.clock.now_ms < target_ms) {
        if (pump_in_delay(pacing, m, host, work != nullptr)) work();
        if (m.clock.now_ms >= target_ms) break;
        host.sleep(kDelayPumpStep);
    }
}

}  // namespace host
