/*
 * Drives the packet writer through whole packets and compares the bytes it leaves behind with
 * expectations worked out by hand or from a second run. A packet is opened, given a conference and
 * messages, and closed; the files are read after that, because closePacket writes the last index
 * files and CONTROL.DAT. Offsets are counted in blocks of 128 bytes: block 0 opens MESSAGES.DAT,
 * so the first header stands at byte 128. Most of the tests keep their files in memory, while the
 * disk comparison and the failure cases work on the real file system in a scratch directory.
 */
#include "packet/packet_writer.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "testing/captured_screen.h"
#include "testing/memory_file_system.h"
#include "testing/packet_profiles.h"
#include "testing/scoped.h"
#include "testing/support.h"

namespace {

using kit_testing::TempDir;

using kit_testing::kBoardProfile;
using kit_testing::kDoorProfile;

const ScreenInfo kInfo = {"PACKER 1.0", "Number of messages processed:", 31};

// A message with its own storage for the body lines the fields point to.
struct Message {
  // By default the message has no body lines, so it takes up exactly one block, its header. Many
  // of the offsets below count on that.
  explicit Message(std::string to = "ALL", std::vector<std::string> body = {})
      : to(std::move(to)), lines(std::move(body)) {}
  std::string to;
  std::vector<std::string> lines;
  std::vector<std::string_view> views;
  MessageFields fields;

  // Rebuilds the views at each call, because they point into `lines` and `to` of this very object.
  // The result, and a copy of it, is good only while the Message stays where it is and unchanged.
  // Tests that need other flags or texts copy the fields and change the copy.
  const MessageFields& get() {
    views.assign(lines.begin(), lines.end());
    fields.numberText = "1234";
    fields.dateText = "01-15-90";
    fields.timeText = "21:05";
    fields.toText = to;
    fields.fromText = "SAM SENDER";
    fields.subjectText = "HELLO";
    fields.bodyLines = views.data();
    fields.bodyLineCount = views.size();
    return fields;
  }
};

// Runs the writer on files in memory, with the screen written to a memory stream.
class WriterTest : public ::testing::Test {
 protected:
  std::string shown() { return out_.shown(); }
  std::string file(const std::string& name) { return files.bytes(name); }
  bool exists(const std::string& name) { return files.find(name) != nullptr; }

