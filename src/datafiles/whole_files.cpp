#include "datafiles/whole_files.h"

#include <array>
#include <cctype>
#include <algorithm>
#include <cstring>

#include "datafiles/compress/implode.h"
#include "datafiles/default_values.h"
#include "datafiles/file_moves.h"
#include "datafiles/group_files.h"
#include "datafiles/patch_files.h"
#include "datafiles/load_report.h"
#include "platform/dos_files.h"
#include "platform/work_steps.h"
#include "runtime/config_records.h"
#include "runtime/long_work.h"

namespace datafiles {

namespace {

constexpr const char* kNewCopyExtension = ".$$$";
constexpr const char* kOldCopyExtension = ".$$O";
constexpr const char* kKeptCopyWorkExtension = ".$$K";
constexpr int kKeptCopies = 99;

size_t name_start(const std::string& path) {
    const size_t separator = path.find_last_of("\\:");
    return separator == std::string::npos ? 0 : separator + 1;
}

// The path with the file's extension replaced.
std::string sibling_path(const std::string& path, const char* extension) {
    const size_t start = name_start(path);
    const size_t dot = path.find('.', start);
    return path.substr(0, dot == std::string::npos ? path.size() : dot) + extension;
}

// NAME.Kkk.
std::string kept_name(const std::string& path, int k) {
    std::array<char, 16> extension{};  // room for any int, though k stays at 1..99
    std::snprintf(extension.data(), extension.size(), ".k%02d", k);
    return sibling_path(path, extension.data());
}

// The first of NAME.K01 to NAME.K99 that is free; empty when none is.
std::string free_kept_name(const std::string& path) {
    for (int k = 1; k <= kKeptCopies; ++k) {
        const std::string kept = kept_name(path, k);
        if (!platform::dos_exists(kept.c_str())) return kept;
    }
    return {};
}

}  // namespace

std::string data_file_path(const char* name) { return runtime::home_directory + "\\data\\" + name + ".dat"; }

std::string data_path(const char* file) { return runtime::home_directory + "\\data\\" + file; }

std::string program_path(const char* relative) { return runtime::home_directory + "\\" + relative; }

bool lookup_file_size(const std::string& path, uint64_t& size_bytes) {
    // A look through the folder and a stat: the disk's call.
    platform::DosFindData find;
    auto look = [&] { return platform::dos_findfirst(path.c_str(), &find, 0) ? 0 : -1; };
    if (platform::wait_for_disk_call(look) != 0) return false;
    size_bytes = find.size_bytes;
    return true;
}

int64_t stream_size(FILE* file) {
    const long here = std::ftell(file);
    if (here < 0 || std::fseek(file, 0, SEEK_END) != 0) return -1;
    const long end = std::ftell(file);
    if (std::fseek(file, here, SEEK_SET) != 0) return -1;
    return end;
}

bool read_whole_file(const std::string& path, std::span<uint8_t> bytes) {
    FILE* file = platform::dos_fopen(path.c_str(), "rb");
    if (file == nullptr) return false;
    // The read and the close are the disk's calls, beside the show's frames in a LongWork.
    size_t got = 0;
    auto read = [&] {
        got = bytes.empty() ? 0 : std::fread(bytes.data(), 1, bytes.size(), file);
        return 0;
    };
    platform::wait_for_disk_call(read);
    platform::dos_fclose(file);
    return got == bytes.size();
}

namespace {

// A whole file is written a block at a time, the show running between.
constexpr size_t kWriteBlockBytes = size_t{256} << 10;

bool write_blocks(FILE* file, std::span<const uint8_t> bytes) {
    for (size_t done = 0; done < bytes.size();) {
        const size_t block = std::min(kWriteBlockBytes, bytes.size() - done);
        if (platform::dos_fwrite(bytes.data() + done, block, file) != block) return false;
        done += block;
        runtime::let_show_run_and_end_on_quit();
    }
    return true;
}

}  // namespace

// Every file written so is one no periodic job reads (a new copy, a kept
// copy, a report): inside a LongWork the show runs between its blocks.
bool write_file(const std::string& path, std::span<const uint8_t> bytes) {
    const platform::DiskFileNamed named(path.c_str());
    // Made fresh: a link another program left under the name is replaced, never written through.
    FILE* file = platform::dos_create_file(path.c_str());
    if (file == nullptr) return false;
    const bool written = write_blocks(file, bytes);
    const bool committed = written && platform::dos_commit(file);
    runtime::let_show_run_and_end_on_quit();
    const bool closed = platform::dos_fclose(file) == 0;
    uint64_t size_bytes = 0;
    return committed && closed && lookup_file_size(path, size_bytes) && size_bytes == bytes.size();
}

namespace {

// Copies are made block by block: a file may be of any size (a damaged
// one), and is never held whole in memory.
constexpr size_t kKeepBlockBytes = 65536;

// The file's first size_bytes bytes copied to a file made fresh (never
// through a link), committed and its length checked; false when anything
// fails (what was written then stays).
bool copy_first_bytes(const std::string& from, const std::string& to, uint64_t size_bytes) {
    FILE* source = platform::dos_fopen(from.c_str(), "rb");
    if (source == nullptr) return false;
    FILE* copy = platform::dos_create_file(to.c_str());
    bool whole = copy != nullptr;
    std::vector<char> block(kKeepBlockBytes);
    uint64_t copied = 0;
    while (whole && copied < size_bytes) {
        const size_t want = static_cast<size_t>(std::min<uint64_t>(size_bytes - copied, block.size()));
        const size_t got = std::fread(block.data(), 1, want, source);
        // A block of zero bytes (a file grown sparse) is passed over, so that
        // the copy is sparse too; the last block is always written, which
        // gives the copy its length.
        const bool last = copied + got >= size_bytes;
        const bool zeros = !last && std::all_of(block.begin(), block.begin() + static_cast<std::ptrdiff_t>(got),
                                                [](char c) { return c == 0; });
        if (zeros) {
            whole = std::fseek(copy, static_cast<long>(got), SEEK_CUR) == 0;
        } else {
            whole = got == 0 || platform::dos_fwrite(block.data(), got, copy) == got;
        }
        copied += got;
        if (got < want) break;
    }
    whole = whole && std::ferror(source) == 0 && copied == size_bytes;
    std::fclose(source);
    if (copy == nullptr) return false;
    whole = whole && platform::dos_commit(copy);
    whole = platform::dos_fclose(copy) == 0 && whole;
    uint64_t copy_bytes = 0;
    return whole && lookup_file_size(to, copy_bytes) && copy_bytes == size_bytes;
}

}  // namespace

namespace {

std::string folder_of(const std::string& path);

// A left-over new copy of a file that is missing may be its only copy: it
// is kept aside before a new copy takes its name, and the folder committed,
// so that a power cut never finds the new copy under both names. False
// when it can't be kept.
bool clear_new_copy_name(const std::string& path, const std::string& new_copy) {
    if (!platform::dos_exists(new_copy.c_str()) || platform::dos_exists(path.c_str())) return true;
    const std::string kept = free_kept_name(path);
    if (kept.empty() || !platform::dos_rename(new_copy.c_str(), kept.c_str())) return false;
    platform::dos_commit_directory(folder_of(path).c_str());
    return true;
}

}  // namespace

namespace {

// What a replacement through a new copy left at the file's name: the old
// file, the new one on the disk, or the new one whose folder could not be
// committed after its rename (a power cut may still find the old one).
enum class Replaced : uint8_t { no, yes, not_on_disk };

// Replaces a file through its new copy, the commit record aside.
Replaced replace_through_new_copy(const std::string& path, std::span<const uint8_t> bytes) {
    const platform::DiskFileNamed named(path.c_str());
    const std::string new_copy = sibling_path(path, kNewCopyExtension);
    if (!clear_new_copy_name(path, new_copy)) return Replaced::no;
    platform::DosReplaceError reason = platform::DosReplaceError::none;
    if (!write_file(new_copy, bytes) || !platform::dos_replace(new_copy.c_str(), path.c_str(), &reason)) {
        if (reason == platform::DosReplaceError::not_on_disk) return Replaced::not_on_disk;
        platform::dos_remove(new_copy.c_str());
        return Replaced::no;
    }
    return Replaced::yes;
}

// ------------------------------------------------------------------ the commit record

// What a name in a record may not hold: separators, a drive, wildcards.
constexpr std::string_view kCharactersNamesRefuse = "\"*+,/:;<=>?[\\]|";

constexpr std::string_view kCommitVersion1 = "COMMIT 1";
constexpr std::string_view kCommitVersion2 = "COMMIT 2";
constexpr std::string_view kCommitVersion = "COMMIT 3";
constexpr size_t kCommitHeadBytes = 10;  // the text and the step count
constexpr size_t kCommitOperationBytes = 1;
constexpr size_t kCommitName1Bytes = 13;
constexpr size_t kCommitEntry1Bytes = kCommitName1Bytes + 8;
constexpr size_t kCommitEntryBytes = 1 + 2 * kCommitPathBytes + 8;
constexpr size_t kCommitCheckBytes = 4;
constexpr uint8_t kStepRename = 1;
constexpr uint8_t kStepRemove = 2;

struct CommitEntry {
    uint8_t kind = kStepRename;
    std::string from;  // under the record's folder; empty for a removal
    std::string to;
    uint32_t size_bytes = 0;
    uint32_t crc = 0;
};

uint32_t crc32_of(std::span<const uint8_t> bytes) {
    uint32_t crc = 0xFFFFFFFFu;
    unsigned count = static_cast<unsigned>(bytes.size());
    if (count != 0) compress::update_crc32(reinterpret_cast<const char*>(bytes.data()), &count, &crc);
    return ~crc;
}

void put_u16(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

void put_u32(std::vector<uint8_t>& out, uint32_t v) {
    for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<uint8_t>(v >> shift));
}

uint32_t u32_at(std::span<const uint8_t> bytes, size_t at) {
    return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | static_cast<uint32_t>(bytes[at + 3]) << 24;
}

void put_path(std::vector<uint8_t>& out, const std::string& path) {
    std::array<uint8_t, kCommitPathBytes> field{};
    std::copy_n(path.begin(), std::min(path.size(), kCommitPathBytes - 1), field.begin());
    out.insert(out.end(), field.begin(), field.end());
}

std::vector<uint8_t> commit_record_bytes(const std::vector<CommitEntry>& entries, CommitOperation operation) {
    std::vector<uint8_t> out(kCommitVersion.begin(), kCommitVersion.end());
    put_u16(out, static_cast<uint16_t>(entries.size()));
    out.push_back(static_cast<uint8_t>(operation));
    for (const CommitEntry& entry : entries) {
        out.push_back(entry.kind);
        put_path(out, entry.from);
        put_path(out, entry.to);
        put_u32(out, entry.size_bytes);
        put_u32(out, entry.crc);
    }
    put_u32(out, crc32_of(out));
    return out;
}

std::string path_field(std::span<const uint8_t> bytes, size_t at, size_t field_bytes) {
    const auto* text = reinterpret_cast<const char*>(bytes.data() + at);
    return std::string(text, strnlen(text, field_bytes));
}

// One name of a path in a record: characters DOS takes in a name, never
// "." or "..", no separator of any kind and no drive.
bool is_plain_name(std::string_view name) {
    // Dots alone ("." , "..", "...") name no file.
    if (name.find_first_not_of('.') == std::string_view::npos) return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte > 0x20 && byte < 0x7F && kCharactersNamesRefuse.find(c) == std::string_view::npos;
    });
}

