// The setup file and the fixture type libraries, on files in a
// temporary program directory: the demo rig loads at its sizes, a library
// that fails its checks gives its message while the rest loads, the older
// layouts convert, and a setup that is refused or not recognised is kept on
// disk while the show starts with an empty rig.
#include "datafiles/setup_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "datafiles/data_dir.h"
#include "demo_rig_files.h"
#include "platform/screen_text.h"
#include "runtime/card_discovery.h"
#include "setup/fixture_type.h"
#include "setup/patch_tables.h"
#include "setup/setup_data.h"

namespace {

using datafiles::SetupFileState;
using datafiles_test::set_u16_at;
using datafiles_test::text_at;
using datafiles_test::u16_at;
using setup::SetupData;

// The file starts with a 12-character version text and the data block follows it, so a block
// offset plus 12 is the file offset. The 115195 block bytes make the 115207-byte file.
constexpr size_t kVersion = 12;
// Said when a refused or unrecognised setup.dat is left on disk; the fixture-address refusal must
// not say it.
constexpr const char* kKeptText = "SETUP.DAT IS KEPT UNCHANGED - THE SHOW STARTS WITH AN EMPTY RIG!";

// Offset in setup.dat of field `field` of fixture f.
size_t fixture_at(int f, size_t field) { return kVersion + SetupData::fixture_field(f, field); }

class SetupFile : public datafiles_test::DataDir {
protected:
    void SetUp() override {
        DataDir::SetUp();
        // This is a global, set here so each test starts from 2048; the address refusal test
        // lowers it per case.
        runtime::function_record_capacity = 2048;
        // The demo rig's files are laid out before each test. setup_ keeps the original setup.dat
        // so a test can show the file was left alone or rewritten byte for byte.
        setup_test::lay_out_demo_rig(dir_);
        setup_ = read("data/setup.dat");
    }
    void TearDown() override {
        // Type definitions loaded in one test are freed so the next test starts with none.
        datafiles::free_fixture_type_defs();
        DataDir::TearDown();
    }

    // Looks for a whole message in setup_load_messages, not a part of one.
    bool said(const std::string& text) const {
        const auto& m = datafiles::setup_load_messages;
        return std::find(m.begin(), m.end(), text) != m.end();
    }
    // Counts the 400 Hz tones of one length in this test's speaker record. In the tests below, 300
    // ms goes with the format update, 2000 ms with a library error and 4000 ms with an address
    // refusal.
    int tones_of(uint64_t duration_ms) const {
        int count = 0;
        for (const platform::Tone& tone : machine_->speaker.tones.to_vector()) {
            count += tone.freq_hz == 400 && tone.duration_ms == duration_ms;
        }
        return count;
    }
    // The show starts with nothing of the setup.
    static void expect_empty_rig() {
        // Besides having no fixtures and no types, the block reads 1 at the colour library offset,
        // as a new setup writes it, and type slots 1..40 hold no definition.
        EXPECT_EQ(setup::fixture_count, 0);
        EXPECT_EQ(setup::fixture_type_count, 0);
        EXPECT_EQ(setup::setup_data.u8(setup::kSetupColourLibrary), 1);
        EXPECT_EQ(setup::setup_data.stored_fixture_count(), 0);
        for (size_t t = 1; t <= 40; ++t) EXPECT_EQ(setup::fixture_type_defs[t], nullptr);
    }

