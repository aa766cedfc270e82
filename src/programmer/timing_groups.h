// The three timing groups of the function times: which of them are there
// and enabled, the one whose times the timing faders show, and their legend
// beside the faders. The function timings set and use them; the fader panel
// shows them on its select keys.
#pragma once
#include <array>
#include <cstdint>

namespace programmer {

constexpr int kTimingGroups = 3;

// Bytes 0..2: timing groups 1..3 (0 absent, 1 enabled, 2 present but off;
// the third (kPanTiltLegend) also says that the pan/tilt legend is shown);
// byte 3 (kActiveTimingGroup): the active group 1..3 whose times the faders
// show (0 none).
constexpr int kPanTiltLegend = 2;
constexpr int kActiveTimingGroup = 3;
extern std::array<uint8_t, kTimingGroups + 1> timing_group_flags;

// The active group 1..3, 0 none; and whether group g is enabled.
int active_timing_group();
bool timing_group_enabled(int g);

// The groups' legend beside the timing faders: each group's name, bright
// when enabled, the active one framed.
void show_timing_group_labels();

}  // namespace programmer