// A path under the record's folder: a name, or one folder and a name, each
// a plain name; never a drive, an absolute path or a way up.
bool is_relative_path(const std::string& path) {
    const size_t separator = path.find('\\');
    if (separator == std::string::npos) return is_plain_name(path);
    return is_plain_name(std::string_view(path).substr(0, separator)) &&
           is_plain_name(std::string_view(path).substr(separator + 1));
}

// A path of a record that stays in the record's folder: plain names, and no
// symbolic link below the folder on the way (the folder itself may be
// reached through one).
bool is_confined(const std::string& folder, const std::string& path) {
    return is_relative_path(path) && platform::dos_within_folder(folder.c_str(), (folder + "\\" + path).c_str());
}

// Why a path of a record is not confined to its folder: a way out of it (a
// separator other than one folder's, a drive, "..", a link below the
// folder), or only a name no file of the console has (bytes outside
// printable ASCII, characters DOS refuses, dots alone).
std::string path_fault(const std::string& path) {
    bool way_out = path.find_first_of("/:") != std::string::npos || path.rfind('\\', 0) == 0 ||
                   std::count(path.begin(), path.end(), '\\') > 1 || is_relative_path(path);
    for (size_t at = 0; at <= path.size() && !way_out;) {
        const size_t end = std::min(path.find('\\', at), path.size());
        way_out = path.compare(at, end - at, "..") == 0;
        at = end + 1;
    }
    return way_out ? "NAMES A FILE OUTSIDE ITS FOLDER" : "HOLDS AN INVALID NAME";
}

