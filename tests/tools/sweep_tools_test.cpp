// The sweep tools (tools/*-sweep.py) run for hours against the run build and
// are run rarely; these tests keep them from breaking unseen without running
// a console: each tool names its operations and ends well (it has loaded
// whole, its own operations among them), and a tool refuses to start when a
// method of its classes takes fewer arguments than the method it overrides
// (which a sweep would meet only deep in a dry run).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>
#include <sys/wait.h>

#include "rig/rig.h"

namespace {

namespace fs = std::filesystem;

const fs::path kCheckout = fs::path(BRAVINOX_TEST_DATA) / ".." / "..";

struct ToolRun {
    int exit_code = -1;
    std::string output;
};

// Each script with its arguments, run by one Python (the interpreter is
// looked up once: behind a version manager's shim that lookup costs more
// than the scripts).
std::vector<ToolRun> run_scripts(const std::vector<std::vector<std::string>>& scripts) {
    const rig::TempDir dir;
    const fs::path driver = dir.path() / "driver.py";
    std::ofstream(driver) << "import subprocess, sys\n"
                             "for line in open(sys.argv[1], encoding='utf-8'):\n"
                             "    argv = line.rstrip('\\n').split('\\t')\n"
                             "    r = subprocess.run([sys.executable] + argv, stdout=subprocess.PIPE,\n"
                             "                       stderr=subprocess.STDOUT)\n"
                             "    sys.stdout.buffer.write(b'%d %d\\n' % (r.returncode, len(r.stdout)) + r.stdout)\n";
    const fs::path list = dir.path() / "scripts.txt";
    {
        std::ofstream out(list);
        for (const std::vector<std::string>& argv : scripts) {
            for (size_t i = 0; i < argv.size(); ++i) out << (i ? "\t" : "") << argv[i];
            out << "\n";
        }
    }
    const std::string command = "python3 '" + driver.string() + "' '" + list.string() + "' 2>&1";
    std::string all;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return {};
    char buffer[512];
    size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) all.append(buffer, got);
    ::pclose(pipe);
    // Each run: "code length\n" and its output.
    std::vector<ToolRun> runs;
    size_t at = 0;
    while (runs.size() < scripts.size() && at < all.size()) {
        const size_t end = all.find('\n', at);
        if (end == std::string::npos) break;
        ToolRun run;
        size_t length = 0;
        if (std::sscanf(all.substr(at, end - at).c_str(), "%d %zu", &run.exit_code, &length) != 2) break;
        run.output = all.substr(end + 1, length);
        at = end + 1 + length;
        runs.push_back(run);
    }
    EXPECT_EQ(runs.size(), scripts.size()) << all;
    runs.resize(scripts.size());
    return runs;
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The sweep tools of the checkout.
std::vector<std::string> sweep_tools() {
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator(kCheckout / "tools")) {
        const std::string name = entry.path().filename().string();
        if (name.size() > 9 && name.ends_with("-sweep.py")) found.push_back(name);
    }
    std::sort(found.begin(), found.end());
    return found;
}

// A base's method and an override of it: whether the tools' check lets the
// classes through.
struct OverrideCase {
    const char* what;
    const char* base;
    const char* override_;
    bool refused;
};
const OverrideCase kOverrideCases[] = {
    {"one argument fewer", "def check(self, op, run, console, earlier=()): pass",
     "def check(self, op, run, console): pass", true},
    {"a required argument more", "def check(self, op, run): pass", "def check(self, op, run, console): pass", true},
    {"a keyword of the base not taken", "def check(self, op, *, quiet=False): pass", "def check(self, op): pass",
     true},
    {"the same arguments", "def check(self, op, run, console, earlier=()): pass",
     "def check(self, op, run, console, earlier=()): pass", false},
    {"one more, with a default", "def check(self, op, run): pass", "def check(self, op, run, console=None): pass",
     false},
    {"any arguments", "def check(self, op, run, console, earlier=()): pass", "def check(self, *args): pass", false},
};

// Every sweep tool's --operations, then a script that puts each case to the
// tools' check (a line each: "refused" or "let through") and ends as a tool
// does on the first case: all run once, for both tests.
struct CheckoutRuns {
    std::vector<std::string> tools;
    std::vector<ToolRun> operations;
    ToolRun overrides;
};

