/*
 * Runs PROGRAM PLAYBACK, which sets what one playback does in one cue slot: its memory, threshold,
 * fade mode, fade times, flash mode, sound band and trigger mode. program_playback captures the
 * live cue's slot in command_slot first. It then waits out the EDIT ITEM hold to learn whether the
 * quick form was asked for. Next it builds the edit record (playback_table[kPlaybackEditRecord])
 * from the slot and copies it to playback_edit_backup. After that it either stores at once or runs
 * a modal dialog whose key loop calls the field editors. Every editor changes only the edit record
 * and reloads playback p when p plays the captured slot and the console is not blind. ESC undoes
 * those reloads from the backup; store_playback_in_cue writes to the captured slot.
 */
#include "playback/program_playback.h"

#include <array>
#include <cstdio>

#include "datafiles/threshold_file.h"
#include "memories/commands.h"
#include "memories/memories.h"
#include "memories/memory_index.h"
#include "memories/thresholds.h"
#include "platform/graphics.h"
#include "playback/cue_editing.h"
#include "playback/cue_screen.h"
#include "playback/cue_tables.h"
#include "playback/key_groups.h"
#include "playback/playback_labels.h"
#include "playback/playback_loading.h"
#include "playback/playback_record.h"
#include "playback/playback_times.h"
#include "playback/sequence_programming.h"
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
#include "ui/counters.h"
#include "ui/edit_keys.h"
#include "ui/helpers.h"
#include "ui/message_line.h"
#include "ui/panel_modes.h"
#include "ui/panels.h"

