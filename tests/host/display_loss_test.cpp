// The console in a window whose X server goes away (ended, killed): the show
// goes on without the window, as headless: sACN keeps flowing, it says once
// on standard error that the display was lost, prints what it says on
// standard output, takes keys from standard input, and its quit key ends it
// through its own end (exit code 1, every universe terminated). And the
// console started while another client holds the X server (a screen locker,
// a screenshot tool): it runs headless until the window opens. The X server
// is an Xvfb of this test's on a display number it chose free itself.
#if BRAVINOX_HAVE_SDL && BRAVINOX_HAVE_X11

// Google Test before the X11 headers, whose macros (None, Bool) would
// otherwise rename its own declarations.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "../setup/demo_rig_files.h"
#include "console_process.h"
#include "xvfb.h"
#include "host/sacn.h"
#include "rig/program_dir.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr std::chrono::seconds kLimit{60};  // for any sign the test waits for
// How long the console's end waits for its window's close before it leaves
// the window's thread (and ends quickly, tearing nothing down).
constexpr std::chrono::seconds kWindowCloseLimit{1};
constexpr size_t kLevelsAt = 126;            // the first DMX slot of an sACN packet

std::string read_text(const fs::path& file) {
    std::ifstream in(file);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The threads of a process by name.
bool has_thread(pid_t process, const std::string& name) {
    std::error_code error;
    for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(process) + "/task", error)) {
        std::ifstream comm(task.path() / "comm");
        std::string line;
        if (std::getline(comm, line) && line == name) return true;
    }
    return false;
}

class DisplayLoss : public ::testing::Test {
protected:
    void SetUp() override {
        const host_test::SacnReceiver opened = host_test::open_sacn_receiver(20000);
        ASSERT_GE(opened.socket, 0) << "no UDP socket on loopback";
        receiver = opened.socket;
        destination = opened.destination;
        setup_test::lay_out_demo_rig(dir);
        std::error_code error;
        fs::create_hard_link(BRAVINOX_PROGRAM, program(), error);
        if (error) fs::copy_file(BRAVINOX_PROGRAM, program());
    }
    void TearDown() override {
        if (holder != nullptr) XCloseDisplay(holder);
        for (pid_t* p : {&console, &xvfb}) {
            if (*p <= 0) continue;
            ::kill(*p, SIGKILL);
            ::waitpid(*p, nullptr, 0);
        }
        if (receiver >= 0) ::close(receiver);
        if (key_pipe >= 0) ::close(key_pipe);
    }
    fs::path program() const { return dir.folder() / "bravinox"; }
    fs::path output() const { return dir.folder() / "output.txt"; }
    fs::path errors() const { return dir.folder() / "errors.txt"; }
    fs::path teardown_note() const { return dir.folder() / "teardown.txt"; }

