// What the window shows: the text screen while graphics is closed, the frame
// buffer while it is open.
#include "host/window/frame.h"

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

#include "host/window/canvas.h"

#include "platform/fonts.h"
#include "platform/graphics.h"
#include "platform/machine.h"
#include "platform/text_screen.h"
#include "rig/rig.h"

namespace {

constexpr uint32_t kBlack = 0xFF000000u;
constexpr uint32_t kRed = 0xFFAA0000u;      // text colour 4
constexpr uint32_t kYellow = 0xFFFFFF55u;   // text colour 14
constexpr uint32_t kLightGrey = 0xFFAAAAAAu;

class Frame : public ::testing::Test {
protected:
    void SetUp() override { platform::install_machine(machine.get()); }
    void TearDown() override { platform::install_machine(nullptr); }

    uint32_t at(int x, int y) const { return (*frame)[static_cast<size_t>(y * host::kFrameWidth + x)]; }
    // Top-left pixel of a text cell (column and row 1-based).
    static int cell_x(int column) { return (column - 1) * host::kTextCellWidth; }
    static int cell_y(int row) { return host::kTextTop + (row - 1) * host::kTextCellHeight; }

    rig::KeptMachine machine = rig::make_kept_machine();
    std::unique_ptr<host::FrameRgb> frame = std::make_unique<host::FrameRgb>();
};

TEST_F(Frame, TheTextScreenIsDrawnInItsColoursWithEveryFontRowTwice) {
    platform::_setcursortype(platform::kCursorHidden);
    platform::textbackground(4);
    platform::textcolor(14);
    platform::gotoxy(15, 10);
    platform::cputs("H");
    host::render_screen(*machine, *frame);

    for (int font_row = 0; font_row < 8; ++font_row) {
        const uint8_t bits = platform::default_font_row('H', font_row);
        for (int x = 0; x < 8; ++x) {
            const uint32_t expected = (bits & (0x80 >> x)) != 0 ? kYellow : kRed;
            EXPECT_EQ(at(cell_x(15) + x, cell_y(10) + 2 * font_row), expected) << x << "," << font_row;
            EXPECT_EQ(at(cell_x(15) + x, cell_y(10) + 2 * font_row + 1), expected) << x << "," << font_row;
        }
    }
    EXPECT_EQ(at(cell_x(16), cell_y(10)), kBlack);  // the next cell keeps the cleared screen
    EXPECT_EQ(at(0, 0), kBlack);                    // the band above the 25 rows
    EXPECT_EQ(at(639, 479), kBlack);                // and below them
}

TEST_F(Frame, TheCursorIsAnUnderlineInTheCellsColourUnlessHidden) {
    platform::gotoxy(3, 2);
    host::render_screen(*machine, *frame);
    const int bottom = cell_y(2) + host::kTextCellHeight - 1;
    EXPECT_EQ(at(cell_x(3), bottom), kLightGrey);
    EXPECT_EQ(at(cell_x(3), bottom - 2), kBlack);

    platform::_setcursortype(platform::kCursorHidden);
    host::render_screen(*machine, *frame);
    EXPECT_EQ(at(cell_x(3), bottom), kBlack);
}

TEST_F(Frame, OpenGraphicsShowsTheFrameBufferThroughThePalette) {
    platform::cputs("TEXT");
    int driver = platform::kVgaDriver;
    int mode = platform::kVgaHiMode;
    platform::_initgraph(driver, mode, "");
    platform::_setrgbpalette(2, 63, 0, 63);
    platform::_putpixel(0, 0, 2);
    host::render_screen(*machine, *frame);
    EXPECT_EQ(at(0, 0), 0xFFFF00FFu);
    EXPECT_EQ(at(cell_x(1) + 1, cell_y(1) + 2), kBlack);  // no text over the frame

    platform::_closegraph();
    host::render_screen(*machine, *frame);
    EXPECT_EQ(at(0, 0), kBlack);
    bool ink = false;
    for (int y = 0; y < host::kTextCellHeight; ++y) {
        for (int x = 0; x < host::kTextCellWidth; ++x) ink = ink || at(cell_x(1) + x, cell_y(1) + y) == kLightGrey;
    }
    EXPECT_TRUE(ink);  // back in text mode the text is shown again
}

// Only the changed box of the frame buffer is drawn again: the box holds
// every changed pixel and no more rows or columns than they span.
TEST(FrameDamage, TheChangedBoxHoldsEveryChangedPixel) {
    struct Case {
        std::vector<std::pair<int, int>> changed;  // (x, y)
        host::Rect box;
    };
    const std::vector<Case> cases = {
        {{}, {}},
        {{{5, 7}}, {5, 7, 1, 1}},
        {{{100, 10}, {30, 20}}, {30, 10, 71, 11}},
        {{{0, 0}, {639, 479}}, {0, 0, 640, 480}},
        {{{639, 3}, {639, 4}}, {639, 3, 1, 2}},
    };
    auto before = std::make_unique<std::array<uint8_t, platform::kScreenPixels>>();
    for (const Case& c : cases) {
        auto after = std::make_unique<std::array<uint8_t, platform::kScreenPixels>>(*before);
        for (const auto& [x, y] : c.changed) (*after)[static_cast<size_t>(y * host::kFrameWidth + x)] = 9;
        const host::Rect box = host::changed_box(*before, *after);
        EXPECT_EQ(box.empty(), c.box.empty());
        if (c.box.empty()) continue;
        EXPECT_EQ(box.x, c.box.x);
        EXPECT_EQ(box.y, c.box.y);
        EXPECT_EQ(box.width, c.box.width);
        EXPECT_EQ(box.height, c.box.height);
    }
}

// The window's picture brought up to date part by part (the changed box of
// the screen, the pointer's old and new places) equals the picture drawn
// whole from the same frame buffer.
TEST_F(Frame, APictureUpdatedInItsChangedPartsEqualsOneDrawnWhole) {
    int driver = platform::kVgaDriver;
    int mode = platform::kVgaHiMode;
    platform::_initgraph(driver, mode, "");
    platform::_setcolor(3);
    platform::_rectangle(10, 10, 300, 200);
    const host::Size layout{800, 600};
    host::Canvas updated(layout);
    host::render_frame(*machine, *frame);
    updated.put_screen(0, 0, *frame);
    host::draw_mouse_pointer(updated, 50, 60);
    const auto shown = std::make_unique<std::array<uint8_t, platform::kScreenPixels>>(machine->graphics.pixels);

    platform::_setcolor(12);
    platform::_line(400, 300, 420, 330);
    platform::_putpixel(600, 5, 14);
    host::Rect damage = host::changed_box(*shown, machine->graphics.pixels);
    damage = host::unite(damage, host::mouse_pointer_box(50, 60));
    damage = host::unite(damage, host::mouse_pointer_box(630, 470));
    host::render_frame(*machine, *frame, damage);
    updated.put_screen(0, 0, *frame, damage);
    host::draw_mouse_pointer(updated, 630, 470);

    host::Canvas whole(layout);
    auto fresh = std::make_unique<host::FrameRgb>();
    host::render_frame(*machine, *fresh);
    whole.put_screen(0, 0, *fresh);
    host::draw_mouse_pointer(whole, 630, 470);
    int differing = 0;
    for (int y = 0; y < layout.height; ++y) {
        for (int x = 0; x < layout.width; ++x) differing += updated.at(x, y) != whole.at(x, y);
    }
    EXPECT_EQ(differing, 0);
}

// Fills and the screen land only inside the canvas, whatever part lies outside.
TEST(CanvasDrawing, FillsAndTheScreenAreClippedToTheCanvas) {
    host::Canvas canvas({700, 500});
    canvas.fill({-5, -5, 10, 10}, 0xFF112233u);
    EXPECT_EQ(canvas.at(0, 0), 0xFF112233u);
    EXPECT_EQ(canvas.at(4, 4), 0xFF112233u);
    EXPECT_EQ(canvas.at(5, 5), 0xFF000000u);
    canvas.fill({695, 495, 20, 20}, 0xFF445566u);
    EXPECT_EQ(canvas.at(699, 499), 0xFF445566u);
    EXPECT_EQ(canvas.at(694, 499), 0xFF000000u);
    auto screen = std::make_unique<host::FrameRgb>();
    for (size_t i = 0; i < screen->size(); ++i) (*screen)[i] = 0xFF000000u | static_cast<uint32_t>(i);
    canvas.put_screen(100, 50, *screen, {590, 440, 50, 40});  // its lower right corner, partly outside
    EXPECT_EQ(canvas.at(699, 499), (*screen)[static_cast<size_t>(449 * host::kFrameWidth + 599)]);
    EXPECT_EQ(canvas.at(690, 490), (*screen)[static_cast<size_t>(440 * host::kFrameWidth + 590)]);
    EXPECT_EQ(canvas.at(699, 489), 0xFF000000u) << "outside the part";
    EXPECT_EQ(canvas.at(689, 495), 0xFF000000u) << "outside the part";
}

}  // namespace
