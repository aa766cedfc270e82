// What the tests of the checkout's tools (tools/*.py) share: where the
// checkout is, and a command run through the shell with its output read.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>
#include <sys/wait.h>

namespace tool_run {

// The checkout whose tools are tested (the test sources lie in tests/tools).
inline const std::filesystem::path kCheckout = std::filesystem::path(BRAVINOX_TEST_DATA) / ".." / "..";

struct ToolRun {
    int exit_code = -1;  // -1: the command did not run or did not end by itself
    std::string output;  // standard output, with standard error where the command sends it there
};

// A shell command, its output read to the end and its exit code.
inline ToolRun run_command(const std::string& command) {
    ToolRun run;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return run;
    char buffer[512];
    size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) run.output.append(buffer, got);
    const int status = ::pclose(pipe);
    run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

}  // namespace tool_run
