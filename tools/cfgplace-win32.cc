// Which KESTRL.CFG kestcfg takes on Windows when given none; the user's own lives in
// %APPDATA%\kestrel-kit.
#include <windows.h>

#include <cerrno>
#include <cstring>

#include "common/config.h"
#include "host/env.h"
#include "host/path.h"
#include "host/wide-win32.h"
#include "tools/cfgplace.h"

namespace {

bool makeDir(const std::string& dir, std::string* error) {
  if (::CreateDirectoryW(host::wideHostPath(dir).c_str(), nullptr) ||
      ::GetLastError() == ERROR_ALREADY_EXISTS)
    return true;
  // CreateDirectoryW reports through GetLastError, while strerror needs errno, so the code is
  // carried over before the message is built.
  host::setErrnoFrom(::GetLastError());
  *error = "cannot make the directory " + dir + ": " + std::strerror(errno);
  return false;
}

}  // namespace

bool defaultCfgPath(bool make, std::string& path, std::string* error) {
  char dosPath[kConfigPathSize];
  if (!readerConfigPath(dosPath)) {
    *error = "the directory in KESTDIR is longer than " + std::to_string(kMaxKestDirLength) +
             " characters";
    return false;
  }
  path = host::hostPath(dosPath);
  // A set KESTDIR settles the place even when no file is there yet; otherwise this path is kept
  // only if something exists at it.
  if (host::getEnv("KESTDIR") != nullptr ||
      ::GetFileAttributesW(host::wideHostPath(path).c_str()) != INVALID_FILE_ATTRIBUTES)
    return true;
  const std::string home = host::userConfigHome();
  if (home.empty()) {
    *error = "APPDATA is unset: name the file, e.g. kestcfg .\\KESTRL.CFG";
    return false;
  }
  path = userConfigPath();
  // CreateDirectoryW makes one level only, so home comes before its subdirectory. Without `make`,
  // the path is still handed back but nothing is created.
  return !make || (makeDir(home, error) && makeDir(home + "\\kestrel-kit", error));
}
