/*
 * Edits the soft patch of one rig fixture: for each function of the loaded type, the list of
 * output card and address pairs patched to it. edit_soft_patch runs the loop: a click in the two
 * function columns chooses a function, after which the right-hand panel lists that function's
 * entries a page at a time and its buttons add, select and delete them. ADD CHANNEL picks one
 * address with the pointer in the address list, while the EDIT_VALUE key collects typed addresses;
 * both end in add_soft_patch_channel, which checks each against soft_patch_list and may ask before
 * overwriting. The three globals hold the panel's row count, selected row and page.
 */
#include "setup/multipatch_editor.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>

#include "platform/graphics.h"
#include "runtime/console_flags.h"
#include "runtime/key_codes.h"
#include "runtime/key_leds.h"
#include "runtime/mouse_input.h"
#include "setup/fixture_editing_rig.h"
#include "setup/patch_conflicts.h"
#include "setup/setup_area.h"
#include "setup/setup_colours.h"
#include "setup/setup_loop.h"
#include "setup/setup_screen.h"
#include "setup/stage_plan_items.h"
#include "ui/entry_dialogs.h"
#include "ui/helpers.h"
#include "ui/message_line.h"

namespace setup {

// Entries of the shown function, recounted on every panel draw.
int16_t soft_patch_rows = 0;
// 1-based position among all of the function's entries, across pages; 0 means none selected.
int16_t soft_patch_selected_row = 0;
// 0-based page of the panel list, kSoftPatchPageRows entries a page.
int16_t soft_patch_list_page = 0;

void reset_multipatch_editor_globals() {
    soft_patch_rows = 0;
    soft_patch_selected_row = 0;
    soft_patch_list_page = 0;
}

namespace {

using runtime::mouse_x;
using runtime::mouse_y;

constexpr Area kWholeScreen = {0, 0, 628, 470};

// Covers the function columns and the panel; the pointer is held there while the editor waits.
constexpr Area kEditorRange = {301, 1, 629, 187};
constexpr Area kAddressPanelRange = {0, 0, 116, 425};
constexpr Area kStagePlanRange = {117, 202, 463, 424};
// Function columns of 16 rows, 10 pixels each from y 28: the left one holds functions 1..16, the
// right one 17..32.
constexpr Area kLeftColumn = {316, 28, 372, 188};
constexpr Area kRightColumn = {392, 28, 448, 188};
constexpr Area kUpArrow = {611, 46, 624, 59};
constexpr Area kDownArrow = {611, 141, 624, 154};
constexpr Area kRows = {456, 46, 609, 154};
constexpr Area kDeleteChannel = {456, 175, 540, 185};
constexpr Area kDeletePatch = {545, 175, 625, 185};
constexpr Area kDeleteAll = {545, 160, 625, 170};
constexpr Area kAddChannel = {456, 160, 540, 170};

constexpr int32_t kRefusalHz = kSetupRefusalHz;
constexpr uint32_t kRefusal_ms = 800;
constexpr uint32_t kTakenRefusal_ms = 1300;
constexpr uint32_t kNoRowRefusal_ms = 1500;
constexpr uint32_t kBelowRowsRefusal_ms = 400;
constexpr int32_t kStartHz = 1000;
constexpr uint32_t kStart_ms = 20;
constexpr int32_t kPickHz = 800;
constexpr uint32_t kPick_ms = 100;
// Address-list rows in the left panel are 12 pixels high from y 86; the soft patch panel's own
// rows are 10 pixels.
constexpr int kRowHeight_px = 12;
constexpr int kFirstRow_px = 86;
constexpr int kPanelRowHeight_px = 10;
constexpr int16_t kFunctionRows = 16;
constexpr int16_t kKeypadDigits = 3;
constexpr int16_t kEmptyField = -1;  // the keypad field opens without a number

constexpr const char* kSelectFunction = "SELECT THE FUNCTION TO PATCH";
constexpr const char* kAlreadyPatched = "CHANNEL ALREADY PATCHED FOR THIS FUNCTION";
constexpr const char* kOverwrite = "OVERWRITE PATCH?    (LMB=YES RMB=NO)";
constexpr const char* kPickPrompt = "LMB=INTERFACE ADDRESS RMB=CANCEL";
constexpr const char* kPickAgain = "LMB=INTERFACE PROTOCOL ADDRESS RMB=CANCEL";
constexpr const char* kNoSoftPatchRow = "NO SOFTPATCH FOR SOFTPATCH CHANNEL";
constexpr const char* kNoProtocol = "NO PROTOCOL SELECTABLE FOR THE SELECTED SCAN";
constexpr const char* kAddChannels = "ADD CHANNELS";
constexpr const char* kNotEnoughMemory = "NOT ENOUGH MEMORY";

// The keys of the keypad list entry, blinking while it runs.
constexpr std::array<int16_t, 16> kKeypadLeds = {
    runtime::KEY_DIGIT_0, runtime::digit_key(1), runtime::digit_key(2), runtime::digit_key(3), runtime::digit_key(4),
    runtime::digit_key(5), runtime::digit_key(6), runtime::digit_key(7), runtime::digit_key(8), runtime::KEY_DIGIT_9,
    runtime::KEY_POINT,    runtime::KEY_ESC,      runtime::KEY_ENTER,    runtime::KEY_PLUS,     runtime::KEY_MINUS,
    runtime::KEY_RANGE};
// The keys switched off when the editor opens.
constexpr std::array<int16_t, 14> kEditorDarkLeds = {
    runtime::KEY_DIGIT_0, runtime::digit_key(1), runtime::digit_key(2), runtime::digit_key(3), runtime::digit_key(4),
    runtime::digit_key(5), runtime::digit_key(6), runtime::digit_key(7), runtime::digit_key(8), runtime::KEY_DIGIT_9,
    runtime::KEY_POINT,    runtime::KEY_BACK,     runtime::KEY_PLUS,     runtime::KEY_MINUS};


void text_at(int x, int y, int16_t colour, const std::string& text) {
    platform::_setcolor(colour);
    platform::_outtextxy(x, y, text.c_str());
}

void button(int x1, int y1, int x2, int y2, const char* caption) {
    ui::draw_text_button(static_cast<int16_t>(x1), static_cast<int16_t>(y1), static_cast<int16_t>(x2), static_cast<int16_t>(y2),
                         kSetupDarkGrey, caption, kSetupYellow);
}

void arrow_box(const Area& a) { ui::fill_box(a.x1, a.y1, a.x2, a.y2, kSetupBlue); }

std::string upper(std::string text) {
    // The cast to unsigned char keeps toupper defined for bytes above 127.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

// The panel of a function: its name, the count, the page's rows and the buttons.
void draw_soft_patch_list(int16_t f, int16_t function, const LibraryList& list) {
    const PointerHidden hidden;
    ui::set_text_style(platform::kSmallFont, platform::kHorizontalText, 4);
    ui::fill_box(451, 13, 629, 27, kSetupYellow);
    text_at(455, 17, kSetupRed, "PATCH FOR :");
    text_at(523, 17, kSetupRed, upper(list.loaded_type.function_name(function)));
    ui::fill_box(451, 28, 629, 187, kSetupBlack);
    text_at(460, 35, kSetupYellow, "CHANNELS USED :");
    // The count is refreshed on every draw, so the down arrow and row clicks test the current
    // number of entries.
    soft_patch_rows = static_cast<int16_t>(soft_patch_function_entries(f, function));
    ui::fill_box(540, 34, 590, 43, kSetupBlack);
    std::array<char, 48> text{};
    std::snprintf(text.data(), text.size(), "%d", soft_patch_rows);
    text_at(542, 35, kSetupRed, text.data());
    platform::_setcolor(kSetupLightGrey);
    platform::_rectangle(455, 44, 625, 156);
    ui::fill_box(456, 45, 609, 155, kSetupBlack);
    arrow_box(kUpArrow);
    arrow_box(kDownArrow);
    button(455, 159, 541, 171, "ADD CHANNEL");
    button(455, 174, 541, 186, "DELETE CHANNEL");
    button(544, 159, 626, 171, "DELETE ALL");
    button(544, 174, 626, 186, "DELETE PATCH");
    // c counts the function's entries in list order; after the increment it is the entry's 1-based
    // position, matched against soft_patch_selected_row, while row is its place on the shown page:
    // at 8 rows a page on page 1, the 10th entry has row 1 and draws at y 56.
    int c = 0;
    for (const SoftPatchEntry& e : soft_patch_list) {
        if (e.fixture != f || e.function != function) continue;
        const int row = c - soft_patch_list_page * kSoftPatchPageRows;
        ++c;
        // Entries on other pages still advance c but are not drawn.
        if (row < 0 || row >= kSoftPatchPageRows) continue;
        const int y = 46 + kPanelRowHeight_px * row;
        if (c == soft_patch_selected_row) ui::fill_box(456, static_cast<int16_t>(y - 1), 609, static_cast<int16_t>(y + 8), kSetupBlue);
        std::snprintf(text.data(), text.size(), "DMX OUT %d  ADDRESS %d", e.card, e.address);
        text_at(460, y, kSetupWhite, text.data());
    }
}

void light_function(int16_t f, int16_t function) {
    // Outputs are shown for the 0-based fixture f - 1, with the function clamped to 0..255.
    show_soft_patch_outputs(static_cast<int16_t>(f - 1), static_cast<uint8_t>(std::clamp<int>(function, 0, 255)), 1,
                            soft_patch_selected_row);
}

void select_function(int16_t f, int16_t function, const LibraryList& list) {
    // A new function starts on the first page with no row selected.
    soft_patch_list_page = 0;
    soft_patch_selected_row = 0;
    draw_soft_patch_list(f, function, list);
    light_function(f, function);
}

// The card and protocol of the picker from the last pick's card, the
// list one address a row from its first page, so that every address of
// the card can be picked whatever the library's step.
void select_pick_card(int card, const std::string& protocol, AddressState& state, LibraryList& list, AddressPanel& panel) {
    select_patch_card(card, protocol, state, list);
    panel.single_step = 1;
    panel.list_page = 0;
    compute_address_slots(panel, state, list);
    draw_address_increment(panel);
    draw_scroll_list(panel, state, list);
}

// The sequence of ADD CHANNEL: a slot picked in the address list, added.
void add_picked_channel(int16_t f, int16_t function, std::array<int, 2>& last_pick, SetupData& setup, AddressState& state,
                        LibraryList& list, AddressPanel& panel) {
    ui::beep(kPickHz, kPick_ms);
    // The pointer's place is kept so it can be put back over ADD CHANNEL after the pick.
    const int16_t px = mouse_x;
    const int16_t py = mouse_y;
    // patch_width is 1 only for the length of the pick and set back to 0 at the end.
    panel.patch_width = 1;
    panel.current_fixture = static_cast<int16_t>(fixture_number_of(setup, f));
    // The picker opens on the card of the last pick with the fixture's own protocol, scrolled to
    // the last picked address.
    select_pick_card(last_pick[0], read_fixture(setup, f).protocol, state, list, panel);
    runtime::show_mouse_cursor(0);
    const int slot = pick_output_slot(f, state, list, panel, static_cast<int16_t>(last_pick[1]), function);
    // card is the card the list was on when the pick ended; the address passed on is the slot's
    // place on that card.
    const uint8_t card = static_cast<uint8_t>(std::clamp<int>(state.selected_card, 1, kMaxCards));
    add_soft_patch_channel(slot, f, function, card, static_cast<int16_t>(slot - (card - 1) * kCardAddresses), setup, false);
    // Only a slot within 1..kSoftPatchSlots becomes the next start, so a cancelled pick keeps the
    // previous card and address.
    if (slot >= 1 && slot <= kSoftPatchSlots) last_pick = {card, slot - (card - 1) * kCardAddresses};
    return_to_library_step(panel, state, list);
    refresh_patch_address_list(setup, state, list, panel);
    confine(kEditorRange);
    soft_patch_selected_row = 0;
    draw_soft_patch_list(f, function, list);
    runtime::show_mouse_cursor(1);
    runtime::set_mouse_position(px, py);
    panel.patch_width = 0;
    light_function(f, function);
}

// Waits for the left button to come up, so one held click on an arrow steps one page; keys read
// meanwhile are dropped.
void wait_button_release() {
    for (;;) {
        read_setup_key();
        runtime::read_mouse(1);
        if (runtime::mouse_button_released[runtime::kMouseLeft] != 0) return;
    }
}

}  // namespace

void select_patch_card(int card, const std::string& protocol, AddressState& state, LibraryList& list) {
    // The card changes only to an installed card other than the current one; anything else keeps
    // the current card.
    if (card >= 1 && card <= installed_cards() && card != state.selected_card) state.selected_card = static_cast<int16_t>(card);
    const auto& names = state.protocol_names[static_cast<size_t>(std::clamp<int>(state.selected_card, 1, kMaxCards))];
    // The protocol is matched by name among slots 1..kCardProtocols; with no match the selected
    // protocol stays as it was.
    for (int p = 1; p <= kCardProtocols; ++p) {
        if (names[static_cast<size_t>(p)] == protocol) {
            state.selected_protocol = static_cast<int16_t>(p);
            break;
        }
    }
    draw_card_buttons(state);
    select_fixture_protocol(state, list);
    draw_protocol_list(state);
}

// Handles a left click on the address panel's controls: card buttons, protocol list, page arrows
// and increment. false means the point is on none of them, so the caller can test the address rows
// next.
bool address_panel_click(AddressState& state, LibraryList& list, AddressPanel& panel) {
    if (inside({0, 12, 115, 27})) {
        select_interface_card(state, list, panel);
    } else if (inside({0, 40, 115, 70})) {
        select_protocol(state, list, panel);
    } else if (inside({101, 83, 116, 103})) {
        step_address_list_page(panel, state, -1);
    } else if (inside({101, 404, 116, 424})) {
        step_address_list_page(panel, state, +1);
    } else if (inside({73, 72, 114, 80})) {
        change_address_increment(panel, state, list);
    } else {
        return false;
    }
    return true;
}

bool address_panel_key(int16_t key, AddressState& state, LibraryList& list, AddressPanel& panel) {
    switch (key) {
        case runtime::KEY_EDIT_VALUE: enter_fixture_address(panel, state, list); return true;
        case runtime::KEY_PLUS: change_address_increment(panel, state, list); return true;
        case runtime::KEY_LAST:
        // KEY_LAST and KEY_NEXT act as up and down.
        case runtime::KEY_UP: select_slot_above_pointer(panel, state, list); return true;
        case runtime::KEY_NEXT:
        case runtime::KEY_DOWN: select_slot_below_pointer(panel, state, list); return true;
        case runtime::KEY_PAGE_UP: step_address_list_page(panel, state, -1); return true;
        case runtime::KEY_PAGE_DOWN: step_address_list_page(panel, state, +1); return true;
        default: return false;
    }
}

void refresh_patch_address_list(SetupData& setup, AddressState& state, LibraryList& list, AddressPanel& panel) {
    // The order matters: the slots are computed from the map just rebuilt from the setup, and the
    // list is drawn from those slots.
    build_address_map(state, setup);
    compute_address_slots(panel, state, list);
    draw_scroll_list(panel, state, list);
}

void draw_soft_patch_title() {
    const PointerHidden hidden;
    ui::fill_box(451, 1, 629, 187, kSetupBlack);
    platform::_setcolor(kSetupLightGrey);
    platform::_rectangle(450, 0, 630, 188);
    ui::set_text_style(platform::kSmallFont, platform::kHorizontalText, 4);
    ui::draw_text_button(451, 1, 629, 11, kSetupRed, "SOFTPATCH / MULTIPATCH", kSetupYellow);
}

bool ask_overwrite(const SetupData& setup, int other, bool range_mode, int slot) {
    const SoftPatchEntry& e = soft_patch_list[static_cast<size_t>(other)];
    // Fixture number of the entry holding the slot, or 0 when its fixture index lies outside the
    // rig.
    const int number = e.fixture >= 1 && e.fixture <= rig_fixture_count(setup) ? fixture_number_of(setup, e.fixture) : 0;
    // Numbers run 70 to a page and print as key.page: fixture 75 gives page 74 / 70 + 1 = 2 and
    // key 5, shown as 5.2; number 0 shows as 0.1.
    const int page = (number - 1) / 70 + 1;
    const int key = number - 70 * (page - 1);
    std::array<char, 80> text{};
    if (range_mode) {
        // In range mode the taken channel is named as card.address: were kCardAddresses 512, slot
        // 600 prints as 2.88.
        std::snprintf(text.data(), text.size(), "CHANNEL %d.%d USED FOR  %d.%d CHANNEL %d", (slot - 1) / kCardAddresses + 1,
                      (slot - 1) % kCardAddresses + 1, key, page, e.function);
    } else {
        std::snprintf(text.data(), text.size(), "CHANNEL USED FOR FIXTURE %d.%d CHANNEL %d", key, page, e.function);
    }
    show_setup_status(text.data());
    // The conflict text stays up through the long refusal beep before the question replaces it.
    ui::beep(kRefusalHz, kTakenRefusal_ms);
    runtime::show_mouse_cursor(1);
    show_setup_status(kOverwrite);
    runtime::set_key_led(runtime::KEY_ESC, runtime::LED_BLINK);
    runtime::set_key_led(runtime::KEY_ENTER, runtime::LED_BLINK);
    bool yes = false;
    for (;;) {
        const int16_t k = read_setup_key();
        runtime::read_mouse(0);
        // ENTER or the left button held means yes, ESC or the right button no; the loop polls
        // buttons held, not releases.
        if (k == runtime::KEY_ENTER || runtime::mouse_buttons == runtime::kMouseLeft) {
            yes = true;
            break;
        }
        if (k == runtime::KEY_ESC || runtime::mouse_buttons == runtime::kMouseRight) break;
    }
    runtime::set_key_led(runtime::KEY_ESC, runtime::LED_OFF);
    runtime::set_key_led(runtime::KEY_ENTER, runtime::LED_OFF);
    return yes;
}

void add_soft_patch_channel(int slot, int16_t f, int16_t function, uint8_t card, int16_t address, const SetupData& setup,
                            bool range_mode) {
    const SoftPatchEntry entry{f, function, card, address};
    const SoftPatchAddCheck check = check_soft_patch_channel(slot, entry, range_mode);
    switch (check.outcome) {
        // out_of_range only beeps and duplicate also names the clash; neither changes the list.
        case SoftPatchAdd::out_of_range: ui::beep(kRefusalHz, kRefusal_ms); break;
        case SoftPatchAdd::duplicate:
            show_setup_status(kAlreadyPatched);
            ui::beep(kRefusalHz, kRefusal_ms);
            break;
        case SoftPatchAdd::taken:
            // A taken address is overwritten in place when confirmed, so the other function loses
            // it and the list keeps its length.
            if (ask_overwrite(setup, check.conflict, range_mode, slot)) soft_patch_list[static_cast<size_t>(check.conflict)] = entry;
            break;
        case SoftPatchAdd::free:
            if (!append_list_entry(soft_patch_list, entry)) refuse_in_setup(kNotEnoughMemory, kRefusal_ms);
            break;
    }
    // Every outcome ends with the function prompt back on the status line.
    show_setup_status(kSelectFunction);
}

// Lets the pointer pick one address in the address list and returns it as a slot over all cards,
// (card - 1) * kCardAddresses + address, or kOutputSlotCancelled on ESC or a right click. Panel
// controls and keys stay live while it waits.
int pick_output_slot(int16_t f, AddressState& state, LibraryList& list, AddressPanel& panel, int16_t start_address,
                     int16_t function) {
    show_setup_status(kPickPrompt);
    confine(kAddressPanelRange);
    runtime::show_mouse_cursor(1);
    // The list opens scrolled to start_address, with 0 or less taken as 1.
    scroll_address_list_to(std::max<int16_t>(start_address, 1), panel, state, list);
    int picked = kOutputSlotCancelled;
    for (bool done = false; !done;) {
        const int16_t key = read_setup_key();
        runtime::read_mouse(0);
        const int16_t buttons = runtime::mouse_buttons;
        update_setup_key_leds(key);
        track_address_list_pointer(state, panel, list, f, function, 2);
        if (buttons == runtime::kMouseRight || key == runtime::KEY_ESC) break;
        if (buttons == runtime::kMouseLeft) {
            // Panel controls are handled first and only re-show the prompt; the empty branch keeps
            // such clicks from reaching the row test.
            if (address_panel_click(state, list, panel)) {
            } else if (inside({0, 83, 100, 424})) {
                // Row from y: mouse_y 110 gives (110 - 86) / 12 = row 2, which on list page 1 is
                // slot kListRows + 3.
                const int row = (mouse_y - kFirstRow_px) / kRowHeight_px;
                const int slot = panel.list_page * kListRows + row + 1;
                // A click below the last row gets a short beep; one above the rows or past the
                // list's slots gets the no-row refusal, and without a protocol nothing is picked.
                if (row >= kListRows) {
                    ui::beep(kRefusalHz, kBelowRowsRefusal_ms);
                } else if (row < 0 || slot < 1 || slot > panel.slot_count) {
                    refuse_in_setup(kNoSoftPatchRow, kNoRowRefusal_ms);
                } else if (state.selected_protocol == 0) {
                    refuse_in_setup(kNoProtocol, kRefusal_ms);
                } else {
                    ui::beep(kPickHz, kPick_ms);
                    const int card = std::clamp<int>(state.selected_card, 1, kMaxCards);
                    picked = (card - 1) * kCardAddresses + slot_address(panel, slot);
                    done = true;
                }
            }
            if (!done) show_setup_status(kPickAgain);
            continue;
        }
        if (address_panel_key(key, state, list, panel)) show_setup_status(kPickAgain);
    }
    runtime::show_mouse_cursor(0);
    // The pointer is left on the stage plan; add_picked_channel confines it back to the editor
    // afterwards.
    confine(kStagePlanRange);
    clear_control_channels();
    set_setup_key_leds(runtime::LED_OFF);
    return picked;
}

// Collects addresses typed on the keypad until an entry ends as done, then adds each collected
// slot in range mode.
void add_soft_patch_channels(int16_t f, int16_t function, SetupData& setup) {
    for (const int16_t key : kKeypadLeds) runtime::set_key_led(key, runtime::LED_BLINK);
    show_setup_status(kAddChannels);
    SoftPatchKeypadList collected;
    for (;;) {
        {
            const PointerHidden hidden;
            ui::fill_box(446, 431, 629, 459, kSetupYellow);
            ui::set_text_style(platform::kSmallFont, platform::kHorizontalText, 4);
            text_at(448, 441, kSetupRed, "ADDRESS :");
        }
        uint8_t end = ui::kFixtureExitDone;
        int value = ui::edit_fixture_value(kEmptyField, 505, 441, kKeypadDigits, kSetupYellow, kSetupRed, 0, &end);
        // A plain number 1..kCardAddresses is an address on card 1, whose slot equals it; anything
        // else becomes slot 0.
        int slot = value >= 1 && value <= kCardAddresses ? value : 0;
        bool ends = end == ui::kFixtureExitDone;
        // 3001 to 3004 choose card 1 to 4: the card shows as an "n." prefix and a second entry
        // gives the address, so 3002 then 88 becomes slot kCardAddresses + 88.
        if (value >= 3001 && value <= 3004) {
            const int card = value - 3000;
            {
                const PointerHidden hidden;
                std::array<char, 8> prefix{};
                std::snprintf(prefix.data(), prefix.size(), "%d.", card);
                text_at(505, 441, kSetupRed, prefix.data());
            }
            value = ui::edit_fixture_value(kEmptyField, 517, 441, kKeypadDigits, kSetupYellow, kSetupRed, 0, &end);
            slot = value >= 1 && value <= kCardAddresses ? (card - 1) * kCardAddresses + value : 0;
            ends = end == ui::kFixtureExitDone;
        }
        // Each entry's slot goes to collected together with how the entry ended.
        collected.take(slot, static_cast<KeypadEnd>(end));
        // Only an entry ended as done stops the loop; other endings ask for another address.
        if (ends) break;
    }
    {
        const PointerHidden hidden;
        ui::fill_box(446, 431, 629, 459, kSetupBlack);
    }
    show_setup_status(kSelectFunction);
    // Slots turn back into card and address: were kCardAddresses 512, slot 600 gives card 2,
    // address 88.
    for (const int slot : collected.slots()) {
        const uint8_t card = static_cast<uint8_t>((slot - 1) / kCardAddresses + 1);
        add_soft_patch_channel(slot, f, function, card, static_cast<int16_t>((slot - 1) % kCardAddresses + 1), setup, true);
    }
    for (const int16_t key : kKeypadLeds) runtime::set_key_led(key, runtime::LED_OFF);
}

void edit_soft_patch(int16_t f, SetupData& setup, AddressState& state, LibraryList& list, AddressPanel& panel) {
    // Only fixtures 1..rig_fixture_count are edited, and channels is capped at kMaxTypeChannels.
    if (f < 1 || f > rig_fixture_count(setup)) return;
    const int channels = std::min<int>(list.loaded_type.channel_count(), kMaxTypeChannels);
    draw_soft_patch_title();
    confine(kEditorRange);
    show_setup_status(kSelectFunction);
    ui::beep(kStartHz, kStart_ms);
    runtime::read_mouse(0);
    // The first ADD CHANNEL pick opens on card 1 at address 1; later picks start where the last
    // one ended.
    std::array<int, 2> last_pick = {1, 1};
    for (const int16_t key : kEditorDarkLeds) runtime::set_key_led(key, runtime::LED_OFF);
    // 0 means no function chosen; a one-channel type has function 1 chosen at once.
    int16_t function = 0;
    if (channels == 1) {
        function = 1;
        select_function(f, function, list);
    }
    for (;;) {
        // EDIT_VALUE blinks, and acts, only once a function is chosen.
        if (function != 0) runtime::set_key_led(runtime::KEY_EDIT_VALUE, runtime::LED_BLINK);
        const int16_t key = read_setup_key();
        runtime::read_mouse(0);
        if (key == runtime::KEY_ESC || runtime::mouse_buttons == runtime::kMouseRight) break;
        if (key == runtime::KEY_EDIT_VALUE && function != 0) {
            add_soft_patch_channels(f, function, setup);
            refresh_patch_address_list(setup, state, list, panel);
            draw_soft_patch_list(f, function, list);
            light_function(f, function);
            continue;
        }
        // Only a held left button goes on to the click tests.
        if (runtime::mouse_buttons != runtime::kMouseLeft) continue;
        if (inside(kLeftColumn) || inside(kRightColumn)) {
            const int first = inside(kLeftColumn) ? 1 : kFunctionRows + 1;
            // Function from y within its column: mouse_y 55 in the right column gives (55 - 28) /
            // 10 + 17 = 19; rows past the type's channel count are ignored.
            const int chosen = (mouse_y - 28) / 10 + first;
            if (chosen <= channels) {
                function = static_cast<int16_t>(chosen);
                select_function(f, function, list);
            }
        } else if (function == 0) {
            continue;
        } else if (inside(kUpArrow)) {
            if (soft_patch_list_page > 0) {
                --soft_patch_list_page;
                draw_soft_patch_list(f, function, list);
                wait_button_release();
            }
        } else if (inside(kDownArrow)) {
            // The down arrow steps only while entries remain past the shown page.
            if (soft_patch_list_page * kSoftPatchPageRows + kSoftPatchPageRows < soft_patch_rows) {
                ++soft_patch_list_page;
                draw_soft_patch_list(f, function, list);
                wait_button_release();
            }
        } else if (inside(kRows)) {
            // Clicked row as a 1-based position over all pages; a row past the last entry clears
            // the selection.
            const int row = (mouse_y - 45) / kPanelRowHeight_px + soft_patch_list_page * kSoftPatchPageRows + 1;
            soft_patch_selected_row = static_cast<int16_t>(row > soft_patch_rows ? 0 : row);
            draw_soft_patch_list(f, function, list);
            light_function(f, function);
        } else if (inside(kDeleteChannel)) {
            // DELETE CHANNEL needs a selected row.
            if (soft_patch_selected_row == 0) continue;
            const int selected = soft_patch_row_entry(f, function, soft_patch_selected_row, soft_patch_list_page);
            // The memory refusal shows only for a failed delete with selected 0 or above.
            if (!delete_soft_patch_entries(f, function, 0, selected) && selected >= 0) refuse_in_setup(kNotEnoughMemory, kRefusal_ms);
            // The selection is cleared after a delete, since the rows after it move up.
            soft_patch_selected_row = 0;
            refresh_patch_address_list(setup, state, list, panel);
            draw_soft_patch_list(f, function, list);
            light_function(f, function);
        } else if (inside(kDeletePatch)) {
            // Drawn, but given no action.
        } else if (inside(kDeleteAll)) {
            // DELETE ALL passes mode 1 and entry -1, needing no selected row.
            if (!delete_soft_patch_entries(f, function, 1, -1)) refuse_in_setup(kNotEnoughMemory, kRefusal_ms);
            soft_patch_selected_row = 0;
            refresh_patch_address_list(setup, state, list, panel);
            draw_soft_patch_list(f, function, list);
            light_function(f, function);
        } else if (inside(kAddChannel)) {
            add_picked_channel(f, function, last_pick, setup, state, list, panel);
        }
    }
    runtime::show_mouse_cursor(0);
    runtime::set_key_led(runtime::KEY_EDIT_VALUE, runtime::LED_OFF);
    // Leaving redraws the fixture page panel and keys over the editor and switches the fixture's
    // output display off.
    draw_setup_fixture_page_panel();
    redraw_page_fixture_keys(setup);
    show_soft_patch_outputs(static_cast<int16_t>(f - 1), 0, 0, 0);
    confine(kWholeScreen);
    runtime::show_mouse_cursor(1);
}

}  // namespace setup
