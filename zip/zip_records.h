// The fixed records of a zip archive, as stored: every number
// little-endian, no padding (host/records.h).
#pragma once

#include <cstddef>

#include "host/records.h"

namespace zip {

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
static_assert(offsetof(EndOfDirectory, entries) == 10 &&
              offsetof(EndOfDirectory, directorySize) == 12);
static_assert(offsetof(EndOfDirectory, directoryAt) == 16 &&
              offsetof(EndOfDirectory, commentLength) == 20);

/// Zip64 end of central directory locator, just before EndOfDirectory.
struct Zip64Locator {
  unsigned char signature[4];  ///< "PK\6\7"
  unsigned char endDisk[4];    ///< disk holding the zip64 end record
  unsigned char endAt[8];      ///< offset of the zip64 end record
  unsigned char disks[4];      ///< number of disks
};
static_assert(sizeof(Zip64Locator) == 20);
static_assert(offsetof(Zip64Locator, endAt) == 8 && offsetof(Zip64Locator, disks) == 16);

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
static_assert(offsetof(Zip64EndOfDirectory, entries) == 32 &&
              offsetof(Zip64EndOfDirectory, directorySize) == 40 &&
              offsetof(Zip64EndOfDirectory, directoryAt) == 48);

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
static_assert(offsetof(CentralHeader, crc) == 16 && offsetof(CentralHeader, nameLength) == 28);
static_assert(offsetof(CentralHeader, externalAttrs) == 38 &&
              offsetof(CentralHeader, localHeaderAt) == 42);

/// Local file header, in front of each member's bytes; the name and extra field follow it.
struct LocalHeader {
  unsigned char signature[4];    ///< "PK\3\4"
  unsigned char needed[2];       ///< version needed to extract
  unsigned char flags[2];        ///< general purpose flags; bit 3: sizes in a data descriptor
  unsigned char method[2];       ///< compression method
  unsigned char dosTime[2];      ///< modification time, DOS format
  unsigned char dosDate[2];      ///< modification date, DOS format
  unsigned char crc[4];          ///< CRC-32 of the uncompressed bytes
  unsigned char packedSize[4];   ///< compressed size
  unsigned char size[4];         ///< uncompressed size
  unsigned char nameLength[2];   ///< bytes of the name
  unsigned char extraLength[2];  ///< bytes of the extra field
};
static_assert(sizeof(LocalHeader) == 30);
static_assert(offsetof(LocalHeader, crc) == 14 && offsetof(LocalHeader, nameLength) == 26);

// The numbers in these records are read through host/records.h.
using host::le16;
using host::le32;
using host::le64;

}  // namespace zip
