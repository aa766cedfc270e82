/*
 * Implements the console's settings editors: transparent mode, tracing mode, solo memory and fan
 * mode in the lower-left frame, and the global settings in a larger panel on the right. Every
 * editor runs the same loop: it sets its LEDs and draws its labels, then reads keys with
 * read_editor_key. UP and DOWN move the selected row, EDIT ITEM changes the selected value in a
 * local copy, and the values are redrawn. ESC drops the copy; ENTER writes it into the shared
 * state and saves it. Saving goes through datafiles to transp.dat (transparent modes) or setup.dat
 * (setup_data), with the former values captured first so a refused write can put them back. The
 * frame editors set OPT_SETTINGS_EDITOR while open and leave_frame_editor clears it.
 */
#include "ui/settings_editors.h"

#include <bit>
#include <cstdio>
#include <string_view>

#include "datafiles/data_files.h"
#include "datafiles/setup_file.h"
#include "platform/colours.h"
#include "platform/graphics.h"
#include "playback/commands.h"
#include "playback/key_groups.h"
#include "playback/playback_jobs.h"
#include "playback/playback_wing.h"
#include "programmer/programmer_jobs.h"
#include "runtime/long_work.h"
#include "runtime/config_records.h"
#include "runtime/console_state.h"
#include "runtime/key_codes.h"
#include "runtime/key_dispatch.h"
#include "runtime/key_leds.h"
#include "runtime/key_reader.h"
#include "setup/setup_data.h"
#include "ui/counters.h"
#include "ui/entry_dialogs.h"
#include "ui/helpers.h"
#include "ui/main_screen.h"
#include "ui/message_line.h"
#include "ui/mode_echo.h"
#include "ui/mode_keys.h"
#include "ui/panel_modes.h"
#include "ui/panels.h"

