#include "common/packing.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "common/archiver.h"
#include "common/interrupted.h"
#include "common/names_line.h"
#include "host/file_system.h"
#include "host/fs.h"
#include "host/scratch_output.h"

void unpackIntoWork(Frame& frame, UnpackedFiles& unpacked, const std::string& archive,
                    ExitStatus failed, const char* member) {
  std::vector<std::string> wanted;
  if (member != nullptr) wanted.push_back(member);
  // What it would write could not be told apart from the user's files: nothing is unpacked,
  // and the run goes on to miss what it needs, as when the archiver writes nothing.
  if (!unpacked.prepare(archive, wanted)) {
    hint(frame, "%s is not unpacked: %s", archive.c_str(), unpacked.error().c_str());
    return;
  }
  bool started;
  try {
    frame.archiver->ready(false);
    ActivityLine shown(frame.screen, "Unpacking", archive.c_str());
    started = frame.archiver->unpack(archive, wanted);
  } catch (const RunFailure&) {
    // Stopped while the archiver ran: what it wrote so far is the run's, to go with it.
    unpacked.noteWritten();
    throw;
  }
  unpacked.noteWritten();
  if (!started) failRun(frame.screen, failed, "Error unZIPping the file %s\n", archive.c_str());
}

namespace {

// The user's files of WORK, kept while the archiver moves them; those it may not read, set aside
// until the packing is over, so that it never fails on them.
struct UserFiles {
  std::vector<std::string> kept;
  std::vector<std::string> unreadable;
  int reason = 0;  // why the first unreadable one could not be read
};

UserFiles keepUserFiles(Frame& frame, const std::string& packetPath, ExitStatus failed,
                        const std::function<bool(std::string_view name)>& runsOwn) {
  host::FileSystem& files = *frame.files;
  UserFiles user;
  for (const std::string& name : files.listFiles()) {
    if (runsOwn(name)) continue;
    if (files.keepFile(name)) {
      user.kept.push_back(name);
      continue;
    }
    int reason = errno;
    if (!files.setAside(name)) {
      files.putBackAll();
      failRun(frame.screen, failed, "Error ZIPping the file %s\n", packetPath.c_str());
    }
    if (user.unreadable.empty()) user.reason = reason;
    user.unreadable.push_back(name);
  }
  return user;
}

}  // namespace

void packWork(Frame& frame, const std::string& packetPath, ExitStatus failed,
              const std::function<bool(std::string_view name)>& runsOwn) {
  // The packet is made under a scratch name beside it and replaces the earlier one only once
  // it is whole, so a failed or killed run leaves the earlier packet as it was. The name is
  // this run's own and nothing stands there: PKZIP adds to an archive that exists, and a
  // packet must never keep members of another run (an index file pointing into another
  // MESSAGES.DAT), nor be one that a run of the same packet from another directory writes.
  host::FileSystem& files = *frame.files;
  host::ScratchOutput newPacket(files, scratchPathFor(packetPath),
                                [&] { waitingForOtherRuns(frame, packetPath); });
  // The archiver deletes what it stored, and a packet that fails is deleted: the user's files must
  // stay somewhere else meanwhile.
  const UserFiles user = keepUserFiles(frame, packetPath, failed, runsOwn);
  try {
    // What the archiver is to move: every regular, non-hidden file of WORK, which must be known
    // whole.
    std::vector<host::FileStamp> packed;
    if (!files.listFileStamps(packed))
      failRun(frame.screen, failed, "Error ZIPping the file %s\n", packetPath.c_str());
    bool whole;
    {
      frame.archiver->ready(true);
      ActivityLine shown(frame.screen, "Packing", packetPath.c_str());
      whole = frame.archiver->pack(newPacket.path(), packed);
    }
    // The last moment an interrupt can still keep the earlier packet.
    stopIfInterrupted();
    if (!whole) failRun(frame.screen, failed, "Error ZIPping the file %s\n", packetPath.c_str());
    if (!newPacket.commit(packetPath)) {
      // Whole, but the earlier packet's name takes it not (a directory stands there, say).
      hint(frame, "the new packet cannot replace %s: %s", packetPath.c_str(), std::strerror(errno));
      failRun(frame.screen, failed, "Error ZIPping the file %s\n", packetPath.c_str());
    }
  } catch (const RunFailure&) {
    files.putBackAll();
    throw;
  }
  for (const std::string& name : user.kept) files.dropKept(name);
  files.putBackAll();
  if (!user.unreadable.empty()) {
    frame.screen.message(
        "%s", namesLine("Not in the packet, cannot be read in WORK", user.unreadable).c_str());
    hint(frame, "%s: %s", user.unreadable[0].c_str(), std::strerror(user.reason));
  }
}
