// The cue files: cuemem.dat (the cue headers and point-cue records),
// cueseq.dat (sequence snapshots) and cueplayb.dat (playback snapshots),
// into and out of the cue tables of playback/cue_tables.h, and the check
// that keeps the point cues in step with the cue memories.
//
// Each is an indexed record file (record_files.h) with "VERSION 6.01":
//
//   file          index at 12                      records from  tag           record
//   cuemem.dat    11200 CueHeader (27 bytes)       302412        "+-%05d-+"   23 bytes
//   cueseq.dat    44800 CueRecordIndexEntry (5)    224012        "+-%05d-+"   444 bytes
//   cueplayb.dat  470400 CueRecordIndexEntry (5)   2352012       "+-%06d-+"   16 bytes
//
// An entry's offset points at its record's tag (-1 = never written); its
// present byte says whether the record is to be loaded. A save never writes
// over the record that the file's entry shows: a changed record goes to the
// end of the file and the entry then switches to it, so that a cut leaves
// the old record or the new one. A record not present stays on file, and
// its place takes the record again when it is next saved present; only a
// compaction removes what no pointer holds.
//
// A save is refused, with "ERROR SAVING <FILE>" on the message line and
// the error beep, when its numbers are out of range, the file can't be
// written, or the file still waits for the rewrite that a load found it
// needs or for the copy of it that the load could not keep; the tables
// then stay as they were.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "datafiles/whole_files.h"
#include "playback/cue_tables.h"
#include "runtime/long_work.h"

