#include "sync/timecode_record.h"

#include <algorithm>
#include <cstdio>

#include "memories/master_state.h"
#include "memories/memories.h"
#include "playback/key_groups.h"
#include "playback/playback_flash.h"
#include "runtime/long_work.h"
#include "runtime/step_log.h"
#include "sync/midi_events.h"
#include "sync/timecode_clock.h"
#include "sync/timecode_player.h"
#include "ui/helpers.h"
#include "ui/message_line.h"

namespace synchro {

std::array<double, memories::kMasters + 1> master_flash_pressed_at{};
std::array<double, playback::kPlaybacks + 1> playback_flash_pressed_at{};
TimecodeEvent learned_event;

namespace {

// Room for an event formatted from 16-bit numbers ("P -32768 -32768 -32768");
// the list keeps its first characters.
constexpr size_t kFormattedEventBytes = 24;

constexpr size_t kSeedEvents = 5;

// Shown once per recording when the list is full, so that the operator
// knows that later actions are not recorded.
bool list_full_reported = false;

void not_enough_memory() {
    timecode_mode = kTimecodeIdle;
    ui::show_message("NOT ENOUGH MEMORY...");
    ui::beep(ui::kErrorTone_hz, ui::kErrorTone_ms);
}

bool list_has_room() {
    if (timecode_list.count < kMostRecordedEvents) return true;
    if (!list_full_reported) {
        list_full_reported = true;
        ui::show_message("LIST FULL...");
    }
    return false;
}

// An event inserted after every event at or before `at`; the player keeps
// pointing at the same next event.
bool insert_recorded_event(double at, const char* text) {
    int32_t i = 1;
    while (i <= timecode_list.count && timecode_event(i).time <= at) ++i;
    if (!insert_timecode_event(i, at, text)) {
        not_enough_memory();
        return false;
    }
    if (i <= timecode_player.next_event) ++timecode_player.next_event;
    return true;
}

void learn(const char* text) {
    learned_event.flags = EVENT_MARK_1;
    set_event_text(learned_event, text);
}

// A hook's event: inserted at the list time while recording, learned while
// capturing.
bool record_event(const char* text) {
    if (timecode_mode == kTimecodeRecord) {
        if (!list_has_room()) return true;
        return insert_recorded_event(read_timecode_seconds(), text);
    }
    if (timecode_mode == kTimecodeCapture && timecode_list.count < kMostRecordedEvents) learn(text);
    return true;
}

double& pressed_at(int16_t fader) {
    if (fader >= 1 && fader <= memories::kMasters) return master_flash_pressed_at[static_cast<size_t>(fader)];
    return playback_flash_pressed_at[static_cast<size_t>(fader - kPlaybackFaderBase)];
}

bool valid_fader(int16_t fader) {
    return (fader >= 1 && fader <= memories::kMasters) ||
           (fader >= kFirstPlaybackFader && fader < kFirstPlaybackFader + playback::kPlaybacks);
}

bool seed_empty_list() {
    if (timecode_list.count != 0) return true;
    if (timecode_list.capacity < static_cast<int32_t>(kSeedEvents) && !reserve_timecode_event()) {
        not_enough_memory();
        return false;
    }
    char text[kFormattedEventBytes];
    std::snprintf(text, sizeof text, "C %d %d", playback::current_cue_page, playback::current_cue);
    insert_timecode_event(1, 0.0, text);
    for (int s = 1; s <= playback::kSequences; ++s) {
        std::snprintf(text, sizeof text, "S %d 1 %d", s,
                      playback::sequence_run_state(playback::sequence_table[static_cast<size_t>(s)]));
        insert_timecode_event(s + 1, 0.0, text);
    }
    return true;
}

}  // namespace

void reset_timecode_record_globals() {
    master_flash_pressed_at = {};
    playback_flash_pressed_at = {};
    learned_event = {};
    list_full_reported = false;
}

void reset_fader_overrides(double at) {
    memories::master_timecode_flash.fill(0);
    memories::master_timecode_remaining_s.fill(0.0);
    playback::playback_timecode_flash.fill(0);
    playback::playback_timecode_remaining_s.fill(0.0);
    playback::playback_flash_state.fill(0);
    master_flash_pressed_at.fill(at);
    playback_flash_pressed_at.fill(at);
}

bool start_timecode_recording() {
    if (!seed_empty_list()) return false;
    timecode_mode = kTimecodeRecord;
    list_full_reported = false;
    start_timecode_player();
    reset_fader_overrides(kNotPressed);
    return true;
}

void end_timecode_recording(int32_t count_before) {
    // The recording's end first, so that the jobs meet it ended in the save.
    reset_fader_overrides(kNotPressed);
    timecode_mode = kTimecodeIdle;
    if (timecode_list.count == count_before) return;
    // No job reads the list while none plays or records: the show runs
    // while it is written and committed.
    const runtime::LongWork long_work;
    save_timecode_list("autosave");
}

bool finish_timecode_recording() {
    if (timecode_mode != kTimecodeRecord) return true;
    timecode_mode = kTimecodeIdle;
    double end = read_timecode_seconds();
    for (int32_t i = 1; i <= timecode_list.count; ++i) end = std::max(end, timecode_event(i).time);
    int32_t found = 0;
    for (int32_t i = 1; i <= timecode_list.count && found == 0; ++i) {
        if (event_text(timecode_event(i)) == "END") found = i;
    }
    if (found != 0) {
        timecode_event(found).time = end;
    } else {
        if (!reserve_one_timecode_event()) {
            not_enough_memory();
            return false;
        }
        insert_timecode_event(timecode_list.count + 1, end, "END");
    }
    if (timecode_source != kTimecodeSourceManual) sort_timecode_events();
    return true;
}

// Each hook also records its call in the step log: the operations that call
// them are tested by what they passed, whether or not a list records.
bool record_memory_event(int16_t memory) {
    runtime::log_call("synchro::record_memory_event", {memory});
    char text[kFormattedEventBytes];
    std::snprintf(text, sizeof text, "M %d", memory);
    return record_event(text);
}

bool record_cue_event(int16_t page, int16_t cue, int16_t point) {
    runtime::log_call("synchro::record_cue_event", {page, cue, point});
    char text[kFormattedEventBytes];
    std::snprintf(text, sizeof text, "P %d %d %d", page, cue, point);
    return record_event(text);
}

bool record_sequence_event(int16_t sequence, int16_t action, int16_t value) {
    runtime::log_call("synchro::record_sequence_event", {sequence, action, value});
    char text[kFormattedEventBytes];
    std::snprintf(text, sizeof text, "S %d %d %d", sequence, action, value);
    return record_event(text);
}

// A flash held while recording becomes one F event at its press time that
// holds the flash as long as it was held.
bool record_fader_event(int16_t fader, uint8_t pressed) {
    runtime::log_call("synchro::record_fader_event", {fader, pressed});
    if (!valid_fader(fader)) return true;
    char text[kFormattedEventBytes];
    if (timecode_mode == kTimecodeRecord) {
        if (!list_has_room()) return true;
        const double now = read_timecode_seconds();
        double& at = pressed_at(fader);
        if (pressed != 0) {
            at = now;
            return true;
        }
        const double down = at;
        at = kNotPressed;
        if (down == kNotPressed || down > now) return true;
        std::snprintf(text, sizeof text, "F %d %09.3lf", fader, now - down);
        return insert_recorded_event(down, text);
    }
    if (timecode_mode == kTimecodeCapture && pressed != 0 && timecode_list.count < kMostRecordedEvents) {
        std::snprintf(text, sizeof text, "F %d %09.3lf", fader, 0.5);
        learn(text);
    }
    return true;
}

}  // namespace synchro
