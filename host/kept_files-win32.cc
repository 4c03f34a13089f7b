// The disk's keep directory of WORK on Windows: the user's files held under their own names
// while an archiver moves or writes over them (see FileSystem::keepFile), by hard link where
// the disk has them, else by a flushed copy.
#include <windows.h>

#include <cerrno>
#include <string>
#include <vector>

#include "host/file_system.h"
#include "host/handles-win32.h"
#include "host/random_letters.h"
#include "host/wide-win32.h"

namespace host {
namespace {

// Partial copies: hidden names, so that no user's file is ever taken for one.
constexpr std::string_view kPartPrefix = ".part-";

std::wstring keptPath(const std::string& name) {
  return joinWide(widen(kKeptDir), name);
}

// The keep directory as a directory of its own (no link or junction to another); false
// with errno set when it is not there and `make` is false or it cannot be made.
bool keptDirReady(bool make) {
  const std::wstring dir = widen(kKeptDir);
  if (make && !::CreateDirectoryW(dir.c_str(), nullptr) &&
      ::GetLastError() != ERROR_ALREADY_EXISTS) {
    setErrnoFrom(::GetLastError());
    return false;
  }
  EntryInfo info;
  if (!entryAt(dir, info)) return false;
  if (!info.isDirectory() || info.isReparse()) {
    errno = ENOTDIR;
    return false;
  }
  return true;
}

// Moves `from` to `to` only when nothing stands at `to`.
bool moveNoReplace(const std::wstring& from, const std::wstring& to) {
  if (::MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH)) return true;
  setErrnoFrom(::GetLastError());
  return false;
}

bool copyKept(const std::string& name) {
  char letters[6];
  if (!randomLetters(letters, 6)) return false;
  const std::wstring part = keptPath(std::string(kPartPrefix) + std::string(letters, 6));
  // The copy keeps the file's attributes and times, as the link would.
  if (!::CopyFileExW(widen(name).c_str(), part.c_str(), nullptr, nullptr, nullptr,
                     COPY_FILE_FAIL_IF_EXISTS)) {
    setErrnoFrom(::GetLastError());
    return false;
  }
  Handle copy(openEntry(part, GENERIC_WRITE | DELETE, false));
  bool flushed = copy.ok() && ::FlushFileBuffers(copy.h);
  copy.reset();
  if (flushed && moveNoReplace(part, keptPath(name))) return true;
  int e = errno;
  ::DeleteFileW(part.c_str());
  errno = e;
  return false;
}

bool sameEntry(const std::wstring& a, const std::wstring& b) {
  EntryInfo x, y;
  return entryAt(a, x) && entryAt(b, y) && x.volume == y.volume && x.index == y.index;
}

}  // namespace

bool RealFileSystem::keepFile(const std::string& name) {
  // The archiver must be able to read it: a file it cannot read is not handed to it.
  Handle from(openEntry(widen(name), GENERIC_READ, true));
  EntryInfo info;
  if (!from.ok() || !infoOf(from.h, info)) return false;
  if (!info.disk || info.isDirectory()) {
    errno = EINVAL;
    return false;
  }
  from.reset();
  if (!keptDirReady(true)) return false;
  if (::CreateHardLinkW(keptPath(name).c_str(), widen(name).c_str(), nullptr)) return true;
  DWORD e = ::GetLastError();
  if (e == ERROR_ALREADY_EXISTS || e == ERROR_FILE_EXISTS) {
    errno = EEXIST;
    return false;
  }
  return copyKept(name);
}

bool RealFileSystem::setAside(const std::string& name) {
  return keptDirReady(true) && moveNoReplace(widen(name), keptPath(name));
}

bool RealFileSystem::isKept(const std::string& name) {
  EntryInfo info;
  return keptDirReady(false) && entryAt(keptPath(name), info);
}

void RealFileSystem::putBack(const std::string& name) {
  EntryInfo kept, here;
  if (!keptDirReady(false) || !entryAt(keptPath(name), kept)) return;
  if (entryAt(widen(name), here)) {
    if (sameEntry(widen(name), keptPath(name))) dropKept(name);
    return;
  }
  moveNoReplace(keptPath(name), widen(name));
}

void RealFileSystem::dropKept(const std::string& name) {
  Handle h(openEntry(keptPath(name), DELETE | FILE_READ_ATTRIBUTES, false));
  if (h.ok()) deleteOpened(h.h);
}

void RealFileSystem::putBackAll() {
  if (!keptDirReady(false)) return;
  std::vector<std::string> names;
  forEachEntry(widen(kKeptDir), [&](const std::string& n, const WIN32_FIND_DATAW&) {
    if (n.compare(0, kPartPrefix.size(), kPartPrefix) == 0)
      dropKept(n);
    else
      names.push_back(n);
  });
  for (const std::string& name : names) putBack(name);
  ::RemoveDirectoryW(widen(kKeptDir).c_str());
}

bool RealFileSystem::replaceSynced(const std::string& name, std::string_view bytes) {
  char letters[6];
  if (!randomLetters(letters, 6)) {
    errno = EIO;
    return false;
  }
  const std::wstring part = widen(name + ".new-" + std::string(letters, 6));
  if (!writeNewFile(part, bytes)) return false;
  if (::MoveFileExW(part.c_str(), widen(name).c_str(),
                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    return true;
  setErrnoFrom(::GetLastError());
  int e = errno;
  ::DeleteFileW(part.c_str());
  errno = e;
  return false;
}

}  // namespace host
