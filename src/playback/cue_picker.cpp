/*
 * Runs the modal picker that builds a cue position from key presses, and draws its status line.
 * run_cue_picker loops on get_key: page keys drop the cue, cue keys choose one and blink it, and
 * POINT makes the next digit a point. Other digits feed type_running_number_digit. Each change
 * redraws the status through the setup's drawer or draw_cue_position_status. The picker keys' LEDs
 * are relit at the top of every pass, and on leaving only the blinking cue key's LED is given
 * back.
 */
#include "playback/cue_picker.h"

#include <cstdio>

#include "platform/colours.h"
#include "platform/graphics.h"
#include "playback/commands.h"
#include "playback/cue_tables.h"
#include "playback/playback_jobs.h"
#include "runtime/config_records.h"
#include "runtime/console_flags.h"
#include "runtime/console_state.h"
#include "runtime/key_codes.h"
#include "runtime/key_leds.h"
#include "runtime/key_reader.h"
#include "ui/helpers.h"
#include "ui/message_line.h"
#include "ui/panel_modes.h"

namespace playback {

// Filled by draw_cue_position_status and kept until the next status or a reset.
std::array<char, 48> cue_status_text{};

namespace {

using namespace runtime::keys;

using namespace platform::colours;
constexpr int16_t kStrokedFont = 2;
constexpr int16_t kStatusTextSize = 5;
constexpr int16_t kPanelTextSize = 4;
// Running numbers at or above this take no more digits, so an entry stops at four digits (999 then
// 9 gives 9999).
constexpr int kRunningNumberLimit = 1000;
// The one panel key handled inside the picker; it brings the cue screen up first if it is off.
constexpr int16_t kPickerPanelKey = KEY_PANEL_2;

bool cue_screen_on() { return (runtime::mode_flags & runtime::MODE_CUE_SCREEN) != 0; }
bool is_digit_key(int16_t key) { return key >= KEY_DIGIT_0 && key <= KEY_DIGIT_9; }
bool is_cue_key(int16_t key) { return key >= KEY_FIXTURE_1 && key <= KEY_FIXTURE_70; }
bool is_cue_page_key(int16_t key) { return key >= KEY_GROUP_1 && key <= KEY_GROUP_16; }

void show_status(const CuePickerSetup& setup, const CuePosition& position) {
    // A null drawer falls back to the prompt-box status line.
    const CueStatusDrawer draw = setup.draw_status != nullptr ? setup.draw_status : draw_cue_position_status;
    draw(position.page, position.cue, position.point);
}

// ENTER accepts only a chosen cue 1..70 on page 1..16; the point is not checked, since digits can
// only give 1..10.
bool enterable(const CuePosition& position) {
    return position.cue != kNoPickedCue && position.page >= 1 && position.page <= kCuePages && position.cue >= 1 &&
           position.cue <= kCuesPerPage;
}

// The picker's keys: ENTER, ESC and the digits offered; the point key while
// a point can be given, lit while one is pending.
void light_picker_keys(const CuePosition& position, bool point_pending) {
    runtime::set_key_led(KEY_ENTER, runtime::LED_BLINK);
    runtime::set_key_led(KEY_ESC, runtime::LED_BLINK);
    for (int d = 0; d <= 9; ++d) runtime::set_key_led(digit_key(d), runtime::LED_BLINK);
    uint8_t point_led = runtime::LED_OFF;
    // Pending wins: ON while POINT waits for its digit, BLINK once a cue is chosen, OFF before any
    // cue.
    if (point_pending) point_led = runtime::LED_ON;
    else if (position.cue != kNoPickedCue) point_led = runtime::LED_BLINK;
    runtime::set_key_led(KEY_POINT, point_led);
}

}  // namespace

void reset_cue_picker_globals() { cue_status_text = {}; }

void draw_cue_position_status(int16_t page, int16_t cue, int16_t point) {
    if (cue < 1) {  // none chosen (-1, or 0 from the numeric cue selection)
        std::snprintf(cue_status_text.data(), cue_status_text.size(), "P %d", page);
    } else {
        // Worked: page 2, cue 5, point 3 gives running number 75 and "P 2 C 5.2  R 75.2"; points
        // are shown counted from 0.
        const int running = (page - 1) * kCuesPerPage + cue;
        std::snprintf(cue_status_text.data(), cue_status_text.size(), "P %d C %d.%d  R %d.%d", page, cue, point - 1,
                      running, point - 1);
    }
    ui::fill_box(40, 299, 220, 314, kGreen);
    ui::set_text_style(kStrokedFont, platform::kHorizontalText, kStatusTextSize);
    platform::_setcolor(kRed);
    platform::_outtextxy(45, 302, cue_status_text.data());
    // The panel text size is set back after the larger status text, for the panel text drawn
    // later.
    ui::set_text_style(kStrokedFont, platform::kHorizontalText, kPanelTextSize);
}

CuePosition type_running_number_digit(const CuePosition& position, bool first_digit, int digit) {
    int number = digit;
    if (!first_digit) {
        // No cue counts as running number 0, so the next digit starts the number afresh.
        const int running = position.cue == kNoPickedCue ? 0 : (position.page - 1) * kCuesPerPage + position.cue;
        // The digit is dropped and the position returned unchanged.
        if (running >= kRunningNumberLimit) return position;
        number = 10 * running + digit;
    }
    CuePosition typed;
    typed.point = 1;
    // 0 keeps the page and clears the cue; every typed result sets point 1.
    if (number == 0) {
        typed.page = position.page;
        typed.cue = kNoPickedCue;
        return typed;
    }
    // Worked: 75 gives page 74 / 70 + 1 = 2 and cue 75 - 70 = 5, while 70 stays page 1, cue 70. No
    // upper page check here: a page above 16 is refused at ENTER.
    typed.page = static_cast<int16_t>((number - 1) / kCuesPerPage + 1);
    typed.cue = static_cast<int16_t>(number - (typed.page - 1) * kCuesPerPage);
    return typed;
}

CuePick run_cue_picker(const CuePickerSetup& setup) {
    runtime::set_key_led(KEY_ESC, runtime::LED_BLINK);
    // The cue screen is raised first, since the cue keys and the page's cue map belong to it.
    if (!cue_screen_on()) refresh_cue_mode();
    if (setup.box_word != nullptr) {
        ui::fill_box(2, 299, 220, 314, kRed);
        ui::set_text_style(kStrokedFont, platform::kHorizontalText, kPanelTextSize);
        platform::_setcolor(kLightGrey);
        platform::_outtextxy(5, 302, setup.box_word);
    }

    CuePosition position;
    // Starts on the shown page, or on page 1 when the shown page is out of range.
    position.page = static_cast<int16_t>(
        runtime::cue_screen_page >= 1 && runtime::cue_screen_page <= kCuePages ? runtime::cue_screen_page : 1);

    bool point_pending = false;
    bool typing = false;
    int16_t blinking_key = 0;
    uint8_t blinking_key_former_led = runtime::LED_OFF;
    // Only one cue key blinks at a time; the LED it had before is given back before another key
    // takes the blink, and on every exit.
    const auto give_back_blinking_key = [&]() {
        if (blinking_key != 0) runtime::set_key_led(blinking_key, blinking_key_former_led);
        blinking_key = 0;
    };
    // A cue or page key leaves a begun number going: the next digit goes on
    // from the running number of the cue it chose, or, where the setup keeps
    // the number typed across them, from that number.
    CuePosition typed_position;
    const auto choose_cue = [&](int16_t key) {
        position.cue = key;
        position.point = 1;
        point_pending = false;
        give_back_blinking_key();
        blinking_key = key;
        // Read from the LED cache before the blink is set, so the saved state is the one the key
        // had.
        blinking_key_former_led = runtime::key_led_cache[static_cast<size_t>(key)];
        runtime::set_key_led(key, runtime::LED_BLINK);
    };
    const auto type_digit = [&](int digit) {
        // The first digit with nothing typed starts a new number; later digits continue from the
        // position, or from the last typed one when the setup keeps the number across cue and page
        // keys.
        position = type_running_number_digit(setup.number_kept_across_keys ? typed_position : position, !typing, digit);
        typed_position = position;
        typing = true;
        // A point asked for before any cue stays asked for: POINT, 5, 3
        // chooses cue 5 and then its point 3.
    };

    if (is_cue_key(setup.first_cue)) choose_cue(setup.first_cue);
    else if (setup.first_digit >= 0 && setup.first_digit <= 9) type_digit(setup.first_digit);
    show_status(setup, position);
    ui::show_message("%s", setup.message);

    CuePick pick;
    for (;;) {
        light_picker_keys(position, point_pending);
        int16_t key = 0;
        // No press means another pass, so the picker keeps polling and relighting its keys until
        // ENTER or ESC.
        if (!runtime::get_key(&key)) continue;
        if (key == KEY_ENTER) {
            // With keep_reading an unenterable ENTER is ignored; with the other refusals the loop
            // ends and the refusal is handled after it.
            if (enterable(position) || setup.refusal != CueEntryRefusal::keep_reading) break;
            continue;
        }
        if (key == KEY_ESC) {
            give_back_blinking_key();
            return pick;
        }
        if (is_cue_page_key(key)) {
            // A page key keeps the point but drops the cue, and shows the page at once so the cue
            // keys then belong to it.
            position = {static_cast<int16_t>(key - KEY_GROUP_1 + 1), kNoPickedCue, position.point};
            point_pending = false;
            show_cue_page(position.page);
            show_status(setup, position);
        } else if (is_cue_key(key)) {
            choose_cue(key);
            show_status(setup, position);
        } else if (key == KEY_POINT) {
            point_pending = true;
        } else if (key == kPickerPanelKey) {
            if (!cue_screen_on()) refresh_cue_mode();
            ui::handle_panel_key(key);
        } else if (is_digit_key(key)) {
            const int digit = key - KEY_DIGIT_0;
            // A digit after POINT sets point digit + 1 (0 gives point 1, 9 gives point 10), but
            // only once a cue is chosen; before that it types a number and the point stays
            // pending.
            if (point_pending && position.cue != kNoPickedCue) {
                position.point = static_cast<int16_t>(digit + 1);
                point_pending = false;
            } else {
                type_digit(digit);
            }
            show_status(setup, position);
        }
    }

    give_back_blinking_key();
    if (!enterable(position)) {
        // Only beep_and_leave sounds; leave returns silently, and either way entered stays false.
        if (setup.refusal == CueEntryRefusal::beep_and_leave) ui::beep_interruptible(400, 800);
        return pick;
    }
    // The plain tone plays its full length; the default one ends on any input.
    if (setup.plain_confirm_tone) ui::beep(800, 150);
    else ui::beep_interruptible(800, 150);
    pick.entered = true;
    pick.position = position;
    return pick;
}

}  // namespace playback
