// The message file walk with the door reply script writer. The script is typed into the
// door line by line, so each reply must give exactly the lines its record has: a text that
// adds a line would answer the door's next prompt. And the script's only command to the
// editor is Ctrl-U followed by a letter; every one must be the "save" that ends a reply.
// The script reaches the file in text mode, checked against the bytes the writer gave.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "dorpost/door_reply.h"
#include "fuzz/reply_input.h"

namespace {

// Line ends that writeBodyLines gives for a body: each 0xE3 mark after the first other
// byte, and each LF byte.
long bodyLineEnds(const ReplyMessage& reply) {
  long ends = 0;
  bool text = false;
  for (size_t i = 0; i < reply.bodyLength; ++i) {
    unsigned char c = static_cast<unsigned char>(reply.body[i]);
    if (c == '\n' || (c == 0xE3 && text)) ++ends;
    if (c != 0xE3) text = true;
  }
  return ends;
}

// The body lines as the format defines them, written the plain way: marks before the first
// other byte give nothing, every later mark and every LF byte a line end.
std::string referenceBodyLines(const ReplyMessage& reply) {
  std::string text;
  bool started = false;
  for (size_t i = 0; i < reply.bodyLength; ++i) {
    unsigned char c = static_cast<unsigned char>(reply.body[i]);
    if (c == 0xE3) {
      if (started) text += '\n';
    } else {
      started = true;
      text += static_cast<char>(c);
    }
  }
  return text;
}

void writeAsIs(const char* text, size_t length, host::OutFile& out) {
  out.write(text, length);
}

// writeBodyLines, with and without a line hook, agrees with the plain way.
void checkBodyLines(const ReplyMessage& reply) {
  std::string expected = referenceBodyLines(reply);
  for (LineTextWriter hook : {static_cast<LineTextWriter>(nullptr), &writeAsIs}) {
    std::string got;
    host::OutFile out;
    out.createMemory(&got, host::FileMode::Raw);
    writeBodyLines(reply.body, reply.bodyLength, out, hook);
    out.close();
    if (got != expected) fuzzing::finding("body lines differ from the plain way of writing them");
  }
}

// Writes each reply through the door writer and checks the lines it gave.
struct CheckedWriter : ReplyWriter {
  CheckedWriter(const ConferenceTable& table, bool echo) : door(table, echo), echo(echo) {}

  void writeOpening(host::OutFile& out) override {
    std::string opening;
    host::OutFile piece;
    piece.createMemory(&opening, host::FileMode::Raw);
    door.writeOpening(piece);
    piece.close();
    raw += opening;
    out.write(opening.data(), opening.size());
  }

  void writeReply(const ReplyMessage& reply, host::OutFile& out) override {
    checkBodyLines(reply);
    std::string record;
    host::OutFile piece;
    piece.createMemory(&record, host::FileMode::Raw);
    bool joins = reply.conference != door.previousConference;
    door.writeReply(reply, piece);
    piece.close();
    long expected = (joins ? 1 : 0) + 1 + (std::strlen(reply.to) < 25) +
                    (std::strlen(reply.subject) < 25) + 1 +
                    (echo && door.table.byPosition(reply.conference) != "Main Board") + 1 +
                    bodyLineEnds(reply) + 2;
    if (std::count(record.begin(), record.end(), '\n') != expected)
      fuzzing::finding("a reply's record has more or fewer lines than its fields");
    raw += record;
    out.write(record.data(), record.size());
  }

  DoorReplyWriter door;
  bool echo;
  std::string raw;  ///< everything written, before the text mode's line ends
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzing::ReplyInput in = fuzzing::splitReplyInput(data, size);
  auto table = std::make_unique<ConferenceTable>();
  fuzzing::readTable(in, *table);
  CheckedWriter writer(*table, in.echo);
  std::string output;
  int replies = fuzzing::walkInto(in, writer, output);

  // The text-mode file stores each LF as CR LF and every other byte as it is.
  std::string expected;
  for (char c : writer.raw) {
    if (c == '\n') expected += '\r';
    expected += c;
  }
  if (output != expected) fuzzing::finding("text-mode output differs from its bytes");

  if (output.compare(0, 5, "J;0\r\n") != 0) fuzzing::finding("no opening line");
  long prefixes = std::count(output.begin(), output.end(), '\x15');
  if (prefixes != replies) fuzzing::finding("editor commands differ from replies written");
  for (size_t at = output.find('\x15'); at != std::string::npos; at = output.find('\x15', at + 1))
    if (output.compare(at, 4, "\x15S\r\n") != 0) fuzzing::finding("editor command other than save");
  return 0;
}
