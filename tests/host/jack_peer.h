// A JACK server of a test's own (dummy backend, a server name of its own so
// that parallel tests do not meet) and a MIDI peer on it: a JACK client of
// the test that plays into the console's MIDI IN port and hears what the
// console sends on its MIDI OUT port.
//
// The peer is a plain JACK client, so that a busy machine cannot make it
// lose what it plays or crash it: a message played waits in the peer until
// its port is connected in the cycle that carries it (a connection made
// takes effect at a later cycle), nothing is dropped when a period is full
// (the rest goes in the next), and its rings are freed only after its
// client is closed.
#pragma once
#if BRAVINOX_HAVE_RTMIDI
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <jack/jack.h>
#include <jack/midiport.h>
#include <jack/ringbuffer.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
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

// Only ends a start or a wait that would otherwise hang: a server answers
// within a second on a quiet machine, a connection takes effect within a
// few of its periods.
constexpr auto kServerPatience = std::chrono::seconds(120);
constexpr auto kPeerPatience = std::chrono::seconds(60);

// Polls `done` every 10 ms until it holds or `limit` passed; whether it held.
inline bool poll_until(const std::function<bool()>& done, std::chrono::steady_clock::duration limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return done();
}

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
    // The server runs in synchronous mode with a long client timeout: a
    // client thread that a busy machine holds back is waited for, where the
    // server would otherwise run the next cycle without it and lose the
    // MIDI of the cycle it missed.
    // One server at a time among the test programs that share the temporary
    // folder: every JACK server of the machine keeps its clients' metadata in
    // one database, which a server removes as it ends, so a client opening
    // on another server meanwhile fails and leaks what it made.
    std::string start_server(int port_max = 0) {
        if (!on_path("jackd")) return "jackd is not installed (tools/install-deps.sh test installs jackd2)";
        const std::filesystem::path lock = std::filesystem::temp_directory_path() / "bravinox-jack-tests.lock";
        lock_ = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        if (lock_ < 0 || ::flock(lock_, LOCK_EX) != 0) return "cannot lock " + lock.string();
        static int starts = 0;
        const std::string server = "bravinox-test-" + std::to_string(::getpid()) + "-" + std::to_string(++starts);
        keep_setting("JACK_DEFAULT_SERVER", server);
        keep_setting("JACK_NO_AUDIO_RESERVATION", "1");
        std::vector<std::string> words = {"jackd", "-n", server, "--no-realtime", "--sync", "-t", "30000"};
        if (port_max > 0) words.insert(words.end(), {"-p", std::to_string(port_max)});
        words.insert(words.end(), {"-d", "dummy"});
        std::vector<char*> argv;
        for (std::string& word : words) argv.push_back(word.data());
        argv.push_back(nullptr);
        jackd_ = ::fork();
        if (jackd_ < 0) return "cannot fork";
        if (jackd_ == 0) {
            if (std::freopen("/dev/null", "w", stdout) == nullptr || std::freopen("/dev/null", "w", stderr) == nullptr) {
                ::_exit(126);
            }
            ::execvp("jackd", argv.data());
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

    // The peer's two ports, connected to the console's ports of that program
    // name once those show up; true when both connections carry (the peer's
    // own cycle saw them), so that nothing played or sent after it is lost.
    bool connect(const std::string& program) {
        if (!open_client()) return false;
        const std::string console_in = program + "-in:midi";
        const std::string console_out = program + "-out:midi";
        const bool found = poll_until(
            [&] {
                return jack_port_by_name(client_, console_in.c_str()) != nullptr &&
                       jack_port_by_name(client_, console_out.c_str()) != nullptr;
            },
            kPeerPatience);
        if (!found) return false;
        if (jack_connect(client_, jack_port_name(out_), console_in.c_str()) != 0 ||
            jack_connect(client_, console_out.c_str(), jack_port_name(in_)) != 0) {
            return false;
        }
        return poll_until([&] { return out_connected_.load() && in_connected_.load(); }, kPeerPatience);
    }

    // Waits for room when what it played earlier still fills its ring (a
    // cycle held back); false when none came.
    bool play(const Bytes& message) {
        const MessageLength length = static_cast<MessageLength>(message.size());
        const size_t needed = sizeof length + length;
        if (!poll_until([&] { return jack_ringbuffer_write_space(to_console_) >= needed; }, kPeerPatience)) return false;
        jack_ringbuffer_write(to_console_, reinterpret_cast<const char*>(&length), sizeof length);
        jack_ringbuffer_write(to_console_, reinterpret_cast<const char*>(message.data()), length);
        return true;
    }

    // The messages heard since the last call.
    std::vector<Bytes> heard() {
        std::vector<Bytes> messages;
        MessageLength length = 0;
        while (from_console_ != nullptr && whole_message_waits(from_console_, length)) {
            Bytes message(length);
            jack_ringbuffer_read_advance(from_console_, sizeof length);
            jack_ringbuffer_read(from_console_, reinterpret_cast<char*>(message.data()), length);
            messages.push_back(std::move(message));
        }
        return messages;
    }
    // Waits until all it played has gone out and the cycle that carried it
    // has ended (the peer's next cycle ran); false at the limit.
    bool wait_played() {
        uint64_t carried_by = 0;
        return poll_until(
            [&] {
                if (carried_by == 0 && jack_ringbuffer_read_space(to_console_) == 0) carried_by = cycles_.load() + 1;
                return carried_by != 0 && cycles_.load() > carried_by;
            },
            kPeerPatience);
    }
    // Messages the peer had no room to keep (never read): none, as a rule.
    uint64_t unheard() const { return unheard_.load(); }

    // The client closed (its thread ended) before its rings go; the server
    // ended as its user ends it, so that it leaves its entry in JACK's table
    // of servers (a killed one stays listed).
    void stop() {
        close_client();
        if (jackd_ > 0) end_process(jackd_);
        jackd_ = -1;
        if (lock_ >= 0) ::close(lock_);  // the next test program's server may start
        lock_ = -1;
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
    using MessageLength = uint16_t;
    static constexpr size_t kRingBytes = 256 * 1024;

    bool open_client() {
        to_console_ = jack_ringbuffer_create(kRingBytes);
        from_console_ = jack_ringbuffer_create(kRingBytes);
        if (to_console_ == nullptr || from_console_ == nullptr) return false;
        // A busy server may refuse an open while it waits for a late client: again until it takes it.
        poll_until(
            [&] {
                client_ = jack_client_open("bravinox-test-peer", JackNoStartServer, nullptr);
                return client_ != nullptr;
            },
            kPeerPatience);
        if (client_ == nullptr) return false;
        out_ = jack_port_register(client_, "out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
        in_ = jack_port_register(client_, "in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
        return out_ != nullptr && in_ != nullptr && jack_set_process_callback(client_, &JackPeer::process, this) == 0 &&
               jack_activate(client_) == 0;
    }

    void close_client() {
        if (client_ != nullptr) {
            jack_deactivate(client_);
            jack_client_close(client_);
        }
        client_ = nullptr;
        out_ = in_ = nullptr;
        if (to_console_ != nullptr) jack_ringbuffer_free(to_console_);
        if (from_console_ != nullptr) jack_ringbuffer_free(from_console_);
        to_console_ = from_console_ = nullptr;
        out_connected_ = in_connected_ = false;
    }

    // Whether a message's length and all its bytes wait in the ring (the
    // writer puts them in one after the other); its length.
    static bool whole_message_waits(jack_ringbuffer_t* ring, MessageLength& length) {
        return jack_ringbuffer_peek(ring, reinterpret_cast<char*>(&length), sizeof length) == sizeof length &&
               jack_ringbuffer_read_space(ring) >= sizeof length + length;
    }

    static int process(jack_nframes_t frames, void* arg) {
        auto* peer = static_cast<JackPeer*>(arg);
        peer->send(frames);
        peer->receive(frames);
        ++peer->cycles_;
        return 0;
    }

    // What was played, whole messages, once the port is connected in this
    // cycle; what the period has no room for waits for the next.
    void send(jack_nframes_t frames) {
        void* buffer = jack_port_get_buffer(out_, frames);
        jack_midi_clear_buffer(buffer);
        if (jack_port_connected(out_) == 0) return;
        out_connected_ = true;
        MessageLength length = 0;
        while (whole_message_waits(to_console_, length)) {
            jack_midi_data_t* event = jack_midi_event_reserve(buffer, 0, length);
            if (event == nullptr) break;
            jack_ringbuffer_read_advance(to_console_, sizeof length);
            jack_ringbuffer_read(to_console_, reinterpret_cast<char*>(event), length);
        }
    }

    void receive(jack_nframes_t frames) {
        if (jack_port_connected(in_) > 0) in_connected_ = true;
        void* buffer = jack_port_get_buffer(in_, frames);
        const jack_nframes_t events = jack_midi_get_event_count(buffer);
        for (jack_nframes_t i = 0; i < events; ++i) {
            jack_midi_event_t event{};
            if (jack_midi_event_get(&event, buffer, i) != 0 || event.size == 0) continue;
            const MessageLength length = static_cast<MessageLength>(event.size);
            if (jack_ringbuffer_write_space(from_console_) < sizeof length + length) {
                ++unheard_;
                continue;
            }
            jack_ringbuffer_write(from_console_, reinterpret_cast<const char*>(&length), sizeof length);
            jack_ringbuffer_write(from_console_, reinterpret_cast<const char*>(event.buffer), length);
        }
    }

    // Sets an environment variable for the test's server, keeping what it
    // was so that stop() leaves the process's environment as it found it.
    void keep_setting(const std::string& name, const std::string& value) {
        const char* before = std::getenv(name.c_str());
        kept_settings_.emplace_back(name, before != nullptr ? std::optional<std::string>(before) : std::nullopt);
        ::setenv(name.c_str(), value.c_str(), 1);
    }

    pid_t jackd_ = -1;
    std::vector<std::pair<std::string, std::optional<std::string>>> kept_settings_;
    jack_client_t* client_ = nullptr;
    jack_port_t* out_ = nullptr;  // to the console's MIDI IN
    jack_port_t* in_ = nullptr;   // from the console's MIDI OUT
    jack_ringbuffer_t* to_console_ = nullptr;
    jack_ringbuffer_t* from_console_ = nullptr;
    std::atomic<bool> out_connected_{false};
    std::atomic<bool> in_connected_{false};
    std::atomic<uint64_t> unheard_{0};
    std::atomic<uint64_t> cycles_{0};  // the peer's cycles ended
    int lock_ = -1;
};

}  // namespace host_test

#endif
