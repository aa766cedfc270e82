/*
 * Runs the preset-channel setup, where the operator picks presets of one kind on the fixture keys
 * and switches channel classes on the faders. Each class is a run of bits in that preset's channel
 * mask. run_preset_channel_setup copies every mask of the kind into preset_mask_work, and the key
 * loop edits only that copy: the kind's own key writes it back through preset_mask and saves the
 * default preset file, while ESC drops it. preset_channel_shown is the preset whose mask the
 * faders show through preset_class_flags, and preset_select_flags marks the presets a fader change
 * goes to. The upper right area is kept as a picture on entry; close_setup puts it back and
 * rebuilds the fader panel and the panel the setup replaced.
 */
#include "memories/preset_channel_setup.h"

#include <algorithm>
#include <span>

#include "datafiles/group_files.h"
#include "memcheck/memcheck.h"
#include "memories/memory_editors.h"
#include "memories/preset_grid.h"
#include "memories/presets.h"
#include "playback/cue_screen.h"
#include "platform/graphics.h"
#include "programmer/fader_panel.h"
#include "programmer/fixture_pages.h"
#include "programmer/function_belts.h"
#include "runtime/console_flags.h"
#include "runtime/console_state.h"
#include "runtime/key_codes.h"
#include "runtime/key_leds.h"
#include "runtime/key_reader.h"
#include "runtime/one_based.h"
#include "ui/counters.h"
#include "ui/fader_widget.h"
#include "ui/helpers.h"
#include "ui/message_line.h"
#include "ui/panel_modes.h"
#include "ui/panels.h"
#include "ui/value_table.h"

