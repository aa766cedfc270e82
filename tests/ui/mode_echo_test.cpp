// The modes that only the status line and the key LEDs show, said as text
// for the echo without a screen: each change once, as a person switches the
// modes with the keys, and nothing when the status line is drawn whole.
#include "ui/mode_echo.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/screen_text.h"
#include "rig/console.h"
#include "rig/started_console.h"
#include "runtime/key_codes.h"
#include "ui/main_screen.h"

namespace {

using namespace runtime::keys;

constexpr uint32_t kSettle_ms = 20;
constexpr uint32_t kApart_ms = 300;  // two CUE presses closer than 200 ms open the multiselect

// The texts said, in order, as the echo's displays hook sees them.
std::vector<std::string> said;
uint64_t seen = 0;

void on_displays(void*) {
    if (platform::screen_texts_said() == seen) return;
    seen = platform::screen_texts_said();
    said.emplace_back(platform::screen_said());
}

// The mode lines among what was said (the fixture panel and the dialogs say
// their own texts as a step redraws them).
std::vector<std::string> mode_lines() {
    static constexpr std::string_view kModes[] = {"EDIT MODE: ", "FIXTURE STEP ", "CUE TIMING ", "BLIND ",
                                                  "FREEZE ",     "SHOW DEFAULT: ", "TRANSP SEQ: "};
    std::vector<std::string> lines;
    for (const std::string& text : said) {
        for (const std::string_view mode : kModes) {
            if (text.starts_with(mode)) lines.push_back(text);
        }
    }
    return lines;
}

class ModeEcho : public rig::StartedConsole {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(StartedConsole::SetUp());
        said.clear();
        seen = platform::screen_texts_said();
        rig.machine().hooks.displays = &on_displays;
    }

    // MODE held with a digit, or tapped alone (digit 0).
    void mode(int digit) {
        rig.hold(KEY_MODE, kSettle_ms);
        if (digit != 0) rig.press(digit_key(digit), 10);
        rig.release(KEY_MODE, kSettle_ms);
    }
    // CUE held with another key.
    void under(int16_t held, int16_t key) {
        rig.hold(held, kSettle_ms);
        rig.press(key, 10);
        rig.release(held, kSettle_ms);
    }
};

// The demo starts in relative edit mode with cue timing on, nothing frozen,
// blind off, both transparent modes DEFAULT and both show defaults OFF.
TEST_F(ModeEcho, EachModeSwitchedIsSaidOnceInItsWords) {
    struct Step {
        const char* what;
        std::function<void()> keys;
        std::vector<std::string> lines;
    };
    const Step steps[] = {
        {"MODE with 1", [&] { mode(1); }, {"EDIT MODE: Absolute"}},
        {"MODE with 5", [&] { mode(5); }, {"EDIT MODE: Fan Standard Mid"}},
        {"MODE alone", [&] { mode(0); }, {"EDIT MODE: Absolute"}},
        {"MODE with 1 again: no change", [&] { mode(1); }, {}},
        {"CUE with SEQUENCE RUN", [&] { under(KEY_CUE, KEY_SEQUENCE_RUN); }, {"CUE TIMING OFF"}},
        {"STEP", [&] { rig.press(KEY_STEP, 10); }, {"FIXTURE STEP ON"}},
        {"CUE with SEQUENCE RUN again: step goes off",
         [&] { under(KEY_CUE, KEY_SEQUENCE_RUN); },
         {"FIXTURE STEP OFF", "CUE TIMING ON (CUEFADING ACTIVE MARKED)"}},
        {"CUE with FREEZE",
         [&] { under(KEY_CUE, KEY_FREEZE); },
         {"FREEZE ON: PLAYBACKS 0  SEQUENCES 0  FIXTURES 0  SHOW TIME FROZEN"}},
        {"FREEZE with CUE", [&] { under(KEY_FREEZE, KEY_CUE); }, {"FREEZE OFF"}},
        {"BLIND held a second", [&] { rig.press(KEY_BLIND_TOGGLE, 1100); }, {"BLIND ON"}},
        {"BLIND tapped", [&] { rig.press(KEY_BLIND_TOGGLE, 10); }, {"BLIND OFF"}},
        {"TRANSP SEQ key", [&] { rig.press(KEY_TRANSPARENT_SEQ, 10); }, {"TRANSP SEQ: OFF  PLB: DEFAULT"}},
        {"TRANSP PLB key", [&] { rig.press(KEY_TRANSPARENT_PLB, 10); }, {"TRANSP SEQ: OFF  PLB: OFF"}},
        {"the show default of the playbacks changed in the transparent-mode editor",
         [&] {
             rig.hold(KEY_SHIFT, kSettle_ms);
             rig.press(KEY_CUE, 10);
             rig.press(KEY_EDIT_ITEM, 10);
             rig.press(KEY_ENTER, 10);
             rig.release(KEY_SHIFT, kSettle_ms);
         },
         // The demo's show defaults are both OFF; ENTER also runs the current
         // cue's own modes (both DEFAULT) again.
         {"SHOW DEFAULT: PLAYBACKS TRANSPARENT ON  SEQUENCES TRANSPARENT OFF", "TRANSP SEQ: DEFAULT  PLB: DEFAULT"}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        rig.run_ms(kApart_ms);
        said.clear();
        step.keys();
        rig.run_ms(kSettle_ms);
        EXPECT_EQ(mode_lines(), step.lines);
    }
}

// The status line drawn whole (a show start, the end of the fixture setup)
// shows every mode at once: nothing is said; a change after it is.
TEST_F(ModeEcho, TheStatusLineDrawnWholeSaysNothing) {
    ui::draw_status_line();
    rig.run_ms(kSettle_ms);
    EXPECT_TRUE(mode_lines().empty());
    mode(1);
    EXPECT_EQ(mode_lines(), std::vector<std::string>{"EDIT MODE: Absolute"});
}

}  // namespace
