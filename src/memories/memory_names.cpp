/*
 * Sets and edits memory names. set_memory_name writes the name into the memory's index entry,
 * redraws its list cell when that cell is on screen, saves the name to the memory file and
 * relabels each playback holding the memory. edit_memory_name is the keyboard front: it shows the
 * old name, reads a new one and hands it to set_memory_name unless the entry is aborted, with the
 * TO-MEM key LED lit throughout.
 */
#include "memories/memory_names.h"

#include <array>
#include <cstdio>
#include <cstring>

#include "datafiles/memory_file.h"
#include "memcheck/memcheck.h"
#include "memories/commands.h"
#include "memories/memories.h"
#include "memories/memory_index.h"
#include "memories/memory_list.h"
#include "playback/playback_state.h"
#include "runtime/console_flags.h"
#include "runtime/console_state.h"
#include "runtime/key_codes.h"
#include "runtime/key_leds.h"
#include "ui/fader_widget.h"
#include "ui/helpers.h"
#include "ui/message_line.h"
#include "ui/text_entry.h"

namespace memories {

namespace {

// Playback 11 writes wing display 1, playback 12 display 2, and so on.
constexpr int kConsolePlaybacks = 10;  // playbacks above 10 sit on the wing

bool valid_memory(int m) { return m >= 1 && m <= kMemories; }

// Every playback loaded with the memory gets its fader label and, on the wing, its display text; a
// memory named X on playback 12 shows "X" and "12 X". Skipped while MODE_PLAYBACK_LABELS is set.
void relabel_playbacks(int16_t memory) {
    if ((runtime::mode_flags & runtime::MODE_PLAYBACK_LABELS) != 0) return;  // label mode 0 only
    const std::string_view name = memory_name(memory);
    for (int p = 1; p <= playback::kPlaybacks; ++p) {
        if (playback::playback_table[static_cast<size_t>(p)].memory != memory) continue;
        std::array<char, 48> widget{};
        std::array<char, 48> wing{};
        if (name.empty()) {
            std::snprintf(widget.data(), widget.size(), "*  (MEM%4d)", memory);
            std::snprintf(wing.data(), wing.size(), "%2d NO NAME (MEM%4d)*", p, memory);
        } else {
            // The precision bounds the print by the view's length, as the name need not be
            // terminated.
            std::snprintf(widget.data(), widget.size(), "%.*s", static_cast<int>(name.size()), name.data());
            std::snprintf(wing.data(), wing.size(), "%2d %.*s", p, static_cast<int>(name.size()), name.data());
        }
        ui::set_fader_widget_label(ui::playback_fader_widgets[static_cast<size_t>(p)], widget.data());
        if (p > kConsolePlaybacks) playback::set_wing_lcd_text(static_cast<int16_t>(p - kConsolePlaybacks), wing.data());
    }
}

}  // namespace

// False, with nothing changed, for a memory outside 1..4000 or a null text. Zero-filling first
// stops a shorter name from keeping the old one's tail; an empty text clears the name.
bool set_memory_name(int16_t memory, const char* text) {
    if (!valid_memory(memory) || text == nullptr) return false;
    auto& name = memory_index[static_cast<size_t>(memory)].name;
    name.fill('\0');
    memcheck::mc_memcpy_at(name.data(), text, strnlen(text, kMemoryNameChars), __FILE__, __LINE__,
                           memcheck::mc_dest_size(name));
    // Only a memory of the page shown has a cell there: another page's would
    // land in the cell of the memory at the same place of this page.
    if ((runtime::option_flags & runtime::OPT_MEMORY_LIST) != 0 && memory_list_page_of(memory) == memory_list_page) {
        draw_memory_list_cell(memory, kListCurrentBackground, kListCurrentText);
    }
    // Saved and relabelled after the table changes, since relabel_playbacks reads the name back
    // from the table.
    datafiles::save_memory_name(memory);
    relabel_playbacks(memory);
    return true;
}

void edit_memory_name(int16_t memory) {
    runtime::set_key_led(runtime::KEY_TO_MEM, runtime::LED_ON);
    if (!valid_memory(memory)) {
        ui::beep_interruptible(400, 150);
        runtime::set_key_led(runtime::KEY_TO_MEM, runtime::LED_OFF);
        return;
    }
    ui::beep(800, 150);
    ui::show_message("GIVE THE NAME OF MEMORY %d", memory);
    ui::fill_box(2, 282, 220, 314, 7);
    ui::fill_box(3, 283, 219, 297, 2);
    ui::fill_box(3, 299, 219, 313, 4);
    const std::string_view old_name = memory_name(memory);
    const std::string shown = old_name.empty() ? std::string("* NO NAME *") : std::string(old_name);
    ui::draw_small_text(90, 288, 14, shown.c_str());
    ui::draw_bitmap_text(13, 285, 14, "OLD NAME:");
    ui::draw_bitmap_text(13, 302, 14, "NEW NAME:");
    std::array<char, kMemoryNameChars + 1> entered{};
    // A result of 0 means the entry was left: the name stays as it was. Any other result stores
    // what was typed, so an empty entry clears the name.
    if (ui::edit_text_line(entered.data(), 90, 305, kMemoryNameChars, 4, 14, 0) == 0) {
        ui::beep(400, 150);  // its whole length, though ESC is let go at once
    } else {
        ui::beep(800, 150);
        set_memory_name(memory, entered.data());
    }
    runtime::set_key_led(runtime::KEY_TO_MEM, runtime::LED_OFF);
}

}  // namespace memories
