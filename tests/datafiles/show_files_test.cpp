// Show and list save and load as an operator works them: SAVE or LOAD held
// for a second, 1 (internal) or 2 (external), a name in the browser, the
// questions answered with ENTER or ESC. The files of the data folder, the
// show folders, the backup and the floppy are read back afterwards.
#include "datafiles/show_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "archive_bytes.h"
#include "datafiles/show_archive.h"
#include "platform/machine.h"
#include "platform/speaker.h"
#include "rig/clean_start.h"
#include "rig/console.h"
#include "runtime/config_records.h"
#include "runtime/console_flags.h"
#include "runtime/console_state.h"
#include "runtime/key_codes.h"
#include "runtime/main_loop.h"
#include "runtime/startup.h"
#include "runtime/step_log.h"
#include "setup/setup_data.h"
#include "sync/sync_services.h"
#include "sync/timecode_lists.h"
#include "ui/message_line.h"

namespace {

using namespace runtime::keys;
using Bytes = std::vector<uint8_t>;
using Names = std::vector<std::string>;
namespace fs = std::filesystem;

constexpr uint32_t kSettle_ms = 60;
constexpr size_t kSetupFileHeader = 12;
constexpr size_t kCueTracking = 0xC364;  // setup byte of the global settings' row 26

Bytes text_bytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

void press_key(rig::Rig& rig, int16_t key) {
    rig.press(key);
    rig.run_ms(kSettle_ms);
}
void type_text(rig::Rig& rig, const std::string& text) {
    rig.type(text);
    rig.run_ms(kSettle_ms);
}
// SAVE or LOAD held past its second, then 1 or 2.
void open_dialog(rig::Rig& rig, int16_t key, int medium) {
    rig.hold(key, 1100);
    rig.release(key, kSettle_ms);
    press_key(rig, digit_key(medium));
}
// The name typed in the browser and confirmed.
void enter_name(rig::Rig& rig, const std::string& text) {
    for (size_t i = 0; i < datafiles::kShowNameChars; ++i) press_key(rig, KEY_BACK);  // the name chosen last goes
    type_text(rig, text);
    press_key(rig, KEY_ENTER);
}
// The key pressed; true when the message line shows the text before the key
// is let go (a dialog that ends redraws the line).
bool press_and_see(rig::Rig& rig, int16_t key, const std::string& text) {
    rig.hold(key);
    const bool seen = rig.run_until([&] { return std::string(ui::current_message()) == text; }, 3000);
    rig.release(key, kSettle_ms);
    return seen;
}
// Lets a requested show restart run until the main loop is back.
void wait_restart(rig::Rig& rig) {
    const uint64_t passes = runtime::main_loop_passes;
    EXPECT_TRUE(rig.run_until(
        [passes] { return runtime::restart_requested == 0 && runtime::main_loop_passes > passes + 1; }, 60'000));
}
// The global settings' cue tracking changed and stored (NORMAL <-> FULL).
void toggle_cue_tracking(rig::Rig& rig) {
    rig.press(KEY_SETUP, 1500);
    press_key(rig, digit_key(2));
    press_key(rig, KEY_UP);
    press_key(rig, KEY_EDIT_ITEM);
    press_key(rig, KEY_ENTER);
}

class ShowFiles : public ::testing::Test {
protected:
    void SetUp() override {
        rig.machine().dos.drive_a_root = floppy.path();
        rig::start_console(rig, dir);
        ASSERT_FALSE(rig.finished());
        rig.run_ms(kSettle_ms);
    }

    void open(int16_t key, int medium) { open_dialog(rig, key, medium); }
    void press(int16_t key) { press_key(rig, key); }
    void type(const std::string& text) { type_text(rig, text); }
    void name(const std::string& text) { enter_name(rig, text); }
    void run_restart() { wait_restart(rig); }
    // The name typed over the one chosen last.
    void retype(const std::string& text) {
        for (size_t i = 0; i < datafiles::kShowNameChars; ++i) press(KEY_BACK);
        type(text);
    }
    void expect_message_on(int16_t key, const std::string& text) {
        EXPECT_TRUE(press_and_see(rig, key, text)) << text << "; the line shows " << message();
    }

    void write(const std::string& name, const Bytes& bytes) const { dir.write_file(name, bytes); }
    Bytes read(const std::string& name) const { return dir.read_file(name); }
    bool has(const std::string& name) const { return dir.has_file(name); }
    Names folder(const std::string& name) const {
        Names names;
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(dir.folder() / name, error)) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }
    std::string message() const { return std::string(ui::current_message()); }

    rig::Rig rig;
    rig::ProgramDir dir = rig::ProgramDir::demo();
    rig::TempDir floppy;
};

// --- the keys ---------------------------------------------------------------------------

TEST_F(ShowFiles, SaveReleasedBeforeASecondDoesNothing) {
    const Names before = folder("data");
    rig.hold(KEY_SAVE, 500);
    rig.release(KEY_SAVE, kSettle_ms);
    press(KEY_DIGIT_1);
    EXPECT_EQ(runtime::run_flags & (runtime::RUN_SAVE_LOAD_KEY | runtime::RUN_SHOW_FILE_BUSY), 0u);
    EXPECT_NE(message(), "1=SAVE INTERNAL  2=SAVE EXTERNAL");
    EXPECT_EQ(folder("data"), before);
}

TEST_F(ShowFiles, HeldSaveOffersTheTwoMediaAndEscLeaves) {
    rig.hold(KEY_SAVE, 1300);
    EXPECT_EQ(message(), "1=SAVE INTERNAL  2=SAVE EXTERNAL");
    EXPECT_NE(runtime::run_flags & runtime::RUN_SHOW_FILE_BUSY, 0u);
    rig.release(KEY_SAVE, kSettle_ms);
    press(KEY_ESC);
    EXPECT_EQ(runtime::run_flags & (runtime::RUN_SAVE_LOAD_KEY | runtime::RUN_SHOW_FILE_BUSY), 0u);
    EXPECT_EQ(rig.key_led(KEY_SAVE), platform::LedState::off);
}

// --- internal shows -------------------------------------------------------------------------

TEST_F(ShowFiles, SaveChangeAndLoadBringsTheSavedShowBack) {
    // The show as saved: cue tracking NORMAL in the setup file.
    setup::setup_data.set_u8(kCueTracking, 0);
    rig.press(KEY_SETUP, 1500);
    press(digit_key(2));
    press(KEY_ENTER);
    ASSERT_EQ(read("data/setup.dat").at(kSetupFileHeader + kCueTracking), 0);

    open(KEY_SAVE, 1);
    name("DEMO1");
    EXPECT_EQ(message(), "OPTIMIZE SHOWDATA? (ENTER=Y ESC=N)");
    press(KEY_ESC);
    ASSERT_TRUE(has("data/DEMO1/setup.dat") || has("data/DEMO1/SETUP.DAT"));
    EXPECT_EQ(folder("data/DEMO1").size(), 0u + [&] {
        size_t n = 0;
        for (const std::string& f : folder("data")) n += datafiles::matches_selected_pattern(f);
        return n;
    }());

    // Changed: cue tracking FULL.
    toggle_cue_tracking(rig);
    ASSERT_EQ(setup::setup_data.u8(kCueTracking), 1);

    open(KEY_LOAD, 1);
    press(KEY_ENTER);  // the field keeps the name chosen last
    run_restart();
    EXPECT_EQ(setup::setup_data.u8(kCueTracking), 0);
    EXPECT_EQ(read("data/setup.dat").at(kSetupFileHeader + kCueTracking), 0);
    Names left;
    for (const std::string& f : folder("data")) {
        if (f.ends_with(".da") || f.ends_with(".DA") || f.ends_with(".$$C")) left.push_back(f);
    }
    EXPECT_TRUE(left.empty());
}

TEST_F(ShowFiles, EachDataItemSavesItsOwnFiles) {
    struct Item {
        int item;
        Names files;
    };
    const std::vector<Item> items = {
        {1, {"SETUP.DAT", "CH-0001.DAT", "VALUES.DEF", "TRANSP.DAT", "SOFT.DAT", "DIMPATCH.DAT", "CURVE.DAT", "GROUPA.DAT"}},
        {2, {"PRE-PAN.DAT", "DEF-1.DAT", "PRESETS.DAT"}},
        {3, {"MEM-0250.DAT", "GEN-1.DAT", "FIG-1.DAT", "MEM.DAT"}},
        {4, {"MEMTHRSH.DAT"}},
        {5, {"MEMCUES.DAT", "CUEMEM.DAT", "CUESEQ.DAT", "CUEPLAYB.DAT", "CUE-1.DAT", "MID-1.DAT"}},
        {6, {"GROUPS.DAT"}},
        {7, {"SUBMAST.DAT"}},
        {8, {"SHOW.LST"}},
    };
    // Every item's files in the data folder, with names in small letters as Linux tools write them.
    for (const Item& i : items) {
        for (const std::string& f : i.files) {
            std::string lower = f;
            for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            write("data/" + lower, text_bytes("saved " + f));
        }
    }
    for (const Item& i : items) {
        SCOPED_TRACE(i.item);
        const std::string show = "ITEM" + std::to_string(i.item);
        open(KEY_SAVE, 1);
        for (size_t k = 0; k < datafiles::kShowNameChars; ++k) press(KEY_BACK);
        type(show);
        press(KEY_RIGHT);  // the data items: only this one stays selected
        for (int item = 1; item <= 8; ++item) {
            if (item != i.item) press(KEY_ENTER);
            press(KEY_DOWN);
        }
        press(KEY_LEFT);
        press(KEY_ENTER);
        press(KEY_ESC);  // no optimizing
        Names saved;
        for (std::string f : folder("data/" + show)) {
            for (char& c : f) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            saved.push_back(f);
        }
        Names expected = i.files;
        if (i.item == 1 && has("data/ch-patch.dat")) expected.push_back("CH-PATCH.DAT");  // the demo's patch
        if (i.item == 8 && has("data/load.lst")) expected.push_back("LOAD.LST");          // the demo's list
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(saved, expected);
        for (const std::string& f : i.files) {
            std::string lower = f;
            for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            EXPECT_EQ(read("data/" + show + "/" + lower), text_bytes("saved " + f)) << f;
        }
    }
}

TEST_F(ShowFiles, ProtectedAndIllegalNamesAreRefused) {
    struct Case {
        std::string name;
        std::string message;
    };
    write("data/PLAIN", text_bytes("a file, not a show"));
    // A show folder's name held by a link that leads nowhere, or to itself: said as a link.
    fs::create_symlink(dir.folder() / "made", dir.folder() / "data" / "DANGLING");
    fs::create_symlink("LOOPED", dir.folder() / "data" / "LOOPED");
    // One that leads to a folder: said before anything is asked, nothing saved through it.
    fs::create_directories(dir.folder() / "elsewhere");
    fs::create_directory_symlink(dir.folder() / "elsewhere", dir.folder() / "data" / "LINKDIR");
    for (const Case& c : std::vector<Case>{{"BACKUP", "ERROR : 'BACKUP' IS A PROTECTED NAME"},
                                           {"LINKDIR", "ERROR SAVING LINKDIR: A LINK, NOT A FOLDER"},
                                           {"EMPTY", "ERROR : 'EMPTY' IS A PROTECTED NAME"},
                                           {"PLAIN", "ERROR : ILLEGAL SHOW-NAME"},
                                           {"DANGLING", "ERROR SAVING DANGLING: A LINK, NOT A FOLDER"},
                                           {"LOOPED", "ERROR SAVING LOOPED: A LINK, NOT A FOLDER"}}) {
        SCOPED_TRACE(c.name);
        open(KEY_SAVE, 1);
        retype(c.name);
        expect_message_on(KEY_ENTER, c.message);
        rig.run_ms(2100);
    }
    // "backup" spelled in small letters on the disk is the same protected folder.
    EXPECT_TRUE(datafiles::is_protected_show_name("backup"));
    EXPECT_FALSE(datafiles::is_protected_show_name("AUTOSAVE"));
    EXPECT_TRUE(datafiles::is_protected_list_name("AutoSave"));
    EXPECT_FALSE(datafiles::is_protected_list_name("BACKUP"));
    EXPECT_EQ(read("data/PLAIN"), text_bytes("a file, not a show"));
    EXPECT_TRUE(fs::is_empty(dir.folder() / "elsewhere"));
}

TEST_F(ShowFiles, NoDataSelectedTouchesNoFile) {
    const Names before = folder("data");
    open(KEY_SAVE, 1);
    type("NODATA");
    press(KEY_RIGHT);  // to the data items
    for (int item = 1; item <= 8; ++item) {
        press(KEY_ENTER);
        press(KEY_DOWN);
    }
    press(KEY_LEFT);   // back to the name field
    expect_message_on(KEY_ENTER, "ERROR : NO DATA SELECTED");
    EXPECT_EQ(folder("data"), before);
}

TEST_F(ShowFiles, UpdatingAShowAsksAndEscLeavesItAsItWas) {
    write("data/OLD/MEM.DAT", text_bytes("old memories"));
    write("data/OLD/OTHER.TXT", text_bytes("not a data file"));
    open(KEY_SAVE, 1);
    name("OLD");
    EXPECT_EQ(message(), "UPDATE 'OLD'? (ENTER=Y ESC=N)");
    press(KEY_ESC);
    EXPECT_EQ(read("data/OLD/MEM.DAT"), text_bytes("old memories"));
    open(KEY_SAVE, 1);
    press(KEY_ENTER);
    press(KEY_ENTER);  // update
    press(KEY_ESC);    // no optimizing
    EXPECT_EQ(read("data/OLD/MEM.DAT"), read("data/mem.dat"));
    EXPECT_EQ(read("data/OLD/OTHER.TXT"), text_bytes("not a data file"));  // not covered by the patterns
}

// A save that fails on a full disk leaves no half show: a new show's folder
// is not there, an updated show is as it was.
TEST_F(ShowFiles, ASaveThatFailsOnAFullDiskLeavesNoPartialShow) {
    rig.machine().dos.drive_c_room_bytes = 20'000;  // less than mem.dat
    open(KEY_SAVE, 1);
    name("FULL0");
    expect_message_on(KEY_ESC, "ERROR OCCURED DURING SAVING...");  // no optimizing
    EXPECT_FALSE(fs::exists(dir.folder() / "data" / "FULL0"));
    EXPECT_FALSE(fs::exists(dir.folder() / "data" / "FULL0.$$$"));

    write("data/OLD/MEM.DAT", text_bytes("old memories"));
    write("data/OLD/SETUP.DAT", text_bytes("old setup"));
    rig.machine().dos.drive_c_room_bytes = 20'000;
    open(KEY_SAVE, 1);
    name("OLD");
    press(KEY_ENTER);  // update
    expect_message_on(KEY_ESC, "ERROR OCCURED DURING SAVING...");
    EXPECT_EQ(folder("data/OLD"), (Names{"MEM.DAT", "SETUP.DAT"}));
    EXPECT_EQ(read("data/OLD/MEM.DAT"), text_bytes("old memories"));
    EXPECT_EQ(read("data/OLD/SETUP.DAT"), text_bytes("old setup"));
    EXPECT_FALSE(fs::exists(dir.folder() / "data" / "OLD.$$$"));

    // With room again the same save goes through.
    rig.machine().dos.drive_c_room_bytes = -1;
    open(KEY_SAVE, 1);
    name("OLD");
    press(KEY_ENTER);
    press(KEY_ESC);
    EXPECT_EQ(read("data/OLD/MEM.DAT"), read("data/mem.dat"));
    EXPECT_EQ(read("data/OLD/SETUP.DAT"), read("data/setup.dat"));
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir.folder() / "made"))) << "made through the link";
}

