// The PC keys of the function belts: the key table, the belt registers they
// move on the console card, and Alt keys arriving from a terminal.
#include "host/belt_keys.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "host/key_input.h"
#include "platform/text_screen.h"

namespace {

TEST(BeltKeys, EveryBeltHasAnUpAndADownKey) {
    const struct {
        char key;
        bool shift;
        int belt;
        int steps;
    } cases[] = {
        {'1', false, 1, 1},   {'q', false, 1, -1},  {'8', false, 8, 1},  {'i', false, 8, -1},
        {'a', false, 9, 1},   {'z', false, 9, -1},  {'k', false, 16, 1}, {',', false, 16, -1},
        {'1', true, 1, 8},    {',', true, 16, -8},  {'!', false, 1, 8},  {'Q', false, 1, -8},
        {'<', false, 16, -8}, {'9', false, 0, 0},   {'p', false, 0, 0},  {'\0', false, 0, 0},
    };
    for (const auto& c : cases) {
        const host::BeltTurn turn = host::belt_turn_of(c.key, c.shift);
        EXPECT_EQ(turn.belt, c.belt) << c.key << c.shift;
        if (c.belt != 0) {
            EXPECT_EQ(turn.steps, c.steps) << c.key << c.shift;
        }
    }
}

TEST(BeltKeys, TurnMovesThePositionAndReportsTheMove) {
    host::drop_held_belt_steps();
    platform::CardBus cards;
    ASSERT_TRUE(cards.fit(0));
    cards.set_function_belt(0, 3, 0, 100);
    host::turn_console_belt(cards, {3, 8});
    EXPECT_EQ(cards.function_belt(0, 3, 0), 108);
    EXPECT_EQ(cards.function_belt(0, 3, 1), 255);
    // Once the console has read the move, the position stops at the ends of
    // its byte instead of wrapping; the steps past the end are held for the
    // reads to come.
    cards.set_function_belt(0, 3, 1, 128);
    host::turn_console_belt(cards, {3, -200});
    EXPECT_EQ(cards.function_belt(0, 3, 0), 0);
    EXPECT_EQ(host::held_belt_steps(3), -92);
    cards.set_function_belt(0, 16, 0, 250);
    host::turn_console_belt(cards, {16, 8});
    EXPECT_EQ(cards.function_belt(0, 16, 0), 255);
    // No belt 17: nothing is written.
    host::turn_console_belt(cards, {17, 1});
    EXPECT_EQ(cards.function_belt(0, 1, 1), 0);
    host::drop_held_belt_steps();
}

// A turn brought at once (keys typed between two reads of the console):
// the register takes what it can, and the steps past its end are handed
// over one a read, as a hand's steps reach the card; a turn brought while
// the console has not read the last move waits for that read. Each read is
// the console's: it takes the move (state 128) and the host feeds the next.
TEST(BeltKeys, StepsPastAnEndReachTheCardOneARead) {
    struct Case {
        const char* what;
        uint8_t from;
        bool read_before;  // the console took the last move
        int steps;
        uint8_t register_after;
        int held_after;
        int moves;         // moves the console reads in all (one not read before among them)
    };
    const Case cases[] = {
        {"within the register", 100, true, -10, 90, 0, 1},
        {"down past 0", 5, true, -10, 0, -5, 6},
        {"down from 0", 0, true, -10, 0, -9, 10},
        {"up past 255", 250, true, 10, 255, 5, 6},
        {"a move not read yet at 0", 0, false, -3, 0, -3, 4},
        {"a move not read yet in the middle", 100, false, -3, 100, -3, 2},
        {"far past 0: a register's travel held", 0, true, -300, 0, -255, 256},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        host::drop_held_belt_steps();
        platform::CardBus cards;
        ASSERT_TRUE(cards.fit(0));
        cards.set_function_belt(0, 12, 0, c.from);
        cards.set_function_belt(0, 12, 1, c.read_before ? 128 : 255);
        host::turn_console_belt(cards, {12, c.steps});
        EXPECT_EQ(cards.function_belt(0, 12, 0), c.register_after);
        EXPECT_EQ(host::held_belt_steps(12), c.held_after);
        int moves = 0;
        for (int read = 0; read < 300; ++read) {
            if (cards.function_belt(0, 12, 1) == 255) {
                ++moves;
                cards.set_function_belt(0, 12, 1, 128);
            }
            host::feed_held_belt_steps(cards);
        }
        EXPECT_EQ(moves, c.moves);
        EXPECT_EQ(host::held_belt_steps(12), 0);
    }
    host::drop_held_belt_steps();
}

// Turns in both ways before the console reads: each way reaches it in the
// order turned, the steps past an end one a read, a turn back only after
// the read of the last step before it; steps the same way as a move not yet
// read join it.
TEST(BeltKeys, TurnsBothWaysReachTheConsoleInTheOrderTurned) {
    struct Case {
        const char* what;
        uint8_t from;
        std::vector<int> turns;  // brought before the console's first read
        std::vector<int> reads;  // the positions the console reads, in order
    };
    const Case cases[] = {
        {"down past 0 and back", 0, {-1, -1, -1, 1, 1}, {0, 0, 0, 2}},
        {"up past 255 and back down", 254, {1, 1, 1, -5}, {255, 255, 255, 250}},
        {"one way, then back, then on", 100, {-3, -3, 4, 4, -1}, {94, 102, 101}},
        {"past 0 by far, back and down again", 2, {-8, 8, -3}, {0, 0, 0, 0, 0, 0, 0, 8, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        host::drop_held_belt_steps();
        platform::CardBus cards;
        ASSERT_TRUE(cards.fit(0));
        cards.set_function_belt(0, 5, 0, c.from);
        cards.set_function_belt(0, 5, 1, 128);
        for (const int steps : c.turns) host::turn_console_belt(cards, {5, steps});
        std::vector<int> reads;
        for (int read = 0; read < 50; ++read) {
            if (cards.function_belt(0, 5, 1) == 255) {
                reads.push_back(cards.function_belt(0, 5, 0));
                cards.set_function_belt(0, 5, 1, 128);
            }
            host::feed_held_belt_steps(cards);
        }
        EXPECT_EQ(reads, c.reads);
        EXPECT_EQ(host::held_belt_steps(5), 0);
    }
    host::drop_held_belt_steps();
}

TEST(BeltKeys, AltKeysFromTheTerminalTurnBelts) {
    host::drop_held_belt_steps();
    int fds[2] = {-1, -1};
    ASSERT_EQ(pipe(fds), 0);
    platform::CardBus cards;
    ASSERT_TRUE(cards.fit(0));
    cards.set_function_belt(0, 1, 0, 50);
    cards.set_function_belt(0, 9, 0, 50);
    host::KeyInput input(fds[0], &cards);
    platform::TextScreen text;
    // Alt+1, Alt+1, Alt+Q, Alt+A; then a plain x and Esc.
    const std::string bytes = "\x1b" "1" "\x1b" "1" "\x1b" "q" "\x1b" "A" "x";
    ASSERT_EQ(write(fds[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    input.read_keys(text);
    // Up twice on one move; the turn back waits for the console's read of it.
    EXPECT_EQ(cards.function_belt(0, 1, 0), 52);
    EXPECT_EQ(host::held_belt_steps(1), -1);
    cards.set_function_belt(0, 1, 1, 128);
    host::feed_held_belt_steps(cards);
    EXPECT_EQ(cards.function_belt(0, 1, 0), 51);
    EXPECT_EQ(cards.function_belt(0, 9, 0), 58);
    EXPECT_EQ(cards.function_belt(0, 9, 1), 255);
    ASSERT_EQ(text.key_count, 1);
    EXPECT_EQ(text.keys[static_cast<size_t>(text.key_head)], 'x');
    close(fds[0]);
    close(fds[1]);
    host::drop_held_belt_steps();
}

// A script's Esc right before a console key code (K*999) in one write is
// Esc, then the code; Alt+Shift+K alone from a terminal still turns belt 16.
TEST(BeltKeys, EscBeforeAKeyCodeIsEscThenTheCode) {
    host::drop_held_belt_steps();
    int fds[2] = {-1, -1};
    ASSERT_EQ(pipe(fds), 0);
    platform::CardBus cards;
    ASSERT_TRUE(cards.fit(0));
    cards.set_function_belt(0, 16, 0, 50);
    host::KeyInput input(fds[0], &cards);
    platform::TextScreen text;
    const auto taken = [&] {
        std::string keys;
        for (; text.key_count > 0; --text.key_count) {
            keys += static_cast<char>(text.keys[static_cast<size_t>(text.key_head)]);
            text.key_head = (text.key_head + 1) % platform::kKeyQueueSize;
        }
        return keys;
    };
    const std::string script = "\x1b" "K*999";
    ASSERT_EQ(write(fds[1], script.data(), script.size()), static_cast<ssize_t>(script.size()));
    input.read_keys(text);
    EXPECT_EQ(taken(), "\x1b" "K*999");
    EXPECT_EQ(cards.function_belt(0, 16, 0), 50);

    ASSERT_EQ(write(fds[1], "\x1b" "K", 2), 2);  // Alt+Shift+K: nothing follows it
    input.read_keys(text);
    input.read_keys(text);
    EXPECT_EQ(taken(), "");
    EXPECT_EQ(cards.function_belt(0, 16, 0), 58);
    close(fds[0]);
    close(fds[1]);
}

}  // namespace
