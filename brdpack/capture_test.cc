#include "brdpack/capture.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "testing/captured_screen.h"
#include "testing/memory_file_system.h"

namespace {

// Both texts are expected on the screen by the tests below, so a change here needs the same change
// there.
const ScreenInfo kInfo = {"BRDPACK 1.02", "Number of messages processed:", 31};

// A line with each text placed at its column, blanks between.
std::string cols(std::initializer_list<std::pair<size_t, std::string>> parts) {
  std::string line;
  for (const auto& [col, text] : parts) {
    // replace() throws when its column lies behind the end of the line, so the line is first
    // filled up to that column. A part that starts inside an earlier one overwrites it; "Number: "
    // placed at 36 puts the number itself at column 44, where the converter cuts it.
    if (line.size() < col) line.resize(col, ' ');
    line.replace(col, text.size(), text);
  }
  return line;
}

// The defaults make a public, unread message to nobody in particular. The body ends in an empty
// line, which lets another "Date:" line follow it directly; a test that sets a body without one
// has to add the empty line itself.
struct Msg {
  std::string conference = "MAIN BOARD (0)";
  std::string number = "1234";
  std::string to = "ALL";
  std::vector<std::string> body = {"Hello.", ""};
  std::string line0Tail;  // placed at column 50, behind the number
};

// A message as the board captures it: five header lines, a separator, the body.
std::string message(const Msg& m) {
  std::string s =
      cols({{0, "Date: 01-15-90 (21:05)"}, {36, "Number: " + m.number}}) + m.line0Tail + "\n";
  s += cols({{0, "  To: " + m.to}, {36, "Refer#: NONE"}}) + "\n";
  s += cols({{0, "From: SAM SENDER"}, {38, "Read: NO"}}) + "\n";
  s += cols({{0, "Subj: HELLO THERE"}, {36, "Status: PUBLIC MESSAGE"}}) + "\n";
  std::string conf = "Conf: " + m.conference;
  // The second part would overwrite a conference text that reaches column 36, so a long one stands
  // alone on its line. The '(' of "(+)" does no harm behind a conference with its own parenthesis,
  // because the converter takes the first '(' of the line.
  s += (conf.size() < 36 ? cols({{0, conf}, {36, "Read Type: GENERAL (+)"}}) : conf) + "\n";
  s += "\n";
  for (const std::string& l : m.body) s += l + "\n";
  return s;
}

// The converter takes the first line as the heading and skips the second unread. The empty third
// line is passed over in the search for the first "Date:" line.
const std::string kHeading = "   THE MAIN BOARD      01-15-90\n(Capture of messages)\n\n";

struct Header {
  std::string bytes;  // the 128 header bytes
  std::string body;   // the padded body blocks
};

// Walks the file by the block count that each header holds in 6 characters at offset 116. The
// first 128 bytes belong to no message and are skipped. The count includes the header block: a
// message with one body block says 2, so its body is 128 bytes and the next header stands 256
// bytes on. A count must be at least 1, since it moves the walk forward.
std::vector<Header> messagesOf(const std::string& dat) {
  std::vector<Header> out;
  size_t at = 128;
  while (at + 128 <= dat.size()) {
    Header h{dat.substr(at, 128), ""};
    size_t blocks = std::stoul(h.bytes.substr(116, 6));
    h.body = dat.substr(at + 128, (blocks - 1) * 128);
    out.push_back(h);
    at += blocks * 128;
  }
  return out;
}

// The lines of CONTROL.DAT without their CR LF ends.
std::vector<std::string> controlLines(const std::string& text) {
  // The last line must end in CR LF like the others, because the position found is used to step to
  // the next line.
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find("\r\n", at);
    lines.push_back(text.substr(at, end - at));
    at = end + 2;
  }
  return lines;
}

