/*
 * Runs two modal key loops for the cue screen. In select_cue_by_number the operator chooses a
 * page, cue and point, by key or by typed number. ENTER goes to that cue, ESC leaves, and both
 * restore the LEDs. multiselect_cues gathers cues into multiselect_list as zero-based slot indices
 * (slot - 1) while RUN_CUE_MULTISELECT is set in run_flags. ENTER hands the list to
 * start_multiselected_cues, which loads each cue's playback and sequence snapshots unless blind
 * and starts its fade. leave_multiselect always clears the flag and the list at the end.
 */
#include "ui/cue_selection.h"

#include <algorithm>
#include <limits>

#include "datafiles/cue_files.h"
#include "datafiles/small_tables.h"
#include "memories/memory_editors.h"
#include "platform/graphics.h"
#include "playback/commands.h"
#include "playback/cue_editing.h"
#include "playback/cue_screen.h"
#include "playback/cue_tables.h"
#include "playback/playback_jobs.h"
#include "playback/playback_state.h"
#include "runtime/config_records.h"
#include "runtime/console_flags.h"
#include "runtime/console_state.h"
#include "runtime/key_codes.h"
#include "runtime/key_leds.h"
#include "runtime/key_reader.h"
#include "runtime/main_loop.h"
#include "ui/cue_time_editors.h"
#include "ui/edit_keys.h"
#include "ui/helpers.h"
#include "ui/message_line.h"
#include "ui/panel_modes.h"

