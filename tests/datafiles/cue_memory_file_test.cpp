// The cue-memory file: records stored and loaded back, the place rule, a
// wrong tag refused while the rest loads, the count of cue memories in use,
// and compaction.
#include "datafiles/cue_memory_file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "data_dir.h"
#include "memcheck/memcheck.h"
#include "ui/message_line.h"

namespace {

using datafiles::MemoryItem;
using datafiles::memcue_index;
using datafiles::memcue_items;
using datafiles_test::i32_at;

// The file every test works on, written afresh by SetUp through init_memcue_file.
constexpr const char* kFile = "data/memcues.dat";
// Size of a fresh file and place of the first record: 12 bytes of version text plus 2000 index
// entries of 12 bytes, 12 + 2000 * 12 = 24012.
constexpr size_t kFirstRecord = 24012;

// Byte place of cue memory n's index entry, n from 1: entry_at(1) = 12, just past the version
// text; entry_at(2000) = 24000, ending at kFirstRecord.
size_t entry_at(int n) { return 12 + static_cast<size_t>(n - 1) * 12; }

// Item i gets kind 200 + i % 10, index 3 + i and value first_value + i, so items(3, 10) is
// {200,3,10}, {201,4,11}, {202,5,12}.
std::vector<MemoryItem> items(int count, uint16_t first_value) {
    std::vector<MemoryItem> list;
    for (int i = 0; i < count; ++i) {
        list.push_back({static_cast<uint8_t>(200 + i % 10), static_cast<uint16_t>(3 + i), static_cast<uint16_t>(first_value + i)});
    }
    return list;
}

// Gives cue memory n the list, as storing a cue's look does.
void set_items(int n, const std::vector<MemoryItem>& list) {
    // The old list is freed through memcheck before it is replaced, so setting one cue memory
    // twice leaks nothing.
    if (memcue_items[static_cast<size_t>(n)] != nullptr) memcheck::mc_free_at(memcue_items[static_cast<size_t>(n)], __FILE__, __LINE__);
    memcue_items[static_cast<size_t>(n)] = nullptr;
    // An empty list leaves the pointer null and the count 0, which loaded() reads as no items.
    if (!list.empty()) {
        auto* copy = static_cast<MemoryItem*>(memcheck::mc_malloc_at(list.size() * sizeof(MemoryItem), __FILE__, __LINE__));
        std::copy(list.begin(), list.end(), copy);
        memcue_items[static_cast<size_t>(n)] = copy;
    }
    memcue_index[static_cast<size_t>(n)].count = static_cast<int32_t>(list.size());
}

std::vector<MemoryItem> loaded(int n) {
    const MemoryItem* list = memcue_items[static_cast<size_t>(n)];
    if (list == nullptr) return {};
    // The index count says how many items to copy, so it must match the list's length.
    return std::vector<MemoryItem>(list, list + memcue_index[static_cast<size_t>(n)].count);
}

bool same(const std::vector<MemoryItem>& a, const std::vector<MemoryItem>& b) {
    // The four-iterator std::equal also compares lengths, so a longer or shorter load is not the
    // same.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const MemoryItem& x, const MemoryItem& y) {
        return x.kind == y.kind && x.index == y.index && x.value == y.value;
    });
}

class CueMemoryFile : public datafiles_test::DataDir {
protected:
    void SetUp() override {
        DataDir::SetUp();
        // Loads then allocate their lists with the memcheck allocator, the one whose blocks
        // set_items releases with mc_free_at.
        runtime::show_table_allocator = memcheck::mc_malloc_at;
        // Lists are freed, then the index is cleared, then a fresh file is written, so each test
        // starts with no lists and a kFirstRecord-byte file.
        datafiles::free_memcue_items();
        datafiles::clear_memcue_index();
        datafiles::init_memcue_file();
    }
    void TearDown() override {
        datafiles::free_memcue_items();
        DataDir::TearDown();
    }
    // A fresh load, as the next show start does.
    void reload() {
        // Same order as SetUp, but the file the test left is read instead of being written anew.
        datafiles::free_memcue_items();
        datafiles::clear_memcue_index();
        datafiles::load_memcue_file();
    }
};

