// A whole BRDPACK run in memory: the argument, KESTRL.CFG, the conversion, PKZIP and the
// packet's replacement, over the memory file system and archivers. Input: the argument up to
// the first NUL, the 843 bytes the kit reads of KESTRL.CFG, then the capture.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "brdpack/run_brdpack.h"
#include "common/config.h"
#include "common/paths.h"
#include "fuzz/fuzz_support.h"
#include "host/file.h"
#include "host/path.h"
#include "testing/fake_archivers.h"
#include "testing/memory_file.h"
#include "testing/memory_file_system.h"
#include "testing/memory_run.h"

namespace {

constexpr size_t kConfigBytes = 843;
const char kStart[] = "/start";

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

// `text` as a CONTROL.DAT line holds it: a byte that would end the line or the file when
// read back stands as a space.
std::string asControlLine(std::string_view text) {
  std::string line(text);
  for (char& c : line)
    if (c == '\0' || c == '\n' || c == '\r' || c == 0x1A) c = ' ';
  return line;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* bytes = reinterpret_cast<const char*>(data);
  const void* nul = std::memchr(bytes, '\0', size);
  if (nul == nullptr) return 0;
  // The argument stands NUL-ended in the input.
  std::string arg(bytes, static_cast<size_t>(static_cast<const char*>(nul) - bytes));
  size_t rest = arg.size() + 1;
  if (size - rest < kConfigBytes) return 0;
  // The frame refuses these before anything is read, or answers them alone.
  if (arg.empty() || arg.size() > static_cast<size_t>(kMaxPathLength) || arg == "--help" ||
      arg == "--version")
    return 0;
  // KESTRL.CFG stands in the start directory, and the packet is Kestrel's.
  static const bool environment = (unsetenv("KESTDIR"), unsetenv("QWK_LAYOUT"), true);
  (void)environment;

  // Where the run will look for the capture and put the packet.
  ReaderConfig config;
  static host::InFile configFile;  // its buffer is kept from run to run
  static kit_testing::MemoryBytes configBytes;
  configBytes.view({bytes + rest, kConfigBytes});
  configFile.open(configBytes, host::FileMode::Raw);
  parseReaderConfig(configFile, config, true);
  PathParts parts = resolvePath(arg.c_str(), config.packetDir, ".CAP");
  const std::string capturePath = fuzzing::runPath(parts, ".CAP", kStart);
  const std::string packetPath = fuzzing::runPath(parts, ".QWK", kStart);
  if (parts.dirTooLong || mergePath(parts.drive, parts.dir, parts.name, ".CAP").size() >
                              static_cast<size_t>(kMaxPathLength))
    return 0;

  static kit_testing::MemoryFileSystem files;  // emptied for every run; its room is kept
  static kit_testing::FakeArchivers archivers(files);
  files.clear();
  files.put(std::string(kStart) + "/KESTRL.CFG", std::string_view(bytes + rest, kConfigBytes));
  // The capture is put where the conversion opens it: a path that leads into WORK (a directory
  // climbing out of the start directory and back, say) is taken from there, as on a disk, and
  // such a capture goes into the packet as every file of WORK does.
  files.putDirectory(std::string(kStart) + "/WORK");
  if (!files.changeDir("/start/WORK")) fuzzing::finding("WORK not entered");
  std::string_view capture(bytes + rest + kConfigBytes, size - rest - kConfigBytes);
  files.put(capturePath, capture);
  const bool captureInWork = !files.listFiles().empty();
  // A directory that the capture's path made inside WORK stands where the packet files may
  // have to go, and fails the run as it would on a disk.
  if (files.hasSubdirectories()) return 0;
  files.changeDir(kStart);

  char program[] = "BRDPACK";
  char* argv[] = {program, arg.data(), nullptr};
  int status = runBrdpack(files, {archivers, zip::zlibCodec()}, 2, argv);
  if (files.currentDir() != kStart) fuzzing::finding("the run ended outside its start directory");
  // An option the packers do not know, a path made too long, a capture without a message.
  if (status != 0 && status != 1 && status != 10) fuzzing::finding("unexpected failure status");
  if (!captureInWork) {
    const std::string* kept = files.find(capturePath);
    if (kept == nullptr || *kept != capture) fuzzing::finding("capture changed");
  }
  if (status != 0) {
    if (files.find(packetPath) != nullptr) fuzzing::finding("a failed run left a packet");
    return 0;
  }
  // Every file of WORK went into the packet (WORK itself goes when KESTRL.CFG says so),
  // but for a packet whose path, as the capture's, is taken from WORK; unpacked elsewhere,
  // the packet holds a whole one.
  const bool workStays = files.changeDir("/start/WORK");
  if (!captureInWork && workStays && !files.listFiles().empty())
    fuzzing::finding("files left in WORK");
  if (files.find(packetPath) == nullptr) fuzzing::finding("no packet");
  if (captureInWork) return 0;  // the packet's relative path means WORK alone
  files.putDirectory("/unpacked");
  files.changeDir("/unpacked");
  kit_testing::unpackAll(files, packetPath);
  // The packet files' consistency is the conversion targets' to check, for their one user.
  const std::string* dat = files.find("MESSAGES.DAT");
  if (dat == nullptr || dat->size() % 128 != 0 || dat->size() < 256)
    fuzzing::finding("MESSAGES.DAT not in blocks");
  const std::string name = asControlLine(parts.name), user = asControlLine(config.userName);
  const std::string* control = files.find("CONTROL.DAT");
  if (control == nullptr) fuzzing::finding("CONTROL.DAT missing");
  std::string_view packetLine = controlLine(*control, 4);
  if (packetLine.substr(0, 6) != "00000," || packetLine.substr(6) != name)
    fuzzing::finding("CONTROL.DAT without the packet's name");
  if (controlLine(*control, 6) != user) fuzzing::finding("CONTROL.DAT without the configured user");
  return 0;
}
