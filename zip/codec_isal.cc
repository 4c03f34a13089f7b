// The codec of a build with ISA-L: zlib's deflate, so that a packet's bytes are the same on
// every build, and ISA-L's inflate, which reads a member in about two thirds of zlib's time.
#include <isa-l/igzip_lib.h>

#include <climits>
#include <memory>

#include "zip/codec.h"
#include "zip/failure.h"

namespace zip {

namespace {

class IsalInflater final : public Inflater {
 public:
  IsalInflater() : state_(std::make_unique<inflate_state>()) { isal_inflate_init(state_.get()); }
  void reset() override { isal_inflate_reset(state_.get()); }
  InflateResult inflate(CodecBuffers& b) override {
    inflate_state& s = *state_;
    // ISA-L counts in 32 bits; a call is handed at most that much and the rest goes on the next.
    s.next_in = const_cast<uint8_t*>(b.in);
    s.avail_in = b.inLeft > UINT_MAX ? UINT_MAX : static_cast<uint32_t>(b.inLeft);
    s.next_out = b.out;
    s.avail_out = b.outLeft > UINT_MAX ? UINT_MAX : static_cast<uint32_t>(b.outLeft);
    s.crc_flag = ISAL_DEFLATE;
    const int rc = isal_inflate(&s);
    const size_t taken = static_cast<size_t>(s.next_in - b.in);
    const size_t written = static_cast<size_t>(s.next_out - b.out);
    b.in += taken;
    b.inLeft -= taken;
    b.out += written;
    b.outLeft -= written;
    if (rc < 0) return InflateResult::kDamaged;
    return s.block_state == ISAL_BLOCK_FINISH ? InflateResult::kEnd : InflateResult::kMore;
  }

 private:
  std::unique_ptr<inflate_state> state_;  // some 40 KB
};

struct FastCodec final : Codec {
  std::unique_ptr<Deflater> deflater(int level) const override {
    return zlibCodec().deflater(level);
  }
  std::unique_ptr<Inflater> inflater() const override { return std::make_unique<IsalInflater>(); }
};

}  // namespace

const Codec& fastCodec() {
  static const FastCodec codec;
  return codec;
}

}  // namespace zip
