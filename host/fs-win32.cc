// Directory and file services on DOS-form paths, on Windows: wide calls on CP437 names,
// entries opened by handle without following reparse points where removal or identity is
// at stake.
#include <io.h>
#include <windows.h>

#include <cerrno>
#include <string>

#include "host/fs.h"
#include "host/handles-win32.h"
#include "host/path.h"
#include "host/wide-win32.h"

namespace host {
namespace {

bool hasWildcard(std::string_view name) {
  return name.find_first_of("*?") != name.npos;
}

// A regular file at the path, a link to one counting (as stat follows it).
bool isRegular(const std::wstring& path) {
  Handle h(openEntry(path, FILE_READ_ATTRIBUTES, true));
  EntryInfo info;
  return h.ok() && infoOf(h.h, info) && info.disk && !info.isDirectory();
}

// The directory that a descriptor of fs.h stands for: one made from a directory handle
// (_open_osfhandle), else the current directory.
std::wstring dirOf(int dirFd) {
  if (dirFd < 0) return L".";
  auto h = reinterpret_cast<HANDLE>(::_get_osfhandle(dirFd));
  if (h == INVALID_HANDLE_VALUE) return L".";
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    DWORD n = ::GetFinalPathNameByHandleW(h, path.data(), static_cast<DWORD>(path.size()), 0);
    if (n == 0) return L".";
    if (n < path.size()) {
      path.resize(n);
      return path;
    }
    path.resize(n + 1);
  }
}

bool deleteIfRegular(const std::wstring& path) {
  Handle h(openEntry(path, DELETE | FILE_READ_ATTRIBUTES, false));
  EntryInfo info;
  return h.ok() && infoOf(h.h, info) && info.isRegular() && deleteOpened(h.h);
}

}  // namespace

bool findFirst(const char* dosPattern) {
  std::string_view pattern(dosPattern);
  size_t cut = pattern.find_last_of("\\/");
  size_t nameStart = cut == pattern.npos ? 0 : cut + 1;
  if (cut == pattern.npos && pattern.size() >= 2 && pattern[1] == ':') nameStart = 2;
  std::string_view name = pattern.substr(nameStart);
  if (name.empty()) return false;

  if (!hasWildcard(name)) {
    std::string path = hostPath(pattern);
    size_t slash = path.find_last_of('\\');
    std::string_view found =
        slash == path.npos ? std::string_view(path) : std::string_view(path).substr(slash + 1);
    DWORD attributes = ::GetFileAttributesW(wideHostPath(path).c_str());
    return !found.empty() && attributes != INVALID_FILE_ATTRIBUTES &&
           !isHiddenEntry(found, attributes) && isRegular(wideHostPath(path));
  }

  std::wstring dir = nameStart != 0 ? wideHostPath(hostPath(pattern.substr(0, nameStart))) : L".";
  bool found = false;
  forEachEntry(dir, [&](const std::string& entry, const WIN32_FIND_DATAW& data) {
    if (found || isHiddenEntry(entry, data.dwFileAttributes) || !wildcardMatch(name, entry)) return;
    found = isRegular(joinWide(dir, entry));
  });
  return found;
}

std::string currentDir() {
  DWORD need = ::GetCurrentDirectoryW(0, nullptr);
  if (need == 0) return {};
  std::wstring dir(need, L'\0');
  DWORD got = ::GetCurrentDirectoryW(need, dir.data());
  if (got == 0 || got >= need) return {};
  dir.resize(got);
  std::string out;
  // A directory CP437 cannot spell cannot be given back in the kit's own form.
  return narrow(dir, out) ? out : std::string();
}

bool changeToHostDir(const std::string& hostDir) {
  return !hostDir.empty() && ::SetCurrentDirectoryW(wideHostPath(hostDir).c_str());
}

bool removeHostDir(const char* hostName) {
  if (::RemoveDirectoryW(widen(hostName).c_str())) return true;
  setErrnoFrom(::GetLastError());
  return false;
}

bool storedSpelling(const char* hostName, std::string& spelling) {
  spelling.clear();
  if (::GetFileAttributesW(widen(hostName).c_str()) == INVALID_FILE_ATTRIBUTES) {
    DWORD e = ::GetLastError();
    return e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND;
  }
  std::string_view name(hostName);
  bool exact = false;
  bool listed = forEachEntry(L".", [&](const std::string& entry, const WIN32_FIND_DATAW&) {
    if (exact) return;
    if (entry == name) {
      spelling = entry;
      exact = true;
    } else if (sameNameIgnoringCase(entry, name) && (spelling.empty() || entry < spelling)) {
      spelling = entry;
    }
  });
  return listed;
}

