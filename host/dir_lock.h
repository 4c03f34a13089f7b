// An exclusive claim on a directory, so that two runs never share one scratch directory.
#pragma once

namespace host {

/// Holds an exclusive lock on a directory from lockAndEnter() until release() or its end.
/// The lock lives on an open descriptor, so the kernel drops it when the process dies: a
/// killed run never leaves a stale lock, and no file is needed for it.
class DirLock {
 public:
  enum Result {
    kEntered,  ///< locked, and now the current directory
    kBusy,     ///< another process holds the lock
    kFailed,   ///< not a directory that can be opened and entered
  };

  DirLock() = default;
  ~DirLock() { release(); }
  DirLock(const DirLock&) = delete;
  DirLock& operator=(const DirLock&) = delete;

  /// Locks the directory at a DOS-form path without waiting, and changes into it.
  Result lockAndEnter(const char* dosPath);
  void release();
  bool held() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

}  // namespace host
