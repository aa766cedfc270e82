/*
 * Draws the console's two full screens, the power-up hardware check and the main screen, and sets
 * up and closes the graphics mode around them. The hardware check frames the screen and writes the
 * logo and build text. It then walks the fixed option table, and option_state tells it whether the
 * console flags report each option disabled, enabled or externally enabled. The main screen clears
 * the device and picks its left column from the cue-screen bit of mode_flags: either the fixture
 * screen or the point-cue panel, each also setting its bank and group key LEDs. It then draws the
 * shared panels and restores the panel mode held in mode_flags. start_graphics must run before
 * either screen, because it loads the logo and fonts they draw with; free_screen_images releases
 * the frame, panel and logo images.
 */
#include "ui/screens.h"

#include <array>
#include <cstdio>
#include <span>

#include "memcheck/memcheck.h"
#include "platform/colours.h"
#include "platform/graphics.h"
#include "playback/cue_screen.h"
#include "programmer/fixture_groups.h"
#include "programmer/fixture_pages.h"
#include "runtime/card_discovery.h"
#include "runtime/console_state.h"
#include "runtime/key_codes.h"
#include "runtime/key_leds.h"
#include "runtime/mouse_input.h"
#include "runtime/step_log.h"
#include "sync/sync_services.h"
#include "ui/bitmap_fonts.h"
#include "ui/counters.h"
#include "ui/helpers.h"
#include "ui/main_screen.h"
#include "ui/message_line.h"
#include "ui/panel_modes.h"
#include "ui/panels.h"

