// The text quandrix shows on its graphics screen, kept beside the pixels:
// each text where it was written, until something is drawn over it. Without
// a window quandrix prints the rows of its screen that changed, so a person
// at a terminal reads the menu, the questions and the results as the
// console's message line is printed.
//
// A row is the texts written at one height, left to right, each at its
// character column (x / 8) or one blank after the text before it. A word
// written downwards (a label strip) is one text, in the row of its first
// letter: the terminal shows it as the word, not as one letter a row.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace hwtest {

struct ShownText {
    int left = 0;
    int top = 0;
    int right = 0;   // past the last pixel
    int bottom = 0;  // past the last pixel
    std::string text;
};

// Writes the text on the screen in the current colour (_outtextxy) and
// keeps it, in place of every kept text it covers.
void draw_screen_text(int x, int y, std::string_view text);
// Writes a word downwards, one letter every step_y pixels from (x, y), and
// keeps it as one text that covers the column of its letters.
void draw_screen_text_downwards(int x, int y, int step_y, std::string_view word);
// Fills the rectangle (edges included) in the current fill style (_bar); the
// texts it touches are gone.
void fill_screen_area(int left, int top, int right, int bottom);
// The texts something else drew over (edges included) are gone.
void forget_screen_text(int left, int top, int right, int bottom);
// The texts that touch the rectangle, to put back with the pixels under it.
std::vector<ShownText> screen_text_in(int left, int top, int right, int bottom);
void put_back_screen_text(const std::vector<ShownText>& texts);

// The screen's rows of text, top to bottom.
std::vector<std::string> screen_text_rows();
// The rows whose text is not what it was at the last call (new or changed;
// a row gone prints nothing), top to bottom.
std::vector<std::string> screen_text_changes();

void reset_screen_text_globals();

}  // namespace hwtest
