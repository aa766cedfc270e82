// The preset file: packing the three kinds of tables, storing one entry,
// loading and unpacking, rewriting a file with a wrong version text or a bad
// record, running out of memory, and loading truncated and random files.
#include "datafiles/preset_file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "data_dir.h"
#include "datafiles/record_files.h"
#include "memcheck/memcheck.h"
#include "memories/presets.h"
#include "runtime/show_tables.h"
#include "ui/bitmap_fonts.h"

namespace {

using datafiles::MemoryItem;
using datafiles_test::i32_at;
using datafiles_test::text_at;
using datafiles_test::u16_at;
using memories::effect_preset_figures;
using memories::effect_preset_generators;
using memories::preset_index;
using memories::preset_used_tables;
using memories::value_preset_table;

// Offset of the first record: a 12-byte version text plus 560 entries of 33 bytes, 12 + 560 × 33 =
// 18492. A file with no presets ends here.
constexpr size_t kFirstRecord = 18492;
constexpr const char* kFile = "data/presets.dat";

// Byte offset of entry e (1..560) in the index, so entry 71 sits at 12 + 70 × 33 = 2322. The tests
// read the entry's record offset at +21 and two 32-bit counts at +25 and +29.
size_t entry_at(int e) { return 12 + static_cast<size_t>(e - 1) * 33; }

// Entries 1..420 are value tables of 16-bit records. Entries 421..490 hold the generator parts and
// 491..560 the figure parts, so part n of each effect kind is entry 420 + n or 490 + n.
uint16_t* value_table(int16_t n) { return static_cast<uint16_t*>(datafiles::allocate_preset_table(n)); }
// Generator part n is entry 420 + n: 2048 function records of 6 bytes each, with 255 meaning not
// set.
uint8_t* generator_part(int16_t n) { return static_cast<uint8_t*>(datafiles::allocate_preset_table(420 + n)); }
// Figure part n is entry 490 + n: 700 fixtures of 10 bytes each, with 255 meaning not set.
uint8_t* figure_part(int16_t n) { return static_cast<uint8_t*>(datafiles::allocate_preset_table(490 + n)); }

// Each stored item takes 5 bytes: a kind byte, then the index and the value as little-endian
// 16-bit numbers. This is the order in which ItemsOfOtherKindsOrOutOfRangeIndexesAreSkipped writes
// them by hand.
void expect_item_at(const std::vector<uint8_t>& file, size_t at, uint8_t kind, uint16_t index, uint16_t value) {
    EXPECT_EQ(file.at(at), kind);
    EXPECT_EQ(u16_at(file, at + 1), index);
    EXPECT_EQ(u16_at(file, at + 3), value);
}

class PresetFile : public datafiles_test::DataDir {
protected:
    // The file as stored, marked with the older version text so that the
    // loader would rewrite it, loaded while memory runs out after one table;
    // the file's bytes.
    std::vector<uint8_t> load_an_older_file_with_one_allocation() {
        std::vector<uint8_t> file = read(kFile);
        // Only the 12-byte version text changes; every entry and record stays as packed.
        std::memcpy(file.data(), "VERSION 6.30", 12);
        write(kFile, file);
        // The tables are freed first, so each table the load needs is a fresh allocation counted
        // against the limit.
        datafiles::free_preset_tables();
        // The limit holds only while this scope lasts, which covers the load: one table fits and
        // the next allocation fails.
        const datafiles_test::AllocationLimit limit(1);
        datafiles::load_preset_file();
        return file;
    }

