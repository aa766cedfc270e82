// The DMX universes of the interface cards leaving the console.
//
// Universe n is the n-th half of the cards in the configuration's numbering
// (2 x slot + half: 1 and 2 are the card at C800h).
//
// Two sides meet in a DmxExchange. The console's thread hands over whole
// pictures of the cards' sent frames (DmxOutput, from the host's pump); a
// sender on a clock of its own (DmxSender, ticked once a DMX frame period by
// DmxSendingThread) takes the newest picture at each tick and sends from it.
// The picture is copied in and out under one lock, so a universe is always
// one whole frame of the card, never half of one and half of the next; and
// the sender never waits for the console: while the console draws, waits in
// a dialog or writes a file, the sender goes on from the last picture.
//
// What goes out: every universe once at the first tick; then a universe at
// each tick whose levels differ from what it last sent (the DMX frame rate
// while levels change) and at the kDmxStillFrames ticks after its last
// change (so a receiver sees the stream keep its rate while a slow fade
// leaves a frame the same, and has the final levels three times), and again
// every second while nothing changes. A universe in motion whose card has
// sent no newer frame since the last tick (the console is late) goes out
// again with the same levels, as the card's line keeps sending. During a fixture
// firmware upload every data byte the card takes goes out as a frame of its
// own (the byte in slot 1, the other slots 0), none skipped, in order. When
// the console ends, the last frame handed over goes out if no tick sent it,
// and then every universe that went out is ended once.
#pragma once
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <system_error>
#include <span>
#include <thread>

#include "platform/machine.h"