// Googletest builds a new fixture for each test, so nothing carries over between tests. `files` is
// open to the tests because some of them put files there or make a write fail.
class CaptureTest : public ::testing::Test {
 protected:
  // Converts the capture; gives the status of the failure, 0 when none.
  int convert(const std::string& capture, const PacketLimits& limits = PacketLimits()) {
    // The bytes are declared before the stream and so outlive it. The stream is opened in text
    // mode, as convertCaptureStream requires; the captures with a 0x1A byte count on that mode to
    // end the text there.
    kit_testing::MemoryBytes bytes(capture);
    host::InFile in;
    in.open(bytes, host::FileMode::Text);
    try {
      convertCaptureStream(in, "C:\\MAIL\\MYBOARD.CAP", "MYBOARD", "JOHN DOE", out_.screen, files,
                           limits);
    } catch (const RunFailure& f) {
      // Other exceptions are not caught, so they fail the test instead of passing as a status.
      return f.status;
    }
    return 0;
  }
  std::string shown() { return out_.shown(); }
  std::vector<Header> messages() { return messagesOf(file("MESSAGES.DAT")); }
  std::string file(const std::string& name) { return files.bytes(name); }
  std::vector<std::string> control() { return controlLines(file("CONTROL.DAT")); }

  kit_testing::MemoryFileSystem files;

 private:
  kit_testing::CapturedScreen out_{kInfo};
};

// The date starts 5 characters before the last '-' and takes up to 8. In "   BOARD  12-3" that '-'
// is at column 12, so the date starts at column 7, on the D of BOARD, and the name is left as
// "BOAR". In "   A-B" it is at column 4, too near the start for a date, so the line stays whole.
TEST_F(CaptureTest, HeadingGivesTheBoardNameAndDate) {
  struct Case {
    std::string heading, board, date;
  } cases[] = {
      {"   THE MAIN BOARD      01-15-90", "THE MAIN BOARD", "01-15-90"},
      {"   BOARD 01-15-90 (capture ended)", "BOARD", "01-15-90"},
      // No usable date: the board name is the line from column 3, trimmed; no date.
      {"   NO DATE HERE   ", "NO DATE HERE", ""},
      {"   A-B", "A-B", ""},
      {"   01-15-90", "", "01-15-90"},
      {"AB", "", ""},
      {"   BOARD  12-3", "BOAR", "D  12-3"},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(convert(c.heading + "\n\n" + message({})), 0) << c.heading;
    std::vector<std::string> lines = control();
    ASSERT_GE(lines.size(), 6u);
    EXPECT_EQ(lines[0], c.board) << c.heading;
    EXPECT_EQ(lines[4], "00000,MYBOARD");
    EXPECT_EQ(lines[5], c.date) << c.heading;
  }
}

TEST_F(CaptureTest, CaptureWithoutMessagesEndsWithStatus10) {
  for (std::string capture :
       {std::string(), kHeading, kHeading + "date: 01-15-90\nDATE: x\n Date: y\n",
        std::string("Date: 01-15-90 heading\nDate: 01-15-90 second line\n"),
        kHeading + "\x1A" + message({})}) {
    EXPECT_EQ(convert(capture), 10) << capture;
    std::string end =
        "Number of messages processed: 0\nFile C:\\MAIL\\MYBOARD.CAP contains no messages!\n";
    EXPECT_EQ(shown().substr(shown().size() - end.size()), end);
    EXPECT_EQ(file("MESSAGES.DAT").size(), 128u);
  }
}

// Calls convertCapture itself, since the fixture's convert() hands over an open stream and cannot
// reach this failure. The capture is opened before the packet, so no MESSAGES.DAT may be left
// behind.
TEST_F(CaptureTest, MissingCaptureEndsWithStatus5) {
  host::Console console;
  console.out = nullptr;
  Screen screen;
  screen.console = &console;
  screen.info = &kInfo;
  int status = 0;
  try {
    convertCapture("NOSUCH.CAP", "NOSUCH", "JOHN DOE", screen, files);
  } catch (const RunFailure& f) {
    status = f.status;
  }
  EXPECT_EQ(status, 5);
  EXPECT_EQ(files.find("MESSAGES.DAT"), nullptr);
}