std::string upper_path(const std::string& path) {
    std::string text = path;
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// The one step a record may take outside its folder (whole_files.h): the
// timecode list save in data\ renames the ini file's new copy over it, both
// in the program directory. The names as the record holds them:
std::string ini_step_file() { return std::string("..\\") + runtime::kIniFileName; }
std::string ini_step_copy() { return sibling_path(ini_step_file(), kNewCopyExtension); }

// True for that step: the exact names, a rename, that operation, a record
// in data\, and neither the ini file nor its copy a link.
bool is_ini_step(const std::string& folder, CommitOperation operation, uint8_t kind, const std::string& from,
                 const std::string& to) {
    const std::string home = runtime::home_directory;
    return operation == CommitOperation::timecode_list_save && kind == kStepRename &&
           upper_path(folder) == upper_path(program_path("data")) && upper_path(from) == upper_path(ini_step_copy()) &&
           upper_path(to) == upper_path(ini_step_file()) &&
           platform::dos_within_folder(home.c_str(), program_path(runtime::kIniFileName).c_str()) &&
           platform::dos_within_folder(home.c_str(), sibling_path(program_path(runtime::kIniFileName), kNewCopyExtension).c_str());
}

// Where a name of a record lies: under the record's folder, or for the ini
// step in the program directory, as the console builds that path.
std::string step_path(const std::string& folder, const std::string& name) {
    if (upper_path(name) == upper_path(ini_step_file())) return program_path(runtime::kIniFileName);
    if (upper_path(name) == upper_path(ini_step_copy())) return sibling_path(program_path(runtime::kIniFileName), kNewCopyExtension);
    return folder + "\\" + name;
}

bool has_text(std::span<const uint8_t> bytes, std::string_view text) {
    return std::equal(text.begin(), text.end(), bytes.begin());
}

// The entries of a record and the operation that made it; false when it is
// not whole. A record of the first layout (whole_files.h) names files whose
// new copy is NAME.$$$, and came from the fixture setup's save.
bool parse_commit_record(std::span<const uint8_t> bytes, std::vector<CommitEntry>& entries,
                         CommitOperation& operation, int& operation_byte) {
    if (bytes.size() < kCommitHeadBytes + kCommitCheckBytes) return false;
    const bool first_layout = has_text(bytes, kCommitVersion1);
    const bool with_operation = has_text(bytes, kCommitVersion);
    if (!first_layout && !with_operation && !has_text(bytes, kCommitVersion2)) return false;
    const size_t count = bytes[8] | bytes[9] << 8;
    const size_t entry_bytes = first_layout ? kCommitEntry1Bytes : kCommitEntryBytes;
    const size_t head = kCommitHeadBytes + (with_operation ? kCommitOperationBytes : 0);
    if (count == 0 || count > static_cast<size_t>(first_layout ? kMaxCommitFiles : kMaxCommitSteps)) return false;
    const size_t checked = head + count * entry_bytes;
    if (bytes.size() != checked + kCommitCheckBytes) return false;
    if (crc32_of(bytes.first(checked)) != u32_at(bytes, checked)) return false;
    operation = first_layout ? CommitOperation::setup_save : CommitOperation::unknown;
    operation_byte = with_operation ? bytes[kCommitHeadBytes] : -1;
    if (with_operation && bytes[kCommitHeadBytes] <= static_cast<uint8_t>(CommitOperation::cue_copy)) {
        operation = static_cast<CommitOperation>(bytes[kCommitHeadBytes]);
    }
    for (size_t i = 0; i < count; ++i) {
        size_t at = head + i * entry_bytes;
        CommitEntry entry;
        if (first_layout) {
            entry.to = path_field(bytes, at, kCommitName1Bytes);
            if (entry.to.find('\\') != std::string::npos) return false;
            entry.from = sibling_path(entry.to, kNewCopyExtension);
            at += kCommitName1Bytes;
        } else {
            entry.kind = bytes[at];
            entry.from = path_field(bytes, at + 1, kCommitPathBytes);
            entry.to = path_field(bytes, at + 1 + kCommitPathBytes, kCommitPathBytes);
            at += 1 + 2 * kCommitPathBytes;
            if (entry.kind != kStepRename && entry.kind != kStepRemove) return false;
        }
        entry.size_bytes = u32_at(bytes, at);
        entry.crc = u32_at(bytes, at + 4);
        entries.push_back(std::move(entry));
    }
    return true;
}

std::string folder_of(const std::string& path) {
    const size_t start = name_start(path);
    return start == 0 ? std::string{} : path.substr(0, start - 1);
}

std::string commit_record_path(const std::string& folder) { return folder + "\\" + kCommitRecordName; }

// ------------------------------------------------------------------ what an operation's record may hold

// The longest file the console writes: its files are addressed with 32-bit
// signed offsets. Files of one fixed size are never written longer than that.
constexpr uint64_t kMaxWrittenFileBytes = INT32_MAX;
struct FixedSizeFile {
    std::string_view name;
    uint64_t size_bytes;
};
constexpr std::array<FixedSizeFile, 7> kFixedSizeFiles = {{{"CURVE.DAT", kCurveFileBytes},
                                                          {"CH-CURVE.DAT", kChannelCurveFileBytes},
                                                          {"DIMPATCH.DAT", kDimmerPatchFileBytes},
                                                          {"CH-PATCH.DAT", kChannelPatchFileBytes},
                                                          {"SUBMAST.DAT", kSubmasterFileBytes},
                                                          {"GROUPS.DAT", kGroupFileBytes},
                                                          {"VALUES.DEF", kValuesFileBytes}}};

uint64_t longest_written_bytes(const std::string& name) {
    const std::string shown = shown_file_name(name);
    for (const FixedSizeFile& file : kFixedSizeFiles) {
        if (shown == file.name) return file.size_bytes;
    }
    return kMaxWrittenFileBytes;
}

// The files a store of the cue screen or the settings replaces, by
// operation; a record of one of them naming any other is no record of it.
struct OperationFiles {
    CommitOperation operation;
    std::array<std::string_view, 4> files;
};
constexpr std::array<OperationFiles, 6> kStoreFiles = {{
    {CommitOperation::pointcue_store, {"MEMCUES.DAT", "CUEMEM.DAT", "CUESEQ.DAT", "CUEPLAYB.DAT"}},
    {CommitOperation::cue_clear, {"MEMCUES.DAT", "CUEMEM.DAT", "CUESEQ.DAT", "CUEPLAYB.DAT"}},
    {CommitOperation::cue_copy, {"MEMCUES.DAT", "CUEMEM.DAT", "CUESEQ.DAT", "CUEPLAYB.DAT"}},
    {CommitOperation::sequence_store, {"MEM.DAT", "CUESEQ.DAT", {}, {}}},
    {CommitOperation::settings_store, {"TRANSP.DAT", "SETUP.DAT", {}, {}}},
    {CommitOperation::midi_codes_store, {"CUEMEM.DAT", "CUESEQ.DAT", "CUEPLAYB.DAT", {}}},
}};

// The older page files a show load removes from data\ ("MEM-0250.DAT").
constexpr std::array<std::string_view, 6> kOldPagePrefixes = {"MEM-", "FIG-", "MID-", "PRE-", "GEN-", "CUE-"};
// The extensions of the show's files: a rename replaces nothing else.
constexpr std::array<std::string_view, 3> kShowFileExtensions = {".DAT", ".DEF", ".LST"};
constexpr std::string_view kBackupFolder = "BACKUP";

std::string name_part(const std::string& path) { return upper_path(path.substr(name_start(path))); }
std::string folder_part(const std::string& path) { return upper_path(folder_of(path)); }

std::string_view extension_of(std::string_view name) {
    const size_t dot = name.rfind('.');
    return dot == std::string_view::npos ? std::string_view{} : name.substr(dot);
}

// NAME.K01 to NAME.K99: a copy kept for the operator, which no record touches.
bool is_kept_copy(const std::string& path) {
    const std::string name = name_part(path);
    const std::string_view extension = extension_of(name);
    return extension.size() == 4 && extension[1] == 'K' && std::isdigit(static_cast<unsigned char>(extension[2])) != 0 &&
           std::isdigit(static_cast<unsigned char>(extension[3])) != 0;
}

bool is_show_file_name(const std::string& path) {
    const std::string name = name_part(path);
    const std::string_view extension = extension_of(name);
    return std::find(kShowFileExtensions.begin(), kShowFileExtensions.end(), extension) != kShowFileExtensions.end();
}

bool is_old_page_file(const std::string& path) {
    const std::string name = name_part(path);
    return folder_of(path).empty() && extension_of(name) == ".DAT" &&
           std::any_of(kOldPagePrefixes.begin(), kOldPagePrefixes.end(),
                       [&](std::string_view prefix) { return name.rfind(prefix, 0) == 0; });
}

// The three ways an operation names a new copy after its file: NAME.$$$
// beside it (the stores and saves that write whole files), the staging
// name one letter short ("MEM.DA", a load and the backup), and the file of
// the same name in the staging folder SHOW.$$$ (the update of a show folder).
bool is_new_copy_beside(const CommitEntry& entry) {
    return folder_of(entry.to).empty() && upper_path(entry.from) == upper_path(sibling_path(entry.to, kNewCopyExtension));
}
bool is_staged_copy(const CommitEntry& entry) {
    return !entry.to.empty() && upper_path(entry.from) == upper_path(entry.to.substr(0, entry.to.size() - 1)) &&
           (folder_of(entry.to).empty() || folder_part(entry.to) == kBackupFolder);
}
bool is_staging_folder_copy(const CommitEntry& entry) {
    return !folder_of(entry.to).empty() && folder_part(entry.from) == folder_part(entry.to) + kNewCopyExtension &&
           name_part(entry.from) == name_part(entry.to);
}

// A removal: the older backup's files (the backup refreshed alone or with a
// load) and, by a load, the older page files of data\.
bool is_removal_of(CommitOperation operation, const CommitEntry& entry) {
    const bool in_backup = folder_part(entry.to) == kBackupFolder;
    switch (operation) {
        case CommitOperation::setup_backup: return in_backup;
        case CommitOperation::show_load:
        case CommitOperation::unknown: return in_backup || is_old_page_file(entry.to);
        default: return false;
    }
}

bool is_rename_of(CommitOperation operation, const CommitEntry& entry) {
    switch (operation) {
        case CommitOperation::unknown:
            return is_new_copy_beside(entry) || is_staged_copy(entry) || is_staging_folder_copy(entry);
        case CommitOperation::setup_backup: return is_staged_copy(entry) && folder_part(entry.to) == kBackupFolder;
        case CommitOperation::show_load: return is_staged_copy(entry);
        case CommitOperation::show_update: return is_staging_folder_copy(entry);
        case CommitOperation::timecode_list_save: return is_new_copy_beside(entry) && extension_of(name_part(entry.to)) == ".LST";
        default: break;
    }
    if (!is_new_copy_beside(entry)) return false;
    for (const OperationFiles& store : kStoreFiles) {
        if (store.operation != operation) continue;
        const std::string name = name_part(entry.to);
        return std::find(store.files.begin(), store.files.end(), name) != store.files.end();
    }
    return true;  // the fixture setup's save: any file of the show
}

// Why a step (its paths confined, the ini step aside) is none that its
// operation makes; empty when it is: a known operation, a live file only
// replaced by its own new copy, a removal only of what the operation
// clears, never a kept copy.
std::string step_fault(CommitOperation operation, const CommitEntry& entry) {
    for (const std::string* path : {&entry.from, &entry.to}) {
        if (!path->empty() && is_kept_copy(*path)) return "TOUCHES THE KEPT COPY " + shown_file_name(*path);
    }
    const std::string file = shown_file_name(entry.to);
    if (entry.kind == kStepRemove) return is_removal_of(operation, entry) ? std::string{} : "A STEP ITS OPERATION NEVER MAKES (" + file + ")";
    if (!is_show_file_name(entry.to) || !is_rename_of(operation, entry)) return "A STEP ITS OPERATION NEVER MAKES (" + file + ")";
    if (entry.size_bytes > longest_written_bytes(entry.to)) return file + " RECORDED LONGER THAN IT CAN BE";
    return {};
}

// ------------------------------------------------------------------ the recorded in-place write

constexpr std::string_view kEntryRecordVersion = "ENTRY 01";
constexpr size_t kEntryRecordNameBytes = 13;
constexpr size_t kEntryRecordHeadBytes = 8 + kEntryRecordNameBytes + 4 + 2;

struct EntryRecord {
    std::string name;  // the file's name in the folder
    uint32_t position = 0;
    std::vector<uint8_t> old_bytes;
    std::vector<uint8_t> new_bytes;
};

std::string entry_record_path(const std::string& folder) { return folder + "\\" + kEntryRecordName; }

std::vector<uint8_t> entry_record_bytes(const EntryRecord& record) {
    std::vector<uint8_t> out;
    // Room for the whole record at once (version, name, position, length,
    // both byte runs, check sum).
    out.reserve(kEntryRecordVersion.size() + kEntryRecordNameBytes + 4 + 2 + record.old_bytes.size() +
                record.new_bytes.size() + 4);
    out.insert(out.end(), kEntryRecordVersion.begin(), kEntryRecordVersion.end());
    std::array<uint8_t, kEntryRecordNameBytes> name{};
    std::copy_n(record.name.begin(), std::min(record.name.size(), kEntryRecordNameBytes - 1), name.begin());
    out.insert(out.end(), name.begin(), name.end());
    put_u32(out, record.position);
    put_u16(out, static_cast<uint16_t>(record.new_bytes.size()));
    out.insert(out.end(), record.old_bytes.begin(), record.old_bytes.end());
    out.insert(out.end(), record.new_bytes.begin(), record.new_bytes.end());
    put_u32(out, crc32_of(out));
    return out;
}

// The intent; false when it is not whole.
bool parse_entry_record(std::span<const uint8_t> bytes, EntryRecord& record) {
    if (bytes.size() < kEntryRecordHeadBytes + kCommitCheckBytes || !has_text(bytes, kEntryRecordVersion)) return false;
    const size_t count = bytes[25] | bytes[26] << 8;
    if (count == 0 || count > kMaxRecordedEntryBytes) return false;
    const size_t checked = kEntryRecordHeadBytes + 2 * count;
    if (bytes.size() != checked + kCommitCheckBytes || crc32_of(bytes.first(checked)) != u32_at(bytes, checked)) {
        return false;
    }
    record.name = path_field(bytes, 8, kEntryRecordNameBytes);
    record.position = u32_at(bytes, 21);
    record.old_bytes.assign(bytes.begin() + kEntryRecordHeadBytes, bytes.begin() + kEntryRecordHeadBytes + count);
    record.new_bytes.assign(bytes.begin() + kEntryRecordHeadBytes + count, bytes.begin() + checked);
    return true;
}

bool write_at(FILE* file, int64_t position, std::span<const uint8_t> bytes) {
    return position >= 0 && std::fseek(file, static_cast<long>(position), SEEK_SET) == 0 &&
           std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size() && platform::dos_commit(file);
}

// Step 3: the intent removed and the folder committed.
void close_entry_record(const std::string& folder) {
    platform::dos_remove(entry_record_path(folder).c_str());
    platform::dos_commit_directory(folder.c_str());
}

// Bytes of a whole file of at most max_bytes; false when it can't be read
// whole. Its length is the open file's, never a directory search's, which
// may find another file of the name in other letter case.
bool read_file_bytes(const std::string& path, std::vector<uint8_t>& bytes, size_t max_bytes) {
    FILE* file = platform::dos_fopen(path.c_str(), "rb");
    if (file == nullptr) return false;
    const int64_t size_bytes = stream_size(file);
    bool whole = size_bytes >= 0 && static_cast<uint64_t>(size_bytes) <= max_bytes;
    if (whole) {
        bytes.resize(static_cast<size_t>(size_bytes));
        auto read = [&] { return bytes.empty() || std::fread(bytes.data(), 1, bytes.size(), file) == bytes.size() ? 0 : -1; };
        whole = platform::wait_for_disk_call(read) == 0;
    }
    platform::dos_fclose(file);
    return whole;
}

// Files are read for their CRC-32 block by block: a copy a record names may
// be of any size, and is never held whole in memory.
constexpr size_t kCrcBlockBytes = 65536;

// Length and CRC-32 of a file read to its end; false when it can't be read,
// or runs past max_bytes (what is read then stops there).
bool file_length_and_crc(const std::string& path, uint64_t max_bytes, uint64_t& length, uint32_t& crc) {
    FILE* file = platform::dos_fopen(path.c_str(), "rb");
    if (file == nullptr) return false;
    std::array<char, kCrcBlockBytes> block{};
    uint32_t running = 0xFFFFFFFFu;
    length = 0;
    bool whole = true;
    for (;;) {
        // A block on each of the disk's calls.
        size_t got = 0;
        auto read = [&] {
            got = std::fread(block.data(), 1, block.size(), file);
            return 0;
        };
        platform::wait_for_disk_call(read);
        length += got;
        if (length > max_bytes) {
            whole = false;
            break;
        }
        unsigned count = static_cast<unsigned>(got);
        if (count != 0) compress::update_crc32(block.data(), &count, &running);
        if (got < block.size()) {
            whole = std::ferror(file) == 0;
            break;
        }
    }
    platform::dos_fclose(file);
    crc = ~running;
    return whole;
}

// A record that waits is finished again at every store and show operation,
// and a copy it names may be of gigabytes: the check of a copy that large
// is remembered while the file is the same, unchanged (its identity the same
// before and after the reading, which takes longer than the host's clock of
// file changes takes to tick, so that a later change shows).
constexpr uint64_t kRememberedCheckBytes = 256u << 20;
struct CheckedCopy {
    std::string path;
    platform::DosFileIdentity identity;
    uint64_t size_bytes = 0;
    uint32_t crc = 0;
    bool recorded = false;
};
std::vector<CheckedCopy> checked_copies;
constexpr size_t kMaxCheckedCopies = 16;

// A new copy is the one a record names when its length and CRC-32 are the
// recorded ones; a copy longer than the record says is not read past that.
bool is_recorded_copy(const std::string& copy, const CommitEntry& entry) {
    // A plain file only: a link's identity is not that of the file it leads to.
    const bool large = entry.size_bytes >= kRememberedCheckBytes &&
                       platform::dos_entry_kind(copy.c_str()) == platform::DosEntryKind::file;
    const platform::DosFileIdentity before = large ? platform::dos_file_identity(copy.c_str()) : platform::DosFileIdentity{};
    if (large && before.file_number != 0) {
        for (const CheckedCopy& checked : checked_copies) {
            if (checked.path == copy && checked.identity == before && checked.size_bytes == entry.size_bytes &&
                checked.crc == entry.crc) {
                return checked.recorded;
            }
        }
    }
    uint64_t length = 0;
    uint32_t crc = 0;
    const bool recorded =
        file_length_and_crc(copy, entry.size_bytes, length, crc) && length == entry.size_bytes && crc == entry.crc;
    if (large && before.file_number != 0 && platform::dos_file_identity(copy.c_str()) == before) {
        std::erase_if(checked_copies, [&](const CheckedCopy& c) { return c.path == copy; });
        if (checked_copies.size() >= kMaxCheckedCopies) checked_copies.erase(checked_copies.begin());
        checked_copies.push_back({copy, before, entry.size_bytes, entry.crc, recorded});
    }
    return recorded;
}

// Step 4: the folder committed, and each folder in it that a removal of the
// record left (a rename commits its folders itself), then the record removed
// and the folder committed again. When a folder can't be committed the
// record stays: its next finishing finds every step made and makes each
// rename again (remake_rename) before it goes.
void close_commit(const std::string& folder, const std::vector<CommitEntry>& entries) {
    std::vector<std::string> subfolders;
    for (const CommitEntry& entry : entries) {
        const std::string left = folder_of(entry.to);
        if (entry.kind != kStepRemove || left.empty()) continue;
        if (std::find(subfolders.begin(), subfolders.end(), upper_path(left)) == subfolders.end()) {
            subfolders.push_back(upper_path(left));
        }
    }
    for (const std::string& subfolder : subfolders) {
        if (!platform::dos_commit_directory((folder + "\\" + subfolder).c_str())) return;
    }
    if (!platform::dos_commit_directory(folder.c_str())) return;
    platform::dos_remove(commit_record_path(folder).c_str());
    platform::dos_commit_directory(folder.c_str());
}

// What the steps of a commit made, as they are made.
struct StepsMade {
    bool made = false;  // a step was made now, not found made
    // A rename was made whose folder could not be committed after it: the
    // disk may not hold it, and the folder's next commit does not prove it
    // does (a host may report a failed write of a folder once and then hold
    // it as written), so the record stays until the rename is made again
    // (remake_rename). The first such file.
    std::string not_on_disk;
    bool remade = false;  // a rename found made was made again
    std::vector<std::string> not_recorded;  // copies there that are not the recorded ones
};

// The rename of a step found made (its file the recorded copy, its new copy
// gone or not the recorded one) made again, so that it is proven on the
// disk: the file copied to the new copy's name, committed and checked
// against the record, renamed over the file and the folder committed. A
// rename found made may be one whose folder commit failed (StepsMade), and
// only a rename whose folder commit succeeds is known to be on the disk. A
// cut leaves the file as it was and at most a new copy that is not the
// recorded one, which the next finishing writes anew. False, with the
// reason, when it can't be proven now.
bool remake_rename(const std::string& from, const std::string& to, const CommitEntry& entry, WaitingFile& file) {
    const std::string from_folder = folder_of(from);
    // A show update's staging folder may be gone since (the next save clears it).
    if (!from_folder.empty() && from_folder != folder_of(to) && !platform::dos_exists(from_folder.c_str())) {
        platform::dos_mkdir(from_folder.c_str());
    }
    if (!copy_first_bytes(to, from, entry.size_bytes) || !is_recorded_copy(from, entry)) {
        platform::dos_remove(from.c_str());
        file.reason = platform::DosReplaceError::disk_error;
        return false;
    }
    if (!platform::dos_replace(from.c_str(), to.c_str(), &file.reason)) return false;
    // A copy whose leaving is lost is the recorded one again, renamed by the next finishing.
    if (from_folder != folder_of(to)) platform::dos_commit_directory(from_folder.c_str());
    return true;
}

// One step, made or found made; false (with the reason) when it waits.
// Finishing a record (recorded_copy_only), a rename found made is made
// again (remake_rename), so that no record goes before each of its renames
// is known to be on the disk.
bool make_step(const std::string& folder, const CommitEntry& entry, CommitOperation operation, WaitingFile& file,
               bool recorded_copy_only, StepsMade& steps) {
    const std::string to = step_path(folder, entry.to);
    const platform::DiskFileNamed named(to.c_str());
    file = WaitingFile{to};
    file.operation = operation;
    if (entry.kind == kStepRemove) {
        if (!platform::dos_exists(to.c_str())) return true;
        if (!platform::dos_remove(to.c_str())) {
            file.reason = platform::DosReplaceError::refused;
            return false;
        }
        steps.made = true;
        return true;
    }
    const std::string from = step_path(folder, entry.from);
    if (recorded_copy_only) {
        // A copy that is gone was renamed already; one that is not the
        // recorded copy came later, after the recorded one was renamed, or
        // is one a remake cut short.
        const bool gone = !platform::dos_exists(from.c_str());
        const bool recorded = !gone && is_recorded_copy(from, entry);
        if (!recorded) {
            const bool plain = gone || platform::dos_entry_kind(from.c_str()) == platform::DosEntryKind::file;
            if (plain && is_recorded_copy(to, entry)) {
                if (!remake_rename(from, to, entry, file)) return false;
                steps.remade = true;
                file.reason = platform::DosReplaceError::none;
                return true;
            }
            if (!gone) steps.not_recorded.push_back(entry.from);
            return true;
        }
    }
    // A rename whose folder could not be committed after it is made: the
    // name holds the new file, and the record, kept, makes it again. A
    // finishing so left waits for the next one.
    if (!platform::dos_replace(from.c_str(), to.c_str(), &file.reason)) {
        if (file.reason != platform::DosReplaceError::not_on_disk) return false;
        steps.made = true;
        if (recorded_copy_only) return false;
        if (steps.not_on_disk.empty()) steps.not_on_disk = to;
    }
    file.reason = platform::DosReplaceError::none;
    steps.made = true;
    // The replacement commits the folder the file enters; a move between
    // two folders commits the one it leaves too.
    if (folder_of(from) != folder_of(to)) platform::dos_commit_directory(folder_of(from).c_str());
    return true;
}

// True when the file waits for the recorded commit of its folder.
bool any_waits(const std::string& path, const std::vector<WaitingFile>& waiting) {
    return std::any_of(waiting.begin(), waiting.end(),
                       [&](const WaitingFile& w) { return upper_path(w.path) == upper_path(path); });
}

// True when the file still waits for the recorded commit of its folder (the
// ini file: of data\, where a list save records it), once that commit was
// tried again.
bool waits_for_recorded_commit(const std::string& path) {
    const bool ini = upper_path(path) == upper_path(program_path(runtime::kIniFileName));
    const std::string folder = ini ? program_path("data") : folder_of(path);
    if (!platform::dos_exists(commit_record_path(folder).c_str())) return false;
    return any_waits(path, finish_recorded_commit(folder));
}

void remove_new_copies(std::span<const FileImage> files) {
    for (const FileImage& file : files) platform::dos_remove(sibling_path(file.path, kNewCopyExtension).c_str());
}

// Step 1; false (the copies gone, the file that failed in unwritten) when
// any copy can't be written whole. A copy outside the record's folder (the
// ini file's) has its folder committed too: the record's folder commit
// takes along only the copies in it.
bool write_new_copies(std::span<const FileImage> files, const std::string& folder, std::string& unwritten) {
    for (size_t i = 0; i < files.size(); ++i) {
        // A wait names the file the copy replaces, not the copy.
        const platform::DiskFileNamed named(files[i].path.c_str());
        const std::string new_copy = sibling_path(files[i].path, kNewCopyExtension);
        // A left-over copy that can't be kept aside stays where it is.
        if (!clear_new_copy_name(files[i].path, new_copy)) {
            remove_new_copies(files.first(i));
            unwritten = files[i].path;
            return false;
        }
        if (!write_file(new_copy, files[i].bytes) ||
            (folder_of(files[i].path) != folder && !platform::dos_commit_directory(folder_of(files[i].path).c_str()))) {
            remove_new_copies(files.first(i + 1));
            unwritten = files[i].path;
            return false;
        }
    }
    return true;
}

// A file's name in a record of the folder: a plain name in it, or the ini
// step's (whole_files.h); empty when the record may not name the file.
std::string recorded_name(const std::string& folder, const std::string& path, CommitOperation operation) {
    const std::string name = path.substr(name_start(path));
    if (folder_of(path) == folder) {
        // A name longer than the record's field is refused, never cut.
        const std::string new_copy = sibling_path(name, kNewCopyExtension);
        const bool fits = name.size() < kCommitPathBytes && new_copy.size() < kCommitPathBytes;
        return fits && is_confined(folder, name) && is_confined(folder, new_copy) ? name : std::string{};
    }
    const bool ini = upper_path(path) == upper_path(program_path(runtime::kIniFileName)) &&
                     is_ini_step(folder, operation, kStepRename, ini_step_copy(), ini_step_file());
    return ini ? ini_step_file() : std::string{};
}

// The path under the folder ("backup\mem.dat"); empty when it is not under it.
std::string path_under(const std::string& folder, const std::string& path) {
    const std::string head = upper_path(folder) + "\\";
    if (upper_path(path).rfind(head, 0) != 0) return {};
    const std::string rest = path.substr(head.size());
    return rest.size() < kCommitPathBytes && is_confined(folder, rest) ? rest : std::string{};
}

// The record's entries for the moves; false when a move lies outside the
// folder (a link on the way or at the name) or a new copy can't be read,
// that move's path in refused. A removal of a name that a rename of the
// same commit uses is left out: made again by a start after the rename, it
// would remove the new file.
bool commit_entries(const std::string& folder, std::span<const FileMove> moves, std::vector<CommitEntry>& entries,
                    std::string& refused) {
    const auto renamed = [&](const std::string& path) {
        return std::any_of(moves.begin(), moves.end(), [&](const FileMove& m) {
            return !m.from.empty() && (upper_path(m.from) == upper_path(path) || upper_path(m.to) == upper_path(path));
        });
    };
    for (const FileMove& move : moves) {
        CommitEntry entry;
        entry.to = path_under(folder, move.to);
        if (entry.to.empty()) {
            refused = move.to;
            return false;
        }
        if (move.from.empty()) {
            // A copy kept for the operator stays whatever a removal matches.
            if (renamed(move.to) || is_kept_copy(entry.to)) continue;
            entry.kind = kStepRemove;
        } else {
            entry.from = path_under(folder, move.from);
            uint64_t length = 0;
            if (entry.from.empty() || !file_length_and_crc(move.from, kMaxWrittenFileBytes, length, entry.crc)) {
                refused = move.from;
                return false;
            }
            entry.size_bytes = static_cast<uint32_t>(length);
        }
        entries.push_back(std::move(entry));
    }
    return !entries.empty() && entries.size() <= static_cast<size_t>(kMaxCommitSteps);
}

// Steps 2 to 4 for entries whose new copies are whole.
CommitResult commit_entries_recorded(const std::string& folder, const std::vector<CommitEntry>& entries,
                                     CommitOperation operation, BeforeCommit before_commit) {
    CommitResult result;
    // The record's waits, and the close's, name a file the commit replaces.
    const std::string first_file = step_path(folder, entries.front().to);
    const std::string last_file = step_path(folder, entries.back().to);
    // A record the start would refuse is never written.
    const bool refused = [&] {
        const platform::DiskFileNamed named(first_file.c_str());
        return std::any_of(entries.begin(), entries.end(), [&](const CommitEntry& entry) {
            return !is_ini_step(folder, operation, entry.kind, entry.from, entry.to) &&
                   !step_fault(operation, entry).empty();
        });
    }();
    if (refused || (before_commit != nullptr && !before_commit())) return result;
    const std::string record = commit_record_path(folder);
    Replaced recorded = Replaced::no;
    {
        const platform::DiskFileNamed named(first_file.c_str());
        // What runs before the record may not leave a commit of its own waiting.
        if (commit_waits(folder)) return result;
        recorded = replace_through_new_copy(record, commit_record_bytes(entries, operation));
    }
    if (recorded != Replaced::yes) {
        // A record not known to be on the disk commits nothing: a power cut
        // could keep renames made after it and lose it, a mix of the old set
        // and the new. It goes again, so that a start finds the old set
        // (or, where the disk kept it after all, the new one whole).
        if (recorded == Replaced::not_on_disk && platform::dos_remove(record.c_str())) {
            platform::dos_commit_directory(folder.c_str());
        }
        result.unwritten = sibling_path(record, kNewCopyExtension);
        return result;
    }
    result.committed = true;
    StepsMade steps;
    for (const CommitEntry& entry : entries) {
        WaitingFile waiting;
        if (!make_step(folder, entry, operation, waiting, false, steps)) result.waiting.push_back(waiting);
    }
    if (!steps.not_on_disk.empty()) {
        // The new set is the one the tables hold; the record stays until the
        // next finishing proves the rename, and the operator is told.
        result.not_on_disk = steps.not_on_disk;
        say_not_on_disk(steps.not_on_disk);
    } else if (result.waiting.empty()) {
        const platform::DiskFileNamed named(last_file.c_str());
        close_commit(folder, entries);
    }
    return result;
}

}  // namespace

