// Channel effect generators: every function record can swing around its
// base value with a periodic wave (sine, half-wave humps, square, pulses,
// each forward or backward), at a speed, with a pause between waves and a
// phase offset. The output merge writes each record's running parameters
// into runtime::generator_states and runs run_generators_tick once per pass;
// the tick turns base value and parameters into the level that goes out.
//
// Generators and figures of equal speed and direction keep in step through
// the shared phases (runtime::shared_phases and shared_phase_valid here): in
// each pass the first engine of a speed and direction sets the reference and
// every later one is pulled toward it.
#pragma once
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

#include "runtime/timers.h"

namespace runtime {
struct FunctionRecord;
}

namespace programmer {

// A record of a slave-console group (1 PLAYBACKS, 2 MASTERS, 3 CUES) whose
// AUTO/MANUAL byte is AUTO (0) is left to the slave console: no generator
// runs on it here.
bool left_to_slave_console(const runtime::FunctionRecord& entry);

// Generator parameters 1..6 of a record; generator byte i of record r and
// parameter k is (r - 1) * 6 + k.
enum GeneratorParam : int { kSwing = 1, kSpeed, kMode, kDelay, kShift, kWait };
constexpr int kGeneratorParams = 6;
// Upper limit of each parameter (index 0 unused).
constexpr std::array<uint8_t, kGeneratorParams + 1> generator_param_limits = {0, 127, 170, 170, 170, 170, 170};

// The wave's angular speed per speed squared (radians per second), and the
// phase (ms) beyond which an engine's own time restarts at 0.
constexpr long double kEffectAngularScale = 0.0016L;
constexpr long double kEffectPhaseLimit_ms = 2'000'000'000.0L;

// The speed an effect's wave runs at: SPEED, else the previous speed (each
// held to 0..170); 0 when neither runs (no wave to compute).
int wave_speed(int previous_speed, int speed);

// 2 pi / (speed * speed * kEffectAngularScale) for each speed 1..170 (0 for
// speed 0), the wave period in seconds, worked out once.
long double wave_period_s(int speed);

// DELAY / 170 (the wave's delay as a fraction of its period), from a table
// worked out once for DELAY 0..170.
long double delay_fraction(int delay);

// The floor of q, equal to std::floor's, without its switch of the FPU's
// rounding mode (the engines take one or two per effect per pass). Adding
// and taking away 1.5 x 2^63 leaves q rounded to the nearest integer (the
// sum's last mantissa bit is worth 1); one less where that rounded up. Zeros
// (which keep their sign), huge values and NaN take the library floor.
inline long double floor_exact(long double q) {
    constexpr long double kRoundingShift = 0x1.8p63L;
    constexpr long double kLimit = 0x1p62L;
    if (!(std::fabs(q) < kLimit) || q == 0.0L) return std::floor(q);
    const long double r = (q + kRoundingShift) - kRoundingShift;
    return r > q ? r - 1.0L : r;
}

// static_cast<int>(q) for |q| < 2^31 without the switch of the FPU's
// rounding mode around its store: q truncated toward zero by floor_exact of
// its magnitude, then the integral value converted through a double (exact
// below 2^53). Values beyond take the plain conversion.
inline int truncate_exact(long double q) {
    constexpr long double kIntLimit = 0x1p31L;
    if (!(std::fabs(q) < kIntLimit)) return static_cast<int>(q);
    if (q == 0.0L) return 0;
    const long double t = q > 0.0L ? floor_exact(q) : -floor_exact(-q);
    return static_cast<int>(static_cast<double>(t));
}

// The sine and cosine of an angle (radians) as 32-bit reals, equal to the
// extended-precision function rounded to float: worked out in double, and in
// extended precision only where the double result lies too near a float
// rounding boundary for the two to be sure to agree.
float sine_as_float(long double angle);
float cosine_as_float(long double angle);

// Copies a phase as bytes: the same value, without the slow load and store
// of an extended real through the FPU (the engines copy one per record per
// pass).
inline void copy_phase(long double& to, const long double& from) {
    std::copy_n(reinterpret_cast<const unsigned char*>(&from), sizeof(long double), reinterpret_cast<unsigned char*>(&to));
}

// 1 where the shared phase of that direction and speed was set in this pass;
// the figure engine clears it at the start of each run.
extern std::array<std::array<uint8_t, runtime::kEffectSpeeds>, runtime::kEffectDirections> shared_phase_valid;

// Every global of this module back to its value at program load (a clean start for each test).
void reset_channel_generators_globals();

// One pass over all function records: phase, wave, level out. A pass in
// which every record is quiet (SWING 0, or left to the figures or a slave
// console) and whose every input is as the last such pass left it would
// change nothing, and is skipped; generator_ticks_skipped counts those.
void run_generators_tick();
extern uint64_t generator_ticks_skipped;

// The offset of a wave value w at a swing: 2 * swing * w truncated toward
// zero, worked out exactly: a float product can round up to the next whole
// step (254 times the float just below 1/254 gives 1, not 0).
inline int swing_offset(int swing, float wave) { return static_cast<int>(2.0 * swing * static_cast<double>(wave)); }

// The wave value -1..1 of one generator at its phase (ms), which it may
// move: rescaled on a speed change and pulled toward the shared phase.
float compute_generator_value(int16_t previous_speed, int16_t speed, int16_t mode, int16_t delay, int16_t shift,
                              int16_t wait, long double* phase);

// The phase machinery shared with the figures, for an engine of speed s
// (previous speed p) in a direction, whose cycle is `cycle` ms: a new speed
// keeps the position within the cycle; a phase off the shared phase of its
// speed and direction is moved by whole cycles to lie at most one cycle
// below it, then runs 0.6 of the poll's time faster or slower until it meets
// it; the first engine of a speed and direction in a pass sets the shared
// phase.
void keep_in_step(int previous_speed, int speed, int direction, long double cycle, long double* phase);

// Carries an edited generator byte 1..6n onto the stage: the held manual
// layer, or the live layer unless blind, frozen, a sequence running, a
// point-cue fade on the byte or the value unchanged.
void set_generator_param(int16_t byte, uint8_t value);

// The display colour of a generator byte: it reaches the stage (14) or is
// held back (11).
uint8_t get_generator_param_colour(int16_t byte);

// A belt, trackerball or keypad move of generator parameter k (1..6) on the
// selected function of every selected fixture.
void apply_wheel_to_generator_param(int16_t param, int16_t delta);

}  // namespace programmer
