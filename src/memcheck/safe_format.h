// Formatting and writing that are safe inside a signal handler.
//
// The processor-exception report runs in a signal handler, where stdio and
// the C allocator may not be used: the fault may have struck while either
// held its lock. These functions take no lock, allocate nothing and read no
// locale; the log (log.h) formats and writes through them.
#pragma once
#include <cstdarg>
#include <cstddef>
#include <cstdint>

namespace memcheck {

// Formats as vsnprintf does for the conversions the checker uses: flags '-'
// and '0', a width and a precision (digits or '*'), the length modifiers
// hh, h, l, ll, z, j and t, and the conversions d, i, u, x, X, o, c, s, p and
// %. Writes at most size - 1 characters and a terminating null (nothing when
// size is 0); returns the length the whole text has. Anything else in a
// conversion is copied as it stands.
int mc_vformat(char* out, size_t size, const char* format, va_list args);
int mc_format(char* out, size_t size, const char* format, ...) __attribute__((format(printf, 3, 4)));

// Writes all bytes with write(2), again after an interruption; false when
// the descriptor refuses them.
bool mc_write_all(int fd, const char* data, size_t length);

// A descriptor of the same output as fd whose writes never wait for a
// reader (the checker's own: it sits below the platform layer, whose
// open_unwaiting_descriptor the rest of the program uses): a pipe, FIFO, terminal or device opened anew in non-blocking mode
// (fd itself, which the shell may share, keeps its mode); fd itself where
// that cannot be done (a file, a socket, no /proc). Not for a signal
// handler. Give it back with mc_close_unwaiting.
int mc_unwaiting_descriptor(int fd);
// Closes what mc_unwaiting_descriptor opened for fd (nothing when it gave
// fd itself), once the lines dropped on it are said (waiting for a slow
// reader at most kSayUnwrittenLimit_ms).
void mc_close_unwaiting(int unwaiting, int fd);
constexpr int kSayUnwrittenLimit_ms = 500;
// Writes what the output takes at once and drops the rest: never waits for
// a reader that does not read, on any descriptor. Each line goes with its
// end in one write, or is dropped whole (a line longer than PIPE_BUF in
// parts), so another writer of the same output (the program's standard
// output into one pipe) never comes inside it. Dropped lines are counted
// and said ("... 3 lines of memory checker output dropped: the reader is
// slow") before the next line the output takes. Safe in a signal handler.
// True when everything was written.
bool mc_write_unwaiting(int fd, const char* data, size_t length);
// The dropped lines said now, waiting for the output at most limit_ms.
void mc_say_unwritten_lines(int fd, int limit_ms);
// Lines dropped and not said yet.
uint64_t mc_unwritten_lines();

}  // namespace memcheck
