// The archivers as commands: "PKZIP -m" and "PKUNZIP -o" through the interpreter, whose own
// status does not reach the run, so that the run checks from outside what they did.
#pragma once

#include "common/archiver.h"
#include "common/command.h"
#include "host/file_system.h"

/// PKZIP and PKUNZIP started by `runner` over the files of `files`.
class CommandArchiver : public Archiver {
 public:
  CommandArchiver(host::FileSystem& files, CommandRunner& runner)
      : files_(files), runner_(runner) {}

  /// "PKZIP -m ARCHIVE"; whole when the archive holds exactly `packed` (names in any case, each
  /// at its size, regular) and no packet file is left in WORK.
  bool pack(const std::string& archive, std::span<const host::FileStamp> packed) override;
  /// "PKUNZIP -o ARCHIVE [MEMBER]", for every member or one.
  bool unpack(const std::string& archive, std::span<const std::string> wanted) override;
  /// Reads each unpacked file again for its size and CRC (membersNotWhole).
  std::vector<std::string> notWhole(const std::string& archive, std::span<const std::string> wanted,
                                    UnpackedFiles& unpacked) override;

 private:
  host::FileSystem& files_;
  CommandRunner& runner_;
};
