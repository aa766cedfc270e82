// Submasters, robot groups, preset-class masks, preset and threshold names
// and the groupings: saved at their offsets and loaded back, the older forms
// converted and written back in the current form, files of other sizes left
// alone, and a groupings file that disagrees with itself replaced (a copy kept).
#include "datafiles/group_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "data_dir.h"
#include "datafiles/load_report.h"
#include "datafiles/record_files.h"
#include "datafiles/setup_file.h"
#include "datafiles/threshold_file.h"
#include "datafiles/warning_bar.h"
#include "datafiles/whole_files.h"
#include "memories/presets.h"
#include "memories/submaster_cells.h"
#include "programmer/fixture_groups.h"
#include "setup/setup_data.h"
#include "ui/message_line.h"

namespace {

using datafiles_test::i32_at;
using datafiles_test::set_u16_at;
using datafiles_test::text_at;
using datafiles_test::u16_at;
using memories::submaster_table;
using programmer::group_names;
using programmer::group_table;
using programmer::grouping_members;
using programmer::grouping_table;

// The 12-character version text that every file in the current form begins with, with no
// terminating zero on file.
constexpr const char* kVersion = "VERSION 6.30";

// Builds a zero-filled file image of the given size with the version text in its first 12 bytes,
// so the size must be at least 12.
std::vector<uint8_t> with_version(size_t size) {
    std::vector<uint8_t> bytes(size);
    std::memcpy(bytes.data(), kVersion, 12);
    return bytes;
}

class GroupFiles : public datafiles_test::DataDir {};

// ------------------------------------------------------------------ submasters

TEST_F(GroupFiles, SubmastersAreSavedAtTheirOffsetsAndLoadBack) {
    // Submaster 1 gets fixtures 1 and 700, and submaster 2 gets fixture 141, a fixture the older
    // 140-fixture form could not hold.
    submaster_table[1][1] = 1;
    submaster_table[1][700] = 1;
    submaster_table[2][141] = 1;
    ASSERT_TRUE(datafiles::save_submaster_file());

    const std::vector<uint8_t> bytes = read("data/submast.dat");
    // 1412 = 12 header bytes + 2 submasters × 700 fixtures, one byte each. Submaster s, fixture f
    // is at 12 + (s − 1) × 700 + (f − 1), so submaster 2, fixture 141 is at 712 + 140.
    ASSERT_EQ(bytes.size(), 1412u);
    EXPECT_EQ(text_at(bytes, 0, 12), kVersion);
    EXPECT_EQ(bytes[12], 1);
    EXPECT_EQ(bytes[12 + 699], 1);
    EXPECT_EQ(bytes[712 + 140], 1);
    // Exactly three bytes equal 1 after the header, which shows that nothing else was set.
    EXPECT_EQ(std::count(bytes.begin() + 12, bytes.end(), 1), 3);

    // The table is cleared first, so every value checked below can only have come from the file.
    submaster_table = {};
    datafiles::load_submaster_file();
    EXPECT_EQ(submaster_table[1][1], 1);
    EXPECT_EQ(submaster_table[1][700], 1);
    EXPECT_EQ(submaster_table[2][141], 1);
    EXPECT_EQ(submaster_table[2][1], 0);
}

TEST_F(GroupFiles, TheOlderSubmasterFileCoversFixtures1To140AndIsRewrittenAtOnce) {
    // The older form has no header: submaster 1 is in bytes 0–139 and submaster 2 in bytes
    // 140–279. The ones past byte 279 must be ignored, which is why fixture 141 reads 0 below.
    std::vector<uint8_t> old(1400, 1);  // every byte 1, also past the two 140-byte arrays
    old[139] = 0;                        // sub master 1, fixture 140
    write("data/submast.dat", old);
    datafiles::load_submaster_file();

    EXPECT_EQ(submaster_table[1][1], 1);
    EXPECT_EQ(submaster_table[1][140], 0);
    // Submaster 2, fixture 140 comes from old[279], the last byte the older form uses.
    EXPECT_EQ(submaster_table[2][140], 1);
    EXPECT_EQ(submaster_table[1][141], 0);
    EXPECT_EQ(submaster_table[2][141], 0);
    // The load has already written the file back in the current 1412-byte form. The old values sit
    // at the new offsets, and fixture 141 onwards is zero.
    const std::vector<uint8_t> bytes = read("data/submast.dat");
    ASSERT_EQ(bytes.size(), 1412u);
    EXPECT_EQ(text_at(bytes, 0, 12), kVersion);
    EXPECT_EQ(bytes[12 + 139], 0);
    EXPECT_EQ(bytes[712 + 139], 1);
    EXPECT_EQ(bytes[712 + 140], 0);
}

TEST_F(GroupFiles, ASubmasterFileOfAnotherSizeLeavesTheTableEmptyAndTheFileAlone) {
    submaster_table[1][5] = 1;  // from an earlier show
    // 1413 bytes is one more than the current size, so it matches neither known form.
    const std::vector<uint8_t> odd(1413, 1);
    write("data/submast.dat", odd);
    datafiles::load_submaster_file();
    // The value left from before is gone, so a file of an unknown size gives an empty table rather
    // than stale contents.
    EXPECT_EQ(submaster_table[1][5], 0);
    EXPECT_EQ(read("data/submast.dat"), odd);
}

// ------------------------------------------------------------------ groups

TEST_F(GroupFiles, GroupsAndTheirNamesAreSavedAtTheirOffsetsAndLoadBack) {
    group_table[1][1] = 1;
    group_table[32][700] = 1;
    std::strcpy(group_names[1].data(), "FRONT");
    std::strcpy(group_names[32].data(), "BACK TRUSS");
    ASSERT_TRUE(datafiles::save_group_file());

    const std::vector<uint8_t> bytes = read("data/groups.dat");
    // 22764 = 12 header bytes + 32 groups × 700 fixtures + 32 names × 11 bytes. The names start at
    // 12 + 22400 = 22412.
    ASSERT_EQ(bytes.size(), 22764u);
    EXPECT_EQ(text_at(bytes, 0, 12), kVersion);
    EXPECT_EQ(bytes[12], 1);
    // Group 32, fixture 700 is the last table byte: 12 + 31 × 700 + 699 = 22111.
    EXPECT_EQ(bytes[12 + 31 * 700 + 699], 1);
    EXPECT_EQ(text_at(bytes, 22412, 6), std::string("FRONT\0", 6));
    // Each name field is 11 bytes, and its zero terminator is stored. "BACK TRUSS" fills 10 bytes,
    // plus 1 for the zero.
    EXPECT_EQ(text_at(bytes, 22412 + 31 * 11, 11), std::string("BACK TRUSS\0", 11));

    group_table = {};
    group_names = {};
    datafiles::load_group_file();
    EXPECT_EQ(group_table[1][1], 1);
    EXPECT_EQ(group_table[32][700], 1);
    EXPECT_EQ(group_table[1][2], 0);
    EXPECT_STREQ(group_names[1].data(), "FRONT");
    EXPECT_STREQ(group_names[32].data(), "BACK TRUSS");
}

TEST_F(GroupFiles, AGroupsFileWithoutNamesIsReadAndRewrittenWithEmptyNames) {
    // 22412 bytes is the header plus the table, with no name section.
    std::vector<uint8_t> bytes = with_version(22412);
    bytes[12 + 2 * 700 + 9] = 1;  // group 3, fixture 10
    write("data/groups.dat", bytes);
    // A name set before the load must be cleared, because a file without names gives every group
    // an empty name.
    std::strcpy(group_names[3].data(), "STALE");
    datafiles::load_group_file();

    EXPECT_EQ(group_table[3][10], 1);
    EXPECT_STREQ(group_names[3].data(), "");
    const std::vector<uint8_t> after = read("data/groups.dat");
    ASSERT_EQ(after.size(), 22764u);
    EXPECT_EQ(after[12 + 2 * 700 + 9], 1);
    // The appended name section is all zeros, so all 32 names stay empty when the file is loaded
    // again.
    EXPECT_TRUE(std::all_of(after.begin() + 22412, after.end(), [](uint8_t b) { return b == 0; }));
}

TEST_F(GroupFiles, TheOlderGroupsFileFillsFixtures1To140OfEachGroup) {
    // The older form is 32 groups × 140 fixtures with no header. Group g + 1, fixture f is at g ×
    // 140 + (f − 1).
    std::vector<uint8_t> old(4480, 0);
    for (size_t g = 0; g < 32; ++g) old[g * 140 + g] = 1;  // group g + 1, fixture g + 1
    old[31 * 140 + 139] = 1;                                // group 32, fixture 140
    write("data/groups.dat", old);
    datafiles::load_group_file();

    for (size_t g = 1; g <= 32; ++g) EXPECT_EQ(group_table[g][g], 1) << "group " << g;
    EXPECT_EQ(group_table[32][140], 1);
    // Adds up every fixture from 141 to 700 in all groups. They must all be zero, since the older
    // form stops at fixture 140.
    int members = 0;
    for (size_t g = 1; g <= 32; ++g) {
        for (size_t f = 141; f <= 700; ++f) members += group_table[g][f];
    }
    EXPECT_EQ(members, 0);
    EXPECT_EQ(size_of("data/groups.dat"), 22764u);
}

// ------------------------------------------------------------------ preset masks

TEST_F(GroupFiles, MasksDefaultByKindWhenTheirFilesAreMissingOrOfAnotherSize) {
    // 279 bytes is one short of the 280-byte form (70 presets × 4 bytes), so the colour masks come
    // from the defaults.
    write("data/DEF-COL.dat", std::vector<uint8_t>(279, 0));
    datafiles::load_default_preset_files(false);
    const auto& masks = datafiles::preset_channel_masks;
    // A mask has one bit per function, with bit n − 1 for function n. The kind-1 default clears
    // bits 4 and 5, the kind-2 default clears bit 8, and kinds 3 and 4 keep all 32 bits set.
    EXPECT_EQ(masks[1][1], ~((1u << 4) | (1u << 5)));   // pan/tilt: not functions 5 and 6
    EXPECT_EQ(masks[2][70], ~(1u << 8));                 // colour: not function 9
    EXPECT_EQ(masks[3][35], 0xFFFFFFFFu);
    EXPECT_EQ(masks[4][1], 0xFFFFFFFFu);
    EXPECT_EQ(size_of("data/DEF-COL.dat"), 279u);        // left as it was
}

// A mask file of another size may hold the show's masks: it is kept as a
// copy and named before anything writes the defaults over it. Without the
// copy (a full disk) it is left as it was and no save replaces it until its
// copy can be kept; the first save after room is made keeps it first.
TEST_F(GroupFiles, AMaskFileOfAnotherSizeIsKeptBeforeASaveReplacesIt) {
    const std::vector<uint8_t> odd(279, 7);
    write("data/DEF-COL.dat", odd);
    // The machine is made to report no room on drive C, so the copy of the odd file cannot be
    // written.
    machine_->dos.drive_c_room_bytes = 0;
    datafiles::load_default_preset_files(false);
    ASSERT_FALSE(datafiles::load_reports().empty());
    EXPECT_EQ(datafiles::load_reports().back(), "DEF-COL.DAT: WRONG SIZE (279 BYTES), DEFAULTS USED, FILE LEFT AS IT WAS");
    // Saving kind 2 would overwrite DEF-COL.dat. It is refused because the copy could not be kept
    // first, and the message says so.
    EXPECT_FALSE(datafiles::save_default_preset_file(2));
    EXPECT_EQ(ui::current_message(), "ERROR SAVING DEF-COL.DAT: FILE LEFT AS IT WAS (NO COPY KEPT)");
    EXPECT_EQ(read("data/DEF-COL.dat"), odd);
    EXPECT_FALSE(has("data/DEF-COL.k01"));

    // With room reported again, the same save first writes DEF-COL.k01 with the old bytes and then
    // writes the 280-byte file.
    machine_->dos.drive_c_room_bytes = -1;  // room made
    EXPECT_TRUE(datafiles::save_default_preset_file(2));
    EXPECT_EQ(read("data/DEF-COL.k01"), odd);
    EXPECT_EQ(size_of("data/DEF-COL.dat"), 280u);
}

TEST_F(GroupFiles, MaskFilesRoundTripAndAConversionDropsFunctions6And9) {
    auto& masks = datafiles::preset_channel_masks;
    for (int kind = 1; kind <= 4; ++kind) {
        // Preset p of every kind gets 0xFFFFFFFF − p, so each value shows which preset it came
        // from. Preset 1 gets 0xFFFFFFFE.
        for (size_t p = 1; p <= 70; ++p) masks[static_cast<size_t>(kind)][p] = 0xFFFFFFFFu - static_cast<uint32_t>(p);
        ASSERT_TRUE(datafiles::save_default_preset_file(kind));
    }
    const std::vector<uint8_t> gobo = read("data/DEF-GOB.dat");
    ASSERT_EQ(gobo.size(), 280u);
    // Preset p is stored as 4 bytes at (p − 1) × 4, so preset 5 is at byte 16.
    EXPECT_EQ(static_cast<uint32_t>(i32_at(gobo, 4 * 4)), 0xFFFFFFFFu - 5);  // preset 5

    masks = {};
    datafiles::load_default_preset_files(false);
    EXPECT_EQ(masks[1][5], 0xFFFFFFFFu - 5);
    EXPECT_EQ(masks[4][70], 0xFFFFFFFFu - 70);

    // Passing true converts the masks as they load. Kind 1 loses bit 5: 0xFFFFFFFE & ~0x20 =
    // 0xFFFFFFDE. Kind 2 loses bit 8: 0xFFFFFFFE & ~0x100 = 0xFFFFFEFE. Kind 3 is unchanged.
    datafiles::load_default_preset_files(true);
    EXPECT_EQ(masks[1][1], 0xFFFFFFFEu & ~(1u << 5));
    EXPECT_EQ(masks[2][1], 0xFFFFFFFEu & ~(1u << 8));
    EXPECT_EQ(masks[3][1], 0xFFFFFFFEu);
    // The converted masks are also written back, so the files hold the same values as the table.
    EXPECT_EQ(static_cast<uint32_t>(i32_at(read("data/DEF-PAN.dat"), 0)), 0xFFFFFFFEu & ~(1u << 5));
    EXPECT_EQ(static_cast<uint32_t>(i32_at(read("data/DEF-COL.dat"), 0)), 0xFFFFFFFEu & ~(1u << 8));
    EXPECT_EQ(static_cast<uint32_t>(i32_at(read("data/DEF-GOB.dat"), 0)), 0xFFFFFFFEu);
}

// ------------------------------------------------------------------ names in place

TEST_F(GroupFiles, RenamingColourPreset5RewritesOnlyItsNameBytes) {
    // Every byte starts as 0xAB so that any byte the rename touches outside the name stands out.
    std::vector<uint8_t> presets(18492, 0xAB);
    write("data/presets.dat", presets);
    // Index 75 is colour preset 5 (70 + 5), the entry that the call below renames.
    std::strcpy(memories::preset_index[75].name.data(), "DEEP BLUE");
    ASSERT_TRUE(datafiles::save_preset_name(datafiles::kColourPresets, 5));

    const std::vector<uint8_t> after = read("data/presets.dat");
    ASSERT_EQ(after.size(), presets.size());
    // Entries are 33 bytes after the 12-byte header. Colour preset 5 is the 75th entry, so it
    // starts at 12 + 74 × 33 = 2454, and its name is the first 21 bytes.
    constexpr size_t kAt = 2454;  // 12 + 74 * 33
    // The name is padded with zeros to its full 21 bytes.
    EXPECT_EQ(text_at(after, kAt, 21), std::string("DEEP BLUE") + std::string(12, '\0'));
    for (size_t i = 0; i < after.size(); ++i) {
        if (i < kAt || i >= kAt + 21) {
            ASSERT_EQ(after[i], 0xAB) << "byte " << i;
        }
    }
}

TEST_F(GroupFiles, RenamingThreshold70RewritesOnlyItsNameBytes) {
    // 7070 = 70 thresholds × 101 bytes, with no header. Threshold n starts at (n − 1) × 101, so
    // threshold 70 starts at 6969.
    std::vector<uint8_t> thresholds(7070, 0xCD);
    write("data/memthrsh.dat", thresholds);
    std::strcpy(datafiles::threshold_index[70].name.data(), "LAST");
    ASSERT_TRUE(datafiles::save_threshold_name(70));
    const std::vector<uint8_t> after = read("data/memthrsh.dat");
    EXPECT_EQ(text_at(after, 6969, 5), std::string("LAST\0", 5));
    // The bytes just before and just after the 21-byte name are unchanged.
    EXPECT_EQ(after[6968], 0xCD);
    EXPECT_EQ(after[6969 + 21], 0xCD);
}

TEST_F(GroupFiles, NameWritersRefuseNumbersOutOfRangeAndMissingFiles) {
    // With no threshold file, the rename fails and does not create one.
    EXPECT_FALSE(datafiles::save_threshold_name(1));  // no memthrsh.dat
    EXPECT_FALSE(has("data/memthrsh.dat"));
    write("data/presets.dat", std::vector<uint8_t>(18492, 0));
    // Effect preset 71 is past the 70 presets of a kind, kind 5 is not accepted, and threshold 0
    // is below the first threshold. Each call is refused and the preset file stays all zeros.
    EXPECT_FALSE(datafiles::save_preset_name(datafiles::kEffectPresets, 71));
    EXPECT_FALSE(datafiles::save_preset_name(5, 1));
    EXPECT_FALSE(datafiles::save_threshold_name(0));
    EXPECT_EQ(read("data/presets.dat"), std::vector<uint8_t>(18492, 0));
}

// A rename cut after every byte it writes (the recorded intent, the name in
// place), then the start: the file holds the old name or the new one, never
// a mix, for names that cross a 512-byte sector of the disk.
TEST_F(GroupFiles, ARenameCutAtAnyByteLeavesTheOldNameOrTheNewOneAfterTheStart) {
    // One rename whose 21-byte name straddles byte 512. The preset entry spans bytes 507–527 and
    // the threshold entry spans 505–525.
    struct Case {
        const char* file;
        size_t file_bytes;
        size_t at;  // the name's place, across byte 512
        datafiles::EntryName& name;
        bool (*rename)();
    };
    const Case cases[] = {
        {"data/presets.dat", 18492, 12 + 15 * 33, memories::preset_index[16].name,
         [] { return datafiles::save_preset_name(datafiles::kPanTiltPresets, 16); }},
        {"data/memthrsh.dat", 7070, 5 * 101, datafiles::threshold_index[6].name,
         [] { return datafiles::save_threshold_name(6); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        std::vector<uint8_t> before(c.file_bytes, 0xAB);
        // Exactly 21 characters with no terminator, so the old name fills its whole field.
        const std::string old_name("OLD NAME OF THE ENTRY", 21);
        std::copy(old_name.begin(), old_name.end(), before.begin() + static_cast<std::ptrdiff_t>(c.at));
        const std::string new_name = std::string("THE NEW NAME") + std::string(9, '\0');
        // The whole field is zeroed before the copy, because strcpy writes only 13 bytes and the
        // rest must be zero for the expected new_name.
        c.name.fill('\0');
        std::strcpy(c.name.data(), "THE NEW NAME");
        // Counts the cuts that left, before recovery, neither the old name nor the new one in
        // place. At least one such cut shows that the name really was torn, so recovery had work
        // to do.
        int torn = 0;
        cut_after_every_byte([&] {
                                 // Before each run, the file is restored and any leftover
                                 // data/entry.rec record is removed, so each cut starts from the
                                 // same state.
                                 write(c.file, before);
                                 remove("data/entry.rec");
                             }, c.rename,
                             [&](int64_t k, bool said) {
                                 const std::string cut = text_at(read(c.file), c.at, 21);
                                 torn += cut != old_name && cut != new_name;
                                 // The next start.
                                 ASSERT_TRUE(datafiles::finish_recorded_commit(datafiles::program_path("data")).empty());
                                 EXPECT_FALSE(has("data/entry.rec")) << k;
                                 const std::vector<uint8_t> after = read(c.file);
                                 ASSERT_EQ(after.size(), before.size()) << k;
                                 // When the rename said it succeeded, the new name must be in
                                 // place. Otherwise the old name must be.
                                 EXPECT_EQ(text_at(after, c.at, 21), said ? new_name : old_name) << "cut after " << k << " bytes";
                             });
        EXPECT_GT(torn, 0) << "no cut tore the name";
    }
}

// ------------------------------------------------------------------ groupings

class Groupings : public GroupFiles {
protected:
    void SetUp() override {
        GroupFiles::SetUp();
        // Marks the groupings as saved in the setup data, so a load trusts groupa.dat instead of
        // replacing it.
        setup::setup_data.set_u8(setup::kSetupGroupingsSaved, 1);
    }
    // Grouping 1 with subgroups of 3 and 2 members.
    static void program_grouping() {
        programmer::Grouping& g = grouping_table[1];
        std::strcpy(g.name.data(), "STAGE L/R");
        g.subgroup_count = 2;
        g.member_counts[1] = 3;
        g.member_counts[2] = 2;
        // The five member values, in subgroup order: the first 3 belong to subgroup 1 and the last
        // 2 to subgroup 2.
        grouping_members[1] = {0, 34, 68, 102, 136};
    }
};

TEST_F(Groupings, AGroupingIsStoredAsItsRecordThenCountsAndMembers) {
    program_grouping();
    ASSERT_TRUE(datafiles::save_subgroup_file(false));

    const std::vector<uint8_t> bytes = read("data/groupa.dat");
    // 29200 = 15200 bytes for 100 records of 152 bytes + 100 groupings × 70 two-byte counts. The 5
    // members add 2 × 5 bytes.
    ASSERT_EQ(bytes.size(), 29200u + 2 * 5);
    EXPECT_EQ(text_at(bytes, 0, 10), std::string("STAGE L/R\0", 10));
    // In a record, the name is at byte 0, the subgroup count is at byte 11, and the two-byte
    // member counts start at byte 12.
    EXPECT_EQ(bytes[11], 2);
    EXPECT_EQ(u16_at(bytes, 12), 3);
    EXPECT_EQ(u16_at(bytes, 14), 2);
    // After the 100 records: 3, m1, m2, m3, 2, m4, m5, then 68 zero counts.
    const std::vector<uint16_t> expected = {3, 0, 34, 68, 2, 102, 136};
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(u16_at(bytes, 15200 + 2 * i), expected[i]) << i;
    // The remaining 68 of grouping 1's 70 counts, for subgroups 3 to 70, start 14 bytes after the
    // 7 values above.
    for (size_t i = 0; i < 68; ++i) EXPECT_EQ(u16_at(bytes, 15200 + 14 + 2 * i), 0) << i;
    EXPECT_EQ(setup::setup_data.u8(setup::kSetupGroupingsSaved), 1);
    // A successful save also writes setup.dat with the saved flag.
    EXPECT_EQ(size_of("data/setup.dat"), 115207u);

    grouping_table = {};
    for (auto& members : grouping_members) members.clear();
    datafiles::load_subgroup_file();
    EXPECT_STREQ(grouping_table[1].name.data(), "STAGE L/R");
    EXPECT_EQ(grouping_table[1].subgroup_count, 2);
    EXPECT_EQ(grouping_members[1], (std::vector<int16_t>{0, 34, 68, 102, 136}));
    EXPECT_TRUE(datafiles::warning_bar_texts.empty());
}

TEST_F(Groupings, AFileTheSetupDoesNotVouchForIsReplacedByAnEmptyOne) {
    program_grouping();
    ASSERT_TRUE(datafiles::save_subgroup_file(false));
    // Clearing the flag makes the load treat groupa.dat as unvouched.
    setup::setup_data.set_u8(setup::kSetupGroupingsSaved, 0);
    datafiles::load_subgroup_file();

    // The file is replaced by the empty 29200-byte form. The grouping is emptied, its members
    // become 70 zeros, and the flag is set again.
    EXPECT_EQ(size_of("data/groupa.dat"), 29200u);
    EXPECT_EQ(grouping_table[1].subgroup_count, 0);
    EXPECT_EQ(grouping_members[1], std::vector<int16_t>(70, 0));
    EXPECT_EQ(setup::setup_data.u8(setup::kSetupGroupingsSaved), 1);
}

TEST_F(Groupings, CountsThatDisagreeWithTheRecordsGiveTheErrorAndKeepACopy) {
    program_grouping();
    ASSERT_TRUE(datafiles::save_subgroup_file(false));
    std::vector<uint8_t> bytes = read("data/groupa.dat");
    // Byte 15200 + 8 is the fifth two-byte value (after 3 and three members): the count of
    // subgroup 2. It is set to 5 while the record still says 2.
    set_u16_at(bytes, 15200 + 8, 5);  // the count of subgroup 2 says 5, its record 2
    write("data/groupa.dat", bytes);
    datafiles::load_subgroup_file();

    EXPECT_EQ(datafiles::warning_bar_texts, std::vector<std::string>{"ERROR IN SUBGROUPS..."});
    EXPECT_EQ(grouping_table[1].subgroup_count, 0);
    EXPECT_EQ(size_of("data/groupa.dat"), 29200u);
    // The replaced file is first kept as groupa.k01, byte for byte as it was loaded.
    EXPECT_EQ(read("data/groupa.k01"), bytes);
}

TEST_F(Groupings, TruncatedAndNegativeCountsAreRefusedWithoutReadingPastTheFile) {
    program_grouping();
    ASSERT_TRUE(datafiles::save_subgroup_file(false));
    const std::vector<uint8_t> whole = read("data/groupa.dat");
    std::vector<uint8_t> negative = whole;
    set_u16_at(negative, 12, 0xFFFF);            // grouping 1, subgroup 1: -1 in the record
    set_u16_at(negative, 15200, 0xFFFF);         // and on file
    // The three damaged files: 3 bytes short (mid-member), only the first 100 bytes (inside the
    // first record), and a count of −1 in both the record and the member section.
    for (const std::vector<uint8_t>& damaged :
         {std::vector<uint8_t>(whole.begin(), whole.end() - 3), std::vector<uint8_t>(whole.begin(), whole.begin() + 100),
          negative}) {
        // Clears the warnings between cases, so each case must add exactly one.
        datafiles::reset_warning_bar_globals();
        write("data/groupa.dat", damaged);
        datafiles::load_subgroup_file();
        EXPECT_EQ(datafiles::warning_bar_texts.size(), 1u);
        EXPECT_EQ(grouping_table[1].member_counts[1], 0);
        EXPECT_EQ(size_of("data/groupa.dat"), 29200u);
    }
}

TEST_F(Groupings, TheTemporaryTwinLeavesGroupaAlone) {
    program_grouping();
    // Passing true writes the twin groupa.da, 29210 bytes as in the normal save, and does not
    // create groupa.dat.
    ASSERT_TRUE(datafiles::save_subgroup_file(true));
    EXPECT_EQ(size_of("data/groupa.da"), 29210u);
    EXPECT_FALSE(has("data/groupa.dat"));
}

TEST_F(Groupings, TheFlagIsSetOnlyWhenTheFileWasWritten) {
    setup::setup_data.set_u8(setup::kSetupGroupingsSaved, 0);
    // Removing the data folder makes the save fail, and the flag must stay 0.
    std::filesystem::remove_all(dir_.folder() / "data");  // nowhere to write
    EXPECT_FALSE(datafiles::save_subgroup_file(false));
    EXPECT_EQ(setup::setup_data.u8(setup::kSetupGroupingsSaved), 0);
}

}  // namespace
