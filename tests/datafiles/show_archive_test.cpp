// Compressed show archives: what a save writes to the floppy entry by entry,
// what a load brings back, the update that keeps the old archive's other
// entries, and the archives a load must refuse without touching the show.
#include "datafiles/show_archive.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "archive_bytes.h"
#include "data_dir.h"
#include "datafiles/show_files.h"
#include "setup/setup_data.h"
#include "ui/message_line.h"

namespace {

using archive_test::Entry;
using archive_test::archive_of;
using archive_test::entries_of;
using archive_test::make_entry;
using archive_test::names_of;
using Bytes = std::vector<uint8_t>;
using Names = std::vector<std::string>;

constexpr int kSetup = 1;
constexpr int kMemories = 3;
constexpr int kThresholds = 4;
constexpr int kCues = 5;
constexpr int kLists = 8;

Bytes text_bytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

class ShowArchive : public datafiles_test::DataDir {
protected:
    void SetUp() override {
        DataDir::SetUp();
        machine_->dos.drive_a_root = floppy_.path();
        write("data/mem.dat", memories_);
        // The four files are written before the selection is made, so each selected item has a
        // file in data for a save to pack.
        write("data/memcues.dat", cue_memories_);
        write("data/memthrsh.dat", thresholds_);
        write("data/show1.lst", text_bytes("list one\r\n"));
        select_items({kMemories, kThresholds, kCues, kLists});
    }

    // Every flag is cleared first, so only the listed items stay selected. The patterns are then
    // rebuilt from the flags, so that the next save or load goes by this selection.
    static void select_items(std::initializer_list<int> items) {
        datafiles::data_item_selected = {};
        for (const int item : items) datafiles::data_item_selected[static_cast<size_t>(item)] = 1;
        datafiles::build_data_item_patterns();
    }

    // The ofstream is a temporary, so the file is closed at the end of the statement, before the
    // code under test opens it. Any existing file of that name is truncated.
    void write_floppy(const std::string& name, const Bytes& bytes) const {
        std::ofstream(floppy_.path() / name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                                   static_cast<std::streamsize>(bytes.size()));
    }
    // A missing file gives an empty vector, because the iterator on a stream that failed to open
    // compares equal to the end iterator at once.
    Bytes read_floppy(const std::string& name) const {
        std::ifstream in(floppy_.path() / name, std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), {});
    }
    bool floppy_has(const std::string& name) const { return std::filesystem::exists(floppy_.path() / name); }

    // The three show files as the current show holds them, for "untouched" checks.
    std::vector<Bytes> show_files() const { return {read("data/mem.dat"), read("data/memcues.dat"), read("data/memthrsh.dat")}; }

    // The work files a load may leave behind: none, after any load.
    void expect_no_work_files() const {
        // ext is everything after the first dot. A name without a dot gives npos + 1, which is 0,
        // so the whole name is compared. An extension of DA or LS in either case marks an expanded
        // entry (as MEMTHRSH.DA in the size test below), and temp.cmp is the archive work file.
        for (const std::string& name : data_folder_names()) {
            const std::string ext = name.substr(name.find('.') + 1);
            EXPECT_TRUE(ext != "da" && ext != "DA" && ext != "ls" && ext != "LS" && name != "temp.cmp") << name;
        }
    }

    // With the fixed seed of 7 the random contents are the same on each run. Members are
    // initialised in declaration order, so random_ is seeded before memories_ draws from it.
    std::mt19937 random_{7};
    // 5000 random bytes barely compress. The 3000 equal bytes below give the runs that the save
    // test expects to shrink below 100 bytes.
    Bytes memories_ = random_bytes(random_, 5000);
    Bytes cue_memories_ = Bytes(3000, 0x11);
    Bytes thresholds_ = text_bytes("thresholds, thresholds, thresholds");
    rig::TempDir floppy_;
};

