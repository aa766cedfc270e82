#include "datafiles/cue_files.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "datafiles/cue_memory_file.h"
#include "datafiles/free_places.h"
#include "datafiles/load_report.h"
#include "datafiles/memory_file.h"
#include "datafiles/record_files.h"
#include "datafiles/whole_files.h"
#include "memcheck/memcheck.h"
#include "platform/colours.h"
#include "platform/dos_files.h"
#include "platform/graphics.h"
#include "platform/screen_text.h"
#include "playback/cue_tables.h"
#include "playback/playback_record.h"
#include "runtime/key_reader.h"
#include "runtime/long_work.h"
#include "runtime/one_based.h"
#include "runtime/show_tables.h"
#include "runtime/step_log.h"
#include "ui/helpers.h"
#include "ui/memory_access.h"
#include "ui/message_line.h"

namespace datafiles {

using playback::CUE_RECORD_IN_CUE;
using playback::CUE_RECORD_MIDI;
using playback::PlaybackRecord;
using playback::PointcueRecord;
using playback::SequenceRecord;
using runtime::at;

namespace {

// The percentage of each loader on the cue line of the "Loading Data" screen.
constexpr int16_t kPercentY = 165;
constexpr int16_t kPointcuePercentX = 330;
constexpr int16_t kPlaybackPercentX = 450;
constexpr int16_t kSequencePercentX = 580;
constexpr int16_t kPercentColour = 14;
constexpr int16_t kEraseColour = 0;
constexpr int kProgressLineColour = 12;

// A failed save: the message and this tone, which any input ends early.
constexpr int32_t kSaveErrorBeepHz = 600;
constexpr uint32_t kSaveErrorBeep_ms = 2000;

// The warnings of the point cues: a strip across the foot of the screen.
constexpr int kBarTop = 460;
constexpr int kBarBottom = 480;
constexpr int kBarTextY = 466;
constexpr int kScreenWidth = 640;
constexpr int kSolidFill = 1;
constexpr int kBarColour = 4;
constexpr int kBarTextColour = 14;
using namespace platform::colours;
constexpr int32_t kWarningBeepHz = 400;
constexpr uint32_t kWarningBeep_ms = 600;

constexpr uint8_t kPresenceFlags = CUE_RECORD_IN_CUE | CUE_RECORD_MIDI;

// What the last load of a file left.
struct CueFileState {
    int32_t unloaded = 0;          // records memory could not hold: they stay on file only
    bool whole = false;            // found, and nothing refused or unloaded
    bool rewrite_pending = false;  // the file still lacks its version text or some of its index
};

// ------------------------------------------------------------------ records field by field

template <typename Record>
constexpr size_t kRecordBytes = 0;
template <>
constexpr size_t kRecordBytes<PointcueRecord> = playback::kPointcueRecordBytes;
template <>
constexpr size_t kRecordBytes<PlaybackRecord> = playback::kPlaybackRecordBytes;
template <>
constexpr size_t kRecordBytes<SequenceRecord> = playback::kSequenceRecordBytes;

template <typename Entry>
constexpr size_t kEntryBytes = 0;
template <>
constexpr size_t kEntryBytes<CueHeader> = kCueHeaderBytes;
template <>
constexpr size_t kEntryBytes<CueRecordIndexEntry> = kCueRecordIndexEntryBytes;

// The MIDI code right behind the flags byte of every cue record.
void put_midi_code(std::span<uint8_t> bytes, const playback::MidiCode& code) {
    for (size_t w = 0; w < code.words.size(); ++w) put_u16(bytes, 1 + 2 * w, code.words[w]);
}

void get_midi_code(std::span<const uint8_t> bytes, playback::MidiCode& code) {
    for (size_t w = 0; w < code.words.size(); ++w) code.words[w] = get_u16(bytes, 1 + 2 * w);
}

// ------------------------------------------------------------------ the three files

// One cue file and the tables it fills.
template <typename Entry, typename Record>
struct CueFile {
    const RecordFileLayout& layout;
    std::span<Entry> index;     // entries 1..N
    std::span<Record*> records; // records 1..N
    CueFileState& state;
    int16_t percent_x;
    const char* compact_copy;  // "cuemem.da"
};

std::array<CueFileState, 3> file_states{};

// Called by the writes that put a whole new cuemem.dat from the tables in
// place while the show runs (defined with the consistency check).
void settle_pointcues_written_whole();

CueFile<CueHeader, PointcueRecord> pointcue_file() {
    return {kPointcueFile, playback::cue_header_table, playback::cue_pointcue_table, file_states[0],
            kPointcuePercentX, "cuemem.da"};
}
CueFile<CueRecordIndexEntry, SequenceRecord> sequence_file() {
    return {kCueSequenceFile, playback::cue_sequence_index, playback::cue_sequence_table, file_states[1],
            kSequencePercentX, "cueseq.da"};
}
CueFile<CueRecordIndexEntry, PlaybackRecord> playback_file() {
    return {kCuePlaybackFile, playback::cue_playback_index, playback::cue_playback_table, file_states[2],
            kPlaybackPercentX, "cueplayb.da"};
}

template <typename Record>
bool record_present(const Record* record) {
    return record != nullptr && (record->flags & kPresenceFlags) != 0;
}

template <typename Entry>
void empty_entry_place(Entry& entry) {
    entry.present = 0;
    entry.offset = kNotOnFile;
}

// The header of a slot whose index entry a file could not give.
void empty_entry(CueHeader& header) { header = CueHeader{}; }
void empty_entry(CueRecordIndexEntry& entry) { entry = CueRecordIndexEntry{}; }

template <typename Record>
void free_record(Record*& record) {
    if (record != nullptr) memcheck::mc_free_at(record, __FILE__, __LINE__);
    record = nullptr;
}

// A record from the show-table allocator; null when memory has run out.
template <typename Record>
Record* new_record(const Record& value) {
    void* block = runtime::show_table_allocator(sizeof(Record), __FILE__, __LINE__);
    return block == nullptr ? nullptr : new (block) Record(value);
}

void report_save_error(const std::string& path) {
    ui::show_message("%s", save_error_text(path).c_str());
    ui::beep_interruptible(kSaveErrorBeepHz, kSaveErrorBeep_ms);
}
void report_save_error(const RecordFileLayout& layout) { report_save_error(record_file_path(layout)); }

// The file a refused commit names: the one whose new copy could not be
// written, else the first that an earlier commit still waits for, else
// the first of the set.
std::string refused_file(const CommitResult& result, std::span<const FileImage> files) {
    if (!result.unwritten.empty()) return result.unwritten;
    if (!result.waiting.empty()) return result.waiting.front().path;
    return files.empty() ? std::string() : files.front().path;
}

bool valid_cue_memory(int16_t m) { return m >= 1 && m <= kCueMemories; }

bool cue_memory_in_use(int16_t m) {
    return valid_cue_memory(m) && memcue_used[at(m)] == 1 && memcue_items[at(m)] != nullptr;
}

// ------------------------------------------------------------------ loading

void draw_percent(int16_t x, int16_t colour, int percent) {
    std::array<char, 8> text{};
    std::snprintf(text.data(), text.size(), "%d", percent);
    ui::draw_bitmap_text(x, kPercentY, colour, text.data());
}

// What a load read of one file, besides the tables.
struct CueFileRead {
    bool found = false;
    bool version_matched = false;
    bool other_version = false;  // a version text other than the layout's
    int32_t entries_read = 0;
    int32_t refused = 0;
    int64_t grown_bytes = 0;  // the file's size when it runs far past its last record
};

// A record's place, for the check that no two records overlap.
struct RecordPlace {
    int64_t offset = 0;
    int32_t n = 0;
};

template <typename Entry, typename Record>
bool compact_cue_file(const CueFile<Entry, Record>& file, bool replace);

// Reads the index (from the version text's end, or from 0 when the file
// has none) and every record it points at; see load_pointcue_file.
template <typename Entry, typename Record>
CueFileRead read_cue_file(const CueFile<Entry, Record>& file) {
    constexpr size_t kBytes = kEntryBytes<Entry>;
    constexpr size_t kRecord = kRecordBytes<Record>;
    const RecordFileLayout& layout = file.layout;
    const int32_t entries = layout.entries;
    for (Record*& record : file.records) free_record(record);
    // Every entry the file does not give is emptied; the others are decoded
    // whole, so the index is written once (it is megabytes).
    const auto empty_from = [&file](size_t first) {
        for (size_t i = first; i < file.index.size(); ++i) empty_entry(file.index[i]);
    };
    empty_entry(file.index[0]);
    CueFileRead read;
    FILE* stream = platform::dos_fopen(record_file_path(layout).c_str(), "rb");
    if (stream == nullptr) {
        empty_from(at(1));
        return read;
    }
    read.found = true;
    const int64_t file_size = stream_size(stream);
    std::array<char, kVersionTextChars> text{};
    const bool has_text = std::fread(text.data(), 1, text.size(), stream) == text.size();
    read.version_matched = has_text && std::equal(text.begin(), text.end(), layout.version_text);
    // Another version text still heads the index; only a file without one
    // has its index from offset 0.
    read.other_version = has_text && !read.version_matched && std::string_view(text.data(), 8) == "VERSION ";
    const int64_t header =
        read.version_matched || read.other_version ? static_cast<int64_t>(version_text_chars(layout)) : 0;
    constexpr size_t kBlockEntries = kIndexBlockBytes / kBytes;
    std::vector<uint8_t> bytes(kBlockEntries * kBytes);
    const bool positioned = std::fseek(stream, static_cast<long>(header), SEEK_SET) == 0;
    size_t got = 0;
    for (int32_t first = 1; positioned && first <= entries;) {
        const size_t wanted = std::min(kBlockEntries, static_cast<size_t>(entries - first + 1));
        const size_t block = std::fread(bytes.data(), 1, wanted * kBytes, stream);
        got += block;
        const auto whole = static_cast<int32_t>(block / kBytes);
        for (int32_t i = 0; i < whole; ++i) {
            decode(std::span<const uint8_t, kBytes>(bytes.data() + static_cast<size_t>(i) * kBytes, kBytes),
                   file.index[at(first + i)]);
        }
        if (block != wanted * kBytes) break;  // the file's end, or a fault: the entries after it stay empty
        first += whole;
    }
    read.entries_read = static_cast<int32_t>(got / kBytes);
    empty_from(at(1 + read.entries_read));

    const int64_t first_record = header + static_cast<int64_t>(entries) * static_cast<int64_t>(kBytes);
    const size_t tag_length = tag_chars(layout);
    const auto record_length = static_cast<int64_t>(tag_length + kRecord);
    int64_t position = positioned ? header + static_cast<int64_t>(got) : -1;
    std::vector<uint8_t> record_bytes(tag_length + kRecord);
    std::vector<RecordPlace> places;
    Refusals refusals;
    int shown_percent = -1;
    for (int32_t n = 1; n <= entries; ++n) {
        Entry& entry = file.index[at(n)];
        if (entry.offset != kNotOnFile) {
            bool refused = false;
            bool silently = false;
            if (entry.offset < 0) {
                silently = true;
            } else if (entry.offset < first_record || entry.offset + record_length > file_size) {
                refused = true;  // inside the index, or running past the end
            } else if (position != entry.offset &&
                       std::fseek(stream, static_cast<long>(entry.offset), SEEK_SET) != 0) {
                silently = true;
                position = -1;
            } else {
                position = entry.offset;
                if (std::fread(record_bytes.data(), 1, record_bytes.size(), stream) != record_bytes.size()) {
                    refused = true;
                    position = -1;
                } else {
                    position += record_length;
                    const std::string tag = record_tag(layout, n);
                    refused = !std::equal(tag.begin(), tag.end(), record_bytes.begin());
                }
            }
            if (refused || silently) {
                refusals.refuse(refused);
                empty_entry_place(entry);
            } else {
                places.push_back({entry.offset, n});
                if (entry.present == 1) {
                    Record record;
                    decode(std::span<const uint8_t, kRecord>(record_bytes.data() + tag_length, kRecord), record);
                    file.records[at(n)] = new_record(record);
                    if (file.records[at(n)] == nullptr) ++file.state.unloaded;
                }
            }
        }
        const int percent = static_cast<int>(static_cast<int64_t>(n) * 100 / entries);
        if (percent != shown_percent) {
            if (shown_percent >= 0) draw_percent(file.percent_x, kEraseColour, shown_percent);
            draw_percent(file.percent_x, kPercentColour, percent);
            shown_percent = percent;
        }
    }
    std::fclose(stream);

    // Two records that share bytes would spoil each other at their next
    // save in place: neither is kept.
    std::sort(places.begin(), places.end(), [](const RecordPlace& a, const RecordPlace& b) { return a.offset < b.offset; });
    std::vector<int32_t> overlapping;
    for (size_t i = 0; i + 1 < places.size(); ++i) {
        if (places[i + 1].offset >= places[i].offset + record_length) continue;
        overlapping.push_back(places[i].n);
        overlapping.push_back(places[i + 1].n);
    }
    std::sort(overlapping.begin(), overlapping.end());
    overlapping.erase(std::unique(overlapping.begin(), overlapping.end()), overlapping.end());
    for (const int32_t n : overlapping) {
        refusals.refuse();
        empty_entry_place(file.index[at(n)]);
        free_record(file.records[at(n)]);
    }
    read.refused = refusals.count;
    int64_t records_end = first_record;
    for (const RecordPlace& place : places) records_end = std::max(records_end, place.offset + record_length);
    read.grown_bytes = size_if_grown_past(file_size, records_end);
    platform::_setcolor(kProgressLineColour);
    return read;
}

template <typename Entry, typename Record>
void load_cue_file(const CueFile<Entry, Record>& file) {
    file.state = {};
    release_writes_for_copy(record_file_path(file.layout));
    drop_whole_store(record_file_path(file.layout));
    forget_free_places(file.layout);
    const CueFileRead read = read_cue_file(file);
    const bool cut_short = read.found && read.entries_read < file.layout.entries;
    file.state.whole = read.found && read.refused == 0 && !cut_short && file.state.unloaded == 0;
    // The updates write the index behind the version text: a file without
    // it, or without all of its index, is written anew before any update.
    std::string kept_copy;
    bool rewritten = false;
    if (read.found && (!read.version_matched || cut_short)) {
        file.state.rewrite_pending = true;
        if (file.state.unloaded == 0) {
            const std::string path = record_file_path(file.layout);
            // Without a version text: an older file, or this one damaged.
            const bool keep = read.refused > 0 || cut_short || !read.version_matched;
            if (keep) kept_copy = keep_copy(path);
            if (!keep || !kept_copy.empty()) file.state.rewrite_pending = !compact_cue_file(file, true);
            rewritten = !file.state.rewrite_pending;
            // What it refused is gone from it now (kept in the copy).
            if (rewritten) file.state.whole = true;
        }
    }
    // A damaged file not rewritten here is kept as it was before the stores
    // write into its mended places.
    const bool grown = read.grown_bytes > 0;
    if (kept_copy.empty() && (read.refused > 0 || grown)) kept_copy = keep_copy_once(record_file_path(file.layout));
    // Without a copy (a full disk) the file is the only trace of what was
    // refused: nothing writes into it or replaces it until its copy is kept.
    const bool copy_wanted = read.refused > 0 || cut_short || grown || (read.found && !read.version_matched);
    const bool held = copy_wanted && kept_copy.empty();
    if (held) hold_writes_for_copy(record_file_path(file.layout));
    // Left as it was with every record in the tables: the first store writes it whole.
    if (copy_wanted && !rewritten && file.state.unloaded == 0) want_whole_store(record_file_path(file.layout));
    if (copy_wanted || file.state.unloaded > 0) {
        FileDamage damage;
        damage.other_version = read.found && !read.version_matched;
        damage.refused = read.refused;
        damage.entries = file.layout.entries;
        damage.entries_read = read.entries_read;
        damage.unloaded = file.state.unloaded;
        damage.grown_bytes = read.grown_bytes;
        // A rewrite still pending (no copy could be kept, or it failed), or
        // a damaged file without its copy: the stores write nothing into it.
        if (file.state.rewrite_pending || held) {
            report_found_and_done(record_file_path(file.layout), damage_text(damage) + ", FILE LEFT AS IT WAS", kept_copy);
        } else {
            report_damaged_file(record_file_path(file.layout), damage, kept_copy);
        }
    }
}

// ------------------------------------------------------------------ compaction

// The playback file's index is megabytes, in the image and in its entries:
// their fresh pages are filled a part at a time, the show running between.
constexpr size_t kFillPartEntries = size_t{16} << 10;
// Entries encoded between two steps: tens of microseconds of work.
constexpr int32_t kEntriesPerStep = 512;

template <typename Entry, typename Record>
bool build_compacted_file(const CueFile<Entry, Record>& file, std::vector<uint8_t>& bytes, std::vector<Entry>& entries) {
    constexpr size_t kBytes = kEntryBytes<Entry>;
    constexpr size_t kRecord = kRecordBytes<Record>;
    const RecordFileLayout& layout = file.layout;
    const size_t records = static_cast<size_t>(
        std::count_if(file.records.begin() + 1, file.records.end(), [](const Record* r) { return r != nullptr; }));
    const int64_t size = index_end(layout) + static_cast<int64_t>(records * (tag_chars(layout) + kRecord));
    if (size > INT32_MAX) return false;
    const auto index_bytes = static_cast<size_t>(index_end(layout));
    bytes.clear();
    bytes.reserve(static_cast<size_t>(size));
    while (bytes.size() < index_bytes) {
        bytes.insert(bytes.end(), std::min(kFillPartEntries * kBytes, index_bytes - bytes.size()), uint8_t{0});
        runtime::let_show_run_and_end_on_quit();
    }
    std::copy_n(layout.version_text, version_text_chars(layout), bytes.begin());
    entries.clear();
    entries.reserve(file.index.size());
    for (auto part = file.index.begin(); part != file.index.end();) {
        const auto end = part + static_cast<std::ptrdiff_t>(
                                    std::min(kFillPartEntries, static_cast<size_t>(file.index.end() - part)));
        entries.insert(entries.end(), part, end);
        part = end;
        runtime::let_show_run_and_end_on_quit();
    }
    std::array<uint8_t, kRecord> record_bytes{};
    for (int32_t n = 1; n <= layout.entries; ++n) {
        Entry& entry = entries[at(n)];
        empty_entry_place(entry);
        const Record* record = file.records[at(n)];
        if (record != nullptr) {
            entry.present = 1;
            entry.offset = static_cast<int32_t>(bytes.size());
            const std::string tag = record_tag(layout, n);
            encode(*record, std::span<uint8_t, kRecord>(record_bytes));
            bytes.insert(bytes.end(), tag.begin(), tag.end());
            bytes.insert(bytes.end(), record_bytes.begin(), record_bytes.end());
        }
        encode(entry, std::span<uint8_t, kBytes>(bytes.data() + index_position(layout, n), kBytes));
        // The records are only read; a step costs a look at the clock, taken
        // once a run of entries rather than at each.
        if (n % kEntriesPerStep == 0) runtime::let_show_run_and_end_on_quit();
    }
    return true;
}

template <typename Entry, typename Record>
bool compact_cue_file(const CueFile<Entry, Record>& file, bool replace) {
    std::vector<uint8_t> bytes;
    std::vector<Entry> entries;
    bool written = file.state.unloaded == 0 && (!replace || copy_kept_before_write(record_file_path(file.layout))) &&
                   build_compacted_file(file, bytes, entries);
    if (written) {
        written = replace ? replace_file(record_file_path(file.layout), bytes)
                          : write_file(data_path(file.compact_copy), bytes);
    }
    if (!written) {
        report_save_error(file.layout);
        return false;
    }
    // The new places are the file's only once it has taken the old one's
    // place: a copy left beside keeps the index of the file in use, whose
    // records the next saves rewrite where they lie.
    if (replace) {
        std::copy(entries.begin(), entries.end(), file.index.begin());
        file.state.rewrite_pending = false;
    }
    return true;
}

// ------------------------------------------------------------------ saving

// The cue slot whose record n of a file is.
int32_t slot_of_record(const CueFile<CueHeader, PointcueRecord>&, int32_t n) { return n; }
template <typename Record>
int32_t slot_of_record(const CueFile<CueRecordIndexEntry, Record>& file, int32_t n) {
    const int32_t per_slot = file.layout.entries / playback::kCueSlots;
    return (n - 1) / per_slot + 1;
}

// Record n as the file holds it under the table's entry, which a refused
// write leaves as it was: the change the caller made in the table goes.
// A record the file does not hold is emptied (flags 0), not freed, since
// callers may still hold it. The slot's programmed mark and the count of
// programmed cues follow. A record the file can't give now is left as the
// table holds it. The caller showed the slot with its change: where the
// slot's programmed mark goes back, the views that show it are drawn again.
template <typename Entry, typename Record>
void restore_cue_record(const CueFile<Entry, Record>& file, int32_t n) {
    constexpr size_t kRecord = kRecordBytes<Record>;
    const Entry& entry = file.index[at(n)];
    Record*& record = file.records[at(n)];
    if (entry.present != 1 || entry.offset == kNotOnFile) {
        if (record != nullptr) *record = Record{};
    } else {
        FILE* stream = platform::dos_fopen(record_file_path(file.layout).c_str(), "rb");
        if (stream == nullptr) return;
        std::array<uint8_t, kRecord> payload{};
        const RecordRead read = read_tagged_record(stream, stream_size(stream), index_end(file.layout), entry.offset,
                                                   record_tag(file.layout, n), payload);
        std::fclose(stream);
        if (read != RecordRead::ok) return;
        Record on_file;
        decode(std::span<const uint8_t, kRecord>(payload), on_file);
        if (record == nullptr) {
            record = new_record(on_file);
        } else {
            *record = on_file;
        }
    }
    const auto slot = static_cast<int16_t>(slot_of_record(file, n));
    const bool was_programmed = playback::cue_header_table[at(slot)].programmed == 1;
    const bool programmed = playback::update_cue_programmed_flag(slot);
    if (was_programmed && !programmed && playback::cue_used_count > 0) --playback::cue_used_count;
    if (!was_programmed && programmed) ++playback::cue_used_count;
    if (was_programmed != programmed) {
        playback::refresh_stored_cue(static_cast<int16_t>(playback::cue_slot_cue(slot)),
                                     static_cast<int16_t>(playback::cue_slot_page(slot)),
                                     static_cast<int16_t>(playback::cue_slot_point(slot)));
    }
}

// A store of entry n (its new form in entry, its record in the tables) into
// a file its load left damaged (whole_store_wanted): the whole file from the
// tables through a new copy, as a compaction writes it; the index takes the
// new places, and entry its own, only once the file holds them.
template <typename Entry, typename Record>
bool store_cue_file_whole(const CueFile<Entry, Record>& file, int32_t n, Entry& entry) {
    if (file.state.unloaded != 0) return false;
    const Entry before = file.index[at(n)];
    file.index[at(n)] = entry;
    std::vector<uint8_t> bytes;
    std::vector<Entry> entries;
    if (!build_compacted_file(file, bytes, entries) || !replace_file(record_file_path(file.layout), bytes)) {
        file.index[at(n)] = before;
        return false;
    }
    std::copy(entries.begin(), entries.end(), file.index.begin());
    file.state.rewrite_pending = false;
    entry = file.index[at(n)];
    if (&file.state == &file_states[0]) settle_pointcues_written_whole();
    return true;
}

// Writes record n and its entry from a copy of the entry; the tables take
// the copy only once the file holds it. A write the disk refuses puts the
// record back as the file holds it.
template <typename Entry, typename Record>
bool write_cue_record(const CueFile<Entry, Record>& file, int32_t n, Entry& entry) {
    constexpr size_t kRecord = kRecordBytes<Record>;
    const Record* record = file.records[at(n)];
    entry.present = record_present(record) ? 1 : 0;
    std::array<uint8_t, kRecord> payload{};
    if (entry.present == 1) encode(*record, std::span<uint8_t, kRecord>(payload));
    const bool whole = whole_store_wanted(record_file_path(file.layout));
    const bool written = whole ? store_cue_file_whole(file, n, entry)
                               : !file.state.rewrite_pending &&
                                     write_fixed_record(file.layout, n, entry, std::span<const uint8_t>(payload));
    if (!written) {
        restore_cue_record(file, n);
        report_save_error(file.layout);
    }
    return written;
}

// The strip at the foot of the screen with a warning, and its tone.
void show_warning(const char* text) {
    platform::screen_says(text);
    platform::_setfillstyle(kSolidFill, kBarColour);
    platform::_bar(0, kBarTop, kScreenWidth, kBarBottom);
    platform::_setcolor(kBarTextColour);
    platform::_outtextxy((kScreenWidth - platform::_textwidth(text)) / 2 + 1, kBarTextY, text);
    ui::beep_interruptible(kWarningBeepHz, kWarningBeep_ms);
}

void clear_warning() {
    platform::_setfillstyle(kSolidFill, kBlack);
    platform::_bar(0, kBarTop, kScreenWidth, kBarBottom);
}

// Any key of any source; the show runs on meanwhile.
void wait_for_any_key() {
    int16_t key = 0;
    while (!runtime::get_key(&key)) key = 0;
}

// "CUE 12.3 Page 2": the cue, the point as shown (point 1 reads .0) and the page of slot k.
struct ShownCue {
    int cue = 0;
    int point = 0;
    int page = 0;
};
ShownCue shown_cue(int32_t k) {
    return {(k - 1) % 700 / 10 + 1, (k - 1) % 10, (k - 1) / 700 + 1};
}

// The pair of messages about a cue memory that two point cues hold: the
// slot named first is the one in question, the second the other holder.
void warn_shared_cue_memory(const char* first_format, int32_t first, int32_t other) {
    std::array<char, 100> text{};
    const ShownCue a = shown_cue(first);
    std::snprintf(text.data(), text.size(), first_format, a.cue, a.point, a.page);
    show_warning(text.data());
    wait_for_any_key();
    const ShownCue b = shown_cue(other);
    std::snprintf(text.data(), text.size(), "(SAME AS CUE %d.%d Page %d) ! Press a Key!", b.cue, b.point, b.page);
    show_warning(text.data());
    wait_for_any_key();
    clear_warning();
}

constexpr const char* kSharedAtSave = "CUE %d.%d Page %d uses an illegal cuememory which is illegal! Press a Key!";
constexpr const char* kSharedAtLoad = "CUE %d.%d Page %d uses an illegal cuememory and is deleted! Press a Key!";

void warn_other_holders(int32_t k, const PointcueRecord* own) {
    if (own == nullptr || (own->flags & CUE_RECORD_IN_CUE) == 0 || !valid_cue_memory(own->point_memory)) return;
    for (int32_t j = 1; j <= playback::kCueSlots; ++j) {
        const PointcueRecord* other = playback::cue_pointcue_table[at(j)];
        if (j == k || other == nullptr || (other->flags & CUE_RECORD_IN_CUE) == 0) continue;
        if (other->point_memory == own->point_memory) warn_shared_cue_memory(kSharedAtSave, j, k);
    }
}
void warn_other_holders(int32_t k) { warn_other_holders(k, playback::cue_pointcue_table[at(k)]); }

// A programmed slot k marks its whole cue: 1 when k is the cue's own point,
// else 2 unless the cue is marked already.
void mark_whole_cue(int32_t k) {
    uint8_t& flag = playback::cue_point_flags[at((k - 1) / playback::kPointsPerCue + 1)];
    if ((k - 1) % playback::kPointsPerCue == 0) {
        flag = playback::kCuePointOwn;
    } else if (flag == playback::kCuePointNone) {
        flag = playback::kCuePointOthersOnly;
    }
}

int32_t sequence_record_number(int32_t k, int16_t sequence) { return (k - 1) * playback::kSequences + sequence; }
int32_t playback_record_number(int32_t k, int16_t playback) { return (k - 1) * playback::kPlaybacks + playback; }


}  // namespace

// ------------------------------------------------------------------ records

void encode(const PointcueRecord& record, std::span<uint8_t, playback::kPointcueRecordBytes> bytes) {
    bytes[0] = record.flags;
    put_midi_code(bytes, record.midi_code);
    put_u16(bytes, 7, static_cast<uint16_t>(record.point_memory));
    bytes[9] = record.fade_mode;
    bytes[10] = record.link_mode;
    put_u16(bytes, 11, static_cast<uint16_t>(record.linked_cue));
    put_u16(bytes, 13, record.delay_in);
    put_u16(bytes, 15, record.fade_in);
    put_u16(bytes, 17, record.hold);
    put_u16(bytes, 19, record.fade_out);
    put_u16(bytes, 21, record.delay_out);
}

void encode(const PlaybackRecord& record, std::span<uint8_t, playback::kPlaybackRecordBytes> bytes) {
    bytes[0] = record.flags;
    put_midi_code(bytes, record.midi_code);
    put_u16(bytes, 7, static_cast<uint16_t>(record.memory));
    bytes[9] = record.fade_mode;
    bytes[10] = record.threshold;
    bytes[11] = record.modes;
    put_u16(bytes, 12, record.fade_in);
    put_u16(bytes, 14, record.fade_out);
}

void encode(const SequenceRecord& record, std::span<uint8_t, playback::kSequenceRecordBytes> bytes) {
    bytes[0] = record.flags;
    put_midi_code(bytes, record.midi_code);
    put_u16(bytes, 7, record.start_memory);
    for (size_t i = 1; i <= playback::kLoopMemories; ++i) put_u16(bytes, 9 + 2 * (i - 1), record.loop_memories[i]);
    put_u16(bytes, 209, record.end_memory);
    for (size_t step = 1; step <= playback::kSequenceSteps; ++step) {
        bytes[211 + step - 1] = record.step_fade_modes[step];
        bytes[313 + step - 1] = record.step_thresholds[step];
    }
    bytes[415] = record.loop_length;
    put_u16(bytes, 416, record.loop_count);
    put_u16(bytes, 418, record.linked_cue);
    bytes[420] = record.spare_byte;
    put_u16(bytes, 421, record.fade_time);
    put_u16(bytes, 423, record.wait_delay);
    put_u16(bytes, 425, record.spare_word);
    std::copy(record.reserved_a.begin(), record.reserved_a.end(), bytes.begin() + 427);
    bytes[433] = record.mode;
    bytes[434] = record.sound_band;
    bytes[435] = record.beats_per_step;
    std::copy(record.reserved_b.begin(), record.reserved_b.end(), bytes.begin() + 436);
}

void decode(std::span<const uint8_t, playback::kPointcueRecordBytes> bytes, PointcueRecord& record) {
    record.flags = bytes[0];
    get_midi_code(bytes, record.midi_code);
    record.point_memory = static_cast<int16_t>(get_u16(bytes, 7));
    record.fade_mode = bytes[9];
    record.link_mode = bytes[10];
    record.linked_cue = static_cast<int16_t>(get_u16(bytes, 11));
    record.delay_in = get_u16(bytes, 13);
    record.fade_in = get_u16(bytes, 15);
    record.hold = get_u16(bytes, 17);
    record.fade_out = get_u16(bytes, 19);
    record.delay_out = get_u16(bytes, 21);
}

void decode(std::span<const uint8_t, playback::kPlaybackRecordBytes> bytes, PlaybackRecord& record) {
    record.flags = bytes[0];
    get_midi_code(bytes, record.midi_code);
    record.memory = static_cast<int16_t>(get_u16(bytes, 7));
    record.fade_mode = bytes[9];
    record.threshold = bytes[10];
    record.modes = bytes[11];
    record.fade_in = get_u16(bytes, 12);
    record.fade_out = get_u16(bytes, 14);
}

void decode(std::span<const uint8_t, playback::kSequenceRecordBytes> bytes, SequenceRecord& record) {
    record.flags = bytes[0];
    get_midi_code(bytes, record.midi_code);
    record.start_memory = get_u16(bytes, 7);
    for (size_t i = 1; i <= playback::kLoopMemories; ++i) record.loop_memories[i] = get_u16(bytes, 9 + 2 * (i - 1));
    record.end_memory = get_u16(bytes, 209);
    for (size_t step = 1; step <= playback::kSequenceSteps; ++step) {
        record.step_fade_modes[step] = bytes[211 + step - 1];
        record.step_thresholds[step] = bytes[313 + step - 1];
    }
    record.loop_length = bytes[415];
    record.loop_count = get_u16(bytes, 416);
    record.linked_cue = get_u16(bytes, 418);
    record.spare_byte = bytes[420];
    record.fade_time = get_u16(bytes, 421);
    record.wait_delay = get_u16(bytes, 423);
    record.spare_word = get_u16(bytes, 425);
    std::copy_n(bytes.begin() + 427, record.reserved_a.size(), record.reserved_a.begin());
    record.mode = bytes[433];
    record.sound_band = bytes[434];
    record.beats_per_step = bytes[435];
    std::copy_n(bytes.begin() + 436, record.reserved_b.size(), record.reserved_b.begin());
}

int32_t cue_slot(int16_t cue, int16_t point, int16_t page) {
    if (cue < 1 || cue > playback::kCuesPerPage || point < 1 || point > playback::kPointsPerCue || page < 1 ||
        page > playback::kCuePages) {
        return 0;
    }
    return playback::cue_slot_of(page, cue, point);
}

// ------------------------------------------------------------------ creating

void init_pointcue_file() {
    for (CueHeader& header : playback::cue_header_table) empty_entry_place(header);
    file_states[0] = {};
    file_states[0].whole = create_record_file(kPointcueFile);
}

void init_cue_sequence_file() {
    for (CueRecordIndexEntry& entry : playback::cue_sequence_index) empty_entry_place(entry);
    file_states[1] = {};
    file_states[1].whole = create_record_file(kCueSequenceFile);
}

void init_cue_playback_file() {
    for (CueRecordIndexEntry& entry : playback::cue_playback_index) empty_entry_place(entry);
    file_states[2] = {};
    file_states[2].whole = create_record_file(kCuePlaybackFile);
}

// ------------------------------------------------------------------ loading

void load_pointcue_file() { load_cue_file(pointcue_file()); }
void load_cue_playback_file() { load_cue_file(playback_file()); }
void load_cue_sequence_file() { load_cue_file(sequence_file()); }

// ------------------------------------------------------------------ saving

bool save_pointcue_record(int16_t cue, int16_t point, int16_t page) {
    const int32_t k = cue_slot(cue, point, page);
    if (k == 0) {
        report_save_error(kPointcueFile);
        return false;
    }
    warn_other_holders(k);
    CueHeader header = playback::cue_header_table[at(k)];
    const PointcueRecord* record = playback::cue_pointcue_table[at(k)];
    const bool with_cue_memory = record_present(record) && (record->flags & CUE_RECORD_IN_CUE) != 0;
    if (with_cue_memory) header.programmed = 1;
    {
        // The record is whole in its table: the show runs while the disk commits it.
        const runtime::LongWork long_work;
        if (!write_cue_record(pointcue_file(), k, header)) return false;
    }
    playback::cue_header_table[at(k)] = header;
    if (with_cue_memory) mark_whole_cue(k);
    return true;
}

namespace {

// The name of slot k's header as cuemem.dat holds it; unchanged when it
// can't be read.
void read_name_on_file(int32_t k, EntryName& name) {
    FILE* stream = platform::dos_fopen(record_file_path(kPointcueFile).c_str(), "rb");
    if (stream == nullptr) return;
    std::array<uint8_t, kCueHeaderBytes> bytes{};
    const bool read = std::fseek(stream, static_cast<long>(index_position(kPointcueFile, k)), SEEK_SET) == 0 &&
                      std::fread(bytes.data(), 1, bytes.size(), stream) == bytes.size();
    std::fclose(stream);
    if (!read) return;
    overlay_recorded_entry(record_file_path(kPointcueFile), index_position(kPointcueFile, k), bytes);
    CueHeader header;
    decode(std::span<const uint8_t, kCueHeaderBytes>(bytes), header);
    name = header.name;
}

}  // namespace

bool save_pointcue_name(int16_t cue, int16_t point, int16_t page) {
    const int32_t k = cue_slot(cue, point, page);
    const bool whole = whole_store_wanted(record_file_path(kPointcueFile));
    bool written = k != 0 && (whole || !file_states[0].rewrite_pending);
    if (written) {
        EntryName& name = playback::cue_header_table[at(k)].name;
        name[kEntryNameBytes - 1] = '\0';
        std::array<uint8_t, kEntryNameBytes> bytes{};
        std::copy(name.begin(), name.end(), bytes.begin());
        // A file its load left damaged takes the name with the whole file.
        CueHeader header = playback::cue_header_table[at(k)];
        {
            // The name is whole in the table: the show runs while the disk commits it.
            const runtime::LongWork long_work;
            written = whole ? store_cue_file_whole(pointcue_file(), k, header)
                            : write_index_field(kPointcueFile, k, 0, bytes);
        }
        // Refused: the name goes back to what the file holds.
        if (!written) read_name_on_file(k, name);
    }
    if (!written) report_save_error(kPointcueFile);
    return written;
}

void keep_cue_slot_before(int32_t k, CueSlotBefore& before) {
    before = {};
    if (!playback::valid_cue_slot(k)) return;
    before.slot = k;
    before.header = playback::cue_header_table[at(k)];
    if (const PointcueRecord* record = playback::cue_pointcue_table[at(k)]; record != nullptr) {
        before.had_pointcue = true;
        before.pointcue = *record;
    }
    for (int16_t s = 1; s <= playback::kSequences; ++s) {
        const playback::SequenceRecord* record = playback::cue_sequence_table[at(sequence_record_number(k, s))];
        before.had_sequence[at(s)] = record != nullptr;
        if (record != nullptr) before.sequences[at(s)] = *record;
    }
    for (int16_t p = 1; p <= playback::kPlaybacks; ++p) {
        const playback::PlaybackRecord* record = playback::cue_playback_table[at(playback_record_number(k, p))];
        before.had_playback[at(p)] = record != nullptr;
        if (record != nullptr) before.playbacks[at(p)] = *record;
    }
}

JobsReadCueSlotAsGiven::JobsReadCueSlotAsGiven(int32_t k, CueSlotBefore* before) : kept_(&swap_for_jobs, this) {
    if (before == nullptr || (k != 0 && before->slot != k)) return;
    k_ = k;
    if (k_ != 0) {
        other_.header = before->header;
        other_.pointcue = before->had_pointcue ? &before->pointcue : nullptr;
        for (size_t s = 1; s < other_.sequences.size(); ++s) {
            other_.sequences[s] = before->had_sequence[s] ? &before->sequences[s] : nullptr;
        }
        for (size_t p = 1; p < other_.playbacks.size(); ++p) {
            other_.playbacks[p] = before->had_playback[p] ? &before->playbacks[p] : nullptr;
        }
    }
    other_.cue_memories = before->cue_memories;
    cue_memories_kept_ = std::any_of(other_.cue_memories.begin(), other_.cue_memories.end(),
                                     [](const CueSlotBefore::CueMemory& m) { return valid_cue_memory(m.number); });
}

namespace {

CueSlotBefore slot_as_it_is(int32_t k, const PointcueRecord* pointcue_before) {
    CueSlotBefore before;
    keep_cue_slot_before(k, before);
    if (pointcue_before != nullptr && before.slot != 0) {
        before.had_pointcue = true;
        before.pointcue = *pointcue_before;
    }
    return before;
}

}  // namespace

JobsReadCueSlotAsNow::JobsReadCueSlotAsNow(int32_t k, const PointcueRecord* pointcue_before)
    : before_(slot_as_it_is(k, pointcue_before)), kept_(k, &before_) {}

void JobsReadCueSlotAsGiven::swap_for_jobs(void* context) {
    auto& self = *static_cast<JobsReadCueSlotAsGiven*>(context);
    if (self.k_ != 0) self.swap_slot();
    if (self.cue_memories_kept_) self.swap_cue_memories();
}

void JobsReadCueSlotAsGiven::swap_slot() {
    std::swap(playback::cue_header_table[at(k_)], other_.header);
    std::swap(playback::cue_pointcue_table[at(k_)], other_.pointcue);
    for (int16_t s = 1; s <= playback::kSequences; ++s) {
        std::swap(playback::cue_sequence_table[at(sequence_record_number(k_, s))], other_.sequences[at(s)]);
    }
    for (int16_t p = 1; p <= playback::kPlaybacks; ++p) {
        std::swap(playback::cue_playback_table[at(playback_record_number(k_, p))], other_.playbacks[at(p)]);
    }
}

void JobsReadCueSlotAsGiven::swap_cue_memories() {
    for (CueSlotBefore::CueMemory& memory : other_.cue_memories) {
        if (!valid_cue_memory(memory.number)) continue;
        std::swap(memcue_items[at(memory.number)], memory.items);
        std::swap(memcue_index[at(memory.number)].count, memory.count);
        std::swap(memcue_used[at(memory.number)], memory.used);
    }
    // The trace cache holds the cue memories as the other side had them.
    ui::free_cue_buffers();
}

namespace {

// Every file of the set can be written whole: nothing of it lies on file unloaded.
bool store_images_can_be_built(uint8_t files) {
    if (file_states[0].unloaded != 0) return false;
    if ((files & kCommitCueMemories) != 0 && memcue_load_incomplete()) return false;
    if ((files & kCommitSequences) != 0 && file_states[1].unloaded != 0) return false;
    return (files & kCommitPlaybacks) == 0 || file_states[2].unloaded == 0;
}

// The indexes the new images of a commit give, taken by the tables once it is made.
struct CommitIndexes {
    std::vector<CueHeader> pointcues;
    std::vector<CueRecordIndexEntry> sequences;
    std::vector<CueRecordIndexEntry> playbacks;
};

// A cue file's image, appended to the images; false when it can't be built.
template <typename Entry, typename Record>
bool add_cue_file_image(const CueFile<Entry, Record>& file, std::vector<FileImage>& images,
                        std::vector<Entry>& entries) {
    images.push_back({record_file_path(file.layout), {}});
    return copy_kept_before_write(images.back().path) && build_compacted_file(file, images.back().bytes, entries);
}

// cuemem.dat and the other files of the set from the tables, renamed into
// place as one commit; the indexes take the new places once it is made,
// and are as they were otherwise, with failed the file that refused it
// (its image could not be built, its new copy not written, or an earlier
// commit still waits for it).
bool commit_cue_slot_files(int32_t k, bool with_cue_memory, uint8_t files, CommitOperation operation,
                           std::string& failed) {
    const bool cue_memories = (files & kCommitCueMemories) != 0;
    if (cue_memories) ui::free_cue_buffers();  // the unpacked cue memories follow the new lists
    const CueHeader header_before = playback::cue_header_table[at(k)];
    if (with_cue_memory) playback::cue_header_table[at(k)].programmed = 1;
    const auto memcue_index_before = std::make_unique<std::array<MemCueIndexEntry, kCueMemories + 1>>(memcue_index);
    std::vector<FileImage> images;
    CommitIndexes indexes;
    bool built = true;
    CommitResult result;
    {
        // The change is whole in the tables and kept from the jobs until the
        // files take it (JobsReadCueSlotAsGiven): the show runs while the images
        // are built from the tables and while the disk commits them.
        const runtime::LongWork long_work;
        if (cue_memories) {
            images.push_back({record_file_path(kMemCueFile), {}});
            built = memcue_file_image(images.back());
        }
        built = built && add_cue_file_image(pointcue_file(), images, indexes.pointcues);
        if ((files & kCommitSequences) != 0) {
            built = built && add_cue_file_image(sequence_file(), images, indexes.sequences);
        }
        if ((files & kCommitPlaybacks) != 0) {
            built = built && add_cue_file_image(playback_file(), images, indexes.playbacks);
        }
        if (built) result = replace_files_together(images, operation);
    }
    if (!result.committed) {
        playback::cue_header_table[at(k)] = header_before;
        if (cue_memories) memcue_index = *memcue_index_before;
        // A cue memory a job unpacked meanwhile went by the refused lists.
        if (cue_memories) ui::free_cue_buffers();
        failed = built ? refused_file(result, images) : images.back().path;
        return false;
    }
    std::copy(indexes.pointcues.begin(), indexes.pointcues.end(), playback::cue_header_table.begin());
    file_states[0].rewrite_pending = false;
    settle_pointcues_written_whole();
    if (!indexes.sequences.empty()) {
        std::copy(indexes.sequences.begin(), indexes.sequences.end(), playback::cue_sequence_index.begin());
        file_states[1].rewrite_pending = false;
    }
    if (!indexes.playbacks.empty()) {
        std::copy(indexes.playbacks.begin(), indexes.playbacks.end(), playback::cue_playback_index.begin());
        file_states[2].rewrite_pending = false;
    }
    return true;
}

// A commit refused: the slot's sequence and playback records of the set and
// its name go back to what the files hold.
void restore_cue_slot(int32_t k, uint8_t files) {
    if ((files & kCommitSequences) != 0) {
        for (int16_t s = 1; s <= playback::kSequences; ++s) restore_cue_record(sequence_file(), sequence_record_number(k, s));
    }
    if ((files & kCommitPlaybacks) != 0) {
        for (int16_t p = 1; p <= playback::kPlaybacks; ++p) restore_cue_record(playback_file(), playback_record_number(k, p));
    }
    read_name_on_file(k, playback::cue_header_table[at(k)].name);
}

// The slot's records of the set written in place one after the other, as
// the stores did before they were one commit: the way left while a file
// can't be written whole. Each refused write puts its record back.
PointcueStoreWrite write_cue_slot_in_place(int16_t cue, int16_t point, int16_t page, uint8_t files,
                                           std::span<const int16_t> cue_memories) {
    bool wrote = false;
    bool refused = false;
    for (const int16_t n : cue_memories) {
        if ((files & kCommitCueMemories) == 0 || !valid_cue_memory(n)) continue;
        if (!save_memcue_record(n)) return wrote ? PointcueStoreWrite::refused_partly : PointcueStoreWrite::refused;
        wrote = true;
    }
    for (int16_t s = 1; s <= playback::kSequences && (files & kCommitSequences) != 0; ++s) {
        const bool saved = save_cue_sequence_record(cue, point, page, s);
        wrote = wrote || saved;
        refused = refused || !saved;
    }
    for (int16_t p = 1; p <= playback::kPlaybacks && (files & kCommitPlaybacks) != 0; ++p) {
        const bool saved = save_cue_playback_record(cue, point, page, p);
        wrote = wrote || saved;
        refused = refused || !saved;
    }
    // The point cue last, and only when every other record went.
    if (!refused && save_pointcue_record(cue, point, page)) return PointcueStoreWrite::saved;
    return wrote ? PointcueStoreWrite::refused_partly : PointcueStoreWrite::refused;
}

// Sequence record n with the memory that waits under the hold of the memory
// saves (memory_file.h), as one commit: cueseq.dat and mem.dat are written
// whole beside themselves and renamed into place together, so that a cut at
// any instant leaves neither or, after the next start, both. Refused, both
// files and their indexes are as they were and the record goes back to
// what the file holds.
bool commit_sequence_with_memory(int32_t n) {
    const auto file = sequence_file();
    std::array<FileImage, 2> files;
    std::vector<CueRecordIndexEntry> entries;
    files[0].path = record_file_path(kCueSequenceFile);
    files[1].path = record_file_path(kMemoryFile);
    CommitResult result;
    bool sequences_built = false;
    bool built = false;
    {
        // The step and the memory are whole in the tables; the images only
        // read them (mem.dat's places go into its index in one step once its
        // image is built): the show runs while they are built and while the
        // disk commits the two files.
        const runtime::LongWork long_work;
        sequences_built = copy_kept_before_write(files[0].path) && build_compacted_file(file, files[0].bytes, entries);
        built = sequences_built && held_memory_image(files[1]);
        if (built) result = replace_files_together(files, CommitOperation::sequence_store);
    }
    held_memory_committed(result.committed);
    if (!result.committed) {
        restore_cue_record(file, n);
        report_save_error(built ? refused_file(result, files) : files[sequences_built ? 1 : 0].path);
        return false;
    }
    std::copy(entries.begin(), entries.end(), file.index.begin());
    file.state.rewrite_pending = false;
    return true;
}

}  // namespace

bool cue_slot_commits_whole(uint8_t files) { return store_images_can_be_built(files); }

PointcueStoreWrite save_cue_slot_together(int16_t cue, int16_t point, int16_t page, uint8_t files,
                                          std::span<const int16_t> cue_memories, CommitOperation operation,
                                          CueSlotBefore* before) {
    const int32_t k = cue_slot(cue, point, page);
    if (k == 0) {
        report_save_error(kPointcueFile);
        return PointcueStoreWrite::refused;
    }
    // The jobs that run in the warnings' key waits, in the commit's disk
    // waits and in the refusal's tone read the slot as it was.
    const JobsReadCueSlotAsGiven kept(k, before);
    if (!store_images_can_be_built(files)) return write_cue_slot_in_place(cue, point, page, files, cue_memories);
    const PointcueRecord* record = playback::cue_pointcue_table[at(k)];
    warn_other_holders(k, record);
    const bool with_cue_memory = record_present(record) && (record->flags & CUE_RECORD_IN_CUE) != 0;
    std::string failed;
    if (!commit_cue_slot_files(k, with_cue_memory, files, operation, failed)) {
        restore_cue_slot(k, files);
        report_save_error(failed);
        return PointcueStoreWrite::refused;
    }
    if (with_cue_memory) mark_whole_cue(k);
    return PointcueStoreWrite::saved;
}

bool save_cue_midi_code_records(int16_t cue, int16_t point, int16_t page, CueSlotBefore* before) {
    const PointcueStoreWrite write = save_cue_slot_together(cue, point, page, kCommitSequences | kCommitPlaybacks, {},
                                                            CommitOperation::midi_codes_store, before);
    // The point cue is the caller's own here: it too goes back to what the file holds.
    const int32_t k = cue_slot(cue, point, page);
    if (write != PointcueStoreWrite::saved && k != 0) restore_cue_record(pointcue_file(), k);
    return write == PointcueStoreWrite::saved;
}

std::vector<PointcueLetGo> let_go_of_unused_cue_memories() {
    std::vector<PointcueLetGo> changes;
    // A cue memory that memory could not hold is not gone.
    if (memcue_load_incomplete()) return changes;
    for (int32_t k = 1; k <= playback::kCueSlots; ++k) {
        PointcueRecord* record = playback::cue_pointcue_table[at(k)];
        if (record == nullptr || (record->flags & CUE_RECORD_IN_CUE) == 0 || cue_memory_in_use(record->point_memory)) {
            continue;
        }
        changes.push_back({k, *record});
        record->point_memory = playback::kNoPointMemory;
        record->flags = static_cast<uint8_t>(record->flags & ~CUE_RECORD_IN_CUE);
    }
    return changes;
}

void put_back_pointcues(const std::vector<PointcueLetGo>& changes) {
    for (const PointcueLetGo& change : changes) {
        PointcueRecord* record = playback::cue_pointcue_table[at(change.slot)];
        if (record != nullptr) *record = change.before;
    }
}

bool pointcue_file_image(FileImage& image) {
    std::vector<CueHeader> entries;
    if (file_states[0].unloaded != 0 || !copy_kept_before_write(record_file_path(kPointcueFile)) ||
        !build_compacted_file(pointcue_file(), image.bytes, entries)) {
        return false;
    }
    image.path = record_file_path(kPointcueFile);
    std::copy(entries.begin(), entries.end(), playback::cue_header_table.begin());
    return true;
}

bool save_cue_sequence_record(int16_t cue, int16_t point, int16_t page, int16_t sequence) {
    const int32_t k = cue_slot(cue, point, page);
    if (k == 0 || sequence < 1 || sequence > playback::kSequences) {
        report_save_error(kCueSequenceFile);
        return false;
    }
    const int32_t n = sequence_record_number(k, sequence);
    // While a memory waits for its commit, the step and the memory go together,
    // unless records of cueseq.dat were left unloaded (it can't be written whole).
    if (memory_save_waits() && sequence_file().state.unloaded == 0) return commit_sequence_with_memory(n);
    CueRecordIndexEntry entry = playback::cue_sequence_index[at(n)];
    // The record is whole in its table: the show runs while the disk commits it.
    const runtime::LongWork long_work;
    if (!write_cue_record(sequence_file(), n, entry)) return false;
    playback::cue_sequence_index[at(n)] = entry;
    return true;
}

bool save_cue_playback_record(int16_t cue, int16_t point, int16_t page, int16_t playback) {
    const int32_t k = cue_slot(cue, point, page);
    if (k == 0 || playback < 1 || playback > playback::kPlaybacks) {
        report_save_error(kCuePlaybackFile);
        return false;
    }
    const int32_t n = playback_record_number(k, playback);
    CueRecordIndexEntry entry = playback::cue_playback_index[at(n)];
    const runtime::LongWork long_work;  // as a sequence record's
    if (!write_cue_record(playback_file(), n, entry)) return false;
    playback::cue_playback_index[at(n)] = entry;
    return true;
}

// ------------------------------------------------------------------ compaction

bool compact_pointcue_file(uint8_t replace) {
    const bool done = compact_cue_file(pointcue_file(), replace != 0);
    if (done && replace != 0) settle_pointcues_written_whole();
    return done;
}
bool compact_cue_sequence_file(uint8_t replace) { return compact_cue_file(sequence_file(), replace != 0); }
bool compact_cue_playback_file(uint8_t replace) { return compact_cue_file(playback_file(), replace != 0); }

// ------------------------------------------------------------------ consistency

namespace {

// memcues.dat and cuemem.dat kept as they are before cue memories that no
// point cue holds are freed, and both named; false when a copy could not
// be kept. While the show runs the message line says both, what was done
// with the cue memories last, so that it stays there.
bool keep_before_freeing(int32_t unheld, bool at_start) {
    const std::string memcues = record_file_path(kMemCueFile);
    const std::string cuemem = record_file_path(kPointcueFile);
    const std::string kept_memcues = keep_copy_once(memcues);
    const std::string kept_cuemem = kept_memcues.empty() ? std::string{} : keep_copy_once(cuemem);
    const bool kept = !kept_memcues.empty() && !kept_cuemem.empty();
    const std::string freed = counted(unheld, "CUE MEMORY", "CUE MEMORIES") + " HELD BY NO POINT CUE" +
                              (kept ? ", FREED" : ", FILE LEFT AS IT WAS");
    if (!at_start) {
        if (kept) report_file_or_say(cuemem, "ITS POINT CUES AS THEY WERE", kept_cuemem);
        report_file_or_say(memcues, freed, kept_memcues);
        return kept;
    }
    report_file(memcues, freed, kept_memcues);
    if (kept) report_file(cuemem, "ITS POINT CUES AS THEY WERE", kept_cuemem);
    return kept;
}

// cuemem.dat and memcues.dat kept as they are before point cues that name
// a cue memory not in use let it go and cuemem.dat is compacted: a damaged
// memcues.dat can make an intact cue memory look unused. False when a copy
// could not be kept: cuemem.dat is then left as it was, and neither file is
// written into or replaced until its copy is kept (the point cues have let
// go in memory, and the next store would write that into cuemem.dat).
bool keep_before_letting_go(int32_t pointcues) {
    const std::string cuemem = record_file_path(kPointcueFile);
    const std::string memcues = record_file_path(kMemCueFile);
    const std::string kept_cuemem = keep_copy_once(cuemem);
    const bool memcues_there = platform::dos_exists(memcues.c_str());
    const std::string kept_memcues = kept_cuemem.empty() || !memcues_there ? std::string{} : keep_copy_once(memcues);
    const bool kept = !kept_cuemem.empty() && (kept_memcues.size() > 0 || !memcues_there);
    if (!kept) {
        if (kept_cuemem.empty()) hold_writes_for_copy(cuemem);
        if (memcues_there && kept_memcues.empty()) hold_writes_for_copy(memcues);
    }
    report_file(cuemem, (pointcues == 1 ? std::string("1 POINT CUE NAMES A CUE MEMORY")
                                                 : std::to_string(pointcues) + " POINT CUES NAME CUE MEMORIES") +
                            " NOT IN USE" +
                            (kept ? ", LET GO" : ", FILE LEFT AS IT WAS"), kept_cuemem);
    if (kept && !kept_memcues.empty()) report_file(memcues, "ITS CUE MEMORIES AS THEY WERE", kept_memcues);
    return kept;
}

}  // namespace

namespace {

// Step 1: a cue memory belongs to the first point cue that holds it; a
// later holder loses it, with the message pair, and is written back.
void drop_shared_cue_memories() {
    std::array<uint16_t, kCueMemories + 1> owner{};
    for (int32_t k = 1; k <= playback::kCueSlots; ++k) {
        PointcueRecord* record = playback::cue_pointcue_table[at(k)];
        if (record == nullptr || (record->flags & CUE_RECORD_IN_CUE) == 0 || !cue_memory_in_use(record->point_memory)) {
            continue;
        }
        uint16_t& holder = owner[at(record->point_memory)];
        if (holder == 0) {
            holder = static_cast<uint16_t>(k);
            continue;
        }
        warn_shared_cue_memory(kSharedAtLoad, k, holder);
        record->flags = static_cast<uint8_t>(record->flags & ~CUE_RECORD_IN_CUE);
        const ShownCue slot = shown_cue(k);
        save_pointcue_record(static_cast<int16_t>(slot.cue), static_cast<int16_t>(slot.point + 1),
                             static_cast<int16_t>(slot.page));
    }
}

// True when one of slot k's sequence or playback snapshots belongs to its cue.
bool cue_holds_snapshot(int32_t k) {
    for (int16_t s = 1; s <= playback::kSequences; ++s) {
        const SequenceRecord* sequence = playback::cue_sequence_table[at(sequence_record_number(k, s))];
        if (sequence != nullptr && (sequence->flags & CUE_RECORD_IN_CUE) != 0) return true;
    }
    for (int16_t p = 1; p <= playback::kPlaybacks; ++p) {
        const PlaybackRecord* playback_record = playback::cue_playback_table[at(playback_record_number(k, p))];
        if (playback_record != nullptr && (playback_record->flags & CUE_RECORD_IN_CUE) != 0) return true;
    }
    return false;
}

// The cue memories the point cues hold, and how many point cues let go
// of one that is not in use.
struct HeldCueMemories {
    std::array<uint8_t, kCueMemories + 1> referenced{};
    int32_t pointcues_changed = 0;
};

// Step 2: the programmed bytes, the point flags and the count, from the
// records as they now are. A cue memory that memory could not hold is not
// gone: while the cue memories are not all loaded no point cue loses its own.
HeldCueMemories recount_programmed_cues() {
    HeldCueMemories held;
    const bool cue_memories_whole = !memcue_load_incomplete();
    playback::cue_used_count = 0;
    playback::cue_point_flags.fill(playback::kCuePointNone);
    for (int32_t k = 1; k <= playback::kCueSlots; ++k) {
        CueHeader& header = playback::cue_header_table[at(k)];
        header.programmed = 0;
        PointcueRecord* record = playback::cue_pointcue_table[at(k)];
        if (record != nullptr && (record->flags & CUE_RECORD_IN_CUE) != 0) {
            if (cue_memory_in_use(record->point_memory)) {
                header.programmed = 1;
                held.referenced[at(record->point_memory)] = 1;
            } else if (cue_memories_whole) {
                record->point_memory = playback::kNoPointMemory;
                record->flags = static_cast<uint8_t>(record->flags & ~CUE_RECORD_IN_CUE);
                ++held.pointcues_changed;
            }
        }
        if (header.programmed == 0 && cue_holds_snapshot(k)) header.programmed = 1;
        if (header.programmed == 1) {
            mark_whole_cue(k);
            ++playback::cue_used_count;
        }
    }
    return held;
}

// Step 3: cue memories that no point cue holds are freed. A damaged point
// cue entry can make an intact cue memory look unheld: both files are kept
// as they were first, and named; without the copies nothing is freed. The
// start shows its warning; while the show runs the reports say it.
void free_unheld_cue_memories(const std::array<uint8_t, kCueMemories + 1>& referenced, bool at_start) {
    int32_t unheld = 0;
    for (int32_t m = 1; m <= kCueMemories; ++m) unheld += memcue_used[at(m)] == 1 && referenced[at(m)] != 1;
    if (unheld > 0 && !keep_before_freeing(unheld, at_start)) unheld = 0;
    bool freed = false;
    for (int32_t m = 1; m <= kCueMemories && unheld > 0; ++m) {
        if (memcue_used[at(m)] != 1 || referenced[at(m)] == 1) continue;
        if (!freed && at_start) show_warning("DATA INCONSISTENCY IN POINTCUEMEMORIES !!!");
        if (!freed && !at_start) ui::free_cue_buffers();  // the unpacked cue memories follow the lists
        freed = true;
        memcue_used[at(m)] = 0;
        memcue_index[at(m)].count = 0;
        if (memcue_items[at(m)] != nullptr) memcheck::mc_free_at(memcue_items[at(m)], __FILE__, __LINE__);
        memcue_items[at(m)] = nullptr;
    }
    memcue_used_count = static_cast<uint16_t>(std::count(memcue_used.begin() + 1, memcue_used.end(), uint8_t{1}));
    if (freed) compact_memcue_file(true);
}

// cuemem.dat written whole from the tables after its load refused point
// cues (damaged records, a file cut short): those are gone from it now, and
// only its copy holds them, so the cue memories no point cue holds are
// freed at once, as the next start would free them (copies kept first, and
// named), and the starts after it find nothing to say. Point cues that
// memory could not hold stay on file: their cue memories stay too.
void settle_pointcues_written_whole() {
    CueFileState& state = file_states[0];
    if (state.whole || state.unloaded != 0) return;
    state.whole = true;
    std::array<uint8_t, kCueMemories + 1> referenced{};
    for (int32_t k = 1; k <= playback::kCueSlots; ++k) {
        const PointcueRecord* record = playback::cue_pointcue_table[at(k)];
        if (record != nullptr && (record->flags & CUE_RECORD_IN_CUE) != 0 && cue_memory_in_use(record->point_memory)) {
            referenced[at(record->point_memory)] = 1;
        }
    }
    free_unheld_cue_memories(referenced, false);
}

}  // namespace

void check_pointcue_consistency(uint8_t partial) {
    drop_shared_cue_memories();
    const HeldCueMemories held = recount_programmed_cues();
    // Unless point cues were left unread: they may hold the cue memories.
    if (partial == 0 && file_states[0].whole) free_unheld_cue_memories(held.referenced, true);
    if (held.pointcues_changed > 0 && keep_before_letting_go(held.pointcues_changed)) {
        compact_cue_file(pointcue_file(), true);
    }
}

void release_cue_records() {
    playback::free_cue_records();
    for (CueRecordIndexEntry& entry : playback::cue_sequence_index) empty_entry_place(entry);
    for (CueRecordIndexEntry& entry : playback::cue_playback_index) empty_entry_place(entry);
    for (CueHeader& header : playback::cue_header_table) header = CueHeader{};
    playback::cue_point_flags.fill(playback::kCuePointNone);
}

void reset_cue_files_globals() { file_states = {}; }

bool get_pointcue_times(int16_t slot, std::array<uint16_t, 5>& times) {
    if (!playback::valid_cue_slot(slot)) return false;
    const playback::PointcueRecord* record = playback::cue_pointcue_table[static_cast<size_t>(slot)];
    if (record == nullptr) return false;
    times = playback::pointcue_times(*record);
    return true;
}

}  // namespace datafiles
