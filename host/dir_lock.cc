// What every platform shares of WORK's lock.
#include "host/dir_lock.h"

#include <cerrno>

namespace host {

DirLock::Result DirLock::lockAndEnter(const char* hostName) {
  release();
  taken.clear();
  failure = 0;
  Result entered = enter(hostName);
  // The reason is kept with the result: what the caller does next may set errno anew.
  if (entered == kFailed) failure = errno != 0 ? errno : EIO;
  return entered;
}

}  // namespace host
