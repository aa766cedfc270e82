// The 16 function belts for a person at the PC: with Alt held, a key of the
// upper row of a pair turns its belt up and the key below it turns it down;
// Shift makes one press eight steps. Belts 1-8 are 1..8 (up) over Q..I
// (down), belts 9-16 A..K (up) over Z..M and the comma (down).
//
// A turn moves the belt's position register on the console card and sets its
// state register to "moved", as the card's firmware does for a real belt;
// the position stops at 0 and 255. The console reads a real belt between
// every two of its steps; keys and drags bring many steps at once. So the
// steps of a function belt wait here in the order turned and reach the card
// (feed_held_belt_steps, every pass of the host) each once the console has
// read the move before: the steps of one way together, a turn back only
// after a read, and the steps past an end of the register one a read, as a
// hand turning the belt on past its end would. A burst of keys read in one
// pass thus gives the levels of the same keys read one a pass.
#pragma once
#include <cstdint>

#include "platform/card_bus.h"

namespace host {

constexpr int kBeltFastSteps = 8;

enum class BeltBank : uint8_t { function, sequence };

struct BeltTurn {
    int belt = 0;   // 1..16 (sequence belts 1..12); 0 when the key is not a belt key
    int steps = 0;  // positive up, negative down
    BeltBank bank = BeltBank::function;
};

// The turn of a character typed with Alt (a shifted character turns fast).
BeltTurn belt_turn_of(char key);
// The turn of an unshifted key with Alt, made fast when Shift is held.
BeltTurn belt_turn_of(char key, bool shift);

// Turns the belt on the first card fitted (the card of the console surface).
// The PC keys turn function belts; the window's surface turns either bank.
// A turn waits behind the steps still held of the turns before.
void turn_console_belt(platform::CardBus& cards, const BeltTurn& turn);
// The next held turn (or step past an end) of each function belt whose last
// move the console has taken.
void feed_held_belt_steps(platform::CardBus& cards);
// The steps held for function belt 1..16, added up (negative down).
int held_belt_steps(int belt);
// No steps held for any belt (a new machine).
void drop_held_belt_steps();

}  // namespace host
