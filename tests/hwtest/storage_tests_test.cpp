// The RAM, hard-disk and floppy tests (menu items L, M, N).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "hwtest/storage_tests.h"
#include "hwtest/test_menu.h"
#include "platform/bios.h"
#include "quandrix_rig.h"

namespace {

namespace fs = std::filesystem;
using quandrix_rig::card_with;
using quandrix_rig::drawn_texts;
using quandrix_rig::Quandrix;
using quandrix_rig::text_at;

// Left edges of the red progress marks drawn, oldest first.
std::vector<int> progress_marks(Quandrix& q) {
    // Scans the graphics call log for bars spanning rows 165 to 175. Only bars whose right edge is
    // exactly five pixels past the left count, so other fills on those rows are skipped. sscanf
    // must fill both numbers, so lines of any other shape are ignored.
    std::vector<int> lefts;
    for (const std::string& line : q.machine().graphics.call_log()) {
        int left = 0;
        int right = 0;
        if (std::sscanf(line.c_str(), "_bar(%d,165,%d,175)", &left, &right) == 2 && right == left + 5) {
            lefts.push_back(left);
        }
    }
    return lefts;
}

// The program in its main menu, with a machine of extended_kb KB.
void start_with_memory(Quandrix& q, uint16_t extended_kb) {
    // The CMOS is set before start(), so the extended memory size is in place for the whole run.
    q.write_layout();
    q.cards().fit(0, card_with(quandrix_rig::kAllOptions));
    q.machine().bios.cmos = platform::power_on_cmos(extended_kb);
    q.start();
}

// Every line drawn in the size box, oldest first.
std::vector<std::string> size_lines(Quandrix& q) {
    // Keeps only the texts drawn at exactly (180,138), in the order drawn_texts returns them. The
    // hard-disk tests use the same spot for their status line.
    std::vector<std::string> lines;
    for (const auto& t : drawn_texts(q.machine())) {
        if (t.x == 180 && t.y == 138) lines.push_back(t.text);
    }
    return lines;
}

// The RAM test (L) run for `ms` on a machine with extended_kb of extended
// memory and, where given, the host's room for blocks; its size lines.
std::vector<std::string> ram_test_lines(Quandrix& q, uint16_t extended_kb, uint32_t ms, uint32_t host_room = 0) {
    start_with_memory(q, extended_kb);
    // A host_room of 0 leaves dpmi_available_bytes as the rig has it.
    if (host_room != 0) q.machine().interrupts.dpmi_available_bytes = host_room;
    q.type("L", ms);
    return size_lines(q);
}

using quandrix_rig::tones_of;

// --- RAM -----------------------------------------------------------------------------

TEST(RamTest, PassesOnASoundMachineAndShowsTheSizes) {
    Quandrix q;
    start_with_memory(q, 3000);  // first block 2000000 bytes, second 2000000
    q.type("L", 2000);

    EXPECT_EQ(text_at(q.machine(), 270, 107), "CHECKING RAM");
    const std::vector<std::string> lines = size_lines(q);
    ASSERT_EQ(lines.size(), 2u);
    // The first block is the extended size less 1000 KBYTES (3000 - 1000 = 2000). The second adds
    // a fixed 2000 KBYTES, which gives the 4000 in the next line.
    EXPECT_EQ(lines[0], "CHECKING RAM-SIZE = 2000 KBYTES");
    EXPECT_EQ(lines[1], "CHECKING 4000 KBYTES RAM...");
    EXPECT_EQ(text_at(q.machine(), 180, 168), "RAM-TEST ---> OK");
    // The first mark and one for each of the four passes.
    EXPECT_EQ(progress_marks(q), (std::vector<int>{290, 298, 306, 314, 322}));
    // There are as many 400 Hz, 50 ms tones as progress marks.
    EXPECT_EQ(tones_of(q, 400, 50), 5);
    EXPECT_EQ(q.result_text(), "TEST OK");
    // The key closes the result box, and only then is the pass flag checked.
    q.type(" ");
    EXPECT_EQ(hwtest::test_pass_flags[hwtest::kTestRam], 1);
}

TEST(RamTest, BlocksShrinkUntilTheHostHasRoomForThem) {
    Quandrix q;
    const std::vector<std::string> lines = ram_test_lines(q, 3000, 3000, 3'000'000);
    // The first block fits; the second shrinks from 2000000 to 1000000 in
    // steps of 50000, each step announced with A + B - 50000.
    ASSERT_GE(lines.size(), 3u);
    // lines[0] is the 2000 KBYTES line. The first shrink step announces 2000000 + 2000000 - 50000
    // = 3950000 bytes, shown as 3950.
    EXPECT_EQ(lines[1], "CHECKING RAM-SIZE = 3950 KBYTES");
    EXPECT_EQ(lines[lines.size() - 2], "CHECKING RAM-SIZE = 3000 KBYTES");
    EXPECT_EQ(lines.back(), "CHECKING 3000 KBYTES RAM...");
    // The count is one initial size line, then (2000000 - 1000000) / 50000 = 20 shrink steps, then
    // the final CHECKING line.
    EXPECT_EQ(lines.size(), 2u + 20u);
    // Each shrink step also sounds one 400 Hz, 20 ms tone.
    EXPECT_EQ(tones_of(q, 400, 20), 20);
    EXPECT_EQ(q.result_text(), "TEST OK");
}

TEST(RamTest, FirstBlockShrinksInStepsOf100000) {
    Quandrix q;
    // A host room of 1750000 is below the first block alone, so that block shrinks by 100000 per
    // step: 1900, 1800, 1700.
    const std::vector<std::string> lines = ram_test_lines(q, 3000, 5000, 1'750'000);
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[1], "CHECKING RAM-SIZE = 1900 KBYTES");
    EXPECT_EQ(lines[2], "CHECKING RAM-SIZE = 1800 KBYTES");
    EXPECT_EQ(lines[3], "CHECKING RAM-SIZE = 1700 KBYTES");
    // 50000 bytes stay for the second block.
    EXPECT_EQ(lines.back(), "CHECKING 1750 KBYTES RAM...");
    EXPECT_EQ(q.result_text(), "TEST OK");
}

