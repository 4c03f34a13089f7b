/*
 * Tells unpacked files from older ones by comparing two listings of the current directory:
 * before() keeps the identity of each regular file, and after() notes the names that are new or
 * have another identity. The removals read the identity afresh and unlink only on a match. They
 * use bare names, so the working directory must stay the same from before() to the last removal.
 */
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "host/unpacked_files.h"

namespace host {

namespace {

// The identity of a regular file at `name` of the directory `dir`; false for anything else.
bool identityOf(int dir, const char* name, UnpackedFiles::Identity& id) {
  struct stat st;
  // Not following links makes a symbolic link fail S_ISREG, so a link is never noted as a file.
  if (fstatat(dir, name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) return false;
  id.device = static_cast<uint64_t>(st.st_dev);
  id.inode = static_cast<uint64_t>(st.st_ino);
  id.size = static_cast<uint64_t>(st.st_size);
  id.modified = int64_t{st.st_mtim.tv_sec} * 1000000000 + st.st_mtim.tv_nsec;
  id.changed = int64_t{st.st_ctim.tv_sec} * 1000000000 + st.st_ctim.tv_nsec;
  return true;
}

// Calls visit(name, identity) for each regular file of the current directory.
template <class Visit>
void eachFile(Visit&& visit) {
  DIR* d = opendir(".");
  if (!d) return;
  while (dirent* e = readdir(d)) {
    UnpackedFiles::Identity id;
    if (identityOf(dirfd(d), e->d_name, id)) visit(e->d_name, id);
  }
  closedir(d);
}

}  // namespace

void UnpackedFiles::before() {
  before_.clear();
  unpacked_.clear();
  eachFile([&](const char* name, const Identity& id) { before_.emplace(name, id); });
  noting_ = true;
}

void UnpackedFiles::after() {
  eachFile([&](const char* name, const Identity& id) {
    auto was = before_.find(name);
    // An older file that the unpacking overwrote counts as unpacked too.
    if (was == before_.end() || !(was->second == id)) unpacked_.emplace(name, id);
  });
  before_.clear();
  noting_ = false;
}

bool UnpackedFiles::unpacked(std::string_view name) const {
  return unpacked_.count(std::string(name)) != 0;
}

void UnpackedFiles::remove(std::string_view name) {
  auto it = unpacked_.find(std::string(name));
  if (it == unpacked_.end()) return;
  Identity now;
  if (identityOf(AT_FDCWD, it->first.c_str(), now) && now == it->second) unlink(it->first.c_str());
  // Erased last, as unlink() reads the name from this entry; it goes even when the file stayed.
  unpacked_.erase(it);
}

void UnpackedFiles::removeAll() {
  for (const auto& [name, id] : unpacked_) {
    Identity now;
    if (identityOf(AT_FDCWD, name.c_str(), now) && now == id) unlink(name.c_str());
  }
  unpacked_.clear();
}

}  // namespace host
