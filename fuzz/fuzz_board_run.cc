// BRDPACK's conversion as a whole, in memory: the argument and KESTRL.CFG give the capture's
// path and the user, the capture is found there (a relative path from the start directory, as
// the frame takes it) and converted into WORK, and the packet files are checked against what
// the run was given. Input: the argument up to the first NUL, the 843 bytes the kit reads of
// KESTRL.CFG, then the capture.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "brdpack/capture.h"
#include "common/config.h"
#include "common/paths.h"
#include "fuzz/fuzz_support.h"
#include "host/file.h"
#include "host/path.h"
#include "testing/memory_file_system.h"

namespace {

constexpr size_t kConfigBytes = 843;

// Line `n` (from 0) of CONTROL.DAT without its CR LF.
std::string_view controlLine(std::string_view control, int n) {
  size_t at = 0;
  for (; n > 0 && at != std::string_view::npos; --n) {
    at = control.find("\r\n", at);
    if (at != std::string_view::npos) at += 2;
  }
  if (at == std::string_view::npos) return {};
  return control.substr(at, control.find("\r\n", at) - at);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* bytes = reinterpret_cast<const char*>(data);
  const void* nul = std::memchr(bytes, '\0', size);
  if (nul == nullptr) return 0;
  // The argument stands NUL-ended in the input.
  std::string_view arg(bytes, static_cast<size_t>(static_cast<const char*>(nul) - bytes));
  size_t rest = static_cast<size_t>(static_cast<const char*>(nul) - bytes) + 1;
  if (size - rest < kConfigBytes) return 0;
  // The frame refuses these before anything is read.
  if (arg.empty() || arg.size() > static_cast<size_t>(kMaxPathLength)) return 0;

  ReaderConfig config;
  static host::InFile configFile;  // its buffer is kept from run to run
  static kit_testing::MemoryBytes configBytes;
  configBytes.view({bytes + rest, kConfigBytes});
  configFile.open(configBytes, host::FileMode::Raw);
  parseReaderConfig(configFile, config, true);
  PathParts parts = resolvePath(bytes, config.packetDir, ".CAP");
  std::string capturePath = mergePath(parts.drive, parts.dir, parts.name, ".CAP");
  if (parts.dirTooLong || capturePath.size() > static_cast<size_t>(kMaxPathLength)) return 0;

  // As the frame has it: a relative path is taken from the start directory, and the
  // conversion writes into WORK there.
  if (!parts.drive[0] && capturePath[0] != '\\' && !host::isHostPath(capturePath))
    capturePath = fromHostDir("/start", capturePath);
  static kit_testing::MemoryFileSystem files;  // emptied for every run; its room is kept
  files.clear();
  files.putDirectory("/start/WORK");
  if (!files.changeDir("/start/WORK")) fuzzing::finding("WORK not entered");
  // The capture is put where the conversion opens it: a path still relative (behind a drive
  // that is no letter) is taken from WORK, as on a disk.
  std::string_view capture(bytes + rest + kConfigBytes, size - rest - kConfigBytes);
  files.put(capturePath, capture);
  // A directory that the capture's path made inside WORK stands where the packet files may
  // have to go, and fails the run as it would on a disk.
  if (files.hasSubdirectories()) return 0;
  fuzzing::QuietScreen quiet;
  int status = fuzzing::failureStatus([&] {
    convertCapture(capturePath.c_str(), parts.name, config.userName, quiet.screen, files);
  });
  // The capture is there and everything else is in memory: only an empty capture fails.
  if (status != 0 && status != 10) fuzzing::finding("unexpected failure status");
  const std::string* kept = files.find(capturePath);
  if (kept == nullptr || *kept != capture) fuzzing::finding("capture changed");
  const std::string* dat = files.find("MESSAGES.DAT");
  if (dat == nullptr || dat->size() % 128 != 0 || dat->size() < 128)
    fuzzing::finding("MESSAGES.DAT not in blocks");
  if (status != 0) return 0;
  // Names holding line ends of their own make other lines of CONTROL.DAT.
  std::string_view name(parts.name), user(config.userName);
  if (name.find_first_of("\r\n") != name.npos || user.find_first_of("\r\n") != user.npos) return 0;
  const std::string* control = files.find("CONTROL.DAT");
  if (control == nullptr) fuzzing::finding("CONTROL.DAT missing");
  std::string_view packetLine = controlLine(*control, 4);
  if (packetLine.substr(0, 6) != "00000," || packetLine.substr(6) != name)
    fuzzing::finding("CONTROL.DAT without the packet's name");
  if (controlLine(*control, 6) != user) fuzzing::finding("CONTROL.DAT without the configured user");
  return 0;
}
