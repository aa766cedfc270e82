// A JACK MIDI player for measuring: plays a schedule of MIDI messages into a
// JACK port, each in the period it is due, and says when the tagged ones
// were played. tools/measure_input.py compiles and drives it; by hand:
//
//   c++ -O2 -std=c++17 -o midi_player tools/midi_player.cpp -ljack -lpthread
//   printf 'start now\n0.5 90 3c 40 note\nsync 1\n' | ./midi_player --connect bravinox-in:midi
//
// Lines on stdin:
//   start now | start T     offsets of the lines after it count from now, or
//                           from T (seconds on the monotonic clock)
//   OFFSET HEX... [TAG]     a message due OFFSET seconds after the start:
//                           its bytes in hexadecimal, one a field; a last
//                           field that is not hexadecimal is its tag
//   connect CLIENT:PORT     connects the player's port there (waiting up to 20 s
//                           for it to show up); answered "connected" or
//                           "not connected"
//   sync N                  answered "synced N written W carried C" once every
//                           message before it was written into a period (W, C:
//                           as below, so far)
// Lines on stdout:
//   ready                   the port is registered (and connected, with --connect)
//   played TAG T [late]     the tagged message went into the period begun at T;
//                           "late": the player's cycle that wrote it ended after
//                           the cycle's time was over (a server in its usual,
//                           asynchronous mode may then have run on without it,
//                           and the message may never have reached the port)
//   synced N                see above
//   written W carried C most M late L   at the end of stdin: messages written,
//                           the periods whose buffer filled up (what was left
//                           went into the next), the most written in one
//                           period, and the cycles that wrote and came late
//
// The messages are written in the order given: one due earlier than a
// message before it waits for that one. None is ever dropped: a message the
// period's buffer has no room for is written in the next period. Times are
// CLOCK_MONOTONIC (what Python's time.monotonic() reads on Linux).
//
// The player's JACK thread runs ahead of ordinary work where the system lets
// it (a server without real-time scheduling leaves it an ordinary thread,
// which a busy machine wakes late). A late cycle is said of the tagged
// messages it wrote; they are not written again: a late cycle's MIDI may
// still have reached the port (when the reader came later still), and a GO
// played twice would show as one. Run the server in synchronous mode
// (--sync), as tools/measure_input.py does, and it waits for a late client.
#include <jack/jack.h>
#include <jack/midiport.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr size_t kMessageBytes = 64;
constexpr size_t kQueueSlots = 1 << 16;  // messages between the reader and the process callback
constexpr size_t kPlayedSlots = 1 << 12;
constexpr size_t kMessagesInPeriod = 1024;  // tagged ones reported of one period (a GO is one in many)

double now_s() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

struct Message {
    double due_s = 0;
    uint32_t size = 0;
    int32_t tag = -1;  // index into the tag names, -1 untagged
    uint8_t bytes[kMessageBytes] = {};
};

struct Played {
    int32_t tag = -1;
    double at_s = 0;
    bool late = false;  // the cycle that wrote it ended after its time
};

// One writer and one reader, each on its own thread; allocation-free for the reader.
template <typename T, size_t Slots>
struct Ring {
    std::vector<T> slots = std::vector<T>(Slots);
    std::atomic<size_t> head{0};  // next to read
    std::atomic<size_t> tail{0};  // next to write

    bool push(const T& item) {
        const size_t t = tail.load(std::memory_order_relaxed);
        if (t - head.load(std::memory_order_acquire) == Slots) return false;
        slots[t % Slots] = item;
        tail.store(t + 1, std::memory_order_release);
        return true;
    }
    const T* front() const {
        const size_t h = head.load(std::memory_order_relaxed);
        if (h == tail.load(std::memory_order_acquire)) return nullptr;
        return &slots[h % Slots];
    }
    void pop() { head.store(head.load(std::memory_order_relaxed) + 1, std::memory_order_release); }
};

struct Player {
    jack_client_t* client = nullptr;
    jack_port_t* port = nullptr;
    Ring<Message, kQueueSlots> queue;
    Ring<Played, kPlayedSlots> played;
    std::atomic<uint64_t> written{0};
    std::atomic<uint64_t> carried{0};
    std::atomic<uint64_t> most_in_period{0};
    std::atomic<uint64_t> late_cycles{0};  // cycles that wrote anything and ended after their time
};

