/*
 * Turns the machine's screen into 0xAARRGGBB pixels, either the graphics through the program's
 * palette or the text screen through the 8 x 8 font and the default palette. It also finds the box
 * where two graphics buffers differ, so callers redraw only that box. Every render writes only
 * into out and keeps nothing between calls.
 */
#include "host/window/frame.h"

#include <algorithm>
#include <cstring>

#include "platform/fonts.h"

namespace host {

namespace {

// Scales a 6-bit level to 8 bits, truncating: 63 gives 255 and 32 gives 32 * 255 / 63 = 129. Bits
// above the sixth are dropped.
uint32_t level8(uint8_t level6) { return static_cast<uint32_t>(level6 & 63) * 255 / 63; }

uint32_t argb(const platform::Rgb6& c) { return 0xFF000000u | (level8(c.r) << 16) | (level8(c.g) << 8) | level8(c.b); }

constexpr int kCursorRows = 2;  // the underline: the cell's last two pixel rows

}  // namespace

void render_frame(const platform::Machine& machine, FrameRgb& out) {
    render_frame(machine, out, {0, 0, kFrameWidth, kFrameHeight});
}

void render_frame(const platform::Machine& machine, FrameRgb& out, const Rect& part) {
    const platform::Graphics& graphics = machine.graphics;
    std::array<uint32_t, platform::kColourCount> colours{};
    // The palette is converted on every call, so a palette change shows in the next render.
    for (size_t i = 0; i < colours.size(); ++i) colours[i] = argb(graphics.palette[i]);
    // The clip keeps a part that hangs over the frame from indexing outside it. The graphics
    // pixels share the frame's 640-pixel row stride, and only their low four bits pick a colour.
    const Rect inside = clip(part, {0, 0, kFrameWidth, kFrameHeight});
    for (int y = inside.y; y < inside.y + inside.height; ++y) {
        const size_t row = static_cast<size_t>(y) * kFrameWidth;
        for (size_t i = row + static_cast<size_t>(inside.x); i < row + static_cast<size_t>(inside.x + inside.width); ++i) {
            out[i] = colours[graphics.pixels[i] & 15];
        }
    }
}

Rect changed_box(const std::array<uint8_t, platform::kScreenPixels>& before,
                 const std::array<uint8_t, platform::kScreenPixels>& after) {
    return changed_box(before, after, ScreenRows{}.set());
}

Rect changed_box(const std::array<uint8_t, platform::kScreenPixels>& before,
                 const std::array<uint8_t, platform::kScreenPixels>& after, const ScreenRows& rows) {
    int top = -1;
    int bottom = -1;
    int left = kFrameWidth;
    int right = -1;
    for (int y = 0; y < kFrameHeight; ++y) {
        if (!rows[static_cast<size_t>(y)]) continue;
        const uint8_t* a = &before[static_cast<size_t>(y) * kFrameWidth];
        const uint8_t* b = &after[static_cast<size_t>(y) * kFrameWidth];
        // memcmp has found a difference, so both scans below stop inside the row. For example, a
        // row that differs at x 5 to 7 gives left 5 and right 7.
        if (std::memcmp(a, b, kFrameWidth) == 0) continue;
        if (top < 0) top = y;
        bottom = y;
        int x = 0;
        while (a[x] == b[x]) ++x;
        left = std::min(left, x);
        x = kFrameWidth - 1;
        while (a[x] == b[x]) --x;
        right = std::max(right, x);
    }
    // The bounds are inclusive: rows 10 to 12 and columns 5 to 7 give {5, 10, 3, 3}.
    if (top < 0) return {};
    return {left, top, right - left + 1, bottom - top + 1};
}

void render_text_screen(const platform::TextScreen& text, FrameRgb& out) {
    std::array<uint32_t, platform::kColourCount> colours{};
    for (size_t i = 0; i < colours.size(); ++i) colours[i] = argb(platform::kDefaultPalette[i]);
    out.fill(colours[0]);
    for (int row = 1; row <= platform::kTextRows; ++row) {
        for (int column = 1; column <= platform::kTextColumns; ++column) {
            const uint8_t character = text.character_at(column, row);
            const uint8_t attribute = text.attribute_at(column, row);
            const uint32_t ink = colours[attribute & 0x0F];
            // The paper uses only three bits of the high nibble, so it always comes from the first
            // eight colours.
            const uint32_t paper = colours[(attribute >> 4) & 0x07];
            const bool cursor = text.cursor_shape != platform::kCursorHidden && column == text.cursor_x &&
                                row == text.cursor_y;
            const int left = (column - 1) * kTextCellWidth;
            // Rows and columns are 1-based. With 25 rows, kTextTop is (480 - 400) / 2 = 40, and
            // the bands filled with colour 0 stay above and below.
            const int top = kTextTop + (row - 1) * kTextCellHeight;
            for (int y = 0; y < kTextCellHeight; ++y) {
                // Each font row serves two pixel rows, doubling the glyph to 16 high; the font's
                // top bit is the leftmost pixel.
                const uint8_t bits = platform::default_font_row(character, y / 2);
                const bool underline = cursor && y >= kTextCellHeight - kCursorRows;
                uint32_t* line = &out[static_cast<size_t>((top + y) * kFrameWidth + left)];
                for (int x = 0; x < kTextCellWidth; ++x) {
                    line[x] = underline || (bits & (0x80 >> x)) != 0 ? ink : paper;
                }
            }
        }
    }
}

void render_screen(const platform::Machine& machine, FrameRgb& out) {
    if (machine.graphics.open) {
        render_frame(machine, out);
    } else {
        render_text_screen(machine.text, out);
    }
}

}  // namespace host
