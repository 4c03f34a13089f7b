// How a reply fuzz target cuts its input: byte 0 holds switches (bit 0: echo; bits 1-3: the
// body area's size, from the full one down to a few bytes, so that bodies longer than the
// area are read in pieces), bytes 1-2 the length of the CONTROL.DAT part (little-endian),
// then CONTROL.DAT, then the message file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/text.h"
#include "fuzz/fuzz_support.h"
#include "host/file.h"
#include "reply/reply_reader.h"

namespace fuzzing {

struct ReplyInput {
  bool echo = false;
  size_t bodyArea = kBodyArea;
  const uint8_t* control = nullptr;
  size_t controlSize = 0;
  const uint8_t* messages = nullptr;
  size_t messagesSize = 0;
};

inline ReplyInput splitReplyInput(const uint8_t* data, size_t size) {
  ReplyInput in;
  if (size < 3) return in;
  in.echo = data[0] & 1;
  constexpr size_t kAreas[] = {kBodyArea, 2, 3, 5, 17, 128, 129, 300};
  in.bodyArea = kAreas[(data[0] >> 1) & 7];
  size_t controlSize = data[1] | (data[2] << 8);
  data += 3;
  size -= 3;
  in.controlSize = controlSize < size ? controlSize : size;
  in.control = data;
  in.messages = data + in.controlSize;
  in.messagesSize = size - in.controlSize;
  return in;
}

/// Reads the conference list of the input's CONTROL.DAT part into `table`.
inline void readTable(const ReplyInput& in, ConferenceTable& table) {
  QuietScreen quiet;
  host::InFile control;
  control.openMemory(in.control, in.controlSize, host::FileMode::Text);
  readConferenceList(control, table, quiet.console);
}

/// Walks the replies of the input's message part into `output` (text mode, as the programs
/// write it) with `writer`; gives the count.
inline int walkInto(const ReplyInput& in, ReplyWriter& writer, std::string& output) {
  QuietScreen quiet;
  host::InFile messages;
  messages.openMemory(in.messages, in.messagesSize, host::FileMode::Raw);
  host::OutFile out;
  out.createMemory(&output, host::FileMode::Text);
  writer.writeOpening(out);
  int replies = walkReplies(messages, writer, out, quiet.screen, in.bodyArea);
  if (!out.close()) finding("memory output failed");
  return replies;
}

/// The body texts of the message part by the plain rule: behind block 0, each header's
/// body blocks (what the file holds of them), cut at the first NUL, without trailing blanks
/// and marks.
inline std::vector<std::string> plainBodies(const ReplyInput& in) {
  std::vector<std::string> bodies;
  const char* file = reinterpret_cast<const char*>(in.messages);
  constexpr size_t kBlock = kBlockSize;
  for (size_t at = kBlock; at <= in.messagesSize && in.messagesSize - at >= kBlock;) {
    int blocks = blockCount(decodeHeader(in.messages + at));
    at += kBlock;
    size_t bytes = blocks > 1 ? static_cast<size_t>(blocks - 1) * kBlock : 0;
    std::string text(file + at, bytes < in.messagesSize - at ? bytes : in.messagesSize - at);
    text.resize(std::strlen(text.c_str()));
    while (!text.empty() && isTrailingBlank(static_cast<unsigned char>(text.back())))
      text.pop_back();
    bodies.push_back(text);
    if (bytes >= in.messagesSize - at) break;
    at += bytes;
  }
  return bodies;
}

/// A body's lines as the format defines them, written the plain way: marks before the first
/// other byte give nothing, every later mark a line end (a LF byte is one as it stands).
inline std::string plainBodyLines(std::string_view body) {
  std::string text;
  bool started = false;
  for (char byte : body) {
    if (static_cast<unsigned char>(byte) == 0xE3) {
      if (started) text += '\n';
    } else {
      started = true;
      text += byte;
    }
  }
  return text;
}

/// The text of a reply's body, whole or in pieces; the pieces a writer takes are recorded as
/// they pass. Each piece must hold something and no NUL.
struct BodyTaken : BodyPieces {
  explicit BodyTaken(const ReplyMessage& reply) : real(reply.longBody) {
    if (!real) text.assign(reply.body, reply.bodyLength);
  }
  bool next(const char*& piece, size_t& length) override {
    if (!real || !real->next(piece, length)) return false;
    if (length == 0 || std::memchr(piece, '\0', length)) finding("empty piece or NUL in a piece");
    text.append(piece, length);
    return true;
  }
  BodyPieces* real;
  std::string text;
};

/// Passes each reply to the writer under test, which writes it into a record of its own, and
/// checks that the body it took, whole or in pieces, is the plain rule's text of the message
/// file; `checkRecord` then looks at the record before it goes on to the output.
struct CheckedReplies : ReplyWriter {
  CheckedReplies(ReplyWriter& tested, const ReplyInput& in)
      : tested(tested), bodies(plainBodies(in)) {}

  void writeOpening(host::OutFile& out) override {
    std::string opening;
    host::OutFile piece;
    piece.createMemory(&opening, host::FileMode::Raw);
    tested.writeOpening(piece);
    piece.close();
    raw += opening;
    out.write(opening.data(), opening.size());
  }

  void writeReply(const ReplyMessage& reply, host::OutFile& out) override {
    std::string record;
    host::OutFile piece;
    piece.createMemory(&record, host::FileMode::Raw);
    BodyTaken body(reply);
    ReplyMessage passed = reply;
    if (reply.longBody) passed.longBody = &body;
    tested.writeReply(passed, piece);
    piece.close();
    if (replies >= bodies.size() || body.text != bodies[replies++])
      finding("body text differs from the plain rule's");
    checkRecord(reply, body.text, record);
    raw += record;
    out.write(record.data(), record.size());
  }

  virtual void checkRecord(const ReplyMessage& reply, const std::string& body,
                           const std::string& record) = 0;

  /// After the walk: every reply of the file was written.
  void checkAllWritten() const {
    if (replies != bodies.size()) finding("replies differ from the file's");
  }

  ReplyWriter& tested;
  std::vector<std::string> bodies;  ///< by the plain rule, in file order
  size_t replies = 0;
  std::string raw;  ///< everything written, before the text mode's line ends
};

}  // namespace fuzzing
