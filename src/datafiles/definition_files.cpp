#include "datafiles/definition_files.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <optional>
#include <string_view>

#include "datafiles/load_report.h"
#include "datafiles/warning_bar.h"
#include "datafiles/whole_files.h"
#include "platform/dos_files.h"
#include "platform/plain_files.h"
#include "sync/midi_events.h"
#include "sync/sync_services.h"
#include "ui/entry_dialogs.h"

namespace datafiles {

std::array<EffectMacro, kEffectMacros + 1> effect_macro_table{};
std::vector<std::string> definition_messages;

namespace {

bool macro_file_read = false;
bool midi_statuses_read = false;
bool soundin_read = false;

constexpr size_t kLongestLine = 99;        // characters, without the line end
constexpr size_t kLongestMacroWord = 20;
constexpr size_t kMostMacroWords = 15;
constexpr size_t kMacroNameChars = 8;
constexpr int kLongestMessageLength = 3;   // bytes of a MIDI message, status included
constexpr uint32_t kMissingFile_ms = 4000;
constexpr char kCtrlZ = 0x1A;              // ends a DOS text file

// ------------------------------------------------------------------ text lines

bool is_blank(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; });
}

struct TextLine {
    int number = 0;     // 1-based
    std::string text;   // without its line end
    bool ended = true;  // false for a last line that has no line end
};

// The lines of a text file, whether they end in CR LF or LF; the last needs
// no line end and a Ctrl-Z ends the file. Nothing when it does not open.
// Only the first max_bytes are read (what lies past them is named once).
// A line keeps no more characters than tell it is too long, and a blank line
// that is not too long, which every reader passes over, is not kept.
std::optional<std::vector<TextLine>> read_text_lines(const std::string& path, size_t max_bytes) {
    FILE* file = platform::dos_fopen(path.c_str(), "rb");
    if (file == nullptr) return std::nullopt;
    bool cut = false;
    std::string bytes = platform::read_at_most(file, max_bytes, cut);
    std::fclose(file);
    if (cut) report_file_or_say(path, read_to_first_text(max_bytes), "");
    const std::string_view text = std::string_view(bytes).substr(0, bytes.find(kCtrlZ));

    std::vector<TextLine> lines;
    size_t start = 0;
    for (int number = 1; start < text.size(); ++number) {
        size_t end = text.find('\n', start);
        const bool ended = end != std::string_view::npos;
        if (!ended) end = text.size();
        std::string_view line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        start = end + 1;
        if (line.size() <= kLongestLine && is_blank(line)) continue;
        lines.push_back({number, std::string(line.substr(0, kLongestLine + 1)), ended});
    }
    return lines;
}

// A line longer than the 99 characters a line of these files holds.
bool too_long(const TextLine& line) { return line.text.size() > kLongestLine; }

std::vector<std::string> split_words(std::string_view text) {
    std::vector<std::string> words;
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])) != 0) ++i;
        const size_t start = i;
        while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])) == 0) ++i;
        if (i > start) words.emplace_back(text.substr(start, i - start));
    }
    return words;
}

// A whole word as a number in the base; nothing for anything else (a sign is
// allowed, a value beyond the int range saturates).
std::optional<long> parse_number(std::string_view word, int base) {
    size_t i = 0;
    bool negative = false;
    if (i < word.size() && (word[i] == '+' || word[i] == '-')) negative = word[i++] == '-';
    if (base == 16 && word.size() >= i + 2 && word[i] == '0' && (word[i + 1] == 'x' || word[i + 1] == 'X')) i += 2;
    if (i == word.size()) return std::nullopt;
    long value = 0;
    for (; i < word.size(); ++i) {
        const int c = std::toupper(static_cast<unsigned char>(word[i]));
        int digit = 0;
        if (c >= '0' && c <= '9') {
            digit = c - '0';
        } else if (base == 16 && c >= 'A' && c <= 'F') {
            digit = c - 'A' + 10;
        } else {
            return std::nullopt;
        }
        value = std::min<long>(value * base + digit, 1L << 30);
    }
    return negative ? -value : value;
}

// A line read field by field as a formatted scan reads it: a number is
// taken from its leading digits and what follows them is left for the next
// field ("5x" gives 5, then "x"); a field that cannot be read ends the scan,
// and it and every field after it give nothing.
class LineScanner {
public:
    explicit LineScanner(std::string_view text) : text_(text) {}

