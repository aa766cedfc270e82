// The indexed record files: empty files of the exact sizes, fixed-length
// tags, the index-entry forms byte by byte, the slot rule of the item lists
// (never over the record an entry shows), fixed records,
// entry rewrites, reading a record back and whole-file replacement.
#include "datafiles/record_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include <sys/stat.h>

#include "data_dir.h"
#include "datafiles/load_report.h"
#include "datafiles/free_places.h"
#include "platform/dos_files.h"

namespace {

using datafiles::kNotOnFile;
using datafiles::MemoryItem;
using datafiles::RecordFileLayout;
using datafiles::RecordRead;
using datafiles_test::i32_at;
using datafiles_test::text_at;

class RecordFiles : public datafiles_test::DataDir {};

std::string data_folder() { return datafiles::data_path("").substr(0, datafiles::data_path("").size() - 1); }

std::vector<MemoryItem> items(int count, uint16_t first_value) {
    std::vector<MemoryItem> list;
    for (int i = 0; i < count; ++i) {
        list.push_back({static_cast<uint8_t>(1 + i % 5), static_cast<uint16_t>(100 + i),
                        static_cast<uint16_t>(first_value + i)});
    }
    return list;
}

// The items as they lie on file behind a tag.
void expect_items_at(const std::vector<uint8_t>& file, size_t at, const std::vector<MemoryItem>& list) {
    for (size_t i = 0; i < list.size(); ++i) {
        const size_t item = at + i * datafiles::kMemoryItemBytes;
        EXPECT_EQ(file.at(item), list[i].kind) << "item " << i;
        EXPECT_EQ(datafiles_test::u16_at(file, item + 1), list[i].index) << "item " << i;
        EXPECT_EQ(datafiles_test::u16_at(file, item + 3), list[i].value) << "item " << i;
    }
}

// ------------------------------------------------------------------ empty files

TEST_F(RecordFiles, EmptyFilesHaveTheirExactSizesVersionTextsAndEmptyEntries) {
    struct Case {
        RecordFileLayout layout;
        const char* file;
        uintmax_t size;
    };
    const Case cases[] = {
        {datafiles::kMemoryFile, "data/mem.dat", 132012},
        {datafiles::kPresetFile, "data/presets.dat", 18492},
        {datafiles::kMemCueFile, "data/memcues.dat", 24012},
        {datafiles::kPointcueFile, "data/cuemem.dat", 302412},
        {datafiles::kCueSequenceFile, "data/cueseq.dat", 224012},
        {datafiles::kCuePlaybackFile, "data/cueplayb.dat", 2352012},
        {datafiles::kThresholdFile, "data/memthrsh.dat", 7070},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        ASSERT_TRUE(datafiles::create_record_file(c.layout));
        const std::vector<uint8_t> file = read(c.file);
        ASSERT_EQ(file.size(), c.size);
        EXPECT_EQ(datafiles::index_end(c.layout), static_cast<int64_t>(c.size));
        const size_t header = std::string(c.layout.version_text).size();
        EXPECT_EQ(text_at(file, 0, header), c.layout.version_text);
        // The last entry is empty: offsets -1, everything else 0.
        const auto last = static_cast<size_t>(datafiles::index_position(c.layout, c.layout.entries));
        std::vector<uint8_t> expected(c.layout.entry_bytes, 0);
        switch (c.layout.entry_bytes) {
            case 33: datafiles_test::set_i32_at(expected, 21, -1); break;
            case 12: datafiles_test::set_i32_at(expected, 0, -1); break;
            case 27: datafiles_test::set_i32_at(expected, 23, -1); break;
            case 5: datafiles_test::set_i32_at(expected, 1, -1); break;
            case 101:
                for (size_t b = 1; b <= 16; ++b) datafiles_test::set_i32_at(expected, 33 + 4 * b, -1);
                break;
        }
        EXPECT_EQ(std::vector<uint8_t>(file.begin() + static_cast<std::ptrdiff_t>(last), file.end()), expected);
        EXPECT_EQ(std::vector<uint8_t>(file.begin() + static_cast<std::ptrdiff_t>(header),
                                       file.begin() + static_cast<std::ptrdiff_t>(header + expected.size())),
                  expected);
    }
}

TEST_F(RecordFiles, CreatingReplacesAnOldFileAndLeavesNoScratchFile) {
    write("data/presets.dat", std::vector<uint8_t>(50000, 0xAB));
    ASSERT_TRUE(datafiles::create_record_file(datafiles::kPresetFile));
    EXPECT_EQ(size_of("data/presets.dat"), 18492u);
    EXPECT_EQ(data_folder_names(), std::vector<std::string>{"presets.dat"});
}

// ------------------------------------------------------------------ tags and entries

TEST(RecordTags, AreZeroPaddedToTheirFixedLength) {
    struct Case {
        std::string tag;
        size_t length;
        const char* expected;
    };
    const Case cases[] = {
        {datafiles::record_tag(datafiles::kMemoryFile, 7), datafiles::tag_chars(datafiles::kMemoryFile), "+-0007-+"},
        {datafiles::record_tag(datafiles::kPresetFile, 7), datafiles::tag_chars(datafiles::kPresetFile), "+-007-+"},
        {datafiles::record_tag(datafiles::kMemCueFile, 2000), datafiles::tag_chars(datafiles::kMemCueFile), "+-2000-+"},
        {datafiles::record_tag(datafiles::kPointcueFile, 11200), datafiles::tag_chars(datafiles::kPointcueFile),
         "+-11200-+"},
        {datafiles::record_tag(datafiles::kCueSequenceFile, 5), datafiles::tag_chars(datafiles::kCueSequenceFile),
         "+-00005-+"},
        {datafiles::record_tag(datafiles::kCuePlaybackFile, 42), datafiles::tag_chars(datafiles::kCuePlaybackFile),
         "+-000042-+"},
        {datafiles::threshold_tag(3, 2), datafiles::tag_chars(datafiles::kThresholdFile), "+-0003.02-+"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.tag, c.expected);
        EXPECT_EQ(c.tag.size(), c.length) << c.expected;
    }
}

TEST(IndexEntries, AreWrittenFieldByFieldAtTheirOffsets) {
    datafiles::MemoryIndexEntry memory;
    std::snprintf(memory.name.data(), memory.name.size(), "WASH 3");
    memory.offset = 0x01020304;
    memory.capacity = 12;
    memory.count = -2;
    std::vector<uint8_t> bytes(33);
    datafiles::encode(memory, std::span<uint8_t, 33>(bytes.data(), 33));
    EXPECT_EQ(text_at(bytes, 0, 7), std::string("WASH 3\0", 7));
    EXPECT_EQ(bytes[21], 0x04);
    EXPECT_EQ(bytes[24], 0x01);
    EXPECT_EQ(i32_at(bytes, 25), 12);
    EXPECT_EQ(i32_at(bytes, 29), -2);

    datafiles::CueHeader header;
    header.programmed = 1;
    header.present = 1;
    header.offset = 302412;
    bytes.assign(27, 0xFF);
    datafiles::encode(header, std::span<uint8_t, 27>(bytes.data(), 27));
    EXPECT_EQ(bytes[0], 0);
    EXPECT_EQ(bytes[21], 1);
    EXPECT_EQ(bytes[22], 1);
    EXPECT_EQ(i32_at(bytes, 23), 302412);

    datafiles::ThresholdIndexEntry threshold;
    threshold.block_present[1] = 1;
    threshold.block_present[16] = 1;
    threshold.block_offsets[1] = 7070;
    threshold.block_offsets[16] = 7209;
    bytes.assign(101, 0);
    datafiles::encode(threshold, std::span<uint8_t, 101>(bytes.data(), 101));
    EXPECT_EQ(bytes[21], 1);   // block 1 at +20 + 1
    EXPECT_EQ(bytes[22], 0);
    EXPECT_EQ(bytes[36], 1);   // block 16 at +20 + 16
    EXPECT_EQ(i32_at(bytes, 37), 7070);   // block 1 at +33 + 4
    EXPECT_EQ(i32_at(bytes, 41), -1);
    EXPECT_EQ(i32_at(bytes, 97), 7209);   // block 16 at +33 + 64

    datafiles::ThresholdIndexEntry back;
    datafiles::decode(std::span<const uint8_t, 101>(bytes.data(), 101), back);
    EXPECT_EQ(back.block_present, threshold.block_present);
    EXPECT_EQ(back.block_offsets, threshold.block_offsets);
}

TEST(IndexEntries, ANameReadFromAFileIsCutToTwentyCharacters) {
    std::vector<uint8_t> bytes(33, 'X');
    datafiles::MemoryIndexEntry entry;
    datafiles::decode(std::span<const uint8_t, 33>(bytes.data(), 33), entry);
    EXPECT_EQ(std::string(entry.name.data()), std::string(20, 'X'));
}

// ------------------------------------------------------------------ item lists

// A memory of 10 items, then 12, then 3.
// A replace never writes over the record its entry shows: the new record
// goes where nothing shown lies (the room of the slot behind the items
// shown, else a place no entry names, else the end of the file), then the
// entry switches to it.
TEST_F(RecordFiles, AReplaceLeavesTheShownRecordWholeAndSwitchesTheEntry) {
    ASSERT_TRUE(datafiles::create_record_file(datafiles::kMemoryFile));
    const int32_t m = 7;
    const size_t entry_at = 12 + (m - 1) * 33;
    datafiles::MemoryIndexEntry entry;
    std::snprintf(entry.name.data(), entry.name.size(), "SPOTS");

    const std::vector<MemoryItem> ten = items(10, 1000);
    ASSERT_TRUE(datafiles::write_item_list_record(datafiles::kMemoryFile, m, entry, ten));
    EXPECT_EQ(entry.offset, 132012);
    EXPECT_EQ(entry.capacity, 10);
    EXPECT_EQ(entry.count, 10);
    std::vector<uint8_t> file = read("data/mem.dat");
    ASSERT_EQ(file.size(), 132012u + 8 + 50);
    EXPECT_EQ(text_at(file, 132012, 8), "+-0007-+");
    expect_items_at(file, 132020, ten);

    const std::vector<MemoryItem> twelve = items(12, 2000);
    ASSERT_TRUE(datafiles::write_item_list_record(datafiles::kMemoryFile, m, entry, twelve));
    EXPECT_EQ(entry.offset, 132070);
    EXPECT_EQ(entry.capacity, 12);
    EXPECT_EQ(entry.count, 12);
    file = read("data/mem.dat");
    ASSERT_EQ(file.size(), 132070u + 8 + 60);
    expect_items_at(file, 132020, ten);  // the old slot stays as dead space
    EXPECT_EQ(text_at(file, 132070, 8), "+-0007-+");
    expect_items_at(file, 132078, twelve);

    // Fewer items: still not over the twelve shown and no room behind them,
    // but the first slot is free since the entry left it: there.
    const std::vector<MemoryItem> three = items(3, 3000);
    ASSERT_TRUE(datafiles::write_item_list_record(datafiles::kMemoryFile, m, entry, three));
    EXPECT_EQ(entry.offset, 132012);
    EXPECT_EQ(entry.capacity, 3);
    EXPECT_EQ(entry.count, 3);
    file = read("data/mem.dat");
    ASSERT_EQ(file.size(), 132070u + 8 + 60);
    expect_items_at(file, 132078, twelve);
    expect_items_at(file, 132020, three);

    // The entry on file says the same; its neighbours are untouched.
    EXPECT_EQ(text_at(file, entry_at, 6), std::string("SPOTS\0", 6));
    EXPECT_EQ(i32_at(file, entry_at + 21), 132012);
    EXPECT_EQ(i32_at(file, entry_at + 25), 3);
    EXPECT_EQ(i32_at(file, entry_at + 29), 3);
    EXPECT_EQ(i32_at(file, entry_at - 33 + 21), -1);
    EXPECT_EQ(i32_at(file, entry_at + 33 + 21), -1);
}

// A slot with room behind the items it shows takes the new record there:
// the slot shrinks to the room left and the file does not grow.
TEST_F(RecordFiles, TheRoomBehindTheShownItemsTakesASmallerReplace) {
    ASSERT_TRUE(datafiles::create_record_file(datafiles::kMemoryFile));
    datafiles::MemoryIndexEntry entry;
    entry.offset = 132012;
    entry.capacity = 20;
    std::vector<uint8_t> file = read("data/mem.dat");
    file.resize(132012 + 8 + 100, 0);
    write("data/mem.dat", file);
    std::array<uint8_t, datafiles::kMemoryIndexEntryBytes> bytes{};
    datafiles::encode(entry, std::span<uint8_t, datafiles::kMemoryIndexEntryBytes>(bytes));
    ASSERT_TRUE(datafiles::write_index_entry(datafiles::kMemoryFile, 1, bytes));  // an emptied slot
    ASSERT_TRUE(datafiles::write_item_list_record(datafiles::kMemoryFile, 1, entry, items(4, 10)));
    EXPECT_EQ(entry.offset, 132012) << "a slot showing no items takes them in place";
    EXPECT_EQ(entry.capacity, 20);

    ASSERT_TRUE(datafiles::write_item_list_record(datafiles::kMemoryFile, 1, entry, items(5, 50)));
    const int64_t behind = 132012 + 8 + 4 * 5;
    EXPECT_EQ(entry.offset, behind);
    EXPECT_EQ(entry.capacity, (132012 + 8 + 100 - behind - 8) / 5);
    file = read("data/mem.dat");
    EXPECT_EQ(file.size(), 132012u + 8 + 100);
    expect_items_at(file, 132020, items(4, 10));
    EXPECT_EQ(text_at(file, static_cast<size_t>(behind), 8), "+-0001-+");
    expect_items_at(file, static_cast<size_t>(behind) + 8, items(5, 50));
}

// A replace cut short while its record is written (the disk stops taking
// bytes, as a crash would leave it): the file still shows the old list whole.
TEST_F(RecordFiles, AReplaceCutWhileItsRecordIsWrittenLeavesTheOldList) {
    for (const int32_t new_items : {12, 3, 20}) {
        SCOPED_TRACE(new_items);
        ASSERT_TRUE(datafiles::create_record_file(datafiles::kMemoryFile));
        datafiles::MemoryIndexEntry entry;
        const std::vector<MemoryItem> old_list = items(12, 500);
        ASSERT_TRUE(datafiles::write_item_list_record(datafiles::kMemoryFile, 15, entry, old_list));
        const std::vector<uint8_t> before = read("data/mem.dat");
        const datafiles::MemoryIndexEntry kept = entry;

        machine_->dos.drive_c_write_bytes_left = 8 + 5 * new_items / 2;  // the tag and half the items
        entry.count = new_items;
        EXPECT_FALSE(datafiles::write_item_list_record(datafiles::kMemoryFile, 15, entry, items(new_items, 900)));
        machine_->dos.drive_c_write_bytes_left = -1;
        EXPECT_EQ(entry.offset, kept.offset);
        const std::vector<uint8_t> after = read("data/mem.dat");
        ASSERT_GE(after.size(), before.size());
        EXPECT_TRUE(std::equal(before.begin(), before.end(), after.begin())) << "nothing the file held was written over";
    }
}

// Bytes of a file from a position; fewer at its end.
using ByteReader = std::function<std::vector<uint8_t>(int64_t at, size_t count)>;

ByteReader reader_of(const std::vector<uint8_t>& file) {
    return [&file](int64_t at, size_t count) {
        const auto from = static_cast<size_t>(std::clamp<int64_t>(at, 0, static_cast<int64_t>(file.size())));
        return std::vector<uint8_t>(file.begin() + static_cast<long>(from),
                                    file.begin() + static_cast<long>(std::min(file.size(), from + count)));
    };
}

ByteReader reader_of(const std::filesystem::path& host) {
    return [host](int64_t at, size_t count) {
        std::ifstream in(host, std::ios::binary);
        std::vector<uint8_t> bytes(count);
        in.seekg(at);
        in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(count));
        bytes.resize(static_cast<size_t>(std::max<std::streamsize>(in.gcount(), 0)));
        return bytes;
    };
}