TEST_F(ShowArchive, SaveWritesEachSelectedFileAsAnEntryInPatternOrder) {
    datafiles::save_show_archive("SHOW1");
    ASSERT_TRUE(floppy_has("SHOW1.cmp"));
    // A save that succeeds must leave no work archive behind in data.
    EXPECT_FALSE(has("data/temp.cmp"));
    const std::vector<Entry> entries = entries_of(read_floppy("SHOW1.cmp"));
    // MEMORIES, THRESHOLDS, CUES, LISTS in their patterns' order; names in capitals.
    EXPECT_EQ(names_of(entries), (Names{"MEM.DAT", "MEMTHRSH.DAT", "MEMCUES.DAT", "SHOW1.LST"}));
    // contents lists the expected bytes in the same order as the expected names, so entry i is
    // checked against contents[i].
    const std::vector<Bytes> contents = {memories_, thresholds_, cue_memories_, text_bytes("list one\r\n")};
    for (size_t i = 0; i < entries.size(); ++i) {
        const Entry& e = entries[i];
        SCOPED_TRACE(e.name);
        EXPECT_EQ(e.plain, contents[i]);
        // Each header must agree with its own entry: the uncompressed size and CRC-32 with the
        // plain bytes, the compressed size with the stream, and the name length with the name.
        EXPECT_EQ(e.header.uncompressed_size, contents[i].size());
        EXPECT_EQ(e.header.compressed_size, e.stream.size());
        EXPECT_EQ(e.header.crc32, archive_test::crc_of(contents[i]));
        EXPECT_EQ(e.header.attributes, platform::kDosAttrArchive);
        EXPECT_EQ(e.header.name_length, e.name.size());
        EXPECT_GE(e.header.date >> 9, 0);  // a DOS date: day 1-31, month 1-12
        EXPECT_GE(e.header.date & 31, 1);
        EXPECT_GE((e.header.date >> 5) & 15, 1);
        EXPECT_EQ(e.stream.at(0), 0);  // binary literals
        EXPECT_EQ(e.stream.at(1), 6);  // 4096-byte dictionary
    }
    // The runs compress.
    EXPECT_LT(entries.at(2).header.compressed_size, 100u);
}

TEST_F(ShowArchive, HeaderFieldsLieAtTheirOffsets) {
    datafiles::ArchiveEntryHeader header;
    // Every field holds distinct byte values, so the expected array shows each field's offset and
    // that it is stored low byte first. For example, 0x04030201 must appear as 1, 2, 3, 4 at
    // offsets 4 to 7.
    header.uncompressed_size = 0x04030201;
    header.compressed_size = 0x08070605;
    header.crc32 = 0x0C0B0A09;
    header.attributes = 0x20;
    header.time = 0x1211;
    header.date = 0x1413;
    header.name_length = 7;
    std::array<uint8_t, datafiles::kArchiveHeaderBytes> bytes{};
    datafiles::encode_archive_header(header, bytes);
    // The layout is 26 bytes: the four signature bytes, three 4-byte fields, a 4-byte attribute
    // word, then 2-byte time, date and name length.
    EXPECT_EQ(bytes, (std::array<uint8_t, 26>{0x44, 0x48, 0x09, 0x02, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 0x20, 0,
                                               0, 0, 0x11, 0x12, 0x13, 0x14, 7, 0}));
    // Changing one signature byte must make the decode refuse the header.
    bytes[3] = 0x03;
    EXPECT_FALSE(datafiles::decode_archive_header(bytes, header));
}

TEST_F(ShowArchive, LoadBringsTheSavedFilesBackAndLeavesNoWorkFiles) {
    datafiles::save_show_archive("SHOW1");
    // Two files are changed and the list is removed after the save, so the load has to overwrite
    // two files and recreate one.
    write("data/mem.dat", text_bytes("changed"));
    write("data/memthrsh.dat", text_bytes("changed too"));
    remove("data/show1.lst");
    EXPECT_TRUE(datafiles::load_show_archive("SHOW1"));
    EXPECT_EQ(read("data/mem.dat"), memories_);
    EXPECT_EQ(read("data/memthrsh.dat"), thresholds_);
    EXPECT_EQ(read("data/memcues.dat"), cue_memories_);
    // No file of the list is left to match its entry, so it comes back under the entry's name in
    // capitals.
    EXPECT_EQ(read("data/SHOW1.LST"), text_bytes("list one\r\n"));
    expect_no_work_files();
}

