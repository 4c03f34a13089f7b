// The zip module's unpacking of arbitrary bytes taken for an archive into a directory in
// memory, as a run unpacks a packet it was given. The first byte chooses: bit 0 wants
// CONTROL.DAT, bit 1 messages.dat, bit 2 puts a file of the user's "control.dat" there first,
// bit 3 a disk that ignores letter case. Every file there afterwards is the user's, as it was,
// or one the report names placed, with the size and CRC it names; no scratch file stays; a
// refused archive changes nothing; no placed name reaches past the directory or hides.
#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "host/path.h"
#include "testing/memory_file.h"
#include "testing/memory_file_system.h"
#include "zip/crc32.h"
#include "zip/unpack_archive.h"

namespace {

bool hasControlByte(const std::string& text) {
  for (char c : text)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return true;
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const unsigned flags = data[0];
  const std::string_view archive(reinterpret_cast<const char*>(data + 1), size - 1);
  kit_testing::MemoryFileSystem files((flags & 8) != 0 ? kit_testing::LetterCase::kIgnored
                                                       : kit_testing::LetterCase::kKept);
  const std::string mine = "the user's own";
  if ((flags & 4) != 0) files.put("control.dat", mine);
  std::vector<std::string> wanted;
  if ((flags & 1) != 0) wanted.push_back("CONTROL.DAT");
  if ((flags & 2) != 0) wanted.push_back("messages.dat");

  kit_testing::MemoryBytes bytes(archive);
  host::InFile in;
  in.open(bytes, host::FileMode::Raw);
  zip::UnpackOptions options;
  options.wanted = wanted;
  // Members may all point at the same bytes: the limit keeps the work per input small.
  options.limit = 256 * 1024;
  const zip::UnpackReport report = zip::unpackArchive(files, in, options);

  std::map<std::string, const zip::UnpackedMember*> placed;
  std::set<std::string> folded;
  uint64_t total = 0;
  for (const zip::UnpackedMember& p : report.placed) {
    placed[p.name] = &p;
    total += p.size;
    if (!folded.insert(host::foldedName(p.name)).second)
      fuzzing::finding("two members placed at one name");
    if (p.name.empty() || p.name[0] == '.' || p.name.find_first_of("/\\") != std::string::npos)
      fuzzing::finding("a member placed at a name that hides or reaches past the directory");
  }
  if (total > options.limit) fuzzing::finding("more placed than the limit");
  if (report.refusal != zip::UnpackRefusal::kNone && !report.placed.empty())
    fuzzing::finding("a refused archive placed a member");
  if (hasControlByte(report.problem)) fuzzing::finding("a message shows a control byte");
  for (const zip::DamagedMember& d : report.damaged)
    if (hasControlByte(d.problem) || d.problem.empty())
      fuzzing::finding("a damaged member without a clean reason");

  files.visitFiles([&](const std::string& name, const std::string& got) {
    auto it = placed.find(name);
    if (it == placed.end()) {
      if ((flags & 4) == 0 || name != "control.dat" || got != mine)
        fuzzing::finding("a file stands that was not placed (a scratch file, a changed one)");
      return;
    }
    const zip::UnpackedMember& p = *it->second;
    if (got.size() != p.size ||
        zip::updateCrc32Plain(0, reinterpret_cast<const unsigned char*>(got.data()), got.size()) !=
            p.crc)
      fuzzing::finding("a placed file is not what the report says");
    placed.erase(it);
  });
  if (!placed.empty()) fuzzing::finding("a member reported placed is not there");
  return 0;
}
