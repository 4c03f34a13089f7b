#include "zip/zip_writer.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "zip/crc32.h"
#include "zip/failure.h"
#include "zip/zip_records.h"

namespace zip {

namespace {

constexpr size_t kPiece = 64 * 1024;
constexpr uint64_t kMax32 = 0xFFFFFFFF;
constexpr uint64_t kMaxMembers = 0xFFFF;
constexpr uint16_t kVersion = 20;  // 2.0: deflate; made on MS-DOS (high byte 0)
constexpr uint16_t kStored = 0, kDeflated = 8;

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

ZipWriter::~ZipWriter() = default;

const WrittenMember& ZipWriter::add(const NewMember& member, host::InFile& in) {
  if (member.name.empty() || member.name.size() > 0xFFFF)
    throw Failure("a member's name must be 1 to 65,535 bytes long");
  // An unzip takes a name ending in a slash for a directory's and drops the bytes.
  if (member.name.back() == '/' || member.name.back() == '\\')
    throw Failure(shownName(member.name) + " ends in a slash, as only a directory's name does");
  if (members_ == kMaxMembers)
    throw Failure("more than 65,535 members: a zip archive without zip64 cannot hold them");
  // A member that already says it is too long is refused unread; one that grows while it
  // is read is caught by the count.
  if (in.length() > kMax32) count(member.name, SIZE_MAX);
  const uint64_t headerAt = out_.length();
  if (headerAt > kMax32)
    throw Failure("the archive is over 4 GB before " + shownName(member.name) +
                  ": zip64 is not written");
  last_ = WrittenMember{0, 0, 0, kDeflated};
  zip::LocalHeader local{};
  std::memcpy(local.signature, "PK\3\4", 4);
  fill(local, member, last_);
  out_.write(&local, sizeof local);
  out_.write(member.name.data(), member.name.size());
  const uint64_t dataAt = out_.length();
  try {
    pieces_.run(in, out_, [&](const unsigned char* data, size_t n) {
      count(member.name, n);
      last_.crc = zip::updateCrc32(last_.crc, data, n);
    });
  } catch (const Failure&) {
    if (in.failed()) throw Failure("cannot read " + shownName(member.name));
    throw;
  }
  checkOut(member.name);
  last_.packedSize = out_.length() - dataAt;
  // Deflate that does not shrink a member (an empty one, one already packed) stores it.
  if (last_.packedSize >= last_.size) {
    out_.truncate(dataAt);
    storeMember(in, member.name);
    last_.method = kStored;
    last_.packedSize = last_.size;
  }
  checkOut(member.name);
  fill(local, member, last_);
  out_.patch(headerAt, &local, sizeof local);

  zip::CentralHeader central{};
  std::memcpy(central.signature, "PK\1\2", 4);
  host::putLe16(central.madeBy, kVersion);
  fill(central, member, last_);
  host::putLe32(central.localHeaderAt, static_cast<uint32_t>(headerAt));
  const size_t at = directory_.size();
  directory_.resize(at + sizeof central);
  host::writeRecord(central, reinterpret_cast<unsigned char*>(&directory_[at]));
  directory_.append(member.name);
  ++members_;
  checkOut(member.name);
  return last_;
}

void ZipWriter::count(std::string_view name, uint64_t n) {
  if (n > kMax32 - last_.size)
    throw Failure(shownName(name) + " is over 4 GB, which a zip archive without zip64 cannot hold");
  last_.size += n;
}

void ZipWriter::checkOut(std::string_view name) {
  if (!out_.ok()) throw Failure("cannot write the archive at " + shownName(name));
}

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
  if (crc != last_.crc || in.readAt(last_.size, in_.get(), 1) != 0)
    throw Failure(shownName(name) + " changed while it was packed");
}

void ZipWriter::finish() {
  const uint64_t directoryAt = out_.length();
  if (directoryAt > kMax32 || directory_.size() > kMax32 - directoryAt)
    throw Failure("the archive is over 4 GB: zip64 is not written");
  out_.write(directory_.data(), directory_.size());
  zip::EndOfDirectory end{};
  std::memcpy(end.signature, "PK\5\6", 4);
  host::putLe16(end.entriesOnDisk, static_cast<uint16_t>(members_));
  host::putLe16(end.entries, static_cast<uint16_t>(members_));
  host::putLe32(end.directorySize, static_cast<uint32_t>(directory_.size()));
  host::putLe32(end.directoryAt, static_cast<uint32_t>(directoryAt));
  out_.write(&end, sizeof end);
  if (!out_.ok()) throw Failure("cannot write the archive's directory");
}

}  // namespace zip
