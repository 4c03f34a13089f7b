/*
 * Reads and reshapes text directly in the caller's buffers. Only readLine is told a buffer's size;
 * for the others the caller must provide the room, terminator included.
 */
#include "common/text.h"

#include <cstring>

#include "host/fs.h"

int16_t readLine(char* buf, int16_t size, host::InFile& in) {
  if (size < 2) return 0;
  size_t n = in.readUntilNewline(buf, static_cast<size_t>(size - 1));
  if (n == 0) return 0;
  buf[n] = '\0';
  // A raw stream delivers CR LF as it stands: the line ends at the first CR, then the first LF.
  if (char* cr = static_cast<char*>(std::memchr(buf, '\r', n))) {
    *cr = '\0';
    // Limits the LF search to the text kept: for "abc\rdef\n" n drops from 8 to 3.
    n = static_cast<size_t>(cr - buf);
  }
  if (char* lf = static_cast<char*>(std::memchr(buf, '\n', n))) *lf = '\0';
  return 1;
}

int16_t leadingNumber(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
  bool negative = i < text.size() && text[i] == '-';
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  // Unsigned arithmetic keeps an endless digit string from overflowing.
  uint16_t value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
    value = static_cast<uint16_t>(value * 10 + (text[i] - '0'));
  // Negates modulo 65536, so "-32769" gives 32767.
  if (negative) value = static_cast<uint16_t>(0u - value);
  return static_cast<int16_t>(value);
}

char* trimRight(char* s) {
  size_t n = std::strlen(s);
  while (n > 0 && isTrailingBlank(static_cast<unsigned char>(s[n - 1]))) --n;
  s[n] = '\0';
  return s;
}

char* fitWidth(char* s, int16_t width) {
  size_t len = std::strlen(s);
  size_t w = width < 0 ? 0 : static_cast<size_t>(width);
  // Padding overwrites the old terminator; the store at w sets the new one, or cuts a longer
  // string.
  if (len < w) std::memset(s + len, ' ', w - len);
  s[w] = '\0';
  return s;
}

void endWithBackslash(char* dir) {
  size_t n = std::strlen(dir);
  while (n > 0 && dir[n - 1] == '\\') --n;
  // With every trailing backslash stripped first, an empty string also becomes a single backslash.
  dir[n] = '\\';
  dir[n + 1] = '\0';
}
