// The letter-case rule for names, and DOS wildcards: the same on every system.
#include <string>
#include <string_view>

#include "host/path.h"  // declares them beside the path rules that use them

namespace host {
namespace {

char lowerAscii(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

bool sameNameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (lowerAscii(a[i]) != lowerAscii(b[i])) return false;
  return true;
}

std::string foldedName(std::string_view name) {
  std::string folded(name);
  for (char& c : folded) c = lowerAscii(c);
  return folded;
}

std::string SpellingTable::spellingOf(const std::string& name) const {
  if (names_.count(name)) return name;
  auto it = firstByFolded_.find(foldedName(name));
  return it == firstByFolded_.end() ? name : it->second;
}

void SpellingTable::add(const std::string& name) {
  if (!names_.insert(name).second) return;
  auto [it, fresh] = firstByFolded_.emplace(foldedName(name), name);
  if (!fresh && name < it->second) it->second = name;
}

bool wildcardMatch(std::string_view pattern, std::string_view name) {
  // Greedy match with one backtrack point: the last '*' seen and where it started eating.
  size_t p = 0, n = 0;
  size_t starP = std::string_view::npos, starN = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      starP = p++;
      starN = n;
    } else if (p < pattern.size() &&
               (pattern[p] == '?' || lowerAscii(pattern[p]) == lowerAscii(name[n]))) {
      ++p;
      ++n;
    } else if (starP != std::string_view::npos) {
      p = starP + 1;
      n = ++starN;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

}  // namespace host
