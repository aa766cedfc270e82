// The fader panel on the demo rig: what the 16 faders of the current fixture
// show (from the programmer, value presets or the live output), their labels,
// the page fallback, the pan invert, the parameter banks and their wheel
// scales, the follow-live pass and the fader key LEDs.
//
// Fixture 1 is a SPOT16: channel 1 pan, 3 tilt (16-bit with 2 and 4), 5 the
// colour wheel with entries WHITE 5, DEEP RED 15, SEA BLUE 25, LEAF GREEN 35,
// SUN YELLOW 45, VIOLET 55, WHEEL SPIN 128 over gap-free sub-functions, 6 the
// gobo wheel (SHAKE 100 only for the current fixture), 14 the intensity.
#include "programmer/fader_panel.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "datafiles/default_values.h"
#include "memories/presets.h"
#include "playback/output_merge.h"
#include "programmer/fixture_groups.h"
#include "programmer/fixture_selection.h"
#include "programmer_test_rig.h"
#include "runtime/channel_levels.h"
#include "runtime/config_records.h"
#include "runtime/console_state.h"
#include "runtime/fixture_tables.h"
#include "runtime/key_codes.h"
#include "runtime/key_leds.h"
#include "runtime/show_tables.h"
#include "runtime/timers.h"
#include "setup/fixture_type.h"
#include "ui/fader_widget.h"
#include "ui/helpers.h"