TEST_F(ShowArchive, AFileOfSeveralWriteBlocksComesBackWhole) {
    // An expanded entry is written in large blocks: several whole ones and a part.
    const Bytes large = random_bytes(random_, 200'000);
    // 200000 random bytes give a file far larger than the 5000-byte default. The test asks only
    // that it return whole after an expansion written in blocks.
    write("data/mem.dat", large);
    datafiles::save_show_archive("SHOW1");
    write("data/mem.dat", text_bytes("changed"));
    EXPECT_TRUE(datafiles::load_show_archive("SHOW1"));
    EXPECT_EQ(read("data/mem.dat"), large);
    expect_no_work_files();
}

TEST_F(ShowArchive, LoadTakesOnlyTheSelectedItemsOfTheArchive) {
    datafiles::save_show_archive("SHOW1");
    write("data/mem.dat", text_bytes("changed"));
    write("data/memthrsh.dat", text_bytes("changed too"));
    // Only the thresholds item is selected for the load. The archive still holds MEM.DAT, but that
    // entry must be skipped, so mem.dat keeps "changed".
    select_items({kThresholds});
    EXPECT_TRUE(datafiles::load_show_archive("SHOW1"));
    EXPECT_EQ(read("data/memthrsh.dat"), thresholds_);
    EXPECT_EQ(read("data/mem.dat"), text_bytes("changed"));
}

TEST_F(ShowArchive, LoadOfAnArchiveWrittenElsewhereMatchesNamesWithoutRegardToCase) {
    // Entries in capitals, data files on the disk in small letters: the files are replaced, not doubled.
    write_floppy("OTHER.cmp", archive_of({make_entry("MEM.DAT", text_bytes("other memories")),
                                          make_entry("VALUES.DEF", Bytes(4096, 2))}));
    // values.def falls under kSetup, which is why that item is selected along with kMemories.
    write("data/values.def", Bytes(4096, 1));
    select_items({kSetup, kMemories});
    EXPECT_TRUE(datafiles::load_show_archive("OTHER"));
    EXPECT_EQ(read("data/mem.dat"), text_bytes("other memories"));
    EXPECT_EQ(read("data/values.def"), Bytes(4096, 2));
    const Names names = data_folder_names();
    // Counting both spellings catches a second file created beside the original instead of the
    // original being replaced.
    EXPECT_EQ(std::count_if(names.begin(), names.end(), [](const std::string& n) { return n == "mem.dat" || n == "MEM.DAT"; }), 1);
    expect_no_work_files();
}

// An archive of 0 bytes loads without error and changes no data file, with
// a rig in the setup too (whose show is backed up first); so does the one a
// save writes when no selected item has a file.
TEST_F(ShowArchive, AnEmptyArchiveLoadsWithoutErrorAndChangesNoDataFile) {
    // With memthrsh.dat gone and only its item selected, the save finds nothing to pack, so EMPTY2
    // must be written as a 0-byte archive.
    remove("data/memthrsh.dat");
    select_items({kThresholds});
    datafiles::save_show_archive("EMPTY2");
    ASSERT_TRUE(floppy_has("EMPTY2.cmp"));
    ASSERT_TRUE(read_floppy("EMPTY2.cmp").empty());
    // The file is written back so that the loads have a thresholds file to leave untouched.
    write("data/memthrsh.dat", thresholds_);
    write_floppy("EMPTY1.cmp", {});
    select_items({kMemories, kThresholds, kCues, kLists});
    // Each empty archive is loaded with a fixture count of 0 and of 1. The second run takes the
    // path where the load backs up the show first.
    for (const int16_t fixtures : {int16_t{0}, int16_t{1}}) {
        for (const char* name : {"EMPTY1", "EMPTY2"}) {
            SCOPED_TRACE(std::string(name) + (fixtures != 0 ? " with a rig" : ""));
            setup::fixture_count = fixtures;
            const auto before = show_files();
            EXPECT_TRUE(datafiles::load_show_archive(name));
            // Only the absence of the load's error text is checked. An empty archive is no
            // failure.
            EXPECT_NE(ui::current_message(), "ERROR OCCURED DURING LOADING...");
            EXPECT_EQ(show_files(), before);
            EXPECT_EQ(read("data/show1.lst"), text_bytes("list one\r\n"));
            expect_no_work_files();
        }
    }
}

TEST_F(ShowArchive, AnEntryStopsAtTheSizeItsHeaderDeclares) {
    // A megabyte of zeros compresses to a few kilobytes; the header claims 100 bytes.
    Entry e = make_entry("MEMTHRSH.DAT", Bytes(1'000'000, 0));
    // The size is lowered after make_entry has built the stream, so the stream still expands to a
    // million bytes while the header promises 100.
    e.header.uncompressed_size = 100;
    // expand_archive is called directly on data/temp.cmp. It expands each entry into data under a
    // name whose extension is cut to two letters, here MEMTHRSH.DA.
    write("data/temp.cmp", archive_of({e}));
    datafiles::ArchiveIoState state;
    // The work buffers must be allocated before the expansion and freed after it, whatever it
    // returns.
    ASSERT_TRUE(datafiles::alloc_compress_work(state));
    EXPECT_FALSE(datafiles::expand_archive(state));
    datafiles::free_compress_work(state);
    ASSERT_TRUE(has("data/MEMTHRSH.DA"));
    // The expansion must stop at the declared 100 bytes and refuse the entry rather than write out
    // the whole megabyte.
    EXPECT_LE(read("data/MEMTHRSH.DA").size(), 100u);
}

TEST_F(ShowArchive, AnEmptyFileRoundTrips) {
    // Item 6 covers groups.dat, as the expected entry name GROUPS.DAT shows. The file is made zero
    // bytes long.
    write("data/groups.dat", {});
    select_items({6});
    datafiles::save_show_archive("SHOW1");
    const std::vector<Entry> entries = entries_of(read_floppy("SHOW1.cmp"));
    ASSERT_EQ(names_of(entries), (Names{"GROUPS.DAT"}));
    // Even a zero-byte file gets a four-byte stream, beginning with the same two bytes that every
    // saved entry has.
    EXPECT_EQ(entries[0].stream, (Bytes{0x00, 0x06, 0x01, 0xFF}));
    write("data/groups.dat", text_bytes("groups"));
    EXPECT_TRUE(datafiles::load_show_archive("SHOW1"));
    // The load must empty the file again, not skip the zero-length entry.
    EXPECT_TRUE(read("data/groups.dat").empty());
}

// --- archives a load refuses --------------------------------------------------------------

struct CraftedCase {
    const char* what;
    // A builder rather than stored bytes, so each case makes a fresh archive when its turn comes.
    std::function<Bytes()> archive;
};

Bytes good_archive() {
    // Two valid entries. Each crafted case damages these or appends a third entry after them.
    return archive_of({make_entry("MEM.DAT", text_bytes("new memories")), make_entry("MEMCUES.DAT", Bytes(100, 5))});
}

Bytes with_entry(const Entry& extra) {
    Bytes archive = good_archive();
    // The extra entry comes after two that would load on their own, so a refusal must undo or hold
    // back the good entries as well.
    archive_test::append_entry(archive, extra);
    return archive;
}

TEST_F(ShowArchive, CraftedArchivesFailTheLoadAndLeaveTheShowUntouched) {
    const std::vector<CraftedCase> cases = {
        {"header cut short between entries",
         [] {
             Bytes a = good_archive();
             // The signature plus three bytes is fewer than the 26 bytes a header needs.
             a.insert(a.end(), {0x44, 0x48, 0x09, 0x02, 1, 2, 3});
             return a;
         }},
        {"a lone byte after the last entry",
         [] {
             Bytes a = good_archive();
             // One byte that begins a signature and nothing after it.
             a.push_back(0x44);
             return a;
         }},
        {"compressed data cut short",
         [] {
             Bytes a = good_archive();
             // Dropping the last three bytes cuts the final entry's compressed stream short.
             a.erase(a.end() - 3, a.end());
             return a;
         }},
        {"bad CRC",
         [] {
             Entry e = make_entry("MEMTHRSH.DAT", text_bytes("thresholds"));
             e.header.crc32 ^= 1;
             return with_entry(e);
         }},
        {"wrong uncompressed size",
         [] {
             Entry e = make_entry("MEMTHRSH.DAT", text_bytes("thresholds"));
             e.header.uncompressed_size += 1;
             return with_entry(e);
         }},
        {"bad signature in the middle",
         [] {
             Bytes a = good_archive();
             // first.size() is taken as the offset where the second entry's header starts in the
             // two-entry archive, so the 'X' lands on that header's first signature byte.
             const Bytes first = archive_of({make_entry("MEM.DAT", text_bytes("new memories"))});
             a.at(first.size()) = 'X';
             return a;
         }},
        {"name of 13 characters",
         [] {
             // Thirteen characters is one more than the eight, the dot and the three that an 8.3
             // name allows.
             Entry e = make_entry("MEMTHRSH.DATX", text_bytes("x"));
             return with_entry(e);
         }},
        {"name with ..", [] { return with_entry(make_entry("..\\..\\X.DAT", text_bytes("escape"))); }},
        {"name with a slash", [] { return with_entry(make_entry("../X.DAT", text_bytes("escape"))); }},
        {"name with a backslash", [] { return with_entry(make_entry("A\\X.DAT", text_bytes("escape"))); }},
        {"name with a drive", [] { return with_entry(make_entry("C:X.DAT", text_bytes("escape"))); }},
        {"empty name", [] { return with_entry(make_entry("", text_bytes("nothing"))); }},
        {"name not 8.3", [] { return with_entry(make_entry("LONGNAMES.DAT", text_bytes("long"))); }},
        {"extension too long", [] { return with_entry(make_entry("X.DATA", text_bytes("long"))); }},
        {"damaged stream",
         [] {
             Entry e = make_entry("MEMTHRSH.DAT", text_bytes("thresholds"));
             e.stream[1] = 9;  // no dictionary code
             return with_entry(e);
         }},
    };
    // The selection covers MEM.DAT, MEMCUES.DAT and MEMTHRSH.DAT, so each refusal must come from
    // the damage and not from an entry being left out.
    select_items({kSetup, 2, kMemories, kThresholds, kCues, 6, 7, kLists});
    setup::fixture_count = 1;  // a rig in the setup: the load makes a backup first
    for (const CraftedCase& c : cases) {
        SCOPED_TRACE(c.what);
        write_floppy("BAD.cmp", c.archive());
        const auto before = show_files();
        // The tone count is taken before each load. Each failure must add at least one tone.
        const uint64_t tones_before = machine_->speaker.tones.to_vector().size();
        EXPECT_FALSE(datafiles::load_show_archive("BAD"));
        EXPECT_EQ(ui::current_message(), "ERROR OCCURED DURING LOADING...");
        // The two good entries at the front must not have reached the show files either.
        EXPECT_EQ(show_files(), before);
        EXPECT_GT(machine_->speaker.tones.to_vector().size(), tones_before);
        expect_no_work_files();
        // X.DAT must not appear in the data directory's folder, on drive C or in data: the places
        // the escaping names could reach.
        EXPECT_FALSE(std::filesystem::exists(dir_.folder() / "X.DAT"));
        EXPECT_FALSE(std::filesystem::exists(dir_.drive_c() / "X.DAT"));
        EXPECT_FALSE(has("data/X.DAT"));
    }
}

TEST_F(ShowArchive, TheLoadFailureToneSoundsWithTheBeeperOff) {
    // The beeper is switched off in the console config, yet the failure tone must still sound: 400
    // Hz for 2000 ms.
    runtime::console_config.set_u8(runtime::kCfgBeeper, 0);
    // Three bytes, shorter than one header.
    write_floppy("BAD.cmp", Bytes{1, 2, 3});
    EXPECT_FALSE(datafiles::load_show_archive("BAD"));
    const auto tones = machine_->speaker.tones.to_vector();
    ASSERT_FALSE(tones.empty());
    EXPECT_EQ(tones.back().freq_hz, 400);
    EXPECT_EQ(tones.back().duration_ms, 2000u);
}

// --- the update of an existing archive ------------------------------------------------------

TEST_F(ShowArchive, UpdateWithMemoriesOnlyKeepsTheOtherEntriesFirst) {
    datafiles::save_show_archive("SHOW1");
    const Bytes new_memories = text_bytes("the memories of today");
    write("data/mem.dat", new_memories);
    select_items({kMemories});
    // check_existing_archive must accept the old archive before the save, so that the save updates
    // it instead of replacing it.
    ASSERT_TRUE(datafiles::check_existing_archive("SHOW1"));
    datafiles::save_show_archive("SHOW1");
    const std::vector<Entry> entries = entries_of(read_floppy("SHOW1.cmp"));
    // The entries kept from the old archive come first, in their old order, and the newly packed
    // MEM.DAT comes last.
    EXPECT_EQ(names_of(entries), (Names{"MEMTHRSH.DAT", "MEMCUES.DAT", "SHOW1.LST", "MEM.DAT"}));
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[0].plain, thresholds_);
    EXPECT_EQ(entries[1].plain, cue_memories_);
    EXPECT_EQ(entries[3].plain, new_memories);
    EXPECT_EQ(entries[3].header.crc32, archive_test::crc_of(new_memories));
}

