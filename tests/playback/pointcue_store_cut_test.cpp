#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <new>
#include <string>
#include <tuple>
#include <vector>

#include <sys/stat.h>

#include "datafiles/cue_files.h"
#include "datafiles/cue_memory_file.h"
#include "datafiles/load_report.h"
#include "memcheck/memcheck.h"
#include "platform/dos_files.h"
#include "playback/cue_tables.h"
#include "playback/playback_record.h"
#include "rig/store_cut.h"
#include "runtime/console_flags.h"
#include "runtime/console_state.h"
#include "runtime/key_codes.h"
#include "runtime/show_tables.h"
#include "ui/message_line.h"

namespace {

using namespace runtime::keys;
using platform::DosReplaceFault;
using rig::StoreCut;

constexpr int kIntensity1 = 14;  // fixture 1's INTENSITY: universe 1, address 14
constexpr int kStoredCue = 3;
constexpr int kLevel = 180;

class PointcueStoreCut : public rig::StoreCutTest {
protected:
    PointcueStoreCut() { master_full_ = true; }

    void type_number(int n) {
        for (const char c : std::to_string(n)) tap(digit_key(c - '0'));
    }
    // Fixture 1's INTENSITY at the level in the programmer, then TO-MEM
    // held, CUE, the cue's key and ENTER twice: the point cue stored with
    // its editor's defaults.
    void store_cue(int cue, int level) {
        tap(fixture_key(1));
        tap(fader_key(kIntensity1));
        tap(KEY_EDIT_VALUE);
        type_number(level);
        tap(KEY_ENTER);
        rig_->hold(KEY_TO_MEM, 200);
        tap(KEY_CUE);
        rig_->release(KEY_TO_MEM, 100);
        ASSERT_EQ(ui::current_message(), "GIVE DESTINATION CUE");
        tap(fixture_key(cue));
        tap(KEY_ENTER);
        ASSERT_EQ(ui::current_message(), "PROGRAM POINTCUE (ESC=CANCEL)");
        tap(KEY_ENTER);
        rig_->run_ms(300);
    }
    // The level the stored cue puts on address 14, gone to from the cue screen.
    uint8_t level_of_stored_cue() {
        tap(KEY_CUE);
        tap(fixture_key(kStoredCue));
        rig_->run_ms(3000);
        return rig_->dmx(1, kIntensity1);
    }
    // The store with the cut armed; the renames it made.
    uint32_t store_with_cut(const StoreCut& cut) {
        const uint32_t before = renames();
        arm(cut);
        store_cue(kStoredCue, kLevel);
        return renames() - before;
    }
};

class EveryCut : public rig::StoreCutPoints<EveryCut, PointcueStoreCut> {
protected:
    uint32_t cut_store(const StoreCut& cut) override { return store_with_cut(cut); }
    bool store_is_held() const override {
        return playback::programmed_pointcue(playback::cue_slot_of(1, kStoredCue, 1)) != nullptr;
    }
};

TEST_P(EveryCut, AfterTheNextStartTheCueIsTheOldOneOrTheNewOneAndNothingReadsAsDamage) {
    const StoreCut cut = GetParam();
    ASSERT_NO_FATAL_FAILURE(start_before_the_store(3));  // the commit record and the two files
    cut_store(cut);
    start();  // the program ended at the cut, or was ended after it

    expect_no_copy_and_no_work_file();
    for (const std::string& report : datafiles::load_reports()) {
        EXPECT_EQ(report.find("CUE MEMORIES"), std::string::npos) << report;
    }
    const int slot = playback::cue_slot_of(1, kStoredCue, 1);
    const bool now_new = playback::programmed_pointcue(slot) != nullptr;
    const bool recorded = cut.fault != DosReplaceFault::none && cut.renames_before >= 1;
    EXPECT_EQ(now_new, recorded || (cut.fault == DosReplaceFault::none && cut.bytes_before < 0));
    EXPECT_EQ(datafiles::memcue_used_count, now_new ? 1 : 0);
    EXPECT_EQ(level_of_stored_cue(), now_new ? kLevel : 0);
}

// The data folder's commit after one rename of the store fails once (an
// EIO of its fsync; the folder's next commit succeeds): the record's own
// (0), memcues.dat's (1) and cuemem.dat's (2). A record that may not be on
// the disk commits nothing, and the store is refused; after a file's
// rename the store is made, said not on the disk, and its record stays,
// which the next start finishes (making the renames again) and names.
TEST_F(PointcueStoreCut, AFolderCommitFailedAfterARenameOfTheStoreKeepsItsRecordForTheNextStart) {
    const struct {
        int32_t failing_commit;
        bool stored;
        const char* said;
    } cases[] = {{0, false, "ERROR SAVING COMMIT.$$$"},
                 {1, true, "ERROR SAVING MEMCUES.DAT: MAY NOT BE ON THE DISK"},
                 {2, true, "ERROR SAVING CUEMEM.DAT: MAY NOT BE ON THE DISK"}};
    const int slot = playback::cue_slot_of(1, kStoredCue, 1);
    for (const auto& c : cases) {
        SCOPED_TRACE("folder commit " + std::to_string(c.failing_commit) + " of the store fails");
        new_program_dir();
        start();
        rig_->machine().dos.directory_commits_before_fault = c.failing_commit;
        store_cue(kStoredCue, kLevel);
        rig_->run_ms(2500);
        rig_->machine().dos.directory_commits_before_fault = -1;
        EXPECT_EQ(ui::current_message(), c.said);
        EXPECT_EQ(playback::programmed_pointcue(slot) != nullptr, c.stored);
        EXPECT_EQ(dir_->has_file("data/commit.rec"), c.stored) << "the record stays for the next start";

        start();
        const std::vector<std::string> expected =
            c.stored ? std::vector<std::string>{"THE LAST POINT CUE STORE WAS FINISHED AT THIS START"}
                     : std::vector<std::string>{};
        EXPECT_EQ(datafiles::load_reports(), expected);
        EXPECT_FALSE(dir_->has_file("data/commit.rec"));
        expect_no_copy_and_no_work_file();
        EXPECT_EQ(level_of_stored_cue(), c.stored ? kLevel : 0);
    }
}

// The host's file at the name: another one once the name is renamed over again.
ino_t inode_of(const std::filesystem::path& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 ? status.st_ino : 0;
}

// A store whose rename of memcues.dat (1) or cuemem.dat (2) may not be on
// the disk keeps its record until that rename is made again: by the next
// start, or by the next command that writes into the data folder (a
// memory stored). A power cut after it loses the rename only when it was
// never made again (the file at the name is the one the store renamed
// there); the start after the cut finds cue 3 as stored.
TEST_F(PointcueStoreCut, AStoreWhoseRenameMayNotBeOnTheDiskIsProvenBeforeItsRecordGoes) {
    const char* const files[] = {"", "memcues", "cuemem"};
    for (const bool by_start : {true, false}) {
        for (int32_t failing_commit = 1; failing_commit <= 2; ++failing_commit) {
            SCOPED_TRACE(std::string(by_start ? "a start" : "a memory stored") + " after folder commit " +
                         std::to_string(failing_commit) + " failed");
            new_program_dir();
            start();
            const std::string file = std::string("data/") + files[failing_commit] + ".dat";
            const std::vector<uint8_t> old_bytes = dir_->read_file(file);
            rig_->machine().dos.directory_commits_before_fault = failing_commit;
            store_cue(kStoredCue, kLevel);
            rig_->machine().dos.directory_commits_before_fault = -1;
            ASSERT_TRUE(dir_->has_file("data/commit.rec"));
            const std::vector<uint8_t> stored_bytes = dir_->read_file(file);
            const ino_t renamed = inode_of(dir_->folder() / file);

            if (by_start) {
                start();
            } else {
                tap(KEY_TO_MEM);
                type_number(20);
                tap(KEY_ENTER);
                rig_->run_ms(300);
                ASSERT_EQ(ui::current_message(), "MEMORY 20 IS IN USE");
            }
            EXPECT_FALSE(dir_->has_file("data/commit.rec"));
            if (inode_of(dir_->folder() / file) == renamed) {
                // The power cut: the disk never held the rename that failed.
                dir_->write_file(file, old_bytes);
                dir_->write_file(std::string("data/") + files[failing_commit] + ".$$$", stored_bytes);
            }
            start();
            for (const std::string& report : datafiles::load_reports()) {
                EXPECT_EQ(report.find("LET GO"), std::string::npos) << report;
            }
            EXPECT_EQ(level_of_stored_cue(), kLevel);
        }
    }
}

// memcues.dat is 24,012 bytes and a record, cuemem.dat 302,412 and a record.
INSTANTIATE_TEST_SUITE_P(Points, EveryCut,
                         ::testing::ValuesIn(rig::store_cut_points({0, 12000, 24100, 200000})),
                         rig::store_cut_name);

}  // namespace

