// What the window presents after a pass, worked out apart from SDL: the part
// of the screen that would show something else than the window shows now,
// and the parts of the window's picture to send to the display.
#pragma once
#include <array>
#include <cstdint>

#include "host/window/window_fit.h"
#include "platform/machine.h"

namespace host {

// The screen as the window shows it.
struct ShownScreen {
    bool graphics = false;
    uint64_t text_revision = 0;
    std::array<uint8_t, platform::kScreenPixels> pixels{};
    uint64_t drawn = 0;  // the graphics' count of pixel writes when the pixels were taken
    std::array<platform::Rgb6, platform::kColourCount> palette{};
    Point pointer{-1, -1};  // the trackerball pointer as drawn; -1 when not drawn
};

// Where the driver's pointer is drawn: only over graphics, while shown;
// {-1, -1} when not.
Point pointer_to_draw(const platform::Machine& machine);

// The part of the screen (screen pixels) that would show something else than
// it shows; the whole screen after an expose, a switch between graphics and
// text, a new text screen or palette; empty when nothing. The pixels are
// compared only in the rows the graphics wrote since they were taken.
Rect screen_damage(const platform::Machine& machine, const ShownScreen& shown, bool exposed);

// The machine's screen taken as shown (after it is drawn again).
void remember_screen(const platform::Machine& machine, ShownScreen& shown);
// The same after drawing only the damage screen_damage gave (all that
// differs): only its pixels are taken, the others being the same already.
void remember_screen(const platform::Machine& machine, ShownScreen& shown, const Rect& damage);

// The parts of the window's picture (layout pixels) to send: the screen's
// damage, and the parts of the surface beside the screen drawn again; the
// surface drawn whole is sent as the two bands around the screen.
DrawnParts presented_parts(const Rect& screen_damage, const DrawnParts& surface_drawn, Size layout);

}  // namespace host