  kit_testing::MemoryFileSystem files;
  // Must stay declared before `screen`: members are initialised in the order of declaration, and
  // the reference binds to a part of this object.
  kit_testing::CapturedScreen out_{kInfo};
  Screen& screen = out_.screen;
};

// Builds the five bytes expected for one index record: the header's byte offset in MESSAGES.DAT,
// low byte first, then the conference's position in the packet. Offset 384 is 0x180, so
// record(384, 2) gives 80 01 00 00 02. The last byte is the position, not the board's conference
// number.
std::string record(uint32_t offset, unsigned char position) {
  std::string r(5, '\0');
  for (int i = 0; i < 4; ++i) r[i] = static_cast<char>(offset >> (8 * i));
  r[4] = static_cast<char>(position);
  return r;
}

// Also cuts: a text longer than `width` loses its end, as in a fixed-width header field.
std::string pad(std::string s, size_t width, char with = ' ') {
  s.resize(width, with);
  return s;
}

// Walks the four combinations of private and read through one packet and checks the headers byte
// for byte. Conference number 300 does not fit a byte, which shows where the number is cut and
// where it is kept whole.
TEST_F(WriterTest, HeaderBytesAndStatusTable) {
  struct Case {
    bool isPrivate, isRead;
    char status;
  } cases[] = {{false, false, '-'}, {false, true, ' '}, {true, false, '*'}, {true, true, '+'}};
  PacketWriter w(kBoardProfile, "JOHN DOE", screen, files);
  w.openPacket();
  w.startConference("MAIN BOARD", 300);
  for (const Case& c : cases) {
    Message m;
    MessageFields f = m.get();
    f.referenceText = "1200";
    f.subjectText = "A SUBJECT LONGER THAN TWENTY-FIVE CHARACTERS";
    f.isPrivate = c.isPrivate;
    f.isRead = c.isRead;
    w.addMessage(f);
  }
  w.closePacket("BOARD", "01-15-90", "MYBOARD");

  std::string dat = file("MESSAGES.DAT");
  // Block 0 and four headers: messages without body lines add no body block.
  ASSERT_EQ(dat.size(), 5u * 128);
  std::string producer = kit_testing::kTestProducer;
  EXPECT_EQ(dat.substr(0, producer.size()), producer);
  EXPECT_EQ(dat[127], '\0');
  // The fields fill bytes 0 to 127 without gaps: the to, from and subject texts start at 21, 46
  // and 71, the reference at 108, the block count at 116 and the conference byte at 123. That byte
  // is 0x2C, since 300 less 256 is 44. The subject is cut to 25 characters.
  std::string expected = std::string(1, '?') + pad("1234", 7) + "01-15-9021:05" + pad("ALL", 25) +
                         pad("SAM SENDER", 25) + "A SUBJECT LONGER THAN TWE" +
                         std::string(12, ' ') + pad("1200", 7) + " " + "     1" + "\xE1" + "\x2C" +
                         "    ";
  ASSERT_EQ(expected.size(), 128u);
  for (size_t i = 0; i < 4; ++i) {
    // The four headers differ in the status byte alone, so one expected header serves them all.
    expected[0] = cases[i].status;
    EXPECT_EQ(dat.substr(128 * (i + 1), 128), expected) << i;
  }
  // The file name carries the full number 300, whereas the records hold position 0, this being the
  // first conference of the packet.
  EXPECT_EQ(file("300.NDX"), record(128, 0) + record(256, 0) + record(384, 0) + record(512, 0));
}

// Covers the line end byte 0xE3, the trimming that the two profiles do differently, and the
// rounding up to whole blocks. Lines of 79 and 47 characters with their line ends make 128 bytes,
// one full block and a count of 2 with the header; one more character makes 129 bytes, two body
// blocks and a count of 3.
TEST_F(WriterTest, BodyEncodingPaddingAndBlockCounts) {
  struct Case {
    const PacketProfile* profile;
    std::vector<std::string> lines;
    std::string body;
    const char* blocks;
  } cases[] = {
      {&kBoardProfile, {}, "", "     1"},
      {&kBoardProfile, {"", "   ", ""}, "", "     1"},
      {&kBoardProfile,
       {std::string(79, 'x'), std::string(47, 'y')},
       std::string(79, 'x') + "\xE3" + std::string(47, 'y') + "\xE3",
       "     2"},
      {&kBoardProfile,
       {std::string(79, 'x'), std::string(48, 'y')},
       std::string(79, 'x') + "\xE3" + std::string(48, 'y') + "\xE3" + std::string(127, ' '),
       "     3"},
      {&kBoardProfile, {"A", "", "  "}, "A\xE3" + std::string(126, ' '), "     2"},
      {&kDoorProfile, {"A", "", "  "}, "A\xE3\xE3  \xE3" + std::string(122, ' '), "     2"},
      // Only the last kept line is trimmed; the lines before it keep their trailing blanks.
      {&kBoardProfile,
       {"A  ", "B \t", ""},
       "A  \xE3"
       "B\xE3" +
           std::string(122, ' '),
       "     2"},
      {&kDoorProfile, {"B \t"}, "B \t\xE3" + std::string(124, ' '), "     2"},
  };
  for (const Case& c : cases) {
    PacketWriter w(*c.profile, "JOHN DOE", screen, files);
    w.openPacket();
    w.startConference("MAIN", 1);
    Message m("ALL", c.lines);
    w.addMessage(m.get());
    // A second message shows that the padding ends exactly on a block boundary: a wrong length
    // would shift its header and its index record.
    Message next;
    w.addMessage(next.get());
    w.closePacket("BOARD", "01-15-90", "MYBOARD");
    std::string dat = file("MESSAGES.DAT");
    // Block 0, the first header, the padded body and the second header.
    ASSERT_EQ(dat.size(), 128 + 128 + c.body.size() + 128) << c.body;
    EXPECT_EQ(dat.substr(116 + 128, 6), c.blocks);
    EXPECT_EQ(dat.substr(256, c.body.size()), c.body);
    // The next message's header follows the padded body at once.
    EXPECT_EQ(dat.substr(256 + c.body.size() + 1, 4), "1234");
    // The door profile names the file from position 0, the board profile from the number 1 given
    // to startConference.
    EXPECT_EQ(file(c.profile == &kDoorProfile ? "000.NDX" : "001.NDX"),
              record(128, 0) + record(256 + c.body.size(), 0));
  }
}

// The header byte and the index file's name come from the board's number, but the index record's
// last byte comes from the position. SUPPORT is number 5 at position 1, so 005.NDX holds records
// that end in 1.
TEST_F(WriterTest, BoardNumbersNameIndexFilesAndHeaderBytes) {
  PacketWriter w(kBoardProfile, "JOHN DOE", screen, files);
  w.openPacket();
  w.startConference("MAIN BOARD", 0);
  Message big("ALL", std::vector<std::string>(3, std::string(79, 'b')));
  w.addMessage(big.get());  // 3 * 80 bytes: 2 body blocks
  w.startConference("SUPPORT", 5);
  Message m;
  w.addMessage(m.get());
  w.addMessage(m.get());
  w.closePacket("BOARD", "01-15-90", "MYBOARD");

  std::string dat = file("MESSAGES.DAT");
  EXPECT_EQ(dat[128 + 123], '\0');
  // The first message takes three blocks, header included, after block 0, which puts the second
  // header at block 4.
  EXPECT_EQ(dat[128 * 4 + 123], '\x05');
  EXPECT_EQ(dat[128 * 4 + 124], ' ');
  EXPECT_EQ(file("000.NDX"), record(128, 0));
  EXPECT_EQ(file("005.NDX"), record(128 * 4, 1) + record(128 * 5, 1));
  // No message is addressed to the user, and then the file is not created at all, unlike the index
  // file of an empty conference.
  EXPECT_FALSE(exists("PERSONAL.NDX"));
  EXPECT_EQ(shown(), "");  // the banner is the converter's; a plain console shows the count late
  EXPECT_EQ(screen.count, 3);
}

// With numbering by position the numbers 40 to 42 leave no trace: header byte, file names and
// CONTROL.DAT use 0 to 2. Conferences without messages still get an index file, of zero length.
TEST_F(WriterTest, DoorNumbersByPositionCutsNamesAndWritesEmptyIndexFiles) {
  PacketWriter w(kDoorProfile, "JOHN DOE", screen, files);
  w.openPacket();
  w.startConference("FIRST", 40);
  w.startConference("A CONFERENCE NAME OF 27 CHR", 41);
  w.startConference("THIRD", 42);
  Message m;
  w.addMessage(m.get());
  w.closePacket("BOARD", "01-15-90", "DOOR");

  EXPECT_EQ(file("MESSAGES.DAT")[128 + 123], '\x02');
  EXPECT_EQ(file("000.NDX"), "");
  EXPECT_EQ(file("001.NDX"), "");
  EXPECT_EQ(file("002.NDX"), record(128, 2));
  EXPECT_FALSE(exists("040.NDX"));
  std::string control = file("CONTROL.DAT");
  // The name is cut by width alone, so the blank at the cut stays in CONTROL.DAT.
  EXPECT_NE(control.find("\r\n3\r\n0\r\nFIRST\r\n1\r\nA CONFERENCE NAME OF \r\n2\r\nTHIRD\r\n"),
            std::string::npos)
      << control;
}

// The to text is cut or padded to 25 characters before the comparison. That is why text behind the
// 25th character does no harm, while a longer or shorter name within the field, such as JOHN DOES
// or JOHN, does not match.
TEST_F(WriterTest, PersonalTestComparesTwentyFiveCharactersIgnoringLetterCase) {
  struct Case {
    std::string to;
    bool personal;
  } cases[] = {
      {pad("JOHN DOE", 25), true},
      {pad("john doe", 25), true},
      {"John Doe", true},
      {"JOHN DOES", false},
      {"JOHN", false},
      {pad("JOHN DOE", 25) + "EXTRA", true},
  };
  PacketWriter w(kBoardProfile, "JOHN DOE", screen, files);
  w.openPacket();
  w.startConference("MAIN", 1);
  std::string expected;
  uint32_t offset = 128;
  for (const Case& c : cases) {
    Message m(c.to);
    w.addMessage(m.get());
    if (c.personal) expected += record(offset, 0);
    // Without a body each message is one block, so the next header follows 128 bytes on, whether
    // or not this one was personal.
    offset += 128;
  }
  w.closePacket("BOARD", "01-15-90", "MYBOARD");
  EXPECT_EQ(file("PERSONAL.NDX"), expected);
}

// Fixes the order of the lines and their CR LF ends. The board name is cut to 80 characters, the
// user's name is padded to 25 and keeps its letter case, and each conference adds a line with its
// number and one with its name, after the line with their count.
TEST_F(WriterTest, ControlDatLineByLine) {
  PacketWriter w(kBoardProfile, "John Doe", screen, files);
  w.openPacket();
  w.startConference("MAIN BOARD", 0);
  Message m;
  w.addMessage(m.get());
  w.startConference("SUPPORT", 5);
  w.addMessage(m.get());
  w.closePacket(std::string(90, 'N'), "01-15-90", "MYBOARD");
  EXPECT_EQ(file("CONTROL.DAT"), std::string(80, 'N') +
                                     "\r\nCity, State\r\nPhone Number\r\nName, Sysop\r\n"
                                     "00000,MYBOARD\r\n01-15-90\r\n" +
                                     pad("John Doe", 25) +
                                     "\r\n\r\n0\r\n0\r\n2\r\n0\r\nMAIN BOARD\r\n5\r\nSUPPORT\r\n");
}

// Beyond the fixed tables nothing is lost: index files are appended to as records gather.
TEST_F(WriterTest, LongConferencesManyPersonalMessagesAndLongBodiesKeepEverything) {
  PacketWriter w(kBoardProfile, "JOHN DOE", screen, files);
  w.openPacket();
  w.startConference("MAIN", 1);
  std::string index, personal;
  for (uint32_t i = 0; i < 450; ++i) {
    Message m(i % 2 ? "JOHN DOE" : "ALL");
    w.addMessage(m.get());
    index += record(128 * (i + 1), 0);
    // Odd messages are personal, which gives 225 records in PERSONAL.NDX beside the 450 in the
    // conference's index.
    if (i % 2) personal += record(128 * (i + 1), 0);
  }
  std::vector<std::string> lines(300, std::string(79, 'L'));
  Message longest("ALL", lines);
  w.addMessage(longest.get());
  // Block 0 and 450 headers come first, so the long message's header is block 451 and its body
  // starts at block 452.
  index += record(128 * 451, 0);
  w.closePacket("BOARD", "01-15-90", "MYBOARD");

  EXPECT_EQ(file("001.NDX"), index);
  EXPECT_EQ(file("PERSONAL.NDX"), personal);
  std::string dat = file("MESSAGES.DAT");
  // 300 lines of 80 bytes: 24000 bytes, 188 blocks.
  EXPECT_EQ(dat.size(), 128u * 452 + 188 * 128);
  EXPECT_EQ(dat.substr(128 * 451 + 116, 6), "   189");
  std::string bodyText;
  for (const std::string& l : lines) bodyText += l + "\xE3";
  EXPECT_EQ(dat.substr(128 * 452, bodyText.size()), bodyText);
}

// Messages are built in the file's buffer when they fit there; a longer one is written in
// pieces, and the messages around it stay in place.
TEST_F(WriterTest, BodyLongerThanTheFileBufferIsWrittenWhole) {
  PacketWriter w(kDoorProfile, "JOHN DOE", screen, files);
  w.openPacket();
  w.startConference("MAIN", 0);
  Message before("ALL", {"before"});
  w.addMessage(before.get());
  std::vector<std::string> lines(1000, std::string(79, 'L'));
  // A short last line leaves the body's last block partly filled: 625 blocks hold 80000 bytes, 75
  // more than the text, and those must be spaces.
  lines.back() = "last";
  Message longest("ALL", lines);
  w.addMessage(longest.get());
  Message after("JOHN DOE", {"after"});
  w.addMessage(after.get());
  w.closePacket("BOARD", "01-15-90", "MYDOOR");

  // 999 lines of 80 bytes and one of 5: 79925 bytes in 625 blocks, behind the header at
  // block 3; the next message's header at block 629.
  std::string bodyText;
  for (const std::string& l : lines) bodyText += l + "\xE3";
  std::string dat = file("MESSAGES.DAT");
  ASSERT_EQ(dat.size(), 128u * 631);
  EXPECT_EQ(dat.substr(128 * 3 + 116, 6), "   626");
  EXPECT_EQ(dat.substr(128 * 4, 625 * 128), bodyText + std::string(625 * 128 - 79925, ' '));
  EXPECT_EQ(dat.substr(128 * 630, 6), "after\xE3");
  EXPECT_EQ(file("000.NDX"), record(128, 0) + record(128 * 3, 0) + record(128 * 629, 0));
  EXPECT_EQ(file("PERSONAL.NDX"), record(128 * 629, 0));
}

// The messages of MESSAGES.DAT: header, block count, and the body's text (the padding
// behind its last line end dropped; a body without one is a piece of a line, unpadded).
struct Stored {
  std::string header;
  size_t blocks;
  std::string text;
  uint32_t offset;
};

// Follows the chain of headers as a reader of the packet would, each block count leading to the
// next header. A count of zero, which would never advance, or one that points past the end stops
// the walk; the caller then notices too few messages. Cutting at the last line end removes the
// padding without touching blanks inside the text.
std::vector<Stored> storedMessages(const std::string& dat) {
  std::vector<Stored> out;
  for (size_t at = 128; at + 128 <= dat.size();) {
    Stored m{dat.substr(at, 128), std::stoul(dat.substr(at + 116, 6)), "",
             static_cast<uint32_t>(at)};
    if (m.blocks == 0 || at + m.blocks * 128 > dat.size()) break;
    m.text = dat.substr(at + 128, (m.blocks - 1) * 128);
    size_t end = m.text.find_last_of('\xE3');
    if (end != std::string::npos) m.text.resize(end + 1);
    out.push_back(m);
    at += m.blocks * 128;
  }
  return out;
}

// A message longer than the block count allows goes on in messages with the same header,
// each ending at a line end and each in the index files; only a line longer than a whole
// message is cut. Here a message holds at most 4 blocks, 384 bytes of body.
TEST_F(WriterTest, MessagesPastTheBlockLimitGoOnInFurtherMessages) {
  // With their line ends these take 80, 64 and 65 bytes. Four long lines are 320 bytes; the second
  // adds up to exactly 384 and still fits, the third comes to 385 and has to open a further
  // message.
  std::string l79(79, 'x'), l63(63, 'y'), l64(64, 'z');
  struct Case {
    const PacketProfile* profile;
    size_t limit;
    std::vector<std::string> lines;
    std::vector<size_t> blocks;
  } cases[] = {
      {&kDoorProfile, 4, {l79, l79, l79, l79}, {4}},
      {&kDoorProfile, 4, {l79, l79, l79, l79, l63}, {4}},  // exactly 384 bytes
      {&kDoorProfile, 4, {l79, l79, l79, l79, l64}, {4, 2}},
      {&kDoorProfile, 4, std::vector<std::string>(9, l79), {4, 4, 2}},
      // Blank lines at the end are dropped, the message they would have gone on in with them.
      {&kBoardProfile, 4, {l79, l79, l79, l79, l63, "", "   ", ""}, {4}},
      {&kBoardProfile, 4, {l79, l79, l79, l79, l63, "", "  A  "}, {4, 2}},
      // 300 characters and the line end: 128, 128 and 45 bytes.
      {&kDoorProfile, 2, {std::string(300, 'w')}, {2, 2, 2}},
  };
  for (const Case& c : cases) {
    PacketWriter w(*c.profile, "JOHN DOE", screen, files, c.limit);
    w.openPacket();
    w.startConference("MAIN", 1);
    // Addressed to the user, so that each further message must show up in PERSONAL.NDX too, while
    // the message after it must not.
    Message m("JOHN DOE", c.lines);
    w.addMessage(m.get());
    Message after;
    w.addMessage(after.get());
    w.closePacket("BOARD", "01-15-90", "MYBOARD");
    std::vector<Stored> stored = storedMessages(file("MESSAGES.DAT"));
    ASSERT_EQ(stored.size(), c.blocks.size() + 1) << c.lines.size();
    std::string text, index;
    for (size_t i = 0; i < c.blocks.size(); ++i) {
      EXPECT_EQ(stored[i].blocks, c.blocks[i]) << c.lines.size() << " " << i;
      std::string header = stored[i].header;
      // Blanks the six digits of the block count, the one field in which the messages of a split
      // body may differ.
      EXPECT_EQ(header.replace(116, 6, "      "),
                stored[0].header.substr(0, 116) + "      " + stored[0].header.substr(122));
      text += stored[i].text;
      index += record(stored[i].offset, 0);
    }
    std::string body;
    for (const std::string& l : c.lines) body += l + "\xE3";
    // The board profile drops blank lines at the end and the last line's trailing blanks. The
    // expected text is therefore cut behind its last character that is neither a blank nor a line
    // end, and gets one line end back.
    if (c.profile == &kBoardProfile)
      body = body.substr(0, body.find_last_not_of(" \xE3") + 1) + "\xE3";
    EXPECT_EQ(text, body);
    EXPECT_EQ(file("PERSONAL.NDX"), index);
    EXPECT_EQ(file(c.profile == &kDoorProfile ? "000.NDX" : "001.NDX"),
              index + record(stored.back().offset, 0));
    // Each further message counts by itself, and the count begins anew with every packet, although
    // the screen is shared by all cases.
    EXPECT_EQ(screen.count, static_cast<int>(c.blocks.size() + 1));
  }
}

// Bodies handed over in pieces, or continued in further messages under a small limit, give
// the same messages as whole ones; a message dropped midway leaves nothing behind. Bodies of
// every shape: empty, blank and long lines, runs of blank lines, longer than the file buffer.
TEST_F(WriterTest, StreamedAndContinuedBodiesKeepEveryLine) {
  uint32_t seed = 4242;
  // A small generator with a fixed seed: bodies and pieces look irregular but are the same in
  // every run. The unsigned product wraps by definition, and the result lies in 0 to n - 1.
  auto next = [&seed](unsigned n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) % n;
  };
  std::vector<std::vector<std::string>> bodies;
  for (int i = 0; i < 60; ++i) {
    // Every tenth body has 1500 to 2999 lines, the others fewer than 40.
    size_t count = i % 10 == 9 ? 1500 + next(1500) : next(40);
    std::vector<std::string> lines;
    for (size_t j = 0; j < count; ++j) {
      unsigned kind = next(10);
      std::string line(next(80), static_cast<char>('a' + next(26)));
      if (kind == 0) line.clear();
      if (kind == 1) line.assign(next(10), ' ');
      if (kind == 2) line += "  ";
      // The two blanks added above can bring a line to 81 characters; the cut keeps it at 79, or
      // 80 bytes with its line end, so no line here is longer than even the smallest message body
      // of 128 bytes.
      lines.push_back(line.substr(0, 79));
    }
    // Now and then a body that ends in a run of blank lines longer than the file buffer.
    if (i % 20 == 3) lines.resize(lines.size() + 40000, " ");
    bodies.push_back(lines);
  }
  for (const PacketProfile* profile : {&kBoardProfile, &kDoorProfile}) {
    std::vector<Message> messages;
    // The fields are taken with get() only after this loop, since the vector moves its messages as
    // it grows and views taken earlier could point to the old place.
    for (size_t i = 0; i < bodies.size(); ++i)
      messages.emplace_back(i % 3 ? "ALL" : "JOHN DOE", bodies[i]);
    // Writes all messages into one packet and returns what a reader finds in it, with the screen's
    // count. The generator runs on from one call to the next, so each run cuts the bodies at other
    // places and the packet must come out the same.
    auto run = [&](size_t limit, bool pieces) {
      PacketWriter w(*profile, "JOHN DOE", screen, files, limit);
      w.openPacket();
      w.startConference("MAIN", 0);
      for (size_t i = 0; i < messages.size(); ++i) {
        MessageFields f = messages[i].get();
        if (!pieces) {
          w.addMessage(f);
          continue;
        }
        // The first few lines with the fields, the rest in pieces of varied length.
        size_t first = std::min<size_t>(f.bodyLineCount, next(5));
        MessageFields head = f;
        head.bodyLineCount = first;
        // Every fifth message is first handed over in full and dropped, then begun again. Anything
        // left of the first try would shift the later offsets or raise the count.
        if (i % 5 == 4) {  // begun, then dropped
          w.beginMessage(head);
          w.addBodyLines(f.bodyLines + first, f.bodyLineCount - first);
          w.dropMessage();
        }
        w.beginMessage(head);
        for (size_t at = first; at < f.bodyLineCount;) {
          size_t n = std::min<size_t>(f.bodyLineCount - at, 1 + next(300));
          w.addBodyLines(f.bodyLines + at, n);
          at += n;
        }
        w.endMessage();
      }
      w.closePacket("BOARD", "01-15-90", "MYBOARD");
      return std::make_pair(storedMessages(file("MESSAGES.DAT")), screen.count);
    };
    auto [whole, wholeCount] = run(kMaxMessageBlocks, false);
    ASSERT_EQ(whole.size(), messages.size());
    EXPECT_EQ(wholeCount, static_cast<int>(messages.size()));
    std::string dat = file("MESSAGES.DAT");
    auto [streamed, streamedCount] = run(kMaxMessageBlocks, true);
    // Compares with == inside EXPECT_TRUE, so a mismatch does not print both packets, which are
    // large.
    EXPECT_TRUE(file("MESSAGES.DAT") == dat);
    // These limits leave 1, 2 and 39 blocks for a body, that is 128, 256 and 4992 bytes.
    for (size_t limit : {2, 3, 40}) {
      auto [parts, count] = run(limit, true);
      EXPECT_EQ(count, static_cast<int>(parts.size()));
      size_t at = 0;
      std::string personal;
      for (const Stored& m : whole) {
        std::string text;
        // Joins the parts until they are as long as the whole message's text. The test comes at
        // the end of the loop because a message without a body has an empty text and still owns
        // one header, which has to be passed over.
        do {
          ASSERT_LT(at, parts.size()) << limit;
          EXPECT_LE(parts[at].blocks, limit);
          EXPECT_EQ(parts[at].header.substr(0, 116), m.header.substr(0, 116));
          EXPECT_EQ(parts[at].header.substr(122), m.header.substr(122));
          if (m.header.substr(21, 8) == "JOHN DOE") personal += record(parts[at].offset, 0);
          text += parts[at++].text;
        } while (text.size() < m.text.size());
        ASSERT_EQ(text, m.text) << limit;
      }
      // A part left over would be a further message opened for nothing, for example for blank
      // lines that were dropped in the end.
      EXPECT_EQ(at, parts.size()) << limit;
      EXPECT_EQ(file("PERSONAL.NDX"), personal) << limit;
    }
  }
}

