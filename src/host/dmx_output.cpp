#include "host/dmx_output.h"

#include <linux/futex.h>
#include <pthread.h>
#include <sched.h>
#include <sys/syscall.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <ctime>
#include <system_error>
#include <type_traits>

#include "host/real_time.h"

namespace host {

namespace {

size_t universe_index(int slot, int half) { return static_cast<size_t>(2 * slot + half - 1); }

// The levels, fitted cards and frame counts of a picture; its upload bytes
// go separately (only as many as there are).
void copy_levels(const DmxPicture& from, DmxPicture& to) {
    to.levels = from.levels;
    to.fitted = from.fitted;
    to.held = from.held;
    to.card_frames = from.card_frames;
}

}  // namespace

// --- the exchange ------------------------------------------------------------------------

std::array<size_t, kDmxUniverses> DmxExchange::publish(const DmxPicture& picture) {
    std::array<size_t, kDmxUniverses> taken{};
    {
        const std::lock_guard lock(mutex_);
        copy_levels(picture, shared_);
        for (size_t u = 0; u < kDmxUniverses; ++u) {
            const size_t room = kUploadQueueBytes - shared_.upload_count[u];
            taken[u] = std::min(room, picture.upload_count[u]);
            std::copy_n(picture.upload[u].begin(), taken[u], shared_.upload[u].begin() + shared_.upload_count[u]);
            shared_.upload_count[u] += taken[u];
            // Bytes left behind hold the universe's levels back until they went.
            if (taken[u] < picture.upload_count[u]) shared_.held[u] = true;
        }
        fresh_.fill(true);
    }
    published_.notify_all();
    return taken;
}

bool DmxExchange::take(size_t u, UniverseFrame& out) {
    // Never waits for the console: while it hands over (or was stopped by
    // the system in the middle of it) the sender goes on from what it has.
    const std::unique_lock lock(mutex_, std::try_to_lock);
    if (!lock.owns_lock() || !fresh_[u]) return false;
    fresh_[u] = false;
    out.levels = shared_.levels[u];
    out.fitted = shared_.fitted[u];
    out.held = shared_.held[u];
    out.card_frames = shared_.card_frames[u / platform::kDmxHalves];
    std::copy_n(shared_.upload[u].begin(), shared_.upload_count[u], out.upload.begin());
    out.upload_count = shared_.upload_count[u];
    shared_.upload_count[u] = 0;
    return true;
}

bool DmxExchange::any_fresh() const {
    return std::any_of(fresh_.begin(), fresh_.end(), [](bool fresh) { return fresh; });
}

bool DmxExchange::wait_fresh(Clock::time_point until) {
    std::unique_lock lock(mutex_, until);
    if (!lock.owns_lock()) return false;
    return published_.wait_until(lock, until, [this] { return any_fresh(); });
}

// --- the console's side -------------------------------------------------------------------

// The data bytes of a fixture upload not yet handed over, in the order the
// card took them.
void DmxOutput::add_upload_bytes(const platform::Machine& machine, int slot, int half) {
    const size_t u = universe_index(slot, half);
    const uint32_t serial = machine.cards.upload_serial(slot, half);
    if (serial != upload_serial_seen_[u]) {
        upload_serial_seen_[u] = serial;
        upload_bytes_handed_[u] = 0;
    }
    const std::span<const uint8_t> bytes = machine.cards.uploaded_bytes(slot, half);
    const size_t from = std::min(upload_bytes_handed_[u], bytes.size());
    const size_t count = std::min(bytes.size() - from, kUploadQueueBytes);
    std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(from), count, picture_.upload[u].begin());
    picture_.upload_count[u] = count;
    picture_.held[u] = from + count < bytes.size();
}

bool DmxOutput::hand_over(const platform::Machine& machine) {
    bool changed = false;
    for (int slot = 0; slot < platform::kCardSlots; ++slot) {
        const bool fitted = machine.cards.fitted(slot);
        picture_.card_frames[static_cast<size_t>(slot)] = machine.cards.frames_sent(slot);
        for (int half = 1; half <= platform::kDmxHalves; ++half) {
            const size_t u = universe_index(slot, half);
            picture_.fitted[u] = fitted;
            picture_.upload_count[u] = 0;
            picture_.held[u] = false;
            if (!fitted) continue;
            add_upload_bytes(machine, slot, half);
            changed = changed || picture_.upload_count[u] > 0;
            const std::span<const uint8_t> frame = machine.cards.sent_frame(slot, half);
            if (frame.size() != platform::kDmxChannels) continue;
            DmxLevels& levels = picture_.levels[u];
            if (!std::equal(frame.begin(), frame.end(), levels.begin())) {
                std::copy(frame.begin(), frame.end(), levels.begin());
                changed = true;
            }
        }
    }
    const std::array<size_t, kDmxUniverses> taken = exchange_.publish(picture_);
    for (size_t u = 0; u < kDmxUniverses; ++u) upload_bytes_handed_[u] += taken[u];
    return changed;
}

