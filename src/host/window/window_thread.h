// The window on a thread of its own: the console's thread never waits on the
// display.
//
// A display server that is held (a screenshot tool grabbing the X server, a
// compositor that stalls, a slow remote display) blocks whoever draws on it or
// reads its events. The window thread is the only one that does: it opens the
// display and the window, presents the pictures and takes the window's events.
// The console's thread, the only one that touches the machine, composes the
// window's whole picture (screen, surface, pointer) on a canvas of its own
// and hands the parts it drew over; it takes the window's events from a queue.
// Neither step waits for the window thread:
//
// - The picture: the parts handed over are copied, under a lock that the
//   console only tries, into the latest picture, whose changed parts add up
//   until the window thread takes them (a copy too, under the same lock; no
//   display call is made while it is held). Parts the console could not hand
//   over (the window thread was copying) wait for its next pass. While the
//   display is held the pictures in between are not kept: once it is back,
//   the window shows the latest.
// - The events: a queue of fixed size filled by the window thread alone and
//   emptied by the console alone (no lock); an eventfd is readable while it
//   holds events, so that the console's wait wakes for them at once. When the
//   queue is full, the window thread leaves the rest with the display until
//   the console has taken some.
// - Exposed or resized, the window thread presents its own copy of the latest
//   picture whole, without the console.
// - The open: the console waits for it only a little (start's limit); a
//   display that does not answer by then (held, slow) leaves the console
//   running without the window until opened() says the window is there.
// - The display lost (its server ended or was killed): the window thread
//   touches it no more and ends without closing it (every call to it would
//   fail), also when the loss cuts it short inside a call to the display
//   (display_connection.h); display_lost() tells the console, whose wait the
//   eventfd wakes.
//
// - The core: the window thread keeps to the core the console's thread last
//   handed a picture over on, so that the picture of a pass is presented on
//   that core once the console's thread sleeps, instead of waking another
//   core from its idle state (a wake-up that, on a virtual machine, costs
//   more than the presenting itself). It follows when the console's thread
//   moves.
//
// Nothing here allocates once the thread runs; the display's functions may
// (the X picture is made anew at a new window size). What the display is
// (SDL in a run, a test's stand-in in a test) is the WindowDisplay's
// functions, all called on the window thread.
#pragma once
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <thread>

#include "host/window/canvas.h"
#include "host/window/window_fit.h"

namespace host {

// One event of the window, as the console takes it.
struct WindowEvent {
    enum class Kind : uint8_t { quit, key_down, text, pointer_motion, button_down, button_up, wheel };
    Kind kind = Kind::quit;
    int32_t key = 0;             // key_down: the key (the window library's key code)
    uint16_t modifiers = 0;      // key_down: the modifier keys held (the library's bits)
    bool repeat = false;         // key_down: a repeat of a key held down
    uint8_t button = 0;          // button_down, button_up: the library's button number
    int wheel = 0;               // wheel: notches, away from the user positive
    bool in_picture = false;     // the pointer lies on the picture (not in the bands): `at` holds
    Point at{};                  // the layout pixel under the pointer
    std::array<char, 32> text{};  // text: what was typed, UTF-8, NUL-terminated
};

// The queue of the window's events: filled by the window thread, emptied by
// the console's thread; no lock.
class WindowEventQueue {
public:
    static constexpr size_t kCapacity = 1024;
    // Window thread: false when it is full (the event is not taken).
    bool push(const WindowEvent& event);
    bool full() const;
    // Console's thread: false when it is empty.
    bool pop(WindowEvent& event);
    bool empty() const;
    // Window thread: how many were pushed so far.
    size_t pushed() const { return tail_.load(std::memory_order_relaxed); }

private:
    std::array<WindowEvent, kCapacity> slots_{};
    std::atomic<size_t> head_{0};  // the next to pop
    std::atomic<size_t> tail_{0};  // the next to push
};

// The display, as the window thread works it. Every function is called on the
// window thread.
struct WindowDisplay {
    // Opens the display and a window for a picture of the layout's size;
    // the display's frame period when it did, nothing when there is no window.
    std::function<std::optional<std::chrono::milliseconds>(Size layout)> open;
    // Shows the picture, of which the parts changed since the last present;
    // whole: the window wants everything again (exposed, resized: parts is
    // then the whole picture).
    std::function<void(const Canvas& picture, std::span<const Rect> parts, bool whole)> present;
    // Moves the events that wait (without waiting) into the queue while it
    // has room, leaving the others with the display; true when the window
    // wants its picture presented whole.
    std::function<bool(WindowEventQueue& events)> take_events;
    // The host's own pointer hidden or shown.
    std::function<void(bool hidden)> hide_host_pointer;
    // A descriptor readable when events come; -1: none (the thread then
    // looks for events each frame period).
    std::function<int()> connection_fd;
    // Closes the window and the display (also after an open that failed).
    std::function<void()> close;
    // True once the connection to the display is gone: every call to it
    // fails from then on. Called on either thread; empty: never lost.
    std::function<bool()> lost;
};

// What became of the display's open.
enum class WindowOpen : uint8_t {
    waiting,  // the display has not answered yet
    open,     // the window is there
    none,     // no window: the thread has ended, unless the display was lost
              // during the open (stop() tells)
};

// How long a stop waits at least for a thread whose display was lost: it is
// ending by itself then (within a millisecond or so, unless another thread
// stopped for good inside the display library holds it).
constexpr std::chrono::milliseconds kLostDisplayEndWait{200};

class WindowThread {
public:
    WindowThread(Size layout, WindowDisplay display);
    ~WindowThread();  // stops the thread, waiting for it
    WindowThread(const WindowThread&) = delete;
    WindowThread& operator=(const WindowThread&) = delete;

