#include "host/display_connection.h"

#if BRAVINOX_HAVE_SDL
#include <SDL.h>
#include <SDL_syswm.h>
#endif

namespace host {

#if BRAVINOX_HAVE_SDL && defined(SDL_VIDEO_DRIVER_X11)

int display_connection_fd(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (window == nullptr || SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) {
        return -1;
    }
    return ConnectionNumber(info.info.x11.display);
}

#else

int display_connection_fd(SDL_Window*) { return -1; }

#endif

}  // namespace host
