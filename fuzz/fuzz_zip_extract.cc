// The zip module's extraction of every member of arbitrary bytes taken for an archive, as a
// run unpacks a packet it was given: nothing past a member's stated size is written, and what
// extracts without a failure is what the directory states, byte count and CRC.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "zip/crc32.h"
#include "zip/failure.h"
#include "zip/zip_test_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view archive(reinterpret_cast<const char*>(data), size);
  std::string error;
  const auto listed = zip_testing::directory(archive, &error);
  // Members may all point at the same bytes: the limit keeps the work per input small.
  constexpr uint64_t kLimit = 256 * 1024;
  size_t tried = 0;
  for (const zip::ZipMember& m : listed) {
    if (++tried > 32) break;
    kit_testing::MemoryBytes archiveBytes(archive);
    host::InFile in;
    in.open(archiveBytes, host::FileMode::Raw);
    std::string got;
    kit_testing::MemoryBytes outBytes(&got);
    host::OutFile out;
    out.open(outBytes, host::FileMode::Raw, false);
    bool extracted = true;
    try {
      zip::extractMember(in, m, out, {kLimit});
    } catch (const zip::Failure& f) {
      for (const char* c = f.what(); *c != '\0'; ++c)
        if (static_cast<unsigned char>(*c) < 0x20 || *c == 0x7F)
          fuzzing::finding("a message shows a control byte of the archive");
      if (std::string_view(f.what()).size() < 10) fuzzing::finding("a failure without a message");
      extracted = false;
    }
    out.close();
    if (got.size() > m.size || got.size() > kLimit) fuzzing::finding("written past the size");
    if (extracted && (got.size() != m.size ||
                      zip::updateCrc32Plain(0, reinterpret_cast<const unsigned char*>(got.data()),
                                            got.size()) != m.crc))
      fuzzing::finding("a member extracted that is not what its directory states");
  }
  return 0;
}
