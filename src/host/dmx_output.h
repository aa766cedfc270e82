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
// the console ends, every universe that went out is ended once.
#pragma once
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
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

// The hand-over between the console's thread and the sender.
class DmxExchange {
public:
    // Console side: the new picture's levels, fitted cards and frame counts
    // replace the waiting ones; its upload bytes join those still waiting.
    // Returns, per universe, how many of its upload bytes were taken.
    std::array<size_t, kDmxUniverses> publish(const DmxPicture& picture);
    // Sender side: the newest picture with every upload byte waiting, which
    // then waits no longer; false (out untouched) when nothing came since
    // the last take, or when the console is handing over right now.
    bool take(DmxPicture& out);

private:
    std::mutex mutex_;
    DmxPicture shared_;
    bool fresh_ = false;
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

// The sender's side: what goes out at each tick of its own clock.
class DmxSender {
public:
    DmxSender(DmxExchange& exchange, UniverseSink sink) : exchange_(exchange), sink_(std::move(sink)) {}
    // One tick, now_ms on the sender's clock.
    void tick(uint64_t now_ms);
    // Hands each universe sent so far, with its last levels, to end; nothing
    // goes out afterwards.
    void end_streams(const UniverseSink& end);
    // True when the last tick left no universe in motion and sent no upload
    // byte: until a new change, the ticks send only the once-a-second refresh.
    bool resting() const;

private:
    void send(size_t u, std::span<const uint8_t> levels, uint64_t now_ms);
    void send_upload_bytes(size_t u, uint64_t now_ms);
    DmxExchange& exchange_;
    UniverseSink sink_;
    DmxPicture picture_;
    bool have_picture_ = false;
    std::array<uint32_t, platform::kCardSlots> card_frames_seen_{};
    std::array<DmxLevels, kDmxUniverses> last_sent_{};
    std::array<uint64_t, kDmxUniverses> last_sent_ms_{};
    std::array<bool, kDmxUniverses> sent_{};
    std::array<int, kDmxUniverses> still_frames_left_{};  // in motion while above 0
    bool sent_upload_ = false;                             // in the last tick
    bool ended_ = false;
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
// How long after a tick's due time the backup thread looks whether it went.
constexpr std::chrono::microseconds kDmxBackupDelay{4000};
// While the sender rests the backup looks only at every this many ticks: a
// missed tick then costs nothing but the delay of a change that comes during
// it, and an idle console wakes a quarter as often for it.
constexpr int64_t kDmxBackupRestingTicks = 4;

// A DmxSender ticked once a period on the monotonic clock, from first_tick
// on (or at once when that has passed; see next_tick_due for a tick that
// comes late). ahead_of_others: the threads run before ordinary work (a
// real-time policy) where the system allows it; real_time() says whether
// they do.
//
// Two threads tick it. The first (dmx-sender) wakes at each due time; the
// backup (dmx-backup) wakes kDmxBackupDelay later and ticks only when the
// first has not ticked for that due time yet (while the sender rests, at
// every kDmxBackupRestingTicks-th due time only). They are kept on different
// cores (each on every other core the program may use, where it may use two
// or more): a core that stands still for a while (a virtual machine's host
// takes it away, the kernel holds it) holds the thread whose wake-up waits
// on it, and without the backup every frame of that while would be lost.
// One lock around the tick and a shared due time make each due tick go out
// once, in order, from whichever thread comes first.
class DmxSendingThread {
public:
    using Clock = std::chrono::steady_clock;
    enum class Role { first, backup };
    // Called by a thread each time it wakes for a tick, before it looks
    // whether the tick went: a test holds a thread there.
    using WakeWatch = std::function<void(Role)>;
    DmxSendingThread(DmxSender& sender, std::chrono::microseconds period, bool ahead_of_others = false,
                     Clock::time_point first_tick = Clock::now(), WakeWatch on_wake = {});
    ~DmxSendingThread();
    DmxSendingThread(const DmxSendingThread&) = delete;
    DmxSendingThread& operator=(const DmxSendingThread&) = delete;
    bool real_time() const { return real_time_; }
    // Ends both threads after their current tick; the sender is then the
    // caller's again.
    void stop();

private:
    void run(Role role);
    void tick_if_due();
    DmxSender& sender_;
    std::chrono::microseconds period_;
    Clock::time_point first_tick_;
    WakeWatch on_wake_;
    bool real_time_ = false;
    // The next tick due, from first_tick_; written under tick_mutex_ only.
    std::atomic<int64_t> next_due_us_{0};
    std::atomic<bool> resting_{false};  // the sender's resting() after the last tick
    std::mutex tick_mutex_;
    // Each thread sleeps on its own lock, so that one held by a stalled
    // thread never holds the other's wake-up.
    std::array<std::mutex, 2> mutex_;
    std::array<std::condition_variable, 2> wake_;
    bool stopping_ = false;  // under both locks to write, under its own to read
    std::thread first_;
    std::thread backup_;
};

}  // namespace host
