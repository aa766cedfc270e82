// The descriptor of the window's connection to its display server, so that
// the host can sleep until an event arrives instead of waking to look.
#pragma once

struct SDL_Window;

namespace host {

// The X server connection's descriptor; -1 when the window is not on X (the
// host then looks for events at its own pace).
int display_connection_fd(SDL_Window* window);

}  // namespace host
