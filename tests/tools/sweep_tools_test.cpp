// The sweep tools (tools/*-sweep.py) run for hours against the run build and
// are run rarely; these tests keep them from breaking unseen: each tool names
// its operations and ends well (it has loaded whole, its own operations among
// them), a tool refuses to start when a method of its classes takes fewer
// arguments than the method it overrides (which a sweep would meet only deep
// in a dry run), and each tool's dry run (--list) of its cheapest operation
// lists that operation's points on this build's console.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "rig/rig.h"
#include "tools/tool_run.h"

namespace {

namespace fs = std::filesystem;
using tool_run::kCheckout;
using tool_run::ToolRun;

// Each script with its arguments, all at once, by one Python (started by its
// own path: tool_run::python_command); each one's output goes to a file of its own.
std::vector<ToolRun> run_scripts(const std::vector<std::vector<std::string>>& scripts,
                                 const std::string& environment = "") {
    const rig::TempDir dir;
    const fs::path driver = dir.path() / "driver.py";
    std::ofstream(driver) << "import os, subprocess, sys\n"
                             "runs = []\n"
                             "for n, line in enumerate(open(sys.argv[1], encoding='utf-8')):\n"
                             "    output = open(os.path.join(sys.argv[2], 'output%d' % n), 'w+b')\n"
                             "    runs.append((subprocess.Popen([sys.executable] + line.rstrip('\\n').split('\\t'),\n"
                             "                                  stdout=output, stderr=subprocess.STDOUT), output))\n"
                             "for run, output in runs:\n"
                             "    run.wait()\n"
                             "    output.seek(0)\n"
                             "    text = output.read()\n"
                             "    sys.stdout.buffer.write(b'%d %d\\n' % (run.returncode, len(text)) + text)\n";
    const fs::path list = dir.path() / "scripts.txt";
    {
        std::ofstream out(list);
        for (const std::vector<std::string>& argv : scripts) {
            for (size_t i = 0; i < argv.size(); ++i) out << (i ? "\t" : "") << argv[i];
            out << "\n";
        }
    }
    const std::string all =
        tool_run::run_command(environment + tool_run::python_command() + " '" + driver.string() + "' '" +
                              list.string() + "' '" + dir.path().string() + "' 2>&1")
            .output;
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
    ToolRun small_stack;
};

// The kill-point library built as the sweeps build it, and a program that
// fsyncs a file of 200000 bytes from a thread with a 64 KB stack (a quarter
// of the console's disk worker's) under it with the power-cut model: how the
// program ended, its fsync points, and the sizes of what the model recorded
// as made durable by a call.
const char* const kSmallStackScript = R"py(import os, shutil, subprocess, sys, tempfile
sys.path.insert(0, sys.argv[1])
import sweep_common as sc
work = tempfile.mkdtemp()
library = sc.build_killpoints(sc.default_killpoints(), work)
root, program = os.path.join(work, "root"), os.path.join(work, "worker")
os.makedirs(root)
with open(program + ".c", "w") as f:
    f.write("""#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>
static void* sync_file(void* fd) { return (void*)(long)fsync(*(int*)fd); }
int main(int argc, char** argv) {
    static char bytes[200000];
    int fd = open(argv[1], O_WRONLY | O_CREAT, 0644);
    if (fd < 0 || write(fd, bytes, sizeof bytes) != sizeof bytes) return 2;
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, 64 * 1024);
    pthread_t thread;
    void* result;
    if (pthread_create(&thread, &attributes, sync_file, &fd) != 0 || pthread_join(thread, &result) != 0) return 3;
    return result == 0 ? 0 : 4;
}
""")
subprocess.run([shutil.which("cc") or "gcc", "-o", program, program + ".c", "-pthread"], check=True)
log, model = os.path.join(work, "points.log"), os.path.join(work, "model")
ended = subprocess.run([program, os.path.join(root, "synced.dat")], env=dict(
    os.environ, LD_PRELOAD=library, CUT_ROOT=root, CUT_LOG=log, CUT_MODEL=model)).returncode
print("ended %d" % ended)
print(" ".join(p[1] + " " + p[2] for p in sc.read_points(log) if p[1] == "fsync"))
events = [line.split() for line in open(os.path.join(model, "journal"))]
print("durable " + " ".join(str(os.path.getsize(os.path.join(model, e[3]))) for e in events if e[1] == "file" and e[0] != "0"))
shutil.rmtree(work)
)py";

