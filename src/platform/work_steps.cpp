#include "platform/work_steps.h"

namespace platform {

namespace {

StepHook step_hook = nullptr;
void* step_context = nullptr;

}  // namespace

void set_step_hook(StepHook hook, void* context) {
    step_hook = hook;
    step_context = context;
}

void between_steps() {
    if (step_hook != nullptr) step_hook(step_context);
}

}  // namespace platform