    void SetUp() override {
        DataDir::SetUp();
        runtime::show_table_allocator = memcheck::mc_malloc_at;
        // After this a fresh file is on disk: 18492 bytes, the header plus 560 empty entries, as
        // the first test checks.
        datafiles::init_preset_file();
    }
    void TearDown() override {
        // Freeing here keeps allocated tables from one test out of the next.
        datafiles::free_preset_tables();
        DataDir::TearDown();
    }
};

// Loading a fresh file allocates no table, marks no entry used and leaves every offset at -1. It
// neither rewrites the file nor beeps.
TEST_F(PresetFile, ANewFileIs18492BytesAndLoadsAs560EmptyEntries) {
    const std::vector<uint8_t> before = read(kFile);
    ASSERT_EQ(before.size(), kFirstRecord);
    EXPECT_EQ(text_at(before, 0, 12), "VERSION 6.31");
    datafiles::load_preset_file();
    for (int e = 1; e <= 560; ++e) {
        ASSERT_EQ(preset_used_tables[e], 0) << e;
        ASSERT_EQ(preset_index[e].offset, -1) << e;
    }
    for (int n = 1; n <= 420; ++n) ASSERT_EQ(value_preset_table[n], nullptr);
    EXPECT_EQ(read(kFile), before);
    EXPECT_EQ(error_beeps(), 0);
}

// Setting index 3 to 128 packs to one item of kind 0. The file grows by the 7-byte tag and one
// 5-byte item to 18504 bytes, and entry 71 points at 18492 with both counts at 1.
TEST_F(PresetFile, AColourPresetIsStoredAsOneItemUnderItsTag) {
    value_table(71)[3] = 128;
    ASSERT_TRUE(datafiles::pack_preset_items(71));
    const std::vector<uint8_t> file = read(kFile);
    ASSERT_EQ(file.size(), kFirstRecord + 7 + 5);
    EXPECT_EQ(text_at(file, kFirstRecord, 7), "+-071-+");
    expect_item_at(file, kFirstRecord + 7, 0, 3, 128);
    EXPECT_EQ(i32_at(file, entry_at(71) + 21), 18492);
    EXPECT_EQ(i32_at(file, entry_at(71) + 25), 1);
    EXPECT_EQ(i32_at(file, entry_at(71) + 29), 1);

    // Loading allocates the table again from the file; records absent from the file read 65535, as
    // index 2 shows.
    datafiles::load_preset_file();
    ASSERT_NE(value_preset_table[71], nullptr);
    EXPECT_EQ(value_preset_table[71][3], 128);
    EXPECT_EQ(value_preset_table[71][2], 65535);
    EXPECT_EQ(preset_used_tables[71], 1);
}

// Generator parameter p (0..5) is packed as kind 10 × (p + 1), so SPEED at +1 is kind 20. Figure
// parameter p (0..9) is packed as kind 100 + 10 × p, so X-SWING at +0 is kind 100.
TEST_F(PresetFile, AnEffectPresetWritesItsGeneratorAndFigureParts) {
    generator_part(2)[(10 - 1) * 6 + 1] = 40;  // SPEED of function record 10
    figure_part(2)[(4 - 1) * 10 + 0] = 90;     // X-SWING of fixture 4
    ASSERT_TRUE(datafiles::pack_effect_preset_generators(2));
    ASSERT_TRUE(datafiles::pack_effect_preset_figures(2));
    const std::vector<uint8_t> file = read(kFile);
    // Each part becomes its own 12-byte record, appended in packing order: the generator record at
    // 18492 and the figure record at 18504.
    ASSERT_EQ(file.size(), kFirstRecord + 2 * 12);
    EXPECT_EQ(text_at(file, kFirstRecord, 7), "+-422-+");
    expect_item_at(file, kFirstRecord + 7, 20, 10, 40);
    EXPECT_EQ(text_at(file, kFirstRecord + 12, 7), "+-492-+");
    expect_item_at(file, kFirstRecord + 19, 100, 4, 90);
    EXPECT_EQ(i32_at(file, entry_at(422) + 21), 18492);
    EXPECT_EQ(i32_at(file, entry_at(492) + 21), 18504);

    datafiles::load_preset_file();
    EXPECT_EQ(effect_preset_generators[2][(10 - 1) * 6 + 1], 40);
    EXPECT_EQ(effect_preset_generators[2][(10 - 1) * 6 + 0], 255);
    EXPECT_EQ(effect_preset_figures[2][30], 90);
    EXPECT_EQ(effect_preset_figures[2][31], 255);
    EXPECT_EQ(preset_used_tables[422], 1);
    EXPECT_EQ(preset_used_tables[492], 1);
    // Entry 421, the first generator part, was never packed and stays unused.
    EXPECT_EQ(preset_used_tables[421], 0);
}

// The last generator record and the last fixture carry every parameter. This reaches the highest
// kinds, 60 and 190, and the highest indexes, 2048 and 700.
TEST_F(PresetFile, EveryParameterAndTheLastRecordAndFixtureRoundTrip) {
    uint8_t* generators = generator_part(70);
    for (int p = 0; p < 6; ++p) generators[(2048 - 1) * 6 + p] = static_cast<uint8_t>(p + 1);
    uint8_t* figures = figure_part(70);
    for (int p = 0; p < 10; ++p) figures[(700 - 1) * 10 + p] = static_cast<uint8_t>(200 + p);
    uint16_t* values = value_table(420);
    values[2048] = 32767;
    values[1] = 0;
    values[5] = 32768;  // negative as a signed number: not packed
    ASSERT_TRUE(datafiles::pack_effect_preset_generators(70));
    ASSERT_TRUE(datafiles::pack_effect_preset_figures(70));
    ASSERT_TRUE(datafiles::pack_preset_items(420));
    const std::vector<uint8_t> file = read(kFile);
    // The count at +29 is the number of items written: 6 generator parameters, 10 figure
    // parameters, and two of the three values, since 32768 is left out.
    EXPECT_EQ(i32_at(file, entry_at(490) + 29), 6);
    EXPECT_EQ(i32_at(file, entry_at(560) + 29), 10);
    EXPECT_EQ(i32_at(file, entry_at(420) + 29), 2);
    const size_t figure_record = static_cast<size_t>(i32_at(file, entry_at(560) + 21));
    // The fixture's items come in parameter order. The first is kind 100 with value 200, and the
    // tenth, 45 bytes on, is kind 190 with value 209.
    expect_item_at(file, figure_record + 7, 100, 700, 200);
    expect_item_at(file, figure_record + 7 + 9 * 5, 190, 700, 209);

    datafiles::load_preset_file();
    for (int p = 0; p < 6; ++p) EXPECT_EQ(effect_preset_generators[70][(2048 - 1) * 6 + p], p + 1);
    for (int p = 0; p < 10; ++p) EXPECT_EQ(effect_preset_figures[70][(700 - 1) * 10 + p], 200 + p);
    EXPECT_EQ(value_preset_table[420][2048], 32767);
    EXPECT_EQ(value_preset_table[420][1], 0);
    // The value that was left out loads as not set, 65535.
    EXPECT_EQ(value_preset_table[420][5], 65535);
}

// An allocated table with nothing set still packs successfully. The entry records count 0, nothing
// is appended, and the entry stays unused after loading.
TEST_F(PresetFile, StoringAnEmptyTableWritesCountZeroAndNoRecord) {
    value_table(5);
    ASSERT_TRUE(datafiles::pack_preset_items(5));
    EXPECT_EQ(size_of(kFile), kFirstRecord);
    EXPECT_EQ(i32_at(read(kFile), entry_at(5) + 29), 0);
    datafiles::load_preset_file();
    EXPECT_EQ(preset_used_tables[5], 0);

    // Packing refuses entries of the wrong kind or range: 421 is not a value entry, figure part 71
    // would be entry 561, and 561 is past the last entry.
    EXPECT_FALSE(datafiles::pack_preset_items(421));
    EXPECT_FALSE(datafiles::pack_effect_preset_figures(71));
    EXPECT_FALSE(datafiles::save_preset_record(561, 1, nullptr));
}

// The rewrite sets the current version text and keeps the one packed record, so the size stays
// 18492 + 12.
TEST_F(PresetFile, AnOlderVersionTextIsLoadedAndRewrittenAtOnce) {
    value_table(140)[9] = 77;
    ASSERT_TRUE(datafiles::pack_preset_items(140));
    std::vector<uint8_t> file = read(kFile);
    std::memcpy(file.data(), "VERSION 6.30", 12);
    write(kFile, file);
    datafiles::load_preset_file();
    EXPECT_EQ(value_preset_table[140][9], 77);
    file = read(kFile);
    EXPECT_EQ(text_at(file, 0, 12), "VERSION 6.31");
    EXPECT_EQ(file.size(), kFirstRecord + 12);
    // The file as it was is kept before the rewrite, and the version named.
    EXPECT_EQ(data_folder_names(), (std::vector<std::string>{"presets.dat", "presets.k01"}));
    EXPECT_EQ(datafiles::load_reports(),
              std::vector<std::string>{"PRESETS.DAT: VERSION 6.30, REWRITTEN, COPY IN PRESETS.K01"});
}

// Preset 7's record goes to 18492 with one item and preset 8's to 18504 with two. Relabelling 7's
// tag as 009 makes its record disagree with its entry.
TEST_F(PresetFile, AWrongTagCostsThatPresetAndTheFileIsCompacted) {
    value_table(7)[1] = 1;
    value_table(8)[2] = 2;
    value_table(8)[3] = 3;
    ASSERT_TRUE(datafiles::pack_preset_items(7));
    ASSERT_TRUE(datafiles::pack_preset_items(8));
    std::vector<uint8_t> file = read(kFile);
    std::memcpy(file.data() + kFirstRecord, "+-009-+", 7);
    write(kFile, file);
    datafiles::free_preset_tables();
    datafiles::load_preset_file();
    // The bad record costs one error beep and preset 7, while preset 8 still loads.
    EXPECT_EQ(error_beeps(), 1);
    EXPECT_EQ(value_preset_table[7], nullptr);
    EXPECT_EQ(preset_used_tables[7], 0);
    EXPECT_EQ(value_preset_table[8][3], 3);
    file = read(kFile);
    // The load compacts at once. Preset 8's record (7 + 2 × 5 = 17 bytes) moves to 18492, entry
    // 7's offset becomes -1, and the in-memory index follows the new offset.
    ASSERT_EQ(file.size(), kFirstRecord + 7 + 10);
    EXPECT_EQ(text_at(file, kFirstRecord, 7), "+-008-+");
    EXPECT_EQ(i32_at(file, entry_at(7) + 21), -1);
    EXPECT_EQ(i32_at(file, entry_at(8) + 21), 18492);
    EXPECT_EQ(preset_index[8].offset, 18492);
}

TEST_F(PresetFile, ItemsOfOtherKindsOrOutOfRangeIndexesAreSkipped) {
    // Entry 1 (value), 421 (generator) and 491 (figure), each with one good
    // item and three that point nowhere.
    std::vector<uint8_t> file = read(kFile);
    // A hand-built record: the entry it belongs to and the items written under its tag.
    struct Record {
        int entry;
        std::vector<MemoryItem> items;
    };
    // Only the first item of each record fits. Value entry 1 has index 0, index 2049 and kind 10
    // against it; generator 421 has kinds 70 and 15 and index 0; figure 491 has kinds 90 and 200
    // and fixture 701.
    const Record records[] = {
        {1, {{0, 4, 44}, {0, 0, 1}, {0, 2049, 1}, {10, 5, 1}}},
        {421, {{60, 2048, 66}, {70, 1, 1}, {15, 1, 1}, {10, 0, 1}}},
        {491, {{190, 1, 19}, {90, 1, 1}, {200, 1, 1}, {100, 701, 1}}},
    };
    for (const Record& r : records) {
        // Each record is appended at the current end, so its offset is the file size before its
        // tag, and both counts claim 4 items.
        datafiles_test::set_i32_at(file, entry_at(r.entry) + 21, static_cast<int32_t>(file.size()));
        datafiles_test::set_i32_at(file, entry_at(r.entry) + 25, 4);
        datafiles_test::set_i32_at(file, entry_at(r.entry) + 29, 4);
        char tag[8];
        // The tag carries the entry number in three digits, so entry 1 gives +-001-+.
        std::snprintf(tag, sizeof tag, "+-%03d-+", r.entry);
        file.insert(file.end(), tag, tag + 7);
        for (const MemoryItem& item : r.items) {
            file.push_back(item.kind);
            file.push_back(static_cast<uint8_t>(item.index));
            file.push_back(static_cast<uint8_t>(item.index >> 8));
            file.push_back(static_cast<uint8_t>(item.value));
            file.push_back(static_cast<uint8_t>(item.value >> 8));
        }
    }
    write(kFile, file);
    datafiles::load_preset_file();
    // Packing each entry again from memory finds only the one good item, and the skipped items
    // cost no beep.
    EXPECT_EQ(datafiles::pack_preset_entry(1).size(), 1u);
    EXPECT_EQ(value_preset_table[1][4], 44);
    EXPECT_EQ(datafiles::pack_preset_entry(421).size(), 1u);
    EXPECT_EQ(effect_preset_generators[1][(2048 - 1) * 6 + 5], 66);
    EXPECT_EQ(datafiles::pack_preset_entry(491).size(), 1u);
    EXPECT_EQ(effect_preset_figures[1][9], 19);
    EXPECT_EQ(error_beeps(), 0);
}

// Packing a preset again after its record has grown appends a new record and leaves the old 12
// bytes dead, giving 18492 + 12 + 17.
TEST_F(PresetFile, CompactionWithoutReplaceLeavesTheNewCopyBeside) {
    value_table(3)[1] = 10;
    ASSERT_TRUE(datafiles::pack_preset_items(3));
    value_table(3)[2] = 20;
    ASSERT_TRUE(datafiles::pack_preset_items(3));  // grows: appended
    const std::vector<uint8_t> before = read(kFile);
    ASSERT_EQ(before.size(), kFirstRecord + 12 + 17);
    // With false, presets.dat is left untouched. The compacted copy goes to presets.da and holds
    // only the live 17-byte record, at the first record offset.
    ASSERT_TRUE(datafiles::compact_preset_file(false));
    EXPECT_EQ(read(kFile), before);
    const std::vector<uint8_t> copy = read("data/presets.da");
    ASSERT_EQ(copy.size(), kFirstRecord + 17);
    EXPECT_EQ(i32_at(copy, entry_at(3) + 21), 18492);
    EXPECT_EQ(i32_at(copy, entry_at(3) + 25), 2);
}

TEST_F(PresetFile, RunningOutOfMemoryStopsTheLoadAndKeepsTheFile) {
    for (int16_t n = 1; n <= 3; ++n) {
        value_table(n)[n] = static_cast<uint16_t>(n);
        ASSERT_TRUE(datafiles::pack_preset_items(n));
    }
    const std::vector<uint8_t> file = load_an_older_file_with_one_allocation();
    // Entry 1 loads, and the load stops at entry 2, leaving entries 2 and 3 unused.
    EXPECT_EQ(preset_used_tables[1], 1);
    EXPECT_EQ(preset_used_tables[2], 0);
    EXPECT_EQ(preset_used_tables[3], 0);
    EXPECT_EQ(error_beeps(), 1);
    int long_beeps = 0;
    // Besides the error beep, the speaker plays exactly one long tone of 400 Hz for 1500 ms.
    for (const platform::Tone& tone : machine_->speaker.tones.to_vector()) {
        long_beeps += tone.freq_hz == 400 && tone.duration_ms == 1500;
    }
    EXPECT_EQ(long_beeps, 1);
    // The older version text would have the file rewritten, yet a load cut short by memory leaves
    // it byte for byte as it was.
    EXPECT_EQ(read(kFile), file);
}

// A file cut short: the presets whose entry and record are whole load, the
// file is compacted at once and keeps every one of them, and the cut file is
// kept beside it first.
TEST_F(PresetFile, ATruncatedFileIsCompactedWithEveryIntactPresetAndKeptAsACopy) {
    // Thirty presets each hold one item at index 3n, so each record is 12 bytes, laid after the
    // index in packing order.
    for (int16_t n = 1; n <= 30; ++n) {
        value_table(n)[static_cast<size_t>(n) * 3] = static_cast<uint16_t>(n);
        ASSERT_TRUE(datafiles::pack_preset_items(n));
    }
    const std::vector<uint8_t> whole = read(kFile);
    // The cuts fall inside the version text, inside the index, just short of the first record,
    // inside the records, and one byte short of the end.
    const size_t cuts[] = {0, 7, 12, 500, kFirstRecord - 1, kFirstRecord + 4, kFirstRecord + 40, kFirstRecord + 150,
                           whole.size() - 1};
    int copies = 0;
    for (size_t cut : cuts) {
        SCOPED_TRACE(cut);
        const std::vector<uint8_t> bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut));
        write(kFile, bytes);
        datafiles::free_preset_tables();
        datafiles::load_preset_file();
        std::vector<bool> intact(31, false);
        for (int n = 1; n <= 30; ++n) {
            // A preset is intact when its 33-byte entry and its whole 12-byte record lie before
            // the cut. At kFirstRecord + 40 = 18532, the records ending at 18504, 18516 and 18528
            // survive, so presets 1 to 3 are intact; at 500 none is.
            const size_t record_end = static_cast<size_t>(i32_at(whole, entry_at(n) + 21)) + 7 + 5;
            intact[static_cast<size_t>(n)] = entry_at(n) + 33 <= cut && record_end <= cut;
        }
        // The copy of the cut file, named in the one message.
        char copy[32];
        // Each cut load leaves one more numbered copy of the cut bytes: k01 for the first cut, k02
        // for the next, and so on.
        std::snprintf(copy, sizeof copy, "data/presets.k%02d", ++copies);
        EXPECT_EQ(read(copy), bytes);
        ASSERT_EQ(datafiles::load_reports().size(), 1u);
        char copy_name[32];
        std::snprintf(copy_name, sizeof copy_name, "PRESETS.K%02d", copies);
        EXPECT_NE(datafiles::load_reports()[0].find(std::string(", COPY IN ") + copy_name), std::string::npos);
        // Clearing the reports makes the next cut's count start from zero.
        datafiles::clear_load_reports();
        // The compacted file loads cleanly with every intact preset and no other.
        const std::vector<uint8_t> compacted = read(kFile);
        EXPECT_EQ(text_at(compacted, 0, 12), "VERSION 6.31");
        // Clearing the tones makes error_beeps count only the second load.
        machine_->speaker.tones.clear();
        datafiles::free_preset_tables();
        datafiles::load_preset_file();
        EXPECT_EQ(error_beeps(), 0);
        // The compacted file needs no further rewrite, so a second load leaves it unchanged.
        EXPECT_EQ(read(kFile), compacted);
        for (int16_t n = 1; n <= 30; ++n) {
            ASSERT_EQ(preset_used_tables[n], intact[static_cast<size_t>(n)] ? 1 : 0) << n;
            if (intact[static_cast<size_t>(n)]) {
                EXPECT_EQ(value_preset_table[n][static_cast<size_t>(n) * 3], n);
            }
        }
    }
}

