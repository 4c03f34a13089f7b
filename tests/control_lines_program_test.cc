// Names that hold bytes which end a line or the file when CONTROL.DAT is read back (0x1A, CR,
// LF): the packers write each as a space, in both layouts, so that the reply converters find
// every line where it belongs and every reply lands in the conference it was meant for.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/config.h"
#include "host/records.h"
#include "tests/reliability_kit.h"

namespace {

using reliability::crlf;
using reliability::Sandbox;

// A KESTRL.CFG whose user name is `name` byte for byte, whatever it holds.
void writeConfig(Sandbox& s, const std::string& name) {
  ConfigRecord r = {};
  std::memcpy(r.userName, name.data(), std::min(name.size(), sizeof r.userName - 1));
  std::strcpy(r.packetDir, "C:\\MAIL");
  std::strcpy(r.replyDir, "C:\\REPLY");
  unsigned char bytes[sizeof r];
  host::writeRecord(r, bytes);
  kit_testing::writeFile(s / "kest/KESTRL.CFG",
                         std::string(reinterpret_cast<const char*>(bytes), sizeof bytes));
}

// A door capture with one message to JOHN DOE in each of the mail areas named.
std::string doorCapture(const std::vector<std::string>& areas) {
  std::vector<std::string> l = {"Mail door capture for JOHN DOE", "Date: 01-15-93  22:10",
                                "Board: The Test Board BBS", std::string(70, '-')};
  for (const std::string& area : areas) {
    l.insert(l.end(), {"** Mail Area: " + area, std::string(70, '-'),
                       "Date: 01-14-93 (21:05)              Number: 1",
                       "  To: JOHN DOE                      Refer: 1199",
                       "From: MARY SMITH                      Read: NO",
                       "Subj: Meeting                       Status: PUBLIC", std::string(70, '-'),
                       "Hello", "\xff"});
  }
  return crlf(l);
}

// A board capture with one message to JOHN DOE in MAIN BOARD (0) and one in SUPPORT (5).
std::string boardCapture() {
  std::vector<std::string> l = {"   THE TEST BOARD       02-28-91", "   Message capture", ""};
  for (const char* conf : {"MAIN BOARD (0)", "SUPPORT (5)"}) {
    l.insert(l.end(), {"Date: 02-27-91 (19:42)              Number: 1",
                       "  To: JOHN DOE                      Refer#: NONE",
                       "From: SAM SENDER                      Read: NO",
                       "Subj: HELLO                         Status: PUBLIC MESSAGE",
                       std::string("Conf: ") + conf, "", "Body.", ""});
  }
  return crlf(l);
}

// The lines of a DOS text, without their CR LF.
std::vector<std::string> textLines(const std::string& text) {
  return reliability::splitLines(text, "\r\n");
}

struct Case {
  const char* what;
  const char* packer;
  const char* replier;
  const char* base;
  std::string userName;
  std::vector<std::string> areas;   ///< DORPACK's mail areas; BRDPACK's capture is fixed
  std::vector<std::string> listed;  ///< the conference names the reply converter lists
};

TEST(ControlLines, NamesThatWouldBreakALineAreWrittenWithSpaces) {
  const Case cases[] = {
      {"a door area with 0x1A",
       "DORPACK",
       "DORPOST",
       "MYDOOR",
       "JOHN DOE",
       {"Main Board",
        "Empty\x1a"
        "Area",
        "General Discussion"},
       {"Main Board", "Empty Area", "General Discussion"}},
      {"a user name with LF",
       "DORPACK",
       "DORPOST",
       "MYDOOR",
       "JOHN\nDOE",
       {"Main Board", "Support"},
       {"Main Board", "Support"}},
      {"a user name with CR",
       "BRDPACK",
       "BRDPOST",
       "MYBOARD",
       "JOHN\rDOE",
       {},
       {"MAIN BOARD", "SUPPORT"}},
      {"a user name with 0x1A",
       "BRDPACK",
       "BRDPOST",
       "MYBOARD",
       "JOHN\x1a"
       "DOE",
       {},
       {"MAIN BOARD", "SUPPORT"}},
  };
  for (const Case& c : cases) {
    for (const char* layout : {"--layout=kestrel", "--layout=standard"}) {
      SCOPED_TRACE(std::string(c.what) + ", " + layout);
      Sandbox s;
      writeConfig(s, c.userName);
      std::string base = c.base;
      if (c.areas.empty())
        kit_testing::writeFile(s / "c/MAIL/MYBOARD.CAP", boardCapture());
      else
        s.doorPacket(doorCapture(c.areas));
      kit_testing::RunResult packed = s.go({reliability::program(c.packer), layout, base});
      ASSERT_EQ(packed.status, 0) << packed.out << packed.err;
      auto packet = s.members(s / ("c/MAIL/" + base + ".QWK"));
      std::vector<std::string> control = textLines(packet["CONTROL.DAT"]);
      ASSERT_GE(control.size(), 11u);
      EXPECT_EQ(control[4], "00000," + base);
      EXPECT_EQ(control[6], "JOHN" + std::string(c.userName.size() - 7, ' ') + "DOE" +
                                std::string(25 - c.userName.size(), ' '));
      EXPECT_EQ(control.size(), 11 + 2 * c.listed.size()) << packet["CONTROL.DAT"];
      // Messages to JOHN DOE are the user's: the name with spaces is the one they are told by.
      EXPECT_EQ(packet["PERSONAL.NDX"].size(), 5 * c.listed.size());

      // One reply in each conference, the last back in the first: each one is filed where
      // it was meant.
      std::vector<std::string> replies;
      std::vector<uint8_t> numbers;
      for (size_t i = 0; i < c.listed.size(); ++i)
        numbers.push_back(c.areas.empty() ? (i == 0 ? 0 : 5) : static_cast<uint8_t>(i));
      numbers.push_back(numbers[0]);
      numbers.erase(numbers.begin());
      for (uint8_t n : numbers)
        replies.push_back(reliability::replyBlocks("SYSOP", "Reply", n, "Hello"));
      kit_testing::writeFile(
          s / ("c/REPLY/" + base + ".REP"),
          reliability::makeZip({{base + ".MSG", reliability::messageFile(replies)}}));
      kit_testing::RunResult replied = s.go({reliability::program(c.replier), "/E", base});
      ASSERT_EQ(replied.status, 0) << replied.out << replied.err;
      std::string listing;
      for (const std::string& name : c.listed) listing += name + "\n";
      EXPECT_EQ(replied.out.substr(0, listing.size()), listing);
      std::string output =
          kit_testing::readFile(s / ("c/REPLY/" + base + (c.areas.empty() ? ".PCB" : ".ZPM")));
      if (!c.areas.empty()) {
        std::vector<std::string> joins;
        for (const std::string& l : textLines(output))
          if (l.rfind("J;", 0) == 0) joins.push_back(l);
        std::vector<std::string> expected = {"J;0"};
        for (size_t i = 1; i <= c.listed.size(); ++i)
          expected.push_back("J;" + c.listed[i % c.listed.size()]);
        EXPECT_EQ(joins, expected);
      }
    }
  }
}

}  // namespace
