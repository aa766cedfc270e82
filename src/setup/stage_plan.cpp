/*
 * Draws the stage plan of the current fixture page and runs the placing of a new fixture symbol.
 * draw_stage_page clears the stage view, adds the grid while the setup is open, then draws the
 * page's items through draw_stage_item and its fixtures through highlight_stage_fixture and
 * draw_fixture_number. The two fixture routines read the setup's records and skip the record held
 * in lifted_stage_fixture. Fixture symbols are 124-byte orientation images that
 * draw_fixture_symbol decodes row by row. place_symbol draws the loaded library drawing in XOR
 * mode, so that drawing it twice at one place removes it, and restores the mouse range, write mode
 * and LEDs after its loop.
 */
#include "setup/stage_plan.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "platform/fonts.h"
#include "platform/graphics.h"
#include "runtime/console_flags.h"
#include "runtime/console_state.h"
#include "runtime/key_codes.h"
#include "runtime/key_leds.h"
#include "runtime/mouse_input.h"
#include "runtime/step_log.h"
#include "setup/setup_colours.h"
#include "setup/setup_loop.h"
#include "setup/setup_screen.h"
#include "setup/stage_plan_items.h"
#include "setup/stage_printing.h"
#include "ui/helpers.h"

namespace setup {

namespace {
// Entry 0 is unused, so the palette runs over entries 1..kStageColours like stage_colours;
// init_stage_colours copies the whole array.
constexpr std::array<int16_t, kStageColours + 1> kStartColours = {0, 2, 3, 5, 6, 7, 8, 10, 11, 12, 13};

// draw_grid splits the stage view into this many cells on each axis.
constexpr int kGridCells = 25;
// An orientation image: a 4-byte header with two little-endian label offsets, then 30 rows of
// kRowBytes bytes (4 + 30 * 4 = 124).
constexpr size_t kOrientationBytes = 124;
constexpr size_t kLabelDx = 0;
constexpr size_t kLabelDy = 2;
// Used as the header size in bytes, that is, the offset of the first pixel row.
constexpr size_t kSymbolRows = 4;
constexpr int kRowBytes = 4;
constexpr int kLastByteBits = 6;  // byte 3 of a row holds columns 24..29
// Digit keys 1..8 choose orientations 0..7.
constexpr int kOrientations = 8;
constexpr int16_t kLabelTextSize = 4;

// Pointer ranges: the symbol kept inside the stage view while placing, and
// the whole screen afterwards.
constexpr int16_t kPlaceMinX = 123, kPlaceMinY = 202, kPlaceMaxX = 430, kPlaceMaxY = 390;
// The pointer range given back after placing.
constexpr int16_t kScreenMaxX = 628, kScreenMaxY = 470;
// One beep for each turn and one when placing ends.
constexpr int32_t kTurnHz = 800;
constexpr uint32_t kTurn_ms = 150;
constexpr const char* kPlaceStatus = "LMB=POSITION 1..8=TURN RMB=ESC";

// True while the mode flags carry MODE_IN_SETUP.
bool in_setup() { return (runtime::mode_flags & runtime::MODE_IN_SETUP) != 0; }

// step_x is an integer division, so a 346-pixel-wide view gives 13-pixel steps. The step > 0 tests
// end the loops for a view narrower than 25 pixels, where a zero step would never advance. The
// dotted style is set back to solid afterwards so later drawing is not dotted.
void draw_grid() {
    const runtime::StageView& v = runtime::stage_view;
    const int step_x = (v.right - v.left) / kGridCells;
    const int step_y = (v.bottom - v.top) / kGridCells;
    platform::_setcolor(kSetupDarkGrey);
    platform::_setlinestyle(platform::kDottedLine, 0, platform::kNormalWidth);
    for (int x = v.left + 1 + step_x; step_x > 0 && x < v.right; x += step_x) platform::_line(x, v.top + 1, x, v.bottom - 1);
    for (int y = v.top + 1 + step_y; step_y > 0 && y < v.bottom; y += step_y) platform::_line(v.left + 1, y, v.right - 1, y);
    platform::_setlinestyle(platform::kSolidLine, 0, platform::kNormalWidth);
}

// Only items of the current page are drawn, each in its own colour. The kinds go in the order
// ellipses, rectangles, lines, texts, so later kinds lie over earlier ones. Record numbers are
// 1-based.
void draw_stage_items(const SetupData& setup) {
    const int page = runtime::fixture_page;
    for (const StageItemKind kind : {StageItemKind::ellipse, StageItemKind::rect, StageItemKind::line, StageItemKind::text}) {
        for (int i = 1; i <= stage_item_count(setup, kind); ++i) {
            if (stage_item_page(setup, kind, i) != page) continue;
            draw_stage_item(setup, kind, i, static_cast<int16_t>(stage_item_colour(setup, kind, i)));
        }
    }
}

// Little-endian signed 16 bits: the bytes FE FF give -2. `at + 1` must lie inside the image.
int16_t image_i16(std::span<const uint8_t> image, size_t at) {
    return static_cast<int16_t>(image[at] | image[at + 1] << 8);
}

// The digit LED of `lit` is on and the others blink; a `lit` outside 1..8, such as 0, leaves all
// of them blinking.
void set_digit_leds(int lit) {
    for (int d = 1; d <= kOrientations; ++d) {
        runtime::set_key_led(runtime::digit_key(d), d == lit ? runtime::LED_ON : runtime::LED_BLINK);
    }
}

// The orientation is masked with & 7, so orientation 9 picks image 1; the drawing holds the eight
// images one after another.
std::span<const uint8_t> drawing_image(const FixtureDrawing& drawing, int orientation) {
    return std::span<const uint8_t>(drawing).subspan(kOrientationBytes * static_cast<size_t>(orientation & 7), kOrientationBytes);
}

}  // namespace

// type_index is 0-based while type_drawing_field is 1-based, hence the + 1. An index outside the
// setup's types gives an empty span, which draw_fixture_symbol ignores.
std::span<const uint8_t> type_image(const SetupData& setup, int type_index, int orientation) {
    if (type_index < 0 || type_index >= rig_type_count(setup)) return {};
    const size_t at = SetupData::type_drawing_field(type_index + 1) + kOrientationBytes * static_cast<size_t>(orientation & 7);
    return std::span<const uint8_t>(setup.bytes).subspan(at, kOrientationBytes);
}

std::array<int16_t, kStageColours + 1> stage_colours{};
int16_t stage_colour_index = 0;
int16_t lifted_stage_fixture = 0;

void reset_stage_plan_globals() {
    stage_colours = {};
    stage_colour_index = 0;
    lifted_stage_fixture = 0;
}

// Index 0 selects stage_colours[1], the first swatch.
void init_stage_colours() {
    stage_colours = kStartColours;
    stage_colour_index = 0;
}

// The fill stays 1 pixel inside the view's edges so its frame survives. The grid is left out when
// printing (stage_print_mode non-zero) and outside the setup. Fixtures come after the items so
// their symbols lie on top, and f - 1 turns the 1-based record into the 0-based index the fixture
// routines take.
void draw_stage_page(const SetupData& setup) {
    const runtime::StageView& v = runtime::stage_view;
    ui::fill_box(static_cast<int16_t>(v.left + 1), static_cast<int16_t>(v.top + 1), static_cast<int16_t>(v.right - 1),
                 static_cast<int16_t>(v.bottom - 1), kSetupBlack);
    if (in_setup() && stage_print_mode == 0) draw_grid();
    draw_stage_items(setup);
    const int count = rig_fixture_count(setup);
    for (int f = 1; f <= count; ++f) {
        const FixtureRecord r = read_fixture(setup, f);
        if (fixture_page_of(r.number) != runtime::fixture_page) continue;
        highlight_stage_fixture(setup, static_cast<int16_t>(f - 1), r.stage_colour);
        draw_fixture_number(setup, static_cast<int16_t>(f - 1), r.stage_colour);
    }
}

// Points are turned from stage to screen coordinates in place on copies. The ellipse's radii are
// the distances of the rim from the centre: centre (200, 300) and rim (230, 280) give radii 30 and
// 20. Rectangles and lines share the segment record.
void draw_stage_item(const SetupData& setup, StageItemKind kind, int i, int16_t colour) {
    platform::_setcolor(colour);
    if (kind == StageItemKind::ellipse) {
        StageEllipse e = read_stage_ellipse(setup, i);
        convert_stage_to_screen(e.x, e.y);
        convert_stage_to_screen(e.rim_x, e.rim_y);
        platform::_ellipse(e.x, e.y, 0, 360, std::abs(e.rim_x - e.x), std::abs(e.rim_y - e.y));
    } else if (kind == StageItemKind::text) {
        StageText t = read_stage_text(setup, i);
        convert_stage_to_screen(t.x, t.y);
        ui::set_text_style(platform::kSmallFont, platform::kHorizontalText, kLabelTextSize);
        platform::_outtextxy(t.x, t.y, t.text);
    } else {
        StageSegment s = read_stage_segment(setup, kind, i);
        convert_stage_to_screen(s.x1, s.y1);
        convert_stage_to_screen(s.x2, s.y2);
        if (kind == StageItemKind::rect) {
            platform::_rectangle(s.x1, s.y1, s.x2, s.y2);
        } else {
            platform::_line(s.x1, s.y1, s.x2, s.y2);
        }
    }
}

// Bit k of byte b in row r is column 8 * b + k. A run of set bits ends at the first clear bit and
// is drawn up to the column before it. For example, a first byte of 0x0E sets bits 1..3 and draws
// a line from x + 1 to x + 3. The last byte carries only 6 columns, so each row is 30 wide.
void draw_fixture_symbol(int16_t x, int16_t y, std::span<const uint8_t> image) {
    if (image.size() < kOrientationBytes) return;
    // Each run of set pixels in a row is one line.
    for (int r = 0; r < kSymbolSize_px; ++r) {
        int run_start = -1;
        for (int b = 0; b < kRowBytes; ++b) {
            const uint8_t bits = image[kSymbolRows + static_cast<size_t>(kRowBytes * r + b)];
            const int columns = b == kRowBytes - 1 ? kLastByteBits : 8;
            for (int k = 0; k < columns; ++k) {
                const int column = 8 * b + k;
                const bool set = (bits >> k & 1) != 0;
                if (set && run_start < 0) run_start = column;
                if (!set && run_start >= 0) {
                    platform::_line(x + run_start, y + r, x + column - 1, y + r);
                    run_start = -1;
                }
            }
        }
        // end is 30, so a run reaching the last column is closed here at x + 29.
        const int end = 8 * (kRowBytes - 1) + kLastByteBits;
        if (run_start >= 0) platform::_line(x + run_start, y + r, x + end - 1, y + r);
    }
}

void highlight_stage_fixture(const SetupData& setup, int16_t index, int16_t colour) {
    // Out-of-range indices and the lifted fixture draw nothing.
    if (index < 0 || index >= rig_fixture_count(setup) || index + 1 == lifted_stage_fixture) return;
    const FixtureRecord r = read_fixture(setup, index + 1);
    int16_t x = r.x;
    int16_t y = r.y;
    convert_stage_to_screen(x, y);
    platform::_setcolor(colour);
    // An unknown type gives an empty image, and nothing is drawn.
    draw_fixture_symbol(x, y, type_image(setup, r.type_index, r.orientation));
}

void draw_fixture_number(const SetupData& setup, int16_t index, int16_t colour) {
    if (index < 0 || index >= rig_fixture_count(setup) || index + 1 == lifted_stage_fixture) return;
    const FixtureRecord r = read_fixture(setup, index + 1);
    const std::span<const uint8_t> image = type_image(setup, r.type_index, r.orientation);
    // Without an image there are no label offsets, so no number is drawn.
    if (image.empty()) return;
    int16_t x = r.x;
    int16_t y = r.y;
    convert_stage_to_screen(x, y);
    std::array<char, 12> text{};
    // "%2d" pads one digit to two, so key 7 shows as " 7"; 12 bytes hold any int.
    std::snprintf(text.data(), text.size(), "%2d", fixture_key_of(r.number));
    ui::set_text_style(platform::kSmallFont, platform::kHorizontalText, kLabelTextSize);
    platform::_setcolor(colour);
    // At the image's own offsets from the symbol's corner.
    const int nx = x + image_i16(image, kLabelDx);
    const int ny = y + image_i16(image, kLabelDy);
    platform::_outtextxy(nx, ny, text.data());
}

void draw_page_fixture_numbers(const SetupData& setup, int16_t show) {
    const int count = rig_fixture_count(setup);
    for (int f = 1; f <= count; ++f) {
        const FixtureRecord r = read_fixture(setup, f);
        if (fixture_page_of(r.number) != runtime::fixture_page) continue;
        // With show 0 each number is drawn in black, which erases it.
        draw_fixture_number(setup, static_cast<int16_t>(f - 1), show != 0 ? r.stage_colour : kSetupBlack);
    }
}

int16_t find_nearest_stage_fixture(SetupData& setup, LibraryList& list) {
    const PageCounts counts = count_page_fixtures(setup);
    const int page = page_with_fixtures_from(counts, runtime::fixture_page);
    // 0 when no page holds a fixture.
    if (page == 0) return 0;
    // The page is changed before the search because the search measures against the page being
    // shown.
    if (page != runtime::fixture_page) change_fixture_page(setup, static_cast<int16_t>(page), list);
    return static_cast<int16_t>(nearest_page_fixture(setup, page, runtime::mouse_x, runtime::mouse_y));
}

PlacedSymbol place_symbol(SetupData& setup, LibraryList& list) {
    const PageCounts counts = count_page_fixtures(setup);
    const int page = page_with_room_from(counts, runtime::fixture_page);
    // A full page gives way to the next page with room before anything is drawn.
    if (page != runtime::fixture_page) change_fixture_page(setup, static_cast<int16_t>(page), list);
    // LED 1 is lit to match the starting orientation 0.
    set_digit_leds(1);
    const FixtureDrawing drawing = list.loaded_drawing;
    runtime::show_mouse_cursor(0);
    // The pointer is kept inside the stage view while the symbol follows it.
    runtime::set_mouse_range(kPlaceMinX, kPlaceMinY, kPlaceMaxX, kPlaceMaxY);
    show_setup_status(kPlaceStatus);
    // The mouse is read once so the first outline appears at the pointer's current place.
    runtime::read_mouse(0);
    PlacedSymbol placed;
    int16_t x = runtime::mouse_x;
    int16_t y = runtime::mouse_y;
    platform::_setcolor(kSetupYellow);
    // In XOR mode each second draw at the same place and orientation removes the symbol again.
    platform::_setwritemode(platform::kXorMode);
    draw_fixture_symbol(x, y, drawing_image(drawing, placed.orientation));
    for (;;) {
        const int16_t key = read_setup_key();
        runtime::read_mouse(0);
        // On movement the outline is drawn once at its old place, which erases it, then once at
        // the new place.
        if (runtime::mouse_x != x || runtime::mouse_y != y) {
            draw_fixture_symbol(x, y, drawing_image(drawing, placed.orientation));
            x = runtime::mouse_x;
            y = runtime::mouse_y;
            draw_fixture_symbol(x, y, drawing_image(drawing, placed.orientation));
        }
        // A left press ends placing with placed true; x and y keep the last drawn position.
        if (runtime::mouse_buttons == runtime::kMouseLeft) {
            placed.placed = true;
            break;
        }
        if (runtime::mouse_buttons == runtime::kMouseRight || key == runtime::KEY_ESC) break;
        // key - digit_key(1) gives the orientation: key 3 gives 2. The symbol is erased in its old
        // orientation before being drawn in the new one.
        if (key >= runtime::digit_key(1) && key <= runtime::digit_key(kOrientations)) {
            ui::beep(kTurnHz, kTurn_ms);
            draw_fixture_symbol(x, y, drawing_image(drawing, placed.orientation));
            placed.orientation = static_cast<uint8_t>(key - runtime::digit_key(1));
            draw_fixture_symbol(x, y, drawing_image(drawing, placed.orientation));
            set_digit_leds(placed.orientation + 1);
        }
    }
    ui::beep(kTurnHz, kTurn_ms);
    // This last XOR draw removes the symbol, so the screen is as it was before placing.
    draw_fixture_symbol(x, y, drawing_image(drawing, placed.orientation));
    platform::_setwritemode(platform::kCopyMode);
    placed.x = x;
    placed.y = y;
    runtime::set_mouse_range(0, 0, kScreenMaxX, kScreenMaxY);
    runtime::show_mouse_cursor(1);
    // All digit LEDs are turned off, whichever one was lit.
    for (int d = 1; d <= kOrientations; ++d) runtime::set_key_led(runtime::digit_key(d), runtime::LED_OFF);
    return placed;
}

}  // namespace setup
