// What the zip module's tests and fuzz targets share: an archive written and read in memory.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "host/file.h"
#include "testing/memory_file.h"
#include "zip/extract.h"
#include "zip/zip_directory.h"
#include "zip/zip_writer.h"

namespace zip_testing {

/// A member to write: its name and bytes.
struct Member {
  std::string name;
  std::string data;
};

/// The archive the writer makes of `members` in order, all dated 2025-06-15 12:00:00, on up
/// to `threads` threads.
inline std::string writeArchive(const std::vector<Member>& members, unsigned threads = 1,
                                const zip::Codec& codec = zip::zlibCodec()) {
  std::string archive;
  kit_testing::MemoryBytes bytes(&archive);
  host::OutFile out;
  out.open(bytes, host::FileMode::Raw, false);
  zip::ZipWriter writer(out, codec, 6, threads);
  for (const Member& m : members) {
    kit_testing::MemoryBytes source{std::string_view(m.data)};
    host::InFile in;
    in.open(source, host::FileMode::Raw);
    writer.add({m.name, 0x6000, (45 << 9) | (6 << 5) | 15}, in);
  }
  writer.finish();
  out.close();
  return archive;
}

/// The bytes `member` of `archive` extracts to; throws zip::Failure as extractMember does.
inline std::string extract(std::string_view archive, const zip::ZipMember& member,
                           const zip::ExtractLimits& limits = {},
                           const zip::Codec& codec = zip::zlibCodec()) {
  kit_testing::MemoryBytes archiveBytes(archive);
  host::InFile in;
  in.open(archiveBytes, host::FileMode::Raw);
  std::string got;
  kit_testing::MemoryBytes bytes(&got);
  host::OutFile out;
  out.open(bytes, host::FileMode::Raw, false);
  zip::extractMember(in, member, out, limits, codec);
  out.close();
  return got;
}

/// The directory of `archive`; empty with `*error` set when it cannot be read.
inline std::vector<zip::ZipMember> directory(std::string_view archive, std::string* error) {
  kit_testing::MemoryBytes bytes(archive);
  host::InFile in;
  in.open(bytes, host::FileMode::Raw);
  std::vector<zip::ZipMember> members;
  if (!zip::readZipDirectory(in, &members, error)) members.clear();
  return members;
}

}  // namespace zip_testing
