// The window's picture sent to an X server as image requests: what was sent
// stands in the window, pixel for pixel, and nothing else is touched; a
// picture at a new window size starts black. Read back from an Xvfb of the
// test's own on a display number it chose free itself.
#if BRAVINOX_HAVE_SDL && BRAVINOX_HAVE_X11

// Google Test before the X11 headers, whose macros (None, Bool) would
// otherwise rename its own declarations.
#include <gtest/gtest.h>

#include "host/window/x11_picture.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "xvfb.h"

namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 200;

class X11PictureTest : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string display = host_test::start_xvfb(xvfb);
        ASSERT_FALSE(display.empty()) << "no Xvfb";
        if (const char* before = std::getenv("DISPLAY")) display_before = before;
        ::setenv("DISPLAY", display.c_str(), 1);
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
        sdl_started = true;
        window = SDL_CreateWindow("picture", 0, 0, kWidth, kHeight, SDL_WINDOW_SHOWN);
        ASSERT_NE(window, nullptr) << SDL_GetError();
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        ASSERT_EQ(SDL_GetWindowWMInfo(window, &info), SDL_TRUE);
        x = info.info.x11.display;
        x_window = info.info.x11.window;
        // Drawn into only once it is on the screen.
        XWindowAttributes attributes{};
        for (const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
             std::chrono::steady_clock::now() < limit;) {
            SDL_PumpEvents();
            XGetWindowAttributes(x, x_window, &attributes);
            if (attributes.map_state == IsViewable) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ASSERT_EQ(attributes.map_state, IsViewable);
    }
    void TearDown() override {
        picture.reset();
        if (window != nullptr) SDL_DestroyWindow(window);
        if (sdl_started) SDL_Quit();
        if (display_before) {
            ::setenv("DISPLAY", display_before->c_str(), 1);
        } else {
            ::unsetenv("DISPLAY");
        }
        if (xvfb > 0) {
            ::kill(xvfb, SIGKILL);
            ::waitpid(xvfb, nullptr, 0);
        }
    }
    // The window's pixel as the server holds it (asked on the window's own
    // connection, so after every request sent before).
    uint32_t shown(int px, int py) {
        XImage* image = XGetImage(x, x_window, px, py, 1, 1, AllPlanes, ZPixmap);
        if (image == nullptr) return 0xDEADBEEF;
        const auto pixel = static_cast<uint32_t>(XGetPixel(image, 0, 0));
        XDestroyImage(image);
        return pixel & 0xFFFFFF;
    }
    static void fill(SDL_Surface* surface, const SDL_Rect& area, uint32_t colour) {
        SDL_FillRect(surface, &area, colour);
    }

    pid_t xvfb = -1;
    std::optional<std::string> display_before;
    bool sdl_started = false;
    SDL_Window* window = nullptr;
    ::Display* x = nullptr;
    ::Window x_window = 0;
    std::unique_ptr<host::X11Picture> picture;
};

TEST_F(X11PictureTest, WhatIsSentStandsInTheWindowAndNothingElseIsTouched) {
    picture = host::X11Picture::open(window);
    ASSERT_NE(picture, nullptr) << "24-bit colour in 32-bit pixels on Xvfb";
    SDL_Surface* surface = picture->surface({kWidth, kHeight});
    ASSERT_NE(surface, nullptr);
    ASSERT_EQ(surface->w, kWidth);
    ASSERT_EQ(surface->h, kHeight);
    // The whole picture black, sent whole.
    const SDL_Rect all{0, 0, kWidth, kHeight};
    fill(surface, all, 0x000000);
    picture->send({&all, 1});
    // Two areas drawn; only the first and the third sent.
    const SDL_Rect first{10, 20, 30, 40};
    const SDL_Rect unsent{100, 20, 30, 40};
    const SDL_Rect third{250, 150, 70, 50};  // to the window's corner
    fill(surface, first, 0x12AB34);
    fill(surface, unsent, 0xFF0000);
    fill(surface, third, 0x0000FF);
    const SDL_Rect sent[] = {first, third};
    picture->send(sent);

    struct Case {
        int px, py;
        uint32_t colour;
    };
    const Case cases[] = {
        {10, 20, 0x12AB34},   {39, 59, 0x12AB34},  // the first area's corners
        {40, 20, 0x000000},   {9, 59, 0x000000},   // just outside it
        {110, 30, 0x000000},                       // drawn, not sent
        {250, 150, 0x0000FF}, {319, 199, 0x0000FF},
        {249, 199, 0x000000},
    };
    for (const Case& c : cases) EXPECT_EQ(shown(c.px, c.py), c.colour) << c.px << "," << c.py;
}

TEST_F(X11PictureTest, APictureAtANewSizeStartsBlack) {
    picture = host::X11Picture::open(window);
    ASSERT_NE(picture, nullptr);
    SDL_Surface* surface = picture->surface({kWidth, kHeight});
    ASSERT_NE(surface, nullptr);
    const SDL_Rect all{0, 0, kWidth, kHeight};
    fill(surface, all, 0xFFFFFF);
    EXPECT_EQ(picture->surface({kWidth, kHeight}), surface) << "the same size: the same picture";
    SDL_Surface* smaller = picture->surface({kWidth / 2, kHeight / 2});
    ASSERT_NE(smaller, nullptr);
    EXPECT_EQ(smaller->w, kWidth / 2);
    const auto* pixels = static_cast<const uint32_t*>(smaller->pixels);
    bool black = true;
    for (int i = 0; i < smaller->w * smaller->h; ++i) black = black && (pixels[i] & 0xFFFFFF) == 0;
    EXPECT_TRUE(black);
    const SDL_Rect half{0, 0, kWidth / 2, kHeight / 2};
    fill(smaller, {5, 5, 1, 1}, 0xABCDEF);
    picture->send({&half, 1});
    EXPECT_EQ(shown(5, 5), 0xABCDEFu);
    EXPECT_EQ(shown(6, 5), 0x000000u);
    EXPECT_EQ(picture->surface({0, 0}), nullptr);
}

}  // namespace

#endif
