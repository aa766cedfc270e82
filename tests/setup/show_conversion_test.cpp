// The show data carried over to a changed rig on the setup's save, on files
// in a temporary program directory: old and new rigs are built directly, the
// show tables filled, then the save converts, commits and is read back.
#include "setup/rig_conversion.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "datafiles/cue_memory_file.h"
#include "datafiles/data_dir.h"
#include "datafiles/default_values.h"
#include "datafiles/memory_file.h"
#include "datafiles/preset_file.h"
#include "datafiles/group_files.h"
#include "datafiles/threshold_file.h"
#include "platform/graphics.h"
#include "platform/machine.h"
#include "platform/screen_text.h"
#include "memories/memory_index.h"
#include "memories/presets.h"
#include "memories/submaster_cells.h"
#include "programmer/fixture_groups.h"
#include "rig/drawn_text.h"
#include "rig_builder.h"
#include "runtime/card_discovery.h"
#include "runtime/show_tables.h"
#include "setup/fixture_type.h"
#include "setup/setup_save.h"
#include "setup/show_converters.h"
#include "ui/memory_access.h"

namespace {

using datafiles::MemoryItem;
using setup::SetupData;
using setup_test::FixtureSpec;
using setup_test::TypeSpec;
using Items = std::vector<std::tuple<int, int, int>>;  // kind, index, value

// Type 1 is a spot of three records and type 2 a dimmer of one. The first field of each
// FixtureSpec picks a type from this list, counting from 1. In these specs the third field is the
// key and the fourth the first record, where 0 leaves the record to be assigned.
const std::vector<TypeSpec> kTypes = {{"SPOT", 3}, {"DIMMER", 1}};
// Old rig: spot A (records 1..3), spot B (4..6), dimmer C (7).
const std::vector<FixtureSpec> kOldRig = {{1, 1, 1, 1, 1}, {1, 1, 2, 4, 10}, {2, 1, 3, 7, 20}};
// A deleted: B and C keep their old first records through the edit.
const std::vector<FixtureSpec> kWithoutA = {{1, 1, 2, 4, 10}, {2, 1, 3, 7, 20}};


// Gathers every status text given to record_status, and in the ordering test every screen shown.
// Tests that read it clear it first.
std::vector<std::string> statuses;
void record_status(const char* text) { statuses.emplace_back(text); }

// Flattens a memory or cue list into (kind, index, value) tuples so whole lists compare with one
// EXPECT_EQ. A null list gives an empty vector whatever the count, which is how an emptied memory
// reads.
Items items_of(const MemoryItem* items, int32_t count) {
    Items list;
    for (int32_t i = 0; items != nullptr && i < count; ++i) list.emplace_back(items[i].kind, items[i].index, items[i].value);
    return list;
}

MemoryItem* new_list(const Items& items) {
    // Taken from runtime::show_table_allocator, so the conversion can later replace and free these
    // lists as its own. It is also why the allocator swap in the out-of-memory test reaches them.
    auto* list = static_cast<MemoryItem*>(runtime::show_table_allocator(items.size() * sizeof(MemoryItem), __FILE__, __LINE__));
    for (size_t i = 0; i < items.size(); ++i) {
        // Kind is cut to 8 bits, and index and value to 16 bits, the widths that mem.dat stores
        // for each item.
        list[i] = {static_cast<uint8_t>(std::get<0>(items[i])), static_cast<uint16_t>(std::get<1>(items[i])),
                   static_cast<uint16_t>(std::get<2>(items[i]))};
    }
    return list;
}

// Puts a list into memory slot m and marks the slot used. Only the name's characters are copied;
// the rest of the entry's name stays as clear_memory_index left it in SetUp.
void put_memory(int m, const Items& items, const std::string& name = "") {
    memories::memory_items[static_cast<size_t>(m)] = new_list(items);
    auto& entry = memories::memory_index[static_cast<size_t>(m)];
    entry.count = static_cast<int32_t>(items.size());
    std::copy(name.begin(), name.end(), entry.name.begin());
    memories::memory_used[static_cast<size_t>(m)] = 1;
}

// Same as put_memory for cue memory n, but a cue entry gets neither a name nor a used flag.
void put_cue_memory(int n, const Items& items) {
    datafiles::memcue_items[static_cast<size_t>(n)] = new_list(items);
    datafiles::memcue_index[static_cast<size_t>(n)].count = static_cast<int32_t>(items.size());
}

uint32_t u32_at(const std::vector<uint8_t>& bytes, size_t at) {
    // Reads 32 bits little-endian. Bytes AC 03 02 00 give 0xAC + 0x03·256 + 0x02·65536 = 132012.
    // The top byte is widened before the shift by 24 so it never lands in the sign bit of int.
    return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | static_cast<uint32_t>(bytes[at + 3]) << 24;
}

// Runs on a temporary program directory from DataDir. Each test makes an old rig live with
// go_live, fills show tables, then calls save with the edited rig, and checks both the tables in
// memory and the files written.
class ShowConversion : public datafiles_test::DataDir {
protected:
    void SetUp() override {
        DataDir::SetUp();
        // Set before allocate_show_tables so the tables are sized for 2048 records. The check of
        // 2048 unset entries in the preset test rests on this.
        runtime::function_record_capacity = 2048;
        ASSERT_TRUE(runtime::allocate_show_tables());
        runtime::reset_show_tables();
        datafiles::clear_memory_index();
        datafiles::clear_memcue_index();
        datafiles::clear_preset_index();
        // The data folder as a show start leaves it.
        datafiles::init_memory_file();
        // With the indexes cleared, these write empty memory, cue and preset files. The backup of
        // mem.dat therefore holds only its header and index.
        datafiles::init_memcue_file();
        datafiles::init_preset_file();
    }
    void TearDown() override {
        // Restores the allocator in case a test left its failing one in place, so later tests and
        // DataDir's teardown free through the captured one.
        runtime::show_table_allocator = memcheck_allocator_;
        DataDir::TearDown();
    }

