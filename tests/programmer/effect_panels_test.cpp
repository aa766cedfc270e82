// The effect banks of the fader panel on the demo rig: the FIGURE key, the
// parameter labels, and the generator and figure previews run over virtual
// time from the faders, which the tests set by turning the belts.
//
// Fixture 1 is a SPOT16: channel 1 pan, 3 tilt (16-bit with 2 and 4), 5 the
// colour wheel, 14 the intensity; its records are 1..16.
#include "programmer/effect_panels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

#include "platform/graphics.h"
#include "programmer/channel_generators.h"
#include "programmer/fader_panel.h"
#include "programmer/fixture_selection.h"
#include "programmer/function_belts.h"
#include "programmer/pantilt_figures.h"
#include "programmer/programmer_values.h"
#include "programmer_test_rig.h"
#include "runtime/config_records.h"
#include "runtime/console_flags.h"
#include "runtime/console_state.h"
#include "runtime/key_codes.h"
#include "runtime/key_leds.h"
#include "runtime/timers.h"
#include "setup/setup_data.h"
#include "runtime/show_tables.h"
#include "ui/fader_widget.h"

namespace {

using programmer::kFigureBank;
using programmer::kGeneratorBank;
using programmer::preview_states;

constexpr int kPan = 1;
constexpr int kColourWheel = 5;
constexpr int kIntensity = 14;

// The box interiors, inside the one-pixel edge.
constexpr platform::Rect kGeneratorInside{438, 18, 516, 98};
// The figure box centres on x (508 + 586) / 2 = 547 and y (18 + 98) / 2 = 58, the centre the tests
// below use. A figure unit maps to 38 pixels, so a unit circle fits the 79-pixel interior.
constexpr platform::Rect kFigureInside{508, 18, 586, 98};
// The generator marker column.
constexpr platform::Rect kMarkerColumn{474, 17, 480, 99};

// Every test starts with fixture 1 selected and current and with display mode 2, which decides
// whether leaving the figure bank relights the trackerball key.
class EffectPanels : public programmer_test::DemoRig {
protected:
    void SetUp() override {
        DemoRig::SetUp();
        programmer::select_fixture(1);
        ASSERT_EQ(runtime::current_fixture, 1);
        runtime::display_mode = 2;
    }
    // Makes channel n of page 1 the selected bank-0 fader, the trackerball
    // off pan and tilt, and presses FIGURE.
    void open_bank_for(int n) {
        runtime::fader_bank = programmer::kChannelBank;
        runtime::function_page = 1;
        runtime::selected_fader_bank0 = static_cast<int16_t>(n);
        // Clearing the trackerball pan-tilt flag matters: with it set, FIGURE opens the figure
        // bank whatever channel is selected, as the last case of the first test shows.
        runtime::mode_flags &= ~runtime::MODE_TRACKERBALL_PANTILT;
        rig_.press(runtime::KEY_FIGURE);
    }
    // The belt reports a new position; the fader takes it.
    void turn_belt(int belt, uint8_t position) {
        // The position is written first and the moved flag second. The 2 ms of virtual time let
        // the rig read the belt, so the fader already holds the new value when the call returns.
        rig_.set_function_belt(belt, 0, position);
        rig_.set_function_belt(belt, 1, programmer::kBeltMoved);
        rig_.run_ms(2);
    }
    static std::string label(int slot) { return ui::function_fader_widgets[static_cast<size_t>(slot)].label.data(); }
    static const ui::FaderWidget& widget(int slot) { return ui::function_fader_widgets[static_cast<size_t>(slot)]; }
    static uint8_t led(int16_t key) { return runtime::key_led_cache[static_cast<size_t>(key)]; }
    // These read the running phase of each preview, which the speed tests compare before and after
    // a pause.
    static long double figure_phase() { return runtime::preview_phases[programmer::kFigurePreview]; }
    static long double generator_phase() { return runtime::preview_phases[programmer::kGeneratorPreview]; }
};

TEST_F(EffectPanels, FigureOpensTheBankThatSuitsTheSelectedChannel) {
    struct Case {
        const char* what;
        int channel;
        bool pantilt_mode;
        int16_t bank;
    };
    const Case cases[] = {
        {"the intensity: its generator", kIntensity, false, kGeneratorBank},
        {"the colour wheel: its generator", kColourWheel, false, kGeneratorBank},
        {"pan: the fixture's figure", kPan, false, kFigureBank},
        {"the trackerball on pan and tilt: always the figure", kIntensity, true, kFigureBank},
    };
    // Each case starts from the channel bank and returns to it with the second FIGURE press, so
    // the cases do not depend on one another.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        runtime::fader_bank = programmer::kChannelBank;
        runtime::function_page = 1;
        runtime::selected_fader_bank0 = static_cast<int16_t>(c.channel);
        // The flag is set or cleared explicitly in every case, since an earlier case may have left
        // it set.
        if (c.pantilt_mode) {
            runtime::mode_flags |= runtime::MODE_TRACKERBALL_PANTILT;
        } else {
            runtime::mode_flags &= ~runtime::MODE_TRACKERBALL_PANTILT;
        }
        rig_.press(runtime::KEY_FIGURE);
        EXPECT_EQ(runtime::fader_bank, c.bank);
        EXPECT_EQ(led(runtime::KEY_FIGURE), runtime::LED_ON);
        EXPECT_EQ(led(runtime::KEY_FUNCTION_PAGE_1), runtime::LED_OFF);
        EXPECT_EQ(led(runtime::KEY_FUNCTION_PAGE_2), runtime::LED_OFF);
        // In pan-tilt mode the bank does not follow the channel, so the selected function and the
        // trackerball LED are checked only for the other cases.
        if (!c.pantilt_mode) {
            EXPECT_EQ(led(runtime::KEY_TRACKERBALL_PANTILT), runtime::LED_OFF);
            EXPECT_EQ(runtime::selected_function, c.channel);
        }

        rig_.press(runtime::KEY_FIGURE);
        EXPECT_EQ(runtime::fader_bank, programmer::kChannelBank) << "pressed again: back to the channels";
        EXPECT_EQ(led(runtime::KEY_FIGURE), runtime::LED_OFF);
    }
}

