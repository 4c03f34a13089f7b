// File names as the archivers compare them: ASCII letters without regard to case.
#pragma once

#include <map>
#include <set>
#include <string>
#include <string_view>

namespace archiver {

/// True when `a` and `b` are equal with ASCII letters compared case-insensitively.
bool sameNameIgnoringCase(std::string_view a, std::string_view b);

/// `name` with ASCII letters in lower case: the key under which names equal but for case meet.
std::string foldedName(std::string_view name);

/// The entry of directory `dir` that `name` stands for: `name` itself when such an entry
/// exists, else the first entry in byte order equal to it but for letter case, else `name`.
std::string existingSpelling(const std::string& dir, const std::string& name);

/// existingSpelling for many names of one directory: the directory is read once, and the
/// table is kept current as the caller adds entries.
class SpellingTable {
 public:
  /// Reads the entries of `dir`; false when it cannot be read.
  bool load(const std::string& dir);
  /// The entry `name` stands for, as existingSpelling gives it.
  std::string spellingOf(const std::string& name) const;
  /// Records that the entry `name` now exists.
  void add(const std::string& name);

 private:
  std::set<std::string> names_;
  std::map<std::string, std::string> firstByFolded_;  // folded name -> least spelling
};

}  // namespace archiver
