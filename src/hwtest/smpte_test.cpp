/*
 * Tests a timecode card through its driver interrupt and a card memory window reached through a
 * DPMI selector: the card sends timecode out or reads it in, and the test reads the input
 * registers in a loop, shows the time on seven-segment digits and judges each step.
 * detect_smpte_driver must run first to set smpte_card_selector, and test_smpte refuses to run
 * while it is 0. last_smpte_reading is shared by read_smpte_input, which updates it only when the
 * card's frame counter moves, and by the output restarts, which send out the last time read. Space
 * toggles output and input, + and - step the frame mode while outputting, and each direction's
 * pass or failure decides the final result line.
 */
#include "hwtest/smpte_test.h"

#include <array>
#include <cstdio>
#include <string>
#include <string_view>

#include "hwtest/card_scan.h"
#include "hwtest/screen_text.h"
#include "hwtest/test_menu.h"
#include "platform/graphics.h"
#include "platform/interrupts.h"
#include "platform/machine.h"
#include "platform/text_screen.h"

namespace hwtest {

// Selector of the card's memory window, set by detect_smpte_driver; 0 means no card was found, and
// test_smpte then stops at the not-found screen.
uint16_t smpte_card_selector = 0;

namespace {

constexpr uint8_t kDriverInterrupt = 0x68;
constexpr uint16_t kDriverProbe = 0x55AA;
// The driver is accepted only when the bytes of kSignature lie in the window from this offset on.
constexpr uint32_t kSignatureCell = 0x160;
constexpr std::string_view kSignature = "SMPTE";

// Window registers: the input time, the output start time 20h above it.
constexpr uint32_t kInputHours = 0x110;
constexpr uint32_t kInputSeconds = 0x112;
constexpr uint32_t kInputMinutes = 0x113;
constexpr uint32_t kInputFrames = 0x115;
constexpr uint32_t kInputFrameMode = 0x116;
constexpr uint32_t kFrameCounter = 0x11E;
// Added to an input register's offset to give the matching output register.
constexpr uint32_t kOutputOffset = 0x20;
constexpr uint32_t kCommandRegister = 0x150;

// Card commands.
constexpr uint16_t kCmdStopInput = 0x00;
constexpr uint16_t kCmdStartInput = 0x01;
constexpr uint16_t kCmdPrepareOutput = 0x02;
constexpr uint16_t kCmdStartOutput = 0x03;
constexpr uint16_t kCmdStopOutput = 0x04;
constexpr uint16_t kCmdLoadOutputTime = 0x10;

constexpr std::array<std::string_view, kFrameModes> kFrameModeNames = {"24", "25", "30", "30D"};
// Seconds per frame for each mode; the fourth mode uses the same frame length as the third.
constexpr std::array<double, kFrameModes> kFrameDurationS = {1.0 / 24, 1.0 / 25, 1.0 / 30, 1.0 / 30};

// Screen layout of the test.
constexpr int kTitleBarLeft = 150;
constexpr int kTitleBarTop = 100;
constexpr int kTitleBarRight = 490;
constexpr int kTitleBarBottom = 120;
constexpr int kTitleX = 195;
constexpr int kTitleY = 107;
constexpr int kLabelLeft = 316;
constexpr int kLabelX = 320;
constexpr int kMessageLeft = 165;
constexpr int kMessageTop = 280;
constexpr int kMessageRight = 475;
constexpr int kMessageBottom = 330;
// A recovery paints over the message line only; the box's lower part stays.
constexpr int kRecoveredAreaBottom = 300;
constexpr int kMessageX = 170;
constexpr int kMessageY = 287;
constexpr int kThisFrameY = 297;
constexpr int kPreviousFrameY = 307;
constexpr int kPressKeyY = 317;

// The seven-segment display.
constexpr int kDigitY = 188;
constexpr int kDigitWidth = 15;
constexpr int kDigitHeight = 25;
// Left edges of the eight digits, two each for hours, minutes, seconds and frames.
constexpr std::array<int, 8> kDigitX = {226, 245, 278, 297, 330, 349, 382, 401};
constexpr int kSegments = 7;
// One string per digit 0 to 9; character i says whether segment i of draw_segment_digit's a-to-g
// list is lit.
constexpr std::array<std::string_view, 10> kSegmentPatterns = {
    "1111110", "0110000", "1101101", "1111001", "0110011", "1011011", "1011111", "1110000", "1111111", "1111011",
};

constexpr int kStartBeepHz = 800;
constexpr uint32_t kStartBeepMs = 200;
constexpr int kBadBeepHz = 1000;
constexpr uint32_t kBadBeepMs = 500;
constexpr uint32_t kSettleMs = 200;
constexpr uint32_t kFrozenMs = 5000;
// A forward step larger than this many seconds counts as a bad signal.
constexpr double kLargestStepS = 0.25;
// Good forward steps in a row needed to leave the bad state.
constexpr int kGoodStepsToRecover = 11;

constexpr std::string_view kStatus =
    "+++++++++ SPACE=SMPTE-OUT/SMPTE-IN --- +/-=FRAMEMODE --- ESC=STOP TEST +++++++++";
constexpr std::string_view kNotFound =
    "++++++++++++++++++++++++ ERROR : SMPTE-DRIVER NOT FOUND +++++++++++++++++++++++++";

// These values index SmpteTestState::results.
enum Direction : int { kSmpteIn = 0, kSmpteOut = 1 };
constexpr int kNotTested = -1;

struct SmpteReading {
    // The card's frame counter when this reading was taken; read_smpte_input copies the registers
    // only when the counter differs from it.
    uint16_t counter = 0;
    int hours = 0;
    int minutes = 0;
    int seconds = 0;
    int frames = 0;
    int mode = 0;
};

// Latest values read from the card, shared by read_smpte_input, start_from_zero and the output
// restarts in switch_direction and step_frame_mode.
SmpteReading last_smpte_reading;

void fill_solid(int colour, int left, int top, int right, int bottom) {
    platform::_setfillstyle(platform::kSolidFill, colour);
    fill_screen_area(left, top, right, bottom);
}

void draw_text(int colour, int x, int y, std::string_view text) {
    platform::_setcolor(colour);
    draw_screen_text(x, y, text);
}

void send_card_command(uint16_t command) {
    // The command word goes into the window first; the driver interrupt with AX 0 then carries it
    // out.
    poke_card_word_for_test(smpte_card_selector, kCommandRegister, command);
    platform::Regs regs;
    regs.set_ax(0);
    platform::int386(kDriverInterrupt, regs);
}

void start_smpte_output(const SmpteReading& at, int mode) {
    // The frame mode and the prepare command come before the time bytes, which the load command
    // takes over before output starts.
    poke_card_byte(smpte_card_selector, kInputFrameMode + kOutputOffset, static_cast<uint8_t>(mode));
    send_card_command(kCmdPrepareOutput);
    poke_card_byte(smpte_card_selector, kInputHours + kOutputOffset, static_cast<uint8_t>(at.hours));
    poke_card_byte(smpte_card_selector, kInputMinutes + kOutputOffset, static_cast<uint8_t>(at.minutes));
    poke_card_byte(smpte_card_selector, kInputSeconds + kOutputOffset, static_cast<uint8_t>(at.seconds));
    poke_card_byte(smpte_card_selector, kInputFrames + kOutputOffset, static_cast<uint8_t>(at.frames));
    send_card_command(kCmdLoadOutputTime);
    send_card_command(kCmdStartOutput);
}

// The time of a reading in seconds; mode is always a valid frame mode.
double timecode_seconds(const SmpteReading& r, int mode) {
    // Example: 00:00:01:05 in mode 1 is 1 + 5 × 1/25 = 1.2 s; a mode out of range counts the
    // frames as 0.
    const double frame_s = mode >= 0 && mode < kFrameModes ? kFrameDurationS[static_cast<size_t>(mode)] : 0.0;
    return r.hours * 3600.0 + r.minutes * 60.0 + r.seconds + r.frames * frame_s;
}

// Each run starts afresh: the time is the start time 00:00:00:00 and what
// the card's input registers hold now (a time of an earlier run) counts as
// read, so the first reading is the first frame that arrives from now on.
void start_from_zero() {
    last_smpte_reading = SmpteReading{};
    // Taking the card's present counter as already seen makes read_smpte_input ignore the old
    // register values until a new frame moves the counter.
    last_smpte_reading.counter = peek_card_word_for_test(smpte_card_selector, kFrameCounter);
}

SmpteReading read_reading() {
    SmpteReading r;
    read_smpte_input(r.hours, r.minutes, r.seconds, r.frames, r.mode);
    return r;
}

void draw_direction_label(Direction direction, int mode) {
    // Example: output in mode 3 gives "[SMPTE-OUT - 30D]"; a mode out of range leaves the name
    // empty.
    const std::string_view mode_name = mode >= 0 && mode < kFrameModes ? kFrameModeNames[static_cast<size_t>(mode)] : "";
    char label[40] = {};
    std::snprintf(label, sizeof label, "[%s - %.*s]", direction == kSmpteIn ? "SMPTE-IN" : "SMPTE-OUT",
                  static_cast<int>(mode_name.size()), mode_name.data());
    // Only the right part of the title bar, from kLabelLeft, is repainted, so the title on the
    // left stays.
    fill_solid(kRed, kLabelLeft, kTitleBarTop, kTitleBarRight, kTitleBarBottom);
    draw_text(kYellow, kLabelX, kTitleY, label);
}

void draw_reading_digits(const SmpteReading& r, int colour) {
    draw_timecode_digits_for_test(r.hours, r.minutes, r.seconds, r.frames, colour);
}

void clear_message_area(int bottom) {
    // The hatched blue fill is the message box's idle look, used both after a key and when the bad
    // state ends.
    platform::_setfillstyle(platform::kHatchFill, kBlue);
    fill_screen_area(kMessageLeft, kMessageTop, kMessageRight, bottom);
}

void clear_message_box() { clear_message_area(kMessageBottom); }

std::string frame_line(std::string_view what, const SmpteReading& r) {
    char line[64] = {};
    // Example: "This Frame 0 . 0 . 1 . 5"; the fields are not zero-padded.
    std::snprintf(line, sizeof line, "%.*s %d . %d . %d . %d", static_cast<int>(what.size()), what.data(), r.hours,
                  r.minutes, r.seconds, r.frames);
    return line;
}

// The message when the time goes wrong: a bad step is shown with both
// readings and waits for a key; a frozen time only says so.
void report_bad_timecode(bool frozen, const SmpteReading& now_reading, const SmpteReading& previous) {
    fill_solid(kLightGreen, kMessageLeft, kMessageTop, kMessageRight, kMessageBottom);
    if (frozen) {
        // A frozen time draws no digits or frame lines and waits for no key, so the loop goes on
        // reading.
        draw_text(kRed, kMessageX, kMessageY, "TIMECODE DOESN'T CHANGE --> TESTING...");
        beep_tone(kBadBeepHz, kBadBeepMs);
        return;
    }
    draw_text(kRed, kMessageX, kMessageY, "BAD SMPTE-SIGNAL --> TESTING...");
    draw_reading_digits(now_reading, kCyan);
    draw_text(kRed, kMessageX, kThisFrameY, frame_line("This Frame", now_reading));
    draw_text(kRed, kMessageX, kPreviousFrameY, frame_line("Previous Frame", previous));
    draw_text(kRed, kMessageX, kPressKeyY, "PRESS ANY KEY ...");
    beep_tone(kBadBeepHz, kBadBeepMs);
    // The test stops here until a key; that key is used up and does not act as Space, + or -.
    read_answer_key();
    clear_message_box();
}

// A PC key when one is waiting (an extended key's second byte), else -1.
int read_waiting_key() {
    if (platform::kbhit() == 0) return -1;
    const int key = platform::getch();
    // A zero byte starts an extended key, whose code comes from the next getch.
    return key == 0 ? platform::getch() : key;
}

struct SmpteTestState {
    // A run starts in the output direction, matching the output test_smpte starts.
    Direction direction = kSmpteOut;
    int mode = 0;
    // Per direction: kNotTested until judged, 0 after a bad step, 1 after a good change or a
    // recovery.
    std::array<int, 2> results = {kNotTested, kNotTested};
    // True from a bad step until kGoodStepsToRecover good steps; while it is true, further bad
    // steps are not reported again.
    bool bad = false;
    int good_steps = 0;
    // Card clock time in ms of the last change of time, used for the freeze check.
    uint32_t last_change_ms = 0;
    SmpteReading previous;
    SmpteReading drawn;      // what the digits show now
    int drawn_colour = -1;   // -1: not drawn since the last message
};

bool same_time(const SmpteReading& a, const SmpteReading& b) {
    return a.hours == b.hours && a.minutes == b.minutes && a.seconds == b.seconds && a.frames == b.frames;
}

void judge_step(SmpteTestState& st, const SmpteReading& reading) {
    // Both times use the current mode, so a mode change carried by this reading is only used from
    // the next step on.
    const double t = timecode_seconds(reading, st.mode);
    const double p = timecode_seconds(st.previous, st.mode);
    const uint32_t now_ms = read_card_clock_for_test();
    int& result = st.results[static_cast<size_t>(st.direction)];
    if (!st.bad) {
        if (t != p) st.last_change_ms = now_ms;
        // The unsigned subtraction stays right when the card clock wraps.
        const bool frozen = now_ms - st.last_change_ms >= kFrozenMs;
        // Example in mode 1: 1.20 s to 1.24 s is a good step; 1.20 s to 1.60 s (0.40 > 0.25) or
        // back to 1.16 s is bad, and no change for 5000 ms is frozen.
        if (frozen || t < p || t - p > kLargestStepS) {
            st.bad = true;
            st.good_steps = 0;
            result = 0;
            report_bad_timecode(frozen, reading, st.previous);
            // The message drew the digits itself, so the loop must draw them again.
            st.drawn_colour = -1;
        } else if (t != p) {
            result = 1;
        }
        return;
    }
    // While bad, unchanged readings neither count nor reset; only a real bad step starts the count
    // again.
    if (t > p && t - p <= kLargestStepS) {
        ++st.good_steps;
    } else if (t != p) {
        st.good_steps = 0;
    }
    if (st.good_steps >= kGoodStepsToRecover) {
        st.bad = false;
        clear_message_area(kRecoveredAreaBottom);
        // The last change time is not updated while bad, so without this the freeze check would
        // fire again at once after a recovery.
        st.last_change_ms = now_ms;
        result = 1;
    }
}

void settle_and_read(SmpteTestState& st) {
    // The delay lets the card settle after a command; the reading taken after it becomes previous,
    // so the next judged step lies between two readings of the new signal.
    platform::delay_ms(kSettleMs);
    st.previous = read_reading();
}

void switch_direction(SmpteTestState& st) {
    if (st.direction == kSmpteOut) {
        // Output stops before input starts.
        send_card_command(kCmdStopOutput);
        st.direction = kSmpteIn;
        send_card_command(kCmdStartInput);
    } else {
        send_card_command(kCmdStopInput);
        st.direction = kSmpteOut;
        // Output resumes from the last time read, in the current mode, so the time goes on from
        // there rather than from zero.
        start_smpte_output(last_smpte_reading, st.mode);
    }
    draw_direction_label(st.direction, st.mode);
    settle_and_read(st);
}

void step_frame_mode(SmpteTestState& st, int delta) {
    // Cycles through the four modes both ways; example: mode 0 with -1 gives (0 - 1 + 4) % 4 = 3.
    st.mode = (st.mode + delta + kFrameModes) % kFrameModes;
    send_card_command(kCmdStopOutput);
    start_smpte_output(last_smpte_reading, st.mode);
    draw_direction_label(st.direction, st.mode);
    settle_and_read(st);
}

std::string_view smpte_result_text(const SmpteTestState& st) {
    // A failure outranks a direction not tested, and SMPTE-IN is named before SMPTE-OUT.
    if (st.results[kSmpteIn] == 0) return "ERROR : SMPTE-IN DOESN'T WORK!";
    if (st.results[kSmpteOut] == 0) return "ERROR : SMPTE-OUT DOESN'T WORK!";
    if (st.results[kSmpteIn] == kNotTested) return "ERROR : SMPTE-IN NOT TESTED!";
    if (st.results[kSmpteOut] == kNotTested) return "ERROR : SMPTE-OUT NOT TESTED!";
    return kTestOk;
}

}  // namespace

void detect_smpte_driver() {
    // Without a driver the interrupt leaves AX as it was: the probe value,
    // a segment with no card window behind it.
    platform::Regs probe;
    probe.set_ax(kDriverProbe);
    platform::int386(kDriverInterrupt, probe);

    platform::Regs map;
    map.set_ax(0x0002);
    map.set_bx(probe.ax());
    // DPMI function 0002h turns the real-mode segment in BX into a selector returned in AX; a set
    // carry means it failed, and the selector stays 0.
    platform::int386(0x31, map);
    smpte_card_selector = map.carry ? 0 : map.ax();

    for (size_t i = 0; i < kSignature.size(); ++i) {
        const uint8_t c = peek_card_byte_for_test(smpte_card_selector, kSignatureCell + static_cast<uint32_t>(i));
        // Any byte that does not match sets the selector back to 0, so the test reports the driver
        // as not found.
        if (c != static_cast<uint8_t>(kSignature[i])) {
            smpte_card_selector = 0;
            return;
        }
    }
}

bool read_smpte_input(int& hours, int& minutes, int& seconds, int& frames, int& mode) {
    const uint16_t counter = peek_card_word_for_test(smpte_card_selector, kFrameCounter);
    // A counter of 0 never counts as fresh.
    const bool fresh = counter != 0 && counter != last_smpte_reading.counter;
    if (fresh) {
        last_smpte_reading.counter = counter;
        last_smpte_reading.hours = peek_card_byte_for_test(smpte_card_selector, kInputHours);
        last_smpte_reading.minutes = peek_card_byte_for_test(smpte_card_selector, kInputMinutes);
        last_smpte_reading.seconds = peek_card_byte_for_test(smpte_card_selector, kInputSeconds);
        last_smpte_reading.frames = peek_card_byte_for_test(smpte_card_selector, kInputFrames);
        last_smpte_reading.mode = peek_card_byte_for_test(smpte_card_selector, kInputFrameMode);
    }
    // The outputs get the stored values whether fresh or not, so an idle card keeps giving the
    // last time read.
    hours = last_smpte_reading.hours;
    minutes = last_smpte_reading.minutes;
    seconds = last_smpte_reading.seconds;
    frames = last_smpte_reading.frames;
    mode = last_smpte_reading.mode;
    // True only when the counter moved and the registers were read anew.
    return fresh;
}

void draw_timecode_frame() {
    constexpr std::array<std::string_view, 4> kTags = {"H", "M", "S", "F"};
    fill_solid(kDarkGrey, 213, 174, 427, 220);
    platform::_setcolor(kBlack);
    platform::_setfillstyle(platform::kSolidFill, kLightGrey);
    // _bar3d does not go through fill_screen_area, so the texts it covers are forgotten by hand,
    // with the rectangle widened by the depth of 3 upwards and to the right.
    platform::_bar3d(215, 181, 422, 216, 3, 1);
    forget_screen_text(215, 181 - 3, 422 + 3, 216);
    for (int i = 1; i <= 4; ++i) {
        platform::_setfillstyle(platform::kSolidFill, kBlack);
        // The boxes stand 52 pixels apart; the first spans x 216 to 262.
        platform::_bar3d(216 + 52 * (i - 1), 185, 210 + 52 * i, 215, 3, 1);
        forget_screen_text(216 + 52 * (i - 1), 185 - 3, 210 + 52 * i + 3, 215);
        // Each box gets a small red tag in its top-left corner holding H, M, S or F.
        fill_solid(kRed, 217 + 52 * (i - 1), 186, 223 + 52 * (i - 1), 194);
        draw_text(kYellow, 217 + 52 * (i - 1), 187, kTags[static_cast<size_t>(i - 1)]);
    }
}

void draw_timecode_digits_for_test(int hours, int minutes, int seconds, int frames, int colour) {
    const std::array<int, 4> values = {hours, minutes, seconds, frames};
    for (size_t pair = 0; pair < values.size(); ++pair) {
        char text[16] = {};
        // Example: 7 gives "07"; of a value over 99 only the first two digits are shown, and a
        // minus sign shows as an unlit digit.
        std::snprintf(text, sizeof text, "%02d", values[pair]);
        for (size_t d = 0; d < 2; ++d) {
            platform::_setcolor(colour);
            const int digit = text[d] >= '0' && text[d] <= '9' ? text[d] - '0' : -1;
            draw_segment_digit(kDigitX[pair * 2 + d], kDigitY, kDigitWidth, kDigitHeight, digit);
        }
    }
}

void draw_segment_digit(int x, int y, int w, int h, int digit) {
    struct Segment {
        int x1, y1, x2, y2;
    };
    // Segments a to g are top, upper right, lower right, bottom, lower left, upper left and
    // middle, the order kSegmentPatterns uses.
    const int mid = y + h / 2;
    const std::array<Segment, kSegments> segments = {{
        {x, y, x + w, y},              // a
        {x + w, y, x + w, mid},        // b
        {x + w, mid, x + w, y + h},    // c
        {x, y + h, x + w, y + h},      // d
        {x, mid, x, y + h},            // e
        {x, y, x, mid},                // f
        {x, mid, x + w, mid},          // g
    }};
    // The caller's colour lights the segments and unlit ones are drawn dark grey, so a digit
    // overwrites the one before it without a clear.
    const int lit_colour = platform::_getcolor();
    // A value that is no digit lights nothing.
    const std::string_view pattern = digit >= 0 && digit <= 9 ? kSegmentPatterns[static_cast<size_t>(digit)] : "0000000";
    platform::_setlinestyle(platform::kSolidLine, 0, platform::kThickWidth);
    for (size_t i = 0; i < segments.size(); ++i) {
        platform::_setcolor(pattern[i] == '1' ? lit_colour : kDarkGrey);
        platform::_line(segments[i].x1, segments[i].y1, segments[i].x2, segments[i].y2);
    }
    // The line style and colour are put back for later drawing.
    platform::_setlinestyle(platform::kSolidLine, 0, platform::kNormalWidth);
    platform::_setcolor(lit_colour);
}

bool test_smpte() {
    begin_test(kTestSmpte);
    // With no card found by detect_smpte_driver, the not-found screen is shown and the test
    // returns false.
    if (smpte_card_selector == 0) {
        report_test_not_possible(kNotFound);
        return false;
    }
    draw_test_frame("", kTitleX, kStatus);
    fill_solid(kRed, kTitleBarLeft, kTitleBarTop, kTitleBarRight, kTitleBarBottom);
    draw_text(kWhite, kTitleX, kTitleY, "CHECKING SMPTE");

    SmpteTestState st;
    draw_direction_label(st.direction, st.mode);
    beep_tone(kStartBeepHz, kStartBeepMs);
    draw_timecode_frame();
    // Zeros in dark grey show a display that is not yet running.
    draw_timecode_digits_for_test(0, 0, 0, 0, kDarkGrey);
    start_from_zero();
    // Output starts at 00:00:00:00 in mode 0, after the stale counter has been marked as seen.
    start_smpte_output(SmpteReading{}, st.mode);
    // As after Space and +/-: the first step judged is between two readings
    // of the running output, so a settle that lasted longer than asked is no
    // jump from 00:00:00:00 (whose message would wait for a key and take the
    // technician's next Space).
    settle_and_read(st);
    // Freeze timing starts once the output is running.
    st.last_change_ms = read_card_clock_for_test();

    for (;;) {
        const SmpteReading reading = read_reading();
        judge_step(st, reading);
        // The card's own frame mode, when valid, becomes the test's mode; judge_step already used
        // the old mode for this step.
        if (reading.mode >= 0 && reading.mode < kFrameModes && reading.mode != st.mode) {
            st.mode = reading.mode;
            draw_direction_label(st.direction, st.mode);
        }
        // The same digits in the same colour are not drawn again.
        const int colour = st.bad ? kCyan : kLightCyan;
        if (colour != st.drawn_colour || !same_time(reading, st.drawn)) {
            draw_reading_digits(reading, colour);
            st.drawn = reading;
            st.drawn_colour = colour;
        }
        // Set before the keys are handled, so Space and +/- can replace it with their settled
        // reading.
        st.previous = reading;

        const int key = read_waiting_key();
        if (key == kEscKey) break;
        if (key == ' ') {
            switch_direction(st);
        } else if ((key == '+' || key == '-') && st.direction == kSmpteOut) {
            step_frame_mode(st, key == '+' ? 1 : -1);
        }
        platform::idle_poll();
    }

    // Whichever direction is running is stopped before the result is shown.
    send_card_command(st.direction == kSmpteOut ? kCmdStopOutput : kCmdStopInput);
    return finish_test(kTestSmpte, smpte_result_text(st));
}

}  // namespace hwtest
