// Letter-case twins: two entries of one folder whose names differ only in
// letter case ("mem.dat" beside "MEM.DAT", a folder copied by hand from a
// case-sensitive disk, or a file made beside the show while it runs). Reads,
// stores, saves and loads spell a name differently and would each take
// another of them, so every operation that moves a show's files (the start,
// a LOAD, a SAVE, a refresh of data\backup) first leaves one file of each
// name in the folders it touches: the one the console reads stays (spelled
// as the start reads it, else the first in byte order); each other is set
// aside under the first free NAME.Knn, spelled in capitals as the report
// names it, or, when it is only a second name of the file that stays (a
// hard link), that name is removed. Each is named: "MEM.DAT: A SECOND FILE
// IN OTHER LETTER CASE, SET ASIDE AS MEM.K01", outside the data folder with
// the folder's name ("SHOW1\MEM.DAT: ..."). A twin that can't be set aside
// (no free name) is named "..., LEFT AS IT WAS", and the operation refused.
#pragma once
#include <string>
#include <vector>

namespace datafiles {

// What a look for twins found and did: one report for each twin, each
// whole within the message line (a long one made two, what was found and
// what was done), and the first twin left where it was ("SHOW1\MEM.DAT IN
// TWO LETTER CASES" for a refusal's words; empty when none was left).
struct TwinsSettled {
    std::vector<std::string> reports;
    std::string left;
};

// The twins of the names the patterns (DOS wildcards) match in the folder,
// settled as above. Costs one look through the folder, and one for the free
// kept names of each name that has twins, however many twins there are.
TwinsSettled settle_case_twins(const std::string& folder, const std::vector<std::string>& patterns);
// The twins of every file of a show in the data folder: the data files the
// start reads, the list the ini file names, and every data item's pattern.
TwinsSettled settle_data_folder_twins();
// The twins of every data item's file in a show folder (or data\backup).
TwinsSettled settle_show_folder_twins(const std::string& folder);

// The twins of each folder an operation moves files between (the data
// folder as above, any other as a show folder), their reports added to
// `reports`. False, with the first twin left put in *failed when it is
// given and empty, when one could not be set aside: the operation is then
// refused before it writes anything. A folder that is no folder itself (a
// link to one) is left as it is: its twins are left and refused.
bool settle_twins_of_folders(const std::vector<std::string>& folders, std::vector<std::string>& reports,
                             std::string* failed = nullptr);

// The reports of an operation's twins named while the console runs: each
// on the message line in turn with the error tone (report_file_or_say of
// load_report.h); nothing for none. True when there was one.
bool say_twin_reports(const std::vector<std::string>& reports);
// The same held for the show start that follows (a LOAD's restart).
void hold_twin_reports_for_start(const std::vector<std::string>& reports);

}  // namespace datafiles
