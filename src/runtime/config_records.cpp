#include "runtime/config_records.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "datafiles/definition_files.h"
#include "datafiles/load_report.h"
#include "datafiles/whole_files.h"
#include "platform/colours.h"
#include "platform/dos_files.h"
#include "platform/key_layout_file.h"
#include "platform/machine.h"
#include "platform/plain_files.h"
#include "platform/text_screen.h"
#include "ui/helpers.h"

namespace runtime {

std::string home_directory;
ConsoleConfig console_config;
uint8_t analogue_threshold = 0;

std::array<std::array<uint16_t, kMatrixRows>, kMatrixColumns> key_matrix{};
std::array<uint16_t, kKeyCodes> key_led_column{};
std::array<uint16_t, kKeyCodes> key_led_row{};
std::array<uint16_t, kExternalCodes> external_key_table{};
LedOffsets second_led_offsets;
std::array<uint8_t, kKeyCodes> key_led_cache{};
std::array<uint8_t, kKeyCodes> key_down_table{};

std::string current_list_name = "LOAD";
bool autoplay_flag = false;
bool ini_settings_unknown = false;

void reset_config_records_globals() {
    home_directory.clear();
    console_config = {};
    analogue_threshold = 0;
    key_matrix = {};
    key_led_column = {};
    key_led_row = {};
    external_key_table = {};
    second_led_offsets = {};
    key_led_cache = {};
    key_down_table = {};
    current_list_name = "LOAD";
    autoplay_flag = false;
    ini_settings_unknown = false;
}

namespace {

constexpr int kProtocols = 4;
constexpr int kCardSlots = 4;
constexpr int kCardParameterTables = 6;
constexpr int kMasterFaders = 4;
constexpr int kPlaybackFaders = 10;
constexpr size_t kProtocolStride = 36;  // one protocol's names for the four cards
constexpr size_t kProtocolNameBytes = 9;
constexpr size_t kCardParameterTableBytes = 8;

constexpr int kThresholdSettingLow = 10;
constexpr int kThresholdSettingHigh = 18;
constexpr uint8_t kDefaultThreshold = 5;

constexpr size_t kIniWordChars = 50;
constexpr size_t kListNameChars = 8;

// The failure screen: column and first row of the framed text, its colours.
constexpr int kFailureColumn = 15;
constexpr int kFailureFirstRow = 10;
using namespace platform::colours;
constexpr int kFailureBeepHz = 400;
constexpr uint32_t kFailureBeepMs = 1000;
constexpr int kExitCode = 1;

constexpr size_t kFailureLineChars = 54;
constexpr std::array<const char*, 5> kConfigRecordFailure = {
    " --------------- CHECKING CONFIGURATION ------------- ",
    " HIDDEN FILE 'BRAVINOX.CFG' COULD NOT BE OPENED !     ",
    " PLEASE RUN 'CONFIG.EXE' TO CONFIGURE BRAVINOX .      ",
    " PRESS ANY KEY TO RETURN TO DOS ...                   ",
    " ---------------------------------------------------- ",
};
constexpr std::array<const char*, 4> kKeyLayoutFailure = {
    " --------------- CHECKING CONFIGURATION ------------- ",
    " HIDDEN FILE 'KEYBOARD.CFG' COULD NOT BE OPENED !     ",
    " PRESS ANY KEY TO RETURN TO DOS ...                   ",
    " ---------------------------------------------------- ",
};

// A program folder whose name DOS does not allow holds no file the console
// can open: the record's frame names the folder where it would send the user
// to the configuration program, which is of no help then. The name is cut to
// fit the frame's 54 columns.
constexpr std::string_view kFolderLineStart = " FOLDER NAME '";
constexpr std::string_view kFolderLineEnd = "' IS NOT ALLOWED IN DOS !";
constexpr std::string_view kCutName = "...";

std::string refused_folder_line(std::string_view name) {
    const size_t room = kFailureLineChars - kFolderLineStart.size() - kFolderLineEnd.size();
    std::string line(kFolderLineStart);
    if (name.size() > room) {
        line += name.substr(0, room - kCutName.size());
        line += kCutName;
    } else {
        line += name;
    }
    line += kFolderLineEnd;
    line.resize(kFailureLineChars, ' ');
    return line;
}

// The first folder of the path whose name the drive refuses (a name DOS
// does not allow), found as the first path prefix that has no host path
// (from the names alone: nothing is looked at on the disk); empty when
// every one is allowed or the drive itself is not there.
std::string folder_name_refused(std::string_view path) {
    if (!platform::dos_path_allowed(path.substr(0, std::min<size_t>(path.size(), 2)))) return {};
    size_t start = path.find_first_of("\\/");
    while (start != std::string_view::npos) {
        const size_t end = path.find_first_of("\\/", start + 1);
        const std::string_view prefix = path.substr(0, end);
        const std::string_view name = path.substr(start + 1, end == std::string_view::npos ? end : end - start - 1);
        if (!name.empty() && name != "." && name != ".." && !platform::dos_path_allowed(prefix)) return std::string(name);
        start = end;
    }
    return {};
}

template <size_t N>
[[noreturn]] void show_config_failure(const std::array<const char*, N>& lines) {
    platform::_setcursortype(platform::kCursorHidden);
    platform::textbackground(kBlack);
    platform::clrscr();
    platform::textbackground(kRed);
    platform::textcolor(kYellow);
    for (size_t i = 0; i < N; ++i) {
        platform::gotoxy(kFailureColumn, kFailureFirstRow + static_cast<int>(i));
        platform::cputs(lines[i]);
    }
    ui::beep(kFailureBeepHz, kFailureBeepMs);
    platform::getch();
    platform::_setcursortype(platform::kCursorNormal);
    platform::textmode(platform::kTextModeColour80);
    platform::exit_program(kExitCode);
}

// At most max_bytes of a file of the program directory, opened in the mode;
// nothing when it does not open (missing, or no plain file). A file grown
// past the bound is read no further, and that is said once at the show start.
std::optional<std::string> read_bounded(const std::string& path, const char* mode, size_t max_bytes) {
    FILE* file = platform::dos_fopen(path.c_str(), mode);
    if (file == nullptr) return std::nullopt;
    bool cut = false;
    std::string text = platform::read_at_most(file, max_bytes, cut);
    std::fclose(file);
    if (cut) datafiles::hold_report_for_start(path, datafiles::read_to_first_text(max_bytes), {});
    return text;
}

// Calls fn(line) for each line of the text without its line end; a line
// longer than kConfigLineChars keeps its first kConfigLineChars characters.
// A last line without a line end counts; nothing after the last one does.
template <typename Fn>
void for_each_config_line(std::string_view text, Fn&& fn) {
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, std::min(end - start, kConfigLineChars));
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        fn(std::string(line));
        start = end + 1;
    }
}

