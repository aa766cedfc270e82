/*
 * Runs the timecode table editor and draws its 14-row panel. edit_timecode_table opens the table,
 * then loops reading keys until ESC, a key handed back to the timecode screen, or the table losing
 * the panel; it then closes it, restoring LEDs and the transport panel. Moving, paging and column
 * keys are handled here; editing keys and PLAY go through the replaceable table_operations
 * pointers. The three cursor globals are the only page state: the page shows event cursor - row +
 * 1 on row 1. Every drawing function derives its rows from that rule.
 */
#include "sync/timecode_table.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "memories/master_state.h"
#include "platform/colours.h"
#include "platform/fonts.h"
#include "platform/graphics.h"
#include "playback/playback_state.h"
#include "runtime/console_flags.h"
#include "runtime/console_state.h"
#include "runtime/key_codes.h"
#include "runtime/key_dispatch.h"
#include "runtime/key_leds.h"
#include "runtime/key_reader.h"
#include "runtime/main_loop.h"
#include "runtime/mouse_input.h"
#include "sync/cd_keys.h"
#include "sync/cd_requests.h"
#include "sync/list_open.h"
#include "sync/timecode_clock.h"
#include "sync/timecode_display.h"
#include "sync/timecode_edit.h"
#include "sync/timecode_lists.h"
#include "sync/timecode_play.h"
#include "sync/timecode_player.h"
#include "sync/timecode_screen.h"
#include "sync/timecode_texts.h"
#include "ui/helpers.h"
#include "ui/message_line.h"
#include "ui/panel_modes.h"
#include "ui/panels.h"

