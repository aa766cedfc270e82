// The texts of timecode events: the table's event column with memory and cue
// names, the short texts of the LAST/NEXT fields, and the time column.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>

#include "../programmer/programmer_test_rig.h"
#include "memories/memory_index.h"
#include "playback/cue_tables.h"
#include "sync/sync_services.h"
#include "sync/timecode_clock.h"
#include "sync/timecode_texts.h"

namespace {

// Zero-fills the whole entry first, so a name shorter than the entry ends at the first zero byte
// after its text.
void name(datafiles::EntryName& entry, std::string_view text) {
    entry.fill('\0');
    std::copy(text.begin(), text.end(), entry.begin());
}

class TimecodeTexts : public programmer_test::DemoRig {
protected:
    void SetUp() override {
        DemoRig::SetUp();
        synchro::timecode_source = synchro::kTimecodeSourcePcTimer;
        synchro::timecode_frame_rate = 2;  // "25"
        // Memory 5 and page 2 cue 7 parts 1 and 3 get names; memory 6 and page 3 cue 1 stay
        // unnamed and show no bracket. The cases show "C 2 7" and "P 2 7 1" both taking part 1's
        // name, and "P 2 7 3" shown as CUE 07.2.
        name(memories::memory_index[5].name, "INTRO");
        name(playback::cue_header_table[static_cast<size_t>(playback::cue_slot_of(2, 7, 1))].name, "VERSE");
        name(playback::cue_header_table[static_cast<size_t>(playback::cue_slot_of(2, 7, 3))].name, "DROP");
    }
};

TEST_F(TimecodeTexts, EveryLetterInTheTableAndInTheTransportFields) {
    struct Case {
        const char* text;
        const char* row;
        const char* short_text;
    };
    constexpr const char* kError = "!! ERROR !!";
    // Each case gives the table row and the short LAST/NEXT text. At rate 2, 25 frames a second,
    // "F 1 3661.200" is 1 h 1 min 1 s and 0.2 × 25 = 5 frames, 01/01/01/05; "G 00090.040" is 1 min
    // 30 s and 0.04 × 25 = 1 frame. Faders 1 to 4 and 101 to 142 are known; 0, 50 and 143 give an
    // empty row but the error short text.
    const Case cases[] = {
        {"M 5", "MEMORY 5 [INTRO]", "MEMORY 5"},
        {"M 6", "MEMORY 6", "MEMORY 6"},
        {"m 5", "MEMORY 5 [INTRO]", kError},  // small letters: a memory in the table only
        {"C 2 7", "PAGE 02 - CUE 07 [VERSE]", "PAGE 02  CUE 07"},
        {"C 3 1", "PAGE 03 - CUE 01", "PAGE 03  CUE 01"},
        {"P 2 7 3", "PAGE 02 - CUE 07.2 [DROP]", "PAGE 02  CUE 07.2"},
        {"P 2 7 1", "PAGE 02 - CUE 07.0 [VERSE]", "PAGE 02  CUE 07.0"},
        {"R 0", "REPLACE-ALL MODE - OFF", "REPLACE-ALL OFF"},
        {"R 1", "REPLACE-ALL MODE - ON", "REPLACE-ALL ON"},
        {"S 0 1 1", "SEQ A,B,C,D - START", "SEQ A,B,C,D - START"},
        {"S 1 1 0", "SEQ A - STOP", "SEQ A - STOP"},
        {"S 2 2 1", "SEQ B - LEFT", "SEQ B - LEFT"},
        {"S 2 2 3", "SEQ B - RANDOM", "SEQ B - RANDOM"},
        {"S 3 3 0", "SEQ C - ASYNCHRONIC", "SEQ C - ASYNC"},
        {"S 3 3 1", "SEQ C - SYNCHRONIC", "SEQ C - SYNC"},
        {"S 1 2 2", "SEQ A - BOUNCE", "SEQ A - BOUNCE"},
        {"S 4 4 0", "SEQ D - AUTOMATIC", "SEQ D - AUTO"},
        {"S 4 4 1", "SEQ D - MANUAL", "SEQ D - MAN"},
        {"S 2 4 2", "SEQ B - BEAT", "SEQ B - BEAT"},  // the beat trigger, as recorded
        {"S 1 5 0", "SEQ A - AUTO-TRIGGER MODE", "SEQ A - GO"},
        {"S 0 5 1", "SEQ A,B,C,D - MAN. TRIGGER", "SEQ A,B,C,D - GO"},  // GO as recorded
        {"S 3 5 2", "SEQ C - TRIGGER", "SEQ C - GO"},
        {"S 1 5", "SEQ A - TRIGGER", "SEQ A - GO"},  // GO as the player reads it
        {"F 1 3661.200", "GRANDMASTER - 01/01/01/05", "GRANDMASTER"},
        {"F 2 0000.500", "FLASHMASTER - 00/00/00/12", "FLASHMASTER"},
        {"F 3 0000.000", "SUBMASTER 1 - 00/00/00/00", "SUBMASTER 1"},
        {"F 4 0002.000", "SUBMASTER 2 - 00/00/02/00", "SUBMASTER 2"},
        {"F 101 0002.000", "PLAYBACK 01 - 00/00/02/00", "PLAYBACK 1"},
        {"F 107 0002.000", "PLAYBACK 07 - 00/00/02/00", "PLAYBACK 7"},
        {"F 142 0002.000", "PLAYBACK 42 - 00/00/02/00", "PLAYBACK 42"},
        // no such fader: nothing in the table, an error in the LAST/NEXT fields
        {"F 50 0001.000", "", kError},
        {"F 0 0001.000", "", kError},
        {"F 143 0001.000", "", kError},
        {"G 00000.000", "GOTO TIME - 00/00/00/00", "GOTO"},
        {"G 00090.040", "GOTO TIME - 00/01/30/01", "GOTO"},
        {"END", "END", "END"},
        {"end", "END", "END"},
        // numbers missing, or naming nothing there is
        {"", kError, kError},
        {"X 1", kError, kError},
        {"ENDE", kError, kError},
        {"M", kError, kError},
        {"M 0", kError, kError},
        {"M 4001", kError, kError},
        {"C 1", kError, kError},
        {"C 17 1", kError, kError},
        {"P 1 71 1", kError, kError},
        {"P 1 1 11", kError, kError},
        {"R 2", kError, kError},
        {"S 5 1 1", kError, kError},
        {"S 1 6 0", kError, kError},
        {"S 1 1 2", kError, kError},
        {"S 1 2", kError, kError},
        {"S 1 1", kError, kError},
        {"S 1 4 3", kError, kError},
        {"S 1 3 2", kError, kError},
        {"S 1 2 4", kError, kError},
        {"S 1 5 3", "SEQ A - TRIGGER", "SEQ A - GO"},
        {"F 1", kError, kError},
        {"G", kError, kError},
    };
    for (const Case& c : cases) {
        // Both formatters return character arrays read through data() as C strings, so only the
        // text up to the terminator is compared.
        EXPECT_STREQ(synchro::format_event_row_text(c.text).data(), c.row) << '"' << c.text << '"';
        EXPECT_STREQ(synchro::format_event_short_text(c.text).data(), c.short_text) << '"' << c.text << '"';
    }
}

// A text of all 20 bytes, without a terminator, is read no further.
TEST_F(TimecodeTexts, AFullTextWithoutTerminatorIsReadToItsEnd) {
    // Three characters and 17 spaces fill all 20 bytes with no terminator; the row still reads as
    // memory 5 with its name.
    const std::string text = "M 5                 ";
    ASSERT_EQ(text.size(), 20u);
    EXPECT_STREQ(synchro::format_event_row_text(text).data(), "MEMORY 5 [INTRO]");
    // Twenty letters naming no event give the error text.
    EXPECT_STREQ(synchro::format_event_short_text(std::string(20, 'x')).data(), "!! ERROR !!");
}

TEST_F(TimecodeTexts, TheTimeColumnSplitsAtTheSelectedRate) {
    struct Case {
        uint8_t rate;
        double t;
        const char* text;
    };
    // At rate 2, 36000.96 s is 10 h and 0.96 × 25 = 24 frames, 10/00/00/24; rate 4 at 0 s gives
    // all zeros.
    for (const Case& c : {Case{1, 3599.5, "00/59/59/12"}, Case{2, 36000.96, "10/00/00/24"},
                          Case{3, 61.5, "00/01/01/15"}, Case{4, 0.0, "00/00/00/00"}}) {
        synchro::timecode_frame_rate = c.rate;
        EXPECT_STREQ(synchro::format_event_time(c.t).data(), c.text) << int{c.rate} << ' ' << c.t;
    }
}

}  // namespace
