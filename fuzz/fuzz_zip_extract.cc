// The zip module's extraction of every member of arbitrary bytes taken for an archive, as a
// run unpacks a packet it was given: nothing past a member's stated size is written, and what
// extracts without a failure is what the directory states, byte count and CRC. Then the
// members copied into a new archive, as PKZIP keeps an earlier archive's: the copy's directory
// states what the first did, and a member that extracted from the first extracts from the
// copy to the same bytes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "zip/codec.h"
#include "zip/crc32.h"
#include "zip/failure.h"
#include "zip/zip_test_support.h"
#include "zip/zip_writer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view archive(reinterpret_cast<const char*>(data), size);
  std::string error;
  const auto listed = zip_testing::directory(archive, &error);
  // Members may all point at the same bytes: the limit keeps the work per input small.
  constexpr uint64_t kLimit = 256 * 1024;
  // What each member extracts to (or nothing: it failed), and whether it was copied.
  struct Tried {
    const zip::ZipMember* member;
    bool extracted;
    std::string bytes;
  };
  std::vector<Tried> tried;
  for (const zip::ZipMember& m : listed) {
    if (tried.size() == 32) break;
    std::string got;
    bool extracted = true;
    try {
      got = zip_testing::extract(archive, m, {kLimit});
    } catch (const zip::Failure& f) {
      for (const char* c = f.what(); *c != '\0'; ++c)
        if (static_cast<unsigned char>(*c) < 0x20 || *c == 0x7F)
          fuzzing::finding("a message shows a control byte of the archive");
      if (std::string_view(f.what()).size() < 10) fuzzing::finding("a failure without a message");
      extracted = false;
    }
    // The fast codec (ISA-L's inflate where the build has it) reads as zlib's does.
    std::string fast;
    bool fastExtracted = true;
    try {
      fast = zip_testing::extract(archive, m, {kLimit}, zip::fastCodec());
    } catch (const zip::Failure&) {
      fastExtracted = false;
    }
    if (fastExtracted != extracted || fast != got)
      fuzzing::finding("the fast codec and zlib's read a member apart");
    if (got.size() > m.size || got.size() > kLimit) fuzzing::finding("written past the size");
    if (extracted && (got.size() != m.size ||
                      zip::updateCrc32Plain(0, reinterpret_cast<const unsigned char*>(got.data()),
                                            got.size()) != m.crc))
      fuzzing::finding("a member extracted that is not what its directory states");
    tried.push_back({&m, extracted, std::move(got)});
  }

  kit_testing::MemoryBytes archiveBytes(archive);
  host::InFile in;
  in.open(archiveBytes, host::FileMode::Raw);
  std::string copy;
  kit_testing::MemoryBytes copyBytes(&copy);
  host::OutFile out;
  out.open(copyBytes, host::FileMode::Raw, false);
  std::vector<const Tried*> copied;
  {
    zip::ZipWriter writer(out);
    for (const Tried& t : tried) {
      try {
        writer.copy(*t.member, in);
        copied.push_back(&t);
      } catch (const zip::Failure&) {
        // A member that does not lie whole in the archive is refused: PKZIP keeps none then.
        return 0;
      }
    }
    writer.finish();
  }
  out.close();
  const auto again = zip_testing::directory(copy, &error);
  if (again.size() != copied.size()) fuzzing::finding("the copy lists other members");
  for (size_t i = 0; i < again.size() && i < copied.size(); ++i) {
    const zip::ZipMember& a = again[i];
    const zip::ZipMember& b = *copied[i]->member;
    if (a.name != b.name || a.crc != b.crc || a.size != b.size || a.packedSize != b.packedSize ||
        a.method != b.method || a.kind != b.kind || a.encrypted != b.encrypted)
      fuzzing::finding("a copied member is stated otherwise");
    if (!copied[i]->extracted) continue;
    try {
      if (zip_testing::extract(copy, a, {kLimit}) != copied[i]->bytes)
        fuzzing::finding("a copied member extracts otherwise");
    } catch (const zip::Failure&) {
      fuzzing::finding("a copied member no longer extracts");
    }
  }
  return 0;
}
