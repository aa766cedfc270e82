// Storing and recalling memories on the demo rig: the packing order and what
// is never packed, freeing by an empty store, the quick-store search, recall
// with references resolved for the setters only, and refused numbers.
#include "memories/memory_store.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "../programmer/programmer_test_rig.h"
#include "memcheck/memcheck.h"
#include "memories/commands.h"
#include "memories/cue_memories.h"
#include "memories/memories.h"
#include "memories/memory_index.h"
#include "memories/presets.h"
#include "playback/playback_record.h"
#include "runtime/console_flags.h"
#include "runtime/console_state.h"
#include "runtime/fixture_tables.h"
#include "runtime/key_codes.h"
#include "runtime/show_tables.h"
#include "runtime/step_log.h"
#include "setup/setup_data.h"
#include "sync/sync_services.h"
#include "ui/memory_access.h"
#include "ui/message_line.h"
#include "ui/panels.h"

namespace {

// The programmer's "not set" level for a record; a playback that reloads an emptied memory shows
// it in its layer, as the free-memory test checks.
constexpr uint16_t kNotSet = 65535;

// Each test runs on the demo rig and starts from an empty programmer, so a store packs only what
// the test itself puts there.
class MemoryStore : public programmer_test::DemoRig {
protected:
    void SetUp() override {
        DemoRig::SetUp();
        clear_programmer();
    }

    // Each array is filled from index 0 through its count, one entry more than the count, because
    // records, parameters and slots are numbered from 1. Generators and figures use 255 for unset.
    // programmer_times is left as it is: only a time flag of 1 gets a time stored, so the flags
    // alone are cleared.
    static void clear_programmer() {
        std::fill_n(runtime::programmer_values, runtime::kShowRecords + 1, kNotSet);
        std::fill_n(runtime::programmer_generators, runtime::kShowGeneratorBytes + 1, uint8_t{255});
        std::fill_n(runtime::programmer_figures, runtime::kShowFigureBytes + 1, uint8_t{255});
        std::fill_n(runtime::programmer_time_set, runtime::kShowTimeSlots + 1, uint8_t{0});
    }

    // Gives a memory's packed list as (kind, index, value) triples in stored order. A memory with
    // no list gives an empty vector, so a freed memory compares equal to {}.
    static std::vector<std::array<int, 3>> items(int m) {
        std::vector<std::array<int, 3>> out;
        const int32_t count = memories::memory_index[static_cast<size_t>(m)].count;
        const datafiles::MemoryItem* list = memories::memory_items[static_cast<size_t>(m)];
        for (int32_t k = 0; list != nullptr && k < count; ++k) out.push_back({list[k].kind, list[k].index, list[k].value});
        return out;
    }

    // True when the step log holds a call with exactly this text.
    static bool called(const std::string& call) {
        const auto calls = runtime::logged_calls();
        return std::find(calls.begin(), calls.end(), call) != calls.end();
    }

