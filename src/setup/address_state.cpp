/*
 * Holds the setup's address state and library list, fills AddressState from the configuration and
 * the fixture records, and writes the setup's one-to-one test patch to the output tables.
 * init_address_state reads the protocol names that select_fixture_protocol compares with the
 * loaded library to pick a protocol for each card. build_address_map rebuilds the address map and
 * the channel counts from the fixture records and the soft patch list. Both output writers go
 * through output_protocol, so the selected card follows selected_protocol and the other cards
 * follow card_protocols.
 */
#include "setup/address_state.h"

#include <algorithm>

#include "runtime/card_discovery.h"
#include "runtime/channel_levels.h"
#include "runtime/config_records.h"
#include "runtime/console_flags.h"
#include "runtime/console_state.h"
#include "runtime/one_based.h"
#include "setup/patch_tables.h"
#include "setup/soft_patch.h"

namespace setup {

AddressState address_state;
LibraryList library_list;

void reset_address_state_globals() { address_state = {}; }
void reset_library_list_globals() { library_list = {}; }

namespace {

bool blind() { return (runtime::run_flags & runtime::RUN_BLIND) != 0; }

using runtime::at;

bool valid_card(int card) { return card >= 1 && card <= kMaxCards; }

// The first protocol of the card with exactly this name, 0 when none.
int protocol_of(const AddressState& state, int card, const std::string& name) {
    for (int p = 1; p <= kCardProtocols; ++p) {
        if (state.protocol_names[at(card)][at(p)] == name) return p;
    }
    return 0;
}

// Writes the number into addresses first .. first + count - 1, clipped to 1..512; a later call
// overwrites an earlier one, and a bad card or protocol writes nothing. First 510 with count 6
// writes 510..512.
void enter(AddressState& state, int card, int protocol, int first, int count, uint16_t number) {
    if (!valid_card(card) || protocol < 1 || protocol > kCardProtocols) return;
    CardAddressMap& map = state.address_map[at(card)][at(protocol)];
    for (int a = std::max(first, 1); a < first + count && a <= kCardAddresses; ++a) map[at(a)] = number;
}

// Returns the first matching entry in list order, so a fixture with several such entries uses only
// that one.
const SoftPatchEntry* first_entry(int f, bool (*test)(int16_t)) {
    for (const SoftPatchEntry& e : soft_patch_list) {
        if (e.fixture == f && test(e.function)) return &e;
    }
    return nullptr;
}

bool is_dimmer_part(int16_t function) { return function == kSoftPatchDimmerPart; }
bool is_block(int16_t function) { return function > kSoftPatchBlockBase; }

// Cards outside 1..kMaxCards are skipped.
void add_used(AddressState& state, int card, int count) {
    if (valid_card(card)) state.used_channels[at(card)] = static_cast<int16_t>(state.used_channels[at(card)] + count);
}

bool installed(int card) { return valid_card(card) && runtime::dmx_card_selectors[at(card)] != 0; }

bool valid_protocol(int protocol) { return protocol >= 1 && protocol <= kCardProtocols; }

// Protocol p of card c may carry the selected library: a library is
// selected, the protocol is not "NONE    " and the library names it.
bool protocol_usable(const AddressState& state, const LibraryList& list, int c, int p) {
    const std::string& name = state.protocol_names[at(c)][at(p)];
    // Without the NONE check, a library that names "NONE    " would make an empty protocol usable.
    if (list.selected_entry == -1 || name == kProtocolNone) return false;
    for (int q = 1; q <= kCardProtocols; ++q) {
        if (list.loaded_type.protocol_name(q) == name) return true;
    }
    return false;
}

// The protocol kept when it may still be used, else the first that may, else 0.
int16_t usable_or_first(const AddressState& state, const LibraryList& list, int c, int kept) {
    // The kept protocol wins over earlier usable ones, so a card's choice stays put while the
    // library still allows it.
    if (valid_protocol(kept) && protocol_usable(state, list, c, kept)) return static_cast<int16_t>(kept);
    for (int p = 1; p <= kCardProtocols; ++p) {
        if (protocol_usable(state, list, c, p)) return static_cast<int16_t>(p);
    }
    return 0;
}

// The protocol carrying card c's test patch: the selected protocol on the
// selected card, the card's own elsewhere.
int output_protocol(const AddressState& state, int c) {
    return c == state.selected_card ? state.selected_protocol : state.card_protocols[at(c)];
}

// The four card word tables cleared, then the one-to-one map of every
// installed card through its own protocol.
void write_direct_output_map(const AddressState& state) {
    const int capacity = std::clamp<int>(runtime::function_record_capacity, 0, runtime::kOutputPositions);
    // Every table is cleared first, so an uninstalled card, or one with no usable protocol, sends
    // nothing through any table.
    for (uint8_t table = 1; table <= kCardWordTables; ++table) {
        for (int channel = 1; channel <= capacity; ++channel) {
            runtime::set_channel_table_word(table, static_cast<int16_t>(channel), 0);
        }
    }
    for (int c = 1; c <= kMaxCards; ++c) {
        const int p = output_protocol(state, c);
        if (!installed(c) || !valid_protocol(p)) continue;
        for (int s = 1; s <= kCardAddresses; ++s) {
            // Card 2, protocol 3, address 5: channel 517 of table 3 gets the word 5.
            runtime::set_channel_table_word(static_cast<uint8_t>(p), static_cast<int16_t>((c - 1) * kCardAddresses + s),
                                            static_cast<uint16_t>(s));
        }
    }
}

}  // namespace

void init_address_state(AddressState& state) {
    state = {};
    state.selected_card = 1;
    for (int c = 1; c <= kMaxCards; ++c) {
        for (int p = 1; p <= kCardProtocols; ++p) state.protocol_names[at(c)][at(p)] = runtime::console_config.protocol_name(p, c);
    }
}

void build_address_map(AddressState& state, const SetupData& setup) {
    // Entries are only ever added, so the maps are cleared before each rebuild.
    for (auto& card : state.address_map) {
        for (CardAddressMap& map : card) map.fill(0);
    }
    state.used_channels.fill(0);
    const int count = std::clamp<int>(setup.stored_fixture_count(), 0, kMaxFixtures);
    for (int f = 1; f <= count; ++f) {
        const FixtureRecord r = read_fixture(setup, f);
        // Records with an address below 1 are entered only in the second pass, and only when it is
        // the multipatch or the soft patch mark.
        if (r.address < 1) continue;
        // The record's protocol is looked up by name on its own card; an unknown name or a bad
        // card leaves it out of the map.
        const int p = valid_card(r.card) ? protocol_of(state, r.card, r.protocol) : 0;
        if (p != 0) enter(state, r.card, p, r.address, r.channel_count, r.number);
    }
    // Soft patch addresses always go into the protocol 1 map of the entry's card.
    for (int f = 1; f <= count && !soft_patch_list.empty(); ++f) {
        const FixtureRecord r = read_fixture(setup, f);
        if (r.address == kMultipatchAddress) {
            for (const SoftPatchEntry& e : soft_patch_list) {
                if (e.fixture == f) enter(state, e.card, 1, e.address, 1, r.number);
            }
        } else if (r.address == kSoftPatchAddress) {
            const SoftPatchEntry* dimmer = first_entry(f, is_dimmer_part);
            const SoftPatchEntry* block = first_entry(f, is_block);
            // A soft patch fixture is entered only when it has both a dimmer part and a block.
            if (dimmer == nullptr || block == nullptr) continue;
            enter(state, dimmer->card, 1, dimmer->address, 1, r.number);
            // A block's width is function - (kSoftPatchBlockBase + 1), so a function of base + 1
            // writes nothing.
            enter(state, block->card, 1, block->address, block->function - (kSoftPatchBlockBase + 1), r.number);
        }
    }
    // Counting runs apart from the mapping: a direct fixture adds its channel count even when its
    // protocol name was not found.
    for (int f = 1; f <= count; ++f) {
        const FixtureRecord r = read_fixture(setup, f);
        if (r.address >= 1) {
            add_used(state, r.card, r.channel_count);
            continue;
        }
        for (const SoftPatchEntry& e : soft_patch_list) {
            if (e.fixture != f) continue;
            if (r.address == kMultipatchAddress) {
                add_used(state, e.card, 1);
            } else if (r.address == kSoftPatchAddress && is_dimmer_part(e.function)) {
                add_used(state, e.card, 1);
            } else if (r.address == kSoftPatchAddress && is_block(e.function)) {
                add_used(state, e.card, e.function - (kSoftPatchBlockBase + 1));
            }
        }
    }
}

void select_fixture_protocol(AddressState& state, const LibraryList& list) {
    // An invalid selected card is read as card 1, but selected_card itself is not changed.
    const int c = valid_card(state.selected_card) ? state.selected_card : 1;
    for (int p = 1; p <= kCardProtocols; ++p) state.protocol_usable[at(p)] = protocol_usable(state, list, c, p) ? 1 : 0;
    state.selected_protocol = usable_or_first(state, list, c, state.selected_protocol);
    state.martin_protocol =
        state.selected_protocol != 0 && state.protocol_names[at(c)][at(state.selected_protocol)] == kProtocolMartin ? 1 : 0;
    // The selected card gets the selected protocol; each other card keeps its own protocol while
    // the library still allows it, else takes its first usable one.
    for (int other = 1; other <= kMaxCards; ++other) {
        state.card_protocols[at(other)] =
            other == c ? state.selected_protocol : usable_or_first(state, list, other, state.card_protocols[at(other)]);
    }
    // When blind, the selections are still made, but no output table is written.
    if (!blind()) write_direct_output_map(state);
}

void reset_output_patch_for_setup(const AddressState& state) {
    if (blind()) return;
    set_default_channel_curves();
    set_default_patch();
    // The card word tables start empty: a card mapped by no protocol sends nothing.
    for (int t = kFirstCardWordTable; t < kFirstCardWordTable + kCardWordTables; ++t) {
        channel_patch_tables[at(t)].fill(0);
    }
    for (int c = 1; c <= kMaxCards; ++c) {
        const int p = output_protocol(state, c);
        if (!installed(c) || !valid_protocol(p)) continue;
        // kChannelWordTable + p is the card word table of protocol p; channel (c - 1) x 512 + s
        // carries address s.
        PatchTable& table = channel_patch_tables[at(kChannelWordTable + p)];
        for (int s = 1; s <= kCardAddresses; ++s) table[at((c - 1) * kCardAddresses + s)] = static_cast<uint16_t>(s);
    }
    // The tables are uploaded before the levels are zeroed, so every channel from 1 to the clamped
    // capacity starts at level 0 under the new map.
    runtime::upload_channel_tables();
    const int capacity = std::clamp<int>(runtime::function_record_capacity, 0, runtime::kOutputPositions);
    for (int channel = 1; channel <= capacity; ++channel) runtime::set_channel_level(static_cast<int16_t>(channel), 0, 1, 0);
}

}  // namespace setup
