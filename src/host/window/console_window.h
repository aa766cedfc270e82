// The console's side of the window: the window thread (window_thread.h)
// started, taken over and ended; the console's picture composed on its
// canvas and handed over where it changed; the window's events turned into
// what the keyboard queue, the mouse driver and the console surface deliver
// (Ctrl with a letter or a function key a held console key, Ctrl with a digit
// a playback fader, Alt with a belt key a belt; over the screen the
// trackerball's pointer follows the host's). All of it on the program's
// thread; none of it waits for the window thread.
#pragma once
#include <chrono>

#include "host/host_pass.h"
#include "host/surface_keys.h"
#include "host/window/surface.h"
#include "host/window/window_thread.h"
#include "platform/machine.h"

namespace host {

// What the window works on: the machine, the console surface and its held
// keys, and whom a quit asked in the window (closed, Ctrl-C) goes to.
struct ConsoleWindowLinks {
    platform::Machine* machine = nullptr;
    ConsoleSurface* surface = nullptr;
    SurfaceKeys* surface_keys = nullptr;
    void (*request_quit)() = nullptr;
};

// How long the start waits for the display to open the window. A display
// that has not answered by then (held by another client, slow) leaves the
// console running headless until the window opens.
constexpr auto kWindowOpenWait = std::chrono::milliseconds(1000);

// Starts the window thread, which opens the display and the window, and
// waits for that at most kWindowOpenWait; none when no window is wanted.
WindowOpen start_window_thread(const ConsoleWindowLinks& links);
// A window thread runs (its open may still be waiting).
bool has_window_thread();
// What became of the open so far, without waiting (a window thread runs).
WindowOpen window_thread_opened();
// The window shows the console from now on: its events and pictures at the
// display's pace.
void take_window_over();
// The display is gone: the window shows nothing more.
bool window_display_lost();
// Events and the picture, at most once a display frame (the window shows
// the console, its display not lost). True when an event came.
bool pump_window();
// The window thread's signal that events wait, while the window may take
// events now; -1 else. Events that came too soon after the last look wait
// for the next one (until is brought forward to it).
int window_events_fd(MonotonicClock::time_point& until);
// Asks the window thread to end, waiting at most limit for it.
void end_window_thread(std::chrono::milliseconds limit);
// A window thread did not end when asked (its display held, or lost for
// good): it is left to the process's end, its objects kept.
bool window_thread_was_left();

}  // namespace host
