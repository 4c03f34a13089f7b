// BRDPACK end to end: a board capture in the packet directory, the QWK packet beside it.
#include <gtest/gtest.h>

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

std::string fixture(const std::string& name) {
  return kit_testing::fixture("brdpack", name);
}

struct BoardRun : kit_testing::Sandbox {
  /// Unpacks the packet with Info-ZIP unzip into <tmp>/out and lists what it held.
  std::vector<std::string> unpack() { return Sandbox::unpack(tmp / "c/MAIL/MYBOARD.QWK", "out"); }
  std::string unpacked(const std::string& name) { return readFile(tmp / ("out/" + name)); }
};

const std::string kBanner =
    "BRDPACK 1.02\n"
    "Part of the kit of QWK converters for the Kestrel offline reader.\n"
    "Provided as is, without warranty of any kind.\n"
    "Number of messages processed:";

std::string pad(std::string s, size_t width) {
  s.resize(width, ' ');
  return s;
}

std::string header(char status, const char* number, const char* date, const char* time,
                   const char* to, const char* from, const char* subject, const char* reference,
                   char conference) {
  std::string h = std::string(1, status) + pad(number, 7) + date + time + pad(to, 25) +
                  pad(from, 25) + pad(subject, 25) + std::string(12, ' ') + pad(reference, 7) +
                  "      2\xE1" + std::string(1, conference) + "    ";
  EXPECT_EQ(h.size(), 128u);
  return h;
}

std::string body(const std::string& text) {
  return pad(text, 128);
}

std::string record(uint32_t offset, char position) {
  std::string r(5, '\0');
  for (int i = 0; i < 4; ++i) r[i] = static_cast<char>(offset >> (8 * i));
  r[4] = position;
  return r;
}

TEST(BrdpackProgram, BuildsThePacketByteForByte) {
  BoardRun s;
  writeFile(s.tmp / "c/MAIL/MYBOARD.CAP", fixture("MYBOARD.CAP"));
  RunResult r = s.go({"BRDPACK", "myboard.txt"});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(r.out.substr(0, kBanner.size() + 3), kBanner + " 3\n");

  ASSERT_EQ(s.unpack(), (std::vector<std::string>{"000.NDX", "005.NDX", "CONTROL.DAT",
                                                  "MESSAGES.DAT", "PERSONAL.NDX"}));
  std::string producer = "Mail packet produced by BRDPACK - Kestrel QWK converter kit";
  producer.resize(128, '\0');
  EXPECT_EQ(
      s.unpacked("MESSAGES.DAT"),
      producer +
          header('-', "4101", "02-27-91", "19:42", "ALL", "SAM SENDER", "WELCOME", "NONE", 0) +
          body("Welcome to the board.\xE3Please read the bulletins.   \xE3\xE3Sysop\xE3") +
          header('+', "4102", "02-27-91", "20:05", "JOHN DOE", "MARY MAKER", "RE: WELCOME", "4101",
                 0) +
          body("Thanks, John.\xE3"
               "Date: this line stays in the body\xE3") +
          header('-', "77", "02-28-91", "08:15", "john doe", "PAT POSTER", "QWK QUESTION", "NONE",
                 5) +
          body("How do I read QWK packets offline?\xE3\xE3  Pat\xE3"));
  EXPECT_EQ(s.unpacked("000.NDX"), record(128, 0) + record(384, 0));
  EXPECT_EQ(s.unpacked("005.NDX"), record(640, 1));
  EXPECT_EQ(s.unpacked("PERSONAL.NDX"), record(384, 0) + record(640, 1));
  EXPECT_EQ(s.unpacked("CONTROL.DAT"),
            "THE KESTREL TEST BOARD\r\nCity, State\r\nPhone Number\r\nName, Sysop\r\n"
            "00000,MYBOARD\r\n02-28-91\r\nJOHN DOE                 \r\n\r\n0\r\n0\r\n"
            "2\r\n0\r\nMAIN BOARD\r\n5\r\nSUPPORT\r\n");
  // WORK is emptied into the packet and stays, as configured.
  EXPECT_EQ(listDir(s.tmp / "start/WORK"), std::vector<std::string>{});
}

