// The main screen on a started console: the palette while it is built, the
// status line with its indicators and key LEDs, the lower-left frame in its
// logo view and its cue-timing view, the current cue times and the speed box.
#include "ui/main_screen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "platform/graphics.h"
#include "programdir/logo_gen.h"
#include "playback/cue_tables.h"
#include "programmer/programmer_jobs.h"
#include "rig/console.h"
#include "runtime/console_state.h"
#include "runtime/mouse_input.h"
#include "runtime/timers.h"
#include "ui/bitmap_fonts.h"
#include "ui/fader_widget.h"
#include "ui/helpers.h"
#include "ui/edit_keys.h"
#include "ui/memory_access.h"
#include "ui/screens.h"
#include "reference_images.h"

namespace {

using platform::LedState;
using platform::Rect;

// Colour indices as the pixel checks compare them; count_pixels and rig_.pixel report these same
// numbers, so each test names a colour by index and not by its RGB value.
constexpr int kBlack = 0;
constexpr int kBlue = 1;
constexpr int kGreen = 2;
constexpr int kRed = 4;
constexpr int kLightGrey = 7;
constexpr int kDarkGrey = 8;
constexpr int kLightCyan = 11;
constexpr int kLightRed = 12;
constexpr int kYellow = 14;
constexpr int kWhite = 15;

// Rectangles hold inclusive corners x1, y1, x2, y2, so kStatusLine covers 221 by 47 pixels, as
// area() counts them.
constexpr Rect kStatusLine{1, 235, 221, 281};
constexpr Rect kMainFrame{1, 342, 221, 455};
// One pixel inside kMainFrame on every side: the part within the light grey outline that
// expect_frame_outline checks on its own.
constexpr Rect kFrameInterior{2, 343, 220, 454};
constexpr Rect kSpeedBox{176, 345, 217, 422};
// The speed value sits in the box's lower part, below the two titles that
// SpeedBoxTitlesTakeTheTextStyleInForce checks in rows 346 to 370.
constexpr Rect kSpeedValue{177, 372, 216, 421};
constexpr Rect kCueTimes{14, 425, 174, 454};

// Marks of the status line.
constexpr Rect kTranspSeqMark{72, 237, 78, 249};
// Each mark is a box filled light red when on and black when off; kPlaybacksMark is 7 by 13, so a
// lit mark must give 91 light red pixels.
constexpr Rect kPlaybacksMark{103, 237, 109, 249};
constexpr Rect kMemoryMark{213, 237, 219, 249};
constexpr Rect kFixturesManualMark{213, 253, 219, 264};
constexpr Rect kCuefadingMark{213, 268, 219, 279};
constexpr Rect kEditModeField{4, 253, 109, 264};

// Keys whose LEDs the status line sets; the tests read them back through led_after_sending, not
// from the screen.
constexpr int16_t kLiveEditKey = runtime::KEY_LIVE_EDIT;
constexpr int16_t kFreezeKey = runtime::KEY_FREEZE;
constexpr int16_t kFixtureStepKey = runtime::KEY_STEP;

// Bytes before the pixel data of a logo image: width and then height, each as two bytes with the
// low byte first, as logo_differences reads them.
constexpr int kLogoHeader = 4;

// Both corners count, so Rect{0, 0, 639, 234} gives 640 * 235 pixels, the figure
// StatusLineMatchesItsReference checks.
int area(const Rect& r) { return (r.x2 - r.x1 + 1) * (r.y2 - r.y1 + 1); }

// The match is on the whole log line, so a call with other arguments or other quoting does not
// count.
bool contains(const std::vector<std::string>& log, const std::string& line) {
    return std::find(log.begin(), log.end(), line) != log.end();
}

// Builds a text draw as the call log writes it: text_call(175, 240, "57 %") gives
// _outtextxy(175,240,"57 %").
std::string text_call(int x, int y, const std::string& text) {
    return "_outtextxy(" + std::to_string(x) + "," + std::to_string(y) + ",\"" + text + "\")";
}

// Sets or clears one bit and leaves the others, so a test can change one mode without disturbing
// those the console started with.
void set_flag(uint32_t& word, uint32_t bit, bool on) { word = on ? (word | bit) : (word & ~bit); }

// Clears the MODE_EDIT_MODE field and ORs in the mode shifted to bit 30; mode 1 sets bit 30 and
// mode 2 sets bit 31.
void set_edit_mode(uint32_t mode) {
    runtime::mode_flags = (runtime::mode_flags & ~runtime::MODE_EDIT_MODE) | (mode << 30);
}

// The console started on the demo program directory; the screen is then
// driven from the test thread while the console waits in its main loop.
class MainScreen : public ::testing::Test {
protected:
    // The console must still be running in its main loop for the tests to drive the screen; the
    // log is cleared afterwards so each test sees only the calls it causes.
    void SetUp() override {
        rig::start_console(rig_, dir_);
        ASSERT_FALSE(rig_.finished());
        graphics().clear_call_log();
    }

    platform::Graphics& graphics() { return rig_.machine().graphics; }
    // The log is returned as a copy, so a test that clears the log afterwards keeps what it
    // already read.
    std::vector<std::string> calls() { return graphics().call_log(); }

