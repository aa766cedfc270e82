/*
 * Switches what the right-hand panel shows: the sequence-and-fixture pair, the memory or cue
 * lists, the value and output tables, or the analogue faders. It also routes arrow and action keys
 * to whatever the display mode controls. The shown panel lives in a field of runtime::mode_flags.
 * Two more four-bit fields beside it remember the last table and the last member of the pair, so
 * PANEL_1 and PANEL_3 can toggle within their pair or return to the one last used. Each show
 * function sets the fields and panel LEDs, saves and erases the analogue picture when it is on
 * screen, draws its view and clears the option bits of the views it replaced.
 */
#include "ui/panel_modes.h"

#include <array>
#include <bit>
#include <span>

#include "memories/commands.h"
#include "memories/memory_list.h"
#include "memories/memories.h"
#include "platform/graphics.h"
#include "playback/commands.h"
#include "programmer/commands.h"
#include "programmer/fader_panel.h"
#include "programmer/fixture_pages.h"
#include "programmer/function_belts.h"
#include "programmer/function_page.h"
#include "programmer/keypad_entry.h"
#include "runtime/config_records.h"
#include "runtime/console_state.h"
#include "runtime/key_codes.h"
#include "runtime/key_leds.h"
#include "runtime/key_reader.h"
#include "runtime/main_loop.h"
#include "runtime/mouse_input.h"
#include "runtime/timers.h"
#include "ui/fader_widget.h"
#include "ui/helpers.h"
#include "ui/panels.h"
#include "ui/screens.h"
#include "ui/value_table.h"

