// The cue memories a point-cue store or a cue copy changes in memory before
// the files take them: each as it was, so that a save the disk refuses puts
// them back and the console holds what the files hold.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

#include "datafiles/cue_files.h"
#include "datafiles/record_files.h"

namespace playback {

// Cue memory n's list, count and use mark.
struct CueMemoryState {
    datafiles::MemoryItem* items = nullptr;
    int32_t count = 0;
    uint8_t used = 0;
};

CueMemoryState cue_memory_state(int16_t n);
// Cue memory n := state, in memory only; the free count on screen follows.
void put_cue_memory(int16_t n, const CueMemoryState& state);

// A store or a copy touches at most two cue memories: the one the slot's
// record names now and the one it named before.
constexpr size_t kChangedCueMemories = 2;

struct CueMemoryChanges {
    std::array<int16_t, kChangedCueMemories> numbers{};  // 0: none
    std::array<CueMemoryState, kChangedCueMemories> states_before{};
    std::array<datafiles::MemoryItem*, kChangedCueMemories> lists_taken{};  // new lists, freed again when refused
    bool settled = false;  // released (saved) or put back (refused)

    CueMemoryChanges() = default;
    CueMemoryChanges(const CueMemoryChanges&) = delete;
    CueMemoryChanges& operator=(const CueMemoryChanges&) = delete;
    // Left unsettled only when the program ended in the middle of the save
    // (a rig's test goes on in the same process): the former lists that no
    // table holds any more go; the tables' own go with the show.
    ~CueMemoryChanges() {
        if (!settled) release_former_lists();
    }

    // Cue memory n := state (a new list in state.items is taken over), the
    // former state kept once. False, with n as it was, when two others are
    // already changed: the save must then be refused, never made without n.
    [[nodiscard]] bool change(int16_t n, const CueMemoryState& state);
    // Saved: the lists the cue memories held before go.
    void release_former_lists();
    // Refused: the cue memories back as they were, the new lists freed.
    void put_back();
    // Written in place before a later write was refused: the cue memories
    // written back to the file as they are again.
    void write_back() const;
    // The cue memories changed, as they were, into the slot kept before the change.
    void keep_before(datafiles::CueSlotBefore& slot) const;
};

}  // namespace playback
