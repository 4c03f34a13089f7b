// The starting directory and WORK by their host names, not DOS ones.
#include <unistd.h>

#include "host/fs.h"

namespace host {

bool changeToHostDir(const std::string& hostDir) {
  return !hostDir.empty() && ::chdir(hostDir.c_str()) == 0;
}

bool removeHostDir(const char* hostName) {
  return ::rmdir(hostName) == 0;
}

}  // namespace host
