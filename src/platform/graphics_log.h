// The graphics call log's lines in words, for whoever reads the log a line
// at a time (a test that asks at every pass whether a text was drawn).
#pragma once
#include <string>

#include "platform/graphics.h"

namespace platform {

// A logged call in words: "name(arguments)", cut to kCallLogLineChars - 1
// characters.
std::string format_call_line(const CallLogLine& line);

}  // namespace platform
