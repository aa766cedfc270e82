/*
 * Keeps the machine's 80 x 25 text screen and its keyboard queue, and carries the conio console
 * calls and the program's standard output on them. Each write goes through write_formatted and
 * write_text to write_character, which lays bytes at the cursor and wraps or scrolls as needed.
 * The Writer value decides whether a character also takes the current attribute, and whether "\n"
 * returns to column 1. Each change the host should redraw bumps revision. Keys enter a ring buffer
 * through push_key, leave through getch, and render_ansi turns the cells into terminal text.
 */
#include "platform/text_screen.h"

#include <cstdarg>
#include <cstdio>
#include <string>

#include "platform/machine.h"

namespace platform {

namespace {

constexpr uint8_t kIntensityBit = 0x08;
// Output longer than this is formatted a second time into a std::string sized to its length.
constexpr size_t kFormatBufferSize = 2048;  // more than a whole screen

// How a character written to the screen is laid down.
enum class Writer {
    conio,    // current attribute; "\n" moves down only
    console,  // cell attribute kept; "\n" is a new line at column 1
};

TextScreen& screen() { return machine().text; }

bool on_screen(int column, int row) {
    return column >= 1 && column <= kTextColumns && row >= 1 && row <= kTextRows;
}

// Row-major and 1-based, so it needs on_screen coordinates: (1,2) gives 80 and (80,25) gives 1999.
size_t cell_index(int column, int row) {
    return static_cast<size_t>((row - 1) * kTextColumns + (column - 1));
}

// Only the attribute setters leave revision alone, since a new attribute shows nothing until the
// next write.
void changed(TextScreen& s) { ++s.revision; }

void fill_cells(TextScreen& s, size_t first, size_t count, uint8_t attribute) {
    // The loop stops at the end of the array, so a count past the last cell is cut short.
    for (size_t i = first; i < first + count && i < s.cells.size(); ++i) {
        s.cells[i] = TextCell{' ', attribute};
    }
}

void scroll_up(TextScreen& s, uint8_t attribute) {
    // Each cell takes the one a row below it, which stops before the last row, and that row is
    // then blanked.
    for (size_t i = 0; i + kTextColumns < s.cells.size(); ++i) {
        s.cells[i] = s.cells[i + kTextColumns];
    }
    fill_cells(s, s.cells.size() - kTextColumns, kTextColumns, attribute);
}

// On row 25 the cursor stays put and the text scrolls up under it.
void line_feed(TextScreen& s, uint8_t scroll_attribute) {
    if (s.cursor_y < kTextRows) {
        ++s.cursor_y;
    } else {
        scroll_up(s, scroll_attribute);
    }
}

void write_character(TextScreen& s, uint8_t c, Writer writer) {
    // A cursor off the screen is sent home first, so cell_index cannot leave the array.
    if (!on_screen(s.cursor_x, s.cursor_y)) {
        s.cursor_x = 1;
        s.cursor_y = 1;
    }
    // A conio scroll blanks the new row in the current attribute, while a console scroll uses the
    // normal grey on black.
    const uint8_t scroll_attribute = writer == Writer::conio ? s.attribute : kNormalTextAttribute;
    switch (c) {
        // A bell changes no cell and no cursor, though revision still moves.
        case '\a':
            break;
        case '\b':
            if (s.cursor_x > 1) --s.cursor_x;
            break;
        case '\r':
            s.cursor_x = 1;
            break;
        case '\n':
            if (writer == Writer::console) s.cursor_x = 1;
            line_feed(s, scroll_attribute);
            break;
        default: {
            TextCell& cell = s.cells[cell_index(s.cursor_x, s.cursor_y)];
            cell.character = c;
            // A console write keeps whatever attribute the cell already had.
            if (writer == Writer::conio) cell.attribute = s.attribute;
            // A character written in column 80 takes x to 81, which becomes column 1 on the next
            // line and may scroll the screen.
            if (++s.cursor_x > kTextColumns) {
                s.cursor_x = 1;
                line_feed(s, scroll_attribute);
            }
            break;
        }
    }
    changed(s);
}

int write_text(const char* text, size_t length, Writer writer) {
    TextScreen& s = screen();
    for (size_t i = 0; i < length; ++i) write_character(s, static_cast<uint8_t>(text[i]), writer);
    // The count includes control characters, even those that changed nothing.
    return static_cast<int>(length);
}

int write_formatted(Writer writer, const char* format, va_list args) {
    if (format == nullptr) return 0;
    std::array<char, kFormatBufferSize> buffer{};
    va_list again;
    // The first vsnprintf uses up args, so the copy is kept for a second pass in case the text
    // does not fit.
    va_copy(again, args);
    const int length = std::vsnprintf(buffer.data(), buffer.size(), format, args);
    if (length < 0) {
        va_end(again);
        return -1;
    }
    // A length of 2047 still fits with its terminator, while 2048 needs the 2049-byte string
    // below.
    if (static_cast<size_t>(length) < buffer.size()) {
        va_end(again);
        return write_text(buffer.data(), static_cast<size_t>(length), writer);
    }
    std::string long_text(static_cast<size_t>(length) + 1, '\0');
    std::vsnprintf(long_text.data(), long_text.size(), format, again);
    va_end(again);
    return write_text(long_text.data(), static_cast<size_t>(length), writer);
}

void reset_screen(TextScreen& s) {
    fill_cells(s, 0, s.cells.size(), kNormalTextAttribute);
    s.attribute = kNormalTextAttribute;
    s.cursor_x = 1;
    s.cursor_y = 1;
    s.cursor_shape = kCursorNormal;
    changed(s);
}

// VGA colour order (blue first) to the ANSI order (red first).
constexpr std::array<int, 8> kAnsiColour = {0, 4, 2, 6, 1, 5, 3, 7};

// For example, 0x1E has foreground 14, so intensity gives 90 plus kAnsiColour[6]=3, which is 93;
// background 1 gives 40 plus 4, which is 44.
void append_sgr(std::string& out, uint8_t attribute) {
    const int foreground = attribute & 0x0F;
    const int background = (attribute >> 4) & 0x07;
    const int fg_code = (foreground & kIntensityBit ? 90 : 30) + kAnsiColour[foreground & 0x07];
    const int bg_code = 40 + kAnsiColour[background];
    out += "\x1b[0;" + std::to_string(fg_code) + ";" + std::to_string(bg_code) + "m";
}

}  // namespace

bool TextScreen::push_key(uint8_t character) {
    if (key_count >= kKeyQueueSize) return false;
    // The tail sits key_count places after key_head, wrapped at 256.
    keys[static_cast<size_t>(key_head + key_count) % keys.size()] = character;
    ++key_count;
    return true;
}

bool TextScreen::push_extended_key(uint8_t code) {
    // Both bytes must fit, so at most 254 keys may already wait; the two push_key calls cannot
    // then fail.
    if (key_count > kKeyQueueSize - 2) return false;
    push_key(0);
    push_key(code);
    return true;
}

std::string TextScreen::row_text(int row, bool keep_trailing_blanks) const {
    if (row < 1 || row > kTextRows) return {};
    std::string text(kTextColumns, ' ');
    for (int column = 1; column <= kTextColumns; ++column) {
        text[static_cast<size_t>(column - 1)] = static_cast<char>(cells[cell_index(column, row)].character);
    }
    if (!keep_trailing_blanks) {
        const size_t end = text.find_last_not_of(' ');
        // A row of blanks gives "".
        text.resize(end == std::string::npos ? 0 : end + 1);
    }
    return text;
}

uint8_t TextScreen::character_at(int column, int row) const {
    return on_screen(column, row) ? cells[cell_index(column, row)].character : 0;
}

uint8_t TextScreen::attribute_at(int column, int row) const {
    return on_screen(column, row) ? cells[cell_index(column, row)].attribute : 0;
}

std::string TextScreen::render_ansi() const {
    std::string out = "\x1b[?25l\x1b[H";
    for (int row = 1; row <= kTextRows; ++row) {
        // Each row ends with a reset, so -1 forces a colour code at the row's first cell.
        int last_attribute = -1;
        for (int column = 1; column <= kTextColumns; ++column) {
            const TextCell& cell = cells[cell_index(column, row)];
            if (cell.attribute != last_attribute) {
                append_sgr(out, cell.attribute);
                last_attribute = cell.attribute;
            }
            // Only printable ASCII goes to the terminal; anything else shows as a blank.
            const bool printable = cell.character >= 0x20 && cell.character < 0x7F;
            out += printable ? static_cast<char>(cell.character) : ' ';
        }
        out += "\x1b[0m";
        // No line break follows row 25, so the terminal does not scroll.
        if (row < kTextRows) out += "\r\n";
    }
    out += "\x1b[" + std::to_string(cursor_y) + ";" + std::to_string(cursor_x) + "H";
    if (cursor_shape != kCursorHidden) out += "\x1b[?25h";
    return out;
}

void clrscr() {
    TextScreen& s = screen();
    fill_cells(s, 0, s.cells.size(), s.attribute);
    s.cursor_x = 1;
    s.cursor_y = 1;
    changed(s);
}

void gotoxy(int x, int y) {
    if (!on_screen(x, y)) return;
    TextScreen& s = screen();
    s.cursor_x = x;
    s.cursor_y = y;
    changed(s);
}

void textcolor(int colour) {
    if (colour < 0 || colour > 15) return;
    TextScreen& s = screen();
    // Keeps bits 4-6 and drops bit 7; for example, 0x17 with colour 12 becomes 0x1C.
    s.attribute = static_cast<uint8_t>((s.attribute & 0x70) | colour);
}

void textbackground(int colour) {
    if (colour < 0 || colour > 7) return;
    TextScreen& s = screen();
    s.attribute = static_cast<uint8_t>((s.attribute & 0x0F) | (colour << 4));
}

void highvideo() { screen().attribute |= kIntensityBit; }

// This resets the background as well, not only the intensity.
void normvideo() { screen().attribute = kNormalTextAttribute; }

void _setcursortype(int shape) {
    if (shape != kCursorHidden && shape != kCursorSolid && shape != kCursorNormal) return;
    TextScreen& s = screen();
    s.cursor_shape = shape;
    changed(s);
}

void textmode(int mode) {
    // kTextModeLast applies the current mode again, which still clears the screen.
    if (mode == kTextModeLast) mode = screen().mode;
    if (mode != kTextModeBw80 && mode != kTextModeColour80) return;
    TextScreen& s = screen();
    s.mode = mode;
    reset_screen(s);
}

int cprintf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    const int written = write_formatted(Writer::conio, format, args);
    va_end(args);
    return written;
}

