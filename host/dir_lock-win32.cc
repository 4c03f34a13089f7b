// The lock on WORK on Windows: an exclusive claim on the directory (dir_claim-win32.h), held
// with a descriptor of the directory that stands for it in DirLock.
#include <io.h>
#include <windows.h>

#include <cerrno>
#include <map>
#include <memory>
#include <string>

#include "host/dir_claim-win32.h"
#include "host/dir_lock.h"
#include "host/fs.h"
#include "host/handles-win32.h"
#include "host/wide-win32.h"

namespace host {
namespace {

// The claims of the locks held, by their descriptor.
std::map<int, std::unique_ptr<DirClaim>>& heldClaims() {
  static std::map<int, std::unique_ptr<DirClaim>> claims;
  return claims;
}

}  // namespace

DirLock::Result DirLock::enter(const char* hostName) {
  const std::string path = hostName;
  const std::wstring wide = widen(path);
  int madeError = 0;
  std::string spelling;
  // A run that ends removes the directory while it still holds the lock; a lock won on the
  // removed directory is worth nothing, so the name is looked up again until both agree.
  for (int attempt = 0; attempt < 8; ++attempt) {
    if (!storedSpelling(hostName, spelling)) return kFailed;
    if (spelling.empty()) {
      madeError = 0;
      if (!::CreateDirectoryW(wide.c_str(), nullptr)) {
        setErrnoFrom(::GetLastError());
        madeError = errno;
      }
      if (madeError == EEXIST) continue;
    } else if (spelling != path) {
      taken = spelling;
      return kTaken;
    }
    unsigned long long volume = 0, index = 0;
    int fd = openDirDescriptor(wide, volume, index);
    if (fd < 0) {
      if (errno == ENOENT && madeError != 0) errno = madeError;
      return kFailed;
    }
    auto claim = std::make_unique<DirClaim>();
    if (!claim->take(volume, index, true)) {
      int e = errno;
      ::_close(fd);
      errno = e;
      return e == EWOULDBLOCK ? kBusy : kFailed;
    }
    EntryInfo named;
    if (!entryAt(wide, named) || named.volume != volume || named.index != index) {
      ::_close(fd);
      continue;
    }
    if (!::SetCurrentDirectoryW(wide.c_str())) {
      setErrnoFrom(::GetLastError());
      ::_close(fd);
      return kFailed;
    }
    heldClaims()[fd] = std::move(claim);
    fd_ = fd;
    return kEntered;
  }
  errno = EEXIST;
  return kFailed;
}

void DirLock::release() {
  if (fd_ >= 0) {
    heldClaims().erase(fd_);
    ::_close(fd_);
  }
  fd_ = -1;
}

}  // namespace host
