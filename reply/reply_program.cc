#include "reply/reply_program.h"

#include <strings.h>

#include <cstring>
#include <string>

#include "common/packing.h"
#include "common/text.h"
#include "common/unpacked_files.h"
#include "host/path.h"
#include "reply/status.h"

namespace {

// True when `name`, which the archiver was to unpack from `archive`, stands in WORK whole (the
// size and CRC the archive states). A file that could not be written whole (a full disk, a
// failed close) must not be converted; one that is not whole is removed.
bool unpackedWhole(Frame& frame, const std::string& archive, const std::string& name,
                   UnpackedFiles& unpacked) {
  const std::string wanted[] = {name};
  return frame.archiver->notWhole(archive, wanted, unpacked).empty();
}

}  // namespace

void convertReplyPackets(Frame& frame, const std::string& replyPacketPath,
                         const std::string& mailPacketPath, const ReplyRun& run,
                         ConferenceTable& table, ReplyWriter& writer) {
  // Yesterday's files must never be converted again when today's packets cannot be unpacked.
  const ReplyFiles replyFiles(run, *frame.files);
  // Whatever the packets held goes again when the run ends, however it ends: the files of a
  // reply packet besides the message file must not travel into the next packet built in
  // this WORK. Files that stood there before are left alone.
  UnpackedFiles unpackedFiles(*frame.files);
  unpackIntoWork(frame, unpackedFiles, replyPacketPath, ReplyStatus::kUnpacking);
  unpackIntoWork(frame, unpackedFiles, mailPacketPath, ReplyStatus::kUnpacking, "CONTROL.DAT");
  // A file that did not come out whole ends the run as one that cannot be opened, as when its
  // archive is damaged.
  if (!unpackedWhole(frame, mailPacketPath, "CONTROL.DAT", unpackedFiles)) {
    failRun(frame.screen, ReplyStatus::kControlFile, "Unable to open CONTROL.DAT\n");
  }
  // The names are printed as they are read, before anything is said of the message file.
  readControlFile(table, frame.screen, *frame.files);
  const std::string messages = messageFileName(run);
  if (!unpackedWhole(frame, replyPacketPath, messages, unpackedFiles)) {
    failRun(frame.screen, ReplyStatus::kMessageFile, "Unable to open the file %s\n",
            messages.c_str());
  }
  // The archivers are the frame's: the reader reads only what they unpacked.
  runReplyReader(run, table, writer, frame.screen, *frame.files);
  const std::string leftOut = unpackedFiles.leftOutLines();
  if (!leftOut.empty()) frame.screen.message("%s", leftOut.c_str());
}

int runReplyProgram(host::FileSystem& files, const ArchiverTools& tools, int argc, char** argv,
                    const ProgramInfo& program, const char* outputExt, MakeReplyWriter makeWriter) {
  return runProgram(program, files, tools, argc, argv, [&](Frame& frame) {
    const char* arg = replyArgument(frame, argc, argv);
    checkArgument(frame, arg);
    loadConfig(frame);
    // Two splits of the same argument: an extension it gives names both packets.
    PathParts mail = resolvePath(arg, frame.config.packetDir, ".QWK");
    PathParts reply = resolvePath(arg, frame.config.replyDir, ".REP");
    const std::string mailPacketPath = buildPath(frame, arg, mail, nullptr);
    const std::string replyPacketPath = buildPath(frame, arg, reply, nullptr);
    const std::string outputPath = buildPath(frame, arg, reply, outputExt);
    checkOutputIsNotInput(frame, replyPacketPath, outputPath);
    checkOutputIsNotInput(frame, mailPacketPath, outputPath);
    // An extension in the argument names both packets: BRDPOST MYBOARD.REP looks for a
    // MYBOARD.REP among the mail packets too, which is seldom what was meant: one packet is
    // missing, or, with one directory for both, the reply packet is taken for the mail packet.
    if ((::strcasecmp(mail.ext, ".QWK") != 0 || ::strcasecmp(reply.ext, ".REP") != 0) &&
        (!frame.files->findFirst(replyPacketPath.c_str()) ||
         !frame.files->findFirst(mailPacketPath.c_str()) || mailPacketPath == replyPacketPath))
      hint(frame,
           "the extension %s names both the reply and the mail packet; give the name "
           "without it: %s %s",
           mail.ext, program.name, frame.baseName);
    checkInputExists(frame, replyPacketPath, ReplyStatus::kReplyPacketMissing);
    checkInputExists(frame, mailPacketPath, ReplyStatus::kMailPacketMissing);

    enterWork(frame);
    ConferenceTable table;
    std::unique_ptr<ReplyWriter> writer = makeWriter(table, frame.echoSwitch);
    ReplyRun run = {outputPath.c_str(), frame.baseName};
    run.boardMismatch = [&](const char* replyBoard, const char* mailBoard) {
      hint(frame,
           "warning: %s was written for the board \"%s\", but %s names \"%s\"; its "
           "replies are filed in this packet's conferences",
           replyPacketPath.c_str(), replyBoard, mailPacketPath.c_str(), mailBoard);
    };
    run.outputNotCreated = [&](int error) {
      const std::string path = host::hostPath(outputPath);
      const size_t slash = path.find_last_of('/');
      const std::string dir = slash == std::string::npos ? "."
                              : slash == 0               ? "/"
                                                         : path.substr(0, slash);
      hint(frame, "%s cannot be made in the directory %s: %s", outputPath.c_str(), dir.c_str(),
           std::strerror(error));
    };
    run.outputNotReplaced = [&](int error) {
      hint(frame, "the new output did not safely replace %s: %s", outputPath.c_str(),
           std::strerror(error));
    };
    run.waitingForOutputDir = [&] { waitingForOtherRuns(frame, outputPath); };
    convertReplyPackets(frame, replyPacketPath, mailPacketPath, run, table, *writer);
  });
}