bool replace_file(const std::string& path, std::span<const uint8_t> bytes) {
    const platform::DiskFileNamed named(path.c_str());
    // An in-place write of the folder that waits is finished first: the new
    // file holds what it switched to, and no older intent outlives the file.
    // A damaged file is replaced only once its copy is kept.
    if (!finish_recorded_entry(folder_of(path)) || waits_for_recorded_commit(path) || !copy_kept_before_write(path)) {
        return false;
    }
    const Replaced replaced = replace_through_new_copy(path, bytes);
    if (replaced == Replaced::no) return false;
    drop_whole_store(path);
    // The name holds the new file, which a restart loads: the tables that
    // made it keep it, and the operator is told it may not be on the disk.
    if (replaced == Replaced::not_on_disk) say_not_on_disk(path);
    return true;
}

FILE* open_in_place(const std::string& path) {
    if (!finish_recorded_entry(folder_of(path)) || waits_for_recorded_commit(path) || whole_store_wanted(path)) {
        return nullptr;
    }
    // Only the file of the name itself is written into, refused before a
    // byte is written: never what a symbolic link there leads to (a file
    // outside the program directory, one a dangling link would make), nor
    // a file of another name too (a hard link, which the console never
    // makes): the write would reach that name as well.
    platform::DosInPlaceRefusal refusal = platform::DosInPlaceRefusal::none;
    FILE* file = platform::dos_open_in_place(path.c_str(), &refusal);
    // A damaged file is written into only once its copy is kept; the
    // refusal is said by the writer's error (save_error_text).
    if (file != nullptr && !copy_kept_before_write(path)) {
        std::fclose(file);
        return nullptr;
    }
    switch (refusal) {
        case platform::DosInPlaceRefusal::link: report_file_or_say(path, "A LINK, NOT WRITTEN INTO", {}); break;
        case platform::DosInPlaceRefusal::other_link:
            report_file_or_say(path, "HAS ANOTHER LINK, NOT WRITTEN INTO", {});
            break;
        case platform::DosInPlaceRefusal::not_plain:
            report_file_or_say(path, not_a_file_text(path) + ", NOT WRITTEN INTO", {});
            break;
        default: break;
    }
    return file;
}

