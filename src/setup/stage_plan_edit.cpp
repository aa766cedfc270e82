/*
 * Works on the stage items in the setup data without drawing: it counts items per fixture page,
 * finds and steps through a page's items cyclically, appends and deletes records, and chooses what
 * to select after a delete. It also holds the edge arithmetic for ellipse rims and moves, maps a
 * pointer height to a colour swatch, and builds the emptied rig for ERASE ALL. Item records are
 * 1-based, and pages outside 1..kFixturePages are counted nowhere.
 */
#include "setup/stage_plan_edit.h"

#include <algorithm>
#include <cstdlib>

namespace setup {

namespace {

constexpr int16_t kFirstSwatchY = 224;
constexpr int16_t kSwatchHeight = 18;
constexpr int kSwatches = 10;
constexpr int kMoveMargin_px = 2;
constexpr uint8_t kFirstCatalogue = 1;  // LEE

// The byte ranges ERASE ALL keeps: offset and length.
struct KeptBytes {
    size_t at;
    size_t length;
};
// ERASE ALL copies these ranges back from the live setup after zeroing the work copy.
constexpr std::array<KeptBytes, 4> kKeptBytes = {{
    {kSetupCuePageTracing, 16},
    {kSetupCuePagePreparation, 16},
    {kSetupDefaultTimes, 10},
    {kSetupSoftPatchSaved, 21},  // the save mark and the 20 global settings after it
}};

bool valid_page(int page) { return page >= 1 && page <= kFixturePages; }

// The page after `page`, wrapping: the last page is followed by page 1.
int next_page(int page) { return page % kFixturePages + 1; }

}  // namespace

// Texts have their own limit; ellipses, rectangles and lines share kStageItems.
int stage_item_limit(StageItemKind kind) { return kind == StageItemKind::text ? kMaxStageTexts : kStageItems; }

ItemPageCounts count_page_items(const SetupData& setup, StageItemKind kind) {
    ItemPageCounts counts{};
    const int count = stage_item_count(setup, kind);
    for (int i = 1; i <= count; ++i) {
        const int page = stage_item_page(setup, kind, i);
        // Items on no valid page, such as a cleared last slot with page 0, are not counted.
        if (valid_page(page)) ++counts[static_cast<size_t>(page)];
    }
    return counts;
}

int first_page_item(const SetupData& setup, StageItemKind kind, int page) {
    const int count = stage_item_count(setup, kind);
    for (int i = 1; i <= count; ++i) {
        if (stage_item_page(setup, kind, i) == page) return i;
    }
    return 0;
}

int page_of_first_item(const SetupData& setup, StageItemKind kind) {
    const int count = stage_item_count(setup, kind);
    for (int i = 1; i <= count; ++i) {
        const int page = stage_item_page(setup, kind, i);
        if (valid_page(page)) return page;
    }
    return 0;
}

// from is first clamped into 1..count. The search steps by `step`, wraps at both ends and tries at
// most count records. When no other record lies on the page it comes back to from, which it
// returns.
int step_page_item(const SetupData& setup, StageItemKind kind, int from, int page, int step) {
    const int count = stage_item_count(setup, kind);
    if (count == 0) return from;
    int i = std::clamp(from, 1, count);
    for (int n = 0; n < count; ++n) {
        i += step;
        if (i < 1) i = count;
        if (i > count) i = 1;
        if (stage_item_page(setup, kind, i) == page) return i;
    }
    return from;
}

namespace {

// Record count + 1 written by `write` unless the kind is full.
template <typename Write>
bool append_item(SetupData& setup, StageItemKind kind, Write write) {
    const int count = stage_item_count(setup, kind);
    if (count >= stage_item_limit(kind)) return false;
    // The record is written before the count is raised.
    write(count + 1);
    set_stage_item_count(setup, kind, count + 1);
    return true;
}

}  // namespace

bool append_stage_ellipse(SetupData& setup, const StageEllipse& item) {
    return append_item(setup, StageItemKind::ellipse, [&](int i) { write_stage_ellipse(setup, i, item); });
}

bool append_stage_segment(SetupData& setup, StageItemKind kind, const StageSegment& item) {
    return append_item(setup, kind, [&](int i) { write_stage_segment(setup, kind, i, item); });
}

bool append_stage_text(SetupData& setup, const StageText& item) {
    return append_item(setup, StageItemKind::text, [&](int i) { write_stage_text(setup, i, item); });
}

void delete_stage_item(SetupData& setup, StageItemKind kind, int i) {
    const int count = stage_item_count(setup, kind);
    if (i < 1 || i > count) return;
    // Each later record moves down one place, keeping their order.
    for (int j = i; j < count; ++j) copy_stage_item(setup, kind, j + 1, j);
    // The freed last slot gets page 0, so it belongs to no page.
    set_stage_item_page(setup, kind, count, 0);
    set_stage_item_count(setup, kind, count - 1);
}

// After a delete the record at `deleted` is the one that followed it. Deleting record 3 of 5
// leaves record 3 as the former 4: it is selected if it lies on the page, otherwise the search
// steps forward and wraps. A page left empty gives way to the next pages in turn; with an invalid
// page the search begins at page 1.
StageSelection selection_after_delete(const SetupData& setup, StageItemKind kind, int deleted, int page) {
    const int count = stage_item_count(setup, kind);
    if (count == 0) return {page, 0};
    const ItemPageCounts counts = count_page_items(setup, kind);
    if (valid_page(page) && counts[static_cast<size_t>(page)] > 0) {
        // Past the last record the search wraps to the page's first item.
        if (deleted > count) return {page, first_page_item(setup, kind, page)};
        const int at = std::max(deleted, 1);
        if (stage_item_page(setup, kind, at) == page) return {page, at};
        return {page, step_page_item(setup, kind, at, page, +1)};
    }
    int p = valid_page(page) ? page : kFixturePages;
    for (int n = 0; n < kFixturePages; ++n) {
        p = next_page(p);
        if (counts[static_cast<size_t>(p)] > 0) return {p, first_page_item(setup, kind, p)};
    }
    return {page, 0};  // only records on no valid page are left
}

// The rim is held inside low..high with a pixel to spare. Anchor 200 in 117..463 gives limit
// min(263, 83) - 1 = 82, so a pointer at 300 returns 282. An overshoot on either side returns
// anchor + limit, because only the distance is used as a radius.
int16_t clamp_ellipse_rim(int16_t anchor, int16_t pointer, int16_t low, int16_t high) {
    const int limit = std::min(high - anchor, anchor - low) - 1;
    if (limit < 0) return anchor;
    if (std::abs(pointer - anchor) > limit) return static_cast<int16_t>(anchor + limit);
    return pointer;
}

// Both ends of the extent, once shifted by delta, must stay more than kMoveMargin_px inside
// near..far.
bool stage_move_allowed(int lo, int hi, int delta, int near, int far) {
    return lo + delta > near + kMoveMargin_px && hi + delta < far - kMoveMargin_px;
}

// A pointer at or above the first swatch keeps `current`. Below it, y 260 gives (260 - 224) / 18 =
// 2, and the result is clamped to 0..9.
int16_t swatch_index_at(int16_t y, int16_t current) {
    if (y <= kFirstSwatchY) return current;
    return static_cast<int16_t>(std::clamp((y - kFirstSwatchY) / kSwatchHeight, 0, kSwatches - 1));
}

void erase_rig(SetupData& work, const SetupData& live) {
    work.bytes.fill(0);
    // After the zeroing only the colour catalogue byte is set.
    work.set_u8(kSetupColourLibrary, kFirstCatalogue);
    for (const KeptBytes& k : kKeptBytes) {
        const auto from = live.bytes.begin() + static_cast<std::ptrdiff_t>(k.at);
        std::copy(from, from + static_cast<std::ptrdiff_t>(k.length), work.bytes.begin() + static_cast<std::ptrdiff_t>(k.at));
    }
}

}  // namespace setup
