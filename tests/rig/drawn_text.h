// Texts the console drew, read from the graphics call log.
#pragma once
#include <cstdint>
#include <string_view>

namespace rig {

// Whether a call the graphics log still keeps drew the text (logged as a
// quoted string argument, "text").
bool text_drawn(std::string_view text);

class Rig;

// Whether the box (x1, y1)-(x2, y2) shows just the small text at (tx, ty) in
// the colour on its background: the box drawn again so over the screen leaves
// every pixel as it was.
bool box_shows_small_text(Rig& rig, int x1, int y1, int x2, int y2, int16_t background, int tx, int ty,
                          int16_t colour, const char* text);

}  // namespace rig