TEST_F(ShowFiles, AFailedLoadChangesNothingAndDoesNotRestart) {
    write("data/SHOW2/MEM.DAT", text_bytes("show two"));
    write("data/SHOW2/MEMCUES.DAT", text_bytes("show two cues"));
    fs::create_directories(dir.folder() / "data" / "MEMCUES.$$C");  // the staging copy can't be written
    const Bytes memories = read("data/mem.dat");
    setup::fixture_count = 3;
    open(KEY_LOAD, 1);
    type("SHOW2");
    expect_message_on(KEY_ENTER, "ERROR OCCURED DURING LOADING... (MEMCUES.DAT NOT COPIED FROM SHOW2)");
    EXPECT_EQ(runtime::restart_requested, 0);
    EXPECT_EQ(read("data/mem.dat"), memories);
    for (const std::string& f : folder("data")) EXPECT_FALSE(f == "MEM.DA" || f == "MEMCUES.DA") << f;
}

TEST_F(ShowFiles, AMissingShowIsNotFound) {
    open(KEY_LOAD, 1);
    type("NOSUCH");
    expect_message_on(KEY_ENTER, "ERROR : SHOW 'NOSUCH' NOT FOUND");
    EXPECT_EQ(runtime::restart_requested, 0);
}

// --- external shows -------------------------------------------------------------------------

