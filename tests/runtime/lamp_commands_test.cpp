// The lamp-command files of the fixture types: lines read into lamp steps.
#include "runtime/lamp_commands.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "datafiles/load_report.h"
#include "platform/machine.h"
#include "rig/rig.h"
#include "runtime/config_records.h"
#include "setup/setup_data.h"

namespace {

class LampCommands : public ::testing::Test {
protected:
    void SetUp() override {
        machine_->dos.drive_c_root = drive_c_.path();
        platform::install_machine(machine_.get());
        runtime::home_directory = "C:\\BRAVINOX";
        std::filesystem::create_directories(drive_c_.path() / "BRAVINOX" / "LIB" / "RST");
        setup::reset_setup_data();
    }
    void TearDown() override {
        runtime::free_lamp_macro_steps();
        platform::install_machine(nullptr);
    }

    // Type t of the setup with its file name.
    static void add_type(int16_t type, const char* file_name) {
        setup::setup_data.set_text(setup::SetupData::type_file_name_field(type), setup::kTypeFileNameBytes, file_name);
        if (setup::fixture_type_count < type) setup::fixture_type_count = type;
    }
    // The lamp-command file of a type, byte for byte.
    std::filesystem::path drive_c_path() const { return drive_c_.path(); }
    std::filesystem::path rst_path(const std::string& file_name) const {
        return drive_c_.path() / "BRAVINOX" / "LIB" / "RST" / (file_name + ".rst");
    }
    void write_rst(const std::string& file_name, const std::string& bytes) {
        std::ofstream out(rst_path(file_name), std::ios::binary);
        out << bytes;
    }

