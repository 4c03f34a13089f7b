// The user's configuration directory on Windows: the roaming application data folder.
#include <string>

#include "host/env.h"

namespace host {

std::string userConfigHome() {
  // Only an absolute folder: a relative one would give a file that depends on where the
  // run was started.
  const char* appData = getEnv("APPDATA");
  if (appData == nullptr) return "";
  std::string dir = appData;
  bool absolute = (dir.size() >= 3 && dir[1] == ':' && (dir[2] == '\\' || dir[2] == '/')) ||
                  dir.rfind("\\\\", 0) == 0;
  if (!absolute) return "";
  while (dir.size() > 3 && (dir.back() == '\\' || dir.back() == '/')) dir.pop_back();
  return dir;
}

}  // namespace host