Player player;

int process(jack_nframes_t frames, void*) {
    void* buffer = jack_port_get_buffer(player.port, frames);
    jack_midi_clear_buffer(buffer);
    const double now = now_s();
    uint64_t in_period = 0;
    Played tagged[kMessagesInPeriod];
    size_t tagged_count = 0;
    for (const Message* m = player.queue.front(); m != nullptr && m->due_s <= now; m = player.queue.front()) {
        if (jack_midi_event_write(buffer, 0, m->bytes, m->size) != 0) {
            player.carried.fetch_add(1, std::memory_order_relaxed);  // the period is full: the next one takes the rest
            break;
        }
        if (m->tag >= 0 && tagged_count < kMessagesInPeriod) tagged[tagged_count++] = Played{m->tag, now};
        player.queue.pop();
        ++in_period;
    }
    // Whether this cycle's work ended within its time: the next cycle is due at next_usecs.
    jack_nframes_t frames_at = 0;
    jack_time_t begun = 0;
    jack_time_t next = 0;
    float period = 0;
    const bool late = jack_get_cycle_times(player.client, &frames_at, &begun, &next, &period) == 0 && jack_get_time() > next;
    if (late && in_period > 0) player.late_cycles.fetch_add(1, std::memory_order_relaxed);
    // A report the reader has no room for is lost, never the message.
    for (size_t i = 0; i < tagged_count; ++i) {
        tagged[i].late = late;
        player.played.push(tagged[i]);
    }
    if (in_period > 0) {
        player.written.fetch_add(in_period, std::memory_order_release);
        if (in_period > player.most_in_period.load(std::memory_order_relaxed)) {
            player.most_in_period.store(in_period, std::memory_order_relaxed);
        }
    }
    return 0;
}

// SCHED_FIFO one above the lowest, unless the thread has a policy already
// (a server with real-time scheduling gives its clients theirs); refused
// without CAP_SYS_NICE or an rtprio limit, and the thread runs on as it was.
void run_ahead_of_others(pthread_t thread) {
    int policy = SCHED_OTHER;
    sched_param param{};
    if (pthread_getschedparam(thread, &policy, &param) != 0 || policy != SCHED_OTHER) return;
    const sched_param ahead{sched_get_priority_min(SCHED_FIFO) + 1};
    (void)pthread_setschedparam(thread, SCHED_FIFO, &ahead);
}

void say(const char* format, ...) __attribute__((format(printf, 1, 2)));
void say(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::vfprintf(stdout, format, args);
    va_end(args);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

bool hex_byte(const std::string& field, uint8_t& byte) {
    if (field.empty() || field.size() > 2) return false;
    for (const char c : field) {
        if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
    }
    byte = static_cast<uint8_t>(std::strtoul(field.c_str(), nullptr, 16));
    return true;
}

std::vector<std::string> fields_of(const std::string& line) {
    std::vector<std::string> fields;
    size_t at = 0;
    while (at < line.size()) {
        while (at < line.size() && std::isspace(static_cast<unsigned char>(line[at]))) ++at;
        size_t end = at;
        while (end < line.size() && !std::isspace(static_cast<unsigned char>(line[end]))) ++end;
        if (end > at) fields.push_back(line.substr(at, end - at));
        at = end;
    }
    return fields;
}

bool connect_to(const char* destination) {
    const std::string source = std::string(jack_get_client_name(player.client)) + ":out";
    for (int attempt = 0; attempt < 200; ++attempt) {
        const int result = jack_connect(player.client, source.c_str(), destination);
        if (result == 0 || result == EEXIST) return true;
        usleep(100 * 1000);
    }
    return false;
}

struct Reader {
    double start_s = now_s();
    uint64_t scheduled = 0;
    std::vector<std::string> tags;
    std::deque<std::pair<uint64_t, std::string>> syncs;  // (messages before it, its name)

    void report() {
        for (const Played* p = player.played.front(); p != nullptr; p = player.played.front()) {
            say("played %s %.6f%s", tags[static_cast<size_t>(p->tag)].c_str(), p->at_s, p->late ? " late" : "");
            player.played.pop();
        }
        const uint64_t written = player.written.load(std::memory_order_acquire);
        while (!syncs.empty() && written >= syncs.front().first) {
            say("synced %s written %llu carried %llu", syncs.front().second.c_str(),
                static_cast<unsigned long long>(written), static_cast<unsigned long long>(player.carried.load()));
            syncs.pop_front();
        }
    }

    // The message into the queue, waiting for room (the reports go on meanwhile).
    void enqueue(const Message& m) {
        while (!player.queue.push(m)) {
            report();
            usleep(1000);
        }
        ++scheduled;
    }

    void take(const std::string& line) {
        const std::vector<std::string> f = fields_of(line);
        if (f.empty()) return;
        if (f[0] == "start") {
            start_s = f.size() > 1 && f[1] != "now" ? std::strtod(f[1].c_str(), nullptr) : now_s();
            return;
        }
        if (f[0] == "connect" && f.size() > 1) {
            say(connect_to(f[1].c_str()) ? "connected" : "not connected");
            return;
        }
        if (f[0] == "sync") {
            syncs.emplace_back(scheduled, f.size() > 1 ? f[1] : "");
            return;
        }
        Message m;
        m.due_s = start_s + std::strtod(f[0].c_str(), nullptr);
        size_t i = 1;
        for (uint8_t byte = 0; i < f.size() && m.size < kMessageBytes && hex_byte(f[i], byte); ++i) m.bytes[m.size++] = byte;
        if (m.size == 0) {
            std::fprintf(stderr, "midi_player: no message in \"%s\"\n", line.c_str());
            return;
        }
        if (i < f.size()) {
            m.tag = static_cast<int32_t>(tags.size());
            tags.push_back(f[i]);
        }
        enqueue(m);
    }
};

}  // namespace