    std::vector<uint8_t> setup_;  // the demo rig's setup.dat
};

TEST_F(SetupFile, TheDemoRigLoadsAtItsSizes) {
    // 115207 = 12 + 115195, the current layout's size.
    ASSERT_EQ(setup_.size(), 115207u);
    ASSERT_EQ(text_at(setup_, 0, 12), "VERSION 7.01");
    datafiles::load_setup_file();
    EXPECT_EQ(datafiles::setup_file_state, SetupFileState::loaded);
    EXPECT_FALSE(datafiles::setup_file_kept);
    EXPECT_TRUE(datafiles::setup_load_messages.empty());
    EXPECT_EQ(setup::fixture_count, 12);
    EXPECT_EQ(setup::fixture_type_count, 3);
    // Types sit in slots 1..3. Each name is checked both in the definition and in the setup's type
    // name field.
    const std::pair<const char*, int> types[] = {{"GENERIC SPOT 16CH", 16}, {"GENERIC WASH CMY", 12}, {"GENERIC DIMMER", 1}};
    for (size_t t = 1; t <= 3; ++t) {
        ASSERT_NE(setup::fixture_type_defs[t], nullptr) << t;
        EXPECT_EQ(setup::fixture_type_defs[t]->name(), types[t - 1].first);
        EXPECT_EQ(setup::fixture_type_defs[t]->channel_count(), types[t - 1].second);
        EXPECT_EQ(setup::setup_data.text(SetupData::type_name_field(static_cast<int>(t)), 21), types[t - 1].first);
    }
    EXPECT_EQ(setup::fixture_type_defs[4], nullptr);
    // The type record is the file's image; the symbol went into the setup.
    EXPECT_EQ(std::vector<uint8_t>(setup::fixture_type_defs[1]->bytes.begin(), setup::fixture_type_defs[1]->bytes.end()),
              read("lib/set/SPOT16.SET"));
    // WASHCMY.DRW is type 2's symbol; its 992 bytes are copied into the setup's drawing field for
    // type 2.
    const std::vector<uint8_t> drawing = read("lib/drw/WASHCMY.DRW");
    ASSERT_EQ(drawing.size(), 992u);
    EXPECT_TRUE(std::equal(drawing.begin(), drawing.end(),
                           setup::setup_data.bytes.begin() + static_cast<std::ptrdiff_t>(SetupData::type_drawing_field(2))));
    // A current file with its start settings is not written again.
    EXPECT_EQ(read("data/setup.dat"), setup_);
    // Record 7 is read back from the loaded block. Its protocol is the eight-character "DMX OUT "
    // with its trailing space.
    const setup::FixtureRecord seven = setup::read_fixture(setup::setup_data, 7);
    EXPECT_EQ(seven.card, 2);
    EXPECT_EQ(seven.address, 1);
    EXPECT_EQ(seven.first_record, 89);
    EXPECT_EQ(seven.protocol, "DMX OUT ");
}

TEST_F(SetupFile, WithoutASetupTheEmptySetupIsWrittenWithItsDefaults) {
    remove("data/setup.dat");
    datafiles::load_setup_file();
    EXPECT_EQ(datafiles::setup_file_state, SetupFileState::missing);
    expect_empty_rig();
    const std::vector<uint8_t> file = read("data/setup.dat");
    ASSERT_EQ(file.size(), 115207u);
    EXPECT_EQ(text_at(file, 0, 12), "VERSION 7.01");
    // Block offset 0 is the colour library, 1 here as in expect_empty_rig; the unversioned
    // conversion below carries the old file's 2 into it.
    EXPECT_EQ(file[kVersion + 0], 1);
    const uint8_t starts[] = {6, 7, 0, 0, 1};
    for (size_t i = 0; i < 5; ++i) EXPECT_EQ(file[kVersion + 0xC3A0 + i], starts[i]);
    const uint16_t times[] = {0, 20, 32000, 0, 32000};
    for (size_t i = 0; i < 5; ++i) EXPECT_EQ(u16_at(file, kVersion + 0xC389 + 2 * i), times[i]);
    EXPECT_EQ(file[kVersion + 0xC363], 0);
    EXPECT_EQ(file[kVersion + 0xC364], 1);
    // The new file counts as a format update, so the message is said and one 300 ms tone sounds.
    // Yet no dimpatch.dat is written, unlike after the conversions.
    EXPECT_TRUE(said("UPDATING DATA-FORMAT OF SETUP! PLEASE WAIT..."));
    EXPECT_EQ(tones_of(300), 1);
    EXPECT_FALSE(has("data/dimpatch.dat"));
}

TEST_F(SetupFile, ALibraryThatFailsItsChecksGivesItsMessageAndTheRestLoads) {
    struct Case {
        const char* what;
        std::function<void()> damage;
        const char* message;
    };
    const Case cases[] = {
        {"missing", [this] { remove("lib/set/WASHCMY.SET"); }, "ERROR : LIBRARY 'WASHCMY.SET' NOT FOUND!"},
        {"a byte short",
         [this] {
             // Dropping the last byte makes the library fail its size check.
             std::vector<uint8_t> bytes = read("lib/set/WASHCMY.SET");
             bytes.pop_back();
             write("lib/set/WASHCMY.SET", bytes);
         },
         "ERROR : FORMAT OF LIBRARY 'WASHCMY.SET' IS INVALID!"},
        {"33 channels",
         [this] {
             std::vector<uint8_t> bytes = read("lib/set/WASHCMY.SET");
             // The case writes 33 at byte 57, its channel count, which the format check rejects.
             bytes[57] = 33;
             write("lib/set/WASHCMY.SET", bytes);
         },
         "ERROR : FORMAT OF LIBRARY 'WASHCMY.SET' IS INVALID!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The demo rig is laid out again for each case, undoing the previous case's damage.
        setup_test::lay_out_demo_rig(dir_);
        c.damage();
        datafiles::load_setup_file();
        EXPECT_TRUE(said(c.message));
        // Fixtures of that type exist, so its zeroed record takes their count.
        EXPECT_TRUE(said("ERROR IN SETUP-DATA : PLEASE CLEAR THE SETUP AND MAKE A NEW ONE!"));
        EXPECT_EQ(setup::fixture_count, 12);
        ASSERT_NE(setup::fixture_type_defs[2], nullptr);
        // The failed type's record is zeroed, so its name is empty. Its channel count of 12 is
        // taken from the fixtures of that type, types 1 and 3 load as usual, and setup.dat is left
        // unchanged.
        EXPECT_EQ(setup::fixture_type_defs[2]->name(), "");
        EXPECT_EQ(setup::fixture_type_defs[2]->channel_count(), 12);
        EXPECT_EQ(setup::fixture_type_defs[1]->name(), "GENERIC SPOT 16CH");
        EXPECT_EQ(setup::fixture_type_defs[3]->name(), "GENERIC DIMMER");
        EXPECT_EQ(read("data/setup.dat"), setup_);
    }
    // The tones add up over the three loads: three 2000 ms tones in all.
    EXPECT_EQ(tones_of(2000), 3);
}

TEST_F(SetupFile, ALibraryFileNameThatIsAPathNamesNoLibrary) {
    std::vector<uint8_t> file = setup_;
    const char* path = "..\\X";
    // The name is copied with its NUL into type 3's file name field. The loader adds .SET and
    // finds no file there, while type 1 still loads.
    std::memcpy(file.data() + kVersion + SetupData::type_file_name_field(3), path, std::strlen(path) + 1);
    write("data/setup.dat", file);
    const uint64_t texts_before = platform::screen_texts_said();
    datafiles::load_setup_file();
    EXPECT_TRUE(said("ERROR : LIBRARY '..\\X.SET' NOT FOUND!"));
    EXPECT_EQ(setup::fixture_type_defs[1]->name(), "GENERIC SPOT 16CH");
    // Each bar is said to an echo without the screen before its tone holds
    // the start: the last one stands.
    const auto& bars = datafiles::setup_load_messages;
    ASSERT_FALSE(bars.empty());
    // Every message is said once between the two counts, and the last one said is the last
    // message, the one left standing.
    EXPECT_EQ(platform::screen_texts_said() - texts_before, bars.size());
    EXPECT_EQ(platform::screen_said(), bars.back());
}

TEST_F(SetupFile, TypeSlotsWithoutAFileNameAreSkippedSilently) {
    // The demo rig names 3 types; a count of 40 leaves 37 slots without a name.
    std::vector<uint8_t> file = setup_;
    // kSetupTypeCount is a block offset, so kVersion turns it into the file offset.
    file[kVersion + setup::kSetupTypeCount] = 40;
    write("data/setup.dat", file);
    datafiles::load_setup_file();
    EXPECT_EQ(setup::fixture_type_count, 40);
    EXPECT_TRUE(datafiles::setup_load_messages.empty());
    EXPECT_EQ(tones_of(2000), 0);
    EXPECT_EQ(setup::fixture_type_defs[1]->name(), "GENERIC SPOT 16CH");
    EXPECT_EQ(setup::fixture_type_defs[3]->name(), "GENERIC DIMMER");
    // Slot 40 still gets a definition, with 0 channels, though it names no file.
    ASSERT_NE(setup::fixture_type_defs[40], nullptr);
    EXPECT_EQ(setup::fixture_type_defs[40]->channel_count(), 0);
}

TEST_F(SetupFile, ASymbolOfTheWrongSizeIsSkippedSilently) {
    std::vector<uint8_t> drawing = read("lib/drw/SPOT16.DRW");
    // One extra byte gives the drawing a size other than a symbol's, so it is passed over without
    // a message.
    drawing.push_back(0);
    write("lib/drw/SPOT16.DRW", drawing);
    datafiles::load_setup_file();
    EXPECT_TRUE(datafiles::setup_load_messages.empty());
    // The setup keeps the symbol it was stored with.
    EXPECT_TRUE(std::equal(drawing.begin(), drawing.end() - 1,
                           setup_.begin() + static_cast<std::ptrdiff_t>(kVersion + SetupData::type_drawing_field(1))));
}

// ------------------------------------------------------------------ older layouts

// The demo rig's block as a 6.30 or 6.03 file: the same offsets up to the
// fixture count, then 30-byte records.
std::vector<uint8_t> old_versioned_file(const std::vector<uint8_t>& current, bool v630) {
    // These block sizes make the 71107- and 54306-byte files the random test uses. From 0xC3AF or
    // 0xC3AE on, each block holds 30-byte records: 21000 bytes (700 records) in 6.30 and 4200
    // bytes (140 records) in 6.03.
    const size_t block_bytes = v630 ? 71095 : 54294;
    std::vector<uint8_t> file(12 + block_bytes, 0);
    std::memcpy(file.data(), v630 ? "VERSION 6.30" : "VERSION 6.03", 12);
    uint8_t* block = file.data() + 12;
    const uint8_t* now = current.data() + 12;
    // Both old layouts match the current one up to 0xC342, the fixture count offset
    // (kSetupFixtureCount, 49986).
    std::memcpy(block, now, 0xC342);
    // The count is read as a little-endian 16-bit value from the current block.
    const uint16_t count = static_cast<uint16_t>(now[0xC342] | now[0xC343] << 8);
    const size_t records = v630 ? 0xC3AF : 0xC3AE;
    if (v630) {
        block[0xC342] = static_cast<uint8_t>(count), block[0xC343] = static_cast<uint8_t>(count >> 8);
        block[0xC344] = 1, block[0xC345] = 1, block[0xC346] = 33, block[0xC348] = 1;  // DMX input 1, follow modes
        block[0xC3A8] = 1;   // MIDI show written
        block[0xC3AE] = 1;   // default values written
        block[0xC394] = 9;   // global setting 1
    } else {
        // 6.03 stores the count in one byte, so each later field sits one byte lower than in 6.30,
        // and the records start at 0xC3AE.
        block[0xC342] = static_cast<uint8_t>(count);
        block[0xC343] = 1, block[0xC344] = 1, block[0xC345] = 33, block[0xC347] = 1;
        block[0xC3AD] = 1;
    }
    // Current records are 93 bytes from 0xC3AF, which is kSetupFixtures (115195 − 700·93 = 50095).
    // Their first 29 bytes go into each 30-byte old record, whose last byte stays 0.
    for (size_t f = 1; f <= count; ++f) {
        std::memcpy(block + records + 30 * (f - 1), now + 0xC3AF + 93 * (f - 1), 29);
    }
    return file;
}

void expect_demo_fixtures(const std::vector<uint8_t>& demo) {
    // Bytes 0..0x1C, the 29 an old record carries, must come back for each of the 12 demo fixtures
    // as the demo rig stored them.
    for (int f = 1; f <= 12; ++f) {
        for (size_t at = 0; at <= 0x1C; ++at) {
            EXPECT_EQ(setup::setup_data.u8(SetupData::fixture_field(f, at)), demo[fixture_at(f, at)]) << f << " +" << at;
        }
    }
}

TEST_F(SetupFile, The630LayoutConvertsToTheCurrentOneAndIsWrittenBack) {
    // Set before the load to show that the conversion writes dimpatch.dat as 2048 zero bytes and
    // clears this table entry too.
    setup::dimmer_patch_table[5] = 3;
    write("data/setup.dat", old_versioned_file(setup_, true));
    datafiles::load_setup_file();
    EXPECT_EQ(datafiles::setup_file_state, SetupFileState::converted);
    EXPECT_EQ(setup::fixture_count, 12);
    EXPECT_EQ(setup::fixture_type_count, 3);
    expect_demo_fixtures(setup_);
    const SetupData& d = setup::setup_data;
    // These read what old_versioned_file wrote at the same 6.30 offsets: 1, 33 as a 16-bit value,
    // and 1. The MIDI, default-values and global-setting fields hold its 1, 1 and 9, while the
    // start defaults get the 6 a new setup writes.
    EXPECT_EQ(d.u8(0xC344), 1);
    EXPECT_EQ(d.u16(0xC346), 33);
    EXPECT_EQ(d.u8(0xC348), 1);
    EXPECT_EQ(d.u8(setup::kSetupMidiShowSaved), 1);
    EXPECT_EQ(d.u8(setup::kSetupDefaultValuesSaved), 1);
    EXPECT_EQ(d.u8(setup::kSetupGlobalSettings), 9);
    EXPECT_EQ(d.u8(setup::kSetupStartDefaults), 6);
    const std::vector<uint8_t> file = read("data/setup.dat");
    ASSERT_EQ(file.size(), 115207u);
    EXPECT_EQ(text_at(file, 0, 12), "VERSION 7.01");
    // The written file is the converted block behind the current version text.
    EXPECT_TRUE(std::equal(d.bytes.begin(), d.bytes.end(), file.begin() + 12));
    EXPECT_EQ(read("data/dimpatch.dat"), std::vector<uint8_t>(2048, 0));
    EXPECT_EQ(setup::dimmer_patch_table[5], 0);
    EXPECT_EQ(setup::fixture_type_defs[1]->name(), "GENERIC SPOT 16CH");
}

TEST_F(SetupFile, The603LayoutConvertsWithItsShiftedFields) {
    write("data/setup.dat", old_versioned_file(setup_, false));
    datafiles::load_setup_file();
    EXPECT_EQ(datafiles::setup_file_state, SetupFileState::converted);
    EXPECT_EQ(setup::fixture_count, 12);
    expect_demo_fixtures(setup_);
    const SetupData& d = setup::setup_data;
    // The 6.03 bytes written at 0xC343..0xC347 come out one byte higher, at 0xC344..0xC348, and
    // 0xC3AD lands at kSetupDefaultValuesSaved (0xC3AE).
    EXPECT_EQ(d.u8(0xC344), 1);
    EXPECT_EQ(d.u8(0xC345), 1);
    EXPECT_EQ(d.u16(0xC346), 33);
    EXPECT_EQ(d.u8(0xC348), 1);
    EXPECT_EQ(d.u8(setup::kSetupDefaultValuesSaved), 1);
    EXPECT_EQ(read("data/setup.dat").size(), 115207u);
    EXPECT_EQ(read("data/dimpatch.dat").size(), 2048u);
}

// Every conversion starts the show without cue timing ("CUEFADING" 1, "OFF"):
// a 6.30 setup has the start-up group and keeps its own setting, a 6.03 or
// unversioned one (whatever its old bytes there) gets 1.
TEST_F(SetupFile, AConversionSetsCueFadingOffUnlessThe630SetupHasItsOwn) {
    enum class Old : uint8_t { v630, v603, unversioned };
    struct Case {
        Old layout;
        uint8_t old_byte;  // the old file's byte at the setting's offset (none unversioned)
        uint8_t converted;
    };
    const Case cases[] = {
        {Old::v630, 0, 0}, {Old::v630, 1, 1}, {Old::v630, 2, 2},
        {Old::v603, 0, 1}, {Old::v603, 1, 1}, {Old::v603, 2, 1},
        {Old::unversioned, 0, 1},
    };
    // Indexed by Old's value, so the order must follow the enum's.
    const char* names[] = {"6.30", "6.03", "unversioned"};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(names[static_cast<int>(c.layout)]) + ", old byte " + std::to_string(c.old_byte));
        std::vector<uint8_t> file;
        if (c.layout == Old::unversioned) {
            file.assign(30726, 0);  // no rig; the file ends before the setting's offset
        } else {
            file = old_versioned_file(setup_, c.layout == Old::v630);
            // at() checks that the offset lies inside the file; both versioned layouts reach it.
            file.at(12 + setup::kSetupStartCueFading) = c.old_byte;
        }
        write("data/setup.dat", file);
        datafiles::load_setup_file();
        ASSERT_EQ(datafiles::setup_file_state, SetupFileState::converted);
        // The setting is checked both in the loaded block and in the file written back.
        EXPECT_EQ(setup::setup_data.u8(setup::kSetupStartCueFading), c.converted);
        EXPECT_EQ(read("data/setup.dat").at(12 + setup::kSetupStartCueFading), c.converted);
    }
}

