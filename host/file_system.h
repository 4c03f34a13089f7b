// What the conversions do with files, on the disk or in memory.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "host/dir_lock.h"
#include "host/file.h"
#include "host/fs.h"
#include "host/path.h"

namespace host {

/// What a file system holds for a run's claim on a scratch family while the claim lives (see
/// FileSystem::freshScratchBeside); nothing where no claims are kept.
struct ScratchClaim {
  virtual ~ScratchClaim() = default;
};

/// The hidden directory of WORK that holds the user's files while an archiver works.
inline constexpr char kKeptDir[] = ".KEPT";

/// How a file an archiver was to write stands (see FileSystem::readUnpacked).
enum class Unpacked { kRead, kNotWhole, kUnknown };

/// The file services of a run, the conversions' and the frame's: the programs hand it the
/// disk, tests and fuzz targets their own (testing/memory_file_system.h). Paths are DOS-form
/// unless they are called host paths.
struct FileSystem {
  virtual ~FileSystem() = default;
  /// Opens a file for reading; false when it cannot be opened.
  virtual bool openIn(const char* dosPath, FileMode mode, InFile& in) = 0;
  /// Creates a file for writing as a new file in place of what stood at the name (see
  /// OutFile::create); false when it cannot be created.
  virtual bool create(const char* dosPath, FileMode mode, OutFile& out) = 0;
  /// Creates a file for writing only when nothing stands at the name.
  virtual bool createNew(const char* dosPath, FileMode mode, OutFile& out) = 0;
  /// Opens for writing at its end the file `made` (OutFile::key() of it as created) at the
  /// path; false when it is missing or anything else stands there (see OutFile::append).
  virtual bool append(const char* dosPath, FileMode mode, const FileKey& made, OutFile& out) = 0;
  /// Names of the regular, non-hidden files of the current directory, in no set order.
  virtual std::vector<std::string> listFiles() = 0;
  /// Deletes a file; false when it is not there or cannot be deleted.
  virtual bool removeFile(const char* dosPath) = 0;
  /// Renames a file over another in one step, synced before and after (see host::replaceFile).
  virtual bool replaceFile(const char* fromDosPath, const char* toDosPath) = 0;
  /// Gives the regular file at `toDosPath` (no link followed) the permission bits of the file
  /// at `fromDosPath`; false with errno set when it cannot.
  virtual bool copyMode(const char* fromDosPath, const char* toDosPath) = 0;
  /// True when a regular file stands at the path.
  virtual bool isRegularFile(const char* dosPath) = 0;
  /// True when a directory stands at the path.
  virtual bool isDirectory(const char* dosPath) = 0;

  // The frame's own: the existence tests, the start directory, WORK and the scratch of
  // killed runs.
  /// True when a regular, non-hidden file matches the path (see host::findFirst).
  virtual bool findFirst(const char* dosPattern) = 0;
  /// The current directory as a host path; empty on failure.
  virtual std::string currentDir() = 0;
  /// Changes to a directory given as currentDir() reported it.
  virtual bool changeToHostDir(const std::string& hostDir) = 0;
  /// True when the two paths name one file as names are looked up, letter case aside.
  virtual bool sameFile(const std::string& dosA, const std::string& dosB) = 0;
  /// The path from the top that the path is looked up as, for messages.
  virtual std::string hostPathFrom(const std::string& dosPath) = 0;
  /// Makes the directory of exactly this host name when it is missing, locks it against
  /// other runs with `lock` where locks are kept, and enters it (see DirLock::lockAndEnter).
  virtual DirLock::Result lockAndEnter(const char* hostName, DirLock& lock) = 0;
  /// Removes the empty directory of exactly this host name.
  virtual bool removeHostDir(const char* hostName) = 0;
  /// Removes the entries of the current directory whose names start with one of `prefixes`
  /// (see host::removeScratchEntries).
  virtual void removeScratchEntries(std::initializer_list<std::string_view> prefixes) = 0;
  /// Sets `stamps` to the regular, non-hidden files of the current directory with their
  /// stamps; false when the directory cannot be read whole.
  virtual bool listFileStamps(std::vector<FileStamp>& stamps) = 0;
  /// Claims the scratch family at `dosFamilyPath` where claims are kept, setting `claim` to
  /// what holds it (for as long as the name is in use), and gives a DOS-form path of the
  /// family at which nothing stands, unique to this run (see ScratchBeside); `waiting` is
  /// called once when the claim has waited a second for another process.
  virtual std::string freshScratchBeside(const std::string& dosFamilyPath,
                                         const std::function<void()>& waiting,
                                         std::unique_ptr<ScratchClaim>& claim) = 0;

