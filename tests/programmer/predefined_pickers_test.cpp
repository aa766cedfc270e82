// The pickers of the PREDEFINED command on the demo rig: the 500 ms latch
// of the PREDEFINED key, picks by fixture key and by click, and what the
// picks of each bank apply.
#include "programmer/predefined_pickers.h"

#include <gtest/gtest.h>

#include <string>

#include "datafiles/library_files.h"
#include "platform/colours.h"
#include "platform/graphics.h"
#include "programmer/channel_generators.h"
#include "programmer/effect_panels.h"
#include "programmer/fader_panel.h"
#include "programmer/fixture_groups.h"
#include "programmer/pantilt_figures.h"
#include "programmer_edit_rig.h"
#include "rig/whole_redraws.h"
#include "runtime/config_records.h"
#include "runtime/key_codes.h"
#include "runtime/key_leds.h"
#include "runtime/main_loop.h"
#include "runtime/mouse_input.h"
#include "ui/fader_widget.h"
#include "ui/panel_modes.h"
#include "ui/panels.h"

namespace {

using runtime::fader_key;
using platform::Rect;
constexpr int16_t kColourWheel = 5, kIntensity = 14;
constexpr Rect kGrid{229, 105, 639, 479};

// Grid cell k of a picker with rows of height h, its frame lines included.
Rect cell(int k, int h) {
    const int left = 68 * ((k - 1) % 6 + 1) + 162;
    const int top = (k - 1) / 6 * h + 106;
    return Rect{left, top, left + 68, top + h};
}

class Pickers : public programmer_test::EditRig {
protected:
    void SetUp() override {
        EditRig::SetUp();
        rig_.press(1);  // a spot, current
        ASSERT_EQ(runtime::current_fixture, 1);
        rig_.press(fader_key(kColourWheel));  // seven colours
    }
    static uint8_t led(int16_t key) { return runtime::key_led_cache[static_cast<size_t>(key)]; }
    static bool predefined_running() { return led(runtime::KEY_PREDEFINED) == runtime::LED_ON; }
    // PREDEFINED pressed twice within 500 ms: the picker stays open.
    void open_latched() {
        rig_.press(runtime::KEY_PREDEFINED);
        rig_.press(runtime::KEY_PREDEFINED);
        ASSERT_TRUE(predefined_running());
    }
    static uint8_t generator(int16_t fixture, int16_t channel, int param) {
        return runtime::programmer_generators[(record(fixture, channel) - 1) * 6 + param];
    }
    static uint8_t figure(int16_t fixture, int param) { return runtime::programmer_figures[(fixture - 1) * 10 + param]; }
};

TEST_F(Pickers, AQuickTapClosesThePicker500msAfterItOpened) {
    const uint64_t opened = rig_.now_ms();
    rig_.press(runtime::KEY_PREDEFINED);
    EXPECT_TRUE(predefined_running());
    EXPECT_NE(runtime::option_flags & runtime::OPT_PICKER_GRID, 0u);
    rig_.run_until([] { return !predefined_running(); }, 2000);
    EXPECT_FALSE(predefined_running());
    EXPECT_GE(rig_.now_ms() - opened, 500u);
    EXPECT_LE(rig_.now_ms() - opened, 520u);
    EXPECT_EQ(runtime::pushed_back_key, 0);
}

TEST_F(Pickers, ASecondPressKeepsItOpenUntilEsc) {
    open_latched();
    rig_.run_ms(1500);
    EXPECT_TRUE(predefined_running());
    EXPECT_EQ(led(runtime::KEY_ESC), runtime::LED_BLINK);
    // Later presses and releases of PREDEFINED do not close it.
    rig_.press(runtime::KEY_PREDEFINED);
    rig_.run_ms(600);
    EXPECT_TRUE(predefined_running());
    rig_.press(runtime::KEY_ESC);
    EXPECT_FALSE(predefined_running());
    EXPECT_EQ(led(runtime::KEY_ESC), runtime::LED_OFF);
    EXPECT_EQ(runtime::pushed_back_key, 0);
}

TEST_F(Pickers, HoldingPredefinedKeepsItOpenUntilLetGo) {
    rig_.hold(runtime::KEY_PREDEFINED, 1200);
    EXPECT_TRUE(predefined_running());
    rig_.release(runtime::KEY_PREDEFINED, 50);
    EXPECT_FALSE(predefined_running());
}

TEST_F(Pickers, FixtureKeysPickTheEntriesOfTheSelectedFunction) {
    open_latched();
    // The key map: the seven entries' keys lit in both colours, the rest off.
    EXPECT_EQ(led(runtime::fixture_key(7)), runtime::LED_ON_BOTH);
    EXPECT_EQ(led(runtime::fixture_key(8)), runtime::LED_OFF);
    rig_.press(runtime::fixture_key(2));  // "DEEP RED" 15
    EXPECT_EQ(value(record(1, kColourWheel)), 15);
    EXPECT_EQ(led(runtime::fixture_key(2)), runtime::LED_ON_2);
    EXPECT_EQ(led(runtime::fixture_key(1)), runtime::LED_ON_BOTH);
    rig_.press(runtime::fixture_key(4));  // "LEAF GREEN" 35
    EXPECT_EQ(value(record(1, kColourWheel)), 35);
    EXPECT_EQ(led(runtime::fixture_key(2)), runtime::LED_ON_BOTH);

    // A key that picks nothing is no fixture key while the picker runs.
    rig_.press(runtime::fixture_key(9));
    EXPECT_EQ(programmer::fixture_selected[9], 0);
    EXPECT_EQ(value(record(1, kColourWheel)), 35);

    // A click on cell 6 (column 6, row 1).
    rig_.click_at(229 + 5 * 68 + 30, 105 + 30, runtime::kMouseBitLeft);
    rig_.run_ms(50);
    EXPECT_EQ(value(record(1, kColourWheel)), 55);

    // Page 2 does not exist and is ignored; another key ends the picker and
    // is handled next: ALL selects every fixture.
    rig_.press(runtime::KEY_FUNCTION_PAGE_2);
    EXPECT_TRUE(predefined_running());
    rig_.press(runtime::KEY_ALL);
    rig_.run_ms(50);
    EXPECT_FALSE(predefined_running());
    EXPECT_EQ(programmer::fixture_selected[12], 1);
}

TEST_F(Pickers, WithoutEntriesItWaitsForAFaderThatHasThem) {
    rig_.press(fader_key(1));  // pan: no entries
    open_latched();
    EXPECT_EQ(runtime::option_flags & runtime::OPT_PICKER_GRID, 0u) << "nothing to draw";
    EXPECT_EQ(led(fader_key(kColourWheel)), runtime::LED_BLINK_BOTH);
    rig_.press(fader_key(2));  // no picker: ignored
    EXPECT_EQ(runtime::selected_fader_bank0, 1);
    rig_.press(fader_key(kColourWheel));
    EXPECT_EQ(runtime::selected_fader_bank0, kColourWheel);
    EXPECT_NE(runtime::option_flags & runtime::OPT_PICKER_GRID, 0u);
    EXPECT_EQ(led(fader_key(kColourWheel)), runtime::LED_BLINK_2);
    rig_.press(runtime::fixture_key(3));
    EXPECT_EQ(value(record(1, kColourWheel)), 25);
    rig_.press(runtime::KEY_ESC);
}

TEST_F(Pickers, FigurePicksSetTheFigureParameters) {
    ASSERT_TRUE(datafiles::figure_drawings_loaded);
    runtime::fader_bank = programmer::kFigureBank;
    runtime::selected_fader_bank2 = 5;  // FIGURE1: the lissajous figures
    open_latched();
    struct Pick {
        int16_t fader;
        int16_t key;
        int param;
        uint8_t expected;
    };
    const Pick picks[] = {
        {5, 2, programmer::kFigure1, 20},   {5, 2, programmer::kFigure2, 0},
        {5, 11, programmer::kFigure1, 86},  {5, 11, programmer::kFigure2, 50},
        {5, 37, programmer::kFigure1, 86},  // 37 to 40 are not offered
        {6, 3, programmer::kFigure2, 153},  // polygon 3
        {7, 2, programmer::kRotate, 0},     // ROTATE PER 2 on the one fixture
        {4, 2, programmer::kFigureMode, 4}, // mode 2: backward
    };
    for (const Pick& p : picks) {
        SCOPED_TRACE(p.key);
        if (p.fader != runtime::selected_fader_bank2) rig_.press(fader_key(p.fader));
        ASSERT_EQ(runtime::selected_fader_bank2, p.fader);
        rig_.press(runtime::fixture_key(p.key));
        EXPECT_EQ(figure(1, p.param), p.expected);
    }
    EXPECT_EQ(led(runtime::fixture_key(3)), runtime::LED_OFF) << "the figure modes offer two cells";
    rig_.press(runtime::KEY_ESC);
}

TEST_F(Pickers, GeneratorPicksSetModesAndSpreads) {
    rig_.press(fader_key(kIntensity));
    programmer::fixture_selected[2] = 1;
    programmer::fixture_selected[3] = 1;
    runtime::fader_bank = programmer::kGeneratorBank;
    runtime::selected_fader_bank1 = 4;  // MODE
    open_latched();
    rig_.press(runtime::fixture_key(12));
    EXPECT_EQ(generator(1, kIntensity, programmer::kMode), 44) << "mode 12";
    EXPECT_EQ(generator(3, kIntensity, programmer::kMode), 44);

    rig_.press(fader_key(5));  // the wave effects
    rig_.press(runtime::fixture_key(2));
    EXPECT_EQ(generator(1, kIntensity, programmer::kDelay), 0);
    EXPECT_EQ(generator(2, kIntensity, programmer::kDelay), 85);
    EXPECT_EQ(generator(3, kIntensity, programmer::kDelay), 0);

    // Groupings: WAVE without a grouping does nothing; with one it spreads
    // by its last subgroup.
    rig_.press(fader_key(16));
    EXPECT_EQ(led(runtime::KEY_EDIT_ITEM), runtime::LED_BLINK);
    runtime::current_grouping = 21;
    rig_.press(runtime::fixture_key(25));
    EXPECT_EQ(generator(2, kIntensity, programmer::kDelay), 85);
    programmer::grouping_table[2].subgroup_count = 3;
    programmer::grouping_table[2].member_counts = {0, 1, 1, 1};
    programmer::grouping_members[2] = {2 * 34, 1 * 34, 0};  // fixtures 3, 2, 1
    rig_.press(runtime::fixture_key(2));
    EXPECT_EQ(runtime::current_grouping, 2);
    rig_.press(runtime::fixture_key(25));
    EXPECT_EQ(generator(3, kIntensity, programmer::kDelay), 0);
    EXPECT_EQ(generator(2, kIntensity, programmer::kDelay), 56);
    EXPECT_EQ(generator(1, kIntensity, programmer::kDelay), 112);
    rig_.press(runtime::KEY_ESC);
    EXPECT_EQ(led(runtime::KEY_EDIT_ITEM), runtime::LED_OFF);
}

TEST_F(Pickers, FadersMovedUnderThePickerDrawNothingOverItAndShowWhenTheViewReturns) {
    rig_.press(runtime::KEY_PANEL_1);
    if (ui::shown_panel() != ui::kPanelAnalogue) rig_.press(runtime::KEY_PANEL_1);
    ASSERT_EQ(ui::shown_panel(), ui::kPanelAnalogue);
    open_latched();
    rig_.set_playback_fader(1, 200);
    rig_.set_master_fader(2, 120);
    rig_.run_ms(200);
    const std::string drawn = platform::region_text(kGrid);
    programmer::draw_subfunction_picker_grid();
    EXPECT_EQ(rig::first_difference(drawn, platform::region_text(kGrid), kGrid), "") << "the grid after the faders moved";

    rig_.press(runtime::KEY_ESC);
    rig_.run_ms(100);
    ASSERT_EQ(ui::shown_panel(), ui::kPanelAnalogue);
    const std::string shown = platform::region_text(kGrid);
    rig::redraw_analogue_view_whole();  // from the faders' state
    EXPECT_EQ(rig::first_difference(shown, platform::region_text(kGrid), kGrid), "") << "the analogue view after the picker";
}

TEST_F(Pickers, LissajousAndPolygonPicksEmptyTheFigurePreview) {
    runtime::fader_bank = programmer::kFigureBank;
    runtime::selected_fader_bank2 = 5;
    open_latched();
    const Rect box = programmer::kFigurePreviewBox;
    for (const int16_t fader : {5, 6}) {
        SCOPED_TRACE(fader);
        if (runtime::selected_fader_bank2 != fader) rig_.press(fader_key(fader));
        platform::_putpixel(box.x1 + 10, box.y1 + 10, platform::colours::kLightMagenta);  // a figure's old trace
        rig_.press(runtime::fixture_key(3));
        const std::string shown = platform::region_text(box);
        programmer::draw_figure_preview_box();
        EXPECT_EQ(rig::first_difference(shown, platform::region_text(box), box), "");
    }
    rig_.press(runtime::KEY_ESC);
}

TEST_F(Pickers, CellsNotOfferedAreCloseDotted) {
    runtime::fader_bank = programmer::kGeneratorBank;
    runtime::selected_fader_bank1 = 4;  // 12 modes of 36 cells
    open_latched();
    // An 8 x 8 patch of cell 13 clear of its number box and text: every
    // second pixel of every second row light grey.
    const Rect c = cell(13, programmer::kPickerTallRow);
    const Rect patch{c.x1 + 20, c.y1 + 40, c.x1 + 27, c.y1 + 47};
    EXPECT_EQ(platform::count_pixels(platform::colours::kLightGrey, patch), 16);
    EXPECT_EQ(platform::count_pixels(platform::colours::kBlack, patch), 48);
    rig_.press(runtime::KEY_ESC);
}

TEST_F(Pickers, ModeCellsDrawTheWaveformOfTheirClass) {
    runtime::fader_bank = programmer::kGeneratorBank;
    runtime::selected_fader_bank1 = 4;
    open_latched();
    constexpr int h = programmer::kPickerTallRow;
    // The topmost light green pixel of a column of cell k, against the
    // cell's centre line: -1 above, 0 on it, 1 below.
    const auto side = [](int k, int dx) {
        const Rect c = cell(k, h);
        const int cx = c.x1 + 34, cy = c.y1 + h / 2;
        for (int y = c.y1 + 1; y < c.y2; ++y) {
            if (platform::_getpixel(cx + dx, y) == platform::colours::kLightGreen) return y < cy ? -1 : (y == cy ? 0 : 1);
        }
        return 9;  // none
    };
    struct Case {
        int first_class;
        int left, right;  // a quarter period left and right of the centre
    };
    const Case cases[] = {
        {1, -1, 1},   // sine
        {3, -1, -1},  // hump up
        {5, 1, 1},    // hump down
        {7, -1, 1},   // square
        {9, -1, 0},   // up for the period, then the pause
        {11, 1, 0},   // down for the period, then the pause
    };
    for (const Case& c : cases) {
        for (const int k : {c.first_class, c.first_class + 1}) {
            SCOPED_TRACE(k);
            EXPECT_EQ(side(k, -14), c.left);
            EXPECT_EQ(side(k, 14), c.right);
        }
    }
    // The sine rises and falls 22 pixels about the cell's centre.
    const Rect c1 = cell(1, h);
    int top = 0, bottom = 0;
    for (int y = c1.y1 + 1; y < c1.y2; ++y) {
        for (int x = c1.x1 + 1; x < c1.x2; ++x) {
            if (platform::_getpixel(x, y) != platform::colours::kLightGreen) continue;
            if (top == 0) top = y;
            bottom = y;
        }
    }
    EXPECT_EQ(top, c1.y1 + h / 2 - 22);
    EXPECT_EQ(bottom, c1.y1 + h / 2 + 22);
    rig_.press(runtime::KEY_ESC);
}

// Each picker kind's grid and key map are kept the first time they are drawn
// and put back on later openings, the sub-function entries and the
// groupings drawn over them: what is shown is what a whole drawing shows.
TEST_F(Pickers, EachKindsPicturesArePutBackOnLaterOpenings) {
    struct Case {
        const char* what;
        int16_t bank;
        int16_t fader;
        void (*draw_grid)();
        void (*draw_titles)();
    };
    const Case cases[] = {
        {"sub-functions", programmer::kChannelBank, kColourWheel, programmer::draw_subfunction_picker_grid,
         programmer::draw_subfunction_picker_titles},
        {"lissajous figures", programmer::kFigureBank, 5, programmer::draw_figure_picker_grid,
         programmer::draw_figure_picker_titles},
        {"groupings", programmer::kGeneratorBank, 16, programmer::draw_generator_picker_grid,
         programmer::draw_generator_picker_titles},
    };
    platform::Graphics& g = rig_.machine().graphics;
    const auto grid_put_back = [&g] {
        int n = 0;
        for (const std::string& line : g.call_log()) n += line.rfind("_putimage(229,105,", 0) == 0 ? 1 : 0;
        return n;
    };
    constexpr Rect kScreen{0, 0, 639, 479};
    const auto screen = [] { return platform::region_text(kScreen); };
    programmer::reset_predefined_pickers_globals();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        runtime::fader_bank = c.bank;
        if (c.bank == programmer::kFigureBank) runtime::selected_fader_bank2 = c.fader;
        if (c.bank == programmer::kGeneratorBank) runtime::selected_fader_bank1 = c.fader;
        g.clear_call_log();
        open_latched();
        EXPECT_EQ(grid_put_back(), 0) << "the first opening draws";
        rig_.press(runtime::KEY_ESC);
        g.clear_call_log();
        open_latched();
        EXPECT_EQ(grid_put_back(), 1) << "a later opening puts the picture back";
        const std::string shown = screen();
        programmer::reset_predefined_pickers_globals();
        c.draw_grid();
        c.draw_titles();
        EXPECT_EQ(rig::first_difference(shown, screen(), kScreen), "");
        rig_.press(runtime::KEY_ESC);
    }
}

TEST_F(Pickers, GroupingNoneAndSelectFixturesAreWrittenInLightRed) {
    runtime::fader_bank = programmer::kGeneratorBank;
    runtime::selected_fader_bank1 = 16;
    open_latched();
    for (const int k : {21, 23}) {
        SCOPED_TRACE(k);
        const Rect c = cell(k, programmer::kPickerTallRow);
        const Rect text{c.x1 + 2, c.y1 + 14, c.x2 - 2, c.y2 - 2};
        EXPECT_GT(platform::count_pixels(platform::colours::kLightRed, text), 20);
        EXPECT_EQ(platform::count_pixels(platform::colours::kLightCyan, text), 0);
    }
    rig_.press(runtime::KEY_ESC);
}

}  // namespace
