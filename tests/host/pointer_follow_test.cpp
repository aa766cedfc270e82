// The host's pointer over the screen as the trackerball: under the pointer;
// where the program put its shown pointer, there until the pointer moves; or
// moving by its movement where the program uses the hidden pointer as a
// trackerball (the show speed under CUE).
#include "host/window/pointer_follow.h"

#include <gtest/gtest.h>

#include "platform/machine.h"
#include "platform/mouse.h"
#include "rig/console.h"
#include "rig/program_dir.h"
#include "rig/rig.h"
#include "runtime/console_flags.h"
#include "runtime/console_state.h"
#include "runtime/key_codes.h"
#include "runtime/mouse_input.h"
#include "runtime/timers.h"

namespace {

constexpr uint32_t kSettle_ms = 20;

class PointerFollow : public ::testing::Test {
protected:
    rig::Rig rig;
    rig::ProgramDir dir = rig::ProgramDir::demo();
    host::PointerFollow follow;

    void SetUp() override {
        rig::start_console(rig, dir);
        ASSERT_FALSE(rig.finished());
        runtime::display_mode = 2;  // the fixture faders: the program's cursor hidden
        runtime::show_mouse_cursor(0);
        rig.run_ms(kSettle_ms);
    }

    platform::Mouse& mouse() { return rig.machine().mouse; }
    void move_to(int x, int y) { host::follow_pointer(mouse(), follow, {x, y}); }
};

// CUE held with cue timing on: the pointer moved up by 10 raises the speed by
// 10, wherever on the screen it is (low on the screen here, far from the
// centre the program puts the position back to).
TEST_F(PointerFollow, CueHeldTakesTheShowSpeedFromThePointersMovement) {
    runtime::mode_flags |= runtime::MODE_CUE_TIMING;
    runtime::show_speed = 100;
    move_to(300, 400);
    rig.hold(runtime::KEY_CUE, kSettle_ms);
    for (const int16_t expected : {110, 120, 115}) {
        const int y = expected == 115 ? 385 : 400 - (expected - 100);
        move_to(300, y);
        rig.run_ms(kSettle_ms);
        EXPECT_EQ(runtime::show_speed, expected) << "pointer at y " << y;
    }
    rig.release(runtime::KEY_CUE, kSettle_ms);
    EXPECT_EQ(runtime::show_speed, 115);
}

// Shown and put by the program (a typed address puts it on that row): a
// press without moving the pointer happens where the program put it, a
// second one too; once the pointer moves the position is under it again.
TEST_F(PointerFollow, AShownCursorTheProgramPutTakesThePressesUntilThePointerMoves) {
    runtime::show_mouse_cursor(1);
    move_to(300, 300);
    runtime::set_mouse_position(100, 100);
    for (int press = 1; press <= 2; ++press) {
        move_to(300, 300);
        EXPECT_EQ(mouse().x, 100) << "press " << press;
        EXPECT_EQ(mouse().y, 100) << "press " << press;
    }
    move_to(310, 290);
    EXPECT_EQ(mouse().x, 310);
    EXPECT_EQ(mouse().y, 290);
    move_to(310, 290);  // a press there after the move
    EXPECT_EQ(mouse().x, 310);
    EXPECT_EQ(mouse().y, 290);
}

// Hidden but never put anywhere by the program (a fixture symbol being placed
// on the stage plan follows the pointer so): still under the pointer.
TEST_F(PointerFollow, AHiddenPointerTheProgramLeavesAloneStaysUnderThePointer) {
    move_to(300, 300);
    move_to(250, 120);
    EXPECT_EQ(mouse().x, 250);
    EXPECT_EQ(mouse().y, 120);
}

TEST_F(PointerFollow, PutByTheProgramWhileHiddenItMovesFromThereUntilTheCursorIsShown) {
    move_to(300, 300);
    runtime::set_mouse_position(200, 200);
    move_to(305, 290);
    EXPECT_EQ(mouse().x, 205);
    EXPECT_EQ(mouse().y, 190);
    move_to(315, 280);  // not put again: still by the movement
    EXPECT_EQ(mouse().x, 215);
    EXPECT_EQ(mouse().y, 180);
    runtime::show_mouse_cursor(1);
    move_to(320, 285);
    EXPECT_EQ(mouse().x, 320);
    EXPECT_EQ(mouse().y, 285);
}

}  // namespace
