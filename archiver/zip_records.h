// The fixed records of a zip archive's central directory, as stored: every number
// little-endian, no padding.
#pragma once

#include <cstdint>
#include <cstring>

namespace archiver {

/// End of central directory record, at the end of the archive before its comment.
struct EndOfDirectory {
  unsigned char signature[4];      ///< "PK\5\6"
  unsigned char diskNumber[2];     ///< number of this disk
  unsigned char directoryDisk[2];  ///< disk where the central directory starts
  unsigned char entriesOnDisk[2];  ///< central directory entries on this disk
  unsigned char entries[2];        ///< central directory entries in all; 0xFFFF: see zip64
  unsigned char directorySize[4];  ///< bytes of the central directory; 0xFFFFFFFF: see zip64
  unsigned char directoryAt[4];    ///< offset of the central directory; 0xFFFFFFFF: see zip64
  unsigned char commentLength[2];  ///< bytes of the archive comment that follows
};
static_assert(sizeof(EndOfDirectory) == 22);

/// Zip64 end of central directory locator, just before EndOfDirectory.
struct Zip64Locator {
  unsigned char signature[4];  ///< "PK\6\7"
  unsigned char endDisk[4];    ///< disk holding the zip64 end record
  unsigned char endAt[8];      ///< offset of the zip64 end record
  unsigned char disks[4];      ///< number of disks
};
static_assert(sizeof(Zip64Locator) == 20);

/// Zip64 end of central directory record (its fixed part).
struct Zip64EndOfDirectory {
  unsigned char signature[4];      ///< "PK\6\6"
  unsigned char recordSize[8];     ///< bytes of the record after this field
  unsigned char madeBy[2];         ///< version made by
  unsigned char needed[2];         ///< version needed to extract
  unsigned char diskNumber[4];     ///< number of this disk
  unsigned char directoryDisk[4];  ///< disk where the central directory starts
  unsigned char entriesOnDisk[8];  ///< central directory entries on this disk
  unsigned char entries[8];        ///< central directory entries in all
  unsigned char directorySize[8];  ///< bytes of the central directory
  unsigned char directoryAt[8];    ///< offset of the central directory
};
static_assert(sizeof(Zip64EndOfDirectory) == 56);

/// Central directory file header; the name, extra field and comment follow it.
struct CentralHeader {
  unsigned char signature[4];      ///< "PK\1\2"
  unsigned char madeBy[2];         ///< low byte: version; high byte: host system (3 = Unix)
  unsigned char needed[2];         ///< version needed to extract
  unsigned char flags[2];          ///< general purpose flags; bit 0: encrypted
  unsigned char method[2];         ///< compression method
  unsigned char dosTime[2];        ///< modification time, DOS format
  unsigned char dosDate[2];        ///< modification date, DOS format
  unsigned char crc[4];            ///< CRC-32 of the uncompressed bytes
  unsigned char packedSize[4];     ///< compressed size; 0xFFFFFFFF: see zip64 extra
  unsigned char size[4];           ///< uncompressed size; 0xFFFFFFFF: see zip64 extra
  unsigned char nameLength[2];     ///< bytes of the name
  unsigned char extraLength[2];    ///< bytes of the extra field
  unsigned char commentLength[2];  ///< bytes of the member comment
  unsigned char startDisk[2];      ///< disk where the member starts
  unsigned char internalAttrs[2];  ///< bit 0: text
  unsigned char externalAttrs[4];  ///< host attributes; Unix: mode in the high 16 bits
  unsigned char localHeaderAt[4];  ///< offset of the local header; 0xFFFFFFFF: see zip64 extra
};
static_assert(sizeof(CentralHeader) == 46);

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

/// Copies the bytes of a stored record into its struct of byte fields.
template <typename Record>
Record decodeRecord(const unsigned char* bytes) {
  Record r;
  std::memcpy(&r, bytes, sizeof r);
  return r;
}

}  // namespace archiver
