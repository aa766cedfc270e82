/*
 * Builds and queries the fixture library list behind the browser. load_fixture_libraries fills the
 * entries from the library index, or from a scan of the library types when the index is not whole,
 * collects the distinct manufacturers, sorts both and selects the first manufacturer. The two
 * panels then share one LibraryList: count_library_list_pages and find_library_by_row filter
 * entries by the selected manufacturer's name, and sync_browser_to_library turns both panels to
 * the selected entry. load_library_files reads a chosen entry's set, drawing and patch files,
 * taking drawing and function map from the setup when it already holds that type name.
 */
#include "setup/library_browser_index.h"

#include <algorithm>
#include <cstring>
#include <numeric>

#include "datafiles/whole_files.h"

namespace setup {

namespace {



// A file counts as read only when its size on disk equals the span's size exactly, so a short or
// overlong file is refused without reading it.
bool read_exact(const std::string& path, std::span<uint8_t> into) {
    uint64_t size_bytes = 0;
    if (!datafiles::lookup_file_size(path, size_bytes) || size_bytes != into.size()) return false;
    return datafiles::read_whole_file(path, into);
}

// Moves a name to the front, shifting the names before it down by one.
void move_to_front(std::vector<std::string>& names, const char* name) {
    const auto found = std::find(names.begin(), names.end(), name);
    if (found != names.end()) std::rotate(names.begin(), found, found + 1);
}

// Pages for count items at rows a page, rounded up: 25 items at 12 rows give 24 / 12 + 1 = 3. With
// rows above 1, zero items still give one page, since -1 / rows truncates to 0.
int16_t pages_of(int count, int rows) { return static_cast<int16_t>((count - 1) / rows + 1); }

}  // namespace

std::string library_file_path(const LibraryEntry& entry, const char* folder, const char* extension) {
    return datafiles::program_path(("lib\\" + std::string(folder) + "\\" + entry_text(entry.stem) + "." + extension).c_str());
}

void load_fixture_libraries(LibraryList& list) {
    // Everything is reset first, so an empty load leaves no selection, page -1 on both panels and
    // one page each.
    list.entries.clear();
    list.manufacturers.clear();
    list.entry_count = list.manufacturer_count = 0;
    list.selected_entry = list.selected_manufacturer = -1;
    list.manufacturer_pages = list.library_pages = 1;
    list.manufacturer_page = list.library_page = -1;
    list.filtered_count = 0;
    // The scan stands in for an index only where there is none, or none whole:
    // a whole index lists what it lists, none too.
    bool whole_index = false;
    list.entries = datafiles::read_library_index(&whole_index);
    if (!whole_index) list.entries = datafiles::scan_library_types();
    // The count is an int16_t, so entries past INT16_MAX are cut off, and the vector is shrunk to
    // match it.
    list.entry_count = static_cast<int16_t>(std::min<size_t>(list.entries.size(), INT16_MAX));
    list.entries.resize(static_cast<size_t>(list.entry_count));
    for (const LibraryEntry& entry : list.entries) {
        const std::string maker = entry_text(entry.manufacturer);
        if (std::find(list.manufacturers.begin(), list.manufacturers.end(), maker) == list.manufacturers.end()) {
            list.manufacturers.push_back(maker);
        }
    }
    list.manufacturer_count = static_cast<int16_t>(list.manufacturers.size());
    list.manufacturer_pages = pages_of(list.manufacturer_count, kManufacturerRows);
    sort_library_list(list);
    if (list.manufacturer_count > 0) {
        list.selected_manufacturer = 0;
        count_library_list_pages(list);
    }
}

void sort_library_list(LibraryList& list) {
    std::sort(list.entries.begin(), list.entries.end(), [](const LibraryEntry& a, const LibraryEntry& b) {
        return std::strncmp(a.type_name.data(), b.type_name.data(), a.type_name.size()) < 0;
    });
    std::sort(list.manufacturers.begin(), list.manufacturers.end());
    // The calls run in this order so kMartinManufacturer ends first and kUploadManufacturer
    // second, ahead of the alphabetical rest, when both are present.
    move_to_front(list.manufacturers, kUploadManufacturer);
    move_to_front(list.manufacturers, kMartinManufacturer);
}

std::string selected_manufacturer_name(const LibraryList& list) {
    const int m = list.selected_manufacturer;
    return m >= 0 && m < static_cast<int>(list.manufacturers.size()) ? list.manufacturers[static_cast<size_t>(m)] : "";
}

// filtered_count becomes the number of entries of the selected manufacturer, and library_page the
// page holding selected_entry among them: were kLibraryRows 10, the 14th matching entry gives (14
// - 1) / 10 = page 1.
void count_library_list_pages(LibraryList& list) {
    list.filtered_count = 0;
    list.library_pages = 0;
    list.library_page = -1;
    if (list.selected_manufacturer < 0) return;
    const std::string maker = selected_manufacturer_name(list);
    for (int e = 0; e < list.entry_count; ++e) {
        if (entry_text(list.entries[static_cast<size_t>(e)].manufacturer) != maker) continue;
        ++list.filtered_count;
        if (e == list.selected_entry) list.library_page = static_cast<int16_t>((list.filtered_count - 1) / kLibraryRows);
    }
    list.library_pages = pages_of(list.filtered_count, kLibraryRows);
    // A selected library of another manufacturer: the panel opens on its first page.
    if (list.library_page < 0) list.library_page = 0;
}

// row counts from 0 over all of the manufacturer's entries, not within one page; the result is the
// entry's index in the whole list, or -1 past its last entry.
int16_t find_library_by_row(const LibraryList& list, int16_t row) {
    if (list.selected_manufacturer < 0 || row < 0) return -1;
    const std::string maker = selected_manufacturer_name(list);
    int seen = 0;
    for (int e = 0; e < list.entry_count; ++e) {
        if (entry_text(list.entries[static_cast<size_t>(e)].manufacturer) != maker) continue;
        if (seen++ == row) return static_cast<int16_t>(e);
    }
    return -1;
}

// The selected entry's manufacturer becomes selected, its page shown, and the library panel
// recounted so it opens on the entry's page. An out-of-range selection changes nothing; a
// manufacturer not in the list clears the manufacturer selection and page.
void sync_browser_to_library(LibraryList& list) {
    if (list.selected_entry < 0 || list.selected_entry >= list.entry_count) return;
    const std::string maker = entry_text(list.entries[static_cast<size_t>(list.selected_entry)].manufacturer);
    const auto found = std::find(list.manufacturers.begin(), list.manufacturers.end(), maker);
    if (found == list.manufacturers.end()) {
        list.selected_manufacturer = list.manufacturer_page = -1;
        return;
    }
    list.selected_manufacturer = static_cast<int16_t>(found - list.manufacturers.begin());
    list.manufacturer_page = static_cast<int16_t>(list.selected_manufacturer / kManufacturerRows);
    count_library_list_pages(list);
}

// Setup type slots are numbered from 1 in the setup fields, so slot t + 1 is tested and the
// 0-based t returned; -1 means the name is not among the first kMaxFixtureTypes stored types.
int find_setup_type(const SetupData& setup, const std::string& type_name) {
    const int count = std::min<int>(setup.stored_type_count(), kMaxFixtureTypes);
    for (int t = 0; t < count; ++t) {
        if (setup.text(SetupData::type_name_field(t + 1), kTypeNameBytes) == type_name) return t;
    }
    return -1;
}

// The set file must read whole and declare 1 to kMaxTypeChannels channels. A type already in the
// setup (t >= 0) takes drawing and function map from the setup; otherwise the drw file must read
// too.
bool load_library_files(LibraryList& list, int16_t e, const SetupData& setup) {
    if (e < 0 || e >= list.entry_count) return false;
    const LibraryEntry& entry = list.entries[static_cast<size_t>(e)];
    FixtureTypeDef type{};
    FixtureDrawing drawing{};
    const int t = find_setup_type(setup, entry_text(entry.type_name));
    bool read = read_exact(library_file_path(entry, "set", "set"), type.bytes) && type.channel_count() >= 1 &&
                type.channel_count() <= kMaxTypeChannels;
    if (read && t < 0) read = read_exact(library_file_path(entry, "drw", "drw"), drawing);
    if (!read) {
        // Nothing of another library may stay loaded under this one's name.
        list.loaded_type = FixtureTypeDef{};
        list.loaded_drawing = {};
        list.selected_entry = -1;
        return false;
    }
    list.loaded_type = type;
    if (t >= 0) {
        for (size_t b = 0; b < drawing.size(); ++b) drawing[b] = setup.u8(SetupData::type_drawing_field(t + 1) + b);
        for (int k = 0; k < kMaxTypeChannels; ++k) {
            list.function_map[static_cast<size_t>(k)] = setup.u8(SetupData::type_function_map_field(t + 1, k));
        }
    } else if (!read_exact(library_file_path(entry, "pat", "pat"), list.function_map)) {
        std::iota(list.function_map.begin(), list.function_map.end(), uint8_t{0});
    }
    list.loaded_drawing = drawing;
    return true;
}

}  // namespace setup
