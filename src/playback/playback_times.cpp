/*
 * Edits the timing fields and flash modes of the current cue's playback records, and the times of
 * its point cue, from the console keys. Each command runs while its own key stays held. During
 * that time it takes the playback keys from the key reader and polls input and the flash-key
 * table. From these it builds a selection shown on the key LEDs, then gives the keys back. The
 * chosen records are changed in the cue table, loaded into any live playback that plays this cue,
 * and saved one by one under a guard that keeps the background jobs reading the slot's former
 * state. edit_time_value is the shared minutes/seconds/milliseconds entry that turns three fields
 * into tenths of a second.
 */
#include "playback/playback_times.h"

#include <array>

#include "datafiles/cue_files.h"
#include "platform/graphics.h"
#include "playback/cue_tables.h"
#include "playback/key_groups.h"
#include "playback/playback_loading.h"
#include "playback/playback_record.h"
#include "runtime/config_records.h"
#include "runtime/console_flags.h"
#include "runtime/console_state.h"
#include "runtime/key_codes.h"
#include "runtime/key_leds.h"
#include "runtime/key_reader.h"
#include "runtime/main_loop.h"
#include "runtime/one_based.h"
#include "sync/sync_services.h"
#include "ui/entry_dialogs.h"
#include "ui/helpers.h"
#include "ui/message_line.h"
#include "ui/panels.h"

