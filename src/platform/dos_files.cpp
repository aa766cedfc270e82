#include "platform/dos_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <ctime>
#include <new>

#include "platform/machine.h"
#include "platform/plain_files.h"
#include "platform/preloaded_files.h"
#include "platform/work_steps.h"

namespace platform {

namespace fs = std::filesystem;

namespace {

constexpr int kCtrlZ = 0x1A;
constexpr std::string_view kCharactersDosRefuses = "\"*+,/:;<=>?[\\]|";

DosFiles& dos() { return machine().dos; }

bool read_only_drive(char drive) { return drive == 'C' && dos().drive_c_read_only; }

uint64_t& name_change_count(const fs::path& host) {
    std::string key = host.lexically_normal().string();
    std::transform(key.begin(), key.end(), key.begin(),
                   [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; });
    auto& counts = dos().name_changes;
    return counts[std::hash<std::string>{}(key) % counts.size()];
}

// The name now holds another file, or none.
void note_name_change(const fs::path& host) {
    if (!host.empty()) ++name_change_count(host);
}

char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool equal_ignoring_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (upper(a[i]) != upper(b[i])) return false;
    }
    return true;
}

bool is_separator(char c) { return c == '\\' || c == '/'; }

bool allowed_in_name(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte > 0x20 && kCharactersDosRefuses.find(c) == std::string_view::npos;
}

// A name DOS would accept as one component of a path ("." and ".." aside).
bool valid_component(std::string_view name) {
    if (name.empty() || name.front() == '.') return false;
    for (char c : name) {
        if (!allowed_in_name(c)) return false;
    }
    return true;
}

// A host name a DOS directory search can report: 1-8 characters, optionally
// a dot and 0-3 more.
bool fits_8_3(std::string_view name) {
    if (!valid_component(name)) return false;
    const size_t dot = name.find('.');
    if (dot == std::string_view::npos) return name.size() <= 8;
    if (dot == 0 || dot > 8) return false;
    const std::string_view extension = name.substr(dot + 1);
    return extension.size() <= 3 && extension.find('.') == std::string_view::npos;
}

struct DriveSplit {
    char drive = 'C';
    std::string_view rest;
};

DriveSplit split_drive(std::string_view path) {
    const bool has_drive = path.size() >= 2 && path[1] == ':' &&
                           ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
    if (!has_drive) return DriveSplit{'C', path};
    return DriveSplit{upper(path[0]), path.substr(2)};
}

fs::path drive_root(char drive) {
    if (drive == 'C') return dos().drive_c_root;
    if (drive == 'A') return dos().drive_a_root;
    return {};
}

// Calls take(name) for every entry of dir but "." and "..", as the host
// lists them, until take returns false; reads the names in place, with no
// copy of an entry that is not wanted. The entries are read into a buffer
// on the stack: the C library's listing takes a 32 KB block of the heap at
// every look, and a start alone looks into folders hundreds of times.
template <typename Take>
void for_each_entry_name(const fs::path& dir, Take take) {
    note_folder_looked_through(dir);
    // A folder read ahead of a show's start, unchanged since: its names as read.
    if (const std::vector<std::string>* names = preloaded_folder_names(dir)) {
        for (const std::string& name : *names) {
            if (!take(std::string_view(name))) return;
        }
        return;
    }
    const int listing = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listing < 0) return;
    ++dos().folder_looks;
    alignas(dirent64) std::array<char, 4096> entries;
    for (bool more = true; more;) {
        const ssize_t got = ::getdents64(listing, entries.data(), entries.size());
        if (got <= 0) break;
        for (size_t at = 0; more && at < static_cast<size_t>(got);) {
            const auto* entry = reinterpret_cast<const dirent64*>(entries.data() + at);
            at += entry->d_reclen;
            const std::string_view name(entry->d_name);
            if (name == "." || name == "..") continue;
            more = take(name);
        }
    }
    ::close(listing);
}

bool entry_present(const fs::path& dir, std::string_view name) {
    struct stat st {};
    return ::lstat((dir / name).c_str(), &st) == 0;
}

std::string in_capitals(std::string_view name) {
    std::string capitals(name);
    for (char& c : capitals) c = upper(c);
    return capitals;
}

// The entry of dir whose name equals name without regard to case: the one
// spelled the same when there is one, else the first in byte order; the
// name as given when there is none.
std::string match_entry(const fs::path& dir, std::string_view name) {
    // The name spelled as given needs no look through the whole folder; nor
    // does its spelling in capitals (as DOS writes names), which comes first
    // in byte order of all the spellings of a name.
    if (entry_present(dir, name)) return std::string(name);
    std::string capitals = in_capitals(name);
    if (capitals != name && entry_present(dir, capitals)) return capitals;
    std::string best;
    for_each_entry_name(dir, [&](std::string_view entry) {
        if (!equal_ignoring_case(entry, name)) return true;
        if (entry == name) {
            best = entry;
            return false;
        }
        if (best.empty() || entry < best) best = entry;
        return true;
    });
    return best.empty() ? std::string(name) : best;
}

struct Resolved {
    bool ok = false;
    char drive = 'C';
    fs::path host;
    int depth = 0;  // components below the drive's root
};

// Walks the components of a path below its drive's root, "." left out and
// ".." going up one; each component goes through name(folder so far,
// component). False when a component is refused or ".." would leave the
// drive. last is the component the walk ended on, when it ended on one.
template <typename Name>
bool walk_components(std::string_view rest, Resolved& r, std::string_view& last, Name name) {
    last = {};
    while (!rest.empty()) {
        size_t end = 0;
        while (end < rest.size() && !is_separator(rest[end])) ++end;
        const std::string_view component = rest.substr(0, end);
        rest.remove_prefix(end < rest.size() ? end + 1 : end);
        if (component.empty() || component == ".") continue;
        if (component == "..") {
            if (r.depth == 0) return false;  // would leave the drive
            r.host = r.host.parent_path();
            --r.depth;
            last = {};
            continue;
        }
        if (!valid_component(component)) return false;
        r.host /= name(r.host, component);
        ++r.depth;
        last = component;
    }
    return true;
}

// The leading components of a C: path that name the program directory
// (without regard to case): r starts in it as the host spells it, so that
// nothing above it is looked at to match them. The rest of the path.
std::string_view enter_program_folder(std::string_view rest, Resolved& r) {
    const fs::path& below = dos().program_folder;
    if (r.drive != 'C' || below.empty()) return rest;
    std::string_view left = rest;
    int depth = 0;
    for (const fs::path& part : below) {
        while (!left.empty() && is_separator(left.front())) left.remove_prefix(1);
        size_t end = 0;
        while (end < left.size() && !is_separator(left[end])) ++end;
        if (!valid_component(part.native()) || !equal_ignoring_case(left.substr(0, end), part.native())) return rest;
        left.remove_prefix(end);
        ++depth;
    }
    r.host /= below;
    r.depth = depth;
    return left;
}

