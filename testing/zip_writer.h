// A minimal zip writer for tests: stored members with any name, attributes and CRC, so
// that archives Info-ZIP zip would never make (hostile names, links, bad CRCs) can be built.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kit_testing {

struct ZipEntry {
  std::string name;
  std::string data;
  uint32_t unixMode = 0100644;  ///< high half of the external attributes; 0120777 is a link
  bool badCrc = false;          ///< store a CRC that does not match the data
};

/// The CRC-32 that zip archives store.
inline uint32_t zipCrc32(const std::string& s) {
  uint32_t c = 0xFFFFFFFFu;
  for (unsigned char b : s) {
    c ^= b;
    for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
  }
  return ~c;
}

inline void put16(std::string& s, uint32_t v) {
  s.push_back(static_cast<char>(v & 0xFF));
  s.push_back(static_cast<char>((v >> 8) & 0xFF));
}
inline void put32(std::string& s, uint32_t v) {
  put16(s, v & 0xFFFF);
  put16(s, v >> 16);
}

/// One member as it is written: its bytes as stored and what the archive states of them.
struct RawZipMember {
  std::string name;
  std::string stored;   ///< the member's bytes as they stand in the archive
  uint16_t method = 0;  ///< 0 stored, 8 deflated
  uint32_t crc = 0;     ///< CRC-32 stated for the uncompressed bytes
  uint32_t size = 0;    ///< uncompressed size stated
  uint32_t unixMode = 0100644;
};

/// The bytes of a zip archive made on Unix, holding `members` as given.
inline std::string makeRawZip(const std::vector<RawZipMember>& members) {
  std::string out, central;
  for (const RawZipMember& m : members) {
    uint32_t at = static_cast<uint32_t>(out.size());
    auto common = [&](std::string& s) {
      put16(s, m.method == 0 ? 10 : 20);    // version needed
      put16(s, 0);                          // flags
      put16(s, m.method);                   // compression method
      put16(s, 0x6000);                     // 12:00:00
      put16(s, (45 << 9) | (6 << 5) | 15);  // 2025-06-15
      put32(s, m.crc);
      put32(s, static_cast<uint32_t>(m.stored.size()));
      put32(s, m.size);
      put16(s, static_cast<uint32_t>(m.name.size()));
      put16(s, 0);  // extra length
    };
    out += std::string("PK\3\4", 4);
    common(out);
    out += m.name;
    out += m.stored;
    central += std::string("PK\1\2", 4);
    put16(central, (3 << 8) | 30);  // made by Unix
    common(central);
    put16(central, 0);  // comment length
    put16(central, 0);  // disk
    put16(central, 0);  // internal attributes
    put32(central, m.unixMode << 16);
    put32(central, at);
    central += m.name;
  }
  uint32_t centralAt = static_cast<uint32_t>(out.size());
  out += central;
  out += std::string("PK\5\6", 4);
  put16(out, 0);
  put16(out, 0);
  put16(out, static_cast<uint32_t>(members.size()));
  put16(out, static_cast<uint32_t>(members.size()));
  put32(out, static_cast<uint32_t>(central.size()));
  put32(out, centralAt);
  put16(out, 0);
  return out;
}

/// The bytes of a zip archive holding `members`, stored uncompressed, made on Unix.
inline std::string makeZip(const std::vector<ZipEntry>& members) {
  std::vector<RawZipMember> raw;
  for (const ZipEntry& m : members) {
    uint32_t crc = zipCrc32(m.data);
    if (m.badCrc) crc ^= 0x5A5A5A5A;
    raw.push_back({m.name, m.data, 0, crc, static_cast<uint32_t>(m.data.size()), m.unixMode});
  }
  return makeRawZip(raw);
}

}  // namespace kit_testing
