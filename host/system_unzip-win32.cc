#include "host/system_unzip.h"

namespace host {

// Windows has no system unzip: a member of another method is named as not read.
std::unique_ptr<SystemUnzip> systemUnzip(const std::string&, const char*) {
  return nullptr;
}

}  // namespace host
