// Guarded blocks, the registry and the allocation replacements.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <new>
#include <string>
#include <vector>

#include "memcheck/blocks.h"
#include "memcheck/memcheck.h"
#include "memcheck/registry.h"
#include "memcheck_fixture.h"

namespace {

using namespace memcheck;
using mctest::MemcheckTest;
using mctest::shown;

// The guard bytes repeat this pattern. Byte i of either guard is compared with kPattern[i % 4], so
// a 16-byte guard holds it four times and a 1-byte guard holds only its first byte.
constexpr uint8_t kPattern[4] = {0xEA, 0xDF, 0xAF, 0xAE};

// Blocks a test leaves behind on purpose stay reachable from here.
void* kept_blocks[4] = {};

TEST_F(MemcheckTest, ABlockIsFramedByGuardsAndKeepsItsAlignment) {
    // Each guard size gets a start/endcheck run of its own. The back guard always follows the 10
    // requested bytes directly. The front guard is the last g bytes of a 16-byte front part. The
    // caller's pointer therefore stays on a 16-byte boundary whether g is 1, 4 or 16.
    for (const uint8_t g : {uint8_t{4}, uint8_t{16}, uint8_t{1}}) {
        McSettings s = mctest::test_settings();
        s.guard_bytes = g;
        start(s);
        // This is the run's first allocation, so its serial is 1. It carries a file and a line, so
        // its record is flagged kRecordNoted.
        auto* p = static_cast<uint8_t*>(mc_malloc_at(10, "TEST", 2));
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u);
        for (size_t i = 0; i < g; ++i) {
            EXPECT_EQ(p[static_cast<ptrdiff_t>(i) - g], kPattern[i % 4]) << "front " << i << " of " << int{g};
            EXPECT_EQ(p[10 + i], kPattern[i % 4]) << "back " << i << " of " << int{g};
        }
        McBlockRecord r;
        // The registry is keyed by the block's true start, which lies 16 bytes below the pointer
        // the caller holds. The exact lookup must use that address.
        ASSERT_EQ(mc_registry_find(mc_registry, reinterpret_cast<uintptr_t>(p) - 16, r), kRegistryOk);
        // The record spans the front part, the request and the back guard. With g = 4 that is 16 +
        // 10 + 4 = 30, while mc_caller_size gives back the 10 the caller asked for.
        EXPECT_EQ(r.size, 16u + 10u + g);
        EXPECT_EQ(mc_caller_size(r), 10u);
        EXPECT_EQ(r.function_code, kCodeMalloc);
        EXPECT_EQ(r.serial, 1u);
        EXPECT_STREQ(r.file, "TEST");
        EXPECT_EQ(r.line, 2u);
        EXPECT_EQ(r.flags, kRecordNoted);
        mc_free_at(p, "TEST", 3);
        EXPECT_TRUE(shown().empty());
        mc_endcheck();
    }
}

TEST_F(MemcheckTest, OneByteWrittenOutsideABlockIsReportedAtItsFreeAndTheBlockIsStillFreed) {
    struct Case {
        long offset;
        const char* damage;
        uint32_t error;
    };
    // Offset -1 lands in the front guard's last byte. Offset 10 lands in the back guard's first
    // byte of a 10-byte block. Each case names its damage word and the error it must leave in
    // mc_state.
    const Case cases[] = {{-1, "underwritten", kErrUnderwritten}, {10, "overwritten", kErrOverwritten}};
    for (const Case& c : cases) {
        start();
        // Each pass starts a new run, so messages from the previous pass are dropped before the
        // free is checked.
        shown().clear();
        auto* p = static_cast<char*>(mc_malloc_at(10, "ALLOC", 20));
        p[c.offset] = 'x';
        const std::string address = hex(p);
        // The free reports the damage in two lines, the first at the freeing call and the second
        // at the allocation. It still releases the block: the registry empties and bytes_freed
        // grows by the 10 requested bytes, not by the whole record.
        mc_free_at(p, "RELEASE", 30);
        ASSERT_EQ(shown().size(), 2u) << c.damage;
        EXPECT_EQ(shown()[0], std::string("Free at RELEASE(30): destination ") + c.damage + " before call...");
        EXPECT_EQ(shown()[1], "  destination is malloc at ALLOC(20), size=10, " + address + ", #1");
        EXPECT_EQ(mc_state.error, c.error);
        EXPECT_EQ(mc_registry.count, 0u);
        EXPECT_EQ(mc_counters.bytes_freed, 10u);
        // The second report line also reaches the log file, not only the display.
        EXPECT_TRUE(log_has(shown()[1]));
        mc_endcheck();
    }
}

