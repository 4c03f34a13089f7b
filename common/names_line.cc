#include "common/names_line.h"

#include <cstdio>

namespace {

// The line names files up to about this many bytes, then tells how many more there are.
constexpr size_t kNamesShown = 160;

// A name as the console may show it: control bytes as '?'.
std::string shown(std::string_view name) {
  std::string s(name);
  for (char& c : s) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
  }
  return s;
}

}  // namespace

std::string namesLine(std::string_view opening, const std::vector<std::string>& names) {
  std::string line(opening);
  line.append(":");
  size_t listed = 0;
  for (; listed < names.size() && (listed == 0 || line.size() < kNamesShown); ++listed)
    line.append(" ").append(shown(names[listed]));
  if (listed < names.size()) {
    char more[48];
    std::snprintf(more, sizeof more, " and %zu more", names.size() - listed);
    line.append(more);
  }
  return line.append("\n");
}