// The same packet on the disk and in memory, byte for byte: messages built in the file's
// buffer and streamed past it, one taken back, index files flushed and appended to.
TEST_F(WriterTest, DiskAndMemoryGiveTheSamePacket) {
  // 3000 lines of 71 bytes make 213000 bytes. Under the limit of 600 blocks a message holds 76672
  // bytes, or 1079 such lines, so this body is spread over three messages of 1079, 1079 and 842
  // lines.
  std::vector<std::string> longBody(3000, std::string(70, 'b'));
  auto write = [&](host::FileSystem& to) {
    PacketWriter w(kBoardProfile, "JOHN DOE", screen, to, 600);
    w.openPacket();
    for (int i = 0; i < 450; ++i) {
      // Changes the conference at every message, so both index files are taken up again and again,
      // and each ends with records from hundreds of separate visits.
      w.startConference(i % 2 ? "ODD" : "EVEN", static_cast<int16_t>(i % 2));
      Message m(i % 3 ? "ALL" : "JOHN DOE", {"Line one.", std::string(i, 'x'), ""});
      w.addMessage(m.get());
    }
    Message dropped("ALL", longBody), kept("JOHN DOE", longBody);
    // The whole body is already past the block limit here, so dropMessage has to take back the
    // further messages along with the first.
    w.beginMessage(dropped.get());
    w.dropMessage();
    w.addMessage(kept.get());
    w.closePacket("BOARD", "01-15-90", "MYBOARD");
  };
  kit_testing::TempDir disk;
  {
    // The writer works in the current directory, hence the change into the scratch one. It ends
    // with this block, before the files are compared by their full paths.
    kit_testing::ScopedCwd inDisk(disk.path);
    write(host::realFileSystem());
  }
  write(files);
  std::vector<std::string> names = files.listFiles();
  std::sort(names.begin(), names.end());
  // The sets of names must agree first: the loop below looks only at names found in memory and
  // would miss an extra file on the disk.
  EXPECT_EQ(names, kit_testing::listDir(disk.path));
  for (const std::string& name : names)
    EXPECT_TRUE(kit_testing::readFile(disk / name) == file(name)) << name;
}

