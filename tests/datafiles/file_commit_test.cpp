// Files replaced together as one commit (the fixture setup's save): the new
// copies, the commit record, the renames, and the start that finishes a
// commit cut short. The platform's replacement fault stops the program or
// fails the renames after the k-th, for every k of a set.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "data_dir.h"
#include "datafiles/whole_files.h"
#include "platform/dos_files.h"
#include "rig/rig.h"

namespace {

using datafiles::FileImage;
using platform::DosReplaceError;
using platform::DosReplaceFault;

const char* const kNames[] = {"mem.dat", "groups.dat", "values.def", "setup.dat"};
constexpr uint8_t kOld = 1;
constexpr uint8_t kNew = 2;

std::string dos_path(const std::string& name) { return "C:\\BRAVINOX\\data\\" + name; }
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
    // CRC-32 of 110 bytes of 2, from the standard polynomial.
    std::vector<uint8_t> copy(110, kNew);
    uint32_t crc = 0xFFFFFFFFu;
    for (uint8_t b : copy) {
        crc ^= b;
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    EXPECT_EQ(static_cast<uint32_t>(datafiles_test::i32_at(record, second + 69)), ~crc);
}

// A record an earlier version wrote ("COMMIT 1", a 13-byte name per file)
// is finished as it always was.
TEST_F(FileCommit, ARecordOfTheFirstLayoutIsFinished) {
    write_old_set();
    std::vector<uint8_t> record = {'C', 'O', 'M', 'M', 'I', 'T', ' ', '1', 1, 0};
    const char name[13] = "groups.dat";
    record.insert(record.end(), name, name + 13);
    const std::vector<uint8_t> copy = bytes(1, kNew);
    write("data/groups.$$$", copy);
    uint32_t crc = 0xFFFFFFFFu;
    for (uint8_t b : copy) {
        crc ^= b;
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    const auto put32 = [&record](uint32_t v) {
        for (int s = 0; s < 32; s += 8) record.push_back(static_cast<uint8_t>(v >> s));
    };
    put32(static_cast<uint32_t>(copy.size()));
    put32(~crc);
    uint32_t all = 0xFFFFFFFFu;
    for (uint8_t b : record) {
        all ^= b;
        for (int bit = 0; bit < 8; ++bit) all = (all >> 1) ^ (0xEDB88320u & (0u - (all & 1u)));
    }
    put32(~all);
    write("data/commit.rec", record);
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
    const auto crc_of = [](const std::vector<uint8_t>& data) {
        uint32_t crc = 0xFFFFFFFFu;
        for (uint8_t b : data) {
            crc ^= b;
            for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
        return ~crc;
    };
    std::vector<uint8_t> record = {'C', 'O', 'M', 'M', 'I', 'T', ' ', '2', 1, 0, 1};
    const auto put_path = [&record](const char* path) {
        std::array<char, 32> field{};
        std::strncpy(field.data(), path, field.size() - 1);
        record.insert(record.end(), field.begin(), field.end());
    };
    const auto put32 = [&record](uint32_t v) {
        for (int s = 0; s < 32; s += 8) record.push_back(static_cast<uint8_t>(v >> s));
    };
    put_path("groups.$$$");
    put_path("groups.dat");
    put32(static_cast<uint32_t>(copy.size()));
    put32(crc_of(copy));
    put32(crc_of(record));
    write("data/commit.rec", record);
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
        // The same start again, the disk still failing: still waiting, record kept.
        EXPECT_EQ(datafiles::finish_recorded_commit(data_folder()).size(), expected.size());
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

// A rename that is made counts, also when the folder can't be committed
// after it; the record then stays until a start can commit the folder.
TEST_F(FileCommit, AFailedFolderCommitAfterARenameCountsAsTheRenameMade) {
    write_old_set();
    machine_->dos.directory_commit_fails = true;
    EXPECT_TRUE(datafiles::replace_file(dos_path("values.def"), std::vector<uint8_t>(4, 3)));
    EXPECT_EQ(read("data/values.def"), std::vector<uint8_t>(4, 3));
    const auto result = datafiles::replace_files_together(new_set(), datafiles::CommitOperation::setup_save);
    EXPECT_TRUE(result.committed);
    EXPECT_TRUE(result.waiting.empty());
    EXPECT_EQ(set_on_disk(), kNew);
    EXPECT_TRUE(has_record());
    machine_->dos.directory_commit_fails = false;
    EXPECT_TRUE(datafiles::finish_recorded_commit(data_folder()).empty());
    EXPECT_FALSE(has_record());
    EXPECT_EQ(set_on_disk(), kNew);
}

}  // namespace
