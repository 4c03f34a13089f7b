#include "common/paths.h"

#include <cstring>
#include <string_view>

#include "host/path.h"

namespace {

void copyCut(char* dst, size_t cap, std::string_view src) {
  size_t n = src.size() < cap - 1 ? src.size() : cap - 1;
  // An empty view may hold no pointer at all, which memcpy must never be given.
  if (n > 0) std::memcpy(dst, src.data(), n);
  dst[n] = '\0';
}

bool isSeparator(char c) {
  return c == '\\' || c == '/';
}

bool isAsciiLetter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// A drive is an ASCII letter and a colon, the only form the host maps to a directory.
bool hasDriveLetter(std::string_view path) {
  return path.size() >= 2 && isAsciiLetter(path[0]) && path[1] == ':';
}

}  // namespace

PathParts splitPath(const char* path) {
  PathParts parts;
  while (*path == ' ') ++path;
  std::string_view p(path, strnlen(path, 80));
  // Anything else before a colon is part of the name: taken for a drive, it would leave the
  // path relative, found from the start directory but opened from inside WORK.
  if (hasDriveLetter(p)) {
    copyCut(parts.drive, sizeof parts.drive, p.substr(0, 2));
    p.remove_prefix(2);
  }
  size_t lastSep = p.find_last_of("\\/");
  std::string_view dir =
      lastSep == std::string_view::npos ? std::string_view() : p.substr(0, lastSep + 1);
  std::string_view rest = p.substr(dir.size());
  if (rest == "." || rest == "..") {
    // "." and ".." name directories, not a file with an empty name.
    dir = p;
    rest = {};
  }
  if (dir.size() > sizeof parts.dir - 1) parts.dirTooLong = true;
  copyCut(parts.dir, sizeof parts.dir, dir);
  size_t dot = rest.rfind('.');
  std::string_view name = dot == std::string_view::npos ? rest : rest.substr(0, dot);
  std::string_view ext = dot == std::string_view::npos ? std::string_view() : rest.substr(dot);
  copyCut(parts.name, sizeof parts.name, name);
  copyCut(parts.ext, sizeof parts.ext, ext);
  return parts;
}

PathParts resolvePath(const char* arg, const char* configuredDir, const char* defaultExt) {
  PathParts parts = splitPath(arg);
  // A configured directory without a drive letter is a directory on the current drive. Only
  // an argument whose directory is absent or starts at a DOS root (\DIR\) takes the
  // configured drive: a relative one (./x, sub/x, ../x) names a file from the start
  // directory, and a host path (/home/...) stands as it is.
  bool withDrive = hasDriveLetter(configuredDir);
  bool takesDrive = !parts.dir[0] || parts.dir[0] == '\\';
  if (!parts.drive[0] && withDrive && takesDrive)
    copyCut(parts.drive, sizeof parts.drive, std::string_view(configuredDir, 2));
  if (!parts.dir[0]) {
    const char* dir = withDrive ? configuredDir + 2 : configuredDir;
    if (std::strlen(dir) > sizeof parts.dir - 1) parts.dirTooLong = true;
    copyCut(parts.dir, sizeof parts.dir, dir);
  }
  if (!parts.ext[0]) copyCut(parts.ext, sizeof parts.ext, defaultExt);
  for (char* c = parts.name; *c; ++c) {
    if (*c >= 'a' && *c <= 'z') *c = static_cast<char>(*c - 'a' + 'A');
  }
  return parts;
}

std::string mergePath(const char* drive, const char* dir, const char* name, const char* ext) {
  std::string path;
  // Room for every part and a separator at once: the path is not moved as it grows.
  path.reserve(2 + (dir ? std::strlen(dir) + 1 : 0) + (name ? std::strlen(name) : 0) +
               (ext ? std::strlen(ext) : 0));
  if (drive && *drive) {
    path += drive[0];
    path += ':';
  }
  if (dir && *dir) {
    path += dir;
    if (!isSeparator(path.back())) path += host::isHostPath(dir) ? host::hostSeparator() : '\\';
  }
  if (name) path += name;
  if (ext) path += ext;
  return path;
}

std::string scratchPathFor(const std::string& path) {
  size_t cut = path.find_last_of("\\/");
  size_t start = cut != std::string::npos ? cut + 1 : hasDriveLetter(path) ? 2 : 0;
  return path.substr(0, start) + "." + path.substr(start) + ".NEW";
}

std::string fromHostDir(const std::string& dir, const std::string& relative) {
  const char separator = host::hostSeparator();
  std::string path = dir;
  if (path.empty() || path.back() != separator) path += separator;
  for (char c : relative) path += c == '\\' ? separator : c;
  return path;
}
