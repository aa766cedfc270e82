/*
 * Shows and runs the predefined picker for the selected fader of the channel, generator or figure
 * bank. picker_of maps a bank and fader to a Picker giving the kind, offered cell count, row
 * height and title. draw_grid and draw_titles put up the right-hand grid and the top-left key map
 * from per-kind pictures, then draw sub-function entries and grouping marks over them. run_picker
 * loops until it returns. Mouse clicks and fixture keys pick cells, fader keys switch the target
 * fader, and releasing PREDEFINED closes the picker unless it was latched. Any other key above the
 * fixture keys, except a few, ends the picker and is returned to the caller.
 */
#include "programmer/predefined_pickers.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <span>
#include <string>

#include "datafiles/library_files.h"
#include "memcheck/memcheck.h"
#include "platform/colours.h"
#include "platform/graphics.h"
#include "programmer/channel_generators.h"
#include "programmer/effect_panels.h"
#include "programmer/fader_panel.h"
#include "programmer/fixture_groups.h"
#include "programmer/groupings.h"
#include "programmer/function_belts.h"
#include "programmer/function_page.h"
#include "programmer/library_values.h"
#include "programmer/pantilt_figures.h"
#include "runtime/card_discovery.h"
#include "runtime/console_state.h"
#include "runtime/fixture_tables.h"
#include "runtime/key_codes.h"
#include "runtime/key_leds.h"
#include "runtime/key_reader.h"
#include "runtime/main_loop.h"
#include "runtime/mouse_input.h"
#include "runtime/timers.h"
#include "setup/fixture_type.h"
#include "ui/helpers.h"
#include "ui/panel_modes.h"