    // Answers the replace question with key after a short while.
    void answer_with(int16_t key) {
        // The hold and release are scheduled before the store is called, so the key arrives while
        // store_memory_confirmed is asking its question, 30 ms and 80 ms into it.
        rig_.at(30, [this, key] { rig_.hold(key); });
        rig_.at(80, [this, key] { rig_.release(key); });
    }
};

TEST_F(MemoryStore, PackingOrderAndWhatIsNeverPacked) {
    runtime::programmer_values[5] = 0;      // level 0 is a set value
    runtime::programmer_values[3] = 1005;   // a preset reference stays a reference
    // The generator index is (record - 1) * 6 + parameter, here 1 * 6 + 3 = 9. The figure index
    // below uses 10 parameters per fixture, and the time index uses 15 slots per record.
    runtime::programmer_generators[(2 - 1) * 6 + 3] = 7;       // record 2, MODE
    runtime::programmer_figures[(2 - 1) * 10 + 1] = 50;        // fixture 2, X-SWING
    runtime::programmer_figures[(13 - 1) * 10 + 1] = 9;        // fixture 13: beyond the 12 patched
    runtime::programmer_times[(4 - 1) * 15 + 7] = 33;          // record 4, slot 7, set by hand
    runtime::programmer_time_set[(4 - 1) * 15 + 7] = 1;
    runtime::programmer_times[(4 - 1) * 15 + 8] = 44;
    runtime::programmer_time_set[(4 - 1) * 15 + 8] = 2;        // flag 2: not stored
    runtime::programmer_times[(4 - 1) * 15 + 9] = 99;          // flag 0: not stored
    // Kept so the test can show that storing into a free memory adds exactly one to the used
    // count.
    const uint16_t used_before = memories::memory_used_count;
    // Playback 1 runs memory 12: the store reloads it.
    playback::playback_table[1].flags = playback::kProgrammed;
    playback::playback_table[1].memory = 12;
    ASSERT_TRUE(memories::store_memory_confirmed(12));
    // Values come first in record order (3 before 5), then generators, figures and times. Record
    // 2's generator parameter 3 is expected as kind 30, fixture 2's figure parameter 1 as kind
    // 100, and record 4's time slot 7 as kind 207. The fixture-13 figure and the times flagged 2
    // and 0 are absent.
    const std::vector<std::array<int, 3>> expected = {
        {0, 3, 1005}, {0, 5, 0}, {30, 2, 7}, {100, 2, 50}, {207, 4, 33}};
    EXPECT_EQ(items(12), expected);
    EXPECT_EQ(memories::memory_used[12], 1);
    EXPECT_EQ(memories::memory_used_count, used_before + 1);
    // Playback 1 reloaded memory 12 into its layer. The reference 1005 arrives there unresolved,
    // and level 0 arrives as a set value.
    EXPECT_EQ(runtime::layer_values[1][3], 1005);
    EXPECT_EQ(runtime::layer_values[1][5], 0);
    EXPECT_EQ(runtime::layer_generators[1][(2 - 1) * 6 + 3], 7);
}

// A store packs the programmer as the repack of the same arrays does, kind
// by kind, to the last parameter of the last record and fixture the console
// has (every entry of the programmer set or not at random).
TEST_F(MemoryStore, AStorePacksAsTheRepackOfTheSameArrays) {
    // A fixed seed makes the random fill the same on every run. Bit 16 of each step of the linear
    // congruential generator decides whether an entry is set.
    uint32_t seed = 7;
    auto set_at_random = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return ((seed >> 16) & 1u) != 0;
    };
    for (size_t i = 1; i <= runtime::kShowRecords; ++i) {
        runtime::programmer_values[i] = set_at_random() ? static_cast<uint16_t>(i % 256) : kNotSet;
    }
    for (size_t i = 1; i <= runtime::kShowGeneratorBytes; ++i) {
        runtime::programmer_generators[i] = set_at_random() ? static_cast<uint8_t>(i % 200) : uint8_t{255};
    }
    for (size_t i = 1; i <= runtime::kShowFigureBytes; ++i) {
        runtime::programmer_figures[i] = set_at_random() ? static_cast<uint8_t>(i % 100) : uint8_t{255};
    }
    for (size_t i = 1; i <= runtime::kShowTimeSlots; ++i) {
        // Every slot gets a time, so the flag alone decides what is packed.
        runtime::programmer_times[i] = static_cast<uint16_t>(i % 600);
        runtime::programmer_time_set[i] = set_at_random() ? 1 : 0;
    }
    const int records = runtime::function_record_count;
    const int fixtures = setup::fixture_count;
    // These three entries are set whatever the coin gave, so the last parameter of the last record
    // and fixture is always present to test the upper bound of the packing loops.
    runtime::programmer_generators[static_cast<size_t>(records) * 6] = 60;    // the last record's parameter 6
    runtime::programmer_figures[static_cast<size_t>(fixtures) * 10] = 190;    // the last fixture's parameter 10
    runtime::programmer_time_set[static_cast<size_t>(records) * 15] = 1;      // the last record's slot 15
    ASSERT_TRUE(memories::pack_memory(30, runtime::programmer_values, runtime::programmer_generators,
                                      runtime::programmer_figures, runtime::programmer_times,
                                      runtime::programmer_time_set));
    // The repack receives the record and fixture counts that the store takes from the show. Its
    // list is copied into expected before mc_free_at releases it.
    const ui::PackResult repacked =
        ui::pack_work_arrays(runtime::programmer_values, runtime::programmer_generators, runtime::programmer_figures,
                             runtime::programmer_times, runtime::programmer_time_set, records, fixtures);
    std::vector<std::array<int, 3>> expected;
    for (size_t k = 0; k < repacked.count; ++k) {
        expected.push_back({repacked.items[k].kind, repacked.items[k].index, repacked.items[k].value});
    }
    memcheck::mc_free_at(repacked.items, __FILE__, __LINE__);
    // Guards against a comparison that passes only because both lists are nearly empty.
    EXPECT_GT(expected.size(), 100u);
    EXPECT_EQ(items(30), expected);
    const std::vector<std::array<int, 3>> stored = items(30);
    // The forced entries are expected as kind 60 at the last record and kind 190 at the last
    // fixture, each carrying its own value.
    EXPECT_NE(std::find(stored.begin(), stored.end(), std::array<int, 3>{60, records, 60}), stored.end());
    EXPECT_NE(std::find(stored.begin(), stored.end(), std::array<int, 3>{190, fixtures, 190}), stored.end());
}

