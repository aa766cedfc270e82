/*
 * A printf-style formatter and descriptor writers that use only fixed stack buffers. mc_vformat
 * walks the format once. For each conversion it reads flags, width, precision and a length
 * modifier into a Conversion, fetches the argument at that size, and renders it through Out. Out
 * counts every character but stores only what fits, returning the full length as snprintf does.
 * The writers send text line by line, one write per part, and never block on a slow reader. Parts
 * that cannot go are counted in an atomic, and that count is written as a notice ahead of the next
 * text that can go.
 */
#include "memcheck/safe_format.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <sys/types.h>

namespace memcheck {

namespace {

// The text made so far; characters past the room are counted, not stored.
struct Out {
    char* text;
    size_t room;
    // Counts every character produced, stored or not, so it may exceed room.
    size_t length = 0;

    void put(char c) {
        // Keeps the last byte free for the terminator; e.g. room 4 stores three characters while
        // length keeps counting.
        if (length + 1 < room) text[length] = c;
        ++length;
    }
    void put_many(char c, size_t n) {
        for (size_t i = 0; i < n; ++i) put(c);
    }
    void put_text(const char* s, size_t n) {
        for (size_t i = 0; i < n; ++i) put(s[i]);
    }
};

// One value for each length modifier read_size knows: hh, h, l, ll, z, j and t.
enum class Size { plain, hh, h, l, ll, z, j, t };

// One conversion of the format: its flags, width, precision and argument size.
struct Conversion {
    bool left = false;
    bool zero = false;
    size_t width = 0;
    bool has_precision = false;
    size_t precision = 0;
    Size size = Size::plain;
};

intmax_t signed_argument(Size size, va_list& args) {
    switch (size) {
        // Variadic promotion passes char and short as int, so the value is read as int and
        // narrowed back; e.g. %hhd of 200 prints -56.
        case Size::hh: return static_cast<signed char>(va_arg(args, int));
        case Size::h: return static_cast<short>(va_arg(args, int));
        case Size::l: return va_arg(args, long);
        case Size::ll: return va_arg(args, long long);
        // ssize_t is read as the signed counterpart of size_t for %zd.
        case Size::z: return va_arg(args, ssize_t);
        case Size::j: return va_arg(args, intmax_t);
        case Size::t: return va_arg(args, ptrdiff_t);
        case Size::plain: break;
    }
    return va_arg(args, int);
}

uintmax_t unsigned_argument(Size size, va_list& args) {
    switch (size) {
        case Size::hh: return static_cast<unsigned char>(va_arg(args, unsigned));
        case Size::h: return static_cast<unsigned short>(va_arg(args, unsigned));
        case Size::l: return va_arg(args, unsigned long);
        case Size::ll: return va_arg(args, unsigned long long);
        case Size::z: return va_arg(args, size_t);
        case Size::j: return va_arg(args, uintmax_t);
        // For %tu the ptrdiff_t is read and reinterpreted as unsigned.
        case Size::t: return static_cast<uintmax_t>(va_arg(args, ptrdiff_t));
        case Size::plain: break;
    }
    return va_arg(args, unsigned);
}

void put_padded(Out& out, const Conversion& conv, const char* body, size_t length) {
    // E.g. width 5 and length 2 give three blanks, before the body or after it with '-'.
    const size_t pad = conv.width > length ? conv.width - length : 0;
    if (!conv.left) out.put_many(' ', pad);
    out.put_text(body, length);
    if (conv.left) out.put_many(' ', pad);
}

// A number: sign or prefix, then at least `precision` digits, padded to the
// width with blanks, or with zeros after the sign when asked.
void put_number(Out& out, const Conversion& conv, uintmax_t magnitude, bool negative, unsigned base, bool upper,
                const char* prefix) {
    std::array<char, 64> digits{};
    size_t count = 0;
    const char* symbols = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    // Digits fill the array from its end backwards. A magnitude of 0 yields none here and gets its
    // single zero from least below.
    for (uintmax_t v = magnitude; v != 0; v /= base) digits[digits.size() - 1 - count++] = symbols[v % base];
    const size_t least = conv.has_precision ? conv.precision : 1;
    // E.g. %.3u of 7: count 1, least 3, so two zeros give "007"; with precision 0, a zero prints
    // no digits, as in printf.
    const size_t zeros = least > count ? least - count : 0;
    const size_t prefix_length = (negative ? 1 : 0) + std::strlen(prefix);
    const size_t length = prefix_length + zeros + count;
    const size_t pad = conv.width > length ? conv.width - length : 0;
    // As in printf, '-' or a precision cancels the '0' flag; e.g. %05d of -42: length 3, pad 2,
    // output "-0042".
    const bool zero_pad = conv.zero && !conv.left && !conv.has_precision;
    if (!conv.left && !zero_pad) out.put_many(' ', pad);
    if (negative) out.put('-');
    out.put_text(prefix, std::strlen(prefix));
    if (zero_pad) out.put_many('0', pad);
    out.put_many('0', zeros);
    out.put_text(digits.data() + digits.size() - count, count);
    if (conv.left) out.put_many(' ', pad);
}

size_t read_count(const char*& f, va_list& args, bool& negative) {
    negative = false;
    if (*f == '*') {
        ++f;
        const int n = va_arg(args, int);
        negative = n < 0;
        // A negative '*' value gives its magnitude and sets negative. The caller turns that into
        // left alignment for a width and into no precision for a precision.
        return negative ? static_cast<size_t>(-static_cast<long>(n)) : static_cast<size_t>(n);
    }
    size_t n = 0;
    while (*f >= '0' && *f <= '9') n = n * 10 + static_cast<size_t>(*f++ - '0');
    return n;
}

// Consumes one or two modifier letters; on any other character f is left on it.
Size read_size(const char*& f) {
    switch (*f) {
        case 'h':
            ++f;
            if (*f == 'h') {
                ++f;
                return Size::hh;
            }
            return Size::h;
        case 'l':
            ++f;
            if (*f == 'l') {
                ++f;
                return Size::ll;
            }
            return Size::l;
        case 'z': ++f; return Size::z;
        case 'j': ++f; return Size::j;
        case 't': ++f; return Size::t;
        default: return Size::plain;
    }
}

}  // namespace

int mc_vformat(char* text, size_t size, const char* format, va_list given) {
    Out out{text, size};
    va_list args;
    // Works on a copy, so the caller's list is not advanced. The helpers take args by reference,
    // so each read moves to the next argument.
    va_copy(args, given);
    for (const char* f = format; *f != '\0'; ++f) {
        if (*f != '%') {
            out.put(*f);
            continue;
        }
        // start keeps the '%' so an unknown conversion can be copied whole.
        const char* start = f++;
        Conversion conv;
        // Only '-' and '0' are flags here; any other flag character ends up in the default case
        // below.
        for (;; ++f) {
            if (*f == '-') {
                conv.left = true;
            } else if (*f == '0') {
                conv.zero = true;
            } else {
                break;
            }
        }
        bool negative = false;
        conv.width = read_count(f, args, negative);
        // A negative '*' width means left alignment, as in printf.
        if (negative) conv.left = true;
        if (*f == '.') {
            ++f;
            conv.precision = read_count(f, args, negative);
            // A negative '*' precision counts as no precision at all.
            conv.has_precision = !negative;
        }
        conv.size = read_size(f);
        switch (*f) {
            case 'd':
            case 'i': {
                const intmax_t v = signed_argument(conv.size, args);
                const uintmax_t magnitude = v < 0 ? 0 - static_cast<uintmax_t>(v) : static_cast<uintmax_t>(v);
                put_number(out, conv, magnitude, v < 0, 10, false, "");
                break;
            }
            case 'u': put_number(out, conv, unsigned_argument(conv.size, args), false, 10, false, ""); break;
            case 'x': put_number(out, conv, unsigned_argument(conv.size, args), false, 16, false, ""); break;
            case 'X': put_number(out, conv, unsigned_argument(conv.size, args), false, 16, true, ""); break;
            case 'o': put_number(out, conv, unsigned_argument(conv.size, args), false, 8, false, ""); break;
            case 'c': {
                const char c = static_cast<char>(va_arg(args, int));
                put_padded(out, conv, &c, 1);
                break;
            }
            case 's': {
                const char* s = va_arg(args, const char*);
                if (s == nullptr) s = "(null)";
                // With a precision, strnlen reads no further than that many bytes, so the string
                // need not be terminated within it.
                const size_t length = conv.has_precision ? strnlen(s, conv.precision) : std::strlen(s);
                put_padded(out, conv, s, length);
                break;
            }
            case 'p': {
                const auto v = reinterpret_cast<uintptr_t>(va_arg(args, void*));
                if (v == 0) {
                    put_padded(out, conv, "(nil)", 5);
                } else {
                    put_number(out, conv, v, false, 16, false, "0x");
                }
                break;
            }
            case '%': out.put('%'); break;
            // The text from '%' through the unknown letter is copied. If the format ended
            // mid-conversion, the terminator is left out and f steps back, so the loop's ++f lands
            // on it and the loop ends.
            default:
                // Not a conversion of this formatter: copied as it stands.
                out.put_text(start, static_cast<size_t>(f - start) + (*f != '\0' ? 1 : 0));
                if (*f == '\0') --f;
                break;
        }
    }
    va_end(args);
    // E.g. size 4 with length 6 puts the terminator at text[3]; size 0 writes nothing, and the
    // full length is still returned.
    if (size > 0) text[out.length < size ? out.length : size - 1] = '\0';
    return static_cast<int>(out.length);
}

int mc_format(char* out, size_t size, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const int length = mc_vformat(out, size, format, args);
    va_end(args);
    return length;
}

// Resumes after short writes and after EINTR; an error or a zero-byte write gives false.
bool mc_write_all(int fd, const char* data, size_t length) {
    while (length > 0) {
        const ssize_t written = ::write(fd, data, length);
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (written == 0) return false;
        data += written;
        length -= static_cast<size_t>(written);
    }
    return true;
}

// Opening /proc/self/fd/N makes a new open file description with O_NONBLOCK, so the flags of the
// shared one stay as they were. If that open fails, fd itself is returned.
int mc_unwaiting_descriptor(int fd) {
    struct stat what {};
    if (fd < 0 || ::fstat(fd, &what) != 0) return fd;
    // A file never waits for a reader; a socket takes MSG_DONTWAIT instead.
    if (S_ISREG(what.st_mode) || S_ISSOCK(what.st_mode) || S_ISBLK(what.st_mode) || S_ISDIR(what.st_mode)) return fd;
    std::array<char, 32> path{};
    // The 32 bytes hold the prefix and any int's digits.
    mc_format(path.data(), path.size(), "/proc/self/fd/%d", fd);
    const int own = ::open(path.data(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    return own >= 0 ? own : fd;
}

// Before the descriptor goes, the dropped-lines notice is tried for up to kSayUnwrittenLimit_ms.
// Only a descriptor opened by mc_unwaiting_descriptor, one that differs from fd, is closed.
void mc_close_unwaiting(int unwaiting, int fd) {
    if (unwaiting >= 0) mc_say_unwritten_lines(unwaiting, kSayUnwrittenLimit_ms);
    if (unwaiting >= 0 && unwaiting != fd) ::close(unwaiting);
}

namespace {

// Lines the output could not take, not yet said on it. Lock-free, so that a
// signal handler may count too.
std::atomic<uint64_t> unwritten_lines{0};
// A lock-free counter may be touched from a signal handler.
static_assert(std::atomic<uint64_t>::is_always_lock_free);

// One write of the bytes, if the output takes them now: a pipe takes at most
// PIPE_BUF bytes whole or not at all, so no other writer of it comes between.
// True when all went.
bool write_at_once(int fd, const char* data, size_t length, bool waits) {
    // The loop repeats only after EINTR.
    for (;;) {
        // On a descriptor that would wait, after a POLLOUT a pipe has room
        // for PIPE_BUF bytes.
        if (waits) {
            pollfd ready{fd, POLLOUT, 0};
            const int polled = ::poll(&ready, 1, 0);
            if (polled < 0 && errno == EINTR) continue;
            // A zero timeout never waits: with no room now, the bytes are not written.
            if (polled <= 0 || (ready.revents & POLLOUT) == 0) return false;
        }
        // MSG_DONTWAIT keeps a socket from blocking without changing its flags, and MSG_NOSIGNAL
        // stops a closed reader from raising SIGPIPE. For anything other than a socket, ENOTSOCK
        // falls back to write.
        ssize_t written = ::send(fd, data, length, MSG_DONTWAIT | MSG_NOSIGNAL);
        if (written < 0 && errno == ENOTSOCK) written = ::write(fd, data, length);
        if (written < 0 && errno == EINTR) continue;
        // A short write counts as failure, just as a refused one does.
        return written == static_cast<ssize_t>(length);
    }
}

bool output_waits(int fd) {
    const int flags = ::fcntl(fd, F_GETFL);
    // A descriptor whose flags cannot be read is treated as one that waits, so the poll guards
    // each write.
    return flags < 0 || (flags & O_NONBLOCK) == 0;
}

// The lines dropped so far said, when the output takes that now.
bool say_unwritten_lines(int fd, bool waits) {
    // Only the count loaded here is subtracted later, so parts dropped meanwhile by another writer
    // or a signal handler stay counted.
    const uint64_t count = unwritten_lines.load();
    if (count == 0) return true;
    std::array<char, 96> notice{};
    const int length = mc_format(notice.data(), notice.size(), "... %llu line%s of memory checker output dropped: the"
                                 " reader is slow\n", static_cast<unsigned long long>(count), count == 1 ? "" : "s");
    if (!write_at_once(fd, notice.data(), static_cast<size_t>(length), waits)) return false;
    unwritten_lines.fetch_sub(count);
    return true;
}

}  // namespace

bool mc_write_unwaiting(int fd, const char* data, size_t length) {
    const bool waits = output_waits(fd);
    // Behind lines dropped and not said yet, the notice first; while it
    // cannot go, nor can they.
    bool open = say_unwritten_lines(fd, waits);
    bool all = true;
    while (length > 0) {
        // A line with its end (a longer one in PIPE_BUF parts), or what is
        // left of the text, in one write each.
        const void* end = std::memchr(data, '\n', length < PIPE_BUF ? length : PIPE_BUF);
        const size_t part = end != nullptr ? static_cast<size_t>(static_cast<const char*>(end) - data) + 1
                                           : (length < PIPE_BUF ? length : PIPE_BUF);
        if (!open || !write_at_once(fd, data, part, waits)) {
            open = false;
            all = false;
            // Each part is counted, so a long line split into several parts adds more than one.
            unwritten_lines.fetch_add(1);
        }
        data += part;
        length -= part;
    }
    return all;
}

void mc_say_unwritten_lines(int fd, int limit_ms) {
    const bool waits = output_waits(fd);
    // Tries again after each 10 ms poll, which ends sooner when the output takes bytes. E.g. limit
    // 100 gives eleven tries at most.
    for (int waited = 0; !say_unwritten_lines(fd, waits) && waited < limit_ms; waited += 10) {
        pollfd ready{fd, POLLOUT, 0};
        ::poll(&ready, 1, 10);
    }
}

// A snapshot; a writer or handler may change it right after.
uint64_t mc_unwritten_lines() { return unwritten_lines.load(); }

}  // namespace memcheck
