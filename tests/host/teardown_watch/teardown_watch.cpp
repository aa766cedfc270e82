// Preloaded into the console program by the host's tests (LD_PRELOAD): when
// the process's exit tears the libraries down (their destructors), it notes
// in the file that BRAVINOX_TEARDOWN_NOTE names whether the window's thread
// still runs beside the teardown; a quick exit, which tears nothing down, is
// noted as such. Only system calls: the C++ library may be
// torn down already.
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace {

// A thread of this process named "window".
bool window_thread_runs() {
    DIR* tasks = ::opendir("/proc/self/task");
    if (tasks == nullptr) return false;
    bool found = false;
    while (const dirent* task = ::readdir(tasks)) {
        if (task->d_name[0] == '.') continue;
        // "/proc/self/task/<id>/comm"; no thread id comes near the room.
        static constexpr char kFolder[] = "/proc/self/task/";
        static constexpr char kFile[] = "/comm";
        char path[64] = {};
        const size_t id_length = std::strlen(task->d_name);
        if (sizeof kFolder - 1 + id_length + sizeof kFile > sizeof path) continue;
        std::memcpy(path, kFolder, sizeof kFolder - 1);
        std::memcpy(path + sizeof kFolder - 1, task->d_name, id_length);
        std::memcpy(path + sizeof kFolder - 1 + id_length, kFile, sizeof kFile);
        const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
        if (fd < 0) continue;
        char name[32] = {};
        const ssize_t length = ::read(fd, name, sizeof name - 1);
        ::close(fd);
        if (length > 0 && std::strcmp(name, "window\n") == 0) found = true;
    }
    ::closedir(tasks);
    return found;
}

void note(const char* text) {
    const char* note = std::getenv("BRAVINOX_TEARDOWN_NOTE");
    if (note == nullptr) return;
    const int fd = ::open(note, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) return;
    if (::write(fd, text, std::strlen(text)) < 0) {
        // Nothing to do: the test finds no note.
    }
    ::close(fd);
}

__attribute__((destructor)) void note_teardown() {
    note(window_thread_runs() ? "teardown beside the window thread\n" : "teardown\n");
}

// A quick exit (a window thread left) tears nothing down: noted after the
// program's own quick-exit work (registered first, this runs last).
void note_quick_exit() { note("quick exit\n"); }

__attribute__((constructor)) void watch_quick_exit() { std::at_quick_exit(&note_quick_exit); }

}  // namespace