namespace synchro {

int32_t table_cursor_event = 1;
int16_t table_cursor_row = 1;
int16_t table_cursor_column = kTimeColumn;

namespace {
// Positional aggregate initialisation: the order must match the field order of TableOperations
// (edit_time, edit_value_time, select_groups, deselect, clear_groups, copy, insert, add, play), or
// keys would run the wrong operation.
constexpr TableOperations kRealOperations = {
    edit_event_time,          edit_event_value_time,  select_timecode_event_groups,
    deselect_timecode_events, clear_timecode_event_groups, copy_timecode_events,
    insert_timecode_events,   add_timecode_events,    run_timecode_play,
};
}  // namespace

// A mutable copy of the real operations, so a test can swap single pointers and
// reset_timecode_table_globals can copy the originals back.
TableOperations table_operations = kRealOperations;

void reset_timecode_table_globals() {
    table_operations = kRealOperations;
    table_cursor_event = 1;
    table_cursor_row = 1;
    table_cursor_column = kTimeColumn;
}

namespace {

using namespace runtime::keys;
using runtime::set_key_led;

using namespace platform::colours;

// The panel, its title and column header rows.
constexpr int16_t kPanelLeft = 230, kPanelTop = 239, kPanelRight = 630, kPanelBottom = 479;
// The title bar and the column header band sit above row 1; the header band occupies where row 0
// would be.
constexpr int16_t kTitleBottom = 253, kTitleTextY = 243;
constexpr int16_t kHeaderTop = 255, kHeaderBottom = 268, kHeaderTextY = 256;
// Row r spans y 256 + 15r .. 267 + 15r; its text sits at 258 + 15r.
constexpr int16_t kRowPitch = 15, kRowTop = 256, kRowBottom = 267, kRowText = 258;
// The columns from left to right: marker box x 232..264, time cell 265..335, a one-pixel divider
// at 337, event cell 339..628.
constexpr int16_t kMarkerLeft = 232, kMarkerRight = 264, kMarkerTextX = 235;
constexpr int16_t kTimeLeft = 265, kTimeRight = 335, kTimeTextX = 268;
constexpr int16_t kDividerX = 337;
constexpr int16_t kEventLeft = 339, kEventRight = 628, kEventTextX = 350;
constexpr int16_t kTextSize = 4;  // the small stroked font, as the main screen's texts
constexpr int16_t kHeaderTextSize = 3;

// The area the fader views leave when the table takes the panel.
constexpr int16_t kFaderViewLeft = 229, kFaderViewTop = 107, kFaderViewRight = 639, kFaderViewBottom = 479;

// The beep sounded each time the editor opens.
constexpr int32_t kOpenBeep_hz = 800;
constexpr uint32_t kOpenBeep_ms = 200;

// LOAD, SAVE, SETUP and the blind key (with EDIT ITEM) close the editor and
// go to the timecode screen.
constexpr int16_t kFirstScreenKey = KEY_LOAD, kLastScreenKey = KEY_BLIND_TOGGLE;

// The editor's keys whose LEDs blink while the table is shown (COPY and the
// CD keys only with their sources), and those turned off when it closes.
constexpr std::array<int16_t, 12> kEditorBlinkKeys = {KEY_UP,      KEY_DOWN,      KEY_LEFT, KEY_RIGHT,
                                                      KEY_ESC,     KEY_PAGE_UP,   KEY_PAGE_DOWN, KEY_DEL,
                                                      KEY_ENTER,   KEY_CLR,       KEY_INSERT_EVENTS, KEY_ADD_EVENTS};
// Lit only while cd_keys_usable(), as handle_key ignores them otherwise.
constexpr std::array<int16_t, 3> kCdKeys = {KEY_EDIT_VALUE, KEY_PLUS, KEY_MINUS};
// Unlike kEditorBlinkKeys, also turns off POINT and COPY, which set_editor_leds lights separately.
constexpr std::array<int16_t, 14> kEditorKeysOff = {KEY_DOWN,    KEY_LEFT,      KEY_RIGHT,         KEY_UP,
                                                    KEY_POINT,   KEY_ESC,       KEY_PAGE_UP,       KEY_PAGE_DOWN,
                                                    KEY_DEL,     KEY_COPY,      KEY_ENTER,         KEY_CLR,
                                                    KEY_INSERT_EVENTS, KEY_ADD_EVENTS};
// Turned off when the table frame takes the panel.
constexpr std::array<int16_t, 4> kPanelKeys = {KEY_PANEL_1, KEY_PANEL_2, KEY_PANEL_3, KEY_PREDEFINED};

// Set by draw_timecode_table_frame and cleared by close_table; the editor loop ends as soon as it
// is clear.
bool table_shown() { return (runtime::option_flags & runtime::OPT_TIMECODE_PLAYING) != 0; }
bool manual_source() { return timecode_source == kTimecodeSourceManual; }
// The CD keys need both the CD source and a ready disc.
bool cd_keys_usable() { return timecode_source == kTimecodeSourceCdrom && cd_state.disc_ready != 0; }
int32_t event_count() { return timecode_list.count; }

// Example: row 1 spans y 271..282 with text at 273; row 14 spans y 466..477, inside the panel
// bottom of 479.
int16_t row_top(int16_t row) { return static_cast<int16_t>(kRowTop + kRowPitch * row); }
int16_t row_bottom(int16_t row) { return static_cast<int16_t>(kRowBottom + kRowPitch * row); }
int16_t row_text_y(int16_t row) { return static_cast<int16_t>(kRowText + kRowPitch * row); }

// The text on a cell of the given fill.
int16_t text_colour_on(int16_t fill) { return fill == kTableRowColour ? kBlue : kLightMagenta; }

// The style is set on every call because the column headers use a different text size.
void draw_text(int16_t x, int16_t y, int16_t colour, const char* text) {
    ui::set_text_style(platform::kSmallFont, platform::kHorizontalText, kTextSize);
    platform::_setcolor(colour);
    platform::_outtextxy(x, y, text);
}

// The column headers, in the smaller size of the status line so that
// "TIME (hh/mm/ss/ff)" fits over the time column.
void draw_header_text(int16_t x, const char* text) {
    ui::set_text_style(platform::kSmallFont, platform::kHorizontalText, kHeaderTextSize);
    platform::_setcolor(kWhite);
    platform::_outtextxy(x, kHeaderTextY, text);
}

// The line between the time and event columns.
void draw_divider(int16_t top, int16_t bottom) {
    platform::_setcolor(kLightGrey);
    platform::_line(kDividerX, top, kDividerX, bottom);
}

// The fill covers the divider, so it is drawn again over the blanked row.
void blank_row(int16_t row) {
    ui::fill_box(kMarkerLeft, row_top(row), kEventRight, row_bottom(row), kBlack);
    draw_divider(row_top(row), row_bottom(row));
}

// The fill of a cell of the row: the cursor's cell stands out, and the whole
// cursor row while events are captured.
int16_t cell_colour(bool is_cursor, int16_t cell, int16_t cursor_column) {
    // Example: for the cursor row in capture mode both cells get kTableCaptureColour; otherwise
    // only the cell in cursor_column gets kTableCursorColour.
    if (!is_cursor) return kTableRowColour;
    if (timecode_mode == kTimecodeCapture) return kTableCaptureColour;
    return cell == cursor_column ? kTableCursorColour : kTableRowColour;
}

// Draws the marker box, then the time and event cells; the fill of each cell chooses its text
// colour.
void draw_row(int32_t event, int16_t row, bool is_cursor, int16_t cursor_column) {
    draw_timecode_list_marker(event, row, is_cursor);
    for (const int16_t cell : {kTimeColumn, kEventColumn}) {
        draw_timecode_list_entry(event, row, cell, cell_colour(is_cursor, cell, cursor_column));
    }
}

// ------------------------------------------------------------------ LEDs

void set_editor_leds(uint8_t state) {
    // POINT is lit apart from the array; COPY stays off with the MANUAL source because table_key
    // ignores COPY there; TO_MEM is always off while the editor runs.
    for (const int16_t key : kEditorBlinkKeys) set_key_led(key, state);
    set_key_led(KEY_POINT, state);
    set_key_led(KEY_COPY, manual_source() ? runtime::LED_OFF : state);
    if (cd_keys_usable()) {
        for (const int16_t key : kCdKeys) set_key_led(key, state);
    }
    set_key_led(KEY_TO_MEM, runtime::LED_OFF);
}

// ------------------------------------------------------------------ cursor

// Moves the cursor to an event on the page shown: the old cursor row turns
// ordinary, the new one is painted, and the event is previewed.
void move_on_page(int32_t event, int16_t row) {
    // The old row is repainted before the globals change, since it uses the old event and row; the
    // new row must be on the same page, because only the cursor row is redrawn (mode 3).
    draw_row(table_cursor_event, table_cursor_row, false, table_cursor_column);
    table_cursor_event = event;
    table_cursor_row = row;
    redraw_timecode_list_rows(table_cursor_event, table_cursor_row, table_cursor_column, 3);
    show_cursor_event(table_cursor_event, table_cursor_column);
}

// Moves the page and redraws all 14 rows without a preview; callers that change the event call
// show_cursor_event after it.
void show_page(int32_t event, int16_t row) {
    table_cursor_event = event;
    table_cursor_row = row;
    redraw_timecode_list_rows(table_cursor_event, table_cursor_row, table_cursor_column, 0);
}

// The row of the last event at the page's foot: row 14, or for a list of
// fewer events the row that keeps event 1 on row 1.
int16_t last_event_row() { return static_cast<int16_t>(std::min<int32_t>(kTableRows, event_count())); }

// Example: event 15 on row 1 goes to event 14 on row 14, the page 1..14. On event 1 with a row
// other than 1, the page is realigned to start at row 1, with no preview since the event stays the
// same.
void cursor_up() {
    if (table_cursor_event > 1) {
        if (table_cursor_row > 1) {
            move_on_page(table_cursor_event - 1, static_cast<int16_t>(table_cursor_row - 1));
            return;
        }
        show_page(table_cursor_event - 1, kTableRows);
        show_cursor_event(table_cursor_event, table_cursor_column);
    } else if (table_cursor_row != 1) {
        show_page(1, 1);
    }
}

// Example: with 30 events, event 14 on row 14 goes to event 15 on row 1, the page 15..28. On the
// last event, the row is realigned to last_event_row: with 20 events, event 20 on row 3 moves to
// row 14, the page 7..20.
void cursor_down() {
    if (table_cursor_event < event_count()) {
        if (table_cursor_row < kTableRows) {
            move_on_page(table_cursor_event + 1, static_cast<int16_t>(table_cursor_row + 1));
            return;
        }
        show_page(table_cursor_event + 1, 1);
        show_cursor_event(table_cursor_event, table_cursor_column);
    } else if (table_cursor_row != last_event_row()) {
        show_page(table_cursor_event, last_event_row());
    }
}

// Example: event 20 on row 5 gives before_page 15, so event 15 becomes the cursor on row 14, the
// page 2..15. Event 5 on row 8 gives -3, so the cursor moves to event 1 on row 4, and the page
// stays the same (it starts at -2, with rows 1..3 blank).
void page_up() {
    const int32_t before_page = table_cursor_event - table_cursor_row;  // the last event of the previous page
    if (before_page < 1) {
        if (table_cursor_event != 1) {
            move_on_page(1, static_cast<int16_t>(table_cursor_row - table_cursor_event + 1));
        } else if (table_cursor_row != 1) {
            show_page(1, 1);
        }
        return;
    }
    // The previous page ends on row 14, but never starts before event 1.
    show_page(before_page, static_cast<int16_t>(std::min<int32_t>(kTableRows, before_page)));
    // The event changed, so the new cursor event is previewed.
    show_cursor_event(table_cursor_event, table_cursor_column);
}

// Example: with 40 events, event 5 on row 5 gives next_page 15, the page 15..28 with the cursor on
// row 1. With 10 events, 15 > 10, so the cursor moves on the same page to event 10 on row 10.
void page_down() {
    const int32_t next_page = table_cursor_event - table_cursor_row + kTableRows + 1;  // its first event
    const int32_t count = event_count();
    if (count < next_page) {
        if (table_cursor_event != count) {
            move_on_page(count, static_cast<int16_t>(table_cursor_row + count - table_cursor_event));
        } else if (table_cursor_row != last_event_row()) {
            show_page(table_cursor_event, last_event_row());
        }
        return;
    }
    show_page(next_page, 1);
    show_cursor_event(table_cursor_event, table_cursor_column);
}

// Only the cursor row changes; entering the event column previews the event (and so performs it),
// while entering the time column previews nothing.
void change_column(int16_t column) {
    if (table_cursor_column == column) return;
    table_cursor_column = column;
    redraw_timecode_list_rows(table_cursor_event, table_cursor_row, table_cursor_column, 3);
    if (column == kEventColumn) show_cursor_event(table_cursor_event, table_cursor_column);
}

// Matches events whose text starts with F or G in either case; any index outside the list gives
// false.
bool holds_time_value(int32_t event) {
    if (!is_event_index(event)) return false;
    const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(timecode_event(event).text[0])));
    return letter == 'F' || letter == 'G';
}