TEST_F(EffectPanels, LeavingTheFigureBankRelightsTheTrackerballKey) {
    struct Case {
        uint8_t display_mode;
        uint8_t led;
    };
    // Display mode 2 expects the trackerball key lit again on leaving the figure bank; display
    // mode 1 expects it left off.
    for (const Case c : {Case{2, runtime::LED_ON}, Case{1, runtime::LED_OFF}}) {
        SCOPED_TRACE(static_cast<int>(c.display_mode));
        runtime::display_mode = c.display_mode;
        runtime::mode_flags |= runtime::MODE_TRACKERBALL_PANTILT;
        // The LED is turned off first, so an ON reading after leaving can only come from the bank
        // change.
        runtime::set_key_led(runtime::KEY_TRACKERBALL_PANTILT, runtime::LED_OFF);
        rig_.press(runtime::KEY_FIGURE);
        ASSERT_EQ(runtime::fader_bank, kFigureBank);
        rig_.press(runtime::KEY_FIGURE);
        EXPECT_EQ(runtime::fader_bank, programmer::kChannelBank);
        EXPECT_EQ(led(runtime::KEY_TRACKERBALL_PANTILT), c.led);
    }
}

TEST_F(EffectPanels, TheTimingBankKeepsTheFigureKey) {
    runtime::fader_bank = programmer::kTimingBank;
    // In the timing bank FIGURE is expected to change nothing.
    rig_.press(runtime::KEY_FIGURE);
    EXPECT_EQ(runtime::fader_bank, programmer::kTimingBank);
}