TEST_F(MemcheckTest, MallocOfNothingGivesNullAndStillCountsAnAllocation) {
    start();
    // A zero-byte request gives null but still counts as an allocation. The serials follow that
    // count, so the next block gets serial 2.
    EXPECT_EQ(mc_malloc_at(0, "TEST", 2), nullptr);
    EXPECT_EQ(mc_counters.allocations, 1u);
    void* p = mc_malloc_at(4, "TEST", 3);
    McBlockRecord r;
    ASSERT_EQ(mc_registry_at(mc_registry, 0, r), kRegistryOk);
    EXPECT_EQ(r.serial, 2u);
    mc_free_at(p, "TEST", 4);
    EXPECT_TRUE(shown().empty());
}

TEST_F(MemcheckTest, ASecondFreeIsAnInvalidPointerAndFreesNothing) {
    start();
    void* p = mc_malloc_at(24, "TEST", 2);
    const std::string address = hex(p);
    mc_free_at(p, "TEST", 3);
    // The first free removed the record, so this lookup finds nothing. The pointer is reported as
    // invalid, and nothing goes back to the C heap.
    mc_free_at(p, "TEST", 4);  // a real second free would stop the program here
    ASSERT_EQ(shown().size(), 1u);
    EXPECT_EQ(shown()[0], "Free at TEST(4): invalid pointer " + address);
    EXPECT_EQ(mc_state.error, kErrInvalidPointer);
}

TEST_F(MemcheckTest, APointerBelowTheNullExtentIsReportedAsNull) {
    start();
    // Under the test settings, address 8 falls within the null extent and is reported as a null
    // argument. A true nullptr passes without a word.
    mc_free_at(reinterpret_cast<void*>(8), "TEST", 5);
    ASSERT_EQ(shown().size(), 1u);
    EXPECT_EQ(shown()[0], "Free at TEST(5): NULL argument");
    EXPECT_EQ(mc_state.error, kErrNullDest);
    mc_free_at(nullptr, "TEST", 6);  // a null pointer is simply nothing to free
    EXPECT_EQ(shown().size(), 1u);
}

TEST_F(MemcheckTest, ABlockAllocatedBeforeCheckingStartedIsFreedPlainly) {
    // Checking is configured but not started. Both early blocks come from the plain heap and are
    // never registered.
    configure(mctest::test_settings());
    void* early = mc_malloc_at(32, "TEST", 2);  // checking wanted but not started
    void* grown = mc_malloc_at(32, "TEST", 3);
    mc_startcheck(mctest::capture, 4, "TEST");
    ASSERT_EQ(mc_state.active, 1);
    // With the test settings, a block the registry does not know but the heap does is resized and
    // later freed plainly. It leaves no report and no record. The next test shows the other answer
    // when kSetAdvancedValidation is cleared.
    grown = mc_realloc_at(grown, 64, "TEST", 5);  // an unknown heap block: the plain realloc
    ASSERT_NE(grown, nullptr);
    mc_free_at(early, "TEST", 6);
    mc_free_at(grown, "TEST", 7);
    EXPECT_TRUE(shown().empty());
    EXPECT_EQ(mc_registry.count, 0u);
}

