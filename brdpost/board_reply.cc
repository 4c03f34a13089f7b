#include "brdpost/board_reply.h"

#include <cstdio>
#include <cstring>
#include <string_view>

namespace {

constexpr char kEndOfMessage[] = "***EOM***";
constexpr size_t kEndOfMessageLength = sizeof kEndOfMessage - 1;

// The board ends a message at a line that reads "***EOM***", so a line of a body (a quoted
// text can hold one) that the board could read as that mark gets one leading space: the
// board then keeps it as text. The board reads the file in DOS text mode, which drops every
// CR byte, and may trim the line's end, so any line that begins with the mark once its CR
// bytes are gone is changed. While a line may still read as the mark, its beginning is held
// back: the part of the mark matched, and the CR bytes among it only counted, so that a line
// of any length, in any number of pieces, is decided before its first byte is written.
class EndOfMessageGuard : public LineFilter {
 public:
  void text(const char* piece, size_t length, host::OutFile& out) override {
    size_t i = 0;
    for (; deciding_ && i < length; ++i) {
      if (piece[i] == '\r') {
        ++crs_[matched_];
        continue;
      }
      if (piece[i] != kEndOfMessage[matched_]) {
        release(out);  // the byte that differs is written with the rest
        break;
      }
      crs_[++matched_] = 0;
      if (matched_ == kEndOfMessageLength) {
        out.put(' ');
        release(out);
        ++i;
        break;
      }
    }
    if (!deciding_) out.write(piece + i, length - i);
  }

  void endLine(host::OutFile& out) override {
    if (deciding_) release(out);
    deciding_ = true;
    matched_ = 0;
    crs_[0] = 0;
  }

 private:
  // Writes what was held back; the rest of the line goes out as it comes.
  void release(host::OutFile& out) {
    for (size_t k = 0; k <= matched_; ++k) {
      for (uint64_t n = crs_[k]; n > 0;) {
        static constexpr char kCrs[] = "\r\r\r\r\r\r\r\r\r\r\r\r\r\r\r\r";
        size_t take = n < sizeof kCrs - 1 ? static_cast<size_t>(n) : sizeof kCrs - 1;
        out.write(kCrs, take);
        n -= take;
      }
      if (k < matched_) out.put(kEndOfMessage[k]);
    }
    deciding_ = false;
  }

  bool deciding_ = true;
  size_t matched_ = 0;                          // characters of the mark seen
  uint64_t crs_[kEndOfMessageLength + 1] = {};  // CR bytes behind each of them
};

// True when the text, read as the board reads it (CR bytes dropped), begins with the mark.
bool readsAsEndOfMessage(const char* text) {
  size_t matched = 0;
  for (; *text && matched < kEndOfMessageLength; ++text) {
    if (*text == '\r') continue;
    if (*text != kEndOfMessage[matched]) return false;
    ++matched;
  }
  return matched == kEndOfMessageLength;
}

// The addressee and the subject are one line each of a record the board reads by position:
// a LF byte in the header field would shift every later line, so it is written as a space.
// A field that the board could read as the end of the message gets the body lines' guard,
// one leading space: else the record would end there and its body stand as a message of
// its own.
void writeFieldLine(const char* text, host::OutFile& out) {
  if (readsAsEndOfMessage(text)) out.put(' ');
  while (const char* lf = std::strchr(text, '\n')) {
    out.write(text, static_cast<size_t>(lf - text));
    out.put(' ');
    text = lf + 1;
  }
  out.puts(text);
  out.put('\n');
}

// The body as lines, every line that reads as the mark with its leading space. Without CR
// bytes such a line is found by searching the mark: the parts between are written whole,
// which is much faster than handing every line to the guard.
void writeBoardBody(const ReplyMessage& reply, host::OutFile& out) {
  EndOfMessageGuard guard;
  if (reply.longBody) {
    writeBodyLines(*reply.longBody, out, &guard);
    return;
  }
  std::string_view body(reply.body, reply.bodyLength);
  if (body.find('\r') != body.npos) {
    writeBodyLines(body.data(), body.size(), out, &guard);
    return;
  }
  size_t from = 0;
  for (size_t at = body.find(kEndOfMessage); at != body.npos;
       at = body.find(kEndOfMessage, at + 1)) {
    if (at > 0 && body[at - 1] != '\xE3' && body[at - 1] != '\n') continue;
    // The part before ends with the line end in front of the mark, or holds only the body's
    // leading marks, which give nothing.
    writeBodyLines(body.data() + from, at - from, out);
    out.put(' ');
    from = at;
  }
  writeBodyLines(body.data() + from, body.size() - from, out);
}

}  // namespace

uint16_t boardConference(const ConferenceTable& table, uint8_t low, unsigned char high) {
  // A reader of the standard layout writes bytes 123-124 as one number, and 0x20 is then a
  // high byte like any other (conferences 8192-8447).
  if (table.standardForm || (high != ' ' && high != '\0'))
    return static_cast<uint16_t>(high << 8 | low);
  if (table.byNumber(low)) return low;
  // Byte 123 holds the low 8 bits of a larger number: one listed conference that has them
  // is the one meant, two or more leave it as it is.
  const ConferenceTable::Entry* meant = nullptr;
  for (int i = 0; i < table.listed; ++i) {
    const ConferenceTable::Entry& entry = table.entries[i];
    if ((entry.number & 0xFF) != low) continue;
    if (meant && meant->number != entry.number) return low;
    meant = &entry;
  }
  return meant ? meant->number : low;
}

void BoardReplyWriter::writeOpening(host::OutFile& out) {
  out.puts("J;0\n");
}

void BoardReplyWriter::writeReply(const ReplyMessage& reply, host::OutFile& out) {
  uint16_t conference = boardConference(table, reply.conference, reply.conferenceHigh);
  if (conference != previousConference) {
    char block[24];
    int n = std::snprintf(block, sizeof block, "***JNC***\n%d\n", conference);
    out.write(block, static_cast<size_t>(n));
    previousConference = conference;
  }
  out.puts("E\n");
  writeFieldLine(reply.to, out);
  writeFieldLine(reply.subject, out);
  if (reply.status == '*') out.put('R');
  out.put('\n');
  if (echo) {
    const std::string* name = table.byNumber(conference);
    if (!name || *name != "MAIN BOARD") out.puts("Y\n");
  }
  writeBoardBody(reply, out);
  out.puts("\n***EOM***\n");
}
