/*
 * Converts names and error codes between CP437 callers and the wide Windows calls. wideHostPath()
 * builds on widen(), which cannot fail, while narrow() can; nothing here keeps state except errno.
 */
#include "host/wide-win32.h"

#include <cerrno>

#include "host/cp437.h"

namespace host {

std::wstring widen(std::string_view cp437) {
  std::wstring out;
  out.reserve(cp437.size());
  for (char ch : cp437) {
    // Plain char may be signed: without the cast, byte 0x80 would be negative and pass as ASCII.
    auto b = static_cast<unsigned char>(ch);
    out.push_back(b < 0x80 ? static_cast<wchar_t>(b) : static_cast<wchar_t>(kCp437High[b - 0x80]));
  }
  return out;
}

bool narrow(std::wstring_view wide, std::string& out) {
  out.clear();
  out.reserve(wide.size());
  for (wchar_t c : wide) {
    int b = cp437Byte(static_cast<char32_t>(c));
    // On failure `out` keeps the characters converted so far.
    if (b < 0) return false;
    out.push_back(static_cast<char>(b));
  }
  return true;
}

std::wstring wideHostPath(std::string_view hostPath) {
  std::wstring path = widen(hostPath);
  // Below MAX_PATH the plain form works everywhere; the long form turns off the system's own
  // parsing, so it is only made from a full path with its dots resolved.
  constexpr size_t kPlainLimit = MAX_PATH - 12;
  // MAX_PATH is 260, so 247 characters stay plain and 248 do not.
  if (path.size() < kPlainLimit || path.rfind(L"\\\\?\\", 0) == 0) return path;
  DWORD need = ::GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (need == 0) return path;
  // The sizing call counts the terminating null, the second does not; got >= need means the path
  // grew in between, and the plain form is returned.
  std::wstring full(need, L'\0');
  DWORD got = ::GetFullPathNameW(path.c_str(), need, full.data(), nullptr);
  if (got == 0 || got >= need) return path;
  full.resize(got);
  // A share drops its two backslashes: \\srv\dir becomes \\?\UNC\srv\dir.
  if (full.rfind(L"\\\\", 0) == 0) return L"\\\\?\\UNC\\" + full.substr(2);
  return L"\\\\?\\" + full;
}

void setErrnoFrom(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_NETPATH:
    case ERROR_INVALID_DRIVE:
      errno = ENOENT;
      break;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      errno = EACCES;
      break;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      errno = EEXIST;
      break;
    case ERROR_DIRECTORY:
      errno = ENOTDIR;
      break;
    case ERROR_DIR_NOT_EMPTY:
      errno = ENOTEMPTY;
      break;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      errno = ENOSPC;
      break;
    case ERROR_WRITE_PROTECT:
      errno = EROFS;
      break;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      errno = ENOMEM;
      break;
    case ERROR_FILENAME_EXCED_RANGE:
      errno = ENAMETOOLONG;
      break;
    // Unlisted codes become EIO, so errno is set on every path.
    default:
      errno = EIO;
      break;
  }
}

}  // namespace host
