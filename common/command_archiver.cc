#include "common/command_archiver.h"

#include <string>
#include <vector>

#include "common/unpacked_members.h"
#include "host/case_blind_index.h"
#include "zip/zip_directory.h"

namespace {

// True when the archive holds exactly the files that were handed to the archiver, each at its
// size: no file missing or cut, and nothing of another run (an index file pointing into
// another MESSAGES.DAT) beside them. Names are matched as PKZIP may store them, in any case.
bool holdsExactly(host::FileSystem& files, const std::string& archive,
                  std::span<const host::FileStamp> packed) {
  std::vector<zip::ZipMember> members;
  std::string error;
  if (!zip::readZipArchive(files, archive.c_str(), &members, &error)) return false;
  if (members.size() != packed.size()) return false;
  const host::CaseBlindIndex byName(packed.size(),
                                    [&](size_t i) { return std::string_view(packed[i].name); });
  std::vector<bool> found(packed.size(), false);
  for (const zip::ZipMember& m : members) {
    bool matched = false;
    // Only spellings of one name share a slot range: a handful at most in one directory.
    for (const host::CaseBlindIndex::Slot& s : byName.find(m.name)) {
      if (!found[s.position] && packed[s.position].id.size == m.size) {
        found[s.position] = matched = true;
        break;
      }
    }
    if (!matched || m.kind != zip::MemberKind::regularFile) return false;
  }
  return true;
}

}  // namespace

bool CommandArchiver::pack(const std::string& archive, std::span<const host::FileStamp> packed) {
  runCommand(runner_, "PKZIP -m", archive.c_str());
  // The archiver's own status is not trusted: the packet must hold what was handed to it,
  // whole, and the packet files must have left WORK (a cut packet is left with its files
  // still in WORK).
  return files_.isRegularFile(archive.c_str()) && holdsExactly(files_, archive, packed) &&
         !files_.isRegularFile("MESSAGES.DAT") && !files_.isRegularFile("CONTROL.DAT");
}

bool CommandArchiver::unpack(const std::string& archive, std::span<const std::string> wanted) {
  const std::string tail = wanted.empty() ? std::string() : " " + wanted.front();
  return runCommand(runner_, "PKUNZIP -o", archive.c_str(), tail.c_str()) == 0;
}

std::vector<std::string> CommandArchiver::notWhole(const std::string& archive,
                                                   std::span<const std::string> wanted,
                                                   UnpackedFiles& unpacked) {
  return membersNotWhole(files_, archive, wanted, unpacked);
}
