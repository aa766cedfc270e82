// The host's pointer over the screen drives the mouse driver.
//
// The driver counts the movement as mickeys. Its position sits under the
// host's pointer (inside the range the program set), so it reaches every
// corner, except where the program uses the hidden pointer as a trackerball:
// once it has set the position itself while its cursor is hidden (the show
// speed under CUE re-centres it after every reading), the position moves by
// the pointer's movement from there, until the cursor is shown again.
#pragma once
#include <optional>

#include "host/window_fit.h"
#include "platform/mouse.h"

namespace host {

struct PointerFollow {
    std::optional<Point> last;  // the pointer's last place over the screen; none after it left
    bool relative = false;      // the position moves from where the program put it
};

// The pointer moved to (or was pressed at) p over the screen; mouse is the driver's.
void follow_pointer(platform::Mouse& mouse, PointerFollow& follow, Point p);

}  // namespace host
