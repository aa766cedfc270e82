#include "datafiles/load_report.h"

#include <algorithm>
#include <string_view>

#include "datafiles/data_files.h"
#include "datafiles/whole_files.h"
#include "ui/helpers.h"
#include "ui/message_line.h"

namespace datafiles {

namespace {

constexpr int32_t kErrorBeepHz = 400;
constexpr uint32_t kErrorBeep_ms = 1000;
// Under the progress list of the show start, one line a report.
constexpr int16_t kReportX = 200;
constexpr int16_t kFirstReportY = 255;
constexpr int16_t kReportLineStep = 10;
constexpr size_t kReportLines = 20;
constexpr int16_t kReportColour = 4;


std::vector<std::string> reports;
// Reports of the data folder's check, for the next start.
std::vector<std::string> held_reports;
// From the start of loading until the reports reach the message line.
bool show_starting = false;

}  // namespace

void Refusals::refuse(bool with_beep) {
    ++count;
    if (!with_beep || beeped >= kBeepedRefusals) return;
    ++beeped;
    ui::beep(kErrorBeepHz, kErrorBeep_ms);
}

std::string counted(int64_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

std::string damage_text(const FileDamage& damage) {
    std::string text;
    const auto add = [&text](const std::string& item) { text += (text.empty() ? "" : ", ") + item; };
    if (damage.other_version) add("UNKNOWN VERSION");
    if (damage.refused > 0) add(counted(damage.refused, "RECORD", "RECORDS") + " REFUSED");
    if (damage.entries_read < damage.entries) add("CUT SHORT AFTER ENTRY " + std::to_string(damage.entries_read));
    if (damage.places_dropped > 0) add(counted(damage.places_dropped, "RECORD PLACE", "RECORD PLACES") + " MENDED");
    if (damage.unloaded > 0) add(counted(damage.unloaded, "RECORD", "RECORDS") + " NOT LOADED (MEMORY FULL)");
    return text;
}

void report_damaged_file(const std::string& path, int32_t refused, const std::string& kept_copy) {
    FileDamage damage;
    damage.refused = refused;
    report_damaged_file(path, damage, kept_copy);
}

void report_damaged_file(const std::string& path, const FileDamage& damage, const std::string& kept_copy) {
    report_file(path, damage_text(damage), kept_copy);
}

namespace {

std::string report_text(const std::string& path, const std::string& what, const std::string& kept_copy) {
    std::string text = path.empty() ? what : shown_file_name(path) + ": " + what;
    if (!kept_copy.empty()) text += ", COPY IN " + shown_file_name(kept_copy);
    return text;
}

constexpr std::string_view kCutMark = "...";

// The words of text that fit in room characters with the cut mark after
// them: never a word cut in two, nor a clause's comma left hanging.
std::string words_within(const std::string& text, size_t room) {
    if (room <= kCutMark.size()) return std::string(kCutMark.substr(0, room));
    size_t end = text.rfind(' ', room - kCutMark.size());
    if (end == std::string::npos || end == 0) end = room - kCutMark.size();
    while (end > 0 && (text[end - 1] == ' ' || text[end - 1] == ',')) --end;
    return text.substr(0, end) + std::string(kCutMark);
}

// A report as the message line holds it. A longer one first drops the
// file's name where the copy's name shows it ("1 POINT CUE NAMES A CUE
// MEMORY NOT IN USE, LET GO, COPY IN CUEMEM.K01"); then what was found is
// cut after a whole word, marked "...", never what was done about it (its
// last clause) nor the copy's name.
std::string fitted(const std::string& full) {
    const size_t room = static_cast<size_t>(ui::kMessageTextBytes - 1);
    std::string report = full;
    const size_t name_end = report.find(": ");
    if (report.size() > room && name_end != std::string::npos && report.find(", COPY IN ") != std::string::npos) {
        report.erase(0, name_end + 2);
    }
    if (report.size() <= room) return report;
    const size_t copy = std::min(report.rfind(", COPY IN "), report.size());
    const size_t verb = copy == 0 ? std::string::npos : report.rfind(", ", copy - 1);
    size_t kept_from = verb != std::string::npos ? verb : copy;
    // A last clause too long to keep whole: the copy's name alone is kept.
    if (report.size() - kept_from + kCutMark.size() >= room) kept_from = copy;
    if (report.size() - kept_from + kCutMark.size() >= room) return words_within(report, room);
    return words_within(report.substr(0, kept_from), room - (report.size() - kept_from)) + report.substr(kept_from);
}

// Drawn under the progress list and kept for the message line.
void add_report(const std::string& text) {
    // A refusal found again later in the same start (a record that could
    // not be set aside) is named once.
    if (std::find(reports.begin(), reports.end(), text) != reports.end()) return;
    if (reports.size() < kReportLines) {
        const auto y = static_cast<int16_t>(kFirstReportY + kReportLineStep * static_cast<int>(reports.size()));
        ui::draw_bitmap_text(kReportX, y, kReportColour, text.c_str());
    }
    reports.push_back(text);
}

}  // namespace

void report_file(const std::string& path, const std::string& what, const std::string& kept_copy) {
    add_report(report_text(path, what, kept_copy));
}

void report_file_or_say(const std::string& path, const std::string& what, const std::string& kept_copy) {
    if (show_starting) {
        report_file(path, what, kept_copy);
        return;
    }
    ui::show_message("%s", fitted(report_text(path, what, kept_copy)).c_str());
    ui::beep_interruptible(ui::kErrorTone_hz, ui::kErrorTone_ms);
}

void hold_report_for_start(const std::string& path, const std::string& what, const std::string& kept_copy) {
    held_reports.push_back(report_text(path, what, kept_copy));
}

void report_found_and_done(const std::string& path, const std::string& what, const std::string& kept_copy) {
    const size_t found_end = what.find(", ");
    if (report_text(path, what, kept_copy).size() < static_cast<size_t>(ui::kMessageTextBytes) ||
        found_end == std::string::npos) {
        report_file(path, what, kept_copy);
        return;
    }
    report_file(path, what.substr(0, found_end), "");
    report_file(path, what.substr(found_end + 2), kept_copy);
}

bool keep_damaged_file(const std::string& path, const std::string& what) {
    const std::string kept = keep_copy_once(path);
    report_found_and_done(path, kept.empty() ? what + ", FILE LEFT AS IT WAS" : what, kept);
    return !kept.empty();
}

std::string wrong_size_text(const std::string& path) {
    uint64_t size_bytes = 0;
    lookup_file_size(path, size_bytes);
    return "WRONG SIZE (" + std::to_string(size_bytes) + " BYTES)";
}

bool written_or_reported(const std::string& path, bool written) {
    if (written) return true;
    if (show_starting) {
        report_file(path, "NOT SAVED", "");
        return false;
    }
    ui::show_message("%s", save_error_text(path).c_str());
    ui::beep_interruptible(ui::kErrorTone_hz, ui::kErrorTone_ms);
    return false;
}

std::string save_error_text(const std::string& path) {
    const std::string reason = refused_record_left(path);
    return "ERROR SAVING " + shown_file_name(path) + (reason.empty() ? "" : ": " + reason);
}

void clear_load_reports() {
    reports.clear();
    show_starting = true;
    for (const std::string& text : held_reports) add_report(text);
    held_reports.clear();
}

void reset_load_report_globals() {
    reports.clear();
    held_reports.clear();
    show_starting = false;
}

void show_load_reports() {
    show_starting = false;
    if (reports.empty()) return;
    // Each report in turn, so that each reaches the message line's echo
    // whole; then, of several, as many as the line holds together.
    std::string joined;
    for (const std::string& report : reports) {
        ui::show_message("%s", fitted(report).c_str());
        joined += (joined.empty() ? "" : "; ") + report;
    }
    // One report stays as fitted: joined it would be cut at the line's end.
    if (reports.size() > 1) ui::show_message("%s", joined.c_str());
}

const std::vector<std::string>& load_reports() { return reports; }

}  // namespace datafiles
