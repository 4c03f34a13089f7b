/*
 * Builds a claim from named mutexes, their names derived from a directory's volume and file index
 * as openDirDescriptor() reports them. take() opens all slots before it tries to own one or all,
 * and release() undoes both steps, even when half done.
 */
#include "host/dir_claim-win32.h"

#include <fcntl.h>
#include <io.h>

#include <cerrno>
#include <cstdio>

#include "host/handles-win32.h"

namespace host {

bool DirClaim::open(unsigned long long volume, unsigned long long index) {
  for (int i = 0; i < kSlots; ++i) {
    if (slots_[i] != nullptr) continue;
    wchar_t name[96];
    std::swprintf(name, sizeof name / sizeof name[0], L"Local\\kestrel-kit-dir-%llx-%llx-%d",
                  volume, index, i);
    slots_[i] = ::CreateMutexW(nullptr, FALSE, name);
    if (slots_[i] == nullptr) {
      errno = EACCES;
      return false;
    }
  }
  return true;
}

bool DirClaim::take(unsigned long long volume, unsigned long long index, bool exclusive) {
  release();
  if (!open(volume, index)) {
    release();
    return false;
  }
  int got = 0;
  // An exclusive try with slot 3 busy stops with got at 3, and release() gives slots 0 to 2 back;
  // a shared one goes on to the first free slot.
  for (int i = 0; i < kSlots && (exclusive || got == 0); ++i) {
    // A mutex given up by a process that ended is taken as a free one.
    DWORD r = ::WaitForSingleObject(slots_[i], 0);
    owned_[i] = r == WAIT_OBJECT_0 || r == WAIT_ABANDONED;
    if (owned_[i])
      ++got;
    else if (exclusive)
      break;
  }
  if (got == (exclusive ? kSlots : 1)) return true;
  release();
  errno = EWOULDBLOCK;
  return false;
}

void DirClaim::share() {
  bool kept = false;
  for (int i = 0; i < kSlots; ++i) {
    if (!owned_[i]) continue;
    // The slot kept is not given up in between, so no exclusive claim can slip in.
    if (!kept) {
      kept = true;
      continue;
    }
    ::ReleaseMutex(slots_[i]);
    owned_[i] = false;
  }
}

void DirClaim::release() {
  for (int i = 0; i < kSlots; ++i) {
    // Closing a handle does not give up ownership, so an owned mutex is released first.
    if (owned_[i]) ::ReleaseMutex(slots_[i]);
    owned_[i] = false;
    if (slots_[i] != nullptr) ::CloseHandle(slots_[i]);
    slots_[i] = nullptr;
  }
}

bool DirClaim::held() const {
  for (bool owned : owned_)
    if (owned) return true;
  return false;
}

int openDirDescriptor(const std::wstring& path, unsigned long long& volume,
                      unsigned long long& index) {
  HANDLE h = openEntry(path, FILE_READ_ATTRIBUTES, true);
  if (h == INVALID_HANDLE_VALUE) return -1;
  EntryInfo info;
  if (!infoOf(h, info) || !info.disk || !info.isDirectory()) {
    ::CloseHandle(h);
    errno = ENOTDIR;
    return -1;
  }
  volume = info.volume;
  index = info.index;
  int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(h), _O_RDONLY);
  // On success the descriptor owns the handle, and _close() closes both.
  if (fd < 0) ::CloseHandle(h);
  return fd;
}

}  // namespace host
