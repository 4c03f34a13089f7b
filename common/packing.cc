#include "common/packing.h"

#include <string>
#include <vector>

#include "archiver/zip_directory.h"
#include "common/command.h"
#include "common/interrupted.h"
#include "host/file_system.h"
#include "host/fs.h"
#include "host/path.h"
#include "host/scratch_beside.h"

namespace {

// True when the archive holds exactly the files that were handed to the archiver, each at its
// size: no file missing or cut, and nothing of another run (an index file pointing into
// another MESSAGES.DAT) beside them. Names are matched as PKZIP may store them, in any case.
bool holdsExactly(host::FileSystem& files, const std::string& archive,
                  const std::vector<host::FileStamp>& packed) {
  std::vector<archiver::ZipMember> members;
  std::string error;
  if (!archiver::readZipArchive(files, archive.c_str(), &members, &error)) return false;
  if (members.size() != packed.size()) return false;
  std::vector<bool> found(packed.size(), false);
  for (const archiver::ZipMember& m : members) {
    bool matched = false;
    for (size_t i = 0; i < packed.size() && !matched; ++i) {
      if (!found[i] && packed[i].size == m.size &&
          host::sameNameIgnoringCase(packed[i].name, m.name))
        found[i] = matched = true;
    }
    if (!matched || m.kind != archiver::MemberKind::regularFile) return false;
  }
  return true;
}

}  // namespace

void unpackIntoWork(Frame& frame, const std::string& archive, ExitStatus failed,
                    const char* member) {
  int started;
  {
    ActivityLine shown(frame.screen, "Unpacking", archive.c_str());
    std::string tail = member != nullptr ? std::string(" ") + member : std::string();
    started = runCommand(*frame.runner, "PKUNZIP -o", archive.c_str(), tail.c_str());
  }
  if (started != 0) failRun(frame.screen, failed, "Error unZIPping the file %s\n", archive.c_str());
}

void packWork(Frame& frame, const std::string& packetPath, ExitStatus failed) {
  // The packet is made under a scratch name beside it and replaces the earlier one only once
  // it is whole, so a failed or killed run leaves the earlier packet as it was. The name is
  // this run's own and nothing stands there: PKZIP adds to an archive that exists, and a
  // packet must never keep members of another run (an index file pointing into another
  // MESSAGES.DAT), nor be one that a run of the same packet from another directory writes.
  host::FileSystem& files = *frame.files;
  host::ScratchBeside beside;
  const std::string newPacket = files.freshScratchBeside(scratchPathFor(packetPath), beside);
  const char* made = newPacket.c_str();
  // What PKZIP is to move: every regular, non-hidden file of WORK.
  const std::vector<host::FileStamp> packed = files.listFileStamps();
  try {
    {
      ActivityLine shown(frame.screen, "Packing", packetPath.c_str());
      runCommand(*frame.runner, "PKZIP -m", made);
    }
    // The archiver's own status is not trusted: the packet must hold what was handed to it,
    // whole, and the packet files must have left WORK (a cut packet is left with its files
    // still in WORK).
    bool whole = files.isRegularFile(made) && holdsExactly(files, newPacket, packed) &&
                 !files.isRegularFile("MESSAGES.DAT") && !files.isRegularFile("CONTROL.DAT");
    // The last moment an interrupt can still keep the earlier packet.
    stopIfInterrupted();
    if (!whole || !files.replaceFile(made, packetPath.c_str())) {
      files.removeFile(made);
      failRun(frame.screen, failed, "Error ZIPping the file %s\n", packetPath.c_str());
    }
  } catch (const RunFailure&) {
    files.removeFile(made);
    throw;
  }
}
