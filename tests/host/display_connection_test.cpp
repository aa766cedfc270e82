// The window's X server goes away under the window thread: the thread ends
// inside the call that met the broken connection and never returns into the
// display library through it (which would release the connection's lock a
// second time on its way out), and the console is told. Run in a process of
// its own (the display library's state is broken for good afterwards), with
// an Xvfb of its own on a display number it chose free itself.
#if BRAVINOX_HAVE_SDL && BRAVINOX_HAVE_X11

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <type_traits>

#include "host/window/display_connection.h"
#include "host/window/sdl_window.h"
#include "host/window/window_thread.h"
#include "xvfb.h"

namespace {

using namespace std::chrono_literals;

// How the run in its own process ended.
enum LossRunEnd : int {
    kToldAndEnded = 0,
    kNoXvfb = 2,
    kNoWindow = 3,
    kNothingShown = 4,
    kNotTold = 5,
    kThreadNotEnded = 6,
    kReturnedAfterLoss = 7,
};

// Set when a call of the window thread to the display came back after the
// connection broke: the library was returned into on a broken connection.
std::atomic<bool> returned_after_loss{false};

// The display function f, noting a return after the loss.
template <class F>
auto noting_returns(F f) {
    return [f](auto&&... args) {
        if constexpr (std::is_void_v<decltype(f(args...))>) {
            f(args...);
            if (host::display_connection_lost()) returned_after_loss = true;
        } else {
            auto result = f(args...);
            if (host::display_connection_lost()) returned_after_loss = true;
            return result;
        }
    };
}

[[noreturn]] void end_run(LossRunEnd end, const char* what) {
    std::fprintf(stderr, "%s\n", what);
    std::_Exit(end);
}

template <class Seen>
bool within_a_minute(Seen seen) {
    for (const auto limit = std::chrono::steady_clock::now() + 60s; std::chrono::steady_clock::now() < limit;) {
        if (seen()) return true;
        std::this_thread::sleep_for(1ms);
    }
    return false;
}

// The window on SDL on an Xvfb that is then killed.
[[noreturn]] void lose_the_display_under_the_window() {
    pid_t xvfb = -1;
    const std::string display = host_test::start_xvfb(xvfb);
    if (display.empty()) end_run(kNoXvfb, "no Xvfb");
    ::setenv("DISPLAY", display.c_str(), 1);
    ::unsetenv("WAYLAND_DISPLAY");
    host::WindowDisplay functions = host::sdl_window_display();
    functions.present = noting_returns(functions.present);
    functions.take_events = noting_returns(functions.take_events);
    functions.hide_host_pointer = noting_returns(functions.hide_host_pointer);
    host::WindowThread window({320, 200}, functions);
    if (window.start(60s) != host::WindowOpen::open) end_run(kNoWindow, "no window on the Xvfb");
    const host::Rect all{0, 0, 320, 200};
    window.canvas().fill(all, 0xFF336699u);
    window.hand_over({&all, 1});
    if (!within_a_minute([&] { return window.pictures_presented() > 0; })) end_run(kNothingShown, "nothing shown");

    ::kill(xvfb, SIGKILL);
    ::waitpid(xvfb, nullptr, 0);
    if (!within_a_minute([&] { return window.display_lost(); })) end_run(kNotTold, "the loss was not told");
    if (!window.stop(60s)) end_run(kThreadNotEnded, "the window thread did not end");
    if (returned_after_loss) end_run(kReturnedAfterLoss, "a display call returned after the connection broke");
    end_run(kToldAndEnded, "told and ended");
}

TEST(DisplayConnection, ALostConnectionEndsTheWindowThreadWithoutReturningIntoTheLibrary) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(lose_the_display_under_the_window(), ::testing::ExitedWithCode(kToldAndEnded), "told and ended");
}

}  // namespace

#endif
