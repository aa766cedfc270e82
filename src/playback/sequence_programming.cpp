/*
 * Runs the sequence programming dialog and the cue-to-sequence loads and stores around it.
 * program_sequence snapshots the live record into sequence_edit_backup, loads the current cue into
 * the live sequence, and copies the cue's stored record into sequence_edit_record. The dialog loop
 * then edits that record through the cursor globals (memory, step, row), and mirrors step edits
 * into sequence_table while the live sequence plays the same cue and blind mode is off. On the
 * sequence's own key the record goes into cue_sequence_table and the cue file through
 * store_sequence_in_cue; on ESC cancel_dialog puts the backup back into the live record. Both ends
 * go through end_dialog.
 */
#include "playback/sequence_programming.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <cstdio>
#include <new>
#include <string_view>

#include "datafiles/cue_files.h"
#include "datafiles/small_tables.h"
#include "datafiles/threshold_file.h"
#include "memcheck/memcheck.h"
#include "memories/commands.h"
#include "memories/memories.h"
#include "memories/memory_index.h"
#include "memories/memory_output.h"
#include "memories/thresholds.h"
#include "platform/colours.h"
#include "platform/graphics.h"
#include "playback/commands.h"
#include "playback/cue_screen.h"
#include "playback/cue_tables.h"
#include "playback/key_groups.h"
#include "playback/link_dialogs.h"
#include "playback/playback_record.h"
#include "playback/playback_wing.h"
#include "playback/sequence_commands.h"
#include "playback/sequence_engine.h"
#include "playback/sequence_controls.h"
#include "programmer/fixture_pages.h"
#include "runtime/card_access.h"
#include "runtime/config_records.h"
#include "runtime/card_discovery.h"
#include "runtime/console_flags.h"
#include "runtime/console_state.h"
#include "runtime/fixture_tables.h"
#include "runtime/key_codes.h"
#include "runtime/key_dispatch.h"
#include "runtime/key_leds.h"
#include "runtime/key_reader.h"
#include "runtime/main_loop.h"
#include "runtime/one_based.h"
#include "runtime/show_tables.h"
#include "ui/counters.h"
#include "ui/edit_keys.h"
#include "ui/helpers.h"
#include "ui/message_line.h"
#include "ui/panel_modes.h"
#include "ui/panels.h"

