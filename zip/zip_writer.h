// Writes a zip archive that any DOS or modern unzip reads: version needed 2.0, each member
// deflated (in pieces, see piece_deflate.h) or, when deflate does not make it smaller, stored; its
// sizes and CRC patched into its local header once its bytes are written (no data descriptors); no
// zip64 but the end records that count more than 65,535 members, so a member or an archive past
// 4 GB is refused.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "host/file.h"
#include "zip/codec.h"
#include "zip/piece_deflate.h"
#include "zip/zip_directory.h"
#include "zip/zip_records.h"

namespace zip {

/// A member's facts as the archive states them, besides its bytes.
struct NewMember {
  std::string_view name;  ///< stored as given
  uint16_t dosTime = 0;   ///< modification time, DOS format
  uint16_t dosDate = 0;   ///< modification date, DOS format
};

/// What the writer stated of the last member it wrote.
struct WrittenMember {
  uint64_t size = 0;        ///< bytes read from the member's input
  uint64_t packedSize = 0;  ///< bytes stored
  uint32_t crc = 0;         ///< CRC-32 of the bytes read
  uint16_t method = 0;      ///< 0 stored, 8 deflated
};

/// Writes members one after another into an archive, then its central directory.
class ZipWriter {
 public:
  /// Writes into `out`, raw and made with create() (the headers are patched), from its start,
  /// deflating at `level` on up to `threads` threads; the archive's bytes are the same for
  /// every count of threads.
  ZipWriter(host::OutFile& out, const Codec& codec = zlibCodec(), int level = 6,
            unsigned threads = 1);
  ~ZipWriter();
  ZipWriter(const ZipWriter&) = delete;
  ZipWriter& operator=(const ZipWriter&) = delete;

  /// Writes one member whose bytes `in` (raw, from its start) reads to its end, a piece at a
  /// time; a stored member is read a second time, by offset. Throws Failure when the input
  /// cannot be read or changed between the reads, a limit is passed, or `out` failed; the
  /// archive is then unfinished, for the caller to remove.
  const WrittenMember& add(const NewMember& member, host::InFile& in);
  /// Copies the member `member` of the archive `archive` (raw mode) reads as it stands there:
  /// its local header, name, extra field, stored bytes and data descriptor, unread and not
  /// deflated again; its central header is made from `member`. Throws Failure when the member
  /// does not lie whole in the archive, is over the limits, or `out` failed.
  void copy(const ZipMember& member, host::InFile& archive);
  /// Writes the central directory and the end record; `out` is then the caller's to close.
  void finish();

 private:
  void storeMember(host::InFile& in, std::string_view name);
  void count(std::string_view name, uint64_t n);
  void checkOut(std::string_view name);
  void addCentral(const CentralHeader& central, std::string_view name);

  host::OutFile& out_;
  PieceDeflate pieces_;
  std::unique_ptr<unsigned char[]> in_;  // a piece of a stored member
  std::string directory_;                // the central headers so far
  uint64_t members_ = 0;
  WrittenMember last_;
};

}  // namespace zip
