// The value table on a started console with a rig of 72 fixtures of 20
// channels each (70 on fixture page 1, two on page 2): the cell formats and
// colours, the marks, the caches that keep an unchanged table from drawing,
// the shown range, the page keys, the percent toggle and the output view's
// refresh that gives way to input.
#include "ui/value_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/graphics.h"
#include "programmer/park_tables.h"
#include "rig/console.h"
#include "runtime/card_discovery.h"
#include "runtime/channel_levels.h"
#include "runtime/console_state.h"
#include "runtime/fixture_tables.h"
#include "runtime/key_codes.h"
#include "runtime/show_tables.h"
#include "runtime/step_log.h"
#include "runtime/timers.h"
#include "setup/patch_tables.h"
#include "setup/setup_data.h"

namespace {

// Each fixture owns this many consecutive records, so fixture 72's last record is 72 * 20 = 1440.
constexpr int kChannels = 20;
constexpr int kFixtures = 72;
// Palette indices the pixel checks compare against; other colours appear below as bare numbers, as
// the table draws them.
constexpr int kBlack = 0, kBlue = 1, kGreen = 2, kLightRed = 12, kWhite = 15;

// Records count from 1 with a fixture's channels side by side, e.g. fixture 2 channel 3 gives (2 -
// 1) * 20 + 3 = 23.
int record_of(int fixture, int channel) { return (fixture - 1) * kChannels + channel; }
// Six generator entries per record: record 21 with parameter 4 lands at (21 - 1) * 6 + 4 = 124.
size_t generator_at(int record, int parameter) { return static_cast<size_t>((record - 1) * 6 + parameter); }
// Ten figure entries per fixture, indexed by fixture rather than by record.
size_t figure_at(int fixture, int parameter) { return static_cast<size_t>((fixture - 1) * 10 + parameter); }
// Fifteen time slots per record; slot 1 shows in column 2 of the timing bank, as the time test
// checks.
size_t time_at(int record, int slot) { return static_cast<size_t>((record - 1) * 15 + slot); }

// The top-left corner of a cell's text position in the 16-column layout.
struct Cell {
    int x;
    int y;
};
// Columns wrap every 16, so channel 17 sits where channel 1 does on channel page 2; rows wrap
// every 35 keys, so fixture 36 (key 36) takes row 1 of half 2, both at (272, 130). The timing bank
// passes a pitch of 50.
Cell cell(int fixture, int column, int pitch = 23) {
    const int key = (fixture - 1) % 70 + 1;
    return {249 + pitch * ((column - 1) % 16 + 1), 120 + 10 * ((key - 1) % 35 + 1)};
}

// Rebuilds a text call exactly as the graphics log records it, so a whole-line comparison can find
// it.
std::string text_at(int x, int y, const std::string& text) {
    return "_outtextxy(" + std::to_string(x) + "," + std::to_string(y) + ",\"" + text + "\")";
}


class ValueTable : public ::testing::Test {
protected:
    // The runtime tables are checked only after the console has run 5 ms, and build_rig writes
    // into them, so the order matters. The flags and pages are then reset so that each test starts
    // on page 1, half 1, bank 0, in plain values.
    void SetUp() override {
        rig::start_console(rig_, dir_);
        ASSERT_FALSE(rig_.finished());
        rig_.run_ms(5);
        ASSERT_NE(runtime::function_record_table, nullptr);
        ASSERT_NE(runtime::programmer_values, nullptr);
        build_rig();
        runtime::fixture_page = 1;
        runtime::fader_bank = 0;
        runtime::function_page = 1;
        runtime::current_fixture_type = 0;
        runtime::mode_flags &= ~(runtime::MODE_PERCENT | runtime::MODE_TABLE_HALF | runtime::MODE_CHANNEL_PAGE |
                                 runtime::MODE_CUE_SCREEN);
        runtime::run_flags &= ~(runtime::RUN_THRESHOLD_MODE | runtime::RUN_DEFAULT_MODE | runtime::RUN_WHEELS_INACTIVE |
                                runtime::RUN_BLIND | runtime::RUN_EFFECTS_RUNNING);
        runtime::option_flags &= ~runtime::OPT_OUTPUT_VALUES_VIEW;
    }

