/*
 * Draws the lower panel of the timecode screen: a frame, five transport buttons, the H/M/S/F digit
 * boxes or the MANUAL source's LAST/NEXT boxes, and a status line giving the list, sync source and
 * frame rate. draw_timecode_screen paints every part in that order, and the other functions redraw
 * a single part; each public drawing function returns at once while the screen is not open. All
 * positions are fixed pixel constants, and the manual panel shows the short texts of the last
 * fired event and the event after it.
 */
#include "sync/timecode_screen.h"

#include <array>
#include <cstdio>
#include <string_view>

#include "platform/fonts.h"
#include "platform/graphics.h"
#include "platform/screen_text.h"
#include "runtime/config_records.h"
#include "sync/commands.h"
#include "sync/sync_services.h"
#include "sync/timecode_clock.h"
#include "sync/timecode_display.h"
#include "sync/timecode_lists.h"
#include "sync/timecode_player.h"
#include "sync/timecode_texts.h"
#include "ui/helpers.h"

namespace synchro {

namespace {

namespace colour = tc_colour;

// The panel's outer box; the frame is drawn inside it starting 8 pixels below its top.
constexpr ScreenBox kPanel = {2, 343, 220, 453};
constexpr ScreenBox kStatusLine = {6, 412, 213, 424};
constexpr int16_t kLineTextSize = 3;  // 11 pixels high: inside a 13-pixel line
constexpr int16_t kFieldPadding = 2;

// Button n spans x 44n - 38 .. 44n - 7, y 356..367; its caption is centred
// over 34 pixels at y 359.
constexpr int16_t kButtonStep = 44;
// Button 1 spans x 6..37 and button 5 spans x 182..213.
constexpr int16_t kButtonLeft = 38;
constexpr int16_t kButtonRight = 7;
constexpr int16_t kButtonTop = 356;
constexpr int16_t kButtonBottom = 367;
constexpr int16_t kCaptionY = 359;
constexpr int16_t kCaptionSpan = 34;
constexpr int16_t kButtons = 5;
// Index 0 is unused, so button n reads its own caption directly.
constexpr std::array<const char*, kButtons + 1> kButtonCaptions = {"", "PLAY", "REC", "STOP", "EDIT", "MODE"};

// Digit box i (1..4) at x 52i - 45 .. 52i + 1, y 376..406, with a red label
// strip at its top left.
constexpr int16_t kDigitBoxStep = 52;
// Box 1 spans x 7..53 and box 4 spans x 163..209.
constexpr int16_t kDigitBoxLeft = 45;
constexpr int16_t kDigitBoxTop = 376;
constexpr int16_t kDigitBoxBottom = 406;
constexpr int16_t kLabelStripWidth = 8;
constexpr int16_t kLabelStripHeight = 9;
constexpr std::array<const char*, 5> kDigitLabels = {"", "H", "M", "S", "F"};

// The LAST/NEXT boxes, their red strips and captions.
constexpr std::array<ScreenBox, 2> kManualBoxes = {{{7, 376, 105, 406}, {111, 376, 209, 406}}};
// The red caption strips run along the bottom of the LAST and NEXT boxes.
constexpr int16_t kStripTop = 393;
constexpr int16_t kStripBottom = 405;
constexpr int16_t kLastCaptionX = 44;
constexpr int16_t kNextCaptionX = 148;
constexpr int16_t kCaptionRowY = 396;
// The short event texts sit near the top of the LAST and NEXT boxes, above the strips.
constexpr int16_t kShortTextY = 379;

bool manual_source() { return timecode_source == kTimecodeSourceManual; }

// The field is cleared even when the text is empty. The text is centred: a field at 7..105 (99
// pixels) with a 40-pixel text starts at x 36.
void draw_short_text(const ScreenBox& field, const std::string& text) {
    ui::fill_box(field.left, field.top, field.right, field.bottom, colour::kDarkGrey);
    if (text.empty()) return;
    use_line_font();
    const int width = platform::_textwidth(text);
    platform::_setcolor(colour::kLightCyan);
    platform::_outtextxy(field.left + (field.right - field.left + 1 - width) / 2, kShortTextY, text);
}

void draw_panel_frame() {
    ui::fill_box(kPanel.left, kPanel.top, kPanel.right, kPanel.bottom, colour::kBlack);
    platform::_setcolor(colour::kLightGrey);
    platform::_rectangle(kPanel.left + 1, kPanel.top + 8, kPanel.right - 1, kPanel.bottom - 1);
    ui::fill_box(kPanel.left + 2, kPanel.top + 9, kPanel.right - 2, kPanel.bottom - 2, colour::kDarkGrey);
}

}  // namespace

void use_line_font() { ui::set_text_style(platform::kSmallFont, platform::kHorizontalText, kLineTextSize); }

// A right of 0 makes the field exactly as wide as the text plus padding: x 6 with a 30-pixel text
// ends at 39, and 40 is returned as the next field's x. A cyan fill gets black text and any other
// fill gets white.
int16_t draw_line_field(const ScreenBox& line, int16_t x, int16_t right, int16_t fill, const char* text) {
    const int16_t end =
        right != 0 ? right : static_cast<int16_t>(x + platform::_textwidth(text) + 2 * kFieldPadding - 1);
    ui::fill_box(x, line.top, end, line.bottom, fill);
    platform::_setcolor(fill == colour::kCyan ? colour::kBlack : colour::kWhite);
    platform::_outtextxy(x + kFieldPadding, line.top + 1, text);
    return static_cast<int16_t>(end + 1);
}

void draw_transport_button(int16_t n, bool pressed) {
    if (!timecode_screen_open() || n < 1 || n > kButtons) return;
    const auto left = static_cast<int16_t>(kButtonStep * n - kButtonLeft);
    const auto right = static_cast<int16_t>(kButtonStep * n - kButtonRight);
    ui::fill_box(left, kButtonTop, right, kButtonBottom, pressed ? colour::kRed : colour::kLightGrey);
    const char* caption = kButtonCaptions[static_cast<size_t>(n)];
    // Captions are centred at 8 pixels per character, so a 4-letter caption starts 1 pixel in.
    const auto x = static_cast<int16_t>(left + (kCaptionSpan - 8 * static_cast<int>(std::string_view(caption).size())) / 2);
    ui::draw_bitmap_text(x, kCaptionY, pressed ? colour::kYellow : colour::kLightCyan, caption);
}

void draw_transport_panel() {
    if (!timecode_screen_open()) return;
    // The whole time area is cleared before the four boxes and their labels are drawn.
    ui::fill_box(kTimePanel.left, kTimePanel.top, kTimePanel.right, kTimePanel.bottom, colour::kDarkGrey);
    for (int16_t i = 1; i <= 4; ++i) {
        const auto left = static_cast<int16_t>(kDigitBoxStep * i - kDigitBoxLeft);
        const auto right = static_cast<int16_t>(kDigitBoxStep * i + 1);
        ui::fill_box(left, kDigitBoxTop, right, kDigitBoxBottom, colour::kBlack);
        ui::fill_box(left, kDigitBoxTop, static_cast<int16_t>(left + kLabelStripWidth),
                     static_cast<int16_t>(kDigitBoxTop + kLabelStripHeight), colour::kRed);
        ui::draw_small_text(static_cast<int16_t>(left + 2), static_cast<int16_t>(kDigitBoxTop + 1), colour::kYellow,
                            kDigitLabels[static_cast<size_t>(i)]);
    }
    // After the boxes are cleared, the digits are drawn again at display_time.
    forget_drawn_digits();
    draw_timecode_digits(display_time);
}

// The caption colour is supplied by the caller; the panel draw uses light grey.
void draw_manual_captions(int16_t caption_colour) {
    if (!timecode_screen_open()) return;
    for (const ScreenBox& box : kManualBoxes) ui::fill_box(box.left, kStripTop, box.right, kStripBottom, colour::kRed);
    ui::draw_bitmap_text(kLastCaptionX, kCaptionRowY, caption_colour, "LAST");
    ui::draw_bitmap_text(kNextCaptionX, kCaptionRowY, caption_colour, "NEXT");
}

void draw_manual_transport_panel() {
    if (!timecode_screen_open()) return;
    ui::fill_box(kTimePanel.left, kTimePanel.top, kTimePanel.right, kTimePanel.bottom, colour::kDarkGrey);
    for (const ScreenBox& box : kManualBoxes) ui::fill_box(box.left, box.top, box.right, box.bottom, colour::kBlack);
    draw_manual_captions(colour::kLightGrey);
    // Shows the last fired event and the one after it; while none has fired, last_event is 0 and
    // the LAST box stays blank.
    format_timecode_event_text(timecode_player.last_event, timecode_player.last_event + 1);
}

void redraw_timecode_transport() {
    if (manual_source()) {
        draw_manual_transport_panel();
    } else {
        draw_transport_panel();
    }
}

namespace {

struct HeaderFields {
    std::string name, source, rate;
};

// With no loaded list the name shows NONE, a source number outside 1..kTimecodeSources shows
// nothing, and MANUAL shows "/" as its rate.
HeaderFields header_fields() {
    HeaderFields f;
    f.name = runtime::current_list_name.empty() ? "NONE" : runtime::current_list_name;
    f.source = timecode_source >= 1 && timecode_source <= kTimecodeSources ? kTimecodeSourceNames[timecode_source]
                                                                          : std::string_view{};
    f.rate = manual_source() ? std::string_view("/") : timecode_rate_name();
    return f;
}

}  // namespace

void say_timecode_header() {
    if (!timecode_screen_open()) return;
    const HeaderFields f = header_fields();
    platform::screen_says("LIST: " + f.name + "  SYNC.: " + f.source + "  FR.: " + f.rate);
}

void draw_timecode_header(bool said) {
    if (!timecode_screen_open()) return;
    use_line_font();
    const auto [name, source, rate] = header_fields();
    int16_t x = draw_line_field(kStatusLine, kStatusLine.left, 0, colour::kBlue, "LIST:");
    x = draw_line_field(kStatusLine, x, 0, colour::kCyan, name.c_str());
    x = draw_line_field(kStatusLine, x, 0, colour::kBlue, "SYNC.:");
    x = draw_line_field(kStatusLine, x, 0, colour::kCyan, source.c_str());
    x = draw_line_field(kStatusLine, x, 0, colour::kBlue, "FR.:");
    // The rate field is stretched to the line's right edge only if the earlier fields left room;
    // otherwise it is not drawn.
    if (x <= kStatusLine.right) draw_line_field(kStatusLine, x, kStatusLine.right, colour::kCyan, rate.c_str());
    // The status line for an echo without the screen.
    if (said) say_timecode_header();
}

// The frame comes first, because the buttons, panel, header and clock are all drawn on top of it.
void draw_timecode_screen(bool header_said) {
    if (!timecode_screen_open()) return;
    draw_panel_frame();
    for (int16_t n = 1; n <= kButtons; ++n) draw_transport_button(n, false);
    redraw_timecode_transport();
    draw_timecode_header(header_said);
    draw_timecode_clock(true);
}

void format_timecode_event_text(int32_t previous, int32_t next) {
    // Indexes outside the list give an empty text, which leaves the box blank.
    const auto text_of = [](int32_t i) {
        if (i < 1 || i > timecode_list.count) return std::string();
        return std::string(format_event_short_text(event_text(timecode_event(i))).data());
    };
    if (!timecode_screen_open()) return;
    draw_short_text(kLastTextField, text_of(previous));
    draw_short_text(kNextTextField, text_of(next));
}

}  // namespace synchro
