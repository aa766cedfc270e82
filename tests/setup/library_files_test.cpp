// Drawings and colour-filter libraries of the demo rig and of
// files changed for one rule each; the colour store keeps a second type's
// first colour although its colour file did not exist.
#include "datafiles/library_files.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "datafiles/data_dir.h"
#include "datafiles/setup_file.h"
#include "datafiles/whole_files.h"
#include "demo_rig_files.h"
#include "platform/dos_files.h"
#include "runtime/card_discovery.h"
#include "runtime/console_state.h"
#include "setup/fixture_type.h"
#include "setup/setup_data.h"
#include "ui/message_line.h"

namespace {

using datafiles::color_library_mixes;
using datafiles::symbol_drawings;

class LibraryFiles : public datafiles_test::DataDir {
protected:
    void SetUp() override {
        DataDir::SetUp();
        runtime::function_record_capacity = 2048;
        setup_test::lay_out_demo_rig(dir_);
    }
    void TearDown() override {
        datafiles::free_symbol_drawings();
        datafiles::free_figure_drawings();
        datafiles::free_fixture_type_defs();
        DataDir::TearDown();
    }
    void load() {
        datafiles::load_setup_file();
        datafiles::load_figure_drawings();
        datafiles::load_symbol_drawings();
        datafiles::load_filter_catalogues();
    }
    static int loaded_symbols() {
        int count = 0;
        for (const uint8_t* block : symbol_drawings) count += block != nullptr;
        return count;
    }
};

TEST_F(LibraryFiles, TheDemoRigsDrawingsLoad) {
    load();
    // The spot's colour wheel names 600..605, its gobo wheel 1..6, its prism 775.
    EXPECT_EQ(loaded_symbols(), 13);
    for (int d : {1, 6, 600, 605, 775}) {
        ASSERT_NE(symbol_drawings[static_cast<size_t>(d)], nullptr) << d;
        EXPECT_EQ(symbol_drawings[static_cast<size_t>(d)][0], 44);  // width
        EXPECT_EQ(symbol_drawings[static_cast<size_t>(d)][2], 53);  // height
    }
    EXPECT_EQ(std::vector<uint8_t>(symbol_drawings[775], symbol_drawings[775] + 2336), read("drawings/prismas/DRAWING.775"));
    EXPECT_EQ(symbol_drawings[7], nullptr);
    EXPECT_TRUE(datafiles::figure_drawings_loaded);
    for (size_t n = 1; n <= 13; ++n) {
        EXPECT_NE(datafiles::polygon_drawings[n], nullptr);
        EXPECT_EQ(datafiles::polygon_figure_codes[n], 150 + n);
    }
    for (size_t n = 1; n <= 36; ++n) EXPECT_NE(datafiles::lissajous_drawings[n], nullptr);
    EXPECT_EQ(datafiles::polygon_drawings[14], nullptr);
    EXPECT_EQ(datafiles::lissajous_figure_codes[11], (std::array<uint8_t, 2>{86, 50}));
    EXPECT_EQ(datafiles::lissajous_figure_codes[36], (std::array<uint8_t, 2>{22, 150}));
    // Picks 37..40 are in the table, though the picker offers only 36.
    ASSERT_EQ(datafiles::lissajous_figure_codes.size(), 41u);
    EXPECT_EQ(datafiles::lissajous_figure_codes.at(37), (std::array<uint8_t, 2>{74, 150}));
    EXPECT_EQ(datafiles::lissajous_figure_codes.at(40), (std::array<uint8_t, 2>{63, 150}));
}

TEST_F(LibraryFiles, ADrawingOfTheWrongSizeIsRefused) {
    std::vector<uint8_t> drawing = read("drawings/gobos1/DRAWING.002");
    drawing.pop_back();
    write("drawings/gobos1/DRAWING.002", drawing);
    std::vector<uint8_t> figure = read("drawings/figures/LISJOUS.007");
    figure.push_back(0);
    write("drawings/figures/LISJOUS.007", figure);
    load();
    EXPECT_EQ(symbol_drawings[2], nullptr);
    EXPECT_NE(symbol_drawings[3], nullptr);
    EXPECT_EQ(datafiles::lissajous_drawings[7], nullptr);
    EXPECT_NE(datafiles::lissajous_drawings[8], nullptr);
    EXPECT_TRUE(datafiles::setup_load_messages.empty());  // no message for drawings
}

TEST_F(LibraryFiles, DrawingFoldersGoByNumber) {
    EXPECT_EQ(datafiles::symbol_drawing_path(774), "C:\\BRAVINOX\\drawings\\colors\\drawing.774");
    EXPECT_EQ(datafiles::symbol_drawing_path(775), "C:\\BRAVINOX\\drawings\\prismas\\drawing.775");
    EXPECT_EQ(datafiles::symbol_drawing_path(199), "C:\\BRAVINOX\\drawings\\gobos1\\drawing.199");
    EXPECT_EQ(datafiles::symbol_drawing_path(800), "C:\\BRAVINOX\\drawings\\specials\\drawing.800");
    EXPECT_EQ(datafiles::symbol_drawing_path(1000), "");
    EXPECT_EQ(datafiles::symbol_drawing_path(0), "");
}

TEST_F(LibraryFiles, FigureDrawingsLoadOncePerRun) {
    load();
    const uint8_t* first = datafiles::polygon_drawings[1];
    remove("drawings/figures/POLYGON.001");
    datafiles::load_figure_drawings();
    EXPECT_EQ(datafiles::polygon_drawings[1], first);
}

TEST_F(LibraryFiles, TheCatalogueAndTheWashsMixesLoad) {
    load();
    EXPECT_EQ(datafiles::color_library_kind, 1);
    ASSERT_EQ(datafiles::color_library_count, 20);
    EXPECT_EQ(datafiles::color_library_entries[0].number, 1);
    EXPECT_STREQ(datafiles::color_library_entries[0].name.data(), "PALE_ROSE");
    EXPECT_EQ(datafiles::color_library_entries[19].number, 60);
    // Only the wash has RED, GREEN and BLUE.
    EXPECT_TRUE(color_library_mixes[1].empty());
    EXPECT_TRUE(color_library_mixes[3].empty());
    ASSERT_EQ(color_library_mixes[2].size(), 20u);
    const datafiles::ColorMixEntry& deep_amber = color_library_mixes[2][3];  // filter 4
    EXPECT_EQ(deep_amber.number, 4);
    EXPECT_EQ(deep_amber.red, 0);
    EXPECT_EQ(deep_amber.green, 140);
    EXPECT_EQ(deep_amber.blue, 255);
}

TEST_F(LibraryFiles, ACatalogueLineOutOfRangeDropsTheWholeCatalogue) {
    const std::vector<uint8_t> bytes = read("lee.def");
    std::string catalogue(bytes.begin(), bytes.end());
    catalogue += "2000 TOO_FAR\r\n";
    write("lee.def", std::vector<uint8_t>(catalogue.begin(), catalogue.end()));
    load();
    EXPECT_EQ(datafiles::color_library_count, 0);
    EXPECT_TRUE(datafiles::color_library_entries.empty());
    EXPECT_TRUE(color_library_mixes[2].empty());
}

TEST_F(LibraryFiles, BlankLinesAreSkippedAndANumberAloneHasAnEmptyName) {
    const std::string catalogue = "   7 ONE\r\n\r\n   8\r\n";
    write("lee.def", std::vector<uint8_t>(catalogue.begin(), catalogue.end()));
    load();
    ASSERT_EQ(datafiles::color_library_count, 2);
    EXPECT_EQ(datafiles::color_library_entries[1].number, 8);
    EXPECT_STREQ(datafiles::color_library_entries[1].name.data(), "");
}

// A catalogue grown past what 2000 filters take (its lines, then zeros) is
// read to its bound and named once; one held by a FIFO or a device is passed
// over without a wait.
TEST_F(LibraryFiles, ACatalogueGrownOrNoFileIsReadToItsBoundOrPassedOver) {
    std::error_code error;
    std::filesystem::resize_file(dir_.folder() / "lee.def", 512 * 1024 + 1024, error);
    ASSERT_FALSE(error) << error.message();
    datafiles::clear_load_reports();
    load();
    EXPECT_EQ(datafiles::color_library_count, 20);
    const std::vector<std::string>& reports = datafiles::load_reports();
    EXPECT_EQ(std::count(reports.begin(), reports.end(), "LEE.DEF: READ TO ITS FIRST 512 KB"), 1);

    for (const bool fifo : {true, false}) {
        remove("lee.def");
        if (fifo) {
            ASSERT_EQ(::mkfifo((dir_.folder() / "lee.def").c_str(), 0666), 0);
        } else {
            std::filesystem::create_symlink("/dev/zero", dir_.folder() / "lee.def");
        }
        datafiles::load_filter_catalogues();
        EXPECT_EQ(datafiles::color_library_count, 0) << (fifo ? "a FIFO" : "a link to /dev/zero");
    }
}

// A file of the program directory, whatever the case of its name on the host
// (a replacing write may leave it spelled as the console names it).
std::vector<uint8_t> read_any_case(const std::filesystem::path& folder, const std::string& name) {
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string found = entry.path().filename().string();
        if (found.size() == name.size() && std::equal(found.begin(), found.end(), name.begin(), [](char a, char b) {
                return std::toupper(static_cast<unsigned char>(a)) == std::toupper(static_cast<unsigned char>(b));
            })) {
            std::ifstream in(entry.path(), std::ios::binary);
            return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
    }
    return {};
}

// Type 3 of the demo rig made a second RGB type (the wash's library under the
// dimmer's file name), so two types mix colours and only one has a file.
class ColourStore : public LibraryFiles {
protected:
    void SetUp() override {
        LibraryFiles::SetUp();
        write("lib/set/DIMMER.SET", read("lib/set/WASHCMY.SET"));
        std::vector<uint8_t> setup = read("data/setup.dat");
        for (int f = 11; f <= 12; ++f) setup[12 + setup::SetupData::fixture_field(f, setup::kFixtureChannelCount)] = 12;
        write("data/setup.dat", setup);
        load();
        ASSERT_EQ(color_library_mixes[3].size(), 20u);
    }
    // The colour-mixing screen stores a mix for type index t - 1.
    std::vector<uint8_t> colour_file(const std::string& name) const { return read_any_case(dir_.folder() / "lib" / "rgb", name); }
    bool has_colour_file(const std::string& name) const { return !colour_file(name).empty(); }

