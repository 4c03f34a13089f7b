// BRDPOST end to end: the reply packet and the mail packet in, the board's reply file out,
// and the statuses of the reply run.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "testing/support.h"

namespace {

using kit_testing::makeDirs;
using kit_testing::pathExists;
using kit_testing::readFile;
using kit_testing::run;
using kit_testing::RunResult;
using kit_testing::TempDir;
using kit_testing::writeFile;

std::string fixture(const std::string& name) {
  return kit_testing::fixture("brdpost", name);
}

struct Board : kit_testing::Sandbox {
  explicit Board(int removeWork = 0) : Sandbox(removeWork) {}
  void replyPacket(const std::string& msg) {
    zip("c/REPLY/MYBOARD.REP", {{"MYBOARD.MSG", msg}, {"NOTES.TXT", "not a reply"}});
  }
  void mailPacket() {
    zip("c/MAIL/MYBOARD.QWK", {{"CONTROL.DAT", fixture("CONTROL.DAT")}, {"MESSAGES.DAT", "x"}});
  }
  RunResult go(const std::vector<std::string>& argv, const std::string& env = "") {
    return env.empty() ? Sandbox::go(argv) : Sandbox::go(argv, {env});
  }
  std::string output() { return tmp / "c/REPLY/MYBOARD.PCB"; }
  bool inWork(const std::string& name) { return pathExists(tmp / ("start/WORK/" + name)); }
};

const std::string kBanner =
    "BRDPOST 1.02\n"
    "Part of the kit of QWK converters for the Kestrel offline reader.\n"
    "Provided as is, without warranty of any kind.\n"
    "Number of replies processed:";

TEST(BrdpostProgram, WritesTheReplyFileByteForByte) {
  for (bool echo : {true, false}) {
    Board s(1);
    s.zip("c/REPLY/MYBOARD.REP", {{"MYBOARD.MSG", fixture("MYBOARD.MSG")}});
    s.mailPacket();
    RunResult r = echo ? s.go({"BRDPOST", "/E", "myboard"}) : s.go({"BRDPOST", "myboard"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    // A plain console keeps the conference names printed before the banner.
    EXPECT_EQ(r.out, "MAIN BOARD\nGENERAL\nFORTY-FOUR: A NAME LONGER THAN 22\n" + kBanner + " 6\n");
    EXPECT_EQ(readFile(s.output()), fixture(echo ? "MYBOARD-E.PCB" : "MYBOARD.PCB"));
    EXPECT_FALSE(pathExists(s.tmp / "start/WORK"));
    EXPECT_TRUE(pathExists(s.tmp / "c/REPLY/MYBOARD.REP"));
    EXPECT_TRUE(pathExists(s.tmp / "c/MAIL/MYBOARD.QWK"));
  }
}

TEST(BrdpostProgram, OtherFilesOfTheReplyPacketStayAndKeepWork) {
  Board s(1);
  s.replyPacket(fixture("MYBOARD.MSG"));
  s.mailPacket();
  RunResult r = s.go({"BRDPOST", "MYBOARD"});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_TRUE(s.inWork("NOTES.TXT"));
  EXPECT_FALSE(s.inWork("MYBOARD.MSG"));
  EXPECT_FALSE(s.inWork("CONTROL.DAT"));
}

TEST(BrdpostProgram, UnreadablePacketsEndWithTheirStatusNotWithYesterdaysFiles) {
  {
    Board s;
    writeFile(s.tmp / "c/REPLY/MYBOARD.REP", "not an archive");
    s.mailPacket();
    makeDirs(s.tmp / "start/WORK");
    writeFile(s.tmp / "start/WORK/MYBOARD.MSG", fixture("MYBOARD.MSG"));
    RunResult r = s.go({"BRDPOST", "MYBOARD"});
    EXPECT_EQ(r.status, 6) << r.out << r.err;
    EXPECT_NE(r.out.find("Unable to open the file MYBOARD.MSG\n"), std::string::npos) << r.out;
    EXPECT_FALSE(pathExists(s.output()));
    EXPECT_FALSE(s.inWork("CONTROL.DAT"));
  }
  {
    Board s;
    s.replyPacket(fixture("MYBOARD.MSG"));
    s.zip("c/MAIL/MYBOARD.QWK", {{"MESSAGES.DAT", "x"}});
    makeDirs(s.tmp / "start/WORK");
    writeFile(s.tmp / "start/WORK/CONTROL.DAT", fixture("CONTROL.DAT"));
    RunResult r = s.go({"BRDPOST", "MYBOARD"});
    EXPECT_EQ(r.status, 8) << r.out << r.err;
    EXPECT_EQ(r.out, "Unable to open CONTROL.DAT\n");
    EXPECT_TRUE(s.inWork("MYBOARD.MSG"));  // status 8 deletes nothing
    EXPECT_FALSE(pathExists(s.output()));
  }
}

TEST(BrdpostProgram, InterpreterThatCannotStartGivesStatus4) {
  Board s;
  s.replyPacket(fixture("MYBOARD.MSG"));
  s.mailPacket();
  RunResult r = s.go({"BRDPOST", "MYBOARD"}, "COMSPEC=" + (s.tmp / "no-shell"));
  EXPECT_EQ(r.status, 4) << r.out << r.err;
  EXPECT_EQ(r.out, "Error unZIPping the file C:\\REPLY\\MYBOARD.REP\n");
}

TEST(BrdpostProgram, FullDiskGivesStatus5AndNoPartialReplyFile) {
  Board s;
  // Two body bytes give three bytes of output: the 10 KB limit lets the message file be
  // unpacked and stops the reply file.
  std::string body;
  for (int i = 0; i < 4000; ++i) body += "a\xE3";
  std::string msg = fixture("MYBOARD.MSG").substr(0, 128);
  std::string header = fixture("MYBOARD.MSG").substr(128, 128);
  header.replace(116, 6, "64    ");
  body.resize(63 * 128, ' ');
  s.replyPacket(msg + header + body);
  s.mailPacket();
  RunResult r = s.go({"bash", "-c", "ulimit -f 10; exec BRDPOST MYBOARD"});
  EXPECT_EQ(r.status, 5) << r.out << r.err;
  EXPECT_NE(r.out.find("Error writing the file C:\\REPLY\\MYBOARD.PCB\n"), std::string::npos)
      << r.out;
  EXPECT_FALSE(pathExists(s.output()));
  EXPECT_TRUE(pathExists(s.tmp / "c/REPLY/MYBOARD.REP"));
  EXPECT_FALSE(s.inWork("MYBOARD.MSG"));
}

}  // namespace
