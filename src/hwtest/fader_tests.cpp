/*
 * Runs the two fader tests on screen. The analogue test reads every master and playback fader from
 * the console card and shows each one as a gauge. The digital test sends a rising and falling ramp
 * to the selected belt until that belt reports, then shows the values the belts send back. Both
 * tests keep an array of FaderGauge records; create_fader_gauge draws each gauge once and
 * update_fader_gauge redraws only the part whose level or value changed. walk_selection moves the
 * selection on only after its fader has read 0 and then above 251, beeping at each step, and a
 * test passes once the last gauge is done; Esc on the PC keyboard ends either test as not
 * completed.
 */
#include "hwtest/fader_tests.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <span>
#include <string_view>

#include "hwtest/auto_test.h"
#include "hwtest/card_scan.h"
#include "hwtest/screen_text.h"
#include "hwtest/test_menu.h"
#include "platform/graphics.h"
#include "platform/machine.h"
#include "platform/text_screen.h"

namespace hwtest {

namespace {

constexpr int kGaugeColour = kYellow;
constexpr int kSelectedNumberColour = kYellow;
constexpr int kNumberColour = kBlue;
// The bottom has no such margin: gauge_at_bottom needs exactly 0, while any of 252 to 255 counts
// as the top.
constexpr int kTopValue = 251;  // a value above this is the top
// A value maps to value / 3 gauge lines, so 255 asks for 85 lines before the clamp to kGaugeLines.
constexpr int kValueStepsPerLine = 3;
constexpr int kMaxValue = 255;

constexpr int kStartBeepHz = 800;
constexpr uint32_t kStartBeepMs = 200;
constexpr int kStepBeepHz = 800;
constexpr uint32_t kStepBeepMs = 50;

constexpr std::string_view kMoveStatus =
    "+++++++++++++ MOVE SELECTED SLIDER FROM BOTTOM TO TOP (ESC=CANCEL) +++++++++++++";

struct ScreenRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};

void fill_rect(int colour, const ScreenRect& r) {
    platform::_setfillstyle(platform::kSolidFill, colour);
    fill_screen_area(r.left, r.top, r.right, r.bottom);
}

void draw_text(int colour, int x, int y, std::string_view text) {
    platform::_setcolor(colour);
    draw_screen_text(x, y, text);
}

// A blue strip with a word written downwards, one white letter every 10 pixels.
struct LabelStrip {
    ScreenRect strip;
    int text_x = 0;
    int text_y = 0;
    std::string_view word;
};

constexpr int kLetterStepY = 10;

void draw_label_strip(const LabelStrip& label) {
    fill_rect(kBlue, label.strip);
    platform::_setcolor(kWhite);
    draw_screen_text_downwards(label.text_x, label.text_y, kLetterStepY, label.word);
}

void draw_gauge_number(const FaderGauge& gauge, int colour) {
    std::array<char, 16> text{};
    std::snprintf(text.data(), text.size(), "%d", gauge.number);
    // Two-digit numbers start 4 pixels further left than one-digit ones, e.g. gauge 7 at x+3 and
    // gauge 12 at x-1.
    draw_text(colour, gauge.number >= 10 ? gauge.x - 1 : gauge.x + 3, gauge.y + 2, text.data());
}

void draw_gauge_value(const FaderGauge& gauge, int colour) {
    std::array<char, 16> text{};
    // Zero-padded to three digits so every value covers the same width, which lets
    // update_fader_gauge erase the old text by drawing it again in the box colour.
    std::snprintf(text.data(), text.size(), "%03d", gauge.value);
    draw_text(colour, gauge.x - 5, gauge.y - 101, text.data());
}

void draw_gauge_lines(const FaderGauge& gauge, int first, int last, int colour) {
    platform::_setcolor(colour);
    for (int i = first; i <= last; ++i) platform::_line(gauge.x + 3, gauge.y - i, gauge.x + 9, gauge.y - i);
}


// --- the selection walk ------------------------------------------------------------------

enum class WalkStep { stay, next, passed };

// One pass of the walk over gauges[0..count-1]: the selected fader must be
// seen at the bottom and then at the top.
WalkStep walk_selection(std::span<FaderGauge> gauges, size_t count, size_t& selected, std::span<bool> seen_at_bottom) {
    // An out-of-range selection, a count of 0 included, ends the walk as passed; the same check
    // keeps the index inside both spans.
    if (selected >= count || selected >= gauges.size() || selected >= seen_at_bottom.size()) return WalkStep::passed;
    FaderGauge& gauge = gauges[selected];
    // The bottom mark stays set for the rest of the test, so a fader that has read 0 once only has
    // to reach the top afterwards.
    if (gauge_at_bottom(gauge)) {
        seen_at_bottom[selected] = true;
        return WalkStep::stay;
    }
    // Reaching the top before ever reading 0 does nothing, so the fader has to travel from bottom
    // to top.
    if (!gauge_at_top(gauge) || !seen_at_bottom[selected]) return WalkStep::stay;
    highlight_gauge_number(gauge, kNumberColour);
    ++selected;
    // After the last gauge the walk is over: no further gauge is highlighted and no step beep
    // plays.
    if (selected >= count || selected >= gauges.size()) return WalkStep::passed;
    highlight_gauge_number(gauges[selected], kSelectedNumberColour);
    beep_tone(kStepBeepHz, kStepBeepMs);
    return WalkStep::next;
}

// A waiting key other than Esc is still read here and so is not acted on.
bool pc_escape_pressed() { return platform::kbhit() != 0 && read_answer_key() == kEscKey; }

// --- analogue faders ------------------------------------------------------------------------

constexpr std::string_view kNoAnalogueStatus =
    "++++++++++++++++++++++ ERROR : NO ANALOGUE FADERS FOUND ++++++++++++++++++++++++++";
constexpr int kMasters = 4;
constexpr int kPlaybacks = 42;
constexpr int kAnalogueGauges = kMasters + kPlaybacks;
// Without a wing only the first 10 playbacks join the walk, although all 42 playback gauges are
// still drawn and read.
constexpr int kPlaybacksWithoutWing = 10;
constexpr ScreenRect kAnaloguePanel = {100, 75, 615, 450};
constexpr ScreenRect kAnalogueTitleBar = {100, 75, 615, 90};
constexpr int kAnalogueTitleX = 225;
constexpr int kAnalogueTitleY = 80;
constexpr std::array<LabelStrip, 4> kAnalogueLabels = {{
    {{105, 95, 121, 200}, 110, 100, "MASTERS"},
    {{285, 95, 301, 200}, 290, 100, "PLAYBACKS"},
    {{105, 215, 121, 320}, 110, 220, "PLAYBACKS"},
    {{105, 335, 121, 440}, 110, 340, "PLAYBACKS"},
}};
// Flash keys run 281..284 for the masters and from 291 upward for the playbacks, one per gauge in
// walk order.
constexpr int kFirstMasterFlashKey = 281;
constexpr int kFirstPlaybackFlashKey = 291;
constexpr int kLastConsoleKey = 401;
// Card byte offsets are 0, 2, 4 and 6 for the masters and 8 onward for the playbacks, two bytes
// apart.
constexpr uint32_t kPlaybackFaderOffset = 8;

// Where gauge i (masters first, then playbacks) sits.
void analogue_gauge_place(int i, int& number, int& x, int& y) {
    // Masters 1..4 sit on the top row at x 140, 170, 200 and 230.
    if (i < kMasters) {
        number = i + 1;
        x = 110 + 30 * number;
        y = 200;
        return;
    }
    // Playbacks fill three rows: 1..10 on the top row beside the masters, 11..26 at y 320 and
    // 27..42 at y 440; e.g. playback 11 gives x = 330 - 190 = 140 and playback 27 gives x = 810 -
    // 670 = 140.
    number = i - kMasters + 1;
    if (number <= 10) {
        x = 290 + 30 * number;
        y = 200;
    } else if (number <= 26) {
        x = 30 * number - 190;
        y = 320;
    } else {
        x = 30 * number - 670;
        y = 440;
    }
}

int flash_key_of_gauge(size_t i) {
    const int index = static_cast<int>(i);
    // E.g. gauge 3 (master 4) maps to key 284, gauge 4 (playback 1) to 291 and gauge 45 (playback
    // 42) to 332.
    return index < kMasters ? kFirstMasterFlashKey + index : kFirstPlaybackFlashKey + index - kMasters;
}

uint8_t read_analogue_fader(size_t i) {
    // E.g. gauge 5, which is playback 2, reads offset 8 + 2 = 10 inside the card's fader area.
    const uint32_t offset = i < kMasters ? 2 * static_cast<uint32_t>(i)
                                         : kPlaybackFaderOffset + 2 * static_cast<uint32_t>(i - kMasters);
    return peek_card_byte_for_test(console_card_selector, card_memory_map.fader_area + offset);
}

void set_analogue_test_leds() {
    // Keys 281..284 and every key from 291 to 401 are switched off, and every other key from 1 to
    // 401 gets its first LED lit.
    for (int key = 1; key <= kLastConsoleKey; ++key) {
        const bool flash_key = (key >= kFirstMasterFlashKey && key < kFirstMasterFlashKey + kMasters) ||
                               key >= kFirstPlaybackFlashKey;
        set_key_led_for_test(key, flash_key ? kLedOff : kLedFirstLit);
    }
}

void draw_analogue_screen() {
    // The panel is filled first and the red title bar second, because the bar lies inside the
    // panel and would otherwise be painted over.
    fill_rect(kLightGreen, kAnaloguePanel);
    fill_rect(kRed, kAnalogueTitleBar);
    draw_text(kWhite, kAnalogueTitleX, kAnalogueTitleY, "CHECKING ANALOGUE FADERS");
    draw_status_line(kMoveStatus);
    for (const LabelStrip& label : kAnalogueLabels) draw_label_strip(label);
}

// --- digital faders -------------------------------------------------------------------------

constexpr std::string_view kNoDigitalStatus =
    "++++++++++++++++++++++++ ERROR : NO DIGITAL FADERS FOUND ++++++++++++++++++++++++++";
constexpr std::string_view kNoFunctionBeltsStatus =
    "+++++++++++++++++ ERROR : DIGITAL FADERS FUNCTIONS NOT FOUND ++++++++++++++++++++";
constexpr std::string_view kNoSequenceBeltsStatus =
    "+++++++++++++++++ ERROR : DIGITAL FADERS SEQUENCES NOT FOUND ++++++++++++++++++++";
constexpr int kBelts = kSequenceBelts + kFunctionBelts;
constexpr ScreenRect kDigitalPanel = {60, 100, 575, 380};
constexpr ScreenRect kDigitalTitleBar = {150, 100, 490, 120};
constexpr int kDigitalTitleX = 230;
constexpr int kDigitalTitleY = 107;
constexpr std::array<LabelStrip, 2> kDigitalLabels = {{
    {{65, 135, 81, 240}, 70, 140, "SEQUENCES"},
    {{65, 265, 81, 370}, 70, 270, "FUNCTIONS"},
}};

// Belt status byte: the belt reports a value of its own with 255 or 85, the
// program acknowledges with 128 and sends 0 with each value of its own.
constexpr uint8_t kBeltReported = 255;
constexpr uint8_t kBeltReportedToo = 85;
constexpr uint8_t kBeltAcknowledged = 128;
constexpr uint8_t kBeltDriven = 0;
// One ramp step every 5 ms, so a full sweep from 0 to 255 takes about 1.28 seconds.
constexpr long double kRampMsPerStep = 5.0L;
constexpr long double kRampTop = 255.0L;
// Drive values go out to the belts at most once per 51 ms, not on every loop pass.
constexpr uint32_t kBeltWriteIntervalMs = 51;

void digital_gauge_place(int i, int& number, int& x, int& y) {
    if (i < kSequenceBelts) {
        number = i + 1;
        // Sequence belts are grouped in threes with an extra 40-pixel gap per group; e.g. number 3
        // gives 90 + 0 + 70 = 160 and number 4 gives 120 + 40 + 70 = 230.
        x = 30 * number + 40 * ((number - 1) / 3) + 70;
        y = 240;
        return;
    }
    number = i - kSequenceBelts + 1;
    // Function belts are evenly spaced on the lower row: number 1 at x 100, number 2 at 130.
    x = 30 * number + 70;
    y = 370;
}

// Belt i of the walk: sequence belts 1..12, then function belts 1..16.
uint8_t read_belt(size_t i, int byte) {
    const int n = static_cast<int>(i);
    // In the test loop, byte 0 carries the fader value and byte 1 the status handshake.
    return n < kSequenceBelts ? read_sequence_belt(n + 1, byte) : read_function_belt(n - kSequenceBelts + 1, byte);
}

void write_belt(size_t i, int byte, uint8_t value) {
    const int n = static_cast<int>(i);
    if (n < kSequenceBelts) {
        write_sequence_belt(n + 1, byte, value);
    } else {
        write_function_belt(n - kSequenceBelts + 1, byte, value);
    }
}

void clear_belt_status_bytes() {
    // Setting every status byte to the driven code means a report left over from an earlier belt
    // is not read as a new one.
    for (size_t i = 0; i < kBelts; ++i) write_belt(i, 1, kBeltDriven);
}

// The value the program sends to the selected belt: up from 0 to 255 at one
// step per 5 ms, then down again, and so on.
struct DriveRamp {
    uint32_t t0_ms = 0;
    int value = 0;
    bool rising = true;
};

void step_ramp(DriveRamp& ramp, uint32_t now_ms) {
    // A clock reading earlier than t0 restarts the ramp from now, because the unsigned difference
    // below would otherwise wrap to a huge count.
    if (now_ms < ramp.t0_ms) ramp.t0_ms = now_ms;
    // E.g. 640 ms after t0 gives 128 steps, so a rising ramp shows 128 and a falling one shows 255
    // - 128 = 127.
    const long double steps = static_cast<long double>(now_ms - ramp.t0_ms) / kRampMsPerStep;
    // The conversion truncates toward zero, so a falling ramp stays at 0 until the step count
    // reaches 256 and the value turns -1.
    const int value = static_cast<int>(ramp.rising ? steps : kRampTop - steps);
    // An unchanged value leaves the state alone, so t0 and the direction change only when a limit
    // is crossed.
    if (value == ramp.value) return;
    ramp.value = value;
    // Going past 255 (1280 ms into a rise) pins the value at 255 and restarts the clock falling;
    // going below 0 pins it at 0 and restarts it rising.
    if (value > kMaxValue) {
        ramp.value = kMaxValue;
        ramp.rising = false;
        ramp.t0_ms = now_ms;
    } else if (value < 0) {
        ramp.value = 0;
        ramp.rising = true;
        ramp.t0_ms = now_ms;
    }
}

// The level is value / 3, e.g. 100 gives 33 lines.
void show_value(FaderGauge& gauge, int value) { update_fader_gauge(gauge, value / kValueStepsPerLine, value); }

void draw_digital_screen() {
    fill_rect(kLightGreen, kDigitalPanel);
    fill_rect(kRed, kDigitalTitleBar);
    draw_text(kWhite, kDigitalTitleX, kDigitalTitleY, "CHECKING DIGITAL FADERS");
    draw_status_line(kMoveStatus);
    for (const LabelStrip& label : kDigitalLabels) draw_label_strip(label);
}

}  // namespace

