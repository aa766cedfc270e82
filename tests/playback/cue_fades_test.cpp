// The point-cue fades on the demo rig: the GO turning a point memory into
// fade records, the three phase machines, the linked cue at the end of a
// HOLD, the whole-cue follow, the progress bars, tracking and the dark
// premove. The show time is set by hand and the engine is called on the
// test's thread while the console waits.
//
// Demo rig records used: fixture 1 (SPOT16) pan 1 (fine 2), tilt 3 (fine
// 4), focus 9, intensity 14 (its dimmer); fixture 11 (DIMMER, no PAN)
// intensity 145.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <string>
#include <new>
#include <vector>

#include "../programmer/programmer_test_rig.h"
#include "datafiles/cue_memory_file.h"
#include "datafiles/record_files.h"
#include "memcheck/memcheck.h"
#include "memories/memory_store.h"
#include "platform/card_bus.h"
#include "platform/cd_drive.h"
#include "platform/work_steps.h"
#include "playback/cue_fades.h"
#include "playback/cue_tables.h"
#include "playback/cue_tracking.h"
#include "playback/key_groups.h"
#include "playback/sequence_engine.h"
#include "playback/sequence_programming.h"
#include "programmer/effect_macros.h"
#include "programmer/function_belts.h"
#include "programmer/programmer_values.h"
#include "runtime/config_records.h"
#include "runtime/console_flags.h"
#include "runtime/console_state.h"
#include "runtime/fixture_tables.h"
#include "runtime/key_codes.h"
#include "runtime/main_loop.h"
#include "runtime/show_tables.h"
#include "runtime/step_log.h"
#include "runtime/timers.h"
#include "sync/cd_requests.h"
#include "sync/sync_services.h"
#include "sync/timecode_clock.h"
#include "sync/timecode_player.h"
#include "setup/setup_data.h"
#include "sync/timecode_clock.h"
#include "sync/timecode_lists.h"
#include "sync/timecode_play.h"
#include "ui/fader_widget.h"
#include "ui/helpers.h"
#include "ui/memory_access.h"
#include "ui/message_line.h"

namespace {

using datafiles::MemoryItem;
using runtime::CueFadeRecord;
using Items = std::vector<MemoryItem>;

constexpr int16_t kPan = 1;
constexpr int16_t kPanFine = 2;
constexpr int16_t kTilt = 3;
constexpr int16_t kFocus = 9;
constexpr int16_t kIntensity = 14;
constexpr int16_t kDimmer11 = 145;
constexpr uint32_t kEndless = runtime::kEndlessTime_ms;
constexpr uint16_t kInf = playback::kEndlessTenths;
constexpr uint32_t kGo = 100'000;  // the show time of the GOs

MemoryItem value(int r, int v) { return {0, static_cast<uint16_t>(r), static_cast<uint16_t>(v)}; }
MemoryItem generator(int r, int p, int v) {
    return {static_cast<uint8_t>(10 * p), static_cast<uint16_t>(r), static_cast<uint16_t>(v)};
}
MemoryItem figure(int f, int k, int v) {
    return {static_cast<uint8_t>(100 + 10 * (k - 1)), static_cast<uint16_t>(f), static_cast<uint16_t>(v)};
}
// Time kind 201..215 of record r, tenths.
MemoryItem time_item(int r, int kind, int tenths) {
    return {static_cast<uint8_t>(kind), static_cast<uint16_t>(r), static_cast<uint16_t>(tenths)};
}

// DELAY IN, FADE IN, DELAY OUT, FADE OUT, HOLD in tenths.
struct Times {
    uint16_t delay_in = 0, fade_in = 0, delay_out = kInf, fade_out = 0, hold = kInf;
};

CueFadeRecord& channel(int r) { return runtime::cue_fade_records.channels[r]; }
CueFadeRecord& sub(int j) { return runtime::cue_fade_records.sub_channels[j]; }
CueFadeRecord& extra(int e) { return runtime::cue_fade_records.extras[e]; }
runtime::SequenceStepBuffer& fade_images() { return runtime::sequence_step_buffers[5]; }
runtime::SequenceStepBuffer& go_images() { return runtime::sequence_step_buffers[6]; }
int sub_of(int r, int p) { return (r - 1) * 6 + p; }
int extra_of(int f, int k) { return (f - 1) * 10 + k; }

bool same_record(const CueFadeRecord& a, const CueFadeRecord& b) {
    return a.state == b.state && a.phase_base == b.phase_base && a.running_cue == b.running_cue &&
           a.pending_cue == b.pending_cue && a.pending_start == b.pending_start &&
           a.running_fade_mode == b.running_fade_mode && a.running_delay_in == b.running_delay_in &&
           a.running_fade_in == b.running_fade_in && a.running_delay_out == b.running_delay_out &&
           a.running_fade_out == b.running_fade_out && a.hold_end == b.hold_end &&
           a.pending_fade_mode == b.pending_fade_mode && a.pending_delay_in == b.pending_delay_in &&
           a.pending_fade_in == b.pending_fade_in && a.pending_delay_out == b.pending_delay_out &&
           a.pending_fade_out == b.pending_fade_out && a.hold == b.hold && a.linked_cue == b.linked_cue;
}

class CueFades : public programmer_test::DemoRig {
protected:
    void SetUp() override {
        DemoRig::SetUp();
        runtime::mode_flags |= runtime::MODE_CUE_TIMING;
        runtime::show_time_frozen = 0;
        idle_point_cue_source();
        playback::last_pointcue_started = -1;
        playback::pointcue_follow_cue = 0;
        set_page_settings(0, 0);
        runtime::show_time = kGo;
        runtime::clear_step_log();
    }
    void TearDown() override {
        for (int m : memories_) {
            MemoryItem*& list = datafiles::memcue_items[static_cast<size_t>(m)];
            if (list != nullptr) memcheck::mc_free_at(list, __FILE__, __LINE__);
            list = nullptr;
            datafiles::memcue_index[static_cast<size_t>(m)].count = 0;
        }
    }

    // Every fade record idle and the point-cue images empty, as a fresh show.
    static void idle_point_cue_source() {
        CueFadeRecord idle;
        idle.running_delay_out = kEndless;
        std::fill_n(runtime::cue_fade_records.channels, runtime::kShowRecords + 1, idle);
        std::fill_n(runtime::cue_fade_records.sub_channels, runtime::kShowGeneratorBytes + 1, idle);
        std::fill_n(runtime::cue_fade_records.extras, runtime::kShowFigureBytes + 1, idle);
        for (int s : {5, 6}) {
            runtime::SequenceStepBuffer& b = runtime::sequence_step_buffers[static_cast<size_t>(s)];
            std::fill_n(b.previous_values, runtime::kShowRecords + 1, uint16_t{0});
            std::fill_n(b.current_values, runtime::kShowRecords + 1, runtime::kValueNotSet);
            std::fill_n(b.previous_generators, runtime::kShowGeneratorBytes + 1, uint8_t{0});
            std::fill_n(b.current_generators, runtime::kShowGeneratorBytes + 1, runtime::kByteNotSet);
            std::fill_n(b.previous_figures, runtime::kShowFigureBytes + 1, uint8_t{0});
            std::fill_n(b.current_figures, runtime::kShowFigureBytes + 1, runtime::kByteNotSet);
        }
    }

    // Tracing and preparation of page 1: 0 global, 1 on, 2 off (global off).
    static void set_page_settings(uint8_t tracing, uint8_t preparation) {
        setup::setup_data.set_u8(setup::kSetupCuePageTracing, tracing);
        setup::setup_data.set_u8(setup::kSetupCuePagePreparation, preparation);
        setup::setup_data.set_u8(setup::kSetupAutotrace, 0);
        setup::setup_data.set_u8(setup::kSetupAutoprepare, 0);
    }

    void set_cue_memory(int16_t m, const Items& items) {
        MemoryItem*& list = datafiles::memcue_items[static_cast<size_t>(m)];
        if (list != nullptr) memcheck::mc_free_at(list, __FILE__, __LINE__);
        list = static_cast<MemoryItem*>(memcheck::mc_malloc_at(items.size() * sizeof(MemoryItem), __FILE__, __LINE__));
        ASSERT_NE(list, nullptr);
        std::copy(items.begin(), items.end(), list);
        datafiles::memcue_index[static_cast<size_t>(m)].count = static_cast<int32_t>(items.size());
        memories_.push_back(m);
    }

    // Slot's point cue runs cue memory m (m = slot) holding items.
    playback::PointcueRecord& program_point(int slot, const Items& items, Times t = {}, uint8_t fade_mode = 1,
                                            int16_t linked = 0, uint8_t link_mode = 0) {
        const auto m = static_cast<int16_t>(slot);
        set_cue_memory(m, items);
        playback::PointcueRecord*& entry = playback::cue_pointcue_table[static_cast<size_t>(slot)];
        if (entry == nullptr) {
            void* block = runtime::show_table_allocator(sizeof(playback::PointcueRecord), __FILE__, __LINE__);
            entry = new (block) playback::PointcueRecord{};
        }
        playback::PointcueRecord& r = *entry;
        r.flags = playback::CUE_RECORD_IN_CUE;
        r.point_memory = m;
        r.fade_mode = fade_mode;
        r.link_mode = link_mode;
        r.linked_cue = linked;
        r.delay_in = t.delay_in;
        r.fade_in = t.fade_in;
        r.delay_out = t.delay_out;
        r.fade_out = t.fade_out;
        r.hold = t.hold;
        playback::update_cue_programmed_flag(static_cast<int16_t>(slot));
        return r;
    }

    static void go(int slot, uint8_t no_follow = 0, uint16_t fade_in = 0) {
        const playback::PointcueRecord* r = playback::programmed_pointcue(slot);
        playback::go_pointcue(r == nullptr ? int16_t{0} : r->point_memory, static_cast<uint16_t>(slot), no_follow,
                              fade_in);
    }
    static int32_t step_at(uint32_t t, int16_t r) {
        runtime::show_time = t;
        return playback::step_pointcue_channel_fade(r);
    }

