#include "reply/reply_program.h"

#include <strings.h>

#include <string>

#include "common/text.h"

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
    // An extension in the argument names both packets: BRDPOST MYBOARD.REP looks for a
    // MYBOARD.REP among the mail packets too, which is seldom what was meant.
    if ((::strcasecmp(mail.ext, ".QWK") != 0 || ::strcasecmp(reply.ext, ".REP") != 0) &&
        (!fileExists(replyPacketPath.c_str()) || !fileExists(mailPacketPath.c_str())))
      hint(frame,
           "the extension %s names both the reply and the mail packet; give the name "
           "without it: %s %s",
           mail.ext, program.name, frame.baseName);
    checkInputExists(frame, replyPacketPath, 2);
    checkInputExists(frame, mailPacketPath, 7);

    enterWork(frame);
    ConferenceTable table;
    std::unique_ptr<ReplyWriter> writer = makeWriter(table, frame.echoSwitch);
    ReplyRun run = {replyPacketPath.c_str(), mailPacketPath.c_str(), outputPath.c_str(),
                    frame.baseName};
    run.boardMismatch = [&](const char* replyBoard, const char* mailBoard) {
      hint(frame,
           "warning: %s was written for the board \"%s\", but %s names \"%s\"; its "
           "replies are filed in this packet's conferences",
           replyPacketPath.c_str(), replyBoard, mailPacketPath.c_str(), mailBoard);
    };
    runReplyReader(run, table, *writer, frame.screen, *frame.files);
  });
}
