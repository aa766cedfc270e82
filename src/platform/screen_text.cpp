/*
 * Keeps the latest text the screen shows, cut to 255 bytes, and counts the changes. Saying the
 * text already held neither counts nor marks the displays written.
 */
#include "platform/screen_text.h"

#include <string>

#include "platform/machine.h"

namespace platform {

namespace {

constexpr size_t kScreenTextBytes = 256;  // room kept, so saying allocates nothing

std::string said;
uint64_t texts_said = 0;

}  // namespace

void screen_says(std::string_view text) {
    if (text == said) return;
    if (said.capacity() < kScreenTextBytes) said.reserve(kScreenTextBytes);
    said.assign(text.substr(0, kScreenTextBytes - 1));
    ++texts_said;
    displays_written();
}

std::string_view screen_said() { return said; }

uint64_t screen_texts_said() { return texts_said; }

void reset_screen_text_globals() {
    said.clear();
    texts_said = 0;
}

}  // namespace platform
