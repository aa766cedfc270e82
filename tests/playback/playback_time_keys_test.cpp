// The cue time keys on the cue screen other than FADE IN: DELAY IN, DELAY
// OUT and HOLD set the live cue's point-cue time after CUE is chosen; FADE
// OUT sets the fade-out of the chosen playbacks (or of the point cue). The
// times reach the cue file, and ESC in the entry changes nothing.
#include "playback/playback_times.h"

#include <gtest/gtest.h>

#include <new>
#include <string>
#include <vector>

#include "../programmer/programmer_test_rig.h"
#include "datafiles/cue_files.h"
#include "playback/cue_tables.h"
#include "playback/playback_jobs.h"
#include "playback/playback_record.h"
#include "playback/playback_state.h"
#include "runtime/console_flags.h"
#include "runtime/console_state.h"
#include "runtime/key_codes.h"
#include "runtime/key_leds.h"
#include "runtime/show_tables.h"
#include "ui/message_line.h"

namespace {

using namespace runtime::keys;
using playback::PlaybackRecord;
using playback::PointcueRecord;

constexpr int kSlot = playback::cue_slot_of(1, 3, 1);  // 21, cue 3.0 of page 1
constexpr uint16_t kPointTimes[5] = {11, 22, 33, 44, 55};

PlaybackRecord* playback_in_slot(int p) {
    return playback::cue_playback_table[static_cast<size_t>((kSlot - 1) * playback::kPlaybacks + p)];
}
PointcueRecord* pointcue() { return playback::cue_pointcue_table[static_cast<size_t>(kSlot)]; }

// The time keys, the field of the point-cue record each one sets.
uint16_t PointcueRecord::*const kPointField[5] = {&PointcueRecord::delay_in, &PointcueRecord::fade_in,
                                                  &PointcueRecord::delay_out, &PointcueRecord::fade_out,
                                                  &PointcueRecord::hold};

class PlaybackTimeKeys : public programmer_test::DemoRig {
protected:
    void SetUp() override {
        DemoRig::SetUp();
        // Playbacks 1 and 2 run memory 1 in the cue; its point cue has times.
        for (int p : {1, 2}) {
            PlaybackRecord record{};
            record.flags = playback::kProgrammed;
            record.memory = 1;
            record.fade_out = 7;
            playback::store_playback_in_cue(static_cast<int16_t>(p), kSlot, record);
        }
        void* block = runtime::show_table_allocator(sizeof(PointcueRecord), __FILE__, __LINE__);
        ASSERT_NE(block, nullptr);
        auto* record = new (block) PointcueRecord{};
        record->flags = playback::CUE_RECORD_IN_CUE;
        for (int t = 0; t < 5; ++t) record->*kPointField[t] = kPointTimes[t];
        playback::cue_pointcue_table[kSlot] = record;
        playback::cue_header_table[kSlot].programmed = 1;
        ASSERT_TRUE(datafiles::save_pointcue_record(3, 1, 1));

        rig_.press(KEY_CUE);
        rig_.run_ms(50);
        ASSERT_NE(runtime::mode_flags & runtime::MODE_CUE_SCREEN, 0u);
        playback::go_to_cue(kSlot, 1, 0);
        rig_.run_ms(50);
        ASSERT_EQ(playback::current_cue_slot(), kSlot);
        ASSERT_EQ(playback::playback_cue_origin[1], kSlot);
    }

