// DOS-form paths to POSIX paths: drive mapping, separators, and the letter case of the
// entries on disk.
#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "host/env.h"
#include "host/path.h"

namespace host {
namespace {

bool isLetter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool exists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

// The directory a relative drive mapping is taken from; empty: the current one.
std::string& driveAnchor() {
  static std::string dir;
  return dir;
}

// Host directory that a drive letter stands for; the root when no mapping is set.
std::string driveDirectory(char letter) {
  char name[] = "DOSDRIVE_X";
  name[sizeof name - 2] =
      letter >= 'a' && letter <= 'z' ? static_cast<char>(letter - 'a' + 'A') : letter;
  const char* mapped = getEnv(name);
  std::string dir = mapped != nullptr && *mapped != '\0' ? mapped : "/";
  if (dir[0] != '/' && !driveAnchor().empty()) dir = driveAnchor() + "/" + dir;
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  return dir;
}

// The first entry of `dir` (in byte order) other than "." and ".." that equals `name`
// ignoring case; false when none does.
bool findSpelling(const std::string& dir, std::string_view name, std::string& found) {
  DIR* d = ::opendir(dir.c_str());
  if (d == nullptr) return false;
  bool any = false;
  while (const dirent* e = ::readdir(d)) {
    std::string_view entry(e->d_name);
    if (entry == "." || entry == "..") continue;
    if (!sameNameIgnoringCase(entry, name)) continue;
    if (!any || entry < std::string_view(found)) {
      found.assign(entry);
      any = true;
    }
  }
  ::closedir(d);
  return any;
}

// Replaces the component at [begin, end) of `path` by its spelling in its directory.
// Matches have the same length, so the rest of the path keeps its place. False when no
// entry matches.
bool matchComponent(std::string& path, size_t begin, size_t end) {
  std::string dir = begin == 0 ? std::string(".") : path.substr(0, begin);
  std::string best;
  if (!findSpelling(dir, std::string_view(path).substr(begin, end - begin), best)) return false;
  path.replace(begin, end - begin, best);
  return true;
}

}  // namespace

std::string existingSpelling(const std::string& dir, const std::string& name) {
  std::string found;
  if (exists(dir + "/" + name) || !findSpelling(dir, name, found)) return name;
  return found;
}

bool SpellingTable::load(const std::string& dir) {
  names_.clear();
  firstByFolded_.clear();
  DIR* d = ::opendir(dir.c_str());
  if (d == nullptr) return false;
  // A read error ends readdir as the end does; only errno tells them apart.
  errno = 0;
  while (const dirent* e = ::readdir(d)) add(e->d_name);
  bool whole = errno == 0;
  ::closedir(d);
  return whole;
}

bool isHostPath(std::string_view path) {
  return !path.empty() && path[0] == '/';
}

char hostSeparator() {
  return '/';
}

void anchorDriveMappings(const std::string& dir) {
  driveAnchor() = dir;
}

std::string hostPath(std::string_view dosPath) {
  std::string path;
  size_t fixed = 0;  // length of the mapped drive directory, which is never looked up
  if (dosPath.size() >= 2 && dosPath[1] == ':' && isLetter(dosPath[0])) {
    path = driveDirectory(dosPath[0]);
    std::string_view rest = dosPath.substr(2);
    if (path == "/") {
      fixed = 1;
      if (!rest.empty() && (rest[0] == '\\' || rest[0] == '/')) rest.remove_prefix(1);
    } else {
      fixed = path.size();
      if (!rest.empty() && rest[0] != '\\' && rest[0] != '/') path += '/';
    }
    path.append(rest);
  } else {
    path.assign(dosPath);
  }
  for (char& c : path)
    if (c == '\\') c = '/';

  if (path.size() <= fixed || exists(path)) return path;

  size_t begin = fixed;
  while (begin < path.size()) {
    while (begin < path.size() && path[begin] == '/') ++begin;
    if (begin == path.size()) break;
    size_t end = path.find('/', begin);
    if (end == std::string::npos) end = path.size();
    if (!exists(path.substr(0, end)) && !matchComponent(path, begin, end)) break;
    begin = end;
  }
  return path;
}

}  // namespace host
