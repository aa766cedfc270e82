#include "playback/output_merge.h"

#include <algorithm>
#include <bit>
#include <cmath>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "memories/presets.h"
#include "memories/submaster_cells.h"
#include "playback/cue_fades.h"
#include "playback/playback_state.h"
#include "programmer/channel_generators.h"
#include "programmer/pantilt_figures.h"
#include "runtime/console_flags.h"
#include "runtime/console_state.h"
#include "runtime/fixture_tables.h"
#include "runtime/timers.h"
#include "setup/fixture_type.h"
#include "setup/setup_data.h"
#include "ui/value_table.h"

namespace playback {

std::array<std::array<uint8_t, runtime::kShowRecords + 1>, kPlaybacks + 1> playback_fade_modes{};
std::array<uint8_t, runtime::kShowFixtures + 1> fixture_dimmer_open{};

namespace {
void reset_merge_scratch();
}  // namespace

void reset_output_merge_globals() {
    for (auto& table : playback_fade_modes) table.fill(0);
    fixture_dimmer_open.fill(0);
    reset_merge_scratch();
}

namespace {

constexpr uint16_t kNotSet = runtime::kValueNotSet;
constexpr uint8_t kByteNotSet = runtime::kByteNotSet;
constexpr uint16_t kOwnerShift = 9;
constexpr int kFirstValueReference = 1001;
constexpr int kGeneratorParams = static_cast<int>(runtime::kGeneratorBytesPerRecord);
constexpr int kFigureParams = static_cast<int>(runtime::kFigureBytesPerFixture);
constexpr int kLastPanTiltRole = 4;  // pan, pan fine, tilt, tilt fine: the figure engine's records

// The records of each fixture for this poll: first record and channel count,
// taken from the function records (a fixture's records are consecutive).
runtime::FixtureRecordRanges fixture_records;

// How a pass merges each record's channel, worked out from its function
// record whenever fixture_records is gathered (once per table build), so
// that the pass reads one byte per record instead of the function record.
enum RecordClass : uint8_t {
    kClassPlain,       // an 8-bit channel
    kClassDimmer,      // a dimmer without a fine half in use
    kClassDimmerPair,  // the coarse half of a 16-bit dimmer
    kClassPair,        // the coarse half of a 16-bit channel
    kClassFine,        // a fine half: merged with its coarse half
    kClassNone,        // nothing to merge (a coarse half without its fine half, another kind)
};
std::array<uint8_t, runtime::kShowRecords + 1> record_classes{};
// Per record: 1 when the pass merges its generator parameters (neither a
// fine half nor a pan or tilt record, whose marks wait for the figure engine).
std::array<uint8_t, runtime::kShowRecords + 1> record_generators{};
// Per fixture f: 1 when f and f + 1 have records and f + 1's follow f's
// directly: marked together, they are updated as one span of records.
std::array<uint8_t, runtime::kShowFixtures + 1> fixture_joins_next{};

// No 16-bit multiplier gives the step table (step_multiplier).
constexpr int32_t kNoMultiplier = -1;

// A running playback as the merge reads it: its level, fade mode and tables,
// fetched once per merge pass so that the inner loops over the playbacks
// only index. A table not allocated reads as an all-not-set one.
struct alignas(64) ActivePlayback {
    int32_t level = 0;
    int16_t p = 0;
    uint8_t own_mode = 0;  // the playback record's fade mode
    // A threshold or fade-mode table that holds one byte for every record in
    // use is read through its first byte only (mask 0; else all ones), so
    // that the loops over the playbacks do not wait on 42 tables of each.
    uint32_t threshold_mask = ~0u;
    uint32_t mode_mask = ~0u;
    const uint16_t* values = nullptr;
    const uint8_t* generators = nullptr;
    const uint8_t* figures = nullptr;
    const uint8_t* thresholds = nullptr;
    const uint8_t* modes = nullptr;  // playback_fade_modes[p]
    // Per threshold byte: the crossfade fraction and its step table (below),
    // worked out when first needed in a pass (valid while pass equals the
    // pass number). Kept apart (crossfade_cache), so that the running
    // playbacks the inner loops step through lie in a few cache lines.
    struct Crossfade {
        double f = 0.0;
        const int16_t* steps = nullptr;
        uint32_t pass = 0;
        bool every_step = false;  // the table holds no kExactStep
        int32_t multiplier = kNoMultiplier;  // the table as one multiplication (step_multiplier)
    };
    Crossfade* crossfades = nullptr;

