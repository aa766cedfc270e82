/*
 * Runs the fixture setup as a polling loop over a working copy of the setup data. enter_setup
 * copies the live setup into setup_edit_copy, loads the libraries and first-time state, and draws
 * the screen. run_fixture_setup then repeats run_pass until leave_code, written by the leave
 * prompt, asks to go. Each pass reads one key and the pointer: a left click goes through the
 * ordered kPointerAreas table, otherwise the key goes to dispatch_key, and either way the status
 * box is redrawn. The leave prompt confines the pointer to its own box and loops until SAVE, NOT
 * SAVE or cancel, and a failed save keeps the loop running.
 */
#include "setup/setup_loop.h"

#include <array>

#include "platform/fonts.h"
#include "platform/graphics.h"
#include "platform/screen_text.h"
#include "platform/text_screen.h"
#include "runtime/card_access.h"
#include "runtime/console_flags.h"
#include "runtime/console_state.h"
#include "runtime/key_codes.h"
#include "runtime/key_leds.h"
#include "runtime/key_reader.h"
#include "runtime/main_loop.h"
#include "runtime/mouse_input.h"
#include "setup/address_list.h"
#include "setup/address_state.h"
#include "setup/commands.h"
#include "setup/fixture_editing.h"
#include "setup/library_browser.h"
#include "setup/link_menu.h"
#include "setup/library_list.h"
#include "setup/patch_conflicts.h"
#include "setup/setup_area.h"
#include "setup/setup_colours.h"
#include "setup/setup_exit.h"
#include "setup/setup_screen.h"
#include "setup/soft_patch.h"
#include "setup/stage_plan.h"
#include "ui/helpers.h"
#include "ui/message_line.h"

