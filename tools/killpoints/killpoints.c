/* killpoints.so: numbers the calls of a program that change files under one
 * or more folders, and SIGKILLs the program at a chosen one; optionally
 * records what a power cut would leave. Loaded with LD_PRELOAD; see README.md.
 *
 *   CUT_ROOT   the watched folders, absolute, separated by ':' (required)
 *   CUT_LOG    a file: one line a point, "N CALL PHASE PATH [DETAIL]"
 *   CUT_AT     N: the program is killed when point N is reached
 *   CUT_ARM    a file: nothing is counted until it exists
 *   CUT_MODEL  a folder: the durable state is recorded there (power-cut model)
 *
 * Every counted call has a "pre" point (before the call) and a "post" point
 * (after it); a write of more than one byte has a "half" point between its
 * two halves, the first one already in the file, so that a kill there leaves
 * a torn write. Only calls on paths under a root count; reads never do.
 *
 * The console makes its fsyncs on a worker thread with a 64 KB stack: what
 * runs under the lock keeps its large buffers static (the lock makes them
 * one caller's at a time), so that a call stays well within that stack.
 */
#define _GNU_SOURCE
#include <dirent.h>
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <signal.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/uio.h>
#include <unistd.h>

#define MAX_ROOTS 8
#define LINE_BYTES (2 * PATH_MAX + 64)

/* ------------------------------------------------------------------ the real calls */

static int (*real_open)(const char*, int, ...);
static int (*real_openat)(int, const char*, int, ...);
static int (*real_creat)(const char*, mode_t);
static FILE* (*real_fopen)(const char*, const char*);
static FILE* (*real_freopen)(const char*, const char*, FILE*);
static ssize_t (*real_write)(int, const void*, size_t);
static ssize_t (*real_pwrite)(int, const void*, size_t, off_t);
static ssize_t (*real_writev)(int, const struct iovec*, int);
static size_t (*real_fwrite)(const void*, size_t, size_t, FILE*);
static int (*real_fputs)(const char*, FILE*);
static int (*real_fputc)(int, FILE*);
static int (*real_vfprintf)(FILE*, const char*, va_list);
static int (*real_fflush)(FILE*);
static int (*real_fclose)(FILE*);
static int (*real_fsync)(int);
static int (*real_fdatasync)(int);
static int (*real_ftruncate)(int, off_t);
static int (*real_truncate)(const char*, off_t);
static int (*real_rename)(const char*, const char*);
static int (*real_renameat)(int, const char*, int, const char*);
static int (*real_renameat2)(int, const char*, int, const char*, unsigned);
static int (*real_remove)(const char*);
static int (*real_unlink)(const char*);
static int (*real_unlinkat)(int, const char*, int);
static int (*real_mkdir)(const char*, mode_t);
static int (*real_mkdirat)(int, const char*, mode_t);
static int (*real_rmdir)(const char*);

#define RESOLVE(name) (*(void**)&real_##name = dlsym(RTLD_NEXT, #name))

static void resolve_real_calls(void) {
    if (real_write != NULL) return;
    RESOLVE(open); RESOLVE(openat); RESOLVE(creat); RESOLVE(fopen); RESOLVE(freopen);
    RESOLVE(write); RESOLVE(pwrite); RESOLVE(writev); RESOLVE(fwrite); RESOLVE(fputs); RESOLVE(fputc);
    RESOLVE(vfprintf); RESOLVE(fflush); RESOLVE(fclose); RESOLVE(fsync); RESOLVE(fdatasync);
    RESOLVE(ftruncate); RESOLVE(truncate); RESOLVE(rename); RESOLVE(renameat); RESOLVE(renameat2);
    RESOLVE(remove); RESOLVE(unlink); RESOLVE(unlinkat); RESOLVE(mkdir); RESOLVE(mkdirat); RESOLVE(rmdir);
}

/* ------------------------------------------------------------------ settings */

struct root {
    char given[PATH_MAX];  /* as CUT_ROOT names it */
    char real[PATH_MAX];   /* with symbolic links resolved (the form /proc gives) */
    const char* shown;     /* the name that leads its paths in the log, with several roots */
};