    std::vector<int16_t> memories_;
};

// --- the phase machines ------------------------------------------------------

TEST_F(CueFades, AChannelRunsItsFivePhasesAndFadesOutToIdle) {
    // DELAY IN 1 s, FADE IN 2 s, DELAY OUT 1 s, FADE OUT 2 s.
    program_point(1, {value(kFocus, 200)}, {10, 20, 10, 20, kInf});
    runtime::layer_values[0][kFocus] = 40;
    go(1);
    EXPECT_EQ(channel(kFocus).state, playback::kFadeStarted);
    EXPECT_EQ(channel(kFocus).pending_start, kGo + 1000);
    EXPECT_EQ(go_images().current_values[kFocus], 200);

    struct Case {
        uint32_t after_ms;
        int32_t position;
        uint8_t state;
    };
    const Case cases[] = {
        {500, 65535, 1},    // before the take-over: the old fade stands (TO unchanged)
        {1000, -1, 1},      // taken over at the end of DELAY IN
        {2000, 32767, 1},   // half of FADE IN
        {3500, 65535, 1},   // DELAY OUT
        {4500, 49152, 1},   // a quarter into FADE OUT
        {6001, -1, 2},      // past the end: complete
        {6002, -1, 3},
        {6003, -1, 0},      // faded out: idle
    };
    for (const Case& c : cases) {
        EXPECT_EQ(step_at(kGo + c.after_ms, kFocus), c.position) << c.after_ms;
        EXPECT_EQ(channel(kFocus).state, c.state) << c.after_ms;
        if (c.after_ms == 1000) {
            EXPECT_EQ(fade_images().previous_values[kFocus], 40);  // FROM: where layer 0 stood
            EXPECT_EQ(fade_images().current_values[kFocus], 200);  // TO: the GO target
            EXPECT_EQ(channel(kFocus).pending_start, 0u);
            EXPECT_EQ(channel(kFocus).running_cue, 1);
        }
    }
}

TEST_F(CueFades, AllTimesZeroTakeOverAndCompleteInTheFirstRun) {
    struct Case {
        uint16_t delay_out;
        int32_t position;
        uint8_t last_state;
    };
    for (const Case& c : {Case{kInf, 65535, 4}, Case{0, -1, 0}}) {
        idle_point_cue_source();
        runtime::show_time = kGo;
        playback::last_pointcue_started = -1;
        program_point(1, {value(kFocus, 77)}, {0, 0, c.delay_out, 0, kInf});
        go(1);
        EXPECT_EQ(step_at(kGo, kFocus), c.position) << c.delay_out;
        EXPECT_EQ(fade_images().current_values[kFocus], 77);
        EXPECT_EQ(channel(kFocus).state, 2);
        step_at(kGo + 1, kFocus);
        step_at(kGo + 2, kFocus);
        EXPECT_EQ(channel(kFocus).state, c.last_state) << c.delay_out;
    }
}

TEST_F(CueFades, AGoAtShowTimeZeroIsStillTakenOver) {
    program_point(1, {value(kFocus, 90)}, {0, 0, kInf, 0, kInf});
    runtime::show_time = 0;
    go(1);
    EXPECT_NE(channel(kFocus).pending_start, 0u);  // 0 would read as nothing pending
    EXPECT_EQ(step_at(1, kFocus), 65535);
    EXPECT_EQ(fade_images().current_values[kFocus], 90);
    EXPECT_EQ(channel(kFocus).pending_start, 0u);
}

// Under a sequence's level a dimmer fades from what the point cue last gave
// it (the merge keeps the sequence's level); a level set by hand or by the
// point cue itself is where its fade starts.
TEST_F(CueFades, ADimmerStartsFromTheValueThePointCueLastGaveItOnlyUnderASequence) {
    struct Case {
        uint16_t source;  // step source that set the level on stage, 0 none
        uint16_t from;
    };
    for (const Case& c : {Case{1, 30}, Case{4, 30}, Case{0, 200}, Case{5, 200}}) {
        SCOPED_TRACE(c.source);
        idle_point_cue_source();
        playback::last_pointcue_started = -1;
        program_point(1, {value(kIntensity, 255), value(kFocus, 10)}, {0, 10, kInf, 0, kInf});
        runtime::layer_values[0][kIntensity] = 200;
        uint16_t& flags = runtime::channel_flags[kIntensity];
        flags = static_cast<uint16_t>((flags & ~runtime::FLAG_STEP_SOURCE) | (c.source << runtime::FLAG_STEP_SOURCE_SHIFT));
        runtime::sequence_dimmer_values[5][kIntensity] = 30;
        runtime::layer_values[0][kFocus] = runtime::kValueNotSet;
        go(1);
        step_at(kGo, kIntensity);
        step_at(kGo, kFocus);
        EXPECT_EQ(fade_images().previous_values[kIntensity], c.from);
        EXPECT_EQ(fade_images().previous_values[kFocus], 0);  // not set counts as 0
    }
}

TEST_F(CueFades, GeneratorAndFigureBytesFadeFromLayerZeroAsChannelsDo) {
    program_point(1, {generator(kFocus, 2, 120), figure(1, 3, 60)}, {0, 20, kInf, 0, kInf});
    runtime::layer_generators[0][sub_of(kFocus, 2)] = 20;
    runtime::layer_figures[0][extra_of(1, 3)] = runtime::kByteNotSet;
    go(1);
    runtime::show_time = kGo;  // the runner takes the fades over at the GO's poll
    EXPECT_EQ(playback::step_pointcue_sub_attribute_fade(sub_of(kFocus, 2)), 0);
    EXPECT_EQ(playback::step_pointcue_extra_fade(extra_of(1, 3)), 0);
    runtime::show_time = kGo + 1000;
    EXPECT_EQ(playback::step_pointcue_sub_attribute_fade(sub_of(kFocus, 2)), 32767);
    EXPECT_EQ(playback::step_pointcue_extra_fade(extra_of(1, 3)), 32767);
    EXPECT_EQ(fade_images().previous_generators[sub_of(kFocus, 2)], 20);
    EXPECT_EQ(fade_images().current_generators[sub_of(kFocus, 2)], 120);
    EXPECT_EQ(fade_images().previous_figures[extra_of(1, 3)], 0);
    EXPECT_EQ(fade_images().current_figures[extra_of(1, 3)], 60);
    runtime::show_time = kGo + 2001;
    for (int i = 0; i < 3; ++i) {
        playback::step_pointcue_sub_attribute_fade(sub_of(kFocus, 2));
        playback::step_pointcue_extra_fade(extra_of(1, 3));
    }
    EXPECT_EQ(sub(sub_of(kFocus, 2)).state, playback::kFadeStanding);
    EXPECT_EQ(extra(extra_of(1, 3)).state, playback::kFadeStanding);
}

TEST_F(CueFades, ACoarseRecordCarriesItsFinePartner) {
    program_point(1, {value(kPan, 128), value(kPanFine, 64)}, {0, 10, kInf, 0, kInf});
    runtime::layer_values[0][kPanFine] = 9;
    go(1);
    EXPECT_EQ(channel(kPanFine).state, playback::kFadeStarted);
    EXPECT_EQ(go_images().current_values[kPanFine], 64);
    step_at(kGo, kPan);
    EXPECT_EQ(fade_images().current_values[kPanFine], 64);
    EXPECT_EQ(fade_images().previous_values[kPanFine], 9);
    step_at(kGo + 1001, kPan);
    EXPECT_EQ(channel(kPan).state, 2);
    EXPECT_EQ(channel(kPanFine).state, 2);  // the state change goes to the fine half
}

TEST_F(CueFades, AtTheEndOfHoldTheLinkedCueLoadsTheElement) {
    // Slot 1 holds focus at 100 for 2 s, then slot 2 takes it to 200 in 1 s.
    program_point(1, {value(kFocus, 100)}, {0, 0, kInf, 0, 20}, 1, 2);
    program_point(2, {value(kFocus, 200), time_item(kFocus, 202, 10)}, {0, 50, kInf, 0, kInf}, 2);
    go(1);
    EXPECT_EQ(channel(kFocus).linked_cue, 2);
    EXPECT_EQ(channel(kFocus).hold_end, kGo + 2000);
    for (uint32_t t = kGo; t <= kGo + 1999; t += 500) step_at(t, kFocus);
    EXPECT_EQ(channel(kFocus).state, 3);  // complete, but a link is pending: it does not end
    EXPECT_EQ(go_images().current_values[kFocus], 100);

    step_at(kGo + 2000, kFocus);
    EXPECT_EQ(channel(kFocus).linked_cue, 0);
    EXPECT_EQ(channel(kFocus).state, playback::kFadeStarted);
    EXPECT_EQ(channel(kFocus).pending_cue, 2);
    EXPECT_EQ(channel(kFocus).pending_fade_mode, 2);
    EXPECT_EQ(channel(kFocus).pending_fade_in, 1000u);  // its own time item, not the cue's 5 s
    EXPECT_EQ(go_images().current_values[kFocus], 200);
    step_at(kGo + 2000, kFocus);  // the next poll takes it over
    EXPECT_EQ(step_at(kGo + 2500, kFocus), 32767);
    EXPECT_EQ(fade_images().current_values[kFocus], 200);
}

TEST_F(CueFades, ALinkedCueWithEndlessHoldEndsTheChain) {
    program_point(1, {value(kFocus, 100)}, {0, 0, kInf, 0, 10}, 1, 2);
    program_point(2, {value(kFocus, 200)}, {0, 0, kInf, 0, kInf}, 1, 1);  // links back, but holds for ever
    go(1);
    for (uint32_t t = kGo; t <= kGo + 5000; t += 100) step_at(t, kFocus);
    EXPECT_EQ(channel(kFocus).pending_cue, 2);
    EXPECT_EQ(channel(kFocus).state, playback::kFadeStanding);
    EXPECT_EQ(fade_images().current_values[kFocus], 200);
}

// --- GO ---------------------------------------------------------------------

TEST_F(CueFades, EachElementTakesTheTimesOfItsGroup) {
    // Record 1 is fixture 1's PAN record: group 0 times pan, group 1 tilt,
    // group 2 the figure bytes; focus has its own group 0 and, for its
    // generator bytes, group 1. The DIMMER fixture has no PAN function.
    program_point(1,
                  {value(kPan, 1), value(kTilt, 2), value(kFocus, 3), generator(kFocus, 1, 4), figure(1, 1, 5),
                   figure(11, 1, 6), time_item(kPan, 202, 11), time_item(kPan, 207, 22), time_item(kPan, 212, 33),
                   time_item(kFocus, 202, 44), time_item(kFocus, 207, 55), time_item(kTilt, 202, 66)},
                  {0, 77, kInf, 0, kInf});
    go(1);
    EXPECT_EQ(channel(kPan).pending_fade_in, 1100u);
    EXPECT_EQ(channel(kTilt).pending_fade_in, 2200u);  // not its own record's 6.6 s
    EXPECT_EQ(channel(kFocus).pending_fade_in, 4400u);
    EXPECT_EQ(sub(sub_of(kFocus, 1)).pending_fade_in, 5500u);
    EXPECT_EQ(extra(extra_of(1, 1)).pending_fade_in, 3300u);
    EXPECT_EQ(extra(extra_of(11, 1)).pending_fade_in, 7700u);  // the point cue's own
    EXPECT_EQ(channel(kDimmer11).state, playback::kFadeIdle);  // not in the memory

    // A fade-in override replaces every FADE IN, the memory's own included.
    idle_point_cue_source();
    go(1, 0, 150);
    for (const CueFadeRecord* r : {&channel(kPan), &channel(kTilt), &channel(kFocus), &sub(sub_of(kFocus, 1)),
                                   &extra(extra_of(1, 1)), &extra(extra_of(11, 1))}) {
        EXPECT_EQ(r->pending_fade_in, 15000u);
    }
}

TEST_F(CueFades, TheGoSetsThePendingBlockHoldAndLink) {
    program_point(1, {value(kFocus, 50), generator(kFocus, 1, 7), figure(1, 2, 8)}, {5, 10, 20, 30, 40}, 3, 700);
    runtime::sequence_thresholds[5][kFocus] = 9;
    go(1);
    const CueFadeRecord& r = channel(kFocus);
    EXPECT_EQ(r.pending_fade_mode, 3);
    EXPECT_EQ(r.pending_start, kGo + 500);
    EXPECT_EQ(r.pending_delay_in, 500u);
    EXPECT_EQ(r.pending_fade_in, 1000u);
    EXPECT_EQ(r.pending_delay_out, 2000u);
    EXPECT_EQ(r.pending_fade_out, 3000u);
    EXPECT_EQ(r.hold, 4000u);
    EXPECT_EQ(r.hold_end, kGo + 4000);
    EXPECT_EQ(r.pending_cue, 1);
    for (const CueFadeRecord* e : {&channel(kFocus), &sub(sub_of(kFocus, 1)), &extra(extra_of(1, 2))}) {
        EXPECT_EQ(e->linked_cue, 700);
    }
    EXPECT_EQ(playback::last_pointcue_started, 1);
    EXPECT_EQ(runtime::sequence_thresholds[5][kFocus], 0);

    // With no_follow (the whole cue follows instead) no element links.
    idle_point_cue_source();
    go(1, 1);
    for (const CueFadeRecord* e : {&channel(kFocus), &sub(sub_of(kFocus, 1)), &extra(extra_of(1, 2))}) {
        EXPECT_EQ(e->linked_cue, 0);
    }
    EXPECT_EQ(channel(kFocus).hold, kEndless);
}

TEST_F(CueFades, AnUnchangedElementKeepsWhatItShows) {
    program_point(1, {value(kFocus, 50), value(kTilt, 60)}, {0, 20, kInf, 0, kInf});
    go(1);
    for (uint32_t t = kGo; t <= kGo + 2003; ++t) {
        step_at(t, kFocus);
        step_at(t, kTilt);
    }
    ASSERT_EQ(channel(kFocus).state, playback::kFadeStanding);
    // The next GO changes tilt only.
    program_point(2, {value(kFocus, 50), value(kTilt, 61)}, {0, 20, kInf, 0, kInf});
    runtime::show_time = kGo + 5000;
    go(2);
    EXPECT_EQ(channel(kFocus).state, playback::kFadeStanding);
    EXPECT_EQ(channel(kFocus).pending_start, 0u);
    EXPECT_EQ(channel(kTilt).state, playback::kFadeStarted);
    EXPECT_EQ(channel(kTilt).pending_start, kGo + 5000);
}

TEST_F(CueFades, WithCueTimingOffNothingIsSetUp) {
    program_point(1, {value(kFocus, 50)});
    runtime::mode_flags &= ~runtime::MODE_CUE_TIMING;
    go(1);
    EXPECT_EQ(channel(kFocus).state, playback::kFadeIdle);
    EXPECT_EQ(playback::last_pointcue_started, 1);
}

TEST_F(CueFades, ResetLeavesWhatThePointCueGaveStandingAndTheRestIdle) {
    program_point(1, {value(kFocus, 50), generator(kDimmer11, 6, 9), figure(12, 10, 4)}, {0, 100, kInf, 0, 10}, 1, 2,
                  1);
    program_point(2, {value(kTilt, 60)}, {10, 0, kInf, 0, kInf});
    playback::start_cue_fade(1, 0);
    ASSERT_NE(playback::pointcue_follow_cue, 0);
    runtime::show_time = kGo;
    step_at(kGo, kFocus);  // focus fades, its TO set
    playback::step_pointcue_sub_attribute_fade(sub_of(kDimmer11, 6));
    playback::step_pointcue_extra_fade(extra_of(12, 10));
    go(2);  // tilt waits for its take-over
    channel(kDimmer11).state = playback::kFadeDone1;  // a state without a value
    playback::reset_cue_fades();
    EXPECT_EQ(playback::pointcue_follow_cue, 0);
    EXPECT_EQ(channel(kFocus).state, playback::kFadeStanding);
    EXPECT_EQ(sub(sub_of(kDimmer11, 6)).state, playback::kFadeStanding);
    EXPECT_EQ(extra(extra_of(12, 10)).state, playback::kFadeStanding);
    EXPECT_EQ(channel(kTilt).state, playback::kFadeStanding);
    EXPECT_EQ(channel(kDimmer11).state, playback::kFadeIdle);
    EXPECT_EQ(channel(kIntensity).state, playback::kFadeIdle);
}

TEST_F(CueFades, AfterAResetTheProgrammerStillReachesTheStage) {
    playback::reset_cue_fades();
    runtime::layer_values[0][kFocus] = 0;
    programmer::set_function_value(kFocus, 123);
    EXPECT_EQ(runtime::layer_values[0][kFocus], 123);
}

// --- the cue fade start and the follow -----------------------------------------

TEST_F(CueFades, TheCueFadeStartArmsTheWholeCueFollowOnlyForGlobalLinks) {
    struct Case {
        uint8_t link_mode;
        uint16_t hold;
        int16_t linked;
        uint16_t follow;
    };
    const Case cases[] = {
        {1, 50, 11, 11},   // GLOBAL CUE LINKED with a finite HOLD
        {0, 50, 11, 0},    // LINK ONLY DEFINED CHANNELS: the elements link
        {1, kInf, 11, 0},  // an endless HOLD never follows
        {1, 50, 0, 0},     // nothing linked
    };
    for (const Case& c : cases) {
        idle_point_cue_source();
        program_point(1, {value(kFocus, 50)}, {0, 0, kInf, 0, c.hold}, 1, c.linked, c.link_mode);
        playback::pointcue_follow_cue = 99;
        playback::start_cue_fade(1, 0);
        EXPECT_EQ(playback::pointcue_follow_cue, c.follow) << int{c.link_mode} << " " << c.hold;
        if (c.follow != 0) {
            EXPECT_EQ(playback::pointcue_follow_time, kGo + 5000);
        }
        // The elements link unless the whole cue follows.
        EXPECT_EQ(channel(kFocus).linked_cue, c.follow != 0 ? 0 : c.linked);
    }
    // A slot without a point cue disarms the follow and leaves the fades.
    playback::start_cue_fade(5, 0);
    EXPECT_EQ(playback::pointcue_follow_cue, 0);
    EXPECT_EQ(playback::last_pointcue_started, 1);
}

TEST_F(CueFades, TheCueFadeStartShowsTheTimesWithTheFadeInOverride) {
    program_point(1, {value(kFocus, 50)}, {3, 40, 5, 6, 7});
    struct Case {
        uint16_t fade_in;
        uint32_t shown;
        uint32_t element_ms;
    };
    for (const Case& c : {Case{0, 40, 4000}, Case{1, 0, 100}, Case{150, 150, 15000}}) {
        idle_point_cue_source();
        playback::cue_fade_phase = 10;
        playback::start_cue_fade(1, c.fade_in);
        EXPECT_EQ(playback::cue_progress_state.start_ms, kGo);
        EXPECT_EQ(playback::cue_progress_state.times_tenths, (std::array<uint32_t, 5>{3, c.shown, 5, 6, 7}));
        EXPECT_EQ(playback::current_cue_times, (std::array<int32_t, 5>{3, 40, 5, 6, 7}));  // the record's own
        EXPECT_EQ(playback::cue_fade_phase, 0);
        EXPECT_EQ(channel(kFocus).pending_fade_in, c.element_ms) << c.fade_in;
    }
}

TEST_F(CueFades, TheFollowRunsItsCueOnceWhenDueAndNotBlind) {
    program_point(1, {value(kFocus, 50)}, {0, 0, kInf, 0, 20}, 1, 11, 1);
    program_point(11, {value(kFocus, 80)});
    playback::start_cue_fade(1, 0);
    runtime::show_time = kGo + 1999;
    playback::follow_linked_cue();
    EXPECT_EQ(playback::last_pointcue_started, 1);
    runtime::show_time = kGo + 2000;
    runtime::run_flags |= runtime::RUN_BLIND;
    playback::follow_linked_cue();
    EXPECT_EQ(playback::last_pointcue_started, 1);
    runtime::run_flags &= ~runtime::RUN_BLIND;
    playback::follow_linked_cue();
    EXPECT_EQ(playback::current_cue_slot(), 11);
    EXPECT_EQ(playback::last_pointcue_started, 11);
    EXPECT_EQ(go_images().current_values[kFocus], 80);

    // Without cue timing the cue runs no cue fade: the follow still runs once only.
    program_point(12, {value(kFocus, 90)}, {0, 0, kInf, 0, 10}, 1, 21, 1);
    playback::start_cue_fade(12, 0);
    runtime::mode_flags &= ~runtime::MODE_CUE_TIMING;
    runtime::show_time = kGo + 3000;
    playback::follow_linked_cue();
    EXPECT_EQ(playback::current_cue_slot(), 21);
    EXPECT_EQ(playback::pointcue_follow_cue, 0);
}

// --- the progress bars ---------------------------------------------------------

int16_t bar_level(int i) {
    const ui::FaderWidget& w = ui::cue_fader_widgets[static_cast<size_t>(i)];
    return w.shown != 0 ? w.level : w.saved_level;
}
int16_t bar_colour(int i) {
    const ui::FaderWidget& w = ui::cue_fader_widgets[static_cast<size_t>(i)];
    return w.shown != 0 ? w.label_background_colour : w.saved_label_background_colour;
}

TEST_F(CueFades, TheProgressBarsFollowThePhasesOfTheExecutedCue) {
    // DELAY IN 1 s, FADE IN 2 s, DELAY OUT 1 s, FADE OUT 2 s, HOLD 8 s.
    program_point(1, {value(kFocus, 50)}, {10, 20, 10, 20, 80});
    playback::start_cue_fade(1, 0);
    struct Case {
        uint32_t after_ms;
        std::array<int16_t, 5> levels;
        uint8_t phase;
        int16_t running;  // the bar coloured 1 (0 none of the first four)
    };
    const Case cases[] = {
        {500, {37, 0, 0, 0, 4}, 0, 1},
        {2000, {75, 37, 0, 0, 18}, 1, 2},
        {3500, {75, 75, 37, 0, 32}, 2, 3},
        {6001, {75, 75, 75, 75, 56}, 5, 0},  // two bars end in one pass
        {8001, {75, 75, 75, 75, 75}, 10, 0},
    };
    for (const Case& c : cases) {
        runtime::show_time = kGo + c.after_ms;
        playback::run_cue_fades();
        playback::run_cue_fades();  // the colours follow the phase on the next pass
        for (int i = 1; i <= 5; ++i) EXPECT_EQ(bar_level(i), c.levels[static_cast<size_t>(i - 1)]) << c.after_ms << " bar " << i;
        EXPECT_EQ(playback::cue_fade_phase, c.phase) << c.after_ms;
        for (int i = 1; i <= 4; ++i) EXPECT_EQ(bar_colour(i), i == c.running ? 1 : 8) << c.after_ms << " bar " << i;
        EXPECT_EQ(bar_colour(5), c.phase == 10 ? 8 : 1) << c.after_ms;
    }
}

TEST_F(CueFades, AFrozenShowTimeKeepsTheBarsAndAnEndlessHoldLeavesBarFiveEmpty) {
    program_point(1, {value(kFocus, 50)}, {0, 20, kInf, 0, kInf});
    playback::start_cue_fade(1, 0);
    runtime::show_time = kGo + 1000;
    playback::run_cue_fades();
    ASSERT_EQ(bar_level(2), 37);
    runtime::show_time_frozen = 1;
    runtime::show_time = kGo + 1500;
    playback::run_cue_fades();
    EXPECT_EQ(bar_level(2), 37);
    runtime::show_time_frozen = 0;
    runtime::show_time = kGo + 2001;
    playback::run_cue_fades();
    EXPECT_EQ(bar_level(2), 75);
    EXPECT_EQ(bar_level(3), 0);
    EXPECT_EQ(bar_level(5), 0);
    EXPECT_EQ(playback::cue_fade_phase, 10);
}

TEST_F(CueFades, TheCueFadeStartReleasesAFrozenShowTime) {
    program_point(1, {value(kFocus, 50)});
    runtime::show_time_frozen = 1;
    playback::start_cue_fade(1, 0);
    EXPECT_EQ(runtime::show_time_frozen, 0);
}

// --- from the stage through the console ----------------------------------------

// A level the operator set by hand is on stage; the cue that brings the dimmer
// up fades from that level, not from the nothing the point cue gave it before.
TEST_F(CueFades, ACueAfterAManualLevelFadesFromTheLevelOnStage) {
    using namespace runtime::keys;
    const int slot = playback::cue_slot_of(1, 2, 1);
    program_point(slot, {value(kIntensity, 100)}, {0, 20, kInf, 0, kInf});
    runtime::programmer_values[kIntensity] = 60;
    programmer::set_function_value(kIntensity, 60);
    rig_.run_ms(50);
    ASSERT_EQ(rig_.dmx(1, 14), 60);
    rig_.press(KEY_CLEAR);
    rig_.press(KEY_CLEAR);
    rig_.run_ms(50);
    ASSERT_EQ(rig_.dmx(1, 14), 60) << "clearing the programmer leaves the level on stage";

    rig_.press(KEY_CUE);
    rig_.run_ms(50);
    rig_.hold(runtime::fixture_key(2), 20);  // cue 2
    std::vector<int> seen;
    for (int t = 0; t < 24; ++t) {
        seen.push_back(rig_.dmx(1, 14));
        rig_.run_ms(100);
    }
    rig_.release(runtime::fixture_key(2), 20);
    seen.push_back(rig_.dmx(1, 14));
    ASSERT_EQ(playback::current_cue_slot(), slot);
    EXPECT_EQ(*std::min_element(seen.begin(), seen.end()), 60) << "no dip below the level on stage";
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end())) << "the level only rises";
    EXPECT_EQ(seen.back(), 100);
    EXPECT_NEAR(seen[10], 80, 3) << "halfway through the 2 s FADE IN";
}

