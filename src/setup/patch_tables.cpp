#include "setup/patch_tables.h"

#include <cstddef>

#include "setup/setup_data.h"

namespace setup {

namespace {

// Each default is written by one fill function: at compile time for the
// tables' values at program load, by its loops at run time for a reset. (A
// table built whole at compile time and assigned at run time would be
// expanded into one store per entry.)

// The 1:1 patch: channel n on output n in the first slot, and every DMX
// address of a card fed by its own output in the first word table (output
// position p is address (p - 1) mod 512 + 1 of its card), so that channel n
// goes out at address n. Every other table empty.
constexpr void fill_default_patch(std::array<PatchTable, kPatchTables>& tables) {
    for (PatchTable& table : tables) table.fill(0);
    for (size_t n = 1; n <= kPatchPositions; ++n) {
        tables[0][n] = static_cast<uint16_t>(n);
        tables[kFirstCardWordTable][n] = static_cast<uint16_t>((n - 1) % kCardAddresses + 1);
    }
}

// Every curve from 1 on the identity (level v gives v); entry 0 is unused.
template <size_t Count>
constexpr void fill_identity_curves(std::array<Curve, Count>& curves) {
    curves[0].fill(0);
    for (size_t c = 1; c < Count; ++c) {
        for (size_t v = 0; v < kCurveLevels; ++v) curves[c][v] = static_cast<uint8_t>(v);
    }
}

// No scale on any output position 1..2048; entry 0 is unused.
constexpr void fill_no_output_scale(OutputBytes& scale) {
    scale.fill(kNoOutputScale);
    scale[0] = 0;
}

// A table as its fill function leaves it, for a constant initialiser.
template <typename Table>
constexpr Table filled_by(void (*fill)(Table&)) {
    Table table{};
    fill(table);
    return table;
}

}  // namespace

constinit std::array<PatchTable, kPatchTables> channel_patch_tables = filled_by(fill_default_patch);
constinit OutputBytes dimmer_patch_table{};
constinit std::array<Curve, kDimmerCurves + 1> curve_tables = filled_by(fill_identity_curves<kDimmerCurves + 1>);
constinit OutputBytes channel_curve_flags{};
constinit std::array<Curve, kCustomCurves + 1> custom_curve_tables = filled_by(fill_identity_curves<kCustomCurves + 1>);
constinit OutputBytes channel_output_scale = filled_by(fill_no_output_scale);
uint32_t patch_table_builds = 0;

void reset_patch_tables_globals() {
    fill_default_patch(channel_patch_tables);
    dimmer_patch_table.fill(0);
    ++patch_table_builds;
    fill_identity_curves(curve_tables);
    channel_curve_flags.fill(0);
    fill_identity_curves(custom_curve_tables);
    fill_no_output_scale(channel_output_scale);
}

void set_default_patch() {
    fill_default_patch(channel_patch_tables);
    ++patch_table_builds;
}

void set_identity_curves() { fill_identity_curves(curve_tables); }

void clear_dimmer_patch() {
    dimmer_patch_table.fill(0);
    ++patch_table_builds;
}

void set_default_channel_curves() {
    fill_no_output_scale(channel_output_scale);
    channel_curve_flags.fill(0);
    fill_identity_curves(custom_curve_tables);
}

}  // namespace setup
