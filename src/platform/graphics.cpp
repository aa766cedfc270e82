/*
 * Emulates a BGI-style graphics library over the one Graphics state that machine() holds. Most
 * public underscore calls first count themselves and, while logging is on, store their arguments
 * raw in a log slot that format_call_line turns into text later. The drawing calls then act only
 * while the screen is open, from a successful _initgraph until _closegraph. Every pixel write goes
 * through write_pixel or a row fill that stamps the row with the drawing-call counter. XOR lines
 * and flood fill share per-pixel marks, made fresh for each shape by begin_shape. frame_rgb,
 * frame_png, count_pixels, ink_bounds and region_text read the screen back for tests and the host.
 */
#include "platform/graphics.h"
#include "platform/graphics_log.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <type_traits>
#include <utility>

#include "platform/machine.h"
#include "platform/png_writer.h"

namespace platform {

namespace {

using Wide = __int128;  // products of far-off line coordinates

// Indexed by the GraphicsCall value, here and in format_call_line, so its order has to follow the
// enumeration's.
constexpr std::array<std::string_view, kGraphicsCallCount> kCallNames = {
    "_initgraph",  "_closegraph",   "_cleardevice",     "_setcolor",     "_getcolor",
    "_setfillstyle", "_bar",        "_bar3d",           "_rectangle",    "_line",
    "_lineto",     "_moveto",       "_circle",          "_ellipse",      "_arc",
    "_pieslice",   "_floodfill",    "_putpixel",        "_getpixel",     "_outtextxy",
    "_textwidth",  "_textheight",   "_settextstyle",    "_gettextsettings", "_setlinestyle",
    "_setwritemode", "_getimage",   "_putimage",        "_imagesize",    "_setpalette",
    "_setrgbpalette",
};

// The calls that may write pixels (the others set or read the pen, the
// text style, the palette, or measure).
constexpr std::array<bool, kGraphicsCallCount> kCallDraws = [] {
    // Built at compile time: every entry starts false and only the calls listed below are set, so
    // count advances g.drawn for those alone.
    std::array<bool, kGraphicsCallCount> draws{};
    for (const GraphicsCall call :
         {GraphicsCall::initgraph, GraphicsCall::cleardevice, GraphicsCall::bar, GraphicsCall::bar3d,
          GraphicsCall::rectangle, GraphicsCall::line, GraphicsCall::lineto, GraphicsCall::circle,
          GraphicsCall::ellipse, GraphicsCall::arc, GraphicsCall::pieslice, GraphicsCall::floodfill,
          GraphicsCall::putpixel, GraphicsCall::outtextxy, GraphicsCall::putimage}) {
        draws[static_cast<size_t>(call)] = true;
    }
    return draws;
}();

// Fill patterns as 8 x 8 tiles anchored at the screen origin, bit 7 = column 0.
using PatternTile = std::array<uint8_t, 8>;
constexpr PatternTile kEmptyTile = {};
constexpr PatternTile kSolidTile = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
constexpr PatternTile kHatchTile = {0xFF, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80};
constexpr PatternTile kCloseDotTile = {0xAA, 0x00, 0xAA, 0x00, 0xAA, 0x00, 0xAA, 0x00};

constexpr int kDotRunPx = 2;  // dotted lines: runs of two pixels on, two off

// Every call acts on the single Graphics instance held by machine(), so all state (pen, fill,
// text, palette, position, logs) persists from call to call.
Graphics& gfx() { return machine().graphics; }

bool valid_colour(int c) { return c >= 0 && c <= kMaxColour; }

bool on_screen(int64_t x, int64_t y) { return x >= 0 && x < kScreenWidth && y >= 0 && y < kScreenHeight; }

// Row-major index; callers must have checked on_screen first, because a negative coordinate cast
// to size_t lands far outside the arrays.
size_t index_of(int64_t x, int64_t y) { return static_cast<size_t>(y) * kScreenWidth + static_cast<size_t>(x); }

// count runs before any pixel is written, so write_pixel stamps the touched rows with the new
// value of g.drawn, the ordinal of the drawing call that last changed them.
void count(Graphics& g, GraphicsCall call) {
    ++g.calls[static_cast<size_t>(call)];
    if (kCallDraws[static_cast<size_t>(call)]) ++g.drawn;
}

// Counts a call; when calls are logged, the log's next slot with the call and
// its format, no text yet (null otherwise). The slot is filled in place: only
// the numbers and text the format names are read back.
CallLogLine* counted_log_line(Graphics& g, GraphicsCall call, const char* arguments) {
    count(g, call);
    if (!g.log_calls) return nullptr;
    CallLogLine& line = g.log.next();
    line.call = call;
    line.format = arguments;
    // Cleared so that format_call_line reads an empty text for a call that passes no string,
    // whatever the slot held before.
    line.text[0] = '\0';
    return &line;
}

// A call whose arguments are all whole numbers (pixels, lines, bars: the
// calls made most) is logged without reading its format: the numbers go into
// the slot in their order, as the format's %d and %u would take them.
template <typename... Numbers>
    requires(sizeof...(Numbers) > 0 && sizeof...(Numbers) <= kCallLogArgs && (std::is_integral_v<Numbers> && ...))
void record(Graphics& g, GraphicsCall call, const char* arguments, Numbers... values) {
    // Overload resolution picks this template whenever every argument after the format is an
    // integer, e.g. _putimage's "%d,%d,%ux%u,%d". The requires clause limits the count to
    // kCallLogArgs at compile time, so the fold below stores each value in order without a
    // run-time check.
    CallLogLine* line = counted_log_line(g, call, arguments);
    if (line == nullptr) return;
    size_t n = 0;
    ((line->numbers[n++] = static_cast<int64_t>(values)), ...);
}

// Counts a call and logs it with its arguments; the log's line reads
// "name(arguments)" (see format_call_line). Only the format's kinds of
// argument are taken, so no text is formatted while drawing.
[[gnu::format(printf, 3, 4)]] void record(Graphics& g, GraphicsCall call, const char* arguments, ...) {
    // Calls that pass a string, or the "%s" with "" of _closegraph and _cleardevice, come here
    // because a const char* is not integral.
    CallLogLine* logged = counted_log_line(g, call, arguments);
    if (logged == nullptr) return;
    CallLogLine& line = *logged;
    va_list args;
    va_start(args, arguments);
    size_t n = 0;
    for (const char* f = arguments; *f != '\0'; ++f) {
        if (*f != '%') continue;
        const std::string_view conversion(f + 1);  // what follows the %
        // "%.*s" takes an int length and then a pointer, as printf would. The text comes from a
        // string_view and need not end in NUL, so at most text.size() - 1 bytes are copied and
        // terminated by hand, and a negative length keeps nothing.
        if (conversion.starts_with(".*s")) {
            const int length = va_arg(args, int);
            const char* text = va_arg(args, const char*);
            const size_t kept = std::min(static_cast<size_t>(std::max(length, 0)), line.text.size() - 1);
            std::memcpy(line.text.data(), text, kept);
            line.text[kept] = '\0';
            // Leaves f on the 's', so the loop's ++f moves past the whole conversion; "%s" below
            // does the same with f += 1.
            f += 3;
        } else if (conversion.starts_with('s')) {
            const char* text = va_arg(args, const char*);
            std::snprintf(line.text.data(), line.text.size(), "%s", text);
            f += 1;
        } else if (conversion.starts_with('u')) {
            const unsigned value = va_arg(args, unsigned);
            // A number beyond the slot's capacity is still taken by va_arg but dropped, which
            // keeps any later arguments aligned with their conversions.
            if (n < line.numbers.size()) line.numbers[n++] = value;
            f += 1;
        } else if (conversion.starts_with('d')) {
            const int value = va_arg(args, int);
            if (n < line.numbers.size()) line.numbers[n++] = value;
            f += 1;
        }
    }
    va_end(args);
}

}  // namespace

// Walks the stored format again: literal characters are copied, each %.*s or %s prints the slot's
// one text, and any other conversion prints the next stored number. For example, _putimage(10, 20,
// …) of an 8 x 8 image with op 0 reads back as "_putimage(10,20,8x8,0)", and _closegraph as
// "_closegraph()".
std::string format_call_line(const CallLogLine& line) {
    // A slot that counted_log_line never filled has no format and gives an empty line.
    if (line.format == nullptr) return {};
    std::string out(kCallNames[static_cast<size_t>(line.call)]);
    out += '(';
    size_t n = 0;
    for (const char* f = line.format; *f != '\0'; ++f) {
        if (*f != '%') {
            out += *f;
            continue;
        }
        const std::string_view conversion(f + 1);  // what follows the %
        if (conversion.starts_with(".*s")) {
            out += line.text.data();
            f += 3;
        } else if (conversion.starts_with('s')) {
            out += line.text.data();
            f += 1;
        } else {
            // A conversion with no stored number prints 0.
            out += std::to_string(n < line.numbers.size() ? line.numbers[n++] : 0);
            f += 1;
        }
    }
    out += ')';
    // The line is cut to kCallLogLineChars - 1 characters.
    if (out.size() > kCallLogLineChars - 1) out.resize(kCallLogLineChars - 1);
    return out;
}

namespace {

// Starts a new shape: clears the pixel marks of the shape before.
void begin_shape(Graphics& g) {
    // g.mark is a generation number: a pixel counts as marked only while its entry equals the
    // current one, so starting a shape costs one increment instead of clearing the whole array.
    // When the counter wraps to 0, every mark is cleared and counting restarts at 1, so no old
    // mark can equal the new generation.
    ++g.mark;
    if (g.mark == 0) {
        g.marks.fill(0);
        g.mark = 1;
    }
}

bool marked(const Graphics& g, int64_t x, int64_t y) { return g.marks[index_of(x, y)] == g.mark; }
void set_mark(Graphics& g, int64_t x, int64_t y) { g.marks[index_of(x, y)] = g.mark; }

// Every pixel write goes through write_pixel (or fill_screen), which notes its row.
void write_pixel(Graphics& g, size_t index, uint8_t value) {
    // The row stamp lets a reader tell which rows the last drawing calls changed.
    g.pixels[index] = value;
    g.row_drawn[index / kScreenWidth] = g.drawn;
}

void fill_screen(Graphics& g, uint8_t value) {
    g.pixels.fill(value);
    g.row_drawn.fill(g.drawn);
}

// Coordinates off the screen are dropped silently; this is the clipping used for text.
void put(Graphics& g, int64_t x, int64_t y, int colour) {
    if (on_screen(x, y)) write_pixel(g, index_of(x, y), static_cast<uint8_t>(colour));
}

// The fill pattern's tile; the empty fill is the background colour throughout.
const PatternTile& fill_tile(const Graphics& g) {
    // A pattern value outside the four known ones falls back to the solid tile, though
    // _setfillstyle only stores known ones.
    return g.fill_pattern == kEmptyFill      ? kEmptyTile
           : g.fill_pattern == kHatchFill    ? kHatchTile
           : g.fill_pattern == kCloseDotFill ? kCloseDotTile
                                             : kSolidTile;
}

uint8_t fill_value(const Graphics& g, int64_t x, int64_t y) {
    // The tile is anchored at the screen origin, not at the shape: pixel (10, 3) reads tile row 3
    // under mask 0x80 >> 2 = 0x20, so adjacent bars join their patterns without a seam.
    const bool on = (fill_tile(g)[static_cast<size_t>(y & 7)] & (0x80 >> (x & 7))) != 0;
    return static_cast<uint8_t>(on ? g.fill_colour : kBackgroundColour);
}

void put_fill(Graphics& g, int64_t x, int64_t y) {
    if (on_screen(x, y)) write_pixel(g, index_of(x, y), fill_value(g, x, y));
}

// How lines are drawn: colour, write mode, dots and thickness.
struct Pen {
    int colour = kMaxColour;
    bool xor_mode = false;
    bool dotted = false;
    bool thick = false;
};

Pen line_pen(const Graphics& g) {
    return Pen{g.colour, g.write_mode == kXorMode, g.line_style == kDottedLine, g.line_thickness == kThickWidth};
}

// Used by _bar3d, so its outline is drawn in g.colour over the fill rather than XORed into it,
// whatever the write mode.
Pen outline_pen(const Graphics& g) {  // copy mode whatever the write mode
    Pen pen = line_pen(g);
    pen.xor_mode = false;
    return pen;
}

// Curves, pie radii and text are drawn solid, thin and in copy mode, whatever the line style and
// write mode.
Pen plain_pen(int colour) { return Pen{colour, false, false, false}; }

// In XOR mode a pixel is flipped at most once per shape: without the mark, a rectangle's shared
// corners or a thick line's overlapping neighbours would be XORed twice and fall back to their old
// colour. A begin_shape must come before, so that the previous shape's marks do not block this
// one.
void plot(Graphics& g, const Pen& pen, int64_t x, int64_t y) {
    if (!on_screen(x, y)) return;
    const size_t i = index_of(x, y);
    if (!pen.xor_mode) {
        write_pixel(g, i, static_cast<uint8_t>(pen.colour));
        return;
    }
    if (g.marks[i] == g.mark) return;  // an XOR shape changes a pixel once
    g.marks[i] = g.mark;
    write_pixel(g, i, static_cast<uint8_t>(g.pixels[i] ^ pen.colour));
}

// A Bresenham line from (x0, y0) to (x1, y1), both ends included. Step i along
// the major axis puts the minor coordinate at round(i * minor / major), so
// only the steps that can reach the screen are visited, however far off the
// ends lie.
void draw_line(Graphics& g, const Pen& pen, int64_t x0, int64_t y0, int64_t x1, int64_t y1) {
    // dx and dy are int64 differences of int coordinates, at most about 2^32, so their product
    // with a step index can pass 2^63, hence the 128-bit Wide in the rounding below.
    const int64_t dx = x1 >= x0 ? x1 - x0 : x0 - x1;
    const int64_t dy = y1 >= y0 ? y1 - y0 : y0 - y1;
    const bool x_major = dx >= dy;
    const int64_t steps = x_major ? dx : dy;
    const int64_t minor = x_major ? dy : dx;
    const int64_t major_start = x_major ? x0 : y0;
    const int64_t minor_start = x_major ? y0 : x0;
    const int64_t major_sign = (x_major ? x1 >= x0 : y1 >= y0) ? 1 : -1;
    const int64_t minor_sign = (x_major ? y1 >= y0 : x1 >= x0) ? 1 : -1;
    const int64_t extent = x_major ? kScreenWidth : kScreenHeight;
    const int64_t margin = pen.thick ? 1 : 0;

    int64_t first = 0;
    int64_t last = 0;
    // first and last bound the steps whose major coordinate can fall on the screen. With x0 =
    // -1000 heading right, first = 1000, so the loop starts at the step that reaches column 0
    // instead of walking the thousand steps before it.
    if (major_sign > 0) {
        first = -margin - major_start;
        last = extent - 1 + margin - major_start;
    } else {
        first = major_start - (extent - 1 + margin);
        last = major_start + margin;
    }
    first = std::max<int64_t>(first, 0);
    last = std::min<int64_t>(last, steps);

    for (int64_t i = first; i <= last; ++i) {
        // Dots are counted from the line's start, not from the first visible step, so a clipped
        // dotted line keeps its dots where an unclipped one would put them: steps 0 and 1 are
        // drawn, 2 and 3 skipped, and so on.
        if (pen.dotted && (i / kDotRunPx) % 2 != 0) continue;
        // This is round(i * minor / steps) with halves rounded up: with steps = 4 and minor = 1,
        // step 1 gives (2 + 4) / 8 = 0 and step 2 gives (4 + 4) / 8 = 1. A single point (steps =
        // 0) gets offset 0.
        const int64_t offset =
            steps == 0 ? 0 : static_cast<int64_t>((Wide{2} * i * minor + steps) / (Wide{2} * steps));
        const int64_t major = major_start + major_sign * i;
        const int64_t minor_at = minor_start + minor_sign * offset;
        const int64_t x = x_major ? major : minor_at;
        const int64_t y = x_major ? minor_at : major;
        plot(g, pen, x, y);
        // A thick line adds one pixel on each side across its minor axis, above and below for a
        // mostly horizontal line.
        if (!pen.thick) continue;
        if (x_major) {
            plot(g, pen, x, y - 1);
            plot(g, pen, x, y + 1);
        } else {
            plot(g, pen, x - 1, y);
            plot(g, pen, x + 1, y);
        }
    }
}

// One shape: when the caller is in XOR mode, the marks keep each shared corner flipped once.
void draw_rectangle(Graphics& g, const Pen& pen, int64_t l, int64_t t, int64_t r, int64_t b) {
    draw_line(g, pen, l, t, r, t);
    draw_line(g, pen, l, b, r, b);
    draw_line(g, pen, l, t, l, b);
    draw_line(g, pen, r, t, r, b);
}

void fill_area(Graphics& g, int64_t l, int64_t t, int64_t r, int64_t b) {
    // The corners may come in either order; an area wholly off the screen leaves x1 > x2 or y1 >
    // y2 and writes nothing.
    if (l > r) std::swap(l, r);
    if (t > b) std::swap(t, b);
    const int64_t x1 = std::max<int64_t>(l, 0);
    const int64_t x2 = std::min<int64_t>(r, kScreenWidth - 1);
    const int64_t y1 = std::max<int64_t>(t, 0);
    const int64_t y2 = std::min<int64_t>(b, kScreenHeight - 1);
    if (x1 > x2) return;
    for (int64_t y = y1; y <= y2; ++y) {
        // A row whose pattern byte is all set or all clear is one colour
        // across: written as a run, the pixels put_fill would put one by one.
        const uint8_t bits = fill_tile(g)[static_cast<size_t>(y & 7)];
        if (bits != 0x00 && bits != 0xFF) {
            for (int64_t x = x1; x <= x2; ++x) put_fill(g, x, y);
            continue;
        }
        // fill_n bypasses write_pixel, so the row's stamp is set by hand on the next line.
        std::fill_n(g.pixels.begin() + static_cast<std::ptrdiff_t>(index_of(x1, y)), x2 - x1 + 1, fill_value(g, x1, y));
        g.row_drawn[static_cast<size_t>(y)] = g.drawn;
    }
}

// Walks the first quadrant of an ellipse with the midpoint method, from
// (0, ry) to (rx, 0), calling visit(x, y) for every outline point.
template <typename Visit>
void walk_quadrant(int64_t rx, int64_t ry, Visit&& visit) {
    // A zero radius makes the quadrant a straight run along the other axis; with both radii 0 only
    // (0, 0) is visited.
    if (rx == 0 || ry == 0) {
        for (int64_t y = 0; y <= ry; ++y) visit(0, y);
        for (int64_t x = 1; x <= rx; ++x) visit(x, 0);
        return;
    }
    const int64_t rx2 = rx * rx;
    const int64_t ry2 = ry * ry;
    int64_t x = 0;
    int64_t y = ry;
    int64_t ddx = 0;
    int64_t ddy = 2 * rx2 * y;
    // The midpoint decision ry²(x+1)² + rx²(y-½)² - rx²ry² is multiplied by 4 so that the
    // half-pixel midpoints stay whole numbers.
    int64_t d = 4 * ry2 - 4 * rx2 * ry + rx2;  // decision values times 4
    // First region: while the outline's slope is shallower than 45 degrees (ddx < ddy), x steps
    // each time and y only when the midpoint falls outside.
    while (ddx < ddy) {
        visit(x, y);
        ++x;
        ddx += 2 * ry2;
        if (d < 0) {
            d += 4 * (ddx + ry2);
        } else {
            --y;
            ddy -= 2 * rx2;
            d += 4 * (ddx - ddy + ry2);
        }
    }
    // Second region starts from the midpoint (x + ½, y - 1), again times 4, and steps y each time
    // until the outline reaches the x axis.
    d = ry2 * (2 * x + 1) * (2 * x + 1) + 4 * rx2 * (y - 1) * (y - 1) - 4 * rx2 * ry2;
    while (y >= 0) {
        visit(x, y);
        --y;
        ddy -= 2 * rx2;
        if (d > 0) {
            d += 4 * (rx2 - ddy);
        } else {
            ++x;
            ddx += 2 * ry2;
            d += 4 * (ddx - ddy + rx2);
        }
    }
}

// Angles of the curves: a span from the start counter-clockwise.
struct AngleSpan {
    // A default span is the full circle; _circle passes one.
    bool full = true;
    double start_deg = 0;
    double span_deg = 360;
};

// Folds any angle into [0, 360): -90 gives 270 and 360 gives 0.
double wrap_degrees(double deg) {
    double d = std::fmod(deg, 360.0);
    if (d < 0) d += 360.0;
    return d;
}

// The span runs counter-clockwise from start to end: 30 to 90 gives start 30 and span 60, while 90
// to 30 gives span -60 wrapped to 300, the long way round. A difference of 360 or more either way
// is a full circle; equal angles give span 0, so only points at the start angle are kept. The
// int64 subtraction keeps extreme int angles from overflowing.
AngleSpan angle_span(int start_angle, int end_angle) {
    const int64_t span = static_cast<int64_t>(end_angle) - start_angle;
    if (span >= 360 || span <= -360) return AngleSpan{};
    return AngleSpan{false, wrap_degrees(start_angle), wrap_degrees(static_cast<double>(span))};
}

constexpr double kAngleTolerance = 1e-7;
constexpr double kDegreesPerRadian = 57.29577951308232;

// Whether the point (dx, dy) from the centre (screen y down) lies in the span.
bool in_span(const AngleSpan& s, int64_t dx, int64_t dy) {
    if (s.full) return true;
    if (dx == 0 && dy == 0) return true;
    // dy is negated because screen y grows downwards, so angles turn counter-clockwise on the
    // screen as in mathematics: a point straight above the centre is at 90 degrees.
    const double angle = std::atan2(static_cast<double>(-dy), static_cast<double>(dx)) * kDegreesPerRadian;
    double from_start = wrap_degrees(angle - s.start_deg);
    // A point whose angle rounds to a hair below the start would wrap to almost 360 and be lost;
    // it is taken as lying at the start.
    if (from_start > 360.0 - kAngleTolerance) from_start = 0;
    return from_start <= s.span_deg + kAngleTolerance;
}

bool valid_radius(int64_t r) { return r >= 0 && r <= kMaxRadius; }

// Whether a box around (x, y) of these half sizes can reach the screen.
bool reaches_screen(int64_t x, int64_t y, int64_t half_w, int64_t half_h) {
    // A bounding-box test: a curve whose whole box lies off the screen is skipped before its
    // outline is walked.
    return x + half_w >= 0 && x - half_w < kScreenWidth && y + half_h >= 0 && y - half_h < kScreenHeight;
}

void draw_curve(Graphics& g, int64_t cx, int64_t cy, int64_t rx, int64_t ry, const AngleSpan& span) {
    if (!reaches_screen(cx, cy, rx, ry)) return;
    const Pen pen = plain_pen(g.colour);
    walk_quadrant(rx, ry, [&](int64_t x, int64_t y) {
        // Each first-quadrant point is mirrored into all four quadrants; points on an axis are
        // plotted twice, which copy mode makes harmless.
        const std::array<std::pair<int64_t, int64_t>, 4> points = {{{x, -y}, {-x, -y}, {x, y}, {-x, y}}};
        for (const auto& [px, py] : points) {
            if (in_span(span, px, py)) plot(g, pen, cx + px, cy + py);
        }
    });
}

// The end of a radius at an angle, rounded to the nearest pixel.
std::pair<int64_t, int64_t> point_at(int64_t cx, int64_t cy, int64_t r, int angle_deg) {
    // Degrees to radians, with y subtracted because screen y grows downwards: radius 10 at 90
    // degrees ends at (cx, cy - 10).
    const double a = static_cast<double>(angle_deg) / kDegreesPerRadian;
    return {cx + std::llround(static_cast<double>(r) * std::cos(a)),
            cy - std::llround(static_cast<double>(r) * std::sin(a))};
}

// For each outline point, the rows cy - y and cy + y are filled from cx - x to cx + x where the
// span admits the pixel. A row may be filled more than once because the walk gives several points
// per row; put_fill writes the same values again. Callers must check reaches_screen first, since
// this does not.
void fill_sector(Graphics& g, int64_t cx, int64_t cy, int64_t r, const AngleSpan& span) {
    walk_quadrant(r, r, [&](int64_t x, int64_t y) {
        for (int64_t row : {cy - y, cy + y}) {
            if (row < 0 || row >= kScreenHeight) continue;
            const int64_t from = std::max<int64_t>(cx - x, 0);
            const int64_t to = std::min<int64_t>(cx + x, kScreenWidth - 1);
            for (int64_t px = from; px <= to; ++px) {
                if (in_span(span, px - cx, row - cy)) put_fill(g, px, row);
            }
        }
    });
}

// Flood fill: a pixel is open while it is not the border colour and not yet filled.
bool flood_open(const Graphics& g, int x, int y, int border) {
    // The mark, not the colour, is what stops a pixel from being filled twice, so the fill ends
    // even when the fill colour equals what was already there. The point must be on the screen,
    // since index_of does not check.
    return !marked(g, x, y) && g.pixel(x, y) != border;
}

// Fills the run of open pixels through (x, y); gives its ends.
std::pair<int, int> flood_span(Graphics& g, int x, int y, int border) {
    // Widens left and right from (x, y) while the neighbours stay open, then marks and fills the
    // whole run in one pass.
    int left = x;
    while (left > 0 && flood_open(g, left - 1, y, border)) --left;
    int right = x;
    while (right < kScreenWidth - 1 && flood_open(g, right + 1, y, border)) ++right;
    for (int px = left; px <= right; ++px) {
        set_mark(g, px, y);
        put_fill(g, px, y);
    }
    return {left, right};
}

// One seed for each run of open pixels of a row next to a filled span.
void flood_seeds(const Graphics& g, int left, int right, int row, int border, std::vector<std::pair<int, int>>& seeds) {
    // Pushing one seed per run instead of one per pixel keeps the seed stack small; a run filled
    // from another seed meanwhile is skipped when its seed is popped.
    if (row < 0 || row >= kScreenHeight) return;
    bool in_run = false;
    for (int px = left; px <= right; ++px) {
        const bool open = flood_open(g, px, row, border);
        if (open && !in_run) seeds.emplace_back(px, row);
        in_run = open;
    }
}

// Text. Positions along the text and across it map to the screen by the
// direction: vertical text reads upwards from the bottom of its box, the tops
// of the glyphs to the left; its box ends at x (columns x - height + 1 to x),
// so a label placed at the right edge of a column stays inside it.
struct TextFrame {
    int64_t x = 0;
    int64_t y = 0;
    int64_t length_px = 0;  // the text's width
    int64_t height_px = 0;  // the text's height
    bool vertical = false;

