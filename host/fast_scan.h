// The scans and copies that pay for their code: finding the line ends of buffered text, 64
// bytes at a time, copying a line of up to 80 bytes, reading a door capture's line in one
// pass, storing text with its line ends translated, and the reply reader's searches of short
// lines and padding eight bytes at a time. Each form that builds with KIT_PORTABLE (or
// without SSE2) leave out has a plain form, which those builds use and against which the tests
// check it; withoutBlankGroups is portable as it stands, the same in every build, and has none.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace host {

namespace detail {
/// The five 16-byte copies of copyLine and copyLineWithSpare: at 0, 16, 32 and 48, each
/// moved back to `last` where it would pass it, and at `last`.
inline void copyFive16(unsigned char* to, const unsigned char* from, size_t last) {
  for (size_t at = 0; at < 64; at += 16) {
    size_t from16 = at < last ? at : last;
    std::memcpy(to + from16, from + from16, 16);
  }
  std::memcpy(to + last, from + last, 16);
}
}  // namespace detail

/// Copies exactly `n` bytes, as memcpy does; a line of 16 to 80 bytes as five 16-byte copies
/// that overlap where it is shorter, without a branch on its length (which mispredicts from
/// one line to the next) and without the library call.
inline void copyLine(unsigned char* to, const unsigned char* from, size_t n) {
#if !defined(KIT_PORTABLE)
  if (n >= 16 && n <= 80) {
    detail::copyFive16(to, from, n - 16);
    return;
  }
#endif
  if (n > 0) std::memcpy(to, from, n);
}

/// Bytes copyLineWithSpare reads at `from` and writes at `to` at the least, whatever the line.
constexpr size_t kLineCopySpare = 16;

/// copyLine for a caller with kLineCopySpare bytes readable at `from` and writable at `to`
/// even for a shorter line: a line under 16 bytes (quotes, greetings, signatures) is copied
/// as 16 bytes, by the same five copies as a longer one, all at its start, so that no line
/// of up to 80 bytes branches on its length. The bytes it writes past a shorter line, up to
/// `to` + kLineCopySpare, hold what stood behind the line at `from`.
inline void copyLineWithSpare(unsigned char* to, const unsigned char* from, size_t n) {
#if !defined(KIT_PORTABLE)
  if (n <= 80) {
    detail::copyFive16(to, from, n > kLineCopySpare ? n - kLineCopySpare : 0);
    return;
  }
#endif
  if (n > 0) std::memcpy(to, from, n);
}

/// What a scan found in a piece of text; the positions are written in order.
struct LineEnds {
  size_t count;   ///< LF bytes
  size_t strays;  ///< CR bytes not followed by a LF, and NUL bytes
  size_t text;    ///< bytes before the first 0x1A, the end of DOS text; all when none
};

/// Bytes behind the scanned text that a scan reads: they must be readable and hold no LF,
/// CR or NUL (blank them), so that a CR in the last byte counts as lone.
constexpr size_t kScanSpare = 64;

/// Entries of a scan's tables beyond one for each byte of text: positions are written ahead.
constexpr size_t kScanTableSpare = 8;

/// Writes the position of every LF among the `len` bytes at `text` to `ends`, and of every
/// stray byte (a CR not followed by a LF or followed by 0x1A, a NUL) to `strays`, up to the
/// first 0x1A, which ends the text; each has room for `len` + kScanTableSpare entries (up to
/// kScanTableSpare - 1 past the last one found are written over). With 16-byte vectors, which every
/// x86-64 processor has (else the plain form).
LineEnds scanLineEnds(const unsigned char* text, size_t len, uint32_t* ends, uint32_t* strays);

/// The same a byte at a time: the reference.
LineEnds scanLineEndsPlain(const unsigned char* text, size_t len, uint32_t* ends, uint32_t* strays);

/// Copies the `n` bytes at `in` to the `room` bytes at `out` with every LF and every `mark`
/// byte written as a line end, LF or (with `crlf`) CR LF, until the input ends or fewer than
/// two bytes of room are left: a line end is never split. Sets `used` to the bytes taken;
/// gives the bytes written. Bytes of `out` past those may be written over, within `room`.
size_t copyLineEnds(const unsigned char* in, size_t n, unsigned char* out, size_t room,
                    unsigned char mark, bool crlf, size_t& used);
/// The same a byte at a time, writing nothing past its output: the reference.
size_t copyLineEndsPlain(const unsigned char* in, size_t n, unsigned char* out, size_t room,
                         unsigned char mark, bool crlf, size_t& used);

/// The first byte `a` or `b` in [p, end), or `end`: eight bytes at a time, for short lines,
/// where memchr's setup costs more than the search.
const char* findEither(const char* p, const char* end, unsigned char a, unsigned char b);
/// The same a byte at a time: the reference.
const char* findEitherPlain(const char* p, const char* end, unsigned char a, unsigned char b);
/// Where `mark` (two bytes or more) first stands in `text`, or npos, as text.find(mark): a
/// header line's search for a few marks, 16 starts at a time for their first two bytes,
/// where the library's search calls memchr again at every other first byte.
size_t findMark(std::string_view text, std::string_view mark);
/// The same by the library's search: the reference.
size_t findMarkPlain(std::string_view text, std::string_view mark);
/// The last byte `c` among the `n` bytes at `p`, or nullptr: the C library's reverse search
/// where it has one.
const void* findLastByte(const void* p, unsigned char c, size_t n);
/// `n` less the blanks that end text[0, n), the most that are whole groups of eight from the
/// end: for padding, dropped a group at a time; the caller drops the few left.
size_t withoutBlankGroups(const char* text, size_t n);

/// Bytes of a capture line's slot in the packers' line tables: a read takes at most one fewer.
constexpr size_t kSlotSize = 80;

/// What findSlotLine found in the bytes it read.
struct SlotLine {
  size_t taken;  ///< bytes the read takes: up to and with the first LF, at most kSlotSize - 1
  size_t end;    ///< the text's end: the first LF, CR or NUL of those, else `taken`
  bool starred;  ///< a '*' stands among the kSlotSize bytes (not only in the text)
};

/// Reads the line that the kSlotSize bytes at `in` (all readable) start, where they lie.
SlotLine findSlotLine(const unsigned char* in);
/// The same a byte at a time: the reference.
SlotLine findSlotLinePlain(const unsigned char* in);

}  // namespace host