TEST(RamTest, LessThan1000KbytesLeavesOnlyTheSecondBlock) {
    Quandrix q;
    // 640 KB is under the 1000 KB taken off the first block, so that block is shown as 0 and only
    // the fixed 2000 KBYTES of the second block is checked.
    const std::vector<std::string> lines = ram_test_lines(q, 640, 2000);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "CHECKING RAM-SIZE = 0 KBYTES");
    EXPECT_EQ(lines[1], "CHECKING 2000 KBYTES RAM...");
    EXPECT_EQ(q.result_text(), "TEST OK");
}

TEST(RamTest, TheFirstBlockIsCapped) {
    Quandrix q;
    // 65535 KB gives a first block of 65535 - 1000 = 64535 KBYTES as announced. The checked total
    // uses kRamBlockCapBytes for that block instead, so the expected text is computed from the
    // constant.
    const std::vector<std::string> lines = ram_test_lines(q, 65535, 5000, 200'000'000);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "CHECKING RAM-SIZE = 64535 KBYTES");
    EXPECT_EQ(lines[1], "CHECKING " + std::to_string((hwtest::kRamBlockCapBytes + 2'000'000) / 1000) + " KBYTES RAM...");
}

TEST(RamTest, SwapfileInTheEnvironmentRefusesTheTest) {
    // The three values show that the match ignores case and finds swapfile anywhere in the value,
    // even after other text. DPMI32 is process-wide, so it is unset once the loop ends.
    for (const char* value : {"SWAPFILE=c:\\swap", "swapfile", "x;SwapFile"}) {
        ::setenv("DPMI32", value, 1);
        Quandrix q;
        start_with_memory(q, 3000);
        // The flag is set beforehand so the test proves the refusal clears it, not merely leaves
        // it unset.
        hwtest::test_pass_flags[hwtest::kTestRam] = 1;
        q.type("L", 1000);
        EXPECT_EQ(q.status_text(), "++++++++++++++++++++++++ ERROR : RAM-TEST NOT POSSIBLE +++++++++++++++++++++++++")
            << value;
        // The test is refused before any size is announced.
        EXPECT_TRUE(size_lines(q).empty());
        // The extra 1500 ms lets the 2000 ms error tone be recorded for tones_of.
        q.rig.run_ms(1500);
        EXPECT_EQ(tones_of(q, 400, 2000), 1);
        EXPECT_EQ(hwtest::test_pass_flags[hwtest::kTestRam], 0);
        q.rig.run_ms(10);
    }
    ::unsetenv("DPMI32");
}

TEST(RamTest, OtherDpmi32ValuesDoNotStopIt) {
    ::setenv("DPMI32", "MAXMEM 8000", 1);
    // A DPMI32 value without swapfile in it lets the test run through to TEST OK.
    Quandrix q;
    start_with_memory(q, 3000);
    q.type("L", 2000);
    EXPECT_EQ(q.result_text(), "TEST OK");
    ::unsetenv("DPMI32");
}

