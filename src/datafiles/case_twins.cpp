#include "datafiles/case_twins.h"

#include <cctype>
#include <map>

#include "datafiles/data_check.h"
#include "datafiles/load_report.h"
#include "datafiles/show_files.h"
#include "datafiles/whole_files.h"
#include "platform/dos_files.h"
#include "ui/message_line.h"

namespace datafiles {

namespace {

constexpr const char* kSecondFile = "A SECOND FILE IN OTHER LETTER CASE";
constexpr const char* kSecondName = "A SECOND NAME OF THE SAME FILE IN OTHER LETTER CASE";

// "MEM.DAT: found, done", or two reports when one would not fit the
// message line: "MEM.DAT: found" and "MEM.DAT: done".
void add_report(std::vector<std::string>& reports, const std::string& label, const std::string& found,
                const std::string& done) {
    const std::string whole = label + ": " + found + ", " + done;
    if (whole.size() < static_cast<size_t>(ui::kMessageTextBytes)) {
        reports.push_back(whole);
        return;
    }
    reports.push_back(label + ": " + found);
    reports.push_back(label + ": " + done);
}

std::vector<std::string> every_item_pattern() {
    std::vector<std::string> patterns;
    for (const DataItem& item : kDataItemTable) {
        for (const char* pattern : item.patterns) {
            if (pattern != nullptr) patterns.emplace_back(pattern);
        }
    }
    return patterns;
}

// The folder's part of a twin's name in its report: none in the data folder.
std::string folder_label(const std::string& folder) {
    const auto capitals = [](std::string path) {
        for (char& c : path) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return path;
    };
    return capitals(folder) == capitals(data_directory()) ? std::string{} : shown_file_name(folder) + "\\";
}

}  // namespace

TwinsSettled settle_case_twins(const std::string& folder, const std::vector<std::string>& patterns) {
    TwinsSettled settled;
    const std::string prefix = folder_label(folder);
    // The free kept names of each name (NAME.Knn is shared by every file
    // NAME.*), looked for once and handed out in turn.
    std::map<std::string, std::vector<std::string>> free_names;
    std::map<std::string, size_t> next_free;
    const std::vector<platform::DosCaseTwin> twins =
        platform::dos_case_twins(folder.c_str(), patterns, names_the_start_reads());
    // Nothing is changed through a link to a folder elsewhere (the data
    // folder itself may be one).
    const bool may_change =
        prefix.empty() || platform::dos_entry_kind(folder.c_str()) == platform::DosEntryKind::directory;
    for (const platform::DosCaseTwin& twin : twins) {
        const std::string name = shown_file_name(twin.path);
        const std::string label = prefix + name;
        bool done = false;
        if (twin.same_file) {
            // Nothing of its own: the name goes, the file stays under the other.
            done = may_change && platform::dos_remove(twin.path.c_str());
            if (done) platform::dos_commit_directory(folder.c_str());
            add_report(settled.reports, label, kSecondName, done ? "REMOVED" : "LEFT AS IT WAS");
        } else {
            const std::string base = name.substr(0, name.find('.'));
            if (free_names.find(base) == free_names.end()) free_names[base] = free_kept_names(folder + "\\" + name);
            const std::vector<std::string>& free = free_names[base];
            size_t& next = next_free[base];
            std::string aside;
            // Spelled in capitals, as the report names it.
            if (next < free.size()) aside = folder + "\\" + shown_file_name(free[next++]);
            done = may_change && !aside.empty() && set_aside_as(twin.path, aside);
            add_report(settled.reports, label, kSecondFile,
                       done ? "SET ASIDE AS " + shown_file_name(aside) : std::string("LEFT AS IT WAS"));
        }
        if (!done && settled.left.empty()) settled.left = label + " IN TWO LETTER CASES";
    }
    return settled;
}

TwinsSettled settle_data_folder_twins() {
    std::vector<std::string> patterns = names_the_start_reads();
    for (const std::string& pattern : every_item_pattern()) patterns.push_back(pattern);
    return settle_case_twins(data_directory(), patterns);
}

TwinsSettled settle_show_folder_twins(const std::string& folder) { return settle_case_twins(folder, every_item_pattern()); }

bool settle_twins_of_folders(const std::vector<std::string>& folders, std::vector<std::string>& reports,
                             std::string* failed) {
    bool settled = true;
    for (const std::string& folder : folders) {
        const TwinsSettled twins = folder_label(folder).empty() ? settle_data_folder_twins() : settle_show_folder_twins(folder);
        reports.insert(reports.end(), twins.reports.begin(), twins.reports.end());
        if (twins.left.empty()) continue;
        settled = false;
        if (failed != nullptr && failed->empty()) *failed = twins.left;
    }
    return settled;
}

bool say_twin_reports(const std::vector<std::string>& reports) {
    for (const std::string& report : reports) report_file_or_say({}, report, {});
    return !reports.empty();
}

void hold_twin_reports_for_start(const std::vector<std::string>& reports) {
    for (const std::string& report : reports) hold_report_for_start({}, report, {});
}

}  // namespace datafiles
