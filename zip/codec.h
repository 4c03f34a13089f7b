// The deflate and inflate streams the zip module compresses with, behind one small interface,
// so that another library can stand beside the system's zlib.
#pragma once

#include <cstddef>
#include <memory>

namespace zip {

/// The input a stream takes and the room it writes into; a call moves both on.
struct CodecBuffers {
  const unsigned char* in = nullptr;  ///< bytes not yet taken
  size_t inLeft = 0;                  ///< count of them
  unsigned char* out = nullptr;       ///< room not yet written
  size_t outLeft = 0;                 ///< count of it
};

/// How far a deflate call brings out what it was given.
enum class Flush {
  kNone,    ///< as the stream sees fit
  kSync,    ///< all of it, ending on a byte boundary, the stream still open
  kFinish,  ///< all of it, and the stream's end
};

/// A raw deflate stream (no zlib or gzip wrapper), one member or piece at a time.
struct Deflater {
  virtual ~Deflater() = default;
  /// Starts a new stream, forgetting the last.
  virtual void reset() = 0;
  /// Gives a new stream the bytes that stand before its first ones (at most 32 KiB count),
  /// for its matches to refer to.
  virtual void setDictionary(const unsigned char* data, size_t n) = 0;
  /// Compresses what `b` holds. Gives true once `flush` is done (never for kNone): call
  /// again while room ran out. Throws zip::Failure when the library fails.
  virtual bool deflate(CodecBuffers& b, Flush flush) = 0;
};

/// What one inflate call came to.
enum class InflateResult {
  kMore,     ///< the stream goes on: give more input or more room
  kEnd,      ///< the stream's end was read
  kDamaged,  ///< the bytes are no deflate stream
};

/// A raw inflate stream, one member at a time.
struct Inflater {
  virtual ~Inflater() = default;
  /// Starts a new stream, forgetting the last.
  virtual void reset() = 0;
  /// Inflates what `b` holds into its room. Throws zip::Failure when the library fails
  /// other than on the bytes (its memory).
  virtual InflateResult inflate(CodecBuffers& b) = 0;
};

/// Makes the streams of one library.
struct Codec {
  virtual ~Codec() = default;
  /// A deflate stream at `level` (1 fastest to 9 smallest; 6 is zip's own default).
  virtual std::unique_ptr<Deflater> deflater(int level) const = 0;
  /// An inflate stream.
  virtual std::unique_ptr<Inflater> inflater() const = 0;
};

/// The streams of the system's zlib.
const Codec& zlibCodec();

/// The fastest streams of this build: zlib's deflate (the same bytes on every build), and
/// ISA-L's inflate where the kit is built with it, else zlib's.
const Codec& fastCodec();

}  // namespace zip
