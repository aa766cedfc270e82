/*
 * Lets the operator choose one of 70 thresholds, program its per-record start levels with the
 * function wheels or a typed percentage, and store it to the threshold file. run_threshold_screen
 * waits for a fixture key and hands it to program_threshold. program_threshold loads the stored
 * table into runtime::threshold_levels and runs its own key loop; there decrease_function_level
 * writes wheel moves into that work table for every selected fixture. On THRESHOLD,
 * store_threshold quantises the work table and applies the pan/tilt rule, then commits it,
 * restoring the former table if the disk refuses. The grid and names-list painters share two kept
 * pictures and mark the selected threshold.
 */
#include "memories/thresholds.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "datafiles/group_files.h"
#include "datafiles/threshold_file.h"
#include "memcheck/memcheck.h"
#include "memories/commands.h"
#include "memories/memories.h"
#include "memories/memory_editors.h"
#include "playback/cue_screen.h"
#include "playback/playback_jobs.h"
#include "platform/colours.h"
#include "platform/graphics.h"
#include "programmer/attribute_delta.h"
#include "programmer/commands.h"
#include "programmer/fader_panel.h"
#include "programmer/fixture_functions.h"
#include "programmer/fixture_pages.h"
#include "programmer/fixture_selection.h"
#include "programmer/function_belts.h"
#include "programmer/function_page.h"
#include "runtime/config_records.h"
#include "runtime/console_flags.h"
#include "runtime/console_state.h"
#include "runtime/fixture_tables.h"
#include "runtime/key_codes.h"
#include "runtime/key_dispatch.h"
#include "runtime/key_leds.h"
#include "runtime/key_reader.h"
#include "runtime/long_work.h"
#include "runtime/main_loop.h"
#include "runtime/mouse_input.h"
#include "runtime/one_based.h"
#include "runtime/show_tables.h"
#include "setup/setup_data.h"
#include "sync/sync_services.h"
#include "ui/counters.h"
#include "ui/entry_dialogs.h"
#include "ui/helpers.h"
#include "ui/message_line.h"
#include "ui/mode_keys.h"
#include "ui/panel_modes.h"
#include "ui/panels.h"
#include "ui/text_entry.h"
#include "ui/value_table.h"

