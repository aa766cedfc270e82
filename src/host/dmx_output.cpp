#include "host/dmx_output.h"

#include <pthread.h>
#include <sched.h>

#include <algorithm>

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
    fresh_ = true;
    return taken;
}

bool DmxExchange::take(DmxPicture& out) {
    // Never waits for the console: while it hands over (or was stopped by
    // the system in the middle of it) the sender goes on from what it has.
    const std::unique_lock lock(mutex_, std::try_to_lock);
    if (!lock.owns_lock() || !fresh_) return false;
    fresh_ = false;
    copy_levels(shared_, out);
    for (size_t u = 0; u < kDmxUniverses; ++u) {
        std::copy_n(shared_.upload[u].begin(), shared_.upload_count[u], out.upload[u].begin());
        out.upload_count[u] = shared_.upload_count[u];
        shared_.upload_count[u] = 0;
    }
    return true;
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

void DmxSender::send(size_t u, std::span<const uint8_t> levels, uint64_t now_ms) {
    if (levels.data() != last_sent_[u].data()) std::copy(levels.begin(), levels.end(), last_sent_[u].begin());
    last_sent_ms_[u] = now_ms;
    sent_[u] = true;
    sink_(static_cast<uint16_t>(u + 1), last_sent_[u]);
}

void DmxSender::send_upload_bytes(size_t u, uint64_t now_ms) {
    for (size_t i = 0; i < picture_.upload_count[u]; ++i) {
        last_sent_[u].fill(0);
        last_sent_[u][0] = picture_.upload[u][i];
        send(u, last_sent_[u], now_ms);
    }
    if (picture_.upload_count[u] > 0) {
        still_frames_left_[u] = 0;
        sent_upload_ = true;
    }
    picture_.upload_count[u] = 0;
}

void DmxSender::tick(uint64_t now_ms) {
    sent_upload_ = false;
    if (ended_) return;
    if (exchange_.take(picture_)) have_picture_ = true;
    if (!have_picture_) return;
    for (size_t u = 0; u < kDmxUniverses; ++u) {
        if (!picture_.fitted[u]) continue;
        send_upload_bytes(u, now_ms);
        if (picture_.held[u]) continue;
        const size_t slot = u / platform::kDmxHalves;
        const bool fresh = picture_.card_frames[slot] != card_frames_seen_[slot];
        const DmxLevels& levels = picture_.levels[u];
        const bool changed = levels != last_sent_[u];
        int& still = still_frames_left_[u];
        if (!sent_[u] || changed) {
            send(u, levels, now_ms);
            still = changed ? kDmxStillFrames : 0;
        } else if (still > 0 && !fresh) {
            send(u, levels, now_ms);  // the console is late: the line repeats its frame
        } else if (still > 0) {
            send(u, levels, now_ms);
            --still;
        } else if (now_ms - last_sent_ms_[u] >= kDmxRefresh_ms) {
            send(u, levels, now_ms);
        }
    }
    card_frames_seen_ = picture_.card_frames;
}

bool DmxSender::resting() const {
    if (sent_upload_) return false;
    for (size_t u = 0; u < kDmxUniverses; ++u) {
        if (picture_.fitted[u] && still_frames_left_[u] > 0) return false;
    }
    return true;
}

void DmxSender::end_streams(const UniverseSink& end) {
    if (ended_) return;
    ended_ = true;
    for (size_t u = 0; u < kDmxUniverses; ++u) {
        if (sent_[u]) end(static_cast<uint16_t>(u + 1), last_sent_[u]);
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
                                   Clock::time_point first_tick, WakeWatch on_wake)
    : sender_(sender), period_(period), first_tick_(first_tick), on_wake_(std::move(on_wake)) {
    // The threads wait for these locks before their first tick: named,
    // placed and prioritised by then.
    const std::scoped_lock lock(mutex_[0], mutex_[1]);
    first_ = std::thread([this] { run(Role::first); });
    backup_ = std::thread([this] { run(Role::backup); });
    // Named, so that a measurement can tell them from the program's other threads.
    pthread_setname_np(first_.native_handle(), kDmxSenderThreadName);
    pthread_setname_np(backup_.native_handle(), kDmxBackupThreadName);
    keep_apart(first_, backup_);
    // Where the system lets it, the sender runs before ordinary work: it
    // takes a fraction of a millisecond a frame, and a busy machine would
    // otherwise wake it late. Where not (no CAP_SYS_NICE, no rtprio limit),
    // it runs as any thread.
    if (ahead_of_others) {
        const sched_param lowest_real_time{sched_get_priority_min(SCHED_FIFO)};
        real_time_ = pthread_setschedparam(first_.native_handle(), SCHED_FIFO, &lowest_real_time) == 0 &&
                     pthread_setschedparam(backup_.native_handle(), SCHED_FIFO, &lowest_real_time) == 0;
    }
}

DmxSendingThread::~DmxSendingThread() { stop(); }

void DmxSendingThread::stop() {
    {
        const std::scoped_lock lock(mutex_[0], mutex_[1]);
        stopping_ = true;
    }
    for (std::condition_variable& wake : wake_) wake.notify_all();
    if (first_.joinable()) first_.join();
    if (backup_.joinable()) backup_.join();
}

void DmxSendingThread::run(Role role) {
    const std::chrono::microseconds delay = role == Role::first ? std::chrono::microseconds(0) : kDmxBackupDelay;
    const auto own = static_cast<size_t>(role);
    int64_t due_us = 0;  // the tick this thread wakes for
    std::unique_lock lock(mutex_[own]);
    while (!wake_[own].wait_until(lock, first_tick_ + std::chrono::microseconds(due_us) + delay,
                             [this] { return stopping_; })) {
        lock.unlock();
        if (on_wake_) on_wake_(role);
        // Unless the other thread has ticked for it already (the backup's
        // usual case).
        if (next_due_us_.load() <= due_us) tick_if_due();
        due_us = next_due_us_.load();
        if (role == Role::backup && resting_.load()) due_us += (kDmxBackupRestingTicks - 1) * period_.count();
        lock.lock();
    }
}

// Ticks the sender when the next tick is due by now and the other thread has
// not ticked it meanwhile; then the tick after it is due.
void DmxSendingThread::tick_if_due() {
    const std::lock_guard lock(tick_mutex_);
    const auto now = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - first_tick_);
    const std::chrono::microseconds due(next_due_us_.load());
    if (now < due) return;
    sender_.tick(static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count()));
    resting_.store(sender_.resting());
    next_due_us_.store(next_tick_due(due, now, period_).count());
}

}  // namespace host
