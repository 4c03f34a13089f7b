/*
 * Finds the spelling under which a name already stands in a directory, ignoring ASCII case.
 * existingSpelling scans the directory on each call; SpellingTable reads it once and answers from
 * memory. Both prefer the exact name, then the smallest match in byte order, then the name as
 * given.
 */
#include "archiver/names.h"

#include <dirent.h>
#include <sys/stat.h>

namespace archiver {

static char lowerAscii(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
}

bool sameNameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (lowerAscii(a[i]) != lowerAscii(b[i])) return false;
  }
  return true;
}

std::string foldedName(std::string_view name) {
  std::string folded(name);
  for (char& c : folded) c = lowerAscii(c);
  return folded;
}

std::string existingSpelling(const std::string& dir, const std::string& name) {
  struct stat st;
  // lstat, not stat, so that a link whose target is gone still counts as an entry.
  if (lstat((dir + "/" + name).c_str(), &st) == 0) return name;
  std::string best;
  bool found = false;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d)) {
      std::string_view entry = e->d_name;
      if (sameNameIgnoringCase(entry, name) && (!found || entry < best)) {
        best = entry;
        found = true;
      }
    }
    closedir(d);
  }
  return found ? best : name;
}

// When the directory cannot be opened the table stays empty, and spellingOf gives names back
// unchanged.
bool SpellingTable::load(const std::string& dir) {
  names_.clear();
  firstByFolded_.clear();
  DIR* d = opendir(dir.c_str());
  if (!d) return false;
  while (dirent* e = readdir(d)) add(e->d_name);
  closedir(d);
  return true;
}

std::string SpellingTable::spellingOf(const std::string& name) const {
  if (names_.count(name)) return name;
  auto it = firstByFolded_.find(foldedName(name));
  return it == firstByFolded_.end() ? name : it->second;
}

void SpellingTable::add(const std::string& name) {
  if (!names_.insert(name).second) return;
  auto [it, fresh] = firstByFolded_.emplace(foldedName(name), name);
  // Makes the result independent of the order of adds: after "ReadMe" and "README", "readme" gives
  // "README".
  if (!fresh && name < it->second) it->second = name;
}

}  // namespace archiver
