// The memory file: a new file, storing one memory by the place rule, names,
// loading with bad records, running out of memory, compaction, and loading
// truncated and random files.
#include "datafiles/memory_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "data_dir.h"
#include "datafiles/record_files.h"
#include "memcheck/memcheck.h"
#include "memories/memory_index.h"
#include "platform/graphics.h"
#include "platform/machine.h"
#include "runtime/show_tables.h"
#include "ui/bitmap_fonts.h"
#include "ui/helpers.h"

namespace {

using datafiles::MemoryItem;
using datafiles_test::i32_at;
using datafiles_test::text_at;
using memories::memory_index;
using memories::memory_items;
using memories::memory_used;

constexpr size_t kFirstRecord = 132012;
constexpr const char* kFile = "data/mem.dat";

// Memories are numbered from 1, so memory 1's entry sits right after the 12-byte header and memory
// 7's lands at 12 + 6 × 33 = 210. Within an entry the tests read the offset at +21, the capacity
// at +25 and the count at +29.
size_t entry_at(int m) { return 12 + static_cast<size_t>(m - 1) * 33; }

// Builds a list that is easy to recognise: item i has kind i % 7, index 1 + i and value
// first_value + i, so items(3, 40) gives (0,1,40), (1,2,41), (2,3,42). Different first values keep
// the lists of different memories and of successive stores apart.
std::vector<MemoryItem> items(int count, uint16_t first_value) {
    std::vector<MemoryItem> list;
    for (int i = 0; i < count; ++i) {
        list.push_back({static_cast<uint8_t>(i % 7), static_cast<uint16_t>(1 + i), static_cast<uint16_t>(first_value + i)});
    }
    return list;
}

// Gives memory m the list, as the programmer does before storing it.
void set_items(int m, const std::vector<MemoryItem>& list) {
    // Any list already held is released through memcheck before the new one is taken, so repeated
    // calls for one memory leave no allocation behind.
    if (memory_items[m] != nullptr) memcheck::mc_free_at(memory_items[m], __FILE__, __LINE__);
    memory_items[m] = nullptr;
    // An empty list leaves the pointer null with a count of 0, the same shape an unused memory has
    // after a load.
    if (!list.empty()) {
        memory_items[m] = static_cast<MemoryItem*>(memcheck::mc_malloc_at(list.size() * sizeof(MemoryItem), __FILE__, __LINE__));
        std::copy(list.begin(), list.end(), memory_items[m]);
    }
    // The count is written even for an empty list, so a count from an earlier list never survives.
    memory_index[m].count = static_cast<int32_t>(list.size());
}

// Copies count items from the held pointer; a null pointer gives an empty vector whatever the
// count says.
std::vector<MemoryItem> loaded_items(int m) {
    if (memory_items[m] == nullptr) return {};
    return std::vector<MemoryItem>(memory_items[m], memory_items[m] + memory_index[m].count);
}

// Compares field by field, so a failure names the item index and the field that differs.
void expect_same(const std::vector<MemoryItem>& got, const std::vector<MemoryItem>& expected) {
    ASSERT_EQ(got.size(), expected.size());
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].kind, expected[i].kind) << i;
        EXPECT_EQ(got[i].index, expected[i].index) << i;
        EXPECT_EQ(got[i].value, expected[i].value) << i;
    }
}

// Each item takes 5 bytes on file: the kind byte, then the index and the value as 16-bit numbers.
// Item i of a list therefore starts at at + i × 5, and callers pass an at that lies 8 bytes past
// the record's tag.
void expect_items_at(const std::vector<uint8_t>& file, size_t at, const std::vector<MemoryItem>& list) {
    for (size_t i = 0; i < list.size(); ++i) {
        const size_t item = at + i * 5;
        EXPECT_EQ(file.at(item), list[i].kind) << i;
        EXPECT_EQ(datafiles_test::u16_at(file, item + 1), list[i].index) << i;
        EXPECT_EQ(datafiles_test::u16_at(file, item + 3), list[i].value) << i;
    }
}

// SetUp makes a new memory file after DataDir's own setup, so every test starts from the bare
// index with no records.
class MemoryFile : public datafiles_test::DataDir {
public:
    // Memories 7 and 9 stored, then the tag of 7 made to read +-0008-+; the file's bytes.
    std::vector<uint8_t> store_7_and_9_with_a_wrong_tag_on_7() {
        set_items(7, items(5, 70));
        set_items(9, items(2, 90));
        EXPECT_TRUE(datafiles::save_memory_record(7));
        EXPECT_TRUE(datafiles::save_memory_record(9));
        std::vector<uint8_t> file = read(kFile);
        std::memcpy(file.data() + kFirstRecord, "+-0008-+", 8);
        write(kFile, file);
        return file;
    }


protected:
    void SetUp() override {
        DataDir::SetUp();
        // Points the show-table allocator at the memcheck allocator, the same one set_items uses,
        // before the memory file is first made.
        runtime::show_table_allocator = memcheck::mc_malloc_at;
        datafiles::init_memory_file();
    }
    void TearDown() override {
        datafiles::free_memory_items();
        DataDir::TearDown();
    }
    int tones(int32_t freq_hz, uint64_t duration_ms) const {
        // A tone counts only when both its frequency and its duration match; each comparison adds
        // 1 or 0.
        int count = 0;
        for (const platform::Tone& tone : machine_->speaker.tones.to_vector()) {
            count += tone.freq_hz == freq_hz && tone.duration_ms == duration_ms;
        }
        return count;
    }
};