    // Starts the thread, which opens the display, and waits for that at
    // most `limit`; waiting when the display has not answered by then.
    WindowOpen start(std::chrono::milliseconds limit);
    // What became of the open so far, without waiting.
    WindowOpen opened();
    // The display's frame period, once open.
    std::chrono::milliseconds frame_period();
    // Asks the thread to close the display and end; true when it ended within
    // `limit`, or kLostDisplayEndWait once the display is lost (a display held
    // longer holds it, a lost one may keep it for good: the object must then
    // be kept until the process ends).
    bool stop(std::chrono::milliseconds limit);
    // The display is gone (any thread); the window shows nothing more.
    bool display_lost() const { return lost_.load() || (display_.lost && display_.lost()); }

    // --- the console's thread; none of these waits for the window thread ---
    // The console's picture, composed here.
    Canvas& canvas() { return composed_; }
    // The parts of canvas() drawn since the last hand-over go to the window.
    void hand_over(std::span<const Rect> parts);
    // Hands over the parts that could not be handed over before (the window
    // thread was taking a picture); true when none waits any more.
    bool hand_over_waiting();
    // Readable while events wait (a descriptor to sleep on).
    int events_fd() const { return events_fd_; }
    bool events_waiting() const { return !events_.empty(); }
    // Takes the events that wait, in order, calling each(event) for each;
    // returns how many.
    template <class Each>
    size_t take_events(Each&& each) {
        acknowledge_events();
        size_t count = 0;
        WindowEvent event;
        while (events_.pop(event)) {
            each(event);
            ++count;
        }
        if (count > 0 && events_stalled_.exchange(false)) wake();
        return count;
    }
    // The host's pointer hidden (the program draws its own over the screen) or shown.
    void hide_host_pointer(bool hidden);

    // Counts, for tests and measurements.
    uint64_t pictures_handed_over() const { return handed_over_.load(std::memory_order_relaxed); }
    uint64_t pictures_presented() const { return presented_.load(std::memory_order_relaxed); }
    // How often the window thread has gone to sleep with nothing left to do.
    uint64_t idle_waits() const { return idle_waits_.load(std::memory_order_relaxed); }

private:
    void run();  // the window thread
    // The window thread: true when the display is gone, which the console
    // is then told.
    bool tell_if_display_lost();
    void note_thread_end();  // the window thread, however it ends
    WindowOpen open_answer(std::unique_lock<std::mutex>& state_lock);
    bool take_picture(DrawnParts& parts);
    void acknowledge_events();
    void wake();
    void copy_in(const DrawnParts& parts);
    void keep_to_console_core(int& kept);

    WindowDisplay display_;
    Size layout_;
    Canvas composed_;  // the console's
    DrawnParts unhanded_;  // the console's: drawn, not handed over yet
    std::mutex picture_mutex_;
    Canvas latest_;       // under picture_mutex_
    DrawnParts latest_parts_;  // under picture_mutex_: changed since the window thread took it
    bool latest_new_ = false;  // under picture_mutex_
    Canvas shown_;  // the window thread's
    std::atomic<bool> picture_signalled_{false};
    std::atomic<int> console_core_{-1};  // where the console's thread last handed over
    WindowEventQueue events_;
    std::atomic<bool> events_stalled_{false};  // the queue filled up: the window thread waits for room
    std::atomic<bool> pointer_hidden_{false};
    std::atomic<bool> stopping_{false};
    std::atomic<bool> lost_{false};  // the window thread saw the display gone
    int events_fd_ = -1;  // written by the window thread, read by the console
    int wake_fd_ = -1;    // written by the console, read by the window thread
    std::chrono::milliseconds frame_period_{16};
    std::atomic<uint64_t> handed_over_{0};
    std::atomic<uint64_t> presented_{0};
    std::atomic<uint64_t> idle_waits_{0};

    std::mutex state_mutex_;
    std::condition_variable state_changed_;
    bool opened_ = false;  // under state_mutex_: the open has answered
    bool ended_ = false;   // under state_mutex_
    std::thread thread_;
};

}  // namespace host
