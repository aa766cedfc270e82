// MIDI input: bytes arrive at the SMPTE/MIDI card, its stand-in fills the
// ring, and the console's reader turns them into events one word per poll.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <numeric>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "datafiles/definition_files.h"
#include "platform/machine.h"
#include "platform/selectors.h"
#include "midi_console.h"
#include "rig/console.h"
#include "rig/program_dir.h"
#include "rig/rig.h"
#include "runtime/card_discovery.h"
#include "runtime/timers.h"
#include "sync/midi_events.h"
#include "sync/midi_input.h"
#include "playback/cue_tables.h"
#include "playback/playback_jobs.h"
#include "runtime/step_log.h"
#include "ui/helpers.h"
#include "runtime/long_work.h"
#include "runtime/key_reader.h"
#include "runtime/startup.h"
#include "setup/dmx_inputs.h"
#include "playback/key_groups.h"
#include "playback/playback_state.h"
#include "ui/message_line.h"

namespace {

using Words = std::array<uint16_t, 3>;
using Bytes = std::vector<uint8_t>;

struct Seen {
    uint64_t at_poll = 0;
    Words words{};
};

// The reader alone: the card found, the demo's midispec.cfg read, then the
// reader polled once per tick with the console clock following the machine's.
class MidiInput : public ::testing::Test {
protected:
    rig::Rig rig;
    rig::ProgramDir dir = rig::ProgramDir::demo();
    std::vector<Seen> seen;
    uint64_t polls = 0;

    void SetUp() override {
        dir.map_drive(rig.machine());
        rig.machine().cards.fit(0, rig::demo_console_card());
        rig.machine().sync.fit();
        before_start();
        rig.start([this] { read_midi(); });
        rig.run_ms(2);
    }
    // What reaches the card before the console listens.
    virtual void before_start() {}

    void read_midi() {
        rig::start_console_parts();
        runtime::probe_interface_driver();
        datafiles::load_midi_spec_file();
        for (;;) {
            platform::idle_poll();
            runtime::clock_ms = static_cast<uint32_t>(platform::machine().clock.now_ms);
            ++polls;
            if (synchro::poll_midi_input()) seen.push_back({polls, synchro::midi_event.words});
        }
    }

    void feed(const Bytes& bytes) { rig.machine().sync.feed_midi_bytes(bytes); }
    std::vector<Words> events() {
        std::vector<Words> out;
        for (const Seen& s : seen) out.push_back(s.words);
        return out;
    }
    uint16_t ring_register(uint32_t offset) { return rig.machine().sync.peek_word(offset); }
};

// A note on is a status word and a data word: reported at the second word,
// one word a poll, data 1 in the high byte, word 3 zero. Running status is
// expanded by the card; velocity 0 arrives as a note off.
TEST_F(MidiInput, NoteOnOverTwoWordsOneWordAPoll) {
    feed({0x93, 0x3C, 0x64, 0x3E, 0x00});
    const uint64_t before = polls;
    rig.run_ms(10);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].words, (Words{0x9003, 0x3C64, 0}));
    EXPECT_EQ(seen[0].at_poll, before + 2);  // status word, then data word
    EXPECT_EQ(seen[1].words, (Words{0x8003, 0x3E00, 0}));
    EXPECT_EQ(seen[1].at_poll, before + 4);
}

TEST_F(MidiInput, StrayDataAndUnnamedStatusesAreDropped) {
    // Data without a status never reaches the ring; a data word planted there is dropped too.
    feed({0x3C, 0x40});
    rig.machine().sync.append_midi_word(0x3C40);
    // Aftertouch (A0) is not in midispec.cfg: its message is dropped whole.
    feed({0xA1, 0x3C, 0x40});
    feed({0xB0, 0x07, 0x7F});
    rig.run_ms(20);
    EXPECT_EQ(events(), (std::vector<Words>{{0xB000, 0x077F, 0}}));
}

// The ring wraps at base + 128; the reader follows and writes its index back.
TEST_F(MidiInput, ReadIndexWrapsAtTheRingEnd) {
    const uint16_t base = ring_register(0x120);
    for (int i = 0; i < 40; ++i) {  // 80 words over the wrap
        feed({0x90, static_cast<uint8_t>(i), 0x40});
        rig.run_ms(4);
    }
    ASSERT_EQ(seen.size(), 40u);
    for (int i = 0; i < 40; ++i) EXPECT_EQ(seen[static_cast<size_t>(i)].words[1], (i << 8) | 0x40) << i;
    EXPECT_EQ(ring_register(0x122), ring_register(0x124));
    EXPECT_EQ(ring_register(0x122), base + (80 * 2) % 128);
}

