// The user's configuration directory, as the XDG base directory rules place it.
#include <string>

#include "host/env.h"

namespace host {

std::string userConfigHome() {
  // The rules ignore a relative XDG_CONFIG_HOME; HOME must be absolute too, or a run would
  // read a file that depends on where it was started.
  const char* xdg = getEnv("XDG_CONFIG_HOME");
  if (xdg != nullptr && xdg[0] == '/') return xdg;
  const char* home = getEnv("HOME");
  if (home == nullptr || home[0] != '/') return "";
  std::string dir = home;
  if (dir.back() != '/') dir += '/';
  return dir + ".config";
}

}  // namespace host
