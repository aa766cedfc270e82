/*
 * Draws the free-space counters under the panel, the cue-page, fixture-page, control-channel and
 * sequence titles, and switches the wheel display mode. select_wheel_mode drives the switch. It
 * first lets refresh_wheel_mode_display or the between-sequences branch redraw the outgoing mode
 * dimmed and release its key LEDs. It then writes runtime::display_mode and draws the incoming
 * mode's title and LEDs. The refresh reads display_mode itself, so the write has to come after it.
 * Sequence titles appear only while the OPT_SEQUENCE_PANEL bit of runtime::option_flags is set.
 */
#include "ui/counters.h"

#include <array>
#include <cstdio>

#include "datafiles/cue_memory_file.h"
#include "memories/memory_index.h"
#include "platform/colours.h"
#include "platform/graphics.h"
#include "playback/cue_tables.h"
#include "playback/playback_state.h"
#include "playback/sequence_controls.h"
#include "runtime/console_state.h"
#include "runtime/key_codes.h"
#include "runtime/key_leds.h"
#include "runtime/mouse_input.h"
#include "setup/setup_data.h"
#include "ui/helpers.h"
#include "ui/panel_modes.h"
#include "ui/panels.h"
#include "ui/screens.h"

namespace ui {

namespace {

using namespace platform::colours;

// Font number and size handed to set_text_style for the counter numbers and their labels.
constexpr int16_t kSmallFont = 2;
constexpr int16_t kTextSize = 4;

// A counter's red box (inclusive) and the baseline of its text.
struct CounterBox {
    // Corners of the red box, filled inclusively by fill_box.
    int16_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    // Matches x2 - x1 + 1 in each box below, e.g. 41 - 2 + 1 = 40.
    int16_t width = 0;  // the width the text is centred in, from x1
    int16_t text_y = 0;
};
// The free-memories box sits at top left, the free-cue-memories box to its right on the same row,
// and the free-cues box on the second row below.
constexpr CounterBox kFreeMemoriesBox{2, 316, 41, 328, 40, 319};
constexpr CounterBox kFreeCueMemoriesBox{111, 316, 140, 328, 30, 319};
constexpr CounterBox kFreeCuesBox{2, 330, 41, 341, 40, 332};

// Titles.
constexpr int16_t kFixturePageTitleX = 57;
// The cue-page title is centred on this x: its left edge is 100 minus half the text width.
constexpr int16_t kCuePageTitleCentre = 100;
constexpr int16_t kControlChannelsTitleX = 410;
constexpr int16_t kControlChannelsTitleY = 3;
constexpr int16_t kSequenceTitleY = 111;
// Index 0 is empty so a sequence number 1..4 indexes its title directly.
constexpr std::array<const char*, playback::kSequences + 1> kSequenceTitles = {"", "SEQ-A", "SEQ-B", "SEQ-C", "SEQ-D"};

// The fixture panel the mouse cursor is kept in while the trackerball moves it.
constexpr int16_t kFixturePanelLeft = 3;
// Rectangle passed to set_mouse_range while the fixture title is drawn yellow.
constexpr int16_t kFixturePanelTop = 12;
constexpr int16_t kFixturePanelRight = 210;
constexpr int16_t kFixturePanelBottom = 203;

// The panel that shows the sequence panel: 2 on the cue screen, else 1.
constexpr int16_t kSequencePanelOnCueScreen = 2;
// Used only when select_wheel_mode opens the sequence panel because OPT_SEQUENCE_PANEL is clear.
constexpr int16_t kSequencePanel = 1;

// A cue page's own prepare or trace mode: 0 follows the global setting.
constexpr uint8_t kPageModeFollow = 0;
// A page byte of 1 means on; any value other than 0 and 1 reads as off.
constexpr uint8_t kOn = 1;

// The sequence keys whose LEDs a sequence's wheel mode owns.
constexpr std::array<int16_t, 9> kSequenceModeKeys = {
    runtime::KEY_SEQUENCE_RUN,       runtime::KEY_SEQUENCE_DIRECTION, runtime::KEY_SEQUENCE_DIRECTION_2,
    runtime::KEY_SEQUENCE_SYNC,      runtime::KEY_SEQUENCE_TRIGGER,   runtime::KEY_SEQUENCE_GO,
    runtime::KEY_SEQUENCE_CONTROL_1, runtime::KEY_SEQUENCE_CONTROL_2, runtime::KEY_SEQUENCE_CONTROL_3,
};

// Assumes the four sequence modes are consecutive values from WHEEL_SEQUENCE_A to
// WHEEL_SEQUENCE_D.
bool is_sequence_mode(int16_t mode) { return mode >= WHEEL_SEQUENCE_A && mode <= WHEEL_SEQUENCE_D; }

// Maps WHEEL_SEQUENCE_A to 1 and WHEEL_SEQUENCE_D to 4.
int16_t sequence_of_mode(int16_t mode) { return static_cast<int16_t>(mode - WHEEL_SEQUENCE_A + 1); }

// Relies on the sequence keys following KEY_SEQUENCE_A in the same order as the wheel modes.
int16_t sequence_mode_key(int16_t mode) { return static_cast<int16_t>(runtime::KEY_SEQUENCE_A + mode - WHEEL_SEQUENCE_A); }

// A sequence counts as running when either of the two low bits of its mode byte is set.
bool sequence_runs(int16_t sequence) {
    return (playback::sequence_table[static_cast<size_t>(sequence)].mode & 0x03u) != 0;
}

// Redraws the red box, then writes the number in yellow centred in box.width. For example, a text
// 18 pixels wide in the free-memories box starts at x = 2 + (40 - 18) / 2 = 13. Text wider than
// the box starts left of x1.
void draw_counter(const CounterBox& box, int16_t n) {
    char text[16]{};
    std::snprintf(text, sizeof text, "%d", n);
    fill_box(box.x1, box.y1, box.x2, box.y2, kRed);
    set_text_style(kSmallFont, platform::kHorizontalText, kTextSize);
    platform::_setcolor(kYellow);
    const int16_t x = static_cast<int16_t>(box.x1 + (box.width - platform::_textwidth(text)) / 2);
    platform::_outtextxy(x, box.text_y, text);
}

// The page's own mode, or the global setting when the page follows it.
bool cue_page_mode_on(size_t page_field, size_t global_field, int16_t page) {
    // Page bytes sit one per page from page_field on, so page 1 reads page_field + 0. The caller
    // must keep page within 1..kCuePages.
    const uint8_t own = setup::setup_data.u8(page_field + static_cast<size_t>(page - 1));
    if (own == kPageModeFollow) return setup::setup_data.u8(global_field) == kOn;
    return own == kOn;
}

// The sequence mode's key lit or dark by its run state, and the keys of the
// sequence the wheel showed switched off.
void release_sequence_mode_leds(int16_t mode) {
    // The mode's own key shows the run state. Then every key in kSequenceModeKeys is switched off,
    // whatever the sequence showed on it.
    runtime::set_key_led(sequence_mode_key(mode), sequence_runs(sequence_of_mode(mode)) ? runtime::LED_ON : runtime::LED_OFF);
    for (const int16_t key : kSequenceModeKeys) runtime::set_key_led(key, runtime::LED_OFF);
}

}  // namespace

// Clears the strip and draws its frame: the line at y 329 splits the two rows, and the vertical
// lines at x 42, 110 and 141 separate the boxes from their labels. The labels and counters follow.
// Each count is capacity minus used, cast to int16_t.
void draw_free_counters() {
    fill_box(2, 316, 220, 341, kBlack);
    platform::_setcolor(kLightGrey);
    platform::_rectangle(1, 315, 221, 342);
    platform::_line(1, 329, 220, 329);
    platform::_line(42, 315, 42, 329);
    platform::_line(42, 329, 42, 342);
    platform::_line(110, 315, 110, 329);
    platform::_line(141, 315, 141, 329);

    set_text_style(kSmallFont, platform::kHorizontalText, kTextSize);
    platform::_setcolor(kYellow);
    platform::_outtextxy(44, 319, "/4000 mems");
    draw_free_memory_count(static_cast<int16_t>(kCounterMemories - memories::memory_used_count));
    platform::_setcolor(kYellow);
    platform::_outtextxy(143, 319, "/2000 cuemems");
    draw_free_cuemem_count(static_cast<int16_t>(kCounterCueMemories - datafiles::memcue_used_count));
    platform::_setcolor(kYellow);
    platform::_outtextxy(44, 332, "cues available of 11200");
    draw_free_cue_count(static_cast<int16_t>(kCounterCues - playback::cue_used_count));
}

void draw_free_memory_count(int16_t n) { draw_counter(kFreeMemoriesBox, n); }
void draw_free_cuemem_count(int16_t n) { draw_counter(kFreeCueMemoriesBox, n); }
void draw_free_cue_count(int16_t n) { draw_counter(kFreeCuesBox, n); }

// A page outside 1..kCuePages still shows its number, but neither mark. For example, page 3 with
// both modes on reads "CUE-PAGE 3 PREP TRACE".
void draw_cue_page_title(int16_t colour) {
    const int16_t page = runtime::cue_screen_page;
    // PREP before TRACE: both marks may show.
    const bool known = page >= 1 && page <= setup::kCuePages;
    const bool prepare = known && cue_page_mode_on(setup::kSetupCuePagePreparation, setup::kSetupAutoprepare, page);
    const bool trace = known && cue_page_mode_on(setup::kSetupCuePageTracing, setup::kSetupAutotrace, page);
    char text[40]{};
    std::snprintf(text, sizeof text, "CUE-PAGE %d%s%s", page, prepare ? " PREP" : "", trace ? " TRACE" : "");
    // The title's length changes with its marks, so the whole strip is blanked before the new text
    // is drawn.
    fill_box(2, 0, 220, 9, kBlack);
    draw_bitmap_text(static_cast<int16_t>(kCuePageTitleCentre - platform::_textwidth(text) / 2), 0, colour, text);
}

// Yellow marks the fixture panel as the active wheel mode and confines the mouse to that panel.
// Any other colour frees the mouse over the whole screen and hides the cursor.
void draw_fixture_page_title(int16_t colour) {
    char text[32]{};
    std::snprintf(text, sizeof text, "FIXTURE-PAGE %d", runtime::fixture_page);
    draw_bitmap_text(kFixturePageTitleX, 0, colour, text);
    if (colour == kYellow) {
        // Wheel mode 1: the trackerball moves the cursor over the fixture panel.
        runtime::set_mouse_range(kFixturePanelLeft, kFixturePanelTop, kFixturePanelRight, kFixturePanelBottom);
        // The cursor is shown or hidden only when its state differs, so repeated redraws do not
        // toggle it twice.
        if (runtime::mouse_cursor_shown == 0) runtime::show_mouse_cursor(1);
    } else {
        runtime::set_mouse_range(0, 0, platform::kScreenWidth, platform::kScreenHeight);
        if (runtime::mouse_cursor_shown != 0) runtime::show_mouse_cursor(0);
    }
}

void draw_control_channels_title() {
    draw_bitmap_text(kControlChannelsTitleX, kControlChannelsTitleY, kYellow, "CONTROL CHANNELS");
}

// Out-of-range sequences draw nothing. Sequence A's title sits at x 275 and D's at 575, 100 pixels
// apart.
void draw_sequence_title(int16_t sequence, int16_t colour) {
    if ((runtime::option_flags & runtime::OPT_SEQUENCE_PANEL) == 0) return;
    if (sequence < 1 || sequence > playback::kSequences) return;
    draw_bitmap_text(static_cast<int16_t>(100 * sequence + 175), kSequenceTitleY, colour,
                     kSequenceTitles[static_cast<size_t>(sequence)]);
}

// Redraws the mode still stored in display_mode in its unselected state. The fixture title is
// dimmed unless the cue screen is shown. The control-channel title is redrawn and, when a fixture
// is current, either the pan/tilt key LED is switched off or the selected fader key of bank 0 or 2
// is lit; other banks leave the LEDs alone. A sequence mode gets its dimmed title and released
// LEDs.
void refresh_wheel_mode_display() {
    const int16_t mode = runtime::display_mode;
    if (mode == WHEEL_MOUSE) {
        if ((runtime::mode_flags & runtime::MODE_CUE_SCREEN) == 0) draw_fixture_page_title(kLightBlue);
    } else if (mode == WHEEL_CONTROL_CHANNELS) {
        draw_control_channels_title();
        if (!runtime::fixture_is_current()) return;
        if ((runtime::mode_flags & runtime::MODE_TRACKERBALL_PANTILT) != 0) {
            runtime::set_key_led(runtime::KEY_TRACKERBALL_PANTILT, runtime::LED_OFF);
        } else if (runtime::fader_bank == 0) {
            runtime::set_key_led(runtime::fader_key(runtime::selected_fader_bank0), runtime::LED_ON);
        } else if (runtime::fader_bank == 2) {
            runtime::set_key_led(runtime::fader_key(runtime::selected_fader_bank2), runtime::LED_ON);
        }
    } else if (is_sequence_mode(mode)) {
        draw_sequence_title(sequence_of_mode(mode), kLightBlue);
        release_sequence_mode_leds(mode);
    }
}

// Selecting the current mode, or one outside WHEEL_MOUSE..WHEEL_SEQUENCE_D, changes nothing.
void select_wheel_mode(int16_t mode) {
    const int16_t old = runtime::display_mode;
    if (old == mode || mode < WHEEL_MOUSE || mode > WHEEL_SEQUENCE_D) return;
    if (!is_sequence_mode(old) || !is_sequence_mode(mode)) {
        refresh_wheel_mode_display();
    } else {
        // Between two sequences: the old title is dimmed even where the panel is covered.
        draw_bitmap_text(static_cast<int16_t>(100 * sequence_of_mode(old) + 175), kSequenceTitleY, kLightBlue,
                         kSequenceTitles[static_cast<size_t>(sequence_of_mode(old))]);
        release_sequence_mode_leds(old);
    }
    // Written only after the outgoing mode is redrawn, because refresh_wheel_mode_display reads
    // display_mode to know what to release.
    runtime::display_mode = static_cast<uint8_t>(mode);
    if (mode == WHEEL_CONTROL_CHANNELS) {
        draw_control_channels_title();
    } else if (is_sequence_mode(mode)) {
        // With the sequence-panel option off, the panel mode is switched to the sequence panel:
        // number 2 on the cue screen, otherwise 1.
        if ((runtime::option_flags & runtime::OPT_SEQUENCE_PANEL) == 0) {
            set_panel_mode((runtime::mode_flags & runtime::MODE_CUE_SCREEN) != 0 ? kSequencePanelOnCueScreen
                                                                                 : kSequencePanel);
        }
        // The chosen sequence's key gets LED_ON_2. Then update_sequence_leds sets that sequence's
        // control keys from its state.
        runtime::set_key_led(sequence_mode_key(mode), runtime::LED_ON_2);
        draw_sequence_title(sequence_of_mode(mode), kYellow);
        playback::update_sequence_leds(sequence_of_mode(mode));
    }
}

}  // namespace ui
