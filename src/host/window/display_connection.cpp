#include "host/window/display_connection.h"

#include <pthread.h>
#include <unistd.h>

#include <atomic>

#if BRAVINOX_HAVE_SDL
#include <SDL.h>
#include <SDL_syswm.h>
#endif

namespace host {

namespace {

std::atomic<bool> connection_lost{false};

}  // namespace

bool display_connection_lost() { return connection_lost.load(); }

#if BRAVINOX_HAVE_SDL && defined(SDL_VIDEO_DRIVER_X11)

namespace {

::Display* x11_display(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (window == nullptr || SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) {
        return nullptr;
    }
    return info.info.x11.display;
}

}  // namespace

int display_connection_fd(SDL_Window* window) {
    ::Display* display = x11_display(window);
    return display != nullptr ? ConnectionNumber(display) : -1;
}

#if BRAVINOX_HAVE_X11

namespace {

// The thread that works the display (it set the guard).
thread_local bool display_thread = false;

// Xlib calls this when a connection breaks. Returning would end the process
// (the connection's exit handler), or with an exit handler that returns,
// take the call that met the error back through the library, which releases
// the connection's lock once more than it took it. So it never returns.
int on_connection_broken(::Display*) {
    connection_lost.store(true);
    if (display_thread) pthread_exit(nullptr);
    // Another thread of the process (none of the program's own works the
    // display): it stops here for good.
    for (;;) ::pause();
}

}  // namespace

void guard_display_connections() {
    connection_lost.store(false);
    display_thread = true;
    XSetIOErrorHandler(&on_connection_broken);
}

void keep_guarding_display_connections() { XSetIOErrorHandler(&on_connection_broken); }

#else

void guard_display_connections() {}
void keep_guarding_display_connections() {}

#endif

#else

int display_connection_fd(SDL_Window*) { return -1; }
void guard_display_connections() {}
void keep_guarding_display_connections() {}

#endif

}  // namespace host
