// The host's steps that a pass of pass_pacing.h runs: implemented in
// host.cpp, where the window, standard input, MIDI and DMX output live.
#pragma once
#include <poll.h>

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>

namespace host {

// The monotonic time at which the virtual clock read 0.
std::chrono::steady_clock::time_point clock_origin();
// The virtual clock follows the monotonic clock, up to limit_ms at most.
void follow_real_time(uint64_t limit_ms);
// The virtual clock moves on to at_ms (never back), whatever the real time.
void move_clock_to(uint64_t at_ms);
// One pass of the host: the clock (to the real time, at least floor_ms, at
// most limit_ms), DMX hand-over, keys, MIDI, window, sound, terminal,
// quitting.
void pump(uint64_t clock_floor_ms, uint64_t clock_limit_ms);
// The descriptors that wake the host for input (standard input, MIDI, the
// window's connection); may bring until nearer (the window looks once a
// display frame). Returns how many it filled in.
size_t input_wake_sources(std::array<pollfd, 3>& sources, std::chrono::steady_clock::time_point& until);
// The host slept: standard input may hold keys now.
void note_host_slept();
// Takes what woke the host: keys, MIDI and window events.
void take_woken_input();
// Standard input wants the next pass at once: an escape waits that the next
// read tells from the Esc key, or keys wait for the console to read a latched key.
bool escape_waits_on_stdin();

}  // namespace host
