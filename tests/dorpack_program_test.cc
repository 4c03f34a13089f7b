// DORPACK end to end: the door packet in, the QWK packet out, and the statuses of the
// conversion.
#include <gtest/gtest.h>
#include <unistd.h>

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

// Runs the converter end to end: a test packs door files into a ZIP under c/MAIL, runs the program
// in its own sandbox, then checks exit status, console text and the files left behind. DoorRun
// supplies the packing and the usual command line, while fixture() supplies input captures and
// expected bytes. Packets are unpacked into a separate qwk directory, so what is compared comes
// from the archive and not from WORK. Failure tests also check that the capture text is gone and
// no packet was written.
std::string fixture(const std::string& name) {
  return kit_testing::fixture("dorpack", name);
}

struct DoorRun : kit_testing::Sandbox {
  /// Puts MYDOOR.ZIP holding the given files (name, bytes) into C:\MAIL.
  void doorPacket(const std::vector<std::pair<std::string, std::string>>& files) {
    zip("c/MAIL/MYDOOR.ZIP", files);
  }
  // This overload hides every Sandbox::go, so a test that passes environment settings has to call
  // s.Sandbox::go by its qualified name.
  RunResult go(const std::vector<std::string>& argv = {"DORPACK", "mydoor"}) {
    return Sandbox::go(argv);
  }
};

// Stops at the colon because it is compared as a prefix; the count that follows is looked for
// separately.
const std::string kBanner =
    "DORPACK 1.01\n"
    "Part of the kit of QWK converters for the Kestrel offline reader.\n"
    "Provided as is, without warranty of any kind.\n"
    "Number of messages processed:";

TEST(DorpackProgram, BuildsThePacketByteForByte) {
  DoorRun s;
  s.doorPacket({{"MYDOOR.TXT", fixture("MYDOOR.TXT")}, {"NEWS.TXT", fixture("NEWS.TXT")}});
  RunResult r = s.go();
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(r.out.substr(0, kBanner.size()), kBanner);
  EXPECT_NE(r.out.find("3\n"), std::string::npos) << r.out;

  std::vector<std::string> members = s.unpack(s.tmp / "c/MAIL/MYDOOR.QWK", "qwk");
  // The whole list is compared, so a stray member fails the test too, such as MYDOOR.TXT packed
  // along with NEWS.TXT.
  EXPECT_EQ(members, (std::vector<std::string>{"000.NDX", "001.NDX", "002.NDX", "CONTROL.DAT",
                                               "MESSAGES.DAT", "NEWS.TXT", "PERSONAL.NDX"}));
  for (const char* name :
       {"000.NDX", "001.NDX", "002.NDX", "CONTROL.DAT", "NEWS.TXT", "PERSONAL.NDX"})
    EXPECT_EQ(readFile(s.tmp / ("qwk/" + std::string(name))),
              fixture("expected/" + std::string(name)))
        << name;
  std::string dat = readFile(s.tmp / "qwk/MESSAGES.DAT");
  // Must stay an ASSERT: substr(128) throws when the file is shorter than 128 bytes.
  ASSERT_GE(dat.size(), 128u);
  // Only the first 31 characters of the opening 128-byte block are pinned; everything from offset
  // 128 on must match the fixture exactly.
  EXPECT_EQ(dat.substr(0, 31), "Mail packet produced by DORPACK");
  EXPECT_EQ(dat.substr(128), fixture("expected/MESSAGES.DAT.tail"));

  // The capture text is gone and WORK was emptied into the packet; the door packet stays.
  EXPECT_TRUE(listDir(s.tmp / "start/WORK").empty());
  EXPECT_TRUE(pathExists(s.tmp / "c/MAIL/MYDOOR.ZIP"));
}

TEST(DorpackProgram, ConversionFailuresDeleteTheCaptureText) {
  struct Case {
    const char* inWork;  // a directory of this name stands in WORK before the run
    // The two obstacles reach different failures of one file: a directory in its place stops the
    // creation, a full disk lets it be created but fails the write. For MESSAGES.DAT both give
    // status 6, with different messages.
    bool full;           // a link to a full disk instead
    int status;
    const char* message;
  } cases[] = {
      {"MESSAGES.DAT", false, 6, "Unable to create the file MESSAGES.DAT\n"},
      {"MESSAGES.DAT", true, 6, "Error writing the file MESSAGES.DAT\n"},
      {"000.NDX", false, 7, "Error creating index file 000.NDX\n"},
      {"002.NDX", false, 7, "Error creating index file 002.NDX\n"},
      {"PERSONAL.NDX", false, 7, "Error creating index file PERSONAL.NDX\n"},
      {"CONTROL.DAT", false, 8, "Unable to create CONTROL.DAT\n"},
      {"CONTROL.DAT", true, 8, "Error writing the file CONTROL.DAT\n"},
  };
  for (const Case& c : cases) {
    DoorRun s;
    s.doorPacket({{"MYDOOR.TXT", fixture("MYDOOR.TXT")}});
    std::string inWork = s.tmp / ("start/WORK/" + std::string(c.inWork));
    if (!c.full) makeDirs(inWork);
    std::vector<std::string> env;
    if (c.full) env.push_back(kit_testing::fullDiskFor("*/WORK/" + std::string(c.inWork)));
    RunResult r = s.Sandbox::go({"DORPACK", "mydoor"}, env);
    EXPECT_EQ(r.status, c.status) << c.inWork;
    // Compared at the end only, since other console output may come before the failure line.
    EXPECT_TRUE(endsWith(r.out, c.message)) << r.out;
    EXPECT_FALSE(pathExists(s.tmp / "start/WORK/MYDOOR.TXT")) << c.inWork;
    EXPECT_FALSE(pathExists(s.tmp / "c/MAIL/MYDOOR.QWK")) << c.inWork;
  }
}