bool makeDir(const char* dosPath) {
  if (::CreateDirectoryW(wideHostPath(hostPath(dosPath)).c_str(), nullptr)) return true;
  setErrnoFrom(::GetLastError());
  return false;
}

bool removeDir(const char* dosPath) {
  if (::RemoveDirectoryW(wideHostPath(hostPath(dosPath)).c_str())) return true;
  setErrnoFrom(::GetLastError());
  return false;
}

bool removeFile(const char* dosPath) {
  // Through a handle on the entry itself: a link goes, never what it points to.
  Handle h(openEntry(wideHostPath(hostPath(dosPath)), DELETE | FILE_READ_ATTRIBUTES, false));
  EntryInfo info;
  return h.ok() && infoOf(h.h, info) && !info.isDirectory() && deleteOpened(h.h);
}

bool isDirectory(const char* dosPath) {
  Handle h(openEntry(wideHostPath(hostPath(dosPath)), FILE_READ_ATTRIBUTES, true));
  EntryInfo info;
  return h.ok() && infoOf(h.h, info) && info.isDirectory();
}

bool isRegularFile(const char* dosPath) {
  return isRegular(wideHostPath(hostPath(dosPath)));
}

bool replaceFile(const char* fromDosPath, const char* toDosPath) {
  return replaceHostFile(hostPath(fromDosPath), hostPath(toDosPath));
}

namespace {

// A reader of the old file (a viewer, a virus scanner) holds it for a moment only: the move
// is tried again for a second before the run gives up, the old file as it was.
bool moveOver(const std::wstring& from, const std::wstring& to, DWORD flags) {
  constexpr int kTries = 50;
  constexpr DWORD kPauseMs = 20;
  for (int attempt = 0;; ++attempt) {
    if (::MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | flags)) return true;
    DWORD e = ::GetLastError();
    bool held =
        e == ERROR_SHARING_VIOLATION || e == ERROR_ACCESS_DENIED || e == ERROR_LOCK_VIOLATION;
    if (!held || attempt + 1 == kTries) {
      setErrnoFrom(e);
      return false;
    }
    ::Sleep(kPauseMs);
  }
}

}  // namespace

bool replaceHostFile(const std::string& fromHostPath, const std::string& toHostPath) {
  const std::wstring from = wideHostPath(fromHostPath);
  // The bytes reach the disk before the name does; the write-through move puts the name
  // there before the call returns.
  {
    Handle file(openEntry(from, GENERIC_WRITE, false));
    if (!file.ok()) return false;
    if (!::FlushFileBuffers(file.h)) {
      setErrnoFrom(::GetLastError());
      return false;
    }
  }
  return moveOver(from, wideHostPath(toHostPath), MOVEFILE_WRITE_THROUGH);
}

bool renameHostFile(const std::wstring& from, const std::wstring& to) {
  return moveOver(from, to, 0);
}

bool copyMode(const char* fromDosPath, const char* toDosPath) {
  // What Windows keeps of a mode is the read-only attribute.
  Handle from(openEntry(wideHostPath(hostPath(fromDosPath)), FILE_READ_ATTRIBUTES, true));
  EntryInfo source;
  if (!from.ok() || !infoOf(from.h, source)) return false;
  // Through a handle of the file itself: a link planted at the name changes nothing.
  Handle to(openEntry(wideHostPath(hostPath(toDosPath)),
                      FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES, false));
  EntryInfo target;
  if (!to.ok() || !infoOf(to.h, target)) return false;
  if (!target.isRegular()) {
    errno = EINVAL;
    return false;
  }
  FILE_BASIC_INFO basic = {};
  DWORD kept = target.attributes & ~FILE_ATTRIBUTE_READONLY;
  basic.FileAttributes = kept | (source.attributes & FILE_ATTRIBUTE_READONLY);
  if (basic.FileAttributes == 0) basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
  if (::SetFileInformationByHandle(to.h, FileBasicInfo, &basic, sizeof basic)) return true;
  setErrnoFrom(::GetLastError());
  return false;
}

