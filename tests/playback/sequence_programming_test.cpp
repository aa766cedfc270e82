// Sequence records between cues and the live sequences: the store with its
// learned MIDI codes, key 229, the load from a cue, PROGRAM SEQUENCE and its
// quick append, and the append from the memory store.
#include "playback/sequence_engine.h"
#include "playback/sequence_programming.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <new>
#include <string>

#include "rig/drawn_text.h"
#include "rig/whole_redraws.h"
#include "../programmer/programmer_test_rig.h"
#include "datafiles/small_tables.h"
#include "datafiles/threshold_file.h"
#include "platform/colours.h"
#include "memcheck/memcheck.h"
#include "memories/memories.h"
#include "memories/memory_index.h"
#include "playback/cue_tables.h"
#include "playback/key_groups.h"
#include "playback/playback_jobs.h"
#include "playback/playback_wing.h"
#include "playback/sequence_commands.h"
#include "playback/sequence_controls.h"
#include "programmer/commands.h"
#include "programmer/fixture_pages.h"
#include "runtime/console_flags.h"
#include "runtime/config_records.h"
#include "runtime/key_codes.h"
#include "runtime/key_leds.h"
#include "ui/edit_keys.h"
#include "ui/helpers.h"
#include "ui/message_line.h"
#include "ui/panel_modes.h"

