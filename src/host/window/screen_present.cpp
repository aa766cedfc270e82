/*
 * Works out what the window must redraw by comparing the machine with a ShownScreen snapshot.
 * screen_damage gives the box, and remember_screen must then update the snapshot, or the next
 * damage is measured against stale pixels. presented_parts maps that box and the surface's parts
 * to layout rectangles.
 */
#include "host/window/screen_present.h"

#include <algorithm>

#include "host/window/canvas.h"
#include "host/window/frame.h"
#include "host/window/surface.h"

namespace host {

Point pointer_to_draw(const platform::Machine& machine) {
    if (!machine.graphics.open || !machine.mouse.cursor_shown()) return {-1, -1};
    return {machine.mouse.x, machine.mouse.y};
}

namespace {

// The rows the graphics wrote since its count was `seen`; every row when the
// count went back (a machine started again).
ScreenRows rows_drawn_since(const platform::Graphics& graphics, uint64_t seen) {
    ScreenRows rows;
    // A count below seen means it restarted, so no row mark can be trusted.
    if (graphics.drawn < seen) return rows.set();
    // A row counts when its last write is above seen, that is, written after the snapshot.
    for (size_t y = 0; y < rows.size(); ++y) rows[y] = graphics.row_drawn[y] > seen;
    return rows;
}

}  // namespace

Rect screen_damage(const platform::Machine& machine, const ShownScreen& shown, bool exposed) {
    const Rect whole{0, 0, kFrameWidth, kFrameHeight};
    Rect damage;
    if (exposed || machine.graphics.open != shown.graphics) {
        damage = whole;
    } else if (!machine.graphics.open) {
        if (machine.text.revision != shown.text_revision) damage = whole;
    } else if (machine.graphics.palette != shown.palette) {
        damage = whole;
    } else if (machine.graphics.drawn != shown.drawn) {
        // Only here are pixels compared, and only in the rows written since the snapshot.
        damage = changed_box(shown.pixels, machine.graphics.pixels, rows_drawn_since(machine.graphics, shown.drawn));
    }
    const Point pointer = pointer_to_draw(machine);
    // A moved pointer damages its old box, to erase it, and its new one.
    if (pointer.x != shown.pointer.x || pointer.y != shown.pointer.y) {
        if (shown.pointer.x >= 0) damage = unite(damage, mouse_pointer_box(shown.pointer.x, shown.pointer.y));
        if (pointer.x >= 0) damage = unite(damage, mouse_pointer_box(pointer.x, pointer.y));
    }
    return damage;
}

void remember_screen(const platform::Machine& machine, ShownScreen& shown) {
    remember_screen(machine, shown, {0, 0, kFrameWidth, kFrameHeight});
}

void remember_screen(const platform::Machine& machine, ShownScreen& shown, const Rect& damage) {
    shown.graphics = machine.graphics.open;
    shown.text_revision = machine.text.revision;
    shown.pointer = pointer_to_draw(machine);
    // Text keeps no pixels; the revision alone shows a change.
    if (!machine.graphics.open) return;
    shown.palette = machine.graphics.palette;
    shown.drawn = machine.graphics.drawn;
    const Rect box = clip(damage, {0, 0, kFrameWidth, kFrameHeight});
    for (int y = box.y; y < box.y + box.height; ++y) {
        const size_t from = static_cast<size_t>(y) * kFrameWidth + static_cast<size_t>(box.x);
        std::copy_n(machine.graphics.pixels.begin() + static_cast<std::ptrdiff_t>(from), box.width,
                    shown.pixels.begin() + static_cast<std::ptrdiff_t>(from));
    }
}

DrawnParts presented_parts(const Rect& screen_damage, const DrawnParts& surface_drawn, Size layout) {
    DrawnParts parts;
    parts.add({kScreenRect.x + screen_damage.x, kScreenRect.y + screen_damage.y, screen_damage.width,
               screen_damage.height});
    for (const Rect& part : surface_drawn.parts()) {
        // A part as large as the layout means the surface was drawn whole, so the bands right of
        // and below the screen replace it. For example, a 1024 x 600 layout with a 640 x 480
        // screen gives {640, 0, 384, 480} and {0, 480, 1024, 120}.
        if (part.width == layout.width && part.height == layout.height) {
            parts.add({kScreenRect.width, 0, layout.width - kScreenRect.width, kScreenRect.height});
            parts.add({0, kScreenRect.height, layout.width, layout.height - kScreenRect.height});
            return parts;
        }
    }
    for (const Rect& part : surface_drawn.parts()) parts.add(part);
    return parts;
}

}  // namespace host
