// Directory and file services on DOS-form paths.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace host {

/// True when a regular, non-hidden file matches the path; the last component may hold
/// the wildcards '*' and '?'. Directories and names beginning with '.' never match.
bool findFirst(const char* dosPattern);
/// The current directory as the system reports it (no drive on POSIX); empty on failure.
std::string currentDir();
/// Changes to a directory given as a host path, as currentDir() reported it.
bool changeToHostDir(const std::string& hostDir);
/// Removes the empty directory of exactly this host name (no letter-case lookup).
bool removeHostDir(const char* hostName);
/// Sets `spelling` to how the entry that answers to the host name `hostName` in the current
/// directory is spelled in the directory's own listing: `hostName` itself when an entry is
/// listed so, else the first listed name (in byte order) equal to it but for letter case, as a
/// disk that ignores case answers; empty when nothing answers. False when the directory cannot
/// be listed (errno tells why), so that an entry's spelling is never guessed.
bool storedSpelling(const char* hostName, std::string& spelling);
/// Deletes a file; false when it is not there or cannot be deleted.
bool removeFile(const char* dosPath);
/// True when a directory (or a link to one) stands at the path.
bool isDirectory(const char* dosPath);
/// True when a regular file (or a link to one) stands at the path.
bool isRegularFile(const char* dosPath);
/// Renames a file over another in one step: the target (or a link standing at its name, which
/// is replaced, not followed) is either the old file or the new one at every moment. The
/// target's existing spelling in another letter case is the one replaced. The file is synced
/// first and the target's directory after, so that the replacement outlasts a power cut. False
/// with errno set when the file's sync, the directory's opening or the rename fails: the
/// target as it was. A failed sync of the directory after the rename is not reported.
bool replaceFile(const char* fromDosPath, const char* toDosPath);
/// replaceFile on two host paths, as given (no letter-case lookup).
bool replaceHostFile(const std::string& fromHostPath, const std::string& toHostPath);
/// Gives the regular file at `toDosPath` (no link followed) the permission bits of the file
/// at `fromDosPath`; false with errno set when it cannot.
bool copyMode(const char* fromDosPath, const char* toDosPath);
/// Removes the entry `name` of directory `dirFd` (AT_FDCWD: the current directory) without
/// ever following a link: a file, link or other non-directory is unlinked; a directory on the
/// same file system and mount is opened once, emptied of its regular files (one level)
/// through that descriptor and removed. True when nothing stands at the name afterwards.
bool removeScratchAt(int dirFd, const char* name);
/// removeScratchAt for the current directory.
bool removeScratchEntry(const char* name);
/// Removes the regular files (no link, no directory, no device) of directory `dirFd` whose
/// names `isScratch` takes.
void removeScratchFilesAt(int dirFd, const std::function<bool(std::string_view)>& isScratch);
/// True when the entry `entry` of directory `dirFd` is the name `spelling` as its program
/// spells it: spelled so, or listed in another letter case by a disk that ignores case and
/// answers to `spelling` with that entry.
bool answersTo(int dirFd, std::string_view entry, std::string_view spelling);
/// True for a name that mkstemp or mkdtemp makes from `prefix` and six X: the prefix (in any
/// letter case), then six letters or digits.
bool isMadeScratchName(std::string_view name, std::string_view prefix);
/// Removes, as removeScratchAt does, the entries of the current directory that are names the
/// archivers make from one of `prefixes` (see isMadeScratchName and answersTo): what a killed
/// run left.
void removeScratchEntries(std::initializer_list<std::string_view> prefixes);
/// Names of the regular, non-hidden files of the current directory, in no set order.
std::vector<std::string> listFiles();

/// The one snapshot of a file for "what changed since": what tells it from every other file
/// at its name (on the disk its device and inode) with its size and times; a file written or
/// replaced changes it.
struct FileIdentity {
  uint64_t device = 0, inode = 0, size = 0;
  int64_t modified = 0, changed = 0;  ///< nanoseconds since 1970
  bool operator==(const FileIdentity&) const = default;
};
/// A regular, non-hidden file of the current directory: its name and identity.
struct FileStamp {
  std::string name;
  FileIdentity id;
};
/// Sets `stamps` to the regular, non-hidden files of the current directory with their stamps,
/// in no set order; false when the directory cannot be read whole.
bool listFileStamps(std::vector<FileStamp>& stamps);

/// Writes all `n` bytes to the descriptor, again after an interrupted or short write; false
/// with errno set (ENOSPC for a write that took nothing) when it cannot.
bool writeAll(int fd, const void* bytes, size_t n);

}  // namespace host
