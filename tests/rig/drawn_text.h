// Texts the console drew, read from the graphics call log.
#pragma once
#include <string_view>

namespace rig {

// Whether a call the graphics log still keeps drew the text (logged as a
// quoted string argument, "text").
bool text_drawn(std::string_view text);

}  // namespace rig
