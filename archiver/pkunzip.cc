// PKUNZIP -o ARCHIVE [NAME ...]: extracts the members of a zip archive, or the members
// named, into the current directory, through the kit's zip module.
//
// Everything is decided from the archive's directory before anything is written: what is
// asked for, what is skipped (links, devices, directories, names that would reach past the
// current directory go to their bare names), and whether the archive is refused (a member
// missing or encrypted, more bytes stated than the limit). Each member is then extracted into
// a hidden file of ours, checked against its size and CRC as it is written, and renamed over
// its name only once whole, so that a link standing there is replaced, never followed. A
// member of a method the module does not read is handed to the system's unzip, when there is
// one, and checked the same way.
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "archiver/failure.h"
#include "archiver/system_unzip.h"
#include "host/file_system.h"
#include "host/path.h"
#include "zip/codec.h"
#include "zip/failure.h"
#include "zip/unpack_archive.h"

using namespace archiver;

namespace {

constexpr int kUsageStatus = 1;
constexpr int kArchiveStatus = 2;
constexpr int kMissingStatus = 3;
constexpr int kExtractStatus = 4;
constexpr const char* kLimitVariable = "PKUNZIP_LIMIT_MB";
// Door and mail packets are tens of MB of text; a bomb is gigabytes.
constexpr uint64_t kDefaultLimitMiB = 256;

uint64_t limitBytes() {
  const char* text = std::getenv(kLimitVariable);
  if (!text || !*text) return kDefaultLimitMiB << 20;
  char* end = nullptr;
  errno = 0;
  unsigned long long mib = std::strtoull(text, &end, 10);
  if (*text < '0' || *text > '9' || *end != '\0' || errno != 0 || mib > (UINT64_MAX >> 20))
    fail(kUsageStatus, "%s must be a whole number of MiB, not \"%s\"", kLimitVariable,
         zip::shownName(text).c_str());
  return static_cast<uint64_t>(mib) << 20;
}

// The refusal names the limit and the value of the variable that would let the archive
// unpack, so that a user who trusts the archive knows what to set.
[[noreturn]] void refuseOverLimit(const std::string& archive, uint64_t total, uint64_t limit) {
  constexpr uint64_t kMiB = uint64_t{1} << 20;
  if (total == UINT64_MAX)
    fail(kExtractStatus,
         "%s: refused, it declares more bytes than any limit allows (%s is %" PRIu64 " MiB)",
         archive.c_str(), kLimitVariable, limit >> 20);
  fail(kExtractStatus,
       "%s: refused, it would unpack to %" PRIu64 " bytes, more than the limit of %" PRIu64
       " MiB; %s=%" PRIu64 " would let it unpack",
       archive.c_str(), total, limit >> 20, kLimitVariable, total / kMiB + (total % kMiB != 0));
}

int run(int argc, char** argv) {
  if (argc < 3 || (std::strcmp(argv[1], "-o") != 0 && std::strcmp(argv[1], "-O") != 0) ||
      argv[2][0] == '\0') {
    std::fprintf(stderr, "usage: PKUNZIP -o ARCHIVE [NAME ...]\n");
    return kUsageStatus;
  }
  const std::string archive = argv[2];
  const std::vector<std::string> wanted(argv + 3, argv + argc);
  zip::UnpackOptions options;
  options.wanted = wanted;
  options.limit = limitBytes();
  options.codec = &zip::fastCodec();

  host::FileSystem& files = host::realFileSystem();
  host::InFile in;
  errno = 0;
  if (!files.openIn(archive.c_str(), host::FileMode::Raw, in))
    fail(kArchiveStatus, "cannot open %s: %s", archive.c_str(),
         std::strerror(errno != 0 ? errno : ENOENT));
  const std::unique_ptr<zip::OtherUnpacker> unzip = systemUnzip(host::hostPath(archive));
  options.other = unzip.get();
  const zip::UnpackReport report = zip::unpackArchive(files, in, options);

  for (const zip::SkippedEntry& s : report.skipped) {
    if (!s.directory) warn("skipped %s: %s", zip::shownName(s.name).c_str(), s.reason);
  }
  switch (report.refusal) {
    case zip::UnpackRefusal::kNone:
      break;
    case zip::UnpackRefusal::kNotAnArchive:
      fail(kArchiveStatus, "%s: %s", archive.c_str(), report.problem.c_str());
    case zip::UnpackRefusal::kMissingName:
      fail(kMissingStatus, "%s: no such file in %s", zip::shownName(report.refusedName).c_str(),
           archive.c_str());
    case zip::UnpackRefusal::kEncrypted:
      fail(kExtractStatus, "cannot extract %s from %s: encrypted members are not supported",
           zip::shownName(report.refusedName).c_str(), archive.c_str());
    case zip::UnpackRefusal::kOverLimit:
      refuseOverLimit(archive, report.totalBytes, options.limit);
  }
  for (const zip::DamagedMember& d : report.damaged)
    warn("cannot extract %s from %s: %s", zip::shownName(d.name).c_str(), archive.c_str(),
         d.problem.c_str());
  if (report.tooManyDamaged)
    fail(kExtractStatus, "%s: more than %zu members are damaged", archive.c_str(),
         zip::kMaxDamaged);
  if (report.failed) fail(kExtractStatus, "%s: %s", archive.c_str(), report.problem.c_str());
  // Each damaged member was named; the others are in place.
  return report.damaged.empty() ? 0 : kExtractStatus;
}

}  // namespace

int main(int argc, char** argv) {
  return runArchiver("PKUNZIP", run, argc, argv);
}