    // Makes the old rig live. The conversion compares the edited rig against this setup_data and
    // these counts.
    static void go_live(const std::vector<TypeSpec>& types, const std::vector<FixtureSpec>& fixtures) {
        setup::setup_data = setup_test::make_rig(types, fixtures);
        setup::fixture_count = static_cast<int16_t>(fixtures.size());
        setup::fixture_type_count = static_cast<int16_t>(types.size());
    }
    // The setup's save as leaving it with SAVE runs it.
    bool save(const std::vector<TypeSpec>& types, const std::vector<FixtureSpec>& fixtures,
              const std::function<void(SetupData&)>& edit = {}) {
        // A fresh setup is built for each save. The edit runs before renumbering, so a changed
        // field is seen by the numbering as well as by the conversion.
        auto edited = std::make_unique<SetupData>(setup_test::make_rig(types, fixtures));
        if (edit) edit(*edited);
        setup::renumber_fixtures_by_page(*edited);
        setup::LibraryList list;
        // When conversion fails, nothing is saved. The out-of-memory test shows the tables and
        // files stay as they were.
        if (!setup::convert_show_data(*edited, list)) return false;
        const bool saved = setup::save_edited_setup(*edited, state_, record_status).saved;
        // Called with the commit's outcome. The failed-commit test shows that with false the
        // converted tables are put back.
        setup::finish_show_conversion(saved);
        return saved;
    }
    static bool drawn(const std::string& text) { return rig::text_drawn(text); }
    // Sorted so expected file lists don't depend on directory order.
    std::vector<std::string> names_in(const std::string& folder) const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(dir_.folder() / folder)) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    // Kept across saves within one test; the stage-position test saves twice on it.
    setup::AddressState state_;
    // Captured when the fixture is built, before any test swaps the allocator, so both TearDown
    // and the out-of-memory test can restore it.
    runtime::ShowTableAllocator memcheck_allocator_ = runtime::show_table_allocator;
};

