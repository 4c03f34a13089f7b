#include "dorpack/run_dorpack.h"

#include <string>

#include "common/command.h"
#include "common/frame.h"
#include "common/text.h"
#include "dorpack/door_capture.h"
#include "host/file.h"
#include "host/fs.h"

namespace {

const ProgramInfo kDorpack = {
    "DORPACK",
    "Usage:\n\n\t\tDORPACK prodoor_packet\n",
    {"DORPACK 1.01", "Number of messages processed:", 31},
    true,
};

}  // namespace

int runDorpack(int argc, char** argv) {
  Frame frame;
  initFrame(frame, kDorpack, argv[0]);
  if (answersHelpOrVersion(frame, argc, argv)) return 0;
  const char* arg = packerArgument(argc, argv);
  if (!arg) return frameMessage(frame, 1, kDorpack.usage);
  if (!checkArgument(frame, arg)) return 1;
  if (int status = loadConfig(frame)) return status;

  PathParts parts = resolvePath(arg, frame.config.packetDir, ".ZIP");
  std::string doorPacketPath, packetPath;
  if (!buildPath(frame, arg, parts, nullptr, doorPacketPath) ||
      !buildPath(frame, arg, parts, ".QWK", packetPath))
    return 1;
  if (!checkOutputIsNotInput(frame, doorPacketPath, packetPath)) return 1;
  const std::string captureName = mergePath(nullptr, nullptr, parts.name, ".TXT");
  const char* capture = captureName.c_str();

  if (!fileExists(doorPacketPath.c_str()))
    return frameMessage(frame, 2, "File %s cannot be found\n", doorPacketPath.c_str());
  if (int status = enterWork(frame)) return status;

  // A capture text left by an earlier run must never be converted in place of this one's.
  host::removeFile(capture);
  if (runCommand("PKUNZIP -o", doorPacketPath.c_str()) != 0) {
    frame.screen.message("Error unZIPping the file %s\n", doorPacketPath.c_str());
    return abortRun(frame, 4, {capture});
  }
  try {
    host::InFile in;
    if (!in.open(capture, host::FileMode::Raw))
      failRun(frame.screen, 5, "Error openning the file %s\n", capture);
    convertDoorCapture(in, frame.baseName, frame.config.userName, frame.screen);
  } catch (const RunFailure& failure) {
    return abortRun(frame, failure.status, {capture});
  }
  host::removeFile(capture);
  frame.screen.endCount();
  return packWork(frame, packetPath);
}
