// The drawing, text and sound helpers: boxes and buttons on the screen, the
// text-style cache, the palette, the tones and the waits of the running
// console (keys pressed on the console surface while a wait runs), and the
// small questions and scalings.
#include "ui/helpers.h"

#include <gtest/gtest.h>

#include <functional>
#include <tuple>
#include <string>
#include <vector>

#include "datafiles/data_files.h"
#include "platform/graphics.h"
#include "platform/speaker.h"
#include "playback/playback_state.h"
#include "rig/console.h"
#include "runtime/card_access.h"
#include "runtime/card_discovery.h"
#include "runtime/config_records.h"
#include "runtime/console_state.h"
#include "runtime/key_reader.h"
#include "runtime/keyboard_isr.h"
#include "runtime/main_loop.h"
#include "runtime/mouse_input.h"
#include "runtime/startup.h"
#include "runtime/timers.h"
#include "sync/audio_bands.h"
#include "sync/sync_services.h"
#include "ui/message_line.h"
#include "ui/screens.h"

namespace {

using platform::GraphicsCall;
using platform::Rect;

// Colour indices into the 16-entry palette; the palette test below uses the same numbering, with
// index 6 as brown next to 7 as light grey.
constexpr int kBlack = 0;
constexpr int kBlue = 1;
constexpr int kRed = 4;
constexpr int kLightGrey = 7;
constexpr int kYellow = 14;
constexpr int kWhite = 15;

using runtime::KEY_FIXTURE_1;
using runtime::KEY_LOAD;
using runtime::KEY_SETUP;

// Writes the console's beeper setting; the tone tests below show that a zero here silences every
// tone but leaves its waiting time unchanged.
void set_beeper(uint8_t on) { runtime::console_config.set_u8(runtime::kCfgBeeper, on); }

// ------------------------------------------------------------------ integer helpers

TEST(IntegerHelpers, RoundUpDivisionsAndScalings) {
    // Each helper's result is computed when the table is built, so a failure prints only the label
    // naming the divisor or scale and the input.
    struct Case {
        const char* what;
        uint8_t result;
        uint8_t expected;
    };
    // Worked numbers from the expectations: 7 / 3 rounds up to 3, 6 / 3 stays 2, and 255 / 3 gives
    // 85. For the scalings, 128 * 113 / 255 = 56.7 truncates to 56, 50 * 255 / 100 = 127.5
    // truncates to 127, and 199 * 255 / 200 = 253.7 gives 253. Inputs above the maximum clamp to
    // 255.
    const Case cases[] = {
        {"3: 7", ui::divide_by_3_round_up(7), 3},
        {"3: 6", ui::divide_by_3_round_up(6), 2},
        {"3: 0", ui::divide_by_3_round_up(0), 0},
        {"3: 255", ui::divide_by_3_round_up(255), 85},
        {"3: 254", ui::divide_by_3_round_up(254), 85},
        {"353: 354", ui::divide_by_353_round_up(354), 2},
        {"353: 353", ui::divide_by_353_round_up(353), 1},
        {"353: 1", ui::divide_by_353_round_up(1), 1},
        {"113: 255", ui::scale_to_113(255), 113},
        {"113: 128", ui::scale_to_113(128), 56},
        {"113: 0", ui::scale_to_113(0), 0},
        {"255: 50 of 100", ui::scale_to_255(50, 100), 127},
        {"255: 100 of 100", ui::scale_to_255(100, 100), 255},
        {"255: 101 of 100", ui::scale_to_255(101, 100), 255},
        {"255: 0 of 200", ui::scale_to_255(0, 200), 0},
        {"255: 199 of 200", ui::scale_to_255(199, 200), 253},
        {"255: 0 of 0", ui::scale_to_255(0, 0), 255},
        {"255: -5 of 0", ui::scale_to_255(-5, 0), 255},    // a zero maximum never divides
        {"255: -5 of -3", ui::scale_to_255(-5, -3), 255},  // nor a negative one
    };
    // The streamed label names the failing case, since all cases share one assertion line.
    for (const Case& c : cases) EXPECT_EQ(c.result, c.expected) << c.what;
}

// ------------------------------------------------------------------ sequences

TEST(SequenceQuestions, RunningAndFlaggedSequences) {
    // One row per situation: the mode and crossfade bytes of the four sequences, the cue-timing
    // flag, and the two answers expected from the helpers.
    struct Case {
        uint8_t mode[4];      // mode bytes of sequences A..D
        uint8_t crossfade[4]; // crossfade state bytes
        bool cue_timing;
        bool running;
        bool flagged;
    };
    // Read from the rows: a sequence runs when its mode's low two bits are 1 (0xF1 qualifies, 2
    // and 3 do not). Cue timing alone also counts as running. A sequence is flagged only when that
    // running sequence also has a nonzero crossfade byte, as 7 on D shows, while crossfades on
    // stopped sequences flag nothing.
    const Case cases[] = {
        {{0, 0, 0, 0}, {0, 0, 0, 0}, false, false, false},
        {{0, 0, 0, 0}, {0, 0, 0, 0}, true, true, false},             // cue timing counts as running
        {{0, 0, 0xF1, 0}, {0, 0, 0, 0}, false, true, false},         // only the low two bits
        {{2, 3, 0, 0}, {1, 1, 0, 0}, false, false, false},           // stopped or paused, state set
        {{0, 1, 0, 1}, {1, 0, 0, 7}, false, true, true},             // D runs and crossfades
        {{1, 0, 0, 0}, {0, 1, 1, 1}, false, true, false},            // the crossfading ones do not run
    };
    for (const Case& c : cases) {
        // The tables are indexed 1 to 4 for A to D, so index 0 is never written here.
        for (int s = 1; s <= 4; ++s) {
            playback::sequence_table[static_cast<size_t>(s)].mode = c.mode[s - 1];
            playback::sequence_crossfade[static_cast<size_t>(s)].running = c.crossfade[s - 1];
        }
        // The whole flag word is overwritten, so no other mode bit set earlier can change a case's
        // answer.
        runtime::mode_flags = c.cue_timing ? runtime::MODE_CUE_TIMING : 0;
        EXPECT_EQ(ui::is_any_sequence_running(), c.running);
        EXPECT_EQ(ui::is_any_sequence_flagged(), c.flagged);
    }
}

// ------------------------------------------------------------------ drawing

class Drawing : public ::testing::Test {
protected:
    // The rig member is constructed before SetUp runs, so the 640 x 480 VGA mode is started on the
    // rig's machine. That mode is what the 0..639, 0..479 rectangles below cover.
    void SetUp() override {
        int driver = platform::kVgaDriver;
        int mode = platform::kVgaHiMode;
        platform::_initgraph(driver, mode, "");
    }
    // Gives the rig machine's graphics model, whose call counts and palette entries the tests read
    // directly.
    platform::Graphics& graphics() { return rig_.machine().graphics; }

