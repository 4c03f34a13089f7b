// PKUNZIP's decision of what to extract, on member lists and wanted names made from the
// fuzzer's bytes: nothing chosen that is a link, a directory, encrypted or has a path part;
// what unzip decompresses stays within the limit; every wanted name is found or the run is
// refused; each file name is written at most once; listing only the members that may be
// wanted gives the same plan.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "host/path.h"
#include "zip/unzip_plan.h"

using zip::MemberKind;
using zip::Refusal;
using zip::ZipMember;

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

// What the checks need of a member, worked out once per run.
struct Facts {
  std::string_view base;  // the bare name
  std::string folded;     // the bare name in lower case: the file it would land on
  bool extractable;
};

void learn(const ZipMember& m, Facts& f) {
  f.base = zip::bareName(m.name);
  f.folded.assign(f.base);
  for (char& c : f.folded)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  // A bare name that begins with a dot is hidden ("." and ".." among them): never extracted.
  f.extractable = m.kind == MemberKind::regularFile && !f.base.empty() && f.base[0] != '.' &&
                  f.base.size() <= 255 && m.name.find('\0') == std::string::npos;
}

bool baseOrNameIs(const ZipMember& m, const Facts& f, std::string_view wanted) {
  return host::sameNameIgnoringCase(wanted, f.base) || host::sameNameIgnoringCase(wanted, m.name);
}

// The parsed input, kept from run to run so that its strings and tables keep their room:
// each run overwrites the first `count` entries and looks at nothing past them.
struct Input {
  std::vector<std::string> wanted;
  std::vector<ZipMember> members;
  std::vector<Facts> facts;  // per member
  size_t wantedCount = 0, memberCount = 0;

  std::string& nextWanted() {
    if (wantedCount == wanted.size()) wanted.emplace_back();
    return wanted[wantedCount++];
  }
  ZipMember& nextMember() {
    if (memberCount == members.size()) members.emplace_back();
    return members[memberCount++];
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Input input;
  input.wantedCount = input.memberCount = 0;
  Reader in{data, size};
  const uint8_t* head;
  if (!in.take(3, &head)) return 0;
  uint64_t limit = static_cast<uint64_t>(head[0] | head[1] << 8) << 10;
  size_t wantedCount = head[2] % 4;
  for (;;) {
    const uint8_t *flags, *length, *name, *bytes;
    if (!in.take(1, &flags) || !in.take(1, &length) || !in.take(*length, &name) ||
        !in.take(2, &bytes))
      break;
    std::string_view text(reinterpret_cast<const char*>(name), *length);
    if (input.wantedCount < wantedCount) {
      input.nextWanted().assign(text);
      continue;
    }
    ZipMember& m = input.nextMember();
    m.name.assign(text);
    m.crc = 0;
    m.dosTime = m.dosDate = 0;
    m.kind = static_cast<MemberKind>(*flags & 3);
    m.encrypted = (*flags & 4) != 0;
    unsigned shift = *flags >> 3;
    uint64_t value = static_cast<uint64_t>(bytes[0] | bytes[1] << 8);
    m.size = shift == 31 ? UINT64_MAX - value : value << shift;
  }
  std::span<const std::string> wanted(input.wanted.data(), input.wantedCount);
  std::span<const ZipMember> members(input.members.data(), input.memberCount);

  std::vector<Facts>& facts = input.facts;
  if (facts.size() < members.size()) facts.resize(members.size());
  for (size_t i = 0; i < members.size(); ++i) learn(members[i], facts[i]);

  zip::UnzipPlan plan = zip::planUnzip(members, wanted, limit);
  // PKUNZIP lists only the members that may be wanted: the plan made from them must be the
  // same, member for member.
  if (!wanted.empty()) {
    static std::vector<ZipMember> listed;
    static std::vector<size_t> from;  // index into `members` of each listed one
    listed.clear();
    from.clear();
    for (size_t i = 0; i < members.size(); ++i) {
      if (!zip::mayBeWanted(wanted, members[i].name)) continue;
      listed.push_back(members[i]);
      from.push_back(i);
    }
    zip::UnzipPlan few = zip::planUnzip(listed, wanted, limit);
    bool same = few.refusal == plan.refusal && few.patterns == plan.patterns &&
                few.totalBytes == plan.totalBytes && few.pieces.size() == plan.pieces.size();
    for (size_t k = 0; same && k < few.pieces.size(); ++k)
      same = from[few.pieces[k].member] == plan.pieces[k].member &&
             few.pieces[k].keep == plan.pieces[k].keep &&
             few.pieces[k].target == plan.pieces[k].target;
    if (!same) fuzzing::finding("listing only the members that may be wanted changes the plan");
  }
  if (plan.refusal == Refusal::missingName) {
    bool known = false;
    for (const std::string& w : wanted) known = known || w == plan.refusedName;
    if (!known) fuzzing::finding("refused for a name not asked for");
    for (size_t i = 0; i < members.size(); ++i)
      if (facts[i].extractable && baseOrNameIs(members[i], facts[i], plan.refusedName))
        fuzzing::finding("a wanted name refused though a member has it");
    return 0;
  }

  uint64_t total = 0;
  size_t previous = SIZE_MAX;
  static std::vector<std::string_view> landed;  // folded names of the kept files
  landed.clear();
  bool anyEncrypted = false;
  for (const zip::StreamPiece& piece : plan.pieces) {
    if (piece.member >= members.size() || (previous != SIZE_MAX && piece.member <= previous))
      fuzzing::finding("stream pieces out of the directory's order");
    previous = piece.member;
    const ZipMember& m = members[piece.member];
    total = m.size > UINT64_MAX - total ? UINT64_MAX : total + m.size;
    anyEncrypted = anyEncrypted || m.encrypted;
    if (!piece.keep) continue;
    const Facts& f = facts[piece.member];
    if (!f.extractable) fuzzing::finding("a link, directory or nameless member is kept");
    if (piece.target.find_first_of("/\\") != std::string::npos || piece.target.empty())
      fuzzing::finding("a file name with a path part");
    if (!host::sameNameIgnoringCase(piece.target, f.base))
      fuzzing::finding("a member kept under another name");
    // The target is the member's bare name but for case: its folded form is the member's.
    landed.push_back(f.folded);
    bool matched = plan.patterns.empty();
    for (const std::string& p : plan.patterns) matched = matched || zip::unzipMatches(p, m.name);
    if (!matched) fuzzing::finding("a kept member that unzip is not asked for");
  }
  std::sort(landed.begin(), landed.end());
  if (std::adjacent_find(landed.begin(), landed.end()) != landed.end())
    fuzzing::finding("one file name written twice");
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
  for (size_t i = 0; i < members.size(); ++i) {
    const ZipMember& m = members[i];
    bool asked = wanted.empty();
    for (const std::string& w : wanted) asked = asked || baseOrNameIs(m, facts[i], w);
    if (asked && facts[i].extractable &&
        !std::binary_search(landed.begin(), landed.end(), facts[i].folded))
      fuzzing::finding("a member asked for lands on no file");
  }
  return 0;
}
