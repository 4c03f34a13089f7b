#include "zip/zip_directory.h"

#include <string.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>

#include "host/fast_scan.h"
#include "host/file.h"
#include "host/fs.h"
#include "zip/failure.h"
#include "zip/zip_records.h"

namespace zip {

namespace {

constexpr unsigned char kEndSignature[4] = {'P', 'K', 5, 6};
constexpr unsigned char kLocatorSignature[4] = {'P', 'K', 6, 7};
constexpr unsigned char kZip64EndSignature[4] = {'P', 'K', 6, 6};
constexpr unsigned char kCentralSignature[4] = {'P', 'K', 1, 2};
constexpr size_t kMaxComment = 0xFFFF;
constexpr uint16_t kZip64ExtraId = 0x0001;

bool hasSignature(const unsigned char* p, const unsigned char (&signature)[4]) {
  return std::memcmp(p, signature, 4) == 0;
}

MemberKind kindOf(const std::string& name, uint32_t externalAttrs) {
  if (!name.empty() && (name.back() == '/' || name.back() == '\\')) return MemberKind::directory;
  // Any maker that stores a Unix mode in the high half: honour its file type, so that a
  // link or a device never passes for a regular file.
  switch ((externalAttrs >> 16) & 0170000) {
    case 0:
      break;
    case 0100000:
      return MemberKind::regularFile;
    case 0040000:
      return MemberKind::directory;
    case 0120000:
      return MemberKind::symbolicLink;
    default:
      return MemberKind::otherSpecial;
  }
  if (externalAttrs & 0x10) return MemberKind::directory;  // MS-DOS directory attribute
  return MemberKind::regularFile;
}

// Takes the zip64 values of the fields that the fixed header left saturated, in their order.
// The sizes must be there; an offset missing from the field stays saturated.
bool applyZip64Extra(const unsigned char* extra, size_t length, bool sizeSaturated,
                     bool packedSaturated, bool offsetSaturated, uint64_t* size,
                     uint64_t* packedSize, uint64_t* offset) {
  while (length >= 4) {
    uint16_t id = le16(extra);
    uint16_t fieldLength = le16(extra + 2);
    if (fieldLength > length - 4) return false;
    if (id == kZip64ExtraId) {
      size_t need = (sizeSaturated ? 8 : 0) + (packedSaturated ? 8 : 0);
      if (fieldLength < need) return false;
      const unsigned char* value = extra + 4;
      if (sizeSaturated) {
        *size = le64(value);
        value += 8;
      }
      if (packedSaturated) {
        *packedSize = le64(value);
        value += 8;
      }
      if (offsetSaturated && fieldLength >= need + 8) *offset = le64(value);
      return true;
    }
    extra += 4 + fieldLength;
    length -= 4 + fieldLength;
  }
  return !sizeSaturated;
}

// Reads `size` bytes at `offset` whole; false when they cannot be.
using ReadAt = std::function<bool(uint64_t offset, void* buffer, size_t size)>;

// The directory of an archive of `fileSize` bytes that `readAt` reads.
bool readDirectory(uint64_t fileSize, const ReadAt& readAt, std::vector<ZipMember>* members,
                   std::string* error, const MemberFilter& keep) {
  members->clear();
  if (fileSize < sizeof(EndOfDirectory)) {
    *error = "not a zip archive";
    return false;
  }

  // The end record sits at the end, followed only by the archive comment.
  size_t tailSize = static_cast<size_t>(fileSize < kMaxComment + sizeof(EndOfDirectory)
                                            ? fileSize
                                            : kMaxComment + sizeof(EndOfDirectory));
  std::vector<unsigned char> tail(tailSize);
  uint64_t tailAt = fileSize - tailSize;
  if (!readAt(tailAt, tail.data(), tailSize)) {
    *error = std::string("cannot read: ") + std::strerror(errno ? errno : EIO);
    return false;
  }
  size_t endPos = tailSize;
  // The last place first; the C library finds the places that begin as the signature does.
  for (size_t before = tailSize - sizeof(EndOfDirectory) + 1; before > 0;) {
    auto* at = static_cast<const unsigned char*>(
        host::findLastByte(tail.data(), kEndSignature[0], before));
    if (at == nullptr) break;
    size_t i = static_cast<size_t>(at - tail.data());
    before = i;
    if (hasSignature(&tail[i], kEndSignature) &&
        i + sizeof(EndOfDirectory) +
                le16(tail.data() + i + offsetof(EndOfDirectory, commentLength)) <=
            tailSize) {
      endPos = i;
      break;
    }
  }
  if (endPos == tailSize) {
    *error = "not a zip archive";
    return false;
  }
  // Most archives are no longer than the tail: what it holds is not read from the file again.
  auto readRange = [&](uint64_t offset, unsigned char* buffer, size_t size) {
    if (offset >= tailAt && offset - tailAt <= tailSize && size <= tailSize - (offset - tailAt)) {
      if (size > 0) std::memcpy(buffer, tail.data() + (offset - tailAt), size);
      return true;
    }
    return readAt(offset, buffer, size);
  };
  auto end = host::readRecord<EndOfDirectory>(&tail[endPos]);
  uint64_t endAt = tailAt + endPos;
  if (le16(end.diskNumber) != 0 || le16(end.directoryDisk) != 0) {
    *error = "multi-volume archives are not supported";
    return false;
  }
  uint64_t entries = le16(end.entries);
  uint64_t directorySize = le32(end.directorySize);
  uint64_t directoryEnd = endAt;
  if (entries == 0xFFFF || directorySize == 0xFFFFFFFF || le32(end.directoryAt) == 0xFFFFFFFF) {
    unsigned char bytes[sizeof(Zip64EndOfDirectory)];
    if (endAt >= sizeof(Zip64Locator) &&
        readRange(endAt - sizeof(Zip64Locator), bytes, sizeof(Zip64Locator)) &&
        hasSignature(bytes, kLocatorSignature)) {
      auto locator = host::readRecord<Zip64Locator>(bytes);
      uint64_t zip64At = le64(locator.endAt);
      if (zip64At > endAt || !readRange(zip64At, bytes, sizeof bytes) ||
          !hasSignature(bytes, kZip64EndSignature)) {
        *error = "damaged zip64 end record";
        return false;
      }
      auto end64 = host::readRecord<Zip64EndOfDirectory>(bytes);
      entries = le64(end64.entries);
      directorySize = le64(end64.directorySize);
      directoryEnd = zip64At;
    }
  }
  // The directory ends where the end records begin; counting back from there also finds
  // it when data was put in front of the archive.
  if (directorySize > directoryEnd || entries > directorySize / sizeof(CentralHeader)) {
    *error = "damaged central directory";
    return false;
  }
  // The directory is read through a window that holds at least one whole record (at most
  // 46 + 3 x 65535 bytes); each copy is of its own size even when the tail holds it, so that
  // the walk below cannot stray past it unseen by a checked build.
  constexpr size_t kWindow = 1 << 20;
  const uint64_t directoryAt = directoryEnd - directorySize;
  std::vector<unsigned char> window(
      static_cast<size_t>(directorySize < kWindow ? directorySize : kWindow));
  uint64_t windowAt = 0;  // offset in the directory of window[0]
  size_t windowHas = 0;
  // Makes the window hold `size` bytes from directory offset `at`; false past the directory.
  auto view = [&](uint64_t at, size_t size) -> const unsigned char* {
    if (size > directorySize || at > directorySize - size) return nullptr;
    if (at >= windowAt && at + size <= windowAt + windowHas) return &window[at - windowAt];
    size_t want = static_cast<size_t>(
        std::min<uint64_t>(std::max<size_t>(size, kWindow), directorySize - at));
    if (window.size() < want) window.resize(want);
    if (!readRange(directoryAt + at, window.data(), want)) return nullptr;
    windowAt = at;
    windowHas = want;
    return window.data();
  };

  uint64_t pos = 0;
  if (!keep) members->reserve(static_cast<size_t>(entries));
  for (uint64_t n = 0; n < entries; ++n) {
    const unsigned char* fixed = view(pos, sizeof(CentralHeader));
    if (!fixed || !hasSignature(fixed, kCentralSignature)) {
      *error = "damaged central directory";
      return false;
    }
    auto h = host::readRecord<CentralHeader>(fixed);
    size_t nameLength = le16(h.nameLength), extraLength = le16(h.extraLength);
    size_t recordLength = sizeof(CentralHeader) + nameLength + extraLength + le16(h.commentLength);
    const unsigned char* record = view(pos, recordLength);
    if (!record) {
      *error = "damaged central directory";
      return false;
    }
    pos += recordLength;
    const unsigned char* name = record + sizeof(CentralHeader);
    std::string_view nameView(reinterpret_cast<const char*>(name), nameLength);
    if (keep && !keep(nameView)) continue;
    ZipMember m;
    m.name.assign(nameView);
    m.kind = kindOf(m.name, le32(h.externalAttrs));
    m.encrypted = (le16(h.flags) & 1) != 0;
    m.madeBy = le16(h.madeBy);
    m.flags = le16(h.flags);
    m.externalAttrs = le32(h.externalAttrs);
    m.crc = le32(h.crc);
    m.size = le32(h.size);
    m.dosTime = le16(h.dosTime);
    m.dosDate = le16(h.dosDate);
    m.method = le16(h.method);
    m.packedSize = le32(h.packedSize);
    m.localHeaderAt = le32(h.localHeaderAt);
    if (!applyZip64Extra(name + nameLength, extraLength, m.size == 0xFFFFFFFF,
                         m.packedSize == 0xFFFFFFFF, m.localHeaderAt == 0xFFFFFFFF, &m.size,
                         &m.packedSize, &m.localHeaderAt)) {
      *error = "damaged zip64 field of " + shownName(m.name);
      return false;
    }
    members->push_back(std::move(m));
  }
  return true;
}

}  // namespace

bool readZipArchive(host::FileSystem& files, const char* dosPath, std::vector<ZipMember>* members,
                    std::string* error, const MemberFilter& keep) {
  host::InFile in;
  if (!files.openIn(dosPath, host::FileMode::Raw, in)) {
    members->clear();
    *error = "cannot be opened";
    return false;
  }
  return readZipDirectory(in, members, error, keep);
}

bool readZipDirectory(host::InFile& in, std::vector<ZipMember>* members, std::string* error,
                      const MemberFilter& keep) {
  errno = 0;
  return readDirectory(
      in.length(),
      [&in](uint64_t offset, void* buffer, size_t size) {
        return in.readAt(offset, buffer, size) == size;
      },
      members, error, keep);
}

}  // namespace zip
