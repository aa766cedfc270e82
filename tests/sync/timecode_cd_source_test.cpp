// The CDROM time source on the demo show, worked from the timecode screen as
// an operator does: the position keys while recording, MODE stepping back to
// the disc, and the clock of a recording started from 00:00:00:00.
#include <gtest/gtest.h>

#include "list_helpers.h"

#include <string>
#include <vector>

#include "../programmer/programmer_test_rig.h"
#include "platform/cd_drive.h"
#include "runtime/config_records.h"
#include "runtime/console_flags.h"
#include "runtime/console_state.h"
#include "runtime/key_codes.h"
#include "sync/cd_requests.h"
#include "sync/sync_services.h"
#include "sync/timecode_clock.h"
#include "sync/timecode_lists.h"
#include "sync/commands.h"
#include "sync/timecode_table.h"
#include "sync/timecode_player.h"
#include "ui/message_line.h"

namespace {

using namespace runtime::keys;
using sync_test::Events;
using sync_test::list;

std::string message() { return ui::last_message_text.data(); }

// Six tracks of a minute: track n starts at frame 150 + 4500 (n - 1).
constexpr uint32_t track_start(int track) { return 150 + 4500 * static_cast<uint32_t>(track - 1); }

class CdSource : public programmer_test::DemoRig {
protected:
    void SetUp() override {
        DemoRig::SetUp();
        synchro::timecode_table_editor = sync_test::record_table_editor;
    }
    void TearDown() override { synchro::timecode_mode = synchro::kTimecodeIdle; }