// The host runs the show's work once a DMX frame, each frame from the show
// time the work before it measured; the rig does so with a pass a frame
// long. A GO on the cue screen of a cue that brings the dimmer from 0 to
// full in 2 s: the first frame computed after the GO already carries the
// fade (not its start level for a whole frame). The pass that took the key
// ran no work (input waited), so that first frame carries the two frames
// since the show time was measured; each frame after it steps a frame's
// worth, 255 * 23 / 2000 = 2.9 levels, and the fade takes its 2 s.
TEST_F(CueFades, WithTheWorkOnceAFrameTheFirstFrameAfterAGoCarriesTheFade) {
    constexpr uint32_t kFrame = platform::kDmxFramePeriodMs;
    program_point(playback::cue_slot_of(1, 1, 1), {value(kIntensity, 255)}, {0, 20, kInf, 0, kInf});
    rig_.press(runtime::keys::KEY_CUE);
    ASSERT_EQ(rig_.dmx(1, kIntensity), 0);
    rig_.set_tick_ms(kFrame);
    rig_.hold(runtime::fixture_key(1));  // cue 1
    // Back at the pass after the one that took the GO, before its work.
    ASSERT_TRUE(rig_.run_until([] { return channel(kIntensity).pending_start != 0; }, 50 * kFrame));
    ASSERT_EQ(rig_.dmx(1, kIntensity), 0);
    std::vector<int> frames;  // the level of each frame from the GO on
    while (frames.size() < 200 && (frames.empty() || frames.back() < 255)) {
        rig_.run_ms(kFrame);
        frames.push_back(rig_.dmx(1, kIntensity));
    }
    rig_.release(runtime::fixture_key(1), kFrame);
    ASSERT_GE(frames.size(), 2u);
    EXPECT_GE(frames[0], 2) << "the first frame after the GO shows the fade moving";
    EXPECT_LE(frames[0], 6) << "by no more than the two frames since the show time was measured";
    for (size_t i = 1; i + 1 < frames.size(); ++i) {
        EXPECT_GE(frames[i] - frames[i - 1], 2) << "frame " << i;
        EXPECT_LE(frames[i] - frames[i - 1], 4) << "frame " << i;
    }
    // The GO's own pass and the frames after it.
    EXPECT_NEAR(static_cast<double>((frames.size() + 1) * kFrame), 2000.0, kFrame) << "the fade takes its 2 s";
}

