/*
 * Records whether the text that follows a key-down is to be typed.
 */
#include "host/window/typed_text.h"

namespace host {

void TypedText::key_down(bool with_ctrl_or_alt) { typed_ = !with_ctrl_or_alt; }

}  // namespace host
