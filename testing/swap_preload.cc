// An attacker who wins the race on a scratch entry, for tests: loaded with LD_PRELOAD into a
// program, it waits for the first look at an entry whose name begins with the prefix in
// $KIT_SWAP_SCRATCH ("PREFIX=TARGET"), lets that look see the entry as it is, then moves
// the entry aside (to NAME.moved) and puts a symbolic link to TARGET at its name, the way
// someone who can write into the directory would between a check and a use. It acts once,
// and clears the variable so that the programs started later run untouched.
#include <dlfcn.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>

namespace {

bool done = false;

template <typename F>
F next(const char* name) {
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

// Whether an open's flags say a mode follows them. O_TMPFILE holds O_DIRECTORY's bit, so
// it is tested whole: a plain directory open passes no mode.
bool takesMode(int flags) {
  return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE;
}

void swapAfterLook(int dirFd, const char* path) {
  const char* setting = getenv("KIT_SWAP_SCRATCH");
  if (done || setting == nullptr || path == nullptr) return;
  const char* eq = strchr(setting, '=');
  if (eq == nullptr) return;
  std::string prefix(setting, eq - setting);
  const char* base = strrchr(path, '/');
  base = base ? base + 1 : path;
  if (strncmp(base, prefix.c_str(), prefix.size()) != 0 || strstr(base, ".moved")) return;
  done = true;
  std::string target = eq + 1;
  unsetenv("KIT_SWAP_SCRATCH");
  std::string aside = std::string(path) + ".moved";
  // A link that cannot be made leaves the entry moved aside: the run then finds none.
  if (renameat(dirFd, path, dirFd, aside.c_str()) == 0 &&
      symlinkat(target.c_str(), dirFd, path) != 0)
    return;
}

}  // namespace

extern "C" {

int lstat(const char* path, struct stat* st) {
  static auto real = next<int (*)(const char*, struct stat*)>("lstat");
  int r = real(path, st);
  swapAfterLook(AT_FDCWD, path);
  return r;
}

int stat(const char* path, struct stat* st) {
  static auto real = next<int (*)(const char*, struct stat*)>("stat");
  int r = real(path, st);
  swapAfterLook(AT_FDCWD, path);
  return r;
}

int fstatat(int dirFd, const char* path, struct stat* st, int flags) {
  static auto real = next<int (*)(int, const char*, struct stat*, int)>("fstatat");
  int r = real(dirFd, path, st, flags);
  swapAfterLook(dirFd, path);
  return r;
}

int open(const char* path, int flags, ...) {
  static auto real = next<int (*)(const char*, int, ...)>("open");
  va_list ap;
  va_start(ap, flags);
  mode_t mode = takesMode(flags) ? va_arg(ap, mode_t) : 0;
  va_end(ap);
  int r = real(path, flags, mode);
  swapAfterLook(AT_FDCWD, path);
  return r;
}

int openat(int dirFd, const char* path, int flags, ...) {
  static auto real = next<int (*)(int, const char*, int, ...)>("openat");
  va_list ap;
  va_start(ap, flags);
  mode_t mode = takesMode(flags) ? va_arg(ap, mode_t) : 0;
  va_end(ap);
  int r = real(dirFd, path, flags, mode);
  swapAfterLook(dirFd, path);
  return r;
}

}  // extern "C"