TEST_F(MemoryFile, ANewFileHoldsTheHeaderAnd4000EmptyEntriesAndLoadsEmpty) {
    // A count set before the call shows that making the file also resets the in-memory index.
    memory_index[5].count = 3;
    datafiles::init_memory_file();
    EXPECT_EQ(memory_index[5].count, 0);
    const std::vector<uint8_t> file = read(kFile);
    ASSERT_EQ(file.size(), kFirstRecord);
    EXPECT_EQ(text_at(file, 0, 12), "VERSION 6.30");
    // Memory 4000's entry is the last and ends exactly at kFirstRecord; its offset of -1 means it
    // has no record.
    EXPECT_EQ(i32_at(file, entry_at(4000) + 21), -1);
    // Marking memory 9 used beforehand shows that the load clears leftover flags instead of only
    // setting new ones.
    memory_used[9] = 1;
    datafiles::load_memory_file();
    for (int m = 1; m <= memories::kMemories; ++m) {
        ASSERT_EQ(memory_used[m], 0) << m;
        ASSERT_EQ(memory_items[m], nullptr) << m;
        ASSERT_EQ(memory_index[m].offset, -1) << m;
    }
    EXPECT_EQ(error_beeps(), 0);
    EXPECT_EQ(platform::_getcolor(), 12);
}

// Each replace goes beside the record the file shows, which stays whole
// until the entry switches to the new one.
TEST_F(MemoryFile, StoringAppendsAndEachReplaceGoesBesideTheShownRecord) {
    set_items(7, items(10, 500));
    ASSERT_TRUE(datafiles::save_memory_record(7));
    std::vector<uint8_t> file = read(kFile);
    // Ten items of 5 bytes plus the 8-byte tag make a 58-byte record, appended right after the
    // index.
    ASSERT_EQ(file.size(), kFirstRecord + 8 + 50);
    EXPECT_EQ(text_at(file, kFirstRecord, 8), "+-0007-+");
    expect_items_at(file, kFirstRecord + 8, items(10, 500));
    EXPECT_EQ(entry_at(7), 210u);
    EXPECT_EQ(i32_at(file, 210 + 21), 132012);
    EXPECT_EQ(i32_at(file, 210 + 25), 10);
    EXPECT_EQ(i32_at(file, 210 + 29), 10);

    // The second store, of 8 items, goes after the first record at 132,012 + 58 = 132,070, and the
    // entry's capacity and count both become 8.
    set_items(7, items(8, 900));
    ASSERT_TRUE(datafiles::save_memory_record(7));
    file = read(kFile);
    ASSERT_EQ(file.size(), kFirstRecord + 58 + 8 + 40);
    expect_items_at(file, kFirstRecord + 8, items(10, 500));  // the old record stays whole
    expect_items_at(file, kFirstRecord + 58 + 8, items(8, 900));
    EXPECT_EQ(i32_at(file, 210 + 21), 132012 + 58);
    EXPECT_EQ(i32_at(file, 210 + 25), 8);
    EXPECT_EQ(i32_at(file, 210 + 29), 8);

    // The third store lands at 132,012 + 58 + 48 = 132,118, after both earlier records, which stay
    // on file as dead space.
    set_items(7, items(12, 40));
    ASSERT_TRUE(datafiles::save_memory_record(7));
    file = read(kFile);
    ASSERT_EQ(file.size(), kFirstRecord + 58 + 48 + 8 + 60);
    EXPECT_EQ(text_at(file, kFirstRecord + 106, 8), "+-0007-+");
    EXPECT_EQ(i32_at(file, 210 + 21), 132012 + 106);
    EXPECT_EQ(i32_at(file, 210 + 25), 12);
    EXPECT_EQ(i32_at(file, 210 + 29), 12);

    datafiles::load_memory_file();
    EXPECT_EQ(memory_used[7], 1);
    expect_same(loaded_items(7), items(12, 40));
}

