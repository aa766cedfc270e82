// What only the screen shows, for whoever echoes the console without one: a
// dialog's prompt, the fixture setup's status, the fixture panel's type or
// "NO FIXTURES SELECTED". The console says each text as it draws it; a text
// stands until the next, and the displays hook tells the echo of a new one.
#pragma once
#include <cstdint>
#include <string_view>

namespace platform {

// The screen now shows this text (said again, the same text is no news).
void screen_says(std::string_view text);
// The text said last, and how many texts were said so far.
std::string_view screen_said();
uint64_t screen_texts_said();

// Nothing said yet, as at program load (a clean start for each test).
void reset_screen_text_globals();

}  // namespace platform
