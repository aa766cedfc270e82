// A JACK server of a test's own (dummy backend, a server name of its own so
// that parallel tests do not meet) and a MIDI peer on it: a JACK client of
// the test that plays into the console's MIDI IN port and hears what the
// console sends on its MIDI OUT port.
#pragma once
#if BRAVINOX_HAVE_RTMIDI
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <RtMidi.h>
#include <jack/jack.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace host_test {

inline void silent_jack(const char*) {}

// Whether a program of that name is on the PATH.
inline bool on_path(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path != nullptr ? path : "");
    for (std::string dir; std::getline(dirs, dir, ':');) {
        if (::access((std::filesystem::path(dir) / program).c_str(), X_OK) == 0) return true;
    }
    return false;
}

// Whether a JACK server answers (none is started).
inline bool jack_server_up() {
    jack_set_error_function(silent_jack);
    jack_set_info_function(silent_jack);
    jack_status_t status{};
    jack_client_t* client = jack_client_open("bravinox-test-probe", JackNoStartServer, &status);
    if (client == nullptr) return false;
    jack_client_close(client);
    return true;
}

// SIGTERM, then SIGKILL when it has not ended within 5 s.
inline void end_process(pid_t child) {
    ::kill(child, SIGTERM);
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < limit) {
        if (::waitpid(child, nullptr, WNOHANG) == child) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
}

// Opens the port of that name once it shows up (60 s at most: the ports
// of a program that said it opened them are there already).
template <typename Port>
bool open_named(Port& port, const std::string& name) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < limit) {
        for (unsigned i = 0; i < port.getPortCount(); ++i) {
            if (port.getPortName(i) == name) {
                port.openPort(i, "test");
                return true;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

// Only ends a start that would otherwise hang: a server answers within a
// second on a quiet machine.
constexpr auto kServerPatience = std::chrono::seconds(120);

class JackPeer {
public:
    using Bytes = std::vector<uint8_t>;
    using Clock = std::chrono::steady_clock;

    JackPeer() = default;
    JackPeer(const JackPeer&) = delete;
    JackPeer& operator=(const JackPeer&) = delete;
    ~JackPeer() { stop(); }

    // Why no server runs ("" when one does): jackd missing, or ended without
    // ever answering. Each start has a server name of its own, so that it
    // never meets a server of an earlier test still ending. port_max: the
    // most ports the server takes (0: its default; its dummy backend has 4).
    std::string start_server(int port_max = 0) {
        if (!on_path("jackd")) return "jackd is not installed (tools/install-deps.sh test installs jackd2)";
        static int starts = 0;
        const std::string server = "bravinox-test-" + std::to_string(::getpid()) + "-" + std::to_string(++starts);
        keep_setting("JACK_DEFAULT_SERVER", server);
        keep_setting("JACK_NO_AUDIO_RESERVATION", "1");
        const std::string ports = std::to_string(port_max);
        jackd_ = ::fork();
        if (jackd_ < 0) return "cannot fork";
        if (jackd_ == 0) {
            if (std::freopen("/dev/null", "w", stdout) == nullptr || std::freopen("/dev/null", "w", stderr) == nullptr) {
                ::_exit(126);
            }
            if (port_max > 0) {
                ::execlp("jackd", "jackd", "-n", server.c_str(), "--no-realtime", "-p", ports.c_str(), "-d", "dummy",
                         static_cast<char*>(nullptr));
            } else {
                ::execlp("jackd", "jackd", "-n", server.c_str(), "--no-realtime", "-d", "dummy", static_cast<char*>(nullptr));
            }
            ::_exit(127);
        }
        // Until it answers, however long a busy machine takes to start it;
        // a server that ended without answering will not.
        const auto limit = Clock::now() + kServerPatience;
        while (Clock::now() < limit) {
            if (jack_server_up()) return "";
            int status = 0;
            if (::waitpid(jackd_, &status, WNOHANG) == jackd_) {
                jackd_ = -1;
                return "jackd --no-realtime -d dummy ended without answering (status " + std::to_string(status) + ")";
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return "jackd --no-realtime -d dummy did not answer within 120 s";
    }

    // The peer's two ports, connected to the console's ports of that program name.
    bool connect(const std::string& program) {
        to_console_ = std::make_unique<RtMidiOut>(RtMidi::UNIX_JACK, "bravinox-test-out");
        from_console_ = std::make_unique<RtMidiIn>(RtMidi::UNIX_JACK, "bravinox-test-in", 1024);
        to_console_->setErrorCallback(quiet);
        from_console_->setErrorCallback(quiet);
        from_console_->ignoreTypes(false, false, true);
        return open_named(*to_console_, program + "-in:midi") && open_named(*from_console_, program + "-out:midi");
    }

    void play(const Bytes& message) { to_console_->sendMessage(message.data(), message.size()); }

    // The messages heard since the last call.
    std::vector<Bytes> heard() {
        std::vector<Bytes> messages;
        std::vector<unsigned char> m;
        for (from_console_->getMessage(&m); !m.empty(); from_console_->getMessage(&m)) {
            messages.emplace_back(m.begin(), m.end());
        }
        return messages;
    }

    // The ports closed and the server ended as its user ends it, so that it
    // leaves its entry in JACK's table of servers (a killed one stays listed).
    void stop() {
        to_console_.reset();
        from_console_.reset();
        if (jackd_ > 0) end_process(jackd_);
        jackd_ = -1;
        for (const auto& [name, value] : kept_settings_) {
            if (value.has_value()) {
                ::setenv(name.c_str(), value->c_str(), 1);
            } else {
                ::unsetenv(name.c_str());
            }
        }
        kept_settings_.clear();
    }

private:
    // Sets an environment variable for the test's server, keeping what it
    // was so that stop() leaves the process's environment as it found it.
    void keep_setting(const std::string& name, const std::string& value) {
        const char* before = std::getenv(name.c_str());
        kept_settings_.emplace_back(name, before != nullptr ? std::optional<std::string>(before) : std::nullopt);
        ::setenv(name.c_str(), value.c_str(), 1);
    }

    static void quiet(RtMidiError::Type, const std::string&, void*) {}

    pid_t jackd_ = -1;
    std::vector<std::pair<std::string, std::optional<std::string>>> kept_settings_;
    std::unique_ptr<RtMidiOut> to_console_;
    std::unique_ptr<RtMidiIn> from_console_;
};

}  // namespace host_test

#endif