static struct root roots[MAX_ROOTS];
static int root_count;
static long cut_at = -1;
static int log_fd = -1;
static char arm_path[PATH_MAX];
static int armed;
static char model_dir[PATH_MAX];
static int model_fd = -1;
static long counter;
static long blob_count;
static pthread_mutex_t lock = PTHREAD_RECURSIVE_MUTEX_INITIALIZER_NP;
/* Set while this thread is inside the library: calls made from here are the library's own. */
static __thread int inside;

static void strip_trailing_slashes(char* path) {
    size_t n = strlen(path);
    while (n > 1 && path[n - 1] == '/') path[--n] = '\0';
}

static void read_roots(const char* list) {
    const char* at = list;
    while (at != NULL && *at != '\0' && root_count < MAX_ROOTS) {
        const char* end = strchr(at, ':');
        size_t n = end ? (size_t)(end - at) : strlen(at);
        if (n > 0 && n < PATH_MAX) {
            struct root* r = &roots[root_count++];
            memcpy(r->given, at, n);
            r->given[n] = '\0';
            strip_trailing_slashes(r->given);
            if (realpath(r->given, r->real) == NULL) strcpy(r->real, r->given);
            const char* slash = strrchr(r->given, '/');
            r->shown = slash && slash[1] ? slash + 1 : r->given;
        }
        at = end ? end + 1 : NULL;
    }
}

static void open_model(void);
static void record_base(void);