    static void store(int t, int entry, uint8_t red, uint8_t green, uint8_t blue) {
        datafiles::ColorMixEntry& mix = color_library_mixes[static_cast<size_t>(t)][static_cast<size_t>(entry - 1)];
        mix.red = red, mix.green = green, mix.blue = blue;
        datafiles::color_library_selected[static_cast<size_t>(t)] = static_cast<int16_t>(entry);
        runtime::current_fixture_type = static_cast<int16_t>(t - 1);
        datafiles::save_filter_colour();
    }
};

TEST_F(ColourStore, AStoredColourSurvivesForASecondTypeWithoutAColourFile) {
    ASSERT_FALSE(has_colour_file("DIMMER.LEE"));
    store(2, 5, 1, 2, 3);  // the first store of the wash rewrites its whole file
    EXPECT_EQ(colour_file("WASHCMY.LEE").size(), 100u);
    store(3, 7, 9, 8, 7);  // the second type: its file did not exist
    ASSERT_EQ(colour_file("DIMMER.LEE").size(), 100u);
    store(3, 8, 6, 5, 4);  // now single entries in place
    store(2, 6, 11, 12, 13);
    EXPECT_EQ(colour_file("WASHCMY.LEE").size(), 100u);
    // A new show start reads them back.
    datafiles::load_filter_catalogues();
    const auto& dimmer = color_library_mixes[3];
    EXPECT_EQ(dimmer[6].red, 9);
    EXPECT_EQ(dimmer[6].blue, 7);
    EXPECT_EQ(dimmer[7].green, 5);
    EXPECT_EQ(color_library_mixes[2][4].red, 1);
    EXPECT_EQ(color_library_mixes[2][5].blue, 13);
    EXPECT_EQ(color_library_mixes[2][3].green, 140);  // the rest as it was
}

// A single entry the disk refuses is said with the file's name.
TEST_F(ColourStore, AnEntryTheDiskRefusesIsReported) {
    store(2, 5, 1, 2, 3);  // the whole file
    for (const bool read_only : {true, false}) {
        SCOPED_TRACE(read_only ? "read-only" : "cut short");
        ui::last_message_text.fill('\0');
        machine_->dos.drive_c_read_only = read_only;
        machine_->dos.drive_c_write_bytes_left = read_only ? -1 : 2;
        store(2, 6, 11, 12, 13);  // in place
        machine_->dos.drive_c_read_only = false;
        machine_->dos.drive_c_write_bytes_left = -1;
        EXPECT_EQ(std::string(ui::last_message_text.data()), "ERROR SAVING WASHCMY.LEE");
    }
}

TEST_F(ColourStore, ATooShortColourFileIsWrittenWhole) {
    write("lib/rgb/WASHCMY.LEE", std::vector<uint8_t>(10, 0));  // two entries only
    datafiles::color_file_written[1][2] = true;                 // as after an earlier store
    store(2, 20, 4, 5, 6);
    EXPECT_EQ(colour_file("WASHCMY.LEE").size(), 100u);
    datafiles::load_filter_catalogues();
    EXPECT_EQ(color_library_mixes[2][19].green, 5);
}

// A colour store cut after every byte it writes (the recorded intent, the
// entry in place), then the next start: the type's mix is the old one or the
// new one, never a mix of the two, for an entry that crosses a 512-byte sector.
TEST_F(ColourStore, AnEntryCutAtAnyByteLeavesTheOldMixOrTheNewOneAfterTheStart) {
    std::string catalogue;
    for (int number = 1; number <= 110; ++number) catalogue += std::to_string(number) + " FILTER\r\n";
    write("lee.def", std::vector<uint8_t>(catalogue.begin(), catalogue.end()));
    load();
    ASSERT_EQ(color_library_mixes[2].size(), 110u);
    constexpr int kEntry = 103;  // bytes 510 to 514 of the file
    constexpr size_t kAt = (kEntry - 1) * datafiles::kColorMixBytes;
    store(2, kEntry, 10, 20, 30);  // the whole file
    const std::string path = datafiles::colour_file_path(2, 1);
    const std::string intent = datafiles::program_path("lib\\rgb\\entry.rec");
    const std::vector<uint8_t> before = colour_file("WASHCMY.LEE");
    ASSERT_EQ(before.size(), 550u);
    const auto entry_of = [](const std::vector<uint8_t>& file) {
        return std::vector<uint8_t>(file.begin() + kAt, file.begin() + kAt + datafiles::kColorMixBytes);
    };
    const std::vector<uint8_t> old_entry = entry_of(before);
    const std::vector<uint8_t> new_entry{kEntry, 0, 40, 50, 60};
    int torn = 0;
    cut_after_every_byte(
        [&] {
            std::ofstream(platform::to_host_path(path), std::ios::binary)
                .write(reinterpret_cast<const char*>(before.data()), static_cast<std::streamsize>(before.size()));
            platform::dos_remove(intent.c_str());
            ui::last_message_text.fill('\0');
        },
        [] {
            store(2, kEntry, 40, 50, 60);
            return ui::last_message_text[0] == '\0';
        },
        [&](int64_t k, bool said) {
            const std::vector<uint8_t> cut = entry_of(colour_file("WASHCMY.LEE"));
            torn += cut != old_entry && cut != new_entry;
            datafiles::load_filter_catalogues();  // the next start
            EXPECT_FALSE(platform::dos_exists(intent.c_str())) << k;
            const datafiles::ColorMixEntry& mix = color_library_mixes[2][kEntry - 1];
            const std::vector<uint8_t> shown{kEntry, 0, mix.red, mix.green, mix.blue};
            EXPECT_EQ(shown, said ? new_entry : old_entry) << "cut after " << k << " bytes";
            EXPECT_EQ(entry_of(colour_file("WASHCMY.LEE")), shown) << k;
        });
    EXPECT_GT(torn, 0) << "no cut tore the entry";
}

}  // namespace
