#include "host/stdout_echo.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <utility>

#include "platform/plain_files.h"

namespace host {

namespace {

static_assert(kEchoWriteBytes <= PIPE_BUF, "a write of whole lines goes into a pipe at once");

// How often a writer waiting for its reader looks whether it is to stop,
// where it has no eventfd to be woken by.
constexpr int kStopLook_ms = 100;

bool is_socket(int fd) {
    struct stat what {};
    return ::fstat(fd, &what) == 0 && S_ISSOCK(what.st_mode);
}

}  // namespace

StreamEcho::StreamEcho(int fd, size_t capacity, StreamEcho* failures_to, const char* name)
    : fd_(fd), failures_to_(failures_to), name_(name), ring_(capacity), chunk_(kEchoWriteBytes + 128) {
    out_fd_ = platform::open_unwaiting_descriptor(fd);
    own_out_ = out_fd_ >= 0;
    if (!own_out_) {
        out_fd_ = fd;
        sends_ = is_socket(fd);
        // A pipe or a terminal that could not be opened anew: what follows
        // a POLLOUT it takes without waiting.
        struct stat what {};
        guarded_ = !sends_ && ::fstat(fd, &what) == 0 && (S_ISFIFO(what.st_mode) || S_ISCHR(what.st_mode));
    }
    stop_fd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    writer_ = std::thread([this] { run(); });
}

StreamEcho::~StreamEcho() {
    stop_writer();
    if (stop_fd_ >= 0) ::close(stop_fd_);
    if (own_out_) ::close(out_fd_);
}

void StreamEcho::stop_writer() {
    {
        const std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    if (stop_fd_ >= 0) {
        const uint64_t one = 1;
        while (::write(stop_fd_, &one, sizeof one) < 0 && errno == EINTR) {
        }
    }
    if (writer_.joinable()) writer_.join();
}

uint64_t StreamEcho::stop_and_count_unwritten() {
    stop_writer();
    const std::lock_guard lock(mutex_);
    if (gone_) return 0;  // a reader that has gone is not told
    uint64_t lines = unsaid_drops_ + unwritten_lines_;
    for (const std::span<char> part : ring_spans(0, size_)) lines += static_cast<uint64_t>(std::count(part.begin(), part.end(), '\n'));
    return lines;
}

// The ring's bytes from offset on (from head_), at most count, as at most
// two spans (the second where they wrap to the ring's start).
std::array<std::span<char>, 2> StreamEcho::ring_spans(size_t offset, size_t count) {
    const size_t start = (head_ + offset) % ring_.size();
    const size_t first = std::min(count, ring_.size() - start);
    return {std::span<char>(ring_.data() + start, first), std::span<char>(ring_.data(), count - first)};
}

void StreamEcho::drop_oldest_line() {
    size_t taken = size_;  // no line end: all of it
    size_t before = 0;
    for (const std::span<char> part : ring_spans(0, size_)) {
        if (const void* end = std::memchr(part.data(), '\n', part.size())) {
            taken = before + static_cast<size_t>(static_cast<const char*>(end) - part.data()) + 1;  // with its line end
            break;
        }
        before += part.size();
    }
    head_ = (head_ + taken) % ring_.size();
    size_ -= taken;
    ++unsaid_drops_;
    ++dropped_;
    dropped_since_empty_ = true;
}

// The work under the lock is a few block copies (a caller never waits on the
// writer for more); a full buffer costs the caller the search for the line
// ends it drops, never a wait for the reader.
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
        const size_t count = bytes.size();
        for (const std::span<char> part : ring_spans(size_, count)) {
            std::memcpy(part.data(), bytes.data(), part.size());
            bytes.remove_prefix(part.size());
        }
        size_ += count;
    }
    wake_.notify_one();
}