    // A word up to the next blank.
    std::optional<std::string> word() {
        skip_blanks();
        const size_t start = at_;
        while (at_ < text_.size() && !is_blank_char(text_[at_])) ++at_;
        if (at_ == start) return fail<std::string>();
        return std::string(text_.substr(start, at_ - start));
    }

    // A number in the base (a sign first, in base 16 also "0x"); beyond the
    // int range it saturates.
    std::optional<long> number(int base) {
        skip_blanks();
        bool negative = false;
        if (at_ < text_.size() && (text_[at_] == '+' || text_[at_] == '-')) negative = text_[at_++] == '-';
        const bool hex_prefix = base == 16 && at_ + 2 < text_.size() && text_[at_] == '0' &&
                                (text_[at_ + 1] == 'x' || text_[at_ + 1] == 'X') && digit_of(text_[at_ + 2], base);
        if (hex_prefix) {
            at_ += 2;
        }
        long value = 0;
        const size_t start = at_;
        for (; at_ < text_.size(); ++at_) {
            const std::optional<int> digit = digit_of(text_[at_], base);
            if (!digit) break;
            value = std::min<long>(value * base + *digit, 1L << 30);
        }
        if (at_ == start) return fail<long>();
        return negative ? -value : value;
    }

private:
    static bool is_blank_char(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }
    static std::optional<int> digit_of(char c, int base) {
        const int u = std::toupper(static_cast<unsigned char>(c));
        if (u >= '0' && u <= '9') return u - '0';
        if (base == 16 && u >= 'A' && u <= 'F') return u - 'A' + 10;
        return std::nullopt;
    }
    void skip_blanks() {
        while (!stopped_ && at_ < text_.size() && is_blank_char(text_[at_])) ++at_;
    }
    template <typename T>
    std::optional<T> fail() {
        stopped_ = true;
        at_ = text_.size();
        return std::nullopt;
    }

    std::string_view text_;
    size_t at_ = 0;
    bool stopped_ = false;
};

std::string upper(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// ------------------------------------------------------------------ macros

void clear_macro_table() {
    effect_macro_table = {};
    for (EffectMacro& macro : effect_macro_table) {
        macro.figure.fill(kMacroNotSet);
        for (auto& block : macro.functions) block.fill(kMacroNotSet);
    }
}

void set_name(std::array<char, kMacroNameBytes>& field, const std::string& word) {
    field = {};
    const std::string name = word.substr(0, kMacroNameChars);
    std::copy(name.begin(), name.end(), field.begin());
}

// A macro head as "%10s %d %10s %10s" scans it: a field of at most 10
// characters ends at a space or after its tenth character (the rest of a
// longer word is the next field), the number is a sign and digits, and the
// scan stops at the first field it cannot take.
struct MacroHead {
    std::string keyword;
    std::optional<long> number;
    std::string name1;
    std::string name2;
};

constexpr size_t kHeadFieldChars = 10;

bool is_space(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

std::string scan_word(std::string_view text, size_t& at) {
    while (at < text.size() && is_space(text[at])) ++at;
    const size_t start = at;
    while (at < text.size() && at - start < kHeadFieldChars && !is_space(text[at])) ++at;
    return std::string(text.substr(start, at - start));
}

std::optional<long> scan_number(std::string_view text, size_t& at) {
    while (at < text.size() && is_space(text[at])) ++at;
    size_t i = at;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    const size_t digits = i;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])) != 0) ++i;
    if (i == digits) return std::nullopt;
    const std::optional<long> value = parse_number(text.substr(at, i - at), 10);
    at = i;
    return value;
}

MacroHead scan_macro_head(std::string_view text) {
    MacroHead head;
    size_t at = 0;
    head.keyword = scan_word(text, at);
    if (head.keyword.empty()) return head;
    head.number = scan_number(text, at);
    if (!head.number) return head;
    head.name1 = scan_word(text, at);
    head.name2 = scan_word(text, at);
    return head;
}

