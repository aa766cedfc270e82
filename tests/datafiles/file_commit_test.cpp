// Files replaced together as one commit (the fixture setup's save): the new
// copies, the commit record, the renames, and the start that finishes a
// commit cut short. The platform's replacement fault stops the program or
// fails the renames after the k-th, for every k of a set.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include "../setup/demo_rig_files.h"
#include "datafiles/compress/implode.h"
#include "data_dir.h"
#include "datafiles/whole_files.h"
#include "platform/dos_files.h"
#include "datafiles/load_report.h"
#include "rig/clean_start.h"
#include "rig/console.h"
#include "rig/program_dir.h"
#include "rig/rig.h"
#include "datafiles/show_archive.h"
#include "datafiles/show_files.h"
#include "runtime/key_codes.h"
#include "runtime/main_loop.h"
#include "runtime/startup.h"
#include "datafiles/record_files.h"
#include "runtime/config_records.h"
#include "sync/timecode_lists.h"
#include "ui/message_line.h"

namespace {

using datafiles::FileImage;
using platform::DosReplaceError;
using platform::DosReplaceFault;

const char* const kNames[] = {"mem.dat", "groups.dat", "values.def", "setup.dat"};
constexpr uint8_t kOld = 1;
constexpr uint8_t kNew = 2;

std::string dos_path(const std::string& name) { return "C:\\BRAVINOX\\data\\" + name; }

// CRC-32 of the bytes, from the standard polynomial, bit by bit.
uint32_t crc32(const std::vector<uint8_t>& bytes) {
    uint32_t crc = 0xFFFFFFFFu;
    for (uint8_t b : bytes) {
        crc ^= b;
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

void put32(std::vector<uint8_t>& out, uint32_t v) {
    for (int s = 0; s < 32; s += 8) out.push_back(static_cast<uint8_t>(v >> s));
}

// A NUL-padded name field of a record.
void put_field(std::vector<uint8_t>& out, const std::string& text, size_t bytes) {
    std::vector<uint8_t> field(bytes, 0);
    std::copy_n(text.begin(), std::min(text.size(), bytes - 1), field.begin());
    out.insert(out.end(), field.begin(), field.end());
}

// The record's CRC-32 of every byte before it, added at its end.
std::vector<uint8_t> sealed(std::vector<uint8_t> record) {
    put32(record, crc32(record));
    return record;
}
std::string data_folder() { return "C:\\BRAVINOX\\data"; }

class FileCommit : public datafiles_test::DataDir {
protected:
    // Each file of the set holds its own size of one fill byte (old 1, new 2).
    void write_old_set() const {
        for (size_t i = 0; i < std::size(kNames); ++i) write(std::string("data/") + kNames[i], bytes(i, kOld));
    }
    static std::vector<uint8_t> bytes(size_t i, uint8_t fill) { return std::vector<uint8_t>(100 + 10 * i, fill); }
    static std::vector<FileImage> new_set() {
        std::vector<FileImage> files;
        for (size_t i = 0; i < std::size(kNames); ++i) files.push_back({dos_path(kNames[i]), bytes(i, kNew)});
        return files;
    }
    // kOld or kNew when every file of the set holds that set's bytes, 0 for a mix.
    uint8_t set_on_disk() const {
        uint8_t seen = 0;
        for (size_t i = 0; i < std::size(kNames); ++i) {
            const std::vector<uint8_t> file = read(std::string("data/") + kNames[i]);
            const uint8_t fill = file == bytes(i, kOld) ? kOld : file == bytes(i, kNew) ? kNew : 0;
            if (fill == 0 || (seen != 0 && fill != seen)) return 0;
            seen = fill;
        }
        return seen;
    }
    bool has_record() const { return has("data/commit.rec"); }
    // The host's file of the name: another one once the name was renamed over again.
    ino_t inode_of(const std::string& name) const {
        struct stat status {};
        return ::stat((dir_.folder() / name).c_str(), &status) == 0 ? status.st_ino : 0;
    }
    void arm(DosReplaceFault fault, uint32_t replaces_before) {
        machine_->dos.replace_fault = fault;
        machine_->dos.replaces_before_fault = replaces_before;
    }
    void disarm() { machine_->dos.replace_fault = DosReplaceFault::none; }
};

TEST_F(FileCommit, TheSetIsRenamedInOrderAndTheRecordRemovedLast) {
    write_old_set();
    const auto result = datafiles::replace_files_together(new_set(), datafiles::CommitOperation::setup_save);
    EXPECT_TRUE(result.committed);
    EXPECT_TRUE(result.waiting.empty());
    EXPECT_EQ(set_on_disk(), kNew);
    EXPECT_FALSE(has_record());
    EXPECT_EQ(data_folder_names(), (std::vector<std::string>{"groups.dat", "mem.dat", "setup.dat", "values.def"}));
}

// The record's bytes as the header of whole_files.h gives them.
TEST_F(FileCommit, TheRecordNamesEachFileWithTheLengthAndCrcOfItsCopy) {
    write_old_set();
    arm(DosReplaceFault::fail, 1);  // the record is renamed into place, then no file
    const auto result = datafiles::replace_files_together(new_set(), datafiles::CommitOperation::setup_save);
    ASSERT_TRUE(result.committed);
    const std::vector<uint8_t> record = read("data/commit.rec");
    constexpr size_t kStep = 73;
    ASSERT_EQ(record.size(), 11u + 4 * kStep + 4);
    EXPECT_EQ(std::string(record.begin(), record.begin() + 8), "COMMIT 3");
    EXPECT_EQ(datafiles_test::u16_at(record, 8), 4);
    EXPECT_EQ(record[10], 1);  // the fixture setup's save
    const size_t second = 11 + kStep;
    EXPECT_EQ(record[second], 1);  // a rename
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(record.data() + second + 1)), "groups.$$$");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(record.data() + second + 33)), "groups.dat");
    EXPECT_EQ(datafiles_test::i32_at(record, second + 65), 110);
    // CRC-32 of 110 bytes of 2.
    EXPECT_EQ(static_cast<uint32_t>(datafiles_test::i32_at(record, second + 69)), crc32(std::vector<uint8_t>(110, kNew)));
}

// A record an earlier version wrote ("COMMIT 1", a 13-byte name per file)
// is finished as it always was.
TEST_F(FileCommit, ARecordOfTheFirstLayoutIsFinished) {
    write_old_set();
    std::vector<uint8_t> record = {'C', 'O', 'M', 'M', 'I', 'T', ' ', '1', 1, 0};
    put_field(record, "groups.dat", 13);
    const std::vector<uint8_t> copy = bytes(1, kNew);
    write("data/groups.$$$", copy);
    put32(record, static_cast<uint32_t>(copy.size()));
    put32(record, crc32(copy));
    write("data/commit.rec", sealed(record));
    EXPECT_TRUE(datafiles::finish_recorded_commit(data_folder()).empty());
    EXPECT_EQ(read("data/groups.dat"), copy);
    EXPECT_FALSE(has_record());
}

// A record of the second layout ("COMMIT 2", no operation byte) is
// finished too; a file that waits is named as an earlier save's or load's.
TEST_F(FileCommit, ARecordOfTheSecondLayoutIsFinishedAndItsWaitingFilesNamed) {
    write_old_set();
    const std::vector<uint8_t> copy = bytes(1, kNew);
    write("data/groups.$$$", copy);
    std::vector<uint8_t> record = {'C', 'O', 'M', 'M', 'I', 'T', ' ', '2', 1, 0, 1};
    put_field(record, "groups.$$$", 32);
    put_field(record, "groups.dat", 32);
    put32(record, static_cast<uint32_t>(copy.size()));
    put32(record, crc32(copy));
    write("data/commit.rec", sealed(record));
    std::filesystem::remove(dir_.folder() / "data" / "groups.dat");
    std::filesystem::create_directories(dir_.folder() / "data" / "groups.dat");
    const std::vector<datafiles::WaitingFile> waiting = datafiles::finish_recorded_commit(data_folder());
    ASSERT_EQ(waiting.size(), 1u);
    EXPECT_EQ(datafiles::waiting_file_text(waiting.front()),
              "NOT YET REPLACED BY AN EARLIER SAVE OR LOAD (FOLDER IN THE WAY)");
    std::filesystem::remove(dir_.folder() / "data" / "groups.dat");
    EXPECT_TRUE(datafiles::finish_recorded_commit(data_folder()).empty());
    EXPECT_EQ(read("data/groups.dat"), copy);
    EXPECT_FALSE(has_record());
}

// A file whose name (or its new copy's) is longer than a record's path
// field is never committed under a cut name.
TEST_F(FileCommit, ANameLongerThanTheRecordHoldsIsRefusedNotCut) {
    write_old_set();
    std::vector<FileImage> files = new_set();
    std::string long_name(40, 'a');
    long_name += ".dat";
    files.push_back({dos_path(long_name), bytes(0, kNew)});
    const auto result = datafiles::replace_files_together(files, datafiles::CommitOperation::setup_save);
    EXPECT_FALSE(result.committed);
    EXPECT_EQ(set_on_disk(), kOld);
    EXPECT_FALSE(has_record());
}

// Moves between the folder and a folder in it, with removals, are one
// commit too: a stop at any rename leaves, after the start, the old files
// and the old backup, or the new ones, and the removed file gone only with
// the new set.
TEST_F(FileCommit, MovesIntoASubfolderWithRemovalsAreOneCommit) {
    const auto lay_out = [this] {
        std::filesystem::remove_all(dir_.folder() / "data");
        std::filesystem::create_directories(dir_.folder() / "data" / "backup");
        write_old_set();
        write("data/backup/mem.dat", std::vector<uint8_t>(7, kOld));
        write("data/backup/older.dat", std::vector<uint8_t>(9, kOld));
        write("data/MEM.DA", bytes(0, kNew));
        write("data/backup/MEM.DA", std::vector<uint8_t>(7, kNew));
    };
    const std::vector<datafiles::FileMove> moves = {
        {dos_path("backup\\MEM.DA"), dos_path("backup\\mem.dat")},
        {{}, dos_path("backup\\older.dat")},
        {dos_path("MEM.DA"), dos_path("mem.dat")},
    };
    const uint32_t renames = 3;  // the record, then two files
    for (uint32_t k = 0; k <= renames; ++k) {
        lay_out();
        arm(DosReplaceFault::stop, k);
        const std::optional<int> code = rig::run_catching_exit([&] { datafiles::commit_file_moves(data_folder(), moves, datafiles::CommitOperation::show_load); });
        disarm();
        EXPECT_EQ(code.has_value(), k < renames) << k;
        EXPECT_TRUE(datafiles::finish_recorded_commit(data_folder()).empty());
        const bool now_new = k >= 1;
        EXPECT_EQ(read("data/mem.dat"), bytes(0, now_new ? kNew : kOld)) << k;
        EXPECT_EQ(read("data/backup/mem.dat"), std::vector<uint8_t>(7, now_new ? kNew : kOld)) << k;
        EXPECT_EQ(has("data/backup/older.dat"), !now_new) << k;
        EXPECT_FALSE(has_record());
    }
    // Paths outside the folder, or two folders deep, make no commit.
    lay_out();
    const std::vector<datafiles::FileMove> outside = {{"C:\\BRAVINOX\\MEM.DA", dos_path("mem.dat")}};
    EXPECT_FALSE(datafiles::commit_file_moves(data_folder(), outside, datafiles::CommitOperation::show_load).committed);
    const std::vector<datafiles::FileMove> deep = {{dos_path("a\\b\\MEM.DA"), dos_path("mem.dat")}};
    EXPECT_FALSE(datafiles::commit_file_moves(data_folder(), deep, datafiles::CommitOperation::show_load).committed);
    EXPECT_EQ(read("data/mem.dat"), bytes(0, kOld));
}

// A stop at any rename: after the start's finishing the set is whole, old
// when the record was not yet in place, new from then on.
TEST_F(FileCommit, AStopAfterAnyRenameLeavesTheOldSetOrTheNewOneAfterTheNextStart) {
    const size_t renames = std::size(kNames) + 1;  // the record, then each file
    for (uint32_t k = 0; k <= renames; ++k) {
        for (const auto& entry : std::filesystem::directory_iterator(dir_.folder() / "data")) {
            std::filesystem::remove(entry.path());
        }
        write_old_set();
        arm(DosReplaceFault::stop, k);
        const std::optional<int> code = rig::run_catching_exit([] { datafiles::replace_files_together(new_set(), datafiles::CommitOperation::setup_save); });
        disarm();
        EXPECT_EQ(code.has_value(), k < renames) << "stop after rename " << k;
        EXPECT_EQ(has_record(), k >= 1 && k < renames) << "stop after rename " << k;
        EXPECT_TRUE(datafiles::finish_recorded_commit(data_folder()).empty());
        EXPECT_EQ(set_on_disk(), k == 0 ? kOld : kNew) << "stop after rename " << k;
        EXPECT_FALSE(has_record());
        EXPECT_FALSE(has("data/commit.$$$"));
    }
}

// Renames that fail from the k-th on: once the record is in place the set
// is saved and the rest waits, named with its reason; the next start
// finishes it. Before that nothing was touched and the copies are gone.
TEST_F(FileCommit, RenamesThatFailWaitForTheNextStartOnceTheRecordIsInPlace) {
    const size_t renames = std::size(kNames) + 1;
    for (uint32_t k = 0; k < renames; ++k) {
        for (const auto& entry : std::filesystem::directory_iterator(dir_.folder() / "data")) {
            std::filesystem::remove(entry.path());
        }
        write_old_set();
        arm(DosReplaceFault::fail, k);
        const auto result = datafiles::replace_files_together(new_set(), datafiles::CommitOperation::setup_save);
        EXPECT_EQ(result.committed, k >= 1) << "fail from rename " << k;
        std::vector<std::string> waiting;
        for (const auto& file : result.waiting) {
            waiting.push_back(datafiles::shown_file_name(file.path));
            EXPECT_EQ(file.reason, DosReplaceError::disk_error);
        }
        std::vector<std::string> expected;
        for (size_t i = k == 0 ? std::size(kNames) : k - 1; i < std::size(kNames); ++i) {
            expected.push_back(datafiles::shown_file_name(kNames[i]));
        }
        EXPECT_EQ(waiting, expected) << "fail from rename " << k;
        if (k == 0) {
            EXPECT_EQ(set_on_disk(), kOld);
            EXPECT_EQ(data_folder_names(), (std::vector<std::string>{"groups.dat", "mem.dat", "setup.dat", "values.def"}));
            continue;
        }
        // The same start again, the disk still failing: still waiting, record
        // kept; the renames made wait too, as they are made again.
        EXPECT_EQ(datafiles::finish_recorded_commit(data_folder()).size(), std::size(kNames));
        EXPECT_TRUE(has_record());
        disarm();
        EXPECT_TRUE(datafiles::finish_recorded_commit(data_folder()).empty());
        EXPECT_EQ(set_on_disk(), kNew) << "fail from rename " << k;
        EXPECT_FALSE(has_record());
    }
}

