#include "programmer/channel_generators.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "memories/master_output.h"
#include "memories/master_state.h"
#include "memories/masters.h"
#include "memories/submaster_cells.h"
#include "programmer/commands.h"
#include "programmer/fader_panel.h"
#include "programmer/fixture_functions.h"
#include "programmer/function_belts.h"
#include "programmer/programmer_values.h"
#include "runtime/channel_levels.h"
#include "runtime/console_state.h"
#include "runtime/fixture_tables.h"
#include "runtime/show_tables.h"
#include "setup/fixture_type.h"
#include "setup/setup_data.h"
#include "ui/helpers.h"
#include "ui/value_table.h"

namespace programmer {

std::array<std::array<uint8_t, runtime::kEffectSpeeds>, runtime::kEffectDirections> shared_phase_valid{};
uint64_t generator_ticks_skipped = 0;

namespace {

constexpr int kModeClasses = 12;
constexpr int kLastSlaveGroup = 3;
constexpr int kLastPanTiltRole = 4;
constexpr long double kCatchUpRate = 0.6L;      // a lagging engine runs at 1.6 times real time

// Mode class 1..12 of a MODE byte; odd classes run forward, even backward.
int mode_class(int mode) { return std::min(mode / 4 + 1, kModeClasses); }
int direction_of(int mode_class_value) { return mode_class_value % 2 == 0 ? 1 : 0; }

// Sets of mode classes, one bit per class 1..12.
constexpr uint16_t classes(std::initializer_list<int> members) {
    uint16_t mask = 0;
    for (int c : members) mask = static_cast<uint16_t>(mask | (1u << c));
    return mask;
}
constexpr uint16_t kFullSine = classes({1, 2, 7, 8});          // the whole sine (squares shaped from it)
constexpr uint16_t kPositiveHumps = classes({3, 4, 9, 10});    // |half sine|
constexpr uint16_t kCutAbove = classes({5, 6, 11, 12});        // a positive wave gives 0
constexpr uint16_t kFullAbove = classes({7, 8, 9, 10});        // a positive wave gives +1
constexpr uint16_t kCutBelow = classes({3, 4, 9, 10});         // a negative wave gives 0
constexpr uint16_t kFullBelow = classes({7, 8, 11, 12});       // a negative wave gives -1

// The double sine or cosine of an angle within kFastAngleLimit differs from
// the extended one by at most |angle| x 2^-53 (rounding the angle) plus one
// ulp of each, under 2e-13 (under 1e-13 for the series of sine_cosine within
// kSeriesAngleLimit); a value whose float rounding does not change within
// kFloatMargin around it therefore rounds as the extended result does.
constexpr long double kFastAngleLimit = 1000.0L;
constexpr double kSeriesAngleLimit = 64.0;
constexpr double kFloatMargin = 1e-11;

bool rounds_alike(double v) {
    return static_cast<float>(v - kFloatMargin) == static_cast<float>(v + kFloatMargin);
}

struct SineCosine {
    double sin, cos;
};

// The Taylor terms of sin(r) / r and of cos(r) in powers of r^2.
constexpr std::array<double, 7> kSineTerms = {1.0,          -1.0 / 6,         1.0 / 120,       -1.0 / 5040,
                                              1.0 / 362880, -1.0 / 39916800, 1.0 / 6227020800};
constexpr std::array<double, 8> kCosineTerms = {1.0,           -1.0 / 2,          1.0 / 24,          -1.0 / 720,
                                                1.0 / 40320,   -1.0 / 3628800,   1.0 / 479001600,  -1.0 / 87178291200};

// terms[0] + r2 * (terms[1] + r2 * (...)), summed from the smallest term.
template <size_t N>
double series(const std::array<double, N>& terms, double r2) {
    double sum = terms[N - 1];
    for (size_t i = N - 1; i-- > 0;) sum = terms[i] + r2 * sum;
    return sum;
}

// The sine and cosine of |a| <= kSeriesAngleLimit within 1e-13, cheaper than
// the library's: a less the nearest multiple k of pi/2 leaves |r| <= pi/4
// (the reduction's rounding adds under 1e-14), then the Taylor series to r^13
// and r^14, whose first terms left out are under 2.1e-14 and 1.1e-15; the
// quarter turn k mod 4 swaps and signs the two.
[[gnu::always_inline]] inline SineCosine sine_cosine(double a) {
    constexpr double kTwoOverPi = 0.636619772367581343076;
    constexpr double kHalfPi = 1.57079632679489661923;
    constexpr double kRoundingShift = 0x1.8p52;  // a sum's last mantissa bit worth 1
    const double k = (a * kTwoOverPi + kRoundingShift) - kRoundingShift;
    const double r = a - k * kHalfPi;
    const double r2 = r * r;
    const double s = r * series(kSineTerms, r2);
    const double c = series(kCosineTerms, r2);
    switch (static_cast<int64_t>(k) & 3) {
        case 0: return {s, c};
        case 1: return {c, -s};
        case 2: return {-s, -c};
        default: return {-c, s};
    }
}

// The double sine and cosine the float ones are taken from: the series
// within its limit, the library's beyond.
double double_sine(double a) { return std::fabs(a) <= kSeriesAngleLimit ? sine_cosine(a).sin : std::sin(a); }
double double_cosine(double a) { return std::fabs(a) <= kSeriesAngleLimit ? sine_cosine(a).cos : std::cos(a); }

bool in_class(int c, uint16_t set) { return ((set >> c) & 1u) != 0; }

// The constants of one wave speed, worked out once with the operations, in
// the order, of the wave formula, so each entry is the value it would give.
struct SpeedConstants {
    long double period_ms = 0.0L;  // wave_period_s * 1000
    long double full_rate = 0.0L;  // s * s * kEffectAngularScale: the whole sine's angle per 1000 ms
    long double half_rate = 0.0L;  // s * s * (kEffectAngularScale / 2): the half waves'
};

const SpeedConstants& speed_constants(int speed) {
    static const auto table = [] {
        std::array<SpeedConstants, runtime::kEffectSpeeds> constants{};
        for (size_t s = 1; s < constants.size(); ++s) {
            const auto s2 = static_cast<long double>(static_cast<int>(s * s));
            constants[s] = {wave_period_s(static_cast<int>(s)) * 1000.0L, s2 * kEffectAngularScale,
                            s2 * (kEffectAngularScale / 2)};
        }
        return constants;
    }();
    return table[static_cast<size_t>(speed)];
}

// keep_in_step, inlined into the wave computation (one call per record per
// pass).
[[gnu::always_inline]] inline void step_phase(int previous_speed, int speed, int direction, long double cycle,
                                              long double& ph) {
    const int s = std::clamp<int>(speed, 0, generator_param_limits[kSpeed]);
    const int p = std::clamp<int>(previous_speed, 0, generator_param_limits[kSpeed]);
    const auto d = static_cast<size_t>(direction != 0 ? 1 : 0);
    if (s != 0 && p != 0 && s != p) ph = ph * static_cast<long double>(p * p) / static_cast<long double>(s * s);

    const long double ref = runtime::shared_phases[d][static_cast<size_t>(s)];
    uint8_t& valid = shared_phase_valid[d][static_cast<size_t>(s)];
    if (ref != ph && s != 0 && valid == 1) {
        ph += cycle * floor_exact((ref - ph) / cycle);
        const long double step = kCatchUpRate * static_cast<long double>(runtime::clock_delta);
        if (ref > ph) {
            ph = std::min(ph + step, ref);
        } else if (ref < ph) {
            ph = std::max(ph - step, ref);
        }
    }
    if (valid == 0) {
        valid = 1;
        runtime::shared_phases[d][static_cast<size_t>(s)] = ph;
    }
}

// The float sine of the angle rate_t / 1000 (rate_t >= 0, as the wave
// formula makes it). The division is taken as a double product: the angle
// then differs from the extended one by under 4 parts in 2^53 (under 3e-14
// within kSeriesAngleLimit), far inside kFloatMargin, so where rounds_alike
// holds the float is the one the extended function gives; elsewhere the
// extended angle decides.
[[gnu::always_inline]] inline float wave_sine(long double rate_t) {
    if (rate_t == 0.0L) return 0.0f;  // t = 0: the wave's start or its pause
    const double angle = static_cast<double>(rate_t) * 1e-3;
    if (angle <= kSeriesAngleLimit) {
        const double v = sine_cosine(angle).sin;
        if (rounds_alike(v)) return static_cast<float>(v);
    }
    return sine_as_float(rate_t / 1000.0L);
}

bool records_ready() {
    return runtime::function_record_table != nullptr && runtime::generator_states != nullptr &&
           runtime::output_base_values != nullptr && runtime::last_sent_values != nullptr;
}

int record_count() {
    return std::clamp<int>(runtime::function_record_count, 0, static_cast<int>(runtime::kShowRecords));
}

int generator_byte_count() { return record_count() * static_cast<int>(runtime::kGeneratorBytesPerRecord); }

// The running parameters as the engine uses them, each kept within its
// limit: a stored byte out of range must not reach the phase tables.
struct Params {
    int swing, speed, mode, delay, shift, wait;
};

int running_param(const runtime::GeneratorState& g, int k) {
    return std::min<int>(g.parameters[static_cast<size_t>(k - 1)], generator_param_limits[static_cast<size_t>(k)]);
}

Params running_params(const runtime::GeneratorState& g) {
    return {running_param(g, kSwing), running_param(g, kSpeed), running_param(g, kMode),
            running_param(g, kDelay), running_param(g, kShift), running_param(g, kWait)};
}

// Which channels of each type index keep their own range (see
// channels_with_sub_functions), worked out at most once per pass, when the
// pass first meets the type: a type's definition may change between passes,
// never within one. A pass keeps the mask of the types whose entry it has
// worked out (bit t for type index t) in a local of its own.
static_assert(setup::kMaxFixtureTypes <= 64, "one bit per type index");
std::array<uint32_t, setup::kMaxFixtureTypes> type_channels{};

// function_range of a record within a generator pass (known_types: the
// pass's mask of types worked out).
[[gnu::always_inline]] inline void pass_function_range(const runtime::FunctionRecord& entry, uint64_t& known_types,
                                                       int& lo, int& hi) {
    lo = 0;
    hi = 255;
    if (entry.type >= setup::kMaxFixtureTypes || entry.channel < 1 || entry.channel > runtime::kTypeChannels) return;
    const uint64_t bit = uint64_t{1} << entry.type;
    if ((known_types & bit) == 0) {
        type_channels[entry.type] = channels_with_sub_functions(entry.type);
        known_types |= bit;
    }
    if (((type_channels[entry.type] >> (entry.channel - 1u)) & 1u) != 0) sub_function_range(entry, lo, hi);
}

struct SwingRange {
    int lo, hi;
};

// The range of the sub-function of a record's function holding base value
// b, where b lies outside the record's own range `own` (which is kept where
// none holds it). Out of line, returned by value: the pass's registers stay
// its own.
[[gnu::noinline]] SwingRange sub_function_holding(const runtime::FunctionRecord& entry, int base, SwingRange own) {
    const setup::FixtureTypeDef* type = setup::type_def_of_index(entry.type);
    if (type == nullptr) return own;
    const int function = runtime::type_channel_function[static_cast<size_t>(entry.type) + 1][entry.channel - 1u] + 1;
    const int count = std::min<int>(type->sub_count(function), setup::kSubFunctions);
    for (int k = 1; k <= count; ++k) {
        if (type->sub_from(function, k) <= base && base <= type->sub_to(function, k)) {
            return {type->sub_from(function, k), type->sub_to(function, k)};
        }
    }
    return own;
}

// The swing range of a record at base value b: the record's own range, or,
// when b lies outside it, the range of the sub-function holding b.
[[gnu::always_inline]] inline SwingRange swing_range(const runtime::FunctionRecord& entry, int base,
                                                     uint64_t& known_types) {
    SwingRange own{0, 255};
    pass_function_range(entry, known_types, own.lo, own.hi);
    if (base < own.lo || base > own.hi) return sub_function_holding(entry, base, own);
    return own;
}

// The share (hi - lo) / 255 of an offset that a narrower range keeps,
// truncated toward zero. Worked out in whole numbers, it is the exact
// quotient, as the extended-precision division gives it; a double division
// falls one short for a few (width 147 and offset 170 give 97, not 98).
int range_share(int width, int offset) { return width * offset / 255; }

// The class's shape of the wave: humps cut to one side, squares and pulses.
float shape_wave(int c, float w) {
    if (w > 0) {
        if (in_class(c, kCutAbove)) return 0.0f;
        if (in_class(c, kFullAbove)) return 1.0f;
    } else if (w < 0) {
        if (in_class(c, kCutBelow)) return 0.0f;
        if (in_class(c, kFullBelow)) return -1.0f;
    }
    return w;
}

// A wave with every input it was worked out from: the running parameters
// (SWING is none), the previous speed, the phase as the pass found it (before
// the poll's time moved it), the poll's time, and the shared phase of its
// speed and direction with its mark. While they hold, the wave and the phase
// it leaves are the same. The wave is kept shaped by its MODE's class (the
// MODE byte is among the inputs), so a kept wave is taken as it stands.
struct WaveMemo {
    long double phase_in = 0.0L;
    long double shared_phase = 0.0L;
    long double phase_out = 0.0L;
    uint64_t inputs = 0;  // wave_inputs; 0 while nothing is kept
    uint32_t clock_delta = 0;
    float wave = 0.0f;  // shaped
};

// The inputs other than the phases and the clock, packed for one
// comparison: the state's bytes as stored (previous speed, SPEED, MODE,
// DELAY, SHIFT, WAIT; SWING left out), the shared phase's mark, and a 2 that
// no empty memo holds. Stored bytes that are equal give equal running
// parameters, so the bytes serve without being held to their limits (bytes
// that differ only beyond a limit find no wave kept, and work it out).
constexpr size_t kStateBytesAt = offsetof(runtime::GeneratorState, previous_speed);
static_assert(offsetof(runtime::GeneratorState, parameters) == kStateBytesAt + 1 &&
                  kStateBytesAt + sizeof(uint64_t) <= sizeof(runtime::GeneratorState),
              "the previous speed and the six parameters lie in one word of the state");
static_assert(std::endian::native == std::endian::little, "the byte masks count from the low byte");
constexpr uint64_t kWaveInputBytes = 0x00FF'FFFF'FFFF'00FFULL;  // all but SWING and the byte after WAIT
constexpr uint64_t kNotEmptyMemo = 2;

uint64_t wave_inputs(const runtime::GeneratorState& g, uint8_t valid) {
    uint64_t bytes = 0;
    std::copy_n(reinterpret_cast<const unsigned char*>(&g) + kStateBytesAt, sizeof bytes, reinterpret_cast<unsigned char*>(&bytes));
    return (bytes & kWaveInputBytes) | (static_cast<uint64_t>(valid | kNotEmptyMemo) << 56U);
}

// The last wave of each record: a clock that did not move or a SPEED of 0
// costs a comparison, not a sine.
std::array<WaveMemo, runtime::kShowRecords + 1> wave_memos{};

// The memo that gave each record its last wave: its own, or that of a record
// that worked out the same wave (0: none yet, a memo that never holds).
// Records that run one effect keep finding it there, without a copy.
std::array<int16_t, runtime::kShowRecords + 1> wave_memo_of{};

// The record whose memo last kept a wave of given inputs (0: none), found
// by a hash of the inputs, with more bits of the hash as a tag that spares
// most reads of a memo that does not match: records running one effect at
// one phase (the shared phases pull equal speeds and directions together)
// work it out once per pass.
struct SharedWave {
    int16_t record = 0;
    uint16_t tag = 0;
};
constexpr int kSharedWaveBits = 9;
std::array<SharedWave, size_t{1} << kSharedWaveBits> shared_waves{};

// The significant bytes of an extended real: the 64-bit mantissa and the
// sign and exponent, read as the two parts the FPU stores (a read across
// both would wait for a phase the FPU has just stored).
struct PhaseBits {
    uint64_t mantissa = 0;
    uint16_t sign_exponent = 0;
};

PhaseBits bits_of(const long double& v) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(&v);
    PhaseBits b;
    std::copy_n(bytes, sizeof b.mantissa, reinterpret_cast<unsigned char*>(&b.mantissa));
    std::copy_n(bytes + sizeof b.mantissa, sizeof b.sign_exponent, reinterpret_cast<unsigned char*>(&b.sign_exponent));
    return b;
}

bool same_phase(const long double& a, const long double& b) {
    const PhaseBits x = bits_of(a);
    const PhaseBits y = bits_of(b);
    return x.mantissa == y.mantissa && x.sign_exponent == y.sign_exponent;
}

bool memo_holds(const WaveMemo& m, uint64_t inputs, const long double& phase, uint8_t valid,
                const long double& shared) {
    return m.inputs == inputs && same_phase(m.phase_in, phase) && m.clock_delta == runtime::clock_delta &&
           (valid == 0 || same_phase(m.shared_phase, shared));
}

// A running generator's phase moves on by the poll's time, forward or
// backward, and restarts at 0 beyond the limit.
void advance_phase(long double& phase, const Params& p, int direction) {
    if (p.speed == 0) return;
    const auto delta = static_cast<long double>(runtime::clock_delta);
    phase += direction == 0 ? delta : -delta;
    if (phase > kEffectPhaseLimit_ms || phase < -kEffectPhaseLimit_ms) phase = 0.0L;
}

// The hash of a wave's inputs for shared_waves: the packed inputs and the
// phase's mantissa, mixed by a multiplication with the golden ratio's bits.
uint64_t wave_hash(uint64_t inputs, const long double& phase) {
    constexpr uint64_t kGolden = 0x9E3779B97F4A7C15ULL;
    return (inputs ^ bits_of(phase).mantissa) * kGolden;
}

// Takes a kept wave: the phase it left, and a first engine of its speed and
// direction still registers that phase as the shared one, as the
// computation would.
float take_kept_wave(const WaveMemo& kept, runtime::GeneratorState& g, int speed, uint8_t& valid,
                     long double& shared) {
    copy_phase(g.phase, kept.phase_out);
    if (valid == 0 && (speed != 0 || g.previous_speed != 0)) {
        valid = 1;
        copy_phase(shared, g.phase);
    }
    return kept.wave;
}

// record_wave where the record's own memo does not hold: the wave another
// record kept for the same inputs, or else the phase advance and
// compute_generator_value, kept in the record's own memo. Out of line: the
// pass's common way stays short.
[[gnu::noinline]] float find_or_work_out_wave(int16_t r, runtime::GeneratorState& g, uint64_t inputs, int direction,
                                              uint8_t& valid, long double& shared) {
    const Params p = running_params(g);
    int16_t& memo_of = wave_memo_of[static_cast<size_t>(r)];
    const uint64_t hash = wave_hash(inputs, g.phase);
    SharedWave& other = shared_waves[hash >> (64 - kSharedWaveBits)];
    const auto tag = static_cast<uint16_t>(hash >> (64 - kSharedWaveBits - 16));
    if (other.tag == tag && other.record != 0 &&
        memo_holds(wave_memos[static_cast<size_t>(other.record)], inputs, g.phase, valid, shared)) {
        memo_of = other.record;
        return take_kept_wave(wave_memos[static_cast<size_t>(other.record)], g, p.speed, valid, shared);
    }
    WaveMemo& m = wave_memos[static_cast<size_t>(r)];
    copy_phase(m.phase_in, g.phase);
    copy_phase(m.shared_phase, shared);
    m.clock_delta = runtime::clock_delta;
    m.inputs = inputs;
    advance_phase(g.phase, p, direction);
    const float wave = compute_generator_value(g.previous_speed, static_cast<int16_t>(p.speed),
                                               static_cast<int16_t>(p.mode), static_cast<int16_t>(p.delay),
                                               static_cast<int16_t>(p.shift), static_cast<int16_t>(p.wait), &g.phase);
    m.wave = shape_wave(mode_class(p.mode), wave);
    copy_phase(m.phase_out, g.phase);
    memo_of = r;
    other = {r, tag};
    return m.wave;
}

// The phase advance and compute_generator_value for record r (running at
// SPEED `speed`, held to its limit), shaped by its class, taken from its own
// memo or a shared one when every input is the same (the phase then needs no
// extended-precision step at all).
float record_wave(int16_t r, runtime::GeneratorState& g, int speed, int direction) {
    const auto d = static_cast<size_t>(direction);
    const auto s = static_cast<size_t>(speed);
    uint8_t& valid = shared_phase_valid[d][s];
    long double& shared = runtime::shared_phases[d][s];
    const uint64_t inputs = wave_inputs(g, valid);
    const WaveMemo& kept = wave_memos[static_cast<size_t>(wave_memo_of[static_cast<size_t>(r)])];
    if (!memo_holds(kept, inputs, g.phase, valid, shared)) return find_or_work_out_wave(r, g, inputs, direction, valid, shared);
    return take_kept_wave(kept, g, speed, valid, shared);
}

// What every record of a pass reads alike, read once per pass: the tables
// (held here, so that a store through one does not make the compiler load
// the others again), which slave groups are left to the slave console, and
// the fixture step mode.
struct PassInputs {
    const runtime::FunctionRecord* records = nullptr;
    runtime::GeneratorState* states = nullptr;
    const uint16_t* base = nullptr;
    const uint16_t* flags = nullptr;
    uint16_t* sent = nullptr;
    std::array<bool, kLastSlaveGroup + 1> slave_auto{};  // by slave group (0: none)
    bool fixture_step = false;
};

PassInputs pass_inputs() {
    PassInputs in;
    in.records = runtime::function_record_table;
    in.states = runtime::generator_states;
    in.base = runtime::output_base_values;
    in.flags = runtime::channel_flags;
    in.sent = runtime::last_sent_values;
    for (size_t g = 1; g <= kLastSlaveGroup; ++g) {
        in.slave_auto[g] = setup::setup_data.u8(setup::kSetupAutoManual + g - 1u) == 0;
    }
    in.fixture_step = (runtime::mode_flags & runtime::MODE_FIXTURE_STEP) != 0;
    return in;
}

void send_level(int16_t record, const runtime::FunctionRecord& entry, int level, const PassInputs& in) {
    const auto x = static_cast<uint16_t>(level);
    if (entry.dimmer != 0 || entry.strobe != 0) {
        memories::output_function_value_with_masters(record, x);
    } else if (in.fixture_step) {
        memories::output_function_value(record, x);
    } else if (in.sent[record] != x) {
        runtime::set_channel_level(record, static_cast<uint8_t>(x & 255u), 0, 0);
        in.sent[record] = x;
    }
}

// The level a record left alone in a pass holds in pass_levels.
constexpr int32_t kLeftAlone = -1;

// The level each record sends in the current pass (kLeftAlone: none). The
// pass works out every record's wave and level first and sends them after,
// so that its arithmetic runs in a loop of its own, free of the setters'
// calls (which read none of the tables that loop reads or writes).
std::array<int32_t, runtime::kShowRecords + 1> pass_levels{};

// What a pass notes as it goes: whether every record so far was quiet (see
// QuietTick), and the types whose channel ranges it has worked out (see
// pass_function_range).
struct PassMarks {
    bool quiet = true;
    uint64_t known_types = 0;
};

// Runs record r's generator: its phase and wave, and the level it sends
// (kLeftAlone for a record left to the figures or a slave console).
[[gnu::always_inline]] inline int32_t run_generator(int16_t r, const PassInputs& in, PassMarks& marks) {
    const runtime::FunctionRecord& entry = in.records[r];
    if (entry.pantilt_role >= 1 && entry.pantilt_role <= kLastPanTiltRole) return kLeftAlone;
    if (entry.slave_group <= kLastSlaveGroup && in.slave_auto[entry.slave_group]) return kLeftAlone;
    runtime::GeneratorState& g = in.states[r];
    const int swing = running_param(g, kSwing);
    const int speed = running_param(g, kSpeed);
    const int c = mode_class(running_param(g, kMode));
    const int direction = direction_of(c);

    const int base = in.base[r];
    int level = base;
    if (swing == 0) {
        // A stopped generator keeps in step with the running ones.
        copy_phase(g.phase, runtime::shared_phases[static_cast<size_t>(direction)][static_cast<size_t>(speed)]);
    } else {
        marks.quiet = false;
        const auto [lo, hi] = swing_range(entry, base, marks.known_types);
        const float w = record_wave(r, g, speed, direction);
        int d = swing_offset(swing, w);
        if ((in.flags[r] & runtime::FLAG_INVERTED) != 0) d = -d;
        if (lo != 0 || hi != 255) d = range_share(hi - lo, d);
        level = std::clamp(base + d, lo, hi);
    }
    if (speed != 0) g.previous_speed = static_cast<uint8_t>(speed);
    return level;
}

// Sends the levels of records 1..count worked out in this pass.
void send_pass_levels(int count, const PassInputs& in) {
    for (int r = 1; r <= count; ++r) {
        const int32_t level = pass_levels[static_cast<size_t>(r)];
        if (level != kLeftAlone) send_level(static_cast<int16_t>(r), in.records[r], level, in);
    }
}

bool generator_byte_in_use(int16_t byte) { return byte >= 1 && byte <= generator_byte_count(); }

int16_t record_of_byte(int16_t byte) {
    return static_cast<int16_t>((byte - 1) / static_cast<int>(runtime::kGeneratorBytesPerRecord) + 1);
}

void mark_generator_dirty(int16_t byte, int16_t fixture) {
    runtime::dirty_sub_channels[byte] = 1;
    if (fixture >= 1 && fixture <= static_cast<int>(runtime::kShowFixtures)) runtime::dirty_fixtures[fixture] = 1;
}

// ---- The quiet tick ----
// A record is quiet in a tick when its SWING is 0 or the engine leaves it to
// the figures or a slave console. A tick that finds every record quiet only
// copies each record's shared phase, notes its speed and sends its base value
// (through the masters for dimmers and strobes) where it differs from the
// level last sent. Outside fixture step mode that is a pure function of the
// inputs kept below, and once it has run, running it again on the same inputs
// changes nothing (set_channel_level touches none of them). So a tick that
// finds every input as the last quiet tick saw and left it is skipped.
// Fixture step mode (selection, freeze, the solo memory) is never skipped.
// The function records are kept by their build count (their only writer is
// the build); everything else by value.
constexpr int kSharedPhases = runtime::kEffectDirections * runtime::kEffectSpeeds;

struct QuietTick {
    bool valid = false;
    const runtime::FunctionRecord* record_table = nullptr;
    const runtime::GeneratorState* states = nullptr;
    const uint16_t* base = nullptr;
    const uint16_t* sent = nullptr;
    const uint16_t* flags = nullptr;
    uint32_t table_builds = 0;
    int count = 0;
    int16_t record_limit = 0;  // function_record_count, which the master output checks
    std::array<uint8_t, kLastSlaveGroup> auto_manual{};
    std::array<int16_t, memories::kMasters + 1> masters{};
    decltype(memories::submaster_table) submasters{};
    // The shared phases the records copy, and the dimmer range of the types
    // of the dimmer records, each listed once.
    std::array<uint16_t, kSharedPhases> shared_used{};
    std::array<long double, kSharedPhases> shared{};
    int shared_count = 0;
    std::array<uint8_t, setup::kMaxFixtureTypes> types_used{};
    std::array<std::array<uint8_t, 2>, setup::kMaxFixtureTypes> dimmer_ends{};  // closed, open
    int type_count = 0;
    std::array<runtime::GeneratorState, runtime::kShowRecords + 1> generators{};
    std::array<uint16_t, runtime::kShowRecords + 1> base_values{};
    std::array<uint16_t, runtime::kShowRecords + 1> sent_values{};
};
QuietTick quiet_tick;

// The dimmer range of a type index as the master output reads it.
std::array<uint8_t, 2> dimmer_ends_of(int type_index) {
    const setup::FixtureTypeDef* type = setup::type_def_of_index(type_index);
    if (type == nullptr) return {0, 255};
    return {type->u8(setup::kTypeDimmerClosed), type->u8(setup::kTypeDimmerClosed + 1)};
}

std::array<uint8_t, kLastSlaveGroup> auto_manual_now() {
    std::array<uint8_t, kLastSlaveGroup> bytes{};
    for (size_t g = 0; g < bytes.size(); ++g) bytes[g] = setup::setup_data.u8(setup::kSetupAutoManual + g);
    return bytes;
}

long double& shared_phase_at(int index) {
    return runtime::shared_phases[static_cast<size_t>(index / runtime::kEffectSpeeds)]
                                 [static_cast<size_t>(index % runtime::kEffectSpeeds)];
}

// Elements 0..count-1 of two tables, as bytes.
template <typename T>
bool same_bytes(const T* a, const T* b, size_t count) {
    return std::memcmp(a, b, count * sizeof(T)) == 0;
}
template <typename T>
void copy_bytes(T* to, const T* from, size_t count) {
    std::copy_n(reinterpret_cast<const unsigned char*>(from), count * sizeof(T), reinterpret_cast<unsigned char*>(to));
}

bool shared_phases_hold(const QuietTick& q) {
    for (int i = 0; i < q.shared_count; ++i) {
        const auto at = static_cast<size_t>(i);
        if (!same_phase(q.shared[at], shared_phase_at(q.shared_used[at]))) return false;
    }
    return true;
}

bool dimmer_ends_hold(const QuietTick& q) {
    for (int i = 0; i < q.type_count; ++i) {
        const auto at = static_cast<size_t>(i);
        if (dimmer_ends_of(q.types_used[at]) != q.dimmer_ends[at]) return false;
    }
    return true;
}

bool quiet_tick_holds() {
    const QuietTick& q = quiet_tick;
    if (!q.valid || (runtime::mode_flags & runtime::MODE_FIXTURE_STEP) != 0) return false;
    if (q.record_table != runtime::function_record_table || q.states != runtime::generator_states ||
        q.base != runtime::output_base_values || q.sent != runtime::last_sent_values ||
        q.flags != runtime::channel_flags || q.table_builds != runtime::fixture_table_builds ||
        q.count != record_count() || q.record_limit != runtime::function_record_count) {
        return false;
    }
    const auto n = static_cast<size_t>(q.count) + 1;
    return q.masters == memories::master_levels && q.auto_manual == auto_manual_now() && dimmer_ends_hold(q) &&
           shared_phases_hold(q) && q.submasters == memories::submaster_table &&
           same_bytes(q.base_values.data(), runtime::output_base_values, n) &&
           same_bytes(q.sent_values.data(), runtime::last_sent_values, n) &&
           same_bytes(q.generators.data(), runtime::generator_states, n);
}

// Lists the shared phases and dimmer types the records of a quiet tick read.
void list_quiet_tick_reads(QuietTick& q) {
    std::array<uint8_t, kSharedPhases> phase_seen{};
    std::array<uint8_t, setup::kMaxFixtureTypes> type_seen{};
    q.shared_count = 0;
    q.type_count = 0;
    for (int r = 1; r <= q.count; ++r) {
        const runtime::FunctionRecord& entry = runtime::function_record_table[r];
        if (entry.pantilt_role >= 1 && entry.pantilt_role <= kLastPanTiltRole) continue;
        if (left_to_slave_console(entry)) continue;
        const Params p = running_params(runtime::generator_states[r]);
        const int index = direction_of(mode_class(p.mode)) * runtime::kEffectSpeeds + p.speed;
        if (phase_seen[static_cast<size_t>(index)] == 0) {
            phase_seen[static_cast<size_t>(index)] = 1;
            q.shared_used[static_cast<size_t>(q.shared_count)] = static_cast<uint16_t>(index);
            copy_phase(q.shared[static_cast<size_t>(q.shared_count++)], shared_phase_at(index));
        }
        if (entry.dimmer != 0 && entry.type < setup::kMaxFixtureTypes && type_seen[entry.type] == 0) {
            type_seen[entry.type] = 1;
            q.types_used[static_cast<size_t>(q.type_count)] = entry.type;
            q.dimmer_ends[static_cast<size_t>(q.type_count++)] = dimmer_ends_of(entry.type);
        }
    }
}

void keep_quiet_tick() {
    QuietTick& q = quiet_tick;
    q.record_table = runtime::function_record_table;
    q.states = runtime::generator_states;
    q.base = runtime::output_base_values;
    q.sent = runtime::last_sent_values;
    q.flags = runtime::channel_flags;
    q.table_builds = runtime::fixture_table_builds;
    q.count = record_count();
    q.record_limit = runtime::function_record_count;
    q.masters = memories::master_levels;
    q.auto_manual = auto_manual_now();
    q.submasters = memories::submaster_table;
    list_quiet_tick_reads(q);
    const auto n = static_cast<size_t>(q.count) + 1;
    copy_bytes(q.generators.data(), runtime::generator_states, n);
    copy_bytes(q.base_values.data(), runtime::output_base_values, n);
    copy_bytes(q.sent_values.data(), runtime::last_sent_values, n);
    q.valid = true;
}

}  // namespace

