// The message line: the box at the foot of the main screen where the console
// prompts and reports, mirrored to the console's 4 x 20 message display.
// When no dialog owns the line it shows the state of the current memory, or
// on the cue screen of the current cue.
#pragma once
#include <array>
#include <cstdint>
#include <string_view>

namespace ui {

constexpr int kMessageFormatChars = 100;  // a message is formatted into this many characters
constexpr int kMessageTextBytes = 80;     // at most 79 characters are shown and kept

// The text last drawn, zero-terminated. Other message writers (the fixture
// setup's own box) compare with it and write it, so a text they drew counts
// as shown here too.
extern std::array<char, kMessageTextBytes> last_message_text;

// Every global of this module back to its value at program load (a clean start for each test).
void reset_message_line_globals();

// Formats the message (printf rules) and shows it in the box and on the
// message display, unless it equals the text shown. A message longer than
// 79 characters is cut to 79; one wider than the box runs on past it.
void show_message(const char* format, ...) __attribute__((format(printf, 1, 2)));
// While the console says a disk wait (runtime/long_work.h), the words a
// command gives on the line are kept for the wait's end rather than drawn,
// so that the line does not go back and forth between them and the wait:
// the keeper takes them and returns true. Without one, every text is drawn.
// The message line and the fixture setup's status line ask it.
using WordsKeeper = bool (*)(const char* text);
void set_words_keeper(WordsKeeper keeper);
// True when the keeper took the text (it is not to be drawn now).
bool words_kept_for_later(const char* text);
// The error tone begins (helpers.h): a message that equals the text shown,
// given since the line last changed or was said, is told once more to
// whoever echoes the message display (the headless echo prints it again),
// so that each refusal is told; neither the line nor the display is
// written again.
void say_repeated_message_with_error_tone();
// While it lives, the message `message` given on the line carries `aside`
// for whoever echoes the message display (the headless echo prints
// "message (aside)"); the line and the display show the message alone.
struct MessageAside {
    MessageAside(std::string_view message, std::string_view aside);
    ~MessageAside();
    MessageAside(const MessageAside&) = delete;
    MessageAside& operator=(const MessageAside&) = delete;
};
// Redraws the empty box, forgets the text and shows the memory or cue state.
void clear_message();
// The state of the current memory or cue, while OPT_MEMORY_STATE_SHOWN is set.
void show_in_use_status();
// "MEMORY %d IS IN USE" or "MEMORY %d IS EMPTY".
void show_memory_in_use(int16_t memory);
// The state line of the cue slot of page 1..16, cue 1..70, point 1..10.
void show_cue_in_use(int16_t page, int16_t cue, int16_t point);
// The cue panel, then the cleared line with the cue state.
void redraw_cue_panel();

// The text the line shows now.
std::string_view current_message();

}  // namespace ui