    // Overwrites the demo show's fixtures with a uniform rig, and every record is patched to
    // itself, so a cell's record follows from its fixture and channel alone.
    static void build_rig() {
        setup::fixture_count = kFixtures;
        runtime::function_record_count = kFixtures * kChannels;
        // Cleared first, since the loop only raises the count of each page it reaches.
        runtime::fixture_bank_counts = {};
        for (int n = 1; n <= kFixtures; ++n) {
            setup::FixtureRecord fixture = setup::read_fixture(setup::setup_data, n);
            fixture.first_record = static_cast<uint16_t>(record_of(n, 1));
            fixture.channel_count = kChannels;
            fixture.stage_colour = 3;
            setup::write_fixture(setup::setup_data, n, fixture);
            for (int c = 1; c <= kChannels; ++c) {
                const int r = record_of(n, c);
                runtime::function_record_table[r] = runtime::FunctionRecord{};
                runtime::function_record_table[r].fixture = static_cast<int16_t>(n);
                runtime::function_record_table[r].channel = static_cast<uint8_t>(c);
                setup::channel_patch_tables[0][static_cast<size_t>(r)] = static_cast<int16_t>(r);
            }
            const int page = (n - 1) / 70 + 1;
            const int key = (n - 1) % 70 + 1;
            // Keys hold the zero-based fixture number: fixture 71 becomes key 1 of page 2, holding
            // 70.
            runtime::fixture_bank_keys[static_cast<size_t>(page)][static_cast<size_t>(key)] = static_cast<uint16_t>(n - 1);
            // Left at the last key filled: 70 for page 1 and 2 for page 2.
            runtime::fixture_bank_counts[static_cast<size_t>(page)] = static_cast<uint8_t>(key);
        }
        // Fixture type 1 maps function c to channel c for all 20 channels.
        for (int c = 1; c <= kChannels; ++c) runtime::type_function_map[1][static_cast<size_t>(c)][1] = static_cast<uint8_t>(c);
    }

    platform::Graphics& graphics() { return rig_.machine().graphics; }
    std::vector<std::string> calls() { return graphics().call_log(); }
    // Matches a whole log line only; a prefix or a part of a line does not count.
    bool drew(const std::string& line) {
        const std::vector<std::string> log = calls();
        return std::find(log.begin(), log.end(), line) != log.end();
    }

    // Opens the table on half 1 and forgets what drawing it took.
    void open_table() {
        ui::open_table_view();
        graphics().clear_call_log();
    }

