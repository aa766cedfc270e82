/*
 * Reads a fixture upload file and checks every offset in it against the file's size before any of
 * it is handed out. read_upload_file sizes and loads the whole file, then parse_upload_file builds
 * a local UploadFile from the bytes. Only when every check passes are that object and the bytes
 * moved into the caller's object, so a damaged file leaves the caller's object as it was.
 * split_upload_text turns the description into fixed-width display rows.
 */
#include "setup/upload_file.h"

#include <cstdio>

#include "datafiles/whole_files.h"

namespace setup {

namespace {

constexpr size_t kTitleLength = 2;
constexpr size_t kTitle = 3;
constexpr size_t kBlockCount = 26;
constexpr size_t kBlockTable = 30;
constexpr size_t kStartOffset = 50;
constexpr size_t kDescriptionOffset = 83;
constexpr size_t kDescriptionLength = 87;
constexpr uint64_t kBlockDescriptorBytes = 32;
constexpr uint64_t kStartRecordSkip = 16;
constexpr uint64_t kStartRecordBytes = 69;
// A file beyond this is no upload file (and is not read into memory).
constexpr uint32_t kLargestUploadFile = 16 * 1024 * 1024;

// Little-endian u32. A read that would pass the end yields 0, so a field beyond a short file reads
// as zero and the range checks that follow decide.
uint32_t u32_at(const std::vector<uint8_t>& bytes, uint64_t at) {
    if (at + 4 > bytes.size()) return 0;
    const size_t i = static_cast<size_t>(at);
    return bytes[i] | (bytes[i + 1] << 8) | (bytes[i + 2] << 16) | (static_cast<uint32_t>(bytes[i + 3]) << 24);
}

// [offset, offset + length) lies inside the file (64-bit: no wrap).
bool inside(const std::vector<uint8_t>& bytes, uint64_t offset, uint64_t length) { return offset + length <= bytes.size(); }

}  // namespace

std::string upload_file_path(const std::string& stem) { return datafiles::program_path(("lib\\xu3\\" + stem + ".xu3").c_str()); }

UploadRead parse_upload_file(std::vector<uint8_t> bytes, UploadFile& file) {
    // Every fixed header field read below lies before this size, so only the offsets those fields
    // hold need checking.
    if (bytes.size() < kUploadHeaderBytes) return UploadRead::damaged;
    UploadFile read;
    const size_t title_length = bytes[kTitleLength];
    // With at most 19 characters the title ends by byte 21, well inside the checked header.
    if (title_length > kUploadTitleChars) return UploadRead::damaged;
    read.title.assign(bytes.begin() + kTitle, bytes.begin() + static_cast<std::ptrdiff_t>(kTitle + title_length));
    const uint64_t count = u32_at(bytes, kBlockCount);
    const uint64_t table = u32_at(bytes, kBlockTable);
    // The product is taken in 64 bits, where count is at most 2^32 - 1, so count x 32 cannot wrap
    // and an oversized count is refused here before the loop runs.
    if (!inside(bytes, table, count * kBlockDescriptorBytes)) return UploadRead::damaged;
    for (uint64_t i = 0; i < count; ++i) {
        const uint64_t at = table + kBlockDescriptorBytes * i;
        const UploadBlock block{u32_at(bytes, at), u32_at(bytes, at + 4), u32_at(bytes, at + 8)};
        // The block must have first <= last with last inside the file, so UploadBlock::size() is
        // at least 1 and every byte of the block lies in bytes.
        if (block.last < block.first || block.last >= bytes.size()) {
            return UploadRead::damaged;
        }
        read.blocks.push_back(block);
    }
    // Example: a start offset of 100 puts the record at 116. Its first byte is skipped and the 17
    // values sit at 117, 121, ... 181, the last ending at 184, the record's final byte.
    const uint64_t start = static_cast<uint64_t>(u32_at(bytes, kStartOffset)) + kStartRecordSkip;
    if (!inside(bytes, start, kStartRecordBytes)) return UploadRead::damaged;
    for (int v = 0; v < kUploadStartValues; ++v) read.start_values[static_cast<size_t>(v)] = u32_at(bytes, start + 1 + 4 * static_cast<uint64_t>(v));
    const uint64_t text = u32_at(bytes, kDescriptionOffset);
    const uint64_t text_length = u32_at(bytes, kDescriptionLength);
    if (!inside(bytes, text, text_length)) return UploadRead::damaged;
    read.description.assign(bytes.begin() + static_cast<std::ptrdiff_t>(text),
                            bytes.begin() + static_cast<std::ptrdiff_t>(text + text_length));
    // Only now, with every check passed, do the bytes and the parsed fields reach the caller.
    read.bytes = std::move(bytes);
    file = std::move(read);
    return UploadRead::ok;
}

UploadRead read_upload_file(const std::string& path, UploadFile& file) {
    uint64_t size_bytes = 0;
    if (!datafiles::lookup_file_size(path, size_bytes)) return UploadRead::missing;
    // An oversized file is refused before any buffer is allocated for it.
    if (size_bytes > kLargestUploadFile) return UploadRead::damaged;
    std::vector<uint8_t> bytes(size_bytes);
    // A failed read counts as missing, like a failed size lookup, not as damaged.
    if (!datafiles::read_whole_file(path, bytes)) return UploadRead::missing;
    return parse_upload_file(std::move(bytes), file);
}

std::vector<std::string> split_upload_text(std::string_view text) {
    std::vector<std::string> rows;
    std::string row;
    bool in_line_end = false;
    const auto end_row = [&] {
        row.resize(kUploadRowChars, ' ');
        rows.push_back(row);
        row.clear();
    };
    for (const char c : text) {
        const bool line_end = c == '\r' || c == '\n';
        // Only the first character of a run of CR and LF ends a row. In "AB\r\n\r\nC" the first CR
        // ends "AB", the rest of the run is skipped, and "C" becomes the next row, so blank lines
        // vanish.
        if (line_end && !in_line_end) end_row();
        in_line_end = line_end;
        if (line_end) continue;
        row.push_back(c);
        // A full row ends at once. A line end right after it then ends the now empty row, giving a
        // row of 25 blanks.
        if (row.size() == kUploadRowChars) end_row();
    }
    // Empty text gives no rows, and a trailing line end adds none.
    if (!row.empty()) end_row();
    return rows;
}

}  // namespace setup
