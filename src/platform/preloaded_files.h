// Files read ahead of a show's start and served from memory while it runs.
//
// A show's start reads a hundred files and more (the show's data, the
// library, drawings, fonts, the program's settings) while no show runs: on
// a disk slow to open and close a file, the stage would stand all that
// time. So before a restart, while the old show still runs, the files are
// read whole, each in one disk call (beside the show's steps where the
// console allows, platform/work_steps.h): every file and folder the last
// start looked at (noted as it ran) and every file of the folders given.
// While they are served, an open for reading of such a file takes its bytes
// from memory and a look through such a folder takes its names, with no
// call on the disk. A file or folder that changed since it was read (its
// file number, size or time of change differ now) or that was not read
// ahead is taken from the disk as ever, so the start never mixes what the
// disk held before with what it holds now.
#pragma once
#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace platform {

// While on, every host file opened for reading and every folder looked
// through is noted: what the next read ahead takes besides its folders.
// Turning it on forgets what the last start noted.
void note_start_reads(bool on);

// Reads ahead, beside the show where it may run: every file and folder the
// last start looked at, each folder of whole_folders (DOS paths) with every
// plain file in it (not its subfolders), and the names of each folder of
// listed_folders. The files the last start read come first. A file larger
// than kPreloadFileMaxBytes, and what would take the bytes held past
// kPreloadTotalMaxBytes or the count past kPreloadMaxFiles (a folder full of
// kept copies or of files that are no show's), and a folder of more than
// kPreloadMaxFolderNames names, is left to the disk. A link
// in a folder read whole is read ahead only when a start read it. Replaces
// what was read ahead before. The files read.
constexpr size_t kPreloadFileMaxBytes = 16u << 20;
constexpr size_t kPreloadTotalMaxBytes = 32u << 20;
constexpr size_t kPreloadMaxFiles = 4096;
constexpr size_t kPreloadMaxFolders = 1024;
constexpr size_t kPreloadMaxFolderNames = 65536;
size_t preload_start_files(const std::vector<std::string>& whole_folders,
                           const std::vector<std::string>& listed_folders = {});

// While on, what was read ahead is served (dos_files.cpp asks below).
void serve_preloaded_files(bool on);
// Serving ends and the bytes read ahead are let go (a stream still open on
// them keeps its own).
void drop_preloaded_files();

// What is held (test side): files, their bytes, and folders.
size_t preloaded_file_count();
size_t preloaded_byte_count();
bool preloaded_file_held(const std::filesystem::path& host);
size_t preloaded_folder_count();

// The DOS file calls' side (dos_files.cpp). Served: the names of a folder
// as it was read (nullptr when it is not served or changed since), and a
// stream reading a file's bytes (nullptr when not served or changed since).
const std::vector<std::string>* preloaded_folder_names(const std::filesystem::path& folder);
FILE* open_preloaded_file(const std::filesystem::path& host);
// True when the file's folder is served and holds no such name: an open of
// it fails with no call on the disk.
bool preloaded_file_missing(const std::filesystem::path& host);
// Noted while a start's reads are noted: a file it read, or made (the next
// start reads it), and a folder it looked through.
void note_start_file(const std::filesystem::path& host);
void note_folder_looked_through(const std::filesystem::path& folder);

// Nothing read ahead, nothing noted, nothing served (a clean start).
void reset_preloaded_files();

}  // namespace platform