TEST_F(CaptureTest, MessagesAreCutAtDateLinesBehindAnEmptyLine) {
  Msg first;
  // Each line that looks like a start lacks one condition: the line before it holds text or blanks
  // rather than nothing, or "date:" is in lower case. A line of two blanks has length 2 and does
  // not count as empty.
  first.body = {"Text first.",
                "Date: in the body, behind text",
                "  ",
                "Date: behind blanks",
                "",
                "date: lower case",
                std::string(100, 'x'),
                "Date: behind a long line's tail"};
  Msg second;
  second.number = "1235";
  second.body = {"Second body.", "", "", ""};
  // "ignored" stands before the first "Date:" line and is dropped. The "\n" behind the first
  // message is the empty line that lets the second one start. The third message lies behind the
  // 0x1A byte, so two are expected.
  std::string capture =
      kHeading + "ignored\n" + message(first) + "\n" + message(second) + "\x1A" + message({});
  ASSERT_EQ(convert(capture), 0);
  std::vector<Header> m = messages();
  ASSERT_EQ(m.size(), 2u);
  std::string body;
  for (const std::string& l : first.body)  // the long line comes as 79 and 21 characters
    body += l.size() > 79 ? l.substr(0, 79) + "\xE3" + l.substr(79) + "\xE3" : l + "\xE3";
  // Fills the last block with blanks: the 218 bytes here get 38 more and make 256. The outer %
  // keeps a body that already ends on a block boundary from getting a whole extra block.
  body.resize(body.size() + (128 - body.size() % 128) % 128, ' ');
  EXPECT_EQ(m[0].body, body);
  EXPECT_EQ(m[1].bytes.substr(1, 7), "1235   ");
  EXPECT_EQ(m[1].body, "Second body.\xE3" + std::string(115, ' '));
  EXPECT_EQ(shown().substr(0, 13), "BRDPACK 1.02\n");
}

// The date is cut at column 6, the time at 16 and the number at 44. "(Echo)" can stop each of
// them, but a stop in front of a field's column leaves that field alone: with "(Echo)" at column
// 10 the date ends as "01-1", while the time still takes its 5 characters " (21:". A '/' stops the
// number only, and only from column 44 on, so the one in "(21/05)" changes nothing.
TEST_F(CaptureTest, FieldsComeFromFixedColumnsWithTheirStops) {
  struct Case {
    std::string line0;
    std::string date, time, number;
  } cases[] = {
      {cols({{0, "Date: 01-15-90 (21:05)"}, {36, "Number: 1234  (Echo)"}}), "01-15-90", "21:05",
       "1234  "},
      {cols({{0, "Date: 01-15-90 (21:05)"}, {30, "(Echo)"}, {36, "Number: 1234567"}}), "01-15-90",
       "21:05", "1234567"},
      {cols({{0, "Date: 01-15-90 (21:05)"}, {36, "Number: 123/4567"}}), "01-15-90", "21:05", "123"},
      {cols({{0, "Date: 01-15-90 (21/05)"}, {36, "Number: 1234567"}}), "01-15-90", "21/05",
       "1234567"},
      {cols({{0, "Date: 01-15-90 (21:05)"}, {36, "Number: 12(Echo)/4"}}), "01-15-90", "21:05",
       "12"},
      {cols({{0, "Date: 01-1(Echo) (21:05)"}, {36, "Number: 12"}}), "01-1", " (21:", "12"},
      {"Date: 01-15", "01-15", "", ""},
  };
  std::string capture = kHeading;
  for (const Case& c : cases) {
    std::string m = message({});
    // Puts the case's text in place of the first line of a default message; the substring starts
    // at the LF, so the line end is kept.
    capture += c.line0 + m.substr(m.find('\n')) + "\n";
  }
  ASSERT_EQ(convert(capture), 0);
  std::vector<Header> m = messages();
  ASSERT_EQ(m.size(), std::size(cases));
  for (size_t i = 0; i < m.size(); ++i) {
    const Case& c = cases[i];
    // Header fields are filled with blanks to their width, so the expected text is filled up the
    // same way before comparing.
    EXPECT_EQ(m[i].bytes.substr(8, 8), (c.date + "        ").substr(0, 8)) << i;
    EXPECT_EQ(m[i].bytes.substr(16, 5), (c.time + "     ").substr(0, 5)) << i;
    EXPECT_EQ(m[i].bytes.substr(1, 7), (c.number + "       ").substr(0, 7)) << i;
  }
}

