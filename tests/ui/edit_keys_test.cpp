// The hold-down edit keys at the running console: FREEZE, CLR, EDIT ITEM and
// TEXT held while other keys are pressed, with the LEDs they set and give
// back and the cue parts, freezes and editors they reach.
#include "ui/edit_keys.h"

#include <gtest/gtest.h>

#include <new>
#include <string>

#include "cue_tools_fixture.h"
#include "memories/master_state.h"
#include "memories/memories.h"
#include "memories/memory_index.h"
#include "playback/cue_editing.h"
#include "playback/cue_tables.h"
#include "runtime/show_tables.h"
#include "playback/key_groups.h"
#include "playback/playback_labels.h"
#include "playback/playback_state.h"
#include "programmer/fixture_groups.h"
#include "programmer/fixture_selection.h"
#include "runtime/console_flags.h"
#include "runtime/console_state.h"
#include "runtime/fixture_tables.h"
#include "runtime/timers.h"
#include "setup/setup_data.h"
#include "sync/sync_services.h"
#include "ui/fader_widget.h"
#include "ui/message_line.h"

namespace {

using namespace cue_tools_test;
using namespace runtime::keys;

// --- FREEZE ------------------------------------------------------------------------

// Fixture page 1 holds fixtures 1..10 on keys 1..10.
class Freeze : public RunningConsole {
protected:
    void SetUp() override {
        RunningConsole::SetUp();
        // Clearing the cue-screen bit makes the fixture keys stand for fixtures here, whereas the
        // Clear fixture sets it and fixture key 9 acts as cue key 9 there.
        runtime::mode_flags &= ~runtime::MODE_CUE_SCREEN;
        runtime::fixture_page = 1;
        setup::fixture_count = 10;
        runtime::fixture_bank_counts[1] = 10;
        // The bank table stores each key's fixture zero-based, so key 3 holds 2, while
        // frozen_fixtures reads fixture_freeze by one-based number; in the range test, keys 3 and
        // 8 reach fixture_freeze[3] to [8].
        for (int k = 1; k <= 10; ++k) runtime::fixture_bank_keys[1][static_cast<size_t>(k)] = static_cast<uint16_t>(k - 1);
    }
    // Only slots 1..10 are scanned, in rising order, so each expected vector must list its
    // fixtures in ascending order to compare equal.
    static std::vector<int> frozen_fixtures() {
        std::vector<int> frozen;
        for (int f = 1; f <= 10; ++f) {
            if (programmer::fixture_freeze[static_cast<size_t>(f)] != 0) frozen.push_back(f);
        }
        return frozen;
    }
};

// While FREEZE is held, keys that can freeze blink in both colours and the prompt asks for
// switches. The counts of frozen playbacks, sequences and fixtures are only checked after the
// release.
TEST_F(Freeze, ASequenceKeyCyclesItsFreezeAndLedAndAPlaybackKeyTogglesItsOwn) {
    hold_command(KEY_FREEZE);
    EXPECT_EQ(ui::current_message(), "TOGGLE FREEZE-SWITCHES");
    EXPECT_EQ(led(KEY_FREEZE), runtime::LED_ON);
    EXPECT_EQ(led(KEY_SEQUENCE_B), runtime::LED_BLINK_BOTH);
    EXPECT_EQ(led(playback_key(7)), runtime::LED_BLINK_BOTH);
    // Three presses walk sequence B from free through frozen (LED_BLINK_2) and frozen-with-reload
    // (LED_BLINK) back to free (LED_BLINK_BOTH), so B takes no part in the counts after release.
    const std::pair<uint8_t, uint8_t> cycle[] = {{ui::kSequenceFrozen, runtime::LED_BLINK_2},
                                                 {ui::kSequenceFrozenReload, runtime::LED_BLINK},
                                                 {ui::kSequenceFree, runtime::LED_BLINK_BOTH}};
    for (const auto& [freeze, state] : cycle) {
        press(KEY_SEQUENCE_B);
        EXPECT_EQ(ui::sequence_freeze[2], freeze);
        EXPECT_EQ(led(KEY_SEQUENCE_B), state);
    }
    press(playback_key(7));
    EXPECT_EQ(ui::playback_freeze[7], 1);
    EXPECT_EQ(led(playback_key(7)), runtime::LED_BLINK_2);
    // Two more presses toggle playback 7 off and on again, 1 to 0 to 1, so it ends frozen.
    press(playback_key(7));
    press(playback_key(7));
    EXPECT_EQ(ui::playback_freeze[7], 1);
    // One press leaves sequence D frozen; with B back to free, the release counts exactly one
    // sequence (D) and one playback (7).
    press(KEY_SEQUENCE_D);
    release(KEY_FREEZE);

    EXPECT_EQ(ui::frozen_playback_count, 1);
    EXPECT_EQ(ui::frozen_sequence_count, 1);
    EXPECT_EQ(ui::frozen_fixture_count, 0);
    EXPECT_EQ(led(KEY_FREEZE), runtime::LED_ON);  // something stays frozen
    // Once FREEZE is up, B's freeze view goes and its LED falls back to the normal look, even
    // though D stays frozen.
    EXPECT_EQ(led(KEY_SEQUENCE_B), runtime::LED_OFF);
    // The release hands the keys back by clearing the freeze-switch run flag.
    EXPECT_EQ(runtime::run_flags & runtime::RUN_FREEZE_SWITCHES, 0u);
}

// With one fixture key held, a second key toggles the whole range between them: an all-frozen
// range thaws and any other range freezes whole. A fixture key pressed alone toggles only its own
// fixture when it is released.
TEST_F(Freeze, TwoFixtureKeysToggleTheRangeBetweenThemAndOneKeyItsOwnFixture) {
    // Fixtures 3 to 8 start frozen so that the first range is uniform and is thawed.
    for (int f = 3; f <= 8; ++f) programmer::fixture_freeze[static_cast<size_t>(f)] = 1;
    hold_command(KEY_FREEZE);
    hold(fixture_key(3));
    press(fixture_key(8));
    release(fixture_key(3));
    EXPECT_EQ(frozen_fixtures(), std::vector<int>{}) << "3 to 8 were all frozen: all unfrozen";

    // With only fixture 5 frozen, the range 4..8 is mixed, so the second pair freezes all five.
    programmer::fixture_freeze[5] = 1;
    hold(fixture_key(8));
    press(fixture_key(4));  // either order
    release(fixture_key(8));
    EXPECT_EQ(frozen_fixtures(), (std::vector<int>{4, 5, 6, 7, 8})) << "a mixed range: all frozen";

    press(fixture_key(2));  // its own release
    EXPECT_EQ(frozen_fixtures(), (std::vector<int>{2, 4, 5, 6, 7, 8}));

    // Key 40 lies past the page's ten fixtures, so the range is cut at fixture 10 and 9..10 are
    // frozen, both having been free.
    hold(fixture_key(9));
    press(fixture_key(40));  // beyond the page's fixtures: the last one
    release(fixture_key(9));
    EXPECT_EQ(frozen_fixtures(), (std::vector<int>{2, 4, 5, 6, 7, 8, 9, 10}));

    // NONE thaws every fixture on the page and ALL freezes all ten, as the count of 10 after
    // release shows.
    press(KEY_NONE);
    EXPECT_EQ(frozen_fixtures(), std::vector<int>{});
    press(KEY_ALL);
    EXPECT_EQ(led(fixture_key(10)), runtime::LED_BLINK_2);  // the freeze view: frozen
    release(KEY_FREEZE);
    EXPECT_EQ(ui::frozen_fixture_count, 10);
    EXPECT_EQ(led(KEY_FREEZE), runtime::LED_ON);
    EXPECT_EQ(led(fixture_key(10)), runtime::LED_OFF);  // the normal look: not selected
}

// Under cue timing, CUE pressed while FREEZE is held toggles the show clock on each hold: first
// frozen, then thawed.
TEST_F(Freeze, OnlyTheShowClockFrozenKeepsTheFreezeLedLit) {
    runtime::mode_flags |= runtime::MODE_CUE_TIMING;
    hold_command(KEY_FREEZE);
    press(KEY_CUE);
    release(KEY_FREEZE);
    EXPECT_EQ(runtime::show_time_frozen, 1);
    // No playback, sequence or fixture is frozen, so the lit FREEZE LED can only come from the
    // frozen clock; once the clock is thawed the LED goes off.
    EXPECT_EQ(ui::frozen_playback_count + ui::frozen_sequence_count + ui::frozen_fixture_count, 0);
    EXPECT_EQ(led(KEY_FREEZE), runtime::LED_ON);

    hold_command(KEY_FREEZE);
    press(KEY_CUE);
    release(KEY_FREEZE);
    EXPECT_EQ(runtime::show_time_frozen, 0);
    EXPECT_EQ(led(KEY_FREEZE), runtime::LED_OFF);

    runtime::mode_flags &= ~runtime::MODE_CUE_TIMING;  // without cue timing CUE leaves the clock alone
    hold_command(KEY_FREEZE);
    press(KEY_CUE);
    release(KEY_FREEZE);
    // The clock was already thawed above, so a 0 here means CUE changed nothing without cue
    // timing.
    EXPECT_EQ(runtime::show_time_frozen, 0);
}

// On release each frozen playback drops its linked cue and any pending reload; playback 12 is not
// pressed, so its link of 5 must survive.
TEST_F(Freeze, AFrozenPlaybackLosesItsLinkAndPendingReloadOnRelease) {
    playback::playback_linked_cue[4] = 77;
    playback::playback_reload_pending[9] = 1;
    playback::playback_linked_cue[12] = 5;  // stays: not frozen
    for (const int p : {4, 9, 12}) {
        ui::FaderWidget& w = ui::playback_fader_widgets[static_cast<size_t>(p)];
        // Both the live and the saved background start at 7, so the lambda reads 7 whether or not
        // the widget is shown; only a redraw can make it 8.
        w.label_background_colour = w.saved_label_background_colour = 7;
    }
    // A hidden widget keeps a change in its saved copy.
    const auto background = [](int p) {
        const ui::FaderWidget& w = ui::playback_fader_widgets[static_cast<size_t>(p)];
        return w.shown != 0 ? w.label_background_colour : w.saved_label_background_colour;
    };
    hold_command(KEY_FREEZE);
    press(playback_key(4));
    press(playback_key(9));
    runtime::clear_step_log();
    release(KEY_FREEZE);
    EXPECT_EQ(playback::playback_linked_cue[4], 0);
    EXPECT_EQ(playback::playback_reload_pending[9], 0);
    EXPECT_EQ(playback::playback_linked_cue[12], 5);
    // The labels of the two frozen playbacks are redrawn on the normal background.
    EXPECT_EQ(background(4), 8);
    EXPECT_EQ(background(9), 8);
    // Playback 12 was not frozen, so its label keeps the background of 7 planted above.
    EXPECT_EQ(background(12), 7);
}

// --- CLR ---------------------------------------------------------------------------

// The live cue is page 1, cue 4, point 1 (slot 31); the cue screen shows page 2.
class Clear : public RunningConsole {
protected:
    // Page 2 on the cue screen against a live cue on page 1 lets the cases tell a whole cue of the
    // shown page from a part of the live cue.
    void SetUp() override {
        RunningConsole::SetUp();
        runtime::mode_flags |= runtime::MODE_CUE_SCREEN;
        runtime::cue_screen_page = 2;
        playback::current_cue_page = 1;
        playback::current_cue = 4;
        playback::current_cue_point = 1;
        playback::cue_point_flags[70 + 9] = playback::kCuePointOwn;
    }
    // A record is planted only where the slot is empty, so calling plant_parts before each case
    // re-creates just what the last case cleared. The block comes from show_table_allocator and
    // the record is built in it by placement new; a failed ASSERT_NE returns from plant alone.
    template <typename Record, size_t N>
    static void plant(std::array<Record*, N>& table, size_t at) {
        if (table[at] != nullptr) return;
        void* block = runtime::show_table_allocator(sizeof(Record), __FILE__, __LINE__);
        ASSERT_NE(block, nullptr);
        table[at] = new (block) Record{};
        table[at]->flags = playback::CUE_RECORD_IN_CUE;
    }
    // A programmed record in each part the keys may clear: playback 1 of the
    // whole cues 738 and 781; sequence 3, the point cue and playbacks 5 and
    // 12 of the live cue (slot 31).
    static void plant_parts() {
        // Playback records sit 42 per cue slot: playback 1 of slot 738 is at 737*42+1 = 30955, and
        // of slot 781 at 780*42+1 = 32761. Each whole cue's programmed flag is refreshed once its
        // record is in.
        for (const int slot : {738, 781}) {
            plant(playback::cue_playback_table, static_cast<size_t>((slot - 1) * 42 + 1));
            playback::update_cue_programmed_flag(static_cast<int16_t>(slot));
        }
        // Sequences take 4 entries per slot, so sequence 3 of slot 31 is at 30*4+3 = 123; playback
        // 12 of slot 31 is at 30*42+12 = 1272.
        plant(playback::cue_sequence_table, static_cast<size_t>((31 - 1) * 4 + 3));
        plant(playback::cue_pointcue_table, 31);
        plant(playback::cue_playback_table, static_cast<size_t>((31 - 1) * 42 + 12));
        plant(playback::cue_playback_table, static_cast<size_t>((31 - 1) * 42 + 5));
    }
    // The clears that reached the parts planted, named as the calls that clear them.
    static Calls cleared_parts() {
        Calls gone;
        for (const int slot : {738, 781}) {
            if (playback::cue_playback_table[static_cast<size_t>((slot - 1) * 42 + 1)] == nullptr) {
                gone.push_back("playback::clear_cue(" + std::to_string(slot) + ")");
            }
        }
        if (playback::cue_sequence_table[(31 - 1) * 4 + 3] == nullptr) gone.push_back("playback::clear_cue_sequence(31, 3)");
        if (playback::cue_pointcue_table[31] == nullptr) gone.push_back("playback::clear_cue_memory(31)");
        for (const int p : {12, 5}) {
            if (playback::cue_playback_table[static_cast<size_t>((31 - 1) * 42 + p)] == nullptr) {
                gone.push_back("playback::clear_cue_playback(31, " + std::to_string(p) + ")");
            }
        }
        return gone;
    }
};

// CLR stays held through all the cases, so each case's keys are read by the same CLR hold, after
// plant_parts has restored everything the previous case cleared.
TEST_F(Clear, EachKeyClearsWhatItNamesOfTheLiveCueOrAWholeCue) {
    struct Case {
        const char* what;
        std::vector<int16_t> keys;
        Calls cleared;
    };
    const Case cases[] = {
        {"POINT then 7 clears point 8 of the live cue number on the shown page", {KEY_POINT, digit_key(7), KEY_ENTER},
         {"playback::clear_cue(738)"}},
        {"POINT then 0 is no point cue", {KEY_POINT, digit_key(0), KEY_ENTER}, {}},
        {"POINT then ESC", {KEY_POINT, KEY_ESC}, {}},
        {"cue key 9 clears that whole cue of the shown page", {fixture_key(9)}, {"playback::clear_cue(781)"}},
        {"a sequence key clears its part of the live cue", {KEY_SEQUENCE_C}, {"playback::clear_cue_sequence(31, 3)"}},
        {"CUE clears the memory part", {KEY_CUE}, {"playback::clear_cue_memory(31)"}},
        {"digits give a playback number", {digit_key(1), digit_key(2), KEY_ENTER},
         {"playback::clear_cue_playback(31, 12)"}},
        {"playback 50 does not exist", {digit_key(5), digit_key(0), KEY_ENTER}, {}},
        {"playback 0 does not exist", {digit_key(0), KEY_ENTER}, {}},
        {"a playback key clears its part", {playback_key(5)}, {"playback::clear_cue_playback(31, 5)"}},
    };
    hold_command(KEY_CLR);
    EXPECT_EQ(ui::current_message(), "CLEAR SEQ., PLAYB. OR CUE TO CLEAR");
    EXPECT_EQ(led(KEY_CLR), runtime::LED_ON);
    // Cue key 9 blinks as a cue of the shown page, and the digit keys blink because they can start
    // a playback number.
    EXPECT_EQ(led(fixture_key(9)), runtime::LED_BLINK);
    EXPECT_EQ(led(KEY_SEQUENCE_A), runtime::LED_BLINK_BOTH);
    EXPECT_EQ(led(digit_key(4)), runtime::LED_BLINK);
    for (const Case& c : cases) {
        plant_parts();
        press_all(c.keys);
        EXPECT_EQ(cleared_parts(), c.cleared) << c.what;
    }
    // The number entry's box: its title part red, its number part green.
    for (const int16_t key : {KEY_POINT, digit_key(4)}) {
        press_all({key});
        EXPECT_EQ(platform::count_pixels(4, {3, 283, 148, 286}), 146 * 4) << key;
        EXPECT_EQ(platform::count_pixels(2, {200, 283, 220, 314}), 21 * 32) << key;
        // ESC closes the entry, so the next key opens the box again from a clean state.
        press_all({KEY_ESC});
    }
    release(KEY_CLR);
    EXPECT_EQ(led(KEY_CLR), runtime::LED_OFF);
    // After release cue key 9 goes back from blinking to lit and the digits go dark, as both taken
    // flags are cleared.
    EXPECT_EQ(led(fixture_key(9)), runtime::LED_ON);
    EXPECT_EQ(led(digit_key(4)), runtime::LED_OFF);
    EXPECT_EQ(runtime::run_flags & (runtime::RUN_SEQUENCE_KEYS_TAKEN | runtime::RUN_PLAYBACK_KEYS_TAKEN), 0u);
}

// A clear the disk refuses through a number entry (POINT, or a playback
// number) keeps its words on the message line, while CLR is held and after.
TEST_F(Clear, ARefusalThroughANumberEntryStaysOnTheMessageLine) {
    struct Case {
        const char* what;
        std::vector<int16_t> keys;
        std::string message;
    };
    const Case cases[] = {
        {"POINT then 7", {KEY_POINT, digit_key(7), KEY_ENTER}, "ERROR SAVING MEMCUES.DAT"},
        {"playback 12", {digit_key(1), digit_key(2), KEY_ENTER}, "ERROR SAVING CUEPLAYB.DAT"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        plant_parts();
        hold_command(KEY_CLR);
        // The drive turns read-only only after CLR is held, so just the save of the clear itself
        // fails.
        rig_.machine().dos.drive_c_read_only = true;
        press_all(c.keys);
        EXPECT_EQ(ui::current_message(), c.message);
        // The message is checked again once CLR is up and the drive is writable, so the release
        // must not overwrite the refusal.
        release(KEY_CLR);
        rig_.machine().dos.drive_c_read_only = false;
        EXPECT_EQ(ui::current_message(), c.message);
    }
}

// In timecode mode 1 the digits and playback keys stay with the timecode list: nothing planted is
// cleared, the playback-number prompt never shows and the playback keys are not marked taken.
TEST_F(Clear, DuringATimecodeListDigitsAndPlaybackKeysAreNotTaken) {
    synchro::timecode_mode = 1;
    hold_command(KEY_CLR);
    plant_parts();
    press_all({digit_key(1), digit_key(2), KEY_ENTER, playback_key(5)});
    EXPECT_TRUE(cleared_parts().empty());
    EXPECT_NE(ui::current_message(), "GIVE PLAYBACK NUMBER");
    release(KEY_CLR);
    EXPECT_EQ(runtime::run_flags & runtime::RUN_PLAYBACK_KEYS_TAKEN, 0u);
}

// --- EDIT ITEM ---------------------------------------------------------------------

using EditItem = RunningConsole;
using TextEdit = RunningConsole;

// Each case clears the step log, holds EDIT ITEM, presses its keys, releases EDIT ITEM and then
// checks which editor opened, leaving it with ESC. A held key is let go only after EDIT ITEM, so
// it is still down when EDIT ITEM comes up.
TEST_F(EditItem, OpensTheEditorOfTheItemChosen) {
    struct Case {
        const char* what;
        std::vector<int16_t> presses;
        int16_t held;  // a key held while EDIT ITEM is, 0 none
        Calls opened;
        int playback = 0;  // the playback whose PROGRAM PLAYBACK dialog opens, 0 none
        int sequence = 0;  // the sequence whose PROGRAM SEQUENCE dialog opens, 0 none
        bool pointcue = false;  // PROGRAM POINTCUE opens on the live cue
        bool midi_codes = false;  // the MIDI-code editor opens
    };
    const Case cases[] = {
        {"a sequence key", {KEY_SEQUENCE_C}, 0, {}, 0, 3},
        {"a held playback key", {}, playback_key(7), {}, 7},
        {"a playback number typed", {digit_key(1), digit_key(2), KEY_ENTER}, 0, {}, 12},
        {"playback 0 chooses nothing", {digit_key(0), KEY_ENTER}, 0, {}},
        {"MIDI", {KEY_MIDI}, 0, {}, 0, 0, false, true},
        {"CUE", {KEY_CUE}, 0, {}, 0, 0, true},
        {"nothing chosen", {KEY_PLUS}, 0, {}},
    };
    // With the live cue at page 3, cue 6, point 2, the CUE case expects pointcue_edit_cue at
    // cue_slot_of(3, 6, 2) - 1; after ESC it reads -1.
    playback::current_cue_page = 3;
    playback::current_cue = 6;
    playback::current_cue_point = 2;
    for (const Case& c : cases) {
        runtime::clear_step_log();
        hold_command(KEY_EDIT_ITEM);
        EXPECT_EQ(led(KEY_EDIT_ITEM), runtime::LED_ON) << c.what;
        EXPECT_EQ(led(KEY_THRESHOLD), runtime::LED_BLINK) << c.what;
        // Holding EDIT ITEM sets the MIDI edit flag at once; the check after each case requires it
        // cleared again.
        EXPECT_EQ(runtime::run_flags & runtime::RUN_MIDI_EDIT, runtime::RUN_MIDI_EDIT) << c.what;
        if (c.held != 0) hold(c.held);
        press_all(c.presses);
        release(KEY_EDIT_ITEM);
        if (c.held != 0) release(c.held);
        if (c.playback != 0) {
            EXPECT_STREQ(ui::last_message_text.data(), "PROGRAM PLAYBACK (ESC=CANCEL)") << c.what;
            EXPECT_EQ(playback::selected_playback, c.playback) << c.what;
            EXPECT_EQ(playback::playback_programming[static_cast<size_t>(c.playback)], 1) << c.what;
            press(KEY_ESC);
            EXPECT_EQ(playback::playback_programming[static_cast<size_t>(c.playback)], 0) << c.what;
        }
        if (c.sequence != 0) {
            EXPECT_STREQ(ui::last_message_text.data(), "PROGRAM SEQUENCE (ESC=CANCEL)") << c.what;
            // The sequence editor's display mode is the sequence number plus 4, so sequence C (3)
            // gives mode 7.
            EXPECT_EQ(runtime::display_mode, c.sequence + 4) << c.what;
            press(KEY_ESC);
            EXPECT_NE(ui::current_message(), "PROGRAM SEQUENCE (ESC=CANCEL)") << c.what;
        }
        if (c.pointcue) {
            EXPECT_STREQ(ui::last_message_text.data(), "PROGRAM POINTCUE (ESC=CANCEL)") << c.what;
            EXPECT_EQ(playback::pointcue_edit_cue, playback::cue_slot_of(3, 6, 2) - 1) << c.what;
            press(KEY_ESC);
            EXPECT_EQ(playback::pointcue_edit_cue, -1) << c.what;
        }
        if (c.midi_codes) {
            EXPECT_STREQ(ui::last_message_text.data(), "EDIT MIDI-CODES (ESC=CANCEL)") << c.what;
            EXPECT_EQ(led(KEY_MIDI), runtime::LED_ON) << c.what;
            EXPECT_NE(led(KEY_EDIT_ITEM), runtime::LED_BLINK) << c.what << ": not the show's list table";
            press(KEY_ESC);
            EXPECT_EQ(led(KEY_MIDI), runtime::LED_OFF) << c.what;
        }
        // Each prefix matches any logged call that starts with it, so one list covers the
        // playback, master, run, sync and default editors.
        const Calls opened = calls_to_any({"playback::program_", "memories::edit_master", "memories::run_",
                                           "synchro::edit_", "programmer::run_default"});
        EXPECT_EQ(opened, c.opened) << c.what;
        EXPECT_EQ(led(KEY_EDIT_ITEM), runtime::LED_OFF) << c.what;
        // The chosen item keeps its keys for its editor; the others are given back.
        if (c.opened != Calls{"memories::run_threshold_screen()"}) {
            EXPECT_EQ(led(KEY_THRESHOLD), runtime::LED_OFF) << c.what;
        }
        // Whatever was chosen, all four flags, including the MIDI edit flag set on the hold, must
        // be clear after the release.
        EXPECT_EQ(runtime::run_flags & (runtime::RUN_MIDI_EDIT | runtime::RUN_PLAYBACK_KEYS_TAKEN |
                                        runtime::RUN_POINTCUE_EDIT | runtime::RUN_MASTER_KEYS_TAKEN),
                  0u)
            << c.what;
    }
}

// The "PLAYBACK" entry box lies over the memory / cue panel: once the number
// is typed the panel is as a full redraw of it shows, whatever was chosen.
TEST_F(EditItem, ThePlaybackNumberEntryGivesTheCuePanelBack) {
    struct Case {
        const char* what;
        std::vector<int16_t> presses;  // while EDIT ITEM is held
        bool editor_opens = false;     // PROGRAM PLAYBACK opens, left with ESC
    };
    const Case cases[] = {
        {"playback 0 chooses nothing", {digit_key(0), KEY_ENTER}},
        {"ESC in the entry", {digit_key(4), KEY_ESC}},
        {"playback 43 is none", {digit_key(4), digit_key(3), KEY_ENTER}},
        {"playback 4", {digit_key(4), KEY_ENTER}, true},
    };
    // The panel's text is captured before EDIT ITEM is first held and compared after each case.
    constexpr platform::Rect kCuePanel{1, 281, 221, 315};
    const std::string panel = platform::region_text(kCuePanel);
    for (const Case& c : cases) {
        hold_command(KEY_EDIT_ITEM);
        // Every case begins with a digit, which opens the "GIVE PLAYBACK NUMBER" box over the
        // panel, so the panel text must now differ.
        press(c.presses.front());
        ASSERT_EQ(ui::current_message(), "GIVE PLAYBACK NUMBER") << c.what;
        ASSERT_TRUE(platform::region_text(kCuePanel) != panel) << c.what << ": the entry box is up";
        // The rest of the presses follow; for "ESC in the entry" this is ESC alone.
        press_all(std::vector<int16_t>(c.presses.begin() + 1, c.presses.end()));
        release(KEY_EDIT_ITEM);
        // Only a valid playback opens PROGRAM PLAYBACK, and its ESC comes before the panel check,
        // so the panel is checked with no editor up.
        if (c.editor_opens) {
            EXPECT_EQ(ui::current_message(), "PROGRAM PLAYBACK (ESC=CANCEL)") << c.what;
            press(KEY_ESC);
        }
        EXPECT_TRUE(platform::region_text(kCuePanel) == panel) << c.what << ": the panel is not as drawn whole";
    }
}

// The threshold screen and the preset channel setup wait for their own keys:
// each shows its prompt until ESC.
TEST_F(EditItem, ThresholdAndPresetKeysOpenTheirEditors) {
    struct Case {
        const char* what;
        int16_t key;
        const char* prompt;
        int16_t lit;  // the key lit while the editor runs
    };
    const Case cases[] = {
        {"THRESHOLD", KEY_THRESHOLD, "SELECT THRESHOLD (1..70)", KEY_THRESHOLD},
        {"the gobo preset key", KEY_PRESET_2, "PROGRAM PRESET-CHANNELS (ESC=CANCEL)", KEY_PRESET_2},
        {"the colour preset key", KEY_PRESET_3, "PROGRAM PRESET-CHANNELS (ESC=CANCEL)", KEY_PRESET_3},
    };
    // Each editor opens only once EDIT ITEM is released; its key stays lit until ESC, which must
    // also clear the threshold-mode and wheels-inactive run flags.
    for (const Case& c : cases) {
        hold_command(KEY_EDIT_ITEM);
        press(c.key);
        release(KEY_EDIT_ITEM);
        EXPECT_EQ(ui::current_message(), c.prompt) << c.what;
        EXPECT_EQ(led(c.lit), runtime::LED_ON) << c.what;
        press(KEY_ESC);
        EXPECT_EQ(led(c.lit), runtime::LED_OFF) << c.what;
        EXPECT_EQ(runtime::run_flags & (runtime::RUN_THRESHOLD_MODE | runtime::RUN_WHEELS_INACTIVE), 0u) << c.what;
    }
}

TEST_F(TextEdit, PresetAndThresholdKeysOpenTheirNames) {
    struct Case {
        const char* what;
        int16_t key;
        const char* prompt;  // TEXT released picks the current one, or number 1
    };
    const Case cases[] = {
        {"a preset key", KEY_PRESET_3, "GIVE THE NAME OF COLOR-PRESET 1"},
        {"THRESHOLD", KEY_THRESHOLD, "GIVE THE NAME OF THRESHOLD 1"},
    };
    // Each name dialog opens on the release of TEXT, and ESC must leave TEXT dark with its run
    // flag clear.
    for (const Case& c : cases) {
        hold_command(KEY_TEXT);
        press(c.key);
        release(KEY_TEXT);
        EXPECT_EQ(ui::current_message(), c.prompt) << c.what;
        press(KEY_ESC);
        EXPECT_EQ(led(KEY_TEXT), runtime::LED_OFF) << c.what;
        EXPECT_EQ(runtime::run_flags & runtime::RUN_TEXT_EDIT, 0u) << c.what;
    }
}

TEST_F(EditItem, ASubmasterKeyHeldOpensItsEditor) {
    hold_command(KEY_EDIT_ITEM);
    // The submaster key is held across the release of EDIT ITEM, the same order the held playback
    // key uses above.
    hold(KEY_MASTER_4);
    release(KEY_EDIT_ITEM);
    release(KEY_MASTER_4);
    // The submaster editor waits for its own keys: its prompt, the flash key
    // lit in both colours and ESC blinking, until ESC (or the flash key).
    EXPECT_STREQ(ui::last_message_text.data(), "PROGRAM SUBMASTER (ESC=CANCEL)");
    EXPECT_EQ(led(KEY_MASTER_4), runtime::LED_ON_BOTH);
    EXPECT_EQ(led(KEY_ESC), runtime::LED_BLINK);
    press(KEY_ESC);
    EXPECT_EQ(led(KEY_ESC), runtime::LED_OFF);
    EXPECT_EQ(led(KEY_EDIT_ITEM), runtime::LED_OFF);
}

TEST_F(EditItem, TheSubmasterLedsComeBackByLevelAndUse) {
    // Both submasters half up; only submaster 1 has fixtures, so the key of
    // submaster 2 stays dark when MIDI is chosen and the other items give
    // their LEDs back.
    rig_.set_master_fader(3, 200);
    // Running 50 ms after the faders move and before EDIT ITEM is held lets the LEDs checked come
    // from those levels.
    rig_.set_master_fader(4, 200);
    memories::submaster_used = {0, 1, 0};
    rig_.run_ms(50);
    hold_command(KEY_EDIT_ITEM);
    // While EDIT ITEM is held, a submaster key blinks in both colours as a choice.
    EXPECT_EQ(led(KEY_MASTER_4), runtime::LED_BLINK_BOTH);
    press(KEY_MIDI);
    release(KEY_EDIT_ITEM);
    // After MIDI is chosen the submaster keys show their own state again: one lit in the second
    // colour, the other dark.
    EXPECT_EQ(led(KEY_MASTER_3), runtime::LED_ON_2);
    EXPECT_EQ(led(KEY_MASTER_4), runtime::LED_OFF);
}

TEST_F(EditItem, DuringATimecodeListOnlyTheSubmasterKeysChoose) {
    // With timecode mode 2 and the timecode screen on, the hold takes the master keys and leaves
    // the MIDI edit flag clear.
    synchro::timecode_mode = 2;
    runtime::option_flags |= runtime::OPT_TIMECODE_SCREEN;
    hold_command(KEY_EDIT_ITEM);
    EXPECT_EQ(runtime::run_flags & runtime::RUN_MIDI_EDIT, 0u);
    EXPECT_EQ(runtime::run_flags & runtime::RUN_MASTER_KEYS_TAKEN, runtime::RUN_MASTER_KEYS_TAKEN);
    // MIDI, a preset key and a digit are ignored here; only the held submaster key makes a choice.
    press_all({KEY_MIDI, KEY_PRESET_1, digit_key(3)});
    hold(KEY_MASTER_3);
    release(KEY_EDIT_ITEM);
    release(KEY_MASTER_3);
    EXPECT_STREQ(ui::last_message_text.data(), "PROGRAM SUBMASTER (ESC=CANCEL)");
    EXPECT_EQ(led(KEY_MASTER_3), runtime::LED_ON_BOTH);
    press(KEY_ESC);
    EXPECT_NE(led(KEY_MIDI), runtime::LED_ON) << "no MIDI editor opened";
    EXPECT_TRUE(calls_to("memories::run_preset").empty());

    // Only timecode_mode is reset; the screen option stays set, and MIDI now opens the show's MIDI
    // lists, where EDIT ITEM blinks to pick from the list table.
    synchro::timecode_mode = 0;  // the timecode screen stays open: MIDI opens the show's MIDI lists
    hold_command(KEY_EDIT_ITEM);
    press(KEY_MIDI);
    release(KEY_EDIT_ITEM);
    EXPECT_STREQ(ui::last_message_text.data(), "EDIT MIDI-CODES (ESC=CANCEL)");
    EXPECT_EQ(led(KEY_EDIT_ITEM), runtime::LED_BLINK) << "the list table picks with EDIT ITEM";
    press(KEY_ESC);
    EXPECT_EQ(led(KEY_EDIT_ITEM), runtime::LED_OFF);
}

// --- TEXT --------------------------------------------------------------------------

TEST_F(TextEdit, OpensTheNamesOfTheKeyChosen) {
    struct Case {
        const char* what;
        std::vector<int16_t> presses;
        Calls opened;
    };
    const Case cases[] = {
        {"a group that does not exist does nothing; ENTER leaves", {group_key(4), KEY_ENTER}, {}},
        // Fixture key 1 types an A into the group's name dialog.
        {"a group with fixtures: its names", {group_key(3), fixture_key(1), KEY_ENTER}, {}},
        {"a playback without a memory is not nameable", {playback_key(6), KEY_ENTER}, {}},
        // Last, as it leaves the cue screen shown: the cue names editor waits
        // for its cue, ESC leaves it (its use is tested with the cues).
        {"CUE: the cue names, entering cue mode", {KEY_CUE, KEY_ESC}, {}},
    };
    memories::current_memory = 12;
    playback::playback_table[4] = {};
    playback::playback_table[4].flags = 1;
    playback::playback_table[4].memory = 77;
    playback::playback_table[6].flags = 1;  // in use, no memory
    runtime::group_bank = 1;
    programmer::group_table[3][5] = 1;  // group 3 holds fixture 5; group 4 is empty
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        runtime::clear_step_log();
        hold_command(KEY_TEXT);
        EXPECT_EQ(ui::current_message(), "SELECT CUE MEM PSET THRESH PLBACK") << c.what;
        EXPECT_EQ(led(KEY_TEXT), runtime::LED_ON) << c.what;
        // Only a playback holding a memory can be named, so key 4 blinks in both colours and key 6
        // stays dark.
        EXPECT_EQ(led(playback_key(4)), runtime::LED_BLINK_BOTH) << c.what;
        EXPECT_EQ(led(playback_key(6)), runtime::LED_OFF) << c.what;
        EXPECT_NE(runtime::run_flags & runtime::RUN_TEXT_EDIT, 0u) << c.what;
        EXPECT_EQ(rig_.pixel(4, 284), 7) << c.what;   // the title box's frame
        EXPECT_EQ(rig_.pixel(14, 305), 8) << c.what;  // its inner bar
        // A group key blinks only when its group has fixtures; group 4 is empty.
        EXPECT_EQ(led(group_key(3)), runtime::LED_BLINK) << c.what;
        EXPECT_EQ(led(group_key(4)), runtime::LED_OFF) << c.what;
        press_all(c.presses);
        // Each dialog must end inside the TEXT hold, before the release is seen.
        EXPECT_EQ(runtime::run_flags & runtime::RUN_TEXT_EDIT, 0u) << c.what << ": the dialog ended while TEXT is held";
        release(KEY_TEXT);
        EXPECT_EQ(calls_to_any({"memories::edit_", "playback::edit_cue_names", "playback::refresh_cue_mode",
                                "programmer::edit_group_names"}),
                  c.opened)
            << c.what;
        EXPECT_EQ(led(KEY_TEXT), runtime::LED_OFF) << c.what;
        EXPECT_EQ(runtime::run_flags & (runtime::RUN_TEXT_EDIT | runtime::RUN_PLAYBACK_KEYS_TAKEN), 0u) << c.what;
    }
    // Fixture key 1 typed an A into group 3's name; group 4 was never opened, so it keeps an empty
    // name.
    EXPECT_STREQ(programmer::group_names[3].data(), "A");
    EXPECT_STREQ(programmer::group_names[4].data(), "") << "the empty group was not named";
}

TEST_F(TextEdit, ToMemAndANameablePlaybackNameTheirMemory) {
    struct Case {
        const char* what;
        int16_t key;
        int16_t memory;
        const char* prompt;
        const char* name;
        bool dialog_goes_on;  // a playback leaves the TEXT dialog waiting for the next choice
    };
    // Naming through TO-MEM ends the TEXT dialog with one ENTER; naming through a playback leaves
    // it waiting, so a second ENTER ends it.
    const Case cases[] = {
        {"TO-MEM: the current memory", KEY_TO_MEM, 12, "GIVE THE NAME OF MEMORY 12", "FRONT WASH", false},
        {"a nameable playback: its memory", playback_key(4), 77, "GIVE THE NAME OF MEMORY 77", "BACK", true},
    };
    memories::current_memory = 12;
    playback::playback_table[4] = {};
    playback::playback_table[4].flags = 1;
    playback::playback_table[4].memory = 77;
    for (const Case& c : cases) {
        hold_command(KEY_TEXT);
        press(c.key);
        EXPECT_EQ(ui::current_message(), c.prompt) << c.what;
        type(c.name);
        press(KEY_ENTER);
        if (c.dialog_goes_on) {
            EXPECT_NE(runtime::run_flags & runtime::RUN_TEXT_EDIT, 0u) << c.what;
            press(KEY_ENTER);
        }
        release(KEY_TEXT);
        // The name is read back by memory number only after TEXT is released, so it must survive
        // the release.
        EXPECT_EQ(memories::memory_name(c.memory), c.name) << c.what;
        EXPECT_EQ(led(KEY_TEXT), runtime::LED_OFF) << c.what;
        EXPECT_EQ(runtime::run_flags & (runtime::RUN_TEXT_EDIT | runtime::RUN_PLAYBACK_KEYS_TAKEN), 0u) << c.what;
    }
}

}  // namespace
