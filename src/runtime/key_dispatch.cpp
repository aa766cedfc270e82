/*
 * Routes console key codes to their commands and runs the small menus that keys open. dispatch_key
 * walks kKeyRoutes in order, and the first row whose inclusive key range holds the key and whose
 * When condition is true decides; a row with no command swallows the key. The conditions, the LED
 * helpers and the menus all read the shared console state (mode_flags, option_flags, run_flags,
 * display_mode, cue_screen_page) through small accessors. The SETUP and SHIFT menus read further
 * keys with get_key in their own loops until a choice, ESC or release, then set back the LEDs they
 * changed. Mouse clicks on the fixture or cue grid and trackerball steps, chosen by wheel mode,
 * are dispatched here too.
 */
#include "runtime/key_dispatch.h"

#include <array>
#include <bit>

#include "datafiles/commands.h"
#include "memories/commands.h"
#include "memories/function_defaults.h"
#include "memories/output_capture.h"
#include "memories/programmer_clear.h"
#include "memories/programmer_undo.h"
#include "memories/take_output.h"
#include "platform/graphics.h"
#include "playback/commands.h"
#include "playback/cue_info_line.h"
#include "playback/cue_tables.h"
#include "playback/key_groups.h"
#include "playback/playback_jobs.h"
#include "playback/playback_wing.h"
#include "programmer/commands.h"
#include "programmer/dimmer_command.h"
#include "programmer/effect_wizard.h"
#include "programmer/fixture_pages.h"
#include "programmer/fixture_selection.h"
#include "programmer/function_belts.h"
#include "programmer/function_page.h"
#include "programmer/function_timings.h"
#include "runtime/config_records.h"
#include "runtime/console_state.h"
#include "runtime/key_leds.h"
#include "runtime/key_reader.h"
#include "runtime/mouse_input.h"
#include "runtime/startup.h"
#include "runtime/step_log.h"
#include "setup/commands.h"
#include "setup/setup_data.h"
#include "setup/setup_exit.h"
#include "sync/commands.h"
#include "ui/counters.h"
#include "ui/cue_time_editors.h"
#include "ui/edit_keys.h"
#include "ui/fader_widget.h"
#include "ui/helpers.h"
#include "ui/main_screen.h"
#include "ui/memory_access.h"
#include "ui/message_line.h"
#include "ui/mode_keys.h"
#include "ui/panel_modes.h"
#include "ui/screens.h"
#include "ui/settings_editors.h"
#include "ui/value_table.h"