    uint8_t threshold(int record) const { return thresholds[static_cast<uint32_t>(record) & threshold_mask]; }
    uint8_t mode(int record) const { return modes[static_cast<uint32_t>(record) & mode_mask]; }
};
static_assert(sizeof(ActivePlayback) == 64, "one running playback, one cache line");

template <typename T, size_t N>
constexpr std::array<T, N> filled(T value) {
    std::array<T, N> table{};
    for (T& item : table) item = value;
    return table;
}

constexpr auto kNoValues = filled<uint16_t, runtime::kShowRecords + 1>(runtime::kValueNotSet);
constexpr auto kNoGenerators = filled<uint8_t, runtime::kShowGeneratorBytes + 1>(runtime::kByteNotSet);
constexpr auto kNoFigures = filled<uint8_t, runtime::kShowFigureBytes + 1>(runtime::kByteNotSet);
constexpr std::array<uint8_t, runtime::kShowRecords + 1> kNoThresholds{};

// The running playbacks from 42 down to 1, gathered once per merge pass,
// and the crossfade cache of each place in that list.
std::array<ActivePlayback, kPlaybacks> active_playbacks{};
std::array<std::array<ActivePlayback::Crossfade, 256>, kPlaybacks> crossfade_cache{};
// A playback whose fade mode and threshold hold for every record moves the
// targets of every record alike all pass: below its threshold it moves none;
// in fade mode all (or mode 0 or 4 on a target with fade permission) it moves
// a plain value by a table step alone when its table holds every step. Per
// place in the list, settled when gathered.
struct FixedRule {
    bool below = false;
    // The step table per fade permission (0 without, 1 with); null where the
    // playback snaps, blends in full or follows per-record tables.
    std::array<const int16_t*, 2> steps{};
    // The steps' table as one multiplication, or kNoMultiplier.
    int32_t multiplier = kNoMultiplier;
};
std::array<FixedRule, kPlaybacks> fixed_rules{};
// The one threshold byte of each place in that list whose table holds one.
std::array<uint8_t, kPlaybacks> uniform_thresholds{};
int active_count = 0;
uint32_t merge_pass = 0;
bool in_pass = false;

// The closed and open values of each fixture type, worked out once per merge
// pass (valid while pass equals the pass number): no type changes within a
// pass, and a dimmer record of every fixture asks for its type's.
struct DimmerEnds {
    uint32_t pass = 0;
    int closed = 0;
    int open = 255;
};
std::array<DimmerEnds, setup::kMaxFixtureTypes> pass_dimmer_ends{};

// Per place in the list of running playbacks: the level a dimmer with one
// closed value takes from each value 0..255 when the playback crossfades it
// (fade modes 0 to 3) at its one threshold, worked out when first needed in
// a pass (valid while pass equals the pass number and closed holds): every
// dimmer of the playback's fixtures shares the fraction.
struct DimmerLevels {
    uint32_t pass = 0;
    int closed = -1;
    std::array<uint8_t, 256> level{};
};
std::array<DimmerLevels, kPlaybacks> dimmer_levels{};

uint8_t stored_fade_mode(int p);
int records_in_use();

// Per playback 1..42: the fade mode of every record of its fade-mode table,
// or kMixedModes; kept by build_playback_fade_modes, the table's one writer.
constexpr uint8_t kMixedModes = 0xFF;
std::array<uint8_t, kPlaybacks + 1> uniform_fade_modes{};

// True when records 1..count of a table all hold the byte of record 1.
bool one_byte_throughout(const uint8_t* table, int count) {
    uint8_t differ = 0;
    for (int r = 2; r <= count; ++r) differ |= static_cast<uint8_t>(table[r] ^ table[1]);
    return differ == 0;
}

// Reads a.thresholds and a.modes through their first byte where each holds one byte throughout.
void take_uniform_tables(ActivePlayback& a, size_t place, int records) {
    a.threshold_mask = ~0u;
    if (records >= 1 && one_byte_throughout(a.thresholds, records)) {
        uniform_thresholds[place] = a.thresholds[1];
        a.thresholds = &uniform_thresholds[place];
        a.threshold_mask = 0;
    }
    a.mode_mask = ~0u;
    if (uniform_fade_modes[static_cast<size_t>(a.p)] != kMixedModes) {
        a.modes = &uniform_fade_modes[static_cast<size_t>(a.p)];
        a.mode_mask = 0;
    }
}

FixedRule fixed_rule(ActivePlayback& a);

void gather_active_playbacks() {
    ++merge_pass;
    active_count = 0;
    const int records = records_in_use();
    for (int p = kPlaybacks; p >= 1; --p) {
        const auto i = static_cast<size_t>(p);
        if (playback_active[i] == 0) continue;
        ActivePlayback& a = active_playbacks[static_cast<size_t>(active_count)];
        a.crossfades = crossfade_cache[static_cast<size_t>(active_count)].data();
        ++active_count;
        a.p = static_cast<int16_t>(p);
        a.level = std::clamp<int32_t>(playback_levels[i], 0, kFullLevel);
        a.own_mode = stored_fade_mode(p);
        a.values = runtime::layer_values[i] != nullptr ? runtime::layer_values[i] : kNoValues.data();
        a.generators = runtime::layer_generators[i] != nullptr ? runtime::layer_generators[i] : kNoGenerators.data();
        a.figures = runtime::layer_figures[i] != nullptr ? runtime::layer_figures[i] : kNoFigures.data();
        a.thresholds = runtime::playback_thresholds[i] != nullptr ? runtime::playback_thresholds[i] : kNoThresholds.data();
        a.modes = playback_fade_modes[i].data();
        take_uniform_tables(a, static_cast<size_t>(active_count - 1), records);
        fixed_rules[static_cast<size_t>(active_count - 1)] = fixed_rule(a);
    }
}

// A merge called outside the pass gathers the playbacks itself.
void prepare_single_merge() {
    if (!in_pass) gather_active_playbacks();
}

int records_in_use() {
    if (runtime::function_record_table == nullptr) return 0;
    return std::clamp<int>(runtime::function_record_count, 0, static_cast<int>(runtime::kShowRecords));
}

int fixtures_in_use() { return std::clamp<int>(setup::fixture_count, 0, static_cast<int>(runtime::kShowFixtures)); }

bool tables_ready() {
    return runtime::function_record_table != nullptr && runtime::dirty_channels != nullptr &&
           runtime::dirty_fixtures != nullptr && runtime::dirty_sub_channels != nullptr &&
           runtime::dirty_extras != nullptr && runtime::layer_values[0] != nullptr &&
           runtime::channel_flags != nullptr && runtime::generator_flags != nullptr &&
           runtime::output_base_values != nullptr && runtime::generator_states != nullptr &&
           runtime::figure_states != nullptr && runtime::manual_values != nullptr;
}

RecordClass record_class(const runtime::FunctionRecord& entry, int records) {
    if (entry.kind == setup::kKindFine) return kClassFine;
    const bool paired = entry.kind == setup::kKindCoarse && entry.fine_partner >= 1 && entry.fine_partner <= records;
    if (entry.dimmer != 0) return paired ? kClassDimmerPair : kClassDimmer;
    if (entry.kind == 0) return kClassPlain;
    return paired ? kClassPair : kClassNone;
}

// record_classes, record_generators and fixture_joins_next from records
// 1..records of the function records and the fixtures' ranges.
void classify_records(int records) {
    record_classes.fill(kClassNone);
    record_generators.fill(0);
    for (int r = 1; r <= records; ++r) {
        const runtime::FunctionRecord& entry = runtime::function_record_table[r];
        const bool pantilt = entry.pantilt_role >= 1 && entry.pantilt_role <= kLastPanTiltRole;
        record_classes[static_cast<size_t>(r)] = record_class(entry, records);
        record_generators[static_cast<size_t>(r)] = entry.kind != setup::kKindFine && !pantilt ? 1 : 0;
    }
    const auto& ranges = fixture_records;
    for (size_t f = 1; f < runtime::kShowFixtures; ++f) {
        const bool joins = ranges.count[f] > 0 && ranges.count[f + 1] > 0 &&
                           ranges.first[f + 1] == ranges.first[f] + ranges.count[f];
        fixture_joins_next[f] = joins ? 1 : 0;
    }
}

void mark_fixture(int16_t fixture) {
    if (fixture >= 1 && fixture <= static_cast<int>(runtime::kShowFixtures)) runtime::dirty_fixtures[fixture] = 1;
}

uint16_t owner_of(uint16_t flags) { return static_cast<uint16_t>((flags & runtime::FLAG_PLAYBACK_OWNER) >> kOwnerShift); }

bool has_fade_permission(uint16_t flags) { return (flags & runtime::FLAG_FADES) != 0; }

uint8_t stored_fade_mode(int p) {
    const uint8_t m = playback_table[static_cast<size_t>(p)].fade_mode;
    return m <= kLastFadeMode ? m : kFadeWithPermission;  // a damaged record counts as mode 0
}

// The threshold used in the fraction: never the full level (the fraction
// would divide by zero), never below the start level.
int32_t clamped_threshold(int32_t t) {
    if (t >= kFullLevel) return kFullLevel - 1;
    if (t < kPlaybackStartLevel) return kPlaybackStartLevel;
    return t;
}

double crossfade_fraction(int32_t level, int32_t t) {
    const int32_t tc = clamped_threshold(t);
    const double f = (level - tc) / (65535.0 - tc);
    return std::clamp(f, 0.0, 1.0);
}

// Fade-mode table entry 5: complete at the threshold.
double snap_entry_fraction(int32_t level, int32_t t) {
    const int32_t tc = clamped_threshold(t);
    return level < tc ? static_cast<double>(level) / tc : 1.0;
}

// Step tables: the blend of v over c on 8-bit values (0..255) by fraction f,
// as the step c + s(v - c). x = v f + c (1 - f) lies within 1e-13 of
// c + (v - c) f, so its rounding half up is c plus the rounding of (v - c) f,
// except where (v - c) f lies within 1e-9 of a half: those differences keep
// kExactStep and are blended in full. A table is made per playback and
// threshold in use in a pass, from a fixed pool; when the pool is spent, the
// blends are computed in full.
constexpr int kStepRange = 255;
constexpr int kStepTables = 128;
constexpr int16_t kExactStep = INT16_MIN;
constexpr double kNearHalf = 1e-9;

using StepTable = std::array<int16_t, 2 * kStepRange + 1>;
std::array<StepTable, kStepTables> step_pool{};
int step_tables_used = 0;
uint32_t step_pool_pass = 0;
constexpr auto kAllExact = filled<int16_t, 2 * kStepRange + 1>(kExactStep);

// True when no step of the table is kExactStep. Away from a half, rounding
// half up is odd (-d f rounds to minus the rounding of d f), so the steps of
// the negative differences mirror those of the positive ones; a difference
// near a half keeps kExactStep on both sides.
bool fill_step_table(StepTable& table, double f) {
    bool every_step = true;
    int16_t* centre = table.data() + kStepRange;
    centre[0] = 0;
    for (int d = 1; d <= kStepRange; ++d) {
        const double y = d * f;
        const double whole = std::floor(y);
        const double rest = y - whole;
        const bool near_half = std::fabs(rest - 0.5) < kNearHalf;
        every_step &= !near_half;
        const auto step = static_cast<int16_t>(whole + (rest >= 0.5 ? 1 : 0));
        centre[d] = near_half ? kExactStep : step;
        centre[-d] = near_half ? kExactStep : static_cast<int16_t>(-step);
    }
    return every_step;
}

// The step table for fraction f from the pass's pool, indexed by v - c from
// its centre; every_step tells whether it holds no kExactStep.
const int16_t* new_step_table(double f, bool& every_step) {
    if (step_pool_pass != merge_pass) {
        step_pool_pass = merge_pass;
        step_tables_used = 0;
    }
    every_step = false;
    if (step_tables_used >= kStepTables) return kAllExact.data() + kStepRange;
    StepTable& table = step_pool[static_cast<size_t>(step_tables_used++)];
    every_step = fill_step_table(table, f);
    return table.data() + kStepRange;
}

// The step of difference d by a 16-bit multiplier: |d| m / 65536 rounded
// half up, with the sign of d.
constexpr int32_t multiplied_step(int32_t d, int32_t m) {
    const int32_t s = (std::abs(d) * m + 0x8000) >> 16;
    return d < 0 ? -s : s;
}

// True when multiplier m gives steps 1..kStepRange of the table.
bool gives_positive_steps(const int16_t* centre, int32_t m) {
    bool every = true;
    for (int32_t d = 1; d <= kStepRange; ++d) every &= centre[d] == multiplied_step(d, m);
    return every;
}

// A 16-bit multiplier m that gives every step of a table holding no
// kExactStep (centre[d] == multiplied_step(d, m) for every d), so that a loop
// works the steps out side by side instead of looking each up. Such a table
// mirrors its positive steps (fill_step_table), as multiplied_step does, so
// the positive ones are checked. kNoMultiplier when neither the multiplier
// nearest f * 65536 nor one beside it does.
int32_t step_multiplier(const int16_t* centre, double f) {
    const auto near = static_cast<int32_t>(std::lround(f * 65536.0));
    for (const int32_t m : {near, near - 1, near + 1}) {
        if (m >= 0 && m <= 0xFFFF && gives_positive_steps(centre, m)) return m;
    }
    return kNoMultiplier;
}

void work_out_crossfade(ActivePlayback& a, uint8_t t) {
    ActivePlayback::Crossfade& x = a.crossfades[t];
    x.f = crossfade_fraction(a.level, t * 257);
    x.steps = new_step_table(x.f, x.every_step);
    x.multiplier = x.every_step ? step_multiplier(x.steps, x.f) : kNoMultiplier;
    x.pass = merge_pass;
}

// The pass's caches as at program load.
void reset_merge_scratch() {
    for (ActivePlayback& a : active_playbacks) a = ActivePlayback{};
    for (auto& cache : crossfade_cache) cache.fill(ActivePlayback::Crossfade{});
    active_count = 0;
    merge_pass = 0;
    in_pass = false;
    step_tables_used = 0;
    step_pool_pass = 0;
    fixture_records.clear();
    record_classes.fill(kClassNone);
    record_generators.fill(0);
    fixture_joins_next.fill(0);
    uniform_fade_modes.fill(0);  // every fade-mode table all 0
    uniform_thresholds.fill(0);
    fixed_rules.fill(FixedRule{});
    pass_dimmer_ends.fill(DimmerEnds{});
    dimmer_levels.fill(DimmerLevels{});
}

// The crossfade of playback a at threshold byte t, from the pass's cache.
inline const ActivePlayback::Crossfade& crossfade_at(ActivePlayback& a, uint8_t t) {
    if (a.crossfades[t].pass != merge_pass) work_out_crossfade(a, t);
    return a.crossfades[t];
}
double crossfade_of(ActivePlayback& a, uint8_t t) { return crossfade_at(a, t).f; }

// blend_values for the merge's loops. For x >= 0 (every blend of the merge:
// values, levels and fractions are not negative) truncation is floor.
inline int32_t blend(int32_t v, int32_t c, double f) {
    const double x = v * f + c * (1.0 - f);
    const double whole = x >= 0.0 ? static_cast<double>(static_cast<int64_t>(x)) : std::floor(x);
    return static_cast<int32_t>(whole) + (x - whole >= 0.5 ? 1 : 0);
}

// A value preset reference resolves to the preset's value for the record;
// an empty preset, an unknown reference or a stored value above 255 that is
// not a reference counts as not set. Only a damaged or foreign file holds
// such a value (the load of its file names it): a level byte would take its low
// byte (300 out as 44), so the layer leaves the channel to those below it.
uint16_t resolve_value(int record, uint16_t v) {
    if (v == kNotSet) return kNotSet;
    if (v >= kFirstValueReference) {
        const int preset = v - (kFirstValueReference - 1);
        if (preset > memories::kValuePresets) return kNotSet;
        const uint16_t* table = memories::value_preset_table[static_cast<size_t>(preset)];
        if (table == nullptr || record > memories::kPresetFunctionRecords) return kNotSet;
        v = table[record];
        if (v == kNotSet) return kNotSet;
    }
    return v <= 255 ? v : kNotSet;
}

uint8_t resolve_generator(int i, uint8_t b) { return memories::resolve_generator_reference(i, b); }
uint8_t resolve_figure(int i, uint8_t b) { return memories::resolve_figure_reference(i, b); }

// Writes the owner into a flag word; true when it changed.
bool set_owner(uint16_t& flags, int owner) {
    const auto bits = static_cast<uint16_t>(owner << kOwnerShift);
    if ((flags & runtime::FLAG_PLAYBACK_OWNER) == bits) return false;
    flags = static_cast<uint16_t>((flags & ~runtime::FLAG_PLAYBACK_OWNER) | bits);
    return true;
}

// The value table shows who owns a cell; an owner change recolours it.
void redraw_owner_cell(int index, int16_t kind) {
    if ((runtime::option_flags & runtime::OPT_TABLE_VIEW) == 0) return;
    if ((runtime::mode_flags & runtime::MODE_CUE_SCREEN) != 0) return;
    const bool bank_fits = kind == 0 ? (runtime::fader_bank == 0 || runtime::fader_bank == 1) : runtime::fader_bank == kind;
    if (bank_fits) ui::refresh_playback_cells(static_cast<int16_t>(index), kind);
}

// The running value c after playback p's value v under fade mode m (the
// table entry for non-dimmer targets), with fraction f.
int32_t apply_playback(int32_t v, int32_t c, uint8_t m, bool permission, double f) {
    if (v == c) return c;
    const bool snap = ((m == kFadeWithPermission || m == kFadeLtpDimmers) && !permission) || m == kSnapAll ||
                      m == kSnapFull;
    return snap ? v : blend(v, c, f);
}

// apply_playback on 8-bit values, a blend taken from the step table.
int32_t apply_playback_8bit(int32_t v, int32_t c, uint8_t m, bool permission, double f, const int16_t* steps) {
    if (v == c) return c;
    const bool snap = ((m == kFadeWithPermission || m == kFadeLtpDimmers) && !permission) || m == kSnapAll ||
                      m == kSnapFull;
    if (snap) return v;
    if (v - c < -kStepRange || v - c > kStepRange) return blend(v, c, f);
    const int16_t step = steps[v - c];
    return step != kExactStep ? c + step : blend(v, c, f);
}

// The fine half of a 16-bit pair: its range maps a fine value onto 0..255.
// A range whose maximum is not above its minimum counts as 0..255.
struct FineRange {
    int min = 0;
    int max = 255;
    double scale = 1.0;
    bool full() const { return min == 0 && max == 255; }
    int to_byte(int y) const {
        if (full()) return std::clamp(y, 0, 255);
        const double x = (y - min) * scale;
        return std::clamp(static_cast<int>(std::floor(x + 0.5)), 0, 255);
    }
    int from_byte(int b) const { return full() ? b : std::clamp(static_cast<int>(b / scale + min), min, max); }
};

FineRange fine_range(int fine) {
    const runtime::FunctionRecord& entry = runtime::function_record_table[fine];
    FineRange range;
    if (entry.range_max > entry.range_min) {
        range.min = entry.range_min;
        range.max = entry.range_max;
        range.scale = 255.0 / (range.max - range.min);
    }
    return range;
}

int fine_partner_of(int record) {
    const int partner = runtime::function_record_table[record].fine_partner;
    return partner >= 1 && partner <= records_in_use() ? partner : 0;
}

uint16_t layer_zero_value(int record) {
    const uint16_t v = resolve_value(record, runtime::layer_values[0][record]);
    return v == kNotSet ? 0 : v;
}

// The running value of a 16-bit pair over the playbacks, on coarse x 256 +
// mapped fine; the coarse record's fade modes, thresholds and permission.
void merge_pair(int record, int fine) {
    const FineRange range = fine_range(fine);
    uint16_t& flags = runtime::channel_flags[record];
    const bool permission = has_fade_permission(flags);
    int32_t c = layer_zero_value(record) * 256 + range.to_byte(layer_zero_value(fine));
    int owner = 0;
    for (int k = 0; k < active_count; ++k) {
        ActivePlayback& a = active_playbacks[static_cast<size_t>(k)];
        const uint16_t coarse_raw = a.values[record];
        if (coarse_raw == kNotSet) continue;
        const uint8_t m = a.mode(record);
        const uint8_t t = a.threshold(record);
        double f = 0.0;
        if (m == kFadeLtpSnap) {
            f = permission ? snap_entry_fraction(a.level, t * 257) : 1.0;
        } else {
            if (t * 257 > a.level) continue;
            f = crossfade_of(a, t);
        }
        owner = a.p;
        const uint16_t coarse = resolve_value(record, coarse_raw);
        if (coarse == kNotSet) continue;
        const uint16_t fine_value = resolve_value(fine, a.values[fine]);
        const int32_t n = coarse * 256 + range.to_byte(fine_value == kNotSet ? range.min : fine_value);
        if (m == kFadeLtpSnap) {
            c = n == c ? c : (permission ? blend(n, c, f) : n);
        } else {
            c = apply_playback(n, c, m, permission, f);
        }
    }
    if (set_owner(flags, owner)) {
        set_owner(runtime::channel_flags[fine], owner);
        redraw_owner_cell(fine, 0);
        redraw_owner_cell(record, 0);
    }
    runtime::output_base_values[record] = static_cast<uint16_t>(c / 256);
    runtime::output_base_values[fine] = static_cast<uint16_t>(range.from_byte(c % 256));
}

// An 8-bit channel without the dimmer flag on its way over the playbacks:
// its running value and owner.
struct PlainChannel {
    int record;
    bool permission;
    int32_t c;
    int owner;
};

PlainChannel plain_channel(int record) {
    return {record, has_fade_permission(runtime::channel_flags[record]), layer_zero_value(record), 0};
}

// Playback a, with its pass's fixed rule, over the channel.
inline void step_plain_channel(PlainChannel& ch, ActivePlayback& a, const FixedRule& fixed) {
    const int record = ch.record;
    const uint16_t raw = a.values[record];
    if (raw == kNotSet || fixed.below) return;
    if (const int16_t* steps = fixed.steps[ch.permission ? 1 : 0]; steps != nullptr && raw <= 255) {
        ch.owner = a.p;  // a plain value (neither a reference nor not set) moved by a step
        ch.c += steps[raw - ch.c];
        return;
    }
    const uint8_t m = a.mode(record);
    const uint8_t t = a.threshold(record);
    if (m == kFadeLtpSnap) {
        ch.owner = a.p;
        const uint16_t v = resolve_value(record, raw);
        if (v == kNotSet || v == ch.c) return;
        ch.c = ch.permission ? blend(v, ch.c, snap_entry_fraction(a.level, t * 257)) : v;
        return;
    }
    if (t * 257 > a.level) return;
    ch.owner = a.p;
    const uint16_t v = resolve_value(record, raw);
    if (v == kNotSet) return;
    const ActivePlayback::Crossfade& crossfade = crossfade_at(a, t);
    ch.c = apply_playback_8bit(v, ch.c, m, ch.permission, crossfade.f, crossfade.steps);
}

void finish_plain_channel(const PlainChannel& ch) {
    if (set_owner(runtime::channel_flags[ch.record], ch.owner)) redraw_owner_cell(ch.record, 0);
    runtime::output_base_values[ch.record] = static_cast<uint16_t>(ch.c);
}

void merge_plain_channel(int record) {
    PlainChannel ch = plain_channel(record);
    for (int k = 0; k < active_count; ++k) {
        step_plain_channel(ch, active_playbacks[static_cast<size_t>(k)], fixed_rules[static_cast<size_t>(k)]);
    }
    finish_plain_channel(ch);
}

// Two plain channels side by side: their steps do not depend on each other,
// so one goes on while the other waits on its table look-up.
void merge_plain_channel_pair(int first, int second) {
    PlainChannel one = plain_channel(first);
    PlainChannel two = plain_channel(second);
    for (int k = 0; k < active_count; ++k) {
        ActivePlayback& a = active_playbacks[static_cast<size_t>(k)];
        const FixedRule& fixed = fixed_rules[static_cast<size_t>(k)];
        step_plain_channel(one, a, fixed);
        step_plain_channel(two, a, fixed);
    }
    finish_plain_channel(one);
    finish_plain_channel(two);
}

// The generator parameters of one record or the figure parameters of one
// fixture, merged side by side: they share the record whose fade modes and
// thresholds apply, so each playback's entry, threshold and fraction are read
// once for all of them. Each parameter still sees the playbacks from 42 down
// to 1 with its own permission, value and running result, exactly as when
// merged alone.
// Lanes are filled when added (left unset before: a block is made for every
// record of a marked fixture).
struct ParamLane {
    int i;              // the parameter's number
    int k;              // its place 1..6 or 1..10
    bool permission;
    int32_t c;          // the running value
    int owner;
};

struct ParamBlock {
    int record = 0;             // the record whose fade modes and thresholds apply
    bool dimmer_entry5 = false; // entry 5 of a dimmer record's parameter: the plain fraction from the threshold
    int32_t unit = 1;           // 256 for figure parameters, whose layer-0 value carries a fraction
    bool figures = false;       // figure parameters (else generator parameters)
    std::array<ParamLane, kFigureParams> lanes;
    int count = 0;
};

uint8_t resolve_param(const ParamBlock& block, int i, uint8_t b) {
    return block.figures ? resolve_figure(i, b) : resolve_generator(i, b);
}

double entry5_fraction(const ParamBlock& block, bool permission, int32_t level, int32_t t) {
    if (!permission) return 1.0;
    if (block.dimmer_entry5) {
        const int32_t tc = clamped_threshold(t);
        return level > tc ? (level - tc) / (65535.0 - tc) : 0.0;
    }
    return snap_entry_fraction(level, t);
}

// How one playback moves the generator lanes of a record: its crossfade
// and whether it snaps a lane with and a lane without fade permission.
struct LaneRule {
    double f;
    const int16_t* steps;
    bool snap_with_permission;
    bool snap_without;
    bool every_step;  // steps holds no kExactStep
    int32_t multiplier;  // steps as one multiplication, or kNoMultiplier
    // The lane's running value after the playback's plain value v: v when
    // the playback snaps, else a step from the table (the full blend where
    // the table keeps it exact).
    int32_t after(bool permission, int32_t c, int32_t v) const {
        if (permission ? snap_with_permission : snap_without) return v;
        const int16_t step = steps[v - c];
        return step != kExactStep ? c + step : blend(v, c, f);
    }
    int32_t after(const ParamLane& lane, int32_t v) const { return after(lane.permission, lane.c, v); }
};

// The rule of playback a at entry m (not 5) and threshold byte t.
LaneRule lane_rule(ActivePlayback& a, uint8_t m, uint8_t t) {
    const ActivePlayback::Crossfade& crossfade = crossfade_at(a, t);
    LaneRule rule{crossfade.f, crossfade.steps, false, false, crossfade.every_step, crossfade.multiplier};
    rule.snap_with_permission = m == kSnapAll || m == kSnapFull;
    rule.snap_without = rule.snap_with_permission || m == kFadeWithPermission || m == kFadeLtpDimmers;
    return rule;
}

// True when a record's six generator bytes are all plain values (below the
// first preset reference, so none is a reference or not set). The six bytes
// are tested side by side: with its top bit cleared, a byte plus kToReference
// reaches the top bit without a carry into the next byte, and a byte reaches
// the first reference exactly when it has the top bit and that sum has it too.
constexpr uint64_t kByteTops = 0x808080808080;
constexpr uint64_t kToReference = 0x010101010101 * (256 - memories::kFirstEffectReference);
static_assert(memories::kFirstEffectReference >= 128, "a reference byte has the top bit");
inline bool plain_generator_bytes(const uint8_t* raw) {
    const uint32_t low = raw[0] | raw[1] << 8 | raw[2] << 16 | static_cast<uint32_t>(raw[3]) << 24;
    const uint32_t high = raw[4] | raw[5] << 8;
    const uint64_t bytes = low | static_cast<uint64_t>(high) << 32;
    return (bytes & ((bytes & ~kByteTops) + kToReference) & kByteTops) == 0;
}

// Playback a over a block of generator parameters when its entry m is not 5
// (the common crossfade or snap): the snap rule is settled once for the
// playback, and a blend is a step from the table. Generator bytes and their
// running values stay within 0..255, the table's range.
void step_generator_lanes(ParamBlock& block, ActivePlayback& a, uint8_t m, uint8_t t) {
    const LaneRule rule = lane_rule(a, m, t);
    // Locals, so that the stores into the lanes do not make the loop reload
    // the count, the layer and the playback number on every lane.
    const int count = block.count;
    const int p = a.p;
    const uint8_t* layer = a.generators;
    ParamLane* lanes = block.lanes.data();
    if (count == kGeneratorParams && plain_generator_bytes(layer + lanes[0].i)) {
        // No byte is a reference or not set: no test per byte.
        for (int n = 0; n < kGeneratorParams; ++n) {
            lanes[n].owner = p;
            lanes[n].c = rule.after(lanes[n], layer[lanes[n].i]);
        }
        return;
    }
    for (int n = 0; n < count; ++n) {
        ParamLane& lane = lanes[n];
        const uint8_t raw = layer[lane.i];
        if (raw == kByteNotSet) continue;
        lane.owner = p;
        const uint8_t v = resolve_generator(lane.i, raw);
        if (v == kByteNotSet) continue;
        lane.c = rule.after(lane, v);
    }
}

// Playback a (entry m, threshold byte t, at or above its threshold unless
// m is 5) over every lane of a block, lane by lane.
void merge_playback_lanes(ParamBlock& block, ActivePlayback& a, uint8_t m, uint8_t t) {
    if (m != kFadeLtpSnap && !block.figures) {
        step_generator_lanes(block, a, m, t);
        return;
    }
    const uint8_t* layer = block.figures ? a.figures : a.generators;
    const double plain = m != kFadeLtpSnap ? crossfade_of(a, t) : 0.0;
    for (int n = 0; n < block.count; ++n) {
        ParamLane& lane = block.lanes[static_cast<size_t>(n)];
        const uint8_t raw = layer[lane.i];
        if (raw == kByteNotSet) continue;
        lane.owner = a.p;
        const uint8_t v = resolve_param(block, lane.i, raw);
        if (v == kByteNotSet) continue;
        const int32_t value = v * block.unit;
        if (m == kFadeLtpSnap) {
            if (value != lane.c) {
                lane.c = lane.permission ? blend(value, lane.c, entry5_fraction(block, true, a.level, t * 257)) : value;
            }
        } else {
            lane.c = apply_playback(value, lane.c, m, lane.permission, plain);
        }
    }
}

FixedRule fixed_rule(ActivePlayback& a) {
    FixedRule fixed;
    if (a.mode_mask != 0 || a.threshold_mask != 0) return fixed;
    const uint8_t m = a.modes[0];
    const uint8_t t = a.thresholds[0];
    if (m == kFadeLtpSnap) return fixed;
    if (t * 257 > a.level) {
        fixed.below = true;
        return fixed;
    }
    const LaneRule rule = lane_rule(a, m, t);
    if (!rule.every_step) return fixed;
    if (!rule.snap_with_permission) fixed.steps[1] = rule.steps;
    if (!rule.snap_without) fixed.steps[0] = rule.steps;
    fixed.multiplier = rule.multiplier;
    return fixed;
}

// A playback's six plain generator bytes of a record and the step table that
// moves the running values towards them.
struct PlainStep {
    const uint8_t* raw;
    const int16_t* steps;
};

// The six lanes after each playback of a run in turn, every lane by a step
// from the table. The running values stay in registers over the run: in the
// lanes, each step would wait on the store of the step before.
void step_plain_run(ParamLane* lanes, const PlainStep* run, int count) {
    int32_t c0 = lanes[0].c;
    int32_t c1 = lanes[1].c;
    int32_t c2 = lanes[2].c;
    int32_t c3 = lanes[3].c;
    int32_t c4 = lanes[4].c;
    int32_t c5 = lanes[5].c;
    for (const PlainStep* step = run; step != run + count; ++step) {
        const uint8_t* raw = step->raw;
        const int16_t* steps = step->steps;
        c0 += steps[raw[0] - c0];
        c1 += steps[raw[1] - c1];
        c2 += steps[raw[2] - c2];
        c3 += steps[raw[3] - c3];
        c4 += steps[raw[4] - c4];
        c5 += steps[raw[5] - c5];
    }
    lanes[0].c = c0;
    lanes[1].c = c1;
    lanes[2].c = c2;
    lanes[3].c = c3;
    lanes[4].c = c4;
    lanes[5].c = c5;
}

// All six generator parameters of a record. A playback below its threshold
// for every record is skipped; one whose six bytes are plain and that moves
// them by table steps alone (its fixed rule) joins a run, stepped together
// (step_plain_run) when a playback of another kind comes or the playbacks
// end; any other takes the lane-by-lane step. The order of the playbacks per
// lane stays 42 down to 1. The playbacks before place `from` of the list
// have been merged already.
void merge_generator_record(ParamBlock& block, int from = 0) {
    ParamLane* lanes = block.lanes.data();
    const int first = lanes[0].i;
    bool all_permission = true;  // the steps without permission serve lanes with permission too
    for (int n = 0; n < kGeneratorParams; ++n) all_permission &= lanes[n].permission;
    const size_t with_permission = all_permission ? 1 : 0;
    std::array<PlainStep, kPlaybacks> run;  // filled up to queued
    int queued = 0;
    int run_owner = 0;  // the run's last playback, which sets all six
    const auto step_run = [&] {
        if (queued == 0) return;
        step_plain_run(lanes, run.data(), queued);
        for (int n = 0; n < kGeneratorParams; ++n) lanes[n].owner = run_owner;
        queued = 0;
    };
    for (int k = from; k < active_count; ++k) {
        ActivePlayback& a = active_playbacks[static_cast<size_t>(k)];
        const FixedRule& fixed = fixed_rules[static_cast<size_t>(k)];
        if (fixed.below) continue;
        const uint8_t* raw = a.generators + first;
        if (fixed.steps[with_permission] != nullptr && plain_generator_bytes(raw)) {
            run[static_cast<size_t>(queued++)] = PlainStep{raw, fixed.steps[with_permission]};
            run_owner = a.p;
            continue;
        }
        const uint8_t m = a.mode(block.record);
        const uint8_t t = a.threshold(block.record);
        if (m != kFadeLtpSnap && t * 257 > a.level) continue;  // below its threshold for every lane
        step_run();
        merge_playback_lanes(block, a, m, t);
    }
    step_run();
}

void merge_parameters(ParamBlock& block) {
    if (!block.figures && block.count == kGeneratorParams) {
        merge_generator_record(block);
        return;
    }
    const int record = block.record;
    for (int k = 0; k < active_count; ++k) {
        ActivePlayback& a = active_playbacks[static_cast<size_t>(k)];
        const uint8_t m = a.mode(record);
        const uint8_t t = a.threshold(record);
        if (m != kFadeLtpSnap && t * 257 > a.level) continue;  // below its threshold for every lane
        merge_playback_lanes(block, a, m, t);
    }
}

// Generator parameter i (place k 1..6 of its record) as a lane of its record's block.
// Its flag word and layer-0 byte are given.
void add_generator_lane(ParamBlock& block, int i, int k, uint16_t flags, uint8_t layer_zero) {
    ParamLane& lane = block.lanes[static_cast<size_t>(block.count++)];
    lane.i = i;
    lane.k = k;
    lane.permission = has_fade_permission(flags);
    const uint8_t zero = resolve_generator(i, layer_zero);
    lane.c = zero == kByteNotSet ? 0 : zero;
    lane.owner = 0;
}

void add_generator_lane(ParamBlock& block, int i, int k) {
    add_generator_lane(block, i, k, runtime::generator_flags[i], runtime::layer_generators[0][i]);
}

ParamBlock generator_block(int record) {
    ParamBlock block;
    block.record = record;
    block.dimmer_entry5 = runtime::function_record_table[record].dimmer != 0;
    return block;
}

// The largest value of each generator parameter 1..6 (SWING, then the others).
constexpr std::array<int32_t, kGeneratorParams> kGeneratorLimits = {kSwingLimit,     kParameterLimit, kParameterLimit,
                                                                    kParameterLimit, kParameterLimit, kParameterLimit};

// The six merged parameters, each within its limit (kGeneratorLimits), go to
// the record's engine in one store.
inline void store_generator_parameters(int record, const int32_t* c) {
    static_assert(std::endian::native == std::endian::little, "the parameters are packed low byte first");
    uint64_t packed = 0;
    for (size_t n = 0; n < kGeneratorParams; ++n) {
        packed |= static_cast<uint64_t>(std::clamp<int32_t>(c[n], 0, kGeneratorLimits[n])) << (8 * n);
    }
    std::copy_n(reinterpret_cast<const uint8_t*>(&packed), kGeneratorParams, runtime::generator_states[record].parameters.data());
}

// A changed owner goes to the parameter's flag word and recolours its
// value-table cell.
void take_generator_owner(int i, int owner) {
    if (set_owner(runtime::generator_flags[i], owner)) redraw_owner_cell(i, 1);
}

// The six merged parameters go to the record's engine and their owners to
// the flag words. Owners mostly stay from poll to poll: the six are compared
// at once, written only on a change.
void finish_generator_record(int record, int first, const std::array<int32_t, kGeneratorParams>& c,
                             const std::array<int, kGeneratorParams>& owners) {
    const uint16_t* flags = runtime::generator_flags + first;
    uint16_t differ = 0;
    for (size_t n = 0; n < kGeneratorParams; ++n) {
        differ |= static_cast<uint16_t>((flags[n] ^ (owners[n] << kOwnerShift)) & runtime::FLAG_PLAYBACK_OWNER);
    }
    for (int n = 0; differ != 0 && n < kGeneratorParams; ++n) take_generator_owner(first + n, owners[static_cast<size_t>(n)]);
    store_generator_parameters(record, c.data());
}

// True when one of the count flag words from `flags` names another owner
// than `owner`, tested without a branch per word.
inline bool owners_differ(const uint16_t* flags, int count, int owner) {
    const auto bits = static_cast<uint16_t>(owner << kOwnerShift);
    uint16_t differ = 0;
    for (int n = 0; n < count; ++n) differ |= static_cast<uint16_t>((flags[n] ^ bits) & runtime::FLAG_PLAYBACK_OWNER);
    return differ != 0;
}

// finish_generator_record for six parameters of one owner.
inline void finish_whole_generator_record(int record, int first, const int32_t* c, int owner) {
    if (owners_differ(runtime::generator_flags + first, kGeneratorParams, owner)) {
        for (int n = 0; n < kGeneratorParams; ++n) take_generator_owner(first + n, owner);
    }
    store_generator_parameters(record, c);
}

// finish_generator_block for a block of all six lanes in their order.
void finish_generator_record(const ParamBlock& block) {
    std::array<int32_t, kGeneratorParams> c{};
    std::array<int, kGeneratorParams> owners{};
    for (size_t n = 0; n < kGeneratorParams; ++n) {
        c[n] = block.lanes[n].c;
        owners[n] = block.lanes[n].owner;
    }
    finish_generator_record(block.record, block.lanes[0].i, c, owners);
}

// The rest of merge_whole_generator_record from place k of the running
// playbacks on: the record as a block of six lanes with its values and owner
// so far. Kept out of line, so that the loop of plain steps keeps its values
// in registers.
[[gnu::noinline]] void merge_generator_record_from(int record, int first, const uint16_t* flags,
                                                   const std::array<int32_t, kGeneratorParams>& c, int owner, int k) {
    ParamBlock block = generator_block(record);
    for (int n = 0; n < kGeneratorParams; ++n) {
        block.lanes[static_cast<size_t>(n)] =
            ParamLane{first + n, n + 1, has_fade_permission(flags[n]), c[static_cast<size_t>(n)], owner};
    }
    block.count = kGeneratorParams;
    merge_generator_record(block, k);
    finish_generator_record(block);
}

// A whole generator record (all six parameters marked, none manual or
// frozen; their flag words and layer-0 bytes given) merged as
// merge_generator_record does, while the playbacks are skipped below their
// threshold or step the six plain bytes by their fixed rule: the running
// values and their one owner stay in registers and go straight to the
// engine. At the first playback of another kind the record becomes a block
// of six lanes, merged on from that playback.
void merge_whole_generator_record(int record, int first, const uint16_t* flags, const uint8_t* layer_zero) {
    std::array<int32_t, kGeneratorParams> c{};
    const bool plain = plain_generator_bytes(layer_zero);
    uint16_t every_flag = 0xFFFF;  // the steps without permission serve lanes with permission too
    for (int n = 0; n < kGeneratorParams; ++n) {
        const uint8_t zero = plain ? layer_zero[n] : resolve_generator(first + n, layer_zero[n]);
        c[static_cast<size_t>(n)] = zero == kByteNotSet ? 0 : zero;
        every_flag &= flags[n];
    }
    const size_t with_permission = has_fade_permission(every_flag) ? 1 : 0;
    int owner = 0;
    for (int k = 0; k < active_count; ++k) {
        const FixedRule& fixed = fixed_rules[static_cast<size_t>(k)];
        if (fixed.below) continue;
        const ActivePlayback& a = active_playbacks[static_cast<size_t>(k)];
        const uint8_t* raw = a.generators + first;
        const int16_t* steps = fixed.steps[with_permission];
        if (steps == nullptr || !plain_generator_bytes(raw)) {
            merge_generator_record_from(record, first, flags, c, owner, k);
            return;
        }
        for (size_t n = 0; n < kGeneratorParams; ++n) c[n] += steps[raw[n] - c[n]];
        owner = a.p;
    }
    finish_whole_generator_record(record, first, c.data(), owner);
}

// The most records one generator stream takes.
constexpr int kStreamRecords = setup::kMaxTypeChannels;

// True when each of the count bytes is a plain value (neither a preset
// reference nor not set), tested without a branch per byte.
bool plain_bytes(const uint8_t* raw, int count) {
    uint8_t any = 0;
    for (int n = 0; n < count; ++n) any |= raw[n] >= memories::kFirstEffectReference ? 1 : 0;
    return any == 0;
}

// True when none of the count bytes is a preset reference, tested without a
// branch per byte.
bool no_references(const uint8_t* raw, int count) {
    constexpr int kReferences = memories::kLastEffectReference - memories::kFirstEffectReference + 1;
    uint8_t any = 0;
    for (int n = 0; n < count; ++n) {
        any |= static_cast<uint8_t>(raw[n] - memories::kFirstEffectReference) < kReferences ? 1 : 0;
    }
    return any == 0;
}

// Layer 0's generator bytes from i = from on as running values: a byte not
// set starts at 0, a preset reference at what it resolves to.
void start_generator_stream(uint8_t* c, const uint8_t* layer_zero, int from, int bytes) {
    if (no_references(layer_zero, bytes)) {
        for (int n = 0; n < bytes; ++n) c[n] = layer_zero[n] == kByteNotSet ? 0 : layer_zero[n];
        return;
    }
    for (int n = 0; n < bytes; ++n) {
        const uint8_t zero = resolve_generator(from + n, layer_zero[n]);
        c[n] = zero == kByteNotSet ? 0 : zero;
    }
}

// The limit of each byte of a generator stream: kGeneratorLimits, record after record.
constexpr auto kStreamLimits = [] {
    std::array<uint8_t, kStreamRecords * kGeneratorParams> limits{};
    for (size_t n = 0; n < limits.size(); ++n) limits[n] = static_cast<uint8_t>(kGeneratorLimits[n % kGeneratorParams]);
    return limits;
}();

#if defined(__SSE2__)
// Eight running values c after the step towards the eight plain values v
// (16-bit lanes), each step worked out by the multiplier m as
// multiplied_step does: |d| m is split into its high and low halves, and
// the low half's top bit rounds half up.
inline __m128i step_lanes(__m128i c, __m128i v, __m128i m) {
    const __m128i d = _mm_sub_epi16(v, c);
    const __m128i sign = _mm_srai_epi16(d, 15);
    const __m128i size = _mm_sub_epi16(_mm_xor_si128(d, sign), sign);
    const __m128i step = _mm_add_epi16(_mm_mulhi_epu16(size, m), _mm_srli_epi16(_mm_mullo_epi16(size, m), 15));
    return _mm_add_epi16(c, _mm_sub_epi16(_mm_xor_si128(step, sign), sign));
}
#endif

// Each of the count running values c[n] after its step towards the plain
// byte raw[n] from the step table; where the table has a multiplier
// (step_multiplier), sixteen steps are worked out at a time and the rest
// looked up. Values and bytes lie within 0..255, so every difference is one
// the multiplier was checked on.
void step_bytes(uint8_t* c, const uint8_t* raw, int count, const int16_t* steps, int32_t multiplier) {
    int n = 0;
#if defined(__SSE2__)
    if (multiplier != kNoMultiplier) {
        const __m128i m = _mm_set1_epi16(static_cast<int16_t>(static_cast<uint16_t>(multiplier)));
        const __m128i zero = _mm_setzero_si128();
        for (; n + 16 <= count; n += 16) {
            const __m128i running = _mm_loadu_si128(reinterpret_cast<const __m128i*>(c + n));
            const __m128i values = _mm_loadu_si128(reinterpret_cast<const __m128i*>(raw + n));
            const __m128i low = step_lanes(_mm_unpacklo_epi8(running, zero), _mm_unpacklo_epi8(values, zero), m);
            const __m128i high = step_lanes(_mm_unpackhi_epi8(running, zero), _mm_unpackhi_epi8(values, zero), m);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(c + n), _mm_packus_epi16(low, high));
        }
    }
#endif
    for (; n < count; ++n) c[n] = static_cast<uint8_t>(c[n] + steps[raw[n] - c[n]]);
}

// The whole generator records first..end-1 (every parameter marked, none
// manual or frozen) merged as one stream of bytes, as
// merge_whole_generator_record merges each: while every playback is below
// its threshold or steps all the bytes by its fixed rule, each byte takes
// its steps in one tight loop and the records end with one owner. False,
// with nothing written, when a playback of another kind comes: the records
// are then merged one by one.
bool merge_generator_stream(int first, int end) {
    const int count = end - first;
    if (count < 1 || count > kStreamRecords) return false;
    const int from = (first - 1) * kGeneratorParams + 1;
    const int bytes = count * kGeneratorParams;
    const uint16_t* flags = runtime::generator_flags + from;
    const uint8_t* layer_zero = runtime::layer_generators[0] + from;
    // A table without permission serves lanes with permission too: where
    // some record has permission on all six, its steps are the same.
    uint16_t every_flag = 0xFFFF;
    for (int n = 0; n < bytes; ++n) every_flag &= flags[n];
    const size_t with_permission = has_fade_permission(every_flag) ? 1 : 0;
    // The running values stay within 0..255: a step moves a value towards a plain byte.
    std::array<uint8_t, kStreamRecords * kGeneratorParams> c;
    start_generator_stream(c.data(), layer_zero, from, bytes);
    int owner = 0;
    for (int k = 0; k < active_count; ++k) {
        const FixedRule& fixed = fixed_rules[static_cast<size_t>(k)];
        if (fixed.below) continue;
        const uint8_t* raw = active_playbacks[static_cast<size_t>(k)].generators + from;
        const int16_t* steps = fixed.steps[with_permission];
        if (steps == nullptr || !plain_bytes(raw, bytes)) return false;
        step_bytes(c.data(), raw, bytes, steps, fixed.multiplier);
        owner = active_playbacks[static_cast<size_t>(k)].p;
    }
    // The owners compared over the whole stream; the values capped at their
    // limits in one sweep, each record's six stored at once.
    if (owners_differ(flags, bytes, owner)) {
        for (int n = 0; n < bytes; ++n) take_generator_owner(from + n, owner);
    }
    for (int n = 0; n < bytes; ++n) c[static_cast<size_t>(n)] = std::min(c[static_cast<size_t>(n)], kStreamLimits[static_cast<size_t>(n)]);
    for (int r = first, n = 0; r < end; ++r, n += kGeneratorParams) {
        std::copy_n(c.data() + n, kGeneratorParams, runtime::generator_states[r].parameters.data());
    }
    return true;
}

// The merged generator parameters go to the record's generator engine.
void finish_generator_block(const ParamBlock& block) {
    if (block.count == kGeneratorParams) {
        finish_generator_record(block);
        return;
    }
    auto& parameters = runtime::generator_states[block.record].parameters;
    for (int n = 0; n < block.count; ++n) {
        const ParamLane& lane = block.lanes[static_cast<size_t>(n)];
        take_generator_owner(lane.i, lane.owner);
        const int32_t limit = lane.k == 1 ? kSwingLimit : kParameterLimit;
        parameters[static_cast<size_t>(lane.k - 1)] = static_cast<uint8_t>(std::clamp<int32_t>(lane.c, 0, limit));
    }
}

// The pan record of fixture f, or 0 when it has none in use.
int pan_record_of(int fixture) {
    const int pan = runtime::fixture_pantilt_table[static_cast<size_t>(fixture)].pan.record;
    return pan >= 1 && pan <= records_in_use() ? pan : 0;
}

void add_figure_lane(ParamBlock& block, int i) {
    ParamLane& lane = block.lanes[static_cast<size_t>(block.count++)];
    lane.i = i;
    lane.k = (i - 1) % kFigureParams + 1;
    lane.permission = has_fade_permission(runtime::figure_flags[static_cast<size_t>(i)]);
    const uint8_t zero = resolve_figure(i, runtime::layer_figures[0][i]);
    const uint8_t fraction = runtime::layer_figures_extra != nullptr ? runtime::layer_figures_extra[i] : 0;
    lane.c = zero == kByteNotSet ? 0 : zero * 256 + fraction;
    lane.owner = 0;
}

ParamBlock figure_block(int pan) {
    ParamBlock block;
    block.record = pan;
    block.unit = 256;
    block.figures = true;
    return block;
}

// The merged figure parameters go to the fixture's figure engine.
void finish_figure_block(const ParamBlock& block, int fixture) {
    for (int n = 0; n < block.count; ++n) {
        const ParamLane& lane = block.lanes[static_cast<size_t>(n)];
        if (set_owner(runtime::figure_flags[static_cast<size_t>(lane.i)], lane.owner)) redraw_owner_cell(lane.i, 2);
        const int32_t limit = lane.k <= 2 ? kSwingLimit : kParameterLimit;
        const int32_t high = std::min(lane.c / 256, limit);
        runtime::figure_states[fixture].parameters[static_cast<size_t>(lane.k - 1)] = static_cast<uint8_t>(std::max(high, 0));
    }
}

}  // namespace

