// The reading of a zip archive's central directory on arbitrary bytes, as PKUNZIP and PKZIP
// read the archives they are given.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "host/file.h"
#include "testing/memory_file.h"
#include "zip/zip_directory.h"
#include "zip/zip_records.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Its buffers are kept from run to run.
  static host::InFile in;
  kit_testing::MemoryBytes bytes(std::string_view(reinterpret_cast<const char*>(data), size));
  in.open(bytes, host::FileMode::Raw);

  std::vector<zip::ZipMember> members;
  std::string error;
  bool ok = zip::readZipDirectory(in, &members, &error);
  in.close();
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