namespace runtime {

namespace {

// Values of the edit-mode field in mode_flags; show_edit_mode_led treats any other value, such as
// 1 for relative, as off.
constexpr int kEditModeAbsolute = 0;
constexpr int kEditModeFan = 2;

// Values of display_mode, the wheel mode: 2 to 4 are fixture faders, masters and playbacks, and 5
// to 8 are sequences A to D.
constexpr uint8_t kMouseModeDisplay = 1;
constexpr uint8_t kFixtureFaderDisplay = 2;
constexpr uint8_t kMasterDisplay = 3;
constexpr uint8_t kPlaybackDisplay = 4;
constexpr uint8_t kFirstSequenceDisplay = 5;  // sequences A..D
constexpr uint8_t kLastSequenceDisplay = 8;

// Geometry of the mouse grid used by mouse_grid_cell: 10 columns of 22 by 30 pixel cells, starting
// at pixel (1, 10).
constexpr int16_t kGridColumns = 10;
constexpr int16_t kGridLeft_px = 1;
constexpr int16_t kGridTop_px = 10;
constexpr int16_t kGridCellWidth_px = 22;
constexpr int16_t kGridCellHeight_px = 30;

// ------------------------------------------------------------------ console state

bool is_cue_screen() { return (mode_flags & MODE_CUE_SCREEN) != 0; }
bool is_point_cue_mode() { return (mode_flags & MODE_POINT_CUE_KEYS) != 0; }
bool is_timecode_screen_open() { return (option_flags & OPT_TIMECODE_SCREEN) != 0; }

// Extracts a bit field by masking it and shifting right by the position of the mask's lowest set
// bit; with a mask of 0x70 the shift is 4, so flags 0x50 give panel mode 5. edit_mode reads its
// field the same way.
int panel_mode() { return static_cast<int>((mode_flags & MODE_PANEL_FIELD) >> std::countr_zero(MODE_PANEL_FIELD)); }
int edit_mode() { return static_cast<int>((mode_flags & MODE_EDIT_MODE) >> std::countr_zero(MODE_EDIT_MODE)); }

// True only for wheel modes 5..8; displayed_sequence then maps them to sequences 1..4 by
// subtracting 4.
bool is_sequence_display() { return display_mode >= kFirstSequenceDisplay && display_mode <= kLastSequenceDisplay; }
// The sequence 1..4 of a sequence wheel mode.
int16_t displayed_sequence() { return static_cast<int16_t>(display_mode - kPlaybackDisplay); }

// LED 74 shows the edit mode: absolute lit, relative off, fan blinking.
void show_edit_mode_led() {
    const int mode = edit_mode();
    // Absolute gives LED_ON and fan gives LED_BLINK; every other edit-mode value gives LED_OFF.
    set_key_led(KEY_MODE, mode == kEditModeAbsolute ? LED_ON : mode == kEditModeFan ? LED_BLINK : LED_OFF);
}

// Inclusive range; when first is greater than last, no LED is touched.
void set_key_leds(int16_t first, int16_t last, uint8_t state) {
    for (int16_t key = first; key <= last; ++key) set_key_led(key, state);
}

// ------------------------------------------------------------------ the key table

enum class When : uint8_t {
    // Conditions a key route can require, each tested against the live mode and option flags at
    // dispatch time.
    always,
    cue_screen,
    not_cue_screen,
    point_cue_mode,      // MODE_POINT_CUE_KEYS set
    not_point_cue_mode,
    fixture_step,        // MODE_FIXTURE_STEP set
    panel_mode_5,
    sequence_display,    // display_mode 5..8
};

// Evaluates the condition on each call, so a route follows the screen and mode changes made by
// earlier keys. A value outside the enum falls through to false and its row never matches.
bool holds(When when) {
    switch (when) {
        case When::always: return true;
        case When::cue_screen: return is_cue_screen();
        case When::not_cue_screen: return !is_cue_screen();
        case When::point_cue_mode: return is_point_cue_mode();
        case When::not_point_cue_mode: return !is_point_cue_mode();
        case When::fixture_step: return (mode_flags & MODE_FIXTURE_STEP) != 0;
        case When::panel_mode_5: return panel_mode() == 5;
        case When::sequence_display: return is_sequence_display();
    }
    return false;
}

using KeyCommand = void (*)(int16_t key);

// One row of the key table: the inclusive code range first..last, the condition under which the
// row applies, and the command, which gets the pressed code so that one lambda can serve a whole
// range.
struct KeyRoute {
    int16_t first = 0;
    int16_t last = 0;
    When when = When::always;
    KeyCommand command = nullptr;  // none: the key does nothing
};

// A cue key on the cue screen: point 1 of that cue on the shown page.
void go_to_cue_of_key(int16_t key) {
    // The fixture key codes start at 1, so the key code is the cue number itself. cue_point_slot
    // returns 0 for a page or cue out of range, and then nothing happens.
    const uint16_t slot = cue_point_slot(cue_screen_page, key, 1);
    if (slot != 0) STEP(playback::go_to_cue(slot, 1, 0));
}

// Digit d in point-cue mode: point d + 1 of the current cue.
void go_to_point_of_digit(int16_t key) {
    // Digit 0 gives point 1 and digit 9 gives point 10; when that point exceeds kPointsPerCue, or
    // the current cue is out of range, the slot is 0 and the key does nothing.
    const auto point = static_cast<int16_t>(key - KEY_DIGIT_0 + 1);
    const uint16_t slot = cue_point_slot(cue_screen_page, playback::current_cue, point);
    if (slot != 0) STEP(playback::go_to_cue(slot, 1, 0));
}

// The first row that holds the key and whose condition holds decides.
constexpr auto kKeyRoutes = std::to_array<KeyRoute>({
    {KEY_FIXTURE_1, KEY_FIXTURE_70, When::not_cue_screen,
     [](int16_t key) { STEP(programmer::handle_fixture_key(key)); }},
    {KEY_ALL, KEY_NONE, When::not_cue_screen, [](int16_t key) { STEP(programmer::handle_fixture_key(key)); }},
    {KEY_FIXTURE_1, KEY_FIXTURE_70, When::cue_screen, go_to_cue_of_key},
    {KEY_ALL, KEY_NONE, When::cue_screen, nullptr},
    {KEY_GROUP_1, KEY_GROUP_16, When::not_cue_screen, [](int16_t key) { STEP(programmer::handle_group_key(key)); }},
    {KEY_GROUP_BANK, KEY_GROUP_STORE, When::not_cue_screen,
     [](int16_t key) { STEP(programmer::handle_group_key(key)); }},
    {KEY_GROUP_1, KEY_GROUP_16, When::cue_screen,
     [](int16_t key) { STEP(playback::show_cue_page(key - KEY_GROUP_1 + 1)); }},
    {KEY_GROUP_BANK, KEY_GROUP_STORE, When::cue_screen, nullptr},
    {KEY_PRESET_1, KEY_PRESET_4, When::always, [](int16_t key) { STEP(memories::run_preset_recall_menu(key)); }},
    {KEY_PRESET_CLEAR, KEY_PRESET_STORE, When::always, [](int16_t key) { STEP(memories::run_preset_store_menu(key)); }},
    {KEY_FADER_1, KEY_FADER_16, When::always,
     [](int16_t key) { STEP(programmer::select_fader(key - KEY_FADER_1 + 1)); }},
    {KEY_DOWN, KEY_DOWN, When::not_point_cue_mode, [](int16_t key) { STEP(ui::dispatch_mode_key(key)); }},
    {KEY_LEFT, KEY_LEFT, When::not_point_cue_mode, [](int16_t key) { STEP(ui::dispatch_mode_key(key)); }},
    {KEY_RIGHT, KEY_RIGHT, When::not_point_cue_mode, [](int16_t key) { STEP(ui::dispatch_mode_key(key)); }},
    {KEY_UP, KEY_UP, When::not_point_cue_mode, [](int16_t key) { STEP(ui::dispatch_mode_key(key)); }},
    {KEY_DIGIT_0, KEY_DIGIT_9, When::point_cue_mode, go_to_point_of_digit},
    {KEY_BANK_DOWN, KEY_BANK_UP, When::always, [](int16_t key) { STEP(programmer::handle_fixture_bank_keys(key)); }},
    {KEY_CUE, KEY_CUE, When::always, [](int16_t) { STEP(ui::run_cue_key()); }},
    {KEY_MODE, KEY_MODE, When::always, [](int16_t) { STEP(ui::select_relative_mode()); }},
    {KEY_STEP, KEY_STEP, When::always, [](int16_t) { STEP(ui::toggle_fixture_step_mode()); }},
    {KEY_LOAD, KEY_LOAD, When::always, [](int16_t) { STEP(datafiles::handle_load_key()); }},
    {KEY_SAVE, KEY_SAVE, When::always, [](int16_t) { STEP(datafiles::handle_save_key()); }},
    {KEY_SETUP, KEY_SETUP, When::always, [](int16_t) { show_setup_menu(); }},
    {KEY_BLIND_TOGGLE, KEY_BLIND_TOGGLE, When::always, [](int16_t) { STEP(ui::toggle_blind_mode()); }},
    {KEY_WHEEL_MODE_2, KEY_WHEEL_MODE_4, When::always,
     [](int16_t key) { STEP(ui::select_wheel_mode(key - KEY_WHEEL_MODE_2 + 2)); }},
    {KEY_CLEAR, KEY_CLEAR, When::always, [](int16_t) { STEP(memories::run_clear_programmer()); }},
    {KEY_TIMING, KEY_TIMING, When::always, [](int16_t) { STEP(programmer::start_timing_edit_mode()); }},
    {KEY_SELECT_FUNCTIONS, KEY_SELECT_FUNCTIONS, When::always,
     [](int16_t) { STEP(memories::run_set_functions_to_default()); }},
    {KEY_FIGURE, KEY_FIGURE, When::always, [](int16_t) { STEP(programmer::update_figure_state()); }},
    {KEY_FUNCTION_PAGE_1, KEY_FUNCTION_PAGE_2, When::always,
     [](int16_t key) { STEP(programmer::select_function_page(key - KEY_FUNCTION_PAGE_1 + 1)); }},
    {KEY_LIVE_EDIT, KEY_LIVE_EDIT, When::always, [](int16_t) { STEP(ui::toggle_programmer_flag()); }},
    {KEY_TRACKERBALL_PANTILT, KEY_TRACKERBALL_PANTILT, When::always,
     [](int16_t) { STEP(programmer::enter_trackerball_pantilt_mode()); }},
    {KEY_PANEL_1, KEY_PANEL_3, When::always, [](int16_t key) { STEP(ui::handle_panel_key(key)); }},
    {KEY_PREDEFINED, KEY_PREDEFINED, When::always, [](int16_t) { STEP(programmer::run_predefined_command()); }},
    {KEY_BACK, KEY_BACK, When::always,
     [](int16_t) {
         // BACK and the PC space bar share this shape: the cue key's command runs first, then a
         // step through the cues, backward here and forward for the space bar.
         STEP(ui::run_cue_key());
         STEP(playback::go_to_previous_cue());
     }},
    {KEY_EDIT_VALUE, KEY_EDIT_VALUE, When::always, [](int16_t) { STEP(ui::dispatch_mode_action()); }},
    {KEY_LAST, KEY_NEXT, When::fixture_step, [](int16_t key) { STEP(programmer::select_next_fixture(key)); }},
    {KEY_LAST, KEY_LAST, When::not_cue_screen, [](int16_t) { STEP(memories::recall_previous_memory()); }},
    {KEY_LAST, KEY_LAST, When::cue_screen, [](int16_t) { STEP(playback::go_to_previous_cue()); }},
    {KEY_NEXT, KEY_NEXT, When::not_cue_screen, [](int16_t) { STEP(memories::recall_next_memory()); }},
    {KEY_NEXT, KEY_NEXT, When::cue_screen, [](int16_t) { STEP(playback::go_to_next_cue()); }},
    {KEY_TO_MEM, KEY_TO_MEM, When::always, [](int16_t) { STEP(memories::run_store_memory()); }},
    {KEY_GET_MEMORY, KEY_GET_MEMORY, When::always, [](int16_t) { STEP(memories::run_get_memory()); }},
    {KEY_COLOR, KEY_COLOR, When::always, [](int16_t) { STEP(programmer::run_color_command()); }},
    {KEY_TEXT, KEY_TEXT, When::always, [](int16_t) { STEP(ui::run_text_edit_dialog()); }},
    {KEY_STORE_NEXT, KEY_STORE_NEXT, When::always, [](int16_t) { STEP(memories::store_to_next_memory()); }},
    {KEY_TAKE_OUTPUT, KEY_TAKE_OUTPUT, When::always, [](int16_t) { STEP(memories::run_take_output_to_programmer()); }},
    {KEY_DIMMER, KEY_DIMMER, When::always, [](int16_t) { STEP(programmer::run_dimmer_channel_edit()); }},
    {KEY_PAGE_UP, KEY_PAGE_UP, When::panel_mode_5, [](int16_t) { STEP(playback::cycle_playback_label_mode()); }},
    {KEY_PAGE_UP, KEY_PAGE_UP, When::always, [](int16_t) { STEP(ui::show_previous_panel_page()); }},
    {KEY_PAGE_DOWN, KEY_PAGE_DOWN, When::panel_mode_5,
     [](int16_t) { STEP(playback::cycle_playback_label_mode_forward()); }},
    {KEY_PAGE_DOWN, KEY_PAGE_DOWN, When::always, [](int16_t) { STEP(ui::show_next_panel_page()); }},
    {KEY_COPY, KEY_COPY, When::not_cue_screen, [](int16_t) { STEP(memories::run_copy_memory_items()); }},
    {KEY_COPY, KEY_COPY, When::cue_screen, [](int16_t) { STEP(playback::run_copy_dialog()); }},
    {KEY_ENTER, KEY_ENTER, When::always, [](int16_t) { STEP(playback::go_sequence(0, 1)); }},
    {KEY_PLAY, KEY_REC, When::always, [](int16_t key) { STEP(synchro::run_timecode_screen(key)); }},
    {KEY_EDIT, KEY_TIMECODE_MODE, When::always, [](int16_t key) { STEP(synchro::run_timecode_screen(key)); }},
    {KEY_SEQUENCE_RUN, KEY_SEQUENCE_RUN, When::sequence_display,
     [](int16_t) { STEP(playback::toggle_sequence_run(displayed_sequence(), 1)); }},
    {KEY_SEQUENCE_A, KEY_SEQUENCE_D, When::always,
     [](int16_t key) { STEP(ui::select_wheel_mode(key - KEY_SEQUENCE_A + 5)); }},
    {KEY_SEQUENCE_DIRECTION, KEY_SEQUENCE_DIRECTION, When::sequence_display,
     [](int16_t) { STEP(playback::set_sequence_direction(displayed_sequence(), 1, -1)); }},
    {KEY_EDIT_ITEM, KEY_EDIT_ITEM, When::always, [](int16_t) { STEP(ui::select_item_to_edit()); }},
    {KEY_STORE_SEQUENCES, KEY_STORE_SEQUENCES, When::always, [](int16_t) { STEP(playback::store_sequences_in_cue()); }},
    {KEY_FREEZE, KEY_FREEZE, When::always, [](int16_t) { STEP(ui::toggle_freeze_switches()); }},
    {KEY_CLR, KEY_CLR, When::always, [](int16_t) { STEP(ui::clear_item_dialog()); }},
    {KEY_SEQUENCE_SYNC, KEY_SEQUENCE_SYNC, When::sequence_display,
     [](int16_t) { STEP(playback::toggle_sequence_sync(displayed_sequence(), 1)); }},
    {KEY_OPTIMIZE, KEY_OPTIMIZE, When::always, [](int16_t) { STEP(ui::handle_optimize_key()); }},
    {KEY_SEQUENCE_TRIGGER, KEY_SEQUENCE_TRIGGER, When::sequence_display,
     [](int16_t) { STEP(playback::set_sequence_trigger_mode(displayed_sequence(), 1, -1)); }},
    {KEY_SEQUENCE_GO, KEY_SEQUENCE_GO, When::sequence_display,
     [](int16_t) { STEP(playback::go_sequence(displayed_sequence(), 1)); }},
    {KEY_SEQUENCE_CONTROL_1, KEY_SEQUENCE_CONTROL_3, When::sequence_display,
     [](int16_t key) {
         // Control keys 243..245 become controls 1..3 of the sequence the wheel mode shows; the
         // row matches only in wheel modes 5..8.
         STEP(playback::select_sequence_control(displayed_sequence(), key - KEY_SEQUENCE_CONTROL_1 + 1));
     }},
    {KEY_SHIFT, KEY_SHIFT, When::always, [](int16_t) { run_second_function_menu(); }},
    {KEY_WING_BANK_1, KEY_WING_BANK_1, When::always, [](int16_t) { STEP(playback::select_wing_lcd_bank(0)); }},
    {KEY_WING_BANK_2, KEY_WING_BANK_2, When::always, [](int16_t) { STEP(playback::select_wing_lcd_bank(1)); }},
    {KEY_LABEL_MODE_BACK, KEY_LABEL_MODE_BACK, When::always,
     [](int16_t) { STEP(playback::cycle_playback_label_mode()); }},
    {KEY_LABEL_MODE_FORWARD, KEY_LABEL_MODE_FORWARD, When::always,
     [](int16_t) { STEP(playback::cycle_playback_label_mode_forward()); }},
    {KEY_UNDO, KEY_UNDO, When::always, [](int16_t) { STEP(memories::run_undo_screen()); }},
    {KEY_EVEN, KEY_EVEN, When::always, [](int16_t) { STEP(programmer::keep_even_fixtures()); }},
    {KEY_ODD, KEY_ODD, When::always, [](int16_t) { STEP(programmer::keep_odd_fixtures()); }},
    {KEY_IGNITE, KEY_LAMP_RESET, When::always, [](int16_t key) { STEP(programmer::run_lamp_command_screen(key)); }},
    {KEY_TRANSPARENT_SEQ, KEY_TRANSPARENT_SEQ, When::always, [](int16_t) { STEP(ui::cycle_transparent_mode(0)); }},
    {KEY_TRANSPARENT_PLB, KEY_TRANSPARENT_PLB, When::always, [](int16_t) { STEP(ui::cycle_transparent_mode(1)); }},
    {KEY_FLASH_MODE, KEY_FLASH_MODE, When::always, [](int16_t) { STEP(playback::select_flash_mode_playbacks(0)); }},
    {KEY_TOGGLE_MODE, KEY_TOGGLE_MODE, When::always, [](int16_t) { STEP(playback::select_flash_mode_playbacks(1)); }},
    {KEY_KILL_MODE, KEY_KILL_MODE, When::always, [](int16_t) { STEP(playback::select_flash_mode_playbacks(2)); }},
    {KEY_DELAY_IN, KEY_HOLD, When::not_cue_screen, [](int16_t key) { STEP(programmer::run_edit_time_screen(key)); }},
    {KEY_DELAY_IN, KEY_HOLD, When::cue_screen,
     [](int16_t key) { STEP(playback::edit_playback_times(key - KEY_DELAY_IN)); }},
    {KEY_SPACE, KEY_SPACE, When::always,
     [](int16_t) {
         // The cue key's command runs before the step to the next cue, in the same order as for
         // BACK.
         STEP(ui::run_cue_key());
         STEP(playback::go_to_next_cue());
     }},
    {KEY_QUIT, KEY_QUIT, When::always, [](int16_t) { quit_requested = 1; }},
});

// ------------------------------------------------------------------ SETUP menu

constexpr int16_t kSetupBoxLeft = 2;
// Pixel corners and colours of the SETUP box drawn at the bottom of the screen.
constexpr int16_t kSetupBoxTop = 282;
constexpr int16_t kSetupBoxRight = 220;
constexpr int16_t kSetupBoxBottom = 314;
constexpr int16_t kSetupBoxColour = 8;
constexpr int16_t kSetupFieldColour = 3;
constexpr int16_t kSetupTitleColour = 15;
constexpr int16_t kStrokedFont = 2;
constexpr int16_t kTitleSize = 7;
constexpr int16_t kTextSize = 4;

// Draws an outer box, an inner field, a large "SETUP" title and then the two choices in the
// message line, switching the stroked font from title size to text size between them.
void draw_setup_menu() {
    ui::fill_box(kSetupBoxLeft, kSetupBoxTop, kSetupBoxRight, kSetupBoxBottom, kSetupBoxColour);
    ui::fill_box(12, 288, 210, 308, kSetupFieldColour);
    ui::set_text_style(kStrokedFont, platform::kHorizontalText, kTitleSize);
    platform::_setcolor(kSetupTitleColour);
    platform::_outtextxy(60, 292, "SETUP");
    ui::set_text_style(kStrokedFont, platform::kHorizontalText, kTextSize);
    ui::show_message("1=FIXT. SETUP  2=SHOW SETTINGS");
}

// Reads keys until digit 1, digit 2 or ESC is pressed; returns that key.
int16_t read_setup_choice() {
    // Busy-waits on get_key. A read that yields no key is skipped, and any key other than digit 1,
    // digit 2 or ESC is read and dropped, so the function never returns without one of these
    // three.
    for (;;) {
        int16_t key = 0;
        if (get_key(&key) && (key == KEY_DIGIT_1 || key == KEY_DIGIT_2 || key == KEY_ESC)) return key;
    }
}

// The cue fader widgets are hidden for the setup only while cue timing mode is on and the timecode
// screen is closed; the result is kept so that the same widgets are shown again afterwards.
bool cue_widgets_taken_off() { return (mode_flags & MODE_CUE_TIMING) != 0 && !is_timecode_screen_open(); }

void run_fixture_setup_choice() {
    // Before the setup runs, the LED rings are reset and SETUP, BLIND (when blind is on) and the
    // bank key of the current fixture page are lit: page 1 lights bank down, any other page lights
    // bank up.
    STEP(reset_led_rings());
    set_key_led(KEY_SETUP, LED_ON);
    if ((run_flags & RUN_BLIND) != 0) set_key_led(KEY_BLIND_TOGGLE, LED_ON);
    set_key_led(fixture_page == 1 ? KEY_BANK_DOWN : KEY_BANK_UP, LED_ON);
    STEP(ui::free_cue_buffers());
    // In analogue view the panel picture is saved before the setup draws over it.
    if ((option_flags & OPT_ANALOGUE_VIEW) != 0) STEP(ui::save_panel_picture());
    // The cue widgets come back only when they were taken off here.
    const bool cue_widgets_hidden = cue_widgets_taken_off();
    if (cue_widgets_hidden) {
        for (int i = 1; i <= ui::kCueFaderWidgets; ++i) ui::hide_fader_widget(ui::cue_fader_widgets[i]);
    }
    // The setup runs, then the main screen is redrawn and the setup's messages shown; the widgets
    // are shown again only after that redraw, so they sit on top of it.
    STEP(setup::run_fixture_setup());
    STEP(ui::draw_main_screen());
    setup::show_messages_after_setup();
    if (cue_widgets_hidden) {
        for (int i = 1; i <= ui::kCueFaderWidgets; ++i) ui::show_fader_widget(ui::cue_fader_widgets[i]);
    }
    // The master and playback widgets are shown again whenever analogue view is on; they are not
    // hidden here.
    if ((option_flags & OPT_ANALOGUE_VIEW) != 0) {
        for (int i = 1; i <= ui::kMasterFaderWidgets; ++i) ui::show_fader_widget(ui::master_fader_widgets[i]);
        for (int i = 1; i <= ui::kPlaybackFaderWidgets; ++i) ui::show_fader_widget(ui::playback_fader_widgets[i]);
    }
    // The edit-mode text and LED and the point-cue LEDs are set again from the current state after
    // the setup.
    STEP(ui::draw_mode_text(ui::MODE_TEXT_EDIT_MODE, 1));
    show_edit_mode_led();
    STEP(playback::update_point_cue_leds());
    // The LEDs were all cleared at the setup's entry: the wing bank shown and
    // the transparency in force are lit again.
    playback::show_wing_bank_leds();
    playback::show_transparency_leds();
}

void run_show_settings_choice() {
    // The settings editor runs in panel mode 2 with the screen field of option_flags cleared. Only
    // that field is put back afterwards: any other option bits the editor changed are kept.
    STEP(ui::set_panel_mode(2));
    const uint32_t lists_shown = option_flags & OPT_SCREEN_FIELD;
    option_flags &= ~OPT_SCREEN_FIELD;
    STEP(ui::edit_global_settings());
    // Merges the saved screen-field bits into the current flags instead of restoring the whole
    // saved word.
    option_flags = (option_flags & ~OPT_SCREEN_FIELD) | lists_shown;
}

// ------------------------------------------------------------------ second functions

void light_second_function_keys() {
    // SHIFT is lit and the keys that have a second function blink; the conditional LEDs below
    // follow the same guards that run_second_function and the timecode screen impose.
    set_key_led(KEY_SHIFT, LED_ON);
    for (const int16_t key : {KEY_CUE, KEY_MODE, KEY_STEP, KEY_PANEL_3, KEY_TAKE_OUTPUT, KEY_FIGURE}) {
        set_key_led(key, LED_BLINK);
    }
    // Pan/tilt recording blinks only while a fixture is current.
    if (fixture_is_current()) set_key_led(KEY_TRACKERBALL_PANTILT, LED_BLINK);
    if (!is_timecode_screen_open()) set_key_led(KEY_SETUP, LED_BLINK);
    // On the cue screen the sixteen group keys blink because there they pick a tracing mode.
    if (is_cue_screen()) set_key_leds(KEY_GROUP_1, KEY_GROUP_16, LED_BLINK);
}

// Runs the second function of a key; false when the key leaves the menu.
bool run_second_function(int16_t key) {
    // Group keys are taken by the menu even off the cue screen, where they do nothing and the menu
    // stays open. On the cue screen group key n sets tracing mode n, from 1 to 16.
    if (key >= KEY_GROUP_1 && key <= KEY_GROUP_16) {
        if (is_cue_screen()) STEP(ui::edit_tracing_mode(static_cast<uint8_t>(key - KEY_GROUP_1 + 1)));
        return true;
    }
    switch (key) {
        case KEY_CUE: STEP(ui::edit_transparent_mode()); break;
        case KEY_MODE: STEP(ui::start_fan_mode_edit()); break;
        case KEY_STEP: STEP(ui::edit_solo_memory()); break;
        case KEY_PANEL_3: STEP(ui::toggle_table_view()); break;
        case KEY_TAKE_OUTPUT: STEP(memories::read_outputs_into_programmer()); break;
        // SETUP's second function is the quit prompt, blocked while the timecode screen is open,
        // matching the LED left unlit in light_second_function_keys.
        case KEY_SETUP:
            if (!is_timecode_screen_open()) confirm_quit();
            break;
        case KEY_TRACKERBALL_PANTILT: STEP(programmer::apply_pantilt_record()); break;
        case KEY_FIGURE: STEP(programmer::run_effect_wizard()); break;
        // Only ESC leaves the menu from here; any key not listed is ignored and the loop goes on
        // reading.
        case KEY_ESC: return false;
        default: break;
    }
    return true;
}

// Sets each LED that light_second_function_keys changed back from the live state. On the cue
// screen the group keys are cleared and only the current cue page is lit, and only when it lies in
// 1..kCuePages.
void restore_second_function_leds() {
    if (is_cue_screen()) {
        set_key_leds(KEY_GROUP_1, KEY_GROUP_16, LED_OFF);
        const int16_t page = playback::current_cue_page;
        if (page >= 1 && page <= playback::kCuePages) set_key_led(group_key(page), LED_ON);
    }
    set_key_led(KEY_CUE, is_cue_screen() ? LED_ON : LED_OFF);
    show_edit_mode_led();
    set_key_led(KEY_STEP, (mode_flags & MODE_FIXTURE_STEP) != 0 ? LED_ON : LED_OFF);
    set_key_led(KEY_SETUP, LED_OFF);
    set_key_led(KEY_TAKE_OUTPUT, LED_OFF);
    // The pan/tilt LED stays lit only when a fixture is current and trackerball pan/tilt mode is
    // on.
    set_key_led(KEY_TRACKERBALL_PANTILT,
                fixture_is_current() && (mode_flags & MODE_TRACKERBALL_PANTILT) != 0 ? LED_ON : LED_OFF);
    // FIGURE is lit whenever fader_bank is nonzero.
    set_key_led(KEY_FIGURE, fader_bank != 0 ? LED_ON : LED_OFF);
    const int panel = panel_mode();
    // The third panel key is lit for panel modes 3, 4 and 5.
    set_key_led(KEY_PANEL_3, panel >= 3 && panel <= 5 ? LED_ON : LED_OFF);
    set_key_led(KEY_SHIFT, LED_OFF);
}

}  // namespace

// ------------------------------------------------------------------ public

uint16_t cue_point_slot(int16_t page, int16_t cue, int16_t point) {
    // Any page, cue or point outside its range gives 0, the value every caller in this file tests
    // for no slot; cue_slot_of is called only with values inside the ranges.
    if (page < 1 || page > playback::kCuePages || cue < 1 || cue > playback::kCuesPerPage || point < 1 ||
        point > playback::kPointsPerCue) {
        return 0;
    }
    return static_cast<uint16_t>(playback::cue_slot_of(page, cue, point));
}

// Integer division maps a pixel to a 1-based cell, row by row. For example x = 50 and y = 45 give
// column (50 - 1) / 22 = 2 and row (45 - 10) / 30 = 1, so cell 1 * 10 + 2 + 1 = 13.
int16_t mouse_grid_cell(int16_t x, int16_t y) {
    const int column = (x - kGridLeft_px) / kGridCellWidth_px;
    const int row = (y - kGridTop_px) / kGridCellHeight_px;
    return static_cast<int16_t>(row * kGridColumns + column + 1);
}

// Because the first matching row wins, order in kKeyRoutes matters: the fixture-step row takes
// LAST and NEXT before the cue-screen rows, and the panel-mode-5 rows for PAGE UP and PAGE DOWN
// come before their always rows. The arrow rows for digits 2, 4, 6 and 8 come before the point-cue
// digit row. A key with no matching row is ignored.
void dispatch_key(int16_t key) {
    for (const KeyRoute& route : kKeyRoutes) {
        if (key < route.first || key > route.last || !holds(route.when)) continue;
        if (route.command != nullptr) route.command(key);
        return;
    }
}

void handle_mouse_click() {
    // Acts only when the button state equals the left button alone; any other button or
    // combination is ignored.
    if (mouse_buttons != kMouseLeft) return;
    // The cursor is hidden while the selection or cue changes are drawn and shown again at the
    // end.
    show_mouse_cursor(0);
    const int16_t cell = mouse_grid_cell(mouse_x, mouse_y);
    if (!is_cue_screen()) {
        // A cell selects a fixture only when it lies within the patched fixture count and the
        // fixture table; a click on a selected fixture deselects it, so each click toggles.
        if (cell >= 1 && cell <= setup::fixture_count && cell <= programmer::kFixtures) {
            if (programmer::fixture_selected[static_cast<size_t>(cell)] == 0) {
                STEP(programmer::select_fixture(cell));
            } else {
                STEP(programmer::deselect_fixture(cell));
            }
        }
    } else {
        // Only the 70 cells of the grid call a cue.
        const uint16_t slot = cue_point_slot(cue_screen_page, cell, 1);
        if (slot != 0) STEP(playback::go_to_cue(slot, 1, 0));
    }
    show_mouse_cursor(1);
}

// Applies the trackerball to whatever the current wheel mode controls. Wheel mode 1 and any mode
// not listed do nothing, and the sequence modes do something only when the sequence panel option
// is on.
void step_mode_wheels() {
    switch (display_mode) {
        case kFixtureFaderDisplay:
            // With no functions there is nothing for the trackerball to move.
            if (function_count <= 0) return;
            // Pan/tilt takes the trackerball only in trackerball pan/tilt mode and outside
            // threshold mode; otherwise the trackerball drives the current fader.
            if ((mode_flags & MODE_TRACKERBALL_PANTILT) != 0 && (run_flags & RUN_THRESHOLD_MODE) == 0) {
                STEP(programmer::apply_trackerball_to_pantilt());
            } else {
                STEP(programmer::apply_trackerball_to_fader());
            }
            return;
        case kMasterDisplay: STEP(memories::apply_trackerball_to_master()); return;
        case kPlaybackDisplay: STEP(playback::apply_trackerball_to_playback()); return;
        default:
            if (is_sequence_display() && (option_flags & OPT_SEQUENCE_PANEL) != 0) {
                STEP(playback::apply_trackerball_to_sequence(displayed_sequence()));
            }
            return;
    }
}

void show_setup_menu() {
    // The menu opens only when SETUP is held for the hold time; a short press reaches only the
    // final line, which turns the SETUP LED off.
    if (ui::wait_key_held(KEY_SETUP, ui::kKeyHoldTime_ms)) {
        // The cue panel and memory-state flags are cleared and the show file is marked busy for as
        // long as the menu waits; show_file_operation is set to 2 and is not reset in this
        // function.
        option_flags &= ~(OPT_CUE_PANEL | OPT_MEMORY_STATE_SHOWN);
        run_flags |= RUN_SHOW_FILE_BUSY;
        datafiles::show_file_operation = 2;
        draw_setup_menu();
        // Only the three accepted keys blink; the other digits, which include the arrow keys, are
        // turned off.
        set_key_led(KEY_DIGIT_1, LED_BLINK);
        set_key_led(KEY_DIGIT_2, LED_BLINK);
        set_key_led(KEY_ESC, LED_BLINK);
        set_key_led(KEY_DIGIT_0, LED_OFF);
        set_key_leds(KEY_DIGIT_3, KEY_DIGIT_9, LED_OFF);

        const int16_t choice = read_setup_choice();
        set_key_led(KEY_DIGIT_1, LED_OFF);
        set_key_led(KEY_DIGIT_2, LED_OFF);
        set_key_led(KEY_ESC, LED_OFF);
        // The busy mark is cleared and the cue panel redrawn before the chosen part runs, unless a
        // restart has been requested.
        run_flags &= ~RUN_SHOW_FILE_BUSY;
        STEP(playback::update_point_cue_leds());
        if (restart_requested == 0) STEP(ui::redraw_cue_panel());

        // ESC runs neither choice and only turns off the SETUP LED below.
        if (choice == KEY_DIGIT_1) {
            run_fixture_setup_choice();
        } else if (choice == KEY_DIGIT_2) {
            run_show_settings_choice();
        }
    }
    set_key_led(KEY_SETUP, LED_OFF);
}

void run_second_function_menu() {
    light_second_function_keys();
    // The menu lasts while SHIFT is held down, indexing key_down_table by the SHIFT code. It also
    // ends when quit is requested, including by the quit prompt inside it, or when ESC is pressed;
    // the LEDs are set back in each case.
    while (key_down_table[KEY_SHIFT] != 0 && quit_requested == 0) {
        int16_t key = 0;
        if (get_key(&key) && !run_second_function(key)) break;
    }
    restore_second_function_leds();
}

void confirm_quit() {
    // Quit is set only when SETUP is held for the hold time. The SETUP LED is left blinking, and
    // the SHIFT menu turns it off on leaving.
    if (ui::wait_key_held(KEY_SETUP, ui::kKeyHoldTime_ms)) quit_requested = 1;
    set_key_led(KEY_SETUP, LED_BLINK);
}

}  // namespace runtime
