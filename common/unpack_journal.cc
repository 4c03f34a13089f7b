#include "common/unpack_journal.h"

#include "zip/crc32.h"

namespace {

constexpr std::string_view kOpening = "KESTREL UNPACKED 1\n";

// Only a bare name of the current directory: a journal is read from WORK, and what stands in
// WORK may have been put there by an archive.
bool isBareName(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == name.npos &&
         name.find('\0') == name.npos;
}

// True when the file `name` holds `size` bytes whose CRC-32 is `crc`.
bool stillAsUnpacked(host::FileSystem& files, const std::string& name, uint64_t size,
                     uint32_t crc) {
  uint32_t sum = 0;
  host::Unpacked read = files.readUnpacked(name, size, [&](const unsigned char* bytes, size_t n) {
    sum = zip::updateCrc32(sum, bytes, n);
  });
  return read == host::Unpacked::kRead && sum == crc;
}

bool readExactly(host::InFile& in, void* into, size_t n) {
  return in.read(into, n) == n;
}

}  // namespace

std::string_view journalOpening() {
  return kOpening;
}

void appendJournalEntry(std::string& journal, const JournalEntry& entry) {
  JournalRecord r;
  host::putLe64(r.size, entry.size);
  host::putLe32(r.crc, entry.crc);
  host::putLe16(r.nameLength, static_cast<uint16_t>(entry.name.size()));
  host::putLe16(r.keptLength, static_cast<uint16_t>(entry.kept.size()));
  unsigned char bytes[sizeof r];
  host::writeRecord(r, bytes);
  journal.append(reinterpret_cast<const char*>(bytes), sizeof bytes);
  journal.append(entry.name).append(entry.kept);
}

void clearKilledUnpacking(host::FileSystem& files) {
  {
    host::InFile in;
    if (!files.openIn(kUnpackJournal, host::FileMode::Raw, in)) return;
    char opening[kOpening.size()];
    if (readExactly(in, opening, sizeof opening) &&
        std::string_view(opening, sizeof opening) == kOpening) {
      // Names of a zip archive are at most 65,535 bytes: one entry at a time in fixed room.
      std::string name, kept;
      name.reserve(0xFFFF);
      kept.reserve(0xFFFF);
      unsigned char bytes[sizeof(JournalRecord)];
      while (readExactly(in, bytes, sizeof bytes)) {
        JournalRecord r = host::readRecord<JournalRecord>(bytes);
        name.resize(host::le16(r.nameLength));
        kept.resize(host::le16(r.keptLength));
        if (!readExactly(in, name.data(), name.size()) ||
            !readExactly(in, kept.data(), kept.size()))
          break;
        if (!isBareName(name) || (!kept.empty() && (!isBareName(kept) || !files.isKept(kept))))
          continue;
        host::FileIdentity id;
        if (files.identityOf(name, id) &&
            stillAsUnpacked(files, name, host::le64(r.size), host::le32(r.crc)))
          files.removeIfStill(name, id);
      }
    }
  }
  files.removeFile(kUnpackJournal);
}
