#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "host/dir_lock.h"
#include "host/fs.h"

namespace host {

DirLock::Result DirLock::enter(const char* hostName) {
  const std::string path = hostName;
  // Why WORK could not be made is the reason to give when it then cannot be opened.
  int madeError = 0;
  std::string spelling;
  // A run that ends removes the directory while it still holds the lock; a lock won on the
  // removed directory is worth nothing, so the name is looked up again until both agree.
  for (int attempt = 0; attempt < 8; ++attempt) {
    // The spelling is read before anything is made or opened: only the entry listed under
    // exactly this name is the one to enter.
    if (!storedSpelling(hostName, spelling)) return kFailed;
    if (spelling.empty()) {
      madeError = ::mkdir(path.c_str(), 0777) == 0 ? 0 : errno;
      // Made by someone else meanwhile: whose it is, the listing tells.
      if (madeError == EEXIST) continue;
    } else if (spelling != path) {
      taken = spelling;
      return kTaken;
    }
    int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
      if (errno == ENOENT && madeError != 0) errno = madeError;
      return kFailed;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      int e = errno;
      ::close(fd);
      return e == EWOULDBLOCK ? kBusy : kFailed;
    }
    struct stat held, named;
    if (::fstat(fd, &held) != 0) {
      ::close(fd);
      return kFailed;
    }
    if (::stat(path.c_str(), &named) != 0 || held.st_dev != named.st_dev ||
        held.st_ino != named.st_ino) {
      ::close(fd);
      continue;
    }
    if (::fchdir(fd) != 0) {
      ::close(fd);
      return kFailed;
    }
    fd_ = fd;
    return kEntered;
  }
  errno = EEXIST;
  return kFailed;
}

void DirLock::release() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

}  // namespace host
