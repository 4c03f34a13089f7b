// Disk faults on demand, for tests, loaded with LD_PRELOAD into a test or a program under test
// (and so into every process the program starts). It does nothing until one of two settings
// asks for it:
//
// - A full disk: every write to a file whose path matches $KIT_FULL_DISK (shell patterns
//   separated by ':', where '*' also matches '/', letters compared without case) fails with
//   ENOSPC. The variable is read at each call, so an in-process test can set and clear it
//   around one run.
// - One failed call: with $KIT_FAULT_BOARD naming a file that holds a FaultBoard
//   (testing/fault_board.h), every open, write, sync (fsync, fdatasync), rename (linkat), unlink
//   (rmdir, remove) and close on a path below $KIT_FAULT_UNDER is counted in that file, shared by
//   all the processes of a run, per program; the call that brings the count of the board's
//   failProgram to its failAt fails. A failed open, write, sync, rename or unlink does nothing; a
//   failed close cuts a file open for writing to nothing, closes the descriptor and reports EIO, as
//   a close whose delayed write failed may have lost what was written. A board of reads
//   (FaultBoard::kind) counts the reads alone, and fails the one with EIO or makes it give fewer
//   bytes than asked for. The board then names the call that failed. With $KIT_FAULT_TRACE naming a
//   file, every counted call is listed there too.
// - A bad spot: every read of a file whose path matches $KIT_BAD_READ (patterns as above) that
//   starts at or past byte $KIT_BAD_READ_FROM (0 when unset) fails with EIO, and one that would
//   reach past it gives the bytes before it, as a disk does with a sector it cannot read.
// - Interrupted reads: every other read of a file whose path matches $KIT_EINTR_READ fails
//   with EINTR, as a read that a signal interrupts before it took a byte, in the kit's own
//   processes: Info-ZIP's zip and unzip give up on one, and no disk of theirs sends it.
// - A cut directory: a listing of a directory whose path matches $KIT_CUT_DIR gives its first
//   $KIT_CUT_DIR_AFTER entries ("." and ".." among them), then fails with EIO, as a directory
//   on a failing disk or share does.
#include <dirent.h>
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sched.h>
#include <stdarg.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "testing/fault_board.h"

