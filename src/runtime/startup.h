// Start-up, the show cycle and the program end.
#pragma once
#include <cstdint>

namespace runtime {

extern uint8_t restart_requested;  // set by show loading (leaving the fixture setup does not)
// Set by the quit confirmation, the quit key and a quit from outside; the
// background poll ends the program when it finds it set.
extern uint8_t quit_requested;
extern uint8_t program_ending;     // 1 once the program end runs

// Every global of this module back to its value at program load (a clean start for each test).
void reset_startup_globals();

// The console program: start-up, the show cycle while a restart is
// requested, then the program end, which always exits with code 1.
[[noreturn]] void console_main(const char* program_path);
// The program end: the console surface reset, the tables and images freed,
// graphics closed, the keyboard handler removed; exits with code 1.
[[noreturn]] void end_program();
// A quit asked from outside (Ctrl-C, SIGTERM, the window closed), called
// from the host's pump. Before the main loop runs, or when the console has
// not polled its input for since_request_ms >= kQuitGrace_ms, the program
// ends at once; else the request is taken by the next background poll,
// wherever the console waits: the main loop or any modal loop.
constexpr uint64_t kQuitGrace_ms = 2000;
void quit_console(uint64_t since_request_ms);

// True from the end of the show's initialisation until its records are
// freed: the show's tables are whole.
bool show_is_up();

void init_show();
void shutdown_hardware();
void refresh_after_start();
void free_show_records();

}  // namespace runtime
