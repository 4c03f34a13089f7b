// A whole BRDPOST run in memory: the argument, KESTRL.CFG, PKUNZIP of both packets, the
// conversion and the reply file's replacement, over the memory file system and archivers.
// Input: the argument up to the first NUL, the 843 bytes the kit reads of KESTRL.CFG, then a
// reply input as the reply targets cut it (fuzz/reply_input.h; the body area's bits play no
// part: the run reads with its own). The reply packet holds the message file, the mail
// packet CONTROL.DAT; the echo bit gives the run the switch /E. The reply file the run
// writes must be, byte for byte, what the board's writer makes of the same two files alone.
#include <strings.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "brdpost/board_reply.h"
#include "brdpost/run_brdpost.h"
#include "common/config.h"
#include "common/paths.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/reply_input.h"
#include "host/file.h"
#include "testing/fake_archivers.h"
#include "testing/memory_file.h"
#include "testing/memory_file_system.h"
#include "testing/zip_writer.h"

namespace {

constexpr size_t kConfigBytes = 843;
const char kStart[] = "/start";
const char kEarlierOutput[] = "the earlier reply file";

// The last part of a path, behind its last separator.
std::string_view lastPart(std::string_view path) {
  size_t cut = path.find_last_of("\\/");
  return cut == std::string_view::npos ? path : path.substr(cut + 1);
}

bool sameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && ::strncasecmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* bytes = reinterpret_cast<const char*>(data);
  const void* nul = std::memchr(bytes, '\0', size);
  if (nul == nullptr) return 0;
  std::string arg(bytes, static_cast<size_t>(static_cast<const char*>(nul) - bytes));
  size_t rest = arg.size() + 1;
  if (size - rest < kConfigBytes) return 0;
  // The frame refuses these before anything is read, answers them alone, or takes them for
  // switches.
  if (arg.empty() || arg.size() > static_cast<size_t>(kMaxPathLength) || arg == "--help" ||
      arg == "--version" || arg[0] == '-' || (arg[0] == '/' && arg.find('/', 1) == arg.npos))
    return 0;
  static const bool environment = (unsetenv("KESTDIR"), true);
  (void)environment;
  fuzzing::ReplyInput in =
      fuzzing::splitReplyInput(data + rest + kConfigBytes, size - rest - kConfigBytes);
  in.bodyArea = kBodyArea;

  // Where the run will look for the packets and write the reply file.
  ReaderConfig config;
  static host::InFile configFile;  // its buffer is kept from run to run
  static kit_testing::MemoryBytes configBytes;
  configBytes.view({bytes + rest, kConfigBytes});
  configFile.open(configBytes, host::FileMode::Raw);
  parseReaderConfig(configFile, config, true);
  PathParts mail = resolvePath(arg.c_str(), config.packetDir, ".QWK");
  PathParts reply = resolvePath(arg.c_str(), config.replyDir, ".REP");
  const std::string mailPath = fuzzing::runPath(mail, mail.ext, kStart);
  const std::string replyPath = fuzzing::runPath(reply, reply.ext, kStart);
  const std::string outputPath = fuzzing::runPath(reply, ".PCB", kStart);
  // A base name holding ':' ("M/S:TA") names a drive when the run opens its message file in
  // WORK, while the unpacking writes the member under that name itself: the run cannot find
  // it, with the disk as in memory.
  for (const PathParts* p : {&mail, &reply})
    if (p->dirTooLong || std::strchr(p->name, ':') != nullptr ||
        mergePath(p->drive, p->dir, p->name, ".PCB").size() > static_cast<size_t>(kMaxPathLength))
      return 0;
  // One file named by two of the paths (ignoring case, as the names are looked up) is a run
  // the frame refuses or one packet taken for the other; neither is what is looked at here.
  if (sameName(mailPath, replyPath) || sameName(mailPath, outputPath) ||
      sameName(replyPath, outputPath))
    return 0;

