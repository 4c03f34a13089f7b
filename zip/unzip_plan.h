// What PKUNZIP extracts from an archive, decided from its member list alone: which members
// unzip is asked for, what its output stream holds, which pieces of it become files, and
// whether the run is refused before anything is written.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "zip/zip_directory.h"

namespace zip {

/// One member's bytes in unzip's output, in the order unzip writes them.
struct StreamPiece {
  size_t member;  ///< index into the member list
  bool keep;      ///< written into a file of the current directory; else read and dropped
  /// When kept: the bare file name (the stored name's last part), a view into the stored name
  /// of a member, so valid as long as the member list the plan was made from.
  std::string_view target;
};

/// A member that is not extracted, and why (for a warning).
struct SkippedMember {
  size_t member;
  const char* reason;
};

enum class Refusal {
  none,
  missingName,  ///< a wanted name matches no extractable member
  encrypted,    ///< unzip would have to decrypt a member
  overLimit,    ///< the declared sizes add up to more than the limit
};

struct UnzipPlan {
  Refusal refusal = Refusal::none;
  std::string refusedName;  ///< the wanted name or the member name the refusal is about
  /// Patterns to hand to unzip, each standing for itself; empty: the whole archive.
  std::vector<std::string> patterns;
  std::vector<StreamPiece> pieces;
  std::vector<SkippedMember> skipped;
  uint64_t totalBytes = 0;  ///< the declared sizes of all pieces, saturating
};

/// Plans the extraction of `wanted` (every member when empty, else the members whose stored
/// name or bare name equals a wanted name but for letter case), with at most `limit` bytes
/// declared for what unzip decompresses.
UnzipPlan planUnzip(std::span<const ZipMember> members, std::span<const std::string> wanted,
                    uint64_t limit);

/// False only for a stored name that planUnzip, given `wanted` (not empty), neither extracts
/// nor finds in unzip's stream, so that the member list need not hold it: the name and its
/// bare name are compared with each wanted name as letters without case, a byte above 127
/// of the wanted name standing for any byte (as unzip's pattern for it does).
bool mayBeWanted(std::span<const std::string> wanted, std::string_view stored);

/// The last part of a stored name, after its last '/' or '\': a view into `stored`.
std::string_view bareName(std::string_view stored);

/// The pattern that makes unzip take exactly the stored name `name` (bytes above 127 left
/// to '?', which unzip compares after a change of character set).
std::string literalPattern(const std::string& name);

/// True when unzip, given `pattern` as planUnzip writes it, matches the stored name `name`.
bool unzipMatches(const std::string& pattern, const std::string& name);

}  // namespace zip
