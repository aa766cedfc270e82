/*
 * Moves each patched pan/tilt fixture along a figure once per tick. run_figures_tick walks a
 * cached list of fixtures that have pan and tilt. For each one, run_figure caps its figure
 * parameters, advances its phase by the clock delta and takes a unit point from either a Lissajous
 * curve or a polygon outline. It then rotates that point, scales it by the swings and adds the
 * result to the base levels of the 8-bit or coarse/fine 16-bit pan and tilt channels. The wheel
 * path (apply_wheel_to_figure_param, then set_figure_param) writes figure bytes into the manual or
 * live layer and marks them dirty. Bytes are numbered (fixture − 1) × kFigureParams + param,
 * starting at 1.
 */
#include "programmer/pantilt_figures.h"

#include <algorithm>
#include <cmath>

#include "programmer/channel_generators.h"
#include "programmer/commands.h"
#include "programmer/fader_panel.h"
#include "programmer/fixture_functions.h"
#include "programmer/function_belts.h"
#include "programmer/programmer_values.h"
#include "runtime/channel_levels.h"
#include "runtime/console_state.h"
#include "runtime/fixture_tables.h"
#include "runtime/show_tables.h"
#include "runtime/timers.h"
#include "setup/setup_data.h"
#include "ui/helpers.h"
#include "ui/value_table.h"

