// What every platform shares of the directory services.
#include "host/fs.h"

#include "host/path.h"

namespace host {

bool isMadeScratchName(std::string_view name, std::string_view prefix) {
  constexpr size_t kMadeLetters = 6;
  // The length test must come first: substr throws when its start lies past the end. For the
  // prefix "AB" only names of eight characters go on, as "ab12Xy".
  if (name.size() != prefix.size() + kMadeLetters ||
      !sameNameIgnoringCase(name.substr(0, prefix.size()), prefix))
    return false;
  for (char c : name.substr(prefix.size())) {
    bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (!letter) return false;
  }
  return true;
}

}  // namespace host