// The list a list file shows for entry n, as the next start reads it; empty
// for an entry without items. A record that does not read back whole (a
// wrong tag, a count beyond the file) gives a list of one impossible item.
std::vector<MemoryItem> shown_list(const ByteReader& read_at, const RecordFileLayout& layout, int32_t n) {
    const size_t fields = layout.entry_bytes == datafiles::kMemoryIndexEntryBytes ? 21 : 0;
    const std::vector<uint8_t> entry = read_at(datafiles::index_position(layout, n), layout.entry_bytes);
    const std::vector<MemoryItem> broken = {{255, 65535, 65535}};
    if (entry.size() != layout.entry_bytes) return broken;
    const int32_t offset = i32_at(entry, fields);
    const int32_t count = i32_at(entry, fields + 8);
    if (offset == kNotOnFile || count == 0) return {};
    if (offset < 0 || count < 0 || count > 100000) return broken;
    const size_t tag = datafiles::tag_chars(layout);
    const std::vector<uint8_t> record = read_at(offset, tag + 5 * static_cast<size_t>(count));
    if (record.size() != tag + 5 * static_cast<size_t>(count)) return broken;
    if (text_at(record, 0, tag) != datafiles::record_tag(layout, n)) return broken;
    std::vector<MemoryItem> list(static_cast<size_t>(count));
    for (size_t i = 0; i < list.size(); ++i) {
        const size_t item = tag + i * 5;
        list[i] = {record[item], datafiles_test::u16_at(record, item + 1), datafiles_test::u16_at(record, item + 3)};
    }
    return list;
}