// --- the sender's side --------------------------------------------------------------------

void DmxSender::send(size_t u, uint64_t now_ms) {
    Universe& out = universes_[u];
    out.last_sent_ms = now_ms;
    out.sent = true;
    sink_(static_cast<uint16_t>(u + 1), out.last_sent);
}

void DmxSender::send_upload_bytes(size_t u, uint64_t now_ms) {
    Universe& out = universes_[u];
    for (size_t i = 0; i < out.frame.upload_count; ++i) {
        out.last_sent.fill(0);
        out.last_sent[0] = out.frame.upload[i];
        send(u, now_ms);
    }
    if (out.frame.upload_count > 0) {
        out.still_frames_left = 0;
        busy_[u].store(true);
    }
    out.frame.upload_count = 0;
}

void DmxSender::tick(uint64_t now_ms) {
    for (size_t u = 0; u < kDmxUniverses; ++u) tick_universe(u, now_ms);
}

void DmxSender::tick_universe(size_t u, uint64_t now_ms) {
    if (ended_.load()) return;
    Universe& out = universes_[u];
    if (exchange_.take(u, out.frame)) out.have_frame = true;
    if (!out.have_frame || !out.frame.fitted) {
        busy_[u].store(false);
        return;
    }
    busy_[u].store(false);
    send_upload_bytes(u, now_ms);
    if (out.frame.held) return;
    const bool fresh = out.frame.card_frames != out.card_frames_seen;
    out.card_frames_seen = out.frame.card_frames;
    const bool changed = out.frame.levels != out.last_sent;
    int& still = out.still_frames_left;
    if (!out.sent || changed) {
        out.last_sent = out.frame.levels;
        still = changed ? kDmxStillFrames : 0;
        send(u, now_ms);
    } else if (still > 0) {
        // A universe in motion goes out at every tick; the console late (no
        // newer frame): the line repeats its frame, and still frames are
        // counted from the console's frames only.
        if (fresh) --still;
        send(u, now_ms);
    } else if (now_ms - out.last_sent_ms >= kDmxRefresh_ms) {
        send(u, now_ms);
    }
    if (still > 0) busy_[u].store(true);
}

bool DmxSender::resting() const {
    return std::none_of(busy_.begin(), busy_.end(), [](const std::atomic<bool>& busy) { return busy.load(); });
}

void DmxSender::wait_for_frame(DmxExchange::Clock::time_point until) {
    if (!resting()) exchange_.wait_fresh(until);
}

void DmxSender::end_streams(const UniverseSink& end) {
    if (ended_.exchange(true)) return;
    for (size_t u = 0; u < kDmxUniverses; ++u) {
        // The last frame handed over goes out first when no tick has sent
        // it: the levels the last keys set reach the stage before its end.
        Universe& out = universes_[u];
        if (exchange_.take(u, out.frame)) out.have_frame = true;
        if (out.have_frame && out.frame.fitted) {
            send_upload_bytes(u, out.last_sent_ms);
            if (!out.frame.held && (!out.sent || out.frame.levels != out.last_sent)) {
                out.last_sent = out.frame.levels;
                send(u, out.last_sent_ms);
            }
        }
        if (out.sent) end(static_cast<uint16_t>(u + 1), out.last_sent);
    }
}

// --- the sender's clock -------------------------------------------------------------------

std::chrono::microseconds next_tick_due(std::chrono::microseconds due, std::chrono::microseconds now,
                                        std::chrono::microseconds period) {
    const std::chrono::microseconds next = due + period;
    if (next > now || period.count() <= 0) return next;
    return next + period * ((now - next) / period + 1);
}