namespace {

// CLR held and CUE: the live cue's point cue cleared, its cue memory freed,
// with the disk taking only so many bytes. Refused, the error stays on the
// message line after CLR is let go, and what the console holds is what the
// next start finds: the cue whole with its cue memory, nothing to mend. The
// byte counts cut the writes of the clear where an earlier clear of two
// commits wrote cuemem.dat and was refused memcues.dat (about 140 bytes).
TEST_F(PointcueStoreCut, ARefusedClearIsSaidUntilTheNextKeyAndLeavesTheCueAsTheFilesHoldIt) {
    new_program_dir();
    start();
    store_cue(kStoredCue, kLevel);
    const int slot = playback::cue_slot_of(1, kStoredCue, 1);
    for (const int64_t bytes : {int64_t{0}, int64_t{60}, int64_t{140}, int64_t{175}, int64_t{-1}}) {
        SCOPED_TRACE("the disk takes " + std::to_string(bytes) + " bytes");
        ASSERT_EQ(level_of_stored_cue(), kLevel);  // cue 3 is live
        rig_->machine().dos.drive_c_write_bytes_left = bytes;
        rig_->hold(KEY_CLR, 100);
        tap(KEY_CUE);
        rig_->release(KEY_CLR, 100);
        rig_->run_ms(2500);  // the error beep
        const bool refused = bytes >= 0;
        EXPECT_EQ(std::string(ui::current_message()).starts_with("ERROR SAVING"), refused) << ui::current_message();
        const bool held = playback::programmed_pointcue(slot) != nullptr;
        EXPECT_EQ(held, refused);
        EXPECT_EQ(datafiles::memcue_used[1], refused ? 1 : 0);

        start();  // what the files hold
        for (const std::string& report : datafiles::load_reports()) {
            EXPECT_EQ(report.find("CUE MEMORIES"), std::string::npos) << report;
        }
        EXPECT_EQ(playback::programmed_pointcue(slot) != nullptr, held);
        EXPECT_EQ(datafiles::memcue_used[1], held ? 1 : 0);
        if (!held) {
            EXPECT_EQ(level_of_stored_cue(), 0);
        }
    }
}

}  // namespace