namespace ui {

namespace {

using namespace runtime::keys;
using runtime::LED_BLINK;
using runtime::LED_OFF;
using runtime::LED_ON;
using runtime::set_key_led;

using namespace platform::colours;
// Font numbers for set_text_style: the bitmap font is used only for the global settings title, the
// stroked font for all other text.
constexpr int16_t kBitmapFont = 0;
constexpr int16_t kStrokedFont = 2;
constexpr int16_t kTextSize = 4;
constexpr int16_t kKindNameSize = 7;
constexpr int16_t kTitleSize = 1;  // the 8 x 8 letters fit the 16-pixel title bar
constexpr int16_t kCuePageTitleColour = 9;

// Each shift is the position of the lowest set bit of its mask, so a field can be moved into and
// out of mode_flags; a mask of 0x1C would give a shift of 2.
constexpr int kEditModeShift = std::countr_zero(runtime::MODE_EDIT_MODE);
constexpr int kPanelShift = std::countr_zero(runtime::MODE_PANEL_FIELD);

// ------------------------------------------------------------------ shared

bool timecode_screen_open() { return (runtime::option_flags & runtime::OPT_TIMECODE_SCREEN) != 0; }
bool cue_screen_shown() { return (runtime::mode_flags & runtime::MODE_CUE_SCREEN) != 0; }
// Masks the panel field and shifts it down to the panel number.
uint8_t panel_number() { return static_cast<uint8_t>((runtime::mode_flags & runtime::MODE_PANEL_FIELD) >> kPanelShift); }

// 1 <-> 0, any other value to 1: the two-way settings.
uint8_t toggled(uint8_t v) { return v == 1 ? 0 : 1; }
// The three-way settings step 1 -> 2 -> 0 -> 1 (transparency ON, DEFAULT, OFF; tracing ON, OFF, DEFAULT).
uint8_t next_of_three(uint8_t v, uint8_t after_other) {
    // after_other is where a value outside 0..2 goes: next_of_three(7, 1) returns 1, and
    // next_of_three(7, 0) returns 0.
    if (v == 1) return 2;
    if (v == 2) return 0;
    if (v == 0) return 1;
    return after_other;
}

const char* on_off(uint8_t v) { return v == 1 ? "ON" : "OFF"; }
// off_on reads a stored 1 as OFF; the transparency show defaults use it, because bit 0 set is the
// AUTO state whose status-line mark apply_show_defaults draws as off.
const char* off_on(uint8_t v) { return v == 1 ? "OFF" : "ON"; }

// The LEDs an editor sets as it opens, from the console state.
void set_opening_leds() {
    set_key_led(KEY_SETUP, LED_OFF);
    set_key_led(KEY_TAKE_OUTPUT, LED_OFF);
    // PANTILT is lit only when a fixture is current and the trackerball pan/tilt bit is set.
    set_key_led(KEY_TRACKERBALL_PANTILT,
                runtime::fixture_is_current() && (runtime::mode_flags & runtime::MODE_TRACKERBALL_PANTILT) != 0
                    ? LED_ON
                    : LED_OFF);
    set_key_led(KEY_FIGURE, runtime::fader_bank != 0 ? LED_ON : LED_OFF);
    const uint8_t panel = panel_number();
    // PANEL 3 is lit for panels 3, 4 and 5.
    set_key_led(KEY_PANEL_3, panel >= 3 && panel <= 5 ? LED_ON : LED_OFF);
    set_key_led(KEY_SHIFT, LED_OFF);
}

void digits_off() {
    // Darkens digit keys 1 to 9; digit 0 is left as it was.
    for (int d = 1; d <= 9; ++d) set_key_led(digit_key(d), LED_OFF);
}

void blink_keys(std::initializer_list<int16_t> keys) {
    for (const int16_t key : keys) set_key_led(key, LED_BLINK);
}

// Reads one press; the editor's keys blink again after every read.
int16_t read_editor_key(std::initializer_list<int16_t> blinking) {
    // The result is 0 when get_key reports no press.
    int16_t key = 0;
    const bool pressed = runtime::get_key(&key);
    // The listed keys are set blinking again after every read, whether or not a key came.
    blink_keys(blinking);
    return pressed ? key : 0;
}

void text_at(int16_t x, int16_t y, int16_t colour, std::string_view text) {
    platform::_setcolor(colour);
    platform::_outtextxy(x, y, text);
}

// ------------------------------------------------------------------ lower-left frame

constexpr int16_t kRowTextX = 9;
constexpr int16_t kFirstRowY = 372;
constexpr int16_t kRowPitch = 14;
constexpr int16_t kValueX = 170;

// Row 1 is at y 372 and each later row is 14 pixels lower, so row 5 is at 372 + 56 = 428.
int16_t row_y(int row) { return static_cast<int16_t>(kFirstRowY + kRowPitch * (row - 1)); }

void draw_frame_editor(const char* title, int16_t title_x, int bars) {
    // Clears x 2..220, y 343..453, then draws a grey outline, a dark grey body and a green title
    // strip.
    fill_box(2, 343, 220, 453, kBlack);
    platform::_setcolor(kLightGrey);
    platform::_rectangle(3, 351, 219, 452);
    fill_box(4, 352, 218, 452, kDarkGrey);
    set_text_style(kStrokedFont, platform::kHorizontalText, kTextSize);
    fill_box(6, 354, 216, 366, kGreen);
    text_at(title_x, 356, kYellow, title);
    // Bar i spans y 356 + 14i to 366 + 14i, so bar 1 (370..380) sits under the row 1 text at y
    // 372.
    for (int i = 1; i <= bars; ++i) {
        fill_box(6, static_cast<int16_t>(356 + kRowPitch * i), 216, static_cast<int16_t>(366 + kRowPitch * i),
                 kLightGrey);
    }
}

// A value of the lower-left editors: dark grey box, yellow text; the selected
// one in a light cyan box in red.
void draw_frame_value(int16_t y, const char* text, bool selected) {
    set_text_style(kStrokedFont, platform::kHorizontalText, kTextSize);
    // The box runs from one pixel above the text y to seven below, behind the value text at
    // kValueX.
    fill_box(160, static_cast<int16_t>(y - 1), 214, static_cast<int16_t>(y + 7), selected ? kLightCyan : kDarkGrey);
    text_at(kValueX, y, selected ? kRed : kYellow, text);
}

void open_frame_editor(bool cue_led_off) {
    runtime::option_flags |= runtime::OPT_SETTINGS_EDITOR;
    // CUE is lit only when the cue screen is shown and the caller has not asked for it dark; fan
    // mode passes true.
    set_key_led(KEY_CUE, !cue_led_off && cue_screen_shown() ? LED_ON : LED_OFF);
    set_opening_leds();
}

void leave_frame_editor() {
    // Restores the main frame, darkens the editor keys, refreshes the point-cue LEDs and clears
    // OPT_SETTINGS_EDITOR.
    draw_main_frame();
    set_key_led(KEY_ESC, LED_OFF);
    set_key_led(KEY_ENTER, LED_OFF);
    set_key_led(KEY_EDIT_ITEM, LED_OFF);
    playback::update_point_cue_leds();
    runtime::option_flags &= ~runtime::OPT_SETTINGS_EDITOR;
    draw_main_frame();
}

// The status line marks of the transparency show defaults: lit while the
// default is ON (its AUTO bit clear).
void apply_show_defaults(uint8_t playbacks, uint8_t sequences) {
    // Packs playbacks into the low byte and sequences into the high byte: playbacks 1 and
    // sequences 0 give 0x0001. low_byte and high_byte unpack it.
    datafiles::transp_show_default = static_cast<uint16_t>(playbacks | (sequences << 8));
    datafiles::transp_table[datafiles::kTranspShowDefault] = {playbacks, sequences};
    // Both AUTO bits are cleared and then set again from bit 0 of each byte, so a byte of 2 (bit 0
    // clear) leaves its AUTO bit clear.
    runtime::mode_flags &= ~(runtime::MODE_AUTO_PLAYBACKS | runtime::MODE_AUTO_SEQUENCES);
    if ((playbacks & 1) != 0) runtime::mode_flags |= runtime::MODE_AUTO_PLAYBACKS;
    if ((sequences & 1) != 0) runtime::mode_flags |= runtime::MODE_AUTO_SEQUENCES;
    draw_mode_text(MODE_TEXT_TRANSP_SEQ, (sequences & 1) == 0 ? kMarkOnColour : kMarkOffColour);
    draw_mode_text(MODE_TEXT_PLAYBACKS, (playbacks & 1) == 0 ? kMarkOnColour : kMarkOffColour);
}

uint8_t low_byte(uint16_t v) { return static_cast<uint8_t>(v & 0xFF); }
uint8_t high_byte(uint16_t v) { return static_cast<uint8_t>(v >> 8); }

// ------------------------------------------------------------------ transparent modes

using FourBytes = std::array<uint8_t, 4>;
// The value y of selected rows 1..4; these are frame rows 2, 3, 5 and 6 (row_y gives 386, 400,
// 428, 442), while frame rows 1 and 4 (372, 414) hold the headings.
constexpr std::array<int16_t, 4> kTranspValueY = {386, 400, 428, 442};

void draw_transparent_mode_editor() {
    draw_frame_editor("EDIT TRANSPARENTMODE", 30, 6);
    text_at(kRowTextX, 372, kRed, "SHOW DEFAULT");
    text_at(kRowTextX, 386, kBlue, "PLAYBACKS TRANSPARENT");
    text_at(kRowTextX, 400, kBlue, "SEQUENCES TRANSPARENT");
    char title[40]{};
    // The cue point is printed one below its stored value, so a stored point 1 shows as Cue n.0.
    std::snprintf(title, sizeof title, "FOR CUE Page %d Cue %d.%d", playback::current_cue_page, playback::current_cue,
                  playback::current_cue_point - 1);
    text_at(kRowTextX, 414, kRed, title);
    text_at(kRowTextX, 428, kBlue, "PLAYBACKS TRANSPARENT");
    text_at(kRowTextX, 442, kBlue, "SEQUENCES TRANSPARENT");
}

// Entries 0 and 1 are the show defaults, read through off_on; entries 2 and 3 are the cue's own
// modes: 0 OFF, 1 ON, anything else DEFAULT.
void draw_transparent_mode_values(uint8_t row, const FourBytes& values) {
    for (int i = 0; i < 4; ++i) {
        const uint8_t v = values[static_cast<size_t>(i)];
        const char* text = i < 2 ? off_on(v) : v == 0 ? "OFF" : v == 1 ? "ON" : "DEFAULT";
        draw_frame_value(kTranspValueY[static_cast<size_t>(i)], text, i + 1 == row);
    }
}

// ------------------------------------------------------------------ tracing mode

void draw_tracing_mode_editor(uint8_t page) {
    draw_frame_editor("EDIT TRACING-MODE", 30, 6);
    text_at(kRowTextX, 372, kRed, "SHOW DEFAULT");
    text_at(kRowTextX, 386, kBlue, "AUTOPREPARE");
    text_at(kRowTextX, 400, kBlue, "TRACING");
    char title[24]{};
    std::snprintf(title, sizeof title, "FOR CUE Page %d", page);
    text_at(kRowTextX, 414, kRed, title);
    text_at(kRowTextX, 428, kBlue, "AUTOPREPARE");
    text_at(kRowTextX, 442, kBlue, "TRACING");
}

// The show defaults read through on_off (1 ON, else OFF); the page values read 0 DEFAULT, 1 ON,
// anything else OFF.
void draw_tracing_mode_values(uint8_t row, const FourBytes& values) {
    for (int i = 0; i < 4; ++i) {
        const uint8_t v = values[static_cast<size_t>(i)];
        const char* text = i < 2 ? on_off(v) : v == 0 ? "DEFAULT" : v == 1 ? "ON" : "OFF";
        draw_frame_value(kTranspValueY[static_cast<size_t>(i)], text, i + 1 == row);
    }
}

// One byte per cue page, starting at page 1: page 3 is kSetupCuePagePreparation + 2.
size_t page_prepare_field(uint8_t page) { return setup::kSetupCuePagePreparation + page - 1u; }
size_t page_trace_field(uint8_t page) { return setup::kSetupCuePageTracing + page - 1u; }
// These are the bytes the global settings editor shows as rows 13 and 14 (settings index = row -
// 3), so both editors change the same setup fields.
constexpr size_t kGlobalAutoprepare = setup::kSetupGlobalSettings + 10;  // item 11
constexpr size_t kGlobalAutotrace = setup::kSetupGlobalSettings + 11;    // item 12

// ------------------------------------------------------------------ solo memory

constexpr int16_t kSoloValueY = 386;

void draw_solo_memory_editor() {
    draw_frame_editor("EDIT SOLOMEMORY", 30, 2);
    text_at(kRowTextX, 372, kBlue, "UNSELECTED FIXTURES");
    text_at(kRowTextX, 386, kBlue, "    MEMORY");
}

// 0 shows DEFAULT; the 8-byte buffer holds "DEFAULT" or any number up to 4000 with its terminator.
// The value is always drawn as selected.
void draw_solo_memory_value(int16_t memory) {
    char text[8]{};
    if (memory == 0) {
        std::snprintf(text, sizeof text, "DEFAULT");
    } else {
        std::snprintf(text, sizeof text, "%d", memory);
    }
    draw_frame_value(kSoloValueY, text, true);
}

// A number 1..4000 typed in; anything else (ESC, an empty field, 0, above
// 4000) is no solo memory.
int16_t ask_solo_memory() {
    // The prompt bar at y 430..445 is light grey while typing and goes back to dark grey
    // afterwards.
    fill_box(6, 430, 216, 445, kLightGrey);
    text_at(kRowTextX, 433, kYellow, "SELECT MEMORY (1..4000)");
    const int16_t typed = edit_number(kEntryCancelled, 180, 433, 5, kLightGrey, kRed, 0);
    fill_box(6, 430, 216, 445, kDarkGrey);
    return typed >= 1 && typed <= kHighestSoloMemory ? typed : 0;
}

// ------------------------------------------------------------------ fan mode

struct Stroke {
    int16_t colour, x1, y1, x2, y2;
};

// Short segments between x 140 and x 150 beside the shape rows; the two sine rows also get the
// half circles from draw_fan_mode_editor.
constexpr std::array<Stroke, 9> kFanStrokes = {{
    {kRed, 140, 379, 150, 379}, {kBlack, 140, 379, 150, 376}, {kBlack, 140, 379, 150, 373},  // STANDARD
    {kBlack, 140, 393, 150, 393}, {kBlack, 140, 393, 150, 390}, {kRed, 140, 393, 150, 387},  // INVERSE
    {kBlack, 140, 407, 150, 401},                                                           // STANDARD MID
    {kRed, 140, 421, 150, 421},                                                             // SINE
    {kRed, 139, 429, 151, 429},                                                             // INVERSE SINE
}};

// Indexed by shape number minus one.
constexpr std::array<const char*, kFanShapes> kFanShapeNames = {"STANDARD", "INVERSE", "STANDARD MID", "SINE",
                                                                 "INVERSE SINE"};

void draw_fan_mode_editor() {
    draw_frame_editor("SELECT FANMODE", 72, 6);
    for (int s = 1; s <= kFanShapes; ++s) text_at(kRowTextX, row_y(s), kBlue, kFanShapeNames[static_cast<size_t>(s - 1)]);
    for (const Stroke& stroke : kFanStrokes) {
        platform::_setcolor(stroke.colour);
        platform::_line(stroke.x1, stroke.y1, stroke.x2, stroke.y2);
    }
    // Counter-clockwise from 180 to 0 degrees: the half circle below each centre.
    platform::_setcolor(kBlack);
    // Both arcs have radius 6, centred beside the SINE and INVERSE SINE rows.
    platform::_arc(145, 421, 180, 0, 6);
    platform::_arc(145, 435, 180, 0, 6);
}

// Each shape's box spans y 357 + 14s to +8, with the selected one in light cyan. "ON" is written
// only beside the shape in force, in red when that shape is also selected; shape 2 in force puts
// it at y 386.
void draw_fan_mode_values(uint8_t selected, uint8_t in_force) {
    set_text_style(kStrokedFont, platform::kHorizontalText, kTextSize);
    for (int s = 1; s <= kFanShapes; ++s) {
        const auto y = static_cast<int16_t>(357 + kRowPitch * s);
        fill_box(160, y, 214, static_cast<int16_t>(y + 8), s == selected ? kLightCyan : kDarkGrey);
    }
    // The sixth bar is cleared to light grey on every redraw.
    fill_box(6, 441, 214, 449, kLightGrey);
    if (in_force >= 1 && in_force <= kFanShapes) {
        const auto y = static_cast<int16_t>(358 + kRowPitch * in_force);
        text_at(kValueX, y, selected == in_force ? kRed : kYellow, "ON");
    }
}

// ------------------------------------------------------------------ global settings

struct Box {
    int16_t x1, y1, x2, y2;
    int16_t text_x;
};

// Value boxes of rows 1..26 (index 0 unused).
constexpr std::array<Box, kGlobalSettingsRows + 1> kSettingBoxes = {{
    {0, 0, 0, 0, 0},
    {370, 286, 410, 295, 375}, {370, 298, 410, 307, 375},                                   // 1, 2
    {370, 322, 410, 331, 375}, {370, 334, 410, 343, 372}, {370, 346, 410, 355, 375},        // 3, 4, 5
    {370, 358, 410, 367, 375}, {370, 370, 410, 379, 375}, {370, 382, 410, 391, 375},        // 6, 7, 8
    {370, 394, 410, 403, 375}, {370, 406, 410, 415, 375}, {370, 418, 410, 427, 375},        // 9, 10, 11
    {370, 442, 410, 451, 375}, {370, 454, 410, 463, 375}, {370, 466, 410, 475, 375},        // 12, 13, 14
    {490, 298, 530, 307, 495}, {490, 322, 530, 331, 495},                                   // 15, 16
    {575, 334, 615, 343, 580}, {575, 346, 615, 355, 580}, {575, 358, 615, 367, 580},        // 17, 18, 19
    {575, 370, 615, 379, 580},                                                              // 20
    {565, 394, 615, 403, 570}, {565, 406, 615, 415, 570}, {565, 418, 615, 427, 570},        // 21, 22, 23
    {565, 430, 615, 439, 570}, {565, 442, 615, 451, 570},                                   // 24, 25
    {565, 466, 615, 475, 568},                                                              // 26
}};

// Indexed by row like kSettingBoxes; rows 1..14 are labelled in the left column, rows 15..26 in
// the right.
constexpr std::array<const char*, kGlobalSettingsRows + 1> kSettingLabels = {
    "",
    "PLAYBACKS TRANSPARENT", "SEQUENCES TRANSPARENT", "MODE", "VIEWMODE", "SEQUENCE A", "SEQUENCE B",
    "SEQUENCE C", "SEQUENCE D", "CUEFADING", "VALUES", "TIMECODE PLAY", "AUTOLOAD CUEMEM", "AUTOPREPARE CUES",
    "AUTOMATIC TRACE", "      FROM", "      FROM", "AUTOMATIC MEMORYNAME", "AUTOMATIC CUENAME",
    "AUTOMATIC PRESETNAME", "AUTOMATIC GROUPNAME", "     delay in", "     fade in", "     delay out",
    "     fade out", "     hold", "AUTOMATIC CUETRACKING",
};

constexpr int16_t kLeftLabelX = 240;
constexpr int16_t kRightLabelX = 425;
constexpr int16_t kLeftHeaderX = 235;
constexpr int16_t kRightHeaderX = 420;
constexpr uint8_t kFirstRightRow = 15;
// Rows 21..25 are the five default cue times: copy.times[row - 21], edited with edit_time kind row
// - 20 (1 DELAY-IN through 5 HOLD).
constexpr uint8_t kFirstTimeRow = 21;
constexpr uint8_t kLastTimeRow = 25;
constexpr int kAutoNumberSteps = 8;  // memories from 1, 501, ... 3501

bool is_time_row(uint8_t row) { return row >= kFirstTimeRow && row <= kLastTimeRow; }

void draw_global_settings_editor() {
    // The panel picture is saved before x 229..639, y 105..479 is covered, and the sequence panel
    // is drawn again with OPT_SEQUENCE_PANEL cleared.
    save_panel_picture();
    fill_box(229, 105, 639, 479, kBlack);
    runtime::option_flags &= ~runtime::OPT_SEQUENCE_PANEL;
    draw_sequence_panel();
    platform::_setcolor(kLightGrey);
    platform::_rectangle(230, 270, 630, 479);
    set_text_style(kBitmapFont, platform::kHorizontalText, kTitleSize);
    fill_box(230, 250, 630, 266, kGreen);
    text_at(340, 255, kYellow, "EDIT GLOBAL SETTINGS");
    set_text_style(kStrokedFont, platform::kHorizontalText, kTextSize);

    text_at(kLeftHeaderX, 275, kYellow, "GLOBAL TRANSPARENTMODE");
    text_at(kLeftHeaderX, 311, kYellow, "CONSOLE STARTUP");
    text_at(kLeftHeaderX, 431, kYellow, "CUEFADING OPTIONS");
    text_at(kRightHeaderX, 275, kYellow, "CONSOLE SETTINGS");
    text_at(kRightLabelX, 383, kCyan, "DEFAULT Cuetimings");
    text_at(kRightHeaderX, 455, kYellow, "TIMECODE SETTINGS");
    text_at(kRightLabelX, 287, kCyan, "AUTOMATIC PLAYBACK-MEMORIES");
    text_at(kRightLabelX, 311, kCyan, "AUTOMATIC SEQUENCE-MEMORIES");
    for (uint8_t row = 1; row <= kGlobalSettingsRows; ++row) {
        const Box& box = kSettingBoxes[row];
        // Each label sits one pixel below the top of its row's box; the row 14 box is drawn dark
        // grey, all others light grey.
        text_at(row < kFirstRightRow ? kLeftLabelX : kRightLabelX, static_cast<int16_t>(box.y1 + 1), kCyan,
                kSettingLabels[row]);
        fill_box(box.x1, box.y1, box.x2, box.y2, row == 14 ? kDarkGrey : kLightGrey);
    }
}

void draw_global_settings_values(uint8_t selected, const GlobalSettingsCopy& copy) {
    set_text_style(kStrokedFont, platform::kHorizontalText, kTextSize);
    // Every row is redrawn on each call: the selected row in light cyan with red text, the others
    // in green with yellow text.
    for (uint8_t row = 1; row <= kGlobalSettingsRows; ++row) {
        const Box& box = kSettingBoxes[row];
        fill_box(box.x1, box.y1, box.x2, box.y2, row == selected ? kLightCyan : kGreen);
        char text[16]{};
        global_settings_value_text(copy, row, text, sizeof text);
        int16_t x = box.text_x;
        // The text x of row 26 moves with its value: 574 for NORMAL, 578 for FULL, 568 for
        // DISABLED.
        if (row == kGlobalSettingsRows) x = copy.extras[1] == 0 ? 574 : copy.extras[1] == 1 ? 578 : 568;
        text_at(x, static_cast<int16_t>(box.y1 + 1), row == selected ? kRed : kYellow, text);
    }
}

// Saves setup.dat; a save the disk refuses (said on the message line) puts
// the setup back as it was before the change, as the file holds it. The
// setup already holds the change whole: the show runs while the disk commits.
void save_setup_or_keep(const setup::SetupData& former) {
    bool saved = false;
    {
        // The LongWork object lives only around the save and ends when the block closes, before
        // the rollback check.
        const runtime::LongWork long_work;
        saved = datafiles::save_setup_file();
    }
    // setup_data is put back only when the save failed and setup.dat is not being kept.
    if (!saved && !datafiles::setup_file_kept) setup::setup_data = former;
}

// The show defaults are unpacked from the packed word; the settings bytes run on from
// kSetupGlobalSettings, the times are 16-bit values two bytes apart from kSetupDefaultTimes, and
// the extras bytes run from kSetupGroupKeyOption. The array sizes of GlobalSettingsCopy set how
// many of each.
GlobalSettingsCopy copy_global_settings() {
    GlobalSettingsCopy copy;
    copy.show_defaults = {low_byte(datafiles::transp_show_default), high_byte(datafiles::transp_show_default)};
    for (size_t i = 0; i < copy.settings.size(); ++i) copy.settings[i] = setup::setup_data.u8(setup::kSetupGlobalSettings + i);
    for (size_t i = 0; i < copy.times.size(); ++i) copy.times[i] = setup::setup_data.u16(setup::kSetupDefaultTimes + 2 * i);
    for (size_t i = 0; i < copy.extras.size(); ++i) copy.extras[i] = setup::setup_data.u8(setup::kSetupGroupKeyOption + i);
    return copy;
}

// Writes the copy back at the same offsets copy_global_settings read from.
void put_settings_into_setup(const GlobalSettingsCopy& copy) {
    for (size_t i = 0; i < copy.settings.size(); ++i) setup::setup_data.set_u8(setup::kSetupGlobalSettings + i, copy.settings[i]);
    for (size_t i = 0; i < copy.times.size(); ++i) setup::setup_data.set_u16(setup::kSetupDefaultTimes + 2 * i, copy.times[i]);
    for (size_t i = 0; i < copy.extras.size(); ++i) setup::setup_data.set_u8(setup::kSetupGroupKeyOption + i, copy.extras[i]);
}

// The show's transparent modes (transp.dat) and the settings (setup.dat) go
// as one commit, so that a cut never leaves the one new beside the other old;
// refused, both are taken back. While setup.dat is kept it is not written:
// the show's entry goes alone, in place, and the settings stay in memory.
void store_global_settings(const GlobalSettingsCopy& copy) {
    // The former values are taken before anything changes, so either failure branch can restore
    // them.
    const uint16_t former_show_default = datafiles::transp_show_default;
    const setup::SetupData former = setup::setup_data;
    apply_show_defaults(copy.show_defaults[0], copy.show_defaults[1]);
    put_settings_into_setup(copy);
    if (datafiles::setup_file_kept) {
        // Here a refused entry takes back only the show defaults; the settings already put into
        // setup_data stay.
        if (!datafiles::save_transp_entry(datafiles::kTranspShowDefault)) {
            apply_show_defaults(low_byte(former_show_default), high_byte(former_show_default));
        }
    } else if (!datafiles::save_transp_file_with_setup()) {
        apply_show_defaults(low_byte(former_show_default), high_byte(former_show_default));
        setup::setup_data = former;
    }
    // The cue info line is redrawn whether the save succeeded or not.
    playback::draw_cue_info_line();
}

// ------------------------------------------------------------------ time entry

struct TimeKind {
    const char* name;
    const char* prompt;
    // Offered as the prompt's default, and the fallback time_entry_result returns for an answer
    // above kLongestCueTime_tenths.
    uint16_t default_tenths;
};

// Indexed by kind 1..5, with index 0 empty. DELAY-OUT and HOLD default to infinite, and FADE-IN to
// 20 tenths (2.0 s).
constexpr std::array<TimeKind, kCueTimeKinds + 1> kTimeKinds = {{
    {"", "", 0},
    {"DELAY-IN", "Delay-in Time @ Min @ Sec @ mSec", 0},
    {"FADE-IN", "Fade-in Time @ Min @ Sec @ mSec", 20},
    {"DELAY-OUT", "Delay-out Time @ Min @ Sec @ mSec", kInfiniteTime_tenths},
    {"FADE-OUT", "Fade-out Time @ Min @ Sec @ mSec", 0},
    {"HOLD", "Hold Time @ Min @ Sec @ mSec", kInfiniteTime_tenths},
}};

bool is_time_kind(uint8_t kind) { return kind >= 1 && kind <= kCueTimeKinds; }

// The show's defaults and the cue's modes as the editor leaves them, into
// transp.dat. Both changed are one commit, the whole file through a new copy,
// so that a cut never leaves the one new beside the other old; one changed is
// its own entry, written in place. A refused write takes back what it held.
void store_transparent_modes(uint16_t slot, const FourBytes& values) {
    // The former values are captured so each refused write can restore what it held.
    const uint16_t former_show_default = datafiles::transp_show_default;
    const auto former_entry = datafiles::transp_table[slot];
    apply_show_defaults(values[0], values[1]);
    datafiles::transp_table[slot] = {values[2], values[3]};
    // Changes are judged after the new values are applied, so a row toggled back to its start
    // counts as unchanged.
    const bool show_changed = datafiles::transp_show_default != former_show_default;
    const bool cue_changed = datafiles::transp_table[slot] != former_entry;
    if (show_changed && cue_changed) {
        if (datafiles::save_transp_file()) return;
        apply_show_defaults(low_byte(former_show_default), high_byte(former_show_default));
        datafiles::transp_table[slot] = former_entry;
        return;
    }
    // Unless both changed, each entry is written in place on its own, and each refusal takes back
    // only its own entry.
    if (!datafiles::save_transp_entry(datafiles::kTranspShowDefault)) {
        apply_show_defaults(low_byte(former_show_default), high_byte(former_show_default));
    }
    if (!datafiles::save_transp_entry(slot)) datafiles::transp_table[slot] = former_entry;
}

}  // namespace

// ------------------------------------------------------------------ public

void edit_transparent_mode() {
    // Returns without drawing anything when the timecode screen is open or there is no current cue
    // (slot 0).
    if (timecode_screen_open()) return;
    const uint16_t slot =
        runtime::cue_point_slot(playback::current_cue_page, playback::current_cue, playback::current_cue_point);
    if (slot == 0) return;  // no current cue to edit
    open_frame_editor(false);
    // Entries 0 and 1 are the unpacked show defaults; entries 2 and 3 are the cue's table entry.
    FourBytes values = {low_byte(datafiles::transp_show_default), high_byte(datafiles::transp_show_default),
                        datafiles::transp_table[slot][0], datafiles::transp_table[slot][1]};
    draw_transparent_mode_editor();
    uint8_t row = 1;
    digits_off();
    draw_transparent_mode_values(row, values);

    for (;;) {
        const int16_t key = read_editor_key({KEY_UP, KEY_DOWN, KEY_ESC, KEY_ENTER, KEY_EDIT_ITEM});
        if (key == KEY_ESC) break;
        if (key == KEY_ENTER) {
            store_transparent_modes(slot, values);
            // The cue's modes run as the table holds them, while it is still
            // the live cue (a follow GO or a timecode event in the editor
            // made another cue's modes the running ones).
            if (runtime::cue_point_slot(playback::current_cue_page, playback::current_cue, playback::current_cue_point) ==
                slot) {
                playback::playback_transparent_mode = datafiles::transp_table[slot][0];
                playback::sequence_transparent_mode = datafiles::transp_table[slot][1];
            }
            playback::draw_cue_info_line();
            break;
        }
        // UP and DOWN stop at rows 1 and 4 instead of wrapping.
        if (key == KEY_UP && row > 1) --row;
        if (key == KEY_DOWN && row < 4) ++row;
        if (key == KEY_EDIT_ITEM) {
            uint8_t& v = values[row - 1u];
            // Rows 1 and 2 toggle 1 and 0 (any other value goes to 1); rows 3 and 4 step 1, 2, 0
            // and back to 1, which on screen reads ON, DEFAULT, OFF, ON.
            v = row <= 2 ? toggled(v) : next_of_three(v, 1);
        }
        // Redraws only after a key that can change the display, so a read with no press draws
        // nothing.
        if (key == KEY_UP || key == KEY_DOWN || key == KEY_EDIT_ITEM) draw_transparent_mode_values(row, values);
    }
    leave_frame_editor();
}

// which 0 picks the sequence mode and any other value the playback mode; the mode steps 0, 1, 2
// and back to 0, and any other value goes to 0. Only the live mode changes; the table and
// transp.dat are left as they are.
void cycle_transparent_mode(uint8_t which) {
    uint8_t& mode = which == 0 ? playback::sequence_transparent_mode : playback::playback_transparent_mode;
    mode = mode == 0 ? 1 : mode == 1 ? 2 : 0;
    playback::draw_cue_info_line();
    say_mode_changes();
}

void edit_global_settings() {
    if (timecode_screen_open()) return;
    // All editing happens on this copy; ESC drops it and leaves the setup untouched.
    GlobalSettingsCopy copy = copy_global_settings();
    // Uses set_opening_leds and not open_frame_editor, so OPT_SETTINGS_EDITOR is not set for this
    // editor.
    set_opening_leds();
    draw_global_settings_editor();
    uint8_t row = 1;
    digits_off();
    draw_global_settings_values(row, copy);

    for (;;) {
        const int16_t key = read_editor_key({KEY_UP, KEY_DOWN, KEY_ESC, KEY_ENTER, KEY_EDIT_ITEM});
        if (key == KEY_ESC) break;
        if (key == KEY_ENTER) {
            store_global_settings(copy);
            break;
        }
        // Unlike the frame editors, the rows wrap: UP on row 1 goes to 26, and DOWN on row 26 goes
        // to 1.
        if (key == KEY_UP) row = row == 1 ? kGlobalSettingsRows : static_cast<uint8_t>(row - 1);
        if (key == KEY_DOWN) row = row == kGlobalSettingsRows ? 1 : static_cast<uint8_t>(row + 1);
        if (key == KEY_EDIT_ITEM) {
            if (is_time_row(row)) {
                // Row 23, for example, edits times[2] as kind 3, DELAY-OUT.
                uint16_t& time = copy.times[row - size_t{kFirstTimeRow}];
                time = edit_time(time, static_cast<uint8_t>(row - kFirstTimeRow + 1));
            } else {
                change_global_setting(copy, row);
            }
        }
        if (key == KEY_UP || key == KEY_DOWN || key == KEY_EDIT_ITEM) draw_global_settings_values(row, copy);
    }

    draw_main_frame();
    set_key_led(KEY_ESC, LED_OFF);
    set_key_led(KEY_ENTER, LED_OFF);
    set_key_led(KEY_EDIT_ITEM, LED_OFF);
    playback::update_point_cue_leds();
    // The view option flags are cleared and set_panel_mode rebuilds the panel stored in mode_flags
    // over the area the editor covered.
    runtime::option_flags &= ~(runtime::OPT_CUE_GRID | runtime::OPT_MEMORY_LIST | runtime::OPT_THRESHOLD_SCREEN |
                               runtime::OPT_PICKER_GRID | runtime::OPT_TIMECODE_PLAYING | runtime::OPT_TABLE_VIEW |
                               runtime::OPT_ANALOGUE_VIEW);
    set_panel_mode(panel_number());
}

void global_settings_value_text(const GlobalSettingsCopy& copy, uint8_t row, char* text, int size) {
    const auto n = static_cast<size_t>(size);
    // Row ranges: 1..2 show defaults, 3..19 settings[row - 3], 20 extras[0], 21..25 times, 26
    // extras[1].
    if (row == 1 || row == 2) {
        std::snprintf(text, n, "%s", off_on(copy.show_defaults[row - 1u]));
        return;
    }
    if (row >= 3 && row <= 19) {
        const uint8_t v = copy.settings[row - 3u];
        switch (row) {
            case 3: std::snprintf(text, n, "%s", v == 1 ? "CUE" : "FIXT."); return;
            case 4: std::snprintf(text, n, "%s", v == 0 ? "STAGE" : v == 1 ? "TEXT" : "VALUES"); return;
            case 9: std::snprintf(text, n, "%s", off_on(v)); return;
            case 10: std::snprintf(text, n, "%s", v == 0 ? "DIGIT." : "PERC."); return;
            case 15:
            case 16: {
                const int step = v >= 1 && v <= kAutoNumberSteps ? v : 1;
                // Step s shows its first memory 500s - 499: step 1 shows 1, step 2 shows 501, step
                // 8 shows 3501. A value outside 1..8 shows as step 1.
                std::snprintf(text, n, "%d", 500 * step - 499);
                return;
            }
            default: std::snprintf(text, n, "%s", on_off(v)); return;
        }
    }
    if (row == 20) {
        std::snprintf(text, n, "%s", on_off(copy.extras[0]));
        return;
    }
    if (is_time_row(row)) {
        const unsigned t = copy.times[row - size_t{kFirstTimeRow}];
        if (t == kInfiniteTime_tenths) {
            std::snprintf(text, n, "infinite");
        } else {
            // 754 tenths gives 1 minute, 154 / 10 = 15 seconds and 4 tenths, written as "
            // 1m15.4s".
            std::snprintf(text, n, "%2um%2u.%1us", t / 600, (t % 600) / 10, (t % 600) % 10);
        }
        return;
    }
    if (row == kGlobalSettingsRows) {
        const uint8_t v = copy.extras[1];
        std::snprintf(text, n, "%s", v == 0 ? "NORMAL" : v == 1 ? "FULL" : "DISABLED");
        return;
    }
    // A row outside 1..26 gets an empty string.
    std::snprintf(text, n, "%s", "");
}

void change_global_setting(GlobalSettingsCopy& copy, uint8_t row) {
    // Row 4 and rows 15 and 16 are tested before the 3..19 range, so they cycle instead of
    // toggling. Time rows 21..25 are not handled here; edit_global_settings sends them to
    // edit_time.
    if (row == 1 || row == 2) {
        copy.show_defaults[row - 1u] = toggled(copy.show_defaults[row - 1u]);
    } else if (row == 4) {
        // VIEWMODE steps 1 TEXT, 2 VALUES, 0 STAGE and back to 1; any other value goes to 1.
        copy.settings[1] = next_of_three(copy.settings[1], 1);
    } else if (row == 15 || row == 16) {
        uint8_t& v = copy.settings[row - 3u];
        // Steps 1..8 and wraps from 8 to 1; a value outside that range also goes to 1.
        v = v >= 1 && v < kAutoNumberSteps ? static_cast<uint8_t>(v + 1) : 1;
    } else if (row >= 3 && row <= 19) {
        copy.settings[row - 3u] = toggled(copy.settings[row - 3u]);
    } else if (row == 20) {
        copy.extras[0] = toggled(copy.extras[0]);
    } else if (row == kGlobalSettingsRows) {
        copy.extras[1] = next_of_three(copy.extras[1], 1);
    }
}

uint16_t time_entry_result(uint16_t answer_tenths, uint16_t current_tenths, uint8_t kind) {
    // A cancelled entry keeps the current time, and an answer within kLongestCueTime_tenths is
    // taken as typed. A larger answer gives the kind's default, or the current time for an unknown
    // kind.
    if (answer_tenths == playback::kTimeEntryCancelled) return current_tenths;
    if (answer_tenths <= kLongestCueTime_tenths) return answer_tenths;
    return is_time_kind(kind) ? kTimeKinds[kind].default_tenths : current_tenths;
}

uint16_t edit_time(uint16_t current_tenths, uint8_t kind) {
    // An unknown kind returns the current time with no beep and nothing drawn.
    if (!is_time_kind(kind)) return current_tenths;
    const TimeKind& k = kTimeKinds[kind];
    beep_interruptible(800, 25);
    runtime::option_flags &= ~(runtime::OPT_CUE_PANEL | runtime::OPT_MEMORY_STATE_SHOWN);
    // Every key code from KEY_DIGIT_0 through KEY_BACK blinks while the time is typed, and the
    // same range is darkened afterwards.
    for (int16_t key = KEY_DIGIT_0; key <= KEY_BACK; ++key) set_key_led(key, LED_BLINK);
    blink_keys({KEY_ESC, KEY_ENTER});
    for (const int16_t key : {KEY_CLR, KEY_THRESHOLD, KEY_FADE_MODE, KEY_ADD_EVENTS, KEY_LAST, KEY_NEXT, KEY_GET_MEMORY}) {
        set_key_led(key, LED_OFF);
    }
    // The red box at x 2..124, y 282..314 holds the kind's name in the larger stroked size; a
    // light green box fills x 126..220 beside it.
    fill_box(2, 282, 124, 314, kRed);
    platform::_setcolor(kLightGrey);
    platform::_line(125, 282, 125, 314);
    set_text_style(kStrokedFont, platform::kHorizontalText, kKindNameSize);
    text_at(23, 288, kLightGrey, k.name);
    set_text_style(kStrokedFont, platform::kHorizontalText, kTextSize);
    fill_box(126, 282, 220, 314, kLightGreen);
    show_message("EDIT TIME (SECONDS)");

    const auto answer = static_cast<uint16_t>(
        playback::edit_timing_value(kLongestCueTime_min, k.prompt, static_cast<int16_t>(k.default_tenths)));
    const uint16_t result = time_entry_result(answer, current_tenths, kind);

    for (int16_t key = KEY_DIGIT_0; key <= KEY_BACK; ++key) set_key_led(key, LED_OFF);
    set_key_led(KEY_ESC, LED_OFF);
    set_key_led(KEY_ENTER, LED_OFF);
    redraw_cue_panel();
    return result;
}

void edit_tracing_mode(uint8_t page) {
    // Returns for an open timecode screen or a page outside 1..kCuePages.
    if (timecode_screen_open() || page < 1 || page > setup::kCuePages) return;
    open_frame_editor(false);
    FourBytes values = {setup::setup_data.u8(kGlobalAutoprepare), setup::setup_data.u8(kGlobalAutotrace),
                        setup::setup_data.u8(page_prepare_field(page)), setup::setup_data.u8(page_trace_field(page))};
    draw_tracing_mode_editor(page);
    uint8_t row = 1;
    digits_off();
    draw_tracing_mode_values(row, values);

    for (;;) {
        const int16_t key = read_editor_key({KEY_UP, KEY_DOWN, KEY_ESC, KEY_ENTER, KEY_EDIT_ITEM});
        if (key == KEY_ESC) break;
        if (key == KEY_ENTER) {
            // ENTER writes the two global bytes and the page's two bytes, then saves with the
            // former setup as the rollback copy.
            const setup::SetupData former = setup::setup_data;
            setup::setup_data.set_u8(kGlobalAutoprepare, values[0]);
            setup::setup_data.set_u8(kGlobalAutotrace, values[1]);
            setup::setup_data.set_u8(page_prepare_field(page), values[2]);
            setup::setup_data.set_u8(page_trace_field(page), values[3]);
            save_setup_or_keep(former);
            // The cue page title is redrawn only when the cue screen is shown.
            if (cue_screen_shown()) draw_cue_page_title(kCuePageTitleColour);
            break;
        }
        if (key == KEY_UP && row > 1) --row;
        if (key == KEY_DOWN && row < 4) ++row;
        if (key == KEY_EDIT_ITEM) {
            uint8_t& v = values[row - 1u];
            // The page rows go ON, OFF, DEFAULT; a stray value shows OFF and goes on to DEFAULT.
            v = row <= 2 ? toggled(v) : next_of_three(v, 0);
        }
        if (key == KEY_UP || key == KEY_DOWN || key == KEY_EDIT_ITEM) draw_tracing_mode_values(row, values);
    }
    leave_frame_editor();
}

void edit_solo_memory() {
    if (timecode_screen_open()) return;
    open_frame_editor(false);
    const int16_t stored = setup::setup_data.i16(setup::kSetupSoloMemory);
    // A stored value outside 1..kHighestSoloMemory is shown and edited as 0, DEFAULT.
    int16_t memory = stored >= 1 && stored <= kHighestSoloMemory ? stored : 0;
    draw_solo_memory_editor();
    digits_off();
    draw_solo_memory_value(memory);

    for (;;) {
        const int16_t key = read_editor_key({KEY_ESC, KEY_ENTER, KEY_EDIT_ITEM});
        if (key == KEY_ESC) break;
        if (key == KEY_ENTER) {
            const setup::SetupData former = setup::setup_data;
            // Stores 0 when no memory is chosen.
            setup::setup_data.set_i16(setup::kSetupSoloMemory, memory);
            save_setup_or_keep(former);
            playback::draw_cue_info_line();
            break;
        }
        if (key == KEY_EDIT_ITEM) {
            memory = ask_solo_memory();
            draw_solo_memory_value(memory);
        }
    }
    leave_frame_editor();
    // After the editor closes, the STEP LED is set from the fixture step bit. MODE_SOLO_MEMORY is
    // then set from setup_data as it stands after the save, so a save rolled back on a refusal
    // leaves the bit matching the restored value.
    set_key_led(KEY_STEP, (runtime::mode_flags & runtime::MODE_FIXTURE_STEP) != 0 ? LED_ON : LED_OFF);
    const bool solo = setup::setup_data.i16(setup::kSetupSoloMemory) >= 1;
    runtime::mode_flags = (runtime::mode_flags & ~runtime::MODE_SOLO_MEMORY) | (solo ? runtime::MODE_SOLO_MEMORY : 0);
}

void edit_fan_mode() {
    if (timecode_screen_open()) return;
    open_frame_editor(true);
    // A shape outside 1..kFanShapes counts as none in force, and the selection then starts at
    // shape 1.
    const int16_t shape = programmer::fan_shape;
    const uint8_t in_force = shape >= 1 && shape <= kFanShapes ? static_cast<uint8_t>(shape) : 0;
    uint8_t selected = in_force != 0 ? in_force : 1;
    draw_fan_mode_editor();
    digits_off();
    draw_fan_mode_values(selected, in_force);

    for (;;) {
        const int16_t key = read_editor_key({KEY_UP, KEY_DOWN, KEY_ESC, KEY_ENTER});
        if (key == KEY_ESC) break;
        if (key == KEY_ENTER) {
            // ENTER puts the fan edit mode into the edit-mode field of mode_flags and sets
            // fan_shape; nothing is written to disk here.
            runtime::mode_flags = (runtime::mode_flags & ~runtime::MODE_EDIT_MODE) |
                                  (static_cast<uint32_t>(kEditModeFan) << kEditModeShift);
            programmer::fan_shape = selected;
            playback::draw_cue_info_line();
            break;
        }
        // The selection stays within 1..kFanShapes, and only UP and DOWN redraw.
        if (key == KEY_UP && selected > 1) --selected;
        if (key == KEY_DOWN && selected < kFanShapes) ++selected;
        if (key == KEY_UP || key == KEY_DOWN) draw_fan_mode_values(selected, in_force);
    }
    leave_frame_editor();
}

}  // namespace ui
