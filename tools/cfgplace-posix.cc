#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "common/config.h"
#include "host/env.h"
#include "host/path.h"
#include "tools/cfgplace.h"

namespace {

// Makes `dir` when it is missing, for the user alone, as configuration directories are.
bool makeDir(const std::string& dir, std::string* error) {
  if (::mkdir(dir.c_str(), 0700) == 0 || errno == EEXIST) return true;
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
  // The same file as the programs find, through the drive mapping and in any letter case.
  path = host::hostPath(dosPath);
  struct stat st {};
  if (host::getEnv("KESTDIR") != nullptr || ::stat(path.c_str(), &st) == 0) return true;
  const std::string home = host::userConfigHome();
  if (home.empty()) {
    *error = "HOME is unset: name the file, e.g. kestcfg ./KESTRL.CFG";
    return false;
  }
  path = userConfigPath();
  return !make || (makeDir(home, error) && makeDir(home + "/kestrel-kit", error));
}
