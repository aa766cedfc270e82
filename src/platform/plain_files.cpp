#include "platform/plain_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <string_view>

namespace platform {

namespace {

// The open(2) flags of a C library mode ("r", "r+b", "wb", "a", ...), the
// truncation of "w" aside (made once the file is known to be a file).
int open_flags(std::string_view mode) {
    const bool update = mode.find('+') != std::string_view::npos;
    switch (mode.empty() ? 'r' : mode[0]) {
        case 'w': return (update ? O_RDWR : O_WRONLY) | O_CREAT;
        case 'a': return (update ? O_RDWR : O_WRONLY) | O_CREAT | O_APPEND;
        default: return update ? O_RDWR : O_RDONLY;
    }
}

}  // namespace

// Whatever holds the name (a FIFO without a writer, a device, a socket, a
// folder) is refused before it is opened, and, should it change in between,
// by the open itself (O_NONBLOCK) and the check of what was opened.
FILE* open_plain_file(const std::filesystem::path& host, const char* mode) {
    struct stat st {};
    if (::stat(host.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        errno = EINVAL;
        return nullptr;
    }
    const int descriptor = ::open(host.c_str(), open_flags(mode) | O_NONBLOCK | O_CLOEXEC, 0666);
    if (descriptor < 0) return nullptr;
    const bool plain = ::fstat(descriptor, &st) == 0 && S_ISREG(st.st_mode);
    const bool emptied = !plain || mode[0] != 'w' || ::ftruncate(descriptor, 0) == 0;
    const int flags = ::fcntl(descriptor, F_GETFL);
    const bool blocking = flags >= 0 && ::fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK) == 0;
    FILE* raw = plain && emptied && blocking ? fdopen(descriptor, mode) : nullptr;
    if (raw == nullptr) {
        ::close(descriptor);
        if (!plain) errno = EINVAL;
    }
    return raw;
}

int open_unwaiting_descriptor(int fd) {
    struct stat what {};
    if (::fstat(fd, &what) != 0) return -1;
    if (!S_ISFIFO(what.st_mode) && !S_ISCHR(what.st_mode)) return -1;
    const std::string path = "/proc/self/fd/" + std::to_string(fd);
    return ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
}

std::string read_at_most(FILE* file, size_t max_bytes, bool& cut) {
    std::string bytes;
    std::array<char, 4096> block{};
    cut = false;
    for (;;) {
        // One byte past the bound tells whether more follow.
        const size_t want = std::min(block.size(), max_bytes + 1 - bytes.size());
        const size_t got = std::fread(block.data(), 1, want, file);
        bytes.append(block.data(), got);
        if (got < want) break;
        if (bytes.size() > max_bytes) {
            bytes.resize(max_bytes);
            cut = true;
            break;
        }
    }
    return bytes;
}

PlainFileText read_plain_file(const std::filesystem::path& host, size_t max_bytes) {
    PlainFileText out;
    FILE* file = open_plain_file(host, "rb");
    if (file == nullptr) {
        // A link that leads nowhere is as good as missing.
        out.result = errno == EINVAL ? PlainRead::not_plain : errno == ENOENT ? PlainRead::missing : PlainRead::unreadable;
        return out;
    }
    out.text = read_at_most(file, max_bytes, out.cut);
    out.result = std::ferror(file) != 0 ? PlainRead::unreadable : PlainRead::read;
    std::fclose(file);
    return out;
}

}  // namespace platform
