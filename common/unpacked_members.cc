#include "common/unpacked_members.h"

#include <cstdint>

#include "host/path.h"
#include "zip/crc32.h"
#include "zip/unzip_plan.h"
#include "zip/zip_directory.h"

namespace {

// Whether the regular file at `name` holds `size` bytes whose CRC-32 is `crc`: kRead when it
// does, as readUnpacked answers otherwise.
host::Unpacked checkMember(host::FileSystem& files, const std::string& name, uint64_t size,
                           uint32_t crc) {
  uint32_t sum = 0;
  host::Unpacked read = files.readUnpacked(name, size, [&](const unsigned char* bytes, size_t n) {
    sum = zip::updateCrc32(sum, bytes, n);
  });
  return read == host::Unpacked::kRead && sum != crc ? host::Unpacked::kNotWhole : read;
}

}  // namespace

std::vector<std::string> membersNotWhole(host::FileSystem& files, const std::string& archive,
                                         std::span<const std::string> wanted,
                                         UnpackedFiles& unpacked) {
  std::vector<std::string> notWhole;
  std::vector<zip::ZipMember> members;
  std::string error;
  // As PKUNZIP lists them: named members alone, so that a mail packet of a million members
  // read for CONTROL.DAT takes no memory for the rest.
  zip::MemberFilter mayMatter = nullptr;
  if (!wanted.empty())
    mayMatter = [&](std::string_view name) { return zip::mayBeWanted(wanted, name); };
  if (!zip::readZipArchive(files, archive.c_str(), &members, &error, mayMatter)) return notWhole;
  // The same choice of members and names as the unpacking's: the last of those that land on
  // one name, links and directories never.
  zip::UnzipPlan plan = zip::planUnzip(members, wanted, UINT64_MAX);
  if (plan.refusal == zip::Refusal::missingName) {
    notWhole.push_back(plan.refusedName);
    return notWhole;
  }
  host::SpellingTable names;
  if (!files.loadSpellings(names)) return notWhole;
  for (const zip::StreamPiece& piece : plan.pieces) {
    if (!piece.keep || unpacked.leftOut(piece.target)) continue;
    const zip::ZipMember& m = members[piece.member];
    std::string name = names.spellingOf(std::string(piece.target));
    if (checkMember(files, name, m.size, m.crc) != host::Unpacked::kNotWhole) continue;
    notWhole.push_back(std::string(piece.target));
    unpacked.remove(name);
  }
  return notWhole;
}