TEST_F(ShowConversion, AMemoryFollowsItsFixturesAndADeletedFixturesValuesGo) {
    // Deleting A moves B from records 4..6 to 1..3 and C from 7 to 4. Kind 0, 20 and 203 items
    // follow records, so {0,5,50} becomes {0,2,50}. Kind 100 items follow fixtures: fixture 2 (B)
    // becomes 1, and fixture 1 (A) goes.
    go_live(kTypes, kOldRig);
    // Record 2000 and fixture 600 lie outside the old rig: they go too.
    put_memory(1,
               {{0, 1, 10}, {0, 4, 40}, {0, 5, 50}, {0, 7, 70}, {0, 2000, 5}, {20, 4, 99}, {100, 1, 6}, {100, 2, 5},
                {100, 600, 1}, {203, 4, 123}},
               "LOOK");
    // Everything in memory 2 belongs to A, so the memory is emptied. Its name stays, but it is no
    // longer marked used.
    put_memory(2, {{0, 2, 11}, {203, 2, 5}}, "ONLY A");
    // Record 7 becomes 4. Record 3 was A's, so it goes.
    put_cue_memory(5, {{0, 7, 70}, {0, 3, 1}});
    // A file already in the backup folder; the check at the end shows the backup replaces it
    // rather than adding to it.
    write("data/backup/stale.dat", {1});
    ASSERT_TRUE(save(kTypes, kWithoutA));
    EXPECT_TRUE(drawn("BACKING UP DATA..."));
    EXPECT_TRUE(drawn("SAVING CONVERTED DATA..."));

    // B now on records 1..3, C on 4. The value of B's second channel has no time: none is made.
    const Items expected = {{0, 1, 40}, {0, 2, 50}, {0, 4, 70}, {20, 1, 99}, {100, 1, 5}, {203, 1, 123}};
    EXPECT_EQ(items_of(memories::memory_items[1], memories::memory_index[1].count), expected);
    EXPECT_EQ(memories::memory_index[2].count, 0);
    EXPECT_EQ(memories::memory_name(2), "ONLY A");
    EXPECT_EQ(memories::memory_used[1], 1);
    EXPECT_EQ(memories::memory_used[2], 0);
    EXPECT_EQ(memories::memory_used_count, 1);
    EXPECT_EQ(items_of(datafiles::memcue_items[5], datafiles::memcue_index[5].count), (Items{{0, 4, 70}}));

    // mem.dat: version, 4000 entries of 33 bytes, one record.
    const std::vector<uint8_t> mem = read("data/mem.dat");
    // The 12-byte version text, 4000 index entries of 33 bytes, then memory 1's record: an 8-byte
    // tag and 6 items of 5 bytes. Its tag sits at 12 + 132000 = 132012.
    ASSERT_EQ(mem.size(), 12u + 4000 * 33 + 8 + 6 * 5);
    EXPECT_EQ(std::string(mem.begin(), mem.begin() + 12), "VERSION 6.30");
    EXPECT_EQ(std::string(mem.begin() + 12, mem.begin() + 16), "LOOK");
    // Memory m's entry starts at 12 + (m−1)·33: the name, then the record offset at +21, the
    // capacity at +25 and the count at +29. Memory 2's entry is therefore at 45.
    EXPECT_EQ(u32_at(mem, 12 + 21), 132012u);  // offset of its tag
    EXPECT_EQ(u32_at(mem, 12 + 25), 6u);       // capacity
    EXPECT_EQ(u32_at(mem, 12 + 29), 6u);       // count
    EXPECT_EQ(std::string(mem.begin() + 45, mem.begin() + 51), "ONLY A");
    // An emptied memory has no record: its offset is all ones, and its capacity and count are
    // zero.
    EXPECT_EQ(u32_at(mem, 45 + 21), 0xFFFFFFFFu);
    EXPECT_EQ(u32_at(mem, 45 + 25), 0u);
    EXPECT_EQ(u32_at(mem, 45 + 29), 0u);
    EXPECT_EQ(std::string(mem.begin() + 132012, mem.begin() + 132020), "+-0001-+");
    const std::vector<uint8_t> first_item(mem.begin() + 132020, mem.begin() + 132025);
    // One item is a kind byte followed by index and value as 16-bit little-endian words; {0,1,40}
    // gives 0 1 0 40 0.
    EXPECT_EQ(first_item, (std::vector<uint8_t>{0, 1, 0, 40, 0}));
    const std::vector<uint8_t> cues = read("data/memcues.dat");
    // The header, 2000 cue entries of 12 bytes, one tag and one item. Cue 5's entry is at 12 +
    // 4·12, and its first word is the record offset 24012.
    ASSERT_EQ(cues.size(), 12u + 2000 * 12 + 8 + 5);
    EXPECT_EQ(u32_at(cues, 12 + 4 * 12), 24012u);
    EXPECT_EQ(std::string(cues.begin() + 24012, cues.begin() + 24020), "+-0005-+");

    // The show loaders read the same lists back.
    datafiles::load_memory_file();
    // Reloading from the files written gives the same lists, so the file round trip matches the
    // conversion in memory.
    datafiles::load_memcue_file();
    EXPECT_EQ(items_of(memories::memory_items[1], memories::memory_index[1].count), expected);
    EXPECT_EQ(memories::memory_name(2), "ONLY A");
    EXPECT_EQ(items_of(datafiles::memcue_items[5], datafiles::memcue_index[5].count), (Items{{0, 4, 70}}));
    // Nothing temporary is left; the backup holds the show as it was.
    for (const std::string& name : data_folder_names()) {
        // The temporary copies a save writes end in .da or .$$$; none may survive a commit.
        EXPECT_FALSE(name.ends_with(".da") || name.ends_with(".$$$")) << name;
    }
    // The backup is the mem.dat the show had before the save: only the header and index, since no
    // records were on disk.
    EXPECT_EQ(read("data/backup/mem.dat").size(), 12u + 4000 * 33);
    EXPECT_FALSE(has("data/backup/stale.dat"));
}

TEST_F(ShowConversion, TwoFixturesThatSwapPagesKeepTheirOwnData) {
    go_live(kTypes, kOldRig);
    // Moving A to page 2 puts it after B and C when numbering by page. B then takes records 1..3,
    // C record 4 and A records 5..7, so each value stays with its own fixture.
    put_memory(1, {{0, 1, 11}, {0, 4, 44}, {0, 7, 77}});
    // A goes to page 2: B becomes the first record, A the third.
    ASSERT_TRUE(save(kTypes, {{1, 2, 1, 1, 1}, {1, 1, 2, 4, 10}, {2, 1, 3, 7, 20}}));
    EXPECT_EQ(setup::setup_data.u16(SetupData::fixture_field(3, setup::kFixtureNumber)), 71);
    EXPECT_EQ(items_of(memories::memory_items[1], memories::memory_index[1].count),
              (Items{{0, 1, 44}, {0, 4, 77}, {0, 5, 11}}));
}

