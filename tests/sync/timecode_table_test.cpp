// The timecode table editor on the demo rig: opening at the last event, the
// cursor keys over pages, the colours of cursor and marked rows, the preview,
// the keys that reach the editing operations with the cursor, and the keys
// handed back to the timecode screen.
#include <gtest/gtest.h>

#include "list_helpers.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "../programmer/programmer_test_rig.h"
#include "memories/master_state.h"
#include "platform/graphics.h"
#include "playback/playback_state.h"
#include "runtime/console_flags.h"
#include "runtime/console_state.h"
#include "runtime/key_codes.h"
#include "runtime/key_leds.h"
#include "runtime/main_loop.h"
#include "runtime/step_log.h"
#include "sync/list_open.h"
#include "sync/sync_services.h"
#include "sync/timecode_clock.h"
#include "sync/timecode_lists.h"
#include "sync/timecode_player.h"
#include "sync/timecode_table.h"
#include "ui/message_line.h"

namespace {

using namespace runtime::keys;
using sync_test::Events;
using sync_test::set_list;

using Cursor = std::pair<int, int>;  // event, row

// Row r of the table: y 256 + 15r .. 267 + 15r.
int row_top(int row) { return 256 + 15 * row; }
// Left edges of the marker, time and event cells, equal to the x1 of marker_cell, time_cell and
// event_cell, so a probe at (kTimeX, row_top(r)) reads the top-left pixel of row r's time cell.
constexpr int kMarkerX = 232, kTimeX = 265, kEventX = 339;
// Rectangles are inclusive at both ends, as past_pixels counts them: a time cell is 71 pixels wide
// and 12 high, 852 pixels, the figure the colour tests take as a whole cell; row 1 gives {265,
// 271, 335, 282}.
constexpr platform::Rect time_cell(int row) { return {265, 256 + 15 * row, 335, 267 + 15 * row}; }
constexpr platform::Rect event_cell(int row) { return {339, 256 + 15 * row, 628, 267 + 15 * row}; }
constexpr platform::Rect marker_cell(int row) { return {232, 256 + 15 * row, 264, 267 + 15 * row}; }
// Starts at row_top(1) = 271 and reaches y 479, past row 14's bottom at 477, across all three
// columns, so rows_pixels takes in every row of a page.
constexpr platform::Rect kRows{230, 271, 630, 479};

// Events "M 1" .. "M n", event i at i seconds.
Events memories_list(int n) {
    // Empty for n = 0; for n = 3 the events are (1, "M 1"), (2, "M 2"), (3, "M 3"), so an event's
    // number equals its time and display_time can be checked against the cursor's event.
    Events events;
    for (int i = 1; i <= n; ++i) events.emplace_back(i, "M " + std::to_string(i));
    return events;
}

// Recorders in place of the operations and PLAY: each records its name and
// the cursor it was given, so the editor's key routing is seen on its own.
template <const char* Name>
void record_operation(int32_t& cursor, int16_t& row, int16_t& column) {
    // The tests look for logged calls as strings such as "synchro::edit_event_time(3, 3, 1)", the
    // name then cursor event, row and column, so a key is shown to reach its slot with the cursor
    // as it stood.
    runtime::log_call(Name, {cursor, row, column});
}
// Also logs the autoplay argument as a fourth value, 0 or 1 in EntryKeysPlayAtOnce, and returns
// true.
bool record_play(int32_t& cursor, int16_t& row, int16_t& column, uint8_t autoplay) {
    runtime::log_call("synchro::run_timecode_play", {cursor, row, column, autoplay});
    return true;
}
// A pointer template argument needs an object with static storage, so each name is a
// namespace-scope array and each record_operation instantiation logs its own name.
constexpr char kEditTime[] = "synchro::edit_event_time";
constexpr char kEditValueTime[] = "synchro::edit_event_value_time";
constexpr char kSelectGroups[] = "synchro::select_timecode_event_groups";
constexpr char kDeselect[] = "synchro::deselect_timecode_events";
constexpr char kClearGroups[] = "synchro::clear_timecode_event_groups";
constexpr char kCopy[] = "synchro::copy_timecode_events";
constexpr char kInsert[] = "synchro::insert_timecode_events";
constexpr char kAdd[] = "synchro::add_timecode_events";

class TimecodeTable : public programmer_test::DemoRig {
protected:
    void SetUp() override {
        DemoRig::SetUp();
        // The order of this initializer fixes which slot each recorder fills; swapping two entries
        // would make a key log the other operation's name.
        synchro::table_operations = {record_operation<kEditTime>,    record_operation<kEditValueTime>,
                                     record_operation<kSelectGroups>, record_operation<kDeselect>,
                                     record_operation<kClearGroups>,  record_operation<kCopy>,
                                     record_operation<kInsert>,       record_operation<kAdd>,
                                     record_play};
        // Every test starts with the PC timer source, under which the time column shows times;
        // tests of the manual source switch it after SetUp.
        synchro::timecode_source = synchro::kTimecodeSourcePcTimer;
        synchro::timecode_frame_rate = 2;  // "25"
    }

