// The console's MIDI ports on a JACK server, as another MIDI program meets
// them: a JACK server of the test's own (dummy backend, a server name of its
// own so parallel tests do not meet), the console headless on the demo
// program directory, and a JACK client of the test that plays into the
// console and listens to what it sends back, while sACN shows the stage.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "../setup/demo_rig_files.h"
#include "host/midi_ports.h"
#include "host/sacn.h"
#include "console_process.h"
#include "rig/program_dir.h"

#if BRAVINOX_HAVE_RTMIDI
#include <jack/jack.h>

#include "jack_peer.h"
#endif

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using Bytes = std::vector<uint8_t>;

TEST(MidiPorts, SentBytesAreCutIntoMessagesAtStatusBytes) {
    const Bytes sent = {0x3C, 0x90, 0x3C, 0x40, 0xC2, 0x05, 0xF8, 0x80, 0x3C, 0x40};
    const std::vector<Bytes> expected = {{0x90, 0x3C, 0x40}, {0xC2, 0x05}, {0xF8}, {0x80, 0x3C, 0x40}};
    std::vector<Bytes> messages;
    size_t at = 0;
    for (auto m = host::next_midi_message(sent, at); !m.empty(); m = host::next_midi_message(sent, at)) {
        messages.emplace_back(m.begin(), m.end());
    }
    EXPECT_EQ(messages, expected);
    EXPECT_EQ(at, sent.size());
}

// The loss line: each loss told once, at most one line a second; the
// losses of that second wait for the next line.
TEST(MidiPorts, ALossIsToldOnceAndAtMostOnceASecond) {
    host::MidiLossNotice notice;
    struct Step {
        uint64_t lost_total;
        int64_t now_ms;
        std::string line;
    };
    const std::vector<Step> steps = {
        {0, 0, ""},
        {12, 10, "MIDI IN: 12 messages lost (they came faster than the console read them)"},
        {12, 20, ""},
        {30, 900, ""},  // within the second of the last line
        {31, 1009, ""},
        {31, 1010, "MIDI IN: 19 messages lost (they came faster than the console read them)"},
        {32, 5000, "MIDI IN: 1 message lost (they came faster than the console read them)"},
        {2, 9000, ""},  // the counts started again (a card fitted anew): told from there
        {5, 9001, "MIDI IN: 3 messages lost (they came faster than the console read them)"},
    };
    for (const Step& step : steps) {
        EXPECT_EQ(host::midi_loss_line(notice, step.lost_total, step.now_ms), step.line)
            << step.lost_total << " at " << step.now_ms;
    }
}

std::vector<uint8_t> notes(int count) {
    std::vector<uint8_t> bytes;
    for (int n = 0; n < count; ++n) bytes.insert(bytes.end(), {0x90, static_cast<uint8_t>(n % 128), 0x40});
    return bytes;
}

// What the card had no room for is said on the terminal by the host's pump.
TEST(MidiPorts, MessagesTheCardDroppedAreSaidOnTheTerminal) {
    platform::SyncCard card;
    card.fit();
    card.feed_midi_bytes(notes(3000));  // the ring and the store keep 2,079 of them
    testing::internal::CaptureStdout();
    host::pump_midi_ports(card);
    host::pump_midi_ports(card);  // nothing new: nothing more said
    const std::string said = testing::internal::GetCapturedStdout();
    host::close_midi_ports();
    EXPECT_NE(said.find("MIDI IN: 921 messages lost (they came faster than the console read them)\n"),
              std::string::npos)
        << said;
    EXPECT_EQ(said.find("MIDI IN", said.find("MIDI IN") + 1), std::string::npos) << said;
}

#if BRAVINOX_HAVE_RTMIDI

// The host's MIDI ports closed at the end of a test, however it ends.
struct PortsClosedAtEnd {
    ~PortsClosedAtEnd() { host::close_midi_ports(); }
};

