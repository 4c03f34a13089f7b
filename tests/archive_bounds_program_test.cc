// The programs given remote archives that would unpack to far more than any mail packet
// (a member of 1 GiB in a 1 MB archive) or that hold thousands of members: the first are
// refused by PKUNZIP with next to nothing written, the second unpack in one pass.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

#include "testing/zip_bombs.h"
#include "tests/reliability_kit.h"

namespace {

using reliability::Sandbox;

constexpr uint64_t kGiB = uint64_t{1} << 30;

// Bytes of all the regular files below `dir`.
uint64_t bytesBelow(const std::string& dir) {
  uint64_t total = 0;
  for (const auto& [path, bytes] : reliability::snapshot(dir)) total += bytes.size();
  return total;
}

TEST(ArchiveBounds, AMemberOfAGigabyteIsRefusedWithNothingLargeWritten) {
  const std::string capture = reliability::doorCapture(3);
  const std::string messages =
      reliability::messageFile({reliability::replyBlocks("ALL", "Hi", 0, "Yes")});
  struct Case {
    const char* program;
    const char* arg;
    const char* archive;  // below c/, holding `member` beside the bomb
    const char* member;
    std::string bytes;
    int status;
    const char* lastLine;
  } cases[] = {
      {"DORPACK", "MYDOOR", "MAIL/MYDOOR.ZIP", "MYDOOR.TXT", capture, 5,
       "Error openning the file MYDOOR.TXT"},
      {"DORPOST", "MYDOOR", "REPLY/MYDOOR.REP", "MYDOOR.MSG", messages, 6,
       "Unable to open the file MYDOOR.MSG"},
      {"BRDPOST", "MYBOARD", "REPLY/MYBOARD.REP", "MYBOARD.MSG", messages, 6,
       "Unable to open the file MYBOARD.MSG"},
      // Only CONTROL.DAT is taken from the mail packet: a bomb beside it is never unpacked.
      {"BRDPOST", "MYBOARD", "MAIL/MYBOARD.QWK", "CONTROL.DAT", reliability::controlDat(), 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.program) + " " + c.archive);
    Sandbox s;
    s.writeInputs();
    std::string bomb = zip_bombs::makeArchive({{c.member, c.bytes}, {"ZEROS.BIN", "", kGiB}});
    ASSERT_LT(bomb.size(), 1100000u);
    kit_testing::writeFile(s / (std::string("c/") + c.archive), bomb);
    auto before = s.inputs();

    kit_testing::RunResult r = s.go({c.program, c.arg});
    EXPECT_EQ(r.status, c.status) << r.out << r.err;
    if (c.status != 0) {
      EXPECT_EQ(reliability::lastLine(r.out), c.lastLine);
      EXPECT_NE(r.err.find("PKUNZIP_LIMIT_MB"), std::string::npos) << r.err;
    }
    EXPECT_LT(bytesBelow(s / "start"), 1u << 20);
    // Nothing of the user's changed; a failed run made no packet.
    auto after = s.inputs();
    for (const auto& [file, bytes] : before) EXPECT_EQ(after[file], bytes) << file;
    if (c.status != 0) {
      EXPECT_EQ(after.size(), before.size());
    }
  }
}

// The refusal names the limit and the value of PKUNZIP_LIMIT_MB that lets the archive
// through; with that value the run converts, with one less it is refused again.
TEST(ArchiveBounds, TheRefusalNamesTheLimitThatWouldLetTheArchiveUnpack) {
  Sandbox s;
  s.writeInputs();
  const std::string capture = reliability::doorCapture(3);
  kit_testing::writeFile(
      s / "c/MAIL/MYDOOR.ZIP",
      zip_bombs::makeArchive({{"MYDOOR.TXT", capture}, {"ZEROS.BIN", "", uint64_t{5} << 20}}));
  kit_testing::RunResult r = s.go({"DORPACK", "MYDOOR"}, {"PKUNZIP_LIMIT_MB=2"});
  EXPECT_EQ(r.status, 5) << r.out << r.err;
  EXPECT_EQ(reliability::lastLine(r.out), "Error openning the file MYDOOR.TXT");
  EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
  EXPECT_NE(r.err.find("more than the limit of 2 MiB; PKUNZIP_LIMIT_MB=6 would let it unpack"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(s.go({"DORPACK", "MYDOOR"}, {"PKUNZIP_LIMIT_MB=5"}).status, 5);
  r = s.go({"DORPACK", "MYDOOR"}, {"PKUNZIP_LIMIT_MB=6"});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
}

TEST(ArchiveBounds, ADoorArchiveOfThousandsOfMembersConverts) {
  Sandbox s;
  s.writeInputs();
  std::vector<reliability::ZipEntry> members;
  for (int i = 0; i < 7999; ++i)
    members.push_back(
        {"extra/F" + std::to_string(i) + ".TXT", "extra member " + std::to_string(i)});
  members.push_back({"MYDOOR.TXT", reliability::doorCapture(3)});
  kit_testing::writeFile(s / "c/MAIL/MYDOOR.ZIP", reliability::makeZip(members));

  kit_testing::RunResult r = s.go({"DORPACK", "MYDOOR"});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  std::vector<std::string> packet = s.unpack(s / "c/MAIL/MYDOOR.QWK", "qwk");
  for (const char* name : {"CONTROL.DAT", "MESSAGES.DAT", "000.NDX"})
    EXPECT_TRUE(std::count(packet.begin(), packet.end(), name)) << name;
  EXPECT_EQ(kit_testing::readFile(s / "qwk/F7998.TXT"), "extra member 7998");
}

}  // namespace
