#include "host/key_input.h"

#include "host/belt_keys.h"

#include <poll.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "runtime/key_codes.h"

namespace host {

namespace {

constexpr uint8_t kNul = 0;  // Ctrl-@ or Ctrl-Space of a terminal, or a zero of a binary file
constexpr uint8_t kEsc = 27;
constexpr uint8_t kEnter = 13;
constexpr uint8_t kBackspace = 8;
constexpr uint8_t kDel = 127;
constexpr uint8_t kCtrlA = 1, kCtrlZ = 26;
constexpr char kKeyCodeStart = 'K';  // K*nnn: a console key by its code
constexpr int kKeyCodeChars = 4;     // '*' and three digits after the K
constexpr size_t kReadBytes = 64;
// Most bytes one call takes from the descriptor. Bytes that queue no key
// (NUL, escapes of no key, belt turns) never fill the keyboard queue, so an
// input that never runs dry (a device, a flood) would hold the pass: the
// pass, the show's frame and the signals get their turn after this many.
// A script still goes in at thousands of keys a second.
constexpr size_t kMostBytesPerRead = 1024;
// The longest parameter part of a terminal's key sequence ("ESC [ 24;16 ~"
// is five bytes, "ESC [ 27;5;13 ~" eight): an "ESC [" whose parameters run
// longer is no key of a terminal, but Esc and text (a script or a paste).
constexpr size_t kMostEscapeParameterBytes = 8;
// Reads that found nothing before an incomplete escape sequence counts as
// the Esc key and what followed it: the terminal sends a sequence whole.
constexpr int kIdleReadsBeforeEsc = 2;
// Longest wait for the console to read a latched key (it may be in a loop
// that reads no console keys): then the keys after it go on.
constexpr std::chrono::milliseconds kLatchWait{1000};
// Sooner where the console runs pass after pass without reading it: a loop
// that takes keyboard keys only (a name being typed). A console busy with
// other work runs no passes, and its keys wait the whole kLatchWait.
constexpr int kLatchWaitReads = 16;
constexpr std::chrono::milliseconds kLatchWaitInLoop{200};

// BIOS scan codes of the extended keys.
constexpr uint8_t kUp = 72, kDown = 80, kRight = 77, kLeft = 75, kHome = 71, kEnd = 79;
constexpr uint8_t kInsert = 82, kDelete = 83, kPageUp = 73, kPageDown = 81;
constexpr uint8_t kF1 = 59, kF11 = 133, kF12 = 134;

enum class Escape { incomplete, key, unknown, none };

struct EscapeMatch {
    Escape kind = Escape::none;
    size_t length = 1;
    uint8_t code = 0;
};

uint8_t letter_key(char final) {
    switch (final) {
        case 'A': return kUp;
        case 'B': return kDown;
        case 'C': return kRight;
        case 'D': return kLeft;
        case 'H': return kHome;
        case 'F': return kEnd;
        default: return 0;
    }
}

// "ESC [ n ~" by its number n.
uint8_t tilde_key(int n) {
    if (n == 1 || n == 7) return kHome;
    if (n == 4 || n == 8) return kEnd;
    if (n == 2) return kInsert;
    if (n == 3) return kDelete;
    if (n == 5) return kPageUp;
    if (n == 6) return kPageDown;
    if (n >= 11 && n <= 15) return static_cast<uint8_t>(kF1 + n - 11);  // F1..F5
    if (n >= 17 && n <= 21) return static_cast<uint8_t>(kF1 + 5 + n - 17);  // F6..F10
    if (n == 23) return kF11;
    if (n == 24) return kF12;
    return 0;
}

// The escape sequence at the start of bytes (bytes[0] is ESC). No key of a
// terminal ends in the K that begins a console key's code: an "ESC [" or
// "ESC O" followed by one is Esc and text, and the code stays a code.
EscapeMatch match_escape(const std::string& bytes) {
    if (bytes.size() < 2) return {Escape::incomplete};
    if (bytes[1] == 'O') {
        if (bytes.size() < 3) return {Escape::incomplete};
        const char final = bytes[2];
        if (final == kKeyCodeStart) return {Escape::none};
        uint8_t code = letter_key(final);
        if (final >= 'P' && final <= 'S') code = static_cast<uint8_t>(kF1 + final - 'P');
        return {code != 0 ? Escape::key : Escape::unknown, 3, code};
    }
    if (bytes[1] != '[') return {Escape::none};
    size_t at = 2;
    while (at < bytes.size() && ((bytes[at] >= '0' && bytes[at] <= '9') || bytes[at] == ';')) ++at;
    if (at - 2 > kMostEscapeParameterBytes) return {Escape::none};
    if (at == bytes.size()) return {Escape::incomplete};
    const char final = bytes[at];
    if (final < 0x40 || final > 0x7E || final == kKeyCodeStart) return {Escape::none};
    const uint8_t code = final == '~' ? tilde_key(std::atoi(bytes.c_str() + 2)) : letter_key(final);
    return {code != 0 ? Escape::key : Escape::unknown, at + 1, code};
}

}  // namespace

// A latched key goes onto the card at once: the console reads the keys
// already in the keyboard queue before the card's keys, so those typed
// before it keep their place. The keys after it wait until the console
// has read the latched press or release, else they would come first.
// While keys typed before it are still queued, the console is not yet due
// to read it: the wait's limits count only from when the queue last moved
// (a long script before the latch is read first, however long it takes).
bool KeyInput::waits_for_console(bool latch, int queued) {
    if (surface_ == nullptr || cards_ == nullptr || latch || !after_latch_) return false;
    if (surface_->unread(*cards_)) {
        const auto now = std::chrono::steady_clock::now();
        if (!wait_since_ || queued != queued_seen_) {
            wait_since_ = now;
            wait_reads_ = 0;
            queued_seen_ = queued;
        }
        const auto waited = now - *wait_since_;
        const bool reads_no_card =
            queued == 0 && ++wait_reads_ > kLatchWaitReads && waited >= kLatchWaitInLoop;
        if (waited < kLatchWait && !reads_no_card) return true;
    }
    wait_since_.reset();
    after_latch_ = false;
    return false;
}

// The console reads a code typed as K, * and three digits (any case) one
// character at a time; a character that does not fit ends it, and a K
// begins a new one. The same reading here tells the codes of no console key.
void KeyInput::follow_key_code(uint8_t typed) {
    const int c = std::toupper(typed);
    if (code_chars_ >= 0) {
        const bool fits = code_chars_ == 0 ? c == '*' : c >= '0' && c <= '9';
        if (fits) {
            if (code_chars_ > 0) code_value_ = code_value_ * 10 + (c - '0');
            if (++code_chars_ < kKeyCodeChars) return;
            say_if_unknown(code_value_);
            code_chars_ = -1;
            return;
        }
        code_chars_ = -1;
    }
    if (c == kKeyCodeStart) {
        code_chars_ = 0;
        code_value_ = 0;
    }
}

void KeyInput::say_if_unknown(int code) {
    if (runtime::is_typed_key_code(code) || code_said_[static_cast<size_t>(code)]) return;
    code_said_[static_cast<size_t>(code)] = true;
    std::fprintf(stderr, "%s: K*%03d is no console key; ignored (docs/keys.md has the codes)\n",
                 program_invocation_short_name, code);
    std::fflush(stderr);
}

bool KeyInput::push_next(platform::TextScreen& text, bool flush_partial) {
    if (platform::kKeyQueueSize - text.pending_keys() < 2) return false;
    const auto c = static_cast<uint8_t>(pending_[0]);
    // NUL is no key: in the keyboard queue a 0 begins an extended key, and
    // a lone one would take the next key as its code (or, with nothing
    // behind it, leave the console waiting for that code).
    if (c == kNul) {
        pending_.erase(0, 1);
        return true;
    }
    const bool latch = c >= kCtrlA && c <= kCtrlZ && SurfaceKeys::latches(static_cast<char>('a' + c - kCtrlA));
    if (waits_for_console(latch, text.pending_keys())) {
        held_back_ = true;
        return false;
    }
    const bool after_cr = after_cr_;
    after_cr_ = c == '\r';
    if (c == kEsc) {
        const EscapeMatch match = match_escape(pending_);
        if (match.kind == Escape::incomplete && !flush_partial) {
            after_cr_ = after_cr;
            return false;
        }
        // After an Esc, "K*" begins a console key's code in a script (Esc,
        // then K*999), which no Alt+Shift+K of a terminal is followed by in
        // the same write; a K alone waits for its next byte.
        if (match.kind == Escape::none && pending_.size() == 2 && pending_[1] == kKeyCodeStart && !flush_partial) {
            after_cr_ = after_cr;
            return false;
        }
        const bool key_code_next = pending_.size() >= 3 && pending_[1] == kKeyCodeStart && pending_[2] == '*';
        if (match.kind == Escape::none && cards_ != nullptr && pending_.size() >= 2 && !key_code_next) {
            const BeltTurn turn = belt_turn_of(pending_[1]);
            if (turn.belt != 0) {
                turn_console_belt(*cards_, turn);
                pending_.erase(0, 2);
                return true;
            }
        }
        follow_key_code(0);  // an escape or an extended key ends a code
        if (match.kind == Escape::key) text.push_extended_key(match.code);
        if (match.kind == Escape::key || match.kind == Escape::unknown) {
            pending_.erase(0, match.length);
            return true;
        }
        text.push_key(kEsc);
        pending_.erase(0, 1);
        return true;
    }
    pending_.erase(0, 1);
    const bool latched = latch && surface_ != nullptr && cards_ != nullptr;
    if (!latched && (c != '\n' || !after_cr)) follow_key_code(c == '\n' ? kEnter : c);
    if (c == '\n') {
        if (!after_cr) text.push_key(kEnter);
    } else if (c == '\r') {
        text.push_key(kEnter);
    } else if (c == kDel) {
        text.push_key(kBackspace);
    } else if (latch && surface_ != nullptr && cards_ != nullptr &&
               surface_->toggle(*cards_, static_cast<char>('a' + c - kCtrlA))) {
        after_latch_ = true;  // a held console key pressed or let go
    } else {
        text.push_key(c);
    }
    return true;
}

void KeyInput::read_keys(platform::TextScreen& text) {
    const int keys_before = text.key_count;
    const uint64_t taken_before = bytes_taken_;
    read_bounded(text);
    keyless_bytes_ = text.key_count != keys_before ? 0 : keyless_bytes_ + (bytes_taken_ - taken_before);
}

bool KeyInput::rests(uint64_t now_ms) {
    if (now_ms >= keyless_frame_ends_ms_) {
        keyless_bytes_ = 0;
        keyless_frame_ends_ms_ = now_ms + platform::kDmxFramePeriodMs;
    }
    return keyless_bytes_ >= kKeylessBytesPerFrame;
}

void KeyInput::read_bounded(platform::TextScreen& text) {
    escape_waits_ = false;
    held_back_for_latch_ = false;
    size_t taken = 0;  // bytes read in this call
    for (;;) {
        while (!pending_.empty() && push_next(text, ended_ || idle_reads_ >= kIdleReadsBeforeEsc)) idle_reads_ = 0;
        if (held_back_) {  // the console reads on: the keys go on at a later read
            held_back_ = false;
            held_back_for_latch_ = true;
            return;
        }
        // A full queue takes no key, so nothing is read or decided (an escape
        // waits with the rest until the console has read keys).
        if (ended_ || pending_.size() >= kReadBytes || platform::kKeyQueueSize - text.pending_keys() < 2) return;
        if (taken >= kMostBytesPerRead) {
            escape_waits_ = !pending_.empty();  // an escape cut by the bound is decided at the next read
            return;
        }
        pollfd waiting{fd_, POLLIN, 0};
        if (poll(&waiting, 1, 0) <= 0 || waiting.revents == 0) {
            // Nothing more came: an escape waiting alone is the Esc key. With
            // room in the queue only an escape can be left waiting here.
            if (!pending_.empty() && ++idle_reads_ >= kIdleReadsBeforeEsc) continue;
            escape_waits_ = !pending_.empty();
            return;
        }
        char bytes[kReadBytes];
        const ssize_t count = read(fd_, bytes, sizeof bytes);
        if (count < 0 && (errno == EINTR || errno == EAGAIN)) {
            escape_waits_ = !pending_.empty();
            return;
        }
        if (count <= 0) {
            ended_ = true;
            continue;
        }
        pending_.append(bytes, static_cast<size_t>(count));
        taken += static_cast<size_t>(count);
        bytes_taken_ += static_cast<uint64_t>(count);
        idle_reads_ = 0;
    }
}

bool KeyInput::end_notice_due() {
    if (end_said_ || !ended()) return false;
    const auto now = std::chrono::steady_clock::now();
    if (!ended_seen_) ended_seen_ = now;
    if (now - *ended_seen_ < end_notice_delay_) return false;
    end_said_ = true;
    return true;
}

}  // namespace host
