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

TEST(BrdpostProgram, OtherFilesOfTheReplyPacketGoAndSoDoesWork) {
  Board s(1);
  s.replyPacket(fixture("MYBOARD.MSG"));
  s.mailPacket();
  RunResult r = s.go({"BRDPOST", "MYBOARD"});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_FALSE(pathExists(s.tmp / "start/WORK"));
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
    EXPECT_FALSE(s.inWork("MYBOARD.MSG"));  // what the run unpacked goes again
    EXPECT_FALSE(pathExists(s.output()));
  }
}

TEST(BrdpostProgram, InterpreterThatCannotStartGivesStatus4) {
  KIT_COMMAND_PATH_ONLY("about an interpreter that cannot start");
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

// One reply of the message file: a header with the fields BRDPOST reads, the body padded
// to whole blocks.
std::string reply(const std::string& to, int conference, char high, std::string body) {
  body.resize((body.size() + 127) / 128 * 128, ' ');
  std::string h(128, ' ');
  h.replace(21, to.size(), to);
  std::string blocks = std::to_string(1 + body.size() / 128);
  h.replace(116, blocks.size(), blocks);
  h[122] = '\xE1';
  h[123] = static_cast<char>(conference);
  h[124] = high;
  return h + body;
}

// The record BRDPOST writes for a reply of reply() with the echo line, after its
// conference block.
std::string record(const std::string& to, const std::string& lines) {
  return "E\r\n" + to + "\r\n\r\n\r\nY\r\n" + lines + "\r\n***EOM***\r\n";
}

TEST(BrdpostProgram, RepliesGoToTheBoardConferenceMeant) {
  Board s;
  // Board conference 300 is 0x012C: the kit's layout holds 0x2C and a space, a QWK reader's
  // 0x2C and 0x01.
  std::string control = fixture("CONTROL.DAT").substr(0, fixture("CONTROL.DAT").find("3\r\n0\r\n"));
  control += "2\r\n0\r\nMAIN BOARD\r\n300\r\nNEWS\r\n";
  s.zip("c/MAIL/MYBOARD.QWK", {{"CONTROL.DAT", control}});
  s.replyPacket(fixture("MYBOARD.MSG").substr(0, 128) + reply("KIT", 44, ' ', "a") +
                reply("READER", 44, 0x01, "b") + reply("UNLISTED", 45, '\0', "c") +
                reply("HIGH", 45, 0x02, "d"));
  RunResult r = s.go({"BRDPOST", "/E", "MYBOARD"});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(readFile(s.output()), "J;0\r\n***JNC***\r\n300\r\n" + record("KIT", "a") +
                                      record("READER", "b") + "***JNC***\r\n45\r\n" +
                                      record("UNLISTED", "c") + "***JNC***\r\n557\r\n" +
                                      record("HIGH", "d"));
}

TEST(BrdpostProgram, BodiesOfAnyLengthAreWrittenWhole) {
  // Longer than any buffer of the run: a line that reads as the mark behind 40,000 CR
  // bytes, a line of 100,000 letters, and 60,000 blanks and marks before the last letter.
  std::string crs(40000, '\r'), letters(100000, 'x');
  std::string blanks;
  for (int i = 0; i < 600; ++i) blanks += std::string(99, ' ') + '\xE3';
  std::string body = "first\xE3***E" + crs + "OM***\xE3" + letters + "\xE3" + blanks + "Z";
  std::string lines = "first\r\n ***E" + crs + "OM***\r\n" + letters + "\r\n";
  for (int i = 0; i < 600; ++i) lines += std::string(99, ' ') + "\r\n";
  lines += "Z";
  Board s;
  s.mailPacket();
  s.replyPacket(fixture("MYBOARD.MSG").substr(0, 128) + reply("LONG", 7, ' ', body) +
                reply("AFTER", 7, ' ', "after"));
  RunResult r = s.go({"BRDPOST", "/E", "MYBOARD"});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_TRUE(readFile(s.output()) ==
              "J;0\r\n***JNC***\r\n7\r\n" + record("LONG", lines) + record("AFTER", "after"));
}

}  // namespace