bool file_found(const std::string& path, uint64_t* size_bytes) {
    platform::DosFindData find{};
    if (!platform::dos_findfirst(path.c_str(), &find, platform::kDosAttrHidden)) return false;
    if (size_bytes != nullptr) *size_bytes = find.size_bytes;
    return true;
}

bool in_range(int value, int low, int high) { return value >= low && value <= high; }

void clear_key_layout() {
    for (int column = 0; column < kReleaseColumns; ++column) key_matrix[static_cast<size_t>(column)].fill(0);
    key_led_column.fill(kNoLed);
    key_led_row.fill(kNoLed);
    external_key_table.fill(0);
    second_led_offsets = LedOffsets{};
    key_led_cache.fill(0);
    key_down_table.fill(0);
}

void read_led_offsets(const std::string& line) {
    const std::optional<int> column = platform::key_layout_number(line, platform::kKeyLayoutLedColumnOffsetPosition);
    const std::optional<int> row = platform::key_layout_number(line, platform::kKeyLayoutLedRowOffsetPosition);
    if (column && in_range(*column, INT16_MIN, INT16_MAX)) second_led_offsets.column = static_cast<int16_t>(*column);
    if (row && in_range(*row, INT16_MIN, INT16_MAX)) second_led_offsets.row = static_cast<int16_t>(*row);
}

void read_key_line(const std::string& line) {
    const std::optional<int> key = platform::key_layout_number(line, platform::kKeyLayoutCodePosition);
    if (!key || !in_range(*key, 1, kKeyCodes - 1)) return;
    const auto code = static_cast<uint16_t>(*key);
    const std::optional<int> column = platform::key_layout_number(line, platform::kKeyLayoutColumnPosition);
    const std::optional<int> row = platform::key_layout_number(line, platform::kKeyLayoutRowPosition);
    if (column && row && in_range(*column, 0, kMatrixColumns - 1) && in_range(*row, 0, kMatrixRows - 1)) {
        key_matrix[static_cast<size_t>(*column)][static_cast<size_t>(*row)] = code;
        key_led_column[code] = static_cast<uint16_t>(*column);
        key_led_row[code] = static_cast<uint16_t>(*row);
    }
    const std::optional<int> external = platform::key_layout_number(line, platform::kKeyLayoutExternalPosition);
    if (external && in_range(*external, 0, kExternalCodes - 1)) external_key_table[static_cast<size_t>(*external)] = code;
}

std::string to_capitals(const char* text) {
    std::string out;
    for (const char* p = text; *p != '\0'; ++p) out.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(*p))));
    return out;
}

