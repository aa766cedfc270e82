// The memory dialogs driven as an operator drives them on the demo rig: a
// dimmer level typed on the command line, TO-MEM with a number, the stage
// taken dark and the programmer cleared, GET with the number brings the level
// back onto the DMX output; refused numbers and ESC; the quick store onto a
// playback key; and the memory list with a stored memory's name in its cell.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "../datafiles/cue_file_bytes.h"
#include "../programmer/programmer_test_rig.h"
#include "datafiles/load_report.h"
#include "datafiles/whole_files.h"
#include "memories/commands.h"
#include "memories/memories.h"
#include "memories/memory_index.h"
#include "memories/memory_list.h"
#include "memories/memory_names.h"
#include "memories/memory_store.h"
#include "platform/colours.h"
#include "platform/graphics.h"
#include "playback/cue_tables.h"
#include "playback/key_groups.h"
#include "playback/playback_record.h"
#include "programmer/fader_panel.h"
#include "ui/value_table.h"
#include "runtime/console_flags.h"
#include "runtime/console_state.h"
#include "runtime/key_codes.h"
#include "runtime/show_tables.h"
#include "runtime/startup.h"
#include "runtime/step_log.h"
#include "setup/setup_data.h"
#include "ui/message_line.h"

namespace {

using namespace runtime::keys;

constexpr uint16_t kNotSet = 65535;
constexpr int16_t kDimmer12 = 146;       // function record of dimmer 12
constexpr int kUniverse = 2, kAddress = 58;  // where dimmer 12 goes out

class MemoryDialogs : public programmer_test::DemoRig {
protected:
    void SetUp() override {
        DemoRig::SetUp();
        clear_programmer();
    }

    static void clear_programmer() {
        std::fill_n(runtime::programmer_values, runtime::kShowRecords + 1, kNotSet);
        std::fill_n(runtime::programmer_generators, runtime::kShowGeneratorBytes + 1, uint8_t{255});
        std::fill_n(runtime::programmer_figures, runtime::kShowFigureBytes + 1, uint8_t{255});
        std::fill_n(runtime::programmer_time_set, runtime::kShowTimeSlots + 1, uint8_t{0});
    }

    void press_digits(int n) {
        for (const char c : std::to_string(n)) rig_.press(digit_key(c - '0'));
    }
    // DIMMER 12 AT percent ENTER on the dimmer command line.
    void set_dimmer_12(int percent) {
        rig_.press(KEY_DIMMER);
        press_digits(12);
        rig_.press(KEY_EDIT_VALUE);
        press_digits(percent);
        rig_.press(KEY_ENTER);
        rig_.run_ms(50);
    }
    uint8_t out() const { return rig_.dmx(kUniverse, kAddress); }

    // TO-MEM (or GET) pressed and released alone, then the number and ENTER.
    void memory_key_with_number(int16_t key, int number) {
        rig_.press(key);
        rig_.run_ms(20);
        press_digits(number);
        rig_.press(KEY_ENTER);
        rig_.run_ms(50);
    }