namespace {

// Splits the cores the calling thread may run on between the two sending
// threads, every other one to each, so that they never wait on the same
// core; with one core, both keep it.
void keep_apart(std::thread& first, std::thread& backup) {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0 || CPU_COUNT(&allowed) < 2) return;
    std::array<cpu_set_t, 2> halves{};
    CPU_ZERO(&halves[0]);
    CPU_ZERO(&halves[1]);
    size_t n = 0;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (CPU_ISSET(cpu, &allowed)) CPU_SET(cpu, &halves[n++ % 2]);
    }
    pthread_setaffinity_np(first.native_handle(), sizeof halves[0], &halves[0]);
    pthread_setaffinity_np(backup.native_handle(), sizeof halves[1], &halves[1]);
}

}  // namespace

DmxSendingThread::DmxSendingThread(DmxSender& sender, std::chrono::microseconds period, bool ahead_of_others,
                                   Clock::time_point first_tick, WakeWatch on_wake, ThreadStart start,
                                   std::chrono::microseconds backup_delay)
    : sender_(sender),
      period_(period),
      backup_delay_(backup_delay),
      first_tick_(first_tick),
      on_wake_(std::move(on_wake)) {
    if (!start) start = [](Role, std::function<void()> body) { return std::thread(std::move(body)); };
    backup_timer_ = ::timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC);
    {
        // The threads wait for this lock before their first tick: named,
        // placed and prioritised by then.
        const std::lock_guard lock(start_mutex_);
        try {
            first_ = start(Role::first, [this] { run_first(); });
        } catch (...) {
            // No sender at all: the destructor will not run, so the timer
            // goes here.
            if (backup_timer_ >= 0) ::close(backup_timer_);
            backup_timer_ = -1;
            throw;
        }
        try {
            // Without a timer of its own (no descriptor to spare) there is no
            // backup either.
            if (backup_timer_ < 0) throw std::system_error(errno, std::generic_category(), "timerfd_create");
            set_backup_timer(first_tick_ + backup_delay_);
            backup_ = start(Role::backup, [this] { run_backup(); });
        } catch (const std::system_error&) {
            // No thread to spare: the first sends alone (backup_running()).
        }
        // Named, so that a measurement can tell them from the program's other threads.
        pthread_setname_np(first_.native_handle(), kDmxSenderThreadName);
        if (backup_.joinable()) {
            pthread_setname_np(backup_.native_handle(), kDmxBackupThreadName);
            keep_apart(first_, backup_);
        }
        // Where the system lets it, the senders run before ordinary work:
        // they take a fraction of a millisecond a frame, and a busy machine
        // would otherwise wake them late. Where not (no CAP_SYS_NICE, no
        // rtprio limit), they run as any thread. A policy the program was
        // started under (chrt) is the user's: they keep it.
        if (ahead_of_others) {
            // One above the lowest: the console's thread runs its frame's
            // pass at the lowest, and never holds a sender back.
            const int sender_priority = sched_get_priority_min(SCHED_FIFO) + 1;
            real_time_ = raise_started_thread(first_.native_handle(), sender_priority) &&
                         (!backup_.joinable() || raise_started_thread(backup_.native_handle(), sender_priority));
        }
    }
}

DmxSendingThread::~DmxSendingThread() {
    stop();
    if (backup_timer_ >= 0) ::close(backup_timer_);
}

void DmxSendingThread::stop() {
    stopping_.store(1);
    syscall(SYS_futex, &stopping_, FUTEX_WAKE_PRIVATE, INT_MAX, nullptr, nullptr, 0);
    set_backup_timer(Clock::now());
    if (first_.joinable()) first_.join();
    if (backup_.joinable()) backup_.join();
}

void DmxSendingThread::set_backup_timer(Clock::time_point at) {
    if (backup_timer_ < 0) return;
    const auto arm = [this](int64_t at_ns) {
        itimerspec expiry{};
        // An absolute time of zero would disarm it: the earliest time there is instead.
        at_ns = std::max<int64_t>(at_ns, 1);
        expiry.it_value = timespec{static_cast<time_t>(at_ns / 1'000'000'000), static_cast<long>(at_ns % 1'000'000'000)};
        ::timerfd_settime(backup_timer_, TFD_TIMER_ABSTIME, &expiry, nullptr);
    };
    arm(std::chrono::duration_cast<std::chrono::nanoseconds>(at.time_since_epoch()).count());
    // Set after stop() set its own (the first thread ending its last tick):
    // the backup is to end, not to sleep on.
    if (stopping_.load() != 0) arm(1);
}

