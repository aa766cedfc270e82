// Commands that wait after the operator's choice (a tone, a dialog, a fade
// mode or a number asked) while the show's jobs run: the command acts on the
// cue, playback record or memory chosen before the wait. Here cue 5 is live
// and its point cue follows into cue 6 just after the choice, loading cue 6's
// playbacks: the job that moves what the command had chosen.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "../setup/demo_rig_files.h"
#include "cue_tools_fixture.h"
#include "memories/memories.h"
#include "memories/memory_index.h"
#include "playback/cue_fades.h"
#include "playback/cue_tables.h"
#include "playback/key_groups.h"
#include "playback/playback_jobs.h"
#include "playback/playback_state.h"
#include "runtime/console_flags.h"
#include "runtime/console_state.h"
#include "runtime/key_codes.h"
#include "runtime/timers.h"
#include "ui/message_line.h"

namespace {

using namespace cue_tools_test;
using namespace runtime::keys;

constexpr int kCueA = playback::cue_slot_of(1, 5, 1);  // live when the command is chosen
constexpr int kCueB = playback::cue_slot_of(1, 6, 1);  // live once the follow has run
constexpr int kPlayback = 3;
constexpr int kOtherPlayback = 5;
constexpr int kSequence = 2;
constexpr int16_t kMemoryA = 11;  // playback 3 in cue 5
constexpr int16_t kMemoryB = 12;  // playback 3 in cue 6
constexpr uint16_t kHold_tenths = 30;
constexpr int kIntensity1 = 14;  // fixture 1's INTENSITY
constexpr uint32_t kChoiceBeforeFollow_ms = 40;

playback::PlaybackRecord*& cue_playback(int slot, int p) {
    return playback::cue_playback_table[static_cast<size_t>((slot - 1) * playback::kPlaybacks + p)];
}
playback::SequenceRecord*& cue_sequence(int slot, int s) {
    return playback::cue_sequence_table[static_cast<size_t>((slot - 1) * playback::kSequences + s)];
}
// The memory of playback p's record in a cue slot, 0 when the slot has no programmed record.
int16_t memory_in_cue(int slot, int p) {
    const playback::PlaybackRecord* r = cue_playback(slot, p);
    return r != nullptr && (r->flags & playback::CUE_RECORD_IN_CUE) != 0 ? r->memory : int16_t{0};
}

class WaitsKeepTheChoice : public RunningConsole, public ::testing::WithParamInterface<size_t> {
protected:
    void SetUp() override {
        setup_test::lay_out_demo_rig(dir_);  // fixtures, so that the programmer can hold a value
        RunningConsole::SetUp();
        memories::current_memory = 30;
        memories::memory_used[30] = 1;
        runtime::mode_flags |= runtime::MODE_CUE_TIMING;
        playback::PointcueRecord& a = programme_slot(kCueA);
        a.linked_cue = kCueB;
        a.link_mode = 1;  // the whole cue follows
        a.hold = kHold_tenths;
        programme_slot(kCueB);
        put_record(cue_playback(kCueA, kPlayback)).memory = kMemoryA;
        put_record(cue_playback(kCueB, kPlayback)).memory = kMemoryB;
        for (const int16_t m : {kMemoryA, kMemoryB}) memories::memory_used[static_cast<size_t>(m)] = 1;
    }

