// The module's archives against the unzips people use, and Info-ZIP's archives against the
// module, on the disk.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "host/file_system.h"
#include "testing/scoped.h"
#include "testing/support.h"
#include "zip/pack_files.h"
#include "zip/zip_test_support.h"

namespace {

using zip_testing::Member;

// Four shapes of content: long repetitive text, a short text, an empty member, and noise that
// deflate cannot shrink.
std::vector<Member> packetMembers() {
  std::string messages, random(70000, '\0');
  for (int i = 0; messages.size() < 400000; ++i)
    messages += "Message " + std::to_string(i) + " of conference " + std::to_string(i % 7) + "\r\n";
  // The fixed seed gives the same bytes on every run, so a failure can be repeated.
  std::mt19937 rng(5);
  for (char& c : random) c = static_cast<char>(rng());
  return {{"MESSAGES.DAT", messages},
          {"CONTROL.DAT", "KESTREL BBS\r\nJOHN DOE\r\n"},
          {"PERSONAL.NDX", ""},
          {"RANDOM.BIN", random}};
}

// Info-ZIP's unzip -t and Python's zipfile pass tmp/OUT.ZIP, which holds `members`.
void expectReadable(const kit_testing::TempDir& tmp, const std::vector<Member>& members) {
  // The exit status and the printed verdict are both checked.
  kit_testing::RunResult tested = kit_testing::run(tmp.path, {"unzip", "-t", "OUT.ZIP"});
  EXPECT_EQ(tested.status, 0) << tested.out << tested.err;
  EXPECT_NE(tested.out.find("No errors detected"), std::string::npos) << tested.out;

  kit_testing::makeDirs(tmp / "py");
  // testzip returns the first member whose CRC fails, or None. sys.exit with a string prints it to
  // standard error and exits with status 1, so the name of a bad member ends up in python.err.
  kit_testing::RunResult python =
      kit_testing::run(tmp.path, {"python3", "-c",
                                  "import sys, zipfile\n"
                                  "z = zipfile.ZipFile('OUT.ZIP')\n"
                                  "bad = z.testzip()\n"
                                  "if bad: sys.exit('bad member ' + bad)\n"
                                  "z.extractall('py')\n"});
  ASSERT_EQ(python.status, 0) << python.err;
  // Members are looked up by name, so their order in the archive does not matter. A mismatch
  // prints the name, not the hundreds of kilobytes compared.
  for (const Member& m : members)
    EXPECT_TRUE(kit_testing::readFile(tmp / ("py/" + m.name)) == m.data) << m.name;
}

TEST(ZipInterop, InfoZipAndPythonReadTheModulesArchives) {
  kit_testing::TempDir tmp;
  const std::vector<Member> members = packetMembers();
  kit_testing::writeFile(tmp / "OUT.ZIP", zip_testing::writeArchive(members, 4));
  expectReadable(tmp, members);
}

// Files of a directory on the disk packed, beside the members of an Info-ZIP archive written
// to a pipe (data descriptors, a member read from standard input) copied as they stand.
TEST(ZipInterop, PackedFilesAndCopiedMembersOnTheDisk) {
  kit_testing::TempDir tmp;
  std::vector<Member> members = packetMembers();
  kit_testing::makeDirs(tmp / "WORK");
  for (const Member& m : members) kit_testing::writeFile(tmp / ("WORK/" + m.name), m.data);
  kit_testing::writeFile(tmp / "OLD.TXT", "an older letter\n");
  // The first '-' sends the archive to standard output, the second packs standard input as a
  // member named "-". The pipe into cat keeps zip from seeking back to fill in sizes. The status
  // tested is that of cat, so it is the count of copied members below that shows zip did its part.
  kit_testing::RunResult piped = kit_testing::run(
      tmp.path, {"sh", "-c", "printf 'from a pipe' | zip -q - OLD.TXT - | cat > PIPED.ZIP"});
  ASSERT_EQ(piped.status, 0) << piped.err;

  // From here relative paths start in WORK, which is why the archives are reached through "../".
  kit_testing::ScopedCwd work(tmp / "WORK");
  host::FileSystem& disk = host::realFileSystem();
  std::vector<host::FileStamp> stamps;
  ASSERT_TRUE(disk.listFileStamps(stamps));
  // The list follows the order of `members`, whatever order the stamps come in. A file without a
  // stamp would be left out, which the size check catches.
  std::vector<zip::PackFile> list;
  for (const Member& m : members)
    for (const host::FileStamp& s : stamps)
      if (s.name == m.name) list.push_back({s.name, s.id.size, s.id.modified});
  ASSERT_EQ(list.size(), members.size());
  host::InFile earlier;
  ASSERT_TRUE(disk.openIn("../PIPED.ZIP", host::FileMode::Raw, earlier));
  std::vector<zip::ZipMember> copied;
  std::string error;
  // The local headers of a piped archive lack sizes and CRC, which follow the data in descriptors;
  // the central directory has the final values.
  ASSERT_TRUE(zip::readZipDirectory(earlier, &copied, &error)) << error;
  ASSERT_EQ(copied.size(), 2u);
  host::OutFile out;
  ASSERT_TRUE(disk.create("../OUT.ZIP", host::FileMode::Raw, out));
  zip::ZipWriter writer(out, zip::zlibCodec(), 6, 3);
  // `earlier` has to stay open through this loop, since the copied members' bytes come from it.
  for (const zip::ZipMember& m : copied) writer.copy(m, earlier);
  for (const zip::PackFile& f : list) zip::addFile(writer, disk, f);
  writer.finish();
  // The file is closed before unzip and Python open it by name.
  ASSERT_TRUE(out.close());
  // The copied members must unpack to their original text. They were written first but can be
  // appended here, as the comparison goes by name.
  members.push_back({"OLD.TXT", "an older letter\n"});
  members.push_back({"-", "from a pipe"});
  expectReadable(tmp, members);
}

TEST(ZipInterop, TheModuleReadsInfoZipsArchives) {
  kit_testing::TempDir tmp;
  const std::vector<Member> members = packetMembers();
  std::vector<std::string> names;
  for (const Member& m : members) {
    kit_testing::writeFile(tmp / m.name, m.data);
    names.push_back(m.name);
  }
  kit_testing::zipFiles(tmp.path, tmp / "IN.ZIP", names);
  const std::string archive = kit_testing::readFile(tmp / "IN.ZIP");
  std::string error;
  const auto listed = zip_testing::directory(archive, &error);
  ASSERT_EQ(listed.size(), members.size()) << error;
  for (size_t i = 0; i < members.size(); ++i) {
    // A wrong name ends the test, because the data compared next would belong to different
    // members.
    ASSERT_EQ(listed[i].name, members[i].name);
    EXPECT_EQ(zip_testing::extract(archive, listed[i]), members[i].data) << listed[i].name;
  }
}

// More members than the end record counts: the zip64 end records count them, which the
// module, Info-ZIP and Python read.
TEST(ZipInterop, MoreThan65535Members) {
  // The end record's count has 16 bits and stops at 65535. Read as 0xFFFF, it sends readDirectory
  // to the zip64 locator just before the end record. At 46 bytes or more a header, the directory
  // takes at least 3220000 bytes, about three times the 1 MiB window it is read through.
  constexpr size_t kMembers = 70000;
  std::vector<Member> members;
  for (size_t i = 0; i < kMembers; ++i)
    members.push_back({std::string(1, 'M').append(std::to_string(i)), ""});
  // Only the last member has data, so reading it back shows that its offset is right after 69999
  // others.
  members[kMembers - 1].data = "the last";
  const std::string archive = zip_testing::writeArchive(members);
  std::string error;
  const auto listed = zip_testing::directory(archive, &error);
  ASSERT_EQ(listed.size(), kMembers) << error;
  EXPECT_EQ(listed.back().name, "M69999");
  EXPECT_EQ(zip_testing::extract(archive, listed.back()), "the last");
  kit_testing::TempDir tmp;
  kit_testing::writeFile(tmp / "OUT.ZIP", archive);
  kit_testing::RunResult tested = kit_testing::run(tmp.path, {"unzip", "-tq", "OUT.ZIP"});
  EXPECT_EQ(tested.status, 0) << tested.out << tested.err;
  // The count is checked as well as the data; a wrong count appears in the message as "read N".
  kit_testing::RunResult python = kit_testing::run(
      tmp.path, {"python3", "-c",
                 "import sys, zipfile\n"
                 "z = zipfile.ZipFile('OUT.ZIP')\n"
                 "n = len(z.infolist())\n"
                 "if n != 70000 or z.read('M69999') != b'the last': sys.exit('read %d' % n)\n"});
  EXPECT_EQ(python.status, 0) << python.err;
}

}  // namespace
