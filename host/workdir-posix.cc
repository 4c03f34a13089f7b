// Returning to the starting directory, which is a host path, not a DOS one.
#include <unistd.h>

#include "host/fs.h"

namespace host {

bool changeToHostDir(const std::string& hostDir) {
  return !hostDir.empty() && ::chdir(hostDir.c_str()) == 0;
}

}  // namespace host