TEST_F(PresetFile, RandomFilesAreKeptAsACopyAndRewrittenAfterAFewBeeps) {
    // A fixed seed keeps every round repeatable.
    std::mt19937 random(11);
    ui::load_fonts();
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE(round);
        // Sizes start at 18792 bytes and grow by 100000 each round.
        std::vector<uint8_t> bytes = random_bytes(random, kFirstRecord + 300 + 100'000 * static_cast<size_t>(round));
        if (round % 2 == 0) {
            // On even rounds every seventh entry (1, 8, 15 and so on) gets an offset within the
            // 300 bytes after the index and counts below 60, so those entries point into the file.
            for (int e = 1; e <= 560; e += 7) {
                datafiles_test::set_i32_at(bytes, entry_at(e) + 21, static_cast<int32_t>(kFirstRecord + random() % 300));
                datafiles_test::set_i32_at(bytes, entry_at(e) + 25, static_cast<int32_t>(random() % 60));
                datafiles_test::set_i32_at(bytes, entry_at(e) + 29, static_cast<int32_t>(random() % 60));
            }
        }
        write(kFile, bytes);
        machine_->speaker.tones.clear();
        datafiles::clear_load_reports();
        const uint64_t started_ms = now_ms();
        datafiles::load_preset_file();
        // Loading random bytes must finish within 5 seconds and beep at most three times.
        EXPECT_LT(now_ms() - started_ms, 5'000u);
        EXPECT_LE(error_beeps(), 3);
        char copy[32];
        std::snprintf(copy, sizeof copy, "data/presets.k%02d", round + 1);
        EXPECT_EQ(read(copy), bytes);
        ASSERT_EQ(datafiles::load_reports().size(), 1u);
        // The single report names the file.
        EXPECT_EQ(datafiles::load_reports()[0].rfind("PRESETS.DAT: ", 0), 0u);
        EXPECT_EQ(text_at(read(kFile), 0, 12), "VERSION 6.31");
        // The rewritten file loads cleanly.
        machine_->speaker.tones.clear();
        const std::vector<uint8_t> rewritten = read(kFile);
        // Loading the rewritten file again beeps nothing and changes nothing.
        datafiles::load_preset_file();
        EXPECT_EQ(error_beeps(), 0);
        EXPECT_EQ(read(kFile), rewritten);
    }
}

// Entry 560, the last figure part, needs the second table, so with room for one table only entry 1
// loads.
TEST_F(PresetFile, RunningOutOfMemoryAtTheLastEntryKeepsTheFileAsItIs) {
    value_table(1)[1] = 1;
    figure_part(70)[0] = 7;
    ASSERT_TRUE(datafiles::pack_preset_items(1));
    ASSERT_TRUE(datafiles::pack_effect_preset_figures(70));
    const std::vector<uint8_t> file = load_an_older_file_with_one_allocation();
    EXPECT_EQ(preset_used_tables[1], 1);
    EXPECT_EQ(preset_used_tables[560], 0);
    EXPECT_EQ(read(kFile), file);
    // Compacting with replace after that cut-short load fails and leaves the file as it is.
    EXPECT_FALSE(datafiles::compact_preset_file(true));
    EXPECT_EQ(read(kFile), file);
}

// ------------------------------------------------------------------ older preset files

// An old preset file: a header, 70 index entries (name, block flags, block
// offsets), then the blocks that are added.
struct OldFile {
    std::vector<uint8_t> bytes;
    // Length of the version text before the entries; it is 0 when the file has none.
    size_t header = 0;
    // Bytes per entry: 21 bytes before the flags, where name writes, then one present flag per
    // block and one 32-bit offset per block. That gives 21 + 16 + 64 = 101 for 16 blocks, or 21 +
    // 14 + 56 = 91 for 14.
    size_t entry_bytes = 101;
    int blocks = 16;

    OldFile(std::string version, size_t entry_size, int block_count)
        : header(version.size()), entry_bytes(entry_size), blocks(block_count) {
        bytes.assign(version.begin(), version.end());
        bytes.resize(header + 70 * entry_bytes, 0);
        for (int i = 1; i <= 70; ++i) {
            // Every block offset starts at -1, and the flags stay 0 from the resize.
            for (int b = 1; b <= blocks; ++b) datafiles_test::set_i32_at(bytes, offset_field(i, b), -1);
        }
    }
    size_t entry(int i) const { return header + static_cast<size_t>(i - 1) * entry_bytes; }
    // Block b's offset lies past all the flags, so with 16 blocks the offset of block 1 is at
    // entry + 37.
    size_t offset_field(int i, int b) const { return entry(i) + 21 + static_cast<size_t>(blocks + 4 * (b - 1)); }
    // Copies the text without its terminator; the zero fill ends it.
    void name(int i, const char* text) { std::memcpy(bytes.data() + entry(i), text, std::strlen(text)); }
    // Sets the block's flag, points its offset at the current end, and appends tag and payload.
    // Passing present 0 writes a block whose flag says absent.
    void block(int i, int b, const std::string& tag, const std::vector<uint8_t>& payload, uint8_t present = 1) {
        bytes[entry(i) + 21 + static_cast<size_t>(b - 1)] = present;
        datafiles_test::set_i32_at(bytes, offset_field(i, b), static_cast<int32_t>(bytes.size()));
        bytes.insert(bytes.end(), tag.begin(), tag.end());
        bytes.insert(bytes.end(), payload.begin(), payload.end());
    }
};

// Builds an old value block: 128 little-endian 16-bit values, 0xFFFF where not set. Block b of an
// entry covers records (b − 1) × 128 + 1 to b × 128, so index 2 of block 1 is record 3 and index
// 127 of block 16 is record 2048.
std::vector<uint8_t> value_block(std::initializer_list<std::pair<int, int16_t>> set) {
    std::vector<uint8_t> block(256);
    for (size_t i = 0; i < 128; ++i) datafiles_test::set_u16_at(block, 2 * i, 0xFFFF);
    for (const auto& [i, value] : set) datafiles_test::set_u16_at(block, 2 * static_cast<size_t>(i), static_cast<uint16_t>(value));
    return block;
}

// Old colour entry 2 lands in entry 72, and old pan entry 70 lands in entry 70.
TEST_F(PresetFile, OldValuePresetsAreConvertedBlockByBlock) {
    OldFile colours("", 101, 16);
    colours.name(2, "DEEP RED");
    colours.block(2, 1, "+-0072.01-+", value_block({{2, 200}, {3, 0}}));   // records 3 and 4
    colours.block(2, 2, "+-0073.02-+", value_block({{0, 9}}));             // wrong tag
    colours.block(2, 3, "+-0072.03-+", value_block({{0, 256}}));           // out of range
    colours.block(2, 4, "+-0072.04-+", value_block({{0, 7}}), 0);          // not present
    colours.block(2, 16, "+-0072.16-+", value_block({{127, 255}}));        // record 2048
    write("data/PRE-COL.dat", colours.bytes);
    OldFile pans("", 101, 16);
    pans.block(70, 1, "+-0070.01-+", value_block({{0, 5}}));
    pans.block(70, 2, "+-0070.02-+", std::vector<uint8_t>(100, 0));  // short
    write("data/PRE-PAN.dat", pans.bytes);

    datafiles::convert_old_value_preset_file();
    // Three blocks are refused, each with a beep: the wrong tag and the out-of-range value in
    // PRE-COL, and the short block in PRE-PAN. Block 4, flagged absent, is skipped silently.
    EXPECT_EQ(error_beeps(), 3);
    // What was refused stays on file: each file is kept as a copy and named.
    EXPECT_EQ(datafiles::load_reports(),
              (std::vector<std::string>{"PRE-PAN.DAT: 1 RECORD REFUSED, COPY IN PRE-PAN.K01",
                                        "PRE-COL.DAT: 2 RECORDS REFUSED, COPY IN PRE-COL.K01"}));
    EXPECT_EQ(read("data/PRE-COL.k01"), colours.bytes);
    EXPECT_EQ(std::string(preset_index[72].name.data()), "DEEP RED");
    ASSERT_NE(value_preset_table[72], nullptr);
    EXPECT_EQ(value_preset_table[72][3], 200);
    EXPECT_EQ(value_preset_table[72][4], 0);
    // Records 1, 129, 257 and 385 open blocks 1 to 4, and all read 65535, so nothing of blocks 2
    // to 4 was taken.
    EXPECT_EQ(value_preset_table[72][1], 65535);
    EXPECT_EQ(value_preset_table[72][129], 65535);
    EXPECT_EQ(value_preset_table[72][257], 65535);
    EXPECT_EQ(value_preset_table[72][385], 65535);
    EXPECT_EQ(value_preset_table[72][2048], 255);
    EXPECT_EQ(value_preset_table[70][1], 5);
    // Entry 141 is never allocated.
    EXPECT_EQ(value_preset_table[141], nullptr);

    // The converted tables, compacted into the preset file, load back from it: three items under
    // entry 72 (records 3, 4 and 2048) and its name.
    ASSERT_TRUE(datafiles::compact_preset_file(true));
    datafiles::load_preset_file();
    EXPECT_EQ(value_preset_table[72][3], 200);
    EXPECT_EQ(value_preset_table[72][2048], 255);
    EXPECT_EQ(datafiles::pack_preset_entry(72).size(), 3u);
    EXPECT_EQ(preset_used_tables[72], 1);
    EXPECT_EQ(memories::preset_index[72].name[0], 'D');
}

TEST_F(PresetFile, OldGeneratorPartsAreConverted) {
    OldFile generators("", 101, 16);
    generators.name(1, "CIRCLE");
    // An old generator block is 768 bytes, 128 function records of 6, so byte 767 of block 16 is
    // the last parameter of record 2048.
    std::vector<uint8_t> last(768, 255);
    last[767] = 12;  // WAIT of function record 2048
    generators.block(1, 16, "+-0631.16-+", last);
    // A 700-byte block is too short and is refused with one beep, leaving part 3 unallocated.
    generators.block(3, 1, "+-0633.01-+", std::vector<uint8_t>(700, 1));  // short
    write("data/pre-gen.dat", generators.bytes);
    datafiles::convert_old_generator_preset_file();
    EXPECT_EQ(error_beeps(), 1);
    EXPECT_EQ(std::string(preset_index[421].name.data()), "CIRCLE");
    ASSERT_NE(effect_preset_generators[1], nullptr);
    EXPECT_EQ(effect_preset_generators[1][(2048 - 1) * 6 + 5], 12);
    EXPECT_EQ(effect_preset_generators[3], nullptr);
    // Only the one set parameter packs, as kind 60 at index 2048.
    const std::vector<MemoryItem> items = datafiles::pack_preset_entry(421);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].kind, 60);
    EXPECT_EQ(items[0].index, 2048);
}