namespace setup {

// Each flag is set to 1 the first time enter_setup initialises its part, and enter_setup never
// clears it, so later entries keep the stage colours, address state and address panel of the
// previous visit. Only reset_setup_loop_globals puts them back to 0.
SetupFirstEntry setup_first_entry;

void reset_setup_loop_globals() { setup_first_entry = {}; }

namespace {

using runtime::mouse_x;
using runtime::mouse_y;

// Index of the toolbar button painted light cyan while the leave prompt is open and black again
// when it closes.
constexpr int16_t kExitButton = 9;
// Highest page KEY_BANK_UP moves to; KEY_BANK_DOWN stops at page 1.
constexpr int16_t kLastFixturePage = 10;
// Value of address_panel.last_address that means no current address; while it holds, KEY_LAST and
// KEY_NEXT step the slot selection instead of placing a fixture.
constexpr int16_t kNoAddress = -1;
// Tone and length of the beep that opens the leave prompt.
constexpr int32_t kPromptHz = 800;
constexpr uint32_t kPrompt_ms = 200;
// Length of the refusal beep when SAVE is chosen while patch conflicts remain.
constexpr uint32_t kConflictRefusal_ms = 1200;

// The whole screen but the last pixels, the pointer's range in the setup.
constexpr Area kPointerRange = {0, 0, 628, 470};

// ------------------------------------------------------------------ pointer areas

enum class When : uint8_t {
    always,
    library_loaded,          // ends the walk when hit, loaded or not
    tools_open,              // no patch conflict and not the upload view
    conflicts_shown,         // patch conflicts and not the upload view
    upload_mode,
};

// One row of the click table: the screen rectangle, the condition that must hold, whether the
// current address is dropped afterwards, and the operation to run.
struct PointerArea {
    Area area;
    When when;
    bool clears_address;     // the current address becomes -1 after the action
    void (*action)();
};

// Checks an area's condition against the current library list and conflict count. Upload mode
// shuts out both the stage tools and the conflict scroll buttons, so the three right-column groups
// that share rectangles are never live at the same time.
bool holds(When when) {
    const bool upload = library_list.upload_mode != 0;
    switch (when) {
        case When::always: return true;
        case When::library_loaded: return library_loaded(library_list);
        case When::tools_open: return patch_conflict_count == 0 && !upload;
        case When::conflicts_shown: return patch_conflict_count != 0 && !upload;
        case When::upload_mode: return upload;
    }
    return false;
}

// Written through a reference by prompt_leave_setup, whether it was reached from the EXIT area or
// from KEY_SETUP. run_fixture_setup checks it after every pass and sets it back to stay when
// finishing fails.
int16_t leave_code = kLeaveStay;
// The library selection action clears this, so the pass that ran it skips show_setup_status once.
// run_pass sets it back to true at that point, so the next click redraws the status as usual.
bool status_refresh = true;

// The areas in the order they are tried: the first that holds the pointer
// and whose condition holds is acted on.
const std::array<PointerArea, 32> kPointerAreas = {{
    {{0, 12, 115, 28}, When::always, true, [] { select_interface_card(address_state, library_list, address_panel); }},
    {{0, 40, 115, 70}, When::always, true, [] { select_protocol(address_state, library_list, address_panel); }},
    {{116, 12, 285, 80}, When::always, false, [] { select_manufacturer_at_pointer(library_list); }},
    {{285, 12, 300, 32}, When::always, false, [] { scroll_manufacturer_list(library_list, -1); }},
    {{285, 59, 300, 79}, When::always, false, [] { scroll_manufacturer_list(library_list, +1); }},
    {{116, 92, 285, 188}, When::always, true,
     [] {
         status_refresh = false;
         select_library(library_list, setup_edit_copy, address_state, address_panel);
     }},
    {{285, 92, 300, 112}, When::always, false, [] { scroll_library_list(library_list, -1); }},
    {{285, 167, 300, 186}, When::always, false, [] { scroll_library_list(library_list, +1); }},
    {{73, 72, 114, 80}, When::library_loaded, false,
     [] { change_address_increment(address_panel, address_state, library_list); }},
    {{0, 83, 100, 424}, When::library_loaded, false,
     [] { add_fixture(setup_edit_copy, address_state, library_list, address_panel); }},
    {{101, 83, 116, 103}, When::always, false, [] { step_address_list_page(address_panel, address_state, -1); }},
    {{101, 404, 116, 424}, When::always, false, [] { step_address_list_page(address_panel, address_state, +1); }},
    {{464, 201, 492, 425}, When::tools_open, false, [] { run_stage_tool(setup_edit_copy, library_list); }},
    {{492, 405, 524, 425}, When::tools_open, false, [] { edit_stage_colours(setup_edit_copy, library_list); }},
    {{492, 224, 524, 403}, When::tools_open, false, [] { select_colour_swatch_at_mouse(); }},
    {{616, 201, 629, 220}, When::conflicts_shown, false, [] { show_patch_conflicts(2); }},
    {{616, 405, 629, 424}, When::conflicts_shown, false, [] { show_patch_conflicts(3); }},
    {{616, 213, 629, 232}, When::upload_mode, false, [] { scroll_upload_text(0); }},
    {{616, 405, 629, 424}, When::upload_mode, false, [] { scroll_upload_text(1); }},
    {{464, 412, 615, 424}, When::upload_mode, false, [] { run_fixture_upload(); }},
    {{117, 201, 462, 423}, When::always, false,
     [] { pick_stage_fixture(setup_edit_copy, address_state, library_list, address_panel); }},
    {{0, 430, 49, 460}, When::always, false,
     [] { run_patch_menu(setup_edit_copy, address_state, address_panel, library_list); }},
    {{49, 430, 98, 460}, When::always, false, [] { edit_function_patching(library_list, setup_edit_copy); }},
    {{450, 12, 629, 188}, When::always, false,
     [] { renumber_fixture(setup_edit_copy, address_state, address_panel, library_list); }},
    {{98, 430, 147, 460}, When::always, false,
     [] { run_link_menu(setup_edit_copy, address_state, library_list, address_panel); }},
    {{147, 430, 196, 460}, When::always, false,
     [] { check_overlapping_addresses(setup_edit_copy, address_state, library_list, address_panel); }},
    {{196, 430, 245, 460}, When::always, false, [] { choose_colour_library(setup_edit_copy); }},
    {{245, 430, 294, 460}, When::always, true,
     [] { kill_fixture(setup_edit_copy, address_state, library_list, address_panel); }},
    {{294, 430, 343, 460}, When::always, true,
     [] { erase_all_setup(setup_edit_copy, setup_data, address_state, address_panel, library_list); }},
    {{343, 430, 392, 460}, When::always, false, [] { redraw_stage_page(setup_edit_copy, library_list); }},
    {{1, 71, 72, 81}, When::library_loaded, false, [] { toggle_lamp_on(address_panel); }},
    {{392, 430, 441, 460}, When::always, false, [] { prompt_leave_setup(0, leave_code); }},
}};


// Walks the table in order and acts on at most one area. Hitting a library_loaded area ends the
// walk either way, so a later area overlapping it is never reached there; for the other
// conditions, a failing area lets the walk go on. An area with clears_address set leaves
// last_address at kNoAddress after its action, so the next KEY_LAST or KEY_NEXT steps the slot
// selection instead of placing.
void dispatch_click() {
    for (const PointerArea& p : kPointerAreas) {
        if (!inside(p.area)) continue;
        if (p.when == When::library_loaded && !holds(p.when)) return;
        if (!holds(p.when)) continue;
        p.action();
        if (p.clears_address) address_panel.last_address = kNoAddress;
        return;
    }
}

// ------------------------------------------------------------------ keys

// KEY_LAST and KEY_NEXT with a current address place a fixture one
// fixture width back or on.
void place_at_pointer() {
    // Reads the pointer afresh and tracks the address list again, the same two steps a pass takes.
    // This way add_fixture works from the state the free-block selection just left, not from the
    // one read at the start of the pass.
    runtime::read_mouse(0);
    track_address_list_pointer(address_state, address_panel, library_list, 0, 0, 0);
    add_fixture(setup_edit_copy, address_state, library_list, address_panel);
}

// Both flags are taken before the switch, so each key sees the library and current address as they
// were when the pass began. Keys that need a loaded library do nothing without one. KEY_SETUP
// opens the leave prompt in mode 1, where the key must be held.
void dispatch_key(int16_t key) {
    const bool loaded = library_loaded(library_list);
    const bool no_address = address_panel.last_address == kNoAddress;
    switch (key) {
        case runtime::KEY_SETUP: prompt_leave_setup(1, leave_code); break;
        case runtime::KEY_BLIND_TOGGLE: toggle_setup_blind(address_state); break;
        case runtime::KEY_EDIT_VALUE:
            if (loaded) enter_fixture_address(address_panel, address_state, library_list);
            break;
        case runtime::KEY_PLUS:
            if (loaded) change_address_increment(address_panel, address_state, library_list);
            break;
        case runtime::KEY_UP:
            if (loaded) select_slot_above_pointer(address_panel, address_state, library_list);
            break;
        case runtime::KEY_DOWN:
            if (loaded) select_slot_below_pointer(address_panel, address_state, library_list);
            break;
        case runtime::KEY_LAST:
            if (!loaded) break;
            // Without a current address the key only moves the slot selection; with one, it
            // selects the previous free block and places the library's fixture there at once.
            if (no_address) {
                select_slot_above_pointer(address_panel, address_state, library_list);
            } else {
                select_previous_free_block(address_panel, address_state, library_list);
                place_at_pointer();
            }
            break;
        case runtime::KEY_NEXT:
            if (!loaded) break;
            if (no_address) {
                select_slot_below_pointer(address_panel, address_state, library_list);
            } else {
                select_next_free_block(address_panel, address_state, library_list);
                place_at_pointer();
            }
            break;
        case runtime::KEY_PAGE_UP: step_address_list_page(address_panel, address_state, -1); break;
        case runtime::KEY_PAGE_DOWN: step_address_list_page(address_panel, address_state, +1); break;
        case runtime::KEY_BANK_DOWN:
            // Pages run from 1 to kLastFixturePage, and at either end the bank key is ignored:
            // KEY_BANK_DOWN on page 1 does nothing.
            if (runtime::fixture_page > 1) {
                change_fixture_page(setup_edit_copy, static_cast<int16_t>(runtime::fixture_page - 1), library_list);
            }
            break;
        case runtime::KEY_BANK_UP:
            if (runtime::fixture_page < kLastFixturePage) {
                change_fixture_page(setup_edit_copy, static_cast<int16_t>(runtime::fixture_page + 1), library_list);
            }
            break;
        default: break;
    }
}

// The eight keys that work in the setup blink while it waits.
constexpr std::array<int16_t, 8> kSetupKeys = {runtime::KEY_DOWN, runtime::KEY_UP,   runtime::KEY_EDIT_VALUE,
                                               runtime::KEY_PLUS, runtime::KEY_LAST, runtime::KEY_NEXT,
                                               runtime::KEY_PAGE_UP, runtime::KEY_PAGE_DOWN};

// True for no key and for the stepping keys. EDIT VALUE and + are left out, so the LEDs go dark on
// the pass that reads one of them.
bool is_waiting_key(int16_t key) {
    return key == 0 || key == runtime::KEY_LAST || key == runtime::KEY_NEXT || key == runtime::KEY_UP ||
           key == runtime::KEY_DOWN || key == runtime::KEY_PAGE_UP || key == runtime::KEY_PAGE_DOWN;
}

}  // namespace

void set_setup_key_leds(uint8_t state) {
    for (const int16_t key : kSetupKeys) runtime::set_key_led(key, state);
}

// A held button or a non-stepping key turns all eight LEDs off for this pass; the next idle pass
// sets them blinking again.
void update_setup_key_leds(int16_t key) {
    set_setup_key_leds(runtime::mouse_buttons == runtime::kMouseNoButton && is_waiting_key(key) ? runtime::LED_BLINK
                                                                                             : runtime::LED_OFF);
}

namespace {

// The pointer is read and the address list tracked on every pass, click or not. A left button
// takes precedence over the key, so a key read on the same pass as a click is dropped. The status
// box is redrawn after every dispatched key, and after every click unless the action cleared
// status_refresh.
void run_pass() {
    const int16_t key = read_setup_key();
    runtime::read_mouse(0);
    track_address_list_pointer(address_state, address_panel, library_list, 0, 0, 0);
    const bool clicked = runtime::mouse_buttons == runtime::kMouseLeft;
    update_setup_key_leds(key);
    if (clicked) {
        dispatch_click();
        if (status_refresh) {
            show_setup_status(kSetupTitle);
        } else {
            status_refresh = true;
        }
    } else if (key != 0) {
        dispatch_key(key);
        show_setup_status(kSetupTitle);
    }
}

}  // namespace

// ------------------------------------------------------------------ entry and leaving

void draw_setup_panels() {
    // Draws the panels from the current working copy and state. The cursor is hidden before the
    // stage page is drawn, and this function does not show it again. The library's functions are
    // drawn only when an entry is selected, -1 meaning none.
    draw_setup_screen();
    draw_manufacturer_list(library_list);
    draw_library_list(library_list);
    draw_function_patch_cells(library_list);
    draw_card_buttons(address_state);
    draw_protocol_list(address_state);
    draw_address_increment(address_panel);
    draw_scroll_list(address_panel, address_state, library_list);
    draw_colour_swatches();
    runtime::show_mouse_cursor(0);
    draw_stage_page(setup_edit_copy);
    redraw_page_fixture_keys(setup_edit_copy);
    draw_function_patch_grid();
    if (library_list.selected_entry != -1) draw_library_functions(library_list);
}

namespace {

// Order matters here. The working copy is taken from setup_data before anything reads it. The
// address map is rebuilt from that copy on every entry, even when the address state is kept from a
// previous visit. The slots are computed only after the panel exists. Libraries load only while
// the list is empty. The panels are drawn under a blank palette, which set_console_palette
// replaces after the cursor is shown.
void enter_setup() {
    runtime::mode_flags |= runtime::MODE_IN_SETUP;
    runtime::clear_console_flag();
    // The conflicts are not counted here: a stored rig with an address taken
    // twice shows none, and can be saved, until an edit, a page change or
    // REDRAW works them out.
    clear_patch_conflicts();
    runtime::set_screen_layout();
    runtime::clear_console_state_flags();
    copy_setup_data(setup_edit_copy, setup_data);
    load_soft_patch_list();
    if (library_list.entry_count == 0) {
        ui::show_message("LOADING LIBRARIES...");
        load_fixture_libraries(library_list);
    }
    if (setup_first_entry.stage_colours == 0) {
        init_stage_colours();
        setup_first_entry.stage_colours = 1;
    }
    if (setup_first_entry.address_state == 0) {
        init_address_state(address_state);
        setup_first_entry.address_state = 1;
    }
    build_address_map(address_state, setup_edit_copy);
    if (setup_first_entry.address_panel == 0) {
        init_address_panel(address_panel);
        setup_first_entry.address_panel = 1;
    }
    compute_address_slots(address_panel, address_state, library_list);
    ui::blank_palette();
    draw_setup_panels();
    reset_output_patch_for_setup(address_state);
    runtime::set_mouse_range(kPointerRange.x1, kPointerRange.y1, kPointerRange.x2, kPointerRange.y2);
    runtime::show_mouse_cursor(1);
    runtime::read_mouse(0);
    ui::set_console_palette();
    runtime::show_console_message(kSetupTitle);
}

// Clears the setup mode; the console flag that entry cleared is set again only when trackerball
// card mode is on.
void leave_setup() {
    runtime::mode_flags &= ~runtime::MODE_IN_SETUP;
    if (runtime::trackerball_card_mode != 0) runtime::set_console_flag();
    runtime::set_screen_layout();
}

// ------------------------------------------------------------------ the leave prompt

constexpr Area kSaveBox = {447, 435, 484, 455};
constexpr Area kNotSaveBox = {494, 435, 556, 455};
constexpr Area kCancelBox = {566, 435, 628, 455};
// Pointer range while the prompt is open; it lies inside the red frame that draw_prompt paints, so
// the pointer cannot leave the prompt until close_prompt restores kPointerRange.
constexpr Area kPromptRange = {448, 436, 627, 454};
constexpr std::array<Area, 3> kPromptBoxes = {kSaveBox, kNotSaveBox, kCancelBox};
constexpr const char* kPromptText = "1=SAVE  2=NOT SAVE  ESC=CANCEL";
constexpr int16_t kPromptTextX = 448;
constexpr int16_t kPromptTextY = 441;
// Keys that answer the prompt; they blink while it is open and close_prompt switches them off.
constexpr std::array<int16_t, 3> kPromptKeys = {runtime::KEY_DIGIT_1, runtime::KEY_DIGIT_2, runtime::KEY_ESC};

// Hides the cursor while drawing, marks the EXIT toolbar button, and paints the red frame with
// three yellow boxes under one text line. It then confines the pointer, shows the cursor, blinks
// the answer keys, passes the prompt text to screen_says and beeps.
void draw_prompt() {
    runtime::show_mouse_cursor(0);
    fill_toolbar_button(kExitButton, kSetupLightCyan);
    ui::fill_box(446, 431, 629, 459, kSetupRed);
    ui::set_text_style(platform::kSmallFont, platform::kHorizontalText, 4);
    for (const Area& box : kPromptBoxes) ui::fill_box(box.x1, box.y1, box.x2, box.y2, kSetupYellow);
    platform::_setcolor(kSetupRed);
    platform::_outtextxy(kPromptTextX, kPromptTextY, kPromptText);
    runtime::set_mouse_range(kPromptRange.x1, kPromptRange.y1, kPromptRange.x2, kPromptRange.y2);
    runtime::show_mouse_cursor(1);
    for (const int16_t key : kPromptKeys) runtime::set_key_led(key, runtime::LED_BLINK);
    platform::screen_says(kPromptText);
    ui::beep(kPromptHz, kPrompt_ms);
}

// SAVE only while the conflicts last worked out number none.
int16_t save_choice() {
    if (patch_conflict_count == 0) return kLeaveSave;
    // A refused SAVE returns stay, so the prompt closes and the setup carries on with this message
    // in the status box.
    show_setup_status("SOLVE PATCH CONFLICTS FIRST");
    ui::beep(kSetupRefusalHz, kConflictRefusal_ms);
    return kLeaveStay;
}

// The choice of the prompt; -1 while none is made.
int16_t prompt_choice() {
    // Reads one key per call and treats a failed get_key as no key. A left click is decided by the
    // box under the pointer; a left click elsewhere is ignored, and so is the key read on that
    // call. The right button cancels, like ESC.
    int16_t key = 0;
    runtime::run_background();
    if (runtime::is_input_pending() && !runtime::get_key(&key)) key = 0;
    runtime::read_mouse(0);
    if (runtime::mouse_buttons == runtime::kMouseLeft) {
        if (inside(kSaveBox)) return save_choice();
        if (inside(kNotSaveBox)) return kLeaveNotSave;
        if (inside(kCancelBox)) return kLeaveStay;
        return -1;
    }
    if (runtime::mouse_buttons == runtime::kMouseRight) return kLeaveStay;
    switch (key) {
        case runtime::KEY_DIGIT_1: return save_choice();
        case runtime::KEY_DIGIT_2: return kLeaveNotSave;
        case runtime::KEY_ESC: return kLeaveStay;
        default: return -1;
    }
}

// Restores the EXIT button colour, the full pointer range and the dark answer keys, and empties
// the last message text.
void close_prompt() {
    fill_toolbar_button(kExitButton, kSetupBlack);
    runtime::set_mouse_range(kPointerRange.x1, kPointerRange.y1, kPointerRange.x2, kPointerRange.y2);
    for (const int16_t key : kPromptKeys) runtime::set_key_led(key, runtime::LED_OFF);
    ui::last_message_text.fill('\0');
}

}  // namespace

// Returns 0 without calling get_key when none of the four sources reports anything pending, and
// also returns 0 when get_key fails.
int16_t read_setup_key() {
    runtime::run_background();
    if (platform::kbhit() == 0 && !runtime::is_console_key_pending() && !runtime::is_pc_key_pending() &&
        !runtime::is_input_pending()) {
        return 0;
    }
    int16_t key = 0;
    return runtime::get_key(&key) ? key : 0;
}

// ESC or the right button is tested first, so a pass with both a right and a left signal reports
// right. The key is written back before the pointer is read, whatever the result.
Click read_click(int16_t* key, bool enter_is_left) {
    const int16_t k = read_setup_key();
    if (key != nullptr) *key = k;
    runtime::read_mouse(0);
    if (k == runtime::KEY_ESC || runtime::mouse_buttons == runtime::kMouseRight) return Click::right;
    if (runtime::mouse_buttons == runtime::kMouseLeft || (enter_is_left && k == runtime::KEY_ENTER)) return Click::left;
    return Click::none;
}

// Spins on read_click with no pause of its own; each pass still runs the background poll through
// read_setup_key. forget_held clears the stored button state before the first read.
Click wait_click(bool enter_is_left, bool forget_held) {
    if (forget_held) runtime::mouse_buttons = runtime::kMouseNoButton;
    for (;;) {
        const Click c = read_click(nullptr, enter_is_left);
        if (c != Click::none) return c;
    }
}

// The code is set to stay first, so a KEY_SETUP press released before ui::kKeyHoldTime_ms returns
// without drawing anything. Otherwise the prompt loops on prompt_choice, each call running a
// background pass, until it returns 0, 1 or 2; a refused SAVE counts as 0.
void prompt_leave_setup(int16_t mode, int16_t& code) {
    code = kLeaveStay;
    if (mode == 1 && !ui::wait_key_held(runtime::KEY_SETUP, ui::kKeyHoldTime_ms)) return;
    draw_prompt();
    int16_t choice = -1;
    while (choice < 0) choice = prompt_choice();
    code = choice;
    close_prompt();
}

// leave_code and status_refresh are reset after entry, so a choice from an earlier visit is not
// acted on. The cursor is hidden while finish_fixture_setup runs. If it returns false, the loop
// goes on with the same working copy and the cursor shown again; only a true result leaves.
void run_fixture_setup() {
    enter_setup();
    leave_code = kLeaveStay;
    status_refresh = true;
    for (;;) {
        run_pass();
        if (leave_code == kLeaveStay) continue;
        runtime::show_mouse_cursor(0);
        if (finish_fixture_setup(setup_edit_copy, address_state, leave_code, library_list)) break;
        leave_code = kLeaveStay;
        runtime::show_mouse_cursor(1);
    }
    leave_setup();
}

}  // namespace setup
