/*
 * Starts the console for a test, either whole or as its startup calls alone. start_console points
 * drive C: at the program directory, can fit the demo card in slot 0 (the rig's console slot),
 * runs console_main on the rig's console thread, and returns once the main loop has passed once.
 * start_console_parts makes a run of startup calls straight on the caller's thread.
 */
#include "rig/console.h"
#include "platform/work_steps.h"

#include "runtime/card_discovery.h"
#include "runtime/config_records.h"
#include "runtime/long_work.h"
#include "runtime/main_loop.h"
#include "runtime/mouse_input.h"
#include "runtime/startup.h"
#include "ui/screens.h"

namespace rig {

namespace {
// Milliseconds of the virtual clock, not real time.
constexpr uint32_t kStartLimit_ms = 60'000;
}

platform::CardSettings demo_console_card() {
    platform::CardSettings card;
    card.firmware_version = {'3', '3', '8'};
    card.options = 0x1F;  // analogue section, function belts, sequence belts, displays, keys
    return card;
}

void start_console(Rig& rig, const ProgramDir& dir, bool fit_demo_card) {
    dir.map_drive(rig.machine());
    // The card's options and firmware version come from demo_console_card.
    if (fit_demo_card) rig.machine().cards.fit(0, demo_console_card());
    rig.start([] { runtime::console_main(ProgramDir::program_path().c_str()); });
    // The condition is asked at each input step on the console's thread, so the baton comes back
    // at the first step after the main loop's first pass.
    rig.run_until([] { return runtime::main_loop_passes > 0; }, kStartLimit_ms);
}

void start_console_parts() {
    // As the console's start: a commit inside a LongWork waits beside the show.
    platform::set_disk_wait_hook(&runtime::show_may_run_in_disk_waits);
    platform::set_disk_wait_step(&runtime::step_in_disk_wait);
    runtime::set_home_directory(ProgramDir::program_path().c_str());
    runtime::load_console_config();
    runtime::load_keyboard_config();
    runtime::discover_cards();
    runtime::read_card_memory_map();
    runtime::read_console_options();
    ui::start_graphics();
    runtime::init_mouse();
    runtime::clear_input_pending_flags();
}

}  // namespace rig
