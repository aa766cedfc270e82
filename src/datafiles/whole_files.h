// Paths of the show's data folder and the files that are written as a
// whole: how a file is replaced so that a crash or a power cut never leaves
// it missing or half written, the copies kept beside a file, and what the
// start-up makes of the left-overs of an interrupted replacement.
//
// A file is replaced through a new copy beside it, "NAME.$$$": the bytes
// are written, flushed and committed to the disk, the copy's length is
// checked, and the copy is renamed over the file in one step, after which
// the folder is committed. The name always holds the old file or the new
// one whole. Earlier versions moved the old file aside to "NAME.$$O" first;
// such an old copy is never deleted, and it is put back when the file itself
// is missing. Copies kept for the operator are "NAME.K01" to "NAME.K99".
#pragma once
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

#include "platform/dos_files.h"

namespace datafiles {

// "%s\data\%s.dat", "%s\data\<file>" and "%s\<relative>" on the program directory.
std::string data_file_path(const char* name);
std::string data_path(const char* file);
std::string program_path(const char* relative);

// Size of a file from a directory lookup; false when it is not found.
bool lookup_file_size(const std::string& path, uint64_t& size_bytes);
// Size of an open stream; -1 when it can't be told. The position is kept.
int64_t stream_size(FILE* file);
// Reads exactly bytes.size() bytes from the file's start; false on anything less.
bool read_whole_file(const std::string& path, std::span<uint8_t> bytes);

// Writes a file anew, commits it to the disk and checks its length; false
// when anything fails (what was written then stays). The file is made
// fresh: a file or a link that held the name goes first, so that nothing is
// written through a link (dos_create_file).
bool write_file(const std::string& path, std::span<const uint8_t> bytes);
// Replaces a file as a whole, as above; creates it when it is missing. A
// left-over new copy is written over while the file is there; while the
// file is missing it may be the only copy, and it is kept aside first.
// False, with the file as it was, when anything fails, when the file
// waits for a recorded commit that can't be finished yet (below), and when
// it is a damaged file whose copy can't be kept yet (hold_writes_for_copy).
bool replace_file(const std::string& path, std::span<const uint8_t> bytes);
// Opens a file for writing in place ("r+b"); nullptr when it can't be opened,
// when a symbolic link holds its name (never followed: the write would go
// wherever it leads), when it has another name on the disk (a hard link: the
// write would reach that name too; the console makes none itself), each of
// these said ("MEM.DAT: A LINK, NOT WRITTEN INTO"),
// when it waits for a recorded commit that can't be finished yet (below):
// a record written into the old file then would be lost under the new copy
// at the next start, so the write fails now, where it is reported; and when
// it is a damaged file whose copy can't be kept yet (hold_writes_for_copy),
// or one whose next store writes it whole (want_whole_store).
FILE* open_in_place(const std::string& path);

// Files that belong together (the fixture setup's save) are replaced as one
// commit, all of them or none across a crash:
//  1. every new copy NAME.$$$ is written, committed and checked; when one
//     can't be, the copies go and no file was touched;
//  2. the commit record is written (a new copy renamed into place) in the
//     files' folder: from here on the save has happened;
//  3. the copies are renamed over their files in the order given;
//  4. the folder is committed and the record removed, last.
// A start finds a record only when step 3 or 4 was cut short, and finishes
// it: each copy still there (and still the one recorded) is renamed over
// its file. A rename that can't be made now waits, with its record, for the
// next start; nothing else replaces or writes into that file meanwhile.
// A rename made whose folder could not be committed after it (the disk may
// not hold it) keeps the record too, as a folder that can't be committed at
// step 4 does: the commit is made (said: "ERROR SAVING MEMCUES.DAT: MAY NOT
// BE ON THE DISK"), and a later commit of the folder does not prove that
// rename, so the record's finishing (the next operation's in the folder, or
// a start) makes each rename it finds made again: the file copied to its new
// copy's name, committed, renamed over it and the folder committed. The
// record goes only once each of its renames is so proven; till then the
// files wait with it ("MAY NOT BE ON THE DISK").
//
// The same record serves moves between the folder and the folders in it
// (the show load, the backup, the update of a show folder): each new copy,
// whatever its name, was written and committed by the caller; a step is a
// rename of a new copy over its file, or the removal of a file. A rename
// commits the folder the file enters and, when it comes from another
// folder, the one it leaves.
//
// The commit record, "commit.rec" in the folder, little-endian:
//   offset 0   8 bytes  "COMMIT 3" (ASCII, no terminator)
//   offset 8   u16      step count n, 1 to kMaxCommitSteps
//   offset 10  u8       the operation that made it (CommitOperation), so
//                       that a start names what the files still wait for
//   offset 11  n steps of 73 bytes, in the order they are made:
//                u8        1 a rename, 2 a removal
//                32 bytes  the new copy's path under the folder, NUL-padded
//                          ("mem.$$$", "backup\mem.da"); empty for a removal
//                32 bytes  the file's path under the folder ("mem.dat")
//                u32       length of the new copy in bytes (0 for a removal)
//                u32       CRC-32 of the new copy (0 for a removal)
//   then       u32      CRC-32 of every byte before it
// A path is a name or one folder and a name, each a plain name in the
// folder (finish_work_records); a record naming anything else is refused,
// and none is written for it (a commit of such a path is not made).
// One exception, so that a timecode list saved under a new name and the ini
// file that names it are one commit: the record of a timecode list save, in
// data\, may hold the one step that renames "..\bravinox.$$$" over "..\bravinox.ini",
// the ini file of the program directory (data\'s parent) and its new copy
// beside it. The two texts are compared whole and mapped to the program
// directory as the console builds its paths, never through the host's "..";
// neither file may be a link. So a record still reaches nothing outside its
// folders but that one file, and only in that one operation: the ini file
// named by another operation, from another folder or in a removal, any other
// file of the program directory and any other ".." are refused.
// A record is also refused unless each step is one its operation makes (a
// record the writer would not make is not written either): a known
// operation; a rename only of a show file (.DAT, .DEF, .LST) by its own new
// copy in the operation's form (NAME.$$$ beside it for the stores and the
// setup's save, of the files that store writes; the staging name one
// letter short for a load and the backup, data\ or backup\; SHOW.$$$\NAME
// for an update); a removal only by a load or the backup (backup\, and a
// load's older page files in data\); never a kept copy NAME.Knn; no copy
// recorded longer than the console writes that file; no new copy that has
// another link (a hard link); only in data\.
// Records of the earlier layouts are finished the same way: "COMMIT 2" as above without the operation
// byte, and "COMMIT 1" (u16 count, then per file its 13-byte name, u32
// length and u32 CRC-32 of NAME.$$$, then the CRC-32), which only the
// fixture setup's save wrote.
constexpr const char* kCommitRecordName = "commit.rec";
constexpr int kMaxCommitFiles = 32;
constexpr int kMaxCommitSteps = 1024;
constexpr size_t kCommitPathBytes = 32;

struct FileImage {
    std::string path;
    std::vector<uint8_t> bytes;
};

// The operation a recorded commit belongs to (the record's byte 10).
enum class CommitOperation : uint8_t {
    unknown = 0,     // a record of an earlier layout that does not say
    setup_save = 1,  // the fixture setup's SAVE
    setup_backup = 2,  // the backup of the show before the setup's SAVE
    show_load = 3,   // a show LOAD (from a folder or the floppy) with its backup
    show_update = 4,  // a SAVE under the name of a show folder that exists
    pointcue_store = 5,  // a point cue stored or cleared with its cue memories
    sequence_store = 6,  // a memory stored as a sequence's step, with the step
    settings_store = 7,  // the global settings with the show's transparent modes
    midi_codes_store = 8,  // a cue's learned MIDI codes: its point cue, sequence and playback records
    timecode_list_save = 9,  // a timecode list saved under a new name, with the ini file naming it
    cue_clear = 10,  // a whole cue cleared: its point cue, cue memory, name, sequence and playback records
    cue_copy = 11,   // a cue copied over another: its point cue, cue memories, name, sequence and playback records
};

// "THE LAST SETUP SAVE": what a file waits for, as the operator reads it.
const char* commit_operation_text(CommitOperation operation);

// A file whose replacement waits for the next start, and why.
struct WaitingFile {
    std::string path;
    platform::DosReplaceError reason = platform::DosReplaceError::none;
    CommitOperation operation = CommitOperation::unknown;
};

struct CommitResult {
    bool committed = false;             // the record was written: the new set is the saved one
    std::vector<WaitingFile> waiting;   // renames not made yet (committed), or of an earlier commit (not)
    std::string unwritten;              // the file whose new copy could not be written, or that the record
                                        // may not name (a link at it): not committed
    std::string not_on_disk;            // committed, but this file's rename may not be on the disk (said):
                                        // the record stays until a finishing makes it again
};

// Runs once every new copy is whole, before the record: false abandons the
// commit (the copies go, nothing was touched).
using BeforeCommit = bool (*)();

// The four steps above, for files of one folder (at most kMaxCommitFiles),
// and with timecode_list_save in data\ the program directory's ini file too
// (its new copy and that folder committed before the record). A commit an
// earlier save left waiting is finished first; while any of its files still
// waits nothing is written and its waiting files are returned. A damaged
// file of the set whose copy can't be kept yet (hold_writes_for_copy)
// refuses the commit, named as the unwritten file, and so does a timecode
// list save whose list's name a folder (a FIFO, a device) holds: the ini
// file would name a list that can't be put in place.
CommitResult replace_files_together(std::span<const FileImage> files, CommitOperation operation,
                                    BeforeCommit before_commit = nullptr);

// One step of a recorded commit: the new copy `from` renamed over `to`, or,
// with `from` empty, the file `to` removed. DOS paths.
struct FileMove {
    std::string from;
    std::string to;
};

// Steps 2 to 4 for moves under one folder (the record's) whose new copies
// are written whole and committed: a commit an earlier operation left
// waiting is finished first (while any of its files waits nothing is done);
// then the record and the moves in order. Not committed, with nothing
// touched, when a path lies outside the folder or deeper than one folder,
// a new copy can't be read, or there are more than kMaxCommitSteps steps.
// A removal of a file that a rename of the set also names is left out.
CommitResult commit_file_moves(const std::string& folder, std::span<const FileMove> moves, CommitOperation operation,
                               BeforeCommit before_commit = nullptr);

// True while the folder holds a commit record (one that waits for a rename).
bool commit_waits(const std::string& folder);

// Finishes the commit recorded in a folder, if any (above); the files that
// still wait. Without a record, a left-over new copy of the record goes. A
// record found here that the start would refuse (another program placed
// it while the show runs) is refused the same way and named as the start
// names it, on the message line once the show runs (report_file_or_say).
std::vector<WaitingFile> finish_recorded_commit(const std::string& folder);

// What a start says of a work record: what it finished ("THE LAST SHOW LOAD
// WAS FINISHED AT THIS START") or refused ("DATA\COMMIT.REC: NAMES A FILE
// OUTSIDE ITS FOLDER, REFUSED"), with the copy kept of it.
struct RecordNote {
    std::string text;
    std::string kept_copy;
    bool refused = false;
};
// A start that finds every step made already (cut before the record went)
// says "... WAS FOUND FINISHED, ITS RECORD REMOVED".

struct StartRecords {
    std::vector<WaitingFile> waiting;  // as finish_recorded_commit gives them
    std::vector<RecordNote> notes;     // every record finished or refused
};

// At a start: the intent and the commit recorded in a folder finished, as
// finish_recorded_commit does, and each named. A record is taken only when
// it is whole and every path it names is a plain name in the folder (one
// folder deep at most), reached without a symbolic link below the folder;
// an intent only for a file written in place, its span inside the file as
// it is, the bytes there its old or new ones. Any other record is refused
// whole: nothing of it is done, and it is renamed to NAME.Knn beside it
// (a folder or a link too), so that no later start takes it either.
StartRecords finish_work_records(const std::string& folder);

// Why a file waits, as the operator reads it ("FOLDER IN THE WAY").
const char* replace_error_text(platform::DosReplaceError reason);
// What the start says of a file that still waits: "NOT YET REPLACED BY THE
// LAST SHOW LOAD (DISK ERROR)".
std::string waiting_file_text(const WaitingFile& file);

// A few bytes rewritten in place (the index entry that switches a store in)
// so that a cut at any instant leaves the old bytes or the new ones, even
// where they cross a sector of the disk:
//  1. the intent is written and committed as "entry.$$$" in the file's
//     folder, renamed to "entry.rec" and the folder committed: from here on
//     the write has happened;
//  2. the bytes are written in place and committed;
//  3. the intent is removed and the folder committed.
// A start (finish_recorded_commit) and the next write into a file of the
// folder finish an intent found whole: its new bytes go in while the file
// holds the old ones, the new ones or a mix of the two there. An intent is
// whole whenever it has its name, so one that is not whole, or does not fit
// the file as it is, or names another file than those written in place, is
// no intent of the console's: it is refused (finish_work_records). A new
// copy entry.$$$ without an intent was cut before step 1 ended: it goes.
//
// The intent, little-endian:
//   offset 0   8 bytes  "ENTRY 01" (ASCII, no terminator)
//   offset 8   13 bytes the file's name in the folder, NUL-padded
//   offset 21  u32      the position of the bytes in the file
//   offset 25  u16      their count n, 1 to kMaxRecordedEntryBytes
//   offset 27  n bytes  the old bytes, then n bytes the new ones
//   then       u32      CRC-32 of every byte before it
constexpr const char* kEntryRecordName = "entry.rec";
constexpr size_t kMaxRecordedEntryBytes = 128;

// Steps 1 to 3 on a file open for writing in place (open_in_place) at
// the DOS path. False, with the file as it was, when the intent can't be
// written, and for an intent the start would refuse (a file not written in
// place, a span past the file's end); true once it is written, also when
// the write in place fails after it (the next start or write finishes it).
bool write_in_place_recorded(FILE* file, const std::string& path, int64_t position, std::span<const uint8_t> bytes);
// Finishes the intent recorded in a folder, if any (above); false while it
// can't be finished (it then stays). One the start would refuse is refused
// and named as finish_recorded_commit says.
bool finish_recorded_entry(const std::string& folder);
// Bytes read from the file at the DOS path at position, as the next start
// will find them: where an intent that waits covers them, its new bytes (an
// intent the start would refuse covers nothing).
void overlay_recorded_entry(const std::string& path, int64_t position, std::span<uint8_t> bytes);

// The most a kept copy holds: a file longer than this (a damaged file grown
// to gigabytes) is kept as its first 64 MiB, more than any file of a show
// the console writes, so that keeping it costs a start well under a second.
constexpr uint64_t kKeptCopyMostBytes = uint64_t{64} << 20;

// A file with more than kKeptCopyMostBytes past the end of what it holds
// (records_end) was grown by something other than the console: no store cut
// short leaves that much. The file's size then, else 0.
int64_t size_if_grown_past(int64_t file_size, int64_t records_end);

// A copy of the file kept beside it under the first free name NAME.K01 to
// NAME.K99 (of a longer file, its first kKeptCopyMostBytes); the copy's DOS
// path, or empty when there is no file, no free name, or the copy could not
// be written whole. The copy is written under its work name NAME.$$K,
// committed and its length checked before it takes its name: a cut leaves
// no partial NAME.Knn, only a work file the next start removes.
constexpr const char* kKeptCopyWorkPattern = "*.$$k";
std::string keep_copy(const std::string& path);
// As keep_copy, but when the newest copy kept (the one before the first free
// name) holds the same bytes (of a longer file, its first bytes, as
// keep_copy keeps them), that copy's path: a file found damaged at every
// start is kept once, not once a start.
std::string keep_copy_once(const std::string& path);
// A file found damaged (or of another version) whose copy could not be kept
// (a full disk): nothing is written into it (open_in_place) or replaces it
// (replace_file, replace_files_together) until its copy exists, so that its
// bytes are never lost with no copy. The load that found it holds the
// writes back; the next load of the file lets them go, and a show start
// lets every hold go before its loads (release_every_write_for_copy). A
// show LOAD's moves are not held: the backup it refreshes first holds the
// files it replaces. copy_kept_before_write tries the copy (keep_copy_once) for
// a file held: true once it is kept, and for a file not held; false while it
// can't be made. writes_wait_for_copy tells it without trying.
void hold_writes_for_copy(const std::string& path);
void release_writes_for_copy(const std::string& path);
bool copy_kept_before_write(const std::string& path);
bool writes_wait_for_copy(const std::string& path);
void release_every_write_for_copy();
// A record file its load found damaged (records refused, places mended,
// entries cut off) and left as it was, every table of it loaded: its next
// store writes it whole from the tables, which hold that store, through a
// new copy (replace_file), so that the store leaves no refused record, no
// mended place and no missing entry for the starts after it to find again,
// and a kill at any instant leaves the old file or the new one whole.
// Nothing writes into it in place meanwhile (open_in_place). Once it is
// replaced whole (replace_file, a commit naming it) it is whole again; its
// next load says anew, and a show start forgets every mark before its loads
// (release_every_write_for_copy).
void want_whole_store(const std::string& path);
void drop_whole_store(const std::string& path);
bool whole_store_wanted(const std::string& path);
// Every global of this module back to its value at program load.
void reset_whole_files_globals();
// Whatever holds the name (a file, a folder, a link, a FIFO, a device
// node, a socket: never opened) renamed to the first free NAME.K01 to
// NAME.K99 beside it, and the folder committed; the new DOS path, or empty
// when there is no free name or the rename failed.
std::string set_aside(const std::string& path);
// The free names of NAME.K01 to NAME.K99 beside the file, in order, found by
// one look through its folder (whatever holds a name takes it), spelled as
// the file is; for many files of one name set aside at once, where a look
// for each name of each would grow with the square of their number.
std::vector<std::string> free_kept_names(const std::string& path);
// As set_aside, under the given free name.
bool set_aside_as(const std::string& path, const std::string& aside);
// At start, once the data folder's records were finished and none was
// refused: the new copy of the program directory's ini file, left by a list
// save cut before its record (or by the ini's own replacement cut short),
// is removed while the ini file is there. A copy a refused record names
// stays beside that record's kept copy.
void remove_unrecorded_ini_copy();
// The left-over new copy NAME.$$$ of a file that is rebuilt from others
// (the library index) removed, and its folder committed: it holds nothing
// that is not elsewhere. Only a plain file of the name goes.
void remove_left_over_new_copy(const std::string& path);
// At start: a missing file whose old copy (NAME.$$O, left by an interrupted
// replacement of an earlier version) is there gets the old copy back. True
// when the file was restored. An old copy that is no plain file of one name
// (a link, a folder, a FIFO, a file with another name) is left where it is
// and named ("MEM.$$O: NOT A PLAIN FILE, NOT PUT BACK"); one that does not
// open for reading is set aside as NAME.Knn, never put back to be taken for
// missing and made anew over ("MEM.$$O: NOT READABLE, NOT PUT BACK, SET
// ASIDE AS MEM.K01"). Each report is also added to the notes when given.
bool restore_replaced_file(const std::string& path, std::vector<RecordNote>* notes = nullptr);

// Why a file of the folder of the DOS path can't be written now when a
// record there that the console refuses still holds its name, all its kept
// names NAME.K01 to NAME.K99 taken: "ENTRY.REC LEFT AS IT WAS (NO FREE NAME
// K01-K99)" (or COMMIT.REC); empty otherwise. A store refused says it after
// its "ERROR SAVING MEM.DAT".
std::string refused_record_left(const std::string& path);

// What holds a file's name when it is no plain file, as a start names it
// ("A FIFO, NOT A FILE", "A LINK TO A DEVICE, NOT A FILE", "A LINK THAT
// LEADS NOWHERE, NOT A FILE"); empty for a file, a link to one, or nothing.
std::string not_a_file_text(const std::string& path);

// The file name of a DOS path in capitals, as messages show it ("MEM.DAT").
std::string shown_file_name(const std::string& path);

}  // namespace datafiles
