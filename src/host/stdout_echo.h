// What the program prints (the LCD and message echo, the text screen, its
// notices on standard error) goes out without ever holding the program's
// thread: a writer thread of its own takes it from a bounded buffer.
//
// Nothing that reads the output can stop the show: a reader that reads
// slowly (a pager left unscrolled, a supervisor that does not drain the
// pipe) loses the oldest lines that wait, never the newest, and is told once
// how many it lost ("... 42 lines of output dropped: the reader is slow");
// once the buffer has emptied after such a loss, the host prints the latest
// state again in full; what it has not taken when the program ends is
// counted on standard error. A reader that has gone (`| head -3`) gets nothing
// more, and the program runs on. An output that refuses a write for another
// reason (a full disk under `> file`) loses what it refused, and standard
// error says so once.
#pragma once
#include <sys/types.h>

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <span>
#include <string_view>
#include <thread>
#include <vector>

namespace host {

// Room for what waits for a slow reader: some hundred lines of the echo.
constexpr size_t kEchoBufferBytes = 32 * 1024;
// The most bytes the writer hands to one write call: whole lines (and a
// notice of dropped ones), which a pipe takes whole or not at all (PIPE_BUF).
constexpr size_t kEchoWriteBytes = 4096;
// How long the program's end waits for a stalled reader to take what is left.
constexpr std::chrono::milliseconds kEchoFinishLimit{500};

class StreamEcho {
public:
    // Writes to fd from a thread of its own. fd itself stays as it is (it
    // may be shared with the shell): where a write to it could wait for a
    // reader (a pipe, a terminal), the writer writes through a non-blocking
    // descriptor of its own for the same output, so that its stop never
    // waits for the reader. A failed write (other than a reader that has
    // gone) is said once through failures_to, naming the output by name.
    explicit StreamEcho(int fd, size_t capacity = kEchoBufferBytes, StreamEcho* failures_to = nullptr,
                        const char* name = "standard output");
    // Stops the writer, also one waiting for its reader; what it has not
    // written is lost.
    ~StreamEcho();
    StreamEcho(const StreamEcho&) = delete;
    StreamEcho& operator=(const StreamEcho&) = delete;

    // Queues bytes for the reader; never waits for it (a full buffer drops
    // its oldest lines), and on the writer for a block copy at most.
    // Allocates nothing.
    void write(std::string_view bytes);
    // Waits until everything queued is written, the reader has gone, or the
    // limit has passed; true when nothing is left to write.
    bool drain(std::chrono::milliseconds limit);
    // True once a write found the reader gone (a closed pipe).
    bool reader_gone() const;
    // True once the output refused a write for another reason (a full
    // disk, an I/O error): said once, the refused bytes lost, later ones tried.
    bool write_failed() const;
    // Lines dropped for a slow reader so far.
    uint64_t dropped_lines() const;
    // Stops the writer, also one waiting for its reader, and counts the
    // lines it leaves unwritten: those waiting, those dropped that no notice
    // has told of, and the rest of the write under way (a line cut there
    // counts). For the program's end, to say what a slow reader lost.
    uint64_t stop_and_count_unwritten();
    // True once each time the buffer has emptied after lines were dropped:
    // the time to print the latest state whole.
    bool take_caught_up();

private:
    enum class Written { whole, reader_gone, refused, stopped };
    void stop_writer();
    void run();
    // The next bytes to write, moved out of the buffer into chunk_; false at stop.
    bool take_chunk(std::unique_lock<std::mutex>& lock);
    size_t whole_lines(size_t count);
    Written write_chunk(int& error);
    // One write of what the output takes now: bytes written, or -1 with errno.
    ssize_t write_some(const char* bytes, size_t count);
    std::array<std::span<char>, 2> ring_spans(size_t offset, size_t count);
    void drop_oldest_line();
    void say_refused(int error);

    const int fd_;
    StreamEcho* const failures_to_;
    const char* const name_;
    int out_fd_ = -1;          // the descriptor written: fd_, or one of the writer's own
    bool own_out_ = false;     // out_fd_ is the writer's own, closed at its end
    bool sends_ = false;       // a socket: each write a send that does not wait
    bool guarded_ = false;     // a descriptor that may wait: at most PIPE_BUF after POLLOUT
    int stop_fd_ = -1;         // an eventfd, readable once the writer is to stop
    mutable std::mutex mutex_;
    std::condition_variable wake_;     // the writer: bytes to write, or stop
    std::condition_variable written_;  // drain: the writer took or wrote bytes
    std::vector<char> ring_;
    size_t head_ = 0;
    size_t size_ = 0;
    uint64_t unsaid_drops_ = 0;   // dropped lines the reader has not been told of
    uint64_t dropped_ = 0;
    bool dropped_since_empty_ = false;
    bool caught_up_ = false;
    bool gone_ = false;
    bool failed_ = false;
    bool stop_ = false;
    bool writing_ = false;          // the writer holds a chunk not yet written
    bool written_line_end_ = true;  // the last byte written ended a line
    std::vector<char> chunk_;
    size_t chunk_size_ = 0;
    size_t chunk_notice_ = 0;     // the chunk's first bytes: a notice of dropped lines
    uint64_t chunk_drops_ = 0;    // the lines that notice tells of
    size_t chunk_done_ = 0;       // the chunk's bytes written so far
    uint64_t unwritten_lines_ = 0;  // lines of a chunk the stop cut short
    std::thread writer_;
};

// A standard descriptor (input, output, error) the program was started
// without (`>&-`) is /dev/null from now on: else the next descriptor the
// program opens (a socket, a data file) would take its number, and the echo
// would write the program's output into it, or the key reader read keys
// from it. Called by echo_standard_streams.
void hold_standard_descriptors();

// Standard output and standard error of the process through echoes of
// their own from now on: stdio's stdout and stderr are rewired, so every
// printf of the program goes through them. Ignores SIGPIPE, so a reader
// that has gone is a failed write, not the program's end. At the process's
// end what is left goes out, waiting at most kEchoFinishLimit.
void echo_standard_streams();
// The standard output's echo, once echo_standard_streams has run; else none.
StreamEcho* standard_output_echo();

}  // namespace host
