/*
 * Reads a key-layout description and writes it out as a fixed-column text file with CRLF line
 * endings. build_keyboard_config runs parse_key_layout and then format_keyboard_config.
 * parse_key_layout splits the description into token lines, hands the one unquoted second_led line
 * to parse_offsets and every other line to parse_key, and uses one Taken record to catch
 * duplicates across lines. The result reaches the caller only when every line passes.
 */
#include "programdir/key_layout_gen.h"

#include <array>
#include <optional>
#include <utility>

#include "programdir/description.h"

namespace progdir {

namespace {

// Byte offsets of the fields of line 13 and of the key lines.
constexpr size_t kFieldWidthFirst = 32;  // from byte 1 to byte 33
constexpr size_t kFieldWidth = 16;       // from 33 to 49 and from 49 to 65
constexpr size_t kMaxNameChars = 60;     // keeps the name lines short of the 99 the console reads

constexpr std::array<const char*, 12> kHeaderLines = {
    "BRAVINOX KEY LAYOUT",
    "Key matrix positions, key LEDs and small-console codes of the console.",
    "",
    "Lines 1 to 12 and 14 to 17 are free text. Line 13 holds the offsets from",
    "a key's first-colour LED to its second-colour LED: the column offset at",
    "byte 1, the row offset at byte 33.",
    "From line 18 every even line is a key: key code at byte 1, matrix and LED",
    "column at byte 33, row at byte 49, small-console code at byte 65. The odd",
    "lines between the keys name them.",
    "",
    "",
    " LED COLUMN OFFSET               LED ROW OFFSET",
};
constexpr std::array<const char*, 3> kKeyHeadingLines = {
    "",
    " KEY                             COLUMN          ROW             EXTERNAL",
    "",
};

// Pads short text with spaces but never cuts long text, so a field wider than its width pushes
// every later field right.
std::string pad(const std::string& text, size_t width) {
    std::string out = text;
    if (out.size() < width) out.append(width - out.size(), ' ');
    return out;
}

// Removes only trailing spaces, so empty trailing fields leave no padding behind.
std::string trim_right(std::string text) {
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

// The leading space puts the first field at byte 1. For code "7" and column "3", the line is " 7"
// plus 31 spaces, so "3" lands at byte 33.
std::string fields_line(const std::string& first, const std::string& second, const std::string& third,
                        const std::string& fourth) {
    // Appended field by field: " " + a temporary string inserts in front of
    // it, where GCC 12's optimiser warns of an overlap that cannot happen.
    std::string line = " ";
    line += pad(first, kFieldWidthFirst);
    line += pad(second, kFieldWidth);
    line += pad(third, kFieldWidth);
    line += fourth;
    return trim_right(std::move(line));
}

// An index past the end gives nullopt, just like a token that is not a number, so callers need
// only one check.
std::optional<long> number_in(const std::vector<Token>& tokens, size_t i) {
    return i < tokens.size() ? parse_integer(tokens[i]) : std::nullopt;
}

std::string parse_offsets(const DescriptionLine& line, KeyLayout& layout) {
    const std::vector<Token>& t = line.tokens;
    // Needs exactly five tokens. Token 0 is already known to be second_led, so "second_led column
    // 1 row -2" passes.
    if (t.size() != 5 || t[1].text != "column" || t[3].text != "row") {
        return "write the offsets as: second_led column <n> row <n>";
    }
    const std::optional<long> column = number_in(t, 2);
    const std::optional<long> row = number_in(t, 4);
    // Both bounds are inclusive, so offsets may be negative, down to minus the grid size.
    if (!column || !row || *column < -kLayoutColumns || *column > kLayoutColumns || *row < -kLayoutRows ||
        *row > kLayoutRows) {
        return "an LED offset must be a small number";
    }
    layout.led_column_offset = static_cast<int>(*column);
    layout.led_row_offset = static_cast<int>(*row);
    return {};
}

// Records which key codes, column/row cells and external codes earlier lines have used.
struct Taken {
    std::array<bool, kLayoutKeyCodes> codes{};
    std::array<std::array<bool, kLayoutRows>, kLayoutColumns> positions{};
    std::array<bool, kLayoutExternalCodes> externals{};
};

std::string parse_key(const DescriptionLine& line, KeyLayout& layout, Taken& taken) {
    const std::vector<Token>& t = line.tokens;
    if (t.size() < 5) return "a key takes a code, a column, a row, an external code and a name";
    const std::optional<long> code = number_in(t, 0);
    const std::optional<long> column = number_in(t, 1);
    const std::optional<long> row = number_in(t, 2);
    if (!code || *code < 1 || *code >= kLayoutKeyCodes) return "a key code must be 1 to 519";
    if (!column || *column < 0 || *column >= kLayoutColumns) return "a column must be 0 to 99";
    if (!row || *row < 0 || *row >= kLayoutRows) return "a row must be 0 to 15";
    long external = 0;
    // An unquoted "-" means no external code, stored as 0. That is why a given code must start at
    // 1. A quoted "-" is parsed as a number instead.
    if (t[3].text != "-" || t[3].quoted) {
        const std::optional<long> value = number_in(t, 3);
        if (!value || *value < 1 || *value >= kLayoutExternalCodes) return "an external code must be 1 to 199 or -";
        external = *value;
    }
    // All three duplicate checks run before any mark is set. A repeated code is reported ahead of
    // a shared cell.
    if (taken.codes[static_cast<size_t>(*code)]) return "key " + std::to_string(*code) + " is given twice";
    if (taken.positions[static_cast<size_t>(*column)][static_cast<size_t>(*row)]) {
        return "column " + std::to_string(*column) + " row " + std::to_string(*row) + " holds two keys";
    }
    if (external != 0 && taken.externals[static_cast<size_t>(external)]) {
        return "external code " + std::to_string(external) + " is given twice";
    }
    taken.codes[static_cast<size_t>(*code)] = true;
    taken.positions[static_cast<size_t>(*column)][static_cast<size_t>(*row)] = true;
    if (external != 0) taken.externals[static_cast<size_t>(external)] = true;

    KeyEntry key;
    key.code = static_cast<int>(*code);
    key.column = static_cast<int>(*column);
    key.row = static_cast<int>(*row);
    key.external = static_cast<int>(external);
    // The name is every token from index 4 on, joined by single spaces.
    for (size_t i = 4; i < t.size(); ++i) {
        if (!key.name.empty()) key.name += ' ';
        key.name += t[i].text;
    }
    // The length is checked after the Taken marks are set. This does no harm, because a failed
    // line ends the whole parse.
    if (key.name.size() > kMaxNameChars) return "a key name holds at most " + std::to_string(kMaxNameChars) + " characters";
    layout.keys.push_back(std::move(key));
    return {};
}

}  // namespace

bool parse_key_layout(std::string_view description, KeyLayout& layout, std::string& error) {
    std::vector<DescriptionLine> lines;
    if (!split_description(description, lines, error)) return false;
    KeyLayout out;
    Taken taken;
    bool offsets_given = false;
    for (const DescriptionLine& line : lines) {
        std::string problem;
        // A quoted second_led is not an offsets line and is read as a key.
        if (line.tokens.front().text == "second_led" && !line.tokens.front().quoted) {
            // A second offsets line is refused even if its values match the first. Without any
            // offsets line, the offsets keep KeyLayout's initial values.
            problem = offsets_given ? "the LED offsets are given twice" : parse_offsets(line, out);
            offsets_given = true;
        } else {
            problem = parse_key(line, out, taken);
        }
        if (!problem.empty()) {
            error = line_error(line.number, problem);
            return false;
        }
    }
    // On failure the caller's layout is left untouched and only error is set, with the failing
    // line's number.
    layout = std::move(out);
    return true;
}

std::string format_keyboard_config(const KeyLayout& layout) {
    std::vector<std::string> lines(kHeaderLines.begin(), kHeaderLines.end());
    lines.push_back(fields_line(std::to_string(layout.led_column_offset), std::to_string(layout.led_row_offset), "", ""));
    lines.insert(lines.end(), kKeyHeadingLines.begin(), kKeyHeadingLines.end());
    // Each key: its name on an odd line, its fields on the even line below.
    for (const KeyEntry& key : layout.keys) {
        lines.push_back("  " + key.name);
        // Keys are written in input order. An external code of 0 becomes an empty field, which
        // trim_right then drops.
        lines.push_back(fields_line(std::to_string(key.code), std::to_string(key.column), std::to_string(key.row),
                                    key.external != 0 ? std::to_string(key.external) : ""));
    }
    std::string text;
    // Every line ends in CRLF, the last line included.
    for (const std::string& line : lines) text += line + "\r\n";
    return text;
}

// On failure text is left unchanged.
bool build_keyboard_config(std::string_view description, std::string& text, std::string& error) {
    KeyLayout layout;
    if (!parse_key_layout(description, layout, error)) return false;
    text = format_keyboard_config(layout);
    return true;
}

}  // namespace progdir