namespace {

// The files written in place through a recorded intent, by folder of the
// program directory: the index entries of the record files and the names
// of the preset masks in data\, the mixes of the colour files in lib\rgb.
// An intent naming any other file is refused.
constexpr std::array<std::string_view, 11> kDataFilesWrittenInPlace = {
    "MEM.DAT",    "PRESETS.DAT",  "MEMCUES.DAT", "CUEMEM.DAT",  "CUESEQ.DAT",  "CUEPLAYB.DAT",
    "MEMTHRSH.DAT", "DEF-PAN.DAT", "DEF-COL.DAT", "DEF-GOB.DAT", "DEF-EFF.DAT"};
constexpr std::array<std::string_view, 3> kColourFileExtensions = {".LEE", ".ROS", ".GAM"};
// The largest records a start reads: anything larger is not one.
constexpr size_t kMaxCommitRecordBytes = kCommitHeadBytes + kCommitOperationBytes +
                                         kMaxCommitSteps * kCommitEntryBytes + kCommitCheckBytes;
constexpr size_t kMaxEntryRecordBytes = kEntryRecordHeadBytes + 2 * kMaxRecordedEntryBytes + kCommitCheckBytes;

bool is_written_in_place(const std::string& folder, const std::string& name) {
    const std::string file = upper_path(name);
    const std::string where = upper_path(folder);
    if (where == upper_path(program_path("data"))) {
        return std::find(kDataFilesWrittenInPlace.begin(), kDataFilesWrittenInPlace.end(), file) !=
               kDataFilesWrittenInPlace.end();
    }
    if (where == upper_path(program_path("lib\\rgb"))) {
        const size_t dot = file.find('.');
        return dot != std::string::npos &&
               std::find(kColourFileExtensions.begin(), kColourFileExtensions.end(), std::string_view(file).substr(dot)) !=
                   kColourFileExtensions.end();
    }
    return false;
}

// A record as the start names it: its path under the program directory ("DATA\ENTRY.REC").
std::string record_label(const std::string& path) {
    const std::string home = upper_path(runtime::home_directory) + "\\";
    const std::string label = upper_path(path);
    return label.rfind(home, 0) == 0 ? label.substr(home.size()) : shown_file_name(path);
}

constexpr const char* kSecondRecordFault = "A SECOND RECORD IN OTHER LETTER CASE";

// A record refused, set aside (set_one_record_aside below), and with it
// its twin of the same name in other letter case when the twin is why.
void set_one_record_aside(const std::string& record, const std::string& fault, std::vector<RecordNote>* notes);
void set_record_and_case_twin_aside(const std::string& record, const std::string& fault, std::vector<RecordNote>* notes) {
    set_one_record_aside(record, fault, notes);
    if (fault == kSecondRecordFault && platform::dos_exists(record.c_str())) set_one_record_aside(record, fault, notes);
}

// How many entries of the folder the path's name matches in any letter case.
int entries_of_name(const std::string& path) {
    int count = 0;
    platform::DosFindData find;
    for (bool found = platform::dos_findfirst(path.c_str(), &find, platform::kDosAttrDirectory); found && count < 8;
         found = platform::dos_findnext(&find)) {
        ++count;
    }
    return count;
}

// Why the record at the path is no record the start can read; empty when it is a file.
std::string record_kind_fault(const std::string& path, size_t max_bytes) {
    switch (platform::dos_entry_kind(path.c_str())) {
        case platform::DosEntryKind::file: break;
        case platform::DosEntryKind::directory: return "A FOLDER, NOT A RECORD";
        case platform::DosEntryKind::link: return "A LINK, NOT A RECORD";
        default: return "NOT A FILE";
    }
    // Two records of the name in other letter case: which one the console
    // wrote can't be told (each is refused).
    if (entries_of_name(path) > 1) return kSecondRecordFault;
    (void)max_bytes;  // read_file_bytes refuses a longer one as not whole
    return {};
}

// Why the intent can't be finished on the file as it is (size_bytes long); empty when it can.
std::string intent_fault(const std::string& folder, const EntryRecord& record, int64_t size_bytes) {
    if (record.name.find('\\') != std::string::npos) return "NAMES A FILE OUTSIDE ITS FOLDER";
    if (!is_confined(folder, record.name)) return path_fault(record.name);
    const std::string name = shown_file_name(record.name);
    if (!is_written_in_place(folder, record.name)) return name + " IS NOT WRITTEN IN PLACE";
    // A file of another name too (a hard link): written in place, it would
    // change what that name shows, wherever it lies.
    if (platform::dos_link_count((folder + "\\" + record.name).c_str()) > 1) return name + " HAS ANOTHER LINK";
    if (size_bytes < 0 || int64_t{record.position} + static_cast<int64_t>(record.new_bytes.size()) > size_bytes) {
        return "SPAN PAST THE END OF " + name;
    }
    return {};
}

// The intent of a folder read whole; empty when it is, else why not.
std::string read_intent(const std::string& folder, EntryRecord& record) {
    const std::string intent = entry_record_path(folder);
    if (!platform::dos_exists(intent.c_str())) return "NOT THERE";
    std::string fault = record_kind_fault(intent, kMaxEntryRecordBytes);
    std::vector<uint8_t> bytes;
    if (fault.empty() && (!read_file_bytes(intent, bytes, kMaxEntryRecordBytes) || !parse_entry_record(bytes, record))) {
        fault = "NOT WHOLE";
    }
    return fault;
}

// The commit record of a folder read whole, every path it names in the
// folder; empty when it is, else why not.
std::string read_commit(const std::string& folder, std::vector<CommitEntry>& entries, CommitOperation& operation) {
    const std::string record = commit_record_path(folder);
    std::string fault = record_kind_fault(record, kMaxCommitRecordBytes);
    std::vector<uint8_t> bytes;
    int operation_byte = -1;
    if (fault.empty() && (!read_file_bytes(record, bytes, kMaxCommitRecordBytes) ||
                          !parse_commit_record(bytes, entries, operation, operation_byte))) {
        fault = "NOT WHOLE";
    }
    for (const CommitEntry& entry : entries) {
        if (!fault.empty() || is_ini_step(folder, operation, entry.kind, entry.from, entry.to)) continue;
        if (!is_confined(folder, entry.to)) {
            fault = path_fault(entry.to);
        } else if (entry.kind == kStepRename && !is_confined(folder, entry.from)) {
            fault = path_fault(entry.from);
        }
    }
    if (fault.empty() && operation_byte >= 0 && operation == CommitOperation::unknown) {
        fault = "AN UNKNOWN OPERATION (" + std::to_string(operation_byte) + ")";
    }
    // Only the data folder holds commits.
    if (fault.empty() && upper_path(folder) != upper_path(program_path("data"))) fault = "NO OPERATION COMMITS HERE";
    for (const CommitEntry& entry : entries) {
        if (!fault.empty()) break;
        if (!is_ini_step(folder, operation, entry.kind, entry.from, entry.to)) fault = step_fault(operation, entry);
        // A new copy of another name too (a hard link): renamed in, later
        // writes into the file would change what that name shows.
        const std::string from = step_path(folder, entry.from);
        if (fault.empty() && entry.kind == kStepRename && platform::dos_link_count(from.c_str()) > 1) {
            fault = shown_file_name(entry.from) + " HAS ANOTHER LINK";
        }
    }
    return fault;
}

// A record refused: renamed to the first free NAME.Knn beside it (a folder
// or a link as it is), so that nothing of it is done now or later.
void set_one_record_aside(const std::string& record, const std::string& fault, std::vector<RecordNote>* notes) {
    const std::string kept = free_kept_name(record);
    if (!kept.empty()) note_copy_to_keep(kept);
    const bool set_aside = !kept.empty() && platform::dos_rename(record.c_str(), kept.c_str());
    if (set_aside) platform::dos_commit_directory(folder_of(record).c_str());
    if (notes == nullptr) return;
    notes->push_back({record_label(record) + ": " + fault + ", REFUSED" +
                          (set_aside ? "" : kept.empty() ? ", LEFT AS IT WAS (NO FREE NAME K01-K99)" : ", LEFT AS IT WAS"),
                      set_aside ? kept : std::string{}, true});
}

}  // namespace