int main(int argc, char** argv) {
    const char* destination = nullptr;
    const char* name = "midi-player";
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--connect") == 0 && i + 1 < argc) {
            destination = argv[++i];
        } else if (std::strcmp(argv[i], "--name") == 0 && i + 1 < argc) {
            name = argv[++i];
        } else {
            std::fprintf(stderr, "usage: %s [--connect CLIENT:PORT] [--name CLIENT] < schedule\n", argv[0]);
            return 2;
        }
    }
    jack_status_t status{};
    player.client = jack_client_open(name, JackNoStartServer, &status);
    if (player.client == nullptr) {
        std::fprintf(stderr, "midi_player: no JACK server\n");
        return 1;
    }
    player.port = jack_port_register(player.client, "out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
    if (player.port == nullptr || jack_set_process_callback(player.client, process, nullptr) != 0 ||
        jack_activate(player.client) != 0) {
        std::fprintf(stderr, "midi_player: the JACK port could not be had\n");
        jack_client_close(player.client);
        return 1;
    }
    run_ahead_of_others(jack_client_thread_id(player.client));
    if (destination != nullptr && !connect_to(destination)) {
        std::fprintf(stderr, "midi_player: no port %s\n", destination);
        jack_client_close(player.client);
        return 1;
    }
    say("ready");

    Reader reader;
    std::string pending;
    bool open = true;
    char chunk[65536];
    while (open) {
        pollfd in{STDIN_FILENO, POLLIN, 0};
        if (poll(&in, 1, 2) > 0) {
            const ssize_t got = read(STDIN_FILENO, chunk, sizeof chunk);
            if (got <= 0) {
                open = false;
            } else {
                pending.append(chunk, static_cast<size_t>(got));
                size_t line_end = 0;
                size_t from = 0;
                while ((line_end = pending.find('\n', from)) != std::string::npos) {
                    reader.take(pending.substr(from, line_end - from));
                    from = line_end + 1;
                }
                pending.erase(0, from);
            }
        }
        reader.report();
    }
    if (!pending.empty()) reader.take(pending);
    // Stdin ended: every message still due is played before the end.
    while (player.written.load(std::memory_order_acquire) < reader.scheduled) {
        reader.report();
        usleep(1000);
    }
    reader.report();
    say("written %llu carried %llu most %llu late %llu", static_cast<unsigned long long>(player.written.load()),
        static_cast<unsigned long long>(player.carried.load()),
        static_cast<unsigned long long>(player.most_in_period.load()),
        static_cast<unsigned long long>(player.late_cycles.load()));
    jack_deactivate(player.client);
    jack_client_close(player.client);
    return 0;
}
