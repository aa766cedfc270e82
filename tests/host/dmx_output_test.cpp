// When the card universes leave the console: all at once when output
// starts, at the DMX frame rate while levels change, once a second while
// they stay; from whole frames the console hands over, on the sender's own
// clock, so a console that is late does not thin the stream.
#include "host/dmx_output.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <vector>

#include "platform/machine.h"

namespace {

struct Sent {
    uint64_t at_ms;
    uint16_t universe;
    uint8_t first_level;
};

class DmxOutput : public ::testing::Test {
protected:
    void SetUp() override {
        platform::install_machine(machine.get());
        machine->cards.fit(0);
        machine->cards.fit(2);
        output.hand_over(*machine);  // as the host opens the output
    }
    void TearDown() override { platform::install_machine(nullptr); }

    // The sender ticks once a frame period; here its clock is the machine's
    // and the time the console stood still.
    uint64_t sender_ms() const { return machine->clock.now_ms + stalled_ms; }
    void tick_if_due() {
        if (sender_ms() % platform::kDmxFramePeriodMs == 0) sender.tick(sender_ms());
    }
    // The host's pump every millisecond for a while.
    void run_ms(uint32_t ms) {
        for (uint32_t i = 0; i < ms; ++i) {
            machine->advance_ms(1);
            output.hand_over(*machine);
            tick_if_due();
        }
    }
    // The console busy elsewhere (drawing, a file): its clock stands and it
    // hands nothing over, while the sender's clock goes on.
    void stall_ms(uint32_t ms) {
        for (uint32_t i = 0; i < ms; ++i) {
            ++stalled_ms;
            tick_if_due();
        }
    }
    // Writes a level into the output buffer of card 0, half 1, channel 1.
    void set_level(uint8_t level) {
        const uint16_t pointer = machine->cards.peek_word(0, 0x400);
        machine->cards.poke_byte(0, pointer - platform::kCardAddressBase, level);
    }
    std::vector<uint64_t> times_of(uint16_t universe) const {
        std::vector<uint64_t> times;
        for (const Sent& s : sent) {
            if (s.universe == universe) times.push_back(s.at_ms);
        }
        return times;
    }

