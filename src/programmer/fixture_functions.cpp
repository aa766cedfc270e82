/*
 * Maps fixture channels to function records and library functions, and finds which channel of
 * another fixture type carries the same named function. map_function_between_types turns a channel
 * of type A into a 1-based library function through runtime::type_channel_function, finds B's
 * answering function with counterpart, and turns that back into a channel of B through the setup
 * data's function map. function_range and channels_with_sub_functions read the same
 * channel-to-function table and ask the type definition whether a function has sub-functions.
 */
#include "programmer/fixture_functions.h"

#include <array>

#include "runtime/fixture_tables.h"
#include "runtime/show_tables.h"
#include "setup/fixture_type.h"
#include "setup/setup_data.h"

namespace programmer {

namespace {

using setup::FixtureTypeDef;
using setup::NamedFunction;

// The slots compared by rule 5, in their order.
constexpr std::array<NamedFunction, 26> kSameSlot = {
    NamedFunction::red, NamedFunction::green, NamedFunction::blue,
    NamedFunction::color1, NamedFunction::color2, NamedFunction::color3, NamedFunction::color4, NamedFunction::colorpar,
    NamedFunction::gobo1, NamedFunction::gobo2, NamedFunction::gobo3, NamedFunction::gobo4,
    NamedFunction::goboindex1, NamedFunction::goboindex2,
    NamedFunction::effect1, NamedFunction::effect2, NamedFunction::effect3,
    NamedFunction::effectpar1, NamedFunction::effectpar2,
    NamedFunction::prisma1, NamedFunction::prisma2, NamedFunction::prisma3,
    NamedFunction::iris, NamedFunction::zoom, NamedFunction::focus, NamedFunction::frost,
};

// Library function fB of B that answers fA of A (rules 2 to 4), 0 none.
int counterpart(const FixtureTypeDef& a, int fa, const FixtureTypeDef& b) {
    // A named slot of 0 means the type does not name that function, so it never matches fa.
    const uint8_t a_strobo = a.named(NamedFunction::strobo);
    if (a_strobo != 0 && fa == a_strobo) return b.named(NamedFunction::strobo);
    // Any dimmer function of A answers B's lowest-numbered dimmer function, searching no more than
    // kMaxTypeChannels functions.
    if (a.is_dimmer(fa)) {
        const int b_functions = b.channel_count() < setup::kMaxTypeChannels ? b.channel_count() : setup::kMaxTypeChannels;
        for (int f = 1; f <= b_functions; ++f) {
            if (b.is_dimmer(f)) return f;
        }
        return 0;
    }
    for (NamedFunction axis : {NamedFunction::pan, NamedFunction::tilt}) {
        const uint8_t a_axis = a.named(axis);
        if (a_axis != 0 && fa == a_axis) return b.named(axis);
        // A function linked to A's pan or tilt (its fine half) answers the function linked to B's
        // same axis, or 0 when B names no such axis.
        if (a_axis != 0 && a.linked_function(fa) == a_axis) {
            const uint8_t b_axis = b.named(axis);
            return b_axis == 0 ? 0 : b.linked_function(b_axis);
        }
    }
    // The other slots are checked in kSameSlot order; a function found in no slot returns 0.
    for (NamedFunction slot : kSameSlot) {
        const uint8_t a_slot = a.named(slot);
        if (a_slot != 0 && fa == a_slot) return b.named(slot);
    }
    return 0;
}

}  // namespace

int16_t get_function_record_index(int16_t fixture, int16_t channel) {
    if (fixture < 1 || fixture > setup::kMaxFixtures) return 0;
    const uint16_t first =
        setup::setup_data.u16(setup::SetupData::fixture_field(fixture, setup::kFixtureFirstRecord));
    // Example: a fixture whose first record is 100 gives 102 for channel 3.
    return static_cast<int16_t>(first + channel - 1);
}

int map_function_between_types(int type_a, int channel, int type_b) {
    const FixtureTypeDef* a = setup::type_def_of_index(type_a);
    const FixtureTypeDef* b = setup::type_def_of_index(type_b);
    if (a == nullptr || b == nullptr || channel < 1 || channel > setup::kMaxTypeChannels) return 0;
    // The table stores 0-based function numbers, with type index t at row t + 1; adding 1 gives
    // the 1-based library function.
    const int fa = runtime::type_channel_function[static_cast<size_t>(type_a + 1)][static_cast<size_t>(channel - 1)] + 1;
    const int fb = counterpart(*a, fa, *b);
    if (fb == 0) return 0;
    // The map holds B's 0-based channel for fb - 1; a value of kMaxTypeChannels or more means B
    // has no channel for it.
    const uint8_t b_channel = setup::setup_data.u8(setup::SetupData::type_function_map_field(type_b + 1, fb - 1));
    return b_channel < setup::kMaxTypeChannels ? b_channel + 1 : 0;
}

void function_range(int16_t record, int& lo, int& hi) {
    // Every early return below leaves this whole-byte default in place.
    lo = 0;
    hi = 255;
    if (record < 1 || record > runtime::function_record_count || record > static_cast<int>(runtime::kShowRecords) ||
        runtime::function_record_table == nullptr) {
        return;
    }
    const runtime::FunctionRecord& entry = runtime::function_record_table[record];
    const FixtureTypeDef* type = setup::type_def_of_index(entry.type);
    if (type == nullptr || entry.channel < 1 || entry.channel > runtime::kTypeChannels) return;
    const int function = runtime::type_channel_function[static_cast<size_t>(entry.type) + 1][entry.channel - 1u] + 1;
    if (type->sub_count(function) == 0) return;
    sub_function_range(entry, lo, hi);
}

uint32_t channels_with_sub_functions(int type_index) {
    static_assert(runtime::kTypeChannels <= 32, "one bit per channel");
    const FixtureTypeDef* type = setup::type_def_of_index(type_index);
    if (type == nullptr) return 0;
    uint32_t channels = 0;
    for (int c = 1; c <= runtime::kTypeChannels; ++c) {
        const int function = runtime::type_channel_function[static_cast<size_t>(type_index) + 1][static_cast<size_t>(c) - 1] + 1;
        // Example: sub-functions on channels 1 and 3 give bits 0 and 2, a mask of 5.
        if (type->sub_count(function) != 0) channels |= 1u << (c - 1);
    }
    return channels;
}

}  // namespace programmer
