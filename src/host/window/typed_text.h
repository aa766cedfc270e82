// Whether the text of a key pressed in the window is typed.
//
// SDL delivers a key's text right after its key-down event. A key pressed
// with Ctrl or Alt types nothing: Ctrl with a letter latches a held console
// key, with a digit it moves a playback fader, Alt turns a belt. The
// modifiers that decide are those of the key-down, not the live modifier
// state: the window's events are read in batches, and by the time the text
// is handled a quick release of Ctrl may already be in, so that Ctrl+1 would
// move fader 1 and also type the digit 1.
#pragma once

namespace host {

class TypedText {
public:
    // A key went down; with_ctrl_or_alt: Ctrl or Alt was held with it.
    void key_down(bool with_ctrl_or_alt);
    // Whether the text after the last key-down is typed.
    bool typed() const { return typed_; }

private:
    bool typed_ = true;
};

}  // namespace host