TEST_F(CueMemoryFile, RecordsRoundTripThroughAFreshLoadAndAreCounted) {
    ASSERT_EQ(size_of(kFile), kFirstRecord);
    set_items(1, items(3, 10));
    set_items(2000, items(1, 99));
    set_items(40, items(2, 5));
    ASSERT_TRUE(datafiles::save_memcue_record(1));
    ASSERT_TRUE(datafiles::save_memcue_record(2000));
    ASSERT_TRUE(datafiles::save_memcue_record(40));

    const std::vector<uint8_t> file = read(kFile);
    ASSERT_EQ(entry_at(2000), 24000u);
    // Records go in save order, not by number: cue memory 1's record is the 8-byte tag plus 3
    // items of 5 bytes, 23 bytes, so record 2000 starts at 24035.
    EXPECT_EQ(i32_at(file, entry_at(2000)), static_cast<int32_t>(kFirstRecord) + 8 + 15);  // behind cue memory 1's record
    EXPECT_EQ(i32_at(file, entry_at(2000) + 4), 1);
    EXPECT_EQ(i32_at(file, entry_at(2000) + 8), 1);
    EXPECT_EQ(datafiles_test::text_at(file, kFirstRecord, 8), "+-0001-+");
    EXPECT_EQ(file.at(kFirstRecord + 8), 200);
    EXPECT_EQ(datafiles_test::u16_at(file, kFirstRecord + 9), 3);
    EXPECT_EQ(datafiles_test::u16_at(file, kFirstRecord + 11), 10);

    reload();
    EXPECT_TRUE(same(loaded(1), items(3, 10)));
    EXPECT_TRUE(same(loaded(2000), items(1, 99)));
    EXPECT_TRUE(same(loaded(40), items(2, 5)));
    EXPECT_TRUE(loaded(2).empty());
    EXPECT_EQ(datafiles::memcue_used_count, 3);
    EXPECT_EQ(datafiles::memcue_used[40], 1);
    EXPECT_EQ(datafiles::memcue_used[41], 0);
}

// A changed record goes beside the one the file shows: the old stays whole
// until the entry switches.
TEST_F(CueMemoryFile, AChangedRecordIsWrittenBesideTheShownOneAndTheEntrySwitches) {
    // Record 7 takes 8 + 4 * 5 = 28 bytes at kFirstRecord and record 8 the 13 after it, so nothing
    // lies free behind record 7.
    set_items(7, items(4, 1));
    set_items(8, items(1, 1));
    ASSERT_TRUE(datafiles::save_memcue_record(7));
    ASSERT_TRUE(datafiles::save_memcue_record(8));
    const uintmax_t size = size_of(kFile);

    set_items(7, items(2, 50));  // no room behind the four shown: at the end
    ASSERT_TRUE(datafiles::save_memcue_record(7));
    EXPECT_EQ(memcue_index[7].offset, static_cast<int32_t>(size));
    EXPECT_EQ(size_of(kFile), size + 8 + 2 * 5);

    set_items(7, items(6, 60));
    ASSERT_TRUE(datafiles::save_memcue_record(7));
    // The next change goes after the 18 bytes now shown rather than over them, at size + 18, and
    // the file grows by 8 + 6 * 5 = 38.
    EXPECT_EQ(memcue_index[7].offset, static_cast<int32_t>(size + 18));
    EXPECT_EQ(size_of(kFile), size + 18 + 8 + 6 * 5);

    reload();
    EXPECT_TRUE(same(loaded(7), items(6, 60)));
    EXPECT_TRUE(same(loaded(8), items(1, 1)));
}

