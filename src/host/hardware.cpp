/*
 * Fits the simulated PC with the hardware a machine description file names, taken from
 * BRAVINOX_MACHINE or else beside the binary; an unreadable description ends the process with the
 * reader's error and a hint.
 */
#include "host/hardware.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "host/drives.h"
#include "platform/machine_description.h"

namespace host {

void fit_described_hardware(platform::Machine& machine, const char* program_name) {
    const char* setting = std::getenv("BRAVINOX_MACHINE");
    // An empty setting counts as unset, so the description in the program folder is read.
    const std::filesystem::path path = setting != nullptr && setting[0] != '\0'
                                           ? std::filesystem::path(setting)
                                           : program_folder() / platform::kMachineDescriptionName;
    platform::MachineDescription description;
    std::string error;
    if (!platform::read_machine_description(path, description, error)) {
        std::fprintf(stderr,
                     "%s: %s\n%s: the machine description says which simulated hardware the PC has "
                     "(see docs/hardware.md)\n",
                     program_name, error.c_str(), program_name);
        std::exit(1);
    }
    // Reached only after a successful read, so the machine is never fitted from a partial
    // description.
    platform::fit_machine(machine, description);
}

}  // namespace host
