#include "runtime/long_work.h"

#include <array>
#include <cstddef>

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

ChangeKeptFromJobs::ChangeKeptFromJobs(Swap swap, void* context)
    : swap_(swap), context_(context), outer_(newest_kept_change) {
    newest_kept_change = this;
}

ChangeKeptFromJobs::~ChangeKeptFromJobs() {
    // Scopes end in the reverse order they began.
    if (newest_kept_change == this) newest_kept_change = outer_;
}

namespace {

// The kept changes, newest first (more than a few never nest).
constexpr std::size_t kMostNestedChanges = 8;
using KeptChanges = std::array<const ChangeKeptFromJobs*, kMostNestedChanges>;

std::size_t kept_changes_newest_first(KeptChanges& order) {
    std::size_t n = 0;
    for (const ChangeKeptFromJobs* change = newest_kept_change; change != nullptr && n < order.size();
         change = change->outer()) {
        order[n++] = change;
    }
    return n;
}

}  // namespace

void hide_changes_from_jobs() {
    KeptChanges order{};
    const std::size_t n = kept_changes_newest_first(order);
    for (std::size_t i = 0; i < n; ++i) order[i]->exchange();
}

void show_changes_after_jobs() {
    // Back in the reverse order, so that two changes of the same entry each
    // swap back the state they met.
    KeptChanges order{};
    for (std::size_t i = kept_changes_newest_first(order); i > 0; --i) order[i - 1]->exchange();
}

void reset_long_work_globals() {
    long_work_depth = 0;
    newest_kept_change = nullptr;
}

}  // namespace runtime
