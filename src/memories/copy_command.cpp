/*
 * Runs the COPY command as a series of held-key steps. While COPY is held, the operator picks the
 * source fixtures and then either functions or preset classes. One destination key then sends the
 * choice to a memory, to a cue, to the next memory or, with a single source fixture, to other
 * fixtures chosen while TO-ITEM is held. The entry point saves the programmer's fixture and group
 * selection and clears it for the choice. It puts the selection back at the end only when a
 * fixture type was current on entry. Each held step reads keys through one helper, which keeps
 * background work running and ends when its key is let go; copy_items_into_memory,
 * copy_items_into_cue_memory and copy_fixture_to_selection do the copying itself.
 */
#include "memories/copy_command.h"

#include <algorithm>
#include <cstdio>

#include "memories/memories.h"
#include "memories/memory_index.h"
#include "memories/programmer_selection.h"
#include "playback/commands.h"
#include "programmer/commands.h"
#include "programmer/fader_panel.h"
#include "programmer/fixture_groups.h"
#include "programmer/fixture_pages.h"
#include "programmer/fixture_selection.h"
#include "programmer/function_page.h"
#include "runtime/config_records.h"
#include "runtime/console_flags.h"
#include "runtime/console_state.h"
#include "runtime/fixture_tables.h"
#include "runtime/key_codes.h"
#include "runtime/key_leds.h"
#include "runtime/key_reader.h"
#include "runtime/main_loop.h"
#include "runtime/one_based.h"
#include "setup/setup_data.h"
#include "ui/entry_dialogs.h"
#include "ui/helpers.h"
#include "ui/message_line.h"
#include "ui/panels.h"

