#include "runtime/lamp_commands.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "datafiles/definition_files.h"
#include "datafiles/load_report.h"
#include "datafiles/setup_file.h"
#include "memcheck/memcheck.h"
#include "platform/dos_files.h"
#include "platform/plain_files.h"
#include "runtime/config_records.h"
#include "setup/setup_data.h"

namespace runtime {

std::array<LampStep*, kLampMacroTypes + 1> lamp_macro_steps{};
std::array<int16_t, kLampMacroTypes + 1> lamp_macro_step_count{};
LampEvent* lamp_event_queue = nullptr;
int32_t lamp_event_count = 0;
int32_t lamp_event_capacity = 0;

void reset_lamp_commands_globals() {
    free_lamp_macro_steps();
    free_lamp_event_queue();
}

namespace {

constexpr size_t kLineBytes = 100;  // a line holds at most 99 characters
constexpr size_t kPathBytes = 260;
constexpr size_t kWordBytes = 11;   // words of at most 10 characters

// Drops the line end, whether CR LF or LF; a last line without one keeps
// all its characters.
void strip_line_end(char* line) {
    size_t length = std::strlen(line);
    while (length > 0 && (line[length - 1] == '\n' || line[length - 1] == '\r')) line[--length] = '\0';
}

void to_capitals(char* line) {
    for (char* c = line; *c != '\0'; ++c) *c = static_cast<char>(std::toupper(static_cast<unsigned char>(*c)));
}

uint8_t lamp_command_of(const char* word) {
    if (std::strcmp(word, "LAMPON") == 0) return LAMP_ON;
    if (std::strcmp(word, "LAMPOFF") == 0) return LAMP_OFF;
    if (std::strcmp(word, "RESET") == 0) return LAMP_RESET;
    return 0;
}

// "command label delay label function label value"; the labels are only
// read over. False for a line that is no complete command line.
bool parse_lamp_line(const char* line, LampStep& step) {
    std::array<char, kWordBytes> command{};
    std::array<char, kWordBytes> label{};
    int delay = 0;
    int function = 0;
    int value = 0;
    const int fields = std::sscanf(line, "%10s %10s %d %10s %d %10s %d", command.data(), label.data(), &delay,
                                   label.data(), &function, label.data(), &value);
    if (fields != 7) return false;
    step.command = lamp_command_of(command.data());
    if (step.command == 0) return false;
    // The delay is a 16-bit signed number of tenths; a negative one would be
    // an endless wait and counts as no delay.
    const auto delay_tenths = static_cast<int16_t>(delay);
    step.delay = delay_tenths < 0 ? 0u : static_cast<uint32_t>(delay_tenths);
    // The function is one of the type's 32, the value a DMX level or the
    // release; a line with anything else is no command line.
    if (function < 1 || function > kLampFunctions) return false;
    if ((value < 0 || value > kLampMaxLevel) && value != kLampRelease) return false;
    step.function = static_cast<uint16_t>(function);
    step.value = static_cast<uint16_t>(value);
    return true;
}

void append_lamp_step(int16_t type, const LampStep& step) {
    const auto t = static_cast<size_t>(type);
    const auto count = static_cast<size_t>(lamp_macro_step_count[t]);
    void* grown = memcheck::mc_realloc_at(lamp_macro_steps[t], (count + 1) * sizeof(LampStep), __FILE__, __LINE__);
    if (grown == nullptr) return;
    lamp_macro_steps[t] = static_cast<LampStep*>(grown);
    lamp_macro_steps[t][count] = step;
    lamp_macro_step_count[t] = static_cast<int16_t>(count + 1);
}

void load_type_commands(int16_t type) {
    // A name that is no library name (a path, a way up) names no file here.
    const std::string name = setup::setup_type_file_name(type);
    if (!datafiles::valid_library_name(name)) return;
    std::array<char, kPathBytes> path{};
    std::snprintf(path.data(), path.size(), "%s\\lib\\rst\\%s.rst", home_directory.c_str(), name.c_str());
    FILE* file = platform::dos_fopen(path.data(), "rt");
    if (file == nullptr) return;
    // A file grown past its bound (or a device's endless bytes) is read no
    // further: the start neither reads for minutes nor fills memory with steps.
    bool cut = false;
    std::string text = platform::read_at_most(file, kLampFileMaxBytes, cut);
    std::fclose(file);
    if (cut) {
        // The line the bound cuts is not the file's line: it gives no step.
        const size_t last_end = text.rfind('\n');
        text.resize(last_end == std::string::npos ? 0 : last_end + 1);
        datafiles::report_file_or_say(path.data(), datafiles::read_to_first_text(kLampFileMaxBytes), "");
    }
    std::array<char, kLineBytes> line{};
    for (size_t at = 0; at < text.size();) {
        // A piece as a line buffer takes it: up to its line end, or 99
        // characters of a longer line (the rest is the next piece).
        const size_t line_end = std::min(text.find('\n', at), text.size() - 1);
        const size_t piece = std::min(line_end - at + 1, kLineBytes - 1);
        line.fill('\0');
        text.copy(line.data(), piece, at);
        at += piece;
        strip_line_end(line.data());
        to_capitals(line.data());
        LampStep step;
        if (parse_lamp_line(line.data(), step)) append_lamp_step(type, step);
    }
}

// The most events one command of type t (1..40) queues on a fixture: its
// steps for that command, and an ignition's marker.
int64_t most_events_of_one_command(int type) {
    if (type < 1 || type > kLampMacroTypes) return 0;
    const auto t = static_cast<size_t>(type);
    std::array<int64_t, LAMP_RESET + 1> per_command{};
    for (int i = 0; lamp_macro_steps[t] != nullptr && i < lamp_macro_step_count[t]; ++i) {
        const uint8_t command = lamp_macro_steps[t][i].command;
        if (command >= LAMP_ON && command <= LAMP_RESET) ++per_command[command];
    }
    if (per_command[LAMP_ON] > 0) ++per_command[LAMP_ON];
    return *std::max_element(per_command.begin(), per_command.end());
}

}  // namespace

void load_reset_commands() {
    free_lamp_macro_steps();
    const int16_t types = setup::setup_type_count();
    for (int16_t type = 1; type <= types; ++type) load_type_commands(type);
    reserve_lamp_event_queue();
}

void free_lamp_macro_steps() {
    for (int t = 1; t <= kLampMacroTypes; ++t) {
        const auto i = static_cast<size_t>(t);
        if (lamp_macro_steps[i] != nullptr) memcheck::mc_free_at(lamp_macro_steps[i], __FILE__, __LINE__);
        lamp_macro_steps[i] = nullptr;
        lamp_macro_step_count[i] = 0;
    }
}

void clear_lamp_event_queue() { lamp_event_count = 0; }

void free_lamp_event_queue() {
    if (lamp_event_queue != nullptr) memcheck::mc_free_at(lamp_event_queue, __FILE__, __LINE__);
    lamp_event_queue = nullptr;
    lamp_event_count = 0;
    lamp_event_capacity = 0;
}

void reserve_lamp_event_queue() {
    const int fixtures = std::clamp<int>(setup::fixture_count, 0, setup::kMaxFixtures);
    int64_t wanted = 0;
    for (int f = 1; f <= fixtures; ++f) {
        const int type = setup::setup_data.u16(setup::SetupData::fixture_field(f, setup::kFixtureTypeIndex)) + 1;
        wanted += 2 * most_events_of_one_command(type);
    }
    const auto capacity = static_cast<int32_t>(std::max<int64_t>(std::min<int64_t>(wanted, kLampEventsMax), lamp_event_count));
    if (capacity == lamp_event_capacity) return;
    LampEvent* reserve = nullptr;
    if (capacity > 0) {
        reserve = static_cast<LampEvent*>(
            memcheck::mc_malloc_at(static_cast<size_t>(capacity) * sizeof(LampEvent), __FILE__, __LINE__));
        // Without memory the queue keeps what it has: commands find less room.
        if (reserve == nullptr) return;
        std::copy_n(lamp_event_queue, lamp_event_count, reserve);
    }
    const int32_t waiting = lamp_event_count;
    free_lamp_event_queue();
    lamp_event_queue = reserve;
    lamp_event_count = waiting;
    lamp_event_capacity = capacity;
}

}  // namespace runtime
