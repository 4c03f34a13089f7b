// Directory and file services on DOS-form paths.
#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <string>

#include "host/fs.h"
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

// The starting directory and WORK go by their host names, not DOS ones.
bool changeToHostDir(const std::string& hostDir) {
  return !hostDir.empty() && ::chdir(hostDir.c_str()) == 0;
}

bool removeHostDir(const char* hostName) {
  return ::rmdir(hostName) == 0;
}

bool storedSpelling(const char* hostName, std::string& spelling) {
  spelling.clear();
  struct stat st;
  if (::lstat(hostName, &st) != 0) return errno == ENOENT || errno == ENOTDIR;
  // What answers to a name on a disk that ignores case may be listed in another case; only the
  // listing tells, since such a disk gives the name as it was asked for everywhere else.
  DIR* d = ::opendir(".");
  if (d == nullptr) return false;
  std::string_view name(hostName);
  while (const dirent* e = ::readdir(d)) {
    std::string_view entry(e->d_name);
    if (entry == name) {
      spelling.assign(entry);
      break;
    }
    if (sameNameIgnoringCase(entry, name) && (spelling.empty() || entry < spelling))
      spelling.assign(entry);
  }
  ::closedir(d);
  return true;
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
  return replaceHostFile(hostPath(fromDosPath), hostPath(toDosPath));
}