bool same_items(const std::vector<MemoryItem>& a, const std::vector<MemoryItem>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const MemoryItem& x, const MemoryItem& y) {
        return x.kind == y.kind && x.index == y.index && x.value == y.value;
    });
}

// The first entry of a layout whose bytes cross a 512-byte sector.
int32_t entry_across_a_sector(const RecordFileLayout& layout) {
    for (int32_t n = 1; n <= layout.entries; ++n) {
        const int64_t at = datafiles::index_position(layout, n);
        if (at / 512 != (at + static_cast<int64_t>(layout.entry_bytes) - 1) / 512) return n;
    }
    return 0;
}

// A replace cut after every byte it writes (the record, the recorded intent,
// the entry in place), then the start: the file shows the old list or the
// new one whole, for an entry that crosses a sector of each list file. The
// sweep passes through cuts that leave the entry itself torn. mem.dat, whose
// entries are those of presets.dat, is cut from its intent on only: the
// cuts in a record are the same in both, and its index is seven times the size.
TEST_F(RecordFiles, AReplaceCutAtAnyByteLeavesTheOldListOrTheNewOneAfterTheStart) {
    for (const RecordFileLayout* layout : {&datafiles::kMemoryFile, &datafiles::kPresetFile, &datafiles::kMemCueFile}) {
        SCOPED_TRACE(layout->file_name);
        const int64_t first_cut = layout == &datafiles::kMemoryFile
                                      ? static_cast<int64_t>(datafiles::tag_chars(*layout) + 7 * 5)
                                      : 0;
        const int32_t n = entry_across_a_sector(*layout);
        ASSERT_GT(n, 0);
        const std::string path = std::string("data/") + layout->file_name + ".dat";
        const std::vector<MemoryItem> old_list = items(12, 500);
        const std::vector<MemoryItem> new_list = items(7, 900);
        ASSERT_TRUE(datafiles::create_record_file(*layout));
        datafiles::MemCueIndexEntry cue_entry;
        datafiles::MemoryIndexEntry entry;
        const auto store = [&](const std::vector<MemoryItem>& list) {
            return layout->entry_bytes == datafiles::kMemCueIndexEntryBytes
                       ? datafiles::write_item_list_record(*layout, n, cue_entry, list)
                       : datafiles::write_item_list_record(*layout, n, entry, list);
        };
        ASSERT_TRUE(store(old_list));
        const std::vector<uint8_t> before = read(path);
        const datafiles::MemCueIndexEntry cue_entry_before = cue_entry;
        const datafiles::MemoryIndexEntry entry_before = entry;
        // Only the file's end and the entry change: put back, the file is as before.
        const std::filesystem::path host = dir_.folder() / path;
        const int64_t entry_at = datafiles::index_position(*layout, n);
        const std::vector<uint8_t> old_entry = reader_of(before)(entry_at, layout->entry_bytes);
        const auto put_back = [&] {
            std::filesystem::resize_file(host, before.size());
            std::fstream file(host, std::ios::binary | std::ios::in | std::ios::out);
            file.seekp(entry_at);
            file.write(reinterpret_cast<const char*>(old_entry.data()), static_cast<std::streamsize>(old_entry.size()));
        };

        std::vector<std::vector<uint8_t>> cut_entries;
        bool whole = false;
        for (int64_t k = first_cut; !whole; ++k) {
            ASSERT_LT(k, 2000) << "the replace never went through";
            put_back();
            remove("data/entry.rec");
            cue_entry = cue_entry_before;
            entry = entry_before;
            machine_->dos.drive_c_write_bytes_left = k;
            const bool said = store(new_list);
            whole = machine_->dos.drive_c_write_bytes_left > 0;
            machine_->dos.drive_c_write_bytes_left = -1;
            cut_entries.push_back(reader_of(host)(entry_at, layout->entry_bytes));

            ASSERT_TRUE(datafiles::finish_recorded_commit(data_folder()).empty());  // the next start
            EXPECT_FALSE(has("data/entry.rec")) << k;
            const std::vector<MemoryItem> shown = shown_list(reader_of(host), *layout, n);
            EXPECT_TRUE(same_items(shown, said ? new_list : old_list)) << "cut after " << k << " bytes";
        }
        const std::vector<uint8_t> new_entry = reader_of(host)(entry_at, layout->entry_bytes);
        const auto torn = std::count_if(cut_entries.begin(), cut_entries.end(), [&](const std::vector<uint8_t>& e) {
            return e != old_entry && e != new_entry;
        });
        EXPECT_GT(torn, 0) << "no cut tore the entry";
    }
}

// A start that finds an intent cut while it was written (its new copy
// entry.$$$) leaves the entry as it was and removes the copy; an intent that
// is not whole, or whose file was written anew since, is no intent of the
// console's: it leaves the file alone and is kept as ENTRY.Knn.
TEST_F(RecordFiles, AnIntentThatIsNotWholeOrNoLongerFitsItsFileChangesNothing) {
    ASSERT_TRUE(datafiles::create_record_file(datafiles::kMemCueFile));
    datafiles::MemCueIndexEntry entry;
    ASSERT_TRUE(datafiles::write_item_list_record(datafiles::kMemCueFile, 42, entry, items(3, 1)));
    const std::vector<uint8_t> before = read("data/memcues.dat");
    // The intent of a replace whose entry write the disk stopped at once.
    const int64_t record_bytes = 8 + 5 * 4;
    const int64_t intent_bytes = 27 + 2 * 12 + 4;
    machine_->dos.drive_c_write_bytes_left = record_bytes + intent_bytes;
    ASSERT_TRUE(datafiles::write_item_list_record(datafiles::kMemCueFile, 42, entry, items(4, 50)));
    machine_->dos.drive_c_write_bytes_left = -1;
    const std::vector<uint8_t> intent = read("data/entry.rec");
    ASSERT_EQ(intent.size(), static_cast<size_t>(intent_bytes));
    const std::vector<uint8_t> cut = read("data/memcues.dat");

    remove("data/entry.rec");
    for (size_t length = 0; length <= intent.size(); ++length) {
        write("data/memcues.dat", cut);
        write("data/entry.$$$", std::vector<uint8_t>(intent.begin(), intent.begin() + static_cast<long>(length)));
        ASSERT_TRUE(datafiles::finish_recorded_commit(data_folder()).empty());
        EXPECT_FALSE(has("data/entry.$$$")) << length;
        EXPECT_TRUE(same_items(shown_list(reader_of(read("data/memcues.dat")), datafiles::kMemCueFile, 42), items(3, 1))) << length;
    }

    // Not whole under its name: kept, the file as it was.
    write("data/entry.rec", std::vector<uint8_t>(intent.begin(), intent.end() - 1));
    ASSERT_TRUE(datafiles::finish_recorded_commit(data_folder()).empty());
    EXPECT_FALSE(has("data/entry.rec"));
    EXPECT_EQ(read("data/entry.k01"), std::vector<uint8_t>(intent.begin(), intent.end() - 1));
    EXPECT_EQ(read("data/memcues.dat"), cut);

    // The file replaced as a whole since (another entry there): left as it is.
    std::vector<uint8_t> other = before;
    datafiles::put_i32(other, static_cast<size_t>(datafiles::index_position(datafiles::kMemCueFile, 42)), 777);
    write("data/memcues.dat", other);
    write("data/entry.rec", intent);
    ASSERT_TRUE(datafiles::finish_recorded_commit(data_folder()).empty());
    EXPECT_FALSE(has("data/entry.rec"));
    EXPECT_EQ(read("data/entry.k02"), intent);
    EXPECT_EQ(read("data/memcues.dat"), other);

    // Whole and fitting: the new entry goes in.
    write("data/memcues.dat", cut);
    write("data/entry.rec", intent);
    ASSERT_TRUE(datafiles::finish_recorded_commit(data_folder()).empty());
    EXPECT_TRUE(same_items(shown_list(reader_of(read("data/memcues.dat")), datafiles::kMemCueFile, 42), items(4, 50)));
}

