// Memory and cue-memory access on a started console: the unpack into the work
// buffers, the look-ups with their defaults, the cue-memory trace cache, the
// start-up check and repair, the repack of a memory and the memory status.
#include "ui/memory_access.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <string>
#include <vector>

#include "datafiles/cue_memory_file.h"
#include "datafiles/memory_file.h"
#include "memcheck/heap_use.h"
#include "memcheck/memcheck.h"
#include "memories/memories.h"
#include "memories/memory_index.h"
#include "memories/memory_store.h"
#include "platform/graphics.h"
#include "playback/cue_tables.h"
#include "rig/console.h"
#include "runtime/card_discovery.h"
#include "runtime/fixture_tables.h"
#include "runtime/show_tables.h"
#include "runtime/step_log.h"
#include "runtime/timers.h"
#include "setup/setup_data.h"
#include "ui/message_line.h"

namespace {

using datafiles::MemoryItem;
using Items = std::vector<MemoryItem>;

// Element 0 is unused and elements 1 to 5 are the five show default times that SetUp writes. The
// tests expect time slot t of any record to default to element (t - 1) % 5 + 1. For example, slot
// 7 gives 6 % 5 + 1 = 2, which is 22, and slot 15 gives 14 % 5 + 1 = 5, which is 55.
constexpr std::array<uint16_t, 6> kShowDefaults = {0, 11, 22, 33, 44, 55};  // DELAY IN .. HOLD, tenths

// Only kind, index and value are compared. Any other member of MemoryItem plays no part in the
// list checks.
bool same_items(const MemoryItem& a, const MemoryItem& b) {
    return a.kind == b.kind && a.index == b.index && a.value == b.value;
}

// An empty item list gives a null pointer rather than a zero-size block, which matches what a
// repack leaves for an emptied memory. The copy is allocated through memcheck so that heap-use
// figures count it and set_memory can later release it with mc_free_at.
MemoryItem* copy_list(const Items& items) {
    if (items.empty()) return nullptr;
    auto* list = static_cast<MemoryItem*>(memcheck::mc_malloc_at(items.size() * sizeof(MemoryItem), __FILE__, __LINE__));
    std::copy(items.begin(), items.end(), list);
    return list;
}

// Installs a memory's list directly, without going through the store. It frees the old list,
// copies in the new one, and sets the count and the used flag to agree with it. memory_used_count
// is left untouched, so tests that depend on it set it themselves.
void set_memory(int16_t m, const Items& items) {
    MemoryItem*& list = memories::memory_items[static_cast<size_t>(m)];
    if (list != nullptr) memcheck::mc_free_at(list, __FILE__, __LINE__);
    list = copy_list(items);
    // The unpack reads exactly this many items from the list pointer, so the count must match the
    // copied list.
    memories::memory_index[static_cast<size_t>(m)].count = static_cast<int32_t>(items.size());
    memories::memory_used[static_cast<size_t>(m)] = items.empty() ? 0 : 1;
    // As every writer of a memory's list does: the new list may be given the
    // freed one's place.
    ++memories::memory_list_version;
}

// This does the same for a cue memory, but there is no used flag and no version bump. An image
// already in the trace cache is not refreshed by this, as TracesReadTheCachedImageOfACueMemory
// shows.
void set_cue_memory(int16_t cm, const Items& items) {
    MemoryItem*& list = datafiles::memcue_items[static_cast<size_t>(cm)];
    if (list != nullptr) memcheck::mc_free_at(list, __FILE__, __LINE__);
    list = copy_list(items);
    datafiles::memcue_index[static_cast<size_t>(cm)].count = static_cast<int32_t>(items.size());
}

// Reads back a list as the code under test left it. A null pointer gives an empty vector, whatever
// count the index holds.
Items memory_list(int16_t m) {
    const MemoryItem* list = memories::memory_items[static_cast<size_t>(m)];
    const int32_t count = memories::memory_index[static_cast<size_t>(m)].count;
    if (list == nullptr) return {};
    return Items(list, list + count);
}

// The size is asserted first, so a length mismatch stops the check before the loop could index
// past the shorter vector. Each item that differs is then reported with its kind, index and value.
void expect_items(const Items& actual, const Items& expected) {
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_TRUE(same_items(actual[i], expected[i]))
            << "item " << i << ": " << int{actual[i].kind} << "," << actual[i].index << "," << actual[i].value;
    }
}

// The work arrays are flat, 1-based and strided, with element 0 unused: six generator bytes per
// record, ten figure bytes per fixture and fifteen time slots per record. Record 4, parameter 1
// gives 19; fixture 700, parameter 1 gives 6991; record 5, slot 15 gives 75.
size_t generator_at(size_t record, size_t parameter) { return (record - 1) * 6 + parameter; }
size_t figure_at(size_t fixture, size_t parameter) { return (fixture - 1) * 10 + parameter; }
size_t time_at(size_t record, size_t slot) { return (record - 1) * 15 + slot; }

// While it lives, the allocations for tables and lists fail.
class NoMemory {
public:
    // Replaces the show-table allocator with one that returns null, so every allocation made
    // through it fails while the guard lives. The destructor puts mc_malloc_at back. Copying is
    // deleted so that the restore happens only once.
    NoMemory() {
        runtime::show_table_allocator = [](size_t, const char*, unsigned) -> void* { return nullptr; };
    }
    ~NoMemory() { runtime::show_table_allocator = memcheck::mc_malloc_at; }
    NoMemory(const NoMemory&) = delete;
    NoMemory& operator=(const NoMemory&) = delete;
};

class MemoryAccess : public ::testing::Test {
protected:
    // The console is started before anything else, because the later assignments overwrite tables
    // that start-up fills. The rig is then set to 40 records on 10 fixtures. The five default
    // times go into the setup data two bytes apart: time k is at offset 2 × (k - 1), so HOLD (k =
    // 5) is at offset 8.
    void SetUp() override {
        rig::start_console(rig_, dir_);
        ASSERT_FALSE(rig_.finished());
        rig_.run_ms(5);  // the first passes of the background poll
        // A rig of 40 records on 10 fixtures.
        runtime::function_record_count = 40;
        setup::fixture_count = 10;
        for (int k = 1; k <= 5; ++k) {
            setup::setup_data.set_u16(setup::kSetupDefaultTimes + 2 * static_cast<size_t>(k - 1), kShowDefaults[static_cast<size_t>(k)]);
        }
        // Tones sounded during start-up are excluded by remembering how many there already were.
        tones_before_ = rig_.tones().size();
    }

    // Tones of this frequency and length sounded since the test began (an
    // interruptible tone runs a poll of 1 ms first).
    int tones(int32_t freq_hz, uint64_t duration_ms) const {
        // Only tones after tones_before_ are counted. The duration may be the asked length or 1 ms
        // longer, so tones(800, 3000) matches a 3000 ms or a 3001 ms tone.
        const std::vector<platform::Tone> all = rig_.tones();
        return static_cast<int>(std::count_if(all.begin() + static_cast<std::ptrdiff_t>(tones_before_), all.end(),
                                              [&](const platform::Tone& t) {
                                                  return t.freq_hz == freq_hz && t.duration_ms >= duration_ms &&
                                                         t.duration_ms <= duration_ms + 1;
                                              }));
    }

    // Checks the not-set pattern that an unpack leaves where nothing was placed: values 65535,
    // generator and figure bytes 255, time flags 0, and each time slot at its show default.
    // Element 0 is skipped everywhere. Times are checked on the first and last records, 1 and
    // 2048.
    static void expect_not_set_work_buffers() {
        const ui::MemoryWorkBuffers& b = ui::memory_work_buffers;
        ASSERT_NE(b.values, nullptr);
        EXPECT_TRUE(std::all_of(b.values + 1, b.values + ui::kWorkValues, [](uint16_t v) { return v == 65535; }));
        EXPECT_TRUE(std::all_of(b.generators + 1, b.generators + ui::kWorkGenerators, [](uint8_t v) { return v == 255; }));
        EXPECT_TRUE(std::all_of(b.figures + 1, b.figures + ui::kWorkFigures, [](uint8_t v) { return v == 255; }));
        EXPECT_TRUE(std::all_of(b.time_flags + 1, b.time_flags + ui::kWorkTimes, [](uint8_t v) { return v == 0; }));
        for (size_t slot = 1; slot <= 15; ++slot) {
            // Slot 1 and slot 6 both map to element 1, DELAY IN.
            const uint16_t expected = kShowDefaults[(slot - 1) % 5 + 1];
            EXPECT_EQ(b.times[time_at(1, slot)], expected) << slot;
            EXPECT_EQ(b.times[time_at(2048, slot)], expected) << slot;
        }
        // The unpack also leaves the five default times equal to the show's.
        for (size_t k = 1; k <= 5; ++k) EXPECT_EQ(ui::default_times[k], kShowDefaults[k]);
    }