bool left_to_slave_console(const runtime::FunctionRecord& entry) {
    if (entry.slave_group < 1 || entry.slave_group > kLastSlaveGroup) return false;
    return setup::setup_data.u8(setup::kSetupAutoManual + entry.slave_group - 1u) == 0;
}

void reset_channel_generators_globals() {
    shared_phase_valid = {};
    wave_memos = {};
    wave_memo_of = {};
    shared_waves = {};
    type_channels = {};
    quiet_tick.valid = false;
    generator_ticks_skipped = 0;
}

int wave_speed(int previous_speed, int speed) {
    const int s = std::clamp<int>(speed, 0, generator_param_limits[kSpeed]);
    return s != 0 ? s : std::clamp<int>(previous_speed, 0, generator_param_limits[kSpeed]);
}

long double wave_period_s(int speed) {
    static const auto periods = [] {
        const long double pi = std::acos(-1.0L);
        std::array<long double, runtime::kEffectSpeeds> table{};
        for (size_t s = 1; s < table.size(); ++s) {
            table[s] = 2.0L * pi / (static_cast<long double>(s * s) * kEffectAngularScale);
        }
        return table;
    }();
    return periods[static_cast<size_t>(std::clamp<int>(speed, 0, runtime::kEffectSpeeds - 1))];
}

