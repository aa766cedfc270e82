// The console program on a machine description that does not fit: it stops
// before it starts, says which line is wrong, and points to the document
// that describes the file, which must be there.
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "rig/rig.h"

namespace {

namespace fs = std::filesystem;

std::string read_text(const fs::path& path) {
    std::ifstream in(path);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Runs the program headless on the description; its exit code and what it
// wrote to standard error.
int run_on_description(const fs::path& description, const fs::path& errors) {
    const pid_t child = ::fork();
    if (child == 0) {
        ::setenv("BRAVINOX_HEADLESS", "1", 1);
        ::setenv("BRAVINOX_SACN", "off", 1);
        ::setenv("BRAVINOX_MIDI", "off", 1);
        ::setenv("BRAVINOX_MACHINE", description.c_str(), 1);
        if (std::freopen("/dev/null", "r", stdin) == nullptr) ::_exit(126);
        if (std::freopen("/dev/null", "w", stdout) == nullptr) ::_exit(126);
        if (std::freopen(errors.c_str(), "w", stderr) == nullptr) ::_exit(126);
        ::execl(BRAVINOX_PROGRAM, "bravinox", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(MachineDescriptionMessage, ALineThatDoesNotFitIsNamedAndTheDocumentItPointsToExists) {
    rig::TempDir dir;
    const fs::path description = dir.path() / "machine.txt";
    std::ofstream(description) << "card C800 firmware 422 keys\nsmpte_midi_card yes\ncard C800 firmware 338\n";
    const fs::path errors = dir.path() / "errors.txt";

    ASSERT_EQ(run_on_description(description, errors), 1);
    const std::string said = read_text(errors);
    EXPECT_NE(said.find(description.string() + ", line 3: the card at C800 is already described on line 1"),
              std::string::npos)
        << said;

    // The hint names a document of the source tree by its path.
    const std::string before = "(see ";
    const size_t at = said.find(before);
    ASSERT_NE(at, std::string::npos) << said;
    const size_t end = said.find(')', at);
    ASSERT_NE(end, std::string::npos) << said;
    const std::string named = said.substr(at + before.size(), end - at - before.size());
    const fs::path document = fs::path(BRAVINOX_TEST_DATA) / "../.." / named;
    ASSERT_TRUE(fs::is_regular_file(document)) << "the message points to " << named << ", which is not there";
    EXPECT_NE(read_text(document).find("## The machine description"), std::string::npos) << named;
}

// A folder as the description stops the program with a message, as a
// wrong line does, instead of an abort.
TEST(MachineDescriptionMessage, AFolderIsRefusedWithAMessage) {
    rig::TempDir dir;
    const fs::path errors = dir.path() / "errors.txt";
    EXPECT_EQ(run_on_description(dir.path(), errors), 1);
    const std::string said = read_text(errors);
    EXPECT_NE(said.find(dir.path().string() + ": the machine description is not a file"), std::string::npos) << said;
}

}  // namespace
