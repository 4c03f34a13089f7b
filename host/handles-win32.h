// What the Windows twins share: entries opened by handle (never following a reparse point
// unless asked), their identity, removal through the handle, and the listing of a directory.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace host {

/// What a handle tells of the entry it holds.
struct EntryInfo {
  DWORD attributes = 0;
  bool disk = false;  ///< a file or directory on a disk: no pipe, console or other device
  uint64_t size = 0;
  uint64_t volume = 0, index = 0;  ///< identity: volume serial number and file index
  int64_t modifiedNs = 0, changedNs = 0;
  bool isDirectory() const { return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0; }
  bool isReparse() const { return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0; }
  /// A regular file: on a disk, no directory, no reparse point (a link or junction).
  bool isRegular() const { return disk && !isDirectory() && !isReparse(); }
};

/// Closes a handle when it goes.
struct Handle {
  HANDLE h = INVALID_HANDLE_VALUE;
  Handle() = default;
  explicit Handle(HANDLE handle) : h(handle) {}
  ~Handle() { reset(); }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  bool ok() const { return h != INVALID_HANDLE_VALUE; }
  void reset() {
    if (ok()) ::CloseHandle(h);
    h = INVALID_HANDLE_VALUE;
  }
};

/// Opens the entry at the wide path, file or directory, for `access`, sharing everything;
/// a reparse point is opened itself unless `follow`. INVALID_HANDLE_VALUE with errno set on
/// failure.
HANDLE openEntry(const std::wstring& path, DWORD access, bool follow);

/// Fills `info` from an open handle; false when the system tells nothing.
bool infoOf(HANDLE h, EntryInfo& info);

/// The entry at the wide path, not following a reparse point; false when nothing is there.
bool entryAt(const std::wstring& path, EntryInfo& info);

/// Removes the entry the handle holds (opened with DELETE access): exactly that entry,
/// whatever stands at its name meanwhile.
bool deleteOpened(HANDLE h);

/// Calls `each` with every entry of the directory at the wide path ("." and ".." left out)
/// whose name CP437 can spell; false when the directory cannot be listed whole.
bool forEachEntry(
    const std::wstring& dir,
    const std::function<void(const std::string& name, const WIN32_FIND_DATAW&)>& each);

/// A directory path and an entry name joined for the wide calls.
std::wstring joinWide(const std::wstring& dir, std::string_view name);

/// Hidden as DOS hides: a name beginning with '.', or the hidden or system attribute.
bool isHiddenEntry(std::string_view name, DWORD attributes);

}  // namespace host

namespace host {

/// removeScratchAt for the entry `name` of the directory at the wide path (fs-win32.cc).
bool removeScratchIn(const std::wstring& dir, const std::string& name);
/// removeScratchFilesAt for the directory at the wide path.
void removeScratchFilesIn(const std::wstring& dir,
                          const std::function<bool(std::string_view)>& isScratch);
/// Renames a file over another, wide host paths as given, without a sync (fs-win32.cc).
bool renameHostFile(const std::wstring& from, const std::wstring& to);
/// Sets the modification time of the file at a wide host path, as given (fs-win32.cc).
bool setHostModifiedTime(const std::wstring& path, int64_t seconds);
/// answersTo for the directory at the wide path.
bool answersIn(const std::wstring& dir, std::string_view entry, std::string_view spelling);

}  // namespace host

namespace host {

/// Writes the bytes to a new file at the wide path, flushed to the disk; false with errno
/// set, and nothing left at the path, when that fails.
bool writeNewFile(const std::wstring& path, std::string_view bytes);

}  // namespace host
