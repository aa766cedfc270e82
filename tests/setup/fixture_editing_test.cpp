// The rig editor on the setup screen, driven as the operator drives it:
// adding a fixture at a clicked address and placing its symbol, erasing,
// numbering with PATCH FIXTURE and by dragging keys, picking a fixture to
// light and aim it, moving it to another page, and correcting addresses.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "platform/machine.h"
#include "platform/mouse.h"
#include "runtime/console_flags.h"
#include "runtime/console_state.h"
#include "runtime/key_codes.h"
#include "runtime/step_log.h"
#include "setup/address_list.h"
#include "setup/fixture_editing.h"
#include "setup/fixture_type.h"
#include "setup/library_list.h"
#include "setup/soft_patch.h"
#include "setup/stage_plan.h"
#include "setup/stage_plan_items.h"
#include "setup_screen_rig.h"

namespace {

using namespace runtime;  // key codes

constexpr int16_t kMakerGeneric_y = 20;
constexpr int16_t kMakerKeltro_y = 38;
constexpr int16_t kMakerOrbano_y = 55;
constexpr int16_t kDimmerRow_y = 100;   // GENERIC DIMMER
constexpr int16_t kSpotRow_y = 116;     // GENERIC SPOT 16CH
constexpr int16_t kScanRow_y = 100;     // KELTRO SCAN 24, alone under its maker

int16_t row_y(int row) { return static_cast<int16_t>(86 + 12 * row + 5); }

class RigEditor : public setup_test::SetupScreen {
protected:
    void choose(int16_t maker_y, int16_t library_y) {
        click(200, maker_y);
        click(200, library_y);
        ASSERT_TRUE(setup::library_loaded(setup::library_list));
    }
    // The centre of record f's symbol on the screen.
    static std::pair<int16_t, int16_t> centre_of(int f) {
        int16_t x = fixture(f).x;
        int16_t y = fixture(f).y;
        setup::convert_stage_to_screen(x, y);
        return {static_cast<int16_t>(x + 15), static_cast<int16_t>(y + 15)};
    }
    void click_fixture(int f, uint16_t buttons = setup_test::kLeft) {
        const auto [x, y] = centre_of(f);
        click(x, y, buttons);
    }
    void open() {
        SetupScreen::open();
        opened_.clear();
        for (int f = 1; f <= fixture_count(); ++f) opened_.emplace_back(fixture(f).x, fixture(f).y);
    }
    // The record now at a stage point (the records may have been sorted
    // anew; a fixture put back in its place may have moved by the rounding
    // of a pixel), 0 none.
    static int record_at(std::pair<int16_t, int16_t> point) {
        constexpr int kPixel = 50;  // stage units, more than a pixel either way
        for (int f = 1; f <= fixture_count(); ++f) {
            if (std::abs(fixture(f).x - point.first) <= kPixel && std::abs(fixture(f).y - point.second) <= kPixel) return f;
        }
        return 0;
    }
    // The numbers of the fixtures in their order when the setup opened,
    // each found by its place on the stage.
    std::vector<int> numbers() const {
        std::vector<int> n;
        for (const auto& point : opened_) {
            const int f = record_at(point);
            if (f != 0) n.push_back(fixture(f).number);
        }
        return n;
    }
    static int record_with_address(int16_t address) {
        for (int f = 1; f <= fixture_count(); ++f) {
            if (fixture(f).address == address) return f;
        }
        return 0;
    }