TEST_F(ShowArchive, UpdateKeepsAnEntryWhoseFileIsGoneEvenWhenItsItemIsSelected) {
    datafiles::save_show_archive("SHOW1");
    // All four items are still selected, but memthrsh.dat is gone. Its old entry is kept and put
    // first, ahead of the three entries packed from files.
    remove("data/memthrsh.dat");
    ASSERT_TRUE(datafiles::check_existing_archive("SHOW1"));
    datafiles::save_show_archive("SHOW1");
    EXPECT_EQ(names_of(entries_of(read_floppy("SHOW1.cmp"))),
              (Names{"MEMTHRSH.DAT", "MEM.DAT", "MEMCUES.DAT", "SHOW1.LST"}));
}

TEST_F(ShowArchive, UpdateRefusesADamagedArchive) {
    Bytes damaged = good_archive();
    // Only two signature bytes follow the good entries, so the last header is cut short.
    damaged.insert(damaged.end(), {0x44, 0x48});  // a header cut short
    write_floppy("SHOW1.cmp", damaged);
    EXPECT_FALSE(datafiles::check_existing_archive("SHOW1"));
    // A well-formed archive whose third entry has an unsafe name is refused as well.
    write_floppy("SHOW1.cmp", with_entry(make_entry("..\\X.DAT", text_bytes("escape"))));
    EXPECT_FALSE(datafiles::check_existing_archive("SHOW1"));
}