// A conference started again with the same name and number gets no second entry. Its new record
// joins the old one in 001.NDX, still with position 0, and CONTROL.DAT counts two conferences.
TEST_F(WriterTest, ReturningToAConferenceGoesOnInItsEntryAndIndexFile) {
  PacketWriter w(kBoardProfile, "JOHN DOE", screen, files);
  w.openPacket();
  Message m;
  w.startConference("MAIN", 1);
  w.addMessage(m.get());
  w.startConference("SUPPORT", 2);
  w.addMessage(m.get());
  w.startConference("MAIN", 1);
  w.addMessage(m.get());
  w.closePacket("BOARD", "01-15-90", "MYBOARD");
  EXPECT_EQ(file("001.NDX"), record(128, 0) + record(384, 0));
  EXPECT_EQ(file("002.NDX"), record(256, 1));
  std::string control = file("CONTROL.DAT");
  // The text searched for is eight bytes long, so the rest begins at the conference count.
  EXPECT_EQ(control.substr(control.find("\r\n0\r\n0\r\n") + 8),
            "2\r\n1\r\nMAIN\r\n2\r\nSUPPORT\r\n");
}

TEST_F(WriterTest, MoreThan256ConferencesKeepTheLow8BitsInTheirBytes) {
  PacketWriter w(kDoorProfile, "JOHN DOE", screen, files);
  w.openPacket();
  Message m;
  for (int i = 0; i < 300; ++i) {
    std::string name = "C";  // built in two steps: g++ 12 at -O3 warns wrongly on "C" + ...
    name += std::to_string(i);
    // The number is 0 each time, yet the conferences stay apart, because the door profile goes by
    // position.
    w.startConference(name, 0);
    w.addMessage(m.get());
  }
  w.closePacket("BOARD", "01-15-90", "DOOR");
  // Position 299 becomes 43 in the one-byte fields, while the index file's name and CONTROL.DAT
  // keep 299 in full.
  EXPECT_EQ(file("MESSAGES.DAT")[128 * 300 + 123], static_cast<char>(299 & 0xFF));
  EXPECT_EQ(file("299.NDX"), record(128 * 300, 299 & 0xFF));
  std::string control = file("CONTROL.DAT");
  EXPECT_NE(control.find("\r\n300\r\n0\r\nC0\r\n"), std::string::npos);
  EXPECT_EQ(control.substr(control.size() - 11), "299\r\nC299\r\n");
}