    static int16_t count(int type) { return runtime::lamp_macro_step_count[static_cast<size_t>(type)]; }
    static const runtime::LampStep& step(int type, int i) {
        return runtime::lamp_macro_steps[static_cast<size_t>(type)][i];
    }

private:
    rig::TempDir drive_c_;
    rig::KeptMachine machine_ = rig::make_kept_machine();
};

void expect_step(const runtime::LampStep& s, uint32_t delay, uint16_t function, uint16_t value, uint8_t command) {
    EXPECT_EQ(s.delay, delay);
    EXPECT_EQ(s.function, function);
    EXPECT_EQ(s.value, value);
    EXPECT_EQ(s.command, command);
}

TEST_F(LampCommands, CommandLinesInAnyCaseBecomeSteps) {
    add_type(1, "SPOT575");
    write_rst("spot575",
              "lampon a 25 b 3 c 255\n"
              "LAMPOFF DELAY 0 FUNCTION 3 VALUE 65535\r\n"
              "Reset wait 12 chan 7 val 200\n");
    runtime::load_reset_commands();
    ASSERT_EQ(count(1), 3);
    expect_step(step(1, 0), 25, 3, 255, runtime::LAMP_ON);
    expect_step(step(1, 1), 0, 3, 65535, runtime::LAMP_OFF);
    expect_step(step(1, 2), 12, 7, 200, runtime::LAMP_RESET);
}

TEST_F(LampCommands, OtherLinesAreSkipped) {
    add_type(1, "WASH");
    write_rst("wash",
              "; lamp commands of the wash\n"
              "\n"
              "LAMPONX A 1 B 2 C 3\n"
              "LAMPON A 10 B 2\n"          // incomplete
              "RESET A 5 B 1 C 128\n"
              "STROBE A 1 B 2 C 3\n");
    runtime::load_reset_commands();
    ASSERT_EQ(count(1), 1);
    expect_step(step(1, 0), 5, 1, 128, runtime::LAMP_RESET);
}

TEST_F(LampCommands, ALastLineWithoutNewlineKeepsItsLastCharacter) {
    add_type(1, "SCAN");
    write_rst("scan", "LAMPON A 1 B 2 C 255\nRESET A 1 B 2 C 255");
    runtime::load_reset_commands();
    ASSERT_EQ(count(1), 2);
    EXPECT_EQ(step(1, 1).value, 255);
    EXPECT_EQ(step(1, 1).command, runtime::LAMP_RESET);
}

TEST_F(LampCommands, TheDelayIsASixteenBitNumberAndNotNegative) {
    add_type(1, "SCAN");
    write_rst("scan",
              "LAMPON A 70000 B 1 C 1\n"   // 70000 as 16 bits: 4464
              "LAMPON A -5 B 1 C 1\n"
              "LAMPON A 32767 B 1 C 1\n");
    runtime::load_reset_commands();
    ASSERT_EQ(count(1), 3);
    EXPECT_EQ(step(1, 0).delay, 4464u);
    EXPECT_EQ(step(1, 1).delay, 0u);
    EXPECT_EQ(step(1, 2).delay, 32767u);
}

TEST_F(LampCommands, FunctionsOutside1To32AndValuesOtherThanALevelOrTheReleaseAreSkipped) {
    add_type(1, "SPOT");
    write_rst("spot",
              "LAMPON A 0 B 1 C 0\n"        // the lowest function and level
              "LAMPON A 0 B 0 C 255\n"      // no function 0
              "LAMPON A 0 B 33 C 255\n"     // a type has 32 functions
              "LAMPON A 0 B -3 C 255\n"
              "LAMPON A 0 B 65537 C 255\n"  // 1 as 16 bits
              "LAMPON A 0 B 32 C 255\n"     // the highest function and level
              "LAMPOFF A 0 B 5 C 256\n"     // no level above 255
              "LAMPOFF A 0 B 5 C -1\n"
              "LAMPOFF A 0 B 5 C 65534\n"
              "LAMPOFF A 0 B 5 C 131071\n"  // 65535 as 16 bits
              "LAMPOFF A 50 B 5 C 65535\n");  // the release
    runtime::load_reset_commands();
    ASSERT_EQ(count(1), 3);
    expect_step(step(1, 0), 0, 1, 0, runtime::LAMP_ON);
    expect_step(step(1, 1), 0, 32, 255, runtime::LAMP_ON);
    expect_step(step(1, 2), 50, 5, 65535, runtime::LAMP_OFF);
}

TEST_F(LampCommands, AMissingFileLeavesOnlyThatTypeWithoutSteps) {
    add_type(1, "NOFILE");
    add_type(2, "SPOT");
    write_rst("spot", "LAMPON A 0 B 1 C 255\nLAMPOFF A 50 B 1 C 0\n");
    runtime::load_reset_commands();
    EXPECT_EQ(count(1), 0);
    EXPECT_EQ(runtime::lamp_macro_steps[1], nullptr);
    ASSERT_EQ(count(2), 2);
    expect_step(step(2, 1), 50, 1, 0, runtime::LAMP_OFF);
}

TEST_F(LampCommands, ReloadingReplacesTheStepsOfEveryType) {
    add_type(1, "SPOT");
    add_type(2, "WASH");
    write_rst("spot", "LAMPON A 0 B 1 C 255\n");
    write_rst("wash", "LAMPON A 0 B 1 C 255\nRESET A 0 B 2 C 255\n");
    runtime::load_reset_commands();
    runtime::load_reset_commands();
    EXPECT_EQ(count(1), 1);
    EXPECT_EQ(count(2), 2);

    setup::fixture_type_count = 1;  // the setup now has one type
    runtime::load_reset_commands();
    EXPECT_EQ(count(1), 1);
    EXPECT_EQ(count(2), 0);
    EXPECT_EQ(runtime::lamp_macro_steps[2], nullptr);
}

// A file grown past its bound gives the steps of its whole lines within the
// bound, none of the line the bound cuts, and is named once; the other
// types' files are read as they are.
TEST_F(LampCommands, AFileGrownPastItsBoundIsReadToItAndNamed) {
    add_type(1, "SPOT");
    add_type(2, "WASH");
    const std::string line = "LAMPON A 7 B 3 C 255\n";  // 21 bytes
    const size_t whole_lines = runtime::kLampFileMaxBytes / line.size();
    std::string bytes;
    for (size_t i = 0; i < 2 * whole_lines; ++i) bytes += line;
    write_rst("spot", bytes);
    write_rst("wash", "RESET A 0 B 2 C 128\n");
    datafiles::clear_load_reports();  // a show start collects what it finds
    runtime::load_reset_commands();
    ASSERT_EQ(count(1), static_cast<int16_t>(whole_lines));
    expect_step(step(1, count(1) - 1), 7, 3, 255, runtime::LAMP_ON);
    ASSERT_EQ(count(2), 1);
    const std::vector<std::string> reports = datafiles::load_reports();
    datafiles::reset_load_report_globals();
    EXPECT_EQ(reports, std::vector<std::string>{"SPOT.RST: READ TO ITS FIRST 64 KB"});
}

// A sparse file of 4 GiB after its lines: its lines are read, not its gigabytes.
TEST_F(LampCommands, ASparseFileOf4GiBGivesItsFirstLinesAtOnce) {
    add_type(1, "SPOT");
    write_rst("spot", "LAMPON A 0 B 1 C 255\nLAMPOFF A 50 B 1 C 0\n");
    const auto path = rst_path("spot");
    std::error_code error;
    std::filesystem::resize_file(path, (uint64_t{4} << 30) + 1, error);
    if (error) GTEST_SKIP() << "the temp folder's file system refused a sparse file";
    datafiles::clear_load_reports();
    runtime::load_reset_commands();
    datafiles::reset_load_report_globals();
    ASSERT_EQ(count(1), 2);
    expect_step(step(1, 1), 50, 1, 0, runtime::LAMP_OFF);
}

// A line longer than 99 characters is read as pieces of 99, each a line of
// its own; a NUL ends what a line says.
TEST_F(LampCommands, ALongLineIsReadInPiecesOf99Characters) {
    add_type(1, "SCAN");
    write_rst("scan", std::string(99, 'X') + "LAMPON A 1 B 2 C 3\n" + std::string("RESET A 4 B 5 C 6\0 B 7 C 8\n", 27));
    runtime::load_reset_commands();
    ASSERT_EQ(count(1), 2);
    expect_step(step(1, 0), 1, 2, 3, runtime::LAMP_ON);
    expect_step(step(1, 1), 4, 5, 6, runtime::LAMP_RESET);
}

// A type whose setup name is a path reads no lamp file by it, wherever the
// path leads; the other types read theirs.
TEST_F(LampCommands, ATypeNamedByAPathReadsNoFile) {
    add_type(1, "..\\..\\OU");  // the program directory
    add_type(2, "../OUT");       // lib
    add_type(3, "C:OUT");
    add_type(4, "SPOT");
    const std::string lines = "LAMPON A 0 B 1 C 255\n";
    for (const char* outside : {"OU.rst", "LIB/OUT.rst", "LIB/RST/C:OUT.rst"}) {
        std::ofstream(drive_c_path() / "BRAVINOX" / outside, std::ios::binary) << lines;
    }
    write_rst("spot", lines);
    runtime::load_reset_commands();
    for (int type = 1; type <= 3; ++type) EXPECT_EQ(count(type), 0) << "type " << type;
    EXPECT_EQ(count(4), 1);
}

}  // namespace