int32_t blend_values(int32_t v, int32_t c, double f) { return blend(v, c, f); }


void mark_channel_dirty(int16_t record) {
    if (record < 1 || record > records_in_use() || runtime::dirty_channels == nullptr) return;
    const runtime::FunctionRecord& entry = runtime::function_record_table[record];
    int16_t target = record;
    if (entry.kind == setup::kKindFine && entry.fine_partner >= 1 && entry.fine_partner <= records_in_use()) {
        target = entry.fine_partner;
    }
    runtime::dirty_channels[target] = 1;
    mark_fixture(runtime::function_record_table[target].fixture);
}

void mark_sub_attribute_dirty(int i) {
    if (i < 1 || i > records_in_use() * kGeneratorParams || runtime::dirty_sub_channels == nullptr) return;
    runtime::dirty_sub_channels[i] = 1;
    mark_fixture(runtime::function_record_table[(i - 1) / kGeneratorParams + 1].fixture);
}

void mark_extra_dirty(int i) {
    if (i < 1 || i > fixtures_in_use() * kFigureParams || runtime::dirty_extras == nullptr) return;
    runtime::dirty_extras[i] = 1;
    mark_fixture(static_cast<int16_t>((i - 1) / kFigureParams + 1));
}

namespace {

// The tables a sweep over a layer reads and marks, fetched once: through the
// globals, every store of a mark would make the loop fetch them again.
struct MarkTables {
    const runtime::FunctionRecord* records = runtime::function_record_table;
    uint8_t* channels = runtime::dirty_channels;
    uint8_t* fixtures = runtime::dirty_fixtures;

