// Pan/tilt figures on the demo rig: the polygon outlines and lissajous
// ratios, and what reaches the 16-bit pan and tilt channels through the
// merge: orientation, inversion, fine carry and the coarse limit.
#include "programmer/pantilt_figures.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "programmer/channel_generators.h"
#include "programmer/programmer_values.h"
#include "programmer_test_rig.h"
#include "runtime/console_flags.h"
#include "runtime/fixture_tables.h"
#include "runtime/show_tables.h"

namespace {

using programmer::kFigure2;
using programmer::kXSwing;

const long double kPi = std::acos(-1.0L);
constexpr int kSpeed = 100;  // speed squared 10000: 62.5 ms per radian

// The phase (ms) at which a figure of speed 100 reaches angle q.
long double phase_at(long double q) { return q * 1000.0L / (kSpeed * kSpeed * programmer::kEffectAngularScale); }

struct Point {
    float x, y;
};

Point polygon(int figure2, long double q) {
    programmer::shared_phase_valid = {};
    long double phase = phase_at(q);
    Point p{};
    programmer::compute_polygon_point(kSpeed, kSpeed, 0, static_cast<int16_t>(figure2), 0, 0, 0, &phase, &p.x, &p.y);
    return p;
}

Point lissajous(int figure1, int figure2, long double q) {
    programmer::shared_phase_valid = {};
    long double phase = phase_at(q);
    Point p{};
    programmer::compute_lissajous_point(kSpeed, kSpeed, 0, static_cast<int16_t>(figure1),
                                        static_cast<int16_t>(figure2), 0, 0, 0, &phase, &p.x, &p.y);
    return p;
}

// The polygon rule step by step in extended precision: the outline table,
// the quadrant of the direction's 32-bit cosine and sine, and the nearer of
// the quadrant's top line and edge line. The angle is the figure's own,
// negative while a delay holds it back, never taken to one turn.
struct Outline {
    float right, left, up, down;
    std::array<float, 4> angle;
};
constexpr float kI = 2.35619f, kII = 0.78539f;
const std::array<Outline, 14> kOutlines = {{{},
                                            {1, -1, 0.6f, -0.6f, {kI, kII, kI, kII}},
                                            {1, -1, 1, -0.6f, {kI, kII, kI, kII}},
                                            {1, -1, 0.6f, -1, {kI, kII, kI, kII}},
                                            {1, -1, 1, -1, {kI, kII, 4.71f, 4.71f}},
                                            {1, -1, 1, -1, {1.57f, 1.57f, 5.49f, 3.92f}},
                                            {1, -1, 0.6f, 0, {kI, kII, kI, kII}},
                                            {1, -1, 0, -0.6f, {1.57f, 1.57f, 5.49f, 3.92f}},
                                            {1, -1, 1, -1, {kI, kII, kI, kII}},
                                            {1, -1, 1, -1, {1.57f, 1.57f, 4.71f, 4.71f}},
                                            {1, -1, 1, 0, {kI, kII, kI, kII}},
                                            {1, -1, 0, -1, {kI, kII, kI, kII}},
                                            {1, 0, 1, -1, {kI, kII, kI, kII}},
                                            {0, -1, 1, -1, {kI, kII, kI, kII}}}};

Point polygon_rule(int row, long double q) {
    const Outline& o = kOutlines[static_cast<size_t>(row)];
    const auto cq = static_cast<float>(std::cos(q));
    const auto sq = static_cast<float>(std::sin(q));
    size_t quadrant = 3;
    long double b = o.right, d = o.down;
    if (cq >= 0 && sq >= 0) {
        quadrant = 0, b = o.right, d = o.up;
    } else if (cq <= 0 && sq >= 0) {
        quadrant = 1, b = o.left, d = o.up;
    } else if (cq <= 0 && sq <= 0) {
        quadrant = 2, b = o.left, d = o.down;
    }
    const long double a = o.angle[quadrant];
    const auto vertical = [](long double angle) {
        return std::fabs(angle - 1.57L) < 0.01L || std::fabs(angle - 4.71L) < 0.01L;
    };
    long double x = 0, y = 0;
    if (sq == 0) {
        x = b;
    } else if (cq == 0) {
        y = d;
        if (!vertical(a)) {
            const long double e = std::tan(a) * -b;
            if (std::fabs(d) > std::fabs(e)) y = e;
        }
    } else {
        const long double tq = std::tan(q);
        if (std::fabs(a - q) < 0.01L) {
            x = d / tq, y = d;
        } else {
            long double xa = b, ya = tq * b;
            if (!vertical(a)) {
                xa = std::tan(a) * b / (std::tan(a) - tq);
                ya = tq * xa;
            }
            if (std::fabs(d) < std::fabs(ya)) {
                x = d / tq, y = d;
            } else {
                x = xa, y = ya;
            }
        }
        if (x == 0) x = std::fabs(b) * cq;
        if (y == 0) y = std::fabs(d) * sq;
    }
    return {static_cast<float>(x), static_cast<float>(y)};
}

class Figures : public programmer_test::DemoRig {
protected:
    // Fixture f's figure, frozen at angle q: SPEED 0 with a previous speed
    // holds the figure where it stands.
    static void hold_figure(int16_t fixture, uint8_t x_swing, uint8_t y_swing, uint8_t figure1, long double q,
                            uint8_t rotate = 0) {
        runtime::FigureState& g = runtime::figure_states[fixture];
        g.previous_speed = kSpeed;
        g.phase = phase_at(q);
        const int16_t first = static_cast<int16_t>((fixture - 1) * programmer::kFigureParams);
        const uint8_t values[programmer::kFigureParams] = {x_swing, y_swing, 0, 0, figure1, 0, rotate, 0, 0, 0};
        for (int k = 1; k <= programmer::kFigureParams; ++k)
            programmer::set_figure_param(static_cast<int16_t>(first + k), values[k - 1]);
    }
    static void set_base(int16_t record, uint16_t value) { programmer::set_function_value(record, value); }
    // The 16-bit level of a pan or tilt pair of universe 1 (coarse channel).
    int level16(int coarse) { return rig_.dmx(1, coarse) * 256 + rig_.dmx(1, coarse + 1); }
};

TEST(FigurePaths, PolygonOutlines) {
    struct Case {
        int row;
        long double q;
        float x, y;
    };
    const Case cases[] = {
        {8, 0, 1, 0},           {8, kPi / 2, 0, 1},          {8, kPi, -1, 0},     {8, 3 * kPi / 2, 0, -1},
        {8, kPi / 4, 0.5f, 0.5f},                                                   // the diamond's edge
        {9, kPi / 4, 1, 1},     {9, 3 * kPi / 4, -1, 1},     {9, kPi / 8, 1, 0.41421f},  // the square
        {1, kPi / 2, 0, 0.6f},  {1, kPi / 4, 0.5f, 0.5f},    {1, 0.4 * kPi, 0.19495f, 0.6f},  // cut flat at 0.6
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "row " << c.row << " at " << static_cast<double>(c.q));
        const Point p = polygon(150 + c.row, c.q);
        EXPECT_NEAR(p.x, c.x, 2e-3);
        EXPECT_NEAR(p.y, c.y, 2e-3);
    }
}

