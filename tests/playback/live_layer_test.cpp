// Layer 0 from the step sources on the demo rig: which source sets an
// element and with what value (thresholds, fade modes, the early path of
// dark fixtures), dimmers highest or latest, 16-bit pairs, generator and
// figure bytes, the step fade modes and the fading lists.
#include "playback/live_layer.h"

#include <gtest/gtest.h>

#include <vector>

#include "memories/presets.h"
#include "merge_test_rig.h"
#include "playback/output_merge.h"
#include "playback/sequence_engine.h"
#include "runtime/fixture_tables.h"
#include "setup/fixture_type.h"

namespace {

using namespace merge_test;
// Layer 0 starts out as this not-set value, so a record that no source sets still reads as kNotSet
// after a computation.
constexpr uint16_t kNotSet = runtime::kValueNotSet;
constexpr uint8_t kByteNotSet = runtime::kByteNotSet;
// Tilt and its fine half are records 3 and 4; the pair tests expect both to be written by a single
// call on kTilt.
constexpr int16_t kTilt = 3;
constexpr int16_t kTiltFine = 4;
constexpr int16_t kZoomRecord = 10;
constexpr int kFixture1 = 1;

class LiveLayer : public MergeRig {
protected:
    // Clears the steps of sequences 1 to 5 so that no step values from an earlier test reach this
    // test's sources.
    void SetUp() override {
        MergeRig::SetUp();
        for (int s = 1; s <= 5; ++s) playback::clear_sequence_step(static_cast<uint8_t>(s));
    }

    // Step buffer of source src, holding the previous and the current value for each record. The
    // mix runs from the previous value to the current one.
    static runtime::SequenceStepBuffer& images(int src) { return runtime::sequence_step_buffers[static_cast<size_t>(src)]; }

