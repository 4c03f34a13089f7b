// Finding the line ends of buffered text, 64 bytes at a time: the LF bytes of each piece as
// a bit mask, whose set bits become positions. Eight positions are written whatever the
// count, since a piece of text seldom has more, even of short lines (a line of 6 bytes and
// its CR LF), which spares a branch per piece.
#include "host/fast_scan.h"

#include <algorithm>
#include <bit>
#include <cstring>

// 16-byte vectors, which every x86-64 processor has. (32-byte ones did not pay: the scan
// took a few milliseconds less on 64 MB, which the conversion's times never showed.)
#if !defined(KIT_PORTABLE) && defined(__SSE2__)
#include <emmintrin.h>
#define KIT_NARROW_SCAN 1
#endif

namespace host {
namespace {

#if defined(KIT_NARROW_SCAN)
// The number of bits set, without the library call a plain x86-64 build makes of it.
size_t bitCount(uint64_t x) {
  x -= (x >> 1) & 0x5555555555555555ull;
  x = (x & 0x3333333333333333ull) + ((x >> 2) & 0x3333333333333333ull);
  x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0Full;
  return static_cast<size_t>((x * 0x0101010101010101ull) >> 56);
}
#endif

// Ends DOS text: nothing behind it is read.
constexpr unsigned char kEndOfText = 0x1A;

// Writes the positions of the stray bytes (CR bytes not followed by a LF, NUL bytes), for
// text that has some, which plain text seldom has: the scans only tell whether there are any.
// A CR in the last byte is lone: the text ends there, or at the 0x1A behind it.
size_t findStrays(const unsigned char* text, size_t len, uint32_t* strays) {
  size_t n = 0;
  for (size_t i = 0; i < len; ++i)
    if (text[i] == '\0' || (text[i] == '\r' && (i + 1 == len || text[i + 1] != '\n')))
      strays[n++] = static_cast<uint32_t>(i);
  return n;
}

}  // namespace

LineEnds scanLineEndsPlain(const unsigned char* text, size_t len, uint32_t* ends,
                           uint32_t* strays) {
  size_t count = 0, i = 0;
  for (; i < len && text[i] != kEndOfText; ++i)
    if (text[i] == '\n') ends[count++] = static_cast<uint32_t>(i);
  return {count, findStrays(text, i, strays), i};
}

#if defined(KIT_NARROW_SCAN)

LineEnds scanLineEnds(const unsigned char* text, size_t len, uint32_t* ends, uint32_t* strays) {
  size_t count = 0;
  const __m128i lfs = _mm_set1_epi8('\n'), crs = _mm_set1_epi8('\r'), nuls = _mm_setzero_si128();
  const __m128i eots = _mm_set1_epi8(static_cast<char>(kEndOfText));
  __m128i stray = _mm_setzero_si128();
  for (size_t base = 0; base < len; base += 64) {
    const unsigned char* p = text + base;
    uint64_t lf = 0, eot = 0;
    // A CR is lone where the byte one further on is not a LF.
    for (size_t at = 0; at < 64; at += 16) {
      __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at));
      __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at + 1));
      lf |= uint64_t{static_cast<uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, lfs)))} << at;
      eot |= uint64_t{static_cast<uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, eots)))} << at;
      __m128i lone = _mm_andnot_si128(_mm_cmpeq_epi8(next, lfs), _mm_cmpeq_epi8(v, crs));
      stray = _mm_or_si128(stray, _mm_or_si128(lone, _mm_cmpeq_epi8(v, nuls)));
    }
    // The bytes from a 0x1A on are no text: the scan ends with the LF bytes before it. Those
    // behind `len` are blanks, never a 0x1A.
    if (eot != 0) {
      size_t end = static_cast<size_t>(std::countr_zero(eot));
      lf &= (uint64_t{1} << end) - 1;
      len = base + end;
    }
    uint32_t* out = ends + count;
    uint64_t bits = lf;
    for (size_t i = 0; i < kScanTableSpare; ++i, bits &= bits - 1)
      out[i] = static_cast<uint32_t>(base + std::countr_zero(bits | uint64_t{1} << 63));
    for (size_t i = kScanTableSpare; bits != 0; ++i, bits &= bits - 1)
      out[i] = static_cast<uint32_t>(base + std::countr_zero(bits));
    count += bitCount(lf);
  }
  bool anyStray = _mm_movemask_epi8(stray) != 0;
  return {count, anyStray ? findStrays(text, len, strays) : 0, len};
}

#else

LineEnds scanLineEnds(const unsigned char* text, size_t len, uint32_t* ends, uint32_t* strays) {
  return scanLineEndsPlain(text, len, ends, strays);
}

#endif

SlotLine findSlotLinePlain(const unsigned char* in) {
  SlotLine found = {kSlotSize - 1, kSlotSize - 1, false};
  for (size_t i = kSlotSize - 1; i-- > 0;) {
    if (in[i] == '\n') found.taken = i + 1;
    if (in[i] == '\n' || in[i] == '\r' || in[i] == '\0') found.end = i;
  }
  found.starred = std::memchr(in, '*', kSlotSize) != nullptr;
  return found;
}