const CheckoutRuns& checkout_runs() {
    static const CheckoutRuns runs = [] {
        CheckoutRuns made;
        made.tools = sweep_tools();
        const rig::TempDir dir;
        const fs::path script = dir.path() / "overrides.py";
        {
            std::ofstream out(script);
            out << "import sys\n"
                   "sys.path.insert(0, sys.argv[1])\n"
                   "import sweep_common as sc\n";
            for (size_t i = 0; i < std::size(kOverrideCases); ++i) {
                out << "class Base" << i << ":\n    " << kOverrideCases[i].base << "\n"
                    << "class Middle" << i << "(Base" << i << "):\n    pass\n"
                    << "class Sub" << i << "(Middle" << i << "):\n    " << kOverrideCases[i].override_ << "\n"
                    << "print('refused' if sc.override_mismatches(Sub" << i << ") else 'let through')\n";
            }
            out << "sc.check_overrides(Sub0, tool='classes')\n";
        }
        std::vector<std::vector<std::string>> scripts;
        for (const std::string& file : made.tools) {
            scripts.push_back({(kCheckout / "tools" / file).string(), "--operations"});
        }
        scripts.push_back({script.string(), (kCheckout / "tools").string()});
        std::vector<ToolRun> runs = run_scripts(scripts);
        made.overrides = runs.back();
        runs.pop_back();
        made.operations = runs;
        return made;
    }();
    return runs;
}

// Operations each tool must name.
struct SweepTool {
    std::string file;
    std::vector<std::string> operations;
};

TEST(SweepTools, EachNamesItsOperationsAndEndsWell) {
    const std::vector<SweepTool> known = {
        {"kill-sweep.py", {"load", "update", "floppy-load", "setup-save", "start-copies"}},
        {"power-cut-sweep.py", {"new-save", "update", "clear-cue", "memory-damaged", "kept-copy"}},
        {"replace-sweep.py", {"memory", "memory-damaged", "pointcue", "clear-cue", "copy-cue"}},
        {"damaged-files-sweep.py", {"short", "zeroed", "grown", "fifo"}},
    };
    const CheckoutRuns& runs = checkout_runs();
    ASSERT_FALSE(runs.tools.empty());
    for (size_t f = 0; f < runs.tools.size(); ++f) {
        const std::string& file = runs.tools[f];
        const ToolRun& run = runs.operations[f];
        SCOPED_TRACE(file);
        EXPECT_EQ(run.exit_code, 0) << run.output;
        const std::vector<std::string> lines = lines_of(run.output);
        EXPECT_FALSE(lines.empty());
        for (const std::string& line : lines) {
            // A name, then what it does.
            EXPECT_NE(line.find_first_not_of(' ', line.find(' ')), std::string::npos) << line;
        }
        for (const SweepTool& tool : known) {
            if (tool.file != file) continue;
            for (const std::string& op : tool.operations) {
                bool named = false;
                for (const std::string& line : lines) named = named || line.starts_with(op + " ");
                EXPECT_TRUE(named) << op << " not among: " << run.output;
            }
        }
    }
    for (const SweepTool& tool : known) {
        EXPECT_NE(std::find(runs.tools.begin(), runs.tools.end(), tool.file), runs.tools.end()) << tool.file;
    }
}

TEST(SweepTools, AnOverrideThatTakesFewerArgumentsThanItsBaseIsRefused) {
    const ToolRun& run = checkout_runs().overrides;
    const std::vector<std::string> lines = lines_of(run.output);
    ASSERT_GT(lines.size(), std::size(kOverrideCases)) << run.output;
    for (size_t i = 0; i < std::size(kOverrideCases); ++i) {
        EXPECT_EQ(lines[i], kOverrideCases[i].refused ? "refused" : "let through") << kOverrideCases[i].what;
    }
    // A tool ends on it, naming the method.
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_TRUE(lines.back().starts_with("classes: Sub0.check(self, op, run, console) does not take the arguments "
                                         "of Base0.check"))
        << lines.back();
}

}  // namespace
