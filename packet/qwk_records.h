// The fixed-width records of the QWK packet files, with their byte encodings.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

/// The 128-byte header block of one message in MESSAGES.DAT. Texts are space-filled, never
/// NUL-terminated.
struct MessageHeader {
  char status;               ///< '-', ' ', '*' or '+' from the private and read flags
  char number[7];            ///< message number, left-aligned
  char date[8];              ///< MM-DD-YY
  char time[5];              ///< HH:MM
  char to[25];               ///< addressee, left-aligned
  char from[25];             ///< sender, left-aligned
  char subject[25];          ///< subject, left-aligned
  char password[12];         ///< spaces: no password is ever set
  char reference[7];         ///< number of the message answered, left-aligned; spaces when none
  char blank;                ///< space
  char blocks[6];            ///< blocks of the message, header included, "%6d"
  char active;               ///< 0xE1
  unsigned char conference;  ///< conference number or position, low 8 bits
  char reserved[4];          ///< spaces
};
static_assert(sizeof(MessageHeader) == 128);
static_assert(offsetof(MessageHeader, number) == 1);
static_assert(offsetof(MessageHeader, date) == 8);
static_assert(offsetof(MessageHeader, time) == 16);
static_assert(offsetof(MessageHeader, to) == 21);
static_assert(offsetof(MessageHeader, from) == 46);
static_assert(offsetof(MessageHeader, subject) == 71);
static_assert(offsetof(MessageHeader, password) == 96);
static_assert(offsetof(MessageHeader, reference) == 108);
static_assert(offsetof(MessageHeader, blank) == 115);
static_assert(offsetof(MessageHeader, blocks) == 116);
static_assert(offsetof(MessageHeader, active) == 122);
static_assert(offsetof(MessageHeader, conference) == 123);
static_assert(offsetof(MessageHeader, reserved) == 124);

constexpr size_t kBlockSize = 128;
constexpr unsigned char kActiveMark = 0xE1;
constexpr unsigned char kLineEnd = 0xE3;

/// Stores the header's fields, one by one, at their offsets in `out`.
inline void encodeHeader(const MessageHeader& h, unsigned char out[kBlockSize]) {
  auto put = [out](size_t offset, const void* field, size_t width) {
    std::memcpy(out + offset, field, width);
  };
  put(offsetof(MessageHeader, status), &h.status, 1);
  put(offsetof(MessageHeader, number), h.number, sizeof h.number);
  put(offsetof(MessageHeader, date), h.date, sizeof h.date);
  put(offsetof(MessageHeader, time), h.time, sizeof h.time);
  put(offsetof(MessageHeader, to), h.to, sizeof h.to);
  put(offsetof(MessageHeader, from), h.from, sizeof h.from);
  put(offsetof(MessageHeader, subject), h.subject, sizeof h.subject);
  put(offsetof(MessageHeader, password), h.password, sizeof h.password);
  put(offsetof(MessageHeader, reference), h.reference, sizeof h.reference);
  put(offsetof(MessageHeader, blank), &h.blank, 1);
  put(offsetof(MessageHeader, blocks), h.blocks, sizeof h.blocks);
  put(offsetof(MessageHeader, active), &h.active, 1);
  out[offsetof(MessageHeader, conference)] = h.conference;
  put(offsetof(MessageHeader, reserved), h.reserved, sizeof h.reserved);
}

/// One entry of a conference index file or of PERSONAL.NDX: 5 bytes, no padding.
struct IndexRecord {
  unsigned char offset[4];   ///< byte offset of the header in MESSAGES.DAT, little-endian
  unsigned char conference;  ///< position of the conference in the run, low 8 bits
};
static_assert(sizeof(IndexRecord) == 5);
static_assert(offsetof(IndexRecord, conference) == 4);

constexpr size_t kIndexRecordSize = sizeof(IndexRecord);

inline IndexRecord makeIndexRecord(uint32_t offset, unsigned position) {
  IndexRecord r;
  r.offset[0] = static_cast<unsigned char>(offset);
  r.offset[1] = static_cast<unsigned char>(offset >> 8);
  r.offset[2] = static_cast<unsigned char>(offset >> 16);
  r.offset[3] = static_cast<unsigned char>(offset >> 24);
  r.conference = static_cast<unsigned char>(position);
  return r;
}

/// Stores the record's bytes in file order at `out`.
inline void encodeIndexRecord(const IndexRecord& r, unsigned char out[kIndexRecordSize]) {
  std::memcpy(out, r.offset, sizeof r.offset);
  out[offsetof(IndexRecord, conference)] = r.conference;
}
