// Timecode list files: save and load round trips, what the loader makes of
// hand-written files, the sort, the remembered list name and lists opened
// by MIDI number.
#include <gtest/gtest.h>

#include "list_helpers.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "datafiles/small_tables.h"
#include "datafiles/whole_files.h"
#include "rig/console.h"
#include "rig/program_dir.h"
#include "rig/rig.h"
#include "runtime/config_records.h"
#include "runtime/console_flags.h"
#include "runtime/console_state.h"
#include "runtime/key_codes.h"
#include "runtime/step_log.h"
#include "sync/commands.h"
#include "sync/list_open.h"
#include "sync/midi_events.h"
#include "sync/sync_services.h"
#include "sync/timecode_clock.h"
#include "sync/timecode_lists.h"
#include "ui/message_line.h"

namespace {

using sync_test::Events;
using sync_test::list;
using sync_test::set_list;

class TimecodeLists : public ::testing::Test {
protected:
    void SetUp() override {
        rig::start_console(rig, dir);
        synchro::timecode_table_editor = sync_test::record_table_editor;
    }

    std::string file(const std::string& name) const { return dir.read_text("data/" + name + ".lst"); }
    void write(const std::string& name, const std::string& text) const { dir.write_text("data/" + name + ".lst", text); }

    rig::Rig rig;
    rig::ProgramDir dir = rig::ProgramDir::demo();
};

TEST_F(TimecodeLists, TheDemoListIsLoadedAtStartAndWrittenBackUnchanged) {
    EXPECT_EQ(runtime::current_list_name, "LOAD");
    EXPECT_EQ(synchro::timecode_source, synchro::kTimecodeSourceCdrom);
    EXPECT_EQ(synchro::timecode_frame_rate, 1);
    ASSERT_EQ(synchro::timecode_list.count, 5);
    const std::string before = file("load");
    ASSERT_TRUE(synchro::save_timecode_list("LOAD"));
    EXPECT_EQ(file("load"), before);
}

TEST_F(TimecodeLists, EverySourceAndRateMakesARoundTrip) {
    const Events events = {{0.0, "C 1 1"}, {1.042, "M 12"}, {61.961, "F 101 00002.500"}, {3599.959, "G 00010.000"},
                           {86400.0, "END"}};
    struct Case {
        uint8_t source, rate;
        const char* header;
        uint8_t rate_after;
    };
    for (const Case& c : {Case{1, 1, "PC-TIMER\r\n24\r\n", 1}, Case{2, 2, "MIDI\r\n25\r\n", 2},
                          Case{3, 3, "SMPTE\r\n30\r\n", 3}, Case{4, 4, "INTERNAL\r\n30D\r\n", 4},
                          Case{5, 2, "MANUAL\r\n25\r\n", 2}, Case{6, 3, "CDROM\r\n75\r\n", 1}}) {
        synchro::timecode_source = c.source;
        synchro::timecode_frame_rate = c.rate;
        set_list(events);
        ASSERT_TRUE(synchro::save_timecode_list("trip"));
        EXPECT_EQ(file("trip").substr(0, std::strlen(c.header)), c.header);
        EXPECT_NE(file("trip").find("T 03599.959\r\nG 00010.000\r\n"), std::string::npos);
        synchro::timecode_source = 1;
        synchro::timecode_frame_rate = 1;
        set_list({});
        ASSERT_TRUE(synchro::load_timecode_list("TRIP"));
        EXPECT_EQ(synchro::timecode_source, c.source);
        EXPECT_EQ(synchro::timecode_frame_rate, c.rate_after);
        EXPECT_EQ(list(), events) << c.header;
    }
    EXPECT_EQ(runtime::current_list_name, "TRIP");
    EXPECT_NE(dir.read_text("bravinox.ini").find("LIST TRIP"), std::string::npos);
}

// A list saved under a new name and the ini file that names it are one
// commit: on a disk that takes the list's new copy but not the new ini, the
// save fails whole, names the ini file, and leaves both files and the name.
TEST_F(TimecodeLists, AnIniFileThatCannotBeWrittenFailsTheSaveWhole) {
    set_list({{0.0, "C 1 1"}, {2.5, "M 12"}, {14.0, "END"}});
    ASSERT_TRUE(synchro::save_timecode_list("first"));
    const std::string ini = dir.read_text("bravinox.ini");
    ASSERT_EQ(ini, "LIST FIRST\r\nAUTOPLAY NO\r\n");
    rig.machine().dos.drive_c_room_bytes = static_cast<int64_t>(file("first").size()) + 5;
    std::string unsaved;
    EXPECT_FALSE(synchro::save_timecode_list("other", unsaved));
    EXPECT_EQ(unsaved, runtime::home_path("bravinox.ini"));
    EXPECT_FALSE(dir.has_file("data/other.lst"));
    EXPECT_FALSE(dir.has_file("data/other.$$$"));
    EXPECT_FALSE(dir.has_file("bravinox.$$$"));
    EXPECT_EQ(dir.read_text("bravinox.ini"), ini);
    EXPECT_EQ(runtime::current_list_name, "FIRST");
    // Without room for the list's copy, the list is named.
    rig.machine().dos.drive_c_room_bytes = 0;
    EXPECT_FALSE(synchro::save_timecode_list("other", unsaved));
    EXPECT_EQ(unsaved, datafiles::data_path("other.lst"));
}

// The ini file held by a link: the save is refused before anything is
// written, and names the ini file, not the list.
TEST_F(TimecodeLists, ALinkedIniFileIsNamedWhenTheSaveIsRefused) {
    namespace fs = std::filesystem;
    set_list({{0.0, "C 1 1"}, {14.0, "END"}});
    const fs::path ini = dir.folder() / "bravinox.ini";
    const fs::path outside = dir.drive_c() / "outside.ini";
    fs::copy_file(ini, outside);
    const std::vector<uint8_t> outside_bytes = rig::read_host_file(outside);
    fs::remove(ini);
    fs::create_symlink(outside, ini);
    std::string unsaved;
    EXPECT_FALSE(synchro::save_timecode_list("other", unsaved));
    EXPECT_EQ(unsaved, runtime::home_path("bravinox.ini"));
    EXPECT_EQ(ui::current_message(), "BRAVINOX.INI: A LINK, NOT REPLACED");
    EXPECT_FALSE(dir.has_file("data/other.lst"));
    EXPECT_TRUE(fs::is_symlink(ini));
    EXPECT_EQ(rig::read_host_file(outside), outside_bytes);
    EXPECT_EQ(runtime::current_list_name, "LOAD");
}

TEST_F(TimecodeLists, TheLoaderTakesHandWrittenFiles) {
    const std::string long_line(150, 'X');
    write("hand",
          "SMPTE\n"
          "25\n"
          "# a comment line\n"
          "t 1.5\r\n"
          "p 1 2 3\r\n"
          "T -0.5\n"                         // a negative time: the event is dropped
          "M 1\n"
          "T nan\n"                          // not a number
          "M 3\n"
          "T inf\n"                          // not finite
          "M 4\n"
          "T\n"                              // no time
          "M 2\n"
          "T 2\n"
          "X 9\n"                            // unknown letter
          "T 3\n"
          "F 101 100000.500\n"               // a text of 16 characters is kept whole
          "T 4\n" + long_line + "\n"        // the rest of a long line is no line of its own
          "T 5\n"
          "end");                            // no final line end
    const std::string written = file("hand");
    ASSERT_TRUE(synchro::load_timecode_list("hand"));
    EXPECT_EQ(synchro::timecode_source, synchro::kTimecodeSourceSmpte);
    EXPECT_EQ(list(), (Events{{1.5, "P 1 2 3"}, {3.0, "F 101 100000.500"}, {5.0, "END"}}));
    EXPECT_EQ(runtime::current_list_name, "HAND");
    // A save would drop the lines passed over: the file is kept as it was, and said.
    EXPECT_STREQ(ui::last_message_text.data(), "HAND.LST: 13 LINES NOT READ, COPY IN HAND.K01");
    EXPECT_EQ(dir.read_text("data/hand.k01"), written);
}

// A list recorded on the PC timer past midnight: its times lie beyond a
// day and come back as they were written.
TEST_F(TimecodeLists, TimesPastADayAreKept) {
    write("late", "PC-TIMER\r\n25\r\nT 86410.000\r\nP 1 2 1\r\nT 86410.000\r\nEND\r\n");
    ASSERT_TRUE(synchro::load_timecode_list("late"));
    EXPECT_EQ(list(), (Events{{86410.0, "P 1 2 1"}, {86410.0, "END"}}));
    ASSERT_TRUE(synchro::save_timecode_list("late"));
    set_list({});
    ASSERT_TRUE(synchro::load_timecode_list("late"));
    EXPECT_EQ(list(), (Events{{86410.0, "P 1 2 1"}, {86410.0, "END"}}));
    set_list({{100000.5, "M 1"}, {200000.25, "END"}});
    ASSERT_TRUE(synchro::save_timecode_list("later"));
    set_list({});
    ASSERT_TRUE(synchro::load_timecode_list("later"));
    EXPECT_EQ(list(), (Events{{100000.5, "M 1"}, {200000.25, "END"}}));
}

TEST_F(TimecodeLists, UnknownHeaderNamesKeepTheSourceAndRate) {
    synchro::timecode_source = 4;
    synchro::timecode_frame_rate = 3;
    write("odd", "SMPTE-TIME\n29\nT 1\nM 1\n");
    ASSERT_TRUE(synchro::load_timecode_list("odd"));
    EXPECT_EQ(synchro::timecode_source, 4);
    EXPECT_EQ(synchro::timecode_frame_rate, 3);
    EXPECT_STREQ(ui::last_message_text.data(), "ODD.LST: 2 LINES NOT READ, COPY IN ODD.K01");
    // A list of zero bytes has no header at all.
    write("zero", std::string(111, '\0'));
    ASSERT_TRUE(synchro::load_timecode_list("zero"));
    EXPECT_EQ(synchro::timecode_list.count, 0);
    EXPECT_STREQ(ui::last_message_text.data(), "ZERO.LST: 2 LINES NOT READ, COPY IN ZERO.K01");
}

// A list of no bytes at all has no lines to count and nothing to keep; one
// whose copy can't be kept (all 99 names taken) says that it stays as it is.
TEST_F(TimecodeLists, AnEmptyListAndAListWithoutRoomForItsCopyAreSaidAsTheyAre) {
    write("empty", "");
    ASSERT_TRUE(synchro::load_timecode_list("empty"));
    EXPECT_EQ(synchro::timecode_list.count, 0);
    EXPECT_STREQ(ui::last_message_text.data(), "EMPTY.LST: EMPTY (0 BYTES), NO EVENTS");
    EXPECT_FALSE(dir.has_file("data/empty.k01"));

    for (int k = 1; k <= 99; ++k) {
        const std::string number = (k < 10 ? "0" : "") + std::to_string(k);
        dir.write_text("data/odd.k" + number, "kept");
    }
    write("odd", "SMPTE\n25\nT 1\nM 1\nX\n");
    ASSERT_TRUE(synchro::load_timecode_list("odd"));
    EXPECT_STREQ(ui::last_message_text.data(), "ODD.LST: 1 LINE NOT READ, FILE LEFT AS IT WAS");
}

TEST_F(TimecodeLists, BadNamesAndMissingFilesAreRefusedAndTheListKept) {
    set_list({{1.0, "M 1"}});
    EXPECT_FALSE(synchro::load_timecode_list("nothere"));
    EXPECT_FALSE(synchro::load_timecode_list("ninechars"));
    EXPECT_FALSE(synchro::save_timecode_list("ninechars"));
    EXPECT_FALSE(synchro::save_timecode_list(""));
    EXPECT_EQ(list(), (Events{{1.0, "M 1"}}));
    EXPECT_EQ(runtime::current_list_name, "LOAD");
}

TEST_F(TimecodeLists, AutosaveKeepsTheListName) {
    ASSERT_TRUE(synchro::save_timecode_list("autosave"));
    EXPECT_TRUE(dir.has_file("data/autosave.lst"));
    EXPECT_EQ(runtime::current_list_name, "LOAD");
    ASSERT_TRUE(synchro::save_timecode_list("Other"));
    EXPECT_EQ(runtime::current_list_name, "OTHER");
}

TEST_F(TimecodeLists, ASaveThatCannotBeWrittenKeepsTheOldListAndSaysSo) {
    const std::string before = file("load");
    std::filesystem::create_directory(dir.folder() / "data" / "load.$$$");  // the new copy cannot be made
    EXPECT_FALSE(synchro::save_timecode_list("LOAD"));
    EXPECT_EQ(file("load"), before);
}

TEST_F(TimecodeLists, AGrowthThatFailsKeepsTheListLoadedBeforeAndReportsIt) {
    std::string text = "MIDI\n30\n";
    for (int i = 1; i <= 25; ++i) text += "T " + std::to_string(i) + "\nM " + std::to_string(i) + "\n";
    write("big", text);
    const Events before = list();
    ASSERT_EQ(before.size(), 5u);
    const uint8_t source_before = synchro::timecode_source;
    const uint8_t rate_before = synchro::timecode_frame_rate;
    ASSERT_NE(source_before, synchro::kTimecodeSourceMidi) << "the big list's source must differ";
    synchro::timecode_list_reallocator = [](void* block, size_t bytes) -> void* {
        return bytes > 21 * sizeof(synchro::TimecodeEvent) ? nullptr : std::realloc(block, bytes);
    };
    EXPECT_EQ(synchro::read_timecode_list("big"), synchro::ListLoad::no_memory);
    synchro::timecode_list_reallocator = std::realloc;
    EXPECT_EQ(list(), before);
    EXPECT_EQ(synchro::timecode_source, source_before);
    EXPECT_EQ(synchro::timecode_frame_rate, rate_before);
    EXPECT_EQ(std::string(ui::last_message_text.data()), "NOT ENOUGH MEMORY...");
    EXPECT_EQ(runtime::current_list_name, "LOAD") << "a partial list is not taken for the list";
    // With room the same list loads whole.
    EXPECT_EQ(synchro::read_timecode_list("big"), synchro::ListLoad::loaded);
    EXPECT_EQ(synchro::timecode_list.count, 25);
    EXPECT_EQ(synchro::read_timecode_list("nothere"), synchro::ListLoad::not_found);
    EXPECT_EQ(synchro::timecode_list.count, 25);
}

// A long list is read with its block doubling: 100,000 events take a few
// dozen reallocations, not 5,000 (a second under the sanitizers, not minutes).
int reallocations = 0;

TEST_F(TimecodeLists, ALongListIsReadWithFewReallocations) {
    std::string text = "MIDI\n30\n";
    for (int i = 1; i <= 100'000; ++i) text += "T " + std::to_string(i) + "\nM " + std::to_string(i % 4000 + 1) + "\n";
    write("long", text);
    reallocations = 0;
    synchro::timecode_list_reallocator = [](void* block, size_t bytes) -> void* {
        ++reallocations;
        return std::realloc(block, bytes);
    };
    EXPECT_EQ(synchro::read_timecode_list("long"), synchro::ListLoad::loaded);
    synchro::timecode_list_reallocator = std::realloc;
    EXPECT_EQ(synchro::timecode_list.count, 100'000);
    EXPECT_EQ(synchro::timecode_event(100'000).time, 100'000.0);
    EXPECT_LE(reallocations, 20);
    EXPECT_GE(synchro::timecode_list.capacity, synchro::timecode_list.count);
}

TEST_F(TimecodeLists, TheSortPutsEndLastAndKeepsEqualTimesInOrder) {
    struct Case {
        Events before;
        Events after;
        bool changed;
    };
    for (const Case& c : {
             Case{{{1, "M 1"}, {9, "END"}, {5, "M 2"}, {12, "M 3"}}, {{1, "M 1"}, {5, "M 2"}, {12, "M 3"}, {12, "END"}}, true},
             Case{{{3, "M 1"}, {2, "M 2"}, {2, "M 3"}, {1, "M 4"}, {2, "M 5"}},
                  {{1, "M 4"}, {2, "M 2"}, {2, "M 3"}, {2, "M 5"}, {3, "M 1"}}, true},
             Case{{{1, "M 1"}, {4, "END"}}, {{1, "M 1"}, {4, "END"}}, false},
             Case{{{6, "M 1"}, {2, "END"}}, {{6, "M 1"}, {6, "END"}}, true},
         }) {
        set_list(c.before);
        EXPECT_EQ(synchro::sort_timecode_events(), c.changed);
        EXPECT_EQ(list(), c.after);
    }
}

// A long list in reverse time order, three events to each time: sorted in
// runs and merged, it comes out as a stable sort of it would, each time's
// events in their order, and a second sort moves nothing.
TEST_F(TimecodeLists, ALongReversedListSortsWithEqualTimesInTheirOrder) {
    constexpr int kEvents = 20'000;
    Events before;
    for (int i = 1; i <= kEvents; ++i) before.emplace_back((kEvents - i) / 3, "M " + std::to_string(i));
    synchro::timecode_list.count = 0;
    ASSERT_TRUE(synchro::reserve_timecode_events(kEvents));
    for (const auto& [time, text] : before) {
        synchro::TimecodeEvent& event = synchro::timecode_event(++synchro::timecode_list.count);
        event = synchro::TimecodeEvent{};
        event.time = time;
        synchro::set_event_text(event, text);
    }
    Events expected = before;
    std::stable_sort(expected.begin(), expected.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    EXPECT_TRUE(synchro::sort_timecode_events());
    EXPECT_TRUE(list() == expected);
    EXPECT_FALSE(synchro::sort_timecode_events());
    EXPECT_TRUE(list() == expected);
}

TEST_F(TimecodeLists, AListOpenedByMidiNumberWithABadOrMissingNameIsNotOpened) {
    struct Case {
        const char* name;
        const char* message;
    };
    for (const Case& c : {Case{"NOLIST", "ERROR : LIST 'NOLIST' NOT FOUND"},
                          Case{"LOADLOADLOAD", "ERROR : LIST 'LOADLOADLOAD' NOT FOUND"}}) {
        auto& entry = datafiles::midi_show_table[8];  // list number 7
        entry.fill(0);
        std::memcpy(entry.data(), c.name, std::strlen(c.name));
        runtime::clear_step_log();
        synchro::open_list_by_midi_number(7);
        EXPECT_EQ(std::string(ui::last_message_text.data()), c.message);
        EXPECT_EQ(synchro::pending_list_name, "");
    }
    synchro::open_list_by_midi_number(9);  // an empty entry
    EXPECT_EQ(synchro::pending_list_name, "");
}

TEST_F(TimecodeLists, AListOpenedByMidiNumberOpensTheScreenOrAsksTheOpenOneToLoadIt) {
    auto& entry = datafiles::midi_show_table[1];  // list number 0
    std::memcpy(entry.data(), "load", 4);
    synchro::timecode_list.count = 0;
    runtime::clear_step_log();
    bool done = false;
    rig.at(0, [&] {
        synchro::open_list_by_midi_number(0);
        done = true;
    });
    rig.run_ms(50);
    // The screen opened, loaded the list and started it; it stays open.
    EXPECT_EQ(synchro::pending_list_name, "load");
    EXPECT_EQ(synchro::list_open_request, 0);
    EXPECT_NE(runtime::option_flags & runtime::OPT_TIMECODE_SCREEN, 0u);
    EXPECT_EQ(synchro::timecode_list.count, 5);
    const std::vector<std::string> calls = runtime::logged_calls();
    EXPECT_NE(std::find(calls.begin(), calls.end(), "synchro::edit_timecode_table(250)"), calls.end());
    EXPECT_FALSE(done);

    // The open screen is asked to load it: the request returns at once.
    runtime::clear_step_log();
    synchro::open_list_by_midi_number(0);
    EXPECT_EQ(synchro::list_open_request, 1);
    rig.run_ms(50);
    EXPECT_EQ(runtime::logged_calls(), (std::vector<std::string>{"synchro::open_list_by_midi_number(0)", "synchro::draw_timecode_clock(1)",
                                                                 "synchro::edit_timecode_table(250)"}));
    rig.press(runtime::KEY_ESC);
    EXPECT_TRUE(rig.run_until([&] { return done; }, 1000));
}

// A list named by MIDI that does not fit in memory: the screen says so
// once, keeps the list it had, and plays nothing.
TEST_F(TimecodeLists, AListOpenedByMidiThatRunsOutOfMemorySaysSoOnceAndKeepsTheListBefore) {
    std::string text = "MIDI\n30\n";
    for (int i = 1; i <= 25; ++i) text += "T " + std::to_string(i) + "\nM " + std::to_string(i) + "\n";
    write("big", text);
    auto& entry = datafiles::midi_show_table[1];  // list number 0
    entry.fill(0);
    std::memcpy(entry.data(), "big", 3);
    const Events before = list();
    const uint8_t source_before = synchro::timecode_source;
    ASSERT_NE(source_before, synchro::kTimecodeSourceMidi) << "the big list's source must differ";
    synchro::timecode_list_reallocator = [](void* block, size_t bytes) -> void* {
        return bytes > 21 * sizeof(synchro::TimecodeEvent) ? nullptr : std::realloc(block, bytes);
    };
    runtime::clear_step_log();
    const size_t tones = rig.tones().size();
    bool done = false;
    rig.at(0, [&] {
        synchro::open_list_by_midi_number(0);
        done = true;
    });
    EXPECT_TRUE(rig.run_until([] { return std::string(ui::last_message_text.data()) == "NOT ENOUGH MEMORY..."; }, 1000));
    EXPECT_FALSE(rig.run_until([] { return std::string(ui::last_message_text.data()).find("NOT FOUND") != std::string::npos; },
                               5000));
    synchro::timecode_list_reallocator = std::realloc;
    EXPECT_EQ(rig.tones().size() - tones, 1u);
    EXPECT_EQ(list(), before);
    EXPECT_EQ(synchro::timecode_source, source_before);
    const std::vector<std::string> calls = runtime::logged_calls();
    EXPECT_EQ(std::find(calls.begin(), calls.end(), "synchro::edit_timecode_table(250)"), calls.end());
    rig.press(runtime::KEY_ESC);
    EXPECT_TRUE(rig.run_until([&] { return done; }, 1000));
}

}  // namespace
