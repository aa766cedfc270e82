#include "host/pass_pacing.h"

#include <pthread.h>
#include <sched.h>

#include <ctime>
#include <utility>

#include "host/console_card.h"
#include "host/host_pass.h"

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

MonotonicClock::time_point monotonic_at(uint64_t virtual_ms) {
    return clock_origin() + std::chrono::milliseconds(virtual_ms);
}

// Sleeps until the time, or until a key, MIDI or a window event arrives.
void wait_for_input(MonotonicClock::time_point until) {
    std::array<pollfd, 3> sources{};
    const size_t count = input_wake_sources(sources, until);
    note_host_slept();
    const auto left = until - MonotonicClock::now();
    if (left <= MonotonicClock::duration::zero()) return;
    const auto left_ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
    const timespec timeout{static_cast<time_t>(left_ns / 1'000'000'000), static_cast<long>(left_ns % 1'000'000'000)};
    ::ppoll(sources.data(), static_cast<nfds_t>(count), &timeout, nullptr);
}

// The frame's pass runs ahead of ordinary work where the system allows it
// (as the DMX senders do): from the wait before the frame until its levels
// are handed over. The rest of the program (drawing, dialogs, files) runs
// as any thread. Refused once (no CAP_SYS_NICE, no rtprio limit), it is not
// asked again.
bool frame_priority_refused = false;
bool frame_priority_raised = false;

void raise_frame_priority() {
    if (frame_priority_refused || frame_priority_raised) return;
    const sched_param lowest_real_time{sched_get_priority_min(SCHED_FIFO)};
    frame_priority_raised = pthread_setschedparam(pthread_self(), SCHED_FIFO, &lowest_real_time) == 0;
    frame_priority_refused = !frame_priority_raised;
}

// Follows what the program took of its input since the last pass.
void watch_input(PassPacing& pacing, const platform::Machine& m) {
    if (m.show_work_asks != pacing.work_asks_seen) {
        pacing.work_asks_seen = m.show_work_asks;
        pacing.input_settled = true;
    }
    const InputMark mark = input_mark(m);
    pacing.passes_without_taking = mark == pacing.input_mark ? pacing.passes_without_taking + 1 : 0;
    pacing.input_mark = mark;
    if (pacing.passes_without_taking == 0) {
        pacing.input_settled = false;
        pacing.input_moved_at = MonotonicClock::now();
    }
}

}  // namespace

bool frame_priority_wanted(MonotonicClock::time_point now, MonotonicClock::time_point frame_at,
                           std::chrono::milliseconds lead, bool frame_computed) {
    return now >= frame_at - lead - kNearFrame && !frame_computed;
}

void lower_frame_priority() {
    if (!frame_priority_raised) return;
    const sched_param ordinary{0};
    pthread_setschedparam(pthread_self(), SCHED_OTHER, &ordinary);
    frame_priority_raised = false;
}

namespace {

std::chrono::milliseconds frame_lead() { return frame_priority_refused ? kFrameLeadOrdinary : kFrameLeadRealTime; }

uint64_t real_ms() {
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(MonotonicClock::now() - clock_origin()).count());
}

// The frame the card sends next is computed already (the work ran for it).
bool frame_computed(const PassPacing& pacing, const platform::Machine& m, int slot) {
    return slot >= 0 && pacing.computed_frame == m.cards.frames_sent(slot) + 1;
}

// Offers the show's work to this pass when the frame's pass is due: the
// clock set just short of the frame, whatever the real time is.
// Near the frame's pass (or in it) until the frame is handed over, the
// console's thread stays ahead of ordinary work, also while it takes input
// then; otherwise it runs as any thread.
void prioritise_for_frame(const PassPacing& pacing, const platform::Machine& m, int slot, uint64_t frame_ms) {
    if (frame_priority_wanted(MonotonicClock::now(), monotonic_at(frame_ms), frame_lead(),
                              frame_computed(pacing, m, slot))) {
        raise_frame_priority();
    } else {
        lower_frame_priority();
    }
}

bool offer_work_if_due(PassPacing& pacing, platform::Machine& m, int slot, uint64_t frame_ms) {
    if (MonotonicClock::now() < monotonic_at(frame_ms) - frame_lead() || frame_computed(pacing, m, slot)) return false;
    raise_frame_priority();
    move_clock_to(frame_ms - 1);
    m.show_work_due = true;
    pacing.work_offered = true;
    pacing.asks_at_offer = m.show_work_asks;
    pacing.offered_frame = slot >= 0 ? m.cards.frames_sent(slot) + 1 : 0;
    pacing.offered_floor_ms = frame_ms;
    return true;
}

}  // namespace

void run_pass(PassPacing& pacing, platform::Machine& m) {
    const int slot = console_surface_slot(m.cards);
    // The work offered to the last pass ran when the program asked for it;
    // not asked (input came first, a dialog that runs no work), it is
    // offered again.
    const bool offer_declined = pacing.work_offered && m.show_work_asks == pacing.asks_at_offer;
    if (pacing.work_offered && !offer_declined) {
        pacing.computed_frame = pacing.offered_frame;
        pacing.clock_floor_ms = pacing.offered_floor_ms;
    }
    pacing.work_offered = false;
    m.show_work_due = false;
    // Until its work has run, the clock stays short of the card's next
    // frame (the card would send the levels before): as long as the senders
    // wait for the frame, no longer.
    const uint64_t held_frame_ms = next_frame_ms(m);
    const bool hold = !frame_computed(pacing, m, slot) && slot >= 0 && real_ms() < held_frame_ms + kFrameHold.count();
    // The frame the work computed is taken by the card now, and handed over.
    pump(std::exchange(pacing.clock_floor_ms, 0), hold ? held_frame_ms - 1 : UINT64_MAX);
    watch_input(pacing, m);
    const uint64_t frame_ms = next_frame_ms(m);
    prioritise_for_frame(pacing, m, slot, frame_ms);
    // The next pass at once while input waits (also for an escape that the
    // next read tells from the Esc key), and for the pass or two after a
    // loop that read its key itself, which still find the key's input
    // flags; the frame's work is offered in them once it is due.
    const bool taking = pacing.passes_without_taking <= kPassesToTakeInput ||
                        MonotonicClock::now() - pacing.input_moved_at < kTimeToTakeInput;
    if ((taking && (input_waits(m) || !pacing.input_settled)) || escape_waits_on_stdin()) {
        offer_work_if_due(pacing, m, slot, frame_ms);
        return;
    }
    // Sleep until the frame's pass (or, when the program passed the work up,
    // until the frame goes without it), or until input comes.
    raise_frame_priority();
    const MonotonicClock::time_point pass_time = offer_declined
                                                     ? monotonic_at(frame_ms) + kFrameHold
                                                     : monotonic_at(frame_ms) - frame_lead();
    wait_for_input(pass_time);
    if (!offer_work_if_due(pacing, m, slot, frame_ms)) {
        follow_real_time(frame_ms - 1);  // woken by input: the frame's pass comes at its time
        prioritise_for_frame(pacing, m, slot, frame_ms);
    }
    take_woken_input();
}

}  // namespace host
