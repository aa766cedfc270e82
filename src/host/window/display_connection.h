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

// On the thread that works the display, before it opens it: a broken
// connection to the X server no longer ends the process, and the library
// is never returned into on it (it would release the connection's lock a
// second time on the way out). The thread that met the broken connection
// ends there instead when it is this one, its stack unwound (so the window
// thread's own end runs); any other thread that meets it stops for good.
// display_connection_lost() is true from then on.
void guard_display_connections();
// Again once the window is open, should the window library have put a
// handler of its own in place meanwhile.
void keep_guarding_display_connections();
// True once a connection to the X server broke (any thread).
bool display_connection_lost();

}  // namespace host
