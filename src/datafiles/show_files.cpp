#include "datafiles/show_files.h"

#include <algorithm>
#include <cctype>
#include <optional>

#include "datafiles/case_twins.h"
#include "datafiles/commands.h"
#include "datafiles/cue_files.h"
#include "datafiles/cue_memory_file.h"
#include "datafiles/file_moves.h"
#include "datafiles/load_report.h"
#include "datafiles/memory_file.h"
#include "datafiles/name_browser.h"
#include "datafiles/show_archive.h"
#include "datafiles/whole_files.h"
#include "platform/dos_files.h"
#include "platform/preloaded_files.h"
#include "platform/graphics.h"
#include "playback/commands.h"
#include "runtime/config_records.h"
#include "runtime/console_flags.h"
#include "runtime/console_state.h"
#include "runtime/key_codes.h"
#include "runtime/key_leds.h"
#include "runtime/key_reader.h"
#include "runtime/long_work.h"
#include "runtime/startup.h"
#include "setup/setup_data.h"
#include "sync/commands.h"
#include "sync/timecode_display.h"
#include "sync/timecode_lists.h"
#include "sync/sync_services.h"
#include "sync/timecode_player.h"
#include "ui/helpers.h"
#include "ui/message_line.h"
#include "ui/panel_modes.h"
#include "ui/panels.h"

namespace datafiles {

namespace {

using namespace runtime::keys;
using runtime::LED_BLINK;
using runtime::LED_OFF;
using runtime::LED_ON;
using runtime::set_key_led;

constexpr const char* kIllegalShowName = "ERROR : ILLEGAL SHOW-NAME";
constexpr const char* kSavingFailed = "ERROR OCCURED DURING SAVING...";
constexpr int32_t kErrorBeep_Hz = 400;
constexpr uint32_t kQuestionBeep_ms = 250;
constexpr uint32_t kOverwriteListBeep_ms = 800;
constexpr int32_t kKeyHeldBeep_Hz = 800;
constexpr uint32_t kKeyHeldBeep_ms = 150;

constexpr int16_t kStrokedFont = 2;
constexpr int16_t kTitleSize = 7;
constexpr int16_t kTextSize = 4;
constexpr int16_t kDialogColour = 8;
constexpr int16_t kDialogFieldColour = 3;
constexpr int16_t kDialogTitleColour = 15;

// The older per-page files, in the order they are deleted.
constexpr std::array<const char*, 6> kOldPageFiles = {"mem-*.*", "fig-*.*", "mid-*.*", "pre-*.*", "gen-*.*", "cue-*.*"};
// Their staging forms after a load (".DA" of ".DAT").
constexpr std::array<const char*, 6> kOldPagePrefixes = {"MEM-", "FIG-", "MID-", "PRE-", "GEN-", "CUE-"};

bool equal_ignoring_case(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::toupper(static_cast<unsigned char>(x)) == std::toupper(static_cast<unsigned char>(y));
           });
}

bool timecode_screen_open() { return (runtime::option_flags & runtime::OPT_TIMECODE_SCREEN) != 0; }

}  // namespace

void draw_dialog_box(const char* title) {
    ui::fill_box(2, 282, 220, 314, kDialogColour);
    ui::fill_box(12, 288, 210, 308, kDialogFieldColour);
    ui::set_text_style(kStrokedFont, platform::kHorizontalText, kTitleSize);
    platform::_setcolor(kDialogTitleColour);
    platform::_outtextxy(60, 292, title);
    ui::set_text_style(kStrokedFont, platform::kHorizontalText, kTextSize);
}

