/*
 * Draws and drives the macro-edit panel: the function faders that show a fixture's macro values,
 * the numbered key map and grid of each picker step, and the header of the current grouping.
 * refresh_macro_faders copies the current fixture's stored values into the macro wheel states, the
 * fader widgets and, when present, the function belts, while apply_macro_wheel moves one wheel and
 * passes some of them to reapply_macro. The picker drawn depends on runtime::macro_fader.
 * draw_macro_picker_titles paints the key map and sets the fixture key LEDs, and
 * draw_macro_picker_grid paints the cells. Both keep the drawn area as a picture in file-level
 * vectors and put it back on later calls, until reset_macro_panel_globals empties them.
 */
#include "programmer/macro_panel.h"

#include <algorithm>
#include <cstdio>
#include <span>
#include <vector>

#include "datafiles/definition_files.h"
#include "platform/colours.h"
#include "platform/graphics.h"
#include "programmer/effect_macros.h"
#include "programmer/fader_panel.h"
#include "programmer/fixture_groups.h"
#include "programmer/groupings.h"
#include "programmer/function_belts.h"
#include "programmer/predefined_pickers.h"
#include "runtime/card_discovery.h"
#include "runtime/console_state.h"
#include "runtime/key_codes.h"
#include "runtime/key_leds.h"
#include "runtime/mouse_input.h"
#include "ui/fader_widget.h"
#include "ui/helpers.h"
#include "ui/panel_modes.h"
#include "ui/panels.h"

