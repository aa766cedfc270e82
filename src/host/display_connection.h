// The window's connection to its display server: its descriptor, so that the
// host can sleep until an event arrives instead of waking to look, and its
// loss, so that a display server that goes away (ended, killed) ends the
// window and not the program.
#pragma once

struct SDL_Window;

namespace host {

// The X server connection's descriptor; -1 when the window is not on X (the
// host then looks for events at its own pace).
int display_connection_fd(SDL_Window* window);

// Before the display is opened (on the thread that will work it): a broken
// connection to the X server no longer ends the process. Where the library
// would end it, the thread that met the error stops there for good instead,
// touching the display no more; display_connection_lost() is true then.
void guard_display_connections();
// Once the window is open: a broken connection of this window's display
// returns from the error instead (its calls fail from then on), so that the
// thread working it can see the loss and end.
void watch_display_connection(SDL_Window* window);
// True once a connection to the X server broke (any thread).
bool display_connection_lost();

}  // namespace host
