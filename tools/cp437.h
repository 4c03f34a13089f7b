// Code page 437, the DOS code page that Kestrel's files hold their text in.
#pragma once

#include <string>
#include <string_view>

/// `utf8` as CP437 bytes in `out`. False when a character has no CP437 byte (`bad` is then
/// that code point) or the text is not UTF-8 (`bad` is then -1).
bool utf8ToCp437(std::string_view utf8, std::string& out, long& bad);

/// CP437 bytes as UTF-8 text.
std::string cp437ToUtf8(std::string_view cp437);
