#include "brdpack/run_brdpack.h"

#include <string>

#include "brdpack/capture.h"
#include "common/frame.h"

namespace {

const ProgramInfo kBrdpack = {
    "BRDPACK",
    "Usage:\n\n\t\tBRDPACK pcb_capture_file\n",
    {"BRDPACK 1.02", "Number of messages processed:", 31},
    true,
};

}  // namespace

int runBrdpack(int argc, char** argv) {
  Frame frame;
  initFrame(frame, kBrdpack, argv[0]);
  if (answersHelpOrVersion(frame, argc, argv)) return 0;
  const char* arg = packerArgument(argc, argv);
  if (!arg) return frameMessage(frame, 1, kBrdpack.usage);
  if (!checkArgument(frame, arg)) return 1;
  if (int status = loadConfig(frame)) return status;

  // The capture always has the extension .CAP, whatever the argument gives.
  PathParts parts = resolvePath(arg, frame.config.packetDir, ".CAP");
  std::string capturePath, packetPath;
  if (!buildPath(frame, arg, parts, ".CAP", capturePath) ||
      !buildPath(frame, arg, parts, ".QWK", packetPath))
    return 1;

  if (int status = enterWork(frame)) return status;
  try {
    convertCapture(capturePath.c_str(), frame.baseName, frame.config.userName, frame.screen);
  } catch (const RunFailure& failure) {
    return abortRun(frame, failure.status);
  }
  frame.screen.endCount();
  return packWork(frame, packetPath);
}