    rig::ProgramDir dir_ = rig::ProgramDir::demo();
    rig::Rig rig_;
    size_t tones_before_ = 0;
};

// Memory 3 is unpacked first so that the buffers hold something, with value 1 at 77. An unpack of
// 0 or 4001 must then overwrite every array with the not-set pattern, not leave the old contents.
// The refill is repeated before each out-of-range number.
TEST_F(MemoryAccess, MemoriesOutOfRangeUnpackAsNotSetOverWhateverWasThere) {
    set_memory(3, {{0, 1, 77}, {30, 2, 9}, {120, 5, 4}, {204, 6, 99}});
    for (const int16_t m : {int16_t{0}, int16_t{4001}}) {
        ui::unpack_memory(3);
        ASSERT_EQ(ui::memory_work_buffers.values[1], 77);
        ui::unpack_memory(m);
        expect_not_set_work_buffers();
    }
}

TEST_F(MemoryAccess, EachKindLandsInItsArrayAndLaterItemsWin) {
    // Kinds decode by tens. Kind 15 becomes generator parameter 15 / 10 = 1, kinds 100 to 190
    // become figure parameters 1 to 10, and kinds 201 to 215 become time slots 1 to 15, each also
    // raising its time flag.
    set_memory(12, {{0, 3, 100},
                    {0, 3, 200},    // the later value of record 3 wins
                    {15, 4, 181},   // kinds decode by tens: parameter 1
                    {60, 4, 66},    // parameter 6
                    {100, 700, 1},  // figure parameter 1 of the last fixture
                    {190, 2, 10},   // figure parameter 10
                    {201, 5, 300},  // slot 1
                    {215, 5, 32000},
                    {61, 7, 5},     // kinds between the ranges are never placed
                    {99, 7, 5},
                    {216, 7, 5}});
    ui::unpack_memory(12);
    const ui::MemoryWorkBuffers& b = ui::memory_work_buffers;
    EXPECT_EQ(b.values[3], 200);
    EXPECT_EQ(b.generators[generator_at(4, 1)], 181);
    EXPECT_EQ(b.generators[generator_at(4, 6)], 66);
    EXPECT_EQ(b.figures[figure_at(700, 1)], 1);
    EXPECT_EQ(b.figures[figure_at(2, 10)], 10);
    EXPECT_EQ(b.times[time_at(5, 1)], 300);
    EXPECT_EQ(b.times[time_at(5, 15)], 32000);
    EXPECT_EQ(b.time_flags[time_at(5, 1)], 1);
    EXPECT_EQ(b.time_flags[time_at(5, 15)], 1);
    // Slot 2 of record 5 is not in the list, so it stays unflagged and keeps the FADE IN default,
    // 22.
    EXPECT_EQ(b.time_flags[time_at(5, 2)], 0);
    EXPECT_EQ(b.times[time_at(5, 2)], kShowDefaults[2]);
    // Kind 61 read by tens would have set parameter 6 of record 7, a third generator byte. The
    // count of exactly two shows that kinds 61, 99 and 216 place nothing.
    EXPECT_EQ(b.values[7], 65535);
    EXPECT_EQ(std::count_if(b.generators + 1, b.generators + ui::kWorkGenerators, [](uint8_t v) { return v != 255; }), 2);
    // The look-up answers with the first item that matches.
    EXPECT_EQ(ui::get_memory_channel_value(12, 3, 0), 100);
}

TEST_F(MemoryAccess, ItemsOutsideTheArraysAreNeverWritten) {
    // The capacity, not the record count of 40 set in SetUp, is what the test expects to bound the
    // values array: record 100 is written and record 101 is not.
    runtime::function_record_capacity = 100;
    // Every item but the last is out of range for its array: record 2049 or 101, generator record
    // 65535, figure fixture 701, time record 0. Record index 0 is never written either.
    set_memory(2, {{0, 2049, 1}, {0, 101, 1}, {30, 65535, 1}, {110, 701, 1}, {205, 0, 1}, {0, 100, 42}});
    ui::unpack_memory(2);
    const ui::MemoryWorkBuffers& b = ui::memory_work_buffers;
    EXPECT_EQ(b.values[100], 42);
    EXPECT_EQ(b.values[101], 65535);
    EXPECT_EQ(b.values[0], 65535);
    EXPECT_EQ(std::count(b.time_flags, b.time_flags + ui::kWorkTimes, uint8_t{1}), 0);
    EXPECT_EQ(std::count_if(b.figures, b.figures + ui::kWorkFigures, [](uint8_t v) { return v != 255; }), 0);
}

// A playback layer's three arrays, sized as the work buffers, filled with a
// mark that an unpack into the layer must overwrite.
struct Layer {
    // The mark 7 is none of the not-set values and is placed by no item in these lists. Any
    // element the layer unpack fails to write therefore shows up as a mismatch with the work
    // buffers. Element 0 is expected to keep the 7.
    std::vector<uint16_t> values = std::vector<uint16_t>(ui::kWorkValues, 7);
    std::vector<uint8_t> generators = std::vector<uint8_t>(ui::kWorkGenerators, 7);
    std::vector<uint8_t> figures = std::vector<uint8_t>(ui::kWorkFigures, 7);
    void unpack(int16_t m) { ui::unpack_memory_to_layer(m, values.data(), generators.data(), figures.data()); }
};

// Five programmer-shaped arrays, nothing set, as a repack or a store takes them.
struct WorkArrays {
    // All five arrays start not set, with times 0 and flags 0. A repack or store of these writes
    // only what a test then sets, and only flagged times.
    std::vector<uint16_t> values = std::vector<uint16_t>(ui::kWorkValues, 65535);
    std::vector<uint8_t> generators = std::vector<uint8_t>(ui::kWorkGenerators, 255);
    std::vector<uint8_t> figures = std::vector<uint8_t>(ui::kWorkFigures, 255);
    std::vector<uint16_t> times = std::vector<uint16_t>(ui::kWorkTimes, 0);
    std::vector<uint8_t> flags = std::vector<uint8_t>(ui::kWorkTimes, 0);
    void repack(int16_t m) {
        ui::repack_memory(m, values.data(), generators.data(), figures.data(), times.data(), flags.data());
    }
};

TEST_F(MemoryAccess, AMemoryUnpacksIntoALayerAsIntoTheWorkBuffers) {
    runtime::function_record_capacity = 100;
    // Kinds mixed, times between the layer's items, a later item winning.
    const Items mixed = {{201, 1, 9}, {0, 3, 1},  {215, 4, 2},  {30, 3, 4}, {0, 3, 2},
                         {110, 9, 5}, {203, 3, 1}, {60, 100, 6}, {0, 100, 8}};
    // Runs of times longer than a stride, each ended by an item of the layer.
    Items long_time_runs;
    // For n = 1 to 3, this makes runs of 10, 13 and 16 time items on record n, cycling kinds 201
    // to 215. Each run is closed by an item the layer does take: a value, or for n = 2 a generator
    // item of kind 40, with value 100 + n.
    for (uint16_t n = 1; n <= 3; ++n) {
        for (uint16_t k = 0; k < 7 + 3 * n; ++k) long_time_runs.push_back({static_cast<uint8_t>(201 + k % 15), n, k});
        long_time_runs.push_back({static_cast<uint8_t>(n == 2 ? 40 : 0), n, static_cast<uint16_t>(100 + n)});
    }
    const std::vector<Items> lists = {
        long_time_runs,
        // Kinds in packed order, each kind a run.
        {{0, 1, 10}, {0, 2, 20}, {10, 1, 3}, {20, 1, 4}, {60, 2, 5},
         {100, 1, 6}, {190, 700, 8}, {201, 1, 9}, {215, 2, 9}},
        mixed,
        // Indexes outside the arrays, kinds never placed.
        {{0, 101, 1}, {0, 0, 1}, {30, 65535, 1}, {110, 701, 1}, {61, 5, 1},
         {99, 5, 1}, {216, 5, 1}, {255, 5, 1}, {0, 5, 3}},
        // Generator kinds decode by tens.
        {{15, 4, 181}, {59, 4, 66}, {105, 2, 1}, {199, 2, 10}},
        {},
    };
    // Each list gets a fresh layer that is compared with the work buffers from element 1 on. This
    // shows that the layer unpack places values, generators and figures exactly as unpack_memory
    // does, and that it is undisturbed by the time items it does not keep.
    for (size_t n = 0; n < lists.size(); ++n) {
        set_memory(40, lists[n]);
        Layer layer;
        layer.unpack(40);
        ui::unpack_memory(40);
        const ui::MemoryWorkBuffers& b = ui::memory_work_buffers;
        EXPECT_TRUE(std::equal(b.values + 1, b.values + ui::kWorkValues, layer.values.begin() + 1)) << n;
        EXPECT_TRUE(std::equal(b.generators + 1, b.generators + ui::kWorkGenerators, layer.generators.begin() + 1))
            << n;
        EXPECT_TRUE(std::equal(b.figures + 1, b.figures + ui::kWorkFigures, layer.figures.begin() + 1)) << n;
        EXPECT_EQ(layer.values[0], 7) << "element 0 stays unused";
    }
    // In mixed, record 3's value is 2 because {0,3,2} comes after {0,3,1}. Record 100 is within
    // the capacity of 100. Kind 30 puts 4 at record 3, parameter 3. Kind 110 is figure parameter
    // 110 / 10 - 9 = 2 of fixture 9. Record 4 has only time items, so its value stays 65535.
    set_memory(40, mixed);
    Layer layer;
    layer.unpack(40);
    EXPECT_EQ(layer.values[3], 2);
    EXPECT_EQ(layer.values[100], 8);
    EXPECT_EQ(layer.generators[generator_at(3, 3)], 4);
    EXPECT_EQ(layer.figures[figure_at(9, 2)], 5);
    EXPECT_EQ(layer.values[4], 65535);
}

