// A test of the menu whose hardware or driver is missing: its status line
// says what is missing during the long error beep, it draws no result box
// and leaves its pass mark unset.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hwtest/test_menu.h"
#include "quandrix_rig.h"

namespace {

using quandrix_rig::card_with;
using quandrix_rig::Quandrix;
using quandrix_rig::text_at;
using quandrix_rig::text_on_line;

enum class Missing { card_option, mouse_driver, cdrom_driver };

struct Case {
    const char* item;
    uint8_t options;  // of the console card
    Missing missing;
    hwtest::TestItem test;
    const char* status;
    int result_line_y;  // where its result box would say TEST OK
    int heading_x;      // where its heading would stand (0: not checked)
    int heading_y;
};

TEST(MissingHardware, TheStatusSaysWhatIsMissingWithTheLongBeepAndNoResult) {
    const std::vector<Case> cases = {
        {"F", quandrix_rig::kHardwareKeys, Missing::card_option, hwtest::kTestAnalogueFaders,
         "++++++++++++++++++++++ ERROR : NO ANALOGUE FADERS FOUND ++++++++++++++++++++++++++",
         hwtest::kFaderResultBoxY + 20, 225, 80},
        {"G", quandrix_rig::kAnalogueFaders, Missing::card_option, hwtest::kTestDigitalFaders,
         "++++++++++++++++++++++++ ERROR : NO DIGITAL FADERS FOUND ++++++++++++++++++++++++++",
         hwtest::kResultBoxY + 20, 230, 107},
        {"D", quandrix_rig::kDisplays, Missing::card_option, hwtest::kTestLeds,
         "++++++++++++++++++++++++ ERROR : NO HARDWARE-LEDS FOUND ++++++++++++++++++++++++++",
         hwtest::kResultBoxY + 20, 0, 0},
        {"I", 0, Missing::mouse_driver, hwtest::kTestTrackerball,
         "++++++++++++++++++++++++ ERROR : MOUSE-DRIVER NOT FOUND +++++++++++++++++++++++++",
         hwtest::kResultBoxY + 20, 0, 0},
        {"J", quandrix_rig::kAllOptions, Missing::card_option, hwtest::kTestSmpte,  // no SMPTE card fitted
         "++++++++++++++++++++++++ ERROR : SMPTE-DRIVER NOT FOUND +++++++++++++++++++++++++",
         hwtest::kResultBoxY + 20, 0, 0},
        {"K", quandrix_rig::kAllOptions, Missing::cdrom_driver, hwtest::kTestCdrom,
         "++++++++++++++++++++++++ ERROR : CDROM-DRIVER NOT FOUND +++++++++++++++++++++++++",
         hwtest::kResultBoxY + 20, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        Quandrix q;
        q.machine().mouse.installed = c.missing != Missing::mouse_driver;
        q.machine().cdrom.installed = c.missing != Missing::cdrom_driver;
        q.write_layout();
        q.cards().fit(0, card_with(c.options));
        q.start();
        q.type(c.item, 1000);  // during the long beep
        EXPECT_EQ(q.status_text(), c.status);
        EXPECT_EQ(q.machine().speaker.freq_hz, 400);
        if (c.heading_x != 0) {
            EXPECT_EQ(text_at(q.machine(), c.heading_x, c.heading_y), "") << "no test drawn";
        }
        q.rig.run_ms(1500);
        EXPECT_EQ(quandrix_rig::tones_of(q, 400, 2000), 1);
        EXPECT_EQ(text_on_line(q.machine(), c.result_line_y).text, "") << "no result box";
        EXPECT_EQ(hwtest::test_pass_flags[c.test], 0);
    }
}

}  // namespace
