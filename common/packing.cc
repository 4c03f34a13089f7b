#include "common/command.h"
#include "common/frame.h"
#include "host/fs.h"

int packWork(Frame& frame, const std::string& packetPath,
             std::initializer_list<const char*> scratch) {
  // An earlier packet would keep members this run did not write (the index file of a
  // conference not in today's capture), pointing into the new MESSAGES.DAT: replace it whole.
  host::removeFile(packetPath.c_str());
  runCommand("PKZIP -m", packetPath.c_str());
  // The archiver's own status is not trusted: the packet must exist and the packet files
  // must have left WORK.
  bool left = host::isRegularFile("MESSAGES.DAT");
  if (!host::isRegularFile(packetPath.c_str()) || left || host::isRegularFile("CONTROL.DAT")) {
    // A packet cut short would be read as a whole one; its files are all still in WORK.
    if (left) host::removeFile(packetPath.c_str());
    frame.screen.message("Error ZIPping the file %s\n", packetPath.c_str());
    return abortRun(frame, 4, scratch);
  }
  return finishRun(frame);
}
