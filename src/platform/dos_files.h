// DOS files on the host: drives C: and A:, the printer, and the file calls
// the console makes with DOS paths.
//
// Drive C: (and every path without a drive) is a host folder that stands for
// the root of the C: drive; the program directory lives inside it. Drive A:
// is another host folder, the floppy. A DOS path is mapped to the host by
// turning backslashes into slashes, dropping the drive and matching each
// component against the existing entries without regard to case; a component
// that does not exist keeps the spelling given, so a new file is created as
// named. ".." may not climb above the root of its drive. "prn" (any case, with
// or without a drive or an extension) is the printer: what is written to it is
// appended to the spool file.
//
// Hidden and system files are plain files here; directory searches report
// directories with the directory attribute and files with the archive
// attribute, in byte order of their names, and see only names that fit the
// DOS 8.3 form.
#pragma once
#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

constexpr uint8_t kDosAttrReadOnly = 0x01;
constexpr uint8_t kDosAttrHidden = 0x02;
constexpr uint8_t kDosAttrSystem = 0x04;
constexpr uint8_t kDosAttrVolume = 0x08;
constexpr uint8_t kDosAttrDirectory = 0x10;
constexpr uint8_t kDosAttrArchive = 0x20;

constexpr uint32_t kFloppyBytes = 1'457'664;  // a 1.44 MB disk: 2847 clusters of 512 bytes
constexpr uint16_t kFloppyBytesPerSector = 512;

enum class DosReplaceFault : uint8_t { none, fail, stop };

// Why a replacement was not made.
enum class DosReplaceError : uint8_t {
    none,
    no_copy,       // the new copy is not there (or is not a file)
    folder,        // a directory holds the file's name
    refused,       // the file system refused it (rights, a read-only disk)
    disk_error,    // anything else the host reported
    not_on_disk,   // renamed, but its folder could not be committed after it
};

constexpr int kDosProgramStopCode = 137;  // the exit code of a replacement fault that stops the program

struct DosFiles {
    std::filesystem::path drive_c_root;   // root of C:; empty refuses C: paths
    // The program directory below drive C:'s root, as the host spells it
    // ("bravinox"); empty when none is known. A path into it is matched from
    // there: nothing above it is looked at.
    std::filesystem::path program_folder;
    std::filesystem::path drive_a_root;   // the floppy in A:; empty means no disk
    std::filesystem::path printer_spool;  // file the printer output is appended to; empty: no printer
    uint32_t floppy_capacity_bytes = kFloppyBytes;
    // The floppy's write-protect tab (test side): no file on A: opens for writing.
    bool floppy_write_protected = false;
    // Drive C: read-only (test side): no file opens for writing, and no
    // file or folder is made, renamed or removed there.
    bool drive_c_read_only = false;
    // Writes made durable so far: files committed, and directories whose
    // entries were committed after a replacement (test side).
    uint32_t files_committed = 0;
    uint32_t directories_committed = 0;
    uint32_t files_replaced = 0;  // replacements made (test side)
    // How often a name (the host path in small letters) was given to another
    // file or taken from one (dos_name_changes), counted in the slot of the
    // name's hash: a table of fixed size, however many names a long run
    // replaces. Names that share a slot share its count, which can only
    // make a reader look at its file again.
    std::array<uint64_t, 256> name_changes{};
    uint64_t folder_looks = 0;    // looks through a whole folder's entries (test side)
    // A fault in the file replacements (test side): once replaces_before_fault
    // more replacements are done, each further one fails with a disk error
    // (fail), or the program ends at once, as a crash or a power cut would
    // end it, before making it (stop).
    DosReplaceFault replace_fault = DosReplaceFault::none;
    uint32_t replaces_before_fault = 0;
    // The directory commit after a replacement fails (test side).
    bool directory_commit_fails = false;
    // One directory commit fails (test side), as a disk that reports a
    // failed write of a folder once: after this many more succeed (those of
    // a replacement and dos_commit_directory alike), the next one fails and
    // the count goes back to -1, none.
    int32_t directory_commits_before_fault = -1;
    // Room left on drive C: for its files to grow, in bytes (test side); -1:
    // whatever the host disk has. Every byte a write adds beyond a file's end
    // takes one; a write that finds no room stops short with ENOSPC, as on a
    // full disk, and what fitted stays written. Removing a file gives no room
    // back.
    int64_t drive_c_room_bytes = -1;
    // Bytes drive C: still takes, wherever they are written (test side); -1:
    // no limit. A write that finds none left stops short with EIO, as a write
    // cut by a crash or a power cut would: what fitted stays written.
    int64_t drive_c_write_bytes_left = -1;
    // Called before each write drive C: takes while its room or its bytes
    // are limited (test side): what the drive holds then is what a kill
    // between two writes would leave.
    std::function<void()> before_write;