    std::vector<std::pair<int16_t, int16_t>> opened_;
    // The working rig cut to its first `count` fixtures, drawn again.
    void keep_fixtures(int count) {
        setup::setup_edit_copy.set_i16(setup::kSetupFixtureCount, static_cast<int16_t>(count));
        setup::redraw_page_fixture_keys(setup::setup_edit_copy);
    }
};

// ------------------------------------------------------------------ adding

TEST_F(RigEditor, A16ChannelFixtureFitsAt497TurnedByDigit8AndIsNumberedBehindItsType) {
    open();
    choose(kMakerGeneric_y, kSpotRow_y);
    rig_.press(KEY_PAGE_DOWN, 20);
    ASSERT_EQ(setup::address_panel.list_page, 1);
    click(50, row_y(4));  // slot 32: address 497
    EXPECT_EQ(status(), "LMB=POSITION 1..8=TURN RMB=ESC");
    rig_.press(digit_key(8), 20);
    click(300, 300);
    ASSERT_EQ(fixture_count(), 13);
    const setup::FixtureRecord r = fixture(record_with_address(497));
    EXPECT_EQ(r.address, 497);
    EXPECT_EQ(r.input_address, 497);
    EXPECT_EQ(r.orientation, 7);
    EXPECT_EQ(r.card, 1);
    EXPECT_EQ(r.protocol, "DMX OUT ");
    EXPECT_EQ(r.type_index, 0);
    EXPECT_EQ(r.x, 5287);  // (300 - 116) * 10000 / 348
    EXPECT_EQ(r.y, 4444);
    EXPECT_EQ(r.number, 9) << "behind the page's last spot (key 8)";
    EXPECT_EQ(numbers()[8], 10) << "the wash at key 9 moves up";
    EXPECT_EQ(rig_.key_led(fixture_key(13)), platform::LedState::lit);
    EXPECT_EQ(rig_.key_led(fixture_key(14)), platform::LedState::off);
    EXPECT_EQ(setup::address_panel.last_address, 497);
}

TEST_F(RigEditor, A16ChannelFixtureAt498IsRefusedAndNothingIsPlaced) {
    open();
    choose(kMakerGeneric_y, kSpotRow_y);
    click(90, 76);  // INCR: single steps, 16 channels on a step of 16
    ASSERT_EQ(setup::address_panel.single_step, 1);
    rig_.press(KEY_EDIT_VALUE, 20);
    for (const int d : {4, 9, 8}) rig_.press(digit_key(d), 20);
    rig_.press(KEY_ENTER, 20);
    const int refusals = tones(400, 1500);
    platform::machine().graphics.clear_call_log();
    click(45, platform::machine().mouse.y);  // the row the list put the pointer on
    EXPECT_EQ(tones(400, 1500), refusals + 1);
    EXPECT_TRUE(setup_test::status_drawn("THE ADDRESSES OF SOME CHANNELS WILL BE OUT OF RANGE (>512)"));
    EXPECT_EQ(fixture_count(), 12);
}

TEST_F(RigEditor, WithFortyTypesOnlyALibraryNotInUseIsRefused) {
    open();
    setup::SetupData& d = setup::setup_edit_copy;
    for (int t = 4; t <= 40; ++t) d.set_text(setup::SetupData::type_name_field(t), 21, "FILLER " + std::to_string(t));
    d.set_u8(setup::kSetupTypeCount, 40);
    choose(kMakerKeltro_y, kScanRow_y);
    const int refusals = tones(400, 800);
    platform::machine().graphics.clear_call_log();
    click(50, 420);  // even below the rows the full table is reported first
    EXPECT_EQ(tones(400, 800), refusals + 1);
    EXPECT_TRUE(setup_test::status_drawn("MAXIMUM OF 40 DIFFERENT TYPES IS REACHED"));
    choose(kMakerGeneric_y, kSpotRow_y);
    click(50, row_y(20));
    EXPECT_EQ(status(), "LMB=POSITION 1..8=TURN RMB=ESC") << "a type in use may be placed";
    click(300, 300, setup_test::kRight);
    EXPECT_EQ(fixture_count(), 12) << "a cancelled placing stores nothing";
}

TEST_F(RigEditor, TheMultipatchRowAndARule2LibraryOpenTheirEditorsForTheNewRecord) {
    open();
    choose(kMakerGeneric_y, kDimmerRow_y);  // soft-patch rule 1
    click(50, row_y(27));
    click(300, 300);
    ASSERT_EQ(fixture_count(), 13);
    EXPECT_EQ(fixture(13).address, 0);
    EXPECT_EQ(fixture(13).input_address, 0);
    EXPECT_EQ(setup::address_panel.last_address, 0);
    rig_.run_ms(100);  // past the editor's opening tone
    EXPECT_TRUE(setup_test::drawn("SOFTPATCH / MULTIPATCH"));
    EXPECT_EQ(status(), "SELECT THE FUNCTION TO PATCH");
    click(500, 100, setup_test::kRight);  // leaves the editor
    // The same library as rule 2: an address row stores -1 and the split
    // editor gets the clicked address.
    setup::library_list.loaded_type.bytes[setup::kTypeSoftPatchRule] = 2;
    click(50, row_y(4));  // slot 5: address 5
    click(250, 300);
    ASSERT_EQ(fixture_count(), 14);
    EXPECT_EQ(fixture(14).address, -1);
    EXPECT_EQ(setup::soft_patch_list, (std::vector<setup::SoftPatchEntry>{{14, 50, 1, 5}, {14, 101, 1, 6}}));
    rig_.run_ms(100);
    EXPECT_TRUE(setup_test::drawn("SPLIT DIMMERPATCH "));
    click(500, 100, setup_test::kRight);
    // The multipatch row of a rule-2 library is refused.
    const int refusals = tones(400, 800);
    click(50, row_y(27));
    EXPECT_EQ(tones(400, 800), refusals + 1);
    EXPECT_EQ(fixture_count(), 14);
}

// ------------------------------------------------------------------ erasing

TEST_F(RigEditor, ErasingBothDimmersFreesTheirTypeAndClosesTheKeys) {
    open();
    click(270, 445);  // ERASE FIXTURE
    EXPECT_EQ(status(), "LMB=FIXTURE TO KILL RMB=CANCEL");
    click_fixture(11);
    EXPECT_EQ(status(), "LMB=KILL  RMB=CANCEL");
    click(300, 300, setup_test::kRight);  // not this one
    EXPECT_EQ(fixture_count(), 12);
    click_fixture(11);
    click(300, 300);
    ASSERT_EQ(fixture_count(), 11);
    EXPECT_EQ(setup::rig_type_count(setup::setup_edit_copy), 3);
    click_fixture(11);  // the other dimmer, now record 11
    click(300, 300);
    click(300, 300, setup_test::kRight);
    EXPECT_EQ(fixture_count(), 10);
    EXPECT_EQ(setup::rig_type_count(setup::setup_edit_copy), 2);
    EXPECT_EQ(numbers(), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    EXPECT_EQ(rig_.key_led(fixture_key(11)), platform::LedState::off);
}

// Erasing the only fixture of the shown page empties the page: the setup
// goes on to the first page with fixtures, its keys and stage drawn.
TEST_F(RigEditor, ErasingThePagesLastFixtureShowsThePageWithFixtures) {
    open();
    setup::setup_edit_copy.set_u16(setup::SetupData::fixture_field(12, setup::kFixtureNumber), 71);
    rig_.press(KEY_BANK_UP, 20);
    ASSERT_EQ(fixture_page, 2);
    click(270, 445);  // ERASE FIXTURE
    click_fixture(12);
    click(300, 300);  // kill it
    EXPECT_EQ(fixture_count(), 11);
    EXPECT_EQ(fixture_page, 1) << "page 2 is empty now";
    EXPECT_EQ(status(), "LMB=FIXTURE TO KILL RMB=CANCEL");
    EXPECT_NE(rig_.key_led(fixture_key(11)), platform::LedState::off) << "page 1's keys";
    click(300, 300, setup_test::kRight);
    std::vector<uint8_t> shown;
    for (int y = 201; y <= 424; ++y) {
        for (int x = 117; x <= 463; ++x) shown.push_back(rig_.pixel(x, y));
    }
    setup::draw_stage_page(setup::setup_edit_copy);
    std::vector<uint8_t> redrawn;
    for (int y = 201; y <= 424; ++y) {
        for (int x = 117; x <= 463; ++x) redrawn.push_back(rig_.pixel(x, y));
    }
    EXPECT_TRUE(shown == redrawn) << "page 1 as a full redraw";
}

// ------------------------------------------------------------------ numbering

TEST_F(RigEditor, RandomNumbersThePageInClickOrder) {
    open();
    keep_fixtures(5);
    click(25, 445);   // PATCH FIXTURE
    click(20, 446);   // RANDOM
    // The pointer keeps to the plan while fixtures are clicked: (117, 201) - (463, 424).
    const platform::Mouse& mouse = platform::machine().mouse;
    EXPECT_EQ(std::tie(mouse.x_min, mouse.y_min, mouse.x_max, mouse.y_max), std::make_tuple(117, 201, 463, 424));
    for (const int f : {4, 1, 4, 5, 2, 3}) click_fixture(f);  // D, A, D again, E, B, C
    EXPECT_EQ(numbers(), (std::vector<int>{2, 4, 5, 1, 3}));
    EXPECT_EQ(status(), "++ SETUP FIXTURES ++");
}

TEST_F(RigEditor, AllNumbersTypeByTypeAndEscRestoresEveryNumber) {
    open();
    keep_fixtures(5);  // spots at keys 1..4, a wash at key 5
    click(25, 445);
    click(20, 395);              // ALL
    click(500, 206 + 11 + 5);    // the wash's row
    EXPECT_EQ(platform::machine().mouse.y_min, 201);
    click_fixture(5);            // key 1
    click(500, 206 + 5);         // the spots' row
    click_fixture(3);            // key 2
    rig_.press(KEY_ESC, 20);
    EXPECT_EQ(numbers(), (std::vector<int>{1, 2, 3, 4, 5}));
    // Done to its end: wash first, then the spots in click order.
    click(25, 445);
    click(20, 395);
    click(500, 206 + 11 + 5);
    click_fixture(5);
    click(500, 206 + 5);
    for (const int f : {4, 3, 2, 1}) click_fixture(f);
    EXPECT_EQ(numbers(), (std::vector<int>{5, 4, 3, 2, 1}));
}

// GROUPS: each type chosen takes the next numbers for all its fixtures of
// the page at once, in record order.
TEST_F(RigEditor, GroupsNumbersEachChosenTypeWholeInRecordOrder) {
    open();
    keep_fixtures(7);
    for (const int f : {2, 5, 7}) setup::setup_edit_copy.set_u16(setup::SetupData::fixture_field(f, setup::kFixtureTypeIndex), 1);
    for (const int f : {1, 3, 4, 6}) setup::setup_edit_copy.set_u16(setup::SetupData::fixture_field(f, setup::kFixtureTypeIndex), 0);
    click(25, 445);
    click(20, 429);              // GROUPS
    click(500, 206 + 11 + 5);    // the wash's row: records 2, 5, 7 take 1, 2, 3
    EXPECT_EQ(status(), "LMB=TYPE-SELECTION  RMB=CANCEL") << "no click on the stage asked for";
    click(500, 206 + 5);         // the spots' row: records 1, 3, 4, 6 take 4..7
    EXPECT_EQ(numbers(), (std::vector<int>{4, 1, 5, 6, 2, 7, 3}));
    EXPECT_EQ(status(), "++ SETUP FIXTURES ++");
}

TEST_F(RigEditor, TypeHandsTheChosenTypesOwnKeysOutAgainInClickOrder) {
    open();
    keep_fixtures(7);
    // The wash type holds keys 2, 5 and 7.
    for (const int f : {2, 5, 7}) setup::setup_edit_copy.set_u16(setup::SetupData::fixture_field(f, setup::kFixtureTypeIndex), 1);
    for (const int f : {1, 3, 4, 6}) setup::setup_edit_copy.set_u16(setup::SetupData::fixture_field(f, setup::kFixtureTypeIndex), 0);
    click(25, 445);
    click(20, 412);              // TYPE
    click(500, 206 + 11 + 5);    // the wash's row
    for (const int f : {7, 2, 5}) click_fixture(f);
    EXPECT_EQ(numbers(), (std::vector<int>{1, 5, 3, 4, 7, 6, 2}));
}

TEST_F(RigEditor, DraggingKey3OntoKey7ShiftsTheKeysBetween) {
    open();
    platform::Mouse& mouse = platform::machine().mouse;
    mouse.x = 433 + 18 * 3 + 8;
    mouse.y = 25;
    rig_.set_trackerball_buttons(setup_test::kLeft);
    rig_.run_ms(20);
    mouse.x = 433 + 18 * 7 + 8;
    rig_.run_ms(20);
    EXPECT_EQ(status(), "PATCH FIXTURE 3 TO 7");
    rig_.set_trackerball_buttons(0);
    rig_.run_ms(20);
    EXPECT_EQ(numbers(), (std::vector<int>{1, 2, 7, 3, 4, 5, 6, 8, 9, 10, 11, 12}));
}

}  // namespace

// ------------------------------------------------------------------ picking and moving

namespace {

// Fixture 1, a spot at address 1 of card 1: PAN on DMX 1, TILT on 3, both
// 128 by default over 0..255; STROBE (13) 255. The ball moves 10 steps right.
TEST_F(RigEditor, AnAimedFixtureMirrorsAndSwapsByItsOrientation) {
    open();
    struct Case {
        uint8_t orientation;
        uint8_t pan, tilt;
    };
    const Case cases[] = {{0, 118, 128}, {1, 128, 138}, {2, 138, 128}, {3, 128, 118},
                          {4, 138, 128}, {5, 128, 138}, {6, 118, 128}, {7, 128, 118}};
    for (const Case& c : cases) {
        setup::setup_edit_copy.set_u8(setup::SetupData::fixture_field(1, setup::kFixtureOrientation), c.orientation);
        click_fixture(1);
        EXPECT_EQ(status(), "LMB=REPLACE 1..8=TURN RMB=ESC");
        EXPECT_EQ(rig_.dmx(1, 1), 128) << "the default is sent whatever the mirror";
        EXPECT_EQ(rig_.dmx(1, 3), 128);
        EXPECT_EQ(rig_.dmx(1, 13), 255) << "lit";
        EXPECT_EQ(rig_.dmx(1, 29), 0) << "alone: the next spot's strobe stays dark";
        rig_.move_trackerball(10 * runtime::trackerball_resolution, 0);
        rig_.run_ms(20);
        EXPECT_EQ(rig_.dmx(1, 1), c.pan) << int{c.orientation};
        EXPECT_EQ(rig_.dmx(1, 3), c.tilt) << int{c.orientation};
        rig_.press(KEY_ESC, 20);
        EXPECT_EQ(rig_.dmx(1, 13), 0) << "dark again afterwards";
        EXPECT_EQ(fixture(1).orientation, c.orientation);
    }
}

TEST_F(RigEditor, BlindTheFixtureStaysDarkButMovesAndTurns) {
    open();
    runtime::run_flags |= runtime::RUN_BLIND;
    const auto [x, y] = centre_of(1);
    click_fixture(1);
    EXPECT_EQ(rig_.dmx(1, 13), 0);
    rig_.press(digit_key(3), 20);
    click(x, y);  // LMB: moving
    EXPECT_EQ(status(), "REPLACE FIXTURE UNTIL LMB...");
    rig_.move_trackerball(20 * runtime::trackerball_resolution, 0);
    rig_.run_ms(20);
    click(x, y);  // drop
    rig_.move_trackerball(10 * runtime::trackerball_resolution, 0);
    rig_.run_ms(20);
    EXPECT_EQ(rig_.dmx(1, 1), 0) << "no aiming while blind";
    rig_.press(KEY_ESC, 20);
    EXPECT_EQ(fixture(1).orientation, 2);
    EXPECT_GT(fixture(1).x, 1320 + 500) << "20 pixels to the right";
    EXPECT_EQ(fixture(1).y, 1600);
}

TEST_F(RigEditor, ALibraryWithoutTiltIsNotAimed) {
    std::vector<uint8_t> spot = setup_test::demo_rig_file("lib/set/SPOT16.SET");
    spot[setup::kTypeNamedSlots + 1] = 0;  // no TILT
    dir_.write_file("lib/set/SPOT16.SET", spot);
    open();
    click_fixture(1);
    EXPECT_EQ(rig_.dmx(1, 13), 255);
    rig_.move_trackerball(10 * runtime::trackerball_resolution, 10 * runtime::trackerball_resolution);
    rig_.run_ms(20);
    EXPECT_EQ(rig_.dmx(1, 1), 128);
    EXPECT_EQ(rig_.dmx(1, 3), 128);
    rig_.press(KEY_ESC, 20);
}

TEST_F(RigEditor, TheInformationBoxShowsUntilMovingStarts) {
    open();
    const auto [x, y] = centre_of(1);
    // Fixture 1's symbol at (162, 236): the box's corner is 35 pixels right and below.
    const int bx = 162 + 35;
    const int by = 236 + 35;
    const uint8_t before = rig_.pixel(bx + 4, by + 4);
    click_fixture(1);
    EXPECT_EQ(rig_.pixel(bx + 4, by + 4), 4) << "the box's red title";
    click(x, y);
    EXPECT_EQ(rig_.pixel(bx + 4, by + 4), before) << "put back when moving starts";
    click(x, y);
    rig_.press(KEY_ESC, 20);
}

TEST_F(RigEditor, AFixtureMovedToPage2IsNumberedThereAndPage1ClosesUp) {
    open();
    const auto [x, y] = centre_of(5);
    click_fixture(5);
    click(x, y);
    rig_.press(KEY_BANK_UP, 20);
    EXPECT_EQ(fixture_page, 2);
    click(x, y);
    rig_.press(KEY_ESC, 20);
    EXPECT_EQ(numbers(), (std::vector<int>{1, 2, 3, 4, 71, 5, 6, 7, 8, 9, 10, 11}));
    EXPECT_EQ(setup_test::call_count("setup::renumber_fixtures_by_page()"), 1);
}

// A multipatched spot lights each entry's slot on its own card, whichever
// card is selected, and an entry past address 512 lights nothing rather
// than the next card's first slot.
TEST_F(RigEditor, APickedMultipatchedFixtureLightsItsSlotsOnEveryCardAndNoneOutOfRange) {
    open();
    setup::SetupData& d = setup::setup_edit_copy;
    d.set_i16(setup::SetupData::fixture_field(1, setup::kFixtureAddress), 0);
    // STROBE (function 13, default 255) on card 2 address 5 and at "card 1 address 513".
    setup::soft_patch_list = {{1, 13, 2, 5}, {1, 13, 1, 513}};
    click_fixture(1);
    EXPECT_EQ(status(), "LMB=REPLACE 1..8=TURN RMB=ESC");
    EXPECT_EQ(setup::address_state.selected_card, 1);
    EXPECT_EQ(rig_.dmx(2, 5), 255) << "card 2 reached while card 1 is selected";
    EXPECT_EQ(rig_.dmx(2, 1), 0) << "card 1 address 513 is no slot";
    rig_.press(KEY_ESC, 20);
    EXPECT_EQ(rig_.dmx(2, 5), 0);
}

// A picked fixture dragged across another's symbol leaves that symbol,
// and the plan where it started, whole: the screen is as a full redraw.
TEST_F(RigEditor, AFixtureDraggedAcrossAnotherLeavesItWhole) {
    open();
    const auto [x, y] = centre_of(2);
    const auto [x1, y1] = centre_of(1);
    ASSERT_EQ(y, y1) << "fixtures 1 and 2 side by side";
    click_fixture(2);
    click(x, y);  // LMB: moving
    const int steps = (x - x1) + 35;  // over fixture 1 and past it, inside the plan
    for (int k = 0; k < steps; ++k) {
        rig_.move_trackerball(-runtime::trackerball_resolution, 0);
        rig_.run_ms(5);
    }
    click(x, y);  // dropped left of fixture 1
    rig_.press(KEY_ESC, 20);
    ASSERT_LT(fixture(2).x, fixture(1).x);
    const auto stage = [this] {
        std::vector<uint8_t> pixels;
        for (int py = 201; py <= 424; ++py) {
            for (int px = 117; px <= 463; ++px) pixels.push_back(rig_.pixel(px, py));
        }
        return pixels;
    };
    const std::vector<uint8_t> after = stage();
    setup::draw_stage_page(setup::setup_edit_copy);
    EXPECT_TRUE(after == stage()) << "the screen equals a full redraw of the page";
}

// ------------------------------------------------------------------ addresses

// Clicks for a mode that a test calls directly: timed actions press and
// release the buttons, far enough apart that no click falls into a beep.
void script_clicks(rig::Rig& rig, const std::vector<std::tuple<int16_t, int16_t, uint16_t>>& clicks,
                   const std::function<void()>& before_each = {}, uint32_t first_ms = 50) {
    uint32_t at_ms = first_ms;
    for (const auto& [x, y, buttons] : clicks) {
        rig.at(at_ms, [x = x, y = y, buttons = buttons, before_each] {
            if (before_each) before_each();
            platform::machine().mouse.x = x;
            platform::machine().mouse.y = y;
            platform::mouse_set_buttons(buttons);
        });
        rig.at(at_ms + 20, [] { platform::mouse_set_buttons(0); });
        at_ms += 300;
    }
}

TEST_F(RigEditor, TheDmxInputModeClearsInput1AndTogglesADmxFixturesInput) {
    open();
    setup::SetupData& d = setup::setup_edit_copy;
    d.set_u8(setup::kSetupDmxIn1Enabled, 1);
    d.set_i16(setup::kSetupDmxIn1Start, 100);
    d.set_i16(setup::SetupData::fixture_field(12, setup::kFixtureAddress), 100);
    d.set_i16(setup::SetupData::fixture_field(12, setup::kFixtureInputAddress), 0);
    const auto [x, y] = centre_of(12);
    const std::vector<std::tuple<int16_t, int16_t, uint16_t>> clicks = {
        {x, y, setup_test::kLeft},       // the fixture: its input box
        {300, 440, setup_test::kLeft},   // toggle
        {300, 440, setup_test::kRight},  // the box closes
        {300, 300, setup_test::kRight},  // the mode ends
    };
    std::vector<int16_t> inputs;
    script_clicks(rig_, clicks, [&inputs] { inputs.push_back(setup::read_fixture(setup::setup_edit_copy, 12).input_address); });
    platform::machine().graphics.clear_call_log();
    const auto run_mode = [] {
        setup::edit_fixture_input_addresses(setup::setup_edit_copy, setup::address_state, setup::library_list,
                                            setup::address_panel);
    };
    run_mode();
    EXPECT_EQ(d.u8(setup::kSetupDmxIn1Enabled), 0);
    EXPECT_EQ(d.i16(setup::kSetupDmxIn1Start), 0);
    EXPECT_TRUE(setup_test::status_drawn("LMB=FIXTURE TO PATCH  RMB=CANCEL"));
    EXPECT_TRUE(setup_test::drawn("ADDRESS: OUTPUT=100 INPUT=0  "));
    EXPECT_EQ(inputs, (std::vector<int16_t>{0, 0, 100, 100})) << "as each click came";
    // Toggled again: back to 0. With DMX input 2 on the mode opens as ever:
    // its prompt and tone, no other word, and input 2 is left as it is.
    d.set_u8(setup::kSetupDmxIn2Enabled, 1);
    platform::machine().graphics.clear_call_log();
    const int refusals = setup_test::tone_count(rig_, 400, 800);
    std::vector<std::string> shown;
    script_clicks(rig_, clicks, [&shown] { shown.push_back(status()); });
    run_mode();
    EXPECT_EQ(fixture(12).input_address, 0);
    ASSERT_EQ(shown.size(), 4u);
    EXPECT_EQ(shown[0], "LMB=FIXTURE TO PATCH  RMB=CANCEL") << "the prompt at the first click";
    EXPECT_EQ(setup_test::tone_count(rig_, 400, 800), refusals);
    EXPECT_EQ(d.u8(setup::kSetupDmxIn2Enabled), 1);
}

// After a toggle the input box shows the new input address alone: its
// pixels equal the box drawn fresh for the fixture as it now is.
TEST_F(RigEditor, TheToggledInputBoxEqualsTheBoxDrawnFresh) {
    open();
    setup::SetupData& d = setup::setup_edit_copy;
    const auto [x, y] = centre_of(12);
    const auto box = [this] {
        std::vector<uint8_t> pixels;
        for (int py = 430; py <= 460; ++py) {
            for (int px = 445; px <= 630; ++px) pixels.push_back(rig_.pixel(px, py));
        }
        return pixels;
    };
    // The box as it stands before the second click of each run.
    const auto box_after = [&](int16_t input, const std::vector<std::tuple<int16_t, int16_t, uint16_t>>& clicks) {
        d.set_i16(setup::SetupData::fixture_field(12, setup::kFixtureAddress), 33);
        d.set_i16(setup::SetupData::fixture_field(12, setup::kFixtureInputAddress), input);
        std::vector<std::vector<uint8_t>> seen;
        script_clicks(rig_, clicks, [&] { seen.push_back(box()); });
        setup::edit_fixture_input_addresses(d, setup::address_state, setup::library_list, setup::address_panel);
        return seen.at(clicks.size() - 2);
    };
    for (const int16_t before : {int16_t{33}, int16_t{0}}) {
        const int16_t after = before == 0 ? 33 : 0;
        const std::vector<uint8_t> toggled = box_after(before, {{x, y, setup_test::kLeft},
                                                                {300, 440, setup_test::kLeft},
                                                                {300, 440, setup_test::kRight},
                                                                {300, 300, setup_test::kRight}});
        EXPECT_EQ(fixture(12).input_address, after);
        const std::vector<uint8_t> fresh =
            box_after(after, {{x, y, setup_test::kLeft}, {300, 440, setup_test::kRight}, {300, 300, setup_test::kRight}});
        EXPECT_TRUE(toggled == fresh) << "input " << before << " toggled to " << after;
    }
}

TEST_F(RigEditor, CorrectingARule2FixtureSoftPatchesItOnCard1) {
    std::vector<uint8_t> dimmer = setup_test::demo_rig_file("lib/set/DIMMER.SET");
    dimmer[setup::kTypeSoftPatchRule] = 2;
    dir_.write_file("lib/set/DIMMER.SET", dimmer);
    open();
    click(170, 445);  // CHANGE ADDRESS
    EXPECT_EQ(status(), "LMB=FIXTURE WITH WRONG ADDRESS RMB=CANCEL");
    click_fixture(12);  // card 2, address 58
    rig_.run_ms(200);   // past the pick's tone
    EXPECT_TRUE(setup_test::drawn("SPLIT DIMMERPATCH "));
    click(500, 100, setup_test::kRight);  // leaves the split editor
    click(300, 300, setup_test::kRight);
    EXPECT_EQ(fixture(12).card, 1);
    EXPECT_EQ(fixture(12).address, -1);
    ASSERT_EQ(setup::soft_patch_list.size(), 2u);
    EXPECT_EQ(setup::soft_patch_list[0].function, 50);
    EXPECT_EQ(setup::soft_patch_list[0].card, 2);
    EXPECT_EQ(setup::soft_patch_list[0].address, 58);
    EXPECT_EQ(setup::soft_patch_list[1].function, 101);
    EXPECT_EQ(setup::soft_patch_list[1].address, 59);
    EXPECT_TRUE(setup_test::drawn("DMX OUT 2  AD 58"));
}

// The wash's library given an address step of 24 for its 12 channels: the
// demo's wash at 65, off the 12-step, opens CHANGE ADDRESS one address a
// row. A clicked row the library does not allow is refused like a typed
// address, there and in the list after it; one on the step is taken.
TEST_F(RigEditor, ARowOffTheLibrarysStepIsRefusedLikeATypedAddress) {
    std::vector<uint8_t> wash = setup_test::demo_rig_file("lib/set/WASHCMY.SET");
    wash[setup::kTypeAddressStep] = 24;
    dir_.write_file("lib/set/WASHCMY.SET", wash);
    open();
    click(170, 445);  // CHANGE ADDRESS
    click_fixture(5);
    ASSERT_EQ(setup::address_panel.single_step, 1);
    ASSERT_EQ(setup::address_panel.list_page, 2) << "addresses 55..81";
    const int refusals = tones(400, 800);
    click(50, row_y(70 - 55));
    EXPECT_EQ(tones(400, 800), refusals + 1);
    EXPECT_TRUE(setup_test::status_drawn("THIS ADDRESS IS NOT ALLOWED FOR THE SELECTED LIBRARY"));
    EXPECT_EQ(fixture(5).address, 65);
    click(50, row_y(61 - 55));
    click(300, 300, setup_test::kRight);
    EXPECT_EQ(fixture(5).address, 61);
    // Placing from the list as it was left: 70 refused, nothing placed.
    ASSERT_EQ(setup::address_panel.single_step, 1);
    click(50, row_y(70 - 55));
    EXPECT_EQ(tones(400, 800), refusals + 2);
    click(300, 300);
    EXPECT_EQ(fixture_count(), 12);
}

TEST_F(RigEditor, ANewAddressResetsTheInputToIt) {
    open();
    setup::setup_edit_copy.set_i16(setup::SetupData::fixture_field(11, setup::kFixtureInputAddress), 0);
    click(170, 445);
    click_fixture(11);  // a dimmer at 57 of card 2: the address dialog
    EXPECT_EQ(setup::address_panel.list_page, 2) << "slots 55..81 of the one-address list";
    EXPECT_EQ(platform::machine().mouse.y, 90 + 12 * 2) << "the pointer on address 57";
    click(50, row_y(0));  // address 55
    click(300, 300, setup_test::kRight);
    EXPECT_EQ(fixture(11).address, 55);
    EXPECT_EQ(fixture(11).input_address, 55);
    EXPECT_EQ(fixture(11).card, 2);
    EXPECT_EQ(fixture(11).protocol, "DMX OUT ");
}

// A picked fixture whose library file cannot be read: "LIBRARY NOT FOUND",
// and nothing of the library shown before stays on screen: no address
// rows, no function patch values, no protocol.
TEST_F(RigEditor, AfterLibraryNotFoundThePreviousLibrarysPanelsAreCleared) {
    open();
    choose(kMakerKeltro_y, kScanRow_y);
    const auto white_in = [this](int x1, int y1, int x2, int y2) {
        int n = 0;
        for (int y = y1; y <= y2; ++y) {
            for (int x = x1; x <= x2; ++x) n += rig_.pixel(x, y) == 15 ? 1 : 0;
        }
        return n;
    };
    const auto grey_rows = [this] {
        for (int y = 85; y <= 408; ++y) {
            for (int x = 3; x <= 98; ++x) {
                if (rig_.pixel(x, y) != 7) return false;
            }
        }
        return true;
    };
    ASSERT_GT(white_in(548, 202, 566, 213), 0) << "the scan's first patch value";
    ASSERT_FALSE(grey_rows()) << "the scan's address rows";
    dir_.write_file("lib/set/SPOT16.SET", std::vector<uint8_t>(100, 0));  // fixture 1's library, unreadable
    click_fixture(1);
    EXPECT_EQ(status(), "LIBRARY NOT FOUND");
    EXPECT_EQ(setup::library_list.selected_entry, -1);
    EXPECT_EQ(setup::address_state.selected_protocol, 0);
    EXPECT_EQ(white_in(548, 202, 566, 213), 0) << "no patch value left";
    EXPECT_TRUE(grey_rows()) << "no address row left";
}

}  // namespace
