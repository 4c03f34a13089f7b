#include "zip/unzip_plan.h"

#include <string.h>

#include <algorithm>

#include "host/case_blind_index.h"
#include "host/fast_scan.h"

namespace zip {

namespace {

constexpr size_t kMaxNameBytes = 255;

// Why a member is not extracted, or nullptr when it is.
const char* reasonToSkip(const ZipMember& m, std::string_view base) {
  switch (m.kind) {
    case MemberKind::directory:
      return "a directory";
    case MemberKind::symbolicLink:
      return "a symbolic link";
    case MemberKind::otherSpecial:
      return "not a regular file";
    case MemberKind::regularFile:
      break;
  }
  if (base.empty() || base == "." || base == "..") return "no file name";
  // No DOS name begins with a dot. Here such a name is hidden: PKZIP never packs it, and a
  // run keeps its own files in WORK under such names (the list of what it unpacks, the
  // folder of the user's files it holds), which a member must never replace.
  if (base.front() == '.') return "a hidden name";
  if (base.size() > kMaxNameBytes) return "name too long";
  // unzip takes a stored name only up to a NUL byte: it could not be asked for this member.
  if (m.name.find('\0') != std::string::npos) return "NUL byte in the name";
  return nullptr;
}

uint64_t addSaturating(uint64_t a, uint64_t b) {
  return a > UINT64_MAX - b ? UINT64_MAX : a + b;
}

char lowerAscii(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

std::string_view bareName(std::string_view stored) {
  if (stored.empty()) return stored;
  // The C library's search, not a loop of our own over every byte of every name.
  auto* slash = static_cast<const char*>(host::findLastByte(stored.data(), '/', stored.size()));
  auto* backslash =
      static_cast<const char*>(host::findLastByte(stored.data(), '\\', stored.size()));
  const char* cut = !slash ? backslash : !backslash ? slash : std::max(slash, backslash);
  return cut ? stored.substr(static_cast<size_t>(cut + 1 - stored.data())) : stored;
}

// unzip reads member arguments as patterns and a leading '-' as a switch; a backslash makes
// each such character stand for itself. unzip compares a name from a DOS-made archive after
// turning its bytes above 127 into another character set, so each of those is left to '?'.
std::string literalPattern(const std::string& name) {
  std::string p;
  for (size_t i = 0; i < name.size(); ++i) {
    char c = name[i];
    if (static_cast<unsigned char>(c) >= 0x80) {
      p.push_back('?');
      continue;
    }
    if (c == '*' || c == '?' || c == '[' || c == '\\' || (i == 0 && c == '-')) p.push_back('\\');
    p.push_back(c);
  }
  return p;
}

bool mayBeWanted(std::span<const std::string> wanted, std::string_view stored) {
  auto alike = [](const std::string& w, std::string_view name) {
    if (w.size() != name.size()) return false;
    for (size_t i = 0; i < w.size(); ++i) {
      if (static_cast<unsigned char>(w[i]) >= 0x80) continue;
      if (lowerAscii(w[i]) != lowerAscii(name[i])) return false;
    }
    return true;
  };
  // unzip compares a name only up to a NUL byte in it.
  std::string_view cut = stored.substr(0, stored.find('\0'));
  for (const std::string& w : wanted) {
    if (alike(w, bareName(stored)) || alike(w, stored) || alike(w, cut) || alike(w, bareName(cut)))
      return true;
  }
  return false;
}

bool unzipMatches(const std::string& pattern, const std::string& name) {
  // unzip holds names as C strings: a NUL byte ends the name it compares.
  size_t end = name.find('\0');
  if (end == std::string::npos) end = name.size();
  size_t n = 0;
  for (size_t p = 0; p < pattern.size(); ++p, ++n) {
    if (n == end) return false;
    char c = pattern[p];
    if (c == '?') continue;
    if (c == '\\') c = pattern[++p];
    if (name[n] != c) return false;
  }
  return n == end;
}

UnzipPlan planUnzip(std::span<const ZipMember> members, std::span<const std::string> wanted,
                    uint64_t limit) {
  UnzipPlan plan;
  // The extractable members asked for, in directory order, with their bare names.
  struct Landing {
    std::string_view key;  // first the bare name, then its folded form
    size_t member;
  };
  std::vector<Landing> landings;
  landings.reserve(members.size());
  std::vector<bool> found(wanted.size(), false);
  const host::CaseBlindIndex wantedByName(wanted);
  for (size_t i = 0; i < members.size(); ++i) {
    const ZipMember& m = members[i];
    std::string_view base = bareName(m.name);
    const char* reason = reasonToSkip(m, base);
    bool named = wanted.empty();
    // A wanted name matches the bare name or the stored one.
    for (std::string_view name : {base, std::string_view(m.name)}) {
      for (const host::CaseBlindIndex::Slot& s : wantedByName.find(name)) {
        named = true;
        if (!reason) found[s.position] = true;
      }
    }
    if (!named) continue;
    if (reason) {
      plan.skipped.push_back({i, reason});
      continue;
    }
    landings.push_back({base, i});
  }
  for (size_t w = 0; w < wanted.size(); ++w) {
    if (!found[w]) {
      plan.refusal = Refusal::missingName;
      plan.refusedName = wanted[w];
      return plan;
    }
  }

  // Members that land on one file name (equal but for case) replace each other: only the
  // last is kept, under the spelling of the first, as if each had been written in turn.
  // Their folded names, in one buffer, are the keys that bring each such group together,
  // its members sorted in directory order.
  size_t keyBytes = 0;
  for (const Landing& l : landings) keyBytes += l.key.size();
  std::string folded;
  folded.reserve(keyBytes);  // never grows below: the keys stay where they are
  for (Landing& l : landings) {
    size_t at = folded.size();
    for (char c : l.key) folded.push_back(lowerAscii(c));
    l.key = std::string_view(folded).substr(at);
  }
  std::sort(landings.begin(), landings.end(), [](const Landing& a, const Landing& b) {
    return a.key != b.key ? a.key < b.key : a.member < b.member;
  });
  // The file name each kept member lands on; empty for the rest (a kept one never has an
  // empty name).
  std::vector<std::string_view> targets(members.size());
  for (size_t g = 0; g < landings.size();) {
    size_t end = g + 1;
    while (end < landings.size() && landings[end].key == landings[g].key) ++end;
    size_t last = landings[end - 1].member;
    targets[last] = bareName(members[landings[g].member].name);
    if (!wanted.empty()) plan.patterns.push_back(literalPattern(members[last].name));
    g = end;
  }
  std::sort(plan.patterns.begin(), plan.patterns.end());
  plan.patterns.erase(std::unique(plan.patterns.begin(), plan.patterns.end()), plan.patterns.end());

  // unzip writes every member it is asked for in the order of the central directory, links
  // and directories too (as their stored bytes): each must be accounted for in the stream.
  plan.pieces.reserve(members.size());
  for (size_t i = 0; i < members.size(); ++i) {
    bool inStream = wanted.empty();
    for (size_t p = 0; !inStream && p < plan.patterns.size(); ++p)
      inStream = unzipMatches(plan.patterns[p], members[i].name);
    if (!inStream) continue;
    if (members[i].encrypted && plan.refusal == Refusal::none) {
      plan.refusal = Refusal::encrypted;
      plan.refusedName = members[i].name;
    }
    plan.pieces.push_back({i, !targets[i].empty(), targets[i]});
    plan.totalBytes = addSaturating(plan.totalBytes, members[i].size);
  }
  if (plan.refusal == Refusal::none && plan.totalBytes > limit) plan.refusal = Refusal::overLimit;
  return plan;
}

}  // namespace zip
