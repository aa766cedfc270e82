/*
 * Keeps the single message line at the foot of the screen. show_message formats a printf-style
 * text and cuts it to 79 characters. The installed words keeper may take the text; otherwise it is
 * drawn in the red strip and passed to the console display, unless it matches the remembered text.
 * The remembered text in last_message_text and the given_again flag are the shared state:
 * say_repeated_message_with_error_tone reads and clears the flag, and clear_message empties both
 * before redrawing the box. A cleared line falls back to the state of the current memory, or of
 * the current cue on the cue screen.
 */
#include "ui/message_line.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "memcheck/memcheck.h"
#include "platform/fonts.h"
#include "platform/graphics.h"
#include "platform/machine.h"
#include "memories/memories.h"
#include "memories/memory_index.h"
#include "playback/cue_tables.h"
#include "playback/key_groups.h"
#include "runtime/card_access.h"
#include "runtime/console_state.h"
#include "ui/helpers.h"
#include "ui/panels.h"

namespace ui {

std::array<char, kMessageTextBytes> last_message_text{};

namespace {

// The text shown was given again since it was last said.
bool given_again = false;
// Null means no keeper is installed, so words_kept_for_later returns false and every text goes on
// to be drawn.
WordsKeeper words_keeper = nullptr;

}  // namespace

// given_again is cleared with the text, so an error tone after a reset finds nothing to repeat.
void reset_message_line_globals() {
    last_message_text = {};
    given_again = false;
    words_keeper = nullptr;
}

namespace {

// The box at the foot of the screen, inclusive corners.
struct Box {
    int16_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
};
// The frame, the yellow empty box and the red strip nest, each inside the one before (x 1..221,
// then 3..219, then 4..218), and the text origin (6, 464) lies inside the strip.
constexpr Box kFrame{1, 455, 221, 479};
constexpr Box kEmptyBox{3, 457, 219, 477};
constexpr Box kStrip{4, 459, 218, 475};
constexpr int kTextX = 6;
constexpr int kTextY = 464;

constexpr int16_t kFrameColour = 7;      // light grey
constexpr int16_t kEmptyBoxColour = 14;  // yellow
constexpr int16_t kStripColour = 4;      // red
constexpr int16_t kTextColour = 14;      // yellow
constexpr int16_t kMessageFont = platform::kSmallFont;
constexpr int16_t kMessageTextSize = 4;

// One byte is kept for the terminator: 80 bytes leave 79 characters, the most that is shown and
// stored.
constexpr size_t kMessageChars = kMessageTextBytes - 1;

// Both strings end within the 80 bytes compared, because show_message already cut the text to 79
// characters, so this is a whole-string equality.
bool is_shown(const char* text) {
    return std::strncmp(text, last_message_text.data(), last_message_text.size()) == 0;
}

// The whole buffer is zeroed first, so the at most 79 copied characters are always followed by a
// terminator.
void remember(const char* text) {
    last_message_text.fill('\0');
    memcheck::mc_memcpy_at(last_message_text.data(), text, strnlen(text, kMessageChars), __FILE__, __LINE__,
                           memcheck::mc_dest_size(last_message_text));
}

// The text is drawn whole: a message wider than the strip runs on past it
// in yellow.
void draw_message(const char* text) {
    set_text_style(kMessageFont, platform::kHorizontalText, kMessageTextSize);
    // The strip is refilled before writing, so a shorter message leaves no characters of the
    // longer one before it.
    fill_box(kStrip.x1, kStrip.y1, kStrip.x2, kStrip.y2, kStripColour);
    platform::_setcolor(kTextColour);
    platform::_outtextxy(kTextX, kTextY, text);
}

bool memory_is_used(int memory) {
    // Memory numbers are 1-based; a number outside 1..kMemories reads as unused instead of
    // indexing past the table.
    if (memory < 1 || memory > memories::kMemories) return false;
    return memories::memory_used[static_cast<size_t>(memory)] == 1;
}

bool cue_slot_is_programmed(int slot) {
    if (slot < 1 || slot > playback::kCueSlots) return false;
    return playback::cue_header_table[static_cast<size_t>(slot)].programmed == 1;
}

uint8_t cue_point_flags_of(int cue_number) {
    // An out-of-range cue number reads as having no point cues, so show_cue_in_use takes one of
    // its EMPTY texts.
    if (cue_number < 1 || cue_number > playback::kCues) return playback::kCuePointNone;
    return playback::cue_point_flags[static_cast<size_t>(cue_number)];
}

}  // namespace

void show_message(const char* format, ...) {
    char text[kMessageFormatChars]{};
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    text[kMessageChars] = '\0';  // the line keeps and shows 79 characters at most
    // A text the keeper takes leaves the remembered text and given_again untouched, so nothing is
    // drawn or marked as repeated.
    if (words_kept_for_later(text)) return;
    // given_again is set only when the text matches what is shown; any new text clears it, so a
    // later error tone repeats only an unchanged message.
    given_again = is_shown(text);
    if (given_again) return;
    remember(text);
    draw_message(text);
    runtime::show_console_message(text);
}

void set_words_keeper(WordsKeeper keeper) { words_keeper = keeper; }

bool words_kept_for_later(const char* text) { return words_keeper != nullptr && words_keeper(text); }

void say_repeated_message_with_error_tone() {
    if (!given_again) return;
    // Cleared first, so each matching show_message call leads to at most one repetition.
    given_again = false;
    // The display shows these words already and is not written again; only
    // whoever echoes it (a run without a screen) hears the refusal once more.
    platform::message_shown(last_message_text.data());
    platform::displays_written();
}

MessageAside::MessageAside(std::string_view message, std::string_view aside) { platform::message_aside(message, aside); }
// Empty views drop the aside when the object goes out of scope.
MessageAside::~MessageAside() { platform::message_aside({}, {}); }

void clear_message() {
    platform::_setcolor(kFrameColour);
    platform::_rectangle(kFrame.x1, kFrame.y1, kFrame.x2, kFrame.y2);
    fill_box(kEmptyBox.x1, kEmptyBox.y1, kEmptyBox.x2, kEmptyBox.y2, kEmptyBoxColour);
    // Once the text is forgotten, the next show_message draws again even if it gives the same
    // words.
    last_message_text.fill('\0');
    given_again = false;
    // Setting this option makes show_in_use_status below draw the memory or cue state at once.
    runtime::option_flags |= runtime::OPT_MEMORY_STATE_SHOWN;
    show_in_use_status();
}

void show_in_use_status() {
    if ((runtime::option_flags & runtime::OPT_MEMORY_STATE_SHOWN) == 0) return;
    if ((runtime::mode_flags & runtime::MODE_CUE_SCREEN) == 0) {
        show_memory_in_use(memories::current_memory);
    } else {
        show_cue_in_use(playback::current_cue_page, playback::current_cue, playback::current_cue_point);
    }
}

void show_memory_in_use(int16_t memory) {
    if (memory_is_used(memory)) {
        show_message("MEMORY %d IS IN USE", memory);
    } else {
        show_message("MEMORY %d IS EMPTY", memory);
    }
}

void show_cue_in_use(int16_t page, int16_t cue, int16_t point) {
    const int slot = playback::cue_slot_of(page, cue, point);
    // Cue numbers run on across pages: page 1 cue 5 is 5, and page 2 cue 5 is kCuesPerPage + 5.
    const int cue_number = (page - 1) * playback::kCuesPerPage + cue;
    // Points are shown 0-based: point 1 is the cue itself and shows as .0, point 3 shows as .2.
    const int shown_point = point - 1;
    if (cue_slot_is_programmed(slot)) {
        show_message("CUE %d.%d (PAGE %d) IS IN USE (%d.%d)", cue, shown_point, page, cue_number, shown_point);
    } else if (point == 1 && cue_point_flags_of(cue_number) == playback::kCuePointOthersOnly) {
        show_message("CUE %d (P %d) HAS POINTCUES (%d)", cue, page, cue_number);
    } else if (point == 1) {
        show_message("CUE %d (PAGE %d) IS EMPTY (%d)", cue, page, cue_number);
    } else {
        show_message("CUE %d.%d (PAGE %d) IS EMPTY (%d.%d)", cue, shown_point, page, cue_number, shown_point);
    }
}

void redraw_cue_panel() {
    draw_cue_panel();
    clear_message();
}

std::string_view current_message() {
    // The length is capped at 79, so the view stays inside the buffer.
    return std::string_view(last_message_text.data(), strnlen(last_message_text.data(), kMessageChars));
}

}  // namespace ui
