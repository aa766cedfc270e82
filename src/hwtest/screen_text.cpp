/*
 * Keeps a list of the texts drawn through these functions, each with its pixel rectangle, so the
 * screen can be read back as rows of plain text. Every draw, fill or forget first drops the kept
 * texts its rectangle touches, so the list holds only what is still visible. screen_text_in and
 * put_back_screen_text save entries and restore them next to saved pixels. rows_by_top turns the
 * list into one string per text height, and screen_text_changes compares those strings with the
 * rows it saw at its previous call.
 */
#include "hwtest/screen_text.h"

#include <algorithm>
#include <map>

#include "platform/graphics.h"

namespace hwtest {

namespace {

constexpr int kColumnPixels = 8;

// Kept texts in drawing order; keep_text and put_back_screen_text remove whatever a new entry
// overlaps, so no two kept texts overlap.
std::vector<ShownText> shown;
std::map<int, std::string> rows_at_last_look;  // by the row's top

// The text's right and bottom are exclusive while the rectangle's edges are inclusive, so callers
// passing a text's own rectangle subtract 1 from its right and bottom.
bool touches(const ShownText& t, int left, int top, int right, int bottom) {
    return t.left <= right && left < t.right && t.top <= bottom && top < t.bottom;
}

std::map<int, std::string> rows_by_top() {
    std::vector<const ShownText*> order;
    for (const ShownText& t : shown) order.push_back(&t);
    std::sort(order.begin(), order.end(), [](const ShownText* a, const ShownText* b) {
        return a->top != b->top ? a->top < b->top : a->left < b->left;
    });
    std::map<int, std::string> rows;
    for (const ShownText* t : order) {
        std::string& row = rows[t->top];
        // Example: "AB" at x 16 and "C" at x 24 share a top; "AB" starts at column 2, giving "
        // AB", then "C" wants column 3 but must stand one blank past size 4, so it goes at 5: "
        // AB C", trimmed to "AB C".
        const size_t column = static_cast<size_t>(std::max(0, t->left / kColumnPixels));
        if (row.empty()) {
            row.assign(column, ' ');
        } else {
            row.resize(std::max(column, row.size() + 1), ' ');
        }
        row += t->text;
    }
    // Leading and trailing blanks are cut and rows left empty are dropped, so a row made only of
    // blank texts never prints.
    for (auto& [top, row] : rows) {
        const size_t first = row.find_first_not_of(' ');
        const size_t last = row.find_last_not_of(' ');
        row = first == std::string::npos ? std::string() : row.substr(first, last - first + 1);
    }
    std::erase_if(rows, [](const auto& entry) { return entry.second.empty(); });
    return rows;
}

// Keeps a text just written, in place of every kept text it covers.
void keep_text(ShownText t) {
    std::erase_if(shown, [&](const ShownText& s) { return touches(s, t.left, t.top, t.right - 1, t.bottom - 1); });
    // An empty text still clears what it covers but is not kept.
    if (!t.text.empty()) shown.push_back(std::move(t));
}

}  // namespace

void draw_screen_text(int x, int y, std::string_view text) {
    platform::_outtextxy(x, y, text);
    keep_text(ShownText{x, y, x + platform::_textwidth(text), y + platform::_textheight(text), std::string(text)});
}

void draw_screen_text_downwards(int x, int y, int step_y, std::string_view word) {
    // right and bottom start at x and y and grow with each letter drawn; an empty word keeps
    // nothing.
    ShownText t{x, y, x, y, std::string(word)};
    for (size_t i = 0; i < word.size(); ++i) {
        const std::string_view letter = word.substr(i, 1);
        const int top = y + step_y * static_cast<int>(i);
        platform::_outtextxy(x, top, letter);
        t.right = std::max(t.right, x + platform::_textwidth(letter));
        t.bottom = top + platform::_textheight(letter);
    }
    keep_text(std::move(t));
}

void fill_screen_area(int left, int top, int right, int bottom) {
    platform::_bar(left, top, right, bottom);
    forget_screen_text(left, top, right, bottom);
}

void forget_screen_text(int left, int top, int right, int bottom) {
    std::erase_if(shown, [&](const ShownText& s) { return touches(s, left, top, right, bottom); });
}

std::vector<ShownText> screen_text_in(int left, int top, int right, int bottom) {
    std::vector<ShownText> texts;
    for (const ShownText& s : shown) {
        if (touches(s, left, top, right, bottom)) texts.push_back(s);
    }
    return texts;
}

void put_back_screen_text(const std::vector<ShownText>& texts) {
    for (const ShownText& t : texts) {
        // Each restored text replaces what it covers, so where listed texts overlap, the later one
        // stays.
        forget_screen_text(t.left, t.top, t.right - 1, t.bottom - 1);
        shown.push_back(t);
    }
}

std::vector<std::string> screen_text_rows() {
    std::vector<std::string> rows;
    for (auto& [top, row] : rows_by_top()) rows.push_back(row);
    return rows;
}

std::vector<std::string> screen_text_changes() {
    std::map<int, std::string> rows = rows_by_top();
    std::vector<std::string> changed;
    for (const auto& [top, row] : rows) {
        const auto before = rows_at_last_look.find(top);
        // A row gone since the last call is not reported, and the stored rows are replaced whole,
        // so a row that comes back is reported as new.
        if (before == rows_at_last_look.end() || before->second != row) changed.push_back(row);
    }
    rows_at_last_look = std::move(rows);
    return changed;
}

void reset_screen_text_globals() {
    shown.clear();
    rows_at_last_look.clear();
}

}  // namespace hwtest
