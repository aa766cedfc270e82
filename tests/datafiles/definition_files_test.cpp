// The text definition files of the program directory: effect macros, the
// MIDI statuses and the sound-input parameters. Each parses with CR LF or LF
// line ends and a last line without one, passes over a line it cannot take
// without a word (a sound-input key number above 8 alone is said) while the
// rest loads, warns once when its file is missing, and is read only once in a
// run.
#include "datafiles/definition_files.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data_dir.h"
#include "datafiles/warning_bar.h"
#include "platform/screen_text.h"
#include "sync/midi_events.h"
#include "sync/sync_services.h"

namespace {

using datafiles::effect_macro_table;
using datafiles::kMacroNotSet;

constexpr size_t kDimmer = 0;   // function blocks, in keyword order
constexpr size_t kStrobo = 14;
constexpr size_t kEffectpar2 = 36;
constexpr size_t kSwing = 1;    // function parameters
constexpr size_t kXcenter = 0;  // figure parameters
constexpr size_t kWait = 11;

// The same text with LF, with CR LF, and with CR LF but no line end after the last line.
std::vector<std::string> line_end_forms(const std::string& lf_text) {
    std::string crlf;
    for (char c : lf_text) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    std::string unterminated = crlf;
    while (!unterminated.empty() && (unterminated.back() == '\n' || unterminated.back() == '\r')) unterminated.pop_back();
    return {lf_text, crlf, unterminated};
}

class DefinitionFiles : public datafiles_test::DataDir {
protected:
    void SetUp() override {
        DataDir::SetUp();
        for (const char* name : {"macro.def", "midispec.cfg", "soundin.cfg"}) dir_.remove_file(name);
    }
    void text(const std::string& name, const std::string& content) const { dir_.write_text(name, content); }
    // A fresh run: the read-once flags and everything read are forgotten.
    static void new_run() {
        datafiles::reset_definition_files_globals();
        datafiles::reset_warning_bar_globals();
        synchro::reset_midi_events_globals();
        synchro::reset_sync_services_globals();
    }
    static int messages_containing(const std::string& part) {
        int n = 0;
        for (const std::string& m : datafiles::definition_messages) n += m.find(part) != std::string::npos;
        return n;
    }
    int missing_file_beeps() const {
        int n = 0;
        for (const platform::Tone& tone : machine_->speaker.tones.to_vector()) {
            n += tone.freq_hz == 400 && tone.duration_ms == 4000;
        }
        return n;
    }
};

// ------------------------------------------------------------------ macro.def

const std::string kMacros =
    "; effect macros of the demo\n"
    "macro 3 circle-fst ballyhoo\n"         // small letters; a name longer than 8 is cut
    "  figure xcenter=0 wait=170 xswing=128 speed=x\n"
    "  dimmer swing=128\n"
    "  strobo center=255 swing=3\n"
    "  effectpar2 wait=1\n"
    "  loopeffect 2\n"
    "  sparkle speed=3\n"
    "end\n"
    "MACRO 71 TOO FAR\n"
    "FIGURE XCENTER=9\n"                    // read as a head while no macro is open
    "MACRO 70 LAST\n"
    "DIMMER CENTER=7\n";                    // never closed: takes the rest of the file

TEST_F(DefinitionFiles, MacrosParseWithAnyLineEnd) {
    for (const std::string& form : line_end_forms(kMacros)) {
        new_run();
        text("macro.def", form);
        datafiles::load_macro_file();

        const datafiles::EffectMacro& m = effect_macro_table[3];
        EXPECT_STREQ(m.name_line1.data(), "CIRCLE-F");
        EXPECT_STREQ(m.name_line2.data(), "BALLYHOO");
        EXPECT_EQ(m.figure[kXcenter], 0);
        EXPECT_EQ(m.figure[kWait], 170);
        EXPECT_EQ(m.figure[2], kMacroNotSet);                   // XSWING=128 is past 127
        EXPECT_EQ(m.figure[4], 0);                              // SPEED=x: no digits read as 0
        EXPECT_EQ(m.functions[kDimmer][kSwing], kMacroNotSet);  // SWING=128 is past 127
        EXPECT_EQ(m.functions[kStrobo][0], 255);
        EXPECT_EQ(m.functions[kStrobo][kSwing], 3);
        EXPECT_EQ(m.functions[kEffectpar2][6], 1);
        EXPECT_EQ(m.line_flags, 0b11);                          // FIGURE and DIMMER lines
        EXPECT_EQ(m.line_marks[0], 1);                          // STROBO
        EXPECT_EQ(m.line_marks[22], 1);                         // EFFECTPAR2
        EXPECT_EQ(m.line_marks[1], 0);
        EXPECT_EQ(m.loop_effect, 2);
        EXPECT_EQ(m.defined_blocks, 3);                         // figure, STROBO, EFFECTPAR2

        EXPECT_EQ(effect_macro_table[70].functions[kDimmer][0], 7);  // the last line, however it ends
        EXPECT_EQ(effect_macro_table[70].defined_blocks, 1);
        EXPECT_EQ(effect_macro_table[1].defined_blocks, 0);
        EXPECT_EQ(effect_macro_table[1].figure[kXcenter], kMacroNotSet);
        // XSWING, SWING, SPARKLE and macro 71 are passed over without a word.
        EXPECT_EQ(messages_containing("MACRO.DEF"), 0);
    }
}

// The head is read in fields of at most ten characters: a longer word runs
// on into the next field; each name is then cut to eight.
TEST_F(DefinitionFiles, AMacroHeadIsReadInFieldsOfTenCharacters) {
    struct Case {
        const char* head;
        int macro;
        const char* name1;
        const char* name2;
    };
    const Case cases[] = {
        {"MACRO 1 ABCDEFGHIJKLM X", 1, "ABCDEFGH", "KLM"},
        {"MACRO 2 SHORT NAMES", 2, "SHORT", "NAMES"},
        {"MACRO 3X Y", 3, "X", "Y"},  // the number ends where its digits do
        {"MACRO 4 ONE", 4, "ONE", ""},
        {"MACRO 5", 5, "", ""},
        {"MACRO   6   ABCDEFGHIJ   KLMNOPQRSTUV", 6, "ABCDEFGH", "KLMNOPQR"},
    };
    std::string file;
    for (const Case& c : cases) file += std::string(c.head) + "\nDIMMER CENTER=1\nEND\n";
    file += "MACROS 7 NO\nMACRO X 8\nDIMMER CENTER=1\nEND\n";  // neither is a head
    text("macro.def", file);
    datafiles::load_macro_file();
    for (const Case& c : cases) {
        const datafiles::EffectMacro& m = effect_macro_table[static_cast<size_t>(c.macro)];
        EXPECT_STREQ(m.name_line1.data(), c.name1) << c.head;
        EXPECT_STREQ(m.name_line2.data(), c.name2) << c.head;
        EXPECT_EQ(m.defined_blocks, 1) << c.head;
    }
    EXPECT_EQ(effect_macro_table[7].defined_blocks, 0);
    EXPECT_EQ(effect_macro_table[8].defined_blocks, 0);
}

// A value is read as a typed number is: its leading digits after a sign,
// 0 when there are none; what then lies outside the parameter's range, or
// beyond the byte of the loop effect, is passed over.
TEST_F(DefinitionFiles, AMacroValueIsReadFromItsLeadingDigits) {
    struct Case {
        const char* word;
        uint16_t swing;  // the DIMMER block's SWING (0..127)
    };
    const Case cases[] = {
        {"SWING=5X", 5},     {"SWING=", 0},          {"SWING=X", 0},     {"SWING=+12", 12},
        {"SWING=127.9", 127}, {"SWING=128X", kMacroNotSet}, {"SWING=-1", kMacroNotSet},
        {"SWING=99999999", kMacroNotSet},
    };
    std::string file;
    int n = 0;
    for (const Case& c : cases) file += "MACRO " + std::to_string(++n) + " A B\nDIMMER " + c.word + "\nEND\n";
    file += "MACRO 20 A B\nLOOPEFFECT 7X\nEND\nMACRO 21 A B\nLOOPEFFECT 3\nLOOPEFFECT 300\nEND\n";
    text("macro.def", file);
    datafiles::load_macro_file();
    n = 0;
    for (const Case& c : cases) {
        const datafiles::EffectMacro& m = effect_macro_table[static_cast<size_t>(++n)];
        EXPECT_EQ(m.functions[kDimmer][kSwing], c.swing) << c.word;
        EXPECT_EQ(m.line_flags, 0b10) << c.word;  // the DIMMER line, whatever its value
    }
    EXPECT_EQ(effect_macro_table[20].loop_effect, 7);
    EXPECT_EQ(effect_macro_table[21].loop_effect, 3);  // 300 is no byte: not wrapped to 44
}

TEST_F(DefinitionFiles, AnOverlongMacroLineIsSkippedAndTheNextOneStillRead) {
    std::string file = "MACRO 1 A B\nDIMMER CENTER=1 ";
    file.append(100, 'X');
    file += "\nIRIS CENTER=5\nEND\n";
    text("macro.def", file);
    datafiles::load_macro_file();
    EXPECT_EQ(effect_macro_table[1].functions[kDimmer][0], kMacroNotSet);
    EXPECT_EQ(effect_macro_table[1].functions[1][0], 5);
    EXPECT_EQ(messages_containing("MACRO.DEF"), 0);
}

// Blank lines, an overlong blank line and an unknown keyword are passed over
// without a message; the macro still closes at its END.
TEST_F(DefinitionFiles, MalformedMacroLinesArePassedOverWithoutAMessage) {
    std::string file = "\n \t\r\nMACRO 1 A B\n";
    file.append(120, ' ');
    file += "\nSPARKLE X=1\n\nEND\nIRIS CENTER=4\n";
    text("macro.def", file);
    datafiles::load_macro_file();
    EXPECT_EQ(messages_containing("MACRO.DEF"), 0);
    EXPECT_EQ(effect_macro_table[1].defined_blocks, 0);
    EXPECT_EQ(effect_macro_table[1].functions[1][0], kMacroNotSet);  // after END: read as a head, ignored
}

TEST_F(DefinitionFiles, AMissingMacroFileWarnsOnceAndLeavesEveryMacroEmpty) {
    datafiles::load_macro_file();
    datafiles::load_macro_file();
    EXPECT_EQ(datafiles::warning_bar_texts,
              std::vector<std::string>{"WARNING : EFFECT-MACRO FILE 'MACRO.DEF' NOT FOUND !"});
    EXPECT_EQ(missing_file_beeps(), 1);
    EXPECT_EQ(effect_macro_table[70].defined_blocks, 0);
    EXPECT_EQ(effect_macro_table[70].functions[kStrobo][0], kMacroNotSet);
    // A bar that was painted black again over the message.
    EXPECT_EQ(platform::_getpixel(320, 470), 0);
}

TEST_F(DefinitionFiles, TheMacroFileIsReadOncePerRun) {
    text("macro.def", "MACRO 1 A B\nFIGURE XCENTER=1\nEND\n");
    datafiles::load_macro_file();
    text("macro.def", "MACRO 1 A B\nFIGURE XCENTER=2\nEND\n");
    datafiles::load_macro_file();
    EXPECT_EQ(effect_macro_table[1].figure[kXcenter], 1);
}

// ------------------------------------------------------------------ midispec.cfg

const std::string kMidiStatuses =
    "/ status bytes the console listens to\n"
    "NOTEON 90 3 CUESELECT\n"
    "NOTEON2 90 2\n"          // a second line for the status: the first wins
    "ZERO 00 3\n"
    "BIG 100 3\n"
    "LONG B0 4\n"
    "CTRL B0 3 CUESELECT\n"
    "PROG C0 2 CUESELECT\n"
    "PRESS D0 2 CUESELECT\n"
    "BEND E0 3 CUESELECT\n"
    "SIXTH A0 3 CUESELECT\n"
    "CLOCK F8 1\n"
    "NOTEOFF 80 3 CUESELECT";  // a seventh CUESELECT

TEST_F(DefinitionFiles, MidiStatusesParseWithAnyLineEnd) {
    for (const std::string& form : line_end_forms(kMidiStatuses + "\n")) {
        new_run();
        text("midispec.cfg", form);
        datafiles::load_midi_spec_file();

        EXPECT_EQ(synchro::midi_status_names[0x90], "NOTEON");
        EXPECT_EQ(synchro::midi_status_words[0x90], 3);
        EXPECT_EQ(synchro::midi_status_class[0x90], 1);
        EXPECT_EQ(synchro::midi_status_names[0x00], "");
        EXPECT_EQ(synchro::midi_status_class[0xB0], 2);  // LONG B0 4 was refused, CTRL took B0
        EXPECT_EQ(synchro::midi_status_words[0xB0], 3);
        EXPECT_EQ(synchro::midi_status_class[0xE0], 5);
        EXPECT_EQ(synchro::midi_status_names[0xA0], "SIXTH");  // listened to, without a class
        EXPECT_EQ(synchro::midi_status_class[0xA0], 0);
        EXPECT_EQ(synchro::midi_status_words[0xF8], 1);
        EXPECT_EQ(synchro::midi_status_names[0x80], "NOTEOFF");
        EXPECT_EQ(synchro::midi_status_class[0x80], 0);  // a seventh CUESELECT
        EXPECT_TRUE(datafiles::definition_messages.empty());  // NOTEON2, ZERO, BIG, LONG, SIXTH, NOTEOFF: no word
    }
}

// Every line loses its last character as its line end: a last line
// without one loses a character of its own.
TEST_F(DefinitionFiles, AnUnterminatedLastMidiLineLosesItsLastCharacter) {
    struct Case {
        std::string text;
        uint8_t words;
        uint8_t cue_class;
    };
    const Case cases[] = {
        {"NOTEON 90 2 CUESELECT\n", 2, 1},
        {"NOTEON 90 2 CUESELECT\r\n", 2, 1},
        {"NOTEON 90 2 CUESELECT", 2, 0},  // "CUESELEC": no cue selection
        {"NOTEON 90 2", 0, 0},            // "NOTEON 90 ": no length
        {"NOTEON 90 2 ", 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.text));
        new_run();
        text("midispec.cfg", "CLOCK F8 1\n" + c.text);
        datafiles::load_midi_spec_file();
        EXPECT_EQ(synchro::midi_status_names[0x90], "NOTEON");
        EXPECT_EQ(synchro::midi_status_words[0x90], c.words);
        EXPECT_EQ(synchro::midi_status_class[0x90], c.cue_class);
        EXPECT_EQ(synchro::midi_status_words[0xF8], 1);
    }
}