int cputs(const char* text) {
    if (text == nullptr) return 0;
    size_t length = 0;
    while (text[length] != '\0') ++length;
    write_text(text, length, Writer::conio);
    // Returns the last byte as unsigned, or 0 for an empty string.
    return length == 0 ? 0 : static_cast<uint8_t>(text[length - 1]);
}

int putch(int character) {
    const char c = static_cast<char>(character);
    write_text(&c, 1, Writer::conio);
    return static_cast<uint8_t>(c);
}

int kbhit() { return screen().key_count > 0 ? 1 : 0; }

int keys_waiting() { return screen().key_count; }

int getch() {
    while (screen().key_count == 0) idle_poll();
    const Machine& m = machine();
    // The hook runs before the key leaves the queue, so it still sees the key counted.
    if (m.hooks.key_taken != nullptr) m.hooks.key_taken(m.hooks.context);
    TextScreen& s = screen();
    // key_head is taken modulo the size again before use, so the stored value stays within 0..255.
    const size_t head = static_cast<size_t>(s.key_head) % s.keys.size();
    const uint8_t key = s.keys[head];
    s.key_head = static_cast<int>((head + 1) % s.keys.size());
    --s.key_count;
    return key;
}

int wherex() { return screen().cursor_x; }

int wherey() { return screen().cursor_y; }

int stdout_printf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    const int written = write_formatted(Writer::console, format, args);
    va_end(args);
    return written;
}

int stdout_puts(const char* text) {
    // A null pointer gives -1 and writes nothing; any other text gives 1, even an empty string.
    if (text == nullptr) return -1;
    size_t length = 0;
    while (text[length] != '\0') ++length;
    write_text(text, length, Writer::console);
    // The added "\n" goes through the console writer, so it also returns the cursor to column 1.
    write_text("\n", 1, Writer::console);
    return 1;
}

}  // namespace platform