    // The console in a window on display, its keys from a pipe of the test's.
    // Everything the child needs is made before the fork: it only moves the
    // descriptors into place and starts the program.
    void start_console(const std::string& display) {
        const std::string machine = fs::path(BRAVINOX_TEST_DATA) / "../../programdir/machine.txt";
        std::vector<std::string> settings{"DISPLAY=" + display, "BRAVINOX_SACN=" + destination,
                                          "BRAVINOX_MACHINE=" + machine};
        std::string sanitizer_options;
        for (char** entry = environ; *entry != nullptr; ++entry) {
            const std::string_view setting = *entry;
            const std::string_view name = setting.substr(0, setting.find('='));
            if (name == "ASAN_OPTIONS") {
                sanitizer_options = setting.substr(name.size() + 1);
            } else if (name != "DISPLAY" && name != "BRAVINOX_SACN" && name != "BRAVINOX_MACHINE" &&
                       name != "BRAVINOX_HEADLESS" && name != "WAYLAND_DISPLAY" && name != "LD_PRELOAD") {
                settings.emplace_back(setting);
            }
        }
        if (watch_teardown) {
            settings.emplace_back(std::string("LD_PRELOAD=") + BRAVINOX_TEARDOWN_WATCH);
            settings.emplace_back("BRAVINOX_TEARDOWN_NOTE=" + teardown_note().string());
            // The sanitizers' runtime then is not the first library loaded.
            sanitizer_options += (sanitizer_options.empty() ? "" : ":") + std::string("verify_asan_link_order=0");
        }
        if (!sanitizer_options.empty()) settings.emplace_back("ASAN_OPTIONS=" + sanitizer_options);
        std::vector<char*> env;
        for (std::string& setting : settings) env.push_back(setting.data());
        env.push_back(nullptr);
        const std::string path = program().string();
        char* const argv[] = {const_cast<char*>("bravinox"), nullptr};
        const int out = ::open(output().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        const int err = ::open(errors().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        int keys[2] = {-1, -1};
        ASSERT_GE(out, 0);
        ASSERT_GE(err, 0);
        ASSERT_EQ(::pipe2(keys, O_CLOEXEC), 0);
        console = ::fork();
        if (console == 0) {
            if (::dup2(keys[0], STDIN_FILENO) < 0 || ::dup2(out, STDOUT_FILENO) < 0 || ::dup2(err, STDERR_FILENO) < 0) {
                ::_exit(126);
            }
            ::execve(path.c_str(), argv, env.data());
            ::_exit(127);
        }
        ::close(out);
        ::close(err);
        ::close(keys[0]);
        key_pipe = keys[1];
        ASSERT_GT(console, 0);
    }

    // Takes what waits on the receiver.
    void receive() {
        host::SacnPacket p{};
        while (::recv(receiver, p.data(), p.size(), 0) == static_cast<ssize_t>(p.size())) {
            const int universe = p[113] << 8 | p[114];
            if ((p[host::kSacnOptionsOffset] & host::kSacnOptionStreamTerminated) != 0) {
                ++terminated[universe];
            } else {
                ++data[universe];
                if (universe == 1) address_14 = p[kLevelsAt + 13];
            }
        }
    }
    // Receives until seen() holds; false when it did not within the limit.
    template <class Seen>
    bool wait_until(Seen seen) {
        const auto limit = Clock::now() + kLimit;
        while (Clock::now() < limit) {
            receive();
            if (seen()) return true;
        }
        return false;
    }
    // Fixture 1's INTENSITY (address 14) at full from keys, seen on sACN with
    // universe 2 sent too. (A window prints no messages to wait for: the keys
    // go again, from no fixture selected, until they take.)
    bool bring_address_14_to_full() {
        const std::string full = "K*077K*001K*143K*143K*134K*183255\n";
        return wait_until([&] {
            if (address_14 == 255 && data[2] > 0) return true;
            if (Clock::now() >= next_try) {
                type(full);
                next_try = Clock::now() + std::chrono::seconds(3);
            }
            return false;
        });
    }
    bool printed(const fs::path& file, const std::string& text) { return read_text(file).find(text) != std::string::npos; }
    void type(const std::string& keys) {
        ASSERT_EQ(::write(key_pipe, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
    }
    // True once the console has ended (its wait status in end_status).
    bool ended() {
        if (console > 0 && ::waitpid(console, &end_status, WNOHANG) == console) console = -1;
        return console == -1;
    }
    // The console's exit code once it ended; -1 when it ended otherwise or not within the limit.
    int wait_for_end() {
        if (!wait_until([&] { return ended(); })) return -1;
        receive();
        return WIFEXITED(end_status) ? WEXITSTATUS(end_status) : -1;
    }

    rig::ProgramDir dir = rig::ProgramDir::demo();
    ::Display* holder = nullptr;  // the client that holds the X server
    int receiver = -1;
    std::string destination;
    int key_pipe = -1;
    pid_t console = -1;
    pid_t xvfb = -1;
    std::map<int, int> data;        // packets by universe
    std::map<int, int> terminated;  // stream-terminated packets by universe
    int address_14 = -1;            // universe 1's level at address 14, as last sent
    Clock::time_point next_try{};
    int end_status = 0;
    bool watch_teardown = false;  // the console notes its libraries' teardown (teardown_watch)
};

TEST_F(DisplayLoss, TheShowRunsOnHeadlessAndEndsThroughItsOwnEnd) {
    const std::string display = host_test::start_xvfb(xvfb);
    ASSERT_FALSE(display.empty()) << "no Xvfb (tools/install-deps.sh test installs it)";
    start_console(display);
    // Running in its window: fixture 1's INTENSITY (address 14) at full from
    // keys, so the main loop runs, past the window's open.
    ASSERT_TRUE(bring_address_14_to_full()) << read_text(output()) << read_text(errors());
    ASSERT_TRUE(has_thread(console, "window"));
    EXPECT_FALSE(printed(output(), "no window")) << read_text(output());

    ::kill(xvfb, SIGKILL);
    ::waitpid(xvfb, nullptr, 0);
    xvfb = -1;
    // The sign, or the console's end (what the library does on a broken
    // connection unless told otherwise).
    ASSERT_TRUE(wait_until([&] { return printed(errors(), "was lost;") || ended(); })) << read_text(errors());
    ASSERT_FALSE(ended()) << "the console ended with status " << end_status << ": " << read_text(errors());
    EXPECT_TRUE(printed(errors(), "bravinox: the display " + display + " was lost; the window is gone, the console "
                                  "runs on headless (keys from standard input) until Ctrl-C, K*999 or kill"))
        << read_text(errors());

    // The stage goes on: more frames with the look, nothing ended.
    const int before = data[1];
    ASSERT_TRUE(wait_until([&] { return data[1] > before + 10; }));
    EXPECT_EQ(address_14, 255);
    EXPECT_EQ(terminated[1], 0);
    EXPECT_EQ(terminated[2], 0);

    // Keys from standard input, and what only the screen shows printed as headless.
    type("K*147");
    ASSERT_TRUE(wait_until([&] { return printed(output(), "SCREEN: LIVE EDIT ON (FIXTURES MANUAL MARKED)\n"); }))
        << read_text(output());
    type("K*999");
    EXPECT_EQ(wait_for_end(), 1) << read_text(errors());
    EXPECT_EQ(terminated[1], host::kSacnTerminationPackets);
    EXPECT_EQ(terminated[2], host::kSacnTerminationPackets);
    EXPECT_FALSE(printed(errors(), "XIO")) << read_text(errors());
}

// Another client holds the X server from before the console starts (a
// screen locker, a screenshot tool, a stalled compositor).
class HeldDisplay : public DisplayLoss {
protected:
    void hold_display() {
        display = host_test::start_xvfb(xvfb);
        ASSERT_FALSE(display.empty()) << "no Xvfb (tools/install-deps.sh test installs it)";
        holder = XOpenDisplay(display.c_str());
        ASSERT_NE(holder, nullptr);
        grab_display();
    }
    void grab_display() {
        XGrabServer(holder);
        XSync(holder, False);
    }
    void let_display_go() {
        XUngrabServer(holder);
        XSync(holder, False);
    }
    // A top-level window of the console's name on the display.
    bool console_window_shown() {
        ::Window root = 0;
        ::Window parent = 0;
        ::Window* children = nullptr;
        unsigned count = 0;
        if (XQueryTree(holder, DefaultRootWindow(holder), &root, &parent, &children, &count) == 0) return false;
        bool found = false;
        for (unsigned i = 0; i < count && !found; ++i) {
            char* name = nullptr;
            if (XFetchName(holder, children[i], &name) != 0 && name != nullptr) {
                found = std::strcmp(name, "bravinox") == 0;
                XFree(name);
            }
        }
        if (children != nullptr) XFree(children);
        return found;
    }

    std::string display;
};

// Held all along: the console runs headless, takes its keys, carries the
// show on sACN, and its quit key ends it through its own end.
TEST_F(HeldDisplay, TheConsoleRunsHeadlessAndEndsWhileTheDisplayIsHeld) {
    hold_display();
    start_console(display);
    ASSERT_TRUE(wait_until([&] { return printed(output(), "has not answered yet") || ended(); }))
        << read_text(output()) << read_text(errors());
    EXPECT_TRUE(printed(output(), "bravinox: DISPLAY=" + display + " has not answered yet, running headless (keys "
                                  "from standard input) until the window opens\n"))
        << read_text(output());
    ASSERT_TRUE(bring_address_14_to_full()) << read_text(output()) << read_text(errors());
    type("K*999");
    EXPECT_EQ(wait_for_end(), 1) << read_text(errors());
    EXPECT_EQ(terminated[1], host::kSacnTerminationPackets);
    EXPECT_EQ(terminated[2], host::kSacnTerminationPackets);
}

// The display held through the console's end, or let go just as it ends:
// the window thread is left inside the display library (its open), and the
// console's end must not tear the libraries down under it (it freed what the
// open went on to use: a crash at the end). With the window opened and
// closed first, the end is the usual one.
TEST_F(HeldDisplay, TheConsoleEndsWhileTheWindowsOpenGoesOn) {
    watch_teardown = true;
    hold_display();
    for (const char* let_go : {"after the end", "as the end begins", "as the end begins", "before the quit"}) {
        SCOPED_TRACE(std::string("display let go ") + let_go);
        if (std::strcmp(let_go, "after the end") != 0) grab_display();
        data.clear();
        terminated.clear();
        fs::remove(teardown_note());
        start_console(display);
        ASSERT_TRUE(wait_until([&] { return printed(output(), "has not answered yet") || ended(); }))
            << read_text(output()) << read_text(errors());
        ASSERT_TRUE(wait_until([&] { return (data[1] > 0 && data[2] > 0) || ended(); }));
        const bool window = std::strcmp(let_go, "before the quit") == 0;
        if (window) {
            let_display_go();
            ASSERT_TRUE(wait_until([&] { return printed(output(), "the window opened") || ended(); }));
        }
        const Clock::time_point quit = Clock::now();
        type("K*999");
        if (std::strcmp(let_go, "as the end begins") == 0) {
            // The universes' end is the console's end under way.
            ASSERT_TRUE(wait_until([&] { return terminated[1] > 0 || ended(); }));
            let_display_go();
        }
        EXPECT_EQ(wait_for_end(), 1) << "wait status " << end_status << ": " << read_text(errors());
        const Clock::duration ending = Clock::now() - quit;
        if (std::strcmp(let_go, "after the end") == 0) let_display_go();
        EXPECT_EQ(terminated[1], host::kSacnTerminationPackets);
        EXPECT_EQ(terminated[2], host::kSacnTerminationPackets);
        // Never a teardown beside the window's thread: a thread left makes
        // the end quick. The window opened first ends with the usual end
        // (the libraries torn down, the window's thread ended), unless its
        // close outlasted the console's limit for it (a machine too busy to
        // close a window in a second): an end that came sooner was the usual one.
        const std::string note = read_text(teardown_note());
        if (std::strcmp(let_go, "after the end") == 0) {
            EXPECT_EQ(note, "quick exit\n");
        } else {
            EXPECT_TRUE(note == "teardown\n" || note == "quick exit\n") << note;
        }
        if (window && ending < kWindowCloseLimit) {
            EXPECT_EQ(note, "teardown\n");
        }
        ::close(key_pipe);
        key_pipe = -1;
    }
}

// Let go after the start: the window opens and shows the console from then
// on, the show running throughout.
TEST_F(HeldDisplay, TheWindowTakesOverOnceTheDisplayIsLetGo) {
    hold_display();
    start_console(display);
    ASSERT_TRUE(wait_until([&] { return printed(output(), "has not answered yet") || ended(); }))
        << read_text(output()) << read_text(errors());
    ASSERT_TRUE(bring_address_14_to_full()) << read_text(output()) << read_text(errors());
    EXPECT_FALSE(console_window_shown());
    let_display_go();
    const std::string opened = "bravinox: the window opened on DISPLAY=" + display;
    ASSERT_TRUE(wait_until([&] { return printed(output(), opened) || ended(); }))
        << read_text(output()) << read_text(errors());
    ASSERT_FALSE(ended()) << read_text(errors());
    EXPECT_TRUE(wait_until([&] { return console_window_shown(); }));
    EXPECT_TRUE(has_thread(console, "window"));
    const int before = data[1];
    ASSERT_TRUE(wait_until([&] { return data[1] > before + 10; }));
    EXPECT_EQ(address_14, 255);
    type("K*999");
    EXPECT_EQ(wait_for_end(), 1) << read_text(errors());
    EXPECT_EQ(terminated[1], host::kSacnTerminationPackets);
}

}  // namespace

#endif