// FREEZE held with CUE in a running fade, once a frame's work: the stage
// holds the last level it showed (not the one a frame before), and FREEZE
// with CUE again goes on from it to full. No frame from the GO to the end of
// the fade shows a level below the frame before it.
TEST_F(CueFades, AFrozenFadeHoldsTheLastFrameItShowedAndGoesOnFromIt) {
    constexpr uint32_t kFrame = platform::kDmxFramePeriodMs;
    struct Case {
        uint16_t fade_tenths;
        uint32_t freeze_after_ms;  // from the GO
    };
    const Case cases[] = {{4, 120}, {4, 200}, {20, 200}, {20, 1000}};
    rig_.press(runtime::keys::KEY_CUE);
    rig_.set_tick_ms(kFrame);
    for (const Case& c : cases) {
        SCOPED_TRACE("fade " + std::to_string(c.fade_tenths) + " tenths, frozen after " +
                     std::to_string(c.freeze_after_ms) + " ms");
        program_point(playback::cue_slot_of(1, 1, 1), {value(kIntensity, 0)}, {0, 0, kInf, 0, kInf});
        program_point(playback::cue_slot_of(1, 2, 1), {value(kIntensity, 255)}, {0, c.fade_tenths, kInf, 0, kInf});
        rig_.press(runtime::fixture_key(1), kFrame);  // cue 1: the dimmer at 0
        rig_.run_ms(4 * kFrame);
        ASSERT_EQ(rig_.dmx(1, kIntensity), 0);
        std::vector<int> frames;  // the level after each frame from the GO on
        const auto run_frames = [&](uint32_t length_ms) {
            for (uint32_t t = 0; t < length_ms; t += kFrame) {
                rig_.run_ms(kFrame);
                frames.push_back(rig_.dmx(1, kIntensity));
            }
        };
        const auto toggle_freeze = [&] {
            rig_.hold(runtime::keys::KEY_FREEZE);
            run_frames(3 * kFrame);
            rig_.hold(runtime::keys::KEY_CUE);
            run_frames(3 * kFrame);
            rig_.release(runtime::keys::KEY_CUE);
            run_frames(3 * kFrame);
            rig_.release(runtime::keys::KEY_FREEZE);
            run_frames(3 * kFrame);
        };
        rig_.hold(runtime::fixture_key(2));  // cue 2: the dimmer up
        run_frames(kFrame);
        rig_.release(runtime::fixture_key(2));
        run_frames(c.freeze_after_ms - 4 * kFrame);  // CUE goes down at the moment
        toggle_freeze();
        ASSERT_EQ(runtime::show_time_frozen, 1);
        const size_t frozen_from = frames.size();
        run_frames(1500);
        const int held = frames[frozen_from];
        EXPECT_GT(held, 0);
        EXPECT_LT(held, 255);
        for (size_t i = frozen_from; i < frames.size(); ++i) EXPECT_EQ(frames[i], held) << "frame " << i << " frozen";
        toggle_freeze();
        ASSERT_EQ(runtime::show_time_frozen, 0);
        run_frames(c.fade_tenths * 100 + 10 * kFrame);
        EXPECT_EQ(frames.back(), 255);
        for (size_t i = 1; i < frames.size(); ++i) {
            EXPECT_GE(frames[i], frames[i - 1]) << "frame " << i << " of " << ::testing::PrintToString(frames);
        }
    }
}

// The show speed changed with CUE held in a 4 s fade, once a frame's work:
// from the frame the change is taken on, the fade goes on from the level it
// showed at the new speed. No level stands more than 2 frames (at 50 % a
// level lasts 1.4 frames), none goes back, and the 10 frames after the
// change rise by what 10 frames at the new speed give. The speed is set with
// the trackerball before the GO; the change is SELECT FUNCTIONS (100 %) or a
// roll of the ball, or both in turn.
TEST_F(CueFades, AChangeOfShowSpeedGoesOnFromTheLevelShownAtTheNewSpeed) {
    constexpr uint32_t kFrame = platform::kDmxFramePeriodMs;
    constexpr int kFadeMs = 4000;
    struct Case {
        int16_t from;
        bool normal_speed_key;  // SELECT FUNCTIONS under CUE
        int ball_dy;            // then a roll of the ball, 0 none
        int16_t to;
    };
    const Case cases[] = {
        {200, true, 0, 100},  {500, true, 0, 100},  {1000, true, 0, 100},
        {1000, true, 50, 50}, {100, false, -200, 300}, {500, false, 100, 400},
    };
    rig_.press(runtime::keys::KEY_CUE);
    rig_.set_tick_ms(kFrame);
    // As the host paces it: each pass is a frame whose work runs however
    // much input waits (a held CUE's key reads among it).
    rig_.machine().show_work_paced = true;
    std::vector<int> frames;  // the level after each frame
    int16_t watched_speed = -1;
    size_t change = 0;  // the last frame at the old speed: the next one's work takes the new
    const auto run_frames = [&](uint32_t count) {
        for (uint32_t i = 0; i < count; ++i) {
            rig_.run_ms(kFrame);
            frames.push_back(rig_.dmx(1, kIntensity));
            if (watched_speed >= 0 && change == 0 && runtime::show_speed_effective != watched_speed) {
                change = frames.size() - 1;
            }
        }
    };
    const auto hold_cue = [&](uint32_t frames_before) {
        run_frames(frames_before);
        rig_.hold(runtime::keys::KEY_CUE);
        run_frames(2);
    };
    const auto release_cue = [&] {
        rig_.release(runtime::keys::KEY_CUE);
        run_frames(2);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.from) + " % to " + std::to_string(c.to) + " %");
        program_point(playback::cue_slot_of(1, 1, 1), {value(kIntensity, 0)}, {0, 0, kInf, 0, kInf});
        program_point(playback::cue_slot_of(1, 2, 1), {value(kIntensity, 255)}, {0, kFadeMs / 100, kInf, 0, kInf});
        hold_cue(10);  // no second press of CUE within the double-press time
        rig_.press(runtime::keys::KEY_SELECT_FUNCTIONS, kFrame);
        while (runtime::show_speed < c.from) {
            rig_.move_trackerball(0, -std::min(100, c.from - runtime::show_speed));
            run_frames(3);
        }
        release_cue();
        ASSERT_EQ(runtime::show_speed, c.from);
        rig_.press(runtime::fixture_key(1), kFrame);  // cue 1: the dimmer at 0
        run_frames(4);
        ASSERT_EQ(rig_.dmx(1, kIntensity), 0);

        frames.clear();
        rig_.hold(runtime::fixture_key(2));  // cue 2: the dimmer up
        run_frames(1);
        rig_.release(runtime::fixture_key(2));
        while (frames.back() < 100 && frames.size() < 400) run_frames(1);
        hold_cue(2);
        watched_speed = c.from;
        change = 0;
        if (c.normal_speed_key) {
            rig_.hold(runtime::keys::KEY_SELECT_FUNCTIONS);
            run_frames(1);
            rig_.release(runtime::keys::KEY_SELECT_FUNCTIONS);
            run_frames(1);
        }
        if (c.ball_dy != 0) {
            rig_.move_trackerball(0, c.ball_dy);
            run_frames(3);
        }
        release_cue();
        watched_speed = -1;
        ASSERT_EQ(runtime::show_speed, c.to);
        ASSERT_NE(change, 0u);
        ASSERT_GT(frames[change], 0);
        const size_t end = change + 10;
        while (frames.size() <= end) run_frames(1);
        ASSERT_LT(frames[end], 255) << ::testing::PrintToString(frames);
        const double per_frame = 255.0 * kFrame / kFadeMs * c.to / 100.0;
        EXPECT_NEAR(frames[end] - frames[change], 10 * per_frame, 3.0)
            << "from frame " << change << " of " << ::testing::PrintToString(frames);
        run_frames(kFadeMs / kFrame * 100 / c.to + 10);
        EXPECT_EQ(frames.back(), 255);
        EXPECT_TRUE(std::is_sorted(frames.begin(), frames.end())) << ::testing::PrintToString(frames);
        int standing = 1;
        int longest = 1;  // the most frames a level below full stood
        for (size_t i = 1; i < frames.size(); ++i) {
            standing = frames[i] == frames[i - 1] && frames[i] < 255 ? standing + 1 : 1;
            longest = std::max(longest, standing);
        }
        EXPECT_LE(longest, 2) << "change after frame " << change << " of " << ::testing::PrintToString(frames);
        // Back to 100 % for the next case.
        hold_cue(10);
        rig_.press(runtime::keys::KEY_SELECT_FUNCTIONS, kFrame);
        release_cue();
    }
}

