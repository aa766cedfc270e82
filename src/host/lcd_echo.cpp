#include "host/lcd_echo.h"

#include <string_view>

#include "host/console_card.h"

namespace host {

namespace {

std::string_view trimmed(const platform::LcdText& text) {
    const std::string_view line(text.data(), text.size());
    const size_t first = line.find_first_not_of(' ');
    if (first == std::string_view::npos) return {};
    return line.substr(first, line.find_last_not_of(' ') - first + 1);
}

}  // namespace

LcdEcho::LcdEcho() {
    for (std::string& line : printed_) line.reserve(kLcdEchoLineBytes);
}

std::span<const std::string> LcdEcho::changes(const platform::CardBus& cards) {
    size_t count = 0;
    const int slot = console_surface_slot(cards);
    if (slot < 0) return {};
    for (int d = 0; d < platform::kLcdDisplays; ++d) {
        DisplayText now;
        for (int l = 0; l < platform::kLcdLines; ++l) now[static_cast<size_t>(l)] = cards.lcd_text(slot, d, l);
        DisplayText& shown = shown_[static_cast<size_t>(d)];
        if (now == shown) continue;
        shown = now;
        std::string& text = printed_[count];
        text.clear();
        if (d == 0) {
            text.append("MESSAGE: ");
        } else {
            text.append("DISPLAY ");
            text.push_back(static_cast<char>('1' + d));
            text.append(": ");
        }
        const size_t heading = text.size();
        bool blank = true;
        for (int l = 0; l < platform::kLcdLines; ++l) {
            const std::string_view line = trimmed(now[static_cast<size_t>(l)]);
            blank = blank && line.empty();
            if (d == 0) {
                // The message, split at spaces, joined again.
                if (line.empty()) continue;
                if (text.size() > heading) text.push_back(' ');
                text.append(line);
            } else {
                if (l > 0) text.append(" | ");
                text.append(line);
            }
        }
        if (!blank) ++count;
    }
    return {printed_.data(), count};
}

}  // namespace host
