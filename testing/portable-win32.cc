#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdlib>

#include "host/wide-win32.h"
#include "testing/portable.h"

namespace kit_testing {

void setEnvironment(const char* name, const char* value) {
  // Both copies: the C library's, which its own calls read (tzset reads TZ), and the
  // process's block, which host::getEnv reads and children are given. Only the block keeps a
  // value set empty: the C library takes an empty value for an unset one.
  const std::wstring wide = host::widen(name);
  const std::wstring text = value != nullptr ? host::widen(value) : std::wstring();
  ::_wputenv_s(wide.c_str(), text.c_str());
  if (value != nullptr && text.empty()) ::SetEnvironmentVariableW(wide.c_str(), L"");
}

std::string pathString(const std::filesystem::path& path) {
  std::string out;
  return host::narrow(path.native(), out) ? out : path.string();
}

bool fullDiskStandInActs() {
  return false;
}

bool linksAlwaysWork() {
  return false;
}

MemoryStream::MemoryStream() {
  wchar_t dir[MAX_PATH + 1];
  wchar_t name[MAX_PATH + 1];
  if (::GetTempPathW(MAX_PATH + 1, dir) == 0 || ::GetTempFileNameW(dir, L"kit", 0, name) == 0)
    return;
  HANDLE h = ::CreateFileW(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (h == INVALID_HANDLE_VALUE) return;
  int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(h), _O_RDWR | _O_BINARY);
  if (fd < 0) {
    ::CloseHandle(h);
    return;
  }
  file_ = ::_fdopen(fd, "w+b");
  if (file_ == nullptr) ::_close(fd);
}

MemoryStream::~MemoryStream() {
  if (file_ != nullptr) std::fclose(file_);
}

std::string MemoryStream::text() {
  if (file_ == nullptr) return {};
  std::fflush(file_);
  long end = std::ftell(file_);
  std::string bytes(end > 0 ? static_cast<size_t>(end) : 0, '\0');
  std::fseek(file_, 0, SEEK_SET);
  size_t got = std::fread(bytes.data(), 1, bytes.size(), file_);
  bytes.resize(got);
  // Writes go on at the end.
  std::fseek(file_, 0, SEEK_END);
  return bytes;
}

}  // namespace kit_testing