TEST_F(ShowConversion, TheProgrammerOutputAndLiveLayerAreRemappedAndEffectsRestartWithTheirParameters) {
    go_live(kTypes, kOldRig);
    // Programmer values and output base values here count records from 1; generator slots are 6
    // per record and figure slots 10 per fixture, both counted from 0. Deleting A shifts records
    // down by 3 and fixtures down by 1.
    runtime::programmer_values[4] = 44;
    runtime::programmer_values[1] = 11;
    runtime::programmer_generators[3 * 6 + 2] = 7;     // record 4, parameter 2
    runtime::programmer_figures[1 * 10 + 1] = 8;       // fixture 2, parameter 1
    runtime::output_base_values[7] = 170;
    runtime::generator_states[5].parameters[2] = 9;
    runtime::generator_states[5].phase = 1.5L;
    runtime::figure_states[2].parameters[0] = 3;
    runtime::figure_states[2].phase = 2.5L;
    runtime::layer_values[0][6] = 66;
    runtime::layer_generators[0][6 * 6 + 1] = 12;      // record 7, parameter 1
    ASSERT_TRUE(save(kTypes, kWithoutA));

    EXPECT_EQ(runtime::programmer_values[1], 44);
    // A place that nothing moves into is reset: 65535 for values, 255 for figures and 0 for base
    // values and effect parameters.
    EXPECT_EQ(runtime::programmer_values[4], 65535);   // C had no programmer value
    EXPECT_EQ(runtime::programmer_generators[2], 7);
    EXPECT_EQ(runtime::programmer_figures[1], 8);
    EXPECT_EQ(runtime::programmer_figures[11], 255);
    EXPECT_EQ(runtime::output_base_values[4], 170);
    EXPECT_EQ(runtime::output_base_values[7], 0);
    EXPECT_EQ(runtime::generator_states[2].parameters[2], 9);
    // Effects keep their parameters but restart: the phase is zeroed wherever a state lands.
    EXPECT_EQ(runtime::generator_states[2].phase, 0.0L);
    EXPECT_EQ(runtime::generator_states[5].parameters[2], 0);
    EXPECT_EQ(runtime::figure_states[1].parameters[0], 3);
    EXPECT_EQ(runtime::figure_states[1].phase, 0.0L);
    EXPECT_EQ(runtime::layer_values[0][3], 66);
    EXPECT_EQ(runtime::layer_generators[0][3 * 6 + 1], 12);
}

TEST_F(ShowConversion, TheProgrammersTimesFollowTheirRecordsAndADeletedFixturesTimesGo) {
    go_live(kTypes, kOldRig);
    // 15 time slots per record, so record 4's slot 2 is 47 and moves to 2 when B's first channel
    // becomes record 1.
    const auto slot = [](size_t record, size_t s) { return (record - 1) * 15 + s; };
    const auto show_defaults = ui::default_times;
    // Distinct defaults per slot, so a place reset to its kind's default is told apart from a
    // moved time. They are put back at the end of the test.
    ui::default_times = {0, 11, 12, 13, 14, 15};
    runtime::programmer_values[4] = 44;
    runtime::programmer_times[slot(4, 2)] = 30;        // B's first channel, a set time
    runtime::programmer_time_set[slot(4, 2)] = 1;
    runtime::programmer_times[slot(7, 7)] = 55;        // C, a set time in the second run
    runtime::programmer_time_set[slot(7, 7)] = 1;
    runtime::programmer_times[slot(1, 3)] = 99;        // A's, which goes with A
    runtime::programmer_time_set[slot(1, 3)] = 1;
    ASSERT_TRUE(save(kTypes, kWithoutA));

    EXPECT_EQ(runtime::programmer_values[1], 44);
    EXPECT_EQ(runtime::programmer_times[slot(1, 2)], 30);
    EXPECT_EQ(runtime::programmer_time_set[slot(1, 2)], 1);
    EXPECT_EQ(runtime::programmer_times[slot(4, 7)], 55);
    EXPECT_EQ(runtime::programmer_time_set[slot(4, 7)], 1);
    // Old places now belong to other records: unset, at their kind's default.
    EXPECT_EQ(runtime::programmer_time_set[slot(1, 3)], 0);
    // Slot (1,3) held A's time. Record 1 is now B's, and B had no set time there, so the slot is
    // unset and at its default.
    EXPECT_EQ(runtime::programmer_times[slot(1, 3)], ui::default_times[3]);
    EXPECT_EQ(runtime::programmer_time_set[slot(4, 2)], 0);
    EXPECT_EQ(runtime::programmer_times[slot(4, 2)], ui::default_times[2]);
    EXPECT_EQ(runtime::programmer_time_set[slot(7, 7)], 0);
    ui::default_times = show_defaults;
}