// Index files of an earlier run, in WORK or in the old packet, would point into the new
// MESSAGES.DAT; other files left in WORK still go into the packet.
TEST(BrdpackProgram, EarlierIndexFilesStayOutOfThePacket) {
  BoardRun s;
  writeFile(s.tmp / "c/MAIL/MYBOARD.CAP", fixture("MYBOARD.CAP"));
  makeDirs(s.tmp / "old");
  writeFile(s.tmp / "old/007.NDX", "stale");
  kit_testing::zipFiles(s.tmp / "old", s.tmp / "c/MAIL/MYBOARD.QWK", {"007.NDX"});
  makeDirs(s.tmp / "start/WORK");
  for (const char* name : {"PERSONAL.NDX", "009.NDX", "NOTES.TXT"})
    writeFile(s.tmp / ("start/WORK/" + std::string(name)), "old");
  RunResult r = s.go({"BRDPACK", "MYBOARD"});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(s.unpack(), (std::vector<std::string>{"000.NDX", "005.NDX", "CONTROL.DAT",
                                                  "MESSAGES.DAT", "NOTES.TXT", "PERSONAL.NDX"}));
  EXPECT_EQ(s.unpacked("PERSONAL.NDX"), record(384, 0) + record(640, 1));
}

TEST(BrdpackProgram, FailuresEndWithTheirStatus) {
  struct Case {
    const char* capture;      // nullptr: no capture file
    const char* blockInWork;  // a directory of this name in WORK stops its creation
    int status;
    std::string out;  // the end of standard output
  } cases[] = {
      {nullptr, nullptr, 5, "Error openning the file C:\\MAIL\\MYBOARD.CAP\n"},
      {"   BOARD 01-01-91\r\n\r\nno messages\r\ndate: 01-01-91\r\n", nullptr, 10,
       "Number of messages processed: 0\nFile C:\\MAIL\\MYBOARD.CAP contains no messages!\n"},
      {"", "MESSAGES.DAT", 6, "Unable to create the file MESSAGES.DAT\n"},
      {"", "005.NDX", 7, "3\nError creating index file 005.NDX\n"},
      {"", "CONTROL.DAT", 8, "3\nUnable to create CONTROL.DAT\n"},
  };
  for (const Case& c : cases) {
    BoardRun s;
    if (c.capture)
      writeFile(s.tmp / "c/MAIL/MYBOARD.CAP", *c.capture ? c.capture : fixture("MYBOARD.CAP"));
    if (c.blockInWork) makeDirs(s.tmp / ("start/WORK/" + std::string(c.blockInWork)));
    RunResult r = s.go({"BRDPACK", "MYBOARD"});
    EXPECT_EQ(r.status, c.status) << r.out;
    ASSERT_GE(r.out.size(), c.out.size()) << r.out;
    EXPECT_EQ(r.out.substr(r.out.size() - c.out.size()), c.out);
    EXPECT_FALSE(pathExists(s.tmp / "c/MAIL/MYBOARD.QWK"));
  }
}

}  // namespace

namespace {

// A NUL byte ends a capture line's text: nothing behind it reaches a header field, a body
// line or CONTROL.DAT, and a "Status: R" behind it does not mark the message read.
TEST(BrdpackProgram, ANulByteEndsACaptureLinesText) {
  BoardRun s;
  using namespace std::string_literals;
  const std::string capture =
      "Board: My BBS                                    12-20-26\r\n"
      "\r\n"
      "Date: 12-20-26 (10:15)              Number: 1234\r\n"
      "  To: JOHN DOE\0HIDDEN1                 Refer#: 1200\r\n"s
      "From: SYSOP                           Read: NO\r\n"
      "Subj: Hello\0HIDDEN2             Status: R\r\n"s
      "Conf: MAIN\0HIDDEN3   (0)\r\n"s
      "\r\n"
      "Hello\0HIDDEN4 John.\r\n"s;
  writeFile(s.tmp / "c/MAIL/MYBOARD.CAP", capture);
  RunResult r = s.go({"BRDPACK", "myboard"});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  s.unpack();
  std::string messages = s.unpacked("MESSAGES.DAT");
  std::string control = s.unpacked("CONTROL.DAT");
  for (const std::string& file : {messages, control})
    EXPECT_EQ(file.find("HIDDEN"), std::string::npos) << file;
  EXPECT_EQ(control.find('\0'), std::string::npos);
  ASSERT_EQ(messages.size(), 3 * 128u);
  EXPECT_EQ(messages[128], '-');  // public and unread: the Status behind the NUL is not seen
  EXPECT_EQ(messages.substr(128 + 21, 25), pad("JOHN DOE", 25));
  EXPECT_EQ(messages.substr(256, 6), "Hello\xE3");
}

}  // namespace