// The path's components as spelled, from its drive's root (or the program
// directory): no look at the disk. last as walk_components leaves it.
Resolved spelled_as_given(std::string_view dos_path, std::string_view& last) {
    const DriveSplit split = split_drive(dos_path);
    Resolved r;
    r.drive = split.drive;
    r.host = drive_root(split.drive);
    last = {};
    if (r.host.empty()) return r;
    const std::string_view rest = enter_program_folder(split.rest, r);
    r.ok = walk_components(rest, r, last, [](const fs::path&, std::string_view c) { return c; });
    return r;
}

Resolved resolve(std::string_view dos_path) {
    // Most paths are spelled as the disk holds them, and then every one of
    // their components is the one a look would choose: one look at the
    // whole path, or at its folder when the file is still to be made.
    std::string_view last;
    Resolved r = spelled_as_given(dos_path, last);
    if (!r.ok) return r;
    struct stat st {};
    if (::lstat(r.host.c_str(), &st) == 0) return r;
    if (!last.empty()) {
        fs::path folder = r.host.parent_path();
        if (::lstat(folder.c_str(), &st) == 0) {
            r.host = folder / match_entry(folder, last);
            return r;
        }
    }
    // A component spelled otherwise than on the disk: each one matched.
    const DriveSplit split = split_drive(dos_path);
    r.host = drive_root(split.drive);
    r.depth = 0;
    walk_components(enter_program_folder(split.rest, r), r, last, match_entry);
    return r;
}

// --- the host stream under a stream of our own --------------------------------

// Each open text or room stream (fopencookie) and the stream it writes
// through, so that dos_commit reaches the host file; a fixed table.
struct CookieStream {
    FILE* stream = nullptr;
    FILE* raw = nullptr;
};
constexpr size_t kCookieStreams = 64;
std::array<CookieStream, kCookieStreams> cookie_streams{};

void note_cookie_stream(FILE* stream, FILE* raw) {
    for (CookieStream& c : cookie_streams) {
        if (c.stream != nullptr) continue;
        c = {stream, raw};
        return;
    }
}

void forget_cookie_stream(FILE* raw) {
    for (CookieStream& c : cookie_streams) {
        if (c.raw == raw) c = {};
    }
}

FILE* raw_stream_of(FILE* stream) {
    for (const CookieStream& c : cookie_streams) {
        if (c.stream == stream) return c.raw;
    }
    return nullptr;
}

// --- text streams --------------------------------------------------------

struct TextStream {
    FILE* raw = nullptr;
    int pending = -1;  // a byte read ahead after a CR
    bool ended = false;  // Ctrl-Z seen
};

ssize_t text_read(void* cookie, char* buffer, size_t size) {
    auto* t = static_cast<TextStream*>(cookie);
    size_t n = 0;
    while (n < size && !t->ended) {
        int c = t->pending >= 0 ? t->pending : std::getc(t->raw);
        t->pending = -1;
        if (c == EOF) break;
        if (c == kCtrlZ) {
            t->ended = true;
            break;
        }
        if (c == '\r') {
            const int next = std::getc(t->raw);
            if (next == '\n') {
                c = '\n';
            } else if (next != EOF) {
                t->pending = next;
            }
        }
        buffer[n++] = static_cast<char>(c);
    }
    if (n == 0 && std::ferror(t->raw)) return -1;
    return static_cast<ssize_t>(n);
}

ssize_t text_write(void* cookie, const char* buffer, size_t size) {
    auto* t = static_cast<TextStream*>(cookie);
    std::array<char, 512> out{};
    size_t used = 0;
    for (size_t i = 0; i < size; ++i) {
        if (buffer[i] == '\n') out[used++] = '\r';
        out[used++] = buffer[i];
        if (used + 2 > out.size() || i + 1 == size) {
            if (std::fwrite(out.data(), 1, used, t->raw) != used) return 0;
            used = 0;
        }
    }
    if (std::fflush(t->raw) != 0) return 0;
    return static_cast<ssize_t>(size);
}

int text_seek(void* cookie, off64_t* offset, int whence) {
    auto* t = static_cast<TextStream*>(cookie);
    off64_t target = *offset;
    if (whence == SEEK_CUR) {
        // The byte read ahead is not yet consumed.
        target += ftello(t->raw) - (t->pending >= 0 ? 1 : 0);
        whence = SEEK_SET;
    }
    if (fseeko(t->raw, target, whence) != 0) return -1;
    t->pending = -1;
    t->ended = false;
    *offset = ftello(t->raw);
    return 0;
}

int text_close(void* cookie) {
    auto* t = static_cast<TextStream*>(cookie);
    forget_cookie_stream(t->raw);
    const int result = std::fclose(t->raw);
    delete t;
    return result;
}

// --- drive C: with a limited room ------------------------------------------

struct RoomStream {
    FILE* raw = nullptr;
    bool appending = false;
};

ssize_t room_read(void* cookie, char* buffer, size_t size) {
    auto* r = static_cast<RoomStream*>(cookie);
    const size_t n = std::fread(buffer, 1, size, r->raw);
    return n == 0 && std::ferror(r->raw) ? -1 : static_cast<ssize_t>(n);
}

// Writes what the room left allows; the bytes beyond the file's end use it up.
ssize_t room_write(void* cookie, const char* buffer, size_t size) {
    auto* r = static_cast<RoomStream*>(cookie);
    if (dos().before_write) dos().before_write();
    struct stat st {};
    if (fstat(fileno(r->raw), &st) != 0) return -1;
    const int64_t end = st.st_size;
    const int64_t at = r->appending ? end : static_cast<int64_t>(ftello(r->raw));
    if (at < 0) return -1;
    int64_t& room = dos().drive_c_room_bytes;
    int64_t& left = dos().drive_c_write_bytes_left;
    const int64_t reach = room < 0 ? INT64_MAX : std::max(end, at) + room;
    int64_t allowed = std::clamp<int64_t>(reach - at, 0, static_cast<int64_t>(size));
    if (left >= 0) allowed = std::min(allowed, left);
    const auto fits = static_cast<size_t>(allowed);
    const size_t written = fits == 0 ? 0 : std::fwrite(buffer, 1, fits, r->raw);
    if (room >= 0) room -= std::max<int64_t>(0, at + static_cast<int64_t>(written) - end);
    if (left >= 0) left -= static_cast<int64_t>(written);
    // Fewer bytes than asked mark the stream's error; not -1, which the C
    // library's buffered writes take for a count.
    if (written < size) errno = left == 0 ? EIO : ENOSPC;
    return static_cast<ssize_t>(written);
}

