// The CRC-32 of zip archives.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zip {

/// Continues the CRC-32 `crc` (0 to start) over `size` bytes at `data`: by carry-less
/// multiplication where the processor has it (x86-64 with PCLMULQDQ), else as updateCrc32Plain.
uint32_t updateCrc32(uint32_t crc, const unsigned char* data, size_t size);

/// The same by tables, eight bytes at a time: the form of every other build, and the reference.
uint32_t updateCrc32Plain(uint32_t crc, const unsigned char* data, size_t size);

}  // namespace zip
