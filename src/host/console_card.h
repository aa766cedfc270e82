// The card that carries the console surface (keys, LEDs, faders, belts,
// LCDs): the first card fitted, as on the demo console, and the time of its
// next DMX frame, which paces the show's work.
#pragma once
#include <cstdint>

#include "platform/card_bus.h"
#include "platform/machine.h"

namespace host {

// The slot of the console surface's card; -1 when no card is fitted.
inline int console_surface_slot(const platform::CardBus& cards) {
    for (int slot = 0; slot < platform::kCardSlots; ++slot) {
        if (cards.fitted(slot)) return slot;
    }
    return -1;
}

// The virtual time of the console card's next frame; with no card fitted, a
// frame period from now. The host's passes and delays, its steps of long
// work and the test rig all take the frame's time from here.
inline uint64_t next_frame_ms(const platform::Machine& m) {
    const int slot = console_surface_slot(m.cards);
    return m.clock.now_ms + (slot >= 0 ? m.cards.ms_to_next_frame(slot) : platform::kDmxFramePeriodMs);
}

}  // namespace host
