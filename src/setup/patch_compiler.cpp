/*
 * Rebuilds the channel patch from the rig's fixture records. compile_channel_patch clears the
 * patch slots, the word tables and the dimmer patch, then walks the fixtures in order and gives
 * each a run of logical control channels counted from 1. A fixture with a DMX address goes through
 * compile_normal; one at the multipatch or soft-patch address is placed from soft_patch_list. The
 * shared Counters record how many output positions each card has given out, so each fixture's
 * positions follow the previous one's on the same card.
 */
#include "setup/patch_compiler.h"

#include <algorithm>

#include "setup/patch_tables.h"

namespace setup {

namespace {

using Counters = std::array<int, kMaxCards + 1>;  // positions given out per card 1..4

bool valid_card(int card) { return card >= 1 && card <= kMaxCards; }

// A table index 1..2048, or 0 when out of range.
size_t index_of(int value) { return value >= 1 && value <= kPatchPositions ? static_cast<size_t>(value) : 0; }

// Each stored entry raises patch_table_builds; an index outside 1..2048 or a table outside 0..8 is
// dropped without a write.
void set_entry(int table, int index, int value) {
    const size_t i = index_of(index);
    if (i == 0 || table < 0 || table >= kPatchTables) return;
    channel_patch_tables[static_cast<size_t>(table)][i] = static_cast<uint16_t>(value);
    ++patch_table_builds;
}

// A position within card k: 1..512, else none.
bool valid_position(int position) { return position >= 1 && position <= kCardAddresses; }

// Card 2, address 11 gives output position 512 + 11 = 523.
int slot_of(int card, int address) { return (card - 1) * kCardAddresses + address; }

// A map byte of kMaxTypeChannels or more reads as 0, so it never points past the type's channels.
uint8_t function_map(int t, int i) {
    const uint8_t value = setup_data.u8(SetupData::type_function_map_field(t, i));
    return value < kMaxTypeChannels ? value : 0;
}

// Returns the first of slots 1..4 whose protocol name matches, or 0 when none does.
int protocol_index(const AddressState& state, int card, const std::string& protocol) {
    for (int q = 1; q <= 4; ++q) {
        if (state.protocol_names[static_cast<size_t>(card)][static_cast<size_t>(q)] == protocol) return q;
    }
    return 0;
}

void compile_normal(const AddressState& state, const FixtureRecord& r, int t, int n, int& logical, Counters& c) {
    const int k = r.card;
    // A fixture on no valid card still uses up its n logical channels, but no output positions.
    if (!valid_card(k)) {
        logical += n;
        return;
    }
    const int q = protocol_index(state, k, r.protocol);
    const bool inputs_off = setup_data.u8(kSetupDmxIn1Enabled) == 0 && setup_data.u8(kSetupDmxIn2Enabled) == 0;
    for (int i = 0; i < n; ++i) {
        const int address = r.address + i;
        const int slot = slot_of(k, address);
        const size_t l = index_of(logical);
        if (l != 0) {
            // The function setting is taken mod 16, so only 0..15 reach the dimmer patch.
            dimmer_patch_table[l] = static_cast<uint8_t>(r.function_settings[static_cast<size_t>(i)] % 16);
            ++patch_table_builds;
        }
        // Channel i takes the card's next free position: with c[2] at 10, channel 0 gets position
        // 11, which is output 523.
        if (valid_position(c[static_cast<size_t>(k)] + i + 1)) {
            set_entry(0, logical, slot_of(k, c[static_cast<size_t>(k)] + i + 1));
        }
        if (address <= kCardAddresses) {
            // The word sent for this address comes from the same base c[k], offset by the type's
            // function map.
            const int sent = c[static_cast<size_t>(k)] + function_map(t, i) + 1;
            if (q != 0 && valid_position(sent)) set_entry(kChannelWordTable + q, slot, sent);
            // The input address is written into table 4 only while both DMX inputs are disabled.
            if (r.input_address != 0 && inputs_off) set_entry(kChannelWordTable, slot, address);
        }
        ++logical;
    }
    c[static_cast<size_t>(k)] += n;
}

void compile_multipatch(int f, int n, int& logical, Counters& c) {
    // Positions taken per card by this fixture; added to c only at the end, so each function's
    // position is c[k] plus this running count.
    Counters used{};
    for (int i = 0; i < n; ++i) {
        std::array<std::vector<int>, kMaxCards + 1> slots;
        for (const SoftPatchEntry& e : soft_patch_list) {
            if (e.fixture != f || e.function != i + 1 || !valid_card(e.card)) continue;
            if (e.address < 1 || e.address > kCardAddresses) continue;
            slots[e.card].push_back(slot_of(e.card, e.address));
        }
        int table = 0;
        // Each card holding the function fills the next patch slot 0..3. A position past 512 still
        // counts in used but fills no slot.
        for (int k = 1; k <= kMaxCards && table < kPatchSlots; ++k) {
            if (slots[static_cast<size_t>(k)].empty()) continue;
            ++used[static_cast<size_t>(k)];
            const int position = c[static_cast<size_t>(k)] + used[static_cast<size_t>(k)];
            if (!valid_position(position)) continue;
            set_entry(table, logical, slot_of(k, position));
            for (int slot : slots[static_cast<size_t>(k)]) set_entry(kFirstCardWordTable, slot, position);
            ++table;
        }
        ++logical;
    }
    for (int k = 1; k <= kMaxCards; ++k) c[static_cast<size_t>(k)] += used[static_cast<size_t>(k)];
}

void compile_soft_patch(int f, int t, int n_type, int& logical, Counters& c) {
    const int first = logical;
    const auto find = [f](auto test) {
        return std::find_if(soft_patch_list.begin(), soft_patch_list.end(),
                            [&](const SoftPatchEntry& e) { return e.fixture == f && test(e.function); });
    };
    const auto place = [&](const SoftPatchEntry& e, int channel_offset, int address) {
        const int k = e.card;
        const int position = c[static_cast<size_t>(k)] + 1;
        const int offset = function_map(t, channel_offset);
        // An offset beyond the type's channels writes nothing, but the position and logical
        // channel are still used up.
        if (valid_position(position) && offset < n_type) {
            set_entry(0, first + offset, slot_of(k, position));
            if (address >= 1 && address <= kCardAddresses) set_entry(kFirstCardWordTable, slot_of(k, address), position);
        }
        ++logical;
        ++c[static_cast<size_t>(k)];
    };
    const auto dimmer = find([](int16_t function) { return function == kSoftPatchDimmerPart; });
    if (dimmer != soft_patch_list.end() && valid_card(dimmer->card)) place(*dimmer, 0, dimmer->address);
    const auto block = find([](int16_t function) { return function > kSoftPatchBlockBase; });
    if (block != soft_patch_list.end() && valid_card(block->card)) {
        // A block longer than the fixture would reach into the next fixture's channels.
        const int n = std::min(block->function - kSoftPatchBlockBase, n_type);
        // With function kSoftPatchBlockBase + 4 and enough type channels, n is 4 and offsets 1..3
        // go to the block's addresses a, a+1 and a+2.
        for (int j = 1; j <= n - 1; ++j) place(*block, j, block->address + j - 1);
    }
    // A part missing from the list, or a block of another length, must not
    // shift the logical channels of the fixtures after this one.
    logical = first + n_type;
}

}  // namespace

void compile_channel_patch(const AddressState& state) {
    for (PatchTable& table : channel_patch_tables) table.fill(0);
    dimmer_patch_table.fill(0);
    ++patch_table_builds;
    Counters c{};
    int logical = 1;
    const int count = std::clamp<int>(fixture_count, 0, kMaxFixtures);
    for (int f = 1; f <= count; ++f) {
        const FixtureRecord r = read_fixture(setup_data, f);
        const int t = r.type_index + 1;
        // A fixture whose type is out of range is skipped and takes no logical channels; so is one
        // whose address matches none of the three cases.
        if (t < 1 || t > kMaxFixtureTypes) continue;
        const int n = std::min<int>(setup_data.u8(SetupData::type_channel_count_field(t)), kMaxTypeChannels);
        if (r.address >= 1) {
            compile_normal(state, r, t, n, logical, c);
        } else if (r.address == kMultipatchAddress) {
            compile_multipatch(f, n, logical, c);
        } else if (r.address == kSoftPatchAddress) {
            compile_soft_patch(f, t, n, logical, c);
        }
    }
    // Set only after every fixture has been placed.
    setup_data.set_u8(kSetupPatchCompiled, 1);
}

}  // namespace setup