// The layer of an unpack equals the work buffers of unpack_memory.
void expect_layer_as_work_buffers(const Layer& layer, const std::string& what) {
    // Element 0 is left out of the comparison, because the layer keeps its mark there while the
    // work buffers hold their own element 0.
    const ui::MemoryWorkBuffers& b = ui::memory_work_buffers;
    EXPECT_TRUE(std::equal(b.values + 1, b.values + ui::kWorkValues, layer.values.begin() + 1)) << what;
    EXPECT_TRUE(std::equal(b.generators + 1, b.generators + ui::kWorkGenerators, layer.generators.begin() + 1)) << what;
    EXPECT_TRUE(std::equal(b.figures + 1, b.figures + ui::kWorkFigures, layer.figures.begin() + 1)) << what;
}

// The kind table applied item by item, in list order: what the values,
// generator bytes and figure bytes of any unpack must be.
struct ModelArrays {
    std::vector<uint16_t> values = std::vector<uint16_t>(ui::kWorkValues, 65535);
    std::vector<uint8_t> generators = std::vector<uint8_t>(ui::kWorkGenerators, 255);
    std::vector<uint8_t> figures = std::vector<uint8_t>(ui::kWorkFigures, 255);
};
// This is a reference unpack built from the kind table alone. Kind 0 sets the value of records 1
// to records. Kinds 10 to 60 set generator byte kind / 10, so 59 gives 5. Kinds 100 to 190 set
// figure byte kind / 10 - 9, so 150 gives 6, on fixtures 1 to 700. Other kinds place nothing.
// Later items overwrite earlier ones, and byte values are truncated: 300 becomes 44.
ModelArrays model_unpack(const Items& items, unsigned records) {
    ModelArrays m;
    for (const MemoryItem& item : items) {
        const unsigned kind = item.kind;
        const unsigned index = item.index;
        const bool record = index >= 1 && index <= records;
        if (kind == 0 && record) m.values[index] = item.value;
        if (kind >= 10 && kind <= 60 && record) m.generators[(index - 1) * 6 + kind / 10] = static_cast<uint8_t>(item.value);
        if (kind >= 100 && kind <= 190 && index >= 1 && index <= 700) {
            m.figures[(index - 1) * 10 + kind / 10 - 9] = static_cast<uint8_t>(item.value);
        }
    }
    return m;
}

// A record's six generator items or a fixture's ten figure items, in the
// packed order, with values from seed.
Items item_group(uint8_t first_kind, size_t n, uint16_t index, uint16_t seed) {
    // Kinds step by ten from first_kind: 10 to 60 for a record's six generators, 100 to 190 for a
    // fixture's ten figures. Values are (seed + 7k) % 256, so seed 250 gives 250, 1, 8 and so on.
    Items group;
    for (size_t k = 0; k < n; ++k) {
        group.push_back({static_cast<uint8_t>(first_kind + 10 * k), index, static_cast<uint16_t>((seed + 7 * k) % 256)});
    }
    return group;
}

// Packed lists place a record's generator bytes and a fixture's figure bytes
// as groups; groups broken in every way, and lists of random items, place as
// the kind table says item by item.
TEST_F(MemoryAccess, AnUnpackPlacesEveryItemAsTheKindTableSays) {
    constexpr unsigned kRecords = 100;
    runtime::function_record_capacity = kRecords;
    // The list is laid out as two values at 0 to 1, three record generator groups starting at 2, 8
    // and 14, two fixture figure groups starting at 20 and 30, and one time item. The offsets used
    // below count from this layout.
    auto packed = [](uint16_t seed) {
        Items items = {{0, 1, seed}, {0, 2, 20}};
        for (uint16_t r = 1; r <= 3; ++r) {
            const Items g = item_group(10, 6, r, static_cast<uint16_t>(seed + r));
            items.insert(items.end(), g.begin(), g.end());
        }
        for (uint16_t f = 1; f <= 2; ++f) {
            const Items g = item_group(100, 10, f, static_cast<uint16_t>(seed + 3 * f));
            items.insert(items.end(), g.begin(), g.end());
        }
        items.push_back({201, 1, 5});
        return items;
    };
    std::vector<std::pair<std::string, Items>> lists;
    lists.emplace_back("packed", packed(1));
    Items odd_kind = packed(2);
    // Item 11 is record 2's fourth generator, kind 40. It becomes 45, which still decodes to
    // parameter 4, so the placed result is unchanged even though the group no longer has whole-ten
    // kinds.
    odd_kind[2 + 6 + 3].kind = 45;  // parameter 4 all the same
    lists.emplace_back("a kind not a whole ten", odd_kind);
    Items index_change = packed(3);
    // Item 10 is record 2's third generator. Giving it record 9 splits one group across two
    // records.
    index_change[2 + 6 + 2].index = 9;
    lists.emplace_back("an index changing within a group", index_change);
    Items out_of_range = packed(4);
    // Record 1's whole generator group moves to record 101, past kRecords, and fixture 1's figure
    // group to fixture 701. Neither may be placed.
    for (size_t k = 0; k < 6; ++k) out_of_range[2 + k].index = kRecords + 1;
    for (size_t k = 0; k < 10; ++k) out_of_range[2 + 18 + k].index = 701;
    lists.emplace_back("groups beyond the records and fixtures", out_of_range);
    Items swapped = packed(5);
    // Items 24 and 25 are fixture 1's kinds 140 and 150. Swapping them breaks the ascending kind
    // order inside the group.
    std::swap(swapped[2 + 18 + 4], swapped[2 + 18 + 5]);
    lists.emplace_back("two figure items swapped", swapped);
    Items cut = packed(6);
    // Keeping 18 items leaves record 3's group with only its first four items.
    cut.resize(2 + 6 + 6 + 4);
    lists.emplace_back("a group cut by the list's end", cut);
    Items repeated = packed(7);
    const Items again = item_group(10, 6, 2, 99);
    // Record 2's group is inserted again with seed 99, right after record 3's group. The later
    // copy must win.
    repeated.insert(repeated.begin() + 2 + 18, again.begin(), again.end());
    lists.emplace_back("a record's group again, later winning", repeated);
    uint32_t seed = 12345;
    // A fixed-seed linear congruential generator, so the 40 random lists are the same on every
    // run. Taking next(103) gives indexes 0 to 102, which includes 0, 101 and 102, all outside the
    // 100 records.
    auto next = [&seed](uint32_t n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % n;
    };
    constexpr std::array<uint8_t, 12> kKinds = {0, 10, 20, 30, 40, 50, 60, 15, 100, 190, 203, 99};
    for (int n = 0; n < 40; ++n) {
        Items items;
        // Lists grow to at least 60 items. A group added last can carry one past that.
        while (items.size() < 60) {
            if (next(3) == 0) {
                const bool figures = next(2) == 0;
                const Items g = item_group(figures ? 100 : 10, figures ? 10 : 6, static_cast<uint16_t>(next(103)),
                                           static_cast<uint16_t>(next(256)));
                items.insert(items.end(), g.begin(), g.end());
            } else {
                items.push_back({kKinds[next(kKinds.size())], static_cast<uint16_t>(next(103)),
                                 static_cast<uint16_t>(next(256))});
            }
        }
        lists.emplace_back("random list " + std::to_string(n), items);
    }
    for (const auto& [what, items] : lists) {
        set_memory(43, items);
        const ModelArrays model = model_unpack(items, kRecords);
        ui::unpack_memory(43);
        const ui::MemoryWorkBuffers& b = ui::memory_work_buffers;
        EXPECT_TRUE(std::equal(model.values.begin() + 1, model.values.end(), b.values + 1)) << what;
        EXPECT_TRUE(std::equal(model.generators.begin() + 1, model.generators.end(), b.generators + 1)) << what;
        EXPECT_TRUE(std::equal(model.figures.begin() + 1, model.figures.end(), b.figures + 1)) << what;
        // The layer unpack is repeated, because a second unpack of the same list may lean on what
        // the first one found about it. Both passes must match the model.
        for (int pass = 1; pass <= 2; ++pass) {
            Layer layer;
            layer.unpack(43);
            EXPECT_TRUE(std::equal(model.values.begin() + 1, model.values.end(), layer.values.begin() + 1)) << what;
            EXPECT_TRUE(std::equal(model.generators.begin() + 1, model.generators.end(), layer.generators.begin() + 1))
                << what;
            EXPECT_TRUE(std::equal(model.figures.begin() + 1, model.figures.end(), layer.figures.begin() + 1)) << what;
        }
    }
}