TEST_F(MemcheckTest, WithoutSearchHeapAnUnregisteredBlockIsAnInvalidPointer) {
    McSettings s = mctest::test_settings();
    // With kSetAdvancedValidation cleared, a block missing from the registry is not looked up in
    // the heap. Its free is refused as an invalid pointer.
    s.flags &= ~kSetAdvancedValidation;
    configure(s);
    void* early = mc_malloc_at(32, "TEST", 2);
    mc_startcheck(mctest::capture, 3, "TEST");
    mc_free_at(early, "TEST", 4);
    ASSERT_EQ(shown().size(), 1u);
    EXPECT_EQ(shown()[0], "Free at TEST(4): invalid pointer " + hex(early));
    std::free(early);  // it was not freed
}

TEST_F(MemcheckTest, ClearBuffersOnFreeFillsTheFirst32768BytesOfTheBlock) {
    // The notification lambda captures nothing, so its findings pass out through these statics.
    static std::vector<uint8_t> seen;
    static size_t whole = 0;
    seen.clear();
    McSettings s = mctest::test_settings();
    s.flags |= kSetClearOnFree;
    start(s);
    // The registry's notification sees the block after the fill and before
    // it goes back to the C heap.
    mc_set_registry_notification([](int event, const McBlockRecord& r) {
        // The test treats event 2 as the block's release. The lambda copies the whole record,
        // front part included, as it stands at that moment.
        if (event != 2) return;
        whole = r.size;
        const auto* base = reinterpret_cast<const uint8_t*>(r.address);
        seen.assign(base, base + r.size);
    });
    auto* p = static_cast<uint8_t*>(mc_malloc_at(40000, "TEST", 2));
    std::memset(p, 0x11, 40000);
    mc_free_at(p, "TEST", 3);
    mc_set_registry_notification(nullptr);
    // The whole record is 16 + 40000 + 4 = 40020 bytes. The fill covers the first 32768 of them
    // from the record's start. Caller byte 32752, which is record byte 32768, still holds the 0x11
    // written by the test, and the last record byte is still the back guard's last pattern byte.
    ASSERT_EQ(whole, 16u + 40000u + 4u);
    ASSERT_EQ(seen.size(), whole);
    size_t filled = 0;
    while (filled < seen.size() && seen[filled] == 0xFD) ++filled;
    EXPECT_EQ(filled, 32768u);
    EXPECT_EQ(seen[32768], 0x11);
    EXPECT_EQ(seen[whole - 1], kPattern[3]);
}

TEST_F(MemcheckTest, WithoutClearBuffersAFreedBlockKeepsItsBytes) {
    static uint8_t first_byte = 0;
    start();
    mc_set_registry_notification([](int event, const McBlockRecord& r) {
        // mc_caller_address skips the front part, so this reads the caller's first byte. It is
        // still 0x5A when kSetClearOnFree is off.
        if (event == 2) first_byte = *reinterpret_cast<const uint8_t*>(mc_caller_address(r));
    });
    auto* p = static_cast<uint8_t*>(mc_malloc_at(8, "TEST", 2));
    p[0] = 0x5A;
    mc_free_at(p, "TEST", 3);
    mc_set_registry_notification(nullptr);
    EXPECT_EQ(first_byte, 0x5A);
}