// NAME=value words after the keyword, each against a block of parameters.
// The value is read as a typed number is: its leading digits, 0 when there
// are none ("SPEED=5X" gives 5, "SPEED=" gives 0). A word past the
// fifteenth, one without "=", an unlisted name or a value out of range is
// passed over without a word: the file is the maker's list of ready-made
// effects, read as it stands.
template <size_t N>
void take_parameters(const std::vector<std::string>& words, std::array<uint16_t, N>& block,
                     const std::array<const char*, N>& names, const std::array<uint16_t, N>& maxima) {
    for (size_t w = 1; w < words.size() && w < kMostMacroWords; ++w) {
        const std::string& word = words[w];
        const size_t equals = word.find('=');
        if (word.size() > kLongestMacroWord || equals == std::string::npos) continue;
        const std::string name = word.substr(0, equals);
        const auto* found = std::find_if(names.begin(), names.end(), [&](const char* n) { return name == n; });
        if (found == names.end()) continue;
        const auto k = static_cast<size_t>(found - names.begin());
        const int16_t value = ui::parse_int(word.c_str() + equals + 1);
        if (value < 0 || value > maxima[k]) continue;
        block[k] = static_cast<uint16_t>(value);
    }
}

// One line inside macro n; false when it closes the macro. A line of another
// keyword is passed over.
bool macro_line(EffectMacro& macro, const std::vector<std::string>& words) {
    const std::string& keyword = words[0];
    if (keyword == "END") return false;
    if (keyword == "LOOPEFFECT") {
        // A value beyond the byte is passed over rather than wrapped into it.
        const int16_t value = words.size() > 1 ? ui::parse_int(words[1].c_str()) : int16_t{-1};
        if (value >= 0 && value <= 255) macro.loop_effect = static_cast<uint8_t>(value);
        return true;
    }
    if (keyword == "FIGURE") {
        macro.line_flags |= kMacroFigureLine;
        take_parameters(words, macro.figure, kFigureParameterNames, kFigureParameterMaxima);
        return true;
    }
    const auto* found = std::find_if(kMacroFunctionKeywords.begin(), kMacroFunctionKeywords.end(),
                                     [&](const char* k) { return keyword == k; });
    if (found == kMacroFunctionKeywords.end()) return true;
    const auto f = static_cast<size_t>(found - kMacroFunctionKeywords.begin());
    if (f < kMacroFlagFunctions) {
        macro.line_flags = static_cast<uint16_t>(macro.line_flags | 1u << (f + 1));
    } else {
        macro.line_marks[f - kMacroFlagFunctions] = 1;
    }
    take_parameters(words, macro.functions[f], kFunctionParameterNames, kFunctionParameterMaxima);
    return true;
}

uint16_t count_defined_blocks(const EffectMacro& macro) {
    const auto set = [](const auto& block) {
        return std::any_of(block.begin(), block.end(), [](uint16_t v) { return v != kMacroNotSet; });
    };
    uint16_t count = set(macro.figure) ? 1 : 0;
    for (const auto& block : macro.functions) count = static_cast<uint16_t>(count + (set(block) ? 1 : 0));
    return count;
}

void read_macro_lines(const std::vector<TextLine>& lines) {
    int open = 0;
    for (const TextLine& line : lines) {
        if (too_long(line)) continue;
        const std::string text = upper(line.text);
        if (open == 0) {
            // Outside a macro only a head counts; other lines are comments.
            const MacroHead head = scan_macro_head(text);
            if (head.keyword != "MACRO") continue;
            const std::optional<long> n = head.number;
            if (!n || *n < 1 || *n > kEffectMacros) continue;
            open = static_cast<int>(*n);
            EffectMacro& macro = effect_macro_table[static_cast<size_t>(open)];
            set_name(macro.name_line1, head.name1);
            set_name(macro.name_line2, head.name2);
            continue;
        }
        const std::vector<std::string> words = split_words(text);
        if (words.empty()) continue;
        if (!macro_line(effect_macro_table[static_cast<size_t>(open)], words)) open = 0;
    }
}

// ------------------------------------------------------------------ MIDI statuses

