#include "archiver/unzip_plan.h"

#include <map>
#include <set>

#include "host/path.h"

namespace archiver {

namespace {

constexpr size_t kMaxNameBytes = 255;

// Why a member is not extracted, or nullptr when it is.
const char* reasonToSkip(const ZipMember& m, const std::string& base) {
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
  if (base.size() > kMaxNameBytes) return "name too long";
  // unzip takes a stored name only up to a NUL byte: it could not be asked for this member.
  if (m.name.find('\0') != std::string::npos) return "NUL byte in the name";
  return nullptr;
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

uint64_t addSaturating(uint64_t a, uint64_t b) {
  return a > UINT64_MAX - b ? UINT64_MAX : a + b;
}

}  // namespace

std::string bareName(const std::string& stored) {
  size_t cut = stored.find_last_of("/\\");
  return cut == std::string::npos ? stored : stored.substr(cut + 1);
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

UnzipPlan planUnzip(const std::vector<ZipMember>& members, const std::vector<std::string>& wanted,
                    uint64_t limit) {
  UnzipPlan plan;
  // Members that land on one file name (equal but for case) replace each other: only the
  // last is kept, under the spelling of the first, as if each had been written in turn.
  struct Landing {
    std::string firstBase;
    size_t last;
  };
  std::map<std::string, Landing> landings;
  std::vector<bool> found(wanted.size(), false);
  for (size_t i = 0; i < members.size(); ++i) {
    const ZipMember& m = members[i];
    std::string base = bareName(m.name);
    const char* reason = reasonToSkip(m, base);
    bool named = wanted.empty();
    for (size_t w = 0; w < wanted.size(); ++w) {
      if (!host::sameNameIgnoringCase(wanted[w], base) &&
          !host::sameNameIgnoringCase(wanted[w], m.name))
        continue;
      named = true;
      if (!reason) found[w] = true;
    }
    if (!named) continue;
    if (reason) {
      plan.skipped.push_back({i, reason});
      continue;
    }
    auto [it, fresh] = landings.try_emplace(host::foldedName(base), Landing{base, i});
    if (!fresh) it->second.last = i;
  }
  for (size_t w = 0; w < wanted.size(); ++w) {
    if (!found[w]) {
      plan.refusal = Refusal::missingName;
      plan.refusedName = wanted[w];
      return plan;
    }
  }
  std::vector<const std::string*> targets(members.size(), nullptr);
  std::set<std::string> patterns;
  for (const auto& [folded, landing] : landings) {
    targets[landing.last] = &landing.firstBase;
    if (!wanted.empty()) patterns.insert(literalPattern(members[landing.last].name));
  }
  plan.patterns.assign(patterns.begin(), patterns.end());

  // unzip writes every member it is asked for in the order of the central directory, links
  // and directories too (as their stored bytes): each must be accounted for in the stream.
  for (size_t i = 0; i < members.size(); ++i) {
    bool inStream = wanted.empty();
    for (size_t p = 0; !inStream && p < plan.patterns.size(); ++p)
      inStream = unzipMatches(plan.patterns[p], members[i].name);
    if (!inStream) continue;
    if (members[i].encrypted && plan.refusal == Refusal::none) {
      plan.refusal = Refusal::encrypted;
      plan.refusedName = members[i].name;
    }
    plan.pieces.push_back({i, targets[i] != nullptr, targets[i] ? *targets[i] : std::string()});
    plan.totalBytes = addSaturating(plan.totalBytes, members[i].size);
  }
  if (plan.refusal == Refusal::none && plan.totalBytes > limit) plan.refusal = Refusal::overLimit;
  return plan;
}

}  // namespace archiver
