// The colour screen of the COLOR command on the demo rig: its catalogue of
// 20 filters, the CMY wash that mixes them, the list keys, GET COLOR and TO
// COLOR, and the selection keys.
#include "programmer/colour_mixing.h"

#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "datafiles/library_files.h"
#include "programmer/library_values.h"
#include "programmer_edit_rig.h"
#include "runtime/config_records.h"
#include "runtime/key_codes.h"
#include "runtime/key_leds.h"
#include "ui/message_line.h"

namespace {

using Mix = std::array<uint16_t, 3>;
// Channel numbers of the cyan, magenta and yellow faders; mix_of reads fixture records at these
// channels, and the tests set the faders with the same numbers.
constexpr int16_t kCyan = 5, kMagenta = 6, kYellow = 7;
// Index of the wash in both color_library_mixes and last_color, so table_mix and current read the
// same type's data.
constexpr int kWashType = 2;

class ColourScreen : public programmer_test::EditRig {
protected:
    // Key 5 selects fixture 5 and COLOR opens the screen. The ASSERTs here return only from open,
    // so a test that calls it keeps running after a failure.
    void open() {
        rig_.press(5);
        ASSERT_EQ(runtime::current_fixture_type, 1);
        rig_.press(runtime::KEY_COLOR);
        ASSERT_EQ(runtime::key_led_cache[runtime::KEY_COLOR], runtime::LED_ON);
    }
    // Gives the fixture's levels in cyan, magenta, yellow order, to compare with table_mix, which
    // puts the entry's red, green and blue fields in that same order.
    static Mix mix_of(int16_t fixture) {
        return {value(record(fixture, kCyan)), value(record(fixture, kMagenta)), value(record(fixture, kYellow))};
    }
    // The mix the wash's table holds for catalogue colour n.
    static Mix table_mix(int n) {
        // n is 1-based, so catalogue colour 1 is element 0; an n of 0 would wrap to a huge index.
        const datafiles::ColorMixEntry& e = datafiles::color_library_mixes[kWashType][static_cast<size_t>(n - 1)];
        return {e.red, e.green, e.blue};
    }
    // The wash's current catalogue position, from 1 to 20, and not its filter number.
    static int16_t current() { return programmer::last_color[kWashType]; }
    // Each character must be a digit; for example "31" presses 3, then 1, then ENTER.
    void type_number(const std::string& digits) {
        for (char d : digits) rig_.press(runtime::digit_key(d - '0'));
        rig_.press(runtime::KEY_ENTER);
    }
    // Searches every tone the rig has played so far, matching both frequency and length exactly.
    bool tone_heard(int32_t freq_hz, uint32_t duration_ms) const {
        for (const platform::Tone& t : rig_.tones()) {
            if (t.freq_hz == freq_hz && t.duration_ms == duration_ms) return true;
        }
        return false;
    }
    // The wash's colour file, whatever the case of its name.
    std::vector<uint8_t> colour_file() const {
        // Uppercases each name in lib/rgb so that any case matches. If no file matches it returns
        // an empty vector, which is why callers check the size before indexing.
        for (const auto& entry : std::filesystem::directory_iterator(dir_.folder() / "lib" / "rgb")) {
            std::string name = entry.path().filename().string();
            for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            if (name != "WASHCMY.LEE") continue;
            std::ifstream in(entry.path(), std::ios::binary);
            return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        }
        return {};
    }
};

TEST_F(ColourScreen, ListKeysMoveWithinTheCatalogueAndApplyEachColourReached) {
    open();
    // The screen opens on colour 1 and applies it to fixture 5 at once.
    EXPECT_EQ(current(), 1);
    EXPECT_EQ(mix_of(5), table_mix(1));
    EXPECT_EQ(mix_of(5), (Mix{0, 40, 20}));
    EXPECT_EQ(std::string(ui::current_message()), "PROGRAM RGB-COLORS (ESC=CANCEL)");
    EXPECT_EQ(runtime::key_led_cache[runtime::KEY_PAGE_DOWN], runtime::LED_BLINK);
    struct Step {
        int16_t key;
        int16_t colour;
    };
    // DOWN and UP move one place and the page keys move ten, clamped to 1..20. From 2, PAGE DOWN
    // gives 12, then 20 rather than 22; DOWN at 20 stays; PAGE UP gives 10, UP 9; PAGE UP then
    // clamps to 1 rather than -1, and UP at 1 stays.
    const Step steps[] = {
        {runtime::KEY_DOWN, 2},       {runtime::KEY_PAGE_DOWN, 12}, {runtime::KEY_PAGE_DOWN, 20},
        {runtime::KEY_DOWN, 20},      {runtime::KEY_PAGE_UP, 10},   {runtime::KEY_UP, 9},
        {runtime::KEY_PAGE_UP, 1},    {runtime::KEY_UP, 1},
    };
    // Each step checks the position and also that fixture 5 now carries that entry's mix.
    for (const Step& s : steps) {
        rig_.press(s.key);
        EXPECT_EQ(current(), s.colour) << "key " << s.key;
        EXPECT_EQ(mix_of(5), table_mix(s.colour)) << "key " << s.key;
    }
    // The middle row shows the current colour on yellow; rows before the
    // first colour are grey.
    EXPECT_EQ(rig_.pixel(445, 15 * 7 + 268), 14);
    EXPECT_EQ(rig_.pixel(445, 15 * 1 + 268), 7);
    // ESC closes the screen and turns off the COLOR LED and the list-key LEDs.
    rig_.press(runtime::KEY_ESC);
    EXPECT_EQ(runtime::key_led_cache[runtime::KEY_COLOR], runtime::LED_OFF);
    EXPECT_EQ(runtime::key_led_cache[runtime::KEY_DOWN], runtime::LED_OFF);
}

TEST_F(ColourScreen, GetColorFindsACatalogueNumber) {
    open();
    rig_.press(runtime::KEY_GET_MEMORY);
    EXPECT_EQ(std::string(ui::current_message()), "GIVE NUMBER COLOR");
    // The typed number is a filter number, which GET COLOR turns into a catalogue position.
    type_number("31");
    EXPECT_EQ(current(), 12) << "filter 31 is the twelfth";
    EXPECT_EQ(mix_of(5), (Mix{150, 0, 0}));

    // A number the catalogue lacks.
    std::string during;
    rig_.press(runtime::KEY_GET_MEMORY);
    rig_.press(runtime::digit_key(9));
    rig_.press(runtime::digit_key(9));
    // Captures the message at 400 ms, while the error is still shown; by 1000 ms the screen prompt
    // is back.
    rig_.at(400, [&during] { during = std::string(ui::current_message()); });
    rig_.press(runtime::KEY_ENTER);
    rig_.run_ms(1000);
    EXPECT_EQ(during, "COLOR NOT FOUND");
    EXPECT_TRUE(tone_heard(400, 800));
    // A failed lookup leaves the current colour unchanged.
    EXPECT_EQ(current(), 12);
    EXPECT_EQ(std::string(ui::current_message()), "PROGRAM RGB-COLORS (ESC=CANCEL)");
    rig_.press(runtime::KEY_ESC);
}

// ENTER with no digits names the current colour: GET COLOR makes it current
// again, TO COLOR asks whether to replace it.
TEST_F(ColourScreen, EnterAloneNamesTheCurrentColour) {
    struct Case {
        const char* what;
        const char* command;
        const char* message;  // after ENTER
    };
    const Case cases[] = {
        {"GET COLOR", "K*194", "PROGRAM RGB-COLORS (ESC=CANCEL)"},
        {"TO COLOR", "K*193", "REPLACE COLOR:ENTER=Y ESC=N"},
    };
    open();
    rig_.press(runtime::KEY_DOWN);
    rig_.press(runtime::KEY_DOWN);
    ASSERT_EQ(current(), 3);
    // Saved so the check after the loop shows that TO COLOR did not overwrite entry 3.
    const Mix before = table_mix(3);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string during;
        rig_.type(c.command);
        // Lets the typed command settle before ENTER is pressed.
        rig_.run_ms(300);
        rig_.at(400, [&during] { during = std::string(ui::current_message()); });
        rig_.press(runtime::KEY_ENTER);
        rig_.run_ms(1000);
        EXPECT_NE(during, "COLOR NOT FOUND");
        // tone_heard looks at every tone since the start, so this also covers the GET COLOR case
        // that came first.
        EXPECT_FALSE(tone_heard(400, 800)) << "no error tone";
        EXPECT_EQ(std::string(ui::current_message()), c.message);
        EXPECT_EQ(current(), 3);
        // Answers no to TO COLOR's question and leaves the screen back in its normal state for the
        // next case.
        if (std::string(ui::current_message()) == "REPLACE COLOR:ENTER=Y ESC=N") rig_.press(runtime::KEY_ESC);
    }
    EXPECT_EQ(table_mix(3), before) << "the question was answered no";
    rig_.press(runtime::KEY_ESC);
    EXPECT_EQ(runtime::key_led_cache[runtime::KEY_COLOR], runtime::LED_OFF);
}

