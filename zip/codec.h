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

/// A raw deflate stream (no zlib or gzip wrapper), one member at a time.
struct Deflater {
  virtual ~Deflater() = default;
  /// Starts a new stream, forgetting the last.
  virtual void reset() = 0;
  /// Compresses what `b` holds; with `finish`, also ends the stream. Gives true once the
  /// stream's last byte is written (only with `finish`); call again while room ran out.
  /// Throws zip::Failure when the library fails.
  virtual bool deflate(CodecBuffers& b, bool finish) = 0;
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

}  // namespace zip
