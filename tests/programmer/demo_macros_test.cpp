// The demo's effect macros (the program directory's macro.def) draw what
// their names say: applied to every fixture of the demo rig, the stage is
// sampled on DMX over one period of each effect.
//
// Demo rig: fixtures 1-4 SPOT16 on universe 1 at 1, 17, 33, 49 (pan 1, tilt
// 3, intensity 14 of each); 5-6 WASHCMY at 65, 77 (cyan 5, magenta 6, yellow
// 7 of each); 7-8 SPOT16 and 9-10 WASHCMY on universe 2.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <vector>

#include "datafiles/definition_files.h"
#include "programmer/effect_macros.h"
#include "programmer_test_rig.h"
#include "runtime/key_codes.h"

namespace {

constexpr int16_t kCircleSlow = 1;
constexpr int16_t kDimmerPulse = 2;
constexpr int16_t kColorRainbow = 3;

// The period of a wave at SPEED s: 2 pi / (s * s * 0.0016) seconds.
constexpr double period_ms(int speed) { return 2.0 * 3.14159265358979 / (speed * speed * 0.0016) * 1000.0; }

struct Address {
    int universe;
    int first;  // the fixture's first address
};
constexpr std::array<Address, 6> kHeads = {{{1, 1}, {1, 17}, {1, 33}, {1, 49}, {2, 1}, {2, 17}}};
constexpr std::array<Address, 4> kWashes = {{{1, 65}, {1, 77}, {2, 33}, {2, 45}}};

class DemoMacros : public programmer_test::DemoRig {
protected:
    void apply_to_all(int16_t macro) {
        rig_.press(runtime::keys::KEY_ALL);
        rig_.press(runtime::keys::KEY_SELECT_FUNCTIONS);  // tapped twice: the default values
        rig_.press(runtime::keys::KEY_SELECT_FUNCTIONS);
        ASSERT_NE(datafiles::effect_macro_table[static_cast<size_t>(macro)].defined_blocks, 0) << "macro " << macro;
        programmer::apply_macro(macro);
        rig_.run_ms(500);  // the effect settles in step
    }
    // Samples fn every step_ms over span_ms.
    template <typename Sample>
    std::vector<Sample> sample(double span_ms, uint32_t step_ms, const std::function<Sample()>& fn) {
        std::vector<Sample> out;
        for (double t = 0; t < span_ms; t += step_ms) {
            out.push_back(fn());
            rig_.run_ms(step_ms);
        }
        return out;
    }
};

// Each head's beam goes round a circle: pan and tilt swing alike, a quarter
// turn apart, so the distance from the centre stays nearly the same.
TEST_F(DemoMacros, CircleSlowMovesEveryHeadOnACircle) {
    apply_to_all(kCircleSlow);
    using Point = std::array<std::array<int, 2>, kHeads.size()>;
    const std::vector<Point> points = sample<Point>(period_ms(20), 100, [this] {
        Point p{};
        for (size_t h = 0; h < kHeads.size(); ++h) {
            p[h] = {rig_.dmx(kHeads[h].universe, kHeads[h].first), rig_.dmx(kHeads[h].universe, kHeads[h].first + 2)};
        }
        return p;
    });
    for (size_t h = 0; h < kHeads.size(); ++h) {
        SCOPED_TRACE(testing::Message() << "head " << h + 1);
        int lo[2] = {255, 255};
        int hi[2] = {0, 0};
        for (const Point& p : points) {
            for (int a = 0; a < 2; ++a) {
                lo[a] = std::min(lo[a], p[h][static_cast<size_t>(a)]);
                hi[a] = std::max(hi[a], p[h][static_cast<size_t>(a)]);
            }
        }
        const double cx = (lo[0] + hi[0]) / 2.0;
        const double cy = (lo[1] + hi[1]) / 2.0;
        ASSERT_GT(hi[0] - lo[0], 40) << "pan swings";
        EXPECT_NEAR(hi[0] - lo[0], hi[1] - lo[1], 6) << "tilt swings as far as pan";
        double rmin = 1e9;
        double rmax = 0;
        for (const Point& p : points) {
            const double r = std::hypot(p[h][0] - cx, p[h][1] - cy);
            rmin = std::min(rmin, r);
            rmax = std::max(rmax, r);
        }
        EXPECT_GT(rmin / rmax, 0.9) << "a circle, not a line or a flat ellipse";
    }
}

// Every dimmer pulses from dark to full and back, all in step.
TEST_F(DemoMacros, DimmerPulseTakesEveryDimmerFromDarkToFull) {
    apply_to_all(kDimmerPulse);
    const std::vector<std::array<int, 4>> levels = sample<std::array<int, 4>>(period_ms(40), 20, [this] {
        return std::array<int, 4>{rig_.dmx(1, 14), rig_.dmx(1, 30), rig_.dmx(2, 14), rig_.dmx(1, 65 + 10)};
    });
    for (size_t d = 0; d < 4; ++d) {
        SCOPED_TRACE(d);
        int lo = 255;
        int hi = 0;
        for (const auto& l : levels) {
            lo = std::min(lo, l[d]);
            hi = std::max(hi, l[d]);
        }
        EXPECT_LE(lo, 5);
        EXPECT_GE(hi, 250);
    }
    for (const auto& l : levels) EXPECT_EQ(l[0], l[1]) << "the heads pulse together";
}

// The washes' cyan, magenta and yellow follow one wave a third of a period
// apart, so the colour goes round the colour circle.
TEST_F(DemoMacros, ColorRainbowRunsTheThreeColoursAThirdOfAPeriodApart) {
    apply_to_all(kColorRainbow);
    const double period = period_ms(30);
    constexpr uint32_t kStep = 20;
    for (const Address& wash : kWashes) {
        SCOPED_TRACE(testing::Message() << "wash at " << wash.universe << "/" << wash.first);
        const std::vector<std::array<int, 3>> cmy = sample<std::array<int, 3>>(period, kStep, [&] {
            return std::array<int, 3>{rig_.dmx(wash.universe, wash.first + 4), rig_.dmx(wash.universe, wash.first + 5),
                                      rig_.dmx(wash.universe, wash.first + 6)};
        });
        // The phase of each colour's wave, from its first harmonic.
        std::array<double, 3> phase{};
        for (size_t c = 0; c < 3; ++c) {
            double re = 0;
            double im = 0;
            for (size_t i = 0; i < cmy.size(); ++i) {
                const double a = 2.0 * 3.14159265358979 * static_cast<double>(i * kStep) / period;
                re += cmy[i][c] * std::cos(a);
                im += cmy[i][c] * std::sin(a);
            }
            ASSERT_GT(std::hypot(re, im), 1000.0) << "colour " << c << " swings";
            phase[c] = std::atan2(im, re);
        }
        const auto apart = [](double a, double b) {
            double d = std::fmod(b - a + 4.0 * 3.14159265358979, 2.0 * 3.14159265358979);
            return std::min(d, 2.0 * 3.14159265358979 - d);
        };
        constexpr double kThird = 2.0 * 3.14159265358979 / 3.0;
        EXPECT_NEAR(apart(phase[0], phase[1]), kThird, 0.2);
        EXPECT_NEAR(apart(phase[1], phase[2]), kThird, 0.2);
        EXPECT_NEAR(apart(phase[0], phase[2]), kThird, 0.2);
    }
}

}  // namespace
