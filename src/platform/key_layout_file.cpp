/*
 * Pulls signed decimal numbers out of the key layout's fixed character positions and reads the
 * layout text, bounded in size. Numbers that do not fit in int are clamped.
 */
#include "platform/key_layout_file.h"

#include <cctype>
#include <climits>

#include "platform/plain_files.h"

namespace platform {

std::optional<int> key_layout_number(std::string_view line, size_t position) {
    size_t i = position;
    while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i])) != 0) ++i;
    bool negative = false;
    if (i < line.size() && (line[i] == '+' || line[i] == '-')) {
        negative = line[i] == '-';
        ++i;
    }
    if (i >= line.size() || std::isdigit(static_cast<unsigned char>(line[i])) == 0) return std::nullopt;
    long long value = 0;
    for (; i < line.size() && std::isdigit(static_cast<unsigned char>(line[i])) != 0; ++i) {
        // Digits stop adding up once the value passes INT_MAX, so long long cannot overflow. For
        // example, "9999999999" stops at 9999999999 and is clamped to INT_MAX, while "-2147483648"
        // negates to exactly INT_MIN.
        if (value <= INT_MAX) value = value * 10 + (line[i] - '0');
    }
    if (negative) value = -value;
    if (value > INT_MAX) return INT_MAX;
    if (value < INT_MIN) return INT_MIN;
    return static_cast<int>(value);
}

std::string read_key_layout_file(const std::filesystem::path& path) {
    // Only the text is kept; the read's result and whether the text was cut are dropped.
    return read_plain_file(path, kKeyLayoutMaxBytes).text;
}

}  // namespace platform
