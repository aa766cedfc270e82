/*
 * Reads the command line before anything starts. The Program picks one of two usage texts. With no
 * arguments it returns. When every argument is --help or -h, it prints the usage on standard
 * output and exits 0. Otherwise it names the first other argument and prints the usage on standard
 * error, then exits with kWrongArgumentsExit. Both texts are printf formats with the program's
 * short name, program_invocation_short_name from glibc, as their one %s.
 */
#include "host/usage.h"

#include <errno.h>

#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace host {

namespace {

// A printf format: exactly one %s, for the program name; any further % would be read as a
// conversion, so a literal percent sign must be written %%.
constexpr const char* kConsoleUsage =
    "usage: %s\n"
    "\n"
    "The lighting console. It starts on the program directory it lies in: in a window\n"
    "when there is a display, else headless, with its keys from standard input and its\n"
    "message line and displays printed as they change. Its DMX goes out as sACN.\n"
    "Console keys are typed as K*nnn (K*073 is CUE, K*999 ends the console).\n"
    "Every store is written to its data file at once: a quit without SAVE keeps it.\n"
    "Its end (K*999, Ctrl-C, closing the window) gives exit code 1, as it always has;\n"
    "a wrong argument gives 2.\n"
    "\n"
    "It takes no other option; its settings are environment variables:\n"
    "  BRAVINOX_HEADLESS=1   no window even when a display is there\n"
    "  BRAVINOX_SACN         where the sACN goes (address[:port], multicast, off)\n"
    "  BRAVINOX_MACHINE      the machine description (machine.txt beside the binary)\n"
    "  BRAVINOX_MIDI=off     no MIDI ports\n"
    "  BRAVINOX_DRIVE_C, BRAVINOX_DRIVE_A, BRAVINOX_PRINTER, MEMCHECK\n"
    "\n"
    "See README.md (a first day, key by key), docs/keys.md (every key and its K* code)\n"
    "and docs/running.md (the window, headless runs and every setting).\n";

constexpr const char* kHardwareTestUsage =
    "usage: %s\n"
    "\n"
    "The console's hardware test program. It starts on the program directory it lies in\n"
    "and keeps its results in quandrix.log there: in a window when there is a display,\n"
    "else headless, with its keys from standard input and the text of its screen printed\n"
    "as it changes (SCREEN: ...). Its menu letters are A (the tests one after the other)\n"
    "and C to N; Q quits, with exit code 1 as the console's end (a wrong argument: 2).\n"
    "\n"
    "It takes no other option; its settings are environment variables:\n"
    "  BRAVINOX_HEADLESS=1   no window even when a display is there\n"
    "  BRAVINOX_MACHINE      the machine description (machine.txt beside the binary)\n"
    "  BRAVINOX_SACN, BRAVINOX_MIDI, BRAVINOX_DRIVE_C, BRAVINOX_DRIVE_A, BRAVINOX_PRINTER\n"
    "                        as for the console (bravinox --help)\n"
    "\n"
    "See docs/hardware.md (the simulated hardware and every test) and docs/running.md\n"
    "(headless runs and every setting).\n";

// Only exact matches: "--help=x" or "-hx" counts as a wrong argument.
bool asks_for_help(std::string_view argument) { return argument == "--help" || argument == "-h"; }

}  // namespace

void answer_arguments(int argc, char** argv, Program program) {
    const char* const usage = program == Program::console ? kConsoleUsage : kHardwareTestUsage;
    // A wrong argument anywhere wins over a --help beside it: the command
    // line is a mistake either way, and a script learns so from the exit code.
    for (int i = 1; i < argc; ++i) {
        if (asks_for_help(argv[i])) continue;
        // The loop ends the process at the first unknown argument, so only that one is named even
        // when several are wrong.
        std::fprintf(stderr, "%s: unknown option: %s\n\n", program_invocation_short_name, argv[i]);
        std::fprintf(stderr, usage, program_invocation_short_name);
        std::exit(kWrongArgumentsExit);
    }
    // Reached only when every argument was --help or -h; repeated ones still print the usage once.
    if (argc > 1) {
        std::printf(usage, program_invocation_short_name);
        std::exit(0);
    }
}

}  // namespace host
