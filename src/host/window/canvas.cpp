/*
 * A drawing surface in memory: width times height 32-bit pixels, row by row, each starting as
 * 0xFF000000. Every call clips to the canvas, so coordinates off it draw nothing instead of
 * writing outside pixels_. text draws characters from the default font; put_screen copies all or
 * part of a kFrameWidth by kFrameHeight frame to any place on the canvas. copy_from copies the
 * same rectangle between two canvases. mouse_pointer_box and draw_mouse_pointer share one arrow
 * shape, so the box always covers what the arrow draws.
 */
#include "host/window/canvas.h"

#include <algorithm>
#include <array>

#include "platform/fonts.h"

namespace host {

Canvas::Canvas(Size size)
    : size_(size), pixels_(static_cast<size_t>(size.width) * static_cast<size_t>(size.height), 0xFF000000u) {}

uint32_t Canvas::at(int x, int y) const {
    // Reading off the canvas gives 0, not an error.
    if (x < 0 || y < 0 || x >= size_.width || y >= size_.height) return 0;
    return pixels_[static_cast<size_t>(y * size_.width + x)];
}

void Canvas::put(int x, int y, uint32_t colour) {
    if (x < 0 || y < 0 || x >= size_.width || y >= size_.height) return;
    pixels_[static_cast<size_t>(y * size_.width + x)] = colour;
}

void Canvas::fill(const Rect& r, uint32_t colour) {
    // Clipped first, so fill_n stays inside one row of pixels_ and a rectangle partly off the
    // canvas fills only its visible part.
    const Rect inside = clip(r, {0, 0, size_.width, size_.height});
    for (int y = inside.y; y < inside.y + inside.height; ++y) {
        std::fill_n(pixels_.begin() + static_cast<std::ptrdiff_t>(y) * size_.width + inside.x, inside.width, colour);
    }
}

// Four one-pixel strips; for Rect {10, 20, 5, 3} these are rows 20 and 22 and columns 10 and 14. A
// rectangle one pixel high or wide draws the same strip twice.
void Canvas::frame(const Rect& r, uint32_t colour) {
    fill({r.x, r.y, r.width, 1}, colour);
    fill({r.x, r.y + r.height - 1, r.width, 1}, colour);
    fill({r.x, r.y, 1, r.height}, colour);
    fill({r.x + r.width - 1, r.y, 1, r.height}, colour);
}

// Each character takes a kCanvasCharPx square, laid out left to right with no wrapping. Bit 7 of a
// font row is column 0 (0x80 >> 0), bit 6 column 1, and so on. Only set bits are drawn, so the
// background shows through, and put drops pixels past the edge.
void Canvas::text(int x, int y, std::string_view text, uint32_t ink) {
    for (size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        const int left = x + static_cast<int>(i) * kCanvasCharPx;
        for (int row = 0; row < kCanvasCharPx; ++row) {
            const uint8_t bits = platform::default_font_row(c, row);
            for (int column = 0; column < kCanvasCharPx; ++column) {
                if ((bits & (0x80 >> column)) != 0) put(left + column, y + row, ink);
            }
        }
    }
}

void Canvas::put_screen(int x, int y, const FrameRgb& screen) {
    put_screen(x, y, screen, {0, 0, kFrameWidth, kFrameHeight});
}

// part is in frame coordinates and the frame's origin goes to (x, y), so the part lands at (x +
// part.x, y + part.y). After clipping to the canvas, row - y and target.x - x lead back into the
// frame. For example, x = -10 with the whole frame gives target.x = 0, read from frame column 10.
void Canvas::put_screen(int x, int y, const FrameRgb& screen, const Rect& part) {
    const Rect inside = clip(part, {0, 0, kFrameWidth, kFrameHeight});
    const Rect target = clip({x + inside.x, y + inside.y, inside.width, inside.height}, {0, 0, size_.width, size_.height});
    for (int row = target.y; row < target.y + target.height; ++row) {
        const auto from = screen.begin() + static_cast<std::ptrdiff_t>(row - y) * kFrameWidth + (target.x - x);
        std::copy_n(from, target.width, pixels_.begin() + static_cast<std::ptrdiff_t>(row) * size_.width + target.x);
    }
}

void Canvas::copy_from(const Canvas& other, const Rect& part) {
    // The same rectangle in both canvases, clipped to each of their sizes so neither row copy runs
    // past its buffer.
    const Rect inside = clip(clip(part, {0, 0, size_.width, size_.height}), {0, 0, other.size_.width, other.size_.height});
    for (int row = inside.y; row < inside.y + inside.height; ++row) {
        const auto from = other.pixels_.begin() + static_cast<std::ptrdiff_t>(row) * other.size_.width + inside.x;
        std::copy_n(from, inside.width, pixels_.begin() + static_cast<std::ptrdiff_t>(row) * size_.width + inside.x);
    }
}

namespace {

// The arrow, one text row per pixel row: '#' outline, '.' fill.
constexpr std::array<std::string_view, 16> kPointerShape = {
    "#",          "##",         "#.#",        "#..#",       "#...#",      "#....#",
    "#.....#",    "#......#",   "#.......#",  "#........#", "#.....#####", "#..#..#",
    "#.# #..#",   "##  #..#",   "#    #..#",  "      ##",
};
constexpr uint32_t kPointerOutline = 0xFF000000u;
constexpr uint32_t kPointerFill = 0xFFFFFFFFu;

}  // namespace

// The widest line, "#.....#####", gives 11 pixels, and there are 16 rows. The box is clipped to
// the frame, not the canvas, because the pointer's coordinates are frame coordinates.
Rect mouse_pointer_box(int x, int y) {
    size_t widest = 0;
    for (const std::string_view line : kPointerShape) widest = std::max(widest, line.size());
    return clip({x, y, static_cast<int>(widest), static_cast<int>(kPointerShape.size())}, {0, 0, kFrameWidth, kFrameHeight});
}

void draw_mouse_pointer(Canvas& canvas, int x, int y) {
    for (size_t row = 0; row < kPointerShape.size(); ++row) {
        const std::string_view line = kPointerShape[row];
        for (size_t column = 0; column < line.size(); ++column) {
            const int px = x + static_cast<int>(column);
            const int py = y + static_cast<int>(row);
            // ' ' leaves the pixel as it was. Pixels past the frame's right or bottom edge are
            // skipped, so the arrow never draws outside mouse_pointer_box; fill clips negative
            // positions.
            if (px >= kFrameWidth || py >= kFrameHeight || line[column] == ' ') continue;
            canvas.fill({px, py, 1, 1}, line[column] == '#' ? kPointerOutline : kPointerFill);
        }
    }
}

}  // namespace host