const CheckoutRuns& checkout_runs() {
    static const CheckoutRuns runs = [] {
        CheckoutRuns made;
        made.tools = sweep_tools();
        const rig::TempDir dir;
        const fs::path script = dir.path() / "overrides.py";
        const fs::path small_stack = dir.path() / "small_stack.py";
        std::ofstream(small_stack) << kSmallStackScript;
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
        scripts.push_back({small_stack.string(), (kCheckout / "tools").string()});
        std::vector<ToolRun> runs = run_scripts(scripts);
        made.small_stack = runs.back();
        runs.pop_back();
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

TEST(SweepTools, TheKillPointLibraryRecordsAnFsyncMadeOnASmallThreadStack) {
    const ToolRun& run = checkout_runs().small_stack;
    ASSERT_EQ(run.exit_code, 0) << run.output;
    EXPECT_EQ(lines_of(run.output), (std::vector<std::string>{"ended 0", "fsync pre fsync post", "durable 200000"}));
}

// Each tool's cheapest dry run, after --build DIR --list, and the first word
// of each point it lists (none: the damaged-files sweep lists its starts, a
// file and its damage a line).
struct DryRun {
    const char* file;
    std::vector<std::string> arguments;
    const char* operation;
};

TEST(SweepTools, EachDryRunListsThePointsOfItsCheapestOperation) {
    const std::vector<DryRun> dry_runs = {
        {"damaged-files-sweep.py", {"--files", "mem.dat"}, nullptr},
        {"kill-sweep.py", {"--ops", "start-copies"}, "start-copies"},
        {"power-cut-sweep.py", {"--ops", "clear-cue"}, "clear-cue"},
        {"replace-sweep.py", {"--only", "transparency"}, "transparency"},
    };
    const std::string build = fs::path(BRAVINOX_PROGRAM).parent_path().string();
    std::vector<std::vector<std::string>> scripts;
    const std::vector<std::string> tools = sweep_tools();
    for (const std::string& file : tools) {
        const auto dry_run = std::find_if(dry_runs.begin(), dry_runs.end(),
                                          [&](const DryRun& d) { return d.file == file; });
        // A new sweep tool names its cheapest dry run here.
        ASSERT_NE(dry_run, dry_runs.end()) << file << " has no dry run in this test";
        std::vector<std::string> argv = {(kCheckout / "tools" / file).string(), "--build", build, "--list"};
        argv.insert(argv.end(), dry_run->arguments.begin(), dry_run->arguments.end());
        scripts.push_back(argv);
    }
    // The consoles' sanitizer keeps no allocation stacks and quarantine: these runs test the tools
    // (a third of their cost saved).
    const std::vector<ToolRun> runs = run_scripts(
        scripts, "ASAN_OPTIONS=\"$ASAN_OPTIONS:malloc_context_size=0:quarantine_size_mb=0:"
                 "detect_stack_use_after_return=0\" ");
    for (size_t t = 0; t < tools.size(); ++t) {
        SCOPED_TRACE(tools[t]);
        const ToolRun& run = runs[t];
        EXPECT_EQ(run.exit_code, 0) << run.output;
        const DryRun& dry_run = *std::find_if(dry_runs.begin(), dry_runs.end(),
                                              [&](const DryRun& d) { return d.file == tools[t]; });
        std::vector<std::string> lines = lines_of(run.output);
        if (dry_run.operation == nullptr) {
            // The files of the data folder its first start left, then a start per damage.
            ASSERT_FALSE(lines.empty()) << run.output;
            EXPECT_EQ(lines[0], "1 files in the demo's data folder after a first start: mem.dat");
            EXPECT_EQ(std::vector<std::string>(lines.begin() + 1, lines.end()),
                      (std::vector<std::string>{"mem.dat short", "mem.dat long", "mem.dat zeroed",
                                                "mem.dat random tail"}));
            continue;
        }
        // "OPERATION N CALL PHASE PATH", numbered from 1, nothing else; with the power-cut
        // model, the points after which something was made durable are marked.
        ASSERT_FALSE(lines.empty()) << run.output;
        int durable = 0;
        for (size_t n = 0; n < lines.size(); ++n) {
            std::istringstream words(lines[n]);
            std::string operation, call, phase, path;
            size_t number = 0;
            words >> operation >> number >> call >> phase >> path;
            EXPECT_EQ(operation, dry_run.operation) << lines[n];
            EXPECT_EQ(number, n + 1) << lines[n];
            EXPECT_TRUE(phase == "pre" || phase == "half" || phase == "post") << lines[n];
            EXPECT_TRUE(path.starts_with("c/bx/") || path.starts_with("a/")) << lines[n];
            durable += lines[n].ends_with("  (durable)");
        }
        if (tools[t] == "power-cut-sweep.py") {
            EXPECT_GT(durable, 0) << run.output;
        }
    }
}

}  // namespace