DmxSendingThread::Clock::time_point DmxSendingThread::backup_look() const {
    int64_t look_us = earliest_due_us();
    if (resting_.load()) look_us += (kDmxBackupRestingTicks - 1) * period_.count();
    return first_tick_ + std::chrono::microseconds(look_us) + backup_delay_;
}

int64_t DmxSendingThread::earliest_due_us() const {
    int64_t earliest = next_due_us_[0].load();
    for (const std::atomic<int64_t>& due : next_due_us_) earliest = std::min(earliest, due.load());
    return earliest;
}

bool DmxSendingThread::sleep_until(Clock::time_point until) {
    static_assert(std::is_same_v<Clock, std::chrono::steady_clock>, "the futex's time-out is on CLOCK_MONOTONIC");
    static_assert(sizeof stopping_ == sizeof(uint32_t) && std::atomic<uint32_t>::is_always_lock_free,
                  "the futex word is the atomic's own 32 bits");
    for (;;) {
        if (stopping_.load() != 0) return false;
        const auto left = until - Clock::now();
        if (left <= Clock::duration::zero()) return true;
        const auto at = std::chrono::duration_cast<std::chrono::nanoseconds>(until.time_since_epoch()).count();
        const timespec deadline{static_cast<time_t>(at / 1'000'000'000), static_cast<long>(at % 1'000'000'000)};
        // Absolute on CLOCK_MONOTONIC; returns at once when stop() set the word first.
        syscall(SYS_futex, &stopping_, FUTEX_WAIT_BITSET_PRIVATE, 0, &deadline, nullptr, FUTEX_BITSET_MATCH_ANY);
    }
}

void DmxSendingThread::run_first() {
    { const std::lock_guard started(start_mutex_); }
    int64_t due_us = 0;  // the tick this thread wakes for
    while (sleep_until(first_tick_ + std::chrono::microseconds(due_us))) {
        if (on_wake_) on_wake_(Role::first, std::chrono::microseconds(due_us));
        // Unless the backup has ticked every universe for it already.
        if (earliest_due_us() <= due_us) tick_due(Role::first, due_us);
        // The next due tick; one period on where a universe is held by the
        // backup, stopped in its send.
        due_us = std::max(earliest_due_us(), due_us + period_.count());
        // The tick went: the backup sleeps on towards the next.
        set_backup_timer(backup_look());
    }
}

void DmxSendingThread::run_backup() {
    { const std::lock_guard started(start_mutex_); }
    int64_t next_us = 0;  // the earliest tick the backup looks at next
    for (;;) {
        uint64_t expirations = 0;
        while (::read(backup_timer_, &expirations, sizeof expirations) < 0 && errno == EINTR) {
        }
        if (stopping_.load() != 0) return;
        const int64_t due_us = std::max(next_us, earliest_due_us());
        // The first thread made the tick meanwhile. Set again, should it
        // stop before it moves the timer on.
        if (Clock::now() < first_tick_ + std::chrono::microseconds(due_us) + backup_delay_) {
            set_backup_timer(backup_look());
            continue;
        }
        if (on_wake_) on_wake_(Role::backup, std::chrono::microseconds(due_us));
        tick_due(Role::backup, due_us);
        // The next tick to look at; one period on where a universe is held
        // by the first thread, stopped in its send.
        next_us = std::max(earliest_due_us(), due_us + period_.count());
        if (resting_.load()) next_us += (kDmxBackupRestingTicks - 1) * period_.count();
        set_backup_timer(first_tick_ + std::chrono::microseconds(next_us) + backup_delay_);
    }
}

// Ticks each universe whose tick is due by now, unless the other thread is in
// the middle of that universe; its next tick is then due.
void DmxSendingThread::tick_due(Role role, int64_t due_us) {
    if (role == Role::first) sender_.wait_for_frame(first_tick_ + std::chrono::microseconds(due_us) + kDmxFrameWait);
    const auto now = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - first_tick_);
    const auto now_ms = static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
    for (size_t u = 0; u < kDmxUniverses; ++u) {
        const std::unique_lock lock(universe_mutex_[u], std::try_to_lock);
        if (!lock.owns_lock()) continue;
        const std::chrono::microseconds due(next_due_us_[u].load());
        if (now < due) continue;
        sender_.tick_universe(u, now_ms);
        next_due_us_[u].store(next_tick_due(due, now, period_).count());
    }
    resting_.store(sender_.resting());
}

}  // namespace host