// A long command's steps, each as long as a frame: the show's work runs in
// each (as the host runs it where the frame's time has come), and the level
// of fixture 1's INTENSITY after each step is noted.
std::vector<int> levels_between_steps;

void frame_long_step(void* context) {
    auto& rig = *static_cast<rig::Rig*>(context);
    rig.machine().advance_ms(platform::kDmxFramePeriodMs);
    runtime::run_show_work_in_delay();
    levels_between_steps.push_back(rig.dmx(1, kIntensity));
}

// PLAY on a long list out of time order, while cue 1 fades the dimmer up
// over 2 s: the sort before playing goes step by step, and the fade steps
// on between its steps, a frame's worth each (not held until the sort is
// done and then jumping); the list plays sorted.
TEST_F(CueFades, TheFadeStepsOnWhilePlaySortsALongListOutOfOrder) {
    constexpr uint32_t kFrame = platform::kDmxFramePeriodMs;
    constexpr int32_t kEvents = 60'000;
    program_point(playback::cue_slot_of(1, 1, 1), {value(kIntensity, 255)}, {0, 20, kInf, 0, kInf});
    rig_.press(runtime::keys::KEY_CUE);
    rig_.set_tick_ms(kFrame);
    rig_.hold(runtime::fixture_key(1));  // cue 1
    rig_.run_ms(5 * kFrame);
    rig_.release(runtime::fixture_key(1), kFrame);
    const int level_before = rig_.dmx(1, kIntensity);
    ASSERT_GT(level_before, 0);
    ASSERT_LT(level_before, 100);

    synchro::timecode_source = synchro::kTimecodeSourcePcTimer;
    synchro::timecode_list.count = 0;
    ASSERT_TRUE(synchro::reserve_timecode_events(kEvents));
    for (int32_t i = 1; i <= kEvents; ++i) {
        synchro::TimecodeEvent& event = synchro::timecode_event(i);
        event = synchro::TimecodeEvent{};
        event.time = kEvents - i;
        synchro::set_event_text(event, "M 1");
    }
    synchro::timecode_list.count = kEvents;
    levels_between_steps.clear();
    struct StepHookSet {
        ~StepHookSet() { platform::set_step_hook(nullptr, nullptr); }
    } hook_set;
    platform::set_step_hook(&frame_long_step, &rig_);
    bool done = false;
    int32_t cursor = 1;
    int16_t row = 1;
    int16_t column = 1;
    rig_.at(0, [&] {
        runtime::option_flags |= runtime::OPT_TIMECODE_SCREEN;
        synchro::run_timecode_play(cursor, row, column, 0);
        done = true;
    });
    ASSERT_TRUE(rig_.run_until([] { return !levels_between_steps.empty(); }, 10 * kFrame));
    rig_.run_ms(10 * kFrame);  // past the prompt's beep
    platform::set_step_hook(nullptr, nullptr);
    rig_.press(runtime::keys::KEY_ESC);
    ASSERT_TRUE(rig_.run_until([&] { return done; }, 2000));

    ASSERT_GE(levels_between_steps.size(), 20u) << "the sort ran in steps";
    EXPECT_GT(levels_between_steps[0], level_before);
    for (size_t i = 1; i < levels_between_steps.size(); ++i) {
        EXPECT_GE(levels_between_steps[i] - levels_between_steps[i - 1], 2) << "step " << i;
        EXPECT_LE(levels_between_steps[i] - levels_between_steps[i - 1], 4) << "step " << i;
    }
    for (int32_t i = 1; i <= kEvents; ++i) {
        ASSERT_EQ(synchro::timecode_event(i).time, i - 1) << "event " << i;
    }
}

// The same GO, watched on the cue screen: after each frame, the FADE IN bar
// as drawn (its height in pixels) and the dimmer's level in that frame tell
// of the same point in the fade (the bar is 75 pixels for the whole fade,
// the level 255), not the bar a frame behind the stage.
TEST_F(CueFades, AfterEachFrameTheFadeInBarShowsWhereTheFrameFadedTo) {
    constexpr uint32_t kFrame = platform::kDmxFramePeriodMs;
    constexpr double kFade_ms = 2000.0;
    program_point(playback::cue_slot_of(1, 1, 1), {value(kIntensity, 255)}, {0, 20, kInf, 0, kInf});
    rig_.press(runtime::keys::KEY_CUE);
    const ui::FaderWidget& bar = ui::cue_fader_widgets[2];
    ASSERT_EQ(bar.shown, 1) << "the cue screen shows its progress bars";
    // The bar's height as drawn: the rows of its colour up from its foot
    // (level L fills L + 1 rows; level 0 none).
    const auto drawn_level = [&] {
        const int column = bar.x + bar.width - 1;
        int rows = 0;
        while (rows < bar.height - 1 && rig_.pixel(column, bar.y + bar.height - 1 - rows) == bar.bar_colour) ++rows;
        return rows == 0 ? 0 : rows - 1;
    };
    rig_.set_tick_ms(kFrame);
    rig_.hold(runtime::fixture_key(1));  // cue 1
    ASSERT_TRUE(rig_.run_until([] { return channel(kIntensity).pending_start != 0; }, 50 * kFrame));
    int frames = 0;
    for (int level = 0; level < 255 && frames < 200; ++frames) {
        rig_.run_ms(kFrame);
        level = rig_.dmx(1, kIntensity);
        const int shown = drawn_level();
        // The fade's time each tells of (the level within one step of its
        // rounding either way), and whether the two overlap.
        const double level_from = (level - 1) * kFade_ms / 255, level_to = (level + 2) * kFade_ms / 255;
        const double bar_from = shown * kFade_ms / playback::kFullBar;
        const double bar_to = shown == playback::kFullBar ? kFade_ms : (shown + 1) * kFade_ms / playback::kFullBar;
        EXPECT_TRUE(bar_from < level_to && level_from < bar_to)
            << "frame " << frames << ": level " << level << " (" << level_from << ".." << level_to << " ms), bar "
            << shown << " (" << bar_from << ".." << bar_to << " ms)";
    }
    rig_.release(runtime::fixture_key(1), kFrame);
    EXPECT_EQ(drawn_level(), playback::kFullBar) << "the bar full when the fade is";
    EXPECT_GT(frames, 50) << "the fade was watched frame by frame";
}

// Cue 1 gives fixture 1's dimmer 200, cue 2 gives it 100, both with a 2 s
// FADE IN. On cue 1 the operator sets the level by hand under live edit, the
// way it was reported (LIVE EDIT, fixture 1, INTENSITY, EDIT VALUE 60, Enter,
// LIVE EDIT off) or with the belt, then goes to cue 2: the dimmer fades from
// the level on stage to 100, never dipping below it nor jumping.
class ManualLevelThenCue : public CueFades {
protected:
    void SetUp() override {
        CueFades::SetUp();
        runtime::mode_flags &= ~runtime::MODE_PERCENT;
        program_point(playback::cue_slot_of(1, 1, 1), {value(kIntensity, 200)}, {0, 20, kInf, 0, kInf});
        program_point(playback::cue_slot_of(1, 2, 1), {value(kIntensity, 100)}, {0, 20, kInf, 0, kInf});
        rig_.press(runtime::keys::KEY_CUE);
        rig_.press(runtime::fixture_key(1));  // cue 1
        rig_.run_ms(2500);
        ASSERT_EQ(rig_.dmx(1, kIntensity), 200);
        rig_.press(runtime::keys::KEY_BANK_DOWN);  // the fixture page back: fixture keys select fixtures
        ASSERT_EQ(runtime::mode_flags & runtime::MODE_CUE_SCREEN, 0u);
    }
    // CUE, cue 2: the dimmer each 100 ms over 2.5 s.
    std::vector<int> go_to_cue_2() {
        rig_.press(runtime::keys::KEY_CUE);
        rig_.hold(runtime::fixture_key(2), 20);
        std::vector<int> seen;
        for (int t = 0; t < 25; ++t) {
            seen.push_back(rig_.dmx(1, kIntensity));
            rig_.run_ms(100);
        }
        rig_.release(runtime::fixture_key(2), 20);
        seen.push_back(rig_.dmx(1, kIntensity));
        EXPECT_EQ(playback::current_cue_slot(), playback::cue_slot_of(1, 2, 1));
        return seen;
    }
    void type_level_under_live_edit() {
        using namespace runtime::keys;
        rig_.press(KEY_LIVE_EDIT);
        rig_.press(runtime::fixture_key(1));
        rig_.press(runtime::fader_key(kIntensity));
        rig_.press(KEY_EDIT_VALUE);
        rig_.press(runtime::digit_key(6));
        rig_.press(runtime::digit_key(0));
        rig_.press(KEY_ENTER);
        rig_.run_ms(50);
    }
};

TEST_F(ManualLevelThenCue, ATypedLevelUnderLiveEditIsWhereTheNextCueFadesFrom) {
    type_level_under_live_edit();
    ASSERT_EQ(rig_.dmx(1, kIntensity), 60);
    rig_.press(runtime::keys::KEY_LIVE_EDIT);  // off: the level stays on stage
    rig_.run_ms(200);
    ASSERT_EQ(rig_.dmx(1, kIntensity), 60);
    const std::vector<int> seen = go_to_cue_2();
    EXPECT_EQ(*std::min_element(seen.begin(), seen.end()), 60) << "no dip below the level on stage";
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end())) << "the level only rises";
    EXPECT_NEAR(seen[10], 80, 3) << "halfway through the 2 s FADE IN from 60";
    EXPECT_EQ(seen.back(), 100);
}

