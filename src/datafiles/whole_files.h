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
bool lookup_file_size(const std::string& path, uint32_t& size_bytes);
// Size of an open stream; -1 when it can't be told. The position is kept.
int64_t stream_size(FILE* file);
// Reads exactly bytes.size() bytes from the file's start; false on anything less.
bool read_whole_file(const std::string& path, std::span<uint8_t> bytes);

// Writes a file anew ("wb"), commits it to the disk and checks its length;
// false when anything fails (what was written then stays).
bool write_file(const std::string& path, std::span<const uint8_t> bytes);
// Replaces a file as a whole, as above; creates it when it is missing. A
// left-over new copy is written over while the file is there; while the
// file is missing it may be the only copy, and it is kept aside first.
// False, with the file as it was, when anything fails, and when the file
// waits for a recorded commit that can't be finished yet (below).
bool replace_file(const std::string& path, std::span<const uint8_t> bytes);
// Opens a file for writing in place ("r+b"); nullptr when it can't be opened
// and when it waits for a recorded commit that can't be finished yet (below):
// a record written into the old file then would be lost under the new copy
// at the next start, so the write fails now, where it is reported.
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
//
// The same record serves moves between the folder and the folders in it
// (the show load, the backup, the update of a show folder): each new copy,
// whatever its name, was written and committed by the caller; a step is a
// rename of a new copy over its file, or the removal of a file.
//
// The commit record, "commit.rec" in the folder, little-endian:
//   offset 0   8 bytes  "COMMIT 2" (ASCII, no terminator)
//   offset 8   u16      step count n, 1 to kMaxCommitSteps
//   offset 10  n steps of 73 bytes, in the order they are made:
//                u8        1 a rename, 2 a removal
//                32 bytes  the new copy's path under the folder, NUL-padded
//                          ("mem.$$$", "backup\mem.da"); empty for a removal
//                32 bytes  the file's path under the folder ("mem.dat")
//                u32       length of the new copy in bytes (0 for a removal)
//                u32       CRC-32 of the new copy (0 for a removal)
//   then       u32      CRC-32 of every byte before it
// A path is a name or one folder and a name. A record of the first layout
// ("COMMIT 1": u16 count, then per file its 13-byte name, u32 length and
// u32 CRC-32 of NAME.$$$, then the CRC-32) is finished the same way.
constexpr const char* kCommitRecordName = "commit.rec";
constexpr int kMaxCommitFiles = 32;
constexpr int kMaxCommitSteps = 1024;
constexpr size_t kCommitPathBytes = 32;

struct FileImage {
    std::string path;
    std::vector<uint8_t> bytes;
};

// A file whose replacement waits for the next start, and why.
struct WaitingFile {
    std::string path;
    platform::DosReplaceError reason = platform::DosReplaceError::none;
};

struct CommitResult {
    bool committed = false;             // the record was written: the new set is the saved one
    std::vector<WaitingFile> waiting;   // renames not made yet (committed), or of an earlier commit (not)
};

// Runs once every new copy is whole, before the record: false abandons the
// commit (the copies go, nothing was touched).
using BeforeCommit = bool (*)();

// The four steps above, for files of one folder (at most kMaxCommitFiles).
// A commit an earlier save left waiting is finished first; while any of its
// files still waits nothing is written and its waiting files are returned.
CommitResult replace_files_together(std::span<const FileImage> files, BeforeCommit before_commit = nullptr);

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
CommitResult commit_file_moves(const std::string& folder, std::span<const FileMove> moves,
                               BeforeCommit before_commit = nullptr);

// True while the folder holds a commit record (one that waits for a rename).
bool commit_waits(const std::string& folder);

// Finishes the commit recorded in a folder, if any (above); the files that
// still wait. Without a record, a left-over new copy of the record goes.
std::vector<WaitingFile> finish_recorded_commit(const std::string& folder);

// Why a file waits, as the operator reads it ("FOLDER IN THE WAY").
const char* replace_error_text(platform::DosReplaceError reason);

// A copy of the file kept beside it under the first free name NAME.K01 to
// NAME.K99; the copy's DOS path, or empty when there is no file, no free
// name, or the copy could not be written whole.
std::string keep_copy(const std::string& path);
// As keep_copy, but when the newest copy kept (the one before the first free
// name) holds the same bytes, that copy's path: a file found damaged at
// every start is kept once, not once a start.
std::string keep_copy_once(const std::string& path);
// At start: a missing file whose old copy (NAME.$$O, left by an interrupted
// replacement of an earlier version) is there gets the old copy back. True
// when the file was restored.
bool restore_replaced_file(const std::string& path);

// The file name of a DOS path in capitals, as messages show it ("MEM.DAT").
std::string shown_file_name(const std::string& path);

}  // namespace datafiles