// --- the copy to the floppy -------------------------------------------------------------------

TEST_F(ShowArchive, AFailedCopyToTheFloppyKeepsTheOldArchiveAndTheWorkFile) {
    const Bytes old_archive = good_archive();
    write_floppy("SHOW1.cmp", old_archive);
    // The copy's scratch name is taken by a folder: the copy cannot be written.
    std::filesystem::create_directory(floppy_.path() / "SHOW1.$$C");
    datafiles::save_show_archive("SHOW1");
    EXPECT_EQ(ui::current_message(), "ERROR OCCURED DURING SAVING...");
    EXPECT_EQ(read_floppy("SHOW1.cmp"), old_archive);
    // The work archive is kept in data so that the new archive survives the failed copy.
    EXPECT_TRUE(has("data/temp.cmp"));
    EXPECT_FALSE(floppy_has("SHOW1.$$C/SHOW1.cmp"));
}

TEST_F(ShowArchive, ANearlyFullFloppyTakesAnArchiveThatGrowsByLessThanItsFreeSpace) {
    // 40 free sectors beside an old archive of 30 sectors: a new archive of
    // 50 sectors fits only in place of the old one.
    const Bytes old_archive = Bytes(30 * 512, 7);
    write_floppy("SHOW1.cmp", old_archive);
    // Random data 200 bytes short of 50 sectors barely compresses, so the new archive comes to
    // about 50 sectors.
    write("data/mem.dat", random_bytes(random_, 50 * 512 - 200));
    select_items({kMemories});
    // 70 sectors in all: 30 taken by the old archive and 40 free. 50 sectors exceeds the 40 free
    // ones but fits within the 70 once the old archive's space is counted.
    machine_->dos.floppy_capacity_bytes = (30 + 40) * 512;
    datafiles::save_show_archive("SHOW1");
    EXPECT_EQ(ui::current_message(), "SAVING TO EXTERNAL DISK...");
    const std::vector<Entry> entries = entries_of(read_floppy("SHOW1.cmp"));
    ASSERT_EQ(names_of(entries), (Names{"MEM.DAT"}));
    EXPECT_EQ(entries[0].plain, read("data/mem.dat"));
    // After a save that succeeds, the save's work copy of the old archive, temp.old, is gone.
    EXPECT_FALSE(has("data/temp.old"));
}

