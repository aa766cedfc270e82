/*
 * Connects the programmer to the cue memories. It packs the programmer's set entries into a shared
 * heap buffer (pack_buffer/pack_count), or copies a stored cue memory's items into that buffer. It
 * recalls a cue slot's memory into the programmer and out to the stage, stores the programmer back
 * into the shown cue, and steps through the slots that hold cue memories. The shown cue lives in
 * programmer_cue_page, _number, _point and programmer_cue_memory: recall writes them, and store
 * and browsing read them. Every fill frees the old buffer first, so only one buffer is held at a
 * time.
 */
#include "memories/cue_memories.h"

#include <algorithm>

#include "datafiles/cue_memory_file.h"
#include "memcheck/memcheck.h"
#include "memories/memories.h"
#include "memories/memory_editors.h"
#include "memories/memory_list.h"
#include "memories/memory_store.h"
#include "playback/cue_names.h"
#include "playback/cue_tables.h"
#include "playback/pointcue_programming.h"
#include "programmer/fader_panel.h"
#include "programmer/fixture_pages.h"
#include "runtime/config_records.h"
#include "runtime/console_flags.h"
#include "runtime/console_state.h"
#include "runtime/key_codes.h"
#include "runtime/key_leds.h"
#include "runtime/key_reader.h"
#include "runtime/main_loop.h"
#include "runtime/one_based.h"
#include "runtime/show_tables.h"
#include "ui/helpers.h"
#include "ui/memory_access.h"
#include "ui/message_line.h"
#include "ui/panel_modes.h"
#include "ui/panels.h"
#include "ui/value_table.h"

