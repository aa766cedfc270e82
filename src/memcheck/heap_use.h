// How much of the heap the console itself holds: the figure of its memory
// status. Counted at the console's own allocation calls (malloc, calloc,
// realloc and free through the checker's entries), with or without checking:
// the bytes of the blocks it holds now. What other code in the process takes
// from the heap (the window and sound libraries, objects made by new) does
// not count, so the figure says how much room the show has used.
#pragma once
#include <cstddef>
#include <cstdint>

namespace memcheck {

struct HeapUse {
    uint64_t used_bytes = 0;
    uint64_t free_bytes = 0;  // none of the console's own: freed blocks go back to the heap
};

HeapUse mc_heap_use();

// Without checking: a block the console took (returned as given, null too)
// or gave back (its bytes, as mc_plain_block_bytes measured them before).
void* mc_plain_heap_took(void* block);
void mc_plain_heap_gave(size_t bytes);
// The bytes a block of the C heap spans; 0 for null.
size_t mc_plain_block_bytes(const void* block);

}  // namespace memcheck
