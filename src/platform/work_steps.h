// The steps of long foreground work (a sort, a save's files) and whoever
// runs the show between them: the host in a real run, a test that wants it.
// Without a hook a step does nothing.
#pragma once

namespace platform {

using StepHook = void (*)(void* context);

// Where the frame's time has come, the hook runs the show's work as in a
// plain delay; otherwise it returns at once, having only looked at the time.
void set_step_hook(StepHook hook, void* context);
void between_steps();

}  // namespace platform