TEST(ShowFilesOnTwoConsoles, AnArchiveSavedOnOneConsoleLoadsOnAFreshProgramDirectory) {
    rig::TempDir floppy;
    uint8_t tracking_saved = 0;
    {
        rig::Rig rig;
        rig::ProgramDir dir = rig::ProgramDir::demo();
        dir.write_file("data/tour.lst", text_bytes("the tour's list"));
        rig.machine().dos.drive_a_root = floppy.path();
        rig::start_console(rig, dir);
        toggle_cue_tracking(rig);
        tracking_saved = setup::setup_data.u8(kCueTracking);
        open_dialog(rig, KEY_SAVE, 2);
        enter_name(rig, "TOUR");
        EXPECT_EQ(std::string(ui::current_message()), "OPTIMIZE SHOWDATA? (ENTER=Y ESC=N)");
        press_key(rig, KEY_ENTER);
        rig.run_ms(500);
        ASSERT_TRUE(fs::exists(floppy.path() / "TOUR.cmp"));
        EXPECT_FALSE(dir.has_file("data/temp.cmp"));
        EXPECT_FALSE(fs::exists(floppy.path() / "w1x2y3z4"));
    }
    rig::reset_global_state();
    {
        rig::Rig rig;
        rig::ProgramDir dir = rig::ProgramDir::demo();
        rig.machine().dos.drive_a_root = floppy.path();
        rig::start_console(rig, dir);
        ASSERT_NE(setup::setup_data.u8(kCueTracking), tracking_saved);
        open_dialog(rig, KEY_LOAD, 2);
        press_key(rig, KEY_DOWN);   // to the list of archives
        press_key(rig, KEY_ENTER);  // TOUR, the only one
        press_key(rig, KEY_ENTER);  // confirmed
        wait_restart(rig);
        EXPECT_EQ(setup::setup_data.u8(kCueTracking), tracking_saved);
        EXPECT_EQ(dir.read_file("data/TOUR.LST"), text_bytes("the tour's list"));
        EXPECT_FALSE(dir.has_file("data/temp.cmp"));
    }
}