namespace host {

constexpr uint64_t kDmxRefresh_ms = 1000;
constexpr int kDmxStillFrames = 3;
constexpr size_t kDmxUniverses = 2 * platform::kCardSlots;
// Upload data bytes a universe holds between two ticks of the sender; the
// card takes one a handshake, so a pump hands over a few at most.
constexpr size_t kUploadQueueBytes = 4096;

// Where a universe goes: the sACN sender in a real run, a recorder in tests.
using UniverseSink = std::function<void(uint16_t universe, std::span<const uint8_t> levels)>;

using DmxLevels = std::array<uint8_t, platform::kDmxChannels>;

// One picture of the cards' outputs, and the upload bytes taken since the
// picture before.
struct DmxPicture {
    std::array<DmxLevels, kDmxUniverses> levels{};
    std::array<bool, kDmxUniverses> fitted{};
    // Upload bytes of the universe wait that did not fit its queue: its
    // levels are not sent from this picture (they would overtake them).
    std::array<bool, kDmxUniverses> held{};
    std::array<uint32_t, platform::kCardSlots> card_frames{};  // frames each card has sent
    std::array<std::array<uint8_t, kUploadQueueBytes>, kDmxUniverses> upload{};
    std::array<size_t, kDmxUniverses> upload_count{};
};

// What the sender keeps of one universe's newest frame.
struct UniverseFrame {
    DmxLevels levels{};
    bool fitted = false;
    bool held = false;           // its upload bytes did not all fit: levels wait
    uint32_t card_frames = 0;    // frames its card had sent
    std::array<uint8_t, kUploadQueueBytes> upload{};
    size_t upload_count = 0;
};

// The hand-over between the console's thread and the senders.
class DmxExchange {
public:
    using Clock = std::chrono::steady_clock;
    // Console side: the new picture's levels, fitted cards and frame counts
    // replace the waiting ones; its upload bytes join those still waiting.
    // Returns, per universe, how many of its upload bytes were taken.
    std::array<size_t, kDmxUniverses> publish(const DmxPicture& picture);
    // Sender side: universe u of the newest picture with every upload byte
    // of it waiting, which then waits no longer; false (out untouched) when
    // nothing came for it since its last take, or when the console is
    // handing over right now.
    bool take(size_t u, UniverseFrame& out);
    // Sender side: waits until a picture not yet taken is there, or until
    // the time; true when one is.
    bool wait_fresh(Clock::time_point until);

private:
    bool any_fresh() const;
    // Timed: a sender waiting for a picture never waits past its time for
    // a console stopped in the middle of a hand-over.
    std::timed_mutex mutex_;
    std::condition_variable_any published_;
    DmxPicture shared_;
    std::array<bool, kDmxUniverses> fresh_{};
};

// The console's side: called from the host's pump.
class DmxOutput {
public:
    explicit DmxOutput(DmxExchange& exchange) : exchange_(exchange) {}
    // Hands the cards' sent frames over as one picture; true when a
    // universe's levels or upload bytes differ from the picture before.
    bool hand_over(const platform::Machine& machine);

private:
    void add_upload_bytes(const platform::Machine& machine, int slot, int half);
    DmxExchange& exchange_;
    DmxPicture picture_;
    std::array<uint32_t, kDmxUniverses> upload_serial_seen_{};
    std::array<size_t, kDmxUniverses> upload_bytes_handed_{};
};

// The sender's side: what goes out at each tick of its own clock. Each
// universe's part of a tick touches that universe's state only, so two
// threads may tick two universes at once (one universe from one thread at a
// time).
class DmxSender {
public:
    DmxSender(DmxExchange& exchange, UniverseSink sink) : exchange_(exchange), sink_(std::move(sink)) {}
    // One tick, now_ms on the sender's clock: every universe's part.
    void tick(uint64_t now_ms);
    // Universe u's part of a tick (0-based).
    void tick_universe(size_t u, uint64_t now_ms);
    // Sends each universe's newest frame that no tick has sent yet, then
    // hands each universe sent so far, with its last levels, to end; nothing
    // goes out afterwards.
    void end_streams(const UniverseSink& end);
    // True when the last tick left no universe in motion and sent no upload
    // byte: until a new change, the ticks send only the once-a-second refresh.
    bool resting() const;
    // While a universe is in motion the console hands over a frame each
    // frame period: waits for it until the time when none came yet.
    void wait_for_frame(DmxExchange::Clock::time_point until);

private:
    struct Universe {
        UniverseFrame frame;
        bool have_frame = false;
        uint32_t card_frames_seen = 0;
        DmxLevels last_sent{};
        uint64_t last_sent_ms = 0;
        bool sent = false;
        int still_frames_left = 0;  // in motion while above 0
    };
    void send(size_t u, uint64_t now_ms);
    void send_upload_bytes(size_t u, uint64_t now_ms);
    DmxExchange& exchange_;
    UniverseSink sink_;
    std::array<Universe, kDmxUniverses> universes_{};
    // In motion or sending upload bytes after its last tick; read by the
    // other thread.
    std::array<std::atomic<bool>, kDmxUniverses> busy_{};
    std::atomic<bool> ended_{false};
};

// When the tick after `due` is due, at `now` (both from the start): the
// tick one period after `due`, or, when the sender woke too late for that,
// the first tick of the same schedule after now. A late tick thus goes out
// at once and the one after it keeps the original schedule.
std::chrono::microseconds next_tick_due(std::chrono::microseconds due, std::chrono::microseconds now,
                                        std::chrono::microseconds period);

// The sending threads' names, as ps and /proc show them.
constexpr char kDmxSenderThreadName[] = "dmx-sender";
constexpr char kDmxBackupThreadName[] = "dmx-backup";
// How long after a tick's due time the backup thread looks whether it went,
// unless the first thread has ticked by then.
constexpr std::chrono::microseconds kDmxBackupDelay{4000};
// How long after a tick's due time the first thread waits for the console's
// frame while a universe is in motion (the console was woken late): a frame
// that comes within it goes out instead of a repeat of the one before.
constexpr std::chrono::microseconds kDmxFrameWait{3000};
// While the sender rests the backup looks only at every this many ticks: a
// missed tick then costs nothing but the delay of a change that comes during
// it.
constexpr int64_t kDmxBackupRestingTicks = 4;

// A DmxSender ticked once a period on the monotonic clock, from first_tick
// on (or at once when that has passed; see next_tick_due for a tick that
// comes late). ahead_of_others: the threads run before ordinary work (a
// real-time policy) where the system allows it; real_time() says whether
// they do.
//
// Two threads tick it. The first (dmx-sender) wakes at each due time (and
// waits up to kDmxFrameWait for a frame the console owes); the backup
// (dmx-backup) sleeps on a timer that goes off kDmxBackupDelay after the
// earliest tick not yet made (while the sender rests, kDmxBackupRestingTicks
// - 1 periods later still), and then ticks each universe the first has not
// ticked. The first moves that timer on after each of its ticks, which does
// not wake the backup: while the first keeps time, the backup sleeps
// throughout and costs the machine no wake-up. They are kept on different cores
// (each on every other core the program may use, where it may use two or
// more): a core that stands still for a while (a virtual machine's host
// takes it away, the kernel holds it) holds the thread whose wake-up waits
// on it, and without the backup every frame of that while would be lost.
// Each universe has a lock of its own, held across its part of a tick and
// its send and only tried by the other thread: a thread stopped in the
// middle of a tick holds at most the one universe it was sending, and the
// other sends the rest, each universe's ticks in order, once each.
class DmxSendingThread {
public:
    using Clock = std::chrono::steady_clock;
    enum class Role { first, backup };
    // Called by a thread each time it wakes for a tick (its due time from
    // the first tick), before it looks whether the tick went (the backup
    // wakes only for a tick the first has not made by its time): a test
    // holds a thread there, or follows which ticks each thread woke for.
    using WakeWatch = std::function<void(Role, std::chrono::microseconds due)>;
    // Starts a thread (std::thread by default; a test makes one fail).
    using ThreadStart = std::function<std::thread(Role, std::function<void()>)>;
    // backup_delay: how long after a tick's due time the backup looks (a
    // test takes a long one to tell a backup that sleeps from one that looks).
    DmxSendingThread(DmxSender& sender, std::chrono::microseconds period, bool ahead_of_others = false,
                     Clock::time_point first_tick = Clock::now(), WakeWatch on_wake = {}, ThreadStart start = {},
                     std::chrono::microseconds backup_delay = kDmxBackupDelay);
    ~DmxSendingThread();
    DmxSendingThread(const DmxSendingThread&) = delete;
    DmxSendingThread& operator=(const DmxSendingThread&) = delete;
    bool real_time() const { return real_time_; }
    // False when the backup thread could not be started: the first sends alone.
    bool backup_running() const { return backup_.joinable(); }
    // Ends both threads after their current tick; the sender is then the
    // caller's again.
    void stop();

private:
    void run_first();
    void run_backup();
    // Sleeps until the time; false when the threads are to end.
    bool sleep_until(Clock::time_point until);
    // Sets the backup's timer to go off at the time (at once once the
    // threads are to end).
    void set_backup_timer(Clock::time_point at);
    // When the backup is to look next: kDmxBackupDelay after the earliest
    // tick not yet made, later while the sender rests.
    Clock::time_point backup_look() const;
    void tick_due(Role role, int64_t due_us);
    int64_t earliest_due_us() const;
    DmxSender& sender_;
    std::chrono::microseconds period_;
    std::chrono::microseconds backup_delay_;
    Clock::time_point first_tick_;
    WakeWatch on_wake_;
    bool real_time_ = false;
    // Held across a universe's tick and send; the other thread only tries it.
    std::array<std::mutex, kDmxUniverses> universe_mutex_;
    // Each universe's next tick due, from first_tick_; written under its lock.
    std::array<std::atomic<int64_t>, kDmxUniverses> next_due_us_{};
    std::atomic<bool> resting_{false};  // the sender's resting() after the last tick
    // Held while the threads are started, named, placed and prioritised:
    // each takes it once before its first tick.
    std::mutex start_mutex_;
    // 1 once the threads are to end. Each thread sleeps on this word itself
    // (a futex wait with its due time), taking no lock: a sleep costs one
    // system call, and a thread stalled anywhere holds nothing of the
    // other's wake-up.
    std::atomic<uint32_t> stopping_{0};
    // The backup's timer (a timerfd on the monotonic clock), which the first
    // thread moves on without waking the backup.
    int backup_timer_ = -1;
    std::thread first_;
    std::thread backup_;
};

}  // namespace host