bool replaceHostFile(const std::string& from, const std::string& to) {
  // The bytes reach the disk before the name does, and the name before the caller goes on:
  // after a power cut the target holds the old file or the new one whole, never a cut one.
  const size_t slash = to.find_last_of('/');
  const std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : to.substr(0, slash);
  const int file = ::open(from.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (file < 0) return false;
  bool synced = ::fsync(file) == 0;
  int error = errno;
  ::close(file);
  // The directory is opened before the rename, so that no failure can follow it: once the
  // new file stands at the target the run has replaced its output and must say so.
  const int directory = synced ? ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1;
  if (synced && directory < 0) error = errno;
  const bool renamed = directory >= 0 && ::rename(from.c_str(), to.c_str()) == 0;
  if (directory >= 0 && !renamed) error = errno;
  // Best effort: the new file is whole, and a failure here cannot bring the earlier one back.
  if (renamed) ::fsync(directory);
  if (directory >= 0) ::close(directory);
  errno = error;
  return renamed;
}

bool copyMode(const char* fromDosPath, const char* toDosPath) {
  struct stat from, to;
  if (::stat(hostPath(fromDosPath).c_str(), &from) != 0) return false;
  // Through a descriptor of the file itself: a link planted at the name changes nothing.
  const int fd =
      ::open(hostPath(toDosPath).c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  bool done = ::fstat(fd, &to) == 0 && S_ISREG(to.st_mode);
  if (!done) errno = EINVAL;
  done = done && ::fchmod(fd, from.st_mode & 07777) == 0;
  const int error = errno;
  ::close(fd);
  errno = error;
  return done;
}

namespace {

// Whether directory `inner` lies on the file system and mount of directory `outer` (or of
// the current directory for AT_FDCWD): a directory mounted at a scratch name (a bind mount,
// say) is someone's, never to be emptied.
bool sameMount(int outer, int inner) {
  struct stat a, b;
  if (::fstatat(outer, ".", &a, 0) != 0 || ::fstat(inner, &b) != 0 || a.st_dev != b.st_dev)
    return false;
#if defined(__linux__) && defined(STATX_MNT_ID)
  struct statx x, y;
  if (::statx(outer, ".", 0, STATX_MNT_ID, &x) == 0 &&
      ::statx(inner, "", AT_EMPTY_PATH, STATX_MNT_ID, &y) == 0 && (x.stx_mask & STATX_MNT_ID) &&
      (y.stx_mask & STATX_MNT_ID))
    return x.stx_mnt_id == y.stx_mnt_id;
#endif
  return true;
}

bool isRegularAt(int dirFd, const char* name) {
  struct stat st;
  return ::fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode);
}

// The names of directory `dirFd` for which `isScratch` holds.
std::vector<std::string> scratchNames(int dirFd,
                                      const std::function<bool(std::string_view)>& isScratch) {
  std::vector<std::string> names;
  int listed = ::openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  DIR* d = listed >= 0 ? ::fdopendir(listed) : nullptr;
  if (d == nullptr) {
    if (listed >= 0) ::close(listed);
    return names;
  }
  while (const dirent* e = ::readdir(d)) {
    std::string_view name(e->d_name);
    if (name != "." && name != ".." && isScratch(name)) names.emplace_back(name);
  }
  ::closedir(d);
  return names;
}

}  // namespace

bool removeScratchAt(int dirFd, const char* name) {
  // The entry is opened once, without following a link, and everything after works on that
  // descriptor: an entry swapped for a link to someone's directory meanwhile is never
  // entered, only its name removed.
  int fd = ::openat(dirFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return true;
    // Not a directory (a file, a link, a FIFO): only the name goes.
    return (errno == ENOTDIR || errno == ELOOP) && ::unlinkat(dirFd, name, 0) == 0;
  }
  if (!sameMount(dirFd, fd)) {
    ::close(fd);
    return false;
  }
  // One level only, and only regular files: the archivers' scratch directories hold nothing
  // else, so a directory that does is not one of theirs and stays.
  if (DIR* d = ::fdopendir(fd)) {
    while (const dirent* e = ::readdir(d)) {
      if (isRegularAt(fd, e->d_name)) ::unlinkat(fd, e->d_name, 0);
    }
    ::closedir(d);
  } else {
    ::close(fd);
  }
  if (::unlinkat(dirFd, name, AT_REMOVEDIR) == 0) return true;
  // Swapped for something else after it was opened: that goes by its name.
  return errno == ENOTDIR && ::unlinkat(dirFd, name, 0) == 0;
}

bool removeScratchEntry(const char* name) {
  return removeScratchAt(AT_FDCWD, name);
}

void removeScratchFilesAt(int dirFd, const std::function<bool(std::string_view)>& isScratch) {
  for (const std::string& name : scratchNames(dirFd, isScratch)) {
    if (isRegularAt(dirFd, name.c_str())) ::unlinkat(dirFd, name.c_str(), 0);
  }
}

bool answersTo(int dirFd, std::string_view entry, std::string_view spelling) {
  if (entry == spelling) return true;
  if (!sameNameIgnoringCase(entry, spelling)) return false;
  // Where the disk keeps letter case, the spelling is no entry, or an entry of its own. A
  // FUSE driver numbers each name it is asked for anew, so no inode tells the two apart:
  // the spelling must answer with a file like the entry and be listed nowhere itself.
  struct stat a, b;
  if (::fstatat(dirFd, std::string(spelling).c_str(), &a, AT_SYMLINK_NOFOLLOW) != 0 ||
      ::fstatat(dirFd, std::string(entry).c_str(), &b, AT_SYMLINK_NOFOLLOW) != 0 ||
      a.st_dev != b.st_dev || a.st_mode != b.st_mode || a.st_size != b.st_size ||
      a.st_mtim.tv_sec != b.st_mtim.tv_sec || a.st_mtim.tv_nsec != b.st_mtim.tv_nsec)
    return false;
  return scratchNames(dirFd, [&](std::string_view name) { return name == spelling; }).empty();
}

void removeScratchEntries(std::initializer_list<std::string_view> prefixes) {
  for (const std::string& name : scratchNames(AT_FDCWD, [&](std::string_view name) {
         for (std::string_view p : prefixes) {
           if (isMadeScratchName(name, p) &&
               answersTo(AT_FDCWD, name, std::string(p) + std::string(name.substr(p.size()))))
             return true;
         }
         return false;
       }))
    removeScratchAt(AT_FDCWD, name.c_str());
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

bool listFileStamps(std::vector<FileStamp>& files) {
  files.clear();
  DIR* d = ::opendir(".");
  if (d == nullptr) return false;
  // A read error ends readdir as the end does; only errno tells them apart.
  errno = 0;
  while (const dirent* e = ::readdir(d)) {
    struct stat st;
    if (e->d_name[0] == '.' || ::fstatat(::dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISREG(st.st_mode)) {
      errno = 0;
      continue;
    }
    files.push_back(
        {e->d_name,
         {.device = static_cast<uint64_t>(st.st_dev),
          .inode = static_cast<uint64_t>(st.st_ino),
          .size = static_cast<uint64_t>(st.st_size),
          .modified = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec,
          .changed = static_cast<int64_t>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec}});
  }
  bool whole = errno == 0;
  ::closedir(d);
  return whole;
}

bool writeAll(int fd, const void* bytes, size_t n) {
  const char* p = static_cast<const char*>(bytes);
  while (n > 0) {
    ssize_t w = ::write(fd, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) {
      if (w == 0) errno = ENOSPC;
      return false;
    }
    p += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}

}  // namespace host
