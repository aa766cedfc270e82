/*
 * Keeps the figure of how many C-heap bytes the console holds. Without checking, a relaxed atomic
 * counter rises by each taken block's usable size and falls by the bytes given back. With checking
 * on, the figure comes from the checker's own counters instead.
 */
#include "memcheck/heap_use.h"

#include <malloc.h>

#include <algorithm>
#include <atomic>

#include "memcheck/settings.h"

namespace memcheck {

namespace {
// Signed: a block taken before a test switched checking on may be given back after.
std::atomic<int64_t> plain_bytes_held{0};
}  // namespace

size_t mc_plain_block_bytes(const void* block) {
    return block != nullptr ? malloc_usable_size(const_cast<void*>(block)) : 0;
}

void* mc_plain_heap_took(void* block) {
    plain_bytes_held.fetch_add(static_cast<int64_t>(mc_plain_block_bytes(block)), std::memory_order_relaxed);
    return block;
}

void mc_plain_heap_gave(size_t bytes) {
    plain_bytes_held.fetch_sub(static_cast<int64_t>(bytes), std::memory_order_relaxed);
}

HeapUse mc_heap_use() {
    if (mc_checking_wanted()) {
        // Object bytes are subtracted, capped at the total so the unsigned result cannot wrap
        // below zero.
        return {mc_counters.bytes_in_use - std::min(mc_counters.object_bytes_in_use, mc_counters.bytes_in_use), 0};
    }
    // A counter driven negative reports 0.
    return {static_cast<uint64_t>(std::max<int64_t>(plain_bytes_held.load(std::memory_order_relaxed), 0)), 0};
}

}  // namespace memcheck