namespace programmer {

// Per-fader factor passed with a stored value to parameter_to_wheel_value, indexed by fader number
// from 1; entry 0 is not read by the loops below.
const std::array<double, 8> macro_fader_scale = {0.0, 1.0, 2.0 / 3.0, 2.0 / 3.0, 2.0 / 3.0, 1.0, 1.0, 2.0 / 3.0};

namespace {

// Picture kinds of the key-map box (macro, wave and loop share one) and of
// the grids (one per step).
enum KeyMapKind : int { kKeyMapList, kKeyMapModes, kKeyMapGroupings, kKeyMapKinds };
// Steps 1, 5 and 6 share one key-map picture because all three have the same 70 choices, but each
// step has its own grid, since the cell texts differ.
enum GridKind : int { kGridMacros, kGridModes, kGridWaves, kGridLoops, kGridGroupings, kGridKinds };

// Kept for the program once drawn: a picker is shown again from its picture.
std::array<std::vector<uint8_t>, kKeyMapKinds> key_map_pictures;
// An empty vector means the area has not been captured yet, or its capture failed.
std::array<std::vector<uint8_t>, kGridKinds> grid_pictures;

using namespace platform::colours;
constexpr int kLevelTop = 255;
constexpr int kManyChoices = 70;
constexpr int kModeChoices = 12;
constexpr int kGroupingChoices = 21;
// Cell 21 is both the last choice of the grouping step and its NONE cell, shown when no grouping
// 1..20 is current.
constexpr int kNoGroupingCell = 21;
constexpr int kLastGrouping = 20;
constexpr int kColumns = 6;
constexpr int kKeyMapRight = 221, kKeyMapBottom = 220;
constexpr int kGridRight = 639, kGridBottom = 479;
// Font and sizes passed to ui::set_text_style; draw_grid sets kTextSize, and a cell that needs
// kLargeTextSize must set kTextSize again afterwards.
constexpr int kStrokedFont = 2;
constexpr int16_t kTextSize = 4;
constexpr int16_t kLargeTextSize = 7;

// The grouping step's cells beyond the 21 groupings.
constexpr std::array<int16_t, 5> kGroupingExtraCells = {23, 25, 28, 31, 32};

// Entries 0 and 1 are empty: fader 1's label is written by refresh_macro_faders as the macro
// number.
constexpr std::array<const char*, kMacroFaderCount + 1> kFaderLabels = {"", "", "SWING", "SPEED", "MODE",
                                                                      "DELAY", "SHIFT", "WAIT"};

bool has_belts() { return runtime::hw_option_flags.function_belts != 0; }

int key_map_kind(int16_t step) {
    if (step == 4) return kKeyMapModes;
    if (step == kGroupingStep) return kKeyMapGroupings;
    return kKeyMapList;
}

int grid_kind(int16_t step) {
    switch (step) {
        case 4: return kGridModes;
        case 5: return kGridWaves;
        case 6: return kGridLoops;
        case kGroupingStep: return kGridGroupings;
        default: return kGridMacros;
    }
}

const char* picker_title(int16_t step) {
    switch (step) {
        case 4: return "PREDEFINED EFFECT-MODES";
        case 5: return "PREDEFINED WAVE-EFFECTS";
        case 6: return "PREDEFINED LOOP-EFFECTS";
        case kGroupingStep: return "PREDEFINED GROUPINGS";
        default: return "PREDEFINED MACROS";
    }
}

// Left x of each title in the key map's top strip, chosen per title length.
int16_t picker_title_x(int16_t step) {
    if (step == 1) return 45;
    if (step == kGroupingStep) return 35;
    return 20;
}

// Saves the area into the picture; a picture that cannot be taken is left
// empty, so the next call draws the area again.
void keep_picture(std::vector<uint8_t>& picture, int left, int top, int right, int bottom) {
    // The buffer is sized by _imagesize and zero-filled before _getimage writes into it, so a
    // failed capture leaves an empty vector rather than a partial one.
    picture.assign(platform::_imagesize(left, top, right, bottom), 0);
    if (!platform::_getimage(left, top, right, bottom, std::span<uint8_t>(picture))) picture.clear();
}

void put_picture(const std::vector<uint8_t>& picture, int left, int top) {
    platform::_putimage(left, top, std::span<const uint8_t>(picture), platform::kCopyPut);
}

// A wheel runs 0..255 but the widget shows a third of it, rounded up, so 255 gives 85 and 4 gives
// 2. The widget is written only when that third changes, and wheel.shown remembers the last value
// written.
void write_fader_position(int k, runtime::WheelState& wheel) {
    const uint8_t q = ui::divide_by_3_round_up(wheel.value);
    if (q == wheel.shown) return;
    set_fader_widget_value(static_cast<int16_t>(k), q);
    wheel.shown = q;
}

// ---------------------------------------------------------------- the grid

struct CellBox {
    int left, top, right, bottom;
};

// Cells are numbered from 1, row by row, in kColumns columns. Cell 8 is row 2, column 2. Each box
// ends 4 pixels before the next one starts, which leaves a gap for the grid line.
CellBox cell_box(int cell, int h) {
    const int row = (cell - 1) / kColumns + 1;
    const int column = (cell - 1) % kColumns + 1;
    return {(column - 1) * kCellWidth + 232, (row - 1) * h + 108, column * kCellWidth + 228, row * h + 104};
}

constexpr int kNumberBoxSide = 14;
constexpr int kShortLinePitch = 11;  // capitals 7 pixels high, 4 apart
// The grouping list, drawn over the grid, fills a grouping's cell from 26
// pixels below its top.
constexpr int kGroupingListTop = 26;

// One or two lines of stroked text centred in a tall cell.
void centred_lines(const CellBox& box, const char* first, const char* second, int16_t colour) {
    platform::_setcolor(colour);
    // The two pixels added to the text height are the spacing between the two lines.
    const int line_height = platform::_textheight("M") + 2;
    const int lines = second != nullptr ? 2 : 1;
    // Starts half of the total text height above the cell's vertical centre, so one line or two
    // both sit centred.
    int y = (box.top + box.bottom) / 2 - lines * line_height / 2;
    for (const char* text : {first, second}) {
        if (text == nullptr) continue;
        const int x = (box.left + box.right) / 2 - platform::_textwidth(text) / 2;
        platform::_outtextxy(x, y, text);
        y += line_height;
    }
}

// One or two lines in the band of the given height from the cell's top,
// right of the number box: a short cell, or a grouping's cell above the
// grouping list. Centred by their ink (capitals take the upper half of the
// font's height).
void lines_beside_number_box(const CellBox& box, int band, const char* first, const char* second, int16_t colour) {
    platform::_setcolor(colour);
    // Centring uses the capitals' ink, not the full font height. If _textheight("M") were 14, ink
    // is 7, and two lines in a 26-pixel band start at top + (26 - 11 - 7) / 2 = top + 4.
    const int ink = platform::_textheight("M") / 2;
    const int lines = second != nullptr ? 2 : 1;
    // Horizontal centre of the part of the cell right of the number box.
    const int centre = (box.left + kNumberBoxSide + box.right) / 2;
    int y = box.top + (band - (lines - 1) * kShortLinePitch - ink) / 2;
    for (const char* text : {first, second}) {
        if (text == nullptr) continue;
        platform::_outtextxy(centre - platform::_textwidth(text) / 2, y, text);
        y += kShortLinePitch;
    }
}

// The texts of a cell of the step's picker: beside the number box in the
// short rows, centred in the tall ones.
void cell_lines(int16_t step, const CellBox& box, const char* first, const char* second, int16_t colour) {
    // In short rows the band is the whole cell height, inclusive of both edges.
    if (macro_picker_row_height(step) == kShortRow) {
        lines_beside_number_box(box, box.bottom - box.top + 1, first, second, colour);
    } else {
        centred_lines(box, first, second, colour);
    }
}

void number_box(const CellBox& box, int cell, int16_t colour) {
    ui::fill_box(static_cast<int16_t>(box.left), static_cast<int16_t>(box.top),
                 static_cast<int16_t>(box.left + kNumberBoxSide - 1), static_cast<int16_t>(box.top + kNumberBoxSide - 1),
                 colour);
    char number[16];
    // The number is left-justified in two places, so one-digit and two-digit numbers start at the
    // same x.
    std::snprintf(number, sizeof number, "%-2d", cell);
    ui::draw_bitmap_text(static_cast<int16_t>(box.left + 1), static_cast<int16_t>(box.top + 3), kWhite, number);
}

// The sketch of waveform pair p (1..6): the first three curved, the last
// three in straight lines, over a dotted cross.
void mode_sketch(const CellBox& box, int cell) {
    const int cx = (box.left + box.right) / 2;
    const int cy = (box.top + box.bottom) / 2;
    constexpr int kHalf = 20, kAmplitude = 12;
    platform::_setcolor(kLightCyan);
    // The cross is dotted, and the style is set back to solid before the waveform, so the waveform
    // and any later line drawn by other code are solid.
    platform::_setlinestyle(platform::kDottedLine, 0, platform::kNormalWidth);
    platform::_line(box.left + 4, cy, box.right - 4, cy);
    platform::_line(cx, box.top + 16, cx, box.bottom - 16);
    platform::_setlinestyle(platform::kSolidLine, 0, platform::kNormalWidth);
    platform::_setcolor(kLightGreen);
    // Two cells share each waveform: cells 1 and 2 give pair 1, cells 11 and 12 give pair 6. The
    // odd cell of a pair gets the right-pointing arrow and the even cell the left-pointing one.
    const int pair = (cell + 1) / 2;
    const int l = cx - kHalf, r = cx + kHalf, up = cy - kAmplitude, down = cy + kAmplitude;
    switch (pair) {
        case 1:  // sine
            platform::_ellipse(cx - kHalf / 2, cy, 0, 180, kHalf / 2, kAmplitude);
            platform::_ellipse(cx + kHalf / 2, cy, 180, 360, kHalf / 2, kAmplitude);
            break;
        case 2:  // humps
            platform::_ellipse(cx - kHalf / 2, cy, 0, 180, kHalf / 2, kAmplitude);
            platform::_ellipse(cx + kHalf / 2, cy, 0, 180, kHalf / 2, kAmplitude);
            break;
        case 3:  // troughs
            platform::_ellipse(cx - kHalf / 2, cy, 180, 360, kHalf / 2, kAmplitude);
            platform::_ellipse(cx + kHalf / 2, cy, 180, 360, kHalf / 2, kAmplitude);
            break;
        case 4:  // square
            platform::_line(l, up, cx, up);
            platform::_line(cx, up, cx, down);
            platform::_line(cx, down, r, down);
            break;
        case 5:  // pulse up
            platform::_line(l, cy, cx, cy);
            platform::_line(cx, cy, cx, up);
            platform::_line(cx, up, r, up);
            break;
        default:  // pulse down
            platform::_line(l, cy, cx, cy);
            platform::_line(cx, cy, cx, down);
            platform::_line(cx, down, r, down);
            break;
    }
    platform::_setcolor(kYellow);
    const char* arrow = cell % 2 == 1 ? "---->" : "<----";
    platform::_outtextxy(cx - platform::_textwidth(arrow) / 2, box.bottom - 14, arrow);
}

void cell_texts(int16_t step, const CellBox& box, int cell) {
    char first[32];
    char second[32];
    switch (step) {
        case 1: {
            // The macro table is indexed by the cell number itself, and each name line is cut to 8
            // characters. An empty second line gives a single centred line.
            const datafiles::EffectMacro& macro = datafiles::effect_macro_table[static_cast<size_t>(cell)];
            std::snprintf(first, sizeof first, "%.8s", macro.name_line1.data());
            std::snprintf(second, sizeof second, "%.8s", macro.name_line2.data());
            cell_lines(step, box, first, second[0] != '\0' ? second : nullptr, kLightCyan);
            break;
        }
        case 4: mode_sketch(box, cell); break;
        case 5:
        case 6: {
            // Cells past kSpreadChoices are random variants that restart at 1. For step 5, cell
            // kSpreadChoices + 3 shows "PER 3" over "RANDOM", while cell 3 shows "WAVE" over "PER
            // 3".
            const bool random = cell > kSpreadChoices;
            const int n = random ? cell - kSpreadChoices : cell;
            std::snprintf(second, sizeof second, step == 5 ? "PER %-2d" : "BY %-2d ", n);
            if (random) {
                cell_lines(step, box, second, "RANDOM", kLightCyan);
            } else {
                cell_lines(step, box, step == 5 ? "WAVE  " : "STEP  ", second, kLightCyan);
            }
            break;
        }
        // Only the grouping step reaches this branch with active cells, since other steps have no
        // choices here.
        default:
            if (cell <= kLastGrouping) {
                std::snprintf(second, sizeof second, "** %-2d **", cell);
                // Groupings 1..20 put their text in the top 26 pixels, because the grouping list
                // is drawn below it later.
                lines_beside_number_box(box, kGroupingListTop, "GROUPING", second, kLightCyan);
            } else if (cell == kNoGroupingCell) {
                centred_lines(box, "GROUPING", "NONE", kLightRed);
            } else if (cell == 23) {
                centred_lines(box, "SELECT", "FIXTURES", kLightRed);
            } else if (cell == 31 || cell == 32) {
                ui::set_text_style(kStrokedFont, 0, kLargeTextSize);
                centred_lines(box, cell == 31 ? "EDIT" : "CLEAR", nullptr, kLightRed);
                // Restores the size draw_grid set, so later cells are not drawn large.
                ui::set_text_style(kStrokedFont, 0, kTextSize);
            }
            break;  // 25 and 28 carry the grouping list's WAVE and STEP boxes
    }
}

void draw_grid(int16_t step) {
    // The row height decides the layout: short rows give 72 cells, tall rows give 36 cells, always
    // in 6 columns.
    const int h = macro_picker_row_height(step);
    ui::fill_box(kGridLeft, kGridTop, kGridRight, kGridBottom, kBlack);
    platform::_setcolor(kLightGrey);
    platform::_rectangle(kGridLeft, kGridTop, kGridRight, kGridBottom);
    platform::_rectangle(kGridLeft + 1, kGridTop + 1, kGridRight - 1, kGridBottom - 1);
    // Each line runs through the middle of the 3-pixel gap that cell_box leaves between cells. A
    // row ending at row*h+104 is followed by one starting at row*h+108, with the line at
    // row*h+106.
    for (int x = 298; x < kGridRight; x += kCellWidth) platform::_line(x, kGridTop, x, kGridBottom);
    for (int y = 106 + h; y < kGridBottom; y += h) platform::_line(kGridLeft, y, kGridRight, y);
    ui::set_text_style(kStrokedFont, 0, kTextSize);
    const int cells = h == kShortRow ? 72 : 36;
    for (int cell = 1; cell <= cells; ++cell) {
        const CellBox box = cell_box(cell, h);
        if (macro_picker_cell_active(step, static_cast<int16_t>(cell))) {
            ui::fill_box(static_cast<int16_t>(box.left), static_cast<int16_t>(box.top), static_cast<int16_t>(box.right),
                         static_cast<int16_t>(box.bottom), kDarkGrey);
            cell_texts(step, box, cell);
            number_box(box, cell, kMagenta);
        } else {
            // Cells outside the step's choices are hatched and show NOT USED, with a dark grey
            // number box.
            platform::_setfillstyle(platform::kCloseDotFill, kLightGrey);
            platform::_bar(box.left, box.top, box.right, box.bottom);
            cell_lines(step, box, "NOT USED", nullptr, kWhite);
            number_box(box, cell, kDarkGrey);
        }
    }
}

}  // namespace

void reset_macro_panel_globals() {
    // Swapping with a temporary frees the pictures' memory, which clear() alone would keep, and
    // the next draw then rebuilds each area from scratch.
    for (std::vector<uint8_t>& picture : key_map_pictures) std::vector<uint8_t>().swap(picture);
    for (std::vector<uint8_t>& picture : grid_pictures) std::vector<uint8_t>().swap(picture);
}

void build_macro_panel() {
    // Widgets past the macro faders are erased to the panel's green. The rest are given colours,
    // number and label, and shown only if they are not already shown.
    for (int i = 1; i <= ui::kFunctionFaderWidgets; ++i) {
        ui::FaderWidget& widget = ui::function_fader_widgets[static_cast<size_t>(i)];
        if (i > kMacroFaderCount) {
            ui::erase_fader_widget(widget, kGreen);
            continue;
        }
        ui::set_fader_widget_colours(widget, kLightGrey, kDarkGrey, kWhite, kLightGreen, kDarkGrey, kBlack, kRed);
        if (widget.shown == 0) ui::show_fader_widget(widget);
        ui::set_fader_widget_number(widget, static_cast<int16_t>(i));
        ui::set_fader_widget_label(widget, kFaderLabels[static_cast<size_t>(i)]);
    }
    ui::draw_bitmap_text(450, 20, kRed, "MACRO EDIT");
}

void draw_macro_grouping_header() {
    // Clears the header area first, because the lines below vary in length and would otherwise
    // leave old text behind.
    ui::fill_box(450, 29, 550, 70, kGreen);
    const int g = runtime::current_grouping;
    const Grouping& grouping = current_grouping_record();
    char text[32];
    // The GROUP line appears only for groupings 1..20. A record with no name shows dashes, and one
    // with no subgroups shows EMPTY instead of a count.
    if (g >= 1 && g <= kLastGrouping) {
        std::snprintf(text, sizeof text, "GROUP %d", g);
        ui::draw_bitmap_text(450, 30, kRed, text);
    }
    std::snprintf(text, sizeof text, "%.10s", grouping.name.data());
    ui::draw_bitmap_text(450, 40, kRed, text[0] != '\0' ? text : "---------");
    if (grouping.subgroup_count == 0) {
        ui::draw_bitmap_text(450, 50, kRed, "EMPTY");
    } else {
        std::snprintf(text, sizeof text, "%d Defs", grouping.subgroup_count);
        ui::draw_bitmap_text(450, 50, kRed, text);
    }
}

void refresh_macro_faders() {
    const int f = runtime::current_fixture;
    // No fixture in the range 1..kFixtures leaves the faders as they are.
    if (f < 1 || f > kFixtures) return;
    for (int k = 1; k <= kMacroFaderCount; ++k) {
        runtime::WheelState& wheel = runtime::wheel_states.macro_faders[static_cast<size_t>(k)];
        // Both the stored value and its scaled wheel value are kept. The wheel value is what the
        // widget and the belts show.
        wheel.raw = macro_states[static_cast<size_t>(f)][static_cast<size_t>(k)];
        wheel.value = parameter_to_wheel_value(wheel.raw, macro_fader_scale[static_cast<size_t>(k)]);
        write_fader_position(k, wheel);
        // The macro-number fader's label shows the macro, or NO MACRO for any value outside
        // 1..kMacroCount, such as 0.
        if (k == kMacroNumber) {
            char label[32];
            if (wheel.raw >= 1 && wheel.raw <= kMacroCount) {
                std::snprintf(label, sizeof label, "MACRO %d", wheel.raw);
            } else {
                std::snprintf(label, sizeof label, "NO MACRO");
            }
            set_fader_label(1, label, kLightCyan);
        }
        if (has_belts()) set_function_belt(static_cast<int16_t>(k), static_cast<uint8_t>(wheel.value));
    }
}

void apply_macro_wheel(int16_t k, int16_t delta) {
    if (k < 1 || k > kMacroFaderCount) return;
    runtime::WheelState& wheel = runtime::wheel_states.macro_faders[static_cast<size_t>(k)];
    // A positive delta lowers the value. The result is held in 0..255, so a value of 3 with delta
    // 5 becomes 0. The stored value is not changed here.
    wheel.value = static_cast<int16_t>(std::clamp(wheel.value - delta, 0, kLevelTop));
    write_fader_position(k, wheel);
    // Only swing, speed, mode and wait are reapplied at once; the other faders only move their
    // display.
    if (k == kMacroSwing || k == kMacroSpeed || k == kMacroMode || k == kMacroWait) reapply_macro(k, wheel.value);
}

// The number of choices is the key to the layout: 70 gives short rows, anything else tall rows,
// and 0 leaves every cell unused except the grouping extras.
int16_t macro_picker_choices(int16_t step) {
    switch (step) {
        case 1:
        case 5:
        case 6: return kManyChoices;
        case 4: return kModeChoices;
        case kGroupingStep: return kGroupingChoices;
        default: return 0;
    }
}

int16_t macro_picker_row_height(int16_t step) {
    return macro_picker_choices(step) == kManyChoices ? kShortRow : kTallRow;
}

// The grouping step also activates its extra cells 23, 25, 28, 31 and 32 beyond its 21 choices.
bool macro_picker_cell_active(int16_t step, int16_t cell) {
    if (cell >= 1 && cell <= macro_picker_choices(step)) return true;
    return step == kGroupingStep &&
           std::find(kGroupingExtraCells.begin(), kGroupingExtraCells.end(), cell) != kGroupingExtraCells.end();
}

void draw_macro_picker_titles() {
    const int16_t step = runtime::macro_fader;
    const int choices = macro_picker_choices(step);
    std::vector<uint8_t>& picture = key_map_pictures[static_cast<size_t>(key_map_kind(step))];
    // The key map is built as 10 columns by 7 rows of 22-by-30 boxes. Number n sits at x =
    // 22*column - 18, y = 30*row - 10, so 11 is drawn at (4, 50). Numbers past the step's choices
    // are dimmed.
    if (picture.empty()) {
        ui::fill_box(0, 0, kKeyMapRight, 9, kBlack);
        ui::fill_box(0, 10, kKeyMapRight, kKeyMapBottom, kDarkGrey);
        platform::_setcolor(kLightGrey);
        platform::_rectangle(1, 10, kKeyMapRight, kKeyMapBottom);
        for (int i = 0; i <= 10; ++i) platform::_line(22 * i + 1, 10, 22 * i + 1, kKeyMapBottom);
        for (int i = 0; i <= 7; ++i) platform::_line(1, 30 * i + 10, kKeyMapRight, 30 * i + 10);
        for (int n = 1; n <= kManyChoices; ++n) {
            const int column = (n - 1) % 10 + 1;
            const int row = (n - 1) / 10 + 1;
            char number[16];
            std::snprintf(number, sizeof number, "%2d", n);
            ui::draw_bitmap_text(static_cast<int16_t>(22 * column - 18), static_cast<int16_t>(30 * row - 10),
                                 n <= choices ? kLightCyan : kLightBlue, number);
        }
        // The picture is taken before the title is drawn, so the one picture shared by steps 1, 5
        // and 6 carries no title and each step writes its own.
        keep_picture(picture, 0, 0, kKeyMapRight, kKeyMapBottom);
    } else {
        put_picture(picture, 0, 0);
    }
    ui::draw_bitmap_text(picker_title_x(step), 0, kLightBlue, picker_title(step));
    // Every key 1..70 is lit or turned off, so keys left lit by a step with more choices go dark.
    for (int16_t key = 1; key <= kManyChoices; ++key) {
        runtime::set_key_led(runtime::fixture_key(key),
                             macro_picker_cell_active(step, key) ? runtime::LED_ON_BOTH : runtime::LED_OFF);
    }
    ui::fill_box(2, 221, 220, 234, kRed);
    // Opening the picker clears the point-cue and fixture panel flags and marks the picker as
    // open.
    runtime::option_flags &= ~(runtime::OPT_POINTCUE_PANEL | runtime::OPT_FIXTURE_PANEL);
    runtime::option_flags |= runtime::OPT_PICKER_OPEN;
}

void draw_macro_picker_grid() {
    const int16_t step = runtime::macro_fader;
    std::vector<uint8_t>& picture = grid_pictures[static_cast<size_t>(grid_kind(step))];
    if (picture.empty()) {
        draw_grid(step);
        keep_picture(picture, kGridLeft, kGridTop, kGridRight, kGridBottom);
    } else {
        put_picture(picture, kGridLeft, kGridTop);
    }
    // The grouping list and the current grouping's frame depend on live data, so they are drawn
    // over the grid after the picture is put back and never become part of it.
    if (step == kGroupingStep) {
        draw_grouping_list();
        const int g = runtime::current_grouping;
        // The current grouping's own cell is framed, or cell 21 (NONE) when there is none.
        // Grouping 8 gives column 2, row 2.
        const int cell = g >= 1 && g <= kLastGrouping ? g : kNoGroupingCell;
        // The cursor is hidden during the frame and number drawing, then set back to its earlier
        // state, so a cursor that was hidden stays hidden.
        const int16_t shown = runtime::mouse_cursor_shown;
        runtime::show_mouse_cursor(0);
        frame_picker_cell(static_cast<int16_t>((cell - 1) % kColumns + 1), static_cast<int16_t>((cell - 1) / kColumns + 1),
                          kYellow);
        draw_picker_cell_number(static_cast<int16_t>(cell), kYellow);
        runtime::set_key_led(runtime::fixture_key(cell), runtime::LED_ON_2);
        runtime::show_mouse_cursor(shown);
    }
    runtime::option_flags &= ~(runtime::OPT_SCREEN_FIELD | runtime::OPT_FIXTURE_PANEL_RESTORED |
                               runtime::OPT_TABLE_VIEW | runtime::OPT_ANALOGUE_VIEW | runtime::OPT_SEQUENCE_PANEL);
    runtime::option_flags |= runtime::OPT_PICKER_GRID;
    // The finished panel, including the grouping overlay, is saved as the panel picture after the
    // flags are set.
    ui::save_panel_picture();
}

}  // namespace programmer