TEST_F(ShowConversion, PresetsGroupsAndSubmastersFollowTheirFixtures) {
    go_live(kTypes, kOldRig);
    auto* value_preset = static_cast<uint16_t*>(datafiles::allocate_preset_table(1));
    // Value preset 1 is indexed by record: record 5 (B's second) moves to 2, while record 1 was
    // A's and becomes unset.
    value_preset[5] = 55;
    value_preset[1] = 11;
    auto* vanished = static_cast<uint16_t*>(datafiles::allocate_preset_table(2));
    vanished[2] = 22;  // spot A only
    auto* figures = static_cast<uint8_t*>(datafiles::allocate_preset_table(491 + 1));  // figure part of effect preset 2
    figures[2 * 10] = 8;                                                               // fixture 3, parameter 1
    auto* generators = static_cast<uint8_t*>(datafiles::allocate_preset_table(421 + 2));  // generator part of effect preset 3
    // Record 7 (C), parameter 6 of 6, counted from 0, lands at record 4's place, 3·6 + 5.
    generators[6 * 6 + 5] = 4;                                                             // record 7, parameter 6
    // Group and submaster tables are indexed by fixture from 1: fixture 3 (C) becomes 2, and
    // fixture 1 (A) is dropped.
    programmer::group_table[1][1] = 1;
    programmer::group_table[1][3] = 1;
    memories::submaster_table[2][2] = 200;
    ASSERT_TRUE(save(kTypes, kWithoutA));

    ASSERT_NE(memories::value_preset_table[1], nullptr);
    EXPECT_EQ(memories::value_preset_table[1][2], 55);
    EXPECT_EQ(memories::value_preset_table[1][1], 65535);
    // A preset whose fixtures all went stays, unset and unused.
    ASSERT_NE(memories::value_preset_table[2], nullptr);
    // Preset 2 only held A's record, so all 2048 entries become 65535 and its used flag clears,
    // while the table itself stays allocated.
    EXPECT_EQ(std::count(memories::value_preset_table[2] + 1, memories::value_preset_table[2] + 2049, uint16_t{65535}), 2048);
    EXPECT_EQ(memories::preset_used_tables[1], 1);
    EXPECT_EQ(memories::preset_used_tables[2], 0);
    EXPECT_EQ(memories::effect_preset_figures[1], nullptr);  // a null effect preset stays null
    ASSERT_NE(memories::effect_preset_figures[2], nullptr);
    EXPECT_EQ(memories::effect_preset_figures[2][1 * 10], 8);
    EXPECT_EQ(memories::effect_preset_figures[2][2 * 10], 255);
    EXPECT_EQ(memories::effect_preset_generators[3][3 * 6 + 5], 4);
    EXPECT_EQ(programmer::group_table[1][1], 0);
    EXPECT_EQ(programmer::group_table[1][2], 1);
    EXPECT_EQ(memories::submaster_table[2][1], 200);
    EXPECT_EQ(memories::submaster_table[2][2], 0);

    EXPECT_EQ(read("data/groups.dat").size(), 22764u);
    const std::vector<uint8_t> submasters = read("data/submast.dat");
    // 1412 = 12 + 2·700; submaster 2's first fixture is at offset 12 + 700.
    ASSERT_EQ(submasters.size(), 1412u);
    EXPECT_EQ(submasters[12 + 700 + 0], 200);
    // Reloading presets from the file written gives the converted values.
    datafiles::load_preset_file();
    EXPECT_EQ(memories::value_preset_table[1][2], 55);
    EXPECT_EQ(memories::effect_preset_figures[2][1 * 10], 8);
}

TEST_F(ShowConversion, AFixtureTakingTheSameOldFixtureIsTwiceInItsSubgroups) {
    const std::vector<TypeSpec> dimmers = {{"DIMMER", 1}};
    go_live(dimmers, {{1, 1, 1, 1, 50}, {1, 1, 2, 2, 60}});
    // Subgroup 1 counts 2 members and subgroup 2 counts 1, over a member list of three entries.
    programmer::grouping_table[1].member_counts[1] = 2;
    programmer::grouping_table[1].member_counts[2] = 1;
    programmer::grouping_table[1].subgroup_count = 2;
    programmer::grouping_members[1] = {0, 34, 34};
    // The old second dimmer goes; a new one at the first one's address takes its data too.
    ASSERT_TRUE(save(dimmers, {{1, 1, 1, 1, 50}, {1, 1, 2, 0, 50}}));
    // With both new dimmers taken from the same old fixture, the list shrinks to two entries.
    // Subgroup 2 becomes empty and is dropped from the count.
    EXPECT_EQ(programmer::grouping_members[1], (std::vector<int16_t>{0, 34}));
    EXPECT_EQ(programmer::grouping_table[1].member_counts[1], 2);
    EXPECT_EQ(programmer::grouping_table[1].member_counts[2], 0);
    EXPECT_EQ(programmer::grouping_table[1].subgroup_count, 1);
    const std::vector<uint8_t> file = read("data/groupa.dat");
    // The 29200 fixed bytes followed by the two members of 2 bytes each.
    EXPECT_EQ(file.size(), 29200u + 2 * 2);
    datafiles::load_subgroup_file();
    EXPECT_EQ(programmer::grouping_members[1], (std::vector<int16_t>{0, 34}));
}

