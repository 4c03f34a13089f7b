#include "common/unpacked_members.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "archiver/crc32.h"
#include "archiver/unzip_plan.h"
#include "archiver/zip_directory.h"
#include "host/path.h"

namespace {

enum class Check { whole, notWhole, unknown };

// Whether the regular file at `name` holds `size` bytes whose CRC-32 is `crc`. A file that
// cannot be read for another reason than its absence is not judged: the check must not take
// a failure of its own for a damaged member.
Check checkMember(const std::string& name, uint64_t size, uint32_t crc) {
  int fd = open(name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT || errno == ELOOP ? Check::notWhole : Check::unknown;
  struct stat st;
  if (fstat(fd, &st) != 0) {
    close(fd);
    return Check::unknown;
  }
  Check result = S_ISREG(st.st_mode) && static_cast<uint64_t>(st.st_size) == size ? Check::whole
                                                                                  : Check::notWhole;
  static unsigned char buffer[64 * 1024];
  uint32_t sum = 0;
  for (uint64_t left = size; result == Check::whole && left > 0;) {
    ssize_t n = read(fd, buffer, left < sizeof buffer ? static_cast<size_t>(left) : sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      result = Check::unknown;
      break;
    }
    sum = archiver::updateCrc32(sum, buffer, static_cast<size_t>(n));
    left -= static_cast<uint64_t>(n);
  }
  close(fd);
  return result == Check::whole && sum != crc ? Check::notWhole : result;
}

}  // namespace

std::vector<std::string> membersNotWhole(const std::string& archiveHostPath,
                                         std::span<const std::string> wanted,
                                         host::UnpackedFiles& unpacked) {
  std::vector<std::string> notWhole;
  int fd = open(archiveHostPath.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return notWhole;
  std::vector<archiver::ZipMember> members;
  std::string error;
  // As PKUNZIP lists them: named members alone, so that a mail packet of a million members
  // read for CONTROL.DAT takes no memory for the rest.
  archiver::MemberFilter mayMatter = nullptr;
  if (!wanted.empty())
    mayMatter = [&](std::string_view name) { return archiver::mayBeWanted(wanted, name); };
  bool read = archiver::readZipDirectory(fd, &members, &error, mayMatter);
  close(fd);
  if (!read) return notWhole;
  // The same choice of members and names as the unpacking's: the last of those that land on
  // one name, links and directories never.
  archiver::UnzipPlan plan = archiver::planUnzip(members, wanted, UINT64_MAX);
  if (plan.refusal == archiver::Refusal::missingName) {
    notWhole.push_back(plan.refusedName);
    return notWhole;
  }
  host::SpellingTable names;
  if (!names.load(".")) return notWhole;
  for (const archiver::StreamPiece& piece : plan.pieces) {
    if (!piece.keep) continue;
    const archiver::ZipMember& m = members[piece.member];
    std::string name = names.spellingOf(std::string(piece.target));
    if (checkMember(name, m.size, m.crc) != Check::notWhole) continue;
    notWhole.push_back(std::string(piece.target));
    unpacked.remove(name);
  }
  return notWhole;
}
