// The disk's keep directory of WORK: the user's files held under their own names while an
// archiver moves or writes over them (see FileSystem::keepFile).
#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "host/file_system.h"
#include "host/fs.h"

namespace host {
namespace {

// Partial copies: hidden names, so that no user's file is ever taken for one.
constexpr std::string_view kPartPrefix = ".part-";

// The keep directory, opened without following a link; -1 with errno set when it is not
// there (or is no directory) and `make` is false or it cannot be made.
int openKeptDir(bool make) {
  if (make && ::mkdir(kKeptDir, 0700) != 0 && errno != EEXIST) return -1;
  return ::open(kKeptDir, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// Closes the descriptor on every way out, errno as it was.
struct Fd {
  int fd;
  ~Fd() {
    if (fd >= 0) {
      int e = errno;
      ::close(fd);
      errno = e;
    }
  }
};

bool copyAll(int from, int to) {
  static char buffer[64 * 1024];
  for (;;) {
    ssize_t n = ::read(from, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    if (!writeAll(to, buffer, static_cast<size_t>(n))) return false;
  }
}

// A synced copy of the open file `from` as `name` of the keep directory `dir`, with its mode
// and times: first under a partial name, so that a killed run leaves no cut copy under the
// name.
bool copyInto(int dir, int from, const struct stat& st, const std::string& name) {
  std::string part = std::string(kKeptDir) + "/" + std::string(kPartPrefix) + "XXXXXX";
  Fd to{::mkostemp(part.data(), O_CLOEXEC)};
  if (to.fd < 0) return false;
  const char* partName = part.c_str() + sizeof kKeptDir;
  struct timespec times[2] = {st.st_atim, st.st_mtim};
  bool copied = copyAll(from, to.fd) && ::fchmod(to.fd, st.st_mode & 07777) == 0 &&
                ::futimens(to.fd, times) == 0 && ::fsync(to.fd) == 0 &&
                ::renameat(dir, partName, dir, name.c_str()) == 0;
  if (!copied) {
    int e = errno;
    ::unlinkat(dir, partName, 0);
    errno = e;
  }
  return copied;
}

// Moves the entry `from` of `fromDir` to `to` of `toDir` only when nothing stands there.
bool moveNoReplace(int fromDir, const char* from, int toDir, const char* to) {
  if (::linkat(fromDir, from, toDir, to, 0) == 0) return ::unlinkat(fromDir, from, 0) == 0;
  if (errno == EEXIST) return false;
  // Without links (FAT): a rename, once the name is seen free.
  struct stat st;
  if (::fstatat(toDir, to, &st, AT_SYMLINK_NOFOLLOW) == 0) {
    errno = EEXIST;
    return false;
  }
  return ::renameat(fromDir, from, toDir, to) == 0;
}

}  // namespace

bool RealFileSystem::keepFile(const std::string& name) {
  // The archiver must be able to read it: a file it cannot read is not handed to it. A link
  // to a file is read as the archiver reads it, and kept as the link it is.
  Fd from{::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)};
  if (from.fd < 0) return false;
  struct stat st;
  if (::fstat(from.fd, &st) != 0) return false;
  if (!S_ISREG(st.st_mode)) {
    errno = EINVAL;
    return false;
  }
  Fd dir{openKeptDir(true)};
  if (dir.fd < 0) return false;
  if (::linkat(AT_FDCWD, name.c_str(), dir.fd, name.c_str(), 0) == 0) return true;
  if (errno == EEXIST) return false;
  return copyInto(dir.fd, from.fd, st, name);
}

bool RealFileSystem::setAside(const std::string& name) {
  Fd dir{openKeptDir(true)};
  return dir.fd >= 0 && moveNoReplace(AT_FDCWD, name.c_str(), dir.fd, name.c_str());
}

bool RealFileSystem::isKept(const std::string& name) {
  Fd dir{openKeptDir(false)};
  struct stat st;
  return dir.fd >= 0 && ::fstatat(dir.fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

void RealFileSystem::putBack(const std::string& name) {
  Fd dir{openKeptDir(false)};
  struct stat kept, here;
  if (dir.fd < 0 || ::fstatat(dir.fd, name.c_str(), &kept, AT_SYMLINK_NOFOLLOW) != 0) return;
  if (::fstatat(AT_FDCWD, name.c_str(), &here, AT_SYMLINK_NOFOLLOW) == 0) {
    if (here.st_dev == kept.st_dev && here.st_ino == kept.st_ino)
      ::unlinkat(dir.fd, name.c_str(), 0);
    return;
  }
  moveNoReplace(dir.fd, name.c_str(), AT_FDCWD, name.c_str());
}

void RealFileSystem::dropKept(const std::string& name) {
  Fd dir{openKeptDir(false)};
  if (dir.fd >= 0) ::unlinkat(dir.fd, name.c_str(), 0);
}

void RealFileSystem::putBackAll() {
  std::vector<std::string> names;
  {
    Fd dir{openKeptDir(false)};
    if (dir.fd < 0) return;
    DIR* d = ::fdopendir(::dup(dir.fd));
    if (d == nullptr) return;
    while (const dirent* e = ::readdir(d)) {
      std::string n = e->d_name;
      if (n == "." || n == "..") continue;
      if (n.compare(0, kPartPrefix.size(), kPartPrefix) == 0)
        ::unlinkat(dir.fd, e->d_name, 0);
      else
        names.push_back(std::move(n));
    }
    ::closedir(d);
  }
  for (const std::string& name : names) putBack(name);
  ::rmdir(kKeptDir);
}

bool RealFileSystem::replaceSynced(const std::string& name, std::string_view bytes) {
  const std::string& path = name;
  std::string part = name + ".new-XXXXXX";
  Fd fd{::mkostemp(part.data(), O_CLOEXEC)};
  if (fd.fd < 0) return false;
  // Synced, renamed and the rename synced: it must last as the bytes do.
  if (!writeAll(fd.fd, bytes.data(), bytes.size()) || !replaceHostFile(part, path)) {
    int e = errno;
    ::unlink(part.c_str());
    errno = e;
    return false;
  }
  return true;
}

}  // namespace host
