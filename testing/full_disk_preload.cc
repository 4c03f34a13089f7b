// A full disk on demand, for tests: loaded with LD_PRELOAD into a test or a program under
// test, it makes every write to a file whose path matches $KIT_FULL_DISK (a shell pattern
// where '*' also matches '/', letters compared without case) fail with ENOSPC. With the
// variable unset every call goes straight through. The variable is read at each call, so an
// in-process test can set and clear it around one run.
#include <dlfcn.h>
#include <errno.h>
#include <fnmatch.h>
#include <stdlib.h>
#include <sys/types.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cstdio>

namespace {

bool full(int fd) {
  const char* pattern = getenv("KIT_FULL_DISK");
  if (pattern == nullptr || *pattern == '\0') return false;
  char link[64], path[4096];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  ssize_t n = readlink(link, path, sizeof path - 1);
  if (n <= 0) return false;
  path[n] = '\0';
  return fnmatch(pattern, path, FNM_CASEFOLD) == 0;
}

template <typename F>
F next(const char* name) {
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" {

ssize_t write(int fd, const void* buf, size_t n) {
  static auto real = next<ssize_t (*)(int, const void*, size_t)>("write");
  if (full(fd)) {
    errno = ENOSPC;
    return -1;
  }
  return real(fd, buf, n);
}

ssize_t pwrite(int fd, const void* buf, size_t n, off_t at) {
  static auto real = next<ssize_t (*)(int, const void*, size_t, off_t)>("pwrite");
  if (full(fd)) {
    errno = ENOSPC;
    return -1;
  }
  return real(fd, buf, n, at);
}

ssize_t pwrite64(int fd, const void* buf, size_t n, off64_t at) {
  static auto real = next<ssize_t (*)(int, const void*, size_t, off64_t)>("pwrite64");
  if (full(fd)) {
    errno = ENOSPC;
    return -1;
  }
  return real(fd, buf, n, at);
}

ssize_t writev(int fd, const struct iovec* iov, int count) {
  static auto real = next<ssize_t (*)(int, const struct iovec*, int)>("writev");
  if (full(fd)) {
    errno = ENOSPC;
    return -1;
  }
  return real(fd, iov, count);
}

}  // extern "C"
