/*
 * Turns each host pointer position over the screen into driver mickeys and, unless held or
 * relative, into a position clamped to the program's range. follow carries the last point and both
 * modes from call to call.
 */
#include "host/window/pointer_follow.h"

#include <algorithm>

namespace host {

void follow_pointer(platform::Mouse& mouse, PointerFollow& follow, Point p) {
    const bool moved = !follow.last || follow.last->x != p.x || follow.last->y != p.y;
    // Held lasts only while the cursor shows and the pointer has not moved.
    follow.held = mouse.cursor_shown() && !moved && (follow.held || mouse.placed);
    if (follow.held) {
        mouse.placed = false;
        return;
    }
    follow.relative = !mouse.cursor_shown() && (follow.relative || mouse.placed);
    mouse.placed = false;
    if (follow.last) platform::mouse_move(p.x - follow.last->x, p.y - follow.last->y);
    if (!follow.relative) {
        mouse.x = static_cast<int16_t>(std::clamp<int>(p.x, mouse.x_min, mouse.x_max));
        mouse.y = static_cast<int16_t>(std::clamp<int>(p.y, mouse.y_min, mouse.y_max));
    }
    follow.last = p;
}

}  // namespace host