int room_seek(void* cookie, off64_t* offset, int whence) {
    auto* r = static_cast<RoomStream*>(cookie);
    if (fseeko(r->raw, *offset, whence) != 0) return -1;
    *offset = ftello(r->raw);
    return 0;
}

int room_close(void* cookie) {
    auto* r = static_cast<RoomStream*>(cookie);
    forget_cookie_stream(r->raw);
    const int result = std::fclose(r->raw);
    delete r;
    return result;
}

FILE* room_stream(FILE* raw, const char* mode);

// A host stream whose writes go through drive C:'s room count; the stream
// itself is closed when none can be made.
FILE* room_stream(FILE* raw, const char* mode) {
    if (raw == nullptr) return nullptr;
    std::setvbuf(raw, nullptr, _IONBF, 0);  // positions and sizes as the room sees them
    auto* r = new (std::nothrow) RoomStream{raw, mode[0] == 'a'};
    if (r == nullptr) {
        std::fclose(raw);
        return nullptr;
    }
    const cookie_io_functions_t functions{room_read, room_write, room_seek, room_close};
    std::string cookie_mode(1, mode[0]);
    if (std::string_view(mode).find('+') != std::string_view::npos) cookie_mode += '+';
    FILE* stream = fopencookie(r, cookie_mode.c_str(), functions);
    if (stream == nullptr) {
        std::fclose(raw);
        delete r;
    } else {
        note_cookie_stream(stream, raw);
    }
    return stream;
}

// A text stream of our own over a binary one (its own, closed with it).
FILE* text_stream(FILE* raw, char kind) {
    if (raw == nullptr) return nullptr;
    auto* t = new (std::nothrow) TextStream{raw};
    if (t == nullptr) {
        std::fclose(raw);
        return nullptr;
    }
    const cookie_io_functions_t functions{text_read, text_write, text_seek, text_close};
    const char cookie_mode[2] = {kind, '\0'};
    FILE* stream = fopencookie(t, cookie_mode, functions);
    if (stream == nullptr) {
        std::fclose(raw);
        delete t;
    } else {
        note_cookie_stream(stream, raw);
    }
    return stream;
}

struct OpenMode {
    bool ok = false;
    char kind = 'r';
    bool binary = false;
    bool update = false;
};

OpenMode parse_mode(std::string_view mode) {
    OpenMode m;
    if (mode.empty() || std::string_view("rwa").find(mode[0]) == std::string_view::npos) return m;
    m.kind = mode[0];
    bool text = false;
    for (char c : mode.substr(1)) {
        bool* flag = nullptr;
        if (c == 'b') flag = &m.binary;
        if (c == 't') flag = &text;
        if (c == '+') flag = &m.update;
        if (flag == nullptr || *flag) return m;  // unknown or repeated letter
        *flag = true;
    }
    // Text update streams are not offered: no caller reads and writes text.
    m.ok = !(m.binary && text) && (m.binary || !m.update);
    return m;
}

// The C library's mode of the host stream under a stream of this mode.
std::array<char, 4> raw_mode_of(const OpenMode& m) {
    if (!m.binary) return {m.kind, 'b', '\0', '\0'};
    return {m.kind, m.update ? '+' : 'b', m.update ? 'b' : '\0', '\0'};
}

// The host file opened with the C library's mode (the disk's call). The
// printer's spool may be a device; every other file is a plain file
// (open_plain_file).
FILE* open_raw(const fs::path& host, const OpenMode& m, bool plain_only) {
    const std::array<char, 4> mode = raw_mode_of(m);
    if (!plain_only) return std::fopen(host.c_str(), mode.data());
    const bool reads_only = m.kind == 'r' && !m.update;
    // A file read ahead of a show's start, unchanged since: its bytes as read.
    if (reads_only && preloaded_file_missing(host)) {
        errno = ENOENT;
        return nullptr;
    }
    FILE* raw = reads_only ? open_preloaded_file(host) : nullptr;
    if (raw == nullptr) raw = open_plain_file(host, mode.data());
    if (raw != nullptr && reads_only) note_start_file(host);
    return raw;
}

// The layers of our own over a host stream opened with raw_mode_of(m): on
// drive C: with a limited room every write goes through the room's count;
// then the text mode. Made on the console's thread,
// whose table of streams they enter.
FILE* layered_stream(FILE* raw, const OpenMode& m, bool limited_room) {
    FILE* stream = limited_room ? room_stream(raw, raw_mode_of(m).data()) : raw;
    return m.binary ? stream : text_stream(stream, m.kind);
}

FILE* open_stream(const fs::path& host, const OpenMode& m, bool limited_room = false, bool plain_only = true) {
    return layered_stream(open_raw(host, m, plain_only), m, limited_room);
}

// --- directory search -----------------------------------------------------

// The blank-padded 8 + 3 form of a name or a pattern; "*" fills the rest of
// its field with '?'.
std::array<char, 11> fcb_form(std::string_view name) {
    std::array<char, 11> out{};
    out.fill(' ');
    if (name == "." || name == "..") {
        for (size_t i = 0; i < name.size(); ++i) out[i] = '.';
        return out;
    }
    size_t i = 0;
    auto fill_field = [&](size_t first, size_t length) {
        size_t pos = first;
        for (; i < name.size() && name[i] != '.'; ++i) {
            if (name[i] == '*') {
                while (pos < first + length) out[pos++] = '?';
            } else if (pos < first + length) {
                out[pos++] = upper(name[i]);
            }
        }
    };
    fill_field(0, 8);
    if (i < name.size()) ++i;  // the dot
    fill_field(8, 3);
    return out;
}

bool fcb_match(const std::array<char, 11>& pattern, const std::array<char, 11>& name) {
    for (size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] != '?' && pattern[i] != name[i]) return false;
    }
    return true;
}

void pack_time(time_t modified, uint16_t& dos_time, uint16_t& dos_date) {
    std::tm local{};
    if (localtime_r(&modified, &local) == nullptr || local.tm_year < 80) {
        dos_time = 0;
        dos_date = (1 << 5) | 1;  // 1 January 1980, the earliest DOS date
        return;
    }
    const int year = std::min(local.tm_year + 1900, 2107);
    dos_time = static_cast<uint16_t>((local.tm_hour << 11) | (local.tm_min << 5) | (local.tm_sec / 2));
    dos_date = static_cast<uint16_t>(((year - 1980) << 9) | ((local.tm_mon + 1) << 5) | local.tm_mday);
}

