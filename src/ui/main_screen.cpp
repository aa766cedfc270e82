/*
 * Draws the main screen's status line and its lower-left frame, which shows either the cue-timing
 * view (five fader widgets, the current cue times and the show-speed box) or the logo view.
 * draw_main_frame picks the view by the cue-timing mode flag alone; draw_current_times redraws the
 * time columns and then the speed box; draw_status_line builds the whole status line and sets each
 * mark through draw_mode_text, which calls say_mode_changes after each one. The only state kept
 * here is frame_image: once the logo view has been captured, later draws put that picture back
 * instead of painting it again.
 */
#include "ui/main_screen.h"

#include <array>
#include <cstdio>
#include <span>

#include "memcheck/memcheck.h"
#include "platform/colours.h"
#include "platform/graphics.h"
#include "playback/cue_tables.h"
#include "programmer/programmer_jobs.h"
#include "runtime/console_state.h"
#include "runtime/key_codes.h"
#include "runtime/key_leds.h"
#include "runtime/mouse_input.h"
#include "runtime/timers.h"
#include "ui/bitmap_fonts.h"
#include "ui/counters.h"
#include "ui/edit_keys.h"
#include "ui/fader_widget.h"
#include "ui/helpers.h"
#include "ui/memory_access.h"
#include "ui/mode_echo.h"
#include "ui/screens.h"