namespace memories {

// Owned by this module and allocated with show_table_allocator. It is null exactly when pack_count
// is 0, because every path that leaves it empty also zeroes the count.
datafiles::MemoryItem* pack_buffer = nullptr;
int32_t pack_count = 0;

// Does the same as free_cue_work_buffer, so a test starts with no buffer held.
void reset_cue_memories_globals() {
    if (pack_buffer != nullptr) memcheck::mc_free_at(pack_buffer, __FILE__, __LINE__);
    pack_buffer = nullptr;
    pack_count = 0;
}

namespace {

constexpr uint8_t kCueMemoryPanel = 3;
// Same pitch for both cases: a short tone for a question, a long one when browsing finds nothing.
constexpr int32_t kQuestionBeepHz = 400;
constexpr uint32_t kQuestionBeep_ms = 250;
constexpr int32_t kNothingFoundBeepHz = 400;
constexpr uint32_t kNothingFoundBeep_ms = 800;

using runtime::at;
bool flag(uint32_t word, uint32_t bit) { return (word & bit) != 0; }
bool cue_panel_shown() { return flag(runtime::option_flags, runtime::OPT_CUE_PANEL); }
bool cue_screen_shown() { return flag(runtime::mode_flags, runtime::MODE_CUE_SCREEN); }
bool faders_show_defaults() { return flag(runtime::option_flags, runtime::OPT_OUTPUT_VALUES_VIEW); }

// Pack and recall refuse to run unless all six arrays exist, so the fills and unpacks below never
// write through a null pointer.
bool programmer_ready() {
    return runtime::programmer_values != nullptr && runtime::programmer_generators != nullptr &&
           runtime::programmer_figures != nullptr && runtime::programmer_times != nullptr &&
           runtime::programmer_time_set != nullptr && runtime::function_record_table != nullptr;
}

void not_enough_memory() {
    ui::show_message("NOT ENOUGH MEMORY");
    ui::beep(ui::kErrorTone_hz, ui::kErrorTone_ms);
}

void draw_shown_cue_label() {
    ui::draw_current_memory_label(current_memory, programmer_cue_page, programmer_cue_number, programmer_cue_point,
                                  programmer_cue_memory);
}

void refresh_faders_and_table() {
    // With OPT_OUTPUT_VALUES_VIEW set, the faders and the table are left as they are.
    if (faders_show_defaults()) return;
    programmer::refresh_faders();
    ui::refresh_table_view();
}

// The programmer blanked: nothing set, the times at the defaults, no flags.
// Nothing goes to the setters, so the stage keeps its output.
void blank_programmer() {
    // The arrays are 1-based with one spare entry, so index 0 is filled as well.
    std::fill_n(runtime::programmer_values, runtime::kShowRecords + 1, runtime::kValueNotSet);
    std::fill_n(runtime::programmer_generators, runtime::kShowGeneratorBytes + 1, runtime::kByteNotSet);
    std::fill_n(runtime::programmer_figures, runtime::kShowFigureBytes + 1, runtime::kByteNotSet);
    for (size_t i = 1; i <= runtime::kShowTimeSlots; ++i) {
        // Time slots cycle through the default time kinds: with 4 kinds, slot 5 takes (4 % 4) + 1
        // = 1, the first default.
        runtime::programmer_times[i] = ui::default_times[(i - 1) % ui::kTimeKinds + 1];
        runtime::programmer_time_set[i] = 0;
    }
}

// A slot that browsing stops at: programmed, with a point cue in use.
bool has_cue_memory(int slot) {
    // valid_cue_slot is tested first so that an out-of-range slot never indexes cue_header_table.
    return playback::valid_cue_slot(slot) && playback::cue_header_table[at(slot)].programmed == 1 &&
           playback::programmed_pointcue(slot) != nullptr;
}

int shown_slot() { return playback::cue_slot_of(programmer_cue_page, programmer_cue_number, programmer_cue_point); }

void show_found_slot(int slot) {
    // Splits the slot back into cue, point and page and recalls it; the panel mode and label are
    // set only after the recall.
    recall_cue_memory(static_cast<int16_t>(playback::cue_slot_cue(slot)),
                      static_cast<int16_t>(playback::cue_slot_point(slot)),
                      static_cast<int16_t>(playback::cue_slot_page(slot)));
    if (cue_screen_shown()) programmer::set_fixture_page(runtime::fixture_page);
    ui::set_panel_mode(kCueMemoryPanel);
    if (cue_panel_shown()) draw_shown_cue_label();
}

// Waits for ESC or ENTER with both LEDs blinking (every other key is
// ignored) and gives the LEDs back; true for ENTER.
bool ask_enter_or_esc() {
    // Both LED states are saved so that the keys get back whatever they showed before the
    // question.
    const uint8_t esc_led = runtime::key_led_cache[at(runtime::KEY_ESC)];
    const uint8_t enter_led = runtime::key_led_cache[at(runtime::KEY_ENTER)];
    runtime::set_key_led(runtime::KEY_ESC, runtime::LED_BLINK);
    runtime::set_key_led(runtime::KEY_ENTER, runtime::LED_BLINK);
    ui::beep(kQuestionBeepHz, kQuestionBeep_ms);
    bool enter = false;
    for (;;) {
        while (!runtime::is_input_pending()) runtime::run_background();
        int16_t key = 0;
        if (!runtime::get_key(&key)) continue;
        if (key == runtime::KEY_ESC) break;
        if (key == runtime::KEY_ENTER) {
            enter = true;
            break;
        }
    }
    runtime::set_key_led(runtime::KEY_ESC, esc_led);
    runtime::set_key_led(runtime::KEY_ENTER, enter_led);
    return enter;
}

}  // namespace

// Two passes: the first, with a null list, only counts the items; the second fills a list of
// exactly that size. The old buffer is freed first, so a failed allocation leaves an empty buffer
// and returns false. An empty programmer gives an empty buffer and true.
bool pack_cue_work_buffer(const uint16_t* values, const uint8_t* generators, const uint8_t* figures,
                          const uint16_t* times, const uint8_t* time_flags) {
    free_cue_work_buffer();
    const size_t n = gather_memory_items(nullptr, values, generators, figures, times, time_flags);
    if (n == 0) return true;
    auto* list = static_cast<datafiles::MemoryItem*>(
        runtime::show_table_allocator(n * sizeof(datafiles::MemoryItem), __FILE__, __LINE__));
    if (list == nullptr) {
        not_enough_memory();
        return false;
    }
    gather_memory_items(list, values, generators, figures, times, time_flags);
    pack_buffer = list;
    pack_count = static_cast<int32_t>(n);
    return true;
}

bool pack_cue_work_buffer() {
    // The buffer is emptied here too, so the caller sees the same result as for an allocation that
    // ran out of memory.
    if (!programmer_ready()) {
        free_cue_work_buffer();
        return false;
    }
    return pack_cue_work_buffer(runtime::programmer_values, runtime::programmer_generators, runtime::programmer_figures,
                                runtime::programmer_times, runtime::programmer_time_set);
}

void free_cue_work_buffer() {
    if (pack_buffer != nullptr) memcheck::mc_free_at(pack_buffer, __FILE__, __LINE__);
    pack_buffer = nullptr;
    pack_count = 0;
}

void load_cue_work_buffer(int16_t cue_memory) {
    free_cue_work_buffer();
    // Numbers outside 1..kCueMemories, a zero count or missing items leave the buffer empty, and
    // no message is shown.
    if (cue_memory < 1 || cue_memory > datafiles::kCueMemories) return;
    const int32_t count = datafiles::memcue_index[at(cue_memory)].count;
    const datafiles::MemoryItem* items = datafiles::memcue_items[at(cue_memory)];
    if (count <= 0 || items == nullptr) return;
    auto* list = static_cast<datafiles::MemoryItem*>(
        runtime::show_table_allocator(at(count) * sizeof(datafiles::MemoryItem), __FILE__, __LINE__));
    if (list == nullptr) {
        not_enough_memory();
        return;
    }
    // The buffer is a copy, so freeing it never touches the stored cue memory's items.
    std::copy_n(items, count, list);
    pack_buffer = list;
    pack_count = count;
}

void recall_cue_memory(int16_t cue, int16_t point, int16_t page) {
    const int slot = playback::cue_slot_of(page, cue, point);
    // Every check runs before any state changes, so a rejected recall leaves the shown cue as it
    // was.
    if (!playback::valid_cue_slot(slot) || cue < 1 || cue > playback::kCuesPerPage || point < 1 ||
        point > playback::kPointsPerCue || !programmer_ready()) {
        return;
    }
    // The recall is whole before a tone of its unpack sounds: a follow GO in
    // the tone may recall its own cue memory into the programmer.
    const ui::HeldMemoryTones tones_after_the_recall;
    programmer_cue_page = page;
    programmer_cue_point = point;
    programmer_cue_number = cue;
    programmer_from_cue = 1;
    // Stays -1 when the slot has no programmed point cue, which marks the shown cue as one without
    // a cue memory.
    programmer_cue_memory = -1;
    // Drawn here for the empty case, then drawn again below once the memory number is known.
    if (cue_panel_shown()) draw_shown_cue_label();

    const playback::PointcueRecord* record = playback::programmed_pointcue(slot);
    if (record == nullptr) {
        // Only the programmer arrays are blanked; nothing is sent to the stage.
        blank_programmer();
        refresh_faders_and_table();
        if (flag(runtime::option_flags, runtime::OPT_MEMORY_STATE_SHOWN)) ui::show_message("CUEMEMORY EMPTY");
        return;
    }
    programmer_cue_memory = record->point_memory;
    if (cue_panel_shown()) draw_shown_cue_label();
    // The order matters: the unpack fills the work buffers, these are taken into the programmer,
    // and only then is the programmer sent to the stage.
    ui::unpack_cue_memory(record->point_memory, static_cast<int16_t>(slot), 0);
    take_work_buffers_into_programmer();
    send_programmer_to_stage();

    update_memory_list_page();
    programmer::update_fixture_key_leds();
    if (!cue_screen_shown()) ui::redraw_memory_panel();
    refresh_faders_and_table();
}

StoreEnd store_into_cue_memory() {
    const int16_t page = programmer_cue_page;
    const int16_t cue = programmer_cue_number;
    const int16_t point = programmer_cue_point;
    const int slot = playback::cue_slot_of(page, cue, point);
    if (!playback::valid_cue_slot(slot)) return kDeclined;

    // -1 means the shown cue has no cue memory. The programmer is packed first so that the
    // point-cue programming gets its content.
    if (programmer_cue_memory == -1) {
        pack_cue_work_buffer();
        const StoreEnd end = playback::program_pointcue(1, cue, point, page);
        // A name is offered only if the point cue really ended up programmed, cue names are asked
        // for, and the slot has no name yet.
        if (playback::cue_header_table[at(slot)].programmed == 1 && ask_cue_name() == 1 &&
            playback::cue_slot_name(slot).empty()) {
            playback::edit_cue_name(cue, point, page);
        }
        programmer::set_fixture_page(runtime::fixture_page);
        return end;
    }

    // Point 1 is shown as page.cue and later points as page.cue.(point - 1). For example, page 2,
    // cue 5, point 3 reads "2.5.2".
    if (point == 1) ui::show_message("REPLACE CUE %d.%d : ENTER=Y ESC=N", page, cue);
    else ui::show_message("REPLACE CUE %d.%d.%d : ENTER=Y ESC=N", page, cue, point - 1);
    // ESC returns before anything is packed or stored.
    if (!ask_enter_or_esc()) return kDeclined;
    // A pack that ran out of memory would store an empty buffer, which frees
    // the cue memory: the cue keeps what it had instead.
    if (!pack_cue_work_buffer()) return kRefused;
    return playback::store_pointcue_with_defaults(cue, point, page);
}

void show_next_cue_memory() {
    int from = shown_slot() + 1;
    // A shown slot below 1 resets the shown cue to page 1, cue 1, point 0 and starts the search at
    // slot 1.
    if (from < 1) {
        programmer_cue_page = 1;
        programmer_cue_number = 1;
        programmer_cue_point = 0;
        from = 1;
    }
    // The search does not wrap around: past the last slot it only beeps.
    for (int slot = from; slot <= playback::kCueSlots; ++slot) {
        if (has_cue_memory(slot)) {
            show_found_slot(slot);
            return;
        }
    }
    ui::beep(kNothingFoundBeepHz, kNothingFoundBeep_ms);
}

void show_previous_cue_memory() {
    // The start is clamped to kCueSlots so a shown slot beyond the range starts at the last slot.
    // A shown slot of 1 starts at 0, so nothing is searched and the tone sounds.
    for (int slot = std::min(shown_slot() - 1, playback::kCueSlots); slot >= 1; --slot) {
        if (has_cue_memory(slot)) {
            show_found_slot(slot);
            return;
        }
    }
    ui::beep(kNothingFoundBeepHz, kNothingFoundBeep_ms);
}

void show_current_cue_memory() {
    // Uses the live cue's slot rather than the shown one.
    const int slot = playback::current_cue_slot();
    if (has_cue_memory(slot)) {
        show_found_slot(slot);
        return;
    }
    ui::show_message("NO CUEMEMORY FOR THIS CUE");
    ui::beep(kNothingFoundBeepHz, kNothingFoundBeep_ms);
    // The panel is redrawn after the message so it still shows the current state.
    ui::redraw_memory_panel();
}

}  // namespace memories