// Neither the new archive nor the old one can be written over the old one:
// the old archive's only whole copy stays in data\SHOW1.KEP, where the save
// kept it, and the message says where it is.
TEST_F(ShowArchive, WhenTheOldArchiveCannotBeWrittenBackItIsKeptUnderANameTheStartLeaves) {
    const Bytes old_archive = Bytes(30 * 512, 7);
    write_floppy("SHOW1.cmp", old_archive);
    write("data/mem.dat", random_bytes(random_, 50 * 512 - 200));
    select_items({kMemories});
    machine_->dos.floppy_capacity_bytes = (30 + 40) * 512;
    // Write protection makes every write to the floppy fail, including the write of the old
    // archive back over itself.
    machine_->dos.floppy_write_protected = true;
    datafiles::save_show_archive("SHOW1");
    // The message names the data file where the old archive's only whole copy now lives.
    EXPECT_EQ(ui::current_message(), "SAVING FAILED : OLD ARCHIVE KEPT IN DATA\\SHOW1.KEP");
    EXPECT_FALSE(has("data/temp.old"));
    ASSERT_TRUE(has("data/SHOW1.KEP"));
    EXPECT_EQ(read("data/SHOW1.KEP"), old_archive);
}

// An earlier version kept a cut save's new archive only in the work file
// temp.cmp, beside the old one's copy SHOW1.KEP. A floppy load, which takes
// the work file for itself, first keeps it as SHOW1.$$N: the start that finds
// the show's floppy back still tells which archive the floppy holds.
TEST_F(ShowArchive, ALoadKeepsTheNewArchiveOfAKeptSaveBeforeItTakesTheWorkFile) {
    const Bytes new_archive = archive_of({make_entry("MEM.DAT", text_bytes("the new memories"))});
    // SHOW1.KEP and an archive in temp.cmp are left as a cut save would leave them. The show's
    // name comes from the .KEP file, since no SHOW1 archive is loaded here.
    write("data/SHOW1.KEP", Bytes(512, 7));
    write("data/temp.cmp", new_archive);
    write_floppy("OTHER.cmp", archive_of({make_entry("MEM.DAT", text_bytes("other memories"))}));
    select_items({kMemories});
    EXPECT_TRUE(datafiles::load_show_archive("OTHER"));
    EXPECT_EQ(read("data/mem.dat"), text_bytes("other memories"));
    // The load must keep temp.cmp as SHOW1.$$N before it uses the work file for OTHER.
    ASSERT_TRUE(has("data/SHOW1.$$N"));
    EXPECT_EQ(read("data/SHOW1.$$N"), new_archive);
    EXPECT_FALSE(has("data/temp.cmp")) << "no longer needed once kept";
    // The old archive's copy is left where it was.
    EXPECT_TRUE(has("data/SHOW1.KEP"));
}