    // The editor run as the timecode screen runs it.
    void open(int16_t key = KEY_EDIT) {
        closed_ = false;
        // The editor runs as a scheduled task of the rig and stays inside edit_timecode_table
        // until it closes, so open returns with the editor still running and later presses reach
        // it; closed_ turns true only once it has returned.
        rig_.at(0, [this, key] {
            synchro::edit_timecode_table(key);
            // The key the editor hands back is saved before the global is cleared, for the
            // screen-key test to compare.
            handed_back_ = runtime::pushed_back_key;
            runtime::pushed_back_key = 0;  // no screen here to take it
            closed_ = true;
        });
        // 300 ms lets the editor draw its first page and settle its cursor before the test looks;
        // the step log is cleared so calls made while opening are not taken for calls from keys.
        rig_.run_ms(300);
        runtime::clear_step_log();
    }
    void press(int16_t key) {
        rig_.press(key);
        // 20 ms lets the editor take the key and repaint before the caller checks the cursor or
        // pixels.
        rig_.run_ms(20);
    }
    void close() {
        press(KEY_ESC);
        // Inside a helper ASSERT_TRUE returns only from close, so after a failed close the test
        // still goes on to its next case.
        ASSERT_TRUE(closed_);
    }
    // The cursor put where an operation may leave it, and the page drawn.
    static void place(Cursor at, int16_t column = synchro::kTimeColumn) {
        // Sets the cursor globals directly, without keys, so a case can start from any event and
        // row, then redraws so the screen agrees with the cursor before the key is pressed.
        synchro::table_cursor_event = at.first;
        synchro::table_cursor_row = static_cast<int16_t>(at.second);
        synchro::table_cursor_column = column;
        synchro::redraw_timecode_list_rows(synchro::table_cursor_event, synchro::table_cursor_row, column, 0);
    }
    static Cursor cursor() { return {synchro::table_cursor_event, synchro::table_cursor_row}; }
    int pixel_count(int colour, platform::Rect area) const { return platform::count_pixels(colour, area); }
    // Row-major, y outer and x inner, so index i lies at x = kRows.x1 + i % width and y = kRows.y1
    // + i / width, as the repaint test decodes it.
    std::vector<uint8_t> rows_pixels() const {
        std::vector<uint8_t> pixels;
        for (int y = kRows.y1; y <= kRows.y2; ++y) {
            for (int x = kRows.x1; x <= kRows.x2; ++x) pixels.push_back(rig_.pixel(x, y));
        }
        return pixels;
    }
    // Exact match against each logged call, so the expected string must spell the arguments as
    // log_call writes them.
    static bool called(const std::string& call) {
        const std::vector<std::string> calls = runtime::logged_calls();
        return std::find(calls.begin(), calls.end(), call) != calls.end();
    }