namespace {

// CLR held with a cue key on the cue screen: the whole cue cleared, its
// name, its playback record, its point cue and the cue memory that one
// held. Cut at each rename or in the writes of the new copies, the next
// start finds the cue old whole (all four there) or new whole (none), the
// start mends nothing and no work file or copy is left.
class ClearCut : public PointcueStoreCut, public ::testing::WithParamInterface<StoreCut> {
protected:
    static constexpr int kPlayback = 5;

    int slot() const { return playback::cue_slot_of(1, kStoredCue, 1); }
    // Cue 3 stored from the keys, named and given playback 5 (stored with a
    // memory as a playback of the cue is); then a start from the files.
    void make_full_cue() {
        new_program_dir();
        start();
        store_cue(kStoredCue, kLevel);
        playback::cue_header_table[static_cast<size_t>(slot())].name = {'B', 'R', 'I', 'D', 'G', 'E'};
        ASSERT_TRUE(datafiles::save_pointcue_name(kStoredCue, 1, 1));
        playback::PlaybackRecord record;
        record.flags = playback::CUE_RECORD_IN_CUE;
        record.memory = 1;
        playback::store_playback_in_cue(kPlayback, slot(), record);
        start();
        ASSERT_EQ(cue_parts(), 4);
    }
    // How many of the cue's four parts are there: its name, its playback
    // record, its point cue and the cue memory that holds the levels.
    int cue_parts() const {
        const playback::PlaybackRecord* record =
            playback::cue_playback_table[static_cast<size_t>((slot() - 1) * playback::kPlaybacks + kPlayback)];
        return (playback::cue_slot_name(slot()) == "BRIDGE") + (record != nullptr) +
               (playback::programmed_pointcue(slot()) != nullptr) + (datafiles::memcue_used[1] == 1);
    }
    void clear_whole_cue() {
        if ((runtime::mode_flags & runtime::MODE_CUE_SCREEN) == 0) tap(KEY_CUE);
        rig_->hold(KEY_CLR, 100);
        tap(fixture_key(kStoredCue));
        rig_->release(KEY_CLR, 100);
        rig_->run_ms(2500);  // the error beep of a refusal
    }
};

TEST_P(ClearCut, AfterTheNextStartTheCueIsWhollyThereOrWhollyCleared) {
    const StoreCut cut = GetParam();
    make_full_cue();
    const uint32_t renames_before = renames();
    arm(cut);
    clear_whole_cue();
    if (cut.fault == DosReplaceFault::none && cut.bytes_before < 0) {
        // The record and memcues.dat, cuemem.dat, cueseq.dat and cueplayb.dat.
        EXPECT_EQ(renames() - renames_before, 5u);
    }
    start();

    // A clear cut after its record is finished and named; nothing else is said.
    const bool recorded = cut.fault != DosReplaceFault::none && cut.renames_before >= 1;
    std::vector<std::string> expected_reports;
    if (recorded) expected_reports.emplace_back("THE LAST CUE CLEAR WAS FINISHED AT THIS START");
    EXPECT_EQ(datafiles::load_reports(), expected_reports);
    // The operator reads it whole on the message line.
    if (recorded) {
        EXPECT_EQ(ui::current_message(), expected_reports.front());
    }
    expect_no_copy_and_no_work_file();
    const bool cleared = recorded || (cut.fault == DosReplaceFault::none && cut.bytes_before < 0);
    EXPECT_EQ(cue_parts(), cleared ? 0 : 4);
    EXPECT_EQ(level_of_stored_cue(), cleared ? 0 : kLevel);
}

// A clear the disk refuses leaves the whole cue in the console as the files
// hold it, and says so until the next key, naming the file whose new copy
// the disk refused (memcues.dat, cuemem.dat, cueseq.dat, cueplayb.dat are
// written in that order).
using ClearRefused = ClearCut;

TEST_F(ClearRefused, ARefusedClearLeavesTheWholeCueAndSaysSo) {
    make_full_cue();
    const struct {
        int64_t bytes;
        const char* said;
    } cuts[] = {{0, "ERROR SAVING MEMCUES.DAT"},
                {40, "ERROR SAVING MEMCUES.DAT"},
                {30000, "ERROR SAVING CUEMEM.DAT"},
                {330000, "ERROR SAVING CUESEQ.DAT"},
                {700000, "ERROR SAVING CUEPLAYB.DAT"}};
    for (const auto& cut : cuts) {
        SCOPED_TRACE("the disk takes " + std::to_string(cut.bytes) + " bytes");
        rig_->machine().dos.drive_c_write_bytes_left = cut.bytes;
        clear_whole_cue();
        EXPECT_EQ(ui::current_message(), cut.said);
        EXPECT_EQ(cue_parts(), 4);
        rig_->machine().dos.drive_c_write_bytes_left = -1;
        start();
        EXPECT_EQ(cue_parts(), 4);
    }
}

// cuemem.dat is 302,412 bytes and more, memcues.dat 24,012, cueseq.dat
// 224,012, cueplayb.dat 2,352,012: the byte cuts fall in each new copy. The
// renames are cut by failing from each on, and by the program stopped after
// the record (tools/replace-sweep.py --only clear-cue kills the real
// program at every point).
INSTANTIATE_TEST_SUITE_P(Points, ClearCut,
                         ::testing::Values(StoreCut{}, StoreCut{DosReplaceFault::stop, 1},
                                           StoreCut{DosReplaceFault::fail, 0},
                                           StoreCut{DosReplaceFault::fail, 1}, StoreCut{DosReplaceFault::fail, 2},
                                           StoreCut{DosReplaceFault::fail, 3}, StoreCut{DosReplaceFault::fail, 4},
                                           StoreCut{DosReplaceFault::none, 0, 40},
                                           StoreCut{DosReplaceFault::none, 0, 24100},
                                           StoreCut{DosReplaceFault::none, 0, 330000},
                                           StoreCut{DosReplaceFault::none, 0, 1000000}),
                         rig::store_cut_name);

}  // namespace

