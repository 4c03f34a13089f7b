// The disk's side of the checks on what the archivers left in the current directory.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "host/file_system.h"

namespace host {

namespace {

// The identity of a regular file at `name` of the directory `dir`; false for anything else.
bool identityAt(int dir, const char* name, FileIdentity& id) {
  struct stat st;
  if (fstatat(dir, name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) return false;
  id.device = static_cast<uint64_t>(st.st_dev);
  id.inode = static_cast<uint64_t>(st.st_ino);
  id.size = static_cast<uint64_t>(st.st_size);
  id.modified = int64_t{st.st_mtim.tv_sec} * 1000000000 + st.st_mtim.tv_nsec;
  id.changed = int64_t{st.st_ctim.tv_sec} * 1000000000 + st.st_ctim.tv_nsec;
  return true;
}

}  // namespace

bool RealFileSystem::identityOf(const std::string& name, FileIdentity& id) {
  return identityAt(AT_FDCWD, name.c_str(), id);
}

void RealFileSystem::removeIfStill(const std::string& name, const FileIdentity& id) {
  FileIdentity now;
  if (identityAt(AT_FDCWD, name.c_str(), now) && now == id) unlink(name.c_str());
}

bool RealFileSystem::loadSpellings(SpellingTable& names) {
  return names.load(".");
}

bool RealFileSystem::renameHere(const std::string& from, const std::string& to) {
  return ::rename(from.c_str(), to.c_str()) == 0;
}

bool RealFileSystem::setTimeHere(const std::string& name, int64_t seconds) {
  const struct timespec times[2] = {{static_cast<time_t>(seconds), 0},
                                    {static_cast<time_t>(seconds), 0}};
  return ::utimensat(AT_FDCWD, name.c_str(), times, AT_SYMLINK_NOFOLLOW) == 0;
}

Unpacked RealFileSystem::readUnpacked(
    const std::string& name, uint64_t size,
    const std::function<void(const unsigned char* bytes, size_t n)>& consume) {
  // A file that cannot be read for another reason than its absence is not judged: the check
  // must not take a failure of its own for a damaged member.
  int fd = open(name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT || errno == ELOOP ? Unpacked::kNotWhole : Unpacked::kUnknown;
  struct stat st;
  if (fstat(fd, &st) != 0) {
    close(fd);
    return Unpacked::kUnknown;
  }
  Unpacked result = S_ISREG(st.st_mode) && static_cast<uint64_t>(st.st_size) == size
                        ? Unpacked::kRead
                        : Unpacked::kNotWhole;
  static unsigned char buffer[64 * 1024];
  for (uint64_t left = size; result == Unpacked::kRead && left > 0;) {
    ssize_t n = read(fd, buffer, left < sizeof buffer ? static_cast<size_t>(left) : sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      result = Unpacked::kUnknown;
      break;
    }
    consume(buffer, static_cast<size_t>(n));
    left -= static_cast<uint64_t>(n);
  }
  close(fd);
  return result;
}

}  // namespace host