TEST_F(ColourScreen, ToColorWithShiftStoresTheFaderMixWithoutAsking) {
    open();
    rig_.press(runtime::KEY_DOWN);
    ASSERT_EQ(current(), 2);
    fader(kCyan).value = 11;
    fader(kMagenta).value = 22;
    fader(kYellow).value = 33;
    // SHIFT is held around TO COLOR so that the fader levels are stored in the current colour with
    // no prompt.
    rig_.hold(runtime::KEY_SHIFT, 50);
    rig_.press(runtime::KEY_TO_MEM);
    rig_.release(runtime::KEY_SHIFT, 50);
    EXPECT_EQ(table_mix(2), (Mix{11, 22, 33}));
    const std::vector<uint8_t> file = colour_file();
    // Only bytes up to index 9 are read: entry 2's filter number at 5 and its mix at 7 to 9.
    ASSERT_GE(file.size(), 10u);
    EXPECT_EQ(file[5], 2) << "filter number of entry 2";
    EXPECT_EQ(file[7], 11);
    EXPECT_EQ(file[8], 22);
    EXPECT_EQ(file[9], 33);

    // The stored mix is what the colour gives the next time it is reached.
    rig_.press(runtime::KEY_DOWN);
    // Leaving colour 2 and coming back re-applies it from the updated table.
    EXPECT_EQ(mix_of(5), table_mix(3));
    rig_.press(runtime::KEY_UP);
    EXPECT_EQ(mix_of(5), (Mix{11, 22, 33}));
    rig_.press(runtime::KEY_ESC);
}