namespace {

// Digit 1, digit 2 or ESC; other keys are ignored.
int16_t read_medium_choice() {
    for (;;) {
        int16_t key = 0;
        if (runtime::get_key(&key) && (key == KEY_DIGIT_1 || key == KEY_DIGIT_2 || key == KEY_ESC)) return key;
    }
}

// The dialog's operation said why it failed (or what it found): the
// message line keeps the words when the dialog closes.
bool words_to_keep = false;

void report_error(bool interruptible, const std::string& text) {
    ui::show_message("%s", text.c_str());
    words_to_keep = true;
    error_beep(interruptible);
}

// Reports of letter-case twins set aside, kept on the line when any was said.
bool say_twins(const std::vector<std::string>& twins) {
    if (!say_twin_reports(twins)) return false;
    words_to_keep = true;
    return true;
}

// The cue panel back over the dialog; the line keeps what the dialog said
// went wrong, else shows the memory or cue state.
void close_dialog_panel() {
    if (words_to_keep) {
        ui::draw_cue_panel();
    } else {
        ui::redraw_cue_panel();
    }
}

// The timecode list saved with the show. Refused, said at once ("ERROR
// SAVING LOAD.LST" and the error tone), and so is a list saved that may
// not be on the disk; what the save's last words say of the list is given
// back ("ERROR SAVING LOAD.LST: LIST NOT SAVED"), else nothing.
std::string save_list_with_show(const std::string& show_name) {
    const std::string list = runtime::current_list_name.empty() ? show_name : runtime::current_list_name;
    std::string unsaved_file;
    const NotOnDiskMark mark = not_on_disk_mark();
    if (synchro::save_timecode_list(list, unsaved_file)) {
        const std::string not_on_disk = said_not_on_disk_since(mark);
        if (not_on_disk.empty()) return {};
        words_to_keep = true;
        return "ERROR SAVING " + shown_file_name(not_on_disk) + ": MAY NOT BE ON THE DISK";
    }
    written_or_reported(unsaved_file, false);
    words_to_keep = true;
    return "ERROR SAVING " + shown_file_name(unsaved_file) + ": LIST NOT SAVED";
}

// A show saved whose list the disk refused, or may not hold: the line ends
// saying both ("ERROR SAVING LOAD.LST: LIST NOT SAVED, SHOW 'RUNNING'
// SAVED"), the list's words having been said and then covered by the
// save's.
void say_show_saved_with_list_words(const std::string& list_words, const std::string& show_name) {
    ui::show_message("%s, SHOW '%s' SAVED", list_words.c_str(), show_name.c_str());
    words_to_keep = true;
}

bool is_old_page_file(const std::string& name) {
    return std::any_of(kOldPagePrefixes.begin(), kOldPagePrefixes.end(),
                       [&](const char* prefix) { return name.rfind(prefix, 0) == 0; });
}

// Of a show holding both memory layouts only the current memory file is
// loaded: its older page files leave the staged list.
void drop_staged_old_pages(std::vector<std::string>& staged) {
    std::vector<std::string> old_pages;
    std::copy_if(staged.begin(), staged.end(), std::back_inserter(old_pages), is_old_page_file);
    remove_staged_files(old_pages);
    staged.erase(std::remove_if(staged.begin(), staged.end(), is_old_page_file), staged.end());
}

// "ERROR OCCURED DURING LOADING...", with what failed when it is known:
// "ERROR OCCURED DURING LOADING... (MEM.DAT NOT COPIED TO BACKUP)".
void report_load_failure(const std::string& failed = {}) {
    report_error(true, "ERROR OCCURED DURING LOADING..." + (failed.empty() ? std::string{} : " (" + failed + ")"));
}

// The patterns of every data item a show may hold.
std::vector<std::string> every_data_item_pattern() {
    std::vector<std::string> patterns;
    for (int item = 1; item <= kShownDataItems; ++item) {
        for (const char* pattern : kDataItemTable[static_cast<size_t>(item)].patterns) {
            if (pattern == nullptr) break;
            patterns.emplace_back(pattern);
        }
    }
    return patterns;
}

// True when the folder holds a file of any data item.
bool holds_show_files(const std::string& directory) {
    const std::vector<std::string> patterns = every_data_item_pattern();
    return std::any_of(patterns.begin(), patterns.end(),
                       [&](const std::string& p) { return !matching_files(directory + "\\" + p).empty(); });
}

// Where a show's files gather before they take the show folder's place.
std::string show_staging_directory(const std::string& show_directory) { return show_directory + ".$$$"; }

// A folder and the files in it. A link of its name goes itself: nothing
// is removed through it.
void remove_folder(const std::string& directory) {
    if (platform::dos_entry_kind(directory.c_str()) == platform::DosEntryKind::link) {
        platform::dos_remove(directory.c_str());
        return;
    }
    delete_matching_files(directory + "\\*.*");
    platform::dos_rmdir(directory.c_str());
}

// The selected files of the data folder into the show folder, all or
// nothing: they are copied into NAME.$$$ beside it first, and only when
// every copy is whole do they take their places: a new show's folder is
// the staging folder renamed; an updated one takes its files by one
// recorded commit (whole_files.h), so that a cut leaves the old show or,
// after the next start, the new one, and keeps the files the patterns do
// not cover. A copy that fails (a full disk) leaves the show folder as it
// was, and no folder at all for a show that did not exist. What failed,
// when it is known, goes in `failed` ("MEM.DAT NOT COPIED", "SHOW1\MEM.DAT
// IS A LINK").
bool copy_show_files(const std::string& show_directory, bool new_show, std::string& failed) {
    const std::string staging = show_staging_directory(show_directory);
    remove_folder(staging);  // left by an interrupted save
    bool whole = platform::dos_mkdir(staging.c_str());
    if (!whole) failed = shown_file_name(staging) + " NOT MADE";
    for (int p = 1; whole && p <= data_file_pattern_count; ++p) {
        whole = copy_matching_files(data_path(data_file_patterns[p].data()), staging, &failed);
    }
    if (whole && new_show) {
        whole = platform::dos_rmdir(show_directory.c_str()) &&
                platform::dos_rename(staging.c_str(), show_directory.c_str());
        // The folder's new name is on the disk once data\ is committed; until
        // then a power cut may leave the staging folder in the saved show's
        // place. A commit refused leaves the show whole under its name, said.
        if (whole && !platform::dos_commit_directory(data_directory().c_str())) {
            const ui::MessageAside aside(kSavingFailed, shown_file_name(show_directory) + " MAY NOT BE ON THE DISK");
            report_error(true, kSavingFailed);
        }
    } else if (whole) {
        std::vector<FileMove> moves;
        for (const std::string& name : matching_files(staging + "\\*.*")) {
            moves.push_back({staging + "\\" + name, show_directory + "\\" + name});
        }
        const CommitResult commit = commit_file_moves(data_directory(), moves, CommitOperation::show_update);
        whole = moves.empty() || commit.committed;
        // A file of the show that may not be on the disk was said: the line keeps it.
        if (!commit.not_on_disk.empty()) words_to_keep = true;
        // A file of the show the commit may not write (a link at its name),
        // named with its folder.
        if (!commit.unwritten.empty()) {
            const bool link = platform::dos_entry_kind(commit.unwritten.c_str()) == platform::DosEntryKind::link;
            failed = shown_file_name(show_directory) + "\\" + shown_file_name(commit.unwritten) +
                     (link ? " IS A LINK" : " NOT WRITTEN");
        } else if (!whole && !commit.waiting.empty()) {
            failed = shown_file_name(commit.waiting.front().path) + " STILL WAITS";
        }
        // Copies whose rename waits stay for the next start to put in place.
        if (!commit.waiting.empty()) return whole;
    }
    remove_folder(staging);
    if (!whole && new_show) platform::dos_rmdir(show_directory.c_str());
    return whole;
}

// The operation chosen in the show dialog, once the browser confirmed.
void run_show_operation(uint8_t operation) {
    if (operation == kOperationSave && selected_name().empty()) return;
    if (!build_data_item_patterns()) {
        report_error(true, "ERROR : NO DATA SELECTED");
        return;
    }
    const bool internal = show_file_medium == kMediumInternal;
    // A save or a load changes no table a periodic job reads before its
    // files are whole (a compaction takes its new places in one step after
    // its file is in place; a load's show is taken at the restart): the show
    // runs between the steps of its files and while the disk commits them.
    // Each holds a LongWork only around its file work, not across its
    // questions (their key reads run commands).
    if (operation == kOperationSave) {
        internal ? save_show_internal() : save_show_external();
    } else {
        internal ? load_show_internal() : load_show_external();
    }
}

void run_show_dialog(uint8_t operation) {
    words_to_keep = false;
    runtime::option_flags &= ~(runtime::OPT_CUE_PANEL | runtime::OPT_MEMORY_STATE_SHOWN);
    runtime::run_flags |= runtime::RUN_SHOW_FILE_BUSY;
    show_file_operation = operation;
    const bool save = operation == kOperationSave;
    draw_dialog_box(save ? "SAVE SHOW" : "LOAD SHOW");
    ui::show_message(save ? "1=SAVE INTERNAL  2=SAVE EXTERNAL" : "1=LOAD INTERNAL  2=LOAD EXTERNAL");
    set_key_led(KEY_DIGIT_0, LED_OFF);
    for (int d = 3; d <= 9; ++d) set_key_led(digit_key(d), LED_OFF);
    for (const int16_t key : {KEY_DIGIT_1, KEY_DIGIT_2, KEY_ESC}) set_key_led(key, LED_BLINK);
    const int16_t choice = read_medium_choice();
    for (const int16_t key : {KEY_DIGIT_1, KEY_DIGIT_2, KEY_ESC}) set_key_led(key, LED_OFF);
    if (choice != KEY_ESC) {
        show_file_medium = choice == KEY_DIGIT_1 ? kMediumInternal : kMediumExternal;
        if (browse_names() != 0) run_show_operation(operation);
    }
    runtime::run_flags &= ~runtime::RUN_SHOW_FILE_BUSY;
    playback::update_point_cue_leds();
    if (save || runtime::restart_requested == 0) close_dialog_panel();
}

void save_list() {
    const std::string name = selected_name();
    if (is_protected_list_name(name)) {
        report_error(false, "ERROR:'" + name + "' IS A PROTECTED NAME");
        return;
    }
    // A name no list file can have (none at all) is refused after "SAVING LIST...".
    struct ListName {
        bool listed = false;
        std::string not_a_file;  // what holds the name when it is no file ("A FOLDER, NOT A FILE")
    };
    const std::string list_file = data_path((name + ".lst").c_str());
    const ListName found = !synchro::valid_list_name(name) ? ListName{} : runtime::look_beside_show([&] {
        return ListName{platform::dos_exists(list_file.c_str()), not_a_file_text(list_file)};
    });
    // A folder (or a FIFO, a device) under the list's name is never written
    // over: refused before the question, the ini file left naming its list.
    if (!found.not_a_file.empty()) {
        report_error(false, "ERROR SAVING " + shown_file_name(list_file) + ": " + found.not_a_file);
        return;
    }
    if (found.listed && !ask_enter_or_esc("OVERWRITE LIST? (ENTER=YES ESC=NO)", kOverwriteListBeep_ms)) {
        return;
    }
    ui::show_message("SAVING LIST...");
    if (!synchro::valid_list_name(name)) {
        report_error(true, "ERROR : ILLEGAL LIST-NAME");
        return;
    }
    std::string unsaved_file;
    // No job reads the list while none plays or records: the show runs
    // while it is written and committed.
    std::optional<runtime::LongWork> long_work;
    if (synchro::timecode_mode == synchro::kTimecodeIdle) long_work.emplace();
    // A second file of the list's name in other letter case is set aside
    // first, so that the list is written and read under one name.
    const TwinsSettled twins = settle_case_twins(data_directory(), {name + ".LST"});
    say_twins(twins.reports);
    if (!twins.left.empty()) {
        report_error(true, "ERROR SAVING " + twins.left);
        return;
    }
    const NotOnDiskMark mark = not_on_disk_mark();
    if (!synchro::save_timecode_list(name, unsaved_file)) {
        // The disk refused the write (full or read-only): say which file.
        report_error(true, save_error_text(unsaved_file));
        return;
    }
    // Saved, but a file of it may not be on the disk (said): the line keeps it.
    if (!said_not_on_disk_since(mark).empty()) words_to_keep = true;
    synchro::draw_timecode_header();
}

void load_list() {
    const std::string name = selected_name();
    ui::show_message("LOADING LIST...");
    const uint8_t source_before = synchro::timecode_source;
    const synchro::ListLoad load = synchro::read_timecode_list(name);
    if (load == synchro::ListLoad::not_found) report_error(true, "ERROR : LIST '" + name + "' NOT FOUND");
    if (load != synchro::ListLoad::loaded) return;  // out of memory: said by the load
    synchro::draw_timecode_header();
    synchro::draw_timecode_clock(true);
    const bool manual_now = synchro::timecode_source == synchro::kTimecodeSourceManual;
    const bool manual_before = source_before == synchro::kTimecodeSourceManual;
    if (manual_now && !manual_before) synchro::draw_manual_transport_panel();
    if (manual_before && !manual_now) synchro::draw_transport_panel();
}

void run_list_dialog(uint8_t operation) {
    words_to_keep = false;
    runtime::option_flags &= ~(runtime::OPT_CUE_PANEL | runtime::OPT_MEMORY_STATE_SHOWN);
    runtime::run_flags |= runtime::RUN_SHOW_FILE_BUSY;
    show_file_operation = operation;
    show_file_medium = kMediumList;
    draw_dialog_box(operation == kOperationSave ? "SAVE LIST" : "LOAD LIST");
    if (browse_names() != 0) operation == kOperationSave ? save_list() : load_list();
    runtime::run_flags &= ~runtime::RUN_SHOW_FILE_BUSY;
    close_dialog_panel();
}

}  // namespace