constexpr auto kStartLimit = std::chrono::seconds(60);
// How long a test waits for what the console shows within a few frames on a
// quiet machine: it only ends a test that would otherwise hang.
constexpr auto kPatience = std::chrono::seconds(30);
constexpr int kIntensityAddress = 14;  // fixture 1 of the demo rig

using host_test::end_process;

class MidiOnJack : public host_test::ConsoleProcessTest {
protected:
    MidiOnJack() : ConsoleProcessTest(50000) {}
    void SetUp() override {
        const std::string why = peer.start_server();
        if (!why.empty()) GTEST_SKIP() << why;
        ConsoleProcessTest::SetUp();
    }
    void TearDown() override {
        if (child > 0) end_process(child);  // its ports closed as it ends, before the server goes
        child = -1;
        ConsoleProcessTest::TearDown();
        peer.stop();
    }

    fs::path console_output() const { return dir.folder() / "console.out"; }

    // The newest level of universe 1's address, from what waits on the receiver.
    void receive() {
        host::SacnPacket p{};
        while (::recv(receiver, p.data(), p.size(), 0) == static_cast<ssize_t>(p.size())) {
            if ((p[113] << 8 | p[114]) == 1) {
                for (size_t a = 0; a < 512; ++a) universe1[a] = p[126 + a];
                ++packets;
            }
        }
    }
    bool wait_for(const std::function<bool()>& condition, std::chrono::milliseconds limit = kPatience) {
        const auto end = Clock::now() + limit;
        while (Clock::now() < end) {
            receive();
            if (condition()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        receive();
        return condition();
    }
    uint8_t level(int address) const { return universe1[static_cast<size_t>(address - 1)]; }
    std::string output() const { return read_text(console_output()); }
    // How often the console has printed a line so far.
    size_t printed(const std::string& line) const {
        const std::string text = output();
        size_t count = 0;
        for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) ++count;
        return count;
    }
    // Types the keys and waits until the console printed the line once more:
    // the sign that it took them.
    void type_until(const std::string& keys, const std::string& line) {
        const size_t before = printed(line);
        ASSERT_NO_FATAL_FAILURE(type(keys));
        ASSERT_TRUE(wait_for([&] { return printed(line) > before; })) << keys << ": no " << line << "\n" << output();
    }
    // Plays a message and waits until the stage shows the level.
    void play_until_level(const Bytes& message, uint8_t level_wanted) {
        ASSERT_TRUE(peer.play(message));
        ASSERT_TRUE(wait_for([&] { return level(kIntensityAddress) == level_wanted; }))
            << int(level(kIntensityAddress)) << " for " << int(level_wanted) << "\n" << output();
    }

    // Whether a message line came after the last one that holds text.
    bool left(const std::string& text) const {
        const std::string all = output();
        const size_t at = all.rfind(text);
        return at != std::string::npos && all.find("MESSAGE: ", at + 1) != std::string::npos;
    }
    bool editor_left() const { return left("MESSAGE: EDIT MIDI-CODES (ESC=CANCEL)"); }
    // Fixture 1's INTENSITY at the value, stored as the cue (TO-MEM held, CUE,
    // TO-MEM let go, the cue key, Enter for the point cue, Enter to store);
    // each step once the console showed the one before.
    void store_cue(char cue, const std::string& value) {
        const std::string box = "MESSAGE: EDIT DIGITAL CHANNEL-VALUE\n";
        ASSERT_NO_FATAL_FAILURE(type_until("K*134K*183" + value + "\n", box));
        ASSERT_TRUE(wait_for([&] { return left(box); })) << "the value box stayed open\n" << output();
        ASSERT_NO_FATAL_FAILURE(type_until("\x0bK*073", "MESSAGE: GIVE DESTINATION CUE\n"));
        const std::string point_cue = "MESSAGE: PROGRAM POINTCUE (ESC=CANCEL)\n";
        ASSERT_NO_FATAL_FAILURE(type_until(std::string("\x0bK*00") + cue + "\n", point_cue));
        type("\n");
        ASSERT_TRUE(wait_for([&] { return left(point_cue); })) << "cue " << cue << " not stored\n" << output();
    }
    static Bytes go(char cue) { return {0xF0, 0x7F, 0x01, 0x02, 0x01, 0x01, static_cast<uint8_t>(cue), 0xF7}; }
    // The console started with the test's client on its ports; cue 1 stores
    // fixture 1's intensity at 0, cue 2 at full (each a point cue with a
    // fade-in of 2 s).
    void start_with_two_cues() {
        ASSERT_NO_FATAL_FAILURE(start(console_output().string()));
        ASSERT_TRUE(wait_for([&] { return packets > 0; }, kStartLimit)) << output();
        ASSERT_TRUE(wait_for([&] { return output().find("MIDI on JACK") != std::string::npos; }, kStartLimit))
            << output();
        ASSERT_TRUE(peer.connect("bravinox"));
        ASSERT_TRUE(wait_for([&] { return printed("MESSAGE: ") > 0; }, kStartLimit)) << output();
        ASSERT_NO_FATAL_FAILURE(type_until("K*001K*143K*143", "SCREEN: GENERIC SPOT 16CH\n"));
        ASSERT_NO_FATAL_FAILURE(store_cue('1', "000"));
        ASSERT_NO_FATAL_FAILURE(store_cue('2', "255"));
    }

    host_test::JackPeer peer;  // the server, and the test's client on the console's two ports
    std::array<uint8_t, 512> universe1{};
    int packets = 0;
};

// Cue 2 stored with fixture 1 at full; on cue 2 a note is learned in the
// MIDI-code editor; from cue 1 the note runs cue 2 (the stage fades up), and
// GO on cue 2 from the console sends the note back out.
TEST_F(MidiOnJack, LearnedNoteRunsItsCueAndTheCueSendsItBack) {
    ASSERT_NO_FATAL_FAILURE(start_with_two_cues());
    ASSERT_NO_FATAL_FAILURE(play_until_level(go('2'), 255));
    ASSERT_NO_FATAL_FAILURE(play_until_level(go('1'), 0));

    // On cue 2, EDIT ITEM held with the MIDI key: the editor learns the note.
    ASSERT_NO_FATAL_FAILURE(play_until_level(go('2'), 255));
    ASSERT_NO_FATAL_FAILURE(type_until("\x05K*233", "MESSAGE: EDIT MIDI-CODES (ESC=CANCEL)\n"));  // Ctrl+E: EDIT ITEM held
    type("\x05");
    ASSERT_TRUE(peer.play({0x90, 0x3C, 0x40}));
    // Learned before the MIDI key stores it (a key waiting beside it would
    // be taken first).
    ASSERT_TRUE(wait_for([&] { return printed("SCREEN: CUE-SELECTION: NOTE-ON  9000 - 3C40 - 0000\n") > 0; }))
        << output();
    type("K*233");
    // Stored and left: the message line the editor held has changed (the GO
    // below would be learned in its place while it is still open).
    ASSERT_TRUE(wait_for([&] { return editor_left(); })) << output();
    peer.heard();  // nothing of the above is wanted

    // From cue 1 the note runs cue 2: the stage fades up, and nothing is echoed.
    ASSERT_NO_FATAL_FAILURE(play_until_level(go('1'), 0));
    EXPECT_NO_FATAL_FAILURE(play_until_level({0x90, 0x3C, 0x40}, 255));
    EXPECT_TRUE(peer.heard().empty());

    // Cue 2 from the console's own keys sends its code.
    ASSERT_NO_FATAL_FAILURE(play_until_level(go('1'), 0));
    type("K*073K*002");
    std::vector<Bytes> back;
    wait_for([&] {
        for (Bytes& m : peer.heard()) back.push_back(m);
        return !back.empty();
    });
    EXPECT_EQ(back, (std::vector<Bytes>{{0x90, 0x3C, 0x40}}));
}

// A burst of notes far faster than a cable carries, then a show-control GO:
// the console reads every word as it comes, so the GO acts once the notes
// are in, instead of after they have trickled in one a pass, each pass
// waiting for its frame (600 sleeps of the console's thread at least). How
// soon it acts is measured by tools/measure-input.sh (go-burst).
TEST_F(MidiOnJack, AGoAfterABurstOfNotesActsWithoutWaitingAFrameANote) {
    ASSERT_NO_FATAL_FAILURE(start_with_two_cues());
    ASSERT_NO_FATAL_FAILURE(play_until_level(go('1'), 0));

    // 600 notes (1,200 ring words), 50 to a JACK period so that none is lost
    // on the way, then the GO of cue 2 (its fade-in starts the level rising).
    constexpr int kNotes = 600;
    const long slept_before = host_test::main_thread_sleeps(child);
    ASSERT_GE(slept_before, 0);
    for (int n = 0; n < kNotes; ++n) {
        ASSERT_TRUE(peer.play({0x90, static_cast<uint8_t>(n % 128), 0x40}));
        if (n % 50 == 49) std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
    ASSERT_TRUE(peer.play(go('2')));
    ASSERT_TRUE(wait_for([&] { return level(kIntensityAddress) > 0; }, kPatience))
        << int(level(kIntensityAddress)) << "\n" << output();
    const long slept = host_test::main_thread_sleeps(child) - slept_before;
    // Reading them as they come, it sleeps between the JACK periods that
    // bring them (about 120 times here); a note a pass, 600 times at least.
    EXPECT_LT(slept, kNotes) << "the console slept " << slept << " times while " << kNotes << " notes came";
}

// A server that takes the input's port but has no room left for the
// output's (4 ports of its dummy backend and one more): the console opens
// no MIDI ports, says so, and leaves neither a client on the server nor
// anything it made behind (LeakSanitizer checks this program at its end).
TEST(MidiPortsOnJack, AnOutputPortTheServerRefusesLeavesNoPortsAndNothingBehind) {
    host_test::JackPeer peer;
    const std::string why = peer.start_server(5);
    if (!why.empty()) GTEST_SKIP() << why;
    testing::internal::CaptureStdout();
    host::open_midi_ports("bravinox");
    const PortsClosedAtEnd closed;
    const std::string said = testing::internal::GetCapturedStdout();
    if (said.find("ALSA") != std::string::npos && said.find("no ALSA") == std::string::npos) {
        host::close_midi_ports();
        GTEST_SKIP() << "the ports are on the ALSA sequencer: " << said;
    }
    EXPECT_NE(said.find("no ALSA sequencer and no JACK server: no MIDI ports"), std::string::npos) << said;
    EXPECT_EQ(host::midi_input_wake_fd(), -1);

    jack_client_t* watcher = jack_client_open("bravinox-test-watcher", JackNoStartServer, nullptr);
    ASSERT_NE(watcher, nullptr);
    const char** left = jack_get_ports(watcher, "bravinox-", nullptr, 0);
    std::string names;
    for (size_t i = 0; left != nullptr && left[i] != nullptr; ++i) names += std::string(left[i]) + " ";
    jack_free(left);
    jack_client_close(watcher);
    EXPECT_EQ(names, "") << "ports left on the server";
    host::close_midi_ports();
}

// The threads of this process that run ahead of ordinary work (SCHED_FIFO).
int real_time_threads() {
    int count = 0;
    for (const auto& task : fs::directory_iterator("/proc/self/task")) {
        count += ::sched_getscheduler(std::stoi(task.path().filename().string())) == SCHED_FIFO;
    }
    return count;
}

// Whether the system lets this process put a thread ahead of ordinary work.
bool real_time_allowed() {
    bool allowed = false;
    std::thread probe([&] {
        const sched_param lowest{sched_get_priority_min(SCHED_FIFO)};
        allowed = pthread_setschedparam(pthread_self(), SCHED_FIFO, &lowest) == 0;
    });
    probe.join();
    return allowed;
}

// A server without real-time scheduling (as the tests' and the measuring
// tool's dummy backend) leaves its clients' threads ordinary; in its usual
// mode it runs the next cycle without a client that a busy machine woke
// late, and the MIDI of that cycle never reaches it. The console's two
// clients run ahead of ordinary work where the system lets them.
TEST(MidiPortsOnJack, TheClientThreadsRunAheadOfOrdinaryWorkWhereTheSystemLetsThem) {
    if (!real_time_allowed()) GTEST_SKIP() << "this process may not use real-time scheduling";
    host_test::JackPeer peer;
    const std::string why = peer.start_server();
    if (!why.empty()) GTEST_SKIP() << why;
    const int before = real_time_threads();
    testing::internal::CaptureStdout();
    host::open_midi_ports("bravinox");
    const PortsClosedAtEnd closed;
    const std::string opened = testing::internal::GetCapturedStdout();
    if (opened.find("MIDI on JACK") == std::string::npos) GTEST_SKIP() << "the ports are not on JACK: " << opened;
    EXPECT_EQ(real_time_threads() - before, 2) << "the input's and the output's client threads";
    host::close_midi_ports();
    EXPECT_EQ(real_time_threads(), before);
}

// The host's own arrivals (64 KiB) full: a peer plays 24,000 notes while
// the console reads nothing. The arrivals keep 21,845, of which the card
// keeps 2,079; the line tells of every other one, refused on the way or in
// the card.
TEST(MidiPortsOnJack, MessagesTheArrivalsRefusedAreSaidWithThoseTheCardDropped) {
    host_test::JackPeer peer;
    const std::string why = peer.start_server();
    if (!why.empty()) GTEST_SKIP() << why;
    // A cycle of the server that came late may lose MIDI before the console
    // sees it: counted, so that the figure below is checked only without.
    jack_client_t* watcher = jack_client_open("bravinox-test-xruns", JackNoStartServer, nullptr);
    ASSERT_NE(watcher, nullptr);
    static std::atomic<int> xruns{0};
    xruns = 0;
    jack_set_xrun_callback(watcher, [](void*) { return ++xruns, 0; }, nullptr);
    ASSERT_EQ(jack_activate(watcher), 0);

    platform::SyncCard card;
    card.fit();
    testing::internal::CaptureStdout();
    host::open_midi_ports("bravinox");
    const PortsClosedAtEnd closed;
    const std::string opened = testing::internal::GetCapturedStdout();
    if (opened.find("MIDI on JACK") == std::string::npos) {
        host::close_midi_ports();
        jack_client_close(watcher);
        GTEST_SKIP() << "the ports are not on JACK: " << opened;
    }
    ASSERT_TRUE(peer.connect("bravinox"));

    constexpr int kNotes = 24000;
    const std::vector<uint8_t> bytes = notes(kNotes);
    for (int n = 0; n < kNotes; ++n) {
        ASSERT_TRUE(peer.play(Bytes(bytes.begin() + 3 * n, bytes.begin() + 3 * n + 3)));
        if (n % 1000 == 999) std::this_thread::sleep_for(std::chrono::milliseconds(40));  // a JACK period carries them
    }
    ASSERT_TRUE(peer.wait_played());
    testing::internal::CaptureStdout();
    host::pump_midi_ports(card);
    const std::string said = testing::internal::GetCapturedStdout();
    const int late_cycles = xruns;
    host::close_midi_ports();
    jack_client_close(watcher);

    const uint64_t kept = (card.pending_midi_words() + (card.midi_write_index() - card.midi_read_index() + 128) % 128 / 2) / 2;
    EXPECT_EQ(kept, 2079u);
    const std::string head = "MIDI IN: ";
    const size_t at = said.find(head);
    ASSERT_NE(at, std::string::npos) << said;
    const uint64_t told = std::stoull(said.substr(at + head.size()));
    if (late_cycles == 0) {
        EXPECT_EQ(told, kNotes - kept) << said;
    } else {
        EXPECT_LE(told, kNotes - kept) << said;  // what the server lost reached neither
        EXPECT_GE(told, card.lost_midi_messages()) << said;
    }
}

#endif

}  // namespace
