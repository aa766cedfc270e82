/*
 * Keeps the timing groups' flag bytes and draws their legend in a panel at x 544..639. Each legend
 * row is brightened when its group is enabled and framed when it is the active group.
 */
#include "programmer/timing_groups.h"

#include "platform/graphics.h"
#include "ui/helpers.h"

namespace programmer {

std::array<uint8_t, kTimingGroups + 1> timing_group_flags{};

namespace {

constexpr int16_t kLegendX = 544;
constexpr int16_t kLegendOn = 14;
constexpr int16_t kLegendOff = 1;
constexpr int16_t kPanelColour = 2;
// Index 0 is unused, so a legend is indexed by its group number 1..3.
constexpr std::array<const char*, kTimingGroups + 1> kChannelLegends = {"", "9 :CHANNEL", "10:EFFECT", ""};
constexpr std::array<const char*, kTimingGroups + 1> kPanTiltLegends = {"", "9 :PAN", "10:TILT", "11:P/T Eff"};

}  // namespace

int active_timing_group() {
    const int g = timing_group_flags[kActiveTimingGroup];
    // Any byte value outside 1..3 reads as no active group.
    return g >= 1 && g <= kTimingGroups ? g : 0;
}

bool timing_group_enabled(int g) {
    // Group g's flag is in byte g - 1.
    return g >= 1 && g <= kTimingGroups && timing_group_flags[static_cast<size_t>(g - 1)] == 1;
}

void show_timing_group_labels() {
    const bool pantilt = timing_group_flags[kPanTiltLegend] != 0;
    const auto& legends = pantilt ? kPanTiltLegends : kChannelLegends;
    // A nonzero third flag switches to the pan/tilt legends and draws all three rows; otherwise
    // only the first two rows are drawn.
    const int groups = pantilt ? kTimingGroups : 2;
    for (int g = 1; g <= groups; ++g) {
        // Rows are 16 apart: group 1 spans y 46..59, group 3 spans y 78..91.
        const auto y = static_cast<int16_t>(30 + 16 * g);
        ui::fill_box(kLegendX, y, 639, static_cast<int16_t>(y + 13), kPanelColour);
        ui::draw_bitmap_text(static_cast<int16_t>(kLegendX + 3), static_cast<int16_t>(y + 3),
                             timing_group_enabled(g) ? kLegendOn : kLegendOff, legends[static_cast<size_t>(g)]);
        if (g == active_timing_group()) {
            platform::_setcolor(kLegendOn);
            platform::_rectangle(kLegendX, y, 639, y + 13);
        }
    }
}

}  // namespace programmer
