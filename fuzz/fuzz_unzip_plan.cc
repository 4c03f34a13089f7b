// PKUNZIP's decision of what to extract, on member lists and wanted names made from the
// fuzzer's bytes: nothing chosen that is a link, a directory, encrypted or has a path part;
// what unzip decompresses stays within the limit; every wanted name is found or the run is
// refused; each file name is written at most once.
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "archiver/unzip_plan.h"
#include "fuzz/fuzz_support.h"
#include "host/path.h"

using archiver::MemberKind;
using archiver::Refusal;
using archiver::ZipMember;

namespace {

// Input: limit (2 bytes, KiB), count of wanted names, then records of
// [flags][name length][name][size, 2 bytes]: the first records name the wanted names, the
// rest are members. Flags: bits 0-1 the kind, bit 2 encrypted, bits 3-7 a shift of the size
// (31: a size near the largest there is).
struct Reader {
  const uint8_t* p;
  size_t left;
  bool take(size_t n, const uint8_t** out) {
    if (left < n) return false;
    *out = p;
    p += n;
    left -= n;
    return true;
  }
};

bool baseOrNameIs(const ZipMember& m, const std::string& wanted) {
  return host::sameNameIgnoringCase(wanted, archiver::bareName(m.name)) ||
         host::sameNameIgnoringCase(wanted, m.name);
}

bool extractable(const ZipMember& m) {
  std::string base = archiver::bareName(m.name);
  return m.kind == MemberKind::regularFile && !base.empty() && base != "." && base != ".." &&
         base.size() <= 255 && m.name.find('\0') == std::string::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Reader in{data, size};
  const uint8_t* head;
  if (!in.take(3, &head)) return 0;
  uint64_t limit = static_cast<uint64_t>(head[0] | head[1] << 8) << 10;
  size_t wantedCount = head[2] % 4;
  std::vector<std::string> wanted;
  std::vector<ZipMember> members;
  for (;;) {
    const uint8_t *flags, *length, *name, *bytes;
    if (!in.take(1, &flags) || !in.take(1, &length) || !in.take(*length, &name) ||
        !in.take(2, &bytes))
      break;
    std::string text(reinterpret_cast<const char*>(name), *length);
    if (wanted.size() < wantedCount) {
      wanted.push_back(text);
      continue;
    }
    ZipMember m{};
    m.name = text;
    m.kind = static_cast<MemberKind>(*flags & 3);
    m.encrypted = (*flags & 4) != 0;
    unsigned shift = *flags >> 3;
    uint64_t value = static_cast<uint64_t>(bytes[0] | bytes[1] << 8);
    m.size = shift == 31 ? UINT64_MAX - value : value << shift;
    members.push_back(m);
  }

  archiver::UnzipPlan plan = archiver::planUnzip(members, wanted, limit);
  if (plan.refusal == Refusal::missingName) {
    bool known = false;
    for (const std::string& w : wanted) known = known || w == plan.refusedName;
    if (!known) fuzzing::finding("refused for a name not asked for");
    for (const ZipMember& m : members)
      if (extractable(m) && baseOrNameIs(m, plan.refusedName))
        fuzzing::finding("a wanted name refused though a member has it");
    return 0;
  }

  uint64_t total = 0;
  size_t previous = SIZE_MAX;
  std::set<std::string> landed;
  bool anyEncrypted = false;
  for (const archiver::StreamPiece& piece : plan.pieces) {
    if (piece.member >= members.size() || (previous != SIZE_MAX && piece.member <= previous))
      fuzzing::finding("stream pieces out of the directory's order");
    previous = piece.member;
    const ZipMember& m = members[piece.member];
    total = m.size > UINT64_MAX - total ? UINT64_MAX : total + m.size;
    anyEncrypted = anyEncrypted || m.encrypted;
    if (!piece.keep) continue;
    if (!extractable(m)) fuzzing::finding("a link, directory or nameless member is kept");
    if (piece.target.find_first_of("/\\") != std::string::npos || piece.target.empty())
      fuzzing::finding("a file name with a path part");
    if (!host::sameNameIgnoringCase(piece.target, archiver::bareName(m.name)))
      fuzzing::finding("a member kept under another name");
    if (!landed.insert(host::foldedName(piece.target)).second)
      fuzzing::finding("one file name written twice");
    bool matched = plan.patterns.empty();
    for (const std::string& p : plan.patterns)
      matched = matched || archiver::unzipMatches(p, m.name);
    if (!matched) fuzzing::finding("a kept member that unzip is not asked for");
  }
  if (total != plan.totalBytes) fuzzing::finding("the total is not the pieces' sizes");
  if (wanted.empty() && plan.pieces.size() != members.size())
    fuzzing::finding("unzip writes every member, but the plan leaves some out");
  for (const std::string& p : plan.patterns)
    if (!p.empty() && p[0] == '-') fuzzing::finding("a pattern that reads as a switch");
  if (anyEncrypted != (plan.refusal == Refusal::encrypted))
    fuzzing::finding("encrypted members in the stream without a refusal, or the reverse");
  if (plan.refusal == Refusal::none && plan.totalBytes > limit)
    fuzzing::finding("more than the limit accepted");
  if (plan.refusal == Refusal::overLimit && plan.totalBytes <= limit)
    fuzzing::finding("refused within the limit");

  // Every wanted name, and in a whole run every extractable name, lands on a kept file.
  for (const ZipMember& m : members) {
    bool asked = wanted.empty();
    for (const std::string& w : wanted) asked = asked || baseOrNameIs(m, w);
    if (asked && extractable(m) && !landed.count(host::foldedName(archiver::bareName(m.name))))
      fuzzing::finding("a member asked for lands on no file");
  }
  return 0;
}
