/*
 * Applies new states to up to two cue memories in memory, keeping each one's former list, count
 * and use mark so a save can be settled either way. change records a memory the first time it is
 * touched and keeps any new list it is handed. release_former_lists or put_back then settles the
 * record and marks it settled. write_back rewrites the file records from the live tables.
 */
#include "playback/cue_memory_changes.h"

#include "datafiles/cue_memory_file.h"
#include "memcheck/memcheck.h"
#include "runtime/one_based.h"
#include "ui/counters.h"

namespace playback {

using runtime::at;

CueMemoryState cue_memory_state(int16_t n) {
    const auto k = at(n);
    return {datafiles::memcue_items[k], datafiles::memcue_index[k].count, datafiles::memcue_used[k]};
}

void put_cue_memory(int16_t n, const CueMemoryState& state) {
    const auto k = at(n);
    // The used count goes down for the old mark and up for the new one, so a used-to-used change
    // leaves it as it was and the free count on screen stays exact.
    if (datafiles::memcue_used[k] == 1 && datafiles::memcue_used_count > 0) --datafiles::memcue_used_count;
    datafiles::memcue_items[k] = state.items;
    datafiles::memcue_index[k].count = state.count;
    datafiles::memcue_used[k] = state.used;
    if (state.used == 1) ++datafiles::memcue_used_count;
    ui::draw_free_cuemem_count(static_cast<int16_t>(datafiles::kCueMemories - datafiles::memcue_used_count));
}

bool CueMemoryChanges::change(int16_t n, const CueMemoryState& state) {
    size_t i = 0;
    while (i < numbers.size() && numbers[i] != 0 && numbers[i] != n) ++i;
    if (i == numbers.size()) return false;
    if (numbers[i] == 0) {
        numbers[i] = n;
        states_before[i] = cue_memory_state(n);
    }
    // A later change with a null list keeps the list taken before, so put_back still frees it.
    if (state.items != nullptr) lists_taken[i] = state.items;
    put_cue_memory(n, state);
    return true;
}

void CueMemoryChanges::release_former_lists() {
    settled = true;
    for (size_t i = 0; i < numbers.size(); ++i) {
        datafiles::MemoryItem* former = states_before[i].items;
        // A former list that the table still holds is not freed, so a change that handed back the
        // same list leaves it alive.
        if (numbers[i] != 0 && former != nullptr && former != datafiles::memcue_items[at(numbers[i])]) {
            memcheck::mc_free_at(former, __FILE__, __LINE__);
        }
    }
}

void CueMemoryChanges::put_back() {
    settled = true;
    for (size_t i = 0; i < numbers.size(); ++i) {
        if (numbers[i] == 0) continue;
        put_cue_memory(numbers[i], states_before[i]);
        if (lists_taken[i] != nullptr) memcheck::mc_free_at(lists_taken[i], __FILE__, __LINE__);
    }
}

void CueMemoryChanges::write_back() const {
    for (const int16_t n : numbers) {
        if (n != 0) datafiles::save_memcue_record(n);
    }
}

void CueMemoryChanges::keep_before(datafiles::CueSlotBefore& slot) const {
    // Ties the slot record's size to this one's; both entries are written, and an empty one goes
    // as number 0 with its default state.
    static_assert(kChangedCueMemories == std::tuple_size_v<decltype(slot.cue_memories)>);
    for (size_t i = 0; i < numbers.size(); ++i) {
        const CueMemoryState& state = states_before[i];
        slot.cue_memories[i] = {numbers[i], state.items, state.count, state.used};
    }
}

}  // namespace playback
