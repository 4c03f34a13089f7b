// Environment variables, read straight from the process environment.
#include "host/env.h"

#include <cstdlib>

namespace host {

const char* getEnv(const char* name) {
  return std::getenv(name);
}

}  // namespace host
