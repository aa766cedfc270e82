// The playbacks on the demo rig: faders start and stop them, flash keys in
// their three modes, the pick-up of a flash by the fader, DMX input, the
// sound trigger, and what reaches the stage.
#include "playback/playback_flash.h"

#include <gtest/gtest.h>

#include "../programmer/programmer_test_rig.h"
#include "memories/master_state.h"
#include "memories/memory_store.h"
#include "playback/cue_tables.h"
#include "playback/playback_labels.h"
#include "playback/playback_loading.h"
#include "playback/playback_record.h"
#include "runtime/card_discovery.h"
#include "runtime/key_codes.h"
#include "runtime/mouse_input.h"
#include "runtime/show_tables.h"
#include "setup/dmx_inputs.h"
#include "sync/sync_services.h"
#include "ui/fader_widget.h"

namespace {

using playback::PlaybackRecord;

// Index into the programmer values, used to build memory 5; the tests then read the same dimmer
// back from the stage as DMX universe 2 address 57.
constexpr int16_t kDimmer11 = 145;  // fixture 11, universe 2 address 57

// Each test starts from memory 5 stored, the programmer empty, the FLASH master full and faders 1
// to 10 at zero.
class PlaybackFaders : public programmer_test::DemoRig {
protected:
    void SetUp() override {
        DemoRig::SetUp();
        // Memory 5: fixture 11's dimmer at 200.
        runtime::programmer_values[kDimmer11] = 200;
        ASSERT_TRUE(memories::store_memory_confirmed(5));
        // Cleared after the store so that only a playback can put 200 on the dimmer; the stage
        // reading 0 after the fader is pulled down depends on it.
        runtime::programmer_values[kDimmer11] = runtime::kValueNotSet;
        rig_.set_master_fader(2, 255);  // FLASH full
        for (int p = 1; p <= 10; ++p) rig_.set_playback_fader(p, 0);
        // Lets the console scan the fader moves above before any test runs.
        rig_.run_ms(20);
    }
    // Playback p loaded with memory 5 in a flash mode, with its fade times.
    static void load(int p, uint8_t flash_mode, uint16_t fade_in = 0, uint16_t fade_out = 0) {
        // The record is built in the edit slot first; load_playback_from_record then copies that
        // slot into playback p, so the slot must be filled before the call.
        PlaybackRecord record{};
        record.flags = playback::kProgrammed;
        record.memory = 5;
        record.fade_in = fade_in;
        record.fade_out = fade_out;
        playback::set_playback_flash_mode(record, flash_mode);
        playback::playback_table[playback::kPlaybackEditRecord] = record;
        playback::load_playback_from_record(static_cast<int16_t>(p));
    }
    static uint8_t state(int p) { return playback::playback_flash_state[static_cast<size_t>(p)]; }
    static int32_t level(int p) { return playback::playback_levels[static_cast<size_t>(p)]; }
    static int16_t bar(int p) { return ui::get_fader_widget_bar_colour(ui::playback_fader_widgets[static_cast<size_t>(p)]); }
    // 30 ms gives the fader scan time to pick up the new position before the caller checks it.
    void fader(int p, uint8_t v) {
        rig_.set_playback_fader(p, v);
        rig_.run_ms(30);
    }
};

TEST_F(PlaybackFaders, LevelFiveStartsThePlaybackAndItsMemoryReachesTheStage) {
    load(1, playback::kFlashModeFlash);
    fader(1, 4);
    // A fader byte is scaled by 257, so 4 gives 1028 and 255 gives 65535.
    EXPECT_EQ(level(1), 4 * 257);
    EXPECT_EQ(playback::playback_active[1], 0) << "level 4 (1028) stays stopped";
    fader(1, 5);
    EXPECT_EQ(playback::playback_active[1], 1) << "level 5 (1285) starts";
    fader(1, 255);
    EXPECT_EQ(rig_.dmx(2, 57), 200);
    const ui::FaderWidget& widget = ui::playback_fader_widgets[1];
    EXPECT_EQ(widget.shown != 0 ? widget.level : widget.saved_level, 113);
    fader(1, 0);
    EXPECT_EQ(playback::playback_active[1], 0);
    EXPECT_EQ(rig_.dmx(2, 57), 0);
    // A playback without a memory is never started by its fader.
    fader(2, 255);
    EXPECT_EQ(playback::playback_active[2], 0);
    // The level still follows the fader, so playback 2 is at full without being active.
    EXPECT_EQ(level(2), 65535);
}

// Fade in over 1 s to the FLASH master, hold, fade back over 2 s; the bar
// green, then light cyan, then red.
TEST_F(PlaybackFaders, FlashFadesInHoldsAndFadesBackToTheFader) {
    load(1, playback::kFlashModeFlash, 10, 20);
    rig_.hold(runtime::playback_key(1), 500);
    EXPECT_EQ(state(1), playback::kFlashFadingIn);
    // A fade-in of 10 tenths lasts 1 s, so after 500 ms the level is about halfway, 32767.
    EXPECT_NEAR(level(1), 32767, 400);
    EXPECT_EQ(bar(1), playback::kBarFlashOn);
    EXPECT_EQ(playback::playback_active[1], 1) << "a flash starts the playback";
    rig_.run_ms(600);
    EXPECT_EQ(state(1), playback::kFlashHolding);
    EXPECT_EQ(level(1), 65535);
    rig_.set_master_fader(2, 128);
    rig_.run_ms(30);
    EXPECT_EQ(level(1), 128 * 257) << "the hold follows the FLASH master";
    // Back to the fader at the full-range rate of 2 s: half the range in 1 s.
    rig_.release(runtime::playback_key(1), 500);
    EXPECT_EQ(state(1), playback::kFlashFadingOut);
    // The fade starts from 128 × 257 = 32896. A quarter of the range in 500 ms is 16383, which
    // leaves about 16513.
    EXPECT_NEAR(level(1), 128 * 257 - 65535 / 4, 400);
    EXPECT_EQ(bar(1), playback::kBarFlashOut);
    rig_.run_ms(600);
    EXPECT_EQ(state(1), playback::kFlashIdle);
    // The fader is still at 0, so the fade-out ends there and the playback stops.
    EXPECT_EQ(level(1), 0);
    EXPECT_EQ(bar(1), playback::kBarIdle);
    EXPECT_EQ(playback::playback_active[1], 0);
}

TEST_F(PlaybackFaders, ToggleIgnoresTheReleaseAndKillEndsTheOtherKillOfItsCue) {
    load(1, playback::kFlashModeToggle);
    rig_.press(runtime::playback_key(1));
    rig_.run_ms(30);
    EXPECT_EQ(state(1), playback::kFlashHolding) << "fade-in 0 reaches the flash level at once";
    rig_.press(runtime::playback_key(1));
    rig_.run_ms(30);
    EXPECT_EQ(state(1), playback::kFlashIdle);

    // Playbacks 3 and 4 both KILL and loaded from cue slot 1; 5 KILL from slot 11.
    for (const int p : {3, 4, 5}) {
        load(p, playback::kFlashModeKill);
        PlaybackRecord record = playback::playback_table[static_cast<size_t>(p)];
        const int slot = p == 5 ? 11 : 1;
        playback::store_playback_in_cue(static_cast<int16_t>(p), slot, record);
        playback::playback_cue_origin[static_cast<size_t>(p)] = static_cast<int16_t>(slot);
    }
    rig_.press(runtime::playback_key(3));
    rig_.press(runtime::playback_key(5));
    rig_.run_ms(30);
    ASSERT_EQ(state(3), playback::kFlashHolding);
    ASSERT_EQ(state(5), playback::kFlashHolding);
    rig_.press(runtime::playback_key(4));
    rig_.run_ms(30);
    EXPECT_EQ(state(4), playback::kFlashHolding);
    EXPECT_EQ(state(3), playback::kFlashIdle) << "killed by 4 of the same cue";
    EXPECT_EQ(state(5), playback::kFlashHolding) << "another cue's KILL stays";
}

TEST_F(PlaybackFaders, MovingTheFaderThroughAHeldFlashPicksItUp) {
    load(1, playback::kFlashModeFlash);
    rig_.set_master_fader(2, 200);
    // With no fade-in, 50 ms is enough to reach the flash level of 200 × 257.
    rig_.hold(runtime::playback_key(1), 50);
    ASSERT_EQ(state(1), playback::kFlashHolding);
    fader(1, 100);
    EXPECT_EQ(state(1), playback::kFlashHolding) << "below the flash level";
    EXPECT_EQ(level(1), 200 * 257);
    fader(1, 230);
    // The flash is picked up once the fader passes the flash level, and the fader then takes over
    // the level.
    EXPECT_EQ(state(1), playback::kFlashIdle) << "moved through 200";
    EXPECT_EQ(level(1), 230 * 257);
    rig_.release(runtime::playback_key(1), 30);
    EXPECT_EQ(level(1), 230 * 257) << "the release of a picked-up flash changes nothing";
}

TEST_F(PlaybackFaders, DmxInputAboveTheFaderIsUsed) {
    setup::dmx_in1_enabled = 1;
    // DMX input 1 starts at channel 1, so its channel 1 drives playback 1. Of the input and the
    // fader, the higher value sets the level.
    setup::dmx_in1_start = 1;
    fader(1, 60);
    rig_.set_dmx_input(1, 1, 150);
    rig_.run_ms(30);
    EXPECT_EQ(level(1), 150 * 257);
    rig_.set_dmx_input(1, 1, 20);
    rig_.run_ms(30);
    EXPECT_EQ(level(1), 60 * 257);
}

// Beats on two successive polls: press, release, press.
TEST_F(PlaybackFaders, SoundTriggerFlashesOnEachBeat) {
    load(1, playback::kFlashModeFlash);
    playback::set_playback_sound_band(playback::playback_table[1], 2);
    // Sets the beat counter of sound band 2 and runs a single fader scan directly, so each call is
    // exactly one poll.
    const auto scan = [](uint32_t beats) {
        synchro::audio_beat_counters[2] = beats;
        playback::scan_playback_faders(0);
        return state(1);
    };
    // The counter stays at 0, so no beat is seen and the flash stays idle.
    for (int poll = 1; poll <= 6; ++poll) EXPECT_EQ(scan(0), playback::kFlashIdle) << poll;
    EXPECT_EQ(scan(1), playback::kFlashFadingIn) << "a beat presses";
    EXPECT_EQ(scan(2), playback::kFlashFadingOut) << "a beat right after the press releases";
    EXPECT_EQ(scan(2), playback::kFlashFadingIn) << "and the next poll presses again";
    // The counter holds at 2, so there are no new beats and the flash is held until its fourth
    // poll after the press.
    for (int poll = 1; poll <= 3; ++poll) EXPECT_EQ(scan(2), playback::kFlashHolding) << poll;
    EXPECT_EQ(scan(2), playback::kFlashFadingOut) << "four polls after the press";

    // Without a hardware fader the sound trigger does not run.
    runtime::hw_option_flags.analogue_playbacks = 0;
    playback::playback_flash_state[1] = playback::kFlashIdle;
    EXPECT_EQ(scan(3), playback::kFlashIdle);
}

TEST_F(PlaybackFaders, TrackerballMovesTheOnScreenLevelOnlyWithoutAHardwareFader) {
    playback::selected_playback = 2;
    // Moving the trackerball up (negative y) raises the on-screen level by the same amount.
    runtime::mouse_y = -40;
    playback::apply_trackerball_to_playback();
    EXPECT_EQ(playback::playback_fader_states[2].screen_level, 0) << "a hardware fader: unchanged";
    runtime::hw_option_flags.analogue_playbacks = 0;
    playback::apply_trackerball_to_playback();
    EXPECT_EQ(playback::playback_fader_states[2].screen_level, 40);
    // A move of 300 would go past the byte range, so the level stops at 255.
    runtime::mouse_y = -300;
    playback::apply_trackerball_to_playback();
    EXPECT_EQ(playback::playback_fader_states[2].screen_level, 255);
    runtime::mouse_y = 0;
    rig_.run_ms(30);
    // With no hardware fader, the screen level of 255 becomes the playback level: 255 × 257 =
    // 65535.
    EXPECT_EQ(level(2), 65535);
}

}  // namespace