namespace playback {

namespace {

using runtime::set_key_led;

constexpr int16_t kFullTimingFaderA = 4;  // timing faders whose time may be infinite (FULL)
constexpr int16_t kFullTimingFaderB = 6;
constexpr int32_t kLongestTime_tenths = 60000;  // 6000 seconds
constexpr int32_t kErrorBeepHz = 100;
constexpr uint32_t kErrorBeep_ms = 100;
// Indexed by field: minutes, seconds, milliseconds.
constexpr std::array<const char*, 3> kTimeFieldPrompts = {"EDIT Timing (Minutes)", "EDIT Timing (Seconds)",
                                                          "EDIT Timing (mSeconds)"};

constexpr const char* kFlashPrompts[] = {"SELECT FLASH PLAYBACKS", "SELECT TOGGLE PLAYBACKS", "SELECT KILL PLAYBACKS"};
// These three tables are indexed by the time kind which, in the order delay-in, fade-in,
// delay-out, fade-out, hold.
constexpr const char* kTimeTitles[] = {"DELAY-IN", "FADE-IN", "DELAY-OUT", "FADE-OUT", "HOLD"};
constexpr const char* kTimeMessages[] = {"EDIT DELAY-IN TIME (SECONDS)", "EDIT FADE-IN TIME (SECONDS)",
                                         "EDIT DELAY-OUT TIME (SECONDS)", "EDIT FADE-OUT TIME (SECONDS)",
                                         "EDIT HOLD TIME (SECONDS)"};
constexpr const char* kTimeCaptions[] = {"Delay-in Time @ Min @ Sec @ mSec", "Fade-in Time @ Min @ Sec @ mSec",
                                         "Delay-out Time @ Min @ Sec @ mSec", "Fade-out Time @ Min @ Sec @ mSec",
                                         "Hold Time @ Min @ Sec @ mSec"};
// Keys the flash-mode selection puts out when it changed a record.
constexpr int16_t kCueToolKeys[] = {runtime::KEY_CLR,  runtime::KEY_THRESHOLD, runtime::KEY_FADE_MODE, runtime::KEY_ADD_EVENTS,
                                    runtime::KEY_LAST, runtime::KEY_NEXT,      runtime::KEY_GET_MEMORY};
// Finished entries with minutes at this value clamp to 100 × 600 = 60000 tenths, the same as
// kLongestTime_tenths.
constexpr int16_t kTimeMaxMinutes = 100;

using runtime::at;
bool key_held(int16_t key) { return runtime::key_down_table[at(key)] != 0; }
bool timecode_idle() { return synchro::timecode_mode == 0; }
bool blind() { return (runtime::run_flags & runtime::RUN_BLIND) != 0; }

// The slot of the cue, point and page in view, which every command here edits.
int32_t current_slot() { return cue_index(current_cue_page, current_cue, current_cue_point); }

// Null outside slots 1..kCueSlots; slot s holds kPlaybacks consecutive entries, so slot 2,
// playback 3 is entry kPlaybacks + 3 (1-based through at). An entry can itself be null, which
// programmed_in_cue tests.
PlaybackRecord* cue_record(int32_t slot, int p) {
    if (slot < 1 || slot > kCueSlots) return nullptr;
    return cue_playback_table[at((slot - 1) * kPlaybacks + p)];
}

bool programmed_in_cue(int32_t slot, int p) {
    const PlaybackRecord* r = cue_record(slot, p);
    return r != nullptr && (r->flags & kProgrammed) != 0;
}

// False when the disk refused the record (said on the message line).
bool save_cue_playback(int32_t slot, int p) {
    int16_t page = 0, cue = 0, point = 0;
    // The file call takes cue, point and page separately, so the slot is split back into them.
    cue_of_index(slot, page, cue, point);
    return datafiles::save_cue_playback_record(cue, point, page, static_cast<int16_t>(p));
}

// The end of a command: a refusal of the disk stays on the message line for
// the operator to read, else the line goes back to the cue's state.
void end_message(bool refused) {
    if (!refused) ui::clear_message();
}

// The cue's record of p goes through the edit record to the playback when
// the playback plays this cue and the console is not blind.
void load_when_live(int32_t slot, int p) {
    // Does nothing when blind or when playback p plays another slot, so an edit reaches the stage
    // only for the cue that playback is playing.
    if (blind() || playback_cue_origin[at(p)] != slot) return;
    // The playback is loaded through the shared edit record, and the copy is marked programmed
    // before the load.
    playback_table[kPlaybackEditRecord] = *cue_record(slot, p);
    playback_table[kPlaybackEditRecord].flags |= kProgrammed;
    load_playback_from_record(static_cast<int16_t>(p));
}

// The cue's changed record of p to the live playback and the file; refused
// (said on the message line), the playback takes back what the file holds.
bool load_and_save_cue_playback(int32_t slot, int p) {
    load_when_live(slot, p);
    const bool saved = save_cue_playback(slot, p);
    if (!saved) load_when_live(slot, p);
    return saved;
}

void take_playback_keys() {
    // The flag is only touched while timecode is idle; while a list plays or records, the key
    // reader keeps the keys as they are.
    if (timecode_idle()) runtime::run_flags |= runtime::RUN_PLAYBACK_KEYS_TAKEN;
}

void give_playback_keys_back() {
    if (!timecode_idle()) return;
    runtime::run_flags &= ~runtime::RUN_PLAYBACK_KEYS_TAKEN;
    // The playback LEDs are refreshed because the command's selection LEDs were drawn over them.
    update_playback_leds();
}

void digit_keys_leds(uint8_t state) {
    // Lights every key from KEY_DIGIT_0 through KEY_BACK as one run of codes, plus ESC and ENTER,
    // for the length of a time entry.
    for (int16_t key = runtime::KEY_DIGIT_0; key <= runtime::KEY_BACK; ++key) set_key_led(key, state);
    set_key_led(runtime::KEY_ESC, state);
    set_key_led(runtime::KEY_ENTER, state);
}

// A pending key, read only when one is there (the poll runs otherwise).
int16_t pending_key() {
    // With no input the background work runs once and 0 comes back, so a command's loop keeps the
    // console running while it waits; a failed read also gives 0.
    if (!runtime::is_input_pending()) {
        runtime::run_background();
        return 0;
    }
    int16_t key = 0;
    return runtime::get_key(&key) ? key : 0;
}

// The flash keys never reach a command as key presses (the key reader acts
// on them itself): a command sees them go down in the key-down table.
using FlashKeysDown = std::array<uint8_t, kPlaybacks + 1>;

FlashKeysDown flash_keys_down() {
    FlashKeysDown down{};
    // Index 0 stays 0; index p is 1 while playback p's flash key is down.
    for (int p = 1; p <= kPlaybacks; ++p) down[at(p)] = key_held(runtime::playback_key(p)) ? 1 : 0;
    return down;
}

// The first flash key that went down since before, 0 none; before is updated.
int newly_pressed_playback(FlashKeysDown& before) {
    const FlashKeysDown now = flash_keys_down();
    int pressed = 0;
    // Stops at the lowest-numbered new key; others that went down in the same poll are not
    // reported later, since before takes all of now.
    for (int p = 1; p <= kPlaybacks && pressed == 0; ++p) {
        if (now[at(p)] != 0 && before[at(p)] == 0) pressed = p;
    }
    before = now;
    return pressed;
}

void draw_title_box(const char* title) {
    ui::fill_box(2, 282, 220, 314, 4);
    ui::draw_bitmap_text(13, 290, 14, title);
}

// Asks the time of a playback or point-cue field: tenths 0..60000, or -1.
int32_t ask_time(int16_t which) {
    // The digit LEDs blink only for the entry and go off after it, whatever it returns.
    ui::beep(800, 25);
    digit_keys_leds(runtime::LED_BLINK);
    draw_title_box(kTimeTitles[which]);
    ui::show_message("%s", kTimeMessages[which]);
    const int32_t tenths = edit_time_value(kTimeMaxMinutes, kTimeCaptions[which]);
    digit_keys_leds(runtime::LED_OFF);
    // Anything outside 0..60000 becomes -1, which callers take as no change.
    return tenths >= 0 && tenths <= kLongestTime_tenths ? tenths : -1;
}

uint16_t& pointcue_time(PointcueRecord& record, int16_t which) {
    // Every value other than the four named kinds selects hold.
    switch (which) {
    case kTimeDelayIn: return record.delay_in;
    case kTimeFadeIn: return record.fade_in;
    case kTimeDelayOut: return record.delay_out;
    case kTimeFadeOut: return record.fade_out;
    default: return record.hold;
    }
}

}  // namespace

// Reads minutes, then seconds, then milliseconds in the time-entry box and returns tenths of a
// second. It returns kTimeEntryEscape when escaped or when a field is out of range. full_allowed
// is passed for the seconds and milliseconds fields only, and only when bank-3 fader 4 or 6 is
// selected.
int32_t edit_time_value(int16_t max_minutes, const char* caption) {
    set_key_led(runtime::KEY_EDIT_VALUE, runtime::LED_ON);
    const ui::TimeEntryBox box = ui::open_time_entry_box(caption);
    const int16_t fader = runtime::selected_fader_bank3;
    const uint8_t full_allowed = fader == kFullTimingFaderA || fader == kFullTimingFaderB ? 1 : 0;
    // kFieldMax[0] is never read, because the minutes field is bounded by max_minutes.
    constexpr std::array<int32_t, 3> kFieldMax = {0, 59, 99};
    std::array<int32_t, 3> field{};
    int32_t result = kTimeEntryEscape;
    bool zero = false;
    for (size_t i = 0; i < field.size(); ++i) {
        ui::show_message("%s", kTimeFieldPrompts[i]);
        int16_t exit = ui::kStepEscape;
        // The minutes field is three digits wide, the others two.
        const int16_t v = ui::edit_step_value(-1, ui::kTimeEntryFieldX[i], ui::kTimeEntryFieldY, 2 + (i == 0 ? 1 : 0), 0, 15, 0,
                                              i == 0 ? 0 : full_allowed, &exit);
        const int32_t most = i == 0 ? max_minutes : kFieldMax[i];
        if (exit == ui::kStepEscape) break;
        // Escape leaves kTimeEntryEscape; FUNCTIONS, FULL or an empty minutes field end with a
        // result of 0.
        if (exit == ui::kStepFunctions || exit == ui::kStepFull || (exit == ui::kStepEmpty && i == 0)) {
            zero = true;
            break;
        }
        // An empty later field keeps what was typed so far: 2 minutes and then an empty seconds
        // field give 2 × 600 = 1200.
        if (exit == ui::kStepEmpty) {
            result = field[0] * 600 + field[1] * 10;
            break;
        }
        // An out-of-range field beeps and leaves result at kTimeEntryEscape, so the caller changes
        // nothing.
        if (v < 0 || v > most) {
            ui::beep(kErrorBeepHz, kErrorBeep_ms);
            break;
        }
        field[i] = v;
        const bool last = i + 1 == field.size();
        // ENTER on any field finishes with the untyped fields left at 0; the milliseconds field
        // finishes whatever its exit.
        if (exit == ui::kStepEnter || last) {
            // A milliseconds value of 45 becomes 4 tenths, so 1 min 30 s 45 ms gives 600 + 300 + 4
            // = 904.
            const int32_t tenths = field[2] >= 10 ? field[2] / 10 : field[2];
            result = field[0] * 600 + field[1] * 10 + tenths;
            break;
        }
    }
    if (zero) result = 0;
    else if (result != kTimeEntryEscape && field[0] >= max_minutes) result = max_minutes * 600;
    ui::close_time_entry_box(box);
    // The cue panel is redrawn because the entry box was drawn over it.
    ui::redraw_cue_panel();
    set_key_led(runtime::KEY_EDIT_VALUE, runtime::LED_OFF);
    return result;
}

// While the key of mode 0..2 (flash, toggle, kill) stays held, selects the cue's programmed
// playbacks for that mode. Playbacks already in the mode start selected, and a press only adds to
// the selection. On release the mode is written into each selected record that had another one.
void select_flash_mode_playbacks(int16_t mode) {
    if (mode < 0 || mode > 2) return;
    // The three mode keys are consecutive codes from KEY_FLASH_MODE, so mode picks its own key.
    const auto held = static_cast<int16_t>(runtime::KEY_FLASH_MODE + mode);
    const int32_t slot = current_slot();
    std::array<uint8_t, kPlaybacks + 1> available{};
    std::array<uint8_t, kPlaybacks + 1> selected{};
    for (int p = 1; p <= kPlaybacks; ++p) {
        available[at(p)] = programmed_in_cue(slot, p) ? 1 : 0;
        selected[at(p)] = available[at(p)] != 0 && get_playback_flash_mode(*cue_record(slot, p)) == mode ? 1 : 0;
    }
    ui::show_message("%s", kFlashPrompts[mode]);
    ui::beep(800, 100);
    set_key_led(held, runtime::LED_ON);
    take_playback_keys();
    FlashKeysDown before = flash_keys_down();
    while (key_held(held)) {
        if (!timecode_idle()) {
            // No selection while a list plays or records; the keys are
            // still read, so that the held key's release is seen.
            pending_key();
            continue;
        }
        set_key_led(runtime::KEY_SELECT_PLAYBACKS, runtime::LED_BLINK);
        for (int p = 1; p <= kPlaybacks; ++p) {
            // Selected and selectable playbacks blink in two different ways; unprogrammed ones
            // stay dark.
            const uint8_t state = selected[at(p)] != 0    ? runtime::LED_BLINK_2
                                  : available[at(p)] != 0 ? runtime::LED_BLINK_BOTH
                                                          : runtime::LED_OFF;
            set_key_led(runtime::playback_key(p), state);
        }
        pending_key();
        // SELECT PLAYBACKS selects every available playback at once; waiting for its release keeps
        // one press from acting again on the next poll.
        if (key_held(runtime::KEY_SELECT_PLAYBACKS)) {
            selected = available;
            runtime::wait_key_up(runtime::KEY_SELECT_PLAYBACKS);
        } else if (const int p = newly_pressed_playback(before); p != 0 && available[at(p)] != 0 && selected[at(p)] == 0) {
            selected[at(p)] = 1;
            set_key_led(runtime::playback_key(p), runtime::LED_ON_2);
            runtime::wait_key_up(runtime::playback_key(p));
        }
        // Sampled again after the waits above, so a key held across them is not taken as a new
        // press.
        before = flash_keys_down();
    }
    // The keys were taken and the select LED blinked only with timecode idle, so only then are
    // they undone here.
    if (timecode_idle()) {
        give_playback_keys_back();
        set_key_led(runtime::KEY_SELECT_PLAYBACKS, runtime::LED_OFF);
    }
    bool changes = false;
    bool refused = false;
    for (int p = 1; p <= kPlaybacks; ++p) {
        set_key_led(runtime::playback_key(p), selected[at(p)] != 0 ? runtime::LED_ON_2 : runtime::LED_OFF);
        // Nothing is written when every selected playback already had the mode.
        changes = changes || (selected[at(p)] != 0 && get_playback_flash_mode(*cue_record(slot, p)) != mode);
    }
    if (changes) {
        ui::beep(800, 25);
        runtime::option_flags &= ~(runtime::OPT_CUE_PANEL | runtime::OPT_MEMORY_STATE_SHOWN);
        for (const int16_t key : kCueToolKeys) set_key_led(key, runtime::LED_OFF);
        // The jobs read the cue's former modes until the file takes the new ones.
        const datafiles::JobsReadCueSlotAsNow kept(slot);
        for (int p = 1; p <= kPlaybacks; ++p) {
            PlaybackRecord* record = cue_record(slot, p);
            if (selected[at(p)] == 0 || get_playback_flash_mode(*record) == mode) continue;
            set_playback_flash_mode(*record, static_cast<uint8_t>(mode));
            // A refused save is remembered, but the remaining playbacks are still written.
            refused = !load_and_save_cue_playback(slot, p) || refused;
        }
        digit_keys_leds(runtime::LED_OFF);
        if (refused) {
            ui::draw_cue_panel();
        } else {
            ui::redraw_cue_panel();
        }
    }
    give_playback_keys_back();
    set_key_led(held, runtime::LED_OFF);
    end_message(refused);
}

// Edits one time kind while its key stays held. Fade-in and fade-out can be set on playbacks that
// the flash keys toggle into the selection. Any kind can instead go to the cue's point cue, which
// the CUE key offers only while no playback is selected. Choosing the point cue ends the selection
// at once.
void edit_playback_times(int16_t which) {
    if (which < kTimeDelayIn || which > kTimeHold) return;
    // The time keys are consecutive codes from KEY_DELAY_IN, in time-kind order.
    const auto held = static_cast<int16_t>(runtime::KEY_DELAY_IN + which);
    const int32_t slot = current_slot();
    const bool fade_time = which == kTimeFadeIn || which == kTimeFadeOut;
    std::array<uint8_t, kPlaybacks + 1> selected{};
    ui::show_message("SELECT PLAYBACK TO EDIT");
    ui::beep(800, 100);
    take_playback_keys();
    set_key_led(held, runtime::LED_ON);
    bool pointcue_chosen = false;
    FlashKeysDown before = flash_keys_down();
    while (key_held(held) && !pointcue_chosen) {
        bool any_selected = false;
        for (int p = 1; p <= kPlaybacks; ++p) any_selected = any_selected || selected[at(p)] != 0;
        const bool pointcue_offered = !any_selected && programmed_pointcue(slot) != nullptr;
        if (fade_time) {
            for (int p = 1; p <= kPlaybacks; ++p) {
                const uint8_t state = selected[at(p)] != 0        ? runtime::LED_ON_2
                                      : programmed_in_cue(slot, p) ? runtime::LED_BLINK_BOTH
                                                                   : runtime::LED_OFF;
                set_key_led(runtime::playback_key(p), state);
            }
        }
        const bool cue_screen = (runtime::mode_flags & runtime::MODE_CUE_SCREEN) != 0;
        // CUE blinks while the point cue can be chosen; otherwise it shows whether the cue screen
        // is up.
        set_key_led(runtime::KEY_CUE, pointcue_offered ? runtime::LED_BLINK_BOTH
                                      : cue_screen     ? runtime::LED_ON
                                                       : runtime::LED_OFF);
        const int16_t key = pending_key();
        const int pressed = newly_pressed_playback(before);
        // CUE arrives as a key press, while the flash keys are read from the key-down table.
        if (key == runtime::KEY_CUE && pointcue_offered) {
            ui::beep(800, 100);
            selected.fill(0);
            pointcue_chosen = true;
            // Waiting for both releases keeps the CUE and time keys from acting again once the
            // loop ends.
            runtime::wait_key_up(runtime::KEY_CUE);
            runtime::wait_key_up(held);
        } else if (pressed != 0 && fade_time && programmed_in_cue(slot, pressed)) {
            selected[at(pressed)] = selected[at(pressed)] != 0 ? 0 : 1;
        }
    }
    give_playback_keys_back();
    bool any_selected = false;
    for (int p = 1; p <= kPlaybacks; ++p) any_selected = any_selected || selected[at(p)] != 0;
    bool refused = false;
    // Only fade kinds can have selected playbacks, so the write below goes to fade_in or fade_out.
    if (any_selected) {
        const int32_t tenths = ask_time(which);
        if (tenths >= 0) {
            // The jobs read the cue's former times until the file takes the new ones.
            const datafiles::JobsReadCueSlotAsNow kept(slot);
            for (int p = 1; p <= kPlaybacks; ++p) {
                if (selected[at(p)] == 0 || !programmed_in_cue(slot, p)) continue;
                PlaybackRecord* record = cue_record(slot, p);
                (which == kTimeFadeIn ? record->fade_in : record->fade_out) = static_cast<uint16_t>(tenths);
                refused = !load_and_save_cue_playback(slot, p) || refused;
            }
        }
    } else if (pointcue_chosen) {
        const int32_t tenths = ask_time(which);
        // Looked up after the dialog and tested for null before the write.
        PointcueRecord* record = programmed_pointcue(slot);
        if (tenths >= 0 && record != nullptr) {
            // The jobs read the cue's former time until the file takes the new one.
            const datafiles::JobsReadCueSlotAsNow kept(slot);
            pointcue_time(*record, which) = static_cast<uint16_t>(tenths);
            int16_t page = 0, cue = 0, point = 0;
            cue_of_index(slot, page, cue, point);
            refused = !datafiles::save_pointcue_record(cue, point, page);
        }
    }
    set_key_led(held, runtime::LED_OFF);
    // CUE goes back to showing the cue screen state, ending the point-cue blink.
    set_key_led(runtime::KEY_CUE, (runtime::mode_flags & runtime::MODE_CUE_SCREEN) != 0 ? runtime::LED_ON : runtime::LED_OFF);
    end_message(refused);
}

}  // namespace playback