// Copies like memcpy, then flips bit 0x10 of the byte a third of the way in (for 300 bytes,
// to[100]), so any comparison after the copy finds exactly one difference.
void corrupting_copy(uint8_t* to, const uint8_t* from, size_t bytes) {
    std::memcpy(to, from, bytes);
    to[bytes / 3] ^= 0x10;
}

TEST(RamTest, ADifferenceBlinksUntilEscAndOutranksTheCancel) {
    // ram_copy is the program's copy hook, and pointing it here makes the first pass see a
    // difference.
    hwtest::ram_copy = &corrupting_copy;
    Quandrix q;
    start_with_memory(q, 3000);
    q.type("L", 6000);

    // Only the first pass ran: the first mark and its own.
    EXPECT_EQ(progress_marks(q), (std::vector<int>{290, 298}));
    // A single 400 Hz, 4000 ms tone marks the error.
    EXPECT_EQ(tones_of(q, 400, 4000), 1);
    int yellow = 0;
    // Counts how often the ERROR text is drawn at (180,168). More than four draws shows it was
    // repainted and then blinked.
    for (const std::string& line : q.machine().graphics.call_log()) {
        if (line == "_outtextxy(180,168,\"RAM-TEST ---> ERROR\")") ++yellow;
    }
    EXPECT_GT(yellow, 4);  // repainted, then blinking
    // No result box appears yet, because the blinking goes on until Esc.
    EXPECT_EQ(q.result_text(), "");

    // Esc ends the blinking. The result then names the RAM problem, not the cancel that Esc means
    // between passes.
    q.type("\x1b", 1000);
    EXPECT_EQ(q.result_text(), "ERROR : RAM-PROBLEM DETECTED!");
}

TEST(RamTest, EscBetweenPassesCancels) {
    Quandrix q;
    start_with_memory(q, 3000);
    // The Esc typed right after L is read before any pass finishes, so the status line keeps its
    // dots.
    q.type("L\x1b", 2000);
    EXPECT_EQ(q.result_text(), "ERROR : RAM-TEST NOT COMPLETED!");
    EXPECT_EQ(text_at(q.machine(), 180, 168), "RAM-TEST ---> ....");
    q.type(" ");
    EXPECT_EQ(hwtest::test_pass_flags[hwtest::kTestRam], 0);
}

// --- hard disk ------------------------------------------------------------------------

TEST(HarddiskTest, WritesCopiesComparesAndCleansUp) {
    Quandrix q;
    start_with_memory(q, 3000);
    // A left-over upper-case file. On a case-sensitive host it is a different name from
    // harddisk.001, so both spellings are checked below.
    std::ofstream(q.dir.drive_c() / "HARDDISK.001") << "left over";
    q.type("M", 1000);

    EXPECT_EQ(text_at(q.machine(), 255, 107), "CHECKING HARDDISK");
    // Only two lines are drawn at (180,138): the running dots and then OK.
    EXPECT_EQ(size_lines(q), (std::vector<std::string>{"HARDDISK-TEST ---> ...", "HARDDISK-TEST ---> OK"}));
    EXPECT_EQ(q.result_text(), "TEST OK");
    EXPECT_FALSE(fs::exists(q.dir.drive_c() / "HARDDISK.001"));
    EXPECT_FALSE(fs::exists(q.dir.drive_c() / "harddisk.001"));
    EXPECT_FALSE(fs::exists(q.dir.drive_c() / "harddisk.002"));
    q.type(" ");
    EXPECT_EQ(hwtest::test_pass_flags[hwtest::kTestHarddisk], 1);
}

TEST(HarddiskTest, ACopyThatCannotBeWrittenIsAProblemOfTheDrive) {
    Quandrix q;
    start_with_memory(q, 3000);
    // A directory holds the name harddisk.001, so no file of that name can be created there.
    fs::create_directory(q.dir.drive_c() / "harddisk.001");
    q.type("M", 1000);
    EXPECT_EQ(text_at(q.machine(), 180, 138), "HARDDISK-TEST ---> ERROR");
    EXPECT_EQ(q.result_text(), "ERROR : HARDDISK-PROBLEM DETECTED!");
    // The test stops at the failing copy, so harddisk.002 is never made.
    EXPECT_FALSE(fs::exists(q.dir.drive_c() / "harddisk.002"));
}