TEST_F(MemcheckTest, TheEndOfTheRunReportsEveryBlockLeftInAddressOrder) {
    start();
    kept_blocks[0] = mc_malloc_at(24, "TABLES", 50);
    // calloc and operator new take no location. They are reported as allocated "after" the last
    // noted one, TABLES(50), and get serials 2 and 3.
    kept_blocks[1] = mc_calloc(3, 8);  // no note: allocated "after" TABLES(50)
    kept_blocks[2] = mc_operator_new(12);
    // Byte 12 of a 12-byte object is the back guard's first byte. The end of the run reports that
    // damage just before the leak line of the same block.
    static_cast<char*>(kept_blocks[2])[12] = 0;  // and overwritten
    std::vector<void*> order(kept_blocks, kept_blocks + 3);
    // The end of the run walks the registry in ascending address order, so the expected lines are
    // built in the sorted order of the three addresses.
    std::sort(order.begin(), order.end());
    mc_endcheck();
    std::vector<std::string> expected;
    for (void* p : order) {
        if (p == kept_blocks[0]) expected.push_back("No free for malloc at TABLES(50), size=24, " + hex(p) + ", #1");
        if (p == kept_blocks[1]) expected.push_back("No free for calloc after TABLES(50), size=24, " + hex(p) + ", #2");
        if (p == kept_blocks[2]) {
            expected.push_back("Mc_endcheck after TABLES(50): buffer overwritten before call...");
            expected.push_back("  buffer is new after TABLES(50), size=12, " + hex(p) + ", #3");
            expected.push_back("No delete for new after TABLES(50), size=12, " + hex(p) + ", #3");
        }
    }
    std::vector<std::string> leaks;
    for (const std::string& line : shown()) {
        // Lines beginning "  >>>" belong to the tip that can follow the leak list. Only the report
        // lines themselves are compared.
        if (line.rfind("  >>>", 0) != 0) leaks.push_back(line);
    }
    EXPECT_EQ(leaks, expected);
    // Leaked bytes count caller sizes only, 24 + 24 + 12 = 60, with no front parts or guards.
    EXPECT_EQ(mc_counters.leaked_bytes, 24u + 24u + 12u);
    EXPECT_NE(mc_state.error_mask & (1u << (kErrLeak - 1)), 0u);
}

// Blocks the program holds for its life (set up before its own work and
// never freed) are not reported as lost at the end, only counted in the
// log; a block allocated after them and never freed still is.
TEST_F(MemcheckTest, BlocksHeldForTheProgramsLifeAreNotLostButALaterLeakIs) {
    // Each pass is a full run. machine and streams exist before mc_hold_for_program_life, so they
    // count as held. freed is released and never matters. A leak comes only from the block made
    // after the hold, and it is serial 4 because it is the fourth allocation.
    for (const bool leaking : {false, true}) {
        SCOPED_TRACE(leaking ? "a later leak" : "no later leak");
        start();
        shown().clear();
        void* machine = mc_malloc_at(32, "MAIN", 1);
        void* streams = mc_operator_new(16);
        mc_hold_for_program_life();
        void* freed = mc_malloc_at(8, "SHOW", 8);
        mc_free_at(freed, "SHOW", 9);
        void* leaked = leaking ? mc_malloc_at(8, "SHOW", 10) : nullptr;
        mc_endcheck();
        std::vector<std::string> lost;
        for (const std::string& line : shown()) {
            if (line.rfind("  >>>", 0) != 0) lost.push_back(line);
        }
        EXPECT_EQ(lost, leaking ? std::vector<std::string>{"No free for malloc at SHOW(10), size=8, " + hex(leaked) + ", #4"}
                                : std::vector<std::string>{});
        EXPECT_EQ(mc_counters.leaked_bytes, leaking ? 8u : 0u);
        EXPECT_EQ((mc_state.error_mask & (1u << (kErrLeak - 1))) != 0, leaking);
        EXPECT_TRUE(log_has("2 blocks held for the program's life, not lost"));
        // The held blocks and the leak are released after the run, so the next pass starts with an
        // empty registry.
        for (void* block : {machine, streams, leaked}) {
            if (block != nullptr) mc_free_at(block, "TEST", 11);
        }
        // The log is removed so that the next pass's log_has cannot match the line written by this
        // pass.
        std::filesystem::remove(memcheck_log());
    }
}

