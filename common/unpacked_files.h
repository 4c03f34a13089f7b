// What the unpackings of one run write into WORK, by their own list: the members each is to
// write, taken from the archive's directory as PKUNZIP chooses them, never from listings of
// WORK. The list is journalled in WORK before an unpacking starts (common/unpack_journal.h),
// and a file of the user's at one of its names is set aside meanwhile: no unpacking replaces
// or removes a file that was in WORK before it.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "host/file_system.h"

/// What the unpackings of a run wrote into WORK, by the archives' own lists of members: noted
/// as unpacked, journalled for the next run, and removed again when the run ends.
class UnpackedFiles {
 public:
  /// Notes unpackings into the current directory of `files`.
  explicit UnpackedFiles(host::FileSystem& files) : files_(files) {}
  UnpackedFiles(const UnpackedFiles&) = delete;
  UnpackedFiles& operator=(const UnpackedFiles&) = delete;
  /// Removes what was unpacked, however the run ends (see removeAll).
  ~UnpackedFiles() { removeAll(); }

  /// Lists what unpacking `wanted` (every member when empty) from the zip archive `archive`
  /// writes into the current directory, journals it, and sets aside the files of the user's
  /// that stand at those names (one that this run unpacked is its own). False, with nothing
  /// changed, when the archive's directory or WORK cannot be read or the journal not written
  /// (error() says which): then nothing may be unpacked.
  bool prepare(const std::string& archive, std::span<const std::string> wanted);
  /// After the unpacking that prepare() listed: notes the file now at each of its names as
  /// unpacked; a member at the name of a file of the user's is removed and left out, and the
  /// user's file put back.
  void noteWritten();
  /// The names the last prepare() of `archive` listed (none when it failed).
  std::span<const std::string> listed(const std::string& archive) const;
  /// Why prepare() failed.
  const std::string& error() const { return error_; }

  /// True when `name` was noted as unpacked.
  bool holds(std::string_view name) const;
  /// True when the member `name` was left out because a file of the user's has its name.
  bool leftOut(std::string_view name) const;
  /// One line for each archive naming the members left out, for the end of the run.
  std::string leftOutLines() const;
  /// Removes the file noted as unpacked under `name`, if it still is that file.
  void remove(std::string_view name);
  /// Removes every file noted as unpacked that is still the file it noted (one made or changed
  /// since is another's, and stays), puts back the user's files set aside, and removes the
  /// journal.
  void removeAll();

 private:
  struct Entry {
    uint64_t size = 0;
    uint32_t crc = 0;
    std::string kept;  // the user's file set aside for the unpacking; empty: none
    bool noted = false;
    host::FileIdentity id;
  };
  // Sets error() to `what` and the system's reason; false.
  bool failed(const char* what);

  host::FileSystem& files_;
  std::unordered_map<std::string, Entry> entries_;  // by the name unpacked
  std::vector<std::string> pending_;                // the names prepare() listed last
  bool noted_ = false;                              // noteWritten() took pending_ in
  std::unordered_map<std::string, std::vector<std::string>> earlier_;  // by archive, before
  std::string archive_;  // the archive prepare() listed last
  std::vector<std::pair<std::string, std::vector<std::string>>> leftOut_;  // by archive
  std::unordered_set<std::string> leftOutNames_;  // every name of leftOut_, to look up
  bool journalled_ = false;
  std::string error_;
};
