// Memory names: the 16-character cut, a forced terminator, and the playback
// labels rebuilt in label mode 0 only.
#include "memories/memory_names.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "../programmer/programmer_test_rig.h"
#include "memories/memories.h"
#include "memories/memory_index.h"
#include "memories/memory_list.h"
#include "playback/playback_wing.h"
#include "runtime/console_flags.h"

namespace {

class MemoryNames : public programmer_test::DemoRig {};

std::string wing(int line) { return playback::wing_lcd_texts[static_cast<size_t>(line)].data(); }

TEST_F(MemoryNames, NamesAreCutAtSixteenAndAlwaysTerminated) {
    ASSERT_TRUE(memories::set_memory_name(5, "SIXTEEN CHARS OK"));
    EXPECT_EQ(memories::memory_name(5), "SIXTEEN CHARS OK");
    ASSERT_TRUE(memories::set_memory_name(5, "SEVENTEEN CHARS!!"));
    EXPECT_EQ(memories::memory_name(5), "SEVENTEEN CHARS!");
    // A text without its terminator within reach is read no further than 16.
    char unterminated[24];
    std::memset(unterminated, 'X', sizeof unterminated);
    ASSERT_TRUE(memories::set_memory_name(6, unterminated));
    EXPECT_EQ(memories::memory_name(6), std::string(16, 'X'));
    for (const int16_t m : {int16_t{0}, int16_t{4001}, int16_t{-1}}) EXPECT_FALSE(memories::set_memory_name(m, "A"));
    EXPECT_FALSE(memories::set_memory_name(5, nullptr));
}

TEST_F(MemoryNames, PlaybackLabelsFollowInLabelModeZeroOnly) {
    playback::playback_table[11].memory = 5;  // on the wing: line 1
    playback::playback_table[12].memory = 6;
    const std::string line2 = wing(2);
    ASSERT_TRUE(memories::set_memory_name(5, ""));
    EXPECT_EQ(wing(1), "11 NO NAME (MEM   5)");
    ASSERT_TRUE(memories::set_memory_name(5, "BLUE WASH"));
    EXPECT_EQ(wing(1), "11 BLUE WASH");
    EXPECT_EQ(wing(2), line2) << "playback 12 runs another memory";
    runtime::mode_flags |= 1u << 5;  // label mode 1
    ASSERT_TRUE(memories::set_memory_name(5, "RED WASH"));
    EXPECT_EQ(wing(1), "11 BLUE WASH");
    EXPECT_EQ(memories::memory_name(5), "RED WASH");
}

// A rename draws the memory's cell only when its page of the list is shown:
// memory 75 (page 2) renamed under page 1 leaves memory 5's cell alone.
TEST_F(MemoryNames, ARenameDrawsItsCellOnlyOnItsOwnPage) {
    memories::current_memory = 3;
    memories::memory_list_page = 1;
    memories::draw_memory_list(1);
    auto screen = [this] {
        std::vector<uint8_t> out;
        for (int y = 105; y <= 479; ++y) {
            for (int x = 229; x <= 639; ++x) out.push_back(rig_.pixel(x, y));
        }
        return out;
    };
    const std::vector<uint8_t> page1 = screen();
    ASSERT_TRUE(memories::set_memory_name(75, "ABC"));
    EXPECT_TRUE(screen() == page1) << "another page's memory drawn into this page";
    ASSERT_TRUE(memories::set_memory_name(5, "ABC"));
    EXPECT_TRUE(screen() != page1) << "memory 5's own cell shows its name";
}

}  // namespace