// Every polygon row over two whole cycles with no delay, a part delay and
// the whole period's delay: the engine's point is the rule's, to the bit.
TEST(FigurePaths, PolygonPointsFollowTheRuleThroughTheDelay) {
    const long double s2 = kSpeed * kSpeed;
    const long double period = 2 * kPi / (s2 * 0.0016L) * 1000;
    for (int row = 1; row <= 13; ++row) {
        for (int delay : {0, 40, 170}) {
            for (int step = 0; step < 800; ++step) {
                SCOPED_TRACE(testing::Message() << "row " << row << " delay " << delay << " step " << step);
                long double phase = period * step / 400.0L;
                programmer::shared_phase_valid = {};
                Point p{};
                programmer::compute_polygon_point(kSpeed, kSpeed, 0, static_cast<int16_t>(150 + row),
                                                  static_cast<int16_t>(delay), 0, 0, &phase, &p.x, &p.y);
                const long double n = std::floor(phase / period);
                const long double t = std::fabs(phase - n * period);
                const long double v = (t > period ? 0 : t) - delay / 170.0L * period;
                const Point m = polygon_rule(row, s2 * 0.0016L * v / 1000);
                ASSERT_EQ(p.x, m.x);
                ASSERT_EQ(p.y, m.y);
            }
        }
    }
}

