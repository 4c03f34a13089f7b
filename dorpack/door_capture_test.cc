#include "dorpack/door_capture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "host/fs.h"
#include "testing/captured_screen.h"
#include "testing/memory_file_system.h"
#include "testing/support.h"

namespace {

const ScreenInfo kInfo = {"DORPACK 1.01", "Number of messages processed:", 31};
const std::string kUser = "JOHN DOE                 ";  // padded to 25, as the frame holds it

/// One message as MESSAGES.DAT holds it.
struct Message {
  std::string header;
  std::vector<std::string> body;  // lines between the 0xE3 marks
  std::string rawBody;

  std::string number() const { return header.substr(1, 7); }
  std::string date() const { return header.substr(8, 8); }
  std::string time() const { return header.substr(16, 5); }
  std::string to() const { return header.substr(21, 25); }
  std::string from() const { return header.substr(46, 25); }
  std::string subject() const { return header.substr(71, 25); }
  std::string reference() const { return header.substr(108, 7); }
  char status() const { return header[0]; }
  unsigned conference() const { return static_cast<unsigned char>(header[123]); }
};

/// The packet files that one conversion left in its directory.
struct Packet {
  int status = 0;  // RunFailure status, 0 when the conversion returned
  std::string screen;
  std::vector<std::string> names;
  std::shared_ptr<kit_testing::MemoryFileSystem> files;
  std::vector<Message> messages;
  std::vector<std::string> control;  // CONTROL.DAT lines

