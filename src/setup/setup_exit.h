// Leaving the fixture setup with SAVE (1) or NOT SAVE (2): the steps of the
// save reported in the status box, then the running show put back together
// for the rig. The show is not reloaded.
#pragma once
#include <cstdint>
#include <string>

#include "setup/address_state.h"
#include "setup/library_list.h"
#include "setup/setup_data.h"

namespace setup {

constexpr int16_t kLeaveStay = 0;
constexpr int16_t kLeaveSave = 1;
constexpr int16_t kLeaveNotSave = 2;

// False when SAVE failed ("SAVE FAILED"): nothing was written, the live
// setup is as it was and the setup stays open with the working copy.
bool finish_fixture_setup(SetupData& edited, AddressState& state, int16_t choice, LibraryList& list);

// What a SAVE has to tell the operator about the show beyond the status box
// ("NEW RIG: TRANSPARENCY AND MIDI LISTS AT DEFAULTS; OLD IN TRANSP.K01,
// MSHOW.K01", a report of the point cues' check): held until the main
// screen is back, then put on its message line one by one, the last one
// staying, and forgotten.
void say_after_setup(const std::string& text);
void show_messages_after_setup();

// Every global of this module back to its value at program load (a clean start for each test).
void reset_setup_exit_globals();

}  // namespace setup