    // Everything the printer has received so far (test side).
    std::string printer_output() const;
};

// One directory search, as findfirst fills it and findnext continues it.
struct DosFindData {
    // The entry found.
    uint8_t attrib = 0;
    uint16_t time = 0;  // DOS packed: hours << 11 | minutes << 5 | seconds / 2
    uint16_t date = 0;  // DOS packed: (year - 1980) << 9 | month << 5 | day
    uint64_t size_bytes = 0;  // whole, whatever the size: no file is taken for another of a size 4 GiB apart
    std::array<char, 13> name{};  // as spelled on the host, NUL-terminated

    // Where the search stands.
    std::filesystem::path directory;
    std::array<char, 11> pattern{};  // blank-padded 8 + 3 form, '?' for any character
    uint8_t search_attrib = 0;
    bool in_subdirectory = false;    // a subdirectory lists "." and ".." first
    int dot_entries_done = 0;
    // The names the pattern matches, read once at findfirst, in byte order;
    // findnext takes them one by one (a name gone since is passed over).
    std::vector<std::string> names;
    size_t next_name = 0;
};

struct DosDiskFree {
    uint16_t total_clusters = 0;
    uint16_t avail_clusters = 0;
    uint16_t sectors_per_cluster = 0;
    uint16_t bytes_per_sector = 0;
};

enum class DosCreateResult { created, exists, failed };

// The host path of a DOS path; empty when the path is refused (unknown or
// unmapped drive, a name DOS does not allow, ".." above the root, the printer).
std::filesystem::path to_host_path(std::string_view dos_path);
bool is_printer_path(std::string_view dos_path);
// A name (its part before any dot, in any letter case) that DOS takes for a
// device in every folder: CON, PRN, AUX, NUL, CLOCK$, COM1-COM9, LPT1-LPT9.
bool is_dos_device_name(std::string_view name);
// True when to_host_path would give the path a host path (its drive mapped,
// every component a name DOS allows, ".." never above the root, not the
// printer), found from its spelling with no look at the disk.
bool dos_path_allowed(std::string_view dos_path);

// The DOS form of the running program's path ("C:\BRAVINOX\BRAVINOX.EXE")
// for a host binary inside the C: root; empty when it lies outside.
std::string dos_program_path(const std::filesystem::path& host_binary);
// The folder of such a binary below the C: root, as the host spells it
// ("bravinox"), for DosFiles::program_folder; empty when it lies outside.
std::filesystem::path dos_program_folder(const std::filesystem::path& host_binary);

// Mode as the C library takes it: "r", "w" or "a", then "b" (binary) or "t"
// or nothing (text), and "+" for binary update. Text streams read lines
// ending in CR LF or LF alike (CR LF becomes "\n", Ctrl-Z ends the file) and
// write "\n" as CR LF. The printer takes "w" and "a" only. Close with fclose.
// Only a plain file opens (a link is followed to one): a FIFO, a device, a
// socket or a folder at the name gives nullptr at once, never a wait.
FILE* dos_fopen(const char* path, const char* mode);
// Why a file was not opened for writing in place.
enum class DosInPlaceRefusal : uint8_t {
    none,
    missing,     // nothing holds the name
    link,        // a symbolic link holds it (to a file, to nothing, to itself)
    other_link,  // a file with another name on the disk (a hard link)
    not_plain,   // a FIFO, a socket, a device or a folder
    failed,      // refused by the drive or the host
};
// A file opened for writing in place ("r+b") only when its name is itself a
// plain file with no other name: a symbolic link at the name is never
// followed, and what was opened is checked, so that no byte is written
// through a link or into a file that other names share. nullptr otherwise,
// the reason in *refusal (when given). Close with fclose.
FILE* dos_open_in_place(const char* path, DosInPlaceRefusal* refusal = nullptr);
// A file made anew for binary writing ("wb") so that nothing is written
// through what held its name: a file or a symbolic link of that name is
// removed first (a link itself, never what it leads to), and the file is
// made only while the name is then free, no link followed. nullptr when a
// folder or anything else holds the name, or the file can't be made. Close
// with fclose (or dos_fclose).
FILE* dos_create_file(const char* path);
// fwrite and fclose of a file being written (a new copy), as the disk's
// calls: inside long work they wait beside the show (platform/work_steps.h),
// as do the name's calls (dos_create_file, dos_create_new, dos_remove,
// dos_rename) and the commits. A write into the host's cache waits as long
// as the disk takes once the host holds back its writers.
size_t dos_fwrite(const void* bytes, size_t count, FILE* file);
int dos_fclose(FILE* file);
// findfirst / findnext: true when an entry was found. Normal files are always
// found; directories only with kDosAttrDirectory in attrib.
bool dos_findfirst(const char* path, DosFindData* find, uint8_t attrib);
bool dos_findnext(DosFindData* find);
// The entries of a folder that share their name with another entry in other
// letter case ("mem.dat" beside "MEM.DAT", as a folder copied by hand from a
// case-sensitive disk may hold): of each such name that one of the patterns
// (DOS wildcards, any case) matches, every entry but the one a lookup of the
// spelling in `spellings` takes (the one spelled so, else the first in byte
// order; the first in byte order for a name that none of them spells). The
// DOS path of each, spelled as on the host, in byte order; one look through
// the folder. With each, the entry of its name that stays, and whether the
// twin is a second name of that very file (a hard link made in other letter
// case), which holds nothing of its own.
struct DosCaseTwin {
    std::string path;
    std::string kept;
    bool same_file = false;
};
std::vector<DosCaseTwin> dos_case_twins(const char* folder, const std::vector<std::string>& patterns,
                                        const std::vector<std::string>& spellings);