// The time column is editable only with a source that has times; the MANUAL source shows no times
// there. The cursor is passed by reference, so the operation may move it.
void enter_key() {
    int32_t& c = table_cursor_event;
    if (table_cursor_column == kTimeColumn && !manual_source()) {
        table_operations.edit_time(c, table_cursor_row, table_cursor_column);
    } else if (table_cursor_column == kEventColumn && holds_time_value(c)) {
        table_operations.edit_value_time(c, table_cursor_row, table_cursor_column);
    }
}

// ------------------------------------------------------------------ loop

void wait_for_input(int16_t entry_key) {
    // Skipped entirely when the editor was entered with PLAY or OPEN_LIST; the loop clears that
    // entry key after its first use. While idle, it keeps the trackerball, mode wheels, background
    // tasks and fader overrides running.
    while (!runtime::is_input_pending() && list_open_request == 0 && entry_key != KEY_PLAY &&
           entry_key != KEY_OPEN_LIST) {
        runtime::read_trackerball(0);
        runtime::step_mode_wheels();
        runtime::run_background();
        end_expired_fader_overrides();  // the player does this only while a list plays
    }
}

// The play call blocks while the list plays, so the button and LED show pressed for its whole
// length; the editor message is restored afterwards. The result of play is not used.
void play_from_cursor(uint8_t autoplay) {
    set_key_led(KEY_PLAY, runtime::LED_ON);
    draw_transport_button(kPlayButton, true);
    table_operations.play(table_cursor_event, table_cursor_row, table_cursor_column, autoplay);
    draw_transport_button(kPlayButton, false);
    set_key_led(KEY_PLAY, runtime::LED_OFF);
    ui::show_message("%s", kEditTableMessage);
}