  static kit_testing::MemoryFileSystem files;  // emptied for every run; its room is kept
  static kit_testing::FakeArchivers archivers(files);
  files.clear();
  files.put(std::string(kStart) + "/KESTRL.CFG", std::string_view(bytes + rest, kConfigBytes));
  const std::string message = std::string(reply.name) + ".MSG";
  const std::string replyPacket = kit_testing::makeZip(
      {{message, std::string(reinterpret_cast<const char*>(in.messages), in.messagesSize)}});
  const std::string mailPacket = kit_testing::makeZip(
      {{"CONTROL.DAT", std::string(reinterpret_cast<const char*>(in.control), in.controlSize)}});
  files.putDirectory(std::string(kStart) + "/WORK");
  files.put(replyPath, replyPacket);
  files.put(mailPath, mailPacket);
  files.put(outputPath, kEarlierOutput);
  // Paths that climb into WORK, or into one another (a packet's path through the other's
  // name), stand where the run's own files go or are not there at all.
  if (!files.changeDir("/start/WORK")) return 0;
  if (!files.listFiles().empty() || files.hasSubdirectories()) return 0;
  files.changeDir(kStart);
  // A packet's path through KESTRL.CFG's name ("KESTRL.CFG/..M") makes a directory of it: no
  // configuration is left to read.
  const std::string* placed[] = {files.find(replyPath), files.find(mailPath),
                                 files.find(outputPath),
                                 files.find(std::string(kStart) + "/KESTRL.CFG")};
  if (!placed[0] || *placed[0] != replyPacket || !placed[1] || *placed[1] != mailPacket ||
      !placed[2] || *placed[2] != kEarlierOutput || !placed[3] ||
      *placed[3] != std::string_view(bytes + rest, kConfigBytes))
    return 0;

  char program[] = "BRDPOST", echo[] = "/E";
  char* argv[] = {program, in.echo ? echo : arg.data(), in.echo ? arg.data() : nullptr, nullptr};
  int status = runBrdpost(files, {archivers, zip::zlibCodec()}, in.echo ? 3 : 2, argv);
  if (files.currentDir() != kStart) fuzzing::finding("the run ended outside its start directory");
  // Status 1: a name the frame refuses (made too long, say). An empty base name, or one that
  // begins with a dot, makes hidden packets (".REP", "..M"), which the existence test does
  // not see.
  if (status != 0 && status != 1 && !(status == 2 && (!reply.name[0] || reply.name[0] == '.')))
    fuzzing::finding("unexpected failure status");
  const std::string* kept = files.find(replyPath);
  if (kept == nullptr || *kept != replyPacket) fuzzing::finding("reply packet changed");
  kept = files.find(mailPath);
  if (kept == nullptr || *kept != mailPacket) fuzzing::finding("mail packet changed");
  // What the packets unpacked leaves WORK, however the run ends (WORK itself goes when
  // KESTRL.CFG says so).
  if (files.changeDir("/start/WORK") && !files.listFiles().empty())
    fuzzing::finding("files left in WORK");
  files.changeDir(kStart);
  const std::string* output = files.find(outputPath);
  if (status != 0) {
    if (output == nullptr || *output != kEarlierOutput)
      fuzzing::finding("a failed run changed the earlier reply file");
    return 0;
  }
  // No scratch output stays beside the reply file.
  const std::string outputDir =
      outputPath.substr(0, outputPath.size() - lastPart(outputPath).size());
  if (!files.changeDir(outputDir.c_str())) fuzzing::finding("the reply file's directory is gone");
  for (const std::string& name : files.listFiles())
    if (!sameName(name, lastPart(outputPath)) && !sameName(name, lastPart(replyPath)) &&
        !sameName(name, lastPart(mailPath)) && !sameName(name, "KESTRL.CFG"))
      fuzzing::finding("a file left beside the reply file");
  files.changeDir(kStart);

  // The whole run writes what the writer alone makes of the same files.
  static ConferenceTable table;  // each read leaves nothing of the one before
  fuzzing::readTable(in, table);
  BoardReplyWriter board(table, in.echo);
  std::string& expected = fuzzing::scratch().output;
  fuzzing::walkInto(in, board, expected);
  if (output == nullptr || *output != expected)
    fuzzing::finding("the reply file differs from the conversion's own");
  return 0;
}
