/*
 * Checks the board's reply file byte for byte against expected text, and boardConference by
 * itself. Cases are built as Reply values, which boardFile turns into messages and runs through
 * one writer into a string; record spells out what each should give. Bodies can be handed over
 * whole or in pieces, so the same expectations cover the different paths through the body code.
 */
#include "brdpost/board_reply.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "testing/memory_file.h"
#include "testing/text_pieces.h"

namespace {

// The message keeps a pointer into `body`, not a copy, so the string passed in must outlive the
// message; a temporary would leave m.body dangling.
ReplyMessage message(uint8_t conference, unsigned char status, const char* to, const char* subject,
                     const std::string& body) {
  ReplyMessage m;
  m.status = status;
  std::strncpy(m.to, to, sizeof m.to - 1);
  std::strncpy(m.subject, subject, sizeof m.subject - 1);
  m.conference = conference;
  m.body = body.c_str();
  m.bodyLength = body.size();
  return m;
}

// Entries keep the order given, so a conference's position can differ from its number.
ConferenceTable tableOf(const std::vector<std::pair<int, std::string>>& listed) {
  ConferenceTable t;
  for (const auto& [number, name] : listed) {
    t.entries[t.listed].number = static_cast<int16_t>(number);
    t.entries[t.listed].name = name;
    ++t.listed;
  }
  return t;
}

// The high byte stands last and defaults to a space, so a case that leaves it out has its
// conference decided by the low byte and the table.
struct Reply {
  uint8_t conference;
  unsigned char status;
  const char* to;
  const char* subject;
  std::string body;
  unsigned char conferenceHigh = ' ';
};

// The whole file the writer makes for these replies, as stored (CR LF line ends); with
// `piece` given, each body comes as a long one in pieces of that size.
std::string boardFile(const ConferenceTable& table, bool echo, const std::vector<Reply>& replies,
                      size_t piece = 0) {
  std::string written;
  kit_testing::MemoryBytes file(&written);
  host::OutFile out;
  out.open(file, host::FileMode::Text, false);
  BoardReplyWriter writer(table, echo);
  writer.writeOpening(out);
  for (const Reply& r : replies) {
    ReplyMessage m = message(r.conference, r.status, r.to, r.subject, r.body);
    m.conferenceHigh = r.conferenceHigh;
    TextPieces pieces(r.body, piece);
    // Emptying the plain body proves that the text comes from longBody: a writer that ignored the
    // pieces would give an empty body. With `piece` 0 the pieces stay unused.
    if (piece) {
      m.body = "";
      m.bodyLength = 0;
      m.longBody = &pieces;
    }
    writer.writeReply(m, out);
  }
  out.close();
  return written;
}

// One record without a conference block: E, To, Subject, status line, echo line, body.
std::string record(const char* to, const char* subject, bool r, bool y, const char* body) {
  return std::string("E\r\n") + to + "\r\n" + subject + "\r\n" + (r ? "R" : "") + "\r\n" +
         (y ? "Y\r\n" : "") + body + "\r\n***EOM***\r\n";
}

// The first reply gets no conference block because the writer starts at conference 0. Its '*'
// gives the R, and the name MAIN BOARD suppresses the Y. The second changes to 2, so a block
// precedes it; its status line is empty and GENERAL brings the Y. Byte E3 ends a body line.
TEST(BoardReplyWriter, WorkedExample) {
  ConferenceTable table = tableOf({{0, "MAIN BOARD"}, {2, "GENERAL"}, {5, "SUPPORT"}});
  std::string file = boardFile(
      table, true, {{0, '*', "SYSOP", "Test", "Hello\xE3World"}, {2, ' ', "ALL", "Hi", "Yes"}});
  EXPECT_EQ(file,
            "J;0\r\n"
            "E\r\n"
            "SYSOP\r\n"
            "Test\r\n"
            "R\r\n"
            "Hello\r\n"
            "World\r\n"
            "***EOM***\r\n"
            "***JNC***\r\n"
            "2\r\n"
            "E\r\n"
            "ALL\r\n"
            "Hi\r\n"
            "\r\n"
            "Y\r\n"
            "Yes\r\n"
            "***EOM***\r\n");
}

TEST(BoardReplyWriter, NoRepliesGiveTheOpeningLineAlone) {
  EXPECT_EQ(boardFile(ConferenceTable{}, true, {}), "J;0\r\n");
}

// With an empty table each low byte stands as it is. Returning from 7 to 0 needs a block, while a
// file that begins with 0 has none.
TEST(BoardReplyWriter, ConferenceBlocksOnlyWhenTheConferenceChanges) {
  ConferenceTable none;
  std::vector<Reply> replies;
  for (int c : {7, 7, 0, 0, 3, 255, 44}) replies.push_back({uint8_t(c), ' ', "A", "S", "b"});
  std::string rec = record("A", "S", false, false, "b");
  EXPECT_EQ(boardFile(none, false, replies),
            "J;0\r\n***JNC***\r\n7\r\n" + rec + rec + "***JNC***\r\n0\r\n" + rec + rec +
                "***JNC***\r\n3\r\n" + rec + "***JNC***\r\n255\r\n" + rec + "***JNC***\r\n44\r\n" +
                rec);
  EXPECT_EQ(boardFile(none, false, {{0, ' ', "A", "S", "b"}}), "J;0\r\n" + rec);
}

// The status line is written even when empty, since the board reads the record by position.
// Lowercase 'r' (0x72) gives no R either.
TEST(BoardReplyWriter, StatusLineReadsROnlyForStar) {
  for (int status : {0x2A, 0x20, 0x2B, 0x2D, 0x72, 0x00, 0xE1}) {
    EXPECT_EQ(boardFile(ConferenceTable{}, false,
                        {{0, static_cast<unsigned char>(status), "A", "S", "b"}}),
              "J;0\r\n" + record("A", "S", status == 0x2A, false, "b"))
        << int(status);
  }
}

// The name must match exactly: other case or a trailing space still brings the Y, and so does a
// conference without an entry. With echo off there is no line whatever the name.
TEST(BoardReplyWriter, EchoLineByTheNameFoundByNumber) {
  struct Case {
    std::vector<std::pair<int, std::string>> listed;
    uint8_t conference;
    bool echo, line;
  } cases[] = {
      {{{0, "MAIN BOARD"}}, 0, true, false},
      {{{0, "Main Board"}}, 0, true, true},
      {{{0, "MAIN BOARD "}}, 0, true, true},
      {{{0, ""}}, 0, true, true},
      {{}, 0, true, true},                                    // no name found
      {{{5, "SUPPORT"}, {0, "MAIN BOARD"}}, 0, true, false},  // found by number, not position
      {{{5, "SUPPORT"}, {0, "MAIN BOARD"}}, 5, true, true},
      {{{5, "SUPPORT"}, {0, "MAIN BOARD"}}, 1, true, true},
      {{{44, "MAIN BOARD"}}, 44, true, false},
      {{{5, "SUPPORT"}}, 5, false, false},
      {{}, 9, false, false},
  };
  for (const Case& c : cases) {
    std::string file = boardFile(tableOf(c.listed), c.echo, {{c.conference, ' ', "A", "S", "b"}});
    std::string block = c.conference ? "***JNC***\r\n" + std::to_string(c.conference) + "\r\n" : "";
    EXPECT_EQ(file, "J;0\r\n" + block + record("A", "S", false, c.line, "b"))
        << int(c.conference) << (c.listed.empty() ? "" : " " + c.listed[0].second);
  }
}

TEST(BoardReplyWriter, LfInAFieldIsWrittenAsASpace) {
  // A LF would shift every later line of the record the board reads by position.
  EXPECT_EQ(boardFile(ConferenceTable{}, false, {{0, ' ', "A\nB", "S\n", "b"}}),
            "J;0\r\n" + record("A B", "S ", false, false, "b"));
}

TEST(BoardReplyWriter, FieldThatReadsAsTheMarkGetsALeadingSpace) {
  // The board would end the record at the addressee or subject line, and read the body as a
  // message of its own.
  const char* full = "***EOM***ABCDEFGHIJKLMNOP";  // 25 characters: nothing is cut
  // The first body would pass for a record of its own if the addressee ended the message. Its
  // literal is split before "Forged" because F is a hex digit and would be taken into the \xE3
  // escape.
  EXPECT_EQ(boardFile(ConferenceTable{}, false,
                      {{0, ' ', "***EOM***", "***EOM*** x",
                        "E\xE3SYSOP\xE3"
                        "Forged"},
                       {0, ' ', "*\r**EOM***", full, "b"},
                       {0, ' ', "x***EOM***", "***EOM*", "b"}}),
            "J;0\r\n" + record(" ***EOM***", " ***EOM*** x", false, false, "E\r\nSYSOP\r\nForged") +
                record(" *\r**EOM***", (std::string(" ") + full).c_str(), false, false, "b") +
                record("x***EOM***", "***EOM*", false, false, "b"));
}

// An empty body still leaves one blank line, from the line end written before the closing mark.
TEST(BoardReplyWriter, EmptyBodyAndFullWidthFields) {
  const char* to25 = "ABCDEFGHIJKLMNOPQRSTUVWXY";
  EXPECT_EQ(boardFile(ConferenceTable{}, false, {{0, '*', to25, to25, ""}}),
            std::string("J;0\r\nE\r\n") + to25 + "\r\n" + to25 + "\r\nR\r\n\r\n***EOM***\r\n");
}

// Piece 0 reaches the mark search, or the guard when the body holds a CR; the other sizes go
// through longBody. Only a line's beginning counts, so "x ***EOM***" stays as it is, and a mark
// cut short by the body's end is written back unchanged. Leading E3 bytes give no lines.
TEST(BoardReplyWriter, BodyLineThatReadsAsTheMarkGetsALeadingSpace) {
  struct Case {
    std::string body, lines;
  } cases[] = {
      {"***EOM***", " ***EOM***"},
      {"a\xE3***EOM***\xE3z", "a\r\n ***EOM***\r\nz"},
      {"a\n***EOM***", "a\r\n ***EOM***"},  // a LF of the body ends the board's line too
      {"***EOM*** x", " ***EOM*** x"},      // begins with the mark
      {"***EOM***\r", " ***EOM***\r"},
      {"*\r**EOM***", " *\r**EOM***"},  // the board's text mode drops the CR
      {"a\xE3**\r*EOM", "a\r\n**\r*EOM"},
      {"x ***EOM***", "x ***EOM***"},
      {"***eom***", "***eom***"},
      {"x***EOM***", "x***EOM***"},
      {"\xE3\xE3***EOM***", " ***EOM***"},
  };
  for (const Case& c : cases) {
    // A long body comes in pieces that may cut the mark anywhere.
    for (size_t piece : {0, 1, 2, 3, 5}) {
      EXPECT_EQ(boardFile(ConferenceTable{}, false, {{0, ' ', "A", "S", c.body}}, piece),
                "J;0\r\n" + record("A", "S", false, false, c.lines.c_str()))
          << c.body << " " << piece;
    }
  }
}

// The guard only counts the CR bytes it holds back, and must give back exactly as many whether the
// line proves to be the mark, differs at the X after 100000 of them, or ends undecided.
TEST(BoardReplyWriter, LineLongerThanAnyPieceIsDecidedWhole) {
  // The board's text mode drops the CR bytes however many stand inside the mark.
  std::string crs(100000, '\r');
  struct Case {
    std::string body, lines;
  } cases[] = {
      {"***E" + crs + "OM***" + crs, " ***E" + crs + "OM***" + crs},
      {"x\xE3***E" + crs + "OX" + crs + "\xE3y", "x\r\n***E" + crs + "OX" + crs + "\r\ny"},
      {"***E" + crs, "***E" + crs},
      {"***EOM***" + std::string(50000, 'z'), " ***EOM***" + std::string(50000, 'z')},
  };
  for (const Case& c : cases) {
    for (size_t piece : {0, 7, 4096}) {
      // Compared inside EXPECT_TRUE so that a failure doesn't print both huge strings; the body's
      // first 12 characters name the case.
      EXPECT_TRUE(boardFile(ConferenceTable{}, false, {{0, ' ', "A", "S", c.body}}, piece) ==
                  "J;0\r\n" + record("A", "S", false, false, c.lines.c_str()))
          << c.body.substr(0, 12) << " " << piece;
    }
  }
}

// The low byte is 44 throughout. High byte 1 gives 1 * 256 + 44 = 300 whatever is listed. Without
// a high half a listed 44 wins, then a single number with these low bits; 300 and 556 both fit, so
// 44 stays, but 300 listed twice is still one number. Stored -212 is 0xFF2C, read back as 65324.
TEST(BoardConference, HighHalfOrTheOneListedNumberWithTheseLowBits) {
  // 300 is 0x012C: a QWK reader writes 0x2C and 0x01, the kit's layout 0x2C and a space.
  struct Case {
    std::vector<int> listed;
    unsigned char high;
    int conference;
  } cases[] = {
      {{0, 44}, ' ', 44},      {{0, 44}, '\0', 44},      {{0, 44}, 0x01, 300},
      {{0, 300}, ' ', 300},    {{0, 300}, '\0', 300},    {{0, 300}, 0x01, 300},
      {{0, 44, 300}, ' ', 44}, {{0, 300, 44}, '\0', 44}, {{0, 44, 300}, 0x01, 300},
      {{0}, ' ', 44},          {{0}, 0x01, 300},         {{300, 556}, ' ', 44},
      {{300, 300}, ' ', 300},  {{-212}, ' ', 65324},     {{}, 0x02, 556},
  };
  for (const Case& c : cases) {
    ConferenceTable table;
    for (int number : c.listed) table.entries[table.listed++].number = static_cast<int16_t>(number);
    EXPECT_EQ(boardConference(table, 44, c.high), c.conference)
        << c.listed.size() << " listed, byte 124 = " << int(c.high);
  }
}

// In the last reply high byte 1 with low byte 0 means 256, not the listed MAIN BOARD, so it gets
// an echo line.
TEST(BoardReplyWriter, RepliesGoToTheBoardConferenceMeant) {
  ConferenceTable table = tableOf({{0, "MAIN BOARD"}, {300, "THREE HUNDRED"}});
  std::string rec = record("A", "S", false, false, "b");
  std::string echoed = record("A", "S", false, true, "b");
  // Kit layout and QWK-reader layout both reach 300; a number not listed keeps its echo line;
  // the same board conference twice gets one block.
  EXPECT_EQ(boardFile(table, true,
                      {{44, ' ', "A", "S", "b"},
                       {44, ' ', "A", "S", "b", 0x01},
                       {45, ' ', "A", "S", "b"},
                       {0, ' ', "A", "S", "b", 0x01}}),
            "J;0\r\n***JNC***\r\n300\r\n" + echoed + echoed + "***JNC***\r\n45\r\n" + echoed +
                "***JNC***\r\n256\r\n" + echoed);
  // The echo name is looked up under the resolved 300, not under byte 44, which has no entry and
  // would bring a Y.
  EXPECT_EQ(boardFile(tableOf({{0, "MAIN BOARD"}, {300, "MAIN BOARD"}}), true,
                      {{44, ' ', "A", "S", "b", '\0'}}),
            "J;0\r\n***JNC***\r\n300\r\n" + rec);
}

}  // namespace
