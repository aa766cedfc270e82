// A cue's MIDI codes learned in the editor and stored with the MIDI key,
// cut at each file operation of the store, then a start from what is on
// disk: the cue answers its old codes or its new ones, every one of them
// (the cue selection, sequence A and playback 1), the start mends nothing
// and no work file is left. Cut at every rename (the program stopped there,
// or the renames failing from there on) and inside the writes of the new
// copies (the disk taking no more bytes, then the program ended).
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "datafiles/load_report.h"
#include "platform/dos_files.h"
#include "platform/machine.h"
#include "playback/cue_tables.h"
#include "playback/playback_jobs.h"
#include "playback/playback_state.h"
#include "rig/clean_start.h"
#include "rig/console.h"
#include "rig/program_dir.h"
#include "rig/rig.h"
#include "runtime/key_codes.h"
#include "sync/midi_codes.h"
#include "sync/midi_editors.h"
#include "ui/message_line.h"

namespace {

using namespace runtime::keys;
using platform::DosReplaceFault;
using Bytes = std::vector<uint8_t>;

constexpr int kCue1 = 1, kCue2 = 11;  // page 1

// The codes the cue answers before the store and after it: the cue
// selection (a note on), sequence A (a program change), playback 1 (a note on).
struct CueCodes {
    uint8_t selection_note = 0;
    uint8_t sequence_program = 0;
    uint8_t playback_note = 0;
};
constexpr CueCodes kOldCodes{60, 5, 62};
constexpr CueCodes kNewCodes{64, 7, 66};

// How a store is cut: at a rename, or after so many bytes written.
struct StoreCut {
    DosReplaceFault fault = DosReplaceFault::none;
    uint32_t renames_before = 0;
    int64_t bytes_before = -1;
};

class MidiCodesStoreCut : public ::testing::TestWithParam<StoreCut> {
protected:
    void TearDown() override { rig_.reset(); }

    void start() {
        rig_.reset();
        rig::reset_global_state();
        rig_ = std::make_unique<rig::Rig>();
        rig_->machine().sync.fit();
        rig::start_console(*rig_, dir_);
        ASSERT_FALSE(rig_->finished());
        rig_->run_ms(10);
    }
    void play(const Bytes& bytes) {
        rig_->machine().sync.feed_midi_bytes(bytes);
        rig_->run_ms(50);
    }
    // On cue 2: EDIT ITEM held with the MIDI key; each code played on its
    // row (row 1, row 2, row 6); the MIDI key stores.
    void learn(const CueCodes& codes) {
        playback::go_to_cue(kCue2, 0, 0);
        synchro::midi_code_cursor = {};
        rig_->hold(KEY_EDIT_ITEM, 300);
        rig_->press(KEY_MIDI);
        rig_->release(KEY_EDIT_ITEM, 300);
        ASSERT_EQ(ui::current_message(), "EDIT MIDI-CODES (ESC=CANCEL)");
        play({0x90, codes.selection_note, 0x40});
        rig_->press(KEY_DOWN);
        play({0xC0, codes.sequence_program});
        for (int i = 0; i < 4; ++i) rig_->press(KEY_DOWN);
        play({0x90, codes.playback_note, 0x40});
        rig_->press(KEY_MIDI);
        rig_->run_ms(2500);  // the error beep of a refusal
    }
    // How many of the codes the console answers with cue 2's records: the
    // note calls cue 2 from cue 1, the records hold the other two.
    int answered(const CueCodes& codes) {
        playback::go_to_cue(kCue1, 0, 0);
        play({0x90, codes.selection_note, 0x40});
        const bool called = playback::current_cue_slot() == kCue2;
        const playback::SequenceRecord* sequence = playback::cue_sequence_table[(kCue2 - 1) * playback::kSequences + 1];
        const playback::PlaybackRecord* playback_1 = playback::cue_playback_table[(kCue2 - 1) * playback::kPlaybacks + 1];
        return called + (sequence != nullptr && sequence->midi_code.words[0] == 0xC000 &&
                         (sequence->midi_code.words[1] >> 8) == codes.sequence_program) +
               (playback_1 != nullptr && playback_1->midi_code.words[1] >> 8 == codes.playback_note);
    }
    std::vector<std::string> data_names() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(dir_.folder() / "data")) {
            std::string name = entry.path().filename().string();
            for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            names.push_back(name);
        }
        return names;
    }

    rig::ProgramDir dir_ = rig::ProgramDir::demo();
    std::unique_ptr<rig::Rig> rig_;
};

