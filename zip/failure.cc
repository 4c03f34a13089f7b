/*
 * Escapes and shortens a member's name for use in messages.
 */
#include "zip/failure.h"

#include <cstdio>

namespace zip {

std::string shownName(std::string_view name) {
  constexpr size_t kShown = 100;
  std::string shown;
  // Unsigned, so that a byte such as 0xE9 is not sign-extended in the format below.
  for (unsigned char c : name.substr(0, kShown)) {
    if (c >= 0x20 && c < 0x7F) {
      shown += static_cast<char>(c);
    } else {
      // Four characters and the terminator.
      char escaped[5];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
      shown += escaped;
    }
  }
  if (name.size() > kShown) shown += "...";
  return shown;
}

}  // namespace zip
