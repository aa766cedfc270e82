/*
 * Turns the console card's LCD text and the text screen into plain lines for a terminal, printing
 * only what changed since the last call. LcdEcho keeps each display's four lines as last seen. It
 * joins the message display's lines with spaces, and swaps in the console's whole message text
 * where the display shows its start. TextRowsEcho keeps each screen row as last printed. Both
 * reuse reserved strings and return a span into their own array, which stays valid until the next
 * call; forget() clears what they keep.
 */
#include "host/lcd_echo.h"

#include <string_view>

#include "host/console_card.h"

namespace host {

namespace {

// Only spaces are trimmed, so "  AB  " gives first 2, last 3, and substr(2, 2) is "AB"; a line of
// nothing but spaces gives an empty view.
std::string_view trimmed(std::string_view line) {
    const size_t first = line.find_first_not_of(' ');
    if (first == std::string_view::npos) return {};
    return line.substr(first, line.find_last_not_of(' ') - first + 1);
}

std::string_view trimmed(const platform::LcdText& text) { return trimmed(std::string_view(text.data(), text.size())); }

// True when the display's lines, joined by spaces, are the start of the
// message: the display is split at spaces, so a run of spaces in either
// matches a run in the other.
bool shows_start_of(std::string_view shown, std::string_view message) {
    // Shown "GO ON" against message "GO  ON NOW": G and O match, both space runs are skipped, O
    // and N match, and the shown text ends first, so true. Shown text longer than the message is
    // false.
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

LcdEcho::LcdEcho() {
    for (std::string& line : printed_) line.reserve(kLcdEchoLineBytes);
    message_.reserve(kLcdEchoLineBytes);
}

void LcdEcho::forget() {
    shown_ = {};
    message_.clear();
}

std::span<const std::string> LcdEcho::changes(const platform::CardBus& cards, std::string_view message,
                                              uint64_t said) {
    size_t count = 0;
    const int slot = console_surface_slot(cards);
    // No console card: nothing is printed and nothing remembered changes.
    if (slot < 0) return {};
    for (int d = 0; d < platform::kLcdDisplays; ++d) {
        DisplayText now;
        for (int l = 0; l < platform::kLcdLines; ++l) now[static_cast<size_t>(l)] = cards.lcd_text(slot, d, l);
        DisplayText& shown = shown_[static_cast<size_t>(d)];
        // The message and its count are stored before the unchanged check skips the display, so
        // each call compares against the previous call.
        const bool new_message = d == 0 && (message != message_ || said != said_);
        if (d == 0) {
            message_.assign(message);
            said_ = said;
        }
        if (now == shown && !new_message) continue;
        const bool new_lines = now != shown;
        shown = now;
        // At most one line per display is kept, so count stays inside printed_.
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
        // A blank display is still remembered in shown, so the same text coming back later prints
        // again.
        if (blank) continue;
        if (d == 0) {
            // The terminal gets the whole message where the display shows its start.
            const std::string_view whole = trimmed(std::string_view(message_));
            const bool whole_shown = !whole.empty() && shows_start_of(std::string_view(text).substr(heading), whole);
            // A new message that the display does not show is not printed.
            if (!new_lines && !whole_shown) continue;  // a message the display does not show
            if (whole_shown) {
                text.resize(heading);
                text.append(whole);
            }
        }
        ++count;
    }
    return {printed_.data(), count};
}

TextRowsEcho::TextRowsEcho() {
    for (std::string& row : rows_) row.reserve(platform::kTextColumns);
    for (std::string& row : printed_) row.reserve(platform::kTextColumns);
}

void TextRowsEcho::forget() {
    for (std::string& row : rows_) row.clear();
}

std::span<const std::string> TextRowsEcho::changes(const platform::TextScreen& text) {
    size_t count = 0;
    // Rows and columns are numbered from 1 for character_at.
    for (int row = 1; row <= platform::kTextRows; ++row) {
        std::string& now = printed_[count];
        now.clear();
        for (int column = 1; column <= platform::kTextColumns; ++column) {
            const uint8_t c = text.character_at(column, row);
            // Only printable ASCII goes out; anything else shows as a blank.
            now.push_back(c >= 0x20 && c < 0x7F ? static_cast<char>(c) : ' ');
        }
        // Trailing blanks are cut; a blank row becomes empty.
        const size_t last = now.find_last_not_of(' ');
        now.resize(last == std::string::npos ? 0 : last + 1);
        std::string& was = rows_[static_cast<size_t>(row - 1)];
        if (now == was) continue;
        was.assign(now);
        // A row that went blank is remembered but not counted, so the next changed row reuses its
        // slot in printed_.
        if (!now.empty()) ++count;
    }
    return {printed_.data(), count};
}

}  // namespace host