TEST_P(MidiCodesStoreCut, AfterTheNextStartTheCueAnswersAllItsOldCodesOrAllItsNewOnes) {
    const StoreCut cut = GetParam();
    start();
    learn(kOldCodes);
    start();
    ASSERT_EQ(answered(kOldCodes), 3);

    platform::DosFiles& dos = rig_->machine().dos;
    const uint32_t renames_before = dos.files_replaced;
    dos.replace_fault = cut.fault;
    dos.replaces_before_fault = cut.renames_before;
    dos.drive_c_write_bytes_left = cut.bytes_before;
    learn(kNewCodes);
    const bool whole = cut.fault == DosReplaceFault::none && cut.bytes_before < 0;
    // The record and cuemem.dat, cueseq.dat and cueplayb.dat: the cut points follow them.
    if (whole) {
        EXPECT_EQ(dos.files_replaced - renames_before, 4u);
    }
    start();  // the program ended at the cut, or was ended after it

    // A store cut after its record is finished and named; nothing else is said.
    const bool recorded = cut.fault != DosReplaceFault::none && cut.renames_before >= 1;
    std::vector<std::string> expected_reports;
    if (recorded) expected_reports.emplace_back("THE LAST MIDI CODES STORE WAS FINISHED AT THIS START");
    EXPECT_EQ(datafiles::load_reports(), expected_reports);
    for (const std::string& name : data_names()) {
        EXPECT_FALSE(name.ends_with(".$$$") || name.ends_with(".K01") || name == "COMMIT.REC" || name == "ENTRY.REC")
            << name;
    }
    const bool now_new = recorded || whole;
    EXPECT_EQ(answered(kNewCodes), now_new ? 3 : 0);
    EXPECT_EQ(answered(kOldCodes), now_new ? 0 : 3);
}

std::string cut_name(const ::testing::TestParamInfo<StoreCut>& info) {
    const StoreCut& c = info.param;
    if (c.bytes_before >= 0) return "WritesStopAfter" + std::to_string(c.bytes_before) + "Bytes";
    if (c.fault == DosReplaceFault::none) return "NotCut";
    return std::string(c.fault == DosReplaceFault::stop ? "Stop" : "Fail") + "AfterRename" +
           std::to_string(c.renames_before);
}

// cuemem.dat is 302,412 bytes and its records, cueseq.dat 224,012 and its
// records, cueplayb.dat 2,352,012 and its records: the byte cuts fall in
// each new copy. Where the store wrote its 47 records in place one by one,
// a cut after 250 or 500 bytes left the new cue selection beside the old
// sequence and playback codes.
INSTANTIATE_TEST_SUITE_P(Points, MidiCodesStoreCut,
                         ::testing::Values(StoreCut{}, StoreCut{DosReplaceFault::stop, 0},
                                           StoreCut{DosReplaceFault::stop, 1}, StoreCut{DosReplaceFault::stop, 2},
                                           StoreCut{DosReplaceFault::stop, 3}, StoreCut{DosReplaceFault::fail, 0},
                                           StoreCut{DosReplaceFault::fail, 1}, StoreCut{DosReplaceFault::fail, 3},
                                           StoreCut{DosReplaceFault::none, 0, 100},
                                           StoreCut{DosReplaceFault::none, 0, 250},
                                           StoreCut{DosReplaceFault::none, 0, 500},
                                           StoreCut{DosReplaceFault::none, 0, 400000},
                                           StoreCut{DosReplaceFault::none, 0, 1500000}),
                         cut_name);

// A store the disk refuses: the error, naming the file whose new copy
// found no room, stays on the message line after the editor has gone, and
// the console answers the old codes, as the files do.
using MidiCodesStoreRefused = MidiCodesStoreCut;

TEST_F(MidiCodesStoreRefused, ARefusedStoreIsSaidAndLeavesTheOldCodesInTheConsoleAndOnDisk) {
    start();
    learn(kOldCodes);
    const struct {
        int64_t bytes;
        const char* said;
    } cuts[] = {{0, "ERROR SAVING CUEMEM.DAT"}, {100, "ERROR SAVING CUEMEM.DAT"}, {700000, "ERROR SAVING CUEPLAYB.DAT"}};
    for (const auto& cut : cuts) {
        SCOPED_TRACE("the disk takes " + std::to_string(cut.bytes) + " bytes");
        rig_->machine().dos.drive_c_write_bytes_left = cut.bytes;
        learn(kNewCodes);
        EXPECT_EQ(ui::current_message(), cut.said);
        rig_->machine().dos.drive_c_write_bytes_left = -1;
        EXPECT_EQ(answered(kOldCodes), 3);
        EXPECT_EQ(answered(kNewCodes), 0);
        start();
        EXPECT_EQ(answered(kOldCodes), 3);
    }
}

}  // namespace
