// The packers' two layouts end to end: choosing one, the standard packets as the tests' QWK
// reader reads them, and replies written the way a standard reader writes them converted
// back by both reply converters from packets of either layout.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "testing/qwk_reader.h"
#include "testing/support.h"

namespace {

using kit_testing::pathExists;
using kit_testing::readFile;
using kit_testing::RunResult;
using kit_testing::writeFile;

// Builds small board and door captures, packs them with BRDPACK and DORPACK, and compares the
// packets and the converted replies with expected bytes. A capture goes under c/MAIL, LayoutRun
// unpacks the resulting .QWK into a map from file name to bytes, and standard packets also pass
// through qwk_reader. The round trips then write a .REP, run BRDPOST or DORPOST in the same
// sandbox, and match the output with boardReplyFile or doorReplyScript. The builders and these
// models single out the same conference numbers for empty bodies and private replies, so they must
// change together.
std::string crlf(const std::vector<std::string>& lines) {
  std::string s;
  for (const std::string& l : lines) s += l + "\r\n";
  return s;
}

// The board conferences of the round trip, in the order of the capture: MAIN BOARD (0) last,
// so that the standard CONTROL.DAT's last pair, which its count line does not count, matters.
const int kBoardConferences[] = {7, 44, 255, 256, 300, 1000, 0};

std::string boardName(int number) {
  return number == 0 ? "MAIN BOARD" : "CONFERENCE " + std::to_string(number);
}

// A capture with one message in each conference; the one in 44 has an empty body, the one in
// 1000 is to the user.
std::string boardCapture(const std::vector<int>& conferences = {std::begin(kBoardConferences),
                                                                std::end(kBoardConferences)}) {
  std::vector<std::string> l = {"   THE TEST BOARD       02-28-91", "   Message capture", ""};
  for (int n : conferences) {
    l.push_back("Date: 02-27-91 (19:42)              Number: " + std::to_string(100 + n));
    // "ALL" is padded to the eight characters of "JOHN DOE", so the Refer# column stays in place
    // whichever name is written.
    l.push_back(std::string("  To: ") + (n == 1000 ? "JOHN DOE" : "ALL     ") +
                "                      Refer#: NONE");
    l.push_back("From: SAM SENDER                      Read: NO");
    l.push_back("Subj: IN " + std::to_string(n) + "                      Status: PUBLIC MESSAGE");
    l.push_back("Conf: " + boardName(n) + " (" + std::to_string(n) + ")");
    l.push_back("");
    // Conference 44 gets two blank lines and no text; BoardRoundTripInEitherLayout expects an
    // empty body there, not a body holding an empty line.
    if (n != 44) l.push_back("Text of the message in " + std::to_string(n) + ".");
    l.push_back("");
  }
  return crlf(l);
}

// The door capture of the round trip: 256 mail areas, messages in positions 7, 44, 255 and 0.
const int kDoorPositions[] = {7, 44, 255, 0};

std::string doorArea(int position) {
  return position == 0 ? "Main Board" : "Area " + std::to_string(position);
}

std::string doorCapture() {
  std::vector<std::string> l = {"Mail door capture for JOHN DOE", "Date: 01-15-93  22:10",
                                "Board: The Test Board BBS", std::string(70, '-')};
  // The loop runs upwards, so the messages stand in the order 0, 7, 44, 255, not in the order of
  // kDoorPositions.
  for (int p = 0; p < 256; ++p) {
    l.push_back("** Mail Area: " + doorArea(p));
    l.push_back(std::string(70, '-'));
    // An area without a message still gets its name and rule line, so the packet must list 256
    // conferences for only four messages.
    if (p != 0 && p != 7 && p != 44 && p != 255) continue;
    l.push_back("Date: 01-14-93 (21:05)              Number: " + std::to_string(1000 + p));
    l.push_back(std::string("  To: ") + (p == 255 ? "JOHN DOE" : "ALL     ") +
                "                      Refer: 1199");
    l.push_back("From: MARY SMITH                      Read: NO");
    l.push_back("Subj: In " + std::to_string(p) + "                        Status: PUBLIC");
    l.push_back(std::string(70, '-'));
    if (p != 44) l.push_back("Door text in " + std::to_string(p) + ".");
    // A line holding the single byte 0xFF closes a message. For area 44 it follows the rule line
    // directly, which makes the body empty.
    l.push_back("\xff");
  }
  return crlf(l);
}

// A sandbox that can also open the packets made in it and write reply packets into it. The counter
// is kept per object, so directory names start again at unpacked-1 in a new LayoutRun.
struct LayoutRun : kit_testing::Sandbox {
  /// The files of a packet, unpacked, by name.
  std::map<std::string, std::string> packet(const std::string& name) {
    // A fresh directory for each call keeps the members of an earlier packet out of this one,
    // which matters where a test packs the same name several times.
    std::string into = "unpacked-" + std::to_string(++unpacks);
    std::map<std::string, std::string> files;
    for (const std::string& member : unpack(tmp / ("c/MAIL/" + name + ".QWK"), into))
      files[member] = readFile(tmp / (into + "/" + member));
    return files;
  }
  static qwk_reader::Packet read(const std::map<std::string, std::string>& files) {
    // The lookup hands out pointers into the caller's map and nullptr for a name that is not
    // there, so the map must stay alive and unchanged while the packet is read.
    return qwk_reader::readStandardPacket([&files](std::string_view name) {
      auto it = files.find(std::string(name));
      return it == files.end() ? nullptr : &it->second;
    });
  }
  void replyPacket(const std::string& name, const std::string& messageFile) {
    std::string archive = "c/REPLY/" + name + ".REP";
    // An archive left from an earlier call is removed first, so the new one holds just the one
    // message file. The result is ignored because there is usually nothing to remove.
    std::remove((tmp / archive).c_str());
    zip(archive, {{name + ".MSG", messageFile}});
  }
  int unpacks = 0;
};

// Takes the number of messages from the caller, so a packet that reads without problems but has
// lost a message still fails.
void expectStandard(const qwk_reader::Packet& read, size_t messages) {
  EXPECT_EQ(read.problems, std::vector<std::string>());
  EXPECT_TRUE(read.byIndex);
  EXPECT_EQ(read.messages.size(), messages);
}

TEST(Layout, OptionAndEnvironmentChooseTheLayoutAndTheOptionWins) {
  LayoutRun s;
  writeFile(s.tmp / "c/MAIL/MYBOARD.CAP", boardCapture());
  // With neither option nor variable the run gives the reference for the kestrel layout; the first
  // case below confirms that naming it explicitly gives the same packet.
  ASSERT_EQ(s.go({"BRDPACK", "MYBOARD"}).status, 0);
  const auto kestrel = s.packet("MYBOARD");
  ASSERT_EQ(s.go({"BRDPACK", "--layout=standard", "MYBOARD"}).status, 0);
  const auto standard = s.packet("MYBOARD");
  expectStandard(LayoutRun::read(standard), 7);
  // The two references must differ, or the cases below would pass whichever layout was chosen.
  EXPECT_NE(standard.at("MESSAGES.DAT"), kestrel.at("MESSAGES.DAT"));

  // The cases fix these rules: the option may stand before or after the file name, an empty
  // QWK_LAYOUT counts as unset, a given option beats the variable even when the variable's word is
  // unknown, and the last of two options wins.
  struct Case {
    std::vector<std::string> args, env;
    const std::map<std::string, std::string>* want;
  } cases[] = {
      {{"BRDPACK", "MYBOARD", "--layout=kestrel"}, {}, &kestrel},
      {{"BRDPACK", "MYBOARD"}, {"QWK_LAYOUT=standard"}, &standard},
      {{"BRDPACK", "MYBOARD"}, {"QWK_LAYOUT=kestrel"}, &kestrel},
      {{"BRDPACK", "MYBOARD"}, {"QWK_LAYOUT="}, &kestrel},
      {{"BRDPACK", "--layout=kestrel", "MYBOARD"}, {"QWK_LAYOUT=standard"}, &kestrel},
      {{"BRDPACK", "MYBOARD", "--layout=standard"}, {"QWK_LAYOUT=kestrel"}, &standard},
      {{"BRDPACK", "--layout=standard", "MYBOARD"}, {"QWK_LAYOUT=bogus"}, &standard},
      {{"BRDPACK", "--layout=kestrel", "--layout=standard", "MYBOARD"}, {}, &standard},
  };
  for (const Case& c : cases) {
    RunResult r = s.go(c.args, c.env);
    ASSERT_EQ(r.status, 0) << r.out;
    // The maps are compared whole, names and bytes, so repeated runs over one capture must give
    // identical packets. A failure prints the last argument and the number of variables, not the
    // binary contents.
    EXPECT_TRUE(s.packet("MYBOARD") == *c.want) << c.args.back() << " " << c.env.size();
  }
}

TEST(Layout, AnUnknownLayoutIsRefusedWithOneLineAndTheUsage) {
  LayoutRun s;
  writeFile(s.tmp / "c/MAIL/MYBOARD.CAP", boardCapture());
  // Neither this text nor the one in MYDOOR.ZIP is a real archive; they only serve to show
  // afterwards that the refused runs left the files alone.
  writeFile(s.tmp / "c/MAIL/MYBOARD.QWK", "an earlier packet");
  writeFile(s.tmp / "c/MAIL/MYDOOR.ZIP", "a door packet");
  // The words are matched with their case, so STANDARD and Kestrel are refused. An option without
  // '=' and one with nothing after it both report an empty word, and a word from the environment
  // is reported with the variable's name.
  struct Case {
    std::vector<std::string> args, env;
    std::string line;
  } cases[] = {
      {{"BRDPACK", "--layout=qwk", "MYBOARD"},
       {},
       "The layout \"qwk\" is neither standard nor kestrel"},
      {{"BRDPACK", "MYBOARD", "--layout=STANDARD"},
       {},
       "The layout \"STANDARD\" is neither standard nor kestrel"},
      {{"BRDPACK", "--layout", "MYBOARD"}, {}, "The layout \"\" is neither standard nor kestrel"},
      {{"BRDPACK", "MYBOARD"},
       {"QWK_LAYOUT=Kestrel"},
       "The layout \"Kestrel\" in QWK_LAYOUT is neither standard nor kestrel"},
      {{"DORPACK", "--layout=", "MYDOOR"}, {}, "The layout \"\" is neither standard nor kestrel"},
      {{"DORPACK", "MYDOOR"},
       {"QWK_LAYOUT=both"},
       "The layout \"both\" in QWK_LAYOUT is neither standard nor kestrel"},
  };
  for (const Case& c : cases) {
    RunResult r = s.go(c.args, c.env);
    EXPECT_EQ(r.status, 1) << c.line;
    EXPECT_EQ(r.out, c.line + "\nUsage:\n\n\t\t" + c.args[0] +
                         (c.args[0] == "BRDPACK" ? " pcb_capture_file\n" : " prodoor_packet\n"));
  }
  // Nothing was touched: no WORK, the earlier packet and the inputs as they were.
  EXPECT_FALSE(pathExists(s.tmp / "start/WORK"));
  EXPECT_EQ(readFile(s.tmp / "c/MAIL/MYBOARD.QWK"), "an earlier packet");
  EXPECT_EQ(readFile(s.tmp / "c/MAIL/MYBOARD.CAP"), boardCapture());
  EXPECT_EQ(readFile(s.tmp / "c/MAIL/MYDOOR.ZIP"), "a door packet");
  // "--layout standard": the word after '=' is asked for, and the run is refused before
  // "standard" could be taken for the file to convert.
  for (const char* p : {"BRDPACK", "DORPACK"}) {
    RunResult r = s.go({p, "--layout", "standard", "MYBOARD"});
    EXPECT_EQ(r.status, 1);
    // Only the first line of the output is compared here; the hint about '=' is expected
    // separately, on the error stream.
    EXPECT_EQ(r.out.substr(0, r.out.find('\n')), "The layout \"\" is neither standard nor kestrel");
    EXPECT_EQ(r.err, std::string(p) +
                         ": --layout takes its word after '=': --layout=standard or "
                         "--layout=kestrel\n");
  }
  // With only an option there is no file name: the usage alone.
  RunResult bare = s.go({"BRDPACK", "--layout=standard"});
  EXPECT_EQ(bare.status, 1);
  EXPECT_EQ(bare.out, "Usage:\n\n\t\tBRDPACK pcb_capture_file\n");
}

TEST(Layout, HelpTellsHowToChooseTheLayout) {
  LayoutRun s;
  for (const char* p : {"BRDPACK", "DORPACK"}) {
    RunResult r = s.go({p, "--help"});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("--layout=standard"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("--layout=kestrel"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("QWK_LAYOUT"), std::string::npos) << r.out;
  }
}

TEST(Layout, DemoSamplesInEitherLayout) {
  LayoutRun s;
  std::string samples = kit_testing::sourceDir() + "/demo/samples/";
  writeFile(s.tmp / "c/MAIL/MYBOARD.CAP", readFile(samples + "MYBOARD.CAP"));
  // DORPACK takes an archive with the capture text as a member, while BRDPACK reads the .CAP file
  // directly.
  s.zip("c/MAIL/MYDOOR.ZIP", {{"MYDOOR.TXT", readFile(samples + "MYDOOR.TXT")}});
  for (const char* p : {"BRDPACK", "DORPACK"}) {
    std::string name = std::string(p) == "BRDPACK" ? "MYBOARD" : "MYDOOR";
    ASSERT_EQ(s.go({p, name}).status, 0);
    auto kestrel = s.packet(name);
    ASSERT_EQ(s.go({p, "--layout=standard", name}).status, 0);
    auto standard = s.packet(name);
    // The same messages: Kestrel's index files hold one 5-byte record per message too.
    size_t messages = 0;
    // PERSONAL.NDX is left out because its messages are in a conference index too and would count
    // twice. The length test keeps size() - 4 from wrapping round on short names. An index of 15
    // bytes adds 3 messages.
    for (const auto& [file, bytes] : kestrel) {
      if (file != "PERSONAL.NDX" && file.size() > 4 && file.substr(file.size() - 4) == ".NDX")
        messages += bytes.size() / 5;
    }
    // Without this, two packets with no messages at all would agree and pass.
    ASSERT_GT(messages, 0u);
    qwk_reader::Packet read = LayoutRun::read(standard);
    expectStandard(read, messages);
    EXPECT_EQ(standard.size(), kestrel.size()) << p;
  }
}

// The board reply file the model gives for replies to the conferences given (echo marking
// on): "***JNC***" blocks at each change, the echo line outside MAIN BOARD.
std::string boardReplyFile(const std::vector<int>& conferences) {
  std::string out = "J;0\r\n";
  // "J;0" has already entered conference 0, so a first reply to 0 writes no block. For the order
  // 0, 7, ..., 1000, 0 the first block names 7 and the last one returns to 0.
  int previous = 0;
  for (int n : conferences) {
    if (n != previous) out += "***JNC***\r\n" + std::to_string(n) + "\r\n";
    previous = n;
    out += "E\r\nSAM SENDER\r\nRe: IN " + std::to_string(n) + "\r\n";
    // 300 is the conference whose reply the round trip writes with status '*'; it gets "R" where
    // the others get an empty line.
    out += n == 300 ? "R\r\n" : "\r\n";
    if (n != 0) out += "Y\r\n";
    // The last body line has no line end of its own, since the one before ***EOM*** supplies it.
    // For 255, whose body is empty, that leaves one empty line.
    if (n != 255) out += "Answer in " + std::to_string(n) + ".\r\n\r\nSecond line.";
    out += "\r\n***EOM***\r\n";
  }
  return out;
}

// Serves both round trips, so 255 has an empty body as a board conference and as a door position,
// matching the exception in both models.
std::string replyFrom(int conference, const std::string& to, const std::string& subject,
                      char status) {
  std::vector<std::string> body;
  if (conference != 255)
    body = {"Answer in " + std::to_string(conference) + ".", "", "Second line."};
  return qwk_reader::standardReply(status, conference, to, "JOHN DOE", subject, body);
}

TEST(Layout, BoardRoundTripInEitherLayout) {
  for (const char* layout : {"--layout=kestrel", "--layout=standard"}) {
    SCOPED_TRACE(layout);
    LayoutRun s;
    writeFile(s.tmp / "c/MAIL/MYBOARD.CAP", boardCapture());
    ASSERT_EQ(s.go({"BRDPACK", layout, "MYBOARD"}).status, 0);
    auto packet = s.packet("MYBOARD");
    if (std::string(layout) == "--layout=standard") {
      qwk_reader::Packet read = LayoutRun::read(packet);
      expectStandard(read, 7);
      for (size_t i = 0; i < read.messages.size(); ++i) {
        const qwk_reader::Message& m = read.messages[i];
        // The messages are expected in capture order, with conference 0 last, so the array can be
        // walked alongside them.
        int n = kBoardConferences[i];
        EXPECT_EQ(m.conference, n);
        EXPECT_EQ(m.number, std::to_string(100 + n));
        EXPECT_EQ(m.subject, "IN " + std::to_string(n));
        EXPECT_EQ(m.body, n == 44 ? "" : "Text of the message in " + std::to_string(n) + ".\n");
        EXPECT_EQ(m.personal, n == 1000);
      }
    }
    // 44 and 300 share the low byte 44, and 0 and 256 the low byte 0, so only the high byte of the
    // conference number keeps their replies apart. Conference 0 comes first and last to cover both
    // staying in it and returning to it.
    std::vector<int> order = {0, 7, 44, 255, 256, 300, 1000, 0};
    std::vector<std::string> replies;
    for (int n : order)
      replies.push_back(
          replyFrom(n, "SAM SENDER", "Re: IN " + std::to_string(n), n == 300 ? '*' : ' '));
    s.replyPacket("MYBOARD", qwk_reader::replyFile("THE TEST BOARD", replies));
    RunResult r = s.go({"BRDPOST", "/E", "MYBOARD"});
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(readFile(s.tmp / "c/REPLY/MYBOARD.PCB"), boardReplyFile(order));
  }
}

// The door reply script the model gives for replies to the positions given (echo on).
std::string doorReplyScript(const std::vector<int>& positions) {
  std::string out = "J;0\r\n";
  int previous = 0;
  for (int p : positions) {
    // A change of area is written with the area's name, not its number: for 7, 44, 255, 0, 0 the
    // lines are "J;Area 7", "J;Area 44", "J;Area 255" and "J;Main Board", and the second 0 adds
    // none.
    if (p != previous) out += "J;" + doorArea(p) + "\r\n";
    previous = p;
    out += "E\r\nMARY SMITH\r\nRe: In " + std::to_string(p) + "\r\n";
    out += p == 44 ? "R\r\n" : "\r\n";
    if (p != 0) out += "Y\r\n";
    // This "Y" is written for Main Board too, so a reply elsewhere has two such lines in a row.
    out += "Y\r\n";
    if (p != 255) out += "Answer in " + std::to_string(p) + ".\r\n\r\nSecond line.";
    // The record ends with byte 0x15 and an S. S is not a hex digit, so the escape stops after 15.
    out += "\r\n\x15S\r\n";
  }
  return out;
}

TEST(Layout, DoorRoundTripInEitherLayout) {
  for (const char* layout : {"--layout=kestrel", "--layout=standard"}) {
    SCOPED_TRACE(layout);
    LayoutRun s;
    s.zip("c/MAIL/MYDOOR.ZIP", {{"MYDOOR.TXT", doorCapture()}});
    ASSERT_EQ(s.go({"DORPACK", layout, "MYDOOR"}).status, 0);
    auto packet = s.packet("MYDOOR");
    if (std::string(layout) == "--layout=standard") {
      qwk_reader::Packet read = LayoutRun::read(packet);
      expectStandard(read, 4);
      // This has to stop the test on a wrong count, because the next line indexes entry 255.
      ASSERT_EQ(read.conferences.size(), 256u);
      EXPECT_EQ(read.conferences[255].name, "Area 255");
      // kDoorPositions keeps 0 at its end, so message 1 pairs with entry 0, which is 7, and
      // message 3 with entry 2, which is 255.
      for (size_t i = 0; i < read.messages.size(); ++i) {
        // Index order is conference order: 0, 7, 44, 255.
        int p = i == 0 ? 0 : kDoorPositions[i - 1];
        EXPECT_EQ(read.messages[i].conference, p);
        EXPECT_EQ(read.messages[i].personal, p == 255);
        EXPECT_EQ(read.messages[i].number, std::to_string(1000 + p));
        EXPECT_EQ(read.messages[i].body,
                  p == 44 ? "" : "Door text in " + std::to_string(p) + ".\n");
      }
    }
    std::vector<int> order = {7, 44, 255, 0, 0};
    std::vector<std::string> replies;
    for (int p : order)
      replies.push_back(
          replyFrom(p, "MARY SMITH", "Re: In " + std::to_string(p), p == 44 ? '*' : ' '));
    s.replyPacket("MYDOOR", qwk_reader::replyFile("THE TEST BOARD", replies));
    RunResult r = s.go({"DORPOST", "/E", "MYDOOR"});
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(readFile(s.tmp / "c/REPLY/MYDOOR.ZPM"), doorReplyScript(order));
  }
}

// A board numbers its conferences 0-65535: every number the packet side writes is unsigned,
// in both layouts, and the reply side reads it back. A reply to a packet of the standard form
// carries one 16-bit number in bytes 123-124, whose high byte may be 0x20 (8192-8447).
TEST(Layout, BoardNumbersUpTo65535InEitherLayout) {
  // In hex these are 2000, 20FF, 9C40, FFFF and 0: two with the high byte 0x20, two above the
  // signed 16-bit limit of 32767, and the main board last.
  const std::vector<int> numbers = {8192, 8447, 40000, 65535, 0};
  for (bool standard : {false, true}) {
    SCOPED_TRACE(standard ? "standard" : "kestrel");
    LayoutRun s;
    writeFile(s.tmp / "c/MAIL/MYBOARD.CAP", boardCapture(numbers));
    // The kestrel run repeats the file name in the option's place, so no layout is named and the
    // default applies.
    RunResult packed = s.go({"BRDPACK", standard ? "--layout=standard" : "MYBOARD", "MYBOARD"});
    ASSERT_EQ(packed.status, 0) << packed.out << packed.err;
    auto packet = s.packet("MYBOARD");
    const std::string& control = packet["CONTROL.DAT"];
    EXPECT_NE(control.find(std::string(standard ? "\r\n4\r\n" : "\r\n5\r\n") +
                           "8192\r\nCONFERENCE 8192\r\n8447\r\nCONFERENCE 8447\r\n"
                           "40000\r\nCONFERENCE 40000\r\n65535\r\nCONFERENCE 65535\r\n0\r\n"),
              std::string::npos)
        << control;
    // Numbers are padded to three digits and otherwise written in full, so 0 becomes 000.NDX and
    // 65535 stays five digits long.
    for (const char* index : {"8192.NDX", "8447.NDX", "40000.NDX", "65535.NDX", "000.NDX"})
      EXPECT_EQ(packet.count(index), 1u) << index;
    const std::string& messages = packet["MESSAGES.DAT"];
    for (size_t i = 0; i < numbers.size(); ++i) {
      // One block opens the file and each message takes a header and a body block, so the headers
      // start at 128, 384, 640 and so on. A longer message text in boardCapture would break this
      // sum.
      size_t header = 128 * (1 + 2 * i);  // each message one body block
      // The braces build a two-character string that keeps zero bytes. 40000 gives 40 9C in the
      // standard layout and 40 20 in the kestrel one; 8447 gives FF 20 in both, because its high
      // byte is itself a space.
      std::string want = {static_cast<char>(numbers[i] & 0xFF),
                          standard ? static_cast<char>(numbers[i] >> 8) : ' '};
      EXPECT_EQ(messages.substr(header + 123, 2), want) << numbers[i];
    }
    if (standard) {
      qwk_reader::Packet read = LayoutRun::read(packet);
      expectStandard(read, numbers.size());
      for (size_t i = 0; i < read.messages.size(); ++i)
        EXPECT_EQ(read.messages[i].conference, numbers[i]);
    }
    // Standard replies to every conference; Kestrel's, with the low byte and a space, to the
    // one number whose low byte no other listed number shares.
    std::vector<int> order = standard ? numbers : std::vector<int>{40000, 0};
    std::vector<std::string> replies;
    for (int n : order) {
      std::string reply = replyFrom(n, "SAM SENDER", "Re: IN " + std::to_string(n), ' ');
      // Overwrites the high byte. The reply to 40000 then carries 40 20, which as a 16-bit number
      // would be 8256, a conference not in the list. The reply to 0 carries 00 20, which would be
      // the listed 8192, yet it is expected in 0.
      if (!standard) reply[124] = ' ';
      replies.push_back(reply);
    }
    s.replyPacket("MYBOARD", qwk_reader::replyFile("THE TEST BOARD", replies));
    RunResult r = s.go({"BRDPOST", "/E", "MYBOARD"});
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(readFile(s.tmp / "c/REPLY/MYBOARD.PCB"), boardReplyFile(order));
  }
}

}  // namespace