bool eligible(const struct stat& st, uint8_t search_attrib) {
    if (S_ISREG(st.st_mode)) return true;
    return S_ISDIR(st.st_mode) && (search_attrib & kDosAttrDirectory) != 0;
}

void fill_found(DosFindData* find, std::string_view name, const struct stat& st) {
    const bool directory = S_ISDIR(st.st_mode);
    find->attrib = directory ? kDosAttrDirectory : kDosAttrArchive;
    if ((st.st_mode & S_IWUSR) == 0) find->attrib |= kDosAttrReadOnly;
    find->size_bytes = directory ? 0 : static_cast<uint64_t>(st.st_size);
    pack_time(st.st_mtime, find->time, find->date);
    find->name.fill('\0');
    for (size_t i = 0; i < name.size() && i + 1 < find->name.size(); ++i) find->name[i] = name[i];
}

bool find_dot_entry(DosFindData* find) {
    while (find->dot_entries_done < 2) {
        const std::string_view name = find->dot_entries_done == 0 ? "." : "..";
        ++find->dot_entries_done;
        if (!find->in_subdirectory || (find->search_attrib & kDosAttrDirectory) == 0) continue;
        if (!fcb_match(find->pattern, fcb_form(name))) continue;
        const fs::path dir = name == "." ? find->directory : find->directory.parent_path();
        struct stat st {};
        if (::stat(dir.c_str(), &st) != 0) continue;
        fill_found(find, name, st);
        return true;
    }
    return false;
}

}  // namespace

std::string DosFiles::printer_output() const {
    std::string out;
    if (printer_spool.empty()) return out;
    FILE* f = std::fopen(printer_spool.c_str(), "rb");
    if (f == nullptr) return out;
    std::array<char, 4096> chunk{};
    size_t n = 0;
    while ((n = std::fread(chunk.data(), 1, chunk.size(), f)) > 0) out.append(chunk.data(), n);
    std::fclose(f);
    return out;
}

fs::path to_host_path(std::string_view dos_path) {
    if (is_printer_path(dos_path)) return {};
    // The name found (its folder read where its spelling differs): the disk's call.
    fs::path host;
    auto find = [&] {
        const Resolved r = resolve(dos_path);
        if (r.ok) host = r.host;
        return 0;
    };
    wait_for_disk_call(find);
    return host;
}

bool dos_path_allowed(std::string_view dos_path) {
    std::string_view last;
    return !is_printer_path(dos_path) && spelled_as_given(dos_path, last).ok;
}

bool is_printer_path(std::string_view dos_path) {
    std::string_view name = split_drive(dos_path).rest;
    const size_t separator = name.find_last_of("\\/");
    if (separator != std::string_view::npos) name.remove_prefix(separator + 1);
    if (!name.empty() && name.back() == ':') name.remove_suffix(1);
    name = name.substr(0, name.find('.'));
    return equal_ignoring_case(name, "PRN");
}

bool is_dos_device_name(std::string_view name) {
    static constexpr std::string_view kDevices[] = {
        "CON",  "PRN",  "AUX",  "NUL",  "CLOCK$", "COM1", "COM2", "COM3", "COM4", "COM5", "COM6", "COM7",
        "COM8", "COM9", "LPT1", "LPT2", "LPT3",   "LPT4", "LPT5", "LPT6", "LPT7", "LPT8", "LPT9",
    };
    name = name.substr(0, name.find('.'));
    return std::any_of(std::begin(kDevices), std::end(kDevices),
                       [name](std::string_view device) { return equal_ignoring_case(name, device); });
}

namespace {

// The binary's path below the C: root as the host spells it; empty when it
// lies outside.
fs::path below_drive_c(const fs::path& host_binary) {
    const fs::path& root = dos().drive_c_root;
    if (root.empty() || host_binary.empty()) return {};
    const auto inside = [](const fs::path& relative) {
        return !relative.empty() && *relative.begin() != ".." && relative != ".";
    };
    // As spelled first (a binary below the root as given needs no look at
    // their folders), else as the host resolves their links.
    std::error_code error;
    fs::path relative = fs::absolute(host_binary, error).lexically_normal().lexically_relative(
        fs::absolute(root, error).lexically_normal());
    if (!error && inside(relative)) return relative;
    error.clear();
    const fs::path binary = fs::weakly_canonical(fs::absolute(host_binary, error), error);
    if (error) return {};
    const fs::path base = fs::weakly_canonical(fs::absolute(root, error), error);
    if (error) return {};
    relative = binary.lexically_relative(base);
    return inside(relative) ? relative : fs::path();
}

}  // namespace

fs::path dos_program_folder(const fs::path& host_binary) { return below_drive_c(host_binary).parent_path(); }

std::string dos_program_path(const fs::path& host_binary) {
    const fs::path relative = below_drive_c(host_binary);
    if (relative.empty()) return {};
    std::string out = "C:";
    for (const fs::path& component : relative) {
        out += '\\';
        for (char c : component.string()) out += upper(c);
    }
    if (!relative.filename().has_extension()) out += ".EXE";
    return out;
}

FILE* dos_fopen(const char* path, const char* mode) {
    if (path == nullptr || mode == nullptr) return nullptr;
    const OpenMode m = parse_mode(mode);
    if (!m.ok) return nullptr;
    if (is_printer_path(path)) {
        const fs::path& spool = dos().printer_spool;
        if (m.kind == 'r' || m.update || spool.empty()) return nullptr;
        OpenMode append = m;
        append.kind = 'a';
        return open_stream(spool, append, false, false);
    }
    const bool writes = m.kind != 'r' || m.update;
    // The disk's call: the name found (which may read its folders) and the
    // host file opened; the layers of our own are made here.
    Resolved r;
    FILE* raw = nullptr;
    auto open = [&] {
        r = resolve(path);
        if (!r.ok) return -1;
        if (r.drive == 'A' && dos().floppy_write_protected && writes) return -1;
        if (read_only_drive(r.drive) && writes) return -1;
        raw = open_raw(r.host, m, true);
        return raw != nullptr ? 0 : -1;
    };
    if (wait_for_disk_call(open) != 0) return nullptr;
    const bool limited = dos().drive_c_room_bytes >= 0 || dos().drive_c_write_bytes_left >= 0;
    FILE* stream = layered_stream(raw, m, writes && r.drive == 'C' && limited);
    if (stream != nullptr && m.kind != 'r' && !m.update) note_name_change(r.host);
    return stream;
}

