// Shared and exclusive claims on a directory between processes, on Windows, where a
// directory takes no lock of its own: eight named mutexes per directory, named by its volume
// and file index. A shared claim holds one of them, an exclusive claim all eight. The system
// gives up a process's mutexes when it ends, so a killed run leaves no stale claim. A mutex
// belongs to the thread that took it: claims are taken and given up on one thread.
#pragma once

#include <windows.h>

#include <string>

namespace host {

class DirClaim {
 public:
  static constexpr int kSlots = 8;
  DirClaim() = default;
  ~DirClaim() { release(); }
  DirClaim(const DirClaim&) = delete;
  DirClaim& operator=(const DirClaim&) = delete;

  /// Takes the claim on the directory of this identity without waiting; false when another
  /// process holds what it needs (errno EWOULDBLOCK) or the mutexes cannot be made.
  bool take(unsigned long long volume, unsigned long long index, bool exclusive);
  /// Keeps one slot of an exclusive claim: the claim becomes shared.
  void share();
  void release();
  bool held() const;

 private:
  bool open(unsigned long long volume, unsigned long long index);
  HANDLE slots_[kSlots] = {};
  bool owned_[kSlots] = {};
};

/// A CRT descriptor on the directory at the wide path (followed if a link), as the `fd` of
/// the claims' interfaces; its volume and index in `volume` and `index`. -1 with errno set
/// when it is no directory or cannot be opened.
int openDirDescriptor(const std::wstring& path, unsigned long long& volume,
                      unsigned long long& index);

}  // namespace host
