// tools/frame_motion.py as the measuring scripts run it, on logs of one
// universe written here: a run of equal frames inside motion that goes on
// the same way is a freeze (counted, the longest said, its frames still
// frames); the show at rest and equal frames at the log's edges are not.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>
#include <vector>

#include "rig/rig.h"
#include "tools/tool_run.h"

namespace {

namespace fs = std::filesystem;

constexpr double kFramePeriod_s = 0.023;

// One frame: the levels of channels 1 and 2.
struct TwoLevels {
    int first = 0;
    int second = 0;
};

// A run of frames: `count` frames from `from`, each `step` on from the one before (on channel 1, or 2).
std::vector<TwoLevels> ramp(TwoLevels from, int count, int step, bool second_channel = false) {
    std::vector<TwoLevels> frames;
    for (int k = 0; k < count; ++k) {
        frames.push_back(from);
        (second_channel ? from.second : from.first) += step;
    }
    return frames;
}

std::vector<TwoLevels> held(TwoLevels at, int count) { return std::vector<TwoLevels>(static_cast<size_t>(count), at); }

std::vector<TwoLevels> joined(std::initializer_list<std::vector<TwoLevels>> parts) {
    std::vector<TwoLevels> all;
    for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

// Each run of frames as a receiver's log of universe 1, one frame period
// apart, and the first line of each one's report, from one run of the tool as
// the measuring scripts call it.
std::vector<std::string> frame_motion_heads(const std::vector<std::vector<TwoLevels>>& runs) {
    const rig::TempDir dir;
    std::string logs;
    for (size_t r = 0; r < runs.size(); ++r) {
        const fs::path log = dir.path() / ("packets" + std::to_string(r) + ".txt");
        std::ofstream out(log);
        const std::vector<TwoLevels>& frames = runs[r];
        for (size_t k = 0; k < frames.size(); ++k) {
            char line[96];
            std::snprintf(line, sizeof line, "%.6f 1 %zu 00000000 %02x%02x\n", 1000.0 + kFramePeriod_s * k, k % 256,
                          frames[k].first, frames[k].second);
            out << line;
        }
        logs += " '" + log.string() + "'";
    }
    const std::string command =
        tool_run::python_command() + " -c 'import sys; sys.path.insert(0, sys.argv[1]); import frame_motion\n"
        "for log in sys.argv[2:]: print(frame_motion.report(log, None, None, \"run\").split(\"\\n\")[0])' '" +
        (tool_run::kCheckout / "tools").string() + "'" + logs + " 2>&1";
    const tool_run::ToolRun run = tool_run::run_command(command);
    const std::string& output = run.output;
    EXPECT_EQ(run.exit_code, 0) << output;
    std::vector<std::string> heads;
    for (size_t at = 0; at < output.size();) {
        const size_t end = output.find('\n', at);
        heads.push_back(output.substr(at, end == std::string::npos ? std::string::npos : end - at));
        at = end == std::string::npos ? output.size() : end + 1;
    }
    EXPECT_EQ(heads.size(), runs.size()) << output;
    heads.resize(runs.size());
    return heads;
}

struct MotionCase {
    const char* name;
    std::vector<TwoLevels> frames;
    const char* still;    // the still frames as the report says them
    const char* freezes;  // the freezes as the report says them
};

TEST(FrameMotion, ARunOfEqualFramesInsideMotionThatGoesOnIsAFreeze) {
    const TwoLevels top{50, 0};
    const std::vector<MotionCase> cases = {
        {"the show at rest: one channel stops, another starts later",
         joined({ramp({0, 0}, 6, 10), held(top, 8), ramp({50, 10}, 6, 10, true)}), " 0 still (", "no freeze"},
        {"the show at rest: a fade up, then down",
         joined({ramp({0, 0}, 6, 10), held(top, 8), ramp({40, 0}, 4, -10)}), " 0 still (", "no freeze"},
        {"a freeze in a fade: 6 equal frames, then a jump the same way",
         joined({ramp({0, 0}, 6, 10), held(top, 6), ramp({120, 0}, 4, 10)}), " 6 still (",
         "1 freeze, the longest 6 frames (161 ms)"},
        {"two freezes: the longest said",
         joined({ramp({0, 0}, 3, 10), held({20, 0}, 4), ramp({30, 0}, 3, 10), held({50, 0}, 9),
                 ramp({60, 0}, 3, 10)}),
         " 13 still (", "2 freezes, the longest 9 frames (230 ms)"},
        {"a short stand in a fade: still frames, no freeze",
         joined({ramp({0, 0}, 6, 10), held(top, 2), ramp({60, 0}, 4, 10)}), " 2 still (", "no freeze"},
        {"equal frames at both edges of the log",
         joined({held({0, 0}, 6), ramp({10, 0}, 5, 10), held(top, 7)}), " 0 still (", "no freeze"},
    };
    std::vector<std::vector<TwoLevels>> runs;
    for (const MotionCase& c : cases) runs.push_back(c.frames);
    const std::vector<std::string> heads = frame_motion_heads(runs);
    for (size_t k = 0; k < cases.size(); ++k) {
        SCOPED_TRACE(cases[k].name);
        EXPECT_NE(heads[k].find(cases[k].still), std::string::npos) << heads[k];
        EXPECT_NE(heads[k].find(std::string(", ") + cases[k].freezes + ","), std::string::npos) << heads[k];
    }
}

}  // namespace
