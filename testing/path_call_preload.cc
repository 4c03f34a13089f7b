// A watch on the calls that take a path, for the check that a run in memory never reaches the
// disk: loaded with LD_PRELOAD into a test binary or a fuzz target's replay, it counts every
// call of the C library that names a file or directory by its path (opening, creating, looking
// up, listing, renaming, linking, removing, changing into, resolving) made while a watch is
// open, and keeps the first such call. Between watches it does nothing, so the test binary's
// start-up, its fixtures on the disk and gtest's own files are not counted. A test opens and
// closes a watch through kit_testing::PathCallWatch (testing/path_calls.h), which finds
// kit_path_call_watch here by name; without this library loaded a watch sees nothing.
//
// Only calls made through the library's symbols are seen: the kit's own code and the C++
// library's. What the C library does inside itself (reading the time zone for localtime, a
// locale's files) is not a call of the run's and passes unseen.
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <sys/types.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

namespace {

std::atomic<bool> watching{false};
std::atomic<unsigned long> seen{0};
char first[512];

template <typename F>
F next(const char* name) {
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

// Counts one call while a watch is open; the first is kept as "call path".
void note(const char* call, const char* path) {
  if (!watching.load(std::memory_order_relaxed)) return;
  if (seen.fetch_add(1) == 0)
    std::snprintf(first, sizeof first, "%s %s", call, path != nullptr ? path : "(null)");
}

// An *at call with an empty path and AT_EMPTY_PATH works on the descriptor alone.
void noteAt(const char* call, const char* path, int flags) {
  if ((flags & AT_EMPTY_PATH) != 0 && path != nullptr && *path == '\0') return;
  note(call, path);
}

// The mode argument of an open that creates.
mode_t modeOf(int flags, va_list args) {
  return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE ? va_arg(args, mode_t) : 0;
}

}  // namespace

extern "C" {

/// Opens a watch (`open` nonzero) or closes it: closing gives the count of calls seen since it
/// opened and copies the first into `call` (of `size` bytes).
__attribute__((visibility("default"))) unsigned long kit_path_call_watch(int open, char* call,
                                                                         size_t size) {
  if (open != 0) {
    seen = 0;
    first[0] = '\0';
    watching = true;
    return 0;
  }
  watching = false;
  if (call != nullptr && size > 0) std::snprintf(call, size, "%s", first);
  return seen.load();
}

// Each call: noted, then handed on unchanged.
#define KIT_PASS(ret, name, params, args, path)    \
  ret name params {                                \
    static auto real = next<ret(*) params>(#name); \
    note(#name, path);                             \
    return real args;                              \
  }
#define KIT_PASS_AT(ret, name, params, args, path, flags) \
  ret name params {                                       \
    static auto real = next<ret(*) params>(#name);        \
    noteAt(#name, path, flags);                           \
    return real args;                                     \
  }

// The opens that take a mode after their flags, read in the variadic call itself.
#define KIT_OPEN(name)                                              \
  int name(const char* path, int flags, ...) {                      \
    static auto real = next<int (*)(const char*, int, ...)>(#name); \
    va_list args;                                                   \
    va_start(args, flags);                                          \
    mode_t mode = modeOf(flags, args);                              \
    va_end(args);                                                   \
    note(#name, path);                                              \
    return real(path, flags, mode);                                 \
  }
#define KIT_OPENAT(name)                                                 \
  int name(int dir, const char* path, int flags, ...) {                  \
    static auto real = next<int (*)(int, const char*, int, ...)>(#name); \
    va_list args;                                                        \
    va_start(args, flags);                                               \
    mode_t mode = modeOf(flags, args);                                   \
    va_end(args);                                                        \
    note(#name, path);                                                   \
    return real(dir, path, flags, mode);                                 \
  }
KIT_OPEN(open)
KIT_OPEN(open64)
KIT_OPENAT(openat)
KIT_OPENAT(openat64)

KIT_PASS(int, __open_2, (const char* path, int flags), (path, flags), path)
KIT_PASS(int, __open64_2, (const char* path, int flags), (path, flags), path)
KIT_PASS(int, __openat_2, (int dir, const char* path, int flags), (dir, path, flags), path)
KIT_PASS(int, __openat64_2, (int dir, const char* path, int flags), (dir, path, flags), path)
KIT_PASS(int, creat, (const char* path, mode_t mode), (path, mode), path)
KIT_PASS(int, creat64, (const char* path, mode_t mode), (path, mode), path)
KIT_PASS(FILE*, fopen, (const char* path, const char* how), (path, how), path)
KIT_PASS(FILE*, fopen64, (const char* path, const char* how), (path, how), path)
KIT_PASS(FILE*, freopen, (const char* path, const char* how, FILE* f), (path, how, f), path)
KIT_PASS(FILE*, freopen64, (const char* path, const char* how, FILE* f), (path, how, f), path)
KIT_PASS(DIR*, opendir, (const char* path), (path), path)
KIT_PASS(int, stat, (const char* path, struct stat* st), (path, st), path)
KIT_PASS(int, stat64, (const char* path, struct stat64* st), (path, st), path)
KIT_PASS(int, lstat, (const char* path, struct stat* st), (path, st), path)
KIT_PASS(int, lstat64, (const char* path, struct stat64* st), (path, st), path)
KIT_PASS_AT(int, fstatat, (int dir, const char* path, struct stat* st, int flags),
            (dir, path, st, flags), path, flags)
KIT_PASS_AT(int, fstatat64, (int dir, const char* path, struct stat64* st, int flags),
            (dir, path, st, flags), path, flags)
KIT_PASS_AT(int, statx, (int dir, const char* path, int flags, unsigned mask, struct statx* st),
            (dir, path, flags, mask, st), path, flags)
KIT_PASS(int, statfs, (const char* path, struct statfs* st), (path, st), path)
KIT_PASS(int, statvfs, (const char* path, struct statvfs* st), (path, st), path)
KIT_PASS(int, access, (const char* path, int how), (path, how), path)
KIT_PASS(int, eaccess, (const char* path, int how), (path, how), path)
KIT_PASS(int, euidaccess, (const char* path, int how), (path, how), path)
KIT_PASS(int, faccessat, (int dir, const char* path, int how, int flags), (dir, path, how, flags),
         path)
KIT_PASS(int, rename, (const char* from, const char* to), (from, to), from)
KIT_PASS(int, renameat, (int fromDir, const char* from, int toDir, const char* to),
         (fromDir, from, toDir, to), from)
KIT_PASS(int, renameat2, (int fromDir, const char* from, int toDir, const char* to, unsigned flags),
         (fromDir, from, toDir, to, flags), from)
KIT_PASS(int, link, (const char* from, const char* to), (from, to), from)
KIT_PASS_AT(int, linkat, (int fromDir, const char* from, int toDir, const char* to, int flags),
            (fromDir, from, toDir, to, flags), from, flags)
KIT_PASS(int, symlink, (const char* target, const char* path), (target, path), path)
KIT_PASS(int, symlinkat, (const char* target, int dir, const char* path), (target, dir, path), path)
KIT_PASS(int, unlink, (const char* path), (path), path)
KIT_PASS(int, unlinkat, (int dir, const char* path, int flags), (dir, path, flags), path)
KIT_PASS(int, remove, (const char* path), (path), path)
KIT_PASS(int, mkdir, (const char* path, mode_t mode), (path, mode), path)
KIT_PASS(int, mkdirat, (int dir, const char* path, mode_t mode), (dir, path, mode), path)
KIT_PASS(int, rmdir, (const char* path), (path), path)
KIT_PASS(int, chdir, (const char* path), (path), path)
KIT_PASS(int, chmod, (const char* path, mode_t mode), (path, mode), path)
KIT_PASS(int, fchmodat, (int dir, const char* path, mode_t mode, int flags),
         (dir, path, mode, flags), path)
KIT_PASS(int, truncate, (const char* path, off_t length), (path, length), path)
KIT_PASS(ssize_t, readlink, (const char* path, char* buf, size_t n), (path, buf, n), path)
KIT_PASS(ssize_t, readlinkat, (int dir, const char* path, char* buf, size_t n), (dir, path, buf, n),
         path)
KIT_PASS(char*, realpath, (const char* path, char* resolved), (path, resolved), path)
KIT_PASS(int, mkstemp, (char* pattern), (pattern), pattern)
KIT_PASS(int, mkstemp64, (char* pattern), (pattern), pattern)
KIT_PASS(int, mkostemp, (char* pattern, int flags), (pattern, flags), pattern)
KIT_PASS(char*, mkdtemp, (char* pattern), (pattern), pattern)
KIT_PASS(int, mkfifo, (const char* path, mode_t mode), (path, mode), path)
KIT_PASS(int, mknod, (const char* path, mode_t mode, dev_t dev), (path, mode, dev), path)
KIT_PASS(int, execve, (const char* path, char* const argv[], char* const envp[]),
         (path, argv, envp), path)
KIT_PASS(int, execvp, (const char* path, char* const argv[]), (path, argv), path)

}  // extern "C"
