#include "host/midi_ports.h"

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

namespace host {

namespace {

constexpr uint8_t kStatusBit = 0x80;

void say(const char* program_name, const std::string& text) {
    std::printf("%s: %s\n", program_name, text.c_str());
    std::fflush(stdout);
}

#if BRAVINOX_HAVE_RTMIDI

constexpr unsigned kInputQueueMessages = 1024;
constexpr int kMessagesPerPump = 256;
constexpr const char* kPortName = "midi";
constexpr size_t kJackInputBytes = 64 * 1024;  // what waits between two pumps
constexpr uint8_t kActiveSensing = 0xFE;

// The JACK input is read here, not through the MIDI library: that holds back
// every message after a SysEx left without its F7 until some message ends in
// F7, while the card wants the bytes as they come (its next status byte ends
// the SysEx). The process callback copies the bytes into a lock-free ring.
struct JackInput {
    jack_client_t* client = nullptr;
    jack_port_t* port = nullptr;
    jack_ringbuffer_t* ring = nullptr;
};

struct Ports {
    std::unique_ptr<RtMidiIn> in;
    JackInput jack_in;
    std::unique_ptr<RtMidiOut> out;
    std::vector<unsigned char> message;  // reused for every message read
};
Ports ports;

int copy_jack_input(jack_nframes_t frames, void* arg) {
    auto* input = static_cast<JackInput*>(arg);
    void* buffer = jack_port_get_buffer(input->port, frames);
    const jack_nframes_t events = jack_midi_get_event_count(buffer);
    for (jack_nframes_t i = 0; i < events; ++i) {
        jack_midi_event_t event{};
        if (jack_midi_event_get(&event, buffer, i) != 0 || event.size == 0) continue;
        if (event.buffer[0] == kActiveSensing) continue;
        if (jack_ringbuffer_write_space(input->ring) < event.size) break;  // lost, as on an overrun cable
        jack_ringbuffer_write(input->ring, reinterpret_cast<const char*>(event.buffer), event.size);
    }
    return 0;
}

void close_jack_input(JackInput& input) {
    if (input.client != nullptr) {
        jack_deactivate(input.client);
        jack_client_close(input.client);
    }
    if (input.ring != nullptr) jack_ringbuffer_free(input.ring);
    input = JackInput{};
}

bool open_jack_input(JackInput& input, const std::string& client_name) {
    input.client = jack_client_open(client_name.c_str(), JackNoStartServer, nullptr);
    if (input.client == nullptr) return false;
    input.ring = jack_ringbuffer_create(kJackInputBytes);
    input.port = jack_port_register(input.client, kPortName, JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
    if (input.ring == nullptr || input.port == nullptr ||
        jack_set_process_callback(input.client, copy_jack_input, &input) != 0 || jack_activate(input.client) != 0) {
        close_jack_input(input);
        return false;
    }
    return true;
}

// RtMidi reports through this instead of printing or throwing.
void quiet_error(RtMidiError::Type, const std::string&, void*) {}

bool open_on(RtMidi::Api api, const std::string& program) {
    try {
        if (api == RtMidi::UNIX_JACK) {
            if (!open_jack_input(ports.jack_in, program + "-in")) return false;
            ports.message.reserve(kJackInputBytes);
        } else {
            ports.in = std::make_unique<RtMidiIn>(api, program + "-in", kInputQueueMessages);
            ports.in->setErrorCallback(quiet_error);
            ports.in->ignoreTypes(false, false, true);  // SysEx and clock in; active sensing out
            ports.in->openVirtualPort(kPortName);
        }
        ports.out = std::make_unique<RtMidiOut>(api, program + "-out");
        ports.out->setErrorCallback(quiet_error);
        ports.out->openVirtualPort(kPortName);
        return true;
    } catch (const RtMidiError&) {
        close_jack_input(ports.jack_in);
        ports = Ports{};
        return false;
    }
}

// What the JACK input collected since the last pump, fed to the card.
bool pump_jack_input(platform::SyncCard& card) {
    jack_ringbuffer_t* ring = ports.jack_in.ring;
    if (ring == nullptr) return false;
    const size_t waiting = jack_ringbuffer_read_space(ring);
    if (waiting == 0) return false;
    ports.message.resize(waiting);
    jack_ringbuffer_read(ring, reinterpret_cast<char*>(ports.message.data()), waiting);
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

std::vector<std::vector<uint8_t>> split_midi_messages(std::span<const uint8_t> bytes) {
    std::vector<std::vector<uint8_t>> messages;
    for (const uint8_t byte : bytes) {
        if ((byte & kStatusBit) != 0) {
            messages.push_back({byte});
        } else if (!messages.empty()) {
            messages.back().push_back(byte);
        }
    }
    return messages;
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

bool pump_midi_ports(platform::SyncCard& card) {
    if (!ports.in && ports.jack_in.ring == nullptr) return false;
    bool moved = pump_jack_input(card);
    for (int i = 0; ports.in && i < kMessagesPerPump; ++i) {
        ports.in->getMessage(&ports.message);
        if (ports.message.empty()) break;
        card.feed_midi_bytes(ports.message);
        moved = true;
    }
    const std::vector<uint8_t> sent = card.take_midi_out();
    if (sent.empty()) return moved;
    for (const std::vector<uint8_t>& message : split_midi_messages(sent)) {
        try {
            ports.out->sendMessage(message.data(), message.size());
        } catch (const RtMidiError&) {
            // A lost message, as on a cable pulled out: the console runs on.
        }
    }
    return true;
}

void close_midi_ports() {
    close_jack_input(ports.jack_in);
    ports = Ports{};
}

#else

void open_midi_ports(const char* program_name) { say(program_name, "built without MIDI ports"); }
bool pump_midi_ports(platform::SyncCard&) { return false; }
void close_midi_ports() {}

#endif

}  // namespace host