namespace {

// A cue copied over another with every one of the 2000 cue memories in use:
// cue 5 (its point cue on cue memory 41, hold 8 s, playback 3 on memory 12,
// named FIVE) copied with the COPY dialog onto cue 7 (cue memory 61, hold
// 3200 s, playback 3 on memory 13, named SEVEN). The copy takes cue 7's own
// cue memory for the copied list. Cut at any point, the next start finds
// cue 7 old whole or new whole, and cue 5 as it was.
class CopyAtTheLimit : public PointcueStoreCut {
protected:
    static constexpr int kSource = playback::cue_slot_of(1, 5, 1);       // slot 41
    static constexpr int kDestination = playback::cue_slot_of(1, 7, 1);  // slot 61
    static constexpr int kPlayback = 3;
    static constexpr uint16_t kSourceHold = 80;
    static constexpr uint16_t kOldHold = 32000;

    // What a start finds of a cue slot.
    struct Cue {
        uint16_t hold = 0;
        int16_t point_memory = 0;
        uint16_t first_value = 0;  // the first item of its cue memory's list
        int32_t items = 0;
        int16_t playback_memory = 0;
        std::string name;
        bool operator==(const Cue&) const = default;
    };
    static Cue cue(int slot) {
        Cue c;
        const playback::PointcueRecord* record = playback::programmed_pointcue(slot);
        if (record == nullptr) return c;
        c.hold = record->hold;
        c.point_memory = record->point_memory;
        if (c.point_memory >= 1 && c.point_memory <= datafiles::kCueMemories) {
            const auto m = static_cast<size_t>(c.point_memory);
            c.items = datafiles::memcue_index[m].count;
            if (datafiles::memcue_items[m] != nullptr && c.items > 0) c.first_value = datafiles::memcue_items[m][0].value;
        }
        const playback::PlaybackRecord* p =
            playback::cue_playback_table[static_cast<size_t>((slot - 1) * playback::kPlaybacks + kPlayback)];
        c.playback_memory = p != nullptr ? p->memory : 0;
        c.name = std::string(playback::cue_slot_name(slot));
        return c;
    }
    // The two cues as the first start from the limit show finds them, and
    // cue 7 as the copy makes it (on its own cue memory, with cue 5's list).
    static Cue& source_cue() {
        static Cue found;
        return found;
    }
    static Cue& old_destination() {
        static Cue found;
        return found;
    }
    static Cue new_destination() {
        Cue copied = source_cue();
        copied.point_memory = kDestination;
        return copied;
    }