// A list's last run of times is left unread once an unpack has found it;
// every later unpack of the same list still gives what the whole list gives.
TEST_F(MemoryAccess, AMemoryUnpacksIntoALayerAlikeEveryTime) {
    runtime::function_record_capacity = 100;
    Items packed = {{0, 1, 10}, {0, 2, 20}, {30, 2, 3}, {150, 4, 7}};
    // Forty time items follow the four non-time items, on records 1 to 3 (k / 15 + 1), with kinds
    // cycling 201 to 215.
    for (uint16_t k = 0; k < 40; ++k) packed.push_back({static_cast<uint8_t>(201 + k % 15), static_cast<uint16_t>(1 + k / 15), k});
    Items times_then_values = packed;
    // The rotation moves the 40 times to the front and the four values, generator and figure to
    // the end.
    std::rotate(times_then_values.begin(), times_then_values.begin() + 4, times_then_values.end());
    Items times_between = packed;
    times_between.push_back({0, 1, 99});  // a value after the long run, then times again
    times_between.push_back({205, 1, 5});
    Items only_times(packed.begin() + 4, packed.end());
    const std::vector<Items> lists = {packed, times_then_values, times_between, only_times, {{0, 3, 30}}};
    for (size_t n = 0; n < lists.size(); ++n) {
        set_memory(40, lists[n]);
        ui::unpack_memory(40);
        // Three passes per list check that what an earlier unpack learned about the list never
        // changes the result of a later one.
        for (int pass = 1; pass <= 3; ++pass) {
            Layer layer;
            layer.unpack(40);
            expect_layer_as_work_buffers(layer, "list " + std::to_string(n) + " pass " + std::to_string(pass));
        }
    }
    // Memory 40 now holds only {0,3,30}, the last list of the loop.
    Layer layer;
    layer.unpack(40);
    EXPECT_EQ(layer.values[3], 30);
    // Returning to times_between and unpacking twice tests the second unpack after a list change.
    // The value 99, which follows the long run, must still be read.
    set_memory(40, times_between);
    layer.unpack(40);
    layer.unpack(40);
    EXPECT_EQ(layer.values[1], 99);
    EXPECT_EQ(layer.generators[generator_at(2, 3)], 3);
    EXPECT_EQ(layer.figures[figure_at(4, 6)], 7);
}

// A new list may take the address of the list it replaces, with the same
// count: what was found about the old one no longer holds.
TEST_F(MemoryAccess, ANewListAtTheOldListsAddressUnpacksAnew) {
    set_memory(41, {{0, 1, 10}, {201, 1, 1}, {202, 1, 2}, {203, 1, 3}});
    // Two unpacks let the layer unpack learn this list's layout before the list is overwritten in
    // place.
    Layer layer;
    layer.unpack(41);
    layer.unpack(41);
    ASSERT_EQ(layer.values[1], 10);
    MemoryItem* list = memories::memory_items[41];
    // The replacement has the same count and the same address but puts the values after the times.
    // An unpack that still used what it had learned about the old list would miss records 1 and 2.
    const Items replacement = {{201, 1, 1}, {202, 1, 2}, {0, 1, 10}, {0, 2, 20}};
    std::copy(replacement.begin(), replacement.end(), list);
    ++memories::memory_list_version;  // as every writer of a memory's list does
    layer.unpack(41);
    EXPECT_EQ(layer.values[1], 10);
    EXPECT_EQ(layer.values[2], 20);
}

// Each writer of a memory's list (store, repack, the memory file's load)
// marks the new list, and the layer unpack follows what it wrote.
TEST_F(MemoryAccess, AMemoryFromEachWriterUnpacksIntoALayerAsIntoTheWorkBuffers) {
    WorkArrays a;
    // Each level gives record 1 the level, record 3 the level + 1, one generator byte, one figure
    // byte, and all fifteen flagged times of record 4.
    auto program = [&a](uint16_t level) {
        a.values[1] = level;
        a.values[3] = static_cast<uint16_t>(level + 1);
        a.generators[generator_at(2, 4)] = static_cast<uint8_t>(level % 200);
        a.figures[figure_at(5, 9)] = 6;
        for (size_t slot = 1; slot <= 15; ++slot) {
            a.times[time_at(4, slot)] = static_cast<uint16_t>(level + slot);
            a.flags[time_at(4, slot)] = 1;
        }
    };
    struct Writer {
        const char* name;
        bool programs;  // false: the writer reads back what the last one wrote
        std::function<void()> write;
    };
    // Order matters here. The file load has nothing to program and must read back what the repack
    // just wrote.
    const std::vector<Writer> writers = {
        {"store", true,
         [&a] {
             memories::pack_memory(42, a.values.data(), a.generators.data(), a.figures.data(), a.times.data(),
                                   a.flags.data());
         }},
        {"repack", true, [&a] { a.repack(42); }},
        {"file load", false, [] { datafiles::load_memory_file(); }},
    };
    uint16_t level = 100;
    for (const Writer& writer : writers) {
        Layer layer;
        layer.unpack(42);
        layer.unpack(42);  // the layer part of the list before is known
        // Only the writers that program raise the level, so the file load is expected to give the
        // level of the repack before it.
        if (writer.programs) program(++level);
        // Each writer must bump the list version, which is the only mark the layer unpack has that
        // its earlier findings are stale.
        const uint32_t version = memories::memory_list_version;
        writer.write();
        EXPECT_NE(memories::memory_list_version, version) << writer.name;
        layer.unpack(42);
        ui::unpack_memory(42);
        expect_layer_as_work_buffers(layer, writer.name);
        EXPECT_EQ(layer.values[1], level) << writer.name;
        EXPECT_EQ(layer.values[3], level + 1) << writer.name;
    }
}

TEST_F(MemoryAccess, AnUnpackIntoALayerLeavesTheWorkBuffersAlone) {
    // The two memories differ in value and time slot, so any leak of the layer unpack into the
    // work buffers would show in values, times or flags.
    set_memory(5, {{0, 1, 50}, {201, 1, 12}});
    set_memory(6, {{0, 1, 60}, {202, 1, 13}});
    ui::unpack_memory(5);
    Layer layer;
    layer.unpack(6);
    EXPECT_EQ(layer.values[1], 60);
    EXPECT_EQ(ui::memory_work_buffers.values[1], 50);
    EXPECT_EQ(ui::memory_work_buffers.times[time_at(1, 1)], 12);
    EXPECT_EQ(ui::memory_work_buffers.time_flags[time_at(1, 2)], 0);
}