TEST_F(ShowArchive, AnArchiveLargerThanTheFreeSpaceIsRefused) {
    const Bytes old_archive = Bytes(30 * 512, 7);
    write_floppy("SHOW1.cmp", old_archive);
    // 80 sectors of random data compress to more than the 70 sectors the old archive and the free
    // space hold together.
    write("data/mem.dat", random_bytes(random_, 80 * 512));
    select_items({kMemories});
    machine_->dos.floppy_capacity_bytes = (30 + 40) * 512;
    datafiles::save_show_archive("SHOW1");
    EXPECT_EQ(ui::current_message(), "ERROR : INSUFFICIENT DISK SPACE");
    EXPECT_EQ(read_floppy("SHOW1.cmp"), old_archive);
    // A refused save writes nothing to the floppy and removes its work archive.
    EXPECT_FALSE(has("data/temp.cmp"));
}

// --- names and patterns ------------------------------------------------------------------------

TEST(ArchiveNames, PatternsMatchNameAndExtensionApartWithoutRegardToCase) {
    // Only kSetup and kLists are selected, so MEM.DAT below must not match.
    datafiles::data_item_selected = {};
    datafiles::data_item_selected[kSetup] = 1;
    datafiles::data_item_selected[kLists] = 1;
    datafiles::build_data_item_patterns();
    struct Case {
        const char* path;
        bool matches;
    };
    // The name and the extension must each match whole, in any case, and a drive and folder prefix
    // is ignored. CH- followed by any count of digits matches, but CH.DAT does not.
    for (const Case& c : std::initializer_list<Case>{{"SETUP.DAT", true},
                                                     {"setup.dat", true},
                                                     {"C:\\BX\\DATA\\Setup.Dat", true},
                                                     {"SETUP.DA", false},
                                                     {"SETUP.DATX", false},
                                                     {"SETUPX.DAT", false},
                                                     {"CH-1.DAT", true},
                                                     {"ch-0042.dat", true},
                                                     {"CH.DAT", false},
                                                     {"VALUES.DEF", true},
                                                     {"SHOW1.LST", true},
                                                     {"show1.lst", true},
                                                     {"SHOW1.LS", false},
                                                     {"MEM.DAT", false}}) {
        EXPECT_EQ(datafiles::matches_selected_pattern(c.path), c.matches) << c.path;
    }
}

TEST(ArchiveNames, OnlyPlainEightThreeNamesAreSafe) {
    // Names of one to eight characters with an optional dot and up to three extension characters
    // pass. An empty extension, as in "X.", is allowed.
    for (const char* name : {"MEM.DAT", "A", "ABCDEFGH.ABC", "CH-0001.DAT", "X.", "SHOW1.LST"}) {
        EXPECT_TRUE(datafiles::is_safe_entry_name(name)) << name;
    }
    // These are refused: an empty name, a name with dots only, path separators of either kind, a
    // drive colon, a name part over eight or an extension over three, a second dot, a leading dot,
    // a space, and wildcards.
    for (const char* name : {"", "..", "..\\X.DAT", "../X.DAT", "A/B", "A\\B", "C:X", "ABCDEFGHI.DAT", "A.BCDE", "A.B.C",
                             ".DAT", "A B.DAT", "A*.DAT", "A?.DAT"}) {
        EXPECT_FALSE(datafiles::is_safe_entry_name(name)) << name;
    }
}

}  // namespace