    void insert_disc(int tracks) {
        platform::Machine& m = rig_.machine();
        platform::insert_cd(m.cd_drive, platform::audio_disc(std::vector<uint32_t>(static_cast<size_t>(tracks), 60)));
        m.cdrom.handler = &platform::cd_drive_request;
        m.cdrom.handler_context = &m.cd_drive;
    }
    void start_drive(int tracks) {
        insert_disc(tracks);
        rig_.at(0, [] { synchro::init_cdrom(); });
        rig_.run_ms(5);
    }
    // The screen opened by PLAY, whose table editor closes at once.
    void open_screen() {
        rig_.press(KEY_PLAY);
        ASSERT_NE(runtime::option_flags & runtime::OPT_TIMECODE_SCREEN, 0u);
        ASSERT_EQ(synchro::timecode_source, synchro::kTimecodeSourceCdrom);
    }
    // REC, the start time 00:00:00:00 as it stands, and REC again.
    void start_recording() {
        rig_.press(KEY_REC);
        ASSERT_EQ(message(), "EDIT TIME AND PRESS 'REC'...");
        rig_.press(KEY_DEL);
        rig_.press(KEY_REC);
        ASSERT_EQ(synchro::timecode_mode, synchro::kTimecodeRecord);
    }
    const platform::CdDrive& drive() { return rig_.machine().cd_drive; }
};

// While recording on the disc, + and - step its tracks and the disc plays on
// from there: the keys do not reach the programmer.
TEST_F(CdSource, WhileRecordingPlusAndMinusStepTheDiscsTracks) {
    start_drive(6);
    open_screen();
    start_recording();
    rig_.run_ms(3000);
    ASSERT_TRUE(drive().playing);
    EXPECT_EQ(drive().play_from, track_start(1));

    rig_.press(KEY_PLUS);
    EXPECT_EQ(synchro::cd_state.current_track, 2);
    EXPECT_TRUE(drive().playing) << "plays on from the new track";
    EXPECT_EQ(drive().play_from, track_start(2));
    EXPECT_EQ(message(), "PRESS 'STOP' TO STOP RECORDING...");

    rig_.run_ms(500);
    rig_.press(KEY_MINUS);  // within 2 s of track 2's start: track 1
    EXPECT_EQ(synchro::cd_state.current_track, 1);
    EXPECT_EQ(drive().play_from, track_start(1));
    EXPECT_EQ(synchro::timecode_mode, synchro::kTimecodeRecord);

    rig_.press(KEY_STOP);
    EXPECT_EQ(synchro::timecode_mode, synchro::kTimecodeIdle);
    EXPECT_FALSE(drive().playing);
}

// Stepping back to the CDROM source reads the disc in the drive: one put in
// while another source was chosen is known at once, before the 5 s poll.
TEST_F(CdSource, ModeSteppingToCdromReadsTheDiscAgain) {
    start_drive(6);
    open_screen();
    rig_.press(KEY_TIMECODE_MODE);  // CDROM -> PC-TIMER
    ASSERT_EQ(synchro::timecode_source, synchro::kTimecodeSourcePcTimer);
    insert_disc(2);
    rig_.run_ms(6000);  // no status poll on another source
    ASSERT_EQ(synchro::cd_state.track_count, 6);

    // Held: the source steps every 600 ms from 1000 ms on, CDROM at 3400 ms.
    rig_.hold(KEY_TIMECODE_MODE, 3500);
    rig_.release(KEY_TIMECODE_MODE);
    ASSERT_EQ(synchro::timecode_source, synchro::kTimecodeSourceCdrom);
    EXPECT_EQ(synchro::cd_state.track_count, 2);
    EXPECT_EQ(synchro::cd_state.track_end[2], static_cast<int32_t>(track_start(3)) - 1);
}

// The CDROM clock is the disc's own time: a recording started from
// 00:00:00:00 starts at track 1's start (00:00:02:00) and the clock runs
// from there at once.
TEST_F(CdSource, ARecordingFromZeroStartsAtTrack1AndItsClockRunsAtOnce) {
    start_drive(6);
    open_screen();
    synchro::free_timecode_list();
    start_recording();
    EXPECT_EQ(drive().play_from, track_start(1));
    EXPECT_NEAR(synchro::display_time, 2.0, 0.2);
    for (const uint32_t ms : {100u, 400u, 1000u, 1500u}) {
        rig_.run_ms(ms);
        EXPECT_GT(synchro::timecode_player.now, 2.0) << "after " << ms << " ms more";
        EXPECT_NEAR(synchro::display_time, synchro::timecode_player.now, 0.05);
    }
    rig_.press(KEY_STOP);
    const Events events = list();
    ASSERT_FALSE(events.empty());
    EXPECT_NEAR(events.back().first, 5.0, 0.1) << "END at the disc time of STOP";
}

// The demo's list is a list of the disc in the demo's drive: opening the
// timecode screen, which takes the disc as the source, leaves it as it is,
// a save writes the file back unchanged, and its events fire at the disc
// times they name: the sequence start at 00:04, two seconds into the disc.
TEST_F(CdSource, TheDemosListIsOnTheDiscAndOpeningTheScreenLeavesItAsItIs) {
    EXPECT_EQ(runtime::current_list_name, "LOAD");
    EXPECT_EQ(synchro::timecode_source, synchro::kTimecodeSourceCdrom);
    EXPECT_EQ(list(), (Events{{2.0, "C 1 1"}, {4.0, "S 1 1 1"}, {6.5, "F 101 00002.500"}, {10.0, "P 1 2 1"},
                              {14.0, "END"}}));
    const std::string before = dir_.read_text("data/load.lst");
    EXPECT_EQ(before.substr(0, 11), "CDROM\r\n75\r\n");

    synchro::timecode_table_editor = synchro::edit_timecode_table;
    start_drive(12);
    rig_.press(KEY_PLAY);  // the screen, and the table editor playing from its cursor
    ASSERT_EQ(message(), "EDIT TIME AND PRESS 'PLAY'...");
    EXPECT_EQ(synchro::timecode_source, synchro::kTimecodeSourceCdrom);
    EXPECT_EQ(synchro::timecode_frame_rate, 1);
    EXPECT_EQ(synchro::timecode_list.count, 5);
    ASSERT_TRUE(synchro::save_timecode_list("LOAD"));
    EXPECT_EQ(dir_.read_text("data/load.lst"), before);

    rig_.press(KEY_DEL);  // from 00:00:00:00: track 1's start
    rig_.press(KEY_PLAY);
    ASSERT_EQ(synchro::timecode_mode, synchro::kTimecodePlay);
    rig_.run_ms(1500);
    EXPECT_EQ(synchro::timecode_player.last_event, 1) << "the cue at 00:02, the disc's start";
    rig_.run_ms(1000);
    EXPECT_EQ(synchro::timecode_player.last_event, 2) << "the sequence at 00:04";
    rig_.press(KEY_STOP);
    EXPECT_EQ(synchro::timecode_mode, synchro::kTimecodeIdle);
}

// An event listed at the start of a play fires in the poll of PLAY: the
// first DMX frame after PLAY carries it, on the PC timer (00:00:02:00 typed)
// as on the disc (00:00:00:00 typed: the start of track 1, 00:00:02:00).
// The grand master is down over fixture 1 at full: its flash lights the stage.
TEST_F(CdSource, AnEventAtTheStartOfAPlayReachesTheFirstFrameAfterPlay) {
    struct Case {
        const char* what;
        bool disc;
        std::vector<int16_t> start_keys;  // after the prompt, before PLAY
    };
    const std::vector<int16_t> two_seconds = {KEY_DEL, digit_key(0), digit_key(0), digit_key(0), digit_key(0),
                                              digit_key(0), digit_key(2), digit_key(0), digit_key(0)};
    for (const Case& c :
         {Case{"PC-TIMER from 00:00:02:00", false, two_seconds}, Case{"CDROM from 00:00:00:00", true, {KEY_DEL}}}) {
        SCOPED_TRACE(c.what);
        synchro::timecode_table_editor = synchro::edit_timecode_table;
        if (c.disc) {
            start_drive(12);
        } else {
            synchro::timecode_source = synchro::kTimecodeSourcePcTimer;
        }
        sync_test::set_list({{2.0, "F 1 00005.000"}, {14.0, "END"}});
        for (const int16_t key : {KEY_FIXTURE_1, fader_key(14), KEY_EDIT_VALUE, digit_key(2), digit_key(5), digit_key(5),
                                  KEY_ENTER}) {
            rig_.press(key);
        }
        rig_.set_master_fader(1, 0);
        rig_.run_ms(100);
        ASSERT_EQ(rig_.dmx(1, 14), 0);

        rig_.press(KEY_PLAY);
        ASSERT_EQ(message(), "EDIT TIME AND PRESS 'PLAY'...");
        for (const int16_t key : c.start_keys) rig_.press(key);
        platform::CardBus& cards = rig_.machine().cards;
        const uint32_t frames = cards.frames_sent(0);
        ASSERT_TRUE(rig_.run_until([&] { return cards.frames_sent(0) != frames; }, 30));
        const uint64_t pressed_ms = rig_.now_ms();  // just after a frame: the next is a frame away
        rig_.hold(KEY_PLAY);
        ASSERT_TRUE(rig_.run_until([&] { return cards.frames_sent(0) != frames + 1; }, 30));
        EXPECT_LE(rig_.now_ms() - pressed_ms, platform::kDmxFramePeriodMs);
        ASSERT_EQ(synchro::timecode_mode, synchro::kTimecodePlay);
        EXPECT_EQ(rig_.dmx(1, 14), 255) << "the flash at the start, in the first frame after PLAY";
        EXPECT_EQ(synchro::timecode_player.last_event, 1);
        rig_.release(KEY_PLAY, 50);
        rig_.press(KEY_STOP);
        ASSERT_EQ(synchro::timecode_mode, synchro::kTimecodeIdle);
        rig_.press(KEY_ESC);  // the timecode screen (the table PLAY opened closed with the play)
        rig_.press(KEY_FIXTURE_1);  // let go
        rig_.set_master_fader(1, 255);
    }
}

}  // namespace