TEST_F(MemcheckTest, TheTipFollowsOnlyWhenTheFirstLeakWasAllocatedAfterALocation) {
    for (const bool noted : {true, false}) {
        start();
        shown().clear();
        // A block without a location is reported as "after" one. Only then do the three tip lines
        // follow the single leak line, for four lines in all.
        void* leaked = noted ? mc_malloc_at(8, "TEST", 2) : mc_malloc(8);
        mc_endcheck();
        ASSERT_EQ(shown().size(), noted ? 1u : 4u) << noted;
        EXPECT_EQ(shown()[0].rfind("No free for malloc ", 0), 0u);
        if (!noted) {
            EXPECT_EQ(shown()[1], "  >>> Tip: bracket the suspect code to track down leaking");
            EXPECT_EQ(shown()[2], "  >>> buffers reported 'after' a file & line location.  See the");
            EXPECT_EQ(shown()[3], "  >>> troubleshooting notes in the README for details.");
        }
        // After the run, the free still hands back the whole guarded block and leaves no record
        // behind.
        mc_free_at(leaked, "TEST", 3);  // after the run: it goes back whole, and no later run sees it
        EXPECT_EQ(mc_registry.count, 0u);
    }
}

TEST_F(MemcheckTest, ReallocMovesTheRecordAndKeepsTheContents) {
    start();
    auto* p = static_cast<char*>(mc_malloc_at(8, "TEST", 2));
    std::memcpy(p, "1234567", 8);
    // Resizing registers a new block under the resizing call's note and code. The serial becomes
    // 2, and the old record is gone, so the count stays at 1.
    auto* q = static_cast<char*>(mc_realloc_at(p, 4000, "GROW", 3));
    ASSERT_NE(q, nullptr);
    EXPECT_STREQ(q, "1234567");
    ASSERT_EQ(mc_registry.count, 1u);
    McBlockRecord r;
    ASSERT_EQ(mc_registry_at(mc_registry, 0, r), kRegistryOk);
    EXPECT_EQ(mc_caller_address(r), reinterpret_cast<uintptr_t>(q));
    EXPECT_EQ(r.function_code, kCodeRealloc);
    EXPECT_STREQ(r.file, "GROW");
    EXPECT_EQ(r.serial, 2u);
    EXPECT_EQ(mc_caller_size(r), 4000u);
    EXPECT_EQ(std::memcmp(q + 4000, kPattern, 4), 0);
    // Allocated bytes add both requests, 8 + 4000 = 4008. The peak in use is 4000, not 4008, so
    // the old block's bytes are never counted at the same time as the new block's.
    EXPECT_EQ(mc_counters.bytes_allocated, 4008u);
    EXPECT_EQ(mc_counters.bytes_freed, 8u);
    EXPECT_EQ(mc_counters.max_bytes_in_use, 4000u);
    mc_free_at(q, "TEST", 4);
    EXPECT_TRUE(shown().empty());
}

TEST_F(MemcheckTest, ReallocOfNullIsAMallocUnderTheSameNote) {
    start();
    void* p = mc_realloc_at(nullptr, 16, "TEST", 7);
    McBlockRecord r;
    ASSERT_EQ(mc_registry_at(mc_registry, 0, r), kRegistryOk);
    EXPECT_EQ(r.function_code, kCodeMalloc);
    EXPECT_EQ(r.flags & kRecordNoted, kRecordNoted);
    EXPECT_EQ(r.line, 7u);
    mc_free_at(p, "TEST", 8);
}

TEST_F(MemcheckTest, ReallocOfAnInvalidPointerGivesNull) {
    start();
    int on_stack = 0;
    // A stack address is not a registered block, so the resize is refused with null and reported
    // under the caller's note.
    EXPECT_EQ(mc_realloc_at(&on_stack, 16, "TEST", 9), nullptr);
    ASSERT_EQ(shown().size(), 1u);
    EXPECT_EQ(shown()[0], "Realloc at TEST(9): invalid pointer " + hex(&on_stack));
}