    static bool in_range(int16_t fixture) { return fixture >= 1 && fixture <= static_cast<int>(runtime::kShowFixtures); }
    void mark_fixture(int16_t fixture) const {
        if (in_range(fixture)) fixtures[fixture] = 1;
    }
    bool fixture_marked(int16_t fixture) const { return in_range(fixture) && fixtures[fixture] == 1; }
};

// The marks of one record's value of playback p's layer, through its coarse
// record when it is a fine half.
void mark_layer_value(const MarkTables& marks, int r, int records) {
    const runtime::FunctionRecord& entry = marks.records[r];
    int target = r;
    if (entry.kind == setup::kKindFine && entry.fine_partner >= 1 && entry.fine_partner <= records) {
        target = entry.fine_partner;
    }
    marks.channels[target] = 1;
    marks.mark_fixture(marks.records[target].fixture);
}

// Every set byte's member mark, in one branch-free sweep.
void mark_set_bytes(const uint8_t* bytes, uint8_t* marks, int count) {
    for (int i = 1; i <= count; ++i) marks[i] = bytes[i] != kByteNotSet ? uint8_t{1} : marks[i];
}

// True when any of the count bytes from `first` is set (branch-free, so that
// a full or an empty layer costs the same few instructions per group).
bool any_set(const uint8_t* first, int count) {
    uint8_t all = kByteNotSet;
    for (int k = 0; k < count; ++k) all &= first[k];
    return all != kByteNotSet;
}

// One pass over the records of a layer: a set value marks its record (the
// coarse one of a fine half) and that record's fixture; a record without a
// value marks its fixture when one of its generator bytes is set (bytes may
// be null), unless the fixture is already marked.
void mark_layer_records(const uint16_t* values, const uint8_t* bytes, int records) {
    const MarkTables marks;
    for (int r = 1; r <= records; ++r) {
        if (values != nullptr && values[r] != kNotSet) {
            mark_layer_value(marks, r, records);
            if (marks.records[r].kind != setup::kKindFine) continue;  // its fixture is marked
        }
        if (bytes == nullptr) continue;
        const int16_t fixture = marks.records[r].fixture;
        if (!marks.fixture_marked(fixture) && any_set(bytes + (r - 1) * kGeneratorParams + 1, kGeneratorParams)) {
            marks.mark_fixture(fixture);
        }
    }
}

}  // namespace

