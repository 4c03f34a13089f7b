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
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "archiver/failure.h"
#include "host/file_system.h"
#include "host/path.h"
#include "zip/codec.h"
#include "zip/failure.h"
#include "zip/system_unpacker.h"
#include "zip/unpack_archive.h"
#include "zip/unpack_lines.h"

using namespace archiver;

namespace {

constexpr int kUsageStatus = 1;
constexpr int kArchiveStatus = 2;
constexpr int kMissingStatus = 3;
constexpr int kExtractStatus = 4;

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
  std::string problem;
  if (!zip::unpackLimit(std::getenv(zip::kLimitVariable), options.limit, problem))
    fail(kUsageStatus, "%s", problem.c_str());
  options.codec = &zip::fastCodec();

  host::FileSystem& files = host::realFileSystem();
  host::InFile in;
  errno = 0;
  if (!files.openIn(archive.c_str(), host::FileMode::Raw, in))
    fail(kArchiveStatus, "cannot open %s: %s", archive.c_str(),
         std::strerror(errno != 0 ? errno : ENOENT));
  const std::unique_ptr<zip::OtherUnpacker> unzip =
      zip::systemUnpacker(host::hostPath(archive), std::getenv("PATH"));
  options.other = unzip.get();
  const zip::UnpackReport report = zip::unpackArchive(files, in, options);

  zip::reportLines(report, archive, [](const std::string& line) { warn("%s", line.c_str()); });
  if (report.refusal != zip::UnpackRefusal::kNone) {
    const int status = report.refusal == zip::UnpackRefusal::kNotAnArchive  ? kArchiveStatus
                       : report.refusal == zip::UnpackRefusal::kMissingName ? kMissingStatus
                                                                            : kExtractStatus;
    fail(status, "%s", zip::refusalLine(report, archive, options.limit).c_str());
  }
  // Each member left out was named; the others are in place.
  return report.whole() ? 0 : kExtractStatus;
}

}  // namespace

int main(int argc, char** argv) {
  return runArchiver("PKUNZIP", run, argc, argv);
}
