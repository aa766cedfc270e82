// A record file that a start found cut short or with records refused, and
// kept as NAME.K01: its first store writes it whole (the entries it lacked
// written empty, the refused ones emptied), so the starts after it say
// nothing and keep no second copy, and a record stored again and again grows
// it by two copies at most. A report too long for the message line comes as
// two lines, each with the file's name.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdint>
#include <filesystem>
#include <new>
#include <string>
#include <vector>

#include "data_dir.h"
#include "datafiles/cue_files.h"
#include "datafiles/cue_memory_file.h"
#include "datafiles/data_files.h"
#include "datafiles/group_files.h"
#include "datafiles/load_report.h"
#include "datafiles/memory_file.h"
#include "datafiles/preset_file.h"
#include "datafiles/record_files.h"
#include "datafiles/threshold_file.h"
#include "datafiles/whole_files.h"
#include "memcheck/memcheck.h"
#include "memories/memory_index.h"
#include "memories/presets.h"
#include "playback/cue_tables.h"
#include "runtime/card_discovery.h"
#include "runtime/show_tables.h"
#include "ui/message_line.h"

namespace {

using datafiles::MemoryItem;
using datafiles::RecordFileLayout;

constexpr uint16_t kLost = 0xFFFF;  // what loaded() gives for a record the tables do not hold

// ------------------------------------------------------------------ each file: a record stored, a record read

// A list of three items carrying v, as the programmer leaves it before a store.
void set_list(MemoryItem*& list, int32_t& count, uint16_t v) {
    if (list != nullptr) memcheck::mc_free_at(list, __FILE__, __LINE__);
    list = static_cast<MemoryItem*>(memcheck::mc_malloc_at(3 * sizeof(MemoryItem), __FILE__, __LINE__));
    for (uint16_t i = 0; i < 3; ++i) list[i] = {static_cast<uint8_t>(i + 1), static_cast<uint16_t>(i + 1), v};
    count = 3;
}

uint16_t list_value(const MemoryItem* list, int32_t count) { return list != nullptr && count == 3 ? list[2].value : kLost; }

bool store_memory(int32_t m, uint16_t v) {
    set_list(memories::memory_items[static_cast<size_t>(m)], memories::memory_index[static_cast<size_t>(m)].count, v);
    return datafiles::save_memory_record(static_cast<int16_t>(m));
}
uint16_t loaded_memory(int32_t m) {
    return list_value(memories::memory_items[static_cast<size_t>(m)], memories::memory_index[static_cast<size_t>(m)].count);
}

bool store_cue_memory(int32_t n, uint16_t v) {
    set_list(datafiles::memcue_items[static_cast<size_t>(n)], datafiles::memcue_index[static_cast<size_t>(n)].count, v);
    return datafiles::save_memcue_record(static_cast<int16_t>(n));
}
uint16_t loaded_cue_memory(int32_t n) {
    return list_value(datafiles::memcue_items[static_cast<size_t>(n)], datafiles::memcue_index[static_cast<size_t>(n)].count);
}

// Value presets: function record 3 holds v.
bool store_preset(int32_t n, uint16_t v) {
    static_cast<uint16_t*>(datafiles::allocate_preset_table(static_cast<int16_t>(n)))[3] = v;
    return datafiles::pack_preset_items(static_cast<int16_t>(n));
}
uint16_t loaded_preset(int32_t n) {
    const uint16_t* table = memories::value_preset_table[static_cast<size_t>(n)];
    return table == nullptr ? kLost : table[3];
}

template <typename Record>
Record& fresh(Record*& slot) {
    if (slot != nullptr) memcheck::mc_free_at(slot, __FILE__, __LINE__);
    slot = new (memcheck::mc_malloc_at(sizeof(Record), __FILE__, __LINE__)) Record();
    return *slot;
}

// The page, cue and point of cue slot k, as the save functions take them.
struct Slot {
    int16_t cue;
    int16_t point;
    int16_t page;
};
Slot slot_of(int32_t k) {
    return {static_cast<int16_t>(playback::cue_slot_cue(k)), static_cast<int16_t>(playback::cue_slot_point(k)),
            static_cast<int16_t>(playback::cue_slot_page(k))};
}

bool store_pointcue(int32_t k, uint16_t v) {
    playback::PointcueRecord& record = fresh(playback::cue_pointcue_table[static_cast<size_t>(k)]);
    record.flags = playback::CUE_RECORD_MIDI;  // no cue memory: nothing for the point cue check to weigh
    record.fade_in = v;
    const Slot s = slot_of(k);
    return datafiles::save_pointcue_record(s.cue, s.point, s.page);
}
uint16_t loaded_pointcue(int32_t k) {
    const playback::PointcueRecord* record = playback::cue_pointcue_table[static_cast<size_t>(k)];
    return record == nullptr ? kLost : record->fade_in;
}

bool store_sequence(int32_t n, uint16_t v) {
    playback::SequenceRecord& record = fresh(playback::cue_sequence_table[static_cast<size_t>(n)]);
    record.flags = playback::CUE_RECORD_IN_CUE;
    record.fade_time = v;
    const Slot s = slot_of((n - 1) / playback::kSequences + 1);
    return datafiles::save_cue_sequence_record(s.cue, s.point, s.page,
                                               static_cast<int16_t>((n - 1) % playback::kSequences + 1));
}
uint16_t loaded_sequence(int32_t n) {
    const playback::SequenceRecord* record = playback::cue_sequence_table[static_cast<size_t>(n)];
    return record == nullptr ? kLost : record->fade_time;
}

bool store_playback(int32_t n, uint16_t v) {
    playback::PlaybackRecord& record = fresh(playback::cue_playback_table[static_cast<size_t>(n)]);
    record.flags = playback::CUE_RECORD_IN_CUE;
    record.fade_in = v;
    const Slot s = slot_of((n - 1) / playback::kPlaybacks + 1);
    return datafiles::save_cue_playback_record(s.cue, s.point, s.page,
                                               static_cast<int16_t>((n - 1) % playback::kPlaybacks + 1));
}
uint16_t loaded_playback(int32_t n) {
    const playback::PlaybackRecord* record = playback::cue_playback_table[static_cast<size_t>(n)];
    return record == nullptr ? kLost : record->fade_in;
}

// Function record 1 of threshold t holds v.
bool store_threshold(int32_t t, uint16_t v) {
    uint8_t* table = datafiles::allocate_threshold_table(static_cast<int16_t>(t));
    if (table == nullptr) return false;
    table[1] = static_cast<uint8_t>(v);
    return datafiles::save_threshold_record(static_cast<int16_t>(t));
}
uint16_t loaded_threshold(int32_t t) {
    const uint8_t* table = datafiles::threshold_tables[static_cast<size_t>(t)];
    return table == nullptr ? kLost : table[1];
}
void load_thresholds() {
    datafiles::free_threshold_tables();
    datafiles::threshold_index.fill({});
    datafiles::load_threshold_file();
}

void create_thresholds() { datafiles::create_record_file(datafiles::kThresholdFile); }

// One record file of the table, and how a start loads it.
struct RecordFileKind {
    const char* name;  // as on disk, without ".dat"
    const RecordFileLayout* layout;
    std::vector<int32_t> numbers;  // records stored before the cut: the first, one in the middle, the last
    void (*create)();
    void (*load)();
    bool (*store)(int32_t n, uint16_t v);
    uint16_t (*loaded)(int32_t n);
    size_t record_bytes;  // one copy of a stored record on file: its tag and payload
};

void PrintTo(const RecordFileKind& kind, std::ostream* os) { *os << kind.name; }

// A file's name as the messages spell it.
std::string upper(const char* name) {
    std::string text(name);
    std::transform(text.begin(), text.end(), text.begin(), [](char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

const RecordFileKind kKinds[] = {
    {"mem", &datafiles::kMemoryFile, {1, 2501, 4000}, datafiles::init_memory_file, datafiles::load_memory_file,
     store_memory, loaded_memory, 8 + 3 * 5},
    {"memcues", &datafiles::kMemCueFile, {1, 1000, 2000}, datafiles::init_memcue_file, datafiles::load_memcue_file,
     store_cue_memory, loaded_cue_memory, 8 + 3 * 5},
    {"presets", &datafiles::kPresetFile, {1, 200, 420}, datafiles::init_preset_file, datafiles::load_preset_file,
     store_preset, loaded_preset, 7 + 5},
    {"cuemem", &datafiles::kPointcueFile, {1, 5600, 11200}, datafiles::init_pointcue_file,
     datafiles::load_pointcue_file, store_pointcue, loaded_pointcue, 9 + 23},
    {"cueseq", &datafiles::kCueSequenceFile, {1, 22400, 44800}, datafiles::init_cue_sequence_file,
     datafiles::load_cue_sequence_file, store_sequence, loaded_sequence, 9 + 444},
    {"cueplayb", &datafiles::kCuePlaybackFile, {1, 235200, 470400}, datafiles::init_cue_playback_file,
     datafiles::load_cue_playback_file, store_playback, loaded_playback, 10 + 16},
    {"memthrsh", &datafiles::kThresholdFile, {1, 35, 70}, create_thresholds, load_thresholds, store_threshold,
     loaded_threshold, 11 + 128},
};

class DamagedFileStores : public datafiles_test::DataDir {
protected:
    void SetUp() override {
        DataDir::SetUp();
        runtime::show_table_allocator = memcheck::mc_malloc_at;
        runtime::function_record_capacity = 2048;
    }
    void TearDown() override {
        datafiles::free_memory_items();
        datafiles::free_memcue_items();
        datafiles::free_preset_tables();
        datafiles::release_cue_records();
        datafiles::free_threshold_tables();
        DataDir::TearDown();
    }

    // A start of the show as far as this file goes: its reports, from nothing.
    std::vector<std::string> start(const RecordFileKind& kind) {
        datafiles::reset_load_report_globals();
        kind.load();
        return datafiles::load_reports();
    }
    std::string path(const RecordFileKind& kind, const char* extension = "dat") const {
        return std::string("data/") + kind.name + "." + extension;
    }
    // Every copy NAME.Knn kept of the file.
    std::vector<std::string> kept_copies(const RecordFileKind& kind) const {
        std::vector<std::string> copies;
        for (const std::string& name : data_folder_names()) {
            if (name.rfind(std::string(kind.name) + ".k", 0) == 0) copies.push_back(name);
        }
        return copies;
    }
};

class StoresAfterDamage : public DamagedFileStores, public ::testing::WithParamInterface<RecordFileKind> {};

// Cut at no byte, inside the version text's end, after one entry, in the
// middle of the index and inside the last record (every entry whole): the
// start keeps the cut file as K01 and names it. Then a store of the first
// and of the last record goes through, the two starts after it say nothing
// of the file and keep no other copy, the records the cut left are all
// still there, and the last record stored five times more grows the file by
// two copies of it at most.
TEST_P(StoresAfterDamage, TheFirstStoreMakesTheFileWholeForTheStartsAfterIt) {
    const RecordFileKind& kind = GetParam();
    const RecordFileLayout& layout = *kind.layout;
    kind.create();
    for (const int32_t n : kind.numbers) ASSERT_TRUE(kind.store(n, 1)) << n;
    const std::vector<uint8_t> whole = read(path(kind));
    const size_t cuts[] = {0,
                           12,
                           static_cast<size_t>(datafiles::index_position(layout, 2)),
                           static_cast<size_t>(datafiles::index_position(layout, layout.entries / 2 + 1)),
                           whole.size() - 1};
    for (const size_t cut : cuts) {
        for (const int32_t n : {kind.numbers.front(), kind.numbers.back()}) {
            SCOPED_TRACE("cut at " + std::to_string(cut) + ", store of " + std::to_string(n));
            for (const std::string& copy : kept_copies(kind)) remove("data/" + copy);
            const std::vector<uint8_t> cut_file(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut));
            write(path(kind), cut_file);
            const std::vector<std::string> found = start(kind);
            ASSERT_FALSE(found.empty());
            EXPECT_NE(found.back().find("COPY IN " + upper(kind.name) + ".K01"), std::string::npos)
                << ::testing::PrintToString(found);
            std::vector<uint16_t> survived;
            for (const int32_t other : kind.numbers) survived.push_back(kind.loaded(other));

            ASSERT_TRUE(kind.store(n, 2));
            EXPECT_EQ(read(path(kind, "k01")), cut_file);
            const uintmax_t stored_size = size_of(path(kind));
            for (int again = 1; again <= 2; ++again) {
                EXPECT_EQ(start(kind), std::vector<std::string>{}) << "start " << again;
                for (size_t i = 0; i < kind.numbers.size(); ++i) {
                    const int32_t other = kind.numbers[i];
                    EXPECT_EQ(kind.loaded(other), other == n ? 2 : survived[i]) << "record " << other;
                }
            }
            EXPECT_EQ(kept_copies(kind), std::vector<std::string>{std::string(kind.name) + ".k01"});
            if (n != kind.numbers.back()) continue;  // the file grows alike whichever record is stored again
            for (uint16_t v = 3; v <= 7; ++v) ASSERT_TRUE(kind.store(n, v)) << v;
            EXPECT_LE(size_of(path(kind)), stored_size + 2 * kind.record_bytes);
            EXPECT_EQ(start(kind), std::vector<std::string>{});
            EXPECT_EQ(kind.loaded(n), 7);
            EXPECT_EQ(kept_copies(kind), std::vector<std::string>{std::string(kind.name) + ".k01"});
        }
    }
}

// The whole file such a store writes, cut short by the disk at points from
// its first byte to its last: the start after it finds the old file, still
// named as cut and without the memory, or the new one whole with it.
TEST_F(DamagedFileStores, AFirstStoreCutAtAnyPointLeavesTheOldFileOrTheNewWhole) {
    const RecordFileKind& kind = kKinds[0];
    ASSERT_EQ(std::string(kind.name), "mem");
    const std::vector<uint8_t> cut_file = {'V', 'E', 'R', 'S', 'I', 'O', 'N', ' ', '6', '.', '3', '0', 0};
    const int64_t whole_bytes = datafiles::index_end(datafiles::kMemoryFile) + static_cast<int64_t>(kind.record_bytes);
    bool saw_old = false;
    bool saw_new = false;
    for (const int64_t left : {int64_t{0}, int64_t{1}, int64_t{13}, int64_t{65536}, whole_bytes - 1, whole_bytes,
                               whole_bytes + 1, int64_t{-1}}) {
        SCOPED_TRACE("disk full after " + std::to_string(left) + " bytes");
        for (const std::string& copy : kept_copies(kind)) remove("data/" + copy);
        write(path(kind), cut_file);
        ASSERT_EQ(start(kind), std::vector<std::string>{"MEM.DAT: CUT SHORT AFTER ENTRY 0, COPY IN MEM.K01"});
        machine_->dos.drive_c_write_bytes_left = left;
        const bool said = store_memory(2501, 2);
        machine_->dos.drive_c_write_bytes_left = -1;
        const std::vector<std::string> found = start(kind);
        if (found.empty()) {
            saw_new = true;
            EXPECT_TRUE(said);
            EXPECT_EQ(loaded_memory(2501), 2);
            EXPECT_EQ(size_of(path(kind)), static_cast<uintmax_t>(whole_bytes));
        } else {
            saw_old = true;
            EXPECT_FALSE(said);
            EXPECT_EQ(found, std::vector<std::string>{"MEM.DAT: CUT SHORT AFTER ENTRY 0, COPY IN MEM.K01"});
            EXPECT_EQ(read(path(kind)), cut_file);
            EXPECT_EQ(loaded_memory(2501), kLost);
        }
        EXPECT_EQ(read(path(kind, "k01")), cut_file);
    }
    EXPECT_TRUE(saw_old);
    EXPECT_TRUE(saw_new);
}

// A report longer than the message line's 79 characters comes as two
// lines, each with the file's name, neither cut: what was found first, then
// the rest of it with the copy. The line shown last names the file too.
TEST_F(DamagedFileStores, AReportTooLongForTheLineComesAsTwoLinesEachNamingTheFile) {
    for (const RecordFileKind* kind : {&kKinds[4], &kKinds[5]}) {
        SCOPED_TRACE(kind->name);
        const std::string name = upper(kind->name);
        write(path(*kind), {'V', 'E', 'R', 'S', 'I', 'O', 'N', ' ', '6', '.', '0'});  // cut inside its version text
        EXPECT_EQ(start(*kind), (std::vector<std::string>{name + ".DAT: UNKNOWN VERSION",
                                                          name + ".DAT: 2 RECORDS REFUSED, CUT SHORT AFTER ENTRY 2, COPY IN " +
                                                              name + ".K01"}));
        datafiles::show_load_reports();
        EXPECT_EQ(ui::current_message(), name + ".DAT: UNKNOWN VERSION; 1 MORE REPORT");
    }
    // Where the rest would not fit the line from the first clause on, the
    // first line takes more of what was found.
    datafiles::reset_load_report_globals();
    datafiles::FileDamage damage;
    damage.refused = 2;
    damage.entries = 70;
    damage.entries_read = 35;
    damage.places_dropped = 496;
    datafiles::report_damaged_file(datafiles::data_file_path("memthrsh"), damage, datafiles::data_path("memthrsh.k01"));
    EXPECT_EQ(datafiles::load_reports(),
              (std::vector<std::string>{"MEMTHRSH.DAT: 2 RECORDS REFUSED, CUT SHORT AFTER ENTRY 35",
                                        "MEMTHRSH.DAT: 496 RECORD PLACES MENDED, COPY IN MEMTHRSH.K01"}));
}

// A name given first, into a file cut 13 bytes in: the name goes in with the
// whole file, and the starts after it say nothing of it.
TEST_F(DamagedFileStores, ANameStoredFirstMakesTheFileWholeToo) {
    struct NameStore {
        const RecordFileKind* kind;
        datafiles::EntryName& (*name)();
        bool (*store)();
    };
    const NameStore stores[] = {
        {&kKinds[0], []() -> datafiles::EntryName& { return memories::memory_index[6].name; },
         [] { return datafiles::save_memory_name(6); }},
        {&kKinds[2], []() -> datafiles::EntryName& { return memories::preset_index[1].name; },
         [] { return datafiles::save_preset_name(1, 1); }},
        {&kKinds[3], []() -> datafiles::EntryName& { return playback::cue_header_table[11200].name; },
         [] { return datafiles::save_pointcue_name(70, 10, 16); }},
        {&kKinds[6], []() -> datafiles::EntryName& { return datafiles::threshold_index[70].name; },
         [] { return datafiles::save_threshold_name(70); }},
    };
    for (const NameStore& c : stores) {
        SCOPED_TRACE(c.kind->name);
        c.kind->create();
        std::vector<uint8_t> cut_file = read(path(*c.kind));
        cut_file.resize(13);
        write(path(*c.kind), cut_file);
        ASSERT_FALSE(start(*c.kind).empty());
        std::snprintf(c.name().data(), c.name().size(), "%s", "WHOLE AGAIN");
        ASSERT_TRUE(c.store());
        for (int again = 1; again <= 2; ++again) {
            c.name() = {};
            EXPECT_EQ(start(*c.kind), std::vector<std::string>{}) << "start " << again;
            EXPECT_EQ(std::string(c.name().data()), "WHOLE AGAIN");
        }
        EXPECT_EQ(kept_copies(*c.kind), std::vector<std::string>{std::string(c.kind->name) + ".k01"});
    }
}

// A file grown far past its last record by something other than the
// console (sparse, a gigabyte of nothing): the start loads every record,
// keeps the file's first 64 MiB as K01 and names its size; the first store
// writes it whole at its records' length, and the starts after it say
// nothing. A tail of 64 MiB, more than any store cut short leaves but no
// more than a kept copy holds, is taken as it is.
TEST_P(StoresAfterDamage, AFileGrownFarPastItsRecordsIsNamedAndItsFirstStoreWritesItWhole) {
    const RecordFileKind& kind = GetParam();
    kind.create();
    for (const int32_t n : kind.numbers) ASSERT_TRUE(kind.store(n, 1)) << n;
    const uintmax_t records_bytes = size_of(path(kind));
    const std::filesystem::path host = dir_.folder() / path(kind);

    std::filesystem::resize_file(host, records_bytes + datafiles::kKeptCopyMostBytes);
    EXPECT_EQ(start(kind), std::vector<std::string>{});
    EXPECT_EQ(kept_copies(kind), std::vector<std::string>{});

    const uintmax_t grown_bytes = records_bytes + (uintmax_t{1} << 30);
    std::filesystem::resize_file(host, grown_bytes);
    EXPECT_EQ(start(kind), std::vector<std::string>{upper(kind.name) + ".DAT: WRONG SIZE (" + std::to_string(grown_bytes) +
                                                    " BYTES), COPY IN " + upper(kind.name) + ".K01"});
    for (const int32_t n : kind.numbers) EXPECT_EQ(kind.loaded(n), 1) << n;
    EXPECT_EQ(size_of(path(kind, "k01")), datafiles::kKeptCopyMostBytes);

    ASSERT_TRUE(kind.store(kind.numbers.front(), 2));
    EXPECT_LE(size_of(path(kind)), records_bytes + kind.record_bytes);
    EXPECT_EQ(start(kind), std::vector<std::string>{});
    for (const int32_t n : kind.numbers) EXPECT_EQ(kind.loaded(n), n == kind.numbers.front() ? 2 : 1) << n;
    EXPECT_EQ(kept_copies(kind), std::vector<std::string>{std::string(kind.name) + ".k01"});
}

INSTANTIATE_TEST_SUITE_P(EachFile, StoresAfterDamage, ::testing::ValuesIn(kKinds),
                         [](const ::testing::TestParamInfo<RecordFileKind>& info) { return info.param.name; });

}  // namespace
