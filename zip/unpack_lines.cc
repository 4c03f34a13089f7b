/*
 * Turns the user's limit text into bytes, and the report of an unpacking into lines for the user.
 * refusalLine words a refusal of the whole archive; reportLines tells what was skipped, damaged or
 * stopped midway. Member names go through shownName before they are put in a line.
 */
#include "zip/unpack_lines.h"

#include <cerrno>
#include <cstdlib>

#include "zip/failure.h"

namespace zip {

bool unpackLimit(const char* text, uint64_t& limit, std::string& problem) {
  // Set first, so unset or empty text gives the default, and a text turned down leaves it in
  // place.
  limit = kDefaultLimitMiB << 20;
  if (text == nullptr || *text == '\0') return true;
  char* end = nullptr;
  errno = 0;
  const unsigned long long mib = std::strtoull(text, &end, 10);
  // strtoull itself skips blanks and accepts a sign, turning "-5" into a huge number, hence the
  // test for a leading digit. errno tells of a value past its range, and the last test of one that
  // the shift by 20 would overflow.
  if (*text < '0' || *text > '9' || *end != '\0' || errno != 0 || mib > (UINT64_MAX >> 20)) {
    problem = std::string(kLimitVariable) + " must be a whole number of MiB, not \"" +
              shownName(text) + "\"";
    return false;
  }
  limit = static_cast<uint64_t>(mib) << 20;
  return true;
}

std::string refusalLine(const UnpackReport& report, const std::string& archive, uint64_t limit) {
  constexpr uint64_t kMiB = uint64_t{1} << 20;
  const std::string name = shownName(report.refusedName);
  const uint64_t total = report.totalBytes;
  switch (report.refusal) {
    case UnpackRefusal::kNotAnArchive:
      return archive + ": " + report.problem;
    case UnpackRefusal::kMissingName:
      return name + ": no such file in " + archive;
    case UnpackRefusal::kEncrypted:
      return "cannot extract " + name + " from " + archive +
             ": encrypted members are not supported";
    case UnpackRefusal::kOverLimit:
      if (total == UINT64_MAX)
        return archive + ": refused, it declares more bytes than any limit allows (" +
               kLimitVariable + " is " + std::to_string(limit >> 20) + " MiB)";
      // The value that would let it through, for a user who trusts the archive.
      return archive + ": refused, it would unpack to " + std::to_string(total) +
             " bytes, more than the limit of " + std::to_string(limit >> 20) + " MiB; " +
             kLimitVariable + "=" + std::to_string(total / kMiB + (total % kMiB != 0)) +
             " would let it unpack";
    case UnpackRefusal::kNone:
      break;
  }
  // Reached when nothing was refused: the line is empty.
  return {};
}

void reportLines(const UnpackReport& report, const std::string& archive,
                 const std::function<void(const std::string&)>& line) {
  for (const SkippedEntry& s : report.skipped)
    if (!s.directory) line("skipped " + shownName(s.name) + ": " + s.reason);
  for (const DamagedMember& d : report.damaged)
    line("cannot extract " + shownName(d.name) + " from " + archive + ": " + d.problem);
  if (report.tooManyDamaged)
    line(archive + ": more than " + std::to_string(kMaxDamaged) + " members are damaged");
  if (report.failed) line(archive + ": " + report.problem);
}

}  // namespace zip
