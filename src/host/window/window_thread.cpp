#include "host/window/window_thread.h"

#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <system_error>
#include <utility>

namespace host {

// --- the event queue ---------------------------------------------------------------------

bool WindowEventQueue::push(const WindowEvent& event) {
    const size_t tail = tail_.load(std::memory_order_relaxed);
    if (tail - head_.load(std::memory_order_acquire) == kCapacity) return false;
    slots_[tail % kCapacity] = event;
    tail_.store(tail + 1, std::memory_order_release);
    return true;
}

bool WindowEventQueue::full() const {
    return tail_.load(std::memory_order_acquire) - head_.load(std::memory_order_acquire) >= kCapacity;
}

bool WindowEventQueue::pop(WindowEvent& event) {
    const size_t head = head_.load(std::memory_order_relaxed);
    if (head == tail_.load(std::memory_order_acquire)) return false;
    event = slots_[head % kCapacity];
    head_.store(head + 1, std::memory_order_release);
    return true;
}

bool WindowEventQueue::empty() const {
    return head_.load(std::memory_order_acquire) == tail_.load(std::memory_order_acquire);
}

// --- the thread --------------------------------------------------------------------------------

namespace {

int new_eventfd() {
    const int fd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (fd < 0) throw std::system_error(errno, std::generic_category(), "eventfd");
    return fd;
}

void signal_fd(int fd) {
    const uint64_t one = 1;
    if (::write(fd, &one, sizeof one) < 0) {
        // Full (it cannot be: a counter of 2^64 - 2): readable all the same.
    }
}

void clear_fd(int fd) {
    uint64_t count = 0;
    if (::read(fd, &count, sizeof count) < 0) {
        // EAGAIN: it was not signalled.
    }
}

}  // namespace

WindowThread::WindowThread(Size layout, WindowDisplay display)
    : display_(std::move(display)),
      layout_(layout),
      composed_(layout),
      latest_(layout),
      shown_(layout),
      events_fd_(new_eventfd()),
      wake_fd_(new_eventfd()) {}

WindowThread::~WindowThread() {
    if (thread_.joinable()) {
        stopping_.store(true);
        wake();
        thread_.join();
    }
    ::close(events_fd_);
    ::close(wake_fd_);
}

// How often a start that waits for the open looks whether the display was
// lost meanwhile (the open may then never answer).
constexpr auto kOpenLostLook = std::chrono::milliseconds(50);

WindowOpen WindowThread::start(std::chrono::milliseconds limit) {
    thread_ = std::thread([this] { run(); });
    const auto until = std::chrono::steady_clock::now() + limit;
    std::unique_lock lock(state_mutex_);
    while (!opened_ && !display_lost()) {
        const auto now = std::chrono::steady_clock::now();
        if (now >= until) break;
        state_changed_.wait_for(lock, std::min<std::chrono::steady_clock::duration>(until - now, kOpenLostLook),
                                [this] { return opened_; });
    }
    return open_answer(lock);
}

WindowOpen WindowThread::opened() {
    std::unique_lock lock(state_mutex_);
    return open_answer(lock);
}

// A thread that ended at its open is joined here (it ends at once then).
WindowOpen WindowThread::open_answer(std::unique_lock<std::mutex>& state_lock) {
    if (!opened_) return display_lost() ? WindowOpen::none : WindowOpen::waiting;
    if (!ended_) return WindowOpen::open;
    state_lock.unlock();
    if (thread_.joinable()) thread_.join();
    return WindowOpen::none;
}

std::chrono::milliseconds WindowThread::frame_period() {
    std::lock_guard lock(state_mutex_);
    return frame_period_;
}

bool WindowThread::stop(std::chrono::milliseconds limit) {
    if (!thread_.joinable()) return true;
    stopping_.store(true);
    wake();
    // A thread whose display was lost ends by itself, its stack unwinding from
    // the call that met the loss: waited for that long, it is joined, not left.
    if (display_lost()) limit = std::max(limit, kLostDisplayEndWait);
    std::unique_lock lock(state_mutex_);
    if (!state_changed_.wait_for(lock, limit, [this] { return ended_; })) return false;
    lock.unlock();
    thread_.join();
    return true;
}

void WindowThread::wake() { signal_fd(wake_fd_); }

bool WindowThread::tell_if_display_lost() {
    if (!display_.lost || !display_.lost()) return false;
    lost_.store(true);
    signal_fd(events_fd_);
    return true;
}

// The open answered (if it had not: the loss of the display cut it short)
// and the thread ended, for whoever waits for either.
void WindowThread::note_thread_end() {
    tell_if_display_lost();
    {
        std::lock_guard lock(state_mutex_);
        opened_ = true;
        ended_ = true;
    }
    state_changed_.notify_all();
}

void WindowThread::acknowledge_events() { clear_fd(events_fd_); }

void WindowThread::copy_in(const DrawnParts& parts) {
    for (const Rect& part : parts.parts()) {
        latest_.copy_from(composed_, part);
        latest_parts_.add(part);
    }
    latest_new_ = true;
}

void WindowThread::hand_over(std::span<const Rect> parts) {
    for (const Rect& part : parts) unhanded_.add(part);
    hand_over_waiting();
}

bool WindowThread::hand_over_waiting() {
    if (unhanded_.empty()) return true;
    // Noted before the picture goes in: the window thread that takes it sees this core.
    console_core_.store(sched_getcpu(), std::memory_order_relaxed);  // no system call
    {
        // Held by the window thread only while it copies the latest picture.
        std::unique_lock lock(picture_mutex_, std::try_to_lock);
        if (!lock.owns_lock()) return false;
        copy_in(unhanded_);
    }
    unhanded_ = DrawnParts{};
    handed_over_.fetch_add(1, std::memory_order_relaxed);
    if (!picture_signalled_.exchange(true)) wake();
    return true;
}

void WindowThread::hide_host_pointer(bool hidden) {
    if (pointer_hidden_.exchange(hidden) != hidden) wake();
}

// Moves the window thread to the console's core when that changed; `kept` is
// the core asked for last (asked once: a core it may not use is not asked again).
void WindowThread::keep_to_console_core(int& kept) {
    const int core = console_core_.load(std::memory_order_relaxed);
    if (core < 0 || core == kept || core >= CPU_SETSIZE) return;
    kept = core;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(core, &one);
    pthread_setaffinity_np(pthread_self(), sizeof one, &one);
}

bool WindowThread::take_picture(DrawnParts& parts) {
    std::lock_guard lock(picture_mutex_);
    if (!latest_new_) return false;
    for (const Rect& part : latest_parts_.parts()) shown_.copy_from(latest_, part);
    parts = latest_parts_;
    latest_parts_ = DrawnParts{};
    latest_new_ = false;
    return true;
}

void WindowThread::run() {
    // However the thread ends: at its stop, at an open without a window, or
    // cut short inside a call to a display whose connection broke (the
    // loss's handler ends the thread there, its stack unwound through this).
    struct Ending {
        WindowThread& thread;
        ~Ending() { thread.note_thread_end(); }
    } ending{*this};
    // No signal is taken on this thread, which a held display may keep in a
    // call for long: the handlers (which only set flags that the console's
    // thread reads at its next pass) run on another thread of the process.
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, nullptr);
    pthread_setname_np(pthread_self(), "window");
    const std::optional<std::chrono::milliseconds> period = display_.open(layout_);
    if (!period) {
        if (!tell_if_display_lost()) display_.close();
        return;
    }
    {
        std::lock_guard lock(state_mutex_);
        opened_ = true;
        frame_period_ = *period;
    }
    state_changed_.notify_all();

