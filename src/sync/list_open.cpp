/*
 * Turns a MIDI list number into a list opening: the name stored for that number in midi_show_table
 * is checked against its .lst file and kept in pending_list_name. With the timecode screen closed,
 * the screen opens at once with that list. With the screen already running, list_open_request is
 * raised and the screen's loop takes it.
 */
#include "sync/list_open.h"

#include <cstdio>
#include <cstring>

#include "datafiles/small_tables.h"
#include "datafiles/whole_files.h"
#include "platform/dos_files.h"
#include "runtime/console_flags.h"
#include "runtime/console_state.h"
#include "runtime/key_codes.h"
#include "runtime/step_log.h"
#include "sync/commands.h"
#include "sync/midi_events.h"
#include "sync/timecode_lists.h"
#include "ui/helpers.h"
#include "ui/message_line.h"

namespace synchro {

std::string pending_list_name;
uint8_t list_open_request = 0;

void reset_list_open_globals() {
    pending_list_name.clear();
    list_open_request = 0;
}

// A name of the table longer than a list name is never opened: no file of
// the console carries it.
void open_list_by_midi_number(uint16_t list) {
    runtime::log_call("synchro::open_list_by_midi_number", {list});
    if (list >= datafiles::kMidiShowEntries) return;
    // Number n reads entry n + 1, the row the list table editor labels "Open Cuelist n"; number 0
    // reads entry 1.
    const auto& entry = datafiles::midi_show_table[static_cast<size_t>(list) + 1];
    const std::string name(reinterpret_cast<const char*>(entry.data()), strnlen(reinterpret_cast<const char*>(entry.data()), entry.size()));
    if (name.empty()) return;
    FILE* file = valid_list_name(name) ? platform::dos_fopen(datafiles::data_path((name + ".lst").c_str()).c_str(), "r")
                                       : nullptr;
    if (file == nullptr) {
        ui::show_message("ERROR : LIST '%s' NOT FOUND", name.c_str());
        ui::beep(ui::kErrorTone_hz, ui::kErrorTone_ms);
        return;
    }
    // The file is opened only to see that it exists; the screen's list loading reads it again by
    // name.
    std::fclose(file);
    pending_list_name = name;
    if ((runtime::option_flags & runtime::OPT_TIMECODE_SCREEN) == 0) {
        list_open_request = 0;
        run_timecode_screen(runtime::keys::KEY_OPEN_LIST);
    } else {
        list_open_request = 1;
    }
}

}  // namespace synchro
