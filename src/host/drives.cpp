#include "host/drives.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "platform/dos_files.h"

namespace host {

namespace {

std::filesystem::path setting_or(const char* name, const std::filesystem::path& fallback) {
    const char* value = std::getenv(name);
    return value != nullptr && value[0] != '\0' ? std::filesystem::path(value) : fallback;
}

// Drive C: holds the program directory and the show: without it the program
// cannot start, and says which folder it looked for before anything else.
void check_drive_c(const std::filesystem::path& root) {
    std::error_code error;
    const char* problem = nullptr;
    if (!std::filesystem::exists(root, error)) {
        problem = "no such folder";
    } else if (!std::filesystem::is_directory(root, error)) {
        problem = "not a folder";
    } else if (::access(root.c_str(), R_OK | X_OK) != 0) {
        problem = std::strerror(errno);
    }
    if (problem == nullptr) return;
    std::fprintf(stderr, "%s: drive C: is BRAVINOX_DRIVE_C=%s: %s\n", program_invocation_short_name, root.c_str(),
                 problem);
    std::exit(1);
}

}  // namespace

std::filesystem::path program_folder() {
    std::error_code error;
    return std::filesystem::canonical("/proc/self/exe", error).parent_path();
}

std::string map_drives(platform::Machine& machine) {
    std::error_code error;
    const std::filesystem::path binary = std::filesystem::canonical("/proc/self/exe", error);
    const std::filesystem::path program_dir = binary.parent_path();
    platform::DosFiles& dos = machine.dos;
    // A folder set is looked at; the one that holds the binary's folder is
    // there, and the console looks at nothing above its own folder.
    const char* set = std::getenv("BRAVINOX_DRIVE_C");
    dos.drive_c_root = setting_or("BRAVINOX_DRIVE_C", program_dir.parent_path());
    if (set != nullptr && set[0] != '\0') check_drive_c(dos.drive_c_root);
    dos.drive_a_root = setting_or("BRAVINOX_DRIVE_A", program_dir / "floppy");
    dos.printer_spool = setting_or("BRAVINOX_PRINTER", program_dir / "printer.prn");
    std::filesystem::create_directories(dos.drive_a_root, error);
    dos.program_folder = platform::dos_program_folder(binary);
    return platform::dos_program_path(binary);
}

}  // namespace host