TEST_F(ShowFiles, ExternalLoadBringsTheArchiveIn) {
    std::vector<uint8_t> archive = archive_test::archive_of({archive_test::make_entry("TOUR.LST", text_bytes("from the floppy"))});
    std::ofstream(floppy.path() / "TOUR.cmp", std::ios::binary)
        .write(reinterpret_cast<const char*>(archive.data()), static_cast<std::streamsize>(archive.size()));
    open(KEY_LOAD, 2);
    press(KEY_DOWN);   // to the list of archives
    press(KEY_ENTER);  // TOUR
    press(KEY_ENTER);  // confirmed
    run_restart();
    EXPECT_EQ(read("data/TOUR.LST"), text_bytes("from the floppy"));
    EXPECT_FALSE(has("data/temp.cmp"));
}

// The failure tone of a floppy LOAD keeps the speaker for its whole length,
// as any foreground tone: the wing plugged in while it sounds has its
// notice's tone (a periodic job's) sound after it, not over it.
TEST_F(ShowFiles, AJobsToneWaitsForTheFailureToneOfAFloppyLoad) {
    const Bytes damaged = {1, 2, 3};
    std::ofstream(floppy.path() / "BAD.cmp", std::ios::binary)
        .write(reinterpret_cast<const char*>(damaged.data()), static_cast<std::streamsize>(damaged.size()));
    platform::Machine& m = rig.machine();
    uint64_t tone_began_ms = 0;
    uint64_t plugged_ms = 0;
    // Looked at every 10 ms from the LOAD on, inside the tone's wait too.
    std::function<void()> plug_in_the_tone = [&] {
        if (message().starts_with("ERROR OCCURED DURING LOADING...") && m.speaker.freq_hz == 400) {
            tone_began_ms = m.speaker.start_ms;
            rig.at(300, [&] {
                m.cards.set_wing_connected(0, true);
                plugged_ms = m.clock.now_ms;
            });
        } else {
            rig.at(10, plug_in_the_tone);
        }
    };
    open(KEY_LOAD, 2);
    press(KEY_DOWN);   // to the list of archives
    press(KEY_ENTER);  // BAD
    rig.at(0, plug_in_the_tone);
    press(KEY_ENTER);  // confirmed
    rig.run_until([&] { return plugged_ms != 0 && !m.speaker.sounding(); }, 8000);
    ASSERT_NE(plugged_ms, 0u) << "no failure tone; the line shows " << message();
    std::vector<platform::Tone> tones;
    for (const platform::Tone& t : rig.tones()) {
        if (t.start_ms >= tone_began_ms) tones.push_back(t);
    }
    ASSERT_EQ(tones.size(), 2u);
    EXPECT_EQ(tones[0].freq_hz, 400);
    EXPECT_EQ(tones[0].duration_ms, 2000u) << "the failure tone whole";
    EXPECT_EQ(tones[0].start_ms, tone_began_ms);
    EXPECT_EQ(tones[1].freq_hz, 400);
    EXPECT_EQ(tones[1].start_ms, tones[0].start_ms + tones[0].duration_ms) << "the wing's tone after it";
    EXPECT_NEAR(static_cast<double>(tones[1].duration_ms), 2000.0, 2.0);
}

