#include "datafiles/free_places.h"

#include <algorithm>
#include <limits>
#include <map>
#include <string>

#include "datafiles/whole_files.h"
#include "platform/dos_files.h"

namespace datafiles {

namespace {

constexpr int64_t kFileEndless = std::numeric_limits<int64_t>::max();

// What is known of one file's free places.
struct FreePlaces {
    bool known = false;
    uint64_t name_changes = 0;  // of the file's name when they were found (dos_name_changes)
    int64_t size_bytes = 0;     // the file's size at the end of the last store
    std::vector<FilePlace> free;       // in file order, apart from each other
    std::vector<FilePlace> contested;  // named twice or running past the end: never freed
};

// By file name ("mem"): one per layout.
std::map<std::string, FreePlaces> places_by_file;

FreePlaces& places_of(const RecordFileLayout& layout) { return places_by_file[layout.file_name]; }

// Places in file order, those that touch or overlap made one.
void merge_places(std::vector<FilePlace>& places) {
    std::sort(places.begin(), places.end(), [](const FilePlace& a, const FilePlace& b) { return a.start < b.start; });
    std::vector<FilePlace> merged;
    for (const FilePlace& place : places) {
        if (place.end <= place.start) continue;
        if (!merged.empty() && place.start <= merged.back().end) {
            merged.back().end = std::max(merged.back().end, place.end);
        } else {
            merged.push_back(place);
        }
    }
    places = std::move(merged);
}

// The parts of `place` that none of `out` (in file order, apart) covers.
void subtract(const FilePlace& place, std::span<const FilePlace> out, std::vector<FilePlace>& parts) {
    int64_t from = place.start;
    for (const FilePlace& o : out) {
        if (o.end <= from) continue;
        if (o.start >= place.end) break;
        if (o.start > from) parts.push_back({from, o.start});
        from = std::max(from, o.end);
        if (from >= place.end) return;
    }
    if (from < place.end) parts.push_back({from, place.end});
}

// Reads the file's index and finds the bytes behind it that no entry names.
bool find_free_places(FILE* file, const RecordFileLayout& layout, FreePlaces& places) {
    places = FreePlaces{};
    const std::string path = record_file_path(layout);
    const int64_t size = stream_size(file);
    if (size < 0) return false;
    const int64_t records_from = index_end(layout);
    std::vector<FilePlace> named;
    // A file without records (a new one) has no free place: its index is not read.
    if (size > records_from) {
        constexpr int32_t kBlockEntries = 4096;
        std::vector<uint8_t> bytes(static_cast<size_t>(kBlockEntries) * layout.entry_bytes);
        for (int32_t first = 1; first <= layout.entries; first += kBlockEntries) {
            const int32_t count = std::min(kBlockEntries, layout.entries - first + 1);
            const int64_t at = index_position(layout, first);
            const size_t wanted = static_cast<size_t>(count) * layout.entry_bytes;
            if (std::fseek(file, static_cast<long>(at), SEEK_SET) != 0) return false;
            const size_t got = std::fread(bytes.data(), 1, wanted, file);
            const std::span<uint8_t> block(bytes.data(), got);
            overlay_recorded_entry(path, at, block);
            for (size_t e = 0; e + layout.entry_bytes <= got; e += layout.entry_bytes) {
                named_places(layout, block.subspan(e, layout.entry_bytes), named);
            }
            if (got != wanted) break;  // the index is cut short: the entries behind name nothing
        }
    }
    std::sort(named.begin(), named.end(), [](const FilePlace& a, const FilePlace& b) { return a.start < b.start; });
    int64_t covered = records_from;  // the bytes before it are the index or named
    for (FilePlace place : named) {
        place.start = std::max(place.start, records_from);
        if (place.end <= place.start) continue;
        // A place running past the file's end claims everything behind its start.
        if (place.end > size) place.end = kFileEndless;
        if (place.start < covered) places.contested.push_back({place.start, std::min(place.end, covered)});
        if (place.end == kFileEndless) places.contested.push_back(place);
        if (place.start > covered && covered < size) places.free.push_back({covered, std::min(place.start, size)});
        covered = std::max(covered, place.end);
    }
    if (covered < size) places.free.push_back({covered, size});
    merge_places(places.contested);
    places.known = true;
    places.name_changes = platform::dos_name_changes(path.c_str());
    places.size_bytes = size;
    return true;
}

// The file is still the one its free places were found in, written only
// in place since: same name changes, no shorter.
bool places_still_hold(FILE* file, const RecordFileLayout& layout, const FreePlaces& places) {
    if (!places.known) return false;
    const int64_t size = stream_size(file);
    return size >= places.size_bytes &&
           platform::dos_name_changes(record_file_path(layout).c_str()) == places.name_changes;
}

}  // namespace

void named_places(const RecordFileLayout& layout, std::span<const uint8_t> entry, std::vector<FilePlace>& places) {
    if (entry.size() != layout.entry_bytes) return;
    const auto tag = static_cast<int64_t>(tag_chars(layout));
    const auto payload = static_cast<int64_t>(layout.payload_bytes);
    const auto add = [&places](int32_t offset, int64_t length) {
        if (offset >= 0) places.push_back({offset, offset + length});
    };
    switch (layout.entry_bytes) {
        case kMemoryIndexEntryBytes:
        case kMemCueIndexEntryBytes: {
            const size_t fields = layout.entry_bytes == kMemoryIndexEntryBytes ? kEntryNameBytes : 0;
            const int64_t items = std::max({get_i32(entry, fields + 4), get_i32(entry, fields + 8), int32_t{0}});
            add(get_i32(entry, fields), tag + items * payload);
            break;
        }
        case kCueHeaderBytes: add(get_i32(entry, 23), tag + payload); break;
        case kCueRecordIndexEntryBytes: add(get_i32(entry, 1), tag + payload); break;
        case kThresholdIndexEntryBytes:
            for (size_t b = 1; b <= kThresholdBlocks; ++b) add(get_i32(entry, 33 + 4 * b), tag + payload);
            break;
        default: break;
    }
}

int64_t take_free_place(FILE* file, const RecordFileLayout& layout, int64_t length) {
    FreePlaces& places = places_of(layout);
    if (!places_still_hold(file, layout, places) && !find_free_places(file, layout, places)) return -1;
    for (auto place = places.free.begin(); place != places.free.end(); ++place) {
        if (place->end - place->start < length) continue;
        const int64_t start = place->start;
        place->start += length;
        if (place->start == place->end) places.free.erase(place);
        return start;
    }
    return -1;
}

void free_places_left(FILE* file, const RecordFileLayout& layout, std::span<const FilePlace> before,
                      std::span<const FilePlace> after) {
    FreePlaces& places = places_of(layout);
    // Not known: the next store finds them in the file, these among them.
    if (!places_still_hold(file, layout, places)) return;
    std::vector<FilePlace> shown(after.begin(), after.end());
    shown.insert(shown.end(), places.contested.begin(), places.contested.end());
    merge_places(shown);
    const int64_t size = stream_size(file);
    for (const FilePlace& place : before) {
        const FilePlace within{std::max(place.start, index_end(layout)), std::min(place.end, size)};
        if (within.end > within.start) subtract(within, shown, places.free);
    }
    merge_places(places.free);
}

void note_store_end(FILE* file, const RecordFileLayout& layout) {
    FreePlaces& places = places_of(layout);
    if (!places_still_hold(file, layout, places)) {
        places = FreePlaces{};
        return;
    }
    places.size_bytes = stream_size(file);
}

void forget_free_places(const RecordFileLayout& layout) { places_by_file.erase(layout.file_name); }

void reset_free_places_globals() { places_by_file.clear(); }

}  // namespace datafiles
