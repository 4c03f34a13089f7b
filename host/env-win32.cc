// Environment variables on Windows, read from the wide environment and given in CP437, the
// form of every name in the kit.
#include <windows.h>

#include <map>
#include <string>

#include "host/env.h"
#include "host/wide-win32.h"

namespace host {

const char* getEnv(const char* name) {
  // The process's own block, which children are given and SetEnvironmentVariableW changes;
  // unlike the C library's copy it tells a variable set empty from one not set.
  static std::map<std::string, std::string> values;
  const std::wstring wide = widen(name);
  std::wstring value(64, L'\0');
  for (;;) {
    ::SetLastError(ERROR_SUCCESS);
    DWORD n =
        ::GetEnvironmentVariableW(wide.c_str(), value.data(), static_cast<DWORD>(value.size()));
    if (n == 0 && ::GetLastError() == ERROR_ENVVAR_NOT_FOUND) return nullptr;
    if (n < value.size()) {
      value.resize(n);
      break;
    }
    value.resize(n);
  }
  std::string narrowed;
  // A value CP437 cannot spell names nothing the kit can use: it counts as unset.
  if (!narrow(value, narrowed)) return nullptr;
  // The values handed out stay where they are while the program runs: each is kept under
  // its name, and replaced only when the variable changed.
  std::string& kept = values[name];
  if (kept != narrowed) kept = narrowed;
  return kept.c_str();
}

}  // namespace host