    // Set only by the editor task after edit_timecode_table returns; handed_back_ holds the key
    // the editor pushed back for the screen, 0 when none.
    bool closed_ = false;
    int16_t handed_back_ = 0;
};

TEST_F(TimecodeTable, OpensAtTheLastEventFiredAndShortListsAtTheTop) {
    struct Case {
        int events;
        int32_t last_event;
        int16_t row_before;
        Cursor opened;
    };
    // With 40 events the cursor opens on the last event fired and keeps the previous row (30/5); a
    // last event of 0 or past the count (41) opens at 1/1; last 3 with row 9 opens at 3/3, since
    // row 9 would start the page before event 1; the 14-event and empty lists open at 1/1.
    for (const Case& c : {Case{40, 30, 5, {30, 5}}, Case{40, 0, 5, {1, 1}}, Case{40, 41, 3, {1, 1}},
                          Case{40, 3, 9, {3, 3}}, Case{14, 10, 10, {1, 1}}, Case{0, 0, 4, {1, 1}}}) {
        set_list(memories_list(c.events));
        synchro::timecode_player.last_event = c.last_event;
        synchro::table_cursor_row = c.row_before;
        open();
        EXPECT_EQ(cursor(), c.opened) << c.events << " events, last " << c.last_event;
        EXPECT_EQ(ui::current_message(), "EDIT TIMECODE-TABLE (ESC=CANCEL)");
        // The playing flag is set while the editor is open and cleared by closing it.
        EXPECT_NE(runtime::option_flags & runtime::OPT_TIMECODE_PLAYING, 0u);
        close();
        EXPECT_EQ(runtime::option_flags & runtime::OPT_TIMECODE_PLAYING, 0u);
        // Closing writes the cursor's event to last_event, so the case with last event 0 leaves it
        // at 1.
        EXPECT_EQ(synchro::timecode_player.last_event, c.opened.first) << "the editor leaves its cursor there";
    }
}

// 40 events: each key from the cursor given lands where the table says.
TEST_F(TimecodeTable, CursorKeysAtBothEndsOfTheList) {
    struct Case {
        Cursor from;
        int16_t key;
        Cursor to;
    };
    // A page holds 14 rows. DOWN from 14/14 scrolls to 15 on row 1; PAGE DOWN moves 14 events
    // keeping the row, 1/1 to 15/1 to 29/1, but from 29/1 event 43 is past the list, so the cursor
    // stops on event 40 in row 12, and a further PAGE DOWN or DOWN brings event 40 to row 14. PAGE
    // UP from 40/14 goes back 14 events to 26/14; at 1/1 UP and PAGE UP do nothing.
    const Case cases[] = {
        {{1, 1}, KEY_UP, {1, 1}},          {{1, 1}, KEY_DOWN, {2, 2}},        {{14, 14}, KEY_DOWN, {15, 1}},
        {{15, 1}, KEY_UP, {14, 14}},          {{1, 1}, KEY_PAGE_DOWN, {15, 1}},
        {{15, 1}, KEY_PAGE_DOWN, {29, 1}}, {{29, 1}, KEY_PAGE_DOWN, {40, 12}}, {{40, 12}, KEY_PAGE_DOWN, {40, 14}},
        {{40, 14}, KEY_DOWN, {40, 14}},    {{40, 12}, KEY_DOWN, {40, 14}},    {{40, 14}, KEY_PAGE_UP, {26, 14}},
        {{12, 14}, KEY_PAGE_UP, {1, 3}},   {{1, 3}, KEY_PAGE_UP, {1, 1}},     {{5, 3}, KEY_PAGE_UP, {2, 2}},
        {{1, 4}, KEY_UP, {1, 1}},
        {{1, 1}, KEY_PAGE_UP, {1, 1}},
    };
    set_list(memories_list(40));
    open();
    for (const Case& c : cases) {
        place(c.from);
        press(c.key);
        EXPECT_EQ(cursor(), c.to) << "from " << c.from.first << '/' << c.from.second << " key " << c.key;
        // Times equal event numbers here, so the clock must show the new event's number; moves
        // that keep the event are not checked.
        if (c.to.first != c.from.first) {
            EXPECT_DOUBLE_EQ(synchro::display_time, c.to.first) << "the new cursor event's time on the clock";
        }
    }
    close();
}

// Under 15 events the last event stays on its own row: the page never starts
// before event 1.
TEST_F(TimecodeTable, AShortListKeepsEventOneOnRowOne) {
    set_list(memories_list(5));
    open();
    // From 1/1 the three keys end on event 5, the last, in row 5; the row colour in event 1's cell
    // shows the page still starts there.
    for (const int16_t key : {KEY_PAGE_DOWN, KEY_PAGE_DOWN, KEY_DOWN}) press(key);
    EXPECT_EQ(cursor(), (Cursor{5, 5}));
    EXPECT_GT(pixel_count(synchro::kTableRowColour, event_cell(1)), 0) << "event 1 still on row 1";
    close();
}

TEST_F(TimecodeTable, EveryMoveRepaintsAsAFullRedrawWould) {
    set_list(memories_list(40));
    // Event 6 is marked so the comparison also covers repainting a marked row as the cursor passes
    // it.
    synchro::timecode_event(6).flags = synchro::EVENT_MARK_1;
    open();
    // The keys cross into the event column and back, so repaints after column changes are compared
    // too.
    for (const int16_t key : {KEY_DOWN, KEY_DOWN, KEY_RIGHT, KEY_DOWN, KEY_DOWN, KEY_DOWN, KEY_UP, KEY_LEFT}) {
        press(key);
        const std::vector<uint8_t> after_keys = rows_pixels();
        // A full redraw at the same cursor; any pixel it changes is one the key's own repaint left
        // wrong.
        synchro::redraw_timecode_list_rows(synchro::table_cursor_event, synchro::table_cursor_row,
                                           synchro::table_cursor_column, 0);
        const std::vector<uint8_t> full = rows_pixels();
        // Both vectors have the size of kRows, so mismatch can read after_keys in step with full.
        const auto diff = std::mismatch(full.begin(), full.end(), after_keys.begin());
        const long at = diff.first - full.begin();
        const int width = kRows.x2 - kRows.x1 + 1;
        EXPECT_TRUE(diff.first == full.end()) << "after key " << key << ", first at x " << kRows.x1 + at % width
                                              << " y " << kRows.y1 + at / width;
    }
    close();
}

TEST_F(TimecodeTable, CursorAndMarkedRowsInTheirColours) {
    // Three events leave rows 4 to 14 past the count; event 2 is the marked one.
    set_list({{0.0, "M 1"}, {1.0, "M 2"}, {2.0, "END"}});
    synchro::timecode_event(2).flags = synchro::EVENT_MARK_1;
    open();
    const int cell = 71 * 12;  // pixels of a time cell
    // the cursor's time cell light cyan with light magenta text, its event cell ordinary
    EXPECT_EQ(rig_.pixel(kTimeX, row_top(1)), synchro::kTableCursorColour);
    EXPECT_GT(pixel_count(13, time_cell(1)), 0);
    EXPECT_EQ(rig_.pixel(kEventX, row_top(1)), synchro::kTableRowColour);
    EXPECT_GT(pixel_count(1, event_cell(1)), 0) << "blue text on light grey";
    // Row 2's time cell holds text, so fewer than all of its pixels are the row colour.
    EXPECT_LT(pixel_count(synchro::kTableRowColour, time_cell(2)), cell);
    EXPECT_EQ(rig_.pixel(kTimeX, row_top(2)), synchro::kTableRowColour);
    // markers: black with the number light cyan on the cursor row, red with
    // yellow for the marked event, black with cyan otherwise
    EXPECT_EQ(rig_.pixel(kMarkerX, row_top(1)), 0);
    EXPECT_GT(pixel_count(11, marker_cell(1)), 0);
    EXPECT_EQ(rig_.pixel(kMarkerX, row_top(2)), 4);
    EXPECT_GT(pixel_count(14, marker_cell(2)), 0);
    EXPECT_EQ(pixel_count(11, marker_cell(2)), 0);
    EXPECT_EQ(rig_.pixel(kMarkerX, row_top(3)), 0);
    EXPECT_GT(pixel_count(3, marker_cell(3)), 0);
    // Rows 4 to 14 from the marker column to the event column's right edge; row_top(14) + 11 is
    // row 14's bottom line.
    const platform::Rect past_count{232, row_top(4), 628, row_top(14) + 11};
    const int past_pixels = (past_count.x2 - past_count.x1 + 1) * (past_count.y2 - past_count.y1 + 1);
    // Colour 0 and the divider at x 337 in colour 7 are the only ink allowed there, so their
    // counts must add up to the whole area.
    EXPECT_EQ(pixel_count(0, past_count) + pixel_count(7, {337, past_count.y1, 337, past_count.y2}), past_pixels)
        << "rows past the count blank, with the divider";

    press(KEY_RIGHT);  // the event column takes the cursor
    EXPECT_EQ(rig_.pixel(kTimeX, row_top(1)), synchro::kTableRowColour);
    EXPECT_EQ(rig_.pixel(kEventX, row_top(1)), synchro::kTableCursorColour);
    EXPECT_GT(pixel_count(13, event_cell(1)), 0);

    // Capture mode is set directly and the page redrawn with the cursor on event 1, row 1, in the
    // event column; the mode goes back to idle before closing.
    synchro::timecode_mode = synchro::kTimecodeCapture;  // both cells of the cursor row while capturing
    synchro::redraw_timecode_list_rows(1, 1, synchro::kEventColumn, 3);
    EXPECT_EQ(rig_.pixel(kTimeX, row_top(1)), synchro::kTableCaptureColour);
    EXPECT_EQ(rig_.pixel(kEventX, row_top(1)), synchro::kTableCaptureColour);
    EXPECT_GT(pixel_count(13, time_cell(1)), 0);
    synchro::timecode_mode = synchro::kTimecodeIdle;
    close();
}

TEST_F(TimecodeTable, TheFrameTitlesFollowTheSource) {
    set_list(memories_list(3));
    open();
    // The clocked page and the white ink of the title band are kept for comparison with the manual
    // source below.
    const std::vector<uint8_t> clocked = rows_pixels();
    const int title_ink = pixel_count(15, {230, 239, 630, 253});
    close();
    synchro::timecode_source = synchro::kTimecodeSourceManual;
    open();
    EXPECT_NE(pixel_count(15, {230, 239, 630, 253}), title_ink) << "CUE-LIST in place of TIMECODE-TABLE";
    // Neither text colour appears in row 1's time cell, so it shows no time.
    EXPECT_EQ(pixel_count(1, time_cell(1)) + pixel_count(13, time_cell(1)), 0) << "no times with MANUAL";
    EXPECT_NE(rows_pixels(), clocked);
    close();
}

// The first header stands over the time column (x 265..335) with either
// source: nothing of it over the marker column or past the divider.
TEST_F(TimecodeTable, TheTimeHeaderStandsOverTheTimeColumn) {
    set_list(memories_list(3));
    constexpr int kWhite = 15, kTop = 255, kBottom = 268;
    // The same white-pixel bands for both sources: none over the markers or in the gap from x 336
    // to 349, more than 40 over the times and more than 20 over the events header.
    for (const uint8_t source : {synchro::kTimecodeSourcePcTimer, synchro::kTimecodeSourceManual}) {
        synchro::timecode_source = source;
        open();
        EXPECT_EQ(pixel_count(kWhite, {230, kTop, 264, kBottom}), 0) << "over the markers, source " << int{source};
        EXPECT_GT(pixel_count(kWhite, {265, kTop, 335, kBottom}), 40) << "over the times, source " << int{source};
        EXPECT_EQ(pixel_count(kWhite, {336, kTop, 349, kBottom}), 0) << "short of EVENTS, source " << int{source};
        EXPECT_GT(pixel_count(kWhite, {350, kTop, 628, kBottom}), 20) << "EVENTS";
        close();
    }
}

TEST_F(TimecodeTable, AnEmptyListShowsTheCursorCellAloneAndNoKeyMovesIt) {
    set_list({});
    open();
    // The rows area holds exactly one cell's worth of the cursor colour, all of it inside row 1's
    // time cell, so only the cursor cell is drawn.
    EXPECT_EQ(pixel_count(synchro::kTableCursorColour, kRows), 71 * 12);
    EXPECT_EQ(pixel_count(synchro::kTableCursorColour, time_cell(1)), 71 * 12);
    // RIGHT and ENTER are among the keys: with no events the cursor does not enter the event
    // column and ENTER calls no edit.
    for (const int16_t key : {KEY_DOWN, KEY_PAGE_DOWN, KEY_UP, KEY_PAGE_UP, KEY_RIGHT, KEY_ENTER}) press(key);
    EXPECT_EQ(cursor(), (Cursor{1, 1}));
    EXPECT_EQ(synchro::table_cursor_column, synchro::kTimeColumn);
    EXPECT_FALSE(called("synchro::edit_event_time(1, 1, 1)"));
    close();
}

// Moving in the time column only shows the time; in the event column each
// event the cursor lands on is performed.
TEST_F(TimecodeTable, OnlyTheEventColumnPerformsEvents) {
    set_list({{0.0, "M 1"}, {10.0, "S 1 1 1"}, {20.0, "S 2 1 1"}, {30.0, "END"}});
    open();
    // DOWN in the time column moves to event 2 and sets the clock to its 10 s.
    press(KEY_DOWN);
    EXPECT_DOUBLE_EQ(synchro::display_time, 10.0);
    EXPECT_EQ(playback::sequence_run_state(playback::sequence_table[1]), 0) << "not performed from the time column";
    press(KEY_RIGHT);
    // RIGHT into the event column performs the cursor's event, event 2, so sequence 1 runs; the
    // DOWN after it performs event 3 and runs sequence 2.
    EXPECT_EQ(playback::sequence_run_state(playback::sequence_table[1]), 1);
    press(KEY_DOWN);
    EXPECT_EQ(playback::sequence_run_state(playback::sequence_table[2]), 1);
    EXPECT_DOUBLE_EQ(synchro::display_time, 20.0);
    close();
}

TEST_F(TimecodeTable, TheKeysCallTheOperationsWithTheCursor) {
    struct Case {
        int16_t column;
        int event;  // the cursor's event, on its own row
        int16_t key;
        const char* call;  // nullptr: no operation
    };
    // Column 1 is the time column, 2 the event column. In the event column ENTER reaches
    // edit_event_value_time only on event 4, "F 1 0001.000", and event 5, "g 0000.000"; on memory
    // event 3 it calls nothing.
    const Case cases[] = {
        {1, 3, KEY_ENTER, "synchro::edit_event_time(3, 3, 1)"},
        {2, 3, KEY_ENTER, nullptr},  // a memory holds no time
        {2, 4, KEY_ENTER, "synchro::edit_event_value_time(4, 4, 2)"},
        {2, 5, KEY_ENTER, "synchro::edit_event_value_time(5, 5, 2)"},
        {1, 2, KEY_POINT, "synchro::select_timecode_event_groups(2, 2, 1)"},
        {1, 2, KEY_DEL, "synchro::deselect_timecode_events(2, 2, 1)"},
        {2, 3, KEY_CLR, "synchro::clear_timecode_event_groups(3, 3, 2)"},
        {1, 2, KEY_COPY, "synchro::copy_timecode_events(2, 2, 1)"},
        {1, 3, KEY_INSERT_EVENTS, "synchro::insert_timecode_events(3, 3, 1)"},
        {1, 3, KEY_ADD_EVENTS, "synchro::add_timecode_events(3, 3, 1)"},
        {1, 2, KEY_PLAY, "synchro::run_timecode_play(2, 2, 1, 0)"},
    };
    set_list({{0.0, "M 1"}, {1.0, "M 2"}, {2.0, "M 3"}, {3.0, "F 1 0001.000"}, {4.0, "g 0000.000"}, {5.0, "END"}});
    for (const Case& c : cases) {
        open();
        // With row equal to event the page starts at event 1, so every case sees the same page.
        place({c.event, c.event}, c.column);
        runtime::clear_step_log();
        press(c.key);
        const std::vector<std::string> calls = runtime::logged_calls();
        if (c.call != nullptr) {
            EXPECT_TRUE(called(c.call)) << c.call;
        } else {
            // gtest streams the message only when the check fails, so calls.front() is read only
            // when calls is not empty.
            EXPECT_TRUE(calls.empty()) << calls.front();
        }
        // No operation closes the editor; each case closes it with ESC.
        EXPECT_FALSE(closed_) << "key " << c.key;
        close();
    }
}

TEST_F(TimecodeTable, ManualSourceRefusesTimeEditsAndCopies) {
    set_list(memories_list(3));
    synchro::timecode_source = synchro::kTimecodeSourceManual;
    open();
    // Under the manual source the COPY LED is off and the cursor keys blink; ENTER in the time
    // column and COPY then log no call.
    EXPECT_EQ(rig_.key_led_state(KEY_COPY), runtime::LED_OFF);
    EXPECT_EQ(rig_.key_led_state(KEY_UP), runtime::LED_BLINK);
    press(KEY_ENTER);
    press(KEY_COPY);
    EXPECT_TRUE(runtime::logged_calls().empty());
    close();
    // Closing turns the cursor-key LEDs off again.
    EXPECT_EQ(rig_.key_led_state(KEY_UP), runtime::LED_OFF);
}

// PLAY or an open-list request as the entry key plays at once; the table
// was not drawn, so the editor closes when the player returns.
TEST_F(TimecodeTable, EntryKeysPlayAtOnce) {
    set_list(memories_list(3));
    // PLAY passes autoplay 0 and the open-list key passes 1.
    for (const auto& [key, autoplay] : {std::pair{KEY_PLAY, 0}, std::pair{KEY_OPEN_LIST, 1}}) {
        runtime::clear_step_log();
        closed_ = false;
        // key = key copies the binding because C++17 lambdas cannot capture a structured binding.
        rig_.at(0, [this, key = key] {
            // Cleared inside the task so only calls made after this entry key are checked.
            runtime::clear_step_log();
            synchro::edit_timecode_table(key);
            closed_ = true;
        });
        rig_.run_ms(300);
        // The player gets cursor 1/1 in column 1 though no page was drawn.
        EXPECT_TRUE(called("synchro::run_timecode_play(1, 1, 1, " + std::to_string(autoplay) + ")"));
        EXPECT_TRUE(closed_);
    }
}

TEST_F(TimecodeTable, ScreenKeysCloseTheEditorAndTransportKeysDoNothing) {
    set_list(memories_list(20));
    for (const int16_t key : {KEY_LOAD, KEY_SAVE, KEY_SETUP, KEY_EDIT_ITEM}) {
        // Reset to 0 so each open starts at 1/1 and DOWN leaves the cursor on event 2.
        synchro::timecode_player.last_event = 0;
        open();
        press(KEY_DOWN);
        // rig_.press without the fixed wait; run_until gives the editor up to 500 ms to return.
        rig_.press(key);
        ASSERT_TRUE(rig_.run_until([this] { return closed_; }, 500)) << key;
        // The screen key is handed back unchanged for the timecode screen to act on.
        EXPECT_EQ(handed_back_, key);
        EXPECT_EQ(synchro::timecode_player.last_event, 2);
        EXPECT_EQ(runtime::option_flags & runtime::OPT_TIMECODE_PLAYING, 0u);
    }
    open();
    // These keys neither close the editor nor reach any operation.
    for (const int16_t key : {KEY_REC, KEY_STOP, KEY_EDIT, KEY_TIMECODE_MODE}) press(key);
    EXPECT_FALSE(closed_);
    EXPECT_TRUE(runtime::logged_calls().empty());
    close();
}

TEST_F(TimecodeTable, AListOpenRequestClosesTheEditorForTheScreen) {
    set_list(memories_list(3));
    open();
    // Raised from outside, as the screen would; within 20 ms the editor returns.
    synchro::list_open_request = 1;
    rig_.run_ms(20);
    EXPECT_TRUE(closed_);
    synchro::list_open_request = 0;
}

TEST_F(TimecodeTable, ThePlayersMarkers) {
    set_list(memories_list(20));
    open();
    // With arguments 5 and 4, rows 4 and 6 take colour 4 at the time column's left edge and row 5
    // colour 11.
    synchro::draw_play_position_marker(5, 4);
    EXPECT_EQ(rig_.pixel(kTimeX, row_top(4)), 4);
    EXPECT_EQ(rig_.pixel(kTimeX, row_top(5)), 11);
    EXPECT_EQ(rig_.pixel(kTimeX, row_top(6)), 4);
    synchro::draw_play_position_marker(1, 4);  // no row above row 1
    EXPECT_EQ(rig_.pixel(kTimeX, row_top(2)), 4);

    // Redraws the page from event 1 so the cue-list markers are drawn on a fresh page.
    synchro::redraw_timecode_list_rows(1, 1, 1, 0);
    // With event 20 on row 14, row 13 takes colour 4 and LAST, and row 14 the arrow.
    synchro::draw_cue_list_markers(20, 14, 7);  // the last event: no NEXT below
    EXPECT_EQ(rig_.pixel(kTimeX, row_top(13)), 4);
    EXPECT_GT(pixel_count(14, time_cell(13)), 0) << "LAST";
    EXPECT_GT(pixel_count(14, time_cell(14)), 0) << "-->";
    // Event 0 on row 1 puts NEXT in row 1; event 5 on row 5 marks rows 4 and 6.
    synchro::draw_cue_list_markers(0, 1, 7);
    EXPECT_EQ(rig_.pixel(kTimeX, row_top(1)), 4);
    EXPECT_GT(pixel_count(14, time_cell(1)), 0) << "NEXT";
    synchro::draw_cue_list_markers(5, 5, 7);
    EXPECT_EQ(rig_.pixel(kTimeX, row_top(4)), 4);
    EXPECT_EQ(rig_.pixel(kTimeX, row_top(6)), 4);
    close();
}

}  // namespace