// The first header byte combines two flags: '+' is private and read, '*' private and unread, and
// '-' is expected here for public and unread. The marks count anywhere on their own line, but not
// on another one.
TEST_F(CaptureTest, ToFromSubjectReferenceAndFlags) {
  std::string capture = kHeading;
  auto add = [&capture](std::string l1, std::string l2, std::string l3) {
    capture += cols({{0, "Date: 01-15-90 (21:05)"}, {36, "Number: 1"}}) + "\n" + l1 + "\n" + l2 +
               "\n" + l3 + "\nConf: MAIN (0)\n\nBody\n\n";
  };
  add(cols({{0, "  To: JOHN DOE"}, {36, "Refer#: 1200"}}),
      cols({{0, "From: SAM SENDER"}, {38, "Read: YES"}}),
      cols({{0, "Subj: A SUBJECT THAT IS RATHER LONG"}, {36, "Status: RECEIVER ONLY"}}));
  add(cols({{0, "  To: JOHN DOE"}, {44, "1200"}}), "From: SAM", "Subj: HI   Status: PUBLIC");
  // The user's name is in lower case here and still makes the message personal: PERSONAL.NDX below
  // holds 15 bytes, three records of 5. "From" ends before column 6, so the sender comes out
  // blank.
  add("  To: john doe", "From", "Subj: x Read: Y Status: R");
  ASSERT_EQ(convert(capture), 0);
  std::vector<Header> m = messages();
  ASSERT_EQ(m.size(), 3u);
  EXPECT_EQ(m[0].bytes.substr(0, 1), "+");
  // These 75 bytes are three fields of 25: to, from and subject. The subject is cut behind "RATHER
  // ".
  EXPECT_EQ(m[0].bytes.substr(21, 75), std::string("JOHN DOE") + std::string(17, ' ') +
                                           "SAM SENDER" + std::string(15, ' ') +
                                           "A SUBJECT THAT IS RATHER ");
  EXPECT_EQ(m[0].bytes.substr(108, 7), "1200   ");
  EXPECT_EQ(m[1].bytes.substr(0, 1), "-");
  EXPECT_EQ(m[1].bytes.substr(108, 7), "       ");  // no "Refer#:" on the line
  EXPECT_EQ(m[1].bytes.substr(46, 25), "SAM" + std::string(22, ' '));
  EXPECT_EQ(m[2].bytes.substr(0, 1), "*");  // "Read: Y" is on the subject line, not line 2
  EXPECT_EQ(m[2].bytes.substr(46, 25), std::string(25, ' '));
  // A To line that ends before column 31 is personal like the name followed by blanks.
  EXPECT_EQ(file("PERSONAL.NDX").size(), 15u);
}

// Lines of 78 characters, the longest a line of the file can be and still be read whole,
// with the marks at their ends, whole or cut short by the line end.
TEST_F(CaptureTest, MarksAtTheEndOfFullLines) {
  std::string capture = kHeading;
  auto add = [&capture](std::string refer, std::string read, std::string status, std::string conf) {
    capture += "Date: 01-15-90 (21:05)              Number: 1\n" +
               cols({{0, "  To: X"}, {44, "55"}, {78 - refer.size(), refer}}) + "\n" +
               cols({{0, "From: Y"}, {78 - read.size(), read}}) + "\n" +
               cols({{0, "Subj: Z"}, {78 - status.size(), status}}) + "\n" +
               cols({{0, "Conf: FAR"}, {78 - conf.size(), conf}}) + "\n\nBody\n\n";
  };
  add("Refer#:", "Read: Y", "Status: R", "(7)");
  add("Refer#", "Read: ", "Status: ", "7)");
  ASSERT_EQ(convert(capture), 0);
  std::vector<Header> m = messages();
  ASSERT_EQ(m.size(), 2u);
  EXPECT_EQ(m[0].bytes.substr(0, 1), "+");
  EXPECT_EQ(m[0].bytes.substr(108, 7), "55     ");
  EXPECT_EQ(m[0].bytes[123], 7);
  EXPECT_EQ(m[1].bytes.substr(0, 1), "-");
  EXPECT_EQ(m[1].bytes.substr(108, 7), "       ");
  std::vector<std::string> lines = control();
  // The lines from index 10 on give the number of conferences, then a number and a name for each.
  // Without its '(' the second line has no number, so 0 is used, and the name is everything from
  // column 6 on: "FAR", 67 blanks and "7)".
  EXPECT_EQ(std::vector<std::string>(lines.begin() + 10, lines.end()),
            (std::vector<std::string>{"2", "7", "FAR", "0", "FAR" + std::string(67, ' ') + "7)"}));
}