TEST_F(EffectPanels, TheBanksAreLabelledAndShowTheirBoxes) {
    open_bank_for(kPan);
    ASSERT_EQ(runtime::fader_bank, kFigureBank);
    const char* figure_labels[] = {"X-SWING", "Y-SWING", "SPEED", "MODE",  "FIGURE1",
                                   "FIGURE2", "ROTATE",  "DELAY", "SHIFT", "WAIT"};
    // Faders 1 to 10 carry the figure labels. The strip is colour 14 on X-SWING, Y-SWING, SPEED
    // and DELAY and colour 7 on the rest, and faders 11 to 16 stay hidden.
    for (int n = 1; n <= 10; ++n) {
        SCOPED_TRACE(n);
        EXPECT_EQ(label(n), figure_labels[n - 1]);
        EXPECT_EQ(widget(n).shown, 1);
        EXPECT_EQ(widget(n).number, n);
        const bool marked = n == 1 || n == 2 || n == 3 || n == 8;
        EXPECT_EQ(widget(n).strip_colour, marked ? 14 : 7);
    }
    EXPECT_EQ(widget(11).shown, 0);
    EXPECT_EQ(widget(16).shown, 0);
    // Both pixels lie inside the box but off the centre lines, so they must show the fill.
    EXPECT_EQ(rig_.pixel(510, 20), programmer::kFigurePreviewFill);
    EXPECT_EQ(rig_.pixel(586, 98), programmer::kFigurePreviewFill);
    // The centre lines, dotted: two pixels on, two off from the box's edge.
    for (int i = 0; i <= 82; ++i) {
        SCOPED_TRACE(i);
        const int expected = i % 4 < 2 ? 15 : programmer::kFigurePreviewFill;
        EXPECT_EQ(rig_.pixel(547, 17 + i), expected);
        if (i <= 80) {
            EXPECT_EQ(rig_.pixel(507 + i, 58), expected);
        }
    }

    // FIGURE closes the figure bank first, so the next open starts from the channel bank.
    rig_.press(runtime::KEY_FIGURE);
    open_bank_for(kIntensity);
    ASSERT_EQ(runtime::fader_bank, kGeneratorBank);
    const char* generator_labels[] = {"", "SWING", "SPEED", "MODE", "DELAY", "SHIFT", "WAIT"};
    for (int n = 2; n <= 7; ++n) {  // widget 1 shows the channel's own label
        SCOPED_TRACE(n);
        EXPECT_EQ(label(n), generator_labels[n - 1]);
        EXPECT_EQ(widget(n).shown, 1);
        // Of faders 2 to 7, only SWING, SPEED and DELAY are marked with colour 14.
        const bool marked = n == 2 || n == 3 || n == 5;
        EXPECT_EQ(widget(n).strip_colour, marked ? 14 : 7);
    }
    EXPECT_EQ(widget(8).shown, 0);
    EXPECT_EQ(rig_.pixel(440, 20), programmer::kGeneratorPreviewFill);
    EXPECT_EQ(rig_.pixel(516, 98), programmer::kGeneratorPreviewFill);
    EXPECT_NE(preview_states[programmer::kGeneratorPreview].image, nullptr) << "the empty box is kept";
}

TEST_F(EffectPanels, TheGeneratorBanksFirstStripTellsOfTheChannelsEntries) {
    for (const int channel : {kColourWheel, kIntensity}) {
        SCOPED_TRACE(channel);
        open_bank_for(channel);
        // The channel's library function f selects the flag field, read with type 1 and index f -
        // 1. A nonzero flag must give strip 1 colour 14; a zero flag must give colour 7.
        const size_t f = static_cast<size_t>(programmer::channel_library_function(channel));
        const bool entries = setup::setup_data.u8(setup::SetupData::type_function_flag_field(1, static_cast<int>(f) - 1)) != 0;
        EXPECT_EQ(widget(1).strip_colour, entries ? 14 : 7);
        // FIGURE returns to the channel bank before the next channel is tried.
        rig_.press(runtime::KEY_FIGURE);
    }
}

// The figure preview on fixture 1, which is deselected so that the belts
// move only the faders and the preview is the only engine of its speed.
class FigurePreview : public EffectPanels {
protected:
    void SetUp() override {
        EffectPanels::SetUp();
        open_bank_for(kPan);
        ASSERT_EQ(runtime::fader_bank, kFigureBank);
        // The bank is opened while fixture 1 is still selected, so that it picks the figure bank.
        // The fixture is then dropped, so the belts change only the faders.
        programmer::fixture_selected.fill(0);
    }
    // Figure belts: 3 SPEED, 5 FIGURE1, 6 FIGURE2, in fader units of two thirds.
    void set_speed(uint8_t position) { turn_belt(3, position); }
    static int trace_pixels() { return platform::count_pixels(programmer::kPreviewTraceColour, kFigureInside); }
    static int live_pixels() { return platform::count_pixels(programmer::kPreviewLiveColour, kFigureInside); }
};

