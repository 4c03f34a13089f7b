// Directory and file services on DOS-form paths.
#include "host/fs.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "host/path.h"

namespace host {
namespace {

bool hasWildcard(std::string_view name) {
  return name.find_first_of("*?") != name.npos;
}

bool isRegular(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

bool findFirst(const char* dosPattern) {
  std::string_view pattern(dosPattern);
  // The last component is what is searched for; everything before it names the directory.
  size_t cut = pattern.find_last_of("\\/");
  size_t nameStart = cut == pattern.npos ? 0 : cut + 1;
  if (cut == pattern.npos && pattern.size() >= 2 && pattern[1] == ':') nameStart = 2;
  std::string_view name = pattern.substr(nameStart);
  if (name.empty()) return false;

  if (!hasWildcard(name)) {
    std::string path = hostPath(pattern);
    size_t slash = path.find_last_of('/');
    std::string_view found =
        slash == path.npos ? std::string_view(path) : std::string_view(path).substr(slash + 1);
    // A link to a regular file counts, as it does in the wildcard search below.
    return !found.empty() && found[0] != '.' && isRegular(path);
  }

  std::string dir;
  if (nameStart != 0) dir = hostPath(pattern.substr(0, nameStart));
  if (dir.empty()) dir.push_back('.');
  DIR* d = ::opendir(dir.c_str());
  if (d == nullptr) return false;
  std::string prefix = dir;
  if (prefix.back() != '/') prefix += '/';
  bool found = false;
  while (const dirent* e = ::readdir(d)) {
    if (e->d_name[0] == '.' || !wildcardMatch(name, e->d_name)) continue;
    if (isRegular(prefix + e->d_name)) {
      found = true;
      break;
    }
  }
  ::closedir(d);
  return found;
}

std::string currentDir() {
  std::string dir(256, '\0');
  while (::getcwd(dir.data(), dir.size()) == nullptr) {
    if (errno != ERANGE) return {};
    dir.resize(dir.size() * 2);
  }
  dir.resize(std::strlen(dir.c_str()));
  return dir;
}

bool makeDir(const char* dosPath) {
  return ::mkdir(hostPath(dosPath).c_str(), 0777) == 0;
}

bool changeDir(const char* dosPath) {
  return ::chdir(hostPath(dosPath).c_str()) == 0;
}

bool removeDir(const char* dosPath) {
  return ::rmdir(hostPath(dosPath).c_str()) == 0;
}

bool removeFile(const char* dosPath) {
  std::string path = hostPath(dosPath);
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return false;
  return ::unlink(path.c_str()) == 0;
}

bool isDirectory(const char* dosPath) {
  struct stat st;
  return ::stat(hostPath(dosPath).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool isRegularFile(const char* dosPath) {
  return isRegular(hostPath(dosPath));
}

bool replaceFile(const char* fromDosPath, const char* toDosPath) {
  return ::rename(hostPath(fromDosPath).c_str(), hostPath(toDosPath).c_str()) == 0;
}

void removeScratchEntries(std::initializer_list<std::string_view> prefixes) {
  DIR* d = ::opendir(".");
  if (d == nullptr) return;
  std::vector<std::string> names;
  while (const dirent* e = ::readdir(d)) {
    std::string_view name(e->d_name);
    for (std::string_view p : prefixes) {
      if (name.substr(0, p.size()) == p) {
        names.emplace_back(name);
        break;
      }
    }
  }
  ::closedir(d);
  for (const std::string& name : names) {
    struct stat st;
    if (::lstat(name.c_str(), &st) != 0) continue;
    if (!S_ISDIR(st.st_mode)) {
      ::unlink(name.c_str());
      continue;
    }
    // One level only: the archivers' scratch directories hold files, never directories.
    if (DIR* sub = ::opendir(name.c_str())) {
      while (const dirent* e = ::readdir(sub)) {
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
          ::unlinkat(::dirfd(sub), e->d_name, 0);
      }
      ::closedir(sub);
    }
    ::rmdir(name.c_str());
  }
}

std::vector<std::string> listFiles() {
  std::vector<std::string> names;
  DIR* d = ::opendir(".");
  if (d == nullptr) return names;
  while (const dirent* e = ::readdir(d)) {
    if (e->d_name[0] != '.' && isRegular(e->d_name)) names.emplace_back(e->d_name);
  }
  ::closedir(d);
  return names;
}

}  // namespace host