    static bool called(const std::string& call) {
        const auto calls = runtime::logged_calls();
        return std::find(calls.begin(), calls.end(), call) != calls.end();
    }
};

TEST_F(MemoryDialogs, StoreWithTheNumberThenGetBringsTheLevelBack) {
    set_dimmer_12(80);
    ASSERT_EQ(out(), 203);
    memory_key_with_number(KEY_TO_MEM, 12);
    EXPECT_EQ(memories::memory_used[12], 1);
    EXPECT_EQ(memories::current_memory, 12);
    EXPECT_EQ(runtime::run_flags & runtime::RUN_MEMORY_COMMAND, 0u);
    EXPECT_EQ(runtime::run_flags & (runtime::RUN_SEQUENCE_KEYS_TAKEN | runtime::RUN_PLAYBACK_KEYS_TAKEN), 0u);

    // The stage dark, the programmer cleared, another memory current.
    set_dimmer_12(0);
    ASSERT_EQ(out(), 0);
    clear_programmer();
    memories::current_memory = 1;

    memory_key_with_number(KEY_GET_MEMORY, 12);
    EXPECT_EQ(memories::current_memory, 12);
    EXPECT_EQ(runtime::programmer_values[kDimmer12], 203);
    EXPECT_EQ(out(), 203);
    EXPECT_EQ(runtime::run_flags & runtime::RUN_MEMORY_COMMAND, 0u);
}

TEST_F(MemoryDialogs, TypedOnThePcKeyboardWithTheReplaceQuestion) {
    set_dimmer_12(50);
    rig_.type("K*193");
    rig_.type("12\r");
    rig_.run_ms(100);
    ASSERT_EQ(memories::memory_used[12], 1);
    // A second store into memory 12 asks first; ENTER replaces.
    set_dimmer_12(20);
    rig_.type("K*193");
    rig_.type("12\r");
    rig_.run_ms(100);
    EXPECT_EQ(ui::current_message(), "REPLACE MEMORY 12 : ENTER=Y ESC=N");
    rig_.type("\r");
    rig_.run_ms(100);
    set_dimmer_12(0);
    clear_programmer();
    rig_.type("K*194");
    rig_.type("12\r");
    rig_.run_ms(100);
    EXPECT_EQ(out(), 50);
}

// A job replaces the programmer while REPLACE MEMORY is asked: cue 5's
// follow goes to cue 6, whose cue memory autoload recalls. The question
// stays, and ENTER stores the look the screen shows at ENTER: the faders and
// the value table were drawn anew with what the job loaded.
TEST_F(MemoryDialogs, ALookAJobLoadsDuringTheReplaceQuestionIsShownAndIsWhatEnterStores) {
    // The cue stored from the keys at the level; the level in the programmer.
    const auto store_cue = [this](int cue, int percent) -> uint16_t {
        set_dimmer_12(percent);
        const uint16_t level = runtime::programmer_values[kDimmer12];
        rig_.hold(KEY_TO_MEM, 200);
        rig_.press(KEY_CUE);
        rig_.release(KEY_TO_MEM, 100);
        EXPECT_EQ(ui::current_message(), "GIVE DESTINATION CUE");
        rig_.press(fixture_key(cue));
        rig_.press(KEY_ENTER);
        rig_.press(KEY_ENTER);
        rig_.run_ms(300);
        clear_programmer();
        return level;
    };
    rig_.press(fixture_key(12));  // dimmer 12 selected: the faders show its level
    const uint16_t cue_6_level = store_cue(6, 40);
    store_cue(5, 10);
    playback::PointcueRecord* cue_5 = playback::cue_pointcue_table[playback::cue_slot_of(1, 5, 1)];
    ASSERT_NE(cue_5, nullptr);
    cue_5->linked_cue = static_cast<int16_t>(playback::cue_slot_of(1, 6, 1));
    cue_5->link_mode = 1;  // the whole cue follows
    cue_5->hold = 30;      // 3 s after its GO
    setup::setup_data.set_u8(setup::kSetupGlobalSettings + 9, 1);  // autoload cue memories
    runtime::mode_flags |= runtime::MODE_CUE_TIMING;
    set_dimmer_12(20);
    memory_key_with_number(KEY_TO_MEM, 30);
    ASSERT_EQ(memories::memory_used[30], 1);

    rig_.press(KEY_CUE);
    rig_.press(fixture_key(5));  // GO to cue 5: its follow is armed
    rig_.press(KEY_BANK_DOWN);
    set_dimmer_12(80);  // the operator's look
    const uint16_t operators_level = runtime::programmer_values[kDimmer12];
    memory_key_with_number(KEY_TO_MEM, 30);
    ASSERT_EQ(ui::current_message(), "REPLACE MEMORY 30 : ENTER=Y ESC=N");
    rig_.run_ms(4000);
    ASSERT_EQ(playback::current_cue, 6) << "the follow went to cue 6";
    EXPECT_EQ(ui::current_message(), "REPLACE MEMORY 30 : ENTER=Y ESC=N");
    const uint16_t loaded_level = runtime::programmer_values[kDimmer12];
    ASSERT_NE(loaded_level, operators_level) << "the job replaced the programmer";

    // What the screen shows is the programmer drawn whole.
    const auto screen = [this] {
        std::vector<uint8_t> pixels;
        for (int y = 0; y < 480; ++y) {
            for (int x = 0; x < 640; ++x) pixels.push_back(rig_.pixel(x, y));
        }
        return pixels;
    };
    const std::vector<uint8_t> shown = screen();
    programmer::refresh_faders();
    ui::draw_table_cells();
    EXPECT_TRUE(shown == screen()) << "the screen at ENTER shows the programmer that ENTER stores";

    rig_.press(KEY_ENTER);
    rig_.run_ms(100);
    clear_programmer();
    memory_key_with_number(KEY_GET_MEMORY, 30);
    EXPECT_EQ(runtime::programmer_values[kDimmer12], loaded_level);
    EXPECT_EQ(loaded_level, cue_6_level);
}

// Memory 12 replaced again and again (TO-MEM 12, ENTER at the question):
// mem.dat grows by the first two copies only, also after a new start, which
// finds the place of the copy before in the file itself; that start says
// nothing of mem.dat and GET brings the last level back.
TEST_F(MemoryDialogs, AMemoryReplacedAgainAndAgainStopsGrowingMemDatAlsoAfterARestart) {
    const auto store_12 = [&](int percent) {
        set_dimmer_12(percent);
        rig_.type("K*193");
        rig_.type("12\r");
        rig_.run_ms(100);
        if (ui::current_message() == "REPLACE MEMORY 12 : ENTER=Y ESC=N") {
            rig_.type("\r");
            rig_.run_ms(100);
        }
    };
    const auto mem_dat_size = [&] { return dir_.read_file("data/mem.dat").size(); };
    store_12(10);
    store_12(20);
    const size_t size = mem_dat_size();
    for (int percent : {30, 40, 50}) {
        store_12(percent);
        EXPECT_EQ(mem_dat_size(), size) << percent;
    }

    runtime::restart_requested = 1;  // a new start of the show
    rig_.type("5");
    rig_.run_ms(2000);
    ASSERT_EQ(runtime::restart_requested, 0);
    for (const std::string& report : datafiles::load_reports()) {
        EXPECT_EQ(report.find("MEM.DAT"), std::string::npos) << report;
    }
    store_12(60);
    store_12(70);
    EXPECT_EQ(mem_dat_size(), size);
    const uint16_t stored = runtime::programmer_values[kDimmer12];
    set_dimmer_12(0);
    clear_programmer();
    memory_key_with_number(KEY_GET_MEMORY, 12);
    EXPECT_EQ(runtime::programmer_values[kDimmer12], stored);
    EXPECT_NE(stored, 0);
}

TEST_F(MemoryDialogs, GetWithEnterAloneRecallsTheCurrentMemoryAgain) {
    set_dimmer_12(80);
    memory_key_with_number(KEY_TO_MEM, 7);
    set_dimmer_12(10);  // an edit not stored
    rig_.press(KEY_GET_MEMORY);
    rig_.press(KEY_ENTER);
    rig_.run_ms(50);
    EXPECT_EQ(out(), 203);
    EXPECT_EQ(memories::current_memory, 7);
}

TEST_F(MemoryDialogs, RefusedNumbersAndEscStoreAndRecallNothing) {
    set_dimmer_12(80);
    memories::current_memory = 5;
    const uint16_t used = memories::memory_used_count;
    for (const int number : {0, 4001, 9999}) {
        SCOPED_TRACE(number);
        memory_key_with_number(KEY_TO_MEM, number);
        EXPECT_EQ(memories::memory_used_count, used);
        memory_key_with_number(KEY_GET_MEMORY, number);
        EXPECT_EQ(runtime::programmer_values[kDimmer12], 203) << "no recall: the programmer stays";
        EXPECT_EQ(memories::current_memory, 5);
    }
    // ESC after digits.
    rig_.press(KEY_TO_MEM);
    press_digits(30);
    rig_.press(KEY_ESC);
    rig_.run_ms(50);
    EXPECT_EQ(memories::memory_used[30], 0);
    rig_.press(KEY_GET_MEMORY);
    press_digits(30);
    rig_.press(KEY_ESC);
    rig_.run_ms(50);
    EXPECT_EQ(runtime::programmer_values[kDimmer12], 203);
    EXPECT_EQ(memories::current_memory, 5);
    EXPECT_EQ(memories::memory_used_count, used);
    EXPECT_EQ(runtime::run_flags & runtime::RUN_MEMORY_COMMAND, 0u);
}

// Released alone, TO-MEM and GET ask for the number in a red box with a
// green entry field, where the memory panel was.
TEST_F(MemoryDialogs, TheNumberIsAskedInARedBoxWithAGreenField) {
    for (const int16_t key : {KEY_TO_MEM, KEY_GET_MEMORY}) {
        SCOPED_TRACE(key);
        rig_.press(key);
        rig_.press(digit_key(7));
        rig_.run_ms(20);
        EXPECT_EQ(rig_.pixel(200, 290), platform::colours::kRed) << "the box";
        EXPECT_EQ(rig_.pixel(200, 306), platform::colours::kGreen) << "the entry field";
        rig_.press(KEY_ESC);
        rig_.run_ms(50);
    }
}

TEST_F(MemoryDialogs, QuickStoreOntoAPlaybackKeyWhileToMemIsHeld) {
    set_dimmer_12(80);
    runtime::clear_step_log();
    rig_.hold(KEY_TO_MEM, 20);
    rig_.press(playback_key(3));
    rig_.release(KEY_TO_MEM, 50);
    EXPECT_EQ(memories::memory_used[2501], 1) << "the playbacks' block starts at 2501";
    EXPECT_EQ(memories::current_memory, 2501);
    // The new memory goes onto playback 3 of the live cue (slot 1) with the
    // fade mode chosen on the digits: 3 is mode 2.
    EXPECT_EQ(ui::current_message(), "1=FADE CHANNELS WITH FADEPERMISSION");
    rig_.press(runtime::digit_key(3));
    rig_.run_ms(50);
    const playback::PlaybackRecord* entry = playback::cue_playback_table[3];
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->memory, 2501);
    EXPECT_EQ(entry->fade_mode, 2);

