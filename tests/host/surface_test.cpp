// The console surface in the window: key cells in the colours of their LEDs,
// a click on a cell pressing the key, a drag moving a fader or turning a belt,
// read from the demo key layout and played against the running console.
#include "host/window/surface.h"

#include <gtest/gtest.h>

#include <string>

#include "../setup/demo_rig_files.h"
#include "host/belt_keys.h"
#include "programmer/commands.h"
#include "rig/console.h"
#include "runtime/key_codes.h"
#include "runtime/key_leds.h"

namespace {

using platform::LedState;

constexpr uint32_t kSettle_ms = 40;

// Each case maps the first and second LED states, whether the key's only LED is green, and the
// blink phase to one cell colour. For example, a blinking first LED shows red in the on phase but
// dark in the off phase. A blinking first LED beside a lit second one shows green alone in the off
// phase. Two blinking LEDs in the on phase show red and green together.
TEST(SurfaceCells, LedStatesGiveTheCellColours) {
    const struct {
        LedState first;
        LedState second;
        bool first_is_green;
        bool blink_on;
        uint32_t colour;
    } cases[] = {
        {LedState::off, LedState::off, false, true, host::kCellDark},
        {LedState::lit, LedState::off, false, true, host::kCellRed},
        {LedState::off, LedState::lit, false, true, host::kCellGreen},
        {LedState::lit, LedState::lit, false, true, host::kCellRedAndGreen},
        {LedState::blinking, LedState::off, false, true, host::kCellRed},
        {LedState::blinking, LedState::off, false, false, host::kCellDark},
        {LedState::blinking, LedState::lit, false, false, host::kCellGreen},
        // A key whose only LED is green shows its first LED green.
        {LedState::lit, LedState::off, true, true, host::kCellGreen},
        {LedState::blinking, LedState::blinking, false, true, host::kCellRedAndGreen},
    };
    // On failure the message prints the four inputs, with the LED states cast to int so the
    // failing case can be told apart.
    for (const auto& c : cases) {
        EXPECT_EQ(host::led_cell_colour(c.first, c.second, c.first_is_green, c.blink_on), c.colour)
            << static_cast<int>(c.first) << " " << static_cast<int>(c.second) << " " << c.first_is_green << " "
            << c.blink_on;
    }
    // The blink phase starts on at time 0, turns off at exactly one half period
    // (kLedBlinkHalfPeriod_ms), and is on again at two half periods. So the full blink cycle is
    // two half periods.
    EXPECT_TRUE(host::led_blink_on(0));
    EXPECT_TRUE(host::led_blink_on(host::kLedBlinkHalfPeriod_ms - 1));
    EXPECT_FALSE(host::led_blink_on(host::kLedBlinkHalfPeriod_ms));
    EXPECT_TRUE(host::led_blink_on(2 * host::kLedBlinkHalfPeriod_ms));
}

// Label examples taken from the cases: "FIXTURE 12" gives "FIX" over "12". A single short word
// such as "CUE" leaves the second line empty. A single long word such as "SELECTED" is split into
// "SEL" and "ECT". Only the first two parts of "GROUP 3 / CUE PAGE 3" appear. "SEQUENCE A RUN"
// gives "SA" over "RUN". An empty name gives two empty lines.
TEST(SurfaceCells, KeyNamesBecomeTwoShortLabelLines) {
    const struct {
        const char* name;
        const char* first;
        const char* second;
    } cases[] = {
        {"FIXTURE 12", "FIX", "12"},       {"CUE", "CUE", ""},           {"GROUP 3 / CUE PAGE 3", "GRO", "3"},
        {"SEQUENCE A RUN", "SA", "RUN"},  {"PAN/TILT", "PAN", "TIL"},   {"TAKE OUTPUT", "TAK", "OUT"},
        {"SELECTED", "SEL", "ECT"},        {"", "", ""},
    };
    for (const auto& c : cases) {
        const auto label = host::key_label(c.name);
        EXPECT_EQ(label[0], c.first) << c.name;
        EXPECT_EQ(label[1], c.second) << c.name;
    }
}

// Every test here starts from a freshly laid out demo rig with the console running, no fixture
// selected, and the surface reading the demo folder's keyboard.cfg. The test then runs the console
// for one settle time before its first check.
class SurfaceAtTheConsole : public ::testing::Test {
protected:
    rig::Rig rig;
    rig::ProgramDir dir = rig::ProgramDir::demo();
    host::ConsoleSurface surface;

