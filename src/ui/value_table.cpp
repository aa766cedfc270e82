/*
 * Draws the value table panel and keeps it current. The panel is a grid of fixtures by columns
 * showing one of: programmer values, generator or figure parameters, timings, default values,
 * threshold percentages or live output levels, chosen by the run, option and mode flags and the
 * fader bank. draw_table_view does a full draw: it clears the per-cell caches, puts back the grid,
 * writes the titles and the fixture column, then draw_table_cells hands the shown range to a
 * routine for the current bank. Cell drawing goes through format_table_value, which repaints only
 * what differs from its caches, while recolour_table_cell rewrites just a cell's text colour.
 * show_output_values refreshes the output view in passes that stop as soon as input arrives.
 */
#include "ui/value_table.h"

#include <algorithm>
#include <cstdio>
#include <span>
#include <string>

#include "datafiles/default_values.h"
#include "memcheck/memcheck.h"
#include "memories/master_faders.h"
#include "playback/playback_faders.h"
#include "platform/colours.h"
#include "platform/fonts.h"
#include "platform/graphics.h"
#include "programmer/channel_generators.h"
#include "programmer/commands.h"
#include "programmer/fixture_pages.h"
#include "programmer/function_timings.h"
#include "programmer/pantilt_figures.h"
#include "programmer/park_tables.h"
#include "programmer/programmer_values.h"
#include "runtime/card_access.h"
#include "runtime/card_discovery.h"
#include "runtime/channel_levels.h"
#include "runtime/config_records.h"
#include "runtime/console_state.h"
#include "runtime/fixture_tables.h"
#include "runtime/key_codes.h"
#include "runtime/main_loop.h"
#include "runtime/mouse_input.h"
#include "runtime/one_based.h"
#include "runtime/show_tables.h"
#include "runtime/timers.h"
#include "setup/fixture_type.h"
#include "setup/patch_tables.h"
#include "setup/setup_data.h"
#include "ui/helpers.h"