TEST_F(MemcheckTest, ARequestTooLargeForItsGuardsIsOutOfMemory) {
    start();
    auto* p = static_cast<char*>(mc_malloc_at(8, "TEST", 2));
    // Adding the 16-byte front part and the guard to SIZE_MAX - 8 cannot fit in a size_t. The
    // request fails as out of memory but still takes serial 2, and the report shows the caller's
    // size.
    EXPECT_EQ(mc_realloc_at(p, SIZE_MAX - 8, "TEST", 3), nullptr);
    EXPECT_EQ(shown().back(), "Realloc at TEST(3), size=" + std::to_string(SIZE_MAX - 8) + ", #2: out of memory");
    // A calloc whose product does not fit is out of memory too.
    EXPECT_EQ(mc_calloc(SIZE_MAX / 2, 3), nullptr);
    EXPECT_EQ(shown().back(), "Calloc after TEST(3), size=" + std::to_string(SIZE_MAX) + ", #3: out of memory");
    mc_free_at(p, "TEST", 4);  // the old block is untouched
    EXPECT_EQ(mc_registry.count, 0u);
}

TEST_F(MemcheckTest, CallocGivesAZeroedGuardedBlockAndNullForNothing) {
    start();
    // Five elements of 4 bytes give 20 zeroed bytes, with the back guard starting right after
    // them.
    auto* p = static_cast<uint8_t*>(mc_calloc(5, 4));
    ASSERT_NE(p, nullptr);
    for (int i = 0; i < 20; ++i) EXPECT_EQ(p[i], 0) << i;
    EXPECT_EQ(std::memcmp(p + 20, kPattern, 4), 0);
    // A zero count gives null but still counts, so the two calls make two allocations.
    EXPECT_EQ(mc_calloc(0, 4), nullptr);
    mc_free_at(p, "TEST", 2);
    EXPECT_EQ(mc_counters.allocations, 2u);
}

TEST_F(MemcheckTest, NewAndDeleteGoThroughTheRegistry) {
    start();
    // A zero-byte object is given one byte, so each object has its own address.
    void* object = mc_operator_new(0);  // at least one byte
    ASSERT_NE(object, nullptr);
    McBlockRecord r;
    ASSERT_EQ(mc_registry_at(mc_registry, 0, r), kRegistryOk);
    EXPECT_EQ(r.function_code, kCodeNew);
    EXPECT_EQ(mc_caller_size(r), 1u);
    // Byte -2 lies inside the front guard. The delete reports it under the last noted location,
    // which these reports show as TEST(1), and still frees the object.
    static_cast<char*>(object)[-2] = 0;
    mc_operator_delete(object);
    ASSERT_EQ(shown().size(), 2u);
    EXPECT_EQ(shown()[0], "Delete after TEST(1): destination underwritten before call...");
    EXPECT_EQ(mc_registry.count, 0u);
    // The marks of new and delete last for one call only.
    void* later = mc_malloc_at(4, "TEST", 3);
    ASSERT_EQ(mc_registry_at(mc_registry, 0, r), kRegistryOk);
    EXPECT_EQ(r.function_code, kCodeMalloc);
    mc_free_at(later, "TEST", 4);
    EXPECT_EQ(shown().size(), 2u);
}

TEST_F(MemcheckTest, ASecondDeleteOfAnObjectIsAnInvalidPointerAndFreesNothing) {
    start();
    void* object = mc_operator_new(24);
    const std::string address = hex(object);
    mc_operator_delete(object);
    // The first delete already removed the record. The second is refused as an invalid pointer,
    // and the registry stays empty.
    mc_operator_delete(object);  // a real second delete would corrupt the heap here
    ASSERT_EQ(shown().size(), 1u);
    EXPECT_EQ(shown()[0], "Delete after TEST(1): invalid pointer " + address);
    EXPECT_EQ(mc_state.error, kErrInvalidPointer);
    EXPECT_EQ(mc_registry.count, 0u);
}

