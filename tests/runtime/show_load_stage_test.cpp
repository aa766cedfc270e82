// What the stage shows while a show is loaded: the show cycle recalls
// memory 1 into the programmer at every start and then goes to cue 1, whose
// fade starts from what memory 1 put on stage. The show is saved and loaded
// with the keys, and address 14 (fixture 1's INTENSITY) is read every few
// milliseconds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "../programmer/programmer_test_rig.h"
#include "datafiles/record_files.h"
#include "datafiles/setup_file.h"
#include "datafiles/show_files.h"
#include "memories/memory_index.h"
#include "memories/memory_store.h"
#include "playback/cue_tables.h"
#include "playback/key_groups.h"
#include "programmer/lamp_control.h"
#include "programmer/park_tables.h"
#include "runtime/key_codes.h"
#include "runtime/main_loop.h"
#include "runtime/startup.h"
#include "setup/global_settings.h"
#include "ui/main_screen.h"
#include "ui/panel_modes.h"

namespace {

using namespace runtime::keys;

constexpr int kIntensity1 = 14;  // universe 1, address 14
constexpr int kCueLevel = 50;
constexpr int kMemoryLevel = 255;

class ShowLoadStage : public programmer_test::DemoRig {
protected:
    void tap(int16_t key) {
        rig_.press(key);
        rig_.run_ms(60);
    }
    void type_number(int n) {
        for (const char c : std::to_string(n)) tap(digit_key(c - '0'));
    }
    // Fixture 1's INTENSITY at the level in the programmer.
    void set_intensity(int level) {
        programmer::fixture_selected.fill(0);
        tap(fixture_key(1));
        tap(fader_key(kIntensity1));
        tap(KEY_EDIT_VALUE);
        type_number(level);
        tap(KEY_ENTER);
    }
    // TO-MEM held, CUE, cue key 1, ENTER twice: cue 1's point cue stored.
    void store_cue_1() {
        rig_.hold(KEY_TO_MEM, 200);
        tap(KEY_CUE);
        rig_.release(KEY_TO_MEM, 100);
        tap(fixture_key(1));
        tap(KEY_ENTER);
        tap(KEY_ENTER);
        rig_.run_ms(300);
    }
    // SAVE or LOAD held past its second, 1, the name typed, ENTER.
    void show_dialog(int16_t key, const std::string& name) {
        rig_.hold(key, 1100);
        rig_.release(key, 60);
        tap(KEY_DIGIT_1);
        for (size_t i = 0; i < datafiles::kShowNameChars; ++i) tap(KEY_BACK);
        rig_.type(name);
        rig_.run_ms(60);
        tap(KEY_ENTER);
    }
    // The levels address 14 shows until the loaded show runs and its first
    // cue has had time to fade in, in order, each change once.
    std::vector<int> levels_through_load() {
        std::vector<int> levels;
        const auto look = [&] {
            const int level = rig_.dmx(1, kIntensity1);
            if (levels.empty() || levels.back() != level) levels.push_back(level);
        };
        const uint64_t passes = runtime::main_loop_passes;
        rig_.run_until(
            [&] {
                look();
                return runtime::restart_requested == 0 && runtime::main_loop_passes > passes + 1;
            },
            60'000);
        for (int ms = 0; ms < 4000; ms += 5) {
            rig_.run_ms(5);
            look();
        }
        return levels;
    }
};

// Cue 1 holds fixture 1 at 50 on stage, memory 1 has it at 255: at a LOAD
// of the same show the start's recall of memory 1 takes address 14 to 255,
// and cue 1 fades it down from there to 50.
TEST_F(ShowLoadStage, ALoadRecallsMemory1AndTheFirstCueFadesFromItsLevel) {
    set_intensity(kMemoryLevel);
    ASSERT_TRUE(memories::store_memory_confirmed(1));
    set_intensity(kCueLevel);
    store_cue_1();
    ASSERT_NE(playback::programmed_pointcue(playback::cue_slot_of(1, 1, 1)), nullptr);
    show_dialog(KEY_SAVE, "SHOW1");
    tap(KEY_ESC);  // no optimizing
    rig_.run_ms(200);
    // The stage on cue 1 alone: the programmer emptied, cue 1 gone to.
    tap(KEY_CUE);
    tap(fixture_key(1));
    rig_.run_ms(3000);
    ASSERT_EQ(rig_.dmx(1, kIntensity1), kCueLevel);

    show_dialog(KEY_LOAD, "SHOW1");
    const std::vector<int> levels = levels_through_load();
    const auto top = std::max_element(levels.begin(), levels.end());
    ASSERT_NE(top, levels.end());
    // Near memory 1's 255, the fade only goes down, through levels between, to the cue's 50.
    EXPECT_GT(*top, kMemoryLevel - 30) << ::testing::PrintToString(levels);
    EXPECT_TRUE(std::is_sorted(top, levels.end(), std::greater<>())) << ::testing::PrintToString(levels);
    EXPECT_GT(levels.end() - top, 100) << ::testing::PrintToString(levels);
    EXPECT_EQ(levels.back(), kCueLevel);
    EXPECT_EQ(rig_.dmx(1, kIntensity1), kCueLevel);
}

}  // namespace

namespace {

// A lamp command running when the show starts again ends there, whichever
// way the start comes: the channel it held is let go (the show's start
// reaches it, then the programmer), no fixture keeps a command running, and
// the next command on the fixture acts. Fixture 1's RESET puts 240 on its
// lamp channel (address 16) and gives it back 5 s later.
class LampCommandsAtShowStart : public ShowLoadStage {
protected:
    static constexpr int kLampAddress = 16;
    static constexpr int kResetLevel = 240;
    static constexpr int kProgrammerLevel = 90;
    void reset_lamp_of_fixture_1() {
        tap(KEY_LAMP_RESET);
        tap(fixture_key(1));
        tap(KEY_LAMP_RESET);
    }
    void set_lamp_channel(int level) {
        programmer::fixture_selected.fill(0);
        tap(fixture_key(1));
        tap(fader_key(kLampAddress));
        tap(KEY_EDIT_VALUE);
        type_number(level);
        tap(KEY_ENTER);
    }
    void wait_for_show_start() {
        const uint64_t passes = runtime::main_loop_passes;
        ASSERT_TRUE(rig_.run_until(
            [&] { return runtime::restart_requested == 0 && runtime::main_loop_passes > passes + 1; }, 60'000));
        rig_.run_ms(200);
    }
};

TEST_F(LampCommandsAtShowStart, EveryStartLetsGoOfTheChannelsALampCommandHeld) {
    struct Case {
        const char* what;
        std::function<void()> start;
    };
    show_dialog(KEY_SAVE, "SHOW1");
    tap(KEY_ESC);  // no optimizing
    rig_.run_ms(200);
    const Case cases[] = {
        {"LOAD SHOW1", [&] { show_dialog(KEY_LOAD, "SHOW1"); }},
        {"LOAD BACKUP, the show the load before replaced", [&] { show_dialog(KEY_LOAD, "BACKUP"); }},
        {"a start of the show asked by no load", [&] {
             runtime::restart_requested = 1;
             tap(KEY_ESC);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        reset_lamp_of_fixture_1();
        rig_.run_ms(1500);
        ASSERT_EQ(rig_.dmx(1, kLampAddress), kResetLevel);
        c.start();
        wait_for_show_start();
        EXPECT_EQ(std::count_if(programmer::park_flags.begin(), programmer::park_flags.end(),
                                [](uint8_t f) { return f != 0; }),
                  0);
        EXPECT_EQ(programmer::lamp_pending_command[1], 0);
        EXPECT_EQ(rig_.dmx(1, kLampAddress), 0) << "the started show's level";
        set_lamp_channel(kProgrammerLevel);
        rig_.run_ms(100);
        EXPECT_EQ(rig_.dmx(1, kLampAddress), kProgrammerLevel) << "the programmer reaches it";
        reset_lamp_of_fixture_1();
        rig_.run_ms(100);
        EXPECT_EQ(rig_.dmx(1, kLampAddress), kResetLevel) << "a second reset acts";
        rig_.run_ms(6000);
        EXPECT_EQ(rig_.dmx(1, kLampAddress), kProgrammerLevel) << "and gives the channel back";
        EXPECT_EQ(programmer::lamp_pending_command[1], 0);
    }
}

}  // namespace

namespace {

bool cue_timing_on() { return (runtime::mode_flags & runtime::MODE_CUE_TIMING) != 0; }

// Cue timing across a LOAD of a saved show: the show start sets it on as
// at a cold start (the demo starts with it on), whether the operator had it
// on or had switched it off (CUE held with SEQUENCE RUN); it takes the
// show's cue 1 with its timing again.
TEST_F(ShowLoadStage, ALoadStartsTheShowWithCueTimingOnWhateverItWasBefore) {
    ASSERT_TRUE(cue_timing_on());
    show_dialog(KEY_SAVE, "SHOW1");
    tap(KEY_ESC);  // no optimizing
    rig_.run_ms(200);
    for (const bool on_before : {true, false}) {
        SCOPED_TRACE(on_before ? "on before the load" : "off before the load");
        if (!on_before) {
            rig_.hold(KEY_CUE, 300);
            tap(KEY_SEQUENCE_RUN);
            rig_.release(KEY_CUE, 100);
            ASSERT_FALSE(cue_timing_on());
        }
        // On cue 2, so that the show's start is seen going to cue 1.
        tap(KEY_CUE);
        tap(fixture_key(2));
        tap(KEY_BANK_DOWN);
        ASSERT_EQ(playback::current_cue, 2);
        show_dialog(KEY_LOAD, "SHOW1");
        const uint64_t passes = runtime::main_loop_passes;
        ASSERT_TRUE(rig_.run_until(
            [&] { return runtime::restart_requested == 0 && runtime::main_loop_passes > passes + 1; }, 60'000));
        EXPECT_TRUE(cue_timing_on());
        EXPECT_EQ(playback::current_cue, 1);
    }
}

}  // namespace

namespace {

// The "CONSOLE STARTUP" settings as an operator sets them: SETUP held, 2,
// the row chosen with the arrows and changed with CHANGE, ENTER stores them
// in the show's setup; the show saved and loaded, its start applies them.
class StartupSettingsLoad : public ShowLoadStage {
protected:
    void set_global_setting(int row, int changes) {
        rig_.press(KEY_SETUP, 1500);
        rig_.press(digit_key(2), 60);
        for (int r = 1; r < row; ++r) tap(KEY_DOWN);
        for (int i = 0; i < changes; ++i) tap(KEY_EDIT_ITEM);
        tap(KEY_ENTER);
        // Stored in the show's setup file: row 3 is the group's first byte.
        const std::vector<uint8_t> file = dir_.read_file("data/setup.dat");
        ASSERT_NE(file.at(12 + setup::kSetupGlobalSettings + static_cast<size_t>(row - 3)), 0);
    }
    // Each time under a new name, so that no save asks to overwrite.
    void save_and_load() {
        const std::string name = "START" + std::to_string(++saves_);
        show_dialog(KEY_SAVE, name);
        tap(KEY_ESC);  // no optimizing
        rig_.run_ms(200);
        show_dialog(KEY_LOAD, name);
        const uint64_t passes = runtime::main_loop_passes;
        ASSERT_TRUE(rig_.run_until(
            [&] { return runtime::restart_requested == 0 && runtime::main_loop_passes > passes + 1; }, 60'000));
        rig_.run_ms(60);
    }
    int saves_ = 0;
};

bool mode_on(uint32_t bit) { return (runtime::mode_flags & bit) != 0; }

// The "Cuefading Active" mark of the status line, lit or dark.
uint8_t cuefading_mark(const rig::Rig& rig) { return rig.pixel(216, 273); }

TEST_F(StartupSettingsLoad, SettingsStoredInTheEditorTakeEffectAtTheNextLoad) {
    struct Case {
        const char* name;
        int row;
        int changes;
        std::function<bool()> in_effect;
    };
    const Case cases[] = {
        {"MODE CUE", 3, 1, [&] {
             return mode_on(runtime::MODE_CUE_SCREEN) && rig_.key_led(KEY_CUE) == platform::LedState::lit;
         }},
        {"VIEWMODE TEXT", 4, 1, [] { return ui::shown_panel() == 2; }},
        {"VIEWMODE VALUES", 4, 2, [] { return ui::shown_panel() == 3; }},
        {"SEQUENCE A ON", 5, 1, [] { return playback::sequence_run_state(playback::sequence_table[1]) != 0; }},
        {"CUEFADING OFF", 9, 1, [&] {
             return !mode_on(runtime::MODE_CUE_TIMING) && cuefading_mark(rig_) == ui::kMarkOffColour;
         }},
        {"VALUES PERC.", 10, 1, [] { return mode_on(runtime::MODE_PERCENT); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        set_global_setting(c.row, c.changes);
        for (auto& sequence : playback::sequence_table) sequence.mode = 0;
        save_and_load();
        EXPECT_TRUE(c.in_effect());
        // Back to the show's defaults, which start as the demo does.
        setup::setup_data.set_u8(setup::kSetupGlobalSettings + static_cast<size_t>(c.row - 3), 0);
        ASSERT_TRUE(datafiles::save_setup_file());
        for (auto& sequence : playback::sequence_table) sequence.mode = 0;
        save_and_load();
        EXPECT_TRUE(mode_on(runtime::MODE_CUE_TIMING) && cuefading_mark(rig_) == ui::kMarkOnColour);
        EXPECT_FALSE(mode_on(runtime::MODE_PERCENT));
        EXPECT_EQ(playback::sequence_run_state(playback::sequence_table[1]), 0);
    }
}

}  // namespace

namespace {

// A data folder holding a second mem.dat in other letter case ("MEM.DAT"
// beside "mem.dat", copied by hand from a case-sensitive disk). Memory 1 is
// stored at 255 and saved as SHOW1, stored again at 100, and SHOW1 loaded:
// the show runs on SHOW1's memory 1, and every mem.dat of the data folder,
// in whatever letter case, holds SHOW1's memories.
class CaseTwinLoad : public ShowLoadStage {
protected:
    void add_files() override {
        const std::vector<uint8_t> bytes = dir_.read_file("data/mem.dat");
        dir_.write_file("data/MEM.DAT", bytes);
    }
    // The files of a folder whose name is mem.dat in any letter case.
    std::vector<std::string> memory_files(const std::string& folder) const {
        std::vector<std::string> found;
        for (const auto& entry : std::filesystem::directory_iterator(dir_.folder() / folder)) {
            std::string name = entry.path().filename().string();
            std::string lower = name;
            for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            if (lower == "mem.dat") found.push_back(folder + "/" + name);
        }
        return found;
    }
    // The highest level memory 1 holds in the show's tables (only fixture
    // 1's INTENSITY is ever set here).
    static int memory_1_level() {
        const datafiles::MemoryItem* items = memories::memory_items[1];
        int highest = -1;
        for (int32_t i = 0; items != nullptr && i < memories::memory_index[1].count; ++i) {
            highest = std::max<int>(highest, items[i].value);
        }
        return highest;
    }
};

TEST_F(CaseTwinLoad, ALoadLeavesEveryMemDatHoldingTheLoadedShow) {
    set_intensity(kMemoryLevel);
    ASSERT_TRUE(memories::store_memory_confirmed(1));
    show_dialog(KEY_SAVE, "SHOW1");
    tap(KEY_ESC);  // no optimizing
    rig_.run_ms(200);
    // TO-MEM, 1, Enter, and Enter again for "REPLACE MEMORY 1 : ENTER=Y ESC=N".
    set_intensity(kCueLevel * 2);
    tap(KEY_TO_MEM);
    tap(KEY_DIGIT_1);
    tap(KEY_ENTER);
    tap(KEY_ENTER);
    rig_.run_ms(200);
    ASSERT_EQ(memory_1_level(), kCueLevel * 2);
    const std::vector<std::string> saved = memory_files("data/SHOW1");
    ASSERT_EQ(saved.size(), 1u);
    const std::vector<uint8_t> show1 = dir_.read_file(saved.front());

    show_dialog(KEY_LOAD, "SHOW1");
    const uint64_t passes = runtime::main_loop_passes;
    ASSERT_TRUE(rig_.run_until(
        [&] { return runtime::restart_requested == 0 && runtime::main_loop_passes > passes + 1; }, 60'000));
    EXPECT_EQ(memory_1_level(), kMemoryLevel) << "the show runs on SHOW1's memory 1";
    const std::vector<std::string> current = memory_files("data");
    EXPECT_EQ(current.size(), 1u) << ::testing::PrintToString(current);
    for (const std::string& file : current) EXPECT_EQ(dir_.read_file(file), show1) << file;
}

}  // namespace
