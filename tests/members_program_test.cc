// What the programs do with the members of the archives they unpack: a damaged door member
// is named, never dropped in silence; what one run unpacked does not travel into the next
// run's packet; and reply header lines cannot end the board's record.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "testing/zip_bombs.h"
#include "tests/reliability_kit.h"

namespace {

using kit_testing::listDir;
using kit_testing::pathExists;
using kit_testing::readFile;
using kit_testing::RunResult;
using kit_testing::writeFile;
using reliability::Sandbox;
using Names = std::vector<std::string>;

// The members of a zip archive, sorted.
Names membersOf(const Sandbox& s, const std::string& archive) {
  static int n = 0;
  Names names = s.unpack(s / archive, "unpacked-" + std::to_string(++n));
  std::sort(names.begin(), names.end());
  return names;
}

TEST(DamagedDoorMember, IsNamedAndEverythingWholeIsPacked) {
  using zip_bombs::Member;
  const std::string capture = reliability::doorCapture(3);
  const Member text{"MYDOOR.TXT", capture};
  const Member news{"NEWS.TXT", "news of the board"};
  kit_testing::RawZipMember badCrc{"BULLETIN.TXT", "bulletin text", 0, 0, 13};
  badCrc.crc = kit_testing::zipCrc32("another text.");
  struct Case {
    const char* what;
    std::string archive;
  } cases[] = {
      {"bad CRC",
       kit_testing::makeRawZip(
           {{"MYDOOR.TXT", capture, 0, kit_testing::zipCrc32(capture),
             static_cast<uint32_t>(capture.size())},
            badCrc,
            {"NEWS.TXT", "news of the board", 0, kit_testing::zipCrc32("news of the board"), 17}})},
      // 64 KiB of zeros that say 1,000 bytes: the stream behind it is out of step.
      {"inflates past its size",
       zip_bombs::makeArchive({text, {"BULLETIN.TXT", "", 65536, 1000}, news})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Sandbox s;
    writeFile(s / "c/MAIL/MYDOOR.ZIP", c.archive);
    auto inputs = s.inputs();
    RunResult r = s.go({"DORPACK", "MYDOOR"});
    // The messages are whole, so the packet is built: the line names what to ask the door
    // for again.
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(reliability::lastLine(r.out),
              "Not in the packet, not unpacked whole from C:\\MAIL\\MYDOOR.ZIP: BULLETIN.TXT");
    EXPECT_NE(r.out.find("Number of messages processed: 3"), std::string::npos) << r.out;
    EXPECT_EQ(membersOf(s, "c/MAIL/MYDOOR.QWK"),
              (Names{"000.NDX", "CONTROL.DAT", "MESSAGES.DAT", "NEWS.TXT", "PERSONAL.NDX"}));
    EXPECT_EQ(s.inputs().at(s / "c/MAIL/MYDOOR.ZIP"), inputs.at(s / "c/MAIL/MYDOOR.ZIP"));
    EXPECT_EQ(listDir(s / "start/WORK"), Names{});
  }
  // The capture text itself damaged: it decides, as a capture that cannot be opened.
  Sandbox s;
  std::vector<kit_testing::RawZipMember> raw = {
      {"MYDOOR.TXT", capture, 0, 1234, static_cast<uint32_t>(capture.size())},
      {"NEWS.TXT", "news", 0, kit_testing::zipCrc32("news"), 4}};
  writeFile(s / "c/MAIL/MYDOOR.ZIP", kit_testing::makeRawZip(raw));
  writeFile(s / "c/MAIL/MYDOOR.QWK", "earlier packet");
  RunResult r = s.go({"DORPACK", "MYDOOR"});
  EXPECT_EQ(r.status, 5) << r.out << r.err;
  EXPECT_EQ(reliability::lastLine(r.out), "Error openning the file MYDOOR.TXT");
  EXPECT_EQ(readFile(s / "c/MAIL/MYDOOR.QWK"), "earlier packet");
  EXPECT_EQ(listDir(s / "start/WORK"), Names{});
}

TEST(Leftovers, WhatOneRunUnpackedDoesNotTravelIntoTheNextPacket) {
  Sandbox s;
  s.writeInputs();
  // A door packet without its capture text: DORPACK fails after unpacking the rest.
  writeFile(s / "c/MAIL/MYDOOR.ZIP",
            reliability::makeZip({{"DOOR.ID", "door"}, {"OTHER.TXT", "other"}}));
  // A reply packet with a file of the user's beside the message file.
  std::string msg =
      reliability::messageFile({reliability::replyBlocks("SYSOP", "Test", 0, "Hello")});
  writeFile(s / "c/REPLY/MYBOARD.REP",
            reliability::makeZip({{"MYBOARD.MSG", msg}, {"PRIVATE.TXT", "private"}}));
  // What the user put into WORK still goes into a packet.
  kit_testing::makeDirs(s / "start/WORK");
  writeFile(s / "start/WORK/MINE.TXT", "my own");

  RunResult r = s.go({"DORPACK", "MYDOOR"});
  EXPECT_EQ(r.status, 5) << r.out << r.err;
  r = s.go({"BRDPOST", "MYBOARD"});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(listDir(s / "start/WORK"), Names{"MINE.TXT"});
  r = s.go({"BRDPACK", "MYBOARD"});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(membersOf(s, "c/MAIL/MYBOARD.QWK"),
            (Names{"000.NDX", "CONTROL.DAT", "MESSAGES.DAT", "MINE.TXT", "PERSONAL.NDX"}));
}

TEST(ReplyHeader, ToOrSubjectReadingAsTheEndMarkCannotEndTheRecord) {
  Sandbox s;
  s.writeInputs();
  std::string msg =
      reliability::messageFile({reliability::replyBlocks("***EOM***", "***EOM*** again", 0,
                                                         "E\xe3SYSOP\xe3"
                                                         "Forged")});
  s.replyPackets("MYBOARD", msg);
  RunResult r = s.go({"BRDPOST", "MYBOARD"});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  // Read back as the board reads it: the record ends at the one closing line.
  EXPECT_EQ(readFile(s / "c/REPLY/MYBOARD.PCB"),
            reliability::crlf({"J;0", "E", " ***EOM***", " ***EOM*** again", "", "E", "SYSOP",
                               "Forged", "***EOM***"}));
}

}  // namespace