// Member marks in sweeps over the layer, fixture marks per record or fixture
// with anything set: the same marks as marking every set target one by one.
void mark_playback_channels_dirty(int16_t p) {
    if (p < 1 || p > kPlaybacks || !tables_ready()) return;
    const auto layer = static_cast<size_t>(p);
    const int records = records_in_use();
    const uint16_t* values = runtime::layer_values[layer];
    const uint8_t* bytes = runtime::layer_generators[layer];
    if (bytes != nullptr) mark_set_bytes(bytes, runtime::dirty_sub_channels, records * kGeneratorParams);
    mark_layer_records(values, bytes, records);
    if (const uint8_t* figures = runtime::layer_figures[layer]; figures != nullptr) {
        const int fixtures = fixtures_in_use();
        mark_set_bytes(figures, runtime::dirty_extras, fixtures * kFigureParams);
        for (int f = 1; f <= fixtures; ++f) {
            if (runtime::dirty_fixtures[f] != 1 && any_set(figures + (f - 1) * kFigureParams + 1, kFigureParams)) {
                runtime::dirty_fixtures[f] = 1;
            }
        }
    }
}

void mark_group_channels_dirty(int16_t g) {
    if (g < 1 || g > memories::kSubmasters || !tables_ready()) return;
    const auto& members = memories::submaster_table[static_cast<size_t>(g)];
    const int records = records_in_use();
    for (int r = 1; r <= records; ++r) {
        const runtime::FunctionRecord& entry = runtime::function_record_table[r];
        if (entry.dimmer == 0 && entry.strobe == 0) continue;
        if (entry.fixture < 1 || entry.fixture > memories::kSubmasterFixtures) continue;
        if (members[static_cast<size_t>(entry.fixture)] == 1) mark_channel_dirty(static_cast<int16_t>(r));
    }
}

