// What the console's thread does to the disk between the disk worker's
// calls. The files of a folder the process holds open are looked at from
// the worker around each of its calls, each call slowed by a millisecond (a
// disk slow to open and close a file): they change only inside the worker's
// calls. A change between two of them (or before the first) is a file opened
// or closed on the console's thread, where a slow disk stands the stage; so
// is a look through a folder (the DOS layer's count of them) made there.
#pragma once

#include <dirent.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

#include "platform/machine.h"
#include "platform/work_steps.h"

namespace rig {

class OpenFilesWatch {
public:
    // Armed at once, or (armed false) from arm() or arm_when() on: until
    // then each call only notes what the next one is compared with.
    explicit OpenFilesWatch(const std::filesystem::path& folder, bool armed = true)
        : folder_(std::filesystem::weakly_canonical(folder).string()), armed_(armed) {
        last_ = open_files();
        last_looks_ = folder_looks();
        platform::set_disk_call_watch(&before_call, this);
        platform::set_disk_call_done_watch(&after_call, this);
    }
    ~OpenFilesWatch() { stop(); }
    OpenFilesWatch(const OpenFilesWatch&) = delete;
    OpenFilesWatch& operator=(const OpenFilesWatch&) = delete;

    void arm() { armed_ = true; }
    // Armed at the first call that begins once `ready` holds (asked on the
    // worker as each call begins, while the console's thread waits for it).
    void arm_when(std::function<bool()> ready) { ready_ = std::move(ready); }
    void stop() {
        platform::set_disk_call_watch(nullptr, nullptr);
        platform::set_disk_call_done_watch(nullptr, nullptr);
    }
    int calls() const { return calls_; }
    // Armed calls seen.
    int armed_calls() const { return armed_calls_; }
    // The first change seen between the worker's calls ("+fd 7 .../data/mem.dat",
    // "folder looked at"), empty for none.
    std::string changed_between() const { return changed_between_; }

private:
    static uint64_t folder_looks() { return platform::machine().dos.folder_looks; }

    std::set<std::string> open_files() const {
        std::set<std::string> files;
        DIR* fds = opendir("/proc/self/fd");
        if (fds == nullptr) return files;
        for (dirent* fd = readdir(fds); fd != nullptr; fd = readdir(fds)) {
            // Each entry is a link to what the descriptor holds, read
            // relative to the listed folder.
            std::array<char, 4096> target{};
            const ssize_t n = readlinkat(dirfd(fds), fd->d_name, target.data(), target.size() - 1);
            const std::string_view held(target.data(), n > 0 ? static_cast<size_t>(n) : 0);
            if (held.substr(0, folder_.size()) == folder_) {
                files.insert("fd " + std::string(fd->d_name) + " " + std::string(held));
            }
        }
        closedir(fds);
        return files;
    }
    static void before_call(void* self) {
        auto& watch = *static_cast<OpenFilesWatch*>(self);
        const std::set<std::string> now = watch.open_files();
        const uint64_t looks = folder_looks();
        if (!watch.armed_ && watch.ready_ && watch.ready_()) watch.armed_ = true;
        if (watch.armed_ && watch.changed_between_.empty()) {
            for (const std::string& f : now) {
                if (watch.last_.count(f) == 0) watch.changed_between_ += "+" + f + " ";
            }
            for (const std::string& f : watch.last_) {
                if (now.count(f) == 0) watch.changed_between_ += "-" + f + " ";
            }
            if (looks != watch.last_looks_) watch.changed_between_ += "folder looked at";
        }
        watch.last_ = now;
        watch.last_looks_ = looks;
        ++watch.calls_;
        if (watch.armed_) ++watch.armed_calls_;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    static void after_call(void* self) {
        auto& watch = *static_cast<OpenFilesWatch*>(self);
        watch.last_ = watch.open_files();
        watch.last_looks_ = folder_looks();
    }

    std::string folder_;
    std::atomic<bool> armed_;
    std::function<bool()> ready_;
    std::set<std::string> last_;
    uint64_t last_looks_ = 0;
    std::string changed_between_;
    std::atomic<int> calls_{0};
    std::atomic<int> armed_calls_{0};
};

}  // namespace rig
