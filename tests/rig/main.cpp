// The main of every test program: Google Test's own, with the rig's clean
// start before each test (rig/clean_start.h).
#include <gtest/gtest.h>

#include "rig/clean_start.h"

namespace {

class CleanStart : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override { rig::reset_global_state(); }
};

}  // namespace

// Blocks that system libraries keep to the process's end, which the leak
// checker would otherwise report at the test program's exit: the window
// library's message-bus client (input methods, the screen saver) and the
// database the JACK client library keeps its metadata in.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\nleak:libdb-5.3.so\n"; }

// A test program that grows without bound (a read that lost its limit, at
// /dev/zero or a file of gigabytes) ends as a named failure, "hard rss limit
// exhausted", instead of running the machine out of memory. The largest test
// program of a whole run stays under 300 MB.
extern "C" const char* __asan_default_options() { return "hard_rss_limit_mb=2048"; }

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new CleanStart);
    return RUN_ALL_TESTS();
}
