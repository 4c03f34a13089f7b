// KESTRL.CFG's fields on Windows: read through a handle, edited in a scratch file beside it
// that replaces it whole, with edits of one directory's files by two kestcfg runs one after
// the other (an exclusive claim on the directory, host/dir_claim-win32.h).
#include <io.h>
#include <windows.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>
#include <utility>
#include <vector>

#include "common/config.h"
#include "host/dir_claim-win32.h"
#include "host/fs.h"
#include "host/handles-win32.h"
#include "host/random_letters.h"
#include "host/wide-win32.h"
#include "tools/cfg_record.h"
#include "tools/cfgfile.h"

namespace {

std::string reason(const std::string& path) {
  return path + ": " + std::strerror(errno);
}

// Reads the regular file at `path` whole; `missing` tells that there is none.
bool readExisting(const std::string& path, std::vector<unsigned char>& bytes, bool& missing,
                  std::string* error) {
  missing = false;
  host::Handle h(host::openEntry(host::wideHostPath(path), GENERIC_READ, true));
  if (!h.ok()) {
    missing = errno == ENOENT;
    if (!missing) *error = reason(path);
    return false;
  }
  host::EntryInfo info;
  if (!host::infoOf(h.h, info) || !info.disk || info.isDirectory()) {
    *error = path + (info.isDirectory() ? " is a directory" : " is not a regular file");
    return false;
  }
  unsigned char buffer[65536];
  for (;;) {
    DWORD got = 0;
    if (!::ReadFile(h.h, buffer, sizeof buffer, &got, nullptr)) {
      host::setErrnoFrom(::GetLastError());
      *error = reason(path);
      return false;
    }
    if (got == 0) return true;
    bytes.insert(bytes.end(), buffer, buffer + got);
  }
}

// The file a link at `path` stands for, which is the one replaced (the link stays a link).
std::string finalPath(const std::string& path) {
  host::Handle h(host::openEntry(host::wideHostPath(path), FILE_READ_ATTRIBUTES, true));
  if (!h.ok()) return path;
  std::wstring wide(MAX_PATH, L'\0');
  DWORD n = ::GetFinalPathNameByHandleW(h.h, wide.data(), static_cast<DWORD>(wide.size()), 0);
  if (n >= wide.size()) {
    wide.resize(n + 1);
    n = ::GetFinalPathNameByHandleW(h.h, wide.data(), static_cast<DWORD>(wide.size()), 0);
  }
  if (n == 0 || n >= wide.size()) return path;
  wide.resize(n);
  if (wide.rfind(L"\\\\?\\UNC\\", 0) == 0)
    wide = L"\\\\" + wide.substr(8);
  else if (wide.rfind(L"\\\\?\\", 0) == 0)
    wide = wide.substr(4);
  std::string out;
  return host::narrow(wide, out) ? out : path;
}

// An exclusive claim on the directory, waited for a while: an edit takes milliseconds; ten
// seconds is a run that hangs.
bool lockDirectory(const std::string& dir, host::DirClaim& claim, std::string* error) {
  unsigned long long volume = 0, index = 0;
  int fd = host::openDirDescriptor(host::wideHostPath(dir), volume, index);
  if (fd < 0) {
    *error = errno == ENOENT    ? "the directory " + dir + " does not exist"
             : errno == ENOTDIR ? dir + " is not a directory"
                                : reason(dir);
    *error += "; nothing was written";
    return false;
  }
  ::_close(fd);
  for (int tries = 0; tries < 1000; ++tries) {
    if (claim.take(volume, index, true)) return true;
    if (errno != EWOULDBLOCK) {
      *error = "cannot lock the directory " + reason(dir);
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  *error = "another kestcfg is changing a file in " + dir + "; nothing was written";
  return false;
}

}  // namespace

bool writeCfgFields(const std::string& given, const CfgFields& fields, std::string* error,
                    bool* made) {
  std::string path = finalPath(given);
  size_t slash = path.find_last_of("\\/");
  std::string dir = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  std::string lockDir = slash == std::string::npos ? "." : path.substr(0, slash);
  if (lockDir.size() == 2 && lockDir[1] == ':') lockDir += '\\';
  host::DirClaim claim;
  if (!lockDirectory(lockDir, claim, error)) return false;
  std::vector<unsigned char> bytes;
  bool missing = false;
  if (!readExisting(path, bytes, missing, error) && !missing) return false;
  if (!missing && bytes.size() < kConfigRecordSize) {
    *error = path + " holds " + std::to_string(bytes.size()) + " bytes, fewer than the " +
             std::to_string(kConfigRecordSize) + " of a KESTRL.CFG; nothing was written";
    return false;
  }
  if (!setCfgFields(bytes, fields, error)) return false;

  // The new bytes go to a scratch file beside the file, which replaces it only once written
  // whole and flushed.
  char letters[6];
  if (!host::randomLetters(letters, sizeof letters)) {
    *error = "cannot draw a scratch name beside " + path;
    return false;
  }
  const std::string scratch = dir + "." + base + "." + std::string(letters, sizeof letters);
  const std::string_view whole(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  if (!host::writeNewFile(host::wideHostPath(scratch), whole)) {
    *error = "cannot write " + reason(path);
    return false;
  }
  if (!host::replaceHostFile(scratch, path)) {
    *error = "cannot write " + reason(path);
    ::DeleteFileW(host::wideHostPath(scratch).c_str());
    return false;
  }
  if (made) *made = missing;
  return true;
}

bool readCfgFields(const std::string& path, CfgFields& fields, std::string* error) {
  bool missing = false;
  std::vector<unsigned char> bytes;
  if (!readExisting(path, bytes, missing, error)) {
    if (missing) *error = path + ": " + std::strerror(ENOENT);
    return false;
  }
  fields = cfgFieldsOf(std::move(bytes));
  return true;
}