TEST_F(ShowConversion, AThresholdsLastPartialBlockIsKeptPadded) {
    // With 200 records, a threshold table spans two blocks of 128: records 1..128 and 129..256.
    runtime::function_record_capacity = 200;
    const std::vector<TypeSpec> types = {{"BIG", 32}, {"DIMMER", 1}};
    const std::vector<FixtureSpec> bigs = {{1, 1, 1, 1}, {1, 1, 2, 33}, {1, 1, 3, 65}, {1, 1, 4, 97}, {1, 1, 5, 129}};
    go_live(types, bigs);
    uint8_t* table = datafiles::allocate_threshold_table(1);
    table[5] = 3;
    table[150] = 9;
    datafiles::threshold_index[1].name[0] = 'T';
    // A new dimmer before the others shifts every record by one.
    std::vector<FixtureSpec> edited = {{2, 1, 1, 0}};
    // Each big fixture moves one key later. Its first record stays as given and only the key
    // changes.
    for (FixtureSpec f : bigs) {
        ++f.key;
        edited.push_back(f);
    }
    ASSERT_TRUE(save(types, edited));
    const std::vector<uint8_t> file = read("data/memthrsh.dat");
    // A 7070-byte index, then each block as an 11-byte tag and 128 bytes.
    ASSERT_EQ(file.size(), 7070u + 2 * (11 + 128));
    EXPECT_EQ(file[0], 'T');
    // Bytes 21 and 22 flag which blocks are present; the offsets at 37 and 41 point to them, the
    // second 139 bytes after the first.
    EXPECT_EQ(file[21], 1);  // block 1 present
    EXPECT_EQ(file[22], 1);  // block 2 present
    EXPECT_EQ(u32_at(file, 37), 7070u);
    EXPECT_EQ(u32_at(file, 41), 7070u + 139);
    EXPECT_EQ(std::string(file.begin() + 7070, file.begin() + 7081), "+-0001.01-+");
    // Record 6 is at offset 6 − 1 = 5 in block 1, and record 151 at 151 − 129 = 22 in block 2.
    EXPECT_EQ(file[7081 + 5], 3);  // record 6
    EXPECT_EQ(std::string(file.begin() + 7209, file.begin() + 7220), "+-0001.02-+");
    EXPECT_EQ(file[7220 + 22], 9);  // record 151
    // Records 129..200 fill 72 bytes of block 2. The rest, past the record capacity, is written as
    // zero padding.
    EXPECT_TRUE(std::all_of(file.begin() + 7220 + 72, file.end(), [](uint8_t b) { return b == 0; }));
    datafiles::load_threshold_file();
    ASSERT_NE(datafiles::threshold_tables[1], nullptr);
    EXPECT_EQ(datafiles::threshold_tables[1][6], 3);
    EXPECT_EQ(datafiles::threshold_tables[1][151], 9);
    EXPECT_EQ(datafiles::threshold_programmed[1], 1);
}

TEST_F(ShowConversion, DefaultValuesMoveAndANewFixtureTakesItsLibrarysDefaults) {
    std::vector<uint8_t> library(setup::kFixtureTypeDefBytes);
    // Bytes 58..60 of the library file give the defaults read for the wash's three channels,
    // placed through its function map {0,2,1}. Library value 1 (22) lands on record 5 + 2 = 7, and
    // value 2 (33) on record 6.
    library[58] = 11;
    library[59] = 22;
    library[60] = 33;
    write("lib/set/WASH3.set", library);
    const std::vector<TypeSpec> types = {{"SPOT", 3}, {"DIMMER", 1}, {"WASH", 3, {0, 2, 1}, "WASH3"}};
    go_live(types, kOldRig);
    datafiles::load_default_values();
    // default_values is indexed by record. Record 5 becomes 2 and record 7 becomes 4 once A goes.
    datafiles::default_values[5] = 123;  // B's second channel
    datafiles::default_values[7] = 77;   // C
    // A goes, and a new wash on page 2 has no wash to copy from.
    std::vector<FixtureSpec> edited = kWithoutA;
    // The new wash has first record 0 and no old wash in the rig, so its values come from the
    // WASH3 library.
    edited.push_back({3, 2, 1, 0, 30});
    ASSERT_TRUE(save(types, edited));
    const std::vector<uint8_t> values = read("data/values.def");
    ASSERT_EQ(values.size(), 4096u);
    // values.def holds 2048 records of 16-bit little-endian values; record r is at byte 2(r−1).
    auto value = [&](int r) { return values[static_cast<size_t>(r - 1) * 2] | values[static_cast<size_t>(r - 1) * 2 + 1] << 8; };
    EXPECT_EQ(value(2), 123);
    EXPECT_EQ(value(4), 77);
    // The new wash on records 5..7, its channels through the function map.
    EXPECT_EQ(value(5), 11);
    EXPECT_EQ(value(7), 22);
    EXPECT_EQ(value(6), 33);
    // Record 8, past the rig, reads 70, as do the records after the rig in the first-rig test.
    EXPECT_EQ(value(8), 70);
}

