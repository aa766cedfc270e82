/*
 * Lays out a fresh program directory for a test and reads and writes its files. ProgramDir owns a
 * temporary folder standing for drive C: and makes the program folder inside it when built. demo()
 * copies in files generated once per test program. Every helper names files relative to the
 * program folder. Failures are recorded with ADD_FAILURE and do not throw, so the test goes on and
 * fails at its end.
 */
#include "rig/program_dir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <system_error>

#include "programdir/data_files_gen.h"
#include "programdir/program_dir_gen.h"

namespace rig {

namespace fs = std::filesystem;

namespace {

constexpr const char* kProgramFolder = "BRAVINOX";

// The demo files are built once per test program: every test lays out the
// same bytes.
const progdir::ProgramDirFiles& demo_files() {
    // A function-local static is built on first use, once, even if several threads ask.
    static const progdir::ProgramDirFiles files = [] {
        progdir::ProgramDirFiles built;
        std::string error;
        if (!progdir::build_program_dir_files(BRAVINOX_PROGRAMDIR_SOURCE, built, error)) {
            // The test still gets the files as far as they were built, and every later demo() in
            // this program lays out those same bytes.
            ADD_FAILURE() << "demo program directory: " << error;
        }
        return built;
    }();
    return files;
}

const std::vector<progdir::DataFile>& empty_data_files() {
    static const std::vector<progdir::DataFile> files = progdir::build_empty_data_files();
    return files;
}

}  // namespace

ProgramDir::ProgramDir() : drive_c_(std::make_unique<TempDir>()) {
    std::error_code error;
    // The error_code overload does not throw; a folder that cannot be made shows as a failure here
    // and as failed writes later.
    fs::create_directory(folder(), error);
    if (error) ADD_FAILURE() << "cannot create " << folder() << ": " << error.message();
}

ProgramDir ProgramDir::demo(bool with_data_files) {
    ProgramDir dir;
    const progdir::ProgramDirFiles& files = demo_files();
    dir.write_file(progdir::kConfigRecordName, files.config_record);
    dir.write_text(progdir::kKeyboardConfigName, files.keyboard_config);
    dir.write_text(progdir::kIniName, files.ini);
    dir.write_text(progdir::kMacroDefName, files.macro_def);
    dir.write_text(progdir::kMidiStatusesName, files.midi_statuses);
    dir.write_text(progdir::kSoundinName, files.soundin);
    dir.write_file(progdir::kDefaultFontName, files.default_font);
    dir.write_file(progdir::kSmallFontName, files.small_font);
    dir.write_file(progdir::kLogoName, files.logo);
    // Data files go under the data folder; write_file makes that subfolder as it writes the first
    // of them.
    if (with_data_files) {
        for (const progdir::DataFile& file : empty_data_files()) {
            dir.write_file(std::string(progdir::kDataFolderName) + "/" + file.name, file.bytes);
        }
        dir.write_text(std::string(progdir::kDataFolderName) + "/" + progdir::kLoadListName, files.load_list);
    }
    return dir;
}

fs::path ProgramDir::folder() const { return drive_c() / kProgramFolder; }

void ProgramDir::map_drive(platform::Machine& machine) const {
    // The console's DOS paths on C: now resolve under this rig's temporary folder.
    machine.dos.drive_c_root = drive_c();
    machine.dos.program_folder = kProgramFolder;
}

void ProgramDir::write_file(const std::string& name, std::span<const uint8_t> bytes) const {
    const fs::path path = folder() / name;
    std::error_code error;
    // An error here is not checked: the open below then fails and is reported as a failed write.
    fs::create_directories(path.parent_path(), error);
    // trunc makes a write replace a file already there, whatever its length.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // The stream's state covers a failed open as well as a failed write.
    if (!out) ADD_FAILURE() << "cannot write " << path;
}

void ProgramDir::write_text(const std::string& name, std::string_view text) const {
    write_file(name, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

void ProgramDir::remove_file(const std::string& name) const {
    std::error_code error;
    // remove returns false both when there is no such file and on an error.
    if (!fs::remove(folder() / name, error)) ADD_FAILURE() << "no file " << name << " to remove";
}

bool ProgramDir::has_file(const std::string& name) const {
    std::error_code error;
    // False, without throwing, for a missing name, a folder or an error.
    return fs::is_regular_file(folder() / name, error);
}

std::vector<uint8_t> ProgramDir::read_file(const std::string& name) const { return read_host_file(folder() / name); }

std::vector<uint8_t> read_host_file(const fs::path& path) {
    std::error_code error;
    if (!fs::is_regular_file(path, error)) return {};
    // ate opens at the end, so tellg gives the file's size.
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) return {};
    const std::streamoff size = in.tellg();
    // An empty file, or a failed tellg (-1), gives no bytes.
    if (size <= 0) return {};
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    in.seekg(0);
    in.read(reinterpret_cast<char*>(bytes.data()), size);
    // Trimmed to what was read, in case the file shrank after its size was taken.
    bytes.resize(static_cast<size_t>(in.gcount()));
    return bytes;
}

std::string ProgramDir::read_text(const std::string& name) const {
    const std::vector<uint8_t> bytes = read_file(name);
    return std::string(bytes.begin(), bytes.end());
}

// Copies, so a test may change them without touching the files demo() lays out.
std::vector<uint8_t> demo_config_record() { return demo_files().config_record; }

std::string demo_keyboard_config() { return demo_files().keyboard_config; }

}  // namespace rig