TEST_F(CueMemoryFile, ARecordWithAWrongTagIsRefusedWhileTheRestLoads) {
    set_items(3, items(2, 30));
    set_items(4, items(2, 40));
    ASSERT_TRUE(datafiles::save_memcue_record(3));
    ASSERT_TRUE(datafiles::save_memcue_record(4));
    std::vector<uint8_t> file = read(kFile);
    // Record 3 was saved first, so it sits at kFirstRecord; its tag now names 9, not the cue
    // memory whose entry points at it.
    std::memcpy(file.data() + kFirstRecord, "+-0009-+", 8);
    write(kFile, file);

    reload();
    EXPECT_TRUE(loaded(3).empty());
    EXPECT_EQ(memcue_index[3].count, 0);
    EXPECT_TRUE(same(loaded(4), items(2, 40)));
    EXPECT_EQ(datafiles::memcue_used_count, 1);
    EXPECT_EQ(error_beeps(), 1);
    ASSERT_EQ(datafiles::load_reports().size(), 1u);
    EXPECT_EQ(datafiles::load_reports()[0], "MEMCUES.DAT: 1 RECORD REFUSED, COPY IN MEMCUES.K01");
    EXPECT_EQ(read(kFile), file);  // loading leaves the file as it is
    EXPECT_EQ(read("data/memcues.k01"), file);  // and keeps it before a store writes into it
}

TEST_F(CueMemoryFile, CompactionKeepsTheLiveRecordsInASmallerFile) {
    // Five items make 33 bytes, the nine appended 53 and record 6 13, so before is 24012 + 99 =
    // 24111.
    set_items(5, items(5, 1));
    ASSERT_TRUE(datafiles::save_memcue_record(5));
    set_items(5, items(9, 2));  // appended; the first place is dead space
    ASSERT_TRUE(datafiles::save_memcue_record(5));
    set_items(6, items(1, 3));
    ASSERT_TRUE(datafiles::save_memcue_record(6));
    const uintmax_t before = size_of(kFile);

    ASSERT_TRUE(datafiles::compact_memcue_file(true));
    // Only the two live records stay after the index: 24012 + 53 + 13 = 24078.
    EXPECT_EQ(size_of(kFile), kFirstRecord + (8 + 9 * 5) + (8 + 1 * 5));
    EXPECT_LT(size_of(kFile), before);
    EXPECT_FALSE(has("data/memcues.da"));
    reload();
    EXPECT_TRUE(same(loaded(5), items(9, 2)));
    EXPECT_TRUE(same(loaded(6), items(1, 3)));
}

TEST_F(CueMemoryFile, NumbersOutsideTheFileAreRefusedAndChangeNothing) {
    const std::vector<uint8_t> file = read(kFile);
    // Each number here falls outside 1 to 2000, the entries the index holds.
    for (int16_t n : {int16_t{0}, int16_t{-1}, int16_t{2001}}) EXPECT_FALSE(datafiles::save_memcue_record(n)) << n;
    EXPECT_EQ(read(kFile), file);
}

}  // namespace

namespace {

TEST_F(CueMemoryFile, AStoreThatCannotBeWrittenIsReportedAndChangesNothing) {
    set_items(12, items(2, 1));
    remove(kFile);
    EXPECT_FALSE(datafiles::save_memcue_record(12));
    EXPECT_EQ(ui::current_message(), "ERROR SAVING MEMCUES.DAT");
    // -1 is the offset a fresh index gives a cue memory with no record, as the next test checks.
    EXPECT_EQ(memcue_index[12].offset, -1);
    EXPECT_FALSE(has(kFile));
}

// A new file empties the tables: the lists held before are freed, not lost.
TEST_F(CueMemoryFile, ANewFileEmptiesTheTablesAndStartsWithVersion630) {
    set_items(3, items(2, 1));
    ASSERT_TRUE(datafiles::save_memcue_record(3));
    // Marked in use by hand so that init_memcue_file is seen to clear the used table too.
    datafiles::memcue_used[3] = 1;
    datafiles::init_memcue_file();
    EXPECT_EQ(memcue_items[3], nullptr);
    EXPECT_EQ(memcue_index[3].offset, -1);
    EXPECT_EQ(memcue_index[3].count, 0);
    EXPECT_EQ(datafiles::memcue_used[3], 0);
    EXPECT_EQ(datafiles_test::text_at(read(kFile), 0, 12), "VERSION 6.30");
    EXPECT_EQ(size_of(kFile), kFirstRecord);
}

}  // namespace
