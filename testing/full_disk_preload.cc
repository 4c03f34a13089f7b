// A full disk on demand, for tests: loaded with LD_PRELOAD into a test or a program under
// test, it makes every write to a file whose path matches $KIT_FULL_DISK (shell patterns
// separated by ':', where '*' also matches '/', letters compared without case) fail with
// ENOSPC. With the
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
#include <cstring>

namespace {

bool full(int fd) {
  const char* pattern = getenv("KIT_FULL_DISK");
  if (pattern == nullptr || *pattern == '\0') return false;
  char link[64], path[4096];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  ssize_t n = readlink(link, path, sizeof path - 1);
  if (n <= 0) return false;
  path[n] = '\0';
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

// The archivers write through stdio, whose own calls of write cannot be reached from here.
size_t fwrite(const void* buf, size_t size, size_t count, FILE* stream) {
  static auto real = next<size_t (*)(const void*, size_t, size_t, FILE*)>("fwrite");
  if (full(fileno(stream))) {
    errno = ENOSPC;
    return 0;
  }
  return real(buf, size, count, stream);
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