TEST(DorpackProgram, DoorPacketWithoutItsCaptureText) {
  DoorRun s;
  // The bytes are a valid capture, so only the member's name makes the run fail.
  s.doorPacket({{"OTHER.TXT", fixture("MYDOOR.TXT")}});
  // A capture text left by an earlier run is not converted in place of the missing one.
  makeDirs(s.tmp / "start/WORK");
  writeFile(s.tmp / "start/WORK/MYDOOR.TXT", fixture("MYDOOR.TXT"));
  RunResult r = s.go();
  EXPECT_EQ(r.status, 5);
  // Equality with the whole output also shows that this failure comes before the banner is
  // printed.
  EXPECT_EQ(r.out, "Error openning the file MYDOOR.TXT\n");
  // Nor do the other members stay for the next packet built in WORK.
  EXPECT_FALSE(pathExists(s.tmp / "start/WORK/OTHER.TXT"));
}

TEST(DorpackProgram, PacketFilesOfAnEarlierRunStayOut) {
  DoorRun s;
  // The smallest capture used here: one area with no messages. It yields 000.NDX alone, so a
  // PERSONAL.NDX or 009.NDX in the result could only be a stale one.
  s.doorPacket(
      {{"MYDOOR.TXT", "x\r\nDate: d\r\nBoard: b\r\n-\r\n** Mail Area: A\r\n-\r\n\xFF\r\n"}});
  makeDirs(s.tmp / "start/WORK");
  for (const char* stale : {"PERSONAL.NDX", "009.NDX", "NOTES.TXT"})
    writeFile(s.tmp / ("start/WORK/" + std::string(stale)), "stale");
  writeFile(s.tmp / "zip/007.NDX", "stale");
  // An older packet already stands under the output name. If the new files were merely added to
  // that archive, 007.NDX would still be listed.
  kit_testing::zipFiles(s.tmp / "zip", s.tmp / "c/MAIL/MYDOOR.QWK", {"007.NDX"});
  RunResult r = s.go();
  ASSERT_EQ(r.status, 0) << r.out;
  // Other files left in WORK still travel with the packet.
  EXPECT_EQ(s.unpack(s.tmp / "c/MAIL/MYDOOR.QWK", "qwk"),
            (std::vector<std::string>{"000.NDX", "CONTROL.DAT", "MESSAGES.DAT", "NOTES.TXT"}));
}

TEST(DorpackProgram, MoreThan256AreasEndWithStatus10) {
  DoorRun s;
  std::string capture = "x\r\nDate: 01-15-93\r\nBoard: B\r\n-\r\n";
  // Counts from 0 to 256 inclusive, which makes 257 areas, one more than the limit.
  for (int n = 0; n <= 256; ++n) capture += "** Mail Area: Area " + std::to_string(n) + "\r\n-\r\n";
  s.doorPacket({{"MYDOOR.TXT", capture}});
  RunResult r = s.go();
  EXPECT_EQ(r.status, 10);
  EXPECT_NE(r.out.find("File MYDOOR.TXT holds more than 256 mail areas\n"), std::string::npos)
      << r.out;
  EXPECT_FALSE(pathExists(s.tmp / "start/WORK/MYDOOR.TXT"));
  EXPECT_FALSE(pathExists(s.tmp / "c/MAIL/MYDOOR.QWK"));
}

TEST(DorpackProgram, OwnExtensionAndLowerCaseName) {
  DoorRun s;
  writeFile(s.tmp / "zip/MYDOOR.TXT",
            "x\r\nDate: d\r\nBoard: b\r\n-\r\n** Mail Area: A\r\n-\r\n\xFF\r\n");
  // Packed by hand because doorPacket always writes MYDOOR.ZIP. The content is still a zip archive
  // despite the arc extension, and the resulting packet's name is in upper case.
  kit_testing::zipFiles(s.tmp / "zip", s.tmp / "c/MAIL/mydoor.arc", {"MYDOOR.TXT"});
  RunResult r = s.go({"DORPACK", "mydoor.arc"});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_TRUE(pathExists(s.tmp / "c/MAIL/MYDOOR.QWK"));
  s.unpack(s.tmp / "c/MAIL/MYDOOR.QWK", "qwk");
  // The explicit length 5 is needed: without it the string would end at the first zero byte and
  // hold one byte only.
  EXPECT_EQ(readFile(s.tmp / "qwk/000.NDX"), std::string("\x80\0\0\0\0", 5));
}

}  // namespace
