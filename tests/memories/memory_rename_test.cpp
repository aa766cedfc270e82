// Renaming a memory at the console: TEXT held and TO-MEM opens the name
// entry for the current memory; ENTER takes the typed name into the memory
// list, the playback labels and the memory file; ESC keeps the old name.
#include "memories/memory_names.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "../programmer/programmer_test_rig.h"
#include "memories/memories.h"
#include "memories/memory_index.h"
#include "platform/speaker.h"
#include "playback/playback_wing.h"
#include "runtime/key_codes.h"
#include "runtime/key_leds.h"
#include "ui/fader_widget.h"
#include "ui/message_line.h"

namespace {

using namespace runtime::keys;

constexpr int16_t kMemory = 5;
constexpr int kWingPlayback = 11;  // on the wing: its LCD line 1

class MemoryRename : public programmer_test::DemoRig {
protected:
    void SetUp() override {
        DemoRig::SetUp();
        memories::current_memory = kMemory;
        programmer_test::load_playback_with_memory(kWingPlayback, kMemory);
        rig_.run_ms(20);
    }
    // TEXT held, TO-MEM pressed: the name entry of the current memory.
    void open_entry() {
        rig_.hold(KEY_TEXT, 50);
        rig_.press(KEY_TO_MEM);
        rig_.run_ms(50);
        EXPECT_EQ(ui::current_message(), "GIVE THE NAME OF MEMORY 5");
        EXPECT_EQ(rig_.key_led_state(KEY_TO_MEM), runtime::LED_ON);
        rig_.release(KEY_TEXT, 50);
    }
    bool file_holds(const std::string& text) const {
        const std::vector<uint8_t> file = dir_.read_file("data/mem.dat");
        return std::search(file.begin(), file.end(), text.begin(), text.end()) != file.end();
    }
    // Tones of a pitch heard.
    int tones(int32_t hz) const {
        const auto heard = rig_.tones();
        return static_cast<int>(
            std::count_if(heard.begin(), heard.end(), [&](const platform::Tone& t) { return t.freq_hz == hz; }));
    }
    static std::string wing_line() { return playback::wing_lcd_texts[kWingPlayback - 10].data(); }
};

TEST_F(MemoryRename, EnterTakesTheNameAndEscKeepsIt) {
    open_entry();
    rig_.type("RED WASH");
    rig_.press(KEY_ENTER);
    rig_.run_ms(200);
    EXPECT_EQ(memories::memory_name(kMemory), "RED WASH");
    EXPECT_TRUE(file_holds("RED WASH"));
    EXPECT_EQ(wing_line(), "11 RED WASH");
    const ui::FaderWidget& widget = ui::playback_fader_widgets[kWingPlayback];
    EXPECT_EQ(std::string((widget.shown != 0 ? widget.label : widget.saved_label).data()), "RED WASH");
    EXPECT_EQ(rig_.key_led_state(KEY_TO_MEM), runtime::LED_OFF);

    const int low_beeps = tones(400);
    open_entry();
    rig_.type("BLUE");
    rig_.press(KEY_ESC);
    rig_.run_ms(200);
    EXPECT_EQ(memories::memory_name(kMemory), "RED WASH");
    EXPECT_TRUE(file_holds("RED WASH"));
    EXPECT_FALSE(file_holds("BLUE")) << "nothing saved";
    EXPECT_EQ(wing_line(), "11 RED WASH");
    EXPECT_EQ(tones(400), low_beeps + 1);
    const auto heard = rig_.tones();
    ASSERT_FALSE(heard.empty());
    EXPECT_EQ(heard.back().duration_ms, 150u) << "the low tone lasts its length though ESC is let go at once";
    EXPECT_EQ(rig_.key_led_state(KEY_TO_MEM), runtime::LED_OFF);
}

}  // namespace