// A folder in the way of one file: the commit is made, that file waits and
// nothing else may replace it, neither a whole-file write nor another
// commit, until the folder is gone; then the recorded copy goes in.
TEST_F(FileCommit, AFileThatWaitsIsReplacedByNothingElseUntilItsCommitIsFinished) {
    write_old_set();
    remove("data/groups.dat");
    std::filesystem::create_directories(dir_.folder() / "data" / "groups.dat");
    const auto result = datafiles::replace_files_together(new_set(), datafiles::CommitOperation::setup_save);
    ASSERT_TRUE(result.committed);
    ASSERT_EQ(result.waiting.size(), 1u);
    EXPECT_EQ(datafiles::shown_file_name(result.waiting[0].path), "GROUPS.DAT");
    EXPECT_EQ(result.waiting[0].reason, DosReplaceError::folder);
    EXPECT_STREQ(datafiles::replace_error_text(result.waiting[0].reason), "FOLDER IN THE WAY");
    EXPECT_EQ(read("data/setup.dat"), bytes(3, kNew));

    EXPECT_FALSE(datafiles::replace_file(dos_path("groups.dat"), std::vector<uint8_t>(5, 9)));
    EXPECT_EQ(read("data/groups.$$$"), bytes(1, kNew)) << "the recorded copy is kept";
    const auto second = datafiles::replace_files_together(new_set(), datafiles::CommitOperation::setup_save);
    EXPECT_FALSE(second.committed);
    ASSERT_EQ(second.waiting.size(), 1u);
    EXPECT_EQ(read("data/groups.$$$"), bytes(1, kNew));
    // Another file of the folder is replaced as ever.
    EXPECT_TRUE(datafiles::replace_file(dos_path("mem.dat"), bytes(0, kNew)));

    std::filesystem::remove(dir_.folder() / "data" / "groups.dat");
    EXPECT_TRUE(datafiles::replace_file(dos_path("groups.dat"), std::vector<uint8_t>(5, 9)));
    EXPECT_EQ(read("data/groups.dat"), std::vector<uint8_t>(5, 9));
    EXPECT_FALSE(has_record());
}

// A copy that is not the recorded one (its length or bytes differ) came
// after the recorded copy was renamed: it is never put over the file. A
// record that is not whole names nothing; it is kept as a copy.
TEST_F(FileCommit, OnlyTheRecordedCopiesAreRenamedByTheStart) {
    write_old_set();
    arm(DosReplaceFault::fail, 1);
    ASSERT_TRUE(datafiles::replace_files_together(new_set(), datafiles::CommitOperation::setup_save).committed);
    disarm();
    write("data/mem.$$$", bytes(0, 7));   // same length, other bytes
    write("data/groups.$$$", std::vector<uint8_t>(3, kNew));  // other length
    EXPECT_TRUE(datafiles::finish_recorded_commit(data_folder()).empty());
    EXPECT_EQ(read("data/mem.dat"), bytes(0, kOld));
    EXPECT_EQ(read("data/groups.dat"), bytes(1, kOld));
    EXPECT_EQ(read("data/values.def"), bytes(2, kNew));
    EXPECT_EQ(read("data/setup.dat"), bytes(3, kNew));

    write_old_set();
    arm(DosReplaceFault::fail, 1);
    ASSERT_TRUE(datafiles::replace_files_together(new_set(), datafiles::CommitOperation::setup_save).committed);
    disarm();
    std::vector<uint8_t> record = read("data/commit.rec");
    record[12] ^= 1;
    write("data/commit.rec", record);
    EXPECT_TRUE(datafiles::finish_recorded_commit(data_folder()).empty());
    EXPECT_EQ(set_on_disk(), kOld);
    EXPECT_FALSE(has_record());
    EXPECT_EQ(read("data/commit.k01"), record);
}

// A file renamed into place whose folder can't be committed after it: the
// name holds the new file (the writer's tables keep it). A commit record
// renamed so commits nothing: it goes again, with the new copies, so that
// a power cut can't keep some renames and lose the record; the set stays
// the old one.
TEST_F(FileCommit, AFolderNotCommittedAfterARenameKeepsTheFileAndCommitsNoRecord) {
    write_old_set();
    machine_->dos.directory_commit_fails = true;
    const auto result = datafiles::replace_files_together(new_set(), datafiles::CommitOperation::setup_save);
    EXPECT_FALSE(result.committed);
    EXPECT_TRUE(result.waiting.empty());
    EXPECT_EQ(set_on_disk(), kOld);
    EXPECT_FALSE(has_record());
    EXPECT_FALSE(has("data/setup.$$$"));
    EXPECT_TRUE(datafiles::replace_file(dos_path("values.def"), std::vector<uint8_t>(4, 3)));
    EXPECT_EQ(read("data/values.def"), std::vector<uint8_t>(4, 3));
    machine_->dos.directory_commit_fails = false;
    EXPECT_TRUE(datafiles::replace_files_together(new_set(), datafiles::CommitOperation::setup_save).committed);
    EXPECT_EQ(set_on_disk(), kNew);
    EXPECT_FALSE(has_record());
}

// The folder commit after one step fails once, as a disk that reports a
// failed write of a folder and then holds it as written: commits 0 (the
// record's own rename) to 4 (each file's rename), 5 (before the record
// goes) and 6 (after). A rename whose folder commit failed keeps the
// record, though the folder's next commit succeeds: a power cut that loses
// that rename leaves its new copy and the old file, which the next start
// puts right from the record; a start that finds the renames made makes
// them again.
TEST_F(FileCommit, ARenameWhoseFolderCommitFailsKeepsTheRecordForTheNextStart) {
    struct Case {
        int32_t failing_commit;
        bool committed;
        bool record_kept;
    };
    const Case cases[] = {{0, false, false}, {1, true, true}, {2, true, true}, {3, true, true},
                          {4, true, true},   {5, true, true}, {6, true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE("folder commit " + std::to_string(c.failing_commit) + " fails");
        for (const auto& entry : std::filesystem::directory_iterator(dir_.folder() / "data")) {
            std::filesystem::remove(entry.path());
        }
        write_old_set();
        machine_->dos.directory_commits_before_fault = c.failing_commit;
        const auto result = datafiles::replace_files_together(new_set(), datafiles::CommitOperation::setup_save);
        machine_->dos.directory_commits_before_fault = -1;
        EXPECT_EQ(result.committed, c.committed);
        EXPECT_TRUE(result.waiting.empty());
        EXPECT_EQ(set_on_disk(), c.committed ? kNew : kOld);
        EXPECT_EQ(has_record(), c.record_kept);
        if (c.failing_commit >= 1 && c.failing_commit <= 4) {
            // The power cut: the disk never held that rename.
            const size_t lost = static_cast<size_t>(c.failing_commit - 1);
            write(std::string("data/") + kNames[lost], bytes(lost, kOld));
            write("data/" + std::filesystem::path(kNames[lost]).stem().string() + ".$$$", bytes(lost, kNew));
        }
        const auto start = datafiles::finish_work_records(data_folder());
        EXPECT_TRUE(start.waiting.empty());
        EXPECT_EQ(set_on_disk(), c.committed ? kNew : kOld);
        EXPECT_FALSE(has_record());
        if (c.record_kept) {
            ASSERT_EQ(start.notes.size(), 1u);
            // Every rename found made is made again before the record goes.
            EXPECT_EQ(start.notes[0].text, "THE LAST SETUP SAVE WAS FINISHED AT THIS START");
        }
    }
}

// A rename whose folder commit failed may be lost at a power cut though a
// later commit of the folder succeeds, so the record goes only once that
// rename is made again. After the failed commit (of each file's rename),
// the record is finished by a start, by a single file of the folder
// replaced, or by a second set committed; then a power cut loses the
// failed rename unless it was made again (its file is another file on
// the host then). The next start finds the new set whole.
TEST_F(FileCommit, ARenameWhoseFolderCommitFailedIsMadeAgainBeforeItsRecordGoes) {
    const std::vector<FileImage> second_set = {{dos_path("transp.dat"), std::vector<uint8_t>(7, 5)},
                                               {dos_path("cuemem.dat"), std::vector<uint8_t>(9, 5)}};
    const struct {
        const char* finisher;
        std::function<void()> finish;
    } finishers[] = {
        {"a start", [] { EXPECT_TRUE(datafiles::finish_work_records(data_folder()).waiting.empty()); }},
        {"a single file replaced",
         [] { EXPECT_TRUE(datafiles::replace_file(dos_path("curve.dat"), std::vector<uint8_t>(3, 5))); }},
        {"a second set committed",
         [&] {
             const auto second = datafiles::replace_files_together(second_set, datafiles::CommitOperation::setup_save);
             EXPECT_TRUE(second.committed);
             EXPECT_TRUE(second.not_on_disk.empty());
         }},
    };
    for (const auto& finisher : finishers) {
        for (int32_t failing_commit = 1; failing_commit <= 4; ++failing_commit) {
            SCOPED_TRACE(std::string(finisher.finisher) + " after folder commit " + std::to_string(failing_commit) +
                         " failed");
            for (const auto& entry : std::filesystem::directory_iterator(dir_.folder() / "data")) {
                std::filesystem::remove(entry.path());
            }
            write_old_set();
            const size_t lost = static_cast<size_t>(failing_commit - 1);
            const std::string file = std::string("data/") + kNames[lost];
            machine_->dos.directory_commits_before_fault = failing_commit;
            const auto result = datafiles::replace_files_together(new_set(), datafiles::CommitOperation::setup_save);
            machine_->dos.directory_commits_before_fault = -1;
            ASSERT_TRUE(result.committed);
            EXPECT_EQ(datafiles::shown_file_name(result.not_on_disk), datafiles::shown_file_name(kNames[lost]));
            ASSERT_TRUE(has_record());
            const ino_t renamed_inode = inode_of(file);

            finisher.finish();
            EXPECT_FALSE(has_record());
            if (inode_of(file) == renamed_inode) {
                // The power cut: the disk never held the rename that failed.
                write(file, bytes(lost, kOld));
                write("data/" + std::filesystem::path(kNames[lost]).stem().string() + ".$$$", bytes(lost, kNew));
            }
            datafiles::finish_work_records(data_folder());
            EXPECT_EQ(set_on_disk(), kNew);
            EXPECT_FALSE(has_record());
        }
    }
}

// The rename made again fails its folder commit too: the record stays and
// the file waits with it (a second set is refused), until a finishing
// whose folder commit succeeds.
TEST_F(FileCommit, ARenameMadeAgainWhoseFolderCommitFailsKeepsTheRecord) {
    write_old_set();
    machine_->dos.directory_commits_before_fault = 2;  // groups.dat's rename
    ASSERT_TRUE(datafiles::replace_files_together(new_set(), datafiles::CommitOperation::setup_save).committed);
    machine_->dos.directory_commits_before_fault = 1;  // mem.dat made again, then groups.dat's
    const auto second = datafiles::replace_files_together(new_set(), datafiles::CommitOperation::setup_save);
    machine_->dos.directory_commits_before_fault = -1;
    EXPECT_FALSE(second.committed);
    ASSERT_EQ(second.waiting.size(), 1u);
    EXPECT_EQ(datafiles::shown_file_name(second.waiting[0].path), "GROUPS.DAT");
    EXPECT_EQ(datafiles::waiting_file_text(second.waiting[0]), "NOT YET REPLACED BY THE LAST SETUP SAVE (MAY NOT BE ON THE DISK)");
    EXPECT_TRUE(has_record());
    EXPECT_FALSE(has("data/groups.$$$"));
    EXPECT_EQ(set_on_disk(), kNew);

    const auto start = datafiles::finish_work_records(data_folder());
    EXPECT_TRUE(start.waiting.empty());
    ASSERT_EQ(start.notes.size(), 1u);
    EXPECT_EQ(start.notes[0].text, "THE LAST SETUP SAVE WAS FINISHED AT THIS START");
    EXPECT_FALSE(has_record());
    EXPECT_EQ(set_on_disk(), kNew);
}

}  // namespace

// ---------------------------------------------------------------- records the start refuses

