#include "host/usage.h"

#include <errno.h>

#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace host {

namespace {

constexpr const char* kUsage =
    "usage: %s\n"
    "\n"
    "The lighting console. It starts on the program directory it lies in: in a window\n"
    "when there is a display, else headless, with its keys from standard input and its\n"
    "message line and displays printed as they change. Its DMX goes out as sACN.\n"
    "Console keys are typed as K*nnn (K*073 is CUE, K*999 ends the console).\n"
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

}  // namespace

void answer_help(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument != "--help" && argument != "-h") continue;
        std::printf(kUsage, program_invocation_short_name);
        std::exit(0);
    }
}

}  // namespace host