TEST(FigurePaths, AnglesAfterManyTurnsStayOnTheOutline) {
    for (int row = 1; row <= 13; ++row) {
        for (long double q : {kPi / 4, kPi / 2, 5 * kPi / 4, 1.0L}) {
            const Point first = polygon(150 + row, q);
            const Point later = polygon(150 + row, q + 2 * kPi * 300);
            ASSERT_TRUE(std::isfinite(later.x) && std::isfinite(later.y)) << "row " << row;
            EXPECT_NEAR(later.x, first.x, 2e-3) << "row " << row;
            EXPECT_NEAR(later.y, first.y, 2e-3) << "row " << row;
        }
    }
}

TEST(FigurePaths, Figure2ChoosesRatioOrPolygonRow) {
    // 140..150 is the last ratio (6:5), 151 polygon row 1, 163 and above row 13.
    const long double q = 0.7L;
    EXPECT_EQ(lissajous(0, 150, q).y, lissajous(0, 140, q).y);
    EXPECT_NE(lissajous(0, 150, q).y, lissajous(0, 139, q).y);
    EXPECT_EQ(polygon(151, kPi / 2).y, 0.6f);
    EXPECT_EQ(polygon(170, q).x, polygon(163, q).x);
    EXPECT_NE(polygon(162, 3 * kPi / 4).x, polygon(163, 3 * kPi / 4).x);
    // 1:1 with the second axis half a turn on: y mirrors x.
    const Point p = lissajous(85, 0, kPi / 2);
    EXPECT_FLOAT_EQ(p.x, 1.0f);
    EXPECT_FLOAT_EQ(p.y, -1.0f);
}

TEST(FigurePaths, NoSpeedAtAllIsTheBasePosition) {
    long double phase = 500;
    float x = 9, y = 9;
    programmer::compute_polygon_point(0, 0, 0, 158, 0, 0, 0, &phase, &x, &y);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    EXPECT_EQ(phase, 500);
}

// Fixture 1 (SPOT16 at 1, hung straight: the pan axis inverted) and fixture
// 3 (at 33, hung a quarter turn: axes swapped, none inverted).
TEST_F(Figures, SixteenBitPanAndTiltFollowTheHangingOfTheFixture) {
    for (int16_t r : {1, 3, 33, 35}) set_base(r, 100);
    hold_figure(1, 10, 20, 85, kPi / 2);  // x = 1, y = -1
    hold_figure(3, 10, 20, 85, kPi / 2);
    rig_.run_ms(50);
    EXPECT_EQ(rig_.dmx(1, 1), 90);   // pan: -10 (inverted)
    EXPECT_EQ(rig_.dmx(1, 2), 0);
    EXPECT_EQ(rig_.dmx(1, 3), 80);   // tilt: -20
    EXPECT_EQ(rig_.dmx(1, 33), 80);  // pan takes Y
    EXPECT_EQ(rig_.dmx(1, 35), 110); // tilt takes X
}

// The rotated point is worked in extended precision and kept as 32-bit
// reals; the offset is the swing in 16-bit units times that real, truncated.
// Most cases are ones where single-precision arithmetic lands one step off.
TEST_F(Figures, RotatedPointsReachTheSixteenBitChannelsExactly) {
    struct Case {
        uint8_t figure1, rotate, swing;
    };
    // The first six are off through the ROTATE angle, the next three through
    // the rotation's arithmetic.
    const Case cases[] = {{0, 28, 64},  {0, 116, 64}, {2, 162, 64}, {5, 97, 64}, {5, 164, 64}, {9, 131, 64},
                          {24, 156, 64}, {32, 53, 64}, {68, 22, 64}, {0, 0, 64},  {40, 85, 30}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "FIGURE1 " << int{c.figure1} << " ROTATE " << int{c.rotate});
        for (int16_t r : {1, 3}) set_base(r, 128);
        for (int16_t r : {2, 4}) set_base(r, 0);
        hold_figure(1, c.swing, c.swing, c.figure1, kPi / 2, c.rotate);
        rig_.run_ms(20);
        const Point p = lissajous(c.figure1, 0, kPi / 2);
        const auto a = static_cast<long double>(static_cast<float>(c.rotate * (6.28L / 170.0L)));
        const auto rx = static_cast<float>(std::cos(a) * p.x - std::sin(a) * p.y);
        const auto ry = static_cast<float>(std::sin(a) * p.x + std::cos(a) * p.y);
        const auto x = static_cast<int>(std::trunc(c.swing * 256.0L * rx));
        const auto y = static_cast<int>(std::trunc(c.swing * 256.0L * ry));
        EXPECT_EQ(level16(1), 128 * 256 - x);  // the pan axis inverted
        EXPECT_EQ(level16(3), 128 * 256 + y);
    }
}