// The keys that only act on a table shown, with events under the cursor
// where they move or edit.
void table_key(int16_t key) {
    // Passed by reference so an operation can move the cursor and column in place.
    int32_t& c = table_cursor_event;
    int16_t& r = table_cursor_row;
    int16_t& column = table_cursor_column;
    // Moving, column changes and ENTER need an event under the cursor; the other operations are
    // passed the cursor even for an empty list.
    const bool events = event_count() > 0;
    switch (key) {
        case KEY_UP: if (events) cursor_up(); break;
        case KEY_DOWN: if (events) cursor_down(); break;
        case KEY_PAGE_UP: if (events) page_up(); break;
        case KEY_PAGE_DOWN: if (events) page_down(); break;
        case KEY_LEFT: if (events) change_column(kTimeColumn); break;
        case KEY_RIGHT: if (events) change_column(kEventColumn); break;
        case KEY_ENTER: if (events) enter_key(); break;
        case KEY_POINT: table_operations.select_groups(c, r, column); break;
        case KEY_DEL: table_operations.deselect(c, r, column); break;
        case KEY_CLR: table_operations.clear_groups(c, r, column); break;
        case KEY_COPY: if (!manual_source()) table_operations.copy(c, r, column); break;
        case KEY_INSERT_EVENTS: table_operations.insert(c, r, column); break;
        case KEY_ADD_EVENTS: table_operations.add(c, r, column); break;
        default: break;
    }
}