TEST_F(ManualLevelThenCue, ABeltMoveUnderLiveEditIsWhereTheNextCueFadesFrom) {
    using namespace runtime::keys;
    rig_.press(KEY_LIVE_EDIT);
    rig_.press(runtime::fixture_key(1));
    rig_.press(runtime::fader_key(kIntensity));
    rig_.set_function_belt(kIntensity, 0, 150);  // the INTENSITY fader's belt
    rig_.set_function_belt(kIntensity, 1, programmer::kBeltMoved);
    rig_.run_ms(50);
    const int level = rig_.dmx(1, kIntensity);
    ASSERT_EQ(level, 150) << "the belt moved the level on stage";
    rig_.press(KEY_LIVE_EDIT);
    rig_.run_ms(200);
    ASSERT_EQ(rig_.dmx(1, kIntensity), level);
    const std::vector<int> seen = go_to_cue_2();
    EXPECT_EQ(seen.front(), level);
    EXPECT_EQ(seen.back(), 100);
    const auto [lo, hi] = std::minmax_element(seen.begin(), seen.end());
    EXPECT_EQ(*lo, std::min(level, 100)) << "no dip below the level on stage";
    EXPECT_EQ(*hi, std::max(level, 100)) << "no jump above it";
    if (level < 100) EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    else EXPECT_TRUE(std::is_sorted(seen.rbegin(), seen.rend()));
    EXPECT_NEAR(seen[10], (level + 100) / 2, 3) << "halfway through the 2 s FADE IN";
}

// Live edit still on at the GO: the hand-set level holds the stage; turned
// off, the level stays until the next cue, which fades from it.
TEST_F(ManualLevelThenCue, LiveEditOnThroughAGoKeepsTheLevelUntilTheNextCue) {
    type_level_under_live_edit();
    rig_.press(runtime::keys::KEY_CUE);
    rig_.hold(runtime::fixture_key(2), 20);
    rig_.run_ms(2500);
    rig_.release(runtime::fixture_key(2), 20);
    EXPECT_EQ(rig_.dmx(1, kIntensity), 60) << "the hand-set level holds while live edit is on";
    rig_.press(runtime::keys::KEY_LIVE_EDIT);
    rig_.run_ms(200);
    EXPECT_EQ(rig_.dmx(1, kIntensity), 60);
    rig_.press(runtime::keys::KEY_CUE);
    rig_.hold(runtime::fixture_key(1), 20);  // back to cue 1: 60 up to 200
    std::vector<int> seen;
    for (int t = 0; t < 25; ++t) {
        seen.push_back(rig_.dmx(1, kIntensity));
        rig_.run_ms(100);
    }
    rig_.release(runtime::fixture_key(1), 20);
    EXPECT_NEAR(seen.front(), 60, 2) << "from the level on stage";
    EXPECT_GE(*std::min_element(seen.begin(), seen.end()), 60);
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    EXPECT_NEAR(seen[10], 130, 4);
    EXPECT_EQ(rig_.dmx(1, kIntensity), 200);
}

// Going back a cue. Cue 1 gives fixture 1's dimmer 200, cue 2 also gives
// fixture 11's dimmer (universe 2 address 57) full; both fade in over 2 s.
// Back at cue 1 through the cue key on the cue screen or a MIDI Show Control
// GO: with tracing on the look is the one cue 1 has when the page is played
// from its start (fixture 11 dark, as after a restart); with tracing off a
// cue changes only what it defines, so fixture 11 stays as cue 2 left it.
class BackToCue : public CueFades {
protected:
    static constexpr int kDimmer11Address = 57;
    void fit_hardware() override { rig_.machine().sync.fit(); }
    void SetUp() override {
        CueFades::SetUp();
        if (HasFatalFailure()) return;
        program_point(playback::cue_slot_of(1, 1, 1), {value(kIntensity, 200)}, {0, 20, kInf, 0, kInf});
        program_point(playback::cue_slot_of(1, 2, 1), {value(kIntensity, 200), value(kDimmer11, 255)},
                      {0, 20, kInf, 0, kInf});
    }
    void cue_key(int cue) {
        rig_.press(runtime::keys::KEY_CUE);
        rig_.press(runtime::fixture_key(cue));
    }
    void msc_go(const std::string& cue) {
        std::vector<uint8_t> bytes = {0xF0, 0x7F, 0x01, 0x02, 0x01, 0x01};
        bytes.insert(bytes.end(), cue.begin(), cue.end());
        bytes.push_back(0xF7);
        rig_.machine().sync.feed_midi_bytes(bytes);
    }
    // Cue 1, then cue 2, each faded in; then back to cue 1 by `back`: the
    // dimmer of fixture 11 each 250 ms over 2.5 s.
    std::vector<int> forward_then_back(const std::function<void()>& back) {
        cue_key(1);
        rig_.run_ms(2500);
        cue_key(2);
        rig_.run_ms(2500);
        EXPECT_EQ(rig_.dmx(2, kDimmer11Address), 255);
        back();
        std::vector<int> seen;
        for (int t = 0; t <= 10; ++t) {
            rig_.run_ms(250);
            seen.push_back(rig_.dmx(2, kDimmer11Address));
        }
        EXPECT_EQ(playback::current_cue_slot(), playback::cue_slot_of(1, 1, 1));
        EXPECT_EQ(rig_.dmx(1, kIntensity), 200);
        return seen;
    }
};

TEST_F(BackToCue, WithTracingOnCueOneLooksAsItDoesFromTheStartOnEitherPath) {
    set_page_settings(1, 0);
    const std::vector<std::pair<const char*, std::function<void()>>> paths = {
        {"cue key", [this] { cue_key(1); }},
        {"MIDI Show Control GO 1", [this] { msc_go("1"); }},
    };
    for (const auto& [name, back] : paths) {
        SCOPED_TRACE(name);
        const std::vector<int> seen = forward_then_back(back);
        EXPECT_TRUE(std::is_sorted(seen.rbegin(), seen.rend())) << "fixture 11 fades down";
        EXPECT_GT(seen[3], 90) << "mid-way through the tracked 2 s fade";
        EXPECT_LT(seen[3], 165) << "mid-way through the tracked 2 s fade";
        EXPECT_EQ(seen.back(), 0) << "dark, as cue 1 is after a restart";
    }
}

TEST_F(BackToCue, WithTracingOffACueChangesOnlyWhatItDefines) {
    set_page_settings(2, 0);
    for (const std::function<void()>& back : {std::function<void()>([this] { cue_key(1); }),
                                              std::function<void()>([this] { msc_go("1"); })}) {
        const std::vector<int> seen = forward_then_back(back);
        EXPECT_EQ(*std::min_element(seen.begin(), seen.end()), 255);
    }
}

// The walk from the page's first cue takes back only what a later cue of the
// page set: a level a cue of another page left standing stays.
TEST_F(BackToCue, WhatACueOfAnotherPageSetStays) {
    set_page_settings(1, 0);
    setup::setup_data.set_u8(setup::kSetupCuePageTracing + 1, 1);
    program_point(playback::cue_slot_of(2, 1, 1), {value(kDimmer11, 255)}, {0, 0, kInf, 0, kInf});
    go(playback::cue_slot_of(2, 1, 1));
    rig_.run_ms(100);
    ASSERT_EQ(rig_.dmx(2, kDimmer11Address), 255);
    go(playback::cue_slot_of(1, 1, 1));
    rig_.run_ms(2500);
    EXPECT_EQ(rig_.dmx(1, kIntensity), 200);
    EXPECT_EQ(rig_.dmx(2, kDimmer11Address), 255) << "page 2's cue left it standing";
}

// A sequence stopped mid-crossfade gives the stage back to the cue: the
// channels it was moving return to the levels the standing cue gives them.
// Fixture 11's dimmer is at
// universe 2 address 57.
class SequenceStop : public CueFades {
protected:
    static constexpr int kDimmer11Address = 57;

    // Sequence A: one memory, focus 10 and the dimmer full, crossfaded over
    // 2 s; started, then stopped by its start/stop key after 1 s.
    void run_sequence_and_stop_it_halfway() {
        start_sequence();
        rig_.run_ms(1000);
        const int focus = rig_.dmx(1, kFocus);
        const int dimmer = rig_.dmx(2, kDimmer11Address);
        ASSERT_GT(focus, 20) << "mid-crossfade";
        ASSERT_LT(focus, 90) << "mid-crossfade";
        ASSERT_GT(dimmer, 110) << "the sequence's dimmer is above the cue's";
        ASSERT_LT(dimmer, 245);
        rig_.press(run_key(), 10);  // without an end memory the stop request stops it at once
        rig_.run_ms(100);
        ASSERT_EQ(playback::sequence_run_state(playback::sequence_table[1]), 0);
    }
    static int16_t run_key() { return runtime::sequence_key(1, runtime::SequenceKey::run); }
    void start_sequence() {
        std::vector<uint16_t> values(runtime::kShowRecords + 1, runtime::kValueNotSet);
        values[kFocus] = 10;
        values[kDimmer11] = 255;
        ASSERT_TRUE(memories::pack_memory(101, values.data(), nullptr, nullptr, nullptr, nullptr));
        playback::SequenceRecord& a = playback::sequence_table[1];
        a = playback::SequenceRecord{};
        a.flags = 1;
        a.loop_memories[1] = 101;
        a.loop_length = 1;
        a.loop_count = playback::kInfiniteLoops;
        a.fade_time = 200;
        a.wait_delay = 100;
        a.mode = static_cast<uint8_t>(playback::kTriggerAutomatic << playback::kSequenceTriggerShift);
        runtime::channel_flags[kFocus] |= runtime::FLAG_FADES;
        runtime::channel_flags[kDimmer11] |= runtime::FLAG_FADES;
        rig_.press(run_key(), 10);
    }
};

TEST_F(SequenceStop, MidCrossfadeTheStageReturnsToTheCuesLevels) {
    program_point(1, {value(kFocus, 100), value(kDimmer11, 100)}, {0, 0, kInf, 0, kInf});
    go(1);
    rig_.run_ms(50);
    ASSERT_EQ(rig_.dmx(1, kFocus), 100);
    ASSERT_EQ(rig_.dmx(2, kDimmer11Address), 100);
    ASSERT_NO_FATAL_FAILURE(run_sequence_and_stop_it_halfway());
    EXPECT_EQ(rig_.dmx(1, kFocus), 100);
    EXPECT_EQ(rig_.dmx(2, kDimmer11Address), 100);
    rig_.run_ms(1000);
    EXPECT_EQ(rig_.dmx(1, kFocus), 100) << "and stays there";
    EXPECT_EQ(rig_.dmx(2, kDimmer11Address), 100);
}

// Stopping writes nothing to the stage: a dimmer only the sequence gave keeps
// the level it had when the sequence stopped, until another source takes it.
TEST_F(SequenceStop, ADimmerOnlyTheSequenceGaveKeepsItsLevelUntilAnotherSourceTakesIt) {
    program_point(1, {value(kFocus, 100)}, {0, 0, kInf, 0, kInf});
    program_point(2, {value(kDimmer11, 30)}, {0, 0, kInf, 0, kInf});
    go(1);
    rig_.run_ms(50);
    ASSERT_EQ(rig_.dmx(2, kDimmer11Address), 0);
    ASSERT_NO_FATAL_FAILURE(run_sequence_and_stop_it_halfway());
    EXPECT_EQ(rig_.dmx(1, kFocus), 100);
    const int stopped_at = rig_.dmx(2, kDimmer11Address);
    EXPECT_GT(stopped_at, 110) << "where the crossfade stood";
    EXPECT_LT(stopped_at, 250);
    rig_.run_ms(1000);
    EXPECT_EQ(rig_.dmx(2, kDimmer11Address), stopped_at) << "nothing closes it";
    go(2);
    rig_.run_ms(50);
    EXPECT_EQ(rig_.dmx(2, kDimmer11Address), 30) << "the next cue takes the channel";
}