namespace hostile {

namespace fs = std::filesystem;

// One entry of drive C: or of another host folder, as a start may change it.
struct Entry {
    fs::file_type type = fs::file_type::none;
    std::vector<uint8_t> bytes;  // a file's
    std::string target;          // a link's
    bool operator==(const Entry&) const = default;
};
using Tree = std::map<std::string, Entry>;

// Every entry under the folder, links not followed.
Tree tree_of(const fs::path& root) {
    Tree tree;
    std::error_code error;
    for (auto it = fs::recursive_directory_iterator(root, error); !error && it != fs::recursive_directory_iterator();
         it.increment(error)) {
        Entry entry;
        entry.type = it->symlink_status().type();
        if (entry.type == fs::file_type::regular) {
            entry.bytes = rig::read_host_file(it->path());
        } else if (entry.type == fs::file_type::symlink) {
            entry.target = fs::read_symlink(it->path()).string();
        }
        tree[it->path().lexically_relative(root).generic_string()] = entry;
    }
    return tree;
}

std::vector<uint8_t> text_bytes(const std::string& text) { return {text.begin(), text.end()}; }

struct Step {
    uint8_t kind = 1;  // 1 a rename, 2 a removal
    std::string from;
    std::string to;
    std::vector<uint8_t> copy;  // the new copy's bytes, for its length and CRC-32
    std::optional<uint32_t> recorded_length = std::nullopt;  // a length other than the copy's
    std::optional<uint32_t> recorded_crc = std::nullopt;     // the CRC-32 of a copy not held here
};

constexpr uint8_t kShowLoad = 3;
constexpr uint8_t kListSave = 9;

// A commit record of the current layout (the show load's, or another
// operation's) or, with layout '2', of the one before.
std::vector<uint8_t> commit_record(const std::vector<Step>& steps, char layout = '3', uint8_t operation = kShowLoad) {
    std::vector<uint8_t> record = text_bytes(std::string("COMMIT ") + layout);
    record.push_back(static_cast<uint8_t>(steps.size()));
    record.push_back(static_cast<uint8_t>(steps.size() >> 8));
    if (layout == '3') record.push_back(operation);
    for (const Step& step : steps) {
        record.push_back(step.kind);
        put_field(record, step.from, 32);
        put_field(record, step.to, 32);
        put32(record, step.recorded_length.value_or(static_cast<uint32_t>(step.copy.size())));
        put32(record, step.recorded_crc.value_or(step.copy.empty() ? 0 : crc32(step.copy)));
    }
    return sealed(record);
}

// The first layout: the file's name, its new copy NAME.$$$ beside it.
std::vector<uint8_t> first_layout_record(const std::string& name, const std::vector<uint8_t>& copy) {
    std::vector<uint8_t> record = text_bytes("COMMIT 1");
    record.push_back(1);
    record.push_back(0);
    put_field(record, name, 13);
    put32(record, static_cast<uint32_t>(copy.size()));
    put32(record, crc32(copy));
    return sealed(record);
}

// An intent to write new_bytes over old_bytes at the position of the named file.
std::vector<uint8_t> intent(const std::string& name, uint32_t position, const std::vector<uint8_t>& old_bytes,
                            const std::vector<uint8_t>& new_bytes) {
    std::vector<uint8_t> record = text_bytes("ENTRY 01");
    put_field(record, name, 13);
    put32(record, position);
    record.push_back(static_cast<uint8_t>(new_bytes.size()));
    record.push_back(0);
    record.insert(record.end(), old_bytes.begin(), old_bytes.end());
    record.insert(record.end(), new_bytes.begin(), new_bytes.end());
    return sealed(record);
}

const std::vector<uint8_t> kOutside = text_bytes("OUTSIDE THE PROGRAM DIRECTORY");
const std::vector<uint8_t> kHostile = text_bytes("HOSTILE!");

// A program start of its own on the demo program directory and a floppy,
// each start on what the one before left.
// Public throughout: the cases of a table reach it through a reference.
class HostileRecords : public ::testing::Test {
public:
    void TearDown() override { rig_.reset(); }

