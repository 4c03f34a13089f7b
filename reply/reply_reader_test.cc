#include "reply/reply_reader.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "common/command_archiver.h"
#include "host/process.h"
#include "reply/reply_program.h"
#include "reply/status.h"
#include "testing/captured_screen.h"
#include "testing/memory_file.h"
#include "testing/scoped.h"
#include "testing/support.h"
#include "testing/text_pieces.h"
#include "testing/zip_writer.h"

namespace {

using kit_testing::pathExists;
using kit_testing::readFile;
using kit_testing::ScopedCwd;
using kit_testing::ScopedEnv;
using kit_testing::TempDir;
using kit_testing::writeFile;

// One header block: spaces, with the fields the reader looks at.
std::string header(unsigned char status, const std::string& to, const std::string& subject,
                   const std::string& blocks, unsigned char conference) {
  unsigned char block[kBlockSize];
  std::memset(block, ' ', sizeof block);
  MessageHeader h = host::readRecord<MessageHeader>(block);
  h.status = static_cast<char>(status);
  std::memcpy(h.to, to.data(), std::min(to.size(), sizeof h.to));
  std::memcpy(h.subject, subject.data(), std::min(subject.size(), sizeof h.subject));
  std::memcpy(h.blocks, blocks.data(), std::min(blocks.size(), sizeof h.blocks));
  h.conference = conference;
  h.conferenceHigh = 1;  // the high half of a wider number, for the writer
  host::writeRecord(h, block);
  return std::string(reinterpret_cast<const char*>(block), sizeof block);
}

// A reply with its body padded with spaces to whole blocks and the block count to match.
std::string reply(unsigned char status, const std::string& to, const std::string& subject,
                  unsigned char conference, std::string body) {
  body.resize((body.size() + kBlockSize - 1) / kBlockSize * kBlockSize, ' ');
  std::string count = std::to_string(1 + body.size() / kBlockSize);
  return header(status, to, subject, count, conference) + body;
}

const std::string kBlockZero = std::string("Produced by the test") + std::string(108, ' ');

struct Seen {
  unsigned char status;
  std::string to, subject;
  int conference, conferenceHigh;
  std::string body;
  bool inPieces;
};

// Records the replies and writes one short line for each; with `takeBodies` off it leaves
// the pieces of long bodies untaken.
struct RecordingWriter : ReplyWriter {
  std::vector<Seen> seen;
  bool takeBodies = true;
  void writeOpening(host::OutFile& out) override { out.puts("J;0\n"); }
  void writeReply(const ReplyMessage& r, host::OutFile& out) override {
    EXPECT_EQ(std::memchr(r.body, '\0', r.bodyLength), nullptr);
    std::string body(r.body, r.bodyLength);
    const char* piece;
    size_t length;
    if (r.longBody) {
      EXPECT_EQ(r.bodyLength, 0u);
      while (takeBodies && r.longBody->next(piece, length)) body.append(piece, length);
    }
    seen.push_back(
        {r.status, r.to, r.subject, r.conference, r.conferenceHigh, body, r.longBody != nullptr});
    out.puts(r.to);
    out.put('\n');
    writeBodyLines(body.data(), body.size(), out);
    out.put('\n');
  }
};

const ScreenInfo kInfo = {"BRDPOST 1.02", "Number of replies processed:", 30};

// A plain console whose output the test reads.
struct CapturedConsole : kit_testing::CapturedScreen {
  CapturedConsole() : CapturedScreen(kInfo) {}
  std::string output() { return shown(); }
};

int walkOpen(host::InFile& in, RecordingWriter& writer, size_t area) {
  std::string written;
  kit_testing::MemoryBytes file(&written);
  host::OutFile out;
  out.open(file, host::FileMode::Text, false);
  CapturedConsole console;
  return walkReplies(in, writer, out, console.screen, area);
}

std::vector<Seen> walk(const std::string& file, int* replies = nullptr, size_t area = kBodyArea,
                       bool takeBodies = true) {
  kit_testing::MemoryBytes bytes(file);
  host::InFile in;
  in.open(bytes, host::FileMode::Raw);
  RecordingWriter writer;
  writer.takeBodies = takeBodies;
  int n = walkOpen(in, writer, area);
  if (replies) *replies = n;
  return writer.seen;
}

TEST(BlockCount, TakesTheSixBytesAlone) {
  struct Case {
    const char* field;
    int value;
  } cases[] = {{"  3   ", 3},  {"3     ", 3},      {"     3", 3},  {"      ", 0},
               {"-1    ", -1}, {"999999", 999999}, {"12ab  ", 12}, {"\t\t  7 ", 7}};
  for (const Case& c : cases) {
    std::string h = header(' ', "", "", c.field, 0);
    // The byte behind the field never joins.
    h[offsetof(MessageHeader, blocks) + sizeof(MessageHeader::blocks)] = '9';
    EXPECT_EQ(blockCount(host::readRecord<MessageHeader>(
                  reinterpret_cast<const unsigned char*>(h.data()))),
              c.value)
        << c.field;
  }
}

TEST(HeaderFieldText, CutsAtNulTrimsAndNeverReadsBeyondTheField) {
  struct Case {
    std::string field;  // 25 bytes, followed by 'X' bytes in memory
    const char* text;
  } cases[] = {
      {"ABCDEFGHIJKLMNOPQRSTUVWXY", "ABCDEFGHIJKLMNOPQRSTUVWXY"},
      {std::string("SYSOP") + std::string(20, '\0'), "SYSOP"},
      {std::string("A B  ") + '\0' + "hidden text behind nul", "A B"},
      {std::string(25, ' '), ""},
      {"JOHN DOE\t \xE3                ", "JOHN DOE"},
  };
  for (const Case& c : cases) {
    std::string mem = c.field + "XXXXXXXX";
    constexpr int kWidth = sizeof(MessageHeader::to);
    char text[kWidth + 1];
    std::memset(text, '#', sizeof text);
    headerFieldText(mem.data(), kWidth, text);
    EXPECT_STREQ(text, c.text);
  }
}

// CONTROL.DAT: ten lines, the count, then number and name per conference.
std::string control(const std::string& count, const std::vector<std::string>& rest,
                    const char* lineEnd = "\r\n") {
  std::string s;
  for (int i = 1; i <= 10; ++i) s += "line " + std::to_string(i) + lineEnd;
  s += count + lineEnd;
  for (const std::string& r : rest) s += r + lineEnd;
  return s;
}

struct ReadList {
  ConferenceTable table;
  std::string printed;
  explicit ReadList(const std::string& text) {
    kit_testing::MemoryBytes bytes(text);
    host::InFile in;
    in.open(bytes, host::FileMode::Text);
    CapturedConsole console;
    readConferenceList(in, table, *console.screen.console);
    printed = console.output();
  }
};

TEST(ReadConferenceList, LooksUpByPositionAndByNumber) {
  ReadList r(control("3", {"5", "SUPPORT", "0", "MAIN BOARD", "5", "AGAIN FIVE"}));
  EXPECT_EQ(r.table.listed, 3);
  EXPECT_EQ(r.printed, "SUPPORT\nMAIN BOARD\nAGAIN FIVE\n");
  EXPECT_EQ(r.table.byPosition(0), "SUPPORT");
  EXPECT_EQ(r.table.byPosition(2), "AGAIN FIVE");
  EXPECT_EQ(r.table.byPosition(3), "");
  EXPECT_EQ(r.table.byPosition(255), "");
  ASSERT_NE(r.table.byNumber(0), nullptr);
  EXPECT_EQ(*r.table.byNumber(0), "MAIN BOARD");
  EXPECT_EQ(*r.table.byNumber(5), "SUPPORT");  // the first of two entries counts
  EXPECT_EQ(r.table.byNumber(1), nullptr);
}

TEST(ReadConferenceList, CountZeroOrBelowListsNothing) {
  // "0" with one pair behind it is the standard layout's single conference (see
  // conference_count_test.cc); with nothing behind it, it lists nothing.
  ReadList zero(control("0", {}));
  EXPECT_EQ(zero.table.listed, 0);
  for (const char* count : {"-2", "none"}) {
    ReadList r(control(count, {"0", "MAIN BOARD"}));
    EXPECT_EQ(r.table.listed, 0) << count;
    EXPECT_EQ(r.table.byPosition(0), "");
    EXPECT_EQ(r.table.byNumber(0), nullptr);
    EXPECT_EQ(r.printed, "");
  }
}

TEST(ReadConferenceList, LongLineAmongTheFirstTenCountsAsTwo) {
  // Nine lines, the third of 200 characters, so the tenth line of the file is read as line 11.
  std::string s;
  for (int i = 1; i <= 9; ++i) s += (i == 3 ? std::string(200, 'x') : "line") + std::string("\r\n");
  s += "2\r\n3\r\nA\r\n4\r\nB\r\n";
  ReadList r(s);
  ASSERT_EQ(r.table.listed, 2);
  EXPECT_EQ(r.table.entries[0].number, 3);
  EXPECT_EQ(r.table.byPosition(0), "A");
  EXPECT_EQ(r.table.entries[1].number, 4);
  EXPECT_EQ(r.table.byPosition(1), "B");
}

TEST(ReadConferenceList, ShortFileRepeatsItsLastLine) {
  ReadList r(control("3", {"7", "ONLY"}));
  ASSERT_EQ(r.table.listed, 3);
  EXPECT_EQ(r.table.byPosition(0), "ONLY");
  EXPECT_EQ(r.table.entries[0].number, 7);
  EXPECT_EQ(r.table.byPosition(1), "ONLY");
  EXPECT_EQ(r.table.byPosition(2), "ONLY");
}

TEST(ReadConferenceList, CtrlZEndsTheTextAndLfAloneEndsLines) {
  ReadList r(control("2", {"1", "FIRST", "2", "SECOND\x1A", "3", "THIRD"}, "\n"));
  ASSERT_EQ(r.table.listed, 2);
  EXPECT_EQ(r.table.byPosition(1), "SECOND");
}

TEST(ReadConferenceList, KeepsLongNamesWholeAndStopsAfter256Conferences) {
  std::vector<std::string> rest;
  for (int i = 0; i < 300; ++i) {
    rest.push_back(std::to_string(1000 + i));
    rest.push_back("CONFERENCE NAME OF FORTY CHARACTERS " + std::to_string(1000 + i));
  }
  ReadList r(control("300", rest));
  ASSERT_EQ(r.table.listed, 256);
  EXPECT_EQ(r.table.byPosition(255), "CONFERENCE NAME OF FORTY CHARACTERS 1255");
  EXPECT_EQ(r.table.entries[255].number, 1255);
  EXPECT_EQ(r.table.byNumber(1256), nullptr);
}

TEST(ReadConferenceList, ShorterListReadIntoTheSameTableLeavesNothingOfTheFirst) {
  ReadList r(control("3", {"1", "FIRST CONFERENCE OF A LONG NAME", "2", "SECOND", "3", "THIRD"}));
  std::string shorter = control("1", {"7", "ONLY"});
  kit_testing::MemoryBytes bytes(shorter);
  host::InFile in;
  in.open(bytes, host::FileMode::Text);
  CapturedConsole console;
  readConferenceList(in, r.table, *console.screen.console);
  ASSERT_EQ(r.table.listed, 1);
  EXPECT_EQ(r.table.byPosition(0), "ONLY");
  EXPECT_EQ(r.table.byNumber(2), nullptr);
  for (int n = 1; n < 256; ++n) {
    EXPECT_EQ(r.table.entries[n].name, "") << n;
    EXPECT_EQ(r.table.entries[n].number, 0) << n;
  }
}

// The body written whole, or in pieces of `piece` bytes when given.
std::string bodyLines(const std::string& body, LineFilter* filter = nullptr, size_t piece = 0) {
  std::string written;
  kit_testing::MemoryBytes file(&written);
  host::OutFile out;
  out.open(file, host::FileMode::Text, false);
  if (piece == 0) {
    writeBodyLines(body.data(), body.size(), out, filter);
  } else {
    TextPieces pieces(body, piece);
    writeBodyLines(pieces, out, filter);
  }
  out.close();
  return written;
}

TEST(WriteBodyLines, MarksAfterTheFirstTextGiveLineEnds) {
  struct Case {
    std::string body, written;
  } cases[] = {
      {"\xE3\xE3Hello\xE3\xE3\xE3World", "Hello\r\n\r\n\r\nWorld"},
      {"a\nb", "a\r\nb"},
      {"a\rb", "a\rb"},
      {"", ""},
      {" \xE3x", " \r\nx"},
      {"\xE3\xE3\xE3", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(bodyLines(c.body), c.written);
}

TEST(WriteBodyLines, FileAndMemoryAgreeOnALongBody) {
  // The file's buffered translation works in blocks; lines of every length and runs of marks
  // and LF bytes must come out as the plain rule gives them, across the buffer's ends too.
  std::string body, expected;
  unsigned seed = 7;
  while (body.size() < 300000) {
    seed = seed * 1103515245 + 12345;
    unsigned v = (seed >> 16) % 23;
    char c = v == 0 ? '\xE3' : v == 1 ? '\n' : static_cast<char>('a' + v);
    if (body.empty() && c == '\xE3') continue;
    body += c;
    if (c == '\xE3' || c == '\n') expected += '\r';
    expected += c == '\xE3' ? '\n' : c;
  }
  TempDir dir;
  host::OutFile out;
  ASSERT_TRUE(host::realFileSystem().create((dir / "OUT.TXT").c_str(), host::FileMode::Text, out));
  writeBodyLines(body.data(), body.size(), out);
  ASSERT_TRUE(out.close());
  EXPECT_TRUE(readFile(dir / "OUT.TXT") == expected);
  EXPECT_TRUE(bodyLines(body) == expected);
}

// Brackets each line and records it whole, however many pieces it came in.
struct RecordingFilter : LineFilter {
  std::vector<std::string> lines;
  std::string line;
  bool open = false;
  void text(const char* piece, size_t length, host::OutFile& out) override {
    if (!open) out.put('[');
    open = true;
    line.append(piece, length);
    out.write(piece, length);
  }
  void endLine(host::OutFile& out) override {
    out.puts(open ? "]" : "[]");
    lines.push_back(line);
    line.clear();
    open = false;
  }
};

TEST(WriteBodyLines, EveryLineOfTheOutputPassesTheFilterWhole) {
  for (size_t piece : {0, 1, 2, 4, 100}) {
    RecordingFilter filter;
    EXPECT_EQ(bodyLines("\xE3one\xE3\xE3two\nthree", &filter, piece),
              "[one]\r\n[]\r\n[two]\r\n[three]")
        << piece;
    EXPECT_EQ(filter.lines, (std::vector<std::string>{"one", "", "two", "three"}));
    RecordingFilter none;
    EXPECT_EQ(bodyLines("\xE3\xE3", &none, piece), "");
    EXPECT_TRUE(none.lines.empty());
  }
}

TEST(WriteBodyLines, PiecesGiveWhatTheWholeBodyGives) {
  // Marks at the start that span pieces still give nothing; a mark at a piece's end is one
  // line end.
  const std::string bodies[] = {"\xE3\xE3\xE3Hello\xE3\xE3\xE3World",
                                "a\nb\xE3\n\xE3"
                                "c",
                                std::string(300, 'x') + "\xE3" + std::string(5, 'y'), " \xE3x"};
  for (const std::string& body : bodies) {
    for (size_t piece = 1; piece <= body.size() + 1; ++piece) {
      EXPECT_EQ(bodyLines(body, nullptr, piece), bodyLines(body)) << piece;
      RecordingFilter whole, pieces;
      EXPECT_EQ(bodyLines(body, &pieces, piece), bodyLines(body, &whole)) << piece;
      EXPECT_EQ(pieces.lines, whole.lines);
    }
  }
}

TEST(WalkReplies, NoReplies) {
  int n = -1;
  EXPECT_TRUE(walk("", &n).empty());
  EXPECT_TRUE(walk(kBlockZero).empty());
  EXPECT_TRUE(walk(kBlockZero + std::string(127, ' '), &n).empty());  // short tail ignored
  EXPECT_EQ(n, 0);
}

TEST(WalkReplies, FieldsBodiesAndBlockCounts) {
  std::string file = kBlockZero;
  file += reply('*', "ABCDEFGHIJKLMNOPQRSTUVWXY", "Test", 200, "Hello\xE3World\xE3 \t\xE3");
  file += header(' ', "EMPTY", "one block", "1", 0);
  file += header('-', "ZERO", "no body", "0", 3);  // counts as one block
  file += header('+', "NEGATIVE", "no body", "-3", 4);
  file += reply(' ', "NUL", "cut", 5, std::string("Short\0Junk after the nul", 24));
  file += reply(' ', "LAST", "hi", 6, "Hi");
  file += std::string(100, 'x');  // a tail of fewer than 128 bytes
  int n = 0;
  std::vector<Seen> seen = walk(file, &n);
  ASSERT_EQ(n, 6);
  ASSERT_EQ(seen.size(), 6u);
  EXPECT_EQ(seen[0].status, '*');
  EXPECT_EQ(seen[0].to, "ABCDEFGHIJKLMNOPQRSTUVWXY");
  EXPECT_EQ(seen[0].subject, "Test");
  EXPECT_EQ(seen[0].conference, 200);
  EXPECT_EQ(seen[0].conferenceHigh, 1);
  EXPECT_EQ(seen[0].body, "Hello\xE3World");
  EXPECT_EQ(seen[1].body, "");
  EXPECT_EQ(seen[2].to, "ZERO");
  EXPECT_EQ(seen[2].body, "");
  EXPECT_EQ(seen[3].to, "NEGATIVE");
  EXPECT_EQ(seen[4].body, "Short");
  EXPECT_EQ(seen[5].to, "LAST");
  EXPECT_EQ(seen[5].body, "Hi");  // nothing of the longer bodies before it
}

// The body text by the plain rule: up to the first NUL, without trailing blanks and marks.
std::string plainText(const std::string& body) {
  std::string text = body.substr(0, body.find('\0'));
  while (!text.empty() && std::strchr(" \t\n\v\f\r\xE3", text.back())) text.pop_back();
  return text;
}

TEST(WalkReplies, BodiesLongerThanTheAreaGiveTheSameTextInPieces) {
  std::string letters;
  for (int i = 0; letters.size() < 40000; ++i) letters += "line " + std::to_string(i) + "\xE3";
  const std::string bodies[] = {
      letters,
      letters.substr(0, 20000) + '\0' + letters,                  // a NUL far in
      std::string(50000, ' ') + "\xE3\t\rZ",                      // blanks, then one letter
      std::string(40000, ' ') + std::string(300, '\xE3') + "\t",  // nothing but blanks
      '\0' + letters,
      "short",
  };
  std::string file = kBlockZero;
  for (size_t i = 0; i < std::size(bodies); ++i)
    file += reply(' ', "R" + std::to_string(i), "", 1, bodies[i]);
  // The file ends inside a body whose header counts the most blocks there can be.
  file += header(' ', "CUT", "", "999999", 0) + letters.substr(0, 30000) + "  \xE3 ";
  const size_t replies = std::size(bodies) + 1;
  auto expected = [&](size_t i) {
    return plainText(i < std::size(bodies) ? bodies[i] : letters.substr(0, 30000));
  };

  for (size_t area : {2, 3, 127, 128, 129, 1000, 16384}) {
    for (bool take : {true, false}) {
      std::vector<Seen> seen = walk(file, nullptr, area, take);
      ASSERT_EQ(seen.size(), replies) << area;
      for (size_t i = 0; i < replies; ++i) {
        std::string to = "CUT";
        if (i < std::size(bodies)) {
          to = "R";
          to += std::to_string(i);
        }
        EXPECT_EQ(seen[i].to, to);
        if (take) {
          EXPECT_TRUE(seen[i].body == expected(i)) << area << " " << i;
        }
      }
      EXPECT_EQ(seen[5].inPieces, area <= 128);  // one block of body
      EXPECT_TRUE(seen[0].inPieces);
    }
  }

  // From a file the look ahead reads at its own offsets; the reads go on where they were.
  TempDir dir;
  writeFile(dir / "R.MSG", file);
  host::InFile in;
  ASSERT_TRUE(host::realFileSystem().openIn((dir / "R.MSG").c_str(), host::FileMode::Raw, in));
  RecordingWriter writer;
  ASSERT_EQ(walkOpen(in, writer, 1000), static_cast<int>(replies));
  for (size_t i = 0; i < replies; ++i) EXPECT_TRUE(writer.seen[i].body == expected(i)) << i;
}

// A body that the message file's buffer holds whole is written from there, one that runs past
// it through the body area: over many buffers, with bodies of one to forty blocks at every
// offset of them, each reply gets its own text, and the header behind it is found.
TEST(WalkReplies, BodiesInTheBufferAndAcrossItsEndGiveTheirText) {
  std::string file = kBlockZero;
  std::vector<std::string> bodies;
  for (int i = 0; file.size() < 8 * 64 * 1024; ++i) {
    std::string body = "reply " + std::to_string(i) + "\xE3";
    body.append(static_cast<size_t>(i * 37 % (40 * 128)), static_cast<char>('a' + i % 26));
    if (i % 5 == 0) body += std::string("\0hidden", 7);
    bodies.push_back(body);
    file += reply(' ', "R" + std::to_string(i), "", 1, body);
  }
  std::vector<Seen> seen = walk(file);
  ASSERT_EQ(seen.size(), bodies.size());
  for (size_t i = 0; i < bodies.size(); ++i) {
    ASSERT_EQ(seen[i].to, "R" + std::to_string(i));
    ASSERT_TRUE(seen[i].body == plainText(bodies[i])) << i;
  }
}

TEST(WalkReplies, FileEndingInsideABodyGivesTheBytesThere) {
  // A forged count of 999999 blocks must neither hang nor ask for memory the file lacks.
  std::string file = kBlockZero + header(' ', "CUT", "", "999999", 0) + "Part of a body   ";
  std::vector<Seen> seen = walk(file);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].body, "Part of a body");
}

// The reply run inside WORK (convertReplyPackets) in a scratch tree: a PKUNZIP stand-in that
// copies from a directory, the reply "packet" and mail "packet" as directories, and WORK as
// the current directory.
const ProgramInfo kProgram = {
    "BRDPOST",
    {ReplyStatus::kRepliesConverted, ReplyStatus::kUsage, ReplyStatus::kWork, ReplyStatus::kConfig},
    "",
    "",
    {"BRDPOST", "Number of replies processed:", 31},
    false,
    "",
    ""};

class ReaderRun : public ::testing::Test {
 protected:
  void SetUp() override {
    kit_testing::makeDirs(dir / "bin");
    kit_testing::makeDirs(dir / "REPLY");
    kit_testing::makeDirs(dir / "MAIL");
    kit_testing::makeDirs(dir / "WORK");
    // The packets are zip archives made from the files of REPLY and MAIL as a run starts.
    std::string tool = dir / "bin/PKUNZIP";
    writeFile(tool, "#!/bin/sh\nshift; exec unzip -o -qq \"$@\"\n");
    chmod(tool.c_str(), 0755);
    std::string path = dir / "bin:";
    path += std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin";
    pathEnv.emplace("PATH", path);
    comspecEnv.emplace("COMSPEC", nullptr);
    cwd.emplace(dir / "WORK");
    replyPath = dir / "MYBOARD.REP";
    mailPath = dir / "MYBOARD.QWK";
    outputPath = dir / "MYBOARD.PCB";
    frame.program = &kProgram;
    frame.screen = console.screen;
    frame.files = &host::realFileSystem();
    frame.archiver = &archiver;
    writeFile(dir / "REPLY/MYBOARD.MSG",
              kBlockZero + reply('*', "SYSOP", "Test", 0, "Hello") + reply(' ', "ALL", "", 0, ""));
    writeFile(dir / "REPLY/EXTRA.TXT", "kept");
    writeFile(dir / "MAIL/CONTROL.DAT", control("1", {"0", "MAIN BOARD"}));
  }
  // Runs the reader; gives the status it failed with, 0 when it returned.
  int runReader() {
    packets();
    ReplyRun r = {outputPath.c_str(), "MYBOARD"};
    ConferenceTable table;
    RecordingWriter writer;
    try {
      convertReplyPackets(frame, replyPath, mailPath, r, table, writer);
    } catch (const RunFailure& f) {
      return f.status;
    }
    return 0;
  }
  bool inWork(const char* name) { return pathExists(dir / "WORK/" + name); }
  // The reply and mail packets, holding the files of REPLY and MAIL.
  void packets() {
    for (const auto& [from, to] : {std::pair{dir / "REPLY", replyPath}, {dir / "MAIL", mailPath}}) {
      std::vector<kit_testing::ZipEntry> members;
      for (const std::string& name : kit_testing::listDir(from))
        members.push_back({name, readFile(from + "/" + name)});
      writeFile(to, kit_testing::makeZip(members));
    }
  }

