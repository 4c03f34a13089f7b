// Extracting one member of a zip archive into a file: inflated or copied a piece at a time,
// its CRC taken and its size counted as it is written, so that a damaged or lying member is
// caught without a second read, and never more than it states is written.
#pragma once

#include <cstdint>
#include <memory>

#include "host/file.h"
#include "zip/codec.h"
#include "zip/zip_directory.h"

namespace zip {

/// Bounds against an archive that unpacks to far more than it holds.
struct ExtractLimits {
  uint64_t maxSize = UINT64_MAX;  ///< a member that states more bytes is refused unread
};

/// The bytes of a member packed by a method this module does not read (shrink, reduce,
/// implode, bzip2, ...), from an unpacker outside it.
struct OtherUnpacker {
  virtual ~OtherUnpacker() = default;
  /// Starts on the bytes of `member`; throws Failure when it cannot.
  virtual void start(const zip::ZipMember& member) = 0;
  /// Reads up to `n` of its bytes; 0 at their end. Throws Failure when the unpacker fails.
  virtual size_t read(unsigned char* into, size_t n) = 0;
  /// After the end was read: throws Failure when the unpacker says it failed.
  virtual void finish() = 0;
  /// Ends the unpacker before the end of the bytes, which are not wanted.
  virtual void stop() = 0;
};

/// Extracts members one after another, with its buffers and inflate stream made once.
class Extractor {
 public:
  explicit Extractor(const Codec& codec = zlibCodec());
  ~Extractor();
  Extractor(const Extractor&) = delete;
  Extractor& operator=(const Extractor&) = delete;

  /// Extracts `member` (from the directory of the archive `archive` reads, raw) into `out`. No
  /// byte past the size the directory states is written. Throws Failure, naming the member,
  /// for one encrypted, not a regular file, of a method other than stored or deflate, over
  /// `limits`, damaged, holding other bytes or another count than it states, or when a read
  /// of the archive (archive.failed()) or a write of `out` (!out.ok()) fails; what was
  /// written is then the caller's to remove.
  void extract(host::InFile& archive, const zip::ZipMember& member, host::OutFile& out,
               const ExtractLimits& limits = {});
  /// Extracts `member` as extract() does, its bytes from `other` (of any method), checked
  /// against the stated size and CRC as they are written; `other` is stopped on a failure.
  void extractWith(OtherUnpacker& other, const zip::ZipMember& member, host::OutFile& out,
                   const ExtractLimits& limits = {});

 private:
  struct Buffers;
  std::unique_ptr<Buffers> buffers_;
};

/// Extracts one member, as Extractor::extract does.
void extractMember(host::InFile& archive, const zip::ZipMember& member, host::OutFile& out,
                   const ExtractLimits& limits = {}, const Codec& codec = zlibCodec());

/// The name of zip compression method `method` ("implode", "bzip2"), or "unknown".
const char* methodName(uint16_t method);

}  // namespace zip