namespace {

using namespace runtime::keys;
using playback::SequenceRecord;
using playback::sequence_table;

constexpr uint8_t kProgrammed = playback::CUE_RECORD_IN_CUE;
constexpr uint8_t kMidi = playback::CUE_RECORD_MIDI;

class SequenceProgramming : public programmer_test::DemoRig {
protected:
    static SequenceRecord*& entry(int slot, int s) {
        return playback::cue_sequence_table[static_cast<size_t>((slot - 1) * playback::kSequences + s)];
    }
    // A record in the cue table, allocated as the cue files allocate theirs.
    static SequenceRecord& put(int slot, int s) {
        SequenceRecord*& e = entry(slot, s);
        if (e != nullptr) memcheck::mc_free_at(e, __FILE__, __LINE__);
        e = new (memcheck::mc_malloc_at(sizeof(SequenceRecord), __FILE__, __LINE__)) SequenceRecord{};
        return *e;
    }
    static SequenceRecord loop_of(std::initializer_list<uint16_t> memories) {
        SequenceRecord r;
        r.flags = kProgrammed;
        r.loop_count = playback::kInfiniteLoops;
        for (const uint16_t m : memories) r.loop_memories[++r.loop_length] = m;
        return r;
    }
    void press(int16_t key) { rig_.press(key, 20); }
    // EDIT ITEM held, the sequence key pressed (twice for the quick append), EDIT ITEM let go.
    void open_dialog(int16_t sequence_key, bool quick = false) {
        rig_.hold(KEY_EDIT_ITEM, 300);
        press(sequence_key);
        if (quick) press(sequence_key);
        rig_.release(KEY_EDIT_ITEM, 100);
    }
    static int live_slot() { return playback::current_cue_slot(); }
    // A new sequence's 2.00 s as its fade control gives it back: 1.98 s.
    static uint16_t new_sequence_fade_time() {
        return playback::convert_position_to_fade_time(playback::convert_fade_time_to_position(playback::kNewSequenceFadeTime));
    }
};

TEST_F(SequenceProgramming, StoresKeepTheEntrysLearnedMidiCode) {
    constexpr int kSlot = 31;
    SequenceRecord& learned = put(kSlot, 2);
    learned.flags = kProgrammed | kMidi;
    learned.midi_code.words = {0x9000, 0x3C40, 0};
    // A programmed record with a code of its own: the entry keeps its code.
    SequenceRecord r = loop_of({7, 8});
    r.midi_code.words = {0xB000, 1, 1};
    playback::store_sequence_in_cue(2, kSlot, r);
    ASSERT_NE(entry(kSlot, 2), nullptr);
    EXPECT_EQ(entry(kSlot, 2)->loop_length, 2);
    EXPECT_EQ(entry(kSlot, 2)->flags, kProgrammed | kMidi);
    EXPECT_EQ(entry(kSlot, 2)->midi_code.words[0], 0x9000);
    // Cleared: the record stays for its code.
    playback::store_sequence_in_cue(2, kSlot, SequenceRecord{});
    ASSERT_NE(entry(kSlot, 2), nullptr);
    EXPECT_EQ(entry(kSlot, 2)->flags, kMidi);
    EXPECT_EQ(entry(kSlot, 2)->midi_code.words[1], 0x3C40);
    // Without a code a cleared record goes.
    put(kSlot, 3).flags = kProgrammed;
    playback::store_sequence_in_cue(3, kSlot, SequenceRecord{});
    EXPECT_EQ(entry(kSlot, 3), nullptr);
    // A new entry takes the loop count of the record given, and no code.
    SequenceRecord counted = loop_of({4});
    counted.loop_count = 7;
    counted.flags |= kMidi;
    playback::store_sequence_in_cue(4, kSlot, counted);
    ASSERT_NE(entry(kSlot, 4), nullptr);
    EXPECT_EQ(entry(kSlot, 4)->loop_count, 7);
    EXPECT_EQ(entry(kSlot, 4)->flags, kProgrammed);
}

TEST_F(SequenceProgramming, StoreKeyWritesTheLiveSequencesOfTheLiveCueAndItsTransparency) {
    playback::sequence_origin_page.fill(0);
    playback::sequence_transparent_mode = 1;
    playback::playback_transparent_mode = 0;
    press(KEY_STORE_SEQUENCES);
    EXPECT_EQ(entry(live_slot(), 3), nullptr);
    EXPECT_EQ(datafiles::transp_table[static_cast<size_t>(live_slot())][1], 1);
    EXPECT_EQ(datafiles::transp_table[static_cast<size_t>(live_slot())][0], 0);

    playback::load_sequence_from_cue(static_cast<int16_t>(live_slot()), 3, 0);
    sequence_table[3] = loop_of({11, 12, 13});
    sequence_table[3].fade_time = 150;
    press(KEY_STORE_SEQUENCES);
    ASSERT_NE(entry(live_slot(), 3), nullptr);
    EXPECT_EQ(entry(live_slot(), 3)->loop_length, 3);
    EXPECT_EQ(entry(live_slot(), 3)->loop_memories[3], 13);
    EXPECT_EQ(entry(live_slot(), 3)->fade_time, 150);
    EXPECT_EQ(runtime::key_led_cache[KEY_STORE_SEQUENCES], runtime::LED_OFF);
}

// A disk that refuses the store: each file is named, and the cue keeps its
// sequences and transparency as the files hold them, in the console too.
TEST_F(SequenceProgramming, AStoreTheDiskRefusesLeavesTheCueAsTheFilesHoldIt) {
    playback::sequence_origin_page.fill(0);
    playback::sequence_transparent_mode = 1;
    playback::playback_transparent_mode = 0;
    press(KEY_STORE_SEQUENCES);
    const size_t slot = static_cast<size_t>(live_slot());
    const auto stored = datafiles::transp_table[slot];
    ASSERT_EQ(stored, (std::array<uint8_t, 2>{0, 1}));
    const uint8_t programmed = playback::cue_header_table[slot].programmed;

    playback::load_sequence_from_cue(static_cast<int16_t>(live_slot()), 3, 0);
    sequence_table[3] = loop_of({11, 12, 13});
    playback::sequence_transparent_mode = 2;
    playback::playback_transparent_mode = 1;
    rig_.machine().dos.drive_c_read_only = true;
    press(KEY_STORE_SEQUENCES);
    rig_.machine().dos.drive_c_read_only = false;
    EXPECT_EQ(std::string(ui::last_message_text.data()), "ERROR SAVING TRANSP.DAT");
    EXPECT_EQ(datafiles::transp_table[slot], stored);
    const SequenceRecord* kept = entry(live_slot(), 3);
    EXPECT_TRUE(kept == nullptr || kept->flags == 0) << "cueseq.dat holds no sequence 3 for the cue";
    EXPECT_EQ(playback::cue_header_table[slot].programmed, programmed);
    EXPECT_EQ(runtime::key_led_cache[KEY_STORE_SEQUENCES], runtime::LED_OFF);
}

TEST_F(SequenceProgramming, LoadingFromACue) {
    constexpr int kSlot = 21;
    SequenceRecord& stored = put(kSlot, 1);
    stored = loop_of({5, 6});
    stored.loop_count = 0;
    stored.fade_time = 320;
    stored.wait_delay = 40;
    stored.mode = playback::kDirectionBackward << playback::kSequenceDirectionShift;
    stored.midi_code.words = {0x9000, 1, 2};
    stored.flags |= kMidi;
    playback::load_sequence_from_cue(kSlot, 1, 0);
    const SequenceRecord& live = sequence_table[1];
    EXPECT_EQ(live.loop_count, playback::kInfiniteLoops) << "a stored 0 plays endlessly";
    // The times go through their controls: 3.20 s is position 173, which gives 3.29 s.
    EXPECT_EQ(live.fade_time, 329);
    EXPECT_EQ(live.wait_delay, playback::convert_position_to_wait_delay(playback::convert_wait_delay_to_position(40)));
    EXPECT_EQ(playback::sequence_mode_field(live.mode, playback::kSequenceDirectionShift), playback::kDirectionBackward);
    EXPECT_EQ(playback::sequence_midi_codes[1].words[0], 0x9000);
    EXPECT_EQ(playback::sequence_cue_origin(1), kSlot);
    EXPECT_STREQ(playback::sequence_step_labels[1][0].data(), "6") << "backward: the last loop memory";

    // Freeze 2 keeps the sequence's own times and direction.
    put(kSlot, 2) = loop_of({9});
    entry(kSlot, 2)->fade_time = 500;
    sequence_table[2].fade_time = 80;
    playback::load_sequence_from_cue(kSlot, 2, ui::kSequenceFrozenReload);
    EXPECT_EQ(sequence_table[2].fade_time, 80);
    EXPECT_EQ(sequence_table[2].loop_memories[1], 9);

    // No record: an empty sequence with the new sequence's fade time.
    sequence_table[3].mode = 1;  // running: it starts again
    playback::load_sequence_from_cue(kSlot, 3, 0);
    EXPECT_EQ(sequence_table[3].flags & kProgrammed, 0);
    EXPECT_EQ(sequence_table[3].fade_time, new_sequence_fade_time());
    EXPECT_EQ(sequence_table[3].loop_count, playback::kInfiniteLoops);
    EXPECT_EQ(playback::sequence_advance_request[3], 1);

    // A damaged loop is cut.
    put(kSlot, 4) = loop_of({1});
    entry(kSlot, 4)->loop_length = 150;
    playback::load_sequence_from_cue(kSlot, 4, 0);
    EXPECT_EQ(sequence_table[4].loop_length, 0);
}

TEST_F(SequenceProgramming, DialogEditsStepsAndStoresThemIntoTheCue) {
    memories::current_memory = 5;
    open_dialog(KEY_SEQUENCE_A);
    ASSERT_EQ(ui::current_message(), "PROGRAM SEQUENCE (ESC=CANCEL)");
    press(KEY_ADD_EVENTS);     // loop: 5
    press(KEY_ADD_EVENTS);     // loop: 5 5, the cursor on the second
    press(KEY_UP);
    press(KEY_UP);             // the start row
    press(KEY_ADD_EVENTS);     // start memory 5
    press(KEY_DOWN);           // loop step 1
    press(KEY_CLR);            // loop: 5
    rig_.hold(KEY_FADE_MODE, 50);
    EXPECT_EQ(ui::current_message(), "2=FADING ENABLED FOR ALL CHANNELS");
    rig_.release(KEY_FADE_MODE, 50);
    const SequenceRecord& edit = playback::sequence_edit_record;
    EXPECT_EQ(edit.loop_length, 1);
    EXPECT_EQ(edit.start_memory, 5);
    // The live sequence plays this cue: it has every step edit already.
    EXPECT_EQ(sequence_table[1].loop_length, 1);
    EXPECT_EQ(sequence_table[1].step_fade_modes[2], 1);
    press(KEY_SEQUENCE_A);     // stored
    ASSERT_NE(entry(live_slot(), 1), nullptr);
    EXPECT_EQ(entry(live_slot(), 1)->start_memory, 5);
    EXPECT_EQ(entry(live_slot(), 1)->loop_length, 1);
    EXPECT_EQ(entry(live_slot(), 1)->step_fade_modes[2], 1);
    EXPECT_EQ(entry(live_slot(), 1)->fade_time, new_sequence_fade_time()) << "the live sequence's time";
    EXPECT_EQ(runtime::key_led_cache[KEY_SEQUENCE_A], runtime::LED_ON_2);
}

TEST_F(SequenceProgramming, InsertMovesARunningSequenceOnAndEscRestoresIt) {
    put(live_slot(), 2) = loop_of({21, 22, 23});
    playback::load_sequence_from_cue(static_cast<int16_t>(live_slot()), 2, 0);
    sequence_table[2].mode = 1 | playback::kTriggerManual << playback::kSequenceTriggerShift;  // waits for GO
    playback::sequence_current_step[2] = 3;  // playing loop memory 22
    playback::sequence_dialog_step = 3;           // the cursor on 22
    memories::current_memory = 40;
    open_dialog(KEY_SEQUENCE_B);
    press(KEY_INSERT_EVENTS);
    EXPECT_EQ(sequence_table[2].loop_length, 4);
    EXPECT_EQ(sequence_table[2].loop_memories[2], 40);
    EXPECT_EQ(sequence_table[2].loop_memories[3], 22);
    EXPECT_EQ(playback::sequence_current_step[2], 4) << "still on 22";
    EXPECT_EQ(playback::sequence_dialog_step, 4) << "the cursor stays on the memory that was under it";
    press(KEY_ESC);
    EXPECT_EQ(sequence_table[2].loop_length, 3);
    EXPECT_EQ(sequence_table[2].loop_memories[2], 22);
    EXPECT_EQ(entry(live_slot(), 2)->loop_length, 3) << "nothing stored";
}

// Deleting the memory a running sequence shows: its next step is the memory
// that took the deleted one's place, not the one after.
TEST_F(SequenceProgramming, DeletingTheStepARunningSequenceIsOnGoesOnWithTheNextMemory) {
    put(live_slot(), 2) = loop_of({21, 22, 23, 24});
    playback::load_sequence_from_cue(static_cast<int16_t>(live_slot()), 2, 0);
    sequence_table[2].mode = 1 | playback::kTriggerManual << playback::kSequenceTriggerShift;  // waits for GO
    playback::sequence_current_step[2] = 3;  // playing loop memory 22
    playback::sequence_dialog_step = 3;      // the cursor on 22
    open_dialog(KEY_SEQUENCE_B);
    press(KEY_CLR);
    ASSERT_EQ(sequence_table[2].loop_length, 3);
    ASSERT_EQ(sequence_table[2].loop_memories[2], 23);
    EXPECT_EQ(playback::sequence_current_step[2], 2) << "one step back: the next is 23's";
    press(KEY_ESC);
}

TEST_F(SequenceProgramming, LoopCounterSteps) {
    put(live_slot(), 1) = loop_of({3});
    entry(live_slot(), 1)->loop_count = 1;
    open_dialog(KEY_SEQUENCE_A);
    rig_.hold(KEY_LOOP_COUNTER, 100);
    press(KEY_DOWN);  // 1 down: infinite
    EXPECT_EQ(ui::current_message(), "PROGRAM LOOPCOUNTER (CLR=DEFAULT)");
    press(KEY_DOWN);  // infinite down: 1000
    press(KEY_PAGE_DOWN);  // 990
    press(KEY_UP);         // 991
    rig_.release(KEY_LOOP_COUNTER, 50);
    EXPECT_EQ(playback::sequence_edit_record.loop_count, 991);
    rig_.hold(KEY_LOOP_COUNTER, 100);
    press(KEY_CLR);
    rig_.release(KEY_LOOP_COUNTER, 50);
    EXPECT_EQ(playback::sequence_edit_record.loop_count, playback::kInfiniteLoops);
    press(KEY_ESC);
}

TEST_F(SequenceProgramming, AFullLoopRefusesAnotherMemory) {
    SequenceRecord& full = put(live_slot(), 1);
    full = loop_of({});
    for (uint16_t i = 1; i <= playback::kLoopMemories; ++i) full.loop_memories[i] = i;
    full.loop_length = playback::kLoopMemories;
    // The quick append of a full loop opens the dialog instead.
    open_dialog(KEY_SEQUENCE_A, true);
    EXPECT_EQ(ui::current_message(), "PROGRAM SEQUENCE (ESC=CANCEL)");
    press(KEY_ADD_EVENTS);
    EXPECT_EQ(ui::current_message(), "MAXIMUM 100 MEMORIES IN 1 LOOP");
    EXPECT_EQ(playback::sequence_edit_record.loop_length, playback::kLoopMemories);
    rig_.run_ms(900);
    press(KEY_ESC);
}

// The dialog's picture: the left column's head and captions, a step's
// threshold with its name, the sound triggering in its two boxes; THRESHOLD
// leaves its own message on the line.
TEST_F(SequenceProgramming, TheDialogShowsCaptionsThresholdNamesAndTheSoundTriggering) {
    using namespace platform::colours;
    SequenceRecord& stored = put(live_slot(), 1);
    stored = loop_of({5});
    stored.step_thresholds[2] = 3;
    const auto& name = std::string("WASH-THRESHOLD");
    std::copy(name.begin(), name.end(), datafiles::threshold_index[3].name.begin());
    memories::memory_used[5] = 1;  // with content and no name
    memories::memory_index[5].name = {};
    playback::sequence_dialog_step = 2;
    open_dialog(KEY_SEQUENCE_A);
    ASSERT_EQ(ui::current_message(), "PROGRAM SEQUENCE (ESC=CANCEL)");
    // Whether the box shows just the text on its background: the box drawn
    // again so over the screen leaves every pixel as it was.
    const auto shows = [this](int x1, int y1, int x2, int y2, int16_t background, int tx, int ty, int16_t colour,
                              const char* text) {
        return rig::box_shows_small_text(rig_, x1, y1, x2, y2, background, tx, ty, colour, text);
    };
    constexpr int kCursorRow_y = 269 + 12 * 6;
    EXPECT_TRUE(shows(524, kCursorRow_y, 590, kCursorRow_y + 8, kLightCyan, 528, kCursorRow_y + 1, kMagenta, "WASH-THRES"))
        << "the threshold's name, cut to 10 characters";
    EXPECT_TRUE(shows(394, kCursorRow_y, 420, kCursorRow_y + 8, kLightCyan, 396, kCursorRow_y + 1, kMagenta, "5"));
    EXPECT_TRUE(shows(424, kCursorRow_y, 490, kCursorRow_y + 8, kLightCyan, 428, kCursorRow_y + 1, kMagenta, ""))
        << "a nameless memory's step shows no name: the \"*\" is the memory list's";
    EXPECT_TRUE(shows(350, 260, 392, 268, kBlack, 352, 261, kWhite, "PROG.")) << "the column's head";
    EXPECT_TRUE(shows(350, 281, 392, 289, kBlack, 352, 282, kWhite, "START")) << "beside the start row";
    EXPECT_TRUE(shows(350, 401, 392, 409, kBlack, 352, 402, kWhite, "STOP")) << "beside the end row";
    EXPECT_TRUE(shows(453, 460, 539, 470, kLightGrey, 454 + (86 - 4 * 4) / 2, 462, kBlack, "NONE"));
    EXPECT_TRUE(shows(541, 460, 619, 470, kLightGrey, 542 + (78 - 4) / 2, 462, kBlack, "-")) << "no band: no beats";
    playback::draw_sequence_beat_trigger(2, 0, kLightGrey, kBlack);
    EXPECT_TRUE(shows(453, 460, 539, 470, kLightGrey, 454 + (86 - 5 * 4) / 2, 462, kBlack, "400Hz"));
    EXPECT_TRUE(shows(541, 460, 619, 470, kLightGrey, 542 + (78 - 9 * 4) / 2, 462, kBlack, "Each Beat"));

    rig_.hold(KEY_THRESHOLD, 100);
    EXPECT_EQ(ui::current_message(), "SELECT THRESHOLD (CLR=DEFAULT)");
    rig_.release(KEY_THRESHOLD, 100);
    EXPECT_EQ(ui::current_message(), "SELECT THRESHOLD (CLR=DEFAULT)") << "the title comes back only after 238, 239, 240";
    press(KEY_FADE_MODE);
    rig_.run_ms(100);
    EXPECT_EQ(ui::current_message(), "PROGRAM SEQUENCE (ESC=CANCEL)");
    press(KEY_ESC);
}

TEST_F(SequenceProgramming, QuickAppendStoresWithoutTheDialog) {
    put(live_slot(), 3) = loop_of({1, 2});
    memories::current_memory = 17;
    open_dialog(KEY_SEQUENCE_C, true);
    EXPECT_NE(ui::current_message(), "PROGRAM SEQUENCE (ESC=CANCEL)");
    ASSERT_NE(entry(live_slot(), 3), nullptr);
    EXPECT_EQ(entry(live_slot(), 3)->loop_length, 3);
    EXPECT_EQ(entry(live_slot(), 3)->loop_memories[3], 17);
}

TEST_F(SequenceProgramming, MemoryStoreAppendsToTheLiveCuesSequence) {
    memories::current_memory = 12;
    playback::program_sequence_from_memory_screen(4, live_slot());
    ASSERT_NE(entry(live_slot(), 4), nullptr);
    EXPECT_EQ(entry(live_slot(), 4)->loop_length, 1);
    EXPECT_EQ(entry(live_slot(), 4)->loop_memories[1], 12);
    EXPECT_EQ(entry(live_slot(), 4)->fade_time, playback::kNewSequenceFadeTime);
    EXPECT_EQ(sequence_table[4].loop_memories[1], 12) << "the live sequence follows its cue";
    EXPECT_EQ(runtime::key_led_cache[KEY_SEQUENCE_D], runtime::LED_ON_2);

    // A full loop takes nothing more, without a word or a tone.
    SequenceRecord& full = put(live_slot(), 4);
    full = loop_of({});
    for (uint16_t i = 1; i <= playback::kLoopMemories; ++i) full.loop_memories[i] = i;
    full.loop_length = playback::kLoopMemories;
    const uint64_t from_ms = rig_.now_ms();
    playback::program_sequence_from_memory_screen(4, live_slot());
    rig_.run_ms(1000);
    EXPECT_NE(ui::current_message(), "MAXIMUM 100 MEMORIES IN 1 LOOP");
    for (const auto& tone : rig_.tones()) {
        if (tone.start_ms >= from_ms) ADD_FAILURE() << "a tone of " << tone.freq_hz << " Hz";
    }
    EXPECT_EQ(entry(live_slot(), 4)->loop_length, playback::kLoopMemories);
    EXPECT_EQ(entry(live_slot(), 4)->loop_memories[playback::kLoopMemories], playback::kLoopMemories);
}

// A memory stored onto a sequence key of the memory screen goes into the
// cue's sequence; the live sequence takes it only when the cue loaded that
// sequence: on a cue transparent for the sequences it plays on as the cue
// before left it.
TEST_F(SequenceProgramming, MemoryStoreLeavesTheSequenceACueIsTransparentFor) {
    const int cue1 = playback::cue_slot_of(1, 1, 1);
    const int cue2 = playback::cue_slot_of(1, 2, 1);
    datafiles::transp_table[static_cast<size_t>(cue1)][1] = datafiles::kTranspOff;
    datafiles::transp_table[static_cast<size_t>(cue2)][1] = datafiles::kTranspOn;
    put(cue1, 4) = loop_of({5});
    playback::go_to_cue(static_cast<uint16_t>(cue1), 0, 0);
    ASSERT_EQ(sequence_table[4].loop_memories[1], 5);
    playback::go_to_cue(static_cast<uint16_t>(cue2), 0, 0);
    memories::current_memory = 12;
    playback::program_sequence_from_memory_screen(4, cue2);
    ASSERT_NE(entry(cue2, 4), nullptr);
    EXPECT_EQ(entry(cue2, 4)->loop_memories[1], 12) << "stored into cue 2";
    EXPECT_EQ(sequence_table[4].loop_memories[1], 5) << "the live sequence is still cue 1's";
}

// A step's memory edited from the dialog (EDIT ITEM on the step): the fixture
// page comes up, and whether keys 1 to 70 are cue keys, which the editor
// keeps from the dispatcher, follows the screen shown at each key.
TEST_F(SequenceProgramming, TheStepMemoryEditorAsksTheScreenAtEachKey) {
    struct Case {
        const char* what;
        bool from_cue_screen;
        bool cue_pressed;          // CUE pressed in the editor: the cue screen again
        uint8_t fixture_selected;  // fixture 5 after its key
    };
    const Case cases[] = {
        {"the cue screen shown during the edit: cue keys are ignored", false, true, 0},
        {"opened on the cue screen: the fixture page takes fixture keys", true, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(programmer::fixture_selected[5], 0);
        if (c.from_cue_screen && (runtime::mode_flags & runtime::MODE_CUE_SCREEN) == 0) {
            press(KEY_CUE);
            rig_.run_ms(300);
        }
        ASSERT_EQ((runtime::mode_flags & runtime::MODE_CUE_SCREEN) != 0, c.from_cue_screen);
        memories::current_memory = 5;
        open_dialog(KEY_SEQUENCE_A);
        press(KEY_ADD_EVENTS);  // loop: 5, the cursor on it
        press(KEY_EDIT_ITEM);   // its memory into the programmer
        EXPECT_EQ(runtime::mode_flags & runtime::MODE_CUE_SCREEN, 0u) << "the fixture page";
        if (c.cue_pressed) {
            rig_.run_ms(300);
            press(KEY_CUE);
            rig_.run_ms(100);
            ASSERT_NE(runtime::mode_flags & runtime::MODE_CUE_SCREEN, 0u);
        }
        press(fixture_key(5));
        EXPECT_EQ(programmer::fixture_selected[5], c.fixture_selected);
        EXPECT_EQ(playback::current_cue, 1) << "no cue called";
        press(KEY_ESC);  // the editor
        press(KEY_ESC);  // the dialog
        rig_.run_ms(300);
    }
}

// Left with ESC or with the sequence key that stores, the dialog's box goes:
// the panel under it looks as the panel drawn whole (from a clear screen),
// and so it does after a fixture key then draws a stage number on the plan.
// A value table gives way to panel 1 as the dialog ends; EDIT ITEM, let go,
// then brings back the panel it was pressed over, the table drawn whole.
TEST_F(SequenceProgramming, LeavingTheDialogLeavesThePanelUnderItAsItIsDrawn) {
    struct Case {
        const char* what;
        uint8_t panel;
        int16_t leave_key;
    };
    const Case cases[] = {
        {"stage plan, ESC", ui::kPanelSequence, KEY_ESC},
        {"stage plan, stored", ui::kPanelSequence, KEY_SEQUENCE_A},
        {"memory list, ESC", ui::kPanelLists, KEY_ESC},
        {"memory list, stored", ui::kPanelLists, KEY_SEQUENCE_A},
        {"analogue faders, ESC", ui::kPanelAnalogue, KEY_ESC},
        {"value table, ESC", ui::kPanelValueTable, KEY_ESC},
        {"value table, stored", ui::kPanelValueTable, KEY_SEQUENCE_A},
        {"output table, ESC", ui::kPanelOutputTable, KEY_ESC},
        {"output table, stored", ui::kPanelOutputTable, KEY_SEQUENCE_A},
    };
    const auto drawn_whole = [&](uint8_t panel, const platform::Rect& box) {
        ui::fill_box(229, 105, 639, 479, 0);
        if (panel == ui::kPanelAnalogue) {
            rig::redraw_analogue_view_whole();
        } else {
            programmer::free_fixture_page_images();
            runtime::option_flags &= ~(runtime::OPT_MEMORY_LIST | runtime::OPT_CUE_GRID);
            ui::set_panel_mode(panel);
        }
        return platform::region_text(box);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const bool table = c.panel == ui::kPanelValueTable || c.panel == ui::kPanelOutputTable;
        // A table covers the whole panel; the others are compared where the box stood.
        const platform::Rect box = table ? platform::Rect{229, 107, 639, 479} : platform::Rect{230, 239, 630, 479};
        ui::set_panel_mode(c.panel);
        rig_.run_ms(200);
        ASSERT_EQ(ui::shown_panel(), c.panel);
        open_dialog(KEY_SEQUENCE_A);
        ASSERT_EQ(ui::current_message(), "PROGRAM SEQUENCE (ESC=CANCEL)");
        press(c.leave_key);
        rig_.run_ms(300);
        ASSERT_EQ(ui::shown_panel(), c.panel);
        std::string shown = platform::region_text(box);
        EXPECT_EQ(rig::first_difference(shown, drawn_whole(c.panel, box), box), "");
        press(fixture_key(1));
        rig_.run_ms(100);
        shown = platform::region_text(box);
        EXPECT_EQ(rig::first_difference(shown, drawn_whole(c.panel, box), box), "") << "after a fixture key";
        press(fixture_key(1));
        rig_.run_ms(100);
    }
}

}  // namespace
