// A script of keys piped into the console program: it is read as fast as the
// console takes the keys, not one key a host pass with a sleep between.
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "../setup/demo_rig_files.h"
#include "console_process.h"
#include "host/sacn.h"
#include "rig/program_dir.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kIntensityAddress = 14;  // fixture 1 of the demo rig, universe 1

class PipedKeys : public host_test::ConsoleProcessTest {
protected:
    PipedKeys() : ConsoleProcessTest(20000) {}
    void SetUp() override {
        ConsoleProcessTest::SetUp();
        if (HasFatalFailure()) return;
        start(output_path());
    }
    std::string output_path() const { return (dir.folder() / "console.out").string(); }
    std::string output() const { return read_text(output_path()); }
    // Universe 1's newest levels from what waits on the receiver.
    void receive() {
        host::SacnPacket p{};
        while (::recv(receiver, p.data(), p.size(), MSG_DONTWAIT) == static_cast<ssize_t>(p.size())) {
            if ((p[113] << 8 | p[114]) == 1) {
                for (size_t a = 0; a < universe1.size(); ++a) universe1[a] = p[126 + a];
                const int intensity = level(kIntensityAddress);
                if (intensities.insert(intensity).second && !intensities.empty()) {
                    const auto now = Clock::now();
                    if (intensities.size() > 1) longest_still = std::max(longest_still, now - last_change);
                    last_change = now;
                }
                ++packets;
            }
        }
    }
    template <typename Condition>
    bool wait_for(Condition condition, std::chrono::milliseconds limit) {
        const auto end = Clock::now() + limit;
        while (Clock::now() < end) {
            receive();
            if (condition()) return true;
            ::usleep(10000);
        }
        receive();
        return condition();
    }
    uint8_t level(int address) const { return universe1[static_cast<size_t>(address - 1)]; }
    size_t count_in_output(const std::string& text) const {
        const std::string said = output();
        size_t count = 0;
        for (size_t at = said.find(text); at != std::string::npos; at = said.find(text, at + 1)) ++count;
        return count;
    }
    long sleeps() const { return host_test::main_thread_sleeps(child); }
    // Once the console reads keys as they come: CLEAR tapped twice, both
    // answered. On a busy machine the start's disk work may be said as a
    // wait ("WAITING FOR THE DISK"), and keys typed in a wait are taken one
    // a frame after it: the pair waits that out, so that what is typed next
    // meets a console that reads at once.
    void wait_until_keys_are_read_at_once() {
        ASSERT_TRUE(wait_for([&] { return packets > 0 && output().find("MESSAGE: ") != std::string::npos; },
                             std::chrono::seconds(60)))
            << output();
        const std::string clear_asks = "MESSAGE: SELECT FIXTURES/ FUNCTIONS TO CLEAR";
        const size_t asked_before = count_in_output(clear_asks);
        type("K*141K*141");
        ASSERT_TRUE(wait_for(
            [&] {
                const std::string said = output();
                const size_t asked = said.rfind(clear_asks);
                return count_in_output(clear_asks) > asked_before &&
                       said.find("MESSAGE: ", asked + clear_asks.size()) != std::string::npos;
            },
            std::chrono::seconds(60)))
            << output();
    }
    // Once the console has started: fixture 1 selected, its functions at their
    // defaults and its INTENSITY's value entry open (at 0).
    void open_intensity_entry() {
        ASSERT_NO_FATAL_FAILURE(wait_until_keys_are_read_at_once());
        type("K*001K*143K*143K*134K*183000\n");
        ASSERT_TRUE(wait_for([&] { return output().find("EDIT DIGITAL CHANNEL-VALUE") != std::string::npos; },
                             std::chrono::seconds(10)))
            << output();
    }
    std::array<uint8_t, 512> universe1{};
    std::set<int> intensities;  // fixture 1's INTENSITY in every packet received
    // How long fixture 1's INTENSITY stood still at most between two new
    // levels (since intensities was last cleared).
    Clock::duration longest_still{};
    Clock::time_point last_change{};
    int packets = 0;
};