TEST_F(MemcheckTest, AnObjectMadeWhileChecksDidNotApplyIsDeletedPlainly) {
    configure(mctest::test_settings());
    // The object comes from the C heap before the run starts. The delete after the start releases
    // it plainly, with no report and nothing left in mc_plain_blocks.
    void* early = mc_operator_new(24);  // checking wanted but not started: the C heap's block
    mc_startcheck(mctest::capture, 2, "TEST");
    ASSERT_EQ(mc_state.active, 1);
    mc_operator_delete(early);
    EXPECT_TRUE(shown().empty());
    EXPECT_EQ(mc_registry.count, 0u);
    EXPECT_EQ(mc_plain_blocks.count, 0u);
}

TEST_F(MemcheckTest, AnOverAlignedObjectKeepsItsAlignmentBehindItsGuards) {
    start();
    // For a 256-byte alignment the front part grows to 256 bytes. That keeps the object aligned,
    // makes the record 256 + 100 + 4 = 360 bytes, and leaves the 4 guard bytes just below the
    // object.
    auto* object = static_cast<uint8_t*>(mc_operator_new(100, 256));
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(object) % 256, 0u);
    McBlockRecord r;
    ASSERT_EQ(mc_registry_at(mc_registry, 0, r), kRegistryOk);
    EXPECT_EQ(mc_caller_address(r), reinterpret_cast<uintptr_t>(object));
    EXPECT_EQ(mc_caller_size(r), 100u);
    EXPECT_EQ(r.size, 256u + 100u + 4u);
    EXPECT_EQ(std::memcmp(object - 4, kPattern, 4), 0);
    EXPECT_EQ(std::memcmp(object + 100, kPattern, 4), 0);
    object[100] = 0;
    mc_operator_delete(object);
    ASSERT_EQ(shown().size(), 2u);
    EXPECT_EQ(shown()[0], "Delete after TEST(1): destination overwritten before call...");
    EXPECT_EQ(shown()[1], "  destination is new after TEST(1), size=100, " + hex(object) + ", #1");
    EXPECT_EQ(mc_registry.count, 0u);
}

TEST_F(MemcheckTest, WithoutTheVariableNewAndDeleteAreThePlainHeapCalls) {
    // Nothing was started, so new and delete go straight to the heap. Even the aligned form keeps
    // its alignment, and no allocation is counted.
    void* object = mc_operator_new(0);
    ASSERT_NE(object, nullptr);
    void* wide = mc_operator_new(10, 128);
    ASSERT_NE(wide, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(wide) % 128, 0u);
    EXPECT_FALSE(mc_checking_wanted());
    mc_operator_delete(object);
    mc_operator_delete(wide);
    mc_operator_delete(nullptr);
    EXPECT_EQ(mc_registry.count, 0u);
    EXPECT_EQ(mc_counters.allocations, 0u);
}

TEST_F(MemcheckTest, AGuardedBlockGoesBackWholeAfterTheRunEnded) {
    start();
    void* p = mc_malloc_at(16, "TEST", 2);
    mc_endcheck();
    EXPECT_EQ(mc_state.active, 0);
    // p lies 16 bytes into its block, so the release after the run must go through the registry to
    // find the block's start.
    mc_free_at(p, "TEST", 3);  // a plain free of p itself would not be the block's start
    EXPECT_EQ(mc_registry.count, 0u);
}