TEST_F(ShowFiles, ExternalSaveWithoutADiskIsRefused) {
    rig.machine().dos.drive_a_root.clear();
    open(KEY_SAVE, 2);
    type("TOUR");
    expect_message_on(KEY_ENTER, "ERROR : EXTERNAL DISK IS NOT READY");
}

TEST_F(ShowFiles, ExternalSaveOverAnArchiveAsksToUpdate) {
    std::vector<uint8_t> archive = archive_test::archive_of({archive_test::make_entry("KEPT.LST", text_bytes("an old list"))});
    std::ofstream(floppy.path() / "TOUR.cmp", std::ios::binary)
        .write(reinterpret_cast<const char*>(archive.data()), static_cast<std::streamsize>(archive.size()));
    open(KEY_SAVE, 2);
    name("TOUR");
    EXPECT_EQ(message(), "UPDATE TOUR ? (ENTER=Y ESC=N)");
    press(KEY_ENTER);
    press(KEY_ESC);  // no optimizing
    rig.run_ms(500);
    std::ifstream in(floppy.path() / "TOUR.cmp", std::ios::binary);
    const Bytes saved{std::istreambuf_iterator<char>(in), {}};
    const auto entries = archive_test::entries_of(saved);
    ASSERT_FALSE(entries.empty());
    EXPECT_EQ(entries.front().name, "KEPT.LST");
    EXPECT_GT(entries.size(), 1u);
}

// --- lists ----------------------------------------------------------------------------------

TEST_F(ShowFiles, OnTheTimecodeScreenTheKeysSaveAndLoadLists) {
    runtime::option_flags |= runtime::OPT_TIMECODE_SCREEN;
    rig.hold(KEY_SAVE, 1100);
    rig.release(KEY_SAVE, kSettle_ms);
    EXPECT_EQ(message(), "EDIT A LIST-NAME (ESC=CANCEL)");
    type("AUTOSAVE");
    expect_message_on(KEY_ENTER, "ERROR:'AUTOSAVE' IS A PROTECTED NAME");
    rig.run_ms(2100);
    EXPECT_FALSE(dir.has_file("data/autosave.lst"));

    rig.hold(KEY_SAVE, 1100);
    rig.release(KEY_SAVE, kSettle_ms);
    name("BACKUP");  // a legal list name
    EXPECT_TRUE(dir.has_file("data/BACKUP.lst"));
    EXPECT_EQ(runtime::current_list_name, "BACKUP");

    rig.hold(KEY_LOAD, 1100);
    rig.release(KEY_LOAD, kSettle_ms);
    press(KEY_ENTER);  // the name chosen last, saved above
    EXPECT_NE(message(), "ERROR : LIST 'BACKUP' NOT FOUND");
    EXPECT_EQ(runtime::current_list_name, "BACKUP");
    dir.remove_file("data/BACKUP.lst");
    rig.hold(KEY_LOAD, 1100);
    rig.release(KEY_LOAD, kSettle_ms);
    expect_message_on(KEY_ENTER, "ERROR : LIST 'BACKUP' NOT FOUND");
}