void mark_dimmer_channels_dirty() {
    if (!tables_ready()) return;
    if ((runtime::mode_flags & runtime::MODE_FIXTURE_STEP) != 0) {
        mark_all_channels_dirty();
        return;
    }
    const int records = records_in_use();
    for (int r = 1; r <= records; ++r) {
        const runtime::FunctionRecord& entry = runtime::function_record_table[r];
        if (entry.dimmer != 0 || entry.strobe != 0) mark_channel_dirty(static_cast<int16_t>(r));
    }
}

void mark_all_channels_dirty() {
    if (!tables_ready()) return;
    const int records = records_in_use();
    for (int r = 1; r <= records; ++r) mark_channel_dirty(static_cast<int16_t>(r));
    for (int i = 1; i <= records * kGeneratorParams; ++i) mark_sub_attribute_dirty(i);
    for (int i = 1; i <= fixtures_in_use() * kFigureParams; ++i) mark_extra_dirty(i);
}

void merge_channel_output(int16_t record) {
    prepare_single_merge();
    const runtime::FunctionRecord& entry = runtime::function_record_table[record];
    if (entry.kind == setup::kKindCoarse) {
        const int fine = fine_partner_of(record);
        if (fine != 0) merge_pair(record, fine);
        return;
    }
    if (entry.kind == 0) merge_plain_channel(record);
}