const std::array<DataItem, kDataItems + 1> kDataItemTable = {{
    {nullptr, {}},
    {"SETUP",
     {"SETUP.DAT", "CH-*.DAT", "VALUES.DEF", "TRANSP.DAT", "SOFT.DAT", "DIMPATCH.DAT", "CURVE.DAT", "GROUPA.DAT"}},
    {"PRESETS", {"PRE-*.DAT", "DEF-*.DAT", "PRESETS.DAT"}},
    {"MEMORIES", {"MEM-*.DAT", "GEN-*.DAT", "FIG-*.DAT", "MEM.DAT"}},
    {"THRESHOLDS", {"MEMTHRSH.DAT"}},
    {"CUES", {"MEMCUES.DAT", "CUEMEM.DAT", "CUESEQ.DAT", "CUEPLAYB.DAT", "CUE-*.DAT", "MID-*.DAT"}},
    {"GROUPS", {"GROUPS.DAT"}},
    {"SUBMASTERS", {"SUBMAST.DAT"}},
    {"LISTS", {"*.LST"}},
    {nullptr, {}},
}};

std::array<ShowName, kShowFileMedia + 1> selected_file_names{};
uint8_t show_file_medium = 0;
std::array<uint8_t, kDataItems + 1> data_item_selected{};
std::array<FilePattern, kMaxDataFilePatterns + 1> data_file_patterns{};
uint8_t data_file_pattern_count = 0;

