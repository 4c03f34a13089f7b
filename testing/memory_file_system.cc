/*
 * Keeps a tree of files and directories as a flat set of entries, each indexed by its whole path
 * from the top. A path first goes through keyOf(), which settles drive, current directory, dots
 * and letter case; entry() then looks the key up, or made() gives it a slot. Slots are not erased:
 * release() and clear() mark them unused through their round, and made() takes them again. One
 * counter, serials_, supplies the identities that stamps, kept copies and removeIfStill() compare.
 */
#include "testing/memory_file_system.h"

#include <algorithm>
#include <cerrno>
#include <utility>

#include "host/path.h"

namespace kit_testing {
namespace {

char upper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

char lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool isSeparator(char c) {
  return c == '\\' || c == '/';
}

}  // namespace

// Builds the key part by part. Where case is kept, "C:\Dos\..\A.TXT" gives "/C:", "/C:/Dos", "/C:"
// again and then "/C:/A.TXT"; nameAt ends at 10, where "A.TXT" starts.
MemoryFileSystem::Key MemoryFileSystem::keyOf(std::string_view path, bool exact) const {
  const bool kept = case_ == LetterCase::kKept;
  Key k;
  k.key.reserve(cwd_.size() + path.size() + 2);
  size_t at = 0;
  if (path.size() >= 2 && path[1] == ':' &&
      ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'))) {
    k.key = {'/', upper(path[0]), ':'};
    at = 2;
  } else if (path.empty() || !isSeparator(path[0])) {
    k.key = cwd_;
  }
  k.nameAt = at;
  while (at < path.size()) {
    while (at < path.size() && isSeparator(path[at])) ++at;
    size_t end = at;
    while (end < path.size() && !isSeparator(path[end])) ++end;
    std::string_view part = path.substr(at, end - at);
    if (part == "..") {
      // At the top parentOf() gives an empty view, so ".." stays there.
      k.key.resize(parentOf(k.key).size());
    } else if (!part.empty() && part != ".") {
      k.key += '/';
      if (kept) {
        k.key += part;
        // Matched after each part, so that the parent already has its entry's spelling when the
        // next name is looked up in it.
        if (!exact) matchLastPart(k.key);
      } else {
        for (char c : part) k.key += upper(c);
      }
    }
    // A trailing separator leaves nameAt on the last real part: for "A/B/" it stays 2.
    if (!part.empty()) k.nameAt = at;
    at = end;
  }
  return k;
}

void MemoryFileSystem::matchLastPart(std::string& key) const {
  if (entry(key) != nullptr) return;
  std::string_view parent = parentOf(key);
  std::string_view part = std::string_view(key).substr(parent.size() + 1);
  const Entry* best = nullptr;
  for (const auto& e : entries_) {
    // Names equal but for case are of one length: the cheap test first.
    if (e->name.size() != part.size() || !used(*e) || parentOf(e->key) != parent ||
        !host::sameNameIgnoringCase(e->name, part))
      continue;
    // The least name in byte order wins, "README" before "Readme", so the answer does not depend
    // on slot order.
    if (best == nullptr || e->name < best->name) best = e.get();
  }
  if (best != nullptr) key.replace(parent.size() + 1, part.size(), best->name);
}

std::string_view MemoryFileSystem::parentOf(std::string_view key) {
  size_t slash = key.rfind('/');
  return slash == std::string_view::npos ? std::string_view() : key.substr(0, slash);
}

bool MemoryFileSystem::isDirectoryKey(std::string_view key) const {
  // The top and each drive are always there.
  if (key.empty() || (key.size() == 3 && key[2] == ':')) return true;
  const Entry* e = entry(key);
  return e != nullptr && e->directory;
}

// The index still holds removed and cleared names, so a hit counts only while the entry's round is
// current.
const MemoryFileSystem::Entry* MemoryFileSystem::entry(std::string_view key) const {
  auto found = slotOf_.find(key);
  if (found == slotOf_.end()) return nullptr;
  const Entry& e = *entries_[found->second];
  return used(e) ? &e : nullptr;
}

MemoryFileSystem::Entry* MemoryFileSystem::entry(std::string_view key) {
  return const_cast<Entry*>(std::as_const(*this).entry(key));
}

// A removed name keeps its slot until another name takes it; a new name takes a free slot
// and its index entry before any is made: the room of files made and removed is used again.
MemoryFileSystem::Entry& MemoryFileSystem::made(const Key& k, std::string_view path) {
  // A removed file of this name may still be indexed. Its slot must be the one taken, since
  // slotOf_ holds one slot per key.
  auto found = slotOf_.find(k.key);
  size_t slot = entries_.size();
  if (found != slotOf_.end()) {
    slot = found->second;
  } else {
    // A listed slot may have been taken again under its old name, so used ones are dropped until a
    // free one turns up.
    while (!freeSlots_.empty() && slot == entries_.size()) {
      size_t listed = freeSlots_.back();
      freeSlots_.pop_back();
      entries_[listed]->listed = false;
      if (!used(*entries_[listed])) slot = listed;
    }
    // After clear() no slot is listed though all are free; this sweep finds them, moving only
    // forward until the next clear().
    for (; slot == entries_.size() && nextUnused_ < entries_.size(); ++nextUnused_)
      if (!used(*entries_[nextUnused_])) slot = nextUnused_;
    if (slot == entries_.size()) {
      entries_.push_back(std::make_unique<Entry>());
      slotOf_.emplace(k.key, slot);
    } else {
      // Gives the map node a new key instead of making another node. It needs the slot's old key,
      // so it must run before that is overwritten.
      auto node = slotOf_.extract(entries_[slot]->key);
      node.key() = k.key;
      slotOf_.insert(std::move(node));
    }
    entries_[slot]->key = k.key;
  }
  Entry& e = *entries_[slot];
  // An entry in use keeps its spelling, bytes and directory flag; a caller that wants them
  // different sets them afterwards.
  if (!used(e)) {
    e.round = round_;
    e.directory = false;
    e.name.assign(path.substr(k.nameAt));
    while (!e.name.empty() && isSeparator(e.name.back())) e.name.pop_back();
    if (case_ == LetterCase::kNotStored)
      for (char& c : e.name) c = lower(c);
    e.bytes.clear();
    e.file.hold(&e.bytes);
    // All files share one counter, so failWrite(3) fails the third write whichever files the
    // writes go to.
    e.file.countWrites(&faults_);
  }
  // Every opening for a write makes the file another one to the stamps.
  e.serial = ++serials_;
  return e;
}

void MemoryFileSystem::release(Entry& e) {
  size_t slot = slotOf_.find(e.key)->second;
  // round_ starts at 1 and only grows, so 0 is never current. The bytes stay until made() clears
  // them for the next file.
  e.round = 0;
  // An entry taken again under its old name may still be listed from its earlier removal; this
  // keeps its slot from being listed twice.
  if (e.listed) return;
  e.listed = true;
  freeSlots_.push_back(slot);
}

void MemoryFileSystem::clear() {
  // Makes every entry unused in one step. serials_ is not reset, so an identity taken before
  // clear() matches no file made later.
  ++round_;
  nextUnused_ = 0;
  for (size_t slot : freeSlots_) entries_[slot]->listed = false;
  freeSlots_.clear();
  cwd_.clear();
  faults_ = {};
  syncFaults_ = {};
}

// The file a write opens, made when missing: only in a directory that is there, and never
// in place of a directory.
MemoryFileSystem::Entry* MemoryFileSystem::fileToWrite(const char* dosPath) {
  Key k = keyOf(dosPath);
  if (isDirectoryKey(k.key) || !isDirectoryKey(parentOf(k.key))) return nullptr;
  return &made(k, dosPath);
}

bool MemoryFileSystem::openIn(const char* dosPath, host::FileMode mode, host::InFile& in) {
  Entry* e = entry(keyOf(dosPath).key);
  if (e == nullptr || e->directory) return false;
  in.open(e->file, mode);
  return true;
}

bool MemoryFileSystem::create(const char* dosPath, host::FileMode mode, host::OutFile& out) {
  Entry* file = fileToWrite(dosPath);
  if (file == nullptr) return false;
  out.open(file->file, mode, false);
  return true;
}

bool MemoryFileSystem::createNew(const char* dosPath, host::FileMode mode, host::OutFile& out) {
  return entry(keyOf(dosPath).key) == nullptr && create(dosPath, mode, out);
}

bool MemoryFileSystem::append(const char* dosPath, host::FileMode mode, const host::FileKey& made,
                              host::OutFile& out) {
  // Does not go through made(), so the file keeps its serial, unlike in create().
  Entry* file = entry(keyOf(dosPath).key);
  if (file == nullptr || file->directory || file->file.key() != made) return false;
  out.open(file->file, mode, true);
  return true;
}

std::vector<std::string> MemoryFileSystem::listFiles() {
  std::vector<std::string> names;
  for (const auto& e : entries_) {
    if (used(*e) && !e->directory && e->name[0] != '.' && inCurrentDir(*e))
      names.push_back(e->name);
  }
  return names;
}

bool MemoryFileSystem::removeFile(const char* dosPath) {
  Entry* e = entry(keyOf(dosPath).key);
  if (e == nullptr || e->directory) return false;
  release(*e);
  return true;
}

bool MemoryFileSystem::replaceFile(const char* fromDosPath, const char* toDosPath) {
  // Checked before the sync is counted, so a missing source does not use up the failure set by
  // failSync().
  const Entry* from = entry(keyOf(fromDosPath).key);
  if (from == nullptr || from->directory) return false;
  // The new file is synced before the rename: a failed sync leaves both names as they were.
  if (!syncFaults_.pass()) {
    errno = EIO;
    return false;
  }
  return rename(fromDosPath, toDosPath);
}

bool MemoryFileSystem::rename(const char* fromDosPath, const char* toDosPath) {
  Entry* from = entry(keyOf(fromDosPath).key);
  Key to = keyOf(toDosPath);
  if (from == nullptr || from->directory || isDirectoryKey(to.key) ||
      !isDirectoryKey(parentOf(to.key))) {
    errno = from == nullptr ? ENOENT : EISDIR;
    return false;
  }
  Entry* target = entry(to.key);
  // Names that differ only in case can lead to one entry, which keeps its spelling. Going on would
  // release the very file being renamed.
  if (from == target) return true;
  // The bytes move by swapping, so that both slots keep room.
  if (target == nullptr) target = &made(to, toDosPath);
  target->bytes.swap(from->bytes);
  release(*from);
  return true;
}

bool MemoryFileSystem::copyMode(const char* fromDosPath, const char* toDosPath) {
  return isRegularFile(fromDosPath) && isRegularFile(toDosPath);
}

bool MemoryFileSystem::isRegularFile(const char* dosPath) {
  Entry* e = entry(keyOf(dosPath).key);
  return e != nullptr && !e->directory;
}

bool MemoryFileSystem::isDirectory(const char* dosPath) {
  return isDirectoryKey(keyOf(dosPath).key);
}

bool MemoryFileSystem::makeDir(const char* dosPath) {
  Key k = keyOf(dosPath);
  if (isDirectoryKey(k.key) || entry(k.key) != nullptr || !isDirectoryKey(parentOf(k.key)))
    return false;
  made(k, dosPath).directory = true;
  return true;
}

bool MemoryFileSystem::removeDir(const char* dosPath) {
  return removeDirectoryKey(keyOf(dosPath).key);
}

bool MemoryFileSystem::removeDirectoryKey(std::string_view key) {
  Entry* dir = entry(key);
  if (dir == nullptr || !dir->directory) return false;
  for (const auto& e : entries_)
    if (used(*e) && parentOf(e->key) == key) return false;
  release(*dir);
  return true;
}

bool MemoryFileSystem::changeDir(const char* dosPath) {
  Key k = keyOf(dosPath);
  if (!isDirectoryKey(k.key)) return false;
  cwd_ = std::move(k.key);
  return true;
}

void MemoryFileSystem::put(std::string_view path, std::string_view bytes) {
  Key k = keyOf(path);
  // For "A/B/C.TXT" this passes "A/B/", which in turn makes "A" before "B".
  putDirectory(path.substr(0, k.nameAt));
  Entry& e = made(k, path);
  // The entry may have been a directory, and made() leaves the flag of one in use.
  e.directory = false;
  // Set directly and not through writeAt(), so it neither counts in writes() nor meets a failure
  // set by failWrite().
  e.bytes.assign(bytes);
}

const std::string* MemoryFileSystem::find(std::string_view path) const {
  const Entry* e = entry(keyOf(path).key);
  return e == nullptr || e->directory ? nullptr : &e->bytes;
}

std::string MemoryFileSystem::bytes(std::string_view path) const {
  const std::string* b = find(path);
  return b ? *b : std::string();
}

void MemoryFileSystem::putDirectory(std::string_view path) {
  Key k = keyOf(path);
  if (isDirectoryKey(k.key)) return;
  putDirectory(path.substr(0, k.nameAt));
  Entry& e = made(k, path);
  e.directory = true;
  e.bytes.clear();
}

bool MemoryFileSystem::findFirst(const char* dosPattern) {
  std::string_view pattern(dosPattern);
  Key k = keyOf(pattern);
  std::string_view dir = parentOf(k.key);
  std::string_view name = pattern.substr(k.nameAt);
  if (name.empty()) return false;
  for (const auto& e : entries_)
    if (used(*e) && !e->directory && e->name[0] != '.' && parentOf(e->key) == dir &&
        host::wildcardMatch(name, e->name))
      return true;
  return false;
}

std::string MemoryFileSystem::currentDir() {
  // The spelling of each directory on the way, as it was made.
  std::string dir;
  // Looks up each prefix of the key for its listed name. Where case is ignored, "/C:/WORK" made as
  // "Work" gives "/C:/Work"; a drive without an entry is spelled from the key.
  for (size_t at = 0; at < cwd_.size();) {
    size_t end = cwd_.find('/', at + 1);
    if (end == std::string::npos) end = cwd_.size();
    const Entry* e = entry(std::string_view(cwd_).substr(0, end));
    dir += '/';
    dir += e != nullptr ? std::string_view(e->name)
                        : std::string_view(cwd_).substr(at + 1, end - at - 1);
    at = end;
  }
  return dir.empty() ? "/" : dir;
}

bool MemoryFileSystem::changeToHostDir(const std::string& hostDir) {
  return changeDir(hostDir.c_str());
}

bool MemoryFileSystem::sameFile(const std::string& dosA, const std::string& dosB) {
  // Where case is kept, a name without an entry keeps its spelling in the key; ignoring case makes
  // "NEW.TXT" and "new.txt" equal even before the file exists.
  return host::sameNameIgnoringCase(keyOf(dosA).key, keyOf(dosB).key);
}

std::string MemoryFileSystem::hostPathFrom(const std::string& dosPath) {
  std::string key = keyOf(dosPath).key;
  return key.empty() ? "/" : key;
}

host::DirLock::Result MemoryFileSystem::lockAndEnter(const char* hostName, host::DirLock& lock) {
  // One run at a time uses the memory: there is no other run to lock out. Where the disk
  // ignores case, the entry that answers may be listed in another spelling: someone else's.
  lock.taken.clear();
  lock.failure = 0;
  // Exact, so that where case is kept a directory "work" is not entered for "WORK".
  Key k = keyOf(hostName, true);
  const Entry* e = entry(k.key);
  if (e != nullptr && e->name != std::string_view(hostName).substr(k.nameAt)) {
    lock.taken = e->name;
    return host::DirLock::kTaken;
  }
  if (e == nullptr) {
    if (!isDirectoryKey(parentOf(k.key))) {
      lock.failure = ENOENT;
      return host::DirLock::kFailed;
    }
    made(k, hostName).directory = true;
  }
  if (!isDirectoryKey(k.key)) {
    lock.failure = ENOTDIR;
    return host::DirLock::kFailed;
  }
  // The current directory changes only here, so a taken or failed name leaves it as it was.
  cwd_ = std::move(k.key);
  return host::DirLock::kEntered;
}

bool MemoryFileSystem::removeHostDir(const char* hostName) {
  return removeDirectoryKey(keyOf(hostName, true).key);
}

void MemoryFileSystem::removeScratchEntries(std::initializer_list<std::string_view> prefixes) {
  auto isScratch = [&](const std::string& name) {
    return std::any_of(prefixes.begin(), prefixes.end(),
                       [&](std::string_view p) { return name.compare(0, p.size(), p) == 0; });
  };
  // A directory goes with the files in it, one level, as on the disk.
  for (const auto& e : entries_) {
    // release() only marks an entry and leaves entries_ alone, so both loops stay valid while
    // files go.
    if (!used(*e) || !inCurrentDir(*e) || !isScratch(e->name)) continue;
    if (!e->directory) {
      release(*e);
      continue;
    }
    for (const auto& inner : entries_)
      if (used(*inner) && !inner->directory && parentOf(inner->key) == e->key) release(*inner);
    // Fails if a subdirectory is left inside, and the directory then stays with it.
    removeDir(e->name.c_str());
  }
}

bool MemoryFileSystem::listFileStamps(std::vector<host::FileStamp>& stamps) {
  stamps.clear();
  // With the serial as inode, a file opened by create() between two listings shows as changed even
  // at the same size.
  for (const auto& e : entries_)
    if (used(*e) && !e->directory && e->name[0] != '.' && inCurrentDir(*e))
      stamps.push_back({e->name, {.inode = e->serial, .size = e->bytes.size()}});
  return true;
}

MemoryFileSystem::Entry* MemoryFileSystem::fileHere(const std::string& name) {
  Entry* e = entry(keyOf(name).key);
  return e != nullptr && !e->directory ? e : nullptr;
}

MemoryFileSystem::Entry* MemoryFileSystem::keptFile(const std::string& name) {
  return fileHere(std::string(host::kKeptDir) + "/" + name);
}

void MemoryFileSystem::move(Entry& from, const std::string& to) {
  // made() gives the target a new serial, so the old one is saved and put back after it.
  uint64_t serial = from.serial;
  Entry& target = made(keyOf(to), to);
  target.bytes.swap(from.bytes);
  target.serial = serial;
  release(from);
}

bool MemoryFileSystem::keepFile(const std::string& name) {
  Entry* from = fileHere(name);
  // A copy already kept is not replaced: putBack() finds the first one.
  if (from == nullptr || keptFile(name) != nullptr) return false;
  if (!isDirectory(host::kKeptDir)) makeDir(host::kKeptDir);
  uint64_t serial = from->serial;
  std::string bytes = from->bytes;
  Entry& kept = made(keyOf(std::string(host::kKeptDir) + "/" + name),
                     std::string(host::kKeptDir) + "/" + name);
  kept.bytes = std::move(bytes);
  // The shared serial lets putBack() tell whether the file has been opened by create() since.
  kept.serial = serial;
  return true;
}

bool MemoryFileSystem::setAside(const std::string& name) {
  Entry* from = fileHere(name);
  if (from == nullptr || keptFile(name) != nullptr) return false;
  if (!isDirectory(host::kKeptDir)) makeDir(host::kKeptDir);
  move(*from, std::string(host::kKeptDir) + "/" + name);
  return true;
}

bool MemoryFileSystem::isKept(const std::string& name) {
  return keptFile(name) != nullptr;
}

void MemoryFileSystem::putBack(const std::string& name) {
  Entry* kept = keptFile(name);
  if (kept == nullptr) return;
  // Looked up by entry(), so a directory of this name is in the way too. If the name is free the
  // copy moves back; if the serials agree the copy is dropped; otherwise both stay.
  Entry* here = entry(keyOf(name).key);
  if (here == nullptr)
    move(*kept, name);
  else if (here->serial == kept->serial)
    release(*kept);
}

void MemoryFileSystem::dropKept(const std::string& name) {
  if (Entry* kept = keptFile(name)) release(*kept);
}

void MemoryFileSystem::putBackAll() {
  std::string dir = keyOf(host::kKeptDir).key;
  // Gathered first, because putBack() can add to entries_ through made(), which would invalidate a
  // loop over it.
  std::vector<std::string> names;
  for (const auto& e : entries_)
    if (used(*e) && !e->directory && parentOf(e->key) == dir) names.push_back(e->name);
  for (const std::string& name : names) putBack(name);
  // Fails while a copy that could not go back is still inside, so that copy is not lost.
  removeDir(host::kKeptDir);
}

bool MemoryFileSystem::replaceSynced(const std::string& name, std::string_view bytes) {
  Entry* file = fileToWrite(name.c_str());
  if (file == nullptr) return false;
  file->bytes.assign(bytes);
  return true;
}

std::string MemoryFileSystem::freshScratchBeside(const std::string& dosFamilyPath,
                                                 const std::function<void()>&,
                                                 std::unique_ptr<host::ScratchClaim>& claim) {
  claim.reset();
  // With serials_ at 6, "OUT" gives "OUT-7", or "OUT-8" if that is there. No entry is made, but
  // the counter has moved on, so the next call gives another name.
  for (uint64_t n = ++serials_;; n = ++serials_) {
    std::string name = dosFamilyPath + "-" + std::to_string(n);
    if (entry(keyOf(name).key) == nullptr) return name;
  }
}

bool MemoryFileSystem::identityOf(const std::string& name, host::FileIdentity& id) {
  Entry* e = fileHere(name);
  if (e == nullptr) return false;
  id = {.inode = e->serial, .size = e->bytes.size()};
  return true;
}

void MemoryFileSystem::removeIfStill(const std::string& name, const host::FileIdentity& id) {
  Entry* e = entry(keyOf(name).key);
  // The size is tested too, because an OutFile opened before the identity was taken can still add
  // bytes without changing the serial.
  if (e != nullptr && !e->directory && e->serial == id.inode && e->bytes.size() == id.size)
    release(*e);
}

bool MemoryFileSystem::loadSpellings(host::SpellingTable& names) {
  // Directories and names starting with a dot are included, unlike in listFiles().
  for (const auto& e : entries_)
    if (used(*e) && inCurrentDir(*e)) names.add(e->name);
  return true;
}

// A name of the current directory as a path of it: "./" keeps a name such as "C:X" from being
// taken for a drive.
static std::string here(const std::string& name) {
  return "./" + name;
}

bool MemoryFileSystem::createNewHere(const std::string& name, host::FileMode mode,
                                     host::OutFile& out) {
  return createNew(here(name).c_str(), mode, out);
}

bool MemoryFileSystem::renameHere(const std::string& from, const std::string& to) {
  return rename(here(from).c_str(), here(to).c_str());
}

bool MemoryFileSystem::setTimeHere(const std::string& name, int64_t) {
  return fileHere(here(name)) != nullptr;
}

host::Unpacked MemoryFileSystem::readUnpacked(
    const std::string& name, uint64_t size,
    const std::function<void(const unsigned char* bytes, size_t n)>& consume) {
  const Entry* e = entry(keyOf(name).key);
  // On another size consume is not called; otherwise it gets all the bytes in one call, with n 0
  // for an empty file.
  if (e == nullptr || e->directory || e->bytes.size() != size) return host::Unpacked::kNotWhole;
  consume(reinterpret_cast<const unsigned char*>(e->bytes.data()), e->bytes.size());
  return host::Unpacked::kRead;
}

}  // namespace kit_testing