// The list is read from, and saved to, data\NAME.LST: a name that is no plain
// file name (a way up, a folder, a drive, an extension, a wildcard, a device
// such as PRN) would take another file, even one outside the data folder.
bool plain_list_name(std::string_view name) {
    return !platform::is_dos_device_name(name) && std::none_of(name.begin(), name.end(), [](char c) {
        return static_cast<unsigned char>(c) < 0x20 || std::string_view("\\/:.*?\"<>|").find(c) != std::string_view::npos;
    });
}

constexpr const char* kIniListRefused = "THE LIST NAME IS NO PLAIN FILE NAME, REFUSED";
constexpr const char* kIniNotRead = "NOT READABLE, ITS SETTINGS NOT TAKEN";
constexpr const char* kIniLeftAsItWas = "NOT READABLE AT START, NOT WRITTEN OVER";

void read_ini_line(const std::string& line) {
    std::array<char, kIniWordChars + 1> key{};
    std::array<char, kIniWordChars + 1> value{};
    // A line needs both words; a key alone changes nothing.
    if (std::sscanf(line.c_str(), "%50s %50s", key.data(), value.data()) != 2) return;
    const std::string name = to_capitals(key.data());
    const std::string setting = to_capitals(value.data());
    if (name == "LIST") {
        const std::string list = setting.substr(0, kListNameChars);
        if (plain_list_name(list)) {
            current_list_name = list;
        } else {
            datafiles::hold_report_for_start(home_path(kIniFileName), kIniListRefused, {});
        }
    }
    if (name == "AUTOPLAY") autoplay_flag = setting == "YES";
}

}  // namespace

// --- ConsoleConfig --------------------------------------------------------

uint8_t ConsoleConfig::u8(size_t offset) const { return offset < bytes.size() ? bytes[offset] : 0; }

uint16_t ConsoleConfig::u16(size_t offset) const {
    if (offset + 1 >= bytes.size()) return 0;
    return static_cast<uint16_t>(bytes[offset] | (bytes[offset + 1] << 8));
}

void ConsoleConfig::set_u8(size_t offset, uint8_t value) {
    if (offset < bytes.size()) bytes[offset] = value;
}

void ConsoleConfig::set_u16(size_t offset, uint16_t value) {
    if (offset + 1 >= bytes.size()) return;
    bytes[offset] = static_cast<uint8_t>(value & 0xFF);
    bytes[offset + 1] = static_cast<uint8_t>(value >> 8);
}

uint16_t ConsoleConfig::card_segment(int slot) const {
    if (!in_range(slot, 1, kCardSlots)) return 0;
    return u16(kCfgCardSegments + 2 * static_cast<size_t>(slot - 1));
}

std::string ConsoleConfig::protocol_name(int protocol, int card) const {
    if (!in_range(protocol, 1, kProtocols) || !in_range(card, 1, kCardSlots)) return {};
    const size_t start = kCfgProtocolNames + kProtocolStride * static_cast<size_t>(protocol - 1) +
                         kProtocolNameBytes * static_cast<size_t>(card - 1);
    std::string name;
    for (size_t i = 0; i < static_cast<size_t>(kProtocolNameChars) && bytes[start + i] != 0; ++i) {
        name.push_back(static_cast<char>(bytes[start + i]));
    }
    return name;
}

void ConsoleConfig::set_protocol_name(int protocol, int card, std::string_view name) {
    if (!in_range(protocol, 1, kProtocols) || !in_range(card, 1, kCardSlots)) return;
    const size_t start = kCfgProtocolNames + kProtocolStride * static_cast<size_t>(protocol - 1) +
                         kProtocolNameBytes * static_cast<size_t>(card - 1);
    for (size_t i = 0; i < kProtocolNameBytes; ++i) {
        bytes[start + i] = i < name.size() && i < static_cast<size_t>(kProtocolNameChars)
                               ? static_cast<uint8_t>(name[i])
                               : 0;
    }
}

uint16_t ConsoleConfig::card_parameter(int table, int card) const {
    if (!in_range(table, 0, kCardParameterTables - 1) || !in_range(card, 1, kCardSlots)) return 0;
    return u16(kCfgCardParameters + kCardParameterTableBytes * static_cast<size_t>(table) +
               2 * static_cast<size_t>(card - 1));
}

uint16_t ConsoleConfig::master_full_scale(int master) const {
    if (!in_range(master, 1, kMasterFaders)) return 0;
    return u16(kCfgMasterFullScale + 2 * static_cast<size_t>(master - 1));
}

uint16_t ConsoleConfig::playback_full_scale(int playback) const {
    if (!in_range(playback, 1, kPlaybackFaders)) return 0;
    return u16(kCfgPlaybackFullScale + 2 * static_cast<size_t>(playback - 1));
}