namespace {

// dimmer_range through the pass's ends of the record's type.
void pass_dimmer_range(int record, int& closed, int& open) {
    const uint8_t type = runtime::function_record_table[record].type;
    if (type >= setup::kMaxFixtureTypes) {
        dimmer_range(record, closed, open);
        return;
    }
    DimmerEnds& ends = pass_dimmer_ends[type];
    if (ends.pass != merge_pass) {
        dimmer_range(record, ends.closed, ends.open);
        ends.pass = merge_pass;
    }
    closed = ends.closed;
    open = ends.open;
}

// The crossfaded level of value v (0..255) over closed value `closed` by fraction f.
int32_t crossfaded_dimmer(int32_t v, int closed, double f) { return static_cast<int32_t>(closed + (v - closed) * f); }

// crossfaded_dimmer of every value, for place k (playback a) at threshold byte t.
const DimmerLevels& dimmer_levels_of(int k, ActivePlayback& a, uint8_t t, int closed) {
    DimmerLevels& levels = dimmer_levels[static_cast<size_t>(k)];
    if (levels.pass != merge_pass || levels.closed != closed) {
        const double f = crossfade_of(a, t);
        for (int v = 0; v <= 255; ++v) levels.level[static_cast<size_t>(v)] = static_cast<uint8_t>(crossfaded_dimmer(v, closed, f));
        levels.pass = merge_pass;
        levels.closed = closed;
    }
    return levels;
}

// A dimmer record over the playbacks, highest (lowest when inverted) taking
// precedence; fine is its fine half in use, or 0.
inline void merge_dimmer_record(int record, int fine) {
    int closed = 0;
    int open = 255;
    pass_dimmer_range(record, closed, open);
    const bool inverted = closed >= open;
    uint16_t& flags = runtime::channel_flags[record];
    const bool permission = has_fade_permission(flags);
    int32_t hi = layer_zero_value(record);
    int32_t lo = hi;
    int owner = 0;
    int winner = 0;  // the layer whose value is output
    for (int k = 0; k < active_count; ++k) {
        ActivePlayback& a = active_playbacks[static_cast<size_t>(k)];
        const uint16_t raw = a.values[record];
        const uint8_t t = a.threshold(record);
        if (raw == kNotSet || t * 257 > a.level) continue;
        owner = a.p;
        const int32_t base = inverted ? lo : hi;
        const uint16_t v = resolve_value(record, raw);
        if (v == kNotSet || v == base) continue;
        const uint8_t m = a.own_mode;
        int32_t fresh = v;
        const bool snap = ((m == kFadeWithPermission || m == kFadeLtpDimmers || m == kFadeLtpSnap) && !permission) ||
                          m == kSnapAll || m == kSnapFull;
        if (!snap) {
            if (m == kFadeLtpDimmers || m == kFadeLtpSnap) {
                fresh = blend(v, base, crossfade_of(a, t));
            } else if (a.threshold_mask == 0) {
                fresh = dimmer_levels_of(k, a, t, closed).level[v];
            } else {
                fresh = crossfaded_dimmer(v, closed, crossfade_of(a, t));
            }
        }
        if (m == kFadeLtpDimmers || m == kFadeLtpSnap) {
            hi = lo = fresh;
            winner = a.p;
        } else {
            // Highest (lowest when inverted) takes precedence, chosen without
            // a branch: which value is higher follows no pattern the
            // processor could learn.
            const bool higher = fresh > hi;
            const bool lower = fresh < lo;
            hi = higher ? fresh : hi;
            lo = lower ? fresh : lo;
            winner = (inverted ? lower : higher) ? a.p : winner;
        }
    }
    if (set_owner(flags, owner)) redraw_owner_cell(record, 0);
    runtime::output_base_values[record] = static_cast<uint16_t>(inverted ? lo : hi);
    // The fine half of a 16-bit dimmer follows the source whose value is output.
    if (fine != 0) {
        const uint16_t* layer = winner == 0 ? runtime::layer_values[0] : runtime::layer_values[static_cast<size_t>(winner)];
        const uint16_t v = resolve_value(fine, layer != nullptr ? layer[fine] : kNotSet);
        runtime::output_base_values[fine] = v == kNotSet ? 0 : v;
        set_owner(runtime::channel_flags[fine], owner);
    }
}

}  // namespace

void merge_dimmer_channel(int16_t record) {
    prepare_single_merge();
    merge_dimmer_record(record, runtime::function_record_table[record].kind == setup::kKindCoarse ? fine_partner_of(record) : 0);
}

void merge_sub_attribute_output(int i) {
    prepare_single_merge();
    ParamBlock block = generator_block((i - 1) / kGeneratorParams + 1);
    add_generator_lane(block, i, (i - 1) % kGeneratorParams + 1);
    merge_parameters(block);
    finish_generator_block(block);
}

void merge_fixture_extra_output(int i) {
    prepare_single_merge();
    const int fixture = (i - 1) / kFigureParams + 1;
    const int pan = pan_record_of(fixture);
    if (pan == 0) return;
    ParamBlock block = figure_block(pan);
    add_figure_lane(block, i);
    merge_parameters(block);
    finish_figure_block(block, fixture);
}

namespace {

bool is_manual(uint16_t flags) { return (flags & runtime::FLAG_MANUAL) != 0; }
bool is_frozen(uint16_t flags) { return (flags & runtime::FLAG_FROZEN) != 0; }
bool is_held(uint16_t flags) { return (flags & (runtime::FLAG_MANUAL | runtime::FLAG_FROZEN)) != 0; }

uint16_t manual_or_zero(int record) {
    const uint16_t v = runtime::manual_values[record];
    return v == kNotSet ? 0 : v;
}

void update_channel(int r) {
    const uint16_t flags = runtime::channel_flags[r];
    if (is_manual(flags)) {
        runtime::output_base_values[r] = manual_or_zero(r);
        if (runtime::function_record_table[r].kind == setup::kKindCoarse) {
            if (const int fine = fine_partner_of(r); fine != 0) runtime::output_base_values[fine] = manual_or_zero(fine);
        }
        return;
    }
    if (is_frozen(flags)) return;
    if (runtime::function_record_table[r].dimmer == 0) {
        merge_channel_output(static_cast<int16_t>(r));
    } else {
        merge_dimmer_channel(static_cast<int16_t>(r));
    }
}

// A marked generator parameter: the manual value goes straight to the engine,
// a frozen one keeps its value, any other joins its record's block.
void take_generator_parameter(ParamBlock& block, int i, int k, uint16_t flags, uint8_t layer_zero) {
    if (is_manual(flags)) {
        const uint8_t v = runtime::manual_generators != nullptr ? runtime::manual_generators[i] : kByteNotSet;
        runtime::generator_states[block.record].parameters[static_cast<size_t>(k - 1)] = v == kByteNotSet ? 0 : v;
        return;
    }
    if (!is_frozen(flags)) add_generator_lane(block, i, k, flags, layer_zero);
}

void take_figure_parameter(ParamBlock& block, int i) {
    const uint16_t flags = runtime::figure_flags[static_cast<size_t>(i)];
    if (is_manual(flags)) {
        const uint8_t v = runtime::manual_figures != nullptr ? runtime::manual_figures[i] : kByteNotSet;
        const int k = (i - 1) % kFigureParams;
        runtime::figure_states[(i - 1) / kFigureParams + 1].parameters[static_cast<size_t>(k)] =
            v == kByteNotSet ? 0 : v;
        return;
    }
    if (!is_frozen(flags)) add_figure_lane(block, i);
}

// True when all six generator parameters of a record are marked and none is
// manual or frozen: the whole record merges as one block.
bool whole_record_marked(const uint8_t* marks, const uint16_t* flags) {
    bool every_mark = true;
    uint16_t held = 0;
    for (int n = 0; n < kGeneratorParams; ++n) {
        every_mark &= marks[n] != 0;
        held |= flags[n];
    }
    return every_mark && !is_held(held);
}

void update_record_generators(int r) {
    // The record's part of each table, fetched once: a store of a mark
    // would make every global table pointer be fetched again.
    const int first = (r - 1) * kGeneratorParams + 1;
    uint8_t* marks = runtime::dirty_sub_channels + first;
    const uint16_t* flags = runtime::generator_flags + first;
    const uint8_t* layer_zero = runtime::layer_generators[0] + first;
    if (whole_record_marked(marks, flags)) {
        std::fill_n(marks, kGeneratorParams, uint8_t{0});
        merge_whole_generator_record(r, first, flags, layer_zero);
        return;
    }
    ParamBlock block = generator_block(r);
    for (int n = 0; n < kGeneratorParams; ++n) {
        if (marks[n] == 0) continue;
        marks[n] = 0;
        take_generator_parameter(block, first + n, n + 1, flags[n], layer_zero[n]);
    }
    if (block.count == 0) return;
    merge_parameters(block);
    finish_generator_block(block);
}

void update_fixture_figures(int f) {
    const int pan = pan_record_of(f);
    ParamBlock block = figure_block(pan);
    for (int k = 1; k <= kFigureParams; ++k) {
        const int i = (f - 1) * kFigureParams + k;
        if (runtime::dirty_extras[i] == 0) continue;
        runtime::dirty_extras[i] = 0;
        take_figure_parameter(block, i);
    }
    if (block.count == 0 || pan == 0) return;
    merge_parameters(block);
    finish_figure_block(block, f);
}

// The marked channels of records first..end-1 (a fixture's or a span's),
// each merged as its class says; two plain 8-bit channels side by side are merged together.
// A manual or frozen channel takes update_channel.
void update_fixture_channels(int first, int end) {
    const uint8_t* classes = record_classes.data();
    uint8_t* marks = runtime::dirty_channels;
    for (int r = first; r < end; ++r) {
        const uint8_t cls = classes[r];
        if (cls == kClassFine || marks[r] == 0) continue;
        marks[r] = 0;
        if (is_held(runtime::channel_flags[r])) {
            update_channel(r);
            continue;
        }
        switch (cls) {
        case kClassPlain:
            if (r + 1 < end && classes[r + 1] == kClassPlain && marks[r + 1] != 0 &&
                !is_held(runtime::channel_flags[r + 1])) {
                marks[r + 1] = 0;
                merge_plain_channel_pair(r, r + 1);
                ++r;
            } else {
                merge_plain_channel(r);
            }
            break;
        case kClassDimmer: merge_dimmer_record(r, 0); break;
        case kClassDimmerPair: merge_dimmer_record(r, runtime::function_record_table[r].fine_partner); break;
        case kClassPair: merge_pair(r, runtime::function_record_table[r].fine_partner); break;
        default: break;
        }
    }
}

// True when every generator parameter of records first..end-1 is marked and
// none is manual or frozen, tested over their bytes in one sweep.
bool whole_records_marked(int first, int end) {
    const int from = (first - 1) * kGeneratorParams + 1;
    const int bytes = (end - first) * kGeneratorParams;
    const uint8_t* marks = runtime::dirty_sub_channels + from;
    const uint16_t* flags = runtime::generator_flags + from;
    uint8_t every_mark = 1;
    uint16_t held = 0;
    for (int n = 0; n < bytes; ++n) {
        every_mark &= marks[n] != 0 ? 1 : 0;
        held |= flags[n];
    }
    return every_mark != 0 && !is_held(held);
}

// Records first..end-1 (at most kStreamRecords), each merging its generator
// parameters: when all are marked and none is held, the marks are cleared in
// one sweep and the records merged as a stream (else whole, one by one).
void update_whole_generators(int first, int end) {
    if (!whole_records_marked(first, end)) {
        for (int r = first; r < end; ++r) update_record_generators(r);
        return;
    }
    const int from = (first - 1) * kGeneratorParams + 1;
    std::fill_n(runtime::dirty_sub_channels + from, (end - first) * kGeneratorParams, uint8_t{0});
    if (merge_generator_stream(first, end)) return;
    const uint16_t* flags = runtime::generator_flags + from;
    const uint8_t* layer_zero = runtime::layer_generators[0] + from;
    for (int r = first; r < end; ++r, flags += kGeneratorParams, layer_zero += kGeneratorParams) {
        merge_whole_generator_record(r, (r - 1) * kGeneratorParams + 1, flags, layer_zero);
    }
}

// The marked generator parameters of records first..end-1: each run of
// records that merge their parameters taken kStreamRecords at a time. The
// marks of fine halves and pan and tilt records wait: the figure engine
// drives these records.
void update_generators(int first, int end) {
    const uint8_t* merged = record_generators.data();
    for (int r = first; r < end;) {
        if (merged[r] == 0) {
            ++r;
            continue;
        }
        const int to = std::min<int>(end, r + kStreamRecords);
        int last = r + 1;  // the end of the run within the chunk
        while (last < to && merged[last] != 0) ++last;
        update_whole_generators(r, last);
        r = last;
    }
}

void update_fixture_figures_if_any(int f) {
    if (runtime::fixture_pantilt_table[static_cast<size_t>(f)].kind == 0 || runtime::layer_figures[0] == nullptr) return;
    update_fixture_figures(f);
}

// Marked fixtures from..to, each joining the next (fixture_joins_next): their
// records lie end to end, so the run is updated as one span of records, in
// long loops. A single fixture is a run of one (a fixture without records
// spans none).
void update_fixture_run(int from, int to) {
    const int first = fixture_records.first[static_cast<size_t>(from)];
    const int end = fixture_records.first[static_cast<size_t>(to)] + fixture_records.count[static_cast<size_t>(to)];
    update_fixture_channels(first, end);
    update_generators(first, end);
    for (int f = from; f <= to; ++f) update_fixture_figures_if_any(f);
}

}  // namespace