// A store is on the disk when it is said: the record is committed before
// the entry switches to it, the intent of the entry's write before the
// entry, and the entry after; the folder after the intent comes and goes.
TEST_F(RecordFiles, AStoreIsCommittedToTheDiskBeforeAndAfterItsEntry) {
    ASSERT_TRUE(datafiles::create_record_file(datafiles::kMemoryFile));
    ASSERT_TRUE(datafiles::create_record_file(datafiles::kCueSequenceFile));
    datafiles::MemoryIndexEntry entry;
    const uint32_t before = machine_->dos.files_committed;
    const uint32_t folders_before = machine_->dos.directories_committed;
    ASSERT_TRUE(datafiles::write_item_list_record(datafiles::kMemoryFile, 15, entry, items(3, 1)));
    EXPECT_EQ(machine_->dos.files_committed, before + 3);
    EXPECT_EQ(machine_->dos.directories_committed, folders_before + 2);
    EXPECT_FALSE(has("data/entry.rec"));
    ASSERT_TRUE(datafiles::write_item_list_record(datafiles::kMemoryFile, 15, entry, {}));
    EXPECT_EQ(machine_->dos.files_committed, before + 5) << "an emptied entry: the entry alone";
    ASSERT_TRUE(datafiles::write_index_field(datafiles::kMemoryFile, 15, 0, std::vector<uint8_t>(21, 'A')));
    EXPECT_EQ(machine_->dos.files_committed, before + 7) << "a name";
    datafiles::CueRecordIndexEntry record;
    record.present = 1;
    ASSERT_TRUE(datafiles::write_fixed_record(datafiles::kCueSequenceFile, 5, record, std::vector<uint8_t>(444, 1)));
    EXPECT_EQ(machine_->dos.files_committed, before + 10);
    EXPECT_EQ(data_folder_names(), (std::vector<std::string>{"cueseq.dat", "mem.dat"}));
}

TEST_F(RecordFiles, AnEmptyListRewritesOnlyTheEntryAndKeepsTheSlot) {
    ASSERT_TRUE(datafiles::create_record_file(datafiles::kMemoryFile));
    datafiles::MemoryIndexEntry entry;
    ASSERT_TRUE(datafiles::write_item_list_record(datafiles::kMemoryFile, 4000, entry, items(8, 1)));
    const std::vector<uint8_t> before = read("data/mem.dat");

    ASSERT_TRUE(datafiles::write_item_list_record(datafiles::kMemoryFile, 4000, entry, {}));
    EXPECT_EQ(entry.offset, 132012);
    EXPECT_EQ(entry.capacity, 8);
    EXPECT_EQ(entry.count, 0);
    std::vector<uint8_t> after = read("data/mem.dat");
    ASSERT_EQ(after.size(), before.size());
    const size_t entry_at = 12 + 3999 * 33;
    EXPECT_EQ(i32_at(after, entry_at + 29), 0);
    EXPECT_EQ(i32_at(after, entry_at + 21), 132012);
    EXPECT_EQ(i32_at(after, entry_at + 25), 8);
    after[entry_at + 29] = 8;  // the count is the only change
    EXPECT_EQ(after, before);

    // A later list that fits goes back into the kept slot.
    ASSERT_TRUE(datafiles::write_item_list_record(datafiles::kMemoryFile, 4000, entry, items(3, 9)));
    EXPECT_EQ(entry.offset, 132012);
    EXPECT_EQ(entry.count, 3);
    EXPECT_EQ(size_of("data/mem.dat"), before.size());
}

TEST_F(RecordFiles, CueMemoryListsFollowTheSameRuleWithTwelveByteEntries) {
    ASSERT_TRUE(datafiles::create_record_file(datafiles::kMemCueFile));
    datafiles::MemCueIndexEntry entry;
    ASSERT_TRUE(datafiles::write_item_list_record(datafiles::kMemCueFile, 2000, entry, items(2, 5)));
    ASSERT_TRUE(datafiles::write_item_list_record(datafiles::kMemCueFile, 2000, entry, items(4, 5)));
    const std::vector<uint8_t> file = read("data/memcues.dat");
    EXPECT_EQ(file.size(), 24012u + (8 + 10) + (8 + 20));
    const size_t entry_at = 12 + 1999 * 12;
    EXPECT_EQ(i32_at(file, entry_at), 24012 + 18);
    EXPECT_EQ(i32_at(file, entry_at + 4), 4);
    EXPECT_EQ(i32_at(file, entry_at + 8), 4);
    EXPECT_EQ(text_at(file, 24030, 8), "+-2000-+");
}

TEST_F(RecordFiles, ASlotOffsetInsideTheIndexIsNeverWrittenOver) {
    ASSERT_TRUE(datafiles::create_record_file(datafiles::kPresetFile));
    datafiles::MemoryIndexEntry entry;
    entry.offset = 12;  // damaged: points at the index itself
    entry.capacity = 100;
    ASSERT_TRUE(datafiles::write_item_list_record(datafiles::kPresetFile, 1, entry, items(2, 1)));
    EXPECT_EQ(entry.offset, 18492);
    EXPECT_EQ(entry.capacity, 2);
    const std::vector<uint8_t> file = read("data/presets.dat");
    EXPECT_EQ(text_at(file, 0, 12), "VERSION 6.31");
    EXPECT_EQ(i32_at(file, 12 + 33 + 21), -1);  // entry 2 intact
}

TEST_F(RecordFiles, AWriteToAMissingFileChangesNothing) {
    datafiles::MemoryIndexEntry entry;
    EXPECT_FALSE(datafiles::write_item_list_record(datafiles::kMemoryFile, 1, entry, items(3, 1)));
    EXPECT_EQ(entry.offset, kNotOnFile);
    EXPECT_EQ(entry.count, 0);
    EXPECT_FALSE(has("data/mem.dat"));

    datafiles::CueRecordIndexEntry record;
    record.present = 1;
    const std::vector<uint8_t> payload(444, 7);
    EXPECT_FALSE(datafiles::write_fixed_record(datafiles::kCueSequenceFile, 1, record, payload));
    EXPECT_EQ(record.offset, kNotOnFile);
}

TEST_F(RecordFiles, EntryNumbersOutsideTheIndexAreRefused) {
    ASSERT_TRUE(datafiles::create_record_file(datafiles::kPresetFile));
    datafiles::MemoryIndexEntry entry;
    EXPECT_FALSE(datafiles::write_item_list_record(datafiles::kPresetFile, 0, entry, items(1, 1)));
    EXPECT_FALSE(datafiles::write_item_list_record(datafiles::kPresetFile, 561, entry, items(1, 1)));
    EXPECT_FALSE(datafiles::write_index_field(datafiles::kPresetFile, 561, 0, std::vector<uint8_t>(21)));
    EXPECT_EQ(size_of("data/presets.dat"), 18492u);
}