TEST_F(MemoryFile, AClearedMemoryKeepsItsPlaceOnFileUntilCompaction) {
    set_items(3, items(4, 1));
    ASSERT_TRUE(datafiles::save_memory_record(3));
    // Storing an empty list writes no record. The file keeps its 28 bytes of record, the entry
    // keeps its offset and capacity 4, and only the count drops to 0.
    set_items(3, {});
    ASSERT_TRUE(datafiles::save_memory_record(3));
    std::vector<uint8_t> file = read(kFile);
    EXPECT_EQ(file.size(), kFirstRecord + 8 + 20);
    EXPECT_EQ(i32_at(file, entry_at(3) + 21), 132012);
    EXPECT_EQ(i32_at(file, entry_at(3) + 25), 4);
    EXPECT_EQ(i32_at(file, entry_at(3) + 29), 0);

    datafiles::load_memory_file();
    EXPECT_EQ(memory_used[3], 0);
    EXPECT_EQ(memory_items[3], nullptr);
    // Compaction drops the record that no count refers to any more. The file shrinks back to the
    // bare index, and the entry returns to offset -1 and capacity 0.
    ASSERT_TRUE(datafiles::compact_memory_file(true));
    file = read(kFile);
    EXPECT_EQ(file.size(), kFirstRecord);
    EXPECT_EQ(i32_at(file, entry_at(3) + 21), -1);
    EXPECT_EQ(i32_at(file, entry_at(3) + 25), 0);
    EXPECT_EQ(memory_index[3].offset, -1);
}

TEST_F(MemoryFile, AMemoryWithoutAListIsStoredEmptyWhateverItsCount) {
    // A count with no list behind it: the store goes by the null pointer, sets the count to 0 and
    // adds no bytes to the file.
    memory_index[12].count = 6;
    ASSERT_TRUE(datafiles::save_memory_record(12));
    EXPECT_EQ(memory_index[12].count, 0);
    EXPECT_EQ(i32_at(read(kFile), entry_at(12) + 29), 0);
    EXPECT_EQ(size_of(kFile), kFirstRecord);
}

TEST_F(MemoryFile, OutOfRangeNumbersAndAMissingFileWriteNothing) {
    set_items(1, items(2, 1));
    // Memory numbers run from 1 to 4000, so 0, 4001 and -3 are all refused.
    EXPECT_FALSE(datafiles::save_memory_record(0));
    EXPECT_FALSE(datafiles::save_memory_record(4001));
    EXPECT_FALSE(datafiles::save_memory_name(-3));
    // With the file gone, neither a record store nor a name store creates it.
    remove(kFile);
    EXPECT_FALSE(datafiles::save_memory_record(1));
    EXPECT_FALSE(datafiles::save_memory_name(1));
    EXPECT_FALSE(has(kFile));
    // Memory 1 held a list of two before this load; with no file, the load leaves it null with a
    // count of 0.
    datafiles::load_memory_file();
    EXPECT_EQ(memory_items[1], nullptr);
    EXPECT_EQ(memory_index[1].count, 0);
}

TEST_F(MemoryFile, ANameIsWrittenAloneAndReadBack) {
    set_items(4000, items(3, 7));
    ASSERT_TRUE(datafiles::save_memory_record(4000));
    std::strcpy(memory_index[4000].name.data(), "LAST SONG");
    ASSERT_TRUE(datafiles::save_memory_name(4000));
    const std::vector<uint8_t> file = read(kFile);
    // Comparing 10 bytes checks the terminating zero after the 9 letters as well. The offset and
    // count read next show that the name store left the rest of the entry as the record store
    // wrote it.
    EXPECT_EQ(text_at(file, entry_at(4000), 10), std::string("LAST SONG\0", 10));
    EXPECT_EQ(i32_at(file, entry_at(4000) + 21), 132012);
    EXPECT_EQ(i32_at(file, entry_at(4000) + 29), 3);
    datafiles::load_memory_file();
    EXPECT_EQ(memories::memory_name(4000), "LAST SONG");
    EXPECT_EQ(memory_used[4000], 1);
}

TEST_F(MemoryFile, ARecordUnderAnotherMemorysTagIsDroppedWithABeep) {
    const std::vector<uint8_t> file = store_7_and_9_with_a_wrong_tag_on_7();
    datafiles::load_memory_file();
    // The wrong tag costs one beep. Memory 7 loses both its list and its place on file, while
    // memory 9 loads as stored.
    EXPECT_EQ(error_beeps(), 1);
    EXPECT_EQ(memory_used[7], 0);
    EXPECT_EQ(memory_items[7], nullptr);
    EXPECT_EQ(memory_index[7].offset, -1);
    EXPECT_EQ(memory_index[7].capacity, 0);
    EXPECT_EQ(memory_used[9], 1);
    expect_same(loaded_items(9), items(2, 90));
}

