// Files on the disk under InFile and OutFile on Windows: handles of CreateFileW, every read
// and write at its own offset, and never text mode (the translation is file.cc's own).
#include <windows.h>

#include <string>

#include "host/disk_bytes.h"
#include "host/path.h"
#include "host/wide-win32.h"

namespace host {
namespace {

// Every other process may read, write, rename or remove the file meanwhile, as on POSIX:
// no run of the kit stands still because another has a file open.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

HANDLE handleOf(intptr_t handle) {
  return reinterpret_cast<HANDLE>(handle);
}

// A regular file on a disk: no directory, pipe, console or other device (NUL, CON, COM1),
// and with `noReparse` no reparse point (a symbolic link or junction) either.
bool isRegularHandle(HANDLE h, BY_HANDLE_FILE_INFORMATION& info, bool noReparse) {
  if (::GetFileType(h) != FILE_TYPE_DISK || !::GetFileInformationByHandle(h, &info)) return false;
  if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return false;
  return !noReparse || !(info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

FileKey keyOf(const BY_HANDLE_FILE_INFORMATION& info) {
  return {info.dwVolumeSerialNumber,
          (uint64_t{info.nFileIndexHigh} << 32) | uint64_t{info.nFileIndexLow}};
}

uint64_t lengthOf(const BY_HANDLE_FILE_INFORMATION& info) {
  return (uint64_t{info.nFileSizeHigh} << 32) | uint64_t{info.nFileSizeLow};
}

OVERLAPPED at(uint64_t offset) {
  OVERLAPPED o = {};
  o.Offset = static_cast<DWORD>(offset);
  o.OffsetHigh = static_cast<DWORD>(offset >> 32);
  return o;
}

}  // namespace

DiskBytes::~DiskBytes() {
  close();
}

bool DiskBytes::openForReading(const char* dosPath) {
  close();
  // A link to a regular file counts, as on POSIX: reading follows it.
  HANDLE h = ::CreateFileW(wideHostPath(hostPath(dosPath)).c_str(), GENERIC_READ, kShareAll,
                           nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    setErrnoFrom(::GetLastError());
    return false;
  }
  BY_HANDLE_FILE_INFORMATION info;
  if (!isRegularHandle(h, info, false)) {
    ::CloseHandle(h);
    return false;
  }
  handle_ = reinterpret_cast<intptr_t>(h);
  key_ = keyOf(info);
  position_ = 0;
  length_ = lengthOf(info);
  reserved_ = false;
  return true;
}

bool DiskBytes::openForWriting(const char* dosPath, How how) {
  close();
  const std::wstring path = wideHostPath(hostPath(dosPath));
  // A file made anew is always a new file: what stands at the name (a file, a link to
  // someone's file) is removed first, never written through; a directory stays and fails
  // the create. An append goes only to a regular file that is there, never through a link.
  HANDLE h = INVALID_HANDLE_VALUE;
  if (how == kAppend) {
    h = ::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, kShareAll, nullptr, OPEN_EXISTING,
                      FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  } else {
    if (how == kReplace && !::DeleteFileW(path.c_str())) {
      DWORD e = ::GetLastError();
      if (e != ERROR_FILE_NOT_FOUND && e != ERROR_PATH_NOT_FOUND) {
        setErrnoFrom(e);
        return false;
      }
    }
    // Someone who plants the name again meanwhile makes the create fail.
    h = ::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, kShareAll, nullptr, CREATE_NEW,
                      FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  }
  if (h == INVALID_HANDLE_VALUE) {
    setErrnoFrom(::GetLastError());
    return false;
  }
  BY_HANDLE_FILE_INFORMATION info;
  if (!isRegularHandle(h, info, true)) {
    ::CloseHandle(h);
    return false;
  }
  handle_ = reinterpret_cast<intptr_t>(h);
  key_ = keyOf(info);
  length_ = lengthOf(info);
  position_ = how == kAppend ? length_ : 0;
  reserved_ = false;
  return true;
}

size_t DiskBytes::readAt(uint64_t offset, void* buf, size_t n) {
  if (handle_ == -1) return 0;
  // One call reads at most 4 GiB; the caller asks again for the rest.
  DWORD want = n > 0x40000000 ? 0x40000000 : static_cast<DWORD>(n);
  OVERLAPPED o = at(offset);
  DWORD got = 0;
  if (!::ReadFile(handleOf(handle_), buf, want, &got, &o))
    return ::GetLastError() == ERROR_HANDLE_EOF ? 0 : kReadFailed;
  return got;
}

bool DiskBytes::writeAt(uint64_t offset, const void* data, size_t n) {
  const auto* in = static_cast<const unsigned char*>(data);
  for (size_t done = 0; done < n;) {
    size_t left = n - done;
    DWORD want = left > 0x40000000 ? 0x40000000 : static_cast<DWORD>(left);
    OVERLAPPED o = at(offset + done);
    DWORD put = 0;
    if (!::WriteFile(handleOf(handle_), in + done, want, &put, &o) || put == 0) {
      setErrnoFrom(::GetLastError());
      return false;
    }
    done += put;
    if (offset + done > length_) length_ = offset + done;
  }
  return true;
}

bool DiskBytes::truncate(uint64_t length) {
  FILE_END_OF_FILE_INFO end = {};
  end.EndOfFile.QuadPart = static_cast<LONGLONG>(length);
  if (!::SetFileInformationByHandle(handleOf(handle_), FileEndOfFileInfo, &end, sizeof end))
    return false;
  length_ = position_ = length;
  return true;
}

bool DiskBytes::reserve(uint64_t offset, uint64_t n) {
  // The allocation the system gives back at the close: no length changes.
  FILE_ALLOCATION_INFO room = {};
  room.AllocationSize.QuadPart = static_cast<LONGLONG>(offset + n);
  reserved_ = true;
  return ::SetFileInformationByHandle(handleOf(handle_), FileAllocationInfo, &room, sizeof room);
}

bool DiskBytes::close() {
  if (handle_ == -1) return true;
  HANDLE h = handleOf(handle_);
  handle_ = -1;
  // After a failed write the file ends where the writes stopped.
  if (reserved_) {
    FILE_END_OF_FILE_INFO end = {};
    end.EndOfFile.QuadPart = static_cast<LONGLONG>(length_);
    ::SetFileInformationByHandle(h, FileEndOfFileInfo, &end, sizeof end);
  }
  return ::CloseHandle(h) != 0;
}

}  // namespace host
