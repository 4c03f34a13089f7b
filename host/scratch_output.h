// An output made under a scratch name beside it and put at its name only once whole.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "host/file_system.h"

namespace host {

/// The scratch file of one output, from the claim of its name to its commit: a run writes the
/// new output there (itself or through an archiver), and commit() puts it at the output's name,
/// synced, so that the name holds the earlier output or the new one whole. Unless committed,
/// the scratch file goes when the guard does, however the run ends.
class ScratchOutput {
 public:
  /// Claims a name of the scratch family `dosFamilyPath` through `files` (see
  /// FileSystem::freshScratchBeside); `waiting` is called once when the claim has waited a
  /// second.
  ScratchOutput(FileSystem& files, const std::string& dosFamilyPath,
                std::function<void()> waiting = nullptr);
  ~ScratchOutput();
  ScratchOutput(const ScratchOutput&) = delete;
  ScratchOutput& operator=(const ScratchOutput&) = delete;

  /// The scratch file's DOS-form path, at which nothing stood when it was claimed.
  const std::string& path() const { return path_; }
  /// Creates the scratch file for writing into `out`; false with errno set when it cannot.
  bool create(FileMode mode, OutFile& out);
  /// Replaces the output at `dosOutputPath` by the scratch file (see FileSystem::replaceFile);
  /// false with errno set when that fails, the earlier output as it was and the scratch file
  /// still to go.
  bool commit(const std::string& dosOutputPath);

 private:
  FileSystem& files_;
  std::unique_ptr<ScratchClaim> claim_;
  std::string path_;
  bool committed_ = false;
};

}  // namespace host