TEST_F(MemoryFile, EntriesThatPointWrongAreDropped) {
    struct Case {
        const char* what;
        int32_t offset;
        int32_t capacity;
        int32_t count;
        int beeps;
    };
    // Memory 2's record starts at 132,012 with 5 items and memory 3's follows at 132,045, so the
    // file ends at 132,058. Only the negative offset is dropped without a beep. A count of 50
    // would need 132,012 + 8 + 250 = 132,270 bytes.
    const Case cases[] = {
        {"negative offset", -7, 5, 5, 0},
        {"offset inside the index", 100, 5, 5, 1},
        {"offset past the end", 900000, 5, 5, 1},
        {"count beyond the capacity", 132012, 5, 6, 1},
        {"count beyond the file", 132012, 50, 50, 1},
        {"negative count", 132012, 5, -2, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        machine_->speaker.tones.clear();
        // Each case starts from a new file, so the damage from one case cannot carry into the
        // next.
        datafiles::init_memory_file();
        set_items(2, items(5, 20));
        set_items(3, items(1, 30));
        ASSERT_TRUE(datafiles::save_memory_record(2));
        ASSERT_TRUE(datafiles::save_memory_record(3));
        std::vector<uint8_t> file = read(kFile);
        datafiles_test::set_i32_at(file, entry_at(2) + 21, c.offset);
        datafiles_test::set_i32_at(file, entry_at(2) + 25, c.capacity);
        datafiles_test::set_i32_at(file, entry_at(2) + 29, c.count);
        write(kFile, file);
        datafiles::load_memory_file();
        EXPECT_EQ(error_beeps(), c.beeps);
        EXPECT_EQ(memory_items[2], nullptr);
        EXPECT_EQ(memory_used[2], 0);
        EXPECT_EQ(memory_index[2].offset, -1);
        EXPECT_EQ(memory_index[2].count, 0);
        // Memory 3's record lies after memory 2's, and memory 2's bad entry must not stop memory 3
        // from loading.
        expect_same(loaded_items(3), items(1, 30));
    }
}

TEST_F(MemoryFile, CompactionKeepsTheLiveRecordsInMemoryOrderWithCapacityEqualToCount) {
    set_items(30, items(3, 300));
    set_items(2, items(6, 200));
    set_items(17, items(2, 170));
    // The saving order is 30, 2, 17, so the first records start at 132,012, 132,035 and 132,073,
    // unlike the memory order that compaction writes.
    ASSERT_TRUE(datafiles::save_memory_record(30));
    ASSERT_TRUE(datafiles::save_memory_record(2));
    ASSERT_TRUE(datafiles::save_memory_record(17));
    set_items(2, items(4, 210));  // in place: capacity 6 stays
    ASSERT_TRUE(datafiles::save_memory_record(2));
    set_items(17, items(5, 171));  // grows: appended, the old record is dead space
    ASSERT_TRUE(datafiles::save_memory_record(17));

    ASSERT_TRUE(datafiles::compact_memory_file(true));
    const std::vector<uint8_t> file = read(kFile);
    // Memory 2 with 4 items takes 28 bytes, 17 with 5 items takes 33 and 30 with 3 items takes 23.
    // Laid back to back from 132,012, they start at 132,012, 132,040 and 132,073.
    ASSERT_EQ(file.size(), kFirstRecord + (8 + 20) + (8 + 25) + (8 + 15));
    EXPECT_EQ(text_at(file, 0, 12), "VERSION 6.30");
    EXPECT_EQ(text_at(file, kFirstRecord, 8), "+-0002-+");
    expect_items_at(file, kFirstRecord + 8, items(4, 210));
    EXPECT_EQ(text_at(file, kFirstRecord + 28, 8), "+-0017-+");
    EXPECT_EQ(text_at(file, kFirstRecord + 61, 8), "+-0030-+");
    const int memories_[] = {2, 17, 30};
    const int32_t offsets[] = {132012, 132040, 132073};
    const int32_t counts[] = {4, 5, 3};
    for (int i = 0; i < 3; ++i) {
        const size_t entry = entry_at(memories_[i]);
        EXPECT_EQ(i32_at(file, entry + 21), offsets[i]);
        EXPECT_EQ(i32_at(file, entry + 25), counts[i]);
        EXPECT_EQ(i32_at(file, entry + 29), counts[i]);
        EXPECT_EQ(memory_index[memories_[i]].offset, offsets[i]);
        EXPECT_EQ(memory_index[memories_[i]].capacity, counts[i]);
    }
    // Compaction with replace leaves only mem.dat in the data folder, with no mem.da or other file
    // beside it.
    EXPECT_EQ(data_folder_names(), std::vector<std::string>{"mem.dat"});

    datafiles::load_memory_file();
    expect_same(loaded_items(2), items(4, 210));
    expect_same(loaded_items(17), items(5, 171));
    expect_same(loaded_items(30), items(3, 300));
    EXPECT_EQ(error_beeps(), 0);
}

TEST_F(MemoryFile, CompactionWithoutReplaceLeavesTheNewCopyBeside) {
    set_items(5, items(2, 5));
    ASSERT_TRUE(datafiles::save_memory_record(5));
    set_items(5, items(9, 5));
    ASSERT_TRUE(datafiles::save_memory_record(5));
    const std::vector<uint8_t> before = read(kFile);
    // Without replace, mem.dat stays byte for byte as it was. The compacted file goes to mem.da
    // instead: one 53-byte record of 9 items at the first place.
    ASSERT_TRUE(datafiles::compact_memory_file(false));
    EXPECT_EQ(read(kFile), before);
    const std::vector<uint8_t> copy = read("data/mem.da");
    ASSERT_EQ(copy.size(), kFirstRecord + 8 + 45);
    EXPECT_EQ(i32_at(copy, entry_at(5) + 21), 132012);
}

TEST_F(MemoryFile, RunningOutOfMemoryStopsTheLoadAndKeepsTheFileFromCompaction) {
    for (int m = 1; m <= 4; ++m) {
        set_items(m, items(m, static_cast<uint16_t>(m * 10)));
        ASSERT_TRUE(datafiles::save_memory_record(m));
    }
    datafiles::free_memory_items();
    // Fonts are loaded before the allocation limit starts, so the limit counts only what the load
    // allocates. With room for two lists, memory 3 is the first to fail.
    ui::load_fonts();
    {
        const datafiles_test::AllocationLimit limit(2);
        datafiles::load_memory_file();
    }
    EXPECT_EQ(memory_used[1], 1);
    EXPECT_EQ(memory_used[2], 1);
    EXPECT_EQ(memory_used[3], 0);
    EXPECT_EQ(memory_used[4], 0);
    EXPECT_EQ(memory_index[3].count, 0);
    EXPECT_EQ(memory_items[4], nullptr);
    EXPECT_EQ(error_beeps(), 1);
    // One 400 Hz tone of 1500 ms, plus colour-4 pixels in the 18-character span at 376,135, mark
    // the shortage.
    EXPECT_EQ(tones(400, 1500), 1);
    EXPECT_GT(platform::count_pixels(4, platform::Rect{376, 135, 376 + 18 * 8 - 1, 135 + 7}), 0);
    EXPECT_TRUE(datafiles::memory_load_incomplete());

    const std::vector<uint8_t> before = read(kFile);
    // With the load incomplete, compaction refuses, and the file still holds memories 3 and 4,
    // which were never read in.
    EXPECT_FALSE(datafiles::compact_memory_file(true));
    EXPECT_EQ(read(kFile), before);
}

// The counter's number is erased before the full message goes in its place,
// whether the counter had drawn a number yet or not.
TEST_F(MemoryFile, TheFullMessageStandsAloneWhereTheCounterWas) {
    struct Case {
        int memories;  // stored with one item each
        int allowed;   // lists memory can hold: the load stops at the next one
    };
    // With 4 memories and room for 2, the load stops at memory 3; with 53 and room for 52, it
    // stops at memory 53. The message then reads "3 MEMORY FULL !!!" or "53 MEMORY FULL !!!".
    for (const Case c : {Case{4, 2}, Case{53, 52}}) {
        SCOPED_TRACE(c.memories);
        for (int m = 1; m <= c.memories; ++m) set_items(m, items(1, static_cast<uint16_t>(m)));
        // No record is stored first: the lists set above reach the file only through this
        // compaction.
        ASSERT_TRUE(datafiles::compact_memory_file(true));
        datafiles::free_memory_items();
        ui::load_fonts();
        platform::_cleardevice();
        {
            const datafiles_test::AllocationLimit limit(c.allowed);
            datafiles::load_memory_file();
        }
        ASSERT_TRUE(datafiles::memory_load_incomplete());
        // The line spans 24 characters, wider than the message, so any counter digit left beside
        // the message would show up as a difference.
        const platform::Rect line{376, 135, 376 + 24 * 8 - 1, 135 + 8 - 1};
        const std::string shown = platform::region_text(line);
        platform::_cleardevice();
        const std::string message = std::to_string(c.allowed + 1) + " MEMORY FULL !!!";
        ui::draw_bitmap_text(376, 135, 4, message.c_str());
        EXPECT_EQ(shown, platform::region_text(line));
        // The index is remade so the next case starts with no memories.
        datafiles::init_memory_file();
    }
}

TEST_F(MemoryFile, TheCounterShowsTheLastMemoryRead) {
    ui::load_fonts();
    datafiles::load_memory_file();
    // Four characters of 8 pixels each: the width of the counter's largest number.
    const platform::Rect number{376, 135, 376 + 32 - 1, 135 + 8 - 1};
    const std::string shown = platform::region_text(number);
    platform::_cleardevice();
    // An empty file still steps the counter through every memory, and the last number drawn is
    // 4000 in colour 14.
    ui::draw_bitmap_text(376, 135, 14, "4000");
    EXPECT_EQ(shown, platform::region_text(number));
}

// The counter moves on after every memory: its last step erases 3999 and
// draws 4000.
TEST_F(MemoryFile, TheCounterIsRedrawnAfterEveryMemory) {
    ui::load_fonts();
    platform::Graphics& graphics = platform::machine().graphics;
    graphics.clear_call_counts();
    datafiles::load_memory_file();
    // The units digit changes at every memory: each of the 4,000 steps
    // erases it and draws the next (a counter drawn every 50th memory puts
    // some 8,000 pixels).
    EXPECT_GT(graphics.call_count(platform::GraphicsCall::putpixel), 50'000u);
    // What stays is "4000" as drawn on its own.
    std::vector<uint8_t> seen;
    // Reads the counter's 32 × 8 pixels as the load left them, to compare against a blanked box
    // with "4000" drawn once.
    for (int y = 135; y < 143; ++y) {
        for (int x = 376; x < 408; ++x) seen.push_back(platform::_getpixel(x, y));
    }
    ui::fill_box(376, 135, 407, 142, 0);
    ui::draw_bitmap_text(376, 135, 14, "4000");
    std::vector<uint8_t> fresh;
    for (int y = 135; y < 143; ++y) {
        for (int x = 376; x < 408; ++x) fresh.push_back(platform::_getpixel(x, y));
    }
    EXPECT_EQ(seen, fresh);
}

TEST_F(MemoryFile, ATruncatedFileKeepsEveryMemoryWhoseEntryAndRecordAreWhole) {
    for (int m = 1; m <= 40; ++m) {
        // Memory m gets 1 + m % 9 items, from 2 items for memory 1 up to 9, so record lengths vary
        // along the file.
        set_items(m, items(1 + m % 9, static_cast<uint16_t>(m)));
        ASSERT_TRUE(datafiles::save_memory_record(m));
    }
    const std::vector<uint8_t> whole = read(kFile);
    // The cuts fall inside the header, inside the index, one byte before the index ends, exactly
    // at its end and among the records.
    const size_t cuts[] = {0, 5, 12, 40, 500, 132011, kFirstRecord, kFirstRecord + 3, kFirstRecord + 30,
                           kFirstRecord + 200, whole.size() - 1};
    for (size_t cut : cuts) {
        SCOPED_TRACE(cut);
        const std::vector<uint8_t> bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut));
        write(kFile, bytes);
        datafiles::load_memory_file();
        for (int m = 1; m <= 40; ++m) {
            // A memory survives only if its 33-byte entry and its whole record lie below the cut.
            // With the cut at kFirstRecord + 30, memory 1's 18-byte record ends at 132,030 and
            // loads. Memory 2's 23 bytes, starting at 132,030, end at 132,053 and do not.
            const size_t record_end = static_cast<size_t>(i32_at(whole, entry_at(m) + 21)) + 8 + (1 + m % 9) * 5;
            const bool whole_on_file = entry_at(m) + 33 <= cut && record_end <= cut;
            ASSERT_EQ(memory_used[m], whole_on_file ? 1 : 0) << m;
            if (whole_on_file) {
                expect_same(loaded_items(m), items(1 + m % 9, static_cast<uint16_t>(m)));
            }
        }
        // The file is read, never rewritten, by the loader.
        EXPECT_EQ(read(kFile), bytes);
    }
}

