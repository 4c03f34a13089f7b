// The reading of a zip archive's central directory on arbitrary bytes, as PKUNZIP and PKZIP
// read the archives they are given.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "zip/zip_directory.h"
#include "zip/zip_records.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The reader takes a descriptor: the bytes go into a file in memory.
  // It is written over and only cut when the last was longer: its pages stay from run to run.
  static int fd = memfd_create("archive", 0);
  static size_t last = 0;
  if (fd < 0) fuzzing::finding("memfd_create failed");
  if (pwrite(fd, data, size, 0) != static_cast<ssize_t>(size) ||
      (last > size && ftruncate(fd, static_cast<off_t>(size)) != 0))
    fuzzing::finding("cannot write the archive into memory");
  last = size;

  std::vector<zip::ZipMember> members;
  std::string error;
  bool ok = zip::readZipDirectory(fd, &members, &error);
  if (!ok) {
    if (error.empty()) fuzzing::finding("refused without a reason");
    if (!members.empty() && members.size() > size / sizeof(zip::CentralHeader))
      fuzzing::finding("more members than the bytes can hold");
    return 0;
  }
  // Every member is a central header of its own, with its name, inside the input.
  uint64_t held = 0;
  for (const zip::ZipMember& m : members) {
    held += sizeof(zip::CentralHeader) + m.name.size();
    bool slash = !m.name.empty() && (m.name.back() == '/' || m.name.back() == '\\');
    if (slash && m.kind != zip::MemberKind::directory)
      fuzzing::finding("a name ending in a slash is not taken for a directory");
  }
  if (held > size) fuzzing::finding("members hold more bytes than the archive");
  return 0;
}