// A field is read as a formatted scan reads it: a number from its leading
// digits, and a field that cannot be read keeps its start, status 0 and
// length 0, as does every field after it.
TEST_F(DefinitionFiles, MidiFieldsAreReadAsAScanReadsThem) {
    struct Case {
        std::string line;
        uint8_t status;  // where the line lands, 0 nowhere
        uint8_t words;
        uint8_t cue_class;
    };
    const Case cases[] = {
        {"BADLEN 91 x", 0x91, 0, 0},             // listed, its messages ignored
        {"BADLEN 91 x CUESELECT", 0x91, 0, 0},   // the scan ended at the x
        {"DIGITS 91 2x", 0x91, 2, 0},
        {"GLUED 91 2CUESELECT", 0x91, 2, 1},     // the kind follows the digits
        {"HEXTAIL 91z 3", 0x91, 0, 0},           // status 91, then the scan ends at the z
        {"PREFIX 0x91 3", 0x91, 3, 0},
        {"NOHEX ZZ 2", 0, 0, 0},                 // status 0: not taken
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        new_run();
        text("midispec.cfg", c.line + "\n");
        datafiles::load_midi_spec_file();
        size_t listed = 0;
        for (const std::string& name : synchro::midi_status_names) listed += name.empty() ? 0 : 1;
        EXPECT_EQ(listed, c.status == 0 ? 0u : 1u);
        if (c.status == 0) continue;
        EXPECT_EQ(synchro::midi_status_names[c.status], c.line.substr(0, c.line.find(' ')));
        EXPECT_EQ(synchro::midi_status_words[c.status], c.words);
        EXPECT_EQ(synchro::midi_status_class[c.status], c.cue_class);
    }
}

