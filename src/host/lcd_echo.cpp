#include "host/lcd_echo.h"

#include "host/console_card.h"

namespace host {

namespace {

std::string trimmed(const std::string& text) {
    const size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// True when the display's lines, joined by spaces, are the start of the
// message: the display is split at spaces, so a run of spaces in either
// matches a run in the other.
bool shows_start_of(std::string_view shown, std::string_view message) {
    size_t s = 0;
    size_t m = 0;
    while (s < shown.size()) {
        if (m >= message.size()) return false;
        if (shown[s] == ' ') {
            if (message[m] != ' ') return false;
            while (s < shown.size() && shown[s] == ' ') ++s;
            while (m < message.size() && message[m] == ' ') ++m;
        } else {
            if (shown[s] != message[m]) return false;
            ++s;
            ++m;
        }
    }
    return true;
}

}  // namespace

std::vector<std::string> LcdEcho::changes(const platform::CardBus& cards, std::string_view message) {
    std::vector<std::string> printed;
    const int slot = console_surface_slot(cards);
    if (slot < 0) return printed;
    for (int d = 0; d < platform::kLcdDisplays; ++d) {
        DisplayText now;
        for (int l = 0; l < platform::kLcdLines; ++l) now[static_cast<size_t>(l)] = cards.lcd_line(slot, d, l);
        DisplayText& shown = shown_[static_cast<size_t>(d)];
        const bool new_message = d == 0 && message != message_;
        if (d == 0) message_.assign(message);
        if (now == shown && !new_message) continue;
        const bool new_lines = now != shown;
        shown = now;
        std::string text;
        bool blank = true;
        for (int l = 0; l < platform::kLcdLines; ++l) {
            const std::string line = trimmed(now[static_cast<size_t>(l)]);
            blank = blank && line.empty();
            if (d == 0) {
                // The message, split at spaces, joined again.
                if (!line.empty()) text += (text.empty() ? "" : " ") + line;
            } else {
                text += (l == 0 ? "" : " | ") + line;
            }
        }
        if (blank) continue;
        if (d == 0) {
            const std::string whole = trimmed(message_);
            const bool whole_shown = !whole.empty() && shows_start_of(text, whole);
            if (!new_lines && !whole_shown) continue;  // a message the display does not show
            printed.push_back("MESSAGE: " + (whole_shown ? whole : text));
            continue;
        }
        printed.push_back("DISPLAY " + std::to_string(d + 1) + ": " + text);
    }
    return printed;
}

}  // namespace host
