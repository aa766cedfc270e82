#include "datafiles/load_report.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <span>
#include <string_view>
#include <utility>

#include "datafiles/data_files.h"
#include "datafiles/whole_files.h"
#include "platform/dos_files.h"
#include "runtime/config_records.h"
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
// Files said saved but maybe not on the disk while the show runs, and the last.
uint64_t not_on_disk_sayings = 0;
std::string last_not_on_disk;

// The start's journal, "data\start.rep": while a start runs, each copy it
// is about to keep or set aside ("K DATA\VALUES.K01") and each report it
// makes ("R VALUES.DEF: WRONG SIZE ..., COPY IN VALUES.K01"), one a line
// (CR LF), written whole through a new copy and renamed into place. It goes
// once the reports reach the message line; a start that finds it was cut
// before that, and names what the cut start kept.
constexpr const char* kJournalName = "start.rep";
constexpr const char* kJournalNewCopyName = "start.$$$";
constexpr size_t kJournalMostBytes = 65536;  // a start's reports are far fewer
constexpr size_t kJournalLineMostBytes = 200;
constexpr char kJournalCopy = 'K';
constexpr char kJournalReport = 'R';
constexpr const char* kCutStartMark = " (START CUT SHORT)";

bool journal_open = false;
std::vector<std::string> journal_lines;  // this start's, after those a cut start left
std::vector<std::string> earlier_lines;  // those a cut start left

}  // namespace

void Refusals::refuse(bool with_beep) {
    ++count;
    if (!with_beep || beeped >= kBeepedRefusals) return;
    ++beeped;
    ui::beep(kErrorBeepHz, kErrorBeep_ms);
}

namespace {

std::string size_text(uint64_t size_bytes) { return "WRONG SIZE (" + std::to_string(size_bytes) + " BYTES)"; }

}  // namespace

