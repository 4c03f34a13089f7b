#include "brdpost/run_brdpost.h"

#include <string>

#include "brdpost/board_reply.h"
#include "common/frame.h"
#include "common/text.h"
#include "reply/reply_reader.h"

namespace {

const ProgramInfo kBrdpost = {
    "BRDPOST",
    "Usage:\n\n\t\tBRDPOST [options] qmail_reply_file\n",
    {"BRDPOST 1.02", "Number of replies processed:", 30},
    false,
};

}  // namespace

int runBrdpost(int argc, char** argv) {
  Frame frame;
  initFrame(frame, kBrdpost);
  const char* arg = replyArgument(frame, argc, argv);
  if (!arg) return frameMessage(frame, 1, kBrdpost.usage);
  if (!checkArgument(frame, arg)) return 1;
  if (int status = loadConfig(frame)) return status;

  PathParts mail = resolvePath(arg, frame.config.packetDir, ".QWK");
  PathParts reply = resolvePath(arg, frame.config.replyDir, ".REP");
  std::string mailPacketPath, replyPacketPath, outputPath;
  if (!buildPath(frame, arg, mail, nullptr, mailPacketPath) ||
      !buildPath(frame, arg, reply, nullptr, replyPacketPath) ||
      !buildPath(frame, arg, reply, ".PCB", outputPath))
    return 1;

  if (!fileExists(replyPacketPath.c_str()))
    return frameMessage(frame, 2, "File %s cannot be found\n", replyPacketPath.c_str());
  if (!fileExists(mailPacketPath.c_str()))
    return frameMessage(frame, 7, "File %s cannot be found\n", mailPacketPath.c_str());
  if (int status = enterWork(frame)) return status;

  ConferenceTable table;
  BoardReplyWriter writer(table, frame.echoSwitch != 0);
  ReplyRun run = {replyPacketPath.c_str(), mailPacketPath.c_str(), outputPath.c_str(),
                  frame.baseName};
  try {
    runReplyReader(run, table, writer, frame.screen);
  } catch (const RunFailure& failure) {
    return abortRun(frame, failure.status);
  }
  return finishRun(frame);
}
