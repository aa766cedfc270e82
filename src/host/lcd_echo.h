// Headless, what the console says: the text of the console's LCDs printed as
// it changes, so a scripted run shows the messages a person would read. The
// first display is the message display, to which the console mirrors its
// message line split over four lines; it is printed as one line again
// ("MESSAGE: ..."), whole: where the display shows the start of the message
// text the console last showed, that text is printed, and printed again each
// time the console says it again (a second refusal in the same words). The
// other displays print their four lines
// ("DISPLAY 2: ... | ... | ... | ..."). A display that goes blank prints
// nothing.
#pragma once
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/card_bus.h"
#include "platform/text_screen.h"

namespace host {

constexpr uint64_t kLcdEchoPeriod_ms = 100;  // how often the displays are looked at
// Room each printed line keeps, so the echo allocates nothing while the
// console runs: "DISPLAY 9: " and four lines of 20 with their separators,
// or "MESSAGE: " and the message, fit with room to spare.
constexpr size_t kLcdEchoLineBytes = 256;

class LcdEcho {
public:
    LcdEcho();
    // The lines to print for the displays of the console card that changed
    // since the last call, valid until the next call; message is the whole
    // text of the message line (Machine::message_text), said the count of
    // messages said so far (Machine::messages_said).
    std::span<const std::string> changes(const platform::CardBus& cards, std::string_view message = {},
                                         uint64_t said = 0);
    // The next changes() prints every display that is not blank, as at the start.
    void forget();

private:
    using DisplayText = std::array<platform::LcdText, platform::kLcdLines>;
    std::array<DisplayText, platform::kLcdDisplays> shown_{};
    std::array<std::string, platform::kLcdDisplays> printed_;
    std::string message_;  // the message text printed last
    uint64_t said_ = 0;    // messages said when it was printed
};

// The text screen for a reader that is no terminal (a pipe, a file): its
// rows as plain text, each row that changed and is not blank printed as it
// stands now (trailing blanks left out), without the terminal's codes.
class TextRowsEcho {
public:
    TextRowsEcho();
    // The rows to print, valid until the next call.
    std::span<const std::string> changes(const platform::TextScreen& text);
    // The next changes() prints every row that is not blank.
    void forget();

private:
    std::array<std::string, platform::kTextRows> rows_;     // as last printed
    std::array<std::string, platform::kTextRows> printed_;  // this call's lines
};

}  // namespace host