    std::unique_ptr<platform::Machine> machine = std::make_unique<platform::Machine>();
    uint64_t stalled_ms = 0;
    std::vector<Sent> sent;
    host::DmxExchange exchange;
    host::DmxOutput output{exchange};
    host::DmxSender sender{exchange, [this](uint16_t universe, std::span<const uint8_t> levels) {
                               sent.push_back(Sent{sender_ms(), universe, levels[0]});
                           }};
};

TEST_F(DmxOutput, EveryUniverseGoesOutAtTheFirstTickThoughItsLevelsAreZero) {
    sender.tick(0);
    ASSERT_EQ(sent.size(), 4u);
    for (size_t i = 0; i < sent.size(); ++i) {
        EXPECT_EQ(sent[i].at_ms, 0u);
        EXPECT_EQ(sent[i].universe, (std::vector<uint16_t>{1, 2, 5, 6})[i]);
        EXPECT_EQ(sent[i].first_level, 0);
    }
    host::DmxExchange empty;
    host::DmxSender before_any_picture{empty, [&](uint16_t, std::span<const uint8_t>) { ADD_FAILURE(); }};
    before_any_picture.tick(0);  // nothing handed over yet: nothing to send
}

TEST_F(DmxOutput, SteadyUniversesGoOutOnceASecond) {
    sender.tick(0);
    run_ms(3500);
    for (const uint16_t universe : {1, 2, 5, 6}) {
        const std::vector<uint64_t> times = times_of(universe);
        ASSERT_EQ(times.size(), 4u) << universe;
        for (size_t i = 1; i < times.size(); ++i) {
            EXPECT_GE(times[i] - times[i - 1], host::kDmxRefresh_ms) << universe;
            EXPECT_LT(times[i] - times[i - 1], host::kDmxRefresh_ms + platform::kDmxFramePeriodMs) << universe;
        }
    }
    EXPECT_TRUE(times_of(3).empty());  // no card at CC00h
}

// A slow fade changes a universe every few frames only: between its changes
// and for three frames after the last, the universe still goes out with
// every frame; then once a second.
TEST_F(DmxOutput, ChangingLevelsGoOutWithEveryFrameAndThreeFramesAfter) {
    run_ms(1100);
    sent.clear();
    for (int frame = 1; frame <= 20; ++frame) {
        if (frame % 3 != 0) set_level(static_cast<uint8_t>(frame));
        run_ms(platform::kDmxFramePeriodMs);
    }
    run_ms(10 * platform::kDmxFramePeriodMs);
    const std::vector<uint64_t> times = times_of(1);
    ASSERT_EQ(times.size(), 20u + host::kDmxStillFrames);
    for (size_t i = 1; i < times.size(); ++i) EXPECT_EQ(times[i] - times[i - 1], platform::kDmxFramePeriodMs);
    EXPECT_EQ(sent.back().first_level, 20);
    EXPECT_TRUE(times_of(2).empty());  // the other half stayed as it was
}

// The console stops handing over (a slow draw, a file save): a universe in
// motion goes on at the frame rate with its last whole frame, a steady one
// keeps its once a second; once the console is back and its frames stay the
// same, the repeats stop.
TEST_F(DmxOutput, AConsoleThatIsLateThinsNoMovingStream) {
    run_ms(1100);
    for (int frame = 1; frame <= 5; ++frame) {
        set_level(static_cast<uint8_t>(frame));
        run_ms(platform::kDmxFramePeriodMs);
    }
    sent.clear();
    stall_ms(10 * platform::kDmxFramePeriodMs);
    std::vector<uint64_t> times = times_of(1);
    ASSERT_EQ(times.size(), 10u);
    for (size_t i = 1; i < times.size(); ++i) EXPECT_EQ(times[i] - times[i - 1], platform::kDmxFramePeriodMs);
    EXPECT_TRUE(std::all_of(sent.begin(), sent.end(), [](const Sent& s) { return s.universe != 1 || s.first_level == 5; }));
    EXPECT_TRUE(times_of(2).empty()) << "a steady universe is not repeated";

    sent.clear();
    run_ms(20 * platform::kDmxFramePeriodMs);  // back, with the same levels
    EXPECT_EQ(times_of(1).size(), static_cast<size_t>(host::kDmxStillFrames))
        << "its still frames, then only the refresh";
}

// The picture is one hand-over: a sender on its own thread, taking pictures
// while the console hands over new ones as fast as it can, only ever sends a
// universe whose 512 levels come from one picture.
TEST(DmxSendingThread, SendsOnlyWholeFramesWhileTheConsoleHandsOverNewOnes) {
    host::DmxExchange exchange;
    std::atomic<int> sends{0};
    std::atomic<int> torn{0};
    host::DmxSender sender{exchange, [&](uint16_t, std::span<const uint8_t> levels) {
                               if (!std::all_of(levels.begin(), levels.end(), [&](uint8_t b) { return b == levels[0]; })) ++torn;
                               ++sends;
                           }};
    auto picture = std::make_unique<host::DmxPicture>();
    picture->fitted.fill(true);
    host::DmxSendingThread thread{sender, std::chrono::microseconds(200)};
    for (int k = 0; k < 2'000'000 && sends.load() < 400; ++k) {
        for (host::DmxLevels& levels : picture->levels) levels.fill(static_cast<uint8_t>(k));
        ++picture->card_frames[0];
        exchange.publish(*picture);
    }
    thread.stop();
    EXPECT_GE(sends.load(), 400);
    EXPECT_EQ(torn.load(), 0);
}

TEST_F(DmxOutput, EndingHandsEachSentUniverseOverOnceWithItsLastLevels) {
    host::DmxExchange empty;
    host::DmxSender fresh{empty, [](uint16_t, std::span<const uint8_t>) {}};
    std::vector<uint16_t> ended_fresh;
    fresh.end_streams([&](uint16_t universe, std::span<const uint8_t>) { ended_fresh.push_back(universe); });
    EXPECT_TRUE(ended_fresh.empty()) << "nothing went out, nothing to end";

    set_level(77);
    run_ms(1100);
    std::vector<Sent> ended;
    const auto record = [&](uint16_t universe, std::span<const uint8_t> levels) {
        ended.push_back(Sent{machine->clock.now_ms, universe, levels[0]});
    };
    sender.end_streams(record);
    ASSERT_EQ(ended.size(), 4u);
    EXPECT_EQ(ended[0].universe, 1);
    EXPECT_EQ(ended[0].first_level, 77);
    EXPECT_EQ(ended[1].universe, 2);
    EXPECT_EQ(ended[2].universe, 5);
    EXPECT_EQ(ended[3].universe, 6);

    // Ended is ended: no second ending, and no data after it.
    sender.end_streams(record);
    EXPECT_EQ(ended.size(), 4u);
    sent.clear();
    set_level(78);
    run_ms(1500);
    EXPECT_TRUE(sent.empty());
}

// A tick that comes late goes out at once; the one after it keeps the
// original schedule, however late the late one was.
TEST(DmxSendingThread, ALateTickIsFollowedByTheNextTickOfTheOriginalSchedule) {
    using us = std::chrono::microseconds;
    const us period{23000};
    const struct {
        int64_t due_us;
        int64_t now_us;
        int64_t next_us;
    } cases[] = {
        {0, 0, 23000},            // on time
        {23000, 23400, 46000},    // a little late
        {23000, 45000, 46000},    // late by most of a period
        {23000, 46000, 69000},    // a whole period late: it stands for the slot it fell on
        {23000, 50000, 69000},    // more than a period late
        {23000, 120000, 138000},  // several periods late
    };
    for (const auto& c : cases) {
        EXPECT_EQ(host::next_tick_due(us(c.due_us), us(c.now_us), period), us(c.next_us)) << c.due_us << " " << c.now_us;
    }
}

}  // namespace