// Must list the same keys as table_key, or a key would be dispatched elsewhere or ignored.
bool is_table_key(int16_t key) {
    switch (key) {
        case KEY_UP: case KEY_DOWN: case KEY_PAGE_UP: case KEY_PAGE_DOWN: case KEY_LEFT: case KEY_RIGHT:
        case KEY_ENTER: case KEY_POINT: case KEY_DEL: case KEY_CLR: case KEY_COPY: case KEY_INSERT_EVENTS:
        case KEY_ADD_EVENTS:
            return true;
        default: return false;
    }
}

// The tests run in order: table keys, swallowed when the table is not shown; CD keys; play keys;
// screen keys pushed back for the timecode screen (which ends the loop); the other transport keys
// ignored; ESC left to end the loop. Any other key goes to the general dispatcher.
void handle_key(int16_t key) {
    if (is_table_key(key)) {
        if (table_shown()) table_key(key);
    } else if (key == KEY_EDIT_VALUE || key == KEY_PLUS || key == KEY_MINUS) {
        if (cd_keys_usable()) edit_cd_trigger_time(key);
    } else if (key == KEY_PLAY || key == KEY_OPEN_LIST) {
        play_from_cursor(key == KEY_OPEN_LIST ? 1 : 0);
    } else if ((key >= kFirstScreenKey && key <= kLastScreenKey) || key == KEY_EDIT_ITEM) {
        runtime::pushed_back_key = key;  // the timecode screen takes it
    } else if (key >= KEY_REC && key <= KEY_TIMECODE_MODE) {
        // the other transport keys do nothing while the table is open
    } else if (key != KEY_ESC) {
        runtime::dispatch_key(key);
    }
}

