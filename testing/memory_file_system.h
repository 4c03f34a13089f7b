// A file system in memory for tests and fuzz targets, in place of the disk.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "host/file_system.h"
#include "testing/memory_file.h"

namespace kit_testing {

/// How a MemoryFileSystem's disk treats letter case.
enum class LetterCase {
  kKept,       ///< names differing in case are apart, as on ext4 (the host layer's rule)
  kIgnored,    ///< one entry for them, listed as first spelled, as on exFAT or NTFS
  kNotStored,  ///< one entry, listed in lower case whatever its spelling, as on FAT
               ///< without long names
};

/// Files and directories in memory. Paths are DOS-form: a drive letter and colon, or a
/// leading '\\' or '/', start from the top (each drive is a directory there, always present);
/// any other path from the current directory, the top at first. A name is looked up as the
/// host layer does on the disk: as spelled, else with ASCII letters compared
/// case-insensitively (first in byte order), and a name made in another case replaces that
/// entry, which keeps its spelling. Host names (WORK) are looked up exactly, unless the disk
/// ignores case (LetterCase). Files are read and written through MemoryBytes, so InFile and
/// OutFile do here all they do on the disk. A file being read or written must not be removed
/// or renamed meanwhile.
class MemoryFileSystem : public host::FileSystem {
 public:
  explicit MemoryFileSystem(LetterCase letterCase = LetterCase::kKept) : case_(letterCase) {}
  bool openIn(const char* dosPath, host::FileMode mode, host::InFile& in) override;
  bool create(const char* dosPath, host::FileMode mode, host::OutFile& out) override;
  bool createNew(const char* dosPath, host::FileMode mode, host::OutFile& out) override;
  bool append(const char* dosPath, host::FileMode mode, const host::FileKey& made,
              host::OutFile& out) override;
  std::vector<std::string> listFiles() override;
  bool removeFile(const char* dosPath) override;
  bool replaceFile(const char* fromDosPath, const char* toDosPath) override;
  /// Files here have no mode: true when both are files.
  bool copyMode(const char* fromDosPath, const char* toDosPath) override;
  bool isRegularFile(const char* dosPath) override;
  bool isDirectory(const char* dosPath) override;
  /// The frame's services. A file's stamp is its size and an identity that changes whenever it
  /// is opened for a write; no run locks WORK or claims a scratch family here, since one run
  /// at a time uses the memory.
  bool findFirst(const char* dosPattern) override;
  std::string currentDir() override;
  bool changeToHostDir(const std::string& hostDir) override;
  /// Paths are compared, and shown, as their keys: from the top, each drive a directory there.
  bool sameFile(const std::string& dosA, const std::string& dosB) override;
  std::string hostPathFrom(const std::string& dosPath) override;
  host::DirLock::Result lockAndEnter(const char* hostName, host::DirLock& lock) override;
  bool removeHostDir(const char* hostName) override;
  void removeScratchEntries(std::initializer_list<std::string_view> prefixes) override;
  bool listFileStamps(std::vector<host::FileStamp>& stamps) override;
  std::string freshScratchBeside(const std::string& dosFamilyPath,
                                 const std::function<void()>& waiting,
                                 std::unique_ptr<host::ScratchClaim>& claim) override;
  /// The keep directory's files are copies that keep the identity of their file, as a link.
  bool keepFile(const std::string& name) override;
  bool setAside(const std::string& name) override;
  bool isKept(const std::string& name) override;
  void putBack(const std::string& name) override;
  void dropKept(const std::string& name) override;
  void putBackAll() override;
  bool replaceSynced(const std::string& name, std::string_view bytes) override;
  bool identityOf(const std::string& name, host::FileIdentity& id) override;
  void removeIfStill(const std::string& name, const host::FileIdentity& id) override;
  bool loadSpellings(host::SpellingTable& names) override;
  bool createNewHere(const std::string& name, host::FileMode mode, host::OutFile& out) override;
  bool renameHere(const std::string& from, const std::string& to) override;
  /// Files in memory keep no time: true for a file, false for anything else.
  bool setTimeHere(const std::string& name, int64_t seconds) override;
  host::Unpacked readUnpacked(
      const std::string& name, uint64_t size,
      const std::function<void(const unsigned char* bytes, size_t n)>& consume) override;

  /// Makes a directory whose parent exists, as mkdir does; false when the name is taken.
  bool makeDir(const char* dosPath);
  /// Removes an empty directory, as rmdir does.
  bool removeDir(const char* dosPath);
  /// Makes a directory the current one, as a run enters WORK; false when there is none.
  bool changeDir(const char* dosPath);

