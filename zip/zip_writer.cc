/*
 * Builds an archive front to back in out_, while the central directory grows beside it in
 * directory_ until finish() writes it behind the last member. A member comes in through add(),
 * which deflates it and falls back to storing it, or through copy(), which takes it over from
 * another archive still packed. last_ carries the running size and CRC of the member being added,
 * and in_ is the one read buffer. Sizes and offsets are checked against 32 bits before they are
 * narrowed into the records. add() and copy() may be mixed, and finish() comes last, once.
 */
#include "zip/zip_writer.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "zip/crc32.h"
#include "zip/failure.h"
#include "zip/zip_records.h"

namespace zip {

namespace {

// The size of in_, and so the most that one read into it may ask for.
constexpr size_t kPiece = 64 * 1024;
constexpr uint64_t kMax32 = 0xFFFFFFFF;
constexpr uint64_t kMaxMembers16 = 0xFFFF;  // more take the zip64 end records
constexpr uint16_t kVersion = 20;           // 2.0: deflate; made on MS-DOS (high byte 0)
constexpr uint16_t kStored = 0, kDeflated = 8;

// Serves both header types, which name these fields alike. The narrowing loses nothing: count()
// holds size to 32 bits, packedSize is never above size once the method is settled, and add() has
// checked the name's length.
template <class Header>
void fill(Header& h, const NewMember& m, const WrittenMember& w) {
  host::putLe16(h.needed, kVersion);
  host::putLe16(h.flags, 0);
  host::putLe16(h.method, w.method);
  host::putLe16(h.dosTime, m.dosTime);
  host::putLe16(h.dosDate, m.dosDate);
  host::putLe32(h.crc, w.crc);
  host::putLe32(h.packedSize, static_cast<uint32_t>(w.packedSize));
  host::putLe32(h.size, static_cast<uint32_t>(w.size));
  host::putLe16(h.nameLength, static_cast<uint16_t>(m.name.size()));
  host::putLe16(h.extraLength, 0);
}

}  // namespace

ZipWriter::ZipWriter(host::OutFile& out, const Codec& codec, int level, unsigned threads)
    : out_(out), pieces_(codec, level, threads), in_(new unsigned char[kPiece]) {}

// Does not call finish(): a writer dropped before that leaves members in the output with no
// directory to find them by.
ZipWriter::~ZipWriter() = default;

// Writes a provisional local header, the packed bytes, then the final header over the first. `in`
// must be readable from its start again, for a member that ends up stored. The result refers to
// last_, which the next add() overwrites.
const WrittenMember& ZipWriter::add(const NewMember& member, host::InFile& in) {
  if (member.name.empty() || member.name.size() > 0xFFFF)
    throw Failure("a member's name must be 1 to 65,535 bytes long");
  // An unzip takes a name ending in a slash for a directory's and drops the bytes.
  if (member.name.back() == '/' || member.name.back() == '\\')
    throw Failure(shownName(member.name) + " ends in a slash, as only a directory's name does");
  // A member that already says it is too long is refused unread; one that grows while it
  // is read is caught by the count.
  if (in.length() > kMax32) count(member.name, SIZE_MAX);
  const uint64_t headerAt = out_.length();
  if (headerAt > kMax32)
    throw Failure("the archive is over 4 GB before " + shownName(member.name) +
                  ": zip64 is not written");
  // Reset before run(), whose callback adds to the size and continues the CRC from here.
  last_ = WrittenMember{0, 0, 0, kDeflated};
  zip::LocalHeader local{};
  std::memcpy(local.signature, "PK\3\4", 4);
  fill(local, member, last_);
  out_.write(&local, sizeof local);
  out_.write(member.name.data(), member.name.size());
  const uint64_t dataAt = out_.length();
  try {
    // The callback needs the unpacked bytes in file order, as each CRC starts from the one before.
    // Counting comes first, so a member that outgrows 32 bits stops at once.
    pieces_.run(in, out_, [&](const unsigned char* data, size_t n) {
      count(member.name, n);
      last_.crc = zip::updateCrc32(last_.crc, data, n);
    });
  } catch (const Failure& e) {
    const std::string shown = shownName(member.name);
    // The source and the output are asked first, so that a failed read or write is not reported as
    // a packing failure.
    if (in.failed()) throw Failure("cannot read " + shown);
    if (!out_.ok()) throw Failure("cannot write the archive at " + shown);
    // The library's own failure says nothing of the member it was packing.
    if (std::string_view(e.what()).find(shown) == std::string_view::npos)
      throw Failure("cannot pack " + shown + ": " + e.what());
    // A failure that already names the member, such as the one count() throws, goes on unchanged.
    throw;
  }
  checkOut(member.name);
  last_.packedSize = out_.length() - dataAt;
  // Deflate that does not shrink a member (an empty one, one already packed) stores it.
  if (last_.packedSize >= last_.size) {
    // Drops the deflated bytes but keeps the header and name, then fills the same place from a
    // second read. An empty member always comes this way, as its packed size cannot be below 0.
    out_.truncate(dataAt);
    storeMember(in, member.name);
    last_.method = kStored;
    last_.packedSize = last_.size;
  }
  checkOut(member.name);
  fill(local, member, last_);
  // Same size as the provisional header, so the name behind it stays untouched. Patching here is
  // why the flags can be 0 and no data descriptor is needed.
  out_.patch(headerAt, &local, sizeof local);

  zip::CentralHeader central{};
  std::memcpy(central.signature, "PK\1\2", 4);
  host::putLe16(central.madeBy, kVersion);
  fill(central, member, last_);
  host::putLe32(central.localHeaderAt, static_cast<uint32_t>(headerAt));
  // A member is listed only once its bytes and header are in place; one that failed earlier stays
  // out of the directory.
  addCentral(central, member.name);
  checkOut(member.name);
  return last_;
}

// Appends the header and then the name, whose length the header must already state: for ONE.NDX,
// 46 + 7 = 53 bytes. members_ rises with each entry, as finish() writes it as the count.
void ZipWriter::addCentral(const CentralHeader& central, std::string_view name) {
  const size_t at = directory_.size();
  directory_.resize(at + sizeof central);
  host::writeRecord(central, reinterpret_cast<unsigned char*>(&directory_[at]));
  directory_.append(name);
  ++members_;
}

// Takes the local header, name, extra field, packed bytes and data descriptor over unchanged,
// without inflating or checking the CRC. The central header is made anew; its extra field and
// comment are not carried over.
void ZipWriter::copy(const ZipMember& member, host::InFile& archive) {
  const std::string shown = shownName(member.name);
  if (member.name.empty() || member.name.size() > 0xFFFF)
    throw Failure("a member's name must be 1 to 65,535 bytes long");
  if (member.size > kMax32 || member.packedSize > kMax32)
    throw Failure(shown + " is over 4 GB, which a zip archive without zip64 cannot hold");
  const uint64_t headerAt = out_.length();
  if (headerAt > kMax32)
    throw Failure("the archive is over 4 GB before " + shown + ": zip64 is not written");
  // Where the member's bytes end in the archive, all checked against its length before a
  // byte is copied: a damaged directory cannot make the copy read past the archive.
  unsigned char fixed[sizeof(LocalHeader)];
  const uint64_t length = archive.length();
  // Compares by subtraction, since adding 30 to an offset near the top of 64 bits would wrap; the
  // first test keeps the subtraction from going below 0.
  if (member.localHeaderAt > length || length - member.localHeaderAt < sizeof fixed ||
      archive.readAt(member.localHeaderAt, fixed, sizeof fixed) != sizeof fixed ||
      std::memcmp(fixed, "PK\3\4", 4) != 0) {
    if (archive.failed()) throw Failure("cannot read the archive at " + shown);
    throw Failure(shown + " is damaged: its local header is missing");
  }
  const auto local = host::readRecord<LocalHeader>(fixed);
  // Name and extra lengths come from the local header, as its extra field may differ from the
  // central one. With the header at 0, a 7-byte name, no extra field and 100 packed bytes, the
  // data starts at 37 and ends at 137.
  const uint64_t extraAt = member.localHeaderAt + sizeof fixed + le16(local.nameLength);
  const uint64_t dataAt = extraAt + le16(local.extraLength);
  uint64_t end = dataAt + member.packedSize;
  // A data descriptor follows the bytes: its signature is optional, and its sizes are eight
  // bytes each where the local header has a zip64 field.
  if (le16(local.flags) & 8) {
    bool zip64 = false;
    unsigned char extra[4];
    // Each extra field is a 2-byte id and a 2-byte length, then that many bytes, so one of length
    // 16 moves `at` by 20. Id 1 is the zip64 field.
    for (uint64_t at = extraAt; at + 4 <= dataAt && at + 4 <= length; at += 4 + le16(extra + 2)) {
      if (archive.readAt(at, extra, 4) != 4) break;
      if (le16(extra) == 1) zip64 = true;
    }
    unsigned char signature[4] = {};
    // A short read leaves zeros that do not match the signature; the test of `end` below then
    // deals with an archive that stops here.
    archive.readAt(end, signature, 4);
    // A CRC of 4 bytes and two sizes of 4 or 8 each: 12 or 20, and 16 or 24 with the signature.
    end += (std::memcmp(signature, "PK\7\b", 4) == 0 ? 4 : 0) + (zip64 ? 20 : 12);
  }
  if (end > length) throw Failure(shown + " is damaged: it reaches past the end of the archive");
  for (uint64_t at = member.localHeaderAt; at < end;) {
    // 150000 bytes go over as 65536, 65536 and 18928.
    const size_t want = static_cast<size_t>(std::min<uint64_t>(kPiece, end - at));
    if (archive.readAt(at, in_.get(), want) != want) {
      if (archive.failed()) throw Failure("cannot read the archive at " + shown);
      throw Failure(shown + " is damaged: it reaches past the end of the archive");
    }
    out_.write(in_.get(), want);
    at += want;
  }
  checkOut(member.name);

  CentralHeader central{};
  std::memcpy(central.signature, "PK\1\2", 4);
  // Kept from the source because its high byte names the host system by which externalAttrs is to
  // be read.
  host::putLe16(central.madeBy, member.madeBy);
  std::memcpy(central.needed, local.needed, sizeof central.needed);
  // Must agree with the local header copied above, bit 3 included, which announces the data
  // descriptor.
  host::putLe16(central.flags, member.flags);
  host::putLe16(central.method, member.method);
  host::putLe16(central.dosTime, member.dosTime);
  host::putLe16(central.dosDate, member.dosDate);
  host::putLe32(central.crc, member.crc);
  host::putLe32(central.packedSize, static_cast<uint32_t>(member.packedSize));
  host::putLe32(central.size, static_cast<uint32_t>(member.size));
  host::putLe16(central.nameLength, static_cast<uint16_t>(member.name.size()));
  host::putLe32(central.externalAttrs, member.externalAttrs);
  // The member's place in this archive, not the one it had in the source.
  host::putLe32(central.localHeaderAt, static_cast<uint32_t>(headerAt));
  addCentral(central, member.name);
}

// Compares with the room left, so the sum cannot overflow: at 4294967000 bytes, 295 more are taken
// and 296 refused.
void ZipWriter::count(std::string_view name, uint64_t n) {
  if (n > kMax32 - last_.size)
    throw Failure(shownName(name) + " is over 4 GB, which a zip archive without zip64 cannot hold");
  last_.size += n;
}

// The write calls do not look at their own outcome; it is asked for here, before a member is
// listed or its header patched.
void ZipWriter::checkOut(std::string_view name) {
  if (!out_.ok()) throw Failure("cannot write the archive at " + shownName(name));
}

// Reads again exactly the bytes counted in the first pass. They are written before the CRC is
// known, so on a mismatch they stay in the output, but the member is never listed.
void ZipWriter::storeMember(host::InFile& in, std::string_view name) {
  uint32_t crc = 0;
  for (uint64_t at = 0; at < last_.size;) {
    const size_t want = static_cast<size_t>(std::min<uint64_t>(kPiece, last_.size - at));
    const size_t n = in.readAt(at, in_.get(), want);
    if (n != want) {
      if (in.failed()) throw Failure("cannot read " + shownName(name));
      throw Failure(shownName(name) + " changed while it was packed");
    }
    crc = zip::updateCrc32(crc, in_.get(), n);
    out_.write(in_.get(), n);
    at += n;
  }
  // One read just past the counted size must return nothing, which catches a source that only grew
  // and whose CRC still matches.
  if (crc != last_.crc || in.readAt(last_.size, in_.get(), 1) != 0)
    throw Failure(shownName(name) + " changed while it was packed");
}

void ZipWriter::finish() {
  const uint64_t directoryAt = out_.length();
  // The first test makes sure the subtraction in the second cannot wrap.
  if (directoryAt > kMax32 || directory_.size() > kMax32 - directoryAt)
    throw Failure("the archive is over 4 GB: zip64 is not written");
  out_.write(directory_.data(), directory_.size());
  // More members than the end record counts: the zip64 end record and its locator count them,
  // and the end record says so by its saturated counts. Nothing else of zip64 is written.
  if (members_ > kMaxMembers16) {
    const uint64_t zip64At = out_.length();
    Zip64EndOfDirectory end64{};
    std::memcpy(end64.signature, "PK\6\6", 4);
    // The field leaves out the signature and itself: 56 - 12 = 44.
    host::putLe64(end64.recordSize, sizeof end64 - 12);
    // Version 4.5, the first with zip64.
    host::putLe16(end64.madeBy, 45);
    host::putLe16(end64.needed, 45);
    host::putLe64(end64.entriesOnDisk, members_);
    host::putLe64(end64.entries, members_);
    host::putLe64(end64.directorySize, directory_.size());
    host::putLe64(end64.directoryAt, directoryAt);
    out_.write(&end64, sizeof end64);
    Zip64Locator locator{};
    std::memcpy(locator.signature, "PK\6\7", 4);
    host::putLe64(locator.endAt, zip64At);
    host::putLe32(locator.disks, 1);
    out_.write(&locator, sizeof locator);
  }
  // Saturates: 70000 members give 65535 here and their true count in the zip64 record. The
  // directory's size and offset below are real in both cases.
  const uint16_t counted = static_cast<uint16_t>(std::min(members_, kMaxMembers16));
  EndOfDirectory end{};
  std::memcpy(end.signature, "PK\5\6", 4);
  host::putLe16(end.entriesOnDisk, counted);
  host::putLe16(end.entries, counted);
  host::putLe32(end.directorySize, static_cast<uint32_t>(directory_.size()));
  host::putLe32(end.directoryAt, static_cast<uint32_t>(directoryAt));
  out_.write(&end, sizeof end);
  // Covers all the writes above. The caller still has to close the output and look at the result.
  if (!out_.ok()) throw Failure("cannot write the archive's directory");
}

}  // namespace zip