    // An empty programmer: the memory stays free and the playback is not programmed.
    clear_programmer();
    runtime::clear_step_log();
    rig_.hold(KEY_TO_MEM, 20);
    rig_.press(KEY_SEQUENCE_B);
    rig_.release(KEY_TO_MEM, 50);
    EXPECT_EQ(memories::memory_used[3001], 0);
    EXPECT_EQ(ui::current_message(), "MEMORY IS EMPTY !");
    EXPECT_EQ(playback::cue_sequence_table[2], nullptr) << "sequence B of the live cue stays empty";
}

// The blocks come from the show settings "AUTOMATIC PLAYBACK-MEMORIES" and
// "AUTOMATIC SEQUENCE-MEMORIES FROM" in the setup, not fixed values.
TEST_F(MemoryDialogs, QuickStoreSearchesFromTheSetupsBlocks) {
    setup::setup_data.set_u8(setup::kSetupQuickStorePlaybacks, 2);
    setup::setup_data.set_u8(setup::kSetupQuickStoreSequences, 3);
    set_dimmer_12(80);
    rig_.hold(KEY_TO_MEM, 20);
    rig_.press(playback_key(3));
    rig_.release(KEY_TO_MEM, 50);
    rig_.press(KEY_ENTER);  // the fade mode shown
    rig_.run_ms(50);
    EXPECT_EQ(memories::memory_used[501], 1) << "block 2 starts at 501";
    EXPECT_EQ(memories::memory_used[2501], 0);
    EXPECT_EQ(memories::current_memory, 501);

    set_dimmer_12(90);
    rig_.hold(KEY_TO_MEM, 20);
    rig_.press(KEY_SEQUENCE_B);
    rig_.release(KEY_TO_MEM, 50);
    rig_.run_ms(50);
    EXPECT_EQ(memories::memory_used[1001], 1) << "block 3 starts at 1001";
    EXPECT_EQ(memories::memory_used[3001], 0);
    EXPECT_EQ(memories::current_memory, 1001);
}

