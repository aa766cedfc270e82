/*
 * Runs a modal console screen for editing the per-channel default values table, taking a backup of
 * the table on entry so that ESC can undo every edit. The main loop keeps the trackerball, wheels
 * and background work running until a key arrives, then passes each key to a dispatcher. The Take
 * Output and Clear keys start nested key loops that fill the table for chosen faders, fixtures,
 * groups or channel classes, either from current output levels or from the fixture library's
 * defaults. Each channel is reached through a function record number that is checked to belong to
 * that fixture and channel, and that number indexes both the default table and the output levels.
 * Select Functions saves the table (restoring the backup if saving fails), ESC restores the
 * backup, and both leave the screen, which clears the default-mode run flag and frees the backup.
 */
#include "programmer/default_values_screen.h"

#include <algorithm>

#include "datafiles/default_values.h"
#include "memcheck/memcheck.h"
#include "platform/graphics.h"
#include "programmer/attribute_delta.h"
#include "programmer/commands.h"
#include "programmer/fader_panel.h"
#include "programmer/fixture_functions.h"
#include "programmer/fixture_groups.h"
#include "programmer/fixture_pages.h"
#include "programmer/fixture_selection.h"
#include "programmer/function_belts.h"
#include "programmer/function_page.h"
#include "programmer/programmer_jobs.h"
#include "runtime/config_records.h"
#include "runtime/console_flags.h"
#include "runtime/console_state.h"
#include "runtime/fixture_tables.h"
#include "runtime/key_codes.h"
#include "runtime/key_dispatch.h"
#include "runtime/key_leds.h"
#include "runtime/key_reader.h"
#include "runtime/long_work.h"
#include "runtime/main_loop.h"
#include "runtime/mouse_input.h"
#include "runtime/one_based.h"
#include "runtime/show_tables.h"
#include "setup/fixture_type.h"
#include "setup/setup_data.h"
#include "ui/counters.h"
#include "ui/helpers.h"
#include "ui/message_line.h"
#include "ui/mode_keys.h"
#include "ui/panel_modes.h"
#include "ui/panels.h"
#include "ui/value_table.h"

