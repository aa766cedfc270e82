// Headless, what the console says: the text of the console's LCDs printed as
// it changes, so a scripted run shows the messages a person would read. The
// first display is the message display, to which the console mirrors its
// message line split over four lines; it is printed as one line again
// ("MESSAGE: ..."). The other displays print their four lines
// ("DISPLAY 2: ... | ... | ... | ..."). A display that goes blank prints
// nothing. The message display holds at most 40 characters of the message
// line: while it shows the start of the message line's whole text, that
// text is printed.
#pragma once
#include <array>
#include <string>
#include <vector>

#include "platform/card_bus.h"

namespace host {

constexpr uint64_t kLcdEchoPeriod_ms = 100;  // how often the displays are looked at

class LcdEcho {
public:
    // The lines to print for the displays of the console card that changed
    // since the last call.
    std::vector<std::string> changes(const platform::CardBus& cards);
    // The message line's whole text, before its display is written.
    void message_shown(const std::string& text) { message_ = text; }

private:
    using DisplayText = std::array<std::string, platform::kLcdLines>;
    std::array<DisplayText, platform::kLcdDisplays> shown_{};
    std::string message_;
    std::string printed_message_;
};

}  // namespace host