std::string counted(int64_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

std::string damage_text(const FileDamage& damage) {
    std::string text;
    const auto add = [&text](const std::string& item) { text += (text.empty() ? "" : ", ") + item; };
    if (damage.grown_bytes > 0) add(size_text(static_cast<uint64_t>(damage.grown_bytes)));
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
    report_found_and_done(path, damage_text(damage), kept_copy);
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
    // Nor a bracket cut open ("WRONG SIZE (4097..."): the words before it.
    const size_t open = text.rfind('(', end);
    if (open != std::string::npos && open > 0 && text.find(')', open) >= end) end = open;
    while (end > 0 && (text[end - 1] == ' ' || text[end - 1] == ',')) --end;
    return text.substr(0, end) + std::string(kCutMark);
}

// What the message line holds: at most 79 characters.
constexpr size_t kMessageRoom = static_cast<size_t>(ui::kMessageTextBytes - 1);

// A report as the message line holds it. A longer one first drops the
// file's name where the copy's name shows it ("1 POINT CUE NAMES A CUE
// MEMORY NOT IN USE, LET GO, COPY IN CUEMEM.K01"), but never a name with
// its folder ("LIB\RGB\ENTRY.REC: "): the copy's name does not tell
// which folder it lies in. Then what was found is cut after a whole word,
// marked "...", never what was done about it (its last clause) nor the
// copy's name.
std::string fitted_within(const std::string& full, size_t room, bool keep_name) {
    std::string report = full;
    const size_t name_end = report.find(": ");
    if (!keep_name && report.size() > room && name_end != std::string::npos &&
        report.find(", COPY IN ") != std::string::npos && report.rfind('\\', name_end) == std::string::npos) {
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

// A report of a start cut short, said again with its mark after it: fitted
// in the room the mark leaves, its file's name kept (the copy's name alone
// would not say which report of the cut start it was).
std::string fitted(const std::string& full) {
    const std::string_view mark(kCutStartMark);
    if (full.size() <= kMessageRoom || !full.ends_with(mark)) return fitted_within(full, kMessageRoom, false);
    return fitted_within(full.substr(0, full.size() - mark.size()), kMessageRoom - mark.size(), true) + std::string(mark);
}

// A report of a cut start with its mark: two, as report_found_and_done makes
// a long one (what was found, then what was done), where it would not fit
// the line whole with the mark.
std::vector<std::string> marked_as_cut(const std::string& text) {
    const std::string_view mark(kCutStartMark);
    const size_t name_end = text.find(": ");
    const size_t found_end = text.find(", ", name_end == std::string::npos ? 0 : name_end + 2);
    if (text.size() + mark.size() <= kMessageRoom || found_end == std::string::npos) return {text + std::string(mark)};
    const std::string name = name_end == std::string::npos ? std::string{} : text.substr(0, name_end + 2);
    return {text.substr(0, found_end) + std::string(mark), name + text.substr(found_end + 2) + std::string(mark)};
}

// The reports joined by "; ", each as fitted and whole, as many as fit the
// message line with "; 3 MORE REPORTS" after them for those left out; empty when
// not even the first fits beside that.
std::string joined_reports(const std::vector<std::string>& all) {
    std::string joined;
    for (size_t i = 0; i < all.size(); ++i) {
        const std::string next = (joined.empty() ? "" : joined + "; ") + fitted(all[i]);
        const size_t left_out = all.size() - i - 1;
        const std::string more = left_out == 0 ? "" : "; " + counted(static_cast<int64_t>(left_out), "MORE REPORT", "MORE REPORTS");
        if (next.size() + more.size() > kMessageRoom) {
            return joined.empty() ? joined
                                  : joined + "; " + counted(static_cast<int64_t>(all.size() - i), "MORE REPORT", "MORE REPORTS");
        }
        joined = next;
    }
    return joined;
}

std::string journal_path() { return data_path(kJournalName); }

// The journal written anew (whole_files.h's way): false when it can't be.
bool write_journal() {
    std::string text;
    for (const std::string& line : journal_lines) text += line + "\r\n";
    const std::string new_copy = data_path(kJournalNewCopyName);
    const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    if (write_file(new_copy, bytes) && platform::dos_replace(new_copy.c_str(), journal_path().c_str())) return true;
    platform::dos_remove(new_copy.c_str());
    return false;
}

bool is_printable(const std::string& text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= 0x20 && c < 0x7F; });
}

size_t lines_of_kind(const std::vector<std::string>& lines, char kind) {
    return static_cast<size_t>(std::count_if(lines.begin(), lines.end(), [kind](const std::string& l) { return l[0] == kind; }));
}

size_t most_lines_of_kind(char kind) { return kind == kJournalCopy ? kJournalMostCopies : kJournalMostReports; }

// One line more while a start runs (once each).
void journal(char kind, const std::string& text) {
    if (!journal_open || text.empty() || text.size() > kJournalLineMostBytes || !is_printable(text)) return;
    const std::string line = std::string(1, kind) + " " + text;
    if (lines_of_kind(journal_lines, kind) >= most_lines_of_kind(kind) ||
        std::find(journal_lines.begin(), journal_lines.end(), line) != journal_lines.end()) {
        return;
    }
    journal_lines.push_back(line);
    write_journal();
}

bool is_program_label(const std::string& label);
bool is_kept_copy_label(const std::string& label);

// A line of the form a start writes: a report, or a copy it keeps under a
// kept copy's name.
bool is_journal_line(const std::string& line) {
    if (line.size() <= 2 || line.size() > kJournalLineMostBytes + 2 || line[1] != ' ' || !is_printable(line)) return false;
    if (line[0] == kJournalReport) return true;
    return line[0] == kJournalCopy && is_program_label(line.substr(2)) && is_kept_copy_label(line.substr(2));
}

// The lines of a journal a cut start left: a plain file only, read to
// kJournalMostBytes; a line not of the form a start writes is passed over,
// and no more of a kind are taken than a start writes.
std::vector<std::string> read_journal() {
    std::vector<std::string> lines;
    if (platform::dos_entry_kind(journal_path().c_str()) != platform::DosEntryKind::file) return lines;
    FILE* file = platform::dos_fopen(journal_path().c_str(), "rb");
    if (file == nullptr) return lines;
    std::string text(kJournalMostBytes, '\0');
    text.resize(std::fread(text.data(), 1, text.size(), file));
    std::fclose(file);
    for (size_t at = 0; at < text.size();) {
        const size_t end = text.find("\r\n", at);
        if (end == std::string::npos) break;  // a line without its end is no line
        const std::string line = text.substr(at, end - at);
        at = end + 2;
        if (!is_journal_line(line) || lines_of_kind(lines, line[0]) >= most_lines_of_kind(line[0])) continue;
        if (std::find(lines.begin(), lines.end(), line) == lines.end()) lines.push_back(line);
    }
    return lines;
}

// A copy's name in the journal: its path under the program directory ("DATA\VALUES.K01").
std::string journal_label(const std::string& path) {
    std::string home = runtime::home_directory + "\\";
    std::string label = path;
    for (std::string* text : {&home, &label}) {
        for (char& c : *text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return label.rfind(home, 0) == 0 ? label.substr(home.size()) : std::string{};
}

// A label the journal may hold: names and folders under the program
// directory, never a way up or a drive (the journal is input like any file).
bool is_program_label(const std::string& label) {
    if (label.empty() || label.find("..") != std::string::npos || label.front() == '\\') return false;
    return std::all_of(label.begin(), label.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) != 0 || std::string_view("\\._-$~!#%&'()@^{}").find(c) != std::string_view::npos;
    });
}

// The name of a copy a start keeps or sets aside: NAME.K01 to NAME.K99.
bool is_kept_copy_label(const std::string& label) {
    const size_t name_at = label.rfind('\\') == std::string::npos ? 0 : label.rfind('\\') + 1;
    const size_t dot = label.find('.', name_at);
    if (dot == std::string::npos || dot == name_at || dot - name_at > 8 || label.size() != dot + 4) return false;
    const bool digits = std::isdigit(static_cast<unsigned char>(label[dot + 2])) != 0 &&
                        std::isdigit(static_cast<unsigned char>(label[dot + 3])) != 0;
    return label[dot + 1] == 'K' && digits && label.compare(dot + 2, 2, "00") != 0;
}

// What a cut start made that this start does not say itself: each of its
// reports, marked, and each copy it kept or set aside that is there and
// that none of its reports names.
std::vector<std::string> cut_start_reports() {
    std::vector<std::string> said;
    std::vector<std::string> texts;
    for (const std::string& line : earlier_lines) {
        if (line[0] == kJournalReport) texts.push_back(line.substr(2));
    }
    for (const std::string& text : texts) {
        if (std::find(reports.begin(), reports.end(), text) != reports.end()) continue;
        for (const std::string& part : marked_as_cut(text)) said.push_back(part);
    }
    for (const std::string& line : earlier_lines) {
        const std::string label = line.substr(2);
        if (line[0] != kJournalCopy) continue;
        const std::string copy = shown_file_name(label);
        const auto names_copy = [&copy](const std::string& text) {
            return text.find(" " + copy) != std::string::npos;
        };
        if (!platform::dos_exists(program_path(label.c_str()).c_str()) || std::any_of(texts.begin(), texts.end(), names_copy) ||
            std::any_of(reports.begin(), reports.end(), names_copy)) {
            continue;
        }
        said.push_back(label + ": KEPT BY A START CUT SHORT");
    }
    return said;
}

// The journal gone once the reports are said.
void close_journal() {
    if (journal_open && platform::dos_exists(journal_path().c_str())) {
        platform::dos_remove(journal_path().c_str());
        platform::dos_commit_directory(program_path("data").c_str());
    }
    journal_open = false;
    journal_lines.clear();
    earlier_lines.clear();
}

// Drawn under the progress list and kept for the message line.
void add_report(const std::string& text) {
    journal(kJournalReport, text);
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
    journal(kJournalReport, held_reports.back());
}

void open_start_journal() {
    if (journal_open) return;
    // Anything but a file at the journal's names (a FIFO, a folder) would
    // leave every start without one: set aside and named, as what holds a
    // data file's name is.
    std::vector<std::pair<std::string, std::string>> found;
    for (const std::string& path : {journal_path(), data_path(kJournalNewCopyName)}) {
        const std::string what = not_a_file_text(path);
        if (what.empty()) continue;
        const std::string aside = set_aside(path);
        found.emplace_back(path, what + (aside.empty() ? ", LEFT AS IT WAS, NO JOURNAL OF THIS START"
                                                       : ", SET ASIDE AS " + shown_file_name(aside)));
    }
    journal_open = true;
    earlier_lines = read_journal();
    journal_lines = earlier_lines;
    for (const auto& [path, what] : found) hold_report_for_start(path, what, {});
}

void note_copy_to_keep(const std::string& path) { journal(kJournalCopy, journal_label(path)); }

namespace {

constexpr std::string_view kSizeOpen = "WRONG SIZE (";
constexpr std::string_view kSizeClose = " BYTES)";

// The size of a report ("WRONG SIZE (4294967297 BYTES)") in megabytes from
// a megabyte on, in gigabytes from a gigabyte on, "OVER" where the bytes
// are not whole units ("WRONG SIZE (OVER 4 GB)"): a file grown that far is
// named by its order, and the report keeps to one line. The text unchanged
// without such a size.
std::string size_in_units(const std::string& what) {
    const size_t open = what.find(kSizeOpen);
    if (open == std::string::npos) return what;
    const size_t digits = open + kSizeOpen.size();
    const size_t close = what.find(kSizeClose, digits);
    if (close == std::string::npos || close == digits || close - digits > 20) return what;
    uint64_t size_bytes = 0;
    for (size_t i = digits; i < close; ++i) {
        if (std::isdigit(static_cast<unsigned char>(what[i])) == 0) return what;
        size_bytes = size_bytes * 10 + static_cast<uint64_t>(what[i] - '0');
    }
    constexpr uint64_t kMB = uint64_t{1} << 20;
    constexpr uint64_t kGB = uint64_t{1} << 30;
    if (size_bytes < kMB) return what;
    const uint64_t unit = size_bytes >= kGB ? kGB : kMB;
    const std::string size = std::string(size_bytes % unit == 0 ? "" : "OVER ") + std::to_string(size_bytes / unit) +
                             (unit == kGB ? " GB)" : " MB)");
    return what.substr(0, digits) + size + what.substr(close + kSizeClose.size());
}

}  // namespace

void report_found_and_done(const std::string& path, const std::string& what_found, const std::string& kept_copy) {
    // Sizes are whole where the line holds them.
    const bool fits = report_text(path, what_found, kept_copy).size() <= kMessageRoom;
    const std::string what = fits ? what_found : size_in_units(what_found);
    size_t found_end = what.find(", ");
    if (report_text(path, what, kept_copy).size() <= kMessageRoom || found_end == std::string::npos) {
        report_file(path, what, kept_copy);
        return;
    }
    // The second line starts at the first clause from which the rest fits
    // whole with the file's name and the copy.
    for (size_t next = found_end; next != std::string::npos; next = what.find(", ", next + 2)) {
        if (report_text(path, what.substr(next + 2), kept_copy).size() <= kMessageRoom) {
            found_end = next;
            break;
        }
    }
    report_file(path, what.substr(0, found_end), "");
    report_file(path, what.substr(found_end + 2), kept_copy);
}

bool keep_damaged_file(const std::string& path, const std::string& what) {
    const std::string kept = keep_copy_once(path);
    // Without its copy the file is the only trace of what was found: nothing
    // writes into it or replaces it until the copy is kept.
    if (kept.empty()) hold_writes_for_copy(path);
    report_found_and_done(path, kept.empty() ? what + ", FILE LEFT AS IT WAS" : what, kept);
    return !kept.empty();
}

std::string wrong_size_text(const std::string& path) {
    uint64_t size_bytes = 0;
    lookup_file_size(path, size_bytes);
    return size_text(size_bytes);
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

void say_not_on_disk(const std::string& path) {
    if (show_starting) {
        report_file(path, "SAVED, MAY NOT BE ON THE DISK", "");
        return;
    }
    ++not_on_disk_sayings;
    last_not_on_disk = path;
    ui::show_message("%s", fitted("ERROR SAVING " + shown_file_name(path) + ": MAY NOT BE ON THE DISK").c_str());
    // The error tone without a wait: the same words as the line's are said
    // again, as the error tone says a refusal given twice in a row.
    ui::say_repeated_message_with_error_tone();
    ui::sound_job_tone(ui::kErrorTone_hz, ui::kErrorTone_ms);
}

std::string save_error_text(const std::string& path) {
    std::string reason =
        writes_wait_for_copy(path) ? "FILE LEFT AS IT WAS (NO COPY KEPT)" : refused_record_left(path);
    // A folder (or a FIFO, a device) under the file's name: what holds it.
    // A link there is said where it is refused ("MEM.DAT: A LINK, NOT WRITTEN INTO").
    if (reason.empty() && platform::dos_entry_kind(path.c_str()) != platform::DosEntryKind::link) {
        reason = not_a_file_text(path);
    }
    return "ERROR SAVING " + shown_file_name(path) + (reason.empty() ? "" : ": " + reason);
}

void clear_load_reports() {
    reports.clear();
    show_starting = true;
    for (const std::string& text : held_reports) add_report(text);
    held_reports.clear();
}

NotOnDiskMark not_on_disk_mark() { return NotOnDiskMark{not_on_disk_sayings}; }

std::string said_not_on_disk_since(NotOnDiskMark mark) {
    return not_on_disk_sayings != mark.sayings ? last_not_on_disk : std::string{};
}

void reset_load_report_globals() {
    not_on_disk_sayings = 0;
    last_not_on_disk.clear();
    reports.clear();
    held_reports.clear();
    show_starting = false;
    journal_open = false;
    journal_lines.clear();
    earlier_lines.clear();
}

void show_load_reports() {
    show_starting = false;
    const std::vector<std::string> earlier = cut_start_reports();
    reports.insert(reports.begin(), earlier.begin(), earlier.end());
    if (reports.empty()) {
        close_journal();
        return;
    }
    // Each report in turn, so that each reaches the message line's echo
    // whole; then, of several, as many whole ones as the line holds
    // together, and how many more there were.
    for (const std::string& report : reports) ui::show_message("%s", fitted(report).c_str());
    if (reports.size() > 1) {
        const std::string joined = joined_reports(reports);
        if (!joined.empty()) ui::show_message("%s", joined.c_str());
    }
    // Said: the journal goes only now, so that a cut before this names them again.
    close_journal();
}

const std::vector<std::string>& load_reports() { return reports; }

}  // namespace datafiles
