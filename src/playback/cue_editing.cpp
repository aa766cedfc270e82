/*
 * Clears a cue slot, or only its point cue, sequence part or playback part, and loads live
 * playbacks and sequences back from a slot. Each clear empties only programmed records and keeps a
 * learned MIDI code. Records left with neither the programmed bit nor the MIDI bit are then freed,
 * and the file entries are written. Clearing a whole cue or its memory part first takes a snapshot
 * with keep_cue_slot_before, then commits through save_pointcue_freeing. Outside blind mode, a
 * clear goes on to reload the live items that are not frozen, so they show the cue's new state.
 * load_playback_from_cue hands the cue's record to the loader through the shared edit record of
 * playback_table.
 */
#include "playback/cue_editing.h"

#include "datafiles/cue_files.h"
#include "datafiles/cue_memory_file.h"
#include "memcheck/memcheck.h"
#include "memories/memory_index.h"
#include "playback/commands.h"
#include "playback/cue_copy.h"
#include "playback/cue_tables.h"
#include "playback/playback_faders.h"
#include "playback/playback_record.h"
#include "playback/playback_state.h"
#include "playback/pointcue_programming.h"
#include "runtime/config_records.h"
#include "runtime/console_flags.h"
#include "runtime/console_state.h"
#include "runtime/step_log.h"
#include "ui/edit_keys.h"

