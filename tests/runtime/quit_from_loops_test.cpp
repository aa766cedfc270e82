// A quit asked while the console waits in one of its modal loops (a screen,
// a dialog, an editor, the fixture setup) ends the program there, through
// the program end, with exit code 1: the quit key typed in the loop, and a
// quit from outside (Ctrl-C, SIGTERM, the window closed), which the host
// hands to the console's quit handler from its pump.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "../setup/demo_rig_files.h"
#include "rig/console.h"
#include "rig/program_dir.h"
#include "rig/rig.h"
#include "runtime/console_flags.h"
#include "runtime/console_state.h"
#include "runtime/key_codes.h"
#include "runtime/startup.h"
#include "runtime/step_log.h"
#include "sync/sync_services.h"
#include "sync/timecode_player.h"
#include "ui/message_line.h"

namespace {

using namespace runtime::keys;

constexpr uint32_t kSetupHold_ms = 1500;  // past the second SETUP must be held
constexpr uint32_t kFileHold_ms = 1100;   // LOAD held past its second

std::string message() { return std::string(ui::current_message()); }
bool in_setup() { return (runtime::mode_flags & runtime::MODE_IN_SETUP) != 0; }
bool timecode_screen_open() { return (runtime::option_flags & runtime::OPT_TIMECODE_SCREEN) != 0; }

struct Loop {
    const char* name;
    std::function<void(rig::Rig&)> open;
    std::function<bool(rig::Rig&)> is_open;
};

void open_setup(rig::Rig& rig) {
    rig.press(KEY_SETUP, kSetupHold_ms);
    rig.press(KEY_DIGIT_1, 20);
    rig.run_ms(50);
}

const std::vector<Loop>& loops() {
    static const std::vector<Loop> all = {
        {"TimecodeScreen",
         [](rig::Rig& rig) {
             rig.press(KEY_EDIT);
             rig.press(KEY_ESC);  // the table editor closed: the screen waits for its keys
             rig.run_ms(50);
         },
         [](rig::Rig&) { return timecode_screen_open(); }},
        {"TimecodeTableEditor", [](rig::Rig& rig) { rig.press(KEY_EDIT); rig.run_ms(50); },
         [](rig::Rig&) { return timecode_screen_open(); }},
        {"TimecodeStartTimeEditor", [](rig::Rig& rig) { rig.press(KEY_REC); rig.run_ms(300); },
         [](rig::Rig&) { return message() == "EDIT TIME AND PRESS 'REC'..."; }},
        {"TimecodeRecording",
         [](rig::Rig& rig) {
             rig.press(KEY_REC);
             rig.run_ms(300);
             rig.press(KEY_REC);
             rig.run_ms(50);
         },
         [](rig::Rig&) { return synchro::timecode_mode == synchro::kTimecodeRecord; }},
        {"FixtureSetup", [](rig::Rig& rig) { open_setup(rig); }, [](rig::Rig&) { return in_setup(); }},
        {"SetupLeavePrompt",
         [](rig::Rig& rig) {
             open_setup(rig);
             rig.press(KEY_SETUP, kSetupHold_ms);
             rig.run_ms(50);
         },
         [](rig::Rig& rig) { return in_setup() && rig.key_led(KEY_DIGIT_2) == platform::LedState::blinking; }},
        {"ValueEntryBox",
         [](rig::Rig& rig) {
             rig.press(fixture_key(1));
             rig.press(fader_key(14));  // fixture 1's INTENSITY
             rig.press(KEY_EDIT_VALUE);
         },
         [](rig::Rig&) { return message() == "EDIT DIGITAL CHANNEL-VALUE"; }},
        {"ShowFileDialog",
         [](rig::Rig& rig) {
             rig.hold(KEY_LOAD, kFileHold_ms);
             rig.release(KEY_LOAD, 60);
         },
         [](rig::Rig&) { return message() == "1=LOAD INTERNAL  2=LOAD EXTERNAL"; }},
        {"SecondFunctionMenu", [](rig::Rig& rig) { rig.hold(KEY_SHIFT, 100); },
         [](rig::Rig& rig) { return rig.key_led(KEY_SETUP) == platform::LedState::blinking; }},
    };
    return all;
}

enum class Quit { key, from_outside };

class QuitFromLoop : public ::testing::TestWithParam<std::tuple<size_t, Quit>> {
protected:
    rig::Rig rig;
    rig::ProgramDir dir = rig::ProgramDir::demo();
};

TEST_P(QuitFromLoop, EndsTheProgramThroughItsEnd) {
    const Loop& loop = loops()[std::get<0>(GetParam())];
    setup_test::lay_out_demo_rig(dir);  // the demo's twelve fixtures
    rig::start_console(rig, dir);
    ASSERT_FALSE(rig.finished());
    rig.run_ms(100);
    const std::vector<uint8_t> setup_before = dir.read_file("data/setup.dat");
    loop.open(rig);
    ASSERT_TRUE(loop.is_open(rig)) << loop.name << " did not open; the line shows " << message();
    ASSERT_FALSE(rig.finished());
    runtime::clear_step_log();
    if (std::get<1>(GetParam()) == Quit::key) {
        rig.type("K*999");
    } else {
        rig.at(0, [] { runtime::quit_console(0); });
    }
    ASSERT_TRUE(rig.run_until([this] { return rig.finished(); }, 5000)) << loop.name;
    EXPECT_EQ(rig.exit_code(), 1);
    // The program end ran whole: hardware shut down (the card's outputs
    // off), the list freed, graphics closed, the keyboard handler removed.
    const std::vector<std::string> steps = runtime::logged_steps();
    std::vector<std::string> ending;
    for (const std::string& s : steps) {
        if (s == "shutdown_hardware()" || s == "synchro::free_timecode_list()" || s == "ui::close_graphics()" ||
            s == "remove_keyboard_isr()") {
            ending.push_back(s);
        }
    }
    EXPECT_EQ(ending, (std::vector<std::string>{"shutdown_hardware()", "synchro::free_timecode_list()",
                                                "ui::close_graphics()", "remove_keyboard_isr()"}));
    EXPECT_FALSE(rig.machine().graphics.open);
    // A quit saves nothing that was not asked for.
    const std::vector<uint8_t> setup_after = dir.read_file("data/setup.dat");
    ASSERT_EQ(setup_after.size(), setup_before.size());
    for (size_t i = 0; i < setup_after.size(); ++i) {
        ASSERT_EQ(setup_after[i], setup_before[i]) << loop.name << ": setup.dat changed at " << i;
    }
}

std::string loop_case_name(const ::testing::TestParamInfo<std::tuple<size_t, Quit>>& info) {
    return std::string(loops()[std::get<0>(info.param)].name) +
           (std::get<1>(info.param) == Quit::key ? "_QuitKey" : "_FromOutside");
}

INSTANTIATE_TEST_SUITE_P(EveryModalLoop, QuitFromLoop,
                         ::testing::Combine(::testing::Range<size_t>(0, loops().size()),
                                            ::testing::Values(Quit::key, Quit::from_outside)),
                         loop_case_name);

}  // namespace