FILE* dos_open_in_place(const char* path, DosInPlaceRefusal* refusal) {
    DosInPlaceRefusal none = DosInPlaceRefusal::none;
    DosInPlaceRefusal& why = refusal != nullptr ? *refusal : none;
    why = DosInPlaceRefusal::failed;
    if (path == nullptr || is_printer_path(path)) return nullptr;
    const char drive = split_drive(path).drive;
    if (drive == 'A' && dos().floppy_write_protected) return nullptr;
    if (read_only_drive(drive)) return nullptr;
    // The disk's call: the name resolved and its own entry, a link at it not
    // followed (one leading nowhere, to itself or to a file outside alike),
    // looked at before the open, so that no device or FIFO is opened, and
    // checked again once open; a descriptor only for a plain file.
    auto open_file = [&] {
        const Resolved r = resolve(path);
        if (!r.ok || r.depth == 0) return -1;
        struct stat st {};
        if (::lstat(r.host.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
            why = S_ISLNK(st.st_mode) ? DosInPlaceRefusal::link : DosInPlaceRefusal::not_plain;
            return -1;
        }
        const int descriptor = ::open(r.host.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (descriptor < 0) {
            why = errno == ELOOP ? DosInPlaceRefusal::link : errno == ENOENT ? DosInPlaceRefusal::missing : why;
            return -1;
        }
        const bool known = ::fstat(descriptor, &st) == 0;
        if (known && !S_ISREG(st.st_mode)) why = DosInPlaceRefusal::not_plain;
        if (known && S_ISREG(st.st_mode) && st.st_nlink > 1) why = DosInPlaceRefusal::other_link;
        const int flags = ::fcntl(descriptor, F_GETFL);
        const bool plain = known && S_ISREG(st.st_mode) && st.st_nlink == 1 && flags >= 0 &&
                           ::fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK) == 0;
        if (!plain) {
            ::close(descriptor);
            return -1;
        }
        return descriptor;
    };
    const int descriptor = wait_for_disk_call(open_file);
    if (descriptor < 0) return nullptr;
    FILE* raw = fdopen(descriptor, "r+b");
    if (raw == nullptr) {
        ::close(descriptor);
        return nullptr;
    }
    const bool limited = drive == 'C' && (dos().drive_c_room_bytes >= 0 || dos().drive_c_write_bytes_left >= 0);
    FILE* stream = limited ? room_stream(raw, "r+b") : raw;
    if (stream != nullptr) why = DosInPlaceRefusal::none;
    return stream;
}

FILE* dos_create_file(const char* path) {
    if (path == nullptr || is_printer_path(path)) return nullptr;
    const char drive = split_drive(path).drive;
    if (drive == 'A' && dos().floppy_write_protected) return nullptr;
    if (read_only_drive(drive)) return nullptr;
    // The disk's call: the name resolved, what held it removed, the file
    // made there exclusively, no link followed. The stream is made here.
    fs::path host;
    // Counted only when a file went from the name or came to it: a name
    // that held none and holds none still (its folder gone) keeps its count.
    bool name_changed = false;
    auto create = [&] {
        const Resolved r = resolve(path);
        if (!r.ok || r.depth == 0) return -1;
        host = r.host;
        std::error_code error;
        const fs::file_type held_by = fs::symlink_status(host, error).type();
        if (held_by == fs::file_type::regular || held_by == fs::file_type::symlink) {
            if (::unlink(host.c_str()) != 0) return -1;
            name_changed = true;
        } else if (held_by != fs::file_type::not_found) {
            return -1;
        }
        const int descriptor = ::open(host.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (descriptor >= 0) name_changed = true;
        return descriptor;
    };
    const int descriptor = wait_for_disk_call(create);
    if (name_changed) note_name_change(host);
    if (descriptor < 0) return nullptr;
    const int error = errno;
    FILE* raw = fdopen(descriptor, "wb");
    if (raw == nullptr) {
        ::close(descriptor);
        errno = error;
        return nullptr;
    }
    const bool limited = drive == 'C' && (dos().drive_c_room_bytes >= 0 || dos().drive_c_write_bytes_left >= 0);
    return limited ? room_stream(raw, "wb") : raw;
}

size_t dos_fwrite(const void* bytes, size_t count, FILE* file) {
    if (file == nullptr || count == 0) return 0;
    size_t written = 0;
    auto write = [&] {
        written = std::fwrite(bytes, 1, count, file);
        return 0;
    };
    wait_for_disk_call(write);
    return written;
}

int dos_fclose(FILE* file) {
    if (file == nullptr) return EOF;
    // The table of streams changes on the console's thread only: the layers
    // leave it here, and the close finds them gone.
    FILE* layer = file;
    for (int depth = 0; depth < 2; ++depth) {
        FILE* raw = raw_stream_of(layer);
        if (raw == nullptr) break;
        forget_cookie_stream(raw);
        layer = raw;
    }
    auto close = [file] { return std::fclose(file); };
    return wait_for_disk_call(close);
}

namespace {

// The search's next entry: the dot entries, then the names read at its
// start, each looked at now (a name gone since is passed over).
bool next_entry(DosFindData* find) {
    if (find_dot_entry(find)) return true;
    while (find->next_name < find->names.size()) {
        const std::string& name = find->names[find->next_name++];
        struct stat st {};
        if (::stat((find->directory / name).c_str(), &st) != 0 || !eligible(st, find->search_attrib)) continue;
        fill_found(find, name, st);
        return true;
    }
    return false;
}

}  // namespace

bool dos_findfirst(const char* path, DosFindData* find, uint8_t attrib) {
    if (path == nullptr || find == nullptr) return false;
    *find = DosFindData{};
    const std::string_view p(path);
    const size_t separator = p.find_last_of("\\/");
    const size_t drive_length = split_drive(p).rest.size() == p.size() ? 0 : 2;
    const size_t split = separator == std::string_view::npos ? drive_length : separator;
    const std::string_view directory = p.substr(0, split);
    const std::string_view pattern = p.substr(separator == std::string_view::npos ? split : split + 1);
    if (pattern.empty()) return false;
    for (char c : pattern) {
        if (c != '*' && c != '?' && c != '.' && !allowed_in_name(c)) return false;
    }
    // The disk's call: the folder found, one look through it for the whole
    // search, and its first entry.
    auto first = [&] {
        const Resolved r = resolve(directory);
        std::error_code error;
        if (!r.ok || !fs::is_directory(r.host, error)) return -1;
        find->directory = r.host;
        find->in_subdirectory = r.depth > 0;
        find->pattern = fcb_form(pattern);
        find->search_attrib = attrib;
        for_each_entry_name(find->directory, [find](std::string_view name) {
            if (fits_8_3(name) && fcb_match(find->pattern, fcb_form(name))) find->names.emplace_back(name);
            return true;
        });
        std::sort(find->names.begin(), find->names.end());
        return next_entry(find) ? 0 : -1;
    };
    return wait_for_disk_call(first) == 0;
}

bool dos_findnext(DosFindData* find) {
    if (find == nullptr || find->directory.empty()) return false;
    auto next = [find] { return next_entry(find) ? 0 : -1; };
    return wait_for_disk_call(next) == 0;
}

namespace {

// dos_case_twins' look, into twins.
void case_twins(const char* folder, const std::vector<std::string>& patterns, const std::vector<std::string>& spellings,
                std::vector<DosCaseTwin>& twins) {
    const Resolved r = resolve(folder);
    std::error_code error;
    if (!r.ok || !fs::is_directory(r.host, error)) return;
    std::vector<std::array<char, 11>> forms;
    for (const std::string& pattern : patterns) forms.push_back(fcb_form(pattern));
    // The names the patterns match, sorted without regard to case, so that
    // the spellings of one name lie side by side, each in byte order.
    std::vector<std::string> names;
    for_each_entry_name(r.host, [&](std::string_view name) {
        if (!fits_8_3(name)) return true;
        const std::array<char, 11> form = fcb_form(name);
        if (std::any_of(forms.begin(), forms.end(), [&](const auto& p) { return fcb_match(p, form); })) {
            names.emplace_back(name);
        }
        return true;
    });
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        const std::string upper_a = in_capitals(a);
        const std::string upper_b = in_capitals(b);
        return upper_a != upper_b ? upper_a < upper_b : a < b;
    });
    for (size_t first = 0; first < names.size();) {
        size_t end = first + 1;
        while (end < names.size() && equal_ignoring_case(names[end], names[first])) ++end;
        if (end - first > 1) {
            // The one a lookup takes stays: spelled as the console spells it, else the first.
            size_t kept = first;
            for (size_t i = first; i < end; ++i) {
                if (std::find(spellings.begin(), spellings.end(), names[i]) != spellings.end()) kept = i;
            }
            struct stat kept_entry {};
            const bool kept_plain = ::lstat((r.host / names[kept]).c_str(), &kept_entry) == 0 && S_ISREG(kept_entry.st_mode);
            for (size_t i = first; i < end; ++i) {
                if (i == kept) continue;
                struct stat twin_entry {};
                const bool same = kept_plain && ::lstat((r.host / names[i]).c_str(), &twin_entry) == 0 &&
                                  S_ISREG(twin_entry.st_mode) && twin_entry.st_dev == kept_entry.st_dev &&
                                  twin_entry.st_ino == kept_entry.st_ino;
                twins.push_back({std::string(folder) + "\\" + names[i], std::string(folder) + "\\" + names[kept], same});
            }
        }
        first = end;
    }
    std::sort(twins.begin(), twins.end(), [](const DosCaseTwin& a, const DosCaseTwin& b) { return a.path < b.path; });
}

}  // namespace