namespace playback {

namespace {

bool blind() { return (runtime::run_flags & runtime::RUN_BLIND) != 0; }
bool slot_in_range(int slot) { return slot >= 1 && slot <= kCueSlots; }
// Tables hold kSequences entries per slot, slot 1-based, so slot 3 sequence 2 is entry
// 2*kSequences+2; entry 0 is never reached from valid input.
size_t sequence_entry(int slot, int s) { return static_cast<size_t>((slot - 1) * kSequences + s); }
size_t playback_entry(int slot, int p) { return static_cast<size_t>((slot - 1) * kPlaybacks + p); }

template <typename Record>
bool programmed(const Record* record) {
    // A null table entry counts as not programmed, so callers skip slots that have no record
    // block.
    return record != nullptr && (record->flags & CUE_RECORD_IN_CUE) != 0;
}

// A record left with neither its programmed bit nor a MIDI code is freed.
template <typename Record>
void free_if_empty(Record*& record) {
    if (record == nullptr || (record->flags & (CUE_RECORD_IN_CUE | CUE_RECORD_MIDI)) != 0) return;
    // Freed through memcheck with this file and line; the table entry is nulled by reference so
    // later lookups see no record.
    memcheck::mc_free_at(record, __FILE__, __LINE__);
    record = nullptr;
}

void refresh(int slot) {
    // Called after each record change and before the emptied records are freed, so the stored-cue
    // view is redrawn while the records still exist.
    refresh_stored_cue(static_cast<int16_t>(cue_slot_cue(slot)), static_cast<int16_t>(cue_slot_page(slot)),
                       static_cast<int16_t>(cue_slot_point(slot)));
}

// Clears the point cue's record, its MIDI code kept; the cue memory it named
// (0: none), which is freed only once cuemem.dat holds the cleared record.
int16_t clear_pointcue(PointcueRecord& record) {
    const int16_t named = record.point_memory;
    clear_keeping_midi_code(record);
    // A memory number outside 1..kCueMemories gives 0, and the caller's release then frees
    // nothing.
    return named >= 1 && named <= datafiles::kCueMemories ? named : int16_t{0};
}

int sequence_origin_slot(int s) {
    const auto at = static_cast<size_t>(s);
    // A page below 1 marks a live sequence with no cue origin, so it matches no slot.
    if (sequence_origin_page[at] < 1) return 0;
    return cue_index(sequence_origin_page[at], sequence_origin_cue[at], sequence_origin_point[at]);
}

bool live_programmed(const SequenceRecord& record) { return (record.flags & CUE_RECORD_IN_CUE) != 0; }
bool live_programmed(const PlaybackRecord& record) { return (record.flags & CUE_RECORD_IN_CUE) != 0; }

}  // namespace

void clear_cue(int16_t slot) {
    if (!slot_in_range(slot)) return;
    // Only a programmed header takes the clear and the commit; the live reload below runs even for
    // an unprogrammed slot.
    if (cue_header_table[static_cast<size_t>(slot)].programmed == 1) {
        datafiles::CueSlotBefore before;
        // The snapshot is taken before any record changes, so the commit can compare old and new.
        datafiles::keep_cue_slot_before(slot, before);
        for (int s = 1; s <= kSequences; ++s) {
            SequenceRecord* record = cue_sequence_table[sequence_entry(slot, s)];
            // Unprogrammed records, including those holding only a MIDI code, are left untouched.
            if (programmed(record)) clear_keeping_midi_code(*record);
        }
        for (int p = 1; p <= kPlaybacks; ++p) {
            PlaybackRecord* record = cue_playback_table[playback_entry(slot, p)];
            if (programmed(record)) clear_keeping_midi_code(*record);
        }
        PointcueRecord*& pointcue = cue_pointcue_table[static_cast<size_t>(slot)];
        // The point cue is cleared only when programmed; released carries the memory number it
        // named for the commit to free.
        const int16_t released = programmed(pointcue) ? clear_pointcue(*pointcue) : int16_t{0};
        refresh(slot);
        cue_header_table[static_cast<size_t>(slot)].name = {};
        if ((runtime::option_flags & runtime::OPT_CUE_GRID) != 0) draw_cue_grid();
        // Freeing comes after the refresh and grid redraw, which still see the cleared records in
        // place.
        for (int s = 1; s <= kSequences; ++s) free_if_empty(cue_sequence_table[sequence_entry(slot, s)]);
        for (int p = 1; p <= kPlaybacks; ++p) free_if_empty(cue_playback_table[playback_entry(slot, p)]);
        free_if_empty(pointcue);
        // The name, the sequence and playback records, the point cue and the
        // cue memory it no longer names freed, as one commit: refused, the
        // whole cue stays as it was.
        save_pointcue_freeing(before, released, true);
    }
    // In blind mode the live playbacks and sequences keep what they show.
    if (blind()) return;
    // The live sequences and playbacks that came from this cue find it empty.
    for (int s = 1; s <= kSequences; ++s) {
        const auto at = static_cast<size_t>(s);
        // A sequence with freeze 1, an empty live record, or an origin in another slot is not
        // reloaded; the freeze value passed on is therefore never 1.
        if (ui::sequence_freeze[at] == 1 || !live_programmed(sequence_table[at]) || sequence_origin_slot(s) != slot) continue;
        load_sequence_from_cue(slot, static_cast<int16_t>(s), ui::sequence_freeze[at]);
    }
    for (int p = 1; p <= kPlaybacks; ++p) {
        const auto at = static_cast<size_t>(p);
        // Playbacks skip on any nonzero freeze, and their origin is read from playback_cue_origin
        // rather than worked out from page, cue and point.
        if (ui::playback_freeze[at] != 0 || !live_programmed(playback_table[at]) || playback_cue_origin[at] != slot) continue;
        load_playback_from_cue(slot, static_cast<int16_t>(p));
    }
}

void clear_cue_memory(int16_t slot) {
    if (!slot_in_range(slot)) return;
    PointcueRecord*& pointcue = cue_pointcue_table[static_cast<size_t>(slot)];
    // Unlike clear_cue, no header check: a programmed point cue is enough.
    if (!programmed(pointcue)) return;
    datafiles::CueSlotBefore before;
    datafiles::keep_cue_slot_before(slot, before);
    const int16_t released = clear_pointcue(*pointcue);
    refresh(slot);
    free_if_empty(pointcue);
    save_pointcue_freeing(before, released);
}

void clear_cue_sequence(int16_t slot, int16_t sequence) {
    if (!slot_in_range(slot) || sequence < 1 || sequence > kSequences) return;
    SequenceRecord*& record = cue_sequence_table[sequence_entry(slot, sequence)];
    // The record is cleared and saved only when programmed, but the live reload below still runs.
    if (programmed(record)) {
        clear_keeping_midi_code(*record);
        refresh(slot);
        free_if_empty(record);
        datafiles::save_cue_sequence_record(static_cast<int16_t>(cue_slot_cue(slot)),
                                            static_cast<int16_t>(cue_slot_point(slot)),
                                            static_cast<int16_t>(cue_slot_page(slot)), sequence);
    }
    const auto at = static_cast<size_t>(sequence);
    if (blind() || ui::sequence_freeze[at] == 1) return;
    // No reload when the live sequence comes from the current live cue slot and is already empty.
    if (sequence_origin_slot(sequence) == live_cue_slot() && !live_programmed(sequence_table[at])) return;
    load_sequence_from_cue(slot, sequence, ui::sequence_freeze[at]);
}

void clear_cue_playback(int16_t slot, int16_t playback) {
    if (!slot_in_range(slot) || playback < 1 || playback > kPlaybacks) return;
    PlaybackRecord*& record = cue_playback_table[playback_entry(slot, playback)];
    if (programmed(record)) {
        clear_keeping_midi_code(*record);
        refresh(slot);
        free_if_empty(record);
        datafiles::save_cue_playback_record(static_cast<int16_t>(cue_slot_cue(slot)),
                                            static_cast<int16_t>(cue_slot_point(slot)),
                                            static_cast<int16_t>(cue_slot_page(slot)), playback);
    }
    const auto at = static_cast<size_t>(playback);
    if (blind() || ui::playback_freeze[at] != 0) return;
    if (playback_cue_origin[at] == live_cue_slot() && !live_programmed(playback_table[at])) return;
    load_playback_from_cue(slot, playback);
}

void load_playback_from_cue(int16_t slot, int16_t playback) {
    if (!slot_in_range(slot) || playback < 1 || playback > kPlaybacks) return;
    const PlaybackRecord* stored = cue_playback_table[playback_entry(slot, playback)];
    // A missing record loads as an empty one, so the load clears the playback.
    const PlaybackRecord copy = stored != nullptr ? *stored : PlaybackRecord{};
    const auto at = static_cast<size_t>(playback);
    // A playback that cannot take the record now remembers the slot in playback_linked_cue and
    // shows the pending label instead.
    if (!can_reload_playback(playback, copy)) {
        // Running with other content: the load waits for the stop.
        playback_linked_cue[at] = static_cast<uint16_t>(slot);
        playback_reload_pending[at] = 0;
        draw_playback_label(playback, 1, kLabelPending);
        return;
    }
    // A programmed record naming a memory outside 1..kMemories leaves the playback exactly as it
    // was.
    if (programmed(&copy) && (copy.memory < 1 || copy.memory > memories::kMemories)) return;
    playback_cue_origin[at] = slot;
    // The playback answers the cue record's learned MIDI code, or none.
    playback_midi_codes[at] = (copy.flags & CUE_RECORD_MIDI) != 0 ? copy.midi_code : MidiCode{};
    // The loader takes its record from the edit record, which is given back.
    const PlaybackRecord edit = playback_table[kPlaybackEditRecord];
    playback_table[kPlaybackEditRecord] = copy;
    load_playback_from_record(playback);
    playback_table[kPlaybackEditRecord] = edit;
    // Both markers are reset so no deferred load of an earlier slot fires afterwards.
    playback_linked_cue[at] = 0;
    playback_reload_pending[at] = 0;
    // A cue's content in a stopped playback whose fader is already up starts
    // at the next scan; a load from a programming dialog waits for the fader.
    if (programmed(&copy) && playback_active[at] == 0) playback_fader_states[at].effective_level = 0;
}

}  // namespace playback
