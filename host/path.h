// Translation of DOS-form paths to host paths, and the rule for names that differ only in
// letter case, which the converters and the archiver stand-ins share.
#pragma once

#include <map>
#include <set>
#include <string>
#include <string_view>

namespace host {

/// Host path of a DOS-form path: `X:` maps to $DOSDRIVE_X (or "/"), every '\' becomes '/',
/// and each component that does not exist as spelled is matched case-insensitively against
/// its directory's entries (first match in byte order). Names that match nothing stay as
/// spelled, so the result also serves to create a file without doubling an entry in another case.
std::string hostPath(std::string_view dosPath);

/// From now on a relative $DOSDRIVE_X is taken from `dir`, the directory the program was
/// started in, so that a drive names the same directory once the run is inside WORK. An
/// empty `dir` leaves such a mapping relative to the current directory.
void anchorDriveMappings(const std::string& dir);

/// True when `path` is written as the host writes its paths rather than in DOS form: on
/// POSIX, when it starts with '/'. Such a path takes no drive, and its parts join with
/// hostSeparator().
bool isHostPath(std::string_view path);

/// The separator of the parts of a host path: '/' on POSIX.
char hostSeparator();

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

/// True when `name` matches `pattern` with '*' and '?', letters compared case-insensitively.
bool wildcardMatch(std::string_view pattern, std::string_view name);

}  // namespace host
