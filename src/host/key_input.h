// PC keys from a file descriptor: the terminal or a pipe on standard input.
//
// Bytes become the characters the PC keyboard delivers: LF and CR (CR LF
// once) are Enter (13), DEL is Backspace (8), and the terminal's escape
// sequences for the arrows, Home, End, Insert, Delete, PgUp, PgDn and F1 to
// F12 become extended keys (0, then the key's code). An escape byte that no
// sequence follows is the Esc key. NUL is no key (a lone 0 in the queue
// would make the next key an extended key's code). Only what the keyboard queue has room for
// is taken: the rest waits in the pipe, so a long script loses no key.
// At the end of a pipe or file the reader stops and the program runs on; a
// while later (a K*999 at the end of a script has ended the program by then)
// the host says so once, with how to end the program.
// Alt with a belt key (the terminal sends ESC and the key) turns a function
// belt of the console card instead (belt_keys.h), and Ctrl with a letter of
// the surface keys presses or lets go a held console key (surface_keys.h).
// A script piped in at once keeps its order around a latched key: the key is
// pressed or let go at once (the console reads the keyboard queue before the
// card's keys), and the keys after it wait until the console has read the
// press or release.
// A console key code that names no console key (K*600, K*000) is said once
// on standard error; the console ignores it.
#pragma once
#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "host/surface_keys.h"
#include "platform/card_bus.h"
#include "platform/text_screen.h"

namespace host {

// How long after the end of the input the host says it.
constexpr std::chrono::milliseconds kEndNoticeDelay{1500};
// Bytes that queue no key (NULs, escapes of no key, belt turns) are taken
// up to this many a DMX frame; past it, the input rests until the frame has
// gone, and the host sleeps meanwhile. A flood that never runs dry would
// otherwise keep the console's thread running pass after pass without a
// sleep, much of it at real-time priority, until the system holds every
// real-time thread of the core for the rest of its period (the show stands
// still for 50 ms). Keys start the count again: a script is read as fast as
// ever.
constexpr uint64_t kKeylessBytesPerFrame = 16 * 1024;

class KeyInput {
public:
    explicit KeyInput(int fd, platform::CardBus* cards = nullptr, SurfaceKeys* surface = nullptr)
        : fd_(fd), cards_(cards), surface_(surface) {}

    // Takes what waits on the descriptor without blocking and pushes the keys
    // into the queue: at most a bounded number of bytes a call, so input that
    // never runs dry (bytes that queue no key: NUL, escapes of no key, belt
    // turns) leaves the pass its turn; the rest is read at the next call.
    void read_keys(platform::TextScreen& text);
    // True while the input rests: its bytes that queued no key reached
    // kKeylessBytesPerFrame in the DMX frame at the virtual time now_ms (the
    // count starts again a frame after it began).
    bool rests(uint64_t now_ms);
    // True once the input has ended (end of a pipe or file, or an error).
    bool ended() const { return ended_ && pending_.empty(); }
    // True when the next read would take bytes from the descriptor: all read
    // so far has become keys (worth waiting on the descriptor for).
    bool takes_more() const { return !ended_ && pending_.empty(); }
    // True while an escape waits to be told from the Esc key by the next
    // read (not while the key queue is full: then nothing is decided).
    bool escape_waits() const { return escape_waits_; }
    // True while the keys after a latched key wait for the console to read it.
    bool waits_for_latch() const { return held_back_for_latch_; }
    // Bytes taken from the descriptor so far.
    uint64_t bytes_taken() const { return bytes_taken_; }
    // True once, a while (end_notice_delay) after the input ended with all
    // its keys in the queue: the time to say that no more keys come.
    bool end_notice_due();
    void set_end_notice_delay(std::chrono::milliseconds delay) { end_notice_delay_ = delay; }

private:
    int fd_;
    platform::CardBus* cards_;  // where the belt keys turn belts; none: they are plain keys
    SurfaceKeys* surface_;      // the latched console keys; none: Ctrl letters are plain keys
    bool ended_ = false;
    uint64_t bytes_taken_ = 0;
    uint64_t keyless_bytes_ = 0;         // taken in this frame since the last key
    uint64_t keyless_frame_ends_ms_ = 0;  // the virtual time at which the count starts again
    bool after_cr_ = false;   // a LF right after a CR is the same Enter
    std::string pending_;     // bytes read but not yet pushed
    int idle_reads_ = 0;      // reads that found nothing since pending_ began with an incomplete sequence
    bool escape_waits_ = false;  // the last read left an escape for the next read to decide
    std::chrono::milliseconds end_notice_delay_{kEndNoticeDelay};
    std::optional<std::chrono::steady_clock::time_point> ended_seen_;  // when end_notice_due first saw the end
    bool end_said_ = false;

    bool held_back_ = false;    // the next key waits for the console: this read ends
    bool after_latch_ = false;  // a latched key was pressed or let go; the keys after it wait for the console
    std::optional<std::chrono::steady_clock::time_point> wait_since_;  // the keys wait for the console since
    int wait_reads_ = 0;  // reads that found the latched key still unread
    int queued_seen_ = 0;  // keys typed before the latched key still queued at the last look

    bool held_back_for_latch_ = false;  // the last read ended with keys waiting for a latch
    int code_chars_ = -1;   // characters of a K* code taken after its K; -1: none open
    int code_value_ = 0;
    std::array<bool, 1000> code_said_{};  // codes of no console key said so far

    void read_bounded(platform::TextScreen& text);
    bool push_next(platform::TextScreen& text, bool flush_partial);
    // True while the next key must wait for the console (above); latch: it is
    // a latched key; queued: the keys in the keyboard queue now.
    bool waits_for_console(bool latch, int queued);
    void follow_key_code(uint8_t typed);
    void say_if_unknown(int code);
};

}  // namespace host
