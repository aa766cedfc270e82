/*
 * Scales the fixed layout into the window and maps between layout and window pixels, and merges
 * redrawn rectangles. fit_within compares aspects by cross-multiplying in 64 bits and rounds the
 * other side to the nearest pixel. letterbox centres that fit, window_to_layout floors a window
 * point back into the layout, and layout_to_window rounds a layout rectangle outwards so that
 * every partly covered window pixel is included. DrawnParts keeps up to kDrawnPartsMax rectangles,
 * merging any further one by way of unite.
 */
#include "host/window/window_fit.h"

#include <algorithm>
#include <cstdint>

namespace host {

namespace {

// value * numerator / denominator, rounded to the nearest pixel.
int scaled(int value, int numerator, int denominator) {
    const int64_t product = int64_t{value} * numerator;
    // (2p + d) / (2d) rounds half up: 5 * 1 / 2 gives (10 + 2) / 4 = 3.
    return static_cast<int>((2 * product + denominator) / (2 * int64_t{denominator}));
}

// The largest size of the layout's aspect within bounds, at least 1 x 1.
Size fit_within(Size layout, Size bounds) {
    if (layout.width <= 0 || layout.height <= 0) return {};
    // Width-bound when bounds are relatively wider than the layout is tall.
    if (int64_t{bounds.width} * layout.height <= int64_t{bounds.height} * layout.width) {
        return {std::max(bounds.width, 1), std::max(scaled(bounds.width, layout.height, layout.width), 1)};
    }
    // Layout 1000 x 800 in bounds 1920 x 1080: 1920 * 800 exceeds 1080 * 1000, so the height binds
    // and the width is scaled(1080, 1000, 800) = 1350.
    return {std::max(scaled(bounds.height, layout.width, layout.height), 1), std::max(bounds.height, 1)};
}

}  // namespace

Size start_window_size(Size layout, Size usable) {
    if (layout.width <= 0 || layout.height <= 0) return {};
    // Layout 1000 x 800 on 2560 x 1440 gives min(2, 1) = 1, so 1000 x 800; a zero multiple falls
    // through to fit_within.
    const int multiple = std::min(usable.width / layout.width, usable.height / layout.height);
    if (multiple >= 1) return {layout.width * multiple, layout.height * multiple};
    return fit_within(layout, usable);
}

Viewport letterbox(Size layout, Size window) {
    if (window.width <= 0 || window.height <= 0) return {};
    const Size picture = fit_within(layout, window);
    // Integer halving puts an odd leftover pixel of band at the right or bottom.
    return {(window.width - picture.width) / 2, (window.height - picture.height) / 2, picture.width, picture.height};
}

std::optional<Point> window_to_layout(Size layout, const Viewport& viewport, Point window_point) {
    const int dx = window_point.x - viewport.x;
    const int dy = window_point.y - viewport.y;
    if (dx < 0 || dy < 0 || dx >= viewport.width || dy >= viewport.height) return std::nullopt;
    const int x = static_cast<int>(int64_t{dx} * layout.width / viewport.width);
    const int y = static_cast<int>(int64_t{dy} * layout.height / viewport.height);
    return Point{std::min(x, layout.width - 1), std::min(y, layout.height - 1)};
}

Rect unite(const Rect& a, const Rect& b) {
    // An empty side is ignored, so a default Rect can start an accumulation.
    if (a.empty()) return b;
    if (b.empty()) return a;
    const int left = std::min(a.x, b.x);
    const int top = std::min(a.y, b.y);
    const int right = std::max(a.x + a.width, b.x + b.width);
    const int bottom = std::max(a.y + a.height, b.y + b.height);
    return {left, top, right - left, bottom - top};
}

Rect clip(const Rect& r, const Rect& bounds) {
    const int left = std::max(r.x, bounds.x);
    const int top = std::max(r.y, bounds.y);
    const int right = std::min(r.x + r.width, bounds.x + bounds.width);
    const int bottom = std::min(r.y + r.height, bounds.y + bounds.height);
    // Rectangles that only touch edges yield an empty result.
    if (right <= left || bottom <= top) return {};
    return {left, top, right - left, bottom - top};
}

void DrawnParts::add(const Rect& part) {
    if (part.empty()) return;
    if (count_ < kDrawnPartsMax) {
        rects_[static_cast<size_t>(count_++)] = part;
        return;
    }
    // Areas are taken in 64 bits to avoid int overflow.
    const auto area = [](const Rect& r) { return int64_t{r.width} * r.height; };
    size_t into = 0;
    int64_t least = INT64_MAX;
    for (size_t i = 0; i < rects_.size(); ++i) {
        const int64_t growth = area(unite(rects_[i], part)) - area(rects_[i]);
        // Strict less-than keeps the earliest slot on ties.
        if (growth < least) {
            least = growth;
            into = i;
        }
    }
    rects_[into] = unite(rects_[into], part);
}

Rect DrawnParts::bounds() const {
    Rect box;
    for (const Rect& r : parts()) box = unite(box, r);
    return box;
}

Rect layout_to_window(Size layout, const Viewport& viewport, const Rect& part) {
    if (layout.width <= 0 || layout.height <= 0 || part.empty()) return {};
    const auto floor_at = [](int value, int numerator, int denominator) {
        return static_cast<int>(int64_t{value} * numerator / denominator);
    };
    const auto ceil_at = [](int value, int numerator, int denominator) {
        return static_cast<int>((int64_t{value} * numerator + denominator - 1) / denominator);
    };
    // Layout width 1000, viewport 1350, part x 1 width 1: left floor(1.35) = 1, right ceil(2.7) =
    // 3, so two window pixels.
    const int left = viewport.x + floor_at(part.x, viewport.width, layout.width);
    const int top = viewport.y + floor_at(part.y, viewport.height, layout.height);
    const int right = viewport.x + ceil_at(part.x + part.width, viewport.width, layout.width);
    const int bottom = viewport.y + ceil_at(part.y + part.height, viewport.height, layout.height);
    return {left, top, right - left, bottom - top};
}

}  // namespace host
