/*
 * Each test runs DoorReplyWriter into memory and compares the finished script byte for byte.
 * script() fills a ReplyMessage from each short Reply and passes them to one writer in order, so
 * the conference remembered from one reply affects the next. The expected text is built with
 * lines(), and a Reply's defaults let a test name just the fields it is about. The cases cover
 * joins, the status and echo lines, field widths, body lines and the replacement of command
 * prefixes.
 */
#include "dorpost/door_reply.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "testing/memory_file.h"
#include "testing/text_pieces.h"

namespace {

// The tests fill this by position, so the order of the fields matters. The conference is a
// position in the table, counted from 0.
struct Reply {
  unsigned conference = 0;
  char status = ' ';
  std::string to = "ALL";
  std::string subject = "Hi";
  std::string body = "Text";
};

// A name's place in the list becomes its position: the third name is conference 2.
ConferenceTable tableOf(std::initializer_list<const char*> names) {
  ConferenceTable table;
  for (const char* name : names) table.entries[table.listed++].name = name;
  return table;
}

/// The script (as the file holds it, CR LF line ends) for the replies; with `piece` given,
/// each body comes as a long one in pieces of that size.
std::string script(const ConferenceTable& table, bool echo, const std::vector<Reply>& replies,
                   size_t piece = 0) {
  std::string text;
  kit_testing::MemoryBytes file(&text);
  host::OutFile out;
  // Text mode turns the writer's LF into the CR LF that the expected texts hold.
  out.open(file, host::FileMode::Text, false);
  DoorReplyWriter writer(table, echo);
  writer.writeOpening(out);
  for (const Reply& r : replies) {
    ReplyMessage m;
    m.status = static_cast<unsigned char>(r.status);
    m.conference = static_cast<uint8_t>(r.conference);
    // A text of 25 characters gets no NUL from strncpy; the writer reads at most 25, so it needs
    // none.
    std::strncpy(m.to, r.to.c_str(), 25);
    std::strncpy(m.subject, r.subject.c_str(), 25);
    TextPieces pieces(r.body, piece);
    if (piece) {
      // The message just points to the body, so the pieces and the reply must live until
      // writeReply returns.
      m.longBody = &pieces;
    } else {
      m.body = r.body.c_str();
      m.bodyLength = r.body.size();
    }
    writer.writeReply(m, out);
  }
  // Closed before the text is returned, so that nothing still held by the file is missing from it.
  out.close();
  return text;
}

/// Lines joined with CR LF after each.
std::string lines(std::initializer_list<std::string> list) {
  std::string text;
  for (const std::string& l : list) text += l + "\r\n";
  return text;
}

// The writer puts this prefix out itself, past the replacement, so it stays 0x15.
const std::string kSave = "\x15S";

TEST(DoorReply, WorkedExample) {
  ConferenceTable table = tableOf({"Main Board", "Other", "General"});
  // The first reply needs no join line, as the writer starts at conference 0, and Main Board gets
  // no echo line, which leaves one Y. The second moves to position 2, has an empty status line,
  // and gets the echo Y before the fixed one.
  std::string s = script(
      table, true, {{0, '*', "SYSOP", "Test", "Hello\xE3World"}, {2, ' ', "ALL", "Hi", "Yes"}});
  EXPECT_EQ(s,
            "J;0\r\n"
            "E\r\nSYSOP\r\nTest\r\nR\r\nY\r\nHello\r\nWorld\r\n\x15S\r\n"
            "J;General\r\nE\r\nALL\r\nHi\r\n\r\nY\r\nY\r\nYes\r\n\x15S\r\n");
}

TEST(DoorReply, NoRepliesGiveTheOpeningLineAlone) {
  EXPECT_EQ(script(tableOf({"Main Board"}), true, {}), "J;0\r\n");
}

TEST(DoorReply, ConferenceIsJoinedByPositionWhenItChanges) {
  ConferenceTable table =
      tableOf({"Main Board", "One", "Two", "Three", "Four", "Five", "Six", "Seven"});
  std::string record = lines({"E", "ALL", "Hi", "", "Y", "Text", kSave});
  // Joins come before the first, third and fifth replies. Going back to position 0 needs one,
  // though starting there does not.
  EXPECT_EQ(script(table, false, {{7}, {7}, {0}, {0}, {3}}),
            lines({"J;0", "J;Seven"}) + record + record + "J;Main Board\r\n" + record + record +
                "J;Three\r\n" + record);
  EXPECT_EQ(script(table, false, {{0}}), "J;0\r\n" + record);
  // Beyond the listed conferences the name is empty, and it is not "Main Board".
  EXPECT_EQ(script(table, true, {{255}}),
            lines({"J;0", "J;", "E", "ALL", "Hi", "", "Y", "Y", "Text", kSave}));
}

TEST(DoorReply, StatusAsteriskAloneGivesR) {
  for (char status : {'*', ' ', '+', '-', '~'}) {
    // The line end is typed for every status; an asterisk just puts R in front of it.
    std::string expected =
        lines({"J;0", "E", "ALL", "Hi", status == '*' ? "R" : "", "Y", "Text", kSave});
    EXPECT_EQ(script(tableOf({"Main Board"}), false, {{0, status}}), expected) << status;
  }
}

// The name is compared exactly, so other case or a trailing blank counts as another conference.
// Both answers are Y, so the number of Y lines is what shows the echo.
TEST(DoorReply, EchoLineUnlessTheConferenceIsExactlyMainBoard) {
  struct Case {
    const char* name;
    bool echo;
    int yLines;
  } cases[] = {
      {"Main Board", true, 1}, {"MAIN BOARD", true, 2}, {"Main Board ", true, 2},
      {"", true, 2},           {"General", true, 2},    {"General", false, 1},
  };
  for (const Case& c : cases) {
    std::string s = script(tableOf({c.name}), c.echo, {{0}});
    std::string expected = lines({"J;0", "E", "ALL", "Hi", ""}) + (c.yLines == 2 ? "Y\r\n" : "") +
                           lines({"Y", "Text", kSave});
    EXPECT_EQ(s, expected) << '"' << c.name << '"' << c.echo;
  }
}

TEST(DoorReply, FullWidthToAndSubjectRunIntoTheNextItem) {
  std::string t24(24, 't'), t25(25, 'T'), s24(24, 's'), s25(25, 'S');
  ConferenceTable table = tableOf({"Main Board"});
  EXPECT_EQ(script(table, false, {{0, ' ', t24, s24}}),
            lines({"J;0", "E", t24, s24, "", "Y", "Text", kSave}));
  // With 25 characters no line end follows, so the subject continues the same script line; with 24
  // it would start its own.
  EXPECT_EQ(script(table, false, {{0, ' ', t25, s24}}),
            lines({"J;0", "E", t25 + s24, "", "Y", "Text", kSave}));
  // The status key follows a full subject directly, giving 25 S and then R on one line.
  EXPECT_EQ(script(table, false, {{0, '*', t24, s25}}),
            lines({"J;0", "E", t24, s25 + "R", "Y", "Text", kSave}));
  EXPECT_EQ(script(table, false, {{0, ' ', "", ""}}),
            lines({"J;0", "E", "", "", "", "Y", "Text", kSave}));
}

TEST(DoorReply, BodyLines) {
  ConferenceTable table = tableOf({"Main Board"});
  std::string head = lines({"J;0", "E", "ALL", "Hi", "", "Y"});
  for (size_t piece : {0, 1, 3}) {
    // An empty body still leaves one empty line, because the save command begins with a line end.
    EXPECT_EQ(script(table, false, {{0, ' ', "ALL", "Hi", ""}}, piece),
              head + "\r\n" + kSave + "\r\n");
    // Line ends before the first text are dropped. The three after Hello end its line and add two
    // empty ones, and World is ended by the save command's own line end.
    EXPECT_EQ(
        script(table, false, {{0, ' ', "ALL", "Hi", "\xE3\xE3Hello\xE3\xE3\xE3World"}}, piece),
        head + lines({"Hello", "", "", "World", kSave}));
  }
}

TEST(DoorReply, CommandPrefixNeverReachesTheScriptFromTheReplies) {
  ConferenceTable table = tableOf({"Main Board",
                                   "Bad\x15"
                                   "Name"});
  // Conference name, To, Subject and body each carry the prefix, since the fields and the other
  // texts are replaced by different functions.
  std::string s = script(table, false,
                         {{1, ' ', "A\x15S", "Sub\x15", "\x15S\xE3quoted \x15S text\xE3\x15\x15"}});
  EXPECT_EQ(s, lines({"J;0", "J;Bad^Name", "E", "A^S", "Sub^", "", "Y", "^S", "quoted ^S text",
                      "^^", kSave}));
  for (size_t piece : {1, 2, 5})  // a long body, cut anywhere
    EXPECT_EQ(script(table, false, {{0, ' ', "A", "B", "\x15S\xE3quoted \x15S\x15"}}, piece),
              lines({"J;0", "E", "A", "B", "", "Y", "^S", "quoted ^S^", kSave}));
  // A LF or CR in To or Subject would answer the next prompts with the rest of the text.
  EXPECT_EQ(script(table, false, {{0, ' ', "A\nY", "B\nC", "T"}}),
            lines({"J;0", "E", "A Y", "B C", "", "Y", "T", kSave}));
  // Each CR becomes one space, even at the start, so the text keeps its length.
  EXPECT_EQ(script(table, false, {{0, ' ', "A\rY\rY", "\rB", "T"}}),
            lines({"J;0", "E", "A Y Y", " B", "", "Y", "T", kSave}));
  // The only 0x15 bytes are those of the save commands.
  EXPECT_EQ(std::count(s.begin(), s.end(), '\x15'), 1);
}

}  // namespace