TEST_F(PresetFile, OldFigurePartsAreCopiedOrRemappedByTheirLayout) {
    // An old figure block holds 10 fixtures of 10 bytes, 255 where not set; bytes 10 to 19 are the
    // block's second fixture.
    std::vector<uint8_t> fixture_bytes(100, 255);
    for (int p = 0; p < 10; ++p) fixture_bytes[10 + static_cast<size_t>(p)] = static_cast<uint8_t>(p + 1);  // fixture 2
    // A file with a version text and 91-byte entries is copied as laid out, so the second fixture
    // of block 2 is fixture 12.
    OldFile newer("VERSION 6.0", 91, 14);
    newer.block(1, 2, "+-0631.02-+", fixture_bytes);  // fixtures 11..20
    write("data/pre-fig.dat", newer.bytes);
    datafiles::convert_old_figure_preset_file();
    ASSERT_NE(effect_preset_figures[1], nullptr);
    for (int p = 0; p < 10; ++p) EXPECT_EQ(effect_preset_figures[1][(12 - 1) * 10 + p], p + 1);

    datafiles::free_preset_tables();
    // Without a version text the same bytes are remapped parameter by parameter, and the second
    // fixture of block 1 is fixture 2.
    OldFile oldest("", 91, 14);
    oldest.block(5, 1, "+-0635.01-+", fixture_bytes);  // fixtures 1..10
    write("data/pre-fig.dat", oldest.bytes);
    datafiles::convert_old_figure_preset_file();
    ASSERT_NE(effect_preset_figures[5], nullptr);
    const uint8_t* fixture = effect_preset_figures[5] + 10;
    // Parameter q takes old parameter 1, 2, 3, 4, 6, 7, 8, 9 (old 5 and 10 have no
    // place); a set MODE becomes 0; SHIFT and WAIT stay not set.
    const int expected[10] = {1, 2, 3, 0, 6, 7, 8, 9, 255, 255};
    for (int q = 0; q < 10; ++q) EXPECT_EQ(fixture[q], expected[q]) << q;
    // Fixture 1 was all 255, so its MODE at byte 3 stays not set.
    EXPECT_EQ(effect_preset_figures[5][3], 255);  // MODE not set stays not set
    EXPECT_EQ(error_beeps(), 0);
}

