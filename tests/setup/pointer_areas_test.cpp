// The fixture setup's pointer areas on the demo rig: a left click in each
// area reaches that area's operation, seen as a person sees it (the prompt
// it asks with, what it draws, or the choice it makes); an area whose
// condition does not hold does nothing. Each prompt is left with the right
// button or ESC.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/graphics.h"
#include "platform/machine.h"
#include "runtime/console_flags.h"
#include "runtime/console_state.h"
#include "runtime/key_codes.h"
#include "setup/address_list_slots.h"
#include "setup/address_state.h"
#include "setup/library_list.h"
#include "setup/patch_conflicts.h"
#include "setup/stage_plan.h"
#include "setup_screen_rig.h"

namespace {

using setup_test::drawn;
using setup_test::kRight;

class PointerAreas : public setup_test::SetupScreen {
protected:
    // A click at (x, y); what the operation asks or draws is read before
    // it is left.
    struct Seen {
        std::string prompt;
        bool drew = false;
    };
    Seen click_and_leave(int16_t x, int16_t y, const char* text = nullptr) {
        platform::machine().graphics.clear_call_log();
        click(x, y);
        Seen seen{status(), text != nullptr && drawn(text)};
        return seen;
    }
    void leave_prompt() {
        rig_.click_at(600, 470, kRight);
        rig_.press(runtime::KEY_ESC, 20);
        ASSERT_NE(runtime::mode_flags & runtime::MODE_IN_SETUP, 0u) << "still in the setup";
    }
    static void conditions(int16_t conflicts, uint8_t upload) {
        setup::patch_conflict_count = conflicts;
        setup::library_list.upload_mode = upload;
    }
};

// The boxes and lists of the upper left: card, protocol, maker, library,
// then with a library loaded the increment, the address list and the lamp.
TEST_F(PointerAreas, TheInterfaceAndLibraryAreasReachTheirChoices) {
    open();
    click(2 * 29 - 14, 20);  // the card boxes "1 2 3 4"
    EXPECT_EQ(setup::address_state.selected_card, 2);
    click(1 * 29 - 14, 20);
    EXPECT_EQ(setup::address_state.selected_card, 1);

    EXPECT_TRUE(click_and_leave(200, 40, "KELTRO SCAN 24").drew) << "the second maker's libraries";
    EXPECT_EQ(setup::library_list.selected_manufacturer, 1);
    click(200, 20);
    EXPECT_EQ(setup::library_list.selected_manufacturer, 0);

    // No library yet: the increment and the address list end the walk, and
    // nothing asks.
    const int16_t increment = setup::address_panel.address_increment;
    EXPECT_EQ(click_and_leave(90, 76).prompt, "++ SETUP FIXTURES ++");
    EXPECT_EQ(click_and_leave(50, 200).prompt, "++ SETUP FIXTURES ++");
    EXPECT_EQ(setup::address_panel.address_increment, increment);

    // The first library of the maker is loaded and shown.
    EXPECT_EQ(click_and_leave(200, 100).prompt, "ONE DIMMER CHANNEL");
    EXPECT_EQ(setup::library_list.selected_entry, 0);
    EXPECT_TRUE(setup::library_loaded(setup::library_list));
    EXPECT_NE(setup::address_panel.address_increment, increment) << "the increment follows the type";
    EXPECT_EQ(setup::address_state.selected_protocol, 1);

    // The function patching of the loaded library.
    EXPECT_TRUE(click_and_leave(73, 445, "NUMBER FUNCTION : ").drew);
    leave_prompt();
    // An address row: placing the fixture asks for its position.
    EXPECT_EQ(click_and_leave(50, 200).prompt, "LMB=POSITION 1..8=TURN RMB=ESC");
    leave_prompt();
    // The LAMP ON box.
    click(36, 76);
    EXPECT_EQ(setup::address_panel.lamp_on, 1);
    EXPECT_TRUE(click_and_leave(36, 76, "LAMP ON").drew);
    EXPECT_EQ(setup::address_panel.lamp_on, 0);
}

// The stage tools and colours, the stage plan and the buttons along the
// bottom: each asks with its own prompt or draws its own panel.
TEST_F(PointerAreas, TheStageAndTheButtonsReachTheirOperations) {
    open();
    struct Case {
        const char* area;
        int16_t x, y;
        int16_t conflicts;
        const char* prompt;  // nullptr: nothing asked
        const char* drawn;   // a text drawn, nullptr none looked for
    };
    const Case cases[] = {
        {"stage tool: ellipse", 478, 220, 0, "LMB=ELLIPSE RMB=CANCEL", nullptr},
        {"stage tool: rectangle", 478, 300, 0, "LAST/NEXT=RECTANGLE DEL=CLEAR LMB=REPLACE RMB=CANCEL", nullptr},
        {"stage tools hidden by conflicts", 478, 300, 1, nullptr, nullptr},
        {"stage colours", 508, 415, 0, "LMB=EDIT COLORS RMB=CANCEL", "EDIT COLORS"},
        {"PATCH", 24, 445, 0, "LMB=PATCHING-METHOD RMB=CANCEL", "PATCH"},
        {"function patching, no library", 73, 445, 0, nullptr, "SELECT FIRST A LIBRARY"},
        {"LINK", 122, 445, 0, "LMB=LINK RMB=CANCEL", "INFO"},
        {"wrong addresses", 171, 445, 0, "LMB=FIXTURE WITH WRONG ADDRESS RMB=CANCEL", nullptr},
        {"colour library", 220, 445, 0, "LMB=RGB-LIB  RMB=CANCEL", "ROSCO"},
        {"KILL", 269, 445, 0, "LMB=FIXTURE TO KILL RMB=CANCEL", nullptr},
        {"ERASE ALL", 318, 445, 0, "LMB=CLEAR  RMB=CANCEL", nullptr},
        {"redraw the stage page", 367, 445, 0, nullptr, "DOWNSTAGE"},
        {"leave", 416, 445, 0, nullptr, "1=SAVE  2=NOT SAVE  ESC=CANCEL"},
        {"outside every area", 600, 470, 0, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        conditions(c.conflicts, 0);
        const Seen seen = click_and_leave(c.x, c.y, c.drawn);
        EXPECT_EQ(seen.prompt, c.prompt != nullptr ? c.prompt : "++ SETUP FIXTURES ++") << c.area;
        if (c.drawn != nullptr) {
            EXPECT_TRUE(seen.drew) << c.area << ": " << c.drawn;
        }
        leave_prompt();
    }
    conditions(0, 0);

    // A colour swatch becomes the stage colour, unless conflicts are shown.
    conditions(2, 0);
    click(508, 300);
    EXPECT_EQ(setup::stage_colour_index, 0);
    conditions(0, 0);
    click(508, 300);
    EXPECT_EQ(setup::stage_colour_index, 4);
}

// While an upload library is chosen its update button asks for the
// interface to update.
TEST_F(PointerAreas, TheUploadButtonAsksForTheInterface) {
    open();
    conditions(0, 1);
    const Seen seen = click_and_leave(540, 418, "UPDATE FIXTURES");
    EXPECT_EQ(seen.prompt, "++ SELECT INTERFACE ++");
    EXPECT_TRUE(seen.drew);
    click(340, 282);  // CANCEL
    conditions(0, 0);
    EXPECT_EQ(click_and_leave(478, 220).prompt, "LMB=ELLIPSE RMB=CANCEL") << "the setup answers again";
    leave_prompt();
}

}  // namespace