TEST_F(SetupFile, TheUnversionedLayoutConvertsWithTwentyTypesAndNoEllipses) {
    // A 30726-byte file with no version text is the unversioned layout; only the fields set below
    // are nonzero.
    std::vector<uint8_t> old(30726, 0);
    old[0x0] = 2;                             // ROSCO
    old[0x1] = 1, old[0x2] = 1;               // one line on page 1
    old[0x44E] = 1, old[0x44F] = 2;           // one rectangle on page 2
    old[0x89B] = 1, old[0x89C] = 3;           // one text on page 3
    old[0x138C] = 2;                          // two types
    // File names sit in 9-byte slots from 0x138D, each copied with its NUL.
    std::memcpy(&old[0x138D], "SPOT16", 7);
    std::memcpy(&old[0x138D + 9], "DIMMER", 7);
    std::memcpy(&old[0x1441], "OLD SPOT", 9);
    old[0x15E5] = 0xAB;                       // first byte of the first type's symbol
    set_u16_at(old, 0x6365, 12);              // stage colour of type 0
    set_u16_at(old, 0x6365 + 2, 14);          // of type 1
    old[0x638D] = 16, old[0x638D + 1] = 1;    // channel counts
    // Both types get the function map 0..31, so map entry 31 of type 2 must read 31 after the
    // conversion.
    for (size_t k = 0; k < 32; ++k) old[0x63A1 + k] = static_cast<uint8_t>(k), old[0x63A1 + 32 + k] = static_cast<uint8_t>(k);
    old[0x6621] = 1;                          // the first flag of type 1
    old[0x68A1] = 2;                          // two fixtures
    old[0x68A2] = 1, old[0x68A3] = 1, old[0x68A4] = 40, old[0x68A6] = 1;
    // Writes one 28-byte old fixture record from 0x68B6. y is always 77, and the address goes into
    // both of its address fields.
    const auto record = [&old](size_t f, int16_t x, uint8_t orientation, uint16_t type, uint16_t number, uint8_t card,
                               int16_t address, const char* protocol, uint16_t first, uint8_t channels) {
        const size_t at = 0x68B6 + 28 * (f - 1);
        set_u16_at(old, at, static_cast<uint16_t>(x));
        set_u16_at(old, at + 2, 77);
        old[at + 4] = orientation;
        set_u16_at(old, at + 5, type);
        set_u16_at(old, at + 7, number);
        old[at + 9] = card;
        set_u16_at(old, at + 0xA, static_cast<uint16_t>(address));
        set_u16_at(old, at + 0xC, static_cast<uint16_t>(address));
        std::memcpy(&old[at + 0xE], protocol, std::strlen(protocol) + 1);
        set_u16_at(old, at + 0x17, first);
        old[at + 0x19] = channels;
    };
    record(1, 10, 3, 0, 5, 1, 1, "DMX OUT ", 1, 16);
    // Fixture 2 names the short protocol "DMX", which is kept as stored.
    record(2, 20, 0, 1, 6, 2, 100, "DMX", 17, 1);
    write("data/setup.dat", old);
    datafiles::load_setup_file();
    EXPECT_EQ(datafiles::setup_file_state, SetupFileState::converted);
    const SetupData& d = setup::setup_data;
    // The ROSCO byte comes through at block offset 0. The old layout has no ellipses, so their
    // count is 0, and the line, rectangle and text bytes land in their current fields.
    EXPECT_EQ(d.u8(0), 2);
    EXPECT_EQ(d.u8(setup::kSetupEllipseCount), 0);
    EXPECT_EQ(d.u8(setup::kSetupLineCount), 1);
    EXPECT_EQ(d.u8(setup::kSetupLines), 1);
    EXPECT_EQ(d.u8(setup::kSetupRects), 2);
    EXPECT_EQ(d.u8(setup::kSetupTexts), 3);
    EXPECT_EQ(setup::fixture_type_count, 2);
    EXPECT_EQ(d.text(SetupData::type_file_name_field(2), 9), "DIMMER");
    // The symbol comes from the library's drawing file when it has one.
    EXPECT_EQ(d.u8(SetupData::type_drawing_field(1)), read("lib/drw/SPOT16.DRW")[0]);
    EXPECT_EQ(d.u8(SetupData::type_channel_count_field(1)), 16);
    EXPECT_EQ(d.u8(SetupData::type_function_map_field(2, 31)), 31);
    EXPECT_EQ(d.u8(SetupData::type_function_flag_field(1, 0)), 1);
    // The bytes at 0x68A2..0x68A6 land at 0xC344..0xC348, with the 40 read as a 16-bit value.
    EXPECT_EQ(d.u8(0xC344), 1);
    EXPECT_EQ(d.u16(0xC346), 40);
    EXPECT_EQ(setup::fixture_count, 2);
    const setup::FixtureRecord one = setup::read_fixture(d, 1);
    EXPECT_EQ(one.x, 10);
    EXPECT_EQ(one.y, 77);
    EXPECT_EQ(one.orientation, 3);
    // A fixture's stage colour comes from its type's entry in the old table at 0x6365: 12 for
    // fixture 1 of type 0, 14 for fixture 2 of type 1.
    EXPECT_EQ(one.stage_colour, 12);
    EXPECT_EQ(one.number, 5);
    EXPECT_EQ(one.protocol, "DMX OUT ");
    EXPECT_EQ(one.first_record, 1);
    EXPECT_EQ(one.channel_count, 16);
    const setup::FixtureRecord two = setup::read_fixture(d, 2);
    EXPECT_EQ(two.type_index, 1);
    EXPECT_EQ(two.stage_colour, 14);
    EXPECT_EQ(two.card, 2);
    EXPECT_EQ(two.address, 100);
    EXPECT_EQ(two.protocol, "DMX");
    // The library's type name replaces the stored one.
    EXPECT_EQ(d.text(SetupData::type_name_field(1), 21), "GENERIC SPOT 16CH");
    // Written back at the current size with a zeroed dimpatch.dat, as after the other conversions.
    EXPECT_EQ(read("data/setup.dat").size(), 115207u);
    EXPECT_EQ(read("data/dimpatch.dat"), std::vector<uint8_t>(2048, 0));
}

