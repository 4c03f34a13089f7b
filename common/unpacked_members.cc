#include "common/unpacked_members.h"

#include <cstdint>

#include "archiver/crc32.h"
#include "archiver/unzip_plan.h"
#include "archiver/zip_directory.h"
#include "host/path.h"

namespace {

enum class Check { whole, notWhole, unknown };

// Whether the regular file at `name` holds `size` bytes whose CRC-32 is `crc`.
Check checkMember(host::FileSystem& files, const std::string& name, uint64_t size, uint32_t crc) {
  uint32_t sum = 0;
  host::Unpacked read = files.readUnpacked(name, size, [&](const unsigned char* bytes, size_t n) {
    sum = archiver::updateCrc32(sum, bytes, n);
  });
  if (read == host::Unpacked::kNotWhole) return Check::notWhole;
  if (read == host::Unpacked::kUnknown) return Check::unknown;
  return sum == crc ? Check::whole : Check::notWhole;
}

}  // namespace

std::vector<std::string> membersNotWhole(host::FileSystem& files, const std::string& archive,
                                         std::span<const std::string> wanted,
                                         UnpackedFiles& unpacked) {
  std::vector<std::string> notWhole;
  std::vector<archiver::ZipMember> members;
  std::string error;
  // As PKUNZIP lists them: named members alone, so that a mail packet of a million members
  // read for CONTROL.DAT takes no memory for the rest.
  archiver::MemberFilter mayMatter = nullptr;
  if (!wanted.empty())
    mayMatter = [&](std::string_view name) { return archiver::mayBeWanted(wanted, name); };
  if (!archiver::readZipArchive(files, archive.c_str(), &members, &error, mayMatter))
    return notWhole;
  // The same choice of members and names as the unpacking's: the last of those that land on
  // one name, links and directories never.
  archiver::UnzipPlan plan = archiver::planUnzip(members, wanted, UINT64_MAX);
  if (plan.refusal == archiver::Refusal::missingName) {
    notWhole.push_back(plan.refusedName);
    return notWhole;
  }
  host::SpellingTable names;
  if (!files.loadSpellings(names)) return notWhole;
  for (const archiver::StreamPiece& piece : plan.pieces) {
    if (!piece.keep || unpacked.leftOut(piece.target)) continue;
    const archiver::ZipMember& m = members[piece.member];
    std::string name = names.spellingOf(std::string(piece.target));
    if (checkMember(files, name, m.size, m.crc) != Check::notWhole) continue;
    notWhole.push_back(std::string(piece.target));
    unpacked.remove(name);
  }
  return notWhole;
}
