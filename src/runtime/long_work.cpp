#include "runtime/long_work.h"

#include "platform/work_steps.h"
#include "runtime/main_loop.h"
#include "runtime/startup.h"

namespace runtime {

namespace {

int long_work_depth = 0;  // LongWork scopes open (they nest)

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

}  // namespace runtime