TEST_F(SetupFile, AnOlderLayoutWithMoreFixturesThanItHoldsIsRefusedAndKept) {
    std::vector<uint8_t> file = old_versioned_file(setup_, false);
    file[12 + 0xC342] = 141;  // the 6.03 layout holds 140 fixtures
    write("data/setup.dat", file);
    datafiles::load_setup_file();
    EXPECT_EQ(datafiles::setup_file_state, SetupFileState::refused);
    expect_empty_rig();
    // A refused file is left byte for byte as it was, and no dimpatch.dat is written.
    EXPECT_EQ(read("data/setup.dat"), file);
    EXPECT_FALSE(has("data/dimpatch.dat"));
}

// ------------------------------------------------------------------ refused and unrecognised files

TEST_F(SetupFile, AFixtureBeyondTheChannelsRefusesTheSetupAndTheFileIsKept) {
    struct Case {
        const char* what;
        int capacity;
        size_t field;
        uint16_t value;
    };
    // Each case moves one field of fixture 2 so its channels run past the card or past the
    // function record capacity; the third case also lowers the capacity.
    const Case cases[] = {
        {"address past the card", 2048, setup::kFixtureAddress, 500},
        {"first record past the capacity", 2048, setup::kFixtureFirstRecord, 2040},
        {"first record past a smaller capacity", 1024, setup::kFixtureFirstRecord, 1020},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // SetUp runs once per test, so each case sets its own capacity.
        runtime::function_record_capacity = static_cast<int16_t>(c.capacity);
        std::vector<uint8_t> file = setup_;
        set_u16_at(file, fixture_at(2, c.field), c.value);
        write("data/setup.dat", file);
        datafiles::load_setup_file();
        EXPECT_EQ(datafiles::setup_file_state, SetupFileState::refused);
        EXPECT_TRUE(datafiles::setup_file_kept);
        expect_empty_rig();
        EXPECT_TRUE(said("SETUP CAN NOT BE LOADED : SOME FIXTURE-ADDRESSES ARE INVALID!"));
        EXPECT_TRUE(said("MAKE A NEW SETUP OR RUN 'CONFIG.EXE' TO CHANGE THE NUMBER OF CHANNELS!"));
        // The two lines alone, in a bar from y 440 to the foot of the screen.
        EXPECT_FALSE(said(kKeptText));
        EXPECT_EQ(datafiles::setup_load_messages.size(), 2u);
        const std::vector<std::string> calls = machine_->graphics.call_log();
        // The bar is drawn from y 440, and the one from y 420 is not drawn.
        EXPECT_NE(std::find(calls.begin(), calls.end(), "_bar(0,440,639,479)"), calls.end());
        EXPECT_EQ(std::find(calls.begin(), calls.end(), "_bar(0,420,639,479)"), calls.end());
        machine_->graphics.clear_call_log();
        EXPECT_EQ(read("data/setup.dat"), file);
        // The automatic writers of the show leave it as well.
        datafiles::save_setup_file();
        EXPECT_EQ(read("data/setup.dat"), file);
    }
    // Three refusals give three 4000 ms tones.
    EXPECT_EQ(tones_of(4000), 3);
}

