// Drive C: on a host folder that is not there: the program says which
// folder it looked for, before the console's own start messages.
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "rig/rig.h"

namespace {

namespace fs = std::filesystem;

// Runs the program headless with drive C: on that folder; its exit code and
// what it wrote to its standard output and error (in that order).
int run_with_drive_c(const fs::path& drive_c, const fs::path& said) {
    const pid_t child = ::fork();
    if (child == 0) {
        ::setenv("BRAVINOX_HEADLESS", "1", 1);
        ::setenv("BRAVINOX_SACN", "off", 1);
        ::setenv("BRAVINOX_MIDI", "off", 1);
        ::setenv("BRAVINOX_DRIVE_C", drive_c.c_str(), 1);
        const std::string machine = fs::path(BRAVINOX_TEST_DATA) / "../../programdir/machine.txt";
        ::setenv("BRAVINOX_MACHINE", machine.c_str(), 1);
        if (std::freopen("/dev/null", "r", stdin) == nullptr) ::_exit(126);
        if (std::freopen(said.c_str(), "w", stdout) == nullptr) ::_exit(126);
        if (::dup2(STDOUT_FILENO, STDERR_FILENO) < 0) ::_exit(126);
        ::alarm(20);  // a console that starts after all ends here
        ::execl(BRAVINOX_PROGRAM, "bravinox", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(DriveC, AMissingOrWrongFolderIsNamedFirst) {
    rig::TempDir dir;
    std::ofstream(dir.path() / "a-file") << "not a folder\n";
    const struct {
        fs::path folder;
        std::string problem;
    } cases[] = {
        {dir.path() / "gone", "no such folder"},
        {dir.path() / "a-file", "not a folder"},
    };
    for (const auto& c : cases) {
        const fs::path said_path = dir.path() / "said.txt";
        EXPECT_EQ(run_with_drive_c(c.folder, said_path), 1) << c.folder;
        std::ifstream in(said_path);
        const std::string said{std::istreambuf_iterator<char>(in), {}};
        EXPECT_EQ(said.rfind("bravinox: drive C: is BRAVINOX_DRIVE_C=" + c.folder.string() + ": " + c.problem, 0), 0u)
            << said;
    }
}

}  // namespace