// Of the first count bytes waiting, those up to the last line end among
// them: a line and its end go out in one write, which another writer of
// the same output (standard error into the same pipe) cannot come between.
// A line longer than count, or one without its end yet, goes as it is.
size_t StreamEcho::whole_lines(size_t count) {
    size_t whole = 0;
    size_t before = 0;
    for (const std::span<char> part : ring_spans(0, count)) {
        for (size_t i = part.size(); i > 0; --i) {
            if (part[i - 1] == '\n') {
                whole = before + i;
                break;
            }
        }
        before += part.size();
    }
    return whole > 0 ? whole : count;
}

bool StreamEcho::take_chunk(std::unique_lock<std::mutex>& lock) {
    wake_.wait(lock, [this] { return stop_ || size_ > 0 || unsaid_drops_ > 0; });
    if (stop_) return false;
    chunk_size_ = 0;
    chunk_done_ = 0;
    chunk_drops_ = unsaid_drops_;
    if (unsaid_drops_ > 0) {
        const int length = std::snprintf(chunk_.data(), chunk_.size() - kEchoWriteBytes,
                                         "%s... %llu line%s of output dropped: the reader is slow\n",
                                         written_line_end_ ? "" : "\n", static_cast<unsigned long long>(unsaid_drops_),
                                         unsaid_drops_ == 1 ? "" : "s");
        chunk_size_ = static_cast<size_t>(std::max(length, 0));
        unsaid_drops_ = 0;
    }
    chunk_notice_ = chunk_size_;
    const size_t count = whole_lines(std::min(size_, kEchoWriteBytes - chunk_size_));
    for (const std::span<char> part : ring_spans(0, count)) {
        std::memcpy(chunk_.data() + chunk_size_, part.data(), part.size());
        chunk_size_ += part.size();
    }
    head_ = (head_ + count) % ring_.size();
    size_ -= count;
    writing_ = true;
    return true;
}

ssize_t StreamEcho::write_some(const char* bytes, size_t count) {
    if (sends_) return ::send(out_fd_, bytes, count, MSG_DONTWAIT | MSG_NOSIGNAL);
    return ::write(out_fd_, bytes, guarded_ ? std::min<size_t>(count, PIPE_BUF) : count);
}