TEST_F(FigurePreview, TheDotRunsTheFigurePathAndLeavesATrace) {
    turn_belt(5, 63);  // FIGURE1 42: the second axis a quarter turn on, a circle
    set_speed(90);     // SPEED 60
    // SPEED sits at index 3 and FIGURE1 at index 5; 63 × 2 / 3 = 42 confirms the belt conversion.
    ASSERT_EQ(runtime::wheel_states.figure_params[3].raw, 60);
    ASSERT_EQ(runtime::wheel_states.figure_params[5].raw, 42);
    // At speed 60, 1.5 s lets the dot go far enough round to leave more than 20 trace pixels.
    rig_.run_ms(1500);
    const programmer::PreviewState& state = preview_states[programmer::kFigurePreview];
    ASSERT_NE(state.last_x, programmer::kPreviewNoneDrawn);
    // The figure is a unit circle, so the last point's distance from the centre must be 1 within
    // 0.03.
    EXPECT_NEAR(std::hypot(state.last_x, state.last_y), 1.0, 0.03) << "on the circle";
    // Figure units become pixels by truncating v × 38 and adding it to the centre (547, 58), with
    // y negated so that up is positive. For example, last_x 0.5 lands on x 547 + 19 = 566.
    const int px = static_cast<int>(state.last_x * 38) + 547;
    const int py = static_cast<int>(-state.last_y * 38) + 58;
    EXPECT_EQ(rig_.pixel(px, py), programmer::kPreviewLiveColour);
    EXPECT_GT(live_pixels(), 0);
    // At most 5 live pixels may remain, because earlier dots have turned into trace.
    EXPECT_LE(live_pixels(), 5) << "one live dot";
    EXPECT_GT(trace_pixels(), 20) << "the trace of the earlier dots";
    // The trace lies on the circle too.
    for (int y = kFigureInside.y1; y <= kFigureInside.y2; ++y) {
        for (int x = kFigureInside.x1; x <= kFigureInside.x2; ++x) {
            if (rig_.pixel(x, y) != programmer::kPreviewTraceColour) continue;
            EXPECT_NEAR(std::hypot(x - 547, y - 58), 38.0, 3.0) << x << "," << y;
        }
    }
}

TEST_F(FigurePreview, SpeedZeroStopsThePreviewAndRaisingItContinues) {
    set_speed(90);
    rig_.run_ms(700);
    // Position 0 gives SPEED 0; the phase read right afterwards is the one that must not move.
    set_speed(0);
    const long double stopped = figure_phase();
    const programmer::PreviewState before = preview_states[programmer::kFigurePreview];
    rig_.run_ms(1000);
    // The phase and the last drawn point are compared exactly: at speed 0 the preview must not
    // advance at all.
    EXPECT_EQ(figure_phase(), stopped);
    EXPECT_EQ(preview_states[programmer::kFigurePreview].last_x, before.last_x);
    EXPECT_EQ(preview_states[programmer::kFigurePreview].last_y, before.last_y);
    EXPECT_EQ(preview_states[programmer::kFigurePreview].previous_speed, 60) << "the last speed is kept";

    set_speed(90);
    // After the speed is raised, the phase must continue from the stopped value. It may move only
    // a little (under 20) during the 2 ms belt turn, rather than restarting or jumping.
    EXPECT_GT(figure_phase(), stopped) << "on from where it stopped";
    EXPECT_LT(figure_phase(), stopped + 20.0L);
}

TEST_F(FigurePreview, ANewFigureWipesTheTraceAtTheNextCheck) {
    set_speed(90);
    rig_.run_ms(1500);
    const programmer::PreviewState& state = preview_states[programmer::kFigurePreview];
    // check_time records when the preview last compared its watched fader values.
    const uint32_t last_check = state.check_time;
    ASSERT_GT(trace_pixels(), 20);
    turn_belt(6, 255);  // FIGURE2 170: the last polygon
    rig_.run_ms(200);
    // For 200 ms the old figure's trace must stay, because the change is only acted on at a check.
    EXPECT_GT(trace_pixels(), 20) << "kept until the check";
    // The test waits up to 5000 ms of virtual time for the next check. The gap since the previous
    // check must exceed kPreviewCheckInterval_ms.
    ASSERT_TRUE(rig_.run_until([&] { return state.check_time != last_check; }, 5000));
    EXPECT_GT(state.check_time - last_check, programmer::kPreviewCheckInterval_ms);
    EXPECT_EQ(trace_pixels(), 0) << "the box drawn afresh";
    // watched[1] now holds the FIGURE2 value of 170 (255 × 2 / 3).
    EXPECT_EQ(state.watched[1], 170);
    rig_.run_ms(300);
    EXPECT_GT(trace_pixels(), 0) << "a new trace";
}

