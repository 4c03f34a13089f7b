#include "common/command.h"
#include "common/frame.h"
#include "host/file_system.h"
#include "host/scratch_beside.h"

void packWork(Frame& frame, const std::string& packetPath) {
  // The packet is made under a scratch name beside it and replaces the earlier one only once
  // it is whole, so a failed or killed run leaves the earlier packet as it was. The name is
  // this run's own and nothing stands there: PKZIP adds to an archive that exists, and a
  // packet must never keep members of another run (an index file pointing into another
  // MESSAGES.DAT), nor be one that a run of the same packet from another directory writes.
  host::ScratchBeside beside;
  beside.claim(scratchPathFor(packetPath));
  const std::string newPacket = beside.freshName();
  const char* made = newPacket.c_str();
  host::FileSystem& files = *frame.files;
  runCommand("PKZIP -m", made);
  // The archiver's own status is not trusted: the packet must exist and the packet files
  // must have left WORK (a cut packet is left with its files still in WORK).
  bool whole = files.isRegularFile(made) && !files.isRegularFile("MESSAGES.DAT") &&
               !files.isRegularFile("CONTROL.DAT");
  if (!whole || !files.replaceFile(made, packetPath.c_str())) {
    files.removeFile(made);
    failRun(frame.screen, 4, "Error ZIPping the file %s\n", packetPath.c_str());
  }
}