namespace ui {

namespace {

using namespace runtime::keys;
using runtime::LED_OFF;
using runtime::LED_ON;
using runtime::LED_ON_2;
using runtime::set_key_led;

// The right panel and the area of it the picture keeps (below the faders' frame line).
constexpr int16_t kPanelLeft = 229;
constexpr int16_t kPanelTop = 105;
constexpr int16_t kPanelRight = 639;
constexpr int16_t kPanelBottom = 479;
// The picture starts two rows below the panel top, leaving out rows 105 and 106, which
// clear_panel_frame_lines paints black.
constexpr int16_t kPictureTop = 107;
// Four header bytes plus one byte per pixel: 411 columns (229..639) by 373 rows (107..479) is
// 153,303 pixels, 153,307 bytes in all.
constexpr size_t kPictureBytes =
    4 + size_t{kPanelRight - kPanelLeft + 1} * size_t{kPanelBottom - kPictureTop + 1};

// Position of the panel field's lowest bit, used to pack and unpack the shown panel.
constexpr int kPanelShift = std::countr_zero(runtime::MODE_PANEL_FIELD);
constexpr int kTablePanelShift = std::countr_zero(runtime::MODE_PANEL_PARAM);  // bits 10-13
constexpr int kPairPanelShift = kTablePanelShift + 4;                            // bits 14-17
// Each remembered field holds 0..15; set_field masks any larger value down to these four bits.
constexpr uint32_t kTablePanelBits = 0xFu << kTablePanelShift;
constexpr uint32_t kPairPanelBits = 0xFu << kPairPanelShift;

constexpr int16_t kCurrentMemoryColour = 2;
constexpr int16_t kCurrentMemoryTextColour = 4;
constexpr int16_t kThresholdMarkColour = 14;
// Memory 71 falls on page 2 of the memory list: (71 - 1) / 70 + 1 = 2.
constexpr int16_t kMemoriesPerPage = 70;
// Only thresholds 1..70 are marked in the lists panel.
constexpr int16_t kThresholds = 70;

// Values of runtime::display_mode that the key dispatchers tell apart; 5..8 are the four sequence
// displays.
constexpr uint8_t kFixtureFaderDisplay = 2;
constexpr uint8_t kMasterDisplay = 3;
constexpr uint8_t kPlaybackDisplay = 4;
constexpr uint8_t kFirstSequenceDisplay = 5;
constexpr uint8_t kLastSequenceDisplay = 8;
constexpr int16_t kArrowStep = 3;          // trackerball steps of one arrow press
// Faders per page; past 16 functions the function faders spill onto function page 2.
constexpr int16_t kFadersPerPage = 16;

// The option bits of the views that share the right panel, by the panels that replace them.
constexpr uint32_t kViewsOfPanelOne = runtime::OPT_CUE_GRID | runtime::OPT_MEMORY_LIST |
                                      runtime::OPT_THRESHOLD_SCREEN | runtime::OPT_PICKER_GRID |
                                      runtime::OPT_TIMECODE_PLAYING | runtime::OPT_TABLE_VIEW |
                                      runtime::OPT_ANALOGUE_VIEW;
// Unlike panel one's set, this includes the restored fixture panel but none of the list bits;
// those are cleared in show_lists according to the list drawn.
constexpr uint32_t kViewsAfterLists = runtime::OPT_FIXTURE_PANEL_RESTORED | runtime::OPT_PICKER_GRID |
                                      runtime::OPT_TIMECODE_PLAYING | runtime::OPT_TABLE_VIEW |
                                      runtime::OPT_ANALOGUE_VIEW;
// OPT_TABLE_VIEW is not in this set, so clearing it leaves the table's own bit as it is.
constexpr uint32_t kViewsOfTables = runtime::OPT_CUE_GRID | runtime::OPT_MEMORY_LIST |
                                    runtime::OPT_FIXTURE_PANEL_RESTORED | runtime::OPT_THRESHOLD_SCREEN |
                                    runtime::OPT_PICKER_GRID | runtime::OPT_TIMECODE_PLAYING |
                                    runtime::OPT_ANALOGUE_VIEW | runtime::OPT_SEQUENCE_PANEL;
// OPT_ANALOGUE_VIEW is not in this set, so the analogue view's own bit is kept.
constexpr uint32_t kViewsOfAnalogue = runtime::OPT_CUE_GRID | runtime::OPT_MEMORY_LIST |
                                      runtime::OPT_FIXTURE_PANEL_RESTORED | runtime::OPT_THRESHOLD_SCREEN |
                                      runtime::OPT_PICKER_GRID | runtime::OPT_TIMECODE_PLAYING |
                                      runtime::OPT_TABLE_VIEW | runtime::OPT_SEQUENCE_PANEL;

// The right panel's picture as save_panel_picture took it (_getimage layout).
std::array<uint8_t, kPictureBytes> panel_picture{};

bool option_set(uint32_t bit) { return (runtime::option_flags & bit) != 0; }
bool cue_screen_shown() { return (runtime::mode_flags & runtime::MODE_CUE_SCREEN) != 0; }
void clear_options(uint32_t bits) { runtime::option_flags &= ~bits; }

// Shifts value into place and keeps every bit outside the mask; value 3 with shift 10, for
// example, sets bits 10 and 11 and clears the rest of the field.
void set_field(uint32_t bits, int shift, uint8_t value) {
    runtime::mode_flags = (runtime::mode_flags & ~bits) | ((static_cast<uint32_t>(value) << shift) & bits);
}

// Offsets 0, 1 and 2 light PANEL_1, PANEL_2 or PANEL_3 and put out the other two; any other offset
// puts out all three.
void set_panel_leds(uint8_t lit_key_offset) {
    set_key_led(KEY_PANEL_1, lit_key_offset == 0 ? LED_ON : LED_OFF);
    set_key_led(KEY_PANEL_2, lit_key_offset == 1 ? LED_ON : LED_OFF);
    set_key_led(KEY_PANEL_3, lit_key_offset == 2 ? LED_ON : LED_OFF);
}

// Colour 0 over the whole panel, frame rows 105 and 106 included.
void clear_panel_area() { fill_box(kPanelLeft, kPanelTop, kPanelRight, kPanelBottom, 0); }

// The frame lines a picker grid leaves, drawn over in black.
void clear_panel_frame_lines() {
    // Black over the two top rows and the right edge of the panel.
    platform::_setcolor(0);
    platform::_line(229, 105, 639, 105);
    platform::_line(229, 106, 639, 106);
    platform::_line(639, 105, 639, 479);
}

void draw_sequence_panel_if_hidden() {
    if (!option_set(runtime::OPT_SEQUENCE_PANEL)) draw_sequence_panel();
}

void show_sequence_and_fixture_panels() {
    set_field(runtime::MODE_PANEL_FIELD, kPanelShift, kPanelSequence);
    // The remembered pair is set too, so a later PANEL_1 from another panel comes back to the
    // sequence pair.
    set_field(kPairPanelBits, kPairPanelShift, kPanelSequence);
    set_panel_leds(0);
    // The picture is taken only when one of these views was on screen; save_panel_picture itself
    // does nothing unless the analogue faders are shown.
    if (option_set(runtime::OPT_PICKER_GRID | runtime::OPT_TABLE_VIEW | runtime::OPT_ANALOGUE_VIEW)) {
        save_panel_picture();
        clear_panel_area();
    }
    draw_sequence_panel_if_hidden();
    programmer::redraw_fixture_panel();
    // OPT_FIXTURE_PANEL_RESTORED and OPT_SEQUENCE_PANEL are not in kViewsOfPanelOne and stay as
    // they are.
    clear_options(kViewsOfPanelOne);
}

void show_lists() {
    // The lists panel is the cue grid on the cue screen and the memory list otherwise.
    const uint32_t list_bit = cue_screen_shown() ? runtime::OPT_CUE_GRID : runtime::OPT_MEMORY_LIST;
    if (option_set(list_bit)) return;  // already there: no redraw
    set_field(runtime::MODE_PANEL_FIELD, kPanelShift, kPanelLists);
    set_panel_leds(1);
    if (option_set(runtime::OPT_PICKER_GRID | runtime::OPT_TABLE_VIEW | runtime::OPT_ANALOGUE_VIEW)) {
        save_panel_picture();
        clear_panel_area();
    }
    draw_sequence_panel_if_hidden();
    // Threshold mode shows the threshold screen in place of either list.
    if ((runtime::run_flags & runtime::RUN_THRESHOLD_MODE) == 0) {
        if (!cue_screen_shown()) {
            memories::draw_memory_list(memories::memory_list_page);
            // The current memory is marked only on its own page: another page
            // has another memory in that cell.
            if (memories::memory_list_page_of(memories::current_memory) == memories::memory_list_page) {
                memories::draw_memory_list_cell(memories::current_memory, kCurrentMemoryColour, kCurrentMemoryTextColour);
            }
            clear_options(runtime::OPT_CUE_GRID | runtime::OPT_THRESHOLD_SCREEN);
        } else {
            playback::draw_cue_grid();
            clear_options(runtime::OPT_MEMORY_LIST | runtime::OPT_THRESHOLD_SCREEN);
        }
    } else {
        memories::redraw_thresholds();
        const int16_t threshold = memories::current_threshold;
        // A current threshold outside 1..70 leaves the thresholds drawn unmarked.
        if (threshold >= 1 && threshold <= kThresholds) {
            memories::mark_threshold_cell(threshold, 1, kThresholdMarkColour);
        }
        clear_options(runtime::OPT_CUE_GRID | runtime::OPT_MEMORY_LIST);
    }
    clear_options(kViewsAfterLists);
}

void show_table(uint8_t panel) {
    set_field(runtime::MODE_PANEL_FIELD, kPanelShift, panel);
    // The table kind is also remembered, so PANEL_3 from another panel returns to the same table.
    set_field(kTablePanelBits, kTablePanelShift, panel);
    // Read before the output-values bit is written, so the comparison below sees whether that
    // write changed the follow bit.
    const bool faders_followed = option_set(runtime::OPT_FADERS_FOLLOW_OUTPUT);
    if (panel == kPanelOutputTable) {
        runtime::option_flags |= runtime::OPT_OUTPUT_VALUES_VIEW;
    } else {
        runtime::option_flags &= ~runtime::OPT_OUTPUT_VALUES_VIEW;
    }
    // The faders follow the output in the output table only: they show the
    // other source from now on.
    if (faders_followed != option_set(runtime::OPT_FADERS_FOLLOW_OUTPUT)) programmer::refresh_faders();
    set_panel_leds(2);
    // Unlike the other panels, the table does not clear the whole area; after saving the picture
    // it only blacks out the frame lines.
    if (option_set(runtime::OPT_PICKER_GRID | runtime::OPT_ANALOGUE_VIEW)) {
        save_panel_picture();
        clear_panel_frame_lines();
    }
    open_table_view();
    clear_options(kViewsOfTables);
}

void show_analogue_view() {
    set_field(runtime::MODE_PANEL_FIELD, kPanelShift, kPanelAnalogue);
    set_field(kPairPanelBits, kPairPanelShift, kPanelAnalogue);
    set_panel_leds(0);
    // Only the frame lines are blacked out here; the rest of the panel area is not cleared.
    if (option_set(runtime::OPT_PICKER_GRID)) clear_panel_frame_lines();
    show_analogue_faders();
    clear_options(kViewsOfAnalogue);
}

// Key 163 held in the output-values table: the values follow the output
// until it is released. True when it was held past the peek time.
bool peek_output_values() {
    // Timed from the press; the loop runs until the key-down byte clears, drawing output values
    // and running a background pass each turn.
    const uint32_t start_ms = runtime::clock_ms;
    while (runtime::key_down_table[KEY_PANEL_3] != 0) {
        show_output_values();
        runtime::run_background();
        if (runtime::is_input_pending()) {
            int16_t key = 0;
            runtime::get_key(&key);  // other keys are dropped
        }
    }
    // A hold longer than kOutputValuesPeek_ms counts as a peek; a shorter press lets
    // handle_panel_key go on to switch tables.
    return runtime::clock_ms - start_ms > kOutputValuesPeek_ms;
}

// ------------------------------------------------------------------ wheel modes

int16_t selected_fader_of_bank(int16_t bank) {
    switch (bank) {
        case 0: return runtime::selected_fader_bank0;
        case 1: return runtime::selected_fader_bank1;
        case 2: return runtime::selected_fader_bank2;
        // Any bank other than 0, 1 and 2, negative ones included, reads bank 3's selection.
        default: return runtime::selected_fader_bank3;
    }
}

bool fader_bank_takes_arrows() {
    const int16_t bank = runtime::fader_bank;
    // Bank 0 takes arrows when function_count is positive; banks 1 and 2 only when a fixture type
    // is current (not -1); any other bank never does.
    if (bank == 0) return runtime::function_count > 0;
    return runtime::current_fixture_type != -1 && (bank == 1 || bank == 2);
}

// Fader 1 maps to KEY_FADER_1 and fader 16 to KEY_FADER_1 + 15.
int16_t fader_key_of(int16_t fader) { return static_cast<int16_t>(KEY_FADER_1 + fader - 1); }

void step_fixture_faders(int16_t key) {
    if (!fader_bank_takes_arrows()) return;
    const bool sideways = key == KEY_LEFT || key == KEY_RIGHT;
    // While MODE_TRACKERBALL_PANTILT is set, left or right only selects fader 1, and up or down do
    // nothing here.
    if ((runtime::mode_flags & runtime::MODE_TRACKERBALL_PANTILT) != 0) {
        if (sideways) programmer::select_fader(1);
        return;
    }
    const int16_t bank = runtime::fader_bank;
    const int16_t selected = selected_fader_of_bank(bank);
    if (sideways) {
        // Left at fader 1 of function page 2 turns to page 1; right at fader 16 of page 1 turns to
        // page 2 only when more than 16 functions exist. A page turn changes no fader LED here.
        if (key == KEY_LEFT && bank == 0 && runtime::function_page == 2 && selected == 1) {
            programmer::select_function_page(1);
        } else if (key == KEY_RIGHT && bank == 0 && runtime::function_page == 1 && selected == kFadersPerPage &&
                   runtime::function_count > kFadersPerPage) {
            programmer::select_function_page(2);
        } else {
            // The old fader's key goes back to LED_ON and the newly selected one gets LED_ON_2;
            // selections outside 1..16 get no LED.
            if (selected >= 1 && selected <= kFadersPerPage) set_key_led(fader_key_of(selected), LED_ON);
            if (key == KEY_LEFT) {
                programmer::select_previous_fader();
            } else {
                programmer::select_next_fader();
            }
            const int16_t now = selected_fader_of_bank(bank);
            if (now >= 1 && now <= kFadersPerPage) set_key_led(fader_key_of(now), LED_ON_2);
        }
        return;
    }
    // Up and down act only in bank 0, using the mouse_y that dispatch_mode_key set from the arrow.
    if (bank == 0) programmer::apply_trackerball_to_fader();
}

bool is_sequence_display() {
    // Display modes 5..8; displayed_sequence maps them to sequences 1..4 by subtracting 4.
    return runtime::display_mode >= kFirstSequenceDisplay && runtime::display_mode <= kLastSequenceDisplay;
}
int16_t displayed_sequence() { return static_cast<int16_t>(runtime::display_mode - kPlaybackDisplay); }

}  // namespace

void reset_panel_modes_globals() {
    // Only the picture is reset here; the panel fields themselves live in runtime::mode_flags.
    panel_picture.fill(0);
}

uint8_t shown_panel() { return static_cast<uint8_t>((runtime::mode_flags & runtime::MODE_PANEL_FIELD) >> kPanelShift); }
// Read back the fields that set_field wrote, each in 0..15.
uint8_t remembered_table_panel() { return static_cast<uint8_t>((runtime::mode_flags & kTablePanelBits) >> kTablePanelShift); }
uint8_t remembered_pair_panel() { return static_cast<uint8_t>((runtime::mode_flags & kPairPanelBits) >> kPairPanelShift); }

void handle_panel_key(int16_t key) {
    const uint8_t panel = shown_panel();
    if (key == KEY_PANEL_3) {
        // In the output table, PANEL_3 first acts as a hold-to-peek; only a short press goes on to
        // switch tables.
        if (option_set(runtime::OPT_TABLE_VIEW) && option_set(runtime::OPT_OUTPUT_VALUES_VIEW) && peek_output_values()) {
            return;
        }
        const uint8_t remembered = remembered_table_panel();
        // From one table the key goes to the other; from any other panel it returns to the
        // remembered table. Example: lists shown with the output table remembered gives the output
        // table, and anything else remembered gives the value table.
        set_panel_mode(panel == kPanelValueTable   ? kPanelOutputTable
                       : panel == kPanelOutputTable ? kPanelValueTable
                       : remembered == kPanelOutputTable ? kPanelOutputTable
                                                         : kPanelValueTable);
    } else if (key == KEY_PANEL_1) {
        const uint8_t remembered = remembered_pair_panel();
        // The analogue view and the sequence pair swap with each other; from any other panel the
        // remembered one returns, and the sequence pair unless analogue was remembered.
        set_panel_mode(panel == kPanelAnalogue   ? kPanelSequence
                       : panel == kPanelSequence ? kPanelAnalogue
                       : remembered == kPanelAnalogue ? kPanelAnalogue
                                                      : kPanelSequence);
    } else if (key == KEY_PANEL_2) {
        // PANEL_2 always asks for the lists; show_lists returns early when the list is already on
        // screen.
        set_panel_mode(kPanelLists);
    }
}

void set_panel_mode(uint8_t panel) {
    switch (panel) {
        case kPanelSequence: show_sequence_and_fixture_panels(); break;
        case kPanelLists: show_lists(); break;
        case kPanelValueTable:
        case kPanelOutputTable: show_table(panel); break;
        case kPanelAnalogue: show_analogue_view(); break;
        // Any other panel value changes nothing.
        default: break;
    }
}

void show_previous_panel_page() {
    if (option_set(runtime::OPT_TABLE_VIEW)) {
        show_previous_table_page();
    } else if (!cue_screen_shown() && option_set(runtime::OPT_MEMORY_LIST)) {
        // The page never drops below 1; at page 1 the same page is drawn again.
        memories::memory_list_page = static_cast<int16_t>(std::max(1, memories::memory_list_page - 1));
        memories::draw_memory_list(memories::memory_list_page);
        // Same page arithmetic as the lists panel: memory 140 is on page 2, (139 / 70) + 1, and
        // memory 141 on page 3.
        if ((memories::current_memory - 1) / kMemoriesPerPage + 1 == memories::memory_list_page) {
            memories::draw_memory_list_cell(memories::current_memory, kCurrentMemoryColour, kCurrentMemoryTextColour);
        }
    } else if (cue_screen_shown()) {
        // The cue screen page also stops at 1.
        runtime::cue_screen_page = static_cast<int16_t>(std::max(1, runtime::cue_screen_page - 1));
        playback::show_cue_page(runtime::cue_screen_page);
    }
}

void show_next_panel_page() {
    if (option_set(runtime::OPT_TABLE_VIEW)) {
        show_next_table_page();
    } else if (!cue_screen_shown() && option_set(runtime::OPT_MEMORY_LIST)) {
        // The page stops at kMemoryListPages, where the last page is drawn again.
        memories::memory_list_page =
            static_cast<int16_t>(std::min<int>(kMemoryListPages, memories::memory_list_page + 1));
        memories::draw_memory_list(memories::memory_list_page);
        if ((memories::current_memory - 1) / kMemoriesPerPage + 1 == memories::memory_list_page) {
            memories::draw_memory_list_cell(memories::current_memory, kCurrentMemoryColour, kCurrentMemoryTextColour);
        }
    } else if (cue_screen_shown()) {
        // The cue screen page stops at kCueScreenPages.
        runtime::cue_screen_page = static_cast<int16_t>(std::min<int>(kCueScreenPages, runtime::cue_screen_page + 1));
        playback::show_cue_page(runtime::cue_screen_page);
    }
}

void dispatch_mode_key(int16_t key) {
    const bool vertical = key == KEY_DOWN || key == KEY_UP;
    if (vertical) {
        // An arrow stands for three trackerball steps.
        runtime::mouse_x = 0;
        // Down is +3 and up is -3, and mouse_x was zeroed, so no sideways motion goes with it.
        runtime::mouse_y = key == KEY_DOWN ? kArrowStep : static_cast<int16_t>(-kArrowStep);
    }
    // The display mode picks the target: left and right select, up and down apply the trackerball
    // values set above. Display modes outside 2..8 ignore the key.
    const uint8_t display = runtime::display_mode;
    if (display == kFixtureFaderDisplay) {
        step_fixture_faders(key);
    } else if (display == kMasterDisplay) {
        if (key == KEY_LEFT) memories::select_previous_master();
        if (key == KEY_RIGHT) memories::select_next_master();
        if (vertical) memories::apply_trackerball_to_master();
    } else if (display == kPlaybackDisplay) {
        if (key == KEY_LEFT) playback::select_previous_playback();
        if (key == KEY_RIGHT) playback::select_next_playback();
        if (vertical) playback::apply_trackerball_to_playback();
    } else if (is_sequence_display()) {
        if (key == KEY_LEFT) playback::select_previous_sequence_control(displayed_sequence());
        if (key == KEY_RIGHT) playback::select_next_sequence_control(displayed_sequence());
        // Sequence values move only while the sequence panel is shown; left and right select
        // whether or not it is shown.
        if (vertical && option_set(runtime::OPT_SEQUENCE_PANEL)) {
            playback::apply_trackerball_to_sequence(displayed_sequence());
        }
    }
}

// Only the fixture fader display and the sequence displays have an action; any other display
// ignores it.
void dispatch_mode_action() {
    if (runtime::display_mode == kFixtureFaderDisplay) {
        programmer::run_edit_function_value();
    } else if (is_sequence_display()) {
        playback::edit_sequence_times();
    }
}

void save_panel_picture() {
    // Only while the analogue faders are on screen (the first master widget stands for them all).
    if (master_fader_widgets[1].shown == 0) return;
    // The picture is saved before the widgets are erased, so it holds the faders as drawn. The
    // widget tables are indexed from 1 here.
    platform::_getimage(kPanelLeft, kPictureTop, kPanelRight, kPanelBottom, panel_picture);
    for (int i = 1; i <= kMasterFaderWidgets; ++i) erase_fader_widget(master_fader_widgets[static_cast<size_t>(i)], 0);
    for (int i = 1; i <= kPlaybackFaderWidgets; ++i) {
        erase_fader_widget(playback_fader_widgets[static_cast<size_t>(i)], 0);
    }
}

}  // namespace ui