long double delay_fraction(int delay) {
    static const auto fractions = [] {
        std::array<long double, generator_param_limits[kDelay] + 1> table{};
        for (size_t d = 0; d < table.size(); ++d) table[d] = static_cast<long double>(d) / 170.0L;
        return table;
    }();
    if (delay < 0 || delay > generator_param_limits[kDelay]) return delay / 170.0L;
    return fractions[static_cast<size_t>(delay)];
}

float sine_as_float(long double angle) {
    if (angle == 0.0L) return static_cast<float>(angle);  // sin(+-0) is +-0
    if (std::fabs(angle) <= kFastAngleLimit) {
        const double v = double_sine(static_cast<double>(angle));
        if (rounds_alike(v)) return static_cast<float>(v);
    }
    return static_cast<float>(std::sin(angle));
}

float cosine_as_float(long double angle) {
    if (std::fabs(angle) <= kFastAngleLimit) {
        const double v = double_cosine(static_cast<double>(angle));
        if (rounds_alike(v)) return static_cast<float>(v);
    }
    return static_cast<float>(std::cos(angle));
}

void run_generators_tick() {
    if ((runtime::run_flags & runtime::RUN_EFFECTS_RUNNING) == 0 || !records_ready()) return;
    if (quiet_tick_holds()) {
        ++generator_ticks_skipped;
        return;
    }
    const int count = record_count();
    const PassInputs in = pass_inputs();
    PassMarks marks;
    for (int r = 1; r <= count; ++r) pass_levels[static_cast<size_t>(r)] = run_generator(static_cast<int16_t>(r), in, marks);
    send_pass_levels(count, in);
    quiet_tick.valid = false;
    if (marks.quiet && (runtime::mode_flags & runtime::MODE_FIXTURE_STEP) == 0) keep_quiet_tick();
}