// A burst larger than the ring waits in the card and arrives whole, in
// order, as the reader frees the ring; only past the card's own store of
// 4096 words are messages dropped, whole, never overwriting waiting ones.
TEST_F(MidiInput, ABurstLargerThanTheRingWaitsInTheCard) {
    const auto notes = [](int n) {
        Bytes burst;
        for (int i = 0; i < n; ++i) burst.insert(burst.end(), {0x90, static_cast<uint8_t>(i % 128), 0x40});
        return burst;
    };
    feed(notes(40));  // 31 messages fit the 63 free words of the ring
    EXPECT_EQ(rig.machine().sync.pending_midi_words(), 18u);
    rig.run_ms(200);
    ASSERT_EQ(seen.size(), 40u);
    for (size_t i = 0; i < seen.size(); ++i) EXPECT_EQ(seen[i].words, (Words{0x9000, static_cast<uint16_t>(i << 8 | 0x40), 0})) << i;
    EXPECT_EQ(rig.machine().sync.pending_midi_words(), 0u);

    seen.clear();
    feed(notes(2100));  // 31 in the ring, 2048 waiting, 21 dropped
    rig.run_ms(5000);
    ASSERT_EQ(seen.size(), 2079u);
    EXPECT_EQ(seen.back().words, (Words{0x9000, static_cast<uint16_t>((2078 % 128) << 8 | 0x40), 0}));
}

Bytes show_control(uint8_t command, const std::string& data) {
    Bytes bytes = {0xF0, 0x7F, 0x01, 0x02, 0x01, command};
    bytes.insert(bytes.end(), data.begin(), data.end());
    bytes.push_back(0xF7);
    return bytes;
}

std::string fields(const std::string& cue, const std::string& page = "", const std::string& point = "") {
    std::string text = cue;
    if (!page.empty() || !point.empty()) text += std::string(1, '\0') + page;
    if (!point.empty()) text += std::string(1, '\0') + point;
    return text;
}

// A SysEx longer than the reader's buffer cannot turn into a command, even
// when its tail would read as one after a wrap.
TEST_F(MidiInput, OverlongSysexIsIgnored) {
    Bytes bytes = {0xF0, 0x7F, 0x01, 0x02, 0x01, 0x01, '5'};
    bytes.resize(256 + 2, '1');                                     // the buffer full of digits
    bytes.insert(bytes.end(), {0x7F, 0x01, 0x02, 0x01, 0x1B, '7'});  // what a wrap would read at bytes 0..5
    bytes.push_back(0xF7);
    for (size_t at = 0; at < bytes.size(); at += 100) {  // fed in parts so the ring keeps up
        feed(Bytes(bytes.begin() + static_cast<long>(at), bytes.begin() + static_cast<long>(std::min(at + 100, bytes.size()))));
        rig.run_ms(120);
    }
    EXPECT_TRUE(seen.empty());
    feed(show_control(0x01, fields("5")));  // the next one is read again
    rig.run_ms(100);
    EXPECT_EQ(events(), (std::vector<Words>{{0xF000, 41, 0}}));
}

// Whatever SysEx came before, cut short or longer than the reader's buffer,
// and however its bytes arrive (a host may hand over an unfinished SysEx
// together with everything that follows it), the status bytes after it end
// it: the notes between and the next show-control GO are read.
TEST_F(MidiInput, TheMessagesAfterACutOrOverlongSysexAreRead) {
    Bytes long_cut = {0xF0, 0x7F, 0x01, 0x02, 0x01, 0x01, '5'};
    long_cut.resize(300, '1');
    Bytes long_ended = long_cut;
    long_ended.push_back(0xF7);
    const Bytes short_cut = {0xF0, 0x7F, 0x01, 0x02, 0x01, 0x01, '5'};
    const Bytes notes = {0x90, 0x3C, 0x40, 0x80, 0x3C, 0x40};
    struct Case {
        const char* name;
        Bytes before;
        bool with_notes;
        size_t part;  // bytes fed at a time, the reader running between
    };
    const Case cases[] = {
        {"long cut, notes, at once", long_cut, true, 10000},
        {"long cut, notes, in parts", long_cut, true, 40},
        {"long cut, at once", long_cut, false, 10000},
        {"long ended, notes, at once", long_ended, true, 10000},
        {"short cut, at once", short_cut, false, 10000},
        {"short cut, notes, at once", short_cut, true, 10000},
    };
    const std::vector<Words> note_events = {{0x9000, 0x3C40, 0}, {0x8000, 0x3C40, 0}};
    const Words go_7 = {0xF000, 61, 0};
    for (const Case& c : cases) {
        seen.clear();
        Bytes bytes = c.before;
        if (c.with_notes) bytes.insert(bytes.end(), notes.begin(), notes.end());
        const Bytes go = show_control(0x01, fields("7"));
        bytes.insert(bytes.end(), go.begin(), go.end());
        for (size_t at = 0; at < bytes.size(); at += c.part) {
            const size_t end = std::min(at + c.part, bytes.size());
            feed(Bytes(bytes.begin() + static_cast<long>(at), bytes.begin() + static_cast<long>(end)));
            rig.run_ms(30);
        }
        rig.run_ms(500);
        std::vector<Words> expected = c.with_notes ? note_events : std::vector<Words>{};
        expected.push_back(go_7);
        EXPECT_EQ(events(), expected) << c.name;
    }
}