void update_dirty_outputs() {
    if (!tables_ready()) return;
    const int records = records_in_use();
    const int fixtures = fixtures_in_use();
    bool any = false;
    for (int f = 1; f <= fixtures && !any; ++f) any = runtime::dirty_fixtures[f] == 1;
    if (any) {
        if (fixture_records.gather_if_rebuilt(records, runtime::fixture_table_builds)) classify_records(records);
        gather_active_playbacks();
        in_pass = true;
        uint8_t* marks = runtime::dirty_fixtures;
        for (int f = 1; f <= fixtures; ++f) {
            if (marks[f] != 1) continue;
            int to = f;  // the last fixture of the run of marked fixtures that join
            while (to < fixtures && fixture_joins_next[static_cast<size_t>(to)] != 0 && marks[to + 1] == 1) ++to;
            std::fill(marks + f, marks + to + 1, uint8_t{0});
            update_fixture_run(f, to);
            f = to;
        }
        in_pass = false;
    }
    programmer::run_figures_tick();
    programmer::run_generators_tick();
}

namespace {

// A point-cue fade of a released element restarts standing at the level the
// hand gave it: its FROM, TO and GO target all hold that level, and the value
// stays, so the next GO fades from the level on stage. Any pending GO is
// dropped: the operator's level stands until the next cue.
template <typename T>
void restart_cue_fade(runtime::CueFadeRecord* records, int index, T level, T* from, T* to, T* target) {
    if (records == nullptr) return;
    runtime::CueFadeRecord& fade = records[index];
    if (fade.state == 0) return;
    const uint16_t running_cue = fade.running_cue;
    fade = runtime::CueFadeRecord{};
    fade.state = 1;
    fade.running_fade_mode = kFadeAll;
    fade.phase_base = runtime::show_time;
    fade.running_delay_out = runtime::kEndlessTime_ms;
    fade.running_cue = running_cue;
    fade.pending_cue = running_cue;
    for (T* image : {from, to, target}) {
        if (image != nullptr) image[index] = level;
    }
}

constexpr int kPointCueSource = runtime::kStepSources;

}  // namespace

void release_programmer_value(int16_t record) {
    if (record < 1 || record > records_in_use() || !tables_ready()) return;
    uint16_t& flags = runtime::channel_flags[record];
    if (!is_manual(flags)) return;
    flags = static_cast<uint16_t>(flags & ~runtime::FLAG_MANUAL);
    const uint16_t manual = runtime::manual_values[record];
    const runtime::SequenceStepBuffer& fade = runtime::sequence_step_buffers[kPointCueSource];
    restart_cue_fade(runtime::cue_fade_records.channels, record, manual, fade.previous_values, fade.current_values,
                     runtime::sequence_step_buffers[kGoTargetSource].current_values);
    if (owner_of(flags) == 0) runtime::layer_values[0][record] = manual;
    runtime::manual_values[record] = kNotSet;
    mark_channel_dirty(record);
}

void release_programmer_sub_attribute_value(int i) {
    if (i < 1 || i > records_in_use() * kGeneratorParams || !tables_ready() || runtime::manual_generators == nullptr)
        return;
    uint16_t& flags = runtime::generator_flags[i];
    if (!is_manual(flags)) return;
    flags = static_cast<uint16_t>(flags & ~runtime::FLAG_MANUAL);
    const uint8_t manual = runtime::manual_generators[i];
    const runtime::SequenceStepBuffer& fade = runtime::sequence_step_buffers[kPointCueSource];
    restart_cue_fade(runtime::cue_fade_records.sub_channels, i, manual, fade.previous_generators,
                     fade.current_generators, runtime::sequence_step_buffers[kGoTargetSource].current_generators);
    if (owner_of(flags) == 0) runtime::layer_generators[0][i] = manual;
    runtime::manual_generators[i] = kByteNotSet;
    mark_sub_attribute_dirty(i);
}

void release_programmer_extra_value(int i) {
    if (i < 1 || i > fixtures_in_use() * kFigureParams || !tables_ready() || runtime::manual_figures == nullptr ||
        runtime::layer_figures[0] == nullptr)
        return;
    uint16_t& flags = runtime::figure_flags[static_cast<size_t>(i)];
    if (!is_manual(flags)) return;
    flags = static_cast<uint16_t>(flags & ~runtime::FLAG_MANUAL);
    const uint8_t manual = runtime::manual_figures[i];
    const runtime::SequenceStepBuffer& fade = runtime::sequence_step_buffers[kPointCueSource];
    restart_cue_fade(runtime::cue_fade_records.extras, i, manual, fade.previous_figures, fade.current_figures,
                     runtime::sequence_step_buffers[kGoTargetSource].current_figures);
    if (owner_of(flags) == 0) runtime::layer_figures[0][i] = manual;
    runtime::manual_figures[i] = kByteNotSet;
    mark_extra_dirty(i);
}

void release_all_programmer_values() {
    if (!tables_ready()) return;
    const int records = records_in_use();
    for (int r = 1; r <= records; ++r) release_programmer_value(static_cast<int16_t>(r));
    for (int i = 1; i <= records * kGeneratorParams; ++i) release_programmer_sub_attribute_value(i);
    for (int i = 1; i <= fixtures_in_use() * kFigureParams; ++i) release_programmer_extra_value(i);
}

void build_playback_fade_modes(int16_t p) {
    if (p < 1 || p > kPlaybacks || !tables_ready()) return;
    auto& table = playback_fade_modes[static_cast<size_t>(p)];
    const uint8_t mode = stored_fade_mode(p);
    const int records = records_in_use();
    if (mode != kFadeLtpSnap) {
        table.fill(mode);
        uniform_fade_modes[static_cast<size_t>(p)] = mode;
        return;
    }
    uniform_fade_modes[static_cast<size_t>(p)] = kMixedModes;
    // Every fixture starts dark, so that one without a dimmer never reads an
    // earlier build's answer.
    fixture_dimmer_open.fill(0);
    for (int r = 1; r <= records; ++r) {
        const runtime::FunctionRecord& entry = runtime::function_record_table[r];
        if (entry.dimmer == 0) continue;
        const bool lit = runtime::output_base_values[r] >= 1;
        table[static_cast<size_t>(r)] = lit ? kFadeLtpDimmers : kFadeLtpSnap;
        if (entry.fixture >= 1 && entry.fixture <= static_cast<int>(runtime::kShowFixtures)) {
            fixture_dimmer_open[static_cast<size_t>(entry.fixture)] = lit ? 1 : 0;
        }
    }
    for (int r = 1; r <= records; ++r) {
        const runtime::FunctionRecord& entry = runtime::function_record_table[r];
        if (entry.dimmer != 0) continue;
        const bool open = entry.fixture >= 1 && entry.fixture <= static_cast<int>(runtime::kShowFixtures) &&
                          fixture_dimmer_open[static_cast<size_t>(entry.fixture)] == 1;
        table[static_cast<size_t>(r)] = open ? kFadeWithPermission : kFadeLtpSnap;
    }
}

void dimmer_range(int record, int& closed, int& open) {
    closed = 0;
    open = 255;
    const setup::FixtureTypeDef* type = setup::type_def_of_index(runtime::function_record_table[record].type);
    if (type == nullptr) return;
    closed = type->u8(setup::kTypeDimmerClosed);
    open = type->u8(setup::kTypeDimmerClosed + 1);
}

}  // namespace playback