float compute_generator_value(int16_t previous_speed, int16_t speed, int16_t mode, int16_t delay, int16_t shift,
                              int16_t wait, long double* phase) {
    const int v_speed = wave_speed(previous_speed, speed);
    if (v_speed == 0) return 0.0f;
    const SpeedConstants& k = speed_constants(v_speed);
    const int c = mode_class(std::max<int>(mode, 0));
    const auto direction = static_cast<size_t>(direction_of(c));

    const long double period = k.period_ms;
    const long double shift_ms = shift * period;
    const long double wait_ms = wait * period / 4.0L;
    const long double delay_ms = period * delay_fraction(delay);
    const long double cycle = period + wait_ms;

    // Worked on in a local: the phase then stays in a register, where a store
    // to the shared phases would make the compiler load it back.
    long double ph = *phase;
    step_phase(previous_speed, speed, static_cast<int>(direction), cycle, ph);
    *phase = ph;
    const long double x = ph - delay_ms - shift_ms;
    const long double n = floor_exact(x / cycle);
    long double t = std::fabs(x - n * cycle);
    if (t > period) t = 0.0L;  // inside the pause
    if (in_class(c, kFullSine)) return wave_sine(k.full_rate * t);
    const float a = std::fabs(wave_sine(k.half_rate * t));
    return in_class(c, kPositiveHumps) ? a : -a;
}

