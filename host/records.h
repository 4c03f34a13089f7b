// Fixed-width on-disk records, one convention for all of them (the QWK packet files,
// KESTRL.CFG, a zip archive's directory): a record is a struct of byte fields in file order,
// so it has no padding and lies in memory as it lies in the file; a record is read and
// written by copying its bytes whole, and every number in it is a byte array holding the
// number little-endian, read and stored through the functions below.
#pragma once

#include <cstdint>
#include <cstring>
#include <type_traits>

namespace host {

/// A struct of byte fields only: nothing in it can be padded or stored in the host's order.
template <class Record>
concept ByteRecord = std::is_trivially_copyable_v<Record> && std::is_standard_layout_v<Record> &&
                     alignof(Record) == 1;

/// The record stored at `bytes` (sizeof(Record) of them).
template <ByteRecord Record>
Record readRecord(const unsigned char* bytes) {
  Record r;
  std::memcpy(&r, bytes, sizeof r);
  return r;
}

/// Stores the record's sizeof(Record) bytes at `out`.
template <ByteRecord Record>
void writeRecord(const Record& r, unsigned char* out) {
  std::memcpy(out, &r, sizeof r);
}

/// The little-endian number in the 2, 4 or 8 bytes at `p`.
inline uint16_t le16(const unsigned char* p) {
  return static_cast<uint16_t>(p[0] | p[1] << 8);
}
inline uint32_t le32(const unsigned char* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}
inline uint64_t le64(const unsigned char* p) {
  return static_cast<uint64_t>(le32(p)) | static_cast<uint64_t>(le32(p + 4)) << 32;
}

/// Stores `value` little-endian in the 2, 4 or 8 bytes at `p`.
inline void putLe16(unsigned char* p, uint16_t value) {
  p[0] = static_cast<unsigned char>(value);
  p[1] = static_cast<unsigned char>(value >> 8);
}
inline void putLe32(unsigned char* p, uint32_t value) {
  putLe16(p, static_cast<uint16_t>(value));
  putLe16(p + 2, static_cast<uint16_t>(value >> 16));
}
inline void putLe64(unsigned char* p, uint64_t value) {
  putLe32(p, static_cast<uint32_t>(value));
  putLe32(p + 4, static_cast<uint32_t>(value >> 32));
}

}  // namespace host