// A status the console does not listen to still ends a SysEx: what follows
// it is no part of the SysEx, even a word that would complete a GO. A
// real-time status inside a SysEx leaves it open.
TEST_F(MidiInput, EveryStatusButARealTimeOneEndsASysex) {
    auto plant = [&](std::initializer_list<uint16_t> words) {
        for (const uint16_t word : words) rig.machine().sync.append_midi_word(word);
        rig.run_ms(30);
    };
    const auto go_5 = {uint16_t{0xF000}, uint16_t{0x7F01}, uint16_t{0x0201}, uint16_t{0x0101}, uint16_t{0x3500}};
    plant(go_5);
    plant({0xA000, 0x00F7});  // aftertouch is not in midispec.cfg
    EXPECT_TRUE(seen.empty());
    plant(go_5);
    plant({0xF800, 0x00F7});  // a clock inside the SysEx
    EXPECT_EQ(events(), (std::vector<Words>{{0xF800, 0, 0}, {0xF000, 41, 0}}));
}

// 24 clocks a beat; clocks inside a message leave the message whole.
TEST_F(MidiInput, ClockBeatsAt24And48) {
    auto clocks = [&](int n) {
        for (int i = 0; i < n; ++i) {
            feed({0xF8});
            rig.run_ms(20);  // 20 ms a clock: 125 beats a minute
        }
    };
    clocks(23);
    EXPECT_TRUE(seen.empty());
    clocks(1);
    EXPECT_EQ(events(), (std::vector<Words>{{0xF800, 0, 0}}));
    feed({0x90, 0xF8, 0x3C, 0xF8, 0x40});  // two clocks inside a note on
    clocks(21);                            // 47
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1].words, (Words{0x9000, 0x3C40, 0}));
    clocks(1);  // 48
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[2].words, (Words{0xF800, 0, 0}));
}

// Clocks that stop for 250 ms: the card's count goes back to 0 and the next
// beat comes again after 24 clocks.
TEST_F(MidiInput, StoppedClockRestartsTheCount) {
    for (int i = 0; i < 30; ++i) {
        feed({0xF8});
        rig.run_ms(20);
    }
    ASSERT_EQ(seen.size(), 1u);
    rig.run_ms(260);
    EXPECT_EQ(ring_register(0x12E), 0);
    for (int i = 0; i < 23; ++i) {
        feed({0xF8});
        rig.run_ms(20);
    }
    EXPECT_EQ(seen.size(), 1u);
    feed({0xF8});
    rig.run_ms(20);
    EXPECT_EQ(seen.size(), 2u);
}

// Clocks the card counted before the console listened give no beat: the
// first empty poll zeroes the count, and the first beat comes 24 clocks on.
class MidiClocksBeforeStart : public MidiInput {
protected:
    void before_start() override { rig.machine().sync.count_midi_clocks(30); }
};

TEST_F(MidiClocksBeforeStart, GiveNoBeatAndCountingStartsFromZero) {
    EXPECT_TRUE(seen.empty());
    EXPECT_EQ(ring_register(0x12E), 0);
    for (int i = 0; i < 23; ++i) {
        feed({0xF8});
        rig.run_ms(20);
    }
    EXPECT_TRUE(seen.empty());
    feed({0xF8});
    rig.run_ms(20);
    EXPECT_EQ(events(), (std::vector<Words>{{0xF800, 0, 0}}));
}

}  // namespace

