// PKZIP and PKUNZIP in memory, for runs of whole programs over a MemoryFileSystem.
#pragma once

#include <string>
#include <vector>

#include "common/command.h"
#include "testing/memory_file_system.h"
#include "zip/codec.h"

namespace kit_testing {

/// Stands for the archivers the programs start, working on `files`: "PKZIP -m PATH" moves
/// every regular, non-hidden file of the current directory into a new zip archive of stored
/// members at PATH; "PKUNZIP -o PATH [MEMBER]" writes the stored members of the archive at
/// PATH (only MEMBER when given, by name in any case) into the current directory through
/// OutFile, so that a write told to fail fails there as on a disk. A member it cannot unpack
/// (compressed, or a bad archive) is left out, as the real one leaves out what it cannot
/// write. Any other command is refused (-1).
class FakeArchivers : public CommandRunner {
 public:
  explicit FakeArchivers(MemoryFileSystem& files) : files_(files) {}
  int run(const char* verb, const char* dosPath, const char* tail) override;

  /// The commands run so far, as "VERB PATH TAIL".
  std::vector<std::string> ran;
  /// True: every command is refused, as when the interpreter cannot start.
  bool refuse = false;
  /// The deflate and inflate of the kit's own archiver in runs beside these; null: zlib's.
  const zip::Codec* codec = nullptr;

 private:
  void pack(const char* dosPath);
  void unpack(const char* dosPath, const std::string& member);
  MemoryFileSystem& files_;
};

/// The 843 bytes of a KESTRL.CFG holding the four fields the programs read.
std::string readerConfigBytes(const std::string& userName, const std::string& packetDir,
                              const std::string& replyDir, int removeWork);

}  // namespace kit_testing
