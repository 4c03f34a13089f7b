#include "reply/reply_program.h"

#include <string>

#include "common/text.h"

int runReplyProgram(int argc, char** argv, const ProgramInfo& program, const char* outputExt,
                    MakeReplyWriter makeWriter) {
  Frame frame;
  initFrame(frame, program, argv[0]);
  if (answersHelpOrVersion(frame, argc, argv)) return 0;
  const char* arg = replyArgument(frame, argc, argv);
  if (!arg) return frameMessage(frame, 1, program.usage);
  if (!checkArgument(frame, arg)) return 1;
  if (int status = loadConfig(frame)) return status;

  // Two splits of the same argument: an extension it gives names both packets.
  PathParts mail = resolvePath(arg, frame.config.packetDir, ".QWK");
  PathParts reply = resolvePath(arg, frame.config.replyDir, ".REP");
  std::string mailPacketPath, replyPacketPath, outputPath;
  if (!buildPath(frame, arg, mail, nullptr, mailPacketPath) ||
      !buildPath(frame, arg, reply, nullptr, replyPacketPath) ||
      !buildPath(frame, arg, reply, outputExt, outputPath))
    return 1;

  if (!checkOutputIsNotInput(frame, replyPacketPath, outputPath) ||
      !checkOutputIsNotInput(frame, mailPacketPath, outputPath))
    return 1;
  if (!fileExists(replyPacketPath.c_str()))
    return frameMessage(frame, 2, "File %s cannot be found\n", replyPacketPath.c_str());
  if (!fileExists(mailPacketPath.c_str()))
    return frameMessage(frame, 7, "File %s cannot be found\n", mailPacketPath.c_str());
  if (int status = enterWork(frame)) return status;

  ConferenceTable table;
  std::unique_ptr<ReplyWriter> writer = makeWriter(table, frame.echoSwitch != 0);
  ReplyRun run = {replyPacketPath.c_str(), mailPacketPath.c_str(), outputPath.c_str(),
                  frame.baseName};
  try {
    runReplyReader(run, table, *writer, frame.screen);
  } catch (const RunFailure& failure) {
    return abortRun(frame, failure.status);
  }
  return finishRun(frame);
}