TEST_F(DefinitionFiles, AMissingMidiFileWarnsAndListensToNothing) {
    synchro::midi_status_class[0x90] = 1;  // from an earlier load
    datafiles::load_midi_spec_file();
    EXPECT_EQ(datafiles::warning_bar_texts,
              std::vector<std::string>{"WARNING : MIDI-CONFIGURATION FILE 'MIDISPEC.CFG' NOT FOUND !"});
    EXPECT_EQ(synchro::midi_status_class[0x90], 0);
    text("midispec.cfg", "NOTEON 90 3\n");
    datafiles::load_midi_spec_file();  // the second show start reads nothing
    EXPECT_EQ(synchro::midi_status_names[0x90], "");
}

// ------------------------------------------------------------------ soundin.cfg

TEST_F(DefinitionFiles, SoundInputLinesSetTheirParameters) {
    const std::string lines =
        "/ audio band tuning\n"
        "RISE 1 5\n"
        "UNKNOWN 9 7\n"
        "FALL 2 -1\n"
        "/ 4 90\n"
        "TRIGGER 3 300\n"
        "REARM 4\n"
        "WORD\n"
        "DIVISOR 5 x\n"
        "DIVISOR2 6 7x\n"
        "SHOWN 8x 9\n"
        "BEAT 7 33";
    for (const std::string& form : line_end_forms(lines + "\n")) {
        new_run();
        text("soundin.cfg", form);
        datafiles::load_soundin_config();
        const auto& p = synchro::audio_input_setup;
        EXPECT_EQ(p[1], 5);
        EXPECT_EQ(p[2], 3);    // a negative value changes nothing
        EXPECT_EQ(p[3], 44);   // 300: its low byte
        EXPECT_EQ(p[4], 0);    // a key number without a value stores 0
        EXPECT_EQ(p[5], 0);    // a value that cannot be read keeps its start, 0
        EXPECT_EQ(p[6], 7);    // "7x": its digits
        EXPECT_EQ(p[7], 33);   // the last line, whole
        EXPECT_EQ(p[8], 0);    // "8x": key 8, and the scan ends at the x
        EXPECT_EQ(messages_containing("invalid keyword 9 "), 1);
        EXPECT_EQ(datafiles::definition_messages.size(), 1u);  // -1, WORD, x: no word
    }
}