TEST_F(MemoryAccess, AMissingListIsReportedAndLeavesTheLayerNotSet) {
    // A count of 2 with no list is the inconsistent case that is reported.
    memories::memory_index[30].count = 2;
    Layer layer;
    layer.unpack(30);
    // Two 800 Hz tones of 3000 ms go with the message. The layer's marks are replaced by the
    // not-set pattern, not left at 7.
    EXPECT_EQ(ui::current_message(), "NULL POINTER FOR MEMORY 30");
    EXPECT_EQ(tones(800, 3000), 2);
    EXPECT_TRUE(std::all_of(layer.values.begin() + 1, layer.values.end(), [](uint16_t v) { return v == 65535; }));
    EXPECT_TRUE(std::all_of(layer.generators.begin() + 1, layer.generators.end(), [](uint8_t v) { return v == 255; }));
    EXPECT_TRUE(std::all_of(layer.figures.begin() + 1, layer.figures.end(), [](uint8_t v) { return v == 255; }));
}

TEST_F(MemoryAccess, LookUpsGiveTheDefaultOfTheirKindWhenTheMemoryHasNoSuchItem) {
    set_memory(40, {{0, 9, 128}, {207, 9, 5}});
    struct Case {
        int16_t memory;
        int16_t index;
        uint16_t kind;
        uint16_t expected;
    };
    // Time kinds without an item default by slot: 201 gives 11, 207 gives 22, 215 gives 55 and 203
    // gives 33. Value kind 0 defaults to 65535, and generator and figure kinds default to 255.
    // Memory 0, memory 4001 and the empty memory 41 give the same defaults.
    const std::vector<Case> cases = {
        {40, 9, 0, 128},   {40, 10, 0, 65535}, {40, 9, 207, 5},  {40, 10, 207, kShowDefaults[2]},
        {40, 9, 201, 11},  {40, 9, 215, 55},   {40, 9, 30, 255}, {40, 9, 150, 255},
        {0, 9, 0, 65535},  {4001, 9, 203, 33}, {41, 1, 60, 255}, {41, 1, 190, 255},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ui::get_memory_channel_value(c.memory, c.index, c.kind), c.expected)
            << c.memory << " " << c.index << " " << c.kind;
    }
    // No 800 Hz, 25 ms beep: every kind here is one the look-up knows.
    EXPECT_EQ(tones(800, 25), 0);
}

TEST_F(MemoryAccess, AnUnknownKindInALookUpBeepsAndGives255) {
    testing::internal::CaptureStdout();
    // Unlike the unpack, which reads kind 15 as parameter 1, the look-up prints "index:kind " to
    // stdout, beeps once at 800 Hz for 25 ms and answers 255.
    EXPECT_EQ(ui::get_memory_channel_value(40, 9, 15), 255);  // only whole tens have a default
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "9:15 ");
    EXPECT_EQ(tones(800, 25), 1);
}

TEST_F(MemoryAccess, ACueMemoryUnpacksItsValidItemsWithOneBeepForTheSkippedOnes) {
    // Skipped: value record 2049, generator values 300 and 0xFFFF, and figure fixture 701. Kept:
    // value 90, value 256 for kind 30 (stored as byte 0), and time 80 in slot 2 of record 4.
    set_cue_memory(8, {{0, 2049, 7}, {0, 4, 90}, {20, 4, 300}, {20, 4, 0xFFFF}, {30, 4, 256}, {120, 701, 3},
                       {202, 4, 80}});
    // With a cue slot of -1 and a fade override of 0, the show default times apply.
    ui::unpack_cue_memory(8, -1, 0);
    const ui::MemoryWorkBuffers& b = ui::memory_work_buffers;
    EXPECT_EQ(b.values[4], 90);
    EXPECT_EQ(b.generators[generator_at(4, 2)], 255);  // 300 and -1 are refused
    EXPECT_EQ(b.generators[generator_at(4, 3)], 0);    // 256 passes the rule and wraps to a byte
    EXPECT_EQ(b.times[time_at(4, 2)], 80);
    // All the skipped items together produce a single 150 Hz, 500 ms beep.
    EXPECT_EQ(tones(150, 500), 1);

    // Slots 2, 7 and 12 are FADE IN, since (t - 1) % 5 + 1 = 2. Record 4's listed slot 2 keeps 80,
    // and record 5's FADE IN slots take 123. Slot 1 keeps its DELAY IN default, and default_times
    // itself is not changed by the override.
    ui::unpack_cue_memory(8, -1, 123);  // a fade-in override replaces every FADE IN not in the list
    EXPECT_EQ(b.times[time_at(4, 2)], 80);
    EXPECT_EQ(b.times[time_at(5, 2)], 123);
    EXPECT_EQ(b.times[time_at(5, 7)], 123);
    EXPECT_EQ(b.times[time_at(5, 1)], kShowDefaults[1]);
    EXPECT_EQ(ui::default_times[2], kShowDefaults[2]);
    EXPECT_EQ(tones(150, 500), 2);
}

TEST_F(MemoryAccess, ThePackedProgrammerUnpacksOverTheTimesOfTheEditedPointCue) {
    // Times 5 to 9 are set for DELAY IN to HOLD, so each can be told apart from the show defaults.
    playback::pointcue_edit_record.delay_in = 5;
    playback::pointcue_edit_record.fade_in = 6;
    playback::pointcue_edit_record.delay_out = 7;
    playback::pointcue_edit_record.fade_out = 8;
    playback::pointcue_edit_record.hold = 9;
    // The last item, value record 3000, lies outside the values array and so places nothing.
    std::vector<MemoryItem> packed = {{0, 2, 80}, {50, 2, 3}, {202, 2, 15}, {0, 3000, 1}};
    memories::pack_buffer = packed.data();
    memories::pack_count = static_cast<int32_t>(packed.size());
    ui::unpack_base_memory();
    const ui::MemoryWorkBuffers& b = ui::memory_work_buffers;
    EXPECT_EQ(b.values[2], 80);
    EXPECT_EQ(b.generators[generator_at(2, 5)], 3);
    EXPECT_EQ(b.times[time_at(2, 2)], 15);
    // Slot 7 is FADE IN, so it takes the point cue's 6. Record 9, slot 5 is HOLD, so it takes 9.
    // default_times[4], FADE OUT, becomes 8.
    EXPECT_EQ(b.times[time_at(2, 7)], 6);   // FADE IN of the second group: the point cue's
    EXPECT_EQ(b.times[time_at(9, 5)], 9);
    EXPECT_EQ(ui::default_times[4], 8);

    // The count of 4 is left with no buffer, so the base unpack reports it, sounds two 3000 ms
    // tones and clears the buffers.
    memories::pack_buffer = nullptr;  // a count without a list
    ui::unpack_base_memory();
    EXPECT_EQ(ui::current_message(), "NULL POINTER FOR BASEMEMORY");
    EXPECT_EQ(tones(800, 3000), 2);
    EXPECT_EQ(b.values[2], 65535);
    // A zero count puts the pack globals back into a consistent empty state.
    memories::pack_count = 0;
}

// A point cue whose own times are 1 to 5 tenths, DELAY IN to HOLD.
playback::PointcueRecord own_times_record() {
    // Each time k holds k, so default_times[k] == k can only come from this record.
    playback::PointcueRecord record;
    record.delay_in = 1;
    record.fade_in = 2;
    record.delay_out = 3;
    record.fade_out = 4;
    record.hold = 5;
    return record;
}

TEST_F(MemoryAccess, ACueSlotTakesItsPointCueTimes) {
    // Slot 1221 has no record in the table, so the show defaults apply.
    ui::unpack_cue_memory(8, 1221, 0);
    EXPECT_EQ(ui::default_times[3], kShowDefaults[3]);  // no point-cue record: the show defaults

    playback::PointcueRecord record = own_times_record();
    // The table is given the address of a local record and cleared straight after the unpack, so
    // no pointer into this stack frame is left behind.
    playback::cue_pointcue_table[1221] = &record;
    ui::unpack_cue_memory(8, 1221, 0);
    playback::cue_pointcue_table[1221] = nullptr;
    for (size_t k = 1; k <= 5; ++k) EXPECT_EQ(ui::default_times[k], k) << "the record's own times, in kind order";
}

