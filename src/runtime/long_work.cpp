#include "runtime/long_work.h"

#include "platform/work_steps.h"
#include "runtime/main_loop.h"
#include "runtime/startup.h"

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
    newest_kept_change = nullptr;
}

}  // namespace runtime
