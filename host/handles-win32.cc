/*
 * Wraps the Win32 calls on files so that entries are examined and deleted through an open handle,
 * not by a name that may come to mean another entry. openEntry gives the handle, infoOf reads it
 * and deleteOpened marks its entry for removal; entryAt joins the first two for a single look.
 * Failed opens, deletions and listings pass the system's error on through errno. Directories are
 * walked with a callback that receives narrow names.
 */
#include "host/handles-win32.h"

#include <cerrno>

#include "host/wide-win32.h"

namespace host {
namespace {

// FILETIME counts 100 ns from 1601; the kit's stamps count nanoseconds from 1970, as POSIX
// gives them (the zip module dates members by them).
int64_t nanoseconds(LARGE_INTEGER t) {
  constexpr int64_t kTicksTo1970 = 116444736000000000;
  // A time one second after the start of 1970 leaves 10,000,000 ticks, which become 1,000,000,000
  // ns; earlier times come out negative.
  return (static_cast<int64_t>(t.QuadPart) - kTicksTo1970) * 100;
}

}  // namespace

HANDLE openEntry(const std::wstring& path, DWORD access, bool follow) {
  // Without the backup flag CreateFileW refuses to open a directory.
  DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (follow ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
  HANDLE h =
      ::CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, flags, nullptr);
  if (h == INVALID_HANDLE_VALUE) setErrnoFrom(::GetLastError());
  return h;
}

bool infoOf(HANDLE h, EntryInfo& info) {
  BY_HANDLE_FILE_INFORMATION by;
  FILE_BASIC_INFO basic;
  // Two queries are needed, since only the basic info holds the change time. Both finish before
  // `info` is touched, so a failure leaves it as it was.
  if (!::GetFileInformationByHandle(h, &by) ||
      !::GetFileInformationByHandleEx(h, FileBasicInfo, &basic, sizeof basic))
    return false;
  info.attributes = by.dwFileAttributes;
  info.disk = ::GetFileType(h) == FILE_TYPE_DISK;
  // Widened before the shift, as a DWORD has only 32 bits: high 1 and low 5 give 4294967301.
  info.size = (uint64_t{by.nFileSizeHigh} << 32) | by.nFileSizeLow;
  info.volume = by.dwVolumeSerialNumber;
  info.index = (uint64_t{by.nFileIndexHigh} << 32) | by.nFileIndexLow;
  info.modifiedNs = nanoseconds(basic.LastWriteTime);
  info.changedNs = nanoseconds(basic.ChangeTime);
  return true;
}

bool entryAt(const std::wstring& path, EntryInfo& info) {
  Handle h(openEntry(path, FILE_READ_ATTRIBUTES, false));
  return h.ok() && infoOf(h.h, info);
}

bool deleteOpened(HANDLE h) {
  FILE_DISPOSITION_INFO gone = {};
  gone.DeleteFile = TRUE;
  if (::SetFileInformationByHandle(h, FileDispositionInfo, &gone, sizeof gone)) return true;
  setErrnoFrom(::GetLastError());
  return false;
}

bool forEachEntry(
    const std::wstring& dir,
    const std::function<void(const std::string& name, const WIN32_FIND_DATAW&)>& each) {
  WIN32_FIND_DATAW found;
  // An empty path lists the current directory; "C:\" becomes "C:\*" and "work" becomes "work\*".
  std::wstring pattern = dir.empty() ? L"*" : dir.back() == L'\\' ? dir + L"*" : dir + L"\\*";
  HANDLE h = ::FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch,
                                nullptr, 0);
  if (h == INVALID_HANDLE_VALUE) {
    setErrnoFrom(::GetLastError());
    return false;
  }
  std::string name;
  do {
    // In a do-while, continue goes to the condition, so a skipped name still moves on to the next
    // entry.
    if (!narrow(found.cFileName, name) || name == "." || name == "..") continue;
    each(name, found);
  } while (::FindNextFileW(h, &found));
  // Read before FindClose, which may overwrite it. Any other error means that the listing broke
  // off early.
  bool whole = ::GetLastError() == ERROR_NO_MORE_FILES;
  ::FindClose(h);
  if (!whole) errno = EIO;
  return whole;
}

std::wstring joinWide(const std::wstring& dir, std::string_view name) {
  if (dir.empty() || dir == L".") return widen(name);
  return dir.back() == L'\\' ? dir + widen(name) : dir + L"\\" + widen(name);
}

bool isHiddenEntry(std::string_view name, DWORD attributes) {
  return (!name.empty() && name[0] == '.') ||
         (attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)) != 0;
}

}  // namespace host

namespace host {

bool writeNewFile(const std::wstring& path, std::string_view bytes) {
  Handle h(::CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                         CREATE_NEW, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT,
                         nullptr));
  if (!h.ok()) {
    setErrnoFrom(::GetLastError());
    return false;
  }
  const char* p = bytes.data();
  for (size_t left = bytes.size(); left > 0;) {
    // WriteFile counts in a DWORD, so large data goes in pieces: 2.5 GiB is asked for as 1, 1 and
    // 0.5 GiB.
    DWORD want = left > 0x40000000 ? 0x40000000 : static_cast<DWORD>(left);
    DWORD put = 0;
    if (!::WriteFile(h.h, p, want, &put, nullptr) || put == 0) {
      setErrnoFrom(::GetLastError());
      deleteOpened(h.h);
      return false;
    }
    // Moves on by what was really written, so a short write is continued from where it stopped.
    p += put;
    left -= put;
  }
  if (!::FlushFileBuffers(h.h)) {
    DWORD e = ::GetLastError();
    deleteOpened(h.h);
    setErrnoFrom(e);
    return false;
  }
  return true;
}

}  // namespace host
