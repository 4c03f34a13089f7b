// How a reply fuzz target cuts its input: byte 0 holds switches (bit 0: echo; bits 1-3: the
// body area's size, from the full one down to a few bytes, so that bodies longer than the
// area are read in pieces), bytes 1-2 the length of the CONTROL.DAT part (little-endian),
// then CONTROL.DAT, then the message file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "common/text.h"
#include "fuzz/fuzz_support.h"
#include "host/file.h"
#include "reply/reply_reader.h"
#include "testing/memory_file.h"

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

/// Strings the runs of a target reuse, each emptied where a run starts with it: a run
/// allocates only when it needs more room than the runs before.
struct ReplyScratch {
  std::string output;    ///< the output file as written in text mode
  std::string raw;       ///< everything written, before the text mode's line ends
  std::string record;    ///< the record of one reply
  std::string expected;  ///< what a check builds to compare with
  std::string lines;     ///< a body's plain lines
  std::string line;      ///< one line of the output as it is read back
};

inline ReplyScratch& scratch() {
  static ReplyScratch strings;
  return strings;
}

/// Reads the conference list of the input's CONTROL.DAT part into `table`.
inline void readTable(const ReplyInput& in, ConferenceTable& table) {
  QuietScreen quiet;
  kit_testing::MemoryBytes bytes({reinterpret_cast<const char*>(in.control), in.controlSize});
  host::InFile control;
  control.open(bytes, host::FileMode::Text);
  readConferenceList(control, table, quiet.console);
}

/// Walks the replies of the input's message part into `output` (text mode, as the programs
/// write it) with `writer`; gives the count.
inline int walkInto(const ReplyInput& in, ReplyWriter& writer, std::string& output) {
  QuietScreen quiet;
  kit_testing::MemoryBytes bytes({reinterpret_cast<const char*>(in.messages), in.messagesSize});
  host::InFile messages;
  messages.open(bytes, host::FileMode::Raw);
  // Kept from run to run with its buffer.
  static kit_testing::MemoryBytes outputBytes;
  static host::OutFile out;
  outputBytes.hold(&output);
  out.open(outputBytes, host::FileMode::Text, false);
  writer.writeOpening(out);
  int replies = walkReplies(messages, writer, out, quiet.screen, in.bodyArea);
  if (!out.close()) finding("memory output failed");
  return replies;
}

/// The body texts of the message part by the plain rule, one by one in file order: behind
/// block 0, each header's body blocks (what the file holds of them), cut at the first NUL,
/// without trailing blanks and marks. Each is a view of the input.
class PlainBodies {
 public:
  explicit PlainBodies(const ReplyInput& in)
      : file_(reinterpret_cast<const char*>(in.messages)), size_(in.messagesSize) {}

  /// The next body; false when the file holds no further header.
  bool next(std::string_view& body) {
    if (ended_ || at_ > size_ || size_ - at_ < kBlockSize) return false;
    int blocks =
        blockCount(host::readRecord<MessageHeader>(reinterpret_cast<const uint8_t*>(file_) + at_));
    at_ += kBlockSize;
    size_t bytes = blocks > 1 ? static_cast<size_t>(blocks - 1) * kBlockSize : 0;
    size_t length = bytes < size_ - at_ ? bytes : size_ - at_;
    const char* text = file_ + at_;
    if (const void* nul = std::memchr(text, '\0', length))
      length = static_cast<size_t>(static_cast<const char*>(nul) - text);
    while (length > 0 && isTrailingBlank(static_cast<unsigned char>(text[length - 1]))) --length;
    body = std::string_view(text, length);
    if (bytes >= size_ - at_)
      ended_ = true;
    else
      at_ += bytes;
    return true;
  }

 private:
  const char* file_;
  size_t size_;
  size_t at_ = kBlockSize;
  bool ended_ = false;
};

/// A body's lines as the format defines them, written the plain way onto `text`: marks
/// before the first other byte give nothing, every later mark a line end (a LF byte is one
/// as it stands).
inline void plainBodyLines(std::string_view body, std::string& text) {
  size_t at = 0;
  while (at < body.size() && static_cast<unsigned char>(body[at]) == 0xE3) ++at;
  while (at < body.size()) {
    const void* mark = std::memchr(body.data() + at, 0xE3, body.size() - at);
    size_t end =
        mark ? static_cast<size_t>(static_cast<const char*>(mark) - body.data()) : body.size();
    text.append(body.data() + at, end - at);
    if (end == body.size()) return;
    text += '\n';
    at = end + 1;
  }
}

/// The text of a reply's body, whole or in pieces, compared as it passes with the text
/// expected; the pieces a writer takes are looked at as they pass. Each piece must hold
/// something and no NUL.
struct BodyTaken : BodyPieces {
  BodyTaken(const ReplyMessage& reply, std::string_view expected)
      : real(reply.longBody), expected(expected) {
    if (!real) {
      same = reply.bodyLength == expected.size() &&
             std::memcmp(reply.body, expected.data(), expected.size()) == 0;
      taken = reply.bodyLength;
    }
  }
  bool next(const char*& piece, size_t& length) override {
    if (!real || !real->next(piece, length)) return false;
    if (length == 0 || std::memchr(piece, '\0', length)) finding("empty piece or NUL in a piece");
    if (same && (length > expected.size() - taken ||
                 std::memcmp(piece, expected.data() + taken, length) != 0))
      same = false;
    taken += length;
    return true;
  }
  /// The text taken is the one expected.
  bool matches() const { return same && taken == expected.size(); }

  BodyPieces* real;
  std::string_view expected;
  size_t taken = 0;
  bool same = true;
};

/// Passes each reply to the writer under test, which writes it into a record of its own, and
/// checks that the body it took, whole or in pieces, is the plain rule's text of the message
/// file; `checkRecord` then looks at the record before it goes on to the output.
struct CheckedReplies : ReplyWriter {
  CheckedReplies(ReplyWriter& tested, const ReplyInput& in) : tested(tested), bodies(in) {
    scratch().raw.clear();
  }

  void writeOpening(host::OutFile& out) override {
    std::string& opening = scratch().record;
    recordBytes.hold(&opening);
    piece.open(recordBytes, host::FileMode::Raw, false);
    tested.writeOpening(piece);
    piece.close();
    scratch().raw += opening;
    out.write(opening.data(), opening.size());
  }

  void writeReply(const ReplyMessage& reply, host::OutFile& out) override {
    std::string_view plain;
    if (!bodies.next(plain)) finding("body text differs from the plain rule's");
    ++replies;
    std::string& record = scratch().record;
    recordBytes.hold(&record);
    piece.open(recordBytes, host::FileMode::Raw, false);
    BodyTaken body(reply, plain);
    ReplyMessage passed = reply;
    if (reply.longBody) passed.longBody = &body;
    tested.writeReply(passed, piece);
    piece.close();
    if (!body.matches()) finding("body text differs from the plain rule's");
    checkRecord(reply, plain, record);
    scratch().raw += record;
    out.write(record.data(), record.size());
  }

  virtual void checkRecord(const ReplyMessage& reply, std::string_view body,
                           const std::string& record) = 0;

  /// After the walk: every reply of the file was written.
  void checkAllWritten() {
    std::string_view plain;
    if (bodies.next(plain)) finding("replies differ from the file's");
  }

  ReplyWriter& tested;
  PlainBodies bodies;  ///< by the plain rule, in file order
  size_t replies = 0;
  kit_testing::MemoryBytes recordBytes;  ///< over scratch().record
  host::OutFile piece;                   ///< writes one record, its buffer kept for the next
};

}  // namespace fuzzing