// What goes is PERSONAL.NDX in any letter case and index names made of a number, whatever its
// length and even with a minus sign. A name with a letter in the number or with a further
// extension belongs to the user and stays.
TEST_F(WriterTest, OpenPacketRemovesIndexFilesOfAnEarlierRun) {
  for (const char* name :
       {"007.NDX", "1234.NDX", "personal.ndx", "-05.NDX", "A01.NDX", "NOTES.TXT", "007.NDX.BAK"})
    files.put(name, "old");
  PacketWriter w(kBoardProfile, "JOHN DOE", screen, files);
  w.openPacket();
  w.startConference("MAIN", 1);
  Message m;
  w.addMessage(m.get());
  w.closePacket("BOARD", "01-15-90", "MYBOARD");
  std::vector<std::string> names = files.listFiles();
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"001.NDX", "007.NDX.BAK", "A01.NDX", "CONTROL.DAT",
                                             "MESSAGES.DAT", "NOTES.TXT"}));
}

// A packet file that cannot be created, or whose writes fail (a full disk), ends the run
// with that file's status and one line naming it.
TEST_F(WriterTest, CreationAndWriteFailuresEndWithTheFilesStatus) {
  struct Case {
    const char* name;
    bool fullDisk;  // else a directory of that name stops the creation
    int status;
    const char* message;
  } cases[] = {
      {"MESSAGES.DAT", false, 6, "Unable to create the file MESSAGES.DAT\n"},
      {"MESSAGES.DAT", true, 6, "Error writing the file MESSAGES.DAT\n"},
      {"001.NDX", false, 7, "Error creating index file 001.NDX\n"},
      {"001.NDX", true, 7, "Error writing the file 001.NDX\n"},
      {"PERSONAL.NDX", false, 7, "Error creating index file PERSONAL.NDX\n"},
      {"PERSONAL.NDX", true, 7, "Error writing the file PERSONAL.NDX\n"},
      {"CONTROL.DAT", false, 8, "Unable to create CONTROL.DAT\n"},
      {"CONTROL.DAT", true, 8, "Error writing the file CONTROL.DAT\n"},
  };
  for (const Case& c : cases) {
    if (c.fullDisk && !kit_testing::fullDiskStandInActs()) continue;
    TempDir scratch;
    kit_testing::ScopedCwd inScratch{scratch.path};
    if (!c.fullDisk) {
      ASSERT_EQ(kit_testing::makeDirectory(c.name), 0);
    }
    kit_testing::ScopedFullDisk full(c.fullDisk ? std::string("*/") + c.name : "");
    int status = 0;
    // The screen collects the output of all cases, so only what is added from here on belongs to
    // this one.
    size_t before = shown().size();
    try {
      PacketWriter w(kBoardProfile, "JOHN DOE", screen, host::realFileSystem());
      w.openPacket();
      w.startConference("MAIN", 1);
      // Addressed to the user, or PERSONAL.NDX would not be written and its two cases could not
      // fail.
      Message m("JOHN DOE");
      w.addMessage(m.get());
      w.closePacket("BOARD", "01-15-90", "MYBOARD");
    } catch (const RunFailure& f) {
      // Without a failure the status stays 0, which matches none of the cases, so a run that
      // wrongly succeeds is noticed.
      status = f.status;
    }
    EXPECT_EQ(status, c.status) << c.name << c.fullDisk;
    EXPECT_EQ(shown().substr(before), c.message);
  }
}

}  // namespace
