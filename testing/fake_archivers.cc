#include "testing/fake_archivers.h"

#include <strings.h>

#include <cstring>

#include "common/config.h"
#include "host/file.h"
#include "host/records.h"
#include "testing/zip_writer.h"
#include "zip/zip_records.h"

namespace kit_testing {

int FakeArchivers::run(const char* verb, const char* dosPath, const char* tail) {
  ran.push_back(std::string(verb) + " " + dosPath + tail);
  if (refuse) return -1;
  if (std::strcmp(verb, "PKZIP -m") == 0 && tail[0] == '\0') {
    pack(dosPath);
    return 0;
  }
  if (std::strcmp(verb, "PKUNZIP -o") == 0) {
    unpack(dosPath, tail[0] == ' ' ? std::string(tail + 1) : std::string());
    return 0;
  }
  return -1;
}

void FakeArchivers::pack(const char* dosPath) {
  std::vector<ZipEntry> members;
  // Read before the archive is created, so the new archive is not among its own members.
  for (const std::string& name : files_.listFiles()) members.push_back({name, files_.bytes(name)});
  host::OutFile out;
  if (!files_.create(dosPath, host::FileMode::Raw, out)) return;
  std::string zip = makeZip(members);
  out.write(zip.data(), zip.size());
  // As -m does: the files leave once the archive is written.
  if (!out.close()) return;
  for (const ZipEntry& m : members) files_.removeFile(m.name.c_str());
}

void FakeArchivers::unpack(const char* dosPath, const std::string& member) {
  const std::string* found = files_.find(dosPath);
  if (found == nullptr) return;
  const std::string zip = *found;  // the writes below may move the archive's bytes
  const auto* bytes = reinterpret_cast<const unsigned char*>(zip.data());
  // The local headers one behind the other, as makeZip writes them.
  for (size_t at = 0;
       at + sizeof(zip::LocalHeader) <= zip.size() && zip.compare(at, 4, "PK\3\4") == 0;) {
    const auto header = host::readRecord<zip::LocalHeader>(bytes + at);
    const uint32_t method = host::le16(header.method);
    const uint32_t stored = host::le32(header.packedSize);
    const size_t nameAt = at + sizeof header;
    const size_t data = nameAt + host::le16(header.nameLength) + host::le16(header.extraLength);
    if (data + stored > zip.size()) return;
    std::string name = zip.substr(nameAt, host::le16(header.nameLength));
    at = data + stored;
    if (method != 0 || (!member.empty() && ::strcasecmp(name.c_str(), member.c_str()) != 0))
      continue;
    host::OutFile out;
    if (!files_.create(name.c_str(), host::FileMode::Raw, out)) continue;
    out.write(zip.data() + data, stored);
    out.close();
  }
}

std::string readerConfigBytes(const std::string& userName, const std::string& packetDir,
                              const std::string& replyDir, int removeWork) {
  std::string bytes(kConfigRecordSize, '\0');
  bytes.replace(offsetof(ConfigRecord, userName), userName.size(), userName);
  bytes.replace(offsetof(ConfigRecord, packetDir), packetDir.size(), packetDir);
  bytes.replace(offsetof(ConfigRecord, replyDir), replyDir.size(), replyDir);
  host::putLe16(reinterpret_cast<unsigned char*>(bytes.data()) + offsetof(ConfigRecord, removeWork),
                static_cast<uint16_t>(removeWork));
  return bytes;
}

}  // namespace kit_testing