// Fixture 1's intensity set 200 times (1,206 console keys, each setting a
// value in the entry box), then to full: the last value shows, and the
// console read the script without going to sleep between its keys (a pass
// a key, each waiting for the frame, would sleep once a key at least).
// How fast it reads them is measured by tools/measure-input.sh (keys).
TEST_F(PipedKeys, AScriptOfValueKeysIsReadWithoutWaitingBetweenItsKeys) {
    ASSERT_NO_FATAL_FAILURE(open_intensity_entry());
    constexpr long kKeys = 201 * 6;  // two key codes, three digits and Enter a value
    std::string script;
    for (int i = 0; i < 200; ++i) script += "K*134K*183" + std::to_string(100 + i % 100) + "\n";
    script += "K*134K*183255\n";
    const long slept_before = sleeps();
    ASSERT_GE(slept_before, 0);
    type(script);
    ASSERT_TRUE(wait_for([&] { return level(kIntensityAddress) == 255; }, std::chrono::seconds(120)))
        << int(level(kIntensityAddress)) << "\n" << output().substr(0, 2000);
    const long slept = sleeps() - slept_before;
    EXPECT_LT(slept, kKeys / 10) << "the console slept " << slept << " times while it read " << kKeys << " keys";
}

// Esc and space (the cue list's GO) 150 times: every second space comes
// within the CUE key's double press and opens the cue multiselect, whose
// cue grid keeps the show running while it draws, and Esc leaves it. The
// draws' polls are not a dialog that reads no keys: the script is read
// without a frame's wait for each of them, and the K*999 after it ends the
// program. A multiselect's draw may spend the frame's share for keys, and
// then the console sleeps until the frame's pass: at most about one sleep a
// multiselect, where a wait at each poll of the grid's draw would be many.
TEST_F(PipedKeys, AScriptOfCueMultiselectsIsReadWithoutWaitingFramesAndItsQuitKeyEndsIt) {
    ASSERT_NO_FATAL_FAILURE(wait_until_keys_are_read_at_once());
    std::string script;
    for (int i = 0; i < 150; ++i) script += "K*201 ";
    const long slept_before = sleeps();
    ASSERT_GE(slept_before, 0);
    long slept_last = slept_before;
    const auto written = Clock::now();
    type(script + "K*999\n");
    int status = 0;
    bool ended = false;
    while (!ended && Clock::now() - written < std::chrono::seconds(120)) {
        // Read while it runs: an ended thread's count is gone.
        const long slept_now = sleeps();
        ended = ::waitpid(child, &status, WNOHANG) == child;
        if (!ended && slept_now >= 0) slept_last = slept_now;
        if (!ended) ::usleep(5000);
    }
    ASSERT_TRUE(ended) << output().substr(output().size() > 2000 ? output().size() - 2000 : 0);
    child = -1;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1);
    EXPECT_NE(output().find("MESSAGE: SELECT CUES TO MULTISELECT"), std::string::npos);
    const long slept = slept_last - slept_before;
    EXPECT_LT(slept, 150) << "the console slept " << slept << " times in the 75 multiselects";
}

// Values typed one after another, each Enter at another point of the frame:
// each goes out with its own Enter, in the order typed, none lost behind
// the one before. (How soon after the Enter, key to DMX, is measured by
// tools/measure-input.sh, latency; the host's rule that a key's value goes
// out in the next frame is tested on the pass pacing itself.)
TEST_F(PipedKeys, TypedValuesGoOutEachWithItsEnterInTheOrderTyped) {
    ASSERT_NO_FATAL_FAILURE(open_intensity_entry());
    for (int i = 0; i < 9; ++i) {
        const auto value = static_cast<uint8_t>(100 + i);
        type("K*134K*183" + std::to_string(value));
        // Waits of 100 to 140 ms: each Enter meets the frames at another point.
        std::this_thread::sleep_for(std::chrono::milliseconds(100 + 5 * i));
        type("\n");
        ASSERT_TRUE(wait_for([&] { return level(kIntensityAddress) == value; }, std::chrono::seconds(60)))
            << "value " << int(value) << " never went out: " << int(level(kIntensityAddress)) << "\n"
            << output().substr(0, 2000);
    }
}