    void press(int16_t key) {
        rig_.press(key);
        rig_.run_ms(30);
    }
    // Minutes, seconds and tenths split by POINT, then ENTER; {} is ESC.
    void type_time(const std::vector<int>& fields) {
        if (fields.empty()) press(KEY_ESC);
        for (size_t i = 0; i < fields.size(); ++i) {
            if (i > 0) press(KEY_POINT);
            for (const char c : std::to_string(fields[i])) press(digit_key(c - '0'));
        }
        if (!fields.empty()) press(KEY_ENTER);
        rig_.run_ms(100);
    }
    // The time key held, CUE chosen, the key let go: the entry is open.
    void choose_pointcue(int16_t time_key) {
        rig_.hold(time_key, 200);
        EXPECT_EQ(ui::current_message(), "SELECT PLAYBACK TO EDIT");
        EXPECT_EQ(rig_.key_led_state(KEY_CUE), runtime::LED_BLINK_BOTH) << "the point cue is offered";
        press(KEY_CUE);
        rig_.release(time_key, 50);
        EXPECT_EQ(ui::current_message(), "EDIT Timing (Minutes)");
    }
    void hold_of_pointcue() {
        choose_pointcue(KEY_HOLD);
        type_time({0, 9});
    }
    void fade_out_of_playback_1() {
        rig_.hold(KEY_FADE_OUT, 200);
        rig_.press(playback_key(1), 50);
        rig_.release(KEY_FADE_OUT, 50);
        type_time({1});
    }
    void toggle_mode_of_playback_1() {
        rig_.hold(static_cast<int16_t>(KEY_FLASH_MODE + 1), 200);
        rig_.press(playback_key(1), 50);
        rig_.release(static_cast<int16_t>(KEY_FLASH_MODE + 1), 50);
    }
    // The cue files read again from disk.
    static void reload_cue_files() {
        datafiles::release_cue_records();
        datafiles::load_pointcue_file();
        datafiles::load_cue_playback_file();
    }
};

TEST_F(PlaybackTimeKeys, DelayInDelayOutAndHoldSetThePointCueTimeAndSaveIt) {
    struct Case {
        int16_t key;
        std::vector<int> typed;
        uint16_t expected;
    };
    const Case cases[] = {
        {KEY_DELAY_IN, {1, 30, 5}, 905},  // 1 min 30.5 s
        {KEY_DELAY_OUT, {0, 12}, 120},
        {KEY_HOLD, {100, 30}, 60000},     // the longest time, exactly
    };
    uint16_t expected[5] = {kPointTimes[0], kPointTimes[1], kPointTimes[2], kPointTimes[3], kPointTimes[4]};
    for (const Case& c : cases) {
        choose_pointcue(c.key);
        type_time(c.typed);
        expected[c.key - KEY_DELAY_IN] = c.expected;
        EXPECT_EQ(rig_.key_led_state(c.key), runtime::LED_OFF) << c.key;
        for (int t = 0; t < 5; ++t) EXPECT_EQ(pointcue()->*kPointField[t], expected[t]) << "key " << c.key << " time " << t;
    }
    reload_cue_files();
    ASSERT_NE(pointcue(), nullptr);
    for (int t = 0; t < 5; ++t) EXPECT_EQ(pointcue()->*kPointField[t], expected[t]) << "from the file, time " << t;
    EXPECT_EQ(playback_in_slot(1)->fade_out, 7) << "the playbacks keep their times";
}

TEST_F(PlaybackTimeKeys, EscInTheEntryLeavesEveryTime) {
    for (const int16_t key : {KEY_DELAY_IN, KEY_DELAY_OUT, KEY_FADE_OUT, KEY_HOLD}) {
        choose_pointcue(key);
        type_time({});
    }
    reload_cue_files();
    ASSERT_NE(pointcue(), nullptr);
    for (int t = 0; t < 5; ++t) EXPECT_EQ(pointcue()->*kPointField[t], kPointTimes[t]) << t;
}

// FADE OUT with flash keys: the chosen playbacks' fade-out in the cue, the
// live playback reloaded with it; the point cue and playback 2 keep theirs.
// With CUE instead, the point cue's fade-out.
TEST_F(PlaybackTimeKeys, FadeOutSetsTheChosenPlaybacksOrThePointCue) {
    rig_.hold(KEY_FADE_OUT, 200);
    EXPECT_EQ(rig_.key_led_state(playback_key(1)), runtime::LED_BLINK_BOTH) << "a programmed playback is offered";
    EXPECT_EQ(rig_.key_led_state(playback_key(3)), runtime::LED_OFF);
    rig_.press(playback_key(1), 50);
    rig_.run_ms(30);
    EXPECT_EQ(rig_.key_led_state(playback_key(1)), runtime::LED_ON_2);
    EXPECT_NE(rig_.key_led_state(KEY_CUE), runtime::LED_BLINK_BOTH) << "a chosen playback rules the point cue out";
    rig_.release(KEY_FADE_OUT, 50);
    EXPECT_EQ(ui::current_message(), "EDIT Timing (Minutes)");
    type_time({2});  // 2 minutes
    EXPECT_EQ(playback_in_slot(1)->fade_out, 1200);
    EXPECT_EQ(playback::playback_table[1].fade_out, 1200) << "the live playback reloaded";
    EXPECT_EQ(playback_in_slot(2)->fade_out, 7);
    EXPECT_EQ(pointcue()->fade_out, kPointTimes[3]);

    choose_pointcue(KEY_FADE_OUT);
    type_time({0, 4, 5});
    EXPECT_EQ(pointcue()->fade_out, 45);

    reload_cue_files();
    ASSERT_NE(playback_in_slot(1), nullptr);
    EXPECT_EQ(playback_in_slot(1)->fade_out, 1200);
    EXPECT_EQ(playback_in_slot(2)->fade_out, 7);
    EXPECT_EQ(pointcue()->fade_out, 45);
    EXPECT_EQ(pointcue()->delay_in, kPointTimes[0]);
}

// A time or flash mode the disk refuses to store: the refusal stays on the
// message line when the command ends, as the other refusals do.
TEST_F(PlaybackTimeKeys, ARefusedStoreStaysOnTheMessageLine) {
    struct Case {
        const char* what;
        int act;  // 0 the point cue's hold, 1 playback 1's fade-out, 2 playback 1 to TOGGLE
        std::string message;
    };
    const Case cases[] = {
        {"point-cue hold", 0, "ERROR SAVING CUEMEM.DAT"},
        {"playback fade-out", 1, "ERROR SAVING CUEPLAYB.DAT"},
        {"playback toggle mode", 2, "ERROR SAVING CUEPLAYB.DAT"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const uint8_t mode_before = playback::get_playback_flash_mode(*playback_in_slot(1));
        rig_.machine().dos.drive_c_read_only = true;
        if (c.act == 0) hold_of_pointcue();
        if (c.act == 1) fade_out_of_playback_1();
        if (c.act == 2) toggle_mode_of_playback_1();
        rig_.run_ms(2500);  // past the error beep
        rig_.machine().dos.drive_c_read_only = false;
        EXPECT_EQ(ui::current_message(), c.message);
        if (c.act == 1) {
            // The cue and the live playback hold the time the file holds.
            EXPECT_EQ(playback_in_slot(1)->fade_out, 7);
            EXPECT_EQ(playback::playback_table[1].fade_out, 7);
        }
        if (c.act == 2) {
            EXPECT_EQ(playback::get_playback_flash_mode(*playback_in_slot(1)), mode_before);
            EXPECT_EQ(playback::get_playback_flash_mode(playback::playback_table[1]), mode_before);
        }
    }
}

}  // namespace