namespace programmer {

namespace {

// FIGURE2 divided by 20 picks the ratio, clamped to 0..7: values 0..19 pick 1:1, 20..39 pick 2:1,
// and 140 or more stay on 6:5.
constexpr int kRatios = 8;
// Cycles of the first axis per figure period, and the second axis's angular
// speed relative to the first: 1:1, 2:1, 3:1, 3:2, 4:3, 5:3, 5:4, 6:5.
constexpr std::array<int, kRatios> lissajous_x_cycles = {1, 2, 3, 3, 4, 5, 5, 6};
// With entry 3, the x angle makes 3 turns per period and the y angle moves at 2/3 of that speed,
// so y makes 2 turns and the curve closes after one period.
constexpr std::array<long double, kRatios> lissajous_y_factors = {1.0L,        1.0L / 2.0L, 1.0L / 3.0L, 2.0L / 3.0L,
                                                                  3.0L / 4.0L, 3.0L / 5.0L, 4.0L / 5.0L, 5.0L / 6.0L};

// One polygon: its extents right, left, up and down, and the edge angle of
// each quadrant (I: x >= 0, y >= 0; II: x <= 0, y >= 0; III; IV). In each
// quadrant the outline is the nearer of the horizontal line at the
// quadrant's y extent and the line through (x extent, 0) at its edge angle.
struct PolygonShape {
    float right, left, up, down;
    std::array<float, 4> edge_angle;
};
constexpr int kPolygonRows = 13;
constexpr float kHalfRight = 2.35619f;
constexpr float kQuarter = 0.78539f;
constexpr float kUp = 1.57f;
constexpr float kDown = 4.71f;
// Row 0 is left empty. Rows 1..13 are picked by FIGURE2 minus kLastLissajousFigure. An extent of 0
// gives a half figure that lies on one side of an axis.
constexpr std::array<PolygonShape, kPolygonRows + 1> polygon_shapes = {{
    {},
    {1, -1, 0.6f, -0.6f, {kHalfRight, kQuarter, kHalfRight, kQuarter}},  // 1 diamond cut flat
    {1, -1, 1, -0.6f, {kHalfRight, kQuarter, kHalfRight, kQuarter}},
    {1, -1, 0.6f, -1, {kHalfRight, kQuarter, kHalfRight, kQuarter}},
    {1, -1, 1, -1, {kHalfRight, kQuarter, kDown, kDown}},                 // 4 square under a diamond point
    {1, -1, 1, -1, {kUp, kUp, 5.49f, 3.92f}},                             // 5 the same upside down
    {1, -1, 0.6f, 0, {kHalfRight, kQuarter, kHalfRight, kQuarter}},
    {1, -1, 0, -0.6f, {kUp, kUp, 5.49f, 3.92f}},
    {1, -1, 1, -1, {kHalfRight, kQuarter, kHalfRight, kQuarter}},        // 8 diamond
    {1, -1, 1, -1, {kUp, kUp, kDown, kDown}},                             // 9 square
    {1, -1, 1, 0, {kHalfRight, kQuarter, kHalfRight, kQuarter}},
    {1, -1, 0, -1, {kHalfRight, kQuarter, kHalfRight, kQuarter}},
    {1, 0, 1, -1, {kHalfRight, kQuarter, kHalfRight, kQuarter}},
    {0, -1, 1, -1, {kHalfRight, kQuarter, kHalfRight, kQuarter}},
}};

// The radians of one ROTATE step, in extended precision.
constexpr long double kRotateUnit = 6.28L / 170.0L;
// Two angles closer than 0.01 rad count as equal, both for the parallel-edge test and for the
// vertical-edge test.
constexpr long double kAngleTolerance = 0.01L;
// On 16-bit fixtures the offset is worked in units of 1/256 of a coarse step, so the high byte of
// the offset moves the coarse channel.
constexpr int kSixteenBitScale = 256;

// One fixture's ten figure parameters after capping.
struct Params {
    int x_swing, y_swing, speed, mode, figure1, figure2, rotate, delay, shift, wait;
};

// Parameters are stored zero-based (index k − 1), while the limit table is indexed by k. Each
// value is capped at its limit from above only.
Params running_params(const runtime::FigureState& g) {
    const auto limit = [&g](int k) {
        return std::min<int>(g.parameters[static_cast<size_t>(k - 1)], figure_param_limits[static_cast<size_t>(k)]);
    };
    return {limit(kXSwing),  limit(kYSwing), limit(kFigureSpeed), limit(kFigureMode),  limit(kFigure1),
            limit(kFigure2), limit(kRotate), limit(kFigureDelay),  limit(kFigureShift), limit(kFigureWait)};
}

// Forward (0) or backward (1): MODE div 4 + 1, at most 2.
int figure_direction(int mode) { return std::min(std::max(mode, 0) / 4 + 1, 2) == 2 ? 1 : 0; }

// Worked out once, in extended precision, from acos(−1).
long double pi() {
    static const long double value = std::acos(-1.0L);
    return value;
}

// The tangent of each polygon's edge angles and the cosine and sine of each
// ROTATE step, worked out once. A ROTATE angle is kept as a 32-bit real; its
// cosine and sine are taken in extended precision.
using EdgeTangents = std::array<long double, 4>;
// Built on the first call. Row 0 stays zero, and callers pass rows already clamped to 1..13.
const EdgeTangents& edge_tangents(int row) {
    static const auto tangents = [] {
        std::array<EdgeTangents, kPolygonRows + 1> table{};
        for (size_t r = 1; r < table.size(); ++r) {
            for (size_t i = 0; i < 4; ++i) table[r][i] = std::tan(static_cast<long double>(polygon_shapes[r].edge_angle[i]));
        }
        return table;
    }();
    return tangents[static_cast<size_t>(row)];
}

struct Rotation {
    long double cos, sin;
};
// One entry for each ROTATE value from 0 to its limit. The caller passes the capped ROTATE
// parameter.
const Rotation& rotation(int rotate) {
    static const auto rotations = [] {
        std::array<Rotation, figure_param_limits[kRotate] + 1> table{};
        for (size_t k = 0; k < table.size(); ++k) {
            // The angle is rounded to float and widened again, so the cosine and sine belong to
            // the rounded angle.
            const auto a = static_cast<long double>(static_cast<float>(static_cast<long double>(k) * kRotateUnit));
            table[k] = {std::cos(a), std::sin(a)};
        }
        return table;
    }();
    return rotations[static_cast<size_t>(rotate)];
}

// The time within the cycle (ms from the figure's start, less the delay);
// the pause holds the starting point.
long double time_in_cycle(long double phase, long double period, long double cycle, long double shift_ms,
                          long double delay_ms) {
    // n counts whole cycles since the shift point. For example, with phase 2500, shift 0, cycle
    // 1000, period 800 and delay 100: n = 2, t = 500, and the result is 400.
    const long double n = floor_exact((phase - shift_ms) / cycle);
    const long double t = std::fabs(phase - shift_ms - n * cycle);
    // Inside the wait part of the cycle (t beyond the period), the result is −delay, the same
    // value t = 0 gives. So the figure rests where it starts. With t = 900 in the example above,
    // the result is −100.
    return t > period ? -delay_ms : t - delay_ms;
}

bool near_angle(long double a, long double b) { return std::fabs(a - b) < kAngleTolerance; }
bool vertical_angle(long double a) { return near_angle(a, kUp) || near_angle(a, kDown); }

// The outline point of polygon `shape` in direction q (radians).
void polygon_outline(int row, long double q, float& x, float& y) {
    const PolygonShape& shape = polygon_shapes[static_cast<size_t>(row)];
    const EdgeTangents& tangents = edge_tangents(row);
    // q is the figure's own angle, negative while a delay holds it back: it
    // is not taken to one turn, so the quadrant and the near-edge test see
    // the angle itself.
    const float cq = cosine_as_float(q);
    const float sq = sine_as_float(q);
    size_t quadrant = 0;
    long double b = 0, d = 0;
    if (cq >= 0 && sq >= 0) {
        quadrant = 0, b = shape.right, d = shape.up;
    } else if (cq <= 0 && sq >= 0) {
        quadrant = 1, b = shape.left, d = shape.up;
    } else if (cq <= 0 && sq <= 0) {
        quadrant = 2, b = shape.left, d = shape.down;
    } else {
        quadrant = 3, b = shape.right, d = shape.down;
    }
    const long double a = shape.edge_angle[quadrant];
    const long double ta = tangents[quadrant];
    long double px = 0, py = 0;
    // On the horizontal axis the point is simply the x extent.
    if (sq == 0) {
        px = b;
        py = 0;
    } else if (cq == 0) {
        // Straight up or down.
        px = 0;
        py = d;
        // A slanted edge through (b, 0) meets the vertical axis at y = −tan(a)·b. Whichever of
        // that and d lies nearer the centre is kept.
        if (!vertical_angle(a)) {
            const long double e = ta * -b;
            if (std::fabs(d) > std::fabs(e)) py = e;
        }
    } else {
        // General case: the ray y = tan(q)·x is met both with the horizontal line y = d (at top_x)
        // and with the quadrant's edge line.
        const long double tq = std::tan(q);
        const long double top_x = d / tq;
        // A ray parallel to the edge never meets it, so the horizontal line gives the point.
        if (near_angle(a, q)) {
            px = top_x;
            py = d;
        } else {
            long double xa = 0, ya = 0;
            // A vertical edge is the line x = b, which the ray meets at height tan(q)·b.
            if (vertical_angle(a)) {
                xa = b;
                ya = tq * b;
            } else {
                // Solving y = ta·(x − b) together with y = tq·x gives x = ta·b / (ta − tq). For
                // example, ta = −1, tq = 1 and b = 1 give (0.5, 0.5).
                xa = ta * b / (ta - tq);
                ya = tq * xa;
            }
            // If the edge point lies farther out than the horizontal line, the horizontal line is
            // the nearer outline. A non-finite intersection falls back to it as well.
            if (std::fabs(d) < std::fabs(ya) || !std::isfinite(xa) || !std::isfinite(ya)) {
                px = top_x;
                py = d;
            } else {
                px = xa;
                py = ya;
            }
        }
        // A coordinate that came out exactly zero is replaced by its extent's magnitude times the
        // direction's cosine or sine.
        if (px == 0) px = std::fabs(b) * cq;
        if (py == 0) py = std::fabs(d) * sq;
    }
    // The last fallback is the top of the vertical axis.
    if (!std::isfinite(px) || !std::isfinite(py)) {
        px = 0;
        py = d;
    }
    x = static_cast<float>(px);
    y = static_cast<float>(py);
}

// One axis of an 8-bit fixture: the base plus the offset, kept in range.
void output_axis_8bit(uint16_t record, int offset) {
    // Record 0 means the fixture has no such channel.
    if (record == 0) return;
    int lo = 0, hi = 255;
    function_range(static_cast<int16_t>(record), lo, hi);
    // The offset is rescaled to the function's narrower range. For a range of 100..199, an offset
    // of 51 becomes 99·51/255 = 19.8, truncated to 19.
    if (lo != 0 || hi != 255) offset = static_cast<int>((hi - lo) * offset / 255.0);
    const int base = runtime::output_base_values[record];
    const int value = std::clamp(base + offset, lo, hi);
    // A zero offset sends the base level unclamped. Any other offset sends base + offset clamped
    // to the range.
    runtime::set_channel_level(static_cast<int16_t>(record), static_cast<uint8_t>((offset == 0 ? base : value) & 255),
                               0, 0);
}

// One axis of a 16-bit fixture: the offset in 16-bit units over coarse and
// fine, carrying out of the fine range into the coarse byte. At the coarse
// limit only the coarse byte goes out.
void output_axis_16bit(uint16_t coarse, uint16_t fine, int offset) {
    if (coarse == 0 || fine == 0) return;
    int lo = 0, hi = 255, flo = 0, fhi = 255;
    function_range(static_cast<int16_t>(coarse), lo, hi);
    function_range(static_cast<int16_t>(fine), flo, fhi);
    // The same rescaling as for 8-bit channels, taken from the coarse channel's range only.
    if (lo != 0 || hi != 255) offset = static_cast<int>((hi - lo) * offset / 255.0);
    const int coarse_base = runtime::output_base_values[coarse];
    const int fine_base = runtime::output_base_values[fine];
    // The low byte of the offset goes to the fine channel, mapped into the fine range when that
    // range is narrower.
    int f = (flo == 0 && fhi == 255) ? (offset & 255) : static_cast<int>(flo + (fhi - flo) / 255.0 * (offset & 255));
    f += fine_base;
    // The arithmetic shift rounds toward minus infinity, and & 255 gives a positive remainder. So
    // an offset of −1 becomes coarse −1 with fine +255.
    int c = coarse_base + (offset >> 8);
    // At most one carry is needed. With fine base 250 and an offset of 300, f = 250 + 44 = 294,
    // which wraps to 38 with coarse base + 2.
    if (f > fhi) {
        f -= fhi - flo + 1;
        ++c;
    }
    f = std::clamp(f, flo, fhi);
    const int clamped = std::clamp(c, lo, hi);
    const auto fine_channel = static_cast<int16_t>(fine);
    const auto coarse_channel = static_cast<int16_t>(coarse);
    // Three outcomes: the base pair for a zero offset, the moved pair when the coarse byte is
    // within range, or only the clamped coarse byte.
    if (offset == 0) {
        runtime::set_figure_channel_level(fine_channel, static_cast<uint8_t>(fine_base & 255), coarse_channel,
                                          static_cast<uint8_t>(coarse_base & 255));
    } else if (clamped == c) {
        runtime::set_figure_channel_level(fine_channel, static_cast<uint8_t>(f & 255), coarse_channel,
                                          static_cast<uint8_t>(c & 255));
    } else {
        runtime::set_channel_level(coarse_channel, static_cast<uint8_t>(clamped & 255), 0, 0);
    }
}

// kind 1 marks 8-bit pan/tilt, which gets its base levels sent directly. Other kinds go through
// the 16-bit path with a zero offset, which sends the base pair.
void output_base_position(const runtime::PanTiltRecord& pt) {
    if (pt.kind == 1) {
        for (uint16_t record : {pt.pan.record, pt.tilt.record}) {
            if (record != 0)
                runtime::set_channel_level(static_cast<int16_t>(record),
                                           static_cast<uint8_t>(runtime::output_base_values[record] & 255), 0, 0);
        }
        return;
    }
    output_axis_16bit(pt.pan.record, pt.pan_fine.record, 0);
    output_axis_16bit(pt.tilt.record, pt.tilt_fine.record, 0);
}

// f indexes both the pan/tilt table and figure_states. Kind 0 means the fixture has no pan/tilt.
void run_figure(int f) {
    const runtime::PanTiltRecord& pt = runtime::fixture_pantilt_table[static_cast<size_t>(f)];
    if (pt.kind == 0) return;
    runtime::FigureState& g = runtime::figure_states[f];
    const Params p = running_params(g);
    const int direction = figure_direction(p.mode);

    // With both swings zero the fixture holds its base position. Its phase is passed to copy_phase
    // together with the shared phase slot for its direction and speed.
    const bool off = p.x_swing == 0 && p.y_swing == 0;
    if (off) {
        copy_phase(g.phase, runtime::shared_phases[static_cast<size_t>(direction)][static_cast<size_t>(p.speed)]);
        output_base_position(pt);
    } else {
        if (p.speed != 0) {
            const auto delta = static_cast<long double>(runtime::clock_delta);
            g.phase += direction == 0 ? delta : -delta;
            // Past the limit in either direction, the phase restarts at 0.
            if (g.phase > kEffectPhaseLimit_ms || g.phase < -kEffectPhaseLimit_ms) g.phase = 0.0L;
        }
        float x = 0, y = 0;
        const auto i16 = [](int v) { return static_cast<int16_t>(v); };
        // FIGURE2 values up to kLastLissajousFigure draw Lissajous curves; higher values draw
        // polygon rows.
        if (p.figure2 <= kLastLissajousFigure) {
            compute_lissajous_point(g.previous_speed, i16(p.speed), i16(p.mode), i16(p.figure1), i16(p.figure2),
                                    i16(p.delay), i16(p.shift), i16(p.wait), &g.phase, &x, &y);
        } else {
            compute_polygon_point(g.previous_speed, i16(p.speed), i16(p.mode), i16(p.figure2), i16(p.delay),
                                  i16(p.shift), i16(p.wait), &g.phase, &x, &y);
        }
        // The rotated point is worked in extended precision and kept as
        // 32-bit reals; the swing times a 32-bit real is exact in a double,
        // so its truncation is the exact product's.
        const Rotation& turn = rotation(p.rotate);
        const auto rx = static_cast<float>(turn.cos * x - turn.sin * y);
        const auto ry = static_cast<float>(turn.sin * x + turn.cos * y);
        // Example on a 16-bit fixture: x swing 40 times 256 is 10240, and with rx = 0.5 the offset
        // is 5120, which is 20 coarse steps with a fine part of 0.
        const int scale = pt.kind == 2 ? kSixteenBitScale : 1;
        int ox = static_cast<int>(static_cast<double>(p.x_swing * scale) * static_cast<double>(rx));
        int oy = static_cast<int>(static_cast<double>(p.y_swing * scale) * static_cast<double>(ry));
        if (pt.pan_invert != 0) ox = -ox;
        if (pt.tilt_invert != 0) oy = -oy;
        // When the oriented pan is not the pan channel, x drives tilt and y drives pan.
        const bool straight = pt.oriented_pan.channel == pt.pan.channel;
        const int pan_offset = straight ? ox : oy;
        const int tilt_offset = straight ? oy : ox;
        if (pt.kind == 1) {
            output_axis_8bit(pt.pan.record, pan_offset);
            output_axis_8bit(pt.tilt.record, tilt_offset);
        } else {
            output_axis_16bit(pt.pan.record, pt.pan_fine.record, pan_offset);
            output_axis_16bit(pt.tilt.record, pt.tilt_fine.record, tilt_offset);
        }
    }
    // Only a nonzero speed is remembered, so wave_speed keeps the last running speed.
    if (p.speed != 0) g.previous_speed = static_cast<uint8_t>(p.speed);
}

// The patched fixture count, limited to 0..kFixtures.
int fixtures_patched() { return std::clamp<int>(setup::fixture_count, 0, kFixtures); }

// Valid figure bytes run from 1 to the last parameter of the last patched fixture.
bool figure_byte_in_use(int16_t byte) {
    return byte >= 1 && byte <= fixtures_patched() * kFigureParams;
}

// All four tables must be allocated before any figure byte is read or written.
bool tables_ready() {
    return runtime::figure_states != nullptr && runtime::output_base_values != nullptr &&
           runtime::layer_figures[0] != nullptr && runtime::function_record_table != nullptr;
}

// The fixtures with pan and tilt, listed again only when the fixture tables
// were built anew or the fixture count changed: a pass visits these alone.
// (The build count only grows, so a list is never taken for a later show's.)
struct PanTiltFixtures {
    // The build counter and fixture count the list was made for. fixtures starts at −1 so the
    // first call always builds the list.
    uint32_t builds = 0;
    int fixtures = -1;
    int count = 0;
    std::array<int16_t, kFixtures> list{};
};
PanTiltFixtures pantilt_fixtures;

// Rebuilt only when the build counter or the patched count differs from the values stored with the
// list.
const PanTiltFixtures& fixtures_with_pantilt() {
    PanTiltFixtures& p = pantilt_fixtures;
    const int fixtures = fixtures_patched();
    if (p.builds == runtime::fixture_table_builds && p.fixtures == fixtures) return p;
    p.builds = runtime::fixture_table_builds;
    p.fixtures = fixtures;
    p.count = 0;
    for (int f = 1; f <= fixtures; ++f) {
        if (runtime::fixture_pantilt_table[static_cast<size_t>(f)].kind == 0) continue;
        p.list[static_cast<size_t>(p.count++)] = static_cast<int16_t>(f);
    }
    return p;
}

}  // namespace

// The shared phase flags are cleared at the start of every tick, including ticks that return
// early.
void run_figures_tick() {
    shared_phase_valid = {};
    if ((runtime::run_flags & runtime::RUN_EFFECTS_RUNNING) == 0 || !tables_ready()) return;
    const PanTiltFixtures& moving = fixtures_with_pantilt();
    for (int i = 0; i < moving.count; ++i) run_figure(moving.list[static_cast<size_t>(i)]);
}

// x is the sine of the running angle. y is the sine of that angle times the ratio's factor, offset
// by FIGURE1 steps. Speed 0 leaves the point at (0, 0).
void compute_lissajous_point(int16_t previous_speed, int16_t speed, int16_t mode, int16_t figure1, int16_t figure2,
                             int16_t delay, int16_t shift, int16_t wait, long double* phase, float* x, float* y) {
    *x = 0;
    *y = 0;
    const int v_speed = wave_speed(previous_speed, speed);
    if (v_speed == 0) return;
    // The angle grows with the square of the speed.
    const auto s2 = static_cast<long double>(v_speed * v_speed);
    const auto j = static_cast<size_t>(std::clamp(figure2 / 20, 0, kRatios - 1));
    // The period in ms covers all the x cycles of the chosen ratio.
    const long double period = wave_period_s(v_speed) * lissajous_x_cycles[j] * 1000.0L;
    // Each WAIT step adds a quarter period of rest. WAIT 2 gives a cycle of 1.5 periods.
    const long double cycle = period + wait * period / 4.0L;
    keep_in_step(previous_speed, speed, figure_direction(mode), cycle, phase);
    // SHIFT counts whole periods, and DELAY is a fraction of a period.
    const long double v = time_in_cycle(*phase, period, cycle, shift * period, delay_fraction(delay) * period);
    static const long double unit = pi() * 2.0L / 170.0L;  // the radians of a FIGURE1 step
    // FIGURE1 85 shifts y by 85 × 2π/170 = π, half a turn.
    const long double angle = s2 * kEffectAngularScale * v / 1000.0L;
    *x = sine_as_float(angle);
    *y = sine_as_float(unit * figure1 + lissajous_y_factors[j] * angle);
}

// The same timing as the Lissajous curve, over a single wave period, with the angle given to the
// polygon outline instead of to sines.
void compute_polygon_point(int16_t previous_speed, int16_t speed, int16_t mode, int16_t figure2, int16_t delay,
                           int16_t shift, int16_t wait, long double* phase, float* x, float* y) {
    *x = 0;
    *y = 0;
    const int v_speed = wave_speed(previous_speed, speed);
    if (v_speed == 0) return;
    const auto s2 = static_cast<long double>(v_speed * v_speed);
    // The first FIGURE2 value past kLastLissajousFigure gives row 1. Values beyond the table stay
    // on row 13.
    const int row = std::clamp(figure2 - kLastLissajousFigure, 1, kPolygonRows);
    const long double period = wave_period_s(v_speed) * 1000.0L;
    const long double cycle = period + wait * period / 4.0L;
    keep_in_step(previous_speed, speed, figure_direction(mode), cycle, phase);
    const long double v = time_in_cycle(*phase, period, cycle, shift * period, delay_fraction(delay) * period);
    polygon_outline(row, s2 * kEffectAngularScale * v / 1000.0L, *x, *y);
}

// With byte 1..kFigureParams the fixture is 1, with the next kFigureParams bytes it is 2, and so
// on.
void set_figure_param(int16_t byte, uint8_t value) {
    if (!figure_byte_in_use(byte) || !tables_ready()) return;
    const bool blind = (runtime::run_flags & runtime::RUN_BLIND) != 0;
    const uint16_t flags = runtime::figure_flags[static_cast<size_t>(byte)];
    const auto fixture = static_cast<int16_t>((byte - 1) / kFigureParams + 1);
    const bool selected = fixture_selected[static_cast<size_t>(fixture)] != 0;
    // A manual byte on a selected fixture, outside blind, is written to the manual layer.
    if (!blind && (flags & runtime::FLAG_MANUAL) != 0 && selected) {
        if (runtime::manual_figures[byte] == value) return;
        runtime::manual_figures[byte] = value;
    } else {
        // Otherwise the byte reaches live layer 0 only when not blind, not frozen, with no
        // sequence running and no cue fade on the byte. An unchanged value returns without marking
        // anything dirty.
        if (blind || (flags & runtime::FLAG_FROZEN) != 0 || any_sequence_running()) return;
        if (runtime::cue_fade_records.extras[byte].state != 0) return;
        uint8_t* live = runtime::layer_figures[0];
        if (live[byte] == value) return;
        live[byte] = value;
    }
    runtime::dirty_extras[byte] = 1;
    runtime::dirty_fixtures[fixture] = 1;
}

// The checks run in order, so the manual flag wins over frozen, playback owner, fade and sequence.
uint8_t get_figure_param_colour(int16_t byte) {
    if ((runtime::run_flags & runtime::RUN_BLIND) != 0) return kColourHeldBack;
    if (!figure_byte_in_use(byte)) return kColourHeldBack;
    const uint16_t flags = runtime::figure_flags[static_cast<size_t>(byte)];
    if ((flags & runtime::FLAG_MANUAL) != 0) return kColourReachesStage;
    if ((flags & runtime::FLAG_FROZEN) != 0) return kColourHeldBack;
    if ((flags & runtime::FLAG_PLAYBACK_OWNER) != 0) return kColourHeldBack;
    if (runtime::cue_fade_records.extras[byte].state != 0) return kColourHeldBack;
    if (any_sequence_running()) return kColourHeldBack;
    return kColourReachesStage;
}

void apply_wheel_to_figure_param(int16_t param, int16_t delta) {
    if (param < 1 || param > kFigureParams) return;
    runtime::WheelState& wheel = runtime::wheel_states.figure_params[static_cast<size_t>(param)];
    // Turning the wheel forward lowers the value. It stays within 0..255.
    wheel.value = static_cast<int16_t>(std::clamp(wheel.value - delta, 0, 255));
    if (runtime::fader_bank == 2) {
        // Fader bank 2 shows a third of the value, rounded up (255 shows 85, 100 shows 34), and is
        // redrawn only when that changes.
        const uint8_t q = ui::divide_by_3_round_up(wheel.value);
        if (q != wheel.shown) {
            set_fader_widget_value(param, q);
            wheel.shown = q;
        }
    }
    // The per-parameter scale turns the 0..255 wheel value into the parameter's own units.
    wheel.raw = static_cast<int16_t>(wheel.value * figure_wheel_scale[static_cast<size_t>(param - 1)]);
    if (!tables_ready()) return;
    // The byte sent is the raw value clamped to 0..the parameter's limit.
    const auto byte_value =
        static_cast<uint8_t>(std::clamp<int>(wheel.raw, 0, figure_param_limits[static_cast<size_t>(param)]));
    const int fixtures = fixtures_patched();
    // Only selected fixtures with pan/tilt take the value.
    for (int f = 1; f <= fixtures; ++f) {
        if (fixture_selected[static_cast<size_t>(f)] == 0) continue;
        if (runtime::fixture_pantilt_table[static_cast<size_t>(f)].kind == 0) continue;
        const auto byte = static_cast<int16_t>((f - 1) * kFigureParams + param);
        runtime::programmer_figures[byte] = byte_value;
        // In live edit outside blind the byte is marked manual, so set_figure_param writes it to
        // the manual layer.
        if ((runtime::run_flags & runtime::RUN_LIVE_EDIT) != 0 && (runtime::run_flags & runtime::RUN_BLIND) == 0) {
            runtime::figure_flags[static_cast<size_t>(byte)] |= runtime::FLAG_MANUAL;
        }
        set_figure_param(byte, byte_value);
        // The table shows the programmer value only while faders do not follow output and bank 2
        // is shown.
        if ((runtime::option_flags & runtime::OPT_FADERS_FOLLOW_OUTPUT) == 0 && runtime::fader_bank == 2) {
            ui::format_table_value(static_cast<int16_t>(f), param, byte_value, get_figure_param_colour(byte), 0, 0);
        }
    }
}

}  // namespace programmer