void reset_show_files_globals() {
    selected_file_names = {};
    show_file_medium = 0;
    data_item_selected = {};
    data_file_patterns = {};
    data_file_pattern_count = 0;
    words_to_keep = false;
    forget_grown_files();
}

void run_save_load_key(int16_t key) {
    runtime::run_flags |= runtime::RUN_SAVE_LOAD_KEY;
    if (ui::wait_key_held(key, ui::kKeyHoldTime_ms)) {
        set_key_led(key, LED_ON);
        ui::beep_interruptible(kKeyHeldBeep_Hz, kKeyHeldBeep_ms);
        const bool save = key == KEY_SAVE;
        if (timecode_screen_open()) {
            save ? save_list_dialog() : load_list_dialog();
        } else {
            save ? save_show_dialog() : load_show_dialog();
        }
    }
    set_key_led(key, LED_OFF);
    runtime::run_flags &= ~runtime::RUN_SAVE_LOAD_KEY;
}

void save_show_dialog() { run_show_dialog(kOperationSave); }
void load_show_dialog() { run_show_dialog(kOperationLoad); }
void save_list_dialog() { run_list_dialog(kOperationSave); }
void load_list_dialog() { run_list_dialog(kOperationLoad); }

void save_show_internal() {
    const std::string name = selected_name();
    if (is_protected_show_name(name)) {
        report_error(false, "ERROR : '" + name + "' IS A PROTECTED NAME");
        return;
    }
    const std::string show_directory = data_path(name.c_str());
    const std::string saving = "ERROR SAVING " + shown_file_name(show_directory);
    // The looks at the name wait for the disk beside the show's frames, each
    // before its question.
    struct ShowFolder {
        bool new_show = false;
        bool link = false;
        bool folder = false;
    };
    const ShowFolder found = runtime::look_beside_show([&] {
        ShowFolder f;
        f.new_show = !platform::dos_exists(show_directory.c_str());
        f.link = platform::dos_entry_kind(show_directory.c_str()) == platform::DosEntryKind::link;
        f.folder = !f.link && is_directory(show_directory);
        return f;
    });
    const bool new_show = found.new_show;
    // A name held by a link (to a folder, or leading nowhere) is said before
    // anything is asked: nothing is saved through it.
    if (found.link) {
        report_error(false, saving + ": A LINK, NOT A FOLDER");
        return;
    }
    if (found.folder && !ask_enter_or_esc(("UPDATE '" + name + "'? (ENTER=Y ESC=N)").c_str(), kQuestionBeep_ms)) return;
    // The folder made for a new show, and looked at again.
    // No folder: the name is refused; the echo adds it when the disk
    // refused the folder of a free name it can hold.
    const std::optional<std::string> refusal = runtime::look_beside_show([&]() -> std::optional<std::string> {
        if (!found.folder && new_show) platform::dos_mkdir(show_directory.c_str());
        if (is_directory(show_directory)) return std::nullopt;
        const bool legal = !platform::to_host_path(show_directory).empty();
        return legal && !platform::dos_exists(show_directory.c_str()) ? shown_file_name(show_directory) + ": FOLDER NOT MADE" : std::string();
    });
    if (refusal) {
        const ui::MessageAside aside(kIllegalShowName, *refusal);
        report_error(false, kIllegalShowName);
        return;
    }
    if (ask_enter_or_esc("OPTIMIZE SHOWDATA? (ENTER=Y ESC=N)", kQuestionBeep_ms)) {
        ui::show_message("OPTIMIZING DATA...");
        const runtime::LongWork long_work;
        optimize_show_data();
    }
    const runtime::LongWork long_work;
    // One file of each name in the data folder and in the show updated:
    // the show saves the files the console reads, over the ones a load reads.
    std::vector<std::string> twins;
    std::string failed;
    std::vector<std::string> folders = {data_directory()};
    if (!new_show) folders.push_back(show_directory);
    if (!settle_twins_of_folders(folders, twins, &failed)) {
        if (new_show) platform::dos_rmdir(show_directory.c_str());
        say_twins(twins);
        const ui::MessageAside aside(kSavingFailed, failed);
        report_error(true, kSavingFailed);
        return;
    }
    ui::show_message("SAVING TO INTERNAL DISK...");
    const std::string list_words = save_list_with_show(name);
    std::string copy_failed;
    const bool saved = copy_show_files(show_directory, new_show, copy_failed);
    const bool twins_said = say_twins(twins);
    if (!saved) {
        const ui::MessageAside aside(kSavingFailed, copy_failed);
        report_error(true, kSavingFailed);
    } else if (!list_words.empty() && !twins_said) {
        say_show_saved_with_list_words(list_words, name);
    }
}

