// The program's one option: --help (or -h) prints what it is, where its
// settings come from and where the pages are, and ends without starting
// anything (no window, no sACN).
#pragma once

namespace host {

// Prints the usage and ends the process (exit code 0) when the arguments
// ask for help; else returns and the program starts as usual.
void answer_help(int argc, char** argv);

}  // namespace host
