#include "setup/setup_exit.h"

#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "datafiles/patch_files.h"
#include "datafiles/whole_files.h"
#include "programmer/fixture_pages.h"
#include "runtime/fixture_tables.h"
#include "runtime/lamp_commands.h"
#include "runtime/long_work.h"
#include "setup/patch_compiler.h"
#include "setup/rig_conversion.h"
#include "setup/setup_colours.h"
#include "setup/setup_save.h"
#include "setup/setup_screen.h"
#include "setup/soft_patch.h"
#include "ui/helpers.h"
#include "ui/message_line.h"

namespace setup {

namespace {

constexpr uint32_t kFailure_ms = 1500;

std::vector<std::string> messages_after_setup;

void show_status(const char* text) { show_setup_status(text); }

// The first file that waits and how many more, for the setup's status
// line (two lines of 31 characters): "GROUPS.DAT", "MEM.DAT +2".
std::string waiting_files_text(const std::vector<datafiles::WaitingFile>& waiting) {
    std::string text = datafiles::shown_file_name(waiting.front().path);
    if (waiting.size() > 1) text += " +" + std::to_string(waiting.size() - 1);
    return text;
}

std::string waiting_reason_text(const std::vector<datafiles::WaitingFile>& waiting) {
    return std::string(" (") + datafiles::replace_error_text(waiting.front().reason) + ")";
}

// "SAVE FAILED: GROUPS.DAT STILL WAITS (DISK ERROR)", "SAVE FAILED: SETUP.DAT NOT WRITTEN",
// "SAVE FAILED: MEM.DAT NOT COPIED TO BACKUP".
void report_failed_save(const SaveResult& result) {
    std::string text = "SAVE FAILED";
    if (!result.waiting.empty()) {
        text += ": " + waiting_files_text(result.waiting) + " STILL WAITS" + waiting_reason_text(result.waiting);
    } else if (!result.unwritten.empty()) {
        text += ": " + datafiles::shown_file_name(result.unwritten) + " NOT WRITTEN";
    } else if (!backup_failure_text().empty()) {
        text += ": " + backup_failure_text();
    }
    show_status(text.c_str());
    ui::beep(kSetupRefusalHz, kFailure_ms);
}

// "NEW RIG: TRANSPARENCY AND MIDI LISTS AT DEFAULTS; OLD IN TRANSP.K01, MSHOW.K01".
std::string given_up_text(const ShowTablesGivenUp& given_up) {
    std::string text = "NEW RIG: ";
    if (given_up.transparency && given_up.midi_lists) {
        text += "TRANSPARENCY AND MIDI LISTS";
    } else {
        text += given_up.transparency ? "CUE TRANSPARENCY" : "MIDI LISTS";
    }
    text += " AT DEFAULTS";
    std::string copies;
    for (const std::string& copy : {given_up.transparency_copy, given_up.midi_lists_copy}) {
        if (!copy.empty()) copies += (copies.empty() ? "" : ", ") + datafiles::shown_file_name(copy);
    }
    if (!copies.empty()) text += "; OLD IN " + copies;
    return text;
}

// The save's file work and the libraries read again, after the
// conversion's question: the disk's calls wait beside the show's steps, a
// wait that lasts is said on the status line, and a quit asked in it ends
// the program at once, the disk holding the old files or the recorded new
// ones. No job runs while the setup is open, so none reads the rig half
// made live.
SaveResult write_and_reload(SetupData& edited, const AddressState& state, bool converted) {
    const runtime::LongWork long_work;
    const runtime::DiskWaitSaidOn said_on(&show_status);
    SaveResult result;
    if (converted) result = save_edited_setup(edited, state, show_status);
    finish_show_conversion(result.saved);
    if (!result.saved) return result;
    runtime::load_reset_commands();
    // The main screen's pictures of the fixture pages and stage plans show
    // the old rig: they are drawn anew from the saved one.
    programmer::free_fixture_page_images();
    show_status("UPDATING DATA AND LIBRARIES...");
    reload_fixture_types();
    return result;
}

bool save(SetupData& edited, AddressState& state, LibraryList& list) {
    show_status("SAVING SETUP...");
    renumber_fixtures_by_page(edited);
    const bool converted = convert_show_data(edited, list);
    const SaveResult result = write_and_reload(edited, state, converted);
    if (!result.saved) {
        report_failed_save(result);
        return false;
    }
    if (result.given_up.transparency || result.given_up.midi_lists) say_after_setup(given_up_text(result.given_up));
    if (result.dropped_soft_entries != 0) {
        std::array<char, 48> text{};
        std::snprintf(text.data(), text.size(), "%d SOFT PATCH ENTRIES OUT OF RANGE DROPPED",
                      result.dropped_soft_entries);
        show_status(text.data());
        ui::beep(kSetupRefusalHz, kFailure_ms);
    }
    if (!result.waiting.empty()) {
        // Saved: the rest of the renames are made by the next start.
        const std::string text = "SAVED; " + waiting_files_text(result.waiting) + " FOLLOWS AT NEXT START" +
                                 waiting_reason_text(result.waiting);
        show_status(text.c_str());
        ui::beep(kSetupRefusalHz, kFailure_ms);
    }
    return true;
}

// The live rig's patch again: the soft patch as stored, not as the setup
// left it, since the discarded edits name the working copy's fixtures.
void discard(const AddressState& state) {
    load_soft_patch_list();
    compile_channel_patch(state);
    datafiles::load_channel_curves();  // the show's curves, not the defaults: nothing was saved
    runtime::load_reset_commands();
}

}  // namespace

void say_after_setup(const std::string& text) { messages_after_setup.push_back(text); }

void show_messages_after_setup() {
    for (const std::string& text : messages_after_setup) ui::show_message("%s", text.c_str());
    messages_after_setup.clear();
}

void reset_setup_exit_globals() { messages_after_setup.clear(); }

bool finish_fixture_setup(SetupData& edited, AddressState& state, int16_t choice, LibraryList& list) {
    if (choice == kLeaveSave) {
        if (!save(edited, state, list)) return false;
    } else {
        discard(state);
    }
    runtime::init_wheel_last_values();
    reinit_runtime_after_setup();
    return true;
}

}  // namespace setup