bool write_in_place_recorded(FILE* file, const std::string& path, int64_t position, std::span<const uint8_t> bytes) {
    const platform::DiskFileNamed named(path.c_str());
    if (bytes.empty() || bytes.size() > kMaxRecordedEntryBytes || position < 0 || position > INT32_MAX) return false;
    const std::string folder = folder_of(path);
    EntryRecord record;
    record.name = path.substr(name_start(path));
    if (record.name.size() >= kEntryRecordNameBytes) return false;  // refused, never cut
    record.position = static_cast<uint32_t>(position);
    record.new_bytes.assign(bytes.begin(), bytes.end());
    // The start finishes only an intent that it would take: one for a file
    // written in place, its span inside the file as it is.
    const int64_t size_bytes = stream_size(file);
    if (!intent_fault(folder, record, size_bytes).empty()) return false;
    record.old_bytes.assign(bytes.size(), 0);
    if (std::fseek(file, static_cast<long>(position), SEEK_SET) != 0 ||
        std::fread(record.old_bytes.data(), 1, record.old_bytes.size(), file) != record.old_bytes.size()) {
        return false;
    }
    // Through a new copy: an intent is whole whenever it is there, so that a
    // damaged one is never taken for a cut one.
    const std::string intent = entry_record_path(folder);
    const std::string new_copy = sibling_path(intent, kNewCopyExtension);
    if (platform::dos_exists(intent.c_str())) return false;
    if (!write_file(new_copy, entry_record_bytes(record)) || !platform::dos_rename(new_copy.c_str(), intent.c_str())) {
        platform::dos_remove(new_copy.c_str());
        return false;
    }
    if (!platform::dos_commit_directory(folder.c_str())) {
        platform::dos_remove(intent.c_str());
        return false;
    }
    if (write_at(file, position, bytes)) close_entry_record(folder);
    return true;
}

namespace {

// True when the open file holds, over the intent's span, each byte old or
// new: the write was cut there. Anything else: the intent does not belong
// to the file as it is.
bool holds_old_or_new_bytes(FILE* file, const EntryRecord& record) {
    std::vector<uint8_t> there(record.new_bytes.size(), 0);
    if (std::fseek(file, static_cast<long>(record.position), SEEK_SET) != 0 ||
        std::fread(there.data(), 1, there.size(), file) != there.size()) {
        return false;
    }
    for (size_t i = 0; i < there.size(); ++i) {
        if (there[i] != record.old_bytes[i] && there[i] != record.new_bytes[i]) return false;
    }
    return true;
}

// The same for the file at the DOS path.
bool file_holds_old_or_new_bytes(const std::string& path, const EntryRecord& record) {
    FILE* file = platform::dos_fopen(path.c_str(), "rb");
    if (file == nullptr) return false;
    const bool fits = holds_old_or_new_bytes(file, record);
    std::fclose(file);
    return fits;
}

}  // namespace

void overlay_recorded_entry(const std::string& path, int64_t position, std::span<uint8_t> bytes) {
    const std::string folder = folder_of(path);
    EntryRecord record;
    uint64_t size_bytes = 0;
    // Only an intent the start would finish: one it refuses is never read as the file's.
    if (!read_intent(folder, record).empty() || upper_path(record.name) != upper_path(path.substr(name_start(path))) ||
        !lookup_file_size(path, size_bytes) || !intent_fault(folder, record, size_bytes).empty() ||
        !file_holds_old_or_new_bytes(path, record)) {
        return;
    }
    for (size_t i = 0; i < bytes.size(); ++i) {
        const int64_t at = position + static_cast<int64_t>(i) - static_cast<int64_t>(record.position);
        if (at >= 0 && at < static_cast<int64_t>(record.new_bytes.size())) bytes[i] = record.new_bytes[static_cast<size_t>(at)];
    }
}

