/*
 * Keeps one default value per function record in a table and in values.def. load_default_values
 * allocates the table and fills it with 65535. It then reads the file when the setup flag and the
 * exact size vouch for it; otherwise it rebuilds the table channel by channel from the fixture
 * types and saves it. save_default_values writes the file first, then sets the setup flag and
 * saves setup.dat.
 */
#include "datafiles/default_values.h"

#include <algorithm>
#include <array>
#include <string>

#include "datafiles/load_report.h"
#include "datafiles/record_files.h"
#include "datafiles/setup_file.h"
#include "datafiles/whole_files.h"
#include "memcheck/memcheck.h"
#include "programmer/fixture_functions.h"
#include "runtime/card_discovery.h"
#include "runtime/fixture_tables.h"
#include "runtime/show_tables.h"
#include "setup/fixture_type.h"
#include "setup/setup_data.h"

namespace datafiles {

uint16_t* default_values = nullptr;

void reset_default_values_globals() {
    free_default_values();
}

namespace {

// Element 0 is unused so record r sits at index r, hence one element more than the 2048 records.
constexpr size_t kTableElements = kDefaultValueRecords + 1;

bool valid_record(int r) {
    // A record must fit both this table and the runtime's function-record capacity; with a
    // capacity of 1000, record 1500 is refused.
    return r >= 1 && r <= std::min<int>(runtime::function_record_capacity, kDefaultValueRecords);
}

using setup::SetupData;
using setup::setup_data;

// The type definition of fixture f, null when its type is not loaded.
const setup::FixtureTypeDef* fixture_type_def(int16_t f, size_t& type) {
    // The stored type index is 0-based and fixture_type_defs is indexed from 1, so a stored 0
    // selects entry 1.
    type = static_cast<size_t>(setup_data.u16(SetupData::fixture_field(f, setup::kFixtureTypeIndex))) + 1;
    if (type > static_cast<size_t>(setup::kMaxFixtureTypes)) return nullptr;
    return setup::fixture_type_defs[type];
}

int fixture_channel_count(int16_t f) {
    return std::min<int>(setup_data.u8(SetupData::fixture_field(f, setup::kFixtureChannelCount)), setup::kMaxTypeChannels);
}

bool write_values_file() {
    return written_or_reported(values_file_path(), replace_file(values_file_path(), values_file_bytes()));
}

// values.def when the setup says it belongs to this rig and it has the
// right size; false when it has to be built anew.
bool values_file_trusted() {
    uint64_t size_bytes = 0;
    return lookup_file_size(values_file_path(), size_bytes) && setup_data.u8(setup::kSetupDefaultValuesSaved) != 0 &&
           size_bytes == kValuesFileBytes;
}

void read_values_file() {
    std::array<uint8_t, kValuesFileBytes> bytes{};
    if (!read_whole_file(values_file_path(), bytes)) return;
    // Record r sits at byte (r - 1) * 2: record 1 at bytes 0-1, record 2048 at bytes 4094-4095.
    // When the read fails, every element keeps 65535.
    for (size_t r = 1; r <= kDefaultValueRecords; ++r) default_values[r] = get_u16(bytes, (r - 1) * 2);
}

}  // namespace

std::vector<uint8_t> values_file_bytes() {
    std::vector<uint8_t> bytes(kValuesFileBytes);
    // With no table the file image is 4096 zero bytes.
    if (default_values == nullptr) return bytes;
    for (size_t r = 1; r <= kDefaultValueRecords; ++r) put_u16(bytes, (r - 1) * 2, default_values[r]);
    return bytes;
}

std::string values_file_path() { return data_path("values.def"); }

void load_default_values() {
    if (default_values == nullptr) {
        default_values = static_cast<uint16_t*>(
            runtime::show_table_allocator(kTableElements * sizeof(uint16_t), __FILE__, __LINE__));
    }
    if (default_values == nullptr) return;
    // Both paths start from this fill, so a record that no fixture channel reaches stays 65535.
    std::fill_n(default_values, kTableElements, kNoDefaultValue);
    if (values_file_trusted()) {
        read_values_file();
        return;
    }
    rebuild_default_values();
    // A file of the wrong size may hold the only copy of edited defaults.
    uint64_t size_bytes = 0;
    // Before the rebuilt values can overwrite a wrong-sized file, it is kept aside; when that
    // fails, nothing is saved and the file stays as it was.
    const bool wrong_size = lookup_file_size(values_file_path(), size_bytes) && size_bytes != kValuesFileBytes;
    if (wrong_size && !keep_damaged_file(values_file_path(), wrong_size_text(values_file_path()) +
                                                                 ", DEFAULTS REBUILT")) {
        return;
    }
    if (rig_files_writable()) save_default_values();
}

void rebuild_default_values() {
    // The clamp keeps a negative or oversized fixture count from running past the setup's
    // fixtures.
    const int16_t fixtures = std::clamp<int16_t>(setup::fixture_count, 0, setup::kMaxFixtures);
    for (int16_t f = 1; f <= fixtures; ++f) {
        const int channels = fixture_channel_count(f);
        for (int16_t c = 1; c <= channels; ++c) set_default_value_from_type(f, c);
    }
}

void set_default_value_from_type(int16_t f, int16_t c) {
    if (default_values == nullptr || f < 1 || f > setup::kMaxFixtures || c < 1 || c > setup::kMaxTypeChannels) return;
    const int r = programmer::get_function_record_index(f, c);
    size_t type = 0;
    const setup::FixtureTypeDef* type_def = fixture_type_def(f, type);
    if (!valid_record(r) || type_def == nullptr) return;
    // The channel's function k is 0-based and default_value takes it 1-based; a k at or above
    // kMaxTypeChannels leaves the record unchanged.
    const uint8_t k = runtime::type_channel_function[type][static_cast<size_t>(c - 1)];
    if (k >= setup::kMaxTypeChannels) return;
    default_values[r] = type_def->default_value(k + 1);
}

bool save_default_values() {
    if (default_values == nullptr) return false;
    if (!rig_files_writable()) return written_or_reported(values_file_path(), false);
    if (!write_values_file()) return false;
    const uint8_t vouched = setup_data.u8(setup::kSetupDefaultValuesSaved);
    // The flag is set before save_setup_file so that setup.dat is written with it.
    setup_data.set_u8(setup::kSetupDefaultValuesSaved, 1);
    if (save_setup_file() || vouched != 0) return true;
    // The setup save failed on a first save, so the flag goes back to 0 and the table in memory
    // again matches what the next start would read.
    setup_data.set_u8(setup::kSetupDefaultValuesSaved, vouched);
    return false;
}

void free_default_values() {
    if (default_values != nullptr) memcheck::mc_free_at(default_values, __FILE__, __LINE__);
    // Nulling the pointer makes a second call, or the reset, do nothing.
    default_values = nullptr;
}

}  // namespace datafiles