    // Where text drawn with _outtextxy at (0, 0) has its first ink, so a
    // button's text origin can be found from its ink.
    static Rect ink_of_text_at_origin(const std::string& text) {
        // The text is drawn at (100, 100) rather than (0, 0) so ink to the left of or above the
        // origin is not clipped; 100 is subtracted afterwards. The screen is cleared before and
        // after, so the next drawing starts on black. An empty Rect comes back when the text
        // leaves no ink.
        platform::_cleardevice();
        platform::_setcolor(kWhite);
        platform::_outtextxy(100, 100, text);
        // Gives the bounds of the pixels that differ from the colour passed; the fill-box test
        // shows this, where the non-black bounds equal the red box.
        const auto bounds = platform::ink_bounds(kBlack, Rect{0, 0, 639, 479});
        platform::_cleardevice();
        if (!bounds) return Rect{};
        return Rect{bounds->x1 - 100, bounds->y1 - 100, bounds->x2 - 100, bounds->y2 - 100};
    }

    rig::Rig rig_;
};

// The corners are inclusive: x 10..13 and y 20..22 give 4 * 3 = 12 red pixels. The drawing colour
// set just before must survive the fill.
TEST_F(Drawing, FillBoxCoversBothCornersAndKeepsTheDrawingColour) {
    platform::_setcolor(kLightGrey);
    ui::fill_box(10, 20, 13, 22, kRed);
    EXPECT_EQ(platform::count_pixels(kRed, Rect{0, 0, 639, 479}), 4 * 3);
    EXPECT_EQ(platform::ink_bounds(kBlack, Rect{0, 0, 639, 479}), (Rect{10, 20, 13, 22}));
    EXPECT_EQ(platform::_getcolor(), kLightGrey);
}

TEST_F(Drawing, TextButtonCentresItsTextInTheBox) {
    // The font is set directly so the 10 x 14 size of "GO" in the case comment holds.
    platform::_settextstyle(platform::kSmallFont, platform::kHorizontalText, 4);
    // Each row gives a box and the offset from its top-left corner at which _outtextxy is expected
    // to be called.
    struct Case {
        const char* what;
        Rect box;
        const char* text;
        int dx;  // where the text is written, from the box's corner
        int dy;
    };
    // "GO" at size 4 is 10 wide and 14 high: the height counted is 14 - 5.
    const Case cases[] = {
        {"roomy box", {100, 100, 200, 130}, "GO", (100 - 10) / 2, (30 - 9) / 2 + 2},
        {"text wider than the box", {100, 100, 105, 130}, "GO", 1, (30 - 9) / 2 + 2},
        {"box lower than the text", {100, 100, 200, 107}, "GO", (100 - 10) / 2, 2},
        {"exactly as wide", {100, 100, 110, 130}, "GO", 0, (30 - 9) / 2 + 2},
    };
    // Roomy case worked: the width counted is x2 - x1 = 100, so dx = (100 - 10) / 2 = 45, and dy =
    // (30 - 9) / 2 + 2 = 12. When the text is wider the test expects dx of 1; when it is exactly
    // as wide, 0. A box lower than the text gets only the +2.
    for (const Case& c : cases) {
        // Subtracting the text's own ink offset from the ink found in the box gives back the point
        // where the button wrote the text.
        const Rect ink = ink_of_text_at_origin(c.text);
        // Light grey is set before the button is drawn so the last check can see that the button
        // puts the caller's colour back.
        platform::_setcolor(kLightGrey);
        ui::draw_text_button(static_cast<int16_t>(c.box.x1), static_cast<int16_t>(c.box.y1),
                             static_cast<int16_t>(c.box.x2), static_cast<int16_t>(c.box.y2), kBlue, c.text, kYellow);
        // Pixels that are not the blue fill are the yellow text, so these bounds are the text's
        // ink.
        const auto text_ink = platform::ink_bounds(kBlue, c.box);
        ASSERT_TRUE(text_ink.has_value()) << c.what;
        EXPECT_EQ(text_ink->x1 - ink.x1, c.box.x1 + c.dx) << c.what;
        EXPECT_EQ(text_ink->y1 - ink.y1, c.box.y1 + c.dy) << c.what;
        // The box is covered entirely by the blue fill and the yellow text, with no other colour
        // left inside it.
        EXPECT_EQ(platform::count_pixels(kBlue, c.box) + platform::count_pixels(kYellow, c.box),
                  (c.box.x2 - c.box.x1 + 1) * (c.box.y2 - c.box.y1 + 1))
            << c.what;
        EXPECT_EQ(platform::_getcolor(), kLightGrey) << c.what;
    }
}

TEST_F(Drawing, TextStyleReachesTheLibraryOnlyWhenItChanges) {
    const auto style_calls = [this] { return graphics().call_count(GraphicsCall::settextstyle); };
    const auto style = [](int16_t font, int16_t direction, int16_t size) { ui::set_text_style(font, direction, size); };
    // Counts are cleared so the counts that follow include only the set_text_style calls made
    // below.
    graphics().clear_call_counts();
    // The first call reaches the library even when the style is already set.
    style(platform::kDefaultFont, platform::kHorizontalText, 1);
    EXPECT_EQ(style_calls(), 1u);
    // A changed triple reaches the library; repeating the same triple next adds no call.
    style(2, 0, 4);
    EXPECT_EQ(style_calls(), 2u);
    style(2, 0, 4);
    EXPECT_EQ(style_calls(), 2u);
    // Each triple differs from the one before in one field only (direction, then size, then font),
    // so a change to any single field must make a call. The library's settings are read back to
    // confirm the values arrived.
    for (const auto& [font, direction, size] : {std::tuple{2, 1, 4}, std::tuple{2, 1, 7}, std::tuple{0, 1, 7}}) {
        const uint64_t before = style_calls();
        style(static_cast<int16_t>(font), static_cast<int16_t>(direction), static_cast<int16_t>(size));
        EXPECT_EQ(style_calls(), before + 1) << font << " " << direction << " " << size;
        platform::TextSettings now{};
        platform::_gettextsettings(now);
        EXPECT_EQ(now.font, font);
        EXPECT_EQ(now.direction, direction);
        EXPECT_EQ(now.char_size, size);
    }
    // A style set around the cache is not seen: the cached triple makes no call.
    platform::_settextstyle(2, 0, 4);
    const uint64_t before = style_calls();
    // The cached triple is still the loop's last one, (0, 1, 7), so the cache makes no call even
    // though the library now holds 2, 0, 4.
    style(0, 1, 7);
    EXPECT_EQ(style_calls(), before);
}

TEST_F(Drawing, BlankPaletteShowsEveryColourBlackAndTheConsolePaletteBringsThemBack) {
    // Clears the first row's 16 pixels and puts each palette index c at x = c, so palette changes
    // can be checked against the picture.
    ui::fill_box(0, 0, 15, 0, kBlack);
    for (int c = 0; c < 16; ++c) platform::_putpixel(c, 0, c);
    // Only the palette entries change; the pixel indices stay as drawn.
    ui::blank_palette();
    for (int c = 0; c < 16; ++c) EXPECT_EQ(graphics().palette[static_cast<size_t>(c)], (platform::Rgb6{0, 0, 0})) << c;
    EXPECT_EQ(platform::_getpixel(9, 0), 9);  // the picture keeps its colours
    ui::set_console_palette();
    // Six-bit palette values from 0 to 63, where 42 and 21 are two thirds and one third of 63.
    const platform::Rgb6 expected[16] = {
        {0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},  {42, 0, 0},   {42, 0, 42},
        {42, 21, 0},  {42, 42, 42}, {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63},
        {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63},
    };
    for (int c = 0; c < 16; ++c) EXPECT_EQ(graphics().palette[static_cast<size_t>(c)], expected[c]) << c;
    // frame_rgb returns three bytes per pixel, so offsets 6 * 3 and 7 * 3 are the pixels at x = 6
    // and x = 7, which hold indices 6 and 7.
    const std::vector<uint8_t> rgb = platform::frame_rgb();
    EXPECT_EQ(rgb[6 * 3 + 0], rgb[7 * 3 + 0]);   // brown has light grey's red
    EXPECT_LT(rgb[6 * 3 + 1], rgb[7 * 3 + 1]);   // and half its green
}

// ------------------------------------------------------------------ the fixed tone

TEST(FixedTone, SoundsForItsLengthWithoutPolling) {
    // A fresh rig starts its clock at 0, as the first tone's start of 0 shows. beep blocks for its
    // whole length: the second tone starts at 300 and the clock ends at 300 + 25 = 325, with no
    // poll made meanwhile.
    rig::Rig rig;
    set_beeper(1);
    const uint64_t polls = rig.polls();
    ui::beep(400, 300);
    ui::beep(800, 25);
    ASSERT_EQ(rig.tones().size(), 2u);
    EXPECT_EQ(rig.tones()[0], (platform::Tone{400, 0, 300}));
    EXPECT_EQ(rig.tones()[1], (platform::Tone{800, 300, 25}));
    EXPECT_EQ(rig.now_ms(), 325u);
    EXPECT_EQ(rig.polls(), polls);
}

// With the beeper off nothing is recorded and the speaker stays quiet, yet the call still takes
// its full 2000 ms.
TEST(FixedTone, SilentButJustAsLongWithTheBeeperOff) {
    rig::Rig rig;
    set_beeper(0);
    ui::beep(400, 2000);
    EXPECT_TRUE(rig.tones().empty());
    EXPECT_FALSE(rig.machine().speaker.sounding());
    EXPECT_EQ(rig.now_ms(), 2000u);
}

// Jobs' tones asked one after another sound one after another, four kept at
// most: the one sounding and three waiting, or, while the foreground's tone
// keeps the speaker, four waiting. One asked beyond them is not heard.
TEST(JobTones, FourAreKeptTheSoundingOneAmongThem) {
    rig::Rig rig;
    set_beeper(1);
    // Asks for five tones of 500 to 900 Hz at 100 ms each; only four are kept, so 900 Hz is never
    // heard.
    const auto ask_five = [] {
        for (int32_t i = 0; i < 5; ++i) ui::sound_job_tone(500 + 100 * i, 100);
    };
    // Advances the machine in 10 ms steps and calls the job-tone poll after each step, so 600 ms
    // gives 60 chances to end one tone and start the next.
    const auto poll_for = [&rig](uint32_t ms) {
        for (uint32_t t = 0; t < ms; t += 10) {
            rig.machine().advance_ms(10);
            ui::end_or_start_job_tone_when_due();
        }
    };
    ask_five();
    poll_for(600);
    // Scheduled by the rig to run while the following 300 ms beep sounds. All four kept tones then
    // wait, because the foreground tone holds the speaker, and the fifth is dropped again.
    rig.at(50, ask_five);  // a job inside the foreground's tone
    ui::beep(400, 300);
    poll_for(600);
    // Without a card the jobs' tones are timed by the BIOS tick (55 ms).
    const std::vector<platform::Tone> tones = rig.tones();
    // The first four job tones, then the foreground's 400 Hz, then the four that waited behind it;
    // both 900 Hz requests are missing.
    const std::vector<int32_t> expected = {500, 600, 700, 800, 400, 500, 600, 700, 800};
    ASSERT_EQ(tones.size(), expected.size());
    for (size_t i = 0; i < tones.size(); ++i) {
        EXPECT_EQ(tones[i].freq_hz, expected[i]) << i;
        EXPECT_NEAR(static_cast<double>(tones[i].duration_ms), tones[i].freq_hz == 400 ? 300.0 : 100.0, 55.0) << i;
        // Each tone starts exactly as the one before it ends. The foreground tone at index 4 is
        // skipped because it started when beep was called, not at the end of a job tone.
        if (i > 0 && i != 4) {
            EXPECT_EQ(tones[i].start_ms, tones[i - 1].start_ms + tones[i - 1].duration_ms) << i;
        }
    }
    EXPECT_EQ(tones[5].start_ms, tones[4].start_ms + 300) << "the first waiting starts as the foreground's ends";
}

// ------------------------------------------------------------------ waits on the running console

// The console's start-up and show start on the demo program directory, then
// some console code on the console's thread, while the test presses
// keys. The console code's first input step hands the baton to the test.
class ConsoleWait : public ::testing::Test {
protected:
    // Maps the demo program directory as a drive and fits the demo card in slot 0 before starting,
    // then runs the console thread until the body has begun, allowing up to 60 s of simulated time
    // for start-up.
    void start(std::function<void()> body) {
        dir_.map_drive(rig_.machine());
        rig_.machine().cards.fit(0, rig::demo_console_card());
        rig_.start([this, body] {
            start_console();
            body_started_ = true;
            body();
            body_done_ = true;
        });
        ASSERT_TRUE(rig_.run_until([this] { return body_started_; }, 60'000));
    }

    // Runs the console until the code ends; false when it does not within limit_ms.
    bool run_to_end(uint32_t limit_ms = 10'000) {
        // The result of run_until is ignored; body_done_ alone decides the answer.
        rig_.run_until([this] { return body_done_; }, limit_ms);
        return body_done_;
    }

    uint64_t now() const { return rig_.now_ms(); }

    rig::Rig rig_;
    rig::ProgramDir dir_ = rig::ProgramDir::demo();
    bool body_started_ = false;
    bool body_done_ = false;

private:
    // The start-up steps run in a fixed order. The home directory is set before any file is
    // loaded, cards are discovered before their memory map, EPROM versions and parameters are
    // used, and graphics start before the mouse. Pending input is cleared last, so each body
    // starts with none.
    static void start_console() {
        runtime::set_home_directory(rig::ProgramDir::program_path().c_str());
        runtime::load_console_config();
        runtime::load_keyboard_config();
        runtime::load_ini_file();
        runtime::discover_cards();
        runtime::read_card_memory_map();
        runtime::probe_interface_driver();
        runtime::read_eprom_versions();
        runtime::upload_card_parameters();
        datafiles::check_data_files();
        runtime::check_memory();
        runtime::read_console_options();
        runtime::install_keyboard_isr();
        synchro::init_cdrom();
        synchro::init_timecode_player();
        ui::start_graphics();
        runtime::init_mouse();
        synchro::start_audio_inputs();
        runtime::init_show();
        runtime::clear_input_pending_flags();
    }
};

// Both the clock and show_time move by about 400 during a 400 ms wait, so the show keeps running
// inside the wait.
TEST_F(ConsoleWait, WaitRunsItsTimeWithTheShowGoingOn) {
    uint64_t began = 0, ended = 0;
    uint32_t show_time_before = 0;
    start([&] {
        show_time_before = runtime::show_time;
        began = platform::machine().clock.now_ms;
        ui::wait_ticks_or_key(400);
        ended = platform::machine().clock.now_ms;
    });
    ASSERT_TRUE(run_to_end());
    EXPECT_NEAR(static_cast<double>(ended - began), 400.0, 2.0);
    EXPECT_NEAR(static_cast<double>(runtime::show_time - show_time_before), 400.0, 2.0);
}

// A held key ends a 5000 ms wait within 2 ms and stays unread, so the get_key after the wait still
// returns it.
TEST_F(ConsoleWait, WaitEndsOnAKeyAndLeavesItPending) {
    uint64_t ended = 0;
    int16_t key = 0;
    bool press = false;
    start([&] {
        ui::wait_ticks_or_key(5000);
        ended = platform::machine().clock.now_ms;
        press = runtime::get_key(&key);
    });
    rig_.run_ms(150);
    const uint64_t pressed_at = now();
    rig_.hold(KEY_FIXTURE_1);
    ASSERT_TRUE(run_to_end());
    EXPECT_LE(ended - pressed_at, 2u);
    EXPECT_TRUE(press);
    EXPECT_EQ(key, KEY_FIXTURE_1);
}

TEST_F(ConsoleWait, WaitOfZeroOrWithInputPendingReturnsWithoutPolling) {
    // Both counts start at 1 so that a body which never reaches these lines fails the zero checks.
    uint64_t polls_zero = 1, polls_pending = 1;
    int16_t still_pending = 0;
    start([&] {
        uint64_t before = rig_.polls();
        ui::wait_ticks_or_key(0);
        polls_zero = rig_.polls() - before;
        // Puts a key back as pending input before the second wait; that wait must return with no
        // poll and leave the key where it is.
        runtime::pushed_back_key = KEY_LOAD;
        before = rig_.polls();
        ui::wait_ticks_or_key(5000);
        polls_pending = rig_.polls() - before;
        still_pending = runtime::pushed_back_key;
        // Clears the pushed-back key so it is not left pending when the body ends.
        runtime::pushed_back_key = 0;
    });
    ASSERT_TRUE(run_to_end());
    EXPECT_EQ(polls_zero, 0u);
    EXPECT_EQ(polls_pending, 0u);
    EXPECT_EQ(still_pending, KEY_LOAD);
}

// In the fixture setup the 300 ms time is not enough to end the wait: it is still running after
// 3000 ms, and a key then ends it within 10 ms.
TEST_F(ConsoleWait, InTheFixtureSetupTheWaitEndsOnlyOnInput) {
    start([&] {
        runtime::mode_flags |= runtime::MODE_IN_SETUP;
        ui::wait_ticks_or_key(300);
        // The setup flag is cleared again so no later code inherits it.
        runtime::mode_flags &= ~runtime::MODE_IN_SETUP;
    });
    rig_.run_ms(3000);
    EXPECT_FALSE(body_done_);
    rig_.hold(KEY_FIXTURE_1);
    EXPECT_TRUE(run_to_end(10));
}

// A held key: the command's key press is read first, then the hold is
// waited for, as the console does for LOAD, SAVE, SETUP and blind.
class HeldKey : public ConsoleWait {
protected:
    // By default the press that starts a hold is read first, spinning on get_key until it arrives,
    // so wait_key_held sees only the hold itself. The arguments are captured by value because the
    // body runs later on the console thread.
    void start_hold(int16_t wait_key, uint32_t wait_ms, bool read_press_first = true) {
        start([=, this] {
            if (read_press_first) {
                int16_t pressed = 0;
                while (!runtime::get_key(&pressed)) {
                }
            }
            wait_began_ = platform::machine().clock.now_ms;
            held_ = ui::wait_key_held(wait_key, wait_ms);
            wait_ended_ = platform::machine().clock.now_ms;
        });
    }
    uint64_t waited() const { return wait_ended_ - wait_began_; }

    bool held_ = false;
    uint64_t wait_began_ = 0;
    uint64_t wait_ended_ = 0;
};

// With the key held throughout, the wait lasts about 1000 ms and reports true; the test expects
// kKeyHoldTime_ms to be that long.
TEST_F(HeldKey, HeldForTheWholeTimeIsTrue) {
    start_hold(KEY_LOAD, ui::kKeyHoldTime_ms);
    rig_.hold(KEY_LOAD);
    ASSERT_TRUE(run_to_end());
    EXPECT_TRUE(held_);
    EXPECT_NEAR(static_cast<double>(waited()), 1000.0, 3.0);
}

// Letting go after about 300 ms ends the wait within 2 ms of the release and reports false.
TEST_F(HeldKey, LetGoEarlyIsFalseAtOnce) {
    start_hold(KEY_LOAD, ui::kKeyHoldTime_ms);
    rig_.hold(KEY_LOAD);
    rig_.run_ms(300);
    const uint64_t released_at = now();
    rig_.release(KEY_LOAD);
    ASSERT_TRUE(run_to_end());
    EXPECT_FALSE(held_);
    EXPECT_LE(wait_ended_ - released_at, 2u);
}

// Two other keys pressed for 50 ms each during the hold neither end it nor remain pending
// afterwards.
TEST_F(HeldKey, OtherKeysMeanwhileAreSwallowed) {
    start_hold(KEY_LOAD, ui::kKeyHoldTime_ms);
    rig_.hold(KEY_LOAD);
    rig_.run_ms(200);
    rig_.press(KEY_FIXTURE_1, 50);
    rig_.press(KEY_SETUP, 50);
    ASSERT_TRUE(run_to_end());
    EXPECT_TRUE(held_);
    EXPECT_NEAR(static_cast<double>(waited()), 1000.0, 3.0);
    EXPECT_FALSE(runtime::is_console_key_pending());
}

// The press is not read first here. For KEY_ANY, the first key pressed ends the wait within 2 ms,
// and the result is false.
TEST_F(HeldKey, AnyKeyEndsTheWaitForKeyAny) {
    start_hold(runtime::KEY_ANY, 1000, false);
    rig_.run_ms(200);
    const uint64_t pressed_at = now();
    rig_.hold(KEY_FIXTURE_1);
    ASSERT_TRUE(run_to_end());
    EXPECT_FALSE(held_);
    EXPECT_LE(wait_ended_ - pressed_at, 2u);
}

TEST_F(HeldKey, TheKeysLedBlinksWithMoreThan50MsBetweenChanges) {
    start_hold(KEY_LOAD, ui::kKeyHoldTime_ms);
    rig_.hold(KEY_LOAD);
    // One millisecond is run so the first sampled LED state is taken after the hold has begun.
    rig_.run_ms(1);
    std::vector<uint64_t> changes;
    uint8_t last = runtime::key_led_cache[KEY_LOAD];
    // Samples the LED state every millisecond and stops when the wait ends, or at 5000 ms if the
    // body hangs.
    while (!body_done_ && now() < 5000) {
        rig_.run_ms(1);
        const uint8_t state = runtime::key_led_cache[KEY_LOAD];
        if (state != last) changes.push_back(now());
        last = state;
    }
    ASSERT_TRUE(body_done_);
    EXPECT_TRUE(held_);
    // A 1000 ms hold with changes 51 to 53 ms apart allows roughly 19 changes, so at least 18 are
    // required.
    ASSERT_GE(changes.size(), 18u);
    for (size_t i = 1; i < changes.size(); ++i) {
        EXPECT_GT(changes[i] - changes[i - 1], 50u);
        EXPECT_LE(changes[i] - changes[i - 1], 53u);
    }
}

TEST_F(HeldKey, ANestedWaitDoesNotStretchTheHold) {
    // A wait run inside another restarts the shared counter; the hold keeps
    // its own time all the same.
    start_hold(KEY_LOAD, ui::kKeyHoldTime_ms);
    rig_.hold(KEY_LOAD);
    rig_.run_ms(500);
    // Resetting the shared counter halfway through the hold must not add time; the hold still ends
    // about 1000 ms after it began.
    runtime::free_counter_b = 0;
    ASSERT_TRUE(run_to_end());
    EXPECT_TRUE(held_);
    EXPECT_NEAR(static_cast<double>(waited()), 1000.0, 3.0);
}

// No key is pressed at all, yet in the fixture setup the call returns true after its full 1000 ms.
TEST_F(HeldKey, InTheFixtureSetupTheHoldStillTimesOut) {
    start([&] {
        runtime::mode_flags |= runtime::MODE_IN_SETUP;
        wait_began_ = platform::machine().clock.now_ms;
        held_ = ui::wait_key_held(KEY_SETUP, 1000);
        wait_ended_ = platform::machine().clock.now_ms;
        runtime::mode_flags &= ~runtime::MODE_IN_SETUP;
    });
    ASSERT_TRUE(run_to_end());
    EXPECT_TRUE(held_);
    EXPECT_NEAR(static_cast<double>(waited()), 1000.0, 3.0);
}

// ------------------------------------------------------------------ the interruptible tone

class InterruptibleTone : public ConsoleWait {
protected:
    // The optional step runs first to prepare state. The start time, poll count and show time are
    // then taken just around beep_interruptible, so the differences belong to the tone alone.
    void start_tone(int32_t freq_hz, uint32_t duration_ms, std::function<void()> before = {}) {
        start([=, this] {
            if (before) before();
            tone_began_ = platform::machine().clock.now_ms;
            polls_before_ = rig_.polls();
            show_time_before_ = runtime::show_time;
            ui::beep_interruptible(freq_hz, duration_ms);
            tone_ended_ = platform::machine().clock.now_ms;
            polls_ = rig_.polls() - polls_before_;
            show_time_moved_ = runtime::show_time - show_time_before_;
        });
    }
    // Keeps only the tones that started at or after this tone began, leaving out any sounded
    // during start-up.
    std::vector<platform::Tone> tones_from_start() const {
        std::vector<platform::Tone> found;
        for (const platform::Tone& t : rig_.tones()) {
            if (t.start_ms >= tone_began_) found.push_back(t);
        }
        return found;
    }

    uint64_t tone_began_ = 0;
    uint64_t tone_ended_ = 0;
    uint64_t polls_before_ = 0;
    uint64_t polls_ = 0;
    uint32_t show_time_before_ = 0;
    uint32_t show_time_moved_ = 0;
};

// At least 100 polls in 100 ms, with show_time moving by about 100, means the show is worked on
// during the tone.
TEST_F(InterruptibleTone, SoundsItsLengthWhileTheShowGoesOn) {
    start_tone(800, 100);
    ASSERT_TRUE(run_to_end());
    const std::vector<platform::Tone> tones = tones_from_start();
    ASSERT_EQ(tones.size(), 1u);
    EXPECT_EQ(tones[0].freq_hz, 800);
    EXPECT_NEAR(static_cast<double>(tones[0].duration_ms), 100.0, 2.0);
    EXPECT_GE(polls_, 100u);
    EXPECT_NEAR(static_cast<double>(show_time_moved_), 100.0, 2.0);
}

// A key at 30 ms ends a 2000 ms tone at about 31 ms. The recorded tone length equals the time
// spent in the call, and the key is still there for get_key.
TEST_F(InterruptibleTone, AKeyEndsItEarlyAndStaysPending) {
    int16_t key = 0;
    start([&] {
        tone_began_ = platform::machine().clock.now_ms;
        ui::beep_interruptible(400, 2000);
        tone_ended_ = platform::machine().clock.now_ms;
        runtime::get_key(&key);
    });
    rig_.run_ms(30);
    rig_.hold(KEY_FIXTURE_1);
    ASSERT_TRUE(run_to_end());
    EXPECT_NEAR(static_cast<double>(tone_ended_ - tone_began_), 31.0, 2.0);
    const std::vector<platform::Tone> tones = tones_from_start();
    ASSERT_EQ(tones.size(), 1u);
    EXPECT_EQ(tones[0].freq_hz, 400);
    EXPECT_EQ(tones[0].duration_ms, tone_ended_ - tone_began_);
    EXPECT_EQ(key, KEY_FIXTURE_1);
}

// A pending PC-key flag is cleared rather than treated as input, so the tone still runs its full
// 150 ms.
TEST_F(InterruptibleTone, APendingPcKeyIsClearedBeforeTheTone) {
    start_tone(800, 150, [] { runtime::input_pending_pc_key = 1; });
    ASSERT_TRUE(run_to_end());
    EXPECT_NEAR(static_cast<double>(tone_ended_ - tone_began_), 150.0, 2.0);
    EXPECT_EQ(runtime::input_pending_pc_key, 0);
}

// A pushed-back key is pending when the tone is asked for, so it returns after exactly one poll
// and the key stays pending.
TEST_F(InterruptibleTone, AnotherPendingInputEndsItAtOnce) {
    start_tone(800, 150, [] { runtime::pushed_back_key = KEY_LOAD; });
    ASSERT_TRUE(run_to_end());
    EXPECT_EQ(polls_, 1u);
    EXPECT_EQ(runtime::pushed_back_key, KEY_LOAD);
}

// With no clock card the 500 ms request becomes one poll and a 1 ms tone.
TEST_F(InterruptibleTone, WithoutACardAsTheClockItIsAClickOfOnePoll) {
    start_tone(800, 500, [] { runtime::clock_card = 0; });
    ASSERT_TRUE(run_to_end());
    EXPECT_EQ(polls_, 1u);
    const std::vector<platform::Tone> tones = tones_from_start();
    ASSERT_EQ(tones.size(), 1u);
    EXPECT_EQ(tones[0].duration_ms, 1u);
}

// With the beeper off no tone is recorded, but the full 200 ms is still waited and polled.
TEST_F(InterruptibleTone, SilentButStillWaitingWithTheBeeperOff) {
    start_tone(800, 200, [] { set_beeper(0); });
    ASSERT_TRUE(run_to_end());
    EXPECT_TRUE(tones_from_start().empty());
    EXPECT_NEAR(static_cast<double>(tone_ended_ - tone_began_), 200.0, 2.0);
    EXPECT_GE(polls_, 200u);
}

// ------------------------------------------------------------------ a job's tone

// The wing plugged in while a foreground tone sounds: its notice's tone
// comes from the periodic jobs inside the foreground's wait. The foreground's
// tone keeps the speaker for its whole length; the job's tone sounds its own
// whole length after it.
TEST_F(InterruptibleTone, AJobsToneWaitsForTheForegroundsToneThenSoundsItsLength) {
    // The 1000 ms tone is followed by a 2500 ms wait, so the job's 2000 ms tone, which starts at
    // about 1000, has ended by about 3000 before the body finishes.
    start([&] {
        tone_began_ = platform::machine().clock.now_ms;
        ui::beep_interruptible(800, 1000);
        ui::wait_ticks_or_key(2500);
    });
    rig_.run_ms(300);
    // Plugging the wing in at about 300 ms happens inside the foreground tone, so the job's notice
    // tone has to wait for it.
    rig_.machine().cards.set_wing_connected(0, true);
    ASSERT_TRUE(run_to_end());
    EXPECT_EQ(runtime::hw_option_flags.wing_port, 1) << "the wing watch saw the wing";
    const std::vector<platform::Tone> tones = tones_from_start();
    ASSERT_EQ(tones.size(), 2u);
    EXPECT_EQ(tones[0].freq_hz, 800);
    EXPECT_NEAR(static_cast<double>(tones[0].duration_ms), 1000.0, 2.0) << "not cut short by the job's tone";
    EXPECT_EQ(tones[1].freq_hz, 400);
    EXPECT_EQ(tones[1].start_ms, tones[0].start_ms + tones[0].duration_ms);
    EXPECT_NEAR(static_cast<double>(tones[1].duration_ms), 2000.0, 2.0);
}

// A foreground tone that comes while a job's tone sounds takes the speaker;
// the job's tone sounds the rest of its length after it. A job's tone asked
// while one sounds comes after it.
TEST_F(ConsoleWait, AForegroundToneBreaksIntoAJobsToneWhichSoundsTheRestAfterIt) {
    // Worked times: the 400 Hz job tone starts at 0. The 800 Hz beep at 500 cuts it after 500 ms,
    // and it resumes at 800 for the remaining 2000 - 500 = 1500 ms, until 2300. The 600 Hz job
    // tone asked at 1800 waits until 2300 and then sounds 200 ms. The last wait runs to 3800, by
    // which time the speaker is silent.
    uint64_t began = 0;
    start([&] {
        began = platform::machine().clock.now_ms;
        ui::sound_job_tone(400, 2000);
        ui::wait_ticks_or_key(500);
        ui::beep(800, 300);
        ui::wait_ticks_or_key(1000);
        ui::sound_job_tone(600, 200);
        ui::wait_ticks_or_key(2000);
    });
    ASSERT_TRUE(run_to_end());
    std::vector<platform::Tone> tones;
    for (const platform::Tone& t : rig_.tones()) {
        if (t.start_ms >= began) tones.push_back(t);
    }
    const std::vector<std::tuple<int32_t, uint64_t, uint64_t>> expected = {
        {400, 0, 500}, {800, 500, 300}, {400, 800, 1500}, {600, 2300, 200}};
    ASSERT_EQ(tones.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        const auto& [freq_hz, start_ms, duration_ms] = expected[i];
        EXPECT_EQ(tones[i].freq_hz, freq_hz) << i;
        EXPECT_NEAR(static_cast<double>(tones[i].start_ms - began), static_cast<double>(start_ms), 2.0) << i;
        EXPECT_NEAR(static_cast<double>(tones[i].duration_ms), static_cast<double>(duration_ms), 2.0) << i;
    }
    EXPECT_FALSE(rig_.machine().speaker.sounding());
}

// ------------------------------------------------------------------ the drawing state around the jobs

// The periodic jobs run inside whatever draws. A job that draws (the wing's
// notice on the message line: its own text style, colour and solid fill)
// leaves the foreground's drawing state as it was, whether the jobs ran in
// the poll or in a plain delay.
TEST_F(ConsoleWait, AJobThatDrawsLeavesTheForegroundsDrawingStateAsItWas) {
    // Each entry names a way the jobs run, the wing state to set first, and the notice expected on
    // the message line afterwards.
    struct Entry {
        const char* name;
        void (*run)();
        bool wing;
        const char* message;
    };
    // The entries run in this order, so the wing is connected by the first and disconnected by the
    // second, giving first the detected notice and then the lost one.
    const std::vector<Entry> entries = {
        {"poll", runtime::run_background, true, "WING DETECTED AND ENABLED"},
        {"delay", runtime::run_show_work_in_delay, false, "WING CONNECTION LOST...."},
    };
    std::vector<std::tuple<ui::DrawingState, ui::DrawingState, std::string>> seen;
    start([&] {
        for (const Entry& e : entries) {
            // Every drawing setting is put away from its usual value so that a job leaving its own
            // style, colour, fill, line or write mode behind would show up in the comparison.
            ui::set_text_style(platform::kSmallFont, platform::kVerticalText, 3);
            platform::_setcolor(5);
            platform::_setfillstyle(platform::kHatchFill, 3);
            platform::_setlinestyle(platform::kDottedLine, 0, platform::kThickWidth);
            platform::_setwritemode(platform::kXorMode);
            // Snapshot taken after the foreground's settings and before the jobs run; it is
            // compared with a second snapshot taken after them, including whether the text style
            // was passed to the library.
            const ui::DrawingState before = ui::keep_drawing_state();
            platform::machine().cards.set_wing_connected(0, e.wing);
            e.run();
            // The message is copied into a string at once so the check reads the text as the job
            // left it.
            seen.emplace_back(before, ui::keep_drawing_state(), std::string(ui::current_message()));
        }
    });
    ASSERT_TRUE(run_to_end());
    ASSERT_EQ(seen.size(), entries.size());
    for (size_t i = 0; i < entries.size(); ++i) {
        const auto& [before, after, message] = seen[i];
        EXPECT_EQ(message, entries[i].message) << entries[i].name << ": the job drew its notice";
        EXPECT_EQ(after.text, before.text) << entries[i].name;
        EXPECT_EQ(after.text_style_passed, before.text_style_passed) << entries[i].name;
        EXPECT_EQ(after.colour, before.colour) << entries[i].name;
        EXPECT_EQ(after.fill, before.fill) << entries[i].name;
        EXPECT_EQ(after.line, before.line) << entries[i].name;
        EXPECT_EQ(after.write_mode, before.write_mode) << entries[i].name;
    }
}

}  // namespace
