// The list clock: conversions at every rate, the PC timer across midnight,
// the card reader and generator, the start time and the MODE key.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/cd_drive.h"
#include "platform/cdrom.h"
#include "platform/machine.h"
#include "platform/machine_description.h"
#include "platform/sync_card.h"
#include "rig/console.h"
#include "rig/program_dir.h"
#include "rig/rig.h"
#include "runtime/card_discovery.h"
#include "runtime/config_records.h"
#include "runtime/key_codes.h"
#include "runtime/key_reader.h"
#include "runtime/step_log.h"
#include "sync/cd_requests.h"
#include "sync/sync_services.h"
#include "sync/timecode_clock.h"
#include "ui/message_line.h"

namespace {

using synchro::timecode_frame_rate;
using synchro::timecode_source;

// Fills the four fields from split_timecode and prints each as two digits, so a case compares one
// string; the fields start at zero, so any field the call leaves unwritten shows as 00.
std::string split(double t) {
    int16_t hh = 0, mm = 0, ss = 0, ff = 0;
    synchro::split_timecode(t, hh, mm, ss, ff);
    char text[32];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d:%02d", hh, mm, ss, ff);
    return text;
}

// A machine with the SMPTE/MIDI card, its window as the console finds it.
class CardClock : public ::testing::Test {
protected:
    void SetUp() override {
        platform::install_machine(&machine);
        machine.sync.fit();
        bool carry = true;
        // carry starts set, so the assert below passes only if the conversion clears it; the
        // selector it returns is what the clock code uses to reach the card's window.
        runtime::sync_interface_selector = platform::dpmi_segment_to_selector(machine.sync.segment, carry);
        ASSERT_FALSE(carry);
    }
    // Clears the selector, then uninstalls the machine, so no later test finds the card window of
    // a machine that no longer exists.
    void TearDown() override {
        runtime::sync_interface_selector = 0;
        platform::install_machine(nullptr);
    }
    // Returns only the code of each command the card received, in order, so a test can compare a
    // whole sequence in one check.
    std::vector<uint16_t> commands() const {
        std::vector<uint16_t> codes;
        for (const platform::SyncCommand& c : machine.sync.commands()) codes.push_back(c.code);
        return codes;
    }
    platform::Machine machine;
};

// Source and rate are globals that the conversions read. For example, at rate 1 (24 fps), 0.959 s
// x 24 = 23.0, which is frame 23. At rate 2 (25 fps), 0.961 x 25 = 24.0, which is frame 24. On
// source 6 (75 frames a second), 0.987 x 75 = 74.0, which is frame 74.
TEST(TimecodeClock, SplitsAndJoinsAtEveryRate) {
    struct Case {
        uint8_t source;
        uint8_t rate;
        double t;
        const char* fields;
    };
    for (const Case& c : {
             Case{1, 1, 3599.959, "00:59:59:23"},
             Case{1, 2, 3599.961, "00:59:59:24"},
             Case{1, 3, 1.967, "00:00:01:29"},
             Case{1, 4, 1.967, "00:00:01:29"},  // "30D" counts like "30"
             Case{6, 3, 61.987, "00:01:01:74"},  // the CD counts 75 frames whatever the rate
             Case{1, 5, 1.5, "00:00:01:00"},     // no frames at an unknown rate
         }) {
        timecode_source = c.source;
        timecode_frame_rate = c.rate;
        EXPECT_EQ(split(c.t), c.fields) << c.t;
    }
}

// Each frame of 01:02:03 goes to seconds, is written with three decimals, is read back, and must
// split to the same frame. Its frame count must be 3723 s x fps + ff; at 24 fps, frame 5 is 89352
// + 5 = 89357.
TEST(TimecodeClock, EveryFrameOfEveryTableSplitsBackFromThreeDecimals) {
    struct Case {
        uint8_t source;
        uint8_t rate;
        int fps;
    };
    for (const Case& c : {Case{1, 1, 24}, Case{1, 2, 25}, Case{1, 3, 30}, Case{1, 4, 30}, Case{6, 1, 75}}) {
        timecode_source = c.source;
        timecode_frame_rate = c.rate;
        for (int16_t ff = 0; ff < c.fps; ++ff) {
            const double t = synchro::convert_timecode_to_seconds(1, 2, 3, ff);
            char written[32];
            // Nine characters with three decimals: 3723 s is written 03723.000. This rounding to
            // the millisecond must not move a time into the neighbouring frame.
            std::snprintf(written, sizeof written, "%09.3lf", t);  // as a list file keeps it
            int16_t hh = 0, mm = 0, ss = 0, back = 0;
            synchro::split_timecode(std::stod(written), hh, mm, ss, back);
            EXPECT_EQ(back, ff) << c.fps << " fps, frame " << ff;
            EXPECT_EQ(synchro::convert_seconds_to_frames(t), (3600 + 120 + 3) * c.fps + ff);
            EXPECT_DOUBLE_EQ(synchro::convert_frames_to_seconds((3600 + 120 + 3) * c.fps + ff), t);
        }
    }
}

// At rate 2, frame 30 gives the same 0.961 as frame 24. At rate 0, even a whole hour converts to
// 0.0.
TEST(TimecodeClock, AFrameBeyondTheRateIsTheLastFrame) {
    timecode_frame_rate = 2;  // "25"
    EXPECT_DOUBLE_EQ(synchro::convert_timecode_to_seconds(0, 0, 0, 30), 0.961);
    EXPECT_DOUBLE_EQ(synchro::convert_timecode_to_seconds(0, 0, 0, 24), 0.961);
    timecode_frame_rate = 0;
    EXPECT_DOUBLE_EQ(synchro::convert_timecode_to_seconds(1, 0, 0, 0), 0.0);
}

TEST_F(CardClock, ThePcTimerKeepsCountingAcrossMidnightAndMidiAndManualStandAtZero) {
    // kMsPerDay - 2000 puts the time of day two seconds before midnight. The reading must go on
    // growing as the day count wraps: 100 + 1.5 + 3 = 104.5.
    machine.clock.time_of_day_at_start_ms = platform::kMsPerDay - 2000;  // 23:59:58
    timecode_source = synchro::kTimecodeSourcePcTimer;
    synchro::anchor_pc_timer(100.0);
    machine.advance_ms(1500);
    EXPECT_DOUBLE_EQ(synchro::read_timecode_seconds(), 101.5);
    machine.advance_ms(3000);  // 00:00:02.5
    EXPECT_NEAR(synchro::read_timecode_seconds(), 104.5, 1e-9);
    // Both of these sources give 0.0 whatever time the PC timer holds.
    for (const uint8_t source : {synchro::kTimecodeSourceMidi, synchro::kTimecodeSourceManual}) {
        timecode_source = source;
        EXPECT_EQ(synchro::read_timecode_seconds(), 0.0);
    }
}

// Starting the internal source sends commands 2, 0x10 and 3 and writes two window bytes. Reading
// then follows the machine clock; stopping sends 4.
TEST_F(CardClock, TheInternalSourceRunsTheGeneratorFromTheStartTime) {
    timecode_source = synchro::kTimecodeSourceInternal;
    timecode_frame_rate = 2;
    synchro::display_time = 10.0;
    synchro::start_timecode_source();
    EXPECT_EQ(commands(), (std::vector<uint16_t>{2, 0x10, 3}));
    EXPECT_EQ(machine.sync.window()[0x136], 1);
    EXPECT_EQ(machine.sync.window()[0x132], 10);
    // Start waits on the machine clock, so at least 300 ms have passed by the time it returns.
    EXPECT_GE(machine.clock.now_ms, 300u) << "the card is given 0.3 s";
    const double started = synchro::read_timecode_seconds();
    machine.advance_ms(1000);
    EXPECT_NEAR(synchro::read_timecode_seconds() - started, 1.0, 0.041);
    synchro::stop_timecode_source();
    EXPECT_EQ(commands().back(), 4);
    const double stopped = synchro::read_timecode_seconds();
    machine.advance_ms(1000);
    // After stop, the reading keeps the last time it had and does not advance.
    EXPECT_EQ(synchro::read_timecode_seconds(), stopped) << "the kept time while nothing new comes";
}

TEST_F(CardClock, TheReaderTakesOverTheRateOfTheIncomingTimecode) {
    // 30 x 3600 = 108000 frames, one hour at 30 frames a second.
    machine.sync.smpte_in = platform::SmpteInput{true, 3, 30 * 3600};  // "30D" from 01:00:00:00
    timecode_source = synchro::kTimecodeSourceSmpte;
    timecode_frame_rate = 1;
    synchro::start_timecode_source();
    EXPECT_EQ(commands(), (std::vector<uint16_t>{1}));
    machine.advance_ms(700);
    const double t = synchro::read_timecode_seconds();
    // Rate 1 was set before start; the incoming timecode has replaced it with 4.
    EXPECT_EQ(timecode_frame_rate, 4);
    EXPECT_NEAR(t, 3601.0, 0.034);
    synchro::stop_timecode_source();
    EXPECT_EQ(commands().back(), 0);
}

// Starting the SMPTE source here sends no command and the reading stays 0.0. The machine is
// uninstalled before the rig goes out of scope.
TEST(TimecodeClock, WithoutTheCardTheCardSourcesStandStill) {
    rig::Rig rig;
    platform::install_machine(&rig.machine());
    timecode_source = synchro::kTimecodeSourceSmpte;
    synchro::start_timecode_source();
    EXPECT_EQ(synchro::read_timecode_seconds(), 0.0);
    EXPECT_TRUE(rig.machine().sync.commands().empty());
    platform::install_machine(nullptr);
}

// Each asked time is clamped to 0 .. 86400 and cut to a whole frame. For example, at 25 fps 0.05 s
// is 1.25 frames, which becomes 1 frame, so 12.05 shows as 12.040. The time 3599.959 is already
// frame 23 at 24 fps and stays as it is.
TEST(TimecodeClock, AStartTimeIsWholeFramesWithinADay) {
    struct Case {
        uint8_t rate;
        double asked;
        double shown;
    };
    for (const Case& c : {Case{1, 90000.0, 86400.0}, Case{1, -5.0, 0.0}, Case{2, 12.05, 12.040}, Case{1, 3599.959, 3599.959}}) {
        timecode_source = synchro::kTimecodeSourcePcTimer;
        timecode_frame_rate = c.rate;
        synchro::display_time = c.asked;
        synchro::show_start_time();
        EXPECT_DOUBLE_EQ(synchro::display_time, c.shown) << c.asked;
    }
}

// The MODE key in the timecode screen: a tap steps the rate, a hold steps
// the source every 600 ms.
TEST(TimecodeClock, TheModeKeyStepsTheRateOnATapAndTheSourceOnAHold) {
    struct Case {
        uint8_t source, rate;
        uint32_t hold_ms;
        uint8_t source_after, rate_after;
    };
    for (const Case& c : {
             Case{1, 1, 100, 1, 2},    // tap: the next rate
             Case{1, 4, 100, 2, 1},    // "30D": the next source at "24"
             Case{5, 1, 100, 6, 1},    // MANUAL has no rates
             Case{6, 1, 100, 1, 1},    // past CDROM: PC-TIMER
             Case{1, 3, 1100, 2, 1},   // held: the source at once...
             Case{1, 3, 1700, 3, 1},   // ...and again after 600 ms
             Case{3, 2, 2000, 5, 1},   // SMPTE held past 1600 ms: MANUAL
         }) {
        // Each case gets a fresh rig with the demo directory and the console card in slot 0. Only
        // the two globals, set inside the program, carry the case's start state.
        rig::Rig rig;
        rig::ProgramDir dir = rig::ProgramDir::demo();
        dir.map_drive(rig.machine());
        rig.machine().cards.fit(0, rig::demo_console_card());
        bool done = false;
        // The console program waits until get_key yields MODE, then calls select_timecode_source.
        // How long the key stays down after it is read decides between a tap and a hold.
        rig.start([&] {
            rig::start_console_parts();
            timecode_source = c.source;
            timecode_frame_rate = c.rate;
            int16_t key = 0;
            // Any other key read here is discarded; the loop spins until the MODE key arrives.
            while (!runtime::get_key(&key) || key != runtime::keys::KEY_TIMECODE_MODE) {
            }
            synchro::select_timecode_source();
            done = true;
        });
        // Gives the console parts 500 ms to start before the key goes down.
        rig.run_ms(500);
        // The source steps at 1000 ms and every 600 ms after, and each step resets the rate to 1.
        // So 1100 ms gives one step, while 1700 and 2000 ms give two; for example SMPTE goes 3 ->
        // 4 -> 5.
        rig.hold(runtime::keys::KEY_TIMECODE_MODE, c.hold_ms);
        rig.release(runtime::keys::KEY_TIMECODE_MODE);
        ASSERT_TRUE(rig.run_until([&] { return done; }, 5000)) << c.hold_ms;
        EXPECT_EQ(timecode_source, c.source_after) << int{c.source} << "/" << int{c.rate} << " held " << c.hold_ms;
        EXPECT_EQ(timecode_frame_rate, c.rate_after) << int{c.source} << "/" << int{c.rate} << " held " << c.hold_ms;
    }
}

// A disc of a 3 s and a 4 s track from 00:02:00: track 2 starts at 5 s, the
// last frame is 674 (00:08:74), so the end's second is 8.
TEST_F(CardClock, TheCdSourcePlaysTheDiscChangesTrackAfter75ReadingsAndEndsAtTheLastSecond) {
    platform::MachineDescription d;
    std::string error;
    ASSERT_TRUE(platform::parse_machine_description("cdrom_drive yes\ncdrom_disc 3 4\n", d, error)) << error;
    platform::fit_machine(machine, d);
    machine.sync.fit();
    // Reads the table of contents from the fitted disc; nothing below is meaningful unless it
    // reports the disc ready.
    synchro::init_cdrom();
    ASSERT_EQ(synchro::cd_state.disc_ready, 1);
    timecode_source = synchro::kTimecodeSourceCdrom;
    timecode_frame_rate = 1;
    // Set directly so that reaching the end of the disc can be seen to bring it back to 0.
    synchro::timecode_mode = 1;
    // Time 0.0 lies before the audio, so it is placed at track 1's start: 150 frames, 2.0 s.
    synchro::place_cd_at(0.0, true);  // before the audio: track 1's start
    EXPECT_DOUBLE_EQ(synchro::display_time, 2.0);
    synchro::start_timecode_source();
    machine.advance_ms(1000);
    // One CD frame, 1/75 s, of tolerance: 2.0 s plus 1 s of play.
    EXPECT_NEAR(synchro::read_cd_timecode(), 3.0, 1.0 / 75);

    machine.advance_ms(2500);  // 5.5 s: the drive plays track 2
    // The time is already past track 2's start, yet current_track stays 1 through 74 readings. It
    // changes only on the 75th reading.
    for (int reading = 1; reading < 75; ++reading) {
        EXPECT_GT(synchro::read_cd_timecode(), 5.0);
        ASSERT_EQ(synchro::cd_state.current_track, 1) << "reading " << reading;
    }
    synchro::read_cd_timecode();
    EXPECT_EQ(synchro::cd_state.current_track, 2);

    // 2 + 1 + 2.5 + 2.4 = 7.9 s.
    machine.advance_ms(2400);  // 7.9 s: still inside the last second but one
    EXPECT_NEAR(synchro::read_cd_timecode(), 7.9, 1.0 / 75);
    EXPECT_EQ(synchro::timecode_mode, 1);
    // At 8.0 s, although frames up to 8:74 remain, the reading returns 0.0, the mode drops to 0,
    // and the end message is shown.
    machine.advance_ms(100);  // 8.0 s: the end's second, before its last frame
    EXPECT_EQ(synchro::read_cd_timecode(), 0.0);
    EXPECT_EQ(synchro::timecode_mode, 0);
    EXPECT_STREQ(ui::last_message_text.data(), "CD REACHED END...");
}

// The drive of the machine, but its Q channel names the track in no valid
// BCD (0x1A).
uint16_t drive_with_bad_track_bytes(void* context, uint16_t drive, std::span<uint8_t> request) {
    // Lets the drive answer first, then overwrites byte 20 of any request with 3 at byte 2 and 12
    // at byte 18.
    const uint16_t status = platform::cd_drive_request(context, drive, request);
    if (request[2] == 3 && request[18] == 12) request[20] = 0x1A;
    return status;
}

// The track byte is taken as high nibble x 10 + low nibble: 0x1A names track
// 20, which becomes the current track after 75 readings while the time runs on.
TEST_F(CardClock, ACdTrackByteOutsideBcdNamesHighNibbleTimesTenPlusLowNibble) {
    platform::MachineDescription d;
    std::string error;
    ASSERT_TRUE(platform::parse_machine_description("cdrom_drive yes\ncdrom_disc 30 40\n", d, error)) << error;
    platform::fit_machine(machine, d);
    synchro::init_cdrom();
    ASSERT_EQ(synchro::cd_state.disc_ready, 1);
    timecode_source = synchro::kTimecodeSourceCdrom;
    synchro::timecode_mode = 1;
    synchro::place_cd_at(0.0, true);
    synchro::start_timecode_source();
    // Installed only after start, so reading the table of contents and starting play see the
    // unaltered drive.
    platform::set_cdrom_request_handler(&drive_with_bad_track_bytes, &machine.cd_drive);
    // Cleared here, so the redraw count below covers only the readings.
    runtime::clear_step_log();
    // 300 readings 20 ms apart cover 6 s; the time must track 2.0 + 0.02 per reading throughout.
    for (int reading = 1; reading <= 300; ++reading) {
        machine.advance_ms(20);
        EXPECT_NEAR(synchro::read_cd_timecode(), 2.0 + reading * 0.02, 1.0 / 75) << "reading " << reading;
        if (reading == 74) {
            EXPECT_EQ(synchro::cd_state.current_track, 1);
        }
    }
    // 0x1A counts as 1 x 10 + 10 = 20, a track the disc doesn't have. The mode stays 1, so the bad
    // track number does not stop play.
    EXPECT_EQ(synchro::cd_state.current_track, 20);
    int redraws = 0;
    for (const std::string& call : runtime::logged_calls()) redraws += call.find("draw_timecode_clock") != std::string::npos;
    EXPECT_GE(redraws, 1) << "the track field is redrawn";
    EXPECT_EQ(synchro::timecode_mode, 1);
}

}  // namespace