// --- the gauge ----------------------------------------------------------------------------

void create_fader_gauge(FaderGauge& gauge, int number, int x, int y, int level, int value, const std::string& label,
                        int colour) {
    // Level and value are clamped before they are stored, so every later diff in
    // update_fader_gauge starts from an in-range state.
    gauge.number = number;
    gauge.x = x;
    gauge.y = y;
    gauge.level = std::clamp(level, 0, kGaugeLines);
    gauge.value = std::clamp(value, 0, kMaxValue);
    gauge.label = label;
    gauge.colour = colour;

    // Clears the channel, then outlines it with two black rectangles 2 pixels apart before drawing
    // the starting lines.
    fill_rect(kBlack, {x + 3, y - kGaugeLines, x + 10, y});
    platform::_setcolor(kBlack);
    platform::_rectangle(x, y - kGaugeLines, x + 10, y);
    platform::_rectangle(x + 2, y - kGaugeLines, x + 12, y);
    draw_gauge_lines(gauge, 1, gauge.level, gauge.colour);
    draw_gauge_number(gauge, kNumberColour);
    // Blue box above the channel for the three-digit value; update_fader_gauge erases old values
    // in this same blue.
    fill_rect(kBlue, {x - 7, y - 105, x + 19, y - 90});
    draw_gauge_value(gauge, kWhite);
}

