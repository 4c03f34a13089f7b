// Reading the member list of a zip archive from its central directory.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "host/file_system.h"

namespace zip {

/// What a member holds, as far as extracting it is concerned.
enum class MemberKind { regularFile, directory, symbolicLink, otherSpecial };

/// One entry of the central directory.
struct ZipMember {
  std::string name;            ///< stored name, bytes as in the archive
  MemberKind kind;             ///< from the name and the external attributes
  bool encrypted;              ///< general purpose flag bit 0
  uint32_t crc;                ///< CRC-32 of the uncompressed bytes
  uint64_t size;               ///< uncompressed size
  uint16_t dosTime, dosDate;   ///< modification time, DOS format
  uint16_t method = 0;         ///< compression method: 0 stored, 8 deflated
  uint64_t packedSize = 0;     ///< bytes of the member as stored
  uint64_t localHeaderAt = 0;  ///< offset of its local header (from the archive's start)
  uint16_t madeBy = 0;         ///< version made by and host system, as stored
  uint16_t flags = 0;          ///< general purpose flags, as stored
  uint32_t externalAttrs = 0;  ///< host attributes, as stored
};

/// Decides by its stored name whether a member is kept in the list.
using MemberFilter = std::function<bool(std::string_view name)>;

/// Reads the central directory of the archive that `in` (raw mode) reads. Returns false with a
/// reason in `*error` when it is not a (single-volume) zip archive or its directory is damaged.
/// With `keep` given, only the members it accepts are listed; the directory is read a window
/// at a time, so that the memory taken grows with the members listed, not with the archive.
bool readZipDirectory(host::InFile& in, std::vector<ZipMember>* members, std::string* error,
                      const MemberFilter& keep = nullptr);
/// readZipDirectory of the archive at a DOS-form path of `files`.
bool readZipArchive(host::FileSystem& files, const char* dosPath, std::vector<ZipMember>* members,
                    std::string* error, const MemberFilter& keep = nullptr);

}  // namespace zip
