// The output merge on the demo rig: priorities, blends, thresholds and fade
// modes checked against a small model of the rule; dimmers, 16-bit pairs,
// generator and figure parameters, the manual layer, frozen channels and the
// dirty marks that decide what is merged.
#include "playback/output_merge.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <random>
#include <vector>

#include "memories/presets.h"
#include "merge_test_rig.h"
#include "runtime/console_flags.h"
#include "runtime/fixture_tables.h"
#include "setup/fixture_type.h"
#include "setup/setup_data.h"

namespace {

using namespace merge_test;
using playback::kFadeAll;
using playback::kFadeLtpDimmers;
using playback::kFadeLtpSnap;
using playback::kFadeWithPermission;
using playback::kSnapAll;
using playback::kSnapFull;
constexpr uint16_t kNotSet = 65535;

// ---------------------------------------------------------------- the model

struct Source {
    int p = 1;
    int32_t level = 65535;   // below 1285 the playback is not active
    uint8_t threshold = 0;
    uint8_t mode = kFadeAll;
    uint16_t value = kNotSet;
};

struct Result {
    int value = 0;
    int owner = 0;
};

// The rule for an 8-bit channel without the dimmer flag, written plainly:
// the layer-0 value, then every active playback from 42 down to 1; one whose
// threshold is reached (or whose mode is 5) owns the channel and snaps or
// blends its value over what is there.
Result model(uint16_t layer0, bool permission, std::vector<Source> sources) {
    std::sort(sources.begin(), sources.end(), [](const Source& a, const Source& b) { return a.p > b.p; });
    Result r{layer0 == kNotSet ? 0 : layer0, 0};
    for (const Source& s : sources) {
        if (s.level < 1285 || s.value == kNotSet) continue;
        const double t = s.threshold * 257.0;
        const double tc = t >= 65535 ? 65534 : std::max(t, 1285.0);
        double f = 0;
        bool snap = false;
        if (s.mode == 5) {
            f = s.level < tc ? s.level / tc : 1.0;
            snap = !permission;
        } else {
            if (t > s.level) continue;
            f = std::max(0.0, (s.level - tc) / (65535.0 - tc));
            snap = ((s.mode == 0 || s.mode == 4) && !permission) || s.mode == 2 || s.mode == 3;
        }
        r.owner = s.p;
        if (s.value == r.value) continue;
        r.value = snap ? s.value : static_cast<int>(std::floor(s.value * f + r.value * (1.0 - f) + 0.5));
    }
    return r;
}

class OutputMerge : public MergeRig {
protected:
    // Puts the sources on stage for record r and merges it once.
    Result merge_record(int16_t r, uint16_t layer0, bool permission, const std::vector<Source>& sources) {
        set_permission(r, permission);
        set_value(0, r, layer0);
        for (const Source& s : sources) {
            run_playback(s.p, s.level, s.mode);
            set_value(s.p, r, s.value);
            set_threshold(s.p, r, s.threshold);
        }
        playback::mark_channel_dirty(r);
        merge_now();
        Result out{base(r), owner(r)};
        for (const Source& s : sources) {
            stop_playback(s.p);
            clear_layer(s.p);
        }
        return out;
    }
};

// The merge's known cases, each against the model and against its
// worked-out figure.
TEST_F(OutputMerge, TableOfCasesAgainstTheModelAndTheGivenFigures) {
    struct Case {
        const char* name;
        uint16_t layer0;
        bool permission;
        std::vector<Source> sources;
        Result expected;
    };
    const std::vector<Case> cases = {
        {"no playback: the live layer, no owner", 77, true, {}, {77, 0}},
        {"live layer not set counts as 0", kNotSet, true, {}, {0, 0}},
        {"two snaps: the lower-numbered wins and owns",
         10, true, {{3, 65535, 0, kSnapAll, 50}, {10, 65535, 0, kSnapAll, 200}}, {50, 3}},
        {"crossfade at full over a snap: f = 1",
         10, true, {{3, 65535, 0, kFadeAll, 60}, {10, 65535, 0, kSnapAll, 200}}, {60, 3}},
        {"crossfade at its threshold over a snap: f = 0",
         10, true, {{3, 100 * 257, 100, kFadeAll, 60}, {10, 65535, 0, kSnapAll, 200}}, {200, 3}},
        {"threshold 0 at the start level: f = 0", 40, true, {{1, 1285, 0, kFadeAll, 240}}, {40, 1}},
        {"threshold 0 at full: f = 1", 40, true, {{1, 65535, 0, kFadeAll, 240}}, {240, 1}},
        {"threshold 255 below full does not qualify", 40, true, {{1, 65534, 255, kFadeAll, 240}}, {40, 0}},
        {"threshold 255 at full: f = 1", 40, true, {{1, 65535, 255, kFadeAll, 240}}, {240, 1}},
        {"threshold just above the level", 40, true, {{1, 2 * 257 * 10 - 1, 20, kSnapAll, 240}}, {40, 0}},
        {"127.5 rounds up", 0, true, {{1, 33410, 0, kFadeAll, 255}}, {128, 1}},
        {"127.49 rounds down", 0, true, {{1, 33409, 0, kFadeAll, 255}}, {127, 1}},
        {"mode 0 without fade permission snaps", 0, false, {{1, 20000, 0, kFadeWithPermission, 200}}, {200, 1}},
        {"mode 0 with fade permission fades", 0, true, {{1, 33410, 0, kFadeWithPermission, 200}}, {100, 1}},
        {"mode 3 snaps at the threshold", 0, true, {{1, 33410, 0, kSnapFull, 200}}, {200, 1}},
        {"mode 4 is mode 0 for a non-dimmer", 0, false, {{1, 20000, 0, kFadeLtpDimmers, 90}}, {90, 1}},
        {"entry 5 without permission snaps whatever the threshold",
         0, false, {{1, 1285, 255, kFadeLtpSnap, 180}}, {180, 1}},
        {"entry 5 with permission: complete at the threshold",
         0, true, {{1, 100 * 257, 100, kFadeLtpSnap, 180}}, {180, 1}},
        {"entry 5 with permission: half way to the threshold",
         0, true, {{1, 50 * 257, 100, kFadeLtpSnap, 180}}, {90, 1}},
        {"crossfade blends from what the higher playbacks made",
         0, true, {{2, 33410, 0, kFadeAll, 200}, {9, 65535, 0, kSnapAll, 100}}, {150, 2}},
        {"a stopped playback takes no part", 30, true, {{1, 1000, 0, kSnapAll, 200}}, {30, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Result want = model(c.layer0, c.permission, c.sources);
        EXPECT_EQ(want.value, c.expected.value) << "model";
        EXPECT_EQ(want.owner, c.expected.owner) << "model";
        const Result got = merge_record(kFocus, c.layer0, c.permission, c.sources);
        EXPECT_EQ(got.value, c.expected.value);
        EXPECT_EQ(got.owner, c.expected.owner);
    }
}

// Random stages of up to four playbacks, each merged and modelled.
TEST_F(OutputMerge, RandomStagesFollowTheModel) {
    std::mt19937 random(20261210);
    auto pick = [&random](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
    for (int round = 0; round < 300; ++round) {
        std::vector<Source> sources;
        std::array<bool, 43> taken{};
        const int n = pick(0, 4);
        for (int k = 0; k < n; ++k) {
            int p = pick(1, 42);
            while (taken[static_cast<size_t>(p)]) p = p % 42 + 1;
            taken[static_cast<size_t>(p)] = true;
            const auto value = static_cast<uint16_t>(pick(0, 9) == 0 ? kNotSet : pick(0, 255));
            const uint8_t thresholds[] = {0, 1, 5, 100, 200, 254, 255};
            sources.push_back({p, pick(0, 9) == 0 ? 65535 : pick(0, 65535),
                               thresholds[pick(0, 6)], static_cast<uint8_t>(pick(0, 5)), value});
        }
        const auto layer0 = static_cast<uint16_t>(pick(0, 5) == 0 ? kNotSet : pick(0, 255));
        const bool permission = pick(0, 1) == 1;
        const Result want = model(layer0, permission, sources);
        const Result got = merge_record(kFocus, layer0, permission, sources);
        ASSERT_EQ(got.value, want.value) << "round " << round;
        ASSERT_EQ(got.owner, want.owner) << "round " << round;
    }
}

// Writes reach the merge through their marks, a poll after each: the result
// does not depend on the order in which the layers were written.
TEST_F(OutputMerge, EveryOrderOfTheWritesGivesTheSameOutput) {
    const std::vector<Source> sources = {
        {4, 40000, 20, kFadeAll, 210}, {7, 65535, 0, kSnapAll, 90}, {12, 30000, 0, kFadeAll, 30}};
    const Result want = model(15, true, sources);
    std::array<int, 3> order = {0, 1, 2};
    do {
        set_permission(kFocus, true);
        set_value(0, kFocus, 15);
        playback::mark_channel_dirty(kFocus);
        merge_now();
        for (const int k : order) {
            const Source& s = sources[static_cast<size_t>(k)];
            run_playback(s.p, s.level, s.mode);
            set_threshold(s.p, kFocus, s.threshold);
            set_value(s.p, kFocus, s.value);
            playback::mark_playback_channels_dirty(static_cast<int16_t>(s.p));
            merge_now();
        }
        EXPECT_EQ(base(kFocus), want.value);
        EXPECT_EQ(owner(kFocus), want.owner);
        for (const Source& s : sources) {
            stop_playback(s.p);
            clear_layer(s.p);
        }
    } while (std::next_permutation(order.begin(), order.end()));
}

TEST_F(OutputMerge, PresetReferencesResolvePerRecordAndAnEmptyPresetStillOwns) {
    static std::array<uint16_t, runtime::kShowRecords + 1> preset5;
    preset5.fill(kNotSet);
    preset5[kFocus] = 120;
    memories::value_preset_table[5] = preset5.data();
    const Result resolved = merge_record(kFocus, 10, true, {{6, 65535, 0, kSnapAll, 1005}});
    memories::value_preset_table[5] = nullptr;
    EXPECT_EQ(resolved.value, 120);
    EXPECT_EQ(resolved.owner, 6);
    const Result empty = merge_record(kFocus, 10, true, {{6, 65535, 0, kSnapAll, 1005}});
    EXPECT_EQ(empty.value, 10);
    EXPECT_EQ(empty.owner, 6);
}

// ---------------------------------------------------------------- marks

TEST_F(OutputMerge, OnlyMarkedMembersAreMerged) {
    run_playback(1, 65535, kSnapAll);
    set_value(1, kFocus, 200);
    set_value(1, kColourWheel, 50);
    merge_now();
    EXPECT_EQ(base(kFocus), 0) << "written without a mark: not merged";
    playback::mark_channel_dirty(kFocus);
    merge_now();
    EXPECT_EQ(base(kFocus), 200);
    EXPECT_EQ(base(kColourWheel), 0) << "same fixture, not marked";
    EXPECT_EQ(runtime::dirty_channels[kFocus], 0);
    EXPECT_EQ(runtime::dirty_fixtures[1], 0);
    // A member mark without its fixture's mark waits.
    runtime::dirty_channels[kColourWheel] = 1;
    merge_now();
    EXPECT_EQ(base(kColourWheel), 0);
    runtime::dirty_fixtures[1] = 1;
    merge_now();
    EXPECT_EQ(base(kColourWheel), 50);
}

// The merge keeps each fixture's records from one table build to the next.
// A rebuild that swaps the records of fixtures 11 and 12 (as many records as
// before) must be seen: a mark on fixture 11's new record merges it.
TEST_F(OutputMerge, ATableRebuildRegathersTheRecordsOfEachFixture) {
    run_playback(1, 65535, kSnapAll);
    set_value(1, kDimmer11, 100);
    playback::mark_channel_dirty(kDimmer11);
    merge_now();
    ASSERT_EQ(base(kDimmer11), 100);

    setup::FixtureRecord eleven = setup::read_fixture(setup::setup_data, 11);
    setup::FixtureRecord twelve = setup::read_fixture(setup::setup_data, 12);
    std::swap(eleven.first_record, twelve.first_record);
    setup::write_fixture(setup::setup_data, 11, eleven);
    setup::write_fixture(setup::setup_data, 12, twelve);
    const int records = runtime::function_record_count;
    runtime::init_fixture_tables();
    ASSERT_EQ(runtime::function_record_count, records);
    ASSERT_EQ(runtime::function_record_table[kDimmer12].fixture, 11);
    merge_now();  // whatever the rebuild marked

    set_value(1, kDimmer12, 60);
    playback::mark_channel_dirty(kDimmer12);
    merge_now();
    EXPECT_EQ(base(kDimmer12), 60) << "fixture 11's record after the rebuild";
    EXPECT_EQ(runtime::dirty_channels[kDimmer12], 0);
}

TEST_F(OutputMerge, APlaybackLevelChangeMarksEverySetTargetOfItsLayer) {
    run_playback(2, 65535, kSnapAll);
    set_value(2, kFocus, 10);
    set_value(2, kDimmer12, 20);
    runtime::layer_generators[2][(kFocus - 1) * 6 + 1] = 5;
    runtime::layer_figures[2][3] = 7;
    playback::mark_playback_channels_dirty(2);
    EXPECT_EQ(runtime::dirty_channels[kFocus], 1);
    EXPECT_EQ(runtime::dirty_channels[kDimmer12], 1);
    EXPECT_EQ(runtime::dirty_channels[kColourWheel], 0);
    EXPECT_EQ(runtime::dirty_sub_channels[(kFocus - 1) * 6 + 1], 1);
    EXPECT_EQ(runtime::dirty_extras[3], 1);
    EXPECT_EQ(runtime::dirty_fixtures[1], 1);
    EXPECT_EQ(runtime::dirty_fixtures[12], 1);
    EXPECT_EQ(runtime::dirty_fixtures[11], 0);
}

// Each kind of set target alone marks its own fixture and member (a fine
// half through its coarse record), whatever the earlier fixtures hold.
TEST_F(OutputMerge, EachKindOfSetTargetAloneMarksItsFixture) {
    struct Case {
        const char* what;
        int16_t value_record;  // 0: none
        int generator;         // 0: none
        int figure;            // 0: none
        int16_t marked_record; // 0: no record marked
        int fixture;
    };
    const int dimmer12_generator = (kDimmer12 - 1) * 6 + 4;
    const int fixture12_figure = 11 * 10 + 2;
    const Case cases[] = {
        {"fine half's value", kPanFine, 0, 0, kPan, 1},
        {"generator byte of a record without value", 0, dimmer12_generator, 0, 0, 12},
        {"figure byte of a fixture without values", 0, 0, fixture12_figure, 0, 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::fill_n(runtime::dirty_channels, runtime::kShowRecords + 1, uint8_t{0});
        std::fill_n(runtime::dirty_fixtures, runtime::kShowFixtures + 1, uint8_t{0});
        clear_layer(2);
        run_playback(2, 65535, kSnapAll);
        if (c.value_record != 0) set_value(2, c.value_record, 40);
        if (c.generator != 0) runtime::layer_generators[2][c.generator] = 9;
        if (c.figure != 0) runtime::layer_figures[2][c.figure] = 9;
        playback::mark_playback_channels_dirty(2);
        std::vector<int> fixtures;
        for (int f = 1; f <= setup::fixture_count; ++f) {
            if (runtime::dirty_fixtures[f] != 0) fixtures.push_back(f);
        }
        std::vector<int> records;
        for (int r = 1; r <= runtime::function_record_count; ++r) {
            if (runtime::dirty_channels[r] != 0) records.push_back(r);
        }
        EXPECT_EQ(fixtures, std::vector<int>{c.fixture});
        EXPECT_EQ(records, c.marked_record != 0 ? std::vector<int>{c.marked_record} : std::vector<int>{});
        if (c.generator != 0) {
            EXPECT_EQ(runtime::dirty_sub_channels[c.generator], 1);
        }
        if (c.figure != 0) {
            EXPECT_EQ(runtime::dirty_extras[c.figure], 1);
        }
    }
}

// ---------------------------------------------------------------- manual, frozen

TEST_F(OutputMerge, ManualValueOverridesAndItsReleaseHandsBackToTheLayers) {
    run_playback(1, 65535, kSnapAll);
    set_value(1, kFocus, 200);
    runtime::channel_flags[kFocus] |= runtime::FLAG_MANUAL;
    runtime::manual_values[kFocus] = 33;
    playback::mark_channel_dirty(kFocus);
    merge_now();
    EXPECT_EQ(base(kFocus), 33);
    // Released while playback 1 owns it: the playback takes over, layer 0 stays.
    playback::merge_channel_output(kFocus);
    ASSERT_EQ(owner(kFocus), 1);
    set_value(0, kFocus, 12);
    playback::release_programmer_value(kFocus);
    EXPECT_EQ(runtime::channel_flags[kFocus] & runtime::FLAG_MANUAL, 0);
    EXPECT_EQ(runtime::manual_values[kFocus], kNotSet);
    EXPECT_EQ(runtime::layer_values[0][kFocus], 12);
    merge_now();
    EXPECT_EQ(base(kFocus), 200);
    // Released with no owner: layer 0 keeps the hand-set value.
    stop_playback(1);
    playback::mark_channel_dirty(kFocus);
    merge_now();
    runtime::channel_flags[kFocus] |= runtime::FLAG_MANUAL;
    runtime::manual_values[kFocus] = 44;
    playback::release_programmer_value(kFocus);
    EXPECT_EQ(runtime::layer_values[0][kFocus], 44);
    merge_now();
    EXPECT_EQ(base(kFocus), 44);
}

TEST_F(OutputMerge, FrozenChannelKeepsItsOutputUntilUnfrozenAndMarked) {
    set_value(0, kFocus, 70);
    playback::mark_channel_dirty(kFocus);
    merge_now();
    runtime::channel_flags[kFocus] |= runtime::FLAG_FROZEN;
    run_playback(3, 65535, kSnapAll);
    set_value(3, kFocus, 250);
    playback::mark_playback_channels_dirty(3);
    merge_now();
    EXPECT_EQ(base(kFocus), 70);
    runtime::channel_flags[kFocus] &= static_cast<uint16_t>(~runtime::FLAG_FROZEN);
    merge_now();
    EXPECT_EQ(base(kFocus), 70) << "lifting the freeze alone merges nothing";
    playback::mark_channel_dirty(kFocus);
    merge_now();
    EXPECT_EQ(base(kFocus), 250);
}

// ---------------------------------------------------------------- dimmers

TEST_F(OutputMerge, DimmerRuleHighestLowestOrLatest) {
    struct Case {
        const char* name;
        bool inverted;
        std::vector<Source> sources;
        int expected;
    };
    const std::vector<Case> cases = {
        {"highest of two snaps", false, {{1, 65535, 0, kSnapAll, 90}, {5, 65535, 0, kSnapAll, 200}}, 200},
        {"mode 1 scales up from closed", false, {{1, 33410, 0, kFadeAll, 200}}, 100},
        {"inverted: lowest wins", true, {{1, 65535, 0, kSnapAll, 90}, {5, 65535, 0, kSnapAll, 40}}, 40},
        {"LTP: the lower-numbered playback's value even when darker",
         false, {{1, 65535, 0, kFadeLtpDimmers, 30}, {5, 65535, 0, kSnapAll, 200}}, 30},
        {"below threshold takes no part", false, {{1, 1285, 200, kSnapAll, 255}}, 0},
    };
    setup::FixtureTypeDef* type = setup::fixture_type_defs[3];  // DIMMER
    ASSERT_NE(type, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        type->bytes[setup::kTypeDimmerClosed] = c.inverted ? 255 : 0;
        type->bytes[setup::kTypeDimmerClosed + 1] = c.inverted ? 0 : 255;
        set_value(0, kDimmer11, c.inverted ? 255 : 0);
        for (const Source& s : c.sources) {
            run_playback(s.p, s.level, s.mode);
            set_value(s.p, kDimmer11, s.value);
            set_threshold(s.p, kDimmer11, s.threshold);
        }
        playback::mark_channel_dirty(kDimmer11);
        merge_now();
        EXPECT_EQ(base(kDimmer11), c.expected);
        for (const Source& s : c.sources) {
            stop_playback(s.p);
            clear_layer(s.p);
        }
    }
}

// ---------------------------------------------------------------- 16-bit pairs

// One playback crossfading (fade mode 1, level 33410: fraction one half)
// the dimmers of two types in one pass, one of them inverted: each scales
// from its own closed value, 200 over closed 0 to 100 and 40 over closed
// 255 to 147 (the lower of that and layer 0's 255).
TEST_F(OutputMerge, DimmersOfANormalAndAnInvertedTypeScaleFromTheirOwnClosedValues) {
    setup::FixtureTypeDef* inverted = setup::fixture_type_defs[3];  // DIMMER
    const setup::FixtureTypeDef* normal = setup::type_def_of_index(runtime::function_record_table[kIntensity].type);
    ASSERT_NE(inverted, nullptr);
    ASSERT_NE(normal, nullptr);
    ASSERT_NE(normal, inverted);
    ASSERT_NE(runtime::function_record_table[kIntensity].dimmer, 0);
    ASSERT_EQ(normal->u8(setup::kTypeDimmerClosed), 0);
    inverted->bytes[setup::kTypeDimmerClosed] = 255;
    inverted->bytes[setup::kTypeDimmerClosed + 1] = 0;
    set_value(0, kIntensity, 0);
    set_value(0, kDimmer11, 255);
    run_playback(1, 33410, kFadeAll);
    set_value(1, kIntensity, 200);
    set_value(1, kDimmer11, 40);
    playback::mark_channel_dirty(kIntensity);
    playback::mark_channel_dirty(kDimmer11);
    merge_now();
    EXPECT_EQ(base(kIntensity), 100);
    EXPECT_EQ(base(kDimmer11), 147);
}

TEST_F(OutputMerge, SixteenBitPairCrossfadesOnCoarseAndFine) {
    set_value(0, kPan, 0);
    set_value(0, kPanFine, 0);
    run_playback(1, 33410, kFadeAll);  // f = 0.5
    set_value(1, kPan, 1);
    set_value(1, kPanFine, 0);
    playback::mark_playback_channels_dirty(1);
    merge_now();
    // Half of 256 (1 x 256 + 0) is 128: coarse 0, fine 128.
    EXPECT_EQ(base(kPan), 0);
    EXPECT_EQ(base(kPanFine), 128);
    EXPECT_EQ(owner(kPan), 1);
    EXPECT_EQ(owner(kPanFine), 1);
}

TEST_F(OutputMerge, FineRangesMapOntoTheFullByteAndADegenerateRangeCountsAsFull) {
    struct Case {
        const char* name;
        uint8_t min, max;
        uint16_t fine;
        int coarse_out, fine_out;
    };
    const Case cases[] = {
        {"0..255 stands", 0, 255, 77, 100, 77},
        {"0..127: 127 is the top of the fine byte", 0, 127, 127, 100, 127},
        {"0..127: 64 maps to 129 and back", 0, 127, 64, 100, 64},
        {"min = max counts as 0..255", 100, 100, 77, 100, 77},
        {"max below min counts as 0..255", 200, 10, 77, 100, 77},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        runtime::function_record_table[kPanFine].range_min = c.min;
        runtime::function_record_table[kPanFine].range_max = c.max;
        run_playback(1, 65535, kSnapAll);
        set_value(1, kPan, 100);
        set_value(1, kPanFine, c.fine);
        playback::mark_channel_dirty(kPanFine);  // the fine half marks its coarse half
        merge_now();
        EXPECT_EQ(base(kPan), c.coarse_out);
        EXPECT_EQ(base(kPanFine), c.fine_out);
    }
}

TEST_F(OutputMerge, ManualPairWithAnUnsetFinePartnerOutputsZero) {
    runtime::output_base_values[kPanFine] = 99;
    runtime::channel_flags[kPan] |= runtime::FLAG_MANUAL;
    runtime::manual_values[kPan] = 120;
    runtime::manual_values[kPanFine] = kNotSet;
    playback::mark_channel_dirty(kPan);
    merge_now();
    EXPECT_EQ(base(kPan), 120);
    EXPECT_EQ(base(kPanFine), 0);
}

// A dimmer that is the coarse half of a pair: its fine half follows the
// source whose value is output, not a stale value.
TEST_F(OutputMerge, SixteenBitDimmerWritesItsFineHalf) {
    constexpr int16_t kFineOfDimmer = 15;  // fixture 1's P/T SPEED, made the fine half here
    runtime::function_record_table[kIntensity].kind = setup::kKindCoarse;
    runtime::function_record_table[kIntensity].fine_partner = kFineOfDimmer;
    runtime::function_record_table[kFineOfDimmer].kind = setup::kKindFine;
    runtime::function_record_table[kFineOfDimmer].fine_partner = kIntensity;
    ++runtime::fixture_table_builds;  // the records changed, as by a table build
    runtime::output_base_values[kFineOfDimmer] = 222;
    set_value(0, kIntensity, kNotSet);
    set_value(0, kFineOfDimmer, kNotSet);
    run_playback(1, 65535, kSnapAll);
    set_value(1, kIntensity, 180);
    set_value(1, kFineOfDimmer, 17);
    playback::mark_playback_channels_dirty(1);
    merge_now();
    EXPECT_EQ(base(kIntensity), 180);
    EXPECT_EQ(base(kFineOfDimmer), 17);
    stop_playback(1);
    playback::mark_channel_dirty(kIntensity);
    merge_now();
    EXPECT_EQ(base(kIntensity), 0);
    EXPECT_EQ(base(kFineOfDimmer), 0) << "the live layer holds nothing: 0, not the playback's old byte";
}

// ---------------------------------------------------------------- fade-mode table

TEST_F(OutputMerge, FadeModeSixSplitsLitAndDarkFixtures) {
    runtime::output_base_values[kIntensity] = 200;  // fixture 1 lit
    runtime::output_base_values[kDimmer11] = 0;     // fixture 11 dark
    run_playback(4, 65535, kFadeLtpSnap);
    const auto& table = playback::playback_fade_modes[4];
    EXPECT_EQ(table[kIntensity], kFadeLtpDimmers);
    EXPECT_EQ(table[kFocus], kFadeWithPermission);
    EXPECT_EQ(table[kDimmer11], kFadeLtpSnap);
    run_playback(5, 65535, kSnapAll);
    EXPECT_EQ(playback::playback_fade_modes[5][kFocus], kSnapAll);
}

// A fixture without a dimmer never reads an earlier build's answer.
TEST_F(OutputMerge, FixtureWithoutDimmerIsDarkAtEveryBuild) {
    for (int16_t r = 1; r <= 16; ++r) runtime::function_record_table[r].dimmer = 0;  // fixture 1 loses its dimmer
    playback::fixture_dimmer_open[1] = 1;  // left by an earlier build
    run_playback(4, 65535, kFadeLtpSnap);
    EXPECT_EQ(playback::fixture_dimmer_open[1], 0);
    EXPECT_EQ(playback::playback_fade_modes[4][kFocus], kFadeLtpSnap);
}

// ---------------------------------------------------------------- parameters

// Bytes 181..250 refer to effect presets; what a preset holds is capped at
// the parameter's limit (a stored SWING 200 goes out as 127).
TEST_F(OutputMerge, ParametersResolveEffectPresetsAreCappedAndFigureFractionsKept) {
    const int swing = (kFocus - 1) * 6 + 1;
    const int speed = swing + 1;
    static std::array<uint8_t, memories::kGeneratorPartBytes> generators;
    static std::array<uint8_t, memories::kFigurePartBytes> figures;
    generators.fill(255);
    figures.fill(255);
    generators[static_cast<size_t>(swing - 1)] = 200;
    generators[static_cast<size_t>(speed - 1)] = 175;
    figures[3] = 200;  // fixture 1's MODE
    memories::effect_preset_generators[1] = generators.data();
    memories::effect_preset_figures[1] = figures.data();
    run_playback(1, 65535, kSnapAll);
    runtime::layer_generators[1][swing] = 181;
    runtime::layer_generators[1][speed] = 181;
    runtime::layer_generators[1][speed + 1] = 182;  // MODE from preset 2, which is empty
    playback::mark_playback_channels_dirty(1);
    merge_now();
    EXPECT_EQ(runtime::generator_states[kFocus].parameters[0], 127);
    EXPECT_EQ(runtime::generator_states[kFocus].parameters[1], 170);
    EXPECT_EQ(runtime::generator_states[kFocus].parameters[2], 0) << "an empty preset counts as not set";
    EXPECT_EQ((runtime::generator_flags[swing] >> 9) & 0x7F, 1);
    EXPECT_EQ((runtime::generator_flags[speed + 1] >> 9) & 0x7F, 1) << "an empty preset still owns";

    // Figures of fixture 1: X-SWING 101 faded half way from 0 keeps a
    // fraction; MODE 200 from the preset is capped at 170.
    stop_playback(1);
    clear_layer(1);
    run_playback(2, 33410, kFadeAll);
    runtime::figure_flags[1] |= runtime::FLAG_FADES;
    runtime::layer_figures[0][1] = 0;
    runtime::layer_figures[2][1] = 101;
    run_playback(3, 65535, kSnapAll);
    runtime::layer_figures[3][4] = 181;
    playback::mark_playback_channels_dirty(2);
    playback::mark_playback_channels_dirty(3);
    merge_now();
    memories::effect_preset_generators[1] = nullptr;
    memories::effect_preset_figures[1] = nullptr;
    EXPECT_EQ(runtime::figure_states[1].parameters[0], 50);  // 101 x 256 / 2 = 12928 = 50 x 256 + 128
    EXPECT_EQ(runtime::figure_states[1].parameters[3], 170);
}

// Every merged output and owner: channels, generator and figure parameters.
struct MergedOutputs {
    std::vector<int> values;
    bool operator==(const MergedOutputs&) const = default;

    static MergedOutputs read() {
        MergedOutputs out;
        const int records = runtime::function_record_count;
        for (int r = 1; r <= records; ++r) {
            out.values.push_back(runtime::output_base_values[r]);
            out.values.push_back(runtime::channel_flags[r] >> 9);
            for (int k = 0; k < 6; ++k) {
                out.values.push_back(runtime::generator_states[r].parameters[static_cast<size_t>(k)]);
                out.values.push_back(runtime::generator_flags[(r - 1) * 6 + k + 1] >> 9);
            }
        }
        for (int f = 1; f <= setup::fixture_count; ++f) {
            for (int k = 0; k < 10; ++k) {
                out.values.push_back(runtime::figure_states[f].parameters[static_cast<size_t>(k)]);
                out.values.push_back(runtime::figure_flags[static_cast<size_t>((f - 1) * 10 + k + 1)] >> 9);
            }
        }
        return out;
    }
};

// A playback whose threshold is one byte for every record is merged by a
// rule settled once per pass. The same stage with one threshold changed on a
// record that no layer sets (so the thresholds are per record again) must
// give every output and owner alike: fade modes 0 to 4, below and above the
// threshold, a fraction of exactly one half (level 33410 over threshold 0,
// whose steps are blended in full), plain values and bytes, references and
// targets not set, targets with and without fade permission.
TEST_F(OutputMerge, OneThresholdForEveryRecordMergesAsThresholdsPerRecord) {
    std::mt19937 random(20261212);
    auto pick = [&random](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
    static std::array<uint8_t, memories::kGeneratorPartBytes> preset;
    for (auto& b : preset) b = static_cast<uint8_t>(pick(0, 9) == 0 ? 255 : pick(0, 200));
    memories::effect_preset_generators[1] = preset.data();
    static std::array<uint16_t, runtime::kShowRecords + 1> value_preset;
    for (auto& v : value_preset) v = static_cast<uint16_t>(pick(0, 9) == 0 ? kNotSet : pick(0, 255));
    memories::value_preset_table[5] = value_preset.data();

    const int records = runtime::function_record_count;
    int16_t spare = 0;  // a record that no layer sets and no figure reads
    for (int r = records; r >= 1 && spare == 0; --r) {
        const runtime::FunctionRecord& entry = runtime::function_record_table[r];
        if (entry.kind == 0 && entry.pantilt_role == 0 && entry.dimmer == 0) spare = static_cast<int16_t>(r);
    }
    ASSERT_NE(spare, 0);

    struct Stage {
        int p;
        int32_t level;
        uint8_t mode;
        uint8_t threshold;
    };
    // Merged from 42 down: the snaps first, so that the fades after them carry any fault to the output.
    const std::vector<Stage> stage = {{42, 65535, kSnapAll, 5},           {35, 40000, kSnapFull, 30},
                                      {30, 20000, kFadeAll, 200},         {21, 33410, kFadeAll, 0},
                                      {17, 52000, kFadeLtpDimmers, 10},   {9, 40000, kFadeWithPermission, 60},
                                      {4, 45000, kFadeWithPermission, 0}, {1, 60000, kFadeAll, 0}};
    for (int r = 1; r <= records; ++r) {
        // One record in three with fade permission on all six parameters.
        const bool all = pick(0, 2) == 0;
        for (int k = 1; k <= 6; ++k) {
            uint16_t& flags = runtime::generator_flags[(r - 1) * 6 + k];
            flags = all || pick(0, 1) == 1 ? static_cast<uint16_t>(flags | runtime::FLAG_FADES)
                                           : static_cast<uint16_t>(flags & ~runtime::FLAG_FADES);
        }
        set_permission(static_cast<int16_t>(r), pick(0, 1) == 1);
    }
    for (const Stage& s : stage) {
        const auto layer = static_cast<size_t>(s.p);
        run_playback(s.p, s.level, s.mode);
        for (int r = 1; r <= records; ++r) {
            set_threshold(s.p, static_cast<int16_t>(r), s.threshold);
            if (r == spare) continue;
            const int v = pick(0, 15);
            set_value(s.p, static_cast<int16_t>(r), static_cast<uint16_t>(v == 0 ? kNotSet : v == 1 ? 1005 : pick(0, 255)));
            for (int k = 1; k <= 6; ++k) {
                const int n = pick(0, 39);
                runtime::layer_generators[layer][(r - 1) * 6 + k] =
                    static_cast<uint8_t>(n == 0 ? 255 : n == 1 ? 181 : pick(0, 180));
            }
        }
    }
    playback::mark_all_channels_dirty();
    merge_now();
    const MergedOutputs settled = MergedOutputs::read();

    for (const Stage& s : stage) set_threshold(s.p, spare, static_cast<uint8_t>(s.threshold + 1));
    playback::mark_all_channels_dirty();
    merge_now();
    memories::effect_preset_generators[1] = nullptr;
    memories::value_preset_table[5] = nullptr;
    EXPECT_TRUE(MergedOutputs::read() == settled);
}

// Records that merge their generator parameters and lie end to end are
// merged as one stream: fixtures 11 and 12 (one dimmer record each, 145 and
// 146) and fixture 1's records after its pan and tilt (5 to 16; the marks of
// records 1 to 4 wait for the figure engine). In every case the pass must
// give each parameter the value and owner that merging that one parameter
// alone gives it: plain bytes, a preset reference, a playback below its
// threshold, one in fade mode 6, a manual parameter, and the second half of
// the records left unmarked.
TEST_F(OutputMerge, RecordsEndToEndMergeTheirGeneratorsAsTheirParametersAlone) {
    struct Span {
        const char* name;
        int first;    // the first record that merges its parameters
        int records;  // records from there on
        int waiting;  // the pan and tilt records before it, whose marks wait
    };
    const Span spans[] = {{"fixtures 11 and 12", kDimmer11, 2, 0}, {"fixture 1", 5, 12, 4}};
    constexpr uint8_t kUntouched = 77;
    struct Case {
        const char* name;
        void (*arrange)(int first_byte);
        bool mark_all;
    };
    const Case cases[] = {
        {"plain bytes", [](int) {}, true},
        {"a preset reference", [](int first_byte) { runtime::layer_generators[2][first_byte + 8] = 181; }, true},
        {"playback 2 below its threshold",
         [](int) {
             for (int r = 1; r <= runtime::function_record_count; ++r) set_threshold(2, static_cast<int16_t>(r), 250);
         },
         true},
        {"playback 1 in fade mode 6", [](int) { run_playback(1, 40000, kFadeLtpSnap); }, true},
        {"a manual parameter",
         [](int first_byte) {
             runtime::generator_flags[first_byte + 1] |= runtime::FLAG_MANUAL;
             runtime::manual_generators[first_byte + 1] = 99;
         },
         true},
        {"the second half unmarked", [](int) {}, false},
    };
    for (const Span& span : spans) {
        SCOPED_TRACE(span.name);
        const int first_byte = (span.first - 1) * 6 + 1;
        const int bytes = span.records * 6;
        const int waiting_byte = (span.first - span.waiting - 1) * 6 + 1;
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            for (int p = 1; p <= 2; ++p) clear_layer(p);
            for (int i = waiting_byte; i < first_byte + bytes; ++i) {
                const int n = i - waiting_byte;
                runtime::generator_flags[i] = runtime::FLAG_FADES;
                runtime::layer_generators[0][i] = static_cast<uint8_t>(n % 4 == 0 ? 255 : (10 * n) % 180);
                runtime::layer_generators[1][i] = static_cast<uint8_t>((160 + 7 * n) % 180);
                runtime::layer_generators[2][i] = static_cast<uint8_t>((3 + 11 * n) % 180);
            }
            runtime::generator_flags[first_byte + 4] = 0;  // one parameter without fade permission
            run_playback(2, 50000, kFadeAll);
            run_playback(1, 40000, kFadeAll);
            c.arrange(first_byte);
            for (int r = span.first - span.waiting; r < span.first + span.records; ++r) {
                runtime::generator_states[r].parameters.fill(kUntouched);
            }
            const int marked_records = c.mark_all ? span.records : span.records / 2;
            for (int i = waiting_byte; i < first_byte + marked_records * 6; ++i) playback::mark_sub_attribute_dirty(i);
            merge_now();
            for (int r = span.first - span.waiting; r < span.first; ++r) {
                EXPECT_EQ(runtime::generator_states[r].parameters[0], kUntouched) << "pan or tilt record " << r;
            }
            for (int i = first_byte; i < first_byte + bytes; ++i) {
                SCOPED_TRACE(i);
                const int r = (i - 1) / 6 + 1;
                uint8_t& parameter = runtime::generator_states[r].parameters[static_cast<size_t>((i - 1) % 6)];
                const uint8_t merged = parameter;
                const uint16_t merged_flags = runtime::generator_flags[i];
                if (r >= span.first + marked_records) {
                    EXPECT_EQ(merged, kUntouched);
                    continue;
                }
                if ((merged_flags & runtime::FLAG_MANUAL) != 0) {
                    EXPECT_EQ(merged, 99);
                    runtime::generator_flags[i] &= static_cast<uint16_t>(~runtime::FLAG_MANUAL);
                    continue;
                }
                parameter = kUntouched;
                playback::merge_sub_attribute_output(i);
                EXPECT_EQ(merged, parameter);
                EXPECT_EQ(merged_flags, runtime::generator_flags[i]);
            }
            // The waiting marks are the figure engine's to clear.
            for (int i = waiting_byte; i < first_byte; ++i) runtime::dirty_sub_channels[i] = 0;
        }
    }
}

// Fixture 1's twelve generator records (72 bytes, records 5 to 16) moved by
// one playback at levels from its start to full: each parameter, streamed
// with the others, must hold the blend of its layer-1 byte over its layer-0
// byte by the level's fraction, rounded half up and capped at its limit.
// Differences of both signs and every size up to 179 occur at each level.
TEST_F(OutputMerge, AGeneratorStreamBlendsEachByteByTheFractionAtEveryLevel) {
    constexpr int kFirstRecord = 5;
    constexpr int kRecords = 12;
    constexpr int kFirstByte = (kFirstRecord - 1) * 6 + 1;
    constexpr int kBytes = kRecords * 6;
    std::vector<int32_t> levels;
    for (int32_t level = playback::kPlaybackStartLevel; level < playback::kFullLevel; level += 613) levels.push_back(level);
    levels.push_back(playback::kFullLevel);
    clear_layer(1);
    for (int i = kFirstByte; i < kFirstByte + kBytes; ++i) {
        const int n = i - kFirstByte;
        runtime::generator_flags[i] = runtime::FLAG_FADES;
        runtime::layer_generators[0][i] = static_cast<uint8_t>((37 * n) % 180);
        runtime::layer_generators[1][i] = static_cast<uint8_t>(179 - (53 * n) % 180);
    }
    for (const int32_t level : levels) {
        SCOPED_TRACE(level);
        run_playback(1, level, kFadeAll);
        for (int i = kFirstByte; i < kFirstByte + kBytes; ++i) playback::mark_sub_attribute_dirty(i);
        merge_now();
        const double f = (level - 1285) / (65535.0 - 1285);
        for (int i = kFirstByte; i < kFirstByte + kBytes; ++i) {
            const int k = (i - 1) % 6;
            const int limit = k == 0 ? playback::kSwingLimit : playback::kParameterLimit;
            const int blended = playback::blend_values(runtime::layer_generators[1][i], runtime::layer_generators[0][i], f);
            ASSERT_EQ(runtime::generator_states[(i - 1) / 6 + 1].parameters[static_cast<size_t>(k)], std::min(blended, limit))
                << "parameter " << i;
        }
    }
}

// ---------------------------------------------------------------- to DMX

TEST_F(OutputMerge, APlaybackReachesTheDmxOutputThroughTheEngines) {
    rig_.set_master_fader(1, 255);
    run_playback(1, 65535, kSnapAll);
    set_value(1, kDimmer11, 200);
    set_value(1, kFocus, 99);
    playback::mark_playback_channels_dirty(1);
    rig_.run_ms(30);
    EXPECT_EQ(rig_.dmx(2, 57), 200);
    EXPECT_EQ(rig_.dmx(1, 9), 99);
    stop_playback(1);
    playback::mark_playback_channels_dirty(1);
    rig_.run_ms(30);
    EXPECT_EQ(rig_.dmx(2, 57), 0);
    EXPECT_EQ(rig_.dmx(1, 9), 0);
}

TEST_F(OutputMerge, BlendRoundsHalfUp) {
    EXPECT_EQ(playback::blend_values(255, 0, 0.5), 128);
    EXPECT_EQ(playback::blend_values(0, 255, 0.5), 128);
    EXPECT_EQ(playback::blend_values(254, 0, 0.5), 127);
    EXPECT_EQ(playback::blend_values(200, 100, 0.0), 100);
    EXPECT_EQ(playback::blend_values(200, 100, 1.0), 200);
}

}  // namespace
