// The CRC-32 of zip archives.
#pragma once

#include <cstddef>
#include <cstdint>

namespace archiver {

/// Continues the CRC-32 `crc` (0 to start) over `size` bytes at `data`.
uint32_t updateCrc32(uint32_t crc, const unsigned char* data, size_t size);

}  // namespace archiver
