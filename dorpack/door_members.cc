#include "dorpack/door_members.h"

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

// The line names members up to about this many bytes, then tells how many more there are.
constexpr size_t kNamesShown = 160;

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

// A name as the console may show it: control bytes as '?'.
std::string shown(std::string_view name) {
  std::string s(name);
  for (char& c : s) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
  }
  return s;
}

}  // namespace

std::vector<std::string> membersNotWhole(const std::string& archiveHostPath,
                                         host::UnpackedFiles& unpacked) {
  std::vector<std::string> notWhole;
  int fd = open(archiveHostPath.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return notWhole;
  std::vector<archiver::ZipMember> members;
  std::string error;
  bool read = archiver::readZipDirectory(fd, &members, &error);
  close(fd);
  if (!read) return notWhole;
  // The same choice of members and names as the unpacking's: the last of those that land on
  // one name, links and directories never.
  archiver::UnzipPlan plan = archiver::planUnzip(members, {}, UINT64_MAX);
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

std::string notWholeLine(const std::string& archive, const std::vector<std::string>& names) {
  std::string line = "Not in the packet, not unpacked whole from ";
  line.append(archive).append(":");
  size_t listed = 0;
  for (; listed < names.size() && (listed == 0 || line.size() < kNamesShown); ++listed)
    line.append(" ").append(shown(names[listed]));
  if (listed < names.size())
    line.append(" and ").append(std::to_string(names.size() - listed)).append(" more");
  return line.append("\n");
}
