// The console program on Linux: the simulated PC as the machine description
// says, its drives, the host, then the console's own start-up.
#include <memory>
#include <string>

#include "host/drives.h"
#include "host/hardware.h"
#include "host/host.h"
#include "host/usage.h"
#include "memcheck/blocks.h"
#include "platform/machine.h"
#include "runtime/main_loop.h"
#include "runtime/startup.h"

int main(int argc, char** argv) {
    host::answer_arguments(argc, argv, host::Program::console);
    auto machine = std::make_unique<platform::Machine>();
    platform::install_machine(machine.get());
    const std::string program_path = host::map_drives(*machine);
    host::fit_described_hardware(*machine, "bravinox");
    host::open(*machine, &runtime::quit_console, &runtime::run_show_work_in_delay);
    // What is set up so far lives as long as the program: its end does not
    // free it, and the memory checker does not count it as lost.
    memcheck::mc_hold_for_program_life();
    runtime::console_main(program_path.c_str());
}