namespace memories {

// Programmer fixture selection saved when the command starts, one flag per fixture number. It is
// written back on exit only when a fixture type was current on entry.
std::array<uint8_t, runtime::kShowFixtures + 1> copy_source_state{};

// Clears the saved selection, so no flags carry over past a reset.
void reset_copy_command_globals() { copy_source_state.fill(0); }

namespace {

using namespace runtime::keys;
using runtime::set_key_led;

// Fader keys per function page. The LED loops walk keys 1..16 and ask which function each key
// shows.
constexpr int kFadersPerPage = 16;
constexpr int kLastFixturePage = runtime::kFixturePages;
// The title box in the memory panel's place, and its number field.
constexpr int16_t kBoxLeft = 2, kBoxTop = 282, kBoxRight = 220, kBoxBottom = 314;
// Colour indices for the box border, its inner fill and its text.
constexpr uint8_t kBoxOuter = 12, kBoxInner = 4, kBoxText = 15;
constexpr int16_t kFieldX = 90, kFieldY = 302;
// Width of the destination memory number the editor accepts.
constexpr int16_t kMemoryDigits = 4;

using runtime::at;
// A key counts as held while its entry in the key-down table is nonzero. The held-key loops end on
// the first check that finds it zero.
bool key_held(int16_t key) { return runtime::key_down_table[at(key)] != 0; }
bool cue_screen_shown() { return (runtime::mode_flags & runtime::MODE_CUE_SCREEN) != 0; }
bool cue_panel_shown() { return (runtime::option_flags & runtime::OPT_CUE_PANEL) != 0; }
bool is_fixture_key(int16_t key) { return key >= KEY_FIXTURE_1 && key <= KEY_FIXTURE_70; }
bool is_fader_key(int16_t key) { return key >= KEY_FADER_1 && key <= KEY_FADER_16; }
bool is_class_key(int16_t key) { return key >= KEY_PRESET_1 && key <= KEY_PRESET_4; }
// GROUP_BANK is treated as a group key, so it reaches the group handler as well.
bool is_group_key(int16_t key) { return (key >= KEY_GROUP_1 && key <= KEY_GROUP_16) || key == KEY_GROUP_BANK; }

// Tones reused across the command: error, accepted choice and finished step.
void error_beep() { ui::beep(400, 800); }
void choice_beep() { ui::beep(500, 50); }
void done_beep() { ui::beep(800, 100); }

// The choice collected while COPY is held.
struct CopyChoice {
    // Per-function flags indexed from 1 by function number. The entry point sets all of them
    // before the choice starts.
    FunctionChoice functions{};
    // Preset class flags. Choosing a class clears the function flags and choosing a function
    // clears these, so only one kind is ever in use.
    ClassFlags classes{};
    // Set when ESC is pressed while COPY is held.
    bool cancelled = false;
};

// Draws the border, then a fill inset by one on every side, then the title at a fixed spot inside.
void draw_title_box(const char* title) {
    ui::fill_box(kBoxLeft, kBoxTop, kBoxRight, kBoxBottom, kBoxOuter);
    ui::fill_box(kBoxLeft + 1, kBoxTop + 1, kBoxRight - 1, kBoxBottom - 1, kBoxInner);
    ui::draw_bitmap_text(13, 286, kBoxText, title);
}

void draw_number_box(int16_t memory) {
    draw_title_box("COPY TO");
    std::array<char, 8> text{};
    // Eight characters hold any int16_t with its sign, e.g. -32768 needs six plus the terminator.
    std::snprintf(text.data(), text.size(), "%d", memory);
    ui::draw_bitmap_text(kFieldX, kFieldY, kBoxText, text.data());
}

// Walks down from the highest fixture, so *lowest ends on the lowest selected one. Example: with 3
// and 7 selected it returns 2 and *lowest is 3; with none it returns 0 and *lowest is 0.
int selected_count(int16_t* lowest) {
    int count = 0;
    *lowest = 0;
    for (int16_t f = setup::fixture_count; f >= 1; --f) {
        if (!fixture_is_selected(f)) continue;
        ++count;
        *lowest = f;
    }
    return count;
}

// Counts nonzero flags from index 1, so slot 0 of these 1-based arrays never counts.
template <size_t N>
int set_count(const std::array<uint8_t, N>& flags) {
    return static_cast<int>(std::count_if(flags.begin() + 1, flags.end(), [](uint8_t v) { return v != 0; }));
}

// Fixture keys of the shown page: selected 20, not selected 30, none 0; the
// source fixture of a copy to fixtures 2.
void show_fixture_key_leds(int16_t source) {
    // The page is clamped so that an out-of-range page still indexes the bank tables.
    const int page = std::clamp<int>(runtime::fixture_page, 1, kLastFixturePage);
    const int count = runtime::fixture_bank_counts[at(page)];
    for (int k = 1; k <= runtime::kFixtureKeys; ++k) {
        uint8_t led = runtime::LED_OFF;
        if (k <= count) {
            // The bank table holds fixture numbers counted from 0, hence the + 1.
            const auto f = static_cast<int16_t>(runtime::fixture_bank_keys[at(page)][at(k)] + 1);
            led = fixture_is_selected(f) ? runtime::LED_BLINK_2 : runtime::LED_BLINK_BOTH;
            // The source's own state replaces its selected state, so it stays distinguishable from
            // the targets.
            if (f == source) led = runtime::LED_ON_2;
        }
        set_key_led(fixture_key(k), led);
    }
}

// Redraws the whole choice on the keys: the fixture keys with no source, the fader keys of the
// shown function page, and the class keys.
void show_choice_leds(const CopyChoice& choice) {
    show_fixture_key_leds(0);
    const int functions = current_function_count();
    for (int k = 1; k <= kFadersPerPage; ++k) {
        const int16_t key = fader_key(k);
        const int n = function_of_fader_key(key);
        uint8_t led = runtime::LED_OFF;
        // Faders beyond the current type's functions or beyond the copy table stay dark.
        if (n >= 1 && n <= functions && n <= kCopyFunctions) {
            led = choice.functions[at(n)] != 0 ? runtime::LED_BLINK_2 : runtime::LED_BLINK_BOTH;
        }
        set_key_led(key, led);
    }
    for (int c = 1; c <= kCopyClasses; ++c) {
        // Without a current fixture no class can be chosen, so every class key only blinks.
        const bool set = runtime::fixture_is_current() && choice.classes[at(c)] != 0;
        set_key_led(static_cast<int16_t>(KEY_PRESET_1 + c - 1), set ? runtime::LED_ON : runtime::LED_BLINK);
    }
}

// The fixture, page and group keys the two held steps share.
bool handle_selection_key(int16_t key) {
    if (is_fixture_key(key) || key == KEY_ALL || key == KEY_NONE) {
        choice_beep();
        programmer::handle_fixture_key(key);
    } else if (key == KEY_BANK_DOWN || key == KEY_BANK_UP) {
        // On the cue screen both bank keys only set the current page again; they do not step.
        if (cue_screen_shown()) {
            programmer::set_fixture_page(runtime::fixture_page);
        } else if (key == KEY_BANK_DOWN && runtime::fixture_page > 1) {
            programmer::set_fixture_page(static_cast<int16_t>(runtime::fixture_page - 1));
        } else if (key == KEY_BANK_UP && runtime::fixture_page < kLastFixturePage) {
            programmer::set_fixture_page(static_cast<int16_t>(runtime::fixture_page + 1));
        }
    } else if (is_group_key(key)) {
        programmer::handle_group_key(key);
    } else {
        return false;
    }
    return true;
}

// The next key press while `held` stays down; false once it is let go.
bool next_key_while_held(int16_t held, int16_t* key) {
    // Runs background work while no input is pending. A read that fails or yields key 0 keeps the
    // wait going. Keys pressed after the release are left for the caller.
    while (key_held(held)) {
        if (!runtime::is_input_pending()) {
            runtime::run_background();
            continue;
        }
        *key = 0;
        if (runtime::get_key(key) && *key != 0) return true;
    }
    return false;
}

// COPY FROM: fixtures and functions or classes while COPY is held.
void choose_what_to_copy(CopyChoice& choice) {
    int16_t key = 0;
    // Every key read redraws the LEDs, including keys that change nothing. Releasing COPY returns
    // with the choice as built so far.
    while (next_key_while_held(KEY_COPY, &key)) {
        if (key == KEY_ESC) {
            choice.cancelled = true;
            return;
        }
        if (handle_selection_key(key)) {
            // the selection changed
        } else if (key == KEY_FUNCTION_PAGE_1 || key == KEY_FUNCTION_PAGE_2) {
            programmer::select_function_page(static_cast<int16_t>(key - KEY_FUNCTION_PAGE_1 + 1));
        } else if (is_fader_key(key) && runtime::fixture_is_current()) {
            const int n = function_of_fader_key(key);
            if (n >= 1 && n <= current_function_count() && n <= kCopyFunctions) {
                choice_beep();
                choice.functions[at(n)] = choice.functions[at(n)] != 0 ? 0 : 1;
                choice.classes.fill(0);
            }
        } else if (key == KEY_CLEAR) {
            // CLEAR leaves the classes alone. With every function cleared and no class set, the
            // command later reports NO FUNCTIONS SELECTED.
            choice.functions.fill(0);
        } else if (is_class_key(key) && runtime::fixture_is_current()) {
            choice_beep();
            const size_t c = at(key - KEY_PRESET_1 + 1);
            choice.classes[c] = choice.classes[c] != 0 ? 0 : 1;
            choice.functions.fill(0);
        } else if (key == KEY_PRESET_CLEAR) {
            choice.classes.fill(0);
        }
        show_choice_leds(choice);
    }
}

// TO-MEM pressed: a memory when it is let go alone, a cue when CUE comes first.
void copy_to_memory_or_cue(const CopyChoice& choice) {
    done_beep();
    ui::show_message("TO CUE / TO MEM");
    set_key_led(KEY_CUE, runtime::LED_BLINK);
    bool to_cue = false;
    int16_t key = 0;
    // Letting TO-MEM go without pressing CUE chooses a memory. Other keys pressed meanwhile are
    // read and dropped.
    while (next_key_while_held(KEY_TO_MEM, &key)) {
        if (key == KEY_CUE) {
            to_cue = true;
            break;
        }
    }
    // The CUE LED goes back to showing whether the cue screen is up.
    set_key_led(KEY_CUE, cue_screen_shown() ? runtime::LED_ON : runtime::LED_OFF);
    if (to_cue) {
        const int16_t slot = pick_destination_cue();
        // Slot 0 means no cue was entered. The refusal tone is sounded here because the picker is
        // set to leave it to the caller.
        if (slot == 0) {
            ui::beep(400, 600);
            return;
        }
        copy_items_into_cue_memory(slot, choice.functions, choice.classes);
        return;
    }
    draw_title_box("COPY TO");
    // Clears the lower part of the box, from y 299 down, for the number editor.
    ui::fill_box(kBoxLeft + 1, 299, kBoxRight - 1, kBoxBottom - 1, kBoxInner);
    ui::show_message("GIVE DESTINATION MEMORY");
    const int16_t memory =
        ui::edit_memory_number(-1, kFieldX, kFieldY, kMemoryDigits, kBoxInner, kBoxText, 0);
    // Any result outside 1..kMemories ends the command without copying.
    if (memory < 1 || memory > kMemories) return;  // cancelled, empty or no memory number
    copy_items_into_memory(memory, choice.functions, choice.classes);
}

// Key 197: the memory after the current one, which stays current.
void copy_to_next_memory(const CopyChoice& choice) {
    done_beep();
    // current_memory itself is not changed. With the last memory current there is no next memory,
    // and nothing is copied.
    const int next = current_memory + 1;
    if (next < 1 || next > kMemories) return;
    draw_number_box(static_cast<int16_t>(next));
    if (cue_panel_shown()) ui::draw_current_memory_panel();
    copy_items_into_memory(static_cast<int16_t>(next), choice.functions, choice.classes);
}

// TO-ITEM held: the source's entries onto the fixtures chosen meanwhile.
void copy_to_fixtures(const CopyChoice& choice, int16_t source) {
    // Only reached with one selected fixture, which is the source. Keys held with TO-ITEM change
    // the selection that becomes the targets.
    done_beep();
    ui::show_message("SELECT SCANS TO COPY TO");
    show_fixture_key_leds(source);
    int16_t key = 0;
    while (next_key_while_held(KEY_TO_ITEM, &key)) {
        if (key == KEY_ESC) return;
        handle_selection_key(key);
        show_fixture_key_leds(source);
    }
    bool targets = false;
    // Stops at the first selected fixture other than the source. The source alone does not count
    // as a target.
    for (int16_t f = 1; f <= setup::fixture_count && !targets; ++f) targets = f != source && fixture_is_selected(f);
    if (!targets) {
        ui::show_message("NO SCANS SELECTED");
        error_beep();
        return;
    }
    copy_fixture_to_selection(source, choice.functions, choice.classes);
    done_beep();
}

// COPY TO: one destination, then the command ends.
void choose_where_to(const CopyChoice& choice, int fixtures, int16_t source) {
    draw_title_box("COPY TO");
    // TO-ITEM is offered only when exactly one fixture is selected, because copying to fixtures
    // needs a single source.
    ui::show_message(fixtures == 1 ? "TO-MEM/ITEM=DEST. ESC=CANCEL" : "TO-MEM=DESTINATION ESC=CANCEL");
    ui::beep_interruptible(800, 150);
    for (const int16_t key : {KEY_TO_MEM, KEY_STORE_NEXT, KEY_ESC}) set_key_led(key, runtime::LED_BLINK);
    if (fixtures == 1) set_key_led(KEY_TO_ITEM, runtime::LED_BLINK);
    // Waits for one of the lit keys; any other key is read and dropped. A failed read just
    // retries.
    for (;;) {
        int16_t key = 0;
        if (!runtime::get_key(&key)) continue;
        if (key == KEY_ESC) return;
        if (key == KEY_TO_MEM) {
            copy_to_memory_or_cue(choice);
            return;
        }
        if (key == KEY_STORE_NEXT) {
            copy_to_next_memory(choice);
            return;
        }
        if (key == KEY_TO_ITEM && fixtures == 1) {
            copy_to_fixtures(choice, source);
            return;
        }
    }
}

// The fader key LEDs of the current type: the selected fader 2, the others 1.
void restore_fader_key_leds() {
    const int functions = current_function_count();
    for (int k = 1; k <= kFadersPerPage; ++k) {
        const int16_t key = fader_key(k);
        const int n = function_of_fader_key(key);
        uint8_t led = runtime::LED_OFF;
        // The selected function gets its own LED state, and faders past the type's functions are
        // switched off.
        if (n >= 1 && n <= functions) led = n == runtime::selected_function ? runtime::LED_ON_2 : runtime::LED_ON;
        set_key_led(key, led);
    }
}

}  // namespace

void run_copy_memory_items() {
    // Hides the cue panel and memory state and marks the dialog as running. Every way out of the
    // command passes the line that clears this flag again.
    runtime::option_flags &= ~(runtime::OPT_CUE_PANEL | runtime::OPT_MEMORY_STATE_SHOWN);
    runtime::run_flags |= runtime::RUN_COPY_MEMORY_DIALOG;
    ui::beep_interruptible(800, 150);
    // The selection is saved before it is cleared, so the source fixtures can be picked afresh.
    copy_source_state = programmer::fixture_selected;
    const auto groups = programmer::group_selected;
    const int16_t entry_fixture = runtime::current_fixture;
    const int16_t entry_type = runtime::current_fixture_type;
    programmer::deselect_all_fixtures();
    if (runtime::fader_bank != 0) programmer::update_figure_state();
    set_key_led(KEY_COPY, runtime::LED_ON);
    show_fixture_key_leds(0);
    draw_title_box("COPY FROM");
    ui::show_message("SELECT SCANS AND FUNCTIONS TO COPY");

    CopyChoice choice;
    // All functions start chosen, so picking only fixtures and releasing COPY copies every
    // function.
    choice.functions.fill(1);
    choose_what_to_copy(choice);
    set_key_led(KEY_COPY, runtime::LED_OFF);
    int16_t source = 0;
    // source is the lowest selected fixture. It is used only when exactly one fixture is selected.
    const int fixtures = selected_count(&source);
    // A cancelled choice, or one with no fixture selected, ends without a message.
    if (!choice.cancelled && fixtures > 0) {
        if (set_count(choice.functions) == 0 && set_count(choice.classes) == 0) {
            ui::show_message("NO FUNCTIONS SELECTED");
            error_beep();
        } else {
            choose_where_to(choice, fixtures, source);
        }
    }

    runtime::run_flags &= ~runtime::RUN_COPY_MEMORY_DIALOG;
    for (const int16_t key : {KEY_ESC, KEY_TO_MEM, KEY_STORE_NEXT, KEY_TO_ITEM}) set_key_led(key, runtime::LED_OFF);
    // The selection is restored only when a fixture type was current on entry. Otherwise, if a
    // type became current during the choice, every fixture is deselected.
    if (entry_type >= 0) {
        programmer::fixture_selected = copy_source_state;
        if (entry_fixture >= 1) programmer::make_fixture_current(entry_fixture);
        programmer::group_selected = groups;
        programmer::update_group_leds();
        restore_fader_key_leds();
    } else if (runtime::current_fixture_type >= 0) {
        programmer::deselect_all_fixtures();
    }
    programmer::update_fixture_key_leds();
    // The class keys are switched off, because their choice LEDs no longer apply.
    for (int c = 0; c < kCopyClasses; ++c) set_key_led(static_cast<int16_t>(KEY_PRESET_1 + c), runtime::LED_OFF);
    ui::redraw_cue_panel();
}

}  // namespace memories
