// The programs' one option: --help (or -h) prints what the program is,
// where its settings come from and where the pages are, and ends without
// starting anything (no window, no sACN). Any other argument is a mistake
// of the command line: said with the usage on standard error, and the
// program ends before it starts.
#pragma once

namespace host {

enum class Program { console, hardware_test };

// Exit code of a command line the program does not take (as the usual
// command-line tools end on a wrong option).
constexpr int kWrongArgumentsExit = 2;

// With no arguments, returns and the program starts as usual. --help or -h
// prints the program's usage on standard output and ends the process (exit
// code 0); any other argument prints it, after naming that argument, on
// standard error and ends the process with kWrongArgumentsExit.
void answer_arguments(int argc, char** argv, Program program);

}  // namespace host
