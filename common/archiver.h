// The archiver of a run: packs WORK's files into a packet and unpacks an archive into WORK.
// The programs choose one of two (common/archiver_choice.h): the commands PKZIP and PKUNZIP
// started through the interpreter, or the kit's zip module in process.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "common/unpacked_files.h"
#include "host/fs.h"

/// What the run asks of an archiver. Paths are DOS-form; WORK is the current directory.
struct Archiver {
  virtual ~Archiver() = default;
  /// Called before packing (`packing`) or unpacking is shown on the screen: an archiver that
  /// chooses how to go says so then.
  virtual void ready(bool /*packing*/) {}
  /// Packs `packed`, files of WORK, into a new zip archive at `archive`, where nothing stands,
  /// and removes each from WORK once the archive is whole. False when the archive does not hold
  /// exactly those files at their listed sizes, or one of them is still in WORK: what was
  /// written is then the caller's to remove. An interrupt stops the run (RunFailure).
  virtual bool pack(const std::string& archive, std::span<const host::FileStamp> packed) = 0;
  /// Unpacks `wanted` (every member when empty) of the zip archive `archive` into WORK, as
  /// UnpackedFiles::prepare listed them. False when it cannot be started at all.
  virtual bool unpack(const std::string& archive, std::span<const std::string> wanted) = 0;
  /// The members that unpacking `wanted` from `archive` was to place and that are not in WORK
  /// whole, by their names, a wanted name the archive lacks among them (see membersNotWhole);
  /// a file the unpacking left of one of them is removed.
  virtual std::vector<std::string> notWhole(const std::string& archive,
                                            std::span<const std::string> wanted,
                                            UnpackedFiles& unpacked) = 0;
};