TEST_F(PresetFile, MissingOrRandomOldFilesConvertWithoutHarm) {
    // With none of the old files present, conversion sets no name.
    datafiles::convert_old_value_preset_file();
    datafiles::convert_old_generator_preset_file();
    datafiles::convert_old_figure_preset_file();
    for (int e = 1; e <= 560; ++e) ASSERT_EQ(preset_index[e].name[0], '\0');
    std::mt19937 random(5);
    const char* files[] = {"data/PRE-GOB.dat", "data/pre-gen.dat", "data/pre-fig.dat"};
    for (int round = 0; round < 4; ++round) {
        // The random old files are 7070 bytes and up, 7070 being 70 entries of 101 bytes.
        for (const char* file : files) write(file, random_bytes(random, 7070 + 2000 * static_cast<size_t>(round)));
        machine_->speaker.tones.clear();
        datafiles::convert_old_value_preset_file();
        datafiles::convert_old_generator_preset_file();
        datafiles::convert_old_figure_preset_file();
        // At most the first few bad blocks of each file beep.
        EXPECT_LE(error_beeps(), 3 * 3);
        // Every name stays ended by its 21st byte.
        for (int e = 1; e <= 560; ++e) ASSERT_EQ(preset_index[e].name[20], '\0');
        // Compaction succeeds after each round's conversions.
        ASSERT_TRUE(datafiles::compact_preset_file(true));
    }
}

}  // namespace