TEST_F(ShowConversion, TheFirstRigOfAShowFillsEveryDefaultFromTheLibraries) {
    std::vector<uint8_t> library(setup::kFixtureTypeDefBytes);
    library[58] = 5;
    library[59] = 6;
    write("lib/set/WASH2.set", library);
    // An empty live rig, as a show that has never had a setup saved.
    go_live({}, {});
    // A setup file already on disk, so the backup has something to copy.
    write("data/setup.dat", std::vector<uint8_t>(8, 1));
    const std::vector<TypeSpec> types = {{"WASH", 2, {}, "WASH2"}, {"DIMMER", 1, {}, "MISSING"}};
    // Washes on records 1..2 and 4..5 and the dimmer on 3; the dimmer's library file is not there,
    // so its default is 0.
    ASSERT_TRUE(save(types, {{1, 1, 1}, {2, 1, 2}, {1, 1, 3}}));
    const std::vector<uint8_t> values = read("data/values.def");
    ASSERT_EQ(values.size(), 4096u);
    const std::vector<uint8_t> head(values.begin(), values.begin() + 12);
    // Wash 5, 6; the dimmer without its library 0; wash 5, 6; then 70.
    EXPECT_EQ(head, (std::vector<uint8_t>{5, 0, 6, 0, 0, 0, 5, 0, 6, 0, 70, 0}));
    // Only the rig's own files are backed up.
    EXPECT_EQ(names_in("data/backup"), (std::vector<std::string>{"setup.dat"}));
}

TEST_F(ShowConversion, ARigWhoseOnlyChangeIsAStagePositionBacksUpItsSetupAndConvertsNothing) {
    go_live(kTypes, kOldRig);
    put_memory(1, {{0, 7, 70}});
    datafiles::save_memory_record(1);
    datafiles::load_default_values();
    // The rig's own files as a save left them.
    ASSERT_TRUE(save(kTypes, kOldRig));
    // The first save wrote the rig's files; its mem.dat is the baseline the second save must leave
    // as it is.
    const std::vector<uint8_t> mem = read("data/mem.dat");
    // Only fixture 2's X changes, so no record moves. The save backs up the setup alone and leaves
    // the show data files and lists untouched.
    ASSERT_TRUE(save(kTypes, kOldRig, [](SetupData& edited) {
        edited.set_i16(SetupData::fixture_field(2, setup::kFixtureX), 100);
    }));
    EXPECT_EQ(setup::setup_data.i16(SetupData::fixture_field(2, setup::kFixtureX)), 100);
    EXPECT_TRUE(drawn("BACKING UP SETUP..."));
    EXPECT_FALSE(drawn("BACKING UP DATA..."));
    EXPECT_EQ(read("data/mem.dat"), mem);
    EXPECT_EQ(items_of(memories::memory_items[1], memories::memory_index[1].count), (Items{{0, 7, 70}}));
    // The backup holds the four rig files and none of the show's data files.
    EXPECT_EQ(names_in("data/backup"),
              (std::vector<std::string>{"ch-curve.dat", "ch-patch.dat", "setup.dat", "values.def"}));
}

TEST_F(ShowConversion, WhenMemoryRunsOutNothingIsSavedAndTheShowStaysAsItWas) {
    go_live(kTypes, kOldRig);
    put_memory(1, {{0, 4, 40}});
    // The list's address is kept to show that a failed conversion leaves the original list in
    // place rather than a copy.
    MemoryItem* list = memories::memory_items[1];
    ASSERT_TRUE(datafiles::save_memory_record(1));
    const std::vector<uint8_t> mem = read("data/mem.dat");
    const std::vector<uint8_t> setup_file = has("data/setup.dat") ? read("data/setup.dat") : std::vector<uint8_t>{};
    // Every show-table allocation now fails, so convert_show_data returns false before anything is
    // written.
    runtime::show_table_allocator = [](size_t, const char*, unsigned) -> void* { return nullptr; };
    EXPECT_FALSE(save(kTypes, kWithoutA));
    runtime::show_table_allocator = memcheck_allocator_;
    EXPECT_EQ(memories::memory_items[1], list);
    EXPECT_EQ(items_of(memories::memory_items[1], memories::memory_index[1].count), (Items{{0, 4, 40}}));
    EXPECT_EQ(read("data/mem.dat"), mem);
    EXPECT_EQ(has("data/setup.dat") ? read("data/setup.dat") : std::vector<uint8_t>{}, setup_file);
    // The live rig keeps its three fixtures; the edited setup never became current.
    EXPECT_EQ(setup::rig_fixture_count(setup::setup_data), 3);
}