namespace {

// The intent of a folder finished (whole_files.h); false while it waits.
// What was finished or refused goes to the notes when they are given.
bool finish_entry_record(const std::string& folder, std::vector<RecordNote>* notes) {
    const std::string intent = entry_record_path(folder);
    if (!platform::dos_exists(intent.c_str())) {
        // A new copy of an intent that never took its name: nothing was written in place.
        platform::dos_remove(sibling_path(intent, kNewCopyExtension).c_str());
        return true;
    }
    EntryRecord record;
    std::string fault = read_intent(folder, record);
    const std::string path = folder + "\\" + record.name;
    uint64_t size_bytes = 0;
    if (fault.empty() && is_confined(folder, record.name) && !lookup_file_size(path, size_bytes)) {
        fault = shown_file_name(path) + (platform::dos_exists(path.c_str()) ? " IS NOT A FILE" : " IS NOT THERE");
    }
    if (fault.empty()) fault = intent_fault(folder, record, size_bytes);
    platform::DosInPlaceRefusal refusal = platform::DosInPlaceRefusal::none;
    FILE* file = fault.empty() ? platform::dos_open_in_place(path.c_str(), &refusal) : nullptr;
    // A link or another name that came since the checks is refused as they refuse it.
    if (refusal == platform::DosInPlaceRefusal::link) fault = path_fault(record.name);
    if (refusal == platform::DosInPlaceRefusal::other_link) fault = shown_file_name(path) + " HAS ANOTHER LINK";
    if (fault.empty() && file == nullptr) return false;  // the file can't be written now: the intent waits
    if (file != nullptr) {
        const bool ours = holds_old_or_new_bytes(file, record);
        const bool written = ours && write_at(file, record.position, record.new_bytes);
        const bool closed = std::fclose(file) == 0;
        if (!ours) {
            fault = "DOES NOT FIT THE FILE AS IT IS";
        } else if (!written || !closed) {
            return false;
        } else {
            close_entry_record(folder);
            if (notes != nullptr) notes->push_back({shown_file_name(path) + ": ITS LAST CHANGE WAS FINISHED AT THIS START", {}});
            return !platform::dos_exists(intent.c_str());
        }
    }
    set_record_and_case_twin_aside(intent, fault, notes);
    return !platform::dos_exists(intent.c_str());
}

// What a start says of a commit it closed: finished now, found finished (a
// start cut before the record went), or, where a new copy there is not the
// one recorded (its length or CRC-32 differ: it came later, or is damaged),
// that copy named as not used: "THE LAST SHOW LOAD: NEW COPY MEM.DA NOT AS
// RECORDED, NOT USED, RECORD REMOVED".
std::string finished_commit_text(CommitOperation operation, bool made, const std::vector<std::string>& not_recorded) {
    const std::string what = commit_operation_text(operation);
    if (not_recorded.empty()) return what + (made ? " WAS FINISHED AT THIS START" : " WAS FOUND FINISHED, ITS RECORD REMOVED");
    std::string copies = shown_file_name(not_recorded.front());
    if (not_recorded.size() > 1) copies += " +" + std::to_string(not_recorded.size() - 1);
    return what + ": NEW COPY " + copies + " NOT AS RECORDED, NOT USED, " +
           (made ? "THE REST FINISHED AT THIS START" : "RECORD REMOVED");
}

// The commit recorded in a folder finished (whole_files.h); the files that
// still wait. What was finished or refused goes to the notes when given.
std::vector<WaitingFile> finish_commit_record(const std::string& folder, std::vector<RecordNote>* notes) {
    finish_entry_record(folder, notes);
    std::vector<WaitingFile> waiting;
    const std::string record = commit_record_path(folder);
    if (!platform::dos_exists(record.c_str())) {
        // A record whose own new copy was cut short: no commit was made.
        platform::dos_remove(sibling_path(record, kNewCopyExtension).c_str());
        return waiting;
    }
    std::vector<CommitEntry> entries;
    CommitOperation operation = CommitOperation::unknown;
    const std::string fault = read_commit(folder, entries, operation);
    if (!fault.empty()) {
        // What it names can't be trusted: nothing of it is done, the files
        // stay as they are, and the record is kept for a look (each record
        // of the name, when there are two in other letter case).
        set_record_and_case_twin_aside(record, fault, notes);
        return waiting;
    }
    StepsMade steps;
    for (const CommitEntry& entry : entries) {
        WaitingFile file;
        if (!make_step(folder, entry, operation, file, true, steps)) waiting.push_back(file);
    }
    if (waiting.empty()) {
        close_commit(folder, entries);
        if (notes != nullptr) {
            notes->push_back({finished_commit_text(operation, steps.made || steps.remade, steps.not_recorded), {}});
        }
    }
    return waiting;
}

}  // namespace

namespace {

// Records refused while the show runs, by a store or an operation that
// found one before writing its own (another program placed it): named as
// the start names them, with the copy kept. Nothing of them was done.
void say_refused_records(const std::vector<RecordNote>& notes) {
    for (const RecordNote& note : notes) {
        if (note.refused) report_file_or_say({}, note.text, note.kept_copy);
    }
}

}  // namespace

bool finish_recorded_entry(const std::string& folder) {
    std::vector<RecordNote> notes;
    const bool finished = finish_entry_record(folder, &notes);
    say_refused_records(notes);
    return finished;
}

CommitResult replace_files_together(std::span<const FileImage> files, CommitOperation operation,
                                    BeforeCommit before_commit) {
    CommitResult result;
    if (files.empty() || files.size() > static_cast<size_t>(kMaxCommitFiles)) return result;
    const std::string folder = folder_of(files.front().path);
    std::vector<CommitEntry> entries;
    {
        // The waits before the new copies name the first file the commit replaces.
        const platform::DiskFileNamed named(files.front().path.c_str());
        for (const FileImage& file : files) {
            CommitEntry entry;
            entry.to = recorded_name(folder, file.path, operation);
            if (entry.to.empty()) {
                // Never replaced through a link at its name: said, and named by the caller's error.
                result.unwritten = file.path;
                if (platform::dos_entry_kind(file.path.c_str()) == platform::DosEntryKind::link) {
                    report_file_or_say(file.path, "A LINK, NOT REPLACED", {});
                }
                return result;
            }
            entry.from = sibling_path(entry.to, kNewCopyExtension);
            entry.size_bytes = static_cast<uint32_t>(file.bytes.size());
            entry.crc = crc32_of(file.bytes);
            entries.push_back(std::move(entry));
        }
        result.waiting = finish_recorded_commit(folder);
        if (!result.waiting.empty()) return result;
        // A list whose name a folder (or a FIFO, a device) holds could never be
        // renamed into place: the ini file would name a list that is not there.
        // Refused whole, nothing touched.
        if (operation == CommitOperation::timecode_list_save) {
            for (const FileImage& file : files) {
                if (not_a_file_text(file.path).empty()) continue;
                result.unwritten = file.path;
                return result;
            }
        }
        // A damaged file is replaced only once its copy is kept.
        for (const FileImage& file : files) {
            if (copy_kept_before_write(file.path)) continue;
            result.unwritten = file.path;
            return result;
        }
    }
    if (!write_new_copies(files, folder, result.unwritten)) return result;
    result = commit_entries_recorded(folder, entries, operation, before_commit);
    if (!result.committed) {
        remove_new_copies(files);
        return result;
    }
    // The new set is the saved one; a file whose rename waits is written by nothing until it is made.
    for (const FileImage& file : files) drop_whole_store(file.path);
    return result;
}

CommitResult commit_file_moves(const std::string& folder, std::span<const FileMove> moves, CommitOperation operation,
                               BeforeCommit before_commit) {
    CommitResult result;
    result.waiting = finish_recorded_commit(folder);
    std::vector<CommitEntry> entries;
    if (!result.waiting.empty() || !commit_entries(folder, moves, entries, result.unwritten)) return result;
    return commit_entries_recorded(folder, entries, operation, before_commit);
}

bool commit_waits(const std::string& folder) { return platform::dos_exists(commit_record_path(folder).c_str()); }

std::vector<WaitingFile> finish_recorded_commit(const std::string& folder) {
    std::vector<RecordNote> notes;
    std::vector<WaitingFile> waiting = finish_commit_record(folder, &notes);
    say_refused_records(notes);
    return waiting;
}

StartRecords finish_work_records(const std::string& folder) {
    StartRecords result;
    result.waiting = finish_commit_record(folder, &result.notes);
    return result;
}

namespace {

// True when the intent of the folder is one the start or a store refuses
// (finish_entry_record's checks, the file only read).
bool intent_refused(const std::string& folder) {
    EntryRecord record;
    if (!read_intent(folder, record).empty()) return true;
    const std::string path = folder + "\\" + record.name;
    uint64_t size_bytes = 0;
    if (!is_confined(folder, record.name) || !lookup_file_size(path, size_bytes)) return true;
    return !intent_fault(folder, record, size_bytes).empty() || !file_holds_old_or_new_bytes(path, record);
}

}  // namespace

std::string refused_record_left(const std::string& path) {
    // The ini file is committed by a record in data\, as waits_for_recorded_commit has it.
    const bool ini = upper_path(path) == upper_path(program_path(runtime::kIniFileName));
    const std::string folder = ini ? program_path("data") : folder_of(path);
    const std::string intent = entry_record_path(folder);
    const std::string record = commit_record_path(folder);
    std::vector<CommitEntry> entries;
    CommitOperation operation = CommitOperation::unknown;
    std::string left;
    if (platform::dos_exists(intent.c_str()) && free_kept_name(intent).empty() && intent_refused(folder)) {
        left = intent;
    } else if (platform::dos_exists(record.c_str()) && free_kept_name(record).empty() &&
               !read_commit(folder, entries, operation).empty()) {
        left = record;
    }
    return left.empty() ? std::string{} : shown_file_name(left) + " LEFT AS IT WAS (NO FREE NAME K01-K99)";
}

const char* commit_operation_text(CommitOperation operation) {
    switch (operation) {
        case CommitOperation::unknown: return "AN EARLIER SAVE OR LOAD";
        case CommitOperation::setup_save: return "THE LAST SETUP SAVE";
        case CommitOperation::setup_backup: return "THE BACKUP OF THE LAST SETUP SAVE";
        case CommitOperation::show_load: return "THE LAST SHOW LOAD";
        case CommitOperation::show_update: return "THE LAST SHOW SAVE";
        case CommitOperation::pointcue_store: return "THE LAST POINT CUE STORE";
        case CommitOperation::sequence_store: return "THE LAST SEQUENCE STORE";
        case CommitOperation::settings_store: return "THE LAST SETTINGS STORE";
        case CommitOperation::midi_codes_store: return "THE LAST MIDI CODES STORE";
        case CommitOperation::timecode_list_save: return "THE LAST TIMECODE LIST SAVE";
        case CommitOperation::cue_clear: return "THE LAST CUE CLEAR";
        case CommitOperation::cue_copy: return "THE LAST CUE COPY";
    }
    return "AN EARLIER SAVE OR LOAD";
}