bool dos_remove(const char* path);  // a file, or a symbolic link itself (never what it leads to)
// How often the name was given to another file or taken from one through
// these calls: a replacement or a rename to or from it, a removal, a file
// made anew there or opened to be written from its start. While the count
// stays, the file at the name is the one read before, changed since only by
// what was written into it in place. Names are counted without regard to
// case: the count is found from the path as spelled, with no look at the disk.
uint64_t dos_name_changes(const char* path);
bool dos_rename(const char* old_path, const char* new_path);  // same drive, new name must be free
// Commits what was written to an open file to the disk (DOS int 21h function
// 68h): flushes the stream and has the host write it through. False when
// either fails.
bool dos_commit(FILE* file);
// Gives the file at new_copy the name path in one step, replacing the file of
// that name when there is one (never a directory), and commits the
// directory, so that after a crash the name holds either the old file or
// the new one whole. Same drive only. True once the rename is made and its
// directory committed. When false, the reason is in *error (when given) and
// nothing changed, but for not_on_disk: the rename was made (the name holds
// the new file from then on) and the directory commit after it failed, so
// a power cut may still find the old file there. No second commit is taken
// for proof: a host may report a failed write of the folder once and then
// hold it as written. The new copy must be a file: a link is refused as no
// copy.
bool dos_replace(const char* new_copy, const char* path, DosReplaceError* error = nullptr);
// Commits a directory's entries to the disk; false when the host can't.
bool dos_commit_directory(const char* path);
bool dos_mkdir(const char* path);                     // false when it exists
bool dos_rmdir(const char* path);                     // an empty directory, not a root
// A file, a directory or a symbolic link of that name, also a link that
// leads nowhere: a name taken by a link is not free.
bool dos_exists(const char* path);
// What a DOS path names on the host, a link at its end not followed (or,
// with follow_link, what the link leads to: none when it leads nowhere).
enum class DosEntryKind : uint8_t { none, file, directory, link, fifo, socket, device, other };
DosEntryKind dos_entry_kind(const char* path, bool follow_link = false);
// The names an entry has on the host (a file's hard links; a symbolic link
// counted as itself); 0 when there is none.
uint32_t dos_link_count(const char* path);
// What tells the file at a name from another and from itself changed: the
// host's device and file number, its size, the time of its last change and
// that of its status, which no program can set back (the entry itself, a
// link not followed); all 0 when nothing is there.
struct DosFileIdentity {
    uint64_t device = 0;
    uint64_t file_number = 0;
    uint64_t size_bytes = 0;
    int64_t changed_ns = 0;
    int64_t status_changed_ns = 0;
    bool operator==(const DosFileIdentity&) const = default;
};
DosFileIdentity dos_file_identity(const char* path);
// True when the path names an entry below the folder (its own name or a
// name in a folder of it) that is reached from the folder without passing a
// symbolic link, the entry itself included; a name not there yet counts.
// The folder itself may be reached through links. False for a path that
// leaves the folder ("..") or that does not resolve.
bool dos_within_folder(const char* folder, const char* path);
// Attributes are not kept on the host: succeeds when the file exists.
bool dos_setfileattr(const char* path, uint8_t attrib);
// Creates an empty file only when no file of that name exists.
DosCreateResult dos_create_new(const char* path);
// Free space of a drive (1 = A:): the floppy folder seen as a disk of
// floppy_capacity_bytes. False when there is no disk or for another drive.
bool dos_getdiskfree(uint8_t drive, DosDiskFree* free_space);
// Sends bytes to the printer (the BIOS printer service uses it too).
bool printer_append(const void* bytes, size_t count);

}  // namespace platform