std::vector<DosCaseTwin> dos_case_twins(const char* folder, const std::vector<std::string>& patterns,
                                        const std::vector<std::string>& spellings) {
    std::vector<DosCaseTwin> twins;
    if (folder == nullptr) return twins;
    // The folder found, read and its twins looked at: the disk's call.
    auto look = [&] {
        case_twins(folder, patterns, spellings, twins);
        return 0;
    };
    wait_for_disk_call(look);
    return twins;
}

bool dos_remove(const char* path) {
    if (path == nullptr || read_only_drive(split_drive(path).drive)) return false;
    fs::path host;
    auto remove = [&] {
        host = to_host_path(path);
        std::error_code error;
        // A link goes itself, whatever it leads to (a folder, nothing); what it leads to stays.
        const fs::file_type type = host.empty() ? fs::file_type::none : fs::symlink_status(host, error).type();
        if (type != fs::file_type::regular && type != fs::file_type::symlink) return -1;
        return ::unlink(host.c_str());
    };
    if (wait_for_disk_call(remove) != 0) return false;
    note_name_change(host);
    return true;
}

uint64_t dos_name_changes(const char* path) {
    if (path == nullptr) return 0;
    // The host name a look would find differs from the spelling only in
    // case, which the count's slot does not see.
    std::string_view last;
    const Resolved r = spelled_as_given(path, last);
    if (!r.ok) return 0;
    return name_change_count(r.host);
}

namespace {

// The two files of a rename: both below the root of the same drive, neither
// the printer. False when they are not.
bool resolve_rename(const char* old_path, const char* new_path, Resolved& from, Resolved& to) {
    if (old_path == nullptr || new_path == nullptr) return false;
    if (is_printer_path(old_path) || is_printer_path(new_path)) return false;
    from = resolve(old_path);
    to = resolve(new_path);
    return from.ok && to.ok && from.depth > 0 && to.depth > 0 && from.drive == to.drive && !read_only_drive(from.drive);
}

}  // namespace

bool dos_rename(const char* old_path, const char* new_path) {
    if (old_path == nullptr || read_only_drive(split_drive(old_path).drive)) return false;
    Resolved from;
    Resolved to;
    auto rename = [&] {
        if (!resolve_rename(old_path, new_path, from, to)) return -1;
        std::error_code error;
        const auto taken = [&error](const fs::path& host) { return fs::exists(fs::symlink_status(host, error)); };
        if (!taken(from.host) || taken(to.host)) return -1;
        return std::rename(from.host.c_str(), to.host.c_str());
    };
    if (wait_for_disk_call(rename) != 0) return false;
    note_name_change(from.host);
    note_name_change(to.host);
    return true;
}

namespace {

// A stream's layers down to the host file, outermost first: a text or room
// stream has no descriptor; the host stream under it (itself a room stream
// under a text one) is flushed and synced. Looked up on the console's
// thread (the table changes with each open and close), flushed and synced
// in one call for the disk.
struct CommitCall {
    std::array<FILE*, 3> layers{};
    size_t count = 0;
};

int flush_and_sync(void* context) {
    const auto& c = *static_cast<const CommitCall*>(context);
    for (size_t i = 0; i < c.count; ++i) {
        if (std::fflush(c.layers[i]) != 0) return -1;
    }
    const int descriptor = fileno(c.layers[c.count - 1]);
    return descriptor < 0 ? -1 : fsync(descriptor);
}

}  // namespace

