/*
 * Runs the RGB colour library screen: a list of catalogue entries centred on the current one,
 * whose colour is passed to apply_library_color whenever it changes, while the belts and
 * trackerball adjust the red, green and blue channels. The current entry lives in last_color, one
 * slot per 1-based fixture type, so each type keeps its own place, and current_color() reads and
 * writes that slot. run_rgb_color_screen draws the frame, then loops on next_key; move_to clamps
 * and redraws the list. TO MEM stores the channels' levels into the type's mix table, directly
 * with SHIFT or after copy_color and confirm_replace_color, and GET MEMORY jumps to a typed filter
 * number. A selection change to a type without a mix table ends the screen.
 */
#include "programmer/colour_mixing.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <vector>

#include "datafiles/library_files.h"
#include "platform/colours.h"
#include "platform/graphics.h"
#include "programmer/commands.h"
#include "programmer/fader_panel.h"
#include "programmer/fixture_pages.h"
#include "programmer/fixture_selection.h"
#include "programmer/function_page.h"
#include "programmer/library_values.h"
#include "programmer/value_mapping.h"
#include "runtime/config_records.h"
#include "runtime/console_state.h"
#include "runtime/key_codes.h"
#include "runtime/key_dispatch.h"
#include "runtime/key_leds.h"
#include "runtime/key_reader.h"
#include "runtime/main_loop.h"
#include "runtime/mouse_input.h"
#include "setup/fixture_type.h"
#include "setup/setup_data.h"
#include "ui/entry_dialogs.h"
#include "ui/helpers.h"
#include "ui/message_line.h"
#include "ui/panel_modes.h"

