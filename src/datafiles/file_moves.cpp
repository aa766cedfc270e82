#include "datafiles/file_moves.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <string_view>

#include "datafiles/show_archive.h"
#include "datafiles/whole_files.h"
#include "platform/dos_files.h"
#include "platform/work_steps.h"
#include "runtime/long_work.h"
#include "sync/timecode_lists.h"

namespace datafiles {

namespace {

// A file is copied in 64 KB blocks: a show of 3 MB takes some fifty writes, not
// seven hundred. Files are compared in smaller blocks (two buffers).
constexpr size_t kCopyBlockBytes = 65536;
constexpr size_t kCompareBlockBytes = 4096;
constexpr size_t kMaxMatches = 65535;       // entries a DOS directory can hold
constexpr const char* kScratchExtension = ".$$C";

size_t name_start(const std::string& path) {
    const size_t separator = path.find_last_of("\\:");
    return separator == std::string::npos ? 0 : separator + 1;
}

// The copy's scratch name beside the destination: its extension replaced.
std::string scratch_path(const std::string& destination) {
    const size_t start = name_start(destination);
    const size_t dot = destination.find('.', start);
    return destination.substr(0, dot == std::string::npos ? destination.size() : dot) + kScratchExtension;
}

// A file opened for reading: the disk's call (its name found, which may
// read its folder, and opened), beside the show's frames where they may run.
FILE* open_for_reading(const std::string& path) { return platform::dos_fopen(path.c_str(), "rb"); }

// At most most_bytes of one stream into the other, a block on each call of
// the disk, the show's frames run between them. False on any failure.
bool copy_stream(FILE* from, FILE* to, uint64_t most_bytes) {
    std::array<char, kCopyBlockBytes> block{};
    for (uint64_t left = most_bytes;;) {
        const size_t want = static_cast<size_t>(std::min<uint64_t>(left, block.size()));
        size_t got = 0;
        auto move = [&] {
            got = want == 0 ? 0 : std::fread(block.data(), 1, want, from);
            if (got > 0 && std::fwrite(block.data(), 1, got, to) != got) return -1;
            return std::ferror(from) != 0 ? -1 : 0;
        };
        if (platform::wait_for_disk_call(move) != 0) return false;
        left -= got;
        if (got < block.size() || left == 0) return true;
        runtime::let_show_run_and_end_on_quit();
    }
}

// The next want bytes of both streams, read on one call of the disk: true
// when both gave as many (got, at most want) and the same bytes; *ended when
// they ended there.
struct CompareBlocks {
    std::array<char, kCompareBlockBytes> a{};
    std::array<char, kCompareBlockBytes> b{};
};

bool next_blocks_equal(FILE* first, FILE* second, CompareBlocks& blocks, size_t want, bool& ended) {
    size_t got_a = 0;
    size_t got_b = 0;
    auto read = [&] {
        got_a = std::fread(blocks.a.data(), 1, want, first);
        got_b = std::fread(blocks.b.data(), 1, want, second);
        return std::ferror(first) != 0 || std::ferror(second) != 0 ? -1 : 0;
    };
    const bool read_well = platform::wait_for_disk_call(read) == 0;
    ended = got_a < want;
    return read_well && got_a == got_b &&
           std::equal(blocks.a.begin(), blocks.a.begin() + static_cast<std::ptrdiff_t>(got_a), blocks.b.begin());
}

// Up to count bytes of both files compared (all of them for the largest
// count); true when they are the same. With exact, both must hold count
// bytes at least; else both must end at the same byte.
bool bytes_equal(const std::string& a, const std::string& b, uint64_t count, bool exact) {
    FILE* first = open_for_reading(a);
    FILE* second = open_for_reading(b);
    bool equal = first != nullptr && second != nullptr;
    CompareBlocks blocks;
    while (equal && count > 0) {
        const size_t want = static_cast<size_t>(std::min<uint64_t>(count, kCompareBlockBytes));
        bool ended = false;
        equal = next_blocks_equal(first, second, blocks, want, ended) && !(ended && exact);
        if (ended) break;
        count -= want;
        runtime::let_show_run_and_end_on_quit();
    }
    if (first != nullptr) platform::dos_fclose(first);
    if (second != nullptr) platform::dos_fclose(second);
    return equal;
}

// A data file the start found grown far past what the console reads of it,
// as its reader noted it (note_grown_file): found by its host name, and
// valid while the name holds that file unchanged.
struct GrownFile {
    std::string host;
    platform::DosFileIdentity identity;
    uint64_t bytes_read = 0;
};
std::vector<GrownFile> grown_files;

constexpr uint64_t kWhole = ~uint64_t{0};

bool is_list_file(const std::string& path) {
    constexpr std::string_view kListExtension = ".LST";
    return path.size() > kListExtension.size() &&
           std::equal(kListExtension.begin(), kListExtension.end(), path.end() - kListExtension.size(),
                      [](char a, char b) { return a == std::toupper(static_cast<unsigned char>(b)); });
}

// A list grown far past what a list load reads of it, whichever list it is
// (the ini file's list is noted by its load; any other the console never
// read): a copy takes what a load of it would read.
uint64_t list_bytes_to_copy(const std::string& path) {
    uint64_t size_bytes = 0;
    if (!is_list_file(path) || !lookup_file_size(path, size_bytes)) return kWhole;
    const bool grown = size_if_grown_past(static_cast<int64_t>(std::min<uint64_t>(size_bytes, INT64_MAX)),
                                          static_cast<int64_t>(synchro::kMostListBytes)) > 0;
    return grown ? synchro::kMostListBytes : kWhole;
}

uint64_t bytes_to_copy_of(const std::string& path, const std::string& host) {
    const auto noted = std::find_if(grown_files.begin(), grown_files.end(),
                                    [&](const GrownFile& g) { return g.host == host; });
    if (noted != grown_files.end() && platform::dos_file_identity(path.c_str()) == noted->identity) {
        return noted->bytes_read;
    }
    return list_bytes_to_copy(path);
}

}  // namespace

std::vector<std::string> matching_files(const std::string& pattern) {
    std::vector<std::string> names;
    platform::DosFindData find;
    bool found = platform::dos_findfirst(pattern.c_str(), &find, 0);
    while (found && names.size() < kMaxMatches) {
        if ((find.attrib & platform::kDosAttrDirectory) == 0) names.emplace_back(find.name.data());
        found = platform::dos_findnext(&find);
    }
    return names;
}

std::string directory_of(const std::string& path) { return path.substr(0, name_start(path)); }

bool is_directory(const std::string& path) {
    platform::DosFindData find;
    return platform::dos_findfirst(path.c_str(), &find, platform::kDosAttrDirectory) &&
           (find.attrib & platform::kDosAttrDirectory) != 0;
}

bool files_equal(const std::string& a, const std::string& b) { return bytes_equal(a, b, ~uint64_t{0}, false); }

bool first_bytes_equal(const std::string& a, const std::string& b, uint64_t count) {
    return bytes_equal(a, b, count, true);
}

void note_grown_file(const std::string& path, uint64_t size_bytes, uint64_t bytes_read) {
    if (size_if_grown_past(static_cast<int64_t>(size_bytes), static_cast<int64_t>(bytes_read)) == 0) return;
    const std::string host = platform::to_host_path(path).string();
    if (host.empty()) return;
    std::erase_if(grown_files, [&](const GrownFile& g) { return g.host == host; });
    const platform::DosFileIdentity identity = platform::dos_file_identity(path.c_str());
    if (identity.size_bytes != size_bytes) return;  // not the file read
    grown_files.push_back({host, identity, bytes_read});
}

void note_missized_file(const std::string& path) {
    uint64_t size_bytes = 0;
    if (lookup_file_size(path, size_bytes)) note_grown_file(path, size_bytes, 0);
}

void forget_grown_files() { grown_files.clear(); }

uint64_t bytes_to_copy(const std::string& path) {
    if (grown_files.empty()) return list_bytes_to_copy(path);
    return bytes_to_copy_of(path, platform::to_host_path(path).string());
}

bool read_as_nothing(const std::string& path) { return !grown_files.empty() && bytes_to_copy(path) == 0; }

bool readable_file(const std::string& path) {
    FILE* file = open_for_reading(path);
    if (file != nullptr) platform::dos_fclose(file);
    return file != nullptr;
}

bool copy_file_verified(const std::string& source, const std::string& destination) {
    const auto source_host = platform::to_host_path(source);
    if (source_host.empty()) return false;
    if (source_host == platform::to_host_path(destination)) return true;
    const uint64_t most_bytes = bytes_to_copy_of(source, source_host.string());
    // Every call of the copy on the disk's thread where the show may run,
    // and said as one wait when they last together.
    const platform::DiskFileNamed named(destination.c_str());
    const platform::DiskWaitRun one_wait;
    FILE* from = open_for_reading(source);
    if (from == nullptr) return false;
    const std::string scratch = scratch_path(destination);
    FILE* to = platform::dos_create_file(scratch.c_str());  // never through a link left under its name
    bool complete = to != nullptr && copy_stream(from, to, most_bytes);
    platform::dos_fclose(from);
    if (to != nullptr) {
        complete = platform::dos_commit(to) && complete;
        complete = platform::dos_fclose(to) == 0 && complete;
    }
    const bool same = complete && (most_bytes == ~uint64_t{0} ? files_equal(source, scratch)
                                                               : first_bytes_equal(source, scratch, most_bytes));
    complete = same && platform::dos_replace(scratch.c_str(), destination.c_str());
    if (!complete) platform::dos_remove(scratch.c_str());
    runtime::let_show_run_and_end_on_quit();
    return complete;
}

bool copy_matching_files(const std::string& pattern, const std::string& directory, std::string* failed) {
    const std::string from = directory_of(pattern);
    bool all_copied = true;
    for (const std::string& name : matching_files(pattern)) {
        if (read_as_nothing(from + name)) continue;
        const bool copied = copy_file_verified(from + name, directory + "\\" + name);
        if (!copied && failed != nullptr && failed->empty()) *failed = shown_file_name(name) + " NOT COPIED";
        all_copied = copied && all_copied;
    }
    return all_copied;
}

bool delete_matching_files(const std::string& pattern) {
    const std::string from = directory_of(pattern);
    for (const std::string& name : matching_files(pattern)) platform::dos_remove((from + name).c_str());
    return matching_files(pattern).empty();
}

std::string first_name_not_a_file(const std::string& directory, const std::vector<std::string>& patterns) {
    for (const std::string& pattern : patterns) {
        platform::DosFindData find;
        platform::dos_findfirst((directory + "\\" + pattern).c_str(), &find, platform::kDosAttrDirectory);
        // Every name the pattern matches, whatever holds it (a search finds files and folders only).
        for (const std::string& name : find.names) {
            const std::string what = not_a_file_text(directory + "\\" + name);
            if (!what.empty()) return shown_file_name(name) + " IS " + what;
        }
    }
    return {};
}

std::string staged_name(const std::string& name) { return name.empty() ? name : name.substr(0, name.size() - 1); }

namespace {

// The first failure a staging met, for its caller's error.
void note_failure(std::string* failed, const std::string& text) {
    if (failed != nullptr && failed->empty()) *failed = text;
}

}  // namespace

bool stage_matching_files(const std::string& pattern, const std::string& source_directory,
                          std::vector<std::string>& staged, std::string* failed) {
    bool all_copied = true;
    for (const std::string& name : matching_files(source_directory + "\\" + pattern)) {
        const std::string final_name = shown_file_name(name);
        const bool copied = copy_file_verified(source_directory + "\\" + name, data_path(staged_name(final_name).c_str()));
        if (!copied) note_failure(failed, final_name + " NOT COPIED FROM " + shown_file_name(source_directory));
        all_copied = copied && all_copied;
        if (std::find(staged.begin(), staged.end(), final_name) == staged.end()) staged.push_back(final_name);
    }
    return all_copied;
}

bool stage_folder_copies(const std::string& from_directory, const std::vector<std::string>& patterns,
                         const std::string& to_directory, const std::vector<std::string>& cleared,
                         std::vector<FileMove>& moves, std::string* failed) {
    // Checked before anything is written: the commit takes only a folder
    // that is one itself, never a link (to a folder elsewhere, which would
    // get the copies before the commit refuses them).
    const platform::DosEntryKind kind = platform::dos_entry_kind(to_directory.c_str());
    if (kind != platform::DosEntryKind::directory) {
        note_failure(failed, shown_file_name(to_directory) +
                                 (kind == platform::DosEntryKind::link ? " IS A LINK" : " IS NOT A FOLDER"));
        return false;
    }
    std::vector<FileMove> staged;
    const auto copied = [&](const std::string& name) {
        return std::any_of(staged.begin(), staged.end(),
                           [&](const FileMove& m) { return shown_file_name(m.to) == shown_file_name(name); });
    };
    for (const std::string& pattern : patterns) {
        for (const std::string& name : matching_files(from_directory + "\\" + pattern)) {
            if (copied(name) || read_as_nothing(from_directory + "\\" + name)) continue;
            const FileMove move{to_directory + "\\" + staged_name(shown_file_name(name)), to_directory + "\\" + name};
            staged.push_back(move);
            if (!copy_file_verified(from_directory + "\\" + name, move.from)) {
                note_failure(failed, shown_file_name(name) + " NOT COPIED TO " + shown_file_name(to_directory));
                remove_new_copies(staged);
                return false;
            }
        }
    }
    for (const std::string& pattern : cleared) {
        for (const std::string& name : matching_files(to_directory + "\\" + pattern)) {
            if (!copied(name)) staged.push_back({{}, to_directory + "\\" + name});
        }
    }
    moves.insert(moves.end(), staged.begin(), staged.end());
    return true;
}

void remove_new_copies(const std::vector<FileMove>& moves) {
    for (const FileMove& move : moves) {
        if (!move.from.empty()) platform::dos_remove(move.from.c_str());
    }
}

bool swap_in_staged_files(const std::vector<std::string>& staged, std::vector<FileMove> moves, std::string* failed) {
    std::vector<std::string> in_order = staged;
    // setup.dat last: renames that wait leave the setup naming no data that is not there.
    std::stable_partition(in_order.begin(), in_order.end(), [](const std::string& n) { return n != "SETUP.DAT"; });
    for (const std::string& name : in_order) moves.push_back({data_path(staged_name(name).c_str()), data_path(name.c_str())});
    // A folder in the way of a file: the show is not loaded.
    for (const FileMove& move : moves) {
        if (is_directory(move.to)) {
            note_failure(failed, shown_file_name(move.to) + " IS A FOLDER");
            return false;
        }
    }
    const CommitResult result = commit_file_moves(program_path("data"), moves, CommitOperation::show_load);
    if (!result.unwritten.empty()) {
        const bool link = platform::dos_entry_kind(result.unwritten.c_str()) == platform::DosEntryKind::link;
        note_failure(failed, shown_file_name(result.unwritten) + (link ? " IS A LINK" : " NOT WRITTEN"));
    }
    if (!result.committed && !result.waiting.empty()) {
        note_failure(failed, shown_file_name(result.waiting.front().path) + " STILL WAITS");
    }
    return result.committed;
}

void remove_staged_files(const std::vector<std::string>& staged) {
    for (const std::string& name : staged) platform::dos_remove(data_path(staged_name(name).c_str()).c_str());
}

namespace {

// The staging names of a load (".DA" of ".DAT", ".DE" of ".DEF", ".LS" of
// ".LST") and the scratch copies of a verified copy.
constexpr std::array<const char*, 4> kWorkFilePatterns = {"*.da", "*.de", "*.ls", "*.$$c"};

void remove_matching(const std::string& directory, const char* pattern) {
    for (const std::string& name : matching_files(directory + "\\" + pattern)) {
        platform::dos_remove((directory + "\\" + name).c_str());
    }
}

// The folders of a directory that a DOS pattern matches; a link to a
// folder is no folder of it.
std::vector<std::string> matching_folders(const std::string& pattern) {
    std::vector<std::string> names;
    platform::DosFindData find;
    for (bool found = platform::dos_findfirst(pattern.c_str(), &find, platform::kDosAttrDirectory); found;
         found = platform::dos_findnext(&find)) {
        const std::string name = find.name.data();
        if ((find.attrib & platform::kDosAttrDirectory) == 0 || name == "." || name == "..") continue;
        if (platform::dos_entry_kind((directory_of(pattern) + name).c_str()) == platform::DosEntryKind::directory) {
            names.push_back(name);
        }
    }
    return names;
}

}  // namespace

void remove_left_over_work_files() {
    const std::string data = program_path("data");
    // A kept copy cut short while it was written (keep_copy) belongs to no
    // commit: its file is still there whole.
    remove_matching(data, kKeptCopyWorkPattern);
    if (commit_waits(data)) return;
    for (const std::string& folder : {data, data + "\\backup"}) {
        for (const char* pattern : kWorkFilePatterns) remove_matching(folder, pattern);
    }
    remove_matching("a:", "*.$$c");
    // The work file goes once no kept save needs it: the new archive of a
    // save whose old one is kept (a later start tells by it which of the two
    // the floppy holds) is its own copy <name>.$$N from then on.
    if (keep_work_archive_for_kept_saves()) platform::dos_remove(work_archive_path().c_str());
    // New copies NAME.$$$ of a commit never recorded: the old files stand.
    // (An old copy NAME.$$O of an earlier version was put back before.)
    remove_matching(data, "*.$$$");
    // The staging folders of show updates never recorded (not a link of such
    // a name: nothing is removed through it).
    for (const std::string& folder : matching_folders(data + "\\*.$$$")) {
        const std::string path = data + "\\" + folder;
        remove_matching(path, "*.*");
        platform::dos_rmdir(path.c_str());
    }
}

}  // namespace datafiles
