// The zip module's writer, then its reader and extraction, on members cut from the fuzzer's
// bytes: what was written comes back, member by member.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "zip/crc32.h"
#include "zip/failure.h"
#include "zip/zip_test_support.h"

namespace {

// Each member: a byte whose low nibble is its name's length (1 to 16) and whose high nibble
// repeats its bytes (2^n times, so that long and compressible members come up), the name,
// a byte of length, then that many bytes.
std::vector<zip_testing::Member> cutMembers(const uint8_t* data, size_t size) {
  std::vector<zip_testing::Member> members;
  size_t at = 0, total = 0;
  while (at < size && members.size() < 64) {
    const size_t nameLength = (data[at] & 15u) + 1, repeat = size_t{1} << (data[at] >> 4);
    ++at;
    zip_testing::Member m;
    m.name.assign(reinterpret_cast<const char*>(data + at), std::min(nameLength, size - at));
    at += m.name.size();
    if (m.name.empty()) break;
    const size_t length = at < size ? data[at++] : 0;
    const std::string piece(reinterpret_cast<const char*>(data + at), std::min(length, size - at));
    at += piece.size();
    for (size_t i = 0; i < repeat && total < (1u << 20); ++i, total += piece.size())
      m.data += piece;
    members.push_back(std::move(m));
  }
  return members;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<zip_testing::Member> members = cutMembers(data, size);
  std::string archive;
  try {
    archive = zip_testing::writeArchive(members);
  } catch (const zip::Failure&) {
    // A name that reads as a directory's is the one refusal members this short can meet.
    for (const zip_testing::Member& m : members)
      if (m.name.back() == '/' || m.name.back() == '\\') return 0;
    fuzzing::finding("the writer refused members it can hold");
  }
  // A member of several pieces: on more threads, the same bytes.
  uint64_t total = 0;
  for (const zip_testing::Member& m : members) total += m.data.size();
  if (total > zip::kPieceSize && zip_testing::writeArchive(members, 3) != archive)
    fuzzing::finding("the archive's bytes depend on the count of threads");
  std::string error;
  const auto listed = zip_testing::directory(archive, &error);
  if (listed.size() != members.size()) fuzzing::finding("the directory lost or gained members");
  uint64_t held = 22;
  for (size_t i = 0; i < listed.size(); ++i) {
    const zip::ZipMember& m = listed[i];
    const std::string& bytes = members[i].data;
    if (m.name != members[i].name || m.size != bytes.size()) fuzzing::finding("a member changed");
    if (m.crc != zip::updateCrc32Plain(0, reinterpret_cast<const unsigned char*>(bytes.data()),
                                       bytes.size()))
      fuzzing::finding("a member's CRC is not its bytes'");
    if ((m.method == 8) != (m.packedSize < m.size) || (m.method != 0 && m.method != 8))
      fuzzing::finding("a member deflated that deflate does not shrink, or stored that it does");
    try {
      if (zip_testing::extract(archive, m) != bytes) fuzzing::finding("a member came back changed");
    } catch (const zip::Failure& f) {
      std::fprintf(stderr, "%s\n", f.what());
      fuzzing::finding("a member written could not be extracted");
    }
    held += 30 + 46 + 2 * m.name.size() + m.packedSize;
  }
  if (held != archive.size()) fuzzing::finding("the archive holds more than its members");
  return 0;
}