// The cursor goes to the player's last event when it lies in 1..count, else to 1; a list of up to
// 14 events always starts at event 1 on row 1. Example: event 5 with a kept row of 10 is clamped
// to row 5. Only KEY_EDIT draws the table here; with the other entry keys, the loop stops after
// its first key unless OPT_TIMECODE_PLAYING has been set by then.
void open_table(int16_t key) {
    const int32_t last = timecode_player.last_event;
    table_cursor_event = last >= 1 && last <= event_count() ? last : 1;
    if (event_count() <= kTableRows) {
        table_cursor_event = 1;
        table_cursor_row = 1;
    }
    // A page never starts before event 1.
    table_cursor_row = static_cast<int16_t>(std::min<int32_t>(table_cursor_row, table_cursor_event));
    if (key == KEY_EDIT) {
        draw_timecode_table_frame();
        redraw_timecode_list_rows(table_cursor_event, table_cursor_row, table_cursor_column, 0);
        show_cursor_event(table_cursor_event, table_cursor_column);
        ui::show_message("%s", kEditTableMessage);
    }
    ui::beep_interruptible(kOpenBeep_hz, kOpenBeep_ms);
}

// EDIT's button and LED are released whether the table still holds the
// panel or another panel took it meanwhile, so that they never stay pressed
// on a screen without the table. The transport panel is drawn again from the
// event the cursor leaves as the last one: the MANUAL fields showed the
// cursor's neighbours and now show that event and the next.
void close_table() {
    // Clears every timecode flash of the memories and playbacks.
    memories::master_timecode_flash.fill(0);
    playback::playback_timecode_flash.fill(0);
    for (const int16_t key : kEditorKeysOff) set_key_led(key, runtime::LED_OFF);
    // The panel mode is given back only when the table still holds the panel; the flag is cleared
    // afterwards in either case.
    if (table_shown()) ui::set_panel_mode(2);
    runtime::option_flags &= ~runtime::OPT_TIMECODE_PLAYING;
    // The transport panel, drawn next, starts from this event.
    timecode_player.last_event = table_cursor_event;
    redraw_timecode_transport();
    draw_transport_button(kEditButton, false);
    set_key_led(KEY_EDIT, runtime::LED_OFF);
}

}  // namespace

// The LEDs are set again on each pass, since a key's operation may change the source or the panel.
// A list open request is turned into ESC, so the loop ends and the timecode screen opens the list.
// A failed read, or a read of key 0, just waits again. Always returns 1.
int16_t edit_timecode_table(int16_t key) {
    open_table(key);
    int16_t entry_key = key;
    for (;;) {
        set_editor_leds(table_shown() ? runtime::LED_BLINK : runtime::LED_OFF);
        wait_for_input(entry_key);
        int16_t pressed = 0;
        if (list_open_request != 0) {
            pressed = KEY_ESC;  // the timecode screen opens the list
        } else if (entry_key == KEY_PLAY || entry_key == KEY_OPEN_LIST) {
            pressed = entry_key;
            entry_key = 0;
        } else if (!runtime::get_key(&pressed) || pressed == 0) {
            continue;
        }
        handle_key(pressed);
        if (!table_shown() || pressed == KEY_ESC || runtime::pushed_back_key != 0) break;
    }
    close_table();
    return 1;
}

// ------------------------------------------------------------------ drawing

