/*
 * Puts zlib's raw deflate and inflate behind the Deflater and Inflater interfaces. Each
 * compressing or inflating call loads the caller's buffers into the z_stream, runs zlib once and
 * stores back how far it got, so the caller repeats the call until the result says it is done.
 * Invalid deflate data is reported as kDamaged, while running out of memory is thrown as Failure.
 */
#include <zlib.h>

#include <climits>
#include <string>

#include "zip/codec.h"
#include "zip/failure.h"

namespace zip {

namespace {

// zlib counts in uInt; a call is handed at most that much and the rest goes on the next.
uInt clampCount(size_t n) {
  return n > UINT_MAX ? UINT_MAX : static_cast<uInt>(n);
}

void load(z_stream& z, const CodecBuffers& b) {
  z.next_in = const_cast<Bytef*>(b.in);
  z.avail_in = clampCount(b.inLeft);
  z.next_out = b.out;
  z.avail_out = clampCount(b.outLeft);
}

void store(const z_stream& z, CodecBuffers& b) {
  // Measured by the pointers, as the counts may have been clamped: of 5000000000 bytes at most
  // 4294967295 are offered, and the rest must stay in inLeft.
  size_t taken = static_cast<size_t>(z.next_in - b.in);
  size_t written = static_cast<size_t>(z.next_out - b.out);
  b.in += taken;
  b.inLeft -= taken;
  b.out += written;
  b.outLeft -= written;
}

class ZlibDeflater final : public Deflater {
 public:
  explicit ZlibDeflater(int level) {
    // Negative window bits: raw deflate, as zip stores it. Memory level 8 is zlib's default.
    if (deflateInit2(&z_, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
      throw Failure("cannot start zlib's deflate (out of memory)");
  }
  ~ZlibDeflater() override { deflateEnd(&z_); }
  void reset() override { deflateReset(&z_); }
  void setDictionary(const unsigned char* data, size_t n) override {
    if (deflateSetDictionary(&z_, data, clampCount(n)) != Z_OK)
      throw Failure("zlib's deflate refused its dictionary");
  }
  bool deflate(CodecBuffers& b, Flush flush) override {
    const int how = flush == Flush::kFinish ? Z_FINISH
                    : flush == Flush::kSync ? Z_SYNC_FLUSH
                                            : Z_NO_FLUSH;
    load(z_, b);
    const int rc = ::deflate(&z_, how);
    // Asked of zlib's own count: when the room was clamped, b.outLeft stays above 0 even though
    // zlib filled all it was given and may hold more.
    const bool roomLeft = z_.avail_out > 0;
    store(z_, b);
    if (rc == Z_STREAM_END) return true;
    // Z_BUF_ERROR means that this call could make no progress; one with more input or room can go
    // on.
    if (rc != Z_OK && rc != Z_BUF_ERROR) throw Failure("zlib's deflate failed");
    // A sync flush is done once a call took all the input and left room unfilled.
    return flush == Flush::kSync && b.inLeft == 0 && roomLeft;
  }

 private:
  // Zeroed so that zlib takes its default allocator. zlib's state points back to this struct, so
  // the object must stay where it was made.
  z_stream z_{};
};

class ZlibInflater final : public Inflater {
 public:
  ZlibInflater() {
    if (inflateInit2(&z_, -MAX_WBITS) != Z_OK)
      throw Failure("cannot start zlib's inflate (out of memory)");
  }
  ~ZlibInflater() override { inflateEnd(&z_); }
  void reset() override { inflateReset(&z_); }
  InflateResult inflate(CodecBuffers& b) override {
    load(z_, b);
    int rc = ::inflate(&z_, Z_NO_FLUSH);
    // Stored before the result is looked at, so at kEnd b.in stands just past the stream's last
    // byte.
    store(z_, b);
    switch (rc) {
      case Z_STREAM_END:
        return InflateResult::kEnd;
      case Z_OK:
      case Z_BUF_ERROR:
        return InflateResult::kMore;
      case Z_DATA_ERROR:
      case Z_NEED_DICT:
        return InflateResult::kDamaged;
      default:
        throw Failure("zlib's inflate failed (out of memory)");
    }
  }

 private:
  z_stream z_{};
};

struct ZlibCodec final : Codec {
  std::unique_ptr<Deflater> deflater(int level) const override {
    return std::make_unique<ZlibDeflater>(level);
  }
  std::unique_ptr<Inflater> inflater() const override { return std::make_unique<ZlibInflater>(); }
};

}  // namespace

const Codec& zlibCodec() {
  static const ZlibCodec codec;
  return codec;
}

}  // namespace zip
