// Channel values a memory file holds beyond a level (only a damaged or
// foreign file holds one): what the stage shows of them after a start, and
// the start's word on them.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "../setup/demo_rig_files.h"
#include "datafiles/load_report.h"
#include "datafiles/memory_file.h"
#include "datafiles/record_files.h"
#include "memcheck/memcheck.h"
#include "memories/memory_index.h"
#include "rig/clean_start.h"
#include "rig/console.h"
#include "rig/program_dir.h"
#include "rig/rig.h"
#include "playback/output_merge.h"
#include "playback/playback_loading.h"
#include "playback/playback_record.h"
#include "ui/memory_access.h"

namespace {

constexpr uint16_t kFocusRecord = 9;  // the demo's fixture 1: FOCUS on address 9 of universe 1
constexpr int kFocusAddress = 9;

// Memory 1 of the directory's show holds fixture 1's FOCUS at value,
// stored as the console stores a memory.
void store_focus_in_memory_1(const rig::ProgramDir& dir, uint16_t value) {
    rig::reset_global_state();
    rig::Rig rig;
    rig::start_console(rig, dir);
    ASSERT_FALSE(rig.finished());
    datafiles::MemoryItem*& items = memories::memory_items[1];
    if (items != nullptr) memcheck::mc_free_at(items, __FILE__, __LINE__);
    items = static_cast<datafiles::MemoryItem*>(memcheck::mc_malloc_at(sizeof(datafiles::MemoryItem), __FILE__, __LINE__));
    *items = {ui::ITEM_VALUE, kFocusRecord, value};
    memories::memory_index[1].count = 1;
    ASSERT_TRUE(datafiles::save_memory_record(1));
}

TEST(StoredValues, AValueAboveALevelIsLeftOutOfTheStageAndNamedAtTheStart) {
    struct Case {
        uint16_t value;
        int stage;
        std::vector<std::string> reports;
    };
    const Case cases[] = {
        {200, 200, {}},
        {255, 255, {}},
        {256, 0, {"MEM.DAT: MEMORY 1 HOLDS VALUES ABOVE 255, LEFT OUT"}},
        {300, 0, {"MEM.DAT: MEMORY 1 HOLDS VALUES ABOVE 255, LEFT OUT"}},  // a level byte would send 44
        {1000, 0, {"MEM.DAT: MEMORY 1 HOLDS VALUES ABOVE 255, LEFT OUT"}},  // 232
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        rig::ProgramDir dir = rig::ProgramDir::demo();
        setup_test::lay_out_demo_rig(dir);
        store_focus_in_memory_1(dir, c.value);
        rig::reset_global_state();
        rig::Rig rig;
        rig::start_console(rig, dir);
        ASSERT_FALSE(rig.finished());
        // Memory 1 on playback 1, its fader up.
        rig.set_master_fader(1, 255);
        playback::PlaybackRecord record{};
        record.flags = playback::kProgrammed;
        record.memory = 1;
        record.fade_mode = playback::kSnapAll;
        playback::playback_table[playback::kPlaybackEditRecord] = record;
        playback::load_playback_from_record(1);
        rig.set_playback_fader(1, 255);
        rig.run_ms(500);
        EXPECT_EQ(rig.dmx(1, kFocusAddress), c.stage);
        EXPECT_EQ(datafiles::load_reports(), c.reports);
    }
}

}  // namespace
