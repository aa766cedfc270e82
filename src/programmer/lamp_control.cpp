#include "programmer/lamp_control.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "memcheck/memcheck.h"
#include "playback/commands.h"
#include "playback/key_groups.h"
#include "playback/output_merge.h"
#include "programmer/fixture_groups.h"
#include "programmer/fixture_pages.h"
#include "programmer/park_tables.h"
#include "programmer/programmer_jobs.h"
#include "runtime/channel_levels.h"
#include "runtime/console_flags.h"
#include "runtime/console_state.h"
#include "runtime/fixture_tables.h"
#include "runtime/key_codes.h"
#include "runtime/key_leds.h"
#include "runtime/key_reader.h"
#include "runtime/lamp_commands.h"
#include "runtime/one_based.h"
#include "runtime/show_tables.h"
#include "runtime/timers.h"
#include "setup/patch_tables.h"
#include "setup/setup_data.h"
#include "ui/helpers.h"
#include "ui/message_line.h"
#include "ui/value_table.h"

namespace programmer {

std::array<uint8_t, kFixtures + 1> lamp_pending_command{};



namespace {

using runtime::at;
int last_fixture() { return std::min<int>(setup::fixture_count, kFixtures); }
bool patched(int n) { return n >= 1 && n <= last_fixture(); }

bool is_fixture_key(int16_t key) { return key >= runtime::KEY_FIXTURE_1 && key <= runtime::KEY_FIXTURE_70; }
bool is_group_key(int16_t key) { return key >= runtime::KEY_GROUP_1 && key <= runtime::KEY_GROUP_16; }
bool cue_screen() { return (runtime::mode_flags & runtime::MODE_CUE_SCREEN) != 0; }

int16_t type_of(int16_t fixture) {
    const int record = runtime::fixture_channel_record(fixture, 1);
    if (record == 0 || runtime::function_record_table == nullptr) return -1;
    return runtime::function_record_table[record].type;
}

// The function record that carries function slot `function` (1..32) of the
// fixture's type on the fixture, 0 when the fixture has no such channel.
int16_t record_of_function(int16_t fixture, uint16_t function) {
    const int16_t type = type_of(fixture);
    if (type < 0 || type >= setup::kMaxFixtureTypes || function < 1 || function > runtime::kLampFunctions) return 0;
    const int channel = setup::setup_data.u8(setup::SetupData::type_function_map_field(type + 1, function - 1)) + 1;
    if (channel > runtime::kTypeChannels) return 0;
    const int record = runtime::fixture_channel_record(fixture, channel);
    if (record == 0) return 0;
    const runtime::FunctionRecord& r = runtime::function_record_table[record];
    if (r.fixture != fixture || r.channel != channel) return 0;
    return static_cast<int16_t>(record);
}

// The earliest due time of the events waiting, when any waits: the poll
// looks through the queue only once it has come.
bool events_wait = false;
uint32_t next_due_ms = 0;

bool before(uint32_t a_ms, uint32_t b_ms) { return static_cast<int32_t>(a_ms - b_ms) < 0; }

// Into the queue's reserve (lamp_commands.h); the caller made sure of room.
void append_event(const runtime::LampEvent& event) {
    if (event.done == 0 && (!events_wait || before(event.due, next_due_ms))) next_due_ms = event.due;
    events_wait = events_wait || event.done == 0;
    runtime::lamp_event_queue[runtime::lamp_event_count++] = event;
}

void run_lamp_event(runtime::LampEvent& event) {
    const int16_t record = record_of_function(event.fixture, event.function);
    event.done = 1;
    if (record != 0) {
        const auto r = at(record);
        if (event.value == runtime::kLampRelease) {
            park_flags[r] = 0;
            runtime::set_channel_level(record, park_values[r], 0, 0);
            // The merge kept its last-sent value while the channel was held;
            // forget it so that the next merge sends the level of now.
            if (runtime::last_sent_values != nullptr && record <= runtime::function_record_count) {
                runtime::last_sent_values[record] = runtime::kValueNotSet;
            }
            playback::mark_channel_dirty(record);
            if (patched(event.fixture)) lamp_pending_command[at(event.fixture)] = 0;
        } else {
            if (park_flags[r] == 0) {
                const int position = setup::channel_patch_tables[0][r];
                park_values[r] = runtime::get_channel_level(static_cast<int16_t>(position));
            }
            park_flags[r] = event.command;
            runtime::set_channel_level(record, static_cast<uint8_t>(std::min<uint16_t>(event.value, 255)), 1, 0);
        }
    }
}

// Per fixture: 1 when an event of it ran in this poll, 2 when one still waits.
std::array<uint8_t, kFixtures + 1> fixture_event_state{};
constexpr uint8_t kRanNow = 1;
constexpr uint8_t kStillWaits = 2;

// A fixture whose every queued step has run has no command pending any
// more, also when its macro has no release step (its channels stay held).
void finish_fixtures_done() {
    for (int i = 0; i < runtime::lamp_event_count; ++i) {
        const runtime::LampEvent& e = runtime::lamp_event_queue[i];
        if (patched(e.fixture) && e.pending == 1 && e.done == 0) fixture_event_state[at(e.fixture)] |= kStillWaits;
    }
    for (int n = 1; n <= last_fixture(); ++n) {
        if (fixture_event_state[at(n)] == kRanNow && lamp_pending_command[at(n)] == kLampQueued) {
            lamp_pending_command[at(n)] = 0;
        }
    }
    fixture_event_state.fill(0);
}

// The events that ran leave the queue, keeping its order, and so do the
// ignition markers that no longer put off an ignition queued now.
void drop_finished_events(uint32_t now) {
    int32_t kept = 0;
    for (int i = 0; i < runtime::lamp_event_count; ++i) {
        const runtime::LampEvent& e = runtime::lamp_event_queue[i];
        const bool spacing = e.command == kIgnitionMarker && before(now, e.due + kIgnitionSpacing_ms);
        if (e.done == 0 || spacing) runtime::lamp_event_queue[kept++] = e;
    }
    runtime::lamp_event_count = kept;
}

// The events one command of the fixture's type queues: its steps for the
// command and, for an ignite, the marker.
int32_t events_of_command(const runtime::LampStep* steps, int count, uint8_t command) {
    int32_t events = 0;
    for (int i = 0; steps != nullptr && i < count; ++i) events += steps[i].command == command ? 1 : 0;
    return events > 0 && command == runtime::LAMP_ON ? events + 1 : events;
}

// The fixture on key k of the shown page, 0 none.
int16_t fixture_on_key(int key) {
    const int page = runtime::fixture_page;
    if (page < 1 || page > runtime::kFixturePages) return 0;
    if (key < 1 || key > runtime::fixture_bank_counts[at(page)]) return 0;
    const int n = runtime::fixture_bank_keys[at(page)][at(key)] + 1;
    return patched(n) ? static_cast<int16_t>(n) : 0;
}

int shown_page_count() {
    const int page = runtime::fixture_page;
    return page >= 1 && page <= runtime::kFixturePages ? runtime::fixture_bank_counts[at(page)] : 0;
}

// Occupied fixture keys of the page blink in both colours.
void blink_fixture_keys() {
    const int count = shown_page_count();
    for (int k = 1; k <= count && k <= runtime::kFixtureKeys; ++k) {
        runtime::set_key_led(runtime::fixture_key(k), runtime::LED_BLINK_BOTH);
    }
}

void refresh_values() {
    if (!cue_screen()) ui::refresh_table_view();
}

bool command_waits(uint8_t pending) { return pending >= 1 && pending <= 9; }

// The first fixture whose lamp command waits to be queued, 0 for none. Mostly
// none waits: that is found in one pass without an early exit, which the
// compiler turns into wide compares.
int first_waiting_command() {
    const int last = last_fixture();
    uint8_t any = 0;
    for (int n = 1; n <= last; ++n) any |= static_cast<uint8_t>(command_waits(lamp_pending_command[at(n)]));
    if (any == 0) return 0;
    for (int n = 1; n <= last; ++n) {
        if (command_waits(lamp_pending_command[at(n)])) return n;
    }
    return 0;
}

// Fixtures refused for a full queue, counted while the line still says
// them: one a poll is refused, so each says the whole run, not only the last.
struct QueueFullRun {
    int count = 0;
    int16_t first = 0;
    int16_t last = 0;
    std::array<char, ui::kMessageTextBytes> said{};  // the words the line showed for it
};
QueueFullRun queue_full_run;

// "LAMP QUEUE FULL: FIXTURE 12 NOT QUEUED", or for a run of them "LAMP QUEUE
// FULL: 5 FIXTURES NOT QUEUED, FIRST 12, LAST 16".
void say_queue_full(int16_t fixture) {
    QueueFullRun& run = queue_full_run;
    if (run.count == 0 || ui::current_message() != std::string_view(run.said.data())) run = QueueFullRun{0, fixture};
    ++run.count;
    run.last = fixture;
    if (run.count == 1) {
        ui::show_message("LAMP QUEUE FULL: FIXTURE %d NOT QUEUED", fixture);
    } else {
        ui::show_message("LAMP QUEUE FULL: %d FIXTURES NOT QUEUED, FIRST %d, LAST %d", run.count, run.first, run.last);
    }
    const std::string_view shown = ui::current_message();
    run.said.fill('\0');
    std::copy_n(shown.begin(), std::min(shown.size(), run.said.size() - 1), run.said.begin());
}

}  // namespace

void reset_lamp_control_globals() {
    lamp_pending_command = {};
    fixture_event_state = {};
    events_wait = false;
    next_due_ms = 0;
    queue_full_run = {};
}

void end_lamp_commands() {
    park_flags.fill(0);
    lamp_pending_command = {};
    fixture_event_state = {};
    events_wait = false;
    next_due_ms = 0;
    runtime::clear_lamp_event_queue();
}

void mark_fixture_range_command(int16_t first, int16_t last, uint8_t command) {
    const int low = std::max<int>(std::min(first, last), 1);
    const int high = std::min<int>(std::max(first, last), kFixtures);
    for (int n = low; n <= high; ++n) {
        if (lamp_pending_command[at(n)] == 0) lamp_pending_command[at(n)] = command;
    }
}

void mark_group_range_command(int16_t first, int16_t last, uint8_t command) {
    std::array<uint8_t, kFixtures + 1> collected{};
    const int low = std::max<int>(std::min(first, last), 1);
    const int high = std::min<int>(std::max(first, last), kGroups);
    for (int g = low; g <= high; ++g) {
        for (int n = 1; n <= kFixtures; ++n) {
            if (group_table[at(g)][at(n)] == 1) collected[at(n)] = 1;
        }
    }
    for (int n = 1; n <= kFixtures; ++n) {
        if (collected[at(n)] == 1 && lamp_pending_command[at(n)] == 0) lamp_pending_command[at(n)] = command;
    }
}

void queue_lamp_command(int16_t fixture, uint8_t command) {
    if (!patched(fixture)) return;
    lamp_pending_command[at(fixture)] = 0;
    uint32_t start = runtime::get_time_ms();
    if (command == runtime::LAMP_ON && runtime::lamp_event_count > 0) {
        bool found = false;
        uint32_t latest = 0;
        for (int i = 0; i < runtime::lamp_event_count; ++i) {
            const runtime::LampEvent& e = runtime::lamp_event_queue[i];
            if (e.command != kIgnitionMarker) continue;
            if (!found || e.due > latest) latest = e.due;
            found = true;
        }
        if (found) start = std::max(start, latest + kIgnitionSpacing_ms);
    }
    const int16_t type = type_of(fixture);
    if (type < 0 || type >= runtime::kLampMacroTypes) return;
    const auto t = at(type + 1);
    const runtime::LampStep* steps = runtime::lamp_macro_steps[t];
    const int32_t events = events_of_command(steps, runtime::lamp_macro_step_count[t], command);
    // A command is queued whole or not at all: a macro cut short would hold
    // its channels with no release to come.
    if (events > runtime::lamp_event_capacity - runtime::lamp_event_count) {
        say_queue_full(fixture);
        return;
    }
    bool marker_placed = false;
    for (int i = 0; steps != nullptr && i < runtime::lamp_macro_step_count[t]; ++i) {
        const runtime::LampStep& step = steps[i];
        if (step.command != command) continue;
        runtime::LampEvent event;
        event.pending = 1;
        event.done = 0;
        event.due = start + step.delay * 100u;
        event.function = step.function;
        event.value = step.value;
        event.command = command;
        event.fixture = fixture;
        append_event(event);
        lamp_pending_command[at(fixture)] = kLampQueued;
        if (command == runtime::LAMP_ON && !marker_placed) {
            event.done = 1;
            event.due = start;
            event.command = kIgnitionMarker;
            append_event(event);
            marker_placed = true;
        }
    }
}

void run_lamp_command_queue() {
    if (const int n = first_waiting_command(); n != 0) {
        queue_lamp_command(static_cast<int16_t>(n), lamp_pending_command[at(n)]);
    }
    if (runtime::lamp_event_count == 0) return;
    const uint32_t now = runtime::get_time_ms();
    if (events_wait && before(now, next_due_ms)) return;
    bool waiting = false;
    for (int i = 0; i < runtime::lamp_event_count; ++i) {
        runtime::LampEvent& event = runtime::lamp_event_queue[i];
        if (event.pending != 1 || event.done != 0) continue;
        if (before(now, event.due)) {
            if (!waiting || before(event.due, next_due_ms)) next_due_ms = event.due;
            waiting = true;
            continue;
        }
        run_lamp_event(event);
        if (patched(event.fixture)) fixture_event_state[at(event.fixture)] = kRanNow;
    }
    events_wait = waiting;
    finish_fixtures_done();
    if (!waiting) {
        runtime::clear_lamp_event_queue();
        return;
    }
    drop_finished_events(now);
}

void run_lamp_command_screen(int16_t key) {
    if (key < runtime::KEY_IGNITE || key > runtime::KEY_LAMP_RESET) return;
    const auto command = static_cast<uint8_t>(key - runtime::KEY_IGNITE + 1);
    static constexpr const char* kPrompts[] = {"SELECT FIXTURES TO IGNITE", "SELECT FIXTURES TO SHUT OFF",
                                               "SELECT FIXTURES TO RESET"};
    runtime::option_flags &= ~runtime::OPT_MEMORY_STATE_SHOWN;
    ui::beep(800, 25);
    ui::show_message("%s", kPrompts[command - 1]);
    runtime::set_key_led(key, runtime::LED_ON);
    runtime::set_key_led(runtime::KEY_ALL, runtime::LED_BLINK_BOTH);
    const bool was_cue_screen = cue_screen();
    if (was_cue_screen) set_fixture_page(runtime::fixture_page);
    show_group_bank_leds(runtime::LED_BLINK_BOTH);
    blink_fixture_keys();

    for (;;) {
        int16_t event = 0;
        if (!runtime::get_key(&event)) continue;
        if (event == key || event == runtime::KEY_ESC) break;
        int16_t second = 0;
        if (is_fixture_key(event) && event - runtime::KEY_FIXTURE_1 + 1 <= shown_page_count()) {
            const ui::KeyPair pair = ui::read_second_key(event, key, is_fixture_key, &second);
            if (pair == ui::KeyPair::end) break;
            const int key_a = event - runtime::KEY_FIXTURE_1 + 1;
            const int key_b = pair == ui::KeyPair::range ? std::min(second - runtime::KEY_FIXTURE_1 + 1, shown_page_count()) : key_a;
            const int16_t a = fixture_on_key(key_a);
            const int16_t b = fixture_on_key(key_b);
            if (a != 0 && b != 0) mark_fixture_range_command(a, b, command);
            refresh_values();
        } else if (is_group_key(event)) {
            const ui::KeyPair pair = ui::read_second_key(event, key, is_group_key, &second);
            if (pair == ui::KeyPair::end) break;
            const int16_t g1 = group_of_key(event);
            const int16_t g2 = pair == ui::KeyPair::range ? group_of_key(second) : g1;
            mark_group_range_command(g1, g2, command);
            refresh_values();
        } else if (event == runtime::KEY_ALL) {
            if (last_fixture() > 0) mark_fixture_range_command(1, static_cast<int16_t>(last_fixture()), command);
            refresh_values();
        }
    }

    runtime::set_key_led(runtime::KEY_ALL, runtime::LED_OFF);
    update_group_leds();
    ui::clear_message();  // the message box back to the memory state
    update_fixture_key_leds();
    if (was_cue_screen) playback::show_cue_page(playback::current_cue_page);
    runtime::set_key_led(key, runtime::LED_OFF);
}

}  // namespace programmer