TEST_F(MemoryAccess, AMissingListIsReportedAndLeavesTheBuffersNotSet) {
    // The empty set leaves a null list, and the count of 3 then makes it inconsistent.
    set_cue_memory(9, {});
    datafiles::memcue_index[9].count = 3;
    ui::unpack_cue_memory(9, 17, 0);
    // The message names both the cue memory and the cue slot. The buffers are reset to not set.
    EXPECT_EQ(ui::current_message(), "NULL POINTER FOR CMEM 9 CUE 17");
    EXPECT_EQ(tones(800, 3000), 2);
    expect_not_set_work_buffers();

    memories::memory_index[30].count = 2;
    ui::unpack_memory(30);
    EXPECT_EQ(ui::current_message(), "NULL POINTER FOR MEMORY 30");
    // The tone count is cumulative over the test: two from the cue memory and two from the memory.
    EXPECT_EQ(tones(800, 3000), 4);
}

TEST_F(MemoryAccess, TracesReadTheCachedImageOfACueMemory) {
    set_cue_memory(5, {{0, 3, 140}, {40, 3, 7}, {170, 2, 9}, {203, 3, 250}});
    // The trace returns an int, so a not-set value 65535 comes back as -1. A time kind with no
    // item, such as 204, returns the show default 44.
    EXPECT_EQ(ui::trace_cue_values(5, 3, 0, -1, 0), 140);
    EXPECT_EQ(ui::trace_cue_values(5, 3, 40, -1, 0), 7);
    EXPECT_EQ(ui::trace_cue_values(5, 2, 170, -1, 0), 9);
    EXPECT_EQ(ui::trace_cue_values(5, 3, 203, -1, 0), 250);
    EXPECT_EQ(ui::trace_cue_values(5, 3, 204, -1, 0), kShowDefaults[4]);
    EXPECT_EQ(ui::trace_cue_values(5, 4, 0, -1, 0), -1);  // 65535
    // Slot 0 in cue_image_slot_of means the memory has no image, so the first image cached takes
    // slot 1.
    const uint8_t slot = ui::cue_image_slot_of[5];
    ASSERT_EQ(slot, 1);
    // The image is not refreshed while cached: a change needs the cache emptied.
    set_cue_memory(5, {{0, 3, 10}});
    EXPECT_EQ(ui::trace_cue_values(5, 3, 0, -1, 0), 140);
    // Emptying the cache frees the image and unmarks the memory, so the next trace unpacks the
    // changed list.
    ui::free_cue_buffers();
    EXPECT_EQ(ui::cue_image_slots[1], nullptr) << "the image is freed";
    EXPECT_EQ(ui::cue_image_slot_of[5], 0);
    EXPECT_EQ(ui::trace_cue_values(5, 3, 0, -1, 0), 10);
}

// Each traced image equals the work buffers of an unpack of its cue memory,
// with the show's default times or a point cue's own, after every emptying
// of the cache.
TEST_F(MemoryAccess, EveryTracedImageEqualsAnUnpackOfItsCueMemory) {
    // The point-cue record is a local, removed from the table at the end of the test. It serves
    // every trace with slot 1221.
    playback::PointcueRecord record = own_times_record();
    playback::cue_pointcue_table[1221] = &record;
    // Memory 1 mixes in-range items with value record 900 and time record 2000. Memory 2 uses the
    // last record, 2048, and the last fixture, 700.
    set_cue_memory(1, {{0, 4, 44}, {0, 900, 45}, {30, 7, 46}, {150, 3, 47}, {203, 5, 48}, {210, 2000, 49}});
    set_cue_memory(2, {{0, 1, 2}, {60, 2048, 3}, {190, 700, 4}, {215, 2048, 5}});
    set_cue_memory(3, {{0, 2, 30}});
    struct Trace {
        int16_t cue_memory;
        int16_t cue_slot;
    };
    const std::vector<std::vector<Trace>> rounds = {
        {{1, -1}, {2, 1221}},
        {{3, -1}, {1, 1221}},  // slot 1 takes memory 3 over memory 1's written parts
        {{2, -1}, {3, 1221}},
    };
    // Each round starts with an emptied cache, then compares each traced image with an unpack made
    // right after it with the same cue memory and slot, from element 1 on in all five arrays.
    for (size_t n = 0; n < rounds.size(); ++n) {
        ui::free_cue_buffers();
        for (const Trace& t : rounds[n]) {
            ui::trace_cue_values(t.cue_memory, 1, 0, t.cue_slot, 0);
            // The image is reached through the slot the trace recorded for its cue memory.
            const ui::CueMemoryImage& image = *ui::cue_image_slots[ui::cue_image_slot_of[static_cast<size_t>(t.cue_memory)]];
            ui::unpack_cue_memory(t.cue_memory, t.cue_slot, 0);
            const ui::MemoryWorkBuffers& b = ui::memory_work_buffers;
            const std::string what = "round " + std::to_string(n) + " cue memory " + std::to_string(t.cue_memory);
            EXPECT_TRUE(std::equal(image.values.begin() + 1, image.values.end(), b.values + 1)) << what;
            EXPECT_TRUE(std::equal(image.generators.begin() + 1, image.generators.end(), b.generators + 1)) << what;
            EXPECT_TRUE(std::equal(image.figures.begin() + 1, image.figures.end(), b.figures + 1)) << what;
            EXPECT_TRUE(std::equal(image.times.begin() + 1, image.times.end(), b.times + 1)) << what;
            EXPECT_TRUE(std::equal(image.time_flags.begin() + 1, image.time_flags.end(), b.time_flags + 1)) << what;
        }
    }
    playback::cue_pointcue_table[1221] = nullptr;
}

// The console starts without images: the first trace of a cue memory
// allocates one, its further traces read it, and emptying the cache gives
// the memory back.
TEST_F(MemoryAccess, AnImageIsAllocatedAtItsFirstTraceAndFreedWithTheCache) {
    // Before any trace, every image slot is empty.
    EXPECT_TRUE(std::all_of(ui::cue_image_slots.begin(), ui::cue_image_slots.end(),
                            [](const ui::CueMemoryImage* image) { return image == nullptr; }));
    set_cue_memory(7, {{0, 3, 70}, {205, 3, 71}});
    const uint64_t used_before = memcheck::mc_heap_use().used_bytes;
    EXPECT_EQ(ui::trace_cue_values(7, 3, 0, -1, 0), 70);
    const uint64_t used_with_image = memcheck::mc_heap_use().used_bytes;
    // The first trace must allocate at least one image. The next two traces read it and leave heap
    // use unchanged, and emptying the cache brings heap use back to its level before the first
    // trace.
    EXPECT_GE(used_with_image, used_before + sizeof(ui::CueMemoryImage));
    EXPECT_EQ(ui::trace_cue_values(7, 3, 205, -1, 0), 71);
    EXPECT_EQ(ui::trace_cue_values(7, 3, 204, -1, 0), kShowDefaults[4]);
    EXPECT_EQ(memcheck::mc_heap_use().used_bytes, used_with_image);
    ui::free_cue_buffers();
    EXPECT_EQ(memcheck::mc_heap_use().used_bytes, used_before);
}

TEST_F(MemoryAccess, The101stCueMemoryTakesTheImageOfTheLeastRecentlyUsed) {
    // With 101 cue memories for 100 image slots, the last one must evict an image. Each memory's
    // value 1 is its own number.
    for (int16_t cm = 1; cm <= 101; ++cm) set_cue_memory(cm, {{0, 1, static_cast<uint16_t>(cm)}});
    for (int16_t cm = 1; cm <= 100; ++cm) {
        // The clock gives each trace a distinct use time, 1001 to 1100 in cue-memory order, so the
        // least recently used image is fixed.
        runtime::clock_ms = 1000u + static_cast<uint32_t>(cm);
        ASSERT_EQ(ui::trace_cue_values(cm, 1, 0, -1, 0), cm);
    }
    runtime::clock_ms = 5000;
    ui::trace_cue_values(1, 1, 0, -1, 0);  // cue memory 1 used again: 2 is now the oldest
    const uint8_t slot_of_2 = ui::cue_image_slot_of[2];
    runtime::clock_ms = 5001;
    // Memory 101 takes memory 2's slot, and memory 2 is unmarked. Memory 1 keeps its slot because
    // its use time was refreshed at 5000.
    EXPECT_EQ(ui::trace_cue_values(101, 1, 0, -1, 0), 101);
    EXPECT_EQ(ui::cue_image_slot_of[101], slot_of_2);
    EXPECT_EQ(ui::cue_image_slot_of[2], 0);
    EXPECT_NE(ui::cue_image_slot_of[1], 0);
    // Cue memory 2 is unpacked afresh when traced again, and takes 3's place.
    set_cue_memory(2, {{0, 1, 222}});
    const uint8_t slot_of_3 = ui::cue_image_slot_of[3];
    EXPECT_EQ(ui::trace_cue_values(2, 1, 0, -1, 0), 222);
    EXPECT_EQ(ui::cue_image_slot_of[2], slot_of_3);
    EXPECT_EQ(ui::cue_image_slot_of[3], 0);
}

