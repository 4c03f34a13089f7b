// The letters of a MESSAGES.DAT as text for a terminal: what qwkheaders prints.
#pragma once

#include <cstdio>

/// How showing a MESSAGES.DAT ended.
enum class ViewResult {
  kShown,       ///< every message was written
  kShort,       ///< the input holds less than one block: no MESSAGES.DAT; nothing written
  kZip,         ///< the input is a zip archive (a packet itself); nothing written
  kReadFailed,  ///< `in` failed before its end (errno says why): what was shown is not all
  kWriteFailed  ///< `out` could not be written
};

/// Reads a MESSAGES.DAT from `in` one 128-byte block at a time and writes to `out` its
/// producer block, then each message's header fields (space-filled, as stored) and its body,
/// one line for each line end 0xE3, in UTF-8 from code page 437. Control bytes show as '.',
/// so the file cannot drive the terminal. Memory stays one block whatever the file holds; a
/// block count past the end stops at the end.
ViewResult viewMessages(std::FILE* in, std::FILE* out);