namespace ui {

// Entries are toggled off by overwriting them with kMultiselectRemoved, not by erasing them, so
// the other cues keep their order. A removed marker still counts in size(), and a cue chosen again
// is appended at the end.
std::vector<int16_t> multiselect_list;

namespace {

using namespace runtime::keys;

// Cue number 0 means no cue chosen; go_to_chosen_cue rejects it.
constexpr int16_t kNoCue = 0;
// A typed number takes another digit only while it is below this.
constexpr int kTypedNumberLimit = 1000;
// The beep of ENTER without a cue that can be gone to.
constexpr int32_t kNoCueBeep_hz = 400;
// Passed with kNoCueBeep_hz to beep_interruptible when ENTER has no valid cue.
constexpr uint32_t kNoCueBeep_ms = 800;
// The panel key whose panel the multiselect dialog shows.
constexpr int16_t kMultiselectPanelKey = 162;

// Colours of a cue's cell in the cue grid by its multiselect LED state.
constexpr uint8_t kCellPlain = 0;
// Cell colours: 12 when point 1 is in the list, 5 when only other points are.
constexpr uint8_t kCellPointOneChosen = 12;
constexpr uint8_t kCellOtherPointChosen = 5;

// The keys the multiselect dialog blinks while it runs.
constexpr int16_t kMultiselectKeys[] = {KEY_CUE, KEY_ESC, KEY_ENTER, KEY_DELAY_IN, KEY_DELAY_IN + 1,
                                        KEY_DELAY_IN + 2, KEY_DELAY_IN + 3, KEY_HOLD, KEY_EDIT_VALUE,
                                        KEY_LINK_CUE};

// Both the cue loop and the LED refresh treat a fixture key's code and its cue number as the same
// value: choice.cue = key, and set_key_led(cue, ...).
bool cue_screen_shown() { return (runtime::mode_flags & runtime::MODE_CUE_SCREEN) != 0; }
bool is_digit_key(int16_t key) { return key >= KEY_DIGIT_0 && key <= KEY_DIGIT_9; }
bool is_cue_key(int16_t key) { return key >= KEY_FIXTURE_1 && key <= KEY_FIXTURE_70; }
bool is_cue_page_key(int16_t key) { return key >= KEY_GROUP_1 && key <= KEY_GROUP_16; }
// Only a table value of exactly 1 counts as held.
bool key_down(int16_t key) { return runtime::key_down_table[static_cast<size_t>(key)] == 1; }

// The shown cue page, or 0 when it lies outside 1..16.
int shown_cue_page() {
    const int page = runtime::cue_screen_page;
    // Callers treat 0 as "no page" and skip all per-cue work.
    return page >= 1 && page <= playback::kCuePages ? page : 0;
}

bool slot_programmed(int slot) {
    // Checks the range before indexing cue_header_table, so index results such as 0 from slot - 1
    // + 1 are simply false.
    return slot >= 1 && slot <= playback::kCueSlots && playback::cue_header_table[static_cast<size_t>(slot)].programmed != 0;
}

// --- "GIVE CUE TO SELECT" ------------------------------------------------------

struct CueChoice {
    int page = 1;
    int cue = kNoCue;
    int point = 1;
    bool typing = false;
    bool point_pending = false;
    // For example, with 70 cues per page, N = 75 gives page (75 - 1) / 70 + 1 = 2 and cue 75 - 70
    // = 5. N = 140 gives page 2, cue 70.
    int typed = 0;  // the typed number N: 70 * (page - 1) + cue
};

void show_choice(const CueChoice& choice) {
    memories::show_memory_cue_status(static_cast<int16_t>(choice.page), static_cast<int16_t>(choice.cue),
                                     static_cast<int16_t>(choice.point));
}

// Page and cue of a typed number; number 0 names no cue.
void choose_typed_number(CueChoice& choice, int number) {
    // typed keeps the number even when it is 0, so a later digit still builds on it.
    choice.typed = number;
    if (number <= 0) {
        choice.page = 1;
        choice.cue = kNoCue;
        return;
    }
    // Numbers beyond the last page produce a page above kCuePages. go_to_chosen_cue then beeps
    // instead of going.
    choice.page = (number - 1) / playback::kCuesPerPage + 1;
    choice.cue = number - playback::kCuesPerPage * (choice.page - 1);
}

// A digit with no point pending: the first starts the number, each further
// one is appended while the number is below 1000. A cue-page key pressed
// after typing started leaves no cue chosen: the digits go on from that
// page's number as if its cue were 0.
void type_cue_digit(CueChoice& choice, int digit) {
    // The first digit replaces whatever cue came from a key or from the caller, and resets the
    // point to 1.
    if (!choice.typing) {
        choice.typing = true;
        choice.point = 1;
        choose_typed_number(choice, digit);
        return;
    }
    if (choice.typed >= kTypedNumberLimit) return;
    // The number is rebuilt from page and cue, not from typed, so a page key typed in between
    // takes effect. Typing 7 then 5 gives 10 * 7 + 5 = 75, page 2 cue 5. After choosing page 2
    // with no cue, a digit 3 gives 10 * 70 + 3 = 703. Since 999 still passes the limit, at most a
    // four-digit number is reached.
    choose_typed_number(choice, 10 * (playback::kCuesPerPage * (choice.page - 1) + choice.cue) + digit);
}

void blink_selection_keys(const CueChoice& choice) {
    runtime::set_key_led(KEY_ENTER, runtime::LED_BLINK);
    runtime::set_key_led(KEY_ESC, runtime::LED_BLINK);
    for (int d = 0; d <= 9; ++d) runtime::set_key_led(digit_key(d), runtime::LED_BLINK);
    // The POINT key is lit while a point digit is awaited, blinks when a cue is chosen so a point
    // can be given, and is dark otherwise.
    uint8_t point_led = runtime::LED_OFF;
    if (choice.point_pending) {
        point_led = runtime::LED_ON;
    } else if (choice.cue != kNoCue) {
        point_led = runtime::LED_BLINK;
    }
    runtime::set_key_led(KEY_POINT, point_led);
}

// ENTER: the chosen cue when it lies on a page of the console, else the beep.
void go_to_chosen_cue(const CueChoice& choice) {
    // Any page or cue outside the console's range, including the 0 left by a bare page key, only
    // beeps and ends the dialog.
    if (choice.cue < 1 || choice.cue > playback::kCuesPerPage || choice.page < 1 || choice.page > playback::kCuePages) {
        beep_interruptible(kNoCueBeep_hz, kNoCueBeep_ms);
        return;
    }
    // cue_slot takes cue, point and page in that order.
    const int32_t slot = datafiles::cue_slot(static_cast<int16_t>(choice.cue), static_cast<int16_t>(choice.point),
                                             static_cast<int16_t>(choice.page));
    playback::go_to_cue(static_cast<uint16_t>(slot), 1, 0);
    playback::show_cue_page(static_cast<int16_t>(choice.page));
}

// Restores the CUE key to match the cue screen, darkens the digit through POINT keys and lets
// update_point_cue_leds repaint the point LEDs. Digits 0 and 1, ESC and ENTER are switched off
// after that call, overriding whatever it set on them.
void leave_selection() {
    runtime::set_key_led(KEY_CUE, cue_screen_shown() ? runtime::LED_ON : runtime::LED_OFF);
    for (int16_t key = KEY_DIGIT_0; key <= KEY_POINT; ++key) runtime::set_key_led(key, runtime::LED_OFF);
    playback::update_point_cue_leds();
    for (const int16_t key : {KEY_DIGIT_0, KEY_DIGIT_1, KEY_ESC, KEY_ENTER}) runtime::set_key_led(key, runtime::LED_OFF);
}

// --- "SELECT CUES TO MULTISELECT" ----------------------------------------------

// The cue key's point LEDs while it is held: points in the list blink, the
// other programmed points are lit.
void show_points_of_cue(int page, int cue) {
    // Point p is shown on digit key p - 1, so point 1 is digit 0. Unprogrammed points keep the LED
    // they already had.
    for (int point = 1; point <= playback::kPointsPerCue; ++point) {
        const int32_t slot = datafiles::cue_slot(static_cast<int16_t>(cue), static_cast<int16_t>(point),
                                                 static_cast<int16_t>(page));
        if (!slot_programmed(slot)) continue;
        const bool chosen = is_cue_multiselected(static_cast<int16_t>(slot - 1));
        runtime::set_key_led(digit_key(point - 1), chosen ? runtime::LED_BLINK : runtime::LED_ON);
    }
}

// Cue key held: its release or ESC toggles point 1, a digit d point d + 1;
// nothing when the key is up already.
void choose_points_of_held_cue(int16_t cue_key) {
    // With no valid shown page, the function returns at once, even while the key is still held.
    const int page = shown_cue_page();
    if (page == 0) return;
    runtime::set_key_led(KEY_ENTER, runtime::LED_OFF);
    show_points_of_cue(page, cue_key);
    // Points of one cue are taken as consecutive slots, so point p's index is first_index + p - 1.
    const int first_index = datafiles::cue_slot(cue_key, 1, static_cast<int16_t>(page)) - 1;
    // The loop waits only while the cue key is down. Without pending input, run_background keeps
    // the console running.
    while (key_down(cue_key)) {
        if (!runtime::is_input_pending()) {
            runtime::run_background();
            continue;
        }
        int16_t key = 0;
        const bool pressed = runtime::get_key(&key);
        int point = 0;
        // A digit d toggles point d + 1. ESC, or the cue key's own release reported by get_key
        // returning false, toggles point 1. One toggle ends the hold.
        if (pressed && key == KEY_ESC) point = 1;
        if (pressed && is_digit_key(key)) point = key - KEY_DIGIT_0 + 1;
        if (!pressed && key == cue_key) point = 1;
        if (point != 0) {
            toggle_cue_multiselect(static_cast<int16_t>(first_index + point - 1));
            break;
        }
    }
    // ENTER blinks again and every LED is rebuilt from the list, since the hold changed the digit
    // LEDs.
    runtime::set_key_led(KEY_ENTER, runtime::LED_BLINK);
    refresh_multiselect_leds();
}

// Lights CUE and darkens the other dialog keys. It then empties the list and releases its storage,
// clears RUN_CUE_MULTISELECT, and redraws the shown page and the cue panel.
void leave_multiselect() {
    runtime::set_key_led(KEY_CUE, runtime::LED_ON);
    for (const int16_t key : kMultiselectKeys) {
        if (key != KEY_CUE) runtime::set_key_led(key, runtime::LED_OFF);
    }
    playback::update_point_cue_leds();
    multiselect_list.clear();
    multiselect_list.shrink_to_fit();
    runtime::run_flags &= ~runtime::RUN_CUE_MULTISELECT;
    playback::show_cue_page(runtime::cue_screen_page);
    redraw_cue_panel();
}

// --- starting the list -------------------------------------------------------

bool playback_frozen(int p) { return playback_freeze[static_cast<size_t>(p)] != 0; }

// Whether the cue slot carries a programmed snapshot of a playback or a sequence.
bool cue_holds_playback(int slot, int p) {
    // Records sit in blocks of kPlaybacks per slot with p counted from 1. For example, slot 2,
    // playback 3 reads index kPlaybacks + 3. A null record means no snapshot.
    const playback::PlaybackRecord* record =
        playback::cue_playback_table[static_cast<size_t>((slot - 1) * playback::kPlaybacks + p)];
    return record != nullptr && (record->flags & playback::CUE_RECORD_IN_CUE) != 0;
}
bool cue_holds_sequence(int slot, int s) {
    const playback::SequenceRecord* record =
        playback::cue_sequence_table[static_cast<size_t>((slot - 1) * playback::kSequences + s)];
    return record != nullptr && (record->flags & playback::CUE_RECORD_IN_CUE) != 0;
}

// A cue's transparency for playbacks or sequences: off, or default while
// the console's automatic mode for them is on, loads them all.
bool cue_loads_all(int slot, size_t which, uint32_t auto_mode) {
    // Column 0 of transp_table holds the playback transparency and column 1 the sequence one, as
    // the two callers use them.
    const uint8_t transparency = datafiles::transp_table[static_cast<size_t>(slot)][which];
    return transparency == datafiles::kTranspOff ||
           (transparency == datafiles::kTranspDefault && (runtime::mode_flags & auto_mode) != 0);
}

// Frozen playbacks are never loaded. Others load when the cue holds their snapshot, or when the
// cue loads all and bit 0 of the playback's flags is set.
void load_playbacks_of_cue(int slot) {
    const bool all = cue_loads_all(slot, 0, runtime::MODE_AUTO_PLAYBACKS);
    for (int p = 1; p <= playback::kPlaybacks; ++p) {
        if (playback_frozen(p)) continue;
        const bool in_use = (playback::playback_table[static_cast<size_t>(p)].flags & 1u) != 0;
        if (cue_holds_playback(slot, p) || (all && in_use)) {
            playback::load_playback_from_cue(static_cast<int16_t>(slot), static_cast<int16_t>(p));
        }
    }
}

// Unlike playbacks, every sequence that is not fully frozen loads when the cue loads all, with no
// in-use check. Its freeze value is passed to the load.
void load_sequences_of_cue(int slot) {
    const bool all = cue_loads_all(slot, 1, runtime::MODE_AUTO_SEQUENCES);
    for (int s = 1; s <= playback::kSequences; ++s) {
        const uint8_t freeze = sequence_freeze[static_cast<size_t>(s)];
        if (freeze == kSequenceFrozen) continue;
        if (all || cue_holds_sequence(slot, s)) {
            playback::load_sequence_from_cue(static_cast<int16_t>(slot), static_cast<int16_t>(s), freeze);
        }
    }
}

}  // namespace

// Removed markers are counted too. The size is clamped to the int16_t maximum.
int16_t multiselect_count() {
    return static_cast<int16_t>(std::min<size_t>(multiselect_list.size(), std::numeric_limits<int16_t>::max()));
}

void reset_cue_selection_globals() {
    multiselect_list.clear();
    multiselect_list.shrink_to_fit();
}

// first presets the cue on the shown page. With typed == 1 it is instead read as a typed number,
// which also sets the page, and the next digit extends it.
void select_cue_by_number(int16_t first, uint8_t typed) {
    CueChoice choice;
    choice.page = runtime::cue_screen_page;
    choice.cue = first;
    if (typed == 1) {
        choice.typing = true;
        choose_typed_number(choice, first);
    }
    runtime::set_key_led(KEY_ESC, runtime::LED_BLINK);
    if (!cue_screen_shown()) playback::refresh_cue_mode();

    // Paints the "SEL" box the chosen page, cue and point are shown beside.
    fill_box(2, 299, 220, 314, 4);
    platform::_setcolor(7);
    set_text_style(2, 0, 5);
    platform::_outtextxy(5, 302, "SEL");
    show_choice(choice);
    show_message("GIVE CUE TO SELECT");

    for (;;) {
        blink_selection_keys(choice);
        int16_t key = 0;
        // Without a key the loop spins at once and re-sets the blinking LEDs each pass.
        if (!runtime::get_key(&key)) continue;
        if (key == KEY_ESC) break;
        if (key == KEY_ENTER) {
            go_to_chosen_cue(choice);
            break;
        }
        // A page key clears the cue and any pending point, and shows that page.
        if (is_cue_page_key(key)) {
            choice.page = key - KEY_GROUP_1 + 1;
            choice.cue = kNoCue;
            choice.point_pending = false;
            playback::show_cue_page(static_cast<int16_t>(choice.page));
        } else if (is_cue_key(key)) {
            choice.cue = key;
            choice.point = 1;
            choice.point_pending = false;
        } else if (key == KEY_POINT) {
            choice.point_pending = true;
        } else if (is_digit_key(key)) {
            const int digit = key - KEY_DIGIT_0;
            // A digit while a point is pending but no cue is chosen is ignored, and the point
            // stays pending.
            if (choice.point_pending && choice.cue != kNoCue) {
                choice.point = digit + 1;
                choice.point_pending = false;
            } else if (!choice.point_pending) {
                type_cue_digit(choice, digit);
            }
        } else {
            // Any other key is ignored without redrawing the choice.
            continue;
        }
        show_choice(choice);
    }
    leave_selection();
}

// Sets RUN_CUE_MULTISELECT and blinks the dialog keys. It opens the panel of key 162 and starts
// with an empty list. ESC, ENTER and edit_fade_in_launch end the dialog, and leave_multiselect
// runs on every exit.
void multiselect_cues() {
    show_message("SELECT CUES TO MULTISELECT");
    runtime::run_flags |= runtime::RUN_CUE_MULTISELECT;
    for (const int16_t key : kMultiselectKeys) runtime::set_key_led(key, runtime::LED_BLINK);
    handle_panel_key(kMultiselectPanelKey);
    multiselect_list.clear();
    refresh_multiselect_leds();

    for (bool finished = false; !finished;) {
        int16_t key = 0;
        if (!runtime::get_key(&key)) continue;
        if (is_cue_key(key)) {
            choose_points_of_held_cue(key);
        } else if (is_cue_page_key(key)) {
            playback::show_cue_page(static_cast<int16_t>(key - KEY_GROUP_1 + 1));
            refresh_multiselect_leds();
        } else if (key == KEY_ESC) {
            finished = true;
        } else if (key == KEY_ENTER) {
            // ENTER starts the chosen cues with a fade-in of 0 tenths.
            start_multiselected_cues(0);
            finished = true;
        } else if (key >= KEY_DELAY_IN && key <= KEY_HOLD) {
            edit_multiselect_cue_time(key);
        } else if (key == KEY_EDIT_VALUE) {
            edit_fade_in_launch();
            finished = true;
        } else if (key == KEY_LINK_CUE) {
            // Editing the link time keeps the dialog open, unlike the fade-in launch above.
            edit_link_time();
        }
    }
    leave_multiselect();
}

// An index already in the list is overwritten with kMultiselectRemoved. A new one is appended only
// if its slot is programmed and the list, markers included, is below the int16_t maximum.
void toggle_cue_multiselect(int16_t cue_index) {
    for (int16_t& entry : multiselect_list) {
        if (entry == cue_index) {
            entry = kMultiselectRemoved;
            return;
        }
    }
    if (multiselect_list.size() >= static_cast<size_t>(std::numeric_limits<int16_t>::max())) return;
    if (slot_programmed(cue_index + 1)) multiselect_list.push_back(cue_index);
}

// Negative indices never count as chosen.
bool is_cue_multiselected(int16_t cue_index) {
    return cue_index >= 0 && std::find(multiselect_list.begin(), multiselect_list.end(), cue_index) != multiselect_list.end();
}

// Each cue key of the shown page starts from its point flags: lit for its own point, LED_ON_BOTH
// when only other points are programmed. The LED blinks when point 1 is chosen, or uses
// LED_BLINK_BOTH when only later points are; point 1 takes precedence. With the cue grid option
// on, the cell is repainted to match. The digit through POINT keys are always darkened, even with
// no valid page.
void refresh_multiselect_leds() {
    const int page = shown_cue_page();
    if (page != 0) {
        for (int cue = 1; cue <= playback::kCuesPerPage; ++cue) {
            const uint8_t point_flags =
                playback::cue_point_flags[static_cast<size_t>((page - 1) * playback::kCuesPerPage + cue)];
            uint8_t state = runtime::LED_OFF;
            if (point_flags == playback::kCuePointOwn) state = runtime::LED_ON;
            if (point_flags == playback::kCuePointOthersOnly) state = runtime::LED_ON_BOTH;
            const int first_index = datafiles::cue_slot(static_cast<int16_t>(cue), 1, static_cast<int16_t>(page)) - 1;
            if (is_cue_multiselected(static_cast<int16_t>(first_index))) {
                state = runtime::LED_BLINK;
            } else {
                for (int point = 2; point <= playback::kPointsPerCue; ++point) {
                    if (is_cue_multiselected(static_cast<int16_t>(first_index + point - 1))) state = runtime::LED_BLINK_BOTH;
                }
            }
            runtime::set_key_led(static_cast<int16_t>(cue), state);
            if ((runtime::option_flags & runtime::OPT_CUE_GRID) == 0) continue;
            // A cue not chosen (only other points programmed too) is painted as
            // the grid draws it: a cell left as it was could still show it chosen.
            uint8_t colour = kCellPlain;
            if (state == runtime::LED_BLINK) colour = kCellPointOneChosen;
            if (state == runtime::LED_BLINK_BOTH) colour = kCellOtherPointChosen;
            playback::paint_cue_cell(static_cast<int16_t>(cue), colour);
        }
    }
    for (int16_t key = KEY_DIGIT_0; key <= KEY_POINT; ++key) runtime::set_key_led(key, runtime::LED_OFF);
}

// Entries run in list order, skipping removed markers and slots out of range. Blind mode skips the
// snapshot loads but still starts each fade. run_cue_fades follows each start, so each cue's fade
// is processed before the next cue starts.
void start_multiselected_cues(uint16_t fade_in_tenths) {
    const bool blind = (runtime::run_flags & runtime::RUN_BLIND) != 0;
    const bool load_playbacks = runtime::console_config.multiselect_playback_snapshots() == 1;
    const bool load_sequences = runtime::console_config.multiselect_sequence_snapshots() == 1;
    for (const int16_t entry : multiselect_list) {
        if (entry == kMultiselectRemoved) continue;
        const int slot = entry + 1;
        if (slot < 1 || slot > playback::kCueSlots) continue;
        if (!blind) {
            if (load_playbacks) load_playbacks_of_cue(slot);
            if (load_sequences) load_sequences_of_cue(slot);
        }
        playback::start_cue_fade(static_cast<int16_t>(slot), fade_in_tenths);
        playback::run_cue_fades();
    }
}

}  // namespace ui