bool dos_commit(FILE* file) {
    if (file == nullptr) return false;
    CommitCall c;
    c.layers[c.count++] = file;
    for (int depth = 0; fileno(file) < 0 && depth < 2; ++depth) {
        file = raw_stream_of(file);
        if (file == nullptr) break;  // the layers found are flushed; no descriptor: not committed
        c.layers[c.count++] = file;
    }
    if (wait_for_disk(&flush_and_sync, &c) != 0) return false;
    ++dos().files_committed;
    return true;
}

namespace {

int sync_host_directory(const char* directory_path) {
    const int directory = open(directory_path, O_RDONLY | O_DIRECTORY);
    if (directory < 0) return -1;
    const int synced = fsync(directory);
    const int error = errno;
    close(directory);
    errno = error;
    return synced;
}


DosReplaceError error_of_errno(int error_number) {
    switch (error_number) {
        case EISDIR:
        case ENOTEMPTY:
        case EEXIST: return DosReplaceError::folder;
        case EACCES:
        case EPERM:
        case EROFS: return DosReplaceError::refused;
        default: return DosReplaceError::disk_error;
    }
}

// The test side's fault, checked before each replacement: true when this
// one is to fail; a stop ends the program here.
bool replace_fault_due() {
    DosFiles& files = dos();
    if (files.replace_fault == DosReplaceFault::none) return false;
    if (files.replaces_before_fault > 0) {
        --files.replaces_before_fault;
        return false;
    }
    if (files.replace_fault == DosReplaceFault::stop) exit_program(kDosProgramStopCode);
    return true;
}

// The test side's folder commit faults: true when this commit is to fail.
bool directory_commit_fault_due() {
    DosFiles& files = dos();
    if (files.directory_commit_fails) return true;
    if (files.directory_commits_before_fault < 0) return false;
    if (files.directory_commits_before_fault-- > 0) return false;
    return true;
}

bool refuse_replace(DosReplaceError* error, DosReplaceError reason) {
    if (error != nullptr) *error = reason;
    return false;
}

// A replacement's rename and then the commit of the folder holding the new
// name, which is only safe once that folder is on the disk: one call for
// the disk. A failed commit can't undo the rename: the replacement is made
// but not known to be on the disk.
struct ReplaceCall {
    const char* from = nullptr;
    const char* to = nullptr;
    const char* folder = nullptr;
    bool commit_folder = false;
    bool folder_synced = false;
};

int rename_and_sync_folder(void* context) {
    auto& c = *static_cast<ReplaceCall*>(context);
    if (std::rename(c.from, c.to) != 0) return -1;
    const int error = errno;
    c.folder_synced = c.commit_folder && sync_host_directory(c.folder) == 0;
    errno = error;
    return 0;
}

}  // namespace

bool dos_replace(const char* new_copy, const char* path, DosReplaceError* error) {
    if (error != nullptr) *error = DosReplaceError::none;
    Resolved from;
    Resolved to;
    // The names found and looked at in one call of the disk; the test
    // side's fault is met here before the rename's call.
    DosReplaceError refusal = DosReplaceError::none;
    auto look = [&] {
        std::error_code fs_error;
        if (!resolve_rename(new_copy, path, from, to)) {
            refusal = DosReplaceError::refused;
        } else if (fs::symlink_status(from.host, fs_error).type() != fs::file_type::regular) {
            // The new copy is a file of its own: a link there is no copy of the console's.
            refusal = DosReplaceError::no_copy;
        } else if (fs::is_directory(to.host, fs_error)) {
            refusal = DosReplaceError::folder;
        }
        return 0;
    };
    wait_for_disk_call(look);
    if (refusal != DosReplaceError::none) return refuse_replace(error, refusal);
    if (replace_fault_due()) return refuse_replace(error, DosReplaceError::disk_error);
    const fs::path folder = to.host.parent_path();
    ReplaceCall c{from.host.c_str(), to.host.c_str(), folder.c_str(), !directory_commit_fault_due()};
    if (wait_for_disk(&rename_and_sync_folder, &c) != 0) return refuse_replace(error, error_of_errno(errno));
    ++dos().files_replaced;
    note_name_change(from.host);
    note_name_change(to.host);
    note_start_file(to.host);  // made by a start (the library's index), read by the next
    if (!c.folder_synced) return refuse_replace(error, DosReplaceError::not_on_disk);
    ++dos().directories_committed;
    return true;
}

bool dos_commit_directory(const char* path) {
    if (path == nullptr || is_printer_path(path) || directory_commit_fault_due()) return false;
    // The folder found (its name matched, which may read its parent) and
    // committed: the disk's call.
    auto commit = [path] {
        const Resolved r = resolve(path);
        std::error_code error;
        if (!r.ok || !fs::is_directory(r.host, error)) return -1;
        return sync_host_directory(r.host.c_str());
    };
    if (wait_for_disk_call(commit) != 0) return false;
    ++dos().directories_committed;
    return true;
}

bool dos_mkdir(const char* path) {
    if (path == nullptr || is_printer_path(path) || read_only_drive(split_drive(path).drive)) return false;
    // The name found and the folder made: the disk's call.
    auto make = [path] {
        const Resolved r = resolve(path);
        std::error_code error;
        return r.ok && r.depth > 0 && fs::create_directory(r.host, error) ? 0 : -1;
    };
    return wait_for_disk_call(make) == 0;
}

bool dos_rmdir(const char* path) {
    if (path == nullptr || is_printer_path(path) || read_only_drive(split_drive(path).drive)) return false;
    auto remove = [path] {
        const Resolved r = resolve(path);
        std::error_code error;
        if (!r.ok || r.depth == 0 || !fs::is_directory(r.host, error)) return -1;
        return fs::remove(r.host, error) ? 0 : -1;
    };
    return wait_for_disk_call(remove) == 0;
}

bool dos_exists(const char* path) { return dos_entry_kind(path) != DosEntryKind::none; }

namespace {

// The status of what a DOS path names, looked at in the disk's call.
fs::file_type entry_type(const char* path, bool follow_link) {
    fs::file_type type = fs::file_type::none;
    auto look = [&] {
        const fs::path host = to_host_path(path);
        std::error_code error;
        if (!host.empty()) type = (follow_link ? fs::status(host, error) : fs::symlink_status(host, error)).type();
        return 0;
    };
    wait_for_disk_call(look);
    return type;
}

}  // namespace