namespace {

constexpr int kColourWheel = 5;
constexpr int kGoboWheel = 6;
constexpr int kIntensity = 14;

class FaderPanel : public programmer_test::DemoRig {
protected:
    void SetUp() override {
        DemoRig::SetUp();
        programmer::select_fixture(1);
        ASSERT_EQ(runtime::current_fixture, 1);
        ASSERT_EQ(runtime::current_fixture_type, 0);
        ASSERT_EQ(runtime::function_count, 16);
    }
    static runtime::WheelState& wheel(int n) { return runtime::wheel_states.functions[static_cast<size_t>(n)]; }
    static std::string label(int n) { return wheel(n).label.data(); }
    static std::string widget_label(int slot) {
        return ui::function_fader_widgets[static_cast<size_t>(slot)].label.data();
    }
    static int16_t record(int channel) { return static_cast<int16_t>(channel); }  // fixture 1's records are 1..16
};

TEST_F(FaderPanel, ChannelFadersShowTheProgrammerAndTheirEntryLabels) {
    struct Case {
        const char* what;
        uint16_t programmer;
        uint16_t output;
        int16_t raw;
        const char* label;
    };
    // Texts longer than 8 characters are cut to the label's 8.
    const Case cases[] = {
        {"a direct value", 12, 0, 12, "WHITE"},
        {"the entry whose start lies below", 16, 0, 16, "DEEP RED"},
        {"a long entry text is cut", 40, 0, 40, "LEAF GRE"},
        {"another long one", 200, 0, 200, "WHEEL SP"},
        {"not set: the live output", 65535, 27, 27, "SEA BLUE"},
        {"an empty preset's reference: the live output", 1005, 57, 57, "VIOLET"},
        {"a reference beyond the presets: the live output", 1300, 47, 47, "SUN YELL"},
        {"a direct value above a level is clamped", 700, 0, 255, "WHEEL SP"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        runtime::programmer_values[record(kColourWheel)] = c.programmer;
        runtime::output_base_values[record(kColourWheel)] = c.output;
        programmer::refresh_faders();
        EXPECT_EQ(wheel(kColourWheel).raw, c.raw);
        // The wheel's sub-functions leave no gaps: the fader shows the level.
        EXPECT_EQ(wheel(kColourWheel).value, c.raw);
        EXPECT_EQ(label(kColourWheel), c.label);
        EXPECT_EQ(widget_label(kColourWheel), c.label);
        EXPECT_EQ(wheel(kColourWheel).label[8], '\0');
    }
}

TEST_F(FaderPanel, AValuePresetReferenceShowsThePresetsValue) {
    std::vector<uint16_t> preset(memories::kValuePresetValues, runtime::kValueNotSet);
    preset[record(kColourWheel)] = 36;
    memories::value_preset_table[75] = preset.data();  // colour preset 5
    runtime::programmer_values[record(kColourWheel)] = 1075;
    programmer::refresh_faders();
    EXPECT_EQ(wheel(kColourWheel).raw, 36);
    EXPECT_EQ(label(kColourWheel), "LEAF GRE");
    memories::value_preset_table[75] = nullptr;
}

TEST_F(FaderPanel, AnEntryForTheCurrentFixtureOnlyIsLabelledInCyan) {
    runtime::programmer_values[record(kGoboWheel)] = 120;
    programmer::refresh_faders();
    EXPECT_EQ(label(kGoboWheel), "SHAKE");
    EXPECT_EQ(ui::function_fader_widgets[kGoboWheel].label_colour, 11);
    runtime::programmer_values[record(kGoboWheel)] = 30;
    programmer::refresh_faders();
    EXPECT_EQ(label(kGoboWheel), "STAR");
    const int16_t colour = ui::function_fader_widgets[kGoboWheel].label_colour;
    EXPECT_TRUE(colour == 10 || colour == 15) << colour;
}

TEST_F(FaderPanel, PanInvertShowsZeroAsFull) {
    runtime::programmer_values[record(1)] = 0;
    runtime::programmer_values[record(3)] = 0;
    runtime::fixture_pantilt_table[1].pan_invert = 1;
    programmer::refresh_faders();
    EXPECT_EQ(wheel(1).value, 255);
    EXPECT_EQ(wheel(3).value, 0) << "tilt is not inverted";
    runtime::fixture_pantilt_table[1].pan_invert = 0;
    programmer::refresh_faders();
    EXPECT_EQ(wheel(1).value, 0);
}

TEST_F(FaderPanel, PanFollowsTheOrientedChannel) {
    // A fixture turned by 90 degrees drives pan from the tilt record.
    runtime::PanTiltRecord& pt = runtime::fixture_pantilt_table[1];
    std::swap(pt.oriented_pan, pt.oriented_tilt);
    runtime::programmer_values[record(1)] = 10;
    runtime::programmer_values[record(3)] = 90;
    programmer::refresh_faders();
    EXPECT_EQ(wheel(1).raw, 90);
    EXPECT_EQ(wheel(3).raw, 10);
    std::swap(pt.oriented_pan, pt.oriented_tilt);
}

// A type with all eight knives: each knife channel's fader shows the record
// that the fixture's knife remap gives it, and the channel before the first
// knife shows its own.
TEST_F(FaderPanel, KnifeChannelsShowTheRecordsOfTheirRemap) {
    using setup::NamedFunction;
    setup::FixtureTypeDef& spot = *setup::fixture_type_defs[1];
    const NamedFunction knives[] = {NamedFunction::knife1, NamedFunction::knife2, NamedFunction::knife3,
                                    NamedFunction::knife4, NamedFunction::knife5, NamedFunction::knife6,
                                    NamedFunction::knife7, NamedFunction::knife8};
    for (int i = 0; i < 8; ++i) spot.bytes[setup::kTypeNamedSlots + static_cast<size_t>(knives[i])] = static_cast<uint8_t>(8 + i);
    runtime::init_fixture_tables();
    programmer::fixture_selected.fill(0);
    programmer::select_fixture(1);
    const auto& remap = runtime::function_remap_table[1];
    ASSERT_EQ(remap[6], 0) << "channel 7 carries no knife";
    ASSERT_NE(remap[7], 0) << "channel 8 carries KNIFE1";
    for (int c = 5; c <= 16; ++c) runtime::programmer_values[record(c)] = static_cast<uint16_t>(10 * c);
    programmer::refresh_faders();
    EXPECT_EQ(wheel(7).raw, 70) << "the gobo rotation shows its own level";
    for (int c = 8; c <= 15; ++c) {
        SCOPED_TRACE(c);
        EXPECT_EQ(wheel(c).raw, 10 * remap[static_cast<size_t>(c - 1)]);
    }
    EXPECT_EQ(wheel(16).raw, 160);
}

TEST_F(FaderPanel, ATypeWithoutASecondPageFallsBackToPageOne) {
    runtime::function_page = 2;
    programmer::build_fader_panel();
    EXPECT_EQ(runtime::function_page, 1);
    EXPECT_EQ(runtime::key_led_cache[runtime::KEY_FUNCTION_PAGE_1], runtime::LED_ON);
    EXPECT_EQ(runtime::key_led_cache[runtime::KEY_FUNCTION_PAGE_2], runtime::LED_OFF);
    // Every fader of the page has its number; the strip is yellow where the
    // setup's per-type function flag is set (the intensity's), else grey.
    EXPECT_EQ(ui::function_fader_widgets[16].number, 16);
    EXPECT_EQ(ui::function_fader_widgets[kIntensity].strip_colour, 14);
    EXPECT_EQ(ui::function_fader_widgets[kColourWheel].strip_colour, 7);
}

TEST_F(FaderPanel, TheFaderKeyLedsFollowTheBank) {
    runtime::display_mode = 2;
    runtime::mode_flags &= ~runtime::MODE_TRACKERBALL_PANTILT;
    runtime::selected_fader_bank0 = 3;
    programmer::update_fader_key_leds();
    EXPECT_EQ(runtime::key_led_cache[runtime::fader_key(1)], runtime::LED_ON);
    EXPECT_EQ(runtime::key_led_cache[runtime::fader_key(3)], runtime::LED_ON_2);
    EXPECT_EQ(runtime::key_led_cache[runtime::fader_key(16)], runtime::LED_ON);

    programmer::select_fixture(11);  // a dimmer: one function
    programmer::update_fader_key_leds();
    EXPECT_EQ(runtime::key_led_cache[runtime::fader_key(1)], runtime::LED_ON_2);
    EXPECT_EQ(runtime::key_led_cache[runtime::fader_key(2)], runtime::LED_OFF);

    programmer::select_fixture(1);  // a spot gives the trackerball to pan and tilt
    runtime::fader_bank = programmer::kFigureBank;
    runtime::selected_fader_bank2 = 10;
    programmer::update_fader_key_leds();
    EXPECT_EQ(runtime::key_led_cache[runtime::fader_key(10)], runtime::LED_ON);
    runtime::mode_flags &= ~runtime::MODE_TRACKERBALL_PANTILT;
    runtime::selected_fader_bank2 = 10;
    programmer::update_fader_key_leds();
    EXPECT_EQ(runtime::key_led_cache[runtime::KEY_FIGURE], runtime::LED_ON);
    EXPECT_EQ(runtime::key_led_cache[runtime::fader_key(9)], runtime::LED_ON);
    EXPECT_EQ(runtime::key_led_cache[runtime::fader_key(10)], runtime::LED_ON_2);
    EXPECT_EQ(runtime::key_led_cache[runtime::fader_key(11)], runtime::LED_OFF);
    EXPECT_EQ(runtime::key_led_cache[runtime::fader_key(16)], runtime::LED_ON);
}

TEST_F(FaderPanel, WheelScalesMeetAtBothEnds) {
    struct Case {
        int raw;
        double scale;
        int value;
    };
    // A parameter's largest byte is the fader's largest value, and back.
    const Case cases[] = {
        {170, programmer::generator_wheel_scale[1], 255}, {127, programmer::generator_wheel_scale[0], 254},
        {170, programmer::figure_wheel_scale[9], 255},    {0, programmer::figure_wheel_scale[2], 0},
        {85, programmer::figure_wheel_scale[0], 170},     {100, programmer::generator_wheel_scale[2], 150},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.raw << " at " << c.scale);
        EXPECT_EQ(programmer::parameter_to_wheel_value(c.raw, c.scale), c.value);
        EXPECT_EQ(programmer::wheel_value_to_parameter(c.value, c.scale), c.raw);
    }
    EXPECT_EQ(programmer::wheel_value_to_parameter(255, programmer::generator_wheel_scale[0]), 127);
    EXPECT_EQ(programmer::parameter_to_wheel_value(255, programmer::generator_wheel_scale[0]), 255) << "capped";
    EXPECT_EQ(programmer::parameter_to_wheel_value(50, 0.0), 0) << "no division by a zero scale";
}

TEST_F(FaderPanel, GeneratorFadersShowTheSelectedFunctionsParameters) {
    runtime::fader_bank = programmer::kGeneratorBank;
    runtime::function_page = 1;
    runtime::selected_fader_bank0 = kIntensity;
    const size_t at = static_cast<size_t>(kIntensity - 1) * 6;
    runtime::generator_states[kIntensity].parameters = {20, 30, 40, 50, 60, 70};
    struct Case {
        const char* what;
        uint8_t stored;
        int raw;
    };
    const Case cases[] = {
        {"a parameter", 170, 170},
        {"an empty effect preset's reference: the running parameter", 181, 30},
        {"a byte that is neither: the running parameter", 175, 30},
        {"not set: the running parameter", 255, 30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        runtime::programmer_generators[at + 2] = c.stored;  // SPEED
        programmer::refresh_faders();
        EXPECT_EQ(runtime::wheel_states.generator_params[2].raw, c.raw);
        EXPECT_EQ(runtime::wheel_states.generator_params[2].value,
                  programmer::parameter_to_wheel_value(c.raw, programmer::generator_wheel_scale[1]));
    }
    EXPECT_EQ(runtime::wheel_states.generator_params[1].raw, 20);
    EXPECT_EQ(runtime::wheel_states.generator_params[1].value, 40) << "SWING in halves";
}

TEST_F(FaderPanel, FollowLiveTracksTheOutputWhileLiveEditIsOn) {
    runtime::run_flags |= runtime::RUN_LIVE_EDIT;
    programmer::refresh_faders();
    runtime::output_base_values[record(kIntensity)] = 150;
    runtime::general_timers[kIntensity] = 10;
    rig_.run_ms(5);
    EXPECT_EQ(wheel(kIntensity).raw, 150);
    EXPECT_EQ(wheel(kIntensity).shown, 50);
    EXPECT_GT(runtime::general_timers[kIntensity], 10) << "no belt write within 50 ms of the last";

    // A record holding a manual value keeps its fader.
    runtime::channel_flags[record(kIntensity)] |= runtime::FLAG_MANUAL;
    runtime::output_base_values[record(kIntensity)] = 30;
    rig_.run_ms(5);
    EXPECT_EQ(wheel(kIntensity).raw, 150);
    runtime::channel_flags[record(kIntensity)] &= static_cast<uint16_t>(~runtime::FLAG_MANUAL);

    // Key 163 held reads the level back from the card: with the live layer
    // giving the dimmer 30 and GRAND down, the card sends 0 while the output
    // keeps its 30.
    runtime::layer_values[0][record(kIntensity)] = 30;
    playback::mark_channel_dirty(static_cast<int16_t>(record(kIntensity)));
    rig_.set_master_fader(1, 0);
    rig_.run_ms(50);
    rig_.hold(runtime::KEY_PANEL_3, 20);
    EXPECT_EQ(wheel(kIntensity).raw, 0);
    rig_.release(runtime::KEY_PANEL_3, 20);
    EXPECT_EQ(wheel(kIntensity).raw, 30) << "let go, the output again";
    rig_.set_master_fader(1, 255);
    rig_.run_ms(50);

    // In threshold mode nothing follows.
    runtime::run_flags |= runtime::RUN_THRESHOLD_MODE;
    runtime::output_base_values[record(kIntensity)] = 90;
    rig_.run_ms(5);
    EXPECT_EQ(wheel(kIntensity).raw, 30);
    runtime::run_flags &= ~runtime::RUN_THRESHOLD_MODE;
    rig_.run_ms(5);
    EXPECT_EQ(wheel(kIntensity).raw, 90);
}

TEST_F(FaderPanel, WithoutLiveEditTheFadersKeepTheProgrammer) {
    runtime::programmer_values[record(kIntensity)] = 80;
    programmer::refresh_faders();
    runtime::output_base_values[record(kIntensity)] = 150;
    rig_.run_ms(5);
    EXPECT_EQ(wheel(kIntensity).raw, 80);
}

TEST_F(FaderPanel, ThresholdModeLeavesTheParameterBanksAlone) {
    runtime::fader_bank = programmer::kGeneratorBank;
    runtime::selected_fader_bank0 = kIntensity;
    runtime::threshold_levels[record(kIntensity)] = 77;
    runtime::generator_states[kIntensity].parameters = {20, 30, 40, 50, 60, 70};
    runtime::run_flags |= runtime::RUN_THRESHOLD_MODE;
    programmer::build_fader_panel();
    programmer::refresh_faders();
    EXPECT_EQ(wheel(kIntensity).raw, 77);
    EXPECT_EQ(wheel(kIntensity).value, 77);
    EXPECT_EQ(runtime::wheel_states.generator_params[1].raw, 0);
    runtime::run_flags &= ~runtime::RUN_THRESHOLD_MODE;
}

// The grouping header of the effect banks (right of the preview box) and of
// macro mode: after the panel is built, the header's box holds exactly the
// green box with the texts, in red in the 8 x 8 font, at their places.
TEST_F(FaderPanel, TheEffectBanksAndMacroModeShowTheCurrentGrouping) {
    struct Text {
        int16_t x, y;
        const char* text;
    };
    struct Case {
        const char* what;
        int16_t bank;  // -1: macro mode
        int16_t grouping;
        const char* name;
        uint8_t subgroups;
        std::vector<Text> texts;
    };
    const Case cases[] = {
        {"figure bank, a named grouping: the name cut to 6", programmer::kFigureBank, 3, "STAGELEFT", 4,
         {{595, 30, "GROUP"}, {601, 40, "3"}, {590, 50, "STAGEL"}, {590, 60, "4 Defs"}}},
        {"generator bank, a grouping without name or subgroups", programmer::kGeneratorBank, 17, "", 0,
         {{595, 30, "GROUP"}, {601, 40, "17"}, {590, 50, "------"}, {590, 60, "EMPTY"}}},
        {"figure bank, no grouping current", programmer::kFigureBank, 0, "", 0,
         {{590, 50, "------"}, {590, 60, "EMPTY"}}},
        {"macro mode, a named grouping", -1, 5, "RISERS", 2,
         {{450, 30, "GROUP 5"}, {450, 40, "RISERS"}, {450, 50, "2 Defs"}}},
        {"macro mode, no grouping current", -1, 0, "", 0, {{450, 40, "---------"}, {450, 50, "EMPTY"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const bool macro = c.bank < 0;
        const int16_t left = macro ? 450 : 590;
        const int16_t right = macro ? 550 : 636;
        const auto header = [&] {
            std::vector<uint8_t> pixels;
            for (int y = 29; y <= 70; ++y) {
                for (int x = left; x <= 639; ++x) pixels.push_back(rig_.pixel(x, y));
            }
            return pixels;
        };
        runtime::current_grouping = c.grouping;
        programmer::Grouping& g = programmer::grouping_table[static_cast<size_t>(std::max<int16_t>(c.grouping, 1))];
        g = {};
        std::strncpy(g.name.data(), c.name, g.name.size() - 1);
        g.subgroup_count = c.subgroups;
        runtime::macro_mode = macro ? 1 : 0;
        runtime::fader_bank = macro ? programmer::kChannelBank : c.bank;
        programmer::fader_panel_kind = 0;  // a new frame
        programmer::build_fader_panel();
        const std::vector<uint8_t> shown = header();

        ui::fill_box(left, 29, right, 70, 2);
        for (const Text& t : c.texts) ui::draw_bitmap_text(t.x, t.y, 4, t.text);
        EXPECT_EQ(header(), shown);
    }
    runtime::macro_mode = 0;
}

// The default values set the faders' positions and labels, not `raw`: with
// live edit on, the follow-live pass then leaves the defaults on the faders.
TEST_F(FaderPanel, DefaultValuesStayOnTheFadersWhileLiveEditIsOn) {
    datafiles::default_values[record(kColourWheel)] = 40;  // LEAF GREEN
    runtime::programmer_values[record(kColourWheel)] = 12;
    runtime::output_base_values[record(kColourWheel)] = 12;  // WHITE on stage
    programmer::refresh_faders();
    ASSERT_EQ(label(kColourWheel), "WHITE");
    runtime::run_flags |= runtime::RUN_DEFAULT_MODE | runtime::RUN_LIVE_EDIT;
    programmer::refresh_faders();
    rig_.run_ms(30);
    EXPECT_EQ(wheel(kColourWheel).value, 40);
    EXPECT_EQ(wheel(kColourWheel).raw, 12);
    EXPECT_EQ(label(kColourWheel), "LEAF GRE");
    EXPECT_EQ(widget_label(kColourWheel), "LEAF GRE");
    EXPECT_EQ(wheel(kColourWheel).shown, ui::divide_by_3_round_up(40));
    runtime::run_flags &= ~(runtime::RUN_DEFAULT_MODE | runtime::RUN_LIVE_EDIT);
}

TEST_F(FaderPanel, LabelCopyIsBounded) {
    std::array<char, 9> label{};
    programmer::copy_wheel_label(label, "A VERY LONG PREDEFINED ENTRY TEXT OF 35");
    EXPECT_STREQ(label.data(), "A VERY L");
    programmer::copy_wheel_label(label, "OPEN");
    EXPECT_STREQ(label.data(), "OPEN");
    EXPECT_EQ(label[5], '\0');
}

}  // namespace