TEST_F(MemoryStore, EmptyProgrammerIntoANamedMemoryFreesIt) {
    runtime::programmer_values[9] = 100;
    playback::playback_table[1].flags = playback::kProgrammed;
    playback::playback_table[1].memory = 12;
    ASSERT_TRUE(memories::store_memory_confirmed(12));
    // The name is written straight into the index so the test can check that freeing clears it.
    std::strcpy(memories::memory_index[12].name.data(), "WASH LOOK");
    const uint16_t used = memories::memory_used_count;

    // ESC keeps everything.
    clear_programmer();
    answer_with(runtime::KEY_ESC);
    // With ESC the store returns false, and list, flag, count and playback 1's layer all keep
    // memory 12's one item.
    EXPECT_FALSE(memories::store_memory_confirmed(12));
    EXPECT_EQ(memories::memory_used[12], 1);
    EXPECT_EQ(items(12).size(), 1u);
    EXPECT_EQ(runtime::layer_values[1][9], 100);

    runtime::clear_step_log();
    answer_with(runtime::KEY_ENTER);
    // With ENTER the memory is freed entirely: flag 0, no list, count 0, an empty name, one memory
    // fewer in use, and playback 1 reloaded to not-set.
    ASSERT_TRUE(memories::store_memory_confirmed(12));
    EXPECT_EQ(memories::memory_used[12], 0);
    EXPECT_EQ(memories::memory_items[12], nullptr);
    EXPECT_EQ(memories::memory_index[12].count, 0);
    EXPECT_EQ(memories::memory_index[12].name[0], '\0');
    EXPECT_EQ(memories::memory_used_count, used - 1);
    EXPECT_EQ(runtime::layer_values[1][9], 65535) << "playback 1 reloaded the emptied memory";
}

// Building the new list fails: the memory keeps list, flag, count and file entry.
TEST_F(MemoryStore, AllocationFailureLeavesTheMemoryAsItWas) {
    runtime::programmer_values[9] = 100;
    playback::playback_table[1].flags = playback::kProgrammed;
    playback::playback_table[1].memory = 20;
    // The first store gives memory 20 a list for the failed repack to keep.
    ASSERT_TRUE(memories::store_memory_confirmed(20));
    const auto before = items(20);
    const uint16_t used = memories::memory_used_count;
    // Record 10 is added so that a successful pack would have changed the list and reached
    // playback 1.
    runtime::programmer_values[10] = 30;
    runtime::clear_step_log();
    const auto allocator = runtime::show_table_allocator;
    // This allocator always returns null, so building the new list fails. It is restored right
    // after the single pack_memory call, so nothing else in the test meets it.
    runtime::show_table_allocator = [](size_t, const char*, unsigned) -> void* { return nullptr; };
    const bool packed = memories::pack_memory(20, runtime::programmer_values, runtime::programmer_generators,
                                              runtime::programmer_figures, runtime::programmer_times,
                                              runtime::programmer_time_set);
    runtime::show_table_allocator = allocator;
    EXPECT_FALSE(packed);
    EXPECT_EQ(items(20), before);
    EXPECT_EQ(memories::memory_used[20], 1);
    EXPECT_EQ(memories::memory_used_count, used);
    EXPECT_EQ(runtime::layer_values[1][10], 65535) << "no reload: playback 1 keeps the stored memory";
    EXPECT_EQ(runtime::layer_values[1][9], 100);
    EXPECT_EQ(memories::find_quick_store_memory(1), 1) << "memory 20 is not offered as free";
}