  /// Puts a file holding `bytes` at the path, replacing one there, with the directories on
  /// its way.
  void put(std::string_view path, std::string_view bytes);
  /// The bytes of the file at the path; null when there is none.
  const std::string* find(std::string_view path) const;
  /// The bytes of the file at the path; empty when there is none.
  std::string bytes(std::string_view path) const;
  /// Makes a directory at the path, with the directories on its way; a file there goes.
  void putDirectory(std::string_view path);
  /// Makes the `k`-th write from now (1: the next) to any file fail, as on a full disk, and
  /// counts the writes from 0 again; 0 fails none.
  void failWrite(uint64_t k) { faults_ = {0, k}; }
  /// The writes to files since the last failWrite() or clear().
  uint64_t writes() const { return faults_.count; }
  /// Makes the `k`-th sync from now (replaceFile syncs the new file) fail with EIO, and counts
  /// the syncs from 0 again; 0 fails none.
  void failSync(uint64_t k) { syncFaults_ = {0, k}; }
  /// Removes every file and directory, goes back to the top and fails no write. The room the
  /// files took is kept for the files made next, so that a directory emptied and filled again
  /// and again allocates nothing once warm.
  void clear();
  /// True when the current directory holds a directory.
  bool hasSubdirectories() const {
    for (const auto& e : entries_)
      if (used(*e) && e->directory && inCurrentDir(*e)) return true;
    return false;
  }
  /// Calls visit(name, bytes) for every file of the current directory, hidden ones too, in
  /// no set order, without the copies listFiles makes.
  template <class Visit>
  void visitFiles(Visit&& visit) const {
    for (const auto& e : entries_)
      if (used(*e) && !e->directory && inCurrentDir(*e)) visit(e->name, e->bytes);
  }

 private:
  struct Entry {
    std::string name;  // the last part of the path, as the disk lists it
    std::string key;   // the whole path from the top, each part behind a '/': as spelled
                       // where case is kept, else in upper case
    std::string bytes;
    MemoryBytes file;  // over `bytes`
    bool directory = false;
    uint64_t round = 0;   // the entry is there while this is round_
    bool listed = false;  // in freeSlots_
    uint64_t serial = 0;  // the file's identity in its stamp
  };
  /// A path's key (see Entry::key), and where its last part starts in the path.
  struct Key {
    std::string key;
    size_t nameAt = 0;
  };
  /// `exact`: no lookup in another case, as for host names where the disk keeps case.
  Key keyOf(std::string_view path, bool exact = false) const;
  /// Replaces the last part of `key` by the least entry of its directory equal to it but for
  /// case, when no entry is spelled so.
  void matchLastPart(std::string& key) const;
  static std::string_view parentOf(std::string_view key);
  bool used(const Entry& e) const { return e.round == round_; }
  bool inCurrentDir(const Entry& e) const { return parentOf(e.key) == cwd_; }
  bool isDirectoryKey(std::string_view key) const;
  bool removeDirectoryKey(std::string_view key);
  Entry* entry(std::string_view key);
  const Entry* entry(std::string_view key) const;
  Entry& made(const Key& key, std::string_view path);
  Entry* fileToWrite(const char* dosPath);
  /// The file `name` of the current directory, or of its keep directory; null when none.
  Entry* fileHere(const std::string& name);
  Entry* keptFile(const std::string& name);
  /// Moves the file `from` to the free path `to`, keeping its identity.
  void move(Entry& from, const std::string& to);
  void release(Entry& e);
  /// Renames as the disk does, without a sync.
  bool rename(const char* fromDosPath, const char* toDosPath);

  // Keys are looked up as views, without a string made for each lookup.
  struct KeyHash {
    using is_transparent = void;
    size_t operator()(std::string_view key) const { return std::hash<std::string_view>()(key); }
  };
  // Each entry stays in place as others are added: an open OutFile writes into one.
  std::vector<std::unique_ptr<Entry>> entries_;
  std::unordered_map<std::string, size_t, KeyHash, std::equal_to<>> slotOf_;
  // Since clear() every slot from nextUnused_ on is free but for those taken again under
  // their old name; removed entries' slots are listed in freeSlots_, which may hold such too.
  uint64_t round_ = 1;
  size_t nextUnused_ = 0;
  std::vector<size_t> freeSlots_;
  std::string cwd_;  // the current directory's key; empty at the top
  uint64_t serials_ = 0;
  WriteFaults faults_;
  WriteFaults syncFaults_;
  LetterCase case_;
};

}  // namespace kit_testing
