// The message file walk with the door reply script writer. The script is typed into the
// door line by line, so each reply must give exactly the lines its record has: a text that
// adds a line would answer the door's next prompt. And the script's only command to the
// editor is Ctrl-U followed by a letter; every one must be the "save" that ends a reply.
// The script reaches the file in text mode, checked against the bytes the writer gave. Each
// body the writer takes, whole or in pieces, is the plain rule's text of the message file.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "dorpost/door_reply.h"
#include "fuzz/reply_input.h"
#include "testing/memory_file.h"
#include "testing/text_pieces.h"

namespace {

long lineEnds(const std::string& text) {
  return std::count(text.begin(), text.end(), '\n');
}

struct WriteAsIs : LineFilter {
  void text(const char* piece, size_t length, host::OutFile& out) override {
    out.write(piece, length);
  }
  void endLine(host::OutFile&) override {}
};

// writeBodyLines, with and without a line filter, whole and in pieces, agrees with the
// plain way (`expected`).
void checkBodyLines(std::string_view body, const std::string& expected, std::string& got) {
  WriteAsIs asIs;
  kit_testing::MemoryBytes file(&got);
  static host::OutFile out;  // its buffer is kept from run to run
  for (LineFilter* filter : {static_cast<LineFilter*>(nullptr), static_cast<LineFilter*>(&asIs)}) {
    for (size_t piece : {0, 1, 7}) {
      out.open(file, host::FileMode::Raw, false);
      TextPieces pieces(body, piece);
      if (piece)
        writeBodyLines(pieces, out, filter);
      else
        writeBodyLines(body.data(), body.size(), out, filter);
      out.close();
      if (got != expected) fuzzing::finding("body lines differ from the plain way of writing them");
    }
  }
}

// Checks that each reply gave exactly the lines of its fields.
struct CheckedDoorReplies : fuzzing::CheckedReplies {
  CheckedDoorReplies(ReplyWriter& door, const fuzzing::ReplyInput& in, const ConferenceTable& table)
      : CheckedReplies(door, in), table(table), echo(in.echo) {}

  void checkRecord(const ReplyMessage& reply, std::string_view body,
                   const std::string& record) override {
    fuzzing::ReplyScratch& strings = fuzzing::scratch();
    strings.lines.clear();
    fuzzing::plainBodyLines(body, strings.lines);
    checkBodyLines(body, strings.lines, strings.expected);
    bool joins = reply.conference != conference;
    conference = reply.conference;
    long expected = (joins ? 1 : 0) + 1 + (std::strlen(reply.to) < 25) +
                    (std::strlen(reply.subject) < 25) + 1 +
                    (echo && table.byPosition(reply.conference) != "Main Board") + 1 +
                    lineEnds(strings.lines) + 2;
    if (lineEnds(record) != expected)
      fuzzing::finding("a reply's record has more or fewer lines than its fields");
  }

  const ConferenceTable& table;
  bool echo;
  uint8_t conference = 0;  ///< the conference the script is in, 0 at its start
};

// The text-mode file stores each LF as CR LF and every other byte as it is.
bool isTextModeOf(std::string_view file, std::string_view bytes) {
  size_t at = 0;
  for (size_t from = 0; from < bytes.size();) {
    const void* lf = std::memchr(bytes.data() + from, '\n', bytes.size() - from);
    size_t end =
        lf ? static_cast<size_t>(static_cast<const char*>(lf) - bytes.data()) : bytes.size();
    size_t plain = end - from;
    if (file.size() - at < plain || file.compare(at, plain, bytes.substr(from, plain)) != 0)
      return false;
    at += plain;
    if (!lf) break;
    if (file.compare(at, 2, "\r\n") != 0) return false;
    at += 2;
    from = end + 1;
  }
  return at == file.size();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzing::ReplyInput in = fuzzing::splitReplyInput(data, size);
  static ConferenceTable table;  // each read leaves nothing of the one before
  fuzzing::readTable(in, table);
  DoorReplyWriter door(table, in.echo);
  CheckedDoorReplies writer(door, in, table);
  std::string& output = fuzzing::scratch().output;
  int replies = fuzzing::walkInto(in, writer, output);
  writer.checkAllWritten();

  if (!isTextModeOf(output, fuzzing::scratch().raw))
    fuzzing::finding("text-mode output differs from its bytes");

  if (output.compare(0, 5, "J;0\r\n") != 0) fuzzing::finding("no opening line");
  long prefixes = std::count(output.begin(), output.end(), '\x15');
  if (prefixes != replies) fuzzing::finding("editor commands differ from replies written");
  for (size_t at = output.find('\x15'); at != std::string::npos; at = output.find('\x15', at + 1))
    if (output.compare(at, 4, "\x15S\r\n") != 0) fuzzing::finding("editor command other than save");
  return 0;
}