// A reused image shows only its new cue memory: every value, generator,
// figure and time the memory before it wrote reads as not set (or the
// default) again, whether the new unpack has the same default times or a
// point cue's own.
TEST_F(MemoryAccess, AReusedImageKeepsNothingOfItsEarlierCueMemory) {
    playback::PointcueRecord record = own_times_record();
    struct Case {
        const char* what;
        int16_t cue_slot;  // of the reusing unpack
        std::array<uint16_t, 6> defaults;
    };
    const Case cases[] = {
        {"same defaults", -1, kShowDefaults},
        {"a point cue's own times", 1221, {0, 1, 2, 3, 4, 5}},
    };
    for (const Case& c : cases) {
        ui::free_cue_buffers();
        // Memory 1 writes values, a generator, a figure and times in several places, all of which
        // the reusing unpack must clear.
        set_cue_memory(1, {{0, 4, 44}, {0, 900, 45}, {30, 7, 46}, {150, 3, 47}, {203, 5, 48}, {210, 2000, 49}});
        for (int16_t cm = 2; cm <= 101; ++cm) set_cue_memory(cm, {{0, 1, static_cast<uint16_t>(cm)}});
        runtime::clock_ms = 1000;
        // Memory 1 is traced first, at clock 1000. Memories 2 to 100 are traced later, so memory
        // 1's image is the oldest when 101 needs one.
        ASSERT_EQ(ui::trace_cue_values(1, 4, 0, -1, 0), 44);
        ASSERT_EQ(ui::trace_cue_values(1, 5, 203, -1, 0), 48);
        const uint8_t slot = ui::cue_image_slot_of[1];
        for (int16_t cm = 2; cm <= 100; ++cm) {
            runtime::clock_ms = 2000u + static_cast<uint32_t>(cm);
            ui::trace_cue_values(cm, 1, 0, -1, 0);
        }
        // The point-cue record is present only for the reusing trace, so the second case unpacks
        // memory 101 with times 1 to 5.
        playback::cue_pointcue_table[1221] = &record;
        runtime::clock_ms = 5000;
        EXPECT_EQ(ui::trace_cue_values(101, 1, 0, c.cue_slot, 0), 101) << c.what;
        playback::cue_pointcue_table[1221] = nullptr;
        ASSERT_EQ(ui::cue_image_slot_of[101], slot) << c.what;
        const ui::CueMemoryImage& image = *ui::cue_image_slots[slot];
        // Values start at element 2 because memory 101's own value for record 1 is there.
        // Everything else must be at the not-set pattern.
        EXPECT_TRUE(std::all_of(image.values.begin() + 2, image.values.end(), [](uint16_t v) { return v == 65535; }))
            << c.what;
        EXPECT_TRUE(std::all_of(image.generators.begin() + 1, image.generators.end(), [](uint8_t v) { return v == 255; }))
            << c.what;
        EXPECT_TRUE(std::all_of(image.figures.begin() + 1, image.figures.end(), [](uint8_t v) { return v == 255; }))
            << c.what;
        EXPECT_TRUE(std::all_of(image.time_flags.begin() + 1, image.time_flags.end(), [](uint8_t v) { return v == 0; }))
            << c.what;
        // Records 5 and 2000 are where memory 1 wrote times. Records 1 and 2048 check the ends of
        // the array. Each slot must hold the default of this case.
        for (const size_t r : {size_t{1}, size_t{5}, size_t{2000}, size_t{2048}}) {
            for (size_t t = 1; t <= 15; ++t) {
                EXPECT_EQ(image.times[time_at(r, t)], c.defaults[(t - 1) % 5 + 1]) << c.what << " record " << r << " slot " << t;
            }
        }
    }
}

TEST_F(MemoryAccess, ACueWithoutACueMemoryTracesAsNotSetAndLeavesTheCacheAlone) {
    // Cue memory numbers 0, -1, 2001 and 5000 all trace as having no cue memory. A value gives -1
    // (65535), a generator gives 255, and a time gives its show default.
    for (const int16_t cm : {int16_t{0}, int16_t{-1}, int16_t{2001}, int16_t{5000}}) {
        EXPECT_EQ(ui::trace_cue_values(cm, 3, 0, -1, 0), -1) << cm;  // 65535
        EXPECT_EQ(ui::trace_cue_values(cm, 3, 50, -1, 0), 255) << cm;
        EXPECT_EQ(ui::trace_cue_values(cm, 3, 202, -1, 0), kShowDefaults[2]) << cm;
    }
    // No image may be tied to any of them. An allocated image is allowed only if it records cue
    // memory 0.
    EXPECT_TRUE(std::all_of(ui::cue_image_slots.begin(), ui::cue_image_slots.end(),
                            [](const ui::CueMemoryImage* image) { return image == nullptr || image->cue_memory == 0; }));
    EXPECT_TRUE(std::all_of(ui::cue_image_slot_of.begin(), ui::cue_image_slot_of.end(), [](uint8_t s) { return s == 0; }));
}

TEST_F(MemoryAccess, ATraceWithoutMemoryForAnImageIsAbandonedOrFallsBack) {
    set_cue_memory(6, {{0, 2, 99}});
    {
        // With allocations failing, a trace whose last argument is 1 gives kTraceAbandoned, with
        // its message and one 800 Hz, 2000 ms tone. With 0, it answers 0, shows the serious-error
        // message and sounds two 200 ms tones. Neither call marks an image.
        const NoMemory no_memory;
        EXPECT_EQ(ui::trace_cue_values(6, 2, 0, -1, 1), ui::kTraceAbandoned);
        EXPECT_EQ(ui::current_message(), "MEMORY TOO LOW TO TRACE!!!");
        EXPECT_EQ(tones(800, 2000), 1);
        EXPECT_EQ(ui::trace_cue_values(6, 2, 0, -1, 0), 0);
        EXPECT_EQ(ui::current_message(), "SERIOUS MEMORY ERROR!");
        EXPECT_EQ(tones(800, 200), 2);
        EXPECT_EQ(ui::cue_image_slot_of[6], 0);
    }
    // Once the guard has restored the allocator, the same trace can allocate and answers 99.
    EXPECT_EQ(ui::trace_cue_values(6, 2, 0, -1, 1), 99);
}

TEST_F(MemoryAccess, TheProgrammersSourceDecidesWhereACueChannelValueComesFrom) {
    set_memory(14, {{0, 2, 33}});
    set_cue_memory(15, {{0, 2, 44}});
    // When programmer_from_cue is 0, the value comes from current_memory, memory 14.
    memories::current_memory = 14;
    EXPECT_EQ(ui::get_cue_channel_value(2, 0), 33);
    // When the programmer is taken from a cue, cue memory 15 is unpacked with the times of the
    // cue's slot.
    memories::programmer_from_cue = 1;
    memories::programmer_cue_memory = 15;
    memories::programmer_cue_page = 2;
    memories::programmer_cue_number = 53;
    memories::programmer_cue_point = 1;
    playback::PointcueRecord record;  // page 2, cue 53, point 1: slot 1221
    record.fade_in = 77;
    playback::cue_pointcue_table[1221] = &record;
    EXPECT_EQ(ui::get_cue_channel_value(2, 0), 44);
    playback::cue_pointcue_table[1221] = nullptr;
    EXPECT_EQ(ui::default_times[2], 77) << "unpacked with the times of the programmer's cue slot";
    // A cue with cue memory -1 gives the not-set value.
    memories::programmer_cue_memory = -1;  // the cue has no cue memory
    EXPECT_EQ(ui::get_cue_channel_value(2, 0), 65535);
}