// ------------------------------------------------------------------ fixed records

// A present record is never written over: each store appends its new
// copy and switches the entry to it.
TEST_F(RecordFiles, AFixedRecordIsAppendedAndTheEntrySwitchesToIt) {
    ASSERT_TRUE(datafiles::create_record_file(datafiles::kCueSequenceFile));
    datafiles::CueRecordIndexEntry entry;
    entry.present = 1;
    std::vector<uint8_t> payload(444, 0x11);
    ASSERT_TRUE(datafiles::write_fixed_record(datafiles::kCueSequenceFile, 5, entry, payload));
    EXPECT_EQ(entry.offset, 224012);
    payload.assign(444, 0x22);
    ASSERT_TRUE(datafiles::write_fixed_record(datafiles::kCueSequenceFile, 5, entry, payload));
    EXPECT_EQ(entry.offset, 224012 + 453);

    std::vector<uint8_t> file = read("data/cueseq.dat");
    ASSERT_EQ(file.size(), 224012u + 2 * (9 + 444));
    EXPECT_EQ(text_at(file, 224012, 9), "+-00005-+");
    EXPECT_EQ(file[224021], 0x11) << "the old record stays whole";
    EXPECT_EQ(text_at(file, 224012 + 453, 9), "+-00005-+");
    EXPECT_EQ(file.back(), 0x22);
    EXPECT_EQ(file[12 + 4 * 5], 1);
    EXPECT_EQ(i32_at(file, 12 + 4 * 5 + 1), 224012 + 453);

    // Marked absent: only the entry is written; the record stays on file.
    entry.present = 0;
    ASSERT_TRUE(datafiles::write_fixed_record(datafiles::kCueSequenceFile, 5, entry, {}));
    file = read("data/cueseq.dat");
    EXPECT_EQ(file.size(), 224012u + 2 * (9 + 444));
    EXPECT_EQ(file[12 + 4 * 5], 0);
    EXPECT_EQ(i32_at(file, 12 + 4 * 5 + 1), 224012 + 453);
    // Present again: the record no entry shows is written in place.
    entry.present = 1;
    ASSERT_TRUE(datafiles::write_fixed_record(datafiles::kCueSequenceFile, 5, entry, payload));
    EXPECT_EQ(entry.offset, 224012 + 453);
    EXPECT_EQ(size_of("data/cueseq.dat"), 224012u + 2 * (9 + 444));
}

TEST_F(RecordFiles, APointCueHeaderKeepsItsNameAndFlags) {
    ASSERT_TRUE(datafiles::create_record_file(datafiles::kPointcueFile));
    datafiles::CueHeader header;
    std::snprintf(header.name.data(), header.name.size(), "INTRO");
    header.programmed = 1;
    header.present = 1;
    ASSERT_TRUE(datafiles::write_fixed_record(datafiles::kPointcueFile, 11200, header, std::vector<uint8_t>(23, 3)));
    const std::vector<uint8_t> file = read("data/cuemem.dat");
    const size_t entry_at = 12 + 11199 * 27;
    EXPECT_EQ(text_at(file, entry_at, 6), std::string("INTRO\0", 6));
    EXPECT_EQ(file[entry_at + 21], 1);
    EXPECT_EQ(file[entry_at + 22], 1);
    EXPECT_EQ(i32_at(file, entry_at + 23), 302412);
    EXPECT_EQ(text_at(file, 302412, 9), "+-11200-+");
    EXPECT_EQ(file.size(), 302412u + 9 + 23);
}

TEST_F(RecordFiles, APayloadOfTheWrongSizeIsRefused) {
    ASSERT_TRUE(datafiles::create_record_file(datafiles::kCuePlaybackFile));
    datafiles::CueRecordIndexEntry entry;
    entry.present = 1;
    EXPECT_FALSE(datafiles::write_fixed_record(datafiles::kCuePlaybackFile, 1, entry, std::vector<uint8_t>(15)));
    EXPECT_EQ(size_of("data/cueplayb.dat"), 2352012u);
}

// ------------------------------------------------------------------ free places

// One record of a record file, stored and looked for as the next start reads it.
struct StoredRecord {
    StoredRecord(const RecordFileLayout* file, int32_t number, int items_in_list = 30)
        : layout(file), n(number), item_count(items_in_list) {}

    const RecordFileLayout* layout = nullptr;
    int32_t n = 0;
    int item_count = 30;
    datafiles::MemoryIndexEntry list_entry;
    datafiles::MemCueIndexEntry cue_list_entry;
    datafiles::CueHeader header;
    datafiles::CueRecordIndexEntry fixed_entry;

    bool is_list() const { return layout->payload_bytes == datafiles::kMemoryItemBytes; }
    // Its record for the value v: a list of item_count items, or a payload of v bytes.
    bool store(uint16_t v) {
        if (layout->entry_bytes == datafiles::kMemoryIndexEntryBytes) {
            return datafiles::write_item_list_record(*layout, n, list_entry, items(item_count, v));
        }
        if (layout->entry_bytes == datafiles::kMemCueIndexEntryBytes) {
            return datafiles::write_item_list_record(*layout, n, cue_list_entry, items(item_count, v));
        }
        const std::vector<uint8_t> payload(layout->payload_bytes, static_cast<uint8_t>(v));
        if (layout->entry_bytes == datafiles::kCueHeaderBytes) {
            header.present = 1;
            return datafiles::write_fixed_record(*layout, n, header, payload);
        }
        fixed_entry.present = 1;
        return datafiles::write_fixed_record(*layout, n, fixed_entry, payload);
    }
    // Whether the file shows its record for v.
    bool shows(const ByteReader& read_at, uint16_t v) const {
        if (is_list()) return same_items(shown_list(read_at, *layout, n), items(item_count, v));
        const std::vector<uint8_t> entry = read_at(datafiles::index_position(*layout, n), layout->entry_bytes);
        if (entry.size() != layout->entry_bytes) return false;
        const int32_t offset = i32_at(entry, entry.size() - 4);  // the last field of both fixed forms
        const size_t tag = datafiles::tag_chars(*layout);
        const std::vector<uint8_t> record = read_at(offset, tag + layout->payload_bytes);
        return offset >= 0 && record.size() == tag + layout->payload_bytes &&
               text_at(record, 0, tag) == datafiles::record_tag(*layout, n) &&
               std::all_of(record.begin() + static_cast<long>(tag), record.end(),
                           [v](uint8_t b) { return b == static_cast<uint8_t>(v); });
    }
};

// A record stored again and again grows its file by its first two copies
// only: each later store takes the place the copy before the shown one left,
// also after a new start, whose load finds that place from the file itself.
// Each store reads back, and so does the record beside it.
TEST_F(RecordFiles, ARecordStoredAgainAndAgainStopsGrowingItsFileAlsoAfterAStart) {
    for (const RecordFileLayout* layout : {&datafiles::kMemoryFile, &datafiles::kPresetFile, &datafiles::kMemCueFile,
                                           &datafiles::kPointcueFile, &datafiles::kCueSequenceFile,
                                           &datafiles::kCuePlaybackFile}) {
        SCOPED_TRACE(layout->file_name);
        ASSERT_TRUE(datafiles::create_record_file(*layout));
        const std::string path = std::string("data/") + layout->file_name + ".dat";
        StoredRecord record{layout, 3};
        StoredRecord neighbour{layout, 5};
        ASSERT_TRUE(record.store(1));
        ASSERT_TRUE(neighbour.store(50));
        ASSERT_TRUE(record.store(2));  // beside the first
        const uintmax_t size = size_of(path);
        for (uint16_t v = 3; v <= 7; ++v) {
            if (v == 6) datafiles::forget_free_places(*layout);  // a new start, as its load does
            ASSERT_TRUE(record.store(v)) << v;
            EXPECT_EQ(size_of(path), size) << v;
            const std::vector<uint8_t> file = read(path);
            EXPECT_TRUE(record.shows(reader_of(file), v)) << v;
            EXPECT_TRUE(neighbour.shows(reader_of(file), 50)) << v;
        }
    }
}