__attribute__((constructor)) static void start(void) {
    resolve_real_calls();
    read_roots(getenv("CUT_ROOT"));
    const char* log = getenv("CUT_LOG");
    if (log && *log) log_fd = real_open(log, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    const char* at = getenv("CUT_AT");
    if (at && *at) cut_at = atol(at);
    const char* arm = getenv("CUT_ARM");
    if (arm && *arm) snprintf(arm_path, sizeof arm_path, "%s", arm);
    armed = arm_path[0] == '\0';
    const char* model = getenv("CUT_MODEL");
    if (model && *model) {
        snprintf(model_dir, sizeof model_dir, "%s", model);
        open_model();
        if (armed) record_base();
    }
}

/* ------------------------------------------------------------------ paths */

/* The root a path lies under (or is), else NULL. */
static const struct root* root_of(const char* path) {
    for (int i = 0; i < root_count; ++i) {
        const char* forms[2] = {roots[i].given, roots[i].real};
        for (int f = 0; f < 2; ++f) {
            size_t n = strlen(forms[f]);
            if (strncmp(path, forms[f], n) == 0 && (path[n] == '/' || path[n] == '\0')) return &roots[i];
        }
    }
    return NULL;
}

static void fd_path(int fd, char* out) {
    char link[64];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    ssize_t n = readlink(link, out, PATH_MAX - 1);
    out[n > 0 ? n : 0] = '\0';
}

/* An absolute form of a path given relative to a folder descriptor (AT_FDCWD: the working folder). */
static void absolute_at(int dir_fd, const char* path, char* out) {
    out[0] = '\0';
    if (path == NULL) return;
    if (path[0] == '/') {
        snprintf(out, PATH_MAX, "%s", path);
        return;
    }
    char base[PATH_MAX];
    if (dir_fd == AT_FDCWD) {
        if (getcwd(base, sizeof base) == NULL) base[0] = '\0';
    } else {
        fd_path(dir_fd, base);
    }
    snprintf(out, PATH_MAX, "%s/%s", base, path);
}

/* The path as the log shows it: under its root, led by the root's name when there are several. */
static const char* shown_path(const char* path, char* out) {
    const struct root* r = root_of(path);
    if (r == NULL) return path;
    size_t n = strncmp(path, r->given, strlen(r->given)) == 0 ? strlen(r->given) : strlen(r->real);
    const char* rest = path[n] == '/' ? path + n + 1 : path + n;
    if (root_count == 1) return *rest ? rest : ".";
    snprintf(out, PATH_MAX, "%s%s%s", r->shown, *rest ? "/" : "", rest);
    return out;
}

/* ------------------------------------------------------------------ the points */

static void say(int fd, const char* text) {
    size_t n = strlen(text);
    while (n > 0) {
        ssize_t w = real_write(fd, text, n);
        if (w <= 0) return;
        text += w;
        n -= (size_t)w;
    }
}

static void record_base(void);

/* Counts a point: logs it, and kills the program when it is the chosen one. */
static void point(const char* call, const char* phase, const char* path, const char* detail) {
    pthread_mutex_lock(&lock);
    if (!armed && access(arm_path, F_OK) == 0) {
        armed = 1;
        if (model_fd >= 0) record_base();
    }
    if (!armed) {
        pthread_mutex_unlock(&lock);
        return;
    }
    ++counter;
    if (log_fd >= 0) {
        static char line[LINE_BYTES];
        static char shown[PATH_MAX];
        snprintf(line, sizeof line, "%ld %s %s %s%s%s\n", counter, call, phase, shown_path(path, shown),
                 detail && *detail ? " " : "", detail ? detail : "");
        say(log_fd, line);
    }
    if (counter == cut_at) {
        if (log_fd >= 0) {
            char line[64];
            snprintf(line, sizeof line, "KILL %ld\n", counter);
            say(log_fd, line);
        }
        kill(getpid(), SIGKILL);
        for (;;) pause();
    }
    pthread_mutex_unlock(&lock);
}

/* ------------------------------------------------------------------ the power-cut model
 *
 * CUT_MODEL's folder gets a journal, one line an event, and the blobs the
 * events name. COUNT is the point count when the event happened: a cut at
 * point K leaves the events of a COUNT below K.
 *   COUNT root ID PATH    a watched folder (at arming, COUNT 0)
 *   COUNT dir ID BLOB     a folder's entries made durable (its fsync; at arming, all)
 *   COUNT file ID BLOB    a file's content made durable (its fsync or fdatasync; at arming, all)
 *   COUNT new ID          a file or folder created, or a file emptied (O_TRUNC): until its
 *                         next durable event it is empty
 * ID is DEVICE:INODE. A folder's blob holds a line an entry: TYPE ID MODE NAME
 * (tab-separated; TYPE f a file, d a folder, l a symbolic link, whose
 * target follows as a fifth field).
 */

static void open_model(void) {
    char path[PATH_MAX + 16];
    real_mkdir(model_dir, 0755);
    snprintf(path, sizeof path, "%s/journal", model_dir);
    model_fd = real_open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
}

static void journal(const char* kind, const struct stat* st, const char* rest) {
    static char line[LINE_BYTES];
    snprintf(line, sizeof line, "%ld %s %lu:%lu %s\n", counter, kind, (unsigned long)st->st_dev,
             (unsigned long)st->st_ino, rest ? rest : "");
    say(model_fd, line);
}

/* A new blob's name (in blob) and its descriptor. */
static int new_blob(char* blob) {
    char path[PATH_MAX + 32];
    snprintf(blob, 32, "b%06ld", ++blob_count);
    snprintf(path, sizeof path, "%s/%s", model_dir, blob);
    return real_open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
}

/* The content of a file (open as fd) made durable. */
static void record_file(int fd, const struct stat* st) {
    char blob[32];
    int out = new_blob(blob);
    if (out < 0) return;
    static char buffer[65536];
    off_t at = 0;
    ssize_t got;
    while ((got = pread(fd, buffer, sizeof buffer, at)) > 0) {
        for (ssize_t done = 0; done < got;) {
            ssize_t w = real_write(out, buffer + done, (size_t)(got - done));
            if (w <= 0) {
                close(out);
                return;
            }
            done += w;
        }
        at += got;
    }
    close(out);
    journal("file", st, blob);
}

/* The entries of a folder (open as fd) made durable. */
static void record_folder(int fd, const struct stat* st) {
    int copy = real_openat(fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* dir = copy >= 0 ? fdopendir(copy) : NULL;
    if (dir == NULL) {
        if (copy >= 0) close(copy);
        return;
    }
    char blob[32];
    int out = new_blob(blob);
    struct dirent* entry;
    while (out >= 0 && (entry = readdir(dir)) != NULL) {
        if (strcmp(entry->d_name, ".") == 0 || strcmp(entry->d_name, "..") == 0) continue;
        struct stat es;
        if (fstatat(dirfd(dir), entry->d_name, &es, AT_SYMLINK_NOFOLLOW) != 0) continue;
        char type = S_ISDIR(es.st_mode) ? 'd' : S_ISLNK(es.st_mode) ? 'l' : S_ISREG(es.st_mode) ? 'f' : 0;
        if (type == 0) continue;
        static char target[PATH_MAX];
        target[0] = '\0';
        if (type == 'l') {
            ssize_t n = readlinkat(dirfd(dir), entry->d_name, target, sizeof target - 1);
            target[n > 0 ? n : 0] = '\0';
        }
        static char line[LINE_BYTES];
        snprintf(line, sizeof line, "%c\t%lu:%lu\t%o\t%s%s%s\n", type, (unsigned long)es.st_dev,
                 (unsigned long)es.st_ino, (unsigned)(es.st_mode & 07777), entry->d_name, type == 'l' ? "\t" : "",
                 target);
        say(out, line);
    }
    closedir(dir);
    if (out < 0) return;
    close(out);
    journal("dir", st, blob);
}

/* What fsync or fdatasync of fd made durable. A file is read through a
 * descriptor of its own, as fd may be open for writing only. */
static void record_sync(int fd) {
    struct stat st;
    if (fstat(fd, &st) != 0) return;
    if (S_ISDIR(st.st_mode)) {
        record_folder(fd, &st);
    } else if (S_ISREG(st.st_mode)) {
        char link[64];
        snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
        int reader = real_open(link, O_RDONLY | O_CLOEXEC);
        if (reader < 0) return;
        record_file(reader, &st);
        close(reader);
    }
}

/* Everything under a folder, as the state before the operation. */
static void record_tree(const char* path) {
    int fd = real_open(path, O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return;
    struct stat st;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) record_file(fd, &st);
    if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        record_folder(fd, &st);
        DIR* dir = fdopendir(fd);
        if (dir == NULL) {
            close(fd);
            return;
        }
        struct dirent* entry;
        while ((entry = readdir(dir)) != NULL) {
            if (strcmp(entry->d_name, ".") == 0 || strcmp(entry->d_name, "..") == 0) continue;
            char child[PATH_MAX];
            if (snprintf(child, sizeof child, "%s/%s", path, entry->d_name) < (int)sizeof child) record_tree(child);
        }
        closedir(dir);
        return;
    }
    close(fd);
}

static void record_base(void) {
    inside++;
    for (int i = 0; i < root_count; ++i) {
        struct stat st;
        if (stat(roots[i].real, &st) != 0) continue;
        journal("root", &st, roots[i].given);
        record_tree(roots[i].real);
    }
    inside--;
}

/* A file or folder that is new (or emptied) at path, or open as fd. */
static void record_new(int fd, const char* path) {
    if (model_fd < 0 || !armed) return;
    struct stat st;
    if ((fd >= 0 ? fstat(fd, &st) : lstat(path, &st)) != 0) return;
    pthread_mutex_lock(&lock);
    journal("new", &st, NULL);
    pthread_mutex_unlock(&lock);
}

/* ------------------------------------------------------------------ the calls */

static int changes_file(int flags) {
    return (flags & (O_CREAT | O_TRUNC | O_APPEND)) != 0 || (flags & O_ACCMODE) != O_RDONLY;
}

static int mode_changes_file(const char* mode) {
    return mode && (strchr(mode, 'w') || strchr(mode, 'a') || strchr(mode, '+'));
}

/* The watched path of a descriptor (empty when it is not watched). */
static int watched_fd(int fd, char* path) {
    if (inside || root_count == 0 || fd < 0) return 0;
    fd_path(fd, path);
    return root_of(path) != NULL;
}

static int watched_at(int dir_fd, const char* name, char* path) {
    if (inside || root_count == 0 || name == NULL) return 0;
    absolute_at(dir_fd, name, path);
    return root_of(path) != NULL;
}

/* A stream open for writing on a watched path: one read only changes no file when flushed or closed. */
static int watched_file(FILE* file, char* path) {
    if (file == NULL || inside) return 0;
    int fd = fileno(file);
    int flags = fd >= 0 ? fcntl(fd, F_GETFL) : -1;
    return flags >= 0 && (flags & O_ACCMODE) != O_RDONLY && watched_fd(fd, path);
}

static const char* result_text(int ok) { return ok ? "" : "FAILED"; }

/* open and its kin: a "new" event when the call made the file or emptied it. */
static int counted_open(int dir_fd, const char* name, int flags, mode_t mode, const char* call) {
    resolve_real_calls();
    char path[PATH_MAX];
    if (!changes_file(flags) || !watched_at(dir_fd, name, path)) return real_openat(dir_fd, name, flags, mode);
    struct stat before;
    int existed = lstat(path, &before) == 0;
    char detail[32];
    snprintf(detail, sizeof detail, "0%o", (unsigned)flags);
    point(call, "pre", path, detail);
    int fd = real_openat(dir_fd, name, flags, mode);
    int saved = errno;
    if (fd >= 0 && (!existed || (flags & O_TRUNC))) record_new(fd, path);
    point(call, "post", path, fd >= 0 ? detail : "FAILED");
    errno = saved;
    return fd;
}

static mode_t mode_argument(int flags, va_list args) {
    return (flags & (O_CREAT | O_TMPFILE)) ? (mode_t)va_arg(args, int) : 0;
}

int open(const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    mode_t mode = mode_argument(flags, args);
    va_end(args);
    return counted_open(AT_FDCWD, path, flags, mode, "open");
}

int open64(const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    mode_t mode = mode_argument(flags, args);
    va_end(args);
    return counted_open(AT_FDCWD, path, flags, mode, "open");
}

int openat(int dir_fd, const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    mode_t mode = mode_argument(flags, args);
    va_end(args);
    return counted_open(dir_fd, path, flags, mode, "openat");
}

int openat64(int dir_fd, const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    mode_t mode = mode_argument(flags, args);
    va_end(args);
    return counted_open(dir_fd, path, flags, mode, "openat");
}

/* The checked forms that _FORTIFY_SOURCE compiles open calls into. */
int __open_2(const char* path, int flags) { return counted_open(AT_FDCWD, path, flags, 0, "open"); }
int __open64_2(const char* path, int flags) { return counted_open(AT_FDCWD, path, flags, 0, "open"); }
int __openat_2(int dir_fd, const char* path, int flags) { return counted_open(dir_fd, path, flags, 0, "openat"); }
int __openat64_2(int dir_fd, const char* path, int flags) { return counted_open(dir_fd, path, flags, 0, "openat"); }

int creat(const char* path, mode_t mode) {
    return counted_open(AT_FDCWD, path, O_CREAT | O_WRONLY | O_TRUNC, mode, "creat");
}
int creat64(const char* path, mode_t mode) { return creat(path, mode); }

static FILE* counted_fopen(const char* name, const char* mode, FILE* reopened, const char* call) {
    resolve_real_calls();
    char path[PATH_MAX];
    if (!mode_changes_file(mode) || !watched_at(AT_FDCWD, name, path)) {
        return reopened ? real_freopen(name, mode, reopened) : real_fopen(name, mode);
    }
    struct stat before;
    int existed = lstat(path, &before) == 0;
    point(call, "pre", path, mode);
    FILE* file = reopened ? real_freopen(name, mode, reopened) : real_fopen(name, mode);
    int saved = errno;
    if (file != NULL && (!existed || strchr(mode, 'w'))) record_new(fileno(file), path);
    point(call, "post", path, file ? mode : "FAILED");
    errno = saved;
    return file;
}

FILE* fopen(const char* path, const char* mode) { return counted_fopen(path, mode, NULL, "fopen"); }
FILE* fopen64(const char* path, const char* mode) { return counted_fopen(path, mode, NULL, "fopen"); }
FILE* freopen(const char* path, const char* mode, FILE* f) { return counted_fopen(path, mode, f, "freopen"); }
FILE* freopen64(const char* path, const char* mode, FILE* f) { return counted_fopen(path, mode, f, "freopen"); }

/* write and pwrite: the first half, a "half" point, the rest. */
static ssize_t counted_write(int fd, const void* bytes, size_t count, off_t offset, int positioned) {
    resolve_real_calls();
    char path[PATH_MAX];
    if (!watched_fd(fd, path)) {
        return positioned ? real_pwrite(fd, bytes, count, offset) : real_write(fd, bytes, count);
    }
    const char* call = positioned ? "pwrite" : "write";
    char detail[32];
    snprintf(detail, sizeof detail, "%zu", count);
    point(call, "pre", path, detail);
    size_t first = count > 1 ? count / 2 : count;
    ssize_t done = positioned ? real_pwrite(fd, bytes, first, offset) : real_write(fd, bytes, first);
    int saved = errno;
    if (count > 1 && done == (ssize_t)first) {
        point(call, "half", path, detail);
        const char* rest = (const char*)bytes + first;
        ssize_t more = positioned ? real_pwrite(fd, rest, count - first, offset + (off_t)first)
                                  : real_write(fd, rest, count - first);
        saved = errno;
        if (more > 0) done += more;
    }
    point(call, "post", path, done == (ssize_t)count ? detail : "SHORT");
    errno = saved;
    return done;
}

ssize_t write(int fd, const void* bytes, size_t count) { return counted_write(fd, bytes, count, 0, 0); }
ssize_t pwrite(int fd, const void* bytes, size_t count, off_t offset) {
    return counted_write(fd, bytes, count, offset, 1);
}
ssize_t pwrite64(int fd, const void* bytes, size_t count, off_t offset) {
    return counted_write(fd, bytes, count, offset, 1);
}

ssize_t writev(int fd, const struct iovec* parts, int count) {
    resolve_real_calls();
    char path[PATH_MAX];
    if (!watched_fd(fd, path)) return real_writev(fd, parts, count);
    point("writev", "pre", path, NULL);
    ssize_t done = real_writev(fd, parts, count);
    int saved = errno;
    point("writev", "post", path, result_text(done >= 0));
    errno = saved;
    return done;
}

/* fwrite: the first half written and flushed, a "half" point, the rest. */
size_t fwrite(const void* bytes, size_t size, size_t count, FILE* file) {
    resolve_real_calls();
    char path[PATH_MAX];
    if (!watched_file(file, path)) return real_fwrite(bytes, size, count, file);
    size_t total = size * count;
    char detail[32];
    snprintf(detail, sizeof detail, "%zu", total);
    point("fwrite", "pre", path, detail);
    size_t done = 0;
    if (total > 1) {
        size_t first = total / 2;
        done = real_fwrite(bytes, 1, first, file);
        real_fflush(file);
        if (done == first) {
            point("fwrite", "half", path, detail);
            done += real_fwrite((const char*)bytes + first, 1, total - first, file);
        }
        done /= size;  /* whole items, as fwrite counts */
    } else {
        done = real_fwrite(bytes, size, count, file);
    }
    point("fwrite", "post", path, detail);
    return done;
}

/* The other stdio writes: a "pre" and a "post" point each. */
#define COUNTED_STDIO(call, file, expression)                 \
    do {                                                      \
        char path_[PATH_MAX];                                 \
        resolve_real_calls();                                 \
        if (!watched_file(file, path_)) return expression;    \
        point(call, "pre", path_, NULL);                      \
        __typeof__(expression) result_ = expression;          \
        point(call, "post", path_, NULL);                     \
        return result_;                                       \
    } while (0)

int fputs(const char* text, FILE* file) { COUNTED_STDIO("fputs", file, real_fputs(text, file)); }
int fputc(int c, FILE* file) { COUNTED_STDIO("fputc", file, real_fputc(c, file)); }
int putc(int c, FILE* file) { COUNTED_STDIO("fputc", file, real_fputc(c, file)); }

int vfprintf(FILE* file, const char* format, va_list args) {
    COUNTED_STDIO("fprintf", file, real_vfprintf(file, format, args));
}

int fprintf(FILE* file, const char* format, ...) {
    va_list args;
    va_start(args, format);
    int result = vfprintf(file, format, args);
    va_end(args);
    return result;
}

int __fprintf_chk(FILE* file, int flag, const char* format, ...) {
    (void)flag;
    va_list args;
    va_start(args, format);
    int result = vfprintf(file, format, args);
    va_end(args);
    return result;
}

int __vfprintf_chk(FILE* file, int flag, const char* format, va_list args) {
    (void)flag;
    return vfprintf(file, format, args);
}

int fflush(FILE* file) { COUNTED_STDIO("fflush", file, real_fflush(file)); }

int fclose(FILE* file) {
    resolve_real_calls();
    char path[PATH_MAX];
    if (!watched_file(file, path)) return real_fclose(file);
    point("fclose", "pre", path, NULL);
    int result = real_fclose(file);
    point("fclose", "post", path, result_text(result == 0));
    return result;
}

/* fsync and fdatasync; with the model, what they made durable is recorded. */
static int counted_sync(int fd, int (*real)(int), const char* call) {
    resolve_real_calls();
    char path[PATH_MAX];
    if (!watched_fd(fd, path)) return real(fd);
    point(call, "pre", path, NULL);
    int result = real(fd);
    int saved = errno;
    if (result == 0 && model_fd >= 0 && armed) {
        pthread_mutex_lock(&lock);
        inside++;
        record_sync(fd);
        inside--;
        pthread_mutex_unlock(&lock);
    }
    point(call, "post", path, result_text(result == 0));
    errno = saved;
    return result;
}

int fsync(int fd) { return counted_sync(fd, real_fsync, "fsync"); }
int fdatasync(int fd) { return counted_sync(fd, real_fdatasync, "fdatasync"); }

int ftruncate(int fd, off_t length) {
    resolve_real_calls();
    char path[PATH_MAX];
    if (!watched_fd(fd, path)) return real_ftruncate(fd, length);
    char detail[32];
    snprintf(detail, sizeof detail, "%lld", (long long)length);
    point("ftruncate", "pre", path, detail);
    int result = real_ftruncate(fd, length);
    int saved = errno;
    point("ftruncate", "post", path, result == 0 ? detail : "FAILED");
    errno = saved;
    return result;
}
int ftruncate64(int fd, off_t length) { return ftruncate(fd, length); }

int truncate(const char* name, off_t length) {
    resolve_real_calls();
    char path[PATH_MAX];
    if (!watched_at(AT_FDCWD, name, path)) return real_truncate(name, length);
    point("truncate", "pre", path, NULL);
    int result = real_truncate(name, length);
    int saved = errno;
    point("truncate", "post", path, result_text(result == 0));
    errno = saved;
    return result;
}

/* A rename counts when either of its paths is watched; the log shows "-> TO". */
static int counted_rename(int from_fd, const char* from, int to_fd, const char* to, unsigned flags,
                          const char* call, int which) {
    resolve_real_calls();
    char from_path[PATH_MAX];
    char to_path[PATH_MAX];
    int watched = watched_at(from_fd, from, from_path) | watched_at(to_fd, to, to_path);
    int result;
    if (!watched) {
        result = which == 0 ? real_rename(from, to)
                 : which == 1 ? real_renameat(from_fd, from, to_fd, to)
                              : real_renameat2(from_fd, from, to_fd, to, flags);
        return result;
    }
    char shown[PATH_MAX];
    char detail[PATH_MAX + 8];
    snprintf(detail, sizeof detail, "-> %s", shown_path(to_path, shown));
    point(call, "pre", from_path, detail);
    result = which == 0 ? real_rename(from, to)
             : which == 1 ? real_renameat(from_fd, from, to_fd, to)
                          : real_renameat2(from_fd, from, to_fd, to, flags);
    int saved = errno;
    point(call, "post", from_path, result == 0 ? detail : "FAILED");
    errno = saved;
    return result;
}

int rename(const char* from, const char* to) { return counted_rename(AT_FDCWD, from, AT_FDCWD, to, 0, "rename", 0); }
int renameat(int from_fd, const char* from, int to_fd, const char* to) {
    return counted_rename(from_fd, from, to_fd, to, 0, "renameat", 1);
}
int renameat2(int from_fd, const char* from, int to_fd, const char* to, unsigned flags) {
    return counted_rename(from_fd, from, to_fd, to, flags, "renameat2", 2);
}

/* The calls on one path that take it away or make a folder. */
#define COUNTED_PATH(call, dir_fd, name, expression, made)    \
    do {                                                      \
        char path_[PATH_MAX];                                 \
        resolve_real_calls();                                 \
        if (!watched_at(dir_fd, name, path_)) return expression; \
        point(call, "pre", path_, NULL);                      \
        int result_ = expression;                             \
        int saved_ = errno;                                   \
        if (result_ == 0 && (made)) record_new(-1, path_);    \
        point(call, "post", path_, result_text(result_ == 0)); \
        errno = saved_;                                       \
        return result_;                                       \
    } while (0)

int remove(const char* name) { COUNTED_PATH("remove", AT_FDCWD, name, real_remove(name), 0); }
int unlink(const char* name) { COUNTED_PATH("unlink", AT_FDCWD, name, real_unlink(name), 0); }
int unlinkat(int dir_fd, const char* name, int flags) {
    COUNTED_PATH("unlinkat", dir_fd, name, real_unlinkat(dir_fd, name, flags), 0);
}
int rmdir(const char* name) { COUNTED_PATH("rmdir", AT_FDCWD, name, real_rmdir(name), 0); }
int mkdir(const char* name, mode_t mode) { COUNTED_PATH("mkdir", AT_FDCWD, name, real_mkdir(name, mode), 1); }
int mkdirat(int dir_fd, const char* name, mode_t mode) {
    COUNTED_PATH("mkdirat", dir_fd, name, real_mkdirat(dir_fd, name, mode), 1);
}