    template <typename Record>
    static Record& record_at(Record*& entry) {
        if (entry == nullptr) {
            void* block = runtime::show_table_allocator(sizeof(Record), __FILE__, __LINE__);
            entry = new (block) Record{};
        }
        return *entry;
    }

    static std::unique_ptr<rig::DataFolder>& limit_show() {
        static std::unique_ptr<rig::DataFolder> made;
        return made;
    }

public:
    static void TearDownTestSuite() { limit_show().reset(); }

protected:
    // The demo with the limit show written into its cue files: point cue k
    // (slots 1 to 2000) on cue memory k, whose two items carry k, and no
    // other point cue on a cue memory; then a start from the files. Made
    // once, then laid out anew for each test.
    void make_show_at_the_limit() {
        new_program_dir();
        if (limit_show() != nullptr) {
            lay_out(*limit_show());
            start();
            return;
        }
        start();
        for (int k = 1; k <= playback::kCueSlots; ++k) {
            playback::PointcueRecord*& entry = playback::cue_pointcue_table[static_cast<size_t>(k)];
            if (k > datafiles::kCueMemories) {
                if (entry != nullptr) entry->flags = static_cast<uint8_t>(entry->flags & ~playback::CUE_RECORD_IN_CUE);
                continue;
            }
            playback::PointcueRecord& r = record_at(entry);
            r.flags |= playback::CUE_RECORD_IN_CUE;
            r.point_memory = static_cast<int16_t>(k);
            r.hold = k == kSource ? kSourceHold : kOldHold;
            const auto m = static_cast<size_t>(k);
            if (datafiles::memcue_items[m] != nullptr) memcheck::mc_free_at(datafiles::memcue_items[m], __FILE__, __LINE__);
            auto* items = static_cast<datafiles::MemoryItem*>(
                runtime::show_table_allocator(2 * sizeof(datafiles::MemoryItem), __FILE__, __LINE__));
            items[0] = {1, 14, static_cast<uint16_t>(k)};
            items[1] = {1, 30, static_cast<uint16_t>(k)};
            datafiles::memcue_items[m] = items;
            datafiles::memcue_index[m].count = 2;
            datafiles::memcue_used[m] = 1;
        }
        datafiles::memcue_used_count = datafiles::kCueMemories;
        for (const auto& [slot, memory, name] : {std::tuple{kSource, 12, "FIVE"}, std::tuple{kDestination, 13, "SEVEN"}}) {
            playback::PlaybackRecord& p =
                record_at(playback::cue_playback_table[static_cast<size_t>((slot - 1) * playback::kPlaybacks + kPlayback)]);
            p.flags = playback::CUE_RECORD_IN_CUE;
            p.memory = static_cast<int16_t>(memory);
            auto& header = playback::cue_header_table[static_cast<size_t>(slot)];
            header.name = {};
            std::copy_n(name, std::strlen(name), header.name.begin());
        }
        ASSERT_TRUE(datafiles::compact_memcue_file(true));
        ASSERT_TRUE(datafiles::compact_pointcue_file(1));
        ASSERT_TRUE(datafiles::compact_cue_playback_file(1));
        start();
        ASSERT_EQ(datafiles::memcue_used_count, datafiles::kCueMemories);
        source_cue() = cue(kSource);
        old_destination() = cue(kDestination);
        ASSERT_EQ(source_cue().hold, kSourceHold);
        ASSERT_EQ(source_cue().point_memory, kSource);
        ASSERT_EQ(source_cue().first_value, kSource);
        ASSERT_EQ(source_cue().playback_memory, 12);
        ASSERT_EQ(source_cue().name, "FIVE");
        ASSERT_EQ(old_destination().hold, kOldHold);
        ASSERT_EQ(old_destination().first_value, kDestination);
        ASSERT_EQ(old_destination().playback_memory, 13);
        ASSERT_EQ(old_destination().name, "SEVEN");
        limit_show() = std::make_unique<rig::DataFolder>(data_folder());
    }
    // On the cue screen: COPY held with cue key 5, then TO-ITEM held with
    // cue key 7 and ENTER.
    void copy_5_onto_7() {
        if ((runtime::mode_flags & runtime::MODE_CUE_SCREEN) == 0) tap(KEY_CUE);
        rig_->hold(KEY_COPY, 300);
        tap(fixture_key(5));
        rig_->release(KEY_COPY, 300);
        rig_->hold(KEY_TO_ITEM, 300);
        tap(fixture_key(7));
        tap(KEY_ENTER);
        rig_->run_ms(2500);  // the beeps run out, or the error beep
        rig_->release(KEY_TO_ITEM, 300);
    }
};

class CopyCut : public CopyAtTheLimit, public ::testing::WithParamInterface<StoreCut> {};

TEST_P(CopyCut, AfterTheNextStartTheDestinationIsOldOrNewWholeAndTheSourceAsItWas) {
    const StoreCut cut = GetParam();
    ASSERT_NO_FATAL_FAILURE(make_show_at_the_limit());
    const uint32_t renames_before = renames();
    arm(cut);
    copy_5_onto_7();
    const bool uncut = cut.fault == DosReplaceFault::none && cut.bytes_before < 0;
    if (uncut) {
        // The record and memcues.dat, cuemem.dat, cueseq.dat and cueplayb.dat.
        EXPECT_EQ(renames() - renames_before, 5u);
        EXPECT_EQ(cue(kDestination), new_destination());
    }
    start();
    const bool recorded = cut.fault != DosReplaceFault::none && cut.renames_before >= 1;
    std::vector<std::string> expected_reports;
    if (recorded) expected_reports.emplace_back("THE LAST CUE COPY WAS FINISHED AT THIS START");
    EXPECT_EQ(datafiles::load_reports(), expected_reports);
    expect_no_copy_and_no_work_file();
    EXPECT_EQ(cue(kDestination), uncut || recorded ? new_destination() : old_destination());
    EXPECT_EQ(cue(kSource), source_cue());
    EXPECT_EQ(datafiles::memcue_used_count, datafiles::kCueMemories);
}

// The new copies are memcues.dat (about 50,000 bytes), cuemem.dat (about
// 365,000), cueseq.dat and cueplayb.dat (2,352,012 and more): the byte cuts
// fall in each. The renames stop or fail at each of the five (the record,
// then the four files).
INSTANTIATE_TEST_SUITE_P(Points, CopyCut,
                         ::testing::Values(StoreCut{}, StoreCut{DosReplaceFault::stop, 0},
                                           StoreCut{DosReplaceFault::stop, 1}, StoreCut{DosReplaceFault::stop, 3},
                                           StoreCut{DosReplaceFault::fail, 0}, StoreCut{DosReplaceFault::fail, 1},
                                           StoreCut{DosReplaceFault::fail, 2}, StoreCut{DosReplaceFault::fail, 4},
                                           StoreCut{DosReplaceFault::none, 0, 100},
                                           StoreCut{DosReplaceFault::none, 0, 60000},
                                           StoreCut{DosReplaceFault::none, 0, 500000},
                                           StoreCut{DosReplaceFault::none, 0, 2500000}),
                         rig::store_cut_name);

// On a nearly full disk (a few hundred bytes of room) the copy is refused
// whole: the console and the files keep cue 7 as it was, and cue 5.
TEST_F(CopyAtTheLimit, OnANearlyFullDiskTheCopyIsRefusedAndNothingChanges) {
    ASSERT_NO_FATAL_FAILURE(make_show_at_the_limit());
    const rig::DataFolder before = data_folder();
    for (const int64_t room : {0, 80, 600}) {
        SCOPED_TRACE("room for " + std::to_string(room) + " bytes");
        rig_->machine().dos.drive_c_room_bytes = room;
        copy_5_onto_7();
        EXPECT_EQ(cue(kDestination), old_destination());
        EXPECT_EQ(cue(kSource), source_cue());
        EXPECT_EQ(datafiles::memcue_used_count, datafiles::kCueMemories);
        EXPECT_TRUE(data_folder() == before) << "the files changed";
    }
    rig_->machine().dos.drive_c_room_bytes = -1;
    start();
    EXPECT_EQ(cue(kDestination), old_destination());
    EXPECT_EQ(cue(kSource), source_cue());
}

}  // namespace