    // Lets the card take the LED words sent meanwhile, then reads a key's LED.
    LedState led_after_sending(int16_t key) {
        // LED words reach the card only while the rig runs, so reading the LED at once would give
        // the state from before the draw.
        rig_.run_ms(20);
        return rig_.key_led(key);
    }

    // A logo file of the given size in the program directory, loaded as at
    // graphics start, with no frame picture kept from before.
    std::vector<uint8_t> use_logo(int width, int height) {
        // The order matters: the file is written before load_logo reads it, and free_screen_images
        // drops the stored frame picture so the next logo view paints the new logo rather than
        // putting back the old one.
        std::vector<uint8_t> image;
        std::string error;
        EXPECT_TRUE(progdir::build_logo(width, height, image, error)) << error;
        dir_.write_file("logo", image);
        ui::free_screen_images();
        ui::load_logo();
        return image;
    }

    static void show_logo_view() {
        // With cue timing off, draw_main_frame paints the logo view.
        set_flag(runtime::mode_flags, runtime::MODE_CUE_TIMING, false);
        ui::draw_main_frame();
    }

    static void show_cue_timing_view() {
        set_flag(runtime::mode_flags, runtime::MODE_CUE_TIMING, true);
        // The timecode screen and the settings editor both keep the times and speed box away, as
        // TimesAndSpeedBoxStayAwayWhileAnotherScreenHasTheFrame shows, so both bits are cleared
        // before drawing.
        runtime::option_flags &= ~(runtime::OPT_TIMECODE_SCREEN | runtime::OPT_SETTINGS_EDITOR);
        ui::draw_main_frame();
    }

    static void expect_frame_outline() {
        // The four one-pixel sides of the frame outline, each of which must be light grey from end
        // to end.
        for (const Rect& side : {Rect{1, 342, 221, 342}, Rect{1, 455, 221, 455}, Rect{1, 342, 1, 455}, Rect{221, 342, 221, 455}}) {
            EXPECT_EQ(platform::count_pixels(kLightGrey, side), area(side));
        }
    }

    // Pixels of the screen that differ from the logo put at (x, y), over
    // its rows from first_row to last_row.
    int logo_differences(const std::vector<uint8_t>& image, int x, int y, int first_row, int last_row) {
        const int width = image[0] | (image[1] << 8);
        const int height = image[2] | (image[3] << 8);
        int differing = 0;
        // Only logo rows that land inside first_row..last_row are compared. A logo at y 337 with
        // first_row 343 starts at its row 6, and the loop stops at the logo's height or at screen
        // row last_row, whichever comes first.
        for (int row = std::max(0, first_row - y); row < height && y + row <= last_row; ++row) {
            for (int column = 0; column < width; ++column) {
                // Only the low four bits of each image byte are compared with the screen's colour
                // index.
                const uint8_t expected = image[kLogoHeader + static_cast<size_t>(row * width + column)] & 15;
                if (rig_.pixel(x + column, y + row) != expected) ++differing;
            }
        }
        return differing;
    }

