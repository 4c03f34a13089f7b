// A codec that fails the k-th deflate or inflate call as a library out of memory would, over
// the zip module's real one: the fault loop's stand-in for a failed deflate or inflate.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "zip/codec.h"
#include "zip/failure.h"

namespace kit_testing {

/// Counts the calls of every stream it makes and fails the one that brings the count to
/// `failAt` (0: none), on any thread.
class FaultyCodec final : public zip::Codec {
 public:
  explicit FaultyCodec(uint64_t failAt, const zip::Codec& real = zip::zlibCodec())
      : real_(real), failAt_(failAt) {}
  /// The calls so far.
  uint64_t calls() const { return calls_; }

  std::unique_ptr<zip::Deflater> deflater(int level) const override {
    return std::make_unique<Deflater>(*this, real_.deflater(level));
  }
  std::unique_ptr<zip::Inflater> inflater() const override {
    return std::make_unique<Inflater>(*this, real_.inflater());
  }

 private:
  void count(const char* what) const {
    if (++calls_ == failAt_) throw zip::Failure(std::string(what) + " failed (out of memory)");
  }
  struct Deflater final : zip::Deflater {
    Deflater(const FaultyCodec& c, std::unique_ptr<zip::Deflater> r)
        : codec(c), real(std::move(r)) {}
    void reset() override { real->reset(); }
    void setDictionary(const unsigned char* data, size_t n) override {
      real->setDictionary(data, n);
    }
    bool deflate(zip::CodecBuffers& b, zip::Flush flush) override {
      codec.count("deflate");
      return real->deflate(b, flush);
    }
    const FaultyCodec& codec;
    std::unique_ptr<zip::Deflater> real;
  };
  struct Inflater final : zip::Inflater {
    Inflater(const FaultyCodec& c, std::unique_ptr<zip::Inflater> r)
        : codec(c), real(std::move(r)) {}
    void reset() override { real->reset(); }
    zip::InflateResult inflate(zip::CodecBuffers& b) override {
      codec.count("inflate");
      return real->inflate(b);
    }
    const FaultyCodec& codec;
    std::unique_ptr<zip::Inflater> real;
  };

  const zip::Codec& real_;
  const uint64_t failAt_;
  mutable std::atomic<uint64_t> calls_{0};
};

}  // namespace kit_testing
