#include "zip/crc32.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

namespace zip {
namespace {

uint32_t crcOf(const char* text) {
  return updateCrc32(0, reinterpret_cast<const unsigned char*>(text), std::strlen(text));
}

TEST(Crc32, KnownValues) {
  EXPECT_EQ(crcOf(""), 0u);
  EXPECT_EQ(crcOf("123456789"), 0xCBF43926u);
  EXPECT_EQ(crcOf("The quick brown fox jumps over the lazy dog"), 0x414FA339u);
  // Long enough for the folding: 1000 copies of "123456789" against the tables, and 256
  // zero bytes, whose value is known on its own.
  std::string repeated;
  for (int i = 0; i < 1000; ++i) repeated += "123456789";
  const auto* bytes = reinterpret_cast<const unsigned char*>(repeated.data());
  EXPECT_EQ(updateCrc32(0, bytes, repeated.size()), updateCrc32Plain(0, bytes, repeated.size()));
  std::vector<unsigned char> zeros(256, 0);
  EXPECT_EQ(updateCrc32(0, zeros.data(), zeros.size()), 0x0D968558u);
  std::vector<unsigned char> ones(256, 0xFF);
  EXPECT_EQ(updateCrc32(0, ones.data(), ones.size()), updateCrc32Plain(0, ones.data(), 256));
}

// Random lengths at every alignment, whole and in random pieces, agree with the tables.
TEST(Crc32, AgreesWithTablesAtEveryLengthAlignmentAndSplit) {
  std::mt19937 random(12345);
  std::vector<unsigned char> buffer(8192 + 64);
  for (auto& b : buffer) b = static_cast<unsigned char>(random());
  std::uniform_int_distribution<size_t> lengths(0, 8192);
  for (size_t align = 0; align < 64; ++align) {
    for (int round = 0; round < 24; ++round) {
      // Every length around the block sizes, then random ones.
      size_t len = round < 8 ? 60 + static_cast<size_t>(round) * 3 : lengths(random);
      const unsigned char* data = buffer.data() + align;
      uint32_t start = round % 2 == 0 ? 0 : static_cast<uint32_t>(random());
      uint32_t want = updateCrc32Plain(start, data, len);
      ASSERT_EQ(updateCrc32(start, data, len), want) << "length " << len << " at " << align;
      uint32_t pieces = start;
      for (size_t at = 0; at < len;) {
        size_t n = std::min(len - at, std::uniform_int_distribution<size_t>(0, 300)(random));
        pieces = updateCrc32(pieces, data + at, n);
        at += n;
      }
      ASSERT_EQ(pieces, want) << "length " << len << " at " << align << " in pieces";
    }
  }
}

}  // namespace
}  // namespace zip