void draw_timecode_table_frame() {
    // When a fader view is shown, its picture is saved, its flags are cleared, and the area x
    // 229..639, y 107..479 is blanked before the table takes the panel.
    auto& flags = runtime::option_flags;
    if ((flags & (runtime::OPT_TABLE_VIEW | runtime::OPT_ANALOGUE_VIEW)) != 0) {
        ui::save_panel_picture();
        flags &= ~(runtime::OPT_TABLE_VIEW | runtime::OPT_ANALOGUE_VIEW);
        ui::fill_box(kFaderViewLeft, kFaderViewTop, kFaderViewRight, kFaderViewBottom, kBlack);
    }
    if ((flags & runtime::OPT_SEQUENCE_PANEL) == 0) ui::draw_sequence_panel();
    flags &= ~(runtime::OPT_CUE_GRID | runtime::OPT_MEMORY_LIST | runtime::OPT_FIXTURE_PANEL_RESTORED);
    flags |= runtime::OPT_TIMECODE_PLAYING;
    for (const int16_t key : kPanelKeys) set_key_led(key, runtime::LED_OFF);

    // The title is centred in the 401-pixel panel width: its left edge is panel left plus half of
    // (401 minus cell width times length).
    ui::fill_box(kPanelLeft, kPanelTop, kPanelRight, kPanelBottom, kBlack);
    ui::fill_box(kPanelLeft, kPanelTop, kPanelRight, kTitleBottom, kBlue);
    const char* title = manual_source() ? "CUE-LIST" : "TIMECODE-TABLE";
    const auto title_x = static_cast<int16_t>(kPanelLeft + (kPanelRight - kPanelLeft + 1 -
                                                            platform::kDefaultFontCellPx * std::strlen(title)) / 2);
    ui::draw_bitmap_text(title_x, kTitleTextY, kWhite, title);
    ui::fill_box(kPanelLeft, kHeaderTop, kPanelRight, kHeaderBottom, kDarkGrey);
    draw_header_text(kTimeTextX, manual_source() ? "EVENT-NUMBER" : "TIME (hh/mm/ss/ff)");
    draw_header_text(kEventTextX, "EVENTS");
    // The divider runs from the top of row 1 (y 271) to the bottom of row 14 (y 477).
    draw_divider(row_top(1), row_bottom(kTableRows));
}

// Example: cursor event 20 on row 6 gives page_start 15, so rows 1..14 show events 15..28, and
// rows past the count are blanked. With an empty list, every row is blanked, and the cursor cell
// is then painted alone.
void redraw_timecode_list_rows(int32_t cursor_event, int16_t cursor_row, int16_t column, int16_t mode) {
    int16_t first = 1, last = kTableRows;
    if (mode == 1) last = cursor_row;
    if (mode == 2) first = cursor_row;
    if (mode == 3) first = last = cursor_row;
    // Keeps modes 1..3 within rows 1..14 when cursor_row lies outside them.
    first = std::max<int16_t>(first, 1);
    last = std::min(last, kTableRows);
    const int32_t page_start = cursor_event - cursor_row + 1;
    for (int16_t row = first; row <= last; ++row) {
        const int32_t event = page_start + row - 1;
        if (event >= 1 && event <= event_count()) {
            draw_row(event, row, row == cursor_row, column);
        } else {
            blank_row(row);
        }
    }
    if (event_count() == 0 && cursor_row >= first && cursor_row <= last) {
        paint_timecode_list_cell(cursor_row, column, kTableCursorColour);  // an empty list: the cursor alone
    }
}

// Any column other than kTimeColumn paints the event cell.
void paint_timecode_list_cell(int16_t row, int16_t column, int16_t colour) {
    const bool time = column == kTimeColumn;
    ui::fill_box(time ? kTimeLeft : kEventLeft, row_top(row), time ? kTimeRight : kEventRight, row_bottom(row), colour);
}

void paint_timecode_marker_cell(int16_t row, int16_t colour) {
    ui::fill_box(kMarkerLeft, row_top(row), kMarkerRight, row_bottom(row), colour);
}

// The fill is painted first so the old text is erased; an event outside the list, or the time
// column with the MANUAL source, leaves only the fill.
void draw_timecode_list_entry(int32_t event, int16_t row, int16_t column, int16_t colour) {
    paint_timecode_list_cell(row, column, colour);
    if (event < 1 || event > event_count()) return;
    const TimecodeEvent& e = timecode_event(event);
    if (column == kTimeColumn) {
        if (manual_source()) return;
        draw_text(kTimeTextX, row_text_y(row), text_colour_on(colour), format_event_time(e.time).data());
        return;
    }
    draw_text(kEventTextX, row_text_y(row), text_colour_on(colour), format_event_row_text(event_text(e)).data());
}