TEST_F(MemoryDialogs, AFlashKeyHeldBeforeToMemCountsOnlyWhenPressedAgain) {
    set_dimmer_12(80);
    runtime::clear_step_log();
    rig_.hold(playback_key(5), 20);
    rig_.hold(KEY_TO_MEM, 20);
    rig_.run_ms(50);
    EXPECT_EQ(memories::memory_used[2501], 0);
    rig_.release(playback_key(5), 20);
    rig_.hold(playback_key(5), 20);
    rig_.release(playback_key(5), 20);
    rig_.release(KEY_TO_MEM, 50);
    rig_.press(KEY_ENTER);  // the fade mode shown
    rig_.run_ms(50);
    EXPECT_EQ(memories::memory_used[2501], 1);
    const playback::PlaybackRecord* entry = playback::cue_playback_table[5];
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->memory, 2501);
}

TEST_F(MemoryDialogs, GetPicksTheMemoryOfAProgrammedPlayback) {
    set_dimmer_12(80);
    memory_key_with_number(KEY_TO_MEM, 40);
    set_dimmer_12(0);
    clear_programmer();
    playback::playback_table[9].flags = 1;
    playback::playback_table[9].memory = 40;
    rig_.hold(KEY_GET_MEMORY, 20);
    rig_.press(playback_key(9));
    rig_.release(KEY_GET_MEMORY, 50);
    EXPECT_EQ(memories::current_memory, 40);
    EXPECT_EQ(out(), 203);
    EXPECT_EQ(ui::current_message().find("GIVE"), std::string::npos) << "no number asked after a pick";
}

