/*
 * Holds each preset as an unpacked table in memory, one per entry 1..560, with three pointer
 * arrays for value presets, generator parts and figure parts reached through table_slot. Loading
 * goes through the record-file item lists, which call take_preset_items to unpack each record, and
 * saving packs a table with pack_preset_entry and writes it through save_preset_record. When the
 * disk refuses a save, the entry is rolled back to what the file holds. last_load carries what the
 * last load found into later saves, compaction and rewrites. The older per-kind preset files are
 * converted block by block straight into the same tables.
 */
#include "datafiles/preset_file.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <string>

#include "datafiles/load_report.h"
#include "datafiles/old_formats.h"
#include "datafiles/whole_files.h"
#include "memcheck/memcheck.h"
#include "memories/presets.h"
#include "platform/dos_files.h"
#include "platform/graphics.h"
#include "runtime/one_based.h"
#include "runtime/show_tables.h"
#include "runtime/long_work.h"
#include "ui/helpers.h"

namespace datafiles {

namespace {

using memories::effect_preset_figures;
using memories::effect_preset_generators;
using memories::kEffectPresets;
using memories::kPresetEntries;
using memories::kValuePresets;
using memories::preset_index;
using memories::preset_used_tables;
using memories::value_preset_table;

constexpr int16_t kFirstGenerator = kValuePresets + 1;                  // 421
constexpr int16_t kFirstFigure = kValuePresets + kEffectPresets + 1;    // 491
constexpr int kProgressLineColour = 12;
// Generator item kinds are 10 * p for parameter p, so parameters 1..6 give 10..60.
constexpr uint8_t kGeneratorKindStep = 10;
// Figure item kinds are 90 + 10 * p, so parameter 1 is 100 and parameter 10 is 190.
constexpr uint8_t kFigureKindBase = 90;

enum class PresetKind { value, generator, figure };

// Result of the last load of presets.dat, passed to every later save, compaction and rewrite;
// cleared with the index.
ItemListLoad last_load;

using runtime::at;

// Entries below kFirstGenerator are value presets, those below kFirstFigure are generator parts
// and the rest are figure parts.
PresetKind kind_of(int16_t entry) {
    if (entry < kFirstGenerator) return PresetKind::value;
    return entry < kFirstFigure ? PresetKind::generator : PresetKind::figure;
}

// A value table holds kValuePresetValues two-byte values; the two effect parts are byte tables.
size_t table_bytes(PresetKind kind) {
    switch (kind) {
        case PresetKind::value: return memories::kValuePresetValues * sizeof(uint16_t);
        case PresetKind::generator: return memories::kGeneratorPartBytes;
        case PresetKind::figure: return memories::kFigurePartBytes;
    }
    return 0;
}

// Maps an entry to its pointer slot in one of the three arrays; generator entry kFirstGenerator
// lands in generator slot 1, so allocation and freeing can treat all kinds alike.
void** table_slot(int16_t entry) {
    switch (kind_of(entry)) {
        case PresetKind::value: return reinterpret_cast<void**>(&value_preset_table[at(entry)]);
        case PresetKind::generator: return reinterpret_cast<void**>(&effect_preset_generators[at(entry - kFirstGenerator + 1)]);
        case PresetKind::figure: return reinterpret_cast<void**>(&effect_preset_figures[at(entry - kFirstFigure + 1)]);
    }
    return nullptr;
}

bool valid_entry(int16_t entry) { return entry >= 1 && entry <= kPresetEntries; }

void unpack_item(int16_t entry, void* table, const MemoryItem& item) {
    switch (kind_of(entry)) {
        case PresetKind::value:
            // Items out of range are skipped silently; a value item's index is used as the table
            // index directly.
            if (item.kind == 0 && item.index >= 1 && item.index <= memories::kPresetFunctionRecords) {
                static_cast<uint16_t*>(table)[item.index] = item.value;
            }
            break;
        case PresetKind::generator:
            if (item.kind >= 10 && item.kind <= 60 && item.kind % kGeneratorKindStep == 0 && item.index >= 1 &&
                item.index <= memories::kPresetFunctionRecords) {
                // Generator byte for record r and kind 10p is (r - 1) * kGeneratorParameters + p -
                // 1; kind 30 for record 2 gives kGeneratorParameters + 2.
                const size_t byte = (at(item.index) - 1) * memories::kGeneratorParameters + item.kind / 10 - 1;
                static_cast<uint8_t*>(table)[byte] = static_cast<uint8_t>(item.value);
            }
            break;
        case PresetKind::figure:
            if (item.kind >= 100 && item.kind <= 190 && item.kind % 10 == 0 && item.index >= 1 &&
                item.index <= memories::kPresetFixtures) {
                // Figure byte for fixture f and kind 90 + 10p is (f - 1) * kFigureParameters + p -
                // 1; kind 100 gives parameter 1, offset 0.
                const size_t byte = (at(item.index) - 1) * memories::kFigureParameters + item.kind / 10 - 10;
                static_cast<uint8_t*>(table)[byte] = static_cast<uint8_t>(item.value);
            }
            break;
    }
}

// Unpacks the items of entry e into its table. False when memory ran out.
bool take_preset_items(int32_t e, std::span<const MemoryItem> items) {
    // An existing table is reused, so the items are written over its current contents.
    void* table = allocate_preset_table(static_cast<int16_t>(e));
    if (table == nullptr) return false;
    for (const MemoryItem& item : items) unpack_item(static_cast<int16_t>(e), table, item);
    return true;
}

std::span<const MemoryItem> preset_items_of(int32_t e, std::vector<MemoryItem>& scratch) {
    // The vector is kept in the caller's scratch so the returned span stays valid.
    scratch = pack_preset_entry(static_cast<int16_t>(e));
    return scratch;
}

ItemListTables<MemoryIndexEntry> preset_tables() {
    // The callbacks through which the shared item-list code reaches this file's index, used flags
    // and tables.
    return {preset_index, preset_used_tables, take_preset_items, preset_items_of};
}

bool pack_and_save(int16_t entry) {
    const std::vector<MemoryItem> items = pack_preset_entry(entry);
    // The count is stored as int16_t, so a longer list is not saved.
    if (items.size() > static_cast<size_t>(INT16_MAX)) return false;
    // The preset is whole in its table, the record only reads it: the show
    // runs while the disk commits it.
    const runtime::LongWork long_work;
    return save_preset_record(entry, static_cast<int16_t>(items.size()), items.data());
}

// ------------------------------------------------------------------ older preset files

constexpr int kOldPresetsPerFile = 70;
// A value block holds 128 two-byte values, or 256 bytes on file.
constexpr size_t kOldValueBlockValues = 128;
constexpr size_t kOldGeneratorBlockBytes = 768;
constexpr size_t kOldFigureBlockBytes = 100;
constexpr int kOldEffectTagBase = 630;

// Where one older file's presets land in the entries and how their block tags are numbered.
struct OldFileForm {
    const char* file;
    int blocks;
    size_t block_bytes;
    int16_t first_entry;  // entry of the file's first preset in the preset file
    int tag_base;         // the tag number of preset i is tag_base + i
};

// Values of an old value block are i16 and must lie in -1..255.
bool old_values_in_range(std::span<const uint8_t> block) {
    // Values are read in pairs; an odd trailing byte is not checked.
    for (size_t i = 0; i + 1 < block.size(); i += 2) {
        const auto value = static_cast<int16_t>(get_u16(block, i));
        if (value < -1 || value > 255) return false;
    }
    return true;
}

void copy_old_value_block(uint16_t* table, int b, std::span<const uint8_t> block) {
    for (size_t i = 0; i < kOldValueBlockValues; ++i) {
        // Block b fills values (b - 1) * 128 + 1 through b * 128, so block 2 fills 129..256 and
        // slot 0 stays as it was.
        table[(at(b) - 1) * kOldValueBlockValues + 1 + i] = get_u16(block, 2 * i);
    }
}

void copy_old_generator_block(uint8_t* table, int b, std::span<const uint8_t> block) {
    // Generator block b lands at byte (b - 1) * kOldGeneratorBlockBytes.
    std::copy(block.begin(), block.end(), table + (at(b) - 1) * kOldGeneratorBlockBytes);
}

// One fixture of a figure preset in the oldest layout: parameter q takes
// the old parameter kOldParameterOf[q] (old parameter 5 has no place), SHIFT
// and WAIT stay not set, and a set MODE becomes 0. The figure pages of the
// memories place their old bytes otherwise (widen_old_figure_bytes).
void widen_old_figure_preset_bytes(std::span<const uint8_t> old_bytes, uint8_t* figure_bytes) {
    // Index q gives the old parameter for new parameter q; 0 means none, so parameters 9 and 10
    // stay not set, and q = 5 reads old parameter 6.
    constexpr std::array<int, kOldFigureBytes + 1> kOldParameterOf{0, 1, 2, 3, 4, 6, 7, 8, 9, 0, 0};
    constexpr int kModeParameter = 4;
    for (int q = 1; q <= kOldFigureBytes; ++q) {
        const int old_parameter = kOldParameterOf[at(q)];
        const uint8_t value = old_parameter == 0 ? memories::kByteNotSet : old_bytes[at(old_parameter) - 1];
        // A MODE value that is set becomes 0; one not set stays not set.
        figure_bytes[at(q) - 1] = q == kModeParameter && value != memories::kByteNotSet ? 0 : value;
    }
}

// A figure block of ten fixtures, as it is or widened from the oldest layout.
void copy_old_figure_block(uint8_t* table, int b, std::span<const uint8_t> block, bool oldest) {
    uint8_t* first = table + (at(b) - 1) * kOldFigureBlockBytes;
    if (!oldest) {
        std::copy(block.begin(), block.end(), first);
        return;
    }
    // Each fixture is widened in place at the same offset, so the old and new sizes per fixture
    // match.
    for (size_t f = 0; f < kOldFigureBlockBytes / kOldFigureBytes; ++f) {
        widen_old_figure_preset_bytes(block.subspan(f * kOldFigureBytes, kOldFigureBytes), first + f * kOldFigureBytes);
    }
}

// Reads one old preset file into the tables; figure_file: the figure file,
// whose version text tells its layout.
void convert_old_file(const OldFileForm& form, size_t entry_bytes, bool figure_file) {
    const std::string path = data_path(form.file);
    FILE* file = platform::dos_fopen(path.c_str(), "rb");
    // A missing file gives nothing and is not reported.
    if (file == nullptr) return;
    const bool oldest = figure_file && !read_old_figure_version(file);
    std::vector<uint8_t> index(kOldPresetsPerFile * entry_bytes);
    FileDamage damage;
    damage.entries = kOldPresetsPerFile;
    // Only whole index entries count, so a trailing partial entry is dropped with the rest of the
    // presets.
    damage.entries_read = static_cast<int32_t>(std::fread(index.data(), 1, index.size(), file) / entry_bytes);
    std::vector<uint8_t> block(form.block_bytes);
    Refusals refusals;
    for (int i = 1; i <= damage.entries_read; ++i) {
        OldPageEntry old;
        decode_old_page_entry(std::span<const uint8_t>(index).subspan((at(i) - 1) * entry_bytes, entry_bytes),
                              form.blocks, old);
        // The file's preset i becomes entry first_entry + i - 1.
        const auto entry = static_cast<int16_t>(form.first_entry + i - 1);
        // The name is taken even when none of the preset's blocks loads.
        preset_index[at(entry)].name = old.name;
        for (int b = 1; b <= form.blocks; ++b) {
            if (old.offsets[at(b)] == kNotOnFile) continue;
            const OldBlockRead read = read_old_block(file, old.offsets[at(b)], threshold_tag(form.tag_base + i, b), block);
            const bool values = kind_of(entry) == PresetKind::value;
            // The read and, for values, the range are checked before the present flag, so a bad
            // block is refused even when it would not be used.
            if (read != OldBlockRead::ok || (values && !old_values_in_range(block))) {
                // Whether the failure was other than an unreachable offset decides how the refusal
                // is counted and told.
                refusals.refuse(read != OldBlockRead::bad_offset);
                continue;
            }
            // Only a block marked 1 is copied.
            if (old.present[at(b)] != 1) continue;
            void* table = allocate_preset_table(entry);
            if (table == nullptr) {
                // Memory ran out: the block is counted as unloaded and the rest of the file is
                // still read.
                ++damage.unloaded;
                continue;
            }
            switch (kind_of(entry)) {
                case PresetKind::value: copy_old_value_block(static_cast<uint16_t*>(table), b, block); break;
                case PresetKind::generator: copy_old_generator_block(static_cast<uint8_t*>(table), b, block); break;
                case PresetKind::figure: copy_old_figure_block(static_cast<uint8_t*>(table), b, block, oldest); break;
            }
        }
    }
    std::fclose(file);
    // Refusals and unloaded blocks go to the report, which keeps the file as a copy when anything
    // was dropped.
    damage.refused = refusals.count;
    report_old_file(path, damage);
}

}  // namespace

void reset_preset_file_globals() {
    free_preset_tables();
    last_load = {};
}

void convert_old_value_preset_file() {
    constexpr std::array<const char*, 3> kFiles{"PRE-PAN.dat", "PRE-COL.dat", "PRE-GOB.dat"};
    for (size_t k = 0; k < kFiles.size(); ++k) {
        // File k fills entries k * 70 + 1 on; the tag base is first - 1, so preset i's tag is its
        // entry number (PRE-COL.dat preset 1 has tag 71).
        const auto first = static_cast<int16_t>(k * kOldPresetsPerFile + 1);
        const OldFileForm form{kFiles[k], kOldPageBlocks, kOldValueBlockValues * 2, first, first - 1};
        convert_old_file(form, kOldPageEntryBytes, false);
    }
    platform::_setcolor(kProgressLineColour);
}

void convert_old_generator_preset_file() {
    // Generator and figure files share the tag base, so preset i of either has tag
    // kOldEffectTagBase + i.
    const OldFileForm form{"pre-gen.dat", kOldPageBlocks, kOldGeneratorBlockBytes, kFirstGenerator, kOldEffectTagBase};
    convert_old_file(form, kOldPageEntryBytes, false);
}

void convert_old_figure_preset_file() {
    const OldFileForm form{"pre-fig.dat", kOldFigureBlocks, kOldFigureBlockBytes, kFirstFigure, kOldEffectTagBase};
    convert_old_file(form, kOldFigureEntryBytes, true);
}

void clear_preset_index() {
    preset_index.fill(MemoryIndexEntry{});
    last_load = {};
}

void free_preset_tables() {
    // Walks all three kinds through table_slot, freeing each table and nulling its slot.
    for (int16_t e = 1; e <= kPresetEntries; ++e) {
        void** slot = table_slot(e);
        if (*slot != nullptr) memcheck::mc_free_at(*slot, __FILE__, __LINE__);
        *slot = nullptr;
    }
}

void* allocate_preset_table(int16_t entry) {
    if (!valid_entry(entry)) return nullptr;
    void** slot = table_slot(entry);
    // An existing table is returned as it is, not refilled.
    if (*slot != nullptr) return *slot;
    const PresetKind kind = kind_of(entry);
    void* table = runtime::show_table_allocator(table_bytes(kind), __FILE__, __LINE__);
    // On failure the slot stays null.
    if (table == nullptr) return nullptr;
    if (kind == PresetKind::value) {
        std::fill_n(static_cast<uint16_t*>(table), memories::kValuePresetValues, memories::kValueNotSet);
    } else {
        std::fill_n(static_cast<uint8_t*>(table), table_bytes(kind), memories::kByteNotSet);
    }
    *slot = table;
    return table;
}

std::vector<MemoryItem> pack_preset_entry(int16_t entry) {
    std::vector<MemoryItem> items;
    if (!valid_entry(entry)) return items;
    // An entry with no table packs to no items.
    const void* table = *table_slot(entry);
    if (table == nullptr) return items;
    switch (kind_of(entry)) {
        case PresetKind::value: {
            const auto* values = static_cast<const uint16_t*>(table);
            for (uint16_t r = 1; r <= memories::kPresetFunctionRecords; ++r) {
                // Only values that are non-negative as int16_t become items, so entries holding
                // kValueNotSet or any value above 32767 are left out.
                if (static_cast<int16_t>(values[r]) >= 0) items.push_back({0, r, values[r]});
            }
            break;
        }
        case PresetKind::generator: {
            const auto* bytes = static_cast<const uint8_t*>(table);
            for (uint16_t r = 1; r <= memories::kPresetFunctionRecords; ++r) {
                for (int p = 1; p <= memories::kGeneratorParameters; ++p) {
                    const uint8_t value = bytes[(at(r) - 1) * memories::kGeneratorParameters + at(p) - 1];
                    if (value != memories::kByteNotSet) {
                        // Parameter 3 packs as kind 30, matching unpack_item's offset.
                        items.push_back({static_cast<uint8_t>(kGeneratorKindStep * p), r, value});
                    }
                }
            }
            break;
        }
        case PresetKind::figure: {
            const auto* bytes = static_cast<const uint8_t*>(table);
            for (uint16_t f = 1; f <= memories::kPresetFixtures; ++f) {
                for (int p = 1; p <= memories::kFigureParameters; ++p) {
                    const uint8_t value = bytes[(at(f) - 1) * memories::kFigureParameters + at(p) - 1];
                    if (value != memories::kByteNotSet) {
                        // Parameter 1 packs as kind 100, matching unpack_item's offset.
                        items.push_back({static_cast<uint8_t>(kFigureKindBase + 10 * p), f, value});
                    }
                }
            }
            break;
        }
    }
    return items;
}

bool save_preset_record(int16_t entry, int16_t count, const MemoryItem* items) {
    if (!valid_entry(entry)) return false;
    // The count is set before the write, since the record save reads the index.
    preset_index[at(entry)].count = count;
    if (written_or_reported(record_file_path(kPresetFile),
                            save_item_list_record(kPresetList, preset_tables(), last_load, entry, items))) {
        return true;
    }
    // Refused (said above): the preset goes back to what presets.dat holds.
    std::vector<MemoryItem> stored;
    // If the record can't be reread, false is returned with the table as it is in memory.
    if (!reread_item_list_record<MemoryIndexEntry>(kPresetList, preset_index, entry, stored)) return false;
    void** slot = table_slot(entry);
    // The table is rebuilt from the stored items; it stays used only when the file held items and
    // memory allowed a new table.
    if (*slot != nullptr) memcheck::mc_free_at(*slot, __FILE__, __LINE__);
    *slot = nullptr;
    preset_used_tables[at(entry)] = 0;
    if (!stored.empty() && take_preset_items(entry, stored)) preset_used_tables[at(entry)] = 1;
    return false;
}

bool pack_preset_items(int16_t n) {
    if (n < 1 || n > kValuePresets) return false;
    return pack_and_save(n);
}

bool pack_effect_preset_generators(int16_t n) {
    if (n < 1 || n > kEffectPresets) return false;
    // Generator part n is entry kFirstGenerator - 1 + n, so n = 1 is entry 421.
    return pack_and_save(static_cast<int16_t>(kFirstGenerator - 1 + n));
}

bool pack_effect_preset_figures(int16_t n) {
    if (n < 1 || n > kEffectPresets) return false;
    // Figure part 70 is entry 560.
    return pack_and_save(static_cast<int16_t>(kFirstFigure - 1 + n));
}

void load_preset_file() {
    // Tables are freed first so that no old contents mix with the loaded items.
    free_preset_tables();
    last_load = load_item_list_file(kPresetList, preset_tables(), ItemListRewrite::damaged_or_older);
    // Only a value preset holds channel values; its number is its entry's.
    report_values_beyond_a_level(kPresetList, preset_tables(), kValuePresets, "PRESET", "PRESETS");
}

bool compact_preset_file(bool replace) {
    // Uses last_load to tell whether presets.dat is kept as a copy before it is replaced.
    return compact_item_list_file(kPresetList, preset_tables(), last_load, replace);
}

bool rewrite_preset_file() { return rewrite_item_list_file(kPresetList, preset_tables(), last_load); }

bool preset_file_image(FileImage& image) { return item_list_file_image(kPresetList, preset_tables(), image); }

void init_preset_file() {
    // The index is emptied before the file is created empty, so memory and file agree.
    clear_preset_index();
    create_record_file(kPresetFile);
}

}  // namespace datafiles