TEST_F(ShowConversion, AFailedCommitPutsTheConvertedTablesBack) {
    go_live(kTypes, kOldRig);
    put_memory(1, {{0, 4, 40}});
    ASSERT_TRUE(datafiles::save_memory_record(1));
    programmer::group_table[1][3] = 1;
    const std::vector<uint8_t> mem = read("data/mem.dat");
    // setup.dat's new copy can't be written: the commit fails after every converted file was written.
    std::filesystem::create_directories(dir_.folder() / "data" / "setup.$$$");
    // With a directory standing where setup.dat's temporary copy would go, setup.dat cannot be
    // replaced. This file keeps its 10 bytes.
    write("data/setup.dat", std::vector<uint8_t>(10));
    EXPECT_FALSE(save(kTypes, kWithoutA));
    // The converted memory list and group membership are back as they were before the save, and
    // mem.dat is unchanged.
    EXPECT_EQ(items_of(memories::memory_items[1], memories::memory_index[1].count), (Items{{0, 4, 40}}));
    EXPECT_EQ(programmer::group_table[1][3], 1);
    EXPECT_EQ(read("data/mem.dat"), mem);
    EXPECT_EQ(read("data/setup.dat").size(), 10u);
}

// The status line through a save that converts the show: each converter's
// step in the order they run, then the rig's files, and the backup last,
// once every new copy is whole (a save refused before it keeps the older
// backup). A run of progress lines stands as its format.
TEST_F(ShowConversion, ASaveThatConvertsSaysEachStepInOrderAndBacksUpAtTheCommit) {
    go_live(kTypes, kOldRig);
    put_memory(1, {{0, 4, 40}});
    statuses.clear();
    // Called on every display update, it records the text shown at that moment, so the trace
    // follows what the screen said rather than what record_status was given.
    machine_->hooks.displays = [](void*) { statuses.emplace_back(platform::screen_said()); };
    ASSERT_TRUE(save(kTypes, kWithoutA));
    machine_->hooks.displays = nullptr;
    std::vector<std::string> steps;
    for (std::string text : statuses) {
        // A percentage line becomes its format, "CONVERTING MEMORIES (37 %)" becoming "CONVERTING
        // MEMORIES (%d %)". Repeats in a row then collapse to one step.
        const size_t open = text.find(" (");
        if (open != std::string::npos && text.ends_with(" %)")) text = text.substr(0, open) + " (%d %)";
        if (steps.empty() || steps.back() != text) steps.push_back(text);
    }
    // Cue memories show no opening "..." line, and the backup comes last, after every converted
    // file and the rig's tables are saved.
    EXPECT_EQ(steps, (std::vector<std::string>{
                         "CONVERTING MEMORIES...", "CONVERTING MEMORIES (%d %)", "SAVING MEMORIES",
                         "CONVERTING CUEMEMS (%d %)", "SAVING CUEMEMS", "CONVERTING PRESETS...",
                         "CONVERTING GENERATOR-PRESETS...", "CONVERTING FIGURE-PRESETS...", "CONVERTING THRESHOLDS...",
                         "CONVERTING FIXTURE-GROUPS...", "CONVERTING SUBMASTERS...", "CONVERTING GROUPINGS...",
                         "SAVING CONVERTED DATA...", "SAVING PATCHING-TABLE...", "SAVING PRESET-TABLE...",
                         "BACKING UP DATA..."}));
}

TEST_F(ShowConversion, MemoryProgressIsDrawnInWholePercentStepsOnly) {
    go_live(kTypes, kOldRig);
    // Memory 3999, near the end of the 4000, so the memory pass runs through every percentage.
    put_memory(3999, {{0, 4, 1}});
    statuses.clear();
    setup::keep_show_tables();  // the replaced list is freed once the conversion is kept
    // Called directly, this pass's first status is the 1 % line; the "CONVERTING MEMORIES..." line
    // comes from convert_show_data.
    ASSERT_TRUE(setup::convert_memories({}, record_status));
    const auto progress = std::count_if(statuses.begin(), statuses.end(), [](const std::string& s) {
        return s.starts_with("CONVERTING MEMORIES (");
    });
    // Exactly one line for each whole percent from 1 to 100, none repeated, then the save line.
    EXPECT_EQ(progress, 100);
    EXPECT_EQ(statuses[0], "CONVERTING MEMORIES (1 %)");
    EXPECT_EQ(statuses[99], "CONVERTING MEMORIES (100 %)");
    EXPECT_EQ(statuses.back(), "SAVING MEMORIES");
    setup::release_kept_show_tables();
}

}  // namespace
