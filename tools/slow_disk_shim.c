/* A slow disk without a tracer: preloaded into the console (LD_PRELOAD), it
 * makes the file calls named in SLOW_DISK_CALLS (by commas: fsync, fdatasync,
 * openat, close, rename) SLOW_DISK_MS longer, in the thread that makes them,
 * after the call is made (as a disk that is slow to answer). Every other call
 * and every other thread runs as it would: unlike strace, nothing stops the
 * DMX senders. openat stands for every open of a file or folder (open, fopen,
 * opendir...), close for every close of one (fclose of a stream on a file,
 * closedir), rename for rename and renameat. With SLOW_DISK_LOG each slowed call is written there as it begins:
 * "thread wall-time call(path)", strace's -ttt layout.
 *
 * Built by tools/measure_slow_disk.py (--preload):
 *   cc -O2 -shared -fPIC -o slow_disk_shim.so slow_disk_shim.c -ldl
 */
#define _GNU_SOURCE
#include <dirent.h>
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

enum { SLOW_OPEN = 1, SLOW_CLOSE = 2, SLOW_RENAME = 4, SLOW_FSYNC = 8, SLOW_FDATASYNC = 16 };

static unsigned slowed;
static long delay_ms;
static int log_fd = -1;

__attribute__((constructor)) static void read_settings(void) {
    const char* calls = getenv("SLOW_DISK_CALLS");
    const char* ms = getenv("SLOW_DISK_MS");
    const char* log = getenv("SLOW_DISK_LOG");
    /* Opened before any call is slowed: the shim's own open is not. */
    if (log != NULL && *log != '\0') log_fd = open(log, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    delay_ms = ms != NULL ? atol(ms) : 0;
    if (calls != NULL) {
        static const struct { const char* name; unsigned bit; } names[] = {
            {"openat", SLOW_OPEN}, {"close", SLOW_CLOSE}, {"rename", SLOW_RENAME},
            {"fsync", SLOW_FSYNC}, {"fdatasync", SLOW_FDATASYNC}};
        char list[256];
        snprintf(list, sizeof list, "%s", calls);
        for (char* save = NULL, *name = strtok_r(list, ",", &save); name != NULL; name = strtok_r(NULL, ",", &save)) {
            for (size_t i = 0; i < sizeof names / sizeof names[0]; ++i) {
                if (strcmp(name, names[i].name) == 0) slowed |= names[i].bit;
            }
        }
    }
}

/* The call's line in the log, as it begins; errno kept. */
static void note(unsigned kind, const char* call, const char* path) {
    if (!(slowed & kind) || log_fd < 0) return;
    const int saved = errno;
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    char line[600];
    const int n = snprintf(line, sizeof line, "%ld %lld.%06ld %s(%s%s%s) (DELAYED)\n", (long)syscall(SYS_gettid),
                           (long long)now.tv_sec, now.tv_nsec / 1000, call, path ? "\"" : "", path ? path : "",
                           path ? "\"" : "");
    if (n > 0) (void)!write(log_fd, line, (size_t)n < sizeof line ? (size_t)n : sizeof line - 1);
    errno = saved;
}

/* After the call: the disk's delay, in this thread only; errno kept. */
static void wait_for_disk(unsigned kind) {
    if (!(slowed & kind) || delay_ms <= 0) return;
    const int saved = errno;
    struct timespec left = {delay_ms / 1000, (delay_ms % 1000) * 1000000L};
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
    errno = saved;
}

#define NEXT(name) ((__typeof__(&name))dlsym(RTLD_NEXT, #name))

static mode_t mode_of(int flags, va_list* args) {
    return (flags & (O_CREAT | O_TMPFILE)) ? (mode_t)va_arg(*args, int) : 0;
}

#define SLOWED_OPEN(name, ...)                                  \
    do {                                                        \
        note(SLOW_OPEN, #name, path);                           \
        const int fd = NEXT(name)(__VA_ARGS__);                 \
        wait_for_disk(SLOW_OPEN);                               \
        return fd;                                              \
    } while (0)

int open(const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const mode_t mode = mode_of(flags, &args);
    va_end(args);
    SLOWED_OPEN(open, path, flags, mode);
}

int open64(const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const mode_t mode = mode_of(flags, &args);
    va_end(args);
    SLOWED_OPEN(open64, path, flags, mode);
}

int openat(int dir, const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const mode_t mode = mode_of(flags, &args);
    va_end(args);
    SLOWED_OPEN(openat, dir, path, flags, mode);
}

int openat64(int dir, const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const mode_t mode = mode_of(flags, &args);
    va_end(args);
    SLOWED_OPEN(openat64, dir, path, flags, mode);
}

int __open_2(const char* path, int flags) { SLOWED_OPEN(__open_2, path, flags); }
int __open64_2(const char* path, int flags) { SLOWED_OPEN(__open64_2, path, flags); }
int __openat_2(int dir, const char* path, int flags) { SLOWED_OPEN(__openat_2, dir, path, flags); }
int __openat64_2(int dir, const char* path, int flags) { SLOWED_OPEN(__openat64_2, dir, path, flags); }

FILE* fopen(const char* path, const char* mode) {
    note(SLOW_OPEN, "fopen", path);
    FILE* file = NEXT(fopen)(path, mode);
    wait_for_disk(SLOW_OPEN);
    return file;
}

FILE* fopen64(const char* path, const char* mode) {
    note(SLOW_OPEN, "fopen64", path);
    FILE* file = NEXT(fopen64)(path, mode);
    wait_for_disk(SLOW_OPEN);
    return file;
}

DIR* opendir(const char* path) {
    note(SLOW_OPEN, "opendir", path);
    DIR* dir = NEXT(opendir)(path);
    wait_for_disk(SLOW_OPEN);
    return dir;
}

int close(int fd) {
    note(SLOW_CLOSE, "close", NULL);
    const int result = NEXT(close)(fd);
    wait_for_disk(SLOW_CLOSE);
    return result;
}

/* A stream on memory (fmemopen: a file the console read ahead) closes no
 * file: not slowed, as no close reaches the disk. */
int fclose(FILE* file) {
    const unsigned kind = fileno(file) >= 0 ? SLOW_CLOSE : 0;
    note(kind, "fclose", NULL);
    const int result = NEXT(fclose)(file);
    wait_for_disk(kind);
    return result;
}

int closedir(DIR* dir) {
    note(SLOW_CLOSE, "closedir", NULL);
    const int result = NEXT(closedir)(dir);
    wait_for_disk(SLOW_CLOSE);
    return result;
}

int rename(const char* from, const char* to) {
    note(SLOW_RENAME, "rename", to);
    const int result = NEXT(rename)(from, to);
    wait_for_disk(SLOW_RENAME);
    return result;
}

int renameat(int from_dir, const char* from, int to_dir, const char* to) {
    note(SLOW_RENAME, "renameat", to);
    const int result = NEXT(renameat)(from_dir, from, to_dir, to);
    wait_for_disk(SLOW_RENAME);
    return result;
}

int fsync(int fd) {
    note(SLOW_FSYNC, "fsync", NULL);
    const int result = NEXT(fsync)(fd);
    wait_for_disk(SLOW_FSYNC);
    return result;
}

int fdatasync(int fd) {
    note(SLOW_FDATASYNC, "fdatasync", NULL);
    const int result = NEXT(fdatasync)(fd);
    wait_for_disk(SLOW_FDATASYNC);
    return result;
}