namespace playback {

// Stepped with wraparound over 1..kPlaybackDialogPages by UP and DIGIT 2. Each field editor
// receives it so the matching field is drawn highlighted.
int16_t playback_dialog_page = 1;
int16_t playback_dialog_memory = 1;
// Read back by choose_quick_fade_mode, which treats any value above kLastFadeModeValue as 0.
uint8_t quick_fade_mode = 0;
// Written by prepare_edit_record once the edit record is built; cancel_dialog reads it to restore
// what the live playback had.
PlaybackRecord playback_edit_backup{};

namespace {
// The cue slot the command programs: the live cue's when the command began.
// A follow GO or a timecode event may move the live cue while the command
// waits (a tone, the dialog, the fade-mode choice); the record still goes to
// the cue it was opened for.
int32_t command_slot = 0;
}  // namespace

// Resetting command_slot to 0 makes slot_entry return nullptr and the dialog title use cue header
// 0 until a command captures a slot again.
void reset_program_playback_globals() {
    playback_dialog_page = 1;
    playback_dialog_memory = 1;
    quick_fade_mode = 0;
    playback_edit_backup = {};
    command_slot = 0;
}

namespace {

using runtime::set_key_led;
namespace keys = runtime;

constexpr const char* kDialogMessage = "PROGRAM PLAYBACK (ESC=CANCEL)";
// Indexed by fade mode 0..kLastFadeModeValue; the digit on each line is the mode plus one, which
// is the key choose_quick_fade_mode takes for that mode.
constexpr const char* kFadeModeNames[] = {
    "1=FADE CHANNELS WITH FADEPERMISSION", "2=FADING ENABLED FOR ALL CHANNELS", "3=FADING DISABLED FOR ALL CHANNELS",
    "4=FADING WITH FADEPERCENTAGE 100%",   "5=FADING WITH LTP-DIMMERS",         "6=FADING WITH LTP-DIMMERS + SNAP"};
// Indexed by the flash mode, which cycle_playback_flash_mode steps through 0, 1, 2 and back to 0.
constexpr const char* kFlashModeNames[] = {"FLASH", "TOGGLE", "KILL"};
// Indexed by the sound band 0..kLastSoundBand; index 0 means no band.
constexpr const char* kSoundBandNames[] = {"NONE", "60 Hz", "400 Hz", "1.5 KHz", "5 KHz", "12 KHz"};
// Indexed by the trigger mode, which cycle_playback_trigger_mode toggles between 0 and 1.
constexpr const char* kTriggerModeNames[] = {"BEAT", "LEVEL"};
constexpr uint8_t kLastFadeModeValue = 5;
constexpr uint8_t kLastSoundBand = 5;
// Passed to the time entry as its minutes limit.
constexpr int16_t kTimeMaxMinutes = 100;
// The largest time edit_time_field accepts: 100 minutes × 60 s × 10 tenths = 60000. Any value
// outside 0..60000, including a negative result from the entry, leaves the field unchanged.
constexpr int32_t kLongestTime_tenths = 60000;
constexpr int16_t kPageMemory = 1, kPageFadeIn = 2, kPageFadeOut = 3, kPageFlash = 4, kPageSound = 5, kPageTrigger = 6;

// The dialog's window over the lower right screen area, under the sequence
// panel, so that the panel stays in view and the panel switch on leaving
// redraws all the dialog covered.
constexpr int16_t kWinLeft = 229, kWinTop = 239, kWinRight = 639, kWinBottom = 479;
// Used only when show_playback_dialog closes a table or analogue view, so the whole right area
// from y = 105 down is blanked.
constexpr int16_t kRightAreaTop = 105;  // the whole right panel, sequence panel included
// Compared with runtime::display_mode; opening the dialog switches the wheels to this mode if they
// are elsewhere.
constexpr uint8_t kPlaybackWheels = 4;  // the wheel mode of the playbacks
// The memory list and the record block keep the rows and columns of the
// sequence dialog, whose painters draw them: the record on row 8 beside the
// list's cursor row, the data band and its five lines below it.
constexpr int16_t kRecordRow = 8, kDataBandRow = 10, kDataFirstRow = 11, kRecordRows = 16;
// row_y gives y = 269 + 12 × row, so record row 8 is at y 365, the data band (row 10) at 389 and
// the first data line (row 11) at 401. Each cell is 8 pixels high.
constexpr int16_t kRowsFirst_y = 269, kRowPitch = 12, kRowCell = 8;
// The x positions of the data captions, of the value box's left and right edges, and of the value
// text inside it.
constexpr int16_t kDataCaptionX = 352, kDataValueLeft = 420, kDataValueRight = 618, kDataValueX = 424;

// These keys blink on each pass of the dialog loop and go dark together in dialog_keys_off. EDIT
// VALUE is handled separately because it blinks only on the time pages.
constexpr int16_t kDialogKeys[] = {keys::KEY_THRESHOLD, keys::KEY_FADE_MODE, keys::KEY_CLR,  keys::KEY_ADD_EVENTS,
                                   keys::KEY_DIGIT_2,   keys::KEY_UP,        keys::KEY_LAST, keys::KEY_NEXT,
                                   keys::KEY_GET_MEMORY, keys::KEY_ESC,      keys::KEY_ENTER};

using runtime::at;
// Live playbacks are numbered from 1; each public editor rejects any other number before touching
// the edit record.
bool valid_playback(int p) { return p >= 1 && p <= kPlaybacks; }
// Reads the key's current up/down state rather than the key queue, so it sees a key that is still
// being held after its press was read.
bool key_held(int16_t key) { return runtime::key_down_table[at(key)] != 0; }
bool blind() { return (runtime::run_flags & runtime::RUN_BLIND) != 0; }
// The edit record is a dedicated entry of playback_table, kept apart from the live playbacks
// 1..kPlaybacks; every editor works on it.
PlaybackRecord& edit_record() { return playback_table[kPlaybackEditRecord]; }
bool edit_programmed() { return (edit_record().flags & kProgrammed) != 0; }

// Every reader goes through this, so edits, the title and the store all use the slot captured when
// the command began, not the live cue.
int32_t programmed_slot() { return command_slot; }
// The slot of the cue now live; read only once, when program_playback starts.
int32_t live_slot() { return cue_index(current_cue_page, current_cue, current_cue_point); }

// Edits reach the stage only when playback p was loaded from the slot being programmed and blind
// mode is off.
bool live_for_this_cue(int p) { return !blind() && playback_cue_origin[at(p)] == programmed_slot(); }

void load_when_live(int p) {
    if (live_for_this_cue(p)) load_playback_from_record(static_cast<int16_t>(p));
}

// cue_playback_table holds kPlaybacks pointers per slot, with slots counted from 1, so slot 3 and
// playback 2 give index 2 × kPlaybacks + 2. A slot out of range, such as 0 after the reset, gives
// nullptr; the entry found may itself be null.
PlaybackRecord* slot_entry(int p) {
    const int32_t slot = programmed_slot();
    if (slot < 1 || slot > kCueSlots) return nullptr;
    return cue_playback_table[at((slot - 1) * kPlaybacks + p)];
}

// On opening: the playback shows this cue's assignment, and
// the edit record starts from the cue's slot (a learned MIDI code kept).
void prepare_edit_record(int p) {
    // Unless blind, the playback is moved onto this cue's assignment. This is skipped when the
    // playback is frozen (freeze value 1) or already loaded from, or linked to, this slot.
    const int32_t slot = programmed_slot();
    if (!blind() && ui::playback_freeze[at(p)] != 1 && slot != playback_cue_origin[at(p)] &&
        slot != playback_linked_cue[at(p)]) {
        load_playback_from_cue(static_cast<int16_t>(slot), static_cast<int16_t>(p));
    }
    const PlaybackRecord* entry = slot_entry(p);
    PlaybackRecord& edit = edit_record();
    // A programmed entry is copied whole. Otherwise the record starts blank and keeps only the
    // learned flag and MIDI code, so an unprogrammed slot loses nothing but its MIDI learning is
    // not lost either.
    if (entry != nullptr && (entry->flags & kProgrammed) != 0) {
        edit = *entry;
    } else {
        edit = PlaybackRecord{};
        if (entry != nullptr && (entry->flags & kMidiLearned) != 0) {
            edit.flags = kMidiLearned;
            edit.midi_code = entry->midi_code;
        }
    }
    // Taken after the record is built, so ESC returns to the slot's state and not to whatever the
    // edit record held before.
    playback_edit_backup = edit;
}

// --- painters -------------------------------------------------------------------

void field_colours(bool current, int16_t& background, int16_t& text) {
    // The current field is drawn in text colour 5 on background 11; the others in 0 on 3.
    background = current ? 11 : 3;
    text = current ? 5 : 0;
}

int16_t row_y(int row) { return static_cast<int16_t>(kRowsFirst_y + kRowPitch * row); }

void draw_data_field(int line, const char* value, int16_t page) {
    int16_t background = 0, text = 0;
    field_colours(page == line + 2, background, text);
    const int16_t y = row_y(kDataFirstRow + line);
    ui::fill_box(kDataValueLeft, y, kDataValueRight, static_cast<int16_t>(y + kRowCell), background);
    if (value != nullptr) ui::draw_small_text(kDataValueX, static_cast<int16_t>(y + 1), text, value);
}

void draw_memory_list(int16_t memory) { draw_memory_list_column(memory, kRecordRow); }

// Called after GET MEMORY, NEXT and LAST, which move memories::current_memory. The list is
// repainted only when that memory differs from the one shown, and ADD EVENTS then assigns the
// memory shown.
void redraw_memory_list_if_changed() {
    if (memories::current_memory == playback_dialog_memory) return;
    playback_dialog_memory = memories::current_memory;
    draw_memory_list(playback_dialog_memory);
}

void draw_flash_mode(int16_t page) {
    // The flash mode value indexes the name table directly; the field is left empty while the
    // record is unprogrammed.
    draw_data_field(2, edit_programmed() ? kFlashModeNames[get_playback_flash_mode(edit_record())] : nullptr, page);
}
void draw_sound_band(int16_t page) {
    draw_data_field(3, edit_programmed() ? kSoundBandNames[get_playback_sound_band(edit_record())] : nullptr, page);
}
void draw_trigger_mode(int16_t page) {
    draw_data_field(4, edit_programmed() ? kTriggerModeNames[get_playback_trigger_mode(edit_record())] : nullptr, page);
}
void draw_time(int line, uint16_t tenths, int16_t page) {
    // The formatted string is a temporary that lives until the end of this full expression, which
    // covers the draw call that reads its c_str.
    draw_data_field(line, edit_programmed() ? format_playback_time(tenths).c_str() : nullptr, page);
}

// The record's memory, threshold and fade-mode cells on row 8; empty while
// the record names no memory, the threshold's cells empty for none.
bool record_cells_shown() { return edit_programmed() && edit_record().memory >= 1; }

// Threshold 0 is passed as -1, so the cell shows empty for the default threshold just as it does
// when no memory is assigned.
void draw_threshold_cell(int16_t page) {
    int16_t background = 0, text = 0;
    field_colours(page == kPageMemory, background, text);
    const uint8_t t = edit_record().threshold;
    draw_threshold_column_cell(record_cells_shown() && t >= 1 ? static_cast<int16_t>(t) : int16_t{-1}, kRecordRow,
                               background, text);
}

void draw_fade_mode_cell(int16_t page) {
    int16_t background = 0, text = 0;
    field_colours(page == kPageMemory, background, text);
    // -1 empties the cell while no memory is assigned; otherwise fade mode 0..5 is passed
    // unchanged.
    draw_fade_mode_column_cell(record_cells_shown() ? static_cast<int16_t>(edit_record().fade_mode) : int16_t{-1}, kRecordRow,
                               background, text);
}

void draw_memory_cell(int16_t page) {
    int16_t background = 0, text = 0;
    field_colours(page == kPageMemory, background, text);
    // -1 empties the cell; a programmed record whose memory is 0 shows nothing here either.
    draw_memory_column_cell(record_cells_shown() ? edit_record().memory : int16_t{-1}, kRecordRow, background, text);
}

// A mode above kLastFadeModeValue shows mode 0's text rather than reading past the table.
void fade_mode_message(uint8_t mode) { ui::show_message("%s", kFadeModeNames[mode <= kLastFadeModeValue ? mode : 0]); }

// --- the dialog ------------------------------------------------------------------

void blink_dialog_keys(int16_t page) {
    for (const int16_t key : kDialogKeys) set_key_led(key, runtime::LED_BLINK);
    // EDIT VALUE only works on the fade-in and fade-out pages, so its LED blinks there and stays
    // dark on every other page.
    set_key_led(keys::KEY_EDIT_VALUE, page == kPageFadeIn || page == kPageFadeOut ? runtime::LED_BLINK : runtime::LED_OFF);
}

void dialog_keys_off() {
    for (const int16_t key : kDialogKeys) set_key_led(key, runtime::LED_OFF);
    set_key_led(keys::KEY_EDIT_VALUE, runtime::LED_OFF);
}

// The time a key is awaited the console runs on: trackerball, wheels and the
// background poll, so what the ball and the wheels drive follows them.
int16_t next_key() {
    // While no key is queued, the trackerball, the mode wheels and the background tasks keep
    // running, so the stage keeps updating while the dialog waits.
    while (!runtime::is_input_pending()) {
        runtime::read_trackerball(0);
        runtime::step_mode_wheels();
        runtime::run_background();
    }
    int16_t key = 0;
    // 0 means get_key returned no key; every caller ignores 0, and the dialog switch sends it to
    // default.
    return runtime::get_key(&key) ? key : 0;
}

enum class DialogEnd : uint8_t { store, cancel };

// Runs until ENTER, ESC or a held flash key. Each key either moves the memory list, changes the
// page, or calls a field editor on the edit record; it returns whether the caller should store or
// cancel.
DialogEnd run_dialog_loop(int p) {
    const auto flash_key = runtime::playback_key(p);
    for (;;) {
        blink_dialog_keys(playback_dialog_page);
        const int16_t key = next_key();
        // Checked after every key read; a press of the flash key queues a key, and the key is
        // still down when this test runs, so holding it stores whichever key was read.
        if (key_held(flash_key)) return DialogEnd::store;  // the flash key held down stores
        const int16_t page = playback_dialog_page;
        switch (key) {
        case keys::KEY_GET_MEMORY:
            // The dialog LEDs go dark and only GET MEMORY stays lit while its own entry runs. The
            // dialog's prompt is shown again afterwards because that entry replaces the message
            // line.
            dialog_keys_off();
            set_key_led(keys::KEY_GET_MEMORY, runtime::LED_ON);
            memories::run_get_memory();
            redraw_memory_list_if_changed();
            ui::show_message("%s", kDialogMessage);
            break;
        case keys::KEY_NEXT:
            // Recalls the neighbouring memory as the current memory; ADD EVENTS then assigns
            // whichever memory the list shows.
            memories::recall_next_memory();
            redraw_memory_list_if_changed();
            break;
        case keys::KEY_LAST:
            memories::recall_previous_memory();
            redraw_memory_list_if_changed();
            break;
        case keys::KEY_UP:
            // Wraps around: page 1 goes to page kPlaybackDialogPages (6), and DIGIT 2 takes page 6
            // back to 1.
            playback_dialog_page = static_cast<int16_t>(page == 1 ? kPlaybackDialogPages : page - 1);
            draw_playback_record_row(playback_dialog_page);
            break;
        case keys::KEY_DIGIT_2:
            playback_dialog_page = static_cast<int16_t>(page == kPlaybackDialogPages ? 1 : page + 1);
            draw_playback_record_row(playback_dialog_page);
            break;
        case keys::KEY_ADD_EVENTS:
            // Redraw 1 repaints the whole record row, so the data lines appear as soon as the
            // record names a memory.
            set_edited_playback_memory(static_cast<int16_t>(p), playback_dialog_memory, 1, page);
            break;
        case keys::KEY_CLR: clear_edited_playback_memory(static_cast<int16_t>(p), page); break;
        case keys::KEY_THRESHOLD: select_playback_threshold(static_cast<int16_t>(p), page); break;
        case keys::KEY_FADE_MODE:
            select_playback_fade_mode(static_cast<int16_t>(p), page);
            ui::show_message("%s", kDialogMessage);
            break;
        // On the time pages both keys open the time entry, and elsewhere EDIT VALUE does nothing.
        // EDIT ITEM cycles the flash, sound and trigger fields; on page 1, with a memory assigned,
        // it opens that memory in choose_memory and then redraws the whole dialog.
        case keys::KEY_EDIT_ITEM:
        case keys::KEY_EDIT_VALUE:
            if (page == kPageFadeIn) edit_playback_fade_in_time(static_cast<int16_t>(p), page);
            else if (page == kPageFadeOut) edit_playback_fade_out_time(static_cast<int16_t>(p), page);
            else if (key == keys::KEY_EDIT_VALUE) break;
            else if (page == kPageFlash) cycle_playback_flash_mode(static_cast<int16_t>(p), page);
            else if (page == kPageSound) cycle_playback_sound_band(static_cast<int16_t>(p), page);
            else if (page == kPageTrigger) cycle_playback_trigger_mode(static_cast<int16_t>(p), page);
            else if (edit_programmed() && edit_record().memory >= 1) {
                set_key_led(keys::KEY_ENTER, runtime::LED_OFF);
                choose_memory(edit_record().memory);
                show_playback_dialog(static_cast<int16_t>(p), playback_dialog_memory, playback_dialog_page);
            }
            break;
        case keys::KEY_ESC: return DialogEnd::cancel;
        case keys::KEY_ENTER: return DialogEnd::store;
        default: break;
        }
    }
}

// ESC: the cue's slot keeps its record; a playback that plays this cue gets
// back what it played when the dialog opened.
void cancel_dialog(int p) {
    // A playback not playing this cue took none of the edits, and the slot is written only by a
    // store, so there is nothing to undo.
    if (!live_for_this_cue(p)) return;
    PlaybackRecord& live = playback_table[at(p)];
    const PlaybackRecord& backup = playback_edit_backup;
    // When memory, threshold and fade mode match the backup, only modes and times differ, and they
    // are copied back in place without a reload.
    if (live.memory == backup.memory && live.threshold == backup.threshold && live.fade_mode == backup.fade_mode) {
        // Times and modes do not move the stage: the live record takes them back at once.
        live.modes = backup.modes;
        live.fade_in = backup.fade_in;
        live.fade_out = backup.fade_out;
        // The flags are copied back only when the backup was unprogrammed, which drops the
        // programmed bit the edits may have set.
        if ((backup.flags & kProgrammed) == 0) live.flags = backup.flags;
        // Drops the reload the edits left pending for p, since the live record already matches the
        // backup again.
        playback_reload_pending[at(p)] = 0;
        draw_playback_label(static_cast<int16_t>(p), 1, kLabelNormal);
        return;
    }
    // Otherwise the edit record itself becomes the backup and is reloaded into the playback. This
    // is harmless because the cancelled edit record is never stored.
    edit_record() = backup;
    load_playback_from_record(static_cast<int16_t>(p));
}

void finish_programming(int p) {
    // Waits for the flash key to come up before the programming mark is cleared and the playback
    // LEDs are redrawn in their normal state.
    runtime::wait_key_release(runtime::playback_key(p));
    playback_programming[at(p)] = 0;
    update_playback_leds();
    ui::clear_message();
}

// The fade mode for the quick store, chosen on the digit keys 1..6 or
// stepped with + and -; ENTER keeps the mode shown.
uint8_t choose_quick_fade_mode() {
    // The LED states of digits 0..9 are saved from key_led_cache and restored at the end, so the
    // choice does not disturb what those keys showed before.
    std::array<uint8_t, 10> saved{};
    for (int d = 0; d < 10; ++d) saved[at(d)] = runtime::key_led_cache[at(keys::KEY_DIGIT_0 + d)];
    for (int d = 0; d < 10; ++d) set_key_led(static_cast<int16_t>(keys::KEY_DIGIT_0 + d), runtime::LED_OFF);
    for (int d = 1; d <= 6; ++d) set_key_led(static_cast<int16_t>(keys::KEY_DIGIT_0 + d), runtime::LED_BLINK);
    set_key_led(keys::KEY_PLUS, runtime::LED_BLINK);
    set_key_led(keys::KEY_MINUS, runtime::LED_BLINK);
    set_key_led(keys::KEY_ENTER, runtime::LED_BLINK);
    uint8_t mode = quick_fade_mode <= kLastFadeModeValue ? quick_fade_mode : 0;
    fade_mode_message(mode);
    for (;;) {
        const int16_t key = next_key();
        // Digits 1..6 pick a mode and end the choice at once, e.g. DIGIT 3 gives mode 2, "3=FADING
        // DISABLED FOR ALL CHANNELS".
        if (key >= keys::KEY_DIGIT_0 + 1 && key <= keys::KEY_DIGIT_0 + 6) {
            mode = static_cast<uint8_t>(key - keys::KEY_DIGIT_0 - 1);
            break;
        }
        if (key == keys::KEY_ENTER) break;
        // PLUS and MINUS wrap around, 5 to 0 and 0 to 5, and show the new mode's text without
        // ending the choice.
        if (key == keys::KEY_PLUS) mode = mode == kLastFadeModeValue ? 0 : static_cast<uint8_t>(mode + 1);
        if (key == keys::KEY_MINUS) mode = mode == 0 ? kLastFadeModeValue : static_cast<uint8_t>(mode - 1);
        if (key == keys::KEY_PLUS || key == keys::KEY_MINUS) fade_mode_message(mode);
    }
    // Kept so the next quick store opens on the mode chosen last.
    quick_fade_mode = mode;
    for (int d = 0; d < 10; ++d) set_key_led(static_cast<int16_t>(keys::KEY_DIGIT_0 + d), saved[at(d)]);
    set_key_led(keys::KEY_PLUS, runtime::LED_OFF);
    set_key_led(keys::KEY_MINUS, runtime::LED_OFF);
    set_key_led(keys::KEY_ENTER, runtime::LED_OFF);
    return mode;
}

// A time field edited through the time entry; a cancel leaves it.
void edit_time_field(int p, int16_t page, bool fade_in) {
    // An unprogrammed record has no times to edit: a low beep and nothing else.
    if (!edit_programmed()) {
        ui::beep(400, 50);
        return;
    }
    ui::beep(800, 25);
    dialog_keys_off();
    // The range from DIGIT 0 to BACK is lit as the time entry's keys and switched off again after
    // it.
    for (int16_t key = keys::KEY_DIGIT_0; key <= keys::KEY_BACK; ++key) set_key_led(key, runtime::LED_BLINK);
    set_key_led(keys::KEY_ESC, runtime::LED_BLINK);
    set_key_led(keys::KEY_ENTER, runtime::LED_BLINK);
    ui::fill_box(2, 282, 220, 314, 4);
    ui::draw_bitmap_text(13, 290, 14, fade_in ? "FADE-IN" : "FADE-OUT");
    ui::show_message(fade_in ? "EDIT FADE-IN TIME (SECONDS)" : "EDIT FADE-OUT TIME (SECONDS)");
    // The entry is limited to kTimeMaxMinutes; its result is taken only when it is within
    // 0..kLongestTime_tenths.
    const int32_t v = edit_time_value(kTimeMaxMinutes, fade_in ? "Fade-in Time @ Min @ Sec @ mSec"
                                                               : "Fade-out Time @ Min @ Sec @ mSec");
    if (v >= 0 && v <= kLongestTime_tenths) {
        (fade_in ? edit_record().fade_in : edit_record().fade_out) = static_cast<uint16_t>(v);
        draw_time(fade_in ? 0 : 1, static_cast<uint16_t>(v), page);
        load_when_live(p);
    }
    for (int16_t key = keys::KEY_DIGIT_0; key <= keys::KEY_BACK; ++key) set_key_led(key, runtime::LED_OFF);
    // Repaints the cue panel after the entry and the label box at the left have drawn over the
    // screen.
    ui::redraw_cue_panel();
}

// The common guard for the threshold, fade mode and cycling editors: an unprogrammed record gets
// no beep and no change, unlike the time fields, which give a low beep.
bool begin_field_edit() {
    if (!edit_programmed()) return false;
    ui::beep(800, 25);
    return true;
}

}  // namespace

// --- field editors -------------------------------------------------------------------

void set_edited_playback_memory(int16_t p, int16_t memory, uint8_t redraw, int16_t page) {
    // Assigning a memory also marks the record programmed. The quick forms pass redraw 0 because
    // no dialog is on screen.
    if (!valid_playback(p)) return;
    edit_record().memory = memory;
    edit_record().flags |= kProgrammed;
    if (redraw != 0) draw_playback_record_row(page);
    load_when_live(p);
}

// Only the memory and the programmed bit are cleared; times, modes and threshold stay in the
// record for a later assignment.
void clear_edited_playback_memory(int16_t p, int16_t page) {
    if (!valid_playback(p)) return;
    edit_record().memory = 0;
    edit_record().flags = static_cast<uint8_t>(edit_record().flags & ~kProgrammed);
    draw_playback_record_row(page);
    load_when_live(p);
}

// Runs for as long as THRESHOLD is held. Fixture keys 1..70 pick thresholds 1..70 (e.g.
// KEY_FIXTURE_1 + 4 gives 5), and CLR gives 0, the default. Every other key is read and dropped.
void select_playback_threshold(int16_t p, int16_t page) {
    if (!valid_playback(p) || !begin_field_edit()) return;
    for (const int16_t key : {keys::KEY_LAST, keys::KEY_NEXT, keys::KEY_GET_MEMORY, keys::KEY_ESC, keys::KEY_FADE_MODE,
                              keys::KEY_ADD_EVENTS}) {
        set_key_led(key, runtime::LED_OFF);
    }
    set_key_led(keys::KEY_CLR, runtime::LED_BLINK);
    set_key_led(keys::KEY_THRESHOLD, runtime::LED_ON);
    memories::draw_threshold_grid();
    memories::select_threshold_cell(edit_record().threshold, 0);
    ui::show_message("SELECT THRESHOLD (CLR=DEFAULT)");
    while (key_held(keys::KEY_THRESHOLD)) {
        if (!runtime::is_input_pending()) {
            runtime::run_background();
            continue;
        }
        int16_t key = 0;
        if (!runtime::get_key(&key)) continue;
        const int16_t old = edit_record().threshold;
        if (key >= keys::KEY_FIXTURE_1 && key <= keys::KEY_FIXTURE_70) {
            edit_record().threshold = static_cast<uint8_t>(key - keys::KEY_FIXTURE_1 + 1);
        } else if (key == keys::KEY_CLR) {
            edit_record().threshold = 0;
        } else {
            continue;
        }
        draw_threshold_cell(page);
        load_when_live(p);
        // The grid cursor is moved from the previous threshold to the new one after the cell is
        // drawn and the live playback reloaded.
        memories::select_threshold_cell(edit_record().threshold, old);
    }
    // The grid leaves for the panel it covered.
    if ((runtime::mode_flags & runtime::MODE_CUE_SCREEN) != 0) {
        draw_point_cue_panel();
    } else {
        programmer::draw_fixture_screen();
    }
}

// Each press moves the fade mode on by one, with 5 and any larger value going to 0, and then waits
// for the key's release.
void select_playback_fade_mode(int16_t p, int16_t page) {
    if (!valid_playback(p) || !begin_field_edit()) return;
    dialog_keys_off();
    set_key_led(keys::KEY_FADE_MODE, runtime::LED_ON);
    PlaybackRecord& r = edit_record();
    r.fade_mode = r.fade_mode >= kLastFadeModeValue ? 0 : static_cast<uint8_t>(r.fade_mode + 1);
    draw_fade_mode_cell(page);
    load_when_live(p);
    fade_mode_message(r.fade_mode);
    runtime::wait_key_release_long(keys::KEY_FADE_MODE);
}

void edit_playback_fade_in_time(int16_t p, int16_t page) {
    if (valid_playback(p)) edit_time_field(p, page, true);
}

void edit_playback_fade_out_time(int16_t p, int16_t page) {
    if (valid_playback(p)) edit_time_field(p, page, false);
}

void cycle_playback_flash_mode(int16_t p, int16_t page) {
    if (!valid_playback(p) || !begin_field_edit()) return;
    const uint8_t mode = get_playback_flash_mode(edit_record());
    // The flash mode goes 0 to 1 to 2 and back to 0; any value of 2 or more returns to 0.
    set_playback_flash_mode(edit_record(), mode >= 2 ? 0 : static_cast<uint8_t>(mode + 1));
    draw_flash_mode(page);
    load_when_live(p);
}

void cycle_playback_sound_band(int16_t p, int16_t page) {
    if (!valid_playback(p) || !begin_field_edit()) return;
    const uint8_t band = get_playback_sound_band(edit_record());
    // The sound band goes 0..5 and wraps; any value of 5 or more returns to 0.
    set_playback_sound_band(edit_record(), band >= kLastSoundBand ? 0 : static_cast<uint8_t>(band + 1));
    draw_sound_band(page);
    load_when_live(p);
}

void cycle_playback_trigger_mode(int16_t p, int16_t page) {
    if (!valid_playback(p) || !begin_field_edit()) return;
    set_playback_trigger_mode(edit_record(), get_playback_trigger_mode(edit_record()) == 0 ? 1 : 0);
    draw_trigger_mode(page);
    load_when_live(p);
}

// --- painters ---------------------------------------------------------------------

void draw_playback_dialog(int16_t p) {
    // The window is filled in colour 7 with a border in colour 15, and then the title bar is
    // filled in colour 1.
    ui::fill_box(kWinLeft, kWinTop, kWinRight, kWinBottom, 7);
    platform::_setcolor(15);
    platform::_rectangle(kWinLeft, kWinTop, kWinRight, kWinBottom);
    ui::fill_box(static_cast<int16_t>(kWinLeft + 1), static_cast<int16_t>(kWinTop + 1), static_cast<int16_t>(kWinRight - 1),
                 static_cast<int16_t>(kWinTop + 14), 1);
    const int32_t slot = programmed_slot();
    std::array<char, 80> title{};
    // A slot out of range uses cue header 0 for the name.
    const auto& name = cue_header_table[at(slot >= 1 && slot <= kCueSlots ? slot : 0)].name;
    // The point is shown one lower than it is stored, so page 2, cue 5, point 1 reads "PG 2-CUE
    // 5.0". strnlen bounds the name by its array size, so a name with no terminator still prints.
    std::snprintf(title.data(), title.size(), "PLAYB.%d PG %d-CUE %d.%d %.*s", p, cue_slot_page(slot), cue_slot_cue(slot),
                  cue_slot_point(slot) - 1, static_cast<int>(strnlen(name.data(), name.size())), name.data());
    ui::draw_bitmap_text(static_cast<int16_t>(kWinLeft + 6), static_cast<int16_t>(kWinTop + 4), 15, title.data());
    // The memory list's box; its rows are drawn with the list.
    ui::fill_box(240, 259, 340, 471, 0);
    ui::draw_small_text(244, 261, 15, "MEMORIES");
    // The record block: its heads, the ruled rows, the data band and lines.
    ui::fill_box(350, 259, 620, 471, 0);
    ui::draw_small_text(352, 261, 15, "PROG.");
    ui::draw_small_text(396, 261, 15, "MEMORIES");
    ui::draw_small_text(494, 261, 15, "THRESHOLDS");
    ui::draw_small_text(594, 261, 15, "MODE");
    // Rules rows 1..9 except the record row 8; rows 10..16 are the band, the data lines and the
    // last ruled row.
    for (int row = 1; row <= kRecordRows; ++row) {
        if (row == kRecordRow || row >= kDataBandRow) continue;
        ui::fill_box(394, row_y(row), 618, static_cast<int16_t>(row_y(row) + kRowCell), 7);
    }
    ui::fill_box(352, row_y(kDataBandRow), 618, static_cast<int16_t>(row_y(kDataBandRow) + kRowCell), 1);
    ui::draw_small_text(kDataCaptionX, static_cast<int16_t>(row_y(kDataBandRow) + 1), 15, "DATA");
    constexpr const char* kCaptions[] = {"FADE-IN TIME", "FADE-OUT TIME", "FLASH-MODE", "SOUND-TRIGGER", "MODE-TRIGGER"};
    for (int line = 0; line < 5; ++line) {
        ui::draw_small_text(kDataCaptionX, static_cast<int16_t>(row_y(kDataFirstRow + line) + 1), 15, kCaptions[line]);
    }
    // The first row after the five data lines: 11 + 5 = 16, so this loop rules only row 16.
    const int16_t last = static_cast<int16_t>(kDataFirstRow + 5);
    for (int row = last; row <= kRecordRows; ++row) {
        ui::fill_box(394, row_y(row), 618, static_cast<int16_t>(row_y(row) + kRowCell), 7);
    }
}

// Draws the memory, threshold and fade-mode cells first. The five data lines are shown only when a
// programmed record names a memory; otherwise they are drawn empty but keep the page highlight.
void draw_playback_record_row(int16_t page) {
    draw_memory_cell(page);
    draw_threshold_cell(page);
    draw_fade_mode_cell(page);
    const PlaybackRecord& r = edit_record();
    const bool shown = edit_programmed() && r.memory >= 1;
    if (!shown) {
        for (int line = 0; line < 5; ++line) draw_data_field(line, nullptr, page);
        return;
    }
    draw_time(0, r.fade_in, page);
    draw_time(1, r.fade_out, page);
    draw_flash_mode(page);
    draw_sound_band(page);
    draw_trigger_mode(page);
}

void show_playback_dialog(int16_t p, int16_t memory, int16_t page) {
    // Any table or analogue view is closed and its picture saved, and the whole right area is
    // blanked, because the dialog covers only part of it.
    if ((runtime::option_flags & (runtime::OPT_TABLE_VIEW | runtime::OPT_ANALOGUE_VIEW)) != 0) {
        runtime::option_flags &= ~(runtime::OPT_TABLE_VIEW | runtime::OPT_ANALOGUE_VIEW);
        ui::save_panel_picture();
        ui::fill_box(kWinLeft, kRightAreaTop, kWinRight, kWinBottom, 0);
    }
    if ((runtime::option_flags & runtime::OPT_SEQUENCE_PANEL) == 0) ui::draw_sequence_panel();
    // The grid, memory list and restored fixture panel are marked as not shown, because the dialog
    // paints over them.
    runtime::option_flags &= ~(runtime::OPT_CUE_GRID | runtime::OPT_MEMORY_LIST | runtime::OPT_FIXTURE_PANEL_RESTORED);
    for (const int16_t key : {keys::KEY_PANEL_1, keys::KEY_PANEL_2, keys::KEY_PANEL_3}) set_key_led(key, runtime::LED_OFF);
    // The wheels are switched to playback mode only when they are elsewhere, and only then is the
    // flash key lit on both LEDs.
    if (runtime::display_mode != kPlaybackWheels) {
        ui::select_wheel_mode(kPlaybackWheels);
        set_key_led(runtime::playback_key(p), runtime::LED_ON_BOTH);
    }
    // The old selection is unhighlighted before selected_playback changes, since the highlight
    // call acts on whichever playback is selected.
    highlight_selected_playback(kLabelPending);
    selected_playback = static_cast<uint8_t>(p);
    highlight_selected_playback(14);
    draw_playback_dialog(p);
    draw_memory_list(memory);
    draw_playback_record_row(page);
    ui::show_message("%s", kDialogMessage);
}

// --- entry points -------------------------------------------------------------------

void program_playback(int16_t p) {
    if (!valid_playback(p)) return;
    // Captured before any waiting, so a cue change during the hold, the dialog or the store does
    // not move the target slot.
    command_slot = live_slot();
    const int16_t flash_key = runtime::playback_key(p);
    ui::beep(800, 100);
    playback_programming[at(p)] = 1;
    update_playback_leds();
    set_key_led(flash_key, runtime::LED_ON_BOTH);
    runtime::wait_key_release(flash_key);
    // A second press of the flash key while EDIT ITEM is held: the quick form.
    bool quick = false;
    // While EDIT ITEM is held, keys are read and dropped. An up-to-down change of the flash key
    // sets quick; releasing EDIT ITEM without that second press leads to the dialog.
    bool was_down = key_held(flash_key);
    while (key_held(keys::KEY_EDIT_ITEM) && !quick) {
        if (runtime::is_input_pending()) {
            int16_t key = 0;
            runtime::get_key(&key);
        } else {
            runtime::run_background();
        }
        const bool down = key_held(flash_key);
        quick = down && !was_down;
        was_down = down;
    }
    // Runs after the hold loop so the edit record is built only once, for the captured slot.
    prepare_edit_record(p);
    const int32_t slot = programmed_slot();
    if (quick) {
        // The quick form keeps the slot's times and modes and replaces only the memory, with the
        // current memory.
        set_edited_playback_memory(p, memories::current_memory, 0, playback_dialog_page);
        ui::beep(800, 100);
        store_playback_in_cue(p, slot, edit_record());
    } else {
        playback_dialog_memory = memories::current_memory;
        // The LEDs of LAST and NEXT are saved here and restored after the dialog, which blinks
        // them and then switches them off.
        const uint8_t last_led = runtime::key_led_cache[at(keys::KEY_LAST)];
        const uint8_t next_led = runtime::key_led_cache[at(keys::KEY_NEXT)];
        show_playback_dialog(p, playback_dialog_memory, playback_dialog_page);
        if (run_dialog_loop(p) == DialogEnd::store) {
            ui::beep(800, 100);
            store_playback_in_cue(p, slot, edit_record());
        } else {
            cancel_dialog(p);
        }
        // The dialog area is blanked, then panel mode 2 is selected so the panels below repaint
        // what the window covered.
        ui::fill_box(kWinLeft, kWinTop, kWinRight, kWinBottom, 0);
        ui::set_panel_mode(2);
        dialog_keys_off();
        set_key_led(keys::KEY_LAST, last_led);
        set_key_led(keys::KEY_NEXT, next_led);
    }
    finish_programming(p);
}

void program_playback_from_memory_screen(int16_t p, int32_t slot) {
    if (!valid_playback(p)) return;
    // Uses the slot the caller passes rather than the live one, so the store reaches the cue the
    // memory screen chose.
    command_slot = slot;
    playback_programming[at(p)] = 1;
    prepare_edit_record(p);
    // Page 1 serves only for the highlight; redraw 0 because no dialog is drawn.
    set_edited_playback_memory(p, memories::current_memory, 0, 1);
    edit_record().fade_mode = choose_quick_fade_mode();
    // The live playback takes the chosen mode too (deferred while it runs).
    load_when_live(p);
    ui::beep(800, 100);
    // Stored without a dialog; programmed_slot() returns the slot set just above.
    store_playback_in_cue(p, programmed_slot(), edit_record());
    playback_programming[at(p)] = 0;
    ui::clear_message();
}

}  // namespace playback