TEST_F(SetupFile, EveryCountAndIndexIsCheckedBeforeUseAndACraftedFileLosesNothingElse) {
    struct Case {
        const char* what;
        size_t at;         // offset in setup.dat
        int width;         // 1 or 2 bytes
        uint16_t value;
    };
    // Fixture count 701 is one past the 700 records the block holds, and 0xFFFF is −1 as a signed
    // count. Type count 41 is one past the 40 type slots. A type index of 3 is past the demo rig's
    // types, and cards 0 and 5 are outside the cards.
    const Case cases[] = {
        {"fixture count 701", kVersion + 0xC342, 2, 701},
        {"fixture count -1", kVersion + 0xC342, 2, 0xFFFF},
        {"type count 41", kVersion + 0x1969, 1, 41},
        {"type index past the types", fixture_at(3, setup::kFixtureTypeIndex), 2, 3},
        {"type index 65535", fixture_at(3, setup::kFixtureTypeIndex), 2, 0xFFFF},
        {"channel count 0", fixture_at(3, setup::kFixtureChannelCount), 1, 0},
        {"channel count 33", fixture_at(3, setup::kFixtureChannelCount), 1, 33},
        {"first function record 0", fixture_at(3, setup::kFixtureFirstRecord), 2, 0},
        {"card 5", fixture_at(3, setup::kFixtureCard), 1, 5},
        {"card 0", fixture_at(3, setup::kFixtureCard), 1, 0},
        {"address -2", fixture_at(3, setup::kFixtureAddress), 2, 0xFFFE},
        {"a type of 33 channels", kVersion + 0xB91A + 1, 1, 33},
    };
    // dimpatch.dat is written once, filled with 7s. Every refusal must leave it, setup.dat and the
    // library files as they were.
    const std::vector<uint8_t> dimpatch(2048, 7);
    write("data/dimpatch.dat", dimpatch);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> file = setup_;
        // The low byte comes first and, for two-byte fields, the high byte after it
        // (little-endian).
        file[c.at] = static_cast<uint8_t>(c.value);
        if (c.width == 2) file[c.at + 1] = static_cast<uint8_t>(c.value >> 8);
        write("data/setup.dat", file);
        datafiles::load_setup_file();
        EXPECT_EQ(datafiles::setup_file_state, SetupFileState::refused);
        expect_empty_rig();
        EXPECT_TRUE(said("SETUP CAN NOT BE LOADED : THE SETUP-DATA IS OUT OF RANGE!"));
        EXPECT_TRUE(said(kKeptText));
        EXPECT_EQ(read("data/setup.dat"), file);
        EXPECT_EQ(read("data/dimpatch.dat"), dimpatch);
        // SPOT16.SET keeps its 47097 bytes, so no library is rewritten either.
        EXPECT_EQ(read("lib/set/SPOT16.SET").size(), 47097u);
    }
}

