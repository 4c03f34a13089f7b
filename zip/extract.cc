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

// Room for a local header's extra field in the read that takes it with the member's first
// bytes (Info-ZIP writes 28 bytes there).
constexpr size_t kExtraRoom = 64;

// Where the member's stored bytes begin, from its local header, and those of them that the
// read of the header took along into `in` (all of a small member's: one read each).
struct DataStart {
  uint64_t at;                 ///< offset of the stored bytes in the archive
  const unsigned char* ahead;  ///< the first of them, read already
  size_t aheadCount;
};

DataStart dataStart(host::InFile& archive, const ZipMember& m, const std::string& shown,
                    unsigned char* in) {
  constexpr size_t kHeader = sizeof(LocalHeader);
  const uint64_t length = archive.length();
  const uint64_t left = m.localHeaderAt > length ? 0 : length - m.localHeaderAt;
  const size_t want = static_cast<size_t>(
      std::min<uint64_t>({kPiece, left, kHeader + m.name.size() + kExtraRoom + m.packedSize}));
  if (want < kHeader || archive.readAt(m.localHeaderAt, in, want) != want ||
      std::memcmp(in, "PK\3\4", 4) != 0) {
    if (archive.failed()) throw Failure("cannot read the archive at " + shown);
    throw Failure(shown + " is damaged: its local header is missing");
  }
  const auto h = host::readRecord<LocalHeader>(in);
  const size_t headerLength = kHeader + le16(h.nameLength) + le16(h.extraLength);
  const uint64_t at = m.localHeaderAt + headerLength;
  if (at > length || m.packedSize > length - at)
    throw Failure(shown + " is damaged: it reaches past the end of the archive");
  const size_t ahead =
      want > headerLength
          ? static_cast<size_t>(std::min<uint64_t>(want - headerLength, m.packedSize))
          : 0;
  return {at, in + headerLength, ahead};
}

// Writes what was inflated or copied, counted against the stated size and taken into the CRC.
struct Sink {
  host::OutFile& out;
  const ZipMember& member;
  const std::string& shown;
  uint64_t written = 0;
  uint32_t crc = 0;

  void put(const unsigned char* data, size_t n) {
    if (n > member.size - written)
      throw Failure(shown + " holds more than the " + std::to_string(member.size) +
                    " bytes it states");
    written += n;
    crc = updateCrc32(crc, data, n);
    out.write(data, n);
    if (!out.ok()) throw Failure("cannot write " + shown);
  }
};

// What every member is checked for before a byte of it is read.
void checkKind(const ZipMember& member, const ExtractLimits& limits, const std::string& shown) {
  if (member.encrypted) throw Failure(shown + " is encrypted");
  if (member.kind != MemberKind::regularFile) throw Failure(shown + " is not a regular file");
  if (member.size > limits.maxSize)
    throw Failure(shown + " states " + std::to_string(member.size) + " bytes, over the limit of " +
                  std::to_string(limits.maxSize));
}

void checkWhole(const Sink& sink) {
  if (sink.written != sink.member.size)
    throw Failure(sink.shown + " holds " + std::to_string(sink.written) + " bytes, not the " +
                  std::to_string(sink.member.size) + " it states");
  if (sink.crc != sink.member.crc) throw Failure(sink.shown + " fails its CRC check");
}

}  // namespace

struct Extractor::Buffers {
  explicit Buffers(const Codec& c) : codec(c) {}
  const Codec& codec;
  std::unique_ptr<unsigned char[]> in{new unsigned char[kPiece]};
  std::unique_ptr<unsigned char[]> out{new unsigned char[kPiece]};
  std::unique_ptr<Inflater> inflater;  // made for the first deflated member
};

Extractor::Extractor(const Codec& codec) : buffers_(std::make_unique<Buffers>(codec)) {}

Extractor::~Extractor() = default;

void Extractor::extract(host::InFile& archive, const ZipMember& member, host::OutFile& out,
                        const ExtractLimits& limits) {
  const std::string shown = shownName(member.name);
  checkKind(member, limits, shown);
  if (member.method != kStored && member.method != kDeflated)
    throw Failure(shown + " is packed by method " + std::to_string(member.method) + " (" +
                  methodName(member.method) + "), which is not read here");
  if (member.method == kStored && member.packedSize != member.size)
    throw Failure(shown + " is damaged: its stored size is not its size");
  unsigned char* in = buffers_->in.get();
  const DataStart start = dataStart(archive, member, shown, in);
  uint64_t at = start.at + start.aheadCount;
  const uint64_t end = start.at + member.packedSize;
  Sink sink{out, member, shown};
  auto readPiece = [&](size_t want) {
    if (archive.readAt(at, in, want) != want) {
      if (archive.failed()) throw Failure("cannot read the archive at " + shown);
      throw Failure(shown + " is damaged: it reaches past the end of the archive");
    }
    at += want;
  };
  if (member.method == kStored) {
    sink.put(start.ahead, start.aheadCount);
    while (at < end) {
      const size_t want = static_cast<size_t>(std::min<uint64_t>(kPiece, end - at));
      readPiece(want);
      sink.put(in, want);
    }
  } else {
    unsigned char* inflated = buffers_->out.get();
    std::unique_ptr<Inflater>& inflater = buffers_->inflater;
    if (inflater)
      inflater->reset();
    else
      inflater = buffers_->codec.inflater();
    CodecBuffers b;
    b.in = start.ahead;
    b.inLeft = start.aheadCount;
    // A call that filled its room may hold more output without more input (the rest of a
    // long match): input is read only once a call left room unfilled.
    bool filled = false;
    for (InflateResult r = InflateResult::kMore; r != InflateResult::kEnd;) {
      if (b.inLeft == 0 && !filled) {
        if (at == end) throw Failure(shown + " is damaged: its deflate stream is cut short");
        const size_t want = static_cast<size_t>(std::min<uint64_t>(kPiece, end - at));
        readPiece(want);
        b.in = in;
        b.inLeft = want;
      }
      b.out = inflated;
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
      sink.put(inflated, made);
    }
  }
  checkWhole(sink);
}

void Extractor::extractWith(OtherUnpacker& other, const ZipMember& member, host::OutFile& out,
                            const ExtractLimits& limits) {
  const std::string shown = shownName(member.name);
  checkKind(member, limits, shown);
  other.start(member);
  try {
    Sink sink{out, member, shown};
    unsigned char* in = buffers_->in.get();
    for (size_t n; (n = other.read(in, kPiece)) > 0;) sink.put(in, n);
    other.finish();
    checkWhole(sink);
  } catch (...) {
    other.stop();
    throw;
  }
}

void extractMember(host::InFile& archive, const ZipMember& member, host::OutFile& out,
                   const ExtractLimits& limits, const Codec& codec) {
  Extractor(codec).extract(archive, member, out, limits);
}

const char* methodName(uint16_t method) {
  switch (method) {
    case 0:
      return "stored";
    case 1:
      return "shrink";
    case 2:
    case 3:
    case 4:
    case 5:
      return "reduce";
    case 6:
      return "implode";
    case 8:
      return "deflate";
    case 9:
      return "deflate64";
    case 12:
      return "bzip2";
    case 14:
      return "LZMA";
    case 93:
      return "zstd";
    case 95:
      return "xz";
    case 98:
      return "PPMd";
    default:
      return "unknown";
  }
}

}  // namespace zip
