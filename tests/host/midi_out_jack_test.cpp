// The console's MIDI out as another MIDI program on a JACK server hears it.
// The console runs in the rig (its faders and keys worked by the test, in
// virtual time) with its MIDI ports opened by the host on a JACK server of
// the test's own; the host's pump moves what waits between those ports and
// the SMPTE/MIDI card, as the running program does at each input step. A
// JACK peer of the test plays the codes the console learns and reads the
// bytes the console sends. No sACN is sent: the rig has no sender.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "host/midi_ports.h"
#include "jack_peer.h"
#include "platform/machine.h"
#include "platform/screen_text.h"
#include "playback/cue_tables.h"
#include "playback/key_groups.h"
#include "playback/playback_jobs.h"
#include "playback/playback_record.h"
#include "playback/playback_state.h"
#include "playback/sequence_programming.h"
#include "rig/console.h"
#include "rig/program_dir.h"
#include "rig/rig.h"
#include "runtime/key_codes.h"
#include "sync/midi_codes.h"
#include "sync/midi_editors.h"
#include "ui/message_line.h"

namespace {

#if BRAVINOX_HAVE_RTMIDI

using namespace runtime::keys;
using Bytes = std::vector<uint8_t>;
using Clock = std::chrono::steady_clock;

constexpr const char* kProgram = "bravinox";
constexpr int kCue2 = 11;  // page 1, cue 2
constexpr uint32_t kMidiRingWriteIndex = 0x124;
// How long the test waits for what JACK carries within a few of its periods
// on a quiet machine: it only ends a test that would otherwise hang.
constexpr std::chrono::seconds kPatience{30};

class MidiOutOnJack : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string why = peer_.start_server();
        if (!why.empty()) GTEST_SKIP() << why;
        rig_.machine().sync.fit();
        rig::start_console(rig_, dir_);
        rig_.run_ms(10);
        testing::internal::CaptureStdout();
        host::open_midi_ports(kProgram);
        const std::string said = testing::internal::GetCapturedStdout();
        ports_open_ = true;
        if (said.find("MIDI on JACK") == std::string::npos) GTEST_SKIP() << "the ports are not on JACK: " << said;
        ASSERT_TRUE(peer_.connect(kProgram));
    }
    void TearDown() override {
        if (ports_open_) host::close_midi_ports();
        peer_.stop();
    }

    // The peer plays a message; once it reached the card (JACK carries it in
    // real time), the console runs on until it has read it.
    void play(const Bytes& message) {
        const uint16_t before = rig_.machine().sync.peek_word(kMidiRingWriteIndex);
        ASSERT_TRUE(peer_.play(message));
        const bool arrived = pump_until([&] { return rig_.machine().sync.peek_word(kMidiRingWriteIndex) != before; });
        ASSERT_TRUE(arrived) << "the message did not reach the card";
        rig_.run_ms(100);
    }
    // What the peer hears while the host pumps, until `count` messages came
    // or the limit of real time passed; the console does not run meanwhile.
    std::vector<Bytes> hear(size_t count, std::chrono::milliseconds limit = kPatience) {
        std::vector<Bytes> messages;
        pump_until(
            [&] {
                for (Bytes& m : peer_.heard()) messages.push_back(std::move(m));
                return messages.size() >= count;
            },
            limit);
        return messages;
    }
    // What more the peer hears within half a second: nothing, as a rule.
    std::vector<Bytes> hear_more() { return hear(1, std::chrono::milliseconds(500)); }
    bool pump_until(const std::function<bool()>& done, std::chrono::milliseconds limit = kPatience) {
        const auto end = Clock::now() + limit;
        while (Clock::now() < end) {
            host::pump_midi_ports(rig_.machine().sync);
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return done();
    }

    // EDIT ITEM held with the MIDI key: the MIDI-code editor of the cue.
    void open_code_editor() {
        rig_.hold(KEY_EDIT_ITEM, 300);
        rig_.press(KEY_MIDI);
        rig_.release(KEY_EDIT_ITEM, 300);
        ASSERT_EQ(ui::current_message(), std::string("EDIT MIDI-CODES (ESC=CANCEL)"));
    }

    host_test::JackPeer peer_;
    rig::Rig rig_;
    rig::ProgramDir dir_ = rig::ProgramDir::demo();
    bool ports_open_ = false;
};