TEST_F(SetupFile, ASetupOfAnUnknownSizeIsKeptAndTheRigIsEmpty) {
    // One byte over, one byte under and a single byte: only the exact sizes are recognised.
    // Growing pads with 0x55.
    for (size_t size : {size_t{115208}, size_t{115206}, size_t{1}}) {
        SCOPED_TRACE(size);
        std::vector<uint8_t> file = setup_;
        file.resize(size, 0x55);
        write("data/setup.dat", file);
        datafiles::load_setup_file();
        EXPECT_EQ(datafiles::setup_file_state, SetupFileState::unrecognised);
        EXPECT_TRUE(datafiles::setup_file_kept);
        expect_empty_rig();
        EXPECT_TRUE(said("SETUP CAN NOT BE LOADED : UNKNOWN FORMAT OF SETUP.DAT!"));
        EXPECT_TRUE(said(kKeptText));
        EXPECT_EQ(read("data/setup.dat"), file);
        EXPECT_FALSE(has("data/dimpatch.dat"));
    }
}

TEST_F(SetupFile, AVersionTextThatDoesNotMatchItsSizeIsNotRecognised) {
    std::vector<uint8_t> file = setup_;
    // The current size with a 6.30 text matches no layout.
    std::memcpy(file.data(), "VERSION 6.30", 12);  // a 6.30 text on a current-size file
    write("data/setup.dat", file);
    datafiles::load_setup_file();
    EXPECT_EQ(datafiles::setup_file_state, SetupFileState::unrecognised);
    EXPECT_EQ(read("data/setup.dat"), file);
}