  // The user's files of the current directory (WORK) that an archiver is to move, or that an
  // unpacking would write over: held under their own names in the hidden directory kKeptDir
  // of the current directory, and put back at their names, so that no failed or killed run
  // loses one. What a killed run kept is put back by the next (putBackAll).
  /// Keeps the file `name`: a link to it in the keep directory, or a synced copy where no
  /// link can be made; false with errno set when the file cannot be read or kept.
  virtual bool keepFile(const std::string& name) = 0;
  /// Moves the file `name` into the keep directory; false with errno set when it cannot.
  virtual bool setAside(const std::string& name) = 0;
  /// True when the keep directory holds `name`.
  virtual bool isKept(const std::string& name) = 0;
  /// Puts the kept `name` back when nothing stands at its name; drops it when the file there
  /// is the kept one itself; else it stays kept, for a later run to put back.
  virtual void putBack(const std::string& name) = 0;
  /// Drops the kept `name`: its file is safe elsewhere (in a packet).
  virtual void dropKept(const std::string& name) = 0;
  /// Puts back every kept file (partial copies go), then removes the keep directory when it
  /// is empty.
  virtual void putBackAll() = 0;
  /// Writes `bytes` as the whole file `name` of the current directory, replacing it only
  /// once written and synced (under the scratch name `name` + ".new-" and six letters until
  /// then); false when that fails, the earlier file as it was.
  virtual bool replaceSynced(const std::string& name, std::string_view bytes) = 0;

  // What the archivers left in the current directory, checked by exact names.
  /// Sets `id` to the identity of the regular file `name` of the current directory (exactly
  /// so spelled, no link followed); false when no such file stands there.
  virtual bool identityOf(const std::string& name, FileIdentity& id) = 0;
  /// Removes the file `name` of the current directory when it is still the file `id` tells.
  virtual void removeIfStill(const std::string& name, const FileIdentity& id) = 0;
  /// Adds the names of the current directory's entries to `names`; false when it cannot be
  /// read.
  virtual bool loadSpellings(SpellingTable& names) = 0;

  // What an unpacking places in the current directory, by exact names: a name looked up in
  // another case costs a read of the whole directory wherever nothing stands at it yet.
  /// Creates the file `name` of the current directory only when nothing stands there.
  virtual bool createNewHere(const std::string& name, FileMode mode, OutFile& out) = 0;
  /// Renames the file `from` over `to` (a link there is replaced, not followed), both of the
  /// current directory, without a sync; false with errno set, both as they were.
  virtual bool renameHere(const std::string& from, const std::string& to) = 0;
  /// Sets the modification time of the file `name` of the current directory (no link
  /// followed) to `seconds` since the epoch; false when it cannot.
  virtual bool setTimeHere(const std::string& name, int64_t seconds) = 0;
  /// Reads the regular file `name` of the current directory (no link followed) through
  /// `consume`, a piece at a time, when it holds `size` bytes: kRead; kNotWhole when nothing
  /// or no such file stands there; kUnknown when it cannot be read for another reason.
  virtual Unpacked readUnpacked(
      const std::string& name, uint64_t size,
      const std::function<void(const unsigned char* bytes, size_t n)>& consume) = 0;
};

/// The disk, through InFile, OutFile and the services of fs.h.
struct RealFileSystem : FileSystem {
  bool openIn(const char* dosPath, FileMode mode, InFile& in) override;
  bool create(const char* dosPath, FileMode mode, OutFile& out) override;
  bool createNew(const char* dosPath, FileMode mode, OutFile& out) override;
  bool append(const char* dosPath, FileMode mode, const FileKey& made, OutFile& out) override;
  std::vector<std::string> listFiles() override;
  bool removeFile(const char* dosPath) override;
  bool replaceFile(const char* fromDosPath, const char* toDosPath) override;
  bool copyMode(const char* fromDosPath, const char* toDosPath) override;
  bool isRegularFile(const char* dosPath) override;
  bool isDirectory(const char* dosPath) override;
  bool findFirst(const char* dosPattern) override;
  std::string currentDir() override;
  bool changeToHostDir(const std::string& hostDir) override;
  bool sameFile(const std::string& dosA, const std::string& dosB) override;
  std::string hostPathFrom(const std::string& dosPath) override;
  DirLock::Result lockAndEnter(const char* hostName, DirLock& lock) override;
  bool removeHostDir(const char* hostName) override;
  void removeScratchEntries(std::initializer_list<std::string_view> prefixes) override;
  bool listFileStamps(std::vector<FileStamp>& stamps) override;
  std::string freshScratchBeside(const std::string& dosFamilyPath,
                                 const std::function<void()>& waiting,
                                 std::unique_ptr<ScratchClaim>& claim) override;
  bool keepFile(const std::string& name) override;
  bool setAside(const std::string& name) override;
  bool isKept(const std::string& name) override;
  void putBack(const std::string& name) override;
  void dropKept(const std::string& name) override;
  void putBackAll() override;
  bool replaceSynced(const std::string& name, std::string_view bytes) override;
  bool identityOf(const std::string& name, FileIdentity& id) override;
  void removeIfStill(const std::string& name, const FileIdentity& id) override;
  bool loadSpellings(SpellingTable& names) override;
  bool createNewHere(const std::string& name, FileMode mode, OutFile& out) override;
  bool renameHere(const std::string& from, const std::string& to) override;
  bool setTimeHere(const std::string& name, int64_t seconds) override;
  Unpacked readUnpacked(
      const std::string& name, uint64_t size,
      const std::function<void(const unsigned char* bytes, size_t n)>& consume) override;
};

/// The one disk the programs use.
RealFileSystem& realFileSystem();

}  // namespace host