// The test checks the slash after "hh" in the last 11 characters. For a row text ending
// "12/34/56/07", the x is the event text's start plus the pixel width of everything before "12".
int16_t timecode_row_time_x(int32_t event) {
    if (event < 1 || event > event_count()) return kEventTextX;
    const EventLine line = format_event_row_text(event_text(timecode_event(event)));
    const std::string_view text(line.data());
    // The time closes the row text of F and G events: "hh/mm/ss/ff".
    constexpr size_t kTimeChars = 11;
    if (text.size() < kTimeChars || text[text.size() - kTimeChars + 2] != '/') return kEventTextX;
    const std::string_view before = text.substr(0, text.size() - kTimeChars);
    return static_cast<int16_t>(kEventTextX + platform::text_width_px(platform::kSmallFont, kTextSize, before));
}

// A red box marks an event carrying either mark flag.
void draw_timecode_list_marker(int32_t event, int16_t row, bool is_cursor) {
    const bool marked = event >= 1 && event <= event_count() &&
                        (timecode_event(event).flags & (EVENT_MARK_1 | EVENT_MARK_2)) != 0;
    paint_timecode_marker_cell(row, marked ? kRed : kBlack);
    std::array<char, 8> number{};
    // Zero-padded to five digits, e.g. event 42 prints "00042"; the 8-byte buffer holds at most 7
    // characters.
    std::snprintf(number.data(), number.size(), "%05d", event);
    // Cursor colour takes precedence over the mark colour.
    const int16_t colour = is_cursor ? kLightCyan : marked ? kYellow : kCyan;
    ui::draw_small_text(kMarkerTextX, static_cast<int16_t>(row_text_y(row) + 1), colour, number.data());
}

// Events outside 1..count preview nothing. In the event column, the event is executed first. The
// MANUAL source then shows the neighbours in the LAST and NEXT fields; other sources show the
// event's time on the clock and place the CD there.
void show_cursor_event(int32_t event, int16_t column) {
    if (event < 1 || event > event_count()) return;
    if (column == kEventColumn) execute_timecode_event(event);
    if (manual_source()) {
        format_timecode_event_text(event - 1, event + 1);  // the events around the cursor
        return;
    }
    const double t = timecode_event(event).time;
    draw_timecode_digits(t);
    place_cd_at(t, false);
}

// The rows above and below get the colour where the page has them; the play row itself is always
// light cyan.
void draw_play_position_marker(int16_t row, int16_t colour) {
    if (row > 1) paint_timecode_list_cell(static_cast<int16_t>(row - 1), kTimeColumn, colour);
    if (row < kTableRows) paint_timecode_list_cell(static_cast<int16_t>(row + 1), kTimeColumn, colour);
    paint_timecode_list_cell(row, kTimeColumn, kLightCyan);
}

// Event 0 shows only NEXT on the row. Otherwise LAST goes above unless on row 1 or event 1, the
// arrow goes on the row in the colour given, and NEXT goes below when row 15 is not needed and a
// next event exists.
void draw_cue_list_markers(int32_t event, int16_t row, int16_t colour) {
    const auto marker = [](int16_t r, int16_t fill, const char* text) {
        paint_timecode_list_cell(r, kTimeColumn, fill);
        ui::draw_bitmap_text(kTimeTextX, row_text_y(r), kYellow, text);
    };
    if (event == 0) {
        marker(row, kRed, "NEXT");
        return;
    }
    if (row > 1 && event > 1) marker(static_cast<int16_t>(row - 1), kRed, "LAST");
    marker(row, colour, "-->");
    if (row < kTableRows && event + 1 <= event_count()) marker(static_cast<int16_t>(row + 1), kRed, "NEXT");
}

}  // namespace synchro
