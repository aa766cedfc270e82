#include "runtime/long_work.h"

#include <array>
#include <cctype>
#include <string>
#include <string_view>
#include <utility>

#include "platform/machine.h"
#include "platform/work_steps.h"
#include "runtime/key_reader.h"
#include "runtime/main_loop.h"
#include "runtime/startup.h"
#include "runtime/timers.h"
#include "ui/message_line.h"

namespace runtime {

namespace {

int long_work_depth = 0;  // LongWork scopes open (they nest)
ChangeKeptFromJobs* newest_kept_change = nullptr;

}  // namespace

LongWork::LongWork() { ++long_work_depth; }
LongWork::~LongWork() { --long_work_depth; }

void let_show_run_and_end_on_quit() {
    if (long_work_depth == 0) return;
    platform::between_steps();
    // As a wait's poll ends the program on a quit: the long work holds
    // nothing half written that the end would leave behind.
    if (quit_requested != 0 && program_ending == 0) end_program();
}

bool keys_one_a_frame = false;

namespace {

// The disk wait under way: when it began, and what the message line showed
// before it was said (empty while it is not said).
struct DiskWait {
    bool under_way = false;
    bool said = false;
    uint32_t since_ms = 0;
    std::string line_before;
    std::string words;  // the wait's own words on the line
};
DiskWait disk_wait;
WaitLineWriter wait_line = nullptr;  // the innermost DiskWaitSaidOn's writer; none: the message line

void say_on_wait_line(const std::string& text) {
    if (wait_line != nullptr) {
        wait_line(text.c_str());
    } else {
        ui::show_message("%s", text.c_str());
    }
}

// The extensions of the show's files whose staged copies (a load's and a
// backup's) are named one letter short, and the letter they lack.
constexpr std::array<std::pair<std::string_view, char>, 3> kStagedExtensions = {
    {{".DA", 'T'}, {".DE", 'F'}, {".LS", 'T'}}};

}  // namespace

std::string waited_file_name(const char* path) {
    std::string name(path);
    const size_t separator = name.find_last_of("\\:");
    if (separator != std::string::npos) name.erase(0, separator + 1);
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // A staged copy is said as the file it replaces: "SETUP.DA" as "SETUP.DAT".
    for (const auto& [extension, letter] : kStagedExtensions) {
        if (name.size() > extension.size() && name.ends_with(extension)) return name + letter;
    }
    return name;
}

void step_in_disk_wait(const char* file, bool ended) {
    if (ended) {
        // Not once the program's end has run (its screen is gone).
        if (disk_wait.said && program_ending == 0) {
            // The line before comes back over the wait's words only: a
            // message given meanwhile (a job's) stays to be read.
            if (ui::current_message() == disk_wait.words) say_on_wait_line(disk_wait.line_before);
            // The keys typed in the wait into the queue now: a host reads
            // its inputs in its pass, and a pass that found none would end
            // the one-a-frame taking before they came.
            platform::take_host_input();
            take_keys_of_the_wait_one_a_frame();
        }
        disk_wait = DiskWait{};
        return;
    }
    if (quit_requested != 0 && program_ending == 0) end_program();
    const uint32_t now_ms = get_time_ms();
    if (!disk_wait.under_way) {
        disk_wait.under_way = true;
        disk_wait.since_ms = now_ms;
        return;
    }
    if (disk_wait.said || now_ms - disk_wait.since_ms < kDiskWaitSaid_ms) return;
    disk_wait.said = true;
    disk_wait.line_before = std::string(ui::current_message());
    const std::string what = file != nullptr ? ": " + waited_file_name(file) : std::string();
    say_on_wait_line("WAITING FOR THE DISK" + what + ", KEYS WAIT");
    disk_wait.words = std::string(ui::current_message());
}

DiskWaitSaidOn::DiskWaitSaidOn(WaitLineWriter writer) : outer_(wait_line) { wait_line = writer; }
DiskWaitSaidOn::~DiskWaitSaidOn() { wait_line = outer_; }

bool show_may_run_in_disk_waits() { return long_work_depth > 0 && !periodic_jobs_running(); }

bool show_commands_held() { return long_work_depth > 0 || newest_kept_change != nullptr; }

ChangeKeptFromJobs::ChangeKeptFromJobs(Swap swap, void* context)
    : swap_(swap), context_(context), outer_(newest_kept_change) {
    newest_kept_change = this;
}

ChangeKeptFromJobs::~ChangeKeptFromJobs() {
    // Scopes end in the reverse order they began.
    if (newest_kept_change == this) newest_kept_change = outer_;
}

namespace {

// Oldest first: each change swaps back the state it met when it was hidden.
void show_oldest_first(const ChangeKeptFromJobs* change) {
    if (change == nullptr) return;
    show_oldest_first(change->outer());
    change->exchange();
}

}  // namespace

void hide_changes_from_jobs() {
    for (const ChangeKeptFromJobs* change = newest_kept_change; change != nullptr; change = change->outer()) {
        change->exchange();
    }
}

void show_changes_after_jobs() { show_oldest_first(newest_kept_change); }

void reset_long_work_globals() {
    long_work_depth = 0;
    keys_one_a_frame = false;
    disk_wait = DiskWait{};
    wait_line = nullptr;
    newest_kept_change = nullptr;
}

}  // namespace runtime