namespace programmer {

namespace {

// One value per picker. none means the fader has no picker, and each value also indexes the
// per-kind picture arrays.
enum class Kind { none, subfunctions, generator_modes, figure_modes, waves, loops, rotates, lissajous, polygons, groupings };

// offered is the highest offered cell, title_x the title's x position.
struct Picker {
    Kind kind = Kind::none;
    int offered = 0;
    int16_t row_height = kPickerTallRow;
    const char* title = "";
    int16_t title_x = 20;
};

// Grid lines and the dots of unused cells use this colour.
constexpr int16_t kGrey = 7;
using namespace platform::colours;
// The grid's screen box, used for drawing and for the click hit test.
constexpr int16_t kGridLeft = 229, kGridTop = 105, kGridRight = 639, kGridBottom = 479;
constexpr int16_t kColumnWidth = 68;
constexpr int16_t kNumberBox = 13;
constexpr int kGeneratorModes = 12;
constexpr int kFigureModes = 2;
// Wave, loop and rotate pickers offer 70 cells: 1..35 plain and 36..70 random with k − 35.
constexpr int kSpreadCells = 70;
// Grouping cells: 1..20 are the groupings, 21 is none, then select, wave, step, edit and clear at
// 23, 25, 28, 31 and 32.
constexpr int kNoGrouping = 21;
constexpr int kSelectGroupingCell = 23, kWaveCell = 25, kStepCell = 28, kEditCell = 31, kClearCell = 32;
constexpr int kLastGrouping = 20;
// Caps the sub-function entries and splits the 70-cell pickers in half.
constexpr int kMaxEntries = 35;
// The generator and figure faders with a picker.
constexpr int16_t kModeFader = 4, kGeneratorDelayFader = 5, kGeneratorShiftFader = 6;
constexpr int16_t kFigure1Fader = 5, kFigure2Fader = 6, kRotateFader = 7, kFigureDelayFader = 8,
                  kFigureShiftFader = 9;
// Fader 16 opens the grouping picker in both the generator and the figure bank.
constexpr int16_t kGroupingFader = 16;

bool flag(uint32_t word, uint32_t bits) { return (word & bits) != 0; }
bool pantilt_mode() { return flag(runtime::mode_flags, runtime::MODE_TRACKERBALL_PANTILT); }

const setup::FixtureTypeDef* current_type() { return setup::type_def_of_index(runtime::current_fixture_type); }

// True only when the current type has both a pan and a tilt function.
bool has_pan_and_tilt() {
    const setup::FixtureTypeDef* type = current_type();
    return type != nullptr && type->named(setup::NamedFunction::pan) != 0 && type->named(setup::NamedFunction::tilt) != 0;
}

// The channel of bank 0's fader f on the shown function page.
int channel_of_fader(int fader) { return runtime::function_page * kFadersPerFunctionPage + fader - kFadersPerFunctionPage; }
// Bank 0's selected fader gives the channel whose sub-functions the picker shows, in both bank 0
// and generator bank fader 1.
int selected_channel() { return channel_of_fader(runtime::selected_fader_bank0); }

// The type tables are indexed by type + 1 and channel − 1. Out-of-range input gives 0 entries.
int entry_count(int channel) {
    const int type = runtime::current_fixture_type;
    if (type < 0 || type >= runtime::kTypes || channel < 1 || channel > runtime::kTypeChannels) return 0;
    return std::min<int>(runtime::type_predefined_counts[static_cast<size_t>(type + 1)][static_cast<size_t>(channel - 1)],
                         kMaxEntries);
}

// Returns the bank's selected-fader variable itself, so callers can both read and write it. Any
// unknown bank maps to bank 0.
int16_t& bank_fader(int16_t bank) {
    switch (bank) {
        case kGeneratorBank: return runtime::selected_fader_bank1;
        case kFigureBank: return runtime::selected_fader_bank2;
        default: return runtime::selected_fader_bank0;
    }
}

Picker picker_of(int16_t bank, int16_t fader) {
    const Picker entries{Kind::subfunctions, 0, kPickerTallRow, "SUB-FUNCTIONS", 60};
    const Picker groupings{Kind::groupings, kSelectGroupingCell, kPickerTallRow, "PREDEFINED GROUPINGS", 20};
    if (bank == kChannelBank) {
        // A channel-bank fader needs a function channel and at least one predefined entry, or it
        // has no picker.
        if (fader < 1 || fader > kPanelFaders || channel_of_fader(fader) > runtime::function_count) return {};
        Picker p = entries;
        p.offered = entry_count(channel_of_fader(fader));
        return p.offered > 0 ? p : Picker{};
    }
    // Generator fader 1 shows the sub-functions of bank 0's selected channel.
    if (bank == kGeneratorBank) {
        switch (fader) {
            case 1: {
                Picker p = entries;
                p.offered = entry_count(selected_channel());
                return p.offered > 0 ? p : Picker{};
            }
            case kModeFader: return {Kind::generator_modes, kGeneratorModes, kPickerTallRow, "PREDEFINED EFFECT-MODES", 20};
            case kGeneratorDelayFader: return {Kind::waves, kSpreadCells, kPickerShortRow, "PREDEFINED WAVE-EFFECTS", 20};
            case kGeneratorShiftFader: return {Kind::loops, kSpreadCells, kPickerShortRow, "PREDEFINED LOOP-EFFECTS", 20};
            case kGroupingFader: return groupings;
            default: return {};
        }
    }
    if (bank == kFigureBank) {
        switch (fader) {
            case kModeFader: return {Kind::figure_modes, kFigureModes, kPickerTallRow, "PREDEFINED EFFECT-MODES", 20};
            case kFigure1Fader:
                return {Kind::lissajous, kOfferedLissajous, kPickerTallRow, "PREDEFINED LISSAJOUS-FIGURES", 0};
            case kFigure2Fader:
                return {Kind::polygons, datafiles::kPolygonFigures, kPickerTallRow, "PREDEFINED POLYGON-FIGURES", 7};
            case kRotateFader: return {Kind::rotates, kSpreadCells, kPickerShortRow, "PREDEFINED ROTATE-EFFECTS", 12};
            case kFigureDelayFader: return {Kind::waves, kSpreadCells, kPickerShortRow, "PREDEFINED WAVE-EFFECTS", 20};
            case kFigureShiftFader: return {Kind::loops, kSpreadCells, kPickerShortRow, "PREDEFINED LOOP-EFFECTS", 20};
            case kGroupingFader: return groupings;
            default: return {};
        }
    }
    return {};
}

// Whether cell (or key) k is one the picker offers.
bool offers(const Picker& p, int k) {
    // The grouping picker offers cells 1..21 and the five action cells, leaving the gaps between
    // them unoffered.
    if (p.kind == Kind::groupings) {
        return (k >= 1 && k <= kNoGrouping) || k == kSelectGroupingCell || k == kWaveCell || k == kStepCell ||
               k == kEditCell || k == kClearCell;
    }
    return k >= 1 && k <= p.offered;
}

// The bank's selected fader when it leads to a picker (bank 0 only while
// the trackerball leaves pan and tilt alone), else 0.
int16_t target_fader(int16_t bank) {
    if (bank == kChannelBank && pantilt_mode()) return 0;
    const int16_t fader = bank_fader(bank);
    return is_picker_fader(bank, fader) ? fader : int16_t{0};
}

// Every picker fader blinks. The selected one blinks in another pattern, except on bank 0 while
// the trackerball drives pan and tilt.
void set_picker_fader_leds(int16_t bank) {
    const int16_t selected = bank_fader(bank);
    const bool show_selected = bank != kChannelBank || !pantilt_mode();
    for (int16_t f = 1; f <= kPanelFaders; ++f) {
        if (!is_picker_fader(bank, f)) continue;
        const bool is_selected = f == selected && show_selected;
        runtime::set_key_led(runtime::fader_key(f), is_selected ? runtime::LED_BLINK_2 : runtime::LED_BLINK_BOTH);
    }
}

// ---------------------------------------------------------------- drawing

void text_centred(int16_t x_left, int16_t width, int16_t y, int16_t colour, const std::string& text) {
    // Text wider than the box starts at x_left.
    platform::_setcolor(colour);
    const int w = platform::_textwidth(text);
    platform::_outtextxy(x_left + std::max(0, (width - w) / 2), y, text);
}

// Column 1 starts at 230 and row 1 at 106, one pixel inside the grid's border.
int16_t cell_left(int column) { return static_cast<int16_t>(kColumnWidth * column + 162); }
int16_t cell_top(int row, int16_t h) { return static_cast<int16_t>((row - 1) * h + 106); }

// Two lines of text in the middle of a cell.
void cell_lines(int16_t x, int16_t y, int16_t h, int16_t colour, const std::string& top, const std::string& bottom) {
    // The two lines sit 10 pixels above and 1 pixel below the cell's middle.
    const auto middle = static_cast<int16_t>(y + h / 2);
    text_centred(x, kColumnWidth, static_cast<int16_t>(middle - 10), colour, top);
    text_centred(x, kColumnWidth, static_cast<int16_t>(middle + 1), colour, bottom);
}

// Formats one number into 16 characters at most, with longer text cut short.
std::string format_number(const char* format, int k) {
    std::array<char, 16> text{};
    std::snprintf(text.data(), text.size(), format, k);
    return text.data();
}

// The waveform of generator mode class k over axes through the cell centre:
// a full sine as two half ellipses, a hump up or down as one, or the square
// and block forms (one wave period, then the pause at the base), with its
// direction arrow under it. x, y is the cell's inside corner.
void draw_mode_cell(int16_t x, int16_t y, int16_t h, int k, bool figure) {
    constexpr int kRise = 22;      // the y radius of the curves
    constexpr int kHalfWave = 14;  // the x radius of a sine's half
    constexpr int kBlock = 10;     // the height of the square and block forms
    // The centre of the cell, where the dotted axes cross.
    const auto cx = static_cast<int16_t>(x - 1 + kColumnWidth / 2);
    const auto cy = static_cast<int16_t>(y - 1 + h / 2);
    platform::_setlinestyle(platform::kDottedLine, 0, platform::kNormalWidth);
    platform::_setcolor(kLightCyan);
    platform::_line(x + 4, cy, x + kColumnWidth - 6, cy);
    platform::_line(cx, y + 6, cx, y + h - 8);
    platform::_setlinestyle(platform::kSolidLine, 0, platform::kNormalWidth);
    platform::_setcolor(kLightGreen);
    // Both figure modes draw the same ellipse and arc; only the arrow under them tells them apart.
    if (figure) {
        platform::_ellipse(cx, cy, 0, 360, kRise, kHalfWave);
        platform::_arc(cx, cy, 0, 180, 10);
    } else if (k <= 2) {
        platform::_ellipse(cx - kHalfWave, cy, 0, 180, kHalfWave, kRise);
        platform::_ellipse(cx + kHalfWave, cy, 180, 360, kHalfWave, kRise);
    } else if (k <= 4) {
        platform::_ellipse(cx, cy, 0, 180, 2 * kHalfWave, kRise);
    } else if (k <= 6) {
        platform::_ellipse(cx, cy, 180, 360, 2 * kHalfWave, kRise);
    } else {
        // Classes 7 and 8 swing up then down; 9 and 10 up, 11 and 12 down
        // for the period, then rest at the base.
        const int first = k <= 10 ? -kBlock : kBlock;
        const int second = k <= 8 ? kBlock : 0;
        const int left = cx - 2 * kHalfWave;
        const int right = cx + 2 * kHalfWave;
        platform::_line(left, cy, left, cy + first);
        platform::_line(left, cy + first, cx, cy + first);
        platform::_line(cx, cy + first, cx, cy + second);
        platform::_line(cx, cy + second, right, cy + second);
        platform::_line(right, cy + second, right, cy);
    }
    // Odd classes get a forward arrow, even classes a backward one.
    text_centred(x, kColumnWidth, static_cast<int16_t>(y + h - 14), kYellow, k % 2 == 1 ? "---->" : "<----");
}

// A null picture draws nothing. Each picture is a fixed-size image placed 12 pixels right and 4
// down inside the cell.
void put_picture(const uint8_t* image, int16_t x, int16_t y) {
    if (image == nullptr) return;
    platform::_putimage(x + 12, y + 4, std::span<const uint8_t>(image, datafiles::kDrawingFileBytes), platform::kCopyPut);
}

// k = 5 gives "ROTATE" over "PER 5"; k = 40 gives "PER 5" over "RANDOM".
std::string spread_text(int k, const char* word, bool top) {
    if (k <= kMaxEntries) return top ? std::string(word) : format_number("PER %-2d", k);
    return top ? format_number("PER %-2d", k - kMaxEntries) : std::string("RANDOM");
}

void draw_cell_content(const Picker& p, int k, int16_t x, int16_t y, int16_t h) {
    ui::set_text_style(2, 0, 4);
    switch (p.kind) {
        case Kind::subfunctions: {
            const setup::FixtureTypeDef* type = current_type();
            const int bank_channel = selected_channel();
            if (type == nullptr || bank_channel < 1) return;
            // The type tables are indexed by type + 1 and channel − 1. The function number is
            // one-based.
            const int t = runtime::current_fixture_type + 1;
            const int function = runtime::type_channel_function[static_cast<size_t>(t)][static_cast<size_t>(bank_channel - 1)] + 1;
            // e is the k-th predefined entry of the channel. A symbol drawing is shown when one
            // exists, else the entry's text.
            const int e = runtime::type_predefined_entries[static_cast<size_t>(t)][static_cast<size_t>(bank_channel - 1)]
                                                          [static_cast<size_t>(k - 1)];
            const int symbol = type->entry_symbol(function, e);
            if (symbol >= 1 && symbol < datafiles::kSymbolDrawingSlots &&
                datafiles::symbol_drawings[static_cast<size_t>(symbol)] != nullptr) {
                put_picture(datafiles::symbol_drawings[static_cast<size_t>(symbol)], x, y);
            } else {
                text_centred(x, kColumnWidth, static_cast<int16_t>(y + h / 2 - 4), kLightCyan, type->entry_text(function, e));
            }
            return;
        }
        case Kind::generator_modes: draw_mode_cell(x, y, h, k, false); return;
        case Kind::figure_modes: draw_mode_cell(x, y, h, k, true); return;
        // The same split as spread_text: cells 1..35 plain, 36..70 random with k − 35.
        case Kind::waves:
            if (k <= kMaxEntries) {
                cell_lines(x, y, h, kLightCyan, "WAVE ", format_number("PER %-2d", k));
            } else {
                cell_lines(x, y, h, kLightCyan, format_number("PER %-2d", k - kMaxEntries), "RANDOM");
            }
            return;
        case Kind::loops:
            if (k <= kMaxEntries) {
                cell_lines(x, y, h, kLightCyan, "STEP ", format_number("BY %-2d", k));
            } else {
                cell_lines(x, y, h, kLightCyan, format_number("BY %-2d", k - kMaxEntries), "RANDOM");
            }
            return;
        case Kind::rotates:
            cell_lines(x, y, h, kLightCyan, spread_text(k, "ROTATE", true), spread_text(k, "ROTATE", false));
            return;
        case Kind::lissajous: put_picture(datafiles::lissajous_drawings[static_cast<size_t>(k)], x, y); return;
        case Kind::polygons: put_picture(datafiles::polygon_drawings[static_cast<size_t>(k)], x, y); return;
        // The wave and step cells get no content, only their box and number.
        case Kind::groupings:
            if (k <= kLastGrouping) {
                cell_lines(x, y, h, kLightCyan, "GROUPING", format_number("** %-2d **", k));
            } else if (k == kNoGrouping) {
                cell_lines(x, y, h, kLightRed, "GROUPING", "NONE");
            } else if (k == kSelectGroupingCell) {
                cell_lines(x, y, h, kLightRed, "SELECT", "FIXTURES");
            } else if (k == kEditCell || k == kClearCell) {
                // EDIT and CLEAR use a larger text size, then the size goes back for later cells.
                ui::set_text_style(2, 0, 7);
                text_centred(x, kColumnWidth, static_cast<int16_t>(y + h / 2 - 8), kLightRed, k == kEditCell ? "EDIT" : "CLEAR");
                ui::set_text_style(2, 0, 4);
            }
            return;
        case Kind::none: return;
    }
}

// One cell of the grid: offered (dark grey, its number in a magenta box and
// its content) or not ("NOT USED" on dots).
void draw_grid_cell(const Picker& p, int k, bool offered) {
    // Cell k sits in column (k − 1) % kPickerColumns + 1 and row (k − 1) / kPickerColumns + 1,
    // with row height taken from the picker.
    const int16_t h = p.row_height;
    const int column = (k - 1) % kPickerColumns + 1;
    const int row = (k - 1) / kPickerColumns + 1;
    const auto x = static_cast<int16_t>(cell_left(column) + 1);
    const auto y = static_cast<int16_t>(cell_top(row, h) + 1);
    const auto right = static_cast<int16_t>(x + kColumnWidth - 2);
    const auto bottom = static_cast<int16_t>(y + h - 2);
    // Unoffered cells are black under grey dots and read "NOT USED".
    if (offered) {
        ui::fill_box(x, y, right, bottom, kDarkGrey);
    } else {
        ui::fill_box(x, y, right, bottom, kBlack);
        platform::_setfillstyle(platform::kCloseDotFill, kGrey);
        platform::_bar(x, y, right, bottom);
        platform::_setfillstyle(platform::kSolidFill, kBlack);
        ui::set_text_style(2, 0, 4);
        text_centred(x, kColumnWidth, static_cast<int16_t>(y + h / 2 - 4), kWhite, "NOT USED");
    }
    // The number box is magenta on offered cells and dark grey on the others.
    ui::fill_box(x, y, static_cast<int16_t>(x + kNumberBox - 1), static_cast<int16_t>(y + kNumberBox - 1),
                 offered ? kMagenta : kDarkGrey);
    ui::draw_small_text(static_cast<int16_t>(x + 2), static_cast<int16_t>(y + 3), kWhite, format_number("%-2d", k).c_str());
    if (offered) draw_cell_content(p, k, x, y, h);
}

// The sub-function picker's entries change with the function: its pictures
// hold the empty grid and key map, the entries are drawn over them.
bool entries_drawn_over(const Picker& p) { return p.kind == Kind::subfunctions; }

// Each picker kind's grid and key map, kept the first time they are drawn
// and put back on later openings (for the program's run).
constexpr size_t kPickerKinds = static_cast<size_t>(Kind::groupings) + 1;
std::array<uint8_t*, kPickerKinds> grid_pictures{};
std::array<uint8_t*, kPickerKinds> key_map_pictures{};
// The picker whose pictures the two drawers below draw.
Picker picture_of{};

void draw_grid_picture() {
    const Picker& p = picture_of;
    const int16_t h = p.row_height;
    // Short rows fill the grid with 72 cells, tall rows with 36.
    const int cells = h == kPickerShortRow ? 72 : 36;
    ui::fill_box(kGridLeft, kGridTop, kGridRight, kGridBottom, kBlack);
    platform::_setcolor(kGrey);
    platform::_rectangle(kGridLeft, kGridTop, kGridRight, kGridBottom);
    platform::_rectangle(kGridLeft + 1, kGridTop + 1, kGridRight - 1, kGridBottom - 1);
    for (int x = 298; x < kGridRight; x += kColumnWidth) platform::_line(x, kGridTop + 1, x, kGridBottom - 1);
    for (int y = 106 + h; y < kGridBottom; y += h) platform::_line(kGridLeft + 1, y, kGridRight - 1, y);
    // Sub-function grids are drawn with every cell as "NOT USED"; draw_grid then draws the offered
    // entries over them.
    for (int k = 1; k <= cells; ++k) draw_grid_cell(p, k, !entries_drawn_over(p) && offers(p, k));
}

// The key map is 10 columns by 7 rows of 22 × 30 pixel cells, one for each fixture key.
void draw_key_map_picture() {
    const Picker& p = picture_of;
    ui::fill_box(0, 0, 221, 9, kBlack);
    ui::draw_bitmap_text(p.title_x, 1, kLightBlue, p.title);
    ui::fill_box(0, 10, 221, 220, kDarkGrey);
    platform::_setcolor(kGrey);
    platform::_rectangle(0, 10, 221, 220);
    for (int c = 1; c < 10; ++c) platform::_line(22 * c, 10, 22 * c, 220);
    for (int r = 1; r < 7; ++r) platform::_line(0, 10 + 30 * r, 221, 10 + 30 * r);
    for (int k = 1; k <= kPickerKeyCells; ++k) {
        draw_picker_cell_number(static_cast<int16_t>(k), !entries_drawn_over(p) && offers(p, k) ? kLightCyan : kLightBlue);
    }
    ui::fill_box(2, 221, 220, 234, kRed);
}

void draw_grid(int16_t bank) {
    const Picker p = picker_of(bank, bank_fader(bank));
    // The analogue fader widgets leave the screen (keeping their values), so
    // that a fader moved while the picker is open draws nothing over it and
    // the view is drawn whole when it comes back.
    ui::save_panel_picture();
    // picture_of must be set before draw_from_picture so that a first drawing uses this picker.
    picture_of = p;
    ui::draw_from_picture(grid_pictures[static_cast<size_t>(p.kind)], kGridLeft, kGridTop, kGridRight, kGridBottom,
                          draw_grid_picture);
    ui::set_text_style(2, 0, 4);
    if (entries_drawn_over(p)) {
        // Entries are drawn over the picture each time, since they change with the channel.
        for (int k = 1; k <= p.offered; ++k) draw_grid_cell(p, k, true);
    }
    if (p.kind == Kind::groupings) {
        draw_grouping_list();
        // The current grouping, or cell 21 when none is set, gets a yellow frame.
        const int current = runtime::current_grouping >= 1 && runtime::current_grouping <= kLastGrouping
                                ? runtime::current_grouping
                                : kNoGrouping;
        frame_picker_cell(static_cast<int16_t>((current - 1) % kPickerColumns + 1),
                          static_cast<int16_t>((current - 1) / kPickerColumns + 1), kYellow);
    }
    runtime::option_flags |= runtime::OPT_PICKER_GRID;
    runtime::option_flags &= ~(runtime::OPT_SCREEN_FIELD | runtime::OPT_FIXTURE_PANEL_RESTORED | runtime::OPT_TABLE_VIEW |
                               runtime::OPT_ANALOGUE_VIEW | runtime::OPT_SEQUENCE_PANEL);
    set_picker_fader_leds(bank);
}

void draw_titles(int16_t bank) {
    const Picker p = picker_of(bank, bank_fader(bank));
    picture_of = p;
    ui::draw_from_picture(key_map_pictures[static_cast<size_t>(p.kind)], 0, 0, 221, 234, draw_key_map_picture);
    // A fixture key's LED is lit only when its cell is offered.
    for (int k = 1; k <= kPickerKeyCells; ++k) {
        const bool picks = offers(p, k);
        if (picks && entries_drawn_over(p)) draw_picker_cell_number(static_cast<int16_t>(k), kLightCyan);
        runtime::set_key_led(runtime::fixture_key(k), picks ? runtime::LED_ON_BOTH : runtime::LED_OFF);
    }
    const setup::FixtureTypeDef* type = current_type();
    if (p.kind == Kind::subfunctions && type != nullptr) {
        ui::set_text_style(2, 0, 4);
        std::array<char, 64> line{};
        // The line is cut at 63 characters.
        std::snprintf(line.data(), line.size(), "CHANNEL %d of %s", selected_channel(), type->name().c_str());
        platform::_setcolor(kYellow);
        platform::_outtextxy(3, 224, line.data());
    }
    runtime::option_flags |= runtime::OPT_PICKER_OPEN;
    runtime::option_flags &= ~(runtime::OPT_POINTCUE_PANEL | runtime::OPT_FIXTURE_PANEL);
}

// ---------------------------------------------------------------- picks

bool has_function_belts() { return runtime::hw_option_flags.function_belts != 0; }

// Only consoles with function belts get one, and the value is clamped to 0..255.
void belt(int16_t n, int16_t value) {
    if (has_function_belts()) set_function_belt(n, static_cast<uint8_t>(std::clamp<int>(value, 0, 255)));
}

// Sets the wheel value, then applies it with a zero delta, so the value takes effect without
// moving.
void generator_wheel(int param, int value) {
    runtime::wheel_states.generator_params[static_cast<size_t>(param)].value = static_cast<int16_t>(value);
    apply_wheel_to_generator_param(static_cast<int16_t>(param), 0);
}

void figure_wheel(int param, int value) {
    runtime::wheel_states.figure_params[static_cast<size_t>(param)].value = static_cast<int16_t>(value);
    apply_wheel_to_figure_param(static_cast<int16_t>(param), 0);
    belt(static_cast<int16_t>(param), static_cast<int16_t>(value));
}

void apply_grouping_cell(int16_t bank, int k) {
    const int g = runtime::current_grouping;
    const bool grouping_set = g >= 1 && g <= kLastGrouping;
    const int last = grouping_set ? grouping_table[static_cast<size_t>(g)].subgroup_count : 0;
    // Cells 1..21 select a grouping, with 21 selecting none.
    if (k >= 1 && k <= kNoGrouping) {
        select_grouping(static_cast<int16_t>(k));
    } else if (k == kSelectGroupingCell) {
        select_grouping_fixtures();
    } else if (k == kWaveCell || k == kStepCell) {
        // Wave and step spread over the current grouping's subgroup count. A grouping with 4
        // subgroups gives wave or step "per 4". With no grouping, nothing happens.
        if (last == 0) return;
        const auto n = static_cast<int16_t>(last);
        if (bank == kGeneratorBank) {
            k == kWaveCell ? apply_wave_to_generator(n) : apply_step_to_generator(n);
        } else {
            k == kWaveCell ? apply_wave_to_figure(n) : apply_step_to_figure(n);
        }
    } else if (k == kEditCell) {
        run_grouping_editor();
    } else if (k == kClearCell) {
        clear_grouping();
    }
}

void apply_pick(int16_t bank, const Picker& p, int k) {
    const auto pick = static_cast<int16_t>(k);
    switch (p.kind) {
        case Kind::subfunctions: apply_predefined_value(pick); return;
        case Kind::generator_modes:
            // Class k becomes mode 6k − 5: 1 gives 1, 2 gives 7, 12 gives 67.
            generator_wheel(kMode, 6 * k - 5);
            // Generator picks set the belt here, since generator_wheel sets no belt.
            belt(kModeFader, static_cast<int16_t>(6 * k - 5));
            return;
        // Figure mode picks become mode 1 (forward) or 7, which figure_direction reads as backward
        // since 7/4 + 1 = 2.
        case Kind::figure_modes: figure_wheel(kFigureMode, 6 * k - 5); return;
        case Kind::lissajous: {
            const auto& codes = datafiles::lissajous_figure_codes[static_cast<size_t>(k)];
            // Figure codes are scaled by 3/2, so a code of 10 sets the wheel to 15.
            figure_wheel(kFigure1, 3 * codes[0] / 2);
            figure_wheel(kFigure2, 3 * codes[1] / 2);
            draw_figure_preview_box();
            return;
        }
        case Kind::polygons:
            figure_wheel(kFigure2, 3 * datafiles::polygon_figure_codes[static_cast<size_t>(k)] / 2 + 1);
            draw_figure_preview_box();
            return;
        case Kind::rotates: apply_rotate_to_figure(pick); return;
        case Kind::waves: bank == kGeneratorBank ? apply_wave_to_generator(pick) : apply_wave_to_figure(pick); return;
        case Kind::loops: bank == kGeneratorBank ? apply_step_to_generator(pick) : apply_step_to_figure(pick); return;
        case Kind::groupings: apply_grouping_cell(bank, k); return;
        case Kind::none: return;
    }
}

// The cell of the current grouping (21 when none), where the grouping
// picker's mark stands.
int grouping_cell() {
    const int g = runtime::current_grouping;
    return g >= 1 && g <= kLastGrouping ? g : kNoGrouping;
}

// k < 1 marks nothing. Only cells that have a key get their number redrawn.
void mark_cell(int k, int16_t frame_colour, int16_t number_colour) {
    if (k < 1) return;
    if (k <= kPickerKeyCells) draw_picker_cell_number(static_cast<int16_t>(k), number_colour);
    frame_picker_cell(static_cast<int16_t>((k - 1) % kPickerColumns + 1), static_cast<int16_t>((k - 1) / kPickerColumns + 1),
                      frame_colour);
}

// One open picker.
struct Run {
    int16_t bank = 0;
    int16_t& latch;
    uint32_t opened_ms = 0;
    int16_t target = 0;
    int last_pick = 1;
};

// The cursor is hidden while drawing, then confined to the grid. last_pick goes back to cell 1.
void open_target(Run& run) {
    runtime::show_mouse_cursor(0);
    draw_grid(run.bank);
    draw_titles(run.bank);
    runtime::set_mouse_range(230, 106, 630, 464);
    runtime::show_mouse_cursor(1);
    run.last_pick = 1;
}

// The grouping picker's previous mark is the current grouping's cell; the other pickers use the
// last pick.
void pick(Run& run, int k) {
    const Picker p = picker_of(run.bank, run.target);
    const int previous = p.kind == Kind::groupings ? grouping_cell() : run.last_pick;
    // The previous key goes back to steady, and the new one lights in the other pattern.
    if (previous >= 1 && previous <= kPickerKeyCells) runtime::set_key_led(runtime::fixture_key(previous), runtime::LED_ON_BOTH);
    if (k <= kPickerKeyCells) runtime::set_key_led(runtime::fixture_key(k), runtime::LED_ON_2);
    // The cursor is hidden while the marks are drawn and shown again only if it was shown before.
    const int16_t shown = runtime::mouse_cursor_shown;
    runtime::show_mouse_cursor(0);
    mark_cell(previous, kGrey, kLightCyan);
    mark_cell(k, kYellow, kYellow);
    if (shown != 0) runtime::show_mouse_cursor(1);
    // The value is applied after the marks move.
    apply_pick(run.bank, p, k);
    run.last_pick = k;
}

// The release of PREDEFINED: within 500 ms of the opening a second press
// latches the picker open; otherwise it closes.
bool predefined_released(Run& run) {
    // Polls until latched or the latch time has passed. Keys other than PREDEFINED read in this
    // wait are dropped.
    while (run.latch == 0 && runtime::get_time_ms() - run.opened_ms < kPickerLatch_ms) {
        runtime::run_background();
        if (!runtime::is_input_pending()) continue;
        int16_t key = 0;
        if (runtime::get_key(&key) && key == runtime::KEY_PREDEFINED) run.latch = 1;
    }
    // Not latched: the picker closes. Latched: ESC blinks as the way out.
    if (run.latch == 0) return true;
    runtime::set_key_led(runtime::KEY_ESC, runtime::LED_BLINK);
    return false;
}

// Keys that do not end the picker although they are above 70.
bool ignored_ending_key(int16_t bank, int16_t key) {
    const bool more_than_one_page = runtime::function_count > kFadersPerFunctionPage;
    if (bank == kChannelBank) {
        // FIGURE ends the picker only on a type with pan and tilt.
        if (key == runtime::KEY_FIGURE) return !has_pan_and_tilt();
        // Page keys end the picker only when they would change the page.
        if (key == runtime::KEY_FUNCTION_PAGE_1) return runtime::function_page != 2;
        if (key == runtime::KEY_FUNCTION_PAGE_2) return !(runtime::function_page == 1 && more_than_one_page);
        return false;
    }
    // Outside bank 0, only page 2 on a single-page type is ignored.
    return key == runtime::KEY_FUNCTION_PAGE_2 && !more_than_one_page;
}

bool is_fader_key(int16_t key) { return key >= runtime::KEY_FADER_1 && key <= runtime::KEY_FADER_16; }

// Edit and clear are grouping keys only on the generator and figure banks.
void set_edit_keys(int16_t bank, uint8_t state) {
    if (bank == kChannelBank) return;
    runtime::set_key_led(runtime::KEY_EDIT_ITEM, state);
    runtime::set_key_led(runtime::KEY_CLR, state);
}

// A left click on a cell, as its cell number; 0 for none.
int clicked_cell(const Run& run) {
    runtime::read_mouse(0);
    // Only a left button press alone counts as a click.
    if (runtime::mouse_buttons != runtime::kMouseLeft) return 0;
    const int16_t h = picker_of(run.bank, run.target).row_height;
    const int x = runtime::mouse_x - kGridLeft;
    const int y = runtime::mouse_y - kGridTop;
    if (x < 0 || y < 0 || runtime::mouse_x > kGridRight || runtime::mouse_y > kGridBottom) return 0;
    // Example: a click 70 pixels right of the grid's left edge in the first row gives cell 2.
    return x / kColumnWidth + (y / h) * kPickerColumns + 1;
}

int16_t run_picker(int16_t bank, int16_t& latch) {
    // target starts at 0 for bank 0 in pan/tilt mode or for a fader without a picker. Then only
    // keys are handled.
    Run run{bank, latch, runtime::get_time_ms(), target_fader(bank), 1};
    set_picker_fader_leds(bank);
    if (run.target != 0) open_target(run);
    int16_t ended_by = 0;
    for (;;) {
        int16_t key = 0;
        bool press = false;
        if (run.target != 0) {
            const Picker shown = picker_of(bank, run.target);
            // Edit and clear blink only while the grouping picker is open.
            set_edit_keys(bank, shown.kind == Kind::groupings &&
                                        flag(runtime::option_flags, runtime::OPT_PICKER_OPEN)
                                    ? runtime::LED_BLINK
                                    : runtime::LED_OFF);
            runtime::run_background();
            // With no key waiting, the mouse is polled, and a click on an offered cell picks it.
            if (!runtime::is_input_pending() && runtime::pushed_back_key == 0) {
                const int cell = clicked_cell(run);
                if (offers(shown, cell)) pick(run, cell);
                continue;
            }
        }
        press = runtime::get_key(&key);
        // Releasing PREDEFINED closes the picker unless it is latched. A press is ignored.
        if (key == runtime::KEY_PREDEFINED) {
            if (!press && run.latch == 0 && predefined_released(run)) break;
            continue;
        }
        if (!press) continue;
        // Another picker fader switches the picker. opened_ms is kept, so the latch window is not
        // restarted.
        if (is_fader_key(key)) {
            const auto fader = static_cast<int16_t>(key - runtime::KEY_FADER_1 + 1);
            if (fader == run.target || !is_picker_fader(bank, fader)) continue;
            select_fader(fader);
            run.target = fader;
            const uint32_t opened = run.opened_ms;
            open_target(run);
            run.opened_ms = opened;
            continue;
        }
        if (run.target != 0) {
            const Picker shown = picker_of(bank, run.target);
            const bool grouping_key = shown.kind == Kind::groupings &&
                                      (key == runtime::KEY_EDIT_ITEM || key == runtime::KEY_CLR);
            if (grouping_key) {
                pick(run, key == runtime::KEY_EDIT_ITEM ? kEditCell : kClearCell);
                continue;
            }
            // The key code itself is taken as the cell number.
            if (key >= runtime::KEY_FIXTURE_1 && key <= runtime::KEY_FIXTURE_70 && offers(shown, key)) {
                pick(run, key);
                continue;
            }
        }
        // Keys up to the last fixture key never end the picker. Any other key does, and is
        // returned.
        if (key <= runtime::KEY_FIXTURE_70 || ignored_ending_key(bank, key)) continue;
        ended_by = key;
        break;
    }
    // Edit and clear go dark on every exit.
    set_edit_keys(bank, runtime::LED_OFF);
    return ended_by;
}

}  // namespace

bool is_picker_fader(int16_t bank, int16_t fader) { return picker_of(bank, fader).kind != Kind::none; }

// The grouping picker reports its highest cell, the clear cell.
int picker_cells_offered(int16_t bank, int16_t fader) {
    const Picker p = picker_of(bank, fader);
    return p.kind == Kind::groupings ? kClearCell : p.offered;
}

// Frees every cached picture and clears the pointers, so the next opening draws them again.
void reset_predefined_pickers_globals() {
    for (auto* pictures : {&grid_pictures, &key_map_pictures}) {
        for (uint8_t*& picture : *pictures) {
            if (picture != nullptr) memcheck::mc_free_at(picture, __FILE__, __LINE__);
            picture = nullptr;
        }
    }
    picture_of = {};
}

void draw_picker_cell_number(int16_t k, int16_t colour) {
    if (k < 1 || k > kPickerKeyCells) return;
    // Key 1 sits at (4, 20) and key 11 at (4, 50).
    const int x = 22 * ((k - 1) % 10 + 1) - 18;
    const int y = 30 * ((k - 1) / 10 + 1) - 10;
    ui::fill_box(static_cast<int16_t>(x), static_cast<int16_t>(y), static_cast<int16_t>(x + 15),
                 static_cast<int16_t>(y + 7), kDarkGrey);
    ui::draw_bitmap_text(static_cast<int16_t>(x), static_cast<int16_t>(y), colour, format_number("%2d", k).c_str());
}

void frame_picker_cell(int16_t column, int16_t row, int16_t colour) {
    // The row height comes from console state, not from a Picker. In macro mode it follows the
    // macro fader. Otherwise generator faders above 4 and figure faders above 6, except the
    // grouping fader, use 70-cell short rows.
    const bool seventy_cells =
        (runtime::macro_mode == 1 && runtime::macro_fader != 4 && runtime::macro_fader != kGroupingFader) ||
        (runtime::macro_mode == 0 && runtime::fader_bank == kGeneratorBank && runtime::selected_fader_bank1 > 4 &&
         runtime::selected_fader_bank1 != kGroupingFader) ||
        (runtime::macro_mode == 0 && runtime::fader_bank == kFigureBank && runtime::selected_fader_bank2 > 6 &&
         runtime::selected_fader_bank2 != kGroupingFader);
    const int h = seventy_cells ? kPickerShortRow : kPickerTallRow;
    platform::_setcolor(colour);
    // Same geometry as cell_left and cell_top, one pixel outside the cell.
    platform::_rectangle(68 * column + 162, (row - 1) * h + 106, 68 * column + 230, row * h + 106);
}

int16_t run_subfunction_picker(int16_t& latch) { return run_picker(kChannelBank, latch); }
int16_t run_generator_picker(int16_t& latch) { return run_picker(kGeneratorBank, latch); }
int16_t run_figure_picker(int16_t& latch) { return run_picker(kFigureBank, latch); }

void draw_subfunction_picker_grid() { draw_grid(kChannelBank); }
void draw_generator_picker_grid() { draw_grid(kGeneratorBank); }
void draw_figure_picker_grid() { draw_grid(kFigureBank); }
void draw_subfunction_picker_titles() { draw_titles(kChannelBank); }
void draw_generator_picker_titles() { draw_titles(kGeneratorBank); }
void draw_figure_picker_titles() { draw_titles(kFigureBank); }

}  // namespace programmer