namespace ui {

// Function column (1-based) of table_fixture_type that the generator and timing banks show, one
// record per fixture; values outside 1..kTypeChannels make corresponding_record return 0.
int16_t table_function = 0;
// Fixture type of that function, 0-based: every reader adds 1 before indexing the type tables.
int16_t table_fixture_type = 0;
// Threshold that free_counter_a must pass before show_output_values runs a pass. It is 0 after a
// finished pass and kRefreshPause_ms after a pass cut short by input.
int16_t table_refresh_interval = 0;

namespace {

using runtime::at;

// Colours.
using namespace platform::colours;
constexpr int16_t kTitleColour = kGreen;
constexpr int16_t kGridColour = kRed;
// Text colour of a threshold cell whose percentage is above 0; a cell at 0 is shown light grey.
constexpr int16_t kThresholdSetColour = 10;

// The panel and its grid.
constexpr int kPanelLeft = 229, kPanelTop = 107, kPanelRight = 639, kPanelBottom = 479;
// The frame's right edge is one pixel inside kPanelRight, which is the edge the grid picture
// covers.
constexpr int kFrameRight = 638;
constexpr int kGridLeft = 230, kGridRight = 637, kGridTop = 120, kGridBottom = 478;
// Each row sits 10 pixels below the last; the 16-column layout steps 23 pixels per column and the
// timing layout 50.
constexpr int kRowPitch = 10;
constexpr int kColumnPitch = 23, kTimingColumnPitch = 50;
constexpr int kCellOriginX = 249, kCellOriginY = 120;
constexpr int kTimingColumns = 6;   // value and five times
constexpr int kGeneratorColumns = 7;  // value and six parameters
constexpr int kFigureColumns = 10;
// With 16 column titles, this gives one poll after title 10. Each of the first 30 row titles also
// gets a poll, after every tenth.
constexpr int kTitleBatch = 10;     // titles drawn between two background polls

// Fader banks.
constexpr int16_t BANK_CHANNELS = 0, BANK_GENERATOR = 1, BANK_FIGURE = 2, BANK_TIMING = 3;

// Lamp park codes shown in place of a level, from colour 1001.
constexpr std::array<const char*, 3> kParkTexts = {"IGN", "OFF", "RST"};

// Owning sources of an output value and their text colours.
constexpr std::array<int16_t, 5> kSourceColours = {14, 12, 10, 9, 15};
// 0xF << 5 is 0x1E0. A word of 0x0060 gives (0x60 & 0x1E0) >> 5 = 3, which picks
// kSourceColours[3], colour 9.
constexpr uint16_t kStepSourceMask = 0xFu << 5;  // bits 5-8 of a flag word
constexpr uint32_t kStepSourceShift = 5;

// The output refresh gives way to input for this long (ms).
constexpr int16_t kRefreshPause_ms = 1000;
// The highest numbers read from each kind of watched input. The playback count depends on whether
// the hardware reports a playback wing.
constexpr int kSequenceBelts = 12, kFunctionBelts = 16, kMasterFaders = 4, kConsolePlaybacks = 10,
              kWingPlaybacks = 42;

// Pitch and length of the beep given when the percent mode is toggled.
constexpr int32_t kToggleBeepHz = 800;
constexpr uint32_t kToggleBeep_ms = 50;

// Bit positions of the table-half and channel-page fields inside mode_flags.
constexpr uint32_t kHalfShift = 19, kChannelPageShift = 22;

// What each cell shows now; every cache starts as "nothing drawn".
template <typename Table, typename Value>
Table filled(Value value) {
    // Each array in the table is filled with the same starting value, so every cache starts out as
    // "nothing drawn".
    Table table;
    for (auto& row : table) row.fill(value);
    return table;
}
// Last mark drawn in a screen cell. The colour starts at -1, which no caller passes, so the first
// mark request for a cell is always drawn.
struct MarkCache {
    int16_t colour = -1;
    uint8_t kind = 0;
};
using ValueCache = std::array<std::array<int16_t, kTableValueColumns + 1>, kTableFixtures + 1>;
using ColourCache = std::array<std::array<int16_t, kTableColumns + 1>, kTableRows + 1>;
using MarkCaches = std::array<std::array<MarkCache, kTableColumns + 1>, kTableRows + 1>;
// Keyed by fixture and column rather than by screen place, so a value cached for a fixture on one
// page is not taken for another fixture. Every full draw clears it.
ValueCache table_value_cache = filled<ValueCache>(kCellEmpty);
// Keyed by screen row and position. A cell drawn empty stores 0 here, so its next colour check
// starts fresh.
ColourCache table_colour_cache = filled<ColourCache>(int16_t{-1});
MarkCaches table_mark_cache = filled<MarkCaches>(MarkCache{});

// The two pictures of the empty grid (16 columns, 7 columns), null until taken.
std::array<uint8_t*, 2> grid_pictures{};
// Byte sizes of the two grid pictures, needed to rebuild the span when a picture is put back.
std::array<uint32_t, 2> grid_picture_bytes{};

// The inputs the output refresh watches, as last read.
struct WatchedInputs {
    // Each array has one slot more than its count so that it can be indexed by input number 1..N
    // through at().
    std::array<uint8_t, kSequenceBelts + 1> sequence_belts{};
    std::array<uint8_t, kFunctionBelts + 1> function_belts{};
    std::array<int16_t, kMasterFaders + 1> masters{};
    std::array<int16_t, kWingPlaybacks + 1> playbacks{};
};
// Last readings of the watched inputs, compared and overwritten on every call to input_moved.
WatchedInputs watched;

// True when any bit of the mask is set in the word.
bool flag(uint32_t word, uint32_t bit) { return (word & bit) != 0; }
void draw_fixture_column();
// OPT_OUTPUT_VALUES_VIEW means one thing here: the table shows the live
// output levels (the start MODE "CUE" sets it, and the faders follow the
// output with it). The default values have a view of their own, chosen by
// RUN_DEFAULT_MODE, not by this bit.
bool output_view() { return flag(runtime::option_flags, runtime::OPT_OUTPUT_VALUES_VIEW); }
// True while the table panel is the open view. Every drawing entry point checks this or checks a
// caller that does.
bool table_open() { return flag(runtime::option_flags, runtime::OPT_TABLE_VIEW); }
bool threshold_mode() { return flag(runtime::run_flags, runtime::RUN_THRESHOLD_MODE); }
bool default_mode() { return flag(runtime::run_flags, runtime::RUN_DEFAULT_MODE); }
bool wheels_inactive() { return flag(runtime::run_flags, runtime::RUN_WHEELS_INACTIVE); }
bool percent_mode() { return flag(runtime::mode_flags, runtime::MODE_PERCENT); }
// Seven columns, 50 pixels apart: the timing bank outside the output view.
bool timing_layout() { return runtime::fader_bank == BANK_TIMING && !output_view(); }

// Reads the 2-bit half field: 2 gives half 2, and any other value, 0 and 3 included, gives half 1.
int16_t shown_half() {
    return ((runtime::mode_flags & runtime::MODE_TABLE_HALF) >> kHalfShift) == 2 ? 2 : 1;
}
int16_t channel_page() {
    return ((runtime::mode_flags & runtime::MODE_CHANNEL_PAGE) >> kChannelPageShift) == 2 ? 2 : 1;
}
void set_shown_half(int16_t half) {
    // Clears the half field, then ORs in the new half. Callers pass only 1 or 2.
    runtime::mode_flags = (runtime::mode_flags & ~runtime::MODE_TABLE_HALF) | (static_cast<uint32_t>(half) << kHalfShift);
}
void set_channel_page(uint32_t page) {
    // Keeps only the low two bits of the page, so a page of 5 is stored as 1.
    runtime::mode_flags = (runtime::mode_flags & ~runtime::MODE_CHANNEL_PAGE) | ((page & 3u) << kChannelPageShift);
}

// A level 0..1000 in percent of 255, truncated (128 gives 50, 255 gives 100).
int16_t as_percent(int16_t v) { return static_cast<int16_t>(v * 100 / 255); }

// A record must be at least 1, within the records in use, and within the table's capacity.
bool record_in_range(int record) {
    return record >= 1 && record <= runtime::function_record_count && static_cast<size_t>(record) <= runtime::kShowRecords;
}
// Bounded by both the patched fixture count and the table's fixture capacity.
bool fixture_in_range(int fixture) { return fixture >= 1 && fixture <= setup::fixture_count && fixture <= kTableFixtures; }

// Pan, tilt and their fine channels fall in one contiguous range of role codes, pan first.
bool is_pantilt_role(uint8_t role) { return role >= runtime::ROLE_PAN && role <= runtime::ROLE_TILT_FINE; }

// Generator parameters are stored in one block per record, so record r's parameter p lies after
// the blocks of records 1..r-1.
size_t generator_index(int record, int parameter) { return (at(record) - 1) * runtime::kGeneratorBytesPerRecord + at(parameter); }
size_t figure_index(int fixture, int parameter) { return (at(fixture) - 1) * runtime::kFigureBytesPerFixture + at(parameter); }
size_t time_index(int record, int slot) { return (at(record) - 1) * runtime::kTimeSlotsPerRecord + at(slot); }

// Where a cell of fixture n, column c is drawn, when it is shown at all.
struct CellPlace {
    bool shown = false;
    int row = 0;       // 1..35
    int position = 0;  // 1..16
    int x = 0;
    int y = 0;
};

// Returns shown = false when the fixture is not on the current fixture page or half, or when, in
// channel columns, the column is on the other channel page. Example with 35 rows and 16 columns:
// key 40 is on half 2, row 5, and column 20 is on page 2, position 4, at x = 249 + 23 * 4 = 341.
CellPlace place_of(int fixture, int column) {
    CellPlace place;
    if (fixture < 1 || fixture > kTableFixtures || column < 1 || column > kTableValueColumns) return place;
    if ((fixture - 1) / runtime::kFixtureKeys + 1 != runtime::fixture_page) return place;
    const int key = (fixture - 1) % runtime::kFixtureKeys + 1;
    if ((key - 1) / kTableRows + 1 != shown_half()) return place;
    // Only channel columns are split over channel pages; parameter and timing columns always start
    // at position 1.
    const bool channel_columns = output_view() || runtime::fader_bank == BANK_CHANNELS;
    if (channel_columns && (column - 1) / kTableColumns + 1 != channel_page()) return place;
    place.row = (key - 1) % kTableRows + 1;
    place.position = (column - 1) % kTableColumns + 1;
    place.x = kCellOriginX + (timing_layout() ? kTimingColumnPitch : kColumnPitch) * place.position;
    place.y = kCellOriginY + kRowPitch * place.row;
    place.shown = true;
    return place;
}

// Sets the small font used for every cell and title. Callers set it again before each write, since
// other drawing may change the text style in between.
void use_cell_font() { set_text_style(platform::kSmallFont, platform::kHorizontalText, 4); }

void write_text(int x, int y, int16_t colour, const char* text) {
    platform::_setcolor(colour);
    platform::_outtextxy(x, y, text);
}

// Value columns hold programmer values, which may be value-preset references.
bool is_value_column(int column) {
    if (output_view()) return false;
    return runtime::fader_bank == BANK_CHANNELS || column == 1;
}
bool is_time_column(int column) { return timing_layout() && column >= 2 && column <= kTimingColumns; }

// The text of a value in its cell, and the box colour behind it (-1: none).
void cell_text(int column, int16_t value, int16_t colour, char (&text)[16], int16_t& box, int16_t& text_colour) {
    box = kBlack;
    text_colour = colour;
    if (value > 1000 && value < 1211 && is_value_column(column)) {
        static constexpr std::array<char, 3> kLetters = {'P', 'C', 'G'};
        static constexpr std::array<int16_t, 3> kBoxes = {kBlue, kLightRed, kGreen};
        // The reference's offset from kFirstPresetReference picks a group of kFixtureKeys entries.
        // The group selects the letter and box colour, and the remainder plus 1 gives the number
        // shown after the letter.
        const int group = (value - kFirstPresetReference) / runtime::kFixtureKeys;
        box = kBoxes[at(group)];
        std::snprintf(text, sizeof text, "%c%2d", kLetters[at(group)], (value - kFirstPresetReference) % runtime::kFixtureKeys + 1);
    } else if (runtime::fader_bank == BANK_GENERATOR && !output_view() && column >= 2 && column <= kGeneratorColumns &&
               value > 180 && value < 251) {
        box = kGreen;
        // Generator parameter values 181..250 are shown as E1..E70 on a green box.
        std::snprintf(text, sizeof text, "E%2d", value - 180);
    } else if (runtime::fader_bank == BANK_FIGURE && !output_view() && value > 180 && value < 251) {
        box = kBlue;
        std::snprintf(text, sizeof text, "F%2d", value - 180);
    } else if (colour > kParkedColourBase && colour <= kParkedColourBase + 3) {
        text_colour = kWhite;
        // The parked colours base+1..base+3 replace the level with IGN, OFF or RST in white.
        std::snprintf(text, sizeof text, "%s", kParkTexts[at(colour - kParkedColourBase - 1)]);
    } else {
        std::snprintf(text, sizeof text, "%3d", value);
    }
}

void draw_value(const CellPlace& place, int column, int16_t value, int16_t colour) {
    // Time cells are 45 pixels wide, from x-25 to x+20, and hold times in tenths of a second.
    if (is_time_column(column)) {
        fill_box(static_cast<int16_t>(place.x - 25), static_cast<int16_t>(place.y), static_cast<int16_t>(place.x + 20),
                 static_cast<int16_t>(place.y + 8), kBlack);
        if (value == kCellEmpty) return;
        use_cell_font();
        if (value == kCellInfinite) {
            write_text(place.x - 10, place.y + 1, colour, "INFIN");
            return;
        }
        char text[24]{};
        // Tenths of a second as minutes, seconds and tenths: 1234 gives 2m 3.4s (1234/600 = 2,
        // 634/10 = 3, 1234%10 = 4).
        std::snprintf(text, sizeof text, "%2dm%2d.%1ds", value / 600, (value % 600) / 10, value % 10);
        write_text(place.x - 25, place.y + 1, colour, text);
        return;
    }
    // An empty cell only clears the value box, leaving the mark strip at x+18..x+20 untouched.
    if (value == kCellEmpty) {
        fill_box(static_cast<int16_t>(place.x - 1), static_cast<int16_t>(place.y), static_cast<int16_t>(place.x + 17),
                 static_cast<int16_t>(place.y + 8), kBlack);
        return;
    }
    char text[16]{};
    int16_t box = kBlack;
    int16_t text_colour = colour;
    cell_text(column, value, colour, text, box, text_colour);
    // The box is filled in the colour chosen by cell_text, so a preset or step cell gets its
    // coloured background.
    fill_box(static_cast<int16_t>(place.x - 1), static_cast<int16_t>(place.y), static_cast<int16_t>(place.x + 17),
             static_cast<int16_t>(place.y + 8), box);
    use_cell_font();
    write_text(place.x, place.y + 1, text_colour, text);
}

void draw_mark(const CellPlace& place, int16_t mark_colour, uint8_t mark_kind) {
    // The 3-pixel strip right of the value box is repainted in the mark colour every time, which
    // also clears any sign drawn there before.
    fill_box(static_cast<int16_t>(place.x + 18), static_cast<int16_t>(place.y), static_cast<int16_t>(place.x + 20),
             static_cast<int16_t>(place.y + 8), mark_colour);
    if (mark_kind == MARK_NONE) return;
    // The sign is a vertical stroke topped by a short bar. It is blue for pan/tilt times on a
    // coloured strip, and white otherwise.
    const int16_t sign_colour = mark_kind == MARK_PANTILT_TIMES && mark_colour != kBlack ? kBlue : kWhite;
    platform::_setcolor(sign_colour);
    platform::_line(place.x + 19, place.y + 4, place.x + 19, place.y + 8);
    platform::_line(place.x + 18, place.y + 4, place.x + 20, place.y + 4);
}

// Called before each full draw, so format_table_value repaints every cell against the freshly
// drawn grid.
void reset_caches() {
    for (auto& row : table_value_cache) row.fill(kCellEmpty);
    for (auto& row : table_colour_cache) row.fill(-1);
    for (auto& row : table_mark_cache) row.fill(MarkCache{});
}

// The empty grid, drawn directly.
void draw_grid(bool seven_columns) {
    fill_box(kPanelLeft, kPanelTop, kPanelRight, kPanelBottom, kBlack);
    platform::_setcolor(kLightGrey);
    platform::_rectangle(kPanelLeft, kPanelTop, kFrameRight, kPanelBottom);
    platform::_setcolor(kGridColour);
    // 36 row lines at y = 119, 129, ... up to 469, giving 35 rows between the first and last
    // lines.
    for (int i = 1; i <= 36; ++i) platform::_line(kGridLeft, 109 + kRowPitch * i, kGridRight, 109 + kRowPitch * i);
    if (seven_columns) {
        // The 7-column layout has vertical lines at x = 270 to 570, 50 pixels apart. The 16-column
        // layout has them at x = 270 to 615, 23 pixels apart.
        for (int i = 1; i <= 7; ++i) platform::_line(220 + kTimingColumnPitch * i, kGridTop, 220 + kTimingColumnPitch * i, kGridBottom);
    } else {
        for (int i = 1; i <= kTableColumns; ++i) platform::_line(247 + kColumnPitch * i, kGridTop, 247 + kColumnPitch * i, kGridBottom);
    }
}

// Puts back the grid's picture, or draws the grid and takes its picture.
void show_grid(bool seven_columns) {
    // Picture 0 is the 16-column grid and picture 1 the 7-column grid; each is captured once and
    // reused until reset_value_table_globals frees it.
    const size_t k = seven_columns ? 1 : 0;
    if (grid_pictures[k] != nullptr) {
        platform::_putimage(kPanelLeft, kPanelTop, std::span<const uint8_t>(grid_pictures[k], grid_picture_bytes[k]),
                            platform::kCopyPut);
        return;
    }
    draw_grid(seven_columns);
    const uint32_t bytes = platform::_imagesize(kPanelLeft, kPanelTop, kPanelRight, kPanelBottom);
    // On a zero size, a failed allocation or a failed capture, no picture is kept, so the next
    // call draws the grid again.
    if (bytes == 0) return;
    auto* picture = static_cast<uint8_t*>(memcheck::mc_malloc_at(bytes, __FILE__, __LINE__));
    if (picture == nullptr) return;  // drawn directly each time
    if (!platform::_getimage(kPanelLeft, kPanelTop, kPanelRight, kPanelBottom, std::span<uint8_t>(picture, bytes))) {
        // A buffer whose capture failed is freed at once, so the slot stays null and is retried
        // next time.
        memcheck::mc_free_at(picture, __FILE__, __LINE__);
        return;
    }
    grid_pictures[k] = picture;
    grid_picture_bytes[k] = bytes;
}

// Runs the background poll after every tenth title of a long redraw.
void poll_after_batch(int i) {
    // Called with 1-based counters, so polls come after items 10, 20, 30 and so on.
    if (i % kTitleBatch == 0) runtime::run_background();
}

// The fixture's first function record and channel count.
struct FixtureRecords {
    int first = 0;
    int count = 0;
};
// Returns {0, 0} for a fixture out of range; callers treat a count of 0 as "no records".
FixtureRecords records_of(int fixture) {
    if (!fixture_in_range(fixture)) return {};
    // The fixture's setup entry supplies its first function record and how many channels it has.
    const setup::FixtureRecord record = setup::read_fixture(setup::setup_data, fixture);
    return {record.first_record, record.channel_count};
}

// The fixture's record carrying table_function of table_fixture_type, 0 when it has none.
int corresponding_record(int fixture) {
    const FixtureRecords records = records_of(fixture);
    if (records.count == 0 || !record_in_range(records.first)) return 0;
    // The type is read from the fixture's first record and is 0-based in the table, hence the +1.
    const int own_type = runtime::function_record_table[at(records.first)].type + 1;
    const int table_type = table_fixture_type + 1;
    if (own_type < 1 || own_type > runtime::kTypes || table_type < 1 || table_type > runtime::kTypes) return 0;
    if (table_function < 1 || table_function > runtime::kTypeChannels) return 0;
    // Maps the table's function of the table's type onto the channel that carries the same
    // function in this fixture's own type.
    int channel = runtime::type_function_map[at(table_type)][at(table_function)][at(own_type)];
    if (channel < 1 || channel > runtime::kTypeChannels) return 0;
    // A non-zero per-fixture remap entry replaces the mapped channel.
    const uint8_t remapped = runtime::function_remap_table[at(fixture)][at(channel - 1)];
    if (remapped != 0) channel = remapped;
    if (channel > records.count) return 0;
    // Channel c of a fixture whose first record is 40 is record 40 + c - 1, so channel 3 gives
    // record 42.
    const int record = records.first + channel - 1;
    return record_in_range(record) ? record : 0;
}

// The level a record's output has now. The read-back is kept per output
// position, so the record is resolved through its first patch slot; reading
// it at the record's own number would be right only with a one-to-one patch.
// While the record is parked, its remembered level.
int16_t output_level(int record) {
    // The park check comes first, so a parked record shows its remembered level whatever the
    // output holds.
    if (programmer::park_flags[at(record)] != 0) return programmer::park_values[at(record)];
    const int position = setup::channel_patch_tables[0][at(record)];
    // Records patched to no valid output position show level 0.
    if (position < 1 || position > runtime::kOutputPositions) return 0;
    return runtime::get_channel_level(static_cast<int16_t>(position));
}

// Turns the "not set" byte into an empty cell and passes any other byte through as its value.
int16_t empty_if_not_set(uint8_t byte) { return byte == runtime::kByteNotSet ? kCellEmpty : byte; }

// The timing group whose times bank 3 shows: the selected fader of the timing bank, 0 none.
int active_timing_group() {
    const int group = runtime::selected_fader_bank3;
    // Only faders 1..3 of the timing bank choose a group; any other selection gives 0 and empty
    // times.
    return group >= 1 && group <= 3 ? group : 0;
}

int16_t shown_time(int record, int group, int time) {
    if (group == 0 || runtime::programmer_times == nullptr) return kCellEmpty;
    // Each group holds five time slots, so group 2, time 3 is slot 8 of the record.
    const auto v = static_cast<int16_t>(runtime::programmer_times[time_index(record, (group - 1) * 5 + time)]);
    // Negative values, and values above 30000 other than the infinite marker, are shown as empty
    // cells.
    if (v < 0 || (v > 30000 && v != kCellInfinite)) return kCellEmpty;
    return v;
}

int16_t time_colour(int record, int group, int time) {
    if (group == 0 || runtime::programmer_time_set == nullptr) return kDarkGrey;
    // White marks a time slot that is set for the record; dark grey marks an unset slot or no
    // group selected.
    return runtime::programmer_time_set[time_index(record, (group - 1) * 5 + time)] != 0 ? kWhite : kDarkGrey;
}

// The cells of the programmer views, by bank.
void draw_channel_cells(const TableRange& range) {
    // Walks every record of the shown fixtures and places each in its own fixture row and channel
    // column.
    for (int r = range.first_index; r <= range.last_index; ++r) {
        if (!record_in_range(r)) continue;
        const runtime::FunctionRecord& record = runtime::function_record_table[at(r)];
        // Records without a fixture or channel number have no cell.
        if (record.fixture <= 0 || record.channel == 0) continue;
        int16_t value = kCellEmpty;
        int16_t colour = kWhite;
        int16_t mark_colour = 0;
        uint8_t mark_kind = MARK_NONE;
        // Default values come before threshold values, and both come before the programmer's
        // values. Only the programmer view draws marks.
        if (default_mode()) {
            if (datafiles::default_values != nullptr) value = static_cast<int16_t>(datafiles::default_values[at(r)]);
        } else if (threshold_mode()) {
            value = runtime::threshold_levels != nullptr ? as_percent(runtime::threshold_levels[at(r)]) : kCellEmpty;
            // Thresholds are stored as 0..255 and shown in percent, coloured only when above 0.
            colour = value > 0 ? kThresholdSetColour : kLightGrey;
        } else {
            if (runtime::programmer_values != nullptr) value = static_cast<int16_t>(runtime::programmer_values[at(r)]);
            colour = programmer::get_function_value_colour(static_cast<int16_t>(r));
            mark_colour = get_function_cell_colour(static_cast<int16_t>(r));
            mark_kind = get_library_cell_colour(static_cast<int16_t>(r));
        }
        // Values below kCellEmpty are clamped up to it and drawn as empty.
        if (value < kCellEmpty) value = kCellEmpty;
        format_table_value(record.fixture, record.channel, value, colour, mark_colour, mark_kind);
    }
}

void draw_generator_cells(const TableRange& range) {
    for (int f = range.first_fixture; f <= range.last_fixture; ++f) {
        const int r = corresponding_record(f);
        if (r == 0) {
            // A fixture with no matching record gets all 7 columns cleared, so cells left from an
            // earlier fixture on that row are removed.
            for (int c = 1; c <= kGeneratorColumns; ++c) format_table_value(static_cast<int16_t>(f), static_cast<int16_t>(c), kCellEmpty, 0, 0, 0);
            continue;
        }
        const auto value = static_cast<int16_t>(runtime::programmer_values[at(r)]);
        // Column 1 shows the function's own value and columns 2..7 show its six generator
        // parameters.
        format_table_value(static_cast<int16_t>(f), 1, value < kCellEmpty ? kCellEmpty : value,
                           programmer::get_function_value_colour(static_cast<int16_t>(r)), 0, 0);
        for (int p = 1; p <= 6; ++p) {
            const size_t i = generator_index(r, p);
            format_table_value(static_cast<int16_t>(f), static_cast<int16_t>(p + 1),
                               empty_if_not_set(runtime::programmer_generators[i]),
                               programmer::get_generator_param_colour(static_cast<int16_t>(i)), 0, 0);
        }
    }
}

void draw_figure_cells(const TableRange& range) {
    for (int f = range.first_fixture; f <= range.last_fixture; ++f) {
        // Fixtures with no pan/tilt entry show all 10 figure columns empty but still pass through
        // format_table_value, so old cells are cleared.
        const bool has_pantilt = runtime::fixture_pantilt_table[at(f)].kind != 0;
        for (int p = 1; p <= kFigureColumns; ++p) {
            const size_t i = figure_index(f, p);
            const int16_t value = has_pantilt ? empty_if_not_set(runtime::programmer_figures[i]) : kCellEmpty;
            format_table_value(static_cast<int16_t>(f), static_cast<int16_t>(p), value,
                               programmer::get_figure_param_colour(static_cast<int16_t>(i)), 0, 0);
        }
    }
}

void draw_timing_cells(const TableRange& range) {
    // The group is read once for the whole pass, so all fixtures show the same timing group.
    const int group = active_timing_group();
    for (int f = range.first_fixture; f <= range.last_fixture; ++f) {
        const int r = corresponding_record(f);
        if (r == 0) {
            for (int c = 1; c <= kTimingColumns; ++c) format_table_value(static_cast<int16_t>(f), static_cast<int16_t>(c), kCellEmpty, 0, 0, 0);
            continue;
        }
        const auto value = static_cast<int16_t>(runtime::programmer_values[at(r)]);
        format_table_value(static_cast<int16_t>(f), 1, value < kCellEmpty ? kCellEmpty : value,
                           programmer::get_function_value_colour(static_cast<int16_t>(r)), 0, 0);
        for (int t = 1; t <= 5; ++t) {
            // Columns 2..6 show the five times of the selected group for the fixture's matching
            // record.
            format_table_value(static_cast<int16_t>(f), static_cast<int16_t>(t + 1), shown_time(r, group, t),
                               time_colour(r, group, t), 0, 0);
        }
    }
}

void draw_output_cell(int r) {
    const runtime::FunctionRecord& record = runtime::function_record_table[at(r)];
    if (record.fixture <= 0 || record.channel == 0) return;
    // The text colour tells which source owns the output, and the mark colour tells whether a
    // generator or figure is running on it.
    format_table_value(record.fixture, record.channel, output_level(r), get_output_cell_colour(static_cast<int16_t>(r)),
                       get_cell_colour(static_cast<int16_t>(r)), MARK_NONE);
}

// True while the table shows the programmer's own values.
bool shows_programmer_values() {
    // Every mode that replaces the programmer's values (output, threshold, default, presets) turns
    // this off, and so does a closed table.
    return table_open() && !output_view() && !threshold_mode() && !wheels_inactive() && !default_mode();
}

// The cell of a record or parameter in the programmer views: fixture and column, 0 when none.
struct CellOf {
    int fixture = 0;
    int column = 0;
};
// Kind 0 is a function record, kind 1 a generator parameter index (six per record) and kind 2 a
// figure parameter index (ten per fixture). The result is {0, 0} when the index has no cell in the
// current bank.
CellOf cell_of(int index, int kind) {
    if (kind == 0) {
        if (!record_in_range(index)) return {};
        const runtime::FunctionRecord& record = runtime::function_record_table[at(index)];
        if (runtime::fader_bank == BANK_CHANNELS) return {record.fixture, record.channel};
        // The generator and timing banks show one function per fixture in column 1; the figure bank none.
        if (runtime::fader_bank == BANK_FIGURE || corresponding_record(record.fixture) != index) return {};
        return {record.fixture, 1};
    }
    if (kind == 1) {
        // Index 20 gives record (19 / 6) + 1 = 4 and column 19 % 6 + 2 = 3, since column 1 holds
        // the value.
        const int r = (index - 1) / 6 + 1;
        if (!record_in_range(r)) return {};
        const int fixture = runtime::function_record_table[at(r)].fixture;
        if (runtime::fader_bank == BANK_GENERATOR && corresponding_record(fixture) != r) return {};
        return {fixture, (index - 1) % 6 + 2};
    }
    if (kind == 2) {
        if (index < 1 || static_cast<size_t>(index) > runtime::kShowFigureBytes) return {};
        // Index 25 gives fixture 3, column 5.
        return {(index - 1) / 10 + 1, (index - 1) % 10 + 1};
    }
    return {};
}

// Looks up the colour with the getter that matches the kind; any kind other than 0 or 1 is treated
// as a figure parameter.
int16_t colour_of(int index, int kind) {
    if (kind == 0) return programmer::get_function_value_colour(static_cast<int16_t>(index));
    if (kind == 1) return programmer::get_generator_param_colour(static_cast<int16_t>(index));
    return programmer::get_figure_param_colour(static_cast<int16_t>(index));
}

// Any input the output refresh gives way to: the trackerball, an input
// flag, a belt, a master or a playback fader moved since the last reading.
bool input_moved() {
    bool moved = false;
    // The trackerball is read first so that mouse_x and mouse_y hold this call's movement.
    runtime::read_trackerball(0);
    if (runtime::mouse_x != 0 || runtime::mouse_y != 0) moved = true;
    if (runtime::is_input_pending()) moved = true;
    const runtime::HwOptionFlags& hw = runtime::hw_option_flags;
    if (hw.sequence_belts != 0) {
        for (int b = 1; b <= kSequenceBelts; ++b) {
            const uint8_t v = runtime::read_sequence_belt(static_cast<int16_t>(b), 0);
            // Every reading is stored even once movement has been found, so the next call compares
            // against current values and does not see the same move twice.
            moved = moved || v != watched.sequence_belts[at(b)];
            watched.sequence_belts[at(b)] = v;
        }
    }
    if (hw.function_belts != 0) {
        for (int b = 1; b <= kFunctionBelts; ++b) {
            const uint8_t v = runtime::read_function_belt(static_cast<int16_t>(b), 0);
            moved = moved || v != watched.function_belts[at(b)];
            watched.function_belts[at(b)] = v;
        }
    }
    if (hw.analogue_masters != 0) {
        for (int m = 1; m <= kMasterFaders; ++m) {
            const int16_t v = memories::master_records[at(m)].raw;
            moved = moved || v != watched.masters[at(m)];
            watched.masters[at(m)] = v;
        }
    }
    if (hw.analogue_playbacks != 0) {
        // With a playback wing all 42 playback faders are watched, otherwise the 10 console
        // faders.
        const int last = hw.playback_wing != 0 ? kWingPlaybacks : kConsolePlaybacks;
        for (int p = 1; p <= last; ++p) {
            const int16_t v = playback::playback_fader_states[at(p)].raw;
            moved = moved || v != watched.playbacks[at(p)];
            watched.playbacks[at(p)] = v;
        }
    }
    return moved;
}

}  // namespace

// Frees both grid pictures through memcheck and nulls them, so the next show_grid captures them
// again.
void reset_value_table_globals() {
    table_function = 0;
    table_fixture_type = 0;
    table_refresh_interval = 0;
    reset_caches();
    for (uint8_t*& picture : grid_pictures) {
        if (picture != nullptr) memcheck::mc_free_at(picture, __FILE__, __LINE__);
        picture = nullptr;
    }
    grid_picture_bytes = {};
    watched = {};
}

void open_table_view() {
    // Opening the output view while the timing bank is selected starts timing edit mode first.
    if (output_view() && runtime::fader_bank > BANK_FIGURE) programmer::start_timing_edit_mode();
    if (!wheels_inactive()) {
        // With wheels active, function page 1 or no functions opens channel page 1, and any other
        // page opens channel page 2. With wheels inactive, the function page number itself is
        // stored, masked to two bits.
        set_channel_page(runtime::function_page == 1 || runtime::function_count == 0 ? 1 : 2);
    } else {
        set_channel_page(static_cast<uint32_t>(runtime::function_page) & 3u);
    }
    // The panels that share this screen area are switched off before the table flag is set.
    runtime::option_flags &= ~(runtime::OPT_CUE_GRID | runtime::OPT_MEMORY_LIST | runtime::OPT_FIXTURE_PANEL_RESTORED |
                               runtime::OPT_ANALOGUE_VIEW | runtime::OPT_SEQUENCE_PANEL);
    runtime::option_flags |= runtime::OPT_TABLE_VIEW;
    draw_table_view(shown_half());
}

void draw_table_view(int16_t half) {
    // Any half other than 2 becomes 1, and the value is then read back from the flags so the rest
    // of the draw uses the stored half.
    set_shown_half(half == 2 ? 2 : 1);
    half = shown_half();
    reset_caches();
    const bool bank_function = runtime::fader_bank == BANK_GENERATOR || runtime::fader_bank == BANK_TIMING;
    if (bank_function && runtime::current_fixture_type >= 0) {
        // In the generator and timing banks the table function follows the selected fader: page 2,
        // fader 3 with 16 columns gives function 19.
        table_function = static_cast<int16_t>((runtime::function_page - 1) * kTableColumns + runtime::selected_fader_bank0);
        table_fixture_type = runtime::current_fixture_type;
    }
    // The grid is put back before the header and titles, since its picture covers the whole panel.
    show_grid(timing_layout());
    draw_table_view_header();

    use_cell_font();
    if (timing_layout()) {
        for (int i = 1; i <= kTimingColumns; ++i) {
            char text[12]{};
            std::snprintf(text, sizeof text, "%2d", i);
            write_text(253 + kTimingColumnPitch * i, 121, kTitleColour, text);
        }
    } else {
        // Parameter banks number their columns 1..16. Channel columns count on from the channel
        // page, so page 2 starts at 17.
        const bool parameters = (runtime::fader_bank == BANK_GENERATOR || runtime::fader_bank == BANK_FIGURE) &&
                                !output_view() && !wheels_inactive();
        for (int i = 1; i <= kTableColumns; ++i) {
            char text[12]{};
            std::snprintf(text, sizeof text, "%2d", parameters ? i : (channel_page() - 1) * kTableColumns + i);
            use_cell_font();
            write_text(253 + kColumnPitch * i, 121, kTitleColour, text);
            poll_after_batch(i);
        }
    }
    const int16_t row_colour = wheels_inactive() ? kGreen : kLightGrey;
    for (int i = 1; i <= kTableRows; ++i) {
        char text[12]{};
        // Row titles count keys within the fixture page, so half 2 starts at kTableRows + 1.
        std::snprintf(text, sizeof text, "%3d", (half - 1) * kTableRows + i);
        use_cell_font();
        write_text(230, 121 + kRowPitch * i, row_colour, text);
        poll_after_batch(i);
    }
    draw_fixture_column();
    // With wheels inactive only the grid and titles are drawn; the fixture column and the cells
    // are both left out.
    if (!wheels_inactive()) draw_table_cells();
}

void redraw_table_view() {
    if (table_open()) draw_table_view(shown_half());
}

void draw_table_view_header() {
    // The header strip is blue for the output view and green for every other view.
    fill_box(230, 108, 637, 118, output_view() ? kBlue : kGreen);
    const char* unit = timing_layout() ? "MINUTES" : (percent_mode() ? "PERCENTUEL" : "DIGITAL");
    // The function's name: the first 20 characters of its name in the type, PAN shown as P/T.
    std::string function_name;
    const bool bank_function = runtime::fader_bank == BANK_GENERATOR || runtime::fader_bank == BANK_TIMING;
    const int type = table_fixture_type + 1;
    if (bank_function && table_function >= 1 && table_function <= runtime::kTypeChannels && type >= 1 &&
        type <= runtime::kTypes && setup::fixture_type_defs[at(type)] != nullptr) {
        // The type's channel table gives a 0-based library function; adding 1 gives the number
        // whose name is looked up.
        const int library = runtime::type_channel_function[at(type)][at(table_function - 1)] + 1;
        function_name = setup::fixture_type_defs[at(type)]->function_name(library).substr(0, 20);
        if (function_name == "PAN") function_name = "P/T";
    }
    char text[80]{};
    if (!wheels_inactive()) {
        std::snprintf(text, sizeof text, "PAGE %d", runtime::fixture_page);
        draw_bitmap_text(235, 110, kWhite, text);
    }
    int x = 305;
    // The modes are tested in this order, so an inactive-wheels view overrides the output view,
    // which overrides threshold and default. Only the plain programmer views name the bank.
    if (wheels_inactive()) {
        x = 380;
        std::snprintf(text, sizeof text, "PRESET CHANNELS");
    } else if (output_view()) {
        x = 350;
        std::snprintf(text, sizeof text, "%s OUTPUT-VALUES", unit);
    } else if (threshold_mode()) {
        x = 350;
        std::snprintf(text, sizeof text, "THRESHOLD PERCENTAGES");
    } else if (default_mode()) {
        x = 350;
        std::snprintf(text, sizeof text, "DEFAULT VALUES");
    } else if (runtime::fader_bank == BANK_CHANNELS) {
        std::snprintf(text, sizeof text, "%s MEMORY-VALUES [CHANNELS]", unit);
    } else if (runtime::fader_bank == BANK_GENERATOR) {
        std::snprintf(text, sizeof text, "DIGITAL MEMORY-VALUES [%s EFFECTS]", function_name.c_str());
    } else if (runtime::fader_bank == BANK_FIGURE) {
        std::snprintf(text, sizeof text, "DIGITAL MEMORY-VALUES [FIGURES]");
    } else {
        std::snprintf(text, sizeof text, "%s VALUES [%s TIMINGS]", unit, function_name.c_str());
    }
    draw_bitmap_text(static_cast<int16_t>(x), 110, kWhite, text);
}

TableRange get_table_range() {
    const int page = runtime::fixture_page;
    // An empty range, with first_fixture 0, tells callers there is nothing to draw.
    if (page < 1 || page > runtime::kFixturePages) return {};
    const int half = shown_half();
    const int count = runtime::fixture_bank_counts[at(page)];
    const int first_key = (half - 1) * kTableRows + 1;
    // The last half of a page may be short: with count 40 and 35 rows, half 2 covers keys 36..40.
    const int last_key = std::min(half * kTableRows, count);
    if (count == 0 || last_key < first_key) return {};
    TableRange range;
    // The bank keys hold 0-based fixture numbers, hence the +1.
    range.first_fixture = static_cast<int16_t>(runtime::fixture_bank_keys[at(page)][at(first_key)] + 1);
    range.last_fixture = static_cast<int16_t>(runtime::fixture_bank_keys[at(page)][at(last_key)] + 1);
    if (output_view() || runtime::fader_bank == BANK_CHANNELS || runtime::fader_bank == BANK_TIMING) {
        const FixtureRecords first = records_of(range.first_fixture);
        const FixtureRecords last = records_of(range.last_fixture);
        range.first_index = static_cast<int16_t>(first.first);
        // Channel, timing and output views use record numbers, running from the first fixture's
        // first record to the last record of the last fixture.
        range.last_index = static_cast<int16_t>(last.first + last.count - 1);
    } else if (runtime::fader_bank == BANK_GENERATOR) {
        // The generator bank uses six indices per fixture, so fixture 3 covers 13..18. The figure
        // bank uses ten, so fixture 3 covers 21..30.
        range.first_index = static_cast<int16_t>(range.first_fixture * 6 - 5);
        range.last_index = static_cast<int16_t>(range.last_fixture * 6);
    } else {
        range.first_index = static_cast<int16_t>(range.first_fixture * 10 - 9);
        range.last_index = static_cast<int16_t>(range.last_fixture * 10);
    }
    return range;
}

void draw_table_cells() {
    const TableRange range = get_table_range();
    if (range.first_fixture == 0) return;
    if (output_view()) {
        for (int r = range.first_index; r <= range.last_index; ++r) {
            if (record_in_range(r)) draw_output_cell(r);
        }
        return;
    }
    // The programmer views need all three programmer arrays; if any is missing nothing is drawn.
    if (runtime::programmer_values == nullptr || runtime::programmer_generators == nullptr ||
        runtime::programmer_figures == nullptr) {
        return;
    }
    switch (runtime::fader_bank) {
        case BANK_CHANNELS: draw_channel_cells(range); break;
        case BANK_GENERATOR: draw_generator_cells(range); break;
        case BANK_FIGURE: draw_figure_cells(range); break;
        case BANK_TIMING: draw_timing_cells(range); break;
        default: break;
    }
}

void format_table_value(int16_t fixture, int16_t column, int16_t value, int16_t colour, int16_t mark_colour,
                        uint8_t mark_kind) {
    // Drawing requests are ignored while the table is closed, so callers elsewhere may call this
    // without checking.
    if (!table_open()) return;
    const CellPlace place = place_of(fixture, column);
    if (!place.shown) return;
    // Percent conversion applies only to plain levels 0..1000, and only in the output view or the
    // channel bank outside threshold mode. Parameter and time columns are never converted.
    const bool channel_view = output_view() || runtime::fader_bank <= BANK_FIGURE || column == 1;
    const bool in_percent = output_view() || (runtime::fader_bank == BANK_CHANNELS && !threshold_mode());
    if (channel_view && value >= 0 && value < 1001 && percent_mode() && in_percent) value = as_percent(value);

    int16_t& cached_value = table_value_cache[at(fixture)][at(column)];
    int16_t& cached_colour = table_colour_cache[at(place.row)][at(place.position)];
    // A cell is repainted when its value changes, or when its colour changes while it shows
    // something; an empty cell ignores colour changes.
    if (value != cached_value || (cached_value != kCellEmpty && colour != cached_colour)) {
        draw_value(place, column, value, colour);
        cached_value = value;
        // An empty cell caches colour 0, so the next non-empty value is compared against that.
        cached_colour = value == kCellEmpty ? 0 : colour;
    }
    // Every cell has its mark strip, a time cell too: the strip lies over
    // the last pixels of the time box.
    MarkCache& mark = table_mark_cache[at(place.row)][at(place.position)];
    // The mark is checked separately from the value, so a changed mark does not repaint the value
    // and a changed value does not repaint the mark.
    if (mark.colour != mark_colour || mark.kind != mark_kind) {
        mark.colour = mark_colour;
        mark.kind = mark_kind;
        draw_mark(place, mark_colour, mark_kind);
    }
}

void recolour_table_cell(int16_t fixture, int16_t column, int16_t colour) {
    // Skipped in the timing layout, whose time cells are written at a different offset.
    if (timing_layout()) return;
    const CellPlace place = place_of(fixture, column);
    if (!place.shown) return;
    int16_t& cached_colour = table_colour_cache[at(place.row)][at(place.position)];
    const int16_t value = table_value_cache[at(fixture)][at(column)];
    // Nothing is done for an unchanged colour or an empty cell.
    if (colour == cached_colour || value == kCellEmpty) return;
    cached_colour = colour;
    char text[16]{};
    int16_t box = kBlack;
    int16_t text_colour = colour;
    // The text is written over the old text without refilling the box, so only the text colour
    // changes.
    cell_text(column, value, colour, text, box, text_colour);
    use_cell_font();
    write_text(place.x, place.y + 1, text_colour, text);
}

void refresh_table_view() {
    // Only the channel, generator and figure banks are recoloured here; the timing bank is left as
    // drawn.
    if (!shows_programmer_values() || runtime::fader_bank > BANK_FIGURE) return;
    const TableRange range = get_table_range();
    if (range.first_fixture == 0 || runtime::programmer_values == nullptr) return;
    if (runtime::fader_bank == BANK_CHANNELS) {
        // The channel bank recolours each record of the shown fixtures.
        for (int r = range.first_index; r <= range.last_index; ++r) refresh_playback_cells(static_cast<int16_t>(r), 0);
    } else if (runtime::fader_bank == BANK_GENERATOR) {
        for (int f = range.first_fixture; f <= range.last_fixture; ++f) {
            const int r = corresponding_record(f);
            if (r == 0) continue;
            refresh_playback_cells(static_cast<int16_t>(r), 0);
            // The generator bank recolours each fixture's matching record and its six parameters.
            for (int p = 1; p <= 6; ++p) refresh_playback_cells(static_cast<int16_t>(generator_index(r, p)), 1);
        }
    } else {
        // The figure bank's range indices are already figure parameter indices.
        for (int i = range.first_index; i <= range.last_index; ++i) refresh_playback_cells(static_cast<int16_t>(i), 2);
    }
}

void refresh_preset_cells(int16_t index, int16_t kind, int16_t value, int16_t mark_colour, uint8_t mark_kind) {
    // Takes a value with its marks and draws it in place through the usual cache checks.
    if (!shows_programmer_values()) return;
    const CellOf cell = cell_of(index, kind);
    if (cell.fixture == 0) return;
    format_table_value(static_cast<int16_t>(cell.fixture), static_cast<int16_t>(cell.column), value,
                       colour_of(index, kind), mark_colour, mark_kind);
}

void refresh_playback_cells(int16_t index, int16_t kind) {
    if (!shows_programmer_values()) return;
    const CellOf cell = cell_of(index, kind);
    if (cell.fixture == 0 || cell.fixture > kTableFixtures) return;
    // Cells never drawn, or drawn empty, are not recoloured.
    if (table_value_cache[at(cell.fixture)][at(cell.column)] == kCellEmpty) return;
    recolour_table_cell(static_cast<int16_t>(cell.fixture), static_cast<int16_t>(cell.column), colour_of(index, kind));
}

void show_output_values() {
    if (!table_open() || !output_view() || threshold_mode() || wheels_inactive()) return;
    // Passes run only after free_counter_a has passed the interval. The counter is reset at the
    // start of each pass.
    if (runtime::free_counter_a <= table_refresh_interval) return;
    runtime::free_counter_a = 0;
    const TableRange range = get_table_range();
    // While panel key 3 is held the pass runs to its end without looking at the input.
    const bool hold_on = runtime::key_down_table[at(runtime::KEY_PANEL_3)] != 0;
    int counted = 0;
    for (int r = range.first_index; range.first_fixture != 0 && r <= range.last_index; ++r) {
        if (!hold_on) {
            // The background poll runs after every second record.
            if (++counted % 2 == 0) runtime::run_background();
            if (input_moved()) {
                // Any input ends the pass and sets a longer pause before the next one, so output
                // redraws do not slow down controls being moved.
                table_refresh_interval = kRefreshPause_ms;
                return;
            }
        }
        if (record_in_range(r)) draw_output_cell(r);
    }
    // A finished pass allows the next one as soon as the counter passes 0.
    table_refresh_interval = 0;
}

void show_previous_table_page() {
    if (!table_open()) return;
    // Half 2 steps back to half 1 of the same page. Half 1 steps back to half 2 of the previous
    // page, and page 1 stays put.
    if (shown_half() == 2) {
        draw_table_view(1);
        return;
    }
    if (runtime::fixture_page <= 1) return;
    // The half is stored before the page change, so shown_half reads 2 once the new page is shown.
    set_shown_half(2);
    if (flag(runtime::mode_flags, runtime::MODE_CUE_SCREEN)) {
        runtime::fixture_page = static_cast<int16_t>(runtime::fixture_page - 1);
        draw_table_view(2);
    } else {
        // Outside the cue screen the page change goes through the programmer's page setter instead
        // of drawing here.
        programmer::set_fixture_page(static_cast<int16_t>(runtime::fixture_page - 1));
    }
}

void show_next_table_page() {
    if (!table_open()) return;
    // The mirror of show_previous_table_page: half 1 steps to half 2, and half 2 steps to half 1
    // of the next page, up to kFixturePages.
    if (shown_half() == 1) {
        draw_table_view(2);
        return;
    }
    if (runtime::fixture_page >= runtime::kFixturePages) return;
    set_shown_half(1);
    if (flag(runtime::mode_flags, runtime::MODE_CUE_SCREEN)) {
        runtime::fixture_page = static_cast<int16_t>(runtime::fixture_page + 1);
        draw_table_view(1);
    } else {
        programmer::set_fixture_page(static_cast<int16_t>(runtime::fixture_page + 1));
    }
}

void toggle_table_view() {
    // The timing bank ignores the toggle. Otherwise the percent flag flips and the beep sounds
    // even while the table is closed.
    if (runtime::fader_bank > BANK_FIGURE) return;
    runtime::mode_flags ^= runtime::MODE_PERCENT;
    beep_interruptible(kToggleBeepHz, kToggleBeep_ms);
    if (!table_open()) return;
    const bool channel_values = runtime::fader_bank == BANK_CHANNELS && !threshold_mode();
    // Only views that can show percent are redrawn; the caches still hold the old numbers, so
    // every changed cell is repainted.
    if (channel_values || output_view()) {
        draw_table_view_header();
        draw_table_cells();
    }
}

void redraw_fixture_column() {
    if (table_open()) draw_fixture_column();
}

namespace {

void draw_fixture_column() {
    if (wheels_inactive()) return;
    const TableRange range = get_table_range();
    if (range.first_fixture == 0) return;
    const int half = shown_half();
    use_cell_font();
    for (int n = range.first_fixture; n <= range.last_fixture; ++n) {
        // The row index is 0-based within the shown half; fixtures of the other half fall outside
        // 0..kTableRows-1 and are skipped.
        const int i = (n - 1) % runtime::kFixtureKeys - (half - 1) * kTableRows;
        if (i < 0 || i >= kTableRows) continue;
        const setup::FixtureRecord record = setup::read_fixture(setup::setup_data, n);
        // The row's background takes the fixture's stage colour from setup.
        fill_box(231, static_cast<int16_t>(130 + kRowPitch * i), 269, static_cast<int16_t>(138 + kRowPitch * i),
                 record.stage_colour);
        char text[12]{};
        std::snprintf(text, sizeof text, "%3d", (n - 1) % runtime::kFixtureKeys + 1);
        use_cell_font();
        // The key number is yellow for a selected fixture and blue otherwise. The current fixture
        // also gets a yellow block at the right of its row.
        write_text(230, 131 + kRowPitch * i, programmer::fixture_selected[at(n)] != 0 ? kYellow : kBlue, text);
        if (n == runtime::current_fixture) {
            fill_box(260, static_cast<int16_t>(131 + kRowPitch * i), 268, static_cast<int16_t>(137 + kRowPitch * i), kYellow);
        }
    }
}

}  // namespace

int16_t get_function_cell_colour(int16_t record) {
    // Returns colour 5 when any generator parameter of a non-pan/tilt record is set, colour 11
    // when any figure parameter of a pan/tilt record's fixture is set, and 0 otherwise.
    if (!record_in_range(record) || runtime::programmer_generators == nullptr || runtime::programmer_figures == nullptr) {
        return 0;
    }
    const runtime::FunctionRecord& r = runtime::function_record_table[at(record)];
    if (!is_pantilt_role(r.pantilt_role)) {
        for (int p = 1; p <= 6; ++p) {
            if (runtime::programmer_generators[generator_index(record, p)] != runtime::kByteNotSet) return 5;
        }
        return 0;
    }
    if (!fixture_in_range(r.fixture)) return 0;
    for (int p = 1; p <= kFigureColumns; ++p) {
        if (runtime::programmer_figures[figure_index(r.fixture, p)] != runtime::kByteNotSet) return 11;
    }
    return 0;
}

uint8_t get_library_cell_colour(int16_t record) {
    if (!record_in_range(record) || runtime::programmer_time_set == nullptr) return MARK_NONE;
    const runtime::FunctionRecord& r = runtime::function_record_table[at(record)];
    // True when any time slot of the record is set; out-of-range records have none.
    auto any_time_set = [](int rec) {
        if (!record_in_range(rec)) return false;
        for (int s = 1; s <= static_cast<int>(runtime::kTimeSlotsPerRecord); ++s) {
            if (runtime::programmer_time_set[time_index(rec, s)] != 0) return true;
        }
        return false;
    };
    if (!is_pantilt_role(r.pantilt_role)) return any_time_set(record) ? MARK_TIMES : MARK_NONE;
    if (!fixture_in_range(r.fixture)) return MARK_NONE;
    // Pan/tilt records take the times of the fixture's pan record, so a fixture's pan and tilt
    // channels show the same mark.
    return any_time_set(runtime::fixture_pantilt_table[at(r.fixture)].pan.record) ? MARK_PANTILT_TIMES : MARK_NONE;
}

// A generator runs while its SPEED is not 0 (never on a channel left to a
// slave console); a figure runs in X (Y) while its X-SWING (Y-SWING) and its
// SPEED are not 0.
int16_t get_cell_colour(int16_t record) {
    // Returns 0 for every record while effects are not running.
    if (!flag(runtime::run_flags, runtime::RUN_EFFECTS_RUNNING) || !record_in_range(record)) return 0;
    const runtime::FunctionRecord& r = runtime::function_record_table[at(record)];
    if (!is_pantilt_role(r.pantilt_role)) {
        if (programmer::left_to_slave_console(r)) return 0;
        if (runtime::generator_states != nullptr && runtime::generator_states[at(record)].parameters[1] != 0) return 5;
        return 0;
    }
    if (!fixture_in_range(r.fixture) || runtime::figure_states == nullptr) return 0;
    const runtime::FigureState& figure = runtime::figure_states[at(r.fixture)];
    const bool speed = figure.parameters[2] != 0;
    // Roles up to pan fine follow the X swing and the rest follow Y. Both also need a non-zero
    // speed.
    const bool pan = r.pantilt_role <= runtime::ROLE_PAN_FINE;
    const bool x_runs = speed && figure.parameters[0] != 0;
    const bool y_runs = speed && figure.parameters[1] != 0;
    return (pan ? x_runs : y_runs) ? 11 : 0;
}

int16_t get_output_cell_colour(int16_t record) {
    // Parked records take colours base+1..base+3, which cell_text shows as IGN, OFF or RST.
    if (!record_in_range(record)) return kSourceColours[0];
    const uint8_t park = programmer::park_flags[at(record)];
    if (park >= 1 && park <= 3) return static_cast<int16_t>(kParkedColourBase + park);
    uint32_t source = runtime::channel_flags != nullptr
                          ? (runtime::channel_flags[at(record)] & kStepSourceMask) >> kStepSourceShift
                          : 0;
    const runtime::FunctionRecord& r = runtime::function_record_table[at(record)];
    // When the channel's own flags name no source, the first non-zero source among its generator
    // parameters, or among its fixture's figure parameters for pan/tilt, is used.
    if (source == 0 && !is_pantilt_role(r.pantilt_role)) {
        for (int p = 1; p <= 6 && source == 0 && runtime::generator_flags != nullptr; ++p) {
            source = (runtime::generator_flags[generator_index(record, p)] & kStepSourceMask) >> kStepSourceShift;
        }
    } else if (source == 0 && fixture_in_range(r.fixture)) {
        for (int p = 1; p <= kFigureColumns && source == 0; ++p) {
            source = (runtime::figure_flags[figure_index(r.fixture, p)] & kStepSourceMask) >> kStepSourceShift;
        }
    }
    // Sources 0..4 pick their colour; any higher value falls back to the colour of source 0.
    return source <= 4 ? kSourceColours[source] : kSourceColours[0];
}

}  // namespace ui
