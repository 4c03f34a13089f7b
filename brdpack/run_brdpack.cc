/*
 * Builds a mail packet from a message capture: the layout, the argument and the configuration are
 * settled and both paths built before WORK is entered, filled by the conversion and packed. The
 * steps share one Frame, which carries the configuration, the screen and the file system between
 * them. A RunFailure thrown by the conversion leaves the body, so packing is reached only after a
 * conversion that finished.
 */
#include "brdpack/run_brdpack.h"

#include <string>

#include "brdpack/capture.h"
#include "brdpack/status.h"
#include "common/frame.h"
#include "common/packing.h"
#include "packet/layout_option.h"
#include "packet/packet_writer.h"

namespace {

const ProgramInfo kBrdpack = {
    "BRDPACK",
    {BrdpackStatus::kPacketBuilt, BrdpackStatus::kUsage, BrdpackStatus::kWork,
     BrdpackStatus::kConfig},
    "Usage:\n\n\t\tBRDPACK pcb_capture_file\n",
    "[--layout=kestrel|standard] capture_file",
    {"BRDPACK 1.02", "Number of messages processed:", 31},
    true,
    "Builds the QWK mail packet <name>.QWK from the board's message capture\n"
    "<name>.CAP. A bare name is looked for in KESTRL.CFG's packet directory, one\n"
    "with a relative directory (./name, sub/name) from the current directory.",
    kLayoutHelp,
    kLayoutEnvironmentHelp,
};

}  // namespace

int runBrdpack(host::FileSystem& files, const ArchiverTools& tools, int argc, char** argv) {
  return runProgram(kBrdpack, files, tools, argc, argv, [&](Frame& frame) {
    // The layout first: a refused one ends the run before the arguments are told apart.
    const QwkLayout layout = packerLayout(frame, argc, argv);
    const char* arg = packerArgument(frame, argc, argv);
    checkArgument(frame, arg);
    // Has to come before the paths are resolved, since they start from the configured packetDir.
    loadConfig(frame);
    // The capture always has the extension .CAP, whatever the argument gives.
    PathParts parts = resolvePath(arg, frame.config.packetDir, ".CAP");
    const std::string capturePath = buildPath(frame, arg, parts, ".CAP");
    const std::string packetPath = buildPath(frame, arg, parts, ".QWK");

    frame.ownFile = isPacketFileName;
    enterWork(frame);
    try {
      convertCapture(capturePath.c_str(), frame.baseName, frame.config.userName, frame.screen,
                     *frame.files, layout);
    } catch (const RunFailure& failure) {
      // The status says only that the capture could not be opened. The lookup separates a file
      // that is absent, which gets the hint, from one that is there but unreadable.
      if (failure.status == ExitStatus(BrdpackStatus::kCaptureNotOpened).value() &&
          !frame.files->findFirst(capturePath.c_str()))
        hintMissingInput(frame, capturePath);
      throw;
    }
    frame.screen.endCount();
    packWork(frame, packetPath, BrdpackStatus::kPacking, isPacketFileName);
  });
}