TEST_F(CaptureTest, ConferenceChangesFollowTheConferenceName) {
  Msg a1, a2, b, a3, longName;
  a1.conference = "MAIN BOARD   (12)";
  a2.conference = "MAIN BOARD (99)";    // same name: stays, whatever the number
  b.conference = "SUPPORT ( -5) rest";  // a number outside 0-65535 keeps its 16 bits
  a3.conference = "MAIN BOARD (12)";
  longName.conference = "A CONFERENCE NAME FAR LONGER THAN 22 CHARACTERS (+300)";
  std::string capture = kHeading;
  for (const Msg* m : {&a1, &a2, &b, &a3, &longName}) capture += message(*m) + "\n";
  ASSERT_EQ(convert(capture), 0);
  std::vector<Header> m = messages();
  ASSERT_EQ(m.size(), 5u);
  EXPECT_EQ(m[1].bytes[123], 12);
  EXPECT_EQ(m[2].bytes[123], static_cast<char>(-5 & 0xFF));
  EXPECT_EQ(m[4].bytes[123], static_cast<char>(300 & 0xFF));
  std::vector<std::string> lines = control();
  ASSERT_EQ(lines.size(), 17u);
  EXPECT_EQ(std::vector<std::string>(lines.begin() + 10, lines.end()),
            (std::vector<std::string>{"3", "12", "MAIN BOARD", "65531", "SUPPORT", "300",
                                      "A CONFERENCE NAME FAR LONGER THAN 22 CHARACTERS"}));
  auto rec = [](int message, int position) {
    std::string r(5, '\0');
    uint32_t offset = 128 + 256 * message;
    for (int i = 0; i < 4; ++i) r[i] = static_cast<char>(offset >> (8 * i));
    r[4] = static_cast<char>(position);
    return r;
  };
  EXPECT_EQ(file("012.NDX"), rec(0, 0) + rec(1, 0) + rec(3, 0));
  EXPECT_EQ(file("65531.NDX"), rec(2, 1));
  EXPECT_EQ(file("300.NDX"), rec(4, 2));
}

TEST_F(CaptureTest, LongAndShortMessagesKeepWhatTheyHold) {
  Msg longMsg;
  longMsg.conference = "MAIN BOARD (5)";
  longMsg.body.clear();
  for (int i = 0; i < 400; ++i) longMsg.body.push_back("line " + std::to_string(i));
  // The second message is written out by hand because message() would add "(+)" to its conference
  // line, and that '(' would be taken for the conference's own. The third one ends after its To
  // line, with neither a conference line nor a body.
  std::string capture = kHeading + message(longMsg) + "\n" +
                        cols({{0, "Date: 01-15-90 (21:05)"}, {36, "Number: 8"}}) +
                        "\n  To: X\nFrom: Y\nSubj: Z\nConf: NO PARENTHESIS  \n\nBody\n\n" +
                        "Date: 01-15-90\n  To: JOHN DOE\n";
  ASSERT_EQ(convert(capture), 0);
  std::vector<Header> m = messages();
  ASSERT_EQ(m.size(), 3u);
  std::string body;
  for (const std::string& l : longMsg.body) body += l + "\xE3";
  EXPECT_EQ(m[0].body.substr(0, body.size()), body);
  // The size must be rounded up to whole blocks: 3490 bytes of text take 28 blocks, 3584 bytes.
  EXPECT_EQ(m[0].body.size(), (body.size() + 127) / 128 * 128);
  // A conference line without '(' gives the name as trimmed and the number 0.
  EXPECT_EQ(m[1].bytes[123], 0);
  // Cut short before its conference line: it stays in the current conference, fields empty.
  EXPECT_EQ(m[2].bytes.substr(21, 75), "JOHN DOE" + std::string(67, ' '));
  EXPECT_EQ(m[2].bytes[123], 0);
  EXPECT_EQ(m[2].body, "");
  std::vector<std::string> lines = control();
  EXPECT_EQ(std::vector<std::string>(lines.begin() + 10, lines.end()),
            (std::vector<std::string>{"2", "5", "MAIN BOARD", "0", "NO PARENTHESIS"}));
  EXPECT_EQ(file("005.NDX").size(), 5u);
  // Bytes 4 and 9 are the last bytes of the two records, the place of the conference in the list:
  // both messages belong to the second one.
  EXPECT_EQ(file("000.NDX").substr(4, 1) + file("000.NDX").substr(9, 1), "\x01\x01");
  EXPECT_EQ(file("PERSONAL.NDX").size(), 5u);
}