DosEntryKind dos_entry_kind(const char* path, bool follow_link) {
    if (path == nullptr) return DosEntryKind::none;
    switch (entry_type(path, follow_link)) {
        case fs::file_type::not_found:
        case fs::file_type::none: return DosEntryKind::none;
        case fs::file_type::regular: return DosEntryKind::file;
        case fs::file_type::directory: return DosEntryKind::directory;
        case fs::file_type::symlink: return DosEntryKind::link;
        case fs::file_type::fifo: return DosEntryKind::fifo;
        case fs::file_type::socket: return DosEntryKind::socket;
        case fs::file_type::block:
        case fs::file_type::character: return DosEntryKind::device;
        default: return DosEntryKind::other;
    }
}

DosFileIdentity dos_file_identity(const char* path) {
    DosFileIdentity identity;
    if (path == nullptr) return identity;
    struct stat st {};
    auto look = [&] {
        const fs::path host = to_host_path(path);
        return host.empty() ? -1 : ::lstat(host.c_str(), &st);
    };
    if (wait_for_disk_call(look) != 0) return identity;
    identity.device = static_cast<uint64_t>(st.st_dev);
    identity.file_number = static_cast<uint64_t>(st.st_ino);
    identity.size_bytes = static_cast<uint64_t>(st.st_size);
    identity.changed_ns = static_cast<int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
    identity.status_changed_ns = static_cast<int64_t>(st.st_ctim.tv_sec) * 1'000'000'000 + st.st_ctim.tv_nsec;
    return identity;
}

uint32_t dos_link_count(const char* path) {
    if (path == nullptr) return 0;
    struct stat st {};
    auto look = [&] {
        const fs::path host = to_host_path(path);
        return host.empty() ? -1 : ::lstat(host.c_str(), &st);
    };
    if (wait_for_disk_call(look) != 0) return 0;
    return static_cast<uint32_t>(st.st_nlink);
}

namespace {

bool within_folder(const char* folder, const char* path) {
    const Resolved base = resolve(folder);
    const Resolved entry = resolve(path);
    if (!base.ok || !entry.ok || base.drive != entry.drive) return false;
    // The entry's components past the folder's, each looked at without
    // following a link.
    auto at = entry.host.begin();
    for (auto it = base.host.begin(); it != base.host.end(); ++it, ++at) {
        if (at == entry.host.end() || *at != *it) return false;
    }
    if (at == entry.host.end()) return false;  // the folder itself
    fs::path walked = base.host;
    for (; at != entry.host.end(); ++at) {
        walked /= *at;
        std::error_code error;
        const fs::file_type type = fs::symlink_status(walked, error).type();
        if (type == fs::file_type::symlink) return false;
        if (type == fs::file_type::not_found) return true;  // nothing below a missing name
    }
    return true;
}

}  // namespace

bool dos_within_folder(const char* folder, const char* path) {
    if (folder == nullptr || path == nullptr || is_printer_path(folder) || is_printer_path(path)) return false;
    auto look = [folder, path] { return within_folder(folder, path) ? 0 : -1; };
    return wait_for_disk_call(look) == 0;
}

bool dos_setfileattr(const char* path, uint8_t attrib) {
    (void)attrib;  // hidden and system files are plain files on the host
    return dos_exists(path);
}

DosCreateResult dos_create_new(const char* path) {
    if (path == nullptr) return DosCreateResult::failed;
    const bool read_only = read_only_drive(split_drive(path).drive);
    fs::path host;
    DosCreateResult result = DosCreateResult::failed;
    auto create = [&] {
        host = to_host_path(path);
        std::error_code error;
        if (host.empty() || fs::is_directory(host, error)) return -1;
        if (read_only) {
            if (fs::exists(host, error)) result = DosCreateResult::exists;
            return -1;
        }
        const int fd = ::open(host.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
        if (fd < 0) {
            if (errno == EEXIST) result = DosCreateResult::exists;
            return -1;
        }
        const int closed = ::close(fd);
        result = DosCreateResult::created;
        return closed;
    };
    wait_for_disk_call(create);
    if (result == DosCreateResult::created) note_name_change(host);
    return result;
}

namespace {

// The clusters of 512 bytes the floppy folder's entries take: a cluster for
// each folder below its root, and each file's bytes rounded up to whole
// clusters, looked at through every folder below it (a link is counted for
// what it leads to and never entered). Each folder's names are read with
// for_each_entry_name.
uint64_t clusters_used_below(const fs::path& root) {
    uint64_t used = 0;
    std::vector<fs::path> folders{root};
    while (!folders.empty()) {
        const fs::path folder = std::move(folders.back());
        folders.pop_back();
        for_each_entry_name(folder, [&](std::string_view name) {
            fs::path entry = folder / name;
            struct stat st {};
            if (::lstat(entry.c_str(), &st) != 0) return true;
            const bool followed = S_ISLNK(st.st_mode);
            if (followed && ::stat(entry.c_str(), &st) != 0) return true;
            if (S_ISDIR(st.st_mode)) {
                ++used;
                if (!followed) folders.push_back(std::move(entry));
            } else if (S_ISREG(st.st_mode)) {
                used += (static_cast<uint64_t>(st.st_size) + kFloppyBytesPerSector - 1) / kFloppyBytesPerSector;
            }
            return true;
        });
    }
    return used;
}

}  // namespace

bool dos_getdiskfree(uint8_t drive, DosDiskFree* free_space) {
    if (free_space == nullptr || drive != 1) return false;
    const fs::path root = dos().drive_a_root;
    if (root.empty()) return false;
    // The walk through the floppy's folders is the disk's call.
    uint64_t used_clusters = 0;
    auto walk = [&] {
        std::error_code error;
        if (!fs::is_directory(root, error)) return -1;
        used_clusters = clusters_used_below(root);
        return 0;
    };
    if (wait_for_disk_call(walk) != 0) return false;
    const uint64_t total = std::min<uint64_t>(dos().floppy_capacity_bytes / kFloppyBytesPerSector, UINT16_MAX);
    free_space->total_clusters = static_cast<uint16_t>(total);
    free_space->avail_clusters = static_cast<uint16_t>(total > used_clusters ? total - used_clusters : 0);
    free_space->sectors_per_cluster = 1;
    free_space->bytes_per_sector = kFloppyBytesPerSector;
    return true;
}

bool printer_append(const void* bytes, size_t count) {
    const fs::path& spool = dos().printer_spool;
    if (spool.empty() || (bytes == nullptr && count > 0)) return false;
    FILE* f = std::fopen(spool.c_str(), "ab");
    if (f == nullptr) return false;
    const bool written = std::fwrite(bytes, 1, count, f) == count;
    return std::fclose(f) == 0 && written;
}

}  // namespace platform