// A running sequence whose current step leaves a dimmer undefined holds it
// at the level it last gave: when another sequence that set the dimmer higher
// stops, the stage gets that level back rather than the closed value.
// While a sequence runs, the programmer's edits are held back from the stage
// unless live edit is on: ALL with the default values, or an effect macro,
// change nothing on DMX until LIVE EDIT is pressed, and then they do.
TEST_F(SequenceStop, WhileASequenceRunsTheProgrammerReachesTheStageOnlyUnderLiveEdit) {
    using namespace runtime::keys;
    constexpr int kPanAddress = 17;  // fixture 2, not in the sequence
    // ALL, the default values (SELECT FUNCTIONS tapped twice), the demo's
    // CIRCLE SLOW macro.
    const auto all_defaults_and_circle = [this] {
        rig_.press(KEY_ALL);
        rig_.press(KEY_SELECT_FUNCTIONS);
        rig_.press(KEY_SELECT_FUNCTIONS);
        programmer::apply_macro(1);
    };
    start_sequence();
    rig_.run_ms(500);
    const int pan = rig_.dmx(1, kPanAddress);
    all_defaults_and_circle();
    rig_.run_ms(1500);
    EXPECT_EQ(rig_.dmx(1, kPanAddress), pan) << "held back while the sequence runs";
    rig_.press(KEY_LIVE_EDIT);
    all_defaults_and_circle();
    std::vector<int> seen;
    for (int t = 0; t < 20; ++t) {
        rig_.run_ms(100);
        seen.push_back(rig_.dmx(1, kPanAddress));
    }
    const auto [lo, hi] = std::minmax_element(seen.begin(), seen.end());
    EXPECT_GT(*hi - *lo, 10) << "under live edit the circle reaches the stage";
    EXPECT_GT(*lo, 80) << "around the default pan";
    EXPECT_LT(*hi, 176);
    EXPECT_EQ(playback::sequence_run_state(playback::sequence_table[1]), 1);
}

TEST_F(SequenceStop, ADimmerHeldByAnotherRunningSequenceComesBackToItsLevel) {
    std::vector<uint16_t> values(runtime::kShowRecords + 1, runtime::kValueNotSet);
    values[kDimmer11] = 120;
    ASSERT_TRUE(memories::pack_memory(101, values.data(), nullptr, nullptr, nullptr, nullptr));
    values[kDimmer11] = runtime::kValueNotSet;
    values[kFocus] = 50;
    ASSERT_TRUE(memories::pack_memory(103, values.data(), nullptr, nullptr, nullptr, nullptr));
    values[kFocus] = runtime::kValueNotSet;
    values[kDimmer11] = 250;
    ASSERT_TRUE(memories::pack_memory(102, values.data(), nullptr, nullptr, nullptr, nullptr));
    // A: the dimmer at 120, then a step without it, 0.1 s crossfades, 2 s
    // waits. B: the dimmer at 250.
    const auto program = [](int s, std::initializer_list<int16_t> memories, uint16_t wait) {
        playback::SequenceRecord& r = playback::sequence_table[static_cast<size_t>(s)];
        r = playback::SequenceRecord{};
        r.flags = 1;
        int n = 0;
        for (const int16_t m : memories) r.loop_memories[static_cast<size_t>(++n)] = m;
        r.loop_length = static_cast<uint8_t>(n);
        r.loop_count = playback::kInfiniteLoops;
        r.fade_time = 1;
        r.wait_delay = wait;
        r.mode = static_cast<uint8_t>(playback::kTriggerAutomatic << playback::kSequenceTriggerShift);
    };
    program(1, {101, 103}, 20);
    program(2, {102}, 100);
    const int16_t run_a = runtime::sequence_key(1, runtime::SequenceKey::run);
    const int16_t run_b = runtime::sequence_key(2, runtime::SequenceKey::run);
    rig_.press(run_a, 10);
    rig_.run_ms(500);
    ASSERT_EQ(rig_.dmx(2, kDimmer11Address), 120);
    rig_.run_ms(2000);  // A's second step: the dimmer undefined, held at 120
    ASSERT_EQ(rig_.dmx(1, kFocus), 50);
    ASSERT_EQ(rig_.dmx(2, kDimmer11Address), 120);
    rig_.press(run_b, 10);
    rig_.run_ms(400);
    ASSERT_EQ(rig_.dmx(2, kDimmer11Address), 250) << "the highest running sequence";
    rig_.press(run_b, 10);  // without an end memory the stop request stops it at once
    rig_.run_ms(200);
    ASSERT_EQ(playback::sequence_run_state(playback::sequence_table[2]), 0);
    ASSERT_EQ(rig_.dmx(1, kFocus), 50) << "A is still on its second step";
    EXPECT_EQ(rig_.dmx(2, kDimmer11Address), 120);
}

// --- tracking -----------------------------------------------------------------

class Tracking : public CueFades {
protected:
    void SetUp() override {
        CueFades::SetUp();
        // Slot 1 leaves focus at 100, slot 2 fades it out at 150, slot 3 and
        // slot 4 do not touch it.
        program_point(1, {value(kFocus, 100), generator(kFocus, 3, 30), figure(1, 4, 40), value(kTilt, 5)},
                      {0, 0, kInf, 0, 25}, 2, 33);
        program_point(2, {value(kFocus, 150), time_item(kFocus, 203, 50), value(kTilt, 6)});
        program_point(3, {value(kIntensity, 255)});
        program_point(4, {value(kIntensity, 0)});
    }
};

TEST_F(Tracking, AJumpTracksWhatTheEarlierCuesLeftStanding) {
    set_page_settings(1, 0);
    playback::last_pointcue_started = 1;  // the last GO was slot 1: 4 is a jump
    go(4);
    // Slot 2's focus fades out (finite DELAY OUT): not tracked; the walk goes on
    // to slot 1, which is the last GO: focus from there.
    const CueFadeRecord& r = channel(kFocus);
    EXPECT_EQ(go_images().current_values[kFocus], 100);
    EXPECT_EQ(r.state, playback::kFadeStarted);
    EXPECT_EQ(r.pending_cue, 1);
    EXPECT_EQ(r.pending_fade_mode, 2);
    EXPECT_EQ(r.pending_start, kGo);
    EXPECT_EQ(r.pending_delay_in, 0u);
    EXPECT_EQ(r.pending_fade_in, 2000u);
    EXPECT_EQ(r.pending_delay_out, kEndless);
    EXPECT_EQ(r.hold, 2500u);
    EXPECT_EQ(r.hold_end, kGo + 2500);
    EXPECT_EQ(r.linked_cue, 33);
    EXPECT_EQ(go_images().current_values[kTilt], 6);  // slot 2's tilt stands
    EXPECT_EQ(go_images().current_generators[sub_of(kFocus, 3)], 30);
    EXPECT_EQ(sub(sub_of(kFocus, 3)).linked_cue, 33);
    EXPECT_EQ(go_images().current_figures[extra_of(1, 4)], 40);
}

TEST_F(Tracking, WhenTrackingHappensAndWhereItStops) {
    struct Case {
        const char* what;
        uint8_t tracing;
        int16_t last_go;
        int slot;
        uint16_t focus;  // GO target of focus afterwards, 65535 untouched
    };
    const Case cases[] = {
        {"the next point cue in order", 1, 3, 4, 65535},
        {"a jump without tracing", 2, 1, 4, 65535},
        {"a jump never looks past the last GO", 1, 2, 4, 65535},
        {"a jump back tracks from the page's first cue", 1, 4, 3, 100},
        {"the same cue again tracks from the page's first cue", 1, 4, 4, 100},
    };
    for (const Case& c : cases) {
        idle_point_cue_source();
        set_page_settings(c.tracing, 0);
        playback::last_pointcue_started = c.last_go;
        go(c.slot);
        EXPECT_EQ(go_images().current_values[kFocus], c.focus) << c.what;
    }
}

TEST_F(Tracking, NoFollowKeepsTrackedElementsFromLinking) {
    set_page_settings(1, 0);
    playback::last_pointcue_started = 4;
    go(4, 1);
    EXPECT_EQ(channel(kFocus).linked_cue, 0);
    EXPECT_EQ(channel(kFocus).hold, kEndless);
    EXPECT_EQ(sub(sub_of(kFocus, 3)).linked_cue, 0);
}

TEST_F(Tracking, TheWalkOverAllElementsGivesWhatEachElementsOwnWalkGives) {
    // Three more cues so that elements stop at different slots.
    program_point(5, {value(kPan, 70), time_item(kPan, 205, 12), generator(kFocus, 5, 9)});
    program_point(6, {figure(1, 4, 41), figure(2, 1, 3), value(kTilt, 7), time_item(kPan, 208, 1)});
    program_point(7, {value(kIntensity, 1)});
    set_page_settings(1, 0);
    const std::vector<CueFadeRecord> channels(runtime::cue_fade_records.channels,
                                              runtime::cue_fade_records.channels + runtime::kShowRecords + 1);
    const std::vector<CueFadeRecord> subs(runtime::cue_fade_records.sub_channels,
                                          runtime::cue_fade_records.sub_channels + runtime::kShowGeneratorBytes + 1);
    const std::vector<CueFadeRecord> extras(runtime::cue_fade_records.extras,
                                            runtime::cue_fade_records.extras + runtime::kShowFigureBytes + 1);
    playback::last_pointcue_started = 7;
    go(7);  // slot 7 again: the whole page is tracked
    struct Element {
        const char* what;
        CueFadeRecord* record;
        bool (*track)();
        uint16_t target;
        uint16_t (*target_now)();
    };
    const Element elements[] = {
        {"pan", &channel(kPan), [] { return playback::track_channel_value(kPan, 1, 7, 0); }, 70,
         [] { return go_images().current_values[kPan]; }},
        {"tilt (slot 6's fades out: slot 2)", &channel(kTilt), [] { return playback::track_channel_value(kTilt, 1, 7, 0); }, 6,
         [] { return go_images().current_values[kTilt]; }},
        {"focus", &channel(kFocus), [] { return playback::track_channel_value(kFocus, 1, 7, 0); }, 100,
         [] { return go_images().current_values[kFocus]; }},
        {"focus effect 5", &sub(sub_of(kFocus, 5)),
         [] { return playback::track_sub_attribute_value(sub_of(kFocus, 5), 1, 7, 0); }, 9,
         [] { return uint16_t{go_images().current_generators[sub_of(kFocus, 5)]}; }},
        {"figure 1.4", &extra(extra_of(1, 4)), [] { return playback::track_extra_value(1, 4, extra_of(1, 4), 1, 7, 0); },
         41, [] { return uint16_t{go_images().current_figures[extra_of(1, 4)]}; }},
        {"figure 2.1", &extra(extra_of(2, 1)), [] { return playback::track_extra_value(2, 1, extra_of(2, 1), 1, 7, 0); },
         3, [] { return uint16_t{go_images().current_figures[extra_of(2, 1)]}; }},
    };
    std::vector<CueFadeRecord> walked;
    for (const Element& e : elements) {
        EXPECT_EQ(e.target_now(), e.target) << e.what;
        walked.push_back(*e.record);
    }
    // Each element on its own, from the records as they were before the GO.
    std::copy(channels.begin(), channels.end(), runtime::cue_fade_records.channels);
    std::copy(subs.begin(), subs.end(), runtime::cue_fade_records.sub_channels);
    std::copy(extras.begin(), extras.end(), runtime::cue_fade_records.extras);
    for (size_t i = 0; i < std::size(elements); ++i) {
        const Element& e = elements[i];
        ASSERT_TRUE(e.track()) << e.what;
        EXPECT_TRUE(same_record(*e.record, walked[i])) << e.what;
    }
}