// A NUL byte ends the text of the line it stands in, as it ends the heading: nothing behind
// it reaches a header field, a flag, a body line or CONTROL.DAT, and the rest of its read
// (up to 79 bytes) is lost.
TEST_F(CaptureTest, NulEndsTheTextOfALine) {
  // Built by count, because a string made from the literal "\0" would end at once and be empty.
  const std::string nul(1, '\0');
  struct Case {
    size_t line;  // of the message, replaced by `text`
    std::string text;
    size_t at, width;  // header bytes to look at
    std::string want;
  } cases[] = {
      {0, "Date: 01-15-90 (21:05)              Number: 12" + nul + "34", 1, 7, "12     "},
      {0, "Date: 01-1" + nul + "5-90 (21:05)              Number: 12", 1, 20,
       std::string(7, ' ') + "01-1" + std::string(9, ' ')},
      {1, "  To: JOHN" + nul + " DOE", 21, 25, "JOHN" + std::string(21, ' ')},
      {2, "From: SAM" + nul + "                      Read: YES", 46, 25,
       "SAM" + std::string(22, ' ')},
      {2, "From: SAM" + nul + "                      Read: YES", 0, 1, "-"},
      {3, "Subj: HI" + nul + "                     Status: RECEIVER ONLY", 0, 1, "-"},
      {3, "Subj: HI" + nul + "                     Status: RECEIVER ONLY", 71, 25,
       "HI" + std::string(23, ' ')},
      {4, "Conf: SUP" + nul + "PORT (7)", 123, 1, nul},  // no '(' left: number 0
      {6, "Body" + nul + " hidden", 128, 6, "Body\xE3 "},
      // Of 102 characters, the first read takes 79.
      {6, "A" + nul + std::string(100, 'x'), 128, 26, "A\xE3" + std::string(23, 'x') + "\xE3"},
  };
  // The NUL hides the date as well as " BOARD", so the heading has no '-' to find and the board
  // name is "THE".
  std::string capture = "   THE" + nul + " BOARD         01-15-90\n\n\n";
  for (const Case& c : cases) {
    std::string m = message({});
    std::vector<std::string> lines;
    for (size_t at = 0, end; (end = m.find('\n', at)) != std::string::npos; at = end + 1)
      lines.push_back(m.substr(at, end - at));
    lines[c.line] = c.text;
    if (c.line == 6) lines.resize(7);
    for (const std::string& l : lines) capture += l + "\n";
    // The empty line that the next message's "Date:" needs in front of it.
    capture += "\n";
  }
  ASSERT_EQ(convert(capture), 0);
  std::vector<Header> m = messages();
  ASSERT_EQ(m.size(), std::size(cases));
  for (size_t i = 0; i < m.size(); ++i) {
    const Case& c = cases[i];
    // Header and body are joined so that an offset of 128 or more in a case reaches the body. In
    // the last case the first read takes the A, the NUL and 77 of the 100 x's, so 23 are left for
    // the next line.
    std::string bytes = m[i].bytes + m[i].body;
    EXPECT_EQ(bytes.substr(c.at, c.width), c.want) << i;
  }
  std::string control = file("CONTROL.DAT");
  EXPECT_EQ(control.find('\0'), std::string::npos);
  EXPECT_EQ(control.find("PORT"), std::string::npos);
  EXPECT_EQ(control.substr(0, 5), "THE\r\n");
}

// Lines are left in the input's buffer until they are written, and moved into their slots
// before a read that may refill it: across many refills, with messages of every length
// (some longer than the table's first slots), lines that end or are split at every place of
// the buffer, and lines with a lone CR, which the byte path reads, each body holds its lines.
TEST_F(CaptureTest, LinesHeldInTheInputBufferReadTheSameAcrossRefills) {
  uint32_t seed = 7;
  auto next = [&seed](uint32_t n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) % n;
  };
  std::string capture = kHeading;
  std::vector<std::string> bodies;
  for (int i = 0; i < 1500; ++i) {
    Msg m;
    m.number = std::to_string(i + 1);
    m.body.clear();
    std::string body;
    size_t lines = 1 + next(i % 50 == 0 ? 90 : 12);
    for (size_t j = 0; j < lines; ++j) {
      // The last line is short and not blank: trailing blank lines are dropped.
      bool last = j + 1 == lines;
      std::string text(next(last ? 20 : j % 9 == 0 ? 120 : 60), static_cast<char>('a' + j % 26));
      if (last) text.append("end");
      // A lone CR is dropped, by the byte path.
      std::string line = text;
      if (next(40) == 0) line.push_back('\r');
      m.body.push_back(line);
      // A line of 79 characters or more is read as 79 and the rest, down to an empty rest.
      for (size_t at = 0;; at += 79) {
        body += text.substr(at, 79) + "\xE3";
        if (text.size() - at < 79) break;
      }
    }
    body.resize((body.size() + 127) / 128 * 128, ' ');
    bodies.push_back(body);
    capture += message(m) + "\n";
  }
  ASSERT_GT(capture.size(), 8u * 64 * 1024);
  ASSERT_EQ(convert(capture), 0);
  std::vector<Header> m = messages();
  ASSERT_EQ(m.size(), bodies.size());
  for (size_t i = 0; i < m.size(); ++i) ASSERT_EQ(m[i].body, bodies[i]) << "message " << i;
}