// On cue 2 playback 1 runs memory 1 and sequence A starts at it. The peer
// plays a program change on sequence A's row of the MIDI-code editor and a
// note on channel 3 on playback 1's row, and the MIDI key stores them. Then playback fader 1 up
// sends the note on, down the note off with the same note and velocity, and
// GO of sequence A, running on manual trigger, sends its program change.
TEST_F(MidiOutOnJack, AFadersStartAndStopAndASequencesStepSendTheirCodes) {
    playback::PlaybackRecord record;
    record.flags = playback::CUE_RECORD_IN_CUE;
    record.memory = 1;
    playback::store_playback_in_cue(1, kCue2, record);
    playback::SequenceRecord sequence;
    sequence.flags = playback::CUE_RECORD_IN_CUE;
    sequence.start_memory = 1;
    playback::store_sequence_in_cue(1, kCue2, sequence);
    playback::go_to_cue(kCue2, 0, 0);
    rig_.run_ms(100);

    open_code_editor();
    rig_.press(KEY_DOWN);  // SEQUENCE A
    play({0xC1, 0x05});
    EXPECT_EQ(platform::screen_said(), "SEQUENCE A: PROGRAM  C001 - 0500 - 0000") << "said for a console without a screen";
    for (int i = 0; i < 4; ++i) rig_.press(KEY_DOWN);
    ASSERT_EQ(synchro::midi_code_cursor.row, synchro::kFirstPlaybackRow);
    play({0x92, 0x3E, 0x50});
    EXPECT_EQ(platform::screen_said(), "PLAYBACK 1: NOTE-ON  9002 - 3E50 - 0000");
    rig_.press(KEY_MIDI);  // stored
    ASSERT_EQ(playback::playback_midi_codes[1].words, (std::array<uint16_t, 3>{0x9002, 0x3E50, 0}));
    ASSERT_EQ(playback::sequence_midi_codes[1].words, (std::array<uint16_t, 3>{0xC001, 0x0500, 0}));
    EXPECT_TRUE(hear_more().empty()) << "learning sends nothing";

    rig_.set_playback_fader(1, 255);
    rig_.run_ms(200);
    EXPECT_EQ(hear(1), (std::vector<Bytes>{{0x92, 0x3E, 0x50}})) << "note on as the playback starts";
    rig_.set_playback_fader(1, 0);
    rig_.run_ms(200);
    EXPECT_EQ(hear(1), (std::vector<Bytes>{{0x82, 0x3E, 0x50}})) << "note off as it stops";

    rig_.press(runtime::sequence_key(1, runtime::SequenceKey::run));
    rig_.press(runtime::sequence_key(1, runtime::SequenceKey::trigger));  // automatic to manual
    EXPECT_TRUE(hear_more().empty()) << "starting and the trigger mode send nothing";
    rig_.press(runtime::sequence_key(1, runtime::SequenceKey::go));
    EXPECT_EQ(hear(1), (std::vector<Bytes>{{0xC1, 0x05}})) << "the sequence's step";
    rig_.press(runtime::sequence_key(1, runtime::SequenceKey::go));
    EXPECT_EQ(hear(1), (std::vector<Bytes>{{0xC1, 0x05}})) << "and again at each step";
}

// A SysEx left unfinished, long or short, and the notes after it: the next
// show-control GO runs its cue however the host hands the bytes over. JACK
// may hand the four messages over in one period or in several, so the
// console runs on while the host pumps until the cue runs.
TEST_F(MidiOutOnJack, AGoAfterAnUnfinishedSysexRunsItsCue) {
    struct Case {
        size_t sysex_bytes;
        uint8_t cue;
        int slot;
    };
    for (const Case& c : {Case{300, '5', 41}, Case{12, '7', 61}}) {
        Bytes cut = {0xF0, 0x7F, 0x01, 0x02, 0x01, 0x01};
        cut.resize(c.sysex_bytes, '1');
        ASSERT_TRUE(peer_.play(cut));
        ASSERT_TRUE(peer_.play({0x90, 0x3C, 0x40}));
        ASSERT_TRUE(peer_.play({0x80, 0x3C, 0x40}));
        ASSERT_TRUE(peer_.play({0xF0, 0x7F, 0x01, 0x02, 0x01, 0x01, c.cue, 0xF7}));
        const bool ran = pump_until([&] {
            rig_.run_ms(20);
            return playback::current_cue_slot() == c.slot;
        });
        EXPECT_TRUE(ran) << c.sysex_bytes << " bytes cut: on cue slot " << playback::current_cue_slot();
    }
}

// A note learned as a cue's selection, played right after a SysEx left
// without its F7, runs its cue at once: its status byte ends the SysEx.
TEST_F(MidiOutOnJack, ANoteAfterAnUnfinishedSysexRunsItsCueAtOnce) {
    playback::go_to_cue(kCue2, 0, 0);
    rig_.run_ms(100);
    open_code_editor();
    play({0x90, 0x3C, 0x40});  // on the CUE-SELECTION row
    rig_.press(KEY_MIDI);      // stored
    playback::go_to_cue(1, 0, 0);
    rig_.run_ms(100);
    ASSERT_EQ(playback::current_cue_slot(), 1);

    ASSERT_TRUE(peer_.play({0xF0, 0x7F, 0x01, 0x02, 0x01, 0x01, '3'}));
    ASSERT_TRUE(peer_.play({0x90, 0x3C, 0x40}));
    const bool called = pump_until([&] {
        rig_.run_ms(20);
        return playback::current_cue_slot() == kCue2;
    });
    EXPECT_TRUE(called) << "the note waited behind the unfinished SysEx";
}

#endif

}  // namespace
