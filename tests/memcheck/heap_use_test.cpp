// The figure of the console's memory status: the blocks the console holds
// through its own allocation calls, with or without checking. What other
// code in the process takes from the heap (a window library's pictures,
// objects made by new) is not the show's and does not count.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "memcheck/blocks.h"
#include "memcheck/heap_use.h"
#include "memcheck/memcheck.h"
#include "memcheck_fixture.h"

namespace {

using namespace memcheck;
using mctest::MemcheckTest;

constexpr uint64_t kOwnBytes = 1'000'000 + 2'000'000;
// The C heap rounds a block up: a little, or, for a block as large as these
// that it maps on its own, to a whole page.
const uint64_t kRounding = 2 * static_cast<uint64_t>(sysconf(_SC_PAGESIZE));

// Takes blocks the console's way and another library's way; the figure
// grows by the console's alone, and is back where it was once they are freed.
void take_and_give_back() {
    const uint64_t before = mc_heap_use().used_bytes;
    void* own = mc_malloc_at(1'000'000, "TEST", 1);
    void* grown = mc_realloc_at(mc_malloc_at(1000, "TEST", 2), 2'000'000, "TEST", 3);
    void* library = std::malloc(8'000'000);
    void* object = mc_operator_new(4'000'000);
    ASSERT_NE(own, nullptr);
    ASSERT_NE(grown, nullptr);
    ASSERT_NE(library, nullptr);
    std::memset(library, 1, 8'000'000);
    const uint64_t used = mc_heap_use().used_bytes - before;
    EXPECT_GE(used, kOwnBytes);
    EXPECT_LE(used, kOwnBytes + kRounding);
    EXPECT_EQ(mc_heap_use().free_bytes, 0u);
    std::free(library);
    mc_operator_delete(object);
    mc_free_at(grown, "TEST", 4);
    mc_free_at(own, "TEST", 5);
    EXPECT_EQ(mc_heap_use().used_bytes, before);
}

TEST_F(MemcheckTest, TheHeapInUseIsTheConsolesOwnBlocksWithoutChecking) {
    take_and_give_back();
    EXPECT_FALSE(mc_checking_wanted());
}

TEST_F(MemcheckTest, TheHeapInUseIsTheConsolesOwnBlocksWhileChecking) {
    start();
    take_and_give_back();
    EXPECT_EQ(mc_registry.count, 0u);
}

}  // namespace