// A disk with no room left: a store that would grow mem.dat says so with the
// file's name, and the memory stays as the file holds it; a store that fits
// its record's place still goes in.
TEST_F(MemoryDialogs, AStoreTheFullDiskRefusesIsReportedAndLeavesTheMemoryAsOnDisk) {
    const auto count_on_disk = [this](int m) {
        const std::vector<uint8_t> file = dir_.read_file("data/mem.dat");
        const size_t at = 12 + static_cast<size_t>(m - 1) * 33 + 29;
        return static_cast<int32_t>(file.at(at) | file.at(at + 1) << 8 | file.at(at + 2) << 16 | file.at(at + 3) << 24);
    };
    set_dimmer_12(80);
    memory_key_with_number(KEY_TO_MEM, 12);
    ASSERT_EQ(memories::memory_used[12], 1);
    const int32_t items_12 = memories::memory_index[12].count;
    const uint16_t used = memories::memory_used_count;

    // ENTER held: the report shows while its beep sounds, and stays on the
    // line after the command (not the state of the current memory).
    const auto enter_and_see = [this](const std::string& text) {
        rig_.hold(KEY_ENTER);
        const bool seen = rig_.run_until([&] { return std::string(ui::current_message()) == text; }, 3000);
        rig_.release(KEY_ENTER, 50);
        return seen;
    };
    rig_.machine().dos.drive_c_room_bytes = 0;
    set_dimmer_12(50);
    rig_.press(KEY_TO_MEM);
    rig_.run_ms(20);
    press_digits(13);
    EXPECT_TRUE(enter_and_see("ERROR SAVING MEM.DAT"));
    rig_.run_ms(2500);
    EXPECT_EQ(ui::current_message(), "ERROR SAVING MEM.DAT");
    EXPECT_EQ(memories::current_memory, 12);
    EXPECT_EQ(memories::memory_used[13], 0);
    EXPECT_EQ(memories::memory_items[13], nullptr);
    EXPECT_EQ(memories::memory_used_count, used);
    EXPECT_EQ(count_on_disk(13), 0);

    // Memory 12 with one more item (a generator byte) would need a new place: refused, the old list stays.
    runtime::programmer_generators[1] = 20;
    memory_key_with_number(KEY_TO_MEM, 12);
    EXPECT_TRUE(enter_and_see("ERROR SAVING MEM.DAT"));  // replace
    EXPECT_EQ(memories::memory_index[12].count, items_12);
    EXPECT_EQ(count_on_disk(12), items_12);
    set_dimmer_12(0);
    clear_programmer();
    memory_key_with_number(KEY_GET_MEMORY, 12);
    EXPECT_EQ(out(), 203);

    // The same number of items needs room too: the old record stays whole
    // until the entry switches to the new one.
    set_dimmer_12(40);
    memory_key_with_number(KEY_TO_MEM, 12);
    EXPECT_TRUE(enter_and_see("ERROR SAVING MEM.DAT"));
    set_dimmer_12(0);
    clear_programmer();
    memory_key_with_number(KEY_GET_MEMORY, 12);
    EXPECT_EQ(out(), 203);

    // With room again the replace goes in.
    rig_.machine().dos.drive_c_room_bytes = -1;
    set_dimmer_12(40);
    memory_key_with_number(KEY_TO_MEM, 12);
    rig_.press(KEY_ENTER);
    rig_.run_ms(50);
    EXPECT_NE(ui::current_message(), "ERROR SAVING MEM.DAT");
    set_dimmer_12(0);
    clear_programmer();
    memory_key_with_number(KEY_GET_MEMORY, 12);
    EXPECT_EQ(out(), 101);
}

