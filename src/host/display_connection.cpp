#include "host/display_connection.h"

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

std::atomic<::Display*> watched{nullptr};

// Xlib calls this first when a connection breaks, then the connection's exit
// handler, which ends the process unless it is the window's own (below).
int on_connection_broken(::Display* display) {
    connection_lost.store(true);
    if (display == watched.load()) return 0;
    // Another connection (one the library opened for itself, or the window's
    // before it was watched): returning would end the process. This thread
    // stops here instead; all signals are blocked on it, so pause() never
    // returns.
    for (;;) ::pause();
}

// The window's connection: returning leaves it marked broken, every call on
// it fails at once, and the window thread sees the loss.
void on_connection_exit(::Display*, void*) {}

}  // namespace

void guard_display_connections() {
    connection_lost.store(false);
    watched.store(nullptr);
    XSetIOErrorHandler(&on_connection_broken);
}

void watch_display_connection(SDL_Window* window) {
    ::Display* display = x11_display(window);
    if (display == nullptr) return;
    XSetIOErrorExitHandler(display, &on_connection_exit, nullptr);
    watched.store(display);
    XSetIOErrorHandler(&on_connection_broken);  // again, should the window library have set its own
}

#else

void guard_display_connections() {}
void watch_display_connection(SDL_Window*) {}

#endif

#else

int display_connection_fd(SDL_Window*) { return -1; }
void guard_display_connections() {}
void watch_display_connection(SDL_Window*) {}

#endif

}  // namespace host