    rig::ProgramDir dir_ = rig::ProgramDir::demo();
    rig::Rig rig_;
};

// ------------------------------------------------------------------ the whole screen

TEST_F(MainScreen, PaletteStaysBlackWhileTheScreenIsBuilt) {
    ui::draw_main_screen();

    const std::vector<std::string> log = calls();
    ASSERT_FALSE(log.empty());
    // The log starts at _cleardevice, so the indices below count from the start of the screen
    // build.
    ASSERT_EQ(log.front(), "_cleardevice()") << "the call log no longer holds the whole screen";
    // Entries 1 to 16 must blank all 16 palette entries to black before anything is drawn.
    for (int i = 0; i < 16; ++i) EXPECT_EQ(log[static_cast<size_t>(1 + i)], "_setpalette(" + std::to_string(i) + ",0)");
    // Everything after the blanking until the last 16 calls draws; those set the colours.
    const size_t first_drawing = 17;
    // The last 16 entries must be the colour settings, so drawing runs from index 17 up to here;
    // the assertion below fails if nothing was drawn between them.
    const size_t last_drawing = log.size() - 16;
    ASSERT_GT(last_drawing, first_drawing);
    for (size_t i = first_drawing; i < last_drawing; ++i) {
        // rfind(prefix, 0) returns 0 only when the line starts with the prefix, so each check
        // fails on any palette call in the middle of the drawing.
        EXPECT_NE(log[i].rfind("_setpalette", 0), 0u) << log[i];
        EXPECT_NE(log[i].rfind("_setrgbpalette", 0), 0u) << log[i];
    }
    const std::vector<std::string> drawing(log.begin() + static_cast<long>(first_drawing), log.begin() + static_cast<long>(last_drawing));
    // Checks that the drawing range holds real drawing and not just an empty slice.
    EXPECT_TRUE(contains(drawing, text_call(114, 240, "Mem Free")));
    for (size_t i = 0; i < 16; ++i) {
        const platform::Rgb6 c = platform::kDefaultPalette[i];
        // Each colour is restored in index order from kDefaultPalette, with its 6-bit r, g and b
        // written as decimals.
        EXPECT_EQ(log[last_drawing + i], "_setrgbpalette(" + std::to_string(i) + "," + std::to_string(c.r) + "," +
                                             std::to_string(c.g) + "," + std::to_string(c.b) + ")");
    }
    // Besides the log, the palette left in the graphics state must equal the default.
    EXPECT_EQ(graphics().palette, platform::kDefaultPalette);
}

TEST_F(MainScreen, StatusLineAndFrameAreDrawnInTheirPlaces) {
    // The cue screen is turned off for the whole test, so neither view is drawn with the cue
    // screen set.
    runtime::mode_flags &= ~runtime::MODE_CUE_SCREEN;

    // The logo view: status line and frame as their painters alone draw them.
    set_flag(runtime::mode_flags, runtime::MODE_CUE_TIMING, false);
    ui::draw_main_screen();
    const std::string status_line = platform::region_text(Rect{1, 235, 221, 280});
    const std::string logo_frame = platform::region_text(Rect{1, 343, 221, 454});
    // Clearing the screen and calling only the two painters must give back the same regions, so
    // draw_main_screen adds nothing else to them.
    platform::_cleardevice();
    ui::draw_status_line();
    ui::draw_main_frame();
    EXPECT_EQ(status_line, platform::region_text(Rect{1, 235, 221, 280}));
    EXPECT_EQ(logo_frame, platform::region_text(Rect{1, 343, 221, 454}));
    // The yellow inside the rows of the version box shows the box is part of the logo view.
    EXPECT_GT(platform::count_pixels(kYellow, Rect{2, 443, 220, 451}), 0);  // the version box

    // The cue-timing view: the times and the speed box.
    set_flag(runtime::mode_flags, runtime::MODE_CUE_TIMING, true);
    ui::draw_main_screen();
    const std::string speed_box = platform::region_text(kSpeedBox);
    const std::string times = platform::region_text(kCueTimes);
    platform::_cleardevice();
    ui::draw_main_frame();
    EXPECT_EQ(speed_box, platform::region_text(kSpeedBox));
    EXPECT_EQ(times, platform::region_text(kCueTimes));
    // Dark grey inside the value area is the fill behind the speed value when the speed is 100 and
    // time is not frozen, as SpeedBoxColoursFollowSpeedAndFreeze gives.
    EXPECT_GT(platform::count_pixels(kDarkGrey, kSpeedValue), 0);
}

TEST_F(MainScreen, LeftColumnKeyLedsFollowTheFixtureOrCueScreen) {
    struct Case {
        const char* name;
        bool cue_screen;
        int16_t fixture_page;
        int16_t group_bank;
        int16_t cue_page;
        std::vector<int16_t> lit;
        std::vector<int16_t> dark;
    };
    // Each case gives keys that must be lit and keys that must be off after a full redraw. The
    // pages and banks are chosen so that one key moves: for example, page 3 lights key 83 and page
    // 16 lights key 96.
    const Case cases[] = {
        {"fixture page 1, group bank 1", false, 1, 1, 1, {71}, {72, 73, 101, 102}},
        {"fixture page 2, group bank 2", false, 2, 2, 1, {72, 101}, {71, 73, 102}},
        {"cue screen page 3", true, 1, 2, 3, {73, 83}, {71, 72, 81, 82, 84, 96, 101, 102}},
        {"cue screen page 16", true, 1, 1, 16, {73, 96}, {81, 83, 95}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Only the cue screen bit is changed, so the case chooses which of the two screens drives
        // the LEDs.
        set_flag(runtime::mode_flags, runtime::MODE_CUE_SCREEN, c.cue_screen);
        runtime::fixture_page = c.fixture_page;
        runtime::group_bank = c.group_bank;
        runtime::cue_screen_page = c.cue_page;
        ui::draw_main_screen();
        for (int16_t key : c.lit) EXPECT_EQ(led_after_sending(key), LedState::lit) << key;
        for (int16_t key : c.dark) EXPECT_EQ(led_after_sending(key), LedState::off) << key;
    }
}

// ------------------------------------------------------------------ status line

TEST_F(MainScreen, StatusLineMatchesItsReference) {
    // Values chosen to show in the texts checked below: resolution 16 gives "16 bit", edit mode 2
    // with shape 3 gives "Fan Standard Mid", and percent 57 gives "57 %".
    runtime::belt_resolution = 16;
    runtime::trackerball_card_mode = 0;
    set_edit_mode(2);
    programmer::fan_shape = 3;
    set_flag(runtime::run_flags, runtime::RUN_LIVE_EDIT, true);
    set_flag(runtime::mode_flags, runtime::MODE_AUTO_PLAYBACKS, false);
    set_flag(runtime::mode_flags, runtime::MODE_AUTO_SEQUENCES, true);
    set_flag(runtime::mode_flags, runtime::MODE_CUE_TIMING, true);
    ui::status_percent = 57;
    ui::status_level = 1;
    platform::_cleardevice();
    ui::draw_status_line();

    // Compares the status line against the stored reference picture "status_line".
    uitest::expect_matches_reference("main_screen", "status_line", kStatusLine);
    const std::vector<std::string> log = calls();
    for (const std::string& text : {text_call(4, 240, "Transp. Seq"), text_call(83, 240, "Plb"),
                                    text_call(114, 240, "Mem Free"), text_call(114, 255, "Fixtures Manual"),
                                    text_call(4, 270, "T-ball Res."), text_call(114, 270, "Cuefading Active"),
                                    text_call(70, 270, "16 bit"), text_call(4, 255, "Fan Standard Mid"),
                                    text_call(175, 240, "57 %")}) {
        EXPECT_TRUE(contains(log, text)) << text;
    }
    // Nothing outside the status line is touched.
    EXPECT_EQ(platform::count_pixels(kBlack, Rect{0, 0, 639, 234}), 640 * 235);
    EXPECT_EQ(platform::count_pixels(kBlack, Rect{0, 282, 639, 479}), 640 * 198);
}

TEST_F(MainScreen, StatusLineMarksAndLedsFollowTheModes) {
    struct Case {
        const char* name;
        // Each case gives the flags to set, the live edit bit, the frozen counts, the four marks
        // expected lit, and the three LEDs expected lit.
        uint32_t mode_flags_set;    // of MODE_AUTO_PLAYBACKS, MODE_AUTO_SEQUENCES, MODE_CUE_TIMING, MODE_FIXTURE_STEP
        bool live_edit;
        int16_t frozen_playbacks, frozen_sequences, frozen_fixtures;
        bool playbacks_mark, transp_mark, cuefading_mark, manual_mark;
        bool live_led, freeze_led, step_led;
    };
    constexpr uint32_t kAutoPlaybacks = runtime::MODE_AUTO_PLAYBACKS;
    constexpr uint32_t kAutoSequences = runtime::MODE_AUTO_SEQUENCES;
    constexpr uint32_t kCueTiming = runtime::MODE_CUE_TIMING;
    constexpr uint32_t kStep = runtime::MODE_FIXTURE_STEP;
    const Case cases[] = {
        {"nothing automatic", 0, false, 0, 0, 0, true, true, false, false, false, false, false},
        {"all automatic, cue timing", kAutoPlaybacks | kAutoSequences | kCueTiming, false, 0, 0, 0,
         false, false, true, false, false, false, false},
        {"live edit, fixture step", kAutoPlaybacks | kStep, true, 0, 0, 0, false, true, false, true, true, false, true},
        {"a frozen playback", kAutoSequences, false, 1, 0, 0, true, false, false, false, false, true, false},
        {"a frozen sequence", kAutoSequences, false, 0, 2, 0, true, false, false, false, false, true, false},
        {"a frozen fixture", kAutoSequences, false, 0, 0, 5, true, false, false, false, false, true, false},
    };
    // Only these four mode bits are replaced in each case; the other bits of mode_flags keep the
    // values the console started with.
    constexpr uint32_t kShown = kAutoPlaybacks | kAutoSequences | kCueTiming | kStep;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Marks and LEDs are checked together after each draw. Going by the cases, a zero
        // MODE_AUTO_PLAYBACKS bit lights the Playbacks mark, and any frozen count lights the
        // freeze LED.
        runtime::mode_flags = (runtime::mode_flags & ~kShown) | c.mode_flags_set;
        set_flag(runtime::run_flags, runtime::RUN_LIVE_EDIT, c.live_edit);
        ui::frozen_playback_count = c.frozen_playbacks;
        ui::frozen_sequence_count = c.frozen_sequences;
        ui::frozen_fixture_count = c.frozen_fixtures;
        platform::_cleardevice();
        ui::draw_status_line();

        // A lit mark must be entirely light red, an unlit one entirely black, with no pixel of any
        // other colour.
        const auto mark = [](const Rect& r, bool lit) {
            EXPECT_EQ(platform::count_pixels(lit ? kLightRed : kBlack, r), area(r));
        };
        mark(kPlaybacksMark, c.playbacks_mark);
        mark(kTranspSeqMark, c.transp_mark);
        mark(kCuefadingMark, c.cuefading_mark);
        mark(kFixturesManualMark, c.manual_mark);
        EXPECT_EQ(led_after_sending(kLiveEditKey), c.live_led ? LedState::lit : LedState::off);
        EXPECT_EQ(led_after_sending(kFreezeKey), c.freeze_led ? LedState::lit : LedState::off);
        EXPECT_EQ(led_after_sending(kFixtureStepKey), c.step_led ? LedState::lit : LedState::off);
    }
}

TEST_F(MainScreen, EditModeShowsAbsoluteRelativeOrTheFanShape) {
    struct Case {
        uint32_t mode;
        int16_t fan_shape;
        const char* text;
    };
    // Mode 0 and mode 1 ignore the fan shape. Under mode 2 each shape picks its own text, except
    // that shapes 2 and 5 both read "Fan Inverse".
    const Case cases[] = {
        {0, 1, "Absolute"},         {1, 1, "Relative"},    {2, 1, "Fan Standard"}, {2, 2, "Fan Inverse"},
        {2, 3, "Fan Standard Mid"}, {2, 4, "Fan Sine"},    {2, 5, "Fan Inverse"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        set_edit_mode(c.mode);
        programmer::fan_shape = c.fan_shape;
        graphics().clear_call_log();
        // Called with the off colour, the field must still hold only light cyan text on dark grey,
        // with some cyan present.
        ui::draw_mode_text(ui::MODE_TEXT_EDIT_MODE, ui::kMarkOffColour);
        EXPECT_TRUE(contains(calls(), text_call(4, 255, c.text)));
        EXPECT_GT(platform::count_pixels(kLightCyan, kEditModeField), 0);
        EXPECT_EQ(platform::count_pixels(kLightCyan, kEditModeField) + platform::count_pixels(kDarkGrey, kEditModeField),
                  area(kEditModeField));
    }

    // Shape 5 looks exactly as shape 2.
    set_edit_mode(2);
    // Drawing shape 2 and then shape 5 into the same field must leave identical pixels, not just
    // the same text.
    programmer::fan_shape = 2;
    ui::draw_mode_text(ui::MODE_TEXT_EDIT_MODE, ui::kMarkOnColour);
    const std::string inverse = platform::region_text(kEditModeField);
    programmer::fan_shape = 5;
    ui::draw_mode_text(ui::MODE_TEXT_EDIT_MODE, ui::kMarkOnColour);
    EXPECT_EQ(platform::region_text(kEditModeField), inverse);
}

TEST_F(MainScreen, ModeTextItemsDrawTheirMarksAndTexts) {
    platform::_cleardevice();
    // A full status line is drawn first so each mark is turned on and then off over the normal
    // background.
    ui::draw_status_line();

    struct Mark {
        int16_t item;
        Rect box;
    };
    const Mark marks[] = {
        {ui::MODE_TEXT_FIXTURES_MANUAL, kFixturesManualMark},
        {ui::MODE_TEXT_TRANSP_SEQ, kTranspSeqMark},
        {ui::MODE_TEXT_CUEFADING, kCuefadingMark},
        {ui::MODE_TEXT_PLAYBACKS, kPlaybacksMark},
    };
    // Each item is drawn on and then off, so the second check also shows that the off draw covers
    // the whole red box.
    for (const Mark& mark : marks) {
        SCOPED_TRACE(mark.item);
        ui::draw_mode_text(mark.item, ui::kMarkOnColour);
        EXPECT_EQ(platform::count_pixels(kLightRed, mark.box), area(mark.box));
        ui::draw_mode_text(mark.item, ui::kMarkOffColour);
        EXPECT_EQ(platform::count_pixels(kBlack, mark.box), area(mark.box));
    }

    // The trackerball label turns red over the cyan one while the card mode is 1.
    const int tball_width = platform::text_width_px(platform::kSmallFont, 4, "T-ball");
    // The label box spans exactly the width of "T-ball" in the small font at size 4, starting at x
    // 4, in the status line's third row.
    const Rect tball{4, 268, 4 + tball_width - 1, 279};
    // For this item the second argument is the card mode rather than a colour: 1 paints the label
    // red with no cyan left, and 0 paints it cyan again with no red left.
    ui::draw_mode_text(ui::MODE_TEXT_TRACKERBALL, 1);
    EXPECT_GT(platform::count_pixels(kRed, tball), 0);
    EXPECT_EQ(platform::count_pixels(kLightCyan, tball), 0);
    ui::draw_mode_text(ui::MODE_TEXT_TRACKERBALL, 0);
    EXPECT_EQ(platform::count_pixels(kRed, tball), 0);
    EXPECT_GT(platform::count_pixels(kLightCyan, tball), 0);

    // The belt resolution replaces its field.
    graphics().clear_call_log();
    // For this item the second argument is the resolution, and the text is redrawn at (70, 270).
    ui::draw_mode_text(ui::MODE_TEXT_BELT_RESOLUTION, 8);
    EXPECT_TRUE(contains(calls(), text_call(70, 270, "8 bit")));
    // The field is 40 wide (x 70 to 109) by 12 high (y 268 to 279), so it must hold only cyan and
    // dark grey pixels.
    EXPECT_EQ(platform::count_pixels(kLightCyan, Rect{70, 268, 109, 279}) +
                  platform::count_pixels(kDarkGrey, Rect{70, 268, 109, 279}),
              40 * 12);

    // Items 3, 9 and 0 draw nothing.
    const std::string before = platform::region_text(kStatusLine);
    // Comparing the whole status line in text form shows that these items leave every pixel as it
    // was.
    for (int16_t item : {0, 3, 9}) ui::draw_mode_text(item, ui::kMarkOnColour);
    EXPECT_EQ(platform::region_text(kStatusLine), before);
}

TEST_F(MainScreen, MemoryPercentShowsTheValueAndALevelMark) {
    struct Case {
        uint8_t level;
        int16_t percent;
        int mark_colour;
    };
    // Levels 0, 1 and 2 pick green, light red and red. Levels 3 and 200 both leave the mark black,
    // as do the percent values given with them.
    const Case cases[] = {{0, 83, kGreen}, {1, 12, kLightRed}, {2, 3, kRed}, {3, 0, kBlack}, {200, 50, kBlack}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int{c.level});
        ui::status_level = c.level;
        ui::status_percent = c.percent;
        // The field is filled blue first, so finding only yellow and black afterwards proves
        // draw_memory_percent repaints the field itself.
        platform::_setfillstyle(platform::kSolidFill, kBlue);
        platform::_bar(169, 237, 219, 249);
        graphics().clear_call_log();
        ui::draw_memory_percent();
        EXPECT_TRUE(contains(calls(), text_call(175, 240, std::to_string(c.percent) + " %")));
        EXPECT_EQ(platform::count_pixels(c.mark_colour, kMemoryMark), area(kMemoryMark));
        // The number field ends at x 209, left of the mark that starts at x 213.
        const Rect field{169, 237, 209, 249};
        EXPECT_GT(platform::count_pixels(kYellow, field), 0);
        EXPECT_EQ(platform::count_pixels(kYellow, field) + platform::count_pixels(kBlack, field), area(field));
    }
}

// ------------------------------------------------------------------ logo view

TEST_F(MainScreen, LogoViewMatchesItsReference) {
    // The demo logo is 94 by 90 pixels plus its header, 4 + 8460 = 8464 bytes, the length
    // LogoIsPlacedByItsLength places at (30, 350).
    ASSERT_EQ(ui::logo_size, 4u + 94 * 90);
    ui::free_screen_images();
    ui::load_logo();
    platform::_cleardevice();
    show_logo_view();
    uitest::expect_matches_reference("main_screen", "logo_view", kMainFrame);

    // "VERSION 7.4" in yellow on a red box centred over the frame's width.
    const int w = platform::text_width_px(platform::kSmallFont, 4, "VERSION 7.4");
    // Centres the box over 220 pixels: for a text 100 pixels wide, d is 60, the box covers x 61 to
    // 161, and the text starts at x 62.
    const int d = (220 - w) / 2;
    const Rect box{d + 1, 443, d + w + 1, 451};
    EXPECT_TRUE(contains(calls(), text_call(d + 2, 444, "VERSION 7.4")));
    EXPECT_GT(platform::count_pixels(kYellow, box), 0);
    // Inside the box only red fill and yellow text may appear.
    EXPECT_EQ(platform::count_pixels(kRed, box) + platform::count_pixels(kYellow, box), area(box));
    expect_frame_outline();
}

TEST_F(MainScreen, LogoIsPlacedByItsLength) {
    struct Case {
        int width, height;
        int x, y;
    };
    // The position depends only on the file length: 4 + 84 * 107 = 8992 bytes puts the logo at
    // (35, 337), and 4 + 94 * 90 = 8464 puts it at (30, 350). Any other length, even 94 by 91,
    // goes to (35, 355).
    const Case cases[] = {
        {84, 107, 35, 337},  // 8992 bytes: reaches above the frame
        {94, 90, 30, 350},   // 8464 bytes
        {60, 40, 35, 355},   // any other length
        {94, 91, 35, 355},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        const std::vector<uint8_t> image = use_logo(c.width, c.height);
        // A null logo_image would mean load_logo rejected the file that use_logo just wrote.
        ASSERT_NE(ui::logo_image, nullptr);
        platform::_cleardevice();
        show_logo_view();
        // The version box is drawn over the logo's last rows, and the free
        // counters, drawn again after it, over rows above the frame.
        EXPECT_EQ(logo_differences(image, c.x, c.y, 343, 442), 0);
        // The log must also show the logo put at the expected place with its own size, in the form
        // _putimage(x,y,WxH,0).
        EXPECT_TRUE(contains(calls(), "_putimage(" + std::to_string(c.x) + "," + std::to_string(c.y) + "," +
                                          std::to_string(c.width) + "x" + std::to_string(c.height) + ",0)"));
    }
}

TEST_F(MainScreen, WithoutLogoTheFrameIsBlackWithTheVersionBox) {
    // With the file gone, load_logo must leave logo_image null, which the assertion checks before
    // drawing.
    dir_.remove_file("logo");
    ui::free_screen_images();
    ui::load_logo();
    ASSERT_EQ(ui::logo_image, nullptr);
    platform::_setfillstyle(platform::kSolidFill, kBlue);
    // The blue fill under the frame shows which pixels the logo view paints.
    platform::_bar(0, 300, 639, 479);
    show_logo_view();

    const int w = platform::text_width_px(platform::kSmallFont, 4, "VERSION 7.4");
    const int d = (220 - w) / 2;
    // Against black, the only ink left in the interior must be exactly the version box, placed by
    // the same centring as in the logo view.
    const auto ink = platform::ink_bounds(kBlack, kFrameInterior);
    ASSERT_TRUE(ink.has_value());
    EXPECT_EQ(*ink, (Rect{d + 1, 443, d + w + 1, 451}));
    expect_frame_outline();
}

TEST_F(MainScreen, SecondLogoViewPutsBackTheCapturedPicture) {
    ui::free_screen_images();
    ui::load_logo();
    platform::_cleardevice();
    show_logo_view();
    // The first logo view stores the frame picture that the second view puts back.
    ASSERT_NE(ui::frame_image, nullptr);
    const std::string first = platform::region_text(kMainFrame);

    platform::_setfillstyle(platform::kSolidFill, kBlue);
    // The blue fill covers the frame, so equal regions afterwards prove that the second draw
    // restored it.
    platform::_bar(0, 300, 639, 479);
    graphics().clear_call_log();
    show_logo_view();

    EXPECT_EQ(platform::region_text(kMainFrame), first);
    // The second view draws only the outline and puts back the stored picture. 219x112 is the
    // interior from (2, 343) to (220, 454), so nothing is painted afresh.
    const std::vector<std::string> expected = {"_setcolor(7)", "_rectangle(1,342,221,455)", "_putimage(2,343,219x112,0)"};
    EXPECT_EQ(calls(), expected);
}

// ------------------------------------------------------------------ cue-timing view

TEST_F(MainScreen, CueTimingViewShowsTheFiveFadersTimesAndSpeed) {
    // A mix of times: 32000 shows as "-", "INF" and "-"; 754 and 65536 + 754 show the same texts;
    // 600 gives "1 m", "0 s" and "0 ms".
    playback::current_cue_times = {32000, 754, 0, 600, 65536 + 754};
    runtime::show_speed = 100;
    runtime::show_time_frozen = 0;
    platform::_cleardevice();
    show_cue_timing_view();

    const std::vector<std::string> log = calls();
    // Each column holds three lines of text at y 425, 435 and 445, one column per fader, 32 pixels
    // apart.
    const std::array<std::array<const char*, 3>, 5> columns = {{
        {"-", "INF", "-"},
        {"1 m", "15 s", "4 ms"},
        {"0 m", "0 s", "0 ms"},
        {"1 m", "0 s", "0 ms"},
        {"1 m", "15 s", "4 ms"},  // only the low 16 bits count
    }};
    for (size_t i = 0; i < columns.size(); ++i) {
        // The text starts one pixel right of the widget's x, which is 14 + 32 * i as checked
        // below.
        const int x = 15 + 32 * static_cast<int>(i);
        EXPECT_TRUE(contains(log, text_call(x, 425, columns[i][0]))) << i;
        EXPECT_TRUE(contains(log, text_call(x, 435, columns[i][1]))) << i;
        EXPECT_TRUE(contains(log, text_call(x, 445, columns[i][2]))) << i;
    }
    uitest::expect_matches_reference("main_screen", "cue_times", kCueTimes);
    uitest::expect_matches_reference("main_screen", "speed_box", kSpeedBox);

    const std::array<const char*, 5> labels = {"DELAY IN", "FADE IN", "DELAY OUT", "FADE OUT", "HOLD"};
    for (size_t i = 0; i < labels.size(); ++i) {
        // Widgets 1 to 5 belong to the five cue faders in label order; element 0 is not checked
        // here.
        const ui::FaderWidget& widget = ui::cue_fader_widgets[i + 1];
        EXPECT_EQ(widget.shown, 1) << i;
        EXPECT_EQ(widget.x, 14 + 32 * static_cast<int>(i));
        EXPECT_EQ(widget.y, 345);
        EXPECT_EQ(std::string(widget.label.data()), labels[i]);
    }
}

TEST_F(MainScreen, SpeedBoxColoursFollowSpeedAndFreeze) {
    struct Case {
        int16_t speed;
        uint8_t frozen;
        int text_colour;
        int fill_colour;
        const char* speed_text;
    };
    // At speed 100 and not frozen, the text is white on dark grey. Any other speed gives yellow on
    // blue, and frozen gives yellow on red whatever the speed; the speed text is written without a
    // space before "%".
    const Case cases[] = {
        {100, 0, kWhite, kDarkGrey, "100%"},
        {50, 0, kYellow, kBlue, "50%"},
        {100, 1, kYellow, kRed, "100%"},
        {250, 1, kYellow, kRed, "250%"},
    };
    // Cue timing on and both frame owners off; otherwise draw_speed_box draws nothing, as a later
    // test shows.
    set_flag(runtime::mode_flags, runtime::MODE_CUE_TIMING, true);
    runtime::option_flags &= ~(runtime::OPT_TIMECODE_SCREEN | runtime::OPT_SETTINGS_EDITOR);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.speed_text);
        runtime::show_speed = c.speed;
        runtime::show_time_frozen = c.frozen;
        graphics().clear_call_log();
        ui::draw_speed_box();

