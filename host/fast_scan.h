// Finding the line ends of buffered text, 64 bytes at a time.
#pragma once

#include <cstddef>
#include <cstdint>

namespace host {

/// What a scan found in a piece of text; the positions are written in order.
struct LineEnds {
  size_t count;   ///< LF bytes
  size_t strays;  ///< CR bytes not followed by a LF, and NUL bytes
};

/// Bytes behind the scanned text that a scan reads: they must be readable and hold no LF,
/// CR or NUL (blank them), so that a CR in the last byte counts as lone.
constexpr size_t kScanSpare = 64;

/// Writes the position of every LF among the `len` bytes at `text` to `ends`, and of every
/// stray byte (a CR not followed by a LF, a NUL) to `strays`; each has room for `len` + 4
/// entries (up to three past
/// the last one found are written over).
LineEnds scanLineEnds(const unsigned char* text, size_t len, uint32_t* ends, uint32_t* strays);

/// The same with 16-byte vectors, which every x86-64 processor has.
LineEnds scanLineEndsNarrow(const unsigned char* text, size_t len, uint32_t* ends,
                            uint32_t* strays);
/// The same with 32-byte vectors; only where wideScanAvailable().
LineEnds scanLineEndsWide(const unsigned char* text, size_t len, uint32_t* ends, uint32_t* strays);
bool wideScanAvailable();

}  // namespace host
