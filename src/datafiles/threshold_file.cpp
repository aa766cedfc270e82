#include "datafiles/threshold_file.h"

#include <algorithm>
#include <cstdio>
#include <span>
#include <string>

#include "datafiles/file_moves.h"
#include "datafiles/free_places.h"
#include "datafiles/load_report.h"
#include "datafiles/whole_files.h"
#include "memcheck/memcheck.h"
#include "platform/dos_files.h"
#include "platform/work_steps.h"
#include "runtime/card_discovery.h"
#include "runtime/show_tables.h"
#include "ui/helpers.h"
#include "ui/message_line.h"

namespace datafiles {

std::array<ThresholdIndexEntry, kThresholds + 1> threshold_index{};
std::array<uint8_t*, kThresholds + 1> threshold_tables{};
std::array<uint8_t, kThresholds + 1> threshold_programmed{};

void reset_threshold_file_globals() {
    free_threshold_tables();
    threshold_index = {};
    threshold_programmed = {};
    forget_free_places(kThresholdFile);
}

namespace {

constexpr int16_t kProgressX = 376;
constexpr int16_t kProgressY = 155;
constexpr int16_t kProgressColour = 14;
constexpr int16_t kEraseColour = 0;

using Block = std::array<uint8_t, kThresholdBlockBytes>;

int record_capacity() {
    return std::clamp<int>(runtime::function_record_capacity, 0, runtime::kFunctionRecordCapacity);
}

size_t table_bytes() { return static_cast<size_t>(record_capacity()) + 1; }

// Table bytes of block b: records 128 * (b - 1) + 1 onwards.
size_t block_start(int b) { return kThresholdBlockBytes * static_cast<size_t>(b - 1) + 1; }

// Records of block b within the capacity: 128, fewer in a last partial block.
size_t block_records(int b) {
    const int left = record_capacity() - static_cast<int>(kThresholdBlockBytes) * (b - 1);
    return static_cast<size_t>(std::clamp(left, 0, static_cast<int>(kThresholdBlockBytes)));
}

// Block b of a table as it goes on file, a partial block padded with zeros.
Block block_bytes(const uint8_t* table, int b) {
    Block bytes{};
    if (table != nullptr) std::copy_n(table + block_start(b), block_records(b), bytes.begin());
    return bytes;
}

void empty_block(ThresholdIndexEntry& entry, int b) {
    entry.block_present[static_cast<size_t>(b)] = 0;
    entry.block_offsets[static_cast<size_t>(b)] = kNotOnFile;
}

void draw_progress(int t) {
    std::array<char, 8> number{};
    if (t > 1) {
        std::snprintf(number.data(), number.size(), "%d", t - 1);
        ui::draw_bitmap_text(kProgressX, kProgressY, kEraseColour, number.data());
    }
    std::snprintf(number.data(), number.size(), "%d", t);
    ui::draw_bitmap_text(kProgressX, kProgressY, kProgressColour, number.data());
}

// The blocks of threshold t that the index says are on file; a block that
// can't be read is emptied in the index. A block not present holds no data,
// only a place kept for later: one the file can't hold there (inside the
// index, as a file cut short and written after leaves its entries, or
// beyond the end) is no record refused but a place mended, as mem.dat's are.
void load_threshold_blocks(FILE* file, int64_t file_size, int16_t t, Refusals& refusals, int32_t& places_mended,
                           int32_t& unloaded) {
    ThresholdIndexEntry& entry = threshold_index[static_cast<size_t>(t)];
    bool holds_data = false;
    for (int b = 1; b <= threshold_block_count(); ++b) {
        const int32_t offset = entry.block_offsets[static_cast<size_t>(b)];
        if (offset == kNotOnFile) continue;
        Block bytes{};
        const RecordRead read =
            read_tagged_record(file, file_size, index_end(kThresholdFile), offset, threshold_tag(t, b), bytes);
        if (read != RecordRead::ok) {
            if (entry.block_present[static_cast<size_t>(b)] == 1) {
                refusals.refuse(read != RecordRead::bad_offset);
            } else {
                ++places_mended;
            }
            empty_block(entry, b);
            continue;
        }
        if (entry.block_present[static_cast<size_t>(b)] != 1) continue;
        uint8_t* table = allocate_threshold_table(t);
        if (table == nullptr) {
            ++unloaded;
            continue;
        }
        std::copy_n(bytes.begin(), block_records(b), table + block_start(b));
        holds_data = true;
    }
    threshold_programmed[static_cast<size_t>(t)] = holds_data ? 1 : 0;
}

constexpr int64_t kBlockRecordBytes = 11 + static_cast<int64_t>(kThresholdBlockBytes);  // tag and block

bool block_holds_data(const uint8_t* table, int b) {
    if (table == nullptr) return false;
    const uint8_t* first = table + block_start(b);
    return std::any_of(first, first + block_records(b), [](uint8_t v) { return v != 0; });
}

// Writes the present blocks of t and gives each its place; false when the
// file could not be written. A block the file's entry (shown) holds now is
// not written over: its new copy goes to a free place of the file (the
// place of the copy before it, once that entry switched away), else to the
// end of the file, so that the old threshold stays whole until the entry
// switches. A place the file's entry names for the block without data there
// takes it again. The blocks are committed to the disk before the entry is
// written.
bool write_threshold_blocks(FILE* file, int16_t t, ThresholdIndexEntry& entry, const ThresholdIndexEntry& shown) {
    const uint8_t* table = threshold_tables[static_cast<size_t>(t)];
    for (int b = 1; b <= threshold_block_count(); ++b) {
        entry.block_present[static_cast<size_t>(b)] = block_holds_data(table, b) ? 1 : 0;
    }
    const int64_t file_size = stream_size(file);
    for (int b = 1; b <= threshold_block_count(); ++b) {
        if (entry.block_present[static_cast<size_t>(b)] != 1) continue;
        const int32_t offset = entry.block_offsets[static_cast<size_t>(b)];
        const bool own_place = shown.block_present[static_cast<size_t>(b)] != 1 &&
                               shown.block_offsets[static_cast<size_t>(b)] == offset &&
                               offset >= index_end(kThresholdFile) && offset + kBlockRecordBytes <= file_size;
        int64_t position = own_place ? offset : take_free_place(file, kThresholdFile, kBlockRecordBytes);
        if (position < 0) position = append_position(file, kThresholdFile);
        if (position < 0 || std::fseek(file, static_cast<long>(position), SEEK_SET) != 0) return false;
        const std::string tag = threshold_tag(t, b);
        if (std::fwrite(tag.data(), 1, tag.size(), file) != tag.size()) return false;
        const Block bytes = block_bytes(table, b);
        if (std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size()) return false;
        entry.block_offsets[static_cast<size_t>(b)] = static_cast<int32_t>(position);
    }
    return platform::dos_commit(file);
}

// The block places an entry names on file.
std::vector<FilePlace> block_places(const ThresholdIndexEntry& entry) {
    std::array<uint8_t, kThresholdIndexEntryBytes> bytes{};
    encode(entry, std::span<uint8_t, kThresholdIndexEntryBytes>(bytes));
    std::vector<FilePlace> places;
    named_places(kThresholdFile, bytes, places);
    return places;
}

// The entry in one write, committed.
// Recorded first (whole_files.h): a cut inside the 101 bytes leaves the old
// entry or, after the next start, the new one.
bool write_threshold_entry(FILE* file, int16_t t, const ThresholdIndexEntry& entry) {
    std::array<uint8_t, kThresholdIndexEntryBytes> bytes{};
    encode(entry, std::span<uint8_t, kThresholdIndexEntryBytes>(bytes));
    return write_in_place_recorded(file, record_file_path(kThresholdFile), index_position(kThresholdFile, t), bytes);
}

// A file cut short inside its index gets the entries it lacks, as the index
// in memory holds them (its load left them empty), committed before any
// block goes behind the index: a block appended to a short file would
// otherwise leave those entries a run of zeros, each naming offset 0.
bool complete_cut_index(FILE* file) {
    const int64_t size_bytes = stream_size(file);
    if (size_bytes < 0) return false;
    if (size_bytes >= index_end(kThresholdFile)) return true;
    const auto first = static_cast<int16_t>(size_bytes / static_cast<int64_t>(kThresholdIndexEntryBytes) + 1);
    std::vector<uint8_t> bytes(static_cast<size_t>(kThresholds - first + 1) * kThresholdIndexEntryBytes);
    for (int16_t t = first; t <= kThresholds; ++t) {
        const auto at = static_cast<size_t>(t - first) * kThresholdIndexEntryBytes;
        encode(threshold_index[static_cast<size_t>(t)],
               std::span<uint8_t, kThresholdIndexEntryBytes>(bytes.data() + at, kThresholdIndexEntryBytes));
    }
    return std::fseek(file, static_cast<long>(index_position(kThresholdFile, first)), SEEK_SET) == 0 &&
           std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size() && platform::dos_commit(file);
}

// Entry t as the file holds it now; an empty entry when it can't be read.
ThresholdIndexEntry read_threshold_entry(FILE* file, int16_t t) {
    ThresholdIndexEntry entry;
    std::array<uint8_t, kThresholdIndexEntryBytes> bytes{};
    if (std::fseek(file, static_cast<long>(index_position(kThresholdFile, t)), SEEK_SET) == 0 &&
        std::fread(bytes.data(), 1, bytes.size(), file) == bytes.size()) {
        overlay_recorded_entry(record_file_path(kThresholdFile), index_position(kThresholdFile, t), bytes);
        decode(std::span<const uint8_t, kThresholdIndexEntryBytes>(bytes), entry);
    }
    return entry;
}

// The end of the furthest block the index names (of the index where none):
// what the console reads of the file.
int64_t blocks_end() {
    const auto block_room = static_cast<int64_t>(tag_chars(kThresholdFile) + kThresholdBlockBytes);
    int64_t end = index_end(kThresholdFile);
    for (const ThresholdIndexEntry& entry : threshold_index) {
        for (const int32_t offset : entry.block_offsets) {
            if (offset != kNotOnFile && offset >= 0) end = std::max<int64_t>(end, offset + block_room);
        }
    }
    return end;
}

// The file's name, what was found and the copy as one report gives them.
size_t report_length(const std::string& path, const std::string& what, const std::string& kept) {
    return shown_file_name(path).size() + 2 + what.size() + (kept.empty() ? 0 : 10 + shown_file_name(kept).size());
}

// "WRONG SIZE (OVER 1 GB)": a grown file's size by its order.
std::string size_by_order(int64_t size_bytes) {
    constexpr int64_t kMB = int64_t{1} << 20;
    constexpr int64_t kGB = int64_t{1} << 30;
    if (size_bytes < kMB) return "WRONG SIZE (" + std::to_string(size_bytes) + " BYTES)";
    const int64_t unit = size_bytes >= kGB ? kGB : kMB;
    return std::string("WRONG SIZE (") + (size_bytes % unit == 0 ? "" : "OVER ") + std::to_string(size_bytes / unit) +
           (unit == kGB ? " GB)" : " MB)");
}

// What the load found, said in one report that names the copy: in the
// words of every damaged file's report where the message line holds them,
// else in shorter ones (a threshold's records are its blocks), the places
// mended last and only where room is left: no threshold lost anything by
// them. The size and the refused blocks, or the cut and the refused blocks,
// always fit.
std::string threshold_damage_text(const FileDamage& damage, const std::string& path, const std::string& kept) {
    const std::string left = kept.empty() ? ", FILE LEFT AS IT WAS" : "";
    const std::string whole = damage_text(damage) + left;
    if (report_length(path, whole, kept) <= static_cast<size_t>(ui::kMessageTextBytes - 1)) return whole;
    std::string text;
    const auto add = [&text](const std::string& clause) { text += (text.empty() ? "" : ", ") + clause; };
    if (damage.grown_bytes > 0) add(size_by_order(damage.grown_bytes));
    if (damage.refused > 0) add(counted(damage.refused, "BLOCK", "BLOCKS") + " REFUSED");
    if (damage.entries_read < damage.entries) add("CUT AFTER ENTRY " + std::to_string(damage.entries_read));
    const std::string mended = counted(damage.places_dropped, "PLACE", "PLACES") + " MENDED";
    const std::string with_mended = text + (text.empty() ? "" : ", ") + mended + left;
    if (damage.places_dropped > 0 &&
        report_length(path, with_mended, kept) <= static_cast<size_t>(ui::kMessageTextBytes - 1)) {
        return with_mended;
    }
    return text + left;
}

}  // namespace

int threshold_block_count() {
    constexpr int kBlock = static_cast<int>(kThresholdBlockBytes);
    return std::min(kThresholdBlocks, (record_capacity() + kBlock - 1) / kBlock);
}

std::vector<uint8_t> threshold_file_bytes() {
    forget_free_places(kThresholdFile);  // the file is laid out anew
    std::vector<uint8_t> bytes(static_cast<size_t>(index_end(kThresholdFile)));
    for (int16_t t = 1; t <= kThresholds; ++t) {
        ThresholdIndexEntry& entry = threshold_index[static_cast<size_t>(t)];
        const uint8_t* table = threshold_tables[static_cast<size_t>(t)];
        entry.block_present.fill(0);
        entry.block_offsets = no_block_offsets();
        for (int b = 1; b <= threshold_block_count(); ++b) {
            if (!block_holds_data(table, b)) continue;
            entry.block_present[static_cast<size_t>(b)] = 1;
            entry.block_offsets[static_cast<size_t>(b)] = static_cast<int32_t>(bytes.size());
            const std::string tag = threshold_tag(t, b);
            const Block block = block_bytes(table, b);
            bytes.insert(bytes.end(), tag.begin(), tag.end());
            bytes.insert(bytes.end(), block.begin(), block.end());
        }
        encode(entry, std::span<uint8_t, kThresholdIndexEntryBytes>(
                          bytes.data() + index_position(kThresholdFile, t), kThresholdIndexEntryBytes));
    }
    return bytes;
}

uint8_t* allocate_threshold_table(int16_t t) {
    if (t < 1 || t > kThresholds) return nullptr;
    uint8_t*& table = threshold_tables[static_cast<size_t>(t)];
    if (table != nullptr) return table;
    table = static_cast<uint8_t*>(runtime::show_table_allocator(table_bytes(), __FILE__, __LINE__));
    if (table != nullptr) std::fill_n(table, table_bytes(), uint8_t{0});
    return table;
}

void free_threshold_tables() {
    for (uint8_t*& table : threshold_tables) {
        if (table != nullptr) memcheck::mc_free_at(table, __FILE__, __LINE__);
        table = nullptr;
    }
}

void load_threshold_file() {
    forget_free_places(kThresholdFile);
    free_threshold_tables();
    threshold_index.fill(ThresholdIndexEntry{});
    threshold_programmed.fill(0);
    const std::string path = record_file_path(kThresholdFile);
    release_writes_for_copy(path);
    drop_whole_store(path);
    FILE* file = platform::dos_fopen(path.c_str(), "rb");
    if (file == nullptr) return;
    const int64_t file_size = stream_size(file);
    std::array<uint8_t, kThresholds * kThresholdIndexEntryBytes> index{};
    const size_t got = std::fread(index.data(), 1, index.size(), file);
    // Entries cut off by the end of a short file stay empty.
    const auto entries_read = static_cast<int16_t>(got / kThresholdIndexEntryBytes);
    Refusals refusals;
    int32_t places_mended = 0;
    int32_t unloaded = 0;
    for (int16_t t = 1; t <= kThresholds; ++t) {
        if (t <= entries_read) {
            const auto at = static_cast<size_t>(t - 1) * kThresholdIndexEntryBytes;
            decode(std::span<const uint8_t, kThresholdIndexEntryBytes>(index.data() + at, kThresholdIndexEntryBytes),
                   threshold_index[static_cast<size_t>(t)]);
            load_threshold_blocks(file, file_size, t, refusals, places_mended, unloaded);
        }
        draw_progress(t);
    }
    std::fclose(file);
    // A damaged file is kept as it was before the stores write their records
    // into it; without the copy (a full disk) nothing writes into it until
    // the copy is kept.
    FileDamage damage;
    damage.refused = refusals.count;
    damage.entries = kThresholds;
    damage.entries_read = entries_read;
    damage.places_dropped = places_mended;
    // A file run far past its blocks (size_if_grown_past): a save takes its blocks alone.
    damage.grown_bytes = size_if_grown_past(file_size, blocks_end());
    note_grown_file(path, static_cast<uint64_t>(file_size), static_cast<uint64_t>(blocks_end()));
    if (damage.refused > 0 || damage.entries_read < damage.entries || damage.places_dropped > 0 ||
        damage.grown_bytes > 0) {
        // With every block in the tables the first store writes the file whole.
        if (unloaded == 0) want_whole_store(path);
        const std::string kept = keep_copy_once(path);
        if (kept.empty()) hold_writes_for_copy(path);
        report_file(path, threshold_damage_text(damage, path, kept), kept);
    }
}

bool save_threshold_record(int16_t t) {
    if (t < 1 || t > kThresholds) return false;
    const std::string path = record_file_path(kThresholdFile);
    const platform::DiskFileNamed named(path.c_str());
    if (whole_store_wanted(path)) {
        // A file its load left damaged is written whole, the threshold with it;
        // the index takes the new places only once the file holds them.
        const auto index_before = threshold_index;
        if (replace_file(path, threshold_file_bytes())) return true;
        threshold_index = index_before;
        return written_or_reported(path, false);
    }
    FILE* file = open_in_place(path);
    if (file == nullptr) return written_or_reported(path, false);
    ThresholdIndexEntry entry = threshold_index[static_cast<size_t>(t)];
    const bool completed = complete_cut_index(file);
    const ThresholdIndexEntry shown = read_threshold_entry(file, t);
    const bool ok = completed && write_threshold_blocks(file, t, entry, shown) && write_threshold_entry(file, t, entry);
    // The places only the entry before named are free now.
    if (ok) free_places_left(file, kThresholdFile, block_places(shown), block_places(entry));
    note_store_end(file, kThresholdFile);
    const bool closed = platform::dos_fclose(file) == 0;
    if (!written_or_reported(path, ok && closed)) return false;
    threshold_index[static_cast<size_t>(t)] = entry;
    return true;
}

}  // namespace datafiles