        const std::vector<std::string> log = calls();
        EXPECT_TRUE(contains(log, text_call(181, 381, c.speed_text)));
        // "FROZEN" appears exactly when the case is frozen.
        EXPECT_EQ(contains(log, text_call(181, 395, "FROZEN")), c.frozen == 1);
        EXPECT_TRUE(contains(log, text_call(180, 349, "Timing")));
        EXPECT_TRUE(contains(log, text_call(182, 360, "Speed")));
        EXPECT_GT(platform::count_pixels(c.text_colour, kSpeedValue), 0);
        // The value area must hold only the text colour and the fill colour.
        EXPECT_EQ(platform::count_pixels(c.text_colour, kSpeedValue) + platform::count_pixels(c.fill_colour, kSpeedValue),
                  area(kSpeedValue));
    }
}

// The titles are written in the text style the caller left; the speed in
// the small font whatever that style is.
TEST_F(MainScreen, SpeedBoxTitlesTakeTheTextStyleInForce) {
    // The two title rows of the speed box, above kSpeedValue.
    constexpr Rect kSpeedTitles{177, 346, 216, 370};
    set_flag(runtime::mode_flags, runtime::MODE_CUE_TIMING, true);
    runtime::option_flags &= ~(runtime::OPT_TIMECODE_SCREEN | runtime::OPT_SETTINGS_EDITOR);
    runtime::show_speed = 100;
    runtime::show_time_frozen = 0;
    // With the small font already in force, the whole box must match the same reference that the
    // cue-timing view uses.
    ui::set_text_style(platform::kSmallFont, platform::kHorizontalText, 4);
    platform::_cleardevice();
    ui::draw_speed_box();
    uitest::expect_matches_reference("main_screen", "speed_box", kSpeedBox);
    const std::string small_titles = platform::region_text(kSpeedTitles);
    const std::string small_value = platform::region_text(kSpeedValue);

    // With the default font in force the titles must change while the value stays the same, so
    // only the titles take the caller's style.
    ui::set_text_style(platform::kDefaultFont, platform::kHorizontalText, 1);
    platform::_cleardevice();
    ui::draw_speed_box();
    const std::string titles = platform::region_text(kSpeedTitles);
    EXPECT_EQ(platform::region_text(kSpeedValue), small_value);
    EXPECT_NE(titles, small_titles);
    // Exactly the two titles in the 8 x 8 font on the blue bar.
    platform::_cleardevice();
    // Redraws the titles alone, white in the 8 x 8 font on blue, to show that they are exactly
    // what the box drew with the default font.
    platform::_setfillstyle(platform::kSolidFill, kBlue);
    platform::_bar(kSpeedTitles.x1, kSpeedTitles.y1, kSpeedTitles.x2, kSpeedTitles.y2);
    ui::set_text_style(platform::kDefaultFont, platform::kHorizontalText, 1);
    platform::_setcolor(kWhite);
    platform::_outtextxy(180, 349, "Timing");
    platform::_outtextxy(182, 360, "Speed");
    EXPECT_EQ(titles, platform::region_text(kSpeedTitles));
}

