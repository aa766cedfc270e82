/*
 * Entry stubs for the checked calls. Each stub runs mc_startup_table_entry and then holds an
 * McEntryLock until it returns. It then notes the caller's file and line and hands its arguments
 * to the matching replacement, whose result it returns. The copy, fill, string and format stubs
 * add the destination's compile-time size to the note when it is known. mc_malloc_refusal lets a
 * test make mc_malloc_at fail before any of these steps run.
 */
#include "memcheck/memcheck.h"

#include "memcheck/blocks.h"
#include "memcheck/copy_checks.h"
#include "memcheck/run_state.h"
#include "memcheck/settings.h"

namespace memcheck {

// Loaded as null, and reset_memcheck_globals puts it back to null.
McMallocRefusal mc_malloc_refusal = nullptr;

namespace {

// A stub notes its location (with the destination's size when known) and
// continues in the replacement.
void note_sized(size_t dest_size, const char* file, unsigned line) {
    // Zero stands for an unknown size, as mc_dest_size gives for a pointer, so only the plain note
    // is made.
    if (dest_size != 0) {
        mc_note_location_sized(dest_size, line, file);
    } else {
        mc_note_location(line, file);
    }
}

}  // namespace

void reset_memcheck_globals() { mc_malloc_refusal = nullptr; }

void* mc_malloc_at(size_t size, const char* file, unsigned line) {
    // Tested before the startup entry and the lock, so a refused request touches no checker state
    // and returns null at once.
    if (mc_malloc_refusal != nullptr && mc_malloc_refusal(size)) return nullptr;
    mc_startup_table_entry();
    // Lives until the stub returns, so the location note and the replacement call both happen
    // while it is held.
    const McEntryLock lock;
    mc_note_location(line, file);
    return mc_malloc(size);
}

void* mc_realloc_at(void* block, size_t size, const char* file, unsigned line) {
    mc_startup_table_entry();
    const McEntryLock lock;
    mc_note_location(line, file);
    return mc_realloc(block, size);
}

void mc_free_at(void* block, const char* file, unsigned line) {
    mc_startup_table_entry();
    const McEntryLock lock;
    mc_note_location(line, file);
    mc_free(block);
}

void* mc_memcpy_at(void* dest, const void* src, size_t count, const char* file, unsigned line,
                   size_t dest_size) {
    mc_startup_table_entry();
    const McEntryLock lock;
    note_sized(dest_size, file, line);
    return mc_memcpy(dest, src, count);
}

void* mc_memmove_at(void* dest, const void* src, size_t count, const char* file, unsigned line,
                    size_t dest_size) {
    mc_startup_table_entry();
    const McEntryLock lock;
    note_sized(dest_size, file, line);
    return mc_memmove(dest, src, count);
}

void* mc_memset_at(void* dest, int value, size_t count, const char* file, unsigned line, size_t dest_size) {
    mc_startup_table_entry();
    const McEntryLock lock;
    note_sized(dest_size, file, line);
    return mc_memset(dest, value, count);
}

char* mc_strcpy_at(char* dest, const char* src, const char* file, unsigned line, size_t dest_size) {
    mc_startup_table_entry();
    const McEntryLock lock;
    note_sized(dest_size, file, line);
    return mc_strcpy(dest, src);
}

char* mc_strcat_at(char* dest, const char* src, const char* file, unsigned line, size_t dest_size) {
    mc_startup_table_entry();
    const McEntryLock lock;
    note_sized(dest_size, file, line);
    return mc_strcat(dest, src);
}

int mc_vsprintf_at(char* dest, const char* format, va_list args, const char* file, unsigned line,
                   size_t dest_size) {
    mc_startup_table_entry();
    const McEntryLock lock;
    note_sized(dest_size, file, line);
    // Unlike the other stubs, dest_size reaches the replacement itself, not only the note, so it
    // bounds the output.
    return mc_vsprintf_bounded(dest, dest_size, format, args);
}

}  // namespace memcheck