// A list saved without a name: no file can have it, the save says so.
TEST_F(ShowFiles, AListSavedWithoutANameIsAnIllegalListName) {
    runtime::option_flags |= runtime::OPT_TIMECODE_SCREEN;
    const Names before = folder("data");
    const std::string list_before = runtime::current_list_name;
    rig.hold(KEY_SAVE, 1100);
    rig.release(KEY_SAVE, kSettle_ms);
    retype("");
    expect_message_on(KEY_ENTER, "ERROR : ILLEGAL LIST-NAME");
    rig.run_ms(2100);
    EXPECT_EQ(folder("data"), before);
    EXPECT_EQ(runtime::current_list_name, list_before);
}

// A list save the disk refuses (full or read-only) says the write failed
// and names the file; the name itself was legal.
TEST_F(ShowFiles, AListSaveTheDiskRefusesNamesTheFile) {
    runtime::option_flags |= runtime::OPT_TIMECODE_SCREEN;
    for (const bool full : {true, false}) {
        SCOPED_TRACE(full ? "full" : "read-only");
        rig.machine().dos.drive_c_room_bytes = full ? 0 : -1;
        rig.machine().dos.drive_c_read_only = !full;
        rig.hold(KEY_SAVE, 1100);
        rig.release(KEY_SAVE, kSettle_ms);
        retype("REFUSED");
        expect_message_on(KEY_ENTER, "ERROR SAVING REFUSED.LST");
        rig.run_ms(2100);
        rig.machine().dos.drive_c_room_bytes = -1;
        rig.machine().dos.drive_c_read_only = false;
        EXPECT_FALSE(dir.has_file("data/REFUSED.lst"));
    }
    // Room for the list's new copy but not for the ini file that would name
    // it: the save, one commit, is not made, and the message names the ini.
    const std::string ini = dir.read_text("bravinox.ini");
    rig.machine().dos.drive_c_room_bytes = static_cast<int64_t>(dir.read_file("data/load.lst").size()) + 5;
    rig.hold(KEY_SAVE, 1100);
    rig.release(KEY_SAVE, kSettle_ms);
    retype("REFUSED");
    expect_message_on(KEY_ENTER, "ERROR SAVING BRAVINOX.INI");
    rig.run_ms(2100);
    rig.machine().dos.drive_c_room_bytes = -1;
    EXPECT_FALSE(dir.has_file("data/REFUSED.lst"));
    EXPECT_EQ(dir.read_text("bravinox.ini"), ini);
    EXPECT_EQ(runtime::current_list_name, "LOAD");
}

// A list saved under a name that a folder holds (data\LISTB.lst made a
// folder): refused and said, with no overwrite question, nothing written,
// the ini file still naming its list and nothing left for the next start
// (before, the save was said made, the ini named LISTB and LISTB.$$$ waited
// beside a commit record). A show SAVE whose list takes the show's name
// refuses that list the same way, and says the show saved.
TEST_F(ShowFiles, AListSavedOntoANameAFolderHoldsIsRefusedAndTheIniKept) {
    const std::string ini = dir.read_text("bravinox.ini");
    fs::create_directory(dir.folder() / "data" / "LISTB.lst");
    const uint32_t replaced = rig.machine().dos.files_replaced;
    runtime::option_flags |= runtime::OPT_TIMECODE_SCREEN;
    rig.hold(KEY_SAVE, 1100);
    rig.release(KEY_SAVE, kSettle_ms);
    retype("LISTB");
    expect_message_on(KEY_ENTER, "ERROR SAVING LISTB.LST: A FOLDER, NOT A FILE");
    rig.run_ms(2100);
    EXPECT_EQ(rig.machine().dos.files_replaced, replaced);
    runtime::option_flags &= ~runtime::OPT_TIMECODE_SCREEN;

    runtime::current_list_name.clear();  // the show's list takes the show's name
    open(KEY_SAVE, 1);
    name("LISTB");
    expect_message_on(KEY_ESC, "ERROR SAVING LISTB.LST: LIST NOT SAVED, SHOW 'LISTB' SAVED");  // no optimizing
    EXPECT_TRUE(has("data/LISTB/mem.dat"));
    EXPECT_EQ(dir.read_text("bravinox.ini"), ini);
    EXPECT_TRUE(fs::is_directory(dir.folder() / "data" / "LISTB.lst"));
    EXPECT_FALSE(has("data/LISTB.$$$"));
    EXPECT_FALSE(has("data/commit.rec"));
    EXPECT_FALSE(has("bravinox.$$$"));
}

// A list saved under a name held by two files in other letter case (a
// folder copied from a case-sensitive disk): the second is set aside and
// named before the list is written, so that the list is written and read
// under one name (before, the save wrote one and left the other beside it).
TEST_F(ShowFiles, AListSavedOntoANameHeldInTwoLetterCasesSetsTheSecondAside) {
    write("data/LISTB.lst", Bytes{'o', 'l', 'd'});
    write("data/listb.LST", Bytes{'t', 'w', 'i', 'n'});
    runtime::option_flags |= runtime::OPT_TIMECODE_SCREEN;
    rig.hold(KEY_SAVE, 1100);
    rig.release(KEY_SAVE, kSettle_ms);
    retype("LISTB");
    expect_message_on(KEY_ENTER, "OVERWRITE LIST? (ENTER=YES ESC=NO)");
    expect_message_on(KEY_ENTER, "LISTB.LST: A SECOND FILE IN OTHER LETTER CASE, SET ASIDE AS LISTB.K01");
    rig.run_ms(2100);
    runtime::option_flags &= ~runtime::OPT_TIMECODE_SCREEN;
    Names lists;
    for (const std::string& entry : folder("data")) {
        std::string lower = entry;
        for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (lower.rfind("listb.", 0) == 0) lists.push_back(entry);
    }
    ASSERT_EQ(lists.size(), 2u) << "the list and its kept twin";
    EXPECT_EQ(lists[0], "LISTB.K01");
    const Bytes saved = read("data/" + lists[1]);
    EXPECT_GT(saved.size(), 8u) << "the list as saved";
    const Bytes kept = read("data/LISTB.K01");
    EXPECT_TRUE(kept == (Bytes{'o', 'l', 'd'}) || kept == (Bytes{'t', 'w', 'i', 'n'}));
    EXPECT_FALSE(has("data/commit.rec"));
}

