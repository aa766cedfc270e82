// Which display the window is asked on, read once for every use (the
// window's open, the console's words, the loss's notice): DISPLAY, else
// WAYLAND_DISPLAY, an empty setting naming none, and no window asked with
// BRAVINOX_HEADLESS=1.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <optional>
#include <string>

#include "host/window/sdl_window.h"

namespace {

constexpr std::array<const char*, 3> kSettings{"DISPLAY", "WAYLAND_DISPLAY", "BRAVINOX_HEADLESS"};

// The settings of the test process as they were, put back at the end.
class DisplaySetting : public ::testing::Test {
protected:
    void SetUp() override {
        for (size_t i = 0; i < kSettings.size(); ++i) {
            if (const char* value = std::getenv(kSettings[i])) kept[i] = value;
        }
    }
    void TearDown() override {
        for (size_t i = 0; i < kSettings.size(); ++i) set(kSettings[i], kept[i] ? kept[i]->c_str() : nullptr);
    }
    static void set(const char* name, const char* value) {
        if (value != nullptr) {
            ::setenv(name, value, 1);
        } else {
            ::unsetenv(name);
        }
    }

    std::array<std::optional<std::string>, kSettings.size()> kept;
};

TEST_F(DisplaySetting, OneReadingNamesTheDisplayAndWhetherAWindowIsAsked) {
    struct Case {
        const char* display;
        const char* wayland;
        const char* headless;
        const char* setting;  // nullptr: none named
        const char* name;
        bool asked;
    };
    const Case cases[] = {
        {":0", nullptr, nullptr, "DISPLAY", ":0", true},
        {nullptr, "wayland-0", nullptr, "WAYLAND_DISPLAY", "wayland-0", true},
        {":1", "wayland-0", nullptr, "DISPLAY", ":1", true},
        {"", "wayland-1", nullptr, "WAYLAND_DISPLAY", "wayland-1", true},
        {"", "", nullptr, nullptr, "", false},
        {nullptr, nullptr, nullptr, nullptr, "", false},
        {nullptr, "wayland-0", "1", "WAYLAND_DISPLAY", "wayland-0", false},
        {":0", nullptr, "0", "DISPLAY", ":0", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("DISPLAY=") + (c.display ? c.display : "(unset)") + " WAYLAND_DISPLAY=" +
                     (c.wayland ? c.wayland : "(unset)") + " BRAVINOX_HEADLESS=" + (c.headless ? c.headless : "(unset)"));
        set("DISPLAY", c.display);
        set("WAYLAND_DISPLAY", c.wayland);
        set("BRAVINOX_HEADLESS", c.headless);
        const host::NamedDisplay named = host::named_display();
        EXPECT_STREQ(named.setting, c.setting);
        EXPECT_STREQ(named.name, c.name);
        EXPECT_EQ(host::window_asked(), c.asked);
    }
}

}  // namespace
