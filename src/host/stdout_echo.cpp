#include "host/stdout_echo.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <utility>

namespace host {

namespace {

// How often a writer waiting for its reader looks whether it is to stop.
constexpr int kStopLook_ms = 100;

}  // namespace

StreamEcho::StreamEcho(int fd, size_t capacity) : fd_(fd), ring_(capacity), chunk_(kEchoWriteBytes + 128) {
    writer_ = std::thread([this] { run(); });
}

StreamEcho::~StreamEcho() {
    {
        const std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    writer_.join();
}

void StreamEcho::drop_oldest_line() {
    size_t taken = 0;
    while (taken < size_ && ring_[(head_ + taken) % ring_.size()] != '\n') ++taken;
    taken = std::min(taken + 1, size_);  // with its line end
    head_ = (head_ + taken) % ring_.size();
    size_ -= taken;
    ++unsaid_drops_;
    ++dropped_;
    dropped_since_empty_ = true;
}

void StreamEcho::write(std::string_view bytes) {
    {
        const std::lock_guard lock(mutex_);
        if (gone_ || stop_ || bytes.empty()) return;
        // More than the whole buffer: its last lines only.
        if (bytes.size() > ring_.size()) {
            const std::string_view tail = bytes.substr(bytes.size() - ring_.size());
            const size_t line_end = tail.find('\n');
            const size_t cut = bytes.size() - tail.size() + (line_end == std::string_view::npos ? 0 : line_end + 1);
            const auto lines = std::max<uint64_t>(
                static_cast<uint64_t>(std::count(bytes.begin(), bytes.begin() + static_cast<ptrdiff_t>(cut), '\n')), 1);
            unsaid_drops_ += lines;
            dropped_ += lines;
            dropped_since_empty_ = true;
            bytes.remove_prefix(cut);
        }
        while (ring_.size() - size_ < bytes.size()) drop_oldest_line();
        for (const char c : bytes) {
            ring_[(head_ + size_) % ring_.size()] = c;
            ++size_;
        }
    }
    wake_.notify_one();
}

bool StreamEcho::take_chunk(std::unique_lock<std::mutex>& lock) {
    wake_.wait(lock, [this] { return stop_ || size_ > 0 || unsaid_drops_ > 0; });
    if (stop_) return false;
    chunk_size_ = 0;
    if (unsaid_drops_ > 0) {
        const int length = std::snprintf(chunk_.data(), chunk_.size() - kEchoWriteBytes,
                                         "%s... %llu line%s of output dropped: the reader is slow\n",
                                         written_line_end_ ? "" : "\n", static_cast<unsigned long long>(unsaid_drops_),
                                         unsaid_drops_ == 1 ? "" : "s");
        chunk_size_ = static_cast<size_t>(std::max(length, 0));
        unsaid_drops_ = 0;
    }
    const size_t count = std::min(size_, kEchoWriteBytes);
    for (size_t i = 0; i < count; ++i) chunk_[chunk_size_++] = ring_[(head_ + i) % ring_.size()];
    head_ = (head_ + count) % ring_.size();
    size_ -= count;
    writing_ = true;
    return true;
}

// Writes the chunk whole, waiting on the reader but looking now and then
// whether to stop; false when the reader has gone or the writer stops.
bool StreamEcho::write_chunk() {
    size_t done = 0;
    while (done < chunk_size_) {
        pollfd ready{fd_, POLLOUT, 0};
        const int polled = ::poll(&ready, 1, kStopLook_ms);
        if (polled == 0 || (polled < 0 && errno == EINTR)) {
            const std::lock_guard lock(mutex_);
            if (stop_) return false;
            continue;
        }
        const ssize_t count = ::write(fd_, chunk_.data() + done, chunk_size_ - done);
        if (count < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (count <= 0) return false;
        done += static_cast<size_t>(count);
    }
    return true;
}

void StreamEcho::run() {
    std::unique_lock lock(mutex_);
    while (take_chunk(lock)) {
        lock.unlock();
        const bool written = write_chunk();
        lock.lock();
        writing_ = false;
        if (!written) {
            if (!stop_) gone_ = true;  // the reader has gone: nothing more is written
            size_ = 0;
            unsaid_drops_ = 0;
        } else if (chunk_size_ > 0) {
            written_line_end_ = chunk_[chunk_size_ - 1] == '\n';
        }
        if (size_ == 0 && dropped_since_empty_ && !gone_) {
            dropped_since_empty_ = false;
            caught_up_ = true;
        }
        written_.notify_all();
        if (gone_ || stop_) break;
    }
    // Gone or stopped: wait for the stop, taking nothing.
    written_.notify_all();
}

bool StreamEcho::drain(std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    return written_.wait_for(lock, limit, [this] { return gone_ || (size_ == 0 && unsaid_drops_ == 0 && !writing_); });
}

bool StreamEcho::reader_gone() const {
    const std::lock_guard lock(mutex_);
    return gone_;
}

uint64_t StreamEcho::dropped_lines() const {
    const std::lock_guard lock(mutex_);
    return dropped_;
}

bool StreamEcho::take_caught_up() {
    const std::lock_guard lock(mutex_);
    return std::exchange(caught_up_, false);
}

// --- the process's standard streams -------------------------------------------------

namespace {

// Made once and never destroyed: their writers run until the process ends.
StreamEcho* output_echo = nullptr;
StreamEcho* error_echo = nullptr;

ssize_t write_to_echo(void* echo, const char* bytes, size_t count) {
    static_cast<StreamEcho*>(echo)->write(std::string_view(bytes, count));
    return static_cast<ssize_t>(count);
}

FILE* echo_stream(StreamEcho* echo) {
    cookie_io_functions_t functions{};
    functions.write = &write_to_echo;
    FILE* stream = fopencookie(echo, "w", functions);
    if (stream != nullptr) setvbuf(stream, nullptr, _IOLBF, BUFSIZ);
    return stream;
}

// At the process's end: what stdio holds, then what waits in the echoes.
void finish_standard_streams() {
    std::fflush(stdout);
    std::fflush(stderr);
    const auto until = std::chrono::steady_clock::now() + kEchoFinishLimit;
    for (StreamEcho* echo : {output_echo, error_echo}) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        echo->drain(std::max(left, std::chrono::milliseconds(0)));
    }
}

}  // namespace

void echo_standard_streams() {
    if (output_echo != nullptr) return;
    std::signal(SIGPIPE, SIG_IGN);
    std::fflush(stdout);
    std::fflush(stderr);
    output_echo = new StreamEcho(STDOUT_FILENO);
    error_echo = new StreamEcho(STDERR_FILENO);
    if (FILE* out = echo_stream(output_echo)) stdout = out;
    if (FILE* err = echo_stream(error_echo)) stderr = err;
    std::atexit(finish_standard_streams);
}

StreamEcho* standard_output_echo() { return output_echo; }

}  // namespace host
