// Leaving the fixture setup, the engine side: the edited rig made live and
// its files written (setup.dat, soft.dat, ch-patch.dat, dimpatch.dat,
// ch-curve.dat) as one commit, the channel curves reset, the type libraries
// reloaded, and the running show put back together for the rig.
//
// The save keeps the files safe: the converted show files and the rig's
// files are one commit (datafiles::replace_files_together), setup.dat
// renamed last. When the commit is not made nothing on disk changes and the
// live setup, soft patch, channel patch and curves are as they were. Once
// it is recorded the save has happened, also when a rename has to wait for
// the next start: the console goes on with the new rig.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "datafiles/whole_files.h"
#include "setup/address_state.h"
#include "setup/setup_data.h"

namespace setup {

// The status line the steps of the save report on.
using StatusWriter = void (*)(const char* text);

// The show's tables a save gave up for their defaults with the rig.
struct ShowTablesGivenUp {
    bool transparency = false;  // the per-cue transparency (transp.dat)
    bool midi_lists = false;    // the MIDI lists (mshow.dat)
    std::string transparency_copy;  // where each file was kept as it was ("TRANSP.K01"); empty: none
    std::string midi_lists_copy;
};

struct SaveResult {
    bool saved = false;
    ShowTablesGivenUp given_up;
    int dropped_soft_entries = 0;  // soft patch entries left out as out of range
    // Saved: the files whose rename waits for the next start. Not saved: the
    // files of an earlier save that still wait and kept this one from being made.
    std::vector<datafiles::WaitingFile> waiting;
    // Not saved: the file whose new copy could not be written (a full disk), when that was why.
    std::string unwritten;
};

// The edited rig made live (first channels as a running sum from 1, the
// default-values and groupings flags set), its soft patch table stored from
// the list, the patch compiled, the channel curves reset, then the five
// files written together. The conversion of the show data comes before.
SaveResult save_edited_setup(SetupData& edited, const AddressState& state, StatusWriter status);
// The soft patch table anew from the list, for the live rig (entries out of
// range or naming a fixture it does not have are dropped; their count is
// returned), and soft_patch_saved set.
int store_soft_patch_table();
// Every channel curve off: no curve per card-buffer position, custom curves the identity.
void reset_channel_curves();
// The type libraries of the live setup loaded again and the fixture
// runtime tables rebuilt from them.
void reload_fixture_types();
// The running show after the setup: every channel sent again, tables
// uploaded, playbacks and sequences that came from cues reloaded, masters
// and faders re-read, everything recomputed.
void reinit_runtime_after_setup();

}  // namespace setup