TEST(HarddiskTest, EscCancelsAndLeavesNoFile) {
    Quandrix q;
    start_with_memory(q, 3000);
    // The Esc typed with M cancels before the status line changes, and neither test file is left
    // behind.
    q.type("M\x1b", 1000);
    EXPECT_EQ(text_at(q.machine(), 180, 138), "HARDDISK-TEST ---> ...");
    EXPECT_EQ(q.result_text(), "ERROR : HARDDISK-TEST NOT COMPLETED!");
    EXPECT_FALSE(fs::exists(q.dir.drive_c() / "harddisk.001"));
    EXPECT_FALSE(fs::exists(q.dir.drive_c() / "harddisk.002"));
}

// --- floppy ---------------------------------------------------------------------------

struct FloppyRig {
    // q and floppy are built before this body runs, so floppy.path() is valid when drive A is
    // pointed at it.
    FloppyRig() {
        start_with_memory(q, 3000);
        q.machine().dos.drive_a_root = floppy.path();
    }
    Quandrix q;
    rig::TempDir floppy;
};

TEST(DiskdriveTest, AnEmptyDiskPasses) {
    FloppyRig f;
    f.q.type("N", 300);
    EXPECT_EQ(text_at(f.q.machine(), 248, 107), "CHECKING DISKDRIVE");
    EXPECT_EQ(text_at(f.q.machine(), 180, 138), "PLEASE INSERT AN EMPTY DISK ...");
    EXPECT_EQ(f.q.status_text(),
              "++++++ INSERT AN EMPTY DISK AND PRESS ANY KEY TO CONTINUE... (ESC=CANCEL) ++++++");
    // Any key after the prompt starts the check, and 1000 ms lets it finish.
    f.q.type(" ", 1000);
    EXPECT_EQ(text_at(f.q.machine(), 180, 138), "DISKDRIVE-TEST ---> OK");
    EXPECT_EQ(f.q.result_text(), "TEST OK");
    // The test leaves the disk empty again.
    EXPECT_TRUE(fs::is_empty(f.floppy.path()));
    f.q.type(" ");
    EXPECT_EQ(hwtest::test_pass_flags[hwtest::kTestDiskdrive], 1);
}

TEST(DiskdriveTest, RefusedWithoutAResultBox) {
    struct Case {
        const char* name;
        // Each case prepares its rig through a captureless lambda, which converts to this function
        // pointer.
        void (*prepare)(FloppyRig&);
        const char* status;
    };
    const Case cases[] = {
        {"empty directory", [](FloppyRig& f) { fs::create_directory(f.floppy.path() / "DATA"); },
         "++++++++++++++++++++++++++ ERROR : DISK IS NOT EMPTY +++++++++++++++++++++++++++++"},
        {"a file", [](FloppyRig& f) { std::ofstream(f.floppy.path() / "SHOW.DAT") << "x"; },
         "++++++++++++++++++++++++++ ERROR : DISK IS NOT EMPTY +++++++++++++++++++++++++++++"},
        {"no disk", [](FloppyRig& f) { f.q.machine().dos.drive_a_root.clear(); },
         "++++++++++++++++++++++++ ERROR : DISK IN DRIVE A NOT FOUND +++++++++++++++++++++++++"},
        {"no room", [](FloppyRig& f) { f.q.machine().dos.floppy_capacity_bytes = 100'000; },
         "++++++++++++++++++++++++ ERROR : DISKDRIVE-TEST NOT POSSIBLE +++++++++++++++++++++++++"},
    };
    // Each case gets a fresh rig, so one case's disk contents cannot affect the next.
    for (const Case& c : cases) {
        FloppyRig f;
        c.prepare(f);
        f.q.type("N", 300);
        f.q.type(" ", 1000);
        EXPECT_EQ(f.q.status_text(), c.status) << c.name;
        // The 1500 ms run lets the 2000 ms error tone appear.
        f.q.rig.run_ms(1500);
        EXPECT_EQ(tones_of(f.q, 400, 2000), 1) << c.name;
        // An empty result text means no result box was shown, so the refusal appears only in the
        // status line.
        EXPECT_EQ(f.q.result_text(), "") << c.name;
    }
}

TEST(DiskdriveTest, EscAtThePromptEndsTheTest) {
    FloppyRig f;
    // The flag is set first so the test shows that Esc clears an earlier pass.
    hwtest::test_pass_flags[hwtest::kTestDiskdrive] = 1;
    f.q.type("N", 300);
    f.q.type("\x1b", 500);
    EXPECT_EQ(f.q.result_text(), "");
    EXPECT_EQ(hwtest::test_pass_flags[hwtest::kTestDiskdrive], 0);
    // Esc at the prompt returns straight to the main menu.
    EXPECT_EQ(f.q.status_text(), "++++++++++++++++++++++++ A..N=SELECT TEST  --  Q=QUIT ++++++++++++++++++++++++++");
}

}  // namespace