TEST_F(SetupFile, TheFixtureSetupsSaveReplacesAKeptFile) {
    // A 10-byte file is unrecognised and kept. The setup's own save then writes the full 115207
    // bytes and clears the kept flag, whereas save_setup_file leaves a kept file alone.
    write("data/setup.dat", std::vector<uint8_t>(10, 1));
    datafiles::load_setup_file();
    ASSERT_TRUE(datafiles::setup_file_kept);
    datafiles::save_setup_file_replacing_kept();
    EXPECT_FALSE(datafiles::setup_file_kept);
    EXPECT_EQ(read("data/setup.dat").size(), 115207u);
}

TEST_F(SetupFile, RandomFilesAtEachSizeAreLoadedOrRefusedWithoutHarm) {
    // With a fixed seed, every run loads the same 48 random files, 12 per layout, each with its
    // layout's exact size and version text, so each one gets past recognition. Whatever their
    // content, the counts stay in range and a refused file stays on disk unchanged.
    std::mt19937 random(9);
    const std::pair<size_t, const char*> layouts[] = {
        {115207, "VERSION 7.01"}, {71107, "VERSION 6.30"}, {54306, "VERSION 6.03"}, {30726, nullptr}};
    for (int round = 0; round < 12; ++round) {
        for (const auto& [size, version] : layouts) {
            std::vector<uint8_t> file = random_bytes(random, size);
            if (version != nullptr) std::memcpy(file.data(), version, 12);
            write("data/setup.dat", file);
            datafiles::load_setup_file();
            EXPECT_GE(setup::fixture_count, 0);
            EXPECT_LE(setup::fixture_count, 700);
            EXPECT_LE(setup::fixture_type_count, 40);
            if (datafiles::setup_file_state == SetupFileState::refused) {
                EXPECT_EQ(read("data/setup.dat"), file);
            }
        }
    }
}

