// For the tests that run the console program in a process of its own and
// read what it sends: the program started headless with a pipe for its
// keys, and a UDP socket on a loopback port that the system chose free, so
// the tests pass beside any other sACN receiver (BRAVINOX_SACN names the
// port to the console).
#pragma once
#include <arpa/inet.h>
#include <netinet/in.h>
#include <linux/capability.h>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "../setup/demo_rig_files.h"
#include "host/sacn.h"
#include "rig/program_dir.h"

namespace host_test {

// A receiver on 127.0.0.1 at a free port; a read waits at most timeout_us.
struct SacnReceiver {
    int socket = -1;          // -1 when none could be opened
    std::string destination;  // "127.0.0.1:PORT", for BRAVINOX_SACN
};

inline SacnReceiver open_sacn_receiver(long timeout_us) {
    SacnReceiver receiver;
    const int s = ::socket(AF_INET, SOCK_DGRAM, 0);
    if (s < 0) return receiver;
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_port = 0;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof at;
    if (::bind(s, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0 ||
        ::getsockname(s, reinterpret_cast<sockaddr*>(&at), &length) != 0) {
        ::close(s);
        return receiver;
    }
    timeval timeout{timeout_us / 1'000'000, timeout_us % 1'000'000};
    setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    receiver.socket = s;
    receiver.destination = "127.0.0.1:" + std::to_string(ntohs(at.sin_port));
    return receiver;
}

// Starts the program headless on the demo machine, sending sACN to
// sacn_destination (BRAVINOX_SACN's form), its standard output into output (a path); key_pipe gets the
// write end of its standard input. The process id, -1 when it cannot fork.
// error_output: its standard error into that file, when given.
// without_real_time: the program has no right to real-time scheduling, as
// an ordinary user (also when the test runs as root).
// output_fd: its standard output is that descriptor instead (a pipe of the
// test's), when not -1.
inline pid_t start_headless_console(const std::filesystem::path& program, const std::string& sacn_destination,
                                    const std::string& output, int& key_pipe, const std::string& error_output = {},
                                    bool without_real_time = false, int output_fd = -1) {
    // Everything the child needs is made before the fork (its environment,
    // its output files): the child of a process with threads only moves
    // descriptors and execs.
    const std::string machine = std::filesystem::path(BRAVINOX_TEST_DATA) / "../../programdir/machine.txt";
    std::vector<std::string> environment;
    for (char** name = environ; *name != nullptr; ++name) {
        const std::string_view entry(*name);
        if (entry.starts_with("BRAVINOX_HEADLESS=") || entry.starts_with("BRAVINOX_SACN=") ||
            entry.starts_with("BRAVINOX_MACHINE="))
            continue;
        environment.emplace_back(entry);
    }
    environment.push_back("BRAVINOX_HEADLESS=1");
    environment.push_back("BRAVINOX_SACN=" + sacn_destination);
    environment.push_back("BRAVINOX_MACHINE=" + machine);
    std::vector<char*> envp;
    for (std::string& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);
    constexpr int kOutputFlags = O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC;
    const int out = output_fd >= 0 ? output_fd : ::open(output.c_str(), kOutputFlags, 0666);
    const int err = error_output.empty() ? -1 : ::open(error_output.c_str(), kOutputFlags, 0666);
    int keys[2] = {-1, -1};
    if (out < 0 || (!error_output.empty() && err < 0) || ::pipe(keys) != 0) {
        if (out >= 0 && out != output_fd) ::close(out);
        if (err >= 0) ::close(err);
        return -1;
    }
    char name[] = "bravinox";
    char* const argv[] = {name, nullptr};
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(keys[0], STDIN_FILENO);
        ::close(keys[1]);
        ::dup2(out, STDOUT_FILENO);
        if (err >= 0) ::dup2(err, STDERR_FILENO);
        if (without_real_time) {
            ::prctl(PR_CAPBSET_DROP, CAP_SYS_NICE, 0, 0, 0);  // root's program then starts without it
            const rlimit no_real_time{0, 0};
            if (::setrlimit(RLIMIT_RTPRIO, &no_real_time) != 0) ::_exit(126);
        }
        ::execve(program.c_str(), argv, envp.data());
        ::_exit(127);
    }
    if (out != output_fd) ::close(out);
    if (err >= 0) ::close(err);
    ::close(keys[0]);
    key_pipe = keys[1];
    return child;
}

// How often the program's main thread has gone to sleep so far (its
// voluntary context switches): a host pass that waits for the frame is one,
// a thread that a busy machine holds back is not. So a test can tell a
// console that read its input back to back from one that waited between,
// whatever the machine's speed. -1 when it cannot be read (the program ended).
inline long main_thread_sleeps(pid_t program) {
    std::ifstream status("/proc/" + std::to_string(program) + "/task/" + std::to_string(program) + "/status");
    const std::string field = "voluntary_ctxt_switches:";
    for (std::string line; std::getline(status, line);) {
        if (line.rfind(field, 0) == 0) return std::stol(line.substr(field.size()));
    }
    return -1;
}

// The program as "bravinox" in a folder, which it takes as its program
// directory: a hard link to the built program, a copy where none can be made.
inline std::filesystem::path place_program(const std::filesystem::path& folder) {
    const std::filesystem::path program = folder / "bravinox";
    std::error_code error;
    std::filesystem::create_hard_link(BRAVINOX_PROGRAM, program, error);
    if (error) std::filesystem::copy_file(BRAVINOX_PROGRAM, program);
    return program;
}

// What the ends of a test of the program in a process of its own share: a
// program directory of the test's own (the demo's, with the demo's twelve
// fixtures unless the test asks for none) with the program in it, a sACN
// receiver on a free loopback port; at the end the key pipe closed, the
// program killed if it still runs, the receiver closed.
class ConsoleProcessTest : public ::testing::Test {
protected:
    // receive_timeout_us: how long a read of the receiver waits.
    explicit ConsoleProcessTest(long receive_timeout_us, bool demo_rig = true)
        : receive_timeout_us_(receive_timeout_us), demo_rig_(demo_rig) {}

