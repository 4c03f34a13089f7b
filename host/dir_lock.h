// An exclusive claim on a directory, so that two runs never share one scratch directory.
#pragma once

#include <string>

namespace host {

/// Holds an exclusive lock on a directory from lockAndEnter() until release() or its end.
/// The lock lives on an open descriptor, so the kernel drops it when the process dies: a
/// killed run never leaves a stale lock, and no file is needed for it.
class DirLock {
 public:
  /// What lockAndEnter() found.
  enum Result {
    kEntered,  ///< locked, and now the current directory
    kBusy,     ///< another process holds the lock
    kFailed,   ///< not a directory that can be opened and entered; `failure` tells why
    kTaken,    ///< the name answers to an entry spelled otherwise (see `taken`): not entered
  };

  DirLock() = default;
  ~DirLock() { release(); }
  DirLock(const DirLock&) = delete;
  DirLock& operator=(const DirLock&) = delete;

  /// Makes the directory of exactly this host name when it is missing (no drive mapping, no
  /// letter-case lookup: `work` beside it is someone else's), locks it without waiting and
  /// changes into it. A link to a directory at the name is used. On a disk that ignores
  /// letter case, an entry listed as `work` answers to `WORK`: that is someone else's too,
  /// and gives kTaken without a thing touched.
  Result lockAndEnter(const char* hostName);
  /// Drops the lock (the directory stays current).
  void release();
  /// True while the lock is held.
  bool held() const { return fd_ >= 0; }
  /// The descriptor that holds the lock; -1 when none is held.
  int fd() const { return fd_; }
  /// After kTaken: the entry's spelling in its directory's listing.
  std::string taken;
  /// After kFailed: why, as an errno value.
  int failure = 0;

 private:
  Result enter(const char* hostName);
  int fd_ = -1;
};

}  // namespace host
