/*
 * Runs the COPY dialog in two phases. While COPY is held, cue, point-digit and page keys pick a
 * source cue, and playback or sequence key presses toggle live items; a Choice holds both, and
 * picking one kind drops the other. run_copy_dialog counts what was chosen to pick a destination
 * mode. choose_where_to then waits for TO-ITEM and, while it is held, takes one destination: a cue
 * from the cue picker, or in the single-item modes a playback or sequence key. It runs one copy.
 * end_dialog restores the LEDs, the panel and the run flag. CopySaid compares the message line
 * before and after the copy to tell whether the copy wrote words of its own.
 */
#include "playback/copy_dialog.h"

#include <array>
#include <cstdio>
#include <string>

#include "platform/graphics.h"
#include "playback/commands.h"
#include "playback/cue_copy.h"
#include "playback/cue_editing.h"
#include "playback/cue_picker.h"
#include "playback/cue_screen.h"
#include "playback/cue_tables.h"
#include "playback/key_groups.h"
#include "playback/playback_record.h"
#include "playback/playback_state.h"
#include "runtime/config_records.h"
#include "runtime/console_flags.h"
#include "runtime/console_state.h"
#include "runtime/key_codes.h"
#include "runtime/key_leds.h"
#include "runtime/key_reader.h"
#include "runtime/main_loop.h"
#include "ui/helpers.h"
#include "ui/message_line.h"
#include "ui/panels.h"

