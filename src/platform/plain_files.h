// The one way the programs open a file of the host: only a plain file (a
// symbolic link followed to one) is opened, and nothing can make the open
// wait. A FIFO without a writer, a socket, a device (or a link to one) and a
// folder are refused at once. Files read whole are read to a bound: a file
// grown far beyond what the program writes or ships costs no more than the
// bound.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

namespace platform {

// A host file opened with the C library's mode ("rb", "r+b", "wb", "a", ...)
// only when it is a plain file; a "w" mode empties it only then. nullptr
// (errno EINVAL for what is no plain file) otherwise. Close with fclose.
FILE* open_plain_file(const std::filesystem::path& host, const char* mode);

// A descriptor of fd's output of the caller's own whose writes never wait
// for a reader: where a write to fd could wait (a pipe, a FIFO, a terminal, a
// device), fd's output opened anew in non-blocking mode (fd itself, which the
// shell may share, keeps its mode); -1 where it cannot (a file, whose writes
// wait for no reader; a socket, sent to with MSG_DONTWAIT; no /proc) or
// need not. Close it when done.
int open_unwaiting_descriptor(int fd);

// The bytes of an open stream up to max_bytes; cut is set when more follow.
std::string read_at_most(FILE* file, size_t max_bytes, bool& cut);

enum class PlainRead : uint8_t {
    read,       // the bytes are in text (the first max_bytes when cut)
    missing,    // nothing holds the name
    not_plain,  // a FIFO, a socket, a device, a folder or a link to one
    unreadable, // the host refused it (rights, an I/O error)
};

struct PlainFileText {
    PlainRead result = PlainRead::missing;
    std::string text;
    bool cut = false;  // more bytes than max_bytes: the rest is not read
};

// At most max_bytes of the plain file at a host path.
PlainFileText read_plain_file(const std::filesystem::path& host, size_t max_bytes);

}  // namespace platform