TEST_F(MemoryStore, QuickStoreSearchAndWrap) {
    struct Case {
        const char* name;
        std::vector<std::pair<int, int>> used;  // ranges
        uint8_t block;
        int expected;
    };
    // Each case marks memories used from inclusive ranges and expects the number the quick-store
    // search returns, 0 when none is free. For example, block 7 with 3001-4000 used reaches the
    // end without a free memory and wraps to 1.
    const std::vector<Case> cases = {
        {"1-16 and 2501-4000 used, block 6", {{1, 16}, {2501, 4000}}, 6, 17},
        {"block 1 needs no wrap", {{1, 16}}, 1, 17},
        {"3001-4000 used, block 7 wraps to 1", {{3001, 4000}}, 7, 1},
        {"block 7 finds 3001", {{1, 3000}}, 7, 3001},
        {"all used", {{1, 4000}}, 6, 0},
        {"block 0 counts as 1", {{1, 2}}, 0, 3},
        {"block 200 counts as 1", {}, 200, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        memories::memory_used.fill(0);
        for (const auto& [from, to] : c.used) {
            for (int m = from; m <= to; ++m) memories::memory_used[static_cast<size_t>(m)] = 1;
        }
        EXPECT_EQ(memories::find_quick_store_memory(c.block), c.expected);
    }
    memories::memory_used.fill(0);
}

TEST_F(MemoryStore, RecallResolvesPresetsForTheSettersOnly) {
    runtime::programmer_values[3] = 1005;
    runtime::programmer_times[(4 - 1) * 15 + 7] = 33;
    runtime::programmer_time_set[(4 - 1) * 15 + 7] = 1;
    ASSERT_TRUE(memories::store_memory_confirmed(7));
    static std::array<uint16_t, runtime::kShowRecords + 1> preset5;
    preset5.fill(kNotSet);
    preset5[3] = 120;
    memories::value_preset_table[5] = preset5.data();
    clear_programmer();
    runtime::programmer_time_set[(1 - 1) * 15 + 2] = 1;  // an old time flag: gone after the recall
    // The recall puts the stored items back into the programmer and sets the memory's time slots
    // again.
    memories::recall_memory(7, 1);
    memories::value_preset_table[5] = nullptr;
    EXPECT_EQ(runtime::programmer_values[3], 1005);
    // The programmer keeps the reference 1005, while layer 0 receives the resolved level 120 from
    // slot 5, record 3.
    EXPECT_EQ(runtime::layer_values[0][3], 120);
    EXPECT_EQ(memories::current_memory, 7);
    EXPECT_EQ(runtime::programmer_times[(4 - 1) * 15 + 7], 33);
    EXPECT_EQ(runtime::programmer_time_set[(4 - 1) * 15 + 7], 1);
    EXPECT_EQ(runtime::programmer_time_set[(1 - 1) * 15 + 2], 0);
    // A time flag that the memory does not hold is cleared, and its time goes back to 20.
    EXPECT_EQ(runtime::programmer_times[(1 - 1) * 15 + 2], 20) << "FADE IN back to the default";

    // Preset 5 deleted: nothing is sent, the programmer keeps the reference.
    runtime::layer_values[0][3] = 44;
    memories::recall_memory(7, 1);
    EXPECT_EQ(runtime::programmer_values[3], 1005);
    EXPECT_EQ(runtime::layer_values[0][3], 44);
}

TEST_F(MemoryStore, RecallOfAFreeMemoryClearsTheProgrammerAndSendsNothing) {
    runtime::programmer_values[9] = 77;
    runtime::layer_values[0][9] = 77;
    // Memory 300 was never stored: the recall empties the programmer and makes 300 current, but
    // leaves layer 0 at 77.
    memories::recall_memory(300, 1);
    EXPECT_EQ(runtime::programmer_values[9], kNotSet);
    EXPECT_EQ(runtime::layer_values[0][9], 77);
    EXPECT_EQ(memories::current_memory, 300);
}

TEST_F(MemoryStore, TimecodeRecallWhileRecordingKeepsTheCurrentMemory) {
    memories::current_memory = 5;
    // Mode 2 is set only around this one call and reset before the check.
    synchro::timecode_mode = 2;
    memories::recall_memory(9, 0);
    synchro::timecode_mode = 0;
    EXPECT_EQ(memories::current_memory, 5);
}

// The operator's recalls (NEXT, LAST, GET) go into the timecode list being
// recorded as memory events with their number; a recall driven by the list
// itself or by a chooser does not.
TEST_F(MemoryStore, TheOperatorsRecallsAreMemoryEventsForTheTimecodeList) {
    // Collects the step log's record_memory_event calls in order; rfind at position 0 tests for
    // the prefix.
    auto memory_events = [] {
        std::vector<std::string> events;
        for (const std::string& call : runtime::logged_calls()) {
            if (call.rfind("synchro::record_memory_event(", 0) == 0) events.push_back(call);
        }
        return events;
    };
    runtime::programmer_values[9] = 10;
    ASSERT_TRUE(memories::store_memory_confirmed(4));
    runtime::programmer_values[9] = 20;
    ASSERT_TRUE(memories::store_memory_confirmed(9));
    // Only memories 4 and 9 are used, so from 1 the keys go NEXT to 4, NEXT to 9, LAST to 4 and
    // GET 9, which gives the four events below.
    memories::current_memory = 1;
    runtime::clear_step_log();
    rig_.press(runtime::KEY_NEXT);
    rig_.press(runtime::KEY_NEXT);
    rig_.press(runtime::KEY_LAST);
    rig_.hold(runtime::KEY_GET_MEMORY, 30);
    rig_.release(runtime::KEY_GET_MEMORY, 50);
    rig_.press(runtime::digit_key(9));
    rig_.press(runtime::KEY_ENTER);
    rig_.run_ms(50);
    ASSERT_EQ(memories::current_memory, 9);
    EXPECT_EQ(memory_events(), (std::vector<std::string>{"synchro::record_memory_event(4)", "synchro::record_memory_event(9)",
                                                         "synchro::record_memory_event(4)", "synchro::record_memory_event(9)"}));
    runtime::clear_step_log();
    // A direct recall with 0 as its second argument logs no memory event.
    memories::recall_memory(4, 0);
    EXPECT_TRUE(memory_events().empty());
}

TEST_F(MemoryStore, NumbersOutsideTheTableAreRefused) {
    runtime::programmer_values[9] = 100;
    const uint16_t used = memories::memory_used_count;
    // Each number lies outside 1..4000. Store, pack and recall must all refuse it without touching
    // the programmer or the used count.
    for (const int16_t m : {int16_t{0}, int16_t{-3}, int16_t{4001}, int16_t{32767}}) {
        SCOPED_TRACE(m);
        EXPECT_FALSE(memories::store_memory_confirmed(m));
        // Only the values array is passed; the refusal comes before any of the other arrays would
        // be needed.
        EXPECT_FALSE(memories::pack_memory(m, runtime::programmer_values, nullptr, nullptr, nullptr, nullptr));
        memories::recall_memory(m, 1);
        EXPECT_EQ(runtime::programmer_values[9], 100) << "a refused recall leaves the programmer";
    }
    EXPECT_EQ(memories::memory_used_count, used);
    // Store-next from 4000 stores nothing and stays at 4000.
    memories::current_memory = 4000;
    memories::store_to_next_memory();
    EXPECT_EQ(memories::current_memory, 4000);
    EXPECT_EQ(memories::memory_used_count, used);
}

// Store-next while the programmer came from a cue memory: refused, and the
// memory panel is drawn again after the tone, the memory's state with it.
TEST_F(MemoryStore, StoreNextFromACueMemoryIsRefusedAndThePanelDrawnAgain) {
    runtime::programmer_values[9] = 100;
    memories::current_memory = 7;
    // Marks the programmer as coming from a cue memory, which makes store-next refuse.
    memories::programmer_from_cue = 1;
    // With this flag set, the memory's state is drawn again, so the message line ends on "MEMORY 7
    // IS EMPTY".
    runtime::option_flags |= runtime::OPT_MEMORY_STATE_SHOWN;
    const uint16_t used = memories::memory_used_count;
    std::string during;
    // The message is sampled 500 ms into the call, while the refusal is still shown and before the
    // panel is drawn again.
    rig_.at(500, [&during] { during = std::string(ui::current_message()); });
    memories::store_to_next_memory();
    EXPECT_EQ(during, "NO SAVE TO NEXT CUEMEM");
    EXPECT_EQ(std::string(ui::current_message()), "MEMORY 7 IS EMPTY");
    EXPECT_EQ(memories::current_memory, 7);
    EXPECT_EQ(memories::memory_used_count, used);
}

TEST_F(MemoryStore, NextAndLastStepThroughUsedMemoriesWithoutWrap) {
    runtime::programmer_values[9] = 10;
    ASSERT_TRUE(memories::store_memory_confirmed(4));
    runtime::programmer_values[9] = 20;
    ASSERT_TRUE(memories::store_memory_confirmed(9));
    memories::current_memory = 1;
    // Free memories are skipped: from 1, NEXT reaches 4 and then 9, and a third NEXT stays on 9.
    // LAST from 4 stays on 4.
    memories::recall_next_memory();
    EXPECT_EQ(memories::current_memory, 4);
    memories::recall_next_memory();
    EXPECT_EQ(memories::current_memory, 9);
    EXPECT_EQ(runtime::programmer_values[9], 20);
    memories::recall_next_memory();
    EXPECT_EQ(memories::current_memory, 9) << "no wrap-around";
    memories::recall_previous_memory();
    EXPECT_EQ(memories::current_memory, 4);
    memories::recall_previous_memory();
    EXPECT_EQ(memories::current_memory, 4);
}

}  // namespace