// Control case: with no fader change, the check must leave the trace in place.
TEST_F(FigurePreview, AnUnchangedFigureKeepsItsTraceOverTheCheck) {
    set_speed(90);
    rig_.run_ms(1500);
    const programmer::PreviewState& state = preview_states[programmer::kFigurePreview];
    const uint32_t last_check = state.check_time;
    ASSERT_TRUE(rig_.run_until([&] { return state.check_time != last_check; }, 5000));
    EXPECT_GT(trace_pixels(), 20);
}

TEST_F(FigurePreview, TheBoxStartsThePreviewFromTheSharedPhase) {
    set_speed(90);
    rig_.run_ms(200);
    // 12345 is written to the shared phase entry at index 60, the same number as the SPEED set
    // above. Drawing the box must reset the preview (fresh set, no trace or dot), and the next
    // millisecond must take over this phase unchanged.
    runtime::shared_phases[0][60] = 12345.0L;
    programmer::draw_figure_preview_box();
    EXPECT_EQ(preview_states[programmer::kFigurePreview].fresh, 1);
    EXPECT_EQ(trace_pixels() + live_pixels(), 0);
    rig_.run_ms(1);
    EXPECT_EQ(figure_phase(), 12345.0L);
}

// The stage runs the same figure on fixture 1: the preview is pulled into
// step with it.
TEST_F(FigurePreview, ThePreviewKeepsInStepWithTheStage) {
    // Fixture 1 is selected and RUN_EFFECTS_RUNNING is set, so the stage runs the figure in
    // figure_states[1] alongside the preview.
    programmer::fixture_selected[1] = 1;
    runtime::run_flags |= runtime::RUN_EFFECTS_RUNNING;
    turn_belt(1, 100);  // X-SWING 50
    set_speed(90);
    rig_.run_ms(100);
    runtime::preview_phases[programmer::kFigurePreview] += 700.0L;  // knocked out of step
    // After 3 s the preview phase must be back within 2 of the stage phase, despite the 700 jump.
    rig_.run_ms(3000);
    const long double stage = runtime::figure_states[1].phase;
    EXPECT_NEAR(static_cast<double>(figure_phase()), static_cast<double>(stage), 2.0);
}

// The generator preview on the intensity of fixture 1.
class GeneratorPreview : public EffectPanels {
protected:
    // The intensity level is set first, then the bank is opened, then every fixture is deselected
    // so the belts move only the faders.
    void open_with_intensity(uint16_t level) {
        programmer::edit_function_value(kIntensity, level);
        open_bank_for(kIntensity);
        ASSERT_EQ(runtime::fader_bank, kGeneratorBank);
        programmer::fixture_selected.fill(0);
    }
    // Generator belts: 2 SWING in halves, 3 SPEED in two thirds.
    void set_swing(int swing) { turn_belt(2, static_cast<uint8_t>(swing * 2)); }
    // Counts one colour in the 7-pixel-wide marker column, x 474..480, centred on the generator
    // box's centre (438 + 516) / 2 = 477, between rows y1 and y2.
    static int column_pixels(int colour, int y1, int y2) {
        return platform::count_pixels(colour, {kMarkerColumn.x1, y1, kMarkerColumn.x2, y2});
    }
};

