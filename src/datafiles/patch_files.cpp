/*
 * Loads the rig's curve, dimmer-patch, channel-patch and channel-curve files into the setup tables
 * and builds their file bytes back from those tables. Each load checks the file's size first and
 * either unpacks the bytes, clamping out-of-range entries to 0, or falls back to factory, linear
 * or default contents. A wrong-sized or damaged file is named and kept as a copy through the load
 * report before anything is written over it. load_patch_curves reads the curves before the two
 * patch files, and load_channel_curves reads the channel curves on its own.
 */
#include "datafiles/patch_files.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

#include "datafiles/file_moves.h"
#include "datafiles/load_report.h"
#include "datafiles/record_files.h"
#include "datafiles/setup_file.h"
#include "datafiles/whole_files.h"
#include "platform/dos_files.h"
#include "setup/patch_tables.h"

namespace datafiles {

namespace {

// Each patch entry is a two-byte value, so one table on file takes two bytes for each patch
// position.
constexpr size_t kTableBytes = 2 * setup::kPatchPositions;  // one patch table on file
constexpr size_t kCurveBytes = setup::kCurveLevels;
// The tables of the older ch-patch.dat, in file order.
constexpr std::array<size_t, 6> kOldPatchTables = {0, 4, 5, 6, 7, 8};
// Offsets of the three blocks of ch-curve.dat: one output-scale byte per position, then one
// curve-flag byte per position, then the custom curves.
constexpr size_t kScaleBlock = 0;
constexpr size_t kFlagBlock = 2048;
constexpr size_t kCustomCurveBlock = 4096;

std::string curve_file_path() { return data_path("curve.dat"); }
// Fallback used only when the data directory's curve.dat is not of the exact size.
std::string factory_curve_file_path() { return program_path("lib\\curve.dat"); }
std::string dimmer_patch_file_path() { return data_path("dimpatch.dat"); }
std::string channel_patch_file_path() { return data_path("ch-patch.dat"); }
std::string channel_curve_file_path() { return data_path("ch-curve.dat"); }

// False both when the size can't be looked up and when it differs, so a missing file and a
// wrong-sized one are treated alike.
bool has_size(const std::string& path, size_t size_bytes) {
    uint64_t found = 0;
    return lookup_file_size(path, found) && found == size_bytes;
}

// A file that is there but of none of its sizes: kept and named (load_report.h).
bool keep_missized_file(const std::string& path, const char* done) {
    // Returns true when the file is absent or its copy was kept, which the caller takes as leave
    // to write over it; false means the old file must stay.
    note_missized_file(path);
    return !platform::dos_exists(path.c_str()) || keep_damaged_file(path, wrong_size_text(path) + ", " + done);
}

// ------------------------------------------------------------------ curves

void curves_from_bytes(std::span<const uint8_t> bytes) {
    // Curve 0 is not filled from the file; curve c takes the bytes from (c - 1) * kCurveBytes, so
    // curve 2 starts at byte kCurveBytes.
    for (size_t c = 1; c <= setup::kDimmerCurves; ++c) {
        for (size_t v = 0; v < kCurveBytes; ++v) setup::curve_tables[c][v] = bytes[(c - 1) * kCurveBytes + v];
    }
}

std::vector<uint8_t> curves_to_bytes() {
    std::vector<uint8_t> bytes(kCurveFileBytes);
    for (size_t c = 1; c <= setup::kDimmerCurves; ++c) {
        for (size_t v = 0; v < kCurveBytes; ++v) bytes[(c - 1) * kCurveBytes + v] = setup::curve_tables[c][v];
    }
    return bytes;
}

void load_curve_file() {
    std::vector<uint8_t> bytes(kCurveFileBytes);
    // An exact-sized file that then fails to read leaves the tables as they were and is not
    // rewritten.
    if (has_size(curve_file_path(), kCurveFileBytes)) {
        if (read_whole_file(curve_file_path(), bytes)) curves_from_bytes(bytes);
        return;
    }
    const bool factory = has_size(factory_curve_file_path(), kCurveFileBytes) &&
                         read_whole_file(factory_curve_file_path(), bytes);
    // With no usable factory file the identity curves are set and their bytes are what gets
    // written.
    if (factory) {
        curves_from_bytes(bytes);
    } else {
        setup::set_identity_curves();
        bytes = curves_to_bytes();
    }
    // Wrong-sized or missing: the old file is kept first, then replaced by the curves now in use.
    if (!keep_missized_file(curve_file_path(), factory ? "FACTORY CURVES USED" : "LINEAR CURVES USED")) return;
    written_or_reported(curve_file_path(), replace_file(curve_file_path(), bytes));
}

// ------------------------------------------------------------------ dimmer patch

uint8_t valid_dimmer_curve(uint8_t curve) { return curve <= setup::kDimmerCurves ? curve : 0; }

std::vector<uint8_t> dimmer_patch_to_bytes() {
    std::vector<uint8_t> bytes(kDimmerPatchFileBytes);
    // Entry n goes to byte n - 1; slot 0 of the table is not written.
    for (size_t n = 1; n <= setup::kPatchPositions; ++n) bytes[n - 1] = setup::dimmer_patch_table[n];
    return bytes;
}

// Any size: a shorter file fills as many entries as it has bytes; one of
// another size than the table's is named and kept, as the next setup save
// writes over it.
void load_dimmer_patch_file() {
    uint64_t size_bytes = 0;
    // No file at all: an empty patch is set and written at once.
    if (!lookup_file_size(dimmer_patch_file_path(), size_bytes)) {
        setup::clear_dimmer_patch();
        save_dimmer_patch_file();
        return;
    }
    FILE* file = platform::dos_fopen(dimmer_patch_file_path().c_str(), "rb");
    // An open failure after the size was found changes nothing and reports nothing.
    if (file == nullptr) return;
    // fread stops at the table's size, so a longer file's extra bytes are ignored and a shorter
    // one sets entries 1..got, leaving the rest as they were; a 1000-byte file sets entries
    // 1..1000.
    std::array<uint8_t, kDimmerPatchFileBytes> bytes{};
    const size_t got = std::fread(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
    int dropped = 0;
    for (size_t n = 1; n <= got; ++n) {
        setup::dimmer_patch_table[n] = valid_dimmer_curve(bytes[n - 1]);
        // Counts entries whose curve number was above kDimmerCurves and became 0.
        dropped += setup::dimmer_patch_table[n] != bytes[n - 1];
    }
    ++setup::patch_table_builds;
    // A size mismatch is reported with the entry count; out-of-range curves are only reported for
    // a file of the right size.
    if (size_bytes != kDimmerPatchFileBytes) {
        note_grown_file(dimmer_patch_file_path(), size_bytes, got);
        keep_damaged_file(dimmer_patch_file_path(),
                          wrong_size_text(dimmer_patch_file_path()) + ", " + std::to_string(got) + " ENTRIES READ");
    } else if (dropped > 0) {
        keep_damaged_file(dimmer_patch_file_path(), std::to_string(dropped) + " CURVES OUT OF RANGE, NONE USED");
    }
}

// ------------------------------------------------------------------ channel patch

// Tables 0..3 hold output positions; anything outside 1..2048 is no patch.
uint16_t valid_patch_entry(size_t table, uint16_t value) {
    // Tables from kPatchSlots on hold other values and pass through unchanged.
    if (table >= setup::kPatchSlots) return value;
    return value <= setup::kPatchPositions ? value : 0;
}

// The count of entries out of range.
int patch_table_from_bytes(size_t table, std::span<const uint8_t> bytes) {
    int dropped = 0;
    // Entry n comes from bytes 2(n - 1) and 2(n - 1) + 1 of the table's span.
    for (size_t n = 1; n <= setup::kPatchPositions; ++n) {
        const uint16_t value = get_u16(bytes, (n - 1) * 2);
        setup::channel_patch_tables[table][n] = valid_patch_entry(table, value);
        dropped += setup::channel_patch_tables[table][n] != value;
    }
    ++setup::patch_table_builds;
    return dropped;
}

void load_channel_patch_file() {
    const std::string path = channel_patch_file_path();
    size_t size_bytes = 0;
    // Two sizes are accepted: the current layout with kPatchTables tables, and the older one with
    // six.
    if (has_size(path, kChannelPatchFileBytes)) {
        size_bytes = kChannelPatchFileBytes;
    } else if (has_size(path, kOldChannelPatchFileBytes)) {
        size_bytes = kOldChannelPatchFileBytes;
    } else {
        // The next setup save writes the 1:1 patch over the file.
        setup::set_default_patch();
        // Its result is not used: nothing is written here, only the copy is kept.
        keep_missized_file(path, "PATCH 1:1 USED");
        return;
    }
    std::vector<uint8_t> bytes(size_bytes);
    // A read failure leaves every table untouched.
    if (!read_whole_file(path, bytes)) return;
    const std::span<const uint8_t> all(bytes);
    int dropped = 0;
    if (size_bytes == kChannelPatchFileBytes) {
        for (size_t k = 0; k < setup::kPatchTables; ++k) {
            // Table k starts at k * kTableBytes; table 2 starts at 4 * kPatchPositions.
            dropped += patch_table_from_bytes(k, all.subspan(k * kTableBytes, kTableBytes));
        }
    } else {
        for (size_t i = 0; i < kOldPatchTables.size(); ++i) {
            // The older file's i-th table fills table kOldPatchTables[i]; its second table fills
            // table 4, and tables 1..3 are not touched.
            dropped += patch_table_from_bytes(kOldPatchTables[i], all.subspan(i * kTableBytes, kTableBytes));
        }
    }
    if (dropped > 0) keep_damaged_file(path, std::to_string(dropped) + " ADDRESSES OUT OF RANGE, NOT PATCHED");
}

// ------------------------------------------------------------------ channel curves

uint8_t valid_curve_flag(uint8_t flag) { return flag <= setup::kCustomCurves ? flag : 0; }

void load_channel_curve_file() {
    const std::string path = channel_curve_file_path();
    std::vector<uint8_t> bytes(kChannelCurveFileBytes);
    // A right-sized file that fails to read also falls back to defaults, but only a wrong size is
    // reported.
    if (!has_size(path, kChannelCurveFileBytes) || !read_whole_file(path, bytes)) {
        setup::set_default_channel_curves();
        if (!has_size(path, kChannelCurveFileBytes)) keep_missized_file(path, "DEFAULT CURVES USED");
        return;
    }
    for (size_t p = 1; p <= setup::kPatchPositions; ++p) {
        // Scale bytes are taken as they are; a flag above kCustomCurves becomes 0.
        setup::channel_output_scale[p] = bytes[kScaleBlock + p - 1];
        setup::channel_curve_flags[p] = valid_curve_flag(bytes[kFlagBlock + p - 1]);
    }
    for (size_t k = 1; k <= setup::kCustomCurves; ++k) {
        for (size_t v = 0; v < kCurveBytes; ++v) {
            // Custom curve k starts at kCustomCurveBlock + (k - 1) * kCurveBytes; custom curve 0
            // is not filled.
            setup::custom_curve_tables[k][v] = bytes[kCustomCurveBlock + (k - 1) * kCurveBytes + v];
        }
    }
}

}  // namespace

void load_patch_curves() {
    load_curve_file();
    load_dimmer_patch_file();
    load_channel_patch_file();
}

void load_channel_curves() { load_channel_curve_file(); }

// Always the current layout, so a file loaded in the older six-table form is written in the
// current form on the next save.
std::vector<uint8_t> channel_patch_file_bytes() {
    std::vector<uint8_t> bytes(kChannelPatchFileBytes);
    for (size_t k = 0; k < setup::kPatchTables; ++k) {
        for (size_t n = 1; n <= setup::kPatchPositions; ++n) {
            put_u16(bytes, k * kTableBytes + (n - 1) * 2, setup::channel_patch_tables[k][n]);
        }
    }
    return bytes;
}

std::vector<uint8_t> dimmer_patch_file_bytes() { return dimmer_patch_to_bytes(); }

// The inverse of load_channel_curve_file's layout, with the flags written as they stand in memory.
std::vector<uint8_t> channel_curve_file_bytes() {
    std::vector<uint8_t> bytes(kChannelCurveFileBytes);
    for (size_t p = 1; p <= setup::kPatchPositions; ++p) {
        bytes[kScaleBlock + p - 1] = setup::channel_output_scale[p];
        bytes[kFlagBlock + p - 1] = setup::channel_curve_flags[p];
    }
    for (size_t k = 1; k <= setup::kCustomCurves; ++k) {
        for (size_t v = 0; v < kCurveBytes; ++v) {
            bytes[kCustomCurveBlock + (k - 1) * kCurveBytes + v] = setup::custom_curve_tables[k][v];
        }
    }
    return bytes;
}

std::string channel_patch_path() { return channel_patch_file_path(); }
std::string dimmer_patch_path() { return dimmer_patch_file_path(); }
std::string channel_curve_path() { return channel_curve_file_path(); }

bool save_dimmer_patch_file() {
    return written_or_reported(dimmer_patch_file_path(), replace_file(dimmer_patch_file_path(), dimmer_patch_to_bytes()));
}

bool save_channel_patch_files() {
    // Nothing is written when the rig files are not writable.
    if (!rig_files_writable()) return false;
    // The channel patch is written first; the dimmer patch is still attempted when it fails, and
    // true needs both.
    const bool patch = written_or_reported(channel_patch_file_path(),
                                           replace_file(channel_patch_file_path(), channel_patch_file_bytes()));
    return save_dimmer_patch_file() && patch;
}

bool save_channel_curve_file() {
    return written_or_reported(channel_curve_file_path(),
                               replace_file(channel_curve_file_path(), channel_curve_file_bytes()));
}

}  // namespace datafiles