TEST_F(ColourScreen, ToColorAsksBeforeReplacing) {
    open();
    struct Case {
        const char* what;
        int16_t answer;
        Mix stored;
    };
    // The ESC case runs first, so entry 4 still holds its catalogue mix; only the ENTER case then
    // writes the fader levels 1, 2, 3.
    const Case cases[] = {
        {"ESC keeps the colour", runtime::KEY_ESC, Mix{0, 140, 255}},
        {"ENTER replaces it", runtime::KEY_ENTER, Mix{1, 2, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fader(kCyan).value = 1;
        fader(kMagenta).value = 2;
        fader(kYellow).value = 3;
        rig_.press(runtime::KEY_TO_MEM);
        EXPECT_EQ(std::string(ui::current_message()), "GIVE DESTINATION COLOR");
        type_number("4");
        // Choosing a destination also makes it the current colour before the question is answered.
        EXPECT_EQ(current(), 4);
        EXPECT_EQ(std::string(ui::current_message()), "REPLACE COLOR:ENTER=Y ESC=N");
        rig_.press(c.answer);
        EXPECT_EQ(table_mix(4), c.stored);
    }
    rig_.press(runtime::KEY_ESC);
    EXPECT_EQ(runtime::key_led_cache[runtime::KEY_COLOR], runtime::LED_OFF);
}

// The mix channels' fader select keys blink, the selected fader's in the
// second colour, also while the trackerball drives pan and tilt.
TEST_F(ColourScreen, TheSelectedMixFaderBlinksInTheSecondColour) {
    // Uses no open(), because the fader and the trackerball mode must be set before COLOR is
    // pressed.
    rig_.press(5);
    for (const bool pantilt : {false, true}) {
        SCOPED_TRACE(pantilt ? "trackerball on pan and tilt" : "trackerball free");
        rig_.press(runtime::fader_key(kMagenta));
        if (pantilt) rig_.press(runtime::KEY_TRACKERBALL_PANTILT);
        // Confirms that the mode flag matches the case before the LEDs are checked.
        ASSERT_EQ((runtime::mode_flags & runtime::MODE_TRACKERBALL_PANTILT) != 0, pantilt);
        rig_.press(runtime::KEY_COLOR);
        ASSERT_EQ(runtime::key_led_cache[runtime::KEY_COLOR], runtime::LED_ON);
        EXPECT_EQ(runtime::key_led_cache[runtime::fader_key(kCyan)], runtime::LED_BLINK);
        EXPECT_EQ(runtime::key_led_cache[runtime::fader_key(kMagenta)], runtime::LED_BLINK_2);
        EXPECT_EQ(runtime::key_led_cache[runtime::fader_key(kYellow)], runtime::LED_BLINK);
        // Closes the screen so the next pass opens it again under the other trackerball mode.
        rig_.press(runtime::KEY_ESC);
    }
}

TEST_F(ColourScreen, SelectingATypeWithoutATableEndsTheScreen) {
    open();
    // Fixture 6 uses the same wash table, so DOWN applies colour 2 to it.
    rig_.press(6);  // another wash: the screen stays
    EXPECT_EQ(runtime::key_led_cache[runtime::KEY_COLOR], runtime::LED_ON);
    rig_.press(runtime::KEY_DOWN);
    EXPECT_EQ(mix_of(6), table_mix(2));
    // Selecting a spot, which has no colour table, closes the screen and clears its LEDs.
    rig_.press(1);  // a spot
    EXPECT_EQ(runtime::key_led_cache[runtime::KEY_COLOR], runtime::LED_OFF);
    EXPECT_EQ(runtime::key_led_cache[runtime::KEY_DOWN], runtime::LED_OFF);
}

}  // namespace