void keep_in_step(int previous_speed, int speed, int direction, long double cycle, long double* phase) {
    step_phase(previous_speed, speed, direction, cycle, *phase);
}

void set_generator_param(int16_t byte, uint8_t value) {
    if (!generator_byte_in_use(byte) || !records_ready()) return;
    const bool blind = (runtime::run_flags & runtime::RUN_BLIND) != 0;
    const uint16_t flags = runtime::generator_flags[byte];
    const int16_t fixture = runtime::function_record_table[record_of_byte(byte)].fixture;
    const bool selected = fixture >= 1 && fixture <= kFixtures && fixture_selected[fixture] != 0;

    if (!blind && (flags & runtime::FLAG_MANUAL) != 0 && selected) {
        if (runtime::manual_generators[byte] == value) return;
        runtime::manual_generators[byte] = value;
        mark_generator_dirty(byte, fixture);
        return;
    }
    if (blind || (flags & runtime::FLAG_FROZEN) != 0 || any_sequence_running()) return;
    if (runtime::cue_fade_records.sub_channels[byte].state != 0) return;
    uint8_t* live = runtime::layer_generators[0];
    if (live[byte] == value) return;
    live[byte] = value;
    mark_generator_dirty(byte, fixture);
}

uint8_t get_generator_param_colour(int16_t byte) {
    if ((runtime::run_flags & runtime::RUN_BLIND) != 0) return kColourHeldBack;
    if (!generator_byte_in_use(byte)) return kColourHeldBack;
    const uint16_t flags = runtime::generator_flags[byte];
    if ((flags & runtime::FLAG_MANUAL) != 0) return kColourReachesStage;
    if ((flags & runtime::FLAG_FROZEN) != 0) return kColourHeldBack;
    if ((flags & runtime::FLAG_PLAYBACK_OWNER) != 0) return kColourHeldBack;
    if (runtime::cue_fade_records.sub_channels[byte].state != 0) return kColourHeldBack;
    if (any_sequence_running()) return kColourHeldBack;
    return kColourReachesStage;
}