    void SetUp() override {
        const SacnReceiver opened = open_sacn_receiver(receive_timeout_us_);
        ASSERT_GE(opened.socket, 0) << "no UDP socket on loopback";
        receiver = opened.socket;
        destination = opened.destination;
        lay_out_program_dir();
    }
    void TearDown() override {
        end_program();
        if (receiver >= 0) ::close(receiver);
        receiver = -1;
    }

    // The program directory of the test (laid out anew) with the program in it.
    void lay_out_program_dir() {
        if (demo_rig_) setup_test::lay_out_demo_rig(dir);
        place_program(dir.folder());
    }
    // Its key pipe closed, and the program killed if it still runs.
    void end_program() {
        if (key_pipe >= 0) ::close(key_pipe);
        key_pipe = -1;
        if (child > 0) {
            ::kill(child, SIGKILL);
            ::waitpid(child, nullptr, 0);
        }
        child = -1;
    }

    std::filesystem::path program() const { return dir.folder() / "bravinox"; }
    // The program started headless with its standard output into the file
    // output (the other arguments as start_headless_console's).
    void start(const std::string& output, const std::string& error_output = {}, bool without_real_time = false,
               int output_fd = -1) {
        child = start_headless_console(program(), destination, output, key_pipe, error_output, without_real_time,
                                       output_fd);
        ASSERT_GE(child, 0);
    }
    void type(const std::string& keys) {
        ASSERT_EQ(::write(key_pipe, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
    }
    static std::string read_text(const std::filesystem::path& path) {
        std::ifstream in(path);
        return {std::istreambuf_iterator<char>(in), {}};
    }

    rig::ProgramDir dir = rig::ProgramDir::demo();
    int receiver = -1;
    std::string destination;  // where the program sends sACN: "127.0.0.1:PORT"
    int key_pipe = -1;
    pid_t child = -1;

private:
    long receive_timeout_us_;
    bool demo_rig_;
};

}  // namespace host_test
