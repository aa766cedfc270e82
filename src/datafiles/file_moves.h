// The file moves of the show save and load: copies, deletions and the swap
// of loaded files into the data folder, each done with the DOS file calls of
// the platform (never through a command line) and each reporting whether it
// worked, so that a failed step stops the operation instead of going by
// unnoticed.
//
// A copy goes to a scratch name beside its destination, is read back and
// compared with its source, and only then takes the destination's name in
// one step: a failed copy leaves the destination as it was.
//
// A loaded show first arrives under staging names, each file's own name with
// its last character cut ("MEM.DAT" as "MEM.DA", "SHOW1.LST" as "SHOW1.LS"),
// and takes the place of the current file only once every file of the show
// arrived whole.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "datafiles/whole_files.h"

namespace datafiles {

// The names (as found) of the normal files that a DOS pattern matches
// ("C:\BX\DATA\MEM-*.DAT"), in the order of the directory search; names are
// matched without regard to case.
std::vector<std::string> matching_files(const std::string& pattern);

// Directory part of a DOS path, with its trailing backslash ("C:\BX\DATA\").
std::string directory_of(const std::string& path);

// True when the path names an existing directory.
bool is_directory(const std::string& path);

// True when both files hold the same bytes.
bool files_equal(const std::string& a, const std::string& b);
// True when the first count bytes of both files are there and the same;
// read block by block, whatever the files' sizes.
bool first_bytes_equal(const std::string& a, const std::string& b, uint64_t count);

// True when the file opens for reading (and is closed again).
bool readable_file(const std::string& path);

// Copies one file, verified (above). False on any failure. Each of its
// calls of the disk (the opens, every block read and written, the compare,
// the closes) runs beside the show's frames inside a LongWork, and the
// copy is said as one wait once it has lasted. Of a file noted grown
// (note_grown_file) and of a list grown far past what a list load reads,
// only the bytes the console reads are copied (bytes_to_copy).
bool copy_file_verified(const std::string& source, const std::string& destination);

// A data file the start found grown far past what the console reads of it
// (size_if_grown_past of whole_files.h: a stray write, a truncate), noted by
// its reader with the bytes it reads: a save, the backup before a load and
// an archive take those and not the rest, as long as the name holds that
// file unchanged (dos_file_identity: a store that replaces it or writes
// into it makes it whole again). A file within the bound is not noted.
void note_grown_file(const std::string& path, uint64_t size_bytes, uint64_t bytes_read);
// A file of none of its sizes, of which the console reads nothing: noted
// with no bytes read where it runs that far (read_as_nothing).
void note_missized_file(const std::string& path);
// The bytes of the file a copy of it takes: those noted; of a list (NAME.LST)
// grown far past the kMostListBytes a list load reads (timecode_lists.h),
// those, whether the console read that list or not; else all of them (~0).
uint64_t bytes_to_copy(const std::string& path);
// A file noted grown of which the console read nothing (a setup.dat or
// submast.dat of gigabytes): a save, the backup and an archive leave it out,
// as a load of them then leaves the file it has, where an empty copy would
// be refused as of the wrong size and kept again at every load.
bool read_as_nothing(const std::string& path);
void forget_grown_files();  // the clean start

// Copies every file the pattern matches into the directory under its own
// name, but a file the console read as nothing (read_as_nothing). True when
// every copy worked; a pattern that matches nothing is no failure. The
// first copy that failed is put in *failed when it is given and empty
// ("MEM.DAT NOT COPIED").
bool copy_matching_files(const std::string& pattern, const std::string& directory, std::string* failed = nullptr);

// Deletes every normal file the pattern matches; true when none is left.
bool delete_matching_files(const std::string& pattern);

// The staging name of a file name: its last character cut.
std::string staged_name(const std::string& name);

// The first name in the directory that one of the patterns matches and
// that is held by what is no file (a FIFO, a device, a socket, a folder, a
// link to one), with what it is: "MEM.DAT IS A FIFO, NOT A FILE"; empty
// when there is none. A directory search passes such names over: a load
// would take the show without that file and keep the current one.
std::string first_name_not_a_file(const std::string& directory, const std::vector<std::string>& patterns);

// Staged copies of every file the pattern matches in source_directory, in
// the data folder; the final names are added to `staged` (duplicates once).
// The staging functions below put what failed first in *failed when it is
// given and still empty, for the error that names it: "MEM.DAT NOT COPIED
// FROM SHOW1", "MEM.DAT NOT COPIED TO BACKUP", "BACKUP IS A LINK",
// "COMMIT.$$$ NOT WRITTEN".
bool stage_matching_files(const std::string& pattern, const std::string& source_directory,
                          std::vector<std::string>& staged, std::string* failed = nullptr);

// Copies of the files the patterns match in from_directory (but those the
// console read as nothing, read_as_nothing), staged in to_directory under
// their staging names; `moves` gains the renames that
// put them in place and the removal of each file of to_directory that a
// pattern of `cleared` matches and no copy replaces (a refresh of a folder,
// made by commit_file_moves of whole_files.h). False, the staged copies
// removed again, when a copy failed; false with nothing written when
// to_directory is not a folder itself (a link to one, wherever it leads).
bool stage_folder_copies(const std::string& from_directory, const std::vector<std::string>& patterns,
                         const std::string& to_directory, const std::vector<std::string>& cleared,
                         std::vector<FileMove>& moves, std::string* failed = nullptr);

// Removes the new copies of moves that were not committed.
void remove_new_copies(const std::vector<FileMove>& moves);

// Puts the staged files of the data folder over the files of their final
// names, after `moves` (the backup's), as one recorded commit in the data
// folder (whole_files.h): a cut anywhere leaves the old files or, after the
// next start, the new ones, never a mix. False, with nothing changed, when
// the commit could not be recorded (a folder in the way of a file, a file
// that waits for an earlier commit, a copy that can't be read); true once
// it is recorded (a rename that can't be made now is made by the next start).
bool swap_in_staged_files(const std::vector<std::string>& staged, std::vector<FileMove> moves = {},
                          std::string* failed = nullptr);

// Removes the staging files of these final names from the data folder.
void remove_staged_files(const std::vector<std::string>& staged);

// At a start: removes the work files of kept copies cut short (NAME.$$K in
// data\, see keep_copy); when no recorded commit waits, also what interrupted
// operations left that no commit needs: the staging copies (.DA, .DE, .LS)
// and scratch copies (.$$C) in data\ and data\backup, a:\*.$$C, data\temp.cmp
// (kept while an old floppy archive NAME.KEP is, see settle_kept_archives),
// the new copies NAME.$$$ of commits never recorded and the staging folders
// NAME.$$$ of show updates.
void remove_left_over_work_files();

}  // namespace datafiles