TEST_F(DefinitionFiles, TheSoundInputsAreSetOncePerRunAndDefaultWithoutTheirFile) {
    datafiles::load_soundin_config();
    EXPECT_EQ(synchro::audio_input_setup, synchro::kAudioInputDefaults);
    EXPECT_EQ(datafiles::warning_bar_texts,
              std::vector<std::string>{"WARNING : SOUNDIN-CONFIGURATION FILE 'SOUNDIN.CFG' NOT FOUND !"});
    synchro::audio_input_setup[1] = 99;
    text("soundin.cfg", "RISE 1 5\n");
    datafiles::load_soundin_config();
    EXPECT_EQ(synchro::audio_input_setup[1], 99);  // neither read nor reset
}

// Of every line the two files cannot take, only a sound-input key number
// above 8 is said, on the standard output.
TEST_F(DefinitionFiles, LinesTheMidiAndSoundInputFilesCannotTakeAreSaidOnlyForAKeyNumberAbove8) {
    const std::string overlong = "LONGNAME 9F 3 CUESELECT " + std::string(90, 'X') + "\n";
    text("midispec.cfg", kMidiStatuses + "\n" + overlong + "NOHEX ZZ 2\nKIND 92 2 SOMETHING\n");
    text("soundin.cfg", "RISE 1 -1\nWORD\nZERO 0 4\nUNKNOWN 9 7\n" + overlong);
    testing::internal::CaptureStdout();
    datafiles::load_midi_spec_file();
    datafiles::load_soundin_config();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "invalid keyword 9 \n");
    EXPECT_EQ(datafiles::definition_messages, std::vector<std::string>{"invalid keyword 9 "});
    EXPECT_EQ(synchro::midi_status_names[0x9F], "");  // the overlong line is not read
    EXPECT_EQ(synchro::midi_status_names[0x92], "KIND");  // an unknown kind: listened to, no class
    EXPECT_EQ(synchro::midi_status_class[0x92], 0);
    EXPECT_EQ(synchro::audio_input_setup, synchro::kAudioInputDefaults);
}

// ------------------------------------------------------------------ without a screen

// The bar of a missing file (a 4 s pause of the start) is said for the echo
// without a screen, as it is drawn, so that a headless start tells why it waits.
TEST_F(DefinitionFiles, EachMissingFilesBarIsSaidForTheEchoWithoutAScreen) {
    struct Case {
        void (*load)();
        const char* said;
    };
    const Case cases[] = {
        {datafiles::load_macro_file, "WARNING : EFFECT-MACRO FILE 'MACRO.DEF' NOT FOUND !"},
        {datafiles::load_midi_spec_file, "WARNING : MIDI-CONFIGURATION FILE 'MIDISPEC.CFG' NOT FOUND !"},
        {datafiles::load_soundin_config, "WARNING : SOUNDIN-CONFIGURATION FILE 'SOUNDIN.CFG' NOT FOUND !"},
    };
    platform::reset_screen_text_globals();
    for (const Case& c : cases) {
        const uint64_t before = platform::screen_texts_said();
        c.load();
        EXPECT_EQ(platform::screen_said(), c.said);
        EXPECT_EQ(platform::screen_texts_said(), before + 1);
    }
}

}  // namespace
