// The host's pointer over the screen drives the mouse driver.
//
// The driver counts the movement as mickeys. Its position sits under the
// host's pointer (inside the range the program set), so it reaches every
// corner, with two exceptions where the program put the position itself:
// - its cursor shown (a typed address scrolls the list and puts the pointer
//   on that row): the position stays where the program put it until the
//   host's pointer moves, so a click without moving happens where the
//   pointer is drawn;
// - its cursor hidden, the pointer used as a trackerball (the show speed
//   under CUE re-centres it after every reading): the position moves by the
//   pointer's movement from there, until the cursor is shown again.
#pragma once
#include <optional>

#include "host/window/window_fit.h"
#include "platform/mouse.h"

namespace host {

struct PointerFollow {
    std::optional<Point> last;  // the pointer's last place over the screen; none after it left
    bool relative = false;      // the position moves from where the program put it
    bool held = false;          // the shown position stays where the program put it
};

// The pointer moved to (or was pressed at) p over the screen; mouse is the driver's.
void follow_pointer(platform::Mouse& mouse, PointerFollow& follow, Point p);

}  // namespace host
