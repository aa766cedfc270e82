#include "platform/preloaded_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <set>

#include "platform/dos_files.h"
#include "platform/work_steps.h"

namespace platform {

namespace fs = std::filesystem;

namespace {

// What tells a file or folder from another and from itself changed.
struct Stamp {
    uint64_t device = 0;
    uint64_t number = 0;
    int64_t size_bytes = 0;
    int64_t modified_ns = 0;
    // The status change time, which no program can set back: a write in
    // place of the same size with its modification time put back shows here.
    int64_t changed_ns = 0;
    bool operator==(const Stamp&) const = default;
};

int64_t ns_of(const struct timespec& t) { return static_cast<int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec; }

Stamp stamp_of(const struct stat& st) {
    return Stamp{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino), static_cast<int64_t>(st.st_size),
                 ns_of(st.st_mtim), ns_of(st.st_ctim)};
}

struct HeldFile {
    Stamp stamp;
    std::shared_ptr<const std::string> bytes;
};

struct HeldFolder {
    Stamp stamp;
    std::vector<std::string> names;
};

std::map<std::string, HeldFile> held_files;      // by host path
std::map<std::string, HeldFolder> held_folders;  // by host path
bool serving = false;

// Noted on whatever thread makes the disk's call (the worker or the
// console's), hence the lock.
std::mutex noted_lock;
bool noting = false;
std::set<std::string> noted_files;
std::set<std::string> noted_folders;

// The stamp of what a host path names now (a link followed); false when
// nothing is there or it is not of the kind wanted.
bool stamp_now(const std::string& host, bool folder, Stamp& stamp) {
    struct stat st {};
    if (::stat(host.c_str(), &st) != 0) return false;
    if (folder ? !S_ISDIR(st.st_mode) : !S_ISREG(st.st_mode)) return false;
    stamp = stamp_of(st);
    return true;
}

// --- reading ahead (each a disk call) ----------------------------------------

// A folder's names and stamp; false when it cannot be listed or holds more
// names than are held for it.
bool list_folder(const std::string& host, HeldFolder& folder) {
    DIR* listing = ::opendir(host.c_str());
    if (listing == nullptr) return false;
    struct stat st {};
    bool ok = ::fstat(::dirfd(listing), &st) == 0 && S_ISDIR(st.st_mode);
    if (ok) folder.stamp = stamp_of(st);
    for (const dirent* entry = ::readdir(listing); ok && entry != nullptr; entry = ::readdir(listing)) {
        const std::string_view name(entry->d_name);
        if (name != "." && name != "..") folder.names.emplace_back(name);
        ok = folder.names.size() <= kPreloadMaxFolderNames;
    }
    ::closedir(listing);
    return ok;
}

// A plain file of at most max_bytes read whole with its stamp; false when
// it is no plain file, larger or unreadable. Only a plain file is opened (a
// device's open may act), and so that nothing can make the open wait.
bool read_file(const std::string& host, HeldFile& file, uint64_t max_bytes) {
    struct stat st {};
    if (::stat(host.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || static_cast<uint64_t>(st.st_size) > max_bytes) {
        return false;
    }
    const int descriptor = ::open(host.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (descriptor < 0) return false;
    bool ok = ::fstat(descriptor, &st) == 0 && S_ISREG(st.st_mode) && static_cast<uint64_t>(st.st_size) <= max_bytes;
    std::string bytes;
    if (ok) {
        file.stamp = stamp_of(st);
        bytes.resize(static_cast<size_t>(st.st_size));
        size_t got = 0;
        while (ok && got < bytes.size()) {
            const ssize_t n = ::read(descriptor, bytes.data() + got, bytes.size() - got);
            if (n < 0 && errno == EINTR) continue;
            ok = n > 0;
            if (ok) got += static_cast<size_t>(n);
        }
    }
    ::close(descriptor);
    if (!ok) return false;
    file.bytes = std::make_shared<const std::string>(std::move(bytes));
    return true;
}

// The plain files of a folder listed (a look at each name's status). A
// link is none: what it leads to, maybe outside the program directory, is
// read ahead only when a start read it (noted).
std::vector<std::string> plain_files_of(const std::string& host, const std::vector<std::string>& names) {
    std::vector<std::string> files;
    for (const std::string& name : names) {
        struct stat st {};
        const std::string path = (fs::path(host) / name).string();
        if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) files.push_back(path);
    }
    return files;
}

// --- the stream over bytes held -------------------------------------------------

struct HeldStream {
    std::shared_ptr<const std::string> bytes;
    size_t at = 0;
};

ssize_t held_read(void* cookie, char* buffer, size_t size) {
    auto* s = static_cast<HeldStream*>(cookie);
    if (s->at >= s->bytes->size()) return 0;
    const size_t n = std::min(size, s->bytes->size() - s->at);
    std::copy_n(s->bytes->data() + s->at, n, buffer);
    s->at += n;
    return static_cast<ssize_t>(n);
}

int held_seek(void* cookie, off64_t* offset, int whence) {
    auto* s = static_cast<HeldStream*>(cookie);
    off64_t base = 0;
    if (whence == SEEK_CUR) base = static_cast<off64_t>(s->at);
    if (whence == SEEK_END) base = static_cast<off64_t>(s->bytes->size());
    const off64_t target = base + *offset;
    if (target < 0) {
        errno = EINVAL;
        return -1;
    }
    s->at = static_cast<size_t>(target);
    *offset = target;
    return 0;
}

int held_close(void* cookie) {
    delete static_cast<HeldStream*>(cookie);
    return 0;
}

// The words a disk wait gives for a folder or a file it reads: its name after
// a backslash. Built by appending: GCC 12 at -O3 takes `"\\" + string` for an
// overlapping copy (-Wrestrict) that cannot happen.
std::string wait_words(const std::string& host) {
    std::string said = "\\";
    said += fs::path(host).filename().string();
    return said;
}

}  // namespace

void note_start_reads(bool on) {
    const std::lock_guard lock(noted_lock);
    if (on) {
        noted_files.clear();
        noted_folders.clear();
    }
    noting = on;
}

void note_start_file(const fs::path& host) {
    const std::lock_guard lock(noted_lock);
    if (noting) noted_files.insert(host.string());
}

void note_folder_looked_through(const fs::path& folder) {
    const std::lock_guard lock(noted_lock);
    if (noting) noted_folders.insert(folder.string());
}

size_t preload_start_files(const std::vector<std::string>& whole_folders,
                           const std::vector<std::string>& listed_folders) {
    drop_preloaded_files();
    std::set<std::string> noted;
    std::set<std::string> folders;
    {
        const std::lock_guard lock(noted_lock);
        noted = noted_files;
        folders = noted_folders;
    }
    std::set<std::string> whole;
    for (const std::vector<std::string>* given : {&whole_folders, &listed_folders}) {
        for (const std::string& dos_folder : *given) {
            const fs::path host = to_host_path(dos_folder);
            if (host.empty()) continue;
            if (given == &whole_folders) whole.insert(host.string());
            folders.insert(host.string());
        }
    }
    // One wait, said as such once it lasts, for the whole reading.
    const DiskWaitRun one_wait;
    std::set<std::string> others;  // the other plain files of the folders read whole
    for (const std::string& host : folders) {
        if (held_folders.size() >= kPreloadMaxFolders) break;
        HeldFolder folder;
        std::vector<std::string> plain;
        const std::string said = wait_words(host);  // the folder it reads
        const DiskFileNamed named(said.c_str());
        const bool read_whole = whole.count(host) != 0;
        auto look = [&] {
            if (!list_folder(host, folder)) return -1;
            if (read_whole) plain = plain_files_of(host, folder.names);
            return 0;
        };
        if (wait_for_disk_call(look) != 0) continue;
        for (std::string& file : plain) {
            if (noted.count(file) == 0) others.insert(std::move(file));
        }
        held_folders[host] = std::move(folder);
    }
    // The files the last start read first, then the others, while the bounds
    // allow: what is left is read from the disk as ever.
    uint64_t held_bytes = 0;
    for (const std::set<std::string>* files : {&noted, &others}) {
        for (const std::string& host : *files) {
            if (held_files.size() >= kPreloadMaxFiles || held_bytes >= kPreloadTotalMaxBytes) break;
            // The wait's words name the file being read.
            const std::string said = wait_words(host);
            const DiskFileNamed named(said.c_str());
            HeldFile file;
            const uint64_t most = std::min<uint64_t>(kPreloadFileMaxBytes, kPreloadTotalMaxBytes - held_bytes);
            auto read = [&] { return read_file(host, file, most) ? 0 : -1; };
            if (wait_for_disk_call(read) != 0) continue;
            held_bytes += file.bytes->size();
            held_files[host] = std::move(file);
        }
    }
    return held_files.size();
}

size_t preloaded_byte_count() {
    size_t bytes = 0;
    for (const auto& [host, file] : held_files) bytes += file.bytes->size();
    return bytes;
}

void serve_preloaded_files(bool on) { serving = on; }

void drop_preloaded_files() {
    serving = false;
    held_files.clear();
    held_folders.clear();
}

size_t preloaded_file_count() { return held_files.size(); }
size_t preloaded_folder_count() { return held_folders.size(); }
bool preloaded_file_held(const fs::path& host) { return held_files.count(host.string()) != 0; }

const std::vector<std::string>* preloaded_folder_names(const fs::path& folder) {
    if (!serving) return nullptr;
    const auto held = held_folders.find(folder.string());
    if (held == held_folders.end()) return nullptr;
    Stamp now;
    if (!stamp_now(held->first, true, now) || !(now == held->second.stamp)) return nullptr;
    return &held->second.names;
}

FILE* open_preloaded_file(const fs::path& host) {
    if (!serving) return nullptr;
    const auto held = held_files.find(host.string());
    if (held == held_files.end()) return nullptr;
    Stamp now;
    if (!stamp_now(held->first, false, now) || !(now == held->second.stamp)) return nullptr;
    auto* stream = new (std::nothrow) HeldStream{held->second.bytes};
    if (stream == nullptr) return nullptr;
    const cookie_io_functions_t functions{held_read, nullptr, held_seek, held_close};
    FILE* file = fopencookie(stream, "r", functions);
    if (file == nullptr) delete stream;
    return file;
}

bool preloaded_file_missing(const fs::path& host) {
    const std::vector<std::string>* names = preloaded_folder_names(host.parent_path());
    if (names == nullptr) return false;
    const std::string name = host.filename().string();
    return std::find(names->begin(), names->end(), name) == names->end();
}

void reset_preloaded_files() {
    drop_preloaded_files();
    const std::lock_guard lock(noted_lock);
    noting = false;
    noted_files.clear();
    noted_folders.clear();
}

}  // namespace platform
