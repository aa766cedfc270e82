#include "runtime/long_work.h"

#include "platform/work_steps.h"
#include "runtime/startup.h"

namespace runtime {

namespace {

int long_work_depth = 0;  // LongWork scopes open (they nest)

}  // namespace

LongWork::LongWork() { ++long_work_depth; }
LongWork::~LongWork() { --long_work_depth; }

void let_show_run_between_steps() {
    if (long_work_depth == 0) return;
    platform::between_steps();
    // As a wait's poll ends the program on a quit: the long work holds
    // nothing half written that the end would leave behind.
    if (quit_requested != 0 && program_ending == 0) end_program();
}

}  // namespace runtime
