#include "host/midi_ports.h"

#include <errno.h>
#include <pthread.h>
#include <sched.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#if BRAVINOX_HAVE_RTMIDI
#include <RtMidi.h>
#include <jack/jack.h>
#include <jack/midiport.h>
#include <jack/ringbuffer.h>
#endif

#include "host/real_time.h"

namespace host {

namespace {

constexpr uint8_t kStatusBit = 0x80;

void say(const char* program_name, const std::string& text) {
    std::printf("%s: %s\n", program_name, text.c_str());
    std::fflush(stdout);
}

constexpr int64_t kLossNoticeInterval_ms = 1000;

// Messages the input's arrivals had no room for, counted on the input's own
// thread; the loss notice, on the console's.
std::atomic<uint64_t> refused_messages{0};
MidiLossNotice loss_notice;

int64_t monotonic_ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// What MIDI IN lost on the way (the arrivals full) and in the card (its store full).
void tell_midi_losses(const platform::SyncCard& card) {
    const uint64_t lost = refused_messages.load(std::memory_order_relaxed) + card.lost_midi_messages();
    if (lost == loss_notice.told) return;
    const std::string line = midi_loss_line(loss_notice, lost, monotonic_ms());
    if (!line.empty()) say(program_invocation_short_name, line);
}

#if BRAVINOX_HAVE_RTMIDI

constexpr unsigned kInputQueueMessages = 1024;
constexpr const char* kPortName = "midi";
constexpr size_t kInputBytes = 64 * 1024;  // what waits between two pumps
constexpr uint8_t kActiveSensing = 0xFE;

// What arrives on MIDI IN, on the input's own thread: its bytes go into a
// lock-free ring as they came, and the eventfd wakes the host's pump.
struct Arrivals {
    jack_ringbuffer_t* ring = nullptr;
    int wake_fd = -1;
};

// The JACK input is read here, not through the MIDI library: that holds back
// every message after a SysEx left without its F7 until some message ends in
// F7, while the card wants the bytes as they come (its next status byte ends
// the SysEx). The process callback copies the bytes into the ring.
struct JackInput {
    jack_client_t* client = nullptr;
    jack_port_t* port = nullptr;
};

// The JACK output is written here too: the MIDI library's JACK output leaves
// its ring behind when the server is gone before its client opens. The
// console's thread puts each message into the ring (a u16 length, then the
// bytes); the process callback writes whole messages into the port's period.
struct JackOutput {
    jack_client_t* client = nullptr;
    jack_port_t* port = nullptr;
    jack_ringbuffer_t* ring = nullptr;
};

struct Ports {
    std::unique_ptr<RtMidiIn> in;
    JackInput jack_in;
    Arrivals arrivals;
    std::unique_ptr<RtMidiOut> out;  // on the ALSA sequencer
    JackOutput jack_out;
    std::vector<unsigned char> message;  // reused for every message read
};
Ports ports;

constexpr uint64_t kOne = 1;

void wake_host(const Arrivals& arrivals) {
    if (arrivals.wake_fd >= 0 && ::write(arrivals.wake_fd, &kOne, sizeof kOne) < 0) return;  // already readable
}

// Refused, whole, when the ring is full (counted: the console says it).
bool keep_bytes(Arrivals& arrivals, const uint8_t* bytes, size_t size) {
    if (jack_ringbuffer_write_space(arrivals.ring) < size) {
        refused_messages.fetch_add(1, std::memory_order_relaxed);
        return false;
    }
    jack_ringbuffer_write(arrivals.ring, reinterpret_cast<const char*>(bytes), size);
    return true;
}

int copy_jack_input(jack_nframes_t frames, void* arg) {
    auto* p = static_cast<Ports*>(arg);
    void* buffer = jack_port_get_buffer(p->jack_in.port, frames);
    const jack_nframes_t events = jack_midi_get_event_count(buffer);
    bool kept = false;
    bool full = false;
    for (jack_nframes_t i = 0; i < events; ++i) {
        jack_midi_event_t event{};
        if (jack_midi_event_get(&event, buffer, i) != 0 || event.size == 0) continue;
        if (event.buffer[0] == kActiveSensing) continue;
        if (full) {
            refused_messages.fetch_add(1, std::memory_order_relaxed);  // none after a refused one, to keep the order
        } else if (keep_bytes(p->arrivals, event.buffer, event.size)) {
            kept = true;
        } else {
            full = true;
        }
    }
    if (kept) wake_host(p->arrivals);
    return 0;
}

// The sequencer input's thread hands each message over here.
void copy_alsa_input(double, std::vector<unsigned char>* message, void* arg) {
    auto* p = static_cast<Ports*>(arg);
    if (message == nullptr || message->empty()) return;
    if (keep_bytes(p->arrivals, message->data(), message->size())) wake_host(p->arrivals);
}

// A JACK client's thread has to do its work within the cycle. One that a
// busy machine wakes late misses it, and a server in its usual
// (asynchronous) mode runs the next cycle without it: the MIDI of the cycle
// it missed is gone before the console could read it. A server with
// real-time scheduling runs its clients' threads so already; one without
// (--no-realtime, as JACK's dummy backend is often run) leaves them
// ordinary threads. Those are put ahead of ordinary work where the system
// lets it (and its limit on real-time runs fits a cycle's), one above the
// lowest level as the DMX senders; a policy the thread has already is kept.
// The work itself is a copy of a few bytes.
void run_ahead_of_others(jack_client_t* client) {
    if (!real_time_run_allowed(kShortRealTimeRun)) return;
    const pthread_t thread = jack_client_thread_id(client);
    int policy = SCHED_OTHER;
    sched_param param{};
    if (pthread_getschedparam(thread, &policy, &param) != 0 || policy != SCHED_OTHER) return;
    const sched_param ahead{sched_get_priority_min(SCHED_FIFO) + 1};
    // Refused without CAP_SYS_NICE or an rtprio limit: the thread runs on as it was.
    (void)pthread_setschedparam(thread, SCHED_FIFO, &ahead);
}

void close_jack_input(JackInput& input) {
    if (input.client != nullptr) {
        jack_deactivate(input.client);
        jack_client_close(input.client);
    }
    input = JackInput{};
}

bool open_jack_input(JackInput& input, const std::string& client_name) {
    input.client = jack_client_open(client_name.c_str(), JackNoStartServer, nullptr);
    if (input.client == nullptr) return false;
    input.port = jack_port_register(input.client, kPortName, JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
    if (input.port == nullptr || jack_set_process_callback(input.client, copy_jack_input, &ports) != 0 ||
        jack_activate(input.client) != 0) {
        close_jack_input(input);
        return false;
    }
    run_ahead_of_others(input.client);
    return true;
}

using MessageLength = uint16_t;
constexpr size_t kOutputBytes = 64 * 1024;  // what waits for the next periods

int copy_jack_output(jack_nframes_t frames, void* arg) {
    JackOutput& out = static_cast<Ports*>(arg)->jack_out;
    void* buffer = jack_port_get_buffer(out.port, frames);
    jack_midi_clear_buffer(buffer);
    MessageLength length = 0;
    while (jack_ringbuffer_peek(out.ring, reinterpret_cast<char*>(&length), sizeof length) == sizeof length &&
           jack_ringbuffer_read_space(out.ring) >= sizeof length + length) {
        jack_midi_data_t* event = jack_midi_event_reserve(buffer, 0, length);
        if (event == nullptr) break;  // the period is full: the rest goes in the next
        jack_ringbuffer_read_advance(out.ring, sizeof length);
        jack_ringbuffer_read(out.ring, reinterpret_cast<char*>(event), length);
    }
    return 0;
}

void close_jack_output(JackOutput& out) {
    if (out.client != nullptr) {
        jack_deactivate(out.client);
        jack_client_close(out.client);
    }
    if (out.ring != nullptr) jack_ringbuffer_free(out.ring);
    out = JackOutput{};
}

// Everything it made is freed again when any step fails (no server, no room
// for a port).
bool open_jack_output(JackOutput& out, const std::string& client_name) {
    out.ring = jack_ringbuffer_create(kOutputBytes);
    if (out.ring != nullptr) out.client = jack_client_open(client_name.c_str(), JackNoStartServer, nullptr);
    if (out.client != nullptr) {
        out.port = jack_port_register(out.client, kPortName, JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
    }
    if (out.port == nullptr || jack_set_process_callback(out.client, copy_jack_output, &ports) != 0 ||
        jack_activate(out.client) != 0) {
        close_jack_output(out);
        return false;
    }
    run_ahead_of_others(out.client);
    return true;
}

// A message that does not fit what waits is lost, as on a cable pulled out.
void send_to_jack(JackOutput& out, std::span<const uint8_t> message) {
    const MessageLength length = static_cast<MessageLength>(std::min<size_t>(message.size(), UINT16_MAX));
    if (jack_ringbuffer_write_space(out.ring) < sizeof length + length) return;
    jack_ringbuffer_write(out.ring, reinterpret_cast<const char*>(&length), sizeof length);
    jack_ringbuffer_write(out.ring, reinterpret_cast<const char*>(message.data()), length);
}

bool open_arrivals(Arrivals& arrivals) {
    arrivals.ring = jack_ringbuffer_create(kInputBytes);
    arrivals.wake_fd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    return arrivals.ring != nullptr && arrivals.wake_fd >= 0;
}

void close_arrivals(Arrivals& arrivals) {
    if (arrivals.ring != nullptr) jack_ringbuffer_free(arrivals.ring);
    if (arrivals.wake_fd >= 0) ::close(arrivals.wake_fd);
    arrivals = Arrivals{};
}

// RtMidi reports through this instead of printing or throwing.
void quiet_error(RtMidiError::Type, const std::string&, void*) {}

// Whatever of the ports is open, closed; the input's thread ends before the
// ring it writes goes.
void close_opened() {
    ports.in.reset();
    ports.out.reset();
    close_jack_input(ports.jack_in);
    close_jack_output(ports.jack_out);
    close_arrivals(ports.arrivals);
    ports = Ports{};
}

bool open_on(RtMidi::Api api, const std::string& program) {
    try {
        if (!open_arrivals(ports.arrivals)) {
            close_arrivals(ports.arrivals);
            return false;
        }
        ports.message.reserve(kInputBytes);
        if (api == RtMidi::UNIX_JACK) {
            if (!open_jack_input(ports.jack_in, program + "-in") || !open_jack_output(ports.jack_out, program + "-out")) {
                close_opened();
                return false;
            }
            return true;
        }
        ports.in = std::make_unique<RtMidiIn>(api, program + "-in", kInputQueueMessages);
        ports.in->setErrorCallback(quiet_error);
        ports.in->ignoreTypes(false, false, true);  // SysEx and clock in; active sensing out
        ports.in->setCallback(copy_alsa_input, &ports);
        ports.in->openVirtualPort(kPortName);
        ports.out = std::make_unique<RtMidiOut>(api, program + "-out");
        ports.out->setErrorCallback(quiet_error);
        ports.out->openVirtualPort(kPortName);
        return true;
    } catch (const RtMidiError&) {
        close_opened();
        return false;
    }
}

// What the input collected since the last pump, fed to the card.
bool pump_arrivals(platform::SyncCard& card) {
    Arrivals& arrivals = ports.arrivals;
    if (arrivals.ring == nullptr) return false;
    const size_t waiting = jack_ringbuffer_read_space(arrivals.ring);
    if (waiting == 0) return false;
    ports.message.resize(waiting);
    jack_ringbuffer_read(arrivals.ring, reinterpret_cast<char*>(ports.message.data()), waiting);
    card.feed_midi_bytes(ports.message);
    return true;
}

void jack_quiet(const char*) {}
void jack_to_stderr(const char* message) { std::fprintf(stderr, "%s\n", message); }

// A JACK client can be had only from a running server (none is started here).
// The library's complaints about a missing server are kept quiet: the console
// says once what it found.
bool jack_server_running() {
    jack_set_error_function(jack_quiet);
    jack_set_info_function(jack_quiet);
    jack_status_t status{};
    jack_client_t* client = jack_client_open("bravinox-probe", JackNoStartServer, &status);
    if (client != nullptr) jack_client_close(client);
    jack_set_error_function(jack_to_stderr);
    jack_set_info_function(jack_to_stderr);
    return client != nullptr;
}

#endif

}  // namespace

std::string midi_loss_line(MidiLossNotice& notice, uint64_t lost_total, int64_t now_ms) {
    if (lost_total < notice.told) notice.told = lost_total;  // the counts started again (a card fitted anew)
    if (lost_total == notice.told) return "";
    if (notice.told_at_ms >= 0 && now_ms - notice.told_at_ms < kLossNoticeInterval_ms) return "";
    const uint64_t lost = lost_total - notice.told;
    notice.told = lost_total;
    notice.told_at_ms = now_ms;
    return "MIDI IN: " + std::to_string(lost) + (lost == 1 ? " message" : " messages") +
           " lost (they came faster than the console read them)";
}

std::span<const uint8_t> next_midi_message(std::span<const uint8_t> bytes, size_t& at) {
    while (at < bytes.size() && (bytes[at] & kStatusBit) == 0) ++at;
    const size_t start = at;
    if (at < bytes.size()) ++at;
    while (at < bytes.size() && (bytes[at] & kStatusBit) == 0) ++at;
    return bytes.subspan(start, at - start);
}

bool send_midi_out(platform::SyncCard& card, MidiMessageSink sink, void* context) {
    // As much as the card keeps: one take empties it.
    static std::array<uint8_t, platform::kMidiOutPendingBytes> taken{};
    const size_t count = card.take_midi_out(taken);
    const std::span<const uint8_t> bytes(taken.data(), count);
    size_t at = 0;
    for (std::span<const uint8_t> message = next_midi_message(bytes, at); !message.empty();
         message = next_midi_message(bytes, at)) {
        sink(context, message);
    }
    return count > 0;
}

#if BRAVINOX_HAVE_RTMIDI

void open_midi_ports(const char* program_name) {
    const char* setting = std::getenv("BRAVINOX_MIDI");
    if (setting != nullptr && std::string(setting) == "off") {
        say(program_name, "MIDI off (BRAVINOX_MIDI=off): no MIDI ports");
        return;
    }
    const std::string program = program_name;
    if (std::filesystem::exists("/dev/snd/seq") && open_on(RtMidi::LINUX_ALSA, program)) {
        say(program_name, "MIDI on the ALSA sequencer: clients " + program + "-in and " + program + "-out, port " +
                              kPortName);
        return;
    }
    if (jack_server_running() && open_on(RtMidi::UNIX_JACK, program)) {
        say(program_name, "MIDI on JACK: ports " + program + "-in:" + kPortName + " and " + program + "-out:" + kPortName);
        return;
    }
    say(program_name, "no ALSA sequencer and no JACK server: no MIDI ports");
}

namespace {

void send_to_out_port(void*, std::span<const uint8_t> message) {
    if (ports.jack_out.ring != nullptr) {
        send_to_jack(ports.jack_out, message);
        return;
    }
    try {
        ports.out->sendMessage(message.data(), message.size());
    } catch (const RtMidiError&) {
        // A lost message, as on a cable pulled out: the console runs on.
    }
}

}  // namespace

bool pump_midi_ports(platform::SyncCard& card) {
    if (ports.arrivals.ring == nullptr) {
        tell_midi_losses(card);
        return false;
    }
    const bool moved = pump_arrivals(card);
    tell_midi_losses(card);
    return send_midi_out(card, &send_to_out_port, nullptr) || moved;
}

int midi_input_wake_fd() {
    Arrivals& arrivals = ports.arrivals;
    if (arrivals.wake_fd < 0) return -1;
    uint64_t wakes = 0;
    if (::read(arrivals.wake_fd, &wakes, sizeof wakes) < 0) wakes = 0;  // none since the last call
    // Bytes kept before the read are in the ring already: wake at once.
    if (jack_ringbuffer_read_space(arrivals.ring) > 0 && ::write(arrivals.wake_fd, &kOne, sizeof kOne) < 0) return -1;
    return arrivals.wake_fd;
}

void close_midi_ports() {
    close_opened();
    refused_messages = 0;
    loss_notice = MidiLossNotice{};
}

#else

void open_midi_ports(const char* program_name) { say(program_name, "built without MIDI ports"); }
bool pump_midi_ports(platform::SyncCard& card) {
    tell_midi_losses(card);
    return false;
}
int midi_input_wake_fd() { return -1; }
void close_midi_ports() { loss_notice = MidiLossNotice{}; }

#endif

}  // namespace host