void highlight_gauge_number(FaderGauge& gauge, int colour) { draw_gauge_number(gauge, colour); }

void update_fader_gauge(FaderGauge& gauge, int level, int value) {
    level = std::clamp(level, 0, kGaugeLines);
    value = std::clamp(value, 0, kMaxValue);
    if (level < gauge.level) draw_gauge_lines(gauge, level + 1, gauge.level, kBlack);
    if (level > gauge.level) draw_gauge_lines(gauge, gauge.level + 1, level, gauge.colour);
    gauge.level = level;
    if (value != gauge.value) {
        // The old text is drawn over in blue, the value box colour, and then the new value is
        // drawn in white.
        draw_gauge_value(gauge, kBlue);
        gauge.value = value;
        draw_gauge_value(gauge, kWhite);
    }
}

bool gauge_at_top(const FaderGauge& gauge) { return gauge.value > kTopValue; }

bool gauge_at_bottom(const FaderGauge& gauge) { return gauge.value == 0; }

// --- the tests -----------------------------------------------------------------------------

bool test_analogue_faders() {
    begin_test(kTestAnalogueFaders);
    // Without analogue faders the test is reported as not possible and returns false before any
    // gauge is drawn.
    if (!console_option_flags.analogue_faders) {
        report_test_not_possible(kNoAnalogueStatus);
        return false;
    }
    // E.g. a console without a wing walks 4 + 10 = 14 gauges; with a wing it walks all 46.
    const size_t walk_count = kMasters + (console_kind.has_wing ? kPlaybacks : kPlaybacksWithoutWing);

    draw_analogue_screen();
    // All 46 gauges are created whatever walk_count is.
    std::array<FaderGauge, kAnalogueGauges> gauges{};
    for (size_t i = 0; i < gauges.size(); ++i) {
        int number = 0;
        int x = 0;
        int y = 0;
        analogue_gauge_place(static_cast<int>(i), number, x, y);
        create_fader_gauge(gauges[i], number, x, y, 0, 0, i < kMasters ? "MASTER" : "PLAYBACK", kGaugeColour);
    }
    set_analogue_test_leds();
    size_t selected = 0;
    // Gauge 0 starts selected, with its number highlighted and its flash key LED blinking.
    highlight_gauge_number(gauges[selected], kSelectedNumberColour);
    set_key_led_for_test(flash_key_of_gauge(selected), kLedFirstBlinking);
    beep_tone(kStartBeepHz, kStartBeepMs);

    std::array<bool, kAnalogueGauges> seen_at_bottom{};
    bool passed = false;
    for (;;) {
        // Every pass re-reads all gauges, not only the selected one, so any fader that moves shows
        // at once.
        for (size_t i = 0; i < gauges.size(); ++i) show_value(gauges[i], read_analogue_fader(i));
        const WalkStep step = walk_selection(gauges, walk_count, selected, seen_at_bottom);
        // On next or passed, selected has already moved on, so selected - 1 is the gauge just
        // finished and its flash LED goes off.
        if (step != WalkStep::stay) set_key_led_for_test(flash_key_of_gauge(selected - 1), kLedOff);
        if (step == WalkStep::next) set_key_led_for_test(flash_key_of_gauge(selected), kLedFirstBlinking);
        if (step == WalkStep::passed) {
            passed = true;
            break;
        }
        // Esc leaves passed false, so finish_test gets the not-completed message.
        if (pc_escape_pressed()) break;
        platform::idle_poll();
    }

    all_leds_off_for_test();
    const bool result = finish_test(kTestAnalogueFaders, passed ? kTestOk : "ERROR : ANALOGUE FADER-TEST NOT COMPLETED!",
                                    kFaderResultBoxY);
    // The panel is greyed only after finish_test has shown its result.
    fill_rect(kLightGrey, kAnaloguePanel);
    return result;
}

