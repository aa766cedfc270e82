/*
 * Drives the fader select key LEDs and the label, number and strip colour of the sixteen function
 * fader widgets. update_fader_key_leds reads the current fixture type, threshold mode, macro mode
 * and fader bank from runtime state and picks one lighting pattern. Most patterns light a prefix
 * of the keys through light_fader_keys, then mark the selected fader in the second colour. The
 * three setters check the slot against 1..16 before touching ui::function_fader_widgets, so
 * callers may pass any slot.
 */
#include "programmer/fader_strips.h"

#include <algorithm>

#include "memories/thresholds.h"
#include "platform/colours.h"
#include "programmer/timing_groups.h"
#include "runtime/console_flags.h"
#include "runtime/console_state.h"
#include "runtime/key_codes.h"
#include "runtime/key_leds.h"
#include "ui/fader_widget.h"

namespace programmer {

namespace {

// The timing group LEDs start at fader key 9: group g lights key 8 + g, so group 1 is key 9.
constexpr int kFirstTimingGroupFader = 9;
using namespace platform::colours;

bool flag(uint32_t word, uint32_t bits) { return (word & bits) != 0; }
bool threshold_mode() { return flag(runtime::run_flags, runtime::RUN_THRESHOLD_MODE); }
// A count below 0 or above kFunctionWheels is clamped, so a negative count lights no channel keys.
int channel_count() { return std::clamp<int>(runtime::function_count, 0, runtime::kFunctionWheels); }

void set_fader_key_leds(int first, int last, uint8_t state) {
    for (int i = first; i <= last; ++i) runtime::set_key_led(runtime::fader_key(i), state);
}

}  // namespace

// Two passes cover all 16 keys: lit 7 turns keys 1..7 on and 8..16 off, lit 0 turns every key off,
// and lit 16 or more leaves the second pass empty.
void light_fader_keys(int lit) {
    set_fader_key_leds(1, lit, runtime::LED_ON);
    set_fader_key_leds(lit + 1, kPanelFaders, runtime::LED_OFF);
}

void update_fader_key_leds() {
    using runtime::set_key_led;
    // With no fixture type, the fader keys and the pan/tilt key go dark and no other key is
    // touched.
    if (runtime::current_fixture_type == -1) {
        set_fader_key_leds(1, kPanelFaders, runtime::LED_OFF);
        set_key_led(runtime::KEY_TRACKERBALL_PANTILT, runtime::LED_OFF);
        return;
    }
    const int count = channel_count();
    const int page = runtime::function_page;
    const bool fader_display = runtime::display_mode == 2;
    const bool pantilt = flag(runtime::mode_flags, runtime::MODE_TRACKERBALL_PANTILT);
    // Threshold mode takes precedence over macro mode and the bank: each key shows one channel of
    // the function page, in the second colour when that channel is marked.
    if (threshold_mode()) {
        set_key_led(runtime::KEY_TRACKERBALL_PANTILT, runtime::LED_OFF);
        set_key_led(runtime::KEY_FIGURE, runtime::LED_OFF);
        set_key_led(runtime::KEY_FUNCTION_PAGE_1, page == 1 ? runtime::LED_ON : runtime::LED_OFF);
        set_key_led(runtime::KEY_FUNCTION_PAGE_2, page == 2 ? runtime::LED_ON : runtime::LED_OFF);
        for (int i = 1; i <= kPanelFaders; ++i) {
            // Example: on page 2, fader 3 is channel 19, and with 18 channels its key stays off.
            const int n = (page - 1) * kFadersPerFunctionPage + i;
            uint8_t led = runtime::LED_OFF;
            if (n <= count) led = memories::threshold_channel_marked(n) ? runtime::LED_ON_2 : runtime::LED_ON;
            set_key_led(runtime::fader_key(i), led);
        }
        return;
    }
    set_key_led(runtime::KEY_TRACKERBALL_PANTILT, fader_display && pantilt ? runtime::LED_ON : runtime::LED_OFF);
    // Runs after the bank's lit prefix, so it recolours one key on top of it; a selection of 0 or
    // above 16 marks nothing.
    auto select_led = [](int16_t fader, bool shown) {
        if (shown && fader >= 1 && fader <= kPanelFaders) runtime::set_key_led(runtime::fader_key(fader), runtime::LED_ON_2);
    };
    if (runtime::macro_mode == 1) {
        light_fader_keys(kMacroFaderKeys);
        select_led(runtime::macro_fader, fader_display);
        return;
    }
    switch (runtime::fader_bank) {
        case kChannelBank: {
            set_key_led(runtime::KEY_FIGURE, runtime::LED_OFF);
            set_key_led(runtime::KEY_FUNCTION_PAGE_1, page == 1 ? runtime::LED_ON : runtime::LED_OFF);
            set_key_led(runtime::KEY_FUNCTION_PAGE_2, page == 2 ? runtime::LED_ON : runtime::LED_OFF);
            // Channels left for this page: 20 channels give 16 keys on page 1 and 4 on page 2,
            // while 10 channels give 0 on page 2.
            const int on_page = std::clamp(count - (page - 1) * kFadersPerFunctionPage, 0, kPanelFaders);
            light_fader_keys(on_page);
            select_led(runtime::selected_fader_bank0, fader_display && !pantilt);
            break;
        }
        case kGeneratorBank:
            set_key_led(runtime::KEY_FIGURE, runtime::LED_ON);
            set_key_led(runtime::KEY_FUNCTION_PAGE_1, runtime::LED_OFF);
            set_key_led(runtime::KEY_FUNCTION_PAGE_2, runtime::LED_OFF);
            light_fader_keys(kGeneratorFaderKeys);
            // Key 16, the parameter fader, is lit on top of the first 7 generator keys; the figure
            // bank does the same.
            set_key_led(runtime::fader_key(kParameterFader), runtime::LED_ON);
            select_led(runtime::selected_fader_bank1, fader_display);
            break;
        case kFigureBank:
            set_key_led(runtime::KEY_FIGURE, runtime::LED_ON);
            set_key_led(runtime::KEY_FUNCTION_PAGE_1, runtime::LED_OFF);
            set_key_led(runtime::KEY_FUNCTION_PAGE_2, runtime::LED_OFF);
            light_fader_keys(kFigureFaderKeys);
            set_key_led(runtime::fader_key(kParameterFader), runtime::LED_ON);
            select_led(runtime::selected_fader_bank2, fader_display && !pantilt);
            break;
        case kTimingBank:
            set_key_led(runtime::KEY_TIMING, runtime::LED_ON);
            set_key_led(runtime::KEY_FUNCTION_PAGE_1, runtime::LED_OFF);
            set_key_led(runtime::KEY_FUNCTION_PAGE_2, runtime::LED_OFF);
            light_fader_keys(kTimingFaderKeys);
            select_led(runtime::selected_fader_bank3, fader_display);
            // Each timing group flag sets its key: 1 gives the second colour, 2 both colours, and
            // any other value off.
            for (int g = 1; g <= kTimingGroups; ++g) {
                const uint8_t group = timing_group_flags[static_cast<size_t>(g - 1)];
                const uint8_t led = group == 1 ? runtime::LED_ON_2 : group == 2 ? runtime::LED_ON_BOTH : runtime::LED_OFF;
                set_key_led(runtime::fader_key(kFirstTimingGroupFader + g - 1), led);
            }
            show_timing_group_labels();
            break;
        default: break;
    }
}

void set_fader_label(int16_t slot, const char* text, int16_t colour) {
    if (slot < 1 || slot > kPanelFaders) return;
    ui::FaderWidget& widget = ui::function_fader_widgets[static_cast<size_t>(slot)];
    // While the widget is not shown, its saved frame colour decides whether the label turns white.
    const int16_t frame = widget.shown != 0 ? widget.frame_colour : widget.saved_frame_colour;
    if (colour == kLabelColour && frame == kLightGrey) colour = kWhite;
    ui::set_fader_widget_label_colour(widget, colour);
    // A null text clears the label to an empty string.
    ui::set_fader_widget_label(widget, text == nullptr ? "" : text);
}

void set_fader_number(int16_t slot, int16_t number, int16_t colour) {
    if (slot < 1 || slot > kPanelFaders) return;
    ui::FaderWidget& widget = ui::function_fader_widgets[static_cast<size_t>(slot)];
    ui::set_fader_widget_number_colour(widget, colour);
    ui::set_fader_widget_number(widget, number);
}

void set_fader_strip_colour(int16_t slot, int16_t colour) {
    if (slot < 1 || slot > kPanelFaders) return;
    ui::set_fader_widget_strip_colour(ui::function_fader_widgets[static_cast<size_t>(slot)], colour);
}

}  // namespace programmer
