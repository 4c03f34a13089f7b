// DORPOST end to end: the reply packet and the mail packet in, the door's reply script out,
// and the statuses of the reply run.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "testing/support.h"

namespace {

using kit_testing::listDir;
using kit_testing::makeDirs;
using kit_testing::pathExists;
using kit_testing::readFile;
using kit_testing::run;
using kit_testing::RunResult;
using kit_testing::TempDir;
using kit_testing::writeFile;

using kit_testing::endsWith;

std::string fixture(const std::string& name) {
  return kit_testing::fixture("dorpost", name);
}

struct DoorRun : kit_testing::Sandbox {
  explicit DoorRun(int removeWork = 0) : Sandbox(removeWork) {}
  /// MYDOOR.REP with the fixture's reply file, MYDOOR.QWK with its CONTROL.DAT.
  void packets() {
    zip("c/REPLY/MYDOOR.REP", {{"MYDOOR.MSG", fixture("MYDOOR.MSG")}});
    zip("c/MAIL/MYDOOR.QWK", {{"CONTROL.DAT", fixture("CONTROL.DAT")}, {"MESSAGES.DAT", "x"}});
  }
};

const std::string kBanner =
    "DORPOST 1.01\n"
    "Part of the kit of QWK converters for the Kestrel offline reader.\n"
    "Provided as is, without warranty of any kind.\n"
    "Number of replies processed:";

TEST(DorpostProgram, WritesTheScriptByteForByte) {
  for (bool echo : {true, false}) {
    DoorRun s(1);
    s.packets();
    RunResult r = echo ? s.go({"DORPOST", "-e", "mydoor"}) : s.go({"DORPOST", "mydoor"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    // The conference names read from CONTROL.DAT stand before the banner on a plain console.
    std::string names = "Main Board\nEmpty Area\nGeneral Discussion Ar\n";
    EXPECT_EQ(r.out.substr(0, names.size() + kBanner.size()), names + kBanner);
    EXPECT_NE(r.out.find("5\n"), std::string::npos) << r.out;
    EXPECT_EQ(readFile(s.tmp / "c/REPLY/MYDOOR.ZPM"),
              fixture(echo ? "MYDOOR-E.ZPM" : "MYDOOR.ZPM"));
    // The scratch files are deleted and WORK removed as configured; the packets stay.
    EXPECT_FALSE(pathExists(s.tmp / "start/WORK"));
    EXPECT_TRUE(pathExists(s.tmp / "c/REPLY/MYDOOR.REP"));
    EXPECT_TRUE(pathExists(s.tmp / "c/MAIL/MYDOOR.QWK"));
  }
}

TEST(DorpostProgram, ReplyFileWithoutRepliesGivesTheOpeningLine) {
  DoorRun s;
  s.zip("c/REPLY/MYDOOR.REP", {{"MYDOOR.MSG", fixture("MYDOOR.MSG").substr(0, 128)}});
  s.zip("c/MAIL/MYDOOR.QWK", {{"CONTROL.DAT", fixture("CONTROL.DAT")}});
  RunResult r = s.go({"DORPOST", "/E", "MYDOOR"});
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(readFile(s.tmp / "c/REPLY/MYDOOR.ZPM"), "J;0\r\n");
  EXPECT_TRUE(listDir(s.tmp / "start/WORK").empty());
}

TEST(DorpostProgram, FailuresOfTheReplyRun) {
  // The message file under another base name: status 6, its name and CONTROL.DAT deleted. A
  // message file left by an earlier run is not read in its place.
  {
    DoorRun s;
    makeDirs(s.tmp / "start/WORK");
    writeFile(s.tmp / "start/WORK/MYDOOR.MSG", fixture("MYDOOR.MSG"));
    s.zip("c/REPLY/MYDOOR.REP", {{"OTHER.MSG", fixture("MYDOOR.MSG")}});
    s.zip("c/MAIL/MYDOOR.QWK", {{"CONTROL.DAT", fixture("CONTROL.DAT")}});
    RunResult r = s.go({"DORPOST", "mydoor"});
    EXPECT_EQ(r.status, 6);
    EXPECT_TRUE(endsWith(r.out, "Unable to open the file MYDOOR.MSG\n")) << r.out;
    EXPECT_EQ(listDir(s.tmp / "start/WORK"), std::vector<std::string>{});
    EXPECT_FALSE(pathExists(s.tmp / "c/REPLY/MYDOOR.ZPM"));
  }
  // A mail packet without CONTROL.DAT: status 8, what was unpacked removed; nor is an earlier
  // run's CONTROL.DAT read in its place.
  {
    DoorRun s;
    makeDirs(s.tmp / "start/WORK");
    writeFile(s.tmp / "start/WORK/CONTROL.DAT", fixture("CONTROL.DAT"));
    s.zip("c/REPLY/MYDOOR.REP", {{"MYDOOR.MSG", fixture("MYDOOR.MSG")}});
    s.zip("c/MAIL/MYDOOR.QWK", {{"MESSAGES.DAT", "x"}});
    RunResult r = s.go({"DORPOST", "mydoor"});
    EXPECT_EQ(r.status, 8);
    EXPECT_TRUE(endsWith(r.out, "Unable to open CONTROL.DAT\n")) << r.out;
    EXPECT_EQ(listDir(s.tmp / "start/WORK"), std::vector<std::string>{});
  }
  // An output path that cannot be created: status 5, the scratch files deleted.
  {
    DoorRun s;
    s.packets();
    makeDirs(s.tmp / "c/REPLY/MYDOOR.ZPM");
    RunResult r = s.go({"DORPOST", "mydoor"});
    EXPECT_EQ(r.status, 5);
    std::string message = "Error openning the file C:\\REPLY\\MYDOOR.ZPM\n";
    EXPECT_TRUE(endsWith(r.out, message)) << r.out;
    EXPECT_TRUE(listDir(s.tmp / "start/WORK").empty());
    EXPECT_TRUE(kit_testing::pathExists(s.tmp / "c/REPLY/MYDOOR.ZPM"));
  }
  // An output file that cannot be written (a full disk): status 5, the reply packet stays.
  {
    DoorRun s;
    s.packets();
    RunResult r = s.go({"DORPOST", "mydoor"}, {kit_testing::fullDiskFor("*/c/REPLY/*")});
    EXPECT_EQ(r.status, 5);
    EXPECT_TRUE(endsWith(r.out, "Error writing the file C:\\REPLY\\MYDOOR.ZPM\n")) << r.out;
    EXPECT_TRUE(listDir(s.tmp / "start/WORK").empty());
    EXPECT_TRUE(pathExists(s.tmp / "c/REPLY/MYDOOR.REP"));
  }
}

TEST(DorpostProgram, BodiesOfAnyLengthAreWrittenWhole) {
  // Longer than any buffer of the run: a line of 100,000 letters holding a Ctrl-U, and
  // 60,000 blanks and marks before the last letter.
  std::string letters(100000, 'x');
  letters[70000] = '\x15';
  std::string blanks, blankLines;
  for (int i = 0; i < 600; ++i) {
    blanks += std::string(99, ' ') + '\xE3';
    blankLines += std::string(99, ' ') + "\r\n";
  }
  std::string body = "first\xE3" + letters + "\xE3" + blanks + "Z";
  body.resize((body.size() + 127) / 128 * 128, ' ');
  std::string header = fixture("MYDOOR.MSG").substr(128, 128);
  std::string blocks = std::to_string(1 + body.size() / 128);
  header.replace(116, 6, blocks + std::string(6 - blocks.size(), ' '));
  header[123] = 0;
  DoorRun s;
  s.zip("c/REPLY/MYDOOR.REP",
        {{"MYDOOR.MSG", fixture("MYDOOR.MSG").substr(0, 128) + header + body}});
  s.zip("c/MAIL/MYDOOR.QWK", {{"CONTROL.DAT", fixture("CONTROL.DAT")}});
  RunResult r = s.go({"DORPOST", "MYDOOR"});
  ASSERT_EQ(r.status, 0) << r.out;
  std::string script = readFile(s.tmp / "c/REPLY/MYDOOR.ZPM");
  letters[70000] = '^';
  std::string lines = "Y\r\nfirst\r\n" + letters + "\r\n" + blankLines + "Z\r\n\x15S\r\n";
  ASSERT_GT(script.size(), lines.size());
  EXPECT_TRUE(script.compare(script.size() - lines.size(), lines.size(), lines) == 0);
  EXPECT_EQ(std::count(script.begin(), script.end(), '\x15'), 1);
}

}  // namespace
