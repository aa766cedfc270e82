/*
 * Draws each playback's fader-widget label, strip colour and key LED, and for playbacks above 10
 * also the wing LCD line. The label text depends on a label mode from 0 to 2, kept in the
 * MODE_PLAYBACK_LABELS bits of runtime::mode_flags. draw_playback_label is the entry point:
 * build_label_texts formats the text of a programmed playback and label_led picks its LED state.
 * The two cycle functions step the mode and redraw every programmed label, and the select
 * functions move selected_playback together with its highlight frame.
 */
#include "playback/playback_labels.h"

#include <cstdio>
#include <string_view>

#include "memories/memory_index.h"
#include "playback/playback_loading.h"
#include "playback/playback_record.h"
#include "runtime/console_flags.h"
#include "runtime/console_state.h"
#include "runtime/key_codes.h"
#include "runtime/key_leds.h"
#include "runtime/one_based.h"
#include "ui/fader_widget.h"

namespace playback {

// Per-playback flag, 1-based (entry 0 unused): when nonzero the key LED lights both colours,
// blinking while the label is pending.
std::array<uint8_t, kPlaybacks + 1> playback_programming{};

void reset_playback_labels_globals() { playback_programming = {}; }

namespace {

constexpr int kConsolePlaybacks = 10;  // playbacks above 10 sit on the wing
// The label mode sits in the MODE_PLAYBACK_LABELS bits starting at this bit, so mode 2 is stored
// as 2 << 5 = 0x40.
constexpr int kLabelShift = 5;
constexpr int16_t kStripActive = 14;
constexpr int16_t kFrameSelected = 14;
constexpr int16_t kFrameNormal = 10;
// Indexed by get_playback_flash_mode, which only returns 0 to 2.
constexpr const char* kFlashModeNames[] = {"FLASH", "TOGGLE", "KILL"};

using runtime::at;

// While either run flag is set, label drawing leaves the key LEDs untouched.
bool led_borrowed() {
    return (runtime::run_flags & (runtime::RUN_CUE_COPY_DIALOG | runtime::RUN_FREEZE_SWITCHES)) != 0;
}

// Clears the label bits, then ORs in the shifted mode masked to those bits, so no other mode flag
// changes.
void set_label_mode(uint8_t mode) {
    runtime::mode_flags = (runtime::mode_flags & ~runtime::MODE_PLAYBACK_LABELS) |
                          ((static_cast<uint32_t>(mode) << kLabelShift) & runtime::MODE_PLAYBACK_LABELS);
}

// Label and wing texts of a programmed playback in the present label mode.
void build_label_texts(int p, std::array<char, 64>& widget, std::array<char, 64>& wing) {
    const PlaybackRecord& record = playback_table[at(p)];
    const int m = record.memory;
    const int c = playback_cue_origin[at(p)];
    // c is a 1-based cue slot, 700 per page and 10 per cue: c = 715 gives page 2, cue 71 % 70 + 1
    // = 2, point 714 % 10 = 4. The point printed here runs 0 to 9, and c below 1 prints all zeros.
    const int page = c >= 1 ? (c - 1) / 700 + 1 : 0;
    const int cue = c >= 1 ? ((c - 1) / 10) % 70 + 1 : 0;
    const int point = c >= 1 ? (c - 1) % 10 : 0;
    // Mode 1 shows the cue position and memory, mode 2 the fade mode (shown 1-based) and flash
    // mode name, and any other value the memory name.
    switch (playback_label_mode()) {
    case 1:
        std::snprintf(widget.data(), widget.size(), "P%2d C%2d.%d M%4d", page, cue, point, m);
        std::snprintf(wing.data(), wing.size(), "%2d P%2d C%2d.%d M%4d", p, page, cue, point, m);
        return;
    case 2: {
        const char* flash = kFlashModeNames[get_playback_flash_mode(record)];
        std::snprintf(widget.data(), widget.size(), "MODE:%d  %s", record.fade_mode + 1, flash);
        std::snprintf(wing.data(), wing.size(), "%2d MODE:%d  %s", p, record.fade_mode + 1, flash);
        return;
    }
    default: {
        // The name is only looked up for a memory in range; otherwise it counts as empty and the
        // placeholder with the memory number is printed.
        const std::string_view name = m >= 1 && m <= memories::kMemories ? memories::memory_name(static_cast<int16_t>(m))
                                                                           : std::string_view{};
        if (name.empty()) {
            std::snprintf(widget.data(), widget.size(), "*  (MEM%4d)", m);
            std::snprintf(wing.data(), wing.size(), "%2d NO NAME (MEM%4d)*", p, m);
        } else {
            const int length = static_cast<int>(name.size());
            // %.* bounds the print by the view's length, since a string_view need not end in a
            // null.
            std::snprintf(widget.data(), widget.size(), "%.*s", length, name.data());
            std::snprintf(wing.data(), wing.size(), "%2d %.*s", p, length, name.data());
        }
        return;
    }
    }
}

uint8_t label_led(int p, int16_t colour) {
    if (playback_programming[at(p)] != 0) return colour == kLabelPending ? runtime::LED_BLINK_BOTH : runtime::LED_ON_BOTH;
    if (colour == kLabelPending) return runtime::LED_BLINK;
    return playback_active[at(p)] != 0 ? runtime::LED_ON : runtime::LED_ON_2;
}

void redraw_programmed_labels() {
    for (int p = 1; p <= kPlaybacks; ++p) {
        if ((playback_table[at(p)].flags & kProgrammed) == 0) continue;
        // A reload waiting or a linked cue draws the label in the pending colour.
        const bool waits = playback_reload_pending[at(p)] != 0 || playback_linked_cue[at(p)] != 0;
        draw_playback_label(static_cast<int16_t>(p), 1, waits ? kLabelPending : kLabelNormal);
    }
}

}  // namespace

uint8_t playback_label_mode() {
    return static_cast<uint8_t>((runtime::mode_flags & runtime::MODE_PLAYBACK_LABELS) >> kLabelShift);
}

void draw_playback_label(int16_t p, uint8_t full, int16_t colour) {
    if (p < 1 || p > kPlaybacks) return;
    ui::FaderWidget& widget = ui::playback_fader_widgets[at(p)];
    const int16_t key = runtime::playback_key(p);
    // An unprogrammed playback gets a blank label and a dashed wing line, and its LED reflects
    // only the programming flag.
    if ((playback_table[at(p)].flags & kProgrammed) == 0) {
        ui::set_fader_widget_label_background(widget, colour);
        ui::set_fader_widget_label(widget, "");
        if (p > kConsolePlaybacks) {
            std::array<char, 32> wing{};
            std::snprintf(wing.data(), wing.size(), "%2d -----------------", p);
            set_wing_lcd_text(static_cast<int16_t>(p - kConsolePlaybacks), wing.data());
        }
        if (!led_borrowed()) runtime::set_key_led(key, playback_programming[at(p)] != 0 ? runtime::LED_ON_BOTH : runtime::LED_OFF);
        ui::set_fader_widget_strip_colour(widget, colour);
        return;
    }
    // With full != 1 the texts are left as they are and only the strip colour and LED are
    // refreshed.
    if (full == 1) {
        std::array<char, 64> widget_text{};
        std::array<char, 64> wing_text{};
        build_label_texts(p, widget_text, wing_text);
        ui::set_fader_widget_label_background(widget, colour);
        ui::set_fader_widget_label(widget, widget_text.data());
        if (p > kConsolePlaybacks) set_wing_lcd_text(static_cast<int16_t>(p - kConsolePlaybacks), wing_text.data());
    }
    ui::set_fader_widget_strip_colour(widget, playback_active[at(p)] != 0 ? kStripActive : colour);
    if (!led_borrowed()) runtime::set_key_led(key, label_led(p, colour));
}

void highlight_selected_playback(int16_t colour) {
    // An out-of-range selected_playback falls back to playback 1.
    const int s = selected_playback >= 1 && selected_playback <= kPlaybacks ? selected_playback : 1;
    ui::set_fader_widget_frame_colour(ui::playback_fader_widgets[at(s)],
                                      colour == kFrameSelected ? kFrameSelected : kFrameNormal);
}

void cycle_playback_label_mode() {
    // Maps 0 to 2, 1 to 0 and 2 to 1, stepping the mode backwards with wrap; a stored value above
    // 2 resets to 0.
    static constexpr uint8_t kPrevious[] = {2, 0, 1};
    const uint8_t mode = playback_label_mode();
    set_label_mode(mode <= 2 ? kPrevious[mode] : 0);
    redraw_programmed_labels();
}

void cycle_playback_label_mode_forward() {
    const uint8_t mode = playback_label_mode();
    set_label_mode(mode < 2 ? static_cast<uint8_t>(mode + 1) : 0);
    redraw_programmed_labels();
}

void select_previous_playback() {
    // The old frame is drawn normal before the index moves; at playback 1 the index stays and the
    // same frame is highlighted again.
    highlight_selected_playback(kLabelPending);
    if (selected_playback > 1) --selected_playback;
    highlight_selected_playback(kFrameSelected);
}

void select_next_playback() {
    highlight_selected_playback(kLabelPending);
    if (selected_playback < kPlaybacks) ++selected_playback;
    highlight_selected_playback(kFrameSelected);
}

}  // namespace playback