  TempDir dir;
  // Declared after dir, so that the directory is left before it is removed.
  std::optional<ScopedEnv> pathEnv, comspecEnv;
  std::optional<ScopedCwd> cwd;
  std::string replyPath, mailPath, outputPath;
  CapturedConsole console;
  CommandArchiver archiver{host::realFileSystem(), interpreterRunner()};
  Frame frame;  // the run's, on the console
};

TEST_F(ReaderRun, ConvertsAndDeletesItsScratchFiles) {
  writeFile(dir / "WORK/OWN.TXT", "the user's");
  EXPECT_EQ(runReader(), 0);
  EXPECT_EQ(readFile(outputPath), "J;0\r\nSYSOP\r\nHello\r\nALL\r\n\r\n");
  EXPECT_FALSE(inWork("MYBOARD.MSG"));
  EXPECT_FALSE(inWork("CONTROL.DAT"));
  // What the packets held besides goes too: it must not travel into the next packet.
  EXPECT_FALSE(inWork("EXTRA.TXT"));
  EXPECT_EQ(readFile(dir / "WORK/OWN.TXT"), "the user's");
  frame.screen.endCount();  // as the frame's finishRun does
  std::string shown = console.output();
  EXPECT_NE(shown.find("MAIN BOARD\n"), std::string::npos);
  EXPECT_NE(shown.find("Number of replies processed: 2\n"), std::string::npos);
}

TEST_F(ReaderRun, InterpreterThatCannotStartGivesStatus4AndDeletesNothing) {
  writeFile(dir / "WORK/LEFT.TXT", "x");
  comspecEnv->set((dir / "no-such-shell").c_str());
  EXPECT_EQ(runReader(), 4);
  EXPECT_EQ(console.output(), "Error unZIPping the file " + replyPath + "\n");
  EXPECT_TRUE(inWork("LEFT.TXT"));
  EXPECT_FALSE(pathExists(outputPath));
}

TEST_F(ReaderRun, MailPacketCommandThatCannotRunGivesStatus4) {
  // A command line over 123 characters cannot be given to the interpreter.
  mailPath = dir / std::string(120, 'M');
  EXPECT_EQ(runReader(), 4);
  EXPECT_EQ(console.output(), "Error unZIPping the file " + mailPath + "\n");
  // What the reply packet had unpacked goes again.
  EXPECT_FALSE(inWork("MYBOARD.MSG"));
  EXPECT_FALSE(inWork("EXTRA.TXT"));
}

TEST_F(ReaderRun, MissingControlDatGivesStatus8EvenWithAnEarlierOneInWork) {
  std::remove((dir / "MAIL/CONTROL.DAT").c_str());
  writeFile(dir / "WORK/CONTROL.DAT", control("1", {"0", "YESTERDAY"}));
  EXPECT_EQ(runReader(), 8);
  EXPECT_EQ(console.output(), "Unable to open CONTROL.DAT\n");
  EXPECT_FALSE(inWork("MYBOARD.MSG"));
  EXPECT_FALSE(inWork("EXTRA.TXT"));
  EXPECT_FALSE(pathExists(outputPath));
}

TEST_F(ReaderRun, MissingMessageFileGivesStatus6EvenWithAnEarlierOneInWork) {
  std::remove((dir / "REPLY/MYBOARD.MSG").c_str());
  writeFile(dir / "WORK/MYBOARD.MSG", kBlockZero + reply(' ', "YESTERDAY", "", 0, "old"));
  EXPECT_EQ(runReader(), 6);
  EXPECT_NE(console.output().find("Unable to open the file MYBOARD.MSG\n"), std::string::npos);
  EXPECT_FALSE(inWork("MYBOARD.MSG"));
  EXPECT_FALSE(inWork("CONTROL.DAT"));
  EXPECT_FALSE(inWork("EXTRA.TXT"));
  EXPECT_FALSE(pathExists(outputPath));
}

TEST_F(ReaderRun, OutputThatCannotBeOpenedGivesStatus5AndIsLeftAlone) {
  kit_testing::makeDirs(outputPath);  // something that is not this run's: a directory
  EXPECT_EQ(runReader(), 5);
  EXPECT_NE(console.output().find("Error openning the file " + outputPath + "\n"),
            std::string::npos);
  EXPECT_TRUE(pathExists(outputPath));
  EXPECT_FALSE(inWork("MYBOARD.MSG"));
  EXPECT_FALSE(inWork("CONTROL.DAT"));
}

TEST_F(ReaderRun, FailedWriteGivesStatus5AndRemovesThePartialOutput) {
  // Each two body bytes give three bytes of output, so the limit lets the unpacked message
  // file through and stops the output.
  std::string body;
  for (int i = 0; i < 4000; ++i) body += "a\xE3";
  body += "end";
  writeFile(dir / "REPLY/MYBOARD.MSG", kBlockZero + reply(' ', "BIG", "", 0, body));
  host::ignoreFileSizeSignal();
  rlimit old;
  getrlimit(RLIMIT_FSIZE, &old);
  rlimit small = old;
  small.rlim_cur = 10240;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  int status = runReader();
  setrlimit(RLIMIT_FSIZE, &old);
  EXPECT_EQ(status, 5);
  EXPECT_NE(console.output().find("Error writing the file " + outputPath + "\n"),
            std::string::npos);
  EXPECT_FALSE(pathExists(outputPath));
  EXPECT_FALSE(inWork("MYBOARD.MSG"));
  EXPECT_TRUE(pathExists(dir / "REPLY/MYBOARD.MSG"));
}

}  // namespace