#if defined(KIT_NARROW_SCAN)

// All five blocks are taken whatever the line's length, which spares the branches on it.
SlotLine findSlotLine(const unsigned char* in) {
  static_assert(kSlotSize == 80);
  const __m128i lfs = _mm_set1_epi8('\n'), crs = _mm_set1_epi8('\r');
  const __m128i nuls = _mm_setzero_si128(), stars = _mm_set1_epi8('*');
  struct Bits {
    uint64_t lf, stop;
  };
  __m128i anyStar = _mm_setzero_si128();
  auto block = [&](size_t at) -> Bits {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + at));
    __m128i isLf = _mm_cmpeq_epi8(v, lfs);
    __m128i isStop =
        _mm_or_si128(isLf, _mm_or_si128(_mm_cmpeq_epi8(v, crs), _mm_cmpeq_epi8(v, nuls)));
    anyStar = _mm_or_si128(anyStar, _mm_cmpeq_epi8(v, stars));
    auto bits = [](__m128i m) { return uint64_t{static_cast<uint16_t>(_mm_movemask_epi8(m))}; };
    return {bits(isLf), bits(isStop)};
  };
  Bits b0 = block(0), b1 = block(16), b2 = block(32), b3 = block(48), b4 = block(64);
  // Bits of bytes 0-63, then of bytes 64-78: byte 79 is beyond the read.
  constexpr uint64_t kRest = (uint64_t{1} << (kSlotSize - 1 - 64)) - 1;
  uint64_t lf[2] = {b0.lf | b1.lf << 16 | b2.lf << 32 | b3.lf << 48, b4.lf & kRest};
  uint64_t stop[2] = {b0.stop | b1.stop << 16 | b2.stop << 32 | b3.stop << 48, b4.stop & kRest};
  // The first set bit, 79 when none; without branches, which the line's length would
  // mispredict. A count of trailing zeros of 0 is 64, and bit 15 of the rest stands for
  // byte 79.
  auto first = [](const uint64_t* bits) -> size_t {
    size_t low = static_cast<size_t>(std::countr_zero(bits[0]));
    size_t high = 64 + static_cast<size_t>(std::countr_zero(bits[1] | (kRest + 1)));
    return bits[0] != 0 ? low : high;
  };
  return {std::min<size_t>(first(lf) + 1, kSlotSize - 1), first(stop),
          _mm_movemask_epi8(anyStar) != 0};
}

#else

SlotLine findSlotLine(const unsigned char* in) {
  return findSlotLinePlain(in);
}

#endif

size_t copyLineEndsPlain(const unsigned char* in, size_t n, unsigned char* out, size_t room,
                         unsigned char mark, bool crlf, size_t& used) {
  size_t i = 0;
  unsigned char* dst = out;
  unsigned char* limit = out + room;
  while (i < n && limit - dst >= 2) {
    unsigned char c = in[i++];
    if (c == mark) c = '\n';
    if (crlf && c == '\n') *dst++ = '\r';
    *dst++ = c;
  }
  used = i;
  return static_cast<size_t>(dst - out);
}

#if defined(KIT_NARROW_SCAN)

size_t copyLineEnds(const unsigned char* in, size_t n, unsigned char* out, size_t room,
                    unsigned char mark, bool crlf, size_t& used) {
  size_t i = 0;
  unsigned char* dst = out;
  unsigned char* limit = out + room;
  // Line ends are stored as LF (CR LF in text mode).
  const __m128i lfs = _mm_set1_epi8('\n'), marks = _mm_set1_epi8(static_cast<char>(mark));
  auto copy64 = [](unsigned char* to, const unsigned char* from) {
    for (size_t at = 0; at < 64; at += 16)
      _mm_storeu_si128(reinterpret_cast<__m128i*>(to + at),
                       _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + at)));
  };
  // Windows of 64 bytes: the line ends of a window are found in one pass, then each of its
  // lines is copied as 64 bytes from the line's start, enough for any line of the window;
  // what a copy writes past its line is written over by the next. Room for 192 bytes of
  // output covers a window of nothing but line ends and the last copy's overreach.
  while (n - i >= 128 && limit - dst >= 192) {
    auto block = [&](size_t at) -> uint64_t {
      __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i + at));
      __m128i hit = _mm_or_si128(_mm_cmpeq_epi8(v, lfs), _mm_cmpeq_epi8(v, marks));
      return uint64_t{static_cast<uint16_t>(_mm_movemask_epi8(hit))} << at;
    };
    uint64_t ends = block(0) | block(16) | block(32) | block(48);
    size_t from = 0;
    for (; ends != 0; ends &= ends - 1) {
      size_t k = static_cast<size_t>(std::countr_zero(ends));
      copy64(dst, in + i + from);
      dst += k - from;
      if (crlf) *dst++ = '\r';
      *dst++ = '\n';
      from = k + 1;
    }
    copy64(dst, in + i + from);
    dst += 64 - from;
    i += 64;
  }
  // The same with the first line end of a window alone, for what is left of the input.
  while (n - i >= 64 && limit - dst >= 66) {
    auto block = [&](size_t at) -> uint64_t {
      __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i + at));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + at), v);
      __m128i hit = _mm_or_si128(_mm_cmpeq_epi8(v, lfs), _mm_cmpeq_epi8(v, marks));
      return uint64_t{static_cast<uint16_t>(_mm_movemask_epi8(hit))} << at;
    };
    uint64_t ends = block(0) | block(16) | block(32) | block(48);
    if (ends == 0) {
      dst += 64;
      i += 64;
      continue;
    }
    size_t k = static_cast<size_t>(std::countr_zero(ends));
    dst += k;
    i += k + 1;
    if (crlf) *dst++ = '\r';
    *dst++ = '\n';
  }
  // Sixteen bytes at a time: the block is copied whole, then the output goes on behind it
  // or behind its first line end.
  while (n - i >= 16 && limit - dst >= 18) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), v);
    unsigned ends = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, lfs), _mm_cmpeq_epi8(v, marks))));
    if (ends == 0) {
      dst += 16;
      i += 16;
      continue;
    }
    size_t k = static_cast<size_t>(std::countr_zero(ends));
    dst += k;
    i += k + 1;
    if (crlf) *dst++ = '\r';
    *dst++ = '\n';
  }
  size_t rest;
  size_t produced =
      copyLineEndsPlain(in + i, n - i, dst, static_cast<size_t>(limit - dst), mark, crlf, rest);
  used = i + rest;
  return static_cast<size_t>(dst - out) + produced;
}