TEST_F(MemoryAccess, TheStartUpCheckRewritesAMemoryWithoutItsInvalidItems) {
    // Two items are invalid: generator value 300 over a byte, and value record 2049. The remaining
    // three are written back in kind order, with kind 110 before kind 201.
    set_memory(9, {{0, 1, 50}, {20, 1, 300}, {0, 2049, 8}, {201, 3, 70}, {110, 2, 5}});
    memories::memory_used_count = 1;
    ui::check_memory_record(9);
    const Items repaired = {{0, 1, 50}, {110, 2, 5}, {201, 3, 70}};
    expect_items(memory_list(9), repaired);
    // The memory stays used and the used count is unchanged, since the repaired list is not empty.
    EXPECT_EQ(memories::memory_used[9], 1);
    EXPECT_EQ(memories::memory_used_count, 1);
    // The repair sounds two 150 Hz, 500 ms tones.
    EXPECT_EQ(tones(150, 500), 2);
    // The programmer holds the repaired memory.
    EXPECT_EQ(runtime::programmer_values[1], 50);
    EXPECT_EQ(runtime::programmer_generators[generator_at(1, 2)], 255);
    EXPECT_EQ(runtime::programmer_figures[figure_at(2, 2)], 5);
    EXPECT_EQ(runtime::programmer_times[time_at(3, 1)], 70);
    EXPECT_EQ(runtime::programmer_time_set[time_at(3, 1)], 1);
    EXPECT_EQ(runtime::programmer_times[time_at(3, 2)], kShowDefaults[2]);
    // And so does the file.
    datafiles::load_memory_file();
    expect_items(memory_list(9), repaired);
}

TEST_F(MemoryAccess, TheStartUpCheckLeavesASoundMemoryAlone) {
    // Value 256 for kind 60 and kind 99 on record 3000 are accepted. The check keeps the same list
    // pointer and sounds no tone.
    set_memory(10, {{0, 1, 50}, {60, 1, 256}, {99, 3000, 1}});
    const MemoryItem* before = memories::memory_items[10];
    ui::check_memory_record(10);
    EXPECT_EQ(memories::memory_items[10], before);
    EXPECT_EQ(tones(150, 500), 0);
}

TEST_F(MemoryAccess, RepackWritesTheSetEntriesInKindOrder) {
    WorkArrays a;
    // One entry of each kind is set. The repacked list is expected in the order values,
    // generators, figures, then flagged times.
    a.values[2] = 1012;
    a.generators[generator_at(2, 5)] = 190;
    a.figures[figure_at(1, 3)] = 4;
    a.times[time_at(1, 15)] = 32000;
    a.flags[time_at(1, 15)] = 1;
    // A time without its flag is not written.
    a.times[time_at(2, 4)] = 12;  // no flag: not written
    a.repack(20);
    expect_items(memory_list(20), {{0, 2, 1012}, {50, 2, 190}, {120, 1, 4}, {215, 1, 32000}});
    EXPECT_EQ(memories::memory_used[20], 1);
    EXPECT_EQ(memories::memory_used_count, 1);
    // Reloading the memory file gives the same list, so the repack also wrote the file.
    datafiles::load_memory_file();
    expect_items(memory_list(20), {{0, 2, 1012}, {50, 2, 190}, {120, 1, 4}, {215, 1, 32000}});

    // Nothing set: the memory is emptied and unmarked.
    WorkArrays{}.repack(20);
    EXPECT_EQ(memories::memory_items[20], nullptr);
    EXPECT_EQ(memories::memory_index[20].count, 0);
    EXPECT_EQ(memories::memory_used[20], 0);
    EXPECT_EQ(memories::memory_used_count, 0);
}

TEST_F(MemoryAccess, ARepackWithoutMemoryLeavesTheMemoryAsItWas) {
    set_memory(21, {{0, 1, 5}, {0, 2, 6}});
    // The used count is set by hand because set_memory does not maintain it.
    memories::memory_used_count = 1;
    const MemoryItem* before = memories::memory_items[21];
    std::vector<uint16_t> values(ui::kWorkValues, 65535);
    values[1] = 100;
    {
        const NoMemory no_memory;
        // The allocation for the new list fails inside the guard.
        ui::repack_memory(21, values.data(), nullptr, nullptr, nullptr, nullptr);
    }
    // The failure shows its message and one 400 Hz, 2000 ms tone. The old list pointer, its items,
    // the used flag and the used count all stay as they were.
    EXPECT_EQ(ui::current_message(), "NOT ENOUGH MEMORY");
    EXPECT_EQ(tones(400, 2000), 1);
    EXPECT_EQ(memories::memory_items[21], before);
    expect_items(memory_list(21), {{0, 1, 5}, {0, 2, 6}});
    EXPECT_EQ(memories::memory_used[21], 1);
    EXPECT_EQ(memories::memory_used_count, 1);
}

// The level comes from the host's available bytes and from the free
// percentage of the whole: the host's figures with the program's own heap
// (its blocks in use allocated, its free blocks available).
TEST(MemoryStatus, TheHostsFiguresAndTheProgramsHeapGiveLevelAndPercent) {
    struct Case {
        uint32_t allocated;
        uint32_t available;
        memcheck::HeapUse heap;
        uint8_t level;
        int16_t percent;
    };
    // The cases fit percent = truncated 100 × available ÷ (allocated + available), where allocated
    // adds the heap's used bytes and available adds its free bytes. Level 2 applies when host
    // bytes are under 1,000,000 or the percent is under 5, level 1 when host bytes are under
    // 6,000,000 or the percent is under 10. For example, {2,000,000, 8,000,000, heap used
    // 80,000,000}: 8 ÷ 90 gives 8 %, so level 1.
    const std::vector<Case> cases = {
        {2'000'000, 30'000'000, {0, 0}, 0, 93},
        {2'000'000, 30'000'000, {18'000'000, 0}, 0, 60},     // the heap in use counts as allocated
        {2'000'000, 30'000'000, {0, 10'000'000}, 0, 95},     // its free blocks as available
        {100'000, 900'000, {0, 0}, 2, 90},                   // under 1,000,000 bytes: critical whatever the percentage
        {100'000, 900'000, {0, 50'000'000}, 2, 99},          // the heap's free bytes do not lift the host's level
        {2'000'000, 5'000'000, {0, 0}, 1, 71},               // under 6,000,000 bytes: low
        {2'000'000, 8'000'000, {80'000'000, 0}, 1, 8},       // under 10 %: low
        {60'000'000, 6'000'000, {0, 0}, 1, 9},
        {0, 7'000'000, {200'000'000, 0}, 2, 3},              // under 5 %: critical
        {200'000'000, 8'000'000, {0, 0}, 2, 3},
        {0, 0, {0, 0}, 2, 0},
    };
    // A zero total, as in the last case, gives 0 % and level 2.
    for (const Case& c : cases) {
        const ui::MemoryStatus status = ui::memory_status_of(c.allocated, c.available, c.heap);
        EXPECT_EQ(status.level, c.level) << c.allocated << " " << c.available << " " << c.heap.used_bytes;
        EXPECT_EQ(status.percent, c.percent) << c.allocated << " " << c.available << " " << c.heap.used_bytes;
    }
}

TEST_F(MemoryAccess, TheStatusLineShowsTheFreeMemoryAndIsRedrawnOnlyOnAChange) {
    // The background poll has measured the host's figures with the heap.
    platform::InterruptTable& host = rig_.machine().interrupts;
    // check_memory_status must agree with memory_status_of applied to the host's figures and the
    // current heap use.
    ui::check_memory_status();
    const ui::MemoryStatus measured =
        ui::memory_status_of(host.dpmi_allocated_bytes, host.dpmi_available_bytes, memcheck::mc_heap_use());
    EXPECT_EQ(ui::status_percent, measured.percent);
    EXPECT_EQ(ui::status_level, measured.level);
    platform::Graphics& graphics = rig_.machine().graphics;
    graphics.clear_call_log();
    // Dropping host availability under 1,000,000 bytes forces level 2. The next 5 ms of background
    // polling must redraw the status.
    host.dpmi_available_bytes = 900'000;
    rig_.run_ms(5);
    EXPECT_EQ(ui::status_level, 2);
    const ui::MemoryStatus low =
        ui::memory_status_of(host.dpmi_allocated_bytes, host.dpmi_available_bytes, memcheck::mc_heap_use());
    // The percent text is expected at (175,240), followed by " %". It is built from the same
    // figures, so it matches what the poll drew.
    const std::string text = "_outtextxy(175,240,\"" + std::to_string(low.percent) + " %\")";
    const std::vector<std::string> log = graphics.call_log();
    EXPECT_NE(std::find(log.begin(), log.end(), text), log.end()) << text;
    EXPECT_EQ(rig_.pixel(216, 240), 4);  // the mark in red
    graphics.clear_call_log();
    // 50 ms more polling with unchanged figures must not draw the same text again.
    rig_.run_ms(50);
    const std::vector<std::string> quiet = graphics.call_log();
    EXPECT_EQ(std::count(quiet.begin(), quiet.end(), text), 0) << "no change, no redraw";
}

}  // namespace
