// The console's modes as words, for whoever echoes the console without a
// screen (headless, "SCREEN: ..." lines): what the status line's indicators
// and the mode keys' LEDs show, each mode said once when what it shows
// changes. The status line drawn whole is what a person sees from then on;
// it is taken as known without being said.
//
//   EDIT MODE: Relative                  the edit mode's text (MODE's LED)
//   FIXTURE STEP ON / OFF                STEP's LED
//   CUE TIMING ON (CUEFADING ACTIVE MARKED) / CUE TIMING OFF
//   BLIND ON / OFF                       the blind key's LED
//   FREEZE ON: PLAYBACKS 1  SEQUENCES 0  FIXTURES 2  SHOW TIME FROZEN / FREEZE OFF
//                                        FREEZE's LED, the counts, the speed box's FROZEN
//   SHOW DEFAULT: PLAYBACKS TRANSPARENT ON  SEQUENCES TRANSPARENT OFF
//                                        the marks of "Plb" and "Transp. Seq"
//   TRANSP SEQ: DEFAULT  PLB: OFF        the two transparent-mode keys' LEDs
#pragma once

namespace ui {

// The status line was drawn whole: what it shows now is known.
void note_modes_shown();
// Each mode whose words changed since it was last known is said
// (platform::screen_says), in the order above; nothing before the status
// line was first drawn.
void say_mode_changes();

// Every global of this module back to its value at program load (a clean start for each test).
void reset_mode_echo_globals();

}  // namespace ui