namespace programmer {

namespace {

// The one low tone used by both the not-found beep (800 ms) and the replace prompt (250 ms).
constexpr int32_t kErrorTone_hz = 400;
constexpr uint32_t kErrorTone_ms = 800;
constexpr uint32_t kConfirmTone_ms = 250;
// Row offsets are added to 15 * row, so row 1 fills y 282..293 with its text at 285, and the
// header drawn at 267..278 is row 0.
constexpr int16_t kRowHeight = 15;
constexpr int16_t kRowTop = 267;      // row r spans 15 r + 267 .. 15 r + 278
constexpr int16_t kRowBottom = 278;
constexpr int16_t kRowText = 270;
constexpr int16_t kNameLeft = 232, kNameRight = 453, kNumberLeft = 457, kNumberRight = 628;
constexpr int16_t kGrey = 7;
using namespace platform::colours;
// The bank keys move the fixture page only within 1..kFixturePages.
constexpr int kFixturePages = 10;
constexpr int kNumberDigits = 4;
constexpr const char* kPrompt = "PROGRAM RGB-COLORS (ESC=CANCEL)";
constexpr const char* kNotFound = "COLOR NOT FOUND";

// The keys that blink while the screen runs.
constexpr std::array<int16_t, 7> kScreenKeys = {runtime::KEY_DOWN,    runtime::KEY_UP,     runtime::KEY_ESC,
                                                runtime::KEY_PAGE_UP, runtime::KEY_PAGE_DOWN, runtime::KEY_TO_MEM,
                                                runtime::KEY_GET_MEMORY};

// The current type (1-based) and its red, green and blue channels.
struct MixChannels {
    // A 1-based type index; a channels entry is 0 where the type has no such colour slot.
    int type = 0;
    std::array<int, 3> channels{};
};

// current_fixture_type is 0-based; adding 1 gives the index used by last_color and
// color_library_mixes.
int current_type() { return runtime::current_fixture_type + 1; }

// Index 0 and indices past kTypes are rejected, and so is a type whose mix list is empty.
bool has_table(int type) {
    return type >= 1 && type <= runtime::kTypes && !datafiles::color_library_mixes[static_cast<size_t>(type)].empty();
}

// The index is clamped to 0..kTypes, so an out-of-range current type reads and writes an end slot
// instead.
int16_t& current_color() { return last_color[static_cast<size_t>(std::clamp(current_type(), 0, runtime::kTypes))]; }

// The channel (1-based) of a named slot of type t, 0 none.
int slot_channel(int t, setup::NamedFunction slot) {
    const setup::FixtureTypeDef* type = setup::type_def_of_index(t - 1);
    if (type == nullptr) return 0;
    const int k = type->named(slot);
    if (k < 1 || k > runtime::kTypeChannels) return 0;
    // The type names the function k (1..kTypeChannels) that plays the slot; the setup data maps it
    // to a 0-based channel offset, so offset 2 gives channel 3, and an offset of kTypeChannels or
    // more means none.
    const uint8_t offset = setup::setup_data.u8(setup::SetupData::type_function_map_field(t, k - 1));
    return offset < runtime::kTypeChannels ? offset + 1 : 0;
}

// Called again whenever the selection may have changed type, since the channels belong to the
// type.
MixChannels note_mix_channels() {
    MixChannels mix;
    mix.type = current_type();
    mix.channels = {slot_channel(mix.type, setup::NamedFunction::red), slot_channel(mix.type, setup::NamedFunction::green),
                    slot_channel(mix.type, setup::NamedFunction::blue)};
    return mix;
}

// The catalogue entry (1-based) with filter number `number`, 0 none.
int find_color(int number) {
    // Linear search; with duplicate filter numbers the lowest position wins.
    const auto& entries = datafiles::color_library_entries;
    for (size_t i = 0; i < entries.size(); ++i) {
        if (entries[i].number == number) return static_cast<int>(i) + 1;
    }
    return 0;
}

void set_keys_led(uint8_t state) {
    for (int16_t key : kScreenKeys) runtime::set_key_led(key, state);
}

// The fader select keys of the mix channels on the shown function page blink,
// the selected fader in the second colour, however the trackerball is set.
void blink_mix_faders(const MixChannels& mix) {
    for (int channel : mix.channels) {
        if (channel < 1) continue;
        // Channel c sits on page (c - 1) / F + 1 at fader (c - 1) % F + 1; with 16 faders per
        // page, channel 20 is fader 4 of page 2. Channels on other pages are skipped.
        const int page = (channel - 1) / kFadersPerFunctionPage + 1;
        if (page != runtime::function_page) continue;
        const int fader = (channel - 1) % kFadersPerFunctionPage + 1;
        const bool selected = fader == runtime::selected_fader_bank0;
        runtime::set_key_led(runtime::fader_key(fader), selected ? runtime::LED_BLINK_2 : runtime::LED_BLINK);
    }
}

void not_found() {
    ui::show_message("%s", kNotFound);
    ui::beep(kErrorTone_hz, kErrorTone_ms);
}

// Waits for input while the belts and the trackerball edit the mix.
int16_t next_key() {
    // Polls the trackerball and mode wheels and runs the background loop until a key is waiting or
    // one was pushed back, so the mix can be edited while the screen waits.
    while (!runtime::is_input_pending() && runtime::pushed_back_key == 0) {
        runtime::read_trackerball(0);
        runtime::step_mode_wheels();
        runtime::run_background();
    }
    int16_t key = 0;
    // 0 when get_key reports no key.
    return runtime::get_key(&key) ? key : 0;
}

void move_to(int colour) {
    // Needs color_library_count of at least 1, which run_rgb_color_screen checks before its loop;
    // with 40 entries, PAGE DOWN from 38 lands on 40.
    current_color() = static_cast<int16_t>(std::clamp(colour, 1, static_cast<int>(datafiles::color_library_count)));
    draw_color_list();
}

void get_color() {
    // A negative number moves nothing; the prompt is shown again either way because copy_color
    // replaced the message line.
    const int16_t number = copy_color(2);
    if (number >= 0) {
        const int found = find_color(number);
        if (found != 0) {
            move_to(found);
        } else {
            not_found();
        }
    }
    ui::show_message("%s", kPrompt);
}

void to_color() {
    // SHIFT with TO MEM stores into the current entry at once; otherwise the destination is asked
    // for, shown, and only overwritten after ENTER.
    if (runtime::key_down_table[static_cast<size_t>(runtime::KEY_SHIFT)] != 0) {
        store_rgb_color();
    } else {
        const int16_t number = copy_color(1);
        if (number >= 0) {
            const int found = find_color(number);
            if (found != 0) {
                move_to(found);
                if (confirm_replace_color()) store_rgb_color();
            } else {
                not_found();
            }
        }
    }
    ui::show_message("%s", kPrompt);
}

// A selection key: false when the selection moved to a type without a
// colour table (the screen ends).
bool follow_selection(MixChannels& mix) {
    const int type = current_type();
    // Same type: channels and list are still right.
    if (type == mix.type) return true;
    if (!has_table(type)) return false;
    if (mix.type >= 1 && mix.type <= runtime::kTypes) {
        // The new type inherits the old type's list position, so the same entry index stays
        // current.
        last_color[static_cast<size_t>(type)] = last_color[static_cast<size_t>(mix.type)];
    }
    mix = note_mix_channels();
    draw_color_list();
    return true;
}

void leave_screen() {
    // Restores the fader key LEDs that blink_mix_faders changed and stops the screen keys
    // blinking.
    update_fader_key_leds();
    set_keys_led(runtime::LED_OFF);
}

}  // namespace

void draw_color_library() {
    static constexpr std::array<const char*, 4> kTitles = {"COLORLIBRARY", "COLORLIBRARY (LEE-FILTERS)",
                                                           "COLORLIBRARY (ROSCO-FILTERS)", "COLORLIBRARY (GAM-FILTERS)"};
    // Kinds above 3 show the plain title.
    const int kind = datafiles::color_library_kind <= 3 ? datafiles::color_library_kind : 0;
    ui::fill_box(230, 239, 630, 479, kBlack);
    ui::fill_box(230, 250, 630, 475, kGrey);
    platform::_setcolor(kRed);
    platform::_rectangle(230, 250, 630, 475);
    ui::fill_box(231, 251, 629, 264, kWhite);
    ui::draw_bitmap_text(330, 255, kBlue, kTitles[static_cast<size_t>(kind)]);
    platform::_setcolor(kRed);
    // One separator above each row plus one below the last, the first being the header's top edge
    // at y 265.
    for (int i = 0; i < kColorListRows + 1; ++i) platform::_line(231, 265 + kRowHeight * i, 629, 265 + kRowHeight * i);
    // The header row, row 0, in blue with the two column titles.
    ui::fill_box(232, 267, 453, 278, kBlue);
    ui::fill_box(457, 267, 628, 278, kBlue);
    platform::_line(455, 266, 455, 474);
    ui::draw_bitmap_text(300, 270, kLightCyan, "COLOR-NAME");
    ui::draw_bitmap_text(500, 270, kLightCyan, "COLOR-NUMBER");
}

void fill_color_row(int16_t row, int16_t colour) {
    // Rows outside 1..kColorListRows are ignored, as in draw_color_row.
    if (row < 1 || row > kColorListRows) return;
    const auto top = static_cast<int16_t>(kRowHeight * row + kRowTop);
    const auto bottom = static_cast<int16_t>(kRowHeight * row + kRowBottom);
    ui::fill_box(kNameLeft, top, kNameRight, bottom, colour);
    ui::fill_box(kNumberLeft, top, kNumberRight, bottom, colour);
}

void draw_color_row(int16_t row, int16_t n, int16_t text_colour) {
    const int type = current_type();
    // The name comes from the shared catalogue, while the number shown is the current type's mix
    // entry at the same index.
    if (row < 1 || row > kColorListRows || n < 1 || n > datafiles::color_library_count || !has_table(type)) return;
    const auto y = static_cast<int16_t>(kRowHeight * row + kRowText);
    const datafiles::ColorLibraryEntry& entry = datafiles::color_library_entries[static_cast<size_t>(n - 1)];
    // One byte longer than kFilterNameBytes, so the printed name is at most kFilterNameBytes
    // characters and always terminated.
    std::array<char, datafiles::kFilterNameBytes + 1> name{};
    std::snprintf(name.data(), name.size(), "%s", entry.name.data());
    ui::draw_bitmap_text(234, y, text_colour, name.data());
    std::array<char, 8> number{};
    std::snprintf(number.data(), number.size(), "%d",
                  datafiles::color_library_mixes[static_cast<size_t>(type)][static_cast<size_t>(n - 1)].number);
    ui::draw_bitmap_text(459, y, text_colour, number.data());
}

void draw_color_list() {
    const int current = current_color();
    for (int row = 1; row <= kColorListRows; ++row) {
        // The middle row shows the current entry and row r shows current + r -
        // kColorListMiddleRow; with current 3 and a middle row of 5, rows 1 and 2 ask for entries
        // -1 and 0 and stay grey.
        const int n = current + row - kColorListMiddleRow;
        const auto r = static_cast<int16_t>(row);
        if (n < 1 || n > datafiles::color_library_count) {
            fill_color_row(r, kGrey);
        } else if (row == kColorListMiddleRow) {
            fill_color_row(r, kYellow);
            draw_color_row(r, static_cast<int16_t>(n), kRed);
        } else {
            fill_color_row(r, kCyan);
            draw_color_row(r, static_cast<int16_t>(n), kBlack);
        }
    }
}

void store_rgb_color() {
    const int type = current_type();
    if (!has_table(type)) return;
    std::vector<datafiles::ColorMixEntry>& mixes = datafiles::color_library_mixes[static_cast<size_t>(type)];
    // The entry written is the type's last_color slot, the one the list shows as current.
    const int n = last_color[static_cast<size_t>(type)];
    if (n < 1 || n > static_cast<int>(mixes.size())) return;
    const MixChannels mix = note_mix_channels();
    std::array<uint8_t, 3> levels{};
    for (size_t i = 0; i < levels.size(); ++i) {
        const int channel = mix.channels[i];
        // Each missing or out-of-range channel returns before anything is written, so an entry
        // gets all three levels or none.
        if (channel < 1 || channel > runtime::kFunctionWheels) return;
        // Wheel positions are clamped to 0..255 before the byte cast, so they saturate instead of
        // wrapping, then map_fader_to_value turns each into the library value of that channel's
        // function.
        const int position = runtime::wheel_states.functions[static_cast<size_t>(channel)].value;
        levels[i] = map_fader_to_value(type - 1, channel_library_function(channel),
                                       static_cast<uint8_t>(std::clamp(position, 0, 255)));
    }
    datafiles::ColorMixEntry& entry = mixes[static_cast<size_t>(n - 1)];
    entry.red = levels[0];
    entry.green = levels[1];
    entry.blue = levels[2];
    // The stored entry also becomes the type's selected colour before the file is saved.
    datafiles::color_library_selected[static_cast<size_t>(type)] = static_cast<int16_t>(n);
    datafiles::save_filter_colour();
}

bool confirm_replace_color() {
    ui::show_message("REPLACE COLOR:ENTER=Y ESC=N");
    ui::beep(kErrorTone_hz, kConfirmTone_ms);
    runtime::set_key_led(runtime::KEY_ESC, runtime::LED_BLINK);
    runtime::set_key_led(runtime::KEY_ENTER, runtime::LED_BLINK);
    int16_t key = 0;
    for (;;) {
        // Blocks here without running the background loop; every key other than ESC and ENTER is
        // read and dropped.
        if (!runtime::get_key(&key)) continue;
        if (key == runtime::KEY_ESC || key == runtime::KEY_ENTER) break;
    }
    runtime::set_key_led(runtime::KEY_ESC, runtime::LED_OFF);
    runtime::set_key_led(runtime::KEY_ENTER, runtime::LED_OFF);
    return key == runtime::KEY_ENTER;
}

int16_t copy_color(int16_t mode) {
    // Mode 1 is TO COLOR; any other mode is GET COLOR.
    const bool to_color = mode == 1;
    // The cue panel option is cleared before the number field is drawn, and the cue panel is
    // redrawn once the entry ends.
    runtime::option_flags &= ~runtime::OPT_CUE_PANEL;
    update_fader_key_leds();
    runtime::set_key_led(runtime::KEY_TO_MEM, to_color ? runtime::LED_ON : runtime::LED_OFF);
    runtime::set_key_led(runtime::KEY_GET_MEMORY, to_color ? runtime::LED_OFF : runtime::LED_ON);
    runtime::set_key_led(runtime::KEY_PAGE_UP, runtime::LED_OFF);
    runtime::set_key_led(runtime::KEY_PAGE_DOWN, runtime::LED_OFF);
    ui::fill_box(2, 282, to_color ? 150 : 149, 314, kBlue);
    ui::draw_bitmap_text(24, 288, kLightCyan, to_color ? "TO COLOR" : "GET COLOR");
    ui::show_message(to_color ? "GIVE DESTINATION COLOR" : "GIVE NUMBER COLOR");
    ui::fill_box(151, 282, 220, 314, kCyan);
    // The field opens empty: ENTER alone names the current colour.
    int16_t number = ui::edit_number(ui::kEntryCancelled, 155, 288, kNumberDigits, kCyan, kBlack, 0);
    // An empty entry takes the current entry's number from the type's mix table, or -1 when there
    // is no table or no valid current entry, which callers treat as nothing to do.
    if (number == ui::kEntryEmpty) {
        const int type = current_type();
        const int n = current_color();
        number = has_table(type) && n >= 1 && n <= datafiles::color_library_count
                     ? datafiles::color_library_mixes[static_cast<size_t>(type)][static_cast<size_t>(n - 1)].number
                     : int16_t{-1};
    }
    ui::redraw_cue_panel();
    return number;
}

void run_rgb_color_screen() {
    if (!has_table(current_type()) || datafiles::color_library_count <= 0) return;
    draw_color_library();
    int16_t& start = current_color();
    // A stored position outside the catalogue restarts the list at entry 1.
    if (start < 1 || start > datafiles::color_library_count) start = 1;
    draw_color_list();
    MixChannels mix = note_mix_channels();
    ui::show_message("%s", kPrompt);
    // 0 is never a valid entry, so the first pass always applies the starting colour; after that a
    // colour is applied only when the position changes.
    int applied = 0;
    for (;;) {
        blink_mix_faders(mix);
        // Set on every pass because copy_color and confirm_replace_color change these LEDs.
        set_keys_led(runtime::LED_BLINK);
        if (current_color() != applied) {
            applied = current_color();
            apply_library_color(static_cast<int16_t>(applied));
        }
        const int16_t key = next_key();
        const int current = current_color();
        if (key == runtime::KEY_ESC) break;
        if (key == runtime::KEY_UP) {
            move_to(current - 1);
        } else if (key == runtime::KEY_DOWN) {
            move_to(current + 1);
        } else if (key == runtime::KEY_PAGE_UP) {
            move_to(current - kColorPageStep);
        } else if (key == runtime::KEY_PAGE_DOWN) {
            move_to(current + kColorPageStep);
        } else if (key == runtime::KEY_GET_MEMORY) {
            get_color();
        } else if (key == runtime::KEY_TO_MEM) {
            to_color();
        } else if (key == runtime::KEY_BANK_DOWN || key == runtime::KEY_BANK_UP) {
            // At page 1 or kFixturePages the bank key does nothing.
            const int page = runtime::fixture_page + (key == runtime::KEY_BANK_UP ? 1 : -1);
            if (page >= 1 && page <= kFixturePages) set_fixture_page(static_cast<int16_t>(page));
        } else if ((key >= runtime::KEY_FIXTURE_1 && key <= runtime::KEY_FIXTURE_70) ||
                   (key >= runtime::KEY_GROUP_1 && key <= runtime::KEY_GROUP_16)) {
            // Group keys follow the fixture keys, so a key past KEY_FIXTURE_70 here is a group
            // key.
            if (key <= runtime::KEY_FIXTURE_70) {
                handle_fixture_key(key);
            } else {
                handle_group_key(key);
            }
            // The selection may now be a type with other channels or no colour table at all.
            if (!follow_selection(mix)) break;
        } else if (key >= runtime::KEY_FADER_1 && key <= runtime::KEY_FADER_16) {
            select_fader(static_cast<int16_t>(key - runtime::KEY_FADER_1 + 1));
        } else if (key == runtime::KEY_FUNCTION_PAGE_1 || key == runtime::KEY_FUNCTION_PAGE_2) {
            select_function_page(static_cast<int16_t>(key - runtime::KEY_FUNCTION_PAGE_1 + 1));
        } else if (key == runtime::KEY_LEFT || key == runtime::KEY_RIGHT) {
            ui::dispatch_mode_key(key);
        }
    }
    leave_screen();
}

}  // namespace programmer
