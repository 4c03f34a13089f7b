// Code page 437, the DOS code page of the names and text the kit handles: its characters as
// Unicode, for the conversions of tools/ and the wide names of the Windows host layer.
#pragma once

namespace host {

/// The Unicode characters of CP437 bytes 0x80-0xFF (bytes below 0x80 are ASCII).
extern const char16_t kCp437High[128];

/// The CP437 byte of Unicode character `c`; -1 when code page 437 has none.
int cp437Byte(char32_t c);

}  // namespace host