// Writes the chunk whole as the reader takes it, waiting for the output to
// take more or for the stop, whichever comes first (a stop ends the wait at
// once, however long the reader stalls).
StreamEcho::Written StreamEcho::write_chunk(int& error) {
    size_t& done = chunk_done_;
    while (done < chunk_size_) {
        std::array<pollfd, 2> ready{pollfd{out_fd_, POLLOUT, 0}, pollfd{stop_fd_, POLLIN, 0}};
        // Without an eventfd (no descriptor to spare) the stop is looked at now and then.
        const int polled = ::poll(ready.data(), stop_fd_ >= 0 ? 2 : 1, stop_fd_ >= 0 ? -1 : kStopLook_ms);
        if (ready[1].revents != 0) return Written::stopped;
        if (polled <= 0) {
            const std::lock_guard lock(mutex_);
            if (stop_) return Written::stopped;
            continue;
        }
        const ssize_t count = write_some(chunk_.data() + done, chunk_size_ - done);
        if (count > 0) {
            done += static_cast<size_t>(count);
            continue;
        }
        if (count < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        error = count == 0 ? EIO : errno;
        // A pipe or socket whose reader closed it; a descriptor closed
        // before the program started.
        if (error == EPIPE || error == ECONNRESET || error == EBADF) return Written::reader_gone;
        return Written::refused;
    }
    return Written::whole;
}

// Once, on the output named failures_to_ (standard error for standard output).
void StreamEcho::say_refused(int error) {
    if (failures_to_ == nullptr) return;
    std::array<char, 256> notice{};
    const int length = std::snprintf(notice.data(), notice.size(), "%s: %s: %s; what it refuses is lost\n",
                                     program_invocation_short_name, name_, std::strerror(error));
    failures_to_->write(std::string_view(notice.data(), std::min<size_t>(std::max(length, 0), notice.size() - 1)));
}

void StreamEcho::run() {
    std::unique_lock lock(mutex_);
    while (take_chunk(lock)) {
        lock.unlock();
        int error = 0;
        const Written written = write_chunk(error);
        lock.lock();
        writing_ = false;
        bool say = false;
        if (written == Written::reader_gone) {
            if (!stop_) gone_ = true;  // nothing more is written
            size_ = 0;
            unsaid_drops_ = 0;
        } else if (written == Written::refused) {
            say = !failed_;  // the chunk is lost; the next is tried
            failed_ = true;
        } else if (written == Written::whole && chunk_size_ > 0) {
            written_line_end_ = chunk_[chunk_size_ - 1] == '\n';
        } else if (written == Written::stopped) {
            // Cut short: the lines whose ends were not written, and those a
            // notice not written whole would have told of.
            const size_t from = std::max(chunk_done_, chunk_notice_);
            unwritten_lines_ = static_cast<uint64_t>(std::count(chunk_.begin() + static_cast<ptrdiff_t>(from),
                                                                chunk_.begin() + static_cast<ptrdiff_t>(chunk_size_), '\n'));
            if (chunk_done_ < chunk_notice_) unwritten_lines_ += chunk_drops_;
        }
        if (size_ == 0 && dropped_since_empty_ && !gone_) {
            dropped_since_empty_ = false;
            caught_up_ = true;
        }
        written_.notify_all();
        if (gone_ || stop_ || written == Written::stopped) break;
        if (say) {
            lock.unlock();
            say_refused(error);
            lock.lock();
        }
    }
    // Gone or stopped: the writer ends here (what is written later is not
    // taken), and a drain that waits is told.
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

bool StreamEcho::write_failed() const {
    const std::lock_guard lock(mutex_);
    return failed_;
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

// At the process's end (also a quick_exit, which writes no stream itself):
// what stdio holds in every stream, then what waits in the echoes.
// Standard output's lines that its reader did not take in time are counted
// and said on standard error, which may have a reader of its own.
void finish_standard_streams() {
    std::fflush(nullptr);
    const auto until = std::chrono::steady_clock::now() + kEchoFinishLimit;
    const auto left = [](std::chrono::steady_clock::time_point end) {
        const auto time = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        return std::max(time, std::chrono::milliseconds(0));
    };
    // Standard error keeps a share of the wait for what it has to say.
    if (!output_echo->drain(left(until - kEchoFinishLimit / 5))) {
        if (const uint64_t lost = output_echo->stop_and_count_unwritten(); lost > 0) {
            std::array<char, 160> notice{};
            const int length = std::snprintf(notice.data(), notice.size(),
                                              "%s: %llu line%s of output not written at the end: the reader is slow\n",
                                              program_invocation_short_name, static_cast<unsigned long long>(lost),
                                              lost == 1 ? "" : "s");
            error_echo->write(std::string_view(notice.data(), std::min<size_t>(std::max(length, 0), notice.size() - 1)));
        }
    }
    error_echo->drain(left(until));
}

}  // namespace

void hold_standard_descriptors() {
    for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
        if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
        const int null = ::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
        if (null >= 0 && null != fd) {
            ::dup2(null, fd);
            ::close(null);
        }
    }
}

void echo_standard_streams() {
    if (output_echo != nullptr) return;
    hold_standard_descriptors();
    std::signal(SIGPIPE, SIG_IGN);
    std::fflush(stdout);
    std::fflush(stderr);
    error_echo = new StreamEcho(STDERR_FILENO, kEchoBufferBytes, nullptr, "standard error");
    output_echo = new StreamEcho(STDOUT_FILENO, kEchoBufferBytes, error_echo, "standard output");
    if (FILE* out = echo_stream(output_echo)) stdout = out;
    if (FILE* err = echo_stream(error_echo)) stderr = err;
    std::atexit(finish_standard_streams);
    std::at_quick_exit(finish_standard_streams);
}

StreamEcho* standard_output_echo() { return output_echo; }

}  // namespace host
