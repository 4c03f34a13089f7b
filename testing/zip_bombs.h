// Test archives that unpack to far more than they hold, or to other sizes than they declare:
// members of zero bytes as one deflate block of 258-byte matches, two bits each, so that a
// member of 1 GiB takes about 1 MB.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "testing/zip_writer.h"

namespace zip_bombs {

/// Bits in the order deflate reads them: values from their lowest bit up.
class BitWriter {
 public:
  void put(uint32_t value, int count) {
    held_ |= static_cast<uint64_t>(value) << count_;
    for (count_ += count; count_ >= 8; count_ -= 8, held_ >>= 8)
      bytes_.push_back(static_cast<char>(held_ & 0xFF));
  }
  /// A Huffman code, which deflate reads from its highest bit down.
  void putCode(uint32_t code, int length) {
    for (int i = length - 1; i >= 0; --i) put((code >> i) & 1, 1);
  }
  std::string finish() {
    if (count_ > 0) bytes_.push_back(static_cast<char>(held_ & 0xFF));
    count_ = 0;
    held_ = 0;
    return bytes_;
  }

 private:
  std::string bytes_;
  uint64_t held_ = 0;
  int count_ = 0;
};

/// A raw deflate stream of `size` zero bytes: one block with its own codes, where the
/// literal 0 is "10", end of block "11", length 258 "0" and distance 1 "0".
inline std::string deflatedZeros(uint64_t size) {
  BitWriter w;
  w.put(1, 1);   // the last block
  w.put(2, 2);   // with codes of its own
  w.put(29, 5);  // 286 literal/length codes
  w.put(1, 5);   // 2 distance codes
  w.put(14, 4);  // 18 code length codes, in the order 16 17 18 0 8 7 9 6 10 5 11 4 12 3 13 2 14 1
  for (int length : {0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 2}) w.put(length, 3);
  // Code lengths, with code length codes 18 "0", 1 "10", 2 "11".
  auto zeros = [&](uint32_t n) {
    w.putCode(0, 1);
    w.put(n - 11, 7);
  };
  w.putCode(3, 2);  // literal 0: 2
  zeros(138);       // literals 1-255: none
  zeros(117);
  w.putCode(3, 2);  // end of block: 2
  zeros(28);        // lengths 3-257: none
  w.putCode(2, 2);  // length 258: 1
  w.putCode(2, 2);  // distance 1: 1
  w.putCode(2, 2);  // distance 2: 1
  if (size > 0) w.putCode(2, 2);
  uint64_t matches = size > 0 ? (size - 1) / 258 : 0;
  for (uint64_t i = 0; i < matches; ++i) w.put(0, 2);
  for (uint64_t i = 1 + matches * 258; i < size; ++i) w.putCode(2, 2);
  w.putCode(3, 2);
  return w.finish();
}

/// The CRC-32 of `size` zero bytes, by squaring the operator of one zero bit (so that a
/// gigabyte costs no gigabyte of work).
inline uint32_t crcOfZeros(uint64_t size) {
  auto times = [](const uint32_t* matrix, uint32_t vector) {
    uint32_t sum = 0;
    for (int i = 0; vector; ++i, vector >>= 1)
      if (vector & 1) sum ^= matrix[i];
    return sum;
  };
  auto square = [&](uint32_t* result, const uint32_t* matrix) {
    for (int n = 0; n < 32; ++n) result[n] = times(matrix, matrix[n]);
  };
  uint32_t odd[32], even[32];
  odd[0] = 0xEDB88320u;
  for (int n = 1; n < 32; ++n) odd[n] = 1u << (n - 1);
  square(even, odd);  // two zero bits
  square(odd, even);  // four
  uint32_t crc = 0xFFFFFFFFu;
  while (size > 0) {
    square(even, odd);
    if (size & 1) crc = times(even, crc);
    size >>= 1;
    if (size == 0) break;
    square(odd, even);
    if (size & 1) crc = times(odd, crc);
    size >>= 1;
  }
  return ~crc;
}

struct Member {
  std::string name;
  std::string bytes;          ///< stored as they are, when zeros is 0
  uint64_t zeros = 0;         ///< else: this many zero bytes, deflated
  int64_t declaredSize = -1;  ///< the size the archive states; -1: the true one
};

/// A zip archive of `members`, made on Unix as regular files.
inline std::string makeArchive(const std::vector<Member>& members) {
  std::vector<kit_testing::RawZipMember> raw;
  for (const Member& m : members) {
    bool deflated = m.zeros > 0;
    uint64_t size = deflated ? m.zeros : m.bytes.size();
    raw.push_back({m.name, deflated ? deflatedZeros(m.zeros) : m.bytes,
                   static_cast<uint16_t>(deflated ? 8 : 0),
                   deflated ? crcOfZeros(m.zeros) : kit_testing::zipCrc32(m.bytes),
                   static_cast<uint32_t>(m.declaredSize >= 0 ? m.declaredSize : size)});
  }
  return kit_testing::makeRawZip(raw);
}

}  // namespace zip_bombs
