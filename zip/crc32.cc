#include "zip/crc32.h"

#include <array>

// Carry-less multiplication on x86-64, chosen at run time: not every processor has it.
#if !defined(KIT_PORTABLE) && defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define KIT_CLMUL_CRC 1
#endif

namespace zip {

namespace {

constexpr uint32_t kReflectedPoly = 0xEDB88320u;

// Eight tables: table[k][b] is the CRC of byte b followed by k zero bytes, so that eight
// bytes are folded in with eight lookups and no dependency between them.
using Tables = std::array<std::array<uint32_t, 256>, 8>;

constexpr Tables makeTables() {
  Tables t{};
  for (uint32_t n = 0; n < 256; ++n) {
    uint32_t c = n;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? kReflectedPoly ^ (c >> 1) : c >> 1;
    t[0][n] = c;
  }
  for (uint32_t n = 0; n < 256; ++n) {
    for (size_t k = 1; k < 8; ++k) t[k][n] = t[0][t[k - 1][n] & 0xFF] ^ (t[k - 1][n] >> 8);
  }
  return t;
}

constexpr Tables kTables = makeTables();

// The register as it stands between bytes (inverted at the start and the end by the callers).
uint32_t tableRegister(uint32_t crc, const unsigned char* data, size_t size) {
  for (; size >= 8; data += 8, size -= 8) {
    uint32_t low =
        crc ^ (static_cast<uint32_t>(data[0]) | static_cast<uint32_t>(data[1]) << 8 |
               static_cast<uint32_t>(data[2]) << 16 | static_cast<uint32_t>(data[3]) << 24);
    crc = kTables[7][low & 0xFF] ^ kTables[6][(low >> 8) & 0xFF] ^ kTables[5][(low >> 16) & 0xFF] ^
          kTables[4][low >> 24] ^ kTables[3][data[4]] ^ kTables[2][data[5]] ^ kTables[1][data[6]] ^
          kTables[0][data[7]];
  }
  for (; size > 0; ++data, --size) crc = kTables[0][(crc ^ *data) & 0xFF] ^ (crc >> 8);
  return crc;
}

#if defined(KIT_CLMUL_CRC)

// The folding. The bytes are a polynomial over GF(2) whose highest term is the low bit of
// the first byte; a 16-byte block loaded little-endian holds bit k as the term x^(127-k), its
// low 64-bit half H the high terms and its high half L the low ones: A = H x^64 + L. A block
// A that stands D bits before the end of a later block B adds A x^D to it, and
//   A x^D = H x^(64+D) + L x^D == H (x^(64+D) mod P) + L (x^D mod P)   (mod P),
// two products of 64 by 32 bits, which fit in 128. The carry-less multiply of two such
// reflected halves gives the product times x (the highest term of each sits at bit 0, so
// their product's lands at bit 0 of 128, one degree too high); the constants are therefore
// x^(n-1) mod P, reflected, in the upper 32 bits of the 64 (term x^d at bit 63-d).

// x^n mod P, P = x^32 + 0x04C11DB7, unreflected (term x^d at bit d).
constexpr uint32_t xPowerModP(unsigned n) {
  uint32_t r = 1;  // x^0
  for (unsigned i = 0; i < n; ++i) r = (r & 0x80000000u) ? (r << 1) ^ 0x04C11DB7u : r << 1;
  return r;
}

constexpr uint32_t reflect32(uint32_t v) {
  uint32_t r = 0;
  for (int i = 0; i < 32; ++i) r |= ((v >> i) & 1u) << (31 - i);
  return r;
}

// The multiplier of a half whose term x^0 stands `shift` bits before the block it joins.
constexpr uint64_t foldConstant(unsigned shift) {
  return uint64_t{reflect32(xPowerModP(shift - 1))} << 32;
}

// Each pair: the high half's multiplier, then the low half's, for a fold over D bits.
constexpr uint64_t kFold512High = foldConstant(64 + 512), kFold512Low = foldConstant(512);
constexpr uint64_t kFold128High = foldConstant(64 + 128), kFold128Low = foldConstant(128);

// The reflected polynomial is P's bits reversed, which ties the two forms together.
static_assert(reflect32(0x04C11DB7u) == kReflectedPoly);
static_assert(xPowerModP(32) == 0x04C11DB7u);

__attribute__((target("pclmul,sse2"))) inline __m128i fold(__m128i a, __m128i k) {
  return _mm_xor_si128(_mm_clmulepi64_si128(a, k, 0x00), _mm_clmulepi64_si128(a, k, 0x11));
}

__attribute__((target("pclmul,sse2"))) inline __m128i load(const unsigned char* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// For `size` of at least 64: four blocks folded 64 bytes apart, so that four multiplies are
// under way at once, then into one and over the remaining whole blocks. What is left is a
// 128-bit value with the same remainder as the data, whose CRC from a register of 0 the tables
// take, with the bytes after it.
__attribute__((target("pclmul,sse2"))) uint32_t clmulRegister(uint32_t crc,
                                                              const unsigned char* data,
                                                              size_t size) {
  const __m128i k512 =
      _mm_set_epi64x(static_cast<long long>(kFold512Low), static_cast<long long>(kFold512High));
  const __m128i k128 =
      _mm_set_epi64x(static_cast<long long>(kFold128Low), static_cast<long long>(kFold128High));
  // The register joins the first four bytes, as the tables take it.
  __m128i x0 = _mm_xor_si128(load(data), _mm_cvtsi32_si128(static_cast<int>(crc)));
  __m128i x1 = load(data + 16), x2 = load(data + 32), x3 = load(data + 48);
  data += 64;
  size -= 64;
  for (; size >= 64; data += 64, size -= 64) {
    x0 = _mm_xor_si128(fold(x0, k512), load(data));
    x1 = _mm_xor_si128(fold(x1, k512), load(data + 16));
    x2 = _mm_xor_si128(fold(x2, k512), load(data + 32));
    x3 = _mm_xor_si128(fold(x3, k512), load(data + 48));
  }
  __m128i x = _mm_xor_si128(fold(x0, k128), x1);
  x = _mm_xor_si128(fold(x, k128), x2);
  x = _mm_xor_si128(fold(x, k128), x3);
  for (; size >= 16; data += 16, size -= 16) x = _mm_xor_si128(fold(x, k128), load(data));
  alignas(16) unsigned char rest[16];
  _mm_store_si128(reinterpret_cast<__m128i*>(rest), x);
  return tableRegister(tableRegister(0, rest, 16), data, size);
}

bool hasClmul() {
  static const bool has = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse2");
  return has;
}

#endif

}  // namespace

uint32_t updateCrc32Plain(uint32_t crc, const unsigned char* data, size_t size) {
  return ~tableRegister(~crc, data, size);
}

uint32_t updateCrc32(uint32_t crc, const unsigned char* data, size_t size) {
#if defined(KIT_CLMUL_CRC)
  // Below 64 bytes the tables are as quick as the setup.
  if (size >= 64 && hasClmul()) return ~clmulRegister(~crc, data, size);
#endif
  return updateCrc32Plain(crc, data, size);
}

}  // namespace zip
