// The DMX sender's right to real-time scheduling: a console that runs
// without it says so once on the terminal, and how to grant it. The program
// runs headless in a process of its own, sending to a loopback port of this
// test alone.
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <thread>

#include "console_process.h"
#include "rig/program_dir.h"

namespace {

namespace fs = std::filesystem;

// Whether a thread of this process may run as SCHED_FIFO.
bool may_run_real_time() {
    bool granted = false;
    std::thread probe([&granted] {
        const sched_param lowest{sched_get_priority_min(SCHED_FIFO)};
        granted = pthread_setschedparam(pthread_self(), SCHED_FIFO, &lowest) == 0;
    });
    probe.join();
    return granted;
}

size_t count_of(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

TEST(DmxPriority, WithoutTheRightToRealTimeTheConsoleSaysSoOnceWithHowToGrantIt) {
    const rig::ProgramDir dir = rig::ProgramDir::demo();
    const fs::path program = host_test::place_program(dir.folder());
    const std::string said = "DMX timing runs without real-time priority";
    for (const bool without_right : {true, false}) {
        SCOPED_TRACE(without_right ? "without the right" : "as this test runs");
        const host_test::SacnReceiver receiver = host_test::open_sacn_receiver(200000);
        ASSERT_GE(receiver.socket, 0);
        const fs::path errors = dir.folder() / "errors.txt";
        int keys = -1;
        const pid_t child = host_test::start_headless_console(program, receiver.destination, "/dev/null", keys,
                                                              errors.string(), without_right);
        ASSERT_GE(child, 0);
        // Both universes out: the sender runs, and what it said is said.
        std::set<int> universes;
        host::SacnPacket p{};
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (universes.size() < 2 && std::chrono::steady_clock::now() < limit) {
            if (::recv(receiver.socket, p.data(), p.size(), 0) == static_cast<ssize_t>(p.size())) {
                universes.insert(p[113] << 8 | p[114]);
            }
        }
        EXPECT_EQ(universes.size(), 2u);
        ::kill(child, SIGTERM);
        ::waitpid(child, nullptr, 0);
        ::close(keys);
        ::close(receiver.socket);
        std::ifstream in(errors);
        const std::string text{std::istreambuf_iterator<char>(in), {}};
        const bool refused = without_right || !may_run_real_time();
        EXPECT_EQ(count_of(text, said), refused ? 1u : 0u) << text;
        if (refused) {
            EXPECT_NE(text.find("setcap cap_sys_nice+ep"), std::string::npos) << text;
            EXPECT_NE(text.find("rtprio"), std::string::npos) << text;
        }
    }
}

// A destination the console cannot send to: it says so, and starts no
// sending thread (nothing would go out, and the threads would wake each
// frame for nothing).
TEST(DmxPriority, ADestinationItCannotSendToStartsNoSendingThread) {
    const rig::ProgramDir dir = rig::ProgramDir::demo();
    const fs::path program = host_test::place_program(dir.folder());
    const fs::path errors = dir.folder() / "errors.txt";
    const fs::path output = dir.folder() / "output.txt";
    int keys = -1;
    const pid_t child =
        host_test::start_headless_console(program, "no.such.address", output.string(), keys, errors.string());
    ASSERT_GE(child, 0);
    // Up and running: its message line printed.
    const auto read_all = [](const fs::path& path) {
        std::ifstream in(path);
        return std::string{std::istreambuf_iterator<char>(in), {}};
    };
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (read_all(output).find("MESSAGE: ") == std::string::npos && std::chrono::steady_clock::now() < limit) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // Its threads, while it runs (none read from a console that ended or
    // never started: the check below then fails instead).
    std::set<std::string> threads;
    std::error_code unreadable;
    for (fs::directory_iterator entry("/proc/" + std::to_string(child) + "/task", unreadable), end;
         !unreadable && entry != end; entry.increment(unreadable)) {
        std::ifstream comm(entry->path() / "comm");
        std::string name;
        if (std::getline(comm, name)) threads.insert(name);
    }
    const bool running = ::waitpid(child, nullptr, WNOHANG) == 0;
    if (running) ::kill(child, SIGTERM);
    ::waitpid(child, nullptr, 0);
    ::close(keys);
    ASSERT_TRUE(running) << "the console ended before its threads were read\n" << read_all(errors);
    ASSERT_NE(read_all(output).find("MESSAGE: "), std::string::npos) << read_all(output).substr(0, 2000);
    EXPECT_NE(read_all(errors).find("cannot send there; no sACN"), std::string::npos) << read_all(errors);
    EXPECT_EQ(threads.count("dmx-sender"), 0u);
    EXPECT_EQ(threads.count("dmx-backup"), 0u);
    EXPECT_FALSE(threads.empty()) << "the console's threads were read";
}

}  // namespace
