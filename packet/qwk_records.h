// The fixed-width records of the QWK packet files, with their byte encodings. The packet
// writer, the reply reader, the fuzz checks and the tools all go through these.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/record_fields.h"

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
  unsigned char conferenceHigh;  ///< a space as written; a QWK reader may put a high half here
  char reserved[3];              ///< spaces
};
static_assert(sizeof(MessageHeader) == kBlockSize);
static_assert(offsetof(MessageHeader, to) == 21 && offsetof(MessageHeader, subject) == 71);
static_assert(offsetof(MessageHeader, blocks) == 116 && offsetof(MessageHeader, conference) == 123);

/// The header's fields in file order: the one list its encoding and decoding follow.
template <record_fields::Of<MessageHeader> Header, class Visit>
constexpr void visitFields(Header& h, Visit&& v) {
  v(h.status);
  v(h.number);
  v(h.date);
  v(h.time);
  v(h.to);
  v(h.from);
  v(h.subject);
  v(h.password);
  v(h.reference);
  v(h.blank);
  v(h.blocks);
  v(h.active);
  v(h.conference);
  v(h.conferenceHigh);
  v(h.reserved);
}
static_assert(record_fields::encodedSize<MessageHeader>() == sizeof(MessageHeader));

inline void encodeHeader(const MessageHeader& h, unsigned char out[kBlockSize]) {
  visitFields(h, record_fields::Encoder(out));
}

inline MessageHeader decodeHeader(const unsigned char in[kBlockSize]) {
  MessageHeader h;
  visitFields(h, record_fields::Decoder(in, kBlockSize));
  return h;
}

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

/// One entry of a conference index file or of PERSONAL.NDX: 5 bytes, no padding.
struct IndexRecord {
  unsigned char offset[4];   ///< byte offset of the header in MESSAGES.DAT, little-endian
  unsigned char conference;  ///< position of the conference in the run, low 8 bits
};
static_assert(sizeof(IndexRecord) == 5);

template <record_fields::Of<IndexRecord> Record, class Visit>
constexpr void visitFields(Record& r, Visit&& v) {
  v(r.offset);
  v(r.conference);
}
static_assert(record_fields::encodedSize<IndexRecord>() == sizeof(IndexRecord));

constexpr size_t kIndexRecordSize = sizeof(IndexRecord);

inline IndexRecord makeIndexRecord(uint32_t offset, unsigned position) {
  return {{static_cast<unsigned char>(offset), static_cast<unsigned char>(offset >> 8),
           static_cast<unsigned char>(offset >> 16), static_cast<unsigned char>(offset >> 24)},
          static_cast<unsigned char>(position)};
}

inline uint32_t indexOffset(const IndexRecord& r) {
  return r.offset[0] | (r.offset[1] << 8) | (r.offset[2] << 16) |
         (static_cast<uint32_t>(r.offset[3]) << 24);
}

inline void encodeIndexRecord(const IndexRecord& r, unsigned char out[kIndexRecordSize]) {
  visitFields(r, record_fields::Encoder(out));
}

inline IndexRecord decodeIndexRecord(const unsigned char in[kIndexRecordSize]) {
  IndexRecord r;
  visitFields(r, record_fields::Decoder(in, kIndexRecordSize));
  return r;
}
