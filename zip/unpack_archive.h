// Unpacking a zip archive, or the members named, into the current directory of a file system:
// everything decided from the directory first (names, traversal, links, the limit), then each
// member extracted into a hidden scratch file, checked as it is written, and renamed over its
// file name only once whole. What the caller needs to trust the result comes back in a report,
// so that nothing is read a second time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "host/file.h"
#include "host/file_system.h"
#include "zip/codec.h"
#include "zip/extract.h"

namespace zip {

/// The scratch name of a member being extracted: this and six letters, hidden, and removed by
/// the clean-up of what killed runs left.
inline constexpr char kUnpackScratchPrefix[] = ".PKUNZIP-";

/// At most this many damaged members are passed over; one more stops the unpacking, so that
/// an archive of nothing but damaged members is given up within a bound.
inline constexpr size_t kMaxDamaged = 10;

/// What the unpacking is asked to do.
struct UnpackOptions {
  /// The members wanted, each by its stored name or its bare name in any letter case; empty:
  /// every member.
  std::span<const std::string> wanted = {};
  /// Most bytes the members to extract may state in all; more refuses the archive unread.
  uint64_t limit = UINT64_MAX;
  /// Each placed file takes its member's DOS time as local time.
  bool setTimes = true;
  /// The inflate stream's library.
  const Codec* codec = &zlibCodec();
  /// Unpacks members of the methods the module does not read; null: such members are
  /// damaged, named with their method.
  OtherUnpacker* other = nullptr;
  /// Called before each member; may throw (an interrupt) to stop the unpacking, which then
  /// removes its scratch file and lets the exception through.
  std::function<void()> beforeMember = nullptr;
};

/// A member placed whole at its file name.
struct UnpackedMember {
  std::string name;  ///< the file name in the current directory, as the directory spells it
  uint64_t size;     ///< its bytes, as written and checked
  uint32_t crc;      ///< their CRC-32, as written and checked
};

/// A member extracted but not placed: its file name was left as it was.
struct DamagedMember {
  std::string name;     ///< the stored name
  std::string problem;  ///< why, one line about "it" ("it fails its CRC check")
};

/// A member that is not extracted at all.
struct SkippedEntry {
  std::string name;    ///< the stored name
  const char* reason;  ///< "a symbolic link", "a hidden name", ...
  bool directory;      ///< a directory entry, which needs no warning
};

/// Why nothing at all was unpacked.
enum class UnpackRefusal {
  kNone,
  kNotAnArchive,  ///< not a zip archive, or its directory is damaged: `problem`
  kMissingName,   ///< a wanted name names no member that can be extracted: `refusedName`
  kEncrypted,     ///< a member to extract is encrypted: `refusedName`
  kOverLimit,     ///< the members to extract state `totalBytes` (UINT64_MAX: more than any)
};

/// What the unpacking did.
struct UnpackReport {
  UnpackRefusal refusal = UnpackRefusal::kNone;
  std::string refusedName;  ///< the wanted or stored name of kMissingName and kEncrypted
  uint64_t totalBytes = 0;  ///< the bytes the members to extract state, saturating
  std::string problem;      ///< kNotAnArchive's reason, or what stopped the unpacking midway
  std::vector<SkippedEntry> skipped;   ///< in directory order; also when refused
  std::vector<UnpackedMember> placed;  ///< in the order placed
  std::vector<DamagedMember> damaged;  ///< in the order met
  bool tooManyDamaged = false;         ///< stopped at the damaged member past kMaxDamaged
  /// Stopped midway by a failure of the files (a write, a rename, a read of the archive):
  /// `problem` says which; what was placed before stays placed.
  bool failed = false;
  /// True when every member to extract was placed.
  bool whole() const {
    return refusal == UnpackRefusal::kNone && damaged.empty() && !failed && !tooManyDamaged;
  }
};

/// Unpacks the archive `archive` reads (raw) into the current directory of `files`. Each
/// member to extract goes to its bare name (the stored name's last part: "../X", "/X" and
/// "C:\X" all to "X"), replacing what stands there (a link is replaced, not followed) under
/// the spelling the directory already has in another letter case; of members landing on one
/// name the last is kept. Directories, links, devices, hidden names and names without a file
/// name are skipped. Nothing is written when the unpacking is refused. No file is synced.
UnpackReport unpackArchive(host::FileSystem& files, host::InFile& archive,
                           const UnpackOptions& options);

}  // namespace zip
