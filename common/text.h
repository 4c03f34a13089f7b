// Line helpers on NUL-terminated byte strings in caller-owned buffers.
#pragma once

#include <cstdint>
#include <string_view>

#include "host/file.h"

/// Reads one line of at most size-1 bytes into `buf`, cut at its first CR and then at its
/// first LF. Gives 1 when a line was read, 0 at the end of input (buffer left untouched).
int16_t readLine(char* buf, int16_t size, host::InFile& in);

/// Removes trailing space, TAB, LF, VT, FF, CR and 0xE3 bytes in place.
char* trimRight(char* s);

/// Pads with spaces or cuts `s` to exactly `width` bytes; the buffer holds width+1.
char* fitWidth(char* s, int16_t width);

/// Replaces every trailing backslash by exactly one; the buffer has room for one more byte.
void endWithBackslash(char* dir);

/// The leading decimal number of a text: white space skipped, an optional sign, the digits up
/// to the first other byte; 0 when there are none. Kept in 16 bits, wrapping around, as the
/// DOS readers and writers of these files had it.
int16_t leadingNumber(std::string_view text);

/// True for the bytes trimRight removes.
inline bool isTrailingBlank(unsigned char c) {
  return c == ' ' || (c >= 0x09 && c <= 0x0D) || c == 0xE3;
}
