#include "host/belt_keys.h"

#include <algorithm>
#include <array>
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

// The steps of each function belt's turn held past an end of its register,
// with the card they were turned on (a step is never handed to another).
struct HeldSteps {
    const platform::CardBus* cards = nullptr;
    int steps = 0;
};
std::array<HeldSteps, platform::kFunctionBelts + 1> held_steps{};

int sign_of(int steps) { return steps > 0 ? 1 : (steps < 0 ? -1 : 0); }

// At most a register's travel is held: further on, no fixture of the
// selection has a level left to reach, and a drag far past a belt's end
// does not go on turning it long after the mouse stopped.
int bounded_held(int steps) { return std::clamp(steps, -kPositionTop, kPositionTop); }

// Moves a function belt by the steps that its register can take now and
// holds the rest: while the console has not taken the last move, or past
// an end, each further step waits for a read of its own.
void move_function_belt(platform::CardBus& cards, int slot, int belt, int steps) {
    HeldSteps& held = held_steps[static_cast<size_t>(belt)];
    const int from = cards.function_belt(slot, belt, 0);
    const bool taken = cards.function_belt(slot, belt, 1) != kMovedState;
    int moved = std::clamp(from + steps, 0, kPositionTop) - from;
    if (moved == 0 && taken) moved = sign_of(steps);  // one step against the end: the register stands still
    held = {&cards, bounded_held(steps - moved)};
    if (held.steps == 0) held.cards = nullptr;
    if (moved == 0) return;
    cards.set_function_belt(slot, belt, 0, static_cast<uint8_t>(std::clamp(from + moved, 0, kPositionTop)));
    cards.set_function_belt(slot, belt, 1, kMovedState);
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
        HeldSteps& held = held_steps[static_cast<size_t>(turn.belt)];
        const bool same_way = held.cards == &cards && sign_of(held.steps) == sign_of(turn.steps);
        const int steps = turn.steps + (same_way ? held.steps : 0);
        if (same_way && held.steps != 0 && cards.function_belt(slot, turn.belt, 1) == kMovedState) {
            held.steps = bounded_held(steps);  // the console has not read the last step yet
            return;
        }
        move_function_belt(cards, slot, turn.belt, steps);
    }
}

void feed_held_belt_steps(platform::CardBus& cards) {
    const int slot = console_surface_slot(cards);
    for (int belt = 1; belt <= platform::kFunctionBelts; ++belt) {
        HeldSteps& held = held_steps[static_cast<size_t>(belt)];
        if (held.cards != &cards || held.steps == 0) continue;
        if (slot < 0 || cards.function_belt(slot, belt, 1) == kMovedState) continue;
        move_function_belt(cards, slot, belt, held.steps);
    }
}

void drop_held_belt_steps() { held_steps.fill({}); }

int held_belt_steps(int belt) {
    if (belt < 1 || belt > platform::kFunctionBelts) return 0;
    return held_steps[static_cast<size_t>(belt)].steps;
}

}  // namespace host