TEST(MemcheckRegistry, KeysAreKeptInOrderWithExactAndFloorLookUp) {
    McRegistry registry;
    // Keys are inserted out of order. A second insert of an existing key is refused with
    // kRegistryKeyError, as is the delete of a missing key.
    for (uintptr_t key : {500u, 100u, 300u, 200u, 400u}) {
        McBlockRecord r;
        r.address = key;
        r.size = 50;
        ASSERT_EQ(mc_table_insert(registry, r), kRegistryOk);
    }
    McBlockRecord duplicate;
    duplicate.address = 300;
    EXPECT_EQ(mc_table_insert(registry, duplicate), kRegistryKeyError);
    EXPECT_EQ(mc_table_delete(registry, 250), kRegistryKeyError);
    ASSERT_EQ(mc_table_delete(registry, 200), kRegistryOk);
    McBlockRecord r;
    std::vector<uintptr_t> walk;
    for (size_t i = 0; mc_registry_at(registry, i, r) == kRegistryOk; ++i) walk.push_back(r.address);
    EXPECT_EQ(walk, (std::vector<uintptr_t>{100, 300, 400, 500}));
    // The floor lookup gives the entry with the largest key not above the one asked for. With 200
    // deleted, 299 finds 100 and 300 finds itself. 99 lies below every key and gives kRegistryEnd.
    EXPECT_EQ(mc_registry_find_floor(registry, 299, r), kRegistryOk);
    EXPECT_EQ(r.address, 100u);
    EXPECT_EQ(mc_registry_find_floor(registry, 300, r), kRegistryOk);
    EXPECT_EQ(r.address, 300u);
    EXPECT_EQ(mc_registry_find_floor(registry, 99, r), kRegistryEnd);
    EXPECT_EQ(mc_registry_find(registry, 400, r), kRegistryOk);
    EXPECT_EQ(mc_registry_find(registry, 401, r), kRegistryKeyError);
    mc_table_release(registry);
}

TEST(MemcheckRegistry, ManyKeysInAnyOrderStaySorted) {
    McRegistry registry;
    uint32_t x = 12345;
    std::vector<uintptr_t> keys;
    for (int i = 0; i < 3000; ++i) {
        // A linear congruential step. (x >> 4) * 16 + 16 makes each key a non-zero multiple of 16,
        // and duplicates are refused, so only the accepted keys are kept for comparison.
        x = x * 1103515245u + 12345u;
        McBlockRecord r;
        r.address = (x >> 4) * 16 + 16;
        if (mc_table_insert(registry, r) == kRegistryOk) keys.push_back(r.address);
    }
    std::sort(keys.begin(), keys.end());
    ASSERT_EQ(registry.count, keys.size());
    // Whatever the insertion order, the entries stay in ascending key order.
    for (size_t i = 0; i < keys.size(); ++i) EXPECT_EQ(registry.entries[i].address, keys[i]);
    mc_table_release(registry);
}

TEST(MemcheckRegistry, ResultTexts) {
    // Codes 0 to 9 have texts. Anything outside that range, negative numbers included, gives the
    // unknown text.
    EXPECT_STREQ(mc_registry_error_text(0), "No error");
    EXPECT_STREQ(mc_registry_error_text(3), "Memory allocation failure");
    EXPECT_STREQ(mc_registry_error_text(9), "File read/write failure!");
    EXPECT_STREQ(mc_registry_error_text(10), "<unknown error>");
    EXPECT_STREQ(mc_registry_error_text(-1), "<unknown error>");
}

TEST_F(MemcheckTest, AtTheProgramsExitTheLeaksAndTheSummaryAreLogged) {
    // The child runs with the defaults, under which AutoInit ends the run at std::exit. The leak
    // and the summary are therefore written without any call to mc_endcheck.
    setenv("MEMCHECK", "fast", 1);  // the defaults: AutoInit ends the run at exit
    const mctest::ChildRun run = mctest::run_in_child([] {
        kept_blocks[0] = mc_malloc_at(40, "SHOWS", 77);
        std::exit(0);
    });
    ASSERT_TRUE(WIFEXITED(run.status));
    // The leak line comes before the summary in the log. The child's output is exactly that one
    // log line.
    const int leak = log_find("No free for malloc at SHOWS(77), size=40, 0x");
    EXPECT_GT(leak, 0);
    EXPECT_GT(log_find("End of run summary:", leak), leak);
    EXPECT_TRUE(log_has("    - memory leakage"));
    EXPECT_EQ(run.out, log_lines()[static_cast<size_t>(leak)] + "\n");
}

}  // namespace