#else

size_t copyLineEnds(const unsigned char* in, size_t n, unsigned char* out, size_t room,
                    unsigned char mark, bool crlf, size_t& used) {
  return copyLineEndsPlain(in, n, out, room, mark, crlf, used);
}

#endif

const char* findEitherPlain(const char* p, const char* end, unsigned char a, unsigned char b) {
  while (p < end && static_cast<unsigned char>(*p) != a && static_cast<unsigned char>(*p) != b) ++p;
  return p;
}

const char* findEither(const char* p, const char* end, unsigned char a, unsigned char b) {
#if !defined(KIT_PORTABLE)
  constexpr uint64_t kOnes = 0x0101010101010101ull, kHighs = 0x8080808080808080ull;
  auto has = [](uint64_t word, uint64_t pattern) {
    uint64_t v = word ^ pattern;
    return (v - kOnes) & ~v & kHighs;  // exact in its lowest set bit
  };
  if constexpr (std::endian::native == std::endian::little) {
    while (end - p >= 8) {
      uint64_t word;
      std::memcpy(&word, p, 8);
      if (uint64_t found = has(word, kOnes * a) | has(word, kOnes * b))
        return p + std::countr_zero(found) / 8;
      p += 8;
    }
  }
#endif
  return findEitherPlain(p, end, a, b);
}

size_t findMarkPlain(std::string_view text, std::string_view mark) {
  return text.find(mark);
}

size_t findMark(std::string_view text, std::string_view mark) {
#if defined(KIT_NARROW_SCAN)
  const size_t m = mark.size();
  if (m >= 2 && text.size() >= m + 15) {
    // Every load lies inside the text: the last, at the last start's second byte, ends
    // there. The last 16 starts are looked at again where the starts do not fill 16 each.
    const size_t starts = text.size() - m + 1;
    const char* p = text.data();
    const __m128i first = _mm_set1_epi8(mark[0]);
    const __m128i second = _mm_set1_epi8(mark[1]);
    for (size_t at = 0; at < starts;) {
      size_t from = at + 16 <= starts ? at : starts - 16;
      __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + from));
      __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + from + 1));
      auto bits = static_cast<unsigned>(
          _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(a, first), _mm_cmpeq_epi8(b, second))));
      bits &= ~0u << (at - from);  // starts before `at` were looked at
      for (; bits != 0; bits &= bits - 1) {
        size_t i = from + static_cast<size_t>(std::countr_zero(bits));
        if (std::memcmp(p + i + 2, mark.data() + 2, m - 2) == 0) return i;
      }
      at = from + 16;
    }
    return std::string_view::npos;
  }
#endif
  return findMarkPlain(text, mark);
}

size_t withoutBlankGroups(const char* text, size_t n) {
  constexpr uint64_t kBlanks = 0x2020202020202020ull;
  while (n >= 8) {
    uint64_t word;
    std::memcpy(&word, text + n - 8, 8);
    if (word != kBlanks) break;
    n -= 8;
  }
  return n;
}

const void* findLastByte(const void* p, unsigned char c, size_t n) {
#if defined(__GLIBC__)
  return ::memrchr(p, c, n);
#else
  const auto* bytes = static_cast<const unsigned char*>(p);
  while (n > 0)
    if (bytes[--n] == c) return bytes + n;
  return nullptr;
#endif
}

}  // namespace host
