/*
 * Replaces the C and C++ allocation calls, and two path calls, with versions that frame each block
 * in guard bytes and enter it in mc_registry while checks apply. A checked allocation takes front
 * + size + guard bytes from the C heap, and mc_tree_insert records it, writes both guards and adds
 * to the byte counters. A checked free finds the record by the caller's address and checks the
 * guards; mc_tree_delete then takes the record out before the whole block goes back. When checking
 * is wanted but checks do not apply, plain C-heap blocks are remembered in mc_plain_blocks, so a
 * later free or realloc still recognises them; when checking is not wanted, calls go straight to
 * the C heap. Each allocation and path entry calls mc_startup_table_entry first, and checked work
 * runs between mc_enter and mc_leave.
 */
#include "memcheck/blocks.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include <unistd.h>

#include "memcheck/copy_checks.h"
#include "memcheck/heap_use.h"
#include "memcheck/log.h"
#include "memcheck/run_state.h"
#include "memcheck/settings.h"

namespace memcheck {

// Guarded blocks and unguarded records, keyed by the block's own start address, not the caller's;
// mc_tree_insert fills it, and mc_tree_delete and reset_blocks_globals empty it.
McRegistry mc_registry;
// Keyed by the pointer the C heap returned; only blocks handed out while mc_checking_wanted is
// true are added.
McAddressSet mc_plain_blocks;

namespace {

// Sixteen bytes, the cap guard_size applies; a guard of g bytes, front or back, is always the
// first g bytes of this pattern, and mc_check_guards compares against the same prefix.
constexpr std::array<uint8_t, kMaxGuardBytes> kGuardPattern = {
    0xEA, 0xDF, 0xAF, 0xAE, 0xEA, 0xDF, 0xAF, 0xAE,
    0xEA, 0xDF, 0xAF, 0xAE, 0xEA, 0xDF, 0xAF, 0xAE,
};

// The event values passed to the registry notification, the 1 and 2 the header documents.
enum McNotification : int { kNotifyInserted = 1, kNotifyDeleted = 2 };

// Null means no listener, and notify then returns at once.
McRegistryNotification registry_notification = nullptr;
// Set once mc_registry_open has reserved room; later opens then leave the registry as it is.
bool registry_open = false;

// The caller's area starts this far into a block: far enough for the front
// guard and at the caller's alignment (the C allocator's 16 bytes, or more
// for an over-aligned new).
size_t front_for(size_t guard_bytes, size_t alignment) {
    // No guard means no front area: the caller's pointer is the block's own start. Example: g 16
    // with alignment 0 gives 16; alignment 64 gives 64, so the caller's area keeps the block's
    // 64-byte alignment and the front guard sits in the last g of those bytes.
    if (guard_bytes == 0) return 0;
    return alignment > kGuardAlignBytes ? alignment : kGuardAlignBytes;
}

// A block from the C heap at an alignment above malloc's; null when none.
void* aligned_block(size_t bytes, size_t alignment) {
    void* block = nullptr;
    // posix_memalign sets block only when it returns 0; any failure, such as an alignment it does
    // not accept, gives null here.
    return posix_memalign(&block, alignment, bytes) == 0 ? block : nullptr;
}

void* c_allocate(size_t bytes, size_t alignment, bool zero_fill) {
    // Alignments up to 16, including 0 for malloc's own, need only malloc or calloc;
    // posix_memalign does not zero, hence the memset for calloc-like calls.
    if (alignment <= kGuardAlignBytes) return zero_fill ? std::calloc(1, bytes) : std::malloc(bytes);
    void* block = aligned_block(bytes, alignment);
    if (block != nullptr && zero_fill) std::memset(block, 0, bytes);
    return block;
}

// The guard size of new blocks, never more than the pattern holds.
uint8_t guard_size() { return std::min(mc_settings.guard_bytes, kMaxGuardBytes); }

uint8_t* block_bytes(const McBlockRecord& record) { return reinterpret_cast<uint8_t*>(record.address); }

void notify(int event, const McBlockRecord& record) {
    if (registry_notification == nullptr) return;
    // Listeners get a copy marked kRecordCallerView; the registry's stored record keeps its own
    // flags.
    McBlockRecord view = record;
    view.flags |= kRecordCallerView;
    registry_notification(event, view);
}

void write_guards(const McBlockRecord& record) {
    const size_t g = mc_back_guard_bytes(record);
    if (g == 0) return;
    uint8_t* base = block_bytes(record);
    const size_t front = mc_front_bytes(record);
    // Example: g 8, front 16, caller size 100 (whole 124): the front guard fills block bytes
    // 8..15, the back guard 116..123, and bytes 0..7 are left as the heap gave them.
    std::memcpy(base + front - g, kGuardPattern.data(), g);
    std::memcpy(base + front + mc_caller_size(record), kGuardPattern.data(), g);
}

// Two lines: the call context with the kind of damage, then the block as mc_block_description
// shows it.
void report_guard_damage(const McBlockRecord& record, const char* argument_name, const char* damage) {
    mc_state.trace_hold = 2;
    mc_report_message("%s: %s %s before call...", mc_call_context().c_str(), argument_name, damage);
    mc_report_message("  %s is %s", argument_name, mc_block_description(record).c_str());
}

void report_out_of_memory(size_t size) {
    // The size is the caller's request; the serial is the allocation counter, already raised for
    // this call.
    mc_set_error(kErrOutOfMemory);
    mc_report_message("%s, size=%lu, #%lu: out of memory", mc_call_context().c_str(),
                      static_cast<unsigned long>(size), mc_counters.allocations);
}

// The record whose caller area starts at pointer; no report.
bool registered_block(const void* pointer, McBlockRecord& out) {
    const auto address = reinterpret_cast<uintptr_t>(pointer);
    if (mc_registry_find_floor(mc_registry, address, out) != kRegistryOk) return false;
    // A pointer into the middle of a block, or to a block's start when its front is not zero,
    // gives false.
    return mc_caller_address(out) == address;
}

void remember_plain(const void* block) {
    // A null result from the C heap is never remembered.
    if (block != nullptr && mc_checking_wanted()) {
        mc_table_insert(mc_plain_blocks, reinterpret_cast<uintptr_t>(block));
    }
}

void forget_plain(uintptr_t block) {
    if (block != 0) mc_table_delete(mc_plain_blocks, block);
}

// Maps the code a block was made by to the call that should release it, for the leak line "No
// <name> for ..."; any code not listed maps to free.
const char* release_name(uint8_t code) {
    switch (code) {
        case kCodeRegister: return mc_function_name(kCodeUnregister);
        case kCodeFopen:
        case kCodeFsopen: return "fclose";
        case kCodeNew: return "delete";
        case kCodeGlobalAlloc:
        case kCodeGlobalReAlloc: return "GlobalFree";
        case kCodeGlobalDosAlloc: return "GlobalDosFree";
        default: return "free";
    }
}

// Only memory releases add to leaked_bytes; file and registration leaks are reported but not
// counted.
bool counts_as_leaked_bytes(const char* release) {
    return std::strcmp(release, "free") == 0 || std::strcmp(release, "delete") == 0 ||
           std::strcmp(release, "GlobalFree") == 0 || std::strcmp(release, "GlobalDosFree") == 0;
}

void* allocate_checked(size_t size, uint8_t code, bool zero_fill, size_t alignment = 0) {
    // Counted before any check, so zero sizes and failures get a number too; mc_tree_insert uses
    // this counter as the record's serial.
    ++mc_counters.allocations;
    // Under checks a zero-size request gets null and no block.
    if (size == 0) return nullptr;
    const size_t g = guard_size();
    const size_t front = front_for(g, alignment);
    // The subtraction form keeps front + size + g from wrapping: with front 16 and g 16, any size
    // above kMaxWholeBytes - 32 is refused. A registry entry is reserved before the heap is
    // touched, so a full registry costs no heap block.
    if (size > kMaxWholeBytes - front - g || mc_table_reserve(mc_registry, 1) != kRegistryOk) {
        report_out_of_memory(size);
        return nullptr;
    }
    const size_t whole = front + size + g;
    void* base = c_allocate(whole, alignment, zero_fill);
    if (base == nullptr) {
        report_out_of_memory(size);
        return nullptr;
    }
    // On failure the block is given back, so no heap block is left without a record.
    if (mc_tree_insert(whole, reinterpret_cast<uintptr_t>(base), code, alignment) != kRegistryOk) {
        std::free(base);
        report_out_of_memory(size);
        return nullptr;
    }
    return static_cast<uint8_t*>(base) + front;
}

// The C heap's block for an object, as the plain operator new would make
// it (never through ::operator new, which may be the checker's own).
void* plain_object(size_t bytes, size_t alignment) { return c_allocate(bytes, alignment, false); }

void* allocate_plain(size_t size, size_t alignment) {
    // Unguarded: the caller gets the C heap's pointer as it stands.
    void* block = c_allocate(size, alignment, false);
    remember_plain(block);
    return block;
}

void release_plain(void* block) {
    if (block == nullptr) return;
    forget_plain(reinterpret_cast<uintptr_t>(block));
    std::free(block);
}

void release_registered(const McBlockRecord& record) {
    // The record leaves the registry first (counters, optional clear, notification) while its
    // memory still exists; then the whole block goes back from its start.
    mc_tree_delete(record);
    std::free(block_bytes(record));
}

// Moves a registered block to a new caller size; null when it cannot, the
// old block then stays as it was.
void* reallocate_registered(const McBlockRecord& record, size_t size) {
    const size_t g = guard_size();
    const size_t front = front_for(g, 0);
    // Realloc keeps the layout at front_for(g, 0), so a block whose front differs is refused: an
    // over-aligned block, or one made before the guard size changed to or from zero.
    if (front != mc_front_bytes(record) || size > kMaxWholeBytes - front - g) return nullptr;
    const size_t whole = front + size + g;
    // realloc carries the front guard and the caller's bytes; the back guard is written anew by
    // the insert below, at the new size.
    void* moved = std::realloc(block_bytes(record), whole);
    if (moved == nullptr) return nullptr;
    // The flag stops mc_tree_delete's clear-on-free fill, which would write at the old address
    // after realloc took the block over, and over the data itself when the block did not move.
    mc_state.run_flags |= kRunReallocInProgress;
    mc_tree_delete(record);
    // The delete left a free entry, so the insert cannot run out of room.
    mc_tree_insert(whole, reinterpret_cast<uintptr_t>(moved), kCodeRealloc);
    mc_state.run_flags &= ~kRunReallocInProgress;
    return static_cast<uint8_t*>(moved) + front;
}

// The old address is kept only as a number, the key the block was known by;
// the optimiser's use-after-free warning cannot tell that from a use.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuse-after-free"
void* reallocate_plain(void* block, size_t size) {
    McBlockRecord record;
    // A guarded block met after checks stopped applying is still moved with its guards.
    if (registered_block(block, record)) return reallocate_registered(record, size);
    const auto old_key = reinterpret_cast<uintptr_t>(block);
    void* moved = std::realloc(block, size);
    // realloc to size 0 may free the block and return null, so the old key goes then too; a null
    // result for a non-zero size leaves the old block, and its key, in place.
    if (moved != nullptr || size == 0) forget_plain(old_key);
    remember_plain(moved);
    return moved;
}
#pragma GCC diagnostic pop

void* reallocate_checked(void* block, size_t size) {
    ++mc_counters.allocations;
    McBlockRecord record;
    // mc_find_block has already reported an invalid pointer, or checked a registered block's
    // guards.
    switch (mc_find_block(record, kCodeRealloc, block)) {
        case McBlockAnswer::invalid: return nullptr;
        // A C-heap block the checker remembered is resized without guards.
        case McBlockAnswer::unknown_heap_block: return reallocate_plain(block, size);
        case McBlockAnswer::registered: break;
    }
    void* moved = reallocate_registered(record, size);
    // Only the registered path reports failure here; a failed plain realloc returns null silently.
    if (moved == nullptr) report_out_of_memory(size);
    return moved;
}

// free and delete alike: a block the checker knows neither as registered
// nor as the C heap's (a second free or delete of it, or a pointer that
// never came from the heap) is reported and nothing is freed.
void free_checked(void* block, uint8_t code) {
    // A null pointer does nothing, as in C.
    if (block == nullptr) return;
    McBlockRecord record;
    switch (mc_find_block(record, code, block)) {
        case McBlockAnswer::invalid: return;
        case McBlockAnswer::unknown_heap_block: release_plain(block); return;
        case McBlockAnswer::registered: release_registered(record); return;
    }
}

void free_plain(void* block) {
    McBlockRecord record;
    if (block != nullptr && registered_block(block, record)) {
        // A guarded block always goes back whole, also when checks no longer apply.
        release_registered(record);
        return;
    }
    release_plain(block);
}

// The malloc replacement at an alignment (0: malloc's own); code 36 inside new.
void* allocate_at(size_t size, size_t alignment) {
    // With kRunInsideNew set by with_mark, the allocation is recorded under kCodeNew.
    const bool as_new = (mc_state.run_flags & kRunInsideNew) != 0;
    const uint8_t code = as_new ? kCodeNew : kCodeMalloc;
    mc_enter(code);
    // The choice is made between mc_enter and mc_leave.
    void* result = mc_checks_apply() ? allocate_checked(size, code, false, alignment) : allocate_plain(size, alignment);
    mc_leave();
    return result;
}

// The free replacement; code 28 inside delete.
void release(void* block) {
    // With kRunInsideDelete set by with_mark, the release is checked under kCodeDelete.
    const uint8_t code = (mc_state.run_flags & kRunInsideDelete) != 0 ? kCodeDelete : kCodeFree;
    mc_enter(code);
    if (mc_checks_apply()) {
        free_checked(block, code);
    } else {
        free_plain(block);
    }
    mc_leave();
}

// Runs a replacement with a run mark (inside new, inside delete) set; the
// mark is cleared by the outermost leave, and put back as it was when the
// call was nested in another replacement.
template <typename Call>
auto with_mark(uint32_t mark, Call call) {
    const bool had = (mc_state.run_flags & mark) != 0;
    mc_state.run_flags |= mark;
    // The call's result is passed through, so each call must return a value; mc_operator_delete's
    // returns 0.
    auto result = call();
    if (!had) mc_state.run_flags &= ~mark;
    return result;
}

}  // namespace

void reset_blocks_globals() {
    // The guarded blocks still outstanding go back, then the registry's own storage.
    McBlockRecord record;
    for (size_t i = 0; mc_registry_at(mc_registry, i, record) == kRegistryOk; ++i) {
        // Unguarded records are only dropped: their addresses are never freed here.
        if ((record.flags & kRecordUnguarded) == 0) std::free(block_bytes(record));
    }
    mc_table_release(mc_registry);
    mc_table_release(mc_plain_blocks);
    registry_notification = nullptr;
    registry_open = false;
}

// Returns the previous listener so a caller can put it back.
McRegistryNotification mc_set_registry_notification(McRegistryNotification notification) {
    const McRegistryNotification old = registry_notification;
    registry_notification = notification;
    return old;
}

bool mc_guarded_code(unsigned code) {
    // Register, unregister and every code from fopen to GlobalDosFree get unguarded records: front
    // 0, no guards, caller size equal to the recorded size.
    return code != kCodeRegister && code != kCodeUnregister && !(code >= kCodeFopen && code <= kCodeGlobalDosFree);
}

size_t mc_front_bytes(const McBlockRecord& record) {
    // Unguarded records give 0 whatever their stored fields hold.
    if ((record.flags & kRecordUnguarded) != 0) return 0;
    return record.front_bytes;
}

size_t mc_back_guard_bytes(const McBlockRecord& record) {
    if ((record.flags & kRecordUnguarded) != 0) return 0;
    return record.guard_bytes;
}

uintptr_t mc_caller_address(const McBlockRecord& record) { return record.address + mc_front_bytes(record); }

size_t mc_caller_size(const McBlockRecord& record) {
    const size_t frame = mc_front_bytes(record) + mc_back_guard_bytes(record);
    // Example: whole 132, front 16, guard 16 gives 100; a size not above the frame gives 0 instead
    // of wrapping.
    return record.size > frame ? record.size - frame : 0;
}

int mc_registry_open() {
    if (registry_open) return kRegistryOk;
    // Reserving one entry is the whole of opening; existing records stay.
    const int result = mc_table_reserve(mc_registry, 1);
    if (result == kRegistryOk) registry_open = true;
    return result;
}

int mc_tree_insert(size_t whole_size, uintptr_t address, uint8_t code, size_t alignment) {
    McBlockRecord record;
    record.address = address;
    record.function_code = code;
    record.serial = mc_counters.allocations;
    record.size = whole_size;
    record.file = mc_base_name(mc_state.noted_file);
    record.line = mc_state.noted_line;
    // A pending note makes mc_block_description say "at" the location instead of "after" it.
    if (mc_state.pending_notes > 0) record.flags |= kRecordNoted;
    if (mc_guarded_code(code)) {
        // Guard and front sizes come from the settings now, matching what allocate_checked laid
        // out.
        record.guard_bytes = guard_size();
        record.front_bytes = front_for(record.guard_bytes, alignment);
    } else {
        record.flags |= kRecordUnguarded;
    }
    const int result = mc_table_insert(mc_registry, record);
    if (result == kRegistryOk) {
        ++mc_counters.registry_inserts;
        // Only guarded blocks count bytes; max_bytes_in_use keeps the high-water mark.
        if ((record.flags & kRecordUnguarded) == 0) {
            write_guards(record);
            const size_t caller_size = mc_caller_size(record);
            mc_counters.bytes_allocated += caller_size;
            mc_counters.bytes_in_use += caller_size;
            if (code == kCodeNew) mc_counters.object_bytes_in_use += caller_size;
            mc_counters.max_bytes_in_use = std::max(mc_counters.max_bytes_in_use, mc_counters.bytes_in_use);
        }
        notify(kNotifyInserted, record);
    } else if (result != kRegistryNoMemory) {
        mc_set_error(kErrInternal);
        mc_report_message("%s: internal msg \"%s\" (err=%d)", mc_call_context().c_str(), "tree insert failed!",
                          result);
    }
    return result;
}

int mc_tree_delete(const McBlockRecord& record) {
    // Register and fopen records skip the byte counters and the clear, so their addresses are
    // never written.
    if (record.function_code != kCodeRegister && record.function_code != kCodeFopen) {
        const size_t caller_size = mc_caller_size(record);
        mc_counters.bytes_freed += caller_size;
        // Subtractions clamp at zero rather than wrapping.
        mc_counters.bytes_in_use -= std::min<unsigned long>(caller_size, mc_counters.bytes_in_use);
        if (record.function_code == kCodeNew) {
            mc_counters.object_bytes_in_use -= std::min<unsigned long>(caller_size, mc_counters.object_bytes_in_use);
        }
        if ((mc_settings.flags & kSetClearOnFree) != 0 && (mc_state.run_flags & kRunReallocInProgress) == 0) {
            // The fill starts at the block's own start, guards included, and covers at most
            // kClearLimitBytes.
            std::memset(block_bytes(record), kClearFillByte, std::min(record.size, kClearLimitBytes));
        }
    }
    const int result = mc_table_delete(mc_registry, record.address);
    if (result == kRegistryOk) {
        ++mc_counters.registry_deletes;
        notify(kNotifyDeleted, record);
    } else {
        mc_set_error(kErrInternal);
        mc_report_message("%s: internal msg \"%s\" (err=%d)", mc_call_context().c_str(), "tree delete failed!",
                          result);
    }
    return result;
}

McBlockAnswer mc_find_block(McBlockRecord& out, uint8_t code, const void* pointer) {
    (void)code;  // every code of this system finds its block by the caller's address
    if (mc_check_null("argument", pointer)) return McBlockAnswer::invalid;
    if (registered_block(pointer, out)) {
        mc_check_guards(out, "destination");
        // Guards are checked on each lookup, so damage is reported before the block is released or
        // moved.
        return McBlockAnswer::registered;
    }
    // Without "Search Heap", a pointer the registry does not know is reported invalid even when
    // the C heap made it.
    if (mc_search_heap() && mc_table_contains(mc_plain_blocks, reinterpret_cast<uintptr_t>(pointer))) {
        return McBlockAnswer::unknown_heap_block;
    }
    mc_set_error(kErrInvalidPointer);
    mc_report_message("%s: invalid pointer 0x%08lX", mc_call_context().c_str(), mc_pointer_value(pointer));
    return McBlockAnswer::invalid;
}

bool mc_find_containing(McBlockRecord& out, uintptr_t address) {
    if (mc_registry_find_floor(mc_registry, address, out) != kRegistryOk) return false;
    // The unsigned difference wraps for an address below the record and fails. Example: a record
    // at 0x1000 with whole size 132 contains 0x1000..0x1083, guards included.
    return address - out.address < out.size;
}

bool mc_check_guards(McBlockRecord& record, const char* argument_name) {
    const size_t g = mc_back_guard_bytes(record);
    // Unguarded records and blocks made with guard size 0 are never checked.
    if (g == 0) return false;
    const uint8_t* base = block_bytes(record);
    const size_t front = mc_front_bytes(record);
    bool damaged = false;
    if (std::memcmp(base + front - g, kGuardPattern.data(), g) != 0) {
        mc_set_error(kErrUnderwritten);
        report_guard_damage(record, argument_name, "underwritten");
        damaged = true;
    }
    // The back guard starts right after the caller's area.
    if (std::memcmp(base + front + mc_caller_size(record), kGuardPattern.data(), g) != 0) {
        mc_set_error(kErrOverwritten);
        report_guard_damage(record, argument_name, "overwritten");
        damaged = true;
    }
    if (damaged) {
        record.flags |= kRecordDamageReported;
        // record may be a copy, so the flag is written back for the registry's own record.
        mc_registry_update(mc_registry, record);
    }
    return damaged;
}

McText mc_block_description(const McBlockRecord& record) {
    const McText location = mc_location_text(record.file, record.line);
    McText text;
    // The size and address shown are the caller's view, not the whole block's; %.* caps the name
    // and location widths.
    std::snprintf(text.chars.data(), text.chars.size(), "%.*s %s %.*s, size=%lu, 0x%08lX, #%lu",
                  static_cast<int>(kFunctionNameChars), mc_function_name(record.function_code),
                  (record.flags & kRecordNoted) != 0 ? "at" : "after", kLocationChars, location.c_str(),
                  static_cast<unsigned long>(mc_caller_size(record)),
                  static_cast<unsigned long>(mc_caller_address(record)), record.serial);
    return text;
}

void mc_hold_for_program_life() {
    const McEntryLock lock;  // the host's threads allocate too
    McBlockRecord record;
    // Each record present now, guarded or not.
    for (size_t i = 0; mc_registry_at(mc_registry, i, record) == kRegistryOk; ++i) {
        record.flags |= kRecordProgramLife;
        mc_registry_update(mc_registry, record);
    }
}

void mc_end_of_run_walk() {
    bool first_leak = true;
    unsigned long held_for_life = 0;
    McBlockRecord record;
    for (size_t i = 0; mc_registry_at(mc_registry, i, record) == kRegistryOk; ++i) {
        // Blocks held for the program's life still have their guards checked.
        mc_check_guards(record, "buffer");
        if ((record.flags & kRecordProgramLife) != 0) {
            ++held_for_life;
            continue;
        }
        const char* release = release_name(record.function_code);
        mc_set_error(kErrLeak);
        mc_report_message("No %s for %s", release, mc_block_description(record).c_str());
        // The tip prints at most once, and only when the first leak found has no noted location;
        // later leaks never print it.
        if (first_leak && (record.flags & kRecordNoted) == 0) {
            mc_state.trace_hold = 3;
            mc_report_message("  >>> Tip: bracket the suspect code to track down leaking");
            mc_report_message("  >>> buffers reported 'after' a file & line location.  See the");
            mc_report_message("  >>> troubleshooting notes in the README for details.");
        }
        first_leak = false;
        // Leaked bytes are caller sizes, guards excluded.
        if (counts_as_leaked_bytes(release)) mc_counters.leaked_bytes += mc_caller_size(record);
    }
    if (held_for_life > 0) mc_log_line("%lu blocks held for the program's life, not lost\n", held_for_life);
}

void* mc_malloc(size_t size) {
    mc_startup_table_entry();
    // Without checking, the result passes through mc_plain_heap_took and is not remembered in
    // mc_plain_blocks.
    if (!mc_checking_wanted()) return mc_plain_heap_took(std::malloc(size));
    return allocate_at(size, 0);
}

void* mc_calloc(size_t count, size_t size) {
    mc_startup_table_entry();
    if (!mc_checking_wanted()) return mc_plain_heap_took(std::calloc(count, size));
    // Inside a replacement new, a calloc is recorded as new.
    const uint8_t code = (mc_state.run_flags & kRunInsideNew) != 0 ? kCodeNew : kCodeCalloc;
    mc_enter(code);
    void* result = nullptr;
    if (!mc_checks_apply()) {
        result = std::calloc(count, size);
        remember_plain(result);
    } else if (size != 0 && count > SIZE_MAX / size) {
        ++mc_counters.allocations;
        report_out_of_memory(SIZE_MAX);
    } else {
        // The whole block is zeroed, guards included, before mc_tree_insert writes the guards over
        // their zeros.
        result = allocate_checked(count * size, code, true);
    }
    mc_leave();
    return result;
}

void* mc_realloc(void* block, size_t size) {
    mc_startup_table_entry();
    if (!mc_checking_wanted()) {
        // Measured before realloc, which may free the old block.
        const size_t before = mc_plain_block_bytes(block);
        void* moved = std::realloc(block, size);
        // Plain-heap counts change only after a successful realloc or a size-0 one.
        if (moved == nullptr && size != 0) return nullptr;  // the old block stays as it was
        mc_plain_heap_gave(before);
        return mc_plain_heap_took(moved);
    }
    // realloc of null is malloc, with its own enter and leave.
    if (block == nullptr) return mc_malloc(size);
    mc_enter(kCodeRealloc);
    void* result = mc_checks_apply() ? reallocate_checked(block, size) : reallocate_plain(block, size);
    mc_leave();
    return result;
}

void mc_free(void* block) {
    mc_startup_table_entry();
    if (!mc_checking_wanted()) {
        // Measured before the block is freed.
        mc_plain_heap_gave(mc_plain_block_bytes(block));
        std::free(block);
        return;
    }
    release(block);
}

void* mc_operator_new(size_t size, size_t alignment) {
    mc_startup_table_entry();
    // A zero-byte new gets one byte, so each call can return a distinct block; under checks it
    // also avoids allocate_checked's null for size 0.
    const size_t bytes = size == 0 ? 1 : size;
    for (;;) {
        void* object = nullptr;
        if (mc_checking_wanted()) {
            // The run mark is shared state, so the lock is held while with_mark has it set.
            const McEntryLock lock;
            object = with_mark(kRunInsideNew, [&] { return allocate_at(bytes, alignment); });
        } else {
            object = plain_object(bytes, alignment);
        }
        if (object != nullptr) return object;
        const std::new_handler handler = std::get_new_handler();
        if (handler == nullptr) return nullptr;
        // Each failure runs the installed new handler and tries again; with no handler installed,
        // null is returned.
        handler();
    }
}

void mc_operator_delete(void* object) noexcept {
    mc_startup_table_entry();
    if (object == nullptr) return;
    if (!mc_checking_wanted()) {
        // Without checking the object goes straight to std::free, without mc_free's plain-heap
        // accounting.
        std::free(object);
        return;
    }
    const McEntryLock lock;
    with_mark(kRunInsideDelete, [&] {
        release(object);
        return 0;
    });
}

namespace {

// The own buffer holds this many bytes for both path calls; mc_getdcwd passes the smaller limit.
constexpr size_t kFullpathOwnBytes = 260;
constexpr size_t kGetdcwdOwnBytes = 256;

// The plain calls: an absolute path as it stands, a relative one after the
// working folder. Null when the result does not fit or the folder is unknown.
char* plain_fullpath(char* buffer, const char* path, size_t length) {
    if (buffer == nullptr || path == nullptr || length == 0) return nullptr;
    const size_t path_bytes = std::strlen(path) + 1;
    // An absolute path is copied unchanged; no "." or ".." part is resolved in either branch.
    if (path[0] == '/') {
        if (path_bytes > length) return nullptr;
        std::memcpy(buffer, path, path_bytes);
        return buffer;
    }
    if (::getcwd(buffer, length) == nullptr) return nullptr;
    const size_t folder = std::strlen(buffer);
    // Example: folder "/tmp" and path "a.txt" need 4 + 1 + 6 = 11 bytes and give "/tmp/a.txt".
    if (folder + 1 + path_bytes > length) return nullptr;
    buffer[folder] = '/';
    std::memcpy(buffer + folder + 1, path, path_bytes);
    return buffer;
}

char* plain_getdcwd(int drive, char* buffer, size_t length) {
    // Only drive 0, the current folder, is accepted.
    if (drive != 0 || buffer == nullptr || length == 0) return nullptr;
    return ::getcwd(buffer, length);
}

// With a buffer: its check, then the plain call. Without one: the plain call
// into a buffer of our own, the result copied into a block (registered under
// the function's code while checks apply), which free releases.
template <typename PlainCall>
char* path_result(uint8_t code, char* buffer, size_t length, size_t own_bytes, bool block_of_own_size,
                  PlainCall plain) {
    const bool checked = mc_checking_wanted();
    if (checked) mc_enter(code);
    char* result = nullptr;
    if (buffer != nullptr) {
        // Only the copy check of the destination runs; the result is the plain call's own.
        if (checked && mc_copy_checks_apply()) {
            mc_check_copy_args(code, reinterpret_cast<uintptr_t>(__builtin_frame_address(0)), length, nullptr,
                               buffer);
        }
        result = plain(buffer, length);
    } else {
        std::array<char, kFullpathOwnBytes> own{};
        if (plain(own.data(), own_bytes) != nullptr) {
            const size_t text = std::strlen(own.data()) + 1;
            // The plain call fitted within own_bytes, so text never exceeds block. Example:
            // mc_getdcwd on "/tmp" gives a 5-byte block; mc_fullpath always gives a 260-byte one.
            const size_t block = block_of_own_size ? own_bytes : text;
            if (checked && mc_checks_apply()) {
                // Zero-filled, so bytes past the text are zero.
                result = static_cast<char*>(allocate_checked(block, code, true));
            } else {
                result = static_cast<char*>(mc_plain_heap_took(std::calloc(1, block)));
                // The block is remembered only while checking is wanted, so that free finds it
                // later.
                if (checked) remember_plain(result);
            }
            if (result != nullptr) std::memcpy(result, own.data(), text);
        }
    }
    if (checked) mc_leave();
    return result;
}

}  // namespace

char* mc_fullpath(char* buffer, const char* path, size_t length) {
    mc_startup_table_entry();
    // A fixed-size block for each full path, whatever its length.
    return path_result(kCodeFullpath, buffer, length, kFullpathOwnBytes, true,
                       [path](char* into, size_t size) { return plain_fullpath(into, path, size); });
}

char* mc_getdcwd(int drive, char* buffer, size_t length) {
    mc_startup_table_entry();
    // A block just large enough for the folder text.
    return path_result(kCodeGetdcwd, buffer, length, kGetdcwdOwnBytes, false,
                       [drive](char* into, size_t size) { return plain_getdcwd(drive, into, size); });
}

}  // namespace memcheck
