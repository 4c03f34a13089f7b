// The files an archiver unpacked into the current directory, told apart from those that
// stood there before it ran, so that a run can remove what it unpacked and nothing else.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "host/file_system.h"

namespace host {

class UnpackedFiles {
 public:
  explicit UnpackedFiles(FileSystem& files) : files_(files) {}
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
  /// Removes the file noted as unpacked under `name`, if it still is that file.
  void remove(std::string_view name);
  /// Removes every file noted by after() that is still the file it noted; a file made or
  /// changed since then is another's, and stays.
  void removeAll();

  /// True when `name` was noted as unpacked.
  bool holds(std::string_view name) const { return unpacked_.count(std::string(name)) != 0; }

  using Identity = FileIdentity;

 private:
  FileSystem& files_;
  std::unordered_map<std::string, Identity> before_;
  std::unordered_map<std::string, Identity> unpacked_;
  bool noting_ = false;  // between before() and after()
};

}  // namespace host