void save_show_external() {
    const std::string name = selected_name();
    const std::string archive = floppy_archive_path(name);
    // The floppy tried and the archive's name looked at beside the show's
    // frames, before any question; none: the disk is not ready.
    const std::optional<platform::DosCreateResult> archive_name =
        runtime::look_beside_show([&]() -> std::optional<platform::DosCreateResult> {
            platform::dos_remove(work_archive_path().c_str());
            FILE* probe_file = platform::dos_create_file(kFloppyProbePath);  // never through a link on the floppy
            if (probe_file == nullptr) return std::nullopt;
            platform::dos_fclose(probe_file);
            platform::dos_remove(kFloppyProbePath);
            const platform::DosCreateResult made = platform::dos_create_new(archive.c_str());
            if (made == platform::DosCreateResult::created) platform::dos_remove(archive.c_str());
            return made;
        });
    if (!archive_name) {
        report_error(false, "ERROR : EXTERNAL DISK IS NOT READY");
        return;
    }
    switch (*archive_name) {
        case platform::DosCreateResult::created: break;
        case platform::DosCreateResult::exists: {
            if (!ask_enter_or_esc(("UPDATE " + name + " ? (ENTER=Y ESC=N)").c_str(), kQuestionBeep_ms)) return;
            bool updatable = false;
            {
                const runtime::LongWork long_work;
                updatable = check_existing_archive(name);
                if (!updatable) platform::dos_remove(work_archive_path().c_str());
            }
            if (!updatable) {
                report_error(false, "ERROR : SHOW CAN NOT BE UPDATED...");
                return;
            }
            break;
        }
        case platform::DosCreateResult::failed:
            report_error(false, "ERROR : ILLEGAL SHOW-NAME");
            return;
    }
    std::vector<std::string> twins;
    std::string failed;
    std::string list_words;
    {
        const runtime::LongWork long_work;
        if (!settle_twins_of_folders({data_directory()}, twins, &failed)) {
            say_twins(twins);
            const ui::MessageAside aside(kSavingFailed, failed);
            report_error(true, kSavingFailed);
            return;
        }
        list_words = save_list_with_show(name);
    }
    if (ask_enter_or_esc("OPTIMIZE SHOWDATA? (ENTER=Y ESC=N)", kQuestionBeep_ms)) {
        ui::show_message("OPTIMIZING DATA...");
        const runtime::LongWork long_work;
        optimize_show_data();
    }
    const runtime::LongWork long_work;
    // The archive's own last word stays on the message line.
    const bool twins_said = say_twins(twins);
    if (!save_show_archive(name)) {
        words_to_keep = true;
    } else if (!list_words.empty() && !twins_said) {
        say_show_saved_with_list_words(list_words, name);
    }
}

