#include "brdpost/board_reply.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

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

ConferenceTable tableOf(const std::vector<std::pair<int, std::string>>& listed) {
  ConferenceTable t;
  for (const auto& [number, name] : listed) {
    t.entries[t.listed].number = static_cast<int16_t>(number);
    t.entries[t.listed].name = name;
    ++t.listed;
  }
  return t;
}

struct Reply {
  uint8_t conference;
  unsigned char status;
  const char* to;
  const char* subject;
  std::string body;
};

// The whole file the writer makes for these replies, as stored (CR LF line ends).
std::string boardFile(const ConferenceTable& table, bool echo, const std::vector<Reply>& replies) {
  std::string written;
  host::OutFile out;
  out.createMemory(&written, host::FileMode::Text);
  BoardReplyWriter writer(table, echo);
  writer.writeOpening(out);
  for (const Reply& r : replies)
    writer.writeReply(message(r.conference, r.status, r.to, r.subject, r.body), out);
  return written;
}

// One record without a conference block: E, To, Subject, status line, echo line, body.
std::string record(const char* to, const char* subject, bool r, bool y, const char* body) {
  return std::string("E\r\n") + to + "\r\n" + subject + "\r\n" + (r ? "R" : "") + "\r\n" +
         (y ? "Y\r\n" : "") + body + "\r\n***EOM***\r\n";
}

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

TEST(BoardReplyWriter, StatusLineReadsROnlyForStar) {
  for (int status : {0x2A, 0x20, 0x2B, 0x2D, 0x72, 0x00, 0xE1}) {
    EXPECT_EQ(boardFile(ConferenceTable{}, false,
                        {{0, static_cast<unsigned char>(status), "A", "S", "b"}}),
              "J;0\r\n" + record("A", "S", status == 0x2A, false, "b"))
        << int(status);
  }
}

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
      {{{300, "MAIN BOARD"}}, 44, true, true},  // board conference 300 arrives as 44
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

TEST(BoardReplyWriter, EmptyBodyAndFullWidthFields) {
  const char* to25 = "ABCDEFGHIJKLMNOPQRSTUVWXY";
  EXPECT_EQ(boardFile(ConferenceTable{}, false, {{0, '*', to25, to25, ""}}),
            std::string("J;0\r\nE\r\n") + to25 + "\r\n" + to25 + "\r\nR\r\n\r\n***EOM***\r\n");
}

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
    EXPECT_EQ(boardFile(ConferenceTable{}, false, {{0, ' ', "A", "S", c.body}}),
              "J;0\r\n" + record("A", "S", false, false, c.lines.c_str()))
        << c.body;
  }
}

}  // namespace