// A show save on a read-only disk: the folder can't be made. The line
// keeps its words; the display's echo adds the folder the disk refused.
TEST_F(ShowFiles, AShowSaveOnAReadOnlyDiskSaysAnIllegalNameAndTheEchoNamesTheFolder) {
    rig.machine().dos.drive_c_read_only = true;
    open(KEY_SAVE, 1);
    retype("NEWSHOW");
    expect_message_on(KEY_ENTER, "ERROR : ILLEGAL SHOW-NAME");
    EXPECT_EQ(rig.machine().message_text, "ERROR : ILLEGAL SHOW-NAME (NEWSHOW: FOLDER NOT MADE)");
    rig.run_ms(2100);
    rig.machine().dos.drive_c_read_only = false;
    EXPECT_FALSE(dir.has_file("data/NEWSHOW"));
}

// An update of a show whose mem.dat is a link to a file outside: nothing
// is written through it, the save is refused, and the display's echo says
// which file of the show and why.
TEST_F(ShowFiles, AnUpdateOntoALinkedFileIsRefusedAndTheEchoNamesTheFile) {
    rig::TempDir outside;
    {
        std::ofstream target(outside.path() / "m", std::ios::binary);
        target << "outside";
    }
    write("data/OLD/MEMTHRSH.DAT", text_bytes("old thresholds"));
    fs::create_symlink(outside.path() / "m", dir.folder() / "data" / "OLD" / "MEM.DAT");
    open(KEY_SAVE, 1);
    name("OLD");
    press(KEY_ENTER);  // update
    expect_message_on(KEY_ESC, "ERROR OCCURED DURING SAVING...");  // no optimizing
    EXPECT_EQ(rig.machine().message_text, "ERROR OCCURED DURING SAVING... (OLD\\MEM.DAT IS A LINK)");
    rig.run_ms(2100);
    EXPECT_TRUE(fs::is_symlink(dir.folder() / "data" / "OLD" / "MEM.DAT"));
    EXPECT_EQ(rig::read_host_file(outside.path() / "m"), text_bytes("outside"));
    EXPECT_EQ(read("data/OLD/MEMTHRSH.DAT"), text_bytes("old thresholds")) << "the old show kept whole";
    EXPECT_FALSE(fs::exists(dir.folder() / "data" / "OLD.$$$"));
}

// A list too big for the memory left: the load says why, once, with one
// beep, and the list loaded before stays.
TEST_F(ShowFiles, AListLoadThatRunsOutOfMemorySaysSoOnceAndKeepsTheListBefore) {
    runtime::option_flags |= runtime::OPT_TIMECODE_SCREEN;
    std::string text = "PC-TIMER\n24\n";
    for (int i = 1; i <= 25; ++i) text += "T " + std::to_string(i) + "\nM " + std::to_string(i) + "\n";
    dir.write_text("data/BIG.lst", text);
    const int32_t count = synchro::timecode_list.count;
    ASSERT_GT(count, 0);
    synchro::timecode_list_reallocator = [](void* block, size_t bytes) -> void* {
        return bytes > 21 * sizeof(synchro::TimecodeEvent) ? nullptr : std::realloc(block, bytes);
    };
    const auto error_beeps = [this] {
        const auto tones = rig.tones();
        return std::count_if(tones.begin(), tones.end(), [](const platform::Tone& t) { return t.freq_hz == 400; });
    };
    const auto beeps = error_beeps();
    rig.hold(KEY_LOAD, 1100);
    rig.release(KEY_LOAD, kSettle_ms);
    for (size_t i = 0; i < datafiles::kShowNameChars; ++i) press(KEY_BACK);
    type("BIG");
    expect_message_on(KEY_ENTER, "NOT ENOUGH MEMORY...");
    EXPECT_FALSE(rig.run_until([this] { return message() == "ERROR : LIST 'BIG' NOT FOUND"; }, 5000));
    EXPECT_EQ(error_beeps() - beeps, 1);
    synchro::timecode_list_reallocator = std::realloc;
    EXPECT_EQ(synchro::timecode_list.count, count);
    EXPECT_EQ(runtime::current_list_name, "LOAD");
}

}  // namespace
// A folder the disk can't commit after a copy's rename (an EIO of its
// fsync): the save is refused as on a full disk, with no half show left,
// where it used to stand at "SAVING TO INTERNAL DISK...".
TEST_F(ShowFiles, ASaveWhoseFoldersAreNotCommittedIsRefusedAndLeavesNoPartialShow) {
    rig.machine().dos.directory_commit_fails = true;
    open(KEY_SAVE, 1);
    name("SYNC0");
    expect_message_on(KEY_ESC, "ERROR OCCURED DURING SAVING...");  // no optimizing
    EXPECT_FALSE(fs::exists(dir.folder() / "data" / "SYNC0"));
    EXPECT_FALSE(fs::exists(dir.folder() / "data" / "SYNC0.$$$"));

    write("data/OLD/MEM.DAT", text_bytes("old memories"));
    open(KEY_SAVE, 1);
    name("OLD");
    press(KEY_ENTER);  // update
    expect_message_on(KEY_ESC, "ERROR OCCURED DURING SAVING...");
    rig.machine().dos.directory_commit_fails = false;
    EXPECT_EQ(read("data/OLD/MEM.DAT"), text_bytes("old memories"));
    EXPECT_FALSE(fs::exists(dir.folder() / "data" / "OLD.$$$"));
    EXPECT_FALSE(fs::exists(dir.folder() / "data" / "commit.rec"));
}