// ------------------------------------------------------------------ the block in memory

TEST(SetupData, TheBlockIs115195BytesAndTheFieldsSitAtTheirOffsets) {
    static_assert(setup::kSetupDataBytes == 115195);
    // 115195 = kSetupFixtures + 700 records of 93 bytes, so kSetupFixtures is 50095 (0xC3AF).
    static_assert(setup::kSetupFixtures + 700 * 93 == 115195);
    EXPECT_EQ(setup::kSetupTypeCount, 6505u);
    EXPECT_EQ(setup::kSetupFixtureCount, 49986u);
    EXPECT_EQ(setup::kSetupPatchCompiled, 50024u);
    EXPECT_EQ(setup::kSetupDefaultValuesSaved, 50094u);
    // Field 92 of record 700 is the block's last byte, 115194.
    EXPECT_EQ(SetupData::fixture_field(700, 92), 115194u);
}

TEST(SetupData, ACopyCarriesNamesAsStringsKeepsTheSoloMemoryAndZeroesTheGroupingsFlagAndTheBytesAfterIt) {
    SetupData from;
    from.bytes.fill(0x5A);
    from.set_text(SetupData::type_name_field(1), 21, "SPOT");
    // A byte after the name's NUL must arrive as 0: names are copied as strings and the rest of
    // the field is zeroed.
    from.bytes[SetupData::type_name_field(1) + 10] = 'X';  // behind the NUL
    from.set_i16(setup::kSetupSoloMemory, 12);
    from.set_u16(setup::kSetupFixtureCount, 2);
    SetupData to;
    setup::copy_setup_data(to, from);
    EXPECT_EQ(to.text(SetupData::type_name_field(1), 21), "SPOT");
    EXPECT_EQ(to.u8(SetupData::type_name_field(1) + 10), 0);
    EXPECT_EQ(to.u8(SetupData::type_file_name_field(40)), 0x5A);
    EXPECT_EQ(to.u8(SetupData::type_file_name_field(40) + 8), 0);  // a name without NUL is cut to 8
    // A setup visit and save must not lose the show's solo memory.
    EXPECT_EQ(to.i16(setup::kSetupSoloMemory), 12);
    // The groupings flag and the 21 reserved bytes after it arrive as zero.
    for (size_t at = setup::kSetupGroupingsSaved; at < setup::kSetupGroupKeyOption; ++at) {
        EXPECT_EQ(to.u8(at), 0) << "byte " << at;
    }
    // Every fixture record is copied, also those behind the count.
    EXPECT_EQ(to.u8(SetupData::fixture_field(700, 92)), 0x5A);
    // Fields outside the names and the zeroed run keep their bytes, here 0x5A.
    EXPECT_EQ(to.u8(setup::kSetupDefaultValuesSaved), 0x5A);
    EXPECT_EQ(to.u8(setup::kSetupPatchCompiled), 0x5A);
    EXPECT_EQ(to.u8(setup::kSetupGroupKeyOption + 4), 0x5A);
}

}  // namespace