TEST_F(MemoryFile, RandomFilesLoadWithoutHarm) {
    std::mt19937 random(7);
    for (int round = 0; round < 6; ++round) {
        // Seed 7 makes the six rounds repeat from run to run. Even rounds plant entries for
        // memories 1 to 40 that point just behind the index, with counts and capacities under 100,
        // so the loader meets plausible but mostly wrong records as well as wild ones.
        std::vector<uint8_t> bytes = random_bytes(random, kFirstRecord + 400);
        if (round % 2 == 0) {
            // Mostly sensible entries with random places and counts.
            for (int m = 1; m <= 40; ++m) {
                datafiles_test::set_i32_at(bytes, entry_at(m) + 21, static_cast<int32_t>(kFirstRecord + random() % 500));
                datafiles_test::set_i32_at(bytes, entry_at(m) + 25, static_cast<int32_t>(random() % 100));
                datafiles_test::set_i32_at(bytes, entry_at(m) + 29, static_cast<int32_t>(random() % 100));
            }
        }
        write(kFile, bytes);
        datafiles::load_memory_file();
        for (int m = 1; m <= memories::kMemories; ++m) {
            // Whatever the bytes hold, a memory that has a list must be marked used.
            if (memory_items[m] != nullptr) {
                ASSERT_EQ(memory_used[m], 1);
            }
        }
        // Memory 1's name comes from random bytes, yet the name read back stays within 20
        // characters.
        EXPECT_LE(memories::memory_name(1).size(), 20u);
        EXPECT_EQ(read(kFile), bytes);
    }
}