bool test_digital_faders() {
    begin_test(kTestDigitalFaders);
    // With both belt kinds missing the test ends; with only one missing it is reported, but the
    // test goes on with all kBelts gauges and walks every one.
    if (!console_option_flags.function_belts && !console_option_flags.sequence_belts) {
        report_test_not_possible(kNoDigitalStatus);
        return false;
    }
    if (!console_option_flags.function_belts) {
        report_test_not_possible(kNoFunctionBeltsStatus);
    } else if (!console_option_flags.sequence_belts) {
        report_test_not_possible(kNoSequenceBeltsStatus);
    }

    draw_digital_screen();
    std::array<FaderGauge, kBelts> gauges{};
    for (size_t i = 0; i < gauges.size(); ++i) {
        int number = 0;
        int x = 0;
        int y = 0;
        digital_gauge_place(static_cast<int>(i), number, x, y);
        create_fader_gauge(gauges[i], number, x, y, 0, 0, i < kSequenceBelts ? "SEQUENCE" : "FUNCTION", kGaugeColour);
    }
    size_t selected = 0;
    highlight_gauge_number(gauges[selected], kSelectedNumberColour);
    // The loop alternates between two modes: drive mode sends the ramp to the selected belt until
    // it reports, and report mode shows the values belts send back and runs the walk.
    bool drive_mode = true;
    DriveRamp ramp;
    // The ramp and the write interval both run on the card clock, which is read again on each
    // pass.
    ramp.t0_ms = read_card_clock_for_test();
    uint32_t last_write_ms = ramp.t0_ms;
    bool written = false;
    // Status bytes are cleared before the first pass so that an old report cannot end drive mode
    // at once.
    clear_belt_status_bytes();
    beep_tone(kStartBeepHz, kStartBeepMs);

    std::array<bool, kBelts> seen_at_bottom{};
    bool passed = false;
    for (;;) {
        const uint32_t now_ms = read_card_clock_for_test();
        if (drive_mode) {
            step_ramp(ramp, now_ms);
            // In drive mode every gauge except the selected one shows 0, so the writes below send
            // the ramp to the selected belt and 0 to all the others.
            for (size_t i = 0; i < gauges.size(); ++i) show_value(gauges[i], i == selected ? ramp.value : 0);
            // Only a status of 255 from the selected belt ends drive mode; report mode also
            // accepts 85.
            if (read_belt(selected, 1) == kBeltReported) drive_mode = false;
            // A write is due on the first pass, after 51 ms, or when the clock reads earlier than
            // the last write.
            const bool write_due = !written || now_ms - last_write_ms >= kBeltWriteIntervalMs || now_ms < last_write_ms;
            // Testing drive_mode again skips the write on the pass that saw the report, so the
            // driven status sent with it does not overwrite the belt's 255.
            if (drive_mode && write_due) {
                for (size_t i = 0; i < gauges.size(); ++i) {
                    write_belt(i, 0, static_cast<uint8_t>(gauges[i].value));
                    write_belt(i, 1, kBeltDriven);
                }
                last_write_ms = now_ms;
                written = true;
            }
        } else {
            // Each belt that reports is shown and acknowledged with 128; belts with any other
            // status keep their last shown value.
            for (size_t i = 0; i < gauges.size(); ++i) {
                const uint8_t status = read_belt(i, 1);
                if (status != kBeltReported && status != kBeltReportedToo) continue;
                show_value(gauges[i], read_belt(i, 0));
                write_belt(i, 1, kBeltAcknowledged);
            }
            // The digital walk covers every belt.
            const WalkStep step = walk_selection(gauges, gauges.size(), selected, seen_at_bottom);
            if (step == WalkStep::passed) {
                passed = true;
                break;
            }
            // The next belt gets a fresh ramp from 0 and cleared status bytes before drive mode
            // resumes.
            if (step == WalkStep::next) {
                drive_mode = true;
                ramp.t0_ms = now_ms;
                clear_belt_status_bytes();
            }
        }
        if (pc_escape_pressed()) break;
        platform::idle_poll();
    }

    const bool result = finish_test(kTestDigitalFaders, passed ? kTestOk : "ERROR : DIGITAL FADER-TEST NOT COMPLETED!");
    fill_rect(kLightGrey, kDigitalPanel);
    return result;
}

}  // namespace hwtest
