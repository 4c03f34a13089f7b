/*
 * Converts text between UTF-8 and code page 437, with ASCII unchanged both ways. Towards 437, each
 * code point is decoded strictly and then looked up; the first failure stops the conversion,
 * leaving in `out` what came before it. The way back has no failure result, as high bytes index a
 * table of code points.
 */
#include "tools/cp437.h"

#include <cstdint>

#include "host/cp437.h"

namespace {

// The next code point of `s` from `i`, or -1 for a byte sequence that is not UTF-8 (overlong
// forms and surrogates included).
long nextCodePoint(std::string_view s, size_t& i) {
  auto byte = [&](size_t k) { return static_cast<uint8_t>(s[k]); };
  uint8_t b = byte(i);
  int extra = b < 0x80             ? 0
              : (b & 0xE0) == 0xC0 ? 1
              : (b & 0xF0) == 0xE0 ? 2
              : (b & 0xF8) == 0xF0 ? 3
                                   : -1;
  if (extra < 0 || i + extra >= s.size()) return -1;
  // The lead byte keeps 5, 4 or 3 payload bits: in E2 82 AC, E2 gives 2, and the two continuation
  // bytes extend it to 0x20AC.
  long c = extra == 0 ? b : b & (0x3F >> extra);
  for (int k = 1; k <= extra; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return -1;
    c = (c << 6) | (byte(i + k) & 0x3F);
  }
  static constexpr long kLeast[] = {0, 0x80, 0x800, 0x10000};
  // C0 80 decodes to 0, below the two-byte minimum of 0x80, and is refused as overlong.
  if (c < kLeast[extra] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return -1;
  i += extra + 1;
  return c;
}

}  // namespace

bool utf8ToCp437(std::string_view utf8, std::string& out, long& bad) {
  out.clear();
  for (size_t i = 0; i < utf8.size();) {
    long c = nextCodePoint(utf8, i);
    if (c < 0) {
      bad = -1;
      return false;
    }
    if (c < 0x80) {
      out += static_cast<char>(c);
      continue;
    }
    int found = host::cp437Byte(static_cast<char32_t>(c));
    if (found < 0) {
      bad = c;
      return false;
    }
    out += static_cast<char>(found);
  }
  return true;
}

std::string cp437ToUtf8(std::string_view cp437) {
  std::string out;
  for (char ch : cp437) {
    auto b = static_cast<uint8_t>(ch);
    if (b < 0x80) {
      out += ch;
      continue;
    }
    unsigned c = host::kCp437High[b - 0x80];
    // Byte 0x82 maps to U+00E9 and becomes C3 A9; from 0x800 up a third byte is needed.
    if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
    } else {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    }
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
  return out;
}