namespace memories {

// Survives between programming sessions: leave_programming leaves the marks set, so a later
// session shows the same functions selected.
ThresholdFunctionMarks threshold_function_marks{};
uint8_t* threshold_grid_picture = nullptr;
uint8_t* threshold_list_picture = nullptr;

// Frees both kept pictures through memcheck and nulls them, so the next painter call starts from
// null pictures instead of a freed buffer.
void reset_thresholds_globals() {
    threshold_function_marks = {};
    for (uint8_t** picture : {&threshold_grid_picture, &threshold_list_picture}) {
        if (*picture != nullptr) memcheck::mc_free_at(*picture, __FILE__, __LINE__);
        *picture = nullptr;
    }
}

namespace {

using namespace runtime::keys;
using runtime::set_key_led;

using namespace platform::colours;
// Grid geometry: 10 columns by 7 rows gives the 70 cells, each 22 by 30 pixels. So the right edge
// is 1 + 22 * 10 = 221 and the bottom is 10 + 30 * 7 = 220.
constexpr int16_t kSmallFont = 2, kSmallTextSize = 4;
constexpr int kCellWidth = 22, kCellHeight = 30, kGridTop = 10, kGridColumns = 10, kGridRows = 7;
constexpr int kGridRight = 221, kGridBottom = 220;
constexpr int kListLeft = 230, kListTop = 239, kListRight = 630, kListBottom = 479;
constexpr int kFadersPerPage = 16;
constexpr int kPercentDigits = 3;
constexpr uint8_t kPanelFieldShift = 2;
constexpr uint8_t kPercentPanel = 3;
constexpr uint8_t kWheelModeFixtureFaders = 2;

using runtime::at;
bool flag(uint32_t word, uint32_t bits) { return (word & bits) != 0; }
bool valid_threshold(int t) { return t >= 1 && t <= kThresholdCount; }
// Records are counted from 1, so every record loop here runs 1..capacity(), bounded by the smaller
// of the two tables.
int capacity() { return std::min<int>(runtime::function_record_capacity, static_cast<int>(runtime::kShowRecords)); }
// The right-hand panel number packed in mode_flags; panel 2 is the one on which the names list is
// drawn and kept up to date.
uint8_t right_panel() { return static_cast<uint8_t>((runtime::mode_flags & runtime::MODE_PANEL_FIELD) >> kPanelFieldShift); }
bool cue_screen_shown() { return flag(runtime::mode_flags, runtime::MODE_CUE_SCREEN); }
bool threshold_programmed(int t) { return datafiles::threshold_programmed[at(t)] != 0; }

// The name field need not be NUL-terminated, so strnlen stops at the field size; an unnamed
// threshold gives an empty view.
std::string_view threshold_name(int t) {
    const datafiles::EntryName& name = datafiles::threshold_index[at(t)].name;
    return {name.data(), strnlen(name.data(), name.size())};
}

void write(int x, int y, int16_t colour, const char* text) {
    platform::_setcolor(colour);
    platform::_outtextxy(x, y, text);
}

// ------------------------------------------------------------------ grid

int grid_column(int n) { return (n - 1) % kGridColumns + 1; }
// Threshold 23: column (22 % 10) + 1 = 3, row 22 / 10 + 1 = 3.
int grid_row(int n) { return (n - 1) / kGridColumns + 1; }

// Clears the cell and writes its number in the lower right. For threshold 23 the box is x 46..66,
// y 71..99 and the text sits at (48, 80).
void draw_grid_number(int n, int16_t colour) {
    const int col = grid_column(n), row = grid_row(n);
    ui::fill_box(static_cast<int16_t>(kCellWidth * (col - 1) + 2), static_cast<int16_t>(kCellHeight * (row - 1) + 11),
                 static_cast<int16_t>(kCellWidth * col), static_cast<int16_t>(kCellHeight * row + 9), kBlack);
    ui::set_text_style(kSmallFont, 0, kSmallTextSize);
    std::array<char, 8> number{};
    std::snprintf(number.data(), number.size(), "%2d", n);
    write(kCellWidth * col - 18, kCellHeight * row - 10, colour, number.data());
}

// The static grid kept as threshold_grid_picture: frame, 11 vertical and 8 horizontal lines, title
// and all 70 numbers in light blue.
void draw_empty_grid() {
    ui::fill_box(0, 0, kGridRight, kGridBottom, kBlack);
    platform::_setcolor(kLightGrey);
    platform::_rectangle(1, kGridTop, kGridRight, kGridBottom);
    for (int i = 0; i <= kGridColumns; ++i) platform::_line(1 + kCellWidth * i, kGridTop, 1 + kCellWidth * i, kGridBottom);
    for (int i = 0; i <= kGridRows; ++i) platform::_line(1, kGridTop + kCellHeight * i, kGridRight, kGridTop + kCellHeight * i);
    ui::set_text_style(kSmallFont, 0, kSmallTextSize);
    write(75, 0, kLightCyan, "THRESHOLDS");
    for (int n = 1; n <= kThresholdCount; ++n) draw_grid_number(n, kLightBlue);
}

// ------------------------------------------------------------------ names list

struct ListColumn {
    int last;
    // Threshold 1 lands at y 10 + 251 = 261, threshold 23 at 230 + 11 = 241 and threshold 47 at
    // 470 - 229 = 241, so each column restarts at the same row.
    int number_x, name_x, y_offset;  // text y = 10 i + y_offset
    int field_x1, field_x2;
};
// Three columns of names: 1..22, 23..46 and 47..70.
constexpr std::array<ListColumn, 3> kListColumns = {{
    {22, 232, 247, 251, 246, 362},
    {46, 365, 380, 11, 379, 495},
    {70, 498, 513, -229, 512, 629},
}};

// Picks the first column whose last number is at least n; anything past 70 falls into the third
// column.
const ListColumn& list_column(int n) {
    for (const ListColumn& c : kListColumns) {
        if (n <= c.last) return c;
    }
    return kListColumns.back();
}

// The static list kept as threshold_list_picture. The first column's divider starts at y 260 so it
// does not cut through the green title box drawn over rows 1..2.
void draw_empty_list() {
    ui::fill_box(kListLeft, kListTop, kListRight, kListBottom, kBlack);
    platform::_setcolor(kRed);
    platform::_rectangle(kListLeft, kListTop, kListRight, kListBottom);
    for (const int x : {245, 363, 378, 496, 511}) platform::_line(x, x == 245 ? 260 : kListTop, x, kListBottom);
    for (int i = 2; i <= 23; ++i) platform::_line(kListLeft, kListTop + 10 * i, kListRight, kListTop + 10 * i);
    platform::_line(364, kListTop + 10, kListRight, kListTop + 10);
    ui::fill_box(233, 242, 360, 256, kGreen);
    ui::set_text_style(kSmallFont, 0, kSmallTextSize);
    write(262, 246, kRed, "THRESHOLDS");
    for (int n = 1; n <= kThresholdCount; ++n) {
        const ListColumn& c = list_column(n);
        std::array<char, 4> number{};
        std::snprintf(number.data(), number.size(), "%2d", n);
        write(c.number_x, 10 * n + c.y_offset, kGreen, number.data());
    }
}

// An unnamed but programmed threshold shows a light-cyan star, so stored tables are visible even
// without names; an unnamed, unprogrammed one leaves the field blank.
void write_list_name(int n, int16_t colour) {
    const ListColumn& c = list_column(n);
    const std::string name(threshold_name(n));
    const int y = 10 * n + c.y_offset;
    if (!name.empty()) write(c.name_x, y, colour, name.c_str());
    else if (threshold_programmed(n)) write(c.name_x, y, kLightCyan, "*");
}

// ------------------------------------------------------------------ programming

void set_threshold_box(int16_t t) {
    // The status box under the grid (y 282..314), shared with ask_threshold_name,
    // select_threshold_functions and the screen loops, which each repaint it in their own colours.
    ui::fill_box(2, 282, 220, 314, kLightGrey);
    ui::fill_box(12, 288, 210, 308, kBlue);
    std::array<char, 24> title{};
    std::snprintf(title.data(), title.size(), "THRESHOLD %d", t);
    ui::set_text_style(kSmallFont, 0, kSmallTextSize);
    write(80, 294, kYellow, title.data());
    ui::show_message("PROGRAM THRESHOLD (ESC=CANCEL)");
}

// The current fixture type, or -1 when it is outside the type tables; every mark access checks
// this first.
int current_type() {
    const int t = runtime::current_fixture_type;
    return t >= 0 && t < setup::kMaxFixtureTypes ? t : -1;
}

// Returns the mark for function n of the current type by reference. For no valid type, or a
// library function outside 1..kMaxTypeChannels, it returns a shared dummy reset to 0 on each call,
// so writes to it are dropped and reads give 0.
uint8_t& function_mark(int n) {
    static uint8_t none = 0;
    const int type = current_type();
    const int f = programmer::channel_library_function(n);
    if (type < 0 || f < 1 || f > setup::kMaxTypeChannels) return none = 0;
    return threshold_function_marks[at(type)][at(f - 1)];
}

}  // namespace

bool threshold_channel_marked(int n) { return function_mark(n) != 0; }

namespace {

// Fader keys must be contiguous: page 2, fifth fader gives (2 - 1) * 16 + 4 + 1 = 21.
int shown_function(int16_t fader_key) {
    return (runtime::function_page - 1) * kFadersPerPage + fader_key - KEY_FADER_1 + 1;
}

// A marked function shows LED_ON_2 and a yellow fader number; unmarking gives LED_ON and light
// green. Functions past function_count on the last page are ignored.
void toggle_function(int16_t fader_key) {
    const int n = shown_function(fader_key);
    if (current_type() < 0 || n < 1 || n > runtime::function_count) return;
    uint8_t& mark = function_mark(n);
    mark = mark != 0 ? 0 : 1;
    set_key_led(fader_key, mark != 0 ? runtime::LED_ON_2 : runtime::LED_ON);
    programmer::set_fader_number(static_cast<int16_t>(fader_key - KEY_FADER_1 + 1), static_cast<int16_t>(n),
                                 mark != 0 ? kYellow : kLightGreen);
}

// Unmarks only the functions shown on the current page, stopping at the first fader past
// function_count; marks on the other page stay.
void deselect_page_functions() {
    if (current_type() < 0) return;
    for (int16_t key = KEY_FADER_1; key <= KEY_FADER_16; ++key) {
        const int n = shown_function(key);
        if (n > runtime::function_count) break;
        function_mark(n) = 0;
    }
    programmer::update_fader_key_leds();
}

// The wheel level of function n (bank 0) := level, shown on its fader when
// bank 0 and n's page are shown.
void set_wheel_level(int n, int level) {
    // raw is set equal to value so the wheel does not move from an old raw position on the next
    // step.
    runtime::WheelState& wheel = runtime::wheel_states.functions[at(n)];
    wheel.value = static_cast<int16_t>(std::clamp(level, 0, 255));
    wheel.raw = wheel.value;
    const int page = (n - 1) / kFadersPerPage + 1;
    // The level is always stored, but the fader widget is only touched when bank 0 and n's page
    // are on screen, and only when its shown value changes.
    if (runtime::fader_bank != 0 || page != runtime::function_page) return;
    const uint8_t shown = ui::divide_by_3_round_up(wheel.value);
    if (shown == wheel.shown) return;
    wheel.shown = shown;
    programmer::set_fader_widget_value(static_cast<int16_t>((n - 1) % kFadersPerPage + 1), shown);
}

// Clears RUN_THRESHOLD_MODE, so the faders and value table stop showing the work table. Marked
// faders on the page go back to light green while their marks are kept.
void leave_programming() {
    runtime::run_flags &= ~runtime::RUN_THRESHOLD_MODE;
    if (current_type() >= 0) {
        if (!flag(runtime::mode_flags, runtime::MODE_TRACKERBALL_PANTILT)) programmer::highlight_selected_fader(kYellow);
        programmer::update_fader_key_leds();
        for (int16_t key = KEY_FADER_1; key <= KEY_FADER_16; ++key) {
            const int n = shown_function(key);
            if (n > runtime::function_count) break;
            if (function_mark(n) != 0) {
                programmer::set_fader_number(static_cast<int16_t>(key - KEY_FADER_1 + 1), static_cast<int16_t>(n), kLightGreen);
            }
        }
        programmer::refresh_faders();
    }
    const uint8_t panel = right_panel();
    // Panels 3 and 4 are set again so they are redrawn from normal data rather than the threshold
    // work table.
    if (panel == 3 || panel == 4) ui::set_panel_mode(panel);
    for (const int16_t key : {KEY_EDIT_VALUE, KEY_ESC, KEY_THRESHOLD}) set_key_led(key, runtime::LED_OFF);
}

// Returns false when the entry is cancelled (edit_text_line gives 0); the stored name is then
// untouched.
bool ask_threshold_name(int16_t t) {
    ui::show_message("GIVE THE NAME OF THRESHOLD %d", t);
    ui::fill_box(2, 282, 220, 314, kLightGrey);
    ui::fill_box(2, 299, 220, 314, kRed);
    ui::draw_bitmap_text(13, 302, kYellow, "NAME:");
    std::array<char, kThresholdNameChars + 1> entered{};
    if (ui::edit_text_line(entered.data(), 90, 305, kThresholdNameChars, kRed, kYellow, 0) == 0) {
        ui::beep(400, 150);  // its whole length, though ESC is let go at once
        return false;
    }
    ui::beep(800, 150);
    datafiles::EntryName& name = datafiles::threshold_index[at(t)].name;
    // The whole field is zeroed first, so a shorter new name leaves no tail of the old one and the
    // copy needs no terminator of its own.
    name.fill('\0');
    memcheck::mc_memcpy_at(name.data(), entered.data(), strnlen(entered.data(), kThresholdNameChars), __FILE__, __LINE__,
                           memcheck::mc_dest_size(name));
    if (flag(runtime::option_flags, runtime::OPT_THRESHOLD_SCREEN)) {
        // Repaints the list cell only when the names list is on screen; the current threshold
        // keeps its blue selection background.
        mark_threshold_cell(t, t == current_threshold ? 1 : 0, kYellow);
    }
    datafiles::save_threshold_name(t);
    return true;
}

}  // namespace

// ------------------------------------------------------------------ levels

uint8_t quantise_threshold_level(int level) {
    // Level 200: 200 / 2.55 = 78.4 truncates to 78 %, stored as ceil(198.9) = 199. Level 10: 3 %
    // gives ceil(7.65) = 8.
    const int b = std::clamp(level, 0, 255);
    const auto percent = static_cast<int>(static_cast<double>(b) / 2.55);
    return threshold_percent_level(percent);
}

uint8_t threshold_percent_level(int percent) {
    const int p = std::clamp(percent, 0, 100);
    // p * 2.55 can exceed 255 only by rounding, so the min keeps 100 % at 255.
    return static_cast<uint8_t>(std::min(255.0, std::ceil(p * 2.55)));
}

// ------------------------------------------------------------------ painters

void draw_threshold_grid() {
    // The static grid comes from the kept picture, with draw_empty_grid as its painter. The
    // programmed numbers and fixture key LEDs are then overlaid from the current flags.
    ui::draw_from_picture(threshold_grid_picture, 0, 0, kGridRight, kGridBottom, draw_empty_grid);
    for (int16_t n = 1; n <= kThresholdCount; ++n) {
        if (threshold_programmed(n)) {
            draw_grid_number(n, kLightCyan);
            set_key_led(runtime::fixture_key(n), runtime::LED_ON_BOTH);
        } else {
            set_key_led(runtime::fixture_key(n), runtime::LED_OFF);
        }
    }
    // The grid now owns the left panel, so the flags of the panels it covers are cleared.
    runtime::option_flags |= runtime::OPT_THRESHOLD_GRID;
    runtime::option_flags &= ~(runtime::OPT_POINTCUE_PANEL | runtime::OPT_FIXTURE_PANEL |
                               runtime::OPT_PANTILT_PRESET_PANEL | runtime::OPT_PICKER_OPEN);
}

// Restores a cell's unselected look; programmed cells are light cyan with both LEDs, others light
// blue with the LED off.
void mark_threshold_grid_cell(int16_t threshold) {
    if (!valid_threshold(threshold)) return;
    const bool programmed = threshold_programmed(threshold);
    draw_grid_number(threshold, programmed ? kLightCyan : kLightBlue);
    set_key_led(runtime::fixture_key(threshold), programmed ? runtime::LED_ON_BOTH : runtime::LED_OFF);
}

void select_threshold_cell(int16_t threshold, int16_t old_threshold) {
    // old_threshold 0 means nothing was highlighted before.
    if (old_threshold != 0) mark_threshold_grid_cell(old_threshold);
    if (!valid_threshold(threshold)) return;
    draw_grid_number(threshold, kYellow);
    set_key_led(runtime::fixture_key(threshold), runtime::LED_ON_2);
}

void redraw_thresholds() {
    // While any sequence is flagged, the loop gives run_background a turn after every fifth name,
    // so playback keeps running during the 70 writes.
    const bool flagged = ui::is_any_sequence_flagged();
    ui::draw_from_picture(threshold_list_picture, kListLeft, kListTop, kListRight, kListBottom, draw_empty_list);
    ui::set_text_style(kSmallFont, 0, kSmallTextSize);
    for (int n = 1; n <= kThresholdCount; ++n) {
        write_list_name(n, kYellow);
        if (flagged && n % 5 == 0) runtime::run_background();
    }
    // Marks the names list as shown. ask_threshold_name and the screen loops test this flag before
    // repainting cells or restoring the right panel.
    runtime::option_flags |= runtime::OPT_THRESHOLD_SCREEN;
    runtime::option_flags &= ~(runtime::OPT_CUE_GRID | runtime::OPT_MEMORY_LIST | runtime::OPT_FIXTURE_PANEL_RESTORED);
}

// state 1 draws the field on blue as the selection, any other state on black. Threshold 30: column
// 2, top 10 * 30 + 11 - 1 = 310, box 379..495 by 310..318.
void mark_threshold_cell(int16_t threshold, int16_t state, int16_t colour) {
    if (!valid_threshold(threshold)) return;
    const ListColumn& c = list_column(threshold);
    const int top = 10 * threshold + c.y_offset - 1;
    ui::fill_box(static_cast<int16_t>(c.field_x1), static_cast<int16_t>(top), static_cast<int16_t>(c.field_x2),
                 static_cast<int16_t>(top + 8), state == 1 ? kBlue : kBlack);
    ui::set_text_style(kSmallFont, 0, kSmallTextSize);
    write_list_name(threshold, colour);
}

// ------------------------------------------------------------------ the wheel handler

void decrease_function_level(int16_t channel, int16_t delta) {
    // Does nothing outside programming, when there is no work table.
    if (channel < 1 || channel > runtime::kFunctionWheels || runtime::threshold_levels == nullptr) return;
    const runtime::WheelState& wheel = runtime::wheel_states.functions[at(channel)];
    set_wheel_level(channel, wheel.value - delta);
    const int level = runtime::wheel_states.functions[at(channel)].value;
    // Outside edit mode every selected fixture takes the wheel's level. In edit mode only the
    // current fixture does; the others move relatively from their own levels.
    const bool absolute = (runtime::mode_flags & runtime::MODE_EDIT_MODE) == 0;
    // Wheel at 100, delta 10: the wheel becomes 90 and the current fixture gets 90. In edit mode
    // another selected fixture at 40 gets 30; absolute mode gives it 90.
    for (int f = 1; f <= setup::fixture_count && f <= runtime::kFixtures; ++f) {
        if (programmer::fixture_selected[at(f)] == 0) continue;
        // channel is the current type's function; each fixture maps it to its own channel and
        // orientation, and fixtures without a counterpart are skipped.
        const int16_t own = programmer::counterpart_channel(static_cast<int16_t>(f), channel);
        if (own == 0) continue;
        const int16_t oriented = programmer::oriented_channel(static_cast<int16_t>(f), own);
        const int r = programmer::get_function_record_index(static_cast<int16_t>(f), oriented);
        if (r < 1 || r > capacity()) continue;
        const int value = f == runtime::current_fixture || absolute ? level : runtime::threshold_levels[r] - delta;
        const auto byte = static_cast<uint8_t>(std::clamp(value, 0, 255));
        runtime::threshold_levels[r] = byte;
        if (runtime::fader_bank == 0) {
            // The table shows whole percent; 0 % (below 3) is greyed.
            const auto percent = static_cast<int16_t>(byte * 100 / 255);
            const runtime::FunctionRecord& record = runtime::function_record_table[r];
            ui::format_table_value(record.fixture, record.channel, percent, byte < 3 ? kLightGrey : kLightGreen, 0, 0);
        }
    }
}

// ------------------------------------------------------------------ store

namespace {

// A threshold's table and programmed flag as they were, swapped into the
// tables for each pass of the jobs while its store's commit waits
// (runtime::ChangeKeptFromJobs).
class FormerThresholdForJobs {
public:
    // An empty levels vector means the threshold had no table. table_ then stays null, so a swap
    // puts null back into the live tables for the jobs.
    FormerThresholdForJobs(int16_t threshold, const std::vector<uint8_t>& levels, uint8_t programmed)
        : threshold_(threshold), programmed_(programmed) {
        if (levels.empty()) return;
        block_.assign(levels.size() + 1, 0);  // counted from 1, as the tables are
        std::copy(levels.begin(), levels.end(), block_.begin() + 1);
        table_ = block_.data();
    }
    // Exchanges the live table pointer and flag with the held ones, so calling it twice restores
    // the live state. The live table is only borrowed here; block_ keeps owning the former copy.
    static void swap(void* context) {
        auto& former = *static_cast<FormerThresholdForJobs*>(context);
        std::swap(datafiles::threshold_tables[at(former.threshold_)], former.table_);
        std::swap(datafiles::threshold_programmed[at(former.threshold_)], former.programmed_);
    }

private:
    int16_t threshold_;
    uint8_t programmed_;
    std::vector<uint8_t> block_;
    uint8_t* table_ = nullptr;
};

}  // namespace

bool store_threshold(int16_t threshold) {
    if (!valid_threshold(threshold) || runtime::threshold_levels == nullptr) return false;
    uint8_t* work = runtime::threshold_levels;
    ui::beep(800, 100);
    // Snaps the work table to whole percent in place, so after a store it holds exactly what was
    // written.
    for (int r = 1; r <= capacity(); ++r) work[r] = quantise_threshold_level(work[r]);
    // Pan, tilt and their fine channels share the oriented pan's start level.
    for (int r = 1; r <= capacity() && runtime::function_record_table != nullptr; ++r) {
        const runtime::FunctionRecord& rec = runtime::function_record_table[r];
        // Only pan, tilt and their fine channels follow the rule, and only for fixtures whose
        // pan/tilt record has a nonzero kind and a valid oriented-pan record.
        if (rec.pantilt_role < runtime::ROLE_PAN || rec.pantilt_role > runtime::ROLE_TILT_FINE) continue;
        if (rec.fixture < 1 || rec.fixture > setup::fixture_count) continue;
        const runtime::PanTiltRecord& pt = runtime::fixture_pantilt_table[at(rec.fixture)];
        const int pan = pt.oriented_pan.record;
        if (pt.kind != 0 && pan >= 1 && pan <= capacity()) work[r] = work[pan];
    }
    // A table left all zero counts as unprogrammed and is freed below.
    const bool programmed = std::any_of(work + 1, work + capacity() + 1, [](uint8_t b) { return b != 0; });
    // What the console held, for a store the disk refuses.
    const uint8_t* former = datafiles::threshold_tables[at(threshold)];
    // Copied before the live table is touched, so the failure path and the jobs both see the
    // threshold as it was.
    const std::vector<uint8_t> former_levels =
        former != nullptr ? std::vector<uint8_t>(former + 1, former + capacity() + 1) : std::vector<uint8_t>{};
    const uint8_t former_programmed = datafiles::threshold_programmed[at(threshold)];
    if (programmed) {
        // The flag is set before the table is had: without memory the grid
        // shows the threshold programmed while its table stays null (it
        // reads as all zero, and nothing is saved).
        datafiles::threshold_programmed[at(threshold)] = 1;
        uint8_t* table = datafiles::allocate_threshold_table(threshold);
        if (table == nullptr) {
            ui::show_message("NOT ENOUGH MEMORY");
            ui::beep(ui::kErrorTone_hz, ui::kErrorTone_ms);
            return false;
        }
        // Only records 1..capacity are copied; index 0 of the 1-based table is left alone.
        std::copy_n(work + 1, capacity(), table + 1);
    } else {
        uint8_t*& table = datafiles::threshold_tables[at(threshold)];
        if (table != nullptr) memcheck::mc_free_at(table, __FILE__, __LINE__);
        table = nullptr;
        datafiles::threshold_programmed[at(threshold)] = 0;
    }
    bool saved = false;
    {
        // The table is whole: the show runs while the disk commits it, its
        // jobs loading the threshold as it was until then.
        FormerThresholdForJobs former_for_jobs(threshold, former_levels, former_programmed);
        const runtime::ChangeKeptFromJobs kept(&FormerThresholdForJobs::swap, &former_for_jobs);
        const runtime::LongWork long_work;
        saved = datafiles::save_threshold_record(threshold);
    }
    // The former table is rebuilt from the copy; if memory runs out the table stays as the store
    // left it, while the flag is still restored.
    if (!saved) {
        // Refused (said on the message line): the threshold stays as the file holds it.
        uint8_t*& table = datafiles::threshold_tables[at(threshold)];
        if (former_levels.empty()) {
            if (table != nullptr) memcheck::mc_free_at(table, __FILE__, __LINE__);
            table = nullptr;
        } else if (uint8_t* kept = datafiles::allocate_threshold_table(threshold); kept != nullptr) {
            std::copy(former_levels.begin(), former_levels.end(), kept + 1);
        }
        datafiles::threshold_programmed[at(threshold)] = former_programmed;
        return false;
    }
    // An all-zero store is not asked for a name.
    if (programmed && threshold_name(threshold).empty()) ask_threshold_name(threshold);
    // Reloads the playbacks that use this threshold so they take up the new table.
    playback::reload_playbacks_for_threshold(threshold);
    return true;
}

// ------------------------------------------------------------------ programming

void select_threshold_functions(int16_t threshold) {
    bool any = false;
    // Without a valid type function_mark gives 0, so no marks means the dialog is skipped and only
    // the LEDs go back to blinking.
    for (int n = 1; n <= runtime::function_count && current_type() >= 0; ++n) any = any || function_mark(n) != 0;
    if (any) {
        ui::beep(400, 50);
        ui::show_message("SELECT FUNCTIONS TO PROGRAM");
        set_key_led(KEY_EDIT_VALUE, runtime::LED_ON);
        set_key_led(KEY_ESC, runtime::LED_OFF);
        const uint32_t edit_mode = runtime::mode_flags & runtime::MODE_EDIT_MODE;
        // Edit mode is cleared for the typed value so decrease_function_level(n, 0) writes the
        // level absolutely to every selected fixture; it is restored after.
        runtime::mode_flags &= ~runtime::MODE_EDIT_MODE;
        ui::fill_box(2, 282, 150, 314, kRed);
        ui::draw_bitmap_text(20, 288, kLightGrey, "PERCENTAGE");
        ui::fill_box(151, 282, 220, 314, kLightGreen);
        ui::show_message("GIVE THRESHOLD-PERCENTAGE");
        const int16_t percent = ui::edit_number(-1, 155, 288, kPercentDigits, kLightGreen, kBlack, 0);
        // An entry outside 0..100 changes nothing. 50 % becomes level 128 on each marked
        // function's wheel, work table and, when on screen, its belt.
        if (percent >= 0 && percent <= 100) {
            const uint8_t level = threshold_percent_level(percent);
            for (int n = 1; n <= runtime::function_count; ++n) {
                if (function_mark(n) == 0) continue;
                set_wheel_level(n, level);
                decrease_function_level(static_cast<int16_t>(n), 0);
                const bool shown = runtime::fader_bank == 0 && (n - 1) / kFadersPerPage + 1 == runtime::function_page;
                if (shown) programmer::set_function_belt(static_cast<int16_t>((n - 1) % kFadersPerPage + 1), level);
            }
        }
        runtime::mode_flags |= edit_mode;
        set_threshold_box(threshold);
    }
    // Both keys blink again for the programming loop, whether or not the dialog ran.
    set_key_led(KEY_EDIT_VALUE, runtime::LED_BLINK);
    set_key_led(KEY_ESC, runtime::LED_BLINK);
}

bool program_threshold(int16_t threshold) {
    if (!valid_threshold(threshold) || runtime::threshold_levels == nullptr) return false;
    ui::beep(800, 100);
    for (const int16_t key : {KEY_EDIT_VALUE, KEY_ESC, KEY_THRESHOLD}) set_key_led(key, runtime::LED_BLINK);
    // Set first so ask_threshold_name and later screens know which threshold is being worked on.
    current_threshold = threshold;
    const uint8_t* stored = datafiles::threshold_tables[at(threshold)];
    // An unprogrammed threshold (null table) starts from all zero.
    for (int r = 1; r <= capacity(); ++r) runtime::threshold_levels[r] = stored != nullptr ? stored[r] : 0;
    set_threshold_box(threshold);
    // The work table is edited on the function faders, so the wheel mode is switched to fixture
    // faders and bank 0 is forced.
    if (runtime::display_mode != kWheelModeFixtureFaders) ui::select_wheel_mode(kWheelModeFixtureFaders);
    runtime::fader_bank = 0;
    set_key_led(KEY_FIGURE, runtime::LED_OFF);
    if (current_type() >= 0) programmer::set_edit_fixture_type(runtime::current_fixture_type, 0);
    programmer::draw_fixture_screen();
    ui::set_panel_mode(kPercentPanel);
    bool said = false;
    for (;;) {
        // While no key waits, the trackerball, wheels and background work keep running, so wheel
        // moves reach decrease_function_level and the show plays on.
        if (!runtime::is_input_pending()) {
            runtime::read_trackerball(0);
            runtime::step_mode_wheels();
            runtime::run_background();
            continue;
        }
        int16_t key = 0;
        if (!runtime::get_key(&key)) continue;
        if ((key >= KEY_FIXTURE_1 && key <= KEY_FIXTURE_70) || key == KEY_ALL || key == KEY_NONE) {
            programmer::handle_fixture_key(key);
        } else if ((key >= KEY_GROUP_1 && key <= KEY_GROUP_16) || key == KEY_GROUP_BANK || key == KEY_GROUP_STORE) {
            programmer::handle_group_key(key);
        } else if (key == KEY_BANK_DOWN || key == KEY_BANK_UP) {
            programmer::handle_fixture_bank_keys(key);
        } else if (key == KEY_MODE) {
            ui::select_relative_mode();
        } else if (key >= KEY_FADER_1 && key <= KEY_FADER_16) {
            toggle_function(key);
        } else if (key == KEY_CLEAR) {
            deselect_page_functions();
        } else if (key == KEY_FUNCTION_PAGE_1 || key == KEY_FUNCTION_PAGE_2) {
            programmer::select_function_page(static_cast<int16_t>(key - KEY_FUNCTION_PAGE_1 + 1));
        } else if (key >= KEY_PANEL_1 && key <= KEY_PANEL_3) {
            ui::set_panel_mode(static_cast<uint8_t>(key - KEY_PANEL_1 + 1));
        } else if (key == KEY_PAGE_UP) {
            ui::show_previous_panel_page();
        } else if (key == KEY_PAGE_DOWN) {
            ui::show_next_panel_page();
        } else if (key == KEY_DOWN || key == KEY_UP) {
            ui::dispatch_mode_key(key);
        } else if (key == KEY_EDIT_VALUE) {
            select_threshold_functions(threshold);
        } else if (key == KEY_ESC) {
            // ESC leaves without storing: the stored table is untouched and the work table's edits
            // are dropped on the next program_threshold.
            break;
        } else if (key == KEY_THRESHOLD) {
            // said is true when store_threshold fails for either reason, both of which leave their
            // words on the message line.
            said = !store_threshold(threshold);
            break;
        }
    }
    // Runs on both exits, after any store and naming, so the faders and panels return to normal.
    leave_programming();
    return said;
}

void run_threshold_screen() {
    set_key_led(KEY_THRESHOLD, runtime::LED_ON);
    set_key_led(KEY_ESC, runtime::LED_BLINK);
    ui::beep(800, 150);
    // The right panel is switched to 2 so the names list is drawn next to the grid.
    ui::set_panel_mode(2);
    if (flag(runtime::option_flags, runtime::OPT_ANALOGUE_VIEW)) {
        runtime::option_flags &= ~runtime::OPT_ANALOGUE_VIEW;
        ui::save_panel_picture();
    }
    draw_threshold_grid();
    if (valid_threshold(current_threshold)) select_threshold_cell(current_threshold, 0);
    if (right_panel() == 2) {
        redraw_thresholds();
        if (valid_threshold(current_threshold)) mark_threshold_cell(current_threshold, 1, kYellow);
    }
    ui::fill_box(2, 282, 220, 314, kLightGrey);
    ui::fill_box(12, 288, 210, 308, kGreen);
    ui::set_text_style(kSmallFont, 0, kSmallTextSize);
    write(80, 294, kYellow, "THRESHOLDS");
    ui::show_message("SELECT THRESHOLD (1..70)");
    bool programmed = false;
    bool said = false;
    // Keys other than ESC, THRESHOLD and fixture keys are ignored.
    for (;;) {
        int16_t key = 0;
        if (!runtime::get_key(&key)) continue;
        // Leaving without programming also clears RUN_THRESHOLD_MODE; a programming session clears
        // it in leave_programming.
        if (key == KEY_ESC || key == KEY_THRESHOLD) {
            runtime::run_flags &= ~runtime::RUN_THRESHOLD_MODE;
            break;
        }
        if (key >= KEY_FIXTURE_1 && key <= KEY_FIXTURE_70) {
            said = program_threshold(key);
            programmed = true;
            break;
        }
    }
    // Gives the right panel back its normal content after the names list was shown.
    if (flag(runtime::option_flags, runtime::OPT_THRESHOLD_SCREEN)) {
        runtime::option_flags &= ~runtime::OPT_THRESHOLD_SCREEN;
        ui::set_panel_mode(right_panel());
    }
    // program_threshold already drew the fixture screen, so only a plain exit redraws here.
    if (!programmed) {
        if (cue_screen_shown()) playback::draw_point_cue_panel();
        else programmer::draw_fixture_screen();
    }
    set_key_led(KEY_THRESHOLD, runtime::LED_OFF);
    set_key_led(KEY_ESC, runtime::LED_OFF);
    // A refused store's words stay on the message line for the operator.
    if (said) {
        ui::draw_cue_panel();
    } else {
        ui::redraw_cue_panel();
    }
}

// Same grid and list as run_threshold_screen, but a picked threshold is only renamed, never
// programmed.
void edit_threshold_names() {
    set_key_led(KEY_THRESHOLD, runtime::LED_ON);
    ui::fill_box(2, 282, 220, 314, kLightGrey);
    ui::fill_box(12, 288, 210, 308, kGreen);
    ui::set_text_style(kSmallFont, 0, kSmallTextSize);
    write(60, 294, kYellow, "THRESHOLD-NAMES");
    draw_threshold_grid();
    if (valid_threshold(current_threshold)) select_threshold_cell(current_threshold, 0);
    const bool list = right_panel() == 2;
    if (list) {
        redraw_thresholds();
        if (valid_threshold(current_threshold)) mark_threshold_cell(current_threshold, 1, kYellow);
    }
    ui::beep(800, 150);
    ui::show_message("SELECT THRESHOLD FOR TEXT-EDIT");
    // Offers the current threshold as the starting choice; 0 back means nothing was picked and no
    // name is asked.
    const int16_t picked = ui::pick_item_to_name(valid_threshold(current_threshold) ? current_threshold : 0);
    if (picked != 0) {
        ask_threshold_name(picked);
    }
    if (flag(runtime::option_flags, runtime::OPT_THRESHOLD_SCREEN)) {
        runtime::option_flags &= ~runtime::OPT_THRESHOLD_SCREEN;
        ui::set_panel_mode(right_panel());
    }
    // Always restores the cue or fixture screen, since the grid covered it.
    if (cue_screen_shown()) playback::draw_point_cue_panel();
    else programmer::draw_fixture_screen();
    set_key_led(KEY_THRESHOLD, runtime::LED_OFF);
}

}  // namespace memories