namespace programmer {

// Backup of the default table, taken when the screen opens; allocated only while the screen is
// open and null otherwise.
uint16_t* default_values_backup = nullptr;

namespace {

// Frees through memcheck and then nulls the pointer, so a second call, or a call with no backup,
// does nothing more.
void free_backup() {
    if (default_values_backup != nullptr) memcheck::mc_free_at(default_values_backup, __FILE__, __LINE__);
    default_values_backup = nullptr;
}

}  // namespace

// Frees any backup left behind, so that a later open starts without one.
void reset_default_values_screen_globals() { free_backup(); }

namespace {

constexpr int kRecords = datafiles::kDefaultValueRecords;
// One entry more than kRecords, because record numbers start at 1 and index the table directly.
constexpr size_t kBackupBytes = sizeof(uint16_t) * (kRecords + 1);
constexpr uint8_t kFixtureFaders = 2;          // display mode of the fixture faders
constexpr int16_t kCopyKeyBlink = runtime::LED_BLINK_BOTH;
constexpr int16_t kFirstFaderKey = 121;
constexpr int16_t kLastFaderKey = 136;
constexpr int16_t kKeyCopyPanTilt = 151;
constexpr int16_t kKeyCopyGobo = 152;
constexpr int16_t kKeyCopyColour = 153;

// The defaults as they were when the screen opened, which values.def holds.
void restore_backup() {
    // If either pointer is null, the table keeps its edits.
    if (default_values_backup != nullptr && datafiles::default_values != nullptr) {
        memcheck::mc_memcpy_at(datafiles::default_values, default_values_backup, kBackupBytes, __FILE__, __LINE__, 0);
    }
}

using runtime::at;
// This is the highest fixture number the loops here visit: the setup's fixture count, capped at
// kFixtures.
int last_fixture() { return std::min<int>(setup::fixture_count, kFixtures); }
bool patched(int n) { return n >= 1 && n <= last_fixture(); }
bool is_fixture_key(int16_t key) { return key >= runtime::KEY_FIXTURE_1 && key <= runtime::KEY_FIXTURE_70; }
bool is_group_key(int16_t key) { return key >= runtime::KEY_GROUP_1 && key <= runtime::KEY_GROUP_16; }
bool is_fader_key(int16_t key) { return key >= kFirstFaderKey && key <= kLastFaderKey; }
bool faders_show_defaults() { return (runtime::run_flags & runtime::RUN_DEFAULT_MODE) != 0; }

// Takes the channel count from the fixture's setup record, capped at kTypeChannels.
int fixture_channel_count(int f) {
    return std::min<int>(setup::setup_data.u8(setup::SetupData::fixture_field(f, setup::kFixtureChannelCount)),
                         runtime::kTypeChannels);
}

// Returns 0 when the fixture and channel have no usable record: a number outside
// 1..function_record_count, a number beyond the default table (kRecords), or a record that belongs
// to another fixture or channel. Callers treat 0 as "skip".
int16_t record_of(int f, int c) {
    const int r = runtime::fixture_channel_record(f, c);
    if (r < 1 || r > runtime::function_record_count || r > kRecords) return 0;
    const runtime::FunctionRecord& record = runtime::function_record_table[r];
    return record.fixture == f && record.channel == c ? static_cast<int16_t>(r) : int16_t{0};
}

// A channel gets the level it sends now.
void copy_record_output(int16_t record) {
    // Record 0 is record_of's "no record" result, and either table may be absent; each of these
    // cases leaves the defaults unchanged.
    if (record == 0 || datafiles::default_values == nullptr || runtime::output_base_values == nullptr) return;
    // Levels above 255 are clamped; for example, an output of 300 becomes a default of 255.
    datafiles::default_values[record] = std::min<uint16_t>(runtime::output_base_values[record], 255);
}

// Visits channels 1 to fixture_channel_count; channels without a matching record are skipped
// inside copy_record_output.
void copy_all_channels(int f) {
    for (int c = 1; c <= fixture_channel_count(f); ++c) copy_record_output(record_of(f, c));
}

// After a copy the table, the fixture LEDs and the faders show the new
// defaults, unless the faders show the defaults anyway.
void refresh_after_copy() {
    if (faders_show_defaults()) return;
    update_fixture_key_leds();
    ui::refresh_table_view();
    refresh_faders();
}

void refresh_table() {
    // Redraws only when the value table is the panel on show.
    if (ui::shown_panel() == ui::kPanelValueTable) ui::draw_table_cells();
}

// key is a 1-based position on the current fixture page. Bank entries hold zero-based fixture
// numbers, hence the +1, so entry 4 gives fixture 5. Returns 0 for a bad page, a key beyond the
// page's bank count, or an unpatched fixture.
int16_t fixture_on_key(int key) {
    const int page = runtime::fixture_page;
    if (page < 1 || page > runtime::kFixturePages) return 0;
    if (key < 1 || key > runtime::fixture_bank_counts[at(page)]) return 0;
    const int n = runtime::fixture_bank_keys[at(page)][at(key)] + 1;
    return patched(n) ? static_cast<int16_t>(n) : 0;
}

void blink_fixture_keys() {
    const int page = runtime::fixture_page;
    // A page number out of range blinks no keys; otherwise the page's keys blink, never more than
    // kFixtureKeys.
    const int count = page >= 1 && page <= runtime::kFixturePages ? runtime::fixture_bank_counts[at(page)] : 0;
    for (int k = 1; k <= count && k <= runtime::kFixtureKeys; ++k) runtime::set_key_led(runtime::fixture_key(k), kCopyKeyBlink);
}

// The channel of fader key k on the shown function page.
int16_t fader_key_channel(int16_t key) {
    // Each page holds 16 faders and function_page starts at 1. On page 1, keys 121..136 give
    // channels 1..16; on page 2, key 121 gives channel 17.
    return static_cast<int16_t>(runtime::function_page * 16 + key - kLastFaderKey);
}

void blink_copy_keys() {
    blink_fixture_keys();
    // Fader keys blink only when a fixture is current, and then only for channels up to
    // function_count.
    if (!runtime::fixture_is_current()) return;
    for (int16_t key = kFirstFaderKey; key <= kLastFaderKey; ++key) {
        if (fader_key_channel(key) <= runtime::function_count) runtime::set_key_led(key, kCopyKeyBlink);
    }
    // The class keys and the trackerball key blink with LED_BLINK, not with the pattern used for
    // fixture and fader keys.
    for (int16_t key : {kKeyCopyPanTilt, kKeyCopyGobo, kKeyCopyColour, runtime::KEY_TRACKERBALL_PANTILT}) {
        runtime::set_key_led(key, runtime::LED_BLINK);
    }
}


void restore_message_box() { ui::clear_message(); }

}  // namespace

void apply_wheel_to_functions(int16_t channel, int16_t delta, int16_t scope) {
    // On this screen, wheel turns change default values rather than outputs; the scope is narrowed
    // to uint8_t.
    apply_delta_to_default_values(channel, delta, static_cast<uint8_t>(scope));
}

void copy_function_output(int16_t fixture, int16_t channel) {
    // Does nothing unless fader bank 0 is in use and the fixture is patched.
    if (runtime::fader_bank != 0 || !patched(fixture)) return;
    copy_record_output(record_of(fixture, channel));
}

void copy_function_outputs(int16_t first, int16_t last) {
    // The ends may come in either order; for example, (5, 2) covers channels 2 to 5 of the current
    // type.
    const int low = std::min(first, last);
    const int high = std::max(first, last);
    const int16_t type = runtime::current_fixture_type;
    if (type < 0 || type >= runtime::kTypes) return;
    for (int c = low; c <= high; ++c) {
        // On any fader bank other than 0, the whole range collapses to selected_function, so every
        // pass copies the same function.
        const int shown = runtime::fader_bank == 0 ? c : runtime::selected_function;
        if (shown < 1 || shown > runtime::kTypeChannels) continue;
        for (int f = 1; f <= last_fixture(); ++f) {
            if (fixture_selected[at(f)] != 1) continue;
            const int16_t ftype = static_cast<int16_t>(setup::setup_data.u16(setup::SetupData::fixture_field(f, setup::kFixtureTypeIndex)));
            if (ftype < 0 || ftype >= runtime::kTypes) continue;
            // The map is indexed by 1-based type numbers, while the stored types are zero-based,
            // hence the +1s. The result is the fixture's own channel for that function, and 0
            // means its type lacks the function.
            const int mapped = runtime::type_function_map[at(type + 1)][at(shown)][at(ftype + 1)];
            if (mapped == 0 || mapped > fixture_channel_count(f)) continue;
            copy_record_output(record_of(f, mapped));
        }
    }
    // The refresh runs even when nothing was copied.
    refresh_after_copy();
}

void copy_fixture_outputs(int16_t first, int16_t last) {
    // The ends are ordered and clamped to 1..last_fixture; for example, (5, 3) copies fixtures 3
    // to 5, and (0, 2) copies 1 to 2.
    const int low = std::max<int>(std::min(first, last), 1);
    const int high = std::min<int>(std::max(first, last), last_fixture());
    for (int f = low; f <= high; ++f) copy_all_channels(f);
    refresh_after_copy();
}

void copy_group_outputs(int16_t first, int16_t last) {
    // Builds the union of all groups in range first, so a fixture that belongs to several groups
    // is copied only once.
    std::array<uint8_t, kFixtures + 1> members{};
    const int low = std::max<int>(std::min(first, last), 1);
    // Group numbers are clamped to 1..kGroups, like the fixture ranges.
    const int high = std::min<int>(std::max(first, last), kGroups);
    for (int g = low; g <= high; ++g) {
        for (int n = 1; n <= kFixtures; ++n) {
            if (group_table[at(g)][at(n)] == 1) members[at(n)] = 1;
        }
    }
    for (int f = 1; f <= last_fixture(); ++f) {
        if (members[at(f)] == 1) copy_all_channels(f);
    }
    refresh_after_copy();
}

void copy_class_outputs(int16_t copy_class) {
    for (int f = 1; f <= last_fixture(); ++f) {
        // Only selected fixtures take part; an unknown class matches no record and copies nothing.
        if (fixture_selected[at(f)] != 1) continue;
        for (int c = 1; c <= fixture_channel_count(f); ++c) {
            const int16_t r = record_of(f, c);
            if (r == 0) continue;
            const runtime::FunctionRecord& record = runtime::function_record_table[r];
            bool of_class = false;
            if (copy_class == kCopyPanTilt) {
                // The pan/tilt class spans every role value from ROLE_PAN to ROLE_TILT_FINE, so it
                // relies on that ordering of the roles.
                of_class = record.pantilt_role >= runtime::ROLE_PAN && record.pantilt_role <= runtime::ROLE_TILT_FINE;
            } else if (copy_class == kCopyColourPresets) {
                of_class = record.colour_role != 0;
            } else if (copy_class == kCopyGoboPresets) {
                of_class = record.gobo_role != 0;
            }
            // This goes through copy_function_output, so nothing is copied unless fader bank 0 is
            // in use.
            if (of_class) copy_function_output(static_cast<int16_t>(f), static_cast<int16_t>(c));
        }
    }
    refresh_after_copy();
}

bool keep_default_values() {
    bool saved = false;
    {
        // The defaults are whole in their table since the last key: the
        // show runs while the disk commits values.def and setup.dat.
        const runtime::LongWork long_work;
        saved = datafiles::save_default_values();
    }
    // Refused (said on the message line): the defaults go back to the copy
    // taken when the screen opened, as the file holds them.
    if (!saved) restore_backup();
    // On this screen the caller leaves whether or not the save succeeded.
    return saved;
}

uint8_t get_library_default_value(int16_t fixture, int16_t channel) {
    // Returns 0 for an unpatched fixture, a channel outside 1..kTypeChannels, a type beyond
    // kMaxFixtureTypes, a missing type definition, or a function number out of range.
    if (!patched(fixture) || channel < 1 || channel > runtime::kTypeChannels) return 0;
    // The stored type index is zero-based; adding 1 gives its slot in the type tables.
    const auto type = static_cast<size_t>(setup::setup_data.u16(setup::SetupData::fixture_field(fixture, setup::kFixtureTypeIndex))) + 1;
    if (type > static_cast<size_t>(setup::kMaxFixtureTypes)) return 0;
    const setup::FixtureTypeDef* def = setup::fixture_type_defs[type];
    // The channel's function number is zero-based (channel 1 reads entry 0), while default_value
    // takes it 1-based.
    const uint8_t k = runtime::type_channel_function[type][at(channel - 1)];
    if (def == nullptr || k >= runtime::kTypeChannels) return 0;
    return def->default_value(k + 1);
}

void reset_fixture_defaults(int16_t first, int16_t last) {
    // The ends may come in either order and are clamped to 1..last_fixture; each channel with a
    // matching record gets its library value.
    const int low = std::max<int>(std::min(first, last), 1);
    const int high = std::min<int>(std::max(first, last), last_fixture());
    for (int f = low; f <= high; ++f) {
        for (int c = 1; c <= fixture_channel_count(f); ++c) {
            const int16_t r = record_of(f, c);
            if (r != 0 && datafiles::default_values != nullptr) {
                datafiles::default_values[r] = get_library_default_value(static_cast<int16_t>(f), static_cast<int16_t>(c));
            }
        }
    }
    refresh_table();
}

void reset_group_defaults(int16_t first, int16_t last) {
    const int low = std::max<int>(std::min(first, last), 1);
    const int high = std::min<int>(std::max(first, last), kGroups);
    for (int f = 1; f <= last_fixture(); ++f) {
        bool member = false;
        // A fixture is reset if it is in any group in the range, so a fixture shared between
        // groups is reset only once.
        for (int g = low; g <= high; ++g) member = member || group_table[at(g)][at(f)] == 1;
        if (member) reset_fixture_defaults(static_cast<int16_t>(f), static_cast<int16_t>(f));
    }
    refresh_table();
}

void take_outputs_as_defaults() {
    // A modal loop in which every pick copies at once. It ends on Take Output, on ESC, or when a
    // second-key read returns end.
    runtime::option_flags &= ~runtime::OPT_MEMORY_STATE_SHOWN;
    ui::beep(800, 25);
    ui::show_message("SELECT FIXTURES/FUNCTIONS TO COPY");
    runtime::set_key_led(runtime::KEY_TAKE_OUTPUT, runtime::LED_ON);
    // The pan/tilt trackerball key's LED is saved before blinking starts, so that leaving restores
    // its earlier state instead of switching it off.
    const uint8_t trackerball_led = runtime::key_led_cache[at(runtime::KEY_TRACKERBALL_PANTILT)];
    blink_copy_keys();
    for (;;) {
        int16_t key = 0;
        // Polls until a key arrives, without the trackerball and background steps of the screen's
        // main loop.
        if (!runtime::get_key(&key)) continue;
        if (key == runtime::KEY_TAKE_OUTPUT || key == runtime::KEY_ESC) break;
        int16_t second = 0;
        if (is_fader_key(key)) {
            // The second key may be another fader, giving a range; pressing Take Output while
            // waiting ends the mode.
            const ui::KeyPair pair = ui::read_second_key(key, runtime::KEY_TAKE_OUTPUT, is_fader_key, &second);
            if (pair == ui::KeyPair::end) break;
            const int16_t a = fader_key_channel(key);
            const int16_t b = pair == ui::KeyPair::range ? fader_key_channel(second) : a;
            // Both ends must lie within function_count; for example, with 12 functions, a range
            // that reaches channel 14 copies nothing.
            if (runtime::fixture_is_current() && a <= runtime::function_count && b <= runtime::function_count) {
                copy_function_outputs(a, b);
            }
        } else if (is_fixture_key(key)) {
            const ui::KeyPair pair = ui::read_second_key(key, runtime::KEY_TAKE_OUTPUT, is_fixture_key, &second);
            if (pair == ui::KeyPair::end) break;
            const int16_t a = fixture_on_key(key - runtime::KEY_FIXTURE_1 + 1);
            const int16_t b = pair == ui::KeyPair::range ? fixture_on_key(second - runtime::KEY_FIXTURE_1 + 1) : a;
            // If either end is on an unpatched or empty key, nothing is copied.
            if (a != 0 && b != 0) copy_fixture_outputs(a, b);
        } else if (is_group_key(key)) {
            const ui::KeyPair pair = ui::read_second_key(key, runtime::KEY_TAKE_OUTPUT, is_group_key, &second);
            if (pair == ui::KeyPair::end) break;
            copy_group_outputs(group_of_key(key), pair == ui::KeyPair::range ? group_of_key(second) : group_of_key(key));
        } else if (key == runtime::KEY_ALL) {
            if (last_fixture() > 0) copy_fixture_outputs(1, static_cast<int16_t>(last_fixture()));
        } else if (key == kKeyCopyPanTilt || key == runtime::KEY_TRACKERBALL_PANTILT) {
            copy_class_outputs(kCopyPanTilt);
        } else if (key == kKeyCopyGobo) {
            copy_class_outputs(kCopyGoboPresets);
        } else if (key == kKeyCopyColour) {
            copy_class_outputs(kCopyColourPresets);
        }
        // Redraws and re-blinks after every key, because a copy refreshes the fixture LEDs and so
        // stops their blinking.
        refresh_table();
        blink_copy_keys();
    }
    for (int16_t key : {kKeyCopyPanTilt, kKeyCopyGobo, kKeyCopyColour}) runtime::set_key_led(key, runtime::LED_OFF);
    // Puts back the LED state saved on entry.
    runtime::set_key_led(runtime::KEY_TRACKERBALL_PANTILT, trackerball_led);
    restore_message_box();
    update_fixture_key_leds();
    update_fader_key_leds();
    runtime::set_key_led(runtime::KEY_TAKE_OUTPUT, runtime::LED_OFF);
}

void reset_defaults_to_library() {
    // Works the same way as take_outputs_as_defaults, but with Clear as the end key and with only
    // fixtures, groups and All to pick from.
    runtime::option_flags &= ~runtime::OPT_MEMORY_STATE_SHOWN;
    ui::beep(800, 25);
    ui::show_message("SELECT FIXTURES TO RESET");
    runtime::set_key_led(runtime::KEY_CLEAR, runtime::LED_ON);
    blink_fixture_keys();
    for (;;) {
        int16_t key = 0;
        if (!runtime::get_key(&key)) continue;
        if (key == runtime::KEY_CLEAR || key == runtime::KEY_ESC) break;
        int16_t second = 0;
        if (is_fixture_key(key)) {
            const ui::KeyPair pair = ui::read_second_key(key, runtime::KEY_CLEAR, is_fixture_key, &second);
            if (pair == ui::KeyPair::end) break;
            const int16_t a = fixture_on_key(key - runtime::KEY_FIXTURE_1 + 1);
            const int16_t b = pair == ui::KeyPair::range ? fixture_on_key(second - runtime::KEY_FIXTURE_1 + 1) : a;
            if (a != 0 && b != 0) reset_fixture_defaults(a, b);
        } else if (is_group_key(key)) {
            const ui::KeyPair pair = ui::read_second_key(key, runtime::KEY_CLEAR, is_group_key, &second);
            if (pair == ui::KeyPair::end) break;
            reset_group_defaults(group_of_key(key), pair == ui::KeyPair::range ? group_of_key(second) : group_of_key(key));
        } else if (key == runtime::KEY_ALL) {
            if (last_fixture() > 0) reset_fixture_defaults(1, static_cast<int16_t>(last_fixture()));
        }
        blink_fixture_keys();
    }
    restore_message_box();
    update_fixture_key_leds();
    update_fader_key_leds();
    runtime::set_key_led(runtime::KEY_CLEAR, runtime::LED_OFF);
}

namespace {

void set_screen_leds() {
    // Select Functions, the key that saves, lights steadily, while the screen's other action keys
    // blink.
    runtime::set_key_led(runtime::KEY_ESC, runtime::LED_BLINK);
    runtime::set_key_led(runtime::KEY_SELECT_FUNCTIONS, runtime::LED_ON);
    runtime::set_key_led(runtime::KEY_TAKE_OUTPUT, runtime::LED_BLINK);
    runtime::set_key_led(runtime::KEY_CLEAR, runtime::LED_BLINK);
    runtime::set_key_led(runtime::KEY_PREDEFINED, runtime::LED_BLINK);
}

void show_screen_message() { ui::show_message("PROGRAM DEFAULT VALUES (ESC=CANCEL)"); }

void draw_title() {
    ui::fill_box(2, 282, 220, 314, 3);
    ui::fill_box(12, 289, 210, 307, 11);
    ui::set_text_style(2, 0, 7);
    platform::_setcolor(1);
    const char* title = "DEFAULTMEMORY";
    // The title is centred in the 218-pixel-wide box that starts at x = 2.
    platform::_outtextxy(2 + (218 - platform::_textwidth(title)) / 2, 292, title);
}

// One key of the screen; false when it ends the screen.
bool handle_screen_key(int16_t key) {
    // A negative type means no fixture is current; fader keys and the trackerball key then do
    // nothing.
    const bool has_type = runtime::current_fixture_type >= 0;
    if ((is_fixture_key(key)) || key == runtime::KEY_ALL || key == runtime::KEY_NONE) {
        handle_fixture_key(key);
    } else if (is_group_key(key) || key == runtime::KEY_GROUP_BANK || key == runtime::KEY_GROUP_STORE) {
        handle_group_key(key);
    } else if (key == runtime::KEY_BANK_DOWN || key == runtime::KEY_BANK_UP) {
        handle_fixture_bank_keys(key);
    } else if (key == runtime::KEY_MODE) {
        ui::select_relative_mode();
    } else if (is_fader_key(key)) {
        if (has_type) select_fader(static_cast<int16_t>(key - kFirstFaderKey + 1));
    } else if (key == runtime::KEY_FUNCTION_PAGE_1 || key == runtime::KEY_FUNCTION_PAGE_1 + 1) {
        select_function_page(static_cast<int16_t>(key - runtime::KEY_FUNCTION_PAGE_1 + 1));
    } else if (key == runtime::KEY_TRACKERBALL_PANTILT) {
        if (has_type) enter_trackerball_pantilt_mode();
    } else if (key >= runtime::KEY_PANEL_1 && key <= runtime::KEY_PANEL_1 + 2) {
        ui::handle_panel_key(key);
    } else if (key == runtime::KEY_PAGE_UP) {
        ui::show_previous_table_page();
    } else if (key == runtime::KEY_PAGE_DOWN) {
        ui::show_next_table_page();
    } else if (key == runtime::KEY_DOWN || key == runtime::KEY_UP) {
        ui::dispatch_mode_key(key);
    } else if (key == runtime::KEY_TAKE_OUTPUT) {
        take_outputs_as_defaults();
        // The nested mode replaced the screen message and switched off this key's LED, so both are
        // restored here.
        show_screen_message();
        runtime::set_key_led(runtime::KEY_TAKE_OUTPUT, runtime::LED_BLINK);
    } else if (key == runtime::KEY_CLEAR) {
        reset_defaults_to_library();
        show_screen_message();
        runtime::set_key_led(runtime::KEY_CLEAR, runtime::LED_BLINK);
    } else if (key == runtime::KEY_PREDEFINED) {
        ui::beep(800, 25);
        run_predefined_command();
        show_screen_message();
        runtime::set_key_led(runtime::KEY_PREDEFINED, runtime::LED_BLINK);
        runtime::set_key_led(runtime::KEY_ESC, runtime::LED_BLINK);
    } else if (key == runtime::KEY_ESC) {
        // Undoes every edit made since the screen opened.
        restore_backup();
        return false;
    } else if (key == runtime::KEY_SELECT_FUNCTIONS) {
        ui::beep(800, 100);
        // The screen ends whether or not the save succeeded; on failure, keep_default_values has
        // already restored the backup.
        keep_default_values();
        return false;
    }
    // Unrecognised keys are ignored and the screen stays open.
    return true;
}

void leave_screen() {
    // The default-mode flag is cleared before the faders are refreshed, so they are redrawn with
    // the flag off.
    runtime::run_flags &= ~runtime::RUN_DEFAULT_MODE;
    if (runtime::current_fixture_type >= 0) {
        if ((runtime::mode_flags & runtime::MODE_TRACKERBALL_PANTILT) == 0) highlight_selected_fader(14);
        update_fader_key_leds();
        refresh_faders();
    }
    free_backup();
    const uint8_t panel = ui::shown_panel();
    // Only the value and output table panels have their mode reset.
    if (panel == ui::kPanelValueTable || panel == ui::kPanelOutputTable) ui::set_panel_mode(panel);
    for (int16_t key : {runtime::KEY_ESC, runtime::KEY_SELECT_FUNCTIONS, runtime::KEY_TAKE_OUTPUT, runtime::KEY_CLEAR,
                        runtime::KEY_PREDEFINED}) {
        runtime::set_key_led(key, runtime::LED_OFF);
    }
    ui::draw_cue_panel();
    ui::clear_message();
}

}  // namespace

void run_default_values_screen() {
    // With no default table there is nothing to edit, so the screen does not open.
    if (datafiles::default_values == nullptr) return;
    // Without the copy ESC could not undo the edits: the screen does not open.
    free_backup();
    // Any earlier backup is freed first, so a repeated open does not keep two.
    default_values_backup = static_cast<uint16_t*>(runtime::show_table_allocator(kBackupBytes, __FILE__, __LINE__));
    if (default_values_backup == nullptr) {
        // The flag is cleared, so faders_show_defaults reports false for a screen that did not
        // open.
        runtime::run_flags &= ~runtime::RUN_DEFAULT_MODE;
        ui::beep(400, 150);
        ui::show_message("NOT ENOUGH MEMORY");
        return;
    }
    memcheck::mc_memcpy_at(default_values_backup, datafiles::default_values, kBackupBytes, __FILE__, __LINE__, 0);
    // The flag is set only after the backup copy has been taken.
    runtime::run_flags |= runtime::RUN_DEFAULT_MODE;
    ui::beep(800, 100);
    set_screen_leds();
    draw_title();
    show_screen_message();
    if (runtime::display_mode != kFixtureFaders) ui::select_wheel_mode(kFixtureFaders);
    // Bank 0 is forced because copy_function_output copies nothing on any other bank.
    runtime::fader_bank = 0;
    runtime::set_key_led(runtime::KEY_FIGURE, runtime::LED_OFF);
    if (runtime::current_fixture_type >= 0) set_edit_fixture_type(runtime::current_fixture_type, 0);
    set_fixture_page(runtime::fixture_page);
    ui::set_panel_mode(ui::kPanelValueTable);

    for (bool open = true; open;) {
        // The trackerball, wheels and background work keep running while no key is waiting.
        while (!runtime::is_input_pending()) {
            runtime::read_trackerball(0);
            runtime::step_mode_wheels();
            runtime::run_background();
        }
        int16_t key = 0;
        if (!runtime::get_key(&key)) continue;
        // handle_screen_key returns false only after ESC or Select Functions; leave_screen then
        // runs once.
        open = handle_screen_key(key);
    }
    leave_screen();
}

}  // namespace programmer