uint8_t ConsoleConfig::dmx_card_choice(int card) const {
    if (!in_range(card, 1, kCardSlots)) return 0;
    return u8(kCfgDmxCardChoices + static_cast<size_t>(card - 1));
}

// --- program directory ----------------------------------------------------

std::string home_path(const char* relative) {
    std::string path = home_directory;
    path += '\\';
    if (relative != nullptr) path += relative;
    return path;
}

void set_home_directory(const char* program_path) {
    // Drive and directory are everything up to the last separator; name and
    // extension follow it. A path without a directory leaves no directory.
    const std::string path = program_path != nullptr ? program_path : "";
    const size_t last_separator = path.find_last_of("\\/");
    if (last_separator != std::string::npos) {
        home_directory = path.substr(0, last_separator);
    } else if (path.size() >= 2 && path[1] == ':') {
        home_directory = path.substr(0, 2);
    } else {
        home_directory.clear();
    }
}

// --- configuration record --------------------------------------------------

uint8_t threshold_from_setting(uint8_t setting) {
    if (in_range(setting, kThresholdSettingLow, kThresholdSettingHigh)) {
        return static_cast<uint8_t>(setting - kThresholdSettingLow);
    }
    return kDefaultThreshold;
}

void load_console_config() {
    const std::string path = home_path("bravinox.cfg");
    const std::string refused = folder_name_refused(home_directory);
    if (!refused.empty()) {
        const std::string folder_line = refused_folder_line(refused);
        std::array<const char*, 5> lines = kConfigRecordFailure;
        lines[2] = folder_line.c_str();
        show_config_failure(lines);
    }
    uint64_t size_bytes = 0;
    if (!file_found(path, &size_bytes) || size_bytes != kConsoleConfigSize) show_config_failure(kConfigRecordFailure);
    FILE* file = platform::dos_fopen(path.c_str(), "rb");
    if (file == nullptr) show_config_failure(kConfigRecordFailure);
    std::array<uint8_t, kConsoleConfigSize> record{};
    const size_t read = std::fread(record.data(), 1, record.size(), file);
    std::fclose(file);
    if (read != record.size()) show_config_failure(kConfigRecordFailure);
    console_config.bytes = record;
    if (console_config.card_parameter_byte() == 0) console_config.set_u8(kCfgCardParameterByte, kDefaultCardParameterByte);
    analogue_threshold = threshold_from_setting(console_config.threshold_setting());
}

// --- key layout -------------------------------------------------------------

void load_keyboard_config() {
    clear_key_layout();
    const std::string path = home_path("keyboard.cfg");
    if (!file_found(path, nullptr)) show_config_failure(kKeyLayoutFailure);
    const std::optional<std::string> text = read_bounded(path, "rb", platform::kKeyLayoutMaxBytes);
    if (!text) show_config_failure(kKeyLayoutFailure);
    int number = 0;
    for_each_config_line(*text, [&number](const std::string& line) {
        ++number;
        if (number == platform::kKeyLayoutLedOffsetLine) read_led_offsets(line);
        if (platform::is_key_layout_key_line(number)) read_key_line(line);
    });
}

// --- ini file ---------------------------------------------------------------

void load_ini_file() {
    current_list_name = "LOAD";
    autoplay_flag = false;
    const std::string path = home_path(kIniFileName);
    const std::optional<std::string> text = read_bounded(path, "rt", kIniMaxBytes);
    if (text) for_each_config_line(*text, read_ini_line);
    // A file there that does not open for reading (no read permission) holds
    // settings the console does not know: the show starts on the defaults,
    // said, and nothing writes them over it.
    ini_settings_unknown = !text && platform::dos_entry_kind(path.c_str(), true) == platform::DosEntryKind::file;
    if (ini_settings_unknown) datafiles::hold_report_for_start(path, kIniNotRead, {});
}

bool ini_file_may_be_written() {
    if (!ini_settings_unknown) return true;
    datafiles::report_file_or_say(home_path(kIniFileName), kIniLeftAsItWas, {});
    return false;
}

std::string ini_file_text(const std::string& list_name) {
    return "LIST " + list_name + "\r\n" + (autoplay_flag ? "AUTOPLAY YES\r\n" : "AUTOPLAY NO\r\n");
}

// Replaced as a whole through a new copy: a cut write leaves the old file.
bool save_ini_file() {
    if (!ini_file_may_be_written()) return false;
    const std::string text = ini_file_text(current_list_name);
    const std::string path = home_path(kIniFileName);
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    return datafiles::written_or_reported(path, datafiles::replace_file(path, std::span<const uint8_t>(bytes, text.size())));
}

}  // namespace runtime
