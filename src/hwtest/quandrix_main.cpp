// The hardware test program on Linux: the simulated PC as the machine
// description says, its drives, the host, then the test program's own start.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "host/drives.h"
#include "host/hardware.h"
#include "host/host.h"
#include "host/usage.h"
#include "hwtest/cdrom_test.h"
#include "hwtest/screen_text.h"
#include "hwtest/test_menu.h"
#include "platform/graphics.h"
#include "platform/machine.h"

namespace {

// A closed window or Ctrl-C ends the program as Q in the main menu does: the
// results log written, the console outputs reset, exit code 1. Before the
// menu has drawn its screen (the key-layout failure screen) the log has not
// been read yet, so it is left as it is.
void quit_quandrix(uint64_t) {
    if (platform::machine().graphics.open) hwtest::save_test_log();
    hwtest::reset_console_outputs();
    synchro::free_dos_buffer(synchro::cd_state.buffer_selector);
    platform::_closegraph();
    platform::exit_program(1);
}

// Without a window (from the start, or once its display was lost) the
// screen's text is printed as it changes ("SCREEN: " and the row): looked
// at from the input step at most every kScreenEchoPeriod_ms, before each
// plain delay (a beep, a pause) so that what it waits on is read first, and
// before each key the program takes, so that every question a key answers
// is printed before its answer, also one answered by a key typed ahead (a
// script piped in at once); the host's own hooks run after it.
constexpr uint64_t kScreenEchoPeriod_ms = 100;
platform::RunHooks host_hooks;
uint64_t next_screen_echo_ms = 0;

void print_screen_text_changes(bool at_once) {
    if (host::has_window()) return;  // until its display is lost, if ever
    const platform::Machine& m = platform::machine();
    if (!at_once && m.clock.now_ms < next_screen_echo_ms) return;
    next_screen_echo_ms = m.clock.now_ms + kScreenEchoPeriod_ms;
    const std::vector<std::string> rows = hwtest::screen_text_changes();
    for (const std::string& row : rows) std::printf("SCREEN: %s\n", row.c_str());
    if (!rows.empty()) std::fflush(stdout);
}

void poll_echoing_screen(void* context) {
    print_screen_text_changes(false);
    host_hooks.poll(context);
}

void delay_echoing_screen(void* context, uint32_t delay_ms) {
    print_screen_text_changes(true);
    host_hooks.delay(context, delay_ms);
}

void echo_screen_before_key(void* context) {
    print_screen_text_changes(true);
    if (host_hooks.key_taken != nullptr) host_hooks.key_taken(context);
}

void echo_screen_text(platform::Machine& machine) {
    host_hooks = machine.hooks;
    machine.hooks.poll = &poll_echoing_screen;
    machine.hooks.delay = &delay_echoing_screen;
    machine.hooks.key_taken = &echo_screen_before_key;
}

}  // namespace

int main(int argc, char** argv) {
    host::answer_arguments(argc, argv, host::Program::hardware_test);
    auto machine = std::make_unique<platform::Machine>();
    platform::install_machine(machine.get());
    const std::string program_path = host::map_drives(*machine);
    host::fit_described_hardware(*machine, "quandrix");
    host::open(*machine, &quit_quandrix);
    echo_screen_text(*machine);
    const char* const arguments[] = {program_path.c_str(), nullptr};
    hwtest::quandrix_main(1, arguments);
}