// On the cue screen, every kind of store TO-MEM makes, refused: once ENTER
// (or the key that chose the target) is let go, which ends the error beep,
// and the beep's time has passed, the message line still says why, whole;
// the cue screen stays with its cue panel drawn again. The stores say that
// they refused: a wiped message (the state of the current memory or cue
// drawn over it) fails here.
TEST_F(MemoryDialogs, ARefusedStoreOnTheCueScreenKeepsItsErrorOnTheMessageLine) {
    struct Store {
        const char* what;
        void (*keys)(rig::Rig&);
        const char* said;
    };
    static const auto full_disk = [](rig::Rig& r) { r.machine().dos.drive_c_room_bytes = 0; };
    static const auto program_cue = [](rig::Rig& r, int cue) {
        r.hold(KEY_TO_MEM, 100);
        r.press(KEY_CUE);
        r.release(KEY_TO_MEM, 100);
        r.press(runtime::fixture_key(cue));
        r.press(KEY_ENTER);
        r.run_ms(50);
        ASSERT_EQ(ui::current_message(), "PROGRAM POINTCUE (ESC=CANCEL)");
        r.press(KEY_ENTER);
    };
    static const auto quick_store = [](rig::Rig& r, int16_t target) {
        r.hold(KEY_TO_MEM, 20);
        r.press(target);
        r.release(KEY_TO_MEM, 50);
    };
    const Store stores[] = {
        {"memory 13",
         [](rig::Rig& r) {
             full_disk(r);
             r.press(KEY_TO_MEM);
             r.run_ms(20);
             r.press(KEY_DIGIT_1);
             r.press(KEY_DIGIT_3);
             r.press(KEY_ENTER);
         },
         "ERROR SAVING MEM.DAT"},
        {"point cue 5",
         [](rig::Rig& r) {
             full_disk(r);
             program_cue(r, 5);
         },
         "ERROR SAVING MEMCUES.DAT"},
        {"the shown cue's memory replaced",
         [](rig::Rig& r) {
             program_cue(r, 6);  // stored: the programmer now shows cue 6
             r.run_ms(300);
             ASSERT_EQ(playback::cue_header_table[static_cast<size_t>(playback::cue_slot_of(1, 6, 1))].programmed, 1);
             full_disk(r);
             r.press(KEY_TO_MEM);
             r.run_ms(20);
             r.press(KEY_ENTER);
             r.run_ms(50);
             ASSERT_EQ(ui::current_message(), "REPLACE CUE 1.6 : ENTER=Y ESC=N");
             r.press(KEY_ENTER);
         },
         "ERROR SAVING MEMCUES.DAT"},
        {"quick store onto playback 3",
         [](rig::Rig& r) {
             full_disk(r);
             quick_store(r, runtime::playback_key(3));
         },
         "ERROR SAVING MEM.DAT"},
        {"quick store onto sequence B",
         [](rig::Rig& r) {
             full_disk(r);
             quick_store(r, KEY_SEQUENCE_B);
         },
         "ERROR SAVING CUESEQ.DAT"},
        {"quick store with every memory used",
         [](rig::Rig& r) {
             const auto used_before = memories::memory_used;
             std::fill(memories::memory_used.begin() + 1, memories::memory_used.end(), uint8_t{1});
             quick_store(r, runtime::playback_key(4));
             memories::memory_used = used_before;
         },
         "NO FREE MEMS LEFT !"},
        {"quick store of an empty programmer",
         [](rig::Rig& r) {
             clear_programmer();
             quick_store(r, runtime::playback_key(4));
         },
         "MEMORY IS EMPTY !"},
    };
    set_dimmer_12(50);
    for (const Store& store : stores) {
        SCOPED_TRACE(store.what);
        rig_.machine().dos.drive_c_room_bytes = -1;
        rig_.press(KEY_CUE);
        rig_.run_ms(300);
        ASSERT_NE(runtime::mode_flags & runtime::MODE_CUE_SCREEN, 0u);
        store.keys(rig_);
        rig_.run_ms(3000);
        EXPECT_EQ(ui::current_message(), store.said);
        EXPECT_NE(runtime::mode_flags & runtime::MODE_CUE_SCREEN, 0u);
        EXPECT_EQ(runtime::run_flags & runtime::RUN_MEMORY_COMMAND, 0u);
    }
    rig_.machine().dos.drive_c_room_bytes = -1;
    EXPECT_EQ(memories::memory_used[13], 0);
    EXPECT_EQ(memories::memory_used[2501], 0) << "the playbacks' block";
    EXPECT_EQ(memories::memory_used[3001], 0) << "the sequences' block";
    EXPECT_EQ(playback::cue_header_table[static_cast<size_t>(playback::cue_slot_of(1, 5, 1))].programmed, 0);
}

// A damaged mem.dat, memcues.dat or memthrsh.dat (cut to its first half)
// met with the disk full at the start: no copy can be kept, so the start
// says the file is left as it was, and no store writes into it while its
// copy can't be made (the store is refused and says why). Once there is
// room, the next store keeps the copy first, then writes. Cue 2's point
// cue names cue memory 1500, which memcues.dat cut short has lost: the point
// cue lets it go in memory, and cuemem.dat is held the same way.
class DamagedOnAFullDisk : public MemoryDialogs {
protected:
    void fit_hardware() override {
        for (const char* name : {"data/mem.dat", "data/memcues.dat", "data/memthrsh.dat"}) {
            std::vector<uint8_t> bytes = dir_.read_file(name);
            bytes.resize(bytes.size() / 2);
            dir_.write_file(name, bytes);
        }
        datafiles_test::CueFileBytes cuemem(datafiles::kPointcueFile);
        playback::PointcueRecord cue_2;
        cue_2.flags = playback::CUE_RECORD_IN_CUE;
        cue_2.point_memory = 1500;
        cuemem.add(2, datafiles_test::pointcue_bytes(cue_2));
        dir_.write_file("data/cuemem.dat", cuemem.bytes);
        rig_.machine().dos.drive_c_room_bytes = 0;
    }
};

