#include "reply/reply_program.h"

#include <string>

int runReplyProgram(int argc, char** argv, const ProgramInfo& program, const char* outputExt,
                    MakeReplyWriter makeWriter) {
  return runProgram(program, argc, argv, [&](Frame& frame) {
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
    checkInputExists(frame, replyPacketPath, 2);
    checkInputExists(frame, mailPacketPath, 7);

    enterWork(frame);
    ConferenceTable table;
    std::unique_ptr<ReplyWriter> writer = makeWriter(table, frame.echoSwitch);
    ReplyRun run = {replyPacketPath.c_str(), mailPacketPath.c_str(), outputPath.c_str(),
                    frame.baseName};
    runReplyReader(run, table, *writer, frame.screen, *frame.files);
  });
}
