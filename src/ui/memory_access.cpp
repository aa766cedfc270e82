#include "ui/memory_access.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <span>
#include <utility>

#include "datafiles/cue_files.h"
#include "datafiles/cue_memory_file.h"
#include "datafiles/memory_file.h"
#include "memcheck/memcheck.h"
#include "memories/memories.h"
#include "memories/memory_index.h"
#include "playback/cue_tables.h"
#include "runtime/card_discovery.h"
#include "runtime/dpmi_services.h"
#include "runtime/fixture_tables.h"
#include "runtime/one_based.h"
#include "runtime/timers.h"
#include "setup/setup_data.h"
#include "ui/helpers.h"
#include "ui/main_screen.h"
#include "ui/message_line.h"

namespace ui {

MemoryWorkBuffers memory_work_buffers;
std::array<uint16_t, kTimeKinds + 1> default_times{};
std::array<CueMemoryImage*, kCueImageSlots + 1> cue_image_slots{};
std::array<uint8_t, kCueMemoryCount + 1> cue_image_slot_of{};
uint8_t status_level = 0;
int16_t status_percent = 0;

namespace {

using datafiles::MemoryItem;
using runtime::at;
using runtime::kByteNotSet;
using runtime::kValueNotSet;

constexpr size_t kGeneratorsPerRecord = runtime::kGeneratorBytesPerRecord;
constexpr size_t kFiguresPerFixture = runtime::kFigureBytesPerFixture;
constexpr size_t kTimeSlots = runtime::kTimeSlotsPerRecord;
constexpr int kMaxRecords = static_cast<int>(runtime::kShowRecords);
constexpr int kMaxFixtures = static_cast<int>(runtime::kShowFixtures);

// Memory status thresholds: bytes the host still has, and percent free.
constexpr uint32_t kCriticalAvailableBytes = 1'000'000;
constexpr uint32_t kLowAvailableBytes = 6'000'000;
constexpr int64_t kCriticalPercent = 5;
constexpr int64_t kLowPercent = 10;
constexpr uint8_t kLevelNormal = 0, kLevelLow = 1, kLevelCritical = 2;

constexpr int32_t kUnknownKindBeepHz = 800;
constexpr uint32_t kUnknownKindBeep_ms = 25;
constexpr int32_t kTraceLowBeepHz = 800;
constexpr uint32_t kTraceAbandonBeep_ms = 2000;
constexpr uint32_t kTraceLowBeep_ms = 200;

// The records an unpack fills: the work buffers' room cut to the console's records.
int record_limit() { return std::clamp<int>(runtime::function_record_capacity, 0, kMaxRecords); }

template <typename T>
T* allocate_array(size_t count) {
    return static_cast<T*>(runtime::show_table_allocator(count * sizeof(T), __FILE__, __LINE__));
}

// The five show defaults of the setup record.
std::array<uint16_t, kTimeKinds + 1> show_default_times() {
    std::array<uint16_t, kTimeKinds + 1> times{};
    for (int k = 1; k <= kTimeKinds; ++k) {
        times[at(k)] = setup::setup_data.u16(setup::kSetupDefaultTimes + 2 * static_cast<size_t>(k - 1));
    }
    return times;
}

// The defaults of a cue slot's point cue; the show defaults for slot -1, or
// when the slot holds no record.
std::array<uint16_t, kTimeKinds + 1> cue_default_times(int16_t cue_slot) {
    if (cue_slot == -1) return show_default_times();
    std::array<uint16_t, kTimeKinds> record_times{};
    if (!datafiles::get_pointcue_times(cue_slot, record_times)) return show_default_times();
    std::array<uint16_t, kTimeKinds + 1> times{};
    std::copy(record_times.begin(), record_times.end(), times.begin() + 1);
    return times;
}

uint16_t time_kind_of_slot(size_t slot) { return static_cast<uint16_t>((slot - 1) % kTimeKinds + 1); }

// Time slots from..to (1-based, inclusive) at the five defaults, slot by
// slot as each record's fifteen slots take them: the part of the first
// record, then whole records as one fifteen-slot pattern each, then the rest.
void fill_default_times(uint16_t* times, size_t from, size_t to, const std::array<uint16_t, kTimeKinds + 1>& slot_times) {
    if (to < from) return;
    std::array<uint16_t, kTimeSlots> record_slots{};
    for (size_t k = 0; k < kTimeSlots; ++k) record_slots[k] = slot_times[time_kind_of_slot(k + 1)];
    size_t i = from;
    const size_t first_slot = (from - 1) % kTimeSlots;
    if (first_slot != 0) {
        for (size_t k = first_slot; k < kTimeSlots && i <= to; ++k) times[i++] = record_slots[k];
    }
    for (; to + 1 - i >= kTimeSlots; i += kTimeSlots) std::copy(record_slots.begin(), record_slots.end(), times + i);
    for (size_t k = 0; k < kTimeSlots && i <= to; ++k) times[i++] = record_slots[k];
}

// Values not set, bytes not set, flags clear and every record's 15 slots at
// the defaults (FADE IN replaced by fade_in when that is not 0).
void fill_arrays_not_set(const MemoryWorkBuffers& arrays, const std::array<uint16_t, kTimeKinds + 1>& defaults,
                         int16_t fade_in) {
    if (arrays.values != nullptr) std::fill_n(arrays.values, kWorkValues, kValueNotSet);
    if (arrays.generators != nullptr) std::fill_n(arrays.generators, kWorkGenerators, kByteNotSet);
    if (arrays.figures != nullptr) std::fill_n(arrays.figures, kWorkFigures, kByteNotSet);
    if (arrays.time_flags != nullptr) std::fill_n(arrays.time_flags, kWorkTimes, uint8_t{0});
    if (arrays.times != nullptr) {
        std::array<uint16_t, kTimeKinds + 1> slot_times = defaults;
        if (fade_in != 0) slot_times[2] = static_cast<uint16_t>(fade_in);
        arrays.times[0] = 0;
        fill_default_times(arrays.times, 1, kWorkTimes - 1, slot_times);
    }
}

// The arrays filled as not set; the five defaults go to default_times.
void fill_not_set(const MemoryWorkBuffers& arrays, const std::array<uint16_t, kTimeKinds + 1>& defaults,
                  int16_t fade_in) {
    fill_arrays_not_set(arrays, defaults, fade_in);
    default_times = defaults;
}

// The work buffers, each allocated when still missing, then filled as not set.
void prepare_work_buffers(const std::array<uint16_t, kTimeKinds + 1>& defaults, int16_t fade_in) {
    MemoryWorkBuffers& b = memory_work_buffers;
    if (b.values == nullptr) b.values = allocate_array<uint16_t>(kWorkValues);
    if (b.generators == nullptr) b.generators = allocate_array<uint8_t>(kWorkGenerators);
    if (b.figures == nullptr) b.figures = allocate_array<uint8_t>(kWorkFigures);
    if (b.times == nullptr) b.times = allocate_array<uint16_t>(kWorkTimes);
    if (b.time_flags == nullptr) b.time_flags = allocate_array<uint8_t>(kWorkTimes);
    fill_not_set(b, defaults, fade_in);
}

// The arrays an unpack writes (a null one takes nothing) and the records
// its items may reach, taken once per list: a byte store may alias any
// global, so a limit read per item would be read again after every store.
struct ItemTargets {
    MemoryWorkBuffers arrays;
    unsigned records = 0;
};

ItemTargets targets_of(const MemoryWorkBuffers& arrays) { return {arrays, static_cast<unsigned>(record_limit())}; }

// True when kind lies in first..last (one compare).
constexpr bool kind_in(unsigned kind, unsigned first, unsigned last) { return kind - first <= last - first; }
// True when index lies in 1..limit (one compare).
constexpr bool index_in(unsigned index, unsigned limit) { return index - 1u < limit; }

// The parameter of a generator or figure kind: kind / 10 (generators 1..6),
// kind / 10 - 9 (figures 1..10); a look-up in place of a division per item.
constexpr std::array<uint8_t, 256> kParameterOfKind = [] {
    std::array<uint8_t, 256> parameters{};
    for (unsigned kind = ITEM_FIRST_GENERATOR; kind <= ITEM_LAST_GENERATOR; ++kind) {
        parameters[kind] = static_cast<uint8_t>(kind / 10u);
    }
    for (unsigned kind = ITEM_FIRST_FIGURE; kind <= ITEM_LAST_FIGURE; ++kind) {
        parameters[kind] = static_cast<uint8_t>(kind / 10u - 9);
    }
    return parameters;
}();

// One item of each kind into its array. An index outside the arrays
// (records beyond the console's, fixtures beyond 700) is never written.
inline void place_value(const ItemTargets& t, const MemoryItem& item) {
    if (index_in(item.index, t.records) && t.arrays.values != nullptr) t.arrays.values[item.index] = item.value;
}
inline void place_generator(const ItemTargets& t, const MemoryItem& item) {
    if (!index_in(item.index, t.records) || t.arrays.generators == nullptr) return;
    const size_t i = (item.index - 1u) * kGeneratorsPerRecord + kParameterOfKind[item.kind];
    t.arrays.generators[i] = static_cast<uint8_t>(item.value);
}
inline void place_figure(const ItemTargets& t, const MemoryItem& item) {
    if (!index_in(item.index, kMaxFixtures) || t.arrays.figures == nullptr) return;
    const size_t i = (item.index - 1u) * kFiguresPerFixture + kParameterOfKind[item.kind];
    t.arrays.figures[i] = static_cast<uint8_t>(item.value);
}
inline void place_time(const ItemTargets& t, const MemoryItem& item) {
    if (!index_in(item.index, t.records)) return;
    const size_t i = (item.index - 1u) * kTimeSlots + (item.kind - 200u);
    if (t.arrays.times != nullptr) t.arrays.times[i] = item.value;
    if (t.arrays.time_flags != nullptr) t.arrays.time_flags[i] = 1;
}

// Puts one item where its kind says; any other kind is never placed.
inline void place_item(const ItemTargets& t, const MemoryItem& item) {
    const unsigned kind = item.kind;
    if (kind == ITEM_VALUE) {
        place_value(t, item);
    } else if (kind_in(kind, ITEM_FIRST_GENERATOR, ITEM_LAST_GENERATOR)) {
        place_generator(t, item);
    } else if (kind_in(kind, ITEM_FIRST_FIGURE, ITEM_LAST_FIGURE)) {
        place_figure(t, item);
    } else if (kind_in(kind, ITEM_FIRST_TIME, ITEM_LAST_TIME)) {
        place_time(t, item);
    }
}

// The items from item on whose kinds lie in first..last, each placed by
// place; returns the first item after the run.
template <typename Place>
const MemoryItem* place_run(const MemoryItem* item, const MemoryItem* end, unsigned first, unsigned last, Place place) {
    for (; item != end && kind_in(item->kind, first, last); ++item) place(*item);
    return item;
}

// Whole groups from item on, as a packed list holds them: the n parameters
// of one index in parameter order (kinds first, first + 10, ...), each
// group placed as n bytes in one step where item by item would place it;
// returns the first item that does not start such a group.
template <size_t N>
const MemoryItem* place_groups(const MemoryItem* item, const MemoryItem* end, unsigned first_kind, unsigned limit,
                               uint8_t* bytes) {
    while (end - item >= static_cast<ptrdiff_t>(N)) {
        const unsigned index = item->index;
        bool whole = index_in(index, limit);
        for (size_t k = 0; k < N; ++k) whole &= item[k].kind == first_kind + 10 * k && item[k].index == index;
        if (!whole) break;
        uint8_t* out = bytes + (index - 1u) * N + 1;
        for (size_t k = 0; k < N; ++k) out[k] = static_cast<uint8_t>(item[k].value);
        item += N;
    }
    return item;
}

// A run of generator or figure items: whole groups in one step, any other
// item by itself; returns the first item after the run.
template <size_t N, typename Place>
const MemoryItem* place_grouped_run(const MemoryItem* item, const MemoryItem* end, unsigned first, unsigned last,
                                    unsigned limit, uint8_t* bytes, Place place) {
    if (bytes == nullptr) return place_run(item, end, first, last, place);
    while (item != end && kind_in(item->kind, first, last)) {
        item = place_groups<N>(item, end, first, limit, bytes);
        if (item != end && kind_in(item->kind, first, last)) place(*item++);
    }
    return item;
}

// The first item from item on whose kind lies outside first..last; eight
// items are told apart with one branch while the run goes on.
const MemoryItem* skip_run(const MemoryItem* item, const MemoryItem* end, unsigned first, unsigned last) {
    constexpr ptrdiff_t kStride = 8;
    while (end - item >= kStride) {
        bool all = true;
        for (ptrdiff_t k = 0; k < kStride; ++k) all &= kind_in(item[k].kind, first, last);
        if (!all) break;
        item += kStride;
    }
    while (item != end && kind_in(item->kind, first, last)) ++item;
    return item;
}

// Places every item of a list. A packed list holds each kind's items in one
// run (values, generator bytes, figure bytes, times), so the kind is told
// apart once per run; a target without its array skips its runs. Returns
// where the list's last run of skipped time items begins (the list's end
// when it does not end in one): nothing from there on was placed.
const MemoryItem* place_all_items(const ItemTargets& targets, std::span<const MemoryItem> items) {
    const ItemTargets t = targets;
    const bool times = t.arrays.times != nullptr || t.arrays.time_flags != nullptr;
    const MemoryItem* item = items.data();
    const MemoryItem* const end = item + items.size();
    const MemoryItem* skipped_from = end;
    while (item != end) {
        const unsigned kind = item->kind;
        if (kind == ITEM_VALUE) {
            item = place_run(item, end, ITEM_VALUE, ITEM_VALUE, [&t](const MemoryItem& i) { place_value(t, i); });
        } else if (kind_in(kind, ITEM_FIRST_GENERATOR, ITEM_LAST_GENERATOR)) {
            item = place_grouped_run<kGeneratorsPerRecord>(item, end, ITEM_FIRST_GENERATOR, ITEM_LAST_GENERATOR,
                                                           t.records, t.arrays.generators,
                                                           [&t](const MemoryItem& i) { place_generator(t, i); });
        } else if (kind_in(kind, ITEM_FIRST_FIGURE, ITEM_LAST_FIGURE)) {
            item = place_grouped_run<kFiguresPerFixture>(item, end, ITEM_FIRST_FIGURE, ITEM_LAST_FIGURE, kMaxFixtures,
                                                         t.arrays.figures,
                                                         [&t](const MemoryItem& i) { place_figure(t, i); });
        } else if (kind_in(kind, ITEM_FIRST_TIME, ITEM_LAST_TIME) && times) {
            item = place_run(item, end, ITEM_FIRST_TIME, ITEM_LAST_TIME,
                             [&t](const MemoryItem& i) { place_time(t, i); });
        } else if (kind_in(kind, ITEM_FIRST_TIME, ITEM_LAST_TIME)) {
            skipped_from = item;
            item = skip_run(item, end, ITEM_FIRST_TIME, ITEM_LAST_TIME);
            if (item != end) skipped_from = end;
        } else {
            ++item;
        }
    }
    return skipped_from;
}

// Places the items of a list; with check, only the valid ones. Returns how
// many were skipped as invalid.
int place_items(const ItemTargets& targets, std::span<const MemoryItem> items, bool check) {
    if (!check) {
        place_all_items(targets, items);
        return 0;
    }
    const ItemTargets t = targets;
    int skipped = 0;
    for (const MemoryItem& item : items) {
        if (!is_valid_item(item.kind, item.index, item.value)) {
            ++skipped;
            continue;
        }
        place_item(t, item);
    }
    return skipped;
}

int place_items(const MemoryWorkBuffers& arrays, std::span<const MemoryItem> items, bool check) {
    return place_items(targets_of(arrays), items, check);
}

// The tones held while a HeldMemoryTones lives, in the order they were asked.
enum class HeldTone : uint8_t { null_pointer, skipped_item };
constexpr size_t kHeldTonesKept = 16;  // more are dropped: the messages still say what happened
std::array<HeldTone, kHeldTonesKept> held_tones{};
size_t held_tone_count = 0;
int tone_holds = 0;

void sound(HeldTone tone) {
    if (tone == HeldTone::null_pointer) {
        beep_interruptible(kNullPointerBeepHz, kNullPointerBeep_ms);
        beep(kNullPointerBeepHz, kNullPointerBeep_ms);
    } else {
        beep(kSkippedItemBeepHz, kSkippedItemBeep_ms);
    }
}

// Sounds a tone now, or keeps it for the end of the outermost hold.
void sound_or_hold(HeldTone tone) {
    if (tone_holds == 0) {
        sound(tone);
    } else if (held_tone_count < kHeldTonesKept) {
        held_tones[held_tone_count++] = tone;
    }
}

void null_pointer_beeps() { sound_or_hold(HeldTone::null_pointer); }

// The list of entry n (1..last) of an item-list table, empty when n is out of
// range or holds no items; a null list with a count above 0 is reported
// through missing.
template <typename IndexTable, typename ItemTable>
std::span<const MemoryItem> item_list(const IndexTable& index, const ItemTable& lists, int16_t n, int last,
                                      bool& missing) {
    missing = false;
    if (n < 1 || n > last) return {};
    const int32_t count = index[at(n)].count;
    if (count <= 0) return {};
    const MemoryItem* items = lists[at(n)];
    if (items == nullptr) {
        missing = true;
        return {};
    }
    return {items, at(count)};
}

std::span<const MemoryItem> memory_list(int16_t memory, bool& missing) {
    return item_list(memories::memory_index, memories::memory_items, memory, kMemoryCount, missing);
}

// Memory m's list, empty when it has none; a missing list is reported.
std::span<const MemoryItem> reported_memory_list(int16_t memory) {
    bool missing = false;
    const std::span<const MemoryItem> items = memory_list(memory, missing);
    if (missing) {
        show_message("NULL POINTER FOR MEMORY %d", memory);
        null_pointer_beeps();
    }
    return items;
}

// Where the layer part of each memory's list ends: a layer takes no times,
// so a list's last run of time items (59 % of a full memory) is left unread.
// Found by the first unpack into a layer and trusted while the memory keeps
// that list, count and list version.
struct LayerPart {
    const MemoryItem* items = nullptr;
    size_t count = 0;
    uint32_t version = 0;
    size_t layer_items = 0;
};
std::array<LayerPart, kMemoryCount + 1> layer_parts{};

// Memory m's items into a layer's targets, its last run of times unread
// once known; a missing list is reported.
void place_memory_in_layer(const ItemTargets& targets, int16_t memory) {
    const std::span<const MemoryItem> list = reported_memory_list(memory);
    if (list.empty()) return;
    LayerPart& part = layer_parts[at(memory)];
    const uint32_t version = memories::memory_list_version;
    const bool known = part.items == list.data() && part.count == list.size() && part.version == version;
    const MemoryItem* skipped_from = place_all_items(targets, known ? list.first(part.layer_items) : list);
    part = {list.data(), list.size(), version, static_cast<size_t>(skipped_from - list.data())};
}

// Memory m's items into targets (with check, only the valid ones); a
// missing list is reported. Returns how many were skipped as invalid.
int place_memory(const ItemTargets& targets, int16_t memory, bool check) {
    return place_items(targets, reported_memory_list(memory), check);
}

std::span<const MemoryItem> cue_memory_list(int16_t cue_memory, bool& missing) {
    return item_list(datafiles::memcue_index, datafiles::memcue_items, cue_memory, kCueMemoryCount, missing);
}

// A cue memory's valid items into arrays, with the messages and beeps of a
// missing list or of skipped items.
void place_cue_memory(const MemoryWorkBuffers& arrays, int16_t cue_memory, int16_t cue_slot) {
    bool missing = false;
    const std::span<const MemoryItem> items = cue_memory_list(cue_memory, missing);
    if (missing) {
        show_message("NULL POINTER FOR CMEM %d CUE %d", cue_memory, cue_slot);
        null_pointer_beeps();
        return;
    }
    if (place_items(arrays, items, true) > 0) sound_or_hold(HeldTone::skipped_item);
}

MemoryWorkBuffers arrays_of(CueMemoryImage& image) {
    return {image.values.data(), image.generators.data(), image.figures.data(), image.times.data(),
            image.time_flags.data()};
}

// What an image of the trace cache holds besides the not-set fill: the
// defaults its times were filled with and the records and fixtures that its
// cue memory's items may have written. An image reused with the same
// defaults has only those written parts put back, not the whole image.
struct IndexSpan {
    int first = 0;
    int last = -1;  // empty while last < first
    void take(int i) {
        if (last < first) {
            first = last = i;
        } else {
            first = std::min(first, i);
            last = std::max(last, i);
        }
    }
};
struct ImageFill {
    bool known = false;  // false: the image's contents are not known (fresh or freed)
    std::array<uint16_t, kTimeKinds + 1> defaults{};
    IndexSpan records;
    IndexSpan fixtures;
};
std::array<ImageFill, kCueImageSlots + 1> image_fills{};

// The records and fixtures the items can write into (every item, valid or not).
void take_item_spans(ImageFill& fill, std::span<const MemoryItem> items) {
    fill.records = {};
    fill.fixtures = {};
    for (const MemoryItem& item : items) {
        const int index = item.index;
        if (item.kind >= ITEM_FIRST_FIGURE && item.kind <= ITEM_LAST_FIGURE) {
            if (index >= 1 && index <= kMaxFixtures) fill.fixtures.take(index);
        } else if (index >= 1 && index <= kMaxRecords) {
            fill.records.take(index);
        }
    }
}

// Puts the written parts of an image back to the not-set fill.
void clear_written(const MemoryWorkBuffers& arrays, const ImageFill& fill) {
    if (fill.records.last >= fill.records.first) {
        const auto first = static_cast<size_t>(fill.records.first);
        const auto last = static_cast<size_t>(fill.records.last);
        std::fill(arrays.values + first, arrays.values + last + 1, kValueNotSet);
        std::fill(arrays.generators + (first - 1) * kGeneratorsPerRecord + 1,
                  arrays.generators + last * kGeneratorsPerRecord + 1, kByteNotSet);
        std::fill(arrays.time_flags + (first - 1) * kTimeSlots + 1, arrays.time_flags + last * kTimeSlots + 1, uint8_t{0});
        fill_default_times(arrays.times, (first - 1) * kTimeSlots + 1, last * kTimeSlots, fill.defaults);
    }
    if (fill.fixtures.last >= fill.fixtures.first) {
        const auto first = static_cast<size_t>(fill.fixtures.first);
        const auto last = static_cast<size_t>(fill.fixtures.last);
        std::fill(arrays.figures + (first - 1) * kFiguresPerFixture + 1, arrays.figures + last * kFiguresPerFixture + 1,
                  kByteNotSet);
    }
}

// Image slot s := cue memory cm unpacked over the times of cue slot's point
// cue; only the parts the last unpack wrote are cleared when the defaults
// are the same.
void unpack_into_image(int s, CueMemoryImage& image, int16_t cue_memory, int16_t cue_slot) {
    const MemoryWorkBuffers arrays = arrays_of(image);
    const std::array<uint16_t, kTimeKinds + 1> defaults = cue_default_times(cue_slot);
    ImageFill& fill = image_fills[at(s)];
    if (fill.known && fill.defaults == defaults) {
        clear_written(arrays, fill);
        default_times = defaults;
    } else {
        fill_not_set(arrays, defaults, 0);
    }
    place_cue_memory(arrays, cue_memory, cue_slot);
    bool missing = false;
    take_item_spans(fill, cue_memory_list(cue_memory, missing));
    fill.defaults = defaults;
    fill.known = true;
}

// True when slot s holds no cue memory: it has no image, or keeps one that
// an emptied cache left for reuse.
bool slot_empty(int s) {
    const CueMemoryImage* image = cue_image_slots[at(s)];
    return image == nullptr || image->cue_memory == 0;
}

// The slot for a cue memory not in the cache: the first empty one, else the
// least recently used (the first on a tie), whose owner loses its entry.
int take_cue_image_slot() {
    for (int s = 1; s <= kCueImageSlots; ++s) {
        if (slot_empty(s)) return s;
    }
    int oldest = 1;
    for (int s = 2; s <= kCueImageSlots; ++s) {
        if (cue_image_slots[at(s)]->last_use_ms < cue_image_slots[at(oldest)]->last_use_ms) oldest = s;
    }
    const int16_t owner = cue_image_slots[at(oldest)]->cue_memory;
    if (owner >= 1 && owner <= kCueMemoryCount) cue_image_slot_of[at(owner)] = 0;
    return oldest;
}

CueMemoryImage* allocate_image() {
    return static_cast<CueMemoryImage*>(
        runtime::show_table_allocator(sizeof(CueMemoryImage), __FILE__, __LINE__));
}

// The not-set value of an item kind, as a memory without the item gives it.
uint16_t not_set_value(int16_t index, uint16_t kind) {
    if (kind == ITEM_VALUE) return kValueNotSet;
    if ((kind >= ITEM_FIRST_GENERATOR && kind <= ITEM_LAST_GENERATOR && kind % 10 == 0) ||
        (kind >= ITEM_FIRST_FIGURE && kind <= ITEM_LAST_FIGURE && kind % 10 == 0)) {
        return kByteNotSet;
    }
    if (kind >= ITEM_FIRST_TIME && kind <= ITEM_LAST_TIME) {
        return show_default_times()[at(time_kind_of_slot(kind - 200u))];
    }
    std::printf("%d:%d ", index, kind);
    std::fflush(stdout);
    beep(kUnknownKindBeepHz, kUnknownKindBeep_ms);
    return kByteNotSet;
}

// One value of a cached image by kind.
int16_t image_value(const CueMemoryImage& image, int16_t index, int16_t kind) {
    // Out-of-range indexes read element 0, which stays unused.
    const int records = record_limit();
    const size_t r = index >= 1 && index <= records ? at(index) : 0;
    const size_t f = index >= 1 && index <= kMaxFixtures ? at(index) : 0;
    if (kind == ITEM_VALUE) return static_cast<int16_t>(r == 0 ? kValueNotSet : image.values[r]);
    if (kind >= ITEM_FIRST_TIME && kind <= ITEM_LAST_TIME) {
        if (r == 0) return static_cast<int16_t>(default_times[time_kind_of_slot(at(kind) - 200)]);
        return static_cast<int16_t>(image.times[(r - 1) * kTimeSlots + at(kind) - 200]);
    }
    if (kind >= ITEM_FIRST_GENERATOR && kind <= ITEM_LAST_GENERATOR) {
        return r == 0 ? kByteNotSet : image.generators[(r - 1) * kGeneratorsPerRecord + at(kind) / 10];
    }
    if (kind >= ITEM_FIRST_FIGURE && kind <= ITEM_LAST_FIGURE) {
        return f == 0 ? kByteNotSet : image.figures[(f - 1) * kFiguresPerFixture + at(kind) / 10 - 9];
    }
    std::printf("%d:%d ", index, kind);
    std::fflush(stdout);
    return kByteNotSet;
}

// The jobs' own work buffers and default times while the foreground's are
// put aside (see JobWorkBuffers).
MemoryWorkBuffers other_work_buffers;
std::array<uint16_t, kTimeKinds + 1> other_default_times{};
int job_buffer_uses = 0;  // the jobs' set is in place while above 0

void free_work_buffers(MemoryWorkBuffers& b) {
    for (void* array : {static_cast<void*>(b.values), static_cast<void*>(b.generators), static_cast<void*>(b.figures),
                        static_cast<void*>(b.times), static_cast<void*>(b.time_flags)}) {
        if (array != nullptr) memcheck::mc_free_at(array, __FILE__, __LINE__);
    }
    b = {};
}

void swap_work_buffers() {
    std::swap(memory_work_buffers, other_work_buffers);
    std::swap(default_times, other_default_times);
}

// One value of the image in cache slot s, which is marked as just used.
int16_t cached_value(int16_t index, int16_t kind, int s) {
    CueMemoryImage& image = *cue_image_slots[at(s)];
    image.last_use_ms = runtime::clock_ms;
    return image_value(image, index, kind);
}

}  // namespace

JobWorkBuffers::JobWorkBuffers() {
    if (job_buffer_uses++ == 0) swap_work_buffers();
}

JobWorkBuffers::~JobWorkBuffers() {
    if (--job_buffer_uses == 0) swap_work_buffers();
}

HeldMemoryTones::HeldMemoryTones() : unwinding_(std::uncaught_exceptions()) { ++tone_holds; }

HeldMemoryTones::~HeldMemoryTones() {
    if (--tone_holds > 0) return;
    // Taken off the list before they sound: a job in a tone may hold and sound its own.
    std::array<HeldTone, kHeldTonesKept> tones = held_tones;
    const size_t count = std::exchange(held_tone_count, 0);
    if (std::uncaught_exceptions() > unwinding_) return;
    for (size_t i = 0; i < count; ++i) sound(tones[i]);
}

void reset_memory_access_globals() {
    free_memory_access_buffers();
    layer_parts.fill(LayerPart{});
    default_times = {};
    other_default_times = {};
    job_buffer_uses = 0;
    held_tone_count = 0;
    tone_holds = 0;
    status_level = 0;
    status_percent = 0;
}

bool is_valid_item(uint8_t kind, uint16_t index, uint16_t value) {
    const bool record = index >= 1 && index <= kMaxRecords;
    if (kind == ITEM_VALUE || (kind >= ITEM_FIRST_TIME && kind <= ITEM_LAST_TIME)) return record;
    if (kind >= ITEM_FIRST_GENERATOR && kind <= ITEM_LAST_GENERATOR) {
        const auto signed_value = static_cast<int16_t>(value);
        return record && signed_value >= 0 && signed_value <= 256;
    }
    if (kind >= ITEM_FIRST_FIGURE && kind <= ITEM_LAST_FIGURE) return index >= 1 && index <= kMaxFixtures;
    return true;
}

void unpack_memory(int16_t memory) {
    prepare_work_buffers(show_default_times(), 0);
    place_memory(targets_of(memory_work_buffers), memory, false);
}

void unpack_memory_to_layer(int16_t memory, uint16_t* values, uint8_t* generators, uint8_t* figures) {
    std::fill_n(values + 1, kWorkValues - 1, kValueNotSet);
    std::fill_n(generators + 1, kWorkGenerators - 1, kByteNotSet);
    std::fill_n(figures + 1, kWorkFigures - 1, kByteNotSet);
    default_times = show_default_times();
    MemoryWorkBuffers layer;
    layer.values = values;
    layer.generators = generators;
    layer.figures = figures;
    place_memory_in_layer(targets_of(layer), memory);
}

void unpack_base_memory() {
    std::array<uint16_t, kTimeKinds + 1> times{};
    const std::array<uint16_t, playback::kCueTimes> edit_times = playback::pointcue_times(playback::pointcue_edit_record);
    std::copy(edit_times.begin(), edit_times.end(), times.begin() + 1);
    prepare_work_buffers(times, 0);
    if (memories::pack_count <= 0) return;
    if (memories::pack_buffer == nullptr) {
        show_message("NULL POINTER FOR BASEMEMORY");
        null_pointer_beeps();
        return;
    }
    place_items(memory_work_buffers, {memories::pack_buffer, at(memories::pack_count)}, false);
}

void unpack_cue_memory(int16_t cue_memory, int16_t cue_slot, int16_t fade_in) {
    prepare_work_buffers(cue_default_times(cue_slot), fade_in);
    place_cue_memory(memory_work_buffers, cue_memory, cue_slot);
}

uint16_t get_memory_channel_value(int16_t memory, int16_t index, uint16_t kind) {
    bool missing = false;
    for (const MemoryItem& item : memory_list(memory, missing)) {
        if (item.kind == kind && item.index == static_cast<uint16_t>(index)) return item.value;
    }
    return not_set_value(index, kind);
}

int16_t trace_cue_values(int16_t cue_memory, int16_t index, int16_t kind, int16_t cue_slot, uint8_t abandon) {
    // A cue without a cue memory (65535 "none", -1) never reaches the cache.
    if (cue_memory < 1 || cue_memory > kCueMemoryCount) {
        return static_cast<int16_t>(not_set_value(index, static_cast<uint16_t>(kind)));
    }
    // The value is read before any tone of the unpack sounds: the jobs that
    // run in a tone may empty the cache or take this image for another cue.
    const HeldMemoryTones tones_after_the_read;
    uint8_t& slot_of = cue_image_slot_of[at(cue_memory)];
    if (slot_of == 0) {
        int slot = take_cue_image_slot();
        if (cue_image_slots[at(slot)] == nullptr) {
            cue_image_slots[at(slot)] = allocate_image();
            image_fills[at(slot)] = ImageFill{};
        }
        if (cue_image_slots[at(slot)] == nullptr) {
            release_cue_images();
            if (abandon == 1) {
                show_message("MEMORY TOO LOW TO TRACE!!!");
                beep_interruptible(kTraceLowBeepHz, kTraceAbandonBeep_ms);
                return kTraceAbandoned;
            }
            show_message("MEMORY IS LOW!!!");
            beep_interruptible(kTraceLowBeepHz, kTraceLowBeep_ms);
            // The jobs ran in the tone: a slot is taken anew from the cache as
            // they left it, and a job may have traced this cue memory already.
            if (slot_of != 0) return cached_value(index, kind, slot_of);
            slot = take_cue_image_slot();
            if (cue_image_slots[at(slot)] == nullptr) {
                cue_image_slots[at(slot)] = allocate_image();
                image_fills[at(slot)] = ImageFill{};
            }
            if (cue_image_slots[at(slot)] == nullptr) {
                beep_interruptible(kTraceLowBeepHz, kTraceLowBeep_ms);
                show_message("SERIOUS MEMORY ERROR!");
                return 0;
            }
        }
        CueMemoryImage& image = *cue_image_slots[at(slot)];
        image.cue_memory = cue_memory;
        slot_of = static_cast<uint8_t>(slot);
        unpack_into_image(slot, image, cue_memory, cue_slot);
    }
    return cached_value(index, kind, slot_of);
}

uint16_t get_cue_channel_value(int16_t index, uint16_t kind) {
    if (memories::programmer_from_cue == 0) return get_memory_channel_value(memories::current_memory, index, kind);
    const auto cue_slot = static_cast<int16_t>(playback::cue_slot_of(
        memories::programmer_cue_page, memories::programmer_cue_number, memories::programmer_cue_point));
    return static_cast<uint16_t>(
        trace_cue_values(memories::programmer_cue_memory, index, static_cast<int16_t>(kind), cue_slot, 0));
}

void free_cue_buffers() { release_cue_images(); }

void release_cue_images() {
    for (CueMemoryImage*& image : cue_image_slots) {
        if (image != nullptr) memcheck::mc_free_at(image, __FILE__, __LINE__);
        image = nullptr;
    }
    cue_image_slot_of.fill(0);
    image_fills.fill(ImageFill{});
}

void free_memory_access_buffers() {
    release_cue_images();
    free_work_buffers(memory_work_buffers);
    free_work_buffers(other_work_buffers);
}

void check_memory_record(int16_t memory) {
    const std::span<const MemoryItem> items = reported_memory_list(memory);
    const bool any_invalid = std::any_of(items.begin(), items.end(), [](const MemoryItem& item) {
        return !is_valid_item(item.kind, item.index, item.value);
    });
    if (!any_invalid) return;
    beep(kSkippedItemBeepHz, kSkippedItemBeep_ms);
    repair_memory_record(memory);
}

void repair_memory_record(int16_t memory) {
    prepare_work_buffers(show_default_times(), 0);
    if (place_memory(targets_of(memory_work_buffers), memory, true) == 0) return;

    // The repaired contents go to the programmer, and from there to the memory.
    const MemoryWorkBuffers& b = memory_work_buffers;
    const std::array<uint16_t, kTimeKinds + 1> defaults = show_default_times();
    if (runtime::programmer_values != nullptr) {
        for (size_t i = 0; i < kWorkValues; ++i) runtime::programmer_values[i] = b.values ? b.values[i] : kValueNotSet;
    }
    if (runtime::programmer_generators != nullptr) {
        for (size_t i = 0; i < kWorkGenerators; ++i) {
            runtime::programmer_generators[i] = b.generators ? b.generators[i] : kByteNotSet;
        }
    }
    if (runtime::programmer_figures != nullptr) {
        for (size_t i = 0; i < kWorkFigures; ++i) runtime::programmer_figures[i] = b.figures ? b.figures[i] : kByteNotSet;
    }
    if (runtime::programmer_times != nullptr) {
        for (size_t i = 1; i < kWorkTimes; ++i) {
            runtime::programmer_times[i] = b.times ? b.times[i] : defaults[time_kind_of_slot((i - 1) % kTimeSlots + 1)];
        }
    }
    if (runtime::programmer_time_set != nullptr) {
        for (size_t i = 0; i < kWorkTimes; ++i) runtime::programmer_time_set[i] = b.time_flags ? b.time_flags[i] : 0;
    }
    repack_memory(memory, runtime::programmer_values, runtime::programmer_generators, runtime::programmer_figures,
                  runtime::programmer_times, runtime::programmer_time_set);
    beep(kSkippedItemBeepHz, kSkippedItemBeep_ms);
}

PackResult pack_work_arrays(const uint16_t* values, const uint8_t* generators, const uint8_t* figures,
                            const uint16_t* times, const uint8_t* time_flags, int records, int fixtures) {
    records = std::clamp<int>(records, 0, kMaxRecords);
    fixtures = std::clamp<int>(fixtures, 0, kMaxFixtures);
    const size_t generator_count = at(records) * kGeneratorsPerRecord;
    const size_t figure_count = at(fixtures) * kFiguresPerFixture;
    const size_t time_count = at(records) * kTimeSlots;

    // Count first, so that the list is made in one piece.
    PackResult result;
    size_t n = 0;
    if (values != nullptr) n += static_cast<size_t>(std::count_if(values + 1, values + 1 + records,
                                                                   [](uint16_t v) { return v != kValueNotSet; }));
    if (generators != nullptr) n += static_cast<size_t>(std::count_if(
        generators + 1, generators + 1 + generator_count, [](uint8_t v) { return v != kByteNotSet; }));
    if (figures != nullptr) n += static_cast<size_t>(std::count_if(
        figures + 1, figures + 1 + figure_count, [](uint8_t v) { return v != kByteNotSet; }));
    if (time_flags != nullptr) n += static_cast<size_t>(std::count(time_flags + 1, time_flags + 1 + time_count, uint8_t{1}));
    if (n == 0) return result;

    MemoryItem* list = static_cast<MemoryItem*>(runtime::show_table_allocator(n * sizeof(MemoryItem), __FILE__, __LINE__));
    if (list == nullptr) {
        result.out_of_memory = true;
        return result;
    }
    size_t k = 0;
    auto add = [&](uint8_t kind, size_t index, uint16_t value) {
        list[k++] = MemoryItem{kind, static_cast<uint16_t>(index), value};
    };
    if (values != nullptr) {
        for (size_t r = 1; r <= at(records); ++r) {
            if (values[r] != kValueNotSet) add(ITEM_VALUE, r, values[r]);
        }
    }
    if (generators != nullptr) {
        for (size_t i = 1; i <= generator_count; ++i) {
            if (generators[i] == kByteNotSet) continue;
            add(static_cast<uint8_t>(10 * ((i - 1) % kGeneratorsPerRecord) + 10), (i - 1) / kGeneratorsPerRecord + 1,
                generators[i]);
        }
    }
    if (figures != nullptr) {
        for (size_t i = 1; i <= figure_count; ++i) {
            if (figures[i] == kByteNotSet) continue;
            add(static_cast<uint8_t>(10 * ((i - 1) % kFiguresPerFixture) + 100), (i - 1) / kFiguresPerFixture + 1,
                figures[i]);
        }
    }
    if (time_flags != nullptr) {
        for (size_t i = 1; i <= time_count; ++i) {
            if (time_flags[i] != 1) continue;
            add(static_cast<uint8_t>((i - 1) % kTimeSlots + 201), (i - 1) / kTimeSlots + 1,
                times != nullptr ? times[i] : show_default_times()[time_kind_of_slot((i - 1) % kTimeSlots + 1)]);
        }
    }
    result.items = list;
    result.count = n;
    return result;
}

void repack_memory(int16_t memory, const uint16_t* values, const uint8_t* generators, const uint8_t* figures,
                   const uint16_t* times, const uint8_t* time_flags) {
    if (memory < 1 || memory > kMemoryCount) return;
    const PackResult packed = pack_work_arrays(values, generators, figures, times, time_flags,
                                               runtime::function_record_count, setup::fixture_count);
    if (packed.out_of_memory) {
        // The memory keeps its list, count and used flag.
        show_message("NOT ENOUGH MEMORY");
        beep_interruptible(kNotEnoughMemoryBeepHz, kNotEnoughMemoryBeep_ms);
        return;
    }
    MemoryItem* list = packed.items;
    const size_t n = packed.count;

    MemoryItem*& items = memories::memory_items[at(memory)];
    if (items != nullptr) memcheck::mc_free_at(items, __FILE__, __LINE__);
    items = list;
    ++memories::memory_list_version;
    memories::memory_index[at(memory)].count = static_cast<int32_t>(n);
    uint8_t& used = memories::memory_used[at(memory)];
    const uint8_t now_used = n > 0 ? 1 : 0;
    if (used == 1 && now_used == 0 && memories::memory_used_count > 0) --memories::memory_used_count;
    if (used != 1 && now_used == 1) ++memories::memory_used_count;
    used = now_used;
    datafiles::save_memory_record(memory);
}

MemoryStatus memory_status_of(uint32_t host_allocated, uint32_t host_available, const memcheck::HeapUse& heap) {
    uint8_t level = kLevelNormal;
    if (host_available < kCriticalAvailableBytes) {
        level = kLevelCritical;
    } else if (host_available < kLowAvailableBytes) {
        level = kLevelLow;
    }
    // The heap's free blocks count as available, its blocks in use as allocated.
    const uint64_t available = host_available + heap.free_bytes;
    const uint64_t allocated = host_allocated + heap.used_bytes;
    const int64_t free_k = static_cast<int64_t>(available / 1000);
    const int64_t total_k = free_k + static_cast<int64_t>(allocated / 1000);
    const int64_t percent = total_k > 0 ? free_k * 100 / total_k : 0;
    if (level < kLevelCritical && percent < kCriticalPercent) {
        level = kLevelCritical;
    } else if (level == kLevelNormal && percent < kLowPercent) {
        level = kLevelLow;
    }
    return {level, static_cast<int16_t>(percent)};
}

void check_memory_status() {
    std::array<uint8_t, runtime::kDpmiMemoryInfoBytes> info{};
    runtime::get_dpmi_memory_info(info);
    auto dword = [&](size_t offset) {
        return static_cast<uint32_t>(info[offset] | info[offset + 1] << 8 | info[offset + 2] << 16 |
                                     static_cast<uint32_t>(info[offset + 3]) << 24);
    };
    const MemoryStatus status = memory_status_of(dword(4), dword(8), memcheck::mc_heap_use());
    if (status.level == status_level && status.percent == status_percent) return;
    status_level = status.level;
    status_percent = status.percent;
    draw_memory_percent();
}

}  // namespace ui
