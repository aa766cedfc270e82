/*
 * Runs PROGRAM POINTCUE, which edits one cue slot's pointcue record: its point memory and fade
 * mode, its delay, fade and hold times, its link mode and its linked cue. program_pointcue
 * resolves the slot from its arguments, or from the live cue when mode is 0, and waits out the
 * EDIT ITEM hold. It records the slot in open_slot and sets pointcue_edit_cue, then
 * open_edit_record fills pointcue_edit_record from the stored record or from the show's default
 * times. The dialog loop calls the row editors on that record. Editing the point memory loads it
 * into the programmer and hands keys to the main dispatcher until ENTER or ESC. A store goes
 * through store_and_show, which recalls the stored cue memory; leaving restores panels and LEDs
 * and sets pointcue_edit_cue back to -1.
 */
#include "playback/program_pointcue.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "datafiles/cue_memory_file.h"
#include "memories/cue_memories.h"
#include "memories/memories.h"
#include "memories/memory_list.h"
#include "memories/memory_store.h"
#include "platform/graphics.h"
#include "playback/commands.h"
#include "playback/cue_tables.h"
#include "playback/key_groups.h"
#include "playback/link_dialogs.h"
#include "playback/pointcue_programming.h"
#include "programmer/fader_panel.h"
#include "programmer/fixture_pages.h"
#include "runtime/config_records.h"
#include "runtime/console_flags.h"
#include "runtime/console_state.h"
#include "runtime/key_codes.h"
#include "runtime/key_dispatch.h"
#include "runtime/key_leds.h"
#include "runtime/key_reader.h"
#include "runtime/main_loop.h"
#include "runtime/mouse_input.h"
#include "runtime/one_based.h"
#include "setup/setup_data.h"
#include "ui/counters.h"
#include "ui/helpers.h"
#include "ui/memory_access.h"
#include "ui/message_line.h"
#include "ui/panel_modes.h"
#include "ui/panels.h"
#include "ui/value_table.h"