namespace ui {

// Picture of kFrameInterior taken right after the logo view is first painted; null until then, and
// it stays null when memory or the capture fails. It is allocated with mc_malloc_at and freed only
// by reset_main_screen_globals.
uint8_t* frame_image = nullptr;

// Freeing the picture makes the next logo view be painted and captured anew.
void reset_main_screen_globals() {
    if (frame_image != nullptr) memcheck::mc_free_at(frame_image, __FILE__, __LINE__);
    frame_image = nullptr;
}

namespace {

using namespace platform::colours;

// The size passed to set_text_style for the small font, so every use_small_font call passes the
// same style and the cache skips the repeats.
constexpr int16_t kTextSize = 4;

// Inclusive corners.
struct Box {
    // A Box also serves as a rule: a line from (x1, y1) to (x2, y2), vertical when x1 == x2.
    int16_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
};
// An empty text means the text is built at draw time and only the position is used.
struct TextAt {
    int16_t x = 0, y = 0;
    const char* text = "";
};

// ------------------------------------------------------------------ status line

constexpr Box kStatusLine{1, 235, 221, 281};
// The horizontal rules at y 251 and 266 split the status line into three rows. The rules at x 111
// and 211 run its full height, while those at 101 and 167 stop at 251, so they split the first row
// only.
constexpr std::array<Box, 6> kStatusRules = {{
    {1, 251, 221, 251},
    {1, 266, 221, 266},
    {101, 235, 101, 251},
    {111, 235, 111, 281},
    {211, 235, 211, 281},
    {167, 235, 167, 251},
}};
// One dark-grey well per field, each lying inside the rules. For example, the first spans x 3..99,
// between the outline at 1 and the rule at 101.
constexpr std::array<Box, 6> kStatusFields = {{
    {3, 237, 99, 249},
    {3, 253, 109, 264},
    {3, 268, 109, 279},
    {113, 237, 165, 249},
    {113, 253, 209, 264},
    {113, 268, 209, 279},
}};
constexpr std::array<TextAt, 6> kStatusLabels = {{
    {4, 240, "Transp. Seq"},
    {83, 240, "Plb"},
    {114, 240, "Mem Free"},
    {114, 255, "Fixtures Manual"},
    {4, 270, "T-ball Res."},
    {114, 270, "Cuefading Active"},
}};

// The small box that holds the mark of "Transp. Seq".
constexpr std::array<Box, 2> kTranspMarkRules = {{{70, 235, 70, 251}, {80, 235, 80, 251}}};
// The columns just outside the mark's rules (x 69 and 81) are drawn black and one pixel shorter at
// each end. This cuts the small box free of the first field's dark-grey well.
constexpr std::array<Box, 2> kTranspMarkGaps = {{{69, 236, 69, 250}, {81, 236, 81, 250}}};
// The black inside of the small box; kTranspSeqMark (x 72..78) sits in it with one pixel of margin
// on each side.
constexpr Box kTranspMarkWell{71, 237, 79, 249};

// Refilled on every edit-mode redraw; it starts one column right of the row's well (x 4 against
// 3).
constexpr Box kEditModeField{4, 253, 109, 264};
constexpr TextAt kEditModeText{4, 255, ""};
// The marks sit in the column right of the rule at 211: fixtures manual in row two, cuefading in
// row three, and the memory level in row one.
constexpr Box kFixturesManualMark{213, 253, 219, 264};
constexpr Box kTranspSeqMark{72, 237, 78, 249};
// Filling x 70..109 paints over anything already drawn in that part of row three, so only the
// label's part left of x 70 stays.
constexpr Box kBeltResolutionField{70, 268, 109, 279};
constexpr TextAt kBeltResolutionText{70, 270, ""};
constexpr Box kCuefadingMark{213, 268, 219, 279};
// Written over the start of the "T-ball Res." label without a fill, in a colour chosen by the card
// mode.
constexpr TextAt kTrackerballText{4, 270, "T-ball"};
// Right of the rule at 101 in row one, between it and the rule at 111.
constexpr Box kPlaybacksMark{103, 237, 109, 249};

// Between the rules at 167 and 211 in row one.
constexpr Box kMemoryPercentField{169, 237, 209, 249};
constexpr TextAt kMemoryPercentText{175, 240, ""};
constexpr Box kMemoryLevelMark{213, 237, 219, 249};
// Colour of the memory mark by status_level; any other level is black.
constexpr std::array<int16_t, 3> kMemoryLevelColours = {kGreen, kLightRed, kRed};

// The edit mode is the MODE_EDIT_MODE field of mode_flags shifted down by 30. Only the values 0, 1
// and 2 are named; any other value shows no text.
constexpr uint32_t kEditModeShift = 30;
constexpr uint32_t kEditModeAbsolute = 0;
constexpr uint32_t kEditModeRelative = 1;
constexpr uint32_t kEditModeFan = 2;
// Names of the fan shapes 1..5 (index 0 unused); shape 5 shows as shape 2 does.
constexpr std::array<const char*, 6> kFanShapeNames = {
    "", "Fan Standard", "Fan Inverse", "Fan Standard Mid", "Fan Sine", "Fan Inverse",
};

// ------------------------------------------------------------------ lower-left frame

constexpr Box kMainFrame{1, 342, 221, 455};
// One pixel inside kMainFrame on every side, so repainting the interior leaves the outline
// standing.
constexpr Box kFrameInterior{2, 343, 220, 454};

// Where a logo goes, chosen by its length in bytes.
struct LogoPlace {
    uint32_t size_bytes = 0;
    int16_t x = 0, y = 0;
    bool reaches_counters = false;  // the counters are drawn again after it
};
// Matched exactly against logo_size: 4 + 84 * 107 = 8992 bytes and 4 + 94 * 90 = 8464 bytes.
constexpr std::array<LogoPlace, 2> kLogoPlaces = {{
    {4 + 84 * 107, 35, 337, true},
    {4 + 94 * 90, 30, 350, true},
}};
// A logo of any other length goes at (35, 355), and the counters are not drawn again after it.
constexpr LogoPlace kOtherLogoPlace{0, 35, 355, false};

constexpr int16_t kVersionBoxTop = 443;
constexpr int16_t kVersionBoxBottom = 451;
constexpr int16_t kVersionTextY = 444;
constexpr int16_t kVersionBoxSpan = 220;  // the box is centred over this width

// The cue-timing view's five fader widgets.
constexpr int16_t kCueFaderX = 14;
// The faders stand at x 14, 46, 78, 110 and 142.
constexpr int16_t kCueFaderStep = 32;
constexpr int16_t kCueFaderY = 345;
constexpr int16_t kCueFaderWidth = 30;
constexpr int16_t kCueFaderHeight = 77;
constexpr int16_t kCueFaderBarWidth = 7;
constexpr std::array<const char*, kCueFaderWidgets> kCueFaderLabels = {
    "DELAY IN", "FADE IN", "DELAY OUT", "FADE OUT", "HOLD",
};

// The current cue times under the faders: one column per time.
constexpr Box kCueTimesArea{14, 425, 174, 454};
// Each time column starts one pixel right of its fader: x 15, 47, 79 and so on.
constexpr int16_t kCueTimeX = 15;
constexpr int16_t kCueTimeStep = 32;
constexpr std::array<int16_t, 3> kCueTimeRows = {425, 435, 445};
// Cue times are counted in tenths of a second: 600 per minute and 10 per second.
constexpr int16_t kTenthsPerMinute = 600;
constexpr int16_t kTenthsPerSecond = 10;

// The show-speed box.
constexpr Box kSpeedBox{176, 345, 217, 422};
constexpr Box kSpeedTitleBox{176, 345, 217, 371};
constexpr Box kSpeedTitleFill{177, 346, 216, 370};
constexpr std::array<TextAt, 2> kSpeedTitle = {{{180, 349, "Timing"}, {182, 360, "Speed"}}};
constexpr Box kSpeedValueFill{177, 372, 216, 421};
constexpr TextAt kSpeedValueText{181, 381, ""};
constexpr TextAt kFrozenText{181, 395, "FROZEN"};
// At exactly 100% the speed shows white on dark grey; any other speed shows yellow on blue. A
// frozen show time overrides both with yellow on red.
constexpr int16_t kNormalSpeed_percent = 100;

// ------------------------------------------------------------------ drawing

void fill(const Box& box, int16_t colour) { fill_box(box.x1, box.y1, box.x2, box.y2, colour); }

// Outlines and rules use whatever drawing colour was set last.
void outline(const Box& box) { platform::_rectangle(box.x1, box.y1, box.x2, box.y2); }

void rule(const Box& line) { platform::_line(line.x1, line.y1, line.x2, line.y2); }

// Leaves the drawing colour at colour for whatever draws next.
void write_text(int16_t x, int16_t y, int16_t colour, const char* text) {
    platform::_setcolor(colour);
    platform::_outtextxy(x, y, text);
}

void use_small_font() { set_text_style(platform::kSmallFont, platform::kHorizontalText, kTextSize); }

bool flag_set(uint32_t word, uint32_t bit) { return (word & bit) != 0; }

void set_led(int16_t key, bool on) { runtime::set_key_led(key, on ? runtime::LED_ON : runtime::LED_OFF); }

// The cue-timing parts are drawn only while cue timing is on and neither the
// timecode screen nor a settings editor has the frame.
bool cue_timing_view_free() {
    // True only while MODE_CUE_TIMING is set and neither OPT_TIMECODE_SCREEN nor
    // OPT_SETTINGS_EDITOR is set.
    return flag_set(runtime::mode_flags, runtime::MODE_CUE_TIMING) &&
           !flag_set(runtime::option_flags, runtime::OPT_TIMECODE_SCREEN) &&
           !flag_set(runtime::option_flags, runtime::OPT_SETTINGS_EDITOR);
}

}  // namespace

// For example, fan mode with fan_shape 5 gives "Fan Inverse", the same as shape 2, while shape 0
// or 6 gives "".
const char* edit_mode_text() {
    const uint32_t edit_mode = (runtime::mode_flags & runtime::MODE_EDIT_MODE) >> kEditModeShift;
    if (edit_mode == kEditModeAbsolute) return "Absolute";
    if (edit_mode == kEditModeRelative) return "Relative";
    if (edit_mode != kEditModeFan) return "";
    const int16_t shape = programmer::fan_shape;
    if (shape < 1 || shape >= static_cast<int16_t>(kFanShapeNames.size())) return "";
    return kFanShapeNames[static_cast<size_t>(shape)];
}

namespace {

// The field is filled first, so a shorter name leaves none of the longer one behind.
void draw_edit_mode() {
    use_small_font();
    fill(kEditModeField, kDarkGrey);
    write_text(kEditModeText.x, kEditModeText.y, kLightCyan, edit_mode_text());
}

// The bit count arrives through draw_mode_text's colour argument, so 16 shows as "16 bit".
void draw_belt_resolution(int16_t bits) {
    use_small_font();
    fill(kBeltResolutionField, kDarkGrey);
    char text[16]{};
    std::snprintf(text, sizeof text, "%d bit", bits);
    write_text(kBeltResolutionText.x, kBeltResolutionText.y, kLightCyan, text);
}

// Card mode 0 draws the label light cyan and any other mode draws it red. No fill is made, so the
// new colour is drawn over the old one.
void draw_trackerball_label(int16_t card_mode) {
    use_small_font();
    write_text(kTrackerballText.x, kTrackerballText.y, card_mode == 0 ? kLightCyan : kRed, kTrackerballText.text);
}

// ------------------------------------------------------------------ lower-left frame

const LogoPlace& logo_place(uint32_t size_bytes) {
    // The first place with the same length wins.
    for (const LogoPlace& place : kLogoPlaces) {
        if (place.size_bytes == size_bytes) return place;
    }
    return kOtherLogoPlace;
}

// Does nothing without a logo. When the place reaches the counters, draw_free_counters runs after
// the picture so the counters stay visible over it.
void draw_logo() {
    if (logo_image == nullptr) return;
    const LogoPlace& place = logo_place(logo_size);
    platform::_putimage(place.x, place.y, std::span<const uint8_t>(logo_image, logo_size), platform::kCopyPut);
    if (place.reaches_counters) draw_free_counters();
}

void draw_version_box() {
    use_small_font();
    char text[24]{};
    // snprintf truncates a version text longer than the buffer's 23 characters.
    std::snprintf(text, sizeof text, "VERSION %s", kProgramVersion);
    const int16_t w = static_cast<int16_t>(platform::_textwidth(text));
    const int16_t d = static_cast<int16_t>((kVersionBoxSpan - w) / 2);
    fill_box(static_cast<int16_t>(d + 1), kVersionBoxTop, static_cast<int16_t>(d + w + 1), kVersionBoxBottom, kRed);
    write_text(static_cast<int16_t>(d + 2), kVersionTextY, kYellow, text);
}

// Keeps the logo view's interior, so later draws only put it back. Without
// the memory nothing is kept and the next draw paints the view again.
void capture_frame_image() {
    // A size of 0 keeps nothing. A failed capture frees the block, so frame_image stays null and
    // the next draw paints again.
    const uint32_t size_bytes =
        platform::_imagesize(kFrameInterior.x1, kFrameInterior.y1, kFrameInterior.x2, kFrameInterior.y2);
    if (size_bytes == 0) return;
    void* block = memcheck::mc_malloc_at(size_bytes, __FILE__, __LINE__);
    if (block == nullptr) return;
    uint8_t* image = static_cast<uint8_t*>(block);
    if (!platform::_getimage(kFrameInterior.x1, kFrameInterior.y1, kFrameInterior.x2, kFrameInterior.y2,
                             std::span<uint8_t>(image, size_bytes))) {
        memcheck::mc_free_at(block, __FILE__, __LINE__);
        return;
    }
    frame_image = image;
}

void draw_logo_view() {
    // The kept picture already holds the logo and the version box, so neither is drawn again.
    if (frame_image != nullptr) {
        const uint32_t size_bytes =
            platform::_imagesize(kFrameInterior.x1, kFrameInterior.y1, kFrameInterior.x2, kFrameInterior.y2);
        platform::_putimage(kFrameInterior.x1, kFrameInterior.y1, std::span<const uint8_t>(frame_image, size_bytes),
                            platform::kCopyPut);
        return;
    }
    fill(kFrameInterior, kBlack);
    draw_logo();
    draw_version_box();
    capture_frame_image();
}

// Each widget is shown disabled at level 0 with an empty label and number -1; the real labels are
// set after all five widgets are shown.
void show_cue_fader(FaderWidget& widget, int16_t x) {
    set_fader_widget_colours(widget, kLightGrey, kDarkGrey, kWhite, kLightGreen, kDarkGrey, kBlack, kRed);
    set_fader_widget_enabled(widget, 0);
    set_fader_widget_geometry(widget, x, kCueFaderY, kCueFaderWidth, kCueFaderHeight);
    set_fader_widget_bar_width(widget, kCueFaderBarWidth);
    set_fader_widget_number(widget, -1);
    set_fader_widget_label(widget, "");
    set_fader_widget_level(widget, 0);
    set_fader_widget_label_mode(widget, 1);
    set_fader_widget_option(widget, 0);
    show_fader_widget(widget);
}

// The widgets are indexed 1..kCueFaderWidgets, so index 0 is not touched here. The faders are
// drawn whatever the option flags say, but draw_current_times draws the times and the speed box
// only when cue_timing_view_free holds.
void draw_cue_timing_view() {
    fill(kFrameInterior, kBlack);
    for (int i = 0; i < kCueFaderWidgets; ++i) {
        show_cue_fader(cue_fader_widgets[static_cast<size_t>(i + 1)], static_cast<int16_t>(kCueFaderX + kCueFaderStep * i));
    }
    for (int i = 0; i < kCueFaderWidgets; ++i) {
        set_fader_widget_label(cue_fader_widgets[static_cast<size_t>(i + 1)], kCueFaderLabels[static_cast<size_t>(i)]);
    }
    use_small_font();
    platform::_setcolor(kYellow);
    draw_current_times();
}

// One column: minutes, seconds, and on the "ms" line the tenths digit.
void draw_cue_time(int16_t x, int16_t tenths) {
    std::array<char[16], 3> lines{};
    // An infinite time shows as "-", "INF", "-" in place of minutes, seconds and tenths.
    if (tenths == kInfiniteCueTime) {
        std::snprintf(lines[0], sizeof lines[0], "-");
        std::snprintf(lines[1], sizeof lines[1], "INF");
        std::snprintf(lines[2], sizeof lines[2], "-");
    } else {
        // For example, 754 tenths gives "1 m" and a rest of 154, then "15 s" and "4 ms"; the last
        // line shows the tenths digit.
        const int rest = tenths % kTenthsPerMinute;
        std::snprintf(lines[0], sizeof lines[0], "%d m", tenths / kTenthsPerMinute);
        std::snprintf(lines[1], sizeof lines[1], "%d s", rest / kTenthsPerSecond);
        std::snprintf(lines[2], sizeof lines[2], "%d ms", rest % kTenthsPerSecond);
    }
    for (size_t row = 0; row < kCueTimeRows.size(); ++row) platform::_outtextxy(x, kCueTimeRows[row], lines[row]);
}

}  // namespace

// ------------------------------------------------------------------ public

void draw_main_frame() {
    platform::_setcolor(kLightGrey);
    outline(kMainFrame);
    // The view is chosen only by MODE_CUE_TIMING. The timecode screen and settings editor are
    // checked inside the cue-timing drawing.
    if (flag_set(runtime::mode_flags, runtime::MODE_CUE_TIMING)) {
        draw_cue_timing_view();
    } else {
        draw_logo_view();
    }
}

void draw_current_times() {
    if (!cue_timing_view_free()) return;
    fill(kCueTimesArea, kBlack);
    use_small_font();
    platform::_setcolor(kYellow);
    for (int i = 0; i < playback::kCueTimes; ++i) {
        // Only the low 16 bits of each stored time are used, read as signed tenths.
        const auto tenths = static_cast<int16_t>(playback::current_cue_times[static_cast<size_t>(i)] & 0xFFFF);
        draw_cue_time(static_cast<int16_t>(kCueTimeX + kCueTimeStep * i), tenths);
    }
    draw_speed_box();
}

void draw_speed_box() {
    // Runs before the check below, so mode changes are told even while the view is not free.
    say_mode_changes();  // the show time frozen or running
    if (!cue_timing_view_free()) return;
    platform::_setcolor(kLightGrey);
    outline(kSpeedBox);
    outline(kSpeedTitleBox);
    fill(kSpeedTitleFill, kBlue);
    // The titles in the text style in force; the speed in the small font.
    for (const TextAt& title : kSpeedTitle) write_text(title.x, title.y, kWhite, title.text);
    use_small_font();
    // Only the value 1 counts as frozen.
    const bool frozen = runtime::show_time_frozen == 1;
    int16_t text_colour = kYellow;
    int16_t fill_colour = kBlue;
    if (frozen) {
        fill_colour = kRed;
    } else if (runtime::show_speed == kNormalSpeed_percent) {
        text_colour = kWhite;
        fill_colour = kDarkGrey;
    }
    fill(kSpeedValueFill, fill_colour);
    char text[16]{};
    // "%d%%" gives, for example, "100%".
    std::snprintf(text, sizeof text, "%d%%", runtime::show_speed);
    write_text(kSpeedValueText.x, kSpeedValueText.y, text_colour, text);
    if (frozen) write_text(kFrozenText.x, kFrozenText.y, text_colour, kFrozenText.text);
}

void draw_status_line() {
    // note_modes_shown runs first. The order then is background, outline, rules, wells, labels and
    // the small mark box, and only then the marks, so each layer covers the one before it.
    note_modes_shown();
    fill(kStatusLine, kBlack);
    platform::_setcolor(kLightGrey);
    outline(kStatusLine);
    for (const Box& line : kStatusRules) rule(line);
    for (const Box& field : kStatusFields) fill(field, kDarkGrey);
    use_small_font();
    for (const TextAt& label : kStatusLabels) write_text(label.x, label.y, kLightCyan, label.text);

    platform::_setcolor(kLightGrey);
    for (const Box& line : kTranspMarkRules) rule(line);
    platform::_setcolor(kBlack);
    for (const Box& line : kTranspMarkGaps) rule(line);
    fill(kTranspMarkWell, kBlack);

    // The belt resolution and the card mode go through the colour argument as values to show, not
    // as colours.
    draw_mode_text(MODE_TEXT_BELT_RESOLUTION, runtime::belt_resolution);
    draw_mode_text(MODE_TEXT_TRACKERBALL, runtime::trackerball_card_mode);
    draw_mode_text(MODE_TEXT_EDIT_MODE, kMarkOnColour);

    // The fixtures-manual mark is drawn only when live edit is on; otherwise it stays black from
    // the background fill.
    const bool live_edit = flag_set(runtime::run_flags, runtime::RUN_LIVE_EDIT);
    if (live_edit) draw_mode_text(MODE_TEXT_FIXTURES_MANUAL, kMarkOnColour);
    set_led(runtime::KEY_LIVE_EDIT, live_edit);
    // The freeze LED is lit when any playback, sequence or fixture is frozen.
    set_led(runtime::KEY_FREEZE, frozen_playback_count != 0 || frozen_sequence_count != 0 || frozen_fixture_count != 0);

    // The Playbacks and Transp. Seq marks are lit when their automatic modes are off. The
    // Cuefading mark is lit when cue timing is on.
    if (!flag_set(runtime::mode_flags, runtime::MODE_AUTO_PLAYBACKS)) draw_mode_text(MODE_TEXT_PLAYBACKS, kMarkOnColour);
    if (!flag_set(runtime::mode_flags, runtime::MODE_AUTO_SEQUENCES)) draw_mode_text(MODE_TEXT_TRANSP_SEQ, kMarkOnColour);
    if (flag_set(runtime::mode_flags, runtime::MODE_CUE_TIMING)) draw_mode_text(MODE_TEXT_CUEFADING, kMarkOnColour);
    set_led(runtime::KEY_STEP, flag_set(runtime::mode_flags, runtime::MODE_FIXTURE_STEP));

    draw_memory_percent();
}

// Sets the fill style to colour first, so it stays set after the call. For the edit-mode,
// belt-resolution and trackerball items the colour argument is the value to show or is unused.
// Every call ends with say_mode_changes, and an unknown item draws nothing.
void draw_mode_text(int16_t item, int16_t colour) {
    platform::_setfillstyle(platform::kSolidFill, colour);
    switch (item) {
        case MODE_TEXT_EDIT_MODE: draw_edit_mode(); break;
        case MODE_TEXT_FIXTURES_MANUAL: fill(kFixturesManualMark, colour); break;
        case MODE_TEXT_TRANSP_SEQ: fill(kTranspSeqMark, colour); break;
        case MODE_TEXT_BELT_RESOLUTION: draw_belt_resolution(colour); break;
        case MODE_TEXT_CUEFADING: fill(kCuefadingMark, colour); break;
        case MODE_TEXT_TRACKERBALL: draw_trackerball_label(colour); break;
        case MODE_TEXT_PLAYBACKS: fill(kPlaybacksMark, colour); break;
        default: break;
    }
    say_mode_changes();
}

void draw_memory_percent() {
    fill(kMemoryPercentField, kBlack);
    use_small_font();
    char text[16]{};
    std::snprintf(text, sizeof text, "%d %%", status_percent);
    write_text(kMemoryPercentText.x, kMemoryPercentText.y, kYellow, text);
    // status_level 0, 1 and 2 give green, light red and red; any larger level gives black.
    const int16_t mark_colour =
        status_level < kMemoryLevelColours.size() ? kMemoryLevelColours[status_level] : kBlack;
    fill(kMemoryLevelMark, mark_colour);
}

}  // namespace ui
