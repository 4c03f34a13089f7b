#include "zip/extract.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "zip/crc32.h"
#include "zip/failure.h"
#include "zip/zip_records.h"

namespace zip {

namespace {

constexpr size_t kPiece = 64 * 1024;
constexpr uint16_t kStored = 0, kDeflated = 8;

// Where the member's stored bytes begin, from its local header; they must lie in the archive.
uint64_t dataStart(host::InFile& archive, const zip::ZipMember& m, const std::string& shown) {
  unsigned char bytes[sizeof(zip::LocalHeader)];
  const uint64_t length = archive.length();
  if (m.localHeaderAt > length || length - m.localHeaderAt < sizeof bytes ||
      archive.readAt(m.localHeaderAt, bytes, sizeof bytes) != sizeof bytes ||
      std::memcmp(bytes, "PK\3\4", 4) != 0) {
    if (archive.failed()) throw Failure("cannot read the archive at " + shown);
    throw Failure(shown + " is damaged: its local header is missing");
  }
  const auto h = host::readRecord<zip::LocalHeader>(bytes);
  const uint64_t at =
      m.localHeaderAt + sizeof bytes + zip::le16(h.nameLength) + zip::le16(h.extraLength);
  if (at > length || m.packedSize > length - at)
    throw Failure(shown + " is damaged: it reaches past the end of the archive");
  return at;
}

// Writes what was inflated or copied, counted against the stated size and taken into the CRC.
struct Sink {
  host::OutFile& out;
  const zip::ZipMember& member;
  const std::string& shown;
  uint64_t written = 0;
  uint32_t crc = 0;

  void put(const unsigned char* data, size_t n) {
    if (n > member.size - written)
      throw Failure(shown + " holds more than the " + std::to_string(member.size) +
                    " bytes it states");
    written += n;
    crc = zip::updateCrc32(crc, data, n);
    out.write(data, n);
    if (!out.ok()) throw Failure("cannot write " + shown);
  }
};

}  // namespace

void extractMember(host::InFile& archive, const zip::ZipMember& member, host::OutFile& out,
                   const ExtractLimits& limits, const Codec& codec) {
  const std::string shown = shownName(member.name);
  if (member.encrypted) throw Failure(shown + " is encrypted");
  if (member.kind != zip::MemberKind::regularFile) throw Failure(shown + " is not a regular file");
  if (member.method != kStored && member.method != kDeflated)
    throw Failure(shown + " is packed by method " + std::to_string(member.method) +
                  ", which is not read here");
  if (member.size > limits.maxSize)
    throw Failure(shown + " states " + std::to_string(member.size) + " bytes, over the limit of " +
                  std::to_string(limits.maxSize));
  if (member.method == kStored && member.packedSize != member.size)
    throw Failure(shown + " is damaged: its stored size is not its size");
  uint64_t at = dataStart(archive, member, shown);
  const uint64_t end = at + member.packedSize;

  std::unique_ptr<unsigned char[]> in(new unsigned char[kPiece]);
  Sink sink{out, member, shown};
  auto readPiece = [&](size_t want) {
    if (archive.readAt(at, in.get(), want) != want) {
      if (archive.failed()) throw Failure("cannot read the archive at " + shown);
      throw Failure(shown + " is damaged: it reaches past the end of the archive");
    }
    at += want;
  };
  if (member.method == kStored) {
    while (at < end) {
      const size_t want = static_cast<size_t>(std::min<uint64_t>(kPiece, end - at));
      readPiece(want);
      sink.put(in.get(), want);
    }
  } else {
    std::unique_ptr<unsigned char[]> inflated(new unsigned char[kPiece]);
    std::unique_ptr<Inflater> inflater = codec.inflater();
    CodecBuffers b;
    // A call that filled its room may hold more output without more input (the rest of a
    // long match): input is read only once a call left room unfilled.
    bool filled = false;
    for (InflateResult r = InflateResult::kMore; r != InflateResult::kEnd;) {
      if (b.inLeft == 0 && !filled) {
        if (at == end) throw Failure(shown + " is damaged: its deflate stream is cut short");
        const size_t want = static_cast<size_t>(std::min<uint64_t>(kPiece, end - at));
        readPiece(want);
        b.in = in.get();
        b.inLeft = want;
      }
      b.out = inflated.get();
      b.outLeft = kPiece;
      const size_t before = b.inLeft;
      r = inflater->inflate(b);
      if (r == InflateResult::kDamaged)
        throw Failure(shown + " is damaged: its deflate stream is not valid");
      const size_t made = kPiece - b.outLeft;
      filled = b.outLeft == 0;
      // A call that was given input and room and took and made nothing would never end.
      if (r == InflateResult::kMore && made == 0 && b.inLeft == before && before > 0)
        throw Failure(shown + " is damaged: its deflate stream is not valid");
      sink.put(inflated.get(), made);
    }
  }
  if (sink.written != member.size)
    throw Failure(shown + " holds " + std::to_string(sink.written) + " bytes, not the " +
                  std::to_string(member.size) + " it states");
  if (sink.crc != member.crc) throw Failure(shown + " fails its CRC check");
}

}  // namespace zip