    // Vertical example: with x = 100, y = 50, length 16 and height 8, along 0 and across 0 map to
    // (93, 65), the bottom-left corner of the box.
    std::pair<int64_t, int64_t> at(int64_t along, int64_t across) const {
        if (!vertical) return {x + along, y + across};
        return {x - height_px + 1 + across, y + length_px - 1 - along};
    }
};

void draw_default_font_text(Graphics& g, const TextFrame& frame, std::string_view text, int size) {
    // Each glyph takes kDefaultFontCellPx * size pixels along the text, and each set bit of its
    // rows becomes a size x size block.
    const int64_t cell = static_cast<int64_t>(kDefaultFontCellPx) * size;
    for (size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        for (int row = 0; row < kDefaultFontCellPx; ++row) {
            const uint8_t bits = default_font_row(c, row);
            for (int col = 0; col < kDefaultFontCellPx; ++col) {
                if ((bits & (0x80 >> col)) == 0) continue;
                for (int a = 0; a < size; ++a) {
                    for (int b = 0; b < size; ++b) {
                        const auto [px, py] =
                            frame.at(static_cast<int64_t>(i) * cell + col * size + a, row * size + b);
                        put(g, px, py, g.colour);
                    }
                }
            }
        }
    }
}

// One glyph of the stroked font with its origin pen_px along the text.
void draw_small_font_glyph(Graphics& g, const TextFrame& frame, std::string_view strokes, int64_t pen_px, int size) {
    // strokes holds polylines of digit pairs (x, y in glyph units, scaled by small_font_scale)
    // separated by spaces; the first point of each polyline is drawn as a dot, so a polyline of
    // one point still shows.
    const Pen pen = plain_pen(g.colour);
    size_t i = 0;
    while (i < strokes.size()) {
        // One polyline: digit pairs up to the next space.
        bool first = true;
        int64_t last_x = 0;
        int64_t last_y = 0;
        // A trailing digit with no partner is ignored, since i + 1 must stay inside the string.
        while (i + 1 < strokes.size() && strokes[i] != ' ') {
            const auto [x, y] = frame.at(pen_px + small_font_scale(strokes[i] - '0', size),
                                         small_font_scale(strokes[i + 1] - '0', size));
            if (first) {
                draw_line(g, pen, x, y, x, y);
            } else {
                draw_line(g, pen, last_x, last_y, x, y);
            }
            first = false;
            last_x = x;
            last_y = y;
            i += 2;
        }
        ++i;  // the space between polylines
    }
}

void draw_small_font_text(Graphics& g, const TextFrame& frame, std::string_view text, int size) {
    int64_t pen_px = 0;
    for (char ch : text) {
        const unsigned char c = static_cast<unsigned char>(ch);
        draw_small_font_glyph(g, frame, small_font_strokes(c), pen_px, size);
        // The stroked font is proportional: the pen advances by each character's own width.
        pen_px += char_width_px(kSmallFont, size, c);
    }
}

bool valid_text_style(int font, int direction, int size) {
    return (font == kDefaultFont || font == kSmallFont) &&
           (direction == kHorizontalText || direction == kVerticalText) && size >= kMinCharSize &&
           size <= kMaxCharSize;
}

// The width and height of an image rectangle; false when a side is too long.
bool image_sides(int64_t left, int64_t top, int64_t right, int64_t bottom, int64_t& width, int64_t& height) {
    // Both sides are inclusive and the corners may come in either order: left 10, right 5 gives
    // width 6.
    width = (right >= left ? right - left : left - right) + 1;
    height = (bottom >= top ? bottom - top : top - bottom) + 1;
    return width <= kMaxImageSide && height <= kMaxImageSide;
}

uint8_t combine(uint8_t screen, uint8_t image, int op) {
    switch (op) {
        case kXorPut: return static_cast<uint8_t>(screen ^ image);
        case kOrPut: return static_cast<uint8_t>(screen | image);
        case kAndPut: return static_cast<uint8_t>(screen & image);
        // kNotPut ignores the screen and inverts the image byte within the colour bits.
        case kNotPut: return static_cast<uint8_t>(image ^ kMaxColour);
        default: return image;
    }
}

// Scales a palette level from 0..kMaxLevel to 0..255, truncating: 0 stays 0 and kMaxLevel gives
// 255.
uint8_t level_to_8bit(uint8_t level) { return static_cast<uint8_t>(level * 255 / kMaxLevel); }

}  // namespace

// An out-of-range value gives an empty name instead of reading past the table.
std::string_view graphics_call_name(GraphicsCall call) {
    const size_t i = static_cast<size_t>(call);
    return i < kCallNames.size() ? kCallNames[i] : std::string_view{};
}

// Off-screen coordinates read as 0, so callers such as count_pixels need not clip first.
uint8_t Graphics::pixel(int x, int y) const { return on_screen(x, y) ? pixels[index_of(x, y)] : 0; }

// One text line per stored slot, formatted now rather than when the call was made.
std::vector<std::string> Graphics::call_log() const {
    std::vector<std::string> lines;
    lines.reserve(log.size());
    for (size_t i = 0; i < log.size(); ++i) lines.push_back(format_call_line(log.at(i)));
    return lines;
}

void Graphics::clear_call_log() { log.clear(); }

uint64_t Graphics::call_count(GraphicsCall call) const {
    const size_t i = static_cast<size_t>(call);
    return i < calls.size() ? calls[i] : 0;
}

void Graphics::clear_call_counts() { calls.fill(0); }

// ---------------------------------------------------------------- start and end

void _initgraph(int& driver, int& mode, std::string_view driver_path) {
    Graphics& g = gfx();
    // Logged before any check, so a refused request shows in the log too.
    record(g, GraphicsCall::initgraph, "%d,%d,\"%.*s\"", driver, mode, static_cast<int>(driver_path.size()),
           driver_path.data());
    // Detection always picks VGA high resolution; any other driver or mode is refused with
    // kGraphicsNotDetected, leaving the screen closed and the earlier state as it was.
    if (driver == kDetectDriver) {
        driver = kVgaDriver;
        mode = kVgaHiMode;
    }
    if (driver != kVgaDriver || mode != kVgaHiMode) {
        driver = kGraphicsNotDetected;
        return;
    }
    // The screen and every setting return to their defaults each time _initgraph succeeds, not
    // only the first time.
    fill_screen(g, kBackgroundColour);
    g.palette = kDefaultPalette;
    g.colour = kMaxColour;
    g.fill_pattern = kSolidFill;
    g.fill_colour = kMaxColour;
    g.line_style = kSolidLine;
    g.line_thickness = kNormalWidth;
    g.write_mode = kCopyMode;
    g.position_x = 0;
    g.position_y = 0;
    g.text = TextSettings{};
    g.open = true;
}

void _closegraph() {
    Graphics& g = gfx();
    record(g, GraphicsCall::closegraph, "%s", "");
    // Only closes: the pixels stay, so _getpixel and the frame dumps still read the last picture.
    g.open = false;
}

void _cleardevice() {
    Graphics& g = gfx();
    record(g, GraphicsCall::cleardevice, "%s", "");
    // Clearing also returns the current position to (0, 0), which the next _lineto starts from.
    if (!g.open) return;
    fill_screen(g, kBackgroundColour);
    g.position_x = 0;
    g.position_y = 0;
}

// ---------------------------------------------------------------- colours

void _setcolor(int colour) {
    Graphics& g = gfx();
    record(g, GraphicsCall::setcolor, "%d", colour);
    // An out-of-range colour is ignored without any report.
    if (valid_colour(colour)) g.colour = colour;
}

int _getcolor() {
    Graphics& g = gfx();
    // Counted but never logged, like the other queries.
    count(g, GraphicsCall::getcolor);
    return g.colour;
}

void _setpalette(int index, int colour) {
    Graphics& g = gfx();
    record(g, GraphicsCall::setpalette, "%d,%d", index, colour);
    // The entry is set from EGA colour number colour; pixels keep their indices, so the change
    // shows wherever that index appears at the next frame_rgb.
    if (!valid_colour(index) || colour < 0 || colour >= kEgaColourCount) return;
    g.palette[static_cast<size_t>(index)] = ega_colour(colour);
}

void _setrgbpalette(int index, int red, int green, int blue) {
    Graphics& g = gfx();
    record(g, GraphicsCall::setrgbpalette, "%d,%d,%d,%d", index, red, green, blue);
    const auto level_ok = [](int v) { return v >= 0 && v <= kMaxLevel; };
    if (!valid_colour(index) || !level_ok(red) || !level_ok(green) || !level_ok(blue)) return;
    // The levels are stored as given, on the 0..kMaxLevel scale; level_to_8bit converts them only
    // when a frame is read.
    g.palette[static_cast<size_t>(index)] =
        Rgb6{static_cast<uint8_t>(red), static_cast<uint8_t>(green), static_cast<uint8_t>(blue)};
}

// ---------------------------------------------------------------- styles

void _setfillstyle(int pattern, int colour) {
    Graphics& g = gfx();
    record(g, GraphicsCall::setfillstyle, "%d,%d", pattern, colour);
    const bool known =
        pattern == kEmptyFill || pattern == kSolidFill || pattern == kHatchFill || pattern == kCloseDotFill;
    // Both values must be valid or nothing changes: a good pattern with a bad colour leaves the
    // old fill whole.
    if (!known || !valid_colour(colour)) return;
    g.fill_pattern = pattern;
    g.fill_colour = colour;
}

void _setlinestyle(int style, unsigned pattern, int thickness) {
    Graphics& g = gfx();
    // The user pattern is only logged: just solid and dotted lines are drawn, and it plays no
    // part.
    record(g, GraphicsCall::setlinestyle, "%d,%u,%d", style, pattern, thickness);
    const bool style_ok = style == kSolidLine || style == kDottedLine;
    const bool thickness_ok = thickness == kNormalWidth || thickness == kThickWidth;
    if (!style_ok || !thickness_ok) return;
    g.line_style = style;
    g.line_thickness = thickness;
}

void _setwritemode(int mode) {
    Graphics& g = gfx();
    record(g, GraphicsCall::setwritemode, "%d", mode);
    if (mode == kCopyMode || mode == kXorMode) g.write_mode = mode;
}

// The three getters neither count nor log.
void _getfillsettings(FillSettings& settings) {
    const Graphics& g = gfx();
    settings = FillSettings{g.fill_pattern, g.fill_colour};
}

void _getlinesettings(LineSettings& settings) {
    const Graphics& g = gfx();
    settings = LineSettings{g.line_style, g.line_thickness};
}

int _getwritemode() { return gfx().write_mode; }

// ---------------------------------------------------------------- drawing

void _putpixel(int x, int y, int colour) {
    Graphics& g = gfx();
    record(g, GraphicsCall::putpixel, "%d,%d,%d", x, y, colour);
    // A pixel is copied in the given colour whatever the write mode.
    if (g.open && valid_colour(colour)) put(g, x, y, colour);
}

int _getpixel(int x, int y) {
    Graphics& g = gfx();
    count(g, GraphicsCall::getpixel);
    return g.pixel(x, y);
}

void _moveto(int x, int y) {
    Graphics& g = gfx();
    record(g, GraphicsCall::moveto, "%d,%d", x, y);
    // The position moves even while the screen is closed, as it does in _lineto.
    g.position_x = x;
    g.position_y = y;
}

void _lineto(int x, int y) {
    Graphics& g = gfx();
    record(g, GraphicsCall::lineto, "%d,%d", x, y);
    if (g.open) {
        // Each _lineto is a shape of its own, so in XOR mode the point it shares with the previous
        // segment is flipped again.
        begin_shape(g);
        draw_line(g, line_pen(g), g.position_x, g.position_y, x, y);
    }
    g.position_x = x;
    g.position_y = y;
}

void _line(int x1, int y1, int x2, int y2) {
    Graphics& g = gfx();
    record(g, GraphicsCall::line, "%d,%d,%d,%d", x1, y1, x2, y2);
    if (!g.open) return;
    begin_shape(g);
    draw_line(g, line_pen(g), x1, y1, x2, y2);
}

void _rectangle(int left, int top, int right, int bottom) {
    Graphics& g = gfx();
    record(g, GraphicsCall::rectangle, "%d,%d,%d,%d", left, top, right, bottom);
    if (!g.open) return;
    begin_shape(g);
    draw_rectangle(g, line_pen(g), left, top, right, bottom);
}

void _bar(int left, int top, int right, int bottom) {
    Graphics& g = gfx();
    record(g, GraphicsCall::bar, "%d,%d,%d,%d", left, top, right, bottom);
    // A bar is filled only, with no outline; _bar3d adds one.
    if (g.open) fill_area(g, left, top, right, bottom);
}

void _bar3d(int left, int top, int right, int bottom, int depth, int top_flag) {
    Graphics& g = gfx();
    record(g, GraphicsCall::bar3d, "%d,%d,%d,%d,%d,%d", left, top, right, bottom, depth, top_flag);
    // A negative depth draws nothing; depth 0 folds the side lines onto the right edge.
    if (!g.open || depth < 0) return;
    int64_t l = left, t = top, r = right, b = bottom;
    if (l > r) std::swap(l, r);
    if (t > b) std::swap(t, b);
    const int64_t d = depth;
    fill_area(g, l, t, r, b);
    const Pen pen = outline_pen(g);
    draw_rectangle(g, pen, l, t, r, b);
    // The right face, closed so that it can be flood-filled.
    draw_line(g, pen, r, t, r + d, t - d);
    // The right face runs (r, t), (r + d, t - d), (r + d, b - d), (r, b): for bar (10, 20)-(30,
    // 40) with depth 5 its far corners are (35, 15) and (35, 35).
    draw_line(g, pen, r + d, t - d, r + d, b - d);
    draw_line(g, pen, r + d, b - d, r, b);
    if (top_flag != 0) {
        draw_line(g, pen, l, t, l + d, t - d);
        draw_line(g, pen, l + d, t - d, r + d, t - d);
    }
}

void _circle(int x, int y, int radius) {
    Graphics& g = gfx();
    record(g, GraphicsCall::circle, "%d,%d,%d", x, y, radius);
    // A radius outside 0..kMaxRadius draws nothing, as for _arc, _ellipse and _pieslice.
    if (g.open && valid_radius(radius)) draw_curve(g, x, y, radius, radius, AngleSpan{});
}

void _arc(int x, int y, int start_angle, int end_angle, int radius) {
    Graphics& g = gfx();
    record(g, GraphicsCall::arc, "%d,%d,%d,%d,%d", x, y, start_angle, end_angle, radius);
    if (g.open && valid_radius(radius)) draw_curve(g, x, y, radius, radius, angle_span(start_angle, end_angle));
}

void _ellipse(int x, int y, int start_angle, int end_angle, int x_radius, int y_radius) {
    Graphics& g = gfx();
    record(g, GraphicsCall::ellipse, "%d,%d,%d,%d,%d,%d", x, y, start_angle, end_angle, x_radius, y_radius);
    if (!g.open || !valid_radius(x_radius) || !valid_radius(y_radius)) return;
    draw_curve(g, x, y, x_radius, y_radius, angle_span(start_angle, end_angle));
}

void _pieslice(int x, int y, int start_angle, int end_angle, int radius) {
    Graphics& g = gfx();
    record(g, GraphicsCall::pieslice, "%d,%d,%d,%d,%d", x, y, start_angle, end_angle, radius);
    // reaches_screen is checked here because fill_sector does not check it itself.
    if (!g.open || !valid_radius(radius) || !reaches_screen(x, y, radius, radius)) return;
    const AngleSpan span = angle_span(start_angle, end_angle);
    // The fill comes first, then the outline arc and radii over it, so the outline stays visible
    // on the fill.
    fill_sector(g, x, y, radius, span);
    draw_curve(g, x, y, radius, radius, span);
    // A full circle has no radii to draw.
    if (span.full) return;
    const Pen pen = plain_pen(g.colour);
    const auto [sx, sy] = point_at(x, y, radius, start_angle);
    const auto [ex, ey] = point_at(x, y, radius, end_angle);
    draw_line(g, pen, x, y, sx, sy);
    draw_line(g, pen, x, y, ex, ey);
}

void _floodfill(int x, int y, int border) {
    Graphics& g = gfx();
    record(g, GraphicsCall::floodfill, "%d,%d,%d", x, y, border);
    // A seed on the border colour, or off the screen, fills nothing.
    if (!g.open || !valid_colour(border) || !on_screen(x, y) || g.pixel(x, y) == border) return;
    // A new generation, so that marks left by earlier shapes do not count as filled.
    begin_shape(g);
    std::vector<std::pair<int, int>> seeds;
    seeds.emplace_back(x, y);
    while (!seeds.empty()) {
        const auto [sx, sy] = seeds.back();
        seeds.pop_back();
        // Seeds are taken from the back, depth first; one that another run has meanwhile filled is
        // skipped here.
        if (!flood_open(g, sx, sy, border)) continue;
        const auto [left, right] = flood_span(g, sx, sy, border);
        flood_seeds(g, left, right, sy - 1, border, seeds);
        flood_seeds(g, left, right, sy + 1, border, seeds);
    }
}

// ---------------------------------------------------------------- text

void _settextstyle(int font, int direction, int char_size) {
    Graphics& g = gfx();
    record(g, GraphicsCall::settextstyle, "%d,%d,%d", font, direction, char_size);
    // Any invalid value rejects the whole style, leaving font, direction and size unchanged.
    if (!valid_text_style(font, direction, char_size)) return;
    g.text.font = font;
    g.text.direction = direction;
    g.text.char_size = char_size;
}

void _gettextsettings(TextSettings& settings) {
    Graphics& g = gfx();
    count(g, GraphicsCall::gettextsettings);
    settings = g.text;
}

void _outtextxy(int x, int y, std::string_view text) {
    Graphics& g = gfx();
    record(g, GraphicsCall::outtextxy, "%d,%d,\"%.*s\"", x, y, static_cast<int>(text.size()), text.data());
    if (!g.open) return;
    const TextSettings& s = g.text;
    // The box's length and height come from the same measures that _textwidth and _textheight
    // report, so a vertical label lines up with them.
    const TextFrame frame{x, y, text_width_px(s.font, s.char_size, text), text_height_px(s.font, s.char_size),
                          s.direction == kVerticalText};
    if (s.font == kSmallFont) {
        // The current position does not move after text is drawn.
        draw_small_font_text(g, frame, text, s.char_size);
    } else {
        draw_default_font_text(g, frame, text, s.char_size);
    }
}

int _textwidth(std::string_view text) {
    Graphics& g = gfx();
    count(g, GraphicsCall::textwidth);
    return text_width_px(g.text.font, g.text.char_size, text);
}

int _textheight(std::string_view /*text*/) {
    Graphics& g = gfx();
    count(g, GraphicsCall::textheight);
    return text_height_px(g.text.font, g.text.char_size);
}

// ---------------------------------------------------------------- images

uint32_t _imagesize(int left, int top, int right, int bottom) {
    Graphics& g = gfx();
    count(g, GraphicsCall::imagesize);
    int64_t w = 0;
    int64_t h = 0;
    if (!image_sides(left, top, right, bottom, w, h)) return 0;
    // A 4-byte header (the code writes four) followed by one byte per pixel; 0 when a side exceeds
    // kMaxImageSide.
    return static_cast<uint32_t>(kImageHeaderBytes + w * h);
}

bool _getimage(int left, int top, int right, int bottom, std::span<uint8_t> image) {
    Graphics& g = gfx();
    count(g, GraphicsCall::getimage);
    int64_t w = 0;
    int64_t h = 0;
    if (!image_sides(left, top, right, bottom, w, h)) return false;
    // A buffer too small for the rectangle gives false with nothing written.
    if (image.size() < static_cast<size_t>(kImageHeaderBytes + w * h)) return false;
    const int64_t x0 = std::min(left, right);
    const int64_t y0 = std::min(top, bottom);
    // Width and then height, each as two bytes with the low byte first.
    image[0] = static_cast<uint8_t>(w);
    image[1] = static_cast<uint8_t>(w >> 8);
    image[2] = static_cast<uint8_t>(h);
    image[3] = static_cast<uint8_t>(h >> 8);
    size_t at = kImageHeaderBytes;
    for (int64_t y = 0; y < h; ++y) {
        for (int64_t x = 0; x < w; ++x) {
            const int64_t sx = x0 + x;
            const int64_t sy = y0 + y;
            // Pixels off the screen are stored as 0.
            image[at++] = on_screen(sx, sy) ? g.pixels[index_of(sx, sy)] : 0;
        }
    }
    return true;
}

// Pixel bytes keep their low four bits, the colour index.
void _putimage(int x, int y, std::span<const uint8_t> image, int op) {
    Graphics& g = gfx();
    // Width and height are read from the header before the size checks, so the log shows what the
    // caller passed even when the image is refused.
    const uint32_t w = image.size() >= 2 ? image[0] | (image[1] << 8) : 0;
    const uint32_t h = image.size() >= 4 ? image[2] | (image[3] << 8) : 0;
    record(g, GraphicsCall::putimage, "%d,%d,%ux%u,%d", x, y, w, h, op);
    if (!g.open || image.size() < kImageHeaderBytes || op < kCopyPut || op > kNotPut) return;
    // Refuses an image whose header promises more bytes than the buffer has; uint64 keeps the
    // product of two 16-bit sides from overflowing.
    if (static_cast<uint64_t>(kImageHeaderBytes) + uint64_t{w} * h > image.size()) return;
    for (uint32_t row = 0; row < h; ++row) {
        const int64_t sy = static_cast<int64_t>(y) + row;
        if (sy < 0 || sy >= kScreenHeight) continue;
        for (uint32_t col = 0; col < w; ++col) {
            const int64_t sx = static_cast<int64_t>(x) + col;
            if (sx < 0 || sx >= kScreenWidth) continue;
            // Pixels are clipped one by one, and only the colour bits of each byte are kept.
            const uint8_t v = image[kImageHeaderBytes + size_t{row} * w + col] & kMaxColour;
            const size_t i = index_of(sx, sy);
            write_pixel(g, i, combine(g.pixels[i], v, op));
        }
    }
}

// ---------------------------------------------------------------- for tests and the host

std::vector<uint8_t> frame_rgb() {
    const Graphics& g = gfx();
    // Three bytes per pixel, red, green, blue, in row order, through the palette as it stands now.
    std::vector<uint8_t> rgb(static_cast<size_t>(kScreenPixels) * 3);
    for (size_t i = 0; i < g.pixels.size(); ++i) {
        const Rgb6& c = g.palette[g.pixels[i] & kMaxColour];
        rgb[3 * i] = level_to_8bit(c.r);
        rgb[3 * i + 1] = level_to_8bit(c.g);
        rgb[3 * i + 2] = level_to_8bit(c.b);
    }
    return rgb;
}

std::vector<uint8_t> frame_png() { return encode_png_rgb(kScreenWidth, kScreenHeight, frame_rgb()); }

bool dump_png(const std::string& path) { return write_file_replacing(path, frame_png()); }

namespace {
Rect clipped(Rect r) {
    // Orders the corners, then clamps them to the screen; an area wholly off the screen ends with
    // x1 > x2 or y1 > y2, so the loops below run zero times.
    if (r.x1 > r.x2) std::swap(r.x1, r.x2);
    if (r.y1 > r.y2) std::swap(r.y1, r.y2);
    return Rect{std::max(r.x1, 0), std::max(r.y1, 0), std::min(r.x2, kScreenWidth - 1),
                std::min(r.y2, kScreenHeight - 1)};
}
}  // namespace

int count_pixels(int colour, Rect area) {
    const Graphics& g = gfx();
    const Rect r = clipped(area);
    int n = 0;
    for (int y = r.y1; y <= r.y2; ++y) {
        for (int x = r.x1; x <= r.x2; ++x) n += g.pixel(x, y) == colour ? 1 : 0;
    }
    return n;
}

std::optional<Rect> ink_bounds(int background, Rect area) {
    const Graphics& g = gfx();
    const Rect r = clipped(area);
    std::optional<Rect> box;
    // Rows are scanned top down, so the first pixel found fixes y1, and later ones only widen x1
    // and x2 and move y2 down; an area without ink gives no box.
    for (int y = r.y1; y <= r.y2; ++y) {
        for (int x = r.x1; x <= r.x2; ++x) {
            if (g.pixel(x, y) == background) continue;
            if (!box) {
                box = Rect{x, y, x, y};
                continue;
            }
            box->x1 = std::min(box->x1, x);
            box->x2 = std::max(box->x2, x);
            box->y2 = y;
        }
    }
    return box;
}

std::string region_text(Rect area) {
    const Graphics& g = gfx();
    const Rect r = clipped(area);
    std::string out;
    for (int y = r.y1; y <= r.y2; ++y) {
        // One lowercase hex digit per pixel and one line per row: colour 12 reads as 'c'.
        for (int x = r.x1; x <= r.x2; ++x) out.push_back("0123456789abcdef"[g.pixel(x, y) & kMaxColour]);
        out.push_back('\n');
    }
    return out;
}

}  // namespace platform
