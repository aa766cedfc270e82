#include "platform/machine.h"

#include <cstdlib>

namespace platform {

namespace {
Machine* installed = nullptr;
}

void Machine::advance_ms(uint32_t ms) {
    clock.now_ms += ms;
    cards.elapse_ms(ms);
    sync.elapse_ms(ms);
    sync.follow_sound_pulses(ms);
}

void install_machine(Machine* m) {
    installed = m;
    ++memory_map_builds;
}

Machine& machine() {
    if (installed == nullptr) {
        // A stand-in call without a machine is a programming error of the caller.
        std::abort();
    }
    return *installed;
}

bool machine_installed() { return installed != nullptr; }

void idle_poll() {
    Machine& m = machine();
    if (m.hooks.poll != nullptr) {
        m.hooks.poll(m.hooks.context);
    } else {
        // With no poll hook, each input step counts as one millisecond, so a loop that only polls
        // still sees the clock, the cards and the sync card move on.
        m.advance_ms(1);
    }
}

void delay_ms(uint32_t ms) {
    Machine& m = machine();
    if (m.hooks.delay != nullptr) {
        m.hooks.delay(m.hooks.context, ms);
    } else {
        m.advance_ms(ms);
    }
}

bool show_work_due() {
    // With no machine, every pass counts as due, as on an unpaced machine. Only an installed
    // machine counts the asks.
    if (installed == nullptr) return true;
    ++installed->show_work_asks;
    return installed->show_work_due;
}

void take_host_input() {
    if (installed != nullptr && installed->hooks.take_input != nullptr) installed->hooks.take_input(installed->hooks.context);
}

void show_restarts(bool begins) {
    if (installed != nullptr && installed->hooks.restart != nullptr) installed->hooks.restart(installed->hooks.context, begins);
}

bool show_work_offered() { return installed != nullptr && installed->show_work_paced && installed->show_work_due; }

void displays_written() {
    if (installed != nullptr && installed->hooks.displays != nullptr) installed->hooks.displays(installed->hooks.context);
}

void message_shown(std::string_view text) {
    if (installed == nullptr) return;
    installed->message_text.assign(text);
    // The aside is added only when this exact text is the message it was given for. For example,
    // aside "disk full" for message "Save failed" echoes "Save failed (disk full)". The counter
    // below still counts every message.
    if (!installed->aside.empty() && text == installed->aside_message) {
        installed->message_text.append(" (").append(installed->aside).append(")");
    }
    ++installed->messages_said;
}

void message_aside(std::string_view message, std::string_view aside) {
    if (installed == nullptr) return;
    installed->aside_message.assign(message);
    installed->aside.assign(aside);
}

void exit_program(int code) {
    if (installed != nullptr && installed->hooks.exit != nullptr) {
        installed->hooks.exit(installed->hooks.context, code);
    }
    // std::exit runs after the exit hook as well, so the program still ends if no hook is set or
    // the hook returns.
    std::exit(code);
}

}  // namespace platform