TEST_F(DamagedOnAFullDisk, IsNotWrittenIntoUntilItsCopyIsKept) {
    struct Held {
        const char* file;  // in data\, its copy NAME.K01 beside it
        const char* reported;
    };
    struct Store {
        std::vector<Held> files;  // the files the store writes, each held
        const char* refused;      // the file the refused store names (null: the screen it leaves draws over it)
        void (*keys)(rig::Rig&);
    };
    const Store stores[] = {
        {{{"mem.dat", "MEM.DAT: CUT SHORT AFTER ENTRY "}}, "MEM.DAT",
         [](rig::Rig& r) {
             r.press(KEY_TO_MEM);
             r.run_ms(20);
             r.press(KEY_DIGIT_1);
             r.press(runtime::digit_key(6));
             r.press(KEY_ENTER);
         }},
        // A point cue store writes memcues.dat and cuemem.dat.
        {{{"memcues.dat", "MEMCUES.DAT: CUT SHORT AFTER ENTRY "},
          {"cuemem.dat", "CUEMEM.DAT: 1 POINT CUE NAMES A CUE MEMORY NOT IN USE"}},
         "MEMCUES.DAT",
         [](rig::Rig& r) {
             r.press(KEY_CUE);
             r.run_ms(300);
             r.hold(KEY_TO_MEM, 100);
             r.press(KEY_CUE);
             r.release(KEY_TO_MEM, 100);
             r.press(runtime::fixture_key(5));
             r.press(KEY_ENTER);
             r.run_ms(50);
             r.press(KEY_ENTER);
         }},
        // Threshold 60, behind the cut: fixture 1's intensity at 50 %, named when stored.
        {{{"memthrsh.dat", "MEMTHRSH.DAT: CUT SHORT AFTER ENTRY "}}, nullptr,
         [](rig::Rig& r) {
             r.hold(KEY_EDIT_ITEM, 20);
             r.press(KEY_THRESHOLD);
             r.release(KEY_EDIT_ITEM, 50);
             r.press(runtime::fixture_key(60));
             r.press(runtime::fixture_key(1));
             r.press(runtime::fader_key(14));
             r.press(KEY_EDIT_VALUE);
             r.press(runtime::digit_key(5));
             r.press(KEY_DIGIT_0);
             r.press(KEY_ENTER);
             r.press(KEY_THRESHOLD);
             r.run_ms(300);
             if (std::string(ui::current_message()).starts_with("GIVE THE NAME")) r.type("SIXTY\r");
         }},
    };
    const std::vector<std::string> reports = datafiles::load_reports();
    set_dimmer_12(50);
    for (const Store& store : stores) {
        SCOPED_TRACE(store.files.front().file);
        std::vector<std::vector<uint8_t>> damaged;
        for (const Held& held : store.files) {
            const std::string file = std::string("data/") + held.file;
            const auto report = std::find_if(reports.begin(), reports.end(), [&](const std::string& text) {
                return text.starts_with(held.reported);
            });
            ASSERT_NE(report, reports.end()) << ::testing::PrintToString(reports);
            EXPECT_TRUE(report->ends_with(", FILE LEFT AS IT WAS")) << *report;
            ASSERT_FALSE(dir_.has_file(file.substr(0, file.size() - 3) + "k01"));
            damaged.push_back(dir_.read_file(file));
        }

        rig_.machine().dos.drive_c_room_bytes = 0;
        store.keys(rig_);
        rig_.run_ms(3000);
        if (store.refused != nullptr) {
            EXPECT_EQ(ui::current_message(), "ERROR SAVING " + std::string(store.refused) + ": FILE LEFT AS IT WAS (NO COPY KEPT)");
        }
        for (size_t i = 0; i < store.files.size(); ++i) {
            const std::string file = std::string("data/") + store.files[i].file;
            EXPECT_EQ(dir_.read_file(file), damaged[i]) << file << " written into with no copy kept";
            EXPECT_FALSE(dir_.has_file(file.substr(0, file.size() - 3) + "k01")) << file;
        }

        rig_.machine().dos.drive_c_room_bytes = -1;  // room made
        rig_.press(KEY_ESC);
        rig_.run_ms(300);
        store.keys(rig_);
        rig_.run_ms(3000);
        EXPECT_FALSE(std::string(ui::current_message()).starts_with("ERROR SAVING")) << ui::current_message();
        for (size_t i = 0; i < store.files.size(); ++i) {
            const std::string file = std::string("data/") + store.files[i].file;
            const std::string copy = file.substr(0, file.size() - 3) + "k01";
            ASSERT_TRUE(dir_.has_file(copy)) << copy;
            EXPECT_EQ(dir_.read_file(copy), damaged[i]) << copy;
            EXPECT_NE(dir_.read_file(file), damaged[i]) << file << ": the store went in";
        }
        rig_.press(KEY_ESC);
        rig_.run_ms(300);
    }
}