    void start() {
        rig_.reset();
        rig::reset_global_state();
        rig_ = std::make_unique<rig::Rig>();
        rig_->machine().dos.drive_a_root = floppy_.path();
        rig::start_console(*rig_, dir_);
        ASSERT_FALSE(rig_->finished());
        rig_->run_ms(10);
    }
    void tap(int16_t key) {
        rig_->press(key);
        rig_->run_ms(60);
    }
    // SAVE or LOAD held past its second, 1 (a show folder) or 2 (the
    // floppy), the name typed and ENTER.
    void show_dialog(int16_t key, const std::string& name, int medium) {
        rig_->hold(key, 1100);
        rig_->release(key, 60);
        tap(runtime::keys::digit_key(medium));
        for (size_t i = 0; i < datafiles::kShowNameChars; ++i) tap(runtime::keys::KEY_BACK);
        rig_->type(name);
        rig_->run_ms(60);
        tap(runtime::keys::KEY_ENTER);
    }
    bool said(const std::string& report) const {
        const std::vector<std::string>& reports = datafiles::load_reports();
        return std::find(reports.begin(), reports.end(), report) != reports.end();
    }
    void type_number(int n) {
        for (const char c : std::to_string(n)) rig_->press(runtime::keys::digit_key(c - '0'));
    }
    // DIMMER 12 AT percent ENTER, then TO-MEM n and ENTER held until the
    // message line shows the text (empty: until the store is done); true
    // when it did.
    bool store_memory(int n, int percent, const std::string& message = {}) {
        using namespace runtime::keys;
        rig_->press(KEY_DIMMER);
        type_number(12);
        rig_->press(KEY_EDIT_VALUE);
        type_number(percent);
        rig_->press(KEY_ENTER);
        rig_->run_ms(50);
        rig_->press(KEY_TO_MEM);
        rig_->run_ms(20);
        type_number(n);
        rig_->hold(KEY_ENTER);
        const bool seen = message.empty() || rig_->run_until([&] { return ui::current_message() == message; }, 3000);
        rig_->release(KEY_ENTER, 100);
        return seen;
    }
    // The item count of memory n on disk (its mem.dat index entry).
    int32_t memory_count_on_disk(int n) const {
        const std::vector<uint8_t> mem = dir_.read_file("data/mem.dat");
        const auto at = static_cast<size_t>(datafiles::index_position(datafiles::kMemoryFile, n)) + 29;
        return at + 4 <= mem.size() ? datafiles_test::i32_at(mem, at) : -1;
    }
    // A whole LOAD of a show, internal (1) or from the floppy (2), until the
    // console runs the loaded show.
    void load_show(const std::string& name, int medium) {
        show_dialog(runtime::keys::KEY_LOAD, name, medium);
        const uint64_t passes = runtime::main_loop_passes;
        rig_->run_until(
            [&] { return rig_->finished() || (runtime::restart_requested == 0 && runtime::main_loop_passes > passes + 1); },
            60'000);
    }
    // A SAVE of the show, internal (1) or to the floppy (2), optimized or not.
    void save_show(const std::string& name, int medium, bool optimize = false) {
        show_dialog(runtime::keys::KEY_SAVE, name, medium);
        rig_->run_ms(400);
        tap(optimize ? runtime::keys::KEY_ENTER : runtime::keys::KEY_ESC);
        rig_->run_ms(2000);
    }
    // A SAVE to the floppy over an archive of the name, UPDATE answered yes,
    // not optimized.
    void update_floppy_show(const std::string& name) {
        show_dialog(runtime::keys::KEY_SAVE, name, 2);
        rig_->run_ms(400);
        tap(runtime::keys::KEY_ENTER);
        rig_->run_ms(400);
        tap(runtime::keys::KEY_ESC);
        rig_->run_ms(2000);
    }
    fs::path c() const { return dir_.drive_c(); }
    fs::path program() const { return dir_.folder(); }

    void put(const fs::path& path, const std::vector<uint8_t>& bytes) const {
        fs::create_directories(path.parent_path());
        std::ofstream out(path, std::ios::binary);
        if (!bytes.empty()) out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    std::vector<uint8_t> bytes_of(const fs::path& path) const { return rig::read_host_file(path); }

    rig::ProgramDir dir_ = rig::ProgramDir::demo();
    rig::TempDir floppy_;
    std::unique_ptr<rig::Rig> rig_;
};

struct HostileCase {
    const char* what;
    // Lays out the record and what it aims at (c: drive C:, p: the program directory).
    std::function<void(HostileRecords&, const fs::path& c, const fs::path& p)> lay_out;
    const char* record;  // under the program directory
    const char* kept;    // where the start keeps it
    std::string report;  // what the start says
    const char* removed = nullptr;  // a work file laid out that the start removes as left over
};

// A case by what it lays out, in a failure's message.
void PrintTo(const HostileCase& hostile_case, std::ostream* out) { *out << hostile_case.what; }

// The program directory as a start on the demo one (with a colour library
// folder) leaves it: every file a start makes is there. Started once in a
// test program and laid out again for each case.
const Tree& started_tree(HostileRecords& t) {
    static Tree started;
    if (started.empty()) {
        fs::create_directories(t.program() / "lib/rgb");
        t.start();
        if (!::testing::Test::HasFatalFailure()) started = tree_of(t.c());
        t.rig_.reset();
    }
    return started;
}

// Drive C: of the test holding exactly the tree.
void lay_out_tree(HostileRecords& t, const Tree& tree) {
    fs::remove_all(t.c());
    fs::create_directories(t.c());
    for (const auto& [name, entry] : tree) {
        if (entry.type == fs::file_type::directory) fs::create_directories(t.c() / name);
        if (entry.type == fs::file_type::regular) t.put(t.c() / name, entry.bytes);
    }
}

// The case laid out on a program directory that started once, then a
// start: the disk as it was but the record set aside under its kept name,
// and the start's report said.
void expect_refused(HostileRecords& t, const HostileCase& hostile_case) {
    const Tree& started = started_tree(t);
    ASSERT_FALSE(started.empty()) << "the first start failed";
    lay_out_tree(t, started);
    hostile_case.lay_out(t, t.c(), t.program());
    Tree expected = tree_of(t.c());
    const std::string record = std::string("BRAVINOX/") + hostile_case.record;
    const std::string kept = std::string("BRAVINOX/") + hostile_case.kept;
    ASSERT_EQ(expected.count(record), 1u);
    expected[kept] = expected[record];
    expected.erase(record);
    if (hostile_case.removed != nullptr) expected.erase(std::string("BRAVINOX/") + hostile_case.removed);
    ASSERT_NO_FATAL_FAILURE(t.start());
    const Tree found = tree_of(t.c());
    for (const auto& [name, entry] : found) EXPECT_TRUE(expected.count(name) == 1 && expected[name] == entry) << name;
    for (const auto& [name, entry] : expected) EXPECT_EQ(found.count(name), 1u) << name << " is gone";
    const std::vector<std::string>& reports = datafiles::load_reports();
    EXPECT_NE(std::find(reports.begin(), reports.end(), hostile_case.report), reports.end())
        << "the start said: " << ::testing::PrintToString(reports);
}

// Each case a test of its own (its shard's): named by its place in its
// table and the words of what it lays out.
class HostileRecordCase : public HostileRecords, public ::testing::WithParamInterface<HostileCase> {};

std::string case_name(const ::testing::TestParamInfo<HostileCase>& info) {
    std::string name = info.index < 10 ? "0" : "";
    name += std::to_string(info.index);
    bool word_start = true;
    for (const char* c = info.param.what; *c != 0; ++c) {
        const bool alnum = (*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z') || (*c >= '0' && *c <= '9');
        if (alnum && word_start) name += '_';
        if (alnum) name += *c;
        word_start = !alnum;
    }
    return name;
}

}  // namespace hostile

using hostile::HostileCase;
using hostile::HostileRecords;
using hostile::Step;

// Each record the start can't trust, on a program directory that started
// once: the start changes nothing on drive C: nor through a link (no file
// outside the program directory written or removed, no file grown, none
// written that is not written in place), keeps the record as NAME.Knn and
// says so.
std::vector<HostileCase> untrusted_records() {
    namespace fs = std::filesystem;
    using hostile::commit_record;
    using hostile::intent;
    using hostile::kHostile;
    using hostile::kOutside;
    const std::string outside_commit =
        "DATA\\COMMIT.REC: NAMES A FILE OUTSIDE ITS FOLDER, REFUSED, COPY IN COMMIT.K01";
    const std::string outside_intent =
        "DATA\\ENTRY.REC: NAMES A FILE OUTSIDE ITS FOLDER, REFUSED, COPY IN ENTRY.K01";
    const std::vector<uint8_t> mem_copy(64, 7);
    // The first bytes of a file, as an intent's old bytes.
    const auto head = [](const std::vector<uint8_t>& bytes) {
        return std::vector<uint8_t>(bytes.begin(), bytes.begin() + 8);
    };
    const std::vector<HostileCase> cases = {
        {"a rename from ../../v over mem.dat",
         [](HostileRecords& t, const fs::path& c, const fs::path& p) {
             t.put(c / "v", kOutside);
             t.put(p / "data/commit.rec", commit_record({{1, "../../v", "mem.dat", kOutside}}));
         },
         "data/commit.rec", "data/commit.k01", outside_commit},
        {"a new copy renamed over ../../v",
         [=](HostileRecords& t, const fs::path& c, const fs::path& p) {
             t.put(c / "v", kOutside);
             t.put(p / "data/mem.new", mem_copy);
             t.put(p / "data/commit.rec", commit_record({{1, "mem.new", "../../v", mem_copy}}));
         },
         "data/commit.rec", "data/commit.k01", outside_commit},
        {"a removal of ../../w",
         [](HostileRecords& t, const fs::path& c, const fs::path& p) {
             t.put(c / "w", kOutside);
             t.put(p / "data/commit.rec", commit_record({{2, "", "../../w", {}}}));
         },
         "data/commit.rec", "data/commit.k01", outside_commit},
        {"sub/../../v inside one step",
         [](HostileRecords& t, const fs::path& c, const fs::path& p) {
             t.put(c / "v", kOutside);
             t.put(p / "data/commit.rec", commit_record({{2, "", "sub/../../v", {}}}));
         },
         "data/commit.rec", "data/commit.k01", outside_commit},
        {"a drive",
         [](HostileRecords& t, const fs::path& c, const fs::path& p) {
             t.put(c / "v", kOutside);
             t.put(p / "data/commit.rec", commit_record({{2, "", "c:\\v", {}}}));
         },
         "data/commit.rec", "data/commit.k01", outside_commit},
        {"the second layout's removal of ../../w",
         [](HostileRecords& t, const fs::path& c, const fs::path& p) {
             t.put(c / "w", kOutside);
             t.put(p / "data/commit.rec", commit_record({{2, "", "../../w", {}}}, '2'));
         },
         "data/commit.rec", "data/commit.k01", outside_commit},
        {"the first layout's ../../v",
         [](HostileRecords& t, const fs::path& c, const fs::path& p) {
             t.put(c / "v", kOutside);
             t.put(c / "v.$$$", kHostile);
             t.put(p / "data/commit.rec", hostile::first_layout_record("../../v", kHostile));
         },
         "data/commit.rec", "data/commit.k01", outside_commit},
        {"a link in data\\ named in the record",
         [](HostileRecords& t, const fs::path& c, const fs::path& p) {
             t.put(c / "v", kOutside);
             fs::create_symlink(c / "v", p / "data/lnk.dat");
             t.put(p / "data/commit.rec", commit_record({{1, "lnk.dat", "mem.dat", kOutside}}));
         },
         "data/commit.rec", "data/commit.k01", outside_commit},
        {"a show folder that is a link",
         [=](HostileRecords& t, const fs::path& c, const fs::path& p) {
             fs::create_directories(c / "elsewhere");
             fs::create_directory_symlink(c / "elsewhere", p / "data/SHOWL");
             t.put(p / "data/mem.new", mem_copy);
             t.put(p / "data/commit.rec", commit_record({{1, "mem.new", "SHOWL\\mem.dat", mem_copy}}));
         },
         "data/commit.rec", "data/commit.k01", outside_commit},
        {"a bad CRC",
         [=](HostileRecords& t, const fs::path&, const fs::path& p) {
             t.put(p / "data/mem.new", mem_copy);
             std::vector<uint8_t> record = commit_record({{1, "mem.new", "mem.dat", mem_copy}});
             record.back() ^= 1;
             t.put(p / "data/commit.rec", record);
         },
         "data/commit.rec", "data/commit.k01",
         "DATA\\COMMIT.REC: NOT WHOLE, REFUSED, COPY IN COMMIT.K01"},
        {"too many steps",
         [](HostileRecords& t, const fs::path&, const fs::path& p) {
             t.put(p / "data/commit.rec",
                   commit_record(std::vector<Step>(datafiles::kMaxCommitSteps + 1, Step{2, "", "groups.dat", {}})));
         },
         "data/commit.rec", "data/commit.k01",
         "DATA\\COMMIT.REC: NOT WHOLE, REFUSED, COPY IN COMMIT.K01"},
        {"a record that is a folder",
         [](HostileRecords&, const fs::path&, const fs::path& p) { fs::create_directory(p / "data/commit.rec"); },
         "data/commit.rec", "data/commit.k01",
         "DATA\\COMMIT.REC: A FOLDER, NOT A RECORD, REFUSED, COPY IN COMMIT.K01"},
        {"a record that is a link",
         [](HostileRecords& t, const fs::path& c, const fs::path& p) {
             t.put(c / "elsewhere/rec", commit_record({{2, "", "groups.dat", {}}}));
             fs::create_symlink(c / "elsewhere/rec", p / "data/commit.rec");
         },
         "data/commit.rec", "data/commit.k01",
         "DATA\\COMMIT.REC: A LINK, NOT A RECORD, REFUSED, COPY IN COMMIT.K01"},
        {"a kept name COMMIT.K01 that is a dangling link",
         [](HostileRecords& t, const fs::path& c, const fs::path& p) {
             fs::create_symlink(c / "made", p / "data/commit.k01");
             t.put(p / "data/commit.rec", kHostile);
         },
         "data/commit.rec", "data/commit.k02",
         "DATA\\COMMIT.REC: NOT WHOLE, REFUSED, COPY IN COMMIT.K02"},
        // The one step outside data\ that a timecode list save may record, the
        // ini file's copy renamed over it, in any other record or shape.
        {"a show load's record renaming the ini file's copy over it",
         [](HostileRecords& t, const fs::path&, const fs::path& p) {
             t.put(p / "bravinox.$$$", kHostile);
             t.put(p / "data/commit.rec", commit_record({{1, "..\\bravinox.$$$", "..\\bravinox.ini", kHostile}}));
         },
         "data/commit.rec", "data/commit.k01", outside_commit},
        {"a list save's record renaming the ini file's copy over another program file",
         [](HostileRecords& t, const fs::path&, const fs::path& p) {
             t.put(p / "bravinox.$$$", kHostile);
             t.put(p / "data/commit.rec",
                   commit_record({{1, "..\\bravinox.$$$", "..\\keyboard.cfg", kHostile}}, '3', hostile::kListSave));
         },
         "data/commit.rec", "data/commit.k01", outside_commit},
        {"a list save's record renaming another program file over the ini file",
         [](HostileRecords& t, const fs::path&, const fs::path& p) {
             t.put(p / "data/commit.rec",
                   commit_record({{1, "..\\keyboard.cfg", "..\\bravinox.ini", t.bytes_of(p / "keyboard.cfg")}}, '3',
                                 hostile::kListSave));
         },
         "data/commit.rec", "data/commit.k01", outside_commit},
        {"a list save's record removing the ini file",
         [](HostileRecords& t, const fs::path&, const fs::path& p) {
             t.put(p / "data/commit.rec", commit_record({{2, "", "..\\bravinox.ini", {}}}, '3', hostile::kListSave));
         },
         "data/commit.rec", "data/commit.k01", outside_commit},
        {"a list save's record naming the ini file with /",
         [](HostileRecords& t, const fs::path&, const fs::path& p) {
             t.put(p / "bravinox.$$$", kHostile);
             t.put(p / "data/commit.rec",
                   commit_record({{1, "../bravinox.$$$", "../bravinox.ini", kHostile}}, '3', hostile::kListSave));
         },
         "data/commit.rec", "data/commit.k01", outside_commit},
        {"a list save's record in lib\\rgb naming the ini file",
         [](HostileRecords& t, const fs::path&, const fs::path& p) {
             t.put(p / "lib/bravinox.$$$", kHostile);
             t.put(p / "lib/rgb/commit.rec",
                   commit_record({{1, "..\\bravinox.$$$", "..\\bravinox.ini", kHostile}}, '3', hostile::kListSave));
         },
         "lib/rgb/commit.rec", "lib/rgb/commit.k01",
         "LIB\\RGB\\COMMIT.REC: NAMES A FILE OUTSIDE ITS FOLDER, REFUSED, COPY IN COMMIT.K01"},
        {"a list save's record while the ini file is a link to a file outside",
         [](HostileRecords& t, const fs::path& c, const fs::path& p) {
             t.put(c / "v", kOutside);
             fs::remove(p / "bravinox.ini");
             fs::create_symlink(c / "v", p / "bravinox.ini");
             t.put(p / "bravinox.$$$", kHostile);
             t.put(p / "data/commit.rec",
                   commit_record({{1, "..\\bravinox.$$$", "..\\bravinox.ini", kHostile}}, '3', hostile::kListSave));
         },
         "data/commit.rec", "data/commit.k01", outside_commit},
        {"an intent naming ../../v",
         [=](HostileRecords& t, const fs::path& c, const fs::path& p) {
             t.put(c / "v", kOutside);
             t.put(p / "data/entry.rec", intent("../../v", 0, head(kOutside), kHostile));
         },
         "data/entry.rec", "data/entry.k01", outside_intent},
        {"lib\\rgb's intent naming ../../../v",
         [=](HostileRecords& t, const fs::path& c, const fs::path& p) {
             t.put(c / "v", kOutside);
             t.put(p / "lib/rgb/entry.rec", intent("../../../v", 0, head(kOutside), kHostile));
         },
         "lib/rgb/entry.rec", "lib/rgb/entry.k01",
         "LIB\\RGB\\ENTRY.REC: NAMES A FILE OUTSIDE ITS FOLDER, REFUSED, COPY IN ENTRY.K01"},
        {"an intent patching a program file",
         [=](HostileRecords& t, const fs::path&, const fs::path& p) {
             t.put(p / "data/entry.rec", intent("../bravinox.ini", 0, head(t.bytes_of(p / "bravinox.ini")), kHostile));
         },
         "data/entry.rec", "data/entry.k01", outside_intent},
        {"an intent naming a colour file that is a link to a file outside",
         [=](HostileRecords& t, const fs::path& c, const fs::path& p) {
             t.put(c / "v", kOutside);
             fs::create_symlink(c / "v", p / "lib/rgb/x.lee");
             t.put(p / "lib/rgb/entry.rec", intent("x.lee", 0, head(kOutside), kHostile));
         },
         "lib/rgb/entry.rec", "lib/rgb/entry.k01",
         "LIB\\RGB\\ENTRY.REC: NAMES A FILE OUTSIDE ITS FOLDER, REFUSED, COPY IN ENTRY.K01"},
        {"a span 1,000 bytes past the end of mem.dat",
         [=](HostileRecords& t, const fs::path&, const fs::path& p) {
             const auto size = static_cast<uint32_t>(fs::file_size(p / "data/mem.dat"));
             t.put(p / "data/entry.rec", intent("mem.dat", size + 1000, std::vector<uint8_t>(8, 0), kHostile));
         },
         "data/entry.rec", "data/entry.k01",
         "DATA\\ENTRY.REC: SPAN PAST THE END OF MEM.DAT, REFUSED, COPY IN ENTRY.K01"},
        {"a span at 0xFFFFFF00",
         [=](HostileRecords& t, const fs::path&, const fs::path& p) {
             t.put(p / "data/entry.rec", intent("mem.dat", 0xFFFFFF00u, std::vector<uint8_t>(8, 0), kHostile));
         },
         "data/entry.rec", "data/entry.k01",
         "DATA\\ENTRY.REC: SPAN PAST THE END OF MEM.DAT, REFUSED, COPY IN ENTRY.K01"},
        {"an intent naming setup.dat, never written in place",
         [=](HostileRecords& t, const fs::path&, const fs::path& p) {
             const std::vector<uint8_t> setup = t.bytes_of(p / "data/setup.dat");
             t.put(p / "data/entry.rec", intent("setup.dat", 0, head(setup), kHostile));
         },
         "data/entry.rec", "data/entry.k01",
         "DATA\\ENTRY.REC: SETUP.DAT IS NOT WRITTEN IN PLACE, REFUSED, COPY IN ENTRY.K01"},
        {"an intent with a bad CRC",
         [=](HostileRecords& t, const fs::path&, const fs::path& p) {
             std::vector<uint8_t> record = intent("mem.dat", 0, head(t.bytes_of(p / "data/mem.dat")), kHostile);
             record.back() ^= 1;
             t.put(p / "data/entry.rec", record);
         },
         "data/entry.rec", "data/entry.k01",
         "DATA\\ENTRY.REC: NOT WHOLE, REFUSED, COPY IN ENTRY.K01"},
        {"an intent that is a folder",
         [](HostileRecords&, const fs::path&, const fs::path& p) { fs::create_directory(p / "data/entry.rec"); },
         "data/entry.rec", "data/entry.k01",
         "DATA\\ENTRY.REC: A FOLDER, NOT A RECORD, REFUSED, COPY IN ENTRY.K01"},
        {"an intent that is a link",
         [=](HostileRecords& t, const fs::path& c, const fs::path& p) {
             t.put(c / "elsewhere/rec", intent("mem.dat", 0, head(t.bytes_of(p / "data/mem.dat")), kHostile));
             fs::create_symlink(c / "elsewhere/rec", p / "data/entry.rec");
         },
         "data/entry.rec", "data/entry.k01",
         "DATA\\ENTRY.REC: A LINK, NOT A RECORD, REFUSED, COPY IN ENTRY.K01"},
        // An update found made (its show file the recorded copy, its staging
        // copy gone) is made again by copying the file into the staging
        // folder: never into a folder a link there leads to.
        {"an update whose staging folder is a link to a folder outside",
         [=](HostileRecords& t, const fs::path& c, const fs::path& p) {
             fs::create_directories(c / "elsewhere");
             t.put(p / "data/SHOW1/mem.dat", mem_copy);
             fs::create_directory_symlink(c / "elsewhere", p / "data/SHOW1.$$$");
             t.put(p / "data/commit.rec", commit_record({{1, "SHOW1.$$$\\mem.dat", "SHOW1\\mem.dat", mem_copy}}, '3', 4));
         },
         "data/commit.rec", "data/commit.k01", outside_commit},
        {"an update whose staging folder is a dangling link",
         [=](HostileRecords& t, const fs::path& c, const fs::path& p) {
             t.put(p / "data/SHOW1/mem.dat", mem_copy);
             fs::create_directory_symlink(c / "made", p / "data/SHOW1.$$$");
             t.put(p / "data/commit.rec", commit_record({{1, "SHOW1.$$$\\mem.dat", "SHOW1\\mem.dat", mem_copy}}, '3', 4));
         },
         "data/commit.rec", "data/commit.k01", outside_commit},
        {"a load found made over a file that is a link to a file outside",
         [=](HostileRecords& t, const fs::path& c, const fs::path& p) {
             t.put(c / "v", mem_copy);
             fs::create_symlink(c / "v", p / "data/x.dat");
             t.put(p / "data/commit.rec", commit_record({{1, "x.da", "x.dat", mem_copy}}));
         },
         "data/commit.rec", "data/commit.k01", outside_commit},
        {"a setup save renaming over the record itself",
         [](HostileRecords& t, const fs::path&, const fs::path& p) {
             t.put(p / "data/commit.$$$", kHostile);
             t.put(p / "data/commit.rec", commit_record({{1, "commit.$$$", "commit.rec", kHostile}}, '3', 1));
         },
         "data/commit.rec", "data/commit.k01",
         "DATA\\COMMIT.REC: A STEP ITS OPERATION NEVER MAKES (COMMIT.REC), REFUSED, COPY IN COMMIT.K01",
         "data/commit.$$$"},
        {"a load found made over a link in data\\ to a file beside it",
         [=](HostileRecords& t, const fs::path&, const fs::path& p) {
             t.put(p / "data/x.dat", mem_copy);
             fs::create_symlink("x.dat", p / "data/z.dat");
             t.put(p / "data/commit.rec", commit_record({{1, "z.da", "z.dat", mem_copy}}));
         },
         "data/commit.rec", "data/commit.k01", outside_commit},
        {"a record cut in half",
         [=](HostileRecords& t, const fs::path&, const fs::path& p) {
             std::vector<uint8_t> record = commit_record({{1, "mem.da", "mem.dat", mem_copy}});
             record.resize(record.size() / 2);
             t.put(p / "data/commit.rec", record);
         },
         "data/commit.rec", "data/commit.k01",
         "DATA\\COMMIT.REC: NOT WHOLE, REFUSED, COPY IN COMMIT.K01"},
    };
    return cases;
}
using EachUntrustedRecord = hostile::HostileRecordCase;
TEST_P(EachUntrustedRecord, IsRefusedWholeKeptAndNamedWithTheDiskUnchanged) { hostile::expect_refused(*this, GetParam()); }
INSTANTIATE_TEST_SUITE_P(HostileRecords, EachUntrustedRecord, ::testing::ValuesIn(untrusted_records()),
                         hostile::case_name);

// Whole records with a right CRC whose steps are none their operation
// makes: an unknown operation, a live file replaced by anything but its own
// new copy, a removal of a live file or a kept copy, a copy longer than the
// console ever writes, a name no file has, a commit outside data\, a copy
// or a file written in place that has another link. Each is refused whole.
std::vector<HostileCase> records_of_steps_never_made() {
    namespace fs = std::filesystem;
    using hostile::commit_record;
    using hostile::intent;
    using hostile::kHostile;
    using hostile::kOutside;
    const auto refused = [](const std::string& fault) {
        return "DATA\\COMMIT.REC: " + fault + ", REFUSED, COPY IN COMMIT.K01";
    };
    const std::string unknown = refused("AN UNKNOWN OPERATION (200)");
    const std::string unknown_zero = refused("AN UNKNOWN OPERATION (0)");
    const std::string removes_mem = refused("A STEP ITS OPERATION NEVER MAKES (MEM.DAT)");
    const std::string replaces_setup = refused("A STEP ITS OPERATION NEVER MAKES (SETUP.DAT)");
    const std::string removes_groups = refused("A STEP ITS OPERATION NEVER MAKES (GROUPS.DAT)");
    const std::string kept_copy = refused("TOUCHES THE KEPT COPY MEM.K01");
    const std::string too_long = refused("MEMTHRSH.DAT RECORDED LONGER THAN IT CAN BE");
    const std::string curve_too_long = refused("CURVE.DAT RECORDED LONGER THAN IT CAN BE");
    const std::string invalid = refused("HOLDS AN INVALID NAME");
    const std::string linked_copy = refused("MEM.$$$ HAS ANOTHER LINK");
    constexpr uint8_t kSetupSave = 1, kSetupBackup = 2, kShowUpdate = 4, kPointcueStore = 5, kSequenceStore = 6;
    const std::vector<uint8_t> eight(8, 0x55);
    // A record in data\ of the operation, its one step.
    const auto lay = [](const Step& step, uint8_t operation, const std::string& copy_name = {},
                        const std::vector<uint8_t>& copy = {}) {
        return [=](HostileRecords& t, const fs::path&, const fs::path& p) {
            if (!copy_name.empty()) t.put(p / "data" / copy_name, copy);
            t.put(p / "data/commit.rec", commit_record({step}, '3', operation));
        };
    };
    const std::vector<HostileCase> cases = {
        {"operation 200 renaming 8 bytes over setup.dat", lay({1, "setup.$$$", "setup.dat", eight}, 200, "setup.$$$", eight),
         "data/commit.rec", "data/commit.k01", unknown, "data/setup.$$$"},
        {"operation 0 in the current layout", lay({1, "setup.$$$", "setup.dat", eight}, 0, "setup.$$$", eight),
         "data/commit.rec", "data/commit.k01", unknown_zero, "data/setup.$$$"},
        {"a show load removing mem.dat", lay({2, "", "mem.dat", {}}, hostile::kShowLoad),
         "data/commit.rec", "data/commit.k01", removes_mem},
        {"the second layout removing mem.dat",
         [](HostileRecords& t, const fs::path&, const fs::path& p) {
             t.put(p / "data/commit.rec", commit_record({{2, "", "mem.dat", {}}}, '2'));
         },
         "data/commit.rec", "data/commit.k01", removes_mem},
        {"a show load removing the kept copy MEM.K01",
         [](HostileRecords& t, const fs::path&, const fs::path& p) {
             t.put(p / "data/mem.k01", kHostile);
             t.put(p / "data/commit.rec", commit_record({{2, "", "mem.k01", {}}}));
         },
         "data/commit.rec", "data/commit.k01", kept_copy},
        {"a show load renaming MEM.K01 over mem.dat",
         [](HostileRecords& t, const fs::path&, const fs::path& p) {
             t.put(p / "data/mem.k01", kHostile);
             t.put(p / "data/commit.rec", commit_record({{1, "mem.k01", "mem.dat", kHostile}}));
         },
         "data/commit.rec", "data/commit.k01", kept_copy},
        {"a setup save renaming mem.$$$ over setup.dat", lay({1, "mem.$$$", "setup.dat", eight}, kSetupSave, "mem.$$$", eight),
         "data/commit.rec", "data/commit.k01", replaces_setup, "data/mem.$$$"},
        {"a point cue store replacing setup.dat by its own copy",
         lay({1, "setup.$$$", "setup.dat", eight}, kPointcueStore, "setup.$$$", eight),
         "data/commit.rec", "data/commit.k01", replaces_setup, "data/setup.$$$"},
        {"a point cue store removing groups.dat", lay({2, "", "groups.dat", {}}, kPointcueStore),
         "data/commit.rec", "data/commit.k01", removes_groups},
        {"a show update renaming a staged copy over setup.dat", lay({1, "setup.da", "setup.dat", eight}, kShowUpdate, "setup.da", eight),
         "data/commit.rec", "data/commit.k01", replaces_setup, "data/setup.da"},
        {"the backup renaming a staged copy over setup.dat in data\\",
         lay({1, "setup.da", "setup.dat", eight}, kSetupBackup, "setup.da", eight),
         "data/commit.rec", "data/commit.k01", replaces_setup, "data/setup.da"},
        {"a list save renaming over setup.dat", lay({1, "setup.$$$", "setup.dat", eight}, hostile::kListSave, "setup.$$$", eight),
         "data/commit.rec", "data/commit.k01", replaces_setup, "data/setup.$$$"},
        {"a new copy of memthrsh.dat recorded 2 GiB long",
         lay({1, "memthrsh.$$$", "memthrsh.dat", eight, 0x80000000u}, kSetupSave, "memthrsh.$$$", eight),
         "data/commit.rec", "data/commit.k01", too_long, "data/memthrsh.$$$"},
        {"a new copy of curve.dat longer than its one size",
         lay({1, "curve.$$$", "curve.dat", std::vector<uint8_t>(5000, 1)}, kSetupSave, "curve.$$$", std::vector<uint8_t>(5000, 1)),
         "data/commit.rec", "data/commit.k01", curve_too_long, "data/curve.$$$"},
        {"a UTF-8 name", lay({2, "", "caf\xC3\xA9.dat", {}}, hostile::kShowLoad),
         "data/commit.rec", "data/commit.k01", invalid},
        {"a name of three dots", lay({2, "", "...", {}}, hostile::kShowLoad), "data/commit.rec", "data/commit.k01",
         invalid},
        {"a name with DEL", lay({2, "", "mem\x7F.dat", {}}, hostile::kShowLoad), "data/commit.rec", "data/commit.k01",
         invalid},
        {"a record in lib\\rgb",
         [](HostileRecords& t, const fs::path&, const fs::path& p) {
             t.put(p / "lib/rgb/x.$$$", kHostile);
             t.put(p / "lib/rgb/commit.rec", commit_record({{1, "x.$$$", "x.dat", kHostile}}, '3', 1));
         },
         "lib/rgb/commit.rec", "lib/rgb/commit.k01",
         "LIB\\RGB\\COMMIT.REC: NO OPERATION COMMITS HERE, REFUSED, COPY IN COMMIT.K01"},
        {"a sequence store's copy that is a hard link to a file outside",
         [](HostileRecords& t, const fs::path& c, const fs::path& p) {
             t.put(c / "v", kOutside);
             fs::create_hard_link(c / "v", p / "data/mem.$$$");
             t.put(p / "data/commit.rec", commit_record({{1, "mem.$$$", "mem.dat", kOutside}}, '3', kSequenceStore));
         },
         "data/commit.rec", "data/commit.k01", linked_copy, "data/mem.$$$"},
        {"an intent into mem.dat while it is a hard link to a file outside",
         [](HostileRecords& t, const fs::path& c, const fs::path& p) {
             const std::vector<uint8_t> mem = t.bytes_of(p / "data/mem.dat");
             t.put(c / "v", mem);
             fs::remove(p / "data/mem.dat");
             fs::create_hard_link(c / "v", p / "data/mem.dat");
             t.put(p / "data/entry.rec", intent("mem.dat", 0, std::vector<uint8_t>(mem.begin(), mem.begin() + 8), kHostile));
         },
         "data/entry.rec", "data/entry.k01", "DATA\\ENTRY.REC: MEM.DAT HAS ANOTHER LINK, REFUSED, COPY IN ENTRY.K01"},
    };
    return cases;
}
using EachRecordOfStepsNeverMade = hostile::HostileRecordCase;
TEST_P(EachRecordOfStepsNeverMade, IsRefused) { hostile::expect_refused(*this, GetParam()); }
INSTANTIATE_TEST_SUITE_P(HostileRecords, EachRecordOfStepsNeverMade, ::testing::ValuesIn(records_of_steps_never_made()),
                         hostile::case_name);

// Two whole records of one name in other letter case: which one the
// console wrote can't be told; both are refused, kept and named rightly.
TEST_F(HostileRecords, TwoRecordsOfOneNameInOtherLetterCaseAreBothRefused) {
    namespace fs = std::filesystem;
    const std::vector<uint8_t> copy(8, 0x55);
    start();
    put(program() / "data/setup.$$$", copy);
    put(program() / "data/commit.rec", hostile::commit_record({{1, "setup.$$$", "setup.dat", copy}}, '3', 1));
    put(program() / "data/COMMIT.REC", hostile::commit_record({{2, "", "backup\\setup.dat", {}}}, '3', 2));
    const std::vector<uint8_t> setup = bytes_of(program() / "data/setup.dat");
    start();
    EXPECT_EQ(bytes_of(program() / "data/setup.dat"), setup);
    EXPECT_FALSE(fs::exists(program() / "data/commit.rec"));
    EXPECT_FALSE(fs::exists(program() / "data/COMMIT.REC"));
    EXPECT_TRUE(fs::exists(program() / "data/commit.k01"));
    EXPECT_TRUE(fs::exists(program() / "data/commit.k02"));
    for (const char* kept : {"K01", "K02"}) {
        EXPECT_TRUE(said(std::string("DATA\\COMMIT.REC: A SECOND RECORD IN OTHER LETTER CASE, REFUSED, COPY IN COMMIT.") + kept))
            << ::testing::PrintToString(datafiles::load_reports());
    }
}

// A refused record that took mem.dat's place in nothing, while mem.dat is
// missing: the start says what it refused before it asks for the file.
TEST_F(HostileRecords, TheStartSaysWhatItRefusedBeforeItAsksAQuestion) {
    namespace fs = std::filesystem;
    start();
    rig_.reset();
    fs::remove(program() / "data/mem.dat");
    put(program() / "data/commit.rec", hostile::commit_record({{2, "", "mem.dat", {}}}));
    rig::reset_global_state();
    rig_ = std::make_unique<rig::Rig>();
    dir_.map_drive(rig_->machine());
    rig_->machine().cards.fit(0, rig::demo_console_card());
    rig_->start([] { runtime::console_main(rig::ProgramDir::program_path().c_str()); });
    ASSERT_TRUE(rig_->run_until([&] { return rig_->text_row(11).find("'MEM.DAT' NOT FOUND") != std::string::npos; }, 20'000));
    EXPECT_EQ(rig_->text_row(1), "A STEP ITS OPERATION NEVER MAKES (MEM.DAT), REFUSED, COPY IN COMMIT.K01");
    rig_->type("y");
    ASSERT_TRUE(rig_->run_until([] { return runtime::main_loop_passes > 0; }, 20'000));
    EXPECT_TRUE(said("DATA\\COMMIT.REC: A STEP ITS OPERATION NEVER MAKES (MEM.DAT), REFUSED, COPY IN COMMIT.K01"));
}

// A timecode list save cut between the ini file's new copy and its record
// leaves bravinox.$$$ beside the ini: the next start removes it. A copy
// while the ini file is missing (its only copy) is not lost.
TEST_F(HostileRecords, TheIniFilesNewCopyNoRecordNamesGoesAtTheNextStart) {
    namespace fs = std::filesystem;
    start();
    put(program() / "bravinox.$$$", hostile::text_bytes("LIST LISTB\r\n"));
    start();
    EXPECT_FALSE(fs::exists(program() / "bravinox.$$$"));
    rig_.reset();
    const std::vector<uint8_t> ini = bytes_of(program() / "bravinox.ini");
    fs::remove(program() / "bravinox.ini");
    put(program() / "bravinox.$$$", ini);
    start();
    const bool kept = bytes_of(program() / "bravinox.$$$") == ini || bytes_of(program() / "bravinox.k01") == ini;
    EXPECT_TRUE(kept) << "the ini file's only copy is gone";
}

// A refused intent that can't be kept (ENTRY.K01 to ENTRY.K99 all taken)
// stays where it is, and the start says why; so does each store it holds
// back, after its "ERROR SAVING", and the line stays on it.
TEST_F(HostileRecords, ARefusedRecordWithNoFreeKeptNameSaysWhyItStays) {
    namespace fs = std::filesystem;
    setup_test::lay_out_demo_rig(dir_);  // fixtures whose levels a memory stores
    start();
    for (int k = 1; k <= 99; ++k) {
        char name[16];
        std::snprintf(name, sizeof name, "data/entry.k%02d", k);
        put(program() / name, hostile::kHostile);
    }
    put(program() / "data/entry.rec", hostile::kHostile);
    start();
    EXPECT_TRUE(fs::exists(program() / "data/entry.rec"));
    const std::vector<std::string>& reports = datafiles::load_reports();
    EXPECT_EQ(std::count(reports.begin(), reports.end(),
                         "DATA\\ENTRY.REC: NOT WHOLE, REFUSED, LEFT AS IT WAS (NO FREE NAME K01-K99)"),
              1)
        << "said once: " << ::testing::PrintToString(reports);
    const std::vector<uint8_t> mem_before = dir_.read_file("data/mem.dat");
    const std::string refused = "ERROR SAVING MEM.DAT: ENTRY.REC LEFT AS IT WAS (NO FREE NAME K01-K99)";
    EXPECT_TRUE(store_memory(11, 60, refused)) << "the line shows: " << ui::current_message();
    rig_->run_ms(2500);
    EXPECT_EQ(ui::current_message(), refused);
    EXPECT_EQ(dir_.read_file("data/mem.dat"), mem_before);
    EXPECT_EQ(bytes_of(program() / "data/entry.rec"), hostile::kHostile);
}

namespace {

// The reason a refused store names: a refused record that holds its name
// for want of a free kept name, and only such a one.
TEST_F(FileCommit, AStoreHeldBackByARefusedRecordWithNoFreeKeptNameSaysWhy) {
    using hostile::commit_record;
    using hostile::intent;
    write_old_set();
    const std::vector<uint8_t> mem_head(8, kOld);
    struct Case {
        const char* what;
        const char* record;
        std::vector<uint8_t> bytes;
        bool names_taken;
        const char* said;
    };
    const std::vector<Case> cases = {
        {"a damaged intent, every kept name taken", "entry.rec", hostile::kHostile, true,
         "ERROR SAVING MEM.DAT: ENTRY.REC LEFT AS IT WAS (NO FREE NAME K01-K99)"},
        {"a damaged commit record, every kept name taken", "commit.rec", hostile::kHostile, true,
         "ERROR SAVING MEM.DAT: COMMIT.REC LEFT AS IT WAS (NO FREE NAME K01-K99)"},
        {"a commit record of an unknown operation, every kept name taken", "commit.rec",
         commit_record({{2, "", "mem.dat", {}}}, '3', 200), true,
         "ERROR SAVING MEM.DAT: COMMIT.REC LEFT AS IT WAS (NO FREE NAME K01-K99)"},
        {"a damaged intent, a kept name free", "entry.rec", hostile::kHostile, false, "ERROR SAVING MEM.DAT"},
        {"an intent that fits mem.dat (it waits), every kept name taken", "entry.rec",
         intent("mem.dat", 0, mem_head, std::vector<uint8_t>(8, kNew)), true, "ERROR SAVING MEM.DAT"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string stem = std::string(c.record).substr(0, std::string(c.record).find('.'));
        for (int k = 1; k <= 99; ++k) {
            char kept[32];
            std::snprintf(kept, sizeof kept, "data/%s.k%02d", stem.c_str(), k);
            if (c.names_taken || k > 1) write(kept, hostile::kHostile);
        }
        write(std::string("data/") + c.record, c.bytes);
        EXPECT_EQ(datafiles::save_error_text(dos_path("mem.dat")), c.said);
        std::filesystem::remove_all(dir_.folder() / "data");
        write_old_set();
    }
}

}  // namespace

// LOAD SHOW1 cut once its commit record is in place (the power gone during
// "LOADING NEW SHOW..."): the next start finishes the load and says so.
TEST_F(HostileRecords, ALoadCutAfterItsRecordIsFinishedAndNamedByTheNextStart) {
    using namespace runtime::keys;
    start();
    show_dialog(KEY_SAVE, "SHOW1", 1);
    rig_->run_ms(400);
    tap(KEY_ESC);  // no optimizing
    rig_->run_ms(200);
    ASSERT_TRUE(dir_.has_file("data/SHOW1/mem.dat"));
    // A whole load, counting its renames: each copy staged, the record,
    // each copy put in place.
    const auto load = [this] {
        show_dialog(KEY_LOAD, "SHOW1", 1);
        const uint64_t passes = runtime::main_loop_passes;
        rig_->run_until([&] { return rig_->finished() || (runtime::restart_requested == 0 && runtime::main_loop_passes > passes + 1); },
                        60'000);
    };
    const uint32_t replaced = rig_->machine().dos.files_replaced;
    load();
    const uint32_t renames = rig_->machine().dos.files_replaced - replaced;
    ASSERT_EQ(renames % 2, 1u);
    EXPECT_FALSE(said("THE LAST SHOW LOAD WAS FINISHED AT THIS START"));
    rig_->machine().dos.replace_fault = platform::DosReplaceFault::stop;
    rig_->machine().dos.replaces_before_fault = renames / 2 + 1;  // the record, no file
    load();
    ASSERT_TRUE(rig_->finished());
    ASSERT_TRUE(dir_.has_file("data/commit.rec"));
    start();
    EXPECT_FALSE(dir_.has_file("data/commit.rec"));
    EXPECT_TRUE(said("THE LAST SHOW LOAD WAS FINISHED AT THIS START")) << ::testing::PrintToString(datafiles::load_reports());
}

// LOAD SHOW1 cut while it stages its copies, before its commit record (the
// first backup of the show made there): the next start finds no backup
// folder, neither one left empty nor one half filled.
TEST_F(HostileRecords, ALoadCutBeforeItsRecordLeavesNoBackupFolder) {
    using namespace runtime::keys;
    namespace fs = std::filesystem;
    setup_test::lay_out_demo_rig(dir_);  // fixtures: the load backs the show up
    start();
    show_dialog(KEY_SAVE, "SHOW1", 1);
    rig_->run_ms(400);
    tap(KEY_ESC);  // no optimizing
    rig_->run_ms(200);
    ASSERT_TRUE(dir_.has_file("data/SHOW1/mem.dat"));
    ASSERT_FALSE(fs::exists(program() / "data/backup"));
    const auto load = [this] {
        show_dialog(KEY_LOAD, "SHOW1", 1);
        rig_->run_until([&] { return rig_->finished(); }, 60'000);
    };
    for (const uint32_t cut : {1u, 3u}) {
        SCOPED_TRACE("cut before rename " + std::to_string(cut));
        rig_->machine().dos.replace_fault = platform::DosReplaceFault::stop;
        rig_->machine().dos.replaces_before_fault = cut - 1;
        load();
        ASSERT_TRUE(rig_->finished());
        ASSERT_FALSE(dir_.has_file("data/commit.rec"));
        ASSERT_TRUE(fs::is_directory(program() / "data/backup")) << "made by the load";
        start();
        EXPECT_FALSE(fs::exists(program() / "data/backup"));
    }
}

// The timecode list saved under a new name on the timecode screen (opened
// with TIMECODE MODE; SAVE held, LISTB, ENTER) writes data\LISTB.LST and the ini file that names
// it as one commit. Cut before each of its renames (the record's, the
// list's, the ini file's), the next start finds the old pair (no LISTB.LST,
// the ini naming LOAD) or the new one, starts on the list the ini names, and
// leaves no work file; a start that finished the save says so.
TEST_F(HostileRecords, AListSavedUnderANewNameIsOneCommitWhereverCut) {
    using namespace runtime::keys;
    namespace fs = std::filesystem;
    const auto save_list = [this](bool overwrite) {
        tap(KEY_TIMECODE_MODE);
        rig_->hold(KEY_SAVE, 1100);
        rig_->release(KEY_SAVE, 60);
        for (size_t i = 0; i < datafiles::kShowNameChars; ++i) tap(KEY_BACK);
        rig_->type("LISTB");
        rig_->run_ms(60);
        tap(KEY_ENTER);
        if (overwrite) tap(KEY_ENTER);  // OVERWRITE LIST? ENTER
        rig_->run_ms(200);
    };
    start();
    const std::vector<uint8_t> old_ini = bytes_of(program() / "bravinox.ini");
    ASSERT_EQ(old_ini, hostile::text_bytes("LIST LOAD\r\nAUTOPLAY NO\r\n"));
    const uint32_t before = rig_->machine().dos.files_replaced;
    save_list(false);
    const uint32_t renames = rig_->machine().dos.files_replaced - before;
    ASSERT_TRUE(dir_.has_file("data/LISTB.lst"));
    const std::vector<uint8_t> new_list = dir_.read_file("data/LISTB.lst");
    const std::vector<uint8_t> new_ini = bytes_of(program() / "bravinox.ini");
    ASSERT_EQ(new_ini, hostile::text_bytes("LIST LISTB\r\nAUTOPLAY NO\r\n"));
    // Saved again under the name it has: the list alone is replaced.
    const uint32_t again = rig_->machine().dos.files_replaced;
    save_list(true);
    EXPECT_EQ(rig_->machine().dos.files_replaced - again, 1u);
    EXPECT_EQ(renames, 3u) << "the record, the list, the ini file";
    for (uint32_t cut = 0; cut < renames; ++cut) {
        SCOPED_TRACE("cut before rename " + std::to_string(cut + 1));
        fs::remove(program() / "data/LISTB.lst");
        put(program() / "bravinox.ini", old_ini);
        start();
        ASSERT_EQ(runtime::current_list_name, "LOAD");
        rig_->machine().dos.replace_fault = platform::DosReplaceFault::stop;
        rig_->machine().dos.replaces_before_fault = cut;
        save_list(false);
        ASSERT_TRUE(rig_->finished());
        start();
        const bool listed = dir_.has_file("data/LISTB.lst");
        const std::vector<uint8_t> ini = bytes_of(program() / "bravinox.ini");
        if (cut == 0) {
            EXPECT_FALSE(listed);
            EXPECT_EQ(ini, old_ini);
            EXPECT_EQ(runtime::current_list_name, "LOAD");
        } else {
            EXPECT_TRUE(listed && dir_.read_file("data/LISTB.lst") == new_list);
            EXPECT_EQ(ini, new_ini);
            EXPECT_EQ(runtime::current_list_name, "LISTB");
            EXPECT_TRUE(said("THE LAST TIMECODE LIST SAVE WAS FINISHED AT THIS START"))
                << ::testing::PrintToString(datafiles::load_reports());
        }
        EXPECT_FALSE(dir_.has_file("data/commit.rec"));
        EXPECT_FALSE(dir_.has_file("data/LISTB.$$$"));
    }
}

// A list save's record written by hand as the save writes it, the copies
// beside their files: the start renames both and starts on the new list.
TEST_F(HostileRecords, AListSavesRecordInDataIsFinishedByTheStart) {
    start();
    const std::vector<uint8_t> list = hostile::text_bytes("MANUAL\r\n25\r\nT 00001.000\r\nM 7\r\n");
    const std::vector<uint8_t> ini = hostile::text_bytes("LIST HAND\r\nAUTOPLAY NO\r\n");
    put(program() / "data/hand.$$$", list);
    put(program() / "bravinox.$$$", ini);
    put(program() / "data/commit.rec",
        hostile::commit_record({{1, "hand.$$$", "hand.lst", list}, {1, "..\\bravinox.$$$", "..\\bravinox.ini", ini}}, '3',
                               hostile::kListSave));
    start();
    EXPECT_EQ(dir_.read_file("data/hand.lst"), list);
    EXPECT_EQ(bytes_of(program() / "bravinox.ini"), ini);
    EXPECT_FALSE(std::filesystem::exists(program() / "bravinox.$$$"));
    EXPECT_FALSE(dir_.has_file("data/commit.rec"));
    EXPECT_EQ(runtime::current_list_name, "HAND");
    EXPECT_EQ(synchro::timecode_list.count, 1);
    EXPECT_TRUE(said("THE LAST TIMECODE LIST SAVE WAS FINISHED AT THIS START"))
        << ::testing::PrintToString(datafiles::load_reports());
}

// A store cut after its intent: the next start writes the entry and names the file.
TEST_F(HostileRecords, AStoreCutAfterItsIntentIsFinishedAndNamedByTheNextStart) {
    start();
    std::vector<uint8_t> mem = dir_.read_file("data/mem.dat");
    const size_t at = static_cast<size_t>(datafiles::index_position(datafiles::kMemoryFile, 5));
    const std::vector<uint8_t> old_entry(mem.begin() + static_cast<long>(at), mem.begin() + static_cast<long>(at) + 8);
    const std::vector<uint8_t> name = hostile::text_bytes("FINISHED");
    dir_.write_file("data/entry.rec", hostile::intent("mem.dat", static_cast<uint32_t>(at), old_entry, name));
    start();
    std::copy(name.begin(), name.end(), mem.begin() + static_cast<long>(at));
    EXPECT_EQ(dir_.read_file("data/mem.dat"), mem);
    EXPECT_FALSE(dir_.has_file("data/entry.rec"));
    EXPECT_TRUE(said("MEM.DAT: ITS LAST CHANGE WAS FINISHED AT THIS START"))
        << ::testing::PrintToString(datafiles::load_reports());
}

// A floppy UPDATE without room for two archives cut once the new archive is
// whole on the floppy, before the old one's copy data\SHOWF.KEP went: the
// save was made. A start without the floppy keeps the copy (and the new
// archive, from temp.cmp, as SHOWF.$$N to know it by); the next start with
// it removes the copy, saying the floppy holds the new archive.
TEST_F(HostileRecords, AFloppyUpdateCutAfterItsLastWriteLeavesTheNewArchiveAndNoCopy) {
    using namespace runtime::keys;
    start();
    show_dialog(KEY_SAVE, "SHOWF", 2);
    rig_->run_ms(400);
    tap(KEY_ESC);  // no optimizing
    rig_->run_ms(2000);
    const std::filesystem::path archive = floppy_.path() / "SHOWF.cmp";
    ASSERT_TRUE(std::filesystem::exists(archive));
    const std::vector<uint8_t> new_archive = bytes_of(archive);
    const std::vector<uint8_t> old_archive = hostile::text_bytes("THE OLD ARCHIVE");
    dir_.write_file("data/SHOWF.KEP", old_archive);
    dir_.write_file("data/temp.cmp", new_archive);
    // The floppy out of the drive.
    const rig::TempDir away;
    std::filesystem::rename(archive, away.path() / "SHOWF.cmp");
    start();
    EXPECT_TRUE(said("SHOWF.KEP: OLD ARCHIVE OF FLOPPY SHOW SHOWF KEPT IN DATA\\SHOWF.KEP"));
    EXPECT_EQ(dir_.read_file("data/SHOWF.KEP"), old_archive);
    ASSERT_TRUE(dir_.has_file("data/SHOWF.$$N")) << "the new archive kept as its own copy";
    EXPECT_EQ(dir_.read_file("data/SHOWF.$$N"), new_archive);
    EXPECT_FALSE(dir_.has_file("data/temp.cmp")) << "no longer needed once kept";
    std::filesystem::rename(away.path() / "SHOWF.cmp", archive);
    start();
    EXPECT_TRUE(said("SHOWF.KEP: THE FLOPPY HOLDS THE NEW ARCHIVE SHOWF.CMP, OLD COPY REMOVED"))
        << ::testing::PrintToString(datafiles::load_reports());
    EXPECT_FALSE(dir_.has_file("data/SHOWF.KEP"));
    EXPECT_FALSE(dir_.has_file("data/temp.cmp"));
    EXPECT_EQ(bytes_of(archive), new_archive);
    // Cut before it wrote over the old archive: the floppy holds the old one.
    dir_.write_file("data/SHOWF.KEP", new_archive);
    start();
    EXPECT_TRUE(said("SHOWF.KEP: THE FLOPPY HOLDS THE OLD ARCHIVE SHOWF.CMP, COPY REMOVED"));
    EXPECT_FALSE(dir_.has_file("data/SHOWF.KEP"));
    EXPECT_EQ(bytes_of(archive), new_archive);
}

// The floppy's write probe, a new show's empty folder and an empty backup
// folder, left by saves and loads cut right after they made them, go at the
// next start; a folder that holds a file and a link stay.
TEST_F(HostileRecords, TheWriteProbeAndAnEmptyShowFolderGoAtTheNextStart) {
    namespace fs = std::filesystem;
    start();
    put(floppy_.path() / "w1x2y3z4", {});
    fs::create_directory(program() / "data/NEWSHOW");
    fs::create_directories(program() / "data/backup");
    put(program() / "data/OLDSHOW/notes.txt", hostile::kHostile);
    fs::create_directories(c() / "elsewhere");
    fs::create_directory_symlink(c() / "elsewhere", program() / "data/LINKED");
    start();
    EXPECT_FALSE(fs::exists(floppy_.path() / "w1x2y3z4"));
    EXPECT_FALSE(fs::exists(program() / "data/NEWSHOW"));
    EXPECT_TRUE(fs::exists(program() / "data/OLDSHOW/notes.txt"));
    EXPECT_FALSE(fs::exists(program() / "data/backup"));
    EXPECT_TRUE(fs::is_symlink(program() / "data/LINKED"));
    EXPECT_TRUE(fs::is_directory(c() / "elsewhere"));
}

// A record another program puts in data\ while the show runs is found by
// the next store before it writes its own: refused as the start refuses it,
// named on the message line with the copy kept, and never acted on; the
// store then goes in.
TEST_F(HostileRecords, ARecordPlacedWhileTheShowRunsIsRefusedAndNamedByTheNextStore) {
    namespace fs = std::filesystem;
    using hostile::commit_record;
    using hostile::intent;
    using hostile::kHostile;
    using hostile::kOutside;
    setup_test::lay_out_demo_rig(dir_);  // fixtures whose levels a memory stores
    start();
    const std::vector<uint8_t> mem_copy(64, 7);
    // Memory 30's entry in mem.dat, named by an intent whose old bytes are not there.
    const auto entry_30 = static_cast<uint32_t>(datafiles::index_position(datafiles::kMemoryFile, 30));
    struct Case {
        const char* what;
        const char* record;
        std::vector<uint8_t> bytes;
        const char* kept;
        const char* message;
    };
    const std::vector<Case> cases = {
        {"a removal of ../../w", "data/commit.rec", commit_record({{2, "", "../../w", {}}}), "data/commit.k01",
         "DATA\\COMMIT.REC: NAMES A FILE OUTSIDE ITS FOLDER, REFUSED, COPY IN COMMIT.K01"},
        {"a new copy renamed over ../../v", "data/commit.rec", commit_record({{1, "mem.new", "../../v", mem_copy}}),
         "data/commit.k02", "DATA\\COMMIT.REC: NAMES A FILE OUTSIDE ITS FOLDER, REFUSED, COPY IN COMMIT.K02"},
        {"an intent naming ../../v", "data/entry.rec", intent("../../v", 0, std::vector<uint8_t>(kOutside.begin(), kOutside.begin() + 8), kHostile),
         "data/entry.k01", "DATA\\ENTRY.REC: NAMES A FILE OUTSIDE ITS FOLDER, REFUSED, COPY IN ENTRY.K01"},
        {"an intent over bytes mem.dat does not hold", "data/entry.rec",
         intent("mem.dat", entry_30, hostile::text_bytes("NOTTHERE"), kHostile), "data/entry.k02",
         "DATA\\ENTRY.REC: DOES NOT FIT THE FILE AS IT IS, REFUSED, COPY IN ENTRY.K02"},
    };
    put(c() / "v", kOutside);
    put(c() / "w", kOutside);
    put(program() / "data/mem.new", mem_copy);
    int memory = 10;
    for (const Case& hostile_case : cases) {
        SCOPED_TRACE(hostile_case.what);
        ++memory;
        const std::vector<uint8_t> mem_before = dir_.read_file("data/mem.dat");
        put(program() / hostile_case.record, hostile_case.bytes);
        EXPECT_TRUE(store_memory(memory, 50 + memory, hostile_case.message)) << "the line shows: " << ui::current_message();
        rig_->run_ms(2500);
        EXPECT_EQ(bytes_of(c() / "v"), kOutside);
        EXPECT_EQ(bytes_of(c() / "w"), kOutside);
        EXPECT_FALSE(fs::exists(program() / hostile_case.record));
        EXPECT_EQ(bytes_of(program() / hostile_case.kept), hostile_case.bytes);
        EXPECT_TRUE(fs::exists(program() / "data/mem.new"));
        // Memory 30's entry as it was; the store went in.
        const std::vector<uint8_t> mem_after = dir_.read_file("data/mem.dat");
        ASSERT_GE(mem_after.size(), entry_30 + 33);
        EXPECT_TRUE(std::equal(mem_before.begin() + entry_30, mem_before.begin() + entry_30 + 33, mem_after.begin() + entry_30));
        EXPECT_GT(memory_count_on_disk(memory), 0);
    }
    // The next start finds nothing more to refuse.
    start();
    for (const std::string& report : datafiles::load_reports()) EXPECT_EQ(report.find("REFUSED"), std::string::npos) << report;
}

// A show update found made whose rename can't be made again (a file holds
// the staging folder's name), its copy of 256 MiB: the record waits, and
// each store in data\ finishes it again. The copy is read for its check
// once, not at every store (which held the keys for seconds each).
TEST_F(HostileRecords, ALargeCopyOfARecordThatWaitsIsReadOnceNotAtEveryStore) {
    namespace fs = std::filesystem;
    constexpr uint32_t kCopyBytes = 256u << 20;
    constexpr uint8_t kShowUpdate = 4;
    setup_test::lay_out_demo_rig(dir_);
    start();
    rig_.reset();
    fs::create_directories(program() / "data/SHOW1");
    for (const auto& entry : fs::directory_iterator(program() / "data")) {
        if (entry.is_regular_file()) fs::copy_file(entry.path(), program() / "data/SHOW1" / entry.path().filename());
    }
    fs::resize_file(program() / "data/SHOW1/mem.dat", 0);
    fs::resize_file(program() / "data/SHOW1/mem.dat", kCopyBytes);
    put(program() / "data/SHOW1.$$$", hostile::kHostile);
    // The CRC-32 of the copy's zero bytes.
    uint32_t running = 0xFFFFFFFFu;
    const std::vector<char> zeros(1u << 20, 0);
    for (uint32_t done = 0; done < kCopyBytes; done += static_cast<uint32_t>(zeros.size())) {
        auto count = static_cast<unsigned>(zeros.size());
        compress::update_crc32(zeros.data(), &count, &running);
    }
    put(program() / "data/commit.rec",
        hostile::commit_record({{1, "SHOW1.$$$\\mem.dat", "SHOW1\\mem.dat", {}, kCopyBytes, ~running}}, '3', kShowUpdate));
    start();
    ASSERT_TRUE(fs::exists(program() / "data/commit.rec")) << "the record waits";

    // Each read of the copy, seen through the kernel's notices.
    const int notices = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(notices, 0);
    ASSERT_GE(inotify_add_watch(notices, (program() / "data/SHOW1").c_str(), IN_ACCESS), 0);
    for (const int memory : {11, 12}) {
        EXPECT_TRUE(store_memory(memory, 50));
        rig_->run_ms(500);
        EXPECT_GT(memory_count_on_disk(memory), 0) << "the store went in";
    }
    std::array<char, 4096> events{};
    int copy_reads = 0;
    for (ssize_t got = 0; (got = ::read(notices, events.data(), events.size())) > 0;) {
        for (ssize_t at = 0; at < got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(events.data() + at);
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            if (event->len > 0 && std::string(event->name) == "mem.dat") ++copy_reads;
        }
    }
    ::close(notices);
    EXPECT_EQ(copy_reads, 0);
    EXPECT_TRUE(fs::exists(program() / "data/commit.rec"));
    EXPECT_EQ(fs::file_size(program() / "data/SHOW1/mem.dat"), kCopyBytes);
}

// A name the console writes its work files under, held by a link another
// program left there (to a file outside, to nothing, to a folder outside):
// the operation makes its own file in the link's place and writes nothing
// through it; what the link leads to stays as it was, and the operation
// goes through.
TEST_F(HostileRecords, AWorkFileNameHeldByALinkIsNeverWrittenOrClearedThrough) {
    namespace fs = std::filesystem;
    using hostile::kOutside;
    struct Case {
        const char* what;
        const char* link;        // under the program directory, or the floppy's with "a:"
        bool to_folder;          // the link leads to c:\elsewhere, with a file in it
        bool dangling;           // the link leads to c:\made, which is not there
        std::function<void(HostileRecords&)> act;
        std::function<void(HostileRecords&)> check;  // that the operation went through
    };
    const auto stored = [](int memory) {
        return [memory](HostileRecords& t) { EXPECT_GT(t.memory_count_on_disk(memory), 0); };
    };
    const std::vector<Case> cases = {
        {"the intent's new copy entry.$$$", "data/entry.$$$", false, false,
         [](HostileRecords& t) { t.store_memory(12, 80); }, stored(12)},
        {"mem.dat's new copy of an optimizing SAVE", "data/mem.$$$", false, false,
         [](HostileRecords& t) { t.save_show("SHOWA", 1, true); },
         [](HostileRecords& t) { EXPECT_TRUE(t.dir_.has_file("data/SHOWA/mem.dat")); }},
        {"the commit record's new copy of a show UPDATE", "data/commit.$$$", false, true,
         [](HostileRecords& t) {
             t.save_show("SHOWB", 1);
             t.store_memory(13, 70);
             t.show_dialog(runtime::keys::KEY_SAVE, "SHOWB", 1);
             t.rig_->run_ms(400);
             t.tap(runtime::keys::KEY_ENTER);  // update
             t.rig_->run_ms(400);
             t.tap(runtime::keys::KEY_ESC);  // no optimizing
             t.rig_->run_ms(2000);
         },
         [](HostileRecords& t) { EXPECT_EQ(t.dir_.read_file("data/SHOWB/mem.dat"), t.dir_.read_file("data/mem.dat")); }},
        {"a new show's staging folder", "data/SHOWC.$$$", true, false,
         [](HostileRecords& t) { t.save_show("SHOWC", 1); },
         [](HostileRecords& t) {
             EXPECT_TRUE(t.dir_.has_file("data/SHOWC/mem.dat"));
             EXPECT_FALSE(fs::exists(t.program() / "data/SHOWC.$$$"));
         }},
        {"a staging folder at a start", "data/SHOWD.$$$", true, false, [](HostileRecords& t) { t.start(); },
         [](HostileRecords&) {}},
        {"the floppy's write probe", "a:w1x2y3z4", false, false, [](HostileRecords& t) { t.save_show("SHOWE", 2); },
         [](HostileRecords& t) { EXPECT_TRUE(fs::exists(t.floppy_.path() / "SHOWE.cmp")); }},
        {"the archive's work file temp.cmp", "data/temp.cmp", false, true,
         [](HostileRecords& t) { t.save_show("SHOWF", 2); },
         [](HostileRecords& t) { EXPECT_TRUE(fs::exists(t.floppy_.path() / "SHOWF.cmp")); }},
        // The old archive an UPDATE reads is no archive: refused and said, the
        // link left as it was.
        {"a floppy archive's own name, a link to a file outside", "a:SHOWH.cmp", false, false,
         [](HostileRecords& t) { t.update_floppy_show("SHOWH"); },
         [](HostileRecords& t) {
             EXPECT_EQ(std::string(ui::current_message()), "ERROR : SHOW CAN NOT BE UPDATED...");
             EXPECT_TRUE(fs::is_symlink(t.floppy_.path() / "SHOWH.cmp"));
         }},
        {"a floppy archive's own name, a dangling link", "a:SHOWI.cmp", false, true,
         [](HostileRecords& t) { t.update_floppy_show("SHOWI"); },
         [](HostileRecords& t) {
             EXPECT_EQ(std::string(ui::current_message()), "ERROR : SHOW CAN NOT BE UPDATED...");
             EXPECT_TRUE(fs::is_symlink(t.floppy_.path() / "SHOWI.cmp"));
         }},
        {"mem.dat's staging name of a floppy LOAD", "data/MEM.DA", false, true,
         [](HostileRecords& t) {
             t.store_memory(14, 60);
             t.save_show("SHOWG", 2);
             t.store_memory(15, 60);
             t.load_show("SHOWG", 2);
         },
         [](HostileRecords& t) {
             EXPECT_GT(t.memory_count_on_disk(14), 0);
             EXPECT_EQ(t.memory_count_on_disk(15), 0);  // the show of the floppy, loaded
         }},
    };
    setup_test::lay_out_demo_rig(dir_);
    start();
    for (const Case& link_case : cases) {
        SCOPED_TRACE(link_case.what);
        put(c() / "v", kOutside);
        put(c() / "elsewhere/x.dat", kOutside);
        std::error_code error;
        fs::remove(c() / "made", error);
        const std::string name = link_case.link;
        const fs::path link = name.rfind("a:", 0) == 0 ? floppy_.path() / name.substr(2) : program() / name;
        const fs::path target = link_case.to_folder ? c() / "elsewhere" : link_case.dangling ? c() / "made" : c() / "v";
        if (link_case.to_folder) {
            fs::create_directory_symlink(target, link);
        } else {
            fs::create_symlink(target, link);
        }
        link_case.act(*this);
        ASSERT_FALSE(rig_->finished());
        EXPECT_EQ(bytes_of(c() / "v"), kOutside);
        EXPECT_EQ(bytes_of(c() / "elsewhere/x.dat"), kOutside);
        EXPECT_FALSE(fs::exists(fs::symlink_status(c() / "made"))) << "written through the link";
        link_case.check(*this);
        if (fs::is_symlink(link, error)) fs::remove(link);
    }
}

namespace {

namespace fs = std::filesystem;
using hostile::kHostile;
using hostile::kOutside;

// What holds the name of a file the console writes in place, made while
// the show runs: a symbolic link to a file outside, one that leads nowhere,
// one to itself, one to the file's name in other letter case, and a second
// (hard) name in other letter case.
enum class InPlaceHolder { link_outside, dangling_link, looped_link, link_to_other_case, hard_link_other_case };

struct InPlaceLink {
    const char* what;
    InPlaceHolder holder;
    const char* said;  // after "NAME: "
};

const InPlaceLink kInPlaceLinks[] = {
    {"a link to a file outside", InPlaceHolder::link_outside, "A LINK, NOT WRITTEN INTO"},
    {"a dangling link", InPlaceHolder::dangling_link, "A LINK, NOT WRITTEN INTO"},
    {"a link to itself", InPlaceHolder::looped_link, "A LINK, NOT WRITTEN INTO"},
    {"a link to its name in other letter case", InPlaceHolder::link_to_other_case, "A LINK, NOT WRITTEN INTO"},
    {"a second name in other letter case", InPlaceHolder::hard_link_other_case, "HAS ANOTHER LINK, NOT WRITTEN INTO"},
};

std::string upper_name(std::string name) {
    for (char& ch : name) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    return name;
}

// Puts the holder at the file, the file's bytes in the file of the other
// name where there is one and in a copy outside (c:\v); false when the host
// refuses it. c: drive C:.
bool hold_in_place_name(const InPlaceLink& link, const fs::path& file, const fs::path& c,
                        const std::vector<uint8_t>& bytes) {
    std::error_code error;
    const fs::path other_case = file.parent_path() / upper_name(file.filename().string());
    fs::remove(file, error);
    fs::remove(other_case, error);
    fs::remove(c / "made", error);
    const auto put = [](const fs::path& path, const std::vector<uint8_t>& data) {
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
    };
    put(c / "v", bytes);  // a copy outside the program directory
    switch (link.holder) {
        case InPlaceHolder::link_outside: fs::create_symlink(c / "v", file, error); break;
        case InPlaceHolder::dangling_link: fs::create_symlink(c / "made", file, error); break;
        case InPlaceHolder::looped_link: fs::create_symlink(file.filename(), file, error); break;
        case InPlaceHolder::link_to_other_case:
            put(other_case, bytes);
            fs::create_symlink(other_case.filename(), file, error);
            break;
        case InPlaceHolder::hard_link_other_case:
            put(file, bytes);
            fs::create_hard_link(file, other_case, error);
            break;
    }
    return !error;
}

// A memory stored while mem.dat is held by a link or has a second name:
// refused before a byte is written, said, and nothing outside the program
// directory written, emptied or made; the link stays a link.
TEST_F(HostileRecords, AStoreIsNeverWrittenThroughALinkAtMemDat) {
    setup_test::lay_out_demo_rig(dir_);
    start();
    const fs::path mem = program() / "data" / "mem.dat";
    const std::vector<uint8_t> mem_bytes = bytes_of(mem);
    for (const InPlaceLink& link : kInPlaceLinks) {
        SCOPED_TRACE(link.what);
        ASSERT_TRUE(hold_in_place_name(link, mem, c(), mem_bytes));
        const fs::file_type held_by = fs::symlink_status(mem).type();
        const fs::path other_case = program() / "data" / "MEM.DAT";
        const std::vector<uint8_t> other_bytes = fs::exists(other_case) ? bytes_of(other_case) : std::vector<uint8_t>{};
        EXPECT_TRUE(store_memory(16, 80, std::string("MEM.DAT: ") + link.said)) << ui::current_message();
        rig_->run_ms(3000);
        EXPECT_EQ(std::string(ui::current_message()), "ERROR SAVING MEM.DAT");
        EXPECT_EQ(bytes_of(c() / "v"), mem_bytes) << "written outside";
        EXPECT_FALSE(fs::exists(fs::symlink_status(c() / "made"))) << "made through the link";
        EXPECT_EQ(fs::symlink_status(mem).type(), held_by);
        if (!other_bytes.empty()) {
            EXPECT_EQ(bytes_of(other_case), other_bytes);
        }
    }
}

// Every file the console writes in place, each holder at its name: the
// open for writing is refused and said, and no byte reaches anything.
TEST_F(HostileRecords, NoFileWrittenInPlaceIsOpenedThroughALinkOrASecondName) {
    start();
    const char* const files[] = {"data/mem.dat",     "data/presets.dat", "data/memcues.dat", "data/cuemem.dat",
                                 "data/cueseq.dat",  "data/cueplayb.dat", "data/memthrsh.dat", "data/def-pan.dat",
                                 "data/transp.dat",  "data/groups.dat",   "lib/rgb/x.lee"};
    for (const char* name : files) {
        for (const InPlaceLink& link : kInPlaceLinks) {
            SCOPED_TRACE(std::string(name) + ", " + link.what);
            const fs::path file = program() / name;
            fs::create_directories(file.parent_path());
            ASSERT_TRUE(hold_in_place_name(link, file, c(), kHostile));
            std::string dos = name;
            std::replace(dos.begin(), dos.end(), '/', '\\');
            FILE* opened = datafiles::open_in_place(datafiles::program_path(dos.c_str()));
            EXPECT_EQ(opened, nullptr);
            if (opened != nullptr) std::fclose(opened);
            EXPECT_EQ(std::string(ui::current_message()), upper_name(file.filename().string()) + ": " + link.said);
            EXPECT_EQ(bytes_of(c() / "v"), kHostile);
            EXPECT_FALSE(fs::exists(fs::symlink_status(c() / "made")));
            std::error_code error;
            fs::remove(file, error);  // the next row starts from a plain file again
            fs::remove(file.parent_path() / upper_name(file.filename().string()), error);
            put(file, kHostile);
        }
    }
}

// mem.dat with a second (hard) name in other letter case at the start: the
// second name holds nothing of its own and goes, named; mem.dat then has no
// other name, and a store goes in.
TEST_F(HostileRecords, AHardLinkedTwinAtTheStartLeavesAStoreStored) {
    setup_test::lay_out_demo_rig(dir_);
    const fs::path mem = program() / "data/mem.dat";
    fs::create_hard_link(mem, program() / "data/MEM.DAT");
    start();
    EXPECT_TRUE(said("MEM.DAT: A SECOND NAME OF THE SAME FILE IN OTHER LETTER CASE, REMOVED"));
    EXPECT_EQ(fs::hard_link_count(mem), 1u);
    EXPECT_FALSE(fs::exists(program() / "data/MEM.K01"));
    EXPECT_TRUE(store_memory(14, 60));
    rig_->run_ms(100);
    EXPECT_GT(memory_count_on_disk(14), 0) << ui::current_message();
}

// The spellings of mem.dat's name in a folder of the program directory.
std::vector<std::string> mem_dat_spellings(const fs::path& folder) {
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (upper_name(name) == "MEM.DAT") found.push_back(name);
    }
    return found;
}

// A file of mem.dat's name in other letter case made while the show runs
// (data\MEM.DAT beside mem.dat), and one in the saved show's folder: a
// store goes into mem.dat; a LOAD of the show leaves one mem.dat, the
// show's, with the memories in use in the backup, and a SAVE over the show
// saves the memories in use; every twin is set aside under the name its
// report gives and named.
TEST_F(HostileRecords, ALetterCaseTwinMadeWhileTheShowRunsMixesNoLoadOrSave) {
    setup_test::lay_out_demo_rig(dir_);
    start();
    ASSERT_TRUE(store_memory(14, 60));
    save_show("SHOW1", 1);
    const fs::path data = program() / "data";
    const std::vector<uint8_t> show1 = bytes_of(data / "SHOW1/mem.dat");
    ASSERT_EQ(show1, bytes_of(data / "mem.dat"));
    const std::vector<uint8_t> twin = hostile::text_bytes("A TWIN MADE WHILE THE SHOW RUNS");
    const std::vector<uint8_t> show_twin = hostile::text_bytes("A TWIN IN THE SHOW'S FOLDER");
    put(data / "MEM.DAT", twin);
    put(data / "SHOW1/MEM.DAT", show_twin);
    ASSERT_TRUE(store_memory(15, 70));
    ASSERT_GT(memory_count_on_disk(15), 0) << "stored into mem.dat";
    const std::vector<uint8_t> in_use = bytes_of(data / "mem.dat");

    load_show("SHOW1", 1);
    ASSERT_FALSE(rig_->finished());
    EXPECT_EQ(mem_dat_spellings(data), std::vector<std::string>{"mem.dat"});
    EXPECT_EQ(bytes_of(data / "mem.dat"), show1);
    EXPECT_EQ(mem_dat_spellings(data / "backup"), std::vector<std::string>{"mem.dat"});
    EXPECT_EQ(bytes_of(data / "backup/mem.dat"), in_use);
    EXPECT_EQ(bytes_of(data / "MEM.K01"), twin);
    EXPECT_EQ(bytes_of(data / "SHOW1/MEM.K01"), show_twin);
    EXPECT_TRUE(said("MEM.DAT: A SECOND FILE IN OTHER LETTER CASE, SET ASIDE AS MEM.K01"));
    EXPECT_TRUE(said("SHOW1\\MEM.DAT: A SECOND FILE IN OTHER LETTER CASE, SET ASIDE AS MEM.K01"));

    // Twins again in both folders, and the show saved over.
    put(data / "MEM.DAT", twin);
    put(data / "SHOW1/MEM.DAT", show_twin);
    ASSERT_TRUE(store_memory(16, 80));
    const std::vector<uint8_t> saved = bytes_of(data / "mem.dat");
    show_dialog(runtime::keys::KEY_SAVE, "SHOW1", 1);
    rig_->run_ms(400);
    tap(runtime::keys::KEY_ENTER);  // update
    rig_->run_ms(400);
    tap(runtime::keys::KEY_ESC);  // no optimizing
    rig_->run_ms(6000);
    EXPECT_EQ(mem_dat_spellings(data / "SHOW1"), std::vector<std::string>{"mem.dat"});
    EXPECT_EQ(bytes_of(data / "SHOW1/mem.dat"), saved);
    EXPECT_EQ(bytes_of(data / "MEM.K02"), twin);
    EXPECT_EQ(bytes_of(data / "SHOW1/MEM.K02"), show_twin);
}

}  // namespace

// An intent the start would refuse (the bytes it names over are neither
// its old nor its new ones) is not read as the file's: a read of the entry
// it names gives what the file holds.
TEST_F(HostileRecords, AnIntentThatDoesNotFitItsFileIsNotReadAsTheFile) {
    start();
    const std::vector<uint8_t> mem = dir_.read_file("data/mem.dat");
    const auto at = static_cast<uint32_t>(datafiles::index_position(datafiles::kMemoryFile, 30));
    dir_.write_file("data/entry.rec", hostile::intent("mem.dat", at, hostile::text_bytes("NOTTHERE"), hostile::kHostile));
    std::vector<uint8_t> read(mem.begin() + at, mem.begin() + at + 8);
    const std::vector<uint8_t> on_file = read;
    datafiles::overlay_recorded_entry("C:\\BRAVINOX\\data\\mem.dat", at, read);
    EXPECT_EQ(read, on_file);
    // One whose old bytes are there is the console's: read with its new bytes.
    dir_.write_file("data/entry.rec", hostile::intent("mem.dat", at, on_file, hostile::kHostile));
    datafiles::overlay_recorded_entry("C:\\BRAVINOX\\data\\mem.dat", at, read);
    EXPECT_EQ(read, hostile::kHostile);
}

// A floppy UPDATE without room cut once the floppy held the new archive, or
// the first whole entries of it (a cut copy that reads whole), the old
// archive kept as data\SHOWF.KEP and the new one in the work file temp.cmp
// (as an earlier version left them). A start without that floppy, then a
// SAVE and a LOAD of another show on another floppy (each using temp.cmp
// as its work file): the next start with the floppy back still tells the
// new archive or its cut copy, and removes the old one's copy or puts it
// back.
TEST_F(HostileRecords, AFloppySaveAndLoadWhileAnOldArchiveIsKeptLoseNothingTheNextStartNeeds) {
    namespace fs = std::filesystem;
    start();
    save_show("SHOWF", 2);
    const fs::path archive = floppy_.path() / "SHOWF.cmp";
    ASSERT_TRUE(fs::exists(archive));
    const std::vector<uint8_t> new_archive = bytes_of(archive);
    // The first entry of the archive: its header, name and compressed bytes.
    const size_t first_entry = datafiles::kArchiveHeaderBytes + datafiles_test::u16_at(new_archive, 24) +
                               static_cast<size_t>(datafiles_test::i32_at(new_archive, 8));
    ASSERT_LT(first_entry, new_archive.size());
    const std::vector<uint8_t> cut_copy(new_archive.begin(), new_archive.begin() + static_cast<long>(first_entry));
    const std::vector<uint8_t> old_archive = hostile::text_bytes("THE OLD ARCHIVE");
    struct Case {
        const char* what;
        std::vector<uint8_t> on_floppy;
        std::vector<uint8_t> floppy_after;
        const char* report;
    };
    const std::vector<Case> cases = {
        {"the new archive whole", new_archive, new_archive,
         "SHOWF.KEP: THE FLOPPY HOLDS THE NEW ARCHIVE SHOWF.CMP, OLD COPY REMOVED"},
        {"a cut copy that reads whole", cut_copy, old_archive, "SHOWF.KEP: OLD ARCHIVE PUT BACK ON THE FLOPPY AS SHOWF.CMP"},
    };
    for (const Case& cut : cases) {
        SCOPED_TRACE(cut.what);
        dir_.write_file("data/SHOWF.KEP", old_archive);
        dir_.write_file("data/temp.cmp", new_archive);
        // Another floppy in the drive.
        const rig::TempDir away;
        put(away.path() / "SHOWF.cmp", cut.on_floppy);
        fs::remove(archive);
        start();
        EXPECT_TRUE(said("SHOWF.KEP: OLD ARCHIVE OF FLOPPY SHOW SHOWF KEPT IN DATA\\SHOWF.KEP"));
        save_show("SHOWO", 2);
        ASSERT_TRUE(fs::exists(floppy_.path() / "SHOWO.cmp"));
        load_show("SHOWO", 2);
        ASSERT_FALSE(rig_->finished());
        EXPECT_EQ(bytes_of(program() / "data/SHOWF.KEP"), old_archive);
        // The floppy back.
        fs::remove(floppy_.path() / "SHOWO.cmp");
        fs::rename(away.path() / "SHOWF.cmp", archive);
        start();
        EXPECT_TRUE(said(cut.report)) << ::testing::PrintToString(datafiles::load_reports());
        EXPECT_FALSE(dir_.has_file("data/SHOWF.KEP"));
        EXPECT_EQ(bytes_of(archive), cut.floppy_after);
        for (const auto& entry : fs::directory_iterator(program() / "data")) {
            const std::string name = entry.path().filename().string();
            EXPECT_TRUE(name.find('.') == std::string::npos || name.substr(name.find('.')) != ".$$N") << name << " is left";
        }
        put(archive, new_archive);
    }
}
