// A test fixture whose console is the demo one, started and idle in its
// main loop when the test begins.
#pragma once
#include <gtest/gtest.h>

#include "rig/console.h"
#include "rig/program_dir.h"
#include "rig/rig.h"

namespace rig {

class StartedConsole : public ::testing::Test {
protected:
    Rig rig;
    ProgramDir dir = ProgramDir::demo();

    // A fixture with more to set up calls this first, under
    // ASSERT_NO_FATAL_FAILURE.
    void SetUp() override {
        start_console(rig, dir);
        ASSERT_FALSE(rig.finished());
    }
};

}  // namespace rig
