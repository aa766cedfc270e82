// The fader panel's sixteen strips as every module writes them: the label,
// number and strip colour of each function fader widget, and the LEDs of
// the fader select keys for the bank shown. Owned here so that the fader
// panel and the banks it shows (the function timings among them) share
// them without including each other.
#pragma once
#include <cstdint>

namespace programmer {

// The fader banks.
constexpr int16_t kChannelBank = 0;
constexpr int16_t kGeneratorBank = 1;
constexpr int16_t kFigureBank = 2;
constexpr int16_t kTimingBank = 3;

// The fader select keys each bank lights, and the grouping fader of the
// effect banks.
constexpr int kGeneratorFaderKeys = 7;
constexpr int kFigureFaderKeys = 10;
constexpr int kTimingFaderKeys = 6;
constexpr int kMacroFaderKeys = 7;
constexpr int kParameterFader = 16;

// A fader label or number in its ordinary colour.
constexpr uint8_t kLabelColour = 10;

constexpr int kPanelFaders = 16;
constexpr int kFadersPerFunctionPage = 16;

// The LEDs of the fader select keys and of keys 142, 144, 145, 146 and 148.
void update_fader_key_leds();
// Fader keys 1..lit on (state 1), the rest of the 16 off.
void light_fader_keys(int lit);

// Label, number and strip colour of function fader widget slot 1..16; other
// slots are ignored. A label colour 10 shows as 15 while the widget's frame
// is light grey (7).
void set_fader_label(int16_t slot, const char* text, int16_t colour);
void set_fader_number(int16_t slot, int16_t number, int16_t colour);
void set_fader_strip_colour(int16_t slot, int16_t colour);

}  // namespace programmer