namespace {

// Once the new show is on the disk, inside the load's long work: every file
// its start will read, read whole while the old show still runs (its frames
// go on, a wait that lasts is said, a quit ends the program at once), so that
// the restart builds the show from memory (platform/preloaded_files.h).
// The backup folder a load has just filled is looked through too.
void read_ahead_for_restart() { platform::preload_start_files({data_directory()}, {backup_directory()}); }

}  // namespace

void load_show_internal() {
    const runtime::LongWork long_work;  // no question: file work throughout
    const std::string name = selected_name();
    const std::string show_directory = data_path(name.c_str());
    // A show name held by a link (to a folder outside the program
    // directory, or leading nowhere) is refused before anything is read or
    // written, as a save through it is: the running show stays.
    if (!name.empty() && platform::dos_entry_kind(show_directory.c_str()) == platform::DosEntryKind::link) {
        report_load_failure(shown_file_name(show_directory) + " IS A LINK");
        return;
    }
    // A folder without a single file of a data item holds no show (a save
    // cut short before its first file): refused as a missing show is.
    if (name.empty() || !is_directory(show_directory) || !holds_show_files(show_directory)) {
        report_error(true, "ERROR : SHOW '" + name + "' NOT FOUND");
        return;
    }
    // A file of the show held by what is no file would be passed over and the
    // current one kept: the load is refused before anything is written.
    std::vector<std::string> patterns;
    for (int p = 1; p <= data_file_pattern_count; ++p) patterns.emplace_back(data_file_patterns[p].data());
    const std::string not_a_file = first_name_not_a_file(show_directory, patterns);
    if (!not_a_file.empty()) {
        report_error(true, "ERROR : SHOW '" + name + "': " + not_a_file);
        return;
    }
    const bool backed_up = !equal_ignoring_case(name, "BACKUP") && setup::fixture_count != 0;
    std::vector<FileMove> moves;
    std::string failed;
    // One file of each name in each folder the load reads or writes: the
    // backup takes the memories in use, the show's file replaces the one
    // the show reads.
    std::vector<std::string> twins;
    std::vector<std::string> folders = {data_directory(), show_directory};
    if (backed_up) folders.push_back(backup_directory());
    if (!settle_twins_of_folders(folders, twins, &failed) ||
        (backed_up && !stage_backup_of_current_show(moves, &failed))) {
        say_twins(twins);
        report_load_failure(failed);
        return;
    }
    ui::show_message("LOADING NEW SHOW...");
    // The current show's older page files go whatever items are selected.
    for (const char* pattern : kOldPageFiles) {
        for (const std::string& file : matching_files(data_path(pattern))) moves.push_back({{}, data_path(file.c_str())});
    }
    const bool both_layouts = probe_show_format(show_directory);
    std::vector<std::string> staged;
    bool all_staged = true;
    for (int p = 1; p <= data_file_pattern_count; ++p) {
        all_staged = stage_matching_files(data_file_patterns[p].data(), show_directory, staged, &failed) && all_staged;
    }
    if (all_staged && both_layouts) drop_staged_old_pages(staged);
    // One commit: the backup, the old pages' removal and the loaded files.
    if (!all_staged || !swap_in_staged_files(staged, moves, &failed)) {
        remove_staged_files(staged);
        remove_new_copies(moves);
        say_twins(twins);
        report_load_failure(failed);
        return;
    }
    // Named by the show start the load restarts.
    hold_twin_reports_for_start(twins);
    read_ahead_for_restart();
    runtime::restart_requested = 1;
}