namespace {

template <typename F>
F next(const char* name) {
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

// The path that descriptor `fd` stands for; false for none.
bool fdPath(int fd, char* path, size_t size) {
  char link[64];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  ssize_t n = readlink(link, path, size - 1);
  if (n <= 0) return false;
  path[n] = '\0';
  return true;
}

// True when the path of `fd` matches one of the patterns in the variable `name`.
bool matches(int fd, const char* name) {
  const char* pattern = getenv(name);
  if (pattern == nullptr || *pattern == '\0') return false;
  char path[4096];
  if (!fdPath(fd, path, sizeof path)) return false;
  char one[1024];
  for (const char* p = pattern; *p != '\0';) {
    const char* colon = strchr(p, ':');
    size_t len = colon ? static_cast<size_t>(colon - p) : strlen(p);
    if (len > 0 && len < sizeof one) {
      memcpy(one, p, len);
      one[len] = '\0';
      if (fnmatch(one, path, FNM_CASEFOLD) == 0) return true;
    }
    p += len + (colon ? 1 : 0);
  }
  return false;
}

bool full(int fd) {
  return matches(fd, "KIT_FULL_DISK");
}

// --- One failed call ------------------------------------------------------------------------

// The board of this process's run, mapped on first use; null when no fault is asked for.
kit_testing::FaultBoard* board() {
  static kit_testing::FaultBoard* mapped = nullptr;
  static bool tried = false;
  if (tried) return mapped;
  const char* file = getenv("KIT_FAULT_BOARD");
  if (file == nullptr || *file == '\0') return nullptr;
  tried = true;
  static auto realOpen = next<int (*)(const char*, int, ...)>("open");
  static auto realClose = next<int (*)(int)>("close");
  int fd = realOpen(file, O_RDWR | O_CLOEXEC);
  if (fd < 0) return nullptr;
  void* p =
      mmap(nullptr, sizeof(kit_testing::FaultBoard), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  realClose(fd);
  if (p != MAP_FAILED) mapped = static_cast<kit_testing::FaultBoard*>(p);
  return mapped;
}

// True when `path` lies below $KIT_FAULT_UNDER.
bool counted(const char* path) {
  const char* under = getenv("KIT_FAULT_UNDER");
  if (under == nullptr || *under == '\0') return false;
  size_t n = strlen(under);
  return strncmp(path, under, n) == 0 && (path[n] == '/' || path[n] == '\0');
}

// With $KIT_FAULT_TRACE naming a file, each counted call is added to it as a line.
void trace(const char* program, uint64_t n, const char* call, const char* path) {
  const char* file = getenv("KIT_FAULT_TRACE");
  if (file == nullptr || *file == '\0') return;
  static auto realOpen = next<int (*)(const char*, int, ...)>("open");
  static auto realWrite = next<ssize_t (*)(int, const void*, size_t)>("write");
  static auto realClose = next<int (*)(int)>("close");
  int fd = realOpen(file, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return;
  char line[4200];
  int len =
      std::snprintf(line, sizeof line, "%s %llu %d %s %s\n", program,
                    static_cast<unsigned long long>(n), static_cast<int>(getpid()), call, path);
  if (len > 0) realWrite(fd, line, std::min(static_cast<size_t>(len), sizeof line - 1));
  realClose(fd);
}

// This process's program's entry on the board, claimed on first use; null when all are taken.
kit_testing::FaultBoard::Program* ownEntry(kit_testing::FaultBoard* b) {
  static kit_testing::FaultBoard::Program* own = nullptr;
  if (own != nullptr) return own;
  char self[256] = "?";
  ssize_t len = readlink("/proc/self/exe", self, sizeof self - 1);
  if (len > 0) self[len] = '\0';
  const char* base = strrchr(self, '/');
  base = base ? base + 1 : self;
  for (kit_testing::FaultBoard::Program& e : b->programs) {
    for (;;) {
      uint32_t state = __atomic_load_n(&e.state, __ATOMIC_ACQUIRE);
      if (state == 0) {
        if (!__atomic_compare_exchange_n(&e.state, &state, 1, false, __ATOMIC_ACQ_REL,
                                         __ATOMIC_ACQUIRE))
          continue;
        std::snprintf(e.name, sizeof e.name, "%s", base);
        __atomic_store_n(&e.state, 2, __ATOMIC_RELEASE);
        return own = &e;
      }
      if (state == 2) break;
      sched_yield();  // another process is writing its name there
    }
    if (strncmp(e.name, base, sizeof e.name - 1) == 0) return own = &e;
  }
  return nullptr;
}

// Counts one call on `path` when it is below the directory watched; true when this is the
// call to fail, which the board then names.
bool failThis(const char* call, const char* path) {
  kit_testing::FaultBoard* b = board();
  if (b == nullptr) return false;
  // A board counts either the reads alone or every other call.
  bool read = strcmp(call, "read") == 0;
  if (read != (b->kind != kit_testing::FaultBoard::kAnyCall) || !counted(path)) return false;
  kit_testing::FaultBoard::Program* e = ownEntry(b);
  if (e == nullptr) return false;
  uint64_t n = __atomic_add_fetch(&e->calls, 1, __ATOMIC_SEQ_CST);
  trace(e->name, n, call, path);
  if (n != b->failAt || strcmp(e->name, b->failProgram) != 0) return false;
  std::snprintf(b->failed, sizeof b->failed, "%s: %s %s", e->name, call, path);
  __atomic_store_n(&b->failedCall, n, __ATOMIC_SEQ_CST);
  return true;
}

bool failFd(const char* call, int fd) {
  if (board() == nullptr) return false;
  char path[4096];
  return fdPath(fd, path, sizeof path) && failThis(call, path);
}

// `path` as seen from directory `dir` (AT_FDCWD: the current one) made absolute.
bool failAt(const char* call, int dir, const char* path) {
  if (board() == nullptr || path == nullptr) return false;
  if (path[0] == '/') return failThis(call, path);
  char full[8192];
  size_t n;
  if (dir == AT_FDCWD) {
    if (getcwd(full, 4096) == nullptr) return false;
    n = strlen(full);
  } else {
    if (!fdPath(dir, full, 4096)) return false;
    n = strlen(full);
  }
  std::snprintf(full + n, sizeof full - n, "/%s", path);
  return failThis(call, full);
}

bool failPath(const char* call, const char* path) {
  return failAt(call, AT_FDCWD, path);
}

// True in Info-ZIP's zip and unzip.
bool isInfoZip() {
  static int infoZip = -1;
  if (infoZip < 0) {
    char self[256] = "";
    ssize_t len = readlink("/proc/self/exe", self, sizeof self - 1);
    self[len > 0 ? len : 0] = '\0';
    const char* base = strrchr(self, '/');
    base = base ? base + 1 : self;
    infoZip = strcmp(base, "zip") == 0 || strcmp(base, "unzip") == 0;
  }
  return infoZip == 1;
}

enum class ReadFault { kNone, kError, kShort, kInterrupted };

// How a read of `n` bytes of `fd` at `at` (-1: at the descriptor's offset) is to go; `n` is
// cut for a short one.
ReadFault readFault(int fd, off_t at, size_t& n) {
  if (matches(fd, "KIT_EINTR_READ") && !isInfoZip()) {
    static unsigned calls = 0;
    if (calls++ % 2 == 0) return ReadFault::kInterrupted;
  }
  if (matches(fd, "KIT_BAD_READ")) {
    const char* from = getenv("KIT_BAD_READ_FROM");
    off_t bad = from != nullptr ? static_cast<off_t>(atoll(from)) : 0;
    off_t pos = at >= 0 ? at : lseek(fd, 0, SEEK_CUR);
    if (pos >= bad) return ReadFault::kError;
    if (static_cast<uint64_t>(bad - pos) < n) n = static_cast<size_t>(bad - pos);
  }
  kit_testing::FaultBoard* b = board();
  if (b == nullptr || b->kind == kit_testing::FaultBoard::kAnyCall || !failFd("read", fd))
    return ReadFault::kNone;
  if (b->kind == kit_testing::FaultBoard::kReadError) return ReadFault::kError;
  if (n >= 2) n /= 2;
  return ReadFault::kShort;
}

bool takesMode(int flags) {
  return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE;
}

int refuse(int error) {
  errno = error;
  return -1;
}

// Drops all that was written to fd, as a delayed write error may; the caller is told EIO
// whether or not the file could be cut.
void loseWrites(int fd) {
  if (ftruncate(fd, 0) != 0) errno = EIO;
}

}  // namespace

extern "C" {

// --- open -------------------------------------------------------------------------------------

// The mode that follows `flags` where they ask for one, read in the variadic call itself.
#define KIT_MODE_OF(flags)     \
  mode_t mode = 0;             \
  if (takesMode(flags)) {      \
    va_list ap;                \
    va_start(ap, flags);       \
    mode = va_arg(ap, mode_t); \
    va_end(ap);                \
  }

#define KIT_OPEN(name)                                              \
  int name(const char* path, int flags, ...) {                      \
    static auto real = next<int (*)(const char*, int, ...)>(#name); \
    KIT_MODE_OF(flags)                                              \
    if (failPath("open", path)) return refuse(EIO);                 \
    return real(path, flags, mode);                                 \
  }
KIT_OPEN(open)
KIT_OPEN(open64)

#define KIT_OPENAT(name)                                                 \
  int name(int dir, const char* path, int flags, ...) {                  \
    static auto real = next<int (*)(int, const char*, int, ...)>(#name); \
    KIT_MODE_OF(flags)                                                   \
    if (failAt("open", dir, path)) return refuse(EIO);                   \
    return real(dir, path, flags, mode);                                 \
  }
KIT_OPENAT(openat)
KIT_OPENAT(openat64)

// An open of a path with one fixed argument: the flags of the checked forms that programs
// built with _FORTIFY_SOURCE call, or creat's mode.
#define KIT_OPEN_FIXED(name, Arg)                              \
  int name(const char* path, Arg arg) {                        \
    static auto real = next<int (*)(const char*, Arg)>(#name); \
    if (failPath("open", path)) return refuse(EIO);            \
    return real(path, arg);                                    \
  }
KIT_OPEN_FIXED(__open_2, int)
KIT_OPEN_FIXED(__open64_2, int)

#define KIT_OPENAT_2(name)                                          \
  int name(int dir, const char* path, int flags) {                  \
    static auto real = next<int (*)(int, const char*, int)>(#name); \
    if (failAt("open", dir, path)) return refuse(EIO);              \
    return real(dir, path, flags);                                  \
  }
KIT_OPENAT_2(__openat_2)
KIT_OPENAT_2(__openat64_2)

KIT_OPEN_FIXED(creat, mode_t)
KIT_OPEN_FIXED(creat64, mode_t)

// stdio opens through calls of its own, which cannot be reached from here.
#define KIT_FOPEN(name)                                                  \
  FILE* name(const char* path, const char* how) {                        \
    static auto real = next<FILE* (*)(const char*, const char*)>(#name); \
    if (failPath("open", path)) {                                        \
      errno = EIO;                                                       \
      return nullptr;                                                    \
    }                                                                    \
    return real(path, how);                                              \
  }
KIT_FOPEN(fopen)
KIT_FOPEN(fopen64)

// --- read -------------------------------------------------------------------------------------

// A read that fails does nothing; a short one reads the bytes it was cut to.
#define KIT_READ_FAULT(fd, at, n) \
  switch (readFault(fd, at, n)) { \
    case ReadFault::kError:       \
      return refuse(EIO);         \
    case ReadFault::kInterrupted: \
      return refuse(EINTR);       \
    default:                      \
      break;                      \
  }

ssize_t read(int fd, void* buf, size_t n) {
  static auto real = next<ssize_t (*)(int, void*, size_t)>("read");
  KIT_READ_FAULT(fd, -1, n)
  return real(fd, buf, n);
}

ssize_t pread(int fd, void* buf, size_t n, off_t at) {
  static auto real = next<ssize_t (*)(int, void*, size_t, off_t)>("pread");
  KIT_READ_FAULT(fd, at, n)
  return real(fd, buf, n, at);
}

ssize_t pread64(int fd, void* buf, size_t n, off64_t at) {
  static auto real = next<ssize_t (*)(int, void*, size_t, off64_t)>("pread64");
  KIT_READ_FAULT(fd, at, n)
  return real(fd, buf, n, at);
}

// The checked forms that programs built with _FORTIFY_SOURCE call.
ssize_t __read_chk(int fd, void* buf, size_t n, size_t room) {
  static auto real = next<ssize_t (*)(int, void*, size_t, size_t)>("__read_chk");
  KIT_READ_FAULT(fd, -1, n)
  return real(fd, buf, n, room);
}

ssize_t __pread_chk(int fd, void* buf, size_t n, off_t at, size_t room) {
  static auto real = next<ssize_t (*)(int, void*, size_t, off_t, size_t)>("__pread_chk");
  KIT_READ_FAULT(fd, at, n)
  return real(fd, buf, n, at, room);
}

ssize_t __pread64_chk(int fd, void* buf, size_t n, off64_t at, size_t room) {
  static auto real = next<ssize_t (*)(int, void*, size_t, off64_t, size_t)>("__pread64_chk");
  KIT_READ_FAULT(fd, at, n)
  return real(fd, buf, n, at, room);
}

// --- write ------------------------------------------------------------------------------------

ssize_t write(int fd, const void* buf, size_t n) {
  static auto real = next<ssize_t (*)(int, const void*, size_t)>("write");
  if (full(fd) || failFd("write", fd)) return refuse(ENOSPC);
  return real(fd, buf, n);
}

ssize_t pwrite(int fd, const void* buf, size_t n, off_t at) {
  static auto real = next<ssize_t (*)(int, const void*, size_t, off_t)>("pwrite");
  if (full(fd) || failFd("write", fd)) return refuse(ENOSPC);
  return real(fd, buf, n, at);
}

ssize_t pwrite64(int fd, const void* buf, size_t n, off64_t at) {
  static auto real = next<ssize_t (*)(int, const void*, size_t, off64_t)>("pwrite64");
  if (full(fd) || failFd("write", fd)) return refuse(ENOSPC);
  return real(fd, buf, n, at);
}

// The archivers write through stdio, whose own calls of write cannot be reached from here.
size_t fwrite(const void* buf, size_t size, size_t count, FILE* stream) {
  static auto real = next<size_t (*)(const void*, size_t, size_t, FILE*)>("fwrite");
  if (full(fileno(stream)) || failFd("write", fileno(stream))) {
    errno = ENOSPC;
    return 0;
  }
  return real(buf, size, count, stream);
}

ssize_t writev(int fd, const struct iovec* iov, int count) {
  static auto real = next<ssize_t (*)(int, const struct iovec*, int)>("writev");
  if (full(fd) || failFd("write", fd)) return refuse(ENOSPC);
  return real(fd, iov, count);
}

// --- rename -----------------------------------------------------------------------------------

int rename(const char* from, const char* to) {
  static auto real = next<int (*)(const char*, const char*)>("rename");
  if (failPath("rename", from)) return refuse(EIO);
  return real(from, to);
}

int renameat(int fromDir, const char* from, int toDir, const char* to) {
  static auto real = next<int (*)(int, const char*, int, const char*)>("renameat");
  if (failAt("rename", fromDir, from)) return refuse(EIO);
  return real(fromDir, from, toDir, to);
}

int renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned flags) {
  static auto real = next<int (*)(int, const char*, int, const char*, unsigned)>("renameat2");
  if (failAt("rename", fromDir, from)) return refuse(EIO);
  return real(fromDir, from, toDir, to, flags);
}

// A name given to a file, as PKUNZIP names its unnamed files: counted as a rename.
int linkat(int fromDir, const char* from, int toDir, const char* to, int flags) {
  static auto real = next<int (*)(int, const char*, int, const char*, int)>("linkat");
  if (failAt("rename", toDir, to)) return refuse(EIO);
  return real(fromDir, from, toDir, to, flags);
}

// --- unlink (and the removal of directories) -----------------------------------------------

int unlink(const char* path) {
  static auto real = next<int (*)(const char*)>("unlink");
  if (failPath("unlink", path)) return refuse(EIO);
  return real(path);
}

int unlinkat(int dir, const char* path, int flags) {
  static auto real = next<int (*)(int, const char*, int)>("unlinkat");
  if (failAt("unlink", dir, path)) return refuse(EIO);
  return real(dir, path, flags);
}

int rmdir(const char* path) {
  static auto real = next<int (*)(const char*)>("rmdir");
  if (failPath("unlink", path)) return refuse(EIO);
  return real(path);
}

int remove(const char* path) {
  static auto real = next<int (*)(const char*)>("remove");
  if (failPath("unlink", path)) return refuse(EIO);
  return real(path);
}

// --- fsync ------------------------------------------------------------------------------------

// A sync that fails has written nothing for certain; the file is left as it was.
int fsync(int fd) {
  static auto real = next<int (*)(int)>("fsync");
  if (failFd("sync", fd)) return refuse(EIO);
  return real(fd);
}

int fdatasync(int fd) {
  static auto real = next<int (*)(int)>("fdatasync");
  if (failFd("sync", fd)) return refuse(EIO);
  return real(fd);
}

// --- close ------------------------------------------------------------------------------------

int close(int fd) {
  static auto real = next<int (*)(int)>("close");
  bool fail = failFd("close", fd);
  if (fail) loseWrites(fd);
  int r = real(fd);
  return fail ? refuse(EIO) : r;
}

int fclose(FILE* stream) {
  static auto real = next<int (*)(FILE*)>("fclose");
  bool fail = failFd("close", fileno(stream));
  if (fail) {
    fflush(stream);
    loseWrites(fileno(stream));
  }
  int r = real(stream);
  if (!fail) return r;
  errno = EIO;
  return EOF;
}

}  // extern "C"

// --- readdir ----------------------------------------------------------------------------------

namespace {

// The entries given so far by the listings open now, by their DIR.
struct Listing {
  DIR* dir;
  long given;
};
Listing listings[64];

// True when the listing `dir` is to fail now: a cut directory past its entries.
bool cutHere(DIR* dir) {
  if (!matches(dirfd(dir), "KIT_CUT_DIR")) return false;
  const char* after = getenv("KIT_CUT_DIR_AFTER");
  long allowed = after ? atol(after) : 0;
  Listing* free = nullptr;
  for (Listing& l : listings) {
    if (l.dir == dir) {
      if (l.given >= allowed) return true;
      ++l.given;
      return false;
    }
    if (l.dir == nullptr && free == nullptr) free = &l;
  }
  if (free == nullptr) return false;
  *free = {dir, 1};
  return allowed < 1;
}

}  // namespace

extern "C" {

struct dirent* readdir(DIR* dir) {
  static auto real = next<struct dirent* (*)(DIR*)>("readdir");
  if (cutHere(dir)) {
    errno = EIO;
    return nullptr;
  }
  return real(dir);
}

struct dirent64* readdir64(DIR* dir) {
  static auto real = next<struct dirent64* (*)(DIR*)>("readdir64");
  if (cutHere(dir)) {
    errno = EIO;
    return nullptr;
  }
  return real(dir);
}

int closedir(DIR* dir) {
  static auto real = next<int (*)(DIR*)>("closedir");
  for (Listing& l : listings)
    if (l.dir == dir) l = {nullptr, 0};
  return real(dir);
}

}  // extern "C"