    // Sequence s running at the progress, every record in fade mode m.
    static void run_sequence(int s, uint32_t progress, uint8_t mode = playback::kFadeAll) {
        // Mode 1 and flag 1 make the sequence count as running; mode 0 stops it, as one test below
        // shows. Progress runs from 0 to 65535 across the crossfade, and the fade mode is written
        // for every channel.
        playback::sequence_table[static_cast<size_t>(s)].mode = 1;
        playback::sequence_table[static_cast<size_t>(s)].flags = 1;
        playback::sequence_crossfade[static_cast<size_t>(s)].progress = progress;
        playback::sequence_channel_fade_modes[static_cast<size_t>(s)].fill(mode);
    }
    static void step_value(int s, int16_t record, uint16_t from, uint16_t to) {
        images(s).previous_values[record] = from;
        images(s).current_values[record] = to;
    }
    // Per-record threshold byte. In the mix cases, byte 128 corresponds to a progress of 32896,
    // and byte 255 lets nothing move until the very end.
    static void threshold(int s, int16_t record, uint8_t byte) {
        runtime::sequence_thresholds[static_cast<size_t>(s)][record] = byte;
    }
    static uint16_t layer0(int16_t record) { return runtime::layer_values[0][record]; }
    // The winning source number sits in bits 5 to 8 of the flags; for example, flags 0x60 gives
    // source 3.
    static int source_of(uint16_t flags) { return (flags >> 5) & 0xF; }
    // const_cast lets the test rewrite the closed byte of the fixture type that the record uses;
    // the byte after it is the open value.
    static uint8_t& closed_byte(int16_t record) {
        auto* type = const_cast<setup::FixtureTypeDef*>(setup::type_def_of_index(runtime::function_record_table[record].type));
        return type->bytes[setup::kTypeDimmerClosed];
    }
};

// ------------------------------------------------------------------ plain channels

struct MixCase {
    const char* what;
    uint32_t progress;
    uint8_t threshold;
    uint8_t mode;
    bool permission;
    uint16_t expected;
};

// Worked examples: 40 + 200 × 16384/65535 = 90.0008 rounds to 90. With threshold 128, the fraction
// counts from 32896 to the end: (49215 − 32896)/32639 = 0.49998, so 40 + 99.996 rounds to 140.
// Mode 5 instead completes by the threshold: 16448/32896 = 0.5 gives 140.
TEST_F(LiveLayer, ChannelMixFollowsProgressThresholdAndFadeMode) {
    // Focus from 40 to 240 (a difference of 200).
    const std::vector<MixCase> cases = {
        {"start", 0, 0, playback::kFadeAll, true, 40},
        {"a quarter, rounded half up: 40 + 200 x 16384/65535 = 90.0008", 16384, 0, playback::kFadeAll, true, 90},
        {"half", 32768, 0, playback::kFadeAll, true, 140},
        {"complete", 65535, 0, playback::kFadeAll, true, 240},
        {"threshold 128 (32896) reached halfway to it: f = (49215 - 32896) / 32639 = 0.49998", 49215, 128,
         playback::kFadeAll, true, 140},
        {"threshold 255 (T = 65534): one step before the end nothing moved", 65534, 255, playback::kFadeAll, true, 40},
        {"threshold 255 at the end", 65535, 255, playback::kFadeAll, true, 240},
        {"mode 0 with fade permission fades", 32768, 0, playback::kFadeWithPermission, true, 140},
        {"mode 0 without fade permission snaps", 1, 0, playback::kFadeWithPermission, false, 240},
        {"mode 4 without fade permission snaps", 1, 0, playback::kFadeLtpDimmers, false, 240},
        {"mode 2 snaps", 1, 0, playback::kSnapAll, true, 240},
        {"mode 3 snaps", 1, 0, playback::kSnapFull, true, 240},
        {"mode 5, threshold 0: the early path snaps at the start", 0, 0, playback::kFadeLtpSnap, true, 240},
        {"mode 5 halfway to threshold 128: f = 16448 / 32896", 16448, 128, playback::kFadeLtpSnap, true, 140},
        {"mode 5 completes by the threshold", 32896, 128, playback::kFadeLtpSnap, true, 240},
        {"mode 5 on an exact half: 40 + 200 x 2056 / 32896 = 52.5 rounds up", 2056, 128, playback::kFadeLtpSnap, true,
         53},
        {"mode 5 without permission snaps at once", 0, 128, playback::kFadeLtpSnap, false, 240},
    };
    for (const MixCase& c : cases) {
        // Resets layer 0 before each case, so a value left by the case before cannot hide a source
        // that sets nothing.
        set_value(0, kFocus, kNotSet);
        set_permission(kFocus, c.permission);
        run_sequence(1, c.progress, c.mode);
        step_value(1, kFocus, 40, 240);
        threshold(1, kFocus, c.threshold);
        playback::compute_layer_zero_channel(kFocus);
        EXPECT_EQ(layer0(kFocus), c.expected) << c.what;
    }
}

TEST_F(LiveLayer, BelowItsThresholdASequenceLeavesTheChannelToTheNext) {
    // Sequences 2 and 3 both define focus; 2 wins while its progress has
    // reached the threshold, 3 sets it before.
    set_permission(kFocus, true);
    // At 20000, sequence 2 is below its threshold of 32896, so it passes focus on to sequence 3,
    // which is complete at 30.
    run_sequence(2, 20000);
    run_sequence(3, 65535);
    step_value(2, kFocus, 0, 100);
    step_value(3, kFocus, 0, 30);
    threshold(2, kFocus, 128);

    playback::compute_layer_zero_channel(kFocus);
    EXPECT_EQ(layer0(kFocus), 30);
    EXPECT_EQ(source_of(runtime::channel_flags[kFocus]), 3);

    // Once sequence 2 reaches its threshold it takes focus back, and the change marks both the
    // channel and its fixture as dirty.
    playback::sequence_crossfade[2].progress = 65535;
    playback::compute_layer_zero_channel(kFocus);
    EXPECT_EQ(layer0(kFocus), 100);
    EXPECT_EQ(source_of(runtime::channel_flags[kFocus]), 2);
    EXPECT_EQ(runtime::dirty_channels[kFocus], 1);
    EXPECT_EQ(runtime::dirty_fixtures[kFixture1], 1);
}

TEST_F(LiveLayer, AStoppedSequenceOrAnUndefinedValueSetsNothing) {
    set_value(0, kFocus, 77);
    run_sequence(1, 65535);
    // A current value of kNotSet leaves the layer at 77, and so does a stopped sequence. A stopped
    // sequence also leaves the dirty flag clear.
    step_value(1, kFocus, 0, kNotSet);
    playback::compute_layer_zero_channel(kFocus);
    EXPECT_EQ(layer0(kFocus), 77);

    step_value(1, kFocus, 0, 10);
    playback::sequence_table[1].mode = 0;  // stopped
    playback::compute_layer_zero_channel(kFocus);
    EXPECT_EQ(layer0(kFocus), 77);
    EXPECT_EQ(runtime::dirty_channels[kFocus], 0);
}

TEST_F(LiveLayer, APresetReferenceResolvesAndADeletedPresetFallsThrough) {
    std::vector<uint16_t> preset(memories::kValuePresetValues, kNotSet);
    preset[kFocus] = 200;
    // In this test the step value 1005 is read as a reference to value preset 5, which holds 200
    // for focus. Sequence 1 wins over sequence 2 while the preset exists.
    memories::value_preset_table[5] = preset.data();
    run_sequence(1, 65535);
    run_sequence(2, 65535);
    step_value(1, kFocus, 0, 1005);
    step_value(2, kFocus, 0, 33);

    playback::compute_layer_zero_channel(kFocus);
    EXPECT_EQ(layer0(kFocus), 200);

    // Once the preset's pointer is null, sequence 1 sets nothing, and focus goes to sequence 2.
    memories::value_preset_table[5] = nullptr;  // deleted
    playback::compute_layer_zero_channel(kFocus);
    EXPECT_EQ(layer0(kFocus), 33);
    EXPECT_EQ(source_of(runtime::channel_flags[kFocus]), 2);
}

// ------------------------------------------------------------------ 16-bit pairs

TEST_F(LiveLayer, APairWithAFineRangeMixesOnSixteenBitsAndMapsBack) {
    // Tilt fine range 10..200: fine 10 is 0, 200 is 255 in the mix.
    runtime::function_record_table[kTiltFine].range_min = 10;
    runtime::function_record_table[kTiltFine].range_max = 200;
    set_permission(kTilt, true);
    run_sequence(1, 16384);
    step_value(1, kTilt, 100, 101);
    step_value(1, kTiltFine, 10, 200);
    // 25600 + 511 x 16384/65535 = 25727.75 -> 25728: coarse 100, low byte
    // 128 -> trunc(128 x 190 / 255 + 10) = 105.
    playback::compute_layer_zero_channel(kTilt);
    EXPECT_EQ(layer0(kTilt), 100);
    EXPECT_EQ(layer0(kTiltFine), 105);
    EXPECT_EQ(source_of(runtime::channel_flags[kTiltFine]), 1);

    // The whole crossfade never steps back.
    int last = 0;
    // The combined value uses the fine byte after it has been mapped back; that mapping keeps the
    // order of values, so the coarse*256+fine sum must never fall.
    for (uint32_t p = 0; p <= 65535; p += 1024) {
        playback::sequence_crossfade[1].progress = p;
        playback::compute_layer_zero_channel(kTilt);
        const int combined = layer0(kTilt) * 256 + layer0(kTiltFine);
        EXPECT_GE(combined, last) << p;
        last = combined;
    }
    playback::sequence_crossfade[1].progress = 65535;
    playback::compute_layer_zero_channel(kTilt);
    EXPECT_EQ(layer0(kTilt), 101);
    EXPECT_EQ(layer0(kTiltFine), 200);
}

TEST_F(LiveLayer, AFineRangeWithoutWidthCountsAsTheFullRange) {
    // A range whose minimum equals its maximum is taken as 0..255, so the fine half is not mapped
    // at all: halfway between 0 and 256 reads 128 directly.
    runtime::function_record_table[kTiltFine].range_min = 50;
    runtime::function_record_table[kTiltFine].range_max = 50;
    set_permission(kTilt, true);
    run_sequence(1, 32768);
    step_value(1, kTilt, 0, 1);
    step_value(1, kTiltFine, 0, 0);
    // 0 -> 256 halfway: 128 as coarse 0, fine 128.
    playback::compute_layer_zero_channel(kTilt);
    EXPECT_EQ(layer0(kTilt), 0);
    EXPECT_EQ(layer0(kTiltFine), 128);
}

struct PairMixCase {
    const char* what;
    uint32_t progress;
    uint16_t from_coarse;
    uint16_t to_coarse;
    uint16_t coarse;
    uint16_t fine;
};

// Worked example for the second case: 51200 + 12800 × 40000/65535 = 59012.62, which rounds to
// 59013 = 230 × 256 + 133.
TEST_F(LiveLayer, APairMixesExactlyOnSmallAndLargeSixteenBitValues) {
    // The mix's sum passes 32 bits for high pairs: both widths round half up alike.
    const std::vector<PairMixCase> cases = {
        {"0 -> 256 halfway: 128.002", 32768, 0, 1, 0, 128},
        {"51200 -> 64000 at 40000: 59012.62 -> 59013 = 230 x 256 + 133", 40000, 200, 250, 230, 133},
        {"one step before the end: 63999.80 -> the target", 65534, 200, 250, 250, 0},
        {"the start leaves the previous pair", 0, 200, 250, 200, 0},
    };
    // The range 0..0 has no width, so as in the previous test the fine half mixes unmapped.
    runtime::function_record_table[kTiltFine].range_min = 0;
    runtime::function_record_table[kTiltFine].range_max = 0;
    set_permission(kTilt, true);
    for (const PairMixCase& c : cases) {
        run_sequence(1, c.progress);
        step_value(1, kTilt, c.from_coarse, c.to_coarse);
        step_value(1, kTiltFine, 0, 0);
        playback::compute_layer_zero_channel(kTilt);
        EXPECT_EQ(layer0(kTilt), c.coarse) << c.what;
        EXPECT_EQ(layer0(kTiltFine), c.fine) << c.what;
    }
}

TEST_F(LiveLayer, APairSnapsBothHalvesAndTakesAnUndefinedFineAsZero) {
    // Snap mode sets both halves at once. The undefined fine half becomes 0 and overwrites the 77
    // already in the layer, instead of being left alone.
    run_sequence(1, 10, playback::kSnapAll);
    step_value(1, kTilt, 0, 90);
    step_value(1, kTiltFine, 0, kNotSet);
    set_value(0, kTiltFine, 77);
    playback::compute_layer_zero_channel(kTilt);
    EXPECT_EQ(layer0(kTilt), 90);
    EXPECT_EQ(layer0(kTiltFine), 0);
}

// ------------------------------------------------------------------ dimmers

TEST_F(LiveLayer, TheHighestRunningSequenceHoldsTheDimmer) {
    // For dimmers, the highest value among the running sequences wins, regardless of sequence
    // number. The run buffer marks sequence 2 for this dimmer.
    run_sequence(1, 65535);
    run_sequence(2, 65535);
    step_value(1, kDimmer11, 0, 100);
    step_value(2, kDimmer11, 0, 200);
    playback::compute_layer_zero_dimmer(kDimmer11);
    EXPECT_EQ(layer0(kDimmer11), 200);
    EXPECT_EQ(source_of(runtime::channel_flags[kDimmer11]), 2);
    EXPECT_EQ(runtime::sequence_run_buffer[2][kDimmer11], 1);

    // Sequence 2's next step leaves the dimmer undefined: it still holds the
    // value it last gave.
    step_value(2, kDimmer11, 200, kNotSet);
    step_value(1, kDimmer11, 100, 50);
    playback::compute_layer_zero_dimmer(kDimmer11);
    EXPECT_EQ(layer0(kDimmer11), 200);
    // Sequence 1's value is kept per sequence even while it is not the one shown.
    EXPECT_EQ(runtime::sequence_dimmer_values[1][kDimmer11], 50);

    // Once sequence 2 stops, sequence 1's value is the highest.
    playback::sequence_table[2].mode = 0;
    playback::compute_layer_zero_dimmer(kDimmer11);
    EXPECT_EQ(layer0(kDimmer11), 50);
}

TEST_F(LiveLayer, AnInvertedDimmerTakesTheLowest) {
    // Closed at 255 and open at 0 inverts the dimmer, so the lowest value among the sources wins,
    // here sequence 1's 100.
    closed_byte(kDimmer11) = 255;
    (&closed_byte(kDimmer11))[1] = 0;  // open value
    run_sequence(1, 65535);
    run_sequence(2, 65535);
    step_value(1, kDimmer11, 0, 100);
    step_value(2, kDimmer11, 0, 200);
    playback::compute_layer_zero_dimmer(kDimmer11);
    EXPECT_EQ(layer0(kDimmer11), 100);
    EXPECT_EQ(source_of(runtime::channel_flags[kDimmer11]), 1);
}

TEST_F(LiveLayer, ADimmerInALatestTakesPrecedenceModeWinsOverHigherOnes) {
    set_permission(kDimmer11, true);
    run_sequence(1, 65535);
    // Sequence 2 in mode kFadeLtpDimmers takes the dimmer even though sequence 1's 250 is higher;
    // halfway from 0 to 20 gives 10.
    run_sequence(2, 32768, playback::kFadeLtpDimmers);
    step_value(1, kDimmer11, 0, 250);
    step_value(2, kDimmer11, 0, 20);
    playback::compute_layer_zero_dimmer(kDimmer11);
    EXPECT_EQ(layer0(kDimmer11), 10);  // sequence 2 halfway from 0 to 20
    EXPECT_EQ(source_of(runtime::channel_flags[kDimmer11]), 2);

    // Mode 5 does not take the early path on a dimmer: with fade permission
    // it crossfades over the whole progress.
    run_sequence(2, 32768, playback::kFadeLtpSnap);
    playback::compute_layer_zero_dimmer(kDimmer11);
    EXPECT_EQ(layer0(kDimmer11), 10);
}

// ------------------------------------------------------------------ generator and figure bytes

TEST_F(LiveLayer, GeneratorBytesAreClampedToTheirLimits) {
    run_sequence(1, 65535);
    // Generator bytes come six to a channel record: swing is at offset 1 and speed at offset 2.
    // The test expects swing to be limited to 127 and speed to 170.
    const int swing = (kFocus - 1) * 6 + 1;
    const int speed = swing + 1;
    images(1).current_generators[swing] = 150;
    images(1).current_generators[speed] = 180;
    playback::compute_layer_zero_sub_attribute(swing);
    playback::compute_layer_zero_sub_attribute(speed);
    EXPECT_EQ(runtime::layer_generators[0][swing], 127);
    EXPECT_EQ(runtime::layer_generators[0][speed], 170);
    EXPECT_EQ(runtime::dirty_sub_channels[swing], 1);
    EXPECT_EQ(source_of(runtime::generator_flags[swing]), 1);
}

TEST_F(LiveLayer, SwingExtrasKeepAFractionDuringACrossfade) {
    run_sequence(1, 16384);
    // Extras come ten to a fixture: x swing is at offset 1 and speed at offset 3. FLAG_FADES makes
    // both of them crossfade.
    const int x_swing = (kFixture1 - 1) * 10 + 1;
    const int speed = (kFixture1 - 1) * 10 + 3;
    for (int i : {x_swing, speed}) {
        runtime::figure_flags[static_cast<size_t>(i)] |= runtime::FLAG_FADES;
        images(1).previous_figures[i] = 10;
        images(1).previous_figure_fractions[i] = 0;
        images(1).current_figures[i] = 11;
    }
    // 2560 -> 2816 a quarter of the way: 2624 = 10 and fraction 64.
    playback::compute_layer_zero_extra(x_swing);
    playback::compute_layer_zero_extra(speed);
    // 2560 + 256 × 16384/65535 = 2624.0, which is figure 10 with fraction 64. Speed fades to the
    // same figure but keeps no fraction.
    EXPECT_EQ(runtime::layer_figures[0][x_swing], 10);
    EXPECT_EQ(runtime::layer_figures_extra[x_swing], 64);
    EXPECT_EQ(runtime::layer_figures[0][speed], 10);
    EXPECT_EQ(runtime::layer_figures_extra[speed], 0);
    EXPECT_EQ(runtime::dirty_extras[x_swing], 1);

    // No extra passes its limit.
    playback::sequence_crossfade[1].progress = 65535;
    images(1).current_figures[x_swing] = 140;
    images(1).current_figures[speed] = 175;
    playback::compute_layer_zero_extra(x_swing);
    playback::compute_layer_zero_extra(speed);
    // At the end of the fade, the targets 140 and 175 are limited to 127 and 170, and x swing's
    // fraction drops back to 0.
    EXPECT_EQ(runtime::layer_figures[0][x_swing], 127);
    EXPECT_EQ(runtime::layer_figures_extra[x_swing], 0);
    EXPECT_EQ(runtime::layer_figures[0][speed], 170);
}

// ------------------------------------------------------------------ step fade modes

TEST_F(LiveLayer, ModeFiveMovesTheChannelsOfDarkFixturesEarly) {
    runtime::output_base_values[kIntensity] = 0;   // fixture 1 dark
    runtime::output_base_values[17 + 13] = 200;    // fixture 2 lit (its intensity)
    playback::sequence_step_fade_mode[1] = playback::kFadeLtpSnap;
    // In mode 5, a dark fixture keeps the mode on all its channels. A lit fixture's intensity gets
    // kFadeLtpDimmers, and its other channels get kFadeWithPermission.
    playback::build_step_fade_modes(1);
    const auto& modes = playback::sequence_channel_fade_modes[1];
    EXPECT_EQ(modes[kIntensity], playback::kFadeLtpSnap);
    EXPECT_EQ(modes[kFocus], playback::kFadeLtpSnap);
    EXPECT_EQ(modes[17 + 13], playback::kFadeLtpDimmers);
    EXPECT_EQ(modes[17 + 8], playback::kFadeWithPermission);
    // A dimmer channel at 0 is dark.
    EXPECT_EQ(modes[kDimmer11], playback::kFadeLtpSnap);

    // Any other step mode, such as kSnapAll, is copied to the channels without looking at whether
    // the fixture is lit.
    playback::sequence_step_fade_mode[1] = playback::kSnapAll;
    playback::build_step_fade_modes(1);
    EXPECT_EQ(modes[kFocus], playback::kSnapAll);
    EXPECT_EQ(modes[kIntensity], playback::kSnapAll);
}

// ------------------------------------------------------------------ fading lists

TEST_F(LiveLayer, TheListsHoldWhatMustBeRecomputedOrWaitForItsHold) {
    // Sequence 1 fades focus; its colour wheel step is complete and shown.
    run_sequence(1, 1000);
    step_value(1, kFocus, 0, 100);
    step_value(1, kColourWheel, 30, 30);
    set_value(0, kColourWheel, 30);
    // The point cue holds dimmer 12 at 50, waiting for its HOLD to load a link.
    runtime::CueFadeRecord& cue = runtime::cue_fade_records.channels[kDimmer12];
    // State 4 with a linked cue and a hold is the case that puts the dimmer on the list as waiting
    // for its hold, even though its value no longer changes.
    cue.state = 4;
    cue.linked_cue = 12;
    cue.hold = 5000;
    step_value(5, kDimmer12, 50, 50);
    set_value(0, kDimmer12, 50);

    // A channel stays listed for recomputation while its fade is still going, or while its
    // complete value has not yet reached layer 0. A fixture is flagged when any of its channels is
    // listed.
    playback::rebuild_fading_channel_list();
    EXPECT_EQ(runtime::cue_fade_lists.channels[kFocus], playback::kFadingRecompute);
    EXPECT_EQ(runtime::cue_fade_lists.channels[kColourWheel], 0);
    EXPECT_EQ(runtime::cue_fade_lists.channels[kDimmer12], playback::kFadingHoldWait);
    EXPECT_NE(runtime::cue_fade_lists.fixtures[kFixture1] & playback::kFadingChannels, 0);
    EXPECT_NE(runtime::cue_fade_lists.fixtures[12] & playback::kFadingChannels, 0);
    EXPECT_EQ(runtime::cue_fade_lists.fixtures[2], 0);

    // Complete but not yet shown: still recomputed; shown: out of the list.
    playback::sequence_crossfade[1].progress = 65535;
    playback::rebuild_fading_channel_list();
    EXPECT_EQ(runtime::cue_fade_lists.channels[kFocus], playback::kFadingRecompute);
    // After the layer shows the final value, the next rebuild drops focus from the list.
    playback::compute_layer_zero_channel(kFocus);
    playback::rebuild_fading_channel_list();
    EXPECT_EQ(runtime::cue_fade_lists.channels[kFocus], 0);
}

TEST_F(LiveLayer, ADimmerLooksAtEverySourceUntilOneMakesItFade) {
    run_sequence(1, 65535);
    run_sequence(2, 100);
    step_value(1, kDimmer11, 0, 0);   // settled and shown
    set_value(0, kDimmer11, 0);
    step_value(2, kDimmer11, 0, 255);
    step_value(1, kFocus, 0, 0);
    step_value(2, kFocus, 0, 255);
    set_value(0, kFocus, 0);
    // A dimmer checks every source, so sequence 2's fade lists it. Focus stops at sequence 1,
    // which takes the channel and is already settled.
    playback::rebuild_fading_channel_list();
    EXPECT_EQ(runtime::cue_fade_lists.channels[kDimmer11], playback::kFadingRecompute);
    EXPECT_EQ(runtime::cue_fade_lists.channels[kFocus], 0);  // stops at sequence 1
}

TEST_F(LiveLayer, APairWhoseFineHalfAloneChangesIsStillMixed) {
    run_sequence(1, 100);
    step_value(1, kTilt, 80, 80);
    step_value(1, kTiltFine, 0, 200);
    set_value(0, kTilt, 80);
    playback::rebuild_fading_channel_list();
    // The coarse half is unchanged and already shown, but the fine half is moving, so the pair is
    // still listed under its coarse record.
    EXPECT_EQ(runtime::cue_fade_lists.channels[kTilt], playback::kFadingRecompute);
}

TEST_F(LiveLayer, TheElementPassRecomputesListedElementsButNotHandSetOnes) {
    run_sequence(1, 65535);
    step_value(1, kFocus, 0, 120);
    step_value(1, kZoomRecord, 0, 60);
    runtime::channel_flags[kZoomRecord] |= runtime::FLAG_MANUAL;
    const int swing = (kFocus - 1) * 6 + 1;
    images(1).current_generators[swing] = 40;
    playback::rebuild_fading_channel_list();

    // The pass recomputes what is listed: focus and the swing generator get their values. Zoom,
    // hand-set through FLAG_MANUAL, stays not set but remains on the list. The unlisted colour
    // wheel is not touched.
    EXPECT_FALSE(playback::run_fading_elements());
    EXPECT_EQ(layer0(kFocus), 120);
    EXPECT_EQ(layer0(kZoomRecord), kNotSet);
    EXPECT_EQ(runtime::cue_fade_lists.channels[kZoomRecord], playback::kFadingRecompute);  // still listed
    EXPECT_EQ(runtime::layer_generators[0][swing], 40);
    EXPECT_EQ(layer0(kColourWheel), kNotSet);
}

}  // namespace
