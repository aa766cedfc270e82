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

// How a command starts the Python that `python3` on the PATH names, found
// once per test program: behind a version manager's shim every start by that
// name runs the shim's own lookup again, which costs more CPU than most of the
// scripts, and it picks the same interpreter each time. "python3" where the
// lookup tells nothing.
inline const std::string& python_command() {
    static const std::string command = [] {
        const ToolRun run = run_command("python3 -c 'import sys; print(sys.executable)' 2>/dev/null");
        const std::string path = run.output.substr(0, run.output.find('\n'));
        if (run.exit_code != 0 || path.empty() || path.find('\'') != std::string::npos) return std::string("python3");
        return "'" + path + "'";
    }();
    return command;
}

}  // namespace tool_run