  std::string file(const std::string& name) const { return files->bytes(name); }
};

std::string padTo(std::string text, size_t width) {
  text.resize(std::max(width, text.size()), ' ');
  return text;
}

/// A text field of the header, as the writer pads it.
std::string f(std::string text, size_t width) {
  return padTo(std::move(text), width);
}

std::vector<std::string> split(const std::string& text, const std::string& sep) {
  std::vector<std::string> parts;
  size_t at = 0;
  for (size_t next; (next = text.find(sep, at)) != std::string::npos; at = next + sep.size())
    parts.push_back(text.substr(at, next - at));
  parts.push_back(text.substr(at));
  return parts;
}

std::vector<Message> parseMessages(const std::string& dat) {
  std::vector<Message> out;
  for (size_t at = 128; at + 128 <= dat.size();) {
    Message m;
    m.header = dat.substr(at, 128);
    int blocks = std::atoi(m.header.substr(116, 6).c_str());
    m.rawBody = dat.substr(at + 128, (blocks - 1) * 128);
    if (!m.rawBody.empty()) {
      m.body = split(m.rawBody, "\xE3");
      m.body.pop_back();  // the padding behind the last mark
    }
    out.push_back(m);
    at += blocks * 128;
  }
  return out;
}

Packet convert(const std::string& capture, const PacketLimits& limits = PacketLimits()) {
  Packet p;
  p.files = std::make_shared<kit_testing::MemoryFileSystem>();
  kit_testing::CapturedScreen out(kInfo);
  kit_testing::MemoryBytes bytes(capture);
  host::InFile in;
  in.open(bytes, host::FileMode::Raw);
  try {
    convertDoorCapture(in, "MYDOOR", kUser.c_str(), out.screen, *p.files, limits);
  } catch (const RunFailure& failure) {
    p.status = failure.status;
  }
  p.screen = out.shown();
  p.names = p.files->listFiles();
  std::sort(p.names.begin(), p.names.end());
  p.messages = parseMessages(p.file("MESSAGES.DAT"));
  p.control = split(p.file("CONTROL.DAT"), "\r\n");
  return p;
}

/// Lines joined with CR LF after each.
std::string lines(std::initializer_list<std::string> list) {
  std::string text;
  for (const std::string& l : list) text += l + "\r\n";
  return text;
}

const std::string kOpening =
    lines({"Mail for JOHN DOE", "Date: 01-15-93  10:30pm", "Board: The Test Board", "----"});
const std::string kClose = "\xFF\r\n";

/// The five header lines of a message in the door's layout.
std::string head(const std::string& number = "1234", const std::string& to = "SYSOP",
                 const std::string& from = "JOHN DOE", const std::string& subject = "Test",
                 const std::string& refer = "", bool read = false, bool priv = false) {
  return lines({padTo("Date: 01-15-93 (10:30)", 36) + "Number: " + number,
                padTo("  To: " + to, 37) + (refer.empty() ? "" : "Refer: " + refer),
                padTo("From: " + from, 38) + (read ? "Read: YES" : "Read: NO"),
                padTo("Subj: " + subject, 36) + (priv ? "Status: RECEIVER ONLY" : "Status: PUBLIC"),
                std::string(48, '-')});
}

std::string area(const std::string& name) {
  return lines({"** Mail Area: " + name, "(passed over)"});
}

TEST(DoorCapture, OpeningLinesGiveBoardNameAndDateByTheColonRule) {
  struct Case {
    std::string line;
    std::string value;
  } cases[] = {
      {"Date: 01-15-93", "01-15-93"},
      {"Date:X01-15-93", "01-15-93"},  // the one character after the colon is dropped
      {"A:bc:d", "c:d"},               // the first colon counts
      {"No colon at all", ""},
      {"Ends:", ""},
      {"Ends: ", ""},
      {"Date: " + std::string(30, '9'), std::string(21, '9')},  // room for 21
  };
  for (const Case& c : cases) {
    Packet p = convert(lines({"x", c.line, "Board: " + c.line, "y"}) + area("A"));
    ASSERT_EQ(p.status, 0);
    ASSERT_GE(p.control.size(), 7u);
    EXPECT_EQ(p.control[5], c.value) << c.line;
    EXPECT_EQ(p.control[0], c.line) << c.line;
  }
  // A capture of two lines: the date is taken, the board name stays empty.
  Packet shortOne = convert(lines({"x", "Date: 02-02-93"}));
  EXPECT_EQ(shortOne.status, 0);
  EXPECT_EQ(shortOne.control[0], "");
  EXPECT_EQ(shortOne.control[5], "02-02-93");
  EXPECT_EQ(shortOne.control[4], "00000,MYDOOR");
  EXPECT_EQ(shortOne.control[6], kUser);
}

TEST(DoorCapture, MessageFieldsComeFromTheirColumns) {
  Packet p = convert(kOpening + area("Main Board") +
                     head("1234", "SYSOP", "JOHN DOE", "Test", "1200", true, false) + "Hi\r\n" +
                     kClose + head("7", "ALL", "ME", "S", "", false, true) + kClose +
                     head("8", "A", "B", "C", "", true, true) + kClose + head("9") + kClose);
  ASSERT_EQ(p.messages.size(), 4u);
  const Message& m = p.messages[0];
  EXPECT_EQ(m.number(), "1234   ");
  EXPECT_EQ(m.date(), "01-15-93");
  EXPECT_EQ(m.time(), "10:30");
  EXPECT_EQ(m.to(), f("SYSOP", 25));
  EXPECT_EQ(m.from(), f("JOHN DOE", 25));
  EXPECT_EQ(m.subject(), f("Test", 25));
  EXPECT_EQ(m.reference(), "1200   ");
  EXPECT_EQ(m.body, std::vector<std::string>{"Hi"});
  EXPECT_EQ(m.status(), ' ');              // read
  EXPECT_EQ(p.messages[1].status(), '*');  // private
  EXPECT_EQ(p.messages[1].reference(), "       ");
  EXPECT_EQ(p.messages[2].status(), '+');
  EXPECT_EQ(p.messages[3].status(), '-');
  EXPECT_EQ(p.messages[3].number(), "9      ");
}

TEST(DoorCapture, FieldStops) {
  struct Case {
    std::string first, second;
    std::string number, date, to, reference;
  } cases[] = {
      // "(Echo)" at column 50 ends the number field there: six characters.
      {padTo("Date: 01-15-93 (10:30)", 44) + "1234  (Echo)", "  To: SYSOP", "1234   ", "01-15-93",
       f("SYSOP", 25), "       "},
      // "(Echo)" at column 30: the number field begins behind it and is taken as the line holds it.
      {padTo(padTo("Date: 01-15-93 (10:30)", 30) + "(Echo)", 36) + "Number: 1234567", "  To: SYSOP",
       "1234567", "01-15-93", f("SYSOP", 25), "       "},
      // "(Echo)" inside the date: the date ends there, the time field begins behind it.
      {"Date: 01-1(Echo)0:30", "  To: SYSOP", "       ", "01-1    ", f("SYSOP", 25), "       "},
      // A line ending inside a field; a line 2 of 15 characters.
      {"Date: 01-1", "  To: SYSOP ABC", "       ", "01-1    ", f("SYSOP ABC", 25), "       "},
      // Digits at columns 44-50 without "Refer:", or with the mark in other letter case.
      {"Date: x", padTo("  To: SYSOP", 44) + "9876543", "       ", "x       ", f("SYSOP", 25),
       "       "},
      {"Date: x", padTo("  To: SYSOP refer:", 44) + "9876543", "       ", "x       ",
       f("SYSOP refer:", 25), "       "},
      {"Date: x", padTo("  To: SYSOP Refer:", 44) + "9876543", "       ", "x       ",
       f("SYSOP Refer:", 25), "9876543"},
      // The fields take columns 6-30 unchanged, blanks included, and stop at column 30.
      {"Date: x", "  To:   " + std::string(30, 'N'), "       ", "x       ",
       "  " + std::string(23, 'N'), "       "},
  };
  for (const Case& c : cases) {
    Packet p = convert(kOpening + area("A") +
                       lines({c.first, c.second, "From: B", "Subj: C", "-"}) + kClose);
    ASSERT_EQ(p.messages.size(), 1u) << c.first;
    const Message& m = p.messages[0];
    EXPECT_EQ(m.number(), c.number) << c.first;
    EXPECT_EQ(m.date(), c.date) << c.first;
    EXPECT_EQ(m.to(), c.to) << c.second;
    EXPECT_EQ(m.reference(), c.reference) << c.second;
  }
}

TEST(DoorCapture, RawLinesAreSplitByTheLineSize) {
  std::string l78(78, 'a'), l79(79, 'b'), l100 = std::string(79, 'c') + std::string(21, 'd');
  Packet p = convert(kOpening + area("A") + head() + l78 + "\r\n" + l79 + "\r\n" + l100 + "\r\n" +
                     "before\rlost\r\n" + "lone\nlf\r\n" + "\x1A\r\n" + kClose);
  ASSERT_EQ(p.messages.size(), 1u);
  std::vector<std::string> body = {
      l78, "", l79, "", std::string(79, 'c'), std::string(21, 'd'), "before", "lone", "lf", "\x1A"};
  EXPECT_EQ(p.messages[0].body, body);
}

// Lines are scanned in place while a whole read stands in the 64 KiB input buffer and read
// piecewise across its edge: every split of the line kinds and marks reads the same.
TEST(DoorCapture, LinesAcrossTheInputBufferEdgeReadTheSame) {
  const std::string tricky = std::string(79, 'b') + "\r\n" + std::string(78, 'c') + "\r\n" +
                             "a*b\rlost\r\n" + std::string("nul\0after\r\n", 11) + "lone\nlf\r\n" +
                             "** Messages Captured: 1\r\n" + "cut\r** Mail Area: Not\r\n";
  const std::vector<std::string> body = {
      std::string(79, 'b'),      "",   std::string(78, 'c'), "", "a*b", "nul", "lone", "lf",
      "** Messages Captured: 1", "cut"};
  const std::string tail = area("B") + head("2") + tricky + kClose +
                           " ** Messages Captured: 2\r\n" + head("3") + "never\r\n" + kClose;
  const std::string start = kOpening + area("A") + head("1");
  constexpr size_t kEdge = 64 * 1024;
  for (size_t shift = 1; shift <= tail.size(); ++shift) {
    // Filler lines of the first message bring the tail to `shift` bytes before the edge.
    std::string capture = start;
    size_t fill = kEdge - shift - start.size() - kClose.size();
    while (fill > 0) {
      size_t n = std::min<size_t>(fill, 62);
      if (fill - n == 1) --n;  // no one-byte line is left over
      capture += std::string(n - 2, 'f') + "\r\n";
      fill -= n;
    }
    capture += kClose + tail;
    ASSERT_EQ(capture.size(), kEdge - shift + tail.size());
    Packet p = convert(capture);
    ASSERT_EQ(p.messages.size(), 2u) << shift;
    EXPECT_EQ(p.messages[1].conference(), 1u) << shift;
    EXPECT_EQ(p.messages[1].number(), "2      ") << shift;
    EXPECT_EQ(p.messages[1].body, body) << shift;
  }
}

TEST(DoorCapture, LineKindsAreTestedInOrder) {
  Packet p =
      convert(kOpening +
              // An area line beginning with 0xFF and holding the end mark is still an area line,
              // and the line after it is passed over even when it is a closing line.
              lines({"\xFF** Mail Area: First ** Messages Captured: 3", "\xFF"}) +
              // The end mark at the first character is a message line.
              head() + "** Messages Captured: 2\r\n" + kClose +
              // An area line in the middle of a message drops the lines gathered so far; the line
              // passed over is an area line itself.
              head("55") + "dropped\r\n" +
              lines({"** Mail Area: Second", "** Mail Area: Ignored"}) + head("66") + kClose +
              lines({"** Mail Area: Third", " ** Messages Captured: 9"}) + head("77") + kClose +
              // The end mark after the first byte ends the reading: the unclosed message is lost.
              head("88") + "\xFF ** Messages Captured: 4\r\n" + head("99") + kClose);
  ASSERT_EQ(p.status, 0);
  ASSERT_EQ(p.messages.size(), 3u);
  EXPECT_EQ(p.messages[0].body, std::vector<std::string>{"** Messages Captured: 2"});
  EXPECT_EQ(p.messages[0].conference(), 0u);
  EXPECT_EQ(p.messages[1].number(), "66     ");
  EXPECT_EQ(p.messages[1].conference(), 1u);
  EXPECT_EQ(p.messages[2].number(), "77     ");
  EXPECT_EQ(p.messages[2].conference(), 2u);
  ASSERT_GE(p.control.size(), 17u);
  EXPECT_EQ(p.control[10], "3");
  EXPECT_EQ(p.control[11], "0");
  EXPECT_EQ(p.control[12], "First ** Messages Cap");  // cut to 21
  EXPECT_EQ(p.control[14], "Second");
  EXPECT_EQ(p.control[16], "Third");
}

TEST(DoorCapture, ShortAndEmptyMessagesAreHandedOver) {
  Packet p = convert(kOpening + area("A") + kClose + kClose + head() + kClose + head() +
                     lines({"A", "", "  ", ""}) + kClose + head("1") + "unclosed\r\n");
  ASSERT_EQ(p.messages.size(), 4u);
  // Two closing lines in a row: a message with no lines at all.
  const Message& empty = p.messages[1];
  EXPECT_EQ(empty.header.substr(1, 95), std::string(95, ' '));
  EXPECT_EQ(empty.status(), '-');
  EXPECT_EQ(empty.header.substr(116, 6), "     1");
  // Exactly five lines: no body.
  EXPECT_TRUE(p.messages[2].rawBody.empty());
  // Empty lines, blanks and trailing empty lines are kept.
  EXPECT_EQ(p.messages[3].body, (std::vector<std::string>{"A", "", "  ", ""}));
  EXPECT_EQ(p.messages[3].rawBody, "A\xE3\xE3  \xE3\xE3" + std::string(121, ' '));
}

TEST(DoorCapture, ConferencesAreNumberedByPosition) {
  std::string name27 = "Twenty-seven characters ok";
  name27 += "!";
  Packet p = convert(kOpening + area("Main Board") + area("Empty") + area(name27) + head() +
                     kClose + head() + kClose);
  ASSERT_EQ(p.messages.size(), 2u);
  EXPECT_EQ(p.messages[0].conference(), 2u);
  // Index files by position; the conferences without messages get empty ones.
  EXPECT_EQ(p.file("000.NDX"), "");
  EXPECT_EQ(p.file("001.NDX"), "");
  std::string ndx = p.file("002.NDX");
  EXPECT_EQ(ndx, std::string("\x80\0\0\0\x02", 5) + std::string("\0\1\0\0\x02", 5));
  EXPECT_EQ(p.control[16], name27.substr(0, 21));
  EXPECT_EQ(p.control.back(), "");  // CR LF after the last name, nothing more
  EXPECT_EQ(p.control.size(), 18u);
}

TEST(DoorCapture, AreaLinesWithoutMessagesGiveAnEmptyPacket) {
  Packet p = convert(kOpening + area("A") + area("B"));
  EXPECT_EQ(p.status, 0);
  EXPECT_EQ(p.file("MESSAGES.DAT").size(), 128u);
  EXPECT_EQ(p.file("MESSAGES.DAT").substr(0, 31), "Mail packet produced by DORPACK");
  EXPECT_EQ(p.names,
            (std::vector<std::string>{"000.NDX", "001.NDX", "CONTROL.DAT", "MESSAGES.DAT"}));
}

TEST(DoorCapture, PersonalMessagesAreIndexed) {
  Packet p = convert(kOpening + area("A") + head("1", "john doe") + kClose +
                     head("2", "JOHN DOES") + kClose);
  EXPECT_EQ(p.file("PERSONAL.NDX"), std::string("\x80\0\0\0\0", 5));
}

TEST(DoorCapture, EveryIndexRecordIsKeptBeyond200) {
  std::string capture = kOpening + area("A");
  for (int n = 0; n < 450; ++n) capture += head(std::to_string(n), "JOHN DOE") + "Hi\r\n" + kClose;
  Packet p = convert(capture);
  ASSERT_EQ(p.messages.size(), 450u);
  std::string ndx = p.file("000.NDX");
  ASSERT_EQ(ndx.size(), 450u * 5);
  EXPECT_EQ(p.file("PERSONAL.NDX"), ndx);
  // Each message takes a header block and one body block: the last is at 128 + 449 * 256.
  EXPECT_EQ(ndx.substr(449 * 5, 5), std::string("\x80\xC1\x01\0\0", 5));
}

TEST(DoorCapture, MessagesBeforeTheFirstAreaGetAConferenceOfTheirOwn) {
  Packet p = convert(kOpening + head("1") + kClose + area("Support") + head("2") + kClose);
  ASSERT_EQ(p.messages.size(), 2u);
  EXPECT_EQ(p.messages[0].conference(), 0u);
  EXPECT_EQ(p.messages[1].conference(), 1u);
  EXPECT_EQ(std::vector<std::string>(p.control.begin() + 10, p.control.end()),
            (std::vector<std::string>{"2", "0", "Main Board", "1", "Support", ""}));
  // No such conference when nothing stands before the first area line.
  Packet q = convert(kOpening + "stray line\r\n" + area("Support") + head("2") + kClose);
  EXPECT_EQ(q.control[10], "1");
  EXPECT_EQ(q.messages[0].conference(), 0u);
}

TEST(DoorCapture, LongMessagesKeepEveryLine) {
  std::string capture = kOpening + area("A") + head("1", "LONG");
  std::vector<std::string> body;
  for (int n = 0; n < 1000; ++n) {
    body.push_back("line " + std::to_string(n) + std::string(n % 79, 'x').substr(0, 60));
    capture += body.back() + "\r\n";
  }
  capture += kClose + head("2", "SHORT") + "after\r\n" + kClose;
  Packet p = convert(capture);
  ASSERT_EQ(p.messages.size(), 2u);
  EXPECT_EQ(p.messages[0].to(), f("LONG", 25));
  ASSERT_EQ(p.messages[0].body.size(), body.size());
  for (size_t n = 0; n < body.size(); ++n) ASSERT_EQ(p.messages[0].body[n], body[n]) << n;
  EXPECT_EQ(p.messages[1].to(), f("SHORT", 25));
  EXPECT_EQ(p.messages[1].body, std::vector<std::string>{"after"});
}

// Lines are left in the capture's buffer until they are written, and moved into their slots
// before a read that may refill it: across many refills, with messages of every length (some
// longer than the table's first slots) and lines that end at every place of the buffer, each
// body holds its lines.
TEST(DoorCapture, LinesHeldInTheInputBufferReadTheSameAcrossRefills) {
  uint32_t seed = 11;
  auto next = [&seed](uint32_t n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) % n;
  };
  std::string capture = kOpening + area("A");
  std::vector<std::vector<std::string>> bodies;
  for (int i = 0; i < 1500; ++i) {
    capture += head(std::to_string(i + 1));
    std::vector<std::string> body;
    size_t count = 1 + next(i % 50 == 0 ? 90 : 12);
    for (size_t j = 0; j < count; ++j) {
      // Up to 77 characters: with its CR LF, one read takes the line whole.
      body.push_back(std::string(next(78), static_cast<char>('a' + (i + j) % 26)));
      capture += body.back() + "\r\n";
    }
    bodies.push_back(body);
    capture += kClose;
  }
  ASSERT_GT(capture.size(), 8u * 64 * 1024);
  Packet p = convert(capture);
  ASSERT_EQ(p.messages.size(), bodies.size());
  for (size_t i = 0; i < bodies.size(); ++i) ASSERT_EQ(p.messages[i].body, bodies[i]) << i;
}