// The place a replaced list left takes only what fits in it, the rest of it
// staying free; a slot an emptied memory keeps is no free place, also for a
// new start that reads the places from the file.
TEST_F(RecordFiles, AFreePlaceTakesWhatFitsAndNeverASlotAnEntryKeeps) {
    ASSERT_TRUE(datafiles::create_record_file(datafiles::kMemoryFile));
    std::array<datafiles::MemoryIndexEntry, 8> entries{};
    std::array<uint16_t, 8> values{};
    std::array<int, 8> counts{};
    const auto store = [&](int32_t m, int count, uint16_t value) {
        counts[static_cast<size_t>(m)] = count;
        values[static_cast<size_t>(m)] = value;
        return datafiles::write_item_list_record(datafiles::kMemoryFile, m, entries[static_cast<size_t>(m)],
                                                 items(count, value));
    };
    const auto offset = [&](int32_t m) { return entries[static_cast<size_t>(m)].offset; };
    ASSERT_TRUE(store(1, 10, 100));  // 132012: 58 bytes
    ASSERT_TRUE(store(2, 4, 200));   // 132070: 28 bytes
    ASSERT_TRUE(store(1, 10, 110));  // 132098: its first place is free
    ASSERT_TRUE(store(3, 12, 300));  // 68 bytes: not into the 58 free, at the end
    EXPECT_EQ(offset(3), 132156);
    ASSERT_TRUE(store(4, 4, 400));  // 28 bytes: into the free place
    EXPECT_EQ(offset(4), 132012);
    ASSERT_TRUE(store(5, 4, 500));  // and behind it: 30 bytes were left
    EXPECT_EQ(offset(5), 132040);
    ASSERT_TRUE(store(6, 1, 600));  // 13 bytes: 2 are left there, so at the end
    EXPECT_EQ(offset(6), 132224);
    ASSERT_TRUE(store(2, 0, 0));  // emptied: memory 2 keeps its 28-byte slot
    datafiles::forget_free_places(datafiles::kMemoryFile);  // a new start
    ASSERT_TRUE(store(7, 4, 700));
    EXPECT_EQ(offset(7), 132237) << "not into the slot memory 2 keeps";
    EXPECT_EQ(size_of("data/mem.dat"), 132237u + 28);

    const std::vector<uint8_t> file = read("data/mem.dat");
    for (int32_t m = 1; m <= 7; ++m) {
        EXPECT_TRUE(same_items(shown_list(reader_of(file), datafiles::kMemoryFile, m),
                               items(counts[static_cast<size_t>(m)], values[static_cast<size_t>(m)])))
            << "memory " << m;
    }
}

// A damaged file whose entries 1 and 2 name one place: once memory 1 has
// moved on, memory 2 still names the place, which no store takes.
TEST_F(RecordFiles, APlaceTwoEntriesNameIsNeverFreed) {
    ASSERT_TRUE(datafiles::create_record_file(datafiles::kMemoryFile));
    datafiles::MemoryIndexEntry one;
    ASSERT_TRUE(datafiles::write_item_list_record(datafiles::kMemoryFile, 1, one, items(10, 100)));
    datafiles::MemoryIndexEntry two = one;
    two.count = 0;
    std::array<uint8_t, datafiles::kMemoryIndexEntryBytes> bytes{};
    datafiles::encode(two, std::span<uint8_t, datafiles::kMemoryIndexEntryBytes>(bytes));
    ASSERT_TRUE(datafiles::write_index_entry(datafiles::kMemoryFile, 2, bytes));
    datafiles::forget_free_places(datafiles::kMemoryFile);  // a new start
    const std::vector<uint8_t> before = read("data/mem.dat");

    ASSERT_TRUE(datafiles::write_item_list_record(datafiles::kMemoryFile, 1, one, items(10, 110)));
    datafiles::MemoryIndexEntry three;
    ASSERT_TRUE(datafiles::write_item_list_record(datafiles::kMemoryFile, 3, three, items(10, 300)));
    EXPECT_EQ(three.offset, 132012 + 2 * 58);
    const std::vector<uint8_t> after = read("data/mem.dat");
    EXPECT_TRUE(std::equal(before.begin() + 132012, before.end(), after.begin() + 132012)) << "the place is as it was";
}

// A store into the place a replaced record left, cut after any byte it
// writes (its record, the recorded intent, the entry), then the start: the
// file shows the old record or the new one, no longer than before, and the
// record beside the free place is whole.
TEST_F(RecordFiles, AStoreIntoAFreePlaceCutAtAnyByteLeavesTheOldRecordOrTheNew) {
    for (const RecordFileLayout* layout : {&datafiles::kMemoryFile, &datafiles::kPointcueFile}) {
        SCOPED_TRACE(layout->file_name);
        ASSERT_TRUE(datafiles::create_record_file(*layout));
        const std::string path = std::string("data/") + layout->file_name + ".dat";
        StoredRecord record{layout, entry_across_a_sector(*layout), 4};
        StoredRecord neighbour{layout, 5, 4};
        ASSERT_TRUE(record.store(1));
        ASSERT_TRUE(neighbour.store(50));
        ASSERT_TRUE(record.store(2));  // the place of the first copy is free
        const std::vector<uint8_t> before = read(path);
        const StoredRecord kept = record;
        // Only the records and the entry change: put back, the file is as before.
        const std::filesystem::path host = dir_.folder() / path;
        const int64_t entry_at = datafiles::index_position(*layout, record.n);
        const int64_t records_at = datafiles::index_end(*layout);
        const auto put_back = [&](int64_t at, int64_t end) {
            std::fstream file(host, std::ios::binary | std::ios::in | std::ios::out);
            file.seekp(at);
            file.write(reinterpret_cast<const char*>(before.data() + at), static_cast<std::streamsize>(end - at));
        };
        // Every seventh byte: each write (record, intent, entry) is cut somewhere.
        bool whole = false;
        for (int64_t k = 0; !whole; k += 7) {
            ASSERT_LT(k, 2000) << "the store never went through";
            std::filesystem::resize_file(host, before.size());
            put_back(entry_at, entry_at + static_cast<int64_t>(layout->entry_bytes));
            put_back(records_at, static_cast<int64_t>(before.size()));
            remove("data/entry.rec");
            record = kept;
            datafiles::forget_free_places(*layout);  // each run a new start
            machine_->dos.drive_c_write_bytes_left = k;
            const bool said = record.store(3);
            whole = machine_->dos.drive_c_write_bytes_left > 0;
            machine_->dos.drive_c_write_bytes_left = -1;

            ASSERT_TRUE(datafiles::finish_recorded_commit(data_folder()).empty());  // the next start
            EXPECT_EQ(size_of(path), before.size()) << k;
            EXPECT_TRUE(record.shows(reader_of(host), said ? 3 : 2)) << "cut after " << k << " bytes";
            EXPECT_TRUE(neighbour.shows(reader_of(host), 50)) << k;
        }
    }
}

// ------------------------------------------------------------------ entry rewrites

TEST_F(RecordFiles, ANameIsRewrittenInItsEntryAlone) {
    ASSERT_TRUE(datafiles::create_record_file(datafiles::kPresetFile));
    const std::vector<uint8_t> before = read("data/presets.dat");
    std::vector<uint8_t> name(21, 0);
    std::snprintf(reinterpret_cast<char*>(name.data()), name.size(), "RED");
    ASSERT_TRUE(datafiles::write_index_field(datafiles::kPresetFile, 7, 0, name));
    const std::vector<uint8_t> after = read("data/presets.dat");
    ASSERT_EQ(after.size(), before.size());
    for (size_t i = 0; i < after.size(); ++i) {
        const bool in_name = i >= 12 + 6 * 33 && i < 12 + 6 * 33 + 21;
        if (!in_name) {
            ASSERT_EQ(after[i], before[i]) << "byte " << i;
        }
    }
    EXPECT_EQ(text_at(after, 12 + 6 * 33, 4), std::string("RED\0", 4));
}