namespace {

// NEXT past the last used memory and LAST before the first leave the
// programmer's cue-memory mode: the panel says "MEM" again although
// nothing was recalled, as a full redraw of the panel shows it.
TEST_F(MemoryStore, NextAndLastWithNothingToRecallLeaveTheCueMemoryLabel) {
    // Captures the pixels of the panel's label area, x 1..221 and y 281..315, for before-and-after
    // comparison.
    const auto cue_panel = [this] {
        std::vector<uint8_t> pixels;
        for (int y = 281; y <= 315; ++y) {
            for (int x = 1; x <= 221; ++x) pixels.push_back(rig_.pixel(x, y));
        }
        return pixels;
    };
    struct Case {
        int16_t key;
        int16_t current;  // no used memory beyond it in the key's direction
    };
    // Each case starts at the end its key moves toward, 4000 for NEXT and 1 for LAST, so the key
    // finds nothing to recall.
    for (const Case c : {Case{runtime::KEY_NEXT, 4000}, Case{runtime::KEY_LAST, 1}}) {
        SCOPED_TRACE(c.key);
        // The cue screen must be off so that the key press is handled as NEXT or LAST.
        ASSERT_EQ(runtime::mode_flags & runtime::MODE_CUE_SCREEN, 0u);
        memories::current_memory = c.current;
        // The panel is drawn first so that the cue memory's label is on screen before the key
        // press.
        ui::draw_cue_panel();
        // Recalling slot 5 of a cue with no cue memory still sets programmer_from_cue to 1, as the
        // assertion checks.
        memories::recall_cue_memory(5, 1, 1);  // a slot without cue memory
        ASSERT_EQ(memories::programmer_from_cue, 1);
        const std::vector<uint8_t> cue_label = cue_panel();
        // The key clears programmer_from_cue although current_memory does not move. The panel must
        // then differ from the cue label and match a full redraw.
        rig_.press(c.key);
        rig_.run_ms(20);
        EXPECT_EQ(memories::programmer_from_cue, 0);
        EXPECT_EQ(memories::current_memory, c.current);
        const std::vector<uint8_t> shown = cue_panel();
        EXPECT_TRUE(shown != cue_label) << "the cue memory's label is gone";
        ui::draw_cue_panel();
        EXPECT_TRUE(shown == cue_panel()) << "the panel as a full redraw draws it";
    }
}

}  // namespace
