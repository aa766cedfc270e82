// The stage plan editor driven through the console as its user works it:
// drawing, stepping through, clearing and moving stage items, the colour
// swatches and the recolouring menu, ERASE ALL and REDRAW; and the editor's
// rules (clamps, edge limits, the selection after a delete) on their own.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdlib>
#include <utility>
#include <vector>
#include <cstdint>
#include <string>

#include "platform/graphics.h"
#include "memcheck/memcheck.h"
#include "platform/machine.h"
#include "runtime/console_state.h"
#include "runtime/key_codes.h"
#include "setup/patch_conflicts.h"
#include "setup/setup_data.h"
#include "setup/setup_loop.h"
#include "setup/setup_screen.h"
#include "setup/soft_patch.h"
#include "setup/stage_plan.h"
#include "setup/stage_plan_edit.h"
#include "setup/stage_plan_items.h"
#include "setup_screen_rig.h"
#include "ui/helpers.h"

namespace {

using setup::SetupData;
using setup::StageItemKind;

// ------------------------------------------------------------------ rules

TEST(StagePlanRules, AnEllipseRadiusIsHeldToTheNearerEdgeLessOne) {
    // Each case gives the ellipse centre (anchor), the pointer, the two inside edges of the stage
    // on that axis and the rim that clamp_ellipse_rim must return; the radius is held to the
    // distance from the anchor to the nearer edge less one, whichever side the pointer is on.
    struct Case {
        int16_t anchor, pointer, low, high, rim;
    };
    const Case cases[] = {
        {130, 200, 117, 463, 142},  // 13 to the left edge: radius at most 12
        {450, 400, 117, 463, 462},  // beyond the limit leftwards: the rim still lies at anchor + limit
        {300, 310, 202, 424, 310},  // inside the limit: the pointer itself
        {300, 203, 202, 424, 203},  // 98 from the top edge: 97 away is just within
        {118, 300, 117, 463, 118},  // on the edge's next pixel: no room at all
    };
    // Worked through the first case: anchor 130 lies 13 from the low edge 117 and 333 from 463, so
    // the radius is at most 12 and the pointer at 200 gives the rim 130 + 12 = 142. In the last
    // case the anchor 118 is 1 from 117, so the limit is 0 and the rim is the anchor itself.
    for (const Case& c : cases) {
        EXPECT_EQ(setup::clamp_ellipse_rim(c.anchor, c.pointer, c.low, c.high), c.rim) << c.anchor << " " << c.pointer;
    }
}

// For y at or above 224, swatch_index_at returns its second argument unchanged (the 6 here). Below
// that, the index starts at 0 at row 225, is 1 at row 242, and stops at 9, as both 403 and 500
// show.
TEST(StagePlanRules, ASwatchIsPickedBelowRow224Only) {
    struct Case {
        int16_t y, index;
    };
    const Case cases[] = {{224, 6}, {200, 6}, {225, 0}, {242, 1}, {403, 9}, {500, 9}};
    for (const Case& c : cases) EXPECT_EQ(setup::swatch_index_at(c.y, 6), c.index) << c.y;
}

// The arguments are two coordinates of the item, the direction of the step and the view's low and
// high edges. A step is allowed only while the moved edge stays more than two pixels inside:
// moving left from 120 reaches 119 and is allowed, but from 119 it would reach 118 = 116 + 2 and
// is refused. Moving right stops the same way, at 462 = 464 - 2.
TEST(StagePlanRules, MovesStayMoreThanTwoPixelsInsideTheView) {
    EXPECT_TRUE(setup::stage_move_allowed(120, 150, -1, 116, 464));   // left edge to 119
    EXPECT_FALSE(setup::stage_move_allowed(119, 150, -1, 116, 464));  // 118 is edge + 2
    EXPECT_TRUE(setup::stage_move_allowed(300, 460, 1, 116, 464));    // 461
    EXPECT_FALSE(setup::stage_move_allowed(300, 461, 1, 116, 464));   // 462 is edge - 2
}

// Lines: record r on page pages[r - 1].
SetupData lines_on(std::initializer_list<uint8_t> pages) {
    // Each record's x1 is 100 times its number, so a record can be recognised after the delete
    // renumbers the records.
    SetupData d;
    int i = 0;
    for (const uint8_t page : pages) {
        ++i;
        setup::write_stage_segment(d, StageItemKind::line, i, {page, static_cast<int16_t>(100 * i), 0, 0, 0, 3});
    }
    // The count is written once, after the loop, because write_stage_segment only fills a record
    // and does not change the count.
    setup::set_stage_item_count(d, StageItemKind::line, i);
    return d;
}

// Deleting record 2 of four closes the gap: the old records 3 and 4 (x1 300 and 400) become 2 and
// 3, and the freed slot 4 reads page 0.
TEST(StagePlanRules, ADeleteClosesTheGapAndTheSelectionGoesOnToThePageWithItems) {
    SetupData d = lines_on({1, 3, 1, 1});
    setup::delete_stage_item(d, StageItemKind::line, 2);
    EXPECT_EQ(setup::stage_item_count(d, StageItemKind::line), 3);
    EXPECT_EQ(setup::read_stage_segment(d, StageItemKind::line, 2).x1, 300) << "the later records move down in order";
    EXPECT_EQ(setup::read_stage_segment(d, StageItemKind::line, 3).x1, 400);
    EXPECT_EQ(setup::stage_item_page(d, StageItemKind::line, 4), 0) << "the vacated record";

    // Each case lists the page of every record, the record deleted with the page it was on, and
    // the page and record that selection_after_delete must return for the data after the delete.
    struct Case {
        std::initializer_list<uint8_t> pages;
        int deleted, page;  // before the delete
        int next_page, next_record;
    };
    // In the third case, the records left after the delete are on pages {1, 2, 1}. The record now
    // at place 2 is on page 2, so it is passed over and the selection moves on to record 3, which
    // was record 4 before. In the last case, nothing is left and the record is 0.
    const Case cases[] = {
        {{7, 3}, 2, 3, 7, 1},        // the page's last: on to page 7
        {{1, 3}, 2, 3, 1, 1},        // only page 1 left: wraps from 10
        {{1, 1, 2, 1}, 2, 1, 1, 3},  // the record now at the place is on page 2: the page's next (old 4)
        {{1, 2, 1, 1}, 4, 1, 1, 1},  // the last record went: wraps to the page's first, not the one before it (3)
        {{5}, 1, 5, 5, 0},           // none left
    };
    // The delete runs on its own copy before selection_after_delete, which is therefore handed the
    // data that already has the gap closed.
    for (const Case& c : cases) {
        SetupData e = lines_on(c.pages);
        setup::delete_stage_item(e, StageItemKind::line, c.deleted);
        const setup::StageSelection s = setup::selection_after_delete(e, StageItemKind::line, c.deleted, c.page);
        EXPECT_EQ(s.page, c.next_page) << c.deleted << " on " << c.page;
        EXPECT_EQ(s.record, c.next_record) << c.deleted << " on " << c.page;
    }
}

// The live bytes follow a pattern based on their index, so each byte that erase_rig copies can be
// checked against its source. The counts, the timecode option and the two bytes just outside the
// kept ranges must come back as fixed values instead.
TEST(StagePlanRules, EraseAllKeepsTheShowWideBytesButNotTheRebuildOption) {
    SetupData live;
    for (size_t i = 0; i < live.bytes.size(); ++i) live.bytes[i] = static_cast<uint8_t>(i * 7 + 1);
    SetupData work = live;
    setup::erase_rig(work, live);
    EXPECT_EQ(work.u8(setup::kSetupColourLibrary), 1);
    EXPECT_EQ(work.i16(setup::kSetupFixtureCount), 0);
    EXPECT_EQ(work.u8(setup::kSetupTypeCount), 0);
    EXPECT_EQ(work.u8(setup::kSetupRectCount), 0);
    EXPECT_EQ(work.u8(setup::kSetupTimecodeOption), 0);
    // These four ranges (offset and length) are the ones that must be carried over from live into
    // the erased work copy.
    const std::array<std::pair<size_t, size_t>, 4> kept = {{{0xC369, 16}, {0xC379, 16}, {0xC389, 10}, {0xC393, 21}}};
    for (const auto& [at, length] : kept) {
        for (size_t i = at; i < at + length; ++i) EXPECT_EQ(work.bytes[i], live.bytes[i]) << std::hex << i;
    }
    EXPECT_EQ(work.u8(0xC368), 0) << "the compiled-patch mark is the rig's";
    EXPECT_EQ(work.u8(0xC3A8), 0) << "the byte after the global settings";
}

// ------------------------------------------------------------------ the editor in the setup

constexpr platform::Rect kStageInside = {117, 201, 463, 424};
constexpr platform::Rect kScreen = {0, 0, 639, 479};

// "" when two pictures of the screen (region_text) are equal, else how many
// pixels differ, their box and the first of them.
std::string screen_difference(const std::string& drawn, const std::string& redrawn) {
    // The x and y values follow the position within the text: each newline resets x and advances
    // y, so they are pixel coordinates as long as region_text writes one line per row.
    int count = 0;
    int x = 0;
    int y = 0;
    // The box starts inverted, so the first difference found sets all four sides.
    platform::Rect box = {9999, 9999, -1, -1};
    std::string first;
    // The strings are walked only up to the shorter length. A newline in drawn skips the
    // comparison at that position.
    for (size_t i = 0; i < drawn.size() && i < redrawn.size(); ++i) {
        if (drawn[i] == '\n') {
            x = 0;
            ++y;
            continue;
        }
        if (drawn[i] != redrawn[i]) {
            if (count++ == 0) first = " first (" + std::to_string(x) + "," + std::to_string(y) + "): " + drawn[i] + " drawn, " + redrawn[i] + " redrawn";
            box = {std::min(box.x1, x), std::min(box.y1, y), std::max(box.x2, x), std::max(box.y2, y)};
        }
        ++x;
    }
    // Strings of different lengths with no differing character still give a non-empty result, with
    // a count of 0 and the box still inverted.
    if (count == 0 && drawn.size() == redrawn.size()) return "";
    return std::to_string(count) + " pixels differ in (" + std::to_string(box.x1) + "," + std::to_string(box.y1) + ")-(" +
           std::to_string(box.x2) + "," + std::to_string(box.y2) + ");" + first;
}

// This fixture drives the setup screen through the rig. It works on setup::setup_edit_copy, which
// the editor changes, and waits after each input so that the setup loop has read it before the
// next one comes.
class StagePlanEditor : public setup_test::SetupScreen {
protected:
    // All four item counts are set to zero in the edit copy, and a redraw follows so that the
    // screen matches the now-empty plan.
    void open_empty_plan() {
        open();
        for (const StageItemKind k : {StageItemKind::ellipse, StageItemKind::rect, StageItemKind::line, StageItemKind::text}) {
            setup::set_stage_item_count(setup::setup_edit_copy, k, 0);
        }
        redraw();
    }
    void redraw() {
        // REDRAW button.
        click(365, 445);
        rig_.run_ms(300);  // past its tones, so that the next click is seen
    }
    // The pointer is placed directly and the loop is run for 10 ms so that the new position is
    // read before the next step.
    void pointer_to(int16_t x, int16_t y) {
        platform::machine().mouse.x = x;
        platform::machine().mouse.y = y;
        rig_.run_ms(10);
    }
    // The left button pressed at `from`, the pointer moved to `to`, held there.
    void press_and_drag(int16_t fx, int16_t fy, int16_t tx, int16_t ty) {
        // The button goes down at the start point and is held while the pointer moves. The 200 ms
        // wait lets the tool start the drag before the pointer moves on.
        pointer_to(fx, fy);
        rig_.set_trackerball_buttons(setup_test::kLeft);
        rig_.run_ms(200);  // past the drag's tone
        pointer_to(tx, ty);
        rig_.run_ms(20);
    }
    void release() {
        rig_.set_trackerball_buttons(0);
        rig_.run_ms(50);
    }
    // The trackerball moved by steps of one pixel (5 mickeys), one reading each.
    void roll(int steps_x, int steps_y) {
        // There is one reading per step, and n is the larger of the two counts. The shorter axis
        // sends 0 once its steps are used up, so roll(10, 20) moves diagonally for 10 readings and
        // then straight down for 10.
        const int n = std::max(std::abs(steps_x), std::abs(steps_y));
        for (int i = 0; i < n; ++i) {
            rig_.move_trackerball(i < std::abs(steps_x) ? (steps_x > 0 ? 5 : -5) : 0,
                                  i < std::abs(steps_y) ? (steps_y > 0 ? 5 : -5) : 0);
            rig_.run_ms(5);
        }
    }
    static int count(StageItemKind k) { return setup::stage_item_count(setup::setup_edit_copy, k); }
    static std::string stage_pixels() { return platform::region_text(kStageInside); }
    // Counts pixels of colour 14, the colour the editor uses for rubber bands and the selected
    // item in these tests.
    int yellow_in(int x1, int y1, int x2, int y2) const {
        return platform::count_pixels(14, {x1, y1, x2, y2});
    }
    static setup::StageSegment segment(StageItemKind k, int i) { return setup::read_stage_segment(setup::setup_edit_copy, k, i); }
    // These take copies of the coordinates and convert them in place, so the caller's values are
    // left unchanged.
    static std::pair<int16_t, int16_t> on_screen(int16_t x, int16_t y) {
        setup::convert_stage_to_screen(x, y);
        return {x, y};
    }
    static std::pair<int16_t, int16_t> in_stage(int16_t x, int16_t y) {
        setup::convert_screen_to_stage(x, y);
        return {x, y};
    }
};

// The same drag is cancelled twice: first with ESC, then by pressing the right button together
// with the held left. After each cancel, the stage pixels, the rectangle count, the tool button
// and the pointer limits must all be back as they were.
TEST_F(StagePlanEditor, ACancelledDragStoresNothingAndLeavesThePixelsAsTheyWere) {
    open();
    const std::string before = stage_pixels();
    const int rects = count(StageItemKind::rect);
    // The value 0 stands for the ESC case; kRight stands for the two-button case.
    for (const uint16_t cancel : {uint16_t{0}, setup_test::kRight}) {
        click(478, 270);  // add rectangles
        EXPECT_EQ(status(), "LMB=RECTANGLE RMB=CANCEL");
        press_and_drag(200, 250, 300, 330);
        EXPECT_EQ(status(), "RELEASE LMB WHEN READY...");
        EXPECT_NE(stage_pixels(), before) << "the rubber band shows";
        if (cancel == 0) {
            rig_.press(runtime::KEY_ESC, 20);
        } else {
            rig_.set_trackerball_buttons(setup_test::kLeft | setup_test::kRight);
            rig_.run_ms(20);
        }
        release();
        EXPECT_EQ(stage_pixels(), before) << "cancelled by " << (cancel == 0 ? "ESC" : "RMB");
        EXPECT_EQ(count(StageItemKind::rect), rects);
        EXPECT_EQ(rig_.pixel(468, 259), 8) << "the button restored";
        // The value 628 is the pointer's x_max on the open setup screen, which the tool narrows
        // while it runs.
        EXPECT_EQ(platform::machine().mouse.x_max, 628) << "the pointer freed";
    }
}

// With 99 rectangles, one drag makes the 100th. Adding it both stores it and ends the tool with
// the MAXIMUM message.
TEST_F(StagePlanEditor, The100thRectangleEndsTheToolAtOnceAndADragLeftwardsKeepsItsPoints) {
    open_empty_plan();
    setup::set_stage_item_count(setup::setup_edit_copy, StageItemKind::rect, 99);
    click(478, 270);
    // The drag runs up and to the left, so the end point lies below and to the right of the start
    // point in neither axis.
    press_and_drag(300, 300, 200, 250);
    release();
    EXPECT_EQ(count(StageItemKind::rect), 100);
    EXPECT_TRUE(setup_test::status_drawn("MAXIMUM 100 RECTANGLES"));
    rig_.run_ms(1000);
    // The wait of 1000 ms lets the refusal tone finish, so exactly one 400 Hz, 800 ms tone is
    // counted.
    EXPECT_EQ(tones(400, 800), 1);
    const setup::StageSegment r = segment(StageItemKind::rect, 100);
    // The start point of the drag is stored as point 1 and the end point as point 2, without
    // swapping, so x1 > x2 here.
    EXPECT_EQ(std::pair(r.x1, r.y1), in_stage(300, 300));
    EXPECT_EQ(std::pair(r.x2, r.y2), in_stage(200, 250));
    EXPECT_GT(r.x1, r.x2) << "not normalised";
    EXPECT_EQ(r.page, 1);
    EXPECT_EQ(r.colour, setup::stage_colours[1]);
    EXPECT_EQ(rig_.pixel(250, 250), setup::stage_colours[1]) << "drawn in the item colour";
    EXPECT_EQ(platform::machine().mouse.x, 200) << "the pointer stays where the drag ended";
    // Full: the tool refuses at once.
    platform::machine().graphics.clear_call_log();
    // At 100 rectangles, clicking the tool button alone brings the message again and adds nothing.
    click(478, 270);
    EXPECT_TRUE(setup_test::status_drawn("MAXIMUM 100 RECTANGLES"));
    EXPECT_EQ(count(StageItemKind::rect), 100);
}

TEST_F(StagePlanEditor, ANewEllipseIsClampedInsideTheStageAndStoresTheClampedRim) {
    open_empty_plan();
    // Ellipse tool button.
    click(478, 219);
    // The anchor at x 130 is 13 from the inside edge at 117, so the horizontal radius is clamped
    // to 12. The vertical radius of 30 is well within the 99 px to the top edge 201.
    press_and_drag(130, 300, 200, 330);
    EXPECT_EQ(rig_.pixel(116, 300), 7) << "the stage frame untouched by the band";
    release();
    ASSERT_EQ(count(StageItemKind::ellipse), 1);
    const setup::StageEllipse e = setup::read_stage_ellipse(setup::setup_edit_copy, 1);
    EXPECT_EQ(std::pair(e.x, e.y), in_stage(130, 300));
    // The stored rim is the clamped one, (142, 330), and not the pointer's (200, 330).
    EXPECT_EQ(std::pair(e.rim_x, e.rim_y), in_stage(142, 330));
    EXPECT_EQ(e.start_angle, 0);
    EXPECT_EQ(e.end_angle, 360);
    EXPECT_EQ(rig_.pixel(142, 300), setup::stage_colours[1]);
    EXPECT_EQ(yellow_in(117, 202, 463, 424), 0) << "no band left behind";
    // Still in the tool: a second ellipse cancelled with the right button.
    EXPECT_EQ(status(), "LMB=ELLIPSE RMB=CANCEL");
    click(300, 300, setup_test::kRight);
    EXPECT_EQ(count(StageItemKind::ellipse), 1);
}

TEST_F(StagePlanEditor, ATwentyCharacterTextIsPlacedWithTheTrackerballAndText21IsRefused) {
    open_empty_plan();
    // Text tool button.
    click(478, 385);
    rig_.type("ABC\x1b");  // ESC ends the entry: nothing is added
    rig_.run_ms(50);
    EXPECT_EQ(count(StageItemKind::text), 0);
    EXPECT_EQ(status(), setup::kSetupTitle);
    click(478, 385);
    // 22 characters are typed; only the first 20 are stored.
    rig_.type("ABCDEFGHIJKLMNOPQRSTUV\r");
    rig_.run_ms(50);
    EXPECT_EQ(status(), "LMB=POSITION RMB=CANCEL");
    roll(10, 20);
    rig_.click(setup_test::kLeft);
    ASSERT_EQ(count(StageItemKind::text), 1);
    const setup::StageText t = setup::read_stage_text(setup::setup_edit_copy, 1);
    EXPECT_EQ(t.text, "ABCDEFGHIJKLMNOPQRST");
    // The expected screen point is (116 + 10, 200 + 10) moved by the rolled 10 and 20, that is
    // (136, 230).
    EXPECT_EQ(std::pair(t.x, t.y), in_stage(116 + 10 + 10, 200 + 10 + 20));
    EXPECT_EQ(platform::machine().mouse.x, 477);
    EXPECT_EQ(platform::machine().mouse.y, 385);
    // A count of 50 from a file is kept; the tool only refuses to add.
    setup::set_stage_item_count(setup::setup_edit_copy, StageItemKind::text, 50);
    pointer_to(300, 300);
    platform::machine().graphics.clear_call_log();
    click(478, 385);
    EXPECT_TRUE(setup_test::status_drawn("MAXIMUM 20 TEXT-ITEMS"));
    EXPECT_EQ(count(StageItemKind::text), 50);
    EXPECT_EQ(platform::machine().mouse.x, 478) << "the pointer stays";
}

// Rectangles: records 1, 2 and 4 on page 1, record 3 on page 2.
void four_rectangles() {
    // Rectangle i has its x1 at 1000 * i and is 500 wide, so the records lie side by side in stage
    // units. The last field sets every rectangle's colour to 3.
    SetupData& d = setup::setup_edit_copy;
    const std::array<uint8_t, 4> pages = {1, 1, 2, 1};
    for (int i = 1; i <= 4; ++i) {
        const auto x = static_cast<int16_t>(1000 * i);
        setup::write_stage_segment(d, StageItemKind::rect, i, {pages[static_cast<size_t>(i - 1)], x, 2000, static_cast<int16_t>(x + 500), 3000, 3});
    }
    setup::set_stage_item_count(d, StageItemKind::rect, 4);
}

TEST_F(StagePlanEditor, LastAndNextStepThroughThePageOnlyAndWrap) {
    open_empty_plan();
    four_rectangles();
    redraw();
    // A rectangle counts as selected when the pixel 3 px right of its first corner is colour 14.
    const auto yellow_rect = [this](int i) {
        const setup::StageSegment r = segment(StageItemKind::rect, i);
        const auto [x, y] = on_screen(r.x1, r.y1);
        return rig_.pixel(x + 3, y) == 14;
    };
    // Edit rectangles. The tool selects the first record on the current page, page 1.
    click(478, 300);  // edit rectangles
    EXPECT_EQ(status(), "LAST/NEXT=RECTANGLE DEL=CLEAR LMB=REPLACE RMB=CANCEL");
    EXPECT_TRUE(yellow_rect(1));
    rig_.press(runtime::KEY_LAST, 20);
    EXPECT_TRUE(yellow_rect(4)) << "LAST on the first gives the page's last";
    EXPECT_FALSE(yellow_rect(1));
    rig_.press(runtime::KEY_NEXT, 20);
    EXPECT_TRUE(yellow_rect(1)) << "NEXT on the last wraps to the first";
    rig_.press(runtime::KEY_NEXT, 20);
    rig_.press(runtime::KEY_NEXT, 20);
    EXPECT_TRUE(yellow_rect(4)) << "record 3 of page 2 is passed over";
    rig_.press(runtime::KEY_DEL, 20);
    EXPECT_EQ(count(StageItemKind::rect), 3);
    // The delete is confirmed by a single 600 Hz, 50 ms tone.
    EXPECT_EQ(tones(600, 50), 1);
    EXPECT_TRUE(yellow_rect(1)) << "the deleted record was the last: the page's first is next";
    rig_.press(runtime::KEY_ESC, 20);
    EXPECT_FALSE(yellow_rect(1));
    // ESC ends the edit, leaves the page as it is and returns the pointer to the tool button's
    // row.
    EXPECT_EQ(runtime::fixture_page, 1);
    EXPECT_EQ(platform::machine().mouse.y, 300) << "back on the button";
}

TEST_F(StagePlanEditor, DeletingAPagesLastItemShowsTheNextPageWithItems) {
    struct Case {
        uint8_t other_page;
        int16_t next_page;
    };
    const Case cases[] = {{7, 7}, {1, 1}};
    open_empty_plan();
    for (const Case& c : cases) {
        SetupData& d = setup::setup_edit_copy;
        setup::write_stage_segment(d, StageItemKind::line, 1, {c.other_page, 1000, 1000, 9000, 1000, 3});
        setup::write_stage_segment(d, StageItemKind::line, 2, {3, 1000, 5000, 9000, 5000, 3});
        setup::set_stage_item_count(d, StageItemKind::line, 2);
        // Two BANK UP presses and then BANK DOWN until page 3 is reached, whichever page the loop
        // started on.
        rig_.press(runtime::KEY_BANK_UP, 20);
        rig_.press(runtime::KEY_BANK_UP, 20);
        while (runtime::fixture_page > 3) rig_.press(runtime::KEY_BANK_DOWN, 20);
        ASSERT_EQ(runtime::fixture_page, 3);
        click(478, 355);  // edit lines
        rig_.press(runtime::KEY_DEL, 20);
        EXPECT_EQ(runtime::fixture_page, c.next_page);
        EXPECT_EQ(count(StageItemKind::line), 1);
        EXPECT_EQ(segment(StageItemKind::line, 1).page, c.other_page);
        EXPECT_EQ(segment(StageItemKind::line, 2).page, 0);
        const auto [x, y] = on_screen(2000, 1000);
        EXPECT_EQ(rig_.pixel(x, y), 14) << "the new page's item selected";
        rig_.press(runtime::KEY_ESC, 20);
        while (runtime::fixture_page > 1) rig_.press(runtime::KEY_BANK_DOWN, 20);
    }
    // Started on a page without lines, the edit shows the page of the first record.
    setup::write_stage_segment(setup::setup_edit_copy, StageItemKind::line, 1, {7, 1000, 1000, 9000, 1000, 3});
    click(478, 355);
    EXPECT_EQ(runtime::fixture_page, 7);
    rig_.press(runtime::KEY_ESC, 20);
}

// A rectangle from (130, 250) to (160, 280) is rolled 20 px left and 5 down. Its left edge may go
// no further than 119, as the move rule allows, so only 11 of the 20 steps are taken, and the
// rectangle keeps its width of 30: (119, 255)-(149, 285).
TEST_F(StagePlanEditor, AMovedRectangleStopsTwoPixelsFromTheEdge) {
    open_empty_plan();
    click(478, 270);
    press_and_drag(130, 250, 160, 280);
    release();
    rig_.press(runtime::KEY_ESC, 20);
    ASSERT_EQ(count(StageItemKind::rect), 1);
    click(478, 300);
    // In the edit tool, a left click starts moving the selected rectangle; the second left click,
    // after the roll, puts it down.
    rig_.click(setup_test::kLeft);
    EXPECT_EQ(status(), "REPLACE RECTANGLE UNTIL LMB...");
    roll(-20, 5);
    rig_.click(setup_test::kLeft);
    rig_.press(runtime::KEY_ESC, 20);
    const setup::StageSegment r = segment(StageItemKind::rect, 1);
    EXPECT_EQ(on_screen(r.x1, r.y1), (std::pair<int16_t, int16_t>(119, 255)));
    EXPECT_EQ(on_screen(r.x2, r.y2), (std::pair<int16_t, int16_t>(149, 285)));
    EXPECT_EQ(rig_.pixel(119, 270), setup::stage_colours[1]) << "drawn at its new place";
    EXPECT_EQ(rig_.pixel(160, 270), 0) << "gone from the old";
}

// An ellipse and a text are moved by the trackerball like a rectangle: the
// record keeps its shape, colour and text and takes the new place, where it
// is drawn, and its old place no longer shows it.
TEST_F(StagePlanEditor, AnEllipseAndATextMoveWithTheTrackerball) {
    // The ellipse (colour 5) and the text (colour 11) are written in screen terms and converted to
    // stage units. Both lie far enough from the edges that the whole roll is taken.
    open_empty_plan();
    SetupData& d = setup::setup_edit_copy;
    const auto [ex, ey] = in_stage(250, 300);
    const auto [rx, ry] = in_stage(270, 315);
    setup::write_stage_ellipse(d, 1, {1, ex, ey, 0, 360, rx, ry, 5});
    setup::set_stage_item_count(d, StageItemKind::ellipse, 1);
    const auto [tx, ty] = in_stage(330, 380);
    setup::write_stage_text(d, 1, {1, tx, ty, 11, "FRONT"});
    setup::set_stage_item_count(d, StageItemKind::text, 1);
    redraw();
    const setup::StageEllipse e0 = setup::read_stage_ellipse(d, 1);
    const setup::StageText t0 = setup::read_stage_text(d, 1);
    const auto [ox, oy] = on_screen(e0.x, e0.y);
    const auto [orx, ory] = on_screen(e0.rim_x, e0.rim_y);
    const auto [otx, oty] = on_screen(t0.x, t0.y);
    // The test reads the ellipse's right rim at the centre's row, and the text's pixels in a 40 by
    // 14 box from its anchor.
    ASSERT_EQ(rig_.pixel(orx, oy), 5) << "the ellipse's right rim before";
    ASSERT_GT(platform::count_pixels(11, {otx, oty, otx + 40, oty + 14}), 0) << "the text before";
    struct Case {
        int16_t button_y;
        const char* moving;
        int dx, dy;
    };
    // The first case moves the ellipses through the edit button at y 245; the second moves the
    // texts through the button at y 410. Each case follows the same steps: select, start moving,
    // roll, put down, ESC.
    for (const Case& c : {Case{245, "REPLACE ELLIPSE UNTIL LMB...", 12, -8}, Case{410, "REPLACE TEXT UNTIL LMB...", 60, -50}}) {
        SCOPED_TRACE(c.moving);
        click(478, c.button_y);
        rig_.click(setup_test::kLeft);
        EXPECT_EQ(status(), c.moving);
        roll(c.dx, c.dy);
        rig_.click(setup_test::kLeft);
        rig_.press(runtime::KEY_ESC, 20);
    }
    const setup::StageEllipse e = setup::read_stage_ellipse(d, 1);
    // The centre and the rim each move by the full roll, so both radii stay as they were.
    EXPECT_EQ(on_screen(e.x, e.y), (std::pair<int16_t, int16_t>(ox + 12, oy - 8)));
    EXPECT_EQ(on_screen(e.rim_x, e.rim_y), (std::pair<int16_t, int16_t>(orx + 12, ory - 8))) << "the radii kept";
    EXPECT_EQ(e.colour, 5);
    EXPECT_EQ(rig_.pixel(orx + 12, oy - 8), 5) << "drawn at its new place";
    EXPECT_NE(rig_.pixel(orx, oy), 5) << "gone from the old";
    const setup::StageText t = setup::read_stage_text(d, 1);
    EXPECT_EQ(on_screen(t.x, t.y), (std::pair<int16_t, int16_t>(otx + 60, oty - 50)));
    EXPECT_EQ(t.text, "FRONT");
    EXPECT_EQ(t.colour, 11);
    EXPECT_GT(platform::count_pixels(11, {otx + 60, oty - 50, otx + 100, oty - 36}), 0) << "drawn at its new place";
    EXPECT_EQ(platform::count_pixels(11, {otx, oty, otx + 40, oty + 14}), 0) << "gone from the old";
}

// A rectangle drawn and saved shows on the main screen's plan at once,
// where stage point (5000, 5000) lies at (430, 362).
TEST_F(StagePlanEditor, ASavedItemShowsOnTheMainScreensPlan) {
    open_empty_plan();
    click(478, 270);
    // According to the test's comment, (290, 312) is stage (5000, 5000). The drag ends 10 px
    // inside the frame's far corner.
    press_and_drag(290, 312, 464 - 10, 425 - 10);  // stage (5000, 5000) onwards
    release();
    rig_.press(runtime::KEY_ESC, 20);
    ASSERT_EQ(count(StageItemKind::rect), 1);
    // A long SETUP press followed by DIGIT 1 leaves the setup. Afterwards the live setup_data
    // holds the rectangle, and MODE_IN_SETUP is clear.
    rig_.press(runtime::KEY_SETUP, setup_test::kLongHold_ms);
    rig_.press(runtime::KEY_DIGIT_1, 20);
    rig_.run_ms(500);
    ASSERT_EQ(runtime::mode_flags & runtime::MODE_IN_SETUP, 0u);
    EXPECT_EQ(setup::stage_item_count(setup::setup_data, StageItemKind::rect), 1);
    const int16_t colour = setup::stage_colours[1];
    // The main screen draws its plan at its own scale, and the same stage corner lands at (430,
    // 362) there.
    EXPECT_EQ(rig_.pixel(430, 362), colour) << "the corner at stage (5000, 5000)";
    EXPECT_EQ(rig_.pixel(500, 362), colour) << "its top edge";
    EXPECT_EQ(rig_.pixel(430, 420), colour) << "its left edge";
}

// A rig read from a bad file: counts past 100, pages and colours out of
// range. The editor refuses to add and steps only over what lies on a page.
TEST_F(StagePlanEditor, ItemsOutOfRangeAreBoundedAndNeverIndexedPast) {
    open();
    SetupData& d = setup::setup_edit_copy;
    // Only record 50 is on page 1; all the others are on page 11. Every record has colour 200.
    for (int i = 1; i <= 100; ++i) {
        setup::write_stage_segment(d, StageItemKind::line, i, {static_cast<uint8_t>(i == 50 ? 1 : 11), 0, 0, 100, 100, 200});
    }
    // The count byte is set to 250, well past the 100 records the editor holds.
    d.set_u8(setup::kSetupLineCount, 250);
    // Add lines: refused because the count is already at the maximum.
    click(478, 330);
    EXPECT_TRUE(setup_test::status_drawn("MAXIMUM 100 LINES"));
    rig_.run_ms(1000);
    // With one line on the page, NEXT and then LAST both land on record 50, and DEL deletes it.
    // The count after the delete is 99, so the stored 250 was taken as 100.
    click(478, 355);
    rig_.press(runtime::KEY_NEXT, 20);
    rig_.press(runtime::KEY_LAST, 20);
    rig_.press(runtime::KEY_DEL, 20);
    EXPECT_EQ(count(StageItemKind::line), 99);
    EXPECT_EQ(runtime::fixture_page, 1) << "no page holds a line now";
    // With no line left on any page, the edit ends by itself and the setup title shows again.
    EXPECT_EQ(status(), setup::kSetupTitle);
}

// ------------------------------------------------------------------ colours

TEST_F(StagePlanEditor, ASwatchClickTakesItsColourForTheNextItemsButNotWhileConflictsShow) {
    open();
    // Row 300 picks swatch index 4, whose colour is stage_colours[5]; the swatch shows it at x
    // 495.
    click(508, 300);
    EXPECT_EQ(setup::stage_colour_index, 4);
    EXPECT_EQ(rig_.pixel(495, 300), setup::stage_colours[5]);
    EXPECT_TRUE(setup_test::drawn("OK"));
    // While the conflict count is non-zero, the redrawn swatches have no OK, and a swatch click
    // leaves the colour index as it was.
    setup::patch_conflict_count = 2;
    platform::machine().graphics.clear_call_log();
    setup::draw_colour_swatches();
    click(508, 260);
    EXPECT_EQ(setup::stage_colour_index, 4);
    EXPECT_FALSE(setup_test::drawn("OK"));
    // The conflict count is a global, so it is set back to 0 for the tests that follow.
    setup::patch_conflict_count = 0;
}

TEST_F(StagePlanEditor, LastOnThePagesFirstFixtureGivesItsLastAndAPickRecoloursIt) {
    open();
    // Only fixture 12 should change, so fixture 1's colour is kept for comparison.
    const int16_t first_colour = fixture(1).stage_colour;
    click(508, 415);  // EDIT COLORS
    EXPECT_EQ(status(), "LMB=EDIT COLORS RMB=CANCEL");
    click(560, 338);  // FIXTURES
    EXPECT_EQ(status(), "LAST/NEXT=FIXTURE LMB=SELECT COLOR RMB=CANCEL");
    // The first fixture on the page is selected first, so LAST wraps round to the page's last
    // fixture, fixture 12.
    rig_.press(runtime::KEY_LAST, 20);
    // Index 2 corresponds to stage_colours[3], one place further on, just as swatch 4 corresponds
    // to stage_colours[5].
    click(508, 262);  // swatch 2
    rig_.press(runtime::KEY_ESC, 20);
    EXPECT_EQ(fixture(12).stage_colour, setup::stage_colours[3]) << "the page's last of 12";
    EXPECT_EQ(fixture(1).stage_colour, first_colour);
    EXPECT_EQ(setup::stage_colour_index, 2);
    EXPECT_EQ(platform::machine().mouse.x, 497) << "on the colour button";
}

TEST_F(StagePlanEditor, RecolouringAnEllipseShowsTheArrowPromptAfterThePick) {
    open_empty_plan();
    // An ellipse centred on stage (5000, 5000) with its rim at (6000, 6000), in colour 3.
    setup::write_stage_ellipse(setup::setup_edit_copy, 1, {1, 5000, 5000, 0, 360, 6000, 6000, 3});
    setup::set_stage_item_count(setup::setup_edit_copy, StageItemKind::ellipse, 1);
    const std::string before = stage_pixels();
    click(508, 415);
    click(560, 355);  // ELLIPSES
    EXPECT_EQ(status(), "LAST/NEXT=ELLIPSE LMB=SELECT COLOR RMB=CANCEL");
    click(508, 390);  // swatch 9
    EXPECT_EQ(status(), "LAST/NEXT=>ELLIPSE LMB=SELECT COLOR RMB=CANCEL");
    rig_.press(runtime::KEY_ESC, 20);
    EXPECT_EQ(setup::read_stage_ellipse(setup::setup_edit_copy, 1).colour, setup::stage_colours[10]);
    // Screen (290, 312) is stage (5000, 5000), so the pixel 35 px to the right of it lies on the
    // recoloured ellipse.
    EXPECT_EQ(rig_.pixel(290 + 35, 312), setup::stage_colours[10]);
    EXPECT_NE(stage_pixels(), before);
}

TEST_F(StagePlanEditor, TheColourMenuPutsBackWhatItCovered) {
    open();
    // This is the region the menu covers, next to the colour button.
    const platform::Rect menu = {522, 308, 622, 420};
    const std::string before = platform::region_text(menu);
    click(508, 415);
    EXPECT_NE(platform::region_text(menu), before);
    // A click on the menu's title is not an entry, so the menu and its prompt remain.
    click(560, 320);  // the title: no entry, the menu stays
    EXPECT_EQ(status(), "LMB=EDIT COLORS RMB=CANCEL");
    // A right click cancels the menu and restores what it covered.
    click(560, 338, setup_test::kRight);
    EXPECT_EQ(platform::region_text(menu), before);
}

// After a recolouring the colour button is back as the setup screen draws
// it, and the whole screen (the recoloured fixture's key cell and symbol
// included) equals a full redraw of the setup in the same state.
TEST_F(StagePlanEditor, AfterARecolouringTheScreenIsAsAFullRedrawDrawsIt) {
    open();
    const platform::Rect button = {494, 407, 522, 423};
    const std::string button_drawn = platform::region_text(button);
    click(508, 415);  // EDIT COLORS
    click(560, 338);  // FIXTURES
    // The colour button shows colour 11 while the recolouring runs.
    EXPECT_EQ(rig_.pixel(495, 421), 11) << "active while the recolouring runs";
    rig_.press(runtime::KEY_LAST, 20);
    click(508, 262);  // swatch 2 for fixture 12
    rig_.press(runtime::KEY_ESC, 20);
    ASSERT_EQ(fixture(12).stage_colour, setup::stage_colours[3]);
    EXPECT_EQ(platform::region_text(button), button_drawn) << "the colour button as first drawn";

    const std::string shown = platform::region_text(kScreen);
    const std::string status_text = status();
    // The remembered status text is emptied. The panels are then drawn from scratch and the same
    // status is shown again, so the result is a full redraw of the same state to compare with what
    // the recolouring left.
    ui::last_message_text.fill('\0');
    setup::draw_setup_panels();
    setup::show_setup_status(status_text.c_str());
    EXPECT_EQ(screen_difference(shown, platform::region_text(kScreen)), "");
}

// Without the memory to save what the colour menu covers, the menu works
// all the same and the panels under it are drawn again when it goes: after
// a cancel the screen is as it was, and a recolouring starts with the menu
// gone; the setup goes on answering.
TEST_F(StagePlanEditor, WithoutMemoryForItsImageTheColourMenuDrawsWhatItCoveredAgain) {
    open();
    // This covers the right-hand panels that the menu may overlap and that must come back
    // unchanged.
    const platform::Rect right_side = {464, 0, 639, 479};  // stage toolbar, swatches, function patching
    const platform::Rect menu = {523, 308, 622, 420};      // right of the colour button
    const std::string side_before = platform::region_text(right_side);
    const std::string menu_before = platform::region_text(menu);
    // The menu's image is some 11 kB; smaller blocks are still granted.
    memcheck::mc_malloc_refusal = [](size_t size) { return size > 4096; };
    click(508, 415);  // EDIT COLORS
    EXPECT_EQ(status(), "LMB=EDIT COLORS RMB=CANCEL");
    EXPECT_NE(platform::region_text(menu), menu_before) << "the menu shows";
    click(560, 338, setup_test::kRight);
    EXPECT_EQ(platform::region_text(right_side), side_before) << "cancelled: drawn again as it was";
    // Even without a saved image, the cancel redraws the panels and lifts the pointer limits.
    EXPECT_EQ(platform::machine().mouse.x_max, 628) << "the pointer freed";

    const int16_t first_colour = fixture(1).stage_colour;
    click(508, 415);
    click(560, 338);  // FIXTURES
    EXPECT_EQ(status(), "LAST/NEXT=FIXTURE LMB=SELECT COLOR RMB=CANCEL");
    // For the recolouring, the menu area already shows the panels again before any fixture is
    // picked.
    EXPECT_EQ(platform::region_text(menu), menu_before) << "the menu gone before the recolouring";
    rig_.press(runtime::KEY_LAST, 20);
    click(508, 262);  // swatch 2
    rig_.press(runtime::KEY_ESC, 20);
    EXPECT_EQ(fixture(12).stage_colour, setup::stage_colours[3]);
    EXPECT_EQ(fixture(1).stage_colour, first_colour);
    EXPECT_EQ(platform::machine().mouse.x, 497) << "on the colour button";
    // Row 226 lies just below 224, in swatch 0. The click checks that the setup still reacts to
    // the mouse after the refused allocation.
    click(508, 226);  // swatch 0 again
    EXPECT_EQ(setup::stage_colour_index, 0);
    EXPECT_EQ(platform::region_text(menu), menu_before);
}

// ------------------------------------------------------------------ ERASE ALL and REDRAW

// Only the mouse answers "LMB=CLEAR  RMB=CANCEL": ENTER and ESC leave the
// prompt waiting and the rig whole.
TEST_F(StagePlanEditor, EraseAllEmptiesTheRigOnLeftAndKeepsItOnRightWhileKeysAnswerNothing) {
    // Each case sets a key to press while the prompt waits (0 for none), the mouse button that
    // answers the prompt, and whether the rig is then erased.
    struct Case {
        int16_t key;  // pressed first, 0 none
        uint16_t button;
        bool erased;
    };
    const Case cases[] = {{0, setup_test::kLeft, true},
                          {0, setup_test::kRight, false},
                          {runtime::KEY_ENTER, setup_test::kRight, false},
                          {runtime::KEY_ESC, setup_test::kLeft, true}};
    for (const Case& c : cases) {
        open();
        SetupData& live = setup::setup_data;
        // The live bytes from 0xC364 up to 0xC3A7 are filled with a pattern, so the kept ranges
        // can be checked against it and the byte at 0xC364 can be seen to reset.
        for (size_t i = 0xC364; i < 0xC3A8; ++i) live.bytes[i] = static_cast<uint8_t>(i & 0x7F);
        ASSERT_GT(fixture_count(), 0);
        // ERASE ALL (button 7).
        click(320, 445);
        EXPECT_EQ(status(), "LMB=CLEAR  RMB=CANCEL");
        EXPECT_EQ(rig_.pixel(323, 434), 11) << "button 7 active";
        // The wait lets the button's tones pass, so that the key or click that follows is seen.
        rig_.run_ms(300);
        if (c.key != 0) {
            rig_.press(c.key, 20);
            rig_.run_ms(100);
            // ENTER and ESC do not answer the prompt, so the rig keeps all 12 fixtures.
            EXPECT_EQ(fixture_count(), 12) << c.key;
            EXPECT_EQ(rig_.pixel(323, 434), 11) << c.key << ": the prompt still waits";
            EXPECT_EQ(status(), "LMB=CLEAR  RMB=CANCEL") << c.key;
        }
        click(200, 300, c.button);
        const SetupData& work = setup::setup_edit_copy;
        if (!c.erased) {
            EXPECT_EQ(fixture_count(), 12);
        } else {
            EXPECT_EQ(fixture_count(), 0);
            EXPECT_EQ(work.u8(setup::kSetupColourLibrary), 1);
            EXPECT_TRUE(setup::soft_patch_list.empty());
            EXPECT_EQ(count(StageItemKind::ellipse) + count(StageItemKind::text), 0);
            for (const auto& [at, length] : {std::pair<size_t, size_t>{0xC369, 16}, {0xC379, 16}, {0xC389, 10}, {0xC393, 21}}) {
                for (size_t i = at; i < at + length; ++i) EXPECT_EQ(work.bytes[i], live.bytes[i]) << std::hex << i;
            }
            // The four ranges are copied from live, but byte 0xC364 (the rebuild option) comes
            // back as 0.
            EXPECT_EQ(work.bytes[0xC364], 0) << "the timecode rebuild option is not kept";
            // Neither the default item colour nor colour 12 remains on the stage page.
            EXPECT_EQ(platform::count_pixels(setup::stage_colours[1], {117, 201, 463, 424}) +
                          platform::count_pixels(12, {117, 201, 463, 424}),
                      0)
                << "the stage page drawn empty";
        }
        EXPECT_EQ(rig_.pixel(323, 434), 0) << "button 7 restored";
        // A long SETUP press followed by DIGIT 2 leaves the setup without saving, so the next
        // case's open() starts again on the setup that the rig provides.
        rig_.press(runtime::KEY_SETUP, setup_test::kLongHold_ms);  // leave without saving
        rig_.press(runtime::KEY_DIGIT_2, 20);
        rig_.run_ms(50);
    }
}

TEST_F(StagePlanEditor, RedrawDrawsThePageAgainWithItsThreeTones) {
    open();
    const std::string drawn_page = stage_pixels();
    // A box of colour 5 spoils the stage page, so that only a real redraw can bring back the first
    // picture.
    ui::fill_box(200, 250, 300, 300, 5);
    ASSERT_NE(stage_pixels(), drawn_page);
    redraw();
    EXPECT_EQ(stage_pixels(), drawn_page);
    const std::vector<platform::Tone> tones = rig_.tones();
    ASSERT_GE(tones.size(), 3u);
    // The three last tones expected from REDRAW, as frequency in Hz and duration in ms: 400/100,
    // 800/50, 400/100.
    const std::array<std::pair<int32_t, uint64_t>, 3> expected = {{{400, 100}, {800, 50}, {400, 100}}};
    for (size_t i = 0; i < 3; ++i) {
        // Only the last three tones are checked, so tones played earlier by open() do not matter.
        const platform::Tone& t = tones[tones.size() - 3 + i];
        EXPECT_EQ(std::pair(t.freq_hz, t.duration_ms), expected[i]) << i;
    }
}

}  // namespace