void load_show_external() {
    const runtime::LongWork long_work;  // no question: file work throughout
    const std::string name = selected_name();
    if (name.empty() || !platform::dos_exists(floppy_archive_path(name).c_str())) {
        report_error(true, "ERROR : SHOW '" + name + "' NOT FOUND");
        return;
    }
    if (load_show_archive(name)) {
        ui::save_panel_picture();
        read_ahead_for_restart();
        runtime::restart_requested = 1;
    } else {
        words_to_keep = true;  // the archive said why
    }
}

bool build_data_item_patterns() {
    data_file_pattern_count = 0;
    for (int item = 1; item <= kDataItems; ++item) {
        if (data_item_selected[static_cast<size_t>(item)] != 1) continue;
        for (const char* pattern : kDataItemTable[static_cast<size_t>(item)].patterns) {
            if (pattern == nullptr || data_file_pattern_count >= kMaxDataFilePatterns) break;
            FilePattern& slot = data_file_patterns[++data_file_pattern_count];
            slot = {};
            std::copy_n(pattern, std::min(std::char_traits<char>::length(pattern), kPatternChars), slot.begin());
        }
    }
    return data_file_pattern_count > 0;
}

void optimize_show_data() {
    compact_memory_file(true);
    compact_cue_sequence_file(1);
    compact_cue_playback_file(1);
    compact_pointcue_file(1);
    compact_memcue_file(true);
}

