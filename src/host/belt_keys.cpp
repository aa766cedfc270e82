#include "host/belt_keys.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <string_view>

#include "host/console_card.h"

namespace host {

namespace {

// Position i of each row is belt i + 1.
constexpr std::string_view kUp = "12345678asdfghjk";
constexpr std::string_view kDown = "qwertyuizxcvbnm,";
constexpr std::string_view kUpShifted = "!@#$%^&*ASDFGHJK";
constexpr std::string_view kDownShifted = "QWERTYUIZXCVBNM<";
static_assert(kUp.size() == platform::kFunctionBelts && kDown.size() == platform::kFunctionBelts);

constexpr uint8_t kMovedState = 255;  // the state register of a belt that moved
constexpr int kPositionTop = 255;
// Runs one way held for a belt (each turn back while the console has not
// read the turns before starts one; more are dropped): a person cannot
// reverse a belt this often within a frame.
constexpr int kRunsHeld = 64;
// All the steps held for a belt: a register's travel down and back, twice.
// No fixture of the selection has a level left to reach beyond a travel
// each way, and a drag far past a belt's end does not go on turning it long
// after the mouse stopped (each step past an end costs a read).
constexpr int kStepsHeld = 4 * kPositionTop;

// The steps of a function belt's turns that the console has not read yet,
// with the card they were turned on (a step is never handed to another).
// They wait in the order turned, as runs that each go one way: the console
// reads the card between every two runs, so it sees the readings it would
// see had each turn come after its read of the one before. Steps one way
// go together (they add up through the console's stops at 0 and 255 as one
// by one: a hand turning fast also brings several a read); those past an
// end of the register go one a read, as a hand turning on past it would.
struct HeldSteps {
    const platform::CardBus* cards = nullptr;
    std::array<int16_t, kRunsHeld> runs{};  // ring, oldest at `first`
    int first = 0;
    int count = 0;
    int unread_way = 0;  // the way of the move the register holds while its state says "moved"
};
std::array<HeldSteps, platform::kFunctionBelts + 1> held_steps{};

int sign_of(int steps) { return steps > 0 ? 1 : (steps < 0 ? -1 : 0); }

int16_t& run_at(HeldSteps& held, int i) { return held.runs[static_cast<size_t>((held.first + i) % kRunsHeld)]; }

int steps_held(HeldSteps& held) {
    int steps = 0;
    for (int i = 0; i < held.count; ++i) steps += std::abs(run_at(held, i));
    return steps;
}

// Puts a turn behind the runs held, joined to the last when it goes the same
// way; what goes beyond the bounds above is dropped.
void hold_turn(HeldSteps& held, int steps) {
    const int room = kStepsHeld - steps_held(held);
    steps = std::clamp(steps, -room, room);
    if (steps == 0) return;
    if (held.count > 0 && sign_of(run_at(held, held.count - 1)) == sign_of(steps)) {
        run_at(held, held.count - 1) = static_cast<int16_t>(run_at(held, held.count - 1) + steps);
    } else if (held.count < kRunsHeld) {
        run_at(held, held.count++) = static_cast<int16_t>(steps);
    }
}

// Hands the oldest run to the card, whose console has read the last move:
// the register takes what it can; one step against an end leaves it
// standing with its state "moved" (the console counts that step), and the
// rest past the end stays first in line, at most a register's travel.
void hand_over_next_run(platform::CardBus& cards, int slot, int belt, HeldSteps& held) {
    const int steps = run_at(held, 0);
    held.first = (held.first + 1) % kRunsHeld;
    --held.count;
    const int from = cards.function_belt(slot, belt, 0);
    int moved = std::clamp(from + steps, 0, kPositionTop) - from;
    if (moved == 0) moved = sign_of(steps);
    const int rest = std::clamp(steps - moved, -kPositionTop, kPositionTop);
    if (rest != 0) {
        held.first = (held.first + kRunsHeld - 1) % kRunsHeld;
        ++held.count;
        run_at(held, 0) = static_cast<int16_t>(rest);
    }
    cards.set_function_belt(slot, belt, 0, static_cast<uint8_t>(std::clamp(from + moved, 0, kPositionTop)));
    cards.set_function_belt(slot, belt, 1, kMovedState);
    held.unread_way = sign_of(moved);
}

void turn_function_belt(platform::CardBus& cards, int slot, int belt, int steps) {
    HeldSteps& held = held_steps[static_cast<size_t>(belt)];
    if (held.cards != &cards) held = HeldSteps{.cards = &cards};
    const bool unread = cards.function_belt(slot, belt, 1) == kMovedState;
    if (unread && held.count == 0 && held.unread_way == sign_of(steps)) {
        // The move not read yet goes the same way: the register takes on
        // what it can before its end, as it would from a hand.
        const int from = cards.function_belt(slot, belt, 0);
        const int moved = std::clamp(from + steps, 0, kPositionTop) - from;
        cards.set_function_belt(slot, belt, 0, static_cast<uint8_t>(from + moved));
        steps -= moved;
    }
    hold_turn(held, steps);
    if (!unread && held.count > 0) hand_over_next_run(cards, slot, belt, held);
}

BeltTurn turn_in(std::string_view row, char key, int steps) {
    const size_t at = row.find(key);
    if (at == std::string_view::npos) return {};
    return {static_cast<int>(at) + 1, steps, BeltBank::function};
}

}  // namespace

BeltTurn belt_turn_of(char key) {
    for (const BeltTurn turn : {turn_in(kUp, key, 1), turn_in(kDown, key, -1), turn_in(kUpShifted, key, kBeltFastSteps),
                                turn_in(kDownShifted, key, -kBeltFastSteps)}) {
        if (turn.belt != 0) return turn;
    }
    return {};
}

BeltTurn belt_turn_of(char key, bool shift) {
    BeltTurn turn = belt_turn_of(key);
    if (shift && (turn.steps == 1 || turn.steps == -1)) turn.steps *= kBeltFastSteps;
    return turn;
}

void turn_console_belt(platform::CardBus& cards, const BeltTurn& turn) {
    const bool sequence = turn.bank == BeltBank::sequence;
    if (turn.belt < 1 || turn.belt > (sequence ? platform::kSequenceBelts : platform::kFunctionBelts)) return;
    const int slot = console_surface_slot(cards);
    if (slot < 0) return;
    if (sequence) {
        const int position = std::clamp(cards.sequence_belt(slot, turn.belt, 0) + turn.steps, 0, kPositionTop);
        cards.set_sequence_belt(slot, turn.belt, 0, static_cast<uint8_t>(position));
        cards.set_sequence_belt(slot, turn.belt, 1, kMovedState);
    } else {
        turn_function_belt(cards, slot, turn.belt, turn.steps);
    }
}

void feed_held_belt_steps(platform::CardBus& cards) {
    const int slot = console_surface_slot(cards);
    for (int belt = 1; belt <= platform::kFunctionBelts; ++belt) {
        HeldSteps& held = held_steps[static_cast<size_t>(belt)];
        if (held.cards != &cards || held.count == 0) continue;
        if (slot < 0 || cards.function_belt(slot, belt, 1) == kMovedState) continue;
        hand_over_next_run(cards, slot, belt, held);
    }
}

void drop_held_belt_steps() { held_steps.fill({}); }

int held_belt_steps(int belt) {
    if (belt < 1 || belt > platform::kFunctionBelts) return 0;
    HeldSteps& held = held_steps[static_cast<size_t>(belt)];
    int steps = 0;
    for (int i = 0; i < held.count; ++i) steps += run_at(held, i);
    return steps;
}

}  // namespace host