namespace memories {

// One channel mask per preset, indexed through at(n) for n 1..kPresetsPerKind. This is the setup's
// working copy, written back to preset_mask only when the kind's key confirms.
std::array<uint32_t, 71> preset_mask_work{};
// Nonzero for each preset that fader changes are applied to; select_range flips these as a group.
std::array<uint8_t, 71> preset_select_flags{};
// Class k's state (0 or 1) for the shown preset, read from its mask by decode_preset_channel_mask.
// It is also the source that toggle_class copies into every selected mask.
std::array<uint8_t, kPresetClassesMax + 1> preset_class_flags{};
// The preset whose classes the faders show and whose grid cell is framed; 0 when none, in which
// case toggle_class does nothing.
int16_t preset_channel_shown = 0;

void reset_preset_channel_setup_globals() {
    preset_mask_work = {};
    preset_select_flags = {};
    preset_class_flags = {};
    preset_channel_shown = 0;
}

namespace {

using namespace runtime::keys;
using runtime::set_key_led;

constexpr int kFadersPerPage = 16;
// Rows of the channel table view: presets 1..35 appear on table page 1 and 36..70 on page 2, in
// the same rows.
constexpr int kTableRows = 35;
constexpr int16_t kOnColour = 14, kOffColour = 10;
// A class fader: strip, label column and bar in dark grey (the effect kind's
// second and fourth class of a page in light blue), white label, level 85.
constexpr int16_t kClassStrip = 8, kAlternateStrip = 9, kClassLabel = 15, kFaderFrame = 7;
constexpr int16_t kClassLevel = 85;
// Bit position of the MODE_PANEL_FIELD field in mode_flags, where show_preset_channel_panel stores
// the panel number.
constexpr uint8_t kPanelFieldShift = 2;
// Bit position of the MODE_TABLE_HALF field in mode_flags, which holds the channel table's page.
constexpr uint32_t kHalfShift = 19;

// Each class holds its fader label, the first bit of its run in the preset mask and the run's
// length. PAN-TILT covers bits 0..3, so one fader switches all four together.
const PresetClass kPanTiltClasses[] = {{"PAN-TILT", 0, 4}, {"FOCUS", 4, 1}, {"DIMMER", 5, 1}};
// RGB is a three-bit run, bits 5..7; DIMMER follows on bit 8.
const PresetClass kColourClasses[] = {{"COLOR1", 0, 1}, {"COLOR2", 1, 1},  {"COLOR3", 2, 1}, {"COLOR4", 3, 1},
                                      {"COLORPAR", 4, 1}, {"RGB", 5, 3}, {"DIMMER", 8, 1}};
// KNIFES covers bits 5..12; FOCUS is bit 19 and FROST bit 23, so bits 20..22 belong to no class
// and are never touched here.
const PresetClass kGoboClasses[] = {{"GOBO1", 0, 1},    {"GOBO2", 1, 1},   {"GOBO3", 2, 1},    {"GOBO4", 3, 1},
                                    {"GOBOPAR", 4, 1},  {"KNIFES", 5, 8},  {"KNIFEPAR", 13, 1}, {"EFFECT1", 14, 1},
                                    {"EFFECT2", 15, 1}, {"EFFECT3", 16, 1}, {"IRIS", 17, 1},    {"ZOOM", 18, 1},
                                    {"FOCUS", 19, 1},   {"FROST", 23, 1},  {"PRISMS", 24, 1}};
const char* const kEffectParameterNames[] = {"SWING", "SPEED", "MODE", "EFFECT"};
// Group titles over the effect faders, four per function page: page 1 shows the first four names
// and page 2 the last four, one above each group of four faders.
const char* const kFunctionClassNames[] = {"PAN/TILT", "GOBO", "COLOR", "EFFECT", "IRIS", "ZOOM", "FOCUS", "DIMMER"};

// Every effect class is a single bit: class k (1-based) is bit k-1 and is named by (k-1) mod 4. So
// classes 1..4 are SWING, SPEED, MODE, EFFECT, and class 6 is SPEED on bit 5.
std::array<PresetClass, kPresetClassesMax> make_effect_classes() {
    std::array<PresetClass, kPresetClassesMax> classes{};
    for (int k = 0; k < kPresetClassesMax; ++k) {
        classes[static_cast<size_t>(k)] = {kEffectParameterNames[k % 4], static_cast<uint8_t>(k), 1};
    }
    return classes;
}
const std::array<PresetClass, kPresetClassesMax> kEffectClasses = make_effect_classes();

using runtime::at;
bool flag(uint32_t word, uint32_t bits) { return (word & bits) != 0; }
// Page 2 only when the field holds exactly 2; any other value, 0 included, reads as page 1.
int table_page() { return ((runtime::mode_flags & runtime::MODE_TABLE_HALF) >> kHalfShift) == 2 ? 2 : 1; }
// Replaces the whole field with page, which is 1 or 2 at every call here.
void set_table_page(int page) {
    runtime::mode_flags = (runtime::mode_flags & ~runtime::MODE_TABLE_HALF) | (static_cast<uint32_t>(page) << kHalfShift);
}
bool channel_table_shown() { return flag(runtime::option_flags, runtime::OPT_TABLE_VIEW); }

// The fader-select LED and the fader of class k on the shown page.
void show_class(int kind, int k) {
    // Position of class k on the current function page, e.g. class 20 on page 2 is position 4.
    // Classes that belong to the other page return without any drawing.
    const int i = k - kFadersPerPage * (runtime::function_page - 1);
    if (i < 1 || i > kFadersPerPage || k > preset_class_count(kind)) return;
    const bool on = preset_class_flags[at(k)] != 0;
    // A class switched on lights its fader key with LED_ON_2 and one switched off with LED_ON; the
    // fader colour follows the same choice.
    set_key_led(static_cast<int16_t>(KEY_FADER_1 + i - 1), on ? runtime::LED_ON_2 : runtime::LED_ON);
    set_preset_channel_fader_colour(kind, k, on ? kOnColour : kOffColour);
}

void show_page_classes(int kind) {
    for (int i = 1; i <= kFadersPerPage; ++i) show_class(kind, kFadersPerPage * (runtime::function_page - 1) + i);
}

// Frames preset n's grid cell. For n=23 (column 3, row 3) the rectangle runs from (45, 70) to (67,
// 100), exactly over the cell's borders. An invalid n draws nothing.
void frame_grid_cell(int n, int16_t colour) {
    if (!valid_preset_number(n)) return;
    const int col = (n - 1) % 10 + 1, row = (n - 1) / 10 + 1;
    platform::_setcolor(colour);
    platform::_rectangle(22 * col - 21, 30 * row - 20, 22 * col + 1, 30 * row + 10);
}

// The old preset is unframed in colour 7 and the new one framed before preset_channel_shown
// changes. The faders are then reloaded from the new preset's mask, or all switched off when shown
// is 0.
void change_shown_preset(int kind, int16_t shown) {
    if (shown == preset_channel_shown) return;
    frame_grid_cell(preset_channel_shown, 7);
    frame_grid_cell(shown, kOnColour);
    preset_channel_shown = shown;
    if (valid_preset_number(shown)) decode_preset_channel_mask(kind, preset_mask_work[at(shown)], preset_class_flags);
    else preset_class_flags.fill(0);
    show_page_classes(kind);
}

// Toggles presets first..last as a group. When every preset in the range is already selected they
// are all deselected; otherwise all are selected. Only cells whose flag actually changes are
// redrawn, e.g. range 3..5 with only 4 selected marks 3 and 5.
void select_range(int kind, int first, int last) {
    const int lo = std::min(first, last), hi = std::max(first, last);
    bool all = true;
    for (int n = lo; n <= hi; ++n) all = all && preset_select_flags[at(n)] != 0;
    const uint8_t now = all ? 0 : 1;
    for (int n = lo; n <= hi; ++n) {
        if (preset_select_flags[at(n)] == now) continue;
        preset_select_flags[at(n)] = now;
        if (now != 0) mark_preset_cell(static_cast<int16_t>(kind), static_cast<int16_t>(n), 0);
        else unmark_preset_cell(static_cast<int16_t>(kind), static_cast<int16_t>(n));
    }
    // After a select, the shown preset becomes last, the second key of a range. After deselecting
    // a range that held the shown preset, it moves to the highest-numbered preset still selected,
    // or to 0 when none is.
    int16_t shown = preset_channel_shown;
    if (now != 0) {
        shown = static_cast<int16_t>(last);
    } else if (shown >= lo && shown <= hi) {
        shown = 0;
        for (int n = kPresetsPerKind; n >= 1 && shown == 0; --n) {
            if (preset_select_flags[at(n)] != 0) shown = static_cast<int16_t>(n);
        }
    }
    change_shown_preset(kind, shown);
}

// Class number from the fader key and the page: fader 3 on page 2 is class 16 + 3 = 19.
void toggle_class(int kind, int16_t fader_key) {
    const int k = kFadersPerPage * (runtime::function_page - 1) + fader_key - KEY_FADER_1 + 1;
    // A shown preset is required, because its flag decides the new state.
    if (k > preset_class_count(kind) || !valid_preset_number(preset_channel_shown)) return;
    // The shown preset's flag is flipped, and that one state is then written into every selected
    // preset's mask. Selected presets that differed for this class all end up equal.
    preset_class_flags[at(k)] = preset_class_flags[at(k)] != 0 ? 0 : 1;
    show_class(kind, k);
    for (int n = 1; n <= kPresetsPerKind; ++n) {
        if (preset_select_flags[at(n)] == 0) continue;
        apply_preset_channel_flag(kind, k, preset_class_flags, preset_mask_work[at(n)]);
        const int first = kTableRows * (table_page() - 1) + 1;
        if (channel_table_shown() && n >= first && n < first + kTableRows) {
            // Only the class's first bit is drawn. For a multi-bit class,
            // apply_preset_channel_flag has set or cleared the whole run just before.
            const uint32_t bit = 1u << preset_class(kind, k).first_bit;
            draw_preset_channel_cell(kind, n, fader_key - KEY_FADER_1 + 1, (preset_mask_work[at(n)] & bit) != 0);
        }
    }
}

// The current function page's key is lit steady and the other one blinks.
void set_page_leds() {
    set_key_led(KEY_FUNCTION_PAGE_1, runtime::function_page == 1 ? runtime::LED_ON : runtime::LED_BLINK);
    set_key_led(KEY_FUNCTION_PAGE_2, runtime::function_page == 2 ? runtime::LED_ON : runtime::LED_BLINK);
}

// The kept picture of the upper right area.
uint8_t* save_upper_right() {
    // Covers (229,0)-(639,104), the fader area. Returns null when the size is 0, the allocation
    // fails or the capture fails. The caller owns the buffer until put_back_upper_right frees it.
    const uint32_t size = platform::_imagesize(229, 0, 639, 104);
    if (size == 0) return nullptr;
    auto* image = static_cast<uint8_t*>(memcheck::mc_malloc_at(size, __FILE__, __LINE__));
    if (image == nullptr) return nullptr;
    if (!platform::_getimage(229, 0, 639, 104, std::span<uint8_t>(image, size))) {
        memcheck::mc_free_at(image, __FILE__, __LINE__);
        return nullptr;
    }
    return image;
}

void put_back_upper_right(uint8_t* image) {
    // Null (no picture kept) leaves the screen as it is. Otherwise the picture is drawn back and
    // freed, so the pointer must not be used again.
    if (image == nullptr) return;
    platform::_putimage(229, 0, std::span<const uint8_t>(image, platform::_imagesize(229, 0, 639, 104)),
                        platform::kCopyPut);
    memcheck::mc_free_at(image, __FILE__, __LINE__);
}

// Ends the setup whether it was confirmed or cancelled. The upper right area comes back first, and
// the function page saved on entry is restored before the fader panel is rebuilt for it.
void close_setup(int kind, int16_t saved_page, uint8_t* picture) {
    put_back_upper_right(picture);
    // The widgets' state is the setup's, the picture the panel's from before:
    // each is emptied and drawn, for the fader panel to build on.
    for (int i = 1; i <= kFadersPerPage; ++i) {
        ui::FaderWidget& widget = ui::function_fader_widgets[at(i)];
        ui::clear_fader_widget(widget);
        ui::show_fader_widget(widget);
    }
    // The wheels are made active again, as in the early return of run_preset_channel_setup for an
    // invalid kind.
    runtime::run_flags &= ~runtime::RUN_WHEELS_INACTIVE;
    runtime::function_page = saved_page;
    programmer::build_fader_panel();
    programmer::refresh_faders();
    if (runtime::current_fixture_type >= 0 && !flag(runtime::mode_flags, runtime::MODE_TRACKERBALL_PANTILT)) {
        programmer::highlight_selected_fader(kOnColour);
    }
    programmer::update_fader_key_leds();
    if (flag(runtime::mode_flags, runtime::MODE_CUE_SCREEN)) playback::draw_point_cue_panel();
    else programmer::draw_fixture_screen();
    // When the preset name table (panel 2) was shown, its flag is cleared and the panel stored in
    // MODE_PANEL_FIELD is set again. When the channel table is still up, the table view is opened
    // anew.
    if (flag(runtime::option_flags, runtime::OPT_PT_PRESET_PANEL)) {
        runtime::option_flags &= ~runtime::OPT_PT_PRESET_PANEL;
        ui::set_panel_mode(static_cast<uint8_t>((runtime::mode_flags & runtime::MODE_PANEL_FIELD) >> kPanelFieldShift));
    } else if (channel_table_shown()) {
        ui::open_table_view();
    }
    ui::redraw_cue_panel();
    set_key_led(preset_kind_key(kind), runtime::LED_OFF);
    set_key_led(KEY_ESC, runtime::LED_OFF);
}

}  // namespace

// The counts match the lengths of the class tables above. An unknown kind has no classes, so every
// loop over k does nothing for it.
int preset_class_count(int kind) {
    switch (kind) {
        case PRESET_PANTILT: return 3;
        case PRESET_COLOUR: return 7;
        case PRESET_GOBO: return 15;
        case PRESET_EFFECT: return kPresetClassesMax;
        default: return 0;
    }
}

const PresetClass& preset_class(int kind, int k) {
    // k is clamped to 1..count, so k=0 gives the first class and a too-large k gives the last. An
    // unknown kind (count 0) falls through to the effect table's first class.
    const int i = std::clamp(k, 1, std::max(preset_class_count(kind), 1)) - 1;
    switch (kind) {
        case PRESET_PANTILT: return kPanTiltClasses[i];
        case PRESET_COLOUR: return kColourClasses[i];
        case PRESET_GOBO: return kGoboClasses[i];
        default: return kEffectClasses[at(i)];
    }
}

// Each class's flag is the first bit of its run, so RGB reads only bit 5. Entries past the kind's
// count stay 0.
void decode_preset_channel_mask(int kind, uint32_t mask, std::array<uint8_t, kPresetClassesMax + 1>& flags) {
    flags.fill(0);
    for (int k = 1; k <= preset_class_count(kind); ++k) {
        flags[at(k)] = (mask >> preset_class(kind, k).first_bit) & 1u;
    }
}

// Sets or clears the whole run of class k from flags[k]; e.g. RGB switched on gives mask |= 0xE0
// (bits 5..7). A k outside 1..count leaves the mask unchanged.
void apply_preset_channel_flag(int kind, int k, const std::array<uint8_t, kPresetClassesMax + 1>& flags, uint32_t& mask) {
    if (k < 1 || k > preset_class_count(kind)) return;
    const PresetClass& c = preset_class(kind, k);
    for (int b = c.first_bit; b < c.first_bit + c.bits; ++b) {
        if (flags[at(k)] != 0) mask |= 1u << b;
        else mask &= ~(1u << b);
    }
}

// When on, the strip takes the kind's colour. When off, it is dark grey, except for the effect
// kind, where positions 5..8 and 13..16 (the second and fourth group of four) use the alternate
// colour; for i=6, (5/4)%2 = 1. Classes off the current page are ignored.
void set_preset_channel_fader_colour(int kind, int k, int16_t colour) {
    const int i = k - kFadersPerPage * (runtime::function_page - 1);
    if (i < 1 || i > kFadersPerPage) return;
    const bool alternate = kind == PRESET_EFFECT && ((i - 1) / 4) % 2 == 1;
    programmer::set_fader_strip_colour(static_cast<int16_t>(i),
                                       colour == kOnColour ? preset_kind_colour(kind) : (alternate ? kAlternateStrip : kClassStrip));
    programmer::set_fader_number(static_cast<int16_t>(i), static_cast<int16_t>(k), colour);
}

// Returns the kind's total class count, not the number of classes on this page.
int build_preset_channel_faders(int kind) {
    const int count = preset_class_count(kind);
    // The widgets are hidden and emptied before the area is wiped, so that
    // each one shown again is drawn whole on the cleared area.
    for (int i = 1; i <= kFadersPerPage; ++i) {
        ui::FaderWidget& widget = ui::function_fader_widgets[at(i)];
        ui::erase_fader_widget(widget, 0);
        ui::clear_fader_widget(widget);
    }
    ui::fill_box(231, 11, 637, 102, 0);
    for (int i = 1; i <= kFadersPerPage; ++i) {
        ui::FaderWidget& widget = ui::function_fader_widgets[at(i)];
        ui::set_fader_widget_frame_colour(widget, kFaderFrame);
        const int k = kFadersPerPage * (runtime::function_page - 1) + i;
        // Positions past the last class stay cleared and framed only. Every class fader gets the
        // same kClassLevel bar height.
        if (k > count) continue;
        const bool alternate = kind == PRESET_EFFECT && ((i - 1) / 4) % 2 == 1;
        const int16_t colour = alternate ? kAlternateStrip : kClassStrip;
        ui::set_fader_widget_label_background(widget, colour);
        ui::set_fader_widget_bar_colour(widget, colour);
        ui::set_fader_widget_strip_colour(widget, colour);
        ui::set_fader_widget_number_colour(widget, kOffColour);
        ui::set_fader_widget_number(widget, static_cast<int16_t>(k));
        ui::set_fader_widget_label(widget, preset_class(kind, k).name);
        ui::set_fader_widget_level(widget, kClassLevel);
        ui::set_fader_widget_label_colour(widget, kClassLabel);
        ui::show_fader_widget(widget);
    }
    // Effect kind only: four group buttons at x1 = 92 j + 181, from x 273 for j=1 to x 549 for
    // j=4, each 84 wide, one over each group of four faders.
    if (kind == PRESET_EFFECT) {
        for (int j = 1; j <= 4; ++j) {
            const auto x1 = static_cast<int16_t>(92 * j + 181);
            ui::fill_box(x1, 70, static_cast<int16_t>(x1 + 84), 80, 5);
            platform::_setcolor(7);
            platform::_rectangle(x1, 70, x1 + 84, 80);
            ui::draw_text_button(x1, 70, static_cast<int16_t>(x1 + 84), 80, 5,
                                 kFunctionClassNames[4 * (runtime::function_page - 1) + j - 1], 15);
        }
    }
    return count;
}

void draw_preset_channel_cell(int kind, int n, int column, bool on) {
    // Row within the table page: preset 36 is row 1, in the same place as preset 1. Column is the
    // fader position 1..16; column 1, row 1 fills (273,132)-(290,136), in the kind's colour when
    // on and black when off.
    const int row = (n - 1) % kTableRows + 1;
    ui::fill_box(static_cast<int16_t>(23 * column + 250), static_cast<int16_t>(10 * row + 122),
                 static_cast<int16_t>(23 * column + 267), static_cast<int16_t>(10 * row + 126),
                 on ? preset_kind_colour(kind) : 0);
}

// Redraws the 35 presets of the current table page for the classes on the current function page.
// The inner loop stops at the kind's last class.
void draw_preset_channel_table(int kind, const std::array<uint32_t, 71>& masks) {
    const int first = kTableRows * (table_page() - 1) + 1;
    for (int n = first; n < first + kTableRows; ++n) {
        for (int i = 1; i <= kFadersPerPage; ++i) {
            const int k = kFadersPerPage * (runtime::function_page - 1) + i;
            if (k > preset_class_count(kind)) break;
            draw_preset_channel_cell(kind, n, i, ((masks[at(n)] >> preset_class(kind, k).first_bit) & 1u) != 0);
        }
    }
}

// Panels are 1 (fixture panel), 2 (preset name table) and 3 (channel table). Each opens only when
// not already shown; a repeated or unknown panel returns before the panel field and the panel LEDs
// change.
void show_preset_channel_panel(int panel, int kind, const std::array<uint32_t, 71>& masks) {
    const uint32_t views = runtime::OPT_TABLE_VIEW | runtime::OPT_ANALOGUE_VIEW;
    // When the table or analogue view is up, its picture is saved and the lower right area
    // (229,105)-(639,479) cleared. The sequence panel is drawn when its flag is not set.
    auto clear_views = [&] {
        if (flag(runtime::option_flags, views)) {
            ui::save_panel_picture();
            ui::fill_box(229, 105, 639, 479, 0);
        }
        if (!flag(runtime::option_flags, runtime::OPT_SEQUENCE_PANEL)) ui::draw_sequence_panel();
    };
    if (panel == 1 && !flag(runtime::option_flags, runtime::OPT_FIXTURE_PANEL_RESTORED)) {
        clear_views();
        programmer::redraw_fixture_panel();
        runtime::option_flags &= ~(runtime::OPT_CUE_GRID | runtime::OPT_MEMORY_LIST | runtime::OPT_PT_PRESET_PANEL | views);
    } else if (panel == 2 && !flag(runtime::option_flags, runtime::OPT_PT_PRESET_PANEL)) {
        clear_views();
        draw_preset_table(static_cast<int16_t>(kind));
        runtime::option_flags &= ~(runtime::OPT_CUE_GRID | runtime::OPT_MEMORY_LIST |
                                   runtime::OPT_FIXTURE_PANEL_RESTORED | views);
    } else if (panel == 3 && !channel_table_shown()) {
        ui::open_table_view();
        runtime::option_flags |= runtime::OPT_TABLE_VIEW;
        draw_preset_channel_table(kind, masks);
        runtime::option_flags &= ~(runtime::OPT_CUE_GRID | runtime::OPT_MEMORY_LIST | runtime::OPT_FIXTURE_PANEL_RESTORED |
                                   runtime::OPT_PT_PRESET_PANEL | runtime::OPT_ANALOGUE_VIEW | runtime::OPT_SEQUENCE_PANEL);
        ui::save_panel_picture();
    } else {
        return;
    }
    // The panel number goes into MODE_PANEL_FIELD, which close_setup reads to restore the panel.
    runtime::mode_flags = (runtime::mode_flags & ~runtime::MODE_PANEL_FIELD) | (static_cast<uint32_t>(panel) << kPanelFieldShift);
    for (int p = 1; p <= 3; ++p) {
        set_key_led(static_cast<int16_t>(KEY_PANEL_1 + p - 1), p == panel ? runtime::LED_ON : runtime::LED_OFF);
    }
}

void run_preset_channel_setup(int16_t kind) {
    // An invalid kind only sets back the wheels and belts; nothing is drawn or saved.
    if (!valid_preset_kind(kind)) {
        runtime::run_flags &= ~runtime::RUN_WHEELS_INACTIVE;
        programmer::rewrite_belts_to_faders();
        return;
    }
    uint8_t* picture = save_upper_right();
    ui::beep(800, 100);
    runtime::option_flags &= ~(runtime::OPT_CUE_PANEL | runtime::OPT_MEMORY_STATE_SHOWN);
    if (flag(runtime::option_flags, runtime::OPT_ANALOGUE_VIEW)) {
        ui::save_panel_picture();
        ui::fill_box(229, 105, 639, 479, 0);
    }
    const int16_t saved_page = runtime::function_page;
    // The effect kind starts on function page 1; close_setup restores the page from before.
    if (kind == PRESET_EFFECT) {
        runtime::function_page = 1;
        set_page_leds();
    }
    // Selections start empty and preset_mask_work is reloaded from the stored masks, so nothing
    // from an earlier cancelled run carries over.
    preset_select_flags.fill(0);
    preset_class_flags.fill(0);
    preset_channel_shown = 0;
    for (int n = 1; n <= kPresetsPerKind; ++n) preset_mask_work[at(n)] = preset_mask(kind, n);
    for (int k = 1; k <= kPresetKinds; ++k) set_key_led(preset_kind_key(k), runtime::LED_OFF);
    set_key_led(preset_kind_key(kind), runtime::LED_ON);
    set_key_led(KEY_ESC, runtime::LED_BLINK);
    open_preset_screen(kind);
    draw_preset_kind_title(kind);
    // Both flags are cleared so that show_preset_channel_panel(3, ...) does not treat the channel
    // table as already shown.
    runtime::option_flags &= ~(runtime::OPT_PT_PRESET_PANEL | runtime::OPT_TABLE_VIEW);
    show_preset_channel_panel(3, kind, preset_mask_work);
    const int count = build_preset_channel_faders(kind);
    if (runtime::display_mode != 2) ui::select_wheel_mode(2);
    // Fader keys light for positions that hold a class; for the colour kind (7 classes) that is
    // keys 1..7.
    for (int i = 1; i <= kFadersPerPage; ++i) {
        set_key_led(static_cast<int16_t>(KEY_FADER_1 + i - 1), i <= count ? runtime::LED_ON : runtime::LED_OFF);
    }
    ui::show_message("PROGRAM PRESET-CHANNELS (ESC=CANCEL)");

    for (;;) {
        int16_t key = 0;
        // No key yet: poll again.
        if (!runtime::get_key(&key)) continue;
        if (key >= KEY_FIXTURE_1 && key <= KEY_FIXTURE_70) {
            // A fixture key is followed by one more key read. When that is also a fixture key, the
            // two keys bound a range; otherwise the first key stands alone and the second is not
            // acted on.
            int16_t second = 0;
            const bool pressed = runtime::get_key(&second);
            const bool range = pressed && second >= KEY_FIXTURE_1 && second <= KEY_FIXTURE_70;
            select_range(kind, key, range ? second : key);
        } else if (key >= KEY_FADER_1 && key <= KEY_FADER_16) {
            toggle_class(kind, key);
        } else if (kind == PRESET_EFFECT && (key == KEY_FUNCTION_PAGE_1 || key == KEY_FUNCTION_PAGE_2)) {
            const int16_t page = key == KEY_FUNCTION_PAGE_1 ? 1 : 2;
            if (page == runtime::function_page) continue;
            runtime::function_page = page;
            set_page_leds();
            build_preset_channel_faders(kind);
            if (channel_table_shown()) draw_preset_channel_table(kind, preset_mask_work);
            show_page_classes(kind);
        } else if (key >= KEY_PANEL_1 && key <= KEY_PANEL_3) {
            show_preset_channel_panel(key - KEY_PANEL_1 + 1, kind, preset_mask_work);
        } else if (channel_table_shown() &&
                   ((key == KEY_PAGE_UP && table_page() == 2) || (key == KEY_PAGE_DOWN && table_page() == 1))) {
            // The page turns only where it is seen: the bits are the table view's.
            set_table_page(key == KEY_PAGE_UP ? 1 : 2);
            draw_preset_channel_table(kind, preset_mask_work);
        } else if (key == preset_kind_key(kind)) {
            ui::beep(800, 100);
            for (int n = 1; n <= kPresetsPerKind; ++n) preset_mask(kind, n) = preset_mask_work[at(n)];
            datafiles::save_default_preset_file(kind);
            break;
        } else if (key == KEY_ESC) {
            break;
        }
    }
    close_setup(kind, saved_page, picture);
}

}  // namespace memories