// A message longer than the line table is handed over in pieces: with a table of a few
// lines every packet file comes out byte for byte as with the whole message held.
TEST_F(CaptureTest, MessagesLongerThanTheTableMakeTheSamePacket) {
  Msg longMsg, blankTail, shortMsg, other;
  longMsg.body.clear();
  for (int i = 0; i < 300; ++i) longMsg.body.push_back(i % 9 ? "line " + std::to_string(i) : "");
  // Twelve empty or blank lines behind the text, more than the smaller tables hold. How this tail
  // comes out must not depend on where the message was split.
  blankTail.body = {"text", "", "   ", "", "  ", "", "", "", "", "", "", "", ""};
  other.conference = "SUPPORT (5)";
  other.to = "JOHN DOE";
  other.body = longMsg.body;
  std::string capture = kHeading;
  for (const Msg* m : {&shortMsg, &longMsg, &blankTail, &other, &shortMsg})
    capture += message(*m) + "\n";
  // This one is closed by the finish after the read loop, the others by the "Date:" line that
  // follows them.
  capture += message(longMsg);  // the last message, ended by the end of the capture
  std::vector<std::string> names = {"MESSAGES.DAT", "000.NDX", "005.NDX", "PERSONAL.NDX",
                                    "CONTROL.DAT"};
  ASSERT_EQ(convert(capture), 0);
  std::vector<std::string> whole;
  for (const std::string& name : names) whole.push_back(file(name));
  // The run with default limits above is the measure. The sizes include 1, less than the six lines
  // that come before a body, and a few just above six, where the first piece has little room for
  // body lines.
  for (size_t lines : {1, 8, 9, 13, 100}) {
    ASSERT_EQ(convert(capture, {kMaxMessageBlocks, lines}), 0);
    for (size_t i = 0; i < names.size(); ++i)
      EXPECT_TRUE(file(names[i]) == whole[i]) << names[i] << " " << lines;
  }
  EXPECT_EQ(messages().size(), 6u);
}

// Each write of the conversion failed in turn, as on a full disk: the run ends with the
// status of the packet file whose write failed and says so, and an earlier packet beside the
// capture keeps its bytes.
TEST_F(CaptureTest, EachFailedWriteEndsTheRunWithItsFilesStatus) {
  // Two conferences, so that two index files are written and can fail.
  Msg other;
  other.conference = "GENERAL (2)";
  const std::string capture = kHeading + message({}) + message(other);
  ASSERT_EQ(convert(capture), 0);
  // The count of an undisturbed run gives the range for the loop: the same capture makes the same
  // writes, so failing write 1, 2 and so on reaches each of them.
  const uint64_t writes = files.writes();
  ASSERT_GE(writes, 4u);  // MESSAGES.DAT, two index files and CONTROL.DAT at the least
  std::set<int> statuses;
  for (uint64_t k = 1; k <= writes; ++k) {
    files.clear();
    files.put("C:\\MAIL\\MYBOARD.QWK", "earlier packet");
    files.failWrite(k);
    // The screen still holds the messages of earlier rounds, so the search below starts behind
    // this text; otherwise an old error message would satisfy it.
    std::string before = shown();
    int status = convert(capture);
    statuses.insert(status);
    EXPECT_TRUE(status >= 6 && status <= 8) << k << ": " << status;
    EXPECT_NE(shown().find("Error writing the file ", before.size()), std::string::npos) << k;
    EXPECT_EQ(files.bytes("C:\\MAIL\\MYBOARD.QWK"), "earlier packet") << k;
  }
  // The check inside the loop only bounds the status; this one proves that each of the three was
  // met at least once.
  EXPECT_EQ(statuses, (std::set<int>{6, 7, 8}));
}

}  // namespace
