// The timecode table's editing operations on the demo rig, driven by keys:
// time edits with carries and borrows, marked events moving along, the F and
// G value times, marking by POINT held, clearing, copying with an offset and
// capturing events; and the list operations under them.
#include <gtest/gtest.h>

#include "list_helpers.h"

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "../programmer/programmer_test_rig.h"
#include "runtime/console_flags.h"
#include "runtime/console_state.h"
#include "runtime/key_codes.h"
#include "runtime/key_leds.h"
#include "runtime/key_reader.h"
#include "runtime/step_log.h"
#include "sync/sync_services.h"
#include "sync/timecode_clock.h"
#include "sync/timecode_edit.h"
#include "sync/timecode_event_edit.h"
#include "sync/timecode_lists.h"
#include "sync/timecode_player.h"
#include "sync/timecode_record.h"
#include "sync/timecode_table.h"
#include "ui/helpers.h"
#include "ui/message_line.h"

namespace {

using namespace runtime::keys;
using sync_test::Events;
using sync_test::list;
using sync_test::set_list;
using Operation = void (*)(int32_t&, int16_t&, int16_t&);

// Frame-rate codes as timecode_frame_rate takes them; with kRate24 the frames field runs 0..23,
// with kRate25 0..24, and with kRate30 and kRate30D 0..29, as the carry cases below show.
constexpr uint8_t kRate24 = 1, kRate25 = 2, kRate30 = 3, kRate30D = 4;
// The editor's own message line; tests compare against it to show that an operation put the
// editor's prompt back when it returned.
constexpr const char* kEditorMessage = "EDIT TIMECODE-TABLE (ESC=CANCEL)";

// Builds the string from the buffer's character pointer, so the text ends at the buffer's first
// null character.
std::string message() { return ui::last_message_text.data(); }

// Converts with whatever source and rate are current, so callers set those first; the carry test
// sets them before building its list with at().
double at(int16_t hh, int16_t mm, int16_t ss, int16_t ff) { return synchro::convert_timecode_to_seconds(hh, mm, ss, ff); }

// Entry k-1 holds event k's state, since events are numbered from 1; for example, states()[19] is
// event 20.
std::vector<int> states() {
    std::vector<int> out;
    for (int32_t i = 1; i <= synchro::timecode_list.count; ++i) out.push_back(synchro::event_state(synchro::timecode_event(i)));
    return out;
}

// Marks each listed event; a marked event reads back as 1 in states(), as the copy test's {1, 0,
// 0, 1} shows.
void mark(std::initializer_list<int32_t> events) {
    for (const int32_t i : events) synchro::set_event_state(synchro::timecode_event(i), synchro::kEventMarked);
}

// Fixture on the demo rig with the PC timer at 24 frames. It holds the cursor's event, row and
// column, which every operation takes by reference, so a test can run operations in turn and check
// where the cursor ended.
class TimecodeEdit : public programmer_test::DemoRig {
protected:
    void SetUp() override {
        DemoRig::SetUp();
        // With the PC timer as source, an edited time also moves display_time; the MANUAL case in
        // the ESC test shows the difference.
        synchro::timecode_source = synchro::kTimecodeSourcePcTimer;
        synchro::timecode_frame_rate = kRate24;
    }
    // Puts the mode back to idle, so a test that stops during a capture leaves no capture mode for
    // the next test.
    void TearDown() override { synchro::timecode_mode = synchro::kTimecodeIdle; }

    // The operation runs on the console as the editor calls it; with
    // first_key, the editor's own read of the key that started it comes first.
    void start(Operation operation, int16_t first_key = 0) {
        // Cleared before scheduling, so finish() waits for this operation and not for one that
        // ended earlier.
        done_ = false;
        // An empty step log lets the empty-list test show that the operation itself logged
        // nothing.
        runtime::clear_step_log();
        rig_.at(0, [this, operation, first_key] {
            // When first_key is given, the loop throws away every key until first_key arrives,
            // because the editor reads the starting key before it calls the operation; a held
            // POINT is delivered this way.
            if (first_key != 0) {
                int16_t key = 0;
                while (!runtime::get_key(&key) || key != first_key) key = 0;
            }
            // The operation may move cursor_, row_ and column_, and the test reads them after
            // finish().
            operation(cursor_, row_, column_);
            done_ = true;
        });
        // Twenty milliseconds let the operation draw and show its prompt before the test presses
        // any key.
        rig_.run_ms(20);
    }
    // Runs until the message line shows text (after the beep before it).
    void wait_for_message(const std::string& text) {
        // Gives up after 3000 ms and reports the text shown instead.
        EXPECT_TRUE(rig_.run_until([&] { return message() == text; }, 3000)) << "shows " << message();
    }
    // An ASSERT, so an operation that never returns ends the test rather than letting later checks
    // read a half-finished state.
    void finish() { ASSERT_TRUE(rig_.run_until([this] { return done_; }, 5000)) << "the operation still runs"; }
    // Presses every key in order, then waits for the operation to return; with no keys it suits
    // operations that finish on their own.
    void run(Operation operation, const std::vector<int16_t>& keys = {}) {
        start(operation);
        for (const int16_t key : keys) rig_.press(key);
        finish();
    }
    // Keeps only tones that start at or after from_ms, so beeps from SetUp or an earlier operation
    // are not counted.
    std::vector<platform::Tone> tones_since(uint64_t from_ms) const {
        std::vector<platform::Tone> out;
        for (const platform::Tone& t : rig_.tones()) {
            if (t.start_ms >= from_ms) out.push_back(t);
        }
        return out;
    }
    // Rows first..last of the table on the screen equal a fresh drawing of
    // the page at the cursor: the operation redrew them.
    bool rows_redrawn(int first_row, int last_row) {
        // Row r of the table covers y from 256+15r to 267+15r. For example, row 3 covers 301..312,
        // and x runs from 230 to 630 across the table.
        const auto band = [&] {
            std::vector<uint8_t> pixels;
            for (int y = 256 + 15 * first_row; y <= 267 + 15 * last_row; ++y) {
                for (int x = 230; x <= 630; ++x) pixels.push_back(rig_.pixel(x, y));
            }
            return pixels;
        };
        // The band is taken before the redraw below, because that redraw changes the screen; call
        // this only after the operation has finished.
        const std::vector<uint8_t> after_operation = band();
        // Draws the page at the current cursor; if the operation already drew the same rows, the
        // two snapshots match.
        synchro::redraw_timecode_list_rows(cursor_, row_, column_, 0);
        return after_operation == band();
    }
    void expect_cursor(int32_t event, int16_t row) const {
        EXPECT_EQ(cursor_, event);
        EXPECT_EQ(row_, row);
    }

