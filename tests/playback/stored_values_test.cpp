// Channel values a memory, a value preset or a cue memory holds beyond a
// level (only a damaged or foreign file holds one): what the stage shows of
// them after a start, and the start's word on them.
#include <gtest/gtest.h>

#include <cstdint>
#include <new>
#include <string>
#include <vector>

#include "../setup/demo_rig_files.h"
#include "datafiles/cue_files.h"
#include "datafiles/cue_memory_file.h"
#include "datafiles/load_report.h"
#include "datafiles/memory_file.h"
#include "datafiles/preset_file.h"
#include "datafiles/record_files.h"
#include "memcheck/memcheck.h"
#include "memories/memory_index.h"
#include "rig/clean_start.h"
#include "rig/console.h"
#include "rig/program_dir.h"
#include "rig/rig.h"
#include "playback/cue_fades.h"
#include "playback/cue_tables.h"
#include "playback/output_merge.h"
#include "playback/playback_loading.h"
#include "playback/playback_record.h"
#include "ui/memory_access.h"

namespace {

constexpr uint16_t kFocusRecord = 9;  // the demo's fixture 1: FOCUS on address 9 of universe 1
constexpr int kFocusAddress = 9;

constexpr uint16_t kPreset1 = 1001;  // a memory's reference to value preset 1

// Where the value is stored.
enum class Holder { memory, preset, cue_memory };

// A list of one item for items (the clean start frees it).
void put_one_item(datafiles::MemoryItem*& items, datafiles::MemoryItem item) {
    if (items != nullptr) memcheck::mc_free_at(items, __FILE__, __LINE__);
    items = static_cast<datafiles::MemoryItem*>(memcheck::mc_malloc_at(sizeof(datafiles::MemoryItem), __FILE__, __LINE__));
    *items = item;
}

// Memory 1 holds fixture 1's FOCUS at value, stored as the console stores a memory.
void store_focus_in_memory_1(uint16_t value) {
    put_one_item(memories::memory_items[1], {ui::ITEM_VALUE, kFocusRecord, value});
    memories::memory_index[1].count = 1;
    ASSERT_TRUE(datafiles::save_memory_record(1));
}

// Value preset 1 holds FOCUS at value; memory 1 refers to it.
void store_focus_in_preset_1(uint16_t value) {
    auto* table = static_cast<uint16_t*>(datafiles::allocate_preset_table(1));
    ASSERT_NE(table, nullptr);
    table[kFocusRecord] = value;
    ASSERT_TRUE(datafiles::pack_preset_items(1));
    store_focus_in_memory_1(kPreset1);
}

// Cue memory 1 holds FOCUS at value, held by the point cue of cue 1, point 1, page 1.
void store_focus_in_cue_memory_1(uint16_t value) {
    put_one_item(datafiles::memcue_items[1], {ui::ITEM_VALUE, kFocusRecord, value});
    datafiles::memcue_index[1].count = 1;
    ASSERT_TRUE(datafiles::save_memcue_record(1));
    playback::PointcueRecord*& point = playback::cue_pointcue_table[1];
    if (point != nullptr) memcheck::mc_free_at(point, __FILE__, __LINE__);
    void* block = memcheck::mc_malloc_at(sizeof(playback::PointcueRecord), __FILE__, __LINE__);
    point = new (block) playback::PointcueRecord{};
    point->flags = playback::CUE_RECORD_IN_CUE;
    point->point_memory = 1;
    point->hold = playback::kEndlessTenths;
    point->delay_out = playback::kEndlessTenths;
    ASSERT_TRUE(datafiles::save_pointcue_record(1, 1, 1));
}

// The directory's show with the value stored in holder by a console started on it.
void store_focus(const rig::ProgramDir& dir, Holder holder, uint16_t value) {
    rig::reset_global_state();
    rig::Rig rig;
    rig::start_console(rig, dir);
    ASSERT_FALSE(rig.finished());
    switch (holder) {
        case Holder::memory: store_focus_in_memory_1(value); break;
        case Holder::preset: store_focus_in_preset_1(value); break;
        case Holder::cue_memory: store_focus_in_cue_memory_1(value); break;
    }
}

TEST(StoredValues, AValueAboveALevelIsLeftOutOfTheStageAndNamedAtTheStart) {
    struct Case {
        Holder holder;
        uint16_t value;
        int stage;
        std::vector<std::string> reports;
    };
    const Case cases[] = {
        {Holder::memory, 200, 200, {}},
        {Holder::memory, 255, 255, {}},
        {Holder::memory, 256, 0, {"MEM.DAT: MEMORY 1 HOLDS VALUES ABOVE 255, LEFT OUT"}},
        {Holder::memory, 300, 0, {"MEM.DAT: MEMORY 1 HOLDS VALUES ABOVE 255, LEFT OUT"}},  // a level byte would send 44
        {Holder::memory, 1000, 0, {"MEM.DAT: MEMORY 1 HOLDS VALUES ABOVE 255, LEFT OUT"}},  // 232
        {Holder::preset, 255, 255, {}},
        {Holder::preset, 256, 0, {"PRESETS.DAT: PRESET 1 HOLDS VALUES ABOVE 255, LEFT OUT"}},
        {Holder::preset, 1000, 0, {"PRESETS.DAT: PRESET 1 HOLDS VALUES ABOVE 255, LEFT OUT"}},
        {Holder::cue_memory, 255, 255, {}},
        {Holder::cue_memory, 256, 0, {"MEMCUES.DAT: CUE MEMORY 1 HOLDS VALUES ABOVE 255, LEFT OUT"}},
        {Holder::cue_memory, 1000, 0, {"MEMCUES.DAT: CUE MEMORY 1 HOLDS VALUES ABOVE 255, LEFT OUT"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << static_cast<int>(c.holder) << " " << c.value);
        rig::ProgramDir dir = rig::ProgramDir::demo();
        setup_test::lay_out_demo_rig(dir);
        store_focus(dir, c.holder, c.value);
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
        // The cue memory's point cue goes at once.
        if (c.holder == Holder::cue_memory) playback::start_cue_fade(1, 1);
        rig.run_ms(500);
        EXPECT_EQ(rig.dmx(1, kFocusAddress), c.stage);
        EXPECT_EQ(datafiles::load_reports(), c.reports);
    }
}

}  // namespace
