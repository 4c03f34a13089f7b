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
// bytes are gone is changed.
bool readsAsEndOfMessage(const char* text, size_t length) {
  size_t matched = 0;
  for (size_t i = 0; i < length && matched < kEndOfMessageLength; ++i) {
    if (text[i] == '\r') continue;
    if (text[i] != kEndOfMessage[matched]) return false;
    ++matched;
  }
  return matched == kEndOfMessageLength;
}

void writeBoardLine(const char* text, size_t length, host::OutFile& out) {
  if (readsAsEndOfMessage(text, length)) out.put(' ');
  out.write(text, length);
}

// The addressee and the subject are one line each of a record the board reads by position:
// a LF byte in the header field would shift every later line, so it is written as a space.
void writeFieldLine(const char* text, host::OutFile& out) {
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
// which is much faster than handing every line to the hook.
void writeBoardBody(std::string_view body, host::OutFile& out) {
  if (body.find('\r') != body.npos) {
    writeBodyLines(body.data(), body.size(), out, writeBoardLine);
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

void BoardReplyWriter::writeOpening(host::OutFile& out) {
  out.puts("J;0\n");
}

void BoardReplyWriter::writeReply(const ReplyMessage& reply, host::OutFile& out) {
  if (reply.conference != previousConference) {
    char block[24];
    int n = std::snprintf(block, sizeof block, "***JNC***\n%d\n", reply.conference);
    out.write(block, static_cast<size_t>(n));
    previousConference = reply.conference;
  }
  out.puts("E\n");
  writeFieldLine(reply.to, out);
  writeFieldLine(reply.subject, out);
  if (reply.status == '*') out.put('R');
  out.put('\n');
  if (echo) {
    const std::string* name = table.byNumber(reply.conference);
    if (!name || *name != "MAIN BOARD") out.puts("Y\n");
  }
  writeBoardBody(std::string_view(reply.body, reply.bodyLength), out);
  out.puts("\n***EOM***\n");
}