const char* replace_error_text(platform::DosReplaceError reason) {
    switch (reason) {
        case platform::DosReplaceError::none: return "";
        case platform::DosReplaceError::no_copy: return "ITS NEW COPY IS MISSING";
        case platform::DosReplaceError::folder: return "FOLDER IN THE WAY";
        case platform::DosReplaceError::refused: return "ACCESS DENIED";
        case platform::DosReplaceError::disk_error: return "DISK ERROR";
        case platform::DosReplaceError::not_on_disk: return "MAY NOT BE ON THE DISK";
    }
    return "DISK ERROR";
}

std::string waiting_file_text(const WaitingFile& file) {
    return std::string("NOT YET REPLACED BY ") + commit_operation_text(file.operation) + " (" +
           replace_error_text(file.reason) + ")";
}

namespace {

// The bytes a copy kept of a file of size_bytes holds: the file's first.
uint64_t kept_bytes_of(uint64_t size_bytes) { return std::min(size_bytes, kKeptCopyMostBytes); }

// The file's first size_bytes bytes copied to its work name beside the
// copy (made fresh, never through a link), committed, its length checked,
// then renamed to the copy's name, which must be free, and the folder
// committed: a copy kept under its name is whole whenever a cut comes, and
// one cut short stays a work file that the next start removes
// (remove_left_over_kept_copies). False, the work file gone, when anything fails.
bool copy_whole_file(const std::string& from, const std::string& to, uint64_t size_bytes) {
    const std::string work = sibling_path(to, kKeptCopyWorkExtension);
    if (!copy_first_bytes(from, work, size_bytes) || !platform::dos_rename(work.c_str(), to.c_str())) {
        platform::dos_remove(work.c_str());
        return false;
    }
    // The copy's name is on the disk once its folder is committed: a copy
    // named in a report is never one a power cut loses.
    if (platform::dos_commit_directory(folder_of(to).c_str())) return true;
    platform::dos_remove(to.c_str());
    return false;
}

}  // namespace

std::string keep_copy(const std::string& path) {
    uint64_t size_bytes = 0;
    if (!lookup_file_size(path, size_bytes)) return {};
    const std::string kept = free_kept_name(path);
    if (kept.empty()) return {};
    note_copy_to_keep(kept);
    return copy_whole_file(path, kept, kept_bytes_of(size_bytes)) ? kept : std::string{};
}

std::string keep_copy_once(const std::string& path) {
    const std::string first_free = free_kept_name(path);
    std::string newest;
    for (int k = 1; k <= kKeptCopies; ++k) {
        const std::string kept = kept_name(path, k);
        if (kept == first_free) break;
        newest = kept;
    }
    uint64_t size_bytes = 0;
    uint64_t newest_bytes = 0;
    if (!newest.empty() && lookup_file_size(path, size_bytes) && lookup_file_size(newest, newest_bytes) &&
        newest_bytes == kept_bytes_of(size_bytes) && first_bytes_equal(path, newest, newest_bytes)) {
        return newest;
    }
    return keep_copy(path);
}

namespace {

// The files whose writes wait for their copy, as upper-case DOS paths.
std::vector<std::string> files_waiting_for_copy;

}  // namespace

void hold_writes_for_copy(const std::string& path) {
    if (!writes_wait_for_copy(path)) files_waiting_for_copy.push_back(upper_path(path));
}

void release_writes_for_copy(const std::string& path) {
    std::erase(files_waiting_for_copy, upper_path(path));
}

bool writes_wait_for_copy(const std::string& path) {
    return std::find(files_waiting_for_copy.begin(), files_waiting_for_copy.end(), upper_path(path)) !=
           files_waiting_for_copy.end();
}

bool copy_kept_before_write(const std::string& path) {
    if (!writes_wait_for_copy(path) || keep_copy_once(path).empty()) return !writes_wait_for_copy(path);
    release_writes_for_copy(path);
    return true;
}

namespace {

// The files whose next store writes them whole, as upper-case DOS paths.
std::vector<std::string> files_stored_whole;

}  // namespace

void want_whole_store(const std::string& path) {
    if (!whole_store_wanted(path)) files_stored_whole.push_back(upper_path(path));
}

void drop_whole_store(const std::string& path) { std::erase(files_stored_whole, upper_path(path)); }

bool whole_store_wanted(const std::string& path) {
    return std::find(files_stored_whole.begin(), files_stored_whole.end(), upper_path(path)) != files_stored_whole.end();
}

void release_every_write_for_copy() {
    files_waiting_for_copy.clear();
    files_stored_whole.clear();
}

void reset_whole_files_globals() {
    checked_copies.clear();
    files_waiting_for_copy.clear();
    files_stored_whole.clear();
}

std::string set_aside(const std::string& path) {
    const std::string aside = free_kept_name(path);
    return !aside.empty() && set_aside_as(path, aside) ? aside : std::string{};
}

bool set_aside_as(const std::string& path, const std::string& aside) {
    note_copy_to_keep(aside);
    if (!platform::dos_rename(path.c_str(), aside.c_str())) return false;
    platform::dos_commit_directory(folder_of(path).c_str());
    return true;
}

std::vector<std::string> free_kept_names(const std::string& path) {
    // Every entry the search matches, whatever it is (a folder, a link, a FIFO).
    platform::DosFindData find;
    platform::dos_findfirst(sibling_path(path, ".k??").c_str(), &find, platform::kDosAttrDirectory);
    std::vector<std::string> taken;
    for (const std::string& name : find.names) taken.push_back(shown_file_name(name));
    std::vector<std::string> free;
    for (int k = 1; k <= kKeptCopies; ++k) {
        const std::string kept = kept_name(path, k);
        if (std::find(taken.begin(), taken.end(), shown_file_name(kept)) == taken.end()) free.push_back(kept);
    }
    return free;
}

void remove_unrecorded_ini_copy() {
    const std::string ini = program_path(runtime::kIniFileName);
    const std::string new_copy = sibling_path(ini, kNewCopyExtension);
    // While the ini file is missing its new copy may be its only copy.
    if (commit_waits(program_path("data")) || platform::dos_entry_kind(ini.c_str()) != platform::DosEntryKind::file) {
        return;
    }
    if (platform::dos_exists(new_copy.c_str()) && platform::dos_remove(new_copy.c_str())) {
        platform::dos_commit_directory(runtime::home_directory.c_str());
    }
}

void remove_left_over_new_copy(const std::string& path) {
    const std::string new_copy = sibling_path(path, kNewCopyExtension);
    if (platform::dos_entry_kind(new_copy.c_str()) == platform::DosEntryKind::file && platform::dos_remove(new_copy.c_str())) {
        platform::dos_commit_directory(folder_of(path).c_str());
    }
}

bool restore_replaced_file(const std::string& path, std::vector<RecordNote>* notes) {
    const std::string old_copy = sibling_path(path, kOldCopyExtension);
    if (platform::dos_exists(path.c_str()) || !platform::dos_exists(old_copy.c_str())) return false;
    const auto name_it = [&](const std::string& what, const std::string& kept) {
        hold_report_for_start(old_copy, what, {});
        if (notes != nullptr) notes->push_back({shown_file_name(old_copy) + ": " + what, kept, false});
    };
    // Only a plain file of one name was ever an old copy: anything else (a
    // link that may lead out of the folder, a folder, a FIFO) would be read
    // as the file. It stays where it is, named.
    if (platform::dos_entry_kind(old_copy.c_str()) != platform::DosEntryKind::file ||
        platform::dos_link_count(old_copy.c_str()) != 1) {
        name_it("NOT A PLAIN FILE, NOT PUT BACK", {});
        return false;
    }
    // Put back, a copy that does not open for reading would be taken for a
    // missing file and made anew over: it is kept as NAME.Knn with its bytes
    // (or left at its name), named.
    FILE* readable = platform::dos_fopen(old_copy.c_str(), "rb");
    if (readable == nullptr) {
        const std::string aside = set_aside(old_copy);
        name_it(aside.empty() ? "NOT READABLE, NOT PUT BACK" : "NOT READABLE, NOT PUT BACK, SET ASIDE AS " + shown_file_name(aside), {});
        return false;
    }
    std::fclose(readable);
    if (!platform::dos_rename(old_copy.c_str(), path.c_str())) return false;
    // The file is back under its name once the folder is on the disk.
    platform::dos_commit_directory(folder_of(path).c_str());
    return true;
}

std::string not_a_file_text(const std::string& path) {
    platform::DosEntryKind kind = platform::dos_entry_kind(path.c_str());
    const bool link = kind == platform::DosEntryKind::link;
    if (link) kind = platform::dos_entry_kind(path.c_str(), true);
    std::string what;
    switch (kind) {
        // A link that leads nowhere reads as no file and is written
        // through as none: named as what it is.
        case platform::DosEntryKind::none: return link ? "A LINK THAT LEADS NOWHERE, NOT A FILE" : std::string{};
        case platform::DosEntryKind::file: return {};
        case platform::DosEntryKind::directory: what = "A FOLDER"; break;
        case platform::DosEntryKind::fifo: what = "A FIFO"; break;
        case platform::DosEntryKind::socket: what = "A SOCKET"; break;
        case platform::DosEntryKind::device: what = "A DEVICE"; break;
        default: what = "NO FILE"; break;
    }
    return (link ? "A LINK TO " + what : what) + ", NOT A FILE";
}

std::string shown_file_name(const std::string& path) {
    std::string name = path.substr(name_start(path));
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return name;
}

int64_t size_if_grown_past(int64_t file_size, int64_t records_end) {
    return file_size - records_end > static_cast<int64_t>(kKeptCopyMostBytes) ? file_size : 0;
}

}  // namespace datafiles
