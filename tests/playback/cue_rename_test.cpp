// Renaming the live cue at the console: TEXT held, CUE pressed, TEXT let
// go; ENTER takes the typed name into the slot and the cue file, ESC keeps
// the old name, saves nothing and sounds the cancel tone.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "../programmer/programmer_test_rig.h"
#include "datafiles/cue_files.h"
#include "playback/cue_tables.h"
#include "playback/playback_jobs.h"
#include "playback/playback_record.h"
#include "runtime/console_flags.h"
#include "runtime/console_state.h"
#include "runtime/key_codes.h"
#include "runtime/key_leds.h"
#include "ui/message_line.h"

namespace {

using namespace runtime::keys;

constexpr int kSlot = playback::cue_slot_of(2, 12, 4);  // page 2, cue 12, point 4 (shown 12.3)

class CueRename : public programmer_test::DemoRig {
protected:
    void SetUp() override {
        DemoRig::SetUp();
        playback::PlaybackRecord record{};
        record.flags = playback::CUE_RECORD_IN_CUE;
        record.memory = 1;
        playback::store_playback_in_cue(1, kSlot, record);
        rig_.press(KEY_CUE);
        rig_.run_ms(50);
        ASSERT_NE(runtime::mode_flags & runtime::MODE_CUE_SCREEN, 0u);
        playback::go_to_cue(kSlot, 1, 0);
        rig_.run_ms(50);
    }
    void rename(const char* typed, int16_t last_key) {
        rig_.hold(KEY_TEXT, 50);
        rig_.press(KEY_CUE);
        rig_.release(KEY_TEXT, 100);
        EXPECT_EQ(ui::current_message(), "GIVE THE NAME OF CUE 12 (PAGE 2)");
        rig_.type(typed);
        rig_.press(last_key);
        rig_.run_ms(100);
    }
    bool file_holds(const std::string& text) const {
        const std::vector<uint8_t> file = dir_.read_file("data/cuemem.dat");
        return std::search(file.begin(), file.end(), text.begin(), text.end()) != file.end();
    }
};

TEST_F(CueRename, EnterRenamesTheLiveSlotAndEscKeepsTheOldName) {
    rename("BALLAD", KEY_ENTER);
    ASSERT_EQ(playback::cue_slot_name(kSlot), "BALLAD");

    const uint64_t from_ms = rig_.now_ms();
    rename("ENCORE", KEY_ESC);
    rig_.run_ms(300);
    EXPECT_EQ(playback::cue_slot_name(kSlot), "BALLAD");
    // The CUE-NAMES editor's cancel tone ends what ESC sounds.
    std::vector<platform::Tone> sounded;
    for (const auto& tone : rig_.tones()) {
        if (tone.start_ms >= from_ms) sounded.push_back(tone);
    }
    ASSERT_FALSE(sounded.empty());
    EXPECT_EQ(sounded.back().freq_hz, 400);
    EXPECT_EQ(sounded.back().duration_ms, 150u);
    for (size_t i = 0; i + 1 < sounded.size(); ++i) EXPECT_EQ(sounded[i].freq_hz, 800) << i;
    EXPECT_TRUE(file_holds("BALLAD"));
    EXPECT_FALSE(file_holds("ENCORE")) << "nothing saved";
    EXPECT_EQ(rig_.key_led_state(KEY_TEXT), runtime::LED_OFF);

    // The file read again keeps the name.
    datafiles::release_cue_records();
    datafiles::load_pointcue_file();
    datafiles::load_cue_playback_file();
    EXPECT_EQ(playback::cue_slot_name(kSlot), "BALLAD");
}

// A name the disk refuses goes back to what the file holds, and the
// refusal stays on the message line when the TEXT dialog has closed.
TEST_F(CueRename, ANameTheDiskRefusesStaysSaidAfterTheDialog) {
    rename("BALLAD", KEY_ENTER);
    rig_.machine().dos.drive_c_read_only = true;
    rename("ENCORE", KEY_ENTER);
    rig_.run_ms(2500);  // past the error beep
    rig_.machine().dos.drive_c_read_only = false;
    EXPECT_EQ(runtime::run_flags & runtime::RUN_TEXT_EDIT, 0u);
    EXPECT_EQ(ui::current_message(), "ERROR SAVING CUEMEM.DAT");
    EXPECT_EQ(playback::cue_slot_name(kSlot), "BALLAD");
}

}  // namespace
