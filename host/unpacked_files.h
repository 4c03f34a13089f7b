// The files an archiver unpacked into the current directory, told apart from those that
// stood there before it ran, so that a run can remove what it unpacked and nothing else.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace host {

class UnpackedFiles {
 public:
  UnpackedFiles() = default;
  UnpackedFiles(const UnpackedFiles&) = delete;
  UnpackedFiles& operator=(const UnpackedFiles&) = delete;
  /// Removes what it noted, however the run ends; an unpacking that failed between before()
  /// and after() is taken as far as it came.
  ~UnpackedFiles() {
    if (noting_) after();
    removeAll();
  }

  /// Notes the regular files of the current directory as they stand before the unpacking.
  void before();
  /// Notes the regular files that are new or changed since before(): what was unpacked.
  void after();
  /// True when after() noted `name` (as spelled in the directory).
  bool unpacked(std::string_view name) const;
  /// Removes the file noted as unpacked under `name`, if it still is that file.
  void remove(std::string_view name);
  /// Removes every file noted by after() that is still the file it noted; a file made or
  /// changed since then is another's, and stays.
  void removeAll();

  /// What tells one file from another at a name: a file written or replaced changes it.
  struct Identity {
    uint64_t device = 0, inode = 0, size = 0;
    int64_t modified = 0, changed = 0;  // nanoseconds
    bool operator==(const Identity&) const = default;
  };

 private:
  std::unordered_map<std::string, Identity> before_;
  std::unordered_map<std::string, Identity> unpacked_;
  bool noting_ = false;  // between before() and after()
};

}  // namespace host