// ------------------------------------------------------------------ the memory list

class MemoryList : public MemoryDialogs {
protected:
    platform::Graphics& graphics() { return rig_.machine().graphics; }
    bool drew(const std::string& line) {
        const std::vector<std::string> log = graphics().call_log();
        return std::find(log.begin(), log.end(), line) != log.end();
    }
    static std::string text_at(int x, int y, const std::string& text) {
        return "_outtextxy(" + std::to_string(x) + "," + std::to_string(y) + ",\"" + text + "\")";
    }
};

TEST_F(MemoryList, AStoredMemorysNameAppearsInItsCell) {
    set_dimmer_12(80);
    memory_key_with_number(KEY_TO_MEM, 12);
    ASSERT_TRUE(memories::set_memory_name(12, "RED WASH"));
    runtime::programmer_values[kDimmer12] = 100;
    ASSERT_TRUE(memories::store_memory_confirmed(30));  // used, no name
    graphics().clear_call_log();
    memories::draw_memory_list(1);
    EXPECT_NE(runtime::option_flags & runtime::OPT_MEMORY_LIST, 0u);
    // Entry 12 sits in the first column, entry 30 in the second.
    EXPECT_TRUE(drew(text_at(234, 371, "  12")));
    EXPECT_TRUE(drew(text_at(262, 371, "RED WASH")));
    EXPECT_TRUE(drew(text_at(395, 311, "*")));
    EXPECT_TRUE(drew(text_at(367, 321, "  31")));
    EXPECT_FALSE(drew(text_at(395, 321, "*"))) << "a free memory shows no mark";
    EXPECT_TRUE(drew(text_at(267, 246, "MEMORIES")));
    // The highlight moves from memory 30 to the recalled memory 12.
    memories::make_current_memory(30);
    EXPECT_EQ(rig_.pixel(494, 317), 2);
    rig_.press(KEY_GET_MEMORY);
    press_digits(12);
    rig_.press(KEY_ENTER);
    rig_.run_ms(50);
    EXPECT_EQ(memories::current_memory, 12);
    EXPECT_EQ(rig_.pixel(361, 377), 2);
    EXPECT_EQ(rig_.pixel(494, 317), 0) << "memory 30 back to a normal cell";
}

TEST_F(MemoryList, PagesFollowTheCurrentMemoryAndTheLastPageIsShort) {
    memories::draw_memory_list(1);
    graphics().clear_call_log();
    memories::current_memory = 5;
    memories::recall_memory(141, 1);
    EXPECT_EQ(memories::memory_list_page, 3);
    EXPECT_TRUE(drew(text_at(234, 261, " 141")));
    EXPECT_EQ(rig_.pixel(300, 265), 2) << "entry 1 of the first column highlighted";
    graphics().clear_call_log();
    memories::draw_memory_list(58);
    EXPECT_TRUE(drew(text_at(234, 351, "4000")));
    const std::vector<std::string> log = graphics().call_log();
    const auto in_column = [&](const std::string& x) {
        return std::count_if(log.begin(), log.end(), [&](const std::string& c) { return c.rfind("_outtextxy(" + x + ",", 0) == 0; });
    };
    EXPECT_EQ(in_column("234"), 10) << "memories 3991 to 4000";
    EXPECT_EQ(in_column("367"), 0);
    EXPECT_EQ(in_column("500"), 0);

    // While another panel occupies the area the page follows, nothing is drawn.
    runtime::option_flags &= ~runtime::OPT_MEMORY_LIST;
    graphics().clear_call_log();
    memories::recall_memory(500, 1);
    EXPECT_EQ(memories::memory_list_page, 8);
    EXPECT_FALSE(drew(text_at(234, 261, " 491")));
}

}  // namespace