// On the cue screen a save or load that went wrong keeps its words on the
// message line when the dialog closes; one that went through leaves the
// line to the cue's state.
TEST_F(ShowFiles, OnTheCueScreenWhatWentWrongStaysOnTheMessageLine) {
    rig.press(KEY_CUE);
    rig.run_ms(kSettle_ms);
    ASSERT_NE(runtime::mode_flags & runtime::MODE_CUE_SCREEN, 0u);
    const std::string state = "CUE 1 (PAGE 1) IS EMPTY (1)";
    struct Case {
        int16_t key;
        std::string name;
        int64_t room_bytes;  // -1 no limit
        std::string message;
    };
    for (const Case& c : {Case{KEY_SAVE, "BACKUP", -1, "ERROR : 'BACKUP' IS A PROTECTED NAME"},
                          Case{KEY_SAVE, "FULL", 20'000, "ERROR OCCURED DURING SAVING..."},
                          Case{KEY_LOAD, "NOSHOW", -1, "ERROR : SHOW 'NOSHOW' NOT FOUND"},
                          Case{KEY_SAVE, "SAVED", -1, state}}) {
        SCOPED_TRACE(c.name);
        rig.machine().dos.drive_c_room_bytes = c.room_bytes;
        open(c.key, 1);
        name(c.name);
        if (c.key == KEY_SAVE && c.name != "BACKUP") press(KEY_ESC);  // no optimizing
        rig.run_ms(300);
        rig.machine().dos.drive_c_room_bytes = -1;
        EXPECT_EQ(runtime::run_flags & runtime::RUN_SHOW_FILE_BUSY, 0u);
        EXPECT_EQ(message(), c.message);
    }
}

// A show copied whole whose timecode list the disk refused, or may not hold:
// the line ends saying the list's file and what became of it, and that the
// show is saved.
// The current list (the demo's LOAD) is replaced alone (here its new copy's
// name is held by a folder); under the show's name (no current list) the
// list goes with the ini file that names it (here a link).
TEST_F(ShowFiles, OnTheCueScreenARefusedListStaysSaidAfterTheShowWasSaved) {
    struct Case {
        const char* refusal;
        std::function<void()> refuse;
        const char* message;
    };
    const Case cases[] = {
        // Saved, but its folder not committed after its rename (the save's first folder commit).
        {"load.lst, maybe not on the disk", [this] { rig.machine().dos.directory_commits_before_fault = 0; },
         "ERROR SAVING LOAD.LST: MAY NOT BE ON THE DISK, SHOW 'LISTED' SAVED"},
        {"load.lst, its new copy's name a folder", [this] { fs::create_directory(dir.folder() / "data" / "load.$$$"); },
         "ERROR SAVING LOAD.LST: LIST NOT SAVED, SHOW 'LISTED' SAVED"},
        {"the ini file, a link",
         [this] {
             runtime::current_list_name.clear();
             const fs::path ini = dir.folder() / "bravinox.ini";
             const fs::path outside = dir.drive_c() / "outside.ini";
             fs::copy_file(ini, outside);
             fs::remove(ini);
             fs::create_symlink(outside, ini);
         },
         "ERROR SAVING BRAVINOX.INI: LIST NOT SAVED, SHOW 'LISTED' SAVED"},
    };
    rig.press(KEY_CUE);
    rig.run_ms(kSettle_ms);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.refusal);
        const std::string list_before = dir.read_text("data/load.lst");
        c.refuse();
        open(KEY_SAVE, 1);
        name("LISTED");
        press(KEY_ESC);  // no optimizing
        rig.run_ms(2'300);  // the list's error tone
        EXPECT_TRUE(has("data/LISTED/mem.dat"));
        EXPECT_FALSE(has("data/listed.lst"));
        EXPECT_EQ(dir.read_text("data/load.lst"), list_before);
        EXPECT_EQ(message(), c.message);
        fs::remove_all(dir.folder() / "data" / "LISTED");
        rig.machine().dos.directory_commits_before_fault = -1;
    }
}