// A line is read as "name status length kind" (status in hexadecimal); a
// field that cannot be read keeps its start, status 0 and length 0. A status
// out of range or already listed, a length out of range and a sixth
// CUESELECT are passed over without a word, as the macro lines are.
void read_midi_lines(const std::vector<TextLine>& lines) {
    int classes_given = 0;
    for (TextLine line : lines) {
        // Each line loses its last character as the line end; a last line
        // without one loses a character of its own ("CUESELECT" reads "CUESELEC").
        if (!line.ended && !line.text.empty()) line.text.pop_back();
        if (too_long(line)) continue;
        if (is_blank(line.text) || line.text[0] == '/') continue;
        LineScanner scan(line.text);
        const std::string name = scan.word().value_or("");
        const long status = scan.number(16).value_or(0);
        // A length of 0 lists the status but its messages are ignored.
        const long length = scan.number(10).value_or(0);
        const std::string kind = scan.word().value_or("");
        if (status < 1 || status >= synchro::kMidiStatusBytes) continue;
        if (length < 0 || length > kLongestMessageLength) continue;
        const auto s = static_cast<size_t>(status);
        if (!synchro::midi_status_names[s].empty()) continue;
        synchro::midi_status_names[s] = name;
        synchro::midi_status_words[s] = static_cast<uint8_t>(length);
        // A sixth CUESELECT status is listened to without a class.
        if (kind == "CUESELECT" && classes_given < synchro::kMidiCueClasses) {
            synchro::midi_status_class[s] = static_cast<uint8_t>(++classes_given);
        }
    }
}

// ------------------------------------------------------------------ sound inputs

// A line is read as "word key value"; the key number and the value start
// from 0 on every line, and a field that cannot be read keeps that. Only a
// key number above 8 is said ("invalid keyword"); a key number below 1 or a
// negative value changes nothing without a word.
void read_soundin_lines(const std::vector<TextLine>& lines) {
    for (const TextLine& line : lines) {
        if (too_long(line)) continue;
        if (is_blank(line.text) || line.text[0] == '/') continue;
        LineScanner scan(line.text);
        scan.word();
        const long key = scan.number(10).value_or(0);
        const long value = scan.number(10).value_or(0);
        if (value < 0 || key < 1) continue;
        if (key > synchro::kAudioInputParameters) {
            std::printf("invalid keyword %ld \n", key);
            definition_messages.push_back("invalid keyword " + std::to_string(key) + " ");
            continue;
        }
        synchro::audio_input_setup[static_cast<size_t>(key)] = static_cast<uint8_t>(value & 0xFF);
    }
}

}  // namespace

std::string read_to_first_text(size_t max_bytes) {
    constexpr size_t kKiB = 1024;
    const bool mib = max_bytes >= kKiB * kKiB;
    return "READ TO ITS FIRST " + std::to_string(max_bytes / (mib ? kKiB * kKiB : kKiB)) + (mib ? " MB" : " KB");
}

void reset_definition_files_globals() {
    effect_macro_table = {};
    std::vector<std::string>().swap(definition_messages);
    macro_file_read = false;
    midi_statuses_read = false;
    soundin_read = false;
}

void load_macro_file() {
    if (macro_file_read) return;
    clear_macro_table();
    const auto lines = read_text_lines(program_path("macro.def"), kMacroFileMaxBytes);
    if (lines) {
        read_macro_lines(*lines);
        for (EffectMacro& macro : effect_macro_table) macro.defined_blocks = count_defined_blocks(macro);
        effect_macro_table[0] = {};
    } else {
        show_warning_bar(missing_file_warning("EFFECT-MACRO FILE 'MACRO.DEF'", program_path("macro.def")).c_str(),
                         kMissingFile_ms, BarEnd::black);
    }
    macro_file_read = true;
}

void load_midi_spec_file() {
    if (midi_statuses_read) return;
    for (std::string& name : synchro::midi_status_names) name.clear();
    synchro::midi_status_words = {};
    synchro::midi_status_class = {};
    const auto lines = read_text_lines(program_path("midispec.cfg"), kMidiSpecMaxBytes);
    if (lines) {
        read_midi_lines(*lines);
    } else {
        show_warning_bar(missing_file_warning("MIDI-CONFIGURATION FILE 'MIDISPEC.CFG'", program_path("midispec.cfg")).c_str(), kMissingFile_ms,
                         BarEnd::black);
    }
    midi_statuses_read = true;
}

void load_soundin_config() {
    if (soundin_read) return;
    synchro::audio_input_setup = synchro::kAudioInputDefaults;
    const auto lines = read_text_lines(program_path("soundin.cfg"), kSoundinMaxBytes);
    if (lines) {
        read_soundin_lines(*lines);
    } else {
        show_warning_bar(missing_file_warning("SOUNDIN-CONFIGURATION FILE 'SOUNDIN.CFG'", program_path("soundin.cfg")).c_str(), kMissingFile_ms,
                         BarEnd::black);
    }
    soundin_read = true;
}

}  // namespace datafiles