namespace playback {

// The record the dialog and the quick stores edit; store_sequence_in_cue copies it into the cue's
// entry. It is shared between calls and is rebuilt by begin_edit_record at each opening.
SequenceRecord sequence_edit_record{};
// The live record as it was before load_for_programming ran; cancel_dialog copies its steps, loop
// count, link and sound fields back into the live sequence.
SequenceRecord sequence_edit_backup{};
// The memory at the cursor of the memory list. It stays across openings and is set to the current
// memory when the full dialog opens.
int16_t sequence_dialog_memory = 1;
// The cursor step: 1 start, 2..loop_length+1 loop, kEndStep end. It stays across openings, and
// program_sequence sets it back to 2 when it lies outside the record's steps.
int16_t sequence_dialog_step = 2;
// The cursor row: 1 start, 2..10 the loop window (its cursor always on row 6), 11 end, 12 the
// sound-triggering field.
int16_t sequence_dialog_row = 6;

void reset_sequence_programming_globals() {
    sequence_edit_record = {};
    sequence_edit_backup = {};
    sequence_dialog_memory = 1;
    sequence_dialog_step = 2;
    sequence_dialog_row = 6;
}

namespace {

namespace keys = runtime;
using runtime::set_key_led;

// The cue-record flag bits that mark an entry as programmed and as holding a learned MIDI code; an
// entry with neither is freed.
constexpr uint8_t kProgrammedBit = CUE_RECORD_IN_CUE;
constexpr uint8_t kMidiBit = CUE_RECORD_MIDI;
// Step numbers as step_memory maps them: 1 is the start memory, kEndStep the end memory,
// everything between a loop memory.
constexpr int kStartStep = 1, kEndStep = kSequenceSteps;
// Dialog rows; row 6 is the fixed cursor row of the nine-row loop window.
constexpr int16_t kRowStart = 1, kRowCursor = 6, kRowEnd = 11, kRowSound = 12;
constexpr uint8_t kLastFadeMode = 5;
constexpr uint8_t kLastSoundBand = 5;
constexpr uint8_t kLastBeats = 6;
constexpr int kThresholds = 70;
// A transp_table entry holds the playback transparency at byte 0 and the sequence transparency at
// byte 1.
constexpr size_t kSequenceByte = 1, kPlaybackByte = 0;  // of a transp_table entry
constexpr int16_t kRedBox = 4;
using namespace platform::colours;
constexpr const char* kDialogMessage = "PROGRAM SEQUENCE (ESC=CANCEL)";
constexpr const char* kFadeModeNames[] = {
    "1=FADE CHANNELS WITH FADEPERMISSION", "2=FADING ENABLED FOR ALL CHANNELS", "3=FADING DISABLED FOR ALL CHANNELS",
    "4=FADING WITH FADEPERCENTAGE 100%",   "5=FADING WITH LTP-DIMMERS",         "6=FADING WITH LTP-DIMMERS + SNAP"};
// Keys that blink while the dialog waits for a key. Sub-editors switch them all off and light only
// their own keys.
constexpr int16_t kDialogKeys[] = {keys::KEY_DOWN,      keys::KEY_UP,        keys::KEY_LAST,          keys::KEY_NEXT,
                                   keys::KEY_GET_MEMORY, keys::KEY_ESC,      keys::KEY_PAGE_UP,       keys::KEY_PAGE_DOWN,
                                   keys::KEY_LOOP_COUNTER, keys::KEY_FADE_MODE, keys::KEY_THRESHOLD,  keys::KEY_CLR,
                                   keys::KEY_INSERT_EVENTS, keys::KEY_LINK_CUE, keys::KEY_ADD_EVENTS};
// Keys that the memory editor of choose_memory keeps from the dispatcher.
constexpr int16_t kChooserIgnored[] = {keys::KEY_EDIT_ITEM, keys::KEY_SHIFT, keys::KEY_GET_MEMORY, keys::KEY_LAST,
                                       keys::KEY_NEXT,      keys::KEY_LOAD,  keys::KEY_SAVE,       keys::KEY_SETUP,
                                       keys::KEY_PLAY,      keys::KEY_REC,   keys::KEY_STOP,       keys::KEY_EDIT,
                                       keys::KEY_TIMECODE_MODE};

using runtime::at;
bool valid_sequence(int s) { return s >= 1 && s <= kSequences; }
bool blind() { return (runtime::run_flags & runtime::RUN_BLIND) != 0; }
bool option_set(uint32_t bit) { return (runtime::option_flags & bit) != 0; }
bool key_held(int16_t key) { return runtime::key_down_table[at(key)] != 0; }
bool valid_memory(int m) { return m >= 1 && m <= memories::kMemories; }
// cue_sequence_table is slot-major with kSequences entries per slot: with four sequences, slot 3
// sequence 2 is entry (3-1)*4+2 = 10.
int entry_index(int slot, int s) { return (slot - 1) * kSequences + s; }

// The memory of step 1..102 (start, loop memories, end).
uint16_t& step_memory(SequenceRecord& r, int step) {
    // Any step at or below 1, step 0 included, gives the start memory, so callers that mean "no
    // step" must check before calling.
    if (step <= kStartStep) return r.start_memory;
    if (step >= kEndStep) return r.end_memory;
    // Step 2 is loop memory 1, so step k is loop memory k-1.
    return r.loop_memories[at(step - 1)];
}

// The last loop step, but never below 2, so an empty loop still has step 2 for the cursor:
// loop_length 0 gives 2, loop_length 5 gives 6.
int last_loop_step(const SequenceRecord& r) { return std::max(r.loop_length + 1, 2); }

// A record read from a file may hold values beyond its tables: the loop is
// cut before its first bad memory and out-of-range modes count as none.
void make_record_sound(SequenceRecord& r) {
    // A length beyond the table drops the whole loop instead of being clamped.
    if (r.loop_length > kLoopMemories) r.loop_length = 0;
    for (int i = 1; i <= r.loop_length; ++i) {
        // Example: loop_length 5 with memory 0 at loop position 3 leaves loop_length 2.
        if (!valid_memory(r.loop_memories[at(i)])) {
            r.loop_length = static_cast<uint8_t>(i - 1);
            break;
        }
    }
    for (int step = 1; step <= kSequenceSteps; ++step) {
        if (r.step_fade_modes[at(step)] > kLastFadeMode) r.step_fade_modes[at(step)] = 0;
        if (r.step_thresholds[at(step)] > kThresholds) r.step_thresholds[at(step)] = 0;
    }
    if (r.sound_band > kLastSoundBand) r.sound_band = 0;
    if (r.beats_per_step > kLastBeats) r.beats_per_step = 0;
}

// The memory a sequence shows as its label: -1 leaves the label as it was.
int32_t label_memory(const SequenceRecord& r) {
    // An unprogrammed record returns 0 rather than -1, so its label is set to 0 instead of kept.
    if ((r.flags & kProgrammedBit) == 0) return 0;
    if (r.start_memory != 0) return r.start_memory;
    if (r.loop_length != 0) {
        // A backward sequence starts on its last loop memory, so that memory is the label; other
        // directions use loop memory 1.
        const bool backward = sequence_mode_field(r.mode, kSequenceDirectionShift) == kDirectionBackward;
        return r.loop_memories[at(backward ? std::min<int>(r.loop_length, kLoopMemories) : 1)];
    }
    // Only an end memory is left; with none the label stays as it was.
    return r.end_memory != 0 ? r.end_memory : -1;
}

// The origin and label fields of the sequence panel.
void draw_origin_fields(int s) {
    // The fields exist only on the sequence panel, so nothing is drawn when OPT_SEQUENCE_PANEL is
    // clear.
    if (!option_set(runtime::OPT_SEQUENCE_PANEL)) return;
    ui::draw_sequence_origin(static_cast<int16_t>(s));
    ui::draw_sequence_step_label(static_cast<int16_t>(s), 0);
    draw_sequence_frame(static_cast<int16_t>(s));
}

// Copies the steps of r into live record s (the dialog's mirror and the load).
void copy_steps(SequenceRecord& live, const SequenceRecord& r) {
    // Only the step data and loop length are copied. Flags, loop count, link, times and mode are
    // copied field by field by the callers that need them.
    live.start_memory = r.start_memory;
    live.loop_memories = r.loop_memories;
    live.end_memory = r.end_memory;
    live.step_fade_modes = r.step_fade_modes;
    live.step_thresholds = r.step_thresholds;
    live.loop_length = r.loop_length;
}

// One record into entry (slot, s): allocated for a programmed record, the
// entry's learned MIDI code kept whichever record comes in.
void store_entry(int slot, int s, const SequenceRecord& r) {
    SequenceRecord*& entry = cue_sequence_table[at(entry_index(slot, s))];
    // An entry is created only for a programmed record; an unprogrammed record without an entry
    // stores nothing.
    if ((r.flags & kProgrammedBit) != 0 && entry == nullptr) {
        void* block = runtime::show_table_allocator(sizeof(SequenceRecord), __FILE__, __LINE__);
        // When the allocator gives nothing, the store is dropped with a message and an error tone,
        // and the cue keeps no entry.
        if (block == nullptr) {
            ui::show_message("NOT ENOUGH MEMORY");
            ui::beep_interruptible(ui::kErrorTone_hz, ui::kErrorTone_ms);
            return;
        }
        entry = new (block) SequenceRecord{};
        // The new entry starts endless; the whole-record copy below replaces that value.
        entry->loop_count = kInfiniteLoops;
    }
    if (entry == nullptr) return;
    // The entry's learned MIDI bit and code are read before the copy so the incoming record cannot
    // change them; r's own MIDI bit is masked out.
    const uint8_t learned = entry->flags & kMidiBit;
    const MidiCode code = entry->midi_code;
    *entry = r;
    entry->flags = static_cast<uint8_t>((r.flags & ~kMidiBit) | learned);
    entry->midi_code = code;
}

// An entry left neither programmed nor holding a MIDI code is freed.
void free_if_empty(int slot, int s) {
    SequenceRecord*& entry = cue_sequence_table[at(entry_index(slot, s))];
    // A learned MIDI code keeps an entry alive even when it holds no steps. The pointer is nulled
    // so a later store allocates again.
    if (entry != nullptr && (entry->flags & (kProgrammedBit | kMidiBit)) == 0) {
        memcheck::mc_free_at(entry, __FILE__, __LINE__);
        entry = nullptr;
    }
}

void save_entry(int slot, int s) {
    // Called for every touched sequence, including one whose entry free_if_empty has just freed.
    datafiles::save_cue_sequence_record(static_cast<int16_t>(cue_slot_cue(slot)), static_cast<int16_t>(cue_slot_point(slot)),
                                        static_cast<int16_t>(cue_slot_page(slot)), static_cast<int16_t>(s));
}

void refresh_slot(int slot) {
    refresh_stored_cue(static_cast<int16_t>(cue_slot_cue(slot)), static_cast<int16_t>(cue_slot_page(slot)),
                       static_cast<int16_t>(cue_slot_point(slot)));
}

// --- the dialog's state ---------------------------------------------------------------

struct Dialog {
    // s: the sequence 1..4; slot: the cue slot being programmed (the current cue at opening);
    // saved_origin: the slot the live sequence played at opening, 0 for none.
    int s = 1;
    int slot = 1;
    int saved_origin = 0;
};

SequenceRecord& edit() { return sequence_edit_record; }
// True only when edits should reach sequence_table: not blind and the live sequence plays this
// slot.
bool live_is_origin(const Dialog& d) { return !blind() && sequence_cue_origin(static_cast<int16_t>(d.s)) == d.slot; }

void set_programmed(SequenceRecord& r, bool programmed) {
    r.flags = static_cast<uint8_t>(programmed ? (r.flags | kProgrammedBit) : (r.flags & ~kProgrammedBit));
}

// Step edits reach the live sequence while it plays this cue.
void mirror_steps(const Dialog& d) {
    if (!live_is_origin(d)) return;
    SequenceRecord& live = sequence_table[at(d.s)];
    // Only the programmed bit of the live flags follows the edit; the other live flag bits stay.
    live.flags = static_cast<uint8_t>((live.flags & ~kProgrammedBit) | (edit().flags & kProgrammedBit));
    copy_steps(live, edit());
}

bool live_running_here(const Dialog& d) {
    // Live step positions are shifted by inserts and deletes only while the run field of the live
    // mode is 1.
    return live_is_origin(d) && sequence_mode_field(sequence_table[at(d.s)].mode, kSequenceRunShift) == 1;
}

// --- painters ------------------------------------------------------------------------

int16_t row_y(int row) { return static_cast<int16_t>(269 + 12 * row); }

void cell(int16_t x1, int16_t x2, int16_t text_x, int row, int16_t background, int16_t colour, const char* text) {
    // The box is nine pixels high (y..y+8) with text one pixel below its top. Null or empty text
    // leaves the box blank.
    const int16_t y = row_y(row);
    ui::fill_box(x1, y, x2, static_cast<int16_t>(y + 8), background);
    if (text != nullptr && text[0] != '\0') ui::draw_small_text(text_x, static_cast<int16_t>(y + 1), colour, text);
}

// The first 10 characters of a memory's name.
std::string_view memory_name_shown(int m) {
    // An invalid memory, 0 or -1 included, shows no name.
    if (!valid_memory(m)) return {};
    return memories::memory_name(static_cast<int16_t>(m)).substr(0, 10);
}

// In the memory list a nameless memory with content shows "*".
std::string_view memory_label(int m) {
    // Only the list marks a nameless memory that holds content with "*"; the step columns leave it
    // blank.
    if (valid_memory(m) && memories::memory_name(static_cast<int16_t>(m)).empty() && memories::memory_used[at(m)] != 0) {
        return "*";
    }
    return memory_name_shown(m);
}

}  // namespace

void draw_memory_list_column(int16_t memory, int16_t cursor_row) {
    // Sixteen rows centred on cursor_row: with memory 1 on row 6, rows 1..5 would show memories
    // -4..0 and are drawn as grey empty boxes.
    for (int row = 16; row >= 1; --row) {
        // The memory at cursor_row is the given memory and the rows below count up from it.
        const int m = memory + row - cursor_row;
        if (!valid_memory(m)) {
            cell(242, 338, 244, row, kLightGrey, kBlack, nullptr);
            continue;
        }
        const bool cursor = row == cursor_row;
        const int16_t background = cursor ? kLightCyan : kCyan;
        const int16_t colour = cursor ? kMagenta : kBlack;
        std::array<char, 16> text{};
        std::snprintf(text.data(), text.size(), "%d", m);
        cell(242, 268, 244, row, background, colour, text.data());
        const std::string_view name = memory_label(m);
        // The name is a string_view, so it is printed with an explicit length; the 16-byte buffer
        // cuts anything longer.
        std::snprintf(text.data(), text.size(), "%.*s", static_cast<int>(name.size()), name.data());
        cell(272, 338, 274, row, background, colour, text.data());
    }
}

void draw_memory_column_cell(int16_t memory, int16_t row, int16_t background, int16_t colour) {
    std::array<char, 16> text{};
    // A negative memory leaves the number cell blank; draw_step_row uses -1 for an empty step.
    if (memory >= 0) std::snprintf(text.data(), text.size(), "%d", memory);
    cell(394, 420, 396, row, background, colour, text.data());
    // A step's or a record's memory: its number and name; no "*" for a nameless one.
    const std::string_view name = memory_name_shown(memory);
    std::snprintf(text.data(), text.size(), "%.*s", static_cast<int>(name.size()), name.data());
    cell(424, 490, 428, row, background, colour, text.data());
}

void draw_threshold_column_cell(int16_t threshold, int16_t row, int16_t background, int16_t colour) {
    std::array<char, 16> text{};
    // Threshold 0 means none and is shown as DISABLED. Any other value outside 1..kThresholds,
    // such as -1 for an empty step, draws both cells blank.
    if (threshold == 0) {
        cell(494, 520, 502, row, background, colour, nullptr);
        cell(524, 590, 528, row, background, colour, "DISABLED");
        return;
    }
    std::string_view name;
    if (threshold >= 1 && threshold <= datafiles::kThresholds) {
        std::snprintf(text.data(), text.size(), "%d", threshold);
        const auto& stored = datafiles::threshold_index[at(threshold)].name;
        // The stored name is a fixed char array that need not end in a null byte, so strnlen
        // bounds it before the first 10 characters are taken.
        name = std::string_view(stored.data(), strnlen(stored.data(), stored.size())).substr(0, 10);
    }
    cell(494, 520, 502, row, background, colour, text.data());
    std::snprintf(text.data(), text.size(), "%.*s", static_cast<int>(name.size()), name.data());
    cell(524, 590, 528, row, background, colour, text.data());
}

void draw_sequence_beat_trigger(uint8_t band, uint8_t beats, int16_t fill, int16_t colour) {
    constexpr const char* kBands[] = {"NONE", "60Hz", "400Hz", "1.5KHz", "5KHz", "12KHz"};
    constexpr int16_t kTop = 460, kBottom = 470, kText_y = 462, kAdvance = 4;
    const auto centred = [](int16_t left, int16_t width, const char* text) {
        // Text is centred assuming 4 pixels per character: "NONE" is 16 wide, so in the 86-pixel
        // box it starts at 454 + 35 = 489.
        return static_cast<int16_t>(left + (width - kAdvance * static_cast<int16_t>(std::strlen(text))) / 2);
    };
    // A band beyond the table is shown as NONE.
    const char* band_text = kBands[band <= kLastSoundBand ? band : 0];
    ui::fill_box(453, kTop, 539, kBottom, fill);
    ui::draw_small_text(centred(454, 86, band_text), kText_y, colour, band_text);
    std::array<char, 24> text{};
    if (band == 0) std::snprintf(text.data(), text.size(), "-");
    else if (beats == 0) std::snprintf(text.data(), text.size(), "Each Beat");
    else std::snprintf(text.data(), text.size(), "Each %d Beats", beats + 1);
    ui::fill_box(541, kTop, 619, kBottom, fill);
    ui::draw_small_text(centred(542, 78, text.data()), kText_y, colour, text.data());
}

void draw_fade_mode_column_cell(int16_t mode, int16_t row, int16_t background, int16_t colour) {
    std::array<char, 8> text{};
    // Stored modes 0..5 are shown as 1..6, matching kFadeModeNames; -1 leaves the cell blank.
    if (mode >= 0) std::snprintf(text.data(), text.size(), "%d", mode + 1);
    cell(594, 618, 604, row, background, colour, text.data());
}

namespace {

void draw_step_row(int row, int step, int loop_position, int16_t background, int16_t colour) {
    const SequenceRecord& r = edit();
    // Step 0 marks an empty window row; it must not reach step_memory, which would give the start
    // memory.
    const int m = step >= 1 ? step_memory(edit(), step) : 0;
    const auto y_row = static_cast<int16_t>(row);
    if (row != kRowStart && row != kRowEnd) {
        // The start and end rows keep the column's captions beside them.
        std::array<char, 24> text{};
        // The loop-position column is kept off the start and end rows, and is empty when the step
        // has no memory.
        if (loop_position > 0 && m != 0) std::snprintf(text.data(), text.size(), "%d", loop_position);
        cell(363, 390, 368, row, background, colour, text.data());
    }
    // A step without a memory shows blank cells even when its threshold or fade mode is not 0.
    if (m == 0) {
        draw_memory_column_cell(-1, y_row, background, colour);
        draw_threshold_column_cell(-1, y_row, background, colour);
        draw_fade_mode_column_cell(-1, y_row, background, colour);
        return;
    }
    draw_memory_column_cell(static_cast<int16_t>(m), y_row, background, colour);
    draw_threshold_column_cell(r.step_thresholds[at(step)], y_row, background, colour);
    draw_fade_mode_column_cell(r.step_fade_modes[at(step)], y_row, background, colour);
}

// The loop window's centre: the cursor step on a loop row, else the loop's
// end nearest to the cursor.
int window_step() {
    if (sequence_dialog_row >= 2 && sequence_dialog_row <= 10) return sequence_dialog_step;
    return sequence_dialog_row == kRowStart ? 2 : last_loop_step(edit());
}

void draw_sequence_step_rows() {
    const SequenceRecord& r = edit();
    const bool on_start = sequence_dialog_row == kRowStart;
    const bool on_end = sequence_dialog_row == kRowEnd;
    draw_step_row(kRowStart, kStartStep, 0, on_start ? kLightCyan : kLightBlue, on_start ? kMagenta : kBlack);
    const int centre = window_step();
    for (int row = 2; row <= 10; ++row) {
        // Rows 2..10 show steps centre-4..centre+4. On the start row the centre is 2, so rows 2..5
        // fall below step 2 and stay empty.
        const int step = centre + row - kRowCursor;
        const bool cursor = row == kRowCursor && sequence_dialog_row >= 2 && sequence_dialog_row <= 10;
        // Only steps 2..loop_length+1 hold memories. The cursor row is still drawn with its step
        // when empty, so an empty loop shows the cursor at step 2.
        const bool filled = step >= 2 && step <= r.loop_length + 1;
        const int16_t background = cursor ? kLightCyan : filled ? kCyan : kLightGrey;
        // The loop-position column shows the step number less one, so step 2 is position 1.
        draw_step_row(row, filled || cursor ? step : 0, filled ? step - 1 : 0, background, cursor ? kMagenta : kBlack);
    }
    draw_step_row(kRowEnd, kEndStep, 0, on_end ? kLightCyan : kLightBlue, on_end ? kMagenta : kBlack);
}

void draw_loop_count(uint16_t count, int16_t background, int16_t colour) {
    std::array<char, 16> text{};
    // 0 shows NO LOOPS, 1 and 2..kInfiniteLoops-1 show a count, and kInfiniteLoops or more shows
    // INFINITE.
    if (count == 0) std::snprintf(text.data(), text.size(), "NO LOOPS");
    else if (count == 1) std::snprintf(text.data(), text.size(), "1 LOOP");
    else if (count < kInfiniteLoops) std::snprintf(text.data(), text.size(), "%d LOOPS", count);
    else std::snprintf(text.data(), text.size(), "INFINITE");
    ui::fill_box(352, 461, 440, 469, background);
    platform::_setcolor(colour);
    // Centred in the 88-pixel box using the platform's measured width, not the 4-pixel estimate of
    // the small-text fields.
    platform::_outtextxy(352 + (88 - platform::_textwidth(text.data())) / 2, 462, text.data());
}

void draw_linked_cue_field() { draw_link_field(kSequenceLinkField, edit().linked_cue); }

void draw_sound_field() {
    const SequenceRecord& r = edit();
    const bool cursor = sequence_dialog_row == kRowSound;
    draw_sequence_beat_trigger(r.sound_band, r.beats_per_step, cursor ? kLightCyan : kLightGrey, cursor ? kMagenta : kBlack);
}

void draw_sequence_dialog(const Dialog& d) {
    ui::fill_box(230, 239, 630, 479, kDarkGrey);
    platform::_setcolor(kLightGrey);
    platform::_rectangle(230, 239, 630, 479);
    ui::fill_box(231, 240, 629, 254, kBlue);
    std::array<char, 64> title{};
    const std::string_view name = cue_slot_name(d.slot);
    // Sequence 1 is shown as SEQ-A. The point is printed one lower, so point 1 appears as .0.
    std::snprintf(title.data(), title.size(), "SEQ-%c PG %d-CUE %d.%d %.*s", 'A' + d.s - 1, cue_slot_page(d.slot),
                  cue_slot_cue(d.slot), cue_slot_point(d.slot) - 1, static_cast<int>(name.size()), name.data());
    ui::draw_small_text(235, 245, kWhite, title.data());
    ui::fill_box(240, 259, 340, 471, kBlack);
    ui::draw_small_text(244, 261, kWhite, "MEMORIES");
    ui::fill_box(350, 259, 620, 411, kBlack);
    // The left column: its head, then the caption of each row beside it.
    ui::draw_small_text(352, 261, kWhite, "PROG.");
    ui::draw_small_text(352, static_cast<int16_t>(row_y(kRowStart) + 1), kWhite, "START");
    constexpr const char* kLoopLetters[] = {"L", "O", "O", "P"};
    // "LOOP" is written one letter per row down rows 4..7, beside the loop window.
    for (int i = 0; i < 4; ++i) ui::draw_small_text(354, static_cast<int16_t>(row_y(4 + i) + 1), kWhite, kLoopLetters[i]);
    ui::draw_small_text(352, static_cast<int16_t>(row_y(kRowEnd) + 1), kWhite, "STOP");
    ui::draw_small_text(396, 261, kWhite, "MEMORIES");
    ui::draw_small_text(494, 261, kWhite, "THRESHOLDS");
    ui::draw_small_text(594, 261, kWhite, "MODE");
    ui::draw_small_text(352, 418, kWhite, "LINK");
    ui::fill_box(350, 439, 442, 471, kBlack);
    ui::draw_small_text(354, 441, kWhite, "LOOP-COUNTER");
    ui::fill_box(452, 439, 620, 471, kBlack);
    ui::draw_small_text(456, 441, kWhite, "SOUND-TRIGGERING");
}

void draw_dialog_fields() {
    // The list cursor row follows the dialog row for rows 1..11; on the sound row the list keeps
    // its cursor on row 6.
    const int list_row = sequence_dialog_row >= kRowStart && sequence_dialog_row <= kRowEnd ? sequence_dialog_row : kRowCursor;
    draw_memory_list_column(sequence_dialog_memory, static_cast<int16_t>(list_row));
    draw_linked_cue_field();
    draw_loop_count(edit().loop_count, kLightGrey, kBlack);
    draw_sound_field();
    draw_sequence_step_rows();
}

void blink_dialog_keys() {
    for (const int16_t key : kDialogKeys) set_key_led(key, runtime::LED_BLINK);
    // PLUS and MINUS act only on the sound row, so they blink only there.
    const uint8_t sound = sequence_dialog_row == kRowSound ? runtime::LED_BLINK : runtime::LED_OFF;
    set_key_led(keys::KEY_PLUS, sound);
    set_key_led(keys::KEY_MINUS, sound);
}

void dialog_keys_off() {
    for (const int16_t key : kDialogKeys) set_key_led(key, runtime::LED_OFF);
    set_key_led(keys::KEY_PLUS, runtime::LED_OFF);
    set_key_led(keys::KEY_MINUS, runtime::LED_OFF);
}

int16_t next_key() {
    while (!runtime::is_input_pending()) runtime::run_background();
    int16_t key = 0;
    return runtime::get_key(&key) ? key : 0;
}

// --- step edits ----------------------------------------------------------------------

void full_loop() {
    ui::show_message("MAXIMUM 100 MEMORIES IN 1 LOOP");
    ui::beep(400, 800);
}

void append_sequence_step(const Dialog& d, int memory, bool redraw) {
    SequenceRecord& r = edit();
    const int step = sequence_dialog_step;
    // On the start or end row the step's memory is replaced and the loop does not change.
    if (step == kStartStep || step == kEndStep) {
        step_memory(r, step) = static_cast<uint16_t>(memory);
    } else if (r.loop_length < kLoopMemories) {
        r.loop_length = static_cast<uint8_t>(r.loop_length + 1);
        const int added = r.loop_length + 1;
        step_memory(r, added) = static_cast<uint16_t>(memory);
        // The new step gets no threshold and fade mode 0, whatever an earlier use of that slot
        // left.
        r.step_thresholds[at(added)] = 0;
        r.step_fade_modes[at(added)] = 0;
        sequence_dialog_step = static_cast<int16_t>(added);
    } else {
        full_loop();
        return;
    }
    set_programmed(r, true);
    mirror_steps(d);
    // The quick store passes false because the dialog is not on screen then.
    if (redraw) draw_sequence_step_rows();
}

void insert_sequence_step(const Dialog& d, int memory) {
    SequenceRecord& r = edit();
    const int step = sequence_dialog_step;
    if (step == kStartStep || step == kEndStep) {
        step_memory(r, step) = static_cast<uint16_t>(memory);
    } else if (r.loop_length < kLoopMemories) {
        const bool was_empty = r.loop_length == 0;
        const int last = r.loop_length + 1;
        // Steps are shifted from the end downward so each is copied before it is overwritten.
        // Example: loop steps 2..5 with the cursor on 3 move to 3..6 and the new memory takes step
        // 3.
        for (int i = last; i >= step; --i) {
            step_memory(r, i + 1) = step_memory(r, i);
            r.step_thresholds[at(i + 1)] = r.step_thresholds[at(i)];
            r.step_fade_modes[at(i + 1)] = r.step_fade_modes[at(i)];
        }
        step_memory(r, step) = static_cast<uint16_t>(memory);
        r.step_thresholds[at(step)] = 0;
        r.step_fade_modes[at(step)] = 0;
        r.loop_length = static_cast<uint8_t>(r.loop_length + 1);
        if (live_running_here(d)) {
            int16_t& position = sequence_current_step[at(d.s)];
            // A live run at or after the insert point moves up one step so it keeps playing the
            // same memory; the start, not-started and end positions are left alone.
            if (position >= step && position < kEndStep) ++position;
        }
        // The cursor follows the memory it was on, now one step later. In an empty loop the new
        // memory is step 2 itself, so the cursor stays there.
        if (!was_empty) sequence_dialog_step = static_cast<int16_t>(step + 1);
    } else {
        full_loop();
        return;
    }
    set_programmed(r, true);
    mirror_steps(d);
    draw_sequence_step_rows();
}

void delete_sequence_step(const Dialog& d) {
    SequenceRecord& r = edit();
    const int step = sequence_dialog_step;
    // A step without a memory is not deleted, so CLR on an empty row does nothing.
    if (step < kStartStep || step > kEndStep || step_memory(r, step) == 0) return;
    if (step == kStartStep || step == kEndStep) {
        // Clearing the start or end memory leaves that step's threshold and fade mode as they
        // were.
        step_memory(r, step) = 0;
    } else {
        const int last = r.loop_length + 1;
        // The steps after the deleted one move down one place and the old last step is cleared.
        // Example: loop steps 2..6 with step 4 deleted leave 2..5, old step 5 now on 4.
        for (int i = step; i < last; ++i) {
            step_memory(r, i) = step_memory(r, i + 1);
            r.step_thresholds[at(i)] = r.step_thresholds[at(i + 1)];
            r.step_fade_modes[at(i)] = r.step_fade_modes[at(i + 1)];
        }
        step_memory(r, last) = 0;
        r.step_thresholds[at(last)] = 0;
        r.step_fade_modes[at(last)] = 0;
        r.loop_length = static_cast<uint8_t>(r.loop_length - 1);
        if (live_running_here(d)) {
            // The steps after the deleted one move down. On the deleted step
            // itself a forward run stands one step back, so that its next
            // step is the memory that took the deleted one's place.
            const SequenceRecord& live = sequence_table[at(d.s)];
            const uint8_t direction = sequence_direction(live);
            const bool backward = direction == kDirectionBackward ||
                                  (direction == kDirectionBounce && sequence_bounce_backward[at(d.s)] != 0);
            int16_t& position = sequence_current_step[at(d.s)];
            // Checked after the loop has shrunk, so a position now past the last loop step is also
            // pulled back. With the example above, a forward run on step 4 goes to 3 and plays old
            // step 5 next; a backward run stays on 4 and plays step 3 next.
            const bool moves = position > step || (position == step && !backward) || position > r.loop_length + 1;
            if (position > 1 && position < kEndStep && moves) --position;
        }
        // A cursor that sat on the old last step moves to the new last one.
        if (sequence_dialog_step > last_loop_step(r)) sequence_dialog_step = static_cast<int16_t>(last_loop_step(r));
    }
    // The record stays programmed while anything is left, a linked cue alone included.
    set_programmed(r, r.start_memory != 0 || r.end_memory != 0 || r.loop_length != 0 || r.linked_cue != 0);
    mirror_steps(d);
    draw_sequence_step_rows();
}

void preview_sequence_step(int step) {
    const int m = step_memory(edit(), step);
    // An empty step outputs nothing.
    if (valid_memory(m)) memories::apply_memory_to_output(static_cast<int16_t>(m), 0);
}

void select_step_threshold(const Dialog& d) {
    SequenceRecord& r = edit();
    const int step = sequence_dialog_step;
    // Only a step with a memory takes a threshold.
    if (step_memory(r, step) == 0) return;
    ui::beep(800, 25);
    dialog_keys_off();
    set_key_led(keys::KEY_CLR, runtime::LED_BLINK);
    set_key_led(keys::KEY_THRESHOLD, runtime::LED_ON);
    memories::draw_threshold_grid();
    memories::select_threshold_cell(r.step_thresholds[at(step)], 0);
    ui::show_message("SELECT THRESHOLD (CLR=DEFAULT)");
    // The editor stays open only while THRESHOLD is held down; releasing it ends the selection.
    while (key_held(keys::KEY_THRESHOLD)) {
        if (!runtime::is_input_pending()) {
            runtime::run_background();
            continue;
        }
        int16_t key = 0;
        if (!runtime::get_key(&key)) continue;
        const int old = r.step_thresholds[at(step)];
        if (key >= keys::KEY_FIXTURE_1 && key <= keys::KEY_FIXTURE_70) {
            ui::beep(800, 50);
            // Fixture keys 1..70 pick threshold 1..70 (first fixture key is threshold 1). CLR sets
            // 0, the default; all other keys are ignored.
            r.step_thresholds[at(step)] = static_cast<uint8_t>(key - keys::KEY_FIXTURE_1 + 1);
        } else if (key == keys::KEY_CLR) {
            r.step_thresholds[at(step)] = 0;
        } else {
            continue;
        }
        // Only the one threshold is written into the live record, so a running sequence picks it
        // up without reloading.
        if (live_is_origin(d)) sequence_table[at(d.s)].step_thresholds[at(step)] = r.step_thresholds[at(step)];
        memories::select_threshold_cell(r.step_thresholds[at(step)], static_cast<int16_t>(old));
        draw_sequence_step_rows();
    }
    set_key_led(keys::KEY_THRESHOLD, runtime::LED_OFF);
    // The threshold grid drew over the screen, so the cue panel or the fixture screen is drawn
    // again, whichever mode shows.
    if ((runtime::mode_flags & runtime::MODE_CUE_SCREEN) != 0) draw_point_cue_panel();
    else programmer::draw_fixture_screen();
}

void select_step_fade_mode(const Dialog& d) {
    SequenceRecord& r = edit();
    const int step = sequence_dialog_step;
    if (step_memory(r, step) == 0) return;
    ui::beep(800, 25);
    dialog_keys_off();
    set_key_led(keys::KEY_FADE_MODE, runtime::LED_ON);
    uint8_t& mode = r.step_fade_modes[at(step)];
    // Each press moves to the next mode and wraps: stored 5 (shown 6) becomes 0 (shown 1).
    mode = mode >= kLastFadeMode ? 0 : static_cast<uint8_t>(mode + 1);
    if (live_is_origin(d)) sequence_table[at(d.s)].step_fade_modes[at(step)] = mode;
    draw_sequence_step_rows();
    ui::show_message("%s", kFadeModeNames[mode]);
    // Waiting for the release keeps one press from being read as repeated presses.
    runtime::wait_key_release(keys::KEY_FADE_MODE);
}

uint16_t loop_count_after(int16_t key, uint16_t v) {
    switch (key) {
    // UP from kInfiniteLoops wraps to 1; from 0 it gives 1.
    case keys::KEY_UP: return v >= kInfiniteLoops ? 1 : static_cast<uint16_t>(v + 1);
    case keys::KEY_DOWN:
        // DOWN from infinite goes to 1000, and from 1 or 0 wraps to infinite.
        if (v >= kInfiniteLoops) return 1000;
        return v <= 1 ? kInfiniteLoops : static_cast<uint16_t>(v - 1);
    case keys::KEY_PAGE_UP:
        if (v >= kInfiniteLoops) return 1;
        // PAGE UP adds 10 but stops at kInfiniteLoops, so 995 reaches infinite and 1000 stays
        // infinite.
        return std::min<uint16_t>(static_cast<uint16_t>(v + 10), kInfiniteLoops);
    case keys::KEY_PAGE_DOWN:
        if (v >= kInfiniteLoops) return 1000;
        if (v >= 11) return static_cast<uint16_t>(v - 10);
        // PAGE DOWN: 15 gives 5, any value 2..10 gives 1, and 0 or 1 wraps to infinite.
        return v >= 2 ? 1 : kInfiniteLoops;
    case keys::KEY_CLR: return kInfiniteLoops;
    default: return v;
    }
}

void program_loop_counter(const Dialog& d) {
    ui::beep(800, 25);
    dialog_keys_off();
    for (const int16_t key : {keys::KEY_DOWN, keys::KEY_UP, keys::KEY_PAGE_UP, keys::KEY_PAGE_DOWN, keys::KEY_CLR}) {
        set_key_led(key, runtime::LED_BLINK);
    }
    set_key_led(keys::KEY_LOOP_COUNTER, runtime::LED_ON);
    ui::show_message("PROGRAM LOOPCOUNTER (CLR=DEFAULT)");
    uint16_t v = edit().loop_count;
    // The counter is edited only while LOOP COUNTER is held down. The value is written to the
    // records only on release.
    while (key_held(keys::KEY_LOOP_COUNTER)) {
        if (!runtime::is_input_pending()) {
            runtime::run_background();
            continue;
        }
        int16_t key = 0;
        if (!runtime::get_key(&key)) continue;
        const uint16_t now = loop_count_after(key, v);
        // A key that leaves the value unchanged skips the redraw; CLR always redraws.
        if (now == v && key != keys::KEY_CLR) continue;
        v = now;
        draw_loop_count(v, kLightGrey, kBlack);
    }
    edit().loop_count = v;
    // Only the loop count is copied to the live record; the run's loop progress is untouched.
    if (live_is_origin(d)) sequence_table[at(d.s)].loop_count = v;
    set_key_led(keys::KEY_LOOP_COUNTER, runtime::LED_OFF);
}

void change_sound(const Dialog& d, int16_t key) {
    SequenceRecord& r = edit();
    if (key == keys::KEY_EDIT_ITEM) {
        // EDIT ITEM steps the band 0..5 and wraps; band 0 turns sound triggering off.
        r.sound_band = r.sound_band >= kLastSoundBand ? 0 : static_cast<uint8_t>(r.sound_band + 1);
    } else if (r.sound_band == 0) {
        // With no band set, PLUS and MINUS do nothing.
        return;
    } else if (key == keys::KEY_PLUS) {
        r.beats_per_step = r.beats_per_step >= kLastBeats ? 0 : static_cast<uint8_t>(r.beats_per_step + 1);
    } else {
        // MINUS wraps from 0 to 6, and PLUS from 6 to 0.
        r.beats_per_step = r.beats_per_step == 0 ? kLastBeats : static_cast<uint8_t>(r.beats_per_step - 1);
    }
    if (live_is_origin(d)) {
        sequence_table[at(d.s)].sound_band = r.sound_band;
        sequence_table[at(d.s)].beats_per_step = r.beats_per_step;
    }
    draw_sound_field();
}

// --- cursor moves --------------------------------------------------------------------

void put_cursor(int row, int step) {
    sequence_dialog_row = static_cast<int16_t>(row);
    sequence_dialog_step = static_cast<int16_t>(step);
}

// The cursor after a move key; false when the key moves nothing.
bool move_cursor(int16_t key) {
    const SequenceRecord& r = edit();
    const int row = sequence_dialog_row, step = sequence_dialog_step, last = last_loop_step(r);
    const bool loop_row = row >= 2 && row <= 10;
    switch (key) {
    case keys::KEY_UP:
        // UP from the end row goes to the last loop step, from the sound row to the end row, and
        // from step 2 to the start row.
        if (row == kRowEnd) put_cursor(kRowCursor, last);
        else if (row == kRowSound) put_cursor(kRowEnd, kEndStep);
        else if (loop_row && step <= 2) put_cursor(kRowStart, kStartStep);
        else if (loop_row) put_cursor(kRowCursor, step - 1);
        else return false;
        return true;
    case keys::KEY_DOWN:
        // DOWN from the start row goes to step 2, from the end row to the sound row, and from the
        // last loop step to the end row.
        if (row == kRowStart) put_cursor(kRowCursor, 2);
        else if (row == kRowEnd) put_cursor(kRowSound, kEndStep);
        else if (loop_row && step >= last) put_cursor(kRowEnd, kEndStep);
        else if (loop_row) put_cursor(kRowCursor, step + 1);
        else return false;
        return true;
    case keys::KEY_PAGE_UP:
        if (loop_row && step <= 2) put_cursor(kRowStart, kStartStep);
        else if (loop_row) put_cursor(kRowCursor, std::max(step - 9, 2));
        else if (row == kRowEnd) put_cursor(kRowCursor, last);
        else return false;
        return true;
    case keys::KEY_PAGE_DOWN:
        if (loop_row && step >= last) put_cursor(kRowEnd, kEndStep);
        else if (loop_row) put_cursor(kRowCursor, std::min(step + 9, last));
        else if (row == kRowStart) put_cursor(kRowCursor, 2);
        else return false;
        return true;
    default: return false;
    }
}

void follow_current_memory() {
    // The list jumps to the memory the memory keys just recalled.
    sequence_dialog_memory = memories::current_memory;
    draw_dialog_fields();
}

enum class DialogEnd : uint8_t { store, cancel };

DialogEnd run_dialog_loop(Dialog& d) {
    // The sequence's own key stores, assuming its key code is KEY_SEQUENCE_RUN plus the sequence
    // number, as every LED call here does.
    const auto own_key = static_cast<int16_t>(keys::KEY_SEQUENCE_RUN + d.s);
    const auto s = static_cast<int16_t>(d.s);
    for (;;) {
        blink_dialog_keys();
        const int16_t key = next_key();
        // The live programmed bit is read before the key acts, so the frame is redrawn below only
        // when the key changed it.
        const uint8_t programmed_before = sequence_table[at(d.s)].flags & kProgrammedBit;
        const bool sound_row = sequence_dialog_row == kRowSound;
        // Read before any cursor move, so THRESHOLD and FADE MODE act on the step the cursor was
        // on when the key came in.
        const bool has_memory = !sound_row && step_memory(edit(), sequence_dialog_step) != 0;
        if (key == own_key) return DialogEnd::store;
        if (key == keys::KEY_ESC) return DialogEnd::cancel;
        if (move_cursor(key)) {
            draw_dialog_fields();
            // Each move previews the new step's memory on the output. Only a cursor that was and
            // stays on the sound row skips the preview.
            if (!sound_row || sequence_dialog_row != kRowSound) preview_sequence_step(sequence_dialog_step);
        } else if (key >= keys::KEY_GROUP_1 && key <= keys::KEY_GROUP_16) {
            // Group keys page the cue screen only while the cue screen is shown.
            if ((runtime::mode_flags & runtime::MODE_CUE_SCREEN) != 0) show_cue_page(static_cast<int16_t>(key - keys::KEY_GROUP_1 + 1));
        } else {
            switch (key) {
            case keys::KEY_GET_MEMORY:
                dialog_keys_off();
                set_key_led(keys::KEY_GET_MEMORY, runtime::LED_ON);
                memories::run_get_memory();
                set_key_led(keys::KEY_GET_MEMORY, runtime::LED_OFF);
                follow_current_memory();
                ui::show_message("%s", kDialogMessage);
                break;
            case keys::KEY_NEXT: memories::recall_next_memory(); follow_current_memory(); break;
            case keys::KEY_LAST: memories::recall_previous_memory(); follow_current_memory(); break;
            case keys::KEY_ADD_EVENTS:
                if (!sound_row) append_sequence_step(d, sequence_dialog_memory, true);
                break;
            case keys::KEY_INSERT_EVENTS:
                if (!sound_row) insert_sequence_step(d, sequence_dialog_memory);
                break;
            case keys::KEY_CLR:
                if (!sound_row) delete_sequence_step(d);
                break;
            case keys::KEY_THRESHOLD:
                if (has_memory) select_step_threshold(d);
                break;
            case keys::KEY_LOOP_COUNTER:
                program_loop_counter(d);
                ui::show_message("%s", kDialogMessage);
                break;
            case keys::KEY_FADE_MODE:
                if (has_memory) select_step_fade_mode(d);
                ui::show_message("%s", kDialogMessage);
                break;
            case keys::KEY_LINK_CUE:
                select_sequence_linked_cue(s, d.slot);
                draw_linked_cue_field();
                ui::show_message("%s", kDialogMessage);
                break;
            case keys::KEY_SEQUENCE_RUN: toggle_sequence_run(s, 1); break;
            case keys::KEY_SEQUENCE_DIRECTION: set_sequence_direction(s, 1, -1); break;
            case keys::KEY_SEQUENCE_SYNC: toggle_sequence_sync(s, 1); break;
            case keys::KEY_SEQUENCE_TRIGGER: set_sequence_trigger_mode(s, 1, -1); break;
            case keys::KEY_SEQUENCE_GO: go_sequence(s, 1); break;
            case keys::KEY_SEQUENCE_CONTROL_1:
            case keys::KEY_SEQUENCE_CONTROL_2:
            case keys::KEY_SEQUENCE_CONTROL_3:
                select_sequence_control(s, static_cast<int16_t>(key - keys::KEY_SEQUENCE_GO));
                break;
            case keys::KEY_PLUS:
            case keys::KEY_MINUS:
                if (sound_row) change_sound(d, key);
                break;
            case keys::KEY_EDIT_ITEM:
                if (sound_row) {
                    change_sound(d, key);
                } else if (has_memory) {
                    // The memory editor redraws the panel over the dialog, so the whole dialog is
                    // drawn again after it returns.
                    choose_memory(static_cast<int16_t>(step_memory(edit(), sequence_dialog_step)));
                    draw_sequence_dialog(d);
                    draw_dialog_fields();
                    ui::show_message("%s", kDialogMessage);
                }
                break;
            default: break;
            }
        }
        if ((sequence_table[at(d.s)].flags & kProgrammedBit) != programmed_before) draw_sequence_frame(s);
    }
}

// ESC: the live sequence gets back the steps it had when the dialog opened.
void cancel_dialog(const Dialog& d) {
    // In blind mode nothing reached the live sequence, so there is nothing to put back.
    if (blind()) return;
    // The live sequence still plays the cue it played at opening, so only the mirrored edits are
    // undone from the backup; its fade time, wait delay and mode are not touched.
    if (sequence_cue_origin(static_cast<int16_t>(d.s)) == d.saved_origin) {
        SequenceRecord& live = sequence_table[at(d.s)];
        const SequenceRecord& b = sequence_edit_backup;
        live.flags = static_cast<uint8_t>((live.flags & ~kProgrammedBit) | (b.flags & kProgrammedBit));
        copy_steps(live, b);
        live.loop_count = b.loop_count;
        live.linked_cue = b.linked_cue;
        live.spare_byte = b.spare_byte;
        live.sound_band = b.sound_band;
        live.beats_per_step = b.beats_per_step;
        sequence_loops_done[at(d.s)] = 0;
        draw_sequence_frame(static_cast<int16_t>(d.s));
    } else if (valid_cue_slot(d.saved_origin)) {
        load_sequence_from_cue(static_cast<int16_t>(d.saved_origin), static_cast<int16_t>(d.s), ui::sequence_freeze[at(d.s)]);
    }
}

void store_dialog(const Dialog& d) {
    // The times and modes as the panel shows them when the store was chosen:
    // a cue change in the tone reloads the live sequence.
    if (sequence_cue_origin(static_cast<int16_t>(d.s)) == d.slot) {
        const SequenceRecord& live = sequence_table[at(d.s)];
        edit().fade_time = live.fade_time;
        edit().wait_delay = live.wait_delay;
        edit().spare_word = live.spare_word;
        // The live values are copied only when the live sequence plays this slot; otherwise the
        // record keeps what the cue already held.
        edit().mode = live.mode;
    }
    ui::beep(800, 100);
    store_sequence_in_cue(static_cast<int16_t>(d.s), d.slot, edit());
}

// Leaving: a value table (panel 3 or 4, as choosing a memory in the dialog
// shows) gives way to panel 1; after the full dialog any other panel is
// drawn again, which takes the dialog's box down (the lists are drawn even
// though they count as shown). EDIT ITEM, which opened the dialog, then puts
// back the panel shown before it: a value table shown then comes back.
void end_dialog(const Dialog& d, bool box_shown) {
    // The panel number sits in the MODE_PANEL_FIELD bits, starting at bit 2.
    const uint32_t panel = (runtime::mode_flags & runtime::MODE_PANEL_FIELD) >> 2;
    if (panel == 3 || panel == 4) {
        runtime::mode_flags = (runtime::mode_flags & ~runtime::MODE_PANEL_FIELD) | (1u << 2);
        ui::set_panel_mode(1);
    } else if (box_shown) {
        // Clearing the list flags makes set_panel_mode draw the lists again.
        if (panel == ui::kPanelLists) runtime::option_flags &= ~(runtime::OPT_MEMORY_LIST | runtime::OPT_CUE_GRID);
        ui::set_panel_mode(static_cast<uint8_t>(panel));
    }
    dialog_keys_off();
    ui::clear_message();
    // The sequence's key LED is switched from the dialog's both-colour state to LED_ON_2.
    set_key_led(static_cast<int16_t>(keys::KEY_SEQUENCE_RUN + d.s), runtime::LED_ON_2);
}

// The quick store: the current memory appended to the loop of the cue's sequence.
void quick_store(const Dialog& d) {
    const int memory = memories::current_memory;
    if (valid_memory(memory)) {
        const int16_t kept = sequence_dialog_step;
        // Any loop step makes append_sequence_step add at the loop's end, and 2 avoids its start
        // and end branch. The cursor is put back afterwards so the next full dialog opens where it
        // was.
        sequence_dialog_step = 2;
        append_sequence_step(d, memory, false);
        sequence_dialog_step = kept;
    }
    // When the current memory is not valid the record is stored unchanged.
    draw_sequence_frame(static_cast<int16_t>(d.s));
    ui::beep(800, 100);
    store_sequence_in_cue(static_cast<int16_t>(d.s), d.slot, edit());
}

// The edit record starts from the cue's record, or as a new sequence.
void begin_edit_record(int slot, int s) {
    const SequenceRecord* entry = cue_sequence_table[at(entry_index(slot, s))];
    if (entry != nullptr && (entry->flags & kProgrammedBit) != 0) {
        edit() = *entry;
        // A copy read from the cue table may hold out-of-range values, so it is made sound before
        // the dialog shows it.
        make_record_sound(edit());
    } else {
        edit() = SequenceRecord{};
        edit().loop_count = kInfiniteLoops;
        // A new sequence starts endless, with the default fade time and all steps empty.
        edit().fade_time = kNewSequenceFadeTime;
    }
}

// The live sequence shows the cue being programmed; one that already plays
// it is left running where it is.
void load_for_programming(int slot, int s, bool reload) {
    const uint8_t freeze = ui::sequence_freeze[at(s)];
    // A frozen sequence or blind mode keeps the live sequence as it is.
    if (blind() || freeze == ui::kSequenceFrozen) return;
    // Without reload, a sequence already playing this slot keeps its step and timing.
    if (!reload && sequence_cue_origin(static_cast<int16_t>(s)) == slot) return;
    load_sequence_from_cue(static_cast<int16_t>(slot), static_cast<int16_t>(s), freeze);
}

void open_sequence_dialog_screen(const Dialog& d) {
    // The wheels switch to sequence mode s+4, so sequence 1 uses mode 5.
    ui::select_wheel_mode(static_cast<int16_t>(d.s + 4));
    set_key_led(static_cast<int16_t>(keys::KEY_SEQUENCE_RUN + d.s), runtime::LED_ON_BOTH);
    draw_sequence_dialog(d);
    draw_dialog_fields();
    ui::show_message("%s", kDialogMessage);
}

}  // namespace

int sequence_cue_origin(int16_t sequence) {
    if (!valid_sequence(sequence)) return 0;
    const auto s = at(sequence);
    // A page below 1 means the live sequence has no origin cue, and 0 is returned as for an
    // invalid sequence.
    if (sequence_origin_page[s] < 1) return 0;
    return cue_slot_of(sequence_origin_page[s], sequence_origin_cue[s], sequence_origin_point[s]);
}

void load_sequence_from_cue(int16_t slot, int16_t sequence, uint8_t freeze) {
    if (!valid_cue_slot(slot) || !valid_sequence(sequence)) return;
    const auto s = at(sequence);
    const SequenceRecord* entry = cue_sequence_table[at(entry_index(slot, sequence))];
    SequenceRecord& live = sequence_table[s];
    uint8_t wanted_mode = 0;
    const bool learned = entry != nullptr && (entry->flags & kMidiBit) != 0;
    // A learned MIDI code is taken even from an unprogrammed entry; otherwise the sequence's code
    // is cleared.
    sequence_midi_codes[s] = learned ? entry->midi_code : MidiCode{};
    if (entry != nullptr && (entry->flags & kProgrammedBit) != 0) {
        SequenceRecord r = *entry;
        // A copy is sanitised, so the stored entry keeps its raw values.
        make_record_sound(r);
        live.flags |= kProgrammedBit;
        copy_steps(live, r);
        // A loop count of 0 in the cue is played as endless.
        live.loop_count = r.loop_count == 0 ? kInfiniteLoops : r.loop_count;
        live.linked_cue = r.linked_cue;
        live.spare_byte = r.spare_byte;
        live.sound_band = r.sound_band;
        live.beats_per_step = r.beats_per_step;
        // A non-zero freeze keeps the live fade time, wait delay and mode. The steps, loop count,
        // link and sound fields are loaded in every case.
        if (freeze == 0) {
            live.fade_time = r.fade_time;
            live.wait_delay = r.wait_delay;
            wanted_mode = r.mode;
        }
    } else {
        live.flags = static_cast<uint8_t>(live.flags & ~kProgrammedBit);
        copy_steps(live, SequenceRecord{});
        live.loop_count = kInfiniteLoops;
        live.linked_cue = 0;
        live.spare_byte = 0;
        live.sound_band = 0;
        live.beats_per_step = 0;
        if (freeze == 0) {
            live.fade_time = 0;
            live.wait_delay = 0;
        }
    }
    if (freeze == 0) {
        // An empty sequence with no fade time gets the default for a new sequence, matching
        // begin_edit_record.
        if ((live.flags & kProgrammedBit) == 0 && live.fade_time == 0) live.fade_time = kNewSequenceFadeTime;
        // Live times and mode go through the same setters the panel uses (with first argument 0),
        // not by writing the fields directly. Each field changes only when it differs from
        // wanted_mode, which stays 0 for an unprogrammed cue.
        apply_sequence_time(sequence, kControlFadeTime);
        apply_sequence_time(sequence, kControlWaitDelay);
        const uint8_t direction = sequence_mode_field(wanted_mode, kSequenceDirectionShift);
        if (sequence_mode_field(live.mode, kSequenceDirectionShift) != direction) set_sequence_direction(sequence, 0, direction);
        if (sequence_mode_field(live.mode, kSequenceSyncShift) != sequence_mode_field(wanted_mode, kSequenceSyncShift)) {
            // The sync setter toggles, so it is called only when the live and wanted fields
            // differ.
            toggle_sequence_sync(sequence, 0);
        }
        const uint8_t trigger = sequence_mode_field(wanted_mode, kSequenceTriggerShift);
        if (sequence_mode_field(live.mode, kSequenceTriggerShift) != trigger) set_sequence_trigger_mode(sequence, 0, trigger);
    }
    sequence_loops_done[s] = 0;
    clear_layer_zero_owners();
    // A running sequence is restarted: with its step at not-started and an advance requested, the
    // engine's next poll steps it from the beginning.
    if (sequence_mode_field(live.mode, kSequenceRunShift) == 1) {
        sequence_stop_request[s] = 0;
        sequence_current_step[s] = kStepNotStarted;
        sequence_bounce_backward[s] = 0;
        sequence_crossfade[s].running = 0;
        sequence_advance_request[s] = 1;
    }
    const int32_t label = label_memory(live);
    if (label >= 0) set_sequence_step_label(sequence, label);
    // The old origin's cell is repainted while the origin still names it, and only when the cue
    // grid shows that page.
    if (option_set(runtime::OPT_CUE_GRID) && sequence_origin_page[s] == runtime::cue_screen_page) {
        paint_cue_cell(sequence_origin_cue[s], 0);
    }
    sequence_origin_page[s] = static_cast<int16_t>(cue_slot_page(slot));
    sequence_origin_cue[s] = static_cast<int16_t>(cue_slot_cue(slot));
    sequence_origin_point[s] = static_cast<int16_t>(cue_slot_point(slot));
    draw_origin_fields(sequence);
    if (runtime::hw_option_flags.displays != 0) {
        runtime::show_console_cue_number(sequence, sequence_origin_page[s], sequence_origin_cue[s], sequence_origin_point[s]);
    }
}

void store_sequence_in_cue(int16_t sequence, int32_t slot, const SequenceRecord& record) {
    if (!valid_sequence(sequence) || !valid_cue_slot(slot)) return;
    // The jobs read the cue as it was until the file takes the step: a
    // follow into it meanwhile never loads a step the disk refuses.
    const datafiles::JobsReadCueSlotAsNow kept(slot);
    store_entry(slot, sequence, record);
    refresh_slot(slot);
    // Freed after the refresh and before the save, so the refresh still sees the entry and the
    // save writes the table's final state.
    free_if_empty(slot, sequence);
    save_entry(slot, sequence);
}

void store_live_sequences_in_cue() {
    set_key_led(keys::KEY_STORE_SEQUENCES, runtime::LED_ON);
    const int slot = current_cue_slot();
    {
        // The jobs read the cue as it was until the file takes its sequences.
        const datafiles::JobsReadCueSlotAsNow kept(slot);
        bool found = false;
        for (int s = 1; s <= kSequences; ++s) {
            // Only live sequences whose origin is the current cue are stored; the others keep
            // their entries for this cue.
            if (sequence_cue_origin(static_cast<int16_t>(s)) != slot) continue;
            found = true;
            store_entry(slot, s, sequence_table[at(s)]);
        }
        if (found) {
            refresh_slot(slot);
            for (int s = 1; s <= kSequences; ++s) free_if_empty(slot, s);
            // All four entries are saved once any sequence matched, not only the matching ones.
            for (int s = 1; s <= kSequences; ++s) save_entry(slot, s);
        }
    }
    // The transparency modes are stored even when no sequence plays this cue.
    auto& transparency = datafiles::transp_table[at(slot)];
    const auto former = transparency;
    transparency[kSequenceByte] = sequence_transparent_mode;
    transparency[kPlaybackByte] = playback_transparent_mode;
    // Refused (said on the message line): the entry stays as transp.dat holds it.
    if (!datafiles::save_transp_entry(slot)) transparency = former;
    set_key_led(keys::KEY_STORE_SEQUENCES, runtime::LED_OFF);
}

void program_sequence(int16_t sequence) {
    if (!valid_sequence(sequence)) return;
    Dialog d;
    d.s = sequence;
    d.slot = current_cue_slot();
    d.saved_origin = sequence_cue_origin(sequence);
    ui::beep(800, 100);
    // A dialog left on the sound row reopens on step 2 with the list at memory 1.
    if (sequence_dialog_row == kRowSound) {
        put_cursor(kRowCursor, 2);
        sequence_dialog_memory = 1;
    }
    // The backup is taken before load_for_programming can replace the live record, so ESC can
    // restore what played before.
    sequence_edit_backup = sequence_table[at(sequence)];
    for (int s = 1; s <= kSequences; ++s) {
        const bool running = sequence_mode_field(sequence_table[at(s)].mode, kSequenceRunShift) == 1;
        // Each sequence key shows whether that sequence runs; the programmed one then shows its
        // dialog state.
        set_key_led(static_cast<int16_t>(keys::KEY_SEQUENCE_RUN + s), running ? runtime::LED_ON : runtime::LED_OFF);
    }
    const auto own_key = static_cast<int16_t>(keys::KEY_SEQUENCE_RUN + sequence);
    set_key_led(own_key, runtime::LED_ON_BOTH);
    runtime::wait_key_release(own_key);
    bool quick = false;
    // While EDIT ITEM stays held, a second press of the sequence's key chooses the quick store;
    // releasing EDIT ITEM first opens the full dialog.
    while (key_held(keys::KEY_EDIT_ITEM) && !quick) {
        if (!runtime::is_input_pending()) {
            runtime::run_background();
            continue;
        }
        int16_t key = 0;
        if (runtime::get_key(&key) && key == own_key) quick = true;
    }
    load_for_programming(d.slot, sequence, false);
    begin_edit_record(d.slot, sequence);
    // A quick store onto a full loop opens the full dialog instead.
    if (quick && edit().loop_length < kLoopMemories) {
        quick_store(d);
        end_dialog(d, false);
        return;
    }
    // The full dialog.
    sequence_dialog_memory = valid_memory(memories::current_memory) ? memories::current_memory : 1;
    const int step = sequence_dialog_step;
    // A cursor step outside the record, or past the last loop memory, goes back to step 2.
    if (step < kStartStep || step > kEndStep || (step > kStartStep && step < kEndStep && step > edit().loop_length + 1)) {
        sequence_dialog_step = 2;
    }
    if (sequence_dialog_row < kRowStart || sequence_dialog_row > kRowEnd) sequence_dialog_row = kRowCursor;
    // The row is always derived from the step, so the loop cursor lands on row 6.
    if (sequence_dialog_step == kStartStep) sequence_dialog_row = kRowStart;
    else if (sequence_dialog_step == kEndStep) sequence_dialog_row = kRowEnd;
    else sequence_dialog_row = kRowCursor;
    open_sequence_dialog_screen(d);
    if (run_dialog_loop(d) == DialogEnd::store) store_dialog(d);
    else cancel_dialog(d);
    end_dialog(d, true);
}

void program_sequence_from_memory_screen(int16_t sequence, int32_t slot) {
    if (!valid_sequence(sequence) || !valid_cue_slot(slot)) return;
    begin_edit_record(slot, sequence);
    SequenceRecord& r = edit();
    const int memory = memories::current_memory;
    // A full loop leaves the cue and the live sequence untouched; only the key LED is set.
    if (r.loop_length >= kLoopMemories) {
        // A full loop takes nothing more, and the cue is left as it is.
        set_key_led(static_cast<int16_t>(keys::KEY_SEQUENCE_RUN + sequence), runtime::LED_ON_2);
        return;
    }
    // An invalid current memory adds nothing, but the record is still stored and loaded below.
    if (valid_memory(memory)) {
        r.loop_length = static_cast<uint8_t>(r.loop_length + 1);
        // The memory goes after the last loop step: loop_length 4 becomes 5, with the memory in
        // step 6.
        step_memory(r, r.loop_length + 1) = static_cast<uint16_t>(memory);
        r.step_thresholds[at(r.loop_length + 1)] = 0;
        r.step_fade_modes[at(r.loop_length + 1)] = 0;
        set_programmed(r, true);
    }
    ui::beep(800, 100);
    store_sequence_in_cue(sequence, slot, r);
    // A sequence the cue did not load (transparent for it) plays on as it is.
    if (sequence_transparent[at(sequence)] != 1) load_for_programming(slot, sequence, true);
    set_key_led(static_cast<int16_t>(keys::KEY_SEQUENCE_RUN + sequence), runtime::LED_ON_2);
}

void choose_memory(int16_t memory) {
    const bool had_state = option_set(runtime::OPT_MEMORY_STATE_SHOWN);
    // The memory-state display is forced on for the edit and cleared afterwards only if it was off
    // before.
    runtime::option_flags |= runtime::OPT_MEMORY_STATE_SHOWN;
    ui::beep(800, 50);
    dialog_keys_off();
    const auto cue_screen = [] { return (runtime::mode_flags & runtime::MODE_CUE_SCREEN) != 0; };
    // On the cue screen the fixture page is set to the current one before the memory is recalled.
    if (cue_screen()) programmer::set_fixture_page(runtime::fixture_page);
    // The step's memory is recalled into the editor and shown on panel 3, which end_dialog later
    // swaps back for panel 1.
    memories::recall_memory(memory, 0);
    ui::set_panel_mode(3);
    set_key_led(keys::KEY_ESC, runtime::LED_BLINK);
    for (;;) {
        const int16_t key = next_key();
        if (key == keys::KEY_ESC) break;
        // The ignored keys would open other editors or screens from inside this one, so they never
        // reach the dispatcher.
        if (std::find(std::begin(kChooserIgnored), std::end(kChooserIgnored), key) != std::end(kChooserIgnored)) continue;
        // Keys 1 to 70 are cue keys while the cue screen is shown (CUE may
        // bring it back during the edit); on the fixture page they select.
        if (cue_screen() && key >= keys::KEY_FIXTURE_1 && key <= keys::KEY_FIXTURE_70) continue;
        runtime::dispatch_key(key);
        // TO MEM and STORE NEXT are dispatched first, so their store happens, and then end the
        // edit.
        if (key == keys::KEY_TO_MEM || key == keys::KEY_STORE_NEXT) break;
    }
    set_key_led(keys::KEY_ESC, runtime::LED_OFF);
    if (!had_state) runtime::option_flags &= ~runtime::OPT_MEMORY_STATE_SHOWN;
}

}  // namespace playback
