// The window on SDL: the display side that the window thread works
// (window_thread.h). Everything here runs on the window thread, but for the
// speaker's tone, which the console's thread sets.
//
// With a GPU the picture goes into a texture where it changed and is drawn
// scaled by the renderer; without one (a remote X server, no render node, a
// renderer that rasterises on the processor) the changed parts are blitted
// into the window's own surface and only they are sent to the display. Whole
// multiples of the layout stay sharp, other sizes are smoothed. The speaker
// plays through SDL's audio where the machine has a sound card.
#pragma once
#include <cstdint>

#include "host/window/window_thread.h"

namespace host {

// The display a window is asked on, the one reading of the settings that
// name it: DISPLAY (an X server), else WAYLAND_DISPLAY; an empty setting
// names none.
struct NamedDisplay {
    const char* setting = nullptr;  // "DISPLAY" or "WAYLAND_DISPLAY"; nullptr: none named
    const char* name = "";          // its value
};
NamedDisplay named_display();
// A display is named and BRAVINOX_HEADLESS=1 is not set.
bool window_asked();
// Whether a window is to be tried: asked for, and the program has SDL.
bool sdl_window_wanted();
// The functions of the SDL window, for the window thread.
WindowDisplay sdl_window_display();
// The speaker's square wave at this frequency; silent at 0 (console's thread).
void sdl_window_tone(int32_t freq_hz);

}  // namespace host
