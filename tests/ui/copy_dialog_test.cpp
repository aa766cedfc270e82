// The COPY dialog of the cue screen at the running console: COPY held to
// choose a cue or live playbacks and sequences, TO-ITEM held to choose the
// destination, typed or by cue key.
#include "playback/copy_dialog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "cue_tools_fixture.h"
#include "playback/commands.h"
#include "playback/cue_copy.h"
#include "playback/cue_screen.h"
#include "playback/cue_tables.h"
#include "playback/key_groups.h"
#include "playback/playback_state.h"
#include "runtime/console_flags.h"
#include "runtime/console_state.h"
#include "runtime/key_codes.h"
#include "runtime/main_loop.h"
#include "ui/message_line.h"

namespace {

using namespace cue_tools_test;
using namespace runtime::keys;

constexpr int kCue5 = 41;   // page 1, cue 5, point 0
constexpr int kCue7 = 61;   // page 1, cue 7, point 0
constexpr int kCue123 = 1221;  // page 2, cue 53, point 0

playback::PlaybackRecord* cue_playback(int slot, int p) {
    return playback::cue_playback_table[static_cast<size_t>((slot - 1) * playback::kPlaybacks + p)];
}

// The cue screen shows page 1; cue 5 is programmed with playback 1 on memory 55.
class CopyDialog : public RunningConsole {
protected:
    void SetUp() override {
        RunningConsole::SetUp();
        runtime::mode_flags |= runtime::MODE_CUE_SCREEN;
        runtime::cue_screen_page = 1;
        programme_slot(kCue5);
        playback::cue_point_flags[5] = playback::kCuePointOwn;
        programme_playback_snapshot(kCue5, 1);
        cue_playback(kCue5, 1)->memory = 55;
    }
    // COPY held while the keys are pressed, then let go.
    void copy_from(std::initializer_list<int16_t> keys) {
        hold_command(KEY_COPY);
        for (int16_t key : keys) press(key);
        release(KEY_COPY);
    }
    void press(int16_t key) {
        rig_.press(key);
        rig_.run_ms(60);
    }
    // TO-ITEM held, a cue key of the shown page and ENTER: the destination.
    void copy_to_cue_key(int cue) {
        hold_command(KEY_TO_ITEM);
        press(fixture_key(cue));
        press(KEY_ENTER);
        rig_.run_ms(500);  // the beeps run out
        release(KEY_TO_ITEM);
    }
    // Whether cue n's cell of the key map holds a pixel of a colour (its number).
    bool number_in(int cue, uint8_t colour) const {
        const int column = (cue - 1) % 10 + 1;
        const int row = (cue - 1) / 10 + 1;
        for (int y = 10 + (row - 1) * 20 + 1; y < 10 + row * 20; ++y) {
            for (int x = (column - 1) * 22 + 2; x <= column * 22; ++x) {
                if (rig_.pixel(x, y) == colour) return true;
            }
        }
        return false;
    }
};

TEST_F(CopyDialog, ACueCopiedOntoACueKeyOfTheShownPage) {
    copy_from({fixture_key(5)});
    EXPECT_EQ(ui::current_message(), "TO-ITEM=DESTINATION ESC=CANCEL");
    hold_command(KEY_TO_ITEM);
    EXPECT_EQ(ui::current_message(), "SELECT CUE TO COPY TO");
    press(fixture_key(7));
    EXPECT_EQ(ui::current_message(), "GIVE DESTINATION CUE");
    press(KEY_ENTER);
    rig_.run_ms(500);  // the beeps run out
    release(KEY_TO_ITEM);
    ASSERT_NE(cue_playback(kCue7, 1), nullptr);
    EXPECT_EQ(cue_playback(kCue7, 1)->memory, 55);
    EXPECT_EQ(runtime::run_flags & runtime::RUN_CUE_COPY_DIALOG, 0u);
}

TEST_F(CopyDialog, ATypedOverallCueNumberNamesPageAndCue) {
    copy_from({fixture_key(5)});
    hold_command(KEY_TO_ITEM);
    press(digit_key(1));
    press(digit_key(2));
    press(digit_key(3));
    press(KEY_ENTER);
    rig_.run_ms(500);  // the beeps run out
    release(KEY_TO_ITEM);
    ASSERT_NE(cue_playback(kCue123, 1), nullptr) << "cue 123: page 2, cue 53";
    EXPECT_EQ(cue_playback(kCue123, 1)->memory, 55);
}

// The point key before a typed cue stays in force: the digit after the cue
// is its point.
TEST_F(CopyDialog, APointOfTheDestinationCueIsGivenWithThePointKey) {
    struct Case {
        const char* what;
        std::initializer_list<int16_t> keys;
        int slot;
        int not_slot;  // what the keys must not copy into
    };
    const Case cases[] = {
        {"cue 7.3", {fixture_key(7), KEY_POINT, digit_key(3)}, kCue7 + 3, kCue7},
        {"cue 5.3 after a page key", {fixture_key(7), group_key(1), KEY_POINT, digit_key(5), digit_key(3)},
         kCue5 + 3, 521 /* cue 53 */},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        copy_from({fixture_key(5)});
        hold_command(KEY_TO_ITEM);
        for (int16_t key : c.keys) press(key);
        press(KEY_ENTER);
        rig_.run_ms(500);
        release(KEY_TO_ITEM);
        ASSERT_NE(cue_playback(c.slot, 1), nullptr);
        EXPECT_EQ(cue_playback(c.slot, 1)->memory, 55);
        EXPECT_EQ(cue_playback(c.not_slot, 1), nullptr);
    }
}

// The typed destination number runs on across cue and page keys: a cue key
// between two digits chooses its cue until the next digit.
TEST_F(CopyDialog, TheTypedNumberRunsOnAcrossCueAndPageKeys) {
    struct Case {
        std::initializer_list<int16_t> keys;
        int slot;
    };
    const Case cases[] = {
        {{digit_key(1), fixture_key(7), digit_key(2)}, 111},  // cue 12
        // cue 91: page 2, cue 21, across a page key, a cue key and its point
        {{digit_key(9), group_key(3), fixture_key(20), KEY_POINT, digit_key(4), digit_key(1)}, 901},
    };
    for (const Case& c : cases) {
        copy_from({fixture_key(5)});
        hold_command(KEY_TO_ITEM);
        for (int16_t key : c.keys) press(key);
        press(KEY_ENTER);
        rig_.run_ms(500);  // the beeps run out
        release(KEY_TO_ITEM);
        ASSERT_NE(cue_playback(c.slot, 1), nullptr) << c.slot;
        EXPECT_EQ(cue_playback(c.slot, 1)->memory, 55) << c.slot;
        playback::show_cue_page(1);
    }
}

TEST_F(CopyDialog, OneSequenceChosenBlinksApartFromThoseItCanGoOnto) {
    copy_from({KEY_SEQUENCE_B});
    hold_command(KEY_TO_ITEM);
    EXPECT_EQ(ui::current_message(), "SELECT CUE OR SEQUENCE TO COPY TO");
    EXPECT_EQ(led(KEY_SEQUENCE_B), runtime::LED_BLINK_2);
    for (int16_t key : {KEY_SEQUENCE_A, KEY_SEQUENCE_C, KEY_SEQUENCE_D}) EXPECT_EQ(led(key), runtime::LED_BLINK_BOTH) << key;
    press(KEY_ESC);
    release(KEY_TO_ITEM);
}

TEST_F(CopyDialog, ACueBeyondPage16CannotBeConfirmed) {
    copy_from({fixture_key(5)});
    hold_command(KEY_TO_ITEM);
    for (int d : {1, 1, 2, 1}) press(digit_key(d));  // cue 1121: page 17
    press(KEY_ENTER);
    EXPECT_EQ(ui::current_message(), "GIVE DESTINATION CUE") << "ENTER is ignored";
    press(KEY_ESC);
    release(KEY_TO_ITEM);
    EXPECT_EQ(runtime::run_flags & runtime::RUN_CUE_COPY_DIALOG, 0u);
    for (int slot = 1; slot <= playback::kCueSlots; ++slot) {
        if (slot == kCue5) continue;
        ASSERT_EQ(cue_playback(slot, 1), nullptr) << slot;
    }
}

TEST_F(CopyDialog, ACueOntoItselfGivesTheErrorBeeps) {
    copy_from({fixture_key(5)});
    hold_command(KEY_TO_ITEM);
    press(fixture_key(5));
    press(KEY_ENTER);
    rig_.run_ms(500);  // the beeps run out
    release(KEY_TO_ITEM);
    EXPECT_TRUE(heard(600, 50));
    EXPECT_TRUE(heard(100, 200));
    EXPECT_EQ(cue_playback(kCue5, 1)->memory, 55);
}

TEST_F(CopyDialog, NothingChosenEndsWithoutTheSecondStep) {
    copy_from({fixture_key(9)});  // cue 9 holds nothing
    EXPECT_NE(ui::current_message(), "TO-ITEM=DESTINATION ESC=CANCEL");
    EXPECT_EQ(runtime::run_flags & runtime::RUN_CUE_COPY_DIALOG, 0u);
}

TEST_F(CopyDialog, APlaybackKeyDropsTheCueAndOnePlaybackGoesOntoAnother) {
    playback::current_cue_page = 1;
    playback::current_cue = 7;
    playback::current_cue_point = 1;
    playback::playback_table[3].flags = 1;
    playback::playback_table[3].memory = 33;
    copy_from({fixture_key(5), playback_key(3)});
    hold_command(KEY_TO_ITEM);
    EXPECT_EQ(ui::current_message(), "SELECT CUE OR PLAYBACK TO COPY TO");
    // The chosen playback blinks in one colour, those it can go onto in both.
    EXPECT_EQ(led(playback_key(3)), runtime::LED_BLINK_2);
    for (int q : {1, 8, 42}) EXPECT_EQ(led(playback_key(q)), runtime::LED_BLINK_BOTH) << q;
    press(playback_key(8));
    rig_.run_ms(300);
    release(KEY_TO_ITEM);
    ASSERT_NE(cue_playback(kCue7, 8), nullptr) << "playback 3 onto 8 of the live cue";
    EXPECT_EQ(cue_playback(kCue7, 8)->memory, 33);
    EXPECT_EQ(cue_playback(kCue7, 1), nullptr) << "the cue was dropped: nothing copied from it";
}

// A flash key already down when COPY is pressed is no choice, and the
// dialog shows it so: no choice tone, its LED blinking as the others'; let
// go and pressed again, it is chosen.
TEST_F(CopyDialog, AFlashKeyAlreadyDownWhenCopyIsPressedIsNotChosen) {
    playback::playback_table[3].flags = 1;
    playback::playback_table[3].memory = 33;
    rig_.hold(playback_key(3));
    rig_.run_ms(100);
    const size_t tones_before = rig_.tones().size();
    hold_command(KEY_COPY);
    EXPECT_EQ(led(playback_key(3)), runtime::LED_BLINK_BOTH) << "shown as not chosen";
    const auto tones = rig_.tones();
    EXPECT_EQ(std::count_if(tones.begin() + static_cast<std::ptrdiff_t>(tones_before), tones.end(),
                            [](const platform::Tone& t) { return t.freq_hz == 500; }),
              0)
        << "no choice tone";
    rig_.release(playback_key(3));
    rig_.run_ms(60);
    press(playback_key(3));
    EXPECT_EQ(led(playback_key(3)), runtime::LED_BLINK_2) << "pressed again, it is chosen";
    release(KEY_COPY);
    EXPECT_EQ(ui::current_message(), "TO-ITEM=DESTINATION ESC=CANCEL");
    press(KEY_ESC);
}

// The dialog's confirmation and choice tones run their length: a key
// pressed inside one is taken after it, the tone not cut short.
TEST_F(CopyDialog, AKeyInsideTheOpeningAndChoiceTonesWaitsForThem) {
    playback::playback_table[3].flags = 1;
    playback::playback_table[3].memory = 33;
    const size_t tones_before = rig_.tones().size();
    rig_.hold(KEY_COPY);
    rig_.run_ms(20);
    rig_.press(playback_key(3));  // inside the 150 ms opening tone
    rig_.run_ms(10);
    rig_.press(playback_key(3));  // inside the 50 ms choice tone
    rig_.run_ms(400);
    const auto tones = rig_.tones();
    const std::vector<platform::Tone> heard(tones.begin() + static_cast<std::ptrdiff_t>(tones_before), tones.end());
    ASSERT_EQ(heard.size(), 3u);
    EXPECT_EQ(heard[0].freq_hz, 800);
    EXPECT_EQ(heard[0].duration_ms, 150u);
    EXPECT_EQ(heard[1].freq_hz, 500);
    EXPECT_EQ(heard[1].duration_ms, 50u);
    EXPECT_EQ(heard[2].duration_ms, 50u) << "the second press dropped the choice with its own tone";
    EXPECT_EQ(led(playback_key(3)), runtime::LED_BLINK_BOTH);
    release(KEY_COPY);
}

TEST_F(CopyDialog, OnlyAProgrammedPointOfTheCueCanBeChosen) {
    const int point2 = kCue5 + 2;  // cue 5.2
    programme_slot(point2);
    programme_playback_snapshot(point2, 1);
    cue_playback(point2, 1)->memory = 77;
    copy_from({fixture_key(5), digit_key(3), digit_key(2)});  // 5.3 holds nothing: ignored
    copy_to_cue_key(7);
    ASSERT_NE(cue_playback(kCue7, 1), nullptr);
    EXPECT_EQ(cue_playback(kCue7, 1)->memory, 77) << "copied from 5.2";
}

// ESC while COPY is held ends only the choosing: the cue chosen goes on to
// the COPY TO step.
TEST_F(CopyDialog, EscapeWhileCopyIsHeldKeepsTheChoice) {
    hold_command(KEY_COPY);
    press(fixture_key(5));
    press(KEY_ESC);
    EXPECT_EQ(ui::current_message(), "TO-ITEM=DESTINATION ESC=CANCEL");
    release(KEY_COPY);
    copy_to_cue_key(7);
    ASSERT_NE(cue_playback(kCue7, 1), nullptr);
    EXPECT_EQ(cue_playback(kCue7, 1)->memory, 55);
}

// The source cue's key: its number yellow and its LED blinking colour 2
// while chosen; a playback key drops it (number light cyan, LED blinking
// colour 1); the dialog's end gives it its own look back.
TEST_F(CopyDialog, TheSourceCueKeyShowsWhetherItIsChosen) {
    constexpr uint8_t kYellow = 14, kLightCyan = 11;
    hold_command(KEY_COPY);
    press(fixture_key(5));
    EXPECT_TRUE(number_in(5, kYellow));
    EXPECT_EQ(led(fixture_key(5)), runtime::LED_BLINK_2);
    press(playback_key(2));
    EXPECT_FALSE(number_in(5, kYellow));
    EXPECT_TRUE(number_in(5, kLightCyan));
    EXPECT_EQ(led(fixture_key(5)), runtime::LED_BLINK);
    press(fixture_key(5));  // chosen again: the playback is dropped
    EXPECT_EQ(led(playback_key(2)), runtime::LED_BLINK_BOTH);
    press(KEY_ESC);
    release(KEY_COPY);
    press(KEY_ESC);  // no destination
    EXPECT_EQ(runtime::run_flags & runtime::RUN_CUE_COPY_DIALOG, 0u);
    const playback::CueKeyLook look = playback::cue_key_look(5);
    EXPECT_TRUE(number_in(5, static_cast<uint8_t>(look.colour)));
    EXPECT_FALSE(number_in(5, kYellow));
    EXPECT_EQ(led(fixture_key(5)), look.led);
}

TEST_F(CopyDialog, EscapeInTheSecondStepCopiesNothing) {
    copy_from({fixture_key(5)});
    press(KEY_ESC);
    EXPECT_EQ(runtime::run_flags & runtime::RUN_CUE_COPY_DIALOG, 0u);
    EXPECT_EQ(cue_playback(kCue7, 1), nullptr);
}

// One playback copied onto another: the dialog waits for the destination
// key's release and ends, however the keys were given (on the surface, or
// typed by code, whose release comes only with the next key read); the
// console then reads keys again, ESC and K*999 among them.
struct PlaybackCopyCase {
    const char* name;
    bool source_typed;
    bool destination_typed;
};

class CopyPlaybackOntoPlayback : public CopyDialog, public ::testing::WithParamInterface<PlaybackCopyCase> {
protected:
    void give(int16_t key, bool typed) {
        if (typed) {
            char code[8];
            std::snprintf(code, sizeof code, "K*%03d", key);
            rig_.type(code);
            rig_.run_ms(200);
        } else {
            press(key);
        }
    }
};

TEST_P(CopyPlaybackOntoPlayback, EndsAndTheConsoleReadsKeysAgain) {
    playback::current_cue_page = 1;
    playback::current_cue = 7;
    playback::current_cue_point = 1;
    playback::playback_table[1].flags = 1;
    playback::playback_table[1].memory = 31;
    hold_command(KEY_COPY);
    give(playback_key(1), GetParam().source_typed);
    release(KEY_COPY);
    hold_command(KEY_TO_ITEM);
    ASSERT_EQ(ui::current_message(), "SELECT CUE OR PLAYBACK TO COPY TO");
    give(playback_key(5), GetParam().destination_typed);
    rig_.release(KEY_TO_ITEM, 300);
    ASSERT_NE(cue_playback(kCue7, 5), nullptr) << "playback 1 onto 5 of the live cue";
    EXPECT_EQ(cue_playback(kCue7, 5)->memory, 31);
    EXPECT_EQ(runtime::run_flags & runtime::RUN_CUE_COPY_DIALOG, 0u) << "the dialog ended";
    press(KEY_ESC);
    EXPECT_FALSE(runtime::is_input_pending()) << "ESC was read";
    rig_.type("K*999");
    EXPECT_TRUE(rig_.run_until([this] { return rig_.finished(); }, 3000)) << "K*999 was read";
}

INSTANTIATE_TEST_SUITE_P(Keys, CopyPlaybackOntoPlayback,
                         ::testing::Values(PlaybackCopyCase{"Surface", false, false},
                                           PlaybackCopyCase{"DestinationTyped", false, true},
                                           PlaybackCopyCase{"SourceTyped", true, false},
                                           PlaybackCopyCase{"BothTyped", true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