TEST_F(GeneratorPreview, TheMarkerRunsTheWaveAndItsTraceTellsWhereItLeftTheRange) {
    struct Case {
        const char* what;
        uint16_t level;
        bool below_out, above_out;
    };
    const Case cases[] = {
        {"at 128 a swing of 60 stays inside", 128, false, false},
        {"at 0 the lower half runs out", 0, true, false},
        {"at 250 the upper half runs out", 250, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        open_with_intensity(c.level);
        ASSERT_EQ(runtime::wheel_states.functions[kIntensity].value, c.level);
        set_swing(30);
        turn_belt(3, 90);  // SPEED 60: a cycle of about 1.1 s
        // At about 1.1 s per cycle, 2500 ms covers more than two cycles, so both halves of the
        // swing have been drawn.
        rig_.run_ms(2500);
        const programmer::PreviewState& state = preview_states[programmer::kGeneratorPreview];
        ASSERT_NE(state.last_x, programmer::kPreviewNoneDrawn);
        // The marker offset must stay within 60 / 254 ≈ 0.236, the swing of 60 out of 254.
        EXPECT_LE(std::fabs(state.last_x), 60.0f / 254.0f + 1e-6f);
        // The marker row is 58 minus the truncated offset × 38, so a positive offset goes up. Each
        // of the three rows around it must be 7 pixels wide.
        const int y = -static_cast<int>(state.last_x * 38) + 58;
        for (int row = y - 1; row <= y + 1; ++row) {
            EXPECT_EQ(column_pixels(programmer::kPreviewLiveColour, row, row), 7) << row;
        }
        // The full swing of 60 reaches 60 / 254 * 38 = 8 pixels either way.
        const int above_trace = column_pixels(programmer::kPreviewTraceColour, 40, 56);
        const int above_out = column_pixels(programmer::kPreviewOutOfRangeColour, 40, 56);
        const int below_trace = column_pixels(programmer::kPreviewTraceColour, 60, 76);
        const int below_out = column_pixels(programmer::kPreviewOutOfRangeColour, 60, 76);
        EXPECT_EQ(above_out > 0, c.above_out);
        EXPECT_EQ(above_trace > 0, !c.above_out);
        EXPECT_EQ(below_out > 0, c.below_out);
        EXPECT_EQ(below_trace > 0, !c.below_out);
        // Rows 17..47 and 69..99 are more than 10 pixels from row 58, past the 8-pixel reach plus
        // the marker's own rows.
        EXPECT_EQ(column_pixels(programmer::kPreviewTraceColour, 17, 47) +
                      column_pixels(programmer::kPreviewTraceColour, 69, 99), 0)
            << "nothing beyond the swing";
        // FIGURE closes the bank so the next case reopens it at its own level.
        rig_.press(runtime::KEY_FIGURE);
    }
}

TEST_F(GeneratorPreview, OnlyALowerSwingWipesTheTraceAtTheNextCheck) {
    struct Case {
        const char* what;
        int from, to;
        bool wiped;
    };
    const Case cases[] = {
        {"lowered", 100, 40, true},
        {"raised", 40, 100, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        open_with_intensity(128);
        // For example, set_swing(100) puts position 200 on the belt; watched[0] is expected to
        // equal the swing argument itself.
        set_swing(c.from);
        turn_belt(3, 90);
        // A check sees the first swing.
        const programmer::PreviewState& state = preview_states[programmer::kGeneratorPreview];
        const uint32_t first_check = state.check_time;
        // The first check records the starting swing, so a later check has a value to compare
        // against.
        ASSERT_TRUE(rig_.run_until([&] { return state.check_time != first_check; }, 5000));
        ASSERT_EQ(state.watched[0], c.from);
        rig_.run_ms(1500);
        const uint32_t last_check = state.check_time;
        // The trace is counted over the whole marker column, edge rows included.
        const auto trace = [] { return platform::count_pixels(programmer::kPreviewTraceColour, kMarkerColumn); };
        ASSERT_GT(trace(), 0);
        set_swing(c.to);
        rig_.run_ms(100);
        EXPECT_GT(trace(), 0) << "kept until the check";
        ASSERT_TRUE(rig_.run_until([&] { return state.check_time != last_check; }, 5000));
        // Lowering the swing from 100 to 40 must clear the trace at the check; raising it from 40
        // to 100 must keep the trace.
        EXPECT_EQ(trace() == 0, c.wiped);
        EXPECT_EQ(state.watched[0], c.to);
        rig_.press(runtime::KEY_FIGURE);
    }
}

TEST_F(GeneratorPreview, SpeedZeroStopsTheMarker) {
    open_with_intensity(128);
    set_swing(60);
    turn_belt(3, 90);
    rig_.run_ms(400);
    // Position 0 gives SPEED 0, after 400 ms at speed 60.
    turn_belt(3, 0);
    const long double stopped = generator_phase();
    const float marker = preview_states[programmer::kGeneratorPreview].last_x;
    rig_.run_ms(800);
    // The comparison is exact: over 800 ms neither the phase nor the marker may move.
    EXPECT_EQ(generator_phase(), stopped);
    EXPECT_EQ(preview_states[programmer::kGeneratorPreview].last_x, marker);
}

TEST_F(GeneratorPreview, TheMarkerMovesOnlyWhenItsPixelChanges) {
    open_with_intensity(128);
    // Counts the graphics line calls on the rig's machine, so any marker redraw shows up as extra
    // calls.
    const auto lines = [this] { return rig_.machine().graphics.call_count(platform::GraphicsCall::line); };
    programmer::draw_generator_preview_marker(0.5f, 0);
    const uint64_t drawn = lines();
    programmer::draw_generator_preview_marker(0.51f, 0);  // trunc(19.38) = trunc(19.0)
    // Same pixel row and same flag: no line may be drawn.
    EXPECT_EQ(lines(), drawn);
    programmer::draw_generator_preview_marker(0.51f, 1);  // the flag changed
    // The flag change forces a redraw on the same row, six line calls. The marker then covers rows
    // 38..40 (58 - 19 = 39, ±1), 3 rows × 7 = 21 pixels.
    EXPECT_EQ(lines(), drawn + 6);
    EXPECT_EQ(column_pixels(programmer::kPreviewLiveColour, 38, 40), 21);
}

// A dot or marker lands on trunc(v * 38) pixels from the centre, the exact
// product's: the float just below 3/38 is 2 pixels out, though its float
// product rounds up to 3.
TEST_F(EffectPanels, PreviewPixelsAreTheTruncatedProducts) {
    const float edge = 0x1.435e5p-4f;
    // The long double product is exact enough to show 38 × edge below 3, while the float product
    // casts to 3; the test relies on both.
    ASSERT_LT(38.0L * edge, 3.0L);
    ASSERT_EQ(static_cast<int>(edge * 38.0f), 3);
    // Lists every live-colour pixel in the figure interior in row order, so two dots can be
    // compared pixel for pixel.
    const auto live_dot = [] {
        std::vector<std::pair<int, int>> pixels;
        for (int y = kFigureInside.y1; y <= kFigureInside.y2; ++y) {
            for (int x = kFigureInside.x1; x <= kFigureInside.x2; ++x) {
                if (platform::_getpixel(x, y) == programmer::kPreviewLiveColour) pixels.emplace_back(x, y);
            }
        }
        return pixels;
    };
    open_bank_for(kPan);
    ASSERT_EQ(runtime::fader_bank, kFigureBank);
    programmer::fixture_selected.fill(0);
    // The box is redrawn before each point, so the second dot is not mixed with the first.
    programmer::draw_figure_preview_box();
    programmer::draw_figure_preview_point(2.5f / 38.0f, 0.0f);  // plainly 2 pixels right
    const auto two_right = live_dot();
    ASSERT_FALSE(two_right.empty());
    programmer::draw_figure_preview_box();
    programmer::draw_figure_preview_point(edge, 0.0f);
    // edge must land on the same pixels as 2.5 / 38, two to the right, not three.
    EXPECT_EQ(live_dot(), two_right);

    rig_.press(runtime::KEY_FIGURE);
    open_bank_for(kIntensity);
    ASSERT_EQ(runtime::fader_bank, kGeneratorBank);
    programmer::draw_generator_preview_box();
    programmer::draw_generator_preview_marker(edge, 0);  // rows 55..57 around 58 - 2
    EXPECT_EQ(platform::count_pixels(programmer::kPreviewLiveColour, {474, 55, 480, 57}), 21);
    // The whole-column count also being 21 shows that no other live pixel is in the column.
    EXPECT_EQ(platform::count_pixels(programmer::kPreviewLiveColour, kMarkerColumn), 21);
}

}  // namespace