// Two cues stored by one write of keys, TO-MEM latched with Ctrl+K around
// CUE each time: the latch's press waits behind the keys typed before it
// (a value entry and its Enter, read first however long they take), and
// CUE and the release keep their order around it. Both stores choose a cue
// ("GIVE DESTINATION CUE"); none falls to a memory number because CUE came
// after TO-MEM was let go.
TEST_F(PipedKeys, TwoCuesStoredInOneWriteKeepTheirKeysAroundTheLatchedToMem) {
    ASSERT_TRUE(wait_for([&] { return packets > 0 && output().find("MESSAGE: ") != std::string::npos; },
                         std::chrono::seconds(60)))
        << output();
    type("K*001K*143K*143K*134K*183000\n\x0bK*073\x0bK*001\n\n"
         "K*134K*183255\n\x0bK*073\x0bK*002\n\nK*999");
    int status = 0;
    const auto written = Clock::now();
    bool ended = false;
    while (!ended && Clock::now() - written < std::chrono::seconds(120)) {
        ended = ::waitpid(child, &status, WNOHANG) == child;
        if (!ended) ::usleep(10000);
    }
    ASSERT_TRUE(ended) << output();
    child = -1;
    const std::string said = output();
    size_t cue_stores = 0;
    for (size_t at = said.find("MESSAGE: GIVE DESTINATION CUE"); at != std::string::npos;
         at = said.find("MESSAGE: GIVE DESTINATION CUE", at + 1)) {
        ++cue_stores;
    }
    EXPECT_EQ(cue_stores, 2u) << said;
    EXPECT_EQ(said.find("MESSAGE: GIVE DESTINATION MEMORY"), std::string::npos) << said;
    EXPECT_EQ(said.find("IS EMPTY (2)"), std::string::npos) << said;
}

// Cue 2's fade (fixture 1's INTENSITY, 0 to 255 in 2 s) with keys written
// behind its GO that hold the console's foreground for longer than the
// fade: EVEN twice with no fixture selected (each refused with an 800 ms
// tone, longer than many frames), 100 SELECT FUNCTIONS (the dialog and its
// 25 ms tone each), then 2,000 Esc. The fade steps on through the tones and
// the burst, frame after frame (a foreground that held it would show it
// dark until the keys were done, then at full), and every key is taken:
// cue 1's key behind them darkens the stage again.
TEST_F(PipedKeys, ACuesFadeStepsOnThroughRefusedKeysTonesAndABurstOfKeys) {
    ASSERT_TRUE(wait_for([&] { return packets > 0 && output().find("MESSAGE: ") != std::string::npos; },
                         std::chrono::seconds(60)))
        << output();
    // Cue 1 with fixture 1 at 0, cue 2 at 255, each stored with its point cue.
    const auto store_cue = [&](const std::string& cue, const std::string& value) {
        const size_t stored_before = count_in_output("IS IN USE");
        type("K*134K*183" + value + "\n\x0bK*073\x0bK*" + cue + "\n\n");
        ASSERT_TRUE(wait_for([&] { return count_in_output("IS IN USE") > stored_before; }, std::chrono::seconds(60)))
            << output();
    };
    type("K*001K*143K*143");
    ASSERT_NO_FATAL_FAILURE(store_cue("001", "000"));
    ASSERT_NO_FATAL_FAILURE(store_cue("002", "255"));
    type("K*077K*073");  // NONE: no fixture selected
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    type("K*001");
    ASSERT_TRUE(wait_for([&] { return level(kIntensityAddress) == 0; }, std::chrono::seconds(60)));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));

    std::string keys = "K*002K*382K*382";
    for (int i = 0; i < 100; ++i) keys += "K*143";
    keys += std::string(2000, '\x1b');
    intensities.clear();
    longest_still = {};
    type(keys);
    ASSERT_TRUE(wait_for([&] { return level(kIntensityAddress) == 255; }, std::chrono::seconds(60)));
    const auto still_ms = std::chrono::duration_cast<std::chrono::milliseconds>(longest_still).count();
    EXPECT_LT(still_ms, 250) << "the fade stood still for " << still_ms << " ms, showing " << intensities.size()
                             << " levels";
    // SELECT FUNCTIONS left the cue screen for the fixture page: back to it
    // for cue 1's key.
    type("K*073");
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    type("K*001");
    EXPECT_TRUE(wait_for([&] { return level(kIntensityAddress) == 0; }, std::chrono::seconds(60)));
}

}  // namespace