void delete_old_page_files() {
    for (const char* pattern : kOldPageFiles) delete_matching_files(data_path(pattern));
}

bool probe_show_format(const std::string& show_directory) {
    return readable_file(show_directory + "\\mem.dat") && readable_file(show_directory + "\\mem-0250.dat");
}

bool is_protected_show_name(std::string_view name) {
    return equal_ignoring_case(name, "EMPTY") || equal_ignoring_case(name, "BACKUP");
}

bool is_protected_list_name(std::string_view name) {
    return equal_ignoring_case(name, "EMPTY") || equal_ignoring_case(name, "AUTOSAVE");
}

std::string selected_name() {
    if (show_file_medium < kMediumInternal || show_file_medium > kMediumList) return {};
    return selected_file_names[show_file_medium].data();
}

void remove_cut_save_left_overs() {
    // The write probe is a file of its own only: a link of that name stays.
    if (platform::dos_entry_kind(kFloppyProbePath) == platform::DosEntryKind::file) platform::dos_remove(kFloppyProbePath);
    const std::string data = data_directory();
    if (commit_waits(data)) return;
    // Empty folders in data\ named as shows are (no extension): a new
    // show's folder made before its save was cut, or the backup folder made
    // by a load cut before its commit (a backup always holds a show). A
    // folder that holds anything, a link and a record kept as NAME.Knn stay.
    std::vector<std::string> empty_folders;
    platform::DosFindData find;
    for (bool found = platform::dos_findfirst((data + "\\*.*").c_str(), &find, platform::kDosAttrDirectory); found;
         found = platform::dos_findnext(&find)) {
        const std::string name = find.name.data();
        const std::string path = data + "\\" + name;
        if ((find.attrib & platform::kDosAttrDirectory) == 0 || name.find('.') != std::string::npos ||
            platform::dos_entry_kind(path.c_str()) != platform::DosEntryKind::directory) {
            continue;
        }
        empty_folders.push_back(path);
    }
    // The host refuses to remove a folder that is not empty, also of names
    // a directory search does not show.
    for (const std::string& path : empty_folders) platform::dos_rmdir(path.c_str());
}

std::string data_directory() { return runtime::home_directory + "\\data"; }
std::string backup_directory() { return data_directory() + "\\backup"; }

bool stage_backup_of_current_show(std::vector<FileMove>& moves, std::string* failed) {
    ui::show_message("BACKING UP CURRENT SHOW...");
    const std::string backup = backup_directory();
    if (!is_directory(backup)) platform::dos_mkdir(backup.c_str());
    if (!is_directory(backup)) {
        // Said as the staging says it of a link, or of a folder not made.
        if (failed != nullptr && failed->empty()) {
            const platform::DosEntryKind kind = platform::dos_entry_kind(backup.c_str());
            *failed = shown_file_name(backup) + (kind == platform::DosEntryKind::link   ? " IS A LINK"
                                                 : kind == platform::DosEntryKind::none ? " NOT MADE"
                                                                                        : " IS NOT A FOLDER");
        }
        return false;
    }
    // The files of an earlier backup go with the same commit, so that the
    // backup holds one show, and the earlier one until the new one is whole.
    std::vector<std::string> patterns;
    for (int p = 1; p <= data_file_pattern_count; ++p) patterns.emplace_back(data_file_patterns[p].data());
    return stage_folder_copies(data_directory(), patterns, backup, every_data_item_pattern(), moves, failed);
}

bool ask_enter_or_esc(const char* question, uint32_t beep_ms) {
    ui::show_message("%s", question);
    ui::beep_interruptible(kErrorBeep_Hz, beep_ms);
    set_key_led(KEY_ESC, LED_BLINK);
    set_key_led(KEY_ENTER, LED_BLINK);
    int16_t key = 0;
    while (!(runtime::get_key(&key) && (key == KEY_ESC || key == KEY_ENTER))) {
    }
    set_key_led(KEY_ESC, LED_OFF);
    set_key_led(KEY_ENTER, LED_OFF);
    return key == KEY_ENTER;
}

void error_beep(bool interruptible) {
    if (interruptible) {
        ui::beep_interruptible(ui::kErrorTone_hz, ui::kErrorTone_ms);
    } else {
        ui::beep(ui::kErrorTone_hz, ui::kErrorTone_ms);
    }
}

}  // namespace datafiles