TEST_F(Figures, AFineOverflowCarriesIntoTheCoarseByte) {
    set_base(1, 100);
    set_base(2, 200);
    set_base(3, 100);
    set_base(4, 0);
    hold_figure(1, 1, 1, 85, kPi / 6);  // x = 0.5: 128 fine steps, inverted on pan
    rig_.run_ms(50);
    // 100 * 256 + 200 - 128 = 100 * 256 + 72.
    EXPECT_EQ(rig_.dmx(1, 1), 100);
    EXPECT_EQ(rig_.dmx(1, 2), 72);
    // y = -0.5 on tilt: 100 * 256 - 128 = 99 * 256 + 128.
    EXPECT_EQ(rig_.dmx(1, 3), 99);
    EXPECT_EQ(rig_.dmx(1, 4), 128);
}

TEST_F(Figures, AtTheCoarseLimitOnlyTheCoarseByteGoesOut) {
    set_base(1, 5);
    set_base(2, 77);
    set_base(3, 100);
    rig_.run_ms(50);
    ASSERT_EQ(rig_.dmx(1, 2), 77);
    hold_figure(1, 10, 10, 85, kPi / 2);  // pan 5 - 10: below the range
    rig_.run_ms(50);
    EXPECT_EQ(rig_.dmx(1, 1), 0);
    EXPECT_EQ(rig_.dmx(1, 2), 77);
}

TEST_F(Figures, AFigureThatStopsLeavesTheBasePosition) {
    for (int16_t r : {1, 3}) set_base(r, 100);
    hold_figure(1, 10, 20, 85, kPi / 2);
    rig_.run_ms(50);
    ASSERT_EQ(rig_.dmx(1, 1), 90);
    hold_figure(1, 0, 0, 85, kPi / 2);
    rig_.run_ms(50);
    EXPECT_EQ(rig_.dmx(1, 1), 100);
    EXPECT_EQ(rig_.dmx(1, 3), 100);
}

TEST_F(Figures, WheelSetsOnlyFixturesWithPanAndTilt) {
    programmer::fixture_selected[1] = 1;
    programmer::fixture_selected[11] = 1;  // a dimmer: no figure
    runtime::fader_bank = 2;
    runtime::run_flags |= runtime::RUN_LIVE_EDIT;
    programmer::apply_wheel_to_figure_param(kXSwing, -300);
    EXPECT_EQ(runtime::wheel_states.figure_params[kXSwing].value, 255);
    EXPECT_EQ(runtime::programmer_figures[kXSwing], 127);  // X-SWING stops at 127
    EXPECT_EQ(runtime::manual_figures[kXSwing], 127);
    EXPECT_NE(runtime::figure_flags[kXSwing] & runtime::FLAG_MANUAL, 0);
    EXPECT_EQ(runtime::programmer_figures[10 * 10 + kXSwing], runtime::kByteNotSet);
    programmer::apply_wheel_to_figure_param(kFigure2, -90);  // 90 fader units of two thirds
    EXPECT_EQ(runtime::programmer_figures[kFigure2], 60);
    EXPECT_EQ(programmer::get_figure_param_colour(kFigure2), programmer::kColourReachesStage);
    runtime::run_flags |= runtime::RUN_BLIND;
    EXPECT_EQ(programmer::get_figure_param_colour(kFigure2), programmer::kColourHeldBack);
}

}  // namespace