namespace playback {

// The highlighted row, 1..kPointcueRows, kept between dialogs. UP and DOWN stop at the ends
// instead of wrapping.
int16_t pointcue_dialog_row = 1;

namespace {

// The slot the open dialog edits.
struct DialogSlot {
    int16_t page = 1;
    int16_t cue = 1;
    int16_t point = 1;
    int16_t slot = 1;
};
// Set by program_pointcue before the record is opened; the title, the programmer loading and the
// store all read it.
DialogSlot open_slot{};

}  // namespace

// Returns the row and the open slot to their defaults of 1.
void reset_program_pointcue_globals() {
    pointcue_dialog_row = 1;
    open_slot = {};
}

namespace {

using runtime::set_key_led;
namespace keys = runtime;

constexpr const char* kDialogMessage = "PROGRAM POINTCUE (ESC=CANCEL)";
// Indexed by fade mode 0..kLastPointcueFadeMode; the cell shows each text after the number mode +
// 1.
constexpr const char* kFadeModeTexts[] = {"ONLY FADEPERMISSION", "FADE ALL CHANNELS",  "NO FADING",
                                          "FADEPERCENTAGE 100%", "LTP-DIMMERS FADE",   "LTP-DIMMERS + SNAP"};
constexpr const char* kFadeModeMessages[] = {
    "1=FADE CHANNELS WITH FADEPERMISSION", "2=FADING ENABLED FOR ALL CHANNELS", "3=FADING DISABLED FOR ALL CHANNELS",
    "4=FADING WITH FADEPERCENTAGE 100%",   "5=FADING WITH LTP-DIMMERS",         "6=FADING WITH LTP-DIMMERS + SNAP"};
// Index 1 when link_mode is 1, and index 0 for any other value.
constexpr const char* kLinkModeTexts[] = {"LINK ONLY DEFINED CHANNELS", "GLOBAL CUE LINKED"};
// Per row 1..7.
constexpr const char* kRowLabels[] = {"",           "PROG.", "DELAY-IN TIME", "FADE-IN TIME", "DELAY-OUT TIME",
                                      "FADE-OUT TIME", "LINK",  "HOLD TIME"};
// Indexed by row; the memory and link rows have no time, so their names are empty.
constexpr const char* kFieldNames[] = {"", "", "DELAY-IN", "FADE-IN", "DELAY-OUT", "FADE-OUT", "", "HOLD"};
constexpr const char* kTimePrompts[] = {"",
                                        "",
                                        "Delay-in Time @ Min @ Sec @ mSec",
                                        "Fade-in Time @ Min @ Sec @ mSec",
                                        "Delay-out Time @ Min @ Sec @ mSec",
                                        "Fade-out Time @ Min @ Sec @ mSec",
                                        "",
                                        "Hold Time @ Min @ Sec @ mSec"};
// The show default (1..5: delay in, fade in, delay out, fade out, hold) of each row.
constexpr int kRowDefault[] = {0, 0, 1, 2, 3, 4, 0, 5};
// Passed to the time entry as its minutes limit.
constexpr int16_t kTimeEntryMinutes = 50;
// The panel mode used while a point memory is being edited.
constexpr uint8_t kCueMemoryPanel = 3;
constexpr uint8_t kPlaybackWheels = 4;

// The dialog's window over the fixture panel (the right-hand area under the
// sequence panel), so that the sequence panel stays in view and the panel
// switch on leaving redraws all the dialog covered.
constexpr int16_t kWinLeft = 229, kWinTop = 239, kWinRight = 639, kWinBottom = 479;
constexpr int16_t kRightAreaTop = 105;  // the whole right panel, sequence panel included
// The timing diagram's baseline and raised level; the y axis runs downward, so the hold is drawn
// above the baseline.
constexpr int16_t kDiagramBase = 300, kDiagramTop = 274;
constexpr int16_t kLabelX = 236, kValueX = 400, kValueRight = 634;
constexpr int16_t kFadeCellX = 505;
// row_y gives y = 350 + 16 × (row − 1), so row 1 is at 350 and row 7 at 446; the column heads sit
// one step higher, at 334.
constexpr int16_t kTableTop = 350, kRowStep = 16;
// The screen box where the linked cue is drawn and chosen.
constexpr LinkField kLinkedField{470, 316, 634, 327, 1};
// Text and background colours for the selected and plain fields.
constexpr int16_t kSelectedText = 11, kSelectedBack = 5, kPlainText = 3, kPlainBack = 0;

// Blinked on every pass of the dialog loop; EDIT VALUE is set separately, by row.
constexpr int16_t kDialogKeys[] = {keys::KEY_CUE,       keys::KEY_DOWN,      keys::KEY_UP,        keys::KEY_ESC,
                                   keys::KEY_ENTER,     keys::KEY_FADE_MODE, keys::KEY_THRESHOLD, keys::KEY_CLR,
                                   keys::KEY_LINK_CUE,  keys::KEY_ADD_EVENTS, keys::KEY_EDIT_ITEM};
// Switched off when the dialog is left, whether it stored or cancelled.
constexpr int16_t kLeavingKeysOff[] = {keys::KEY_DOWN,       keys::KEY_UP,         keys::KEY_LAST,      keys::KEY_NEXT,
                                       keys::KEY_ESC,        keys::KEY_ENTER,      keys::KEY_LOOP_COUNTER,
                                       keys::KEY_FADE_MODE,  keys::KEY_LINK_CUE,   keys::KEY_CLR,
                                       keys::KEY_INSERT_EVENTS, keys::KEY_THRESHOLD, keys::KEY_ADD_EVENTS,
                                       keys::KEY_EDIT_ITEM,  keys::KEY_EDIT_VALUE};
// Dark while a point memory is being edited, since those commands are either kept from the
// dispatcher or not wanted there.
constexpr int16_t kMemoryEditKeysOff[] = {keys::KEY_DOWN,       keys::KEY_UP,        keys::KEY_LAST,
                                          keys::KEY_NEXT,       keys::KEY_GET_MEMORY, keys::KEY_PAGE_UP,
                                          keys::KEY_PAGE_DOWN,  keys::KEY_LOOP_COUNTER, keys::KEY_FADE_MODE,
                                          keys::KEY_THRESHOLD,  keys::KEY_CLR,       keys::KEY_INSERT_EVENTS,
                                          keys::KEY_LINK_CUE,   keys::KEY_ADD_EVENTS};
// Dark during a time entry so that only the digit, ESC and ENTER keys show as active.
constexpr int16_t kTimeEditKeysOff[] = {keys::KEY_CLR,  keys::KEY_THRESHOLD, keys::KEY_FADE_MODE, keys::KEY_ADD_EVENTS,
                                        keys::KEY_LAST, keys::KEY_NEXT,      keys::KEY_GET_MEMORY};

using runtime::at;
bool flag(uint32_t word, uint32_t bit) { return (word & bit) != 0; }
bool cue_screen_shown() { return flag(runtime::mode_flags, runtime::MODE_CUE_SCREEN); }
bool key_held(int16_t key) { return runtime::key_down_table[at(key)] != 0; }
// The time rows run from delay-in to hold, with the link row taken out between them.
bool is_time_row(int16_t row) { return row >= kPointcueRowDelayIn && row <= kPointcueRowHold && row != kPointcueRowLink; }

PointcueRecord& edit() { return pointcue_edit_record; }
bool in_use() { return (edit().flags & CUE_RECORD_IN_CUE) != 0; }
// The record has a point memory to show: fade mode and times may be edited.
bool has_point_memory() { return in_use() && edit().point_memory >= 1; }
// True when the pack buffer exists and holds at least one entry, i.e. there is something to become
// a new point memory.
bool buffer_exists() { return memories::pack_buffer != nullptr && memories::pack_count > 0; }

uint16_t show_default(int k) {
    // Setting k (1..5) is a 16-bit value at kSetupDefaultTimes + 2 × (k − 1), so k = 3 reads 4
    // bytes past the start.
    return setup::setup_data.u16(setup::kSetupDefaultTimes + 2 * static_cast<size_t>(k - 1));
}

// Any row that is not one of the four named ones returns hold, so callers pass only time rows.
uint16_t& row_time(PointcueRecord& r, int16_t row) {
    switch (row) {
    case kPointcueRowDelayIn: return r.delay_in;
    case kPointcueRowFadeIn: return r.fade_in;
    case kPointcueRowDelayOut: return r.delay_out;
    case kPointcueRowFadeOut: return r.fade_out;
    default: return r.hold;
    }
}

// Drops bit 0 unless the record still links a cue (a link alone keeps it in use).
void drop_in_use_unless_linked(PointcueRecord& r) {
    if (r.linked_cue == 0) r.flags = static_cast<uint8_t>(r.flags & ~CUE_RECORD_IN_CUE);
}

// The time a key is awaited the console runs on: trackerball, wheels and the
// background poll, so the point memory's pan and tilt follow the ball.
int16_t next_key() {
    // While no key is queued, the trackerball, the mode wheels and the background tasks keep
    // running; 0 comes back when get_key returns no key.
    while (!runtime::is_input_pending()) {
        runtime::read_trackerball(0);
        runtime::step_mode_wheels();
        runtime::run_background();
    }
    int16_t key = 0;
    return runtime::get_key(&key) ? key : 0;
}

// --- painters -------------------------------------------------------------------

void text_at(int16_t x, int16_t y, int16_t colour, const char* text) {
    platform::_setcolor(colour);
    platform::_outtextxy(x, y, text);
}

void draw_field(int16_t x, int16_t y, int16_t right, const char* text, bool selected) {
    // The box spans y − 2 to y + 9 in the selected or plain background. Null or empty text leaves
    // just the box, which still shows the selection.
    ui::fill_box(x, static_cast<int16_t>(y - 2), right, static_cast<int16_t>(y + 9), selected ? kSelectedBack : kPlainBack);
    if (text != nullptr && text[0] != '\0') {
        text_at(static_cast<int16_t>(x + 3), y, selected ? kSelectedText : kPlainText, text);
    }
}

int16_t row_y(int16_t row) { return static_cast<int16_t>(kTableTop + (row - 1) * kRowStep); }

void draw_pointcue_time(int16_t row, bool selected) {
    // Times are shown only while a point memory exists; otherwise the box is drawn empty.
    const bool shown = has_point_memory();
    const std::array<char, 24> text = format_pointcue_time(row_time(edit(), row));
    draw_field(kValueX, row_y(row), kValueRight, shown ? text.data() : nullptr, selected);
}

void draw_pointcue_memory_cell(bool selected) {
    // The memory cell ends 4 pixels before the fade-mode cell at x 505; both cells sit on the
    // memory row.
    const bool defined = in_use() && edit().point_memory >= 1;
    draw_field(kValueX, row_y(kPointcueRowMemory), static_cast<int16_t>(kFadeCellX - 4), defined ? "defined" : "empty",
               selected);
}

void draw_pointcue_fade_mode(bool selected) {
    std::array<char, 32> text{};
    if (has_point_memory()) {
        // A mode above kLastPointcueFadeMode shows as mode 0. Fade mode 2, for example, reads "3
        // NO FADING", and the cell is empty with no point memory.
        const uint8_t mode = edit().fade_mode <= kLastPointcueFadeMode ? edit().fade_mode : 0;
        std::snprintf(text.data(), text.size(), "%d %s", mode + 1, kFadeModeTexts[mode]);
    }
    draw_field(kFadeCellX, row_y(kPointcueRowMemory), kValueRight, text.data(), selected);
}

void draw_pointcue_link_mode(bool selected) {
    draw_field(kValueX, row_y(kPointcueRowLink), kValueRight, kLinkModeTexts[edit().link_mode == 1 ? 1 : 0], selected);
}

void draw_pointcue_linked_cue() { draw_link_field(kLinkedField, edit().linked_cue); }

// Repaints every value. The memory row's selection highlights both the memory cell and the
// fade-mode cell, because they share that row.
void draw_pointcue_record_row(int16_t selected) {
    draw_pointcue_linked_cue();
    draw_pointcue_memory_cell(selected == kPointcueRowMemory);
    draw_pointcue_fade_mode(selected == kPointcueRowMemory);
    for (int16_t row = kPointcueRowDelayIn; row <= kPointcueRowHold; ++row) {
        if (row == kPointcueRowLink) draw_pointcue_link_mode(selected == row);
        else draw_pointcue_time(row, selected == row);
    }
}

// Draws the timing trace: flat from 240 to 280, rising to 320, held until 380, falling to 420 and
// flat again to 460. Each phase is labelled at its segment.
void draw_timing_diagram() {
    platform::_setcolor(0);
    constexpr int16_t x0 = 240, x1 = 280, x2 = 320, x3 = 380, x4 = 420, x5 = 460;
    platform::_line(x0, kDiagramBase, x1, kDiagramBase);
    platform::_line(x1, kDiagramBase, x2, kDiagramTop);
    platform::_line(x2, kDiagramTop, x3, kDiagramTop);
    platform::_line(x3, kDiagramTop, x4, kDiagramBase);
    platform::_line(x4, kDiagramBase, x5, kDiagramBase);
    text_at(x0, static_cast<int16_t>(kDiagramBase + 4), 0, "DELAY IN");
    text_at(static_cast<int16_t>(x1 + 4), static_cast<int16_t>(kDiagramBase - 18), 0, "FADE IN");
    text_at(x3, static_cast<int16_t>(kDiagramBase - 18), 0, "FADE OUT");
    text_at(x4, static_cast<int16_t>(kDiagramBase + 4), 0, "DELAY OUT");
    text_at(static_cast<int16_t>(x2 + 14), static_cast<int16_t>(kDiagramTop - 12), 0, "HOLD");
    text_at(static_cast<int16_t>(x5 + 4), static_cast<int16_t>(kDiagramBase - 4), 0, "...LINKED CUE");
}

void draw_pointcue_dialog() {
    ui::fill_box(kWinLeft, kWinTop, kWinRight, kWinBottom, 7);
    platform::_setcolor(15);
    platform::_rectangle(kWinLeft, kWinTop, kWinRight, kWinBottom);
    ui::fill_box(static_cast<int16_t>(kWinLeft + 1), static_cast<int16_t>(kWinTop + 1),
                 static_cast<int16_t>(kWinRight - 1), static_cast<int16_t>(kWinTop + 14), 1);
    std::array<char, 80> title{};
    const std::string_view name = cue_slot_name(open_slot.slot);
    // Point 1 is the cue itself; other points show as cue.(point − 1), so cue 4 point 3 reads "CUE
    // 4.2".
    if (open_slot.point == 1) {
        std::snprintf(title.data(), title.size(), "CUE PG %d-CUE %d %.*s", open_slot.page, open_slot.cue,
                      static_cast<int>(name.size()), name.data());
    } else {
        std::snprintf(title.data(), title.size(), "POINTCUE PG %d-CUE %d.%d %.*s", open_slot.page, open_slot.cue,
                      open_slot.point - 1, static_cast<int>(name.size()), name.data());
    }
    text_at(static_cast<int16_t>(kWinLeft + 6), static_cast<int16_t>(kWinTop + 4), 15, title.data());
    draw_timing_diagram();
    text_at(kLabelX, static_cast<int16_t>(kTableTop - kRowStep), 0, "DATA");
    text_at(kValueX, static_cast<int16_t>(kTableTop - kRowStep), 0, "POINT-MEMORY");
    text_at(kFadeCellX, static_cast<int16_t>(kTableTop - kRowStep), 0, "FADE-MODE");
    // Row labels 1..kPointcueRows at each row's y, in colour 0.
    for (int16_t row = 1; row <= kPointcueRows; ++row) text_at(kLabelX, row_y(row), 0, kRowLabels[row]);
}

void redraw_pointcue_dialog() {
    // Any table or analogue view is closed and its picture saved, and the right area is blanked,
    // before the dialog is drawn over it.
    if (flag(runtime::option_flags, runtime::OPT_TABLE_VIEW | runtime::OPT_ANALOGUE_VIEW)) {
        runtime::option_flags &= ~(runtime::OPT_TABLE_VIEW | runtime::OPT_ANALOGUE_VIEW);
        ui::save_panel_picture();
        ui::fill_box(kWinLeft, kRightAreaTop, kWinRight, kWinBottom, 0);
    }
    if (!flag(runtime::option_flags, runtime::OPT_SEQUENCE_PANEL)) ui::draw_sequence_panel();
    runtime::option_flags &= ~(runtime::OPT_SCREEN_FIELD | runtime::OPT_FIXTURE_PANEL_RESTORED);
    for (const int16_t key : {keys::KEY_PANEL_1, keys::KEY_PANEL_2, keys::KEY_PANEL_3}) set_key_led(key, runtime::LED_OFF);
    // The wheels are switched to playback mode only when they are elsewhere; only then is CUE lit
    // on both LEDs.
    if (runtime::display_mode != kPlaybackWheels) {
        ui::select_wheel_mode(kPlaybackWheels);
        set_key_led(keys::KEY_CUE, runtime::LED_ON_BOTH);
    }
    draw_pointcue_dialog();
    draw_pointcue_record_row(pointcue_dialog_row);
    ui::show_message("%s", kDialogMessage);
}

// --- the rows' editors ---------------------------------------------------------------

void clear_pointcue_memory() {
    // The record stays in use if it still links a cue; the whole row is redrawn because the times
    // and fade mode disappear with the memory.
    edit().point_memory = kNoPointMemory;
    drop_in_use_unless_linked(edit());
    draw_pointcue_record_row(pointcue_dialog_row);
}

void select_pointcue_fade_mode() {
    // Nothing happens without a point memory. Otherwise the mode steps from 0 to 5 and back to 0,
    // and its full text is shown until the key is released.
    if (!has_point_memory()) return;
    ui::beep(800, 25);
    PointcueRecord& r = edit();
    r.fade_mode = r.fade_mode >= kLastPointcueFadeMode ? 0 : static_cast<uint8_t>(r.fade_mode + 1);
    draw_pointcue_fade_mode(true);
    ui::show_message("%s", kFadeModeMessages[r.fade_mode]);
    runtime::wait_key_release(keys::KEY_FADE_MODE);
}

void toggle_pointcue_link_mode() {
    // Toggles between 0 and 1 whether or not a point memory exists.
    edit().link_mode = edit().link_mode == 0 ? 1 : 0;
    draw_pointcue_link_mode(true);
}

void edit_pointcue_time(int16_t row) {
    if (!has_point_memory() || !is_time_row(row)) return;
    ui::beep(800, 25);
    // Clears the cue panel and memory state flags before the entry; the cue panel is repainted at
    // the end.
    runtime::option_flags &= ~(runtime::OPT_CUE_PANEL | runtime::OPT_MEMORY_STATE_SHOWN);
    for (int16_t key = keys::KEY_DIGIT_0; key <= keys::KEY_BACK; ++key) set_key_led(key, runtime::LED_BLINK);
    set_key_led(keys::KEY_ESC, runtime::LED_BLINK);
    set_key_led(keys::KEY_ENTER, runtime::LED_BLINK);
    for (const int16_t key : kTimeEditKeysOff) set_key_led(key, runtime::LED_OFF);
    ui::fill_box(2, 282, 220, 314, 4);
    text_at(13, 290, 14, kFieldNames[row]);
    ui::show_message("EDIT TIME (SECONDS)");
    // The entry starts from the row's show default.
    const int32_t entered = edit_timing_value(kTimeEntryMinutes, kTimePrompts[row],
                                              static_cast<int16_t>(pointcue_row_default(row)));
    // A result outside 0..kPointcueLongestTime is not ignored: pointcue_time_after_entry turns it
    // into infinite or the default.
    row_time(edit(), row) = pointcue_time_after_entry(row, entered);
    for (int16_t key = keys::KEY_DIGIT_0; key <= keys::KEY_BACK; ++key) set_key_led(key, runtime::LED_OFF);
    set_key_led(keys::KEY_ESC, runtime::LED_OFF);
    set_key_led(keys::KEY_ENTER, runtime::LED_OFF);
    ui::redraw_cue_panel();
}

void load_pointcue_memory_into_programmer(int16_t cue, int16_t point, int16_t page) {
    // The programmer is pointed at this cue location before the stored slot's point memory is
    // read; kNoPointMemory is used when the slot has no record.
    memories::programmer_cue_page = page;
    memories::programmer_cue_number = cue;
    memories::programmer_cue_point = point;
    memories::programmer_from_cue = 1;
    const PointcueRecord* stored = programmed_pointcue(cue_slot_of(page, cue, point));
    memories::programmer_cue_memory = stored != nullptr ? stored->point_memory : kNoPointMemory;
    if (flag(runtime::option_flags, runtime::OPT_CUE_PANEL)) {
        ui::draw_current_memory_label(memories::current_memory, page, cue, point, memories::programmer_cue_memory);
    }
    // The base memory is unpacked, the work buffers are taken into the programmer and the result
    // is sent to the stage, in that order, so the stage shows the point memory being edited.
    ui::unpack_base_memory();
    memories::take_work_buffers_into_programmer();
    memories::send_programmer_to_stage();
    memories::update_memory_list_page();
    memories::mark_current_memory(memories::current_memory, memories::current_memory);
    programmer::update_fixture_key_leds();
    // On the cue screen the memory panel, faders and table view are not repainted, since that
    // screen covers them.
    if (!cue_screen_shown()) {
        ui::redraw_memory_panel();
        programmer::refresh_faders();
        ui::refresh_table_view();
    }
}

// Keys the point-memory editing keeps from the dispatcher: the memory and
// show commands, and the cue keys on the cue screen.
bool ignored_while_editing(int16_t key) {
    switch (key) {
    case keys::KEY_EDIT_ITEM:
    case keys::KEY_SHIFT:
    case keys::KEY_GET_MEMORY:
    case keys::KEY_TO_MEM:
    case keys::KEY_LAST:
    case keys::KEY_NEXT:
    case keys::KEY_STORE_NEXT: return true;
    default: break;
    }
    // Two further ranges are kept back: the keys from LOAD to SETUP and from PLAY to TIMECODE
    // MODE, with the fixture keys added on the cue screen.
    if (key >= keys::KEY_LOAD && key <= keys::KEY_SETUP) return true;
    if (key >= keys::KEY_PLAY && key <= keys::KEY_TIMECODE_MODE) return true;
    return cue_screen_shown() && key >= keys::KEY_FIXTURE_1 && key <= keys::KEY_FIXTURE_70;
}

void edit_pointcue_memory() {
    PointcueRecord& r = edit();
    // With no memory yet, the cue work buffer is freed and the record marked as holding a new
    // memory, so editing starts from empty.
    if (r.point_memory < 1) {
        memories::free_cue_work_buffer();
        r.point_memory = kNewPointMemory;
        r.flags |= CUE_RECORD_IN_CUE;
    }
    runtime::option_flags |= runtime::OPT_MEMORY_STATE_SHOWN;
    ui::beep(800, 50);
    for (const int16_t key : kMemoryEditKeysOff) set_key_led(key, runtime::LED_OFF);
    set_key_led(keys::KEY_ENTER, runtime::LED_BLINK);
    if (cue_screen_shown()) programmer::set_fixture_page(runtime::fixture_page);
    draw_pointcue_record_row(pointcue_dialog_row);
    load_pointcue_memory_into_programmer(open_slot.cue, open_slot.point, open_slot.page);
    ui::set_panel_mode(kCueMemoryPanel);
    for (;;) {
        set_key_led(keys::KEY_ESC, runtime::LED_BLINK);
        const int16_t key = next_key();
        if (key == keys::KEY_ESC) break;
        // ESC leaves without packing, key 0 and the kept-back keys are skipped, and every other
        // key goes to the dispatcher. ENTER is dispatched first and then packs the work buffer
        // before leaving.
        if (key == 0 || ignored_while_editing(key)) continue;
        runtime::dispatch_key(key);
        if (key == keys::KEY_ENTER) {
            memories::pack_cue_work_buffer();
            break;
        }
    }
    set_key_led(keys::KEY_ENTER, runtime::LED_OFF);
    runtime::option_flags &= ~runtime::OPT_MEMORY_STATE_SHOWN;
    // A new memory that ended with nothing packed is undone: the memory goes back to 0, and the
    // in-use bit goes unless a cue is linked.
    if (r.point_memory == kNewPointMemory && !buffer_exists()) {
        r.point_memory = 0;
        drop_in_use_unless_linked(r);
    }
}

// --- opening, the loop and leaving --------------------------------------------------------

void open_edit_record(int16_t mode) {
    PointcueRecord& r = edit();
    const PointcueRecord* stored = programmed_pointcue(open_slot.slot);
    // With no stored record, the fade-in, hold and delay-out defaults are set. Mode 1 also sets
    // delay-in and fade-out and takes a new memory when the pack buffer has contents.
    if (stored == nullptr) {
        r = PointcueRecord{};
        r.fade_in = show_default(2);
        r.hold = show_default(5);
        r.delay_out = show_default(3);
        if (mode == 1) {
            r.delay_in = show_default(1);
            r.fade_out = show_default(4);
            if (buffer_exists()) {
                r.point_memory = kNewPointMemory;
                r.flags |= CUE_RECORD_IN_CUE;
            }
        }
        return;
    }
    r = *stored;
    // In mode 0 the stored record is kept as it is, and its point memory is loaded into the cue
    // work buffer for editing.
    if (mode == 0) {
        memories::load_cue_work_buffer(r.point_memory);
        return;
    }
    // In any other mode all five times are reset to the show defaults and the record is marked in
    // use.
    r.delay_in = show_default(1);
    r.fade_in = show_default(2);
    r.delay_out = show_default(3);
    r.fade_out = show_default(4);
    r.hold = show_default(5);
    r.flags |= CUE_RECORD_IN_CUE;
    // A point memory outside 1..datafiles::kCueMemories is replaced by a new one when the pack
    // buffer has contents, and cleared otherwise.
    if (r.point_memory < 1 || r.point_memory > datafiles::kCueMemories) {
        if (buffer_exists()) {
            r.point_memory = kNewPointMemory;
        } else {
            r.point_memory = 0;
            drop_in_use_unless_linked(r);
        }
    }
}

void blink_dialog_keys() {
    for (const int16_t key : kDialogKeys) set_key_led(key, runtime::LED_BLINK);
    // EDIT VALUE acts only on time rows, so it blinks there and stays dark on the memory and link
    // rows.
    const bool value_key = pointcue_dialog_row != kPointcueRowMemory && pointcue_dialog_row != kPointcueRowLink;
    set_key_led(keys::KEY_EDIT_VALUE, value_key ? runtime::LED_BLINK : runtime::LED_OFF);
}

enum class DialogEnd : uint8_t { store, cancel };

// Runs until CUE, ENTER or ESC; CUE and ENTER both store.
DialogEnd run_pointcue_dialog_loop() {
    for (;;) {
        blink_dialog_keys();
        const int16_t key = next_key();
        const int16_t row = pointcue_dialog_row;
        switch (key) {
        case keys::KEY_UP:
            pointcue_dialog_row = static_cast<int16_t>(row > 1 ? row - 1 : 1);
            draw_pointcue_record_row(pointcue_dialog_row);
            break;
        case keys::KEY_DOWN:
            pointcue_dialog_row = static_cast<int16_t>(row < kPointcueRows ? row + 1 : kPointcueRows);
            draw_pointcue_record_row(pointcue_dialog_row);
            break;
        case keys::KEY_CLR:
            // On the memory row CLR clears the point memory; a time row goes back to its show
            // default, and the link row is only redrawn.
            if (row == kPointcueRowMemory) {
                clear_pointcue_memory();
            } else {
                if (is_time_row(row)) row_time(edit(), row) = pointcue_row_default(row);
                redraw_pointcue_dialog();
            }
            break;
        case keys::KEY_FADE_MODE:
            select_pointcue_fade_mode();
            ui::show_message("%s", kDialogMessage);
            break;
        case keys::KEY_LINK_CUE:
            // The linked cue can be chosen only while the record has a point memory above 0.
            if (edit().point_memory > 0) {
                select_pointcue_linked_cue(kLinkedField);
                ui::show_message("%s", kDialogMessage);
                draw_pointcue_linked_cue();
            }
            break;
        case keys::KEY_EDIT_ITEM:
        case keys::KEY_EDIT_VALUE:
            // On the memory and link rows only EDIT ITEM acts; on a time row both keys open the
            // time entry, and the dialog is redrawn after the entry.
            if (row == kPointcueRowMemory) {
                if (key == keys::KEY_EDIT_ITEM) {
                    edit_pointcue_memory();
                    redraw_pointcue_dialog();
                }
            } else if (row == kPointcueRowLink) {
                if (key == keys::KEY_EDIT_ITEM) toggle_pointcue_link_mode();
            } else {
                edit_pointcue_time(row);
                ui::show_message("%s", kDialogMessage);
                redraw_pointcue_dialog();
            }
            break;
        case keys::KEY_CUE:
        case keys::KEY_ENTER: return DialogEnd::store;
        case keys::KEY_ESC: return DialogEnd::cancel;
        default:
            // On the cue screen, group keys 1..16 switch the cue page shown to 1..16; any other
            // key is ignored.
            if (key >= keys::KEY_GROUP_1 && key <= keys::KEY_GROUP_16 && cue_screen_shown()) {
                show_cue_page(static_cast<int16_t>(key - keys::KEY_GROUP_1 + 1));
            }
            break;
        }
    }
}

// The store, and the programmer showing the cue memory stored.
memories::StoreEnd store_and_show(uint8_t display_on_entry) {
    ui::beep(800, 100);
    const memories::StoreEnd end = store_pointcue_in_cue(open_slot.slot, pointcue_edit_record);
    // The wheel mode is put back when the dialog changed it, provided the mode saved on entry is
    // at least 1.
    if (display_on_entry != runtime::display_mode && display_on_entry >= 1) ui::select_wheel_mode(display_on_entry);
    programmer::update_fader_key_leds();
    // A refused store leaves the programmer as it was, for another try.
    if (!end) return end;
    // After a successful store the programmer is pointed at the stored cue and the cue memory is
    // recalled, so the programmer shows what was stored.
    const int16_t point_memory = pointcue_edit_record.point_memory;
    memories::programmer_from_cue = 1;
    memories::programmer_cue_memory = point_memory;
    memories::programmer_cue_page = open_slot.page;
    memories::programmer_cue_number = open_slot.cue;
    memories::programmer_cue_point = open_slot.point;
    memories::recall_cue_memory(open_slot.cue, open_slot.point, open_slot.page);
    if (flag(runtime::option_flags, runtime::OPT_CUE_PANEL)) {
        ui::draw_current_memory_label(memories::current_memory, open_slot.page, open_slot.cue, open_slot.point,
                                      point_memory);
    }
    return end;
}

// said: the store said why it was refused (or a warning), and the message
// line keeps it for the operator to read (its error tone ends at the next
// key).
void leave_pointcue_dialog(bool said) {
    uint8_t panel = ui::shown_panel();
    // Panels 3 and 4 are swapped for panel 1, since they stand for the dialog and memory-editing
    // states.
    if (panel == 3 || panel == 4) panel = 1;
    // The panels below may redraw less than the window covered.
    ui::fill_box(kWinLeft, kWinTop, kWinRight, kWinBottom, 0);
    ui::set_panel_mode(panel);
    for (const int16_t key : kLeavingKeysOff) set_key_led(key, runtime::LED_OFF);
    // CUE stays lit on the cue screen and goes dark elsewhere.
    set_key_led(keys::KEY_CUE, cue_screen_shown() ? runtime::LED_ON : runtime::LED_OFF);
    update_point_cue_leds();
    if (!said) ui::clear_message();
    // -1 marks that no cue slot is being edited.
    pointcue_edit_cue = -1;
}

}  // namespace

uint16_t pointcue_row_default(int16_t row) {
    if (!is_time_row(row)) return 0;
    // kRowDefault maps each row to its setting, e.g. row 3 to setting 2 (fade-in); rows that are
    // not time rows return 0.
    return show_default(kRowDefault[at(row)]);
}

uint16_t pointcue_time_after_entry(int16_t row, int32_t entered) {
    // Times within 0..kPointcueLongestTime are kept as entered. Otherwise delay-out and hold
    // become infinite, and the other rows take their show default.
    if (entered >= 0 && entered <= kPointcueLongestTime) return static_cast<uint16_t>(entered);
    if (row == kPointcueRowDelayOut || row == kPointcueRowHold) return kPointcueTimeInfinite;
    return pointcue_row_default(row);
}

std::array<char, 24> format_pointcue_time(uint16_t tenths) {
    std::array<char, 24> text{};
    if (tenths == kPointcueTimeInfinite) {
        std::snprintf(text.data(), text.size(), "--   infinite   --");
    } else {
        // Minutes, seconds and tenths of a time in tenths, e.g. 754 gives 754 / 600 = 1 min, 154 /
        // 10 = 15 s and 4 tenths: " 1 min 15.4 sec.".
        std::snprintf(text.data(), text.size(), "%2d min %2d.%1d sec.", tenths / 600, tenths % 600 / 10, tenths % 10);
    }
    return text;
}

memories::StoreEnd program_pointcue(int16_t mode, int16_t cue, int16_t point, int16_t page) {
    // Mode 0 ignores the page, cue and point passed in and programs the live cue point.
    if (mode == 0) {
        page = current_cue_page;
        cue = current_cue;
        point = current_cue_point;
    }
    const int slot = cue_slot_of(page, cue, point);
    // An invalid slot, cue or point is declined before any beep or LED change.
    if (!valid_cue_slot(slot) || cue < 1 || cue > kCuesPerPage || point < 1 || point > kPointsPerCue) {
        return memories::kDeclined;
    }

    ui::beep(800, 100);
    for (int16_t key = keys::KEY_DIGIT_0; key <= keys::KEY_POINT; ++key) set_key_led(key, runtime::LED_OFF);
    // Saved before the dialog switches the wheels, so store_and_show can put the wheel mode back.
    const uint8_t display_on_entry = runtime::display_mode;
    runtime::wait_key_release(keys::KEY_CUE);
    set_key_led(keys::KEY_CUE, runtime::LED_BLINK);
    // While EDIT ITEM is held, keys are read and dropped; a CUE press or the release of EDIT ITEM
    // opens the dialog.
    while (key_held(keys::KEY_EDIT_ITEM)) {
        if (!runtime::is_input_pending()) {
            runtime::run_background();
            continue;
        }
        int16_t key = 0;
        if (runtime::get_key(&key) && key == keys::KEY_CUE) break;
    }

    open_slot = {page, cue, point, static_cast<int16_t>(slot)};
    // pointcue_edit_cue counts slots from 0, one below the slot number.
    pointcue_edit_cue = static_cast<int16_t>(slot - 1);
    open_edit_record(mode);
    redraw_pointcue_dialog();
    memories::StoreEnd end = memories::kDeclined;
    // Only a store reaches store_and_show; ESC leaves with kDeclined.
    if (run_pointcue_dialog_loop() == DialogEnd::store) end = store_and_show(display_on_entry);
    leave_pointcue_dialog(end.said);
    return end;
}

}  // namespace playback
