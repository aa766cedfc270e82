#include "setup/rig_conversion.h"

#include <algorithm>
#include <cctype>
#include <array>
#include <memory>
#include <string>

#include "datafiles/case_twins.h"
#include "datafiles/cue_files.h"
#include "datafiles/file_moves.h"
#include "datafiles/load_report.h"
#include "datafiles/show_files.h"
#include "platform/dos_files.h"
#include "programmer/effect_macros.h"
#include "runtime/card_discovery.h"
#include "runtime/step_log.h"
#include "setup/copy_source_question.h"
#include "setup/setup_exit.h"
#include "setup/setup_screen.h"
#include "setup/show_converters.h"
#include "ui/helpers.h"
#include "ui/memory_access.h"
#include "ui/message_line.h"

namespace setup {

namespace {


// The rig's own files an unchanged rig adds to the backup, and the show's
// files a changed rig keeps there.
constexpr std::array<const char*, 3> kSetupBackupPatterns = {"setup.dat", "ch-*.dat", "*.def"};
constexpr std::array<const char*, 2> kDataBackupPatterns = {"*.dat", "*.def"};
// Left-overs that belong to the old rig's numbering, removed once the converted show is committed.
constexpr std::array<const char*, 3> kStalePatterns = {"*.da", "*.bak", "*.old"};

enum class Backup : uint8_t { none, setup_files, data_files };

std::vector<datafiles::FileImage> pending_files;
bool conversion_pending = false;
Backup pending_backup = Backup::none;
std::string backup_failure;  // what failed in the last backup, when it is known

void status(const char* text) { show_setup_status(text); }

int capacity() { return std::clamp<int>(runtime::function_record_capacity, 0, runtime::kFunctionRecordCapacity); }

// Refreshes data\backup from the files of the patterns as one recorded
// commit (datafiles/whole_files.h): the copies are staged whole beside the
// older backup, then renamed in, with the removal of the older backup's
// files that `cleared` matches and no copy replaces. A cut leaves the older
// backup or, after the next start, the new one, never a mix of two rigs.
// False when any copy failed or the commit was not made (the older backup
// is then as it was).
template <size_t N, size_t M>
bool refresh_backup(const std::array<const char*, N>& patterns, const std::array<const char*, M>& cleared) {
    const std::string backup = datafiles::backup_directory();
    if (!datafiles::is_directory(backup)) platform::dos_mkdir(backup.c_str());
    std::vector<datafiles::FileMove> moves;
    // One file of each name in both folders (datafiles/case_twins.h): the
    // backup takes the files the show reads, and none of an older one stays.
    std::vector<std::string> twins;
    const bool settled =
        datafiles::settle_twins_of_folders({datafiles::data_directory(), backup}, twins, &backup_failure);
    datafiles::say_twin_reports(twins);
    if (!settled) return false;
    // A backup that is no folder (a link) is said by the staging, which refuses it.
    if (!datafiles::stage_folder_copies(datafiles::data_directory(), {patterns.begin(), patterns.end()}, backup,
                                        {cleared.begin(), cleared.end()}, moves, &backup_failure)) {
        return false;
    }
    if (moves.empty()) return true;
    const datafiles::CommitResult commit = datafiles::commit_file_moves(datafiles::data_directory(), moves, datafiles::CommitOperation::setup_backup);
    if (!commit.committed) datafiles::remove_new_copies(moves);
    if (!commit.unwritten.empty()) backup_failure = datafiles::shown_file_name(commit.unwritten) + " NOT WRITTEN";
    if (!commit.waiting.empty()) {
        backup_failure = datafiles::shown_file_name(commit.waiting.front().path) + " STILL WAITS (" +
                         datafiles::replace_error_text(commit.waiting.front().reason) + ")";
    }
    // A backup whose renames wait keeps its record for the next start: the
    // save, whose record would take its place, does not go ahead.
    return commit.committed && commit.waiting.empty();
}

constexpr std::array<const char*, 0> kNothingCleared = {};
// Every file of the older backup that the new one does not hold.
constexpr std::array<const char*, 1> kEveryFile = {"*.*"};

void report_out_of_memory() {
    ui::show_message("NOT ENOUGH MEMORY");
    ui::beep_interruptible(ui::kErrorTone_hz, ui::kErrorTone_ms);
}

// The converters in their order; false when memory ran out.
bool run_converters(const SetupData& numbered, const FixtureMap& map, const ConversionPairs& pairs) {
    status("CONVERTING MEMORIES...");
    if (!convert_memories(pairs, status) || !convert_cue_memories(pairs, status) ||
        !rebuild_channel_defaults(numbered, map, pairs)) {
        return false;
    }
    status("CONVERTING PRESETS...");
    if (!convert_presets(pairs)) return false;
    status("CONVERTING GENERATOR-PRESETS...");
    if (!convert_generator_presets(pairs)) return false;
    status("CONVERTING FIGURE-PRESETS...");
    if (!convert_figure_presets(pairs)) return false;
    status("CONVERTING THRESHOLDS...");
    if (!convert_thresholds(pairs)) return false;
    status("CONVERTING FIXTURE-GROUPS...");
    convert_fixture_groups(pairs);
    status("CONVERTING SUBMASTERS...");
    convert_submasters(pairs);
    status("CONVERTING GROUPINGS...");
    convert_groupings(pairs);
    return true;
}

bool fail_conversion() {
    put_back_show_tables();
    pending_files.clear();
    conversion_pending = false;
    pending_backup = Backup::none;
    return false;
}

}  // namespace

void reset_rig_conversion_globals() {
    put_back_show_tables();
    pending_files.clear();
    conversion_pending = false;
    pending_backup = Backup::none;
    backup_failure.clear();
}

void renumber_fixtures_by_page(SetupData& edited) {
    runtime::log_call("setup::renumber_fixtures_by_page");
    sort_fixtures_by_page(edited);
}

void ask_copy_source_fixture(LibraryList& list, const SetupData& edited, FixtureMap& map) {
    match_fixtures(edited, setup_data, map);
    const PageCounts pages = count_page_fixtures(edited);
    const int count = rig_fixture_count(edited);
    for (int f = 1; f <= count; ++f) {
        if (map[static_cast<size_t>(f)] != 0) continue;
        const int16_t g = ask_copy_source(list, edited, map, pages, f);
        if (g > 0) map[static_cast<size_t>(f)] = map[static_cast<size_t>(g)];
    }
    end_copy_source_questions(edited);
}

bool convert_show_data(const SetupData& edited, LibraryList& list) {
    runtime::log_call("setup::convert_show_data");
    finish_show_conversion(false);
    const auto map = std::make_unique<FixtureMap>();
    ask_copy_source_fixture(list, edited, *map);
    const auto numbered = std::make_unique<SetupData>(edited);
    number_function_records(*numbered);
    if (check_patch_changed(edited, setup_data, *map) == 0) {
        pending_backup = Backup::setup_files;
        if (rig_fixture_count(setup_data) != 0) return true;
        // A first rig: every fixture takes its type's default values.
        keep_show_tables();
        conversion_pending = true;
        if (!rebuild_channel_defaults(*numbered, *map, {})) {
            report_out_of_memory();
            return fail_conversion();
        }
        pending_files.push_back(default_values_image());
        return true;
    }
    pending_backup = Backup::data_files;
    keep_show_tables();
    conversion_pending = true;
    const ConversionPairs pairs = conversion_pairs(*numbered, setup_data, *map, capacity());
    if (!run_converters(*numbered, *map, pairs)) {
        report_out_of_memory();
        return fail_conversion();
    }
    status("SAVING CONVERTED DATA...");
    if (!converted_file_images(pending_files)) return fail_conversion();
    pending_files.push_back(default_values_image());
    recompute_used_flags();
    add_converted_pointcue_image(pending_files);
    return true;
}

const std::string& backup_failure_text() { return backup_failure; }

bool back_up_before_commit() {
    backup_failure.clear();
    switch (pending_backup) {
        case Backup::none: return true;
        case Backup::setup_files:
            status("BACKING UP SETUP...");
            return refresh_backup(kSetupBackupPatterns, kNothingCleared);
        case Backup::data_files:
            status("BACKING UP DATA...");
            return refresh_backup(kDataBackupPatterns, kEveryFile);
    }
    return false;
}

const std::vector<datafiles::FileImage>& converted_show_files() { return pending_files; }

void finish_show_conversion(bool saved) {
    pending_backup = Backup::none;
    if (!conversion_pending) return;
    if (!saved) {
        fail_conversion();
        return;
    }
    const bool converted = pending_files.size() > 1;
    release_kept_show_tables();
    pending_files.clear();
    conversion_pending = false;
    // The macros the old rig's fixtures carried mean nothing for the new
    // fixtures: the macro panel starts from none, as at a show start. A save
    // that leaves the rig as it was keeps them.
    programmer::clear_macro_states();
    if (!converted) return;
    for (const char* pattern : kStalePatterns) datafiles::delete_matching_files(datafiles::data_path(pattern));
    ui::free_cue_buffers();
    // What the check still finds (point cues it could not see written with
    // the conversion) is said once the main screen is back.
    const size_t reported = datafiles::load_reports().size();
    datafiles::check_pointcue_consistency(1);
    const std::vector<std::string>& reports = datafiles::load_reports();
    for (size_t i = reported; i < reports.size(); ++i) say_after_setup(reports[i]);
}

}  // namespace setup
