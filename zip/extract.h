// Extracting one member of a zip archive into a file: inflated or copied a piece at a time,
// its CRC taken and its size counted as it is written, so that a damaged or lying member is
// caught without a second read, and never more than it states is written.
#pragma once

#include <cstdint>

#include "host/file.h"
#include "zip/codec.h"
#include "zip/zip_directory.h"

namespace zip {

/// Bounds against an archive that unpacks to far more than it holds.
struct ExtractLimits {
  uint64_t maxSize = UINT64_MAX;  ///< a member that states more bytes is refused unread
};

/// Extracts `member` (from the directory of the archive `archive` reads, raw) into `out`. No
/// byte past the size the directory states is written. Throws Failure, naming the member,
/// for one encrypted, not a regular file, of a method other than stored or deflate, over
/// `limits`, damaged, holding other bytes or another count than it states, or when a read
/// of the archive or a write of `out` fails; what was written is then the caller's to remove.
void extractMember(host::InFile& archive, const zip::ZipMember& member, host::OutFile& out,
                   const ExtractLimits& limits = {}, const Codec& codec = zlibCodec());

}  // namespace zip
