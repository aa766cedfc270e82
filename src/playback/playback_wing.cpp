/*
 * Holds the playback wing's bank state. It resets the module's globals, switches the wing LCDs
 * between their two 16-line banks and lights the two bank keys to match.
 */
#include "playback/playback_wing.h"

#include "runtime/card_access.h"
#include "runtime/key_codes.h"
#include "runtime/key_leds.h"

namespace playback {

namespace {
constexpr int kLinesPerBank = 16;
}  // namespace

void reset_playback_wing_globals() {
    wing_lcd_texts = {};
    wing_bank = 0;
    playback_transparent_mode = 0;
    sequence_transparent_mode = 0;
}

void select_wing_lcd_bank(uint8_t bank) {
    // Only banks 0 and 1 exist; asking for the bank already shown redraws nothing.
    if (bank > 1 || bank == wing_bank) return;
    wing_bank = bank;
    show_wing_bank_leds();
    const int first = bank * kLinesPerBank + 1;
    for (int n = first; n < first + kLinesPerBank; ++n) runtime::show_playback_name(static_cast<int16_t>(n));
}

void show_wing_bank_leds() {
    runtime::set_key_led(runtime::KEY_WING_BANK_1, wing_bank == 0 ? runtime::LED_ON : runtime::LED_OFF);
    runtime::set_key_led(runtime::KEY_WING_BANK_2, wing_bank == 0 ? runtime::LED_OFF : runtime::LED_ON);
}

}  // namespace playback
