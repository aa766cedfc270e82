// The defaults of the channel patch and curve tables, entry by entry, as each
// writer of defaults leaves them: every table first holds other values, and
// what a writer does not own keeps them.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "setup/patch_tables.h"

namespace {

using namespace setup;

constexpr uint8_t kScribble = 0xA5;

void scribble_every_table() {
    for (PatchTable& table : channel_patch_tables) table.fill(kScribble);
    dimmer_patch_table.fill(kScribble);
    for (Curve& curve : curve_tables) curve.fill(kScribble);
    channel_curve_flags.fill(kScribble);
    for (Curve& curve : custom_curve_tables) curve.fill(kScribble);
    channel_output_scale.fill(kScribble);
}

// Counts the entries that differ from the default (or, with defaults false,
// from the scribble), so that a failure says how many and where the first is.
struct Mismatch {
    int count = 0;
    std::string first;
    void check(bool ok, const char* table, size_t index, size_t entry) {
        if (ok) return;
        if (count++ == 0) first = std::string(table) + " " + std::to_string(index) + " entry " + std::to_string(entry);
    }
};

Mismatch check_patch(bool defaults) {
    Mismatch m;
    for (size_t t = 0; t < channel_patch_tables.size(); ++t) {
        for (size_t n = 0; n <= kPatchPositions; ++n) {
            // The 1:1 patch: channel n on output n, and output n at address n of its card.
            uint16_t want = t == 0 ? static_cast<uint16_t>(n) : 0;
            if (t == kFirstCardWordTable && n != 0) want = static_cast<uint16_t>((n - 1) % 512 + 1);
            if (!defaults) want = kScribble;
            m.check(channel_patch_tables[t][n] == want, "patch table", t, n);
        }
    }
    return m;
}

Mismatch check_bytes(const OutputBytes& bytes, uint8_t default_value, bool defaults, const char* name) {
    Mismatch m;
    for (size_t n = 0; n <= kPatchPositions; ++n) {
        const uint8_t want = !defaults ? kScribble : (n == 0 ? 0 : default_value);
        m.check(bytes[n] == want, name, 0, n);
    }
    return m;
}

template <size_t Count>
Mismatch check_curves(const std::array<Curve, Count>& curves, bool defaults, const char* name) {
    Mismatch m;
    for (size_t c = 0; c < Count; ++c) {
        for (size_t v = 0; v < kCurveLevels; ++v) {
            const uint8_t want = !defaults ? kScribble : (c == 0 ? 0 : static_cast<uint8_t>(v));
            m.check(curves[c][v] == want, name, c, v);
        }
    }
    return m;
}

struct Writer {
    const char* name;
    std::function<void()> write;
    bool patch, dimmer_patch, dimmer_curves, channel_curves;  // the tables it sets to their defaults
    uint32_t builds;                                           // by how much it raises the build count
};

TEST(PatchTableDefaults, EachWriterSetsItsOwnTablesToTheirDefaultsEntryByEntry) {
    const Writer writers[] = {
        {"reset_patch_tables_globals", reset_patch_tables_globals, true, true, true, true, 1},
        {"set_default_patch", set_default_patch, true, false, false, false, 1},
        {"clear_dimmer_patch", clear_dimmer_patch, false, true, false, false, 1},
        {"set_identity_curves", set_identity_curves, false, false, true, false, 0},
        {"set_default_channel_curves", set_default_channel_curves, false, false, false, true, 0},
    };
    for (const Writer& w : writers) {
        SCOPED_TRACE(w.name);
        scribble_every_table();
        const uint32_t builds = patch_table_builds;
        w.write();
        EXPECT_EQ(patch_table_builds - builds, w.builds);
        const Mismatch results[] = {
            check_patch(w.patch),
            check_bytes(dimmer_patch_table, 0, w.dimmer_patch, "dimmer patch"),
            check_curves(curve_tables, w.dimmer_curves, "dimmer curve"),
            check_bytes(channel_curve_flags, 0, w.channel_curves, "custom curve flags"),
            check_curves(custom_curve_tables, w.channel_curves, "custom curve"),
            check_bytes(channel_output_scale, kNoOutputScale, w.channel_curves, "output scale"),
        };
        for (const Mismatch& m : results) EXPECT_EQ(m.count, 0) << "first at " << m.first;
    }
}

}  // namespace