    void SetUp() override {
        setup_test::lay_out_demo_rig(dir);
        rig::start_console(rig, dir);
        ASSERT_FALSE(rig.finished());
        // Clearing the selection means every fixture starts unselected, so the first click on a
        // fixture cell is expected to toggle it to 1.
        programmer::fixture_selected.fill(0);
        surface.load_layout(dir.folder() / "keyboard.cfg");
        rig.run_ms(kSettle_ms);
    }
    platform::CardBus& cards() { return rig.machine().cards; }
    // Integer division puts the centre half a pixel up and left when the width or height is odd.
    // The point still lies inside the item.
    host::Point centre_of(const host::SurfaceItem& item) const {
        const host::Rect r = surface.rect_of(item);
        return {r.x + r.width / 2, r.y + r.height / 2};
    }
    // The colour the drawn surface gives a key's cell (its corner, clear of the label).
    uint32_t cell_colour(int16_t key) {
        host::Canvas canvas(surface.layout_size());
        surface.draw(rig.machine(), canvas);
        const host::Rect r = surface.rect_of({host::SurfaceItemKind::key, key});
        return canvas.at(r.x + 1, r.y + 1);
    }
};

// There must be more than 300 keys. Each key cell must have a name, fit inside the layout size,
// start outside the screen rectangle, and hit-test back to itself at a point 2 pixels inside its
// corner. The point (10, 10) hits the screen item, whose code is 0.
TEST_F(SurfaceAtTheConsole, EveryKeyOfTheDemoLayoutHasANamedCellInsideTheLayout) {
    ASSERT_GT(surface.keys().size(), 300u);
    const host::Size size = surface.layout_size();
    for (const host::SurfaceKeyCell& key : surface.keys()) {
        EXPECT_FALSE(key.name.empty()) << key.code;
        EXPECT_LE(key.rect.x + key.rect.width, size.width) << key.code;
        EXPECT_LE(key.rect.y + key.rect.height, size.height) << key.code;
        EXPECT_FALSE(host::kScreenRect.contains({key.rect.x, key.rect.y})) << key.code;
        EXPECT_EQ(surface.item_at({key.rect.x + 2, key.rect.y + 2}),
                  (host::SurfaceItem{host::SurfaceItemKind::key, key.code}))
            << key.code;
    }
    const auto fixture_1 = std::find_if(surface.keys().begin(), surface.keys().end(),
                                        [](const host::SurfaceKeyCell& k) { return k.code == 1; });
    ASSERT_NE(fixture_1, surface.keys().end());
    EXPECT_EQ(fixture_1->name, "FIXTURE 1");
    EXPECT_EQ(surface.item_at({10, 10}), (host::SurfaceItem{host::SurfaceItemKind::screen, 0}));
}

// pointer_down holds the key until pointer_up. Running the console between the two lets it see
// both the press and the release. Fixture 3 starts unselected with a dark cell and ends up
// selected with a lit cell.
TEST_F(SurfaceAtTheConsole, AClickOnAFixtureCellSelectsTheFixtureAndItsCellLights) {
    const int16_t key = runtime::keys::fixture_key(3);
    ASSERT_EQ(programmer::fixture_selected[3], 0);
    const uint32_t before = cell_colour(key);
    EXPECT_EQ(before, host::kCellDark);

    surface.pointer_down(cards(), centre_of({host::SurfaceItemKind::key, key}));
    EXPECT_EQ(surface.held_key(), key);
    rig.run_ms(kSettle_ms);
    surface.pointer_up(cards());
    EXPECT_EQ(surface.held_key(), 0);
    rig.run_ms(kSettle_ms);

    EXPECT_EQ(programmer::fixture_selected[3], 1);
    EXPECT_NE(cell_colour(key), host::kCellDark);
    // The drawn colour is the one the card's two LEDs give (fixture 3: column
    // 2, row 0; its green LED 8 rows below).
    EXPECT_EQ(cell_colour(key), host::led_cell_colour(rig.led(0, 2), rig.led(8, 2), false, host::led_blink_on(rig.now_ms())));
}

// The key stays held after the pointer moves to (5, 5), away from its cell, and it is released
// only by pointer_up.
TEST_F(SurfaceAtTheConsole, AKeyIsHeldWhileTheButtonIsDownAndLetGoOnItsRelease) {
    const int16_t key = runtime::keys::fixture_key(5);
    surface.pointer_down(cards(), centre_of({host::SurfaceItemKind::key, key}));
    // Dragging off the cell keeps the key down, as a held finger does.
    surface.pointer_move(cards(), {5, 5});
    rig.run_ms(kSettle_ms);
    EXPECT_EQ(surface.held_key(), key);
    // The console has run for a full settle time with the key still down, and nothing is selected
    // yet. This shows the selection happens on the release, not on the press.
    EXPECT_EQ(programmer::fixture_selected[5], 0) << "the console acts on the key's release";
    surface.pointer_up(cards());
    rig.run_ms(kSettle_ms);
    EXPECT_EQ(programmer::fixture_selected[5], 1);
    // A second click toggles the fixture off again: press and release both arrived.
    surface.pointer_down(cards(), centre_of({host::SurfaceItemKind::key, key}));
    // The press and release come with no console run between them. The test then expects the
    // deselection, so both edges must have reached the console from one run.
    surface.pointer_up(cards());
    rig.run_ms(kSettle_ms);
    EXPECT_EQ(programmer::fixture_selected[5], 0);
}

// The fader level comes from the vertical position on the track. The bottom row gives 0, the
// middle gives about 127, and any point above the top gives 255. The drag stays with fader 1 even
// when the pointer leaves it sideways, and moves after pointer_up change nothing.
TEST_F(SurfaceAtTheConsole, DraggingAFaderSetsItsLevelFromThePlaceOnItsTrack) {
    const host::SurfaceItem fader{host::SurfaceItemKind::playback_fader, 1};
    const host::Rect track = surface.rect_of(fader);
    const int x = track.x + track.width / 2;
    surface.pointer_down(cards(), {x, track.y + track.height - 1});
    EXPECT_EQ(cards().playback_fader(0, 1), 0);
    surface.pointer_move(cards(), {x, track.y + (track.height - 1) / 2});
    EXPECT_NEAR(cards().playback_fader(0, 1), 127, 2);
    surface.pointer_move(cards(), {x + 60, track.y - 40});  // beyond the top, off the fader: held at full
    EXPECT_EQ(cards().playback_fader(0, 1), 255);
    rig.run_ms(kSettle_ms);
    surface.pointer_up(cards());
    surface.pointer_move(cards(), {x, track.y + track.height - 1});  // released: moves nothing
    EXPECT_EQ(cards().playback_fader(0, 1), 255);
    // The pointer was left over fader 1 by the last move, so the hover text names that fader and
    // its level.
    EXPECT_EQ(surface.hover_text(rig.machine()), "PLAYBACK FADER 1: 255");

    // A master, and the wing's last playback fader.
    const host::SurfaceItem grand{host::SurfaceItemKind::master_fader, 1};
    // A click with no drag sets the level from where the button went down. The top row of GRAND
    // gives 255 and its bottom row gives 0.
    const host::Rect g = surface.rect_of(grand);
    surface.pointer_down(cards(), {g.x + 1, g.y});
    surface.pointer_up(cards());
    EXPECT_EQ(cards().master_fader(0, 1), 255);
    surface.pointer_down(cards(), {g.x + 1, g.y + g.height - 1});
    surface.pointer_up(cards());
    EXPECT_EQ(cards().master_fader(0, 1), 0);
    // Fader 42 is checked at its centre with a wider tolerance of 3. The centre of a track with an
    // odd or even height falls near 127 but may not land exactly on it.
    const host::SurfaceItem last{host::SurfaceItemKind::playback_fader, 42};
    surface.pointer_down(cards(), centre_of(last));
    surface.pointer_up(cards());
    EXPECT_NEAR(cards().playback_fader(0, 42), 127, 3);
}

// Each belt has two values. Value 0 is its position. Value 1 reads 255 once the surface has moved
// the belt. drop_held_belt_steps clears any steps held from earlier tests. Moving up 5 pixels adds
// 5 times kBeltStepsPerPixel to the position.
TEST_F(SurfaceAtTheConsole, DraggingOrWheelingABeltTurnsItAndReportsItMoved) {
    host::drop_held_belt_steps();
    const host::SurfaceItem belt{host::SurfaceItemKind::function_belt, 4};
    cards().set_function_belt(0, 4, 0, 100);
    cards().set_function_belt(0, 4, 1, 0);
    const host::Point at = centre_of(belt);
    surface.pointer_down(cards(), at);
    surface.pointer_move(cards(), {at.x, at.y - 5});  // up 5 pixels
    EXPECT_EQ(cards().function_belt(0, 4, 0), 100 + 5 * host::kBeltStepsPerPixel);
    EXPECT_EQ(cards().function_belt(0, 4, 1), 255);
    // Far down: once the console has read the move up, held at the bottom.
    surface.pointer_move(cards(), {at.x, at.y + 200});
    // Writing 128 over the 255 marks the first move as read. feed_held_belt_steps then delivers
    // the far move down, which stops at 0 and does not go below.
    cards().set_function_belt(0, 4, 1, 128);
    host::feed_held_belt_steps(cards());
    EXPECT_EQ(cards().function_belt(0, 4, 0), 0);
    surface.pointer_up(cards());
    host::drop_held_belt_steps();

    // Two wheel notches on sequence belt 12 add 2 times kBeltStepsPerWheelNotch to its starting 10
    // and set its moved value to 255. Function belt 12, in the other bank, keeps 0.
    const host::SurfaceItem sequence{host::SurfaceItemKind::sequence_belt, 12};
    cards().set_sequence_belt(0, 12, 0, 10);
    cards().set_sequence_belt(0, 12, 1, 0);
    surface.wheel(cards(), centre_of(sequence), 2);
    EXPECT_EQ(cards().sequence_belt(0, 12, 0), 10 + 2 * host::kBeltStepsPerWheelNotch);
    EXPECT_EQ(cards().sequence_belt(0, 12, 1), 255);
    EXPECT_EQ(cards().function_belt(0, 12, 0), 0) << "the other bank stays";
}

// look_changed returns true on its first call. After that it returns false until something drawn
// differs: an LED, a fader level, or an LCD's text. Each call takes in the current look, so a
// second call at once returns false.
TEST_F(SurfaceAtTheConsole, TheDrawnSurfaceShowsTheLcdTextAndChangesLook) {
    EXPECT_TRUE(surface.look_changed(rig.machine()));
    EXPECT_FALSE(surface.look_changed(rig.machine()));
    rig.press(runtime::keys::fixture_key(7));
    rig.run_ms(kSettle_ms);
    EXPECT_TRUE(surface.look_changed(rig.machine())) << "an LED changed";
    EXPECT_FALSE(surface.look_changed(rig.machine()));
    rig.set_playback_fader(3, 200);
    EXPECT_TRUE(surface.look_changed(rig.machine())) << "a fader moved";

    // A display's text is drawn on its glass: ink only where characters are.
    const host::Rect glass = surface.rect_of({host::SurfaceItemKind::display, 9});
    // Display 9, line l lies at card offset 13824 + 85 * 8 + 21 * (l - 1).
    constexpr uint32_t kDisplay9 = 13824 + 85 * 8;
    // All four lines of display 9 are blanked with 20 spaces each. The lines are 21 bytes apart in
    // card memory.
    for (uint32_t l = 0; l < 4; ++l) {
        for (uint32_t c = 0; c < 20; ++c) cards().poke_byte(0, kDisplay9 + 21 * l + c, ' ');
    }
    // Ink is the number of glass pixels that differ from the glass's top-left pixel. With every
    // character a space, the count must be 0.
    const auto ink_on_glass = [&] {
        host::Canvas canvas(surface.layout_size());
        surface.draw(rig.machine(), canvas);
        int ink = 0;
        for (int y = glass.y; y < glass.y + glass.height; ++y) {
            for (int x = glass.x; x < glass.x + glass.width; ++x) ink += canvas.at(x, y) != canvas.at(glass.x, glass.y);
        }
        return ink;
    };
    EXPECT_EQ(ink_on_glass(), 0);
    // This call takes in the blanking, so the next look_changed reports only the 'H'.
    surface.look_changed(rig.machine());
    cards().poke_byte(0, kDisplay9 + 21, 'H');
    EXPECT_TRUE(surface.look_changed(rig.machine())) << "the LCD text changed";
    EXPECT_GT(ink_on_glass(), 10);
}

// The blink phase changes the look only while an LED blinks: a still
// surface is not drawn again every half period.
TEST_F(SurfaceAtTheConsole, TheBlinkPhaseChangesTheLookOnlyWhileAnLedBlinks) {
    // After the reset nothing blinks, so four half periods pass with no change reported.
    runtime::reset_led_rings();  // the demo starts with a key blinking
    rig.run_ms(kSettle_ms);
    surface.look_changed(rig.machine());
    for (int half = 0; half < 4; ++half) {
        rig.run_ms(host::kLedBlinkHalfPeriod_ms);
        EXPECT_FALSE(surface.look_changed(rig.machine())) << "nothing blinks, half period " << half;
    }
    // With fixture 5 blinking, every one of the next four half periods flips its cell, so all four
    // calls report a change.
    runtime::set_key_led(runtime::keys::fixture_key(5), runtime::LED_BLINK);
    rig.run_ms(kSettle_ms);
    EXPECT_TRUE(surface.look_changed(rig.machine())) << "an LED began to blink";
    int changes = 0;
    for (int half = 0; half < 4; ++half) {
        rig.run_ms(host::kLedBlinkHalfPeriod_ms);
        changes += surface.look_changed(rig.machine()) ? 1 : 0;
    }
    EXPECT_EQ(changes, 4) << "blinking: every half period";
}

// A surface brought up to date by drawing only the key cells and displays
// that changed (an LED lit, a blink phase passed, an LCD's text) equals the
// surface drawn whole; so do the tracks of faders and belts that moved;
// the pointer over another item draws it whole.
TEST_F(SurfaceAtTheConsole, DrawingOnlyTheChangedKeysEqualsDrawingTheWholeSurface) {
    // The updated canvas is drawn whole once, and from then on it receives only draw_changes.
    // equals_whole compares it, pixel by pixel, with a fresh whole drawing.
    host::Canvas updated(surface.layout_size());
    surface.look_changed(rig.machine());
    surface.draw(rig.machine(), updated);
    const auto equals_whole = [&] {
        host::Canvas whole(surface.layout_size());
        surface.draw(rig.machine(), whole);
        const host::Size size = surface.layout_size();
        int differing = 0;
        for (int y = 0; y < size.height; ++y) {
            for (int x = 0; x < size.width; ++x) differing += updated.at(x, y) != whole.at(x, y);
        }
        return differing == 0;
    };
    const int16_t key = runtime::keys::fixture_key(9);
    runtime::set_key_led(key, runtime::LED_BLINK);
    rig.run_ms(kSettle_ms);
    ASSERT_TRUE(surface.look_changed(rig.machine()));
    // The box returned by draw_changes must include the blinking cell's corner and cover less than
    // a quarter of the layout area.
    const host::Rect box = surface.draw_changes(rig.machine(), updated);
    const host::Rect cell = surface.rect_of({host::SurfaceItemKind::key, key});
    EXPECT_TRUE(box.contains({cell.x, cell.y}));
    EXPECT_LT(box.width * box.height, surface.layout_size().width * surface.layout_size().height / 4);
    EXPECT_TRUE(equals_whole()) << "an LED began to blink";
    // The canvas is redrawn only when look_changed reports a blink phase change. It must still
    // match a whole drawing after every half period.
    for (int half = 0; half < 3; ++half) {
        rig.run_ms(host::kLedBlinkHalfPeriod_ms);
        if (surface.look_changed(rig.machine())) surface.draw_changes(rig.machine(), updated);
        EXPECT_TRUE(equals_whole()) << "half period " << half;
    }
    constexpr uint32_t kDisplay9 = 13824 + 85 * 8;  // display 9, line 1
    // Swapping the character between 'Q' and 'R' makes sure it changes, whatever the display held
    // before.
    cards().poke_byte(0, kDisplay9 + 3, cards().peek_byte(0, kDisplay9 + 3) == 'Q' ? 'R' : 'Q');
    ASSERT_TRUE(surface.look_changed(rig.machine()));
    const host::Rect text_box = surface.draw_changes(rig.machine(), updated);
    const host::Rect glass = surface.rect_of({host::SurfaceItemKind::display, 9});
    EXPECT_TRUE(text_box.contains({glass.x, glass.y}));
    EXPECT_LT(text_box.width * text_box.height, surface.layout_size().width * surface.layout_size().height / 4);
    EXPECT_TRUE(equals_whole()) << "an LCD's text changed";

    // A fader and a belt move together. Their box must contain the fader's corner and stay smaller
    // than the whole layout.
    rig.set_playback_fader(2, 180);
    cards().set_sequence_belt(0, 3, 0, 77);
    ASSERT_TRUE(surface.look_changed(rig.machine()));
    const host::Rect tracks = surface.draw_changes(rig.machine(), updated);
    const host::Rect fader = surface.rect_of({host::SurfaceItemKind::playback_fader, 2});
    EXPECT_TRUE(tracks.contains({fader.x, fader.y}));
    EXPECT_LT(tracks.width * tracks.height, surface.layout_size().width * surface.layout_size().height);
    EXPECT_TRUE(equals_whole()) << "a fader moved, a belt turned";

    // With the pointer over a fader, draw_changes redraws the full layout size. Moving that fader
    // afterwards must also update the foot line with its new value.
    surface.hover(centre_of({host::SurfaceItemKind::playback_fader, 2}));
    ASSERT_TRUE(surface.look_changed(rig.machine()));
    const host::Rect all = surface.draw_changes(rig.machine(), updated);
    EXPECT_EQ(all.width, surface.layout_size().width);
    EXPECT_EQ(all.height, surface.layout_size().height);
    EXPECT_TRUE(equals_whole()) << "the pointer over a fader";
    rig.set_playback_fader(2, 90);
    ASSERT_TRUE(surface.look_changed(rig.machine()));
    surface.draw_changes(rig.machine(), updated);
    EXPECT_TRUE(equals_whole()) << "the fader under the pointer moved: the foot line names its new value";
}

// Changes far apart (a belt turning, a display's text, a key lighting at the
// foot) are drawn and sent as parts of their own, not as the box from the
// top of the panel to its foot; the foot line is drawn only when it names the
// value that moved. The surface still equals one drawn whole.
TEST_F(SurfaceAtTheConsole, ChangesFarApartAreDrawnAsPartsOfTheirOwn) {
    // Here draw_changes fills a DrawnParts with separate rectangles instead of returning one box.
    const host::Size size = surface.layout_size();
    host::Canvas updated(size);
    surface.look_changed(rig.machine());
    surface.draw(rig.machine(), updated);
    const auto differing_from_whole = [&] {
        host::Canvas whole(size);
        surface.draw(rig.machine(), whole);
        int differing = 0;
        for (int y = 0; y < size.height; ++y) {
            for (int x = 0; x < size.width; ++x) differing += updated.at(x, y) != whole.at(x, y);
        }
        return differing;
    };
    // A rectangle counts as drawn only if one single part contains both its top-left and
    // bottom-right pixels.
    const auto inside = [](const host::DrawnParts& drawn, const host::Rect& r) {
        for (const host::Rect& part : drawn.parts()) {
            if (part.contains({r.x, r.y}) && part.contains({r.x + r.width - 1, r.y + r.height - 1})) return true;
        }
        return false;
    };
    // The areas are added up in int64_t so that many large parts cannot overflow int.
    const auto area = [](const host::DrawnParts& drawn) {
        int64_t sum = 0;
        for (const host::Rect& part : drawn.parts()) sum += int64_t{part.width} * part.height;
        return sum;
    };

    // Three changes far apart: fixture 60's key LED is lit, function belt 16 is turned, and a
    // character on display 9 is swapped. Together the parts must cover less than a twentieth of
    // the layout area.
    const int16_t key = runtime::keys::fixture_key(60);
    runtime::set_key_led(key, runtime::LED_ON);
    cards().set_function_belt(0, 16, 0, 99);
    constexpr uint32_t kDisplay9Line1 = 13824 + 85 * 8;
    cards().poke_byte(0, kDisplay9Line1 + 3, cards().peek_byte(0, kDisplay9Line1 + 3) == 'Q' ? 'R' : 'Q');
    rig.run_ms(kSettle_ms);
    ASSERT_TRUE(surface.look_changed(rig.machine()));
    host::DrawnParts drawn;
    surface.draw_changes(rig.machine(), updated, drawn);
    const host::Rect belt = surface.rect_of({host::SurfaceItemKind::function_belt, 16});
    const host::Rect glass = surface.rect_of({host::SurfaceItemKind::display, 9});
    const host::Rect cell = surface.rect_of({host::SurfaceItemKind::key, key});
    EXPECT_TRUE(inside(drawn, belt));
    EXPECT_TRUE(inside(drawn, glass));
    EXPECT_TRUE(inside(drawn, cell));
    EXPECT_LT(area(drawn), int64_t{size.width} * size.height / 20) << "the box of all three is a third of the layout";
    EXPECT_EQ(differing_from_whole(), 0);

    // A fader moves while the pointer rests on another item: its track alone.
    surface.hover(centre_of({host::SurfaceItemKind::display, 1}));
    // This call and the whole drawing take in the hover change, so the next draw_changes sees only
    // fader 7.
    surface.look_changed(rig.machine());
    surface.draw(rig.machine(), updated);
    rig.set_playback_fader(7, 200);
    ASSERT_TRUE(surface.look_changed(rig.machine()));
    host::DrawnParts fader_only;
    surface.draw_changes(rig.machine(), updated, fader_only);
    const host::Rect track = surface.rect_of({host::SurfaceItemKind::playback_fader, 7});
    // Fader 7 is not under the pointer, so the foot line is not redrawn and exactly one part, its
    // track, is drawn.
    ASSERT_EQ(fader_only.parts().size(), 1u);
    EXPECT_TRUE(inside(fader_only, track));
    EXPECT_EQ(differing_from_whole(), 0);
}

}  // namespace