namespace datafiles {

// The cue slot of a cue (1..70), point (1..10) and page (1..16); 0 when any
// of them is out of range.
int32_t cue_slot(int16_t cue, int16_t point, int16_t page);

// The records field by field, as the cue files hold them.
void encode(const playback::PointcueRecord& record, std::span<uint8_t, playback::kPointcueRecordBytes> bytes);
void encode(const playback::PlaybackRecord& record, std::span<uint8_t, playback::kPlaybackRecordBytes> bytes);
void encode(const playback::SequenceRecord& record, std::span<uint8_t, playback::kSequenceRecordBytes> bytes);
void decode(std::span<const uint8_t, playback::kPointcueRecordBytes> bytes, playback::PointcueRecord& record);
void decode(std::span<const uint8_t, playback::kPlaybackRecordBytes> bytes, playback::PlaybackRecord& record);
void decode(std::span<const uint8_t, playback::kSequenceRecordBytes> bytes, playback::SequenceRecord& record);

// Each creates its file empty: the version text and an index of empty
// entries; the entries in memory become present 0, offset -1 (the cue
// headers keep their names and programmed bytes). Nothing is written when
// the file can't be created.
void init_pointcue_file();      // cuemem.dat, 302412 bytes
void init_cue_sequence_file();  // cueseq.dat, 224012 bytes
void init_cue_playback_file();  // cueplayb.dat, 2352012 bytes

// Fill the tables from the files, with the percentage of each on the
// "Loading Data" screen. Every record the previous load left is freed
// first. A record whose tag is wrong, that lies inside the index, runs past
// the end of the file or overlaps another is refused (the error beep for
// the first few) and its entry emptied (present 0, offset -1) in memory; an
// offset that can't be reached empties it silently. A record that memory
// can't hold stays on file unloaded, and the file is then never compacted
// in this show, so that nothing is lost. A file without the version text
// is read with its index from offset 0, one with another version text from
// 12; such a file, and one cut short inside its index, is written anew at
// once with the records loaded (a copy of it kept first when it had
// another version text or lost records). A damaged file whose copy can't
// be kept (a full disk) is neither written into nor replaced until the
// copy is made. What went wrong is named once per file under the progress
// list and on the message line.
void load_pointcue_file();

// The five times of cue slot's point-cue record in time-kind order (DELAY IN,
// FADE IN, DELAY OUT, FADE OUT, HOLD), in tenths; false when the slot holds
// no record.
bool get_pointcue_times(int16_t slot, std::array<uint16_t, 5>& times);
void load_cue_playback_file();
void load_cue_sequence_file();

// Write one record and its index entry: present (a record whose flags have
// bit 0 or 1 set) goes into the place its entry keeps while the file shows
// it not present there, else at the end; not present writes only the entry,
// keeping the old place. A point
// cue with a cue memory is warned about first when another point cue holds
// the same cue memory (a message pair, each waiting for a key from any
// source while the show runs on), sets its header programmed and its whole
// cue's point flag. True when written.
bool save_pointcue_record(int16_t cue, int16_t point, int16_t page);
bool save_cue_sequence_record(int16_t cue, int16_t point, int16_t page, int16_t sequence);
bool save_cue_playback_record(int16_t cue, int16_t point, int16_t page, int16_t playback);
// Writes the 21 name bytes of the slot's header only.
bool save_pointcue_name(int16_t cue, int16_t point, int16_t page);

// How a store of a point cue with its cue memories went.
enum class PointcueStoreWrite : uint8_t {
    saved,           // both files hold the tables as they are now
    refused,         // nothing was written: both files as they were
    refused_partly,  // written in place (below), and a later write refused
};

// The files that a commit of a cue slot writes whole beside cuemem.dat (bits).
enum CueCommitFiles : uint8_t {
    kCommitCueMemories = 0x01,  // memcues.dat, with the cue memories
    kCommitSequences = 0x02,    // cueseq.dat, with the slot's four sequence records
    kCommitPlaybacks = 0x04,    // cueplayb.dat, with the slot's 42 playback records
};

// A cue slot as it was before a store, a cue copy or a cue clear changed it
// in the tables: its header, point cue, sequence and playback records (by
// value) and the cue memories the change touches (their former lists, kept
// by the caller until the commit ends). While the commit waits for the
// disk, and while its refusal is said, the show's jobs read the slot as it
// was: a cue they go to meanwhile never loads what a refused commit takes
// back, and the change is theirs only once it is saved.
struct CueSlotBefore {
    int32_t slot = 0;  // 0: nothing kept
    CueHeader header{};
    bool had_pointcue = false;
    playback::PointcueRecord pointcue{};
    std::array<bool, playback::kSequences + 1> had_sequence{};
    std::array<playback::SequenceRecord, playback::kSequences + 1> sequences{};
    std::array<bool, playback::kPlaybacks + 1> had_playback{};
    std::array<playback::PlaybackRecord, playback::kPlaybacks + 1> playbacks{};
    struct CueMemory {
        int16_t number = 0;  // 0: none
        MemoryItem* items = nullptr;
        int32_t count = 0;
        uint8_t used = 0;
    };
    std::array<CueMemory, 2> cue_memories{};
};
// Slot k's header and records as the tables hold them now (no cue memory);
// slot 0 when k is out of range.
void keep_cue_slot_before(int32_t k, CueSlotBefore& before);

// The jobs read the slot as the caller's CueSlotBefore gives it (the
// caller took it before its change); JobsReadCueSlotAsNow below takes its
// own, as the tables hold the slot when it is made.
// While it lives, each pass of the show's jobs reads slot k and the cue
// memories of before as before holds them (runtime::ChangeKeptFromJobs),
// the foreground the change: a store keeps its change from the jobs until
// its files take it, and a refusal takes back nothing a job loaded. The
// tables' entries are swapped with pointers into before, so each swap is
// whole and the change's own records stay where they are. With k 0, the
// cue memories only; nothing when before is null or holds another slot.
// before outlives it.
class JobsReadCueSlotAsGiven {
public:
    JobsReadCueSlotAsGiven(int32_t k, CueSlotBefore* before);
    JobsReadCueSlotAsGiven(const JobsReadCueSlotAsGiven&) = delete;
    JobsReadCueSlotAsGiven& operator=(const JobsReadCueSlotAsGiven&) = delete;

private:
    struct Entries {
        CueHeader header{};
        playback::PointcueRecord* pointcue = nullptr;
        std::array<playback::SequenceRecord*, playback::kSequences + 1> sequences{};
        std::array<playback::PlaybackRecord*, playback::kPlaybacks + 1> playbacks{};
        std::array<CueSlotBefore::CueMemory, 2> cue_memories{};
    };
    static void swap_for_jobs(void* context);
    void swap_slot();
    void swap_cue_memories();