namespace {

constexpr int kStartSlot = 21;  // cue 3

// Show control in the running console: GO runs the cue it names,
// OPEN_CUE_LIST opens the list registered for its number.
class ShowControl : public sync_test::MidiConsole {};

TEST_F(ShowControl, GoRunsTheCueItNames) {
    struct Case {
        const char* name;
        std::string data;
        int slot;  // 0: the live cue stays
        const char* message;
    };
    const Case cases[] = {
        {"cue 5 page 2 point 3", fields("5", "2", "3"), 743, ""},
        {"cue 5", fields("5"), 41, ""},
        {"cue 5.5", fields("5.5"), 0, "Midi Cuenr invalid"},
        {"point 10 stays in cue 5", fields("5", "1", "10"), 50, ""},
        {"cue 261 does not wrap to 5", fields("261"), 0, "Midi Cuenr invalid"},
        {"no cue number, page 2", fields("", "2"), 0, ""},
        {"page 17 counts as page 1", fields("5", "17"), 41, "Midi Cuepage invalid"},
        {"point 11 counts as point 1", fields("5", "1", "11"), 41, "Midi PointCue invalid"},
    };
    for (const Case& c : cases) {
        playback::go_to_cue(kStartSlot, 0, 0);
        const std::string before(ui::current_message());
        rig.machine().sync.take_midi_out();
        feed(show_control(0x01, c.data));
        rig.run_ms(2500);  // a refused field beeps for 2 s
        EXPECT_EQ(playback::current_cue_slot(), c.slot == 0 ? kStartSlot : c.slot) << c.name;
        EXPECT_EQ(ui::current_message(), std::string(c.message).empty() ? before : c.message) << c.name;
        EXPECT_TRUE(rig.machine().sync.take_midi_out().empty()) << c.name << ": a cue called by MIDI is not echoed";
    }
}

// A GO that arrives while a refused field still beeps waits in the ring and
// runs after the refused one: the beep's background poll must not take it
// and then have it overwritten.
TEST_F(ShowControl, AGoDuringARefusalBeepRunsAfterIt) {
    playback::go_to_cue(kStartSlot, 0, 0);
    Bytes both = show_control(0x01, fields("5", "17"));
    const Bytes second = show_control(0x01, fields("7"));
    both.insert(both.end(), second.begin(), second.end());
    feed(both);
    rig.run_ms(5000);
    EXPECT_EQ(playback::current_cue_slot(), 61) << "cue 7 ran last";
    EXPECT_EQ(ui::current_message(), std::string("Midi Cuepage invalid"));
}

// The show's commands held for 3 s (a change kept from the jobs, as a
// store's question holds them) from now: nothing else runs meanwhile.
void hold_commands(rig::Rig& rig) {
    rig.at(0, [] {
        const runtime::ChangeKeptFromJobs kept([](void*) {}, nullptr);
        ui::wait_ticks_or_key(3000);
    });
}

// Show control that comes while the show's commands are held is kept, not
// acted on, and runs after the hold in the order it came: a refused field
// is said where its GO stands, then that GO, then the next.
TEST_F(ShowControl, WhileCommandsAreHeldGosAreKeptAndRunAfterInOrder) {
    playback::go_to_cue(kStartSlot, 0, 0);
    ui::show_message("%s", "BEFORE");
    hold_commands(rig);
    rig.run_ms(100);
    Bytes both = show_control(0x01, fields("5", "17"));
    const Bytes second = show_control(0x01, fields("7"));
    both.insert(both.end(), second.begin(), second.end());
    feed(both);
    rig.run_ms(1000);
    EXPECT_EQ(playback::current_cue_slot(), kStartSlot) << "held";
    EXPECT_EQ(ui::current_message(), std::string("BEFORE")) << "the refusal is said after the hold";
    EXPECT_TRUE(rig.run_until([] { return playback::current_cue_slot() == 41; }, 5000)) << "cue 5 first";
    EXPECT_EQ(ui::current_message(), std::string("Midi Cuepage invalid"));
    EXPECT_TRUE(rig.run_until([] { return playback::current_cue_slot() == 61; }, 100)) << "then cue 7";
}

// More events than the card's store holds come in the hold: the reader
// keeps taking them off the card, so none is lost on it; and once the hold
// ends, notes nothing has learned go at once, not one a poll.
TEST_F(ShowControl, EventsPastTheCardsStoreAreTakenOffItInTheHoldAndGoAtOnceAfter) {
    // Two words a note: twice what the card's store holds, and room in the reader's queue.
    constexpr size_t kNotes = synchro::kKeptMidiOthers - 100;
    static_assert(kNotes * 2 > platform::kMidiInPendingWords);
    bool held = true;
    rig.at(0, [&] {
        const runtime::ChangeKeptFromJobs kept([](void*) {}, nullptr);
        ui::wait_ticks_or_key(3000);
        held = false;
    });
    rig.run_ms(100);
    for (size_t i = 0; i < kNotes; ++i) {
        feed({0x90, static_cast<uint8_t>(i % 128), 100});
        if (i % 16 == 15) rig.run_ms(1);
    }
    ASSERT_TRUE(held);
    EXPECT_EQ(rig.machine().sync.pending_midi_words(), 0u) << "taken off the card in the hold";
    ASSERT_TRUE(synchro::kept_midi_input_waits());
    ASSERT_TRUE(rig.run_until([&] { return !held; }, 5000));
    const uint64_t hold_ended_ms = rig.now_ms();
    ASSERT_TRUE(rig.run_until([] { return !synchro::kept_midi_input_waits(); }, 10000));
    EXPECT_LT(rig.now_ms() - hold_ended_ms, 50u) << "taken at once, not one a poll";
    EXPECT_EQ(rig.machine().sync.lost_midi_messages(), 0u);
    EXPECT_EQ(ui::current_message().find("LOST"), std::string_view::npos) << ui::current_message();
}

// Input kept through a hold of the show's commands, a row for each way it
// once went wrong. The hold is a change kept from the jobs (as a store's
// question holds the show's commands) for a given time.
class HeldInputRig {
public:
    explicit HeldInputRig(rig::Rig& rig) : rig_(rig) {}
    rig::Rig& rig() { return rig_; }
    // The hold from now; at_end runs in it as it ends. What comes in it is
    // set with the calls below, and given by run_through_the_hold.
    void hold_for(uint32_t hold_ms, std::function<void()> at_end = {}) {
        held_ = true;
        began_ms_ = rig_.now_ms();
        rig_.at(0, [this, hold_ms, at_end] {
            const runtime::ChangeKeptFromJobs kept([](void*) {}, nullptr);
            ui::wait_ticks_or_key(hold_ms);
            if (at_end) at_end();
            held_ = false;
        });
    }
    // Runs to the hold's end, giving the input set at its times (from the
    // test's side: the hold runs in one of the rig's actions, which hold the
    // others back); false when it does not end.
    bool run_through_the_hold() {
        std::stable_sort(inputs_.begin(), inputs_.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        for (const auto& [at_ms, give] : inputs_) {
            const uint64_t now_ms = rig_.now_ms() - began_ms_;
            if (at_ms > now_ms) rig_.run_ms(static_cast<uint32_t>(at_ms - now_ms));
            give();
        }
        inputs_.clear();
        return rig_.run_until([this] { return !held_; }, 60'000);
    }
    void feed_at(uint32_t at_ms, const Bytes& bytes) {
        inputs_.emplace_back(at_ms, [this, bytes] { rig_.machine().sync.feed_midi_bytes(bytes); });
    }
    // `count` note-ons from at_ms, per_10_ms of them at each 10 ms.
    void notes_at(uint32_t at_ms, int count, int per_10_ms) {
        for (int sent = 0; sent < count; sent += per_10_ms) {
            Bytes batch;
            for (int i = sent; i < count && i < sent + per_10_ms; ++i) {
                batch.insert(batch.end(), {0x90, static_cast<uint8_t>(i % 128), 100});
            }
            feed_at(at_ms + static_cast<uint32_t>(sent / per_10_ms) * 10, batch);
        }
    }
    void show_go_at(uint32_t at_ms, int cue) { feed_at(at_ms, show_control(0x01, fields(std::to_string(cue)))); }
    // A remote cue call of page 1, `cue`, point 0 on DMX input 1 (cue slot
    // (cue - 1) x 10 + 1), the trigger raised (255) or let go (0).
    void remote_call_at(uint32_t at_ms, uint8_t cue, uint8_t trigger) {
        inputs_.emplace_back(at_ms, [this, cue, trigger] {
            setup::dmx_in1_enabled = 1;
            setup::dmx_in1_mode = setup::DMX_IN_DIGITAL;
            setup::dmx_in1_start = kRemoteStart;
            rig_.set_dmx_input(1, kRemoteStart + 14, 1);
            rig_.set_dmx_input(1, kRemoteStart + 15, cue);
            rig_.set_dmx_input(1, kRemoteStart + 16, trigger);
            rig_.set_dmx_input(1, kRemoteStart + 17, 0);
        });
    }
    // The cue slots current at the rig's ticks for run_ms, each once as it came.
    std::vector<int> cues_seen(uint32_t run_ms) {
        std::vector<int> seen{playback::current_cue_slot()};
        rig_.run_until(
            [&] {
                if (playback::current_cue_slot() != seen.back()) seen.push_back(playback::current_cue_slot());
                return false;
            },
            run_ms);
        return seen;
    }
    // Times playback p's note flag turned over in run_ms.
    int note_flag_turns(int p, uint32_t run_ms) {
        uint8_t last = playback::playback_note_flags[static_cast<size_t>(p)];
        int turns = 0;
        rig_.run_until(
            [&] {
                const uint8_t now = playback::playback_note_flags[static_cast<size_t>(p)];
                turns += now != last ? 1 : 0;
                last = now;
                return false;
            },
            run_ms);
        return turns;
    }

private:
    static constexpr int kRemoteStart = 100;
    rig::Rig& rig_;
    bool held_ = false;
    uint64_t began_ms_ = 0;
    std::vector<std::pair<uint64_t, std::function<void()>>> inputs_;
};

int slot_of_cue(int cue) { return (cue - 1) * 10 + 1; }

struct HeldInputRow {
    const char* name;
    void (*run)(HeldInputRig& held);
};

const HeldInputRow kHeldInputRows[] = {
    {"AGoBehindAThousandNotesGoesRightAfterTheHoldAndEachKeptGoHasAFrame",
     [](HeldInputRig& held) {
         held.hold_for(8000);
         held.notes_at(1000, 1000, 5);  // 1,000 notes in 2 s
         held.show_go_at(3005, 5);
         held.notes_at(3010, 1000, 5);
         held.show_go_at(5015, 7);
         ASSERT_TRUE(held.run_through_the_hold());
         const uint64_t ended_ms = held.rig().now_ms();
         ASSERT_TRUE(held.rig().run_until([] { return playback::current_cue_slot() == slot_of_cue(5); }, 1000));
         EXPECT_LT(held.rig().now_ms() - ended_ms, 100u) << "behind 1,000 notes";
         const uint64_t steps_at_cue_5 = runtime::step_log.count;
         ASSERT_TRUE(held.rig().run_until([] { return playback::current_cue_slot() == slot_of_cue(7); }, 1000));
         EXPECT_LT(held.rig().now_ms() - ended_ms, 200u) << "behind 2,000 notes";
         bool jobs_ran = false;
         for (uint64_t i = steps_at_cue_5; i < runtime::step_log.count && i < steps_at_cue_5 + runtime::kStepLogSize;
              ++i) {
             const std::string step = runtime::step_log.names[i % runtime::kStepLogSize];
             jobs_ran = jobs_ran || step == "playback::run_cue_fades()";
         }
         EXPECT_TRUE(jobs_ran) << "a pass of the jobs showed cue 5 before cue 7's GO";
         EXPECT_EQ(held.rig().machine().sync.lost_midi_messages(), 0u);
         EXPECT_EQ(ui::current_message().find("LOST"), std::string_view::npos) << ui::current_message();
     }},
    {"AMidiGoAndARemoteCallKeptInOneHoldGoInTheOrderTheyCame",
     [](HeldInputRig& held) {
         held.hold_for(3000);
         held.show_go_at(500, 2);
         held.remote_call_at(800, 1, 255);
         held.remote_call_at(1000, 1, 0);
         ASSERT_TRUE(held.run_through_the_hold());
         const std::vector<int> seen = held.cues_seen(500);
         ASSERT_GE(seen.size(), 2u);
         EXPECT_EQ(std::vector<int>(seen.end() - 2, seen.end()), (std::vector<int>{slot_of_cue(2), slot_of_cue(1)}))
             << "the GO, then the remote call";
     }},
    {"AClockThroughTheHoldGivesNoBurstOfBeatsAfterItAndIsFollowed",
     [](HeldInputRig& held) {
         constexpr int kPlayback = 9;
         playback::playback_midi_codes[kPlayback].words[0] = 0xF800;  // flashed on the beat
         held.hold_for(3000);
         for (uint32_t at_ms = 0; at_ms < 3000; at_ms += 20) held.feed_at(at_ms, {0xF8});  // 125 BPM
         ASSERT_TRUE(held.run_through_the_hold());
         // The clock goes on after the hold; the playback's turns in each 20 ms.
         std::vector<int> turns;
         for (int tick = 0; tick < 100; ++tick) {
             held.rig().machine().sync.feed_midi_bytes(std::array<uint8_t, 1>{0xF8});
             turns.push_back(held.note_flag_turns(kPlayback, 20));
         }
         EXPECT_LE(std::accumulate(turns.begin(), turns.begin() + 5, 0), 1) << "no kept beats played after the hold";
         const int beats = std::accumulate(turns.begin(), turns.end(), 0);  // 2 s: about 4 beats of 480 ms
         EXPECT_GE(beats, 3);
         EXPECT_LE(beats, 5);
     }},
    {"NothingKeptBeforeARestartIsPlayedOnTheNewShowFromEitherSource",
     [](HeldInputRig& held) {
         const int before = playback::current_cue_slot();
         held.hold_for(2000, [] { runtime::shutdown_hardware(); });
         held.show_go_at(500, 2);
         held.remote_call_at(600, 3, 255);
         held.remote_call_at(800, 3, 0);
         ASSERT_TRUE(held.run_through_the_hold());
         held.rig().run_ms(500);
         EXPECT_EQ(playback::current_cue_slot(), before);
     }},
    {"TwentyRemoteCallsInOneHoldAllGoInOrder",
     [](HeldInputRig& held) {
         held.hold_for(3000);
         std::vector<int> called;
         for (uint8_t i = 0; i < 20; ++i) {
             held.remote_call_at(200 + i * 50u, static_cast<uint8_t>(21 + i), 255);
             called.push_back(slot_of_cue(21 + i));
         }
         held.remote_call_at(1500, 40, 0);
         ASSERT_TRUE(held.run_through_the_hold());
         std::vector<int> seen = held.cues_seen(1000);
         seen.erase(seen.begin());
         EXPECT_EQ(seen, called) << "each call for a frame, in order";
     }},
    {"ACablesFullRateThroughAHoldKeepsTheGoBehindItAndSaysWhatWasLost",
     [](HeldInputRig& held) {
         held.hold_for(9000);
         held.notes_at(500, 8000, 10);  // 8,000 notes in 8 s
         held.show_go_at(8600, 9);
         ASSERT_TRUE(held.run_through_the_hold());
         ASSERT_TRUE(held.rig().run_until([] { return playback::current_cue_slot() == slot_of_cue(9); }, 1000));
         EXPECT_EQ(ui::current_message(), "MIDI IN: 3904 MESSAGES LOST IN A WAIT");
         EXPECT_EQ(held.rig().machine().sync.lost_midi_messages(), 0u) << "none lost on the card";
     }},
    {"SeventyThousandNotesThroughALongHoldAreCountedWholeAndTheGoStillGoes",
     [](HeldInputRig& held) {
         held.hold_for(72'000);
         held.notes_at(500, 70'000, 10);  // a note a millisecond for 70 s
         held.show_go_at(70'600, 9);
         ASSERT_TRUE(held.run_through_the_hold());
         ASSERT_TRUE(held.rig().run_until([] { return playback::current_cue_slot() == slot_of_cue(9); }, 1000));
         EXPECT_EQ(ui::current_message(), "MIDI IN: 65904 MESSAGES LOST IN A WAIT") << "70,000 less the 4,096 kept";
         EXPECT_EQ(held.rig().machine().sync.lost_midi_messages(), 0u) << "none lost on the card";
     }},
    {"ThreeHundredRemoteCallsInAHoldKeep256InOrderAndSayTheRestLost",
     [](HeldInputRig& held) {
         held.hold_for(13'000);
         std::vector<int> called;
         for (uint32_t i = 0; i < 300; ++i) {
             const uint8_t cue = i % 2 == 0 ? 21 : 22;  // each a change of the called cue: a call
             held.remote_call_at(200 + i * 40, cue, 255);
             if (called.size() < 256) called.push_back(slot_of_cue(cue));
         }
         held.remote_call_at(12'500, 22, 0);
         ASSERT_TRUE(held.run_through_the_hold());
         std::vector<int> seen{playback::current_cue_slot()};
         std::vector<std::string> lost;
         held.rig().run_until(
             [&] {
                 if (playback::current_cue_slot() != seen.back()) seen.push_back(playback::current_cue_slot());
                 const std::string message(ui::current_message());
                 if (message.find("LOST") != std::string::npos && (lost.empty() || lost.back() != message)) {
                     lost.push_back(message);
                 }
                 return false;
             },
             8000);
         seen.erase(seen.begin());
         EXPECT_EQ(seen, called) << "the first 256 calls, each for a frame, in order";
         EXPECT_EQ(lost, std::vector<std::string>{"REMOTE CUE: 44 CALLS LOST IN A WAIT"});
     }},
};

class HeldInput : public sync_test::MidiConsole, public ::testing::WithParamInterface<HeldInputRow> {};

TEST_P(HeldInput, Row) {
    HeldInputRig held(rig);
    GetParam().run(held);
}

INSTANTIATE_TEST_SUITE_P(Rows, HeldInput, ::testing::ValuesIn(kHeldInputRows),
                         [](const ::testing::TestParamInfo<HeldInputRow>& info) { return std::string(info.param.name); });

TEST_F(ShowControl, OpenCueListTakesANumberBelow128) {
    struct Case {
        std::string data;
        int list;  // -1: nothing opened
    };
    const Case cases[] = {{"12", 12}, {"0", 0}, {"127", 127}, {"200", -1}, {"128", -1}, {"", -1}, {"x3", -1}};
    for (const Case& c : cases) {
        runtime::clear_step_log();
        feed(show_control(0x1B, c.data));
        rig.run_ms(100);
        std::vector<std::string> expected;
        if (c.list >= 0) expected.push_back("synchro::open_list_by_midi_number(" + std::to_string(c.list) + ")");
        std::vector<std::string> opened;
        for (const std::string& call : runtime::logged_calls()) {
            if (call.rfind("synchro::open_list", 0) == 0) opened.push_back(call);
        }
        EXPECT_EQ(opened, expected) << c.data;
    }
}

}  // namespace

namespace {

// Random and cut streams (stray data, lone End of Exclusive, SysEx longer
// than the reader's buffer, clocks inside messages, raw words planted in
// the ring): nothing crashes, the read index stays a word of the ring, and
// every event is one the key reader can take.
TEST_F(MidiInput, RandomStreamsLeaveTheReaderSound) {
    std::mt19937 random(20261211);
    auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    constexpr uint8_t kStatuses[] = {0x80, 0x90, 0x93, 0xA0, 0xB0, 0xC0, 0xD0, 0xE0, 0xF0, 0xF1,
                                     0xF2, 0xF3, 0xF4, 0xF6, 0xF7, 0xF8, 0xFA, 0xFE, 0xFF};
    const uint16_t base = ring_register(0x120);
    for (int chunk = 0; chunk < 400; ++chunk) {
        Bytes bytes;
        const int kind = pick(10);
        if (kind == 0) {  // a show-control message, often cut or overlong
            bytes = {0xF0, 0x7F, 0x01, 0x02, 0x01, static_cast<uint8_t>(pick(2) == 0 ? 0x01 : 0x1B)};
            const int length = pick(2) == 0 ? pick(12) : 250 + pick(60);
            for (int i = 0; i < length; ++i) bytes.push_back(static_cast<uint8_t>(pick(3) == 0 ? 0 : '0' + pick(11)));
            if (pick(4) != 0) bytes.push_back(0xF7);
        } else if (kind == 1) {  // raw words straight into the ring
            for (int i = 0; i < 6; ++i) rig.machine().sync.append_midi_word(static_cast<uint16_t>(random()));
        } else {
            const int length = 1 + pick(40);
            for (int i = 0; i < length; ++i) {
                bytes.push_back(pick(4) == 0 ? kStatuses[pick(static_cast<int>(sizeof kStatuses))]
                                             : static_cast<uint8_t>(pick(128)));
            }
        }
        for (size_t at = 0; at < bytes.size(); at += 60) {
            feed(Bytes(bytes.begin() + static_cast<long>(at), bytes.begin() + static_cast<long>(std::min(at + 60, bytes.size()))));
            rig.run_ms(70);
        }
        const uint16_t read = ring_register(0x122);
        ASSERT_TRUE(read >= base && read < base + 128 && (read - base) % 2 == 0) << "chunk " << chunk << " read " << read;
    }
    for (const Seen& s : seen) {
        const uint8_t status = static_cast<uint8_t>(s.words[0] >> 8);
        if (status == synchro::kMidiEventShowGo) {
            EXPECT_TRUE(s.words[1] >= 1 && s.words[1] <= synchro::kLastCueSlot) << s.words[1];
        } else if (status == synchro::kMidiEventOpenList) {
            EXPECT_LT(s.words[1], 128);
        } else {
            EXPECT_FALSE(synchro::midi_status_names[status].empty()) << std::hex << s.words[0];
        }
    }
    EXPECT_GT(seen.size(), 50u) << "the streams carried messages";
}

}  // namespace