// ------------------------------------------------------------------ reading

TEST_F(RecordFiles, ARecordReadsBackOnlyWithItsTagAndWholePayload) {
    ASSERT_TRUE(datafiles::create_record_file(datafiles::kCuePlaybackFile));
    datafiles::CueRecordIndexEntry entry;
    entry.present = 1;
    std::vector<uint8_t> payload(16);
    for (size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<uint8_t>(i + 1);
    ASSERT_TRUE(datafiles::write_fixed_record(datafiles::kCuePlaybackFile, 9, entry, payload));

    FILE* file = platform::dos_fopen("C:\\BRAVINOX\\data\\cueplayb.dat", "rb");
    ASSERT_NE(file, nullptr);
    const int64_t size = datafiles::stream_size(file);
    EXPECT_EQ(size, 2352012 + 10 + 16);
    EXPECT_TRUE(datafiles::check_version_text(file, "VERSION 6.01"));
    const int64_t first = datafiles::index_end(datafiles::kCuePlaybackFile);
    struct Case {
        const char* what;
        int64_t offset;
        std::string tag;
        RecordRead expected;
    };
    const Case cases[] = {
        {"its own record", entry.offset, "+-000009-+", RecordRead::ok},
        {"another entry's tag", entry.offset, "+-000008-+", RecordRead::tag_mismatch},
        {"inside the index", 12, "+-000009-+", RecordRead::tag_mismatch},
        {"payload past the end", entry.offset + 1, "-000009-+\x01", RecordRead::short_read},
        {"past the end", size + 100, "+-000009-+", RecordRead::short_read},
        {"negative", -5, "+-000009-+", RecordRead::bad_offset},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> got(16, 0);
        EXPECT_EQ(datafiles::read_tagged_record(file, size, first, c.offset, c.tag, got), c.expected) << c.what;
        if (c.expected == RecordRead::ok) {
            EXPECT_EQ(got, payload);
        }
    }
    std::fclose(file);
}

TEST_F(RecordFiles, AnOlderVersionTextIsSeen) {
    write("data/mem.dat", std::vector<uint8_t>{'V', 'E', 'R', 'S', 'I', 'O', 'N', ' ', '6', '.', '0', '1'});
    FILE* file = platform::dos_fopen("C:\\BRAVINOX\\data\\mem.dat", "rb");
    ASSERT_NE(file, nullptr);
    EXPECT_FALSE(datafiles::check_version_text(file, "VERSION 6.30"));
    std::fclose(file);
    write("data/mem.dat", std::vector<uint8_t>{'V', 'E', 'R'});
    file = platform::dos_fopen("C:\\BRAVINOX\\data\\mem.dat", "rb");
    ASSERT_NE(file, nullptr);
    EXPECT_FALSE(datafiles::check_version_text(file, "VERSION 6.30"));
    std::fclose(file);
}

TEST(ItemCounts, AreBoundedByTheSlotAndByTheFile) {
    const RecordFileLayout& mem = datafiles::kMemoryFile;
    const int32_t at = 132012;
    const int64_t size = at + 8 + 10 * 5;  // room for ten items
    struct Case {
        const char* what;
        int32_t offset, capacity, count;
        int32_t expected;
    };
    const Case cases[] = {
        {"as written", at, 10, 10, 10},
        {"count above the capacity", at, 6, 10, 6},
        {"more than the file holds", at, 1000000, 1000000, 10},
        {"negative count", at, 10, -3, 0},
        {"negative capacity", at, -1, 5, 0},
        {"not on file", kNotOnFile, 10, 10, 0},
        {"inside the index", 40, 10, 10, 0},
        {"behind the end", static_cast<int32_t>(size), 10, 10, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(datafiles::bounded_item_count(mem, c.offset, c.capacity, c.count, size), c.expected) << c.what;
    }
}

// ------------------------------------------------------------------ whole files

TEST_F(RecordFiles, AFileReplacedWholeKeepsItsOldContentWhenTheNewOneCannotBeWritten) {
    write("data/curve.dat", std::vector<uint8_t>(4096, 9));
    // A directory where the scratch copy would go: the new copy can't be made.
    std::filesystem::create_directories(dir_.folder() / "data" / "curve.$$$");
    EXPECT_FALSE(datafiles::replace_file("C:\\BRAVINOX\\data\\curve.dat", std::vector<uint8_t>(10, 1)));
    EXPECT_EQ(read("data/curve.dat"), std::vector<uint8_t>(4096, 9));

    std::filesystem::remove(dir_.folder() / "data" / "curve.$$$");
    EXPECT_TRUE(datafiles::replace_file("C:\\BRAVINOX\\data\\curve.dat", std::vector<uint8_t>(10, 1)));
    EXPECT_EQ(read("data/curve.dat"), std::vector<uint8_t>(10, 1));
    EXPECT_EQ(data_folder_names(), std::vector<std::string>{"curve.dat"});
}

TEST_F(RecordFiles, AReplacementIsCommittedAndRenamedOverTheOldFileInOneStep) {
    write("data/curve.dat", std::vector<uint8_t>(4096, 9));
    // Where an old copy would go, nothing can be made: the file is never moved aside.
    std::filesystem::create_directories(dir_.folder() / "data" / "curve.$$O");
    const uint32_t files_before = machine_->dos.files_committed;
    const uint32_t folders_before = machine_->dos.directories_committed;
    EXPECT_TRUE(datafiles::replace_file("C:\\BRAVINOX\\data\\curve.dat", std::vector<uint8_t>(10, 1)));
    EXPECT_EQ(read("data/curve.dat"), std::vector<uint8_t>(10, 1));
    EXPECT_EQ(machine_->dos.files_committed, files_before + 1);
    EXPECT_EQ(machine_->dos.directories_committed, folders_before + 1);
    EXPECT_EQ(data_folder_names(), (std::vector<std::string>{"curve.$$O", "curve.dat"}));
}

TEST_F(RecordFiles, ALeftOverOldCopyIsKeptAndALeftOverNewCopyOfAPresentFileIsWrittenOver) {
    write("data/values.def", std::vector<uint8_t>(4, 1));
    write("data/values.$$$", std::vector<uint8_t>(7, 2));
    write("data/values.$$O", std::vector<uint8_t>(7, 3));
    EXPECT_TRUE(datafiles::replace_file("C:\\BRAVINOX\\data\\values.def", std::vector<uint8_t>(4096, 5)));
    EXPECT_EQ(read("data/values.def"), std::vector<uint8_t>(4096, 5));
    EXPECT_EQ(read("data/values.$$O"), std::vector<uint8_t>(7, 3));
    EXPECT_EQ(data_folder_names(), (std::vector<std::string>{"values.$$O", "values.def"}));
}

TEST_F(RecordFiles, ALeftOverNewCopyOfAMissingFileIsKeptAsideNotWrittenOver) {
    write("data/setup.$$$", std::vector<uint8_t>(9, 4));
    write("data/setup.k01", std::vector<uint8_t>(1, 1));
    EXPECT_TRUE(datafiles::replace_file("C:\\BRAVINOX\\data\\setup.dat", std::vector<uint8_t>(3, 6)));
    EXPECT_EQ(read("data/setup.dat"), std::vector<uint8_t>(3, 6));
    EXPECT_EQ(read("data/setup.k02"), std::vector<uint8_t>(9, 4));
    EXPECT_EQ(read("data/setup.k01"), std::vector<uint8_t>(1, 1));
    EXPECT_FALSE(has("data/setup.$$$"));
}

TEST_F(RecordFiles, AMissingFileIsRestoredFromItsOldCopyAndAPresentOneIsLeftAlone) {
    write("data/curve.$$O", std::vector<uint8_t>(5, 8));
    EXPECT_TRUE(datafiles::restore_replaced_file("C:\\BRAVINOX\\data\\curve.dat"));
    EXPECT_EQ(read("data/curve.dat"), std::vector<uint8_t>(5, 8));
    EXPECT_EQ(data_folder_names(), std::vector<std::string>{"curve.dat"});

    write("data/curve.$$O", std::vector<uint8_t>(2, 7));
    EXPECT_FALSE(datafiles::restore_replaced_file("C:\\BRAVINOX\\data\\curve.dat"));
    EXPECT_EQ(read("data/curve.dat"), std::vector<uint8_t>(5, 8));
    EXPECT_EQ(read("data/curve.$$O"), std::vector<uint8_t>(2, 7));
    EXPECT_FALSE(datafiles::restore_replaced_file("C:\\BRAVINOX\\data\\ch-curve.dat"));
}

// An old copy that is no plain file of one name is not put back under the
// file's name, where the show would read it: a link to a file outside the
// folder, a second name of such a file, a folder, a FIFO.
TEST_F(RecordFiles, AnOldCopyThatIsNoPlainFileIsNotPutBack) {
    namespace fs = std::filesystem;
    const fs::path data = dir_.folder() / "data";
    const fs::path outside = dir_.drive_c() / "v.dat";
    std::ofstream(outside, std::ios::binary) << std::string(5, '\x08');
    const auto link = [&](const fs::path& at) { fs::create_symlink(outside, at); };
    const auto hard_link = [&](const fs::path& at) { fs::create_hard_link(outside, at); };
    const auto folder = [](const fs::path& at) { fs::create_directory(at); };
    const auto fifo = [](const fs::path& at) { ASSERT_EQ(::mkfifo(at.c_str(), 0666), 0); };
    const std::vector<std::pair<const char*, std::function<void(const fs::path&)>>> holders = {
        {"a link to a file outside", link},
        {"a second name of a file outside", hard_link},
        {"a folder", folder},
        {"a FIFO", fifo},
    };
    for (const auto& [label, hold] : holders) {
        datafiles::reset_load_report_globals();
        hold(data / "curve.$$O");
        const fs::file_type held_by = fs::symlink_status(data / "curve.$$O").type();
        EXPECT_FALSE(datafiles::restore_replaced_file("C:\\BRAVINOX\\data\\curve.dat")) << label;
        EXPECT_FALSE(fs::exists(fs::symlink_status(data / "curve.dat"))) << label;
        EXPECT_EQ(fs::symlink_status(data / "curve.$$O").type(), held_by) << label << ": left where it is";
        datafiles::clear_load_reports();
        EXPECT_EQ(datafiles::load_reports(), std::vector<std::string>{"CURVE.$$O: NOT A PLAIN FILE, NOT PUT BACK"})
            << label;
        fs::remove(data / "curve.$$O");
    }
    datafiles::reset_load_report_globals();
}

TEST_F(RecordFiles, CopiesAreKeptUnderTheFirstFreeNumber) {
    write("data/presets.dat", std::vector<uint8_t>{1, 2, 3});
    EXPECT_EQ(datafiles::keep_copy("C:\\BRAVINOX\\data\\presets.dat"), "C:\\BRAVINOX\\data\\presets.k01");
    write("data/presets.dat", std::vector<uint8_t>{4});
    EXPECT_EQ(datafiles::keep_copy("C:\\BRAVINOX\\data\\presets.dat"), "C:\\BRAVINOX\\data\\presets.k02");
    EXPECT_EQ(read("data/presets.k01"), (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_EQ(read("data/presets.k02"), std::vector<uint8_t>{4});
    EXPECT_EQ(datafiles::keep_copy("C:\\BRAVINOX\\data\\mem.dat"), "");
    EXPECT_EQ(datafiles::shown_file_name("C:\\BRAVINOX\\data\\presets.k02"), "PRESETS.K02");
}

// ------------------------------------------------------------------ places kept for reuse

// An entry's place that does not lie within the file is never written into:
// the list goes to the end of the file instead.
TEST_F(RecordFiles, AStoreNeverWritesOutsideTheRoomOfItsPlace) {
    ASSERT_TRUE(datafiles::create_record_file(datafiles::kMemoryFile));
    datafiles::MemoryIndexEntry other;
    ASSERT_TRUE(datafiles::write_item_list_record(datafiles::kMemoryFile, 3, other, items(2, 30)));
    const uintmax_t size = size_of("data/mem.dat");
    struct Case {
        const char* what;
        int32_t offset;
        int32_t capacity;
    };
    const Case cases[] = {
        {"far past the end", 50'000'000, 10},
        {"room running past the end", 132012, 100'000},
        {"inside the index", 40, 50},
        {"no room", 132012, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(datafiles::create_record_file(datafiles::kMemoryFile));
        other = datafiles::MemoryIndexEntry{};
        ASSERT_TRUE(datafiles::write_item_list_record(datafiles::kMemoryFile, 3, other, items(2, 30)));
        datafiles::MemoryIndexEntry entry;
        entry.offset = c.offset;
        entry.capacity = c.capacity;
        ASSERT_TRUE(datafiles::write_item_list_record(datafiles::kMemoryFile, 2, entry, items(1, 20)));
        EXPECT_EQ(entry.offset, static_cast<int32_t>(size));
        EXPECT_EQ(entry.capacity, 1);
        EXPECT_EQ(size_of("data/mem.dat"), size + 8 + 5);
    }
}

// ------------------------------------------------------------------ the engine on the cue-memory form

datafiles::MemCueIndexEntry cue_index[2001];
uint8_t cue_used[2001];
std::vector<MemoryItem> cue_lists[2001];

datafiles::ItemListTables<datafiles::MemCueIndexEntry> cue_tables() {
    return {cue_index, cue_used,
            [](int32_t n, std::span<const MemoryItem> items) {
                cue_lists[n].assign(items.begin(), items.end());
                return true;
            },
            [](int32_t n, std::vector<MemoryItem>&) { return std::span<const MemoryItem>(cue_lists[n]); }};
}

TEST_F(RecordFiles, TheItemListEngineLoadsAndCompactsTwelveByteEntriesToo) {
    constexpr datafiles::ItemListFile kCueMemories{datafiles::kMemCueFile, "memcues.da", true, 430,
                                                   "%d MEMORY FULL !!!"};
    ASSERT_TRUE(datafiles::create_record_file(datafiles::kMemCueFile));
    datafiles::MemCueIndexEntry entry;
    ASSERT_TRUE(datafiles::write_item_list_record(datafiles::kMemCueFile, 9, entry, items(2, 90)));
    ASSERT_TRUE(datafiles::write_item_list_record(datafiles::kMemCueFile, 9, entry, items(3, 91)));  // appended
    datafiles::MemCueIndexEntry last;
    ASSERT_TRUE(datafiles::write_item_list_record(datafiles::kMemCueFile, 2000, last, items(1, 5)));
    for (auto& list : cue_lists) list.clear();

    datafiles::ItemListLoad load =
        datafiles::load_item_list_file(kCueMemories, cue_tables(), datafiles::ItemListRewrite::never);
    EXPECT_TRUE(load.found);
    EXPECT_FALSE(load.damaged());
    EXPECT_EQ(cue_used[9], 1);
    EXPECT_EQ(cue_used[2000], 1);
    EXPECT_EQ(cue_lists[9].size(), 3u);
    EXPECT_EQ(cue_lists[2000][0].value, 5);
    EXPECT_EQ(cue_index[9].offset, 24012 + 18);

    ASSERT_TRUE(datafiles::compact_item_list_file(kCueMemories, cue_tables(), load, true));
    const std::vector<uint8_t> file = read("data/memcues.dat");
    ASSERT_EQ(file.size(), 24012u + (8 + 15) + (8 + 5));
    EXPECT_EQ(text_at(file, 24012, 8), "+-0009-+");
    EXPECT_EQ(i32_at(file, 12 + 8 * 12), 24012);
    EXPECT_EQ(i32_at(file, 12 + 8 * 12 + 4), 3);
    EXPECT_EQ(text_at(file, 24035, 8), "+-2000-+");
    EXPECT_EQ(i32_at(file, 12 + 1999 * 12), 24035);
    EXPECT_EQ(cue_index[2000].offset, 24035);
}

}  // namespace
