// The colour screen over two colour-mixing fixture types: the demo rig with
// an RGB LED par added beside the CMY washes. Each type keeps its own mix
// table, and selecting a fixture of the other type keeps the list at the
// colour reached, applying that colour from the new type's table.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "datafiles/library_files.h"
#include "demo_rig/demo_rig_gen.h"
#include "programmer/colour_mixing.h"
#include "programmer/fixture_functions.h"
#include "programmer/fixture_selection.h"
#include "programmer/library_values.h"
#include "rig/console.h"
#include "rig/program_dir.h"
#include "rig/rig.h"
#include "runtime/config_records.h"
#include "runtime/console_state.h"
#include "runtime/key_codes.h"
#include "runtime/key_leds.h"
#include "runtime/show_tables.h"
#include "setup/setup_data.h"
#include "ui/message_line.h"

namespace {

namespace fs = std::filesystem;
using Mix = std::array<uint16_t, 3>;

constexpr int kWashType = 2, kParType = 4;
constexpr int16_t kWash = 5, kOtherWash = 6, kPar = 13;
constexpr int16_t kWashMix[3] = {5, 6, 7};  // cyan, magenta, yellow
constexpr int16_t kParMix[3] = {2, 3, 4};   // red, green, blue

// The par's mixes: entry n gives red 10 n, green 100 + n, blue 200 - n.
std::string par_mixes(const fs::path& wash_mixes) {
    std::ifstream in(wash_mixes);
    std::ostringstream out;
    std::string line;
    int n = 0;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        int number = 0;
        fields >> number;
        ++n;
        out << number << ' ' << 10 * n << ' ' << 100 + n << ' ' << 200 - n << '\n';
    }
    return out.str();
}

class ColourTypes : public ::testing::Test {
protected:
    void SetUp() override {
        // The demo rig's sources with the LED par in use as type 4, fixture 13.
        const fs::path source = dir_.folder() / "rig-source";
        fs::copy(BRAVINOX_RIG_SOURCE, source, fs::copy_options::recursive);
        std::ifstream in(source / "setup.txt");
        std::ostringstream setup;
        std::string line;
        while (std::getline(in, line)) {
            if (line == "library LEDPAR4") continue;
            setup << line << '\n';
            if (line == "type DIMMER") setup << "type LEDPAR4\n";
        }
        setup << "fixture 13  LEDPAR4  2 59    1320  9000   3 0\n";
        in.close();
        std::ofstream(source / "setup.txt") << setup.str();
        std::ofstream(source / "rgb" / "LEDPAR4.lee.txt") << par_mixes(source / "rgb" / "WASHCMY.lee.txt");
        std::vector<demo_rig::RigFile> files;
        std::string error;
        ASSERT_TRUE(demo_rig::build_demo_rig(source, files, error)) << error;
        for (const demo_rig::RigFile& file : files) dir_.write_file(file.name, file.bytes);

        rig::start_console(rig_, dir_);
        ASSERT_EQ(setup::fixture_count, 13);
        ASSERT_FALSE(datafiles::color_library_mixes[kParType].empty()) << "the par mixes colours";
        programmer::fixture_selected.fill(0);
        rig_.set_master_fader(1, 255);
        rig_.run_ms(10);
    }

    static Mix mix_of(int16_t fixture, const int16_t (&channels)[3]) {
        Mix mix{};
        for (size_t i = 0; i < 3; ++i) {
            mix[i] = runtime::programmer_values[programmer::get_function_record_index(fixture, channels[i])];
        }
        return mix;
    }
    static Mix table_mix(int type, int n) {
        const datafiles::ColorMixEntry& e = datafiles::color_library_mixes[static_cast<size_t>(type)][static_cast<size_t>(n - 1)];
        return {e.red, e.green, e.blue};
    }
    void down(int times) {
        for (int i = 0; i < times; ++i) rig_.press(runtime::KEY_DOWN);
    }

    rig::Rig rig_;
    rig::ProgramDir dir_ = rig::ProgramDir::demo();
};

TEST_F(ColourTypes, SwitchingBetweenTwoMixingTypesKeepsTheListPosition) {
    rig_.press(runtime::fixture_key(kWash));
    ASSERT_EQ(runtime::current_fixture_type, kWashType - 1);
    rig_.press(runtime::KEY_COLOR);
    ASSERT_EQ(ui::current_message(), "PROGRAM RGB-COLORS (ESC=CANCEL)");
    down(3);
    ASSERT_EQ(programmer::last_color[kWashType], 4);
    EXPECT_EQ(mix_of(kWash, kWashMix), table_mix(kWashType, 4));

    // The par: the list stays at colour 4 of its own table.
    rig_.press(runtime::fixture_key(kPar));
    rig_.run_ms(50);
    ASSERT_EQ(runtime::current_fixture_type, kParType - 1);
    EXPECT_EQ(runtime::key_led_cache[runtime::KEY_COLOR], runtime::LED_ON) << "the screen stays";
    EXPECT_EQ(programmer::last_color[kParType], 4);
    EXPECT_EQ(rig_.pixel(445, 15 * 7 + 268), 14) << "the current row";
    // On by two: the par mixes colour 6 from its table.
    down(2);
    EXPECT_EQ(table_mix(kParType, 6), (Mix{60, 106, 194}));
    EXPECT_EQ(mix_of(kPar, kParMix), (Mix{60, 106, 194}));

    // Another wash: the list stays at 6; one on, each selected fixture
    // takes colour 7 from its own type's table.
    rig_.press(runtime::fixture_key(kOtherWash));
    rig_.run_ms(50);
    ASSERT_EQ(runtime::current_fixture_type, kWashType - 1);
    EXPECT_EQ(programmer::last_color[kWashType], 6);
    down(1);
    EXPECT_EQ(programmer::last_color[kWashType], 7);
    EXPECT_EQ(mix_of(kOtherWash, kWashMix), table_mix(kWashType, 7));
    EXPECT_NE(table_mix(kWashType, 7), table_mix(kParType, 7));
    ASSERT_NE(programmer::fixture_selected[kPar], 0) << "the par stays selected";
    EXPECT_EQ(mix_of(kPar, kParMix), table_mix(kParType, 7)) << "the par from its own table";
    rig_.press(runtime::KEY_ESC);
    EXPECT_EQ(runtime::key_led_cache[runtime::KEY_COLOR], runtime::LED_OFF);
}

}  // namespace
