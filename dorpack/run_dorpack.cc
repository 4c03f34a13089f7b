#include "dorpack/run_dorpack.h"

#include <string>
#include <vector>

#include "common/frame.h"
#include "common/packing.h"
#include "common/unpacked_files.h"
#include "dorpack/door_capture.h"
#include "dorpack/door_members.h"
#include "dorpack/status.h"
#include "host/file.h"
#include "host/file_system.h"
#include "host/path.h"
#include "packet/layout_option.h"
#include "packet/packet_writer.h"

namespace {

const ProgramInfo kDorpack = {
    "DORPACK",
    {DorpackStatus::kPacketBuilt, DorpackStatus::kUsage, DorpackStatus::kWork,
     DorpackStatus::kConfig},
    "Usage:\n\n\t\tDORPACK prodoor_packet\n",
    "[--layout=kestrel|standard] door_packet",
    {"DORPACK 1.01", "Number of messages processed:", 31},
    true,
    "Builds the QWK mail packet <name>.QWK from the mail door's packet <name>.ZIP\n"
    "(another extension if given), which holds <name>.TXT. A bare name is looked\n"
    "for in KESTRL.CFG's packet directory, one with a relative directory (./name,\n"
    "sub/name) from the current directory.",
    kLayoutHelp,
    kLayoutEnvironmentHelp,
};

}  // namespace

int runDorpack(host::FileSystem& files, const ArchiverTools& tools, int argc, char** argv) {
  return runProgram(kDorpack, files, tools, argc, argv, [&](Frame& frame) {
    // The layout first: a refused one ends the run before the arguments are told apart.
    const QwkLayout layout = packerLayout(frame, argc, argv);
    const char* arg = packerArgument(frame, argc, argv);
    checkArgument(frame, arg);
    loadConfig(frame);
    PathParts parts = resolvePath(arg, frame.config.packetDir, ".ZIP");
    const std::string doorPacketPath = buildPath(frame, arg, parts, nullptr);
    const std::string packetPath = buildPath(frame, arg, parts, ".QWK");
    checkOutputIsNotInput(frame, doorPacketPath, packetPath);
    const std::string captureName = mergePath(nullptr, nullptr, parts.name, ".TXT");
    const char* capture = captureName.c_str();
    checkInputExists(frame, doorPacketPath, DorpackStatus::kDoorPacketMissing);

    frame.ownFile = isPacketFileName;
    enterWork(frame);
    // Every failure from here on deletes the capture text; a capture text left by an earlier
    // run must never be converted in place of this one's.
    frame.scratch = {captureName};
    frame.files->removeFile(capture);
    // What the door's archive unpacked leaves WORK when the run ends, packed or not: it must
    // not travel into the next packet built here. Files that stood in WORK stay.
    UnpackedFiles unpackedFiles(*frame.files);
    unpackIntoWork(frame, unpackedFiles, doorPacketPath, DorpackStatus::kUnpacking);
    // A member that did not come out whole is left out and named once the packet is built;
    // the capture text among them ends the run as one that cannot be opened.
    const std::vector<std::string> damaged =
        frame.archiver->notWhole(doorPacketPath, {}, unpackedFiles);
    {
      host::InFile in;
      if (!frame.files->openIn(capture, host::FileMode::Raw, in))
        failRun(frame.screen, DorpackStatus::kCaptureNotOpened, "Error openning the file %s\n",
                capture);
      convertDoorCapture(in, frame.baseName, frame.config.userName, frame.screen, *frame.files,
                         PacketLimits(), layout);
    }
    // PKZIP packs every file of WORK: a capture text that stays would travel in the packet.
    if (!frame.files->removeFile(capture))
      failRun(frame.screen, DorpackStatus::kPacking, "Error ZIPping the file %s\n",
              packetPath.c_str());
    frame.screen.endCount();
    // What the door packet held is the run's, as the packet files are.
    packWork(frame, packetPath, DorpackStatus::kPacking, [&](std::string_view name) {
      return isPacketFileName(name) || unpackedFiles.holds(name);
    });
    if (!damaged.empty()) frame.screen.message("%s", notWholeLine(doorPacketPath, damaged).c_str());
    const std::string leftOut = unpackedFiles.leftOutLines();
    if (!leftOut.empty()) frame.screen.message("%s", leftOut.c_str());
  });
}