    int32_t k_ = 0;
    bool cue_memories_kept_ = false;
    Entries other_;
    const runtime::ChangeKeptFromJobs kept_;
};

// The jobs read the slot as it is now: a change of cue slot k kept from the
// jobs until the disk holds it, the slot as the tables hold it when this is
// made (its own CueSlotBefore, taken here; with its point cue as
// pointcue_before gives it, when given: a record the caller changed
// already) is what each pass of the jobs reads while it lives.
class JobsReadCueSlotAsNow {
public:
    explicit JobsReadCueSlotAsNow(int32_t k, const playback::PointcueRecord* pointcue_before = nullptr);
    JobsReadCueSlotAsNow(const JobsReadCueSlotAsNow&) = delete;
    JobsReadCueSlotAsNow& operator=(const JobsReadCueSlotAsNow&) = delete;

private:
    CueSlotBefore before_;
    const JobsReadCueSlotAsGiven kept_;
};

// The slot's point cue, name and cue memories (those given, 0 passed over)
// and the records of the files given as the tables hold them now, as one
// commit of the operation: cuemem.dat (which holds the slot's header and
// name, always) and the files of the set are written whole beside
// themselves and renamed into place together (whole_files.h), so that a cut
// at any instant leaves the old cue, or, after the next start, the new one;
// never a cue memory that no point cue holds or a point cue whose cue
// memory is not there. The duplicate warning, the programmed byte and the
// point flag as save_pointcue_record. Refused, said with the file that
// refused it ("ERROR SAVING MEMCUES.DAT" and the error beep), the slot's
// sequence and playback records of the set and its name go back to what
// the files hold; the point cue and the cue memories are the caller's to
// put back. While the last load of a file of the set left records unloaded
// (memory ran out), the records are written in place one after the other,
// the point cue last and only when the others went. With before (the same
// slot), the jobs read the slot and the cue memories as before holds them
// until it returns (JobsReadCueSlotAsGiven): in the warnings' key waits, the
// disk waits and the refusal's tone.
PointcueStoreWrite save_cue_slot_together(int16_t cue, int16_t point, int16_t page, uint8_t files,
                                          std::span<const int16_t> cue_memories, CommitOperation operation,
                                          CueSlotBefore* before = nullptr);
// True when save_cue_slot_together writes the files given as one commit;
// false while a file of the set left records unloaded, when it writes them
// in place one after the other (the point cue last).
bool cue_slot_commits_whole(uint8_t files);

// A cue's learned MIDI codes stored: its point cue, four sequence records
// and 42 playback records as the tables hold them now, as one commit of
// cuemem.dat, cueseq.dat and cueplayb.dat, so that a cut at any instant
// leaves the old codes or, after the next start, the new ones. Refused
// ("ERROR SAVING CUEMEM.DAT" and the error beep), every record of the slot
// goes back to what the files hold; false. With before, the jobs read the
// slot as before holds it while the commit waits (save_cue_slot_together).
bool save_cue_midi_code_records(int16_t cue, int16_t point, int16_t page, CueSlotBefore* before = nullptr);

// A point cue the conversion of the show after a rig change made to let go
// of its cue memory, as it was before.
struct PointcueLetGo {
    int32_t slot = 0;
    playback::PointcueRecord before{};
};
// Every point cue that names a cue memory not in use (a conversion emptied
// it) lets it go as the check would (point memory 65535, bit 0 cleared),
// without a word and without writing: the caller writes cuemem.dat with
// the cue memories. Gives what changed, for the caller to put back.
std::vector<PointcueLetGo> let_go_of_unused_cue_memories();
void put_back_pointcues(const std::vector<PointcueLetGo>& changes);

// cuemem.dat as a compaction writes it, as bytes for its path, for a caller
// that commits it with other files; the index takes the new places at once
// (the caller keeps it, to put it back when the commit is not made). False,
// index unchanged, while the last load left point cues unloaded or the
// file waits for its copy.
bool pointcue_file_image(FileImage& image);

// Rewrite a file with only the records memory holds (every non-null
// pointer, whatever its flags), in record order, and the index with their
// new places. With replace the new file takes the old one's place in one
// step; without, it is left as "cuemem.da" ("cueseq.da", "cueplayb.da")
// and the index stays that of the file in use.
// Refused, with the file as it was, while its last load left records
// unloaded or, with replace, while the file waits for its copy. True when
// written.
bool compact_pointcue_file(uint8_t replace);
bool compact_cue_sequence_file(uint8_t replace);
bool compact_cue_playback_file(uint8_t replace);

// Settles the point cues against the cue memories after a load: a cue
// memory held by two point cues stays with the lower slot (the higher one
// loses it, with a message pair); a point cue whose cue memory is not in use
// loses it (cuemem.dat is then compacted, once it and memcues.dat are kept
// as NAME.Knn and named on the message line; without the copies the files
// stay as they were, and no store writes into them or replaces them until
// their copies are kept); the programmed bytes,
// cue_point_flags and cue_used_count are computed anew. With partial 0 a cue
// memory in use that no point cue references is freed, with one message,
// and memcues.dat compacted. Nothing is taken from a point cue or a cue
// memory while the other side's load left records unloaded.
void check_pointcue_consistency(uint8_t partial);

// Frees every cue record held in memory and empties every index entry and
// cue header (name, programmed, present, offset) and the point flags, so
// that the loaders start clean.
void release_cue_records();

// Every global of this module back to its value at program load (a clean start for each test).
void reset_cue_files_globals();

}  // namespace datafiles