bool setHostModifiedTime(const std::wstring& path, int64_t seconds) {
  Handle h(openEntry(path, FILE_WRITE_ATTRIBUTES, false));
  if (!h.ok()) return false;
  // FILETIME counts 100 ns from 1601, 11644473600 s before the epoch.
  const uint64_t ticks = (static_cast<uint64_t>(seconds) + 11644473600ULL) * 10000000ULL;
  FILETIME t = {static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
  if (::SetFileTime(h.h, nullptr, &t, &t)) return true;
  setErrnoFrom(::GetLastError());
  return false;
}

bool removeScratchIn(const std::wstring& dir, const std::string& name) {
  const std::wstring path = joinWide(dir, name);
  // Opened once, without following a reparse point; a link or junction is never entered,
  // only its own entry removed.
  Handle h(openEntry(path, DELETE | FILE_READ_ATTRIBUTES, false));
  if (!h.ok()) return errno == ENOENT;
  EntryInfo info;
  if (!infoOf(h.h, info)) return false;
  if (!info.isDirectory() || info.isReparse()) return deleteOpened(h.h);
  // One level only, and only regular files: a directory that holds more is not scratch.
  forEachEntry(path, [&](const std::string& entry, const WIN32_FIND_DATAW&) {
    deleteIfRegular(joinWide(path, entry));
  });
  return deleteOpened(h.h);
}

bool removeScratchAt(int dirFd, const char* name) {
  return removeScratchIn(dirOf(dirFd), name);
}

bool removeScratchEntry(const char* name) {
  return removeScratchIn(L".", name);
}

void removeScratchFilesIn(const std::wstring& dir,
                          const std::function<bool(std::string_view)>& isScratch) {
  std::vector<std::string> names;
  forEachEntry(dir, [&](const std::string& entry, const WIN32_FIND_DATAW&) {
    if (isScratch(entry)) names.push_back(entry);
  });
  for (const std::string& name : names) deleteIfRegular(joinWide(dir, name));
}

void removeScratchFilesAt(int dirFd, const std::function<bool(std::string_view)>& isScratch) {
  removeScratchFilesIn(dirOf(dirFd), isScratch);
}

bool answersIn(const std::wstring& dir, std::string_view entry, std::string_view spelling) {
  if (entry == spelling) return true;
  if (!sameNameIgnoringCase(entry, spelling)) return false;
  // The spelling answers with the entry's own file, and is listed nowhere itself.
  EntryInfo a, b;
  if (!entryAt(joinWide(dir, spelling), a) || !entryAt(joinWide(dir, entry), b) ||
      a.volume != b.volume || a.index != b.index)
    return false;
  bool listed = false;
  forEachEntry(dir, [&](const std::string& name, const WIN32_FIND_DATAW&) {
    if (name == spelling) listed = true;
  });
  return !listed;
}

bool answersTo(int dirFd, std::string_view entry, std::string_view spelling) {
  return answersIn(dirOf(dirFd), entry, spelling);
}

void removeScratchEntries(std::initializer_list<std::string_view> prefixes) {
  std::vector<std::string> names;
  forEachEntry(L".", [&](const std::string& name, const WIN32_FIND_DATAW&) {
    for (std::string_view p : prefixes) {
      if (isMadeScratchName(name, p) &&
          answersIn(L".", name, std::string(p) + name.substr(p.size()))) {
        names.push_back(name);
        return;
      }
    }
  });
  for (const std::string& name : names) removeScratchIn(L".", name);
}

std::vector<std::string> listFiles() {
  std::vector<std::string> names;
  forEachEntry(L".", [&](const std::string& name, const WIN32_FIND_DATAW& data) {
    if (!isHiddenEntry(name, data.dwFileAttributes) && isRegular(widen(name)))
      names.push_back(name);
  });
  return names;
}

bool listFileStamps(std::vector<FileStamp>& files) {
  files.clear();
  return forEachEntry(L".", [&](const std::string& name, const WIN32_FIND_DATAW& data) {
    if (isHiddenEntry(name, data.dwFileAttributes)) return;
    EntryInfo info;
    if (!entryAt(widen(name), info) || !info.isRegular()) return;
    files.push_back({name,
                     {.device = info.volume,
                      .inode = info.index,
                      .size = info.size,
                      .modified = info.modifiedNs,
                      .changed = info.changedNs}});
  });
}

bool writeAll(int fd, const void* bytes, size_t n) {
  const char* p = static_cast<const char*>(bytes);
  while (n > 0) {
    unsigned chunk = n > 0x40000000 ? 0x40000000u : static_cast<unsigned>(n);
    int w = ::_write(fd, p, chunk);
    if (w <= 0) {
      if (w == 0) errno = ENOSPC;
      return false;
    }
    p += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}

}  // namespace host
