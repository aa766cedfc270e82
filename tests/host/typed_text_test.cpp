// The text of a key pressed in the window: typed unless the key went down
// with Ctrl or Alt, whatever the modifiers are when the text is handled.
#include "host/window/typed_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// One window event as SDL delivers it: a key-down with or without Ctrl/Alt,
// or the text of the key that went down last.
struct Event {
    enum Kind { key_down, key_down_with_ctrl_or_alt, text } kind;
    const char* chars = "";
};

// The characters the console receives from a batch of events.
std::string typed_of(const std::vector<Event>& batch) {
    host::TypedText gate;
    std::string typed;
    for (const Event& e : batch) {
        if (e.kind == Event::text) {
            if (gate.typed()) typed += e.chars;
        } else {
            gate.key_down(e.kind == Event::key_down_with_ctrl_or_alt);
        }
    }
    return typed;
}

TEST(TypedText, AKeyPressedWithCtrlOrAltTypesNothingEvenWhenCtrlIsUpByThen) {
    const struct {
        const char* what;
        std::vector<Event> batch;
        std::string typed;
    } cases[] = {
        {"a digit", {{Event::key_down}, {Event::text, "1"}}, "1"},
        // Ctrl+1 (fader 1 up) read in one batch with the release of Ctrl:
        // Ctrl's own key-down, the digit's, its text.
        {"Ctrl+1", {{Event::key_down_with_ctrl_or_alt}, {Event::key_down_with_ctrl_or_alt}, {Event::text, "1"}}, ""},
        {"Ctrl+Shift+1", {{Event::key_down_with_ctrl_or_alt}, {Event::key_down_with_ctrl_or_alt}, {Event::text, "!"}}, ""},
        {"Alt with a belt key", {{Event::key_down_with_ctrl_or_alt}, {Event::text, "q"}}, ""},
        {"Ctrl let go, then a digit",
         {{Event::key_down_with_ctrl_or_alt}, {Event::key_down}, {Event::text, "2"}},
         "2"},
        {"Ctrl+1 then K*073",
         {{Event::key_down_with_ctrl_or_alt},
          {Event::text, "1"},
          {Event::key_down},
          {Event::text, "K"},
          {Event::key_down},
          {Event::text, "*"},
          {Event::key_down},
          {Event::text, "0"}},
         "K*0"},
        {"Shift+1", {{Event::key_down}, {Event::key_down}, {Event::text, "!"}}, "!"},
    };
    for (const auto& c : cases) EXPECT_EQ(typed_of(c.batch), c.typed) << c.what;
}

}  // namespace
