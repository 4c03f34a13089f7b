// Environment variables on Windows, read from the wide environment and given in CP437, the
// form of every name in the kit.
#include <cstdlib>
#include <map>
#include <string>

#include "host/env.h"
#include "host/wide-win32.h"

namespace host {

const char* getEnv(const char* name) {
  // The values handed out stay where they are while the program runs: each is kept under
  // its name, and replaced only when the variable changed.
  static std::map<std::string, std::string> values;
  const wchar_t* wide = ::_wgetenv(widen(name).c_str());
  if (wide == nullptr) return nullptr;
  std::string value;
  // A value CP437 cannot spell names nothing the kit can use: it counts as unset.
  if (!narrow(wide, value)) return nullptr;
  std::string& kept = values[name];
  if (kept != value) kept = value;
  return kept.c_str();
}

}  // namespace host
