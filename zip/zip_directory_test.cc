/*
 * Checks the central directory reader on real files: each test builds archives in a temporary
 * directory, lists them by path, and compares the members or expects a refusal. The archives come
 * either from Info-ZIP's zip or from makeZip, whose bytes some tests patch at known offsets.
 * Listings go through readZipArchive without a filter, so an accepted archive yields its whole
 * directory. No member is unpacked; only what the directory says of it is compared.
 */
#include "zip/zip_directory.h"

#include <gtest/gtest.h>

#include "host/file_system.h"
#include "testing/support.h"
#include "testing/zip_writer.h"
#include "zip/crc32.h"

using namespace zip;
using namespace kit_testing;

namespace {

struct Listing {
  bool ok = false;
  std::string error;
  std::vector<ZipMember> members;
};

// A refused archive still gives a Listing, with ok false and the reason in error, so a test can
// expect the refusal.
Listing list(const std::string& path) {
  Listing l;
  l.ok = readZipArchive(host::realFileSystem(), path.c_str(), &l.members, &l.error);
  return l;
}

uint32_t crcOf(const std::string& s) {
  return updateCrc32(0, reinterpret_cast<const unsigned char*>(s.data()), s.size());
}

// ASSERT_EQ returns from this helper alone: the failure is recorded, but the calling test goes on
// with its next line.
void runOrFail(const std::string& dir, const std::vector<std::string>& argv) {
  RunResult r = run(dir, argv);
  ASSERT_EQ(r.status, 0) << argv[0] << ": " << r.err;
}

TEST(ZipDirectoryTest, ReadsNamesKindsSizesAndCrcOfInfoZipArchives) {
  TempDir t;
  std::string big(100000, 'x');
  for (size_t i = 0; i < big.size(); i += 7) big[i] = static_cast<char>(i);
  writeFile(t / "big.bin", big);
  writeFile(t / "empty", "");
  makeDirs(t / "sub");
  writeFile(t / "sub/in.txt", "inner");
  KIT_SYMLINK_OR_SKIP("big.bin", (t / "link").c_str());
  // With -y the link itself is stored; without it zip would follow the link and pack big.bin's
  // bytes a second time as a regular file.
  runOrFail(t.path, {"zip", "-q", "-r", "-y", "a.zip", "big.bin", "empty", "sub", "link"});

  Listing l = list(t / "a.zip");
  ASSERT_TRUE(l.ok) << l.error;
  ASSERT_EQ(l.members.size(), 5u);
  EXPECT_EQ(l.members[0].name, "big.bin");
  EXPECT_EQ(l.members[0].kind, MemberKind::regularFile);
  EXPECT_EQ(l.members[0].size, big.size());
  EXPECT_EQ(l.members[0].crc, crcOf(big));
  EXPECT_FALSE(l.members[0].encrypted);
  EXPECT_EQ(l.members[1].name, "empty");
  EXPECT_EQ(l.members[1].size, 0u);
  EXPECT_EQ(l.members[2].name, "sub/");
  EXPECT_EQ(l.members[2].kind, MemberKind::directory);
  EXPECT_EQ(l.members[3].name, "sub/in.txt");
  EXPECT_EQ(l.members[3].kind, MemberKind::regularFile);
  EXPECT_EQ(l.members[4].name, "link");
  EXPECT_EQ(l.members[4].kind, MemberKind::symbolicLink);
}

TEST(ZipDirectoryTest, FindsTheDirectoryBehindCommentsPrefixesAndZip64Records) {
  TempDir t;
  writeFile(t / "m.txt", "member");
  runOrFail(t.path, {"zip", "-q", "plain.zip", "m.txt"});
  runOrFail(t.path, {"zip", "-q", "-fz", "z64.zip", "m.txt"});
  writeFile(t / "comment.txt", "an archive comment\n");
  runOrFail(t.path,
            {"sh", "-c", "cp plain.zip commented.zip && zip -q -z commented.zip < comment.txt"});
  // The directory offset in the end record is now 1000 too low. Listing still works because the
  // reader counts back from the end record by the directory's size.
  writeFile(t / "prefixed.zip", std::string(1000, 'S') + readFile(t / "plain.zip"));

  for (const char* name : {"plain.zip", "z64.zip", "commented.zip", "prefixed.zip"}) {
    Listing l = list(t / name);
    ASSERT_TRUE(l.ok) << name << ": " << l.error;
    ASSERT_EQ(l.members.size(), 1u) << name;
    EXPECT_EQ(l.members[0].name, "m.txt") << name;
    EXPECT_EQ(l.members[0].size, 6u) << name;
    EXPECT_EQ(l.members[0].crc, crcOf("member")) << name;
  }
}

TEST(ZipDirectoryTest, KindsFromUnixModes) {
  TempDir t;
  // No name ends in a slash, so the mode decides: 0010644 & 0170000 is 0010000, a FIFO, which
  // takes the default branch. Mode 0 leaves the choice to the MS-DOS directory bit.
  writeFile(t / "k.zip", kit_testing::makeZip({{"f", "x", 0100644},
                                               {"l", "target", 0120777},
                                               {"d", "", 0040755},
                                               {"p", "", 0010644},
                                               {"nomode", "x", 0}}));
  Listing l = list(t / "k.zip");
  ASSERT_TRUE(l.ok) << l.error;
  ASSERT_EQ(l.members.size(), 5u);
  EXPECT_EQ(l.members[0].kind, MemberKind::regularFile);
  EXPECT_EQ(l.members[1].kind, MemberKind::symbolicLink);
  EXPECT_EQ(l.members[2].kind, MemberKind::directory);
  EXPECT_EQ(l.members[3].kind, MemberKind::otherSpecial);
  EXPECT_EQ(l.members[4].kind, MemberKind::regularFile);
}

TEST(ZipDirectoryTest, RejectsWhatIsNoArchive) {
  TempDir t;
  std::string good = kit_testing::makeZip({{"a.txt", "alpha"}, {"b.txt", "beta"}});
  // Without an archive comment the end record is exactly the last 22 bytes.
  size_t endAt = good.size() - 22;
  // Dropping 10 directory bytes makes the count back from the end record start 10 bytes early,
  // where no central header begins. A cut end record has 17 bytes left, but the search wants room
  // for all 22. Bytes 8 to 11 hold the entry counts, 12 to 15 the directory size: 65535 is more
  // than all that precedes the end record.
  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"empty", ""},
      {"text", "this is not a zip archive at all, just some text"},
      {"truncated directory", good.substr(0, endAt - 10) + good.substr(endAt)},
      {"cut end record", good.substr(0, good.size() - 5)},
      {"entry count too high",
       good.substr(0, endAt + 8) + std::string("\x03\x00\x03\x00", 4) + good.substr(endAt + 12)},
      {"directory larger than file",
       good.substr(0, endAt + 12) + std::string("\xff\xff\x00\x00", 4) + good.substr(endAt + 16)},
  };
  for (const Case& c : cases) {
    writeFile(t / "bad.zip", c.bytes);
    Listing l = list(t / "bad.zip");
    EXPECT_FALSE(l.ok) << c.name;
    EXPECT_FALSE(l.error.empty()) << c.name;
  }
  // The unpatched bytes must pass, or the refusals above would prove nothing about the edits.
  writeFile(t / "good.zip", good);
  EXPECT_TRUE(list(t / "good.zip").ok);
}