    // Cue 5 goes live (its playbacks loaded, the follow into cue 6 armed).
    void go_to_cue_a() {
        playback::go_to_cue(kCueA, 0, 0);
        rig_.run_ms(20);
        ASSERT_EQ(playback::current_cue_slot(), kCueA);
        ASSERT_EQ(playback::playback_table[kPlayback].memory, kMemoryA);
        ASSERT_EQ(playback::pointcue_follow_cue, kCueB);
    }

public:
    // The keys as the rows work them: down or up and then run_ms, a tap
    // (down, 50 ms, up, 60 ms more), a command's key held past its opening tone.
    void down(int16_t key, uint32_t run_ms) { rig_.hold(key, run_ms); }
    void up(int16_t key, uint32_t run_ms) { rig_.release(key, run_ms); }
    void tap(int16_t key) { press(key); }
    void run(uint32_t run_ms) { rig_.run_ms(run_ms); }
    void command(int16_t key) { hold_command(key); }
    // Fixture 1's INTENSITY at 200 in the programmer.
    void put_value_in_programmer() {
        tap(fixture_key(1));
        tap(runtime::fader_key(kIntensity1));
        tap(KEY_EDIT_VALUE);
        for (const int16_t digit : {2, 0, 0}) tap(dialog_test::digit_key(digit));
        tap(KEY_ENTER);
    }
    // The cue screen, where COPY copies cues and live items.
    void show_cue_screen() {
        runtime::mode_flags |= runtime::MODE_CUE_SCREEN;
        runtime::cue_screen_page = 1;
    }
    // On the cue screen, COPY with playback 3 chosen and TO-ITEM held past its tone.
    void copy_playback_held_to_item() {
        show_cue_screen();
        command(KEY_COPY);
        tap(runtime::playback_key(kPlayback));
        up(KEY_COPY, 60);
        command(KEY_TO_ITEM);
    }

protected:
    // Runs until the follow is due in ms.
    void run_to_follow_in(uint32_t ms) {
        const uint32_t due = playback::pointcue_follow_time;
        ASSERT_GT(due, runtime::show_time + ms) << "the command's first keys took past the follow";
        rig_.run_ms(due - runtime::show_time - ms);
    }
};

struct Row {
    const char* what;
    std::function<void(WaitsKeepTheChoice&)> before_choice;  // keys and setup before the choosing key
    std::function<void(WaitsKeepTheChoice&)> choice;         // the choosing key, its wait spans the follow
    std::function<void(WaitsKeepTheChoice&)> finish;         // the keys that end the command
    std::function<void()> check;
};

const Row kRows[] = {
    {"PROGRAM PLAYBACK: the dialog stores into the cue its flash key was pressed at",
     [](WaitsKeepTheChoice& t) { t.down(KEY_EDIT_ITEM, 300); },
     [](WaitsKeepTheChoice& t) { t.down(runtime::playback_key(kPlayback), 300); },
     [](WaitsKeepTheChoice& t) {
         t.up(runtime::playback_key(kPlayback), 100);
         t.up(KEY_EDIT_ITEM, 200);
         t.tap(KEY_ADD_EVENTS);
         t.tap(KEY_ENTER);
         t.run(300);
     },
     [] {
         EXPECT_EQ(memory_in_cue(kCueA, kPlayback), 30);
         EXPECT_EQ(memory_in_cue(kCueB, kPlayback), kMemoryB);
     }},
    {"TO-MEM onto a flash key: the quick store goes to the cue it was chosen at",
     [](WaitsKeepTheChoice& t) {
         t.put_value_in_programmer();
         t.down(KEY_TO_MEM, 300);
     },
     [](WaitsKeepTheChoice& t) { t.down(runtime::playback_key(kPlayback), 300); },
     [](WaitsKeepTheChoice& t) {
         t.up(runtime::playback_key(kPlayback), 60);
         t.up(KEY_TO_MEM, 100);
         t.tap(dialog_test::digit_key(2));  // the fade mode: all channels fade
         t.run(300);
     },
     [] {
         ASSERT_NE(memories::current_memory, 30) << "the programmer was stored into a free memory";
         EXPECT_EQ(memory_in_cue(kCueA, kPlayback), memories::current_memory);
         EXPECT_EQ(memory_in_cue(kCueB, kPlayback), kMemoryB);
     }},
    {"TO-MEM onto a sequence key: the step goes to the sequence of the cue it was chosen at",
     [](WaitsKeepTheChoice& t) {
         t.put_value_in_programmer();
         t.down(KEY_TO_MEM, 300);
     },
     [](WaitsKeepTheChoice& t) { t.down(static_cast<int16_t>(KEY_SEQUENCE_A + kSequence - 1), 300); },
     [](WaitsKeepTheChoice& t) {
         t.up(static_cast<int16_t>(KEY_SEQUENCE_A + kSequence - 1), 60);
         t.up(KEY_TO_MEM, 300);
     },
     [] {
         ASSERT_NE(cue_sequence(kCueA, kSequence), nullptr);
         EXPECT_EQ(cue_sequence(kCueA, kSequence)->loop_memories[1], memories::current_memory);
         EXPECT_EQ(cue_sequence(kCueB, kSequence), nullptr);
     }},
    {"CLR with a typed playback number: the record of the cue the digit was pressed at is cleared",
     [](WaitsKeepTheChoice& t) { t.command(KEY_CLR); },
     [](WaitsKeepTheChoice& t) {
         t.tap(dialog_test::digit_key(kPlayback));
         t.run(140);
     },
     [](WaitsKeepTheChoice& t) {
         t.tap(KEY_ENTER);
         t.up(KEY_CLR, 60);
     },
     [] {
         EXPECT_EQ(memory_in_cue(kCueA, kPlayback), 0);
         EXPECT_EQ(memory_in_cue(kCueB, kPlayback), kMemoryB);
     }},
    {"COPY of a live playback onto another: the copy lands in the cue its destination was chosen at",
     [](WaitsKeepTheChoice& t) {
         t.copy_playback_held_to_item();
     },
     [](WaitsKeepTheChoice& t) { t.down(runtime::playback_key(kOtherPlayback), 300); },
     [](WaitsKeepTheChoice& t) {
         t.up(runtime::playback_key(kOtherPlayback), 60);
         t.up(KEY_TO_ITEM, 60);
     },
     [] {
         EXPECT_EQ(memory_in_cue(kCueA, kOtherPlayback), kMemoryA);
         EXPECT_EQ(memory_in_cue(kCueB, kOtherPlayback), 0);
     }},
    {"COPY of a live playback into a cue: the records live as TO-ITEM was pressed are copied",
     [](WaitsKeepTheChoice& t) {
         t.copy_playback_held_to_item();
         t.tap(dialog_test::digit_key(7));
     },
     [](WaitsKeepTheChoice& t) { t.down(KEY_ENTER, 300); },
     [](WaitsKeepTheChoice& t) {
         t.up(KEY_ENTER, 60);
         t.up(KEY_TO_ITEM, 60);
     },
     [] { EXPECT_EQ(memory_in_cue(playback::cue_slot_of(1, 7, 1), kPlayback), kMemoryA); }},
    {"GET held and a flash key: the memory the playback held as its key went down is recalled",
     [](WaitsKeepTheChoice& t) { t.down(KEY_GET_MEMORY, 300); },
     [](WaitsKeepTheChoice& t) { t.down(runtime::playback_key(kPlayback), 300); },
     [](WaitsKeepTheChoice& t) {
         t.up(runtime::playback_key(kPlayback), 60);
         t.up(KEY_GET_MEMORY, 60);
     },
     [] { EXPECT_EQ(memories::current_memory, kMemoryA); }},
    {"TEXT held and a flash key: the memory the playback held as its key went down is named",
     [](WaitsKeepTheChoice& t) { t.command(KEY_TEXT); },
     [](WaitsKeepTheChoice& t) {
         t.down(runtime::playback_key(kPlayback), 400);
     },
     [](WaitsKeepTheChoice& t) {
         EXPECT_EQ(ui::current_message(), "GIVE THE NAME OF MEMORY " + std::to_string(kMemoryA));
         t.up(runtime::playback_key(kPlayback), 60);
         t.tap(KEY_ESC);
         t.tap(KEY_ENTER);
         t.up(KEY_TEXT, 60);
     },
     [] {}},
};

TEST_P(WaitsKeepTheChoice, TheCommandActsOnWhatWasChosenBeforeItsWait) {
    const Row& row = kRows[GetParam()];
    SCOPED_TRACE(row.what);
    go_to_cue_a();
    row.before_choice(*this);
    run_to_follow_in(kChoiceBeforeFollow_ms);
    row.choice(*this);
    ASSERT_EQ(playback::pointcue_follow_cue, 0) << "the follow ran in the command's wait";
    row.finish(*this);
    EXPECT_EQ(ui::current_message().find("ERROR"), std::string::npos) << ui::current_message();
    row.check();
}

INSTANTIATE_TEST_SUITE_P(Rows, WaitsKeepTheChoice, ::testing::Range<size_t>(0, std::size(kRows)));

}  // namespace