    rig::ProgramDir dir_ = rig::ProgramDir::demo();
    rig::Rig rig_;
};

TEST_F(ValueTable, ValuesAndPresetReferencesShowInTheirFormatsAndBoxes) {
    struct Case {
        int channel;
        uint16_t value;
        std::string text;
        int box;
    };
    const std::vector<Case> cases = {
        {1, 1012, "P12", kBlue},     {2, 1071, "C 1", kLightRed}, {3, 1141, "G 1", kGreen},
        {4, 1210, "G70", kGreen},    {5, 255, "255", kBlack},     {6, 7, "  7", kBlack},
        {7, 1000, "1000", kBlack},
    };
    // The values show at and above 1000 as letter references in a coloured box, below it as
    // three-column numbers in a black box; 1000 itself stays a plain four-digit number.
    for (const Case& c : cases) runtime::programmer_values[record_of(1, c.channel)] = c.value;
    open_table();
    // Opening the table has already drawn every cell and cached what it drew, so this pass finds
    // nothing changed.
    ui::draw_table_cells();  // drawn already: nothing new
    EXPECT_TRUE(calls().empty());
    // A full redraw of half 1 puts every cell back into the emptied log.
    ui::draw_table_view(1);
    for (const Case& c : cases) {
        const Cell at = cell(1, c.channel);
        EXPECT_TRUE(drew(text_at(at.x, at.y + 1, c.text))) << c.value;
        // The box colour is checked at two opposite corners: one pixel left of the text at the
        // top, and the bottom right at (x + 17, y + 8).
        EXPECT_EQ(rig_.pixel(at.x - 1, at.y), c.box) << c.value;
        EXPECT_EQ(rig_.pixel(at.x + 17, at.y + 8), c.box) << c.value;
    }
    // The programmer's colour: yellow while the value reaches the stage.
    EXPECT_GT(platform::count_pixels(14, {cell(1, 5).x, cell(1, 5).y, cell(1, 5).x + 17, cell(1, 5).y + 8}), 0);
}

TEST_F(ValueTable, PercentShowsLevelsOf255AsAHundred) {
    runtime::programmer_values[record_of(2, 1)] = 255;
    // 128 * 100 / 255 is about 50.2 and shows as " 50", padded like any level.
    runtime::programmer_values[record_of(2, 2)] = 128;
    runtime::programmer_values[record_of(2, 3)] = 1012;  // references stay as they are
    runtime::mode_flags |= runtime::MODE_PERCENT;
    open_table();
    ui::draw_table_view(1);
    EXPECT_TRUE(drew(text_at(cell(2, 1).x, cell(2, 1).y + 1, "100")));
    EXPECT_TRUE(drew(text_at(cell(2, 2).x, cell(2, 2).y + 1, " 50")));
    EXPECT_TRUE(drew(text_at(cell(2, 3).x, cell(2, 3).y + 1, "P12")));
}

TEST_F(ValueTable, TheThresholdAndDefaultViewsShowTheirOwnTables) {
    ASSERT_NE(runtime::threshold_levels, nullptr);
    runtime::threshold_levels[record_of(1, 1)] = 255;
    runtime::threshold_levels[record_of(1, 2)] = 0;
    // With the count at 1 only fixture 1's row is drawn.
    runtime::fixture_bank_counts[1] = 1;  // a whole table of thresholds would outrun the call log
    runtime::run_flags |= runtime::RUN_THRESHOLD_MODE;
    runtime::mode_flags |= runtime::MODE_PERCENT;  // threshold levels are percent already
    open_table();
    ui::draw_table_view(1);
    const Cell a = cell(1, 1);
    const Cell b = cell(1, 2);
    EXPECT_TRUE(drew(text_at(a.x, a.y + 1, "100")));
    EXPECT_TRUE(drew(text_at(b.x, b.y + 1, "  0")));
    // Levels 255 and 0 are drawn in different text colours, 10 and 7.
    EXPECT_GT(platform::count_pixels(10, {a.x, a.y, a.x + 17, a.y + 8}), 0);
    EXPECT_GT(platform::count_pixels(7, {b.x, b.y, b.x + 17, b.y + 8}), 0);
}

TEST_F(ValueTable, TimesShowInMinutesSecondsAndTenthsOrInfinite) {
    const int r = record_of(1, 1);
    // Bank 3 is the timing bank, whose cells are 50 pixels apart.
    runtime::fader_bank = 3;
    runtime::selected_fader_bank0 = 1;
    runtime::selected_fader_bank3 = 1;  // timing group 1
    // 754 tenths are 75.4 s, shown as " 1m15.4s".
    runtime::programmer_times[time_at(r, 1)] = 754;
    runtime::programmer_time_set[time_at(r, 1)] = 1;
    runtime::programmer_times[time_at(r, 2)] = 32000;
    runtime::programmer_times[time_at(r, 3)] = 30001;  // out of range: empty
    open_table();
    ui::draw_table_view(1);
    const Cell delay_in = cell(1, 2, 50);
    const Cell fade_in = cell(1, 3, 50);
    // A formatted time starts 25 pixels left of the cell's position, INFIN 10 pixels left.
    EXPECT_TRUE(drew(text_at(delay_in.x - 25, delay_in.y + 1, " 1m15.4s")));
    EXPECT_TRUE(drew(text_at(fade_in.x - 10, fade_in.y + 1, "INFIN")));
    const std::vector<std::string> log = calls();
    const Cell empty = cell(1, 4, 50);
    // The empty slot must leave no text at its position, and the 30001 must not be printed
    // anywhere.
    EXPECT_EQ(std::count_if(log.begin(), log.end(),
                            [&](const std::string& l) { return l.rfind(text_at(empty.x - 25, empty.y + 1, ""), 0) == 0 ||
                                                              l.find("30001") != std::string::npos; }),
              0);
    // White when its set flag is set, dark grey otherwise.
    EXPECT_GT(platform::count_pixels(kWhite, {delay_in.x - 25, delay_in.y, delay_in.x + 20, delay_in.y + 8}), 0);
    EXPECT_GT(platform::count_pixels(8, {fade_in.x - 25, fade_in.y, fade_in.x + 20, fade_in.y + 8}), 0);
    // The mark strip in black over the end of each time box, " 1m15.4s" too.
    for (const Cell& time : {delay_in, fade_in, empty}) {
        // 27 = 3 columns (x + 18 to x + 20) times 9 rows (y to y + 8): the strip is drawn over
        // every time box, empty or full.
        EXPECT_EQ(platform::count_pixels(kBlack, {time.x + 18, time.y, time.x + 20, time.y + 8}), 27) << time.x;
    }
}

TEST_F(ValueTable, EffectAndFigureReferencesShowOnTheirBanks) {
    const int r = record_of(1, 1);
    // Fader bank 1 shows, in columns 1 to 3, the record's level and its generator parameters 1 and
    // 2.
    runtime::selected_fader_bank0 = 1;
    runtime::programmer_values[r] = 40;
    runtime::programmer_generators[generator_at(r, 1)] = 185;
    runtime::programmer_generators[generator_at(r, 2)] = 30;
    runtime::fader_bank = 1;
    open_table();
    ui::draw_table_view(1);
    EXPECT_TRUE(drew(text_at(cell(1, 1).x, cell(1, 1).y + 1, " 40")));
    // Parameter 1 at 185 shows as a reference "E 5" in a green box, while parameter 2 at 30 stays
    // a plain number.
    EXPECT_TRUE(drew(text_at(cell(1, 2).x, cell(1, 2).y + 1, "E 5")));
    EXPECT_EQ(rig_.pixel(cell(1, 2).x - 1, cell(1, 2).y), kGreen);
    EXPECT_TRUE(drew(text_at(cell(1, 3).x, cell(1, 3).y + 1, " 30")));

    runtime::fader_bank = 2;
    // Only fixture 1 gets a pan/tilt kind; fixture 2 keeps the default, so its figure is not
    // drawn.
    runtime::fixture_pantilt_table[1].kind = 1;
    runtime::programmer_figures[figure_at(1, 3)] = 200;
    runtime::programmer_figures[figure_at(2, 3)] = 200;  // fixture 2 has no pan/tilt: empty
    // The log is cleared so the checks below see only the bank 2 drawing.
    graphics().clear_call_log();
    ui::draw_table_view(1);
    EXPECT_TRUE(drew(text_at(cell(1, 3).x, cell(1, 3).y + 1, "F20")));
    EXPECT_EQ(rig_.pixel(cell(1, 3).x - 1, cell(1, 3).y), kBlue);
    EXPECT_FALSE(drew(text_at(cell(2, 3).x, cell(2, 3).y + 1, "F20")));
}

TEST_F(ValueTable, MarksTellOfEffectsAndTimesBesideTheValue) {
    const int with_effect = record_of(3, 1);
    const int with_times = record_of(3, 2);
    runtime::programmer_generators[generator_at(with_effect, 4)] = 10;
    runtime::programmer_time_set[time_at(with_times, 7)] = 1;
    open_table();
    ui::draw_table_view(1);
    const Cell e = cell(3, 1);
    const Cell t = cell(3, 2);
    // Generator parameter 4 set on the record fills the strip with colour 5.
    EXPECT_EQ(rig_.pixel(e.x + 18, e.y), 5);
    EXPECT_EQ(rig_.pixel(e.x + 19, e.y + 6), 5);  // no sign
    // Time slot 7 set draws white marks in the strip over a black ground.
    EXPECT_EQ(rig_.pixel(t.x + 18, t.y), kBlack);
    EXPECT_EQ(rig_.pixel(t.x + 19, t.y + 6), kWhite);  // the sign of times set
    EXPECT_EQ(rig_.pixel(t.x + 18, t.y + 4), kWhite);
}

TEST_F(ValueTable, AnUnchangedTableDrawsNothingAndAChangeDrawsOnlyItsCell) {
    for (int c = 1; c <= kChannels; ++c) runtime::programmer_values[record_of(4, c)] = static_cast<uint16_t>(c);
    open_table();
    ui::draw_table_cells();
    // Opening the table has drawn all 20 values, so nothing is left to draw.
    EXPECT_TRUE(calls().empty());
    runtime::programmer_values[record_of(4, 3)] = 99;
    ui::draw_table_cells();
    const std::vector<std::string> log = calls();
    const Cell at = cell(4, 3);
    EXPECT_TRUE(drew(text_at(at.x, at.y + 1, " 99")));
    // Exactly one text call: the changed cell is the only one redrawn.
    EXPECT_EQ(std::count_if(log.begin(), log.end(), [](const std::string& l) { return l.rfind("_outtextxy", 0) == 0; }), 1);
    graphics().clear_call_log();
    // A cleared value erases its box with a bar over the box's full area and prints no text.
    runtime::programmer_values[record_of(4, 3)] = 65535;  // cleared
    ui::draw_table_cells();
    EXPECT_TRUE(drew("_bar(" + std::to_string(at.x - 1) + "," + std::to_string(at.y) + "," + std::to_string(at.x + 17) +
                     "," + std::to_string(at.y + 8) + ")"));
    graphics().clear_call_log();
    // The cleared cell is cached too, so a second pass draws nothing.
    ui::draw_table_cells();
    EXPECT_TRUE(calls().empty());
}

TEST_F(ValueTable, CellsShowOnlyOnTheirHalfAndChannelPage) {
    runtime::programmer_values[record_of(36, 1)] = 36;
    runtime::programmer_values[record_of(1, 17)] = 17;
    open_table();
    ui::draw_table_view(1);
    // Fixture 36 belongs to half 2 and channel 17 to channel page 2, so half 1 shows neither.
    EXPECT_FALSE(drew(text_at(cell(36, 1).x, cell(36, 1).y + 1, " 36")));
    EXPECT_FALSE(drew(text_at(cell(1, 17).x, cell(1, 17).y + 1, " 17")));
    ui::draw_table_view(2);
    EXPECT_TRUE(drew(text_at(cell(36, 1).x, cell(36, 1).y + 1, " 36")));
    // Row titles at x 230 number the fixtures of the half, the first row of half 2 reading " 36".
    EXPECT_TRUE(drew(text_at(230, 131, " 36")));  // the row titles go on from 36
    graphics().clear_call_log();
    runtime::function_page = 2;
    // The function count has to allow a second page of 16 columns for page 2 to be taken.
    runtime::function_count = 20;
    ui::open_table_view();  // channel page 2 from the function page
    ui::draw_table_view(1);
    EXPECT_TRUE(drew(text_at(cell(1, 17).x, cell(1, 17).y + 1, " 17")));
    // Column titles name the channel, "17" heading column 1 of channel page 2.
    EXPECT_TRUE(drew(text_at(253 + 23, 121, "17")));
}

TEST_F(ValueTable, TheRangeFollowsTheKeysOfTheShownHalf) {
    open_table();
    ui::TableRange range = ui::get_table_range();
    EXPECT_EQ(range.first_fixture, 1);
    // Half 1 covers keys 1 to 35, i.e. fixtures 1 to 35, indices 1 to 35 * 20 = 700.
    EXPECT_EQ(range.last_fixture, 35);
    EXPECT_EQ(range.first_index, 1);
    EXPECT_EQ(range.last_index, 35 * kChannels);
    runtime::fixture_page = 2;
    ui::draw_table_view(1);
    range = ui::get_table_range();
    EXPECT_EQ(range.first_fixture, 71);
    // Page 2 holds only keys 1 and 2, fixtures 71 and 72.
    EXPECT_EQ(range.last_fixture, 72);
    ui::draw_table_view(2);  // no fixtures on keys 36-70 of page 2
    range = ui::get_table_range();
    EXPECT_EQ(range.first_fixture, 0);
    // An empty half gives zeros instead of a range.
    EXPECT_EQ(range.last_index, 0);
    runtime::fixture_page = 1;
    runtime::fader_bank = 1;
    ui::draw_table_view(1);
    range = ui::get_table_range();
    EXPECT_EQ(range.first_index, 1);
    // On bank 1 each fixture takes six indices, so 35 fixtures give 210.
    EXPECT_EQ(range.last_index, 35 * 6);
}

TEST_F(ValueTable, PageKeysStepThroughTheHalvesAndPages) {
    open_table();
    // The first press moves from half 1 to half 2 of the same page.
    ui::show_next_table_page();
    EXPECT_TRUE(drew(text_at(230, 131, " 36")));
    runtime::clear_step_log();
    // From half 2 the next press changes the fixture page and returns to half 1.
    ui::show_next_table_page();  // on to page 2, through the fixture page
    EXPECT_EQ(runtime::fixture_page, 2);
    EXPECT_NE(runtime::option_flags & runtime::OPT_FIXTURE_PANEL, 0u) << "the fixture panel shows page 2";
    runtime::mode_flags |= runtime::MODE_CUE_SCREEN;
    graphics().clear_call_log();
    ui::show_previous_table_page();  // with the cue screen up only the table is redrawn
    // Back from page 2 half 1 lands on page 1 half 2, whose first row title is " 36".
    EXPECT_EQ(runtime::fixture_page, 1);
    EXPECT_TRUE(drew(text_at(230, 131, " 36")));
    ui::show_previous_table_page();
    graphics().clear_call_log();
    ui::show_previous_table_page();  // page 1, half 1: nothing before it
    // Before page 1 half 1 there is no page, and the key draws nothing.
    EXPECT_TRUE(calls().empty());
}

TEST_F(ValueTable, ThePercentToggleBeepsAndRedrawsTheChannelValues) {
    runtime::programmer_values[record_of(1, 1)] = 255;
    open_table();
    const size_t tones_before = rig_.tones().size();
    ui::toggle_table_view();
    EXPECT_NE(runtime::mode_flags & runtime::MODE_PERCENT, 0u);
    const std::vector<platform::Tone> tones = rig_.tones();
    ASSERT_GT(tones.size(), tones_before);
    // The toggle sounds an 800 Hz tone and redraws the values with the new format.
    EXPECT_EQ(tones.back().freq_hz, 800);
    EXPECT_TRUE(drew(text_at(cell(1, 1).x, cell(1, 1).y + 1, "100")));
    runtime::fader_bank = 3;
    ui::toggle_table_view();  // not on the timing bank
    // On the timing bank the toggle leaves the percent flag as it was.
    EXPECT_NE(runtime::mode_flags & runtime::MODE_PERCENT, 0u);
}

TEST_F(ValueTable, TheOutputViewShowsLevelsParkedChannelsAndOwners) {
    runtime::option_flags |= runtime::OPT_OUTPUT_VALUES_VIEW;
    runtime::fixture_bank_counts[1] = 1;  // a whole table of levels would outrun the call log
    // A parked channel at 0 shows "OFF" in white instead of a level.
    programmer::park_flags[record_of(1, 2)] = 2;
    programmer::park_values[record_of(1, 2)] = 0;
    runtime::channel_flags[record_of(1, 3)] = 2u << 5;  // owned by sequence 2
    open_table();
    ui::draw_table_view(1);
    EXPECT_TRUE(drew(text_at(cell(1, 2).x, cell(1, 2).y + 1, "OFF")));
    EXPECT_GT(platform::count_pixels(kWhite, {cell(1, 2).x, cell(1, 2).y, cell(1, 2).x + 17, cell(1, 2).y + 8}), 0);
    // A channel owned by a sequence is coloured 10; an unowned one keeps 14.
    EXPECT_EQ(ui::get_output_cell_colour(static_cast<int16_t>(record_of(1, 3))), 10);
    EXPECT_EQ(ui::get_output_cell_colour(static_cast<int16_t>(record_of(1, 4))), 14);
    EXPECT_EQ(rig_.pixel(230, 108), kBlue);  // the header band of the output view
}

// The output view marks a running generator beside the level; a channel of a
// slave-console group set to AUTO is left to the slave console, whose
// generator does not run here, and gets no mark.
TEST_F(ValueTable, AChannelLeftToASlaveConsoleShowsNoRunningGenerator) {
    runtime::option_flags |= runtime::OPT_OUTPUT_VALUES_VIEW;
    runtime::run_flags |= runtime::RUN_EFFECTS_RUNNING;
    runtime::fixture_bank_counts[1] = 1;
    struct Case {
        // Group 0 always keeps the mark; groups 1 to 3 lose it only when their byte says AUTO.
        uint8_t group;        // slave-console group of the channel, 0 none
        uint8_t auto_manual;  // that group's byte: 0 AUTO, 1 MANUEL
        uint8_t mark;
    };
    const Case cases[] = {{0, 0, 5}, {1, 0, 0}, {1, 1, 5}, {2, 0, 0}, {3, 0, 0}, {3, 1, 5}};
    for (const Case& c : cases) {
        const int r = record_of(1, 2);
        runtime::function_record_table[r].slave_group = c.group;
        // All three group bytes get the same value, so the byte the channel's group reads matches
        // the case.
        for (size_t g = 0; g < 3; ++g) setup::setup_data.set_u8(setup::kSetupAutoManual + g, c.auto_manual);
        runtime::generator_states[r].parameters[1] = 40;  // SPEED: the generator runs
        // Reopened on each pass so that the redraw reflects the case just set.
        open_table();
        ui::draw_table_view(1);
        // The cell colour and the pixel at the strip's top-left must agree, 5 for a running
        // generator and 0 for none.
        EXPECT_EQ(ui::get_cell_colour(static_cast<int16_t>(r)), c.mark) << int{c.group} << "/" << int{c.auto_manual};
        EXPECT_EQ(rig_.pixel(cell(1, 2).x + 18, cell(1, 2).y), c.mark) << int{c.group} << "/" << int{c.auto_manual};
    }
}

TEST_F(ValueTable, TheOutputRefreshGivesWayToAKeyForASecond) {
    runtime::option_flags |= runtime::OPT_OUTPUT_VALUES_VIEW;
    runtime::fixture_bank_counts[1] = 1;
    open_table();
    // The show start sent the sequence controls' positions to the card; the
    // first pass sees them as a move and pauses: let that pause run out.
    rig_.run_ms(1100);
    const int r = record_of(1, 1);
    const Cell at = cell(1, 1);
    runtime::set_channel_level(static_cast<int16_t>(r), 200, 1, 0);
    // With no key pending the refresh picks up the new level within 500 ms.
    ASSERT_TRUE(rig_.run_until([&] { return drew(text_at(at.x, at.y + 1, "200")); }, 500));
    rig_.hold(runtime::KEY_FIXTURE_1);
    // Holding a key stretches the refresh interval to 1000 ms.
    ASSERT_TRUE(rig_.run_until([] { return ui::table_refresh_interval == 1000; }, 200));
    const uint64_t broken_off = rig_.now_ms();
    // The key is let go 20 ms later; the pause is still timed from when the refresh gave way.
    rig_.release(runtime::KEY_FIXTURE_1, 20);
    graphics().clear_call_log();
    runtime::set_channel_level(static_cast<int16_t>(r), 100, 1, 0);
    ASSERT_TRUE(rig_.run_until([&] { return drew(text_at(at.x, at.y + 1, "100")); }, 2000));
    // The changed level shows no sooner than one second after the break and within 100 ms after
    // that.
    EXPECT_GE(rig_.now_ms() - broken_off, 1000u);
    EXPECT_LE(rig_.now_ms() - broken_off, 1100u);
}

}  // namespace