namespace playback {

namespace {

using runtime::set_key_led;

// The longer tone marks the start of each phase; the shorter one acknowledges each choice.
constexpr int32_t kStartBeep_hz = 800;
constexpr uint32_t kStartBeep_ms = 150;
constexpr int32_t kChoiceBeep_hz = 500;
constexpr uint32_t kChoiceBeep_ms = 50;
// Boxes given as left, top, right, bottom: the caption sits above and the destination read-out
// directly below it.
constexpr int16_t kCaptionBox[4] = {2, 282, 220, 298};
constexpr int16_t kReadOutBox[4] = {2, 299, 220, 314};
constexpr uint8_t kCaptionFill = 9;
constexpr uint8_t kCaptionText = 15;
// The source cue's number in the key map: chosen, and dropped again.
constexpr int16_t kSourceNumber = 14;
constexpr int16_t kDroppedNumber = 11;

enum DestinationMode { kToOnePlayback = 1, kToOneSequence = 2, kToCue = 3 };

// Held means the key table entry is exactly 1.
bool key_down(int16_t key) { return runtime::key_down_table[static_cast<size_t>(key)] == 1; }
// set_cue_key_leds and from_key use the key code itself as the cue number, so cue key codes run
// from 1 with KEY_FIXTURE_1.
bool is_cue_key(int16_t key) { return key >= runtime::KEY_FIXTURE_1 && key <= runtime::KEY_FIXTURE_70; }
// Page number is key - KEY_GROUP_1 + 1, so group key 1 is cue page 1.
bool is_page_key(int16_t key) { return key >= runtime::KEY_GROUP_1 && key < runtime::KEY_GROUP_1 + kCuePages; }
// from_key subtracts KEY_DIGIT_0 from a digit key, so the ten digit codes must be contiguous.
bool is_digit(int16_t key) { return key >= runtime::KEY_DIGIT_0 && key <= runtime::digit_key(9); }
// Sequence 1 maps to KEY_SEQUENCE_A, 2 to the next code, and so on.
int16_t sequence_key(int s) { return static_cast<int16_t>(runtime::KEY_SEQUENCE_A + s - 1); }

// Falls back to page 1 when the stored page is out of range.
int shown_page() { return runtime::cue_screen_page >= 1 && runtime::cue_screen_page <= kCuePages ? runtime::cue_screen_page : 1; }
// Flat index (page - 1) * kCuesPerPage + cue, e.g. page 2 cue 3 is kCuesPerPage + 3.
uint8_t cue_state(int page, int cue) { return cue_point_flags[static_cast<size_t>((page - 1) * kCuesPerPage + cue)]; }
// Bounds-checked, so neighbour-point arithmetic that goes off the table simply reads as
// unprogrammed.
bool slot_programmed(int slot) {
    return slot >= 1 && slot <= kCueSlots && cue_header_table[static_cast<size_t>(slot)].programmed == 1;
}

void caption_box(const char* text) {
    ui::fill_box(kCaptionBox[0], kCaptionBox[1], kCaptionBox[2], kCaptionBox[3], kCaptionFill);
    ui::draw_bitmap_text(static_cast<int16_t>(kCaptionBox[0] + 4), static_cast<int16_t>(kCaptionBox[1] + 4), kCaptionText,
                         text);
}

// The two error tones, of fixed length so that a key still pending cannot cut them.
void error_beeps() {
    ui::beep(600, 50);
    ui::beep(100, 200);
}

// Cue key LEDs of the shown page: programmed cues, cues with point cues only, the rest.
void set_cue_key_leds(uint8_t programmed, uint8_t points_only, uint8_t others) {
    // Any state other than the two named ones gets the others LED.
    const int page = shown_page();
    for (int n = 1; n <= kCuesPerPage; ++n) {
        const uint8_t state = cue_state(page, n);
        uint8_t led = others;
        if (state == kCuePointOwn) led = programmed;
        if (state == kCuePointOthersOnly) led = points_only;
        set_key_led(static_cast<int16_t>(n), led);
    }
}

// The source cue's key on the shown page: its LED and its number's colour.
void mark_source_key(int source, uint8_t led, int16_t colour) {
    // No source, or a source on another page, marks nothing.
    if (source == 0 || cue_slot_page(source) != shown_page()) return;
    const auto cue = static_cast<int16_t>(cue_slot_cue(source));
    set_key_led(cue, led);
    draw_cue_number(cue, colour);
}

// The key of a cue slot (the live cue, the source) in its own look, when it
// lies on the shown page.
void repaint_key_of(int page, int cue) {
    if (cue >= 1 && cue <= kCuesPerPage && page == shown_page()) paint_cue_key(static_cast<int16_t>(cue));
}

void set_digit_leds(uint8_t state) {
    for (int d = 0; d <= 9; ++d) set_key_led(runtime::digit_key(d), state);
}

// The keypad shows which points of the source cue are programmed; the chosen blinks.
void show_points_of(int source) {
    // Slot of point 1 of the source's cue; digit d then shows slot first + d. For example, a
    // source at point 3 gives first = source - 2, and digit 2 blinks for it. This matches the
    // caption's point number, which is cue_slot_point - 1.
    const int first = source - (cue_slot_point(source) - 1);
    for (int d = 0; d <= 9; ++d) {
        uint8_t led = slot_programmed(first + d) ? runtime::LED_ON : runtime::LED_OFF;
        if (first + d == source) led = runtime::LED_BLINK;
        set_key_led(runtime::digit_key(d), led);
    }
}

// source is a cue slot (0 when none). point_allowed lets the next digit choose a point of that
// cue. The chosen arrays mark live items, with index 0 unused. The held arrays keep each key's
// last seen down state, so that only a fresh press toggles.
struct Choice {
    int source = 0;  // cue slot, 0 none
    bool point_allowed = false;
    std::array<uint8_t, kPlaybacks + 1> playbacks{};
    std::array<uint8_t, kSequences + 1> sequences{};
    std::array<uint8_t, kPlaybacks + 1> playbacks_held{};
    std::array<uint8_t, kSequences + 1> sequences_held{};
};

// Clears every live choice and sets each playback and sequence key to the blinking look of an item
// that can still be chosen.
void drop_live_choice(Choice& c) {
    for (int p = 1; p <= kPlaybacks; ++p) {
        c.playbacks[static_cast<size_t>(p)] = 0;
        set_key_led(runtime::playback_key(p), runtime::LED_BLINK_BOTH);
    }
    for (int s = 1; s <= kSequences; ++s) {
        c.sequences[static_cast<size_t>(s)] = 0;
        set_key_led(sequence_key(s), runtime::LED_BLINK_BOTH);
    }
}

// The old source key is marked as dropped before the new one is marked, so both keys on the page
// show the change. Choosing a cue also clears all live choices.
void choose_source(Choice& c, int slot) {
    mark_source_key(c.source, runtime::LED_BLINK, kDroppedNumber);
    c.source = slot;
    draw_copy_cue_caption(1, static_cast<int16_t>(cue_slot_page(slot)), static_cast<int16_t>(cue_slot_cue(slot)),
                          static_cast<int16_t>(cue_slot_point(slot) - 1));
    show_points_of(slot);
    mark_source_key(slot, runtime::LED_BLINK_2, kSourceNumber);
    drop_live_choice(c);
    ui::beep(kChoiceBeep_hz, kChoiceBeep_ms);
}

// A playback or sequence key that went down toggles its choice and drops a source cue.
void toggle_live_key(Choice& c, uint8_t& chosen, int16_t key) {
    ui::beep(kChoiceBeep_hz, kChoiceBeep_ms);
    // Flips between 0 and 1; unchoosing a live item does not bring back the dropped source.
    chosen = chosen != 0 ? 0 : 1;
    set_key_led(key, chosen != 0 ? runtime::LED_BLINK_2 : runtime::LED_BLINK_BOTH);
    if (chosen != 0 && c.source != 0) {
        mark_source_key(c.source, runtime::LED_BLINK, kDroppedNumber);
        c.source = 0;
    }
}

// Edge detection: a key toggles only on the pass where it is down and was up before, so holding it
// does not repeat.
void look_at_live_keys(Choice& c) {
    for (int p = 1; p <= kPlaybacks; ++p) {
        const auto i = static_cast<size_t>(p);
        const uint8_t down = key_down(runtime::playback_key(p)) ? 1 : 0;
        if (down != 0 && c.playbacks_held[i] == 0) toggle_live_key(c, c.playbacks[i], runtime::playback_key(p));
        c.playbacks_held[i] = down;
    }
    for (int s = 1; s <= kSequences; ++s) {
        const auto i = static_cast<size_t>(s);
        const uint8_t down = key_down(sequence_key(s)) ? 1 : 0;
        if (down != 0 && c.sequences_held[i] == 0) toggle_live_key(c, c.sequences[i], sequence_key(s));
        c.sequences_held[i] = down;
    }
}

// The flash and sequence keys down as the choosing starts: no choice, and
// nothing said of them (a press after their release chooses them).
void note_keys_already_down(Choice& c) {
    for (int p = 1; p <= kPlaybacks; ++p) {
        c.playbacks_held[static_cast<size_t>(p)] = key_down(runtime::playback_key(p)) ? 1 : 0;
    }
    for (int s = 1; s <= kSequences; ++s) c.sequences_held[static_cast<size_t>(s)] = key_down(sequence_key(s)) ? 1 : 0;
}

// A cue key picks point 1 of that cue when the cue has point cues, and allows one following digit
// to move to another point. A digit pick clears that permission until a cue or page key is pressed
// again.
void from_key(Choice& c, int16_t key) {
    const int page = shown_page();
    if (is_cue_key(key)) {
        const uint8_t state = cue_state(page, key);
        const int slot = cue_slot_of(page, key, 1);
        if ((state == kCuePointOwn || state == kCuePointOthersOnly) && slot != c.source) {
            choose_source(c, slot);
            c.point_allowed = true;
        }
    } else if (is_digit(key) && c.source != 0 && c.point_allowed) {
        // Slot of point 1 plus the digit: with the source at point 1, digit 4 chooses source + 4.
        const int slot = c.source - (cue_slot_point(c.source) - 1) + (key - runtime::KEY_DIGIT_0);
        if (slot != c.source && slot_programmed(slot)) {
            choose_source(c, slot);
            c.point_allowed = false;
        }
    } else if (is_page_key(key)) {
        // Changing page relights the new page's cue keys and clears the point digits, and the
        // source stays marked only if it lies on this page.
        show_cue_page(static_cast<int16_t>(key - runtime::KEY_GROUP_1 + 1));
        set_cue_key_leds(runtime::LED_BLINK, runtime::LED_BLINK_BOTH, runtime::LED_OFF);
        set_digit_leds(runtime::LED_OFF);
        mark_source_key(c.source, runtime::LED_BLINK_2, kSourceNumber);
        c.point_allowed = true;
    }
}

// COPY FROM: what is chosen while COPY is held; ESC ends the choosing
// early, keeping what was chosen.
void choose_what_to_copy(Choice& c) {
    // The panel flags are cleared because the caption box is drawn over the panel area; end_dialog
    // redraws it.
    runtime::option_flags &= ~(runtime::OPT_CUE_PANEL | runtime::OPT_MEMORY_STATE_SHOWN);
    // Set for the whole dialog and cleared only in end_dialog.
    runtime::run_flags |= runtime::RUN_CUE_COPY_DIALOG;
    set_key_led(runtime::KEY_COPY, runtime::LED_ON);
    drop_live_choice(c);
    caption_box("COPY FROM");
    ui::show_message("SELECT SEQ., PLAYB. OR CUE TO COPY");
    ui::beep(kStartBeep_hz, kStartBeep_ms);
    set_cue_key_leds(runtime::LED_BLINK, runtime::LED_BLINK_BOTH, runtime::LED_OFF);
    set_digit_leds(runtime::LED_OFF);
    // Drawn after the cue LEDs are set, so the live cue key keeps its own look.
    repaint_key_of(current_cue_page, current_cue);
    // Must run before the loop, or a key already held at the start would count as a fresh press.
    note_keys_already_down(c);
    // The loop ends when COPY is released. With no input pending, background work runs and the
    // live keys are not examined on that pass.
    while (key_down(runtime::KEY_COPY)) {
        if (!runtime::is_input_pending()) {
            runtime::run_background();
            continue;
        }
        int16_t key = 0;
        if (runtime::get_key(&key)) {
            // ESC leaves the loop early but keeps whatever was already chosen.
            if (key == runtime::KEY_ESC) break;
            from_key(c, key);
        }
        look_at_live_keys(c);
    }
    // A cue whose state is kCuePointOthersOnly is picked at point 1, which may not be programmed.
    // Unless a digit then chose a programmed point, the source is refused here with the error
    // tones.
    if (c.source != 0 && !slot_programmed(c.source)) {
        error_beeps();
        c.source = 0;
    }
    set_key_led(runtime::KEY_COPY, runtime::LED_OFF);
}

// Returns how many entries from index 1 are nonzero. last receives the highest such index and is
// left unchanged when there are none; e.g. playbacks 2 and 5 give 2, with last set to 5.
int chosen_count(const auto& table, int& last) {
    int count = 0;
    for (size_t i = 1; i < table.size(); ++i) {
        if (table[i] == 0) continue;
        ++count;
        last = static_cast<int>(i);
    }
    return count;
}

// said: a copy said why it was refused (or warned), and the message line
// keeps the words for the operator to read.
void end_dialog(int source, bool said) {
    set_key_led(runtime::KEY_TO_ITEM, runtime::LED_OFF);
    set_key_led(runtime::KEY_ESC, runtime::LED_OFF);
    const int page = shown_page();
    for (int n = 1; n <= kCuesPerPage; ++n) {
        const uint8_t state = cue_state(page, n);
        uint8_t led = runtime::LED_OFF;
        if (state == kCuePointOwn) led = runtime::LED_ON;
        if (state == kCuePointOthersOnly) led = runtime::LED_ON_BOTH;
        // The live cue's key takes the second colour over its state.
        if (page == current_cue_page && n == current_cue) led = runtime::LED_ON_2;
        set_key_led(static_cast<int16_t>(n), led);
    }
    for (int s = 1; s <= kSequences; ++s) {
        // A sequence is lit when either of the two low mode bits is set.
        const bool running = (sequence_table[static_cast<size_t>(s)].mode & 0x03) != 0;
        set_key_led(sequence_key(s), running ? runtime::LED_ON : runtime::LED_OFF);
    }
    if (runtime::display_mode >= 5 && runtime::display_mode <= 8) {
        // Display modes 5..8 are sequences A..D.
        set_key_led(sequence_key(runtime::display_mode - 4), runtime::LED_ON_2);
    }
    update_playback_leds();
    // When a copy left its own words, draw_cue_panel is used rather than redraw_cue_panel.
    if (said) {
        ui::draw_cue_panel();
    } else {
        ui::redraw_cue_panel();
    }
    update_point_cue_leds();
    runtime::run_flags &= ~runtime::RUN_CUE_COPY_DIALOG;
    // The keys are repainted after the LEDs and the panel, so the source and live cue keep their
    // own look.
    if (source != 0) repaint_key_of(cue_slot_page(source), cue_slot_cue(source));
    repaint_key_of(current_cue_page, current_cue);
}

// One destination slot chosen: the copy it asks for.
void copy_to_slot(const Choice& c, int destination, const LiveRecords& live) {
    // With no source cue, the chosen live sequences and playbacks are stored into the destination
    // slot.
    if (c.source == 0) {
        store_live_items_in_cue(static_cast<int16_t>(destination), c.sequences, c.playbacks, live);
    } else if (destination == c.source) {
        error_beeps();
    } else {
        copy_cue(static_cast<int16_t>(c.source), static_cast<int16_t>(destination));
    }
}

// True when the copying put words of its own on the message line (a
// refusal of the disk, memory run out): the dialog's prompt is gone.
class CopySaid {
public:
    // The message is taken when the object is built, just before the copy. said compares text, so
    // a copy that shows the identical words counts as silent.
    CopySaid() : prompt_(ui::current_message()) {}
    bool said() const { return ui::current_message() != prompt_; }

private:
    std::string prompt_;
};

// COPY TO: waits for TO-ITEM or ESC, then reads the destination while
// TO-ITEM is held. True when a copy said something on the message line.
bool choose_where_to(const Choice& c, int mode, int playback, int sequence) {
    // Steady LEDs now show what was chosen while the destination is awaited.
    for (int s = 1; s <= kSequences; ++s) set_key_led(sequence_key(s), c.sequences[static_cast<size_t>(s)] != 0 ? runtime::LED_ON_2 : runtime::LED_OFF);
    for (int p = 1; p <= kPlaybacks; ++p) set_key_led(runtime::playback_key(p), c.playbacks[static_cast<size_t>(p)] != 0 ? runtime::LED_ON_2 : runtime::LED_OFF);
    set_cue_key_leds(runtime::LED_ON, runtime::LED_OFF, runtime::LED_OFF);
    mark_source_key(c.source, runtime::LED_ON_2, kSourceNumber);
    ui::show_message("TO-ITEM=DESTINATION ESC=CANCEL");
    caption_box("COPY TO");
    ui::beep(kStartBeep_hz, kStartBeep_ms);
    set_key_led(runtime::KEY_ESC, runtime::LED_BLINK);
    set_key_led(runtime::KEY_TO_ITEM, runtime::LED_BLINK);
    // Spins on get_key until ESC or TO-ITEM; every other key is ignored in this wait.
    for (;;) {
        int16_t key = 0;
        if (!runtime::get_key(&key)) continue;
        if (key == runtime::KEY_ESC) return false;
        if (key == runtime::KEY_TO_ITEM) break;
    }
    // The live items as chosen: the destination's entry and its tones may
    // span a cue change that loads other ones.
    const LiveRecords live = live_records_now();
    ui::beep(kStartBeep_hz, kStartBeep_ms);
    set_key_led(runtime::KEY_TO_ITEM, runtime::LED_ON);
    set_digit_leds(runtime::LED_BLINK);
    // Cues with point cues blink, and every other cue key blinks both colours, since any slot can
    // be a destination.
    set_cue_key_leds(runtime::LED_BLINK, runtime::LED_BLINK_BOTH, runtime::LED_BLINK_BOTH);
    mark_source_key(c.source, runtime::LED_ON_2, kSourceNumber);
    if (mode == kToOnePlayback) {
        ui::show_message("SELECT CUE OR PLAYBACK TO COPY TO");
        // The chosen playback and the playbacks it can be copied onto.
        for (int q = 1; q <= kPlaybacks; ++q) {
            set_key_led(runtime::playback_key(q), q == playback ? runtime::LED_BLINK_2 : runtime::LED_BLINK_BOTH);
        }
    } else if (mode == kToOneSequence) {
        ui::show_message("SELECT CUE OR SEQUENCE TO COPY TO");
        for (int q = 1; q <= kSequences; ++q) {
            set_key_led(sequence_key(q), q == sequence ? runtime::LED_BLINK_2 : runtime::LED_BLINK_BOTH);
        }
    } else {
        ui::show_message("SELECT CUE TO COPY TO");
    }
    // The destination is read only while TO-ITEM stays down; releasing it ends the dialog with no
    // copy.
    while (key_down(runtime::KEY_TO_ITEM)) {
        if (!runtime::is_input_pending()) {
            runtime::run_background();
            continue;
        }
        int16_t key = 0;
        if (runtime::get_key(&key)) {
            int16_t destination = -1;
            // A cue key starts the picker at that cue, and a digit 1..9 starts it with that digit
            // typed; 0 does not start it.
            if (is_cue_key(key)) destination = enter_destination_cue(key, 0);
            if (is_digit(key) && key != runtime::KEY_DIGIT_0) {
                destination = enter_destination_cue(0, static_cast<int16_t>(key - runtime::KEY_DIGIT_0));
            }
            // -1 means no picker ran, and 0 means the picker was left without a cue, which ends
            // the dialog with no copy.
            if (destination >= 0) {
                if (destination == 0) return false;
                const CopySaid copying;
                copy_to_slot(c, destination, live);
                return copying.said();
            }
            // Page keys only change the shown page, and the TO phase's blinking look is relit on
            // it.
            if (is_page_key(key)) {
                show_cue_page(static_cast<int16_t>(key - runtime::KEY_GROUP_1 + 1));
                set_cue_key_leds(runtime::LED_BLINK, runtime::LED_BLINK_BOTH, runtime::LED_BLINK_BOTH);
                mark_source_key(c.source, runtime::LED_ON_2, kSourceNumber);
            }
        }
        // Checked only on passes where input was pending, because idle passes continue before
        // reaching here.
        if (mode == kToOnePlayback) {
            for (int q = 1; q <= kPlaybacks; ++q) {
                if (!key_down(runtime::playback_key(q))) continue;
                const CopySaid copying;
                copy_playback_in_cue(static_cast<int16_t>(playback), static_cast<int16_t>(q));
                // Waits for the destination key's release before the dialog ends.
                runtime::wait_key_up(runtime::playback_key(q));
                return copying.said();
            }
        } else if (mode == kToOneSequence) {
            for (int d = 1; d <= kSequences; ++d) {
                if (!key_down(sequence_key(d))) continue;
                const CopySaid copying;
                copy_sequence_in_cue(static_cast<int16_t>(sequence), static_cast<int16_t>(d));
                return copying.said();
            }
        }
    }
    // TO-ITEM was released before any destination was taken.
    return false;
}

}  // namespace

// Mode example: only one playback chosen gives kToOnePlayback, only one sequence gives
// kToOneSequence, and a source cue or any other mix gives kToCue. With nothing chosen, the TO
// phase is skipped and the dialog just ends.
void run_copy_dialog() {
    Choice c;
    choose_what_to_copy(c);
    int playback = 0;
    int sequence = 0;
    // chosen_count leaves the single chosen index in playback or sequence, which the one-item
    // modes use as the copy's source.
    const int playbacks = chosen_count(c.playbacks, playback);
    const int sequences = chosen_count(c.sequences, sequence);
    bool said = false;
    if (c.source != 0 || playbacks + sequences > 0) {
        int mode = kToCue;
        if (c.source == 0 && sequences == 0 && playbacks == 1) mode = kToOnePlayback;
        if (c.source == 0 && playbacks == 0 && sequences == 1) mode = kToOneSequence;
        said = choose_where_to(c, mode, playback, sequence);
    }
    end_dialog(c.source, said);
}

// kind 1 writes FROM, 2 writes TO, and any other value draws nothing. A point of 0 is left out:
// page 2 cue 5 gives "FROM CUE P2 C5", and point 3 gives "FROM CUE P2 C5.3".
void draw_copy_cue_caption(int16_t kind, int16_t page, int16_t cue, int16_t point) {
    if (kind != 1 && kind != 2) return;
    const char* what = kind == 1 ? "FROM" : "TO";
    char text[48];
    if (point == 0) {
        std::snprintf(text, sizeof text, "%s CUE P%d C%d", what, page, cue);
    } else {
        std::snprintf(text, sizeof text, "%s CUE P%d C%d.%d", what, page, cue, point);
    }
    caption_box(text);
}

// A cue of -1 shows only the page. p is the 1-based point, shown as p - 1, and R is the cue
// counted across pages: page 2 cue 5 with p 1 shows "P 2 C 5.0  R n.0", where n is kCuesPerPage +
// 5.
void draw_destination_cue(int16_t page, int16_t cue, int16_t p) {
    char text[48];
    if (cue == -1) {
        std::snprintf(text, sizeof text, "P %d", page);
    } else {
        std::snprintf(text, sizeof text, "P %d C %d.%d  R %d.%d", page, cue, p - 1, (page - 1) * kCuesPerPage + cue,
                      p - 1);
    }
    ui::fill_box(kReadOutBox[0], kReadOutBox[1], kReadOutBox[2], kReadOutBox[3], kCaptionFill);
    ui::draw_bitmap_text(static_cast<int16_t>(kReadOutBox[0] + 4), static_cast<int16_t>(kReadOutBox[1] + 4), kCaptionText,
                         text);
}

// Returns 0 when the picker was left without a cue, otherwise the flat slot of the picked page,
// cue and point.
int16_t enter_destination_cue(int16_t cue, int16_t digit) {
    CuePickerSetup setup;
    setup.box_word = nullptr;  // the caption box says COPY TO
    setup.message = "GIVE DESTINATION CUE";
    setup.refusal = CueEntryRefusal::keep_reading;
    // A cue argument takes precedence, and a digit is used only when there is none; -1 means no
    // first digit.
    setup.first_cue = cue >= 1 && cue <= kCuesPerPage ? cue : 0;
    setup.first_digit = setup.first_cue == 0 && digit >= 1 && digit <= 9 ? digit : -1;
    setup.draw_status = draw_destination_cue;
    setup.number_kept_across_keys = true;
    setup.plain_confirm_tone = true;
    set_key_led(runtime::KEY_ENTER, runtime::LED_BLINK);
    const CuePick pick = run_cue_picker(setup);
    // Afterwards the CUE key is lit again according to whether the cue screen mode is on.
    const bool cue_screen = (runtime::mode_flags & runtime::MODE_CUE_SCREEN) != 0;
    set_key_led(runtime::KEY_CUE, cue_screen ? runtime::LED_ON : runtime::LED_OFF);
    set_digit_leds(runtime::LED_OFF);
    set_key_led(runtime::KEY_POINT, runtime::LED_OFF);
    update_point_cue_leds();
    set_key_led(runtime::KEY_ESC, runtime::LED_OFF);
    set_key_led(runtime::KEY_ENTER, runtime::LED_OFF);
    if (!pick.entered) return 0;
    const CuePosition& at = pick.position;
    return static_cast<int16_t>(cue_slot_of(at.page, at.cue, at.point));
}

}  // namespace playback