    const Rect everything{0, 0, layout_.width, layout_.height};
    bool have_picture = false;  // nothing is shown before the console's first picture
    bool whole_due = true;
    bool pointer_hidden = false;
    DrawnParts parts;
    int core = -1;
    while (!stopping_.load()) {
        // A hand-over from now on signals again.
        picture_signalled_.store(false);
        const bool fresh = take_picture(parts);
        keep_to_console_core(core);  // the core of the hand-over of the picture taken, or a later one
        have_picture = have_picture || fresh;
        if (have_picture && (fresh || whole_due)) {
            if (whole_due) {
                display_.present(shown_, {&everything, 1}, true);
            } else {
                display_.present(shown_, parts.parts(), false);
            }
            whole_due = false;
            presented_.fetch_add(1, std::memory_order_relaxed);
            if (tell_if_display_lost()) break;
        }
        if (const bool hidden = pointer_hidden_.load(); hidden != pointer_hidden) {
            display_.hide_host_pointer(hidden);
            pointer_hidden = hidden;
        }
        const size_t pushed_before = events_.pushed();
        if (display_.take_events(events_)) whole_due = true;
        if (events_.pushed() != pushed_before) signal_fd(events_fd_);
        if (tell_if_display_lost()) break;
        if (whole_due && have_picture) continue;
        // Sleep until the display has events, the console a picture, or stops.
        bool stalled = false;
        if (events_.full()) {
            events_stalled_.store(true);
            stalled = events_.full();  // else the console took some in between
            if (!stalled) {
                events_stalled_.store(false);
                continue;
            }
        }
        const int connection = stalled ? -1 : display_.connection_fd();
        std::array<pollfd, 2> sources{pollfd{wake_fd_, POLLIN, 0}, pollfd{connection, POLLIN, 0}};
        const nfds_t count = connection >= 0 ? 2 : 1;
        const int timeout_ms = connection < 0 && !stalled ? static_cast<int>(frame_period_.count()) : -1;
        idle_waits_.fetch_add(1, std::memory_order_relaxed);
        if (::poll(sources.data(), count, timeout_ms) > 0 && (sources[0].revents & POLLIN) != 0) clear_fd(wake_fd_);
    }
    // A lost display is left as it is: every call to it would fail (also
    // when the stop came first).
    if (!lost_.load() && !tell_if_display_lost()) display_.close();
}

}  // namespace host