TEST(ZipDirectoryTest, EndRecordIsTheLastOneWhoseCommentFits) {
  TempDir t;
  std::string good = kit_testing::makeZip({{"a.txt", "alpha"}, {"b.txt", "beta"}});
  // An end record of no entries, as a comment could hold one, with its own comment length.
  auto endRecord = [](const std::string& lengthBytes) {
    return std::string("PK\x05\x06", 4) + std::string(16, '\0') + lengthBytes;
  };
  struct Case {
    const char* name;
    std::string comment;
    size_t members;
  } cases[] = {
      // One whose comment would run past the file is passed over for the real one.
      {"false record that overruns", std::string("P") + endRecord("\xff\xff") + "PKP", 2},
      {"false record that fits", std::string("P") + endRecord(std::string("\x02\x00", 2)) + "ab",
       0},
  };
  for (const Case& c : cases) {
    std::string bytes = good;
    // The comment length is the archive's last two bytes, low byte first. The comments here are 26
    // and 25 bytes, so the high byte stays 0.
    size_t lengthAt = bytes.size() - 2;
    bytes[lengthAt] = static_cast<char>(c.comment.size());
    bytes[lengthAt + 1] = '\0';
    writeFile(t / "commented.zip", bytes + c.comment);
    Listing l = list(t / "commented.zip");
    ASSERT_TRUE(l.ok) << c.name << ": " << l.error;
    // The fitting record starts 24 bytes from the end: 22 + 2 reaches the end exactly, so it wins,
    // and its zero entries make a valid empty listing.
    EXPECT_EQ(l.members.size(), c.members) << c.name;
  }
}

}  // namespace