    // Event 1 on row 1; the empty-list test expects the operations to leave these values as they
    // are.
    int32_t cursor_ = 1;
    int16_t row_ = 1, column_ = 1;
    bool done_ = false;
};

// ------------------------------------------------------------------ time edit

TEST_F(TimecodeEdit, TimeFieldsCarryAndBorrowAtEachRate) {
    struct Case {
        uint8_t source;
        uint8_t rate;
        std::array<int16_t, 4> from;
        std::vector<int16_t> keys;  // after ENTER opened the edit on the hours
        std::array<int16_t, 4> to;
    };
    const int16_t R = KEY_RIGHT, U = KEY_UP, D = KEY_DOWN;
    // Each case starts the edit on the hours field. For example, 00/00/00/23 at 24 frames with
    // RIGHT three times and UP gives frame 24, which carries to 00/00/01/00. DOWN on hour 0 wraps
    // to 23 and leaves the lower fields alone. With the CDROM source the frames run to 74 whatever
    // the rate.
    const std::vector<Case> cases = {
        {1, kRate24, {0, 0, 0, 23}, {R, R, R, U}, {0, 0, 1, 0}},
        {1, kRate24, {0, 0, 0, 0}, {D}, {23, 0, 0, 0}},
        {1, kRate24, {0, 0, 0, 0}, {R, R, R, D}, {23, 59, 59, 23}},
        {1, kRate24, {23, 59, 59, 23}, {R, R, R, U}, {0, 0, 0, 0}},
        {1, kRate25, {0, 0, 0, 24}, {R, R, R, U}, {0, 0, 1, 0}},
        {1, kRate30, {0, 0, 0, 0}, {R, R, R, D}, {23, 59, 59, 29}},
        {1, kRate30D, {0, 0, 0, 29}, {R, R, R, U}, {0, 0, 1, 0}},
        {synchro::kTimecodeSourceCdrom, kRate24, {0, 0, 0, 74}, {R, R, R, U}, {0, 0, 1, 0}},
        {synchro::kTimecodeSourceCdrom, kRate24, {0, 0, 0, 0}, {R, R, R, D}, {23, 59, 59, 74}},
        {1, kRate24, {1, 0, 0, 5}, {R, R, D}, {0, 59, 59, 5}},
        {1, kRate24, {0, 59, 59, 0}, {R, R, R, R, R, KEY_LEFT, U}, {1, 0, 0, 0}},  // no wrap past the frames
    };
    for (const Case& c : cases) {
        // Source and rate are set before at() builds the list, so the stored time and the edit
        // count frames the same way.
        synchro::timecode_source = c.source;
        synchro::timecode_frame_rate = c.rate;
        set_list({{at(c.from[0], c.from[1], c.from[2], c.from[3]), "M 1"}});
        // Starts the edit on the hours, so each case counts its RIGHT presses from field 1.
        synchro::time_field = 1;
        std::vector<int16_t> keys = c.keys;
        // ENTER accepts the edit, so the time read back is the edited one.
        keys.push_back(KEY_ENTER);
        run(synchro::edit_event_time, keys);
        int16_t hh = 0, mm = 0, ss = 0, ff = 0;
        // Splitting the stored seconds back into fields checks the carry or borrow as fields
        // rather than as a float.
        synchro::split_timecode(synchro::timecode_event(1).time, hh, mm, ss, ff);
        EXPECT_EQ((std::array<int16_t, 4>{hh, mm, ss, ff}), c.to)
            << "from " << c.from[0] << "/" << c.from[1] << "/" << c.from[2] << "/" << c.from[3] << " source "
            << int(c.source) << " rate " << int(c.rate);
    }
}

// Two UPs on the seconds of END move it from 20 s to 22 s, and ESC keeps that change; the
// remembered field 3 survives the edit.
TEST_F(TimecodeEdit, EscKeepsTheEditedTimeAndTheDisplayShowsIt) {
    set_list({{at(0, 0, 10, 0), "M 1"}, {at(0, 0, 20, 0), "END"}});
    cursor_ = 2;
    row_ = 2;
    synchro::time_field = 3;  // kept from an earlier edit
    run(synchro::edit_event_time, {KEY_UP, KEY_UP, KEY_ESC});
    EXPECT_EQ(list(), (Events{{at(0, 0, 10, 0), "M 1"}, {at(0, 0, 22, 0), "END"}}));
    EXPECT_EQ(synchro::display_time, at(0, 0, 22, 0));
    EXPECT_EQ(synchro::time_field, 3);
    EXPECT_TRUE(rows_redrawn(2, 2)) << "the row is redrawn";

    // Under the MANUAL source the edit still changes the event, 22 s down to 21 s, but
    // display_time stays at the 5.0 set just below.
    synchro::timecode_source = synchro::kTimecodeSourceManual;
    synchro::display_time = 5.0;
    run(synchro::edit_event_time, {KEY_DOWN, KEY_ENTER});
    EXPECT_EQ(synchro::timecode_event(2).time, at(0, 0, 21, 0));
    EXPECT_EQ(synchro::display_time, 5.0) << "no clock with the MANUAL source";
}

// At 25 frames, two frames on the cursor's event move every marked event by the same two frames,
// each one held within 0..86400 on its own.
TEST_F(TimecodeEdit, MarkedEventsMoveByTheSameFramesWithinTheDay) {
    synchro::timecode_frame_rate = kRate25;
    struct Case {
        int16_t key;
        Events after;
    };
    const std::vector<Case> cases = {
        // two frames down: the cursor's event, 00/00/00/01 held at 0, the unmarked one stays
        {KEY_DOWN, {{at(0, 0, 9, 23), "M 1"}, {0.0, "M 2"}, {at(23, 59, 59, 22), "M 3"}, {5.0, "M 4"}}},
        // two frames up: 23/59/59/24 would pass the day's end
        {KEY_UP, {{at(0, 0, 10, 2), "M 1"}, {at(0, 0, 0, 3), "M 2"}, {86400.0, "M 3"}, {5.0, "M 4"}}},
    };
    for (const Case& c : cases) {
        // M 4 at 5 s lies after M 1 at 10 s on purpose: a re-sort would show as a changed order,
        // and M 4 is unmarked, so it must not move.
        set_list({{10.0, "M 1"}, {at(0, 0, 0, 1), "M 2"}, {at(23, 59, 59, 24), "M 3"}, {5.0, "M 4"}});
        mark({1, 2, 3});
        // Field 4 is the frames, so each key moves the time by one frame.
        synchro::time_field = 4;
        cursor_ = 1;
        row_ = 1;
        run(synchro::edit_event_time, {c.key, c.key, KEY_ENTER});
        EXPECT_EQ(list(), c.after) << "not re-sorted, moved by two frames: " << c.key;
        EXPECT_TRUE(rows_redrawn(1, 4)) << "every visible time redrawn";
    }
}

// An edit that leaves the fields as they were changes no time: a list that
// runs past a day (the PC timer counts on past midnight, and the loader keeps
// such times) or a time between two frames stays as loaded, marked events too.
TEST_F(TimecodeEdit, AnEditThatChangesNothingLeavesEveryTimeAsItWas) {
    synchro::timecode_frame_rate = kRate25;
    const Events loaded = {{90001.0, "M 1"}, {90002.5, "M 2"}, {1.013, "M 3"}, {90010.0, "END"}};
    // Four ways to leave the fields as they were: ENTER alone, ESC alone, LEFT then RIGHT, and UP
    // then DOWN.
    const std::vector<std::vector<int16_t>> edits = {
        {KEY_ENTER}, {KEY_ESC}, {KEY_LEFT, KEY_RIGHT, KEY_ENTER}, {KEY_UP, KEY_DOWN, KEY_ENTER}};
    // Event 1 lies past a day at 90001 s, and event 3 at 1.013 s falls between two 25-frame
    // boundaries; both must survive untouched.
    for (const int32_t cursor : {1, 3}) {
        for (const auto& keys : edits) {
            set_list(loaded);
            mark({1, 2, 3});
            synchro::time_field = 3;
            cursor_ = cursor;
            row_ = static_cast<int16_t>(cursor);
            run(synchro::edit_event_time, keys);
            EXPECT_EQ(list(), loaded) << "cursor " << cursor << ", " << keys.size() << " keys";
        }
    }
    // A changed time is set from its fields, within the day.
    set_list(loaded);
    cursor_ = 1;
    row_ = 1;
    // UP on the seconds of the 90001 s event changes a field, so the time is rebuilt from the
    // fields and held at 86400, the day's end.
    run(synchro::edit_event_time, {KEY_UP, KEY_ENTER});
    EXPECT_EQ(synchro::timecode_event(1).time, 86400.0);
}

TEST_F(TimecodeEdit, TheEditedFieldIsBoxedInTheTimeCell) {
    set_list({{at(1, 2, 3, 4), "M 1"}, {0.0, "M 2"}, {0.0, "END"}});
    cursor_ = 3;
    row_ = 3;  // y 301..312
    synchro::time_field = 1;
    start(synchro::edit_event_time, 0);
    rig_.press(KEY_RIGHT);
    rig_.run_ms(20);
    // Row 3's top is 301 and its bottom is 312, as the fixture's row formula gives.
    const int top = 256 + 15 * 3, bottom = top + 11;
    constexpr uint8_t kRed = 4, kLightCyan = 11;
    // x 283 and x 299 are the box's left and right edges around field 2; the top, bottom and
    // mid-height pixels at each must be in the box colour.
    for (const int x : {283, 299}) {  // field 2
        EXPECT_EQ(rig_.pixel(x, top), kRed) << x;
        EXPECT_EQ(rig_.pixel(x, bottom), kRed) << x;
        EXPECT_EQ(rig_.pixel(x, top + 6), kRed) << x;
    }
    // x 265 lies in field 1 and x 317 in field 3; both show the cell background, so the box has
    // moved off field 1 and only field 2 is boxed.
    EXPECT_EQ(rig_.pixel(265, top + 6), kLightCyan) << "field 1 no longer boxed";
    EXPECT_EQ(rig_.pixel(317, top + 6), kLightCyan);
    // Counts pixels inside the box that are neither background nor box colour; any such pixel
    // shows text drawn within it.
    int text = 0;
    for (int x = 284; x < 299; ++x) {
        for (int y = top + 1; y < bottom; ++y) text += rig_.pixel(x, y) != kLightCyan && rig_.pixel(x, y) != kRed;
    }
    EXPECT_GT(text, 0) << "the minutes are written in the box";
    // During the time edit UP blinks and POINT is off.
    EXPECT_EQ(rig_.key_led_state(KEY_UP), runtime::LED_BLINK);
    EXPECT_EQ(rig_.key_led_state(KEY_POINT), runtime::LED_OFF);
    rig_.press(KEY_ENTER);
    finish();
    // The field where the edit ended is remembered for the next edit.
    EXPECT_EQ(synchro::time_field, 2);
}

// ------------------------------------------------------------------ F and G times

TEST_F(TimecodeEdit, TheTimeInsideAnFOrGEventIsEditedAndWrittenBack) {
    struct Case {
        const char* before;
        std::vector<int16_t> keys;  // from the seconds field
        std::string after;
        int box_x;
    };
    // The fader case ends on frame 13 after 1 s at 24 frames, that is 1 + 13/24 s. The expected
    // text is printed with the same zero-padded %09.3lf form as the list, giving 00001.542.
    char fader[32];
    std::snprintf(fader, sizeof fader, "F 102 %09.3lf", at(0, 0, 1, 13));
    // The editor's box starts 3 pixels before the time of the row text, whose
    // prefix at 350 is 58 pixels wide for "GOTO TIME - ", 67 for
    // "PLAYBACK 02 - " and 69 for "GRANDMASTER - "; field 3 is 36 further.
    const std::vector<Case> cases = {
        {"G 00010.000", {KEY_UP, KEY_ENTER}, "G 00011.000", 350 + 58 - 3 + 36},
        {"F 102 00001.500", {KEY_RIGHT, KEY_UP, KEY_ESC}, fader, 350 + 67 - 3 + 36},  // 1.500 s is frame 12 at "24"
        {"F 1 00002.000", {KEY_ENTER}, "F 1 00002.000", 350 + 69 - 3 + 36},
        {"G 99999.000", {KEY_UP, KEY_ENTER}, "G 86400.000", 350 + 58 - 3 + 36},  // past the day: held at its end
        {"G 99999.000", {KEY_ENTER}, "G 99999.000", 350 + 58 - 3 + 36},          // unchanged: kept as it was
        {"F 1 2.5", {KEY_LEFT, KEY_RIGHT, KEY_ESC}, "F 1 2.5", 350 + 69 - 3 + 36},
        {"M 5", {KEY_UP, KEY_ENTER}, "M 5", 0},
        {"F 3", {KEY_UP, KEY_ENTER}, "F 3", 0},  // numbers missing: nothing to edit
        {"G X", {KEY_UP, KEY_ENTER}, "G X", 0},
    };
    for (const Case& c : cases) {
        set_list({{3.0, c.before}});
        // Starts on the seconds field, which is why the box x adds 36 for field 3.
        synchro::value_time_field = 3;
        start(synchro::edit_event_value_time);
        if (c.box_x != 0) {
            // Checks the box colour at mid-height of row 1 (256+15+6), the row the single event
            // stands on.
            EXPECT_EQ(rig_.pixel(c.box_x, 256 + 15 + 6), 4) << c.before << ": the field box";
        }
        for (const int16_t key : c.keys) rig_.press(key);
        finish();
        EXPECT_EQ(list(), (Events{{3.0, c.after}})) << c.before;
    }
}

// ------------------------------------------------------------------ marking

TEST_F(TimecodeEdit, PointHeldWithTwoPageDownsMarksOneTo29) {
    Events events;
    // Events at 1..40 s, so a page of 14 rows holds events 1..14, 15..28 and so on.
    for (int i = 1; i <= 40; ++i) events.emplace_back(i, "M " + std::to_string(i));
    set_list(events);
    // POINT is held before the operation starts, and start() passes KEY_POINT so the editor's read
    // of it comes first.
    rig_.hold(KEY_POINT);
    start(synchro::select_timecode_event_groups, KEY_POINT);
    EXPECT_EQ(message(), "SELECT EVENT-GROUPS...");
    EXPECT_EQ(rig_.key_led_state(KEY_POINT), runtime::LED_ON);
    // Each PAGE DOWN from row 1 moves 14 events: 1 to 15, then 15 to 29, still on row 1. Every
    // event passed takes the first event's new state.
    rig_.press(KEY_PAGE_DOWN);
    rig_.press(KEY_PAGE_DOWN);
    rig_.run_ms(20);
    EXPECT_FALSE(done_) << "marking goes on while POINT is held";
    rig_.release(KEY_POINT);
    finish();
    std::vector<int> expected(40, 0);
    // Events 1..29, the start, every event passed and the end, are marked; 30..40 are not.
    std::fill_n(expected.begin(), 29, 1);
    EXPECT_EQ(states(), expected);
    expect_cursor(29, 1);
    EXPECT_EQ(message(), kEditorMessage);
}

TEST_F(TimecodeEdit, MarkingGivesTheFirstEventsNewStateToEveryEventPassed) {
    Events events;
    for (int i = 1; i <= 20; ++i) events.emplace_back(i, "M " + std::to_string(i));
    set_list(events);
    // Event 6 is already marked, so the group takes the unmarked state; 5, 7, 8 and 20 are marked
    // too, and all must end unmarked.
    mark({5, 6, 7, 8, 20});
    cursor_ = 6;
    row_ = 6;
    rig_.hold(KEY_POINT);
    start(synchro::select_timecode_event_groups, KEY_POINT);  // 6 was marked: unmarking
    rig_.press(KEY_DOWN);                                     // 7, row 7
    rig_.press(KEY_PAGE_DOWN);                                // 15, row 1
    rig_.press(KEY_PAGE_DOWN);                                // the last page: 20 on its row
    expect_cursor(20, 6);
    // Event 20 was unmarked while passing, before POINT was let go.
    EXPECT_EQ(states()[19], 0);
    rig_.press(KEY_UP);                                       // 19, row 5
    rig_.press(KEY_PAGE_UP);                                  // 14, row 14
    expect_cursor(14, 14);
    rig_.press(KEY_PAGE_UP);                                  // the first page: to 1
    rig_.release(KEY_POINT);
    finish();
    std::vector<int> expected(20, 0);
    EXPECT_EQ(states(), expected);
    expect_cursor(1, 1);
}

// POINT held with DOWN on the last event of a list shorter than the page:
// the cursor stays on the last event's own row and event 1 on row 1, as
// the editor's own DOWN leaves them.
TEST_F(TimecodeEdit, PointHeldWithDownStopsAtTheLastRowOfAShortList) {
    // Four events, fewer than a page of 14 rows, so every event stays on its own row.
    set_list({{1, "M 1"}, {2, "M 2"}, {3, "M 3"}, {4, "END"}});
    cursor_ = 3;
    row_ = 3;
    // Draws the page before the operation, so the rows compared later start from a drawn table.
    synchro::redraw_timecode_list_rows(cursor_, row_, column_, 0);
    rig_.hold(KEY_POINT);
    start(synchro::select_timecode_event_groups, KEY_POINT);
    rig_.press(KEY_DOWN);  // 4, row 4: the last event
    rig_.press(KEY_DOWN);  // nothing further
    rig_.press(KEY_DOWN);
    rig_.release(KEY_POINT);
    finish();
    expect_cursor(4, 4);
    // Only the start event 3 and the event reached, 4, are marked; the extra DOWNs marked nothing
    // more.
    EXPECT_EQ(states(), (std::vector<int>{0, 0, 1, 1}));
    EXPECT_TRUE(rows_redrawn(1, 14));
    // x 265 at row 1's top line shows the row colour, so the page was not scrolled to put the
    // cursor near the top.
    EXPECT_EQ(rig_.pixel(265, 256 + 15), synchro::kTableRowColour) << "event 1 still on row 1";
}

TEST_F(TimecodeEdit, APointTypedOnThePcOnlyTogglesTheCursorsEvent) {
    set_list({{1, "M 1"}, {2, "M 2"}, {3, "END"}});
    cursor_ = 2;
    row_ = 2;
    start(synchro::select_timecode_event_groups, KEY_POINT);
    // The typed point satisfies the editor's read of the starting key, and with no POINT held only
    // the cursor's event 2 toggles.
    rig_.type(".");
    finish();
    EXPECT_EQ(states(), (std::vector<int>{0, 1, 0}));
    // Typed before start() and with no first_key, so the operation itself reads the point; event 2
    // toggles back to unmarked.
    rig_.type(".");
    start(synchro::select_timecode_event_groups);  // the editor read it already
    finish();
    EXPECT_EQ(states(), (std::vector<int>{0, 0, 0}));
}

TEST_F(TimecodeEdit, DelClearsEveryMark) {
    set_list({{1, "M 1"}, {2, "M 2"}, {3, "END"}});
    mark({1, 3});
    const uint64_t from = rig_.now_ms();
    run(synchro::deselect_timecode_events);
    EXPECT_EQ(states(), (std::vector<int>{0, 0, 0}));
    // Expects a single 800 Hz tone of 50 ms; its start time is taken from the tone itself, since
    // only the pitch and length are fixed.
    EXPECT_EQ(tones_since(from), (std::vector<platform::Tone>{{800, tones_since(from).at(0).start_ms, 50}}));
    EXPECT_TRUE(rows_redrawn(1, 3));
}

TEST_F(TimecodeEdit, EveryOperationOnAnEmptyListBeepsAndChangesNothing) {
    for (const Operation operation :
         {synchro::edit_event_time, synchro::edit_event_value_time, synchro::select_timecode_event_groups,
          synchro::deselect_timecode_events, synchro::clear_timecode_event_groups, synchro::copy_timecode_events}) {
        // Empties the list before each operation, so no operation sees events left by another.
        synchro::free_timecode_list();
        const uint64_t from = rig_.now_ms();
        run(operation);
        const std::vector<platform::Tone> tones = tones_since(from);
        ASSERT_EQ(tones.size(), 1u);
        // Each operation gives the same 400 Hz, 200 ms beep on an empty list.
        EXPECT_EQ(tones[0].freq_hz, 400);
        EXPECT_EQ(tones[0].duration_ms, 200u);
        EXPECT_EQ(synchro::timecode_list.count, 0);
        expect_cursor(1, 1);
        EXPECT_TRUE(runtime::logged_calls().empty()) << "nothing redrawn";
    }
}

// ------------------------------------------------------------------ clear

TEST_F(TimecodeEdit, ClrRemovesTheCursorsEventOrTheMarkedOnes) {
    struct Case {
        const char* what;
        std::vector<int32_t> marked;
        int32_t cursor;
        int16_t row;
        std::vector<int16_t> keys;
        Events after;
        int32_t cursor_after;
        int16_t row_after;
        bool asked;
    };
    const Events five = {{1, "M 1"}, {2, "M 2"}, {3, "M 3"}, {4, "M 4"}, {5, "END"}};
    // When the cursor's event is unmarked, only that event goes, even if another event is marked.
    // With a single marked event, that event goes without a question and the cursor returns to
    // event 1. With several marked, CLR asks, ESC keeps all five and ENTER removes the marked
    // ones.
    const std::vector<Case> cases = {
        {"unmarked", {2}, 3, 3, {}, {{1, "M 1"}, {2, "M 2"}, {4, "M 4"}, {5, "END"}}, 3, 3, false},
        {"the last, END too", {}, 5, 3, {}, {{1, "M 1"}, {2, "M 2"}, {3, "M 3"}, {4, "M 4"}}, 4, 3, false},
        {"the last, on its row", {}, 5, 5, {}, {{1, "M 1"}, {2, "M 2"}, {3, "M 3"}, {4, "M 4"}}, 4, 4, false},
        {"one marked", {4}, 4, 4, {}, {{1, "M 1"}, {2, "M 2"}, {3, "M 3"}, {5, "END"}}, 1, 1, false},
        {"several, ESC", {2, 3, 5}, 3, 3, {KEY_CLR, KEY_ESC}, five, 3, 3, true},
        {"several, ENTER", {1, 2, 4, 5}, 4, 4, {KEY_CLR, KEY_ENTER}, {{3, "M 3"}}, 1, 1, true},
    };
    for (const Case& c : cases) {
        set_list(five);
        for (const int32_t i : c.marked) mark({i});
        cursor_ = c.cursor;
        row_ = c.row;
        start(synchro::clear_timecode_event_groups);
        if (c.asked) {
            wait_for_message("CLEAR EVENT-GROUPS? (ENTER=Y ESC=N)");
            EXPECT_EQ(rig_.key_led_state(KEY_CLR), runtime::LED_ON);
            EXPECT_EQ(rig_.key_led_state(KEY_ENTER), runtime::LED_BLINK);
        }
        for (const int16_t key : c.keys) rig_.press(key);  // CLR is ignored while asking
        finish();
        EXPECT_EQ(list(), c.after) << c.what;
        EXPECT_EQ(cursor_, c.cursor_after) << c.what;
        EXPECT_EQ(row_, c.row_after) << c.what << ": the page starts at event 1 or later";
        // The row can't exceed the cursor, so the page's first event (cursor - row + 1) is at
        // least 1; for example, cursor 4 on row 3 starts the page at event 2.
        EXPECT_LE(row_, std::max<int32_t>(cursor_, 1)) << c.what;
    }
}

// ------------------------------------------------------------------ copy

TEST_F(TimecodeEdit, CopyLandsTheMarkedEventsAtTheOffsetBeforeEnd) {
    set_list({{at(0, 0, 10, 0), "M 1"}, {at(0, 0, 20, 0), "M 2"}, {at(0, 2, 0, 0), "END"}});
    mark({1, 3});
    int32_t landing = 0;
    // Offset of one minute in frames, with a list limit of 10000: M 1 moves from 10 s to 70 s and
    // lands as event 3, before END. END is marked but is not copied.
    ASSERT_EQ(synchro::copy_marked_events(synchro::convert_seconds_to_frames(at(0, 1, 0, 0)), 10000, landing),
              synchro::CopyResult::copied);
    EXPECT_EQ(list(), (Events{{at(0, 0, 10, 0), "M 1"}, {at(0, 0, 20, 0), "M 2"}, {at(0, 1, 10, 0), "M 1"},
                              {at(0, 2, 0, 0), "END"}}));
    EXPECT_EQ(landing, 3);
    EXPECT_EQ(states(), (std::vector<int>{1, 0, 0, 1})) << "the originals keep their marks, the copy has none";
    // Three events plus one copy fit within the capacity of 20, so the block did not grow.
    EXPECT_EQ(synchro::timecode_list.capacity, 20) << "room enough already";
}

TEST_F(TimecodeEdit, CopiesStayWithinTheDayAndTheListLimit) {
    set_list({{at(23, 59, 0, 0), "M 1"}, {at(23, 59, 30, 0), "M 2"}, {at(23, 59, 59, 0), "END"}});
    mark({1, 2});
    int32_t landing = 0;
    const int32_t minute = synchro::convert_seconds_to_frames(60.0);
    // Three events plus two copies would make 5, which is over the limit of 4, so the list is left
    // as it was.
    EXPECT_EQ(synchro::copy_marked_events(minute, 4, landing), synchro::CopyResult::list_full);
    EXPECT_EQ(synchro::timecode_list.count, 3);
    ASSERT_EQ(synchro::copy_marked_events(minute, 5, landing), synchro::CopyResult::copied);
    // 23:59:00 and 23:59:30 plus 60 s both pass the day and are held at 86400; END reads 86400
    // too, so it stays last.
    EXPECT_EQ(list(), (Events{{at(23, 59, 0, 0), "M 1"}, {at(23, 59, 30, 0), "M 2"}, {86400.0, "M 1"},
                              {86400.0, "M 2"}, {86400.0, "END"}}))
        << "END stays last";
    EXPECT_EQ(landing, 3);

    // The capacity is made equal to the count and every reallocation fails, so any copy needs a
    // block that never comes; the count stays at 5.
    synchro::timecode_list_reallocator = [](void*, size_t) -> void* { return nullptr; };
    synchro::timecode_list.capacity = synchro::timecode_list.count;
    EXPECT_EQ(synchro::copy_marked_events(minute, 10000, landing), synchro::CopyResult::no_memory);
    EXPECT_EQ(synchro::timecode_list.count, 5);
    // Restores the real allocator, so later tests grow the list normally.
    synchro::timecode_list_reallocator = std::realloc;

    // With only END marked there is nothing that may be copied.
    synchro::clear_event_marks();
    mark({5});
    EXPECT_EQ(synchro::copy_marked_events(minute, 10000, landing), synchro::CopyResult::nothing_marked)
        << "END is never copied";
}

TEST_F(TimecodeEdit, CopyAsksForTheOffsetAndAnOffsetNotAcceptedCopiesNothing) {
    set_list({{10.0, "M 1"}, {20.0, "END"}});
    const uint64_t from = rig_.now_ms();
    // With nothing marked, the copy ends at once with a 400 Hz, 50 ms beep and never opens the
    // offset entry, so COPY stays off.
    run(synchro::copy_timecode_events);  // nothing marked: no entry
    ASSERT_EQ(tones_since(from).size(), 1u);
    EXPECT_EQ(tones_since(from)[0].freq_hz, 400);
    EXPECT_EQ(tones_since(from)[0].duration_ms, 50u);
    EXPECT_EQ(rig_.key_led_state(KEY_COPY), runtime::LED_OFF);

    mark({1});
    const uint64_t again = rig_.now_ms();
    // With a mark, the entry opens with an 800 Hz, 200 ms tone. ESC ends it with the 400 Hz, 50 ms
    // beep, copies nothing and brings back the editor's message.
    run(synchro::copy_timecode_events, {KEY_ESC});  // the entry ends on a key that is neither COPY nor ENTER
    const std::vector<platform::Tone> tones = tones_since(again);
    ASSERT_EQ(tones.size(), 2u);
    EXPECT_EQ(tones[0].freq_hz, 800);
    EXPECT_EQ(tones[0].duration_ms, 200u);
    EXPECT_EQ(tones[1].freq_hz, 400);
    EXPECT_EQ(tones[1].duration_ms, 50u);
    EXPECT_EQ(list(), (Events{{10.0, "M 1"}, {20.0, "END"}}));
    EXPECT_EQ(message(), kEditorMessage);
    EXPECT_EQ(rig_.key_led_state(KEY_COPY), runtime::LED_ON);
}

// The offset typed as 00/01/00/00 and COPY: "M 1" at 10 s lands at 70 s,
// before END, and the cursor goes to the copy.
TEST_F(TimecodeEdit, CopyWithATypedOffsetLandsTheCopyBeforeEnd) {
    set_list({{10.0, "M 1"}, {100.0, "END"}});
    mark({1});
    synchro::display_time = 0.0;
    std::vector<int16_t> keys;
    // Eight digits fill hh, mm, ss and ff in order, giving 00/01/00/00, one minute.
    for (const int d : {0, 0, 0, 1, 0, 0, 0, 0}) keys.push_back(runtime::digit_key(d));
    keys.push_back(KEY_COPY);
    run(synchro::copy_timecode_events, keys);
    EXPECT_EQ(list(), (Events{{10.0, "M 1"}, {70.0, "M 1"}, {100.0, "END"}}));
    // The cursor moves to the copy, which stands at index 2 between M 1 and END.
    EXPECT_EQ(cursor_, 2);
}

// ------------------------------------------------------------------ capture

TEST_F(TimecodeEdit, InsertPlacesCapturedEventsBeforeTheCursorUntilEsc) {
    set_list({{at(0, 0, 5, 0), "M 3"}, {at(0, 0, 10, 0), "END"}});
    cursor_ = 2;
    row_ = 2;
    // Inserting runs a capture: timecode_mode is capture and MODE_EVENT_INSERT is set until ESC.
    start(synchro::insert_timecode_events);
    EXPECT_EQ(synchro::timecode_mode, synchro::kTimecodeCapture);
    EXPECT_NE(runtime::mode_flags & runtime::MODE_EVENT_INSERT, 0u);
    wait_for_message("SELECT EVENTS TO INSERT (ESC=CANCEL)");
    // TO_MEM captures a goto event, written as "G 00000.000".
    rig_.press(KEY_TO_MEM);
    rig_.run_ms(20);
    rig_.press(KEY_MASTER_1);  // a flash key: its hook fills the slot
    rig_.run_ms(30);
    rig_.press(KEY_CLR);  // not a capture key: ignored
    rig_.press(KEY_ESC);
    finish();
    // Each capture takes the time of the cursor's event (END at 10 s) and goes before it in the
    // order captured, so END moves down to 4.
    EXPECT_EQ(list(), (Events{{at(0, 0, 5, 0), "M 3"}, {at(0, 0, 10, 0), "G 00000.000"},
                              {at(0, 0, 10, 0), "F 1 00000.500"}, {at(0, 0, 10, 0), "END"}}));
    expect_cursor(4, 4);  // still on END
    EXPECT_EQ(synchro::timecode_mode, synchro::kTimecodeIdle);
    EXPECT_EQ(runtime::mode_flags & runtime::MODE_EVENT_INSERT, 0u);
    EXPECT_EQ(message(), kEditorMessage);
    // The learned event is left unmarked after the capture.
    EXPECT_EQ(synchro::event_state(synchro::learned_event), 0);
}

TEST_F(TimecodeEdit, InsertIntoAnEmptyListAndPastTheLastRow) {
    synchro::free_timecode_list();
    run(synchro::insert_timecode_events, {KEY_TO_MEM, KEY_ESC});
    // Into an empty list the captured event lands at 0 s as event 1.
    EXPECT_EQ(list(), (Events{{0.0, "G 00000.000"}}));
    expect_cursor(1, 1);

    Events events;
    for (int i = 1; i <= 20; ++i) events.emplace_back(i, "M " + std::to_string(i));
    set_list(events);
    cursor_ = 14;
    row_ = 14;
    // Inserted at event 14 with that event's time of 14 s; the cursor's event becomes 15, which is
    // past the 14-row page, so it is shown on row 1 of the next page.
    run(synchro::insert_timecode_events, {KEY_TO_MEM, KEY_ESC});
    expect_cursor(15, 1);
    EXPECT_EQ(synchro::event_text(synchro::timecode_event(14)), "G 00000.000");
    EXPECT_EQ(synchro::timecode_event(14).time, 14.0);
}

TEST_F(TimecodeEdit, AddPlacesEventsBeforeEndWithTheTimeOfTheEventBeforeIt) {
    struct Case {
        Events before;
        Events after;
        int32_t cursor;
        int16_t row;
    };
    // Added events take the time of the event before END, or END's own time when END is alone; a
    // list without END gets them at its end, and an empty list gets them at 0 s. The cursor ends
    // on the last event added, on row 2.
    const std::vector<Case> cases = {
        {{{at(0, 4, 0, 0), "M 3"}, {at(0, 5, 0, 0), "END"}},
         {{at(0, 4, 0, 0), "M 3"}, {at(0, 4, 0, 0), "G 00000.000"}, {at(0, 4, 0, 0), "G 00000.000"},
          {at(0, 5, 0, 0), "END"}},
         3, 2},
        {{{at(0, 5, 0, 0), "END"}}, {{at(0, 5, 0, 0), "G 00000.000"}, {at(0, 5, 0, 0), "G 00000.000"}, {at(0, 5, 0, 0), "END"}}, 2, 2},
        {{{7.0, "M 3"}}, {{7.0, "M 3"}, {7.0, "G 00000.000"}, {7.0, "G 00000.000"}}, 3, 2},
        {{}, {{0.0, "G 00000.000"}, {0.0, "G 00000.000"}}, 2, 2},
    };
    for (const Case& c : cases) {
        // Emptied first, so the empty case really starts from no events.
        synchro::free_timecode_list();
        set_list(c.before);
        cursor_ = 1;
        row_ = 1;
        start(synchro::add_timecode_events);
        wait_for_message("SELECT EVENTS TO ADD (ESC=CANCEL)");
        rig_.press(KEY_TO_MEM);
        rig_.press(KEY_TO_MEM);
        rig_.press(KEY_ESC);
        finish();
        EXPECT_EQ(list(), c.after);
        expect_cursor(c.cursor, c.row);
        EXPECT_EQ(runtime::mode_flags & runtime::MODE_EVENT_INSERT, 0u);
    }
}

// A placed event leaves the rows above the old cursor row as they are: a
// mark painted over them stays, and the rows from there down are the page.
TEST_F(TimecodeEdit, InsertAndLaterAddsDrawTheRowsFromTheOldCursorRowDown) {
    constexpr int16_t kMarkColour = 13;
    // Fills the table across x 232..628 from row 1's top down to the bottom of last_row.
    const auto paint_mark = [](int last_row) {
        ui::fill_box(232, 256 + 15, 628, static_cast<int16_t>(267 + 15 * last_row), kMarkColour);
    };
    // Samples three x positions 3 pixels below each row's y of 258+15r; the paint must be there on
    // every row up to last_row.
    const auto marked = [this](int last_row) {
        for (int r = 1; r <= last_row; ++r) {
            for (const int x : {240, 300, 500}) {
                if (rig_.pixel(x, 258 + 15 * r + 3) != kMarkColour) return false;
            }
        }
        return true;
    };
    Events events;
    for (int i = 1; i <= 20; ++i) events.emplace_back(i, "M " + std::to_string(i));
    set_list(events);
    cursor_ = 10;
    row_ = 10;
    synchro::redraw_timecode_list_rows(cursor_, row_, column_, 0);
    paint_mark(8);
    // Insert at event 10 on row 10: the capture becomes event 10 and the cursor moves to 11 on row
    // 11. Rows 1..8 keep the paint, and rows 9..14 match a fresh page.
    run(synchro::insert_timecode_events, {KEY_TO_MEM, KEY_ESC});
    expect_cursor(11, 11);
    EXPECT_EQ(synchro::event_text(synchro::timecode_event(10)), "G 00000.000");
    EXPECT_TRUE(marked(8));
    EXPECT_TRUE(rows_redrawn(9, 14));

    // END at 30 s makes 21 events, so the first event added becomes 21 and pushes END to 22.
    events.emplace_back(30.0, "END");
    set_list(events);
    cursor_ = 5;
    row_ = 5;
    start(synchro::add_timecode_events);
    wait_for_message("SELECT EVENTS TO ADD (ESC=CANCEL)");
    rig_.press(KEY_TO_MEM);
    rig_.run_ms(30);
    // The first add draws the whole page around event 21, with the cursor held on row 5.
    expect_cursor(21, 5);  // the first: the page around it
    EXPECT_TRUE(rows_redrawn(1, 14));
    paint_mark(4);
    rig_.press(KEY_TO_MEM);
    rig_.press(KEY_ESC);
    finish();
    // The second add moves the cursor to 22 on row 6, redraws rows 5..14 and leaves the paint on
    // rows 1..4.
    expect_cursor(22, 6);
    EXPECT_TRUE(marked(4));
    EXPECT_TRUE(rows_redrawn(5, 14));
}

TEST_F(TimecodeEdit, ACaptureThatMemoryCannotHoldIsDroppedWithAMessage) {
    set_list({{1.0, "M 1"}});
    // Capacity equals the count of 1 and the allocator always fails, so a TO_MEM capture can't
    // grow the list.
    synchro::timecode_list.capacity = 1;
    synchro::timecode_list_reallocator = [](void*, size_t) -> void* { return nullptr; };
    start(synchro::add_timecode_events);
    rig_.press(KEY_TO_MEM);
    rig_.run_ms(100);
    EXPECT_EQ(message(), "NOT ENOUGH MEMORY...");
    rig_.press(KEY_ESC, 50);
    finish();
    // The failed capture added nothing.
    EXPECT_EQ(list(), (Events{{1.0, "M 1"}}));
    // Restores the real allocator for later tests.
    synchro::timecode_list_reallocator = std::realloc;
}

TEST_F(TimecodeEdit, AFullListCapturesNoConsoleActionButSaysSoAndTakesTheGotoEvent) {
    // Ten thousand events, the list limit the copy tests pass.
    Events events(10000, {1.0, "M 1"});
    set_list(events);
    cursor_ = 1;
    start(synchro::add_timecode_events);
    wait_for_message("SELECT EVENTS TO ADD (ESC=CANCEL)");
    // The flash key's capture is refused with "LIST FULL..." and the count stays at 10000.
    rig_.press(KEY_MASTER_1);  // its hook refuses
    wait_for_message("LIST FULL...");
    EXPECT_EQ(synchro::timecode_list.count, 10000);
    rig_.run_ms(2000);
    // TO_MEM still places its goto event on the full list, making 10001.
    rig_.press(KEY_TO_MEM);
    rig_.press(KEY_ESC);
    finish();
    EXPECT_EQ(synchro::timecode_list.count, 10001);
    EXPECT_EQ(synchro::event_text(synchro::timecode_event(10001)), "G 00000.000");
}

}  // namespace