namespace {

// cuemem.dat cut inside the records of two point cues that held cue
// memories: the start that finds it says so, keeps it and the cue memories
// (those point cues may be read again from the copy). The first store writes
// cuemem.dat whole without them and frees their cue memories, with both
// files kept first and said on the message line; from then on no start
// finds anything to say.
TEST_F(PointcueStoreCut, AfterTheStoreThatMendsACutCuememDatTheNextStartsSayNothing) {
    new_program_dir();
    start();
    store_cue(kStoredCue, kLevel);
    store_cue(kStoredCue + 1, 100);
    ASSERT_EQ(datafiles::memcue_used_count, 2);
    std::vector<uint8_t> cuemem = dir_->read_file("data/cuemem.dat");
    ASSERT_GT(cuemem.size(), 302412u + 10);
    cuemem.resize(302412 + 10);  // into the first record
    dir_->write_file("data/cuemem.dat", cuemem);

    start();
    EXPECT_FALSE(datafiles::load_reports().empty()) << "the damage is said";
    rig_->machine().graphics.clear_call_log();
    EXPECT_EQ(playback::programmed_pointcue(playback::cue_slot_of(1, kStoredCue, 1)), nullptr);
    store_cue(kStoredCue + 2, 50);
    // Said on the message line in the store (the line then goes back to the memory's state).
    const std::string freed = "MEMCUES.DAT: 2 CUE MEMORIES HELD BY NO POINT CUE, FREED, COPY IN MEMCUES.K01";
    const std::vector<std::string>& drawn = rig_->machine().graphics.call_log();
    EXPECT_TRUE(std::any_of(drawn.begin(), drawn.end(),
                            [&](const std::string& call) { return call.find("\"" + freed + "\"") != std::string::npos; }));
    EXPECT_EQ(datafiles::memcue_used_count, 1);
    for (int again = 1; again <= 2; ++again) {
        SCOPED_TRACE("start " + std::to_string(again) + " after the store");
        start();
        EXPECT_EQ(datafiles::load_reports(), std::vector<std::string>{});
        EXPECT_NE(playback::programmed_pointcue(playback::cue_slot_of(1, kStoredCue + 2, 1)), nullptr);
        EXPECT_EQ(datafiles::memcue_used_count, 1);
    }
}

}  // namespace
