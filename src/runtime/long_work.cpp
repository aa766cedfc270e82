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

// The disk's waits of the long work under way, counted together: the keys
// are held from its first call to its end, so the time its calls have taken
// is added up across them, and once it passes kDiskWaitSaid_ms the wait is
// said and stays said until the long work ends.
struct DiskWait {
    bool call_open = false;   // a call (or a DiskWaitRun) waits now
    uint32_t call_since_ms = 0;
    uint32_t held_ms = 0;     // the calls' time before the open one
    bool said = false;
    std::string file;         // the file the words name, as said ("MEM.DAT"), empty for none
    std::string words;        // the wait's words on the line
    std::string line_after;   // what the line shows at the end: what it showed, or the command's words since
    WaitLineWriter writer = nullptr;  // the line it was said on
};
DiskWait disk_wait;
WaitLineWriter wait_line = nullptr;  // the innermost DiskWaitSaidOn's writer; none: the message line

void write_line(WaitLineWriter writer, const std::string& text) {
    if (writer != nullptr) {
        writer(text.c_str());
    } else {
        ui::show_message("%s", text.c_str());
    }
}

// While the wait is said: the command's words are kept for its end; a
// message of the show's jobs is drawn, and stays to be read.
bool keep_command_words(const char* text) {
    if (periodic_jobs_running() || program_ending != 0) return false;
    disk_wait.line_after = text;
    return true;
}

void say_wait() {
    const std::string words =
        "WAITING FOR THE DISK" + (disk_wait.file.empty() ? std::string() : ": " + disk_wait.file) + ", KEYS WAIT";
    ui::set_words_keeper(nullptr);
    disk_wait.writer = wait_line;
    write_line(wait_line, words);
    disk_wait.words = std::string(ui::current_message());
    ui::set_words_keeper(&keep_command_words);
}

uint32_t disk_held_ms(uint32_t now_ms) {
    return disk_wait.held_ms + (disk_wait.call_open ? now_ms - disk_wait.call_since_ms : 0);
}

}  // namespace

bool keys_one_a_frame = false;

namespace {

// The long work's end: a wait said gives the line back to the command's own
// words (or what it showed), and the keys typed in it are taken.
void end_disk_wait() {
    ui::set_words_keeper(nullptr);
    const DiskWait ended = std::exchange(disk_wait, DiskWait{});
    // Not once the program's end has run (its screen is gone).
    if (!ended.said || program_ending != 0) return;
    // Over the wait's words only: a message the jobs gave meanwhile stays to be read.
    if (ui::current_message() == ended.words) write_line(ended.writer, ended.line_after);
    // The keys typed in the wait into the queue now: a host reads its inputs
    // in its pass, and a pass that found none would end the one-a-frame
    // taking before they came.
    platform::take_host_input();
    take_keys_of_the_wait_one_a_frame();
}

}  // namespace

LongWork::LongWork() { ++long_work_depth; }
LongWork::~LongWork() {
    if (--long_work_depth == 0) end_disk_wait();
}

void let_show_run_and_end_on_quit() {
    if (long_work_depth == 0) return;
    platform::between_steps();
    // As a wait's poll ends the program on a quit: the long work holds
    // nothing half written that the end would leave behind.
    if (quit_requested != 0 && program_ending == 0) end_program();
}

namespace {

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

void step_in_disk_wait(const char* file, platform::DiskWaitPhase phase) {
    const uint32_t now_ms = get_time_ms();
    switch (phase) {
        case platform::DiskWaitPhase::begins:
            // A wait said names the file of each call as it begins (unless a
            // job's message stands on the line).
            if (disk_wait.said && file != nullptr && ui::current_message() == disk_wait.words &&
                waited_file_name(file) != disk_wait.file) {
                disk_wait.file = waited_file_name(file);
                say_wait();
            }
            // A run's next call goes on counting from the run's first.
            if (!disk_wait.call_open) {
                disk_wait.call_open = true;
                disk_wait.call_since_ms = now_ms;
            }
            return;
        case platform::DiskWaitPhase::ended:
            disk_wait.held_ms = disk_held_ms(now_ms);
            disk_wait.call_open = false;
            // A wait outside long work (none goes beside the show there) ends with its call.
            if (long_work_depth == 0) end_disk_wait();
            return;
        case platform::DiskWaitPhase::step:
            break;
    }
    if (quit_requested != 0 && program_ending == 0) end_program();
    if (disk_wait.said || disk_held_ms(now_ms) < kDiskWaitSaid_ms || program_ending != 0) return;
    disk_wait.said = true;
    disk_wait.line_after = std::string(ui::current_message());
    disk_wait.file = file != nullptr ? waited_file_name(file) : std::string();
    say_wait();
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
    ui::set_words_keeper(nullptr);
    wait_line = nullptr;
    newest_kept_change = nullptr;
}

}  // namespace runtime