void apply_wheel_to_generator_param(int16_t param, int16_t delta) {
    if (param < 1 || param > kGeneratorParams) return;
    runtime::WheelState& wheel = runtime::wheel_states.generator_params[static_cast<size_t>(param)];
    wheel.value = static_cast<int16_t>(std::clamp(wheel.value - delta, 0, 255));
    if (runtime::fader_bank == 1) {
        const uint8_t q = ui::divide_by_3_round_up(wheel.value);
        if (q != wheel.shown) {
            set_fader_widget_value(static_cast<int16_t>(param + 1), q);
            wheel.shown = q;
        }
    }
    wheel.raw = static_cast<int16_t>(wheel.value * generator_wheel_scale[static_cast<size_t>(param - 1)]);

    const int type = runtime::current_fixture_type;
    const int n = runtime::function_page * 16 + runtime::selected_fader_bank0 - 16;
    if (type < 0 || type >= runtime::kTypes || n < 1 || n > runtime::kTypeChannels || !records_ready()) return;
    const auto byte_value = static_cast<uint8_t>(std::clamp<int>(wheel.raw, 0, generator_param_limits[static_cast<size_t>(param)]));
    const int fixtures = std::min<int>(setup::fixture_count, kFixtures);
    for (int f = 1; f <= fixtures; ++f) {
        if (fixture_selected[f] == 0) continue;
        const int first = runtime::fixture_channel_record(f, 1);
        if (first == 0) continue;
        const int f_type = runtime::function_record_table[first].type;
        if (f_type < 0 || f_type >= runtime::kTypes) continue;
        int channel = runtime::type_function_map[static_cast<size_t>(type) + 1][static_cast<size_t>(n)][static_cast<size_t>(f_type) + 1];
        if (channel == 0) continue;
        const uint8_t remapped = runtime::function_remap_table[static_cast<size_t>(f)][static_cast<size_t>(channel - 1)];
        if (remapped != 0) channel = remapped;
        const int16_t record = get_function_record_index(static_cast<int16_t>(f), static_cast<int16_t>(channel));
        if (record < 1 || record > record_count()) continue;
        const auto byte = static_cast<int16_t>((record - 1) * static_cast<int>(runtime::kGeneratorBytesPerRecord) + param);
        runtime::programmer_generators[byte] = byte_value;
        if ((runtime::run_flags & runtime::RUN_LIVE_EDIT) != 0 && (runtime::run_flags & runtime::RUN_BLIND) == 0) {
            runtime::generator_flags[byte] |= runtime::FLAG_MANUAL;
        }
        set_generator_param(byte, byte_value);
        if ((runtime::option_flags & runtime::OPT_FADERS_FOLLOW_OUTPUT) == 0 && runtime::fader_bank == 1) {
            ui::format_table_value(static_cast<int16_t>(f), static_cast<int16_t>(param + 1), byte_value,
                                   get_generator_param_colour(byte), 0, 0);
        }
    }
}

}  // namespace programmer
