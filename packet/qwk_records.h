// The fixed-width records of the QWK packet files, read and written as host/records.h does.
// The packet writer, the reply reader, the fuzz checks and the tools all go through these.
#pragma once

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "host/records.h"

constexpr size_t kBlockSize = 128;
constexpr unsigned char kActiveMark = 0xE1;
constexpr unsigned char kLineEnd = 0xE3;

/// The 128-byte header block of one message in MESSAGES.DAT. Texts are space-filled, never
/// NUL-terminated, as written; a reply packet may hold anything in them.
struct MessageHeader {
  char status;                   ///< '-', ' ', '*' or '+' from the private and read flags
  char number[7];                ///< message number, left-aligned
  char date[8];                  ///< MM-DD-YY
  char time[5];                  ///< HH:MM
  char to[25];                   ///< addressee, left-aligned
  char from[25];                 ///< sender, left-aligned
  char subject[25];              ///< subject, left-aligned
  char password[12];             ///< spaces: no password is ever set
  char reference[7];             ///< number of the message answered, left-aligned; spaces if none
  char blank;                    ///< space
  char blocks[6];                ///< blocks of the message, header included, "%6d"
  unsigned char active;          ///< 0xE1
  unsigned char conference;      ///< conference number or position, low 8 bits
  unsigned char conferenceHigh;  ///< Kestrel layout: a space; standard layout: the high 8 bits
  char reserved[3];              ///< spaces
};
static_assert(sizeof(MessageHeader) == kBlockSize);
static_assert(offsetof(MessageHeader, number) == 1 && offsetof(MessageHeader, date) == 8 &&
              offsetof(MessageHeader, time) == 16 && offsetof(MessageHeader, to) == 21 &&
              offsetof(MessageHeader, from) == 46 && offsetof(MessageHeader, subject) == 71 &&
              offsetof(MessageHeader, password) == 96 &&
              offsetof(MessageHeader, reference) == 108 && offsetof(MessageHeader, blocks) == 116 &&
              offsetof(MessageHeader, active) == 122 &&
              offsetof(MessageHeader, conference) == 123 &&
              offsetof(MessageHeader, conferenceHigh) == 124 &&
              offsetof(MessageHeader, reserved) == 125);

/// The block count of a header, the header block included, from its six bytes alone: white
/// space skipped, an optional sign, the digits up to the first other byte; 0 when there are
/// none. Six characters hold at most 999999, so the count is taken in full.
inline int blockCount(const MessageHeader& h) {
  const char* p = h.blocks;
  const char* end = p + sizeof h.blocks;
  while (p < end && (*p == ' ' || (*p >= 0x09 && *p <= 0x0D))) ++p;
  bool negative = p < end && *p == '-';
  if (p < end && (*p == '-' || *p == '+')) ++p;
  int value = 0;
  for (; p < end && *p >= '0' && *p <= '9'; ++p) value = value * 10 + (*p - '0');
  return negative ? -value : value;
}

// The writer builds a header once and sets these two fields in its encoded bytes for each
// piece of a message, so they are stored at their places rather than encoded again.

/// Stores the block count, as "%6zu" prints it, into an encoded header; the writer keeps it
/// within six digits.
inline void storeBlockCount(unsigned char header[kBlockSize], size_t count) {
  unsigned char* field = header + offsetof(MessageHeader, blocks);
  constexpr size_t kWidth = sizeof(MessageHeader::blocks);
  char digits[20];
  size_t n = 0;
  do digits[n++] = static_cast<char>('0' + count % 10);
  while ((count /= 10) != 0);
  size_t pad = n < kWidth ? kWidth - n : 0;
  for (size_t i = 0; i < pad; ++i) field[i] = ' ';
  for (size_t i = pad; i < kWidth; ++i) field[i] = static_cast<unsigned char>(digits[--n]);
}

/// Stores the conference byte into an encoded header.
inline void storeConference(unsigned char header[kBlockSize], unsigned char conference) {
  header[offsetof(MessageHeader, conference)] = conference;
}

/// Stores the conference as one unsigned 16-bit little-endian number in bytes 123-124 (the
/// standard layout).
inline void storeWideConference(unsigned char header[kBlockSize], uint16_t number) {
  host::putLe16(header + offsetof(MessageHeader, conference), number);
}

/// One entry of a conference index file or of PERSONAL.NDX: 5 bytes, no padding.
struct IndexRecord {
  /// Kestrel layout: byte offset of the header in MESSAGES.DAT, little-endian. Standard
  /// layout: the header's record number (its block number from 1) as an MBF single.
  unsigned char offset[4];
  /// Kestrel layout: position of the conference in the run; standard layout: the
  /// conference number. Low 8 bits either way.
  unsigned char conference;
};
static_assert(sizeof(IndexRecord) == 5 && offsetof(IndexRecord, conference) == 4);

constexpr size_t kIndexRecordSize = sizeof(IndexRecord);

inline IndexRecord makeIndexRecord(uint32_t offset, unsigned position) {
  IndexRecord r;
  host::putLe32(r.offset, offset);
  r.conference = static_cast<unsigned char>(position);
  return r;
}

// Microsoft Binary Format singles, in file order m0 m1 m2 e: e is the exponent biased by 128
// (0 for the value 0), m2's top bit the sign, and the 24-bit mantissa's leading 1 implied, so
// the value is 1.m2m1m0 times 2^(e - 129).

/// The largest record number that every smaller one shares an exact MBF single with: past
/// it only numbers whose significant bits fit the 24-bit mantissa are exact.
constexpr uint32_t kMbfExactRecords = uint32_t{1} << 24;

/// True when `value` has at most 24 significant bits, so that its MBF single is exact.
constexpr bool mbfExact(uint32_t value) {
  return value == 0 || std::bit_width(value) - std::countr_zero(value) <= 24;
}

/// The MBF single of `value`; the low bits of a value that is not mbfExact are dropped.
inline void encodeMbf(uint32_t value, unsigned char out[4]) {
  if (value == 0) {
    out[0] = out[1] = out[2] = out[3] = 0;
    return;
  }
  int bits = std::bit_width(value);
  uint32_t mantissa = bits <= 24 ? value << (24 - bits) : value >> (bits - 24);
  mantissa &= 0x7FFFFF;  // the leading 1 is implied; the sign bit stays 0
  out[0] = static_cast<unsigned char>(mantissa);
  out[1] = static_cast<unsigned char>(mantissa >> 8);
  out[2] = static_cast<unsigned char>(mantissa >> 16);
  out[3] = static_cast<unsigned char>(0x80 + bits);
}

/// The value of an MBF single.
inline double decodeMbf(const unsigned char in[4]) {
  if (in[3] == 0) return 0.0;
  uint32_t mantissa = 0x800000u | (uint32_t{in[2]} & 0x7F) << 16 | uint32_t{in[1]} << 8 | in[0];
  double value = std::ldexp(static_cast<double>(mantissa), in[3] - 128 - 24);
  return (in[2] & 0x80) ? -value : value;
}

/// The standard layout's record: the MBF single of `record` and the conference number's
/// low 8 bits.
inline IndexRecord makeStandardIndexRecord(uint32_t record, int conferenceNumber) {
  IndexRecord r;
  encodeMbf(record, r.offset);
  r.conference = static_cast<unsigned char>(conferenceNumber);
  return r;
}

inline uint32_t indexOffset(const IndexRecord& r) {
  return host::le32(r.offset);
}