namespace {

// A flash whose time ran out ends while the editor waits; one still held
// ends when the editor closes.
TEST_F(TimecodeTable, FlashOverridesEndWhenTheirTimeRunsOutAndWhenTheEditorCloses) {
    set_list(memories_list(3));
    open();
    // A remaining time below zero has run out; playback 8 has 60 s left and stays held.
    memories::master_timecode_flash[2] = 1;
    memories::master_timecode_remaining_s[2] = -0.01;
    playback::playback_timecode_flash[7] = 1;
    playback::playback_timecode_remaining_s[7] = -0.01;
    playback::playback_timecode_flash[8] = 1;
    playback::playback_timecode_remaining_s[8] = 60.0;
    // One 20 ms step of the editor's wait ends both run-out flashes.
    rig_.run_ms(20);
    EXPECT_EQ(memories::master_timecode_flash[2], 0);
    EXPECT_EQ(playback::playback_timecode_flash[7], 0);
    EXPECT_EQ(playback::playback_timecode_flash[8], 1) << "time left";
    close();
    EXPECT_EQ(playback::playback_timecode_flash[8], 0);
}

// A list longer than 32767 events (data\load.lst, 40,000 events) is reached
// whole by the cursor: the page past event 32767 shows, removes and edits
// the events there, and no other.
TEST_F(TimecodeTable, AListPastEvent32767IsEditedWhereTheCursorStands) {
    // Restores the real table operations in place of the recorders, so CLR and ENTER change the
    // list.
    synchro::reset_timecode_table_globals();  // the real operations
    constexpr int kEvents = 40000;
    // The source and frame-rate lines come first, then a time line and a memory line per event:
    // event 1 is "T 00001.000" and "M 2", and i % 4000 + 1 keeps memory numbers in 1..4000, 4000
    // giving M 1.
    std::string text = "PC-TIMER\r\n25\r\n";
    for (int i = 1; i <= kEvents; ++i) {
        char line[64];
        std::snprintf(line, sizeof line, "T %09.3lf\r\nM %d\r\n", static_cast<double>(i), i % 4000 + 1);
        text += line;
    }
    dir_.write_text("data/load.lst", text);
    // 40,000 events pass 32767, the largest int16_t and the type of the row; the cursor's event is
    // int32_t.
    ASSERT_TRUE(synchro::load_timecode_list("LOAD"));
    ASSERT_EQ(synchro::timecode_list.count, kEvents);
    open();
    // 1 + 2340 × 14 = 32761; one more PAGE DOWN moves 14 events to 32775, past 32767.
    place({32761, 1});  // where 2,340 PAGE DOWNs from event 1 lead
    press(KEY_PAGE_DOWN);
    ASSERT_EQ(cursor(), (Cursor{32775, 1}));
    EXPECT_DOUBLE_EQ(synchro::display_time, 32775.0) << "the cursor event's time on the clock";

    press(KEY_CLR);  // the cursor's event, unmarked: removed without a question
    // The successor, at 32776 s, moves up to number 32775; events before it keep their numbers and
    // times.
    ASSERT_EQ(synchro::timecode_list.count, kEvents - 1);
    EXPECT_EQ(cursor(), (Cursor{32775, 1}));
    EXPECT_DOUBLE_EQ(synchro::timecode_event(32775).time, 32776.0) << "the next event took its place";
    EXPECT_DOUBLE_EQ(synchro::timecode_event(32774).time, 32774.0);
    EXPECT_DOUBLE_EQ(synchro::timecode_event(1).time, 1.0) << "event 1 kept";

    press(KEY_ENTER);  // the time of the cursor's event, one second on
    press(KEY_RIGHT);
    press(KEY_RIGHT);
    press(KEY_UP);
    press(KEY_ENTER);
    // Event 32775 now holds 32777 s, the same as its successor, while events 32774 and 1 are
    // untouched.
    EXPECT_DOUBLE_EQ(synchro::timecode_event(32775).time, 32777.0);
    EXPECT_DOUBLE_EQ(synchro::timecode_event(32774).time, 32774.0);
    EXPECT_DOUBLE_EQ(synchro::timecode_event(32776).time, 32777.0);
    EXPECT_DOUBLE_EQ(synchro::timecode_event(1).time, 1.0);
    close();
    // Closing stores 32775 in last_event, beyond the int16_t range.
    EXPECT_EQ(synchro::timecode_player.last_event, 32775);
}

}  // namespace
