// The console program headless, keys piped in as a script does: every
// message the console shows is printed, in order, also one that stands for
// a moment only. The program runs in a process of its own on a program
// directory of its own, without sACN.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "../setup/demo_rig_files.h"
#include "console_process.h"
#include "rig/program_dir.h"

namespace {

namespace fs = std::filesystem;

constexpr std::chrono::seconds kLimit{60};
// How long a quit key behind a script ends the program within: a second at
// most on a loaded machine, and far more with the faults these tests catch.
constexpr std::chrono::seconds kQuitLimit{10};

std::string read_text(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class HeadlessEcho : public ::testing::Test {
protected:
    void SetUp() override {
        setup_test::lay_out_demo_rig(dir);  // the demo's twelve fixtures
        host_test::place_program(dir.folder());
    }
    void TearDown() override {
        if (key_pipe >= 0) ::close(key_pipe);
        if (child > 0) {
            ::kill(child, SIGKILL);
            ::waitpid(child, nullptr, 0);
        }
    }
    fs::path program() const { return dir.folder() / "bravinox"; }
    fs::path output() const { return dir.folder() / "output.txt"; }

    // Waits until the output holds text; false at the limit or the program's end.
    bool wait_for(const std::string& text) const {
        const auto limit = std::chrono::steady_clock::now() + kLimit;
        while (std::chrono::steady_clock::now() < limit) {
            if (read_text(output()).find(text) != std::string::npos) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

    // Starts a program of the folder without sACN and MIDI, its keys through
    // a pipe, its output into output(); settings: more of its environment
    // (a null value unsets the name).
    void start_program(const fs::path& path, const char* name,
                       const std::vector<std::pair<const char*, const char*>>& settings) {
        int keys[2] = {-1, -1};
        ASSERT_EQ(::pipe(keys), 0);
        child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::dup2(keys[0], STDIN_FILENO);
            ::close(keys[1]);
            const std::string machine = fs::path(BRAVINOX_TEST_DATA) / "../../programdir/machine.txt";
            ::setenv("BRAVINOX_SACN", "off", 1);
            ::setenv("BRAVINOX_MIDI", "off", 1);
            ::setenv("BRAVINOX_MACHINE", machine.c_str(), 1);
            for (const auto& [setting, value] : settings) {
                if (value == nullptr) {
                    ::unsetenv(setting);
                } else {
                    ::setenv(setting, value, 1);
                }
            }
            if (std::freopen(output().c_str(), "w", stdout) == nullptr) ::_exit(126);
            ::execl(path.c_str(), name, static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(keys[0]);
        key_pipe = keys[1];
    }
    // Waits for the program's end; its wait status, or -1 when it had not
    // ended within the time.
    int wait_for_end(std::chrono::seconds within = kLimit) {
        int status = 0;
        const auto limit = std::chrono::steady_clock::now() + within;
        while (std::chrono::steady_clock::now() < limit) {
            if (::waitpid(child, &status, WNOHANG) == child) {
                child = -1;
                return status;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return -1;
    }

    rig::ProgramDir dir = rig::ProgramDir::demo();
    int key_pipe = -1;
    pid_t child = -1;
};

TEST_F(HeadlessEcho, TheReadmesValueEntryPrintsTheBoxsMessageThenTheNextOnce) {
    child = host_test::start_headless_console(program(), "off", output().string(), key_pipe);
    ASSERT_GE(child, 0);
    ASSERT_TRUE(wait_for("MESSAGE: "));  // the main loop runs
    const std::string keys = "K*001K*143K*143K*134K*183255\n";
    ASSERT_EQ(::write(key_pipe, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
    ASSERT_TRUE(wait_for("MESSAGE: EDIT DIGITAL CHANNEL-VALUE\n"));
    const std::string box = "MESSAGE: EDIT DIGITAL CHANNEL-VALUE\n";
    const std::string back = "MESSAGE: MEMORY 1 IS EMPTY\n";
    ASSERT_TRUE(wait_for(box + back));  // the next message right after it, each once
    ::kill(child, SIGINT);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    child = -1;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1);
    const std::string text = read_text(output());
    EXPECT_EQ(text.find(box), text.rfind(box));
}

// A display named but not reachable: no window opens, so the program runs
// headless, says so, and echoes the LCDs as it does without a display.
TEST_F(HeadlessEcho, AnUnreachableDisplayRunsHeadlessAndSaysSo) {
    // No X server at :377.
    ASSERT_NO_FATAL_FAILURE(start_program(program(), "bravinox",
                                          {{"BRAVINOX_HEADLESS", nullptr}, {"WAYLAND_DISPLAY", nullptr}, {"DISPLAY", ":377"}}));
    EXPECT_TRUE(wait_for("bravinox: no window on DISPLAY=:377, running headless")) << read_text(output());
    EXPECT_TRUE(wait_for("MESSAGE: ")) << read_text(output());
}

// Bytes a script or a paste may send: an "ESC [" with 62 digits, codes cut
// short or ending in a letter (K*12y was STORE), a K* then a pause. None of
// them stops the keys after it: K*999 ends the program.
TEST_F(HeadlessEcho, EscapesAndCutCodesOfAnyBytesLeaveQuitWorking) {
    child = host_test::start_headless_console(program(), "off", output().string(), key_pipe);
    ASSERT_GE(child, 0);
    ASSERT_TRUE(wait_for("MESSAGE: "));
    const auto type = [&](const std::string& keys) {
        ASSERT_EQ(::write(key_pipe, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
    };
    type("\x1b[" + std::string(62, '1'));
    std::string cut_codes;
    for (int i = 0; i < 40; ++i) cut_codes += i % 2 == 0 ? "K*12y" : "K*1K*9";
    const long slept_before = host_test::main_thread_sleeps(child);
    type(cut_codes + "K*");
    // A pause after the K*: the console has taken all of it and slept for
    // its frames a few times over before the rest comes.
    constexpr long kPauseSleeps = 5;
    const auto pause_limit = std::chrono::steady_clock::now() + kQuitLimit;
    long slept = slept_before;
    while (slept >= 0 && slept < slept_before + kPauseSleeps && std::chrono::steady_clock::now() < pause_limit) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        slept = host_test::main_thread_sleeps(child);
    }
    ASSERT_GE(slept, slept_before + kPauseSleeps) << "the console ended or did not sleep after the K*";
    type("K*999");
    const int status = wait_for_end(kQuitLimit);
    ASSERT_NE(status, -1) << "K*999 did not end the program within " << kQuitLimit.count() << " s\n"
                          << read_text(output()).substr(0, 3000);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1);
    EXPECT_EQ(read_text(output()).find("GIVE DESTINATION MEMORY"), std::string::npos);
}

// The programs take --help and nothing else: --help prints the usage on
// standard output and ends (0); any other argument is named with the usage
// on standard error and ends the program (2). Either way no console or test
// starts and no sACN goes out.
TEST_F(HeadlessEcho, ArgumentsAreAnsweredWithoutStartingTheProgram) {
    struct Row {
        const char* name;
        const char* argument;
        int exit_code;
        bool usage_on_error;  // the usage goes to standard error, after the argument named
        const char* pages;    // a page the usage names
    };
    std::vector<Row> rows = {
        {"bravinox", "--help", 0, false, "docs/keys.md"},
        {"bravinox", "-h", 0, false, "README.md"},
        {"bravinox", "--bogus", 2, true, "docs/keys.md"},
        {"bravinox", "show", 2, true, "docs/keys.md"},
    };
#ifdef BRAVINOX_QUANDRIX
    const fs::path quandrix = dir.folder() / "quandrix";
    std::error_code error;
    fs::create_hard_link(BRAVINOX_QUANDRIX, quandrix, error);
    if (error) fs::copy_file(BRAVINOX_QUANDRIX, quandrix);
    rows.push_back({"quandrix", "--help", 0, false, "docs/hardware.md"});
    rows.push_back({"quandrix", "--bogus", 2, true, "docs/hardware.md"});
#endif
    const host_test::SacnReceiver receiver = host_test::open_sacn_receiver(100000);
    ASSERT_GE(receiver.socket, 0);
    const fs::path errors = dir.folder() / "errors.txt";
    // The child only moves descriptors and runs the program: everything it
    // needs is made before the fork.
    const std::string machine = "BRAVINOX_MACHINE=" + (fs::path(BRAVINOX_TEST_DATA) / "../../programdir/machine.txt").string();
    const std::string sacn = "BRAVINOX_SACN=" + receiver.destination;
    char* const environment[] = {const_cast<char*>("BRAVINOX_HEADLESS=1"), const_cast<char*>(sacn.c_str()),
                                 const_cast<char*>(machine.c_str()), nullptr};
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.name) + " " + row.argument);
        const std::string path = (dir.folder() / row.name).string();
        char* const arguments[] = {const_cast<char*>(row.name), const_cast<char*>(row.argument), nullptr};
        const int in = ::open("/dev/null", O_RDONLY);
        const int out = ::open(output().c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = ::open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_TRUE(in >= 0 && out >= 0 && err >= 0);
        child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            if (::dup2(in, STDIN_FILENO) < 0 || ::dup2(out, STDOUT_FILENO) < 0 || ::dup2(err, STDERR_FILENO) < 0) {
                ::_exit(126);
            }
            ::execve(path.c_str(), arguments, environment);
            ::_exit(127);
        }
        ::close(in);
        ::close(out);
        ::close(err);
        const int status = wait_for_end();
        ASSERT_NE(status, -1) << "the program started";
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == row.exit_code) << status;
        const std::string printed = read_text(output());
        const std::string said = read_text(errors);
        const std::string& usage = row.usage_on_error ? said : printed;
        const std::string usage_line = "usage: " + std::string(row.name) + "\n";
        if (row.usage_on_error) {
            EXPECT_EQ(said.rfind(std::string(row.name) + ": unknown option: " + row.argument + "\n\n" + usage_line, 0), 0U)
                << said;
            EXPECT_EQ(printed, "");
        } else {
            EXPECT_EQ(printed.rfind(usage_line, 0), 0U) << printed;
            EXPECT_EQ(said, "");
        }
        EXPECT_NE(usage.find(row.pages), std::string::npos) << usage;
        EXPECT_NE(usage.find("exit code 1"), std::string::npos) << "the end's exit code is told\n" << usage;
        // No line of a console or a test that started.
        EXPECT_EQ(usage.find("\nMESSAGE: "), std::string::npos) << usage;
        EXPECT_EQ(usage.find("\nSCREEN: "), std::string::npos) << usage;
    }
    char packet[1024];
    EXPECT_LT(::recv(receiver.socket, packet, sizeof packet, 0), 0) << "sACN went out";
    ::close(receiver.socket);
}

// The fixture setup opened headless (SETUP held a second, 1) prints its
// status; SETUP held again prints the leaving prompt, and 2 leaves it.
TEST_F(HeadlessEcho, TheFixtureSetupPrintsItsStatusAndLeavingPrompt) {
    child = host_test::start_headless_console(program(), "off", output().string(), key_pipe);
    ASSERT_GE(child, 0);
    ASSERT_TRUE(wait_for("SCREEN: NO FIXTURES SELECTED\n")) << read_text(output());
    const auto type = [&](const std::string& keys) {
        ASSERT_EQ(::write(key_pipe, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
    };
    type("\x10");  // SETUP held
    ASSERT_TRUE(wait_for("MESSAGE: 1=FIXT. SETUP  2=SHOW SETTINGS\n")) << read_text(output());
    type("1\x10");
    ASSERT_TRUE(wait_for("SCREEN: ++ SETUP FIXTURES ++\n")) << read_text(output());
    type("\x10");
    ASSERT_TRUE(wait_for("SCREEN: 1=SAVE  2=NOT SAVE  ESC=CANCEL\n")) << read_text(output());
    type("\x10" "2");
    const std::string prompt = "SCREEN: 1=SAVE  2=NOT SAVE  ESC=CANCEL\n";
    ASSERT_TRUE(wait_for(prompt + "SCREEN: ++ SETUP FIXTURES ++\nSCREEN: NO FIXTURES SELECTED\n")) << read_text(output());
    type("K*999");
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    child = -1;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1);
}

// 100 KB of random bytes, a tenth of them control bytes (Ctrl letters that
// press and let go held console keys among them), then K*999: the keys
// around each latched key keep their order without waiting a frame for
// the console, so the quit key behind them ends the program.
TEST_F(HeadlessEcho, RandomBytesWithCtrlLettersReachTheQuitKeyBehindThem) {
    ::signal(SIGPIPE, SIG_IGN);  // the program may end before all is written
    child = host_test::start_headless_console(program(), "off", output().string(), key_pipe);
    ASSERT_GE(child, 0);
    ASSERT_TRUE(wait_for("MESSAGE: "));
    std::mt19937 random(76);
    std::string bytes(100000, '\0');
    for (char& c : bytes) c = static_cast<char>(random() & 0xFF);
    bytes += "\x1bK*999";
    std::thread writer([&] {
        size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t count = ::write(key_pipe, bytes.data() + done, bytes.size() - done);
            if (count <= 0) break;  // the program ended
            done += static_cast<size_t>(count);
        }
    });
    const int status = wait_for_end();
    // The writer ends once the program's end has closed the pipe's read end
    // (or the program is killed here): only then is the write end closed.
    if (status == -1) ::kill(child, SIGKILL);
    writer.join();
    ::close(key_pipe);
    key_pipe = -1;
    ASSERT_NE(status, -1) << "K*999 behind the random bytes did not end the program";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1);
}

// NUL then Ctrl+K (TO-MEM pressed, let go, pressed ...) a thousand times,
// three Escs and K*999, in one write: a NUL is no key, so none stands in
// the keyboard queue as the start of an extended key while the keys after
// the latch wait for the console, and the quit key ends the program at
// once (a tenth of a second a pair, 100 s, when it was a key).
TEST_F(HeadlessEcho, NulsBeforeLatchedKeysDoNotHoldBackTheQuitKey) {
    ::signal(SIGPIPE, SIG_IGN);  // the program may end before all is written
    child = host_test::start_headless_console(program(), "off", output().string(), key_pipe);
    ASSERT_GE(child, 0);
    ASSERT_TRUE(wait_for("MESSAGE: "));
    std::string bytes;
    for (int pair = 0; pair < 1000; ++pair) bytes += std::string("\0\x0b", 2);
    bytes += "\x1b\x1b\x1bK*999";
    ASSERT_EQ(::write(key_pipe, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    const int status = wait_for_end(kQuitLimit);
    ASSERT_NE(status, -1) << "K*999 behind the NULs and latched keys did not end the program within "
                          << kQuitLimit.count() << " s";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1);
}

// Standard input ends and the program runs on: it says so once on its
// terminal (standard error), with how to end it. It is not said again in
// the passes after: the console's thread sleeps a frame's wait many times
// over while it runs on, then Ctrl-C ends it, and its whole standard error
// holds the notice once.
TEST_F(HeadlessEcho, TheEndOfStandardInputIsSaidOnce) {
    constexpr long kPassesAfter = 20;
    const fs::path errors = dir.folder() / "errors.txt";
    child = host_test::start_headless_console(program(), "off", output().string(), key_pipe, errors.string());
    ASSERT_GE(child, 0);
    ASSERT_TRUE(wait_for("MESSAGE: "));
    ::close(key_pipe);
    key_pipe = -1;
    const std::string said = "bravinox: keys from standard input ended; the program runs on until Ctrl-C or kill " +
                             std::to_string(child) + "\n";
    const auto limit = std::chrono::steady_clock::now() + kLimit;
    while (read_text(errors).find(said) == std::string::npos && std::chrono::steady_clock::now() < limit) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_NE(read_text(errors).find(said), std::string::npos) << read_text(errors);
    const long slept_when_said = host_test::main_thread_sleeps(child);
    ASSERT_GE(slept_when_said, 0) << "the program ended";
    long slept = slept_when_said;
    while (slept >= 0 && slept < slept_when_said + kPassesAfter && std::chrono::steady_clock::now() < limit) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        slept = host_test::main_thread_sleeps(child);
    }
    ASSERT_GE(slept, slept_when_said + kPassesAfter) << "the program ended or stood still";
    ::kill(child, SIGINT);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    child = -1;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << "the program ran on until its own end";
    const std::string text = read_text(errors);
    EXPECT_EQ(text.find(said), text.rfind(said)) << text;
}

#ifdef BRAVINOX_QUANDRIX
// quandrix without a display prints its screen's text as it changes: the
// menu and the keys it takes, a test's question, its result.
TEST_F(HeadlessEcho, QuandrixPrintsItsScreensText) {
    const fs::path quandrix = dir.folder() / "quandrix";
    std::error_code error;
    fs::create_hard_link(BRAVINOX_QUANDRIX, quandrix, error);
    if (error) fs::copy_file(BRAVINOX_QUANDRIX, quandrix);
    ASSERT_NO_FATAL_FAILURE(start_program(quandrix, "quandrix", {{"BRAVINOX_HEADLESS", "1"}}));
    const auto type = [&](const std::string& typed) {
        ASSERT_EQ(::write(key_pipe, typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));
    };
    ASSERT_TRUE(wait_for("SCREEN: MAIN-MENU\n")) << read_text(output());
    ASSERT_TRUE(wait_for("SCREEN: C> CHECKING CONFIGURATION\n")) << read_text(output());
    ASSERT_TRUE(wait_for("SCREEN: ++++++++++++++++++++++++ A..N=SELECT TEST  --  Q=QUIT")) << read_text(output());
    type("C");
    ASSERT_TRUE(wait_for("SCREEN: CHECKING CONFIGURATION\n")) << read_text(output());
    ASSERT_TRUE(wait_for("SCREEN: IS ONLY 1 LINKCARD INSTALLED? (Y/N)\n")) << read_text(output());
    type("Y");
    ASSERT_TRUE(wait_for("SCREEN: TEST OK\n")) << read_text(output());
    ASSERT_TRUE(wait_for("PRESS ANY KEY TO CONTINUE...")) << read_text(output());
    type(" ");
    ASSERT_TRUE(wait_for("SCREEN: OK C> CHECKING CONFIGURATION\n")) << read_text(output());
    type("Q");
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    child = -1;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1);
}

// Keys typed ahead, all in one write before the menu shows (the docs'
// printf 'CY Q'): each screen a key answers is printed before the key is
// taken, so the configuration test's question and its result stand between
// the menu and the program's end, in order.
TEST_F(HeadlessEcho, QuandrixPrintsEveryQuestionItsTypedAheadKeysAnswer) {
    const fs::path quandrix = dir.folder() / "quandrix";
    std::error_code error;
    fs::create_hard_link(BRAVINOX_QUANDRIX, quandrix, error);
    if (error) fs::copy_file(BRAVINOX_QUANDRIX, quandrix);
    ASSERT_NO_FATAL_FAILURE(start_program(quandrix, "quandrix", {{"BRAVINOX_HEADLESS", "1"}}));
    const std::string keys = "CY Q";
    ASSERT_EQ(::write(key_pipe, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
    const int status = wait_for_end();
    ASSERT_NE(status, -1) << read_text(output());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1);
    const std::string text = read_text(output());
    size_t at = 0;
    for (const char* shown : {"SCREEN: MAIN-MENU\n", "A..N=SELECT TEST  --  Q=QUIT", "SCREEN: CHECKING CONFIGURATION\n",
                              "SCREEN: IS ONLY 1 LINKCARD INSTALLED? (Y/N)\n", "SCREEN: TEST OK\n",
                              "PRESS ANY KEY TO CONTINUE...", "SCREEN: OK C> CHECKING CONFIGURATION\n"}) {
        at = text.find(shown, at);
        ASSERT_NE(at, std::string::npos) << "no " << shown << " in its place:\n" << text;
    }
}
#endif

}  // namespace