namespace ui {

namespace {

using namespace platform::colours;

// ------------------------------------------------------------------ hardware check

constexpr int16_t kCheckFrameRight = 639;
constexpr int16_t kCheckFrameBottom = 290;
constexpr int16_t kLogoX = 5;
constexpr int16_t kLogoY = 5;
constexpr int16_t kVersionX = 15;
constexpr int16_t kVersionY = 280;
constexpr int16_t kCheckingX = 175;
constexpr int16_t kCheckingY = 5;
constexpr int16_t kOptionX = 200;
constexpr int16_t kSoundInputX = 415;  // on the line of the MIDI interface
constexpr int16_t kSoundInputY = 95;
constexpr int16_t kSoundInputStateX = 520;

// What an option line reports.
enum class OptionState : uint8_t { disabled, enabled, external };

// One value per row of the hardware check; option_state maps each to the console flag it reports.
enum class HwOption : uint8_t {
    analogue_masters, analogue_playbacks, playback_wing, function_belts, sequence_belts, displays,
    hardware_keys, small_console_keys, midi_interface, cdrom, trackerball,
};

// One row of the check: its y position, the label written when enabled (the state word then starts
// at state_x), and the text written instead when disabled.
struct OptionLine {
    HwOption option = HwOption::analogue_masters;
    int16_t y = 0;
    const char* label = "";          // written when enabled, followed by the state at state_x
    int16_t state_x = 0;
    const char* disabled_text = "";  // written in place of the label when disabled
};

// The table order is the drawing order; rows sit 10 pixels apart from y 15 to y 115, all starting
// at kOptionX, each with its own x for the state word.
constexpr std::array<OptionLine, 11> kOptionLines = {{
    {HwOption::analogue_masters, 15, "  - Analogue Faders Masters", 424, "  - Analogue Faders Masters disabled"},
    {HwOption::analogue_playbacks, 25, "  - Analogue Faders Playbacks", 440, "  - Analogue Faders Playbacks disabled"},
    {HwOption::playback_wing, 35, "  - Extra Playback Wing", 390, "  - Extra Playback Wing disabled"},
    {HwOption::function_belts, 45, "  - Digital Belts Functions", 424, "  - Digital Belts Functions disabled"},
    {HwOption::sequence_belts, 55, "  - Digital Belts Sequences ", 424, "  - Digital Belts Sequences disabled"},
    {HwOption::displays, 65, "  - Displays ", 304, "  - Displays disabled"},
    {HwOption::hardware_keys, 75, "  - Hardware Keys ", 344, "  - Hardware Keys disabled"},
    {HwOption::small_console_keys, 85, "  - MiniZelk Keys ", 344, "  - MiniZelk Keys disabled"},
    {HwOption::midi_interface, 95, "  - Midi Interface ", 352, "  - Midi Interface disabled"},
    {HwOption::cdrom, 105, "  - Cdrom Interface ", 360, "  - Cdrom Interface disabled"},
    {HwOption::trackerball, 115, "  - Trackerball ", 327, "  - Trackerball disabled"},
}};

// Any nonzero flag counts as enabled, so a flag value of 2 also reads enabled.
OptionState enabled_if(uint32_t value) { return value != 0 ? OptionState::enabled : OptionState::disabled; }

// Reads the shared runtime flags; only the playback wing can report external.
OptionState option_state(HwOption option) {
    const runtime::HwOptionFlags& flags = runtime::hw_option_flags;
    switch (option) {
        case HwOption::analogue_masters: return enabled_if(flags.analogue_masters);
        // The two flags are OR'ed, so playbacks read enabled when either the analogue playback
        // faders or the playback wing flag is set.
        case HwOption::analogue_playbacks: return enabled_if(flags.analogue_playbacks | flags.playback_wing);
        case HwOption::playback_wing:
            // A nonzero wing port takes precedence: the wing then reads external even when
            // playback_wing is zero.
            if (flags.wing_port != 0) return OptionState::external;
            return enabled_if(flags.playback_wing);
        case HwOption::function_belts: return enabled_if(flags.function_belts);
        case HwOption::sequence_belts: return enabled_if(flags.sequence_belts);
        case HwOption::displays: return enabled_if(flags.displays);
        case HwOption::hardware_keys: return enabled_if(flags.hardware_keys);
        case HwOption::small_console_keys: return enabled_if(flags.small_console_keys);
        case HwOption::midi_interface: return enabled_if(runtime::sync_interface_selector);
        // The CD-ROM reads enabled whenever the sync services hold a drive other than kNoCdDrive.
        case HwOption::cdrom: return enabled_if(synchro::cd_state.drive != synchro::kNoCdDrive ? 1 : 0);
        case HwOption::trackerball: return enabled_if(runtime::mouse_present != 0 ? 1 : 0);
    }
    // Reached only for a value outside the enum, which is reported as disabled.
    return OptionState::disabled;
}

// A disabled row writes only its disabled text; an enabled row writes the label in light red and
// then "enabled" or "enabled (external)" in yellow at its own state_x.
void draw_option_line(const OptionLine& line) {
    const OptionState state = option_state(line.option);
    if (state == OptionState::disabled) {
        draw_bitmap_text(kOptionX, line.y, kLightRed, line.disabled_text);
        return;
    }
    draw_bitmap_text(kOptionX, line.y, kLightRed, line.label);
    draw_bitmap_text(line.state_x, line.y, kYellow, state == OptionState::external ? "enabled (external)" : "enabled");
}

// Shares the y of the MIDI interface row and is drawn only when a sync interface is selected;
// otherwise that spot stays blank.
void draw_sound_input_state() {
    if (runtime::sync_interface_selector == 0) return;
    draw_bitmap_text(kSoundInputX, kSoundInputY, kLightRed, " Sound Input ");
    if (runtime::sound_input_present != 0) {
        draw_bitmap_text(kSoundInputStateX, kSoundInputY, kYellow, "enabled");
    } else {
        draw_bitmap_text(kSoundInputStateX, kSoundInputY, kLightRed, "disabled");
    }
}

// The card number is used directly as the index; show_hardware_check asks for cards 1 to 4.
uint16_t firmware_version(int card) { return runtime::card_firmware_versions[static_cast<size_t>(card)]; }

// ------------------------------------------------------------------ main screen

// Console keys whose LEDs follow the left column's panel.
constexpr int16_t kCuePages = 16;

// Brings the panel field of mode_flags down to a panel number for set_panel_mode.
constexpr uint32_t kPanelFieldShift = 2;
constexpr int16_t kSequenceAndFixturePanel = 1;
constexpr int16_t kAnalogueFadersPanel = 5;

// Maps a bool onto the two LED states; nothing in this file blinks a key.
void set_led(int16_t key, bool on) { runtime::set_key_led(key, on ? runtime::LED_ON : runtime::LED_OFF); }

// Left column while the cue screen is off: the fixture screen and group LEDs, then bank LEDs from
// the current fixture page and group bank, with CUE and GROUP STORE dark.
void draw_fixture_column() {
    programmer::draw_fixture_screen();
    programmer::update_group_leds();
    set_led(runtime::KEY_GROUP_BANK, runtime::group_bank != 1);
    set_led(runtime::KEY_GROUP_STORE, false);
    set_led(runtime::KEY_CUE, false);
    // Exactly one of the two bank keys is lit: BANK DOWN on page 1, BANK UP on any other page.
    set_led(runtime::KEY_BANK_DOWN, runtime::fixture_page == 1);
    set_led(runtime::KEY_BANK_UP, runtime::fixture_page != 1);
}

// Left column while the cue screen is on: CUE is lit and the bank and group keys are dark.
void draw_cue_column() {
    playback::draw_point_cue_panel();
    // All sixteen page LEDs are cleared first so only the current cue page stays lit; a page
    // outside 1..16 leaves them all off.
    for (int16_t page = 1; page <= kCuePages; ++page) set_led(runtime::group_key(page), false);
    const int16_t page = runtime::cue_screen_page;
    if (page >= 1 && page <= kCuePages) set_led(runtime::group_key(page), true);
    set_led(runtime::KEY_GROUP_BANK, false);
    set_led(runtime::KEY_GROUP_STORE, false);
    set_led(runtime::KEY_BANK_DOWN, false);
    set_led(runtime::KEY_BANK_UP, false);
    set_led(runtime::KEY_CUE, true);
}

}  // namespace

// The logo and fonts load only after the graphics mode is set; both screens draw with them.
void start_graphics() {
    int driver = platform::kVgaDriver;
    int mode = platform::kVgaHiMode;  // 640 x 480, 16 colours
    platform::_initgraph(driver, mode, "");
    load_logo();
    load_fonts();
}

void close_graphics() { platform::_closegraph(); }

// Clears to black, draws a double red frame from two rectangles one pixel apart, and puts up the
// logo only if one was loaded.
void show_hardware_check() {
    fill_box(0, 0, platform::kScreenWidth, platform::kScreenHeight, kBlack);
    platform::_setcolor(kRed);
    platform::_rectangle(0, 0, kCheckFrameRight, kCheckFrameBottom);
    platform::_rectangle(1, 1, kCheckFrameRight - 1, kCheckFrameBottom - 1);
    if (logo_image != nullptr) {
        platform::_putimage(kLogoX, kLogoY, std::span<const uint8_t>(logo_image, logo_size), platform::kCopyPut);
    }
    // One 96-byte buffer serves both text lines; snprintf cuts a longer text short instead of
    // writing past the end.
    char text[96]{};
    std::snprintf(text, sizeof text, "Version %s Build %s", kProgramVersion, kProgramBuild);
    draw_bitmap_text(kVersionX, kVersionY, kLightRed, text);
    std::snprintf(text, sizeof text, "Checking hardware (%d channels - Eproms %d.%d.%d.%d)",
                  runtime::function_record_capacity, firmware_version(1), firmware_version(2), firmware_version(3),
                  firmware_version(4));
    draw_bitmap_text(kCheckingX, kCheckingY, kLightRed, text);
    for (const OptionLine& line : kOptionLines) draw_option_line(line);
    draw_sound_input_state();
}

// The palette is blanked before anything is drawn, and set_console_palette runs last, after every
// panel.
void draw_main_screen() {
    platform::_cleardevice();
    blank_palette();
    if ((runtime::mode_flags & runtime::MODE_CUE_SCREEN) == 0) {
        draw_fixture_column();
    } else {
        draw_cue_column();
    }
    draw_status_line();
    draw_cue_panel();
    draw_main_frame();
    draw_free_counters();
    clear_message();
    draw_control_channel_faders();
    // The panel field is shifted down and handed to set_panel_mode, so the panel shown matches the
    // one stored in mode_flags.
    set_panel_mode(static_cast<uint8_t>((runtime::mode_flags & runtime::MODE_PANEL_FIELD) >> kPanelFieldShift));
    set_console_palette();
}


// The frame image is freed through memcheck with this file and line as the call site, then nulled
// so a second call does not free it again.
void free_screen_images() {
    if (frame_image != nullptr) memcheck::mc_free_at(frame_image, __FILE__, __LINE__);
    frame_image = nullptr;
    free_panel_images();
    free_logo();
}

}  // namespace ui
