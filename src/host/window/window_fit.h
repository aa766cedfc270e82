// The window's picture: a fixed layout (the screen and the console surface)
// scaled into a window of any size with its aspect kept.
//
// The window starts at the largest whole multiple of the layout that fits the
// display, or, when even one does not, at the largest size of the layout's
// aspect that fits. Resized, the picture fills the window in one direction
// and is centred between black bands in the other (letterboxed), never
// stretched.
#pragma once
#include <array>
#include <optional>
#include <span>

namespace host {

struct Size {
    int width = 0;
    int height = 0;
};

struct Point {
    int x = 0;
    int y = 0;
};

struct Rect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    bool contains(Point p) const { return p.x >= x && p.y >= y && p.x < x + width && p.y < y + height; }
    bool empty() const { return width <= 0 || height <= 0; }
};

// The smallest rectangle holding both (an empty one adds nothing).
Rect unite(const Rect& a, const Rect& b);
// The part of r inside bounds; empty when none.
Rect clip(const Rect& r, const Rect& bounds);

// The parts of a picture drawn again, to be sent on: a few rectangles, so
// that changes far apart (a key cell at the foot, a display at the top) do
// not send everything between them. A part added when all places are taken
// joins the one whose box grows least by it; every part added stays covered.
constexpr int kDrawnPartsMax = 8;
class DrawnParts {
public:
    void add(const Rect& part);  // an empty part adds nothing
    std::span<const Rect> parts() const { return {rects_.data(), static_cast<size_t>(count_)}; }
    bool empty() const { return count_ == 0; }
    Rect bounds() const;  // the box holding every part

private:
    std::array<Rect, kDrawnPartsMax> rects_{};
    int count_ = 0;
};

// Where the picture lies in the window, in window pixels.
struct Viewport {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// The window size to start at on a display whose usable area is given.
Size start_window_size(Size layout, Size usable);
// The largest picture of the layout's aspect inside the window, centred.
Viewport letterbox(Size layout, Size window);
// The layout pixel under a window pixel; nothing in the bands.
std::optional<Point> window_to_layout(Size layout, const Viewport& viewport, Point window_point);
// The window pixels a rectangle of layout pixels covers, when the layout is
// drawn whole in the viewport (edges rounded outwards).
Rect layout_to_window(Size layout, const Viewport& viewport, const Rect& part);

}  // namespace host
