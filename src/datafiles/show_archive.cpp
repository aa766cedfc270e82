#include "datafiles/show_archive.h"

#include <algorithm>
#include <cctype>
#include <cstdint>

#include "datafiles/compress/implode.h"
#include "datafiles/case_twins.h"
#include "datafiles/file_moves.h"
#include "datafiles/load_report.h"
#include "datafiles/show_files.h"
#include "datafiles/whole_files.h"
#include "memcheck/memcheck.h"
#include "platform/dos_files.h"
#include "platform/machine.h"
#include "platform/work_steps.h"
#include "runtime/long_work.h"
#include "setup/setup_data.h"
#include "ui/helpers.h"
#include "ui/message_line.h"

namespace datafiles {

namespace {

constexpr uint32_t kCrcStart = 0xFFFFFFFFu;
constexpr int32_t kErrorBeep_Hz = 400;
constexpr uint32_t kErrorBeep_ms = 2000;
constexpr size_t kCopyBlockBytes = 4096;
// An expanded entry is written in blocks of this size: a few writes per file.
constexpr size_t kExpandBlockBytes = 65536;
constexpr std::string_view kCharactersDosRefuses = "\"*+,/:;<=>?[\\]|";
// The old archive kept on drive C: as data\<name>.KEP while a new one is
// written over it, and after, when it could not be written back.
constexpr const char* kKeptArchiveExtension = ".KEP";
// The new archive of that save, kept beside the old one's copy as
// data\<name>.$$N until the floppy holds a whole archive again: a start
// tells by it which of the two the floppy holds, whatever floppy save or
// load used the work file temp.cmp meanwhile.
constexpr const char* kKeptNewArchiveExtension = ".$$N";
// Where an earlier version kept that copy; never deleted (optimize_data_at_start).
constexpr const char* kEarlierKeptArchiveName = "temp.old";
// The work files a load leaves: staging names and earlier copies.
constexpr std::array<const char*, 4> kLoadWorkFiles = {"*.ls", "*.da", "*.bak", "*.de"};

uint32_t u32_at(std::span<const uint8_t> bytes, size_t at) {
    return uint32_t{bytes[at]} | uint32_t{bytes[at + 1]} << 8 | uint32_t{bytes[at + 2]} << 16 |
           uint32_t{bytes[at + 3]} << 24;
}
uint16_t u16_at(std::span<const uint8_t> bytes, size_t at) {
    return static_cast<uint16_t>(bytes[at] | bytes[at + 1] << 8);
}
void put_u32(std::span<uint8_t> bytes, size_t at, uint32_t value) {
    for (size_t i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
}
void put_u16(std::span<uint8_t> bytes, size_t at, uint16_t value) {
    bytes[at] = static_cast<uint8_t>(value);
    bytes[at + 1] = static_cast<uint8_t>(value >> 8);
}

char upper(char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); }

// One part (name or extension) against its pattern part.
bool part_matches(std::string_view pattern, std::string_view part) {
    size_t i = 0;
    for (; i < pattern.size(); ++i) {
        if (pattern[i] == '*') return true;
        if (i >= part.size()) return false;
        if (pattern[i] != '?' && upper(pattern[i]) != upper(part[i])) return false;
    }
    return i == part.size();
}

std::string_view name_part(std::string_view name) { return name.substr(0, name.find('.')); }
std::string_view extension_part(std::string_view name) {
    const size_t dot = name.find('.');
    return dot == std::string_view::npos ? std::string_view{} : name.substr(dot + 1);
}

void beep_error() { ui::beep_interruptible(ui::kErrorTone_hz, ui::kErrorTone_ms); }

// The load failure tone sounds whether the beeper is on or not; a job's tone
// asked meanwhile waits for its end.
void sound_load_failure() { ui::beep_even_with_beeper_off(kErrorBeep_Hz, kErrorBeep_ms); }

// Every call of an archive's streams (a read, a write, a seek, a close) is
// the disk's, beside the show's frames in a save's or a load's long work:
// on a slow disk none of them stands the stage.
bool write_all(FILE* file, const void* bytes, size_t count) {
    return count == 0 || platform::dos_fwrite(bytes, count, file) == count;
}

bool seek_on_disk(FILE* file, long offset, int whence) {
    auto seek = [&] { return std::fseek(file, offset, whence); };
    return platform::wait_for_disk_call(seek) == 0;
}

long tell_on_disk(FILE* file) {
    long at = -1;
    auto tell = [&] {
        at = std::ftell(file);
        return 0;
    };
    platform::wait_for_disk_call(tell);
    return at;
}

int64_t size_on_disk(FILE* file) {
    int64_t size = -1;
    auto measure = [&] {
        size = stream_size(file);
        return 0;
    };
    platform::wait_for_disk_call(measure);
    return size;
}

EntryRead next_entry(FILE* archive, int64_t archive_size, ArchiveEntryHeader& header, std::string& name) {
    EntryRead read = EntryRead::error;
    auto call = [&] {
        read = read_archive_entry(archive, archive_size, header, name);
        return 0;
    };
    platform::wait_for_disk_call(call);
    return read;
}

bool write_pending(ArchiveIoState& state) {
    const bool written = write_all(state.output, state.pending.data(), state.pending.size());
    state.pending.clear();
    return written;
}

// Copies count bytes from one stream to the other.
bool copy_bytes(FILE* from, FILE* to, uint32_t count) {
    std::array<char, kCopyBlockBytes> block{};
    while (count > 0) {
        const size_t want = std::min<size_t>(count, block.size());
        auto move = [&] {
            return std::fread(block.data(), 1, want, from) == want && std::fwrite(block.data(), 1, want, to) == want ? 0 : -1;
        };
        if (platform::wait_for_disk_call(move) != 0) return false;
        count -= static_cast<uint32_t>(want);
        runtime::let_show_run_and_end_on_quit();
    }
    return true;
}

// Compresses one file of the data folder into the archive at its end.
void compress_one_file(ArchiveIoState& state, const platform::DosFindData& found) {
    const std::string entry_name = shown_file_name(found.name.data());
    const std::string path = data_path(found.name.data());
    if (read_as_nothing(path)) return;  // no entry, as a save leaves the file out
    state.input = platform::dos_fopen(path.c_str(), "rb");
    if (state.input == nullptr) {
        state.error = 1;
        return;
    }
    const long header_at = tell_on_disk(state.output);
    std::array<uint8_t, kArchiveHeaderBytes> header_bytes{};
    if (header_at < 0 || !write_all(state.output, header_bytes.data(), header_bytes.size()) ||
        !write_all(state.output, entry_name.data(), entry_name.size())) {
        state.error = 1;
    }
    state.crc = kCrcStart;
    state.byte_count = 0;
    state.plain_count = 0;
    state.plain_limit = static_cast<uint32_t>(std::min<uint64_t>(bytes_to_copy(path), UINT32_MAX));
    unsigned literal_mode = compress::kBinaryLiterals;
    unsigned dictionary = kArchiveDictionaryBytes;
    if (state.error == 0 &&
        compress::implode(read_archive_block, write_archive_block, state.work, &state, &literal_mode, &dictionary) !=
            compress::kCompressOk) {
        state.error = 1;
    }
    platform::dos_fclose(state.input);
    state.input = nullptr;
    if (state.error != 0) return;

    ArchiveEntryHeader header;
    header.uncompressed_size = state.plain_count;  // what the CRC covers
    header.compressed_size = state.byte_count;
    header.crc32 = ~state.crc;
    header.attributes = found.attrib;
    header.time = found.time;
    header.date = found.date;
    header.name_length = static_cast<uint16_t>(entry_name.size());
    encode_archive_header(header, header_bytes);
    // The header written over its place and the stream back at its end: one call.
    auto write_header = [&] {
        FILE* out = state.output;
        const bool written = std::fseek(out, header_at, SEEK_SET) == 0 &&
                             std::fwrite(header_bytes.data(), 1, header_bytes.size(), out) == header_bytes.size() &&
                             std::fseek(out, 0, SEEK_END) == 0;
        return written ? 0 : -1;
    };
    if (platform::wait_for_disk_call(write_header) != 0) state.error = 1;
}

// Expands the entry at the archive's position into its staging file.
void expand_one_entry(ArchiveIoState& state, const ArchiveEntryHeader& header, const std::string& name) {
    const std::string final_name = shown_file_name(name);
    const std::string staging = data_path(staged_name(final_name).c_str());
    state.output = platform::dos_create_file(staging.c_str());  // never through a link left under its name
    if (state.output == nullptr) {
        state.error = 1;
        return;
    }
    if (std::find(state.expanded.begin(), state.expanded.end(), final_name) == state.expanded.end()) {
        state.expanded.push_back(final_name);
    }
    state.byte_count = header.compressed_size;
    state.crc = kCrcStart;
    state.plain_count = 0;
    state.plain_limit = header.uncompressed_size;
    state.pending.clear();
    state.pending.reserve(kExpandBlockBytes);
    if (compress::explode(read_archive_block, write_archive_block, state.work, &state) != compress::kCompressOk) {
        state.error = 1;
    }
    if (state.error == 0 && !write_pending(state)) state.error = 1;
    state.pending.clear();
    if (~state.crc != header.crc32 || state.plain_count != header.uncompressed_size) state.error = 1;
    if (!platform::dos_commit(state.output)) state.error = 1;
    if (platform::dos_fclose(state.output) != 0) state.error = 1;
    state.output = nullptr;
}

// Writes a file over the destination in place (for a floppy too full to
// hold a second copy) and reads it back.
bool write_over_verified(const std::string& source, const std::string& destination) {
    FILE* from = platform::dos_fopen(source.c_str(), "rb");
    FILE* to = from == nullptr ? nullptr : platform::dos_fopen(destination.c_str(), "wb");
    bool complete = to != nullptr;
    if (complete) {
        std::array<char, kCopyBlockBytes> block{};
        for (size_t got = block.size(); complete && got == block.size();) {
            auto move = [&] {
                got = std::fread(block.data(), 1, block.size(), from);
                const bool written = got == 0 || std::fwrite(block.data(), 1, got, to) == got;
                return written && std::ferror(from) == 0 ? 0 : -1;
            };
            complete = platform::wait_for_disk_call(move) == 0;
            runtime::let_show_run_and_end_on_quit();
        }
        complete = platform::dos_commit(to) && complete;
        complete = platform::dos_fclose(to) == 0 && complete;
    }
    if (from != nullptr) platform::dos_fclose(from);
    return complete && files_equal(source, destination);
}

// The old archive's copy goes first, then the new one's: a new archive
// without its old one's copy is a left-over (settle_kept_archives).
void remove_kept_archive(const std::string& name) {
    platform::dos_remove(kept_archive_path(name).c_str());
    platform::dos_remove(kept_new_archive_path(name).c_str());
}

// The archive to the floppy, verified. With room for both, the new copy is
// written beside the old archive and replaces it once it reads back right.
// Otherwise the old archive is kept on drive C: as data\<name>.KEP while
// the new one is written over it, and written back when the new one fails;
// when that too fails it stays there and kept_as names it. The new archive
// is kept beside it as data\<name>.$$N. Both copies go only once the floppy
// holds a whole archive again; a start that finds them (a cut save) tells
// by them which one the floppy holds, or puts the old one back
// (settle_kept_archives).
bool copy_archive_to_floppy(const std::string& name, uint64_t needed_bytes, uint64_t free_bytes, std::string& kept_as) {
    const std::string work = work_archive_path();
    const std::string archive = floppy_archive_path(name);
    // Written over in place only when it is a file of the floppy: never through a link.
    if (needed_bytes <= free_bytes || platform::dos_entry_kind(archive.c_str()) != platform::DosEntryKind::file) {
        return copy_file_verified(work, archive);
    }
    const std::string kept = kept_archive_path(name);
    const std::string kept_new = kept_new_archive_path(name);
    // A copy an earlier failure kept under this name is kept aside first.
    if (platform::dos_exists(kept.c_str()) && keep_copy(kept).empty()) return false;
    if (!copy_file_verified(archive, kept)) return false;
    if (!copy_file_verified(work, kept_new)) {
        platform::dos_remove(kept.c_str());
        return false;
    }
    if (write_over_verified(work, archive)) {
        remove_kept_archive(name);
        return true;
    }
    if (write_over_verified(kept, archive)) {
        remove_kept_archive(name);
    } else {
        kept_as = "DATA\\" + shown_file_name(kept);
    }
    return false;
}

// True when the archive file reads as a sequence of whole entries, at least one.
bool archive_reads_whole(const std::string& path) {
    FILE* file = platform::dos_fopen(path.c_str(), "rb");
    if (file == nullptr) return false;
    const int64_t size = size_on_disk(file);
    int entries = 0;
    bool whole = size > 0;
    while (whole) {
        ArchiveEntryHeader header;
        std::string entry_name;
        const EntryRead read = next_entry(file, size, header, entry_name);
        if (read == EntryRead::end) break;
        whole = read == EntryRead::entry && seek_on_disk(file, static_cast<long>(header.compressed_size), SEEK_CUR);
        ++entries;
        runtime::let_show_run_and_end_on_quit();
    }
    platform::dos_fclose(file);
    return whole && entries > 0;
}

// True when the file's bytes are the first bytes of the other, and fewer
// (compared block by block: neither is held whole).
bool is_cut_copy_of(const std::string& path, const std::string& whole_path) {
    uint64_t size = 0;
    uint64_t whole_size = 0;
    if (!lookup_file_size(path, size) || !lookup_file_size(whole_path, whole_size) || size >= whole_size) return false;
    return first_bytes_equal(path, whole_path, size);
}

// The staging files stay while a recorded commit still needs them; the
// work file while it is the only copy of a kept save's new archive.
bool remove_load_work_files() {
    const bool work_free = keep_work_archive_for_kept_saves();
    if (work_free) platform::dos_remove(work_archive_path().c_str());
    if (!commit_waits(data_directory())) {
        for (const char* pattern : kLoadWorkFiles) delete_matching_files(data_path(pattern));
    }
    return work_free;
}

bool is_old_page_name(const std::string& name) {
    for (const char* prefix : {"MEM-", "FIG-", "MID-", "PRE-", "GEN-", "CUE-"}) {
        if (name.rfind(prefix, 0) == 0) return true;
    }
    return false;
}

bool holds(const std::vector<std::string>& names, const char* name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

}  // namespace

void encode_archive_header(const ArchiveEntryHeader& header, std::span<uint8_t, kArchiveHeaderBytes> bytes) {
    std::copy(kArchiveSignature.begin(), kArchiveSignature.end(), bytes.begin());
    put_u32(bytes, 4, header.uncompressed_size);
    put_u32(bytes, 8, header.compressed_size);
    put_u32(bytes, 12, header.crc32);
    put_u32(bytes, 16, header.attributes);
    put_u16(bytes, 20, header.time);
    put_u16(bytes, 22, header.date);
    put_u16(bytes, 24, header.name_length);
}

bool decode_archive_header(std::span<const uint8_t, kArchiveHeaderBytes> bytes, ArchiveEntryHeader& header) {
    if (!std::equal(kArchiveSignature.begin(), kArchiveSignature.end(), bytes.begin())) return false;
    header.uncompressed_size = u32_at(bytes, 4);
    header.compressed_size = u32_at(bytes, 8);
    header.crc32 = u32_at(bytes, 12);
    header.attributes = u32_at(bytes, 16);
    header.time = u16_at(bytes, 20);
    header.date = u16_at(bytes, 22);
    header.name_length = u16_at(bytes, 24);
    return true;
}

bool is_safe_entry_name(std::string_view name) {
    if (name.empty() || name.size() > kMaxArchiveNameChars) return false;
    for (char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte >= 0x7F) return false;
        if (c != '.' && kCharactersDosRefuses.find(c) != std::string_view::npos) return false;
    }
    const size_t dot = name.find('.');
    if (dot == std::string_view::npos) return name.size() <= 8;
    const std::string_view extension = name.substr(dot + 1);
    return dot >= 1 && dot <= 8 && extension.size() <= 3 && extension.find('.') == std::string_view::npos;
}

EntryRead read_archive_entry(FILE* archive, int64_t archive_size, ArchiveEntryHeader& header, std::string& name) {
    std::array<uint8_t, kArchiveHeaderBytes> bytes{};
    const size_t got = std::fread(bytes.data(), 1, bytes.size(), archive);
    if (got == 0 && std::feof(archive) != 0 && std::ferror(archive) == 0) return EntryRead::end;
    if (got < bytes.size() || !decode_archive_header(bytes, header)) return EntryRead::error;
    if (header.name_length > kMaxArchiveNameChars) return EntryRead::error;
    name.assign(header.name_length, '\0');
    if (header.name_length > 0 && std::fread(name.data(), 1, name.size(), archive) != name.size()) return EntryRead::error;
    if (!is_safe_entry_name(name)) return EntryRead::error;
    const long data_at = std::ftell(archive);
    if (data_at < 0 || data_at + int64_t{header.compressed_size} > archive_size) return EntryRead::error;
    return EntryRead::entry;
}

bool alloc_compress_work(ArchiveIoState& state) {
    state.work = static_cast<char*>(memcheck::mc_malloc_at(kCompressWorkBytes, __FILE__, __LINE__));
    return state.work != nullptr;
}

void free_compress_work(ArchiveIoState& state) {
    if (state.work != nullptr) memcheck::mc_free_at(state.work, __FILE__, __LINE__);
    state.work = nullptr;
}

unsigned read_archive_block(char* buffer, unsigned* size, void* param) {
    auto& state = *static_cast<ArchiveIoState*>(param);
    if (state.error != 0) return 0;
    // Between two blocks of a file: the show runs (in a save's or a load's LongWork).
    runtime::let_show_run_and_end_on_quit();
    unsigned want = *size;
    if (state.direction == 0) {
        want = std::min(want, state.byte_count);
        state.byte_count -= want;
    } else {
        want = std::min(want, state.plain_limit - state.plain_count);
    }
    // The read is the disk's call, beside the show's frames.
    unsigned got = 0;
    auto read = [&] {
        got = static_cast<unsigned>(want == 0 ? 0 : std::fread(buffer, 1, want, state.input));
        return std::ferror(state.input) != 0 ? -1 : 0;
    };
    if (platform::wait_for_disk_call(read) != 0) state.error = 1;
    if (state.direction == 1) {
        unsigned count = got;
        compress::update_crc32(buffer, &count, &state.crc);
        state.plain_count += got;
    }
    return got;
}

void write_archive_block(char* buffer, unsigned* size, void* param) {
    auto& state = *static_cast<ArchiveIoState*>(param);
    if (state.error != 0) return;
    if (state.direction == 1) state.byte_count += *size;
    if (state.direction == 0 && *size > state.plain_limit - state.plain_count) {
        // More than the header declares: a damaged or hostile entry.
        state.error = 1;
        return;
    }
    if (state.direction == 1) {
        if (!write_all(state.output, buffer, *size)) state.error = 1;
        return;
    }
    unsigned count = *size;
    compress::update_crc32(buffer, &count, &state.crc);
    state.plain_count += *size;
    state.pending.insert(state.pending.end(), buffer, buffer + *size);
    if (state.pending.size() >= kExpandBlockBytes && !write_pending(state)) state.error = 1;
}

bool matches_selected_pattern(std::string_view path) {
    const size_t separator = path.find_last_of("\\/:");
    const std::string_view name = separator == std::string_view::npos ? path : path.substr(separator + 1);
    for (int p = 1; p <= data_file_pattern_count; ++p) {
        const std::string_view pattern(data_file_patterns[p].data());
        if (part_matches(name_part(pattern), name_part(name)) &&
            part_matches(extension_part(pattern), extension_part(name))) {
            return true;
        }
    }
    return false;
}

bool compress_files_to_archive(ArchiveIoState& state) {
    const std::string work = work_archive_path();
    // The kept entries of the update check are appended to; anything else
    // under the name (a link) is replaced by a file of its own.
    const bool appends = platform::dos_entry_kind(work.c_str()) == platform::DosEntryKind::file;
    if (!appends && !keep_work_archive_for_kept_saves()) return false;
    state.output = appends ? platform::dos_fopen(work.c_str(), "r+b") : platform::dos_create_file(work.c_str());
    if (state.output == nullptr) return false;
    state.error = 0;
    state.direction = 1;
    if (!seek_on_disk(state.output, 0, SEEK_END)) state.error = 1;
    for (int p = 1; p <= data_file_pattern_count && state.error == 0; ++p) {
        platform::DosFindData found;
        for (bool more = platform::dos_findfirst(data_path(data_file_patterns[p].data()).c_str(), &found, 0);
             more && state.error == 0; more = platform::dos_findnext(&found)) {
            compress_one_file(state, found);
        }
    }
    if (!platform::dos_commit(state.output)) state.error = 1;
    if (platform::dos_fclose(state.output) != 0) state.error = 1;
    state.output = nullptr;
    return state.error == 0;
}

bool expand_archive(ArchiveIoState& state) {
    state.input = platform::dos_fopen(work_archive_path().c_str(), "rb");
    if (state.input == nullptr) return false;
    state.error = 0;
    state.direction = 0;
    state.expanded.clear();
    const int64_t archive_size = size_on_disk(state.input);
    if (archive_size < 0) state.error = 1;
    while (state.error == 0) {
        ArchiveEntryHeader header;
        std::string name;
        const EntryRead read = next_entry(state.input, archive_size, header, name);
        // An empty archive holds no file: nothing is expanded, and the show
        // starts again on its data as they are.
        if (read == EntryRead::end) break;
        if (read == EntryRead::error) {
            state.error = 1;
            break;
        }
        const long data_at = tell_on_disk(state.input);
        if (matches_selected_pattern(name)) expand_one_entry(state, header, name);
        // The next entry starts after this one's data, however much of it explode took.
        if (data_at < 0 || !seek_on_disk(state.input, data_at + static_cast<long>(header.compressed_size), SEEK_SET)) {
            state.error = 1;
        }
    }
    platform::dos_fclose(state.input);
    state.input = nullptr;
    return state.error == 0;
}

bool check_existing_archive(const std::string& name) {
    ui::show_message("CHECKING EXISTING SHOW...");
    FILE* old_archive = platform::dos_fopen(floppy_archive_path(name).c_str(), "rb");
    if (old_archive == nullptr) return false;
    FILE* work = keep_work_archive_for_kept_saves() ? platform::dos_create_file(work_archive_path().c_str()) : nullptr;
    if (work == nullptr) {
        platform::dos_fclose(old_archive);
        return false;
    }
    const int64_t archive_size = size_on_disk(old_archive);
    bool ok = archive_size >= 0;
    while (ok) {
        ArchiveEntryHeader header;
        std::string entry_name;
        const EntryRead read = next_entry(old_archive, archive_size, header, entry_name);
        if (read == EntryRead::end) break;
        if (read == EntryRead::error) {
            ok = false;
            break;
        }
        const bool written_again =
            platform::dos_exists(data_path(entry_name.c_str()).c_str()) && matches_selected_pattern(entry_name);
        if (written_again) {
            ok = seek_on_disk(old_archive, static_cast<long>(header.compressed_size), SEEK_CUR);
            continue;
        }
        std::array<uint8_t, kArchiveHeaderBytes> bytes{};
        encode_archive_header(header, bytes);
        ok = write_all(work, bytes.data(), bytes.size()) && write_all(work, entry_name.data(), entry_name.size()) &&
             copy_bytes(old_archive, work, header.compressed_size);
    }
    ok = platform::dos_commit(work) && ok;
    ok = platform::dos_fclose(work) == 0 && ok;
    platform::dos_fclose(old_archive);
    return ok;
}

bool save_show_archive(const std::string& name) {
    ArchiveIoState state;
    if (!alloc_compress_work(state)) {
        ui::show_message("ERROR : NOT ENOUGH MEMORY");
        beep_error();
        return false;
    }
    ui::show_message("COMPRESSING DATA...");
    if (!compress_files_to_archive(state)) {
        ui::show_message("ERROR OCCURED DURING SAVING...");
        beep_error();
        free_compress_work(state);
        return false;
    }
    ui::show_message("CHECKING DISK SPACE...");
    const std::string archive = floppy_archive_path(name);
    uint64_t needed_bytes = 0;
    lookup_file_size(work_archive_path(), needed_bytes);
    // The archive about to be replaced counts as free, on a drive that reports its geometry.
    platform::DosDiskFree geometry;
    const bool has_geometry = platform::dos_getdiskfree(1, &geometry);
    const uint64_t free_bytes =
        has_geometry ? uint64_t{geometry.avail_clusters} * geometry.sectors_per_cluster * geometry.bytes_per_sector : 0;
    uint64_t old_bytes = 0;
    if (has_geometry) lookup_file_size(archive, old_bytes);
    const uint64_t free_with_old = free_bytes + old_bytes;
    const bool room = free_with_old >= needed_bytes;
    if (!room) {
        ui::show_message("ERROR : INSUFFICIENT DISK SPACE");
        beep_error();
    } else {
        ui::show_message("SAVING TO EXTERNAL DISK...");
        std::string kept_as;
        if (!copy_archive_to_floppy(name, needed_bytes, free_bytes, kept_as)) {
            // temp.cmp stays for another try; the next save removes it.
            if (kept_as.empty()) ui::show_message("ERROR OCCURED DURING SAVING...");
            else ui::show_message("SAVING FAILED : OLD ARCHIVE KEPT IN %s", kept_as.c_str());
            beep_error();
            free_compress_work(state);
            return false;
        }
    }
    platform::dos_remove(work_archive_path().c_str());
    free_compress_work(state);
    return room;
}

bool load_show_archive(const std::string& name) {
    ArchiveIoState state;
    if (!alloc_compress_work(state)) {
        ui::show_message("ERROR : NOT ENOUGH MEMORY");
        beep_error();
        return false;
    }
    const bool backed_up = setup::fixture_count != 0;
    std::vector<FileMove> moves;
    std::string failed;  // what failed, when it is known
    // One file of each name where the load reads and writes (case_twins.h).
    std::vector<std::string> twins;
    std::vector<std::string> folders = {data_directory()};
    if (backed_up) folders.push_back(backup_directory());
    bool ok = settle_twins_of_folders(folders, twins, &failed) && remove_load_work_files() &&
              (!backed_up || stage_backup_of_current_show(moves, &failed));
    if (ok) {
        ui::show_message("LOADING FROM EXTERNAL DISK...");
        ok = copy_file_verified(floppy_archive_path(name), work_archive_path());
        if (!ok) failed = shown_file_name(floppy_archive_path(name)) + " NOT COPIED TO " + shown_file_name(work_archive_path());
    }
    if (ok) {
        ui::show_message("EXPANDING DATA...");
        ok = expand_archive(state);
    }
    if (ok) {
        ui::show_message("LOADING NEW SHOW...");
        std::vector<std::string>& staged = state.expanded;
        if (holds(staged, "MEM.DAT") && holds(staged, "MEM-0250.DAT")) {
            std::vector<std::string> old_pages;
            std::copy_if(staged.begin(), staged.end(), std::back_inserter(old_pages), is_old_page_name);
            remove_staged_files(old_pages);
            staged.erase(std::remove_if(staged.begin(), staged.end(), is_old_page_name), staged.end());
        }
        // One commit: the backup and the loaded files. An archive without a
        // selected file, and no backup to make, leaves nothing to commit.
        if (!staged.empty() || !moves.empty()) ok = swap_in_staged_files(staged, moves, &failed);
    }
    if (!ok) {
        remove_new_copies(moves);
        say_twin_reports(twins);
        ui::show_message("%s", ("ERROR OCCURED DURING LOADING..." + (failed.empty() ? std::string{} : " (" + failed + ")")).c_str());
        sound_load_failure();
    } else {
        hold_twin_reports_for_start(twins);  // named by the show start the load restarts
    }
    remove_load_work_files();
    free_compress_work(state);
    return ok;
}

std::string floppy_archive_path(const std::string& name) { return "a:\\" + name + ".cmp"; }
std::string kept_archive_path(const std::string& name) { return data_path((name + kKeptArchiveExtension).c_str()); }
std::string kept_new_archive_path(const std::string& name) {
    return data_path((name + kKeptNewArchiveExtension).c_str());
}

void settle_kept_archives() {
    for (const std::string& file : matching_files(data_path("*.kep"))) {
        const std::string kept = data_path(file.c_str());
        const std::string name = file.substr(0, file.find('.'));
        const std::string archive = floppy_archive_path(name);
        const std::string kept_text = "OLD ARCHIVE OF FLOPPY SHOW " + shown_file_name(name) + " KEPT IN DATA\\" +
                                      shown_file_name(kept);
        // Only a file of each is read or written: never through a link.
        if (platform::dos_entry_kind(kept.c_str()) != platform::DosEntryKind::file) {
            report_file(kept, "NOT A FILE, LEFT AS IT WAS", "");
            continue;
        }
        // The new archive of the save: its own copy, or, from an earlier
        // version that kept none, the work file.
        const std::string kept_new = kept_new_archive_path(name);
        const bool has_kept_new = platform::dos_entry_kind(kept_new.c_str()) == platform::DosEntryKind::file;
        const std::string work = has_kept_new ? kept_new : work_archive_path();
        if (platform::dos_entry_kind(archive.c_str()) != platform::DosEntryKind::file) {
            // Another disk, or none: the work file's archive is kept with the
            // old one's copy, so that no floppy save or load takes it.
            if (!has_kept_new && platform::dos_entry_kind(work.c_str()) == platform::DosEntryKind::file) {
                copy_file_verified(work, kept_new);
            }
            report_file(kept, kept_text, "");
            continue;
        }
        const bool whole = archive_reads_whole(archive);
        // The save was cut before it wrote over the old archive, or after it
        // wrote it back: the floppy holds the old one.
        if (files_equal(kept, archive)) {
            remove_kept_archive(name);
            report_file(kept, "THE FLOPPY HOLDS THE OLD ARCHIVE " + shown_file_name(archive) + ", COPY REMOVED", "");
            continue;
        }
        // Cut after the new archive was written whole: the save was made.
        if (whole && files_equal(archive, work)) {
            remove_kept_archive(name);
            report_file(kept, "THE FLOPPY HOLDS THE NEW ARCHIVE " + shown_file_name(archive) + ", OLD COPY REMOVED", "");
            continue;
        }
        // The floppy's archive cut short by a save (not whole, or the first
        // part of the new archive or of the old one written back): the old
        // one back.
        const bool cut = !whole || is_cut_copy_of(archive, work) || is_cut_copy_of(archive, kept);
        if (cut && write_over_verified(kept, archive)) {
            remove_kept_archive(name);
            report_file(kept, "OLD ARCHIVE PUT BACK ON THE FLOPPY AS " + shown_file_name(archive), "");
        } else {
            report_file(kept, kept_text, "");
        }
    }
    keep_work_archive_for_kept_saves();
    // A new archive whose old one's copy went (a cut between the two removals).
    for (const std::string& file : matching_files(data_path("*.$$n"))) {
        const std::string name = file.substr(0, file.find('.'));
        if (!platform::dos_exists(kept_archive_path(name).c_str())) platform::dos_remove(data_path(file.c_str()).c_str());
    }
    const std::string earlier = data_path(kEarlierKeptArchiveName);
    if (platform::dos_exists(earlier.c_str())) {
        report_file(earlier, "AN OLD FLOPPY ARCHIVE, KEPT IN DATA\\" + shown_file_name(earlier), "");
    }
}
bool keep_work_archive_for_kept_saves() {
    const std::string work = work_archive_path();
    if (platform::dos_entry_kind(work.c_str()) != platform::DosEntryKind::file) return true;
    bool all_kept = true;
    for (const std::string& file : matching_files(data_path("*.kep"))) {
        const std::string kept_new = kept_new_archive_path(file.substr(0, file.find('.')));
        if (platform::dos_exists(kept_new.c_str())) continue;
        all_kept = copy_file_verified(work, kept_new) && all_kept;
    }
    return all_kept;
}

std::string work_archive_path() { return data_path("temp.cmp"); }

}  // namespace datafiles
