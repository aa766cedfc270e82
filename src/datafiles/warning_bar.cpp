/*
 * Draws the loaders' warning bar. show_warning_bar first appends the text to warning_bar_texts and
 * echoes it, then paints the bar red through fill_warning_bar, centres the yellow text, and beeps;
 * with BarEnd::black it repaints the bar black and sets the drawing colour to red.
 */
#include "datafiles/warning_bar.h"

#include <algorithm>
#include <cstring>

#include "platform/colours.h"
#include "platform/graphics.h"
#include "platform/screen_text.h"
#include "datafiles/whole_files.h"
#include "ui/helpers.h"

namespace datafiles {

std::vector<std::string> warning_bar_texts;

void reset_warning_bar_globals() { warning_bar_texts.clear(); }

std::string missing_file_warning(const char* what, const std::string& path) {
    const std::string kind = not_a_file_text(path);
    // An empty kind from not_a_file_text means nothing holds the name, which gives NOT FOUND;
    // otherwise the text says what holds it.
    return std::string("WARNING : ") + what + (kind.empty() ? " NOT FOUND !" : " IS " + kind + " !");
}

namespace {

constexpr int kBarTop = 460;
constexpr int kBarBottom = 480;
constexpr int kScreenWidth = 640;
constexpr int16_t kTextY = 466;
constexpr int kCharWidth = 8;  // the 8 x 8 bitmap font of the loading screen
using namespace platform::colours;
constexpr int32_t kBeepHz = 400;

}  // namespace

void fill_warning_bar(int colour) {
    platform::_setfillstyle(platform::kSolidFill, colour);
    platform::_bar(0, kBarTop, kScreenWidth, kBarBottom);
}

void show_warning_bar(const char* text, uint32_t beep_ms, BarEnd end) {
    warning_bar_texts.emplace_back(text);
    // Said for whoever echoes the console without a screen, as it is drawn.
    platform::screen_says(text);
    fill_warning_bar(kRed);
    const int width = kCharWidth * static_cast<int>(std::strlen(text));
    // A 20-character text is 160 pixels wide, so x = (640 - 160) / 2 + 1 = 241; a text over 80
    // characters would go negative, so x is clamped at 0.
    const int x = std::max(0, (kScreenWidth - width) / 2 + 1);
    ui::draw_bitmap_text(static_cast<int16_t>(x), kTextY, kYellow, text);
    ui::beep(kBeepHz, beep_ms);
    if (end == BarEnd::black) {
        fill_warning_bar(kBlack);
        platform::_setcolor(kRed);
    }
}

}  // namespace datafiles