// A mem.dat of random bytes: every record is refused, but only the first
// three beep (a second each); one message names the file and the count, and
// the bytes stay on disk as they were.
TEST_F(MemoryFile, ARandomFileLoadsWithinSecondsAndIsNamedOnce) {
    std::mt19937 random(2'000'000);
    // Two million random bytes fill the header, all 4,000 entries and a long stretch beyond them.
    const std::vector<uint8_t> bytes = random_bytes(random, 2'000'000);
    write(kFile, bytes);
    ui::load_fonts();
    const uint64_t started_ms = now_ms();
    datafiles::load_memory_file();
    EXPECT_LT(now_ms() - started_ms, 5'000u);
    EXPECT_EQ(error_beeps(), 3);
    int refused = 0;
    for (int m = 1; m <= memories::kMemories; ++m) {
        // The refused count is worked out from the bytes themselves: every entry with an offset
        // other than -1 and a nonzero count.
        const datafiles::MemoryIndexEntry& entry = datafiles_test::entry_on_file(bytes, entry_at(m));
        refused += entry.offset != -1 && entry.count != 0;
    }
    ASSERT_EQ(datafiles::load_reports().size(), 1u);
    EXPECT_EQ(datafiles::load_reports()[0],
              "MEM.DAT: " + std::to_string(refused) + " RECORDS REFUSED, COPY IN MEM.K01");
    // The report also appears on screen, in colour 4, along the row starting at y 255.
    EXPECT_GT(platform::count_pixels(4, platform::Rect{200, 255, 639, 262}), 0);
    EXPECT_EQ(read(kFile), bytes);
    EXPECT_EQ(read("data/mem.k01"), bytes);
    EXPECT_EQ(data_folder_names(), (std::vector<std::string>{"mem.dat", "mem.k01"}));
}

// Places on file that a later store would write outside of its own room:
// inside the index, past the end, or over another memory's record. They are
// dropped at the load, and the store that follows writes the file whole:
// memories 2 and 3 in entry order behind the index, nothing of the damaged
// place left for the next load to mend again.
TEST_F(MemoryFile, PlacesThatDoNotLieWithinTheirOwnRoomAreNotKeptForReuse) {
    struct Case {
        const char* what;
        int32_t offset;  // -2: memory 3's record
        int32_t capacity;
        int32_t count;
    };
    // Memory 2's first record at 132,012 takes 18 bytes, memory 3's follows at 132,030 in 13
    // bytes, and memory 2's 4-item record is appended at 132,043, so the file ends at 132,071.
    // Codes -3 and -4 pick memory 2's dead first place and its live record.
    const Case cases[] = {
        {"empty, inside the index", 100, 50, 0},
        {"empty, far past the end", 500'000'000, 10, 0},
        {"empty, room past the end", -3, 100'000, 0},
        {"empty, over memory 3's record", -2, 1, 0},
        {"empty, no room", -3, 0, 0},
        {"loaded, room past the end", -4, 100'000, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        datafiles::init_memory_file();
        set_items(2, items(2, 20));
        set_items(3, items(1, 30));
        ASSERT_TRUE(datafiles::save_memory_record(2));
        ASSERT_TRUE(datafiles::save_memory_record(3));
        set_items(2, items(4, 21));
        ASSERT_TRUE(datafiles::save_memory_record(2));  // appended last
        std::vector<uint8_t> file = read(kFile);
        const int32_t third = i32_at(file, entry_at(3) + 21);
        const int32_t second = i32_at(file, entry_at(2) + 21);
        const auto dead = static_cast<int32_t>(kFirstRecord);  // memory 2's first record, now dead space
        const int32_t offset = c.offset == -2 ? third : c.offset == -3 ? dead : c.offset == -4 ? second : c.offset;
        datafiles_test::set_i32_at(file, entry_at(2) + 21, offset);
        datafiles_test::set_i32_at(file, entry_at(2) + 25, c.capacity);
        datafiles_test::set_i32_at(file, entry_at(2) + 29, c.count);
        write(kFile, file);
        datafiles::load_memory_file();
        EXPECT_EQ(memory_index[2].offset, -1);
        EXPECT_EQ(memory_index[2].capacity, 0);
        // In the last case the entry points at memory 2's live record with a count of 2. The items
        // still load, but the place with its 100,000 capacity is not kept.
        EXPECT_EQ(memory_used[2], c.count > 0 ? 1 : 0);
        // Each kind of bad place gives exactly one report.
        EXPECT_EQ(datafiles::load_reports().size(), 1u);
        datafiles::clear_load_reports();

        set_items(2, items(1, 22));
        ASSERT_TRUE(datafiles::save_memory_record(2));
        EXPECT_EQ(memory_index[2].offset, static_cast<int32_t>(kFirstRecord));
        // The store writes the whole file: memory 2 with 1 item at the first place, then memory 3,
        // two 13-byte records behind the index.
        EXPECT_EQ(size_of(kFile), kFirstRecord + 2 * (8 + 5));
        datafiles::load_memory_file();
        EXPECT_EQ(datafiles::load_reports(), std::vector<std::string>{});
        expect_same(loaded_items(3), items(1, 30));
        expect_same(loaded_items(2), items(1, 22));
    }
}

// Two entries whose records overlap: neither keeps a place to write into.
TEST_F(MemoryFile, RecordsThatOverlapKeepTheirItemsButNotTheirPlaces) {
    set_items(4, items(3, 40));
    ASSERT_TRUE(datafiles::save_memory_record(4));
    std::vector<uint8_t> file = read(kFile);
    // Memory 5's record begins inside memory 4's items.
    const std::string tag = "+-0005-+";
    // Cutting at kFirstRecord + 18 keeps two of memory 4's items. Memory 5's tag then starts at
    // 132,030, inside the 15 item bytes memory 4's entry still claims, which run to 132,035.
    file.resize(kFirstRecord + 8 + 10);
    file.insert(file.end(), tag.begin(), tag.end());
    file.resize(file.size() + 5, 0);
    datafiles_test::set_i32_at(file, entry_at(5) + 21, static_cast<int32_t>(kFirstRecord + 18));
    datafiles_test::set_i32_at(file, entry_at(5) + 25, 1);
    datafiles_test::set_i32_at(file, entry_at(5) + 29, 1);
    write(kFile, file);
    datafiles::load_memory_file();
    EXPECT_EQ(memory_used[4], 1);
    EXPECT_EQ(memory_used[5], 1);
    EXPECT_EQ(memory_index[4].offset, -1);
    EXPECT_EQ(memory_index[5].offset, -1);
    // Memory 4 keeps its count of 3, even though its third item's bytes are memory 5's tag.
    EXPECT_EQ(memory_index[4].count, 3);
}

TEST_F(MemoryFile, RunningOutOfMemoryAtTheLastMemoryAlsoKeepsTheFileFromCompaction) {
    set_items(1, items(1, 1));
    set_items(4000, items(2, 4000));
    ASSERT_TRUE(datafiles::save_memory_record(1));
    ASSERT_TRUE(datafiles::save_memory_record(4000));
    datafiles::free_memory_items();
    {
        // With room for one list, memory 1 loads and memory 4000, the last, fails. The shortage is
        // caught even when no memory follows it.
        const datafiles_test::AllocationLimit limit(1);
        datafiles::load_memory_file();
    }
    EXPECT_EQ(memory_used[1], 1);
    EXPECT_EQ(memory_used[4000], 0);
    EXPECT_TRUE(datafiles::memory_load_incomplete());
    const std::vector<uint8_t> before = read(kFile);
    EXPECT_FALSE(datafiles::compact_memory_file(true));
    EXPECT_EQ(read(kFile), before);
}

TEST_F(MemoryFile, ADamagedFileIsKeptAsACopyBeforeAStoreWritesTheMendedPlaces) {
    const std::vector<uint8_t> file = store_7_and_9_with_a_wrong_tag_on_7();
    datafiles::load_memory_file();
    // The load itself writes mem.k01, identical to the damaged file, before any store changes
    // mem.dat.
    EXPECT_EQ(read("data/mem.k01"), file);
    ASSERT_EQ(datafiles::load_reports().size(), 1u);
    EXPECT_EQ(datafiles::load_reports()[0], "MEM.DAT: 1 RECORD REFUSED, COPY IN MEM.K01");
    // Loaded again unchanged: the copy kept is the same file, no second one.
    datafiles::clear_load_reports();
    // Loading the same damaged file again reports it again but adds no second copy.
    datafiles::load_memory_file();
    EXPECT_EQ(datafiles::load_reports()[0], "MEM.DAT: 1 RECORD REFUSED, COPY IN MEM.K01");
    EXPECT_EQ(data_folder_names(), (std::vector<std::string>{"mem.dat", "mem.k01"}));
    // The first store writes the file whole, without the refused record:
    // the next load finds nothing to name or keep.
    set_items(9, items(1, 99));
    ASSERT_TRUE(datafiles::save_memory_record(9));
    // The store rewrites the file without memory 7's refused record, while mem.k01 still holds the
    // damaged original.
    EXPECT_EQ(read("data/mem.k01"), file);
    datafiles::clear_load_reports();
    datafiles::load_memory_file();
    EXPECT_EQ(datafiles::load_reports(), std::vector<std::string>{});
    EXPECT_EQ(data_folder_names(), (std::vector<std::string>{"mem.dat", "mem.k01"}));
    expect_same(loaded_items(9), items(1, 99));
    EXPECT_EQ(memory_used[7], 0);
}

TEST_F(MemoryFile, ACompactionAfterADamagedLoadKeepsTheFileAsACopyFirst) {
    const std::vector<uint8_t> file = store_7_and_9_with_a_wrong_tag_on_7();
    datafiles::load_memory_file();
    ASSERT_TRUE(datafiles::compact_memory_file(true));
    EXPECT_EQ(read("data/mem.k01"), file);
    // The compacted file keeps only memory 9's record: 8 bytes of tag plus 10 bytes for its 2
    // items.
    EXPECT_EQ(size_of(kFile), kFirstRecord + 8 + 10);
    ASSERT_TRUE(datafiles::compact_memory_file(true));  // one copy of the damaged file is enough
    EXPECT_EQ(data_folder_names(), (std::vector<std::string>{"mem.dat", "mem.k01"}));
}

}  // namespace
