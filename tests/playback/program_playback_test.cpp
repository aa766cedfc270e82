// PROGRAM PLAYBACK at the running demo console, opened with EDIT ITEM and a
// playback key: what the dialog puts on the screen and the LEDs, over the
// analogue faders, and the threshold grid while THRESHOLD is held.
#include "playback/program_playback.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "rig/drawn_text.h"
#include "../programmer/programmer_test_rig.h"
#include "datafiles/cue_files.h"
#include "playback/cue_tables.h"
#include "playback/playback_jobs.h"
#include "playback/playback_labels.h"
#include "playback/playback_record.h"
#include "playback/playback_state.h"
#include "runtime/console_flags.h"
#include "runtime/console_state.h"
#include "runtime/key_codes.h"
#include "runtime/key_leds.h"
#include "memories/memories.h"
#include "memories/memory_index.h"
#include "platform/colours.h"
#include "ui/helpers.h"
#include "ui/fader_widget.h"
#include "ui/message_line.h"
#include "ui/panel_modes.h"

namespace {

using namespace runtime::keys;

constexpr const char* kDialogMessage = "PROGRAM PLAYBACK (ESC=CANCEL)";
constexpr int kPlayback = 7;

class ProgramPlayback : public programmer_test::DemoRig {
protected:
    void press(int16_t key) {
        rig_.press(key);
        rig_.run_ms(50);
    }
    // EDIT ITEM held, then the playback's flash key: the dialog.
    void open_dialog(int playback = kPlayback) {
        rig_.hold(KEY_EDIT_ITEM, 300);
        rig_.hold(playback_key(playback), 100);
        rig_.release(KEY_EDIT_ITEM, 100);
        rig_.release(playback_key(playback), 200);
        ASSERT_EQ(ui::current_message(), kDialogMessage);
    }
    // The right panel, (229,105)-(639,479).
    std::vector<uint8_t> right_panel() const {
        std::vector<uint8_t> out;
        for (int y = 105; y <= 479; ++y) {
            for (int x = 229; x <= 639; ++x) out.push_back(rig_.pixel(x, y));
        }
        return out;
    }
};

// The dialog turns the wheels to the playbacks and selects its own; its wait
// for a key reads the trackerball and steps the wheels as the main loop
// does, so the ball moves that playback's level while the dialog is open,
// not all at once after it closes. Playback 11 has no fader of its own on
// the demo's console (no wing): the ball is its fader.
TEST_F(ProgramPlayback, TheTrackerballMovesTheDialogsPlaybackWhileItIsOpen) {
    constexpr int kWithoutFader = 11;
    open_dialog(kWithoutFader);
    ASSERT_EQ(playback::selected_playback, kWithoutFader);
    const int16_t before = playback::playback_fader_states[kWithoutFader].screen_level;
    rig_.move_trackerball(0, -40);
    rig_.run_ms(100);
    ASSERT_EQ(ui::current_message(), kDialogMessage) << "the dialog is still open";
    EXPECT_GT(playback::playback_fader_states[kWithoutFader].screen_level, before)
        << "the playback's level stood while the dialog was open";
    press(KEY_ESC);
}

// Over the analogue faders the dialog takes the right panel: the fader
// widgets go off the screen, so a moving playback fader draws nothing into
// the dialog; the wheels turn to the playbacks and the panel keys go dark.
TEST_F(ProgramPlayback, OverTheAnalogueFadersAMovingFaderDrawsNothing) {
    press(KEY_PANEL_1);
    if (ui::shown_panel() != ui::kPanelAnalogue) press(KEY_PANEL_1);
    ASSERT_EQ(ui::shown_panel(), ui::kPanelAnalogue);
    ASSERT_NE(runtime::display_mode, 4);
    open_dialog();
    EXPECT_EQ(ui::playback_fader_widgets[1].shown, 0);
    EXPECT_EQ(ui::master_fader_widgets[1].shown, 0);
    EXPECT_EQ(runtime::display_mode, 4) << "the playbacks' wheels";
    EXPECT_EQ(rig_.key_led_state(playback_key(kPlayback)), runtime::LED_ON_BOTH);
    for (int16_t key : {KEY_PANEL_1, KEY_PANEL_2, KEY_PANEL_3}) EXPECT_EQ(rig_.key_led_state(key), runtime::LED_OFF) << key;
    EXPECT_NE(runtime::option_flags & runtime::OPT_SEQUENCE_PANEL, 0u) << "the sequence panel is drawn";

    const std::vector<uint8_t> before = right_panel();
    rig_.set_playback_fader(1, 200);
    rig_.run_ms(100);
    EXPECT_TRUE(before == right_panel()) << "a fader drew over the dialog";
    press(KEY_ESC);
}

// THRESHOLD held shows the threshold grid with the record's threshold
// highlighted; a fixture key moves the highlight; on release the fixture
// screen is back.
TEST_F(ProgramPlayback, ThresholdHeldShowsTheGridWithTheRecordsThreshold) {
    open_dialog();
    press(KEY_ADD_EVENTS);  // the current memory into the record
    rig_.hold(KEY_THRESHOLD, 100);
    EXPECT_NE(runtime::option_flags & runtime::OPT_THRESHOLD_GRID, 0u);
    EXPECT_EQ(ui::current_message(), "SELECT THRESHOLD (CLR=DEFAULT)");
    press(fixture_key(12));
    EXPECT_EQ(playback::playback_table[playback::kPlaybackEditRecord].threshold, 12);
    EXPECT_EQ(rig_.key_led_state(fixture_key(12)), runtime::LED_ON_2);
    rig_.release(KEY_THRESHOLD, 100);
    EXPECT_EQ(runtime::option_flags & runtime::OPT_THRESHOLD_GRID, 0u) << "the fixture screen is back";
    EXPECT_EQ(ui::current_message(), "SELECT THRESHOLD (CLR=DEFAULT)") << "the dialog's title comes back only with 239 and GET";

    rig_.hold(KEY_THRESHOLD, 100);
    EXPECT_EQ(rig_.key_led_state(fixture_key(12)), runtime::LED_ON_2) << "the record's threshold";
    press(fixture_key(3));
    EXPECT_EQ(rig_.key_led_state(fixture_key(3)), runtime::LED_ON_2);
    EXPECT_NE(rig_.key_led_state(fixture_key(12)), runtime::LED_ON_2) << "the highlight moved";
    rig_.release(KEY_THRESHOLD, 100);
    press(KEY_ESC);
}

// The memory list and the record row are drawn by the sequence dialog's
// list painters: 16 rows with the current memory on row 8, "*" for a memory
// with content and no name, names cut to 10 characters; the record's cells on
// row 8 in the colours of the page, a nameless memory's name cell empty.
TEST_F(ProgramPlayback, TheListAndTheRecordRowAreTheSequenceDialogsRows) {
    using namespace platform::colours;
    memories::memory_used[40] = 1;
    memories::memory_index[40].name = {};
    memories::memory_used[41] = 1;
    const std::string name = "BRIGHT-WASH-STAGE";
    memories::memory_index[41].name = {};
    std::copy(name.begin(), name.end(), memories::memory_index[41].name.begin());
    memories::current_memory = 40;
    open_dialog();
    const auto shows = [this](int x1, int y1, int x2, int y2, int16_t background, int tx, int ty, int16_t colour,
                              const char* text) {
        return rig::box_shows_small_text(rig_, x1, y1, x2, y2, background, tx, ty, colour, text);
    };
    const auto row_y = [](int row) { return 269 + 12 * row; };
    struct Cell {
        int x1, x2, text_x, row;
        int16_t background, colour;
        const char* text;
    };
    const Cell list_cells[] = {
        {242, 268, 244, 8, kLightCyan, kMagenta, "40"}, {272, 338, 274, 8, kLightCyan, kMagenta, "*"},
        {242, 268, 244, 9, kCyan, kBlack, "41"},        {272, 338, 274, 9, kCyan, kBlack, "BRIGHT-WAS"},
        {242, 268, 244, 1, kCyan, kBlack, "33"},        {242, 268, 244, 16, kCyan, kBlack, "48"},
    };
    for (const Cell& c : list_cells) {
        EXPECT_TRUE(shows(c.x1, row_y(c.row), c.x2, row_y(c.row) + 8, c.background, c.text_x, row_y(c.row) + 1, c.colour, c.text))
            << c.text << " on row " << c.row;
    }
    press(KEY_ADD_EVENTS);  // memory 40 into the record
    const Cell record_cells[] = {
        {394, 420, 396, 8, kLightCyan, kMagenta, "40"}, {424, 490, 428, 8, kLightCyan, kMagenta, ""},
        {494, 520, 502, 8, kLightCyan, kMagenta, ""},   {524, 590, 528, 8, kLightCyan, kMagenta, ""},
        {594, 618, 604, 8, kLightCyan, kMagenta, "1"},
    };
    for (const Cell& c : record_cells) {
        EXPECT_TRUE(shows(c.x1, row_y(c.row), c.x2, row_y(c.row) + 8, c.background, c.text_x, row_y(c.row) + 1, c.colour, c.text))
            << "record cell at " << c.x1;
    }
    press(KEY_ESC);
}

// Every field of the record changed on its own page, stored with ENTER: the
// cue's slot holds the record, the cue file too (a reload of the file gives
// it back), and the playback plays it when the cue is loaded again.
TEST_F(ProgramPlayback, EveryFieldChangedOnItsPageIsStoredInTheCueAndLoadsAgain) {
    using playback::PlaybackRecord;
    const int32_t slot = playback::current_cue_slot();
    ASSERT_GE(slot, 1);
    const auto slot_record = [slot]() -> const PlaybackRecord* {
        return playback::cue_playback_table[static_cast<size_t>((slot - 1) * playback::kPlaybacks + kPlayback)];
    };
    ASSERT_EQ(slot_record(), nullptr) << "the slot starts empty";
    const int16_t memory = memories::current_memory;

    open_dialog();
    ASSERT_EQ(playback::playback_dialog_page, 1);
    press(KEY_ADD_EVENTS);  // the current memory into the record
    rig_.hold(KEY_THRESHOLD, 100);
    press(fixture_key(12));
    rig_.release(KEY_THRESHOLD, 100);
    press(KEY_FADE_MODE);
    press(KEY_FADE_MODE);
    EXPECT_EQ(ui::current_message(), kDialogMessage);

    // Page 2: fade-in 1 min 30.5 s; page 3: fade-out 12 s.
    const auto digits = [this](const char* text) {
        for (const char* c = text; *c != '\0'; ++c) press(digit_key(*c - '0'));
    };
    const auto enter_time = [&](const char* minutes, const char* seconds, const char* tenths) {
        press(KEY_EDIT_VALUE);
        EXPECT_EQ(ui::current_message(), "EDIT Timing (Minutes)");
        digits(minutes);
        press(KEY_POINT);
        digits(seconds);
        if (tenths != nullptr) {
            press(KEY_POINT);
            digits(tenths);
        }
        press(KEY_ENTER);
    };
    press(KEY_DOWN);
    EXPECT_EQ(playback::playback_dialog_page, 2);
    EXPECT_EQ(rig_.key_led_state(KEY_EDIT_VALUE), runtime::LED_BLINK);
    enter_time("1", "30", "5");
    EXPECT_EQ(playback::playback_table[playback::kPlaybackEditRecord].fade_in, 905);
    press(KEY_DOWN);
    enter_time("0", "12", nullptr);
    EXPECT_EQ(playback::playback_table[playback::kPlaybackEditRecord].fade_out, 120);
    // Page 4: FLASH -> TOGGLE -> KILL; page 5: NONE -> 60 Hz -> 400 Hz ->
    // 1.5 KHz; page 6: BEAT -> LEVEL.
    press(KEY_DOWN);
    EXPECT_EQ(rig_.key_led_state(KEY_EDIT_VALUE), runtime::LED_OFF);
    for (int i = 0; i < 2; ++i) press(KEY_EDIT_ITEM);
    press(KEY_DOWN);
    for (int i = 0; i < 3; ++i) press(KEY_EDIT_ITEM);
    press(KEY_DOWN);
    EXPECT_EQ(playback::playback_dialog_page, 6);
    press(KEY_EDIT_ITEM);
    EXPECT_EQ(slot_record(), nullptr) << "nothing stored before ENTER";
    press(KEY_ENTER);
    rig_.run_ms(300);
    EXPECT_EQ(playback::playback_programming[kPlayback], 0) << "the dialog has ended";

    const auto expect_record = [memory](const PlaybackRecord* r, const char* where) {
        ASSERT_NE(r, nullptr) << where;
        EXPECT_NE(r->flags & playback::kProgrammed, 0) << where;
        EXPECT_EQ(r->memory, memory) << where;
        EXPECT_EQ(r->threshold, 12) << where;
        EXPECT_EQ(r->fade_mode, 2) << where;
        EXPECT_EQ(r->fade_in, 905) << where;
        EXPECT_EQ(r->fade_out, 120) << where;
        EXPECT_EQ(playback::get_playback_flash_mode(*r), 2) << where << ": KILL";
        EXPECT_EQ(playback::get_playback_sound_band(*r), 3) << where << ": 1.5 KHz";
        EXPECT_EQ(playback::get_playback_trigger_mode(*r), 1) << where << ": LEVEL";
    };
    expect_record(slot_record(), "the cue's slot");

    // The cue file read again from disk.
    datafiles::release_cue_records();
    datafiles::load_pointcue_file();
    datafiles::load_cue_playback_file();
    expect_record(slot_record(), "the cue file");

    // Another cue, then this one again: the playback plays the stored record.
    playback::playback_table[kPlayback] = PlaybackRecord{};
    playback::go_to_cue(static_cast<uint16_t>(slot == 1 ? 2 : 1), 1, 0);
    rig_.run_ms(50);
    playback::go_to_cue(static_cast<uint16_t>(slot), 1, 0);
    rig_.run_ms(50);
    expect_record(&playback::playback_table[kPlayback], "the loaded playback");
}

}  // namespace