TEST_F(MainScreen, TimesAndSpeedBoxStayAwayWhileAnotherScreenHasTheFrame) {
    set_flag(runtime::mode_flags, runtime::MODE_CUE_TIMING, true);
    // Each owner is tried alone, with the other owner bit cleared.
    for (uint32_t owner : {runtime::OPT_TIMECODE_SCREEN, runtime::OPT_SETTINGS_EDITOR}) {
        SCOPED_TRACE(owner);
        // Only the two owner bits are replaced; the other option bits stay as they were.
        runtime::option_flags = (runtime::option_flags & ~(runtime::OPT_TIMECODE_SCREEN | runtime::OPT_SETTINGS_EDITOR)) | owner;
        graphics().clear_call_log();
        ui::draw_current_times();
        ui::draw_speed_box();
        // Neither draw may make a single graphics call while the frame has another owner.
        EXPECT_TRUE(calls().empty());
    }

    // Nor while cue timing is off.
    runtime::option_flags &= ~(runtime::OPT_TIMECODE_SCREEN | runtime::OPT_SETTINGS_EDITOR);
    set_flag(runtime::mode_flags, runtime::MODE_CUE_TIMING, false);
    graphics().clear_call_log();
    ui::draw_current_times();
    ui::draw_speed_box();
    EXPECT_TRUE(calls().empty());

    // The frame itself is still drawn while an editor has it, without times and speed.
    set_flag(runtime::mode_flags, runtime::MODE_CUE_TIMING, true);
    runtime::option_flags |= runtime::OPT_SETTINGS_EDITOR;
    platform::_cleardevice();
    ui::draw_main_frame();
    // The frame with the editor in charge leaves the times and speed areas fully black.
    EXPECT_EQ(platform::count_pixels(kBlack, kCueTimes), area(kCueTimes));
    EXPECT_EQ(platform::count_pixels(kBlack, kSpeedBox), area(kSpeedBox));
    expect_frame_outline();
    // Clears the editor bit set above, so the shared option flags do not keep it.
    runtime::option_flags &= ~runtime::OPT_SETTINGS_EDITOR;
}

TEST_F(MainScreen, CurrentTimesRedrawOverTheOldOnes) {
    set_flag(runtime::mode_flags, runtime::MODE_CUE_TIMING, true);
    runtime::option_flags &= ~(runtime::OPT_TIMECODE_SCREEN | runtime::OPT_SETTINGS_EDITOR);
    // Long times are drawn first, so their text covers more pixels than the zero times drawn next.
    playback::current_cue_times = {754, 754, 754, 754, 754};
    ui::draw_current_times();
    const std::string busy = platform::region_text(kCueTimes);
    playback::current_cue_times = {0, 0, 0, 0, 0};
    ui::draw_current_times();
    const std::string zero = platform::region_text(kCueTimes);
    EXPECT_NE(busy, zero);
    platform::_cleardevice();
    ui::draw_current_times();
    // Zeros drawn over the old times must look the same as zeros drawn on a cleared screen, so
    // each redraw fully erases the old text.
    EXPECT_EQ(platform::region_text(kCueTimes), zero);
}

}  // namespace
