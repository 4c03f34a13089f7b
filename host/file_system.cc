/*
 * Puts the FileSystem interface on the real disk. Opening builds a DiskBytes, opens it, and hands
 * its ownership to the caller's InFile or OutFile, sometimes wrapped so that reads run ahead or
 * writes run behind. Most other services forward to the free functions of namespace host. The
 * object has no data members, so whatever must outlive a call is held by the caller: the open
 * file, the DirLock or the scratch claim.
 */
#include "host/file_system.h"

#include <memory>
#include <utility>

#include "host/disk_bytes.h"
#include "host/fs.h"
#include "host/io_threads.h"
#include "host/read_ahead.h"
#include "host/scratch_beside.h"
#include "host/write_behind.h"

namespace host {

namespace {

// The disk's file at the path, opened for writing as `how` says, handed to `out`. Where
// threads pay, what a long output stores is written behind while the conversion goes on.
bool openForWriting(const char* dosPath, DiskBytes::How how, FileMode mode, OutFile& out) {
  auto disk = std::make_unique<DiskBytes>();
  // The disk is opened before `out` is touched, so a failed open leaves `out` as the caller passed
  // it.
  if (!disk->openForWriting(dosPath, how)) return false;
  bool append = how == DiskBytes::kAppend;
  if (ioThreadsPay())
    out.open(std::make_unique<WriteBehindBytes>(std::move(disk)), mode, append);
  else
    out.open(std::move(disk), mode, append);
  return true;
}

}  // namespace

bool RealFileSystem::openIn(const char* dosPath, FileMode mode, InFile& in) {
  auto disk = std::make_unique<DiskBytes>();
  // Must come before the length test below, which chooses between plain and read-ahead bytes for
  // the file just opened.
  if (!disk->openForReading(dosPath)) return false;
  // A long input is read ahead while the conversion works through what came.
  if (disk->length() >= ReadAheadBytes::kWorthFrom && ioThreadsPay())
    in.open(std::make_unique<ReadAheadBytes>(std::move(disk)), mode);
  else
    in.open(std::move(disk), mode);
  return true;
}

bool RealFileSystem::create(const char* dosPath, FileMode mode, OutFile& out) {
  return openForWriting(dosPath, DiskBytes::kReplace, mode, out);
}

bool RealFileSystem::createNew(const char* dosPath, FileMode mode, OutFile& out) {
  return openForWriting(dosPath, DiskBytes::kNew, mode, out);
}

bool RealFileSystem::createNewHere(const std::string& name, FileMode mode, OutFile& out) {
  return openForWriting(name.c_str(), DiskBytes::kNewHere, mode, out);
}

bool RealFileSystem::append(const char* dosPath, FileMode mode, const FileKey& made, OutFile& out) {
  if (!openForWriting(dosPath, DiskBytes::kAppend, mode, out)) return false;
  // The key is taken from the file now open, not from a second look at the name, so a file put at
  // the path in the meantime cannot pass for `made`.
  if (out.key() == made) return true;
  // Nothing has been written through `out` yet; closing it leaves the caller with no open file on
  // false.
  out.close();
  return false;
}

std::vector<std::string> RealFileSystem::listFiles() {
  // The `host::` is needed: the bare name would find this member first and call it without end.
  // The same holds for the other forwarding methods.
  return host::listFiles();
}

bool RealFileSystem::removeFile(const char* dosPath) {
  return host::removeFile(dosPath);
}

bool RealFileSystem::replaceFile(const char* fromDosPath, const char* toDosPath) {
  return host::replaceFile(fromDosPath, toDosPath);
}

bool RealFileSystem::copyMode(const char* fromDosPath, const char* toDosPath) {
  return host::copyMode(fromDosPath, toDosPath);
}

bool RealFileSystem::isRegularFile(const char* dosPath) {
  return host::isRegularFile(dosPath);
}

bool RealFileSystem::isDirectory(const char* dosPath) {
  return host::isDirectory(dosPath);
}

bool RealFileSystem::findFirst(const char* dosPattern) {
  return host::findFirst(dosPattern);
}

std::string RealFileSystem::currentDir() {
  return host::currentDir();
}

bool RealFileSystem::changeToHostDir(const std::string& hostDir) {
  return host::changeToHostDir(hostDir);
}

bool RealFileSystem::sameFile(const std::string& dosA, const std::string& dosB) {
  // Only the resolved names are compared, so two links to one file under different names count as
  // different.
  return host::sameNameIgnoringCase(host::hostPath(dosA), host::hostPath(dosB));
}

std::string RealFileSystem::hostPathFrom(const std::string& dosPath) {
  std::string path = host::hostPath(dosPath);
  // A relative path gets the current directory in front: with "/" as separator, "SUB/A.DAT" in
  // "/work" becomes "/work/SUB/A.DAT".
  if (!host::isHostPath(path)) path = host::currentDir() + host::hostSeparator() + path;
  return path;
}

DirLock::Result RealFileSystem::lockAndEnter(const char* hostName, DirLock& lock) {
  return lock.lockAndEnter(hostName);
}

bool RealFileSystem::removeHostDir(const char* hostName) {
  return host::removeHostDir(hostName);
}

void RealFileSystem::removeScratchEntries(std::initializer_list<std::string_view> prefixes) {
  host::removeScratchEntries(prefixes);
}

bool RealFileSystem::listFileStamps(std::vector<FileStamp>& stamps) {
  return host::listFileStamps(stamps);
}

namespace {

// The disk's claim: a shared lock on the family's directory (see ScratchBeside).
struct BesideClaim : ScratchClaim {
  ScratchBeside beside;
};

}  // namespace

std::string RealFileSystem::freshScratchBeside(const std::string& dosFamilyPath,
                                               const std::function<void()>& waiting,
                                               std::unique_ptr<ScratchClaim>& claim) {
  auto held = std::make_unique<BesideClaim>();
  // Set before claim(), since the wait it reports happens in there.
  held->beside.waiting = waiting;
  held->beside.claim(dosFamilyPath);
  std::string name = held->beside.freshName();
  // Only the pointer moves, so the ScratchBeside stays where it is and keeps its claim; destroying
  // or resetting `claim` ends it. A claim the caller passed in is dropped here, after the new one
  // is made.
  claim = std::move(held);
  return name;
}

RealFileSystem& realFileSystem() {
  // Built at the first call, so it can be used from other static initializers too.
  static RealFileSystem disk;
  return disk;
}

}  // namespace host
