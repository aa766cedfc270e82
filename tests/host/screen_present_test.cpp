// What the window presents after a pass: the part of the screen that shows
// something new (the whole after an expose, a switch of mode, a new text
// screen or palette; the changed box of the frame buffer; where the
// trackerball pointer was and is), and the parts of the picture sent.
#include "host/window/screen_present.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "host/window/canvas.h"
#include "host/window/surface.h"
#include "rig/rig.h"

namespace {

using host::Rect;

constexpr Rect kWhole{0, 0, 640, 480};

bool same(const Rect& a, const Rect& b) {
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

std::string shown(const Rect& r) {
    return std::to_string(r.x) + "," + std::to_string(r.y) + " " + std::to_string(r.width) + "x" + std::to_string(r.height);
}

class ScreenPresent : public ::testing::Test {
protected:
    // Graphics open, the screen as shown, no pointer.
    void SetUp() override {
        m_->graphics.open = true;
        host::remember_screen(*m_, shown_);
        ASSERT_TRUE(host::screen_damage(*m_, shown_, false).empty());
    }

    Rect damage(bool exposed = false) const { return host::screen_damage(*m_, shown_, exposed); }
    // A pixel written as a drawing call writes it: its row noted with the
    // call's count (the test's ++drawn then counts the call).
    void write(int x, int y, uint8_t colour) {
        m_->graphics.pixels[static_cast<size_t>(y) * 640 + static_cast<size_t>(x)] = colour;
        m_->graphics.row_drawn[static_cast<size_t>(y)] = m_->graphics.drawn + 1;
    }

    rig::KeptMachine m_ = rig::make_kept_machine();
    host::ShownScreen shown_;
};

TEST_F(ScreenPresent, TheWholeScreenAfterAnExposeAModeSwitchOrANewPalette) {
    EXPECT_TRUE(same(damage(true), kWhole)) << shown(damage(true));

    m_->graphics.palette[3].r = 63;
    EXPECT_TRUE(same(damage(), kWhole)) << shown(damage());
    host::remember_screen(*m_, shown_);
    EXPECT_TRUE(damage().empty());

    // The text screen: whole when it moved on, nothing while it stays.
    m_->graphics.open = false;
    EXPECT_TRUE(same(damage(), kWhole)) << shown(damage());
    host::remember_screen(*m_, shown_);
    EXPECT_TRUE(damage().empty());
    write(5, 0, 9);  // not shown in text mode
    ++m_->graphics.drawn;
    EXPECT_TRUE(damage().empty());
    ++m_->text.revision;
    EXPECT_TRUE(same(damage(), kWhole)) << shown(damage());
}

TEST_F(ScreenPresent, OnlyTheBoxOfTheChangedPixels) {
    write(10, 20, 4);
    write(30, 25, 4);
    // Looked for only once the graphics counted the writes.
    EXPECT_TRUE(damage().empty()) << shown(damage());
    ++m_->graphics.drawn;
    EXPECT_TRUE(same(damage(), Rect{10, 20, 21, 6})) << shown(damage());
    host::remember_screen(*m_, shown_);
    EXPECT_TRUE(damage().empty());
}

// Taking only the damage as shown is enough: afterwards the screen shows
// nothing new, and the next change is its own box again.
TEST_F(ScreenPresent, TheDamageAloneTakenAsShown) {
    write(600, 100, 7);
    write(2, 300, 7);
    ++m_->graphics.drawn;
    const Rect first = damage();
    EXPECT_TRUE(same(first, Rect{2, 100, 599, 201})) << shown(first);
    host::remember_screen(*m_, shown_, first);
    EXPECT_TRUE(damage().empty()) << shown(damage());
    write(639, 479, 1);
    ++m_->graphics.drawn;
    EXPECT_TRUE(same(damage(), Rect{639, 479, 1, 1})) << shown(damage());
    host::remember_screen(*m_, shown_, damage());
    EXPECT_TRUE(damage().empty()) << shown(damage());
}

// Only the rows written since are compared; a machine started again (its
// count gone back) is compared whole.
TEST_F(ScreenPresent, TheRowsWrittenSinceAndEveryRowAfterAStartAgain) {
    write(40, 60, 5);
    ++m_->graphics.drawn;
    m_->graphics.pixels[70 * 640 + 50] = 5;  // no drawing call wrote it
    EXPECT_TRUE(same(damage(), Rect{40, 60, 1, 1})) << shown(damage());
    host::remember_screen(*m_, shown_, damage());

    m_->graphics.drawn = 0;
    m_->graphics.row_drawn.fill(0);
    m_->graphics.pixels[10 * 640 + 20] = 3;
    EXPECT_TRUE(same(damage(), Rect{20, 10, 31, 61})) << shown(damage());
}

TEST_F(ScreenPresent, WhereThePointerWasAndIs) {
    m_->mouse.cursor_level = 0;
    m_->mouse.x = 100;
    m_->mouse.y = 200;
    EXPECT_TRUE(same(damage(), host::mouse_pointer_box(100, 200))) << shown(damage());
    host::remember_screen(*m_, shown_);
    EXPECT_TRUE(damage().empty());

    m_->mouse.x = 300;
    EXPECT_TRUE(same(damage(), host::unite(host::mouse_pointer_box(100, 200), host::mouse_pointer_box(300, 200))))
        << shown(damage());
    host::remember_screen(*m_, shown_);

    // Hidden: where it was. Over the text screen it is not drawn.
    m_->mouse.cursor_level = -1;
    EXPECT_TRUE(same(damage(), host::mouse_pointer_box(300, 200))) << shown(damage());
    m_->mouse.cursor_level = 0;
    m_->graphics.open = false;
    EXPECT_EQ(host::pointer_to_draw(*m_).x, -1);
}

TEST(PresentedParts, TheScreensDamageAndWhatOfTheSurfaceWasDrawn) {
    const host::Size layout{1000, 700};
    struct Case {
        const char* what;
        Rect screen;
        std::vector<Rect> surface;
        std::vector<Rect> parts;
    };
    const Case cases[] = {
        {"screen only", {10, 20, 30, 40}, {}, {Rect{10, 20, 30, 40}}},
        {"a key cell", {}, {{700, 100, 40, 20}}, {Rect{700, 100, 40, 20}}},
        // Apart, not the box from the top right to the foot.
        {"a display and a key cell far apart", {5, 5, 2, 2}, {{900, 10, 80, 40}, {20, 650, 24, 28}},
         {Rect{5, 5, 2, 2}, Rect{900, 10, 80, 40}, Rect{20, 650, 24, 28}}},
        {"the surface whole: the bands around the screen", {0, 0, 640, 480}, {{900, 10, 80, 40}, {0, 0, 1000, 700}},
         {Rect{0, 0, 640, 480}, Rect{640, 0, 360, 480}, Rect{0, 480, 1000, 220}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        host::DrawnParts surface;
        for (const Rect& r : c.surface) surface.add(r);
        const host::DrawnParts parts = host::presented_parts(c.screen, surface, layout);
        ASSERT_EQ(parts.parts().size(), c.parts.size());
        for (size_t i = 0; i < c.parts.size(); ++i) {
            EXPECT_TRUE(same(parts.parts()[i], c.parts[i])) << i << ": " << shown(parts.parts()[i]);
        }
    }
}

// More parts than places: each joins the part it grows least, and every
// pixel added stays inside a part.
TEST(DrawnParts, PartsBeyondTheirPlacesJoinTheNearestAndStayCovered) {
    host::DrawnParts drawn;
    drawn.add({});
    EXPECT_TRUE(drawn.empty());
    std::vector<Rect> added;
    for (int i = 0; i < host::kDrawnPartsMax; ++i) added.push_back({i * 100, 0, 10, 10});
    added.push_back({700, 500, 10, 10});  // below the last
    added.push_back({302, 12, 10, 10});  // beside the fourth
    for (const Rect& r : added) drawn.add(r);
    ASSERT_EQ(drawn.parts().size(), static_cast<size_t>(host::kDrawnPartsMax));
    for (const Rect& r : added) {
        bool covered = false;
        for (const Rect& part : drawn.parts()) {
            covered = covered || (part.contains({r.x, r.y}) && part.contains({r.x + r.width - 1, r.y + r.height - 1}));
        }
        EXPECT_TRUE(covered) << shown(r);
    }
    EXPECT_TRUE(same(drawn.bounds(), Rect{0, 0, 710, 510})) << shown(drawn.bounds());
    // The one beside the fourth part grew only that one.
    EXPECT_TRUE(same(drawn.parts()[3], Rect{300, 0, 12, 22})) << shown(drawn.parts()[3]);
}

}  // namespace