TEST_F(Tracking, WithoutMemoryForTheTraceTrackingEndsForThisGo) {
    set_page_settings(1, 0);
    runtime::dark_fixture_list[1].prepared_slot = 3;
    playback::last_pointcue_started = 4;
    ui::release_cue_images();  // no image kept from the start: the trace must allocate one
    ui::unpack_cue_memory(4, 4, 0);  // the work buffers are there; only the trace cache lacks memory
    const runtime::ShowTableAllocator saved = runtime::show_table_allocator;
    runtime::show_table_allocator = [](size_t, const char*, unsigned) -> void* { return nullptr; };
    go(4);
    runtime::show_table_allocator = saved;
    EXPECT_STREQ(ui::last_message_text.data(), "MEMORY TOO LOW TO TRACE!!!");
    EXPECT_EQ(go_images().current_values[kFocus], runtime::kValueNotSet);
    EXPECT_EQ(channel(kIntensity).state, playback::kFadeStarted);  // the memory's own element still goes
    EXPECT_EQ(runtime::dark_fixture_list[1].prepared_slot, 3);     // a GO that did not track
}

// --- the dark premove ---------------------------------------------------------

class Premove : public CueFades {
protected:
    void SetUp() override {
        CueFades::SetUp();
        ASSERT_GE(runtime::dark_fixture_count, 3);
        ASSERT_EQ(runtime::dark_fixture_list[1].dimmer_record, kIntensity);
        // Fixture 1 held dark by the point cue at slot 1.
        channel(kIntensity).state = playback::kFadeStanding;
        runtime::output_base_values[kIntensity] = 0;
        runtime::generator_states[kIntensity].parameters[0] = 0;
        playback::current_cue_page = 1;
        playback::current_cue = 1;
        playback::current_cue_point = 1;
        set_page_settings(0, 1);
    }
    // Polls until entry 1 has been visited n more times.
    static void visit_first(int n) {
        for (int i = 0; i < n; ++i) {
            do {
                playback::premove_dark_fixtures();
            } while (playback::premove_cursor != 1);
        }
    }
};

TEST_F(Premove, EntriesAreVisitedOneAPollInListOrder) {
    std::vector<int> visited;
    for (int i = 0; i < runtime::dark_fixture_count + 2; ++i) {
        playback::premove_dark_fixtures();
        visited.push_back(playback::premove_cursor);
    }
    std::vector<int> expected;
    for (int i = 1; i <= runtime::dark_fixture_count; ++i) expected.push_back(i);
    expected.push_back(1);
    expected.push_back(2);
    EXPECT_EQ(visited, expected);
}

TEST_F(Premove, ADarkFixtureMovesIntoTheNextCueThatOpensIt) {
    program_point(3, {value(kFocus, 10), value(kTilt, 20)});
    program_point(4, {value(kFocus, 11), generator(kFocus, 2, 33), figure(1, 5, 44)});
    program_point(5, {value(kIntensity, 255)});
    program_point(6, {value(kFocus, 99)});  // after the cue that opens it: never taken
    visit_first(1);
    EXPECT_EQ(runtime::dark_fixture_list[1].armed, 1);
    EXPECT_EQ(channel(kFocus).state, playback::kFadeIdle);  // dark on one visit only
    visit_first(1);
    const runtime::DarkFixtureEntry& entry = runtime::dark_fixture_list[1];
    EXPECT_EQ(entry.found_slot, 5);
    EXPECT_EQ(entry.prepared_slot, 1);
    EXPECT_EQ(entry.armed, 0);
    EXPECT_EQ(go_images().current_values[kFocus], 11);  // the last definition up to slot 5
    EXPECT_EQ(go_images().current_values[kTilt], 20);
    EXPECT_EQ(channel(kFocus).pending_fade_in, 2000u);
    EXPECT_EQ(channel(kFocus).hold, kEndless);
    EXPECT_EQ(channel(kFocus).pending_cue, 4);
    EXPECT_EQ(go_images().current_generators[sub_of(kFocus, 2)], 33);
    EXPECT_EQ(sub(sub_of(kFocus, 2)).pending_fade_in, 1000u);
    EXPECT_EQ(go_images().current_figures[extra_of(1, 5)], 44);  // through the pan/tilt records
    EXPECT_EQ(extra(extra_of(1, 5)).pending_fade_in, 1000u);
    EXPECT_EQ(channel(kIntensity).state, playback::kFadeStanding);  // the dimmer itself is left
}

// The fixture stays dark while it moves, so it is prepared again on every
// second visit: the move it got goes on and arrives within its 2 s.
TEST_F(Premove, ThePreparedMoveArrivesInItsTwoSecondsWhileTheFixtureStaysDark) {
    program_point(3, {value(kFocus, 100)});
    program_point(4, {value(kFocus, 200)});
    program_point(5, {value(kIntensity, 255)});
    runtime::layer_values[0][kFocus] = 0;
    visit_first(2);
    ASSERT_EQ(channel(kFocus).pending_cue, 4);
    const uint32_t start = runtime::show_time;
    int32_t position = 0;
    for (uint32_t t = start; t <= start + 2000; t += 10) {
        runtime::show_time = t;
        visit_first(1);
        position = playback::step_pointcue_channel_fade(kFocus);
    }
    EXPECT_EQ(position, 65535);
    EXPECT_EQ(fade_images().previous_values[kFocus], 0) << "the move started once, from where focus stood";
    EXPECT_EQ(fade_images().current_values[kFocus], 200);
    EXPECT_EQ(go_images().current_values[kFocus], 200) << "the latest cue's value, prepared once";
}

TEST_F(Premove, AFixtureNotDarkOnTheSecondVisitIsNotPrepared) {
    program_point(3, {value(kFocus, 10), value(kIntensity, 255)});
    visit_first(1);
    runtime::output_base_values[kIntensity] = 1;
    visit_first(1);
    EXPECT_EQ(runtime::dark_fixture_list[1].armed, 0);
    runtime::output_base_values[kIntensity] = 0;
    visit_first(1);
    EXPECT_EQ(channel(kFocus).state, playback::kFadeIdle);
    EXPECT_EQ(runtime::dark_fixture_list[1].found_slot, 65535);
}

TEST_F(Premove, TheNextOpeningCueIsSoughtOnTheCurrentPageOnly) {
    struct Case {
        const char* what;
        Items items;
        int slot;
        int32_t found;
    };
    const Case cases[] = {
        {"a dimmer value", {value(kIntensity, 1)}, 9, 9},
        {"a dimmer effect", {value(kIntensity, 0), generator(kIntensity, 1, 5)}, 9, 9},
        {"a closed dimmer", {value(kIntensity, 0)}, 9, 65535},
        {"an effect byte of 255 is not set", {generator(kIntensity, 1, 255)}, 9, 65535},
        {"the last cue of the page", {value(kIntensity, 9)}, 700, 700},
        {"the next page", {value(kIntensity, 9)}, 701, 65535},
    };
    for (const Case& c : cases) {
        program_point(c.slot, c.items);
        ui::free_cue_buffers();
        EXPECT_EQ(playback::premove_fixture_to_next_cue(kIntensity, 1), c.found) << c.what;
        playback::cue_pointcue_table[static_cast<size_t>(c.slot)]->flags = 0;
        playback::update_cue_programmed_flag(static_cast<int16_t>(c.slot));
    }
    set_page_settings(0, 2);
    EXPECT_EQ(playback::premove_fixture_to_next_cue(kIntensity, 1), -1);
}

// The disc of a CDROM list ends inside a cue's fade: "CD REACHED END..."
// and its 2 s error tone come from the periodic jobs. The fade steps on frame
// after frame while the tone sounds, and the tone sounds its 2 s.
TEST_F(CueFades, TheDiscsEndInsideAFadeSoundsItsToneWhileTheFadeStepsOn) {
    constexpr uint32_t kFrame = platform::kDmxFramePeriodMs;
    program_point(playback::cue_slot_of(1, 1, 1), {value(kIntensity, 255)}, {0, 30, kInf, 0, kInf});  // 3 s
    rig_.press(runtime::keys::KEY_CUE);
    platform::Machine& m = rig_.machine();
    const std::vector<uint32_t> track_seconds = {3};
    platform::insert_cd(m.cd_drive, platform::audio_disc(track_seconds));
    m.cdrom.handler = &platform::cd_drive_request;
    m.cdrom.handler_context = &m.cd_drive;
    runtime::console_config.set_u8(runtime::kCfgBeeper, 1);
    rig_.set_tick_ms(kFrame);
    rig_.at(0, [] {
        synchro::init_cdrom();
        synchro::timecode_source = synchro::kTimecodeSourceCdrom;
        synchro::timecode_frame_rate = 1;
        synchro::reset_timecode_player();
        synchro::cd_state.current_position = synchro::convert_frames_to_msf(150 + 2 * 75);  // 1 s before its end
        synchro::cd_state.current_track = 1;
        synchro::start_timecode_source();
        synchro::timecode_mode = synchro::kTimecodePlay;
    });
    rig_.hold(runtime::fixture_key(1));  // cue 1: the fade begins
    struct Frame {
        uint64_t at_ms;
        int level;
        bool tone;
    };
    std::vector<Frame> frames;
    while (frames.size() < 3200 / kFrame) {
        rig_.run_ms(kFrame);
        frames.push_back({rig_.now_ms(), rig_.dmx(1, kIntensity), m.speaker.freq_hz == ui::kErrorTone_hz});
    }
    rig_.release(runtime::fixture_key(1), kFrame);
    synchro::timecode_mode = synchro::kTimecodeIdle;

    EXPECT_STREQ(ui::last_message_text.data(), "CD REACHED END...");
    size_t tone_frames = 0;
    for (size_t i = 1; i < frames.size(); ++i) {
        EXPECT_LE(frames[i].at_ms - frames[i - 1].at_ms, kFrame + 1) << "frame " << i << ": the clock stood";
        EXPECT_LE(frames[i].level - frames[i - 1].level, 4) << "frame " << i;
        if (!frames[i].tone || frames[i].level == 255) continue;
        ++tone_frames;
        EXPECT_GT(frames[i].level, frames[i - 1].level) << "frame " << i << ": the fade stood during the tone";
    }
    EXPECT_GE(tone_frames, 2000 / kFrame - 2) << "the tone sounded through the fade's frames";
    const std::vector<platform::Tone> tones = rig_.tones();
    ASSERT_FALSE(tones.empty());
    EXPECT_EQ(tones.back().freq_hz, ui::kErrorTone_hz);
    EXPECT_GE(tones.back().duration_ms, ui::kErrorTone_ms);
    EXPECT_LE(tones.back().duration_ms, ui::kErrorTone_ms + kFrame);
}

}  // namespace