// A message longer than the packet file's buffer is written in pieces rather than in place;
// lines of every length around it keep their bytes.
TEST(DoorCapture, MessageLongerThanTheFileBufferKeepsEveryLine) {
  std::string capture = kOpening + area("A") + head("1", "LONG");
  std::vector<std::string> body;
  for (int n = 0; n < 2000; ++n) {  // about 79000 bytes
    body.push_back(std::string(n % 78, static_cast<char>('a' + n % 26)));
    capture += body.back() + "\r\n";
  }
  capture += kClose + head("2", "SHORT") + "after\r\n" + kClose;
  Packet p = convert(capture);
  ASSERT_EQ(p.messages.size(), 2u);
  ASSERT_EQ(p.messages[0].body.size(), body.size());
  for (size_t n = 0; n < body.size(); ++n) ASSERT_EQ(p.messages[0].body[n], body[n]) << n;
  EXPECT_EQ(p.messages[1].body, std::vector<std::string>{"after"});
}

// A message longer than the line table is handed over in pieces, and taken back when no
// closing line comes: with a table of a few lines every packet file comes out byte for byte
// as with the whole message held.
TEST(DoorCapture, MessagesLongerThanTheTableMakeTheSamePacket) {
  std::string longBody;
  for (int n = 0; n < 300; ++n) longBody += (n % 7 ? "line " + std::to_string(n) : "") + "\r\n";
  std::string start = kOpening + head("1") + longBody + kClose +  // before any area
                      area("A") + head("2", "JOHN DOE") + longBody + kClose + head("3") + longBody +
                      area("B") +  // unclosed: dropped at the area line
                      head("4") + "short\r\n" + kClose + head("5", "JOHN DOE") + longBody + kClose +
                      head("6") + longBody;  // unclosed at the end line or file
  for (const std::string& capture :
       {start + " ** Messages Captured: 9\r\n" + head("7") + kClose, start}) {
    Packet whole = convert(capture);
    ASSERT_EQ(whole.status, 0);
    ASSERT_EQ(whole.messages.size(), 4u);
    for (size_t lines : {1, 8, 9, 50}) {
      Packet pieces = convert(capture, {kMaxMessageBlocks, lines});
      ASSERT_EQ(pieces.names, whole.names);
      for (const std::string& name : whole.names)
        EXPECT_TRUE(pieces.file(name) == whole.file(name)) << name << " " << lines;
    }
  }
}

TEST(DoorCapture, MoreThan256AreasAreRefused) {
  std::string areas;
  for (int n = 0; n < 256; ++n) areas += area("Area " + std::to_string(n));
  Packet full = convert(kOpening + areas + head() + kClose);
  EXPECT_EQ(full.status, 0);
  EXPECT_EQ(full.messages[0].conference(), 255u);
  EXPECT_EQ(full.control[10], "256");

  Packet over = convert(kOpening + areas + area("One too many") + head() + kClose);
  EXPECT_EQ(over.status, 10);
  EXPECT_NE(over.screen.find("File MYDOOR.TXT holds more than 256 mail areas\n"),
            std::string::npos);
  EXPECT_TRUE(over.messages.empty());
  // A conference of its own for early messages counts toward the limit.
  Packet early = convert(kOpening + head() + kClose + areas);
  EXPECT_EQ(early.status, 10);
}

}  // namespace
