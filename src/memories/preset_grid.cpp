/*
 * Draws the preset screens that the preset commands share. The upper left holds a 10 x 7 grid of
 * numbered cells, whose colours and fixture-key LEDs show which presets are programmed and which
 * is current; the lower right holds a three-column name table. The empty grid and table are drawn
 * through ui::draw_from_picture with preset_grid_picture and preset_table_picture, and the
 * per-kind titles, legends and prompts come from kLooks. mark_preset_cell and unmark_preset_cell
 * move the yellow mark, and move_current_preset_cell also moves the blue table highlight.
 * edit_preset_names runs the pick-and-rename step and saves a name only after edit_preset_name
 * accepts it.
 */
#include "memories/preset_grid.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <span>
#include <string>

#include "datafiles/group_files.h"
#include "memcheck/memcheck.h"
#include "memories/memory_editors.h"
#include "memories/presets.h"
#include "platform/colours.h"
#include "platform/graphics.h"
#include "runtime/console_flags.h"
#include "runtime/console_state.h"
#include "runtime/key_codes.h"
#include "runtime/key_leds.h"
#include "runtime/key_reader.h"
#include "runtime/main_loop.h"
#include "ui/helpers.h"
#include "ui/message_line.h"
#include "ui/text_entry.h"

namespace memories {

// Pictures of the empty grid and the empty table, passed to ui::draw_from_picture together with
// draw_empty_grid and draw_empty_table. reset_preset_grid_globals frees them and sets them to
// null.
uint8_t* preset_grid_picture = nullptr;
uint8_t* preset_table_picture = nullptr;

void reset_preset_grid_globals() {
    for (uint8_t** picture : {&preset_grid_picture, &preset_table_picture}) {
        if (*picture != nullptr) memcheck::mc_free_at(*picture, __FILE__, __LINE__);
        *picture = nullptr;
    }
}

namespace {

using namespace runtime::keys;

using namespace platform::colours;
// Number colour of a cell whose preset is not programmed; kCurrentColour marks the current one.
constexpr int16_t kNotProgrammedColour = kLightBlue;
constexpr int16_t kCurrentColour = kYellow;
constexpr int16_t kSmallFont = 2;
constexpr int16_t kSmallTextSize = 4;

// The grid: (0, 0) to (221, 220), cells 22 x 30 from (1, 10), ten to a row.
constexpr int kGridRight = 221, kGridBottom = 220;
constexpr int kCellWidth = 22, kCellHeight = 30, kGridTop = 10, kGridColumns = 10, kGridRows = 7;
// The table: (230, 239) to (630, 479).
constexpr int kTableLeft = 230, kTableTop = 239, kTableRight = 630, kTableBottom = 479;

// Per-kind text and colours for the grid title, legend, title box, table title and the name
// prompts. The x values are where the title text starts.
struct KindLooks {
    const char* grid_title;
    int16_t grid_title_x;
    const char* legend;
    int16_t title_outer, title_inner, title_text;
    const char* title;
    const char* table_title;
    int16_t table_title_x;
    const char* name_prompt;  // "GIVE THE NAME OF %s %d"
    const char* name_select;
};

// Indexed by kind directly, so entry 0 is empty; every user checks valid_preset_kind first.
const std::array<KindLooks, kPresetKinds + 1> kLooks = {{
    {},
    {"PAN/TILT-PRESETS", 49, "PAN-PANFINE-TILT-TILTFINE-FOCUS-DIMMER", kBlue, kLightCyan, kRed, "PAN/TILT PRESETS",
     "P/T PRESETS", 260, "PAN/TILT-PRESET", "SELECT PAN/TILT-PRESET FOR TXT-EDIT"},
    {"COLOR-PRESETS", 60, "COLORS-RGB", kRed, kLightRed, kWhite, "COLOR PRESETS", "COLOR PRESETS", 245,
     "COLOR-PRESET", "SELECT COLOR-PRESET FOR TXT-EDIT"},
    {"GOBO-PRESETS", 65, "GOBOS-KNIFES-EFFECTS-IRIS-ZOOM-FOCUS", kGreen, kLightGreen, kRed, "GOBO PRESETS",
     "GOBO PRESETS", 250, "GOBO-PRESET", "SELECT GOBO-PRESET FOR TXT-EDIT"},
    {"EFFECT-PRESETS", 55, "SWING-SPEED-MODE-EFFECT", kGreen, kLightGreen, kRed, "EFFECT PRESETS", "EFFECT PRESETS",
     243, "FIGURE-PRESET", "SELECT FIGURE-PRESET FOR TXT-EDIT"},
}};

bool valid(int kind, int n) { return valid_preset_kind(kind) && valid_preset_number(n); }
bool flag(uint32_t word, uint32_t bits) { return (word & bits) != 0; }

void write(int x, int y, int16_t colour, const char* text) {
    platform::_setcolor(colour);
    platform::_outtextxy(x, y, text);
}

int text_width(const char* text) { return platform::_textwidth(text); }

// ------------------------------------------------------------------ grid

int grid_column(int n) { return (n - 1) % kGridColumns + 1; }
// Preset number to grid place: n=23 is column 3, row 3, and n=70 is column 10, row 7.
int grid_row(int n) { return (n - 1) / kGridColumns + 1; }

// 11 vertical and 8 horizontal lines form the 10 x 7 cells. Every number is written in the
// not-programmed colour; open_preset_screen then recolours the programmed presets.
void draw_empty_grid() {
    ui::fill_box(0, 0, kGridRight, kGridBottom, kBlack);
    platform::_setcolor(kLightGrey);
    platform::_rectangle(1, kGridTop, kGridRight, kGridBottom);
    for (int i = 0; i <= kGridColumns; ++i) {
        platform::_line(1 + kCellWidth * i, kGridTop, 1 + kCellWidth * i, kGridBottom);
    }
    for (int i = 0; i <= kGridRows; ++i) {
        platform::_line(1, kGridTop + kCellHeight * i, kGridRight, kGridTop + kCellHeight * i);
    }
    ui::set_text_style(kSmallFont, 0, kSmallTextSize);
    for (int n = 1; n <= kPresetsPerKind; ++n) {
        std::array<char, 12> number{};  // any int
        std::snprintf(number.data(), number.size(), "%2d", n);
        // The number sits at (22 col - 18, 30 row - 10): (48, 80) for n=23, inside the cell
        // (45,70)-(67,100).
        write(kCellWidth * grid_column(n) - 18, kCellHeight * grid_row(n) - 10, kNotProgrammedColour, number.data());
    }
}

// Cell n's number in a colour, on a cleared cell.
void draw_grid_number(int n, int16_t colour) {
    // Clears only the inside of the cell, (46,71)-(66,99) for n=23, so the grid lines stay.
    const int col = grid_column(n), row = grid_row(n);
    ui::fill_box(static_cast<int16_t>(kCellWidth * (col - 1) + 2), static_cast<int16_t>(kCellHeight * (row - 1) + 11),
                 static_cast<int16_t>(kCellWidth * col), static_cast<int16_t>(kCellHeight * row + 9), kBlack);
    ui::set_text_style(kSmallFont, 0, kSmallTextSize);
    std::array<char, 12> number{};  // any int
    std::snprintf(number.data(), number.size(), "%2d", n);
    write(kCellWidth * col - 18, kCellHeight * row - 10, colour, number.data());
}

// ------------------------------------------------------------------ table

struct TableColumn {
    // The column holds presets first..last, with text at y = 10 n + y_offset; field_x1..field_x2
    // is the name area that draw_preset_cell fills.
    int first, last;
    int number_x, name_x, y_offset;  // text y = 10 n + y_offset
    int field_x1, field_x2;
};
// Column 1 starts lower, under the table title: n=1 is at y 261, while n=23 and n=47 both land at
// y 241. n=22, 46 and 70 all end at y 471.
constexpr std::array<TableColumn, 3> kColumns = {{
    {1, 22, 232, 247, 251, 246, 362},
    {23, 46, 365, 380, 11, 379, 495},
    {47, 70, 498, 513, -229, 512, 629},
}};

// Returns the first column whose last is at least n; an n above 70 falls into the third column.
const TableColumn& column_of(int n) {
    for (const TableColumn& c : kColumns) {
        if (n <= c.last) return c;
    }
    return kColumns.back();
}

void draw_empty_table() {
    ui::fill_box(kTableLeft, kTableTop, kTableRight, kTableBottom, kBlack);
    platform::_setcolor(kRed);
    platform::_rectangle(kTableLeft, kTableTop, kTableRight, kTableBottom);
    // Lines at x 363 and 496 separate the three columns, and lines at 245, 378 and 511 separate
    // number from name. Horizontal lines start at y 259; columns 2 and 3 get an extra one at y
    // 249, since they start a row higher.
    platform::_line(363, kTableTop, 363, kTableBottom);
    platform::_line(496, kTableTop, 496, kTableBottom);
    platform::_line(378, kTableTop, 378, kTableBottom);
    platform::_line(511, kTableTop, 511, kTableBottom);
    platform::_line(245, 260, 245, kTableBottom);
    for (int i = 2; i <= 23; ++i) platform::_line(kTableLeft, kTableTop + 10 * i, kTableRight, kTableTop + 10 * i);
    platform::_line(364, kTableTop + 10, kTableRight, kTableTop + 10);
    ui::set_text_style(kSmallFont, 0, kSmallTextSize);
    for (int n = 1; n <= kPresetsPerKind; ++n) {
        const TableColumn& c = column_of(n);
        std::array<char, 12> number{};  // any int
        std::snprintf(number.data(), number.size(), "%2d", n);
        write(c.number_x, 10 * n + c.y_offset, kGreen, number.data());
    }
}

// An effect preset shows its "*" only when its figure part is present.
bool shows_unnamed_mark(int kind, int n) {
    return kind == PRESET_EFFECT ? effect_figure_part_used(n) : preset_programmed(kind, n);
}

// An empty name shows a light-cyan "*" when the preset counts as used, and nothing otherwise.
// text_colour is used only for a real name.
void write_table_name(int kind, int n, int16_t text_colour) {
    const TableColumn& c = column_of(n);
    const std::string name(preset_name(kind, n));
    const int y = 10 * n + c.y_offset;
    if (!name.empty()) write(c.name_x, y, text_colour, name.c_str());
    else if (shows_unnamed_mark(kind, n)) write(c.name_x, y, kLightCyan, "*");
}

// A green strip shows the old name, or "* NO NAME *" when it is empty, above a red strip where the
// new name is typed.
void draw_name_box(const char* old_label, std::string_view old_name) {
    ui::fill_box(2, 282, 220, 314, kLightGrey);
    ui::fill_box(2, 282, 220, 297, kGreen);
    ui::fill_box(2, 299, 220, 314, kRed);
    ui::draw_bitmap_text(13, 285, kYellow, old_label);
    const std::string shown = old_name.empty() ? std::string("* NO NAME *") : std::string(old_name);
    ui::draw_small_text(90, 288, kYellow, shown.c_str());
    ui::draw_bitmap_text(13, 302, kYellow, "NEW NAME:");
}

}  // namespace

// Sets the preset-panel flag and clears the flags of the panels it replaces. Programmed presets
// get their kind colour and LED_ON_BOTH through unmark_preset_cell. Other presets only get their
// LED switched off, and their number keeps the colour of the empty grid.
void open_preset_screen(int16_t kind) {
    if (!valid_preset_kind(kind)) return;
    runtime::option_flags &= ~(runtime::OPT_POINTCUE_PANEL | runtime::OPT_FIXTURE_PANEL | runtime::OPT_PANTILT_PRESET_PANEL |
                               runtime::OPT_THRESHOLD_GRID | runtime::OPT_PICKER_OPEN);
    runtime::option_flags |= runtime::OPT_PANTILT_PRESET_PANEL;
    ui::draw_from_picture(preset_grid_picture, 0, 0, kGridRight, kGridBottom, draw_empty_grid);
    for (int16_t n = 1; n <= kPresetsPerKind; ++n) {
        if (preset_programmed(kind, n)) unmark_preset_cell(kind, n);
        else runtime::set_key_led(runtime::fixture_key(n), runtime::LED_OFF);
    }
    const KindLooks& looks = kLooks[static_cast<size_t>(kind)];
    ui::set_text_style(kSmallFont, 0, kSmallTextSize);
    // Grid title colour: light cyan for pan/tilt, light red for colour, light green for gobo and
    // effect.
    write(looks.grid_title_x, 0, kind == PRESET_PANTILT ? kLightCyan : kind == PRESET_COLOUR ? kLightRed : kLightGreen,
          looks.grid_title);
    ui::fill_box(2, 221, 220, 234, kRed);
    // The legend is centred in 218 pixels starting at x 2.
    write((218 - text_width(looks.legend)) / 2 + 2, 225, kYellow, looks.legend);
}

// Undoes a mark: a programmed preset goes back to the kind's colour with LED_ON_BOTH; an
// unprogrammed one goes back to the not-programmed colour with its LED off.
void unmark_preset_cell(int16_t kind, int16_t n) {
    if (!valid(kind, n)) return;
    const bool programmed = preset_programmed(kind, n);
    draw_grid_number(n, programmed ? preset_kind_colour(kind) : kNotProgrammedColour);
    runtime::set_key_led(runtime::fixture_key(n), programmed ? runtime::LED_ON_BOTH : runtime::LED_OFF);
}

// previous is unmarked first, even when n is invalid; a valid n then turns yellow with LED_ON_2.
// Pass 0 when there is no previous preset.
void mark_preset_cell(int16_t kind, int16_t n, int16_t previous) {
    if (!valid_preset_kind(kind)) return;
    if (previous != 0) unmark_preset_cell(kind, previous);
    if (!valid_preset_number(n)) return;
    draw_grid_number(n, kCurrentColour);
    runtime::set_key_led(runtime::fixture_key(n), runtime::LED_ON_2);
}

void move_current_preset_cell(int16_t kind, int16_t n, int16_t previous) {
    // The table highlight moves only while the name table is shown, with previous going back to
    // black and n turning blue; the grid mark always moves.
    if (flag(runtime::option_flags, runtime::OPT_PT_PRESET_PANEL)) {
        if (valid_preset_number(previous)) draw_preset_cell(kind, previous, kBlack, kYellow);
        draw_preset_cell(kind, n, kBlue, kYellow);
    }
    mark_preset_cell(kind, n, valid_preset_number(previous) ? previous : 0);
}

void draw_preset_kind_title(int16_t kind) {
    if (!valid_preset_kind(kind)) return;
    const KindLooks& looks = kLooks[static_cast<size_t>(kind)];
    ui::fill_box(2, 282, 220, 314, looks.title_outer);
    ui::fill_box(12, 289, 210, 307, looks.title_inner);
    ui::set_text_style(kSmallFont, 0, kSmallTextSize);
    // The title is centred in the 198-pixel box starting at x 12.
    write((198 - text_width(looks.title)) / 2 + 12, 292, looks.title_text, looks.title);
}

void draw_preset_table(int16_t kind) {
    if (!valid_preset_kind(kind)) return;
    // Marks the name table as the shown panel and clears the flags of the panels it covers.
    runtime::option_flags &= ~(runtime::OPT_CUE_GRID | runtime::OPT_MEMORY_LIST | runtime::OPT_FIXTURE_PANEL_RESTORED);
    runtime::option_flags |= runtime::OPT_PT_PRESET_PANEL;
    const bool flagged = ui::is_any_sequence_flagged();
    ui::draw_from_picture(preset_table_picture, kTableLeft, kTableTop, kTableRight, kTableBottom, draw_empty_table);
    const KindLooks& looks = kLooks[static_cast<size_t>(kind)];
    ui::fill_box(233, 242, 360, 256, looks.title_outer);
    ui::fill_box(235, 244, 358, 254, looks.title_inner);
    ui::set_text_style(kSmallFont, 0, kSmallTextSize);
    write(looks.table_title_x, 246, looks.title_text, looks.table_title);
    for (int n = 1; n <= kPresetsPerKind; ++n) {
        // While a sequence is flagged, runtime::run_background gets a turn after every fifth
        // preset, so drawing all the names does not hold it off.
        if (flagged && n % 5 == 0) runtime::run_background();
        write_table_name(kind, n, kYellow);
    }
}

void draw_preset_cell(int16_t kind, int16_t n, int16_t background, int16_t text_colour) {
    if (!valid(kind, n)) return;
    const TableColumn& c = column_of(n);
    // The field box starts one pixel above the text, is 9 rows high and spans the column's name
    // area; the name is then written on it again.
    const int top = 10 * n + c.y_offset - 1;
    ui::fill_box(static_cast<int16_t>(c.field_x1), static_cast<int16_t>(top), static_cast<int16_t>(c.field_x2),
                 static_cast<int16_t>(top + 8), background);
    ui::set_text_style(kSmallFont, 0, kSmallTextSize);
    write_table_name(kind, n, text_colour);
}

// Nothing is saved here; the caller writes the name to file.
bool edit_preset_name(int16_t kind, int16_t n) {
    if (!valid(kind, n)) return false;
    const KindLooks& looks = kLooks[static_cast<size_t>(kind)];
    ui::show_message("GIVE THE NAME OF %s %d", looks.name_prompt, n);
    draw_name_box("OLD NAME:", preset_name(kind, n));
    std::array<char, kPresetNameChars + 1> entered{};
    // A 0 from edit_text_line is a cancel: a low beep, the name stays unchanged, and the result is
    // false.
    if (ui::edit_text_line(entered.data(), 90, 305, kPresetNameChars, kRed, kYellow, 0) == 0) {
        ui::beep(400, 150);
        return false;
    }
    ui::beep(800, 150);
    datafiles::EntryName& name = preset_name_field(kind, n);
    // The field is zeroed before at most kPresetNameChars characters are copied, so a shorter new
    // name leaves no tail of the old one.
    name.fill('\0');
    memcheck::mc_memcpy_at(name.data(), entered.data(), strnlen(entered.data(), kPresetNameChars), __FILE__, __LINE__,
                           memcheck::mc_dest_size(name));
    return true;
}

// Shows the grid, plus the name table when panel 2 is the stored panel, marks the current preset,
// and lets the operator pick one preset and rename it.
void edit_preset_names(int16_t kind) {
    if (!valid_preset_kind(kind)) return;
    const int16_t kind_key = preset_kind_key(kind);
    runtime::set_key_led(kind_key, runtime::LED_ON);
    ui::fill_box(2, 282, 220, 314, kLightGrey);
    ui::fill_box(12, 288, 210, 308, kDarkGrey);
    ui::set_text_style(kSmallFont, 0, kSmallTextSize);
    write((198 - text_width("PRESET-NAMES")) / 2 + 12, 292, kLightCyan, "PRESET-NAMES");
    open_preset_screen(kind);
    const int16_t current = current_preset(kind);
    if (valid_preset_number(current)) mark_preset_cell(kind, current, 0);
    // Panel field value 2 is the name table.
    const bool table = ((runtime::mode_flags & runtime::MODE_PANEL_FIELD) >> 2) == 2;
    if (table) {
        draw_preset_table(kind);
        if (valid_preset_number(current)) draw_preset_cell(kind, current, kBlue, kYellow);
    }
    ui::beep(800, 150);
    ui::show_message("%s", kLooks[static_cast<size_t>(kind)].name_select);

    // Picking starts at the current preset when it is valid; a returned 0 means nothing was
    // picked.
    const int16_t picked = ui::pick_item_to_name(valid_preset_number(current) ? current : 0);
    if (picked != 0) {
        if (edit_preset_name(kind, picked)) {
            // Only an accepted name is redrawn in the table and saved; the cell stays blue when it
            // is the current preset.
            if (flag(runtime::option_flags, runtime::OPT_PT_PRESET_PANEL)) {
                draw_preset_cell(kind, picked, picked == current ? kBlue : kBlack, kYellow);
            }
            datafiles::save_preset_name(kind, picked);
        }
    }
    // The menu is closed and the kind's LED switched off whether or not a name was taken.
    close_preset_menu();
    runtime::set_key_led(kind_key, runtime::LED_OFF);
}

}  // namespace memories
