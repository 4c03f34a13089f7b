// DOS-form paths to Windows paths: drive letters are the system's own drives unless
// DOSDRIVE_X maps one elsewhere, and the letter case of entries follows the same rule as on
// POSIX for the directories that keep case.
#include <windows.h>

#include <string>

#include "host/env.h"
#include "host/path.h"
#include "host/wide-win32.h"

namespace host {
namespace {

bool isLetter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool isSeparator(char c) {
  return c == '\\' || c == '/';
}

bool exists(const std::string& path) {
  return ::GetFileAttributesW(wideHostPath(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::string& driveAnchor() {
  static std::string dir;
  return dir;
}

// The mapping of a drive letter when DOSDRIVE_X sets one; empty when the drive is the
// system's own.
std::string driveMapping(char letter) {
  char name[] = "DOSDRIVE_X";
  name[sizeof name - 2] =
      letter >= 'a' && letter <= 'z' ? static_cast<char>(letter - 'a' + 'A') : letter;
  const char* mapped = getEnv(name);
  if (mapped == nullptr || *mapped == '\0') return {};
  std::string dir = mapped;
  for (char& c : dir)
    if (c == '/') c = '\\';
  bool absolute = (dir.size() >= 3 && dir[1] == ':' && dir[2] == '\\') || dir.rfind("\\\\", 0) == 0;
  if (!absolute && !driveAnchor().empty()) dir = driveAnchor() + "\\" + dir;
  while (dir.size() > 3 && dir.back() == '\\') dir.pop_back();
  return dir;
}

// The name the entry at `path` is stored under, when something stands there.
bool storedName(const std::string& path, std::string& stored) {
  if (path.find_first_of("*?") != std::string::npos) return false;
  WIN32_FIND_DATAW entry;
  HANDLE h = ::FindFirstFileExW(wideHostPath(path).c_str(), FindExInfoBasic, &entry,
                                FindExSearchNameMatch, nullptr, 0);
  if (h == INVALID_HANDLE_VALUE) return false;
  ::FindClose(h);
  return narrow(entry.cFileName, stored);
}

// The first entry of `dir` other than "." and ".." (in byte order) equal to `name` but for
// letter case; false when none is, or when `name` cannot be spelled in CP437.
bool findSpelling(const std::string& dir, std::string_view name, std::string& found) {
  WIN32_FIND_DATAW entry;
  HANDLE h = ::FindFirstFileExW(wideHostPath(dir + "\\*").c_str(), FindExInfoBasic, &entry,
                                FindExSearchNameMatch, nullptr, 0);
  if (h == INVALID_HANDLE_VALUE) return false;
  bool any = false;
  std::string spelled;
  do {
    if (!narrow(entry.cFileName, spelled) || spelled == "." || spelled == "..") continue;
    if (!sameNameIgnoringCase(spelled, name)) continue;
    if (!any || spelled < found) {
      found = spelled;
      any = true;
    }
  } while (::FindNextFileW(h, &entry));
  ::FindClose(h);
  return any;
}

bool matchComponent(std::string& path, size_t begin, size_t end) {
  std::string dir = begin == 0 ? std::string(".") : path.substr(0, begin);
  while (dir.size() > 1 && dir.back() == '\\' && !(dir.size() == 3 && dir[1] == ':'))
    dir.pop_back();
  std::string best;
  if (!findSpelling(dir, std::string_view(path).substr(begin, end - begin), best)) return false;
  path.replace(begin, end - begin, best);
  return true;
}

// The length of the part of `path` that names a root (`C:\`, `C:`, `\\server\share\`, `\`),
// which is never looked up.
size_t rootLength(const std::string& path) {
  if (path.size() >= 2 && path[1] == ':' && isLetter(path[0]))
    return path.size() >= 3 && path[2] == '\\' ? 3 : 2;
  if (path.rfind("\\\\", 0) == 0) {
    size_t server = path.find('\\', 2);
    if (server == std::string::npos) return path.size();
    size_t share = path.find('\\', server + 1);
    return share == std::string::npos ? path.size() : share + 1;
  }
  return !path.empty() && path[0] == '\\' ? 1 : 0;
}

}  // namespace

std::string existingSpelling(const std::string& dir, const std::string& name) {
  std::string found;
  if (exists(dir + "\\" + name) || !findSpelling(dir, name, found)) return name;
  return found;
}

bool SpellingTable::load(const std::string& dir) {
  names_.clear();
  firstByFolded_.clear();
  WIN32_FIND_DATAW entry;
  HANDLE h = ::FindFirstFileExW(wideHostPath(dir + "\\*").c_str(), FindExInfoBasic, &entry,
                                FindExSearchNameMatch, nullptr, 0);
  if (h == INVALID_HANDLE_VALUE) return false;
  std::string spelled;
  // A name CP437 cannot spell is no name the kit makes or asks for.
  do {
    if (narrow(entry.cFileName, spelled)) add(spelled);
  } while (::FindNextFileW(h, &entry));
  bool whole = ::GetLastError() == ERROR_NO_MORE_FILES;
  ::FindClose(h);
  return whole;
}

bool isHostPath(std::string_view path) {
  // A network path has no drive letter, so it can only be given in the host's own form.
  return path.size() >= 2 && isSeparator(path[0]) && isSeparator(path[1]);
}

char hostSeparator() {
  return '\\';
}

void anchorDriveMappings(const std::string& dir) {
  driveAnchor() = dir;
}

std::string hostPath(std::string_view dosPath) {
  std::string path;
  size_t fixed = 0;  // the mapped directory, which is never looked up
  if (dosPath.size() >= 2 && dosPath[1] == ':' && isLetter(dosPath[0])) {
    std::string mapped = driveMapping(dosPath[0]);
    if (!mapped.empty()) {
      path = mapped;
      fixed = path.size();
      std::string_view rest = dosPath.substr(2);
      if (!rest.empty() && !isSeparator(rest[0]) && path.back() != '\\') path += '\\';
      if (!rest.empty() && isSeparator(rest[0]) && path.back() == '\\') rest.remove_prefix(1);
      path.append(rest);
    }
  }
  if (path.empty()) path.assign(dosPath);
  for (char& c : path)
    if (c == '/') c = '\\';
  if (fixed == 0) fixed = rootLength(path);

  if (path.size() <= fixed) return path;

  // Each component as its directory spells it: a disk that ignores case answers to any
  // spelling, and the stored one is the name the run then uses, as on POSIX.
  size_t begin = fixed;
  while (begin < path.size()) {
    while (begin < path.size() && path[begin] == '\\') ++begin;
    if (begin == path.size()) break;
    size_t end = path.find('\\', begin);
    if (end == std::string::npos) end = path.size();
    std::string_view name = std::string_view(path).substr(begin, end - begin);
    std::string stored;
    if (name != "." && name != ".." && storedName(path.substr(0, end), stored) &&
        stored.size() == name.size() && sameNameIgnoringCase(stored, name)) {
      path.replace(begin, end - begin, stored);
    } else if (!exists(path.substr(0, end)) && !matchComponent(path, begin, end)) {
      break;
    }
    begin = end;
  }
  return path;
}

}  // namespace host
