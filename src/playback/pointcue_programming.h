// The point-cue store: a cue slot's PointcueRecord (cue_tables.h) written
// from pointcue_edit_record, a new point memory given the lowest free cue
// memory, the pack buffer (memories::pack_buffer) written into a cue memory,
// and the quick store with the programmer's default times. PROGRAM POINTCUE
// itself is in program_pointcue.h.
#pragma once
#include <cstdint>

#include "datafiles/cue_files.h"
#include "memories/memory_store.h"
#include "playback/cue_tables.h"
#include "playback/program_pointcue.h"

namespace playback {

// A point memory still to be given a free cue memory by the next store.
constexpr int16_t kNewPointMemory = 5000;

// Every global of this module back to its value at program load (a clean start for each test).
void reset_pointcue_programming_globals();

// The record without a point memory: it stays in use only for a linked cue.
void drop_point_memory(PointcueRecord& record);

// Stores record into cue slot 1..11200 (bit 0 set) or clears the slot's
// record (bit 0 clear; the slot's learned MIDI code stays), then saves the
// slot and refreshes the cue. A point memory of 5000 takes the lowest free
// cue memory ("MAXIMUM 2000 POINTCUEMEMORIES !" when none is: nothing
// changes); an empty pack buffer leaves the record without a point memory
// ("CUEMEMORY EMPTY !" for new content). The cue memory the slot held before
// is freed when the stored record no longer names it. A record left with
// neither bit 0 nor bit 1 is removed. The slot and the cue memories are
// written as one commit (datafiles::save_cue_slot_together): a cut at any
// instant leaves the old cue or the new one. record is left as stored (its
// point memory the cue memory given, or -1). Not stored, said on the
// message line, when no cue memory is free, the cue memory's list could not
// be had or the disk refused the store: the programmer's content was not
// stored, and a refused store leaves the slot and its cue memories as they
// were. "CUEMEMORY EMPTY !" is said of a store that went in.
memories::StoreEnd store_pointcue_in_cue(int16_t slot, PointcueRecord& record);
// The slot's record as the table now holds it, saved with cue memory
// `released` (1..2000; 0 none) freed, as one commit; before is the slot as
// it was (datafiles::keep_cue_slot_before, taken before the change), which
// the show's jobs read until the files take the change. With whole_cue the
// slot's name and its sequence and playback records go in the same commit
// (the clear of a whole cue, a commit of its own operation: a start that
// finishes it says so). Refused (said on the message line): the slot goes
// back to before, the cue memory stays, and the name and the records are
// what the files hold; false.
bool save_pointcue_freeing(const datafiles::CueSlotBefore& before, int16_t released, bool whole_cue = false);
// Cue memory n (1..2000) := the pack buffer's items; an empty buffer frees
// it. Saved either way; the free count redrawn.
void store_work_buffer_in_cue_memory(int16_t cue_memory);
// The packed programmer into the slot's point memory with the programmer's
// default times (the live cue's own times when it is the live cue's record);
// fade mode, link and MIDI code of an existing record stay.
// How the store ended, as store_pointcue_in_cue.
memories::StoreEnd store_pointcue_with_defaults(int16_t cue, int16_t point, int16_t page);

}  // namespace playback
